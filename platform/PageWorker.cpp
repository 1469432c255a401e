#include "platform/PageWorker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <glog/logging.h>

#include <algorithm>
#include <optional>

namespace platform {

bool WorkEnd::Wait(std::stop_token stop) const
{
    std::unique_lock lock(m_mx);
    return m_cv.wait(lock, stop, [this] { return m_bEnded.load(); });
}

bool WorkEnd::WaitFor(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mx);
    return m_cv.wait_for(lock, limit, [this] { return m_bEnded.load(); });
}

void WorkEnd::Signal()
{
    {
        std::lock_guard lock(m_mx);
        m_bEnded = true;
        // Called under the lock, so that a waiter that forgets its call afterwards is never
        // called after it has gone.
        for (auto &[id, ended] : m_whenEnded)
            ended();
        m_whenEnded.clear();
    }
    m_cv.notify_all();
}

int WorkEnd::WhenEnded(std::function<void()> ended) const
{
    std::lock_guard lock(m_mx);
    if (m_bEnded) {
        ended();
        return -1;
    }
    const int id = m_nNextId++;
    m_whenEnded.emplace_back(id, std::move(ended));
    return id;
}

void WorkEnd::Forget(int id) const
{
    std::lock_guard lock(m_mx);
    std::erase_if(m_whenEnded, [id](const auto &e) { return e.first == id; });
}

namespace {

// The stop of the worker whose work runs on this thread.
thread_local std::stop_token t_workStop;

// Every pause waits here: a stop wakes its own pause through the token, WakePauses all of them.
std::mutex g_pauseMx;
std::condition_variable_any g_pauseCv;

// Runs `work` with the worker's stop known to the pauses inside it.
template <class F>
void RunWithStop(std::stop_token stop, F &&work)
{
    t_workStop = stop;
    work();
    t_workStop = {};
}

}

bool PauseWork(std::chrono::milliseconds length, const std::function<bool()> &over)
{
    const std::stop_token stop = t_workStop;
    std::unique_lock lock(g_pauseMx);
    const bool cut = g_pauseCv.wait_for(lock, stop, length, [&over] { return over && over(); });
    return !cut && !stop.stop_requested();
}

void WakePauses()
{
    // Taken once, so that a pause that has just found `over` false is waiting before the wake.
    { std::lock_guard lock(g_pauseMx); }
    g_pauseCv.notify_all();
}

std::stop_token CurrentWorkStop()
{
    return t_workStop;
}

namespace {

// Every worker alive, for the program's end.
std::mutex g_workersMx;
std::vector<PageWorker *> &Workers()
{
    static std::vector<PageWorker *> workers;
    return workers;
}

// The program's end's bound on joins (GUI thread only), and whether a worker not ended by then
// is left to the process's end.
std::optional<std::chrono::steady_clock::time_point> g_joinLimit;
bool g_leaveAtLimit = false;
std::atomic<int> g_workersLeft{0};

}

void LimitWorkerJoins(std::chrono::steady_clock::time_point until, bool leave)
{
    g_joinLimit = until;
    g_leaveAtLimit = leave;
}

void UnlimitWorkerJoins()
{
    g_joinLimit.reset();
    g_leaveAtLimit = false;
}

bool WorkerJoinLimitPassed()
{
    return g_joinLimit && std::chrono::steady_clock::now() >= *g_joinLimit;
}

int WorkersLeft()
{
    return g_workersLeft.load();
}

