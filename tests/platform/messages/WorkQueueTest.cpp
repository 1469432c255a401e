// The work queue on its own: items taken in order, a stop that reaches a waiting worker and the
// item being taken, the items kept for a stop, and a queue whose worker ends when idle.
#include "platform/WorkQueue.h"
#include "support/PumpUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace platform;

namespace {

struct Item {
    std::string name;
};

class Log {
public:
    void Add(const std::string &s)
    {
        std::lock_guard l(m_mx);
        m_items.push_back(s);
    }
    std::vector<std::string> Items() const
    {
        std::lock_guard l(m_mx);
        return m_items;
    }

private:
    mutable std::mutex m_mx;
    std::vector<std::string> m_items;
};

// Holds the worker in an item until released (or until the queue's stop reaches the item).
class Gate {
public:
    void WaitOpen(std::stop_token stop)
    {
        std::unique_lock l(m_mx);
        m_entered = true;
        m_cv.wait(l, stop, [this] { return m_open; });
    }
    void Open()
    {
        {
            std::lock_guard l(m_mx);
            m_open = true;
        }
        m_cv.notify_all();
    }
    bool Entered()
    {
        std::lock_guard l(m_mx);
        return m_entered;
    }

private:
    std::mutex m_mx;
    std::condition_variable_any m_cv;
    bool m_open = false;
    bool m_entered = false;
};

TEST(WorkQueue, TakesItemsInOrderAsTheOwnersEditsPutThem)
{
    Log log;
    Gate gate;
    WorkQueue<Item> queue(nullptr, "test queue", [&](Item &i, std::stop_token stop) {
        if (i.name == "hold")
            gate.WaitOpen(stop);
        log.Add(i.name);
    });
    const auto push = [&](const char *name) {
        return queue.Post([&](std::deque<Item> &q) { q.push_back({name}); });
    };
    ASSERT_TRUE(push("hold"));
    ASSERT_TRUE(PumpUntil([&] { return gate.Entered(); }));
    push("a");
    push("b");
    // An edit that puts its item before the others.
    queue.Post([](std::deque<Item> &q) { q.push_front({"first"}); });
    EXPECT_EQ(queue.QueuedCount(), 3u);
    EXPECT_FALSE(queue.IsIdle());
    const bool holding = queue.Look([](const std::deque<Item> &, const Item *running) {
        return running && running->name == "hold";
    });
    EXPECT_TRUE(holding);
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return queue.IsIdle(); }));
    EXPECT_EQ(log.Items(), (std::vector<std::string>{"hold", "first", "a", "b"}));
    EXPECT_TRUE(queue.IsWorkerRunning()) << "a page's queue waits for more";
}

// A stop reaches the item being taken through its token and ends the wait for work without any
// look at a flag: a worker that only polled would never see this gate's stop. What KeepOnStop
// picks is still taken, the rest goes, and nothing is queued after.
TEST(WorkQueue, AStopReachesTheItemAndTheWaitAndLeavesOnlyTheKeptItems)
{
    Log log;
    Gate gate;
    WorkQueue<Item> queue(nullptr, "test queue", [&](Item &i, std::stop_token stop) {
        if (i.name == "hold")
            gate.WaitOpen(stop);
        log.Add(i.name + (stop.stop_requested() ? " after the stop" : ""));
    });
    queue.SetKeepOnStop([](const Item &i) { return i.name.starts_with("keep"); });
    queue.Post([](std::deque<Item> &q) { q.push_back({"hold"}); });
    ASSERT_TRUE(PumpUntil([&] { return gate.Entered(); }));
    queue.Post([](std::deque<Item> &q) {
        q.push_back({"drop 1"});
        q.push_back({"keep 1"});
        q.push_back({"drop 2"});
        q.push_back({"keep 2"});
    });
    queue.Stop();  // the gate is never opened: only the stop ends the item
    EXPECT_FALSE(queue.IsWorkerRunning());
    EXPECT_EQ(log.Items(),
              (std::vector<std::string>{"hold after the stop", "keep 1 after the stop", "keep 2 after the stop"}));
    EXPECT_FALSE(queue.Post([](std::deque<Item> &q) { q.push_back({"late"}); }));
    EXPECT_EQ(queue.QueuedCount(), 0u);

    // A worker waiting for work ends on the stop as well.
    WorkQueue<Item> idle(nullptr, "idle queue", [&](Item &i, std::stop_token) { log.Add(i.name); });
    idle.Post([](std::deque<Item> &q) { q.push_back({"one"}); });
    ASSERT_TRUE(PumpUntil([&] { return idle.IsIdle(); }));
    ASSERT_TRUE(idle.IsWorkerRunning());
    idle.Stop();
    EXPECT_FALSE(idle.IsWorkerRunning());
}

// A worker that ends when it finds nothing to do, and the next post starts a new one.
TEST(WorkQueue, AnIdleEndingQueueStartsAWorkerForEachBatch)
{
    Log log;
    WorkQueue<Item> queue(nullptr, "batch queue", [&](Item &i, std::stop_token) { log.Add(i.name); });
    queue.SetEndWhenIdle(true);
    for (const char *name : {"a", "b", "c"}) {
        queue.Post([&](std::deque<Item> &q) { q.push_back({name}); });
        ASSERT_TRUE(PumpUntil([&] { return queue.IsIdle() && !queue.IsWorkerRunning(); }));
    }
    EXPECT_EQ(log.Items(), (std::vector<std::string>{"a", "b", "c"}));
    // Stopped: work put in is kept, unread, until the owner drops it.
    queue.RequestStop();
    EXPECT_FALSE(queue.Post([](std::deque<Item> &q) { q.push_back({"late"}); }));
    queue.EditQueued([](std::deque<Item> &q) { q.push_back({"kept"}); });
    EXPECT_EQ(queue.QueuedCount(), 1u);
    EXPECT_FALSE(queue.IsWorkerRunning());
    queue.Stop();
    queue.Clear();
    EXPECT_EQ(queue.QueuedCount(), 0u);
    // Reopened (the program's end joined its thread; a window opened later hands work over).
    queue.Reopen();
    ASSERT_TRUE(queue.Post([](std::deque<Item> &q) { q.push_back({"after"}); }));
    ASSERT_TRUE(PumpUntil([&] { return queue.IsIdle() && !queue.IsWorkerRunning(); }));
    EXPECT_EQ(log.Items(), (std::vector<std::string>{"a", "b", "c", "after"}));
}

// The owner's window going stops the queue's worker with its other workers; the queue then takes
// no more work.
TEST(WorkQueue, TheOwnersWorkersStoppingStopsTheQueue)
{
    class Page : public QWidget, public MessageTarget {
    public:
        Page() : MessageTarget(this) {}
    };
    Log log;
    auto page = std::make_unique<Page>();
    WorkQueue<Item> queue(page.get(), "page queue", [&](Item &i, std::stop_token) { log.Add(i.name); });
    queue.Post([](std::deque<Item> &q) { q.push_back({"a"}); });
    ASSERT_TRUE(PumpUntil([&] { return queue.IsIdle(); }));
    page->StopWorkersForGood();
    EXPECT_FALSE(queue.IsWorkerRunning());
    EXPECT_TRUE(queue.StopRequested());
    EXPECT_FALSE(queue.Post([](std::deque<Item> &q) { q.push_back({"b"}); }));
    EXPECT_EQ(log.Items(), (std::vector<std::string>{"a"}));
}

}  // namespace
