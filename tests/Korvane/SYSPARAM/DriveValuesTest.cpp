// The one record of the drive's values: what every acknowledged transaction puts there, what a
// change of link clears, and what the windows that follow it are told.
#include "support/ReplyWindows.h"
#include "SysParamFixture.h"

#include "Registers.h"
#include "SYSPARAM/DriveValues.h"
#include "SYSPARAM/SysParam.h"
#include "SimDrive.h"
#include "support/PumpUntil.h"
#include "support/SimLine.h"

#include "platform/Messages.h"

#include <QCoreApplication>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Wait = CSysParam::LinkWait;

// A window that follows the record, hidden as a page the user left.
class Follower : public QWidget, public platform::MessageTarget
{
public:
    Follower() : MessageTarget(this) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == UM_DRIVE_VALUES_CHANGED)
            ++changes;
        if (msg == UM_DRIVE_LINK_LIFE)
            lives.push_back(std::uint64_t(lParam));
        return MessageTarget::WindowProc(msg, wParam, lParam);
    }
    int changes = 0;
    std::vector<std::uint64_t> lives;
};

void TakePosted()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The record by itself: a value belongs to the life it was given in, and a 32-bit register
// shares its words with the 16-bit ones at its address and the next.
TEST(DriveValuesRecord, KeepsOnlyThisLifesValuesAndOneValuePerWord)
{
    CDriveValues record;
    const std::uint64_t life = record.Life();
    record.Put(0x0606, 713, false, life);
    ASSERT_EQ(record.Get(0x0606), 713);
    EXPECT_FALSE(record.Get(0x0606, true)) << "a 16-bit value is no 32-bit register's";

    // A later value replaces the earlier, and says it came later.
    const auto first = *record.Find(0x0606);
    record.Put(0x0606, 800, false, life);
    EXPECT_EQ(record.Get(0x0606), 800);
    EXPECT_GT(record.Find(0x0606)->stamp, first.stamp);

    // An answer of a life gone since is not kept.
    const std::uint64_t next = record.NewLife();
    EXPECT_NE(next, life);
    EXPECT_FALSE(record.Get(0x0606)) << "a new link knows nothing of the last one";
    record.Put(0x0606, 713, false, life);
    EXPECT_FALSE(record.Get(0x0606));
    // Nor does it replace what this link gave.
    record.Put(0x0606, 800, false, next);
    record.Put(0x0606, 713, false, life);
    EXPECT_EQ(record.Get(0x0606), 800);

    // Overlaps: each value put over a word replaces whatever held that word.
    const struct {
        const char *what;
        WORD addr;
        bool wide;
        std::vector<std::pair<WORD, bool>> gone;
        std::vector<std::pair<WORD, bool>> kept;
    } cases[] = {
        {"16 bits at a wide register's low word", 0x0310, false, {{0x0310, true}}, {{0x0312, false}, {0x030F, false}}},
        {"16 bits at a wide register's high word", 0x0311, false, {{0x0310, true}}, {{0x0312, false}, {0x030F, false}}},
        {"a wide register over two 16-bit ones", 0x0312, true, {{0x0312, false}, {0x0313, false}}, {{0x0314, false}}},
        {"a wide register over the high word of another", 0x030F, true, {{0x030E, true}, {0x0310, true}}, {{0x0312, false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CDriveValues r;
        for (const auto &[a, w] : c.gone)
            r.Put(a, 1, w, r.Life());
        for (const auto &[a, w] : c.kept)
            r.Put(a, 2, w, r.Life());
        r.Put(c.addr, 3, c.wide, r.Life());
        EXPECT_EQ(r.Get(c.addr, c.wide), 3);
        for (const auto &[a, w] : c.gone) {
            if (a != c.addr || w != c.wide) {
                EXPECT_FALSE(r.Get(a, w)) << std::hex << a;
            }
        }
        for (const auto &[a, w] : c.kept)
            EXPECT_EQ(r.Get(a, w), 2) << std::hex << a;
    }

    CDriveValues r;
    r.Put(0x0320, 5, true, r.Life());
    r.Forget(0x0321, false);
    EXPECT_FALSE(r.Get(0x0320, true)) << "a write that may have changed one word leaves the register unknown";
}

// Every window that follows the record is told, shown or not: once for a burst of changes, never
// for a value given again unchanged, and each new life by its number.
TEST(DriveValuesRecord, TellsEveryFollowerShownOrHidden)
{
    CDriveValues record;
    Follower shown;
    Follower hidden;
    shown.show();
    record.Follow(shown.GetWindowRef());
    record.Follow(hidden.GetWindowRef());
    record.Follow(hidden.GetWindowRef());

    record.Put(0x0606, 713, false, record.Life());
    record.Put(0x060A, 4354, false, record.Life());
    TakePosted();
    EXPECT_EQ(shown.changes, 1);
    EXPECT_EQ(hidden.changes, 1);

    record.Put(0x0606, 713, false, record.Life());
    TakePosted();
    EXPECT_EQ(hidden.changes, 1) << "the same value again is no change";

    const std::uint64_t life = record.NewLife();
    TakePosted();
    EXPECT_EQ(hidden.changes, 2);
    EXPECT_EQ(hidden.lives, std::vector<std::uint64_t>{life});
    EXPECT_EQ(shown.lives, std::vector<std::uint64_t>{life});

    record.Unfollow(shown.GetWindowRef());
    record.Put(0x0606, 800, false, record.Life());
    TakePosted();
    EXPECT_EQ(shown.changes, 2);
    EXPECT_EQ(hidden.changes, 3);
}

// The transactions keep the record themselves, and every change of link clears it.
class DriveValuesLinkTest : public SysParamFixture
{
protected:
    void SetUp() override
    {
        SysParamFixture::SetUp();
        ASSERT_TRUE(m_sim.Start());
        m_sim.Seed({{0x0300, 0}, {0x0301, 0}, {0x0606, 713}, {0x0102, 0x0102}});
        m_sys = std::make_unique<CSysParam>(m_dbPath);
        ASSERT_TRUE(OpenPortOnSim(*m_sys, m_sim));
        ::UsePatientWindows(m_sys->m_ModbusRTU);
    }
    void TearDown() override
    {
        m_sys.reset();
        m_sim.Stop();
        SysParamFixture::TearDown();
    }
    CDriveValues &Record() { return m_sys->DriveValues(); }

    SimDrive m_sim;
    std::unique_ptr<CSysParam> m_sys;
};

TEST_F(DriveValuesLinkTest, AcknowledgedReadsAndWritesAreKept)
{
    int value = 0;
    ASSERT_TRUE(m_sys->ReadReg(0x0606, &value, Wait::Block));
    EXPECT_EQ(Record().Get(0x0606), 713);

    ASSERT_TRUE(m_sys->WriteReg(0x0606, 800, Wait::Block));
    EXPECT_EQ(Record().Get(0x0606), 800) << "a write the drive took is what it holds";

    ASSERT_TRUE(m_sys->WriteReg32(0x0300, 0x12345678u, Wait::Block));
    EXPECT_EQ(Record().Get(0x0300, true), 0x12345678);
    m_sim.SetRegister32(0x0300, 0x00010002u);
    ASSERT_TRUE(m_sys->ReadReg32(0x0300, &value, Wait::Block));
    EXPECT_EQ(Record().Get(0x0300, true), 0x00010002);

    // A read the drive refused tells nothing of the register: the last value stays.
    EXPECT_FALSE(m_sys->ReadReg(0x7777, &value, Wait::Block));
    EXPECT_FALSE(Record().Get(0x7777));
    EXPECT_EQ(Record().Get(0x0606), 800);
}

TEST_F(DriveValuesLinkTest, AWriteLeftUnacknowledgedLeavesTheRegisterUnknown)
{
    ASSERT_TRUE(m_sys->ReadReg(0x0606, nullptr, Wait::Block));
    ASSERT_EQ(Record().Get(0x0606), 713);
    // The drive may have taken it: neither the old value nor the one sent is known to be held.
    m_sim.InjectFault(SimDrive::Silent(0x26, 0x0606));
    EXPECT_FALSE(m_sys->WriteReg(0x0606, 900, Wait::Block));
    EXPECT_FALSE(Record().Get(0x0606));
}

// The record keeps only what the drive holds: nothing of a register the drive changes by itself
// (a command it clears, a state it reports), and nothing of one a frame made by hand wrote past
// it.
TEST_F(DriveValuesLinkTest, WhatTheDriveChangesByItselfOrAWriteByHandPassedIsNotKept)
{
    m_sim.Seed({{reg::kRecorderCommand, 0}, {reg::kDriveState, 1}, {reg::kJogRun, 0}});
    int value = 0;
    ASSERT_TRUE(m_sys->WriteReg(reg::kRecorderCommand, 1, Wait::Block));
    EXPECT_FALSE(Record().Get(reg::kRecorderCommand)) << "the handshake writes it past the record";
    ASSERT_TRUE(m_sys->WriteReg(reg::kJogRun, 1, Wait::Block));
    EXPECT_FALSE(Record().Get(reg::kJogRun)) << "a run word the drive switches off by itself";
    ASSERT_TRUE(m_sys->ReadReg(reg::kDriveState, &value, Wait::Block));
    EXPECT_FALSE(Record().Get(reg::kDriveState));

    ASSERT_TRUE(m_sys->ReadReg(0x0606, &value, Wait::Block));
    ASSERT_EQ(Record().Get(0x0606), 713);
    // A write of 0x0606 := 900 built by hand.
    BYTE frame[8] = {m_sys->m_byStation, g_byFuncWrite, 0x06, 0x06, 0x03, 0x84, 0, 0};
    const WORD crc = CModbusRTU::CRC16(frame, 6);
    frame[6] = BYTE(crc & 0xFF);
    frame[7] = BYTE(crc >> 8);
    BYTE reply[16] = {};
    ASSERT_GT(m_sys->RawTransaction(frame, 8, reply, sizeof reply, 8, 500, Wait::Block), 0u);
    ASSERT_EQ(m_sim.GetRegister(0x0606), 900);
    EXPECT_FALSE(Record().Get(0x0606));
}

TEST_F(DriveValuesLinkTest, EveryChangeOfLinkClearsIt)
{
    Follower page;
    Record().Follow(page.GetWindowRef());
    const auto known = [&] { Record().Put(0x0606, 713, false, Record().Life()); };
    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"the port closed", [&] { m_sys->ClosePort(); }},
        {"the port opened again", [&] { ASSERT_TRUE(OpenPortOnSim(*m_sys, m_sim)); }},
        {"the link lost", [&] {
             ASSERT_TRUE(m_sys->PollConnection());
             known();
             m_sim.InjectFault(SimDrive::Silent());
             ::UseProgramWindows(m_sys->m_ModbusRTU);
             EXPECT_FALSE(m_sys->PollConnection());
         }},
        {"the link back", [&] {
             m_sim.ClearFaults();
             ::UsePatientWindows(m_sys->m_ModbusRTU);
             // A reply still on its way from the silence may cost the first poll.
             bool up = false;
             for (int i = 0; i < 3 && !up; ++i)
                 up = m_sys->PollConnection() != FALSE;
             EXPECT_TRUE(up);
         }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        known();
        const std::uint64_t before = Record().Life();
        page.lives.clear();
        c.change();
        EXPECT_FALSE(Record().Get(0x0606));
        EXPECT_NE(Record().Life(), before);
        TakePosted();
        EXPECT_FALSE(page.lives.empty()) << "the page is told of the new link";
    }
}

}  // namespace
