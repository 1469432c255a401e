// The DI/DO monitor page against the simulated drive: states, forcing by click and by switch,
// the shared write budget, a silent drive, rows by product and by table.
#include "DrivePageFixture.h"
#include "support/LateAllowance.h"
#include "support/ReplyWindows.h"
#include "support/Soak.h"
#include "support/EndingRollHold.h"
#include "support/GridPick.h"
#include "support/InputClock.h"

#include "ColourBroadcastCheck.h"

#include "LangText.h"
#include "Wnds/DiDo/DlgDiDoMonitor.h"
#include "platform/LanguageConf.h"
#include "controls/MiniGridCtrl.h"
#include "SYSPARAM/LinkEnd.h"

#include <QCheckBox>

namespace {

using Writes_t = std::vector<std::pair<int, int>>;

class DiDoMonitorTest : public DrivePageTest<CDlgDiDoMonitor>
{
protected:
    void SetUp() override
    {
        // The order of the forcing writes is under test, not the length of the drive's pause.
        CDlgDiDoMonitor::SetForcePauseMs(10);
        DrivePageTest::SetUp();
    }
    void TearDown() override
    {
        DrivePageTest::TearDown();
        CDlgDiDoMonitor::SetForcePauseMs(0);
    }
    void Click(bool isDo, int row, int column)
    {
        m_page->OnGridClick(isDo, row, column);
        Settle();
    }
    std::vector<int> States(bool isDo) const
    {
        std::vector<int> s;
        for (const CDiDoItem &i : isDo ? m_page->Lists().arrDo : m_page->Lists().arrDi)
            s.push_back(i.bState);
        return s;
    }
};

TEST_F(DiDoMonitorTest, ActivationReadsStatesAndModes)
{
    m_sim.SetDiWord(0x0105);
    m_sim.SetDoWord(0x0012);
    m_sim.SetRegister(0x0109, 5);
    Open();
    EXPECT_EQ(m_page->Grid(false)->GetRowCount(), 9);
    Activate();
    EXPECT_EQ(States(false), (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(States(true), (std::vector<int>{0, 1, 0, 0, 1}));
    EXPECT_EQ(m_page->Lists().arrDi[1].nModeValue, 5);
    EXPECT_EQ(m_page->Grid(false)->GetRow(1)->GetItem(3)->GetValue().toString(), QString::fromUtf8("零速箝位"));
    EXPECT_EQ(m_page->Grid(true)->GetRowCount(), 5);
    EXPECT_TRUE(WaitFor([] { return CProgressDialog_Implement::RunningWatchers() == 0; }));
}

// The page shows each line's mode and never writes it: its cell offers no choice that would go
// nowhere, and a double-click on it sends nothing.
TEST_F(DiDoMonitorTest, TheModeCellOffersNoChoiceTheDriveWouldNeverGet)
{
    Open();
    Activate();
    m_page->show();
    m_sim.ClearRequests();
    std::string why;
    EXPECT_FALSE(user_input::PickOption(m_page->Grid(false), 0, 3, QString::fromUtf8("报警复位"), &why));
    EXPECT_EQ(why, "the cell opened no list");
    Settle();
    EXPECT_TRUE(Writes().empty());
}

TEST_F(DiDoMonitorTest, ForcingAnInputAsksOnceThenWritesTheWordBeforeTheSwitch)
{
    Open();
    Activate();
    m_sim.ClearRequests();
    m_ui->PushAnswer(IDYES);
    Click(false, 2, 2);  // DI3
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], QString::fromUtf8("是否强制执行"));
    EXPECT_TRUE(m_page->ForceBox(false)->isChecked());
    EXPECT_EQ(Writes(), (Writes_t{{0x0810, 0x0004}, {0x080F, 1}}));
    std::vector<std::chrono::steady_clock::time_point> sent;
    for (const SimDrive::Request &r : m_sim.Requests())
        if (r.bytes.size() == 8 && r.bytes[1] == 0x26)
            sent.push_back(r.at);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_GE(sent[1] - sent[0], std::chrono::milliseconds(CDlgDiDoMonitor::ForcePauseMs())) << "the drive's pause";
    EXPECT_EQ(m_sim.GetRegister(0x0810), 0x0004);
    EXPECT_EQ(States(false)[2], 1);  // read back from 0x0925, now the forced word

    // Forcing is on: the next click forces without asking.
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    Click(false, 0, 2);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(Writes(), (Writes_t{{0x0810, 0x0005}, {0x080F, 1}}));

    // Clearing the switch writes the enable word without the DI bit.
    m_sim.ClearRequests();
    m_page->ForceBox(false)->click();
    Settle();
    EXPECT_EQ(Writes(), (Writes_t{{0x080F, 0}}));
}

// Tab to "强制Di输入" and Space (the keyboard's way to the switch), or a click on it: forcing
// comes on only after the same question a click on a cell asks, and a No writes nothing.
TEST_F(DiDoMonitorTest, EveryWayToTheForcingSwitchAsksFirst)
{
    Open();
    Activate();
    QCheckBox *force = m_page->ForceBox(false);
    TestInputClock clock;
    const struct {
        const char *way;
        std::function<void()> press;
    } ways[] = {
        {"Tab and Space",
         [&] {
             // Tab through the page until the switch has the focus, as the keyboard goes.
             m_page->show();
             QApplication::setActiveWindow(m_page->window());
             for (int i = 0; i < 40 && !force->hasFocus(); ++i) {
                 QWidget *at = QApplication::focusWidget() ? QApplication::focusWidget() : m_page.get();
                 QTest::keyClick(at, Qt::Key_Tab);
             }
             ASSERT_TRUE(force->hasFocus());
             QTest::keyClick(force, Qt::Key_Space);
         }},
        {"a click", [&] { QTest::mouseClick(force, Qt::LeftButton, {}, QPoint(8, force->height() / 2)); }},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        for (const int answer : {IDNO, IDYES}) {
            m_ui->ClearCalls();
            m_sim.ClearRequests();
            m_ui->PushAnswer(answer);
            // Each press a deliberate one: a burst of clicks on the switch is its first click's.
            clock.PastDoubleClick();
            w.press();
            Settle();
            ASSERT_EQ(BoxTexts().size(), 1u);
            EXPECT_EQ(BoxTexts()[0], QString::fromUtf8("是否强制执行"));
            EXPECT_EQ(force->isChecked(), answer == IDYES);
            const Writes_t expected = answer == IDYES ? Writes_t{{0x080F, 1}} : Writes_t{};
            EXPECT_EQ(Writes(), expected) << "forced without the answer";
        }
        // Off again without a question: switching forcing off is never asked about.
        m_ui->ClearCalls();
        force->click();
        Settle();
        EXPECT_TRUE(BoxTexts().empty());
        EXPECT_FALSE(force->isChecked());
    }
}

// Forcing this program switched on ends with the program: the exit destroys every page, and
// this one then switches the drive's forcing off. The switches show what the drive forces, also
// on a page opened after a restart while the drive still forces.
TEST_F(DiDoMonitorTest, ForcingEndsWithTheProgramAndTheSwitchesShowTheDrive)
{
    Open();
    Activate();
    m_ui->PushAnswer(IDYES);
    Click(false, 0, 2);  // DI1
    ASSERT_EQ(m_sim.GetRegister(0x080F), 1);
    ASSERT_EQ(m_sim.GetRegister(0x0810) & 1, 1);
    m_sim.ClearRequests();
    m_page->DestroyWindow();
    EXPECT_EQ(Writes(), (Writes_t{{0x080F, 0}}));
    EXPECT_EQ(m_sim.GetRegister(0x080F), 0);

    struct Case
    {
        int enable;
        bool di, dout;
    };
    for (const Case c : {Case{1, true, false}, Case{2, false, true}, Case{3, true, true}, Case{0, false, false}}) {
        SCOPED_TRACE(c.enable);
        m_sim.SetRegister(0x080F, c.enable);
        Open();
        Activate();
        EXPECT_EQ(m_page->ForceBox(false)->isChecked(), c.di);
        EXPECT_EQ(m_page->ForceBox(true)->isChecked(), c.dout);
        m_sim.ClearRequests();
        m_page->DestroyWindow();
        // What the program found forcing and showed ticked ends with it too.
        EXPECT_EQ(m_sim.GetRegister(0x080F), 0);
        if (c.enable == 0) {
            EXPECT_TRUE(Writes().empty()) << "nothing forced, nothing written";
        }
    }
}

// A force click held back by a stopped roll's last frames, then the page left: the leave drops it
// (nothing of it reaches the drive after the leave, and the user is told once), and forcing is
// switched off after it, so that no output stays forced with no page showing it.
TEST_F(DiDoMonitorTest, LeavingThePageDropsAHeldForceAndSwitchesForcingOffAfterIt)
{
    Open();
    Activate();
    m_sim.ClearRequests();
    {
        EndingRollHold hold(*m_sys);
        m_ui->PushAnswer(IDYES);
        m_page->OnGridClick(true, 0, 2);  // DO1
        ASSERT_TRUE(WaitFor([&] { return hold.Refused(); }));
        m_ui->ClearCalls();
        hold.StopOrLeaveThenFree(false, m_page.get());
        ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy() && !m_page->MayRun(); }));
        Pump();
    }
    EXPECT_EQ(Writes(), (Writes_t{{0x080F, 0}})) << "only the off after the leave";
    EXPECT_EQ(m_sim.GetRegister(0x0811), 0);
    EXPECT_EQ(m_sim.GetRegister(0x080F), 0) << "forcing left on with the page gone";
    EXPECT_FALSE(m_page->ForceBox(true)->isChecked());
    EXPECT_EQ(m_ui->Texts(platform::ScriptedUiServices::Kind::Notice), QStringList{CLinkEnd::NotSentFor(driveruns::kErrPageLeft).WriteText()});
}

