#pragma once
// The ends a press that writes to the drive can meet, played on the simulated drive around it,
// each with the end the link gives the row that meets it: the one set every path's table runs
// over. The row is the request that carries the end (its function code and register): the drive
// takes it, refuses it, stays silent on it, or holds its answer while the port is closed under it
// (the user's "关闭", or its device gone); or, before it goes, the link is had by another while
// the user closes the port, the device goes, an emergency stop is pressed or the page is left.
#include "DriveRuns.h"
#include "SYSPARAM/LinkEnd.h"
#include "SYSPARAM/SysParam.h"
#include "SimDrive.h"
#include "platform/Messages.h"
#include "support/PortCloses.h"
#include "support/PumpUntil.h"
#include "support/QStringPrint.h"
#include "support/ReplyWindows.h"
#include "support/SimLine.h"

#include <QByteArray>
#include <QObject>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

enum class PlayedEnd {
    Acknowledged,
    Refused,
    Unanswered,     // the drive silent on the row, the port open
    CloseInFlight,  // the user's close while the row's answer is awaited
    CloseBefore,    // the user's close while the row waits for the link
    GoneInFlight,   // the device gone while the row's answer is awaited
    GoneBefore,     // the device gone while the row waits for the link
    EmergencyStop,  // pressed while the row waits for the link
    Leave,          // the page left while the row waits for the link
};

inline constexpr PlayedEnd kPlayedEnds[] = {
    PlayedEnd::Acknowledged, PlayedEnd::Refused,    PlayedEnd::Unanswered,    PlayedEnd::CloseInFlight, PlayedEnd::CloseBefore,
    PlayedEnd::GoneInFlight, PlayedEnd::GoneBefore, PlayedEnd::EmergencyStop, PlayedEnd::Leave,
};

inline const char *PlayedEndName(PlayedEnd end)
{
    switch (end) {
    case PlayedEnd::Acknowledged: return "acknowledged";
    case PlayedEnd::Refused: return "refused";
    case PlayedEnd::Unanswered: return "unanswered, the port open";
    case PlayedEnd::CloseInFlight: return "the user's close, the row in flight";
    case PlayedEnd::CloseBefore: return "the user's close before the row";
    case PlayedEnd::GoneInFlight: return "the device gone, the row in flight";
    case PlayedEnd::GoneBefore: return "the device gone before the row";
    case PlayedEnd::EmergencyStop: return "an emergency stop";
    case PlayedEnd::Leave: return "the page left";
    }
    return "";
}

// The end the link gives the row (its code where a text names one).
inline CLinkEnd ExpectedEnd(PlayedEnd end)
{
    using K = CLinkEnd::Kind;
    using C = CLinkEnd::Cause;
    switch (end) {
    case PlayedEnd::Acknowledged: return {};
    case PlayedEnd::Refused: return {K::Refused, C::Drive, SimDrive::kExRefused};
    case PlayedEnd::Unanswered: return {K::Unanswered, C::Drive, CModbusRTU::kErrBadReply};
    case PlayedEnd::CloseInFlight: return {K::Unanswered, C::PortClosed};
    case PlayedEnd::CloseBefore: return {K::NotSent, C::PortClosed};
    case PlayedEnd::GoneInFlight: return {K::Unanswered, C::DeviceGone};
    case PlayedEnd::GoneBefore: return {K::NotSent, C::DeviceGone};
    case PlayedEnd::EmergencyStop: return {K::NotSent, C::EmergencyStop};
    case PlayedEnd::Leave: return {K::NotSent, C::PageLeft};
    }
    return {};
}

inline bool InFlight(PlayedEnd end)
{
    return end == PlayedEnd::CloseInFlight || end == PlayedEnd::GoneInFlight;
}

// Before the row: the link is had by another when the cut comes.
inline bool BeforeTheRow(PlayedEnd end)
{
    return end == PlayedEnd::CloseBefore || end == PlayedEnd::GoneBefore || end == PlayedEnd::EmergencyStop ||
           end == PlayedEnd::Leave;
}

// What a run of `n` rows (the parameter page's, the oscilloscope's tab's, the wizard's recipe's)
// tells when its row `at` met `played`, the rows before it taken, in the words every run of writes
// uses: a refused row failed and an unanswered one not confirmed, the run going on; a row whose
// answer the port's close cut off not confirmed and the run ended after it; a cut before the row
// (the link had by another meanwhile) ends the run before its first row. `code` and `name` give a
// row's; `sent` is how many rows reached the drive.
struct RunOfWritesTold
{
    QString text;  // without its last line end
    int sent = 0;
};
inline RunOfWritesTold RunTold(PlayedEnd played, int n, int at, const std::function<QString(int)> &code,
                               const std::function<QString(int)> &name)
{
    const CLinkEnd end = ExpectedEnd(played);
    const QString row = end.RowText(code(at), name(at)) + QStringLiteral("\r\n");
    switch (played) {
    case PlayedEnd::Acknowledged: return {linkend::RunSummaryText(n, 0, 0), n};
    case PlayedEnd::Refused: return {row + linkend::RunSummaryText(n, 1, 0), n};
    case PlayedEnd::Unanswered: return {row + linkend::RunSummaryText(n, 0, 1), n};
    case PlayedEnd::CloseInFlight:
    case PlayedEnd::GoneInFlight:
        return {row + linkend::RunCutText(end, at, 1, n - at - 1, at + 1 < n ? code(at + 1) : QString()), at + 1};
    default: return {linkend::RunCutText(end, 0, 0, n, code(0)), 0};
    }
}

