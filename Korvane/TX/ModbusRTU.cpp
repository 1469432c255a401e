#include "TX/ModbusRTU.h"

#include "TX/SeriesPort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

BYTE g_byDefaultStation = 0xFA;
BYTE g_byFuncRead = 0x23;
BYTE g_byFuncWrite = 0x26;
BYTE g_byFuncWrite32 = 0x20;
BYTE g_byFuncBlock = 0x2B;

CLinkClock &CLinkClock::Steady()
{
    struct SteadyClock final : CLinkClock {
        Time Now() const override { return std::chrono::steady_clock::now(); }
        void SleepUntil(Time until) override { std::this_thread::sleep_until(until); }
    };
    static SteadyClock clock;
    return clock;
}

void ResetLinkConstants()
{
    g_byDefaultStation = 0xFA;
    g_byFuncRead = 0x23;
    g_byFuncWrite = 0x26;
    g_byFuncWrite32 = 0x20;
    g_byFuncBlock = 0x2B;
}

namespace {

constexpr DWORD kReplyCapacity = 256;

constexpr DWORD kBlockDataOffset = 7;

void PutWord(BYTE *p, WORD w)
{
    p[0] = static_cast<BYTE>(w >> 8);
    p[1] = static_cast<BYTE>(w & 0xFF);
}

WORD GetWord(const BYTE *p)
{
    return static_cast<WORD>((p[0] << 8) | p[1]);
}

void AppendCrc(BYTE *pFrame, DWORD dwLengthBeforeCrc)
{
    const WORD crc = CModbusRTU::CRC16(pFrame, dwLengthBeforeCrc);
    pFrame[dwLengthBeforeCrc] = static_cast<BYTE>(crc & 0xFF);
    pFrame[dwLengthBeforeCrc + 1] = static_cast<BYTE>(crc >> 8);
}

// The 8-byte requests: station, function, address, one more word (count or value), CRC.
void MakeShortRequest(BYTE (&request)[8], BYTE byStation, BYTE byFunction, WORD wAddress,
                      WORD wWord)
{
    request[0] = byStation;
    request[1] = byFunction;
    PutWord(request + 2, wAddress);
    PutWord(request + 4, wWord);
    AppendCrc(request, 6);
}

}

WORD CModbusRTU::CRC16(const BYTE *pData, std::size_t nLength)
{
    WORD crc = 0xFFFF;
    for (std::size_t i = 0; i < nLength; ++i) {
        crc ^= pData[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<WORD>((crc >> 1) ^ 0xA001) : static_cast<WORD>(crc >> 1);
    }
    return crc;
}

WORD CModbusRTU::ByteSum(const BYTE *pData, std::size_t nLength)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < nLength; ++i)
        sum += pData[i];
    return static_cast<WORD>(sum & 0xFFFF);
}