// While the page's own read runs, a click on a forcing switch or on a row's "执行" is not taken:
// the switch shows again what the drive was told, nothing goes to the drive, and each click says
// why in one line.
TEST_F(DiDoMonitorTest, AForcingClickWhileThePageReadsIsToldNotSwallowed)
{
    Open();
    Activate();
    UseHangGuardWindows(m_sys->m_ModbusRTU);
    m_sim.InjectFault(SimDrive::HeldReply(0x23, 0x0925, true));
    m_sim.ClearRequests();
    m_ui->ClearCalls();
    // The link's return reads again; its first read waits for the test.
    platform::PostMessage(platform::WindowRef(m_page.get()), UM_LINK_RETURNED, 0, 0);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int> reads = Reads();
        return m_page->IsBusy() && std::count(reads.begin(), reads.end(), 0x0925) > 0;
    }));
    const QString busy = TrSection(QStringLiteral("CDlgDiDoMonitor"), QStringLiteral("正在读写驱动器，本次点击未执行，请稍后再试。"));
    m_page->ForceBox(false)->click();
    EXPECT_FALSE(m_page->ForceBox(false)->isChecked());
    m_page->OnGridClick(true, 0, 2);
    EXPECT_EQ(m_ui->Texts(platform::ScriptedUiServices::Kind::Notice), (QStringList{busy, busy}));
    EXPECT_TRUE(BoxTexts().empty()) << "no question for a click not taken";
    m_sim.ClearFaults();
    m_sim.ReleaseHeldReply();
    Settle();
    UsePatientWindows(m_sys->m_ModbusRTU);
    EXPECT_TRUE(Writes().empty());
    EXPECT_FALSE(m_page->ForceBox(false)->isChecked());
}

