#pragma once
// A roll's hold that ends (its stop pressed, its last frames passing) for as long as this lives,
// and the moment a transaction held back by it has come back refused: a test presses what it
// wants held, waits for Refused(), does what is to come between the refusal and the line's
// freeing, then calls Free(). The end of its life frees the line too.
#include "DriveRuns.h"
#include "SYSPARAM/SysParam.h"
#include "platform/Messages.h"

#include <atomic>
#include <chrono>
#include <future>

class EndingRollHold
{
public:
    explicit EndingRollHold(CSysParam &sys) : m_sys(sys), m_refusedFuture(m_refused.get_future())
    {
        m_sys.SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
        m_sys.SetStreamHoldEnding(true);
        CSysParam::SetHoldRefusalSeen([this] {
            if (m_nLooks++ == 0)
                m_refused.set_value();
        });
    }
    ~EndingRollHold()
    {
        Free();
        CSysParam::SetHoldRefusalSeen({});
    }
    EndingRollHold(const EndingRollHold &) = delete;
    EndingRollHold &operator=(const EndingRollHold &) = delete;

    // A transaction has come back refused by the hold (a look, no wait).
    bool Refused() const { return m_refusedFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // What ends the user's wish for what is held comes, then the roll's tail passes at once: an
    // emergency stop pressed (set until the test releases it), or `page` left (the view's message
    // to the page it hides).
    void StopOrLeaveThenFree(bool emergencyStop, QObject *page)
    {
        if (emergencyStop)
            driveruns::SetEmergencyStop(true);
        else
            platform::SendMessage(platform::WindowRef(page), UM_STOP_TIMER, 0, 0);
        Free();
    }
    // The roll's tail has passed: the line is free.
    void Free()
    {
        m_sys.SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
        m_sys.SetStreamHoldEnding(false);
    }

private:
    CSysParam &m_sys;
    std::promise<void> m_refused;
    std::future<void> m_refusedFuture;
    std::atomic<int> m_nLooks{0};
};
