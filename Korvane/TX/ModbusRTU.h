#pragma once
// The drive's register link: builds request frames, sends them through the serial port,
// waits for the reply, checks and decodes it. One transaction per call; no retries (callers
// decide how often to try). Every caller holds the link lock for the whole call; pages go
// through CSysParam's transaction methods, which take it.
//
// Which request a reply answers is the reply book's to say (TX/ReplyBook.h): this class only
// feeds it what it sends and hears, with the times the port proves, and waits where it says.
// The line and the clock it waits on are the serial port and the steady clock in the program;
// a test may hand it others (TX/LinkLine.h), and the same loop then runs at memory speed.

#include "platform/WinTypes.h"
#include "TX/LinkLine.h"
#include "TX/ReplyBook.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

class CSeriesPort;

// Link constants. They are variables: the connection check puts them back to their
// defaults (ResetLinkConstants) when it falls back to the default station.
extern BYTE g_byDefaultStation;  // 0xFA
extern BYTE g_byFuncRead;        // 0x23: read one or two registers
extern BYTE g_byFuncWrite;       // 0x26: write one register
extern BYTE g_byFuncWrite32;     // 0x20: write two registers (a 32-bit value)
extern BYTE g_byFuncBlock;       // 0x2B: block read (sub-code 0xAD)
void ResetLinkConstants();

class CModbusRTU {
public:
    // Link failures in m_dwLastError; any other non-zero value is the drive's own code.
    static constexpr DWORD kErrBlockShort = 0x1000;   // block read: fewer than 10 bytes came
    static constexpr DWORD kErrShortWrite = 0x1001;   // the port took less than the request
    static constexpr DWORD kErrBadReply = 0x1002;     // register call: no, incomplete,
                                                      // corrupt or foreign reply
    static constexpr DWORD kErrBlockSum = 0x1003;     // block reply: byte sum wrong
    static constexpr DWORD kErrBlockHeader = 0x1004;  // block reply: header not AA 0F 55 F0
    static constexpr DWORD kErrBlockLength = 0x1005;  // block reply of another length
    static constexpr DWORD kErrLineHeld = 0x1006;     // the line is held for a stream: nothing sent

    static constexpr BYTE kBlockSubCode = 0xAD;
    static constexpr BYTE kBlockErrorMark = 0xFB;
    static constexpr DWORD kBlockSize = 128;
    static constexpr DWORD kBlockReplyLength = 137;
    static constexpr DWORD kBlockErrorLength = 10;
    // Default reply time-outs; each codec holds its own copy (SetReplyTimeouts), so that
    // page-logic tests can shorten them while the codec's own tests keep these.
    static constexpr DWORD kRegisterTimeoutMs = 100;
    static constexpr DWORD kBlockTimeoutMs = 200;
    // How late past its reply window a reply may still come: a request counts as on the line
    // until its window and then this much more (and its reply's time on the line) have passed
    // in silence, counted from its sending or from whatever came last. A register reply later
    // still is told apart as an answer owed, at the cost of a read asked again: its allowance
    // only weighs that against the wait after a request that is never answered. A block reply
    // names nothing and has no such second look: it gets the longer allowance.
    static constexpr DWORD kLateAllowanceMs = 400;
    static constexpr DWORD kBlockLateAllowanceMs = 400;

    CModbusRTU() = default;
    virtual ~CModbusRTU() = default;

    // All five: 1 on success, 0 on failure with m_dwLastError set. Outputs are written only
    // on success.
    // *pValue = the 16-bit register, zero-extended.
    BOOL ReadRegister(WORD wAddress, CLinkLine *pPort, BYTE byStation, int *pValue);
    // *pValue = the 32-bit value of wAddress and wAddress + 1; bLowWordFirst: the first
    // register holds the low word.
    BOOL ReadRegister32(WORD wAddress, CLinkLine *pPort, BYTE byStation, int *pValue,
                        BOOL bLowWordFirst);
    BOOL WriteRegister(WORD wValue, CLinkLine *pPort, BYTE byStation, WORD wAddress);
    BOOL WriteRegister32(DWORD dwValue, CLinkLine *pPort, BYTE byStation, WORD wAddress,
                         BOOL bLowWordFirst);
    // byData receives the 128 data bytes of block wIndex.
    BOOL ReadBlock(WORD wIndex, CLinkLine *pPort, BYTE byStation, BYTE byData[128]);

