// The DI/DO settings page against the simulated drive: reading, writing behind the write-enable
// code, unmatched texts, the compact product and the result boxes.
#include "DrivePageFixture.h"

#include "ColourBroadcastCheck.h"

#include "DriveRuns.h"
#include "LangText.h"
#include "SYSPARAM/LinkLock.h"
#include "SYSPARAM/SysParam.h"
#include "support/EndingRollHold.h"

#include "Wnds/DiDo/DiDoGrid.h"
#include "Wnds/DiDo/DlgDiDoSet.h"
#include "controls/MiniGridCtrl.h"
#include "support/GridPick.h"
#include "support/PortCloses.h"
#include "support/WriteEnds.h"

#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <tuple>

namespace {

using Writes_t = std::vector<std::pair<int, int>>;

class DiDoSetTest : public DrivePageTest<CDlgDiDoSet>
{
protected:
    void Press(int id)
    {
        m_page->Button(id)->click();
        Settle();
    }
    QString Cell(bool isDo, int row, int col) const
    {
        return m_page->Grid(isDo)->GetRow(row)->GetItem(col)->GetValue().toString();
    }
    void SetCell(bool isDo, int row, int col, const QString &text)
    {
        m_page->Grid(isDo)->GetRow(row)->GetItem(col)->SetValue(text);
    }
    // Picks an option in a cell as a user does.
    void Pick(bool isDo, int row, int col, const char *option)
    {
        m_page->show();
        std::string why;
        ASSERT_TRUE(user_input::PickOption(m_page->Grid(isDo), row, col, QString::fromUtf8(option), &why)) << why;
    }
    // The button clicked with the mouse, as a user ends an edit by clicking elsewhere.
    void Click(int id)
    {
        QTest::mouseClick(m_page->Button(id), Qt::LeftButton);
        Settle();
    }
    // The link goes, and comes back: the frame tells the page shown.
    void LinkReturns()
    {
        m_sys->m_bConnected = TRUE;
        m_flags.m_bOnline = TRUE;
        platform::PostMessage(platform::WindowRef(m_page.get()), UM_LINK_RETURNED, 0, 0);
        Pump();
        Settle();
    }
    bool ShowsChoice(bool isDo, int row, int col) const
    {
        return DiDoCellShowsChoice(m_page->Grid(isDo)->GetRow(row)->GetItem(col));
    }
};

TEST_F(DiDoSetTest, ActivationShowsTheDrivesValuesWithLabels)
{
    m_sim.SetRegister(0x0107, 3);
    m_sim.SetRegister(0x0108, 0);
    m_sim.SetRegister(0x0129, 0);
    Open();
    Activate();
    EXPECT_EQ(Cell(false, 0, 0), QString::fromUtf8("正向超程"));
    EXPECT_EQ(Cell(false, 0, 1), QString::fromUtf8("输入OFF时有效"));
    EXPECT_EQ(Cell(false, 0, 2), "39(GDI1)");
    EXPECT_EQ(Cell(true, 0, 1), QString::fromUtf8("输出OFF时有效"));
    EXPECT_TRUE(BoxTexts().empty());
}

// Another page writes a parameter the page shows (the drive acknowledged it): the cell shows
// the new value at once, without reading the drive again, shown or hidden; a choice the user
// made there and has not written stays his, and is what the page's write sends.
TEST_F(DiDoSetTest, AWriteOfAnotherPageShowsAtOnceAndAChoiceStaysTheUsers)
{
    m_sim.SetRegister(0x0107, 3);
    m_sim.SetRegister(0x0109, 3);
    Open();
    Activate();
    ASSERT_EQ(Cell(false, 0, 0), QString::fromUtf8("正向超程"));
    ASSERT_EQ(Cell(false, 1, 0), QString::fromUtf8("正向超程"));
    SetCell(false, 1, 0, QString::fromUtf8("零速箝位"));
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        shown ? m_page->show() : m_page->hide();
        const WORD value = shown ? 2 : 4;
        m_sim.ClearRequests();
        ASSERT_TRUE(m_sys->WriteReg(0x0107, value, CSysParam::LinkWait::Block));
        ASSERT_TRUE(m_sys->WriteReg(0x0109, 2, CSysParam::LinkWait::Block));
        Pump();
        EXPECT_EQ(Cell(false, 0, 0), DiDoOptionText(m_page->Lists().arrDi[0].mapModeOptions, value));
        EXPECT_EQ(Cell(false, 1, 0), QString::fromUtf8("零速箝位")) << "the user's choice";
        EXPECT_TRUE(ShowsChoice(false, 1, 0));
        EXPECT_EQ(m_sim.Requests().size(), 2u) << "the drive read again";
    }
    m_sim.ClearRequests();
    Press(CDlgDiDoSet::IDC_DI_WRITE);
    EXPECT_EQ(Writes(), (Writes_t{{0x0001, 0x3A6D}, {0x0109, 5}}));
}

