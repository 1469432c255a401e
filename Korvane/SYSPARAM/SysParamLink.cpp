// The connection check, the 2-second poll and the drive identity of CSysParam. Each drive
// transaction takes the link lock on its own, so that workers can interleave theirs.
#include "SYSPARAM/SysParam.h"
#include "Registers.h"

#include "DriveRuns.h"
#include "SYSPARAM/LinkEnd.h"
#include "LangText.h"
#include "TraceLog.h"
#include "platform/LanguageConf.h"
#include "platform/PageWorker.h"
#include "platform/UiServices.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#define SYSPARAM_LOG KLOG("SYSPARAM\\SysParam")

namespace {

QString Hex4(int value)
{
    return QString::asprintf("%04x", unsigned(value) & 0xFFFFu);
}

}

namespace {
thread_local int t_nStreamPasses = 0;
thread_local DWORD t_dwLastLinkError = 0;
thread_local CModbusRTU::Verdict t_lastLinkVerdict = CModbusRTU::Verdict::Answered;
thread_local bool t_lastWriteUnconfirmed = false;
// A request of the calling thread's last read or write went on the line.
thread_local bool t_lastRequestSent = false;
// The port was closed (or gone) when the calling thread's last transaction ended.
thread_local bool t_lastPortShut = false;

bool OnGuiThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
}

CSysParam::StreamPass::StreamPass()
{
    ++t_nStreamPasses;
}

CSysParam::StreamPass::~StreamPass()
{
    --t_nStreamPasses;
}

bool CSysParam::MayUseLine() const
{
    return (m_driveStreamers.load() & static_cast<unsigned>(DriveStreamer::Scope)) == 0 || t_nStreamPasses > 0;
}

void CSysParam::SetDriveStreaming(DriveStreamer who, bool on)
{
    {
        std::lock_guard lock(m_csStreamers);
        SetPart(m_driveStreamers, who, on);
    }
    m_streamersChanged.notify_all();
}

bool CSysParam::AwaitFreeLine(std::chrono::milliseconds bound, const std::atomic<bool> *stop)
{
    // A write the user pressed waits only while it stands: a stop pressed since, or its page's
    // leaving, ends the wait as it ends the write.
    return AwaitFreeLineUnless(bound, [stop] { return (stop && *stop) || driveruns::PressDropped() != 0; });
}

namespace {
std::function<void()> g_holdRefusalSeen;
std::function<void()> g_lineWaitBegun;
}

bool CSysParam::AwaitFreeLineUnless(std::chrono::milliseconds bound, const std::function<bool()> &cut)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    std::unique_lock lock(m_csStreamers);
    bool told = false;
    // The cut is looked at between short waits: whoever makes it true does not know of this wait.
    while (!MayUseLine() && !cut() && std::chrono::steady_clock::now() < until) {
        if (!std::exchange(told, true) && g_lineWaitBegun) {
            lock.unlock();
            g_lineWaitBegun();
            lock.lock();
            continue;
        }
        m_streamersChanged.wait_until(lock, std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
    }
    return MayUseLine();
}

void CSysParam::SetHoldRefusalSeen(std::function<void()> seen)
{
    g_holdRefusalSeen = std::move(seen);
}

void CSysParam::SetLineWaitBegun(std::function<void()> begun)
{
    g_lineWaitBegun = std::move(begun);
}

bool CSysParam::AwaitHoldPassed(const std::atomic<bool> *stop)
{
    if (g_holdRefusalSeen)
        g_holdRefusalSeen();
    return HoldPassed(stop);
}

bool CSysParam::HoldPassed(const std::atomic<bool> *stop)
{
    // The hold ended between the refusal and this look.
    if (MayUseLine())
        return true;
    if (!StreamHoldEnding())
        return false;
    // Only as long as the one who asks still wants it: his worker's stop (his page's close) and an
    // emergency stop pressed after he pressed the write end the wait.
    const std::stop_token workStop = platform::CurrentWorkStop();
    const auto cut = [&] { return (stop && *stop) || workStop.stop_requested() || driveruns::PressDropped() != 0; };
    // A line freed after the cut does not bring back what the cut ended.
    return AwaitFreeLineUnless(std::chrono::milliseconds(kHoldEndWaitMs), cut) && !cut();
}

bool CSysParam::AwaitHoldEnd(LinkWait wait)
{
    if (t_dwLastLinkError != kErrDriveStreaming)
        return false;
    // A line freed meanwhile costs no wait: whoever asks goes again.
    if (MayUseLine())
        return true;
    // The hold's end comes through the GUI thread, and the stop that ends it needs the link.
    if (OnGuiThread() || CLinkLock::HeldByThisThread())
        return false;
    if (wait != LinkWait::Auto && wait != LinkWait::Block && wait != LinkWait::Periodic)
        return false;
    if (HoldPassed(nullptr))
        return true;
    // An emergency stop pressed after the user pressed this write, or his leaving its page, ended
    // the wait: that is why it was not sent.
    if (const DWORD dropped = driveruns::PressDropped()) {
        t_dwLastLinkError = dropped;
        t_lastLinkVerdict = CModbusRTU::Verdict::Other;
    }
    return false;
}