// A force click an emergency stop dropped before its writes went out: the switch and the row show
// what the drive holds (nothing forced) as soon as the writes are over, not once the read-back of
// a slow drive ends, and the user is told then.
TEST_F(DiDoMonitorTest, AForceAStopDroppedShowsUntickedWhileTheReadBackRuns)
{
    Open();
    Activate();
    const std::vector<int> before = States(false);
    UseHangGuardWindows(m_sys->m_ModbusRTU);
    m_sim.InjectFault(SimDrive::HeldReply(0x23, 0x0925, true));
    m_sim.ClearRequests();
    {
        EndingRollHold hold(*m_sys);
        m_ui->PushAnswer(IDYES);
        m_page->OnGridClick(false, 2, 2);  // DI3
        EXPECT_TRUE(m_page->ForceBox(false)->isChecked());
        ASSERT_TRUE(WaitFor([&] { return hold.Refused(); }));
        m_ui->ClearCalls();
        hold.StopOrLeaveThenFree(true, m_page.get());
    }
    // The read-back waits for the test meanwhile.
    WaitFor([&] { return !m_page->ForceBox(false)->isChecked() || !m_page->IsBusy(); });
    EXPECT_TRUE(m_page->IsBusy());
    EXPECT_FALSE(m_page->ForceBox(false)->isChecked());
    EXPECT_EQ(States(false), before);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{CLinkEnd::NotSentFor(driveruns::kErrEmergencyStop).WriteText()});
    m_sim.ClearFaults();
    m_sim.ReleaseHeldReply();
    Settle();
    driveruns::SetEmergencyStop(false);
    UsePatientWindows(m_sys->m_ModbusRTU);
    EXPECT_TRUE(Writes().empty());
    EXPECT_FALSE(m_page->ForceBox(false)->isChecked());
    EXPECT_EQ(BoxTexts().size(), 1u) << "told once";
}

