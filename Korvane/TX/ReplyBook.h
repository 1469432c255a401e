#pragma once
// Which request a reply from the drive answers, decided from the bytes and their times alone.
//
// The book does no I/O and reads no clock: the link code feeds it the requests as they go out
// (with the time just before each was handed to the port), the bytes as they come (with the
// time the port had them by), and the times at which a look at the line found nothing more. It
// answers with verdicts. Every time it is given is a bound the program proved by looking, never
// "now" after the fact: a program that was not running for a second has not seen the line quiet
// for that second.
//
// A drive may answer after the window it was given, and nothing in a read reply names the
// register it answers. So the book keeps the requests sent whose answer may still come, oldest
// first, and books every reply to the oldest one it fits (the drive answers in turn). A call
// takes a reply only when it answers that call's request or an identical one sent right before
// it (a retry, with nothing else sent in between).
//
// Nothing proves a read's reply its own, but the line can prove it another's:
// - a read reply that no request takes (a second answer to one request, or one that came when
//   none was waiting) means the one booked before it may have been an earlier request's late
//   answer. So a read's reply is believed only after the silence before the next request has
//   passed without such a reply; one that comes voids it, and the register is read again once
//   the line has drained. A damaged frame heard in that time voids it the same way.
// - a reply complete sooner than its request and the reply itself could have crossed the line
//   is no answer to it: it is a stray (a relay's copy of an earlier frame, say).
// - while answers are owed that nothing waits for any more (requests given up unanswered), the
//   next read's first replies may be those: the read is asked again for each, and the reply
//   after them, alone on the line, is its own.

#include "platform/WinTypes.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <vector>

class CReplyBook {
public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;

    enum class Kind { Read16, Read32, Write16, Write32, Block, Other };
    static constexpr DWORD kLongestRequest = 32;
    // The lengths of the requests the codec builds, by which the book knows them again.
    static constexpr DWORD kReadRequestLength = 8;
    static constexpr DWORD kWriteRequestLength = 8;
    static constexpr DWORD kWrite32RequestLength = 13;
    static constexpr DWORD kBlockRequestLength = 8;

    struct Request {
        Kind kind = Kind::Other;
        BYTE bytes[kLongestRequest] = {};
        DWORD length = 0;
        DWORD otherReplyLength = 0;  // Kind::Other: the length its caller expects
        // Just before it was handed to the port (nothing of it can have reached the drive
        // sooner), and once the port had taken it.
        Time sentFrom{};
        Time sentAt{};
        DWORD windowMs = 0;  // the reply window it was given, frame time included
        // Requests sent one after another with the same bytes share a run: retries of one read.
        // A reply to an earlier run is older than the caller's question, whatever its bytes.
        unsigned run = 0;
        bool ReadsValue() const { return kind == Kind::Read16 || kind == Kind::Read32; }
    };

    // How a frame begun is judged: as ended once the line has been quiet a moment, only once
    // the caller's reply window is over (a reply may come in pieces), or as it stands.
    enum class Ending { AfterQuiet, InWindow, Now };

    // What a try of a call comes to.
    enum class Verdict {
        Answer,          // the reply is the request's own
        Failed,          // no reply: the call fails with its error
        AskAgain,        // the request goes again at once
        AskAgainDrained  // the request goes again once the line has drained
    };

    static Request MakeRequest(Kind kind, const BYTE *pBytes, DWORD dwLength, DWORD dwOtherReply = 0);
    static Kind KindOfFrame(const BYTE *pRequest, DWORD dwLength);

    // The line's rate (0: unknown; the wire-time rule then holds back nothing) and how late
    // past its window an answer may still come: a register call's, and a block's or a raw
    // frame's (never less than a register call's).
    void SetBaud(int nBaud) { m_nBaud = nBaud; }
    void SetLateAllowance(DWORD dwRegisterMs, DWORD dwBlockMs)
    {
        m_dwLateAllowanceMs = dwRegisterMs;
        m_dwBlockLateAllowanceMs = dwBlockMs;
    }

    // ---- What the link code tells the book ---------------------------------------------------
    // A call of r begins: its run is set (the same bytes as the last request: the same run).
    void Begin(Request &r);
    // Whatever came before r is judged as it stands and goes; r is on the line from now on
    // (r.sentFrom and r.sentAt set by the caller). A new try of the call begins.
    void Sent(const Request &r);
    // The port had these bytes by `seenBy`.
    void Heard(const BYTE *pBytes, std::size_t nLength, Time seenBy);
    // A look at the line at `at` found nothing more than what was heard.
    void Looked(Time at);

