// The oscilloscope's parameter tab on the simulated drive: its rows, in-place edits, reads and
// writes, the roll stopped around a write, and the one transfer at a time it shares with the
// parameter page.
#include "ScopeTabsFixture.h"

#include "database/ParamValueText.h"

#include "DlgUserParamSet.h"
#include "DriveRuns.h"
#include "platform/LanguageConf.h"
#include "support/EndingRollHold.h"
#include "support/MenuDriver.h"
#include "support/ModalBox.h"
#include "support/PortCloses.h"
#include "support/WriteEnds.h"
#include "Wnds/scope/ScopeControl.h"
#include "Wnds/scope/ScopeThreads.h"
#include "SYSPARAM/LinkEnd.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>

namespace {

using Kind = platform::ScriptedUiServices::Kind;

class ScopeSetTest : public ScopeTabsFixture
{
protected:
    // Boxes with this text, whatever their caption.
    int BoxCount(const char *text) const
    {
        int n = 0;
        for (const auto &c : m_ui->Calls())
            n += c.kind == Kind::MessageBox && c.text == QString::fromUtf8(text);
        return n;
    }
    bool WaitForTabIdle()
    {
        const bool idle = WaitFor([&] { return !m_tab->IsTransferRunning(); });
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return idle;
    }
    // The values the drive was sent for this register by a write of one register, in turn.
    std::vector<int> ValuesSentTo(int address) const
    {
        std::vector<int> sent;
        for (const SimDrive::Request &r : m_sim.Requests())
            if (r.bytes.size() >= 8 && r.bytes[1] == 0x26 && ((r.bytes[2] << 8) | r.bytes[3]) == address)
                sent.push_back((r.bytes[4] << 8) | r.bytes[5]);
        return sent;
    }
    // The tab of this one row, read from a drive that holds this value for it.
    CDlgScopeSet &TabRead0203(int value)
    {
        SetScopeGroup({"P0203"});
        CDlgScopeSet &tab = Tab();
        m_sim.SetRegister(0x0203, value);
        tab.OnReadParams();
        EXPECT_TRUE(WaitForTabIdle());
        EXPECT_TRUE(WaitFor([&] { return TabCell(0, "IDS_ParaView_3") == QString::number(value); }));
        return tab;
    }
};

}

TEST_F(ScopeSetTest, RowsAreTheGroupsMembersTheDriveKnowsInGroupOrder)
{
    SetScopeGroup({"P0608", "PFFFF", "P0203"});
    Record("P0203")->iCurValue = Record("P0203")->iDefaultValue + 1;
    CDlgScopeSet &tab = Tab();
    EXPECT_TRUE(tab.m_bHasScopeGroup);
    EXPECT_EQ(tab.m_strScopeGroup, Group());
    ASSERT_EQ(TabCodes(), (QStringList{"P0608", "P0203"}));
    // The position cell finds the record again.
    EXPECT_EQ(tab.RecordOfRow(1), Record("P0203"));
    EXPECT_EQ(TabCell(1, "IDS_ParaView_3"), QString::number(Record("P0203")->iCurValue));
    // A member added while the tab is hidden shows when it is activated again.
    m_sys->m_arrParamUser.append(CParamUser{Group(), "P0206"});
    platform::SendMessage(platform::WindowRef(&tab), UM_PAGE_ACTIVATE, 0, 0);
    EXPECT_EQ(TabCodes(), (QStringList{"P0608", "P0203", "P0206"}));
}

TEST_F(ScopeSetTest, WithoutTheGroupOrTheLinkNothingStarts)
{
    CDlgScopeSet &tab = Tab();
    EXPECT_FALSE(tab.m_bHasScopeGroup);
    EXPECT_TRUE(TabCodes().isEmpty());
    tab.OnWriteParams();
    tab.OnReadParams();
    EXPECT_EQ(Boxes("参数写入"), std::vector<QString>{QString::fromUtf8("请选择功能码！")});
    EXPECT_EQ(Boxes("参数读取"), std::vector<QString>{QString::fromUtf8("请选择功能码！")});

    SetScopeGroup({"P0203"});
    tab.FillScopeParamRows();
    m_sys->m_bConnected = FALSE;
    m_ui->ClearCalls();
    tab.OnWriteParams();
    tab.OnReadParams();
    EXPECT_EQ(Boxes("参数写入"), std::vector<QString>{QString::fromUtf8("请连接串口！")});
    EXPECT_EQ(Boxes("参数读取"), std::vector<QString>{QString::fromUtf8("请连接串口！")});
    EXPECT_TRUE(m_listed.empty());
    EXPECT_TRUE(m_sim.Requests().empty());
}