// A force click whose writes the drive took, then the page left while the click's read-back is
// still under way: the leave drops nothing, so it tells nothing, and the outputs stay forced as
// the user set them and saw them set.
TEST_F(DiDoMonitorTest, LeavingThePageDuringAForceReadBackKeepsTheForcing)
{
    Open();
    Activate();
    m_sim.ClearRequests();
    // The read-back's first read waits for the test: the page is left while the job is in it.
    m_sim.InjectFault(SimDrive::HeldReply(0x23, 0x0925, true));
    m_ui->PushAnswer(IDYES);
    m_page->OnGridClick(true, 0, 2);  // DO1
    const auto readBackAsked = [&] {
        const std::vector<SimDrive::Request> requests = m_sim.Requests();
        bool enabled = false;
        for (const SimDrive::Request &r : requests) {
            enabled = enabled || (r.bytes.size() == 8 && r.bytes[1] == 0x26 && r.bytes[2] == 0x08 && r.bytes[3] == 0x0F);
            if (enabled && r.bytes.size() == 8 && r.bytes[1] == 0x23 && r.bytes[2] == 0x09 && r.bytes[3] == 0x25)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitFor(readBackAsked));
    ASSERT_TRUE(m_page->IsBusy());
    m_ui->ClearCalls();
    platform::SendMessage(platform::WindowRef(m_page.get()), UM_STOP_TIMER, 0, 0);
    m_sim.ClearFaults();
    m_sim.ReleaseHeldReply();
    // The job's end is taken, and whatever it started after it has run.
    ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy(); }));
    Pump();
    Settle();
    EXPECT_TRUE(m_ui->Texts(platform::ScriptedUiServices::Kind::Notice).isEmpty())
        << m_ui->Texts(platform::ScriptedUiServices::Kind::Notice).join('|').toStdString();
    EXPECT_EQ(Writes(), (Writes_t{{0x0811, 0x0001}, {0x080F, 2}})) << "forcing switched off after the leave";
    EXPECT_EQ(m_sim.GetRegister(0x0811), 0x0001);
    EXPECT_EQ(m_sim.GetRegister(0x080F), 2);
    EXPECT_TRUE(m_page->MayRun());
    EXPECT_TRUE(m_page->ForceBox(true)->isChecked());
}

TEST_F(DiDoMonitorTest, NoForcingWithoutYesAndOtherColumnsOnlyRefresh)
{
    Open();
    Activate();
    m_sim.ClearRequests();
    m_ui->PushAnswer(IDNO);
    Click(false, 0, 2);
    EXPECT_FALSE(m_page->ForceBox(false)->isChecked());
    Click(false, 0, 1);
    Click(true, 0, 3);
    EXPECT_TRUE(Writes().empty());
    EXPECT_FALSE(Reads().empty());
}