// The registers the drive was sent a one-register write of.
inline std::set<int> WrittenRegisters(const SimDrive &sim)
{
    std::set<int> written;
    for (const SimDrive::Request &r : sim.Requests())
        if (r.bytes.size() >= 8 && r.bytes[1] == 0x26)
            written.insert((r.bytes[2] << 8) | r.bytes[3]);
    return written;
}

// One end played around one press: Arrange() before it, Cut() after it, and the port open again
// on an answering drive when it goes (a drive gone is started again).
class WriteEndPlay
{
public:
    WriteEndPlay(SimDrive &sim, CSysParam &sys, PlayedEnd end, int function, int address)
        : m_sim(sim), m_sys(sys), m_end(end), m_function(function), m_address(address)
    {
    }
    ~WriteEndPlay()
    {
        Release();
        driveruns::SetEmergencyStop(false);
        m_sim.ClearFaults();
        m_sim.ReleaseHeldReply();
        if (!m_sim.IsRunning()) {
            m_sim.Start();
            // A fixture that names the device in the environment names the drive's new line.
            if (qEnvironmentVariableIsSet("KORVANE_DEVICE"))
                qputenv("KORVANE_DEVICE", QByteArray::fromStdString(m_sim.SlavePath()));
        }
        if (!m_sys.m_SeriesPort.m_bOpen)
            OpenPortOnSim(m_sys, m_sim, m_sys.m_nComBaud);
        m_sys.m_bConnected = TRUE;
        UsePatientWindows(m_sys.m_ModbusRTU);
        m_sys.m_ModbusRTU.SetLateAllowance(0);
    }
    WriteEndPlay(const WriteEndPlay &) = delete;
    WriteEndPlay &operator=(const WriteEndPlay &) = delete;

    // The drive readied for the end, or the link taken from whoever else would use it.
    void Arrange()
    {
        switch (m_end) {
        case PlayedEnd::Refused: {
            SimDrive::Fault f = SimDrive::Refusing(m_address);
            f.function = m_function;
            m_sim.InjectFault(f);
            break;
        }
        case PlayedEnd::Unanswered:
            // Silent on purpose: the program's own windows.
            UseProgramWindows(m_sys.m_ModbusRTU);
            m_sim.InjectFault(SimDrive::Silent(m_function, m_address));
            break;
        case PlayedEnd::CloseInFlight:
        case PlayedEnd::GoneInFlight:
            // The row's answer held: the program waits for it, however starved the machine, until
            // the cut (the rows before it are answered within the window or late).
            UseProgramWindows(m_sys.m_ModbusRTU);
            m_sys.m_ModbusRTU.SetLateAllowance(kHangGuardWindowMs);
            m_sim.InjectFault(SimDrive::HeldReply(m_function, m_address, true));
            break;
        case PlayedEnd::Acknowledged: break;
        default: Hold(); break;
        }
    }

    // After the press: the cut, once the row is on the line (its answer held) or waits for the
    // link. `page`: the page the press was made on, for its leaving. False when the row never came
    // to its place (a hang guard).
    bool Cut(QObject *page)
    {
        if (InFlight(m_end)) {
            if (!PumpUntil([&] { return RowsOnLine() > 0; }, 60000))
                return false;
            ClosePortAs(m_end == PlayedEnd::CloseInFlight ? PortClose::ByUser : PortClose::DeviceGone, m_sys, m_sim);
            return true;
        }
        if (!BeforeTheRow(m_end))
            return true;
        if (!PumpUntil([&] { return m_sys.m_csSerial.Waiting(CLinkLock::Priority::Command); }, 60000))
            return false;
        switch (m_end) {
        case PlayedEnd::CloseBefore:
            // As the toolbar's "关闭" does: the click first, then the port.
            driveruns::PortClosePressed();
            m_cut = [this] { m_sys.ClosePort(); };
            break;
        case PlayedEnd::GoneBefore:
            // As the program hears of a removed adapter: the device gone, its port closed.
            m_sim.Stop();
            m_cut = [this] {
                m_sys.m_SeriesPort.MarkDeviceGone();
                m_sys.ClosePort();
            };
            break;
        case PlayedEnd::EmergencyStop: driveruns::SetEmergencyStop(true); break;
        case PlayedEnd::Leave: platform::SendMessage(platform::WindowRef(page), UM_STOP_TIMER, 0, 0); break;
        default: break;
        }
        Release();
        return true;
    }

    // The row's requests the drive has logged.
    std::size_t RowsOnLine() const
    {
        std::size_t n = 0;
        for (const SimDrive::Request &r : m_sim.Requests())
            n += r.bytes.size() >= 4 && (m_function < 0 || r.bytes[1] == m_function) &&
                 ((r.bytes[2] << 8) | r.bytes[3]) == m_address;
        return n;
    }

private:
    // Another holder has the link until the cut: the press's first request waits for it.
    void Hold()
    {
        m_holder = std::thread([this] {
            CLinkHold hold(m_sys.m_csSerial, CLinkLock::Priority::Periodic);
            m_held = true;
            while (!m_release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The port's close under the link, as its owner closes it.
            if (m_cut)
                m_cut();
        });
        PumpUntil([&] { return m_held.load(); }, 60000);
    }
    void Release()
    {
        m_release = true;
        if (m_holder.joinable())
            m_holder.join();
    }

    SimDrive &m_sim;
    CSysParam &m_sys;
    PlayedEnd m_end;
    int m_function;
    int m_address;
    std::thread m_holder;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_release{false};
    std::function<void()> m_cut;
};