TEST_F(DiDoSetTest, AnInputWriteSendsTheCodeFirstAndTheChosenValues)
{
    m_sim.SetStrictDiWrites(true);
    Open();
    Activate();
    m_sim.ClearRequests();
    SetCell(false, 0, 0, QString::fromUtf8("报警复位"));
    SetCell(false, 1, 1, QString::fromUtf8("输入OFF时有效"));
    SetCell(false, 2, 0, QStringLiteral("no such option"));  // no choice: the value stays unsent
    Press(CDlgDiDoSet::IDC_DI_WRITE);
    const Writes_t expected = {{0x0001, 0x3A6D}, {0x0107, 2}, {0x010A, 0}};
    EXPECT_EQ(Writes(), expected);
    EXPECT_EQ(m_sim.GetRegister(0x0107), 2);
    ASSERT_EQ(m_ui->Calls().size(), 1u);
    EXPECT_EQ(m_ui->Calls()[0].text, QString::fromUtf8("Di功能参数写入成功\r\n已写入2项。\r\n"));
    EXPECT_EQ(m_ui->Calls()[0].caption, QString::fromUtf8("写参数结果"));
    // Taken by the drive, the choices are its values: the same write again has nothing to send.
    m_sim.ClearRequests();
    m_ui->ClearCalls();
    Press(CDlgDiDoSet::IDC_DI_WRITE);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromUtf8("Di功能参数未写入\r\n没有改动的值可写入。\r\n")});
}

TEST_F(DiDoSetTest, AnOutputWriteSendsNoCode)
{
    Open();
    Activate();
    m_sim.ClearRequests();
    SetCell(true, 0, 0, QString::fromUtf8("故障输出"));
    Press(CDlgDiDoSet::IDC_DO_WRITE);
    EXPECT_EQ(Writes(), (Writes_t{{0x0128, 2}}));
    EXPECT_EQ(m_ui->Calls()[0].text, QString::fromUtf8("Do功能参数写入成功\r\n已写入1项。\r\n"));
}

TEST_F(DiDoSetTest, ACompactProductHidesDi7AndDo5AndKeepsTheRowsOnTheirLines)
{
    m_sys->m_ProjectDatabase.m_nProductID = 5;
    m_sim.SetRegister(0x0113, 4);
    Open();
    Activate();
    EXPECT_EQ(m_page->Grid(false)->GetRowCount(), 8);
    EXPECT_EQ(m_page->Grid(true)->GetRowCount(), 4);
    EXPECT_EQ(m_page->LineOfRow(false, 6), 7);
    m_sim.ClearRequests();
    // The seventh row is HDI1 (line 8): its choice goes to line 8's mode, the hidden DI7 keeps
    // the drive's value unsent.
    SetCell(false, 6, 0, QString::fromUtf8("报警复位"));
    Press(CDlgDiDoSet::IDC_DI_WRITE);
    EXPECT_EQ(Writes(), (Writes_t{{0x0001, 0x3A6D}, {0x0115, 2}}));
    EXPECT_EQ(m_sim.GetRegister(0x0113), 4);
}

// A value the page showed is not the user's choice: opened without the drive (the project's
// values), or with the link lost during its first read, the page reads the drive again when the
// link comes back; its writes then send nothing the user did not change, and a changed cell sends
// its own register alone (behind the inputs' write-enable code).
TEST_F(DiDoSetTest, AfterTheLinkReturnsAWriteSendsOnlyWhatTheUserChanged)
{
    constexpr int kFirstDi = 0x0107, kLastDi = 0x0118, kFirstDo = 0x0128, kLastDo = 0x0131;
    struct Case
    {
        const char *what;
        bool cutDuringRead;  // else opened offline
    };
    for (const Case c : {Case{"opened offline", false}, Case{"link cut during the first read", true}}) {
        SCOPED_TRACE(c.what);
        m_page.reset();
        m_sim.ClearFaults();
        // The drive's settings, other than the project's.
        m_sim.SetRegister(0x0107, 7);
        m_sim.SetRegister(0x0109, 6);
        m_sim.SetRegister(0x010B, 5);
        m_sim.SetRegister(0x0128, 3);
        Open();
        if (c.cutDuringRead) {
            Silence();
            platform::SendMessage(platform::WindowRef(m_page.get()), UM_PAGE_ACTIVATE, 0, 0);
            // The status poll finds the link gone before the page has its read's outcome.
            GoOffline();
            Settle();
        } else {
            GoOffline();
            Activate();
        }
        // The project's values, while there is no drive.
        EXPECT_EQ(Cell(false, 0, 0), QString::fromUtf8("伺服使能"));
        // The link is back: the frame tells the page shown.
        m_sim.ClearFaults();
        UsePatientWindows(m_sys->m_ModbusRTU);
        m_sys->m_bConnected = TRUE;
        m_flags.m_bOnline = TRUE;
        platform::PostMessage(platform::WindowRef(m_page.get()), UM_LINK_RETURNED, 0, 0);
        Pump();
        Settle();
        EXPECT_EQ(Cell(false, 0, 0), DiDoOptionText(m_page->Lists().arrDi[0].mapModeOptions, 7));
        std::map<int, int> held;
        for (int a = kFirstDi; a <= kLastDo; ++a)
            held[a] = m_sim.GetRegister(WORD(a));
        m_sim.ClearRequests();
        m_ui->ClearCalls();
        Press(CDlgDiDoSet::IDC_DI_WRITE);
        Press(CDlgDiDoSet::IDC_DO_WRITE);
        for (const auto &[address, value] : Writes()) {
            if ((address >= kFirstDi && address <= kLastDi) || (address >= kFirstDo && address <= kLastDo)) {
                EXPECT_EQ(value, held[address]) << std::hex << address << " written with a value the drive did not hold";
            }
        }
        EXPECT_TRUE(Writes().empty());
        for (const QString &box : BoxTexts())
            EXPECT_FALSE(box.contains(QString::fromUtf8("成功"))) << box.toStdString();
        // One cell changed: its register alone, behind the code.
        m_sim.ClearRequests();
        SetCell(false, 2, 0, QString::fromUtf8("报警复位"));
        Press(CDlgDiDoSet::IDC_DI_WRITE);
        EXPECT_EQ(Writes(), (Writes_t{{0x0001, 0x3A6D}, {0x010B, 2}}));
        for (int a = kFirstDi; a <= kLastDo; ++a) {
            if (a != 0x010B) {
                EXPECT_EQ(m_sim.GetRegister(WORD(a)), held[a]) << std::hex << a;
            }
        }
    }
}