TEST_F(DiDoMonitorTest, OutputsAreForcedOneMeaningOnForEveryLine)
{
    Open();
    Activate();
    m_sim.ClearRequests();
    m_ui->PushAnswer(IDYES);
    Click(true, 1, 2);  // DO2 on
    EXPECT_EQ(Writes(), (Writes_t{{0x0811, 0x0002}, {0x080F, 2}}));
    EXPECT_EQ(States(true)[1], 1);
}

TEST_F(DiDoMonitorTest, OneBudgetOfThreeServesBothWrites)
{
    Open();
    Activate();
    auto refuse = [&](int address) {
        SimDrive::Fault f;
        f.kind = SimDrive::FaultKind::ErrorReply;
        f.errorCode = SimDrive::kExRefused;
        f.persistent = true;
        f.address = address;
        m_sim.InjectFault(f);
    };
    auto count = [&](int address) {
        int n = 0;
        for (const auto &w : Writes())
            n += w.first == address;
        return n;
    };
    refuse(0x0810);
    m_sim.ClearRequests();
    m_ui->PushAnswer(IDYES);
    Click(false, 0, 2);
    EXPECT_EQ(count(0x0810), 3);
    EXPECT_EQ(count(0x080F), 0);

    m_sim.ClearFaults();
    refuse(0x080F);
    m_sim.ClearRequests();
    Click(false, 0, 2);
    EXPECT_EQ(count(0x0810), 1);
    EXPECT_EQ(count(0x080F), 2);
}

TEST_F(DiDoMonitorTest, ASilentDriveLeavesTheLastStatesMarkedNeverAllOff)
{
    m_sim.SetDiWord(0x0003);
    Open();
    Activate();
    EXPECT_EQ(States(false)[0], 1);
    Silence();
    Activate();
    EXPECT_EQ(States(false)[0], 1);
    EXPECT_EQ(States(false)[1], 1);
    EXPECT_FALSE(m_page->Lists().arrDi[0].bStateKnown);
    EXPECT_EQ(m_page->Lists().arrDi[0].nModeValue, 1);
}

TEST_F(DiDoMonitorTest, RowsFollowTheProductAndTheTableAndClicksFindTheirLine)
{
    m_sys->m_ProjectDatabase.m_nProductID = 4;
    DropParameter("P0109");
    Open();
    Activate();
    EXPECT_EQ(m_page->Grid(false)->GetRowCount(), 8);  // DI7 stays on this page
    EXPECT_EQ(m_page->Grid(true)->GetRowCount(), 4);
    EXPECT_EQ(m_page->LineOfRow(false, 1), 2);
    m_sim.ClearRequests();
    m_ui->PushAnswer(IDYES);
    Click(false, 1, 2);
    EXPECT_EQ(Writes(), (Writes_t{{0x0810, 0x0004}, {0x080F, 1}}));
}

// A drive that answers its state words late, 250 to 600 ms after the request (past the reply
// window, within the link's late allowance): the read waits for them, and every state shown is
// the drive's, with nothing said.
TEST_F(DiDoMonitorTest, StateWordsAnsweredLateAreReadNotGivenUp)
{
    ::UseProgramWindows(m_sys->m_ModbusRTU);
    m_sys->m_ModbusRTU.SetLateAllowance(kPatientLateAllowanceMs);
    m_sim.SetDiWord(0x0105);
    m_sim.SetDoWord(0x0012);
    Open();
    for (const int delayMs : {250, 600}) {
        SCOPED_TRACE(delayMs);
        for (const int address : {0x0925, 0x0926}) {
            SimDrive::Fault late;
            late.kind = SimDrive::FaultKind::LateReply;
            late.persistent = true;
            late.address = address;
            late.delayMs = delayMs;
            m_sim.InjectFault(late);
        }
        Activate();
        m_sim.ClearFaults();
        for (const bool isDo : {false, true})
            for (const CDiDoItem &item : isDo ? m_page->Lists().arrDo : m_page->Lists().arrDi)
                EXPECT_TRUE(item.bStateKnown) << (isDo ? "DO " : "DI ") << item.strName.toStdString();
        EXPECT_EQ(States(false), (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, 1}));
        EXPECT_EQ(States(true), (std::vector<int>{0, 1, 0, 0, 1}));
    }
    EXPECT_TRUE(m_ui->Texts(platform::ScriptedUiServices::Kind::Notice).isEmpty());
}

