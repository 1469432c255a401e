#include "TX/ReplyBook.h"

#include "TX/ModbusRTU.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr BYTE kBlockHeader[4] = {0xAA, 0x0F, 0x55, 0xF0};
constexpr DWORD kBlockHeaderOffset = 2;

// Replies whose bytes 2 and 3 are 80 01 carry a 16-bit drive code in bytes 4 and 5.
constexpr DWORD kCodeReplyLength = 8;
// Replies with bit 7 of the function code set carry the drive's code in byte 2.
constexpr DWORD kBit7ReplyLength = 5;

// More than this waiting unbooked is a line gone wild: the oldest bytes go.
constexpr std::size_t kInputLimit = 8192;

// A frame of the recorder's stream (a roll capture sends them unasked): block-shaped, with its
// header and byte sum right. Such frames are passed over, never booked.
bool StreamFrameAt(const std::vector<BYTE> &rx, bool bFinal, DWORD *pLength, bool *pMore)
{
    *pMore = false;
    const DWORD have = static_cast<DWORD>(rx.size());
    if (have < 2 || rx[1] != g_byFuncBlock) {
        *pMore = have < 2 && !bFinal;
        return false;
    }
    const DWORD headerSeen = std::min<DWORD>(have > kBlockHeaderOffset ? have - kBlockHeaderOffset : 0,
                                             sizeof kBlockHeader);
    if (std::memcmp(rx.data() + kBlockHeaderOffset, kBlockHeader, headerSeen) != 0)
        return false;
    if (have < CModbusRTU::kBlockReplyLength) {
        *pMore = !bFinal;
        return false;
    }
    const WORD sum = static_cast<WORD>(rx[CModbusRTU::kBlockReplyLength - 2] |
                                       (rx[CModbusRTU::kBlockReplyLength - 1] << 8));
    if (CModbusRTU::ByteSum(rx.data(), CModbusRTU::kBlockReplyLength - 2) != sum)
        return false;
    *pLength = CModbusRTU::kBlockReplyLength;
    return true;
}

// A read reply of one or two registers from `station` (one register also in the even form),
// CRC right.
bool ReadReplyAt(const std::vector<BYTE> &rx, BYTE station, bool bFinal, DWORD *pLength, bool *pMore)
{
    *pMore = false;
    const DWORD have = static_cast<DWORD>(rx.size());
    if (have >= 1 && rx[0] != station)
        return false;
    if (have >= 2 && rx[1] != g_byFuncRead)
        return false;
    if (have >= 3 && rx[2] != 2 && rx[2] != 3 && rx[2] != 4)
        return false;
    if (have < 3) {
        *pMore = !bFinal;
        return false;
    }
    const DWORD length = 5u + rx[2];
    if (have < length) {
        *pMore = !bFinal;
        return false;
    }
    if (CModbusRTU::CRC16(rx.data(), length) != 0)
        return false;
    *pLength = length;
    return true;
}

}

DWORD CReplyBook::CharTimeMicros(int nBaud)
{
    return nBaud > 0 ? static_cast<DWORD>(11000000ull / static_cast<unsigned>(nBaud)) : 1000;
}

DWORD CReplyBook::QuietGapMicros(int nBaud)
{
    return std::max<DWORD>(3000, 4 * CharTimeMicros(nBaud));
}

// ---- Requests and the replies that fit them -----------------------------------------------------

CReplyBook::Request CReplyBook::MakeRequest(Kind kind, const BYTE *pBytes, DWORD dwLength, DWORD dwOtherReply)
{
    Request r;
    r.kind = kind;
    r.length = std::min(dwLength, kLongestRequest);
    std::memcpy(r.bytes, pBytes, r.length);
    r.otherReplyLength = dwOtherReply;
    return r;
}

CReplyBook::Kind CReplyBook::KindOfFrame(const BYTE *pRequest, DWORD dwLength)
{
    using M = CModbusRTU;
    if (dwLength == kReadRequestLength && pRequest[1] == g_byFuncRead && pRequest[4] == 0 &&
        M::CRC16(pRequest, dwLength) == 0) {
        if (pRequest[5] == 1)
            return Kind::Read16;
        if (pRequest[5] == 2)
            return Kind::Read32;
    }
    if (dwLength == kWriteRequestLength && pRequest[1] == g_byFuncWrite && M::CRC16(pRequest, dwLength) == 0)
        return Kind::Write16;
    if (dwLength == kWrite32RequestLength && pRequest[1] == g_byFuncWrite32 && M::CRC16(pRequest, dwLength) == 0)
        return Kind::Write32;
    if (dwLength == kBlockRequestLength && pRequest[1] == g_byFuncBlock && pRequest[2] == M::kBlockSubCode)
        return Kind::Block;
    return Kind::Other;
}

