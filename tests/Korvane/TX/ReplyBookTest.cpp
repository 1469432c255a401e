// The reply book at memory speed: on its own, fed bytes and requests with the times a port would
// give them; and under the codec's own loop, on a line that plays a drive on a virtual clock and
// a program that can be frozen at any look.
#include "TX/LinkLine.h"
#include "TX/ModbusRTU.h"
#include "TX/ReplyBook.h"
#include "TX/SeriesPort.h"
#include "VirtualLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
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

Book::Request Write(WORD address, WORD value, Time sentFrom, DWORD windowMs = 116)
{
    const Bytes b = WithCrc({kStation, 0x26, BYTE(address >> 8), BYTE(address & 0xFF), BYTE(value >> 8), BYTE(value & 0xFF)});
    Book::Request r = Book::MakeRequest(Book::Kind::Write16, b.data(), DWORD(b.size()));
    r.sentFrom = sentFrom;
    r.sentAt = sentFrom;
    r.windowMs = windowMs;
    return r;
}

// A one-register write's acknowledgement repeats the request: it answers the write of its
// register and value, never an earlier write of another value to the same register still waiting
// for its own (a stop pressed while the release before it goes unanswered), and the book keeps
// the value the drive acknowledged. Such a write need not wait for the line to settle: nothing on
// it can be taken for its answer.
TEST(ReplyBook, AOneRegisterWritesAcknowledgementAnswersOnlyTheWriteOfItsValue)
{
    constexpr int kBaud = 57600;
    constexpr WORD kReg = 0x0806;
    const struct {
        const char *what;
        WORD earlier;  // the value of the write still on the line before ours
        WORD ours;
        WORD acknowledged;  // the value the reply repeats
        bool answersOurs;
    } cases[] = {
        {"the stop's own acknowledgement over an unanswered release", 0, 1, 1, true},
        {"the release's late acknowledgement while the stop waits", 0, 1, 0, false},
        {"the release's own over an unanswered stop", 1, 0, 0, true},
        {"a try of the same write answered", 1, 1, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Book book;
        book.SetBaud(kBaud);
        Time now = kStart;
        Book::Request earlier = Write(kReg, c.earlier, now);
        book.Begin(earlier);
        book.Sent(earlier);
        now += milliseconds(120);
        book.Looked(now);
        Book::Request ours = Write(kReg, c.ours, now);
        book.Begin(ours);
        EXPECT_TRUE(book.AnswerIsUnmistakable(ours)) << "the write waits for an answer that cannot be taken for its own";
        book.Sent(ours);
        const Bytes ack = WithCrc({kStation, 0x26, BYTE(kReg >> 8), BYTE(kReg & 0xFF), BYTE(c.acknowledged >> 8),
                                   BYTE(c.acknowledged & 0xFF)});
        now += milliseconds(10);
        book.Heard(ack.data(), ack.size(), now);
        book.Looked(now + milliseconds(4));
        BYTE got[16] = {};
        DWORD length = 0;
        EXPECT_EQ(book.Book(&ours, got, &length, Book::Ending::AfterQuiet), c.answersOurs);
        EXPECT_EQ(book.WriteAcknowledged(kReg).value, c.acknowledged) << "the book keeps another value than the drive's";
        // A try's answer goes to the first try of the write, from whose sending the drive had it.
        const bool toEarlier = !c.answersOurs || c.earlier == c.ours;
        EXPECT_EQ(book.WriteAcknowledged(kReg).sentFrom, toEarlier ? earlier.sentFrom : ours.sentFrom);
        if (c.answersOurs) {
            EXPECT_EQ(length, 8u);
            // Behind a try answered, the later try's own answer may still come.
            EXPECT_EQ(book.RequestsOnLine(), c.earlier == c.ours ? 1u : 0u);
        } else {
            EXPECT_EQ(book.RequestsOnLine(), 1u) << "our write no longer waits for its own answer";
            EXPECT_TRUE(book.WriteOnLine(kReg));
        }
    }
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

using vline::FrozenProgram;
using vline::VirtualDrive;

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

// The book's known limit, and where its guarantee holds (docs/platform.md, "Late replies"). A
// drive late within its window, or later but within the late allowance, never gives a read
// another register's value (the late reads fail and are asked again); nor does a drive held up
// for a while (its thread starved) that then answers what it was asked meanwhile in turn, however
// many answers behind. A drive that stays behind, every answer later than any allowance, does:
// once as many answers as the book counts owed are on their way, a read takes the oldest of them
// for its own. Those runs are counted and printed, not judged.
TEST(ReplyBook, WhereTheBookHoldsAgainstADriveThatFallsBehind)
{
    constexpr int kBaud = 57600;
    const auto pastAnyAllowance =
        milliseconds(CModbusRTU::kRegisterTimeoutMs + CSeriesPort::GetFrameTime(8, kBaud) + CModbusRTU::kLateAllowanceMs);
    const auto readAll = [](VirtualDrive &drive, FrozenProgram &program, int &read) {
        int wrong = 0;
        for (WORD address = 0x0128; address < 0x0128 + 24; ++address) {
            const int value = program.ReadRegister(address);
            read += value >= 0;
            wrong += value >= 0 && value != VirtualDrive::ValueOf(address);
        }
        return wrong;
    };

    // Late by the same time on every answer, up to just inside the allowance.
    int readLate = 0;
    for (int lateMs = 0; milliseconds(lateMs) < pastAnyAllowance; lateMs += 50) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            VirtualDrive drive(kBaud, seed);
            drive.AnswerPromptly();
            drive.LateBy(milliseconds(lateMs));
            FrozenProgram program(drive, kBaud, -1, false);
            EXPECT_EQ(readAll(drive, program, readLate), 0) << "late by " << lateMs << " ms, seed " << seed;
        }
    }
    EXPECT_GT(readLate, 0);

    // Held up, then answering the backlog in turn.
    int readAfterStall = 0;
    long mostBehind = 0;
    for (int stallMs = 100; stallMs <= 6000; stallMs += 25) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            VirtualDrive drive(kBaud, seed);
            drive.AnswerPromptly();
            FrozenProgram program(drive, kBaud, -1, false);
            ASSERT_EQ(program.ReadRegister(0x0127), VirtualDrive::ValueOf(0x0127));
            const vline::Time from = program.Line().Now();
            const vline::Time until = from + milliseconds(stallMs);
            drive.StallUntil(until);
            EXPECT_EQ(readAll(drive, program, readAfterStall), 0) << "held up " << stallMs << " ms, seed " << seed;
            // The answers it fell behind by: those of the requests sent while it was held up that
            // came later than any allowance.
            long behind = 0;
            for (const VirtualDrive::Sent &r : drive.Log())
                behind += r.at >= from && r.at + pastAnyAllowance < until;
            mostBehind = std::max(mostBehind, behind);
        }
    }
    EXPECT_GT(readAfterStall, 0);
    EXPECT_GT(mostBehind, CReplyBook::kMostOwed) << "no run fell behind by more than the book counts";

    // The limit: behind for good, every answer later than any allowance. A read takes another's
    // value only once more requests than the book counts owed went out, and the value it takes is
    // an older request's answer (a register read before it in the run), never one made up.
    int readBehind = 0, wrongBehind = 0;
    for (int lateMs = 800; lateMs <= 3000; lateMs += 100) {
        SCOPED_TRACE(lateMs);
        VirtualDrive drive(kBaud, 1);
        drive.AnswerPromptly();
        drive.LateBy(milliseconds(lateMs));
        FrozenProgram program(drive, kBaud, -1, false);
        for (WORD address = 0x0128; address < 0x0128 + 24; ++address) {
            const int value = program.ReadRegister(address);
            readBehind += value >= 0;
            if (value < 0 || value == VirtualDrive::ValueOf(address))
                continue;
            ++wrongBehind;
            EXPECT_GT(drive.Requests(), CReplyBook::kMostOwed) << "register " << std::hex << address;
            bool older = false;
            for (WORD earlier = 0x0128; earlier < address; ++earlier)
                older = older || value == VirtualDrive::ValueOf(earlier);
            EXPECT_TRUE(older) << "register " << std::hex << address << " took " << value;
        }
    }
    EXPECT_GT(readBehind, 0);
    std::printf("late within the allowance: %d values read; after a hold-up of up to %ld answers: %d; "
                "behind for good past any allowance: %d of %d values another register's\n",
                readLate, mostBehind, readAfterStall, wrongBehind, readBehind);
}