TEST_F(ScopeSetTest, AnEditInRangeIsStoredAndTickedOneOutsideRestoresTheOldValue)
{
    SetScopeGroup({"P0203"});
    Tab();
    const int old = Record("P0203")->iCurValue;
    TypeValue(0, "5000");
    EXPECT_EQ(Record("P0203")->iCurValue, old);
    EXPECT_EQ(TabCell(0, "IDS_ParaView_3"), QString::number(old));
    // A one-second alert, no box to close.
    ASSERT_TRUE(WaitFor([&] { return !m_ui->Calls().empty(); }));
    EXPECT_EQ(m_ui->Calls().back().kind, Kind::DesktopAlert);
    EXPECT_EQ(m_ui->Calls().back().text, TrText(QStringLiteral("设置值超出范围！")));
    EXPECT_EQ(m_ui->Calls().back().alert.seconds, 1);
    for (const auto &c : m_ui->Calls())
        EXPECT_NE(c.kind, Kind::MessageBox) << c.text.toStdString();
    EXPECT_TRUE(CDlgParams::CheckedParams()->isEmpty());

    TypeValue(0, "123");
    EXPECT_EQ(Record("P0203")->iCurValue, 123);
    ASSERT_EQ(CDlgParams::CheckedParams()->size(), 1);
    EXPECT_EQ(CDlgParams::CheckedParams()->front().iCurValue, 123);
}

TEST_F(ScopeSetTest, ATypedTextThatIsNotAWholeNumberIsRefusedAndTheCellRestored)
{
    SetScopeGroup({"P0203"});
    Tab();
    const int old = Record("P0203")->iCurValue;
    for (const char *text : {"1e3", "1,000", "12.7", "12abc", "abc", "", "-", "0x10"}) {
        SCOPED_TRACE(text);
        TypeValue(0, text);
        EXPECT_EQ(Record("P0203")->iCurValue, old);
        EXPECT_EQ(TabCell(0, "IDS_ParaView_3"), QString::number(old));
        EXPECT_TRUE(CDlgParams::CheckedParams()->isEmpty());
    }
}

TEST_F(ScopeSetTest, AnEnumeratedValueShowsItsOptionAndAChosenOptionStoresItsValue)
{
    SetScopeGroup({"P000A"});
    Tab();
    CDBDataParameter *mode = Record("P000A");
    ASSERT_GE(mode->m_arrSelects.size(), 2);
    EXPECT_EQ(TabCell(0, "IDS_ParaView_3"), GetParamOptionText(*mode, mode->iCurValue));
    const CDBDataSelects other = mode->m_arrSelects[0].iValue == mode->iCurValue ? mode->m_arrSelects[1]
                                                                                 : mode->m_arrSelects[0];
    TypeValue(0, GetParamOptionText(*mode, other.iValue));
    EXPECT_EQ(mode->iCurValue, other.iValue);
}

TEST_F(ScopeSetTest, ReadStoresValuesInRangeAndListsTheRest)
{
    SetScopeGroup({"P0203", "P0608"});
    CDlgScopeSet &tab = Tab();
    const int oldMax = Record("P0608")->iCurValue;
    m_sim.SetRegister(0x0203, 77);
    m_sim.SetRegister(0x0608, 20000);
    tab.OnReadParams();
    ASSERT_TRUE(WaitForTabIdle());
    ASSERT_TRUE(WaitFor([&] { return Record("P0203")->iCurValue == 77; }));
    EXPECT_EQ(Record("P0608")->iCurValue, oldMax);
    EXPECT_EQ(TabCell(0, "IDS_ParaView_3"), "77");
    EXPECT_EQ(Boxes("读参数结果"),
              std::vector<QString>{QString::fromUtf8("【超过范围】【P0608】【范围0-10000->当前值20000】\r\n"
                                                     "信息提示：当前选项 2个,读取完毕!\r\n")});
    ASSERT_EQ(CDlgParams::CheckedParams()->size(), 1);
    EXPECT_EQ(CDlgParams::CheckedParams()->front().sNum, "P0203");
}

// A row the tab read shows the drive's value: another page's write of its register shows in the
// tab at once, and the tab's write sends the drive's value of now, never the one it read.
TEST_F(ScopeSetTest, AnotherPagesWriteShowsInTheTabAndItsWriteSendsTheDrivesValueNow)
{
    CDlgScopeSet &tab = TabRead0203(77);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(m_sys->WriteReg(0x0203, 88, CSysParam::LinkWait::Block));
    EXPECT_TRUE(WaitFor([&] { return TabCell(0, "IDS_ParaView_3") == "88"; })) << "another page's write";
    // Written just before the press, before the tab heard of it.
    ASSERT_TRUE(m_sys->WriteReg(0x0203, 99, CSysParam::LinkWait::Block));
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    tab.OnWriteParams();
    ASSERT_TRUE(WaitForTabIdle());
    ASSERT_FALSE(Boxes("写参数结果").empty());
    EXPECT_EQ(ValuesSentTo(0x0203), std::vector<int>{99});
    EXPECT_EQ(m_sim.GetRegister(0x0203), 99);
}