bool CReplyBook::SameBytes(const Request &a, const Request &b)
{
    return a.kind == b.kind && a.length == b.length && a.otherReplyLength == b.otherReplyLength &&
           std::memcmp(a.bytes, b.bytes, a.length) == 0;
}

bool CReplyBook::Twins(const Request &a, const Request &b)
{
    return a.run == b.run && SameBytes(a, b);
}

CReplyBook::Fit CReplyBook::FitReply(const Request &r, bool bFinal, DWORD *pLength, DWORD *pMiss) const
{
    using M = CModbusRTU;
    const BYTE *p = m_rx.data();
    const DWORD have = static_cast<DWORD>(m_rx.size());
    *pMiss = 0;
    // A reply of `length` bytes, judged by `right` once whole.
    const auto whole = [&](DWORD length, bool right, DWORD miss) {
        if (have < length) {
            if (bFinal)
                *pMiss = miss;
            return bFinal ? Fit::No : Fit::More;
        }
        if (!right) {
            *pMiss = miss;
            return Fit::No;
        }
        *pLength = length;
        return Fit::Whole;
    };
    const auto crcRight = [&](DWORD length) { return have >= length && M::CRC16(p, length) == 0; };
    if (have == 0)
        return bFinal ? Fit::No : Fit::More;
    if (r.kind == Kind::Other) {
        if (r.otherReplyLength == 0)
            return Fit::No;
        return whole(r.otherReplyLength, true, M::kErrBadReply);
    }
    const BYTE station = r.bytes[0];
    const BYTE function = r.bytes[1];
    if (p[0] != station)
        return Fit::No;
    if (have < 2)
        return bFinal ? Fit::No : Fit::More;

    if (r.kind == Kind::Block) {
        if (p[1] == M::kBlockErrorMark)
            return whole(M::kBlockErrorLength, true, M::kErrBlockShort);
        if (p[1] != function)
            return Fit::No;
        if (have < M::kBlockReplyLength)
            return whole(M::kBlockReplyLength, true,
                         have < M::kBlockErrorLength ? M::kErrBlockShort : M::kErrBlockLength);
        const WORD sum = static_cast<WORD>(p[M::kBlockReplyLength - 2] | (p[M::kBlockReplyLength - 1] << 8));
        if (M::ByteSum(p, M::kBlockReplyLength - 2) != sum)
            return whole(M::kBlockReplyLength, false, M::kErrBlockSum);
        const bool header = std::memcmp(p + kBlockHeaderOffset, kBlockHeader, sizeof kBlockHeader) == 0;
        return whole(M::kBlockReplyLength, header, M::kErrBlockHeader);
    }

    // The register calls: the drive's refusal with bit 7 set, or its 80 01 form, or the reply.
    if (p[1] == (function | 0x80))
        return whole(kBit7ReplyLength, crcRight(kBit7ReplyLength), M::kErrBadReply);
    if (p[1] != function)
        return Fit::No;
    if (r.kind != Kind::Write16) {
        if (have < 4)
            return bFinal ? Fit::No : Fit::More;
        if (p[2] == 0x80 && p[3] == 0x01)
            return whole(kCodeReplyLength, crcRight(kCodeReplyLength), M::kErrBadReply);
    }
    switch (r.kind) {
    case Kind::Read16:
    case Kind::Read32: {
        // The byte count must be the one asked for: a reply of another size answers another
        // request. A 16-bit read may also be answered in the even form, one byte before the
        // value (count 3, eight bytes in all).
        const DWORD count = r.kind == Kind::Read16 ? 2 : 4;
        const bool evenForm = r.kind == Kind::Read16 && p[2] == count + 1;
        if (p[2] != count && !evenForm)
            return Fit::No;
        const DWORD length = 5 + p[2];
        return whole(length, crcRight(length), M::kErrBadReply);
    }
    case Kind::Write16:
    case Kind::Write32: {
        // Write replies name the register written: a one-register write's repeats the value too,
        // a two-register write's names the count. An acknowledgement of another write does not
        // pass for this one, nor that of another value to the same register (a stop's for the
        // release still waiting before it).
        const DWORD length = 8;
        const bool echo = have >= 6 && p[2] == r.bytes[2] && p[3] == r.bytes[3] && p[4] == r.bytes[4] &&
                          p[5] == r.bytes[5];
        return whole(length, echo && crcRight(length), M::kErrBadReply);
    }
    default:
        return Fit::No;
    }
}