// What a drive gave the page is its only in the link's life it gave it in. Lost (silent past the
// link's allowance), that drive's values leave the cells at once, which show the project's while
// offline; a read under way when the link changes (another drive on the port) brings nothing and
// does not say it succeeded; a write acknowledged on the link of before is told as it ended, but
// the cell stays the user's choice, not the drive's value. The user's choices outlive it all.
TEST_F(DiDoSetTest, NothingTheDriveOfBeforeGaveStaysWhenTheLinkChanges)
{
    const QString project = QString::fromUtf8("伺服使能"), drives = QString::fromUtf8("正向超程");
    const QString choice = QString::fromUtf8("零速箝位");
    const auto drive1 = [&] {
        m_page.reset();
        DriveBack();
        m_sim.SetRegister(0x0107, 3);
        m_sim.SetRegister(0x0109, 3);
        Open();
        Activate();
        ASSERT_EQ(Cell(false, 0, 0), drives);
        SetCell(false, 1, 0, choice);
        m_ui->ClearCalls();
    };
    {
        SCOPED_TRACE("the drive lost");
        ASSERT_NO_FATAL_FAILURE(drive1());
        ASSERT_NO_FATAL_FAILURE(LoseTheDrive());
        EXPECT_EQ(Cell(false, 0, 0), project);
        EXPECT_EQ(Cell(false, 1, 0), choice);
        EXPECT_TRUE(ShowsChoice(false, 1, 0));
    }
    const struct
    {
        const char *what;
        int button, function;
        QString box;
    } inFlight[] = {
        {"a read", CDlgDiDoSet::IDC_DI_READ, 0x23, QString::fromUtf8("Di功能参数读入失败\r\n")},
        {"a write", CDlgDiDoSet::IDC_DI_WRITE, 0x26,
         QString::fromUtf8("Di功能参数写入成功\r\n已写入2项。\r\n")},
    };
    for (const auto &c : inFlight) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(drive1());
        SetCell(false, 0, 0, QString::fromUtf8("报警复位"));
        m_sim.ClearRequests();
        m_sim.InjectFault(SimDrive::HeldReply(c.function, 0x0107));
        m_page->Button(c.button)->click();
        ASSERT_TRUE(WaitFor([&] {
            for (const SimDrive::Request &r : m_sim.Requests())
                if (r.bytes.size() == 8 && r.bytes[1] == c.function && ((r.bytes[2] << 8) | r.bytes[3]) == 0x0107)
                    return true;
            return false;
        }));
        m_sys->DriveValues().NewLife();
        m_sim.ReleaseHeldReply();
        Settle();
        EXPECT_EQ(BoxTexts(), std::vector<QString>{c.box});
        if (c.function == 0x23) {
            // The user's choices are his; every other cell the drive of before gave is blank.
            EXPECT_EQ(Cell(false, 0, 0), QString::fromUtf8("报警复位"));
            EXPECT_EQ(Cell(false, 2, 0), QString());
        } else {
            EXPECT_EQ(m_sim.GetRegister(0x0107), 2);
        }
        EXPECT_TRUE(ShowsChoice(false, 0, 0)) << "a value of the link of before taken as the drive's";
        EXPECT_TRUE(ShowsChoice(false, 1, 0));
    }
}

