#pragma once
// The settings object on the line of a running simulated drive.
#include "SYSPARAM/SysParam.h"
#include "SimDrive.h"
#include "support/PumpUntil.h"

// The drive and the settings take the same rate, the settings name the drive's line, and the
// port opens from the settings; answers whether it opened. What the codec should do otherwise
// (reply windows, frame margin) is set before.
inline bool OpenPortOnSim(CSysParam &sys, SimDrive &sim, int baud = 115200)
{
    sim.SetBaud(baud);
    sys.m_strDevicePath = QString::fromStdString(sim.SlavePath());
    sys.m_nComBaud = baud;
    return sys.OpenPortFromSettings();
}

// Waits, the events flowing, until every request the program has written so far is in the
// drive's log: work that has ended may have left its last frames unread on the line while the
// drive's thread was starved. The bound is a hang guard only.
inline bool AwaitLineTakenIn(SimDrive &sim)
{
    const long long mark = sim.MarkLine();
    return mark > 0 && PumpUntil([&] { return sim.LineTakenIn(mark); }, 120000);
}