bool CReplyBook::TooSoonFor(const Request &r, DWORD nLength) const
{
    if (m_nBaud <= 0 || nLength == 0 || nLength > m_rxSeen.size() || r.sentFrom == Time{})
        return false;
    // The request has to cross the line, the drive can answer only once it has all of it, and
    // the reply has to cross the line back: nothing whole before that is this request's answer.
    // The port's stamp is when it had the bytes, never sooner than they came, so a program
    // that was not running lets a stray through at worst; it never refuses an answer.
    const auto wire = std::chrono::microseconds(std::uint64_t(r.length + nLength) * CharTimeMicros(m_nBaud));
    return m_rxSeen[nLength - 1] < r.sentFrom + wire;
}

// ---- What the link code tells the book -----------------------------------------------------------

void CReplyBook::Begin(Request &r)
{
    r.run = SameBytes(r, m_lastSent) ? m_nRun : m_nRun + 1;
    m_nDoubtfulTries = 0;
    m_call.strays = m_nStrays;
    m_call.takenByOthers = m_nTakenByOthers;
    m_call.repliesDiffer = false;
    m_nFirstDoubtful = 0;
}

void CReplyBook::Sent(const Request &r)
{
    // Nothing that came before the request can be its answer: what is left of it is judged
    // as it stands and goes.
    Book(nullptr, nullptr, nullptr, Ending::Now);
    m_rx.clear();
    m_rxSeen.clear();
    m_dwMiss = 0;
    m_try = Try{};
    m_try.owedAtSend = m_nOwed;
    m_try.strays = m_nStrays;
    m_try.damaged = m_nDamaged;
    m_try.takenByOthers = m_nTakenByOthers;
    m_try.tooSoon = m_nTooSoon;
    m_lastSent = r;
    m_nRun = r.run;
    const bool answerable = r.kind != Kind::Other || r.otherReplyLength > 0;
    if (answerable)
        m_onLine.push_back(r);
}

void CReplyBook::Heard(const BYTE *pBytes, std::size_t nLength, Time seenBy)
{
    if (nLength == 0)
        return;
    m_rx.insert(m_rx.end(), pBytes, pBytes + nLength);
    m_rxSeen.insert(m_rxSeen.end(), nLength, seenBy);
    m_tLastRead = std::max(m_tLastRead, seenBy);
    if (m_rx.size() > kInputLimit) {
        Drop(m_rx.size() - kInputLimit);
        m_tLastHeard = seenBy;
    }
}

void CReplyBook::Looked(Time at)
{
    m_tLooked = std::max(m_tLooked, at);
}

void CReplyBook::Drop(std::size_t nBytes)
{
    m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(nBytes));
    m_rxSeen.erase(m_rxSeen.begin(), m_rxSeen.begin() + static_cast<std::ptrdiff_t>(nBytes));
}

void CReplyBook::BookStray(DWORD nLength)
{
    m_tLastHeard = m_rxSeen[nLength - 1];
    Drop(nLength);
    ++m_nStrays;
    // One of the answers owed has come and gone; with none owed, the drive is out of step with
    // the bookings, and one more answer may be on its way.
    m_nOwed = m_nOwed > 0 ? m_nOwed - 1 : 1;
}