bool CSysParam::GoAgainAfterHold(LinkWait wait)
{
    if (t_dwLastLinkError == kErrDriveStreaming && g_holdRefusalSeen)
        g_holdRefusalSeen();
    return AwaitHoldEnd(wait);
}

void CSysParam::TellStreamRefusal(LinkWait wait)
{
    // Periodic work shows its values as not refreshed and reads again after the stream; work
    // its page ended is told by the page.
    if (wait == LinkWait::Periodic || wait == LinkWait::TryOnly || wait == LinkWait::KeepAlive ||
        platform::CurrentWorkStop().stop_requested())
        return;
    SYSPARAM_LOG << "写入未发送：示波器连续采样中";
    // A write inside a run of transactions under one hold is told by its caller: no box may be
    // shown while the link is held.
    if (CLinkLock::HeldByThisThread())
        return;
    platform::Ui().Notice(LoadLangString(QStringLiteral("IDS_StreamHeldWrite")),
                          LoadLangString(QStringLiteral("IDS_StreamHeldWriteCaption")), nullptr,
                          QStringLiteral("stream-held-write"));
}

DWORD CSysParam::LastLinkError()
{
    return t_dwLastLinkError;
}

CModbusRTU::Verdict CSysParam::LastLinkVerdict()
{
    return t_lastLinkVerdict;
}

bool CSysParam::LastWriteUnconfirmed()
{
    return t_lastWriteUnconfirmed;
}

bool CSysParam::LastRequestSent()
{
    return t_lastRequestSent;
}

bool CSysParam::LastPortShut()
{
    return t_lastPortShut;
}

CLinkLock::Priority CSysParam::PriorityOf(LinkWait wait)
{
    switch (wait) {
    case LinkWait::Stop: return CLinkLock::Priority::Stop;
    case LinkWait::KeepAlive: return CLinkLock::Priority::KeepAlive;
    case LinkWait::Periodic:
    case LinkWait::TryOnly: return CLinkLock::Priority::Periodic;
    default: return CLinkLock::Priority::Command;
    }
}

std::optional<CLinkLock::Clock::time_point> CSysParam::DeadlineOf(LinkWait wait)
{
    if (wait == LinkWait::Auto)
        wait = OnGuiThread() ? LinkWait::Bounded : LinkWait::Block;
    const auto now = CLinkLock::Clock::now();
    switch (wait) {
    case LinkWait::Bounded:
    case LinkWait::KeepAlive: return now + std::chrono::milliseconds(kBoundedLinkWaitMs);
    case LinkWait::TryOnly: return now;
    case LinkWait::Stop: return now + std::chrono::milliseconds(kStopLinkWaitMs);
    default: return std::nullopt;
    }
}

bool CSysParam::AcquireLink(LinkWait wait)
{
    return m_csSerial.Acquire(PriorityOf(wait), DeadlineOf(wait));
}

namespace {

// A caller that may not wait for the drive (the GUI thread) does not let the line settle either.
bool MaySettle(CSysParam::LinkWait wait)
{
    using W = CSysParam::LinkWait;
    return wait == W::Block || wait == W::Periodic || wait == W::Stop || wait == W::KeepAlive ||
           (wait == W::Auto && !OnGuiThread());
}

// The codec's patience for the one call made under it.
class SettleScope
{
public:
    SettleScope(CModbusRTU &codec, bool may) : m_codec(codec) { m_codec.SetMaySettle(may); }
    ~SettleScope() { m_codec.SetMaySettle(true); }
    SettleScope(const SettleScope &) = delete;
    SettleScope &operator=(const SettleScope &) = delete;

private:
    CModbusRTU &m_codec;
};

}

namespace {

// A write the emergency stop's gate refuses (DriveRuns.h): LastLinkError tells so
// (driveruns::kErrEmergencyStop); it never reaches the line.
bool GateRefuses()
{
    // The emergency stop the user set: what it refuses never reaches the line.
    const DWORD refusal = driveruns::WriteRefusal();
    if (refusal == 0)
        return false;
    t_dwLastLinkError = refusal;
    t_lastLinkVerdict = CModbusRTU::Verdict::Other;
    return true;
}

// The tries of one write, each asked as it is about to go on the line: a stop set since the write
// began ends them, the first one too when it waited for the link across the stop, so that the
// write under way at the stop sends nothing after it.
class GatedTries
{
public:
    bool Pass()
    {
        if (driveruns::WriteRefusal() != 0)
            m_refused = true;
        return !m_refused;
    }
    // When the stop ended the tries, its refusal becomes the write's error (LastLinkError).
    void TellRefusal() const
    {
        if (m_refused)
            GateRefuses();
    }

private:
    bool m_refused = false;
};

}  // namespace

