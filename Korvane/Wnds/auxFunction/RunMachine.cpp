#include "Wnds/auxFunction/RunMachine.h"

#include "LangText.h"
#include "SYSPARAM/SysParam.h"
#include "TX/ModbusRTU.h"
#include "TraceLog.h"
#include "platform/LanguageConf.h"
#include "platform/Adjustable.h"
#include "platform/UiServices.h"

#include <utility>

#define RUN_LOG KLOG("Wnds\\auxFunction\\RunMachine")

namespace {
platform::Adjustable<int> g_retryMs;
constexpr int kRetryMs = 500;
const QString kNoticeKey = QStringLiteral("run");
}

using runstate::Event;
using runstate::Notice;
using runstate::State;

bool RunChange::DroppedByItself() const
{
    if (!runstate::ShowsOn(from) || runstate::ShowsOn(to))
        return false;
    return event != Event::UserOff && event != Event::Leave && event != Event::PortClose &&
           event != Event::ProgramClose;
}

CRunMachine::CRunMachine(const char *runName) : m_pRunName(runName)
{
    QObject::connect(&m_retry, &QTimer::timeout, &m_retry, [this] {
        if (m_state != State::Owed) {
            m_retry.stop();
            return;
        }
        // A closed port is waited for: the drive gets the off as soon as it is open again.
        if (PortOpen() && m_nOffsInFlight == 0)
            Apply(Event::RetryTick);
    });
    driveruns::Register(this);
}

CRunMachine::~CRunMachine()
{
    driveruns::Unregister(this);
}

int CRunMachine::RetryMs()
{
    return g_retryMs.Or(kRetryMs);
}

void CRunMachine::SetRetryMs(int ms)
{
    g_retryMs.Set(ms);
}

bool CRunMachine::PortOpen()
{
    CSysParam *sys = GetSysParam();
    return sys && sys->m_SeriesPort.m_bOpen;
}

bool CRunMachine::MayHaveReached(DWORD error)
{
    // Sent whole and not answered as it should be: the drive may have acted on it. A refusal
    // (the drive's own code), a request the port did not take and a link that stayed busy
    // reached nothing.
    return error == CModbusRTU::kErrBadReply;
}

bool CRunMachine::DriveRefused(DWORD error)
{
    return error != 0 && error < CModbusRTU::kErrBlockShort;
}

QString CRunMachine::RunName() const
{
    return TrText(QString::fromUtf8(m_pRunName));
}

void CRunMachine::EndFor(End why)
{
    switch (why) {
    case End::EmergencyStop: Apply(Event::EmergencyStop); break;
    case End::PortClose: Apply(Event::PortClose); break;
    case End::ProgramClose: Apply(Event::ProgramClose); break;
    }
}

void CRunMachine::Apply(Event event, DWORD error)
{
    runstate::Transition t = runstate::Next(m_state, event);
    const State from = m_state;
    // A confirmation is news only to a user who was told the stop was not confirmed.
    if (t.notice == Notice::Confirmed && !std::exchange(m_bWarned, false))
        t.notice = Notice::None;
    // Refused by the emergency stop's gate, not by the drive: the user is told which.
    if (t.notice == Notice::OnFailed && error == driveruns::kErrEmergencyStop)
        t.notice = Notice::StopSet;
    m_state = t.next;
    // A new run: what ended the last one is no news at this one's end.
    if (!runstate::ShowsOn(from) && runstate::ShowsOn(t.next))
        m_strEndCause.clear();
    if (from != t.next || t.actions != runstate::kNone)
        RUN_LOG << RunName().toStdString() << ": " << runstate::Name(from) << " --" << runstate::Name(event) << "--> "
                << runstate::Name(t.next);
    // Stops before starts, so that nothing runs on between them.
    if (t.actions & runstate::kKeepAliveStop)
        RunKeepAlive(false);
    if (t.actions & runstate::kRetryStop)
        m_retry.stop();
    if (t.actions & runstate::kSendOff) {
        ++m_nOffsInFlight;
        SendOff(event);
    }
    if (t.actions & runstate::kSendIdle)
        SendIdle();
    if (t.actions & runstate::kSendOn)
        SendOn();
    if (t.actions & runstate::kKeepAliveStart)
        RunKeepAlive(true);
    if ((t.actions & runstate::kRetryStart) && !m_retry.isActive())
        m_retry.start(RetryMs());
    // A verdict that came back at once (the page's worker is gone) has been applied inside the
    // actions: the page has followed that one.
    if (m_state != t.next)
        return;
    if (from != t.next)
        Entered(t.next);
    if (m_fnView && (from != t.next || t.notice != Notice::None || (t.actions & runstate::kHint)))
        m_fnView(RunChange{from, t.next, event, t.notice, error, (t.actions & runstate::kHint) != 0});
}