// "成功" only when every row sent was acknowledged and at least one was sent: nothing to send, a
// silent drive (the inputs' write-enable code unanswered, the outputs' rows unanswered: the drive
// may hold them, and they are told not confirmed, as every page tells them) each say what was not
// written and why.
TEST_F(DiDoSetTest, AWriteSaysSuccessOnlyWhenEveryRowSentWasAcknowledged)
{
    struct Case
    {
        const char *what;
        bool isDo;
        bool change;
        bool silent;
        QString box;
    };
    const Case cases[] = {
        {"inputs, nothing changed", false, false, false, QString::fromUtf8("Di功能参数未写入\r\n没有改动的值可写入。\r\n")},
        {"outputs, nothing changed", true, false, false, QString::fromUtf8("Do功能参数未写入\r\n没有改动的值可写入。\r\n")},
        {"inputs, a silent drive", false, true, true,
         QString::fromUtf8("Di功能参数写入失败\r\n已写入0项，未写入1项：驱动器未确认写使能码，参数未发送。\r\n")},
        {"outputs, a silent drive", true, true, true,
         QString::fromUtf8("Do功能参数写入失败\r\n已写入0项，未确认1项（驱动器可能已写入）：") +
             CLinkEnd(CLinkEnd::Kind::Unanswered, CLinkEnd::Cause::Drive).WriteText() + "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_page.reset();
        m_sim.ClearFaults();
        UsePatientWindows(m_sys->m_ModbusRTU);
        Open();
        Activate();
        if (c.silent)
            Silence();
        if (c.change)
            SetCell(c.isDo, 0, 0, QString::fromUtf8(c.isDo ? "故障输出" : "报警复位"));
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        Press(c.isDo ? CDlgDiDoSet::IDC_DO_WRITE : CDlgDiDoSet::IDC_DI_WRITE);
        EXPECT_EQ(BoxTexts(), std::vector<QString>{c.box});
        if (c.silent && !c.isDo) {
            for (const auto &[address, value] : Writes()) {
                EXPECT_EQ(address, 0x0001) << "a row went out without the write-enable code";
            }
        }
    }
    m_sim.ClearFaults();
}

// While the oscilloscope's roll holds the line, a write of either side sends nothing, the
// inputs' write-enable code neither, and the page says it failed.
TEST_F(DiDoSetTest, AWriteWhileARollHoldsTheLineSendsNothingAndSaysItFailed)
{
    // Other than what the test chooses for the first rows.
    m_sim.SetRegister(0x0107, 3);
    m_sim.SetRegister(0x0128, 0);
    Open();
    Activate();
    struct Case
    {
        int button;
        bool isDo;
        int reg;  // the first row's mode
        const char *title;
    };
    const Case cases[] = {
        {CDlgDiDoSet::IDC_DI_WRITE, false, 0x0107, "Di功能参数写入失败\r\n"},
        {CDlgDiDoSet::IDC_DO_WRITE, true, 0x0128, "Do功能参数写入失败\r\n"},
    };
    const QString held = linkend::RunCutText(CLinkEnd::NotSentFor(CSysParam::kErrDriveStreaming), 0, 0, 1, QString()) + "\r\n";
    const int enable = m_sim.GetRegister(0x0001);
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const int before = m_sim.GetRegister(c.reg);
        SetCell(c.isDo, 0, 0, QString::fromUtf8(c.isDo ? "故障输出" : "报警复位"));
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        Press(c.button);
        EXPECT_TRUE(m_sim.Requests().empty());
        EXPECT_EQ(m_sim.GetRegister(c.reg), before);
        EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromUtf8(c.title) + held});
        const QStringList notices = m_ui->Texts(platform::ScriptedUiServices::Kind::Notice);
        EXPECT_FALSE(notices.isEmpty()) << "the user was not told the roll held the writes back";
        for (const QString &n : notices)
            EXPECT_EQ(n, LoadLangString(QStringLiteral("IDS_StreamHeldWrite")));
    }
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
    EXPECT_EQ(m_sim.GetRegister(0x0001), enable);
}

// A write pressed while a roll's hold ends waits for the line only while the user still wants it:
// an emergency stop pressed meanwhile, or leaving the page, ends it, and a line freed right after
// sends nothing of it; the box says why.
TEST_F(DiDoSetTest, AWriteHeldByAnEndingRollIsDroppedAtAStopOrWhenThePageIsLeft)
{
    struct Case
    {
        const char *what;
        bool emergencyStop;  // else the page is left
        DWORD why;
    };
    for (const Case c : {Case{"an emergency stop", true, driveruns::kErrEmergencyStop},
                         Case{"the page left", false, driveruns::kErrPageLeft}}) {
        SCOPED_TRACE(c.what);
        m_page.reset();
        Open();
        Activate();
        SetCell(false, 0, 0, QString::fromUtf8("报警复位"));
        EndingRollHold hold(*m_sys);
        m_sim.ClearRequests();
        m_ui->ClearCalls();
        m_page->Button(CDlgDiDoSet::IDC_DI_WRITE)->click();
        // The write-enable code has come back refused by the hold: the worker waits for the line.
        EXPECT_TRUE(WaitFor([&] { return hold.Refused(); }));
        hold.StopOrLeaveThenFree(c.emergencyStop, m_page.get());
        Settle();
        driveruns::SetEmergencyStop(false);
        EXPECT_TRUE(Writes().empty()) << "the write went out after " << c.what;
        const std::vector<QString> boxes = BoxTexts();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].startsWith(QString::fromUtf8("Di功能参数写入失败"))) << boxes[0].toStdString();
        EXPECT_EQ(boxes[0], QString::fromUtf8("Di功能参数写入失败\r\n") +
                                linkend::RunCutText(CLinkEnd::NotSentFor(c.why), 0, 0, 1, QString()) + "\r\n");
    }
}