template <typename Call>
BOOL CSysParam::Transact(LinkWait wait, int nTries, Call call)
{
    t_dwLastLinkError = 0;
    t_lastLinkVerdict = CModbusRTU::Verdict::Answered;
    BOOL ok = FALSE;
    // A stop goes out at once, streaming or not.
    std::optional<StreamPass> stopPass;
    if (wait == LinkWait::Stop)
        stopPass.emplace();
    for (int i = 0; i < std::max(nTries, 1) && !ok && t_dwLastLinkError != kErrDriveStreaming; ++i) {
        if (!AcquireLink(wait)) {
            t_dwLastLinkError = kErrLinkBusy;
            t_lastLinkVerdict = CModbusRTU::Verdict::Other;
            return FALSE;
        }
        std::lock_guard lock(m_csSerial, std::adopt_lock);
        const SettleScope patience(m_ModbusRTU, MaySettle(wait));
        // A call the caller's gate refuses never reaches the codec: what another's call left there
        // is not this one's.
        m_ModbusRTU.ForgetLastCall();
        ok = call(i);
        t_dwLastLinkError = ok ? 0 : m_ModbusRTU.m_dwLastError;
        t_lastLinkVerdict = ok ? CModbusRTU::Verdict::Answered : m_ModbusRTU.LastVerdict();
        t_lastRequestSent = t_lastRequestSent || m_ModbusRTU.LastCallSent();
        // Under the link: a close (the user's) waits for the call; a device gone under it shows.
        t_lastPortShut = !m_SeriesPort.m_bOpen;
        // A closed port is no drive that did not answer: the user is told the port is closed. The
        // codec tells a port closed under a request that had gone out as no answer.
        if (!ok && !m_SeriesPort.m_bOpen && t_dwLastLinkError == CModbusRTU::kErrShortWrite) {
            t_dwLastLinkError = kErrPortClosed;
            t_lastLinkVerdict = CModbusRTU::Verdict::Other;
            break;
        }
    }
    return ok;
}

template <typename Call>
BOOL CSysParam::TransactRead(LinkWait wait, int nTries, Call call)
{
    t_lastRequestSent = false;
    t_lastPortShut = false;
    return Transact(wait, nTries, call) || (GoAgainAfterHold(wait) && Transact(wait, nTries, call));
}

template <typename Call>
BOOL CSysParam::TransactWrite(WORD addr, DWORD wire, LinkWait wait, int nTries, Call call)
{
    // The emergency stop goes out on a streaming line, every try of it and the wait for its late
    // acknowledgement alike.
    std::optional<StreamPass> stopPass;
    if (wait == LinkWait::Stop)
        stopPass.emplace();
    // A try the drive acknowledged after its window reached the drive: another would carry
    // the command out twice (a recorder's start restarts its recording and its frame count).
    // Its late acknowledgement is waited for as every late answer is, the link let go between
    // two looks: a stop pressed meanwhile goes first, and the gate it closes refuses the try
    // that would have followed.
    const auto since = CModbusRTU::Clock::now();
    // Whether a try reached the drive after all; when none did, the link's error stays the last
    // try's. Only the drive's acknowledgement of this very write counts: a stream the drive sends
    // meanwhile says it is there, not that it had the write.
    const auto acknowledged = [&] {
        const DWORD error = t_dwLastLinkError;
        const CModbusRTU::Verdict verdict = t_lastLinkVerdict;
        const bool came = AwaitAnswer(wait, [&](CModbusRTU::Clock::time_point *lookAgain) {
            return m_ModbusRTU.AcknowledgementSince(&m_SeriesPort, addr, wire, since, lookAgain);
        });
        t_dwLastLinkError = came ? 0 : error;
        t_lastLinkVerdict = came ? CModbusRTU::Verdict::Answered : verdict;
        return came;
    };
    // A try went on the line and its answer did not come in its window: the drive may still
    // acknowledge it.
    const auto mayHaveReached = [] {
        return t_lastLinkVerdict == CModbusRTU::Verdict::NoAnswer || t_lastLinkVerdict == CModbusRTU::Verdict::BadReply;
    };
    bool sent = false;
    // A try went on the line and nothing came back, from a drive since found gone too: for the
    // user the write is not confirmed (it may be in the drive), though no try waits for it.
    bool wentUnanswered = false;
    t_lastWriteUnconfirmed = false;
    t_lastRequestSent = false;
    // Every way out but the drive's acknowledgement: whether a try of it may be in the drive.
    const auto failed = [&] {
        t_lastWriteUnconfirmed = sent || wentUnanswered;
        // The wait for a late answer lets the link go: the port may have closed under it.
        t_lastPortShut = !m_SeriesPort.m_bOpen;
        return FALSE;
    };
    // What the last try that may have reached the drive ended with.
    DWORD sentError = 0;
    CModbusRTU::Verdict sentVerdict = CModbusRTU::Verdict::Answered;
    for (int i = 0; i < std::max(nTries, 1); ++i) {
        if (sent && acknowledged())
            return TRUE;
        if (Transact(wait, 1, [&](int) { return call() ? TRUE : FALSE; }))
            return TRUE;
        // Nothing of this try went out: a held line, a busy link or a closed port ends the
        // write, and a try after it would only ask the drive about tries it never had. A closed
        // port tells the write never sent only when no try before it may have reached the drive:
        // otherwise the drive may hold the value, and the caller must not put the old one back.
        if (t_dwLastLinkError == kErrLinkBusy || t_dwLastLinkError == kErrDriveStreaming ||
            t_dwLastLinkError == kErrPortClosed) {
            if (sent && t_dwLastLinkError == kErrPortClosed) {
                t_dwLastLinkError = sentError;
                t_lastLinkVerdict = sentVerdict;
            }
            return failed();
        }
        if (mayHaveReached()) {
            sent = true;
            sentError = t_dwLastLinkError;
            sentVerdict = t_lastLinkVerdict;
        }
        wentUnanswered = wentUnanswered || t_lastLinkVerdict == CModbusRTU::Verdict::DriveGone;
    }
    if (!sent || !mayHaveReached())
        return failed();
    // A write bounded for the GUI thread does not wait there for a late answer: the window stays
    // responsive, and the write is told as unconfirmed. The write under way at the emergency stop
    // still is looked for (below), as before.
    const bool bounded = wait == LinkWait::Bounded || (wait == LinkWait::Auto && OnGuiThread());
    if (bounded && driveruns::WriteRefusal() == 0)
        return failed();
    // The last try may still be acknowledged after its window: a drive that carried the write out
    // late did carry it out, and the caller must not tell it as failed (nor put the old value
    // back). The same holds for the write under way at the emergency stop: the stop ended its
    // tries, yet a try the drive acknowledged after its window (after the stop, too) was written,
    // and its job counts it so.
    return acknowledged() ? TRUE : failed();
}