// ---- The codec's own loop where a window or a silence is the subject -------------------------

// A relay that loses a read's answer and at once repeats the reply it held from the read before:
// the copy is whole sooner than any answer to the request could cross the line, so it is refused
// and the register read again.
TEST(LinkOnVirtualLine, ACopyOfTheLastReplySoonerThanTheLineAllowsIsReadAgain)
{
    constexpr int kSlowBaud = 2400;
    VirtualDrive drive(kSlowBaud, 1);
    drive.AnswerPromptly();
    FrozenProgram program(drive, kSlowBaud, -1, false);
    const WORD registers[] = {0x0937, 0x0102, 0x0938, 0x0103};
    for (int n = 0; n < 8; ++n) {
        const WORD address = registers[n % 4];
        SCOPED_TRACE(n);
        const bool copied = n % 2 == 1;
        if (copied)
            drive.CopyLastReplyNext();
        const std::size_t strays = program.Codec().StrayReplies();
        const long before = drive.Requests();
        EXPECT_EQ(program.ReadRegister(address), VirtualDrive::ValueOf(address));
        if (copied) {
            EXPECT_EQ(program.Codec().StrayReplies(), strays + 1) << "the copy was taken for an answer";
            EXPECT_GE(drive.Requests() - before, 2) << "the register is asked again";
        }
    }
}