// A write after the user closed the port: nothing reaches the drive, and the box says the port
// is closed, not that the drive did not acknowledge.
TEST_F(DiDoSetTest, AWriteAfterThePortWasClosedSaysThePortIsClosed)
{
    Open();
    Activate();
    const struct
    {
        int button;
        bool isDo;
        const char *choice;
        const char *title;
    } cases[] = {
        {CDlgDiDoSet::IDC_DI_WRITE, false, "报警复位", "Di功能参数写入失败\r\n"},
        {CDlgDiDoSet::IDC_DO_WRITE, true, "故障输出", "Do功能参数写入失败\r\n"},
    };
    m_sys->ClosePort();
    // The page hears of the link's change before the user picks.
    Pump();
    const QString closed = linkend::RunCutText(CLinkEnd::NotSentFor(CSysParam::kErrPortClosed), 0, 0, 1, QString()) + "\r\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        Pick(c.isDo, 0, 0, c.choice);
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        m_page->Button(c.button)->click();
        Settle();
        EXPECT_TRUE(m_sim.Requests().empty());
        EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromUtf8(c.title) + closed});
    }
}

// Every end a write of the page can meet, on the outputs (the second of two outputs meets it) and on
// the inputs (their write-enable code meets it): the title says it failed unless every element was
// acknowledged, and the rest is told as the link tells it. A refused output is named with the
// drive's code and one the drive left unanswered not confirmed, the write going on; an output whose
// answer the port's close cut off (after the user's close the drive did take it) is not confirmed
// and ends the write, naming how the port closed; a close, a device gone, a stop or the page left
// before anything went sends nothing and says so. Without its write-enable code no input goes.
TEST_F(DiDoSetTest, EveryEndOfAWriteIsToldInTheLinksWords)
{
    Open();
    Activate();
    // The second output's logic: written after the first's function.
    int second = -1;
    for (const CDiDoRegister &r : m_page->Lists().regDo)
        if (r.nLine == 1 && r.kind == DiDoKind::Function)
            second = int(r.dwAddress);
    ASSERT_GT(second, 0x0128);
    struct Path
    {
        const char *what;
        bool isDo;
        int target;    // the register that meets the end
        int elements;  // chosen
    };
    const Path paths[] = {{"the outputs", true, second, 2}, {"the inputs' write-enable code", false, 0x0001, 1}};
    // The drive's settings before each case: what the user picks differs from them.
    std::map<std::uint16_t, std::uint16_t> drive;
    for (const std::uint16_t address : m_sim.RegisterAddresses())
        if ((address >= 0x0100 && address < 0x0140) || address == 0x0001)
            drive[address] = m_sim.GetRegister(address);
    drive[0x0128] = 0;
    drive[0x0107] = 3;
    for (const Path &path : paths) {
        for (const PlayedEnd played : kPlayedEnds) {
            SCOPED_TRACE(std::string(path.what) + ", " + PlayedEndName(played));
            for (const auto &[address, value] : drive)
                m_sim.SetRegister(address, value);
            Activate();
            if (path.isDo) {
                SetCell(true, 0, 0, QString::fromUtf8("故障输出"));
                Pick(true, 1, 1, "输出OFF时有效");
            } else {
                SetCell(false, 0, 0, QString::fromUtf8("报警复位"));
            }
            m_ui->ClearCalls();
            m_sim.ClearRequests();
            WriteEndPlay play(m_sim, *m_sys, played, 0x26, path.target);
            play.Arrange();
            m_page->Button(path.isDo ? CDlgDiDoSet::IDC_DO_WRITE : CDlgDiDoSet::IDC_DI_WRITE)->click();
            ASSERT_TRUE(play.Cut(m_page.get()));
            Settle();
            if (m_sim.IsRunning()) {
                ASSERT_TRUE(AwaitLineTakenIn(m_sim));
            }
            const CLinkEnd end = ExpectedEnd(played);
            const QString title = QString::fromUtf8(path.isDo ? "Do功能参数写入失败\r\n" : "Di功能参数写入失败\r\n");
            const int n = path.elements;
            QString told;
            const std::set<int> reached = WrittenRegisters(m_sim);
            std::size_t sent = 2;  // the enable code and the input, or both outputs
            switch (played) {
            case PlayedEnd::Acknowledged:
                told = QString::fromUtf8(path.isDo ? "Do功能参数写入成功\r\n" : "Di功能参数写入成功\r\n") +
                       TrText(QStringLiteral("已写入%1项。")).arg(n);
                break;
            case PlayedEnd::Refused:
                told = path.isDo ? title + TrText(QStringLiteral("已写入%1项，未写入%2项：")).arg(1).arg(1) + end.WriteText()
                                 : title + TrText(QStringLiteral("已写入%1项，未写入%2项：")).arg(0).arg(1) +
                                       TrText(QStringLiteral("驱动器拒绝了写使能码（错误码 %1），参数未发送。")).arg(QStringLiteral("0x0004"));
                sent = path.isDo ? 2 : 1;
                break;
            case PlayedEnd::Unanswered:
                told = path.isDo ? title + TrText(QStringLiteral("已写入%1项，未确认%2项（驱动器可能已写入）：")).arg(1).arg(1) + end.WriteText()
                                 : title + TrText(QStringLiteral("已写入%1项，未写入%2项：")).arg(0).arg(1) +
                                       TrText(QStringLiteral("驱动器未确认写使能码，参数未发送。"));
                sent = path.isDo ? 2 : 1;
                break;
            case PlayedEnd::CloseInFlight:
            case PlayedEnd::GoneInFlight:
                told = title + (path.isDo ? linkend::RunCutText(end, 1, 1, 0, QString()) : linkend::RunCutText(end, 0, 0, n, QString()));
                sent = path.isDo ? 2 : 1;
                break;
            default:
                told = title + linkend::RunCutText(end, 0, 0, n, QString());
                sent = 0;
                break;
            }
            EXPECT_EQ(BoxTexts(), std::vector<QString>{told + "\r\n"});
            EXPECT_EQ(reached.size(), sent) << ::testing::PrintToString(Writes());
            if (sent > 0) {
                EXPECT_EQ(reached.count(path.target), 1u);
            }
            if (played == PlayedEnd::CloseInFlight && path.isDo) {
                EXPECT_TRUE(PumpUntil([&] { return m_sim.GetRegister(std::uint16_t(second)) != drive[std::uint16_t(second)]; }))
                    << "the drive took the output in flight";
            }
        }
    }
}