template <typename Look>
bool CSysParam::AwaitAnswer(LinkWait wait, Look look)
{
    // A line that never falls quiet (a roll's stream) keeps a request from expiring: the wait
    // ends all the same, and what was not booked by then did not come.
    const auto limit = CModbusRTU::Clock::now() +
                       2 * std::chrono::milliseconds(m_ModbusRTU.RegisterTimeoutMs() + m_ModbusRTU.LateAllowanceMs());
    for (;;) {
        // A link another holder has for longer than `wait` allows is no answer that did not
        // come: the look is made again a little later (an answer taken meanwhile stays booked).
        CModbusRTU::Clock::time_point lookAgain = CModbusRTU::Clock::now() + std::chrono::milliseconds(10);
        CModbusRTU::Answer answer = CModbusRTU::Answer::MayCome;
        {
            LinkHold hold(*this, wait);
            if (hold.Held())
                answer = look(&lookAgain);
        }
        if (answer != CModbusRTU::Answer::MayCome)
            return answer == CModbusRTU::Answer::Came;
        if (CModbusRTU::Clock::now() >= limit)
            return false;
        std::this_thread::sleep_until(std::min(lookAgain, limit));
    }
}

BOOL CSysParam::ReadReg(WORD addr, int *value, LinkWait wait, int nTries)
{
    // The life is taken before anything goes out: an answer that comes across a change of link
    // is not kept as the new link's.
    const std::uint64_t life = m_DriveValues.Life();
    int got = 0;
    if (!TransactRead(wait, nTries, [&](int) { return m_ModbusRTU.ReadRegister(addr, &m_SeriesPort, m_byStation, &got); }))
        return FALSE;
    KeepValue(addr, got, false, life);
    if (value)
        *value = got;
    return TRUE;
}

BOOL CSysParam::ReadReg32(WORD addr, int *value, LinkWait wait, int nTries)
{
    const std::uint64_t life = m_DriveValues.Life();
    int got = 0;
    if (!TransactRead(wait, nTries, [&](int) {
            return m_ModbusRTU.ReadRegister32(addr, &m_SeriesPort, m_byStation, &got, m_bLowWordFirst);
        }))
        return FALSE;
    KeepValue(addr, got, true, life);
    if (value)
        *value = got;
    return TRUE;
}

std::optional<std::int32_t> CSysParam::RecordedParam(const CDBDataParameter &p) const
{
    if (p.dwWidth != 16 && p.dwWidth != 32)
        return std::nullopt;
    if (const auto raw = m_DriveValues.Get(WORD(p.dwAddress), p.dwWidth == 32))
        return ParamValue(p, *raw);
    return std::nullopt;
}