// A row of the tab that shows the drive's value whose register the record no longer knows (another
// page's write of it went unanswered, the drive took it) is read before the tab's write sends it:
// the drive's value of now goes, or, when that read fails, nothing of it and a line saying so.
// After another drive came on the link, the row is the project's and goes as it is.
TEST_F(ScopeSetTest, ARowTheRecordNoLongerKnowsIsReadBeforeTheTabWritesIt)
{
    CDlgScopeSet &tab = TabRead0203(77);
    ASSERT_FALSE(HasFailure());
    const auto writtenUnanswered = [&](int value) {
        UseProgramWindows();
        m_sim.InjectFault(SimDrive::HeldReply(0x26, 0x0203));
        EXPECT_FALSE(m_sys->WriteReg(0x0203, WORD(value), CSysParam::LinkWait::Block));
        m_sim.ReleaseHeldReply();
        ::UsePatientWindows(m_sys->m_ModbusRTU);
        ASSERT_EQ(m_sim.GetRegister(0x0203), value);
        ASSERT_FALSE(m_sys->DriveValues().Get(0x0203));
    };
    ASSERT_NO_FATAL_FAILURE(writtenUnanswered(88));
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    tab.OnWriteParams();
    ASSERT_TRUE(WaitForTabIdle());
    ASSERT_FALSE(Boxes("写参数结果").empty());
    EXPECT_EQ(ValuesSentTo(0x0203), std::vector<int>{88}) << "the value the tab showed went back";
    EXPECT_TRUE(WaitFor([&] { return TabCell(0, "IDS_ParaView_3") == "88"; }));

    // The read first fails: nothing of the row goes, and the box says why.
    ASSERT_NO_FATAL_FAILURE(writtenUnanswered(99));
    m_sim.InjectFault(SimDrive::Refusing(0x0203));
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    tab.OnWriteParams();
    ASSERT_TRUE(WaitForTabIdle());
    ASSERT_FALSE(Boxes("写参数结果").empty());
    EXPECT_TRUE(ValuesSentTo(0x0203).empty());
    EXPECT_TRUE(Boxes("写参数结果").front().contains(QString::fromUtf8("【未写入】【P0203】")))
        << Boxes("写参数结果").front().toStdString();
    m_sim.ClearFaults();

    // Another drive: the row is the project's, the tab sends it as it shows it.
    m_sys->ClosePort();
    m_sim.SetRegister(0x0203, 55);
    ASSERT_TRUE(m_sys->OpenPortFromSettings());
    int value = 0;
    ASSERT_TRUE(m_sys->ReadReg(0x0203, &value, CSysParam::LinkWait::Block));
    QCoreApplication::processEvents();
    const QString shown = TabCell(0, "IDS_ParaView_3");
    EXPECT_NE(shown, "55") << "the new drive's value taken as the row's";
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    tab.OnWriteParams();
    ASSERT_TRUE(WaitForTabIdle());
    EXPECT_EQ(ValuesSentTo(0x0203), std::vector<int>{shown.toInt()});
}

// A write during a roll: "是否先停止?" first; Yes stops the capture, the list is shown, and
// the capture starts again only after the worker has ended, so that the drive sees the stop,
// the parameter writes and then the start. No leaves everything as it was.
TEST_F(ScopeSetTest, AWriteDuringARollStopsItAndRestartsItAfterTheWorker)
{
    SetScopeGroup({"P0203", "P0608"});
    CDlgScopeSet &tab = Tab();
    Record("P0203")->iCurValue = 321;
    Record("P0608")->iCurValue = 600;
    std::vector<std::string> calls;
    tab.m_fnStopSampling = [&] {
        calls.push_back(IsParamTransferRunning() ? "stop while writing" : "stop");
        return m_sys->WriteReg(SimDrive::kRegRecCommand, 2);
    };
    tab.m_fnStartSampling = [&] {
        calls.push_back(IsParamTransferRunning() ? "start while writing" : "start");
        return m_sys->WriteReg(SimDrive::kRegRecCommand, 1);
    };
    CScopeSettings::GetInstance()->m_bRollRunning = 1;

    m_ui->PushAnswer(IDNO);
    tab.OnWriteParams();
    EXPECT_EQ(BoxCount("是否先停止?"), 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(m_listed.empty());

    m_ui->PushAnswer(IDYES);
    tab.OnWriteParams();
    EXPECT_EQ(calls, std::vector<std::string>{"stop"}) << "the start waits for the worker";
    ASSERT_EQ(m_listed.size(), 1u);
    EXPECT_EQ(m_listed.front().size(), 2);
    ASSERT_TRUE(WaitFor([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "start"}));
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{
                            {SimDrive::kRegRecCommand, 2}, {0x0203, 321}, {0x0608, 600}, {SimDrive::kRegRecCommand, 1}}));
    EXPECT_EQ(Boxes("写参数结果"), std::vector<QString>{QString::fromUtf8("信息提示：选项2个,参数写入完毕!\r\n")});
}

