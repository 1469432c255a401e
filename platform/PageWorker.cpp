#include "platform/PageWorker.h"

#include <QCoreApplication>
#include <QThread>

#include <glog/logging.h>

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
    }
    m_cv.notify_all();
}

PageWorker::PageWorker(MessageTarget *owner, std::string name)
    : m_pOwner(owner), m_name(std::move(name))
{
    if (m_pOwner)
        m_pOwner->m_workers.push_back(this);
}

PageWorker::~PageWorker()
{
    if (m_thread.joinable() && m_pOwner)
        m_pOwner->Detach();
    Stop();
    if (m_pOwner)
        std::erase(m_pOwner->m_workers, this);
}

void PageWorker::Start(Work work)
{
    Stop();
    m_bStop = false;
    auto end = std::make_shared<WorkEnd>();
    m_pEnd = end;
    m_thread = std::jthread([this, work = std::move(work), end] {
        work(m_bStop);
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
        work(stop);
        end->Signal();
    });
}

bool PageWorker::IsRunning() const
{
    return m_thread.joinable() && m_pEnd && !m_pEnd->Ended();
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

void PageWorker::Stop(std::chrono::milliseconds logAfter)
{
    RequestStop();
    if (!m_thread.joinable())
        return;
    JoinPumping(m_thread, m_pEnd->Flag(), m_name, logAfter);
}

void PageWorker::JoinPumping(std::jthread &thread, const std::atomic<bool> &finished,
                             const std::string &name, std::chrono::milliseconds logAfter)
{
    if (!thread.joinable())
        return;
    auto *app = QCoreApplication::instance();
    const bool onGui = app && QThread::currentThread() == app->thread();
    const auto start = std::chrono::steady_clock::now();
    bool logged = false;
    while (!finished) {
        if (onGui)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!logged && std::chrono::steady_clock::now() - start > logAfter) {
            LOG(WARNING) << name << " still running " << logAfter.count()
                         << " ms after its stop; waiting on";
            logged = true;
        }
    }
    // An event handled while pumping may have stopped and joined this worker already.
    if (thread.joinable())
        thread.join();
}

}