TEST_F(DiDoSetTest, ReadButtonsReportTheirOutcomeEvenOnSuccess)
{
    Open();
    Activate();
    Press(CDlgDiDoSet::IDC_DO_READ);
    ASSERT_EQ(m_ui->Calls().size(), 1u);
    EXPECT_EQ(m_ui->Calls()[0].text, QString::fromUtf8("Do功能参数读入成功\r\n"));
    EXPECT_EQ(m_ui->Calls()[0].caption, QString::fromUtf8("读参数结果"));  // a read is not titled as a write
    m_ui->ClearCalls();
    Silence();
    Press(CDlgDiDoSet::IDC_DI_READ);
    ASSERT_EQ(m_ui->Calls().size(), 1u);
    EXPECT_EQ(m_ui->Calls()[0].text, QString::fromUtf8("Di功能参数读入失败\r\n"));
    EXPECT_EQ(Cell(false, 0, 0), QString::fromUtf8("伺服使能"));  // kept
}

// A value the drive did not give is never shown as its nor written back: a register the drive
// refuses, or a drive gone silent, leaves its cells blank, and the inputs' write sends only what
// the drive gave and what the user chose, a blank cell he filled in included.
TEST_F(DiDoSetTest, ValuesNotReadStayBlankAndAWriteSendsOnlyTheDrivesAndTheUsers)
{
    constexpr int kFirstDi = 0x0107, kLastDi = 0x0118;
    struct Case
    {
        const char *what;
        bool silent;  // else the drive refuses DI2's mode register
    };
    for (const Case c : {Case{"a register the drive refuses", false}, Case{"a silent drive", true}}) {
        SCOPED_TRACE(c.what);
        m_page.reset();
        // Other functions than the parameter table's.
        m_sim.SetRegister(0x0107, 7);
        m_sim.SetRegister(0x010B, 5);
        if (!c.silent)
            m_sim.RemoveRegister(0x0109);
        Open();
        if (c.silent)
            Silence();
        Activate();
        std::map<int, int> held;
        for (int a = kFirstDi; a <= kLastDi; ++a)
            held[a] = m_sim.GetRegister(WORD(a));
        EXPECT_TRUE(Cell(false, 1, 0).isEmpty()) << "DI2's mode was never read";
        if (!c.silent) {
            EXPECT_EQ(Cell(false, 0, 0), DiDoOptionText(m_page->Lists().arrDi[0].mapModeOptions, 7));
            // The user fills DI4's mode in; DI2's stays blank.
            SetCell(false, 3, 0, QString::fromUtf8("报警复位"));
            held[0x010D] = 2;
        } else {
            for (int r = 0; r < m_page->Grid(false)->GetRowCount(); ++r)
                EXPECT_TRUE(Cell(false, r, 0).isEmpty()) << r;
        }
        m_sim.ClearRequests();
        Press(CDlgDiDoSet::IDC_DI_WRITE);
        std::set<int> sent;
        for (const auto &[address, value] : Writes()) {
            if (address < kFirstDi || address > kLastDi)
                continue;
            sent.insert(address);
            EXPECT_EQ(value, held[address]) << std::hex << address;
        }
        EXPECT_EQ(sent.count(0x0109), 0u) << "a value never read was written";
        if (c.silent)
            EXPECT_TRUE(sent.empty());
        else
            EXPECT_EQ(sent.count(0x010D), 1u) << "the user's choice was not written";
    }
}