// After a request that went unanswered, a different request waits for the line to settle (the
// silent request's window and the late allowance), except a write to another register (its
// acknowledgement names its register: an emergency stop goes out at once) and a call that may
// not wait (the GUI thread's), whose reply is then taken only when it can be no other's.
TEST(LinkOnVirtualLine, WritesAndCallsThatMayNotWaitGoOutWithoutSettling)
{
    constexpr int kBaud = 57600;
    // The time from the silent request to the next request of the call after it.
    const auto gapAfterSilence = [](const std::function<void(FrozenProgram &)> &next, VirtualDrive &drive) {
        FrozenProgram program(drive, kBaud, -1, false);
        drive.AnswerPromptly();
        drive.SilenceFor(1);
        EXPECT_EQ(program.ReadRegister(0x0102), -1);
        const std::size_t silent = drive.Log().size();
        next(program);
        const auto &log = drive.Log();
        EXPECT_GT(log.size(), silent) << "the call after the silence went out";
        return log.size() <= silent ? milliseconds::max()
                                    : std::chrono::duration_cast<milliseconds>(log[silent].at - log[silent - 1].at);
    };
    const auto settled = milliseconds(CModbusRTU::kRegisterTimeoutMs + CSeriesPort::GetFrameTime(8, kBaud) +
                                      CModbusRTU::kLateAllowanceMs);
    {
        VirtualDrive drive(kBaud, 1);
        int value = -1;
        EXPECT_GE(gapAfterSilence([&](FrozenProgram &p) { value = p.ReadRegister(0x0103); }, drive), settled)
            << "a read waits";
        EXPECT_EQ(value, VirtualDrive::ValueOf(0x0103));
    }
    {
        VirtualDrive drive(kBaud, 2);
        BOOL written = FALSE;
        const auto write = [&](FrozenProgram &p) { written = p.Codec().WriteRegister(5, &p.Line(), vline::kStation, 0x0608); };
        EXPECT_LT(gapAfterSilence(write, drive), settled) << "a write goes at once";
        EXPECT_TRUE(written);
        EXPECT_EQ(drive.Value(0x0608), 5);
    }
    {
        VirtualDrive drive(kBaud, 3);
        int value = -1;
        const auto read = [&](FrozenProgram &p) {
            p.Codec().SetMaySettle(false);
            value = p.ReadRegister(0x0103);
        };
        EXPECT_LT(gapAfterSilence(read, drive), settled) << "a call that may not wait";
        EXPECT_TRUE(value == -1 || value == VirtualDrive::ValueOf(0x0103)) << std::hex << value;
    }
}