void AwaitEveryWorkerIdle()
{
    const auto anyBusy = [] {
        std::lock_guard lock(g_workersMx);
        return std::any_of(Workers().begin(), Workers().end(),
                           [](const PageWorker *w) { return !w->KeptAtTheEnd() && w->IsBusy(); });
    };
    while (anyBusy() && !WorkerJoinLimitPassed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

void StopEveryWorker()
{
    // A worker waiting for work between its jobs touches nothing: it stays. So does one kept at
    // the end however busy (the recording files' writer): stopped, it would take no more of
    // the end's work, the last recording of a roll among it.
    std::vector<PageWorker *> all;
    {
        std::lock_guard lock(g_workersMx);
        for (PageWorker *w : Workers())
            if (!w->KeptAtTheEnd() && w->IsBusy())
                all.push_back(w);
    }
    for (PageWorker *w : all)
        w->RequestStop();
    // One at a time, each looked up again: a join pumps events, and a handler may let a worker go.
    for (PageWorker *w : all) {
        {
            std::lock_guard lock(g_workersMx);
            if (std::find(Workers().begin(), Workers().end(), w) == Workers().end())
                continue;
        }
        w->Stop();
    }
}

PageWorker::PageWorker(MessageTarget *owner, std::string name)
    : m_pOwner(owner), m_name(std::move(name))
{
    if (m_pOwner)
        m_pOwner->m_workers.push_back(this);
    std::lock_guard lock(g_workersMx);
    Workers().push_back(this);
}

PageWorker::~PageWorker()
{
    if (m_thread.joinable() && m_pOwner)
        m_pOwner->Detach();
    Stop();
    if (m_pOwner)
        std::erase(m_pOwner->m_workers, this);
    std::lock_guard lock(g_workersMx);
    std::erase(Workers(), this);
}

void PageWorker::Start(Work work)
{
    Stop();
    m_bStop = false;
    auto end = std::make_shared<WorkEnd>();
    m_pEnd = end;
    m_thread = std::jthread([this, work = std::move(work), end](std::stop_token stop) {
        RunWithStop(stop, [&] { work(m_bStop); });
        end->Signal();
    });
}

void PageWorker::StartWithToken(std::function<void(std::stop_token stop)> work)
{
    Stop();
    m_bStop = false;
    auto end = std::make_shared<WorkEnd>();
    m_pEnd = end;
    m_thread = std::jthread([work = std::move(work), end](std::stop_token stop) {
        RunWithStop(stop, [&] { work(stop); });
        end->Signal();
    });
}

bool PageWorker::IsRunning() const
{
    // A worker left to the process's end runs on, detached.
    return m_pEnd && !m_pEnd->Ended();
}

std::shared_ptr<const WorkEnd> PageWorker::End() const
{
    if (m_pEnd)
        return m_pEnd;
    static const std::shared_ptr<const WorkEnd> none = [] {
        auto end = std::make_shared<WorkEnd>();
        end->Signal();
        return end;
    }();
    return none;
}

bool PageWorker::Stop(std::chrono::milliseconds logAfter)
{
    RequestStop();
    if (!m_thread.joinable())
        return !IsRunning();
    // Held here: a Start from an event handled while pumping replaces the member.
    const std::shared_ptr<WorkEnd> end = m_pEnd;
    const bool joined = JoinPumping(m_thread, *end, m_name, logAfter);
    if (!joined && !m_thread.joinable() && !end->Ended())
        m_bLeft = true;
    return joined;
}

bool PageWorker::JoinPumping(std::jthread &thread, const WorkEnd &end, const std::string &name,
                             std::chrono::milliseconds logAfter)
{
    if (!thread.joinable())
        return end.Ended();
    const auto warn = [&] {
        LOG(WARNING) << name << " still running " << logAfter.count() << " ms after its stop; waiting on";
    };
    auto *app = QCoreApplication::instance();
    const bool onGui = app && QThread::currentThread() == app->thread();
    // Only the program's end (on the GUI thread) bounds a join.
    const std::optional<std::chrono::steady_clock::time_point> limit = onGui ? g_joinLimit : std::nullopt;
    if (!onGui) {
        if (!end.WaitFor(logAfter)) {
            warn();
            end.Wait(std::stop_token());
        }
    } else if (!end.Ended()) {
        // The GUI's events flow while the thread sleeps on them; the work's end posts one to
        // wake it. (No local event loop: one would not run while the program is quitting.)
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, warn);
        deadline.start(logAfter);
        // The bound's timer only wakes the sleep.
        QTimer bound;
        bound.setSingleShot(true);
        bound.setTimerType(Qt::PreciseTimer);
        if (limit)
            bound.start(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::max(*limit - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero())) +
                        std::chrono::milliseconds(1));
        const int id = end.WhenEnded([app] { QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection); });
        while (!end.Ended() && !(limit && std::chrono::steady_clock::now() >= *limit))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        end.Forget(id);
    }
    if (!end.Ended()) {
        if (!g_leaveAtLimit)
            return false;
        // The last resort: the port has been let go, and this worker did not end within the
        // bound. It runs on until the process ends.
        LOG(WARNING) << name << " did not end within the program's end; left to the process's end";
        ++g_workersLeft;
        if (thread.joinable())
            thread.detach();
        return false;
    }
    // An event handled while pumping may have stopped and joined this worker already.
    if (thread.joinable())
        thread.join();
    return true;
}

}