void CRunMachine::OnVerdict(OnResult result, DWORD error)
{
    switch (result) {
    case OnResult::Acked: Apply(Event::OnAcked); break;
    case OnResult::Unanswered: Apply(Event::OnUnanswered, error); break;
    case OnResult::Refused: Apply(Event::OnRefused, error); break;
    case OnResult::RefusedTold: {
        // The check has told the user why: the page only follows the state.
        auto view = std::move(m_fnView);
        const State from = m_state;
        Apply(Event::OnRefused, error);
        m_fnView = std::move(view);
        if (m_fnView && from != m_state)
            m_fnView(RunChange{from, m_state, Event::OnRefused, Notice::None, error, false});
        break;
    }
    }
}

void CRunMachine::OffVerdict(bool ok, DWORD error)
{
    if (m_nOffsInFlight > 0)
        --m_nOffsInFlight;
    if (ok)
        Apply(Event::OffAcked);
    else if (!PortOpen())
        Apply(Event::PortClosed, error);
    else
        Apply(Event::OffUnanswered, error);
}

QString CRunMachine::NoticeText(Notice notice, DWORD error, const QString &lostText)
{
    const QString code = QString::asprintf("0x%04X", static_cast<unsigned>(error));
    switch (notice) {
    case Notice::OnUnanswered:
        return TrText(QStringLiteral("使能命令没有得到驱动器的应答（错误码 %1），为安全起见已发送停止命令。")).arg(code);
    case Notice::OffUnconfirmed:
        return TrText(QStringLiteral("停止命令没有得到驱动器的确认（错误码 %1），程序会一直重发直到驱动器确认。请确认电机已停止！"))
            .arg(code);
    case Notice::LinkLost:
        return lostText;
    case Notice::PortClosed:
        return TrText(QStringLiteral("端口已关闭，未能向驱动器发送停止命令；端口再次打开时会立即发送。请确认电机已停止！"));
    case Notice::WatchdogGap:
        return TrText(QStringLiteral("保活命令的间隔超过了驱动器的看门狗时间，驱动器可能已自行停止。已发送停止命令，如需继续请重新使能。"));
    case Notice::Refused:
        return TrText(QStringLiteral("驱动器拒绝了运行命令（错误码 %1），已发送停止命令。")).arg(code);
    case Notice::Confirmed:
        return TrText(QStringLiteral("驱动器已确认停止命令。"));
    case Notice::StopSet:
        return driveruns::RefusalText();
    case Notice::OnFailed:
    case Notice::None:
        break;
    }
    return QString();
}

void CRunMachine::ShowNotice(QWidget *page, Notice notice, const QString &text, const QString &caption)
{
    if (notice == Notice::None || text.isEmpty())
        return;
    // Every notice but a refusal of the on tells of a stop the drive has not confirmed.
    if (notice != Notice::OnFailed && notice != Notice::Confirmed && notice != Notice::StopSet)
        m_bWarned = true;
    // Why the run ended stays in the box the confirmation updates: the user who looks later still
    // reads the cause, with the drive's confirmation after it.
    QString shown = text;
    switch (notice) {
    case Notice::LinkLost:
    case Notice::WatchdogGap:
    case Notice::Refused:
    case Notice::OnUnanswered:
        m_strEndCause = text;
        break;
    case Notice::Confirmed:
        if (!m_strEndCause.isEmpty())
            shown = std::exchange(m_strEndCause, QString()) + QLatin1Char('\n') + text;
        break;
    case Notice::OnFailed:
    case Notice::StopSet:
        m_strEndCause.clear();  // a new run's, not the old one's end
        break;
    default:
        break;  // the stop's own state (unconfirmed, the port closed): the cause still holds
    }
    platform::Ui().Notice(shown, caption, page, kNoticeKey, notice == Notice::Confirmed);
}
