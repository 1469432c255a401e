#pragma once
// A periodic read for a window's timer (the parameter monitor's). The timer handler calls
// Request(), which hands the round to a worker thread of the window's own and returns at once;
// the worker runs the read (taking the link lock as any worker does) and posts the result to
// the window as `msg`, newest only (platform::PostLatest), with a std::shared_ptr<T> payload;
// the handler paints the last result it was posted. A request while a round is running asks for
// one more round at most, so a slow or silent drive never piles rounds up. The worker ends with
// the window (DestroyWindow or its destructor), at once when it waits for the next request.
#include "platform/Messages.h"
#include "platform/WorkQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>

template <class T>
class CPeriodicRead
{
public:
    // Runs on the worker; a null result posts nothing. `stop` turns true when the window goes.
    using Read = std::function<std::shared_ptr<T>(const std::atomic<bool> &stop)>;

    CPeriodicRead(platform::MessageTarget *owner, UINT msg, Read read)
        : m_target(owner), m_nMsg(msg), m_read(std::move(read)),
          m_rounds(owner, "periodic read", [this](Round &, std::stop_token stop) { Run(stop); })
    {
    }
    CPeriodicRead(const CPeriodicRead &) = delete;
    CPeriodicRead &operator=(const CPeriodicRead &) = delete;

    // GUI thread, from the timer handler. Never waits on the drive or the link lock.
    void Request()
    {
        m_rounds.Post([](auto &queue) {
            if (queue.empty())
                queue.emplace_back();
        });
    }

    // Rounds run so far, and whether none runs or is owed (tests).
    int Rounds() const { return m_nRounds; }
    bool IsIdle() const { return m_rounds.IsIdle(); }

private:
    struct Round {};
    void Run(std::stop_token stop)
    {
        std::atomic<bool> stopped{stop.stop_requested()};
        std::stop_callback onStop(stop, [&stopped] { stopped = true; });
        std::shared_ptr<T> result = m_read(stopped);
        ++m_nRounds;
        if (result && !stopped)
            platform::PostLatest(m_target, m_nMsg, std::move(result));
    }

    platform::WindowRef m_target;
    UINT m_nMsg;
    Read m_read;
    std::atomic<int> m_nRounds{0};
    platform::WorkQueue<Round> m_rounds;  // last: it stops before the rest goes
};