// The same write against a real roll: the roll's stop holds the line until its stream's tail has
// passed, and the write waits for it. Every value then goes out after the drive's last frame and
// is acknowledged, and the roll starts again after them. A line still held when the wait is over
// refuses each write at once: the result box names them, and nothing reaches the drive.
TEST_F(ScopeSetTest, AWriteAfterTheRollsStopGoesOutOnceTheStreamHasPassedOrIsNamed)
{
    SetScopeGroup({"P0203", "P0608"});
    CDlgScopeSet &tab = Tab();
    Record("P0203")->iCurValue = 321;
    Record("P0608")->iCurValue = 600;
    m_sim.SetRegister(0x0203, 5);
    m_sim.SetRegister(0x0608, 6);
    QTemporaryDir recordings;
    CScopeSettings *settings = CScopeSettings::GetInstance();
    settings->Reset();
    settings->m_nLayout = 3;
    settings->m_strContinuousPath = recordings.path();
    CChannelInfo count16;
    count16.nSourceCode = 0xB6;
    count16.strName = QStringLiteral("Count16");
    count16.fScale = 1;
    settings->m_arrChannelInfo.push_back(count16);
    // A tail long enough that a write not waiting for it would meet the held line.
    CScopeControl::SetStopPauseMs(300);
    class Receiver : public QWidget, public platform::MessageTarget
    {
    public:
        Receiver() : MessageTarget(this) {}
    } receiver;
    CScopeChannels channels;
    auto control = std::make_unique<CScopeControl>(channels, *settings);
    ScopeStartChoice roll;
    roll.mode = ScopeMode::Roll;
    roll.nCycleCount = 60;
    roll.strSource[0] = QStringLiteral("Count16");
    for (int i = 1; i < 4; ++i)
        roll.strSource[i] = QStringLiteral("NULL");
    roll.hNotify = &receiver;
    int started = 99;
    const auto start = [&] {
        started = 99;
        return control->StartSampling(roll, [&](int r, unsigned) { started = r; });
    };
    int stopped = 0;
    tab.m_fnStopSampling = [&] {
        control->StopSampling(ScopeMode::Roll, [&] { ++stopped; });
        return 0;
    };
    tab.m_fnStartSampling = start;
    const auto end = [&] {
        control->StopSampling(ScopeMode::Roll, {});
        EXPECT_TRUE(WaitFor([&] { return control->CaptureState() == scopestate::State::Idle && !m_sys->IsDriveStreaming(); }));
        control.reset();
        StopScopeThreads();
        settings->Reset();
        CScopeControl::SetStopPauseMs(0);
        CDlgScopeSet::SetLineFreeWaitMs(0);
    };
    const std::shared_ptr<void> ended(nullptr, [&](void *) { end(); });

    ASSERT_EQ(start(), CScopeControl::kPending);
    ASSERT_TRUE(WaitFor([&] { return started != 99; }));
    ASSERT_EQ(started, 0);
    ASSERT_TRUE(WaitFor([&] { return m_sim.FrameLog().size() >= 3; }));
    m_ui->PushAnswer(IDYES);
    started = 99;
    tab.OnWriteParams();
    ASSERT_TRUE(WaitFor([&] { return started != 99; })) << "the roll was not started again";
    EXPECT_EQ(started, 0);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(m_sim.GetRegister(0x0203), 321);
    EXPECT_EQ(m_sim.GetRegister(0x0608), 600);
    const auto requests = m_sim.Requests();
    const auto isWrite = [](const SimDrive::Request &r, int address, int value) {
        return r.bytes.size() == 8 && r.bytes[1] == 0x26 && ((r.bytes[2] << 8) | r.bytes[3]) == address &&
               ((r.bytes[4] << 8) | r.bytes[5]) == value;
    };
    std::vector<std::size_t> restarts;
    for (std::size_t i = 0; i < requests.size(); ++i)
        if (isWrite(requests[i], SimDrive::kRegRecCommand, 1))
            restarts.push_back(i);
    ASSERT_EQ(restarts.size(), 2u);
    // The first roll's last frame left before the first of the parameter writes came.
    std::chrono::steady_clock::time_point lastFrame{};
    for (const auto &f : m_sim.FrameLog())
        if (f.sent && f.at < requests[restarts[1]].at)
            lastFrame = std::max(lastFrame, f.at);
    for (const auto &[address, value] : {std::pair{0x0203, 321}, std::pair{0x0608, 600}}) {
        SCOPED_TRACE(address);
        std::size_t at = requests.size();
        for (std::size_t i = 0; i < requests.size() && at == requests.size(); ++i)
            if (isWrite(requests[i], address, value))
                at = i;
        ASSERT_LT(at, restarts[1]);
        EXPECT_GT(at, restarts[0]);
        EXPECT_GT(requests[at].at, lastFrame) << "a write went out into the stream";
        EXPECT_NE(requests[at].repliedAt, std::chrono::steady_clock::time_point{}) << "not acknowledged";
    }
    EXPECT_EQ(Boxes("写参数结果"), std::vector<QString>{QString::fromUtf8("信息提示：选项2个,参数写入完毕!\r\n")});

    // A line that stays held past the wait: the run ends at its first write, named, and nothing sent.
    control->StopSampling(ScopeMode::Roll, {});
    ASSERT_TRUE(WaitFor([&] { return control->CaptureState() == scopestate::State::Idle && !m_sys->IsDriveStreaming(); }));
    CDlgScopeSet::SetLineFreeWaitMs(50);
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
    Record("P0203")->iCurValue = 111;
    Record("P0608")->iCurValue = 222;
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    tab.OnWriteParams();
    ASSERT_TRUE(WaitForTabIdle());
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
    EXPECT_TRUE(m_sim.Requests().empty());
    EXPECT_EQ(m_sim.GetRegister(0x0203), 321);
    EXPECT_EQ(m_sim.GetRegister(0x0608), 600);
    EXPECT_EQ(Boxes("写参数结果"),
              std::vector<QString>{linkend::RunCutText(CLinkEnd::NotSentFor(CSysParam::kErrDriveStreaming), 0, 0, 2,
                                                       QStringLiteral("P0203")) + "\r\n"});
}