// After silent exchanges the drive's first valid reply is taken when it can only answer the
// call: a retry of the same request, or a write (its reply names its register). A read of
// another register goes out at once; its prompt answer goes to the silent tries in turn (they
// may be answered late), and the read is asked again until a reply is its own: the call
// succeeds, no try of it is left unanswered in vain, also with the tries of an earlier run of
// the same register still on the line. The line counts as silent until something comes.
TEST(LinkOnVirtualLine, FirstReplyAfterSilenceIsTakenWhenItCanOnlyBeOurs)
{
    constexpr int kBaud = 57600;
    const struct {
        const char *what;
        bool write;
        WORD address;
        // Before: the same register silent twice and then answered, so that the tries of that
        // earlier run may still be answered late as well.
        bool earlierRun = false;
    } cases[] = {
        {"same request", false, 0x0102},
        {"a write", true, 0x0608},
        {"another register", false, 0x0103},
        {"another register, an earlier run's tries still owed", false, 0x0103, true},
    };
    unsigned seed = 11;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        VirtualDrive drive(kBaud, ++seed);
        drive.AnswerPromptly();
        FrozenProgram program(drive, kBaud, -1, false);
        CModbusRTU &codec = program.Codec();
        if (c.earlierRun) {
            drive.SilenceFor(2);
            EXPECT_EQ(program.ReadRegister(0x0102), -1);
            EXPECT_EQ(program.ReadRegister(0x0102), -1);
            EXPECT_EQ(program.ReadRegister(0x0102), VirtualDrive::ValueOf(0x0102)) << std::hex << codec.m_dwLastError;
        }
        drive.SilenceFor(2);
        EXPECT_EQ(program.ReadRegister(0x0102), -1);
        EXPECT_FALSE(codec.IsDriveAbsent());
        EXPECT_EQ(program.ReadRegister(0x0102), -1);
        EXPECT_TRUE(codec.IsLineSilent());
        drive.ClearLog();
        if (c.write) {
            EXPECT_TRUE(codec.WriteRegister(3, &program.Line(), vline::kStation, c.address)) << std::hex << codec.m_dwLastError;
            EXPECT_EQ(drive.Value(c.address), 3);
        } else {
            EXPECT_EQ(program.ReadRegister(c.address), VirtualDrive::ValueOf(c.address)) << std::hex << codec.m_dwLastError;
        }
        // One send, and one more for each try still on the line that its answers went to.
        EXPECT_LE(drive.Log().size(), c.earlierRun ? 5u : 3u);
        EXPECT_FALSE(codec.IsLineSilent());
        EXPECT_FALSE(codec.IsDriveAbsent());
    }
}

// The link's verdict that the drive is lost, made at the end of whichever exchange finds the
// drive silent past the loss allowance, counted from the first request of the silence: never
// before it (a silence shorter than the allowance, or a drive whose answers come, however late, is
// no loss), and at the first exchange that ends past it, so the verdict comes within the
// allowance and one exchange. Reads of several registers in turn, as pages read.
TEST(LinkOnVirtualLine, TheDriveIsLostAtTheFirstExchangePastTheAllowanceOfSilence)
{
    constexpr int kBaud = 57600;
    const auto allowance = std::chrono::milliseconds(CModbusRTU::kLossAllowanceMs);
    const struct {
        const char *what;
        int silentRequests;  // -1: silent from then on
        std::chrono::milliseconds lateBy;
        bool lost;
    } cases[] = {
        {"silent from then on", -1, std::chrono::milliseconds(0), true},
        {"silent for less than the allowance", 4, std::chrono::milliseconds(0), false},
        {"every answer late", 0, std::chrono::milliseconds(CModbusRTU::kLateAllowanceMs + 200), false},
    };
    unsigned seed = 40;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        VirtualDrive drive(kBaud, ++seed);
        drive.AnswerPromptly();
        FrozenProgram program(drive, kBaud, -1, false);
        CModbusRTU &codec = program.Codec();
        std::vector<vline::Time> lost;
        codec.SetLossVerdict([&] { lost.push_back(program.Line().Now()); });
        for (WORD a = 0x0100; a < 0x0104; ++a)
            ASSERT_EQ(program.ReadRegister(a), VirtualDrive::ValueOf(a));
        drive.SilenceFor(c.silentRequests < 0 ? 1 << 20 : c.silentRequests);
        drive.LateBy(c.lateBy);
        drive.ClearLog();
        const vline::Time silenceFrom = program.Line().Now();
        for (int i = 0; i < 40 && lost.empty(); ++i)
            program.ReadRegister(WORD(0x0100 + i % 4));
        if (!c.lost) {
            EXPECT_TRUE(lost.empty()) << "lost after "
                                      << std::chrono::duration_cast<std::chrono::milliseconds>(lost[0] - silenceFrom).count() << " ms";
            continue;
        }
        ASSERT_EQ(lost.size(), 1u);
        ASSERT_FALSE(drive.Log().empty());
        const vline::Time firstSilent = drive.Log().front().at;
        EXPECT_GE(lost[0] - firstSilent, allowance);
        // The exchange that found it was the first to end past the allowance: the one before it
        // ended inside.
        const vline::Time lastSent = drive.Log().back().at;
        EXPECT_LT(lastSent - firstSilent, allowance);
        EXPECT_LT(lost[0] - firstSilent, allowance + std::chrono::milliseconds(CModbusRTU::kRegisterTimeoutMs + 50));
    }
}