// A state word the drive leaves unanswered: its cells show no level at all (no "低电平" and no
// lamp), and the user is told once, not at every activation that fails again; a read that gives
// the states shows them, and a later failure is told again.
TEST_F(DiDoMonitorTest, AFailedStateReadShowsNoLevelAndIsSaidOnce)
{
    ::UseProgramWindows(m_sys->m_ModbusRTU);
    m_sim.SetDiWord(0x0105);
    Open();
    Activate();
    const auto radios = [&](bool isDo) {
        int n = 0;
        for (int r = 0; r < m_page->Grid(isDo)->GetRowCount(); ++r)
            n += dynamic_cast<CMiniRadioItem *>(m_page->Grid(isDo)->GetRow(r)->GetItem(0)) != nullptr;
        return n;
    };
    ASSERT_EQ(radios(false), 9);
    const QString low = TrText(QStringLiteral("低电平"));
    const auto notices = [&] { return m_ui->Texts(platform::ScriptedUiServices::Kind::Notice).size(); };
    ASSERT_EQ(notices(), 0);

    m_sim.InjectFault(SimDrive::Silent(-1, 0x0925));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Activate();
        for (int r = 0; r < m_page->Grid(false)->GetRowCount(); ++r) {
            const platform::GridItem *cell = m_page->Grid(false)->GetRow(r)->GetItem(0);
            EXPECT_EQ(dynamic_cast<const CMiniRadioItem *>(cell), nullptr) << "a lamp in DI row " << r;
            EXPECT_NE(cell->FormatItem(), low) << r;
        }
        EXPECT_EQ(radios(true), 5) << "the outputs were read";
        EXPECT_EQ(notices(), 1);
        EXPECT_TRUE(m_ui->Texts(platform::ScriptedUiServices::Kind::NoticeUpdate).isEmpty());
    }
    m_sim.ClearFaults();
    Activate();
    EXPECT_EQ(radios(false), 9);
    EXPECT_EQ(States(false), (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, 1}));
    m_sim.InjectFault(SimDrive::Silent(-1, 0x0925));
    Activate();
    EXPECT_EQ(notices(), 2);
}

TEST_F(DiDoMonitorTest, OfflineActivationFillsTheGridsWithoutTraffic)
{
    GoOffline();
    Open();
    Activate();
    EXPECT_TRUE(m_sim.Requests().empty());
    EXPECT_EQ(m_page->Grid(false)->GetRowCount(), 9);
    EXPECT_EQ(m_page->Grid(true)->GetRowCount(), 5);
}

}

