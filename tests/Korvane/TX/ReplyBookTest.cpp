// The reply book at memory speed: on its own, fed bytes and requests with the times a port would
// give them; and under the codec's own loop, on a line that plays a drive on a virtual clock and
// a program that can be frozen at any look.
#include "TX/LinkLine.h"
#include "TX/ModbusRTU.h"
#include "TX/ReplyBook.h"
#include "TX/SeriesPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

namespace {

using Book = CReplyBook;
using Time = Book::Time;
using Bytes = std::vector<BYTE>;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr BYTE kStation = 0xFA;
const Time kStart = Time{} + std::chrono::hours(1);

microseconds Wire(std::size_t bytes, int baud)
{
    return microseconds(std::uint64_t(bytes) * 11'000'000ull / unsigned(baud));
}

Bytes WithCrc(Bytes frame)
{
    const WORD crc = CModbusRTU::CRC16(frame.data(), frame.size());
    frame.push_back(BYTE(crc & 0xFF));
    frame.push_back(BYTE(crc >> 8));
    return frame;
}

Bytes ReadRequest(WORD address)
{
    return WithCrc({kStation, 0x23, BYTE(address >> 8), BYTE(address & 0xFF), 0, 1});
}

Bytes ReadReply(WORD value)
{
    return WithCrc({kStation, 0x23, 2, BYTE(value >> 8), BYTE(value & 0xFF)});
}

Book::Request Read(WORD address, Time sentFrom, DWORD windowMs = 116)
{
    const Bytes b = ReadRequest(address);
    Book::Request r = Book::MakeRequest(Book::Kind::Read16, b.data(), DWORD(b.size()));
    r.sentFrom = sentFrom;
    r.sentAt = sentFrom;
    r.windowMs = windowMs;
    return r;
}

WORD ValueOf(const BYTE *reply)
{
    return WORD((reply[3] << 8) | reply[4]);
}

// A reply is no answer to a request when it was whole sooner than the request and the reply
// could have crossed the line; one whole just in time is.
TEST(ReplyBook, AReadReplyWholeSoonerThanTheLineAllowsIsAStray)
{
    constexpr int kBaud = 9600;
    const microseconds lineTime = Wire(8 + 7, kBaud);
    const struct {
        const char *what;
        microseconds seenAfterSend;
        bool answer;
    } cases[] = {
        {"at once", microseconds(0), false},
        {"with the request's time only", Wire(8, kBaud), false},
        {"a millisecond short", lineTime - milliseconds(1), false},
        {"just in time", lineTime, true},
        {"late", milliseconds(90), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Book book;
        book.SetBaud(kBaud);
        Book::Request r = Read(0x0129, kStart);
        book.Begin(r);
        book.Sent(r);
        const Bytes reply = ReadReply(0x1234);
        book.Heard(reply.data(), reply.size(), kStart + c.seenAfterSend);
        book.Looked(kStart + c.seenAfterSend);
        BYTE got[16] = {};
        DWORD length = 0;
        EXPECT_EQ(book.Book(&r, got, &length, Book::Ending::InWindow), c.answer);
        EXPECT_EQ(book.StrayReplies(), c.answer ? 0u : 1u);
        if (c.answer) {
            EXPECT_EQ(ValueOf(got), 0x1234);
            EXPECT_EQ(book.AfterListen(r), Book::Verdict::Answer);
        } else {
            EXPECT_EQ(book.RequestsOnLine(), 1u) << "the request still waits for its own";
            EXPECT_EQ(book.AfterNoReply(r), Book::Verdict::AskAgainDrained);
        }
    }
}

// An answer booked after its request's window counts as late, also when a retry sent meanwhile is
// handed it; one in the window does not, nor does a reply too late for any request.
TEST(ReplyBook, AnAnswerAfterItsWindowCountsLate)
{
    constexpr int kBaud = 57600;
    const struct {
        const char *what;
        milliseconds whole;  // after the first request went
        bool retry;          // the read went again after its window, before the answer came
        std::size_t late;
    } cases[] = {
        {"in its window", milliseconds(90), false, 0},
        {"after its window", milliseconds(200), false, 1},
        {"after its window, in a retry's", milliseconds(200), true, 1},
        {"past the late allowance", milliseconds(116 + 400 + 100), false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Book book;
        book.SetBaud(kBaud);
        book.SetLateAllowance(CModbusRTU::kLateAllowanceMs, CModbusRTU::kBlockLateAllowanceMs);
        Book::Request r = Read(0x0129, kStart);
        book.Begin(r);
        book.Sent(r);
        Book::Request again = Read(0x0129, kStart + milliseconds(120));
        if (c.retry) {
            book.Looked(again.sentFrom);
            book.Sent(again);
        }
        // The line quiet until a moment before the reply is whole.
        book.Looked(kStart + c.whole - milliseconds(1));
        book.Expire();
        const Bytes reply = ReadReply(0x1234);
        book.Heard(reply.data(), reply.size(), kStart + c.whole);
        book.Looked(kStart + c.whole + milliseconds(1));
        book.Book(c.retry ? &again : nullptr, nullptr, nullptr, Book::Ending::Now);
        EXPECT_EQ(book.LateAnswers(), c.late);
    }
}

// The answer to a read is lost and a relay repeats the frame before it, at once: the copy is
// refused, the register read again, and the value believed is the register's own.
TEST(ReplyBook, ALostAnswerThenACopyOfTheLastReplyIsReadAgain)
{
    constexpr int kBaud = 9600;
    Book book;
    book.SetBaud(kBaud);
    Time now = kStart;
    BYTE got[16] = {};
    DWORD length = 0;

    Book::Request a = Read(0x0128, now);
    book.Begin(a);
    book.Sent(a);
    const Bytes aReply = ReadReply(0x0A0A);
    now += milliseconds(30);
    book.Heard(aReply.data(), aReply.size(), now);
    book.Looked(now);
    ASSERT_TRUE(book.Book(&a, got, &length, Book::Ending::InWindow));
    ASSERT_EQ(book.AfterListen(a), Book::Verdict::Answer);

    // 0x0129: its answer lost, the copy of 0x0128's reply a millisecond after it went out.
    now += milliseconds(10);
    Book::Request b = Read(0x0129, now);
    book.Begin(b);
    book.Sent(b);
    book.Heard(aReply.data(), aReply.size(), now + milliseconds(1));
    for (int ms = 1; ms <= 116; ++ms) {
        book.Looked(now + milliseconds(ms));
        ASSERT_FALSE(book.Book(&b, got, &length, Book::Ending::InWindow)) << ms;
    }
    EXPECT_EQ(book.AfterNoReply(b), Book::Verdict::AskAgainDrained);

    // Drained, then asked until the reply alone on the line is its own.
    now += milliseconds(400);
    book.Looked(now);
    book.GiveUpAll();
    int tries = 0;
    for (Book::Verdict v = Book::Verdict::AskAgain; v != Book::Verdict::Answer; ++tries) {
        ASSERT_LT(tries, CModbusRTU::kMostTriesOfOneCall);
        now += milliseconds(5);
        Book::Request again = Read(0x0129, now);
        book.Begin(again);
        book.Sent(again);
        const Bytes own = ReadReply(0x0B0B);
        now += milliseconds(30);
        book.Heard(own.data(), own.size(), now);
        book.Looked(now);
        ASSERT_TRUE(book.Book(&again, got, &length, Book::Ending::InWindow));
        now += milliseconds(3);
        book.Looked(now);
        book.Book(nullptr, nullptr, nullptr, Book::Ending::Now);
        v = book.AfterListen(again);
        ASSERT_NE(v, Book::Verdict::Failed);
    }
    EXPECT_EQ(ValueOf(got), 0x0B0B);
}

// After a read of one register that went unanswered, a read of two waits out its window but not
// the late allowance: its reply (four data bytes) cannot be the late answer of the one (two). Whether that answer
// comes first or never, the two-register read gets its own value, and once it has, nothing
// older is on the line and the next read of one register goes at once. With an answer owed,
// whose width nobody knows, it waits as before.
TEST(ReplyBook, AReadOfTheOtherWidthAfterAnUnansweredOneWaitsOnlyItsWindowAndClearsTheLine)
{
    constexpr int kBaud = 57600;
    const auto read32 = [](WORD address, Time sentFrom) {
        const Bytes b = WithCrc({kStation, 0x23, BYTE(address >> 8), BYTE(address & 0xFF), 0, 2});
        Book::Request r = Book::MakeRequest(Book::Kind::Read32, b.data(), DWORD(b.size()));
        r.sentFrom = r.sentAt = sentFrom;
        r.windowMs = 116;
        return r;
    };
    const Bytes reply32 = WithCrc({kStation, 0x23, 4, 0x12, 0x34, 0x56, 0x78});
    const struct {
        const char *what;
        bool lateAnswerFirst;
        bool owed;
    } cases[] = {
        {"the unanswered read stays silent", false, false},
        {"its answer comes, late, before the other's", true, false},
        {"an answer is owed besides", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Book book;
        book.SetBaud(kBaud);
        Time now = kStart;
        if (c.owed) {
            Book::Request earlier = Read(0x0100, now);
            book.Begin(earlier);
            book.Sent(earlier);
            book.GiveUpAll();
        }
        Book::Request silent = Read(0x0131, now);
        book.Begin(silent);
        book.Sent(silent);
        // Within the unanswered read's window its answer may be on the line: nothing goes out.
        book.Looked(now + milliseconds(60));
        EXPECT_FALSE(book.WindowsOverFor(read32(0x0906, now)));
        now += milliseconds(120);
        book.Looked(now);
        EXPECT_TRUE(book.WindowsOverFor(read32(0x0906, now)));
        EXPECT_FALSE(book.Book(&silent, nullptr, nullptr, Book::Ending::Now));
        EXPECT_EQ(book.AfterNoReply(silent), Book::Verdict::Failed);

        EXPECT_FALSE(book.AnswerIsUnmistakable(Read(0x0201, now))) << "one register, like the unanswered read";
        Book::Request wide = read32(0x0906, now);
        book.Begin(wide);
        ASSERT_EQ(book.AnswerIsUnmistakable(wide), !c.owed);
        if (c.owed)
            continue;
        BYTE got[16] = {};
        DWORD length = 0;
        book.Sent(wide);
        if (c.lateAnswerFirst) {
            const Bytes late = ReadReply(0x0131);
            now += milliseconds(3);
            book.Heard(late.data(), late.size(), now);
            book.Looked(now + milliseconds(1));
            EXPECT_FALSE(book.Book(&wide, got, &length, Book::Ending::InWindow)) << "the late answer is the silent read's";
            EXPECT_TRUE(book.AnswerWentToAnother(wide));
        }
        now += milliseconds(4);
        book.Heard(reply32.data(), reply32.size(), now);
        book.Looked(now + milliseconds(1));
        ASSERT_TRUE(book.Book(&wide, got, &length, Book::Ending::InWindow));
        EXPECT_EQ(length, 9u);
        EXPECT_EQ(got[3], 0x12);
        book.Looked(now + milliseconds(4));
        book.Book(nullptr, nullptr, nullptr, Book::Ending::Now);
        EXPECT_EQ(book.AfterListen(wide), Book::Verdict::Answer);
        EXPECT_EQ(book.RequestsOnLine(), 0u);
        EXPECT_EQ(book.Owed(), 0);
        EXPECT_TRUE(book.OnlyTwinsOf(Read(0x0201, now))) << "the next read of one register waits for nothing";
    }
}

// ---- A late drive and a program that stops running for a second --------------------------------

// A drive on a virtual line: answers the reads it gets one at a time, in the order they came,
// each late by a random 0-300 ms and every seventh just past the program's window, or a second
// later when it was starved itself; or, when told, every n-th later than any allowance, or each
// promptly, or none for a while.
class VirtualDrive {
public:
    VirtualDrive(int baud, unsigned seed) : m_baud(baud), m_random(seed) {}

    void Receive(const Bytes &request, Time at)
    {
        const WORD address = WORD((request[2] << 8) | request[3]);
        ++m_count;
        if (m_silentFor > 0) {
            --m_silentFor;
            return;
        }
        Time start = at + Wire(request.size(), m_baud);
        if (m_veryLateEvery && m_count % m_veryLateEvery == 0)
            start += milliseconds(116 + 400 + 50 + m_random() % 300);
        else if (m_prompt)
            start += milliseconds(m_random() % 20);
        else if (m_count % 7 == 0)
            start += milliseconds(116 + 40);
        else
            start += milliseconds(m_random() % 301);
        if (m_starveNext) {
            start += std::chrono::seconds(1);
            m_starveNext = false;
        }
        start = std::max(start, m_lineFree);
        const Bytes reply = ReadReply(ValueOf(address));
        m_lineFree = start + Wire(reply.size(), m_baud);
        m_line.push_back({m_lineFree, reply});
    }
    // The bytes whole on the line by `at`, taken off it.
    Bytes Arrived(Time at)
    {
        Bytes out;
        while (!m_line.empty() && m_line.front().at <= at) {
            out.insert(out.end(), m_line.front().bytes.begin(), m_line.front().bytes.end());
            m_line.pop_front();
        }
        return out;
    }
    static WORD ValueOf(WORD address) { return WORD(address * 7 + 1); }
    void StarveNextAnswer() { m_starveNext = true; }
    Time NextArrival() const { return m_line.empty() ? Time::max() : m_line.front().at; }
    void SetVeryLateEvery(int n) { m_veryLateEvery = n; }
    // Every answer well inside the program's window.
    void AnswerPromptly() { m_prompt = true; }
    // The next n requests go unanswered, as when the drive is off.
    void SilenceFor(int n) { m_silentFor = n; }
    long Requests() const { return m_count; }

private:
    struct Frame {
        Time at;
        Bytes bytes;
    };
    int m_baud;
    std::mt19937 m_random;
    int m_count = 0;
    bool m_starveNext = false;
    int m_veryLateEvery = 0;
    int m_silentFor = 0;
    bool m_prompt = false;
    Time m_lineFree{};
    std::deque<Frame> m_line;
};

// The drive's line and the program's clock in one, for the codec's own loop: time moves only
// when the codec waits on the line or the clock, and at one look (freezeAt, a read of the line)
// the program does not run for a second first, as if stopped between taking the time and looking.
// Input is seen as a port sees it: when the program looks or wakes for it.
class VirtualLine final : public CLinkLine, public CLinkClock {
public:
    using Time = CLinkLine::Time;

    VirtualLine(VirtualDrive &drive, int baud, long freezeAt, bool starveDrive)
        : m_drive(drive), m_baud(baud), m_freezeAt(freezeAt), m_starveDrive(starveDrive)
    {
    }

    bool IsOpen() const override { return true; }
    unsigned Openings() const override { return 1; }
    int Baud() const override { return m_baud; }
    DWORD Read(BYTE *pBuffer, DWORD dwMax) override
    {
        if (m_looks++ == m_freezeAt) {
            m_now += std::chrono::seconds(1);
            if (m_starveDrive)
                m_drive.StarveNextAnswer();
        }
        Notice();
        const DWORD n = DWORD(std::min<std::size_t>(dwMax, m_queued.size()));
        std::copy_n(m_queued.begin(), n, pBuffer);
        m_queued.erase(m_queued.begin(), m_queued.begin() + n);
        return n;
    }
    DWORD Write(const BYTE *pBuffer, DWORD dwLength) override
    {
        Notice();
        m_purged.insert(m_purged.end(), m_queued.begin(), m_queued.end());
        if (!m_queued.empty())
            m_purgedSeen = m_lastInput;
        m_queued.clear();
        m_drive.Receive(Bytes(pBuffer, pBuffer + dwLength), m_now);
        m_outputEnd = m_now + Wire(dwLength, m_baud);
        return dwLength;
    }
    std::vector<BYTE> TakePurged(Time *pSeenBy) override
    {
        if (pSeenBy)
            *pSeenBy = m_purgedSeen;
        return std::exchange(m_purged, {});
    }
    Time LastInputAt() const override { return m_lastInput; }
    Time QuietFrom() const override
    {
        return std::max(m_lastInput, m_outputEnd) + microseconds(CSeriesPort::SilenceMicros(m_baud));
    }
    void Idle(DWORD dwMs) override
    {
        const Time until = m_now + milliseconds(dwMs);
        while (m_drive.NextArrival() <= until) {
            m_now = std::max(m_now, m_drive.NextArrival());
            Notice();
        }
        m_now = until;
    }
    BOOL WaitForDataUntil(Time until, int) override
    {
        Notice();
        if (!m_queued.empty())
            return TRUE;
        if (m_drive.NextArrival() <= until) {
            m_now = std::max(m_now, m_drive.NextArrival());
            Notice();
            return TRUE;
        }
        m_now = std::max(m_now, until);
        return FALSE;
    }

    Time Now() const override { return m_now; }
    void SleepUntil(Time until) override { m_now = std::max(m_now, until); }

    long Looks() const { return m_looks; }

private:
    void Notice()
    {
        const Bytes bytes = m_drive.Arrived(m_now);
        if (bytes.empty())
            return;
        m_queued.insert(m_queued.end(), bytes.begin(), bytes.end());
        m_lastInput = m_now;
    }

    VirtualDrive &m_drive;
    int m_baud;
    long m_freezeAt;
    bool m_starveDrive;
    Time m_now = kStart;
    long m_looks = 0;
    Bytes m_queued;
    Bytes m_purged;
    Time m_purgedSeen{};
    Time m_lastInput{};
    Time m_outputEnd{};
};

// The program: the codec itself, on the virtual line and clock.
class FrozenProgram {
public:
    FrozenProgram(VirtualDrive &drive, int baud, long freezeAt, bool starveDrive)
        : m_line(drive, baud, freezeAt, starveDrive)
    {
        m_codec.SetClock(&m_line);
    }

    // The value read, or -1 when the read failed.
    int ReadRegister(WORD address)
    {
        int value = 0;
        return m_codec.ReadRegister(address, &m_line, kStation, &value) ? value : -1;
    }
    long Looks() const { return m_line.Looks(); }

private:
    VirtualLine m_line;
    CModbusRTU m_codec;
};

// However the program and the drive are held up, a value read is the register's own: a read
// may fail, never take another register's value.
TEST(ReplyBook, AFreezeAtAnyLookNeverGivesAnotherRegistersValue)
{
    constexpr int kBaud = 57600;
    constexpr int kRegisters = 12;
    int wrong = 0, read = 0, failed = 0;
    const auto readAll = [&](unsigned seed, long freezeAt, bool starveDrive) {
        VirtualDrive drive(kBaud, seed);
        FrozenProgram program(drive, kBaud, freezeAt, starveDrive);
        for (WORD address = 0x0128; address < 0x0128 + kRegisters; ++address) {
            const int value = program.ReadRegister(address);
            if (value < 0) {
                ++failed;
                continue;
            }
            ++read;
            if (value != VirtualDrive::ValueOf(address) && ++wrong <= 5)
                ADD_FAILURE() << "register " << std::hex << address << " took " << value << " of register "
                              << (value - 1) / 7 << std::dec << " (seed " << seed << ", frozen at look " << freezeAt
                              << (starveDrive ? ", drive starved" : "") << ")";
        }
        return program.Looks();
    };
    long frozen = 0;
    for (const bool starveDrive : {false, true}) {
        for (unsigned seed = 1; seed <= 40; ++seed) {
            // The same reads frozen once at every third look the unfrozen reads make (a freeze
            // changes the looks after it: those are what the drive's lateness makes them).
            const long looks = readAll(seed, -1, false);
            for (long freezeAt = 0; freezeAt < looks; freezeAt += 3, ++frozen)
                readAll(seed, freezeAt, starveDrive);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(read, 0) << "the late drive's registers are read at all";
    EXPECT_GT(frozen, 0);
    std::printf("%ld frozen runs, %d values read, %d reads failed\n", frozen, read, failed);
}

// A drive that answers some reads later than any allowance (past the window and the late
// allowance, so the book has given their requests up): such an answer is taken by the next read
// as its first reply, and the read is asked again. Whether that first reply was the late answer
// or the read's own cannot be told from the line; replies of one register that are not alike can,
// and then the answer still to come is owed. A value read is the register's own.
TEST(ReplyBook, AnswersLaterThanAnyAllowanceNeverGiveAnotherRegistersValue)
{
    constexpr int kBaud = 57600;
    int wrong = 0, read = 0;
    for (int every : {3, 5, 9, 13}) {
        for (unsigned seed = 1; seed <= 40; ++seed) {
            VirtualDrive drive(kBaud, seed);
            drive.SetVeryLateEvery(every);
            FrozenProgram program(drive, kBaud, -1, false);
            for (WORD address = 0x0128; address < 0x0128 + 30; ++address) {
                const int value = program.ReadRegister(address);
                if (value < 0)
                    continue;
                ++read;
                if (value != VirtualDrive::ValueOf(address) && ++wrong <= 5)
                    ADD_FAILURE() << "register " << std::hex << address << " took " << value << " of register "
                                  << (value - 1) / 7 << std::dec << " (every " << every << ", seed " << seed << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(read, 0);
}

// While the drive is off, every read's request goes unanswered and its answer is owed, up to the
// count the book keeps. Back on, the first reads ask again for each of those answers; once a read
// of a register has had alike replies, none is owed any more and each read is one request again.
TEST(ReplyBook, AfterTheDriveWasOffReadsSoonTakeOneRequestEach)
{
    constexpr int kBaud = 57600;
    VirtualDrive drive(kBaud, 3);
    drive.AnswerPromptly();
    drive.SilenceFor(40);
    FrozenProgram program(drive, kBaud, -1, false);
    for (int k = 0; k < 40; ++k)
        ASSERT_EQ(program.ReadRegister(WORD(0x0128 + k % 3)), -1);
    std::vector<long> requests;
    for (int k = 0; k < 4; ++k) {
        const long before = drive.Requests();
        EXPECT_EQ(program.ReadRegister(0x0200), VirtualDrive::ValueOf(0x0200)) << k;
        requests.push_back(drive.Requests() - before);
    }
    EXPECT_GT(requests.front(), 1) << "the answers owed are asked past";
    EXPECT_EQ(requests.back(), 1);
    EXPECT_EQ(requests[2], 1);
}

}  // namespace