void CModbusRTU::WaitForReply(CSeriesPort *pPort, DWORD dwCount, DWORD dwTimeoutMs)
{
    if (!pPort)
        return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(dwTimeoutMs);
    for (;;) {
        if (!pPort->m_bOpen)
            return;
        const DWORD queued = pPort->GetBytesQueued();
        if (queued >= dwCount)
            return;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return;
        if (queued > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const int waitMs = static_cast<int>((left.count() + 999) / 1000);
        // Readable with nothing queued: a device condition the following Read must see.
        if (pPort->WaitForData(waitMs) && pPort->GetBytesQueued() == 0)
            return;
    }
}

// ---- The line: what comes from it goes to the book ----------------------------------------------

void CModbusRTU::WaitUntil(CLinkLine *pPort, Clock::time_point until, int wakeFd)
{
    until = std::max(until, m_pClock->Now() + std::chrono::microseconds(100));
    if (!pPort->WaitForDataUntil(until, wakeFd))
        m_pClock->SleepUntil(until);
}

bool CModbusRTU::Take(CLinkLine *pPort, const Request *pOurs, BYTE *pReply, DWORD *pLength, Ending ending)
{
    const bool open = pPort && pPort->IsOpen();
    if (open && pPort->Openings() != m_nOpening) {
        m_nOpening = pPort->Openings();
        m_book.ForgetLine();
        // Another opening may be another drive: what this one answered says nothing of it.
        std::fill(m_answered.begin(), m_answered.end(), false);
        m_bBlockAnswered = false;
    }
    // A look at a line held for a stream would take the stream's frames.
    const bool look = open && !LineHeld();
    if (look) {
        m_book.SetBaud(pPort->Baud());
        BYTE buffer[512];
        for (;;) {
            // Stamped before the look: a look that finds nothing proves the line quiet until
            // then, not until whenever this thread runs again.
            const auto lookedAt = m_pClock->Now();
            const DWORD got = pPort->Read(buffer, sizeof buffer);
            if (got == 0) {
                m_book.Looked(lookedAt);
                break;
            }
            // The port stamps input when it first sees it queued: the bytes were there by then.
            m_book.Heard(buffer, got, pPort->LastInputAt());
            m_nSilentExchanges = 0;
            m_nTellingSilences = 0;
        }
    }
    m_book.SetLateAllowance(m_dwLateAllowanceMs.load(), kBlockLateAllowanceMs);
    const bool ours = m_book.Book(pOurs, pReply, pLength, look ? ending : Ending::Now);
    m_nLateAnswers = m_book.LateAnswers();
    // An answer still to come may arrive while another reader of the line has it (the stream's,
    // between two looks of a wait that lets the link go): the line keeps it for the next look.
    if (open)
        pPort->AwaitingAnswers(m_book.RequestsOnLine() > 0);
    return ours;
}

CReplyBook::Acknowledged CModbusRTU::WriteAcknowledged(CLinkLine *pPort, WORD wAddress)
{
    Take(pPort, nullptr, nullptr, nullptr);
    return m_book.WriteAcknowledged(wAddress);
}

bool CModbusRTU::AcknowledgedSince(CLinkLine *pPort, WORD wAddress, DWORD dwWire, Clock::time_point since,
                                   const std::function<bool()> &giveUp)
{
    // A line that never falls quiet keeps a request from expiring: the wait ends all the same.
    const auto limit = m_pClock->Now() + 2 * std::chrono::milliseconds(m_dwRegisterTimeoutMs.load() + m_dwLateAllowanceMs.load());
    for (;;) {
        Clock::time_point lookAgain{};
        const Answer answer = AcknowledgementSince(pPort, wAddress, dwWire, since, &lookAgain);
        if (answer != Answer::MayCome)
            return answer == Answer::Came;
        if (m_pClock->Now() >= limit || (giveUp && giveUp()))
            return false;
        WaitUntil(pPort, std::min(limit, lookAgain));
    }
}

CModbusRTU::Answer CModbusRTU::AcknowledgementSince(CLinkLine *pPort, WORD wAddress, DWORD dwWire,
                                                    Clock::time_point since, Clock::time_point *pLookAgain)
{
    Expire(pPort);
    const CReplyBook::Acknowledged ack = m_book.WriteAcknowledged(wAddress);
    if (ack.sentFrom != Clock::time_point{} && ack.sentFrom >= since && ack.value == dwWire)
        return Answer::Came;
    if (!pPort || !pPort->IsOpen() || LineHeld() || IsDriveAbsent() || !m_book.WriteOnLine(wAddress))
        return Answer::Never;
    if (pLookAgain)
        *pLookAgain = m_book.NextLook(m_pClock->Now() + std::chrono::milliseconds(m_dwRegisterTimeoutMs.load()));
    return Answer::MayCome;
}

CModbusRTU::Answer CModbusRTU::AnswerSince(CLinkLine *pPort, Clock::time_point since,
                                           Clock::time_point *pLookAgain)
{
    Expire(pPort);
    if (m_book.LastAnswerSentFrom() != Clock::time_point{} && m_book.LastAnswerSentFrom() >= since)
        return Answer::Came;
    if (!pPort || !pPort->IsOpen() || LineHeld() || !m_book.SentOnLineSince(since))
        return Answer::Never;
    if (pLookAgain)
        *pLookAgain = m_book.NextLook(m_pClock->Now() + std::chrono::milliseconds(m_dwRegisterTimeoutMs.load()));
    return Answer::MayCome;
}

void CModbusRTU::Expire(CLinkLine *pPort)
{
    Take(pPort, nullptr, nullptr, nullptr);
    m_book.Expire();
}

bool CModbusRTU::Settle(CLinkLine *pPort, Request &r)
{
    Take(pPort, nullptr, nullptr, nullptr);
    // A drive that has been silent for two whole exchanges has nothing on its way: waiting
    // would only add to each of its time-outs. What it may still send is booked as it comes.
    // A request sent without waiting has its reply taken only when it can be no other's.
    if (m_book.OnlyTwinsOf(r) || IsLineSilent() || !m_bMaySettle ||
        (!r.ReadsValue() && m_book.AnswerIsUnmistakable(r)))
        return true;
    // A line that never falls quiet does not hold the request back for ever: sent anyway, its
    // reply is still only taken when it is its own.
    const DWORD allowanceMs = std::max<DWORD>(m_dwLateAllowanceMs.load(), kBlockLateAllowanceMs);
    const auto limit =
        m_pClock->Now() + 2 * std::chrono::milliseconds(allowanceMs + m_dwBlockTimeoutMs.load());
    while (pPort->IsOpen()) {
        Expire(pPort);
        if (m_book.OnlyTwinsOf(r) || m_pClock->Now() >= limit)
            return true;
        // A read whose reply none of the others can take waits out their windows only: an
        // answer still to come then is late, and goes to its own request all the same. (Within
        // a window the drive may be answering, and a request would meet the answer on the line.)
        const bool windowsOnly = r.ReadsValue() && m_book.AnswerIsUnmistakable(r);
        if (windowsOnly && m_book.WindowsOverFor(r))
            return true;
        if (m_fnClearWake)
            m_fnClearWake();
        if (m_fnSettleHandOver && m_fnSettleHandOver()) {
            // The one it went to may have begun a stream.
            if (LineHeld())
                return false;
            // Others talked to the drive meanwhile: what they sent is on the line now too.
            m_book.Begin(r);
            continue;
        }
        const auto next = m_book.NextLook(limit);
        const bool windowsAhead = windowsOnly && !m_book.HasPendingBytes();
        WaitUntil(pPort, windowsAhead ? std::min(next, m_book.WindowsEndFor(r)) : next, m_nSettleWakeFd);
    }
    return true;
}

DWORD CModbusRTU::Exchange(CLinkLine *pPort, Request r, DWORD dwTimeoutMs, bool bSleepFrameTime,
                           BYTE *pReply, DWORD *pLength)
{
    m_bTryMissed = false;
    m_bCallSent = false;
    DWORD error = Tries(pPort, r, dwTimeoutMs, bSleepFrameTime, pReply, pLength);
    // The port closed or went away under the call after its request had gone out: the drive may
    // have had it, and its answer never came.
    if (error == kErrShortWrite && m_bCallSent)
        error = kErrBadReply;
    if (error)
        m_book.CallUnanswered();
    if (!error)
        m_lastVerdict = Verdict::Answered;
    else if (error == kErrShortWrite || error == kErrLineHeld)
        m_lastVerdict = Verdict::Other;
    else if (m_bTryMissed)
        m_lastVerdict = Verdict::BadReply;
    else
        m_lastVerdict = IsDriveAbsent() ? Verdict::DriveGone : Verdict::NoAnswer;
    return error;
}

bool CModbusRTU::SilentFor(std::chrono::milliseconds span) const
{
    if (m_nTellingSilences < kTellingSilencesGone && m_nSilentExchanges < kSilencesGone)
        return false;
    const auto firstSent = Clock::time_point(Clock::duration(m_nFirstSilentSent.load()));
    return m_pClock->Now() - firstSent >= span;
}

bool CModbusRTU::IsDriveAbsent() const
{
    return SilentFor(std::chrono::milliseconds(m_dwRegisterTimeoutMs.load() + m_dwLateAllowanceMs.load()));
}

DWORD CModbusRTU::LossAllowanceMs() const
{
    if (const DWORD set = m_dwLossAllowanceMs.load())
        return set;
    return std::max<DWORD>(kLossAllowanceMs, 2 * (m_dwRegisterTimeoutMs.load() + m_dwLateAllowanceMs.load()));
}

bool CModbusRTU::IsDriveLost() const
{
    return SilentFor(std::chrono::milliseconds(LossAllowanceMs()));
}

void CModbusRTU::NoteAnswered(const Request &r)
{
    switch (r.kind) {
    case Kind::Read16:
    case Kind::Read32:
    case Kind::Write16:
    case Kind::Write32:
        m_answered[std::size_t((r.bytes[2] << 8) | r.bytes[3])] = true;
        break;
    case Kind::Block:
        m_bBlockAnswered = true;
        break;
    default:
        break;
    }
}

bool CModbusRTU::HasAnswered(const Request &r) const
{
    switch (r.kind) {
    case Kind::Read16:
    case Kind::Read32:
    case Kind::Write16:
    case Kind::Write32:
        return m_answered[std::size_t((r.bytes[2] << 8) | r.bytes[3])];
    case Kind::Block:
        return m_bBlockAnswered;
    default:
        return false;
    }
}

DWORD CModbusRTU::Tries(CLinkLine *pPort, Request &r, DWORD dwTimeoutMs, bool bSleepFrameTime,
                        BYTE *pReply, DWORD *pLength)
{
    m_book.ClearMiss();
    if (!pPort || !pPort->IsOpen())
        return kErrShortWrite;
    if (LineHeld())
        return kErrLineHeld;
    m_book.Begin(r);
    if (!Settle(pPort, r))
        return kErrLineHeld;
    // Each answer that goes to an earlier request in turn takes that request off the line, and
    // each answer owed that comes is one fewer, so asking again for each of them ends; all of
    // them may come before this request's own.
    const int earlier = static_cast<int>(m_book.OthersOnLine(r)) + m_book.Owed();
    const int mostTries = kMostTriesOfOneCall + earlier;
    for (int attempt = 1;; ++attempt) {
        const DWORD error = SendAndWait(pPort, r, dwTimeoutMs, bSleepFrameTime, pReply, pLength);
        if (!error)
            NoteAnswered(r);
        const bool more = attempt < mostTries;
        if (error) {
            switch (error == kErrShortWrite ? CReplyBook::Verdict::Failed : m_book.AfterNoReply(r)) {
            case CReplyBook::Verdict::AskAgain:
                if (more)
                    continue;
                break;
            case CReplyBook::Verdict::AskAgainDrained:
                if (more) {
                    Drain(pPort, r, dwTimeoutMs, bSleepFrameTime);
                    continue;
                }
                break;
            default:
                break;
            }
            return error;
        }
        // A read's reply names nothing: whether it is this request's own is known only from
        // what the line did around it. Other replies name what they answer (writes), or are
        // the recorder's (blocks, raw frames), and are taken as they come.
        if (!r.ReadsValue())
            return 0;
        Listen(pPort);
        switch (m_book.AfterListen(r)) {
        case CReplyBook::Verdict::Answer:
            return 0;
        case CReplyBook::Verdict::AskAgainDrained:
            if (!more) {
                m_bTryMissed = true;  // replies came that could not be told its own
                return kErrBadReply;
            }
            Drain(pPort, r, dwTimeoutMs, bSleepFrameTime);
            continue;
        default:
            if (!more) {
                m_bTryMissed = true;
                return kErrBadReply;
            }
            continue;
        }
    }
}

DWORD CModbusRTU::SendAndWait(CLinkLine *pPort, Request &r, DWORD dwTimeoutMs, bool bSleepFrameTime, BYTE *pReply,
                              DWORD *pLength)
{
    m_book.ClearMiss();
    // The drive needs the line quiet before a request; what comes meanwhile is booked here,
    // not thrown away by the port's purge.
    const auto giveUp = m_pClock->Now() + std::chrono::milliseconds(100);
    for (;;) {
        Take(pPort, nullptr, nullptr, nullptr);
        const auto quietFrom = pPort->QuietFrom();
        const auto now = m_pClock->Now();
        if (now >= quietFrom || now >= giveUp || !pPort->IsOpen())
            break;
        m_pClock->SleepUntil(std::min(quietFrom, giveUp));
    }
    Take(pPort, nullptr, nullptr, nullptr, Ending::Now);
    // Nothing of the request can reach the drive before the port is handed it.
    r.sentFrom = m_pClock->Now();
    const bool written = pPort->Write(r.bytes, r.length) == r.length;
    // What the write took off the input queue came before the request: booked as it stands.
    std::chrono::steady_clock::time_point purgedSeen;
    // (Sent books them as they stand before r goes on the line.)
    if (const std::vector<BYTE> purged = pPort->TakePurged(&purgedSeen); !purged.empty())
        m_book.Heard(purged.data(), purged.size(), purgedSeen);
    if (!written)
        return kErrShortWrite;
    m_bCallSent = true;
    r.sentAt = m_pClock->Now();
    const DWORD frameTime = bSleepFrameTime ? FrameTime(r.length, pPort->Baud()) : 0;
    r.windowMs = frameTime + dwTimeoutMs;
    m_book.Sent(r);
    const bool answerable = r.kind != Kind::Other || r.otherReplyLength > 0;
    const auto readBefore = m_book.LastHeardBytes();
    if (frameTime > 0)
        pPort->Idle(frameTime);
    const auto deadline = m_pClock->Now() + std::chrono::milliseconds(dwTimeoutMs);
    for (;;) {
        if (answerable && Take(pPort, &r, pReply, pLength, Ending::InWindow))
            return 0;
        m_book.Expire();
        // An answer went to an earlier request in turn: the read is asked again at once (by
        // Exchange) rather than after its whole window.
        if (m_book.AnswerWentToAnother(r))
            break;
        if (m_pClock->Now() >= deadline || !pPort->IsOpen())
            break;
        // Within the window a frame begun is waited for whole.
        WaitUntil(pPort, m_book.HasPendingBytes() ? deadline : m_book.NextLook(deadline));
    }
    // The window is over: what came of a reply is judged as it stands.
    if (answerable && Take(pPort, &r, pReply, pLength, Ending::Now))
        return 0;
    const bool heard = m_book.LastHeardBytes() != readBefore;
    // Something of a reply came for this request, damaged or not its own; bytes that were only
    // other requests' answers say nothing of this one's.
    m_bTryMissed = m_book.Miss() != 0 || (r.kind == Kind::Block && heard);
    if (!heard && m_nSilentExchanges < 1000) {
        if (m_nSilentExchanges == 0)
            m_nFirstSilentSent = r.sentFrom.time_since_epoch().count();
        ++m_nSilentExchanges;
        if (HasAnswered(r))
            ++m_nTellingSilences;
    }
    if (!heard && m_fnLost && IsDriveLost())
        m_fnLost();
    if (m_book.Miss())
        return m_book.Miss();
    if (r.kind == Kind::Block)
        return heard ? kErrBlockLength : kErrBlockShort;
    return kErrBadReply;
}

DWORD CModbusRTU::ListenMicros(int nBaud)
{
    // The silence the line needs before the next request anyway: a reply the drive had queued
    // behind the last starts in it on a real line.
    return CSeriesPort::SilenceMicros(nBaud);
}

void CModbusRTU::Listen(CLinkLine *pPort)
{
    const int baud = pPort->Baud();
    const auto until = pPort->LastInputAt() + std::chrono::microseconds(ListenMicros(baud));
    // A reply begun by then is waited for whole, a moment longer.
    const auto latest = until + std::chrono::microseconds(CReplyBook::QuietGapMicros(baud) +
                                                          CReplyBook::kLongestRegisterReply *
                                                              CReplyBook::CharTimeMicros(baud));
    for (;;) {
        // The look itself must come after the silence: a look before it and a wake after it
        // prove nothing of the time between.
        const auto now = m_pClock->Now();
        Take(pPort, nullptr, nullptr, nullptr);
        if (!pPort->IsOpen() || now >= latest || (now >= until && !m_book.HasPendingBytes()))
            break;
        WaitUntil(pPort, now < until ? until : std::min(latest, m_book.NextLook(latest)));
    }
    Take(pPort, nullptr, nullptr, nullptr, Ending::Now);
}

void CModbusRTU::Drain(CLinkLine *pPort, const Request &r, DWORD dwTimeoutMs, bool bSleepFrameTime)
{
    // Whatever the drive still has queued comes within a reply window of the last reply, one
    // after the other; the line is let run until it has been quiet that long.
    const DWORD windowMs = (bSleepFrameTime ? FrameTime(r.length, pPort->Baud()) : 0) + dwTimeoutMs;
    const DWORD allowanceMs = std::max<DWORD>(m_dwLateAllowanceMs.load(), kBlockLateAllowanceMs);
    const auto limit =
        m_pClock->Now() + 2 * std::chrono::milliseconds(allowanceMs + m_dwBlockTimeoutMs.load());
    while (pPort->IsOpen()) {
        const auto now = m_pClock->Now();
        Take(pPort, nullptr, nullptr, nullptr);
        const auto quietUntil =
            std::max(pPort->LastInputAt(), m_book.LastSent().sentAt) + std::chrono::milliseconds(windowMs);
        if (now >= quietUntil || now >= limit)
            break;
        WaitUntil(pPort, std::min(quietUntil, limit));
    }
    // The requests still waiting are given up: their answers are owed.
    m_book.GiveUpAll();
}

BOOL CModbusRTU::RegisterTransaction(Kind kind, const BYTE *pRequest, DWORD dwRequestLength, CLinkLine *pPort,
                                     BYTE *pReply, DWORD *pLength)
{
    DWORD length = 0;
    const DWORD error = Exchange(pPort, CReplyBook::MakeRequest(kind, pRequest, dwRequestLength), m_dwRegisterTimeoutMs,
                                 true, pReply, &length);
    if (pLength)
        *pLength = length;
    if (error) {
        m_dwLastError = error;
        return FALSE;
    }
    if (pReply[1] & 0x80) {
        m_dwLastError = pReply[2];
        m_lastVerdict = Verdict::Other;
        return FALSE;
    }
    if (kind != Kind::Write16 && pReply[2] == 0x80 && pReply[3] == 0x01) {
        m_dwLastError = GetWord(pReply + 4);
        m_lastVerdict = Verdict::Other;
        return FALSE;
    }
    return TRUE;
}

DWORD CModbusRTU::FrameTime(DWORD dwBytes, int nBaud) const
{
    const int margin = m_nFrameMarginMs;
    if (margin < 0 || nBaud <= 0)
        return CSeriesPort::GetFrameTime(dwBytes, nBaud);
    return static_cast<DWORD>(static_cast<std::uint64_t>(dwBytes) * 11000u /
                              static_cast<std::uint64_t>(nBaud)) +
           static_cast<DWORD>(margin);
}

DWORD CModbusRTU::RawTransaction(CLinkLine *pPort, const BYTE *pRequest, DWORD dwRequestLength,
                                 BYTE *pReply, DWORD dwCapacity, DWORD dwExpected,
                                 DWORD dwTimeoutMs, bool bSleepFrameTime)
{
    m_dwLastError = 0;
    if (!pPort || !pRequest || dwRequestLength == 0 || dwRequestLength > kLongestRequest) {
        m_dwLastError = kErrShortWrite;
        m_lastVerdict = Verdict::Other;
        m_bCallSent = false;
        return 0;
    }
    const Kind kind = CReplyBook::KindOfFrame(pRequest, dwRequestLength);
    BYTE reply[kReplyCapacity];
    DWORD length = 0;
    const DWORD error = Exchange(pPort, CReplyBook::MakeRequest(kind, pRequest, dwRequestLength, std::min(dwExpected, kReplyCapacity)),
                                 dwTimeoutMs, bSleepFrameTime, reply, &length);
    if (error) {
        m_dwLastError = error;
        return 0;
    }
    const DWORD copied = pReply ? std::min(length, dwCapacity) : 0;
    if (copied)
        std::memcpy(pReply, reply, copied);
    return copied;
}

BOOL CModbusRTU::ReadRegister(WORD wAddress, CLinkLine *pPort, BYTE byStation, int *pValue)
{
    m_dwLastError = 0;
    BYTE request[CReplyBook::kReadRequestLength] = {};
    MakeShortRequest(request, byStation, g_byFuncRead, wAddress, 1);
    BYTE reply[kReplyCapacity];
    DWORD length = 0;
    if (!RegisterTransaction(Kind::Read16, request, sizeof request, pPort, reply, &length))
        return FALSE;
    // The value follows the byte count in a reply of odd length, one byte later in one of even
    // length.
    if (pValue)
        *pValue = GetWord(reply + (length % 2 == 0 ? 4 : 3));
    return TRUE;
}

BOOL CModbusRTU::ReadRegister32(WORD wAddress, CLinkLine *pPort, BYTE byStation, int *pValue,
                                BOOL bLowWordFirst)
{
    m_dwLastError = 0;
    BYTE request[CReplyBook::kReadRequestLength] = {};
    MakeShortRequest(request, byStation, g_byFuncRead, wAddress, 2);
    BYTE reply[kReplyCapacity];
    if (!RegisterTransaction(Kind::Read32, request, sizeof request, pPort, reply))
        return FALSE;
    const DWORD first = GetWord(reply + 3);
    const DWORD second = GetWord(reply + 5);
    const DWORD value = bLowWordFirst ? (second << 16) | first : (first << 16) | second;
    if (pValue)
        *pValue = static_cast<int>(value);
    return TRUE;
}

BOOL CModbusRTU::WriteRegister(WORD wValue, CLinkLine *pPort, BYTE byStation, WORD wAddress)
{
    m_dwLastError = 0;
    BYTE request[CReplyBook::kWriteRequestLength] = {};
    MakeShortRequest(request, byStation, g_byFuncWrite, wAddress, wValue);
    BYTE reply[kReplyCapacity];
    return RegisterTransaction(Kind::Write16, request, sizeof request, pPort, reply);
}

BOOL CModbusRTU::WriteRegister32(DWORD dwValue, CLinkLine *pPort, BYTE byStation,
                                 WORD wAddress, BOOL bLowWordFirst)
{
    m_dwLastError = 0;
    const WORD high = static_cast<WORD>(dwValue >> 16);
    const WORD low = static_cast<WORD>(dwValue & 0xFFFF);
    BYTE request[CReplyBook::kWrite32RequestLength] = {};
    request[0] = byStation;
    request[1] = g_byFuncWrite32;
    PutWord(request + 2, wAddress);
    PutWord(request + 4, 2);
    request[6] = 4;
    PutWord(request + 7, bLowWordFirst ? low : high);
    PutWord(request + 9, bLowWordFirst ? high : low);
    AppendCrc(request, 11);
    BYTE reply[kReplyCapacity];
    return RegisterTransaction(Kind::Write32, request, sizeof request, pPort, reply);
}

BOOL CModbusRTU::ReadBlock(WORD wIndex, CLinkLine *pPort, BYTE byStation, BYTE byData[128])
{
    m_dwLastError = 0;
    BYTE request[CReplyBook::kBlockRequestLength] = {};
    request[0] = byStation;
    request[1] = g_byFuncBlock;
    request[2] = kBlockSubCode;
    request[3] = static_cast<BYTE>(wIndex & 0xFF);
    request[4] = static_cast<BYTE>(wIndex >> 8);
    request[5] = 0x40;
    AppendCrc(request, 6);
    BYTE reply[kReplyCapacity];
    DWORD length = 0;
    const DWORD error = Exchange(pPort, CReplyBook::MakeRequest(Kind::Block, request, sizeof request), m_dwBlockTimeoutMs,
                                 false, reply, &length);
    if (error) {
        m_dwLastError = error;
        return FALSE;
    }
    if (reply[1] == kBlockErrorMark) {
        m_dwLastError = GetWord(reply + 6);
        m_lastVerdict = Verdict::Other;
        return FALSE;
    }
    if (byData)
        std::memcpy(byData, reply + kBlockDataOffset, kBlockSize);
    return TRUE;
}