// What runs of activations against a drive that answers late check: every state shown is the
// drive's state word of that activation, every mode or function value its register's (or, after
// a failed read, the one shown before), never another register's.
class ActivationCheck
{
public:
    explicit ActivationCheck(const CDiDoLists &lists) : m_lists(lists)
    {
        m_regs = lists.regDi;
        m_regs.insert(m_regs.end(), lists.regDo.begin(), lists.regDo.end());
        for (std::size_t r = 0; r < m_regs.size(); ++r)
            m_previous.push_back(Shown(r));
    }
    const std::vector<CDiDoRegister> &Registers() const { return m_regs; }
    // Gives the drive the state words and register values of activation a.
    void PutOnDrive(SimDrive &sim, int a) const
    {
        sim.SetDiWord(DiWord(a));
        sim.SetDoWord(DoWord(a));
        for (std::size_t r = 0; r < m_regs.size(); ++r) {
            if (m_regs[r].dwWidth == 32)
                sim.SetRegister32(WORD(m_regs[r].dwAddress), std::uint32_t(Value(a, r)));
            else
                sim.SetRegister(WORD(m_regs[r].dwAddress), std::uint16_t(Value(a, r)));
        }
    }
    // What the page shows after activation a.
    void Compare(int a)
    {
        for (bool isDo : {false, true}) {
            const std::vector<CDiDoItem> &rows = isDo ? m_lists.arrDo : m_lists.arrDi;
            const WORD word = isDo ? DoWord(a) : DiWord(a);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (!rows[i].bStateKnown)
                    continue;
                ++statesShown;
                if (rows[i].bState != ((word >> i) & 1u)) {
                    ++wrongStates;
                    ADD_FAILURE() << (isDo ? "DO " : "DI ") << i << " shows " << int(rows[i].bState);
                }
            }
        }
        for (std::size_t r = 0; r < m_regs.size(); ++r) {
            const std::int32_t shown = Shown(r);
            valuesRead += shown == Value(a, r);
            if (shown != Value(a, r) && shown != m_previous[r]) {
                ++wrongValues;
                ADD_FAILURE() << std::hex << m_regs[r].dwAddress << " shows " << std::dec << shown;
            }
            m_previous[r] = shown;
        }
    }
    int statesShown = 0;
    int wrongStates = 0;
    int valuesRead = 0;
    int wrongValues = 0;

private:
    static WORD DiWord(int a) { return WORD((a * 0x2D + 0x0A) & 0x1FF); }
    static WORD DoWord(int a) { return WORD((a * 0x0B + 0x05) & 0x1F); }
    static std::int32_t Value(int a, std::size_t r) { return std::int32_t(1000 * a + 10 * int(r) + 3); }
    std::int32_t Shown(std::size_t r) const
    {
        const CDiDoItem &row = (r < m_lists.regDi.size() ? m_lists.arrDi : m_lists.arrDo)[std::size_t(m_regs[r].nLine)];
        return m_regs[r].kind == DiDoKind::Mode ? row.nModeValue : row.nFunctionValue;
    }
    const CDiDoLists &m_lists;
    std::vector<CDiDoRegister> m_regs;
    std::vector<std::int32_t> m_previous;
};

// Activations with late answers on the state words and the line registers, at the program's own
// reply windows: a state or a value shown is the drive's own (or, after a failed read, the one
// shown before), never another register's. The latest outlast every try of their read and come
// while other registers are read; the late allowance is long enough that no starved drive
// outlasts it (late answers past short windows are judged on the virtual line).
// The activations in two halves, each a test of its own (every activation waits late answers).
class DiDoLateTest : public DiDoMonitorTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(DiDoLateTest, LateAnswersNeverShowStatesOrValuesTheDriveDidNotHave)
{
    ::UseProgramWindows(m_sys->m_ModbusRTU);
    m_sys->m_ModbusRTU.SetLateAllowance(kPatientLateAllowanceMs);
    Open();
    ActivationCheck check(m_page->Lists());
    const std::vector<CDiDoRegister> &regs = check.Registers();
    ASSERT_FALSE(regs.empty());
    const int delays[] = {0, 30, 90, 150, 300, 600, 1000, 1500};
    const WORD targets[] = {0x0925, 0x0926};
    // Every delay once, or 25 activations under the soak.
    const int activations = SoakCount(int(std::size(delays)), 25);
    const int first = GetParam() == 0 ? 1 : activations / 2 + 1;
    const int last = GetParam() == 0 ? activations / 2 : activations;
    for (int a = first; a <= last; ++a) {
        SCOPED_TRACE(a);
        check.PutOnDrive(m_sim, a);
        SimDrive::Fault state;
        state.kind = SimDrive::FaultKind::LateReply;
        state.address = targets[a % 2];
        state.delayMs = delays[a % std::size(delays)];
        m_sim.InjectFault(state);
        SimDrive::Fault line = state;
        line.address = int(regs[std::size_t(a) % regs.size()].dwAddress);
        line.delayMs = delays[(a + 3) % std::size(delays)];
        m_sim.InjectFault(line);
        Activate();
        m_sim.ClearFaults();
        check.Compare(a);
    }
}