    // A frame built by the caller: sends it after the same settling as the five calls, lets
    // the frame time pass when bSleepFrameTime, and waits at most dwTimeoutMs for its reply.
    // A register request (read of one or two registers, write of one or two) gets its reply
    // checked as the five calls check it, error replies included; any other frame takes the
    // first dwExpected bytes as its reply. Returns the reply's length (at most dwCapacity of
    // it in pReply), 0 when none came.
    DWORD RawTransaction(CLinkLine *pPort, const BYTE *pRequest, DWORD dwRequestLength,
                         BYTE *pReply, DWORD dwCapacity, DWORD dwExpected, DWORD dwTimeoutMs,
                         bool bSleepFrameTime = true);

    // Waits until dwCount bytes are queued at the port or dwTimeoutMs has passed; returns at
    // once when the port cannot tell (closed or gone). The following Read takes what came.
    static void WaitForReply(CSeriesPort *pPort, DWORD dwCount, DWORD dwTimeoutMs);

    // CRC-16/MODBUS (reflected 0xA001, start 0xFFFF); frames carry it low byte first, and
    // the CRC over a whole frame including its CRC is 0.
    static WORD CRC16(const BYTE *pData, std::size_t nLength);
    // 16-bit sum of the bytes, as block replies carry it.
    static WORD ByteSum(const BYTE *pData, std::size_t nLength);

    // What a failed call heard, beyond its error code: no reply to its request in the call's
    // window (the drive may answer late, or not have the register), a reply that came damaged or
    // could not be told its own, or the drive gone. The four register calls give kErrBadReply
    // for the first two alike; callers that read on after a failure tell them apart here. Other:
    // the drive refused, or nothing could be sent.
    enum class Verdict { Answered, NoAnswer, BadReply, DriveGone, Other };
    Verdict LastVerdict() const { return m_lastVerdict; }
    // A frame of the last call went on the line (whatever came back): a call whose port closed or
    // went away after its request went out failed unanswered, not unsent.
    bool LastCallSent() const { return m_bCallSent; }
    // Before a call that may not reach the codec at all (a gate of the caller's refuses it): what
    // the last call left is nobody's from here on. The caller holds the link lock.
    void ForgetLastCall()
    {
        m_dwLastError = 0;
        m_lastVerdict = Verdict::Other;
        m_bCallSent = false;
    }
    // The drive does not answer now: nothing at all came for two requests in a row of what it has
    // answered on this opening of the port, or for more requests in a row than silent registers
    // next to each other make (SYSPARAM/ReadOrder.h); and nothing came for the reply window and
    // the late allowance, counted from the first of them. A run of requests gives up on it then
    // (its request verdict is DriveGone). That is not yet the link's loss of the drive, which
    // waits for the loss allowance (IsDriveLost, below). A drive that keeps quiet about one
    // register or two is not absent, nor is one whose answers come, however late.
    bool IsDriveAbsent() const;
    static constexpr int kTellingSilencesGone = 2;
    static constexpr int kSilencesGone = 3;
    // The link's verdict that the drive is lost: gone as IsDriveAbsent says, and nothing at all
    // came for the loss allowance, counted from the first request of the silence. It is made at
    // the end of every exchange, whoever asked, so a drive that stops answering while pages read
    // is lost as soon as one read ends past the allowance: the status poll need not get the link.
    // `lost` is called then, under the link lock (it may not wait on anything); again at each
    // silent exchange while the silence lasts.
    static constexpr DWORD kLossAllowanceMs = 2000;
    // The allowance of this codec: kLossAllowanceMs, or twice the time an answer may take when
    // its windows are set longer (a test's patient windows), so that a slow answer is no loss.
    DWORD LossAllowanceMs() const;
    // A test whose drive is silent on purpose while it judges something else than the loss sets
    // a longer one; 0 puts the rule above back.
    void SetLossAllowance(DWORD dwMs) { m_dwLossAllowanceMs = dwMs; }
    bool IsDriveLost() const;
    void SetLossVerdict(std::function<void()> lost) { m_fnLost = std::move(lost); }
    // Two exchanges in a row brought no byte at all: nothing is on its way from the drive, and a
    // request need not wait for the line to settle before it goes.
    bool IsLineSilent() const { return m_nSilentExchanges >= 2; }
    // The latest write to wAddress the drive has acknowledged, in its call's window or after it
    // (a late acknowledgement still says the drive had the write), once what the line holds has
    // been booked. The caller holds the link lock.
    CReplyBook::Acknowledged WriteAcknowledged(CLinkLine *pPort, WORD wAddress);
    using Clock = std::chrono::steady_clock;
    // Whether a write of dwWire (the value as its frame carries it) to wAddress sent at or
    // after `since` has been acknowledged, in its window or after it. While such a write is
    // still on the line, unanswered, and the drive is not gone, waits on the line for its late
    // acknowledgement until it comes or can no longer come, or until giveUp() says the caller
    // has something more urgent (asked at every look). The caller holds the link lock.
    bool AcknowledgedSince(CLinkLine *pPort, WORD wAddress, DWORD dwWire, Clock::time_point since,
                           const std::function<bool()> &giveUp = {});
    // Whether the drive has answered a request sent at or after `since`, in its window or after
    // it (a refusal too): Came; Never once none of them can be answered any more; MayCome while
    // one still may, with *pLookAgain when to ask again. Does not wait. The caller holds the
    // link lock.
    // On a line held for a stream nothing more can be looked at: Never, unless it came before.
    enum class Answer { Came, Never, MayCome };
    Answer AnswerSince(CLinkLine *pPort, Clock::time_point since, Clock::time_point *pLookAgain);
    // AcknowledgedSince without the wait: Came; Never once the write can no longer be
    // acknowledged (or the drive is gone); MayCome with *pLookAgain. The caller holds the link
    // lock.
    Answer AcknowledgementSince(CLinkLine *pPort, WORD wAddress, DWORD dwWire, Clock::time_point since,
                                Clock::time_point *pLookAgain);

