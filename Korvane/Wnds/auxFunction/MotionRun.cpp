#include "Wnds/auxFunction/MotionRun.h"

#include "SYSPARAM/SysParam.h"
#include "platform/Adjustable.h"

#include <optional>

using runstate::Event;
using runstate::State;

namespace {
platform::Adjustable<UINT> g_keepAliveMs;

long long Ns(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
}  // namespace

UINT CMotionRun::KeepAliveMs()
{
    return g_keepAliveMs.Or(kKeepAliveMs);
}

void CMotionRun::SetKeepAliveMs(UINT ms)
{
    g_keepAliveMs.Set(ms);
    // An owed off is tried once a keep-alive period.
    CRunMachine::SetRetryMs(static_cast<int>(ms));
}

int CMotionRun::WatchdogMs()
{
    return 3 * static_cast<int>(KeepAliveMs());
}

CMotionRun::CMotionRun(platform::MessageTarget *page, WORD reg, const char *runName)
    : CRunMachine(runName), m_queue(page), m_reg(reg)
{
    QObject::connect(&m_keepAlive, &QTimer::timeout, &m_keepAlive, [this] { KeepAliveTick(); });
}

CMotionRun::~CMotionRun()
{
    m_keepAlive.stop();
}

WORD CMotionRun::CommandOf(runstate::State s)
{
    switch (s) {
    case State::Idle: return kCmdIdle;
    case State::Forward: return kCmdForward;
    case State::Reverse: return kCmdReverse;
    default: return 0;
    }
}

int CMotionRun::LegacyState() const
{
    switch (Current()) {
    case State::Idle: return 1;
    case State::Forward: return 2;
    case State::Reverse: return 3;
    default: return 0;
    }
}

bool CMotionRun::HandleMessage(UINT msg, const std::shared_ptr<CMotionQueue::Result> &payload)
{
    if (msg != CMotionQueue::DoneMessage())
        return false;
    if (payload && *payload)
        (*payload)();
    return true;
}

// ---- The user's commands ------------------------------------------------------------------------

void CMotionRun::SwitchOn(int tries, Check check, After after)
{
    m_nOnTries = tries;
    m_fnCheck = std::move(check);
    m_fnAfter = std::move(after);
    Apply(Event::UserOn);
}

void CMotionRun::SwitchOff()
{
    Apply(Event::UserOff);
}

void CMotionRun::Leave()
{
    Apply(Event::Leave);
}

bool CMotionRun::Press(bool forward)
{
    Apply(forward ? Event::PressForward : Event::PressReverse);
    return runstate::IsOn(Current());
}

void CMotionRun::Release()
{
    Apply(Event::Release);
}

// ---- The drive work -----------------------------------------------------------------------------

void CMotionRun::Entered(runstate::State state)
{
    m_wCommand = CommandOf(state);
    if (!runstate::IsOn(state) && state != State::Starting)
        m_nLastAck = 0;
}

CMotionRun::Sent CMotionRun::WriteCommand(Command what, int tries, bool stop, DWORD *error)
{
    *error = CSysParam::kErrLinkBusy;
    CSysParam *sys = GetSysParam();
    if (!sys)
        return Sent::Refused;
    const bool keepAlive = what.keepAlive;
    const bool off = !keepAlive && what.word == kCmdOff;
    // Every word but the off runs the motor: the emergency stop's gate refuses it.
    std::optional<driveruns::StartScope> starts;
    std::optional<driveruns::OffScope> ends;
    if (!off)
        starts.emplace();
    else
        ends.emplace();
    // What stops the motor goes out on a streaming line too; what runs it waits for the stream's
    // end (the drive's watchdog ends a run whose keep-alives it holds back).
    std::optional<CSysParam::StreamPass> stopPass;
    if (stop || off)
        stopPass.emplace();
    const auto watchdog = std::chrono::milliseconds(WatchdogMs());
    // The check is made before the write goes out: allow for the time it takes to get there.
    const auto margin = std::chrono::milliseconds(KeepAliveMs() / 5);
    bool reached = false;
    // The keep-alive ahead of every read and command: whatever holds the link, it is next.
    const CSysParam::LinkWait wait =
        stop ? CSysParam::LinkWait::Stop : (keepAlive ? CSysParam::LinkWait::KeepAlive : CSysParam::LinkWait::Block);
    // The tries of one command keep the link between them: a slow drive's periodic reads would
    // otherwise come in between and put a whole poll between two tries. A stop still goes in
    // between (LetWaitersIn hands over to a waiter of the command's priority or above).
    std::optional<CLinkHold> hold;
    // The word the last try carried and when the first try of it left: a try the drive
    // acknowledged after its window reached the drive, and the command is taken. Its late
    // acknowledgement is waited for as long as it may still come; a stop waiting for the link
    // goes in between, and a stop queued here ends the wait (the command is overtaken).
    WORD triedWord = 0;
    CModbusRTU::Clock::time_point triedSince{};
    enum class Late { Acked, No, Overtaken };
    const auto acknowledgedLate = [&](WORD word) {
        const auto stopFirst = [&] {
            return !stop && (m_queue.StopWaiting() || sys->m_csSerial.Waiting(CLinkLock::Priority::Stop));
        };
        for (;;) {
            if (!stop && m_queue.StopWaiting())
                return Late::Overtaken;
            hold->LetWaitersIn();
            if (word == 0 || word != triedWord)
                return Late::No;
            if (sys->m_ModbusRTU.AcknowledgedSince(&sys->m_SeriesPort, m_reg, word, triedSince, stopFirst)) {
                if (!off)
                    m_nLastAck = Ns(sys->m_ModbusRTU.WriteAcknowledged(&sys->m_SeriesPort, m_reg).sentFrom);
                return Late::Acked;
            }
            // Given up for a stop: it goes first, and the acknowledgement may still come after it.
            if (!stopFirst())
                return Late::No;
        }
    };
    for (int i = 0; i < std::max(tries, 1); ++i) {
        // A stop queued meanwhile goes next, and this command not at all.
        if (!stop && m_queue.StopWaiting())
            return Sent::Overtaken;
        if (hold) {
            // Sent again only while no try of it has been acknowledged, late or not.
            switch (acknowledgedLate(keepAlive ? m_wCommand.load() : what.word)) {
            case Late::Acked: *error = 0; return Sent::Acked;
            case Late::Overtaken: return Sent::Overtaken;
            case Late::No: break;
            }
        } else {
            // A keep-alive waits for the link a short while and gives up its period, unless the
            // next period would come too late for the watchdog: then it waits for as long as the
            // watchdog allows (a slow drive's reads may hold the link for several windows).
            std::optional<CLinkLock::Clock::time_point> deadline = CSysParam::DeadlineOf(wait);
            if (keepAlive && deadline) {
                const long long known = m_nLastAck.load();
                const auto lastChance = Clock::time_point(std::chrono::nanoseconds(known)) + watchdog - margin;
                if (known != 0 && Clock::now() + std::chrono::milliseconds(KeepAliveMs()) > lastChance)
                    deadline = std::max(*deadline, lastChance);
            }
            hold.emplace(sys->m_csSerial, CSysParam::PriorityOf(wait), deadline);
            if (!hold->Held()) {
                hold.reset();
                *error = CSysParam::kErrLinkBusy;
                if (keepAlive)
                    return Sent::Busy;
                continue;
            }
        }
        if (!stop && m_queue.StopWaiting())
            return Sent::Overtaken;
        const WORD command = keepAlive ? m_wCommand.load() : what.word;
        if (command == 0)
            return Sent::Overtaken;
        if (!off) {
            // A command whose acknowledgement came after its call had given up still reached the
            // drive when it went out: its watchdog was fed then.
            const CReplyBook::Acknowledged late = sys->m_ModbusRTU.WriteAcknowledged(&sys->m_SeriesPort, m_reg);
            const long long credited = late.sentFrom.time_since_epoch().count() != 0 && late.value != kCmdOff
                                           ? Ns(late.sentFrom)
                                           : 0;
            const long long known = m_nLastAck.load();
            if (known != 0 && credited > known)
                m_nLastAck = credited;
        }
        const long long last = off ? 0 : m_nLastAck.load();
        const auto sent = Clock::now();
        if (last != 0 && sent - Clock::time_point(std::chrono::nanoseconds(last)) > watchdog - margin)
            return reached ? Sent::Unanswered : Sent::Gap;
        if (command != triedWord) {
            triedWord = command;
            triedSince = CModbusRTU::Clock::now();
        }
        // The gap the drive's watchdog sees is the one between two commands on the line: a late
        // answer says nothing of it, the command went out in time.
        if (sys->WriteReg(m_reg, command, CSysParam::LinkWait::Block, 1)) {
            if (!off) {
                // When the acknowledged request left, as the line knows it (an earlier try's, or
                // later than `sent` if the write waited for the line).
                const CReplyBook::Acknowledged ack = sys->m_ModbusRTU.WriteAcknowledged(&sys->m_SeriesPort, m_reg);
                m_nLastAck = ack.sentFrom.time_since_epoch().count() != 0 ? Ns(ack.sentFrom) : Ns(sent);
            }
            *error = 0;
            return Sent::Acked;
        }
        *error = CSysParam::LastLinkError();
        if (*error == driveruns::kErrEmergencyStop)
            return reached ? Sent::Unanswered : Sent::Refused;
        reached = reached || MayHaveReached(*error);
    }
    // The last try's acknowledgement may still come.
    if (reached && hold) {
        switch (acknowledgedLate(triedWord)) {
        case Late::Acked: *error = 0; return Sent::Acked;
        case Late::Overtaken: return Sent::Overtaken;
        case Late::No: break;
        }
    }
    return reached ? Sent::Unanswered : Sent::Refused;
}

void CMotionRun::SendOn()
{
    const int tries = m_nOnTries;
    const Check check = m_fnCheck;
    const After after = m_fnAfter;
    const bool posted = m_queue.Post(CMotionQueue::Kind::Run, [this, tries, check, after] {
        if (check && !check()) {
            m_queue.Done([this] { OnVerdict(OnResult::RefusedTold, 0); });
            return;
        }
        DWORD error = 0;
        m_nLastAck = 0;
        const Sent sent = WriteCommand(Command::Word(kCmdIdle), tries, false, &error);
        const CMotionQueue::Result then = sent == Sent::Acked && after ? after() : CMotionQueue::Result();
        m_queue.Done([this, sent, error, then] {
            switch (sent) {
            case Sent::Acked: OnVerdict(OnResult::Acked, 0); break;
            case Sent::Unanswered: OnVerdict(OnResult::Unanswered, error); break;
            default: OnVerdict(OnResult::Refused, error); break;
            }
            if (then)
                then();
        });
    });
    if (!posted)
        OnVerdict(OnResult::Refused, CSysParam::kErrLinkBusy);
}

void CMotionRun::SendOff(Event cause)
{
    // An owed off is tried once a period; a close's with a few tries (the close waits for them,
    // and what the drive did not take stays owed); every other off with all its tries.
    const int tries = cause == Event::RetryTick ? 1
                      : (cause == Event::PortClose || cause == Event::ProgramClose) ? driveruns::kCloseTries
                                                                                      : kTries;
    // A stop takes every queued keep-alive off the queue; none of them answers any more.
    const bool posted = m_queue.Post(CMotionQueue::Kind::Stop, [this, tries] {
        DWORD error = 0;
        const bool ok = WriteCommand(Command::Word(kCmdOff), tries, true, &error) == Sent::Acked;
        m_queue.Done([this, ok, error] { OffVerdict(ok, error); });
    });
    if (!m_queue.KeepAlivePending())
        m_bKeepAliveInFlight = false;
    if (posted)
        return;
    // The page's worker is gone (the page is being destroyed): the off still goes out.
    DWORD error = 0;
    const bool ok = WriteCommand(Command::Word(kCmdOff), tries, true, &error) == Sent::Acked;
    OffVerdict(ok, error);
}

void CMotionRun::SendIdle()
{
    const bool posted = m_queue.Post(CMotionQueue::Kind::Stop, [this] {
        DWORD error = 0;
        const Sent sent = WriteCommand(Command::Word(kCmdIdle), kTries, true, &error);
        if (sent == Sent::Gap)
            m_queue.Done([this] { Apply(Event::WatchdogGap); });
    });
    if (!m_queue.KeepAlivePending())
        m_bKeepAliveInFlight = false;
    (void)posted;
}

void CMotionRun::RunKeepAlive(bool run)
{
    if (run)
        m_keepAlive.start(static_cast<int>(KeepAliveMs()));
    else
        m_keepAlive.stop();
}

void CMotionRun::KeepAliveTick()
{
    if (!runstate::IsOn(Current()))
        return;
    if (!PortOpen()) {
        Apply(Event::PortClosed);
        return;
    }
    // One at a time, until its verdict is back here: one posted behind a failed one would go out
    // before the failure is known.
    if (m_bKeepAliveInFlight || m_queue.KeepAlivePending())
        return;
    m_bKeepAliveInFlight = m_queue.Post(CMotionQueue::Kind::KeepAlive, [this] {
        DWORD error = 0;
        const Sent sent = WriteCommand(Command::KeepAlive(), kTries, false, &error);
        m_queue.Done([this, sent, error] {
            m_bKeepAliveInFlight = false;
            switch (sent) {
            case Sent::Acked: {
                // One that waited for its late acknowledgement past the next tick (which found it
                // under way and let it pass) is followed at once: the watchdog counts from when it
                // left, not from when its answer came.
                const auto left = Clock::time_point(std::chrono::nanoseconds(m_nLastAck.load()));
                if (Clock::now() - left >= std::chrono::milliseconds(KeepAliveMs()))
                    KeepAliveTick();
                break;
            }
            case Sent::Gap: Apply(Event::WatchdogGap); break;
            case Sent::Unanswered: Apply(Event::KeepAliveLost, error); break;
            case Sent::Refused:
                // Nothing went out at all (the port closed under it) is a lost link too.
                Apply(DriveRefused(error) || error == driveruns::kErrEmergencyStop ? Event::KeepAliveRefused
                                                                                 : Event::KeepAliveLost,
                      error);
                break;
            default: break;  // taken, or the link busy, or a stop went first
            }
        });
    });
}