void CReplyBook::NoteAcknowledged(const Request &r)
{
    // A refusal has another function code and never gets here; neither does the 80 01 form,
    // which a write of one register cannot be answered with and a write of two is told by.
    if (r.kind != Kind::Write16 && r.kind != Kind::Write32)
        return;
    if (r.kind == Kind::Write32 && m_rx[2] == 0x80 && m_rx[3] == 0x01)
        return;
    const WORD address = static_cast<WORD>((r.bytes[2] << 8) | r.bytes[3]);
    const DWORD value = r.kind == Kind::Write16
                            ? static_cast<DWORD>((r.bytes[4] << 8) | r.bytes[5])
                            : (static_cast<DWORD>(r.bytes[7]) << 24) | (static_cast<DWORD>(r.bytes[8]) << 16) |
                                  (static_cast<DWORD>(r.bytes[9]) << 8) | r.bytes[10];
    auto it = std::find_if(m_acknowledged.begin(), m_acknowledged.end(),
                           [&](const AcknowledgedWrite &a) { return a.address == address; });
    if (it != m_acknowledged.end()) {
        // Answers come in turn, yet a later acknowledgement may be of an earlier send.
        if (it->ack.sentFrom > r.sentFrom)
            return;
        m_acknowledged.erase(it);
    }
    m_acknowledged.push_back({address, {r.sentFrom, value}});
    if (m_acknowledged.size() > kAcknowledgedKept)
        m_acknowledged.pop_front();
}

CReplyBook::Acknowledged CReplyBook::WriteAcknowledged(WORD wAddress) const
{
    for (const AcknowledgedWrite &a : m_acknowledged)
        if (a.address == wAddress)
            return a.ack;
    return {};
}

bool CReplyBook::SentOnLineSince(Time since) const
{
    return std::any_of(m_onLine.begin(), m_onLine.end(), [since](const Request &r) { return r.sentFrom >= since; });
}

bool CReplyBook::WriteOnLine(WORD wAddress) const
{
    return std::any_of(m_onLine.begin(), m_onLine.end(), [wAddress](const Request &r) {
        return (r.kind == Kind::Write16 || r.kind == Kind::Write32) &&
               static_cast<WORD>((r.bytes[2] << 8) | r.bytes[3]) == wAddress;
    });
}

bool CReplyBook::Book(const Request *pOurs, BYTE *pReply, DWORD *pLength, Ending ending)
{
    while (!m_rx.empty()) {
        // Nothing more of a frame begun comes once the line has been seen quiet this long.
        const bool final = ending == Ending::Now ||
                           (ending == Ending::AfterQuiet &&
                            m_tLooked - m_tLastRead >= std::chrono::microseconds(QuietGapMicros(m_nBaud)));
        // The reply goes to the oldest request it fits: the drive answers in turn, so the
        // requests before that one will not be answered any more.
        std::size_t fits = m_onLine.size();
        DWORD length = 0;
        bool more = false;
        for (std::size_t k = 0; k < m_onLine.size(); ++k) {
            DWORD miss = 0;
            const Fit fit = FitReply(m_onLine[k], final, &length, &miss);
            if (miss && pOurs && Twins(m_onLine[k], *pOurs))
                m_dwMiss = miss;
            if (fit == Fit::Whole) {
                fits = k;
                break;
            }
            // An older request whose longer reply may still be coming decides first.
            if (fit == Fit::More)
                more = true;
        }
        if (more)
            return false;
        if (fits < m_onLine.size() && m_onLine[fits].ReadsValue() && TooSoonFor(m_onLine[fits], length)) {
            // Whole before the request could have been answered: a copy of an earlier frame.
            BookStray(length);
            ++m_nTooSoon;
            continue;
        }
        if (fits < m_onLine.size()) {
            const bool ours = pOurs && Twins(m_onLine[fits], *pOurs);
            if (pOurs && !ours)
                ++m_nTakenByOthers;
            if (ours && pReply)
                std::memcpy(pReply, m_rx.data(), length);
            if (ours) {
                m_nLastOwn = std::min<DWORD>(length, kLongestRegisterReply);
                std::memcpy(m_lastOwn, m_rx.data(), m_nLastOwn);
            }
            if (ours && pLength)
                *pLength = length;
            if (m_rx[1] == m_onLine[fits].bytes[1])
                NoteAcknowledged(m_onLine[fits]);
            m_tLastAnswerSentFrom = std::max(m_tLastAnswerSentFrom, m_onLine[fits].sentFrom);
            if (m_rxSeen[length - 1] > m_onLine[fits].sentAt + std::chrono::milliseconds(m_onLine[fits].windowMs))
                ++m_nLateAnswers;
            m_onLine.erase(m_onLine.begin(), m_onLine.begin() + static_cast<std::ptrdiff_t>(fits) + 1);
            m_tLastHeard = m_rxSeen[length - 1];
            Drop(length);
            if (ours) {
                m_try.straysBeforeListen = m_nStrays;
                return true;
            }
            continue;
        }
        bool streamMore = false;
        if (StreamFrameAt(m_rx, final, &length, &streamMore)) {
            Drop(length);
            continue;
        }
        if (streamMore)
            return false;
        // A read's reply that no request on the line can take: the drive answered something
        // twice, or late past its allowance. Whatever was booked just before may be that
        // reply's, not its own.
        bool readMore = false;
        if (ReadReplyAt(m_rx, m_lastSent.bytes[0], final, &length, &readMore)) {
            BookStray(length);
            continue;
        }
        if (readMore)
            return false;
        // No frame starts here: the byte is noise, or a piece of a reply that cannot be
        // told apart any more. Whatever was to answer may still come after it.
        m_tLastHeard = m_rxSeen.front();
        Drop(1);
        ++m_nDamaged;
    }
    return false;
}