INSTANTIATE_TEST_SUITE_P(Halves, DiDoLateTest, ::testing::Values(0, 1));

TEST_F(DiDoMonitorTest, BothGridsFollowTheColourBroadcast)
{
    Open();
    ExpectBothGridsFollowTheColourBroadcast(*m_page);
}

// However low the page, both forcing switches stay on it, under their own grid and clear of the
// other one.
TEST_F(DiDoMonitorTest, BothSwitchesStayOnThePageAtEveryHeight)
{
    Open();
    for (int height : {700, 300, 150, 100, 70}) {
        m_page->resize(600, height);
        m_page->OnSize(600, height);
        const QRect page(0, 0, 600, height);
        const QRect di = m_page->Grid(false)->geometry(), dout = m_page->Grid(true)->geometry();
        const QRect forceDi = m_page->ForceBox(false)->geometry(), forceDo = m_page->ForceBox(true)->geometry();
        EXPECT_TRUE(page.contains(forceDi)) << height;
        EXPECT_TRUE(page.contains(forceDo)) << height;
        EXPECT_GE(forceDi.top(), di.bottom()) << height;
        EXPECT_LE(forceDi.bottom(), dout.top()) << height;
        EXPECT_GE(forceDo.top(), dout.bottom()) << height;
        EXPECT_GE(di.height() + dout.height(), height - 2 * 30 - 1) << height;
    }
}

// A drive late on every request, by anything from nothing to 300 ms and every seventh just past
// the reply window, answering one request at a time in the order they came, at the program's own
// line rate, reply windows and margin: over 25 activations not one I/O state and not one mode or
// function value shown differs from the drive's registers (a read that failed leaves what was
// shown before). Five activations per test, the five tests over different values and lateness.
// The late allowance is long enough that a starved drive does not fall behind past it (where the
// reply book no longer holds: docs/platform.md, its known limit).
class DiDoAlwaysLateTest : public DiDoMonitorTest, public ::testing::WithParamInterface<int>
{
protected:
    void PrepareDrive() override
    {
        ConnectedDriveFixture::PrepareDrive();
        m_sim.EnableStatusSide();
    }
};

TEST_P(DiDoAlwaysLateTest, NoStateOrValueShownIsOneTheDriveDidNotHave)
{
    ::UseProgramWindows(m_sys->m_ModbusRTU);
    m_sys->m_ModbusRTU.SetFrameMargin(-1);
    m_sys->m_ModbusRTU.SetLateAllowance(kPatientLateAllowanceMs);
    Open();
    ActivationCheck check(m_page->Lists());
    ASSERT_FALSE(check.Registers().empty());
    SimDrive::LateAnswers late;
    late.maxMs = 300;
    late.pastWindowEvery = 7;
    late.seed = unsigned(1 + GetParam());
    m_sim.SetLateAnswers(late);
    constexpr int kActivations = 5;
    for (int a = GetParam() * kActivations + 1; a <= (GetParam() + 1) * kActivations; ++a) {
        SCOPED_TRACE(a);
        check.PutOnDrive(m_sim, a);
        platform::SendMessage(platform::WindowRef(m_page.get()), UM_PAGE_ACTIVATE, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return !m_page->IsBusy(); }, 180000));
        Pump();
        check.Compare(a);
    }
    m_sim.SetLateAnswers({});
    std::fprintf(stderr, "late drive, %d activations: %d states shown, %d wrong; %d values read, %d wrong\n",
                 kActivations, check.statesShown, check.wrongStates, check.valuesRead, check.wrongValues);
    EXPECT_EQ(check.wrongStates, 0);
    EXPECT_EQ(check.wrongValues, 0);
}

INSTANTIATE_TEST_SUITE_P(Fifths, DiDoAlwaysLateTest, ::testing::Range(0, 5));
