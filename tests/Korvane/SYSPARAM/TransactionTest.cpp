// The transaction methods pages reach the drive through: each owns the link lock for its own
// transaction, and a busy link is met by the wait the caller chose.
#include "support/ReplyWindows.h"
#include "SysParamFixture.h"

#include "DriveRuns.h"
#include "Registers.h"
#include "SYSPARAM/SysParam.h"
#include "SimDrive.h"
#include "support/PumpUntil.h"
#include "support/SimLine.h"
#include "TX/SeriesPort.h"

#include "platform/BlockingCheck.h"
#include "platform/Messages.h"

#include <poll.h>
#include <optional>
#include <QCoreApplication>
#include <QWidget>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

namespace {

using Wait = CSysParam::LinkWait;

class TransactionTest : public SysParamFixture {
protected:
    void SetUp() override
    {
        SysParamFixture::SetUp();
        ASSERT_TRUE(m_sim.Start());
        m_sim.Seed({{0x0300, 0}, {0x0301, 0}, {0x0102, 0x0102}});
        m_sys = std::make_unique<CSysParam>(m_dbPath);
        ASSERT_TRUE(OpenPortOnSim(*m_sys, m_sim));
    }
    void TearDown() override
    {
        m_sys.reset();
        m_sim.Stop();
        SysParamFixture::TearDown();
    }

    // Holds the link lock on another thread until Release.
    void HoldLinkElsewhere()
    {
        std::promise<void> held;
        auto heldFuture = held.get_future();
        m_holder = std::thread([this, &held] {
            std::lock_guard lock(m_sys->m_csSerial);
            held.set_value();
            m_release.get_future().wait();
        });
        heldFuture.wait();
    }
    void Release()
    {
        m_release.set_value();
        m_holder.join();
    }