    // Books the frames heard. With pOurs: true when a reply to it (or to a twin sent before it)
    // came, copied to pReply (*pLength bytes).
    bool Book(const Request *pOurs, BYTE *pReply, DWORD *pLength, Ending ending);
    // Forgets the requests whose answer can no longer come: the line has been seen quiet past
    // their window and the late allowance.
    void Expire();
    // Gives up every request on the line: their answers are owed.
    void GiveUpAll();
    // The port was opened anew: nothing sent before can be answered any more, and nothing
    // heard before belongs to what is sent now.
    void ForgetLine();

    // ---- Verdicts ------------------------------------------------------------------------------
    // While the window of r's try runs: an answer went to an earlier request in turn and nothing
    // more is coming in, so r is better asked again at once than waited for.
    bool AnswerWentToAnother(const Request &r) const;
    // r's try ended without its reply.
    Verdict AfterNoReply(const Request &r) const;
    // r's reply came and the silence after it has been listened to.
    Verdict AfterListen(const Request &r);
    // The call ends without its answer. Each of its tries whose reply was taken for an answer
    // owed leaves its own answer to come, besides the answers of the tries still on the line.
    void CallUnanswered();

    // ---- For the link code's waits -----------------------------------------------------------
    bool OnlyTwinsOf(const Request &r) const;
    // Requests on the line other than r's twins.
    std::size_t OthersOnLine(const Request &r) const;
    // Whether r's reply can only be taken for one of its twins whatever else is on the line: a
    // write's acknowledgement names its register (and a one-register write's its value too), so
    // only another write of that kind to the same register (and value) waiting for its own can be
    // mistaken for it; a read's reply tells one register from two,
    // so only a read of its own width (or an answer owed) can. (Such a read still waits for
    // the others' reply windows: see WindowsOverFor.)
    bool AnswerIsUnmistakable(const Request &r) const;
    // When the reply windows of the requests on the line other than r's twins are over (counted,
    // like their expiry, from their sending or from whatever came last), and whether a look has
    // seen them over with nothing coming in: an answer they still get is late. A request that
    // goes out before that may meet an answer on the line.
    Time WindowsEndFor(const Request &r) const;
    bool WindowsOverFor(const Request &r) const;
    // When to look again: at the next expiry, or when a frame begun should be whole.
    Time NextLook(Time until) const;
    bool HasPendingBytes() const { return !m_rx.empty(); }
    std::size_t RequestsOnLine() const { return m_onLine.size(); }
    // Answers owed that nothing waits for any more (see below), counted up to kMostOwed: the
    // book's known limit (docs/platform.md, "Late replies").
    static constexpr int kMostOwed = 4;
    int Owed() const { return m_nOwed; }
    const Request &LastSent() const { return m_lastSent; }
    // The last error of a reply to the current call that came damaged or foreign (0: none).
    DWORD Miss() const { return m_dwMiss; }
    void ClearMiss() { m_dwMiss = 0; }
    // When bytes were last heard.
    Time LastHeardBytes() const { return m_tLastRead; }

    // The latest write to a register the drive has acknowledged, in its window or after it: when
    // its request was handed to the port (the drive cannot have had it sooner) and the value
    // written. sentFrom is Time{} when none has been.
    struct Acknowledged {
        Time sentFrom{};
        DWORD value = 0;
    };
    Acknowledged WriteAcknowledged(WORD wAddress) const;
    // Whether a write to the register is on the line, its answer still to come.
    bool WriteOnLine(WORD wAddress) const;
    // When the latest request that has had an answer booked (in its window or after it, a
    // refusal too) was handed to the port; Time{} when none on this line.
    Time LastAnswerSentFrom() const { return m_tLastAnswerSentFrom; }
    // Whether a request sent at or after `since` is on the line, its answer still to come.
    bool SentOnLineSince(Time since) const;

    // Answers booked to their requests after those requests' windows had ended: the drive is
    // there, only slow (a count that only grows).
    std::size_t LateAnswers() const { return m_nLateAnswers; }
    std::size_t StrayReplies() const { return m_nStrays; }
    std::size_t VoidedReplies() const { return m_nVoided; }