// What the user picked and has not written is his: the link's return, a read of either side
// (each button's own side included), the page opened without the drive and the link coming, and
// leaving the page and coming back each leave his cells as he set them, shown as changed, and the
// other cells show the drive's values. Each side's write then sends exactly his choices.
TEST_F(DiDoSetTest, TheUsersChoicesOutliveEveryReadAndAWriteSendsExactlyThem)
{
    enum class Then { LinkReturns, EditedOfflineLinkReturns, OtherSideRead, OwnSideRead, OpenedOffline, LeftAndBack };
    struct Case
    {
        const char *what;
        Then then;
    };
    const Case cases[] = {
        {"the link's return", Then::LinkReturns},
        {"edits while the link was away, then its return", Then::EditedOfflineLinkReturns},
        {"the other side's read", Then::OtherSideRead},
        {"each side's own read", Then::OwnSideRead},
        {"opened offline, then the link", Then::OpenedOffline},
        {"the page left and shown again", Then::LeftAndBack},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_page.reset();
        m_sys->m_bConnected = TRUE;
        m_flags.m_bOnline = TRUE;
        // The drive's settings, other than the project's and than the user's choices.
        m_sim.SetRegister(0x0107, 3);
        m_sim.SetRegister(0x010A, 1);
        m_sim.SetRegister(0x010B, 5);
        m_sim.SetRegister(0x0128, 0);
        m_sim.SetRegister(0x012B, 1);
        Open();
        if (c.then == Then::OpenedOffline)
            GoOffline();
        Activate();
        if (c.then == Then::EditedOfflineLinkReturns)
            GoOffline();
        // DI1's mode, DI2's function, DO1's mode and DO2's function: neither the drive's nor the
        // project's.
        Pick(false, 0, 0, "报警复位");
        Pick(false, 1, 1, "输入OFF时有效");
        Pick(true, 0, 0, "故障输出");
        Pick(true, 1, 1, "输出OFF时有效");
        // The drive changes under the page meanwhile: a read shows it where the user chose nothing.
        m_sim.SetRegister(0x010B, 6);
        m_ui->ClearCalls();
        switch (c.then) {
        case Then::LinkReturns:
            GoOffline();
            LinkReturns();
            break;
        case Then::EditedOfflineLinkReturns:
        case Then::OpenedOffline:
            LinkReturns();
            break;
        case Then::OtherSideRead:
            Click(CDlgDiDoSet::IDC_DO_READ);
            Click(CDlgDiDoSet::IDC_DI_READ);
            break;
        case Then::OwnSideRead:
            Click(CDlgDiDoSet::IDC_DI_READ);
            Click(CDlgDiDoSet::IDC_DO_READ);
            break;
        case Then::LeftAndBack:
            platform::SendMessage(platform::WindowRef(m_page.get()), UM_STOP_TIMER, 0, 0);
            m_page->hide();
            Activate();
            break;
        }
        for (const QString &box : BoxTexts())
            EXPECT_TRUE(box.contains(QString::fromUtf8("读入成功"))) << box.toStdString();
        EXPECT_EQ(Cell(false, 0, 0), QString::fromUtf8("报警复位"));
        EXPECT_EQ(Cell(false, 1, 1), QString::fromUtf8("输入OFF时有效"));
        EXPECT_EQ(Cell(true, 0, 0), QString::fromUtf8("故障输出"));
        EXPECT_EQ(Cell(true, 1, 1), QString::fromUtf8("输出OFF时有效"));
        using Where = std::tuple<bool, int, int>;
        for (const auto &[isDo, row, col] : {Where{false, 0, 0}, Where{false, 1, 1}, Where{true, 0, 0}, Where{true, 1, 1}})
            EXPECT_TRUE(ShowsChoice(isDo, row, col)) << isDo << row << col << " not shown as changed";
        EXPECT_FALSE(ShowsChoice(false, 2, 0));
        EXPECT_EQ(Cell(false, 2, 0), DiDoOptionText(m_page->Lists().arrDi[2].mapModeOptions, 6)) << "the drive's value";

        m_sim.ClearRequests();
        m_ui->ClearCalls();
        Click(CDlgDiDoSet::IDC_DI_WRITE);
        EXPECT_EQ(Writes(), (Writes_t{{0x0001, 0x3A6D}, {0x0107, 2}, {0x010A, 0}}));
        m_sim.ClearRequests();
        Click(CDlgDiDoSet::IDC_DO_WRITE);
        EXPECT_EQ(Writes(), (Writes_t{{0x0128, 2}, {0x012B, 0}}));
        EXPECT_EQ(BoxTexts(), (std::vector<QString>{QString::fromUtf8("Di功能参数写入成功\r\n已写入2项。\r\n"),
                                                    QString::fromUtf8("Do功能参数写入成功\r\n已写入2项。\r\n")}));
        EXPECT_FALSE(ShowsChoice(false, 0, 0)) << "written, the choice is the drive's value";
    }
}