// The line goes (the adapter pulled) while a call is under way: once a request of it went out, the
// call failed unanswered (the drive may have had it), never as a request that was not sent, also
// when the call asked again and the line took its next try no more (a read after silent ones, whose
// first answer went to them); a call whose line had gone before its request sent nothing, and
// says so.
TEST(LinkOnVirtualLine, ALineGoneAfterARequestWentIsNoAnswerNotARequestUnsent)
{
    constexpr int kBaud = 57600;
    const struct {
        const char *what;
        bool write;
        int writes;  // the requests of the call the line takes before it goes
    } cases[] = {
        {"a read asked again", false, 1},
        {"a write", true, 1},
        {"a read, gone before it", false, 0},
        {"a write, gone before it", true, 0},
    };
    unsigned seed = 40;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        VirtualDrive drive(kBaud, ++seed);
        drive.AnswerPromptly();
        FrozenProgram program(drive, kBaud, -1, false);
        CModbusRTU &codec = program.Codec();
        // Two silent reads: the next read goes at once, and its answer goes to them in turn.
        drive.SilenceFor(2);
        EXPECT_EQ(program.ReadRegister(0x0102), -1);
        EXPECT_EQ(program.ReadRegister(0x0102), -1);
        drive.ClearLog();
        // The write's answer does not come before the line goes.
        if (c.write)
            drive.SilenceFor(1);
        program.Line().GoneAfterWrites(c.writes);
        const bool ok = c.write ? codec.WriteRegister(3, &program.Line(), vline::kStation, 0x0608) != FALSE
                                : program.ReadRegister(0x0103) != -1;
        EXPECT_FALSE(ok);
        EXPECT_EQ(drive.Log().size(), std::size_t(c.writes));
        EXPECT_EQ(codec.LastCallSent(), c.writes > 0);
        if (c.writes > 0) {
            EXPECT_EQ(codec.m_dwLastError, CModbusRTU::kErrBadReply);
            EXPECT_TRUE(codec.LastVerdict() == CModbusRTU::Verdict::NoAnswer || codec.LastVerdict() == CModbusRTU::Verdict::DriveGone);
        } else {
            EXPECT_EQ(codec.m_dwLastError, CModbusRTU::kErrShortWrite);
            EXPECT_EQ(codec.LastVerdict(), CModbusRTU::Verdict::Other);
        }
    }
}