void CSysParam::KeepValue(WORD addr, int value, bool wide, std::uint64_t life)
{
    // What the drive changes by itself is not held a moment later: never kept.
    if (reg::DriveChangesItself(addr))
        m_DriveValues.Forget(addr, wide);
    else
        m_DriveValues.Put(addr, value, wide, life);
}

void CSysParam::LinkChanged()
{
    m_DriveValues.NewLife();
}

void CSysParam::DriveLost(bool byCheck)
{
    // Once for a loss, whoever finds it first: the poll, the connection check or any exchange.
    if (m_bConnected.exchange(FALSE)) {
        if (byCheck)
            SYSPARAM_LOG << "伺服从已连接到未连接";
        else
            SYSPARAM_LOG << "伺服连接状态发生变化 当前状态：" << "断开";
        LinkChanged();
    }
    m_bLinkSlow = false;
    m_bIdentityPending = false;  // read again on the next new link
}

BOOL CSysParam::WriteReg(WORD addr, WORD value, LinkWait wait, int nTries)
{
    // A write without a press of its own takes its place among the stops here; the stop's own
    // writes are never overtaken.
    std::optional<driveruns::AskScope> asked;
    if (wait != LinkWait::Stop)
        asked.emplace();
    t_lastWriteUnconfirmed = false;
    t_lastRequestSent = false;
    t_lastPortShut = false;
    if (GateRefuses())
        return FALSE;
    GatedTries gate;
    const auto write = [&] {
        return TransactWrite(addr, value, wait, nTries, [&] {
            return gate.Pass() && m_ModbusRTU.WriteRegister(value, &m_SeriesPort, m_byStation, addr);
        });
    };
    const std::uint64_t life = m_DriveValues.Life();
    // Held back by a roll's ending hold, nothing went out: it goes once the line is free.
    const BOOL ok = write() || (GoAgainAfterHold(wait) && write());
    if (ok) {
        KeepValue(addr, value, false, life);
        return TRUE;
    }
    // A try of it may be in the drive: what the register holds now is unknown.
    if (t_lastWriteUnconfirmed)
        m_DriveValues.Forget(addr, false);
    gate.TellRefusal();
    if (t_dwLastLinkError == kErrDriveStreaming)
        TellStreamRefusal(wait);
    return FALSE;
}

BOOL CSysParam::WriteReg32(WORD addr, DWORD value, LinkWait wait, int nTries)
{
    // A write without a press of its own takes its place among the stops here; the stop's own
    // writes are never overtaken.
    std::optional<driveruns::AskScope> asked;
    if (wait != LinkWait::Stop)
        asked.emplace();
    t_lastWriteUnconfirmed = false;
    t_lastRequestSent = false;
    t_lastPortShut = false;
    if (GateRefuses())
        return FALSE;
    const BOOL lowFirst = m_bLowWordFirst;
    const DWORD wire = lowFirst ? (value << 16) | (value >> 16) : value;
    GatedTries gate;
    const auto write = [&] {
        return TransactWrite(addr, wire, wait, nTries, [&] {
            return gate.Pass() && m_ModbusRTU.WriteRegister32(value, &m_SeriesPort, m_byStation, addr, lowFirst);
        });
    };
    const std::uint64_t life = m_DriveValues.Life();
    const BOOL ok = write() || (GoAgainAfterHold(wait) && write());
    if (ok) {
        KeepValue(addr, int(value), true, life);
        return TRUE;
    }
    if (t_lastWriteUnconfirmed)
        m_DriveValues.Forget(addr, true);
    gate.TellRefusal();
    if (t_dwLastLinkError == kErrDriveStreaming)
        TellStreamRefusal(wait);
    return FALSE;
}

BOOL CSysParam::ReadBlock(WORD index, BYTE data[128], LinkWait wait, int nTries)
{
    return TransactRead(wait, nTries, [&](int) {
        return m_ModbusRTU.ReadBlock(index, &m_SeriesPort, m_byStation, data);
    });
}

