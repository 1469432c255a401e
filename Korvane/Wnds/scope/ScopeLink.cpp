#include "Wnds/scope/ScopeLink.h"

#include "SYSPARAM/SysParam.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace scopelink {

namespace {

constexpr DWORD kErrNoLink = 0x2000;
thread_local DWORD t_noLink = 0;

// Workers block for the link; the calls of this file never run long on the GUI thread.
constexpr auto kWait = CSysParam::LinkWait::Auto;

// The stream's waits look at this too: a WakeStream makes it readable until a wait drains it.
int WakeFd()
{
    static const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

void DrainWake()
{
    std::uint64_t count = 0;
    if (WakeFd() >= 0 && ::read(WakeFd(), &count, sizeof count) < 0)
        count = 0;
}

CSysParam *Sys()
{
    CSysParam *sys = GetSysParam();
    t_noLink = sys ? 0 : kErrNoLink;
    return sys;
}

}

BOOL ReadReg(WORD address, int *value)
{
    CSysParam *sys = Sys();
    return sys && sys->ReadReg(address, value, kWait);
}

BOOL ReadReg32(WORD address, int *value)
{
    CSysParam *sys = Sys();
    return sys && sys->ReadReg32(address, value, kWait);
}

BOOL WriteReg(WORD address, WORD value, int nTries)
{
    CSysParam *sys = Sys();
    return sys && sys->WriteReg(address, value, kWait, nTries);
}

BOOL ReadBlock(WORD index, BYTE data[128])
{
    CSysParam *sys = Sys();
    return sys && sys->ReadBlock(index, data, kWait);
}

DWORD LastError()
{
    return t_noLink ? t_noLink : CSysParam::LastLinkError();
}

DWORD ReadStream(BYTE *buffer, DWORD max, int waitMs)
{
    CSysParam *sys = GetSysParam();
    if (sys && sys->m_SeriesPort.m_bOpen) {
        CSeriesPort &port = sys->m_SeriesPort;
        // The wait leaves the link to other users (a page's transaction during a roll): the
        // lock is taken only to read what has come. Waking for a reply meant for another user
        // costs one empty read. What another read took of the stream meanwhile is there at once.
        const bool ready = port.HasStreamCopy() ||
                           port.WaitForDataUntil(
                               std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0)), WakeFd());
        DrainWake();
        if (!ready && !port.HasStreamCopy())
            return 0;
        std::lock_guard lock(sys->m_csSerial);
        if (port.m_bOpen)
            return port.ReadStream(buffer, max);
        return 0;
    }
    pollfd p{WakeFd(), POLLIN, 0};
    ::poll(&p, WakeFd() >= 0 ? 1 : 0, std::max(waitMs, 0));
    DrainWake();
    return 0;
}

void KeepStream(bool on)
{
    if (CSysParam *sys = GetSysParam())
        sys->m_SeriesPort.KeepStreamCopy(on);
}

void WakeStream()
{
    const std::uint64_t one = 1;
    if (WakeFd() >= 0 && ::write(WakeFd(), &one, sizeof one) < 0)
        return;
}

bool Connected()
{
    CSysParam *sys = GetSysParam();
    return sys && sys->m_bConnected;
}

unsigned PortOpening()
{
    CSysParam *sys = GetSysParam();
    return sys ? sys->m_SeriesPort.Openings() : 0;
}

bool PortClosedSince(unsigned opening)
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return false;
    const CSeriesPort &port = sys->m_SeriesPort;
    return (!port.m_bOpen || port.Openings() != opening) && !port.DeviceGone();
}

BYTE Station()
{
    CSysParam *sys = GetSysParam();
    return sys ? sys->m_byStation.load() : g_byDefaultStation;
}

BYTE BlockFunction()
{
    return g_byFuncBlock;
}

int Baud()
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return 57600;
    if (sys->m_SeriesPort.m_bOpen && sys->m_SeriesPort.m_nBaud > 0)
        return sys->m_SeriesPort.m_nBaud;
    return sys->m_nComBaud;
}

int BitsPerByte()
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return 11;
    const int parity = CSysParam::ParityOfProtocol(sys->m_strProtocol) != 0 ? 1 : 0;
    const int stop = CSysParam::StopBitsOfProtocol(sys->m_strProtocol) != 0 ? 2 : 1;
    return 1 + 8 + parity + stop;
}

}