// A write pressed while a stopped roll's last frames still hold the line takes its place among
// the stops and in its page's life at the user's OK, not when the line is free: an emergency stop
// pressed while it waits, or the page left meanwhile, drops it; the line freed right after sends
// nothing of it, and the box says why and that nothing was written (never "写入完毕").
TEST_F(ScopeSetTest, AWriteWaitingForARollsTailIsDroppedByAnEmergencyStopOrTheLeave)
{
    SetScopeGroup({"P0203", "P0608"});
    CDlgScopeSet &tab = Tab();
    m_sim.SetRegister(0x0203, 5);
    m_sim.SetRegister(0x0608, 6);
    Record("P0203")->iCurValue = 111;
    Record("P0608")->iCurValue = 222;
    // A hang guard: the tail ends when the test frees the line.
    CDlgScopeSet::SetLineFreeWaitMs(60000);
    const std::shared_ptr<void> restore(nullptr, [](void *) {
        CDlgScopeSet::SetLineFreeWaitMs(0);
        CSysParam::SetLineWaitBegun({});
        driveruns::SetEmergencyStop(false);
    });
    std::atomic<int> waits{0};
    CSysParam::SetLineWaitBegun([&] { ++waits; });
    struct Case
    {
        const char *what;
        bool emergencyStop;
        DWORD cause;
    };
    for (const Case &c : {Case{"an emergency stop", true, driveruns::kErrEmergencyStop},
                          Case{"the page left", false, driveruns::kErrPageLeft}}) {
        SCOPED_TRACE(c.what);
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        waits = 0;
        {
            EndingRollHold hold(*m_sys);
            tab.WriteButton()->click();
            ASSERT_TRUE(WaitFor([&] { return waits.load() > 0; })) << "the write never waited for the roll's tail";
            // The stop or the leave comes while the write waits for the tail, then the tail passes
            // at once.
            hold.StopOrLeaveThenFree(c.emergencyStop, &tab);
            ASSERT_TRUE(WaitForTabIdle());
        }
        driveruns::SetEmergencyStop(false);
        EXPECT_EQ(waits.load(), 1);
        for (const SimDrive::Request &r : m_sim.Requests())
            EXPECT_FALSE(r.bytes.size() >= 8 && (r.bytes[1] == 0x26 || r.bytes[1] == 0x20))
                << "a write went out after the stop or the leave: " << std::hex << ((r.bytes[2] << 8) | r.bytes[3]);
        EXPECT_EQ(m_sim.GetRegister(0x0203), 5);
        EXPECT_EQ(m_sim.GetRegister(0x0608), 6);
        EXPECT_EQ(Boxes("写参数结果"),
                  std::vector<QString>{linkend::RunCutText(CLinkEnd::NotSentFor(c.cause), 0, 0, 2, QStringLiteral("P0203")) + "\r\n"});
    }
}

// The result of a write names every row not written, a read-only one as well as one the drive
// refused, and says "写入完毕" only when every row was; after the box a refused row's cell shows
// the drive's own value again, not the one typed.
TEST_F(ScopeSetTest, AWriteNamesEveryRowNotWrittenAndItsCellsShowTheDrivesValues)
{
    SetScopeGroup({"P0203", "P0608", "P0609"});
    CDlgScopeSet &tab = Tab();
    m_sim.SetRegister(0x0203, 5);
    m_sim.SetWriteHook(0x0203, [](std::uint16_t, std::uint16_t) -> std::uint16_t { return 4; });
    Record("P0609")->nModify = 2;
    TypeValue(0, "321");
    TypeValue(1, "600");
    ASSERT_EQ(Record("P0203")->iCurValue, 321);
    m_ui->ClearCalls();
    tab.OnWriteParams();
    ASSERT_TRUE(WaitForTabIdle());
    EXPECT_EQ(m_sim.GetRegister(0x0608), 600);
    const auto result = Boxes("写参数结果");
    ASSERT_EQ(result.size(), 1u);
    for (const char *code : {"P0203", "P0609"})
        EXPECT_TRUE(result[0].contains(QString::fromLatin1(code))) << code << " not named: " << result[0].toStdString();
    EXPECT_FALSE(result[0].contains(QStringLiteral("P0608"))) << result[0].toStdString();
    // The read-only row is counted apart from the drive's refusals, and named as such: the drive
    // refused nothing of it.
    EXPECT_TRUE(result[0].contains(QString::fromUtf8("3个, 1个写入失败"))) << result[0].toStdString();
    EXPECT_TRUE(result[0].contains(QString::fromUtf8("1个只读，未写入。"))) << result[0].toStdString();
    EXPECT_TRUE(result[0].contains(QString::fromUtf8("【只读，未写入】 【P0609】"))) << result[0].toStdString();
    EXPECT_FALSE(result[0].contains(QString::fromUtf8("【写入失败】 【P0609】"))) << result[0].toStdString();
    EXPECT_FALSE(result[0].contains(QString::fromUtf8("参数写入完毕"))) << result[0].toStdString();
    EXPECT_EQ(TabCell(0, "IDS_ParaView_3"), QStringLiteral("5"));
    EXPECT_EQ(Record("P0203")->iCurValue, 5);
    EXPECT_EQ(TabCell(1, "IDS_ParaView_3"), QStringLiteral("600"));
}