DWORD CSysParam::RawTransaction(const BYTE *frame, DWORD dwLength, BYTE *reply, DWORD dwCapacity,
                                DWORD dwExpected, DWORD dwTimeoutMs, LinkWait wait,
                                bool bSleepFrameTime)
{
    const auto once = [&]() -> DWORD {
        t_dwLastLinkError = 0;
        std::optional<StreamPass> stopPass;
        if (wait == LinkWait::Stop)
            stopPass.emplace();
        if (!AcquireLink(wait)) {
            t_dwLastLinkError = kErrLinkBusy;
            t_lastLinkVerdict = CModbusRTU::Verdict::Other;
            return 0;
        }
        std::lock_guard lock(m_csSerial, std::adopt_lock);
        const SettleScope patience(m_ModbusRTU, MaySettle(wait));
        const DWORD got = m_ModbusRTU.RawTransaction(&m_SeriesPort, frame, dwLength, reply, dwCapacity,
                                                     dwExpected, dwTimeoutMs, bSleepFrameTime);
        t_dwLastLinkError = m_ModbusRTU.m_dwLastError;
        t_lastLinkVerdict = got ? CModbusRTU::Verdict::Answered : m_ModbusRTU.LastVerdict();
        return got;
    };
    // Held back by a roll's ending hold, nothing went out: it goes once the line is free, as the
    // register transactions do.
    const DWORD got = once();
    const DWORD result = got || !GoAgainAfterHold(wait) ? got : once();
    // A write made by hand passes the record by: what the register holds is no longer known.
    if (dwLength >= 4 && (frame[1] == g_byFuncWrite || frame[1] == g_byFuncWrite32))
        m_DriveValues.Forget(WORD((frame[2] << 8) | frame[3]), frame[1] == g_byFuncWrite32);
    return result;
}

void CSysParam::RestoreDefaultLink()
{
    // Written only when they differ: workers read these while they talk to the drive.
    if (g_byDefaultStation != 0xFA)
        g_byDefaultStation = 0xFA;
    if (g_byFuncRead != 0x23)
        g_byFuncRead = 0x23;
    if (g_byFuncWrite != 0x26)
        g_byFuncWrite = 0x26;
    if (g_byFuncWrite32 != 0x20)
        g_byFuncWrite32 = 0x20;
    if (g_byFuncBlock != 0x2B)
        g_byFuncBlock = 0x2B;
    m_byStation = 0xFA;
}

BOOL CSysParam::ReadParam(const CDBDataParameter &p, std::int32_t *value, LinkWait wait, int nTries)
{
    int raw = 0;
    BOOL ok = FALSE;
    if (p.dwWidth == 16)
        ok = ReadReg(WORD(p.dwAddress), &raw, wait, nTries);
    else if (p.dwWidth == 32)
        ok = ReadReg32(WORD(p.dwAddress), &raw, wait, nTries);
    if (!ok)
        return FALSE;
    if (value)
        *value = ParamValue(p, raw);
    return TRUE;
}

std::int32_t CSysParam::ParamValue(const CDBDataParameter &p, int raw)
{
    if (p.dwWidth == 16)
        return p.bSign ? std::int32_t(std::int16_t(raw & 0xFFFF)) : std::int32_t(raw & 0xFFFF);
    return std::int32_t(raw);
}

void CSysParam::SendOwedWrites()
{
    for (const auto &[owner, write] : driveruns::OwedWrites()) {
        if (WriteReg(write.reg, write.value, LinkWait::Stop, driveruns::kCloseTries))
            driveruns::Taken(owner, write);
    }
}

BOOL CSysParam::CheckConnection()
{
    int linkWord = 0;
    BOOL ok = FALSE;
    {
        // The user's check, in one hold; a stop that comes meanwhile goes out between two tries.
        LinkHold hold(*this, LinkWait::Block);
        for (int i = 0; i < 20; ++i) {
            if (m_ModbusRTU.WriteRegister(kHandshakeValue, &m_SeriesPort, m_byStation, reg::kRecorderCommand))
                break;
            hold.LetWaitersIn();
        }
        hold.LetWaitersIn();
        ok = m_ModbusRTU.ReadRegister(reg::kLinkWord, &m_SeriesPort, m_byStation, &linkWord);
    }
    if (!ok) {
        RestoreDefaultLink();
        // One read more than the drive needs: a reply lost on the way does not decide that
        // the drive is not there.
        for (int i = 0; i < 2 && !ok; ++i)
            ok = ReadReg(reg::kLinkWord, &linkWord);
        if (!ok || (linkWord != 0x0101 && linkWord != 0x0102)) {
            DriveLost(true);
            return FALSE;
        }
    }
    if (!m_bConnected) {
        SYSPARAM_LOG << "伺服从未连接到已连接";
        LinkChanged();
        ForgetIdentity();
        ReadIdentity();
    }
    m_bConnected = TRUE;
    m_nLinkWord = linkWord;
    return TRUE;
}

