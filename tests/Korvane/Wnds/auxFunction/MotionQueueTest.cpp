// The motion pages' queue of drive work: a stop overtakes, one keep-alive at a time, a newer
// write of a register replaces the queued one, and a page that goes still makes its stops.
#include "Wnds/auxFunction/MotionQueue.h"
#include "support/PumpUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Kind = CMotionQueue::Kind;

class Page : public QWidget, public platform::MessageTarget {
public:
    Page() : MessageTarget(this) {}
};

class MotionQueueTest : public ::testing::Test {
protected:
    // A job that records its name; the first one holds the worker until Release.
    CMotionQueue::Job Job(const std::string &name)
    {
        return [this, name] {
            {
                std::unique_lock l(m_mx);
                m_started = true;
                m_cv.wait(l, [this] { return m_released; });
                m_done.push_back(name);
            }
            m_cv.notify_all();
        };
    }
    void HoldWorker(CMotionQueue &queue)
    {
        queue.Post(Kind::Other, Job("held"));
        ASSERT_TRUE(PumpUntil([this] {
            std::lock_guard l(m_mx);
            return m_started;
        }));
    }
    void Release()
    {
        {
            std::lock_guard l(m_mx);
            m_released = true;
        }
        m_cv.notify_all();
    }
    std::vector<std::string> Done()
    {
        std::lock_guard l(m_mx);
        return m_done;
    }

    std::unique_ptr<Page> m_page = std::make_unique<Page>();
    std::mutex m_mx;
    std::condition_variable m_cv;
    bool m_started = false;
    bool m_released = false;
    std::vector<std::string> m_done;
};

TEST_F(MotionQueueTest, AStopOvertakesAndDropsWhatWouldStartOrKeepAMotion)
{
    CMotionQueue queue(m_page.get());
    HoldWorker(queue);
    queue.Post(Kind::Other, Job("read"));
    queue.Post(Kind::Run, Job("run"));
    queue.Post(Kind::KeepAlive, Job("keep-alive"));
    queue.Post(Kind::Param, Job("param"), 0x0602);
    EXPECT_FALSE(queue.StopWaiting());
    queue.Post(Kind::Stop, Job("stop 1"));
    queue.Post(Kind::Run, Job("run after the stop"));
    queue.Post(Kind::Stop, Job("stop 2"));
    EXPECT_TRUE(queue.StopWaiting());
    Release();
    ASSERT_TRUE(PumpUntil([&] { return queue.IsIdle(); }));
    EXPECT_EQ(Done(), (std::vector<std::string>{"held", "stop 1", "stop 2", "read", "param"}));
}

TEST_F(MotionQueueTest, OneKeepAliveAtATimeAndANewerWriteReplacesTheQueuedOne)
{
    CMotionQueue queue(m_page.get());
    EXPECT_FALSE(queue.KeepAlivePending());
    HoldWorker(queue);
    queue.Post(Kind::KeepAlive, Job("keep-alive"));
    EXPECT_TRUE(queue.KeepAlivePending()) << "the page queues no second one behind it";
    queue.Post(Kind::Param, Job("0x0602 = 1"), 0x0602);
    queue.Post(Kind::Param, Job("0x0603 = 1"), 0x0603);
    queue.Post(Kind::Param, Job("0x0602 = 2"), 0x0602);
    Release();
    ASSERT_TRUE(PumpUntil([&] { return queue.IsIdle(); }));
    EXPECT_FALSE(queue.KeepAlivePending());
    EXPECT_EQ(Done(), (std::vector<std::string>{"held", "keep-alive", "0x0602 = 2", "0x0603 = 1"}));
}

// The page goes while its worker is busy: the queued stops are still made, nothing else, and the
// queue takes no more work.
TEST_F(MotionQueueTest, APageThatGoesStillMakesItsQueuedStops)
{
    auto queue = std::make_unique<CMotionQueue>(m_page.get());
    HoldWorker(*queue);
    queue->Post(Kind::Run, Job("run"));
    queue->Post(Kind::Other, Job("read"));
    queue->Post(Kind::Stop, Job("stop"));
    m_page->RequestWorkersStop();
    EXPECT_FALSE(queue->Post(Kind::Stop, Job("too late")));
    Release();
    queue.reset();
    EXPECT_EQ(Done(), (std::vector<std::string>{"held", "stop"}));
}

}  // namespace
