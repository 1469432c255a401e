// Page workers, detaching a window's mailbox, and the newest-only post.
#include "platform/Messages.h"
#include "platform/PageWorker.h"
#include "platform/UiServices.h"
#include "platform/WorkQueue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <stop_token>
#include <thread>
#include <vector>

using namespace platform;

namespace {

constexpr UINT kWorkerRecord = WM_USER + 200;
constexpr UINT kLatest = WM_USER + 201;

class WorkerPage : public QWidget, public MessageTarget
{
public:
    WorkerPage() : MessageTarget(this), worker(this, "test page worker") {}

    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        switch (msg) {
        case kWorkerRecord:
            ++handled;
            if (IsDetached())
                ++handledAfterDetach;
            return 1;
        case kLatest: {
            auto p = Payload<int>();
            latest.push_back(p ? *p : -1);
            return 0;
        }
        default:
            return MessageTarget::WindowProc(msg, w, l);
        }
    }

    int handled = 0;
    int handledAfterDetach = 0;
    std::vector<int> latest;
    PageWorker worker;  // last: it goes first, while the window is still whole
};

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Guards against a hang: a destruction that never ends fails the run instead of stalling it.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              const auto end = std::chrono::steady_clock::now() + limit;
              while (!m_done && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              if (!m_done) {
                  std::fprintf(stderr, "hang: a window's workers did not end\n");
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

enum class Shape { BlockedInSend, InScriptedBox, PostingInALoop };

TEST(PageWorkers, WindowsWithBusyWorkersEndCleanly)
{
    auto ui = std::make_shared<ScriptedUiServices>();
    ScopedUiServices scope(ui);
    const struct {
        const char *what;
        Shape shape;
        bool explicitStop;  // DestroyWindow's way; else the page simply goes
    } cases[] = {
        {"blocked in SendMessage, stopped", Shape::BlockedInSend, true},
        {"in a scripted box, stopped", Shape::InScriptedBox, true},
        {"posting in a loop, stopped", Shape::PostingInALoop, true},
        {"blocked in SendMessage, never stopped", Shape::BlockedInSend, false},
        {"in a scripted box, never stopped", Shape::InScriptedBox, false},
        {"posting in a loop, never stopped", Shape::PostingInALoop, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Watchdog guard(std::chrono::seconds(20));
        auto *page = new WorkerPage;
        const WindowRef ref(page);
        std::atomic<int> rounds{0};
        page->worker.Start([ref, shape = c.shape, &rounds](const std::atomic<bool> &stop) {
            while (!stop) {
                switch (shape) {
                case Shape::BlockedInSend:
                    SendMessage(ref, kWorkerRecord);
                    break;
                case Shape::InScriptedBox:
                    Ui().MessageBox(QStringLiteral("busy"), QStringLiteral("worker"));
                    break;
                case Shape::PostingInALoop:
                    PostMessage(ref, kWorkerRecord);
                    std::this_thread::yield();
                    break;
                }
                ++rounds;
            }
        });
        // Under way: the page has heard from the worker (or the worker has been round its box).
        QElapsedTimer started;
        started.start();
        while ((c.shape == Shape::InScriptedBox ? rounds.load() < 1 : page->handled < 1) && started.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        Pump(30);
        // The GUI thread is busy now: whatever the worker sends or asks is left waiting.
        const int before = rounds;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (c.shape != Shape::PostingInALoop) {
            EXPECT_LE(rounds - before, 1) << "the worker should be waiting on the GUI thread";
        }
        if (c.explicitStop)
            page->StopWorkersForGood();
        const int handledAtStop = page->handled;
        EXPECT_EQ(page->handledAfterDetach, 0);
        delete page;
        EXPECT_FALSE(ref.IsAlive());
        if (c.explicitStop) {
            EXPECT_GE(handledAtStop, c.shape == Shape::InScriptedBox ? 0 : 1);
        }
        Pump(10);
    }
}

TEST(PageWorkers, StoppedWorkerCanBeStartedAgain)
{
    WorkerPage page;
    std::atomic<int> runs{0};
    for (int i = 0; i < 2; ++i) {
        page.worker.Start([&runs](const std::atomic<bool> &stop) {
            ++runs;
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        EXPECT_TRUE(page.worker.IsRunning());
        EXPECT_TRUE(page.AnyWorkerBusy());
        page.worker.Stop();
        EXPECT_FALSE(page.worker.IsRunning());
        EXPECT_FALSE(page.AnyWorkerBusy());
    }
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(page.IsDetached()) << "a plain stop leaves the window working";
}

// A worker that stands by between jobs is busy only while it has one; its window says the same.
TEST(PageWorkers, AStandingWorkerIsBusyOnlyWhileAtAJob)
{
    WorkerPage page;
    std::atomic<bool> job{false};
    page.worker.SetIdleCheck([&job] { return !job; });
    page.worker.Start([](const std::atomic<bool> &stop) {
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(page.worker.IsRunning());
    EXPECT_FALSE(page.worker.IsBusy());
    EXPECT_FALSE(page.AnyWorkerBusy());
    job = true;
    EXPECT_TRUE(page.worker.IsBusy());
    EXPECT_TRUE(page.AnyWorkerBusy());
    job = false;
    EXPECT_FALSE(page.AnyWorkerBusy());
    page.worker.Stop();
    job = true;
    EXPECT_FALSE(page.worker.IsBusy()) << "an ended worker is not busy, whatever its check says";
}

TEST(PageWorkers, StopReachedAgainWhileItPumpsJoinsOnce)
{
    // A handler run by the stop's own event pump stops the same worker (a capture's stop
    // posted earlier, handled while the window closes).
    WorkerPage page;
    std::atomic<bool> released{false};
    page.worker.Start([&released](const std::atomic<bool> &stop) {
        while (!stop || !released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    bool nested = false;
    QTimer::singleShot(0, &page, [&] {
        released = true;
        page.worker.Stop();
        nested = true;
    });
    EXPECT_NO_THROW(page.worker.Stop());
    EXPECT_TRUE(nested);
    EXPECT_FALSE(page.worker.IsRunning());
}

// Another thread waits for the work's end without polling: the end wakes it, and so does its
// own stop when the work goes on; an end taken before any start is one already reached.
TEST(PageWorkers, TheWorksEndWakesItsWaiter)
{
    WorkerPage page;
    EXPECT_TRUE(page.worker.End()->Ended());
    std::atomic<bool> release{false};
    page.worker.Start([&release](const std::atomic<bool> &) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const auto end = page.worker.End();
    EXPECT_FALSE(end->Ended());
    EXPECT_FALSE(end->WaitFor(std::chrono::milliseconds(5)));

    // The waiter's own stop ends its wait while the work runs on.
    std::stop_source waiterStop;
    std::atomic<int> stopped{-1};
    std::thread stoppedWaiter([&] { stopped = end->Wait(waiterStop.get_token()) ? 1 : 0; });
    waiterStop.request_stop();
    stoppedWaiter.join();
    EXPECT_EQ(stopped, 0);

    std::atomic<int> woken{-1};
    std::thread waiter([&] { woken = end->Wait(std::stop_token()) ? 1 : 0; });
    release = true;
    waiter.join();
    EXPECT_EQ(woken, 1);
    EXPECT_TRUE(end->WaitFor(std::chrono::milliseconds(0)));
    page.worker.Stop();

    // The next run has an end of its own; the last one stays reached.
    page.worker.Start([](const std::atomic<bool> &stop) {
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_FALSE(page.worker.End()->Ended());
    EXPECT_TRUE(end->Ended());
    page.worker.Stop();
    EXPECT_TRUE(page.worker.End()->Ended());
}

// A pause inside the work ends the moment the worker's stop comes, however the work was started
// and however it is stopped: the stop, the close and the page that simply goes never wait it out.
TEST(PageWorkers, APauseInTheWorkEndsOnTheStop)
{
    enum class End { Stop, Close, PageGoes };
    const struct {
        const char *what;
        bool withToken;
        End end;
    } cases[] = {
        {"flag, stopped", false, End::Stop},
        {"flag, page closed", false, End::Close},
        {"flag, page goes", false, End::PageGoes},
        {"token, stopped", true, End::Stop},
        {"token, page closed", true, End::Close},
        {"token, page goes", true, End::PageGoes},
    };
    EXPECT_FALSE(CurrentWorkStop().stop_possible()) << "off a worker no stop comes";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The pause is far longer than the watchdog: only its stop can end it in time.
        Watchdog guard(std::chrono::seconds(60));
        auto *page = new WorkerPage;
        std::atomic<bool> pausing{false};
        std::atomic<bool> sawStop{false};
        std::atomic<int> whole{-1};
        const auto pause = [&] {
            sawStop = CurrentWorkStop().stop_possible();
            pausing = true;
            whole = PauseWork(std::chrono::hours(1)) ? 1 : 0;
        };
        if (c.withToken)
            page->worker.StartWithToken([&](std::stop_token) { pause(); });
        else
            page->worker.Start([&](const std::atomic<bool> &) { pause(); });
        QElapsedTimer started;
        started.start();
        while (!pausing && started.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        ASSERT_TRUE(pausing);
        switch (c.end) {
        case End::Stop:
            page->worker.Stop();
            break;
        case End::Close:
            page->StopWorkersForGood();
            break;
        case End::PageGoes:
            break;
        }
        delete page;
        EXPECT_TRUE(sawStop) << "the work knows its worker's stop";
        EXPECT_EQ(whole, 0) << "the pause ended on the stop";
    }
}

// A pause also ends once its condition is made true and the pauses are woken, on a worker and
// off one; a pause nothing cuts short passes whole.
TEST(PageWorkers, APauseEndsWhenItsConditionIsMadeTrue)
{
    Watchdog guard(std::chrono::seconds(60));
    EXPECT_TRUE(PauseWork(std::chrono::milliseconds(1)));
    EXPECT_TRUE(PauseWork(std::chrono::milliseconds(1), [] { return false; }));

    std::atomic<bool> over{false};
    std::atomic<bool> pausing{false};
    std::atomic<int> whole{-1};
    std::thread plain([&] {
        pausing = true;
        whole = PauseWork(std::chrono::hours(1), [&over] { return over.load(); }) ? 1 : 0;
    });
    while (!pausing)
        std::this_thread::yield();
    over = true;
    WakePauses();
    plain.join();
    EXPECT_EQ(whole, 0);

    // On a worker the same; then the work waits on the GUI thread, which the stop's join lets
    // run: past the join's deadline it only logs and goes on.
    WorkerPage page;
    over = false;
    pausing = false;
    whole = -1;
    std::promise<void> opened;
    std::shared_future<void> gate = opened.get_future().share();
    std::atomic<bool> stopSeen{false};
    page.worker.Start([&, gate](const std::atomic<bool> &stop) {
        pausing = true;
        whole = PauseWork(std::chrono::hours(1), [&over] { return over.load(); }) ? 1 : 0;
        gate.wait();
        stopSeen = stop.load();
    });
    while (!pausing)
        std::this_thread::yield();
    over = true;
    WakePauses();
    QElapsedTimer woken;
    woken.start();
    while (whole < 0 && woken.elapsed() < 10000)
        std::this_thread::yield();
    EXPECT_EQ(whole, 0);
    EXPECT_TRUE(page.worker.IsRunning());
    QTimer::singleShot(20, &page, [&opened] { opened.set_value(); });
    page.worker.Stop(std::chrono::milliseconds(1));
    EXPECT_FALSE(page.worker.IsRunning());
    EXPECT_TRUE(stopSeen);
}

// A window about to go handles what was posted to it, in order, and runs nothing else of the
// event queue meanwhile.
TEST(TakePosted, HandlesTheWindowsOwnPostsOnly)
{
    WorkerPage page;
    WorkerPage other;
    const WindowRef ref(&page);
    std::thread poster([ref] {
        for (int i = 0; i < 3; ++i)
            PostMessage(ref, kLatest, 0, 0, std::make_shared<int>(i));
    });
    poster.join();
    PostMessage(WindowRef(&other), kWorkerRecord);
    bool timerRan = false;
    QTimer::singleShot(0, &page, [&] { timerRan = true; });
    page.TakePosted();
    EXPECT_EQ(page.latest, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(other.handled, 0);
    EXPECT_FALSE(timerRan);
    page.Detach();
    PostMessage(WindowRef(&other), kWorkerRecord);
    page.TakePosted();  // a detached window takes nothing, and says nothing
    Pump(10);
    EXPECT_EQ(other.handled, 2);
}

TEST(Detach, QueuedMessagesAreDroppedAndLaterOnesRefused)
{
    WorkerPage page;
    const WindowRef ref(&page);
    PostMessage(ref, kWorkerRecord);
    PostLatest(ref, kLatest, std::make_shared<int>(1));
    page.SetTimer(1, 1);
    page.Detach();
    EXPECT_FALSE(PostMessage(ref, kWorkerRecord));
    EXPECT_EQ(SendMessage(ref, kWorkerRecord), 0);
    Pump(20);
    EXPECT_EQ(page.handled, 0);
    EXPECT_TRUE(page.latest.empty());
    EXPECT_FALSE(page.IsTimerRunning(1));
}

// 1,000 newest-only posts while the GUI thread is busy give one handler call, with the last.
TEST(PostLatest, KeepsOnlyTheNewestPayload)
{
    WorkerPage page;
    const WindowRef ref(&page);
    std::thread producer([ref] {
        for (int i = 0; i < 1000; ++i)
            PostLatest(ref, kLatest, std::make_shared<int>(i));
    });
    producer.join();
    Pump(20);
    ASSERT_EQ(page.latest.size(), 1u);
    EXPECT_EQ(page.latest[0], 999);

    // Once handled, the next post is delivered again.
    PostLatest(ref, kLatest, std::make_shared<int>(1000));
    Pump(10);
    ASSERT_EQ(page.latest.size(), 2u);
    EXPECT_EQ(page.latest[1], 1000);
}

// The program's end bounds the joins: a worker that ignores its stop holds the end up only
// until the bound. Before the port is let go it stays to be joined later; past the last bound
// it is left to the process's end, told in the count, and runs on undisturbed.
TEST(PageWorkerEnd, AWorkerPastTheBoundStaysToBeJoinedThenIsLeftToTheProcessEnd)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    PageWorker worker(nullptr, "deaf worker");
    worker.Start([released](const std::atomic<bool> &) { released.wait(); });
    const std::shared_ptr<const WorkEnd> end = worker.End();
    const int leftBefore = WorkersLeft();

    LimitWorkerJoins(std::chrono::steady_clock::now() + std::chrono::milliseconds(50), false);
    EXPECT_FALSE(worker.Stop());
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_EQ(WorkersLeft(), leftBefore) << "left before the last bound";

    LimitWorkerJoins(std::chrono::steady_clock::now() + std::chrono::milliseconds(50), true);
    StopEveryWorker();
    EXPECT_EQ(WorkersLeft(), leftBefore + 1);
    EXPECT_TRUE(worker.IsRunning()) << "a worker left runs on";
    EXPECT_FALSE(end->Ended());
    UnlimitWorkerJoins();

    release.set_value();
    EXPECT_TRUE(end->WaitFor(std::chrono::seconds(30)));  // a hang guard
    EXPECT_FALSE(worker.IsRunning());
}

// A program-wide queue kept at the end (the recording files' writer) is neither stopped nor
// left by the program's end while it is busy: what is handed to it afterwards is still taken.
TEST(PageWorkerEnd, AQueueKeptAtTheEndTakesWorkHandedToItAfterTheEndsStop)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> taken{0};
    WorkQueue<std::function<void()>> writer(nullptr, "files", [](std::function<void()> &job, std::stop_token) { job(); });
    writer.SetEndWhenIdle(true);
    writer.SetKeepOnStop([](const std::function<void()> &) { return true; });
    writer.SetKeptAtTheEnd(true);
    const auto post = [&](std::function<void()> job) {
        return writer.Post([&](std::deque<std::function<void()>> &jobs) { jobs.push_back(std::move(job)); });
    };
    ASSERT_TRUE(post([released, &taken] { released.wait(); ++taken; }));
    const int leftBefore = WorkersLeft();
    LimitWorkerJoins(std::chrono::steady_clock::now() + std::chrono::milliseconds(50), true);
    AwaitEveryWorkerIdle();
    StopEveryWorker();
    UnlimitWorkerJoins();
    EXPECT_EQ(WorkersLeft(), leftBefore);
    EXPECT_TRUE(post([&taken] { ++taken; })) << "a file handed over after the end's stop was refused";
    release.set_value();
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang guard
    while (taken < 2 && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(taken, 2);
    writer.Stop();
}

// A worker that ends at its stop is joined however near the bound is: only one that does not
// end is waited for no more.
TEST(PageWorkerEnd, AWorkerThatEndsAtItsStopIsJoinedWithinTheBound)
{
    PageWorker worker(nullptr, "listening worker");
    worker.StartWithToken([](std::stop_token stop) { PauseWork(std::chrono::hours(1)); (void)stop; });
    const int leftBefore = WorkersLeft();
    LimitWorkerJoins(std::chrono::steady_clock::now() + std::chrono::seconds(30), true);
    StopEveryWorker();
    UnlimitWorkerJoins();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(WorkersLeft(), leftBefore);
}

}