// A register whose value changes on every read (a speed, a position), read again and again after
// one glitch of each kind: every read after the glitch succeeds with a value the drive gave after
// the one before; the same register alone, and in turn with two others as a monitor reads them.
TEST(LinkOnVirtualLine, ChangingValuesAreReadAfterAGlitch)
{
    constexpr int kBaud = 57600;
    constexpr WORD kMoving[] = {0x0900, 0x0901, 0x0902};
    using G = VirtualDrive::Glitch;
    // Past the window by as much as a starved drive's answer: it comes while the next reads go.
    const auto late = milliseconds(CModbusRTU::kRegisterTimeoutMs + 40);
    const struct {
        const char *what;
        G glitch;
    } glitches[] = {{"silence", G::None}, {"damaged", G::Damaged}, {"late", G::Late}, {"noise", G::Garbage}};
    for (int registers : {1, 3}) {
        for (const auto &g : glitches) {
            SCOPED_TRACE(testing::Message() << registers << " registers, " << g.what);
            VirtualDrive drive(kBaud, 7);
            drive.AnswerPromptly();
            std::map<WORD, int> served;
            drive.ServeReads([&served](WORD a) { return WORD(++served[a] + 0x100 * (a & 0xF)); });
            FrozenProgram program(drive, kBaud, -1, false);
            if (g.glitch == G::None)
                drive.SilenceFor(1);
            else
                drive.GlitchNext(g.glitch, late);
            program.ReadRegister(kMoving[0]);  // the glitch
            std::map<WORD, int> last;
            for (int n = 0; n < 200; ++n) {
                const WORD a = kMoving[n % registers];
                const int before = served[a];
                const int value = program.ReadRegister(a);
                ASSERT_GE(value, 0) << "read " << n << " failed";
                const int count = value - 0x100 * (a & 0xF);
                // Given after the call began, or the last one given before it: never one older.
                EXPECT_GE(count, before) << "read " << n;
                EXPECT_GT(count, last[a]) << "read " << n;
                last[a] = count;
            }
        }
    }
}

// A reply that comes after its read's window answers a retry of that same read; it never answers a
// read of another register: the read that gave up took nothing, each read after it gives its own
// register's value or fails, and a third read after them is not given what was still on its way.
TEST(LinkOnVirtualLine, ALateReplyAnswersOnlyItsTwin)
{
    constexpr int kBaud = 57600;
    const auto window = milliseconds(CModbusRTU::kRegisterTimeoutMs);
    for (const milliseconds late : {window + milliseconds(40), milliseconds(130), milliseconds(180), milliseconds(260)}) {
        for (bool same : {true, false}) {
            SCOPED_TRACE(testing::Message() << late.count() << " ms late, " << (same ? "same" : "other"));
            VirtualDrive drive(kBaud, 3);
            drive.AnswerPromptly();
            FrozenProgram program(drive, kBaud, -1, false);
            drive.GlitchNext(VirtualDrive::Glitch::Late, late);
            EXPECT_EQ(program.ReadRegister(0x0102), -1) << "the late reply was waited for past the window";
            const WORD next = same ? 0x0102 : 0x092B;
            int value = -1;
            for (int attempt = 0; attempt < 8 && value < 0; ++attempt) {
                value = program.ReadRegister(next);
                EXPECT_TRUE(value == -1 || value == VirtualDrive::ValueOf(next)) << std::hex << value;
            }
            EXPECT_EQ(value, VirtualDrive::ValueOf(next));
            value = -1;
            for (int attempt = 0; attempt < 6 && value < 0; ++attempt) {
                value = program.ReadRegister(0x0937);
                EXPECT_TRUE(value == -1 || value == VirtualDrive::ValueOf(0x0937)) << std::hex << value;
            }
            EXPECT_EQ(value, VirtualDrive::ValueOf(0x0937));
        }
    }
}

// Read n of a run as callers make it: up to three calls, every third read 32 bits wide. Counts
// the values taken and those that are not the register's own; a failed call writes no value.
void ReadAsCallersDo(FrozenProgram &program, int n, WORD address, int &taken, int &wrong)
{
    CModbusRTU &codec = program.Codec();
    const bool wide = n % 3 == 2;
    const int right = wide ? (VirtualDrive::ValueOf(address) << 16) | VirtualDrive::ValueOf(WORD(address + 1))
                           : VirtualDrive::ValueOf(address);
    for (int attempt = 0; attempt < 3; ++attempt) {
        int value = 0x5A5A5A5A;
        const BOOL ok = wide ? codec.ReadRegister32(address, &program.Line(), vline::kStation, &value, FALSE)
                             : codec.ReadRegister(address, &program.Line(), vline::kStation, &value);
        if (!ok) {
            EXPECT_EQ(value, 0x5A5A5A5A) << "failed read " << n << " wrote a value";
            continue;
        }
        ++taken;
        if (value != right && ++wrong <= 5)
            ADD_FAILURE() << "read " << n << ": register " << std::hex << address << " gave " << value << " for " << right;
        return;
    }
}