BOOL CSysParam::PollConnection()
{
    // A drive that streams to us is there; the poll may not look at its line.
    if (!MayUseLine())
        return m_bConnected ? TRUE : FALSE;
    // The verdict rests on what the line brings: a drive whose answers come after their
    // windows is there, only slow; one that answers nothing of this poll for as long as an
    // answer can be late is gone. Each register is asked once: asking again while a late answer
    // is on its way only puts more answers on the line, and a late one lands on some polls and
    // not on others.
    const auto since = CModbusRTU::Clock::now();
    const std::size_t lateBefore = m_ModbusRTU.LateAnswers();
    int order = 0;
    int linkWord = 0;
    BOOL linkOk = FALSE;
    DWORD linkError = 0;
    {
        // Periodic work: behind every command, and it lets a waiting one in between its reads.
        LinkHold hold(*this, LinkWait::Periodic);
        if (m_ModbusRTU.ReadRegister(reg::kWordOrder, &m_SeriesPort, m_byStation, &order))
            m_bLowWordFirst = order != 0 ? TRUE : FALSE;
        hold.LetWaitersIn();
        linkOk = m_ModbusRTU.ReadRegister(reg::kLinkWord, &m_SeriesPort, m_byStation, &linkWord);
        // The codec is shared: its last error is this read's only while the link is ours.
        linkError = m_ModbusRTU.m_dwLastError;
    }
    // The program's own hold refused the look (a roll began meanwhile): no verdict on the link.
    if (!linkOk && linkError == kErrDriveStreaming)
        return m_bConnected ? TRUE : FALSE;
    if (!linkOk && !DriveAnsweredSince(since)) {
        DriveLost(false);
        return FALSE;
    }
    if (linkOk)
        m_nLinkWord = linkWord;
    // Up from here, whatever the state read below does: a new link life and identity, once.
    if (!m_bConnected.exchange(TRUE)) {
        SYSPARAM_LOG << "伺服连接状态发生变化 当前状态：" << "连接";
        LinkChanged();
        ForgetIdentity();
    }

    // Likewise: a state whose answer came late leaves the last one shown; a refusal fails the
    // poll as before.
    int state = 0;
    const auto stateSince = CModbusRTU::Clock::now();
    if (ReadReg(reg::kDriveState, &state, LinkWait::Periodic)) {
        m_nDriveStatus = state;
    } else if (LastLinkError() == kErrDriveStreaming) {
        // Held back by the program's own hold: the last state stays, and so does the link.
        return TRUE;
    } else {
        const CModbusRTU::Verdict verdict = LastLinkVerdict();
        const bool unheard = verdict == CModbusRTU::Verdict::NoAnswer || verdict == CModbusRTU::Verdict::BadReply;
        if (!unheard || !DriveAnsweredSince(stateSince)) {
            m_bLinkSlow = m_ModbusRTU.LateAnswers() != lateBefore;
            return FALSE;
        }
    }
    // Slow: an answer booked while this poll ran came after its window (this poll's or one sent
    // before it), whatever the poll's own reads were given.
    m_bLinkSlow = m_ModbusRTU.LateAnswers() != lateBefore;
    // On a new link, and again after it until both are known, at growing intervals. A drive
    // that refuses one of them is online all the same: the verdict rests on the link word and
    // the state.
    if (m_bIdentityPending) {
        if (m_nIdentityWait > 0)
            --m_nIdentityWait;
        else
            ReadIdentity();
    }
    // Decided under the link: a capture whose start takes the link after this finds the
    // handshake behind it, never between its start command and its first frames.
    if (!GateRefuses())
        Transact(LinkWait::Periodic, 1, [&](int) -> BOOL {
            return IsRecorderClaimed() ||
                   m_ModbusRTU.WriteRegister(kHandshakeValue, &m_SeriesPort, m_byStation, reg::kRecorderCommand);
        });
    return TRUE;
}

bool CSysParam::DriveAnsweredSince(CModbusRTU::Clock::time_point since)
{
    // A late answer that comes between two looks is booked by whoever talks to the drive then. A
    // drive that streams to us is there, though the stream's frames are not ours to look at.
    return AwaitAnswer(LinkWait::Periodic, [&](CModbusRTU::Clock::time_point *lookAgain) {
        return MayUseLine() ? m_ModbusRTU.AnswerSince(&m_SeriesPort, since, lookAgain) : CModbusRTU::Answer::Came;
    });
}

void CSysParam::ForgetIdentity()
{
    m_bModelKnown = false;
    m_bSerialKnown = false;
    {
        // The texts of the drive before may be another drive's: until this link reads its own,
        // none is shown.
        std::lock_guard identity(m_csIdentity);
        m_strDriveModel.clear();
        m_strDriveSerial.clear();
    }
    m_nIdentityGap = 0;
    m_nIdentityWait = 0;
    m_bIdentityPending = true;
}

bool CSysParam::ReadIdentity()
{
    // Both are tried even when the first fails: a model without a serial number (or the
    // reverse) is still worth showing. What this link has given once is not asked again.
    if (!m_bModelKnown)
        m_bModelKnown = ReadDriveModel() != FALSE;
    if (!m_bSerialKnown)
        m_bSerialKnown = ReadDriveSerial() != FALSE;
    const bool known = m_bModelKnown && m_bSerialKnown;
    m_bIdentityPending = !known;
    if (!known) {
        m_nIdentityGap = std::clamp(2 * m_nIdentityGap.load(), 1, kIdentityMaxGap);
        m_nIdentityWait = m_nIdentityGap.load();
    }
    return known;
}