// Opened without the drive, the page shows the project's values; the user picking, from a cell's
// list, the value it shows has made a choice all the same (the drive's is unknown): the link's
// return keeps it, shown as changed, and the write sends it.
TEST_F(DiDoSetTest, OpenedOfflineAPickOfTheShownValueIsAChoice)
{
    Open();
    GoOffline();
    Activate();
    const std::int32_t project = m_page->Lists().arrDi[0].nModeValue;
    const QString shown = Cell(false, 0, 0);
    ASSERT_EQ(shown, DiDoOptionText(m_page->Lists().arrDi[0].mapModeOptions, project));
    // The drive holds another.
    const std::int32_t drive = project == 3 ? 2 : 3;
    m_sim.SetRegister(0x0107, WORD(drive));
    Pick(false, 0, 0, shown.toUtf8().constData());
    EXPECT_TRUE(ShowsChoice(false, 0, 0));
    m_ui->ClearCalls();
    LinkReturns();
    EXPECT_EQ(Cell(false, 0, 0), shown);
    EXPECT_TRUE(ShowsChoice(false, 0, 0));
    m_sim.ClearRequests();
    Click(CDlgDiDoSet::IDC_DI_WRITE);
    EXPECT_EQ(Writes(), (Writes_t{{0x0001, 0x3A6D}, {0x0107, project}}));
    EXPECT_EQ(m_sim.GetRegister(0x0107), project);
}

// A choice turned back to what the drive holds is no change: nothing to write, nothing marked.
TEST_F(DiDoSetTest, AChoiceTurnedBackToTheDrivesValueIsNoChange)
{
    m_sim.SetRegister(0x0107, 3);
    Open();
    Activate();
    Pick(false, 0, 0, "报警复位");
    // The read makes the cell again, with the choice as the user's; then he picks the drive's.
    Click(CDlgDiDoSet::IDC_DI_READ);
    ASSERT_TRUE(ShowsChoice(false, 0, 0));
    Pick(false, 0, 0, "正向超程");
    EXPECT_FALSE(ShowsChoice(false, 0, 0));
    m_sim.ClearRequests();
    m_ui->ClearCalls();
    Click(CDlgDiDoSet::IDC_DI_WRITE);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromUtf8("Di功能参数未写入\r\n没有改动的值可写入。\r\n")});
}

// A choice the parameter table no longer offers when the page is shown again (another drive's
// table) cannot be kept: one box names it, and the write sends the choices that were kept.
TEST_F(DiDoSetTest, AChoiceTheTableNoLongerOffersIsNamedOnceAndNotWritten)
{
    Open();
    Activate();
    Pick(false, 0, 0, "报警复位");
    Pick(false, 1, 1, "输入OFF时有效");
    platform::SendMessage(platform::WindowRef(m_page.get()), UM_STOP_TIMER, 0, 0);
    DropParameter("P010A");
    m_ui->ClearCalls();
    Activate();
    const std::vector<QString> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].endsWith(QString::fromUtf8("：\nDI2 功能"))) << boxes[0].toStdString();
    EXPECT_EQ(Cell(false, 0, 0), QString::fromUtf8("报警复位"));
    m_sim.ClearRequests();
    Click(CDlgDiDoSet::IDC_DI_WRITE);
    EXPECT_EQ(Writes(), (Writes_t{{0x0001, 0x3A6D}, {0x0107, 2}}));
}

TEST_F(DiDoSetTest, OfflineActivationShowsTheTableValuesWithoutTraffic)
{
    GoOffline();
    Open();
    Activate();
    EXPECT_TRUE(m_sim.Requests().empty());
    EXPECT_EQ(Cell(false, 0, 0), QString::fromUtf8("伺服使能"));
    EXPECT_EQ(Cell(false, 0, 1), QString::fromUtf8("输入ON时有效"));  // the table's value, not 0
}

}

TEST_F(DiDoSetTest, BothGridsFollowTheColourBroadcast)
{
    Open();
    ExpectBothGridsFollowTheColourBroadcast(*m_page);
}