// Every kind of fault the line shows, met again and again in a run of reads of different
// registers (every third one 32 bits wide, each with up to three calls as callers make them) at
// the codec's own reply windows: a read that fails fails, none ever returns a value its register
// does not hold, and the line comes back after each fault.
TEST(LinkOnVirtualLine, NoFaultOfTheLineGivesAnotherRegistersValue)
{
    constexpr int kBaud = 57600;
    constexpr WORD kFirst = 0x0400;
    constexpr int kRegisters = 24;
    using G = VirtualDrive::Glitch;
    const auto window = milliseconds(CModbusRTU::kRegisterTimeoutMs);
    const struct {
        const char *what;
        G glitch;
        milliseconds late;
    } kinds[] = {
        {"late, just past the window", G::Late, window + milliseconds(40)}, {"late by 180 ms", G::Late, milliseconds(180)},
        {"late by 290 ms", G::Late, milliseconds(290)},                     {"silent", G::None, {}},
        {"bad CRC", G::Damaged, {}},                                        {"wrong byte count", G::WrongByteCount, {}},
        {"wrong station", G::WrongStation, {}},                             {"wrong function", G::WrongFunction, {}},
        {"garbage", G::Garbage, {}},
    };
    constexpr int kReads = 120;
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.what);
        VirtualDrive drive(kBaud, 11);
        drive.AnswerPromptly();
        FrozenProgram program(drive, kBaud, -1, false);
        int taken = 0, wrong = 0;
        for (int n = 0; n < kReads; ++n) {
            if (n % 3 == 0) {
                if (k.glitch == G::None)
                    drive.SilenceFor(1);
                else
                    drive.GlitchNext(k.glitch, k.late);
            }
            const WORD address = WORD(kFirst + (n * 7) % kRegisters);
            ReadAsCallersDo(program, n, address, taken, wrong);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GE(taken, kReads * 2 / 3) << "the line did not come back after each fault";
    }
}

// Reply windows far shorter than the program's own: a late answer comes after several further
// requests have gone out unanswered, each of which a retry might take it for. Over a long run of
// reads of different registers (every third one 32 bits wide, each with up to three calls as
// callers make them), with late answers of every lateness up to 300 ms, no read returns a value
// its register does not hold, and most reads succeed in the end.
TEST(LinkOnVirtualLine, LateAnswersPastShortWindowsNeverGiveAnotherRegistersValue)
{
    constexpr int kBaud = 57600;
    constexpr WORD kFirst = 0x0200;
    constexpr int kRegisters = 40;
    constexpr DWORD kWindowMs = 20;
    // 0: just past the window; the rest: milliseconds after the request.
    const int delays[] = {0, 30, 90, 110, 130, 160, 190, 210, 240, 270, 300};
    VirtualDrive drive(kBaud, 5);
    drive.AnswerPromptly();
    FrozenProgram program(drive, kBaud, -1, false);
    program.Codec().SetReplyTimeouts(kWindowMs, 2 * kWindowMs);
    const int reads = int(14 * std::size(delays) * 3);
    int taken = 0, wrong = 0;
    std::size_t nextDelay = 0;
    for (int n = 0; n < reads; ++n) {
        if (n % 14 == 0) {
            const int delay = delays[nextDelay++ % std::size(delays)];
            drive.GlitchNext(VirtualDrive::Glitch::Late, milliseconds(delay ? delay : int(kWindowMs) + 5));
        }
        const WORD address = WORD(kFirst + (n * 7) % kRegisters);
        ReadAsCallersDo(program, n, address, taken, wrong);
    }
    EXPECT_EQ(wrong, 0);
    // A late answer costs the reads that go out while it is awaited, no more.
    EXPECT_GT(taken, reads * 3 / 4);
}

}  // namespace