CReplyBook::Time CReplyBook::ExpiresAt(const Request &r, bool bAllowance) const
{
    DWORD replyBytes = kLongestRegisterReply;
    if (r.kind == Kind::Block)
        replyBytes = CModbusRTU::kBlockReplyLength;
    else if (r.kind == Kind::Other)
        replyBytes = r.otherReplyLength;
    const auto lineTime = std::chrono::microseconds(std::uint64_t(replyBytes) * CharTimeMicros(m_nBaud));
    const bool registerCall = r.kind != Kind::Block && r.kind != Kind::Other;
    const DWORD allowance = !bAllowance    ? 0
                            : registerCall ? m_dwLateAllowanceMs
                                           : std::max(m_dwLateAllowanceMs, m_dwBlockLateAllowanceMs);
    return std::max(r.sentAt, m_tLastHeard) + std::chrono::milliseconds(r.windowMs + allowance) + lineTime;
}

void CReplyBook::Expire()
{
    // Not while a frame is still coming in: it may be the answer. And only as far as a look
    // has shown the line quiet: the time the program spent not looking proves nothing.
    if (!m_rx.empty())
        return;
    while (!m_onLine.empty() && m_tLooked >= ExpiresAt(m_onLine.front())) {
        m_onLine.pop_front();
        // Its answer may come yet, later than waited for, and pass for another's.
        Owe(1);
    }
}

void CReplyBook::GiveUpAll()
{
    Book(nullptr, nullptr, nullptr, Ending::Now);
    Owe(static_cast<int>(m_onLine.size()));
    m_onLine.clear();
}

void CReplyBook::ForgetLine()
{
    m_onLine.clear();
    m_rx.clear();
    m_rxSeen.clear();
    m_nOwed = 0;
    m_tLastAnswerSentFrom = Time{};
    m_acknowledged.clear();
    m_lastSent = Request{};
    m_dwMiss = 0;
}

void CReplyBook::Owe(int nAnswers)
{
    m_nOwed = std::min(m_nOwed + nAnswers, kMostOwed);
}

// ---- Verdicts --------------------------------------------------------------------------------------

bool CReplyBook::AnswerWentToAnother(const Request &r) const
{
    return r.ReadsValue() && m_nTakenByOthers != m_try.takenByOthers && m_rx.empty();
}

CReplyBook::Verdict CReplyBook::AfterNoReply(const Request &r) const
{
    if (!r.ReadsValue())
        return Verdict::Failed;
    // Sent without waiting for the requests before it (the drive had been silent), its window
    // brought an answer that went to one of them, in turn: that may have been this request's
    // prompt answer.
    if (m_nTakenByOthers != m_try.takenByOthers)
        return Verdict::AskAgain;
    // Its window brought a copy of an earlier frame, whole sooner than any answer to it could
    // be: the line repeats frames, and its own answer may have been lost beside it.
    if (m_nTooSoon != m_try.tooSoon)
        return Verdict::AskAgainDrained;
    return Verdict::Failed;
}