BOOL CSysParam::ReadDriveModel()
{
    int first = 0;
    int second = 0;
    if (!ReadReg(reg::kModel1, &first) || !ReadReg(reg::kModel2, &second))
        return FALSE;
    QString model;
    for (int word : {first, second}) {
        model += QChar((word >> 8) & 0xFF);
        model += QChar(word & 0xFF);
    }
    std::lock_guard identity(m_csIdentity);
    m_strDriveModel = model;
    return TRUE;
}

BOOL CSysParam::ReadDriveSerial()
{
    int parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!ReadReg(WORD(reg::kSerial1 + i), &parts[i]))
            return FALSE;
    }
    const QString serial = QString::asprintf("%02x%04x%04x%04x", unsigned(parts[0]) & 0xFFFFu,
                                             unsigned(parts[1]) & 0xFFFFu, unsigned(parts[2]) & 0xFFFFu,
                                             unsigned(parts[3]) & 0xFFFFu);
    std::lock_guard identity(m_csIdentity);
    m_strDriveSerial = serial;
    return TRUE;
}

QString CSysParam::GetDriveModel() const
{
    std::lock_guard identity(m_csIdentity);
    return m_strDriveModel;
}

QString CSysParam::GetDriveSerial() const
{
    std::lock_guard identity(m_csIdentity);
    return m_strDriveSerial;
}

CLinkState CSysParam::GetLinkState() const
{
    CLinkState state;
    state.bConnected = m_bConnected;
    state.nDriveStatus = m_nDriveStatus;
    state.nLinkWord = m_nLinkWord;
    state.bLowWordFirst = m_bLowWordFirst;
    std::lock_guard identity(m_csIdentity);
    state.strModel = m_strDriveModel;
    state.strSerial = m_strDriveSerial;
    return state;
}

QString CSysParam::FormatAlarmText(int code)
{
    return QString::asprintf("Er%02X.%01X", unsigned(code >> 4) & 0xFFu, unsigned(code) & 0xFu);
}

QString CSysParam::GetAlarmText()
{
    int code = 0;
    for (int i = 0; i < 5; ++i) {
        if (ReadReg(reg::kAlarmCode, &code))
            return FormatAlarmText(code);
    }
    // No made-up code: the user must see that the alarm is unknown, not "Er00.0".
    return QString::fromLatin1(kAlarmUnreadable);
}

QString CSysParam::ReadVersion(WORD addr)
{
    int value = 0;
    if (!ReadReg(addr, &value))
        value = 0;
    return Hex4(value);
}

QString CSysParam::ReadMcuStdVersion()
{
    return ReadVersion(reg::kLinkWord);
}

QString CSysParam::ReadMcuCustomVersion()
{
    return ReadVersion(reg::kMcuCustomVersion);
}

QString CSysParam::ReadFpgaStdVersion()
{
    return ReadVersion(reg::kFpgaStdVersion);
}

QString CSysParam::ReadFpgaCustomVersion()
{
    return ReadVersion(reg::kFpgaCustomVersion);
}

bool CSysParam::CheckServoReadyForJog()
{
    QWidget *owner = platform::MainWindow();
    return owner && CheckServoReady(owner);
}

bool CSysParam::CheckServoReady(QWidget *owner)
{
    int state = 0;
    bool read = false;
    bool someSent = false;
    CLinkEnd end;
    for (int i = 0; i < 10 && !read; ++i) {
        read = ReadReg(reg::kRunState, &state);
        end = CLinkEnd::OfRead(read, someSent);
        someSent = someSent || LastRequestSent();
        // The port closed, a stop or the leaving: no try after it can go.
        if (end.Cut())
            break;
    }
    AssertLinkLockNotHeld();
    const QString tip = TrText(QStringLiteral("提示"));
    if (!read) {
        // The drive's silence or refusal is a failed read of the state; the port's close or its
        // device gone is told as such.
        platform::Ui().MessageBox(end.Cut() ? end.ReadText() : LoadLangString(QStringLiteral("IDS_NewInertiaIdentifyDlg_17")),
                                  tip, MB_OK, owner);
        return false;
    }
    switch ((state >> 12) & 0x3) {
    case 1:
        return true;
    case 0:
        platform::Ui().MessageBox(LoadLangString(QStringLiteral("IDS_NewInertiaIdentifyDlg_19")),
                                  LoadLangString(QStringLiteral("IDS_NewInertiaIdentifyDlg_20")),
                                  MB_OK, owner);
        return false;
    case 2:
        platform::Ui().MessageBox(LoadLangString(QStringLiteral("IDS_NewInertiaIdentifyDlg_21")), tip,
                                  MB_OK, owner);
        return false;
    default:
        platform::Ui().MessageBox(LoadLangString(QStringLiteral("IDS_NewInertiaIdentifyDlg_23")), tip,
                                  MB_OK, owner);
        return false;
    }
}