// Every end a row of the tab's write can meet: the rows before it written, the row told as the
// link tells it, in the words the parameter page uses. A refused row is failed and one the drive
// left unanswered not confirmed, the write going on; a row whose answer the port's close cut off
// (after the user's close the drive did take it) is not confirmed and ends the write, one line
// naming how the port closed and where; a close, a device gone, a stop or the tab left before any
// row went sends nothing and says so.
TEST_F(ScopeSetTest, EveryEndOfAWrittenRowIsToldInTheLinksWords)
{
    const char *const codes[] = {"P0203", "P0608", "P0609"};
    const int n = int(std::size(codes));
    const int at = 1;  // the row that meets the end
    SetScopeGroup({"P0203", "P0608", "P0609"});
    const auto code = [&](int i) { return QString::fromLatin1(codes[i]); };
    for (const PlayedEnd played : kPlayedEnds) {
        SCOPED_TRACE(PlayedEndName(played));
        CDlgScopeSet &tab = Tab();
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        WriteEndPlay play(m_sim, *m_sys, played, 0x26, int(Record(code(at))->dwAddress));
        play.Arrange();
        tab.OnWriteParams();
        ASSERT_TRUE(play.Cut(&tab));
        ASSERT_TRUE(WaitForTabIdle());
        if (m_sim.IsRunning()) {
            ASSERT_TRUE(AwaitLineTakenIn(m_sim));
        }
        const RunOfWritesTold told = RunTold(played, n, at, code, [&](int i) { return TrText(Record(code(i))->sName); });
        const int sent = told.sent;
        EXPECT_EQ(Boxes("写参数结果"), std::vector<QString>{told.text + "\r\n"});
        const std::set<int> reached = WrittenRegisters(m_sim);
        EXPECT_EQ(int(reached.size()), sent);
        for (int i = sent; i < n; ++i)
            EXPECT_EQ(reached.count(int(Record(code(i))->dwAddress)), 0u) << codes[i] << " went out after the cut";
        if (played == PlayedEnd::CloseInFlight) {
            const auto address = std::uint16_t(Record(code(at))->dwAddress);
            EXPECT_TRUE(WaitFor([&] { return m_sim.GetRegister(address) == Record(code(at))->iCurValue; }))
                << "the drive took the row in flight";
        }
    }
}

// A read during a roll sends nothing and says why: the roll holds the line, the drive is not at
// fault.
TEST_F(ScopeSetTest, AReadDuringARollSaysTheRollHoldsTheLine)
{
    SetScopeGroup({"P0203"});
    CDlgScopeSet &tab = Tab();
    CScopeSettings::GetInstance()->m_bRollRunning = 1;
    tab.OnReadParams();
    EXPECT_FALSE(tab.IsTransferRunning());
    EXPECT_TRUE(m_sim.Requests().empty());
    EXPECT_EQ(BoxCount("示波器正在连续采样，读取未发送。请先停止采样，再读取。"), 1);
    EXPECT_TRUE(Boxes("读参数结果").empty());
}

// Pressed while a roll's start is still on its way, the line held for it from the press on, a
// read says the same: it neither waits for the roll nor lists every row as failed.
TEST_F(ScopeSetTest, AReadWhileARollStartsSaysTheRollHoldsTheLine)
{
    SetScopeGroup({"P0203"});
    CDlgScopeSet &tab = Tab();
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
    m_sys->SetStreamHoldEnding(false);
    tab.OnReadParams();
    const bool running = tab.IsTransferRunning();
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
    EXPECT_FALSE(running);
    ASSERT_TRUE(WaitForTabIdle());
    EXPECT_TRUE(m_sim.Requests().empty());
    EXPECT_EQ(BoxCount("示波器正在连续采样，读取未发送。请先停止采样，再读取。"), 1);
    EXPECT_TRUE(Boxes("读参数结果").empty());
}

TEST_F(ScopeSetTest, ACancelledListStartsTheStoppedRollAgainAtOnce)
{
    SetScopeGroup({"P0203"});
    CDlgScopeSet &tab = Tab();
    int starts = 0, stops = 0;
    tab.m_fnStopSampling = [&] { return ++stops; };
    tab.m_fnStartSampling = [&] { return ++starts; };
    CScopeSettings::GetInstance()->m_bRollRunning = 1;
    m_listAnswer = IDCANCEL;
    m_ui->PushAnswer(IDYES);
    tab.OnWriteParams();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(tab.IsTransferRunning());
    EXPECT_TRUE(Writes().empty());
    // Without a roll nothing is asked and nothing stopped.
    CScopeSettings::GetInstance()->m_bRollRunning = 0;
    m_ui->ClearCalls();
    tab.OnWriteParams();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(BoxCount("是否先停止?"), 0);
}

TEST_F(ScopeSetTest, EnterWritesTheSelectedValueOnlyInTheValueColumn)
{
    SetScopeGroup({"P0608", "P0203"});
    CDlgScopeSet &tab = Tab();
    CQLBCGGridCtrl *grid = tab.Grid()->GetGrid();
    const int valueCol = tab.Grid()->m_mapFieldToCol.at(QStringLiteral("IDS_ParaView_3"));
    const int codeCol = tab.Grid()->m_mapFieldToCol.at(QStringLiteral("IDS_ParaView_1"));
    TypeValue(1, "222");
    const UINT enter = platform::GridMessage("BCGM_GRID_ENTER_MSG");

    grid->SetCurSel(platform::GridItemID{1, codeCol});
    platform::SendMessage(platform::WindowRef(tab.Grid()), enter, 0, 0);
    EXPECT_TRUE(m_listed.empty());

    grid->SetCurSel(platform::GridItemID{1, valueCol});
    m_flags.m_bIsEnterWriteDriver = FALSE;
    platform::SendMessage(platform::WindowRef(tab.Grid()), enter, 0, 0);
    EXPECT_TRUE(m_listed.empty());

    m_flags.m_bIsEnterWriteDriver = TRUE;
    platform::SendMessage(platform::WindowRef(tab.Grid()), enter, 0, 0);
    ASSERT_EQ(m_listed.size(), 1u);
    ASSERT_EQ(m_listed.front().size(), 1);
    EXPECT_EQ(m_listed.front().front().sNum, "P0203");
    ASSERT_TRUE(WaitForTabIdle());
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0203, 222}}));
}