CReplyBook::Verdict CReplyBook::AfterListen(const Request &r)
{
    if (!r.ReadsValue())
        return Verdict::Answer;
    if (m_nStrays != m_try.straysBeforeListen || m_nDamaged != m_try.damaged) {
        // A second reply to one request, or one with no request at all: the one just booked may
        // as well be an earlier request's late answer. So may a reply next to a damaged frame:
        // a line that garbles one frame may repeat another, and the damaged one may have been
        // this request's own. Nothing of it is kept; once the drive has said all it had
        // queued, the register is read again.
        ++m_nVoided;
        Owe(1);
        return Verdict::AskAgainDrained;
    }
    const bool likeFirst = m_nFirstDoubtful == m_nLastOwn && std::memcmp(m_firstDoubtful, m_lastOwn, m_nLastOwn) == 0;
    if (m_nDoubtfulTries > 0 && !likeFirst)
        m_call.repliesDiffer = true;
    if (m_try.owedAtSend == 0) {
        // Each earlier try whose reply was an owed answer leaves its own answer to come: the
        // reply believed may be an earlier try's, and the last try's may follow it yet. Owed
        // answers are known to have been on their way when the call met one that no request
        // took or that went to an earlier request, or when its tries of one register brought
        // replies that are not alike: one of them was another register's. Without that, the
        // owed answer counted was one that never came, and every reply of the call was its own.
        if (m_nStrays != m_call.strays || m_nTakenByOthers != m_call.takenByOthers || m_call.repliesDiffer)
            Owe(m_nDoubtfulTries);
        return Verdict::Answer;
    }
    // Sent while earlier answers were owed: this reply may be one of them. Once as many replies
    // as were owed have come, the next one, alone on the line, is this request's own (the drive
    // answers in turn).
    m_nOwed = std::max(m_nOwed - 1, 0);
    if (m_nDoubtfulTries++ == 0) {
        m_nFirstDoubtful = m_nLastOwn;
        std::memcpy(m_firstDoubtful, m_lastOwn, m_nLastOwn);
    }
    return Verdict::AskAgain;
}

void CReplyBook::CallUnanswered()
{
    Owe(m_nDoubtfulTries);
    m_nDoubtfulTries = 0;
}

// ---- For the link code's waits ---------------------------------------------------------------------

bool CReplyBook::OnlyTwinsOf(const Request &r) const
{
    return std::all_of(m_onLine.begin(), m_onLine.end(), [&](const Request &on) { return Twins(on, r); });
}

std::size_t CReplyBook::OthersOnLine(const Request &r) const
{
    return static_cast<std::size_t>(
        std::count_if(m_onLine.begin(), m_onLine.end(), [&](const Request &on) { return !Twins(on, r); }));
}

bool CReplyBook::AnswerIsUnmistakable(const Request &r) const
{
    const auto isWrite = [](const Request &q) { return q.kind == Kind::Write16 || q.kind == Kind::Write32; };
    if (r.ReadsValue()) {
        // A read's reply says by its byte count whether it holds one register or two: beside
        // reads of the other width and writes only, a reply that fits this read is its own
        // (a refusal fits all of them and goes to the oldest, which costs a try, never a
        // value). An answer owed may be of either width.
        return m_nOwed == 0 && std::all_of(m_onLine.begin(), m_onLine.end(), [&](const Request &on) {
                   return Twins(on, r) || isWrite(on) || (on.ReadsValue() && on.kind != r.kind);
               });
    }
    if (!isWrite(r))
        return false;
    // A write of the same bytes is no danger either: its acknowledgement is booked to it, the
    // oldest, and says what this one would. A one-register write's acknowledgement repeats its
    // value; a two-register write's names only the register and the count.
    return std::none_of(m_onLine.begin(), m_onLine.end(), [&](const Request &on) {
        return on.kind == r.kind && on.bytes[2] == r.bytes[2] && on.bytes[3] == r.bytes[3] && !SameBytes(on, r) &&
               (r.kind == Kind::Write32 || (on.bytes[4] == r.bytes[4] && on.bytes[5] == r.bytes[5]));
    });
}

CReplyBook::Time CReplyBook::WindowsEndFor(const Request &r) const
{
    Time end{};
    for (const Request &on : m_onLine)
        if (!Twins(on, r))
            end = std::max(end, ExpiresAt(on, false));
    return end;
}

bool CReplyBook::WindowsOverFor(const Request &r) const
{
    return m_rx.empty() && m_tLooked >= WindowsEndFor(r);
}

CReplyBook::Time CReplyBook::NextLook(Time until) const
{
    auto next = until;
    if (!m_rx.empty())
        next = std::min(next, m_tLastRead + std::chrono::microseconds(QuietGapMicros(m_nBaud)));
    else if (!m_onLine.empty())
        next = std::min(next, ExpiresAt(m_onLine.front()));
    return next;
}