    // Requests sent whose answer may still come (for tests and benchmarks).
    std::size_t RequestsOnLine() const { return m_book.RequestsOnLine(); }
    // Read replies that came with no request to take them, and the values thrown away because
    // of one (for tests and benchmarks).
    std::size_t StrayReplies() const { return m_book.StrayReplies(); }
    // Answers booked after their requests' windows, on this codec so far (any thread may ask).
    std::size_t LateAnswers() const { return m_nLateAnswers; }
    std::size_t VoidedReplies() const { return m_book.VoidedReplies(); }
    // How long after a read's reply the codec listens for another before it believes it: the
    // silence the line needs before the next request anyway.
    static DWORD ListenMicros(int nBaud);
    // Sends of one read in one call at most: a reply that may be another's is asked again. A
    // read sent while earlier requests were on the line, or answers were owed, may also be sent
    // once more for each of them.
    static constexpr int kMostTriesOfOneCall = 4;

    void SetReplyTimeouts(DWORD dwRegisterMs, DWORD dwBlockMs)
    {
        m_dwRegisterTimeoutMs = dwRegisterMs;
        m_dwBlockTimeoutMs = dwBlockMs;
    }
    DWORD RegisterTimeoutMs() const { return m_dwRegisterTimeoutMs; }
    DWORD BlockTimeoutMs() const { return m_dwBlockTimeoutMs; }
    // How long an unanswered request may still be answered (kLateAllowanceMs); 0 puts the
    // default back.
    void SetLateAllowance(DWORD dwMs) { m_dwLateAllowanceMs = dwMs ? dwMs : kLateAllowanceMs; }
    DWORD LateAllowanceMs() const { return m_dwLateAllowanceMs; }

    // Whether a call may wait for the line to settle before its request goes out (the default).
    // A caller that must not wait (the GUI thread) clears it for its call: its request then
    // goes out at once, and its reply is still only taken when it can be no other's.
    void SetMaySettle(bool bMay) { m_bMaySettle = bMay; }
    // The clock the codec reads and waits on; nullptr puts the steady clock back. Set before the
    // first call, by tests that drive the codec on a line of their own.
    void SetClock(CLinkClock *pClock) { m_pClock = pClock ? pClock : &CLinkClock::Steady(); }
    // Called while a read waits for the line to settle, before its request goes out: true when
    // the link was handed to someone else meanwhile (and is back). A write waiting for the link
    // then goes first: it needs no settled line, and a keep-alive must not wait behind a slow
    // drive's silence.
    // wakeFd: readable when someone begins to wait (the wait on the line ends then too).
    void SetSettleHandOver(std::function<bool()> fn, int wakeFd = -1, std::function<void()> clearWake = {})
    {
        m_fnSettleHandOver = std::move(fn);
        m_nSettleWakeFd = wakeFd;
        m_fnClearWake = std::move(clearWake);
    }

    // Asked before a request goes out and before the line is read: false holds the call back
    // (kErrLineHeld, Verdict::Other) without a byte sent or read. A stream the drive sends
    // belongs to its reader: a request of another would lose its frames on the line, and a look
    // at the line would take them. Asked again after the link was handed over while the call
    // waited for the line to settle.
    void SetLineGate(std::function<bool()> mayUseLine) { m_fnLineGate = std::move(mayUseLine); }
    bool LineHeld() const { return m_fnLineGate && !m_fnLineGate(); }

    // The pause after a request before the reply is looked for: the request's time on the
    // line plus a margin by baud rate (CSeriesPort::GetFrameTime). A margin of 0 or more
    // replaces the baud rate's; -1 puts it back. Page-logic tests set 0: their simulated
    // drive paces its replies itself, and the margin would only stretch every exchange.
    void SetFrameMargin(int nMs) { m_nFrameMarginMs = nMs; }
    DWORD FrameTime(DWORD dwBytes, int nBaud) const;

