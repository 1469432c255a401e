#pragma once
// The two ways a port closes under a run of requests: the user's "关闭" (its click takes its
// place among the presses first, as the program's own close does) and the device gone (the
// simulated drive stops serving: to the program a hang-up).
#include "DriveRuns.h"
#include "SYSPARAM/SysParam.h"
#include "SimDrive.h"

enum class PortClose { ByUser, DeviceGone };

inline const char *PortCloseName(PortClose how)
{
    return how == PortClose::ByUser ? "the user's close" : "the device gone";
}

// Closes the port as `how` says while the drive holds its answer to a request: after the user's
// close the held answer goes out (the drive took the request), the device gone answers nothing.
// The device gone is for good: it comes last in a test.
inline void ClosePortAs(PortClose how, CSysParam &sys, SimDrive &sim)
{
    if (how == PortClose::ByUser) {
        driveruns::PortClosePressed();
        sys.ClosePort();
        sim.ReleaseHeldReply();
    } else {
        sim.Stop();
    }
}