// Typed into the value cell and ended with Enter, as the user does: a text the parameter does
// not take (no number, or out of its range) brings back the old value, says so as the
// parameter page does, and offers no write; a good value after it is written as ever.
TEST_F(ScopeSetTest, ARefusedTextEndedWithEnterOffersNoWriteAndSaysWhy)
{
    SetScopeGroup({"P0203"});
    CDlgScopeSet &tab = Tab();
    CQLBCGGridCtrl *grid = tab.Grid()->GetGrid();
    const int valueCol = tab.Grid()->m_mapFieldToCol.at(QStringLiteral("IDS_ParaView_3"));
    const int old = Record("P0203")->iCurValue;
    auto type = [&](const QString &text) {
        grid->SetCurSel(platform::GridItemID{0, valueCol});
        ASSERT_TRUE(grid->EditItem(platform::GridItemID{0, valueCol}));
        auto *edit = qobject_cast<QLineEdit *>(grid->GetItem(platform::GridItemID{0, valueCol})->GetInPlaceWnd());
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    const struct {
        const char *text;
        bool number;  // a number out of range (an alert), or no value at all (a box saying why)
    } refused[] = {{"12abc", false}, {"abc", false}, {"1e3", false}, {"1,000", false}, {"99999999", true}, {"-99999999", true}};
    for (const auto &r : refused) {
        SCOPED_TRACE(r.text);
        m_ui->ClearCalls();
        type(QString::fromLatin1(r.text));
        EXPECT_TRUE(m_listed.empty()) << "no write list";
        EXPECT_TRUE(Writes().empty());
        EXPECT_EQ(Record("P0203")->iCurValue, old);
        EXPECT_EQ(TabCell(0, "IDS_ParaView_3"), QString::number(old));
        const QString why = RefusedParamValueText(*Record("P0203"), QString::fromLatin1(r.text), true);
        EXPECT_FALSE(why.isEmpty());
        ASSERT_TRUE(WaitFor([&] { return !m_ui->Calls().empty(); }));
        // The box comes after the edit's commit.
        WaitFor([] { return false; }, 50);
        int boxes = 0;
        int alerts = 0;
        for (const auto &c : m_ui->Calls()) {
            boxes += c.kind == Kind::MessageBox && c.text == why && (c.type & MB_ICONWARNING);
            alerts += c.kind == Kind::DesktopAlert && c.text == TrText(QStringLiteral("设置值超出范围！"));
        }
        EXPECT_EQ(boxes, r.number ? 0 : 1);
        EXPECT_EQ(alerts, r.number ? 1 : 0);
        EXPECT_EQ(BoxCount("参数写入完毕"), 0);
    }
    type(QStringLiteral("222"));
    ASSERT_EQ(m_listed.size(), 1u);
    ASSERT_TRUE(WaitForTabIdle());
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0203, 222}}));
}

// The tab and the parameter page share the run-data list and the link: while one transfer
// runs (its worker cannot end before the GUI thread shows its result box), the other refuses
// to start, without a word and without a request.
TEST_F(ScopeSetTest, OneParameterTransferAtATimeAcrossTheTabAndThePage)
{
    SetScopeGroup({"P0203"});
    CDlgScopeSet &tab = Tab();
    CDlgParams &page = Page();
    CDlgParams::CheckedParams()->append(*Record("P0608"));

    page.WriteCheckedParameters();
    ASSERT_TRUE(IsParamTransferRunning());
    tab.OnWriteParams();
    tab.OnReadParams();
    EXPECT_EQ(m_listed.size(), 1u) << "the tab's write list never opened";
    ASSERT_TRUE(WaitForResult("写参数结果"));
    EXPECT_FALSE(IsParamTransferRunning());

    tab.OnReadParams();
    ASSERT_TRUE(IsParamTransferRunning());
    page.ReadCheckedParameters();
    page.WriteCheckedParameters();
    EXPECT_EQ(m_listed.size(), 1u);
    ASSERT_TRUE(WaitForTabIdle());
    EXPECT_EQ(Boxes("读参数结果").size(), 1u);
    const std::vector<int> reads = [&] {
        std::vector<int> a;
        for (const SimDrive::Request &r : m_sim.Requests())
            if (r.bytes[1] == 0x23)
                a.push_back((r.bytes[2] << 8) | r.bytes[3]);
        return a;
    }();
    EXPECT_EQ(reads, std::vector<int>{0x0203}) << "only the tab's read reached the drive";

    // Free again: the page starts.
    page.ReadCheckedParameters();
    ASSERT_TRUE(WaitForResult("读参数结果"));
    EXPECT_EQ(Boxes("读参数结果").size(), 2u);
}