    DWORD m_dwLastError = 0;

private:
    using Kind = CReplyBook::Kind;
    using Request = CReplyBook::Request;
    using Ending = CReplyBook::Ending;
    static constexpr DWORD kLongestRequest = CReplyBook::kLongestRequest;

    // Sends r and waits for its reply; 0 when it came (in pReply, *pLength bytes), else the
    // error code of the call. A read whose reply cannot be told from another request's is
    // sent again, at most kMostTriesOfOneCall times in all.
    DWORD Exchange(CLinkLine *pPort, Request r, DWORD dwTimeoutMs, bool bSleepFrameTime, BYTE *pReply,
                   DWORD *pLength);
    DWORD Tries(CLinkLine *pPort, Request &r, DWORD dwTimeoutMs, bool bSleepFrameTime, BYTE *pReply,
                DWORD *pLength);
    // One try: keeps the silence, sends r and waits its window for the reply.
    DWORD SendAndWait(CLinkLine *pPort, Request &r, DWORD dwTimeoutMs, bool bSleepFrameTime, BYTE *pReply,
                      DWORD *pLength);
    // After a reply: reads the line for ListenMicros more, booking what comes.
    void Listen(CLinkLine *pPort);
    // Lets the line run until it has been quiet for r's reply window; gives up every request.
    void Drain(CLinkLine *pPort, const Request &r, DWORD dwTimeoutMs, bool bSleepFrameTime);
    BOOL RegisterTransaction(Kind kind, const BYTE *pRequest, DWORD dwRequestLength, CLinkLine *pPort,
                             BYTE *pReply, DWORD *pLength = nullptr);
    // Waits, before r goes out, until no request but r's twins is on the line. The call begins
    // anew (Begin) when the link was handed over meanwhile; false when the line was held for a
    // stream then.
    bool Settle(CLinkLine *pPort, Request &r);
    // Feeds the book what the line holds, then has it book the frames. With pOurs: true when a
    // reply to it (or to a twin sent before it) came, copied to pReply.
    bool Take(CLinkLine *pPort, const Request *pOurs, BYTE *pReply, DWORD *pLength,
              Ending ending = Ending::AfterQuiet);
    void Expire(CLinkLine *pPort);
    // Waits for input until `until` (at least a moment, so that a busy line is not spun on), or
    // until wakeFd is readable.
    void WaitUntil(CLinkLine *pPort, Clock::time_point until, int wakeFd = -1);

    // Atomic: a test may shorten them while a worker is in an exchange.
    std::atomic<DWORD> m_dwRegisterTimeoutMs{kRegisterTimeoutMs};
    std::atomic<DWORD> m_dwBlockTimeoutMs{kBlockTimeoutMs};
    std::atomic<DWORD> m_dwLateAllowanceMs{kLateAllowanceMs};
    std::atomic<DWORD> m_dwLossAllowanceMs{0};
    std::atomic<int> m_nFrameMarginMs{-1};

    CLinkClock *m_pClock = &CLinkClock::Steady();
    CReplyBook m_book;
    bool m_bMaySettle = true;
    std::function<bool()> m_fnSettleHandOver;
    std::function<bool()> m_fnLineGate;
    std::function<void()> m_fnLost;
    // Silent exchanges in a row and the time since the first: the verdicts above.
    bool SilentFor(std::chrono::milliseconds span) const;
    // The port's opening the book's line belongs to.
    unsigned m_nOpening = 0;
    int m_nSettleWakeFd = -1;
    std::function<void()> m_fnClearWake;
    // Exchanges in a row that brought no byte at all, and how many of them asked what the drive
    // has answered on this opening.
    // Written under the link lock, read by workers that only ask whether the drive is gone.
    std::atomic<int> m_nSilentExchanges{0};
    std::atomic<int> m_nTellingSilences{0};
    std::atomic<std::size_t> m_nLateAnswers{0};
    // When the first request of those silent exchanges was handed to the port (nanoseconds of
    // the steady clock).
    std::atomic<long long> m_nFirstSilentSent{0};
    // Registers (and whether blocks) the drive has answered on this opening.
    void NoteAnswered(const Request &r);
    bool HasAnswered(const Request &r) const;
    std::vector<bool> m_answered = std::vector<bool>(0x10000, false);
    bool m_bBlockAnswered = false;
    Verdict m_lastVerdict = Verdict::Answered;
    // Whether the last try brought a reply for its request that was damaged or not its own.
    bool m_bTryMissed = false;
    bool m_bCallSent = false;
};