    SimDrive m_sim;
    std::unique_ptr<CSysParam> m_sys;
    std::thread m_holder;
    std::promise<void> m_release;
};

TEST_F(TransactionTest, EachKindReachesTheDrive)
{
    // Windows longer than the codec's own: one try each, which a drive starved of time on a busy
    // machine still answers within them. What reaches the drive is judged, not how soon.
    ::UsePatientWindows(m_sys->m_ModbusRTU);
    int value = 0;
    EXPECT_TRUE(m_sys->WriteReg32(0x0300, 0x12345678u));
    EXPECT_EQ(m_sim.GetRegister32(0x0300), 0x12345678u);
    EXPECT_TRUE(m_sys->ReadReg32(0x0300, &value));
    EXPECT_EQ(value, 0x12345678);
    EXPECT_TRUE(m_sys->WriteReg(0x0301, 7));
    EXPECT_TRUE(m_sys->ReadReg(0x0301, &value));
    EXPECT_EQ(value, 7);

    std::vector<std::uint8_t> memory(2 * 128, 0x33);
    m_sim.SetBlockMemory(memory);
    BYTE block[128] = {};
    EXPECT_TRUE(m_sys->ReadBlock(1, block));
    EXPECT_EQ(block[0], 0x33);

    BYTE frame[8] = {0xFA, 0x23, 0x01, 0x02, 0x00, 0x01};
    const WORD crc = CModbusRTU::CRC16(frame, 6);
    frame[6] = BYTE(crc & 0xFF);
    frame[7] = BYTE(crc >> 8);
    BYTE reply[32] = {};
    EXPECT_EQ(m_sys->RawTransaction(frame, 8, reply, sizeof reply, 7, kPatientWindowMs), 7u);
    EXPECT_EQ(reply[4], 0x02);

    // A failure names its cause; the drive's own code included.
    EXPECT_FALSE(m_sys->ReadReg(0x7777, &value));
    EXPECT_EQ(CSysParam::LastLinkError(), DWORD(SimDrive::kExUnknownRegister));
}

// Retries take the lock once per try, and the codec takes the answer to the retry at once.
TEST_F(TransactionTest, RetriesAfterAFailure)
{
    // Past the silent try, the retry is to be answered within its window however starved the
    // drive's thread: the windows are hang guards here, the count of tries is judged.
    ::UsePatientWindows(m_sys->m_ModbusRTU);
    SimDrive::Fault silent;
    silent.kind = SimDrive::FaultKind::Silence;
    m_sim.InjectFault(silent);
    int value = 0;
    EXPECT_TRUE(m_sys->ReadReg(0x0102, &value, Wait::Auto, 3));
    EXPECT_EQ(value, 0x0102);
    EXPECT_EQ(m_sim.Requests().size(), 2u);
}

// A write given several tries goes out again only while no try of it was acknowledged: an
// acknowledgement that comes after its try's window still ends the call, with success, and
// nothing more is sent (a second start would restart what the first started). A try that
// brought nothing at all is tried again; a drive that never answers gets every try.
TEST_F(TransactionTest, AWriteAcknowledgedLateIsNotSentAgain)
{
    const auto late = [](int function) {
        SimDrive::Fault f;
        f.kind = SimDrive::FaultKind::LateReply;
        f.function = function;
        return f;
    };
    SimDrive::Fault silentOnce;
    silentOnce.kind = SimDrive::FaultKind::Silence;
    const struct {
        const char *what;
        SimDrive::Fault fault;
        bool thirtyTwo;
        BOOL result;
        std::size_t sent;
        CModbusRTU::Verdict verdict = CModbusRTU::Verdict::Answered;
    } cases[] = {
        {"16 bits, acknowledged late", late(0x26), false, TRUE, 1},
        {"32 bits, acknowledged late", late(0x20), true, TRUE, 1},
        {"16 bits, first try unanswered", silentOnce, false, TRUE, 2},
        // The drive answered writes to this register before: two silences are its going.
        {"16 bits, never answered", SimDrive::Silent(0x26), false, FALSE, 4, CModbusRTU::Verdict::DriveGone},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_sim.ClearFaults();
        m_sim.InjectFault(c.fault);
        m_sim.ClearRequests();
        const BOOL ok = c.thirtyTwo ? m_sys->WriteReg32(0x0300, 0x00010002u, Wait::Block, 4)
                                    : m_sys->WriteReg(0x0300, 7, Wait::Block, 4);
        EXPECT_EQ(ok, c.result) << std::hex << CSysParam::LastLinkError();
        EXPECT_EQ(CSysParam::LastLinkVerdict(), c.verdict);
        // What a late acknowledgement of the last try still brings is let in before counting.
        m_sys->m_ModbusRTU.WriteAcknowledged(&m_sys->m_SeriesPort, 0x0300);
        // The drive logs a request when it reads it, in order: once it answered a read sent after
        // the write, every try of the write is in its log, however starved its thread.
        int marker = 0;
        EXPECT_TRUE(m_sys->ReadReg(0x0102, &marker, Wait::Block, 3));
        std::size_t sent = 0;
        for (const SimDrive::Request &r : m_sim.Requests())
            sent += r.bytes.size() >= 4 && (r.bytes[1] == 0x26 || r.bytes[1] == 0x20) && r.bytes[2] == 0x03 && r.bytes[3] == 0x00;
        EXPECT_EQ(sent, c.sent);
    }
    m_sim.ClearFaults();
}

// A write is told unsent for a closed port only when nothing of it went out. A try that went on
// the line and got no answer may have reached the drive: the port closed before the next try
// (the user's close, the adapter gone) ends the write with that try's error, never with the
// closed port's, or its caller would put the old value back while the drive may hold the new.
TEST_F(TransactionTest, APortClosedBetweenTriesLeavesTheWriteMayHaveReached)
{
    // The drive's silence on the first try lasts a patient window, in which the close is asked;
    // more tries than one are only a further guard on a starved machine.
    ::UsePatientWindows(m_sys->m_ModbusRTU);
    m_sim.InjectFault(SimDrive::Silent(0x26, 0x0300));
    m_sim.ClearRequests();
    const auto writesSeen = [this] {
        std::size_t n = 0;
        for (const SimDrive::Request &r : m_sim.Requests())
            n += r.bytes.size() >= 4 && r.bytes[1] == 0x26 && r.bytes[2] == 0x03 && r.bytes[3] == 0x00;
        return n;
    };
    struct Outcome {
        BOOL ok;
        DWORD error;
        CModbusRTU::Verdict verdict;
        bool unconfirmed;
    };
    auto write = std::async(std::launch::async, [this] {
        const BOOL ok = m_sys->WriteReg(0x0300, 7, Wait::Block, 3);
        return Outcome{ok, CSysParam::LastLinkError(), CSysParam::LastLinkVerdict(), CSysParam::LastWriteUnconfirmed()};
    });
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (writesSeen() == 0 && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(writesSeen(), 1u) << "the first try never reached the drive";
    m_sys->ClosePort();
    ASSERT_EQ(write.wait_until(guard), std::future_status::ready);
    const Outcome sent = write.get();
    EXPECT_FALSE(sent.ok);
    EXPECT_NE(sent.error, CSysParam::kErrPortClosed) << "a try that went out is told as never sent";
    EXPECT_NE(sent.error, 0u);
    EXPECT_TRUE(sent.verdict == CModbusRTU::Verdict::NoAnswer || sent.verdict == CModbusRTU::Verdict::DriveGone)
        << int(sent.verdict);
    EXPECT_TRUE(sent.unconfirmed) << "the write that may be in the drive is not told as unconfirmed";

    // A write that comes to the closed port sends nothing, and says so.
    const std::size_t before = writesSeen();
    EXPECT_FALSE(m_sys->WriteReg(0x0300, 8, Wait::Block, 3));
    EXPECT_EQ(CSysParam::LastLinkError(), CSysParam::kErrPortClosed);
    EXPECT_FALSE(CSysParam::LastWriteUnconfirmed()) << "a write never sent is told as maybe in the drive";
    EXPECT_EQ(CSysParam::LastLinkVerdict(), CModbusRTU::Verdict::Other);
    EXPECT_FALSE(m_sys->WriteReg32(0x0300, 0x00010002u, Wait::Block, 3));
    EXPECT_EQ(CSysParam::LastLinkError(), CSysParam::kErrPortClosed);
    EXPECT_EQ(writesSeen(), before);
    m_sim.ClearFaults();
}

// While the oscilloscope's stream holds the line, a user's write goes nowhere: whatever its try
// count, it fails at once, says so, and nothing reaches the drive. The drive's stream says the
// drive is there, never that it had a write.
TEST_F(TransactionTest, AWriteTheStreamHoldsBackIsNeverReportedWritten)
{
    ::UsePatientWindows(m_sys->m_ModbusRTU);
    m_sim.SetRegister32(0x0300, 0x00050006u);
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
    for (const int tries : {1, 2, 3, 5, 10}) {
        for (const bool thirtyTwo : {false, true}) {
            SCOPED_TRACE(std::to_string(tries) + (thirtyTwo ? " tries, 32 bits" : " tries, 16 bits"));
            m_sim.ClearRequests();
            m_ui->ClearCalls();
            const BOOL ok = thirtyTwo ? m_sys->WriteReg32(0x0300, 0x00010002u, Wait::Block, tries)
                                      : m_sys->WriteReg(0x0300, 7, Wait::Block, tries);
            EXPECT_FALSE(ok);
            EXPECT_EQ(CSysParam::LastLinkError(), CSysParam::kErrDriveStreaming);
            EXPECT_TRUE(m_sim.Requests().empty());
            EXPECT_EQ(m_sim.GetRegister32(0x0300), 0x00050006u);
            EXPECT_EQ(m_ui->Texts(platform::ScriptedUiServices::Kind::Notice).size(), 1);
        }
    }
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
    // The line free again, the same write goes out and is acknowledged.
    EXPECT_TRUE(m_sys->WriteReg(0x0300, 7, Wait::Block, 3));
}

// A read or write a roll's hold refuses while that hold ends (the roll's stop is on its way, its
// last frames pass) goes out once the line is free, on a worker: one that may wait waits for the
// line, and the line is freed only once that wait has begun (the stream's end reaches a waiter); one
// holding the link (a periodic reader) does not wait, and goes again only when the line was freed
// between the refusal and its next look (freed there, in that order every run). While the roll
// still streams, or on the GUI thread (the hold's end comes through it), it is refused with
// nothing sent.
TEST_F(TransactionTest, ATransactionHeldBackByAnEndingHoldGoesOutOnceTheLineIsFree)
{
    ::UsePatientWindows(m_sys->m_ModbusRTU);
    const struct {
        const char *what;
        bool write;
        bool ending;
        bool onWorker;
        bool holdingLink;
        bool done;
    } cases[] = {
        {"a worker's read while the hold ends", false, true, true, false, true},
        {"a worker's write while the hold ends", true, true, true, false, true},
        {"a read of a worker holding the link while the hold ends", false, true, true, true, true},
        {"a worker's read while the roll streams", false, false, true, false, false},
        {"the GUI thread's read while the hold ends", false, true, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_sim.SetRegister(0x0300, 0x1234);
        m_sim.ClearRequests();
        m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
        m_sys->SetStreamHoldEnding(c.ending);
        int value = 0;
        DWORD error = 0;
        const auto transact = [&] {
            std::optional<CSysParam::LinkHold> hold;
            if (c.holdingLink)
                hold.emplace(*m_sys, Wait::Periodic);
            const BOOL ok = c.write ? m_sys->WriteReg(0x0300, 0x4321, Wait::Block, 1)
                                    : m_sys->ReadReg(0x0300, &value, Wait::Block, 1);
            error = CSysParam::LastLinkError();
            return ok;
        };
        BOOL ok = FALSE;
        if (c.onWorker && c.ending) {
            std::atomic<int> refusals{0};
            std::atomic<int> waits{0};
            const auto streamEnds = [&] { m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, false); };
            CSysParam::SetHoldRefusalSeen([&] {
                // The stream's tail passes between the refusal and the next look of one that
                // does not wait.
                if (refusals++ == 0 && c.holdingLink)
                    streamEnds();
            });
            CSysParam::SetLineWaitBegun([&] {
                if (waits++ == 0)
                    streamEnds();
            });
            auto worker = std::async(std::launch::async, transact);
            // A refused write tells the user through the GUI thread: it keeps turning meanwhile.
            while (worker.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
                QCoreApplication::processEvents();
            ok = worker.get();
            CSysParam::SetHoldRefusalSeen({});
            CSysParam::SetLineWaitBegun({});
            streamEnds();
            EXPECT_GE(refusals.load(), 1) << "the first try was not refused by the hold";
            EXPECT_EQ(waits.load(), c.holdingLink ? 0 : 1) << "a worker that may wait did not wait for the line";
        } else {
            ok = c.onWorker ? std::async(std::launch::async, transact).get() : transact();
            m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
        }
        EXPECT_EQ(ok != FALSE, c.done);
        if (c.done) {
            EXPECT_EQ(c.write ? int(m_sim.GetRegister(0x0300)) : value, c.write ? 0x4321 : 0x1234);
            EXPECT_EQ(m_sim.Requests().size(), 1u);
        } else {
            EXPECT_EQ(error, CSysParam::kErrDriveStreaming);
            EXPECT_TRUE(m_sim.Requests().empty());
        }
    }
    m_sys->SetStreamHoldEnding(false);
}

// A stop the drive does not answer is not taken, on a line the stream holds (the stop passes the
// hold for every try and for its late acknowledgement) and on a free one: the owed stop stays
// owed, every try of it went out, and nothing was told done.
// Where a write stands among the stops: the user's press it carries, or, with none, where it is
// asked of the link. A stop pressed after the press refuses it (also once released again), a
// press made after the stop is the user's new word, the page's leaving refuses what was pressed on
// it but not what is pressed on it after its return, and a return to rest is never refused.
TEST_F(TransactionTest, AWriteGoesOnlyWhereItsPressStandsAmongTheStopsAndInItsPagesLife)
{
    struct Case
    {
        const char *what;
        std::function<DWORD(std::function<BOOL()> write)> run;  // the write's error, 0 when it went
        DWORD refusal;
    };
    const auto outcome = [](const std::function<BOOL()> &write) { return write() ? DWORD(0) : CSysParam::LastLinkError(); };
    const auto stop = [] { driveruns::SetEmergencyStop(true); };
    const auto release = [] { driveruns::SetEmergencyStop(false); };
    const Case cases[] = {
        {"pressed before a stop", [&](auto write) {
             const driveruns::Press press = driveruns::PressNow();
             stop();
             const driveruns::PressScope pressed(press);
             return outcome(write);
         }, driveruns::kErrEmergencyStop},
        {"pressed before a stop released again", [&](auto write) {
             const driveruns::Press press = driveruns::PressNow();
             stop();
             release();
             const driveruns::PressScope pressed(press);
             return outcome(write);
         }, driveruns::kErrEmergencyStop},
        {"pressed after the stop", [&](auto write) {
             stop();
             const driveruns::PressScope pressed(driveruns::PressNow());
             return outcome(write);
         }, 0},
        {"asked with no press after the stop", [&](auto write) {
             stop();
             return outcome(write);
         }, 0},
        {"a return to rest pressed before a stop", [&](auto write) {
             const driveruns::Press press = driveruns::PressNow();
             stop();
             const driveruns::PressScope pressed(press);
             const driveruns::OffScope rest;
             return outcome(write);
         }, 0},
        {"pressed on a page left since", [&](auto write) {
             driveruns::PageLife page;
             const driveruns::Press press = page.PressNow();
             page.Leave();
             const driveruns::PressScope pressed(press);
             return outcome(write);
         }, driveruns::kErrPageLeft},
        {"pressed on a page after its return", [&](auto write) {
             driveruns::PageLife page;
             page.Leave();
             const driveruns::PressScope pressed(page.PressNow());
             return outcome(write);
         }, 0},
        // The user's click on the port's close: what was pressed before it and has not gone out
        // never goes (the close's offs still have the line), what he presses after it does.
        {"pressed before the user closed the port", [&](auto write) {
             const driveruns::Press press = driveruns::PressNow();
             driveruns::PortClosePressed();
             const driveruns::PressScope pressed(press);
             return outcome(write);
         }, CSysParam::kErrPortClosed},
        {"asked with no press before the user closed the port", [&](auto write) {
             const driveruns::AskScope asked;
             driveruns::PortClosePressed();
             return outcome(write);
         }, CSysParam::kErrPortClosed},
        {"an off pressed before the user closed the port", [&](auto write) {
             const driveruns::Press press = driveruns::PressNow();
             driveruns::PortClosePressed();
             const driveruns::PressScope pressed(press);
             const driveruns::OffScope off;
             return outcome(write);
         }, 0},
        {"pressed after the user closed the port", [&](auto write) {
             driveruns::PortClosePressed();
             const driveruns::PressScope pressed(driveruns::PressNow());
             return outcome(write);
         }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_sim.ClearRequests();
        m_sim.SetRegister(0x0300, 0);
        DWORD error = 0xFFFF;
        // On a worker, as the pages' writes run.
        std::thread([&] {
            error = c.run([&] { return m_sys->WriteReg(0x0300, 7, Wait::Block, 3); });
        }).join();
        release();
        EXPECT_EQ(error, c.refusal);
        EXPECT_EQ(m_sim.GetRegister(0x0300), c.refusal ? 0 : 7);
        EXPECT_EQ(m_sim.Requests().empty(), c.refusal != 0) << "a refused write reached the line";
    }
}

TEST_F(TransactionTest, AStopTheDriveDoesNotAnswerStaysOwed)
{
    // The drive is silent on purpose: the program's own windows.
    ::UseProgramWindows(m_sys->m_ModbusRTU);
    m_sim.SetRegister(reg::kEmergencyStop, 0);
    const int owner = 0;
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held line" : "free line");
        m_sim.ClearFaults();
        m_sim.InjectFault(SimDrive::Silent(0x26, reg::kEmergencyStop));
        m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, held);
        m_sim.ClearRequests();
        driveruns::Owe(&owner, {reg::kEmergencyStop, 1}, true);
        m_sys->SendOwedWrites();
        EXPECT_TRUE(driveruns::Owes(&owner));
        std::size_t sent = 0;
        for (const SimDrive::Request &r : m_sim.Requests())
            sent += r.bytes.size() == 8 && r.bytes[1] == 0x26 && ((r.bytes[2] << 8) | r.bytes[3]) == reg::kEmergencyStop;
        EXPECT_EQ(sent, std::size_t(driveruns::kCloseTries));
        EXPECT_FALSE(m_sys->WriteReg(reg::kEmergencyStop, 1, Wait::Stop, 2));
    }
    // Once the drive answers, the stop is taken on the held line and the debt is settled. The
    // answer is to come within its window however starved the drive's thread.
    m_sim.ClearFaults();
    ::UsePatientWindows(m_sys->m_ModbusRTU);
    m_sys->SendOwedWrites();
    EXPECT_FALSE(driveruns::Owes(&owner));
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
    driveruns::Settle(&owner);
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
}

// A busy link: periodic work skips at once, a bounded wait gives up saying so, a worker waits.
TEST_F(TransactionTest, BusyLinkIsMetByTheChosenWait)
{
    // The worker's read after the release is to be answered however starved the drive's thread:
    // who gets the link is judged here, not the codec's timing.
    ::UsePatientWindows(m_sys->m_ModbusRTU);
    HoldLinkElsewhere();
    int value = 0;
    EXPECT_FALSE(m_sys->ReadReg(0x0102, &value, Wait::TryOnly));
    EXPECT_EQ(CSysParam::LastLinkError(), CSysParam::kErrLinkBusy);
    EXPECT_FALSE(m_sys->WriteReg(0x0301, 1, Wait::Bounded));
    EXPECT_EQ(CSysParam::LastLinkError(), CSysParam::kErrLinkBusy);
    BYTE frame[8] = {};
    EXPECT_EQ(m_sys->RawTransaction(frame, 8, nullptr, 0, 7, 100, Wait::TryOnly), 0u);
    EXPECT_EQ(CSysParam::LastLinkError(), CSysParam::kErrLinkBusy);
    // The GUI thread's default is the bounded wait.
    EXPECT_FALSE(m_sys->ReadReg(0x0102, &value));
    EXPECT_EQ(CSysParam::LastLinkError(), CSysParam::kErrLinkBusy);
    EXPECT_TRUE(m_sim.Requests().empty());

    auto worker = std::async(std::launch::async, [this] {
        int v = 0;
        return m_sys->ReadReg(0x0102, &v) && v == 0x0102;  // a worker's default: it waits
    });
    EXPECT_EQ(worker.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    Release();
    EXPECT_TRUE(worker.get());
}

// Whoever waits for the link is served by priority, and in turn within one: a stop first, then a
// running motor's keep-alive, then commands in the order they came, then periodic work; a later
// waiter never overtakes.
TEST_F(TransactionTest, WaitersGetTheLinkStopFirstThenInTurn)
{
    using P = CLinkLock::Priority;
    CLinkLock &lock = m_sys->m_csSerial;
    HoldLinkElsewhere();
    std::mutex orderLock;
    std::vector<std::string> order;
    std::vector<std::thread> waiters;
    const auto wait = [&](const char *who, P priority) {
        const std::size_t before = waiters.size();
        waiters.emplace_back([&, who, priority] {
            CLinkHold hold(lock, priority);
            std::lock_guard g(orderLock);
            order.push_back(who);
        });
        // In line before the next one comes.
        while (!lock.Waiting(priority) || before + 1 != waiters.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    wait("periodic", P::Periodic);
    wait("command 1", P::Command);
    wait("command 2", P::Command);
    wait("keep-alive", P::KeepAlive);
    wait("stop", P::Stop);
    // A try that may not wait finds the link taken by those in line.
    EXPECT_FALSE(lock.try_lock());
    Release();
    for (std::thread &t : waiters)
        t.join();
    EXPECT_EQ(order, (std::vector<std::string>{"stop", "keep-alive", "command 1", "command 2", "periodic"}));
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

// A batch hands the link over between two of its transactions to whoever waits at its own
// priority or above, and takes it back after them; nobody waiting, it keeps it.
TEST_F(TransactionTest, ABatchLetsAWaitingStopInBetweenTwoTransactions)
{
    using P = CLinkLock::Priority;
    CLinkLock &lock = m_sys->m_csSerial;
    CLinkHold batch(lock, P::Periodic);
    ASSERT_TRUE(batch.Held());
    EXPECT_FALSE(batch.LetWaitersIn()) << "nobody waits";
    std::atomic<bool> stopped{false};
    std::thread stop([&] {
        CLinkHold hold(lock, P::Stop);
        stopped = true;
    });
    while (!lock.Waiting(P::Stop))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(batch.LetWaitersIn());
    EXPECT_TRUE(stopped) << "the stop went between two of the batch's transactions";
    stop.join();
    // The batch holds the link again, and a nested hold never hands it over: its outer holder
    // is in the middle of something.
    EXPECT_TRUE(CLinkLock::HeldByThisThread());
    std::atomic<bool> commanded{false};
    std::thread command([&] {
        CLinkHold hold(lock, P::Command);
        commanded = true;
    });
    while (!lock.Waiting(P::Command))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        CLinkHold nested(lock, P::Periodic);
        EXPECT_FALSE(nested.LetWaitersIn());
        EXPECT_FALSE(batch.LetWaitersIn());
    }
    EXPECT_FALSE(commanded);
    EXPECT_TRUE(batch.LetWaitersIn());
    EXPECT_TRUE(commanded);
    command.join();
}

// A holder waiting for the line to settle is woken when someone of a higher priority begins to
// wait and hands the link to them: periodic work to a command, a command to a keep-alive, a
// keep-alive to a stop. A waiter of the holder's own priority neither wakes it nor gets the link
// (two of them would only take turns waiting), and a stop holding the link keeps it.
TEST_F(TransactionTest, AHolderWaitingOnTheLineHandsTheLinkOnlyToAHigherWaiter)
{
    using P = CLinkLock::Priority;
    CLinkLock &lock = m_sys->m_csSerial;
    const auto woken = [&] {
        pollfd p{lock.WakeFd(), POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    };
    const auto inLine = [&](P priority) {
        while (!lock.Waiting(priority))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::optional<CLinkHold> reads(std::in_place, lock, P::Periodic);
    ASSERT_TRUE(reads->Held());
    lock.ClearWake();
    std::atomic<bool> otherReads{false};
    std::thread periodic([&] {
        CLinkHold hold(lock, P::Periodic);
        otherReads = true;
    });
    inLine(P::Periodic);
    EXPECT_FALSE(woken()) << "another periodic waiter woke the reads";
    EXPECT_FALSE(lock.LetHigherWaitersIn());
    EXPECT_FALSE(otherReads);
    std::atomic<bool> commanded{false};
    std::thread command([&] {
        CLinkHold hold(lock, P::Command);
        commanded = true;
    });
    inLine(P::Command);
    EXPECT_TRUE(woken());
    lock.ClearWake();
    EXPECT_FALSE(woken());
    EXPECT_TRUE(lock.LetHigherWaitersIn());
    EXPECT_TRUE(commanded) << "the command went while the reads waited";
    command.join();
    // Back in line behind whoever waited before: the other reads may have gone meanwhile.
    EXPECT_TRUE(CLinkLock::HeldByThisThread());
    reads.reset();
    periodic.join();
    EXPECT_TRUE(otherReads);

    // Up the line: a command to a keep-alive (not to another command), a keep-alive to a stop,
    // and a stop keeps it.
    const struct {
        P holder, same, higher;
    } steps[] = {{P::Command, P::Command, P::KeepAlive}, {P::KeepAlive, P::KeepAlive, P::Stop}};
    for (const auto &step : steps) {
        SCOPED_TRACE(int(step.holder));
        std::optional<CLinkHold> holder(std::in_place, lock, step.holder);
        lock.ClearWake();
        // A thread that waits for the link at `p` and says when it got it.
        const auto waiter = [&lock](P p, std::atomic<bool> &went) {
            return std::thread([&lock, p, &went] {
                CLinkHold hold(lock, p);
                went = true;
            });
        };
        std::atomic<bool> sameWent{false};
        std::thread same = waiter(step.same, sameWent);
        inLine(step.same);
        EXPECT_FALSE(woken());
        EXPECT_FALSE(lock.LetHigherWaitersIn());
        EXPECT_FALSE(sameWent);
        std::atomic<bool> higherWent{false};
        std::thread higher = waiter(step.higher, higherWent);
        inLine(step.higher);
        EXPECT_TRUE(woken());
        EXPECT_TRUE(lock.LetHigherWaitersIn());
        EXPECT_TRUE(higherWent);
        higher.join();
        holder.reset();
        same.join();
    }
    std::optional<CLinkHold> stopping(std::in_place, lock, P::Stop);
    lock.ClearWake();
    std::thread stop([&] { CLinkHold hold(lock, P::Stop); });
    inLine(P::Stop);
    EXPECT_FALSE(woken());
    EXPECT_FALSE(lock.LetHigherWaitersIn());
    stopping.reset();
    stop.join();
}

// A worker that holds the link lock must not wait on the GUI thread, which may be waiting for
// the link: its sent message and its box fail at once, and both are counted.
TEST_F(TransactionTest, BlockingCallsUnderTheLinkLockFailAtOnce)
{
    class Window : public QWidget, public platform::MessageTarget {
    public:
        Window() : MessageTarget(this) {}
        LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 5; }
    } window;
    const platform::WindowRef ref(&window);
    platform::ResetBlockingViolationCount();
    m_ui->PushAnswer(IDOK);
    std::atomic<LRESULT> sent{-1};
    int box = -1;
    std::thread worker([&] {
        std::lock_guard lock(m_sys->m_csSerial);
        sent = platform::SendMessage(ref, WM_USER + 1);
        box = platform::Ui().MessageBox(QStringLiteral("?"), QStringLiteral("?"), MB_OKCANCEL);
    });
    worker.join();  // no pumping: a call that waited on the GUI thread would hang here
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(box, IDCANCEL);
    EXPECT_EQ(platform::BlockingViolationCount(), 2);
    EXPECT_TRUE(m_ui->Calls().empty());

    // Without the lock the same calls go through.
    std::thread free([&] { sent = platform::SendMessage(ref, WM_USER + 1); });
    while (sent != 5)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    free.join();
    EXPECT_EQ(platform::BlockingViolationCount(), 2);
}

}

namespace {

// The program's end lets the port go while a worker waits for a drive's late answer: the wait
// ends at once, not when the answer or its window comes, the device is free for a second
// program, and nothing more goes on the line, whoever asks and however.
TEST_F(TransactionTest, LettingThePortGoEndsAWaitForALateAnswerAndKeepsTheLineSilent)
{
    // Windows far longer than the hang guards below: only the let-go can end the wait in time.
    m_sys->m_ModbusRTU.SetReplyTimeouts(120000, 120000);
    SimDrive::Fault late;
    late.kind = SimDrive::FaultKind::LateReply;
    late.address = 0x0300;
    late.held = true;
    m_sim.InjectFault(late);
    std::atomic<bool> returned{false};
    std::atomic<DWORD> error{0};
    std::thread worker([&] {
        int value = 0;
        const BOOL ok = m_sys->ReadReg(0x0300, &value, Wait::Block, 1);
        error = ok ? 0 : CSysParam::LastLinkError();
        returned = true;
    });
    // The read is on the line and waits for its answer.
    ASSERT_TRUE(PumpUntil([&] { return !m_sim.Requests().empty(); }, 10000));
    ASSERT_FALSE(returned.load());
    m_sys->LetPortGo();
    const bool endedBeforeTheAnswer = PumpUntil([&] { return returned.load(); }, 20000);
    m_sim.ReleaseHeldReply();
    worker.join();
    EXPECT_TRUE(endedBeforeTheAnswer) << "the read waited on after the port was let go";
    EXPECT_NE(error.load(), 0u);
    EXPECT_FALSE(m_sys->m_SeriesPort.m_bOpen.load());

    // A second program opens the device.
    CSeriesPort second;
    EXPECT_TRUE(second.Open(m_sim.SlavePath(), 115200, 0, 0)) << "the device is still held";
    second.Close();

    // Nothing of the program's own reaches the line again: not a write, not an opening.
    const std::size_t before = m_sim.Requests().size();
    EXPECT_FALSE(m_sys->WriteReg(0x0301, 7, Wait::Block, 3));
    EXPECT_EQ(CSysParam::LastLinkError(), CSysParam::kErrPortClosed);
    EXPECT_FALSE(m_sys->OpenPortFromSettings(true));
    int value = 0;
    EXPECT_FALSE(m_sys->ReadReg(0x0301, &value, Wait::Block, 3));
    const long long mark = m_sim.MarkLine();
    ASSERT_TRUE(PumpUntil([&] { return m_sim.LineTakenIn(mark); }, 10000));
    EXPECT_EQ(m_sim.Requests().size(), before) << "a request went on the line after the let-go";
    EXPECT_EQ(m_sim.GetRegister(0x0301), 0);
}

}