TEST_F(ScopeSetTest, AfterTheGroupEditorOnlyTheRowsAreRebuilt)
{
    SetScopeGroup({"P0203"});
    CDlgScopeSet &tab = Tab();
    // Run data of an earlier read elsewhere: applying it now would put back an old value.
    m_sys->m_arrRunData = {CRunData{"P0203", 11, TRUE}};
    Record("P0203")->iCurValue = 99;
    {
        WhenModalUp<CDlgUserParamSet> user("the group editor", [](CDlgUserParamSet &dlg) {
            dlg.m_lstGroup.append(*CDlgParams::ActiveParams()->begin());
            dlg.OnOK();
        });
        tab.OnEditScopeGroup();
    }
    EXPECT_EQ(Record("P0203")->iCurValue, 99);
    EXPECT_EQ(TabCell(TabCodes().indexOf("P0203"), "IDS_ParaView_3"), "99");
    EXPECT_EQ(TabCodes().size(), GroupCodes().size());
    EXPECT_GE(TabCodes().size(), 1);
}

// A missing or empty group leaves an empty table that says how it is filled; the editor,
// opened from the tab, creates the missing group on OK (members or not) and nothing on Cancel.
TEST_F(ScopeSetTest, AnEmptyGroupSaysHowItIsFilledAndTheEditorCreatesAMissingOne)
{
    enum class Answer { OkWithMember, OkEmpty, Cancel };
    struct Case {
        const char *what;
        bool groupThere;
        Answer answer;
        int groups;
        bool hintAfter;
    } cases[] = {
        {"missing, OK with a member", false, Answer::OkWithMember, 1, false},
        {"missing, OK empty", false, Answer::OkEmpty, 1, true},
        {"missing, cancelled", false, Answer::Cancel, 0, true},
        {"there but empty, OK with a member", true, Answer::OkWithMember, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_sys->m_arrGroupsUser.removeIf([this](const CGroupsUser &g) { return g.sGroupName == Group(); });
        m_sys->m_arrParamUser.removeIf([this](const CParamUser &p) { return p.sGroupName == Group(); });
        if (c.groupThere)
            SetScopeGroup({});
        CDlgScopeSet &tab = Tab();
        EXPECT_TRUE(tab.HintLabel()->isVisible());
        EXPECT_TRUE(tab.HintLabel()->text().contains(QStringLiteral("编辑")));
        EXPECT_TRUE(tab.HintLabel()->geometry().intersects(tab.Grid()->geometry())) << "inside the empty table";
        const Answer answer = c.answer;
        {
            WhenModalUp<CDlgUserParamSet> user("the group editor", [answer](CDlgUserParamSet &dlg) {
                if (answer == Answer::Cancel) {
                    dlg.reject();
                    return;
                }
                if (answer == Answer::OkWithMember)
                    dlg.m_lstGroup.append(*CDlgParams::ActiveParams()->begin());
                dlg.OnOK();
            });
            tab.OnEditScopeGroup();
        }
        EXPECT_EQ(GroupCount(), c.groups);
        EXPECT_EQ(GroupCodes().size(), c.answer == Answer::OkWithMember ? 1 : 0);
        EXPECT_EQ(tab.HintLabel()->isVisible(), c.hintAfter);
        m_tab.reset();
    }
}

// The empty table's hint tells the user to right-click the table for "编辑": the click, wherever
// it lands on the table (on the hint or beside it), opens the menu and the item opens the editor.
TEST_F(ScopeSetTest, ARightClickOnTheEmptyTableOffersTheGroupEditor)
{
    CDlgScopeSet &tab = Tab();
    ASSERT_TRUE(tab.HintLabel()->isVisible());
    // The table's widest view is its body (the others hold frozen columns).
    QWidget *viewport = nullptr;
    for (QAbstractScrollArea *view : tab.Grid()->GetGrid()->findChildren<QAbstractScrollArea *>())
        if (!viewport || view->viewport()->width() > viewport->width())
            viewport = view->viewport();
    ASSERT_NE(viewport, nullptr);
    const QPoint besideHint = viewport->rect().center() + QPoint(0, viewport->height() / 4);
    const struct {
        const char *what;
        QWidget *target;
        QPoint at;
    } places[] = {
        {"on the hint", tab.HintLabel(), tab.HintLabel()->rect().center()},
        {"on the table beside the hint", viewport, besideHint},
    };
    for (const auto &place : places) {
        SCOPED_TRACE(place.what);
        bool editorShown = false;
        WhenModalUp<CDlgUserParamSet> user("the group editor", [&](CDlgUserParamSet &dlg) {
            editorShown = true;
            dlg.reject();
        });
        const bool opened = menus::WithMenuAfter(
            [&] {
                // What the window system sends for a right button on the spot.
                QContextMenuEvent e(QContextMenuEvent::Mouse, place.at, place.target->mapToGlobal(place.at));
                QApplication::sendEvent(place.target, &e);
            },
            [&](QMenu &menu) {
                QAction *edit = menus::ItemNamed(menu, QStringLiteral("编辑"));
                ASSERT_NE(edit, nullptr);
                menu.setActiveAction(edit);
                QTest::keyClick(&menu, Qt::Key_Return);
            });
        EXPECT_TRUE(opened);
        WaitFor([&] { return editorShown; });
        EXPECT_TRUE(editorShown);
    }
}