    // The time a byte takes on the line, and the gap after which a burst has ended.
    static DWORD CharTimeMicros(int nBaud);
    static DWORD QuietGapMicros(int nBaud);
    // The longest reply of a register call.
    static constexpr DWORD kLongestRegisterReply = 9;

private:
    enum class Fit { No, More, Whole };
    static bool Twins(const Request &a, const Request &b);
    static bool SameBytes(const Request &a, const Request &b);
    // Whether the input from its front is a whole reply to r (*pLength bytes), may become one,
    // or is none. bFinal: nothing more will come. *pMiss, when it is none but starts like one:
    // the error that names why.
    Fit FitReply(const Request &r, bool bFinal, DWORD *pLength, DWORD *pMiss) const;
    // Whether a read reply of nLength bytes at the front, whole by the time its last byte was
    // seen, came sooner than r and the reply could have crossed the line.
    bool TooSoonFor(const Request &r, DWORD nLength) const;
    // When r is given up: its window, the late allowance (unless !bAllowance) and its reply's
    // time on the line past its sending or whatever came last.
    Time ExpiresAt(const Request &r, bool bAllowance = true) const;
    void Owe(int nAnswers);
    void Drop(std::size_t nBytes);
    void BookStray(DWORD nLength);
    // A reply booked to r: a write's acknowledgement is kept.
    void NoteAcknowledged(const Request &r);

    int m_nBaud = 0;
    DWORD m_dwLateAllowanceMs = 400;
    DWORD m_dwBlockLateAllowanceMs = 400;

    // Requests on the line, oldest first.
    std::deque<Request> m_onLine;
    // The last request sent, and its run.
    Request m_lastSent;
    unsigned m_nRun = 0;
    // Bytes heard and not yet booked, and by when the port had each.
    std::vector<BYTE> m_rx;
    std::vector<Time> m_rxSeen;
    Time m_tLastRead{};   // when bytes last came
    Time m_tLastHeard{};  // when a reply or garbage last came
    Time m_tLooked{};     // the last look that found nothing more
    Time m_tLastAnswerSentFrom{};
    DWORD m_dwMiss = 0;
    // Answers that may still come with nothing waiting for them any more (requests expired or
    // given up unanswered, or a reply came that no request took): the next read's first
    // replies could be those. Counted up to kMostOwed. Each answer owed costs the next read one
    // more try, and every try is one more request in a slow drive's queue, so a higher count
    // lengthens the very backlog it counts. A drive held up long enough to queue more than
    // this can still give a read another request's answer.
    int m_nOwed = 0;
    // The last few registers written and acknowledged, newest kept per register.
    static constexpr std::size_t kAcknowledgedKept = 8;
    struct AcknowledgedWrite {
        WORD address = 0;
        Acknowledged ack;
    };
    std::deque<AcknowledgedWrite> m_acknowledged;
    std::size_t m_nStrays = 0;
    std::size_t m_nVoided = 0;
    std::size_t m_nDamaged = 0;
    // The current try: what stood when its request went out, and what its window brought.
    struct Try {
        int owedAtSend = 0;
        std::size_t strays = 0;
        std::size_t damaged = 0;
        std::size_t takenByOthers = 0;
        std::size_t straysBeforeListen = 0;
        std::size_t tooSoon = 0;
    };
    Try m_try;
    std::size_t m_nTakenByOthers = 0;
    // Tries of the current call whose reply may have been an answer owed to another request,
    // and what stood when the call began.
    int m_nDoubtfulTries = 0;
    struct {
        std::size_t strays = 0;
        std::size_t takenByOthers = 0;
        // Whether the replies of the call's tries were not all alike.
        bool repliesDiffer = false;
    } m_call;
    // The last reply taken for a call's own request.
    BYTE m_lastOwn[kLongestRegisterReply] = {};
    DWORD m_nLastOwn = 0;
    // The reply of the call's first doubtful try.
    BYTE m_firstDoubtful[kLongestRegisterReply] = {};
    DWORD m_nFirstDoubtful = 0;
    // Read replies whole sooner than the line allowed (counted among the strays too).
    std::size_t m_nTooSoon = 0;
    std::size_t m_nLateAnswers = 0;
};
