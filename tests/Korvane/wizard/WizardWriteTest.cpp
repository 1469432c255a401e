// "写入" against the simulated drive: what reaches the drive, in which order, what the result
// says, and that the project takes only values the drive acknowledged.
#include "WizardFixture.h"

#include "DriveRuns.h"
#include "LangText.h"
#include "platform/LanguageConf.h"
#include "support/EndingRollHold.h"
#include "support/InputClock.h"
#include "support/PortCloses.h"
#include "support/WriteEnds.h"
#include "support/ReplyWindows.h"
#include "wizard/DlgSetUpWizardChildOne.h"
#include "wizard/DlgSetUpWizardChildTwo.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <set>

#include "platform/ControlId.h"
#include "SYSPARAM/LinkEnd.h"

namespace {

const char *const kResult = "写参数结果";

}

class WizardWriteFixture : public WizardFixture
{
protected:
    // A recipe of three parameters and one placeholder, as pages would leave it.
    void FillRecipe(CDlgSetupWizard &w)
    {
        w.AddRecipeEntry(QStringLiteral("停机设定"), QStringLiteral("暂时无编号"), "brake", "1");
        w.AddRecipeEntry(QStringLiteral("停机设定"), "P001B", "a", "2");
        w.AddRecipeEntry(QStringLiteral("停机设定"), "P001E", "b", "3");
        w.AddRecipeEntry(QStringLiteral("编码器识别与设定"), "P000B", "dir", "0");
    }
    QString ResultText()
    {
        EXPECT_TRUE(WaitFor([&] { return !Boxes(kResult).empty(); }));
        WaitFor([&] { return !m_wizard->IsWriting(); });
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return Boxes(kResult).empty() ? QString() : Boxes(kResult).front();
    }
    QString Line(const char *key, QStringList args)
    {
        return FillLangPlaces(LoadLangString(QString::fromLatin1(key)), args) + "\r\n";
    }
};

TEST_F(WizardWriteFixture, WritesTheRecipeInOrderAndUpdatesTheProject)
{
    CDlgSetupWizard &w = Wizard();
    FillRecipe(w);
    w.OnWriteRecipe();
    ASSERT_EQ(m_listed.size(), 1u);
    ASSERT_EQ(m_listed[0].size(), 3) << "the placeholder is never listed";
    EXPECT_EQ(ResultText(), Line("IDS_DlgParamUpload_5", {"3"}));
    // Recipe order: the encoder group comes before the stop group.
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x000B, 0}, {0x001B, 2}, {0x001E, 3}}));
    EXPECT_EQ(Project("P001B")->iCurValue, 2);
    EXPECT_EQ(Project("P000B")->iCurValue, 0);
}

// A recipe write held back by a stopped roll's last frames is the user's press of before an
// emergency stop pressed meanwhile, whether the stop is still set or already released when the
// line is freed: nothing of it reaches the drive, and its box says where it ended and why.
TEST_F(WizardWriteFixture, ARecipeWriteHeldByAnEndingRollIsDroppedByAStopPressedMeanwhile)
{
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "the stop released before the line is free" : "the stop still set");
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        CDlgSetupWizard &w = Wizard();
        FillRecipe(w);
        auto *write = qobject_cast<QPushButton *>(platform::FindCtrl(&w, CDlgSetupWizard::IDC_WRITE));
        ASSERT_NE(write, nullptr);
        {
            EndingRollHold hold(*m_sys);
            write->click();
            ASSERT_TRUE(WaitFor([&] { return hold.Refused(); }));
            driveruns::SetEmergencyStop(true);
            if (released)
                driveruns::SetEmergencyStop(false);
        }
        const QString result = ResultText();
        driveruns::SetEmergencyStop(false);
        EXPECT_TRUE(Writes().empty()) << "a write went out after the stop";
        EXPECT_EQ(result, linkend::RunCutText(CLinkEnd::NotSentFor(driveruns::kErrEmergencyStop), 0, 0, 3, QStringLiteral("P000B")) + "\r\n");
    }
}

// The emergency stop set while the recipe is written (as the drive takes its second register):
// the write ends there, and its box says what was written and where it ended. The register the
// drive took counts as written however late it acknowledged it, after the stop too.
TEST_F(WizardWriteFixture, AnEmergencyStopEndsTheRecipeWriteAndItsBoxSaysWhere)
{
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "acknowledged after the stop" : "acknowledged at once");
        m_sim.ClearRequests();
        m_sim.SetRegister(0x001B, 0);
        m_sim.SetWriteHook(0x001B, [this](std::uint16_t a, std::uint16_t v) {
            m_sim.SetRegister(a, v);
            driveruns::SetEmergencyStop(true);
            return std::uint16_t(0);
        });
        if (late) {
            // The codec's own reply window, past which the drive's answer comes.
            ::UseProgramWindows(m_sys->m_ModbusRTU);
            SimDrive::Fault f;
            f.kind = SimDrive::FaultKind::LateReply;
            f.function = 0x26;
            f.address = 0x001B;
            m_sim.InjectFault(f);
        }
        CDlgSetupWizard &w = Wizard();
        FillRecipe(w);
        Project("P001B")->iCurValue = 0;
        w.OnWriteRecipe();
        EXPECT_EQ(ResultText(), linkend::RunCutText(CLinkEnd::NotSentFor(driveruns::kErrEmergencyStop), 2, 0, 1, QStringLiteral("P001E")) + "\r\n");
        const auto written = Writes();
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.front(), std::make_pair(0x000B, 0));
        EXPECT_EQ(written.back(), std::make_pair(0x001B, 2)) << "a write went out after the stop";
        EXPECT_EQ(Project("P001B")->iCurValue, 2) << "what the drive took is the project's";
        driveruns::SetEmergencyStop(false);
        m_sim.ClearFaults();
        m_sim.SetWriteHook(0x001B, {});
        ::UsePatientWindows(m_sys->m_ModbusRTU);
        m_ui->ClearCalls();
    }
}

// Every end a record of the recipe's write can meet: the records before it written, the record
// told as the link tells it, in the words every run of writes uses. A refused record is failed and
// one the drive left unanswered not confirmed, the write going on; a record whose answer the port's
// close cut off (after the user's close the drive did take it) is not confirmed and ends the
// write; a close, a device gone, a stop or the wizard left before any record went sends nothing
// and says so. The project takes only what the drive acknowledged.
TEST_F(WizardWriteFixture, EveryEndOfAWrittenRecordIsToldInTheLinksWords)
{
    // In the recipe's order, with the values the recipe gives them.
    const std::pair<const char *, int> records[] = {{"P000B", 0}, {"P001B", 2}, {"P001E", 3}};
    const int n = int(std::size(records));
    const int at = 1;  // the record that meets the end
    const auto code = [&](int i) { return QString::fromLatin1(records[i].first); };
    for (const PlayedEnd played : kPlayedEnds) {
        SCOPED_TRACE(PlayedEndName(played));
        m_ui->ClearCalls();
        for (int i = 0; i < n; ++i) {
            m_sim.SetRegister(std::uint16_t(Project(code(i))->dwAddress), 7);
            Project(code(i))->iCurValue = 7;
        }
        m_sim.ClearRequests();
        CDlgSetupWizard &w = Wizard();
        FillRecipe(w);
        WriteEndPlay play(m_sim, *m_sys, played, 0x26, int(Project(code(at))->dwAddress));
        play.Arrange();
        w.OnWriteRecipe();
        ASSERT_TRUE(play.Cut(&w));
        const QString text = ResultText();
        if (m_sim.IsRunning()) {
            ASSERT_TRUE(AwaitLineTakenIn(m_sim));
        }
        const RunOfWritesTold told = RunTold(played, n, at, code, [&](int i) { return platform::TrText(Project(code(i))->sName); });
        const int sent = told.sent;
        EXPECT_EQ(text, told.text + "\r\n");
        const std::set<int> reached = WrittenRegisters(m_sim);
        EXPECT_EQ(int(reached.size()), sent);
        for (int i = sent; i < n; ++i)
            EXPECT_EQ(reached.count(int(Project(code(i))->dwAddress)), 0u) << records[i].first << " went out after the cut";
        for (int i = 0; i < n; ++i) {
            const bool acknowledged = i < sent && (i != at || played == PlayedEnd::Acknowledged);
            EXPECT_EQ(Project(code(i))->iCurValue, acknowledged ? records[i].second : 7)
                << records[i].first << ": the project holds only what the drive acknowledged";
        }
        if (played == PlayedEnd::CloseInFlight) {
            EXPECT_TRUE(WaitFor([&] { return m_sim.GetRegister(0x001B) == 2; })) << "the drive took the record in flight";
        }
    }
}

// After each button a user clicks on the way through the wizard (next, apply, write) and the
// result of the write, neither Return, Enter nor Space moves a step, applies an entry or writes
// the drive again: the buttons keep the focus the click gave them but answer no key.
TEST_F(WizardWriteFixture, KeysAfterItsButtonsDoNothing)
{
    CDlgSetupWizard &w = Wizard();
    QApplication::setActiveWindow(&w);
    WaitFor([&] { return w.isActiveWindow(); }, 5000);
    const auto keys = [&w] {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            QWidget *target = QApplication::focusWidget();
            if (!target || target->window() != &w)
                target = &w;
            QTest::keyClick(target, key);
            QCoreApplication::processEvents();
        }
    };
    // Each click a deliberate one, the page's buttons having been up for a double-click's interval.
    TestInputClock clock;
    const auto click = [&clock](QWidget *b) {
        clock.PastDoubleClick();
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QCoreApplication::processEvents();
        clock.PastDoubleClick();
    };
    auto *one = Current<CDlgSetUpWizardChildOne>();
    ASSERT_NE(one, nullptr);
    one->m_radType[2]->setChecked(true);
    click(one->NextButton());
    keys();
    EXPECT_EQ(one->Step(), 1);
    one->m_radMode[2]->click();
    click(one->NextButton());
    keys();
    EXPECT_EQ(one->Step(), 2);
    EXPECT_EQ(w.m_nStep, 0) << "nothing applied";
    click(one->ApplyButton());
    ASSERT_EQ(w.m_nStep, 1);
    keys();
    EXPECT_EQ(w.m_nStep, 1);
    auto *two = Current<CDlgSetUpWizardChildTwo>();
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->Step(), 0);

    m_sim.ClearRequests();
    click(w.m_btnWrite);
    ResultText();
    const auto written = Writes();
    ASSERT_FALSE(written.empty());
    const std::size_t listed = m_listed.size();
    ASSERT_FALSE(w.IsWriting());
    // A key that reached the write would have listed the recipe and started its worker by the
    // time the key's event returned.
    keys();
    EXPECT_EQ(m_listed.size(), listed) << "no second write asked";
    EXPECT_FALSE(w.IsWriting()) << "a key started a write";
    EXPECT_EQ(Writes(), written);
    EXPECT_EQ(w.m_nStep, 1);
}

TEST_F(WizardWriteFixture, ARefusedRegisterIsReportedAfterTenTriesAndTheRestIsWritten)
{
    CDlgSetupWizard &w = Wizard();
    FillRecipe(w);
    const int before = Project("P001B")->iCurValue;
    SimDrive::Fault f;
    f.kind = SimDrive::FaultKind::ErrorReply;
    f.address = 0x001B;
    f.persistent = true;
    m_sim.InjectFault(f);
    w.OnWriteRecipe();
    const QString text = ResultText();
    const CDBDataParameter *p = Project("P001B");
    EXPECT_EQ(text, Line("IDS_DlgParamUpload_3", {"P001B", platform::TrText(p->sName)}) +
                        Line("IDS_DlgParamUpload_4", {"3", "1"}));
    int tries = 0;
    for (const auto &[address, value] : Writes())
        tries += address == 0x001B;
    EXPECT_EQ(tries, 10);
    EXPECT_EQ(p->iCurValue, before) << "not acknowledged: the project keeps its value";
    EXPECT_EQ(Project("P001E")->iCurValue, 3);
}

// While the oscilloscope's roll holds the line, no register of the recipe goes out: the write
// ends at its first register's first try (told once, not tried again), says none was written, and
// the project keeps its values.
TEST_F(WizardWriteFixture, ARecipeWrittenWhileARollHoldsTheLineSendsNothingAndChangesNoValue)
{
    CDlgSetupWizard &w = Wizard();
    FillRecipe(w);
    const char *const codes[] = {"P000B", "P001B", "P001E"};
    std::map<QString, int> before;
    for (const char *code : codes)
        before[code] = Project(code)->iCurValue;
    const int registers[] = {m_sim.GetRegister(0x000B), m_sim.GetRegister(0x001B), m_sim.GetRegister(0x001E)};
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
    w.OnWriteRecipe();
    const QString text = ResultText();
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
    EXPECT_TRUE(m_sim.Requests().empty());
    EXPECT_EQ(m_sim.GetRegister(0x000B), registers[0]);
    EXPECT_EQ(m_sim.GetRegister(0x001B), registers[1]);
    EXPECT_EQ(m_sim.GetRegister(0x001E), registers[2]);
    for (const char *code : codes)
        EXPECT_EQ(Project(code)->iCurValue, before[code]) << code << ": not acknowledged, yet taken";
    EXPECT_EQ(text, linkend::RunCutText(CLinkEnd::NotSentFor(CSysParam::kErrDriveStreaming), 0, 0, 3, QStringLiteral("P000B")) +
                        "\r\n");
    EXPECT_EQ(m_ui->Texts(platform::ScriptedUiServices::Kind::Notice), QStringList{LoadLangString(QStringLiteral("IDS_StreamHeldWrite"))})
        << "told once, not at every try";
}

TEST_F(WizardWriteFixture, BadValuesAndOddWidthsNeverReachTheDrive)
{
    CDlgSetupWizard &w = Wizard();
    w.AddRecipeEntry(QStringLiteral("制动电阻设定"), "P002F", "power", "abc");
    w.AddRecipeEntry(QStringLiteral("制动电阻设定"), "P002E", "ohm", "70000");
    w.AddRecipeEntry(QStringLiteral("停机设定"), "P001B", "a", "1");
    Project("P001B")->dwWidth = 24;
    w.OnWriteRecipe();
    const QString text = ResultText();
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(m_sim.Requests().empty()) << "a width-24 record sends no frame";
    EXPECT_TRUE(text.contains("P002F") && text.contains("abc")) << text.toStdString();
    EXPECT_TRUE(text.contains("70000"));
    EXPECT_TRUE(text.contains(Line("IDS_DlgParamUpload_4", {"3", "3"})));
}

TEST_F(WizardWriteFixture, CancelNotConnectedAndEmptyWriteNothing)
{
    CDlgSetupWizard &w = Wizard();
    FillRecipe(w);
    const int before = Project("P001B")->iCurValue;
    m_listAnswer = IDCANCEL;
    w.OnWriteRecipe();
    EXPECT_EQ(m_listed.size(), 1u);
    EXPECT_EQ(Project("P001B")->iCurValue, before);
    EXPECT_FALSE(w.IsWriting());

    // An empty recipe: an empty confirmation, then nothing.
    m_listAnswer = IDOK;
    CDlgSetupWizard &empty = Wizard();
    empty.OnWriteRecipe();
    ASSERT_EQ(m_listed.size(), 2u);
    EXPECT_TRUE(m_listed[1].isEmpty());
    WaitFor([&] { return !empty.IsWriting(); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(Boxes(kResult).empty());

    m_sys->m_bConnected = FALSE;
    FillRecipe(empty);
    empty.OnWriteRecipe();
    EXPECT_EQ(Boxes("参数写入"), std::vector<QString>{QString::fromUtf8("请连接串口！")});
    EXPECT_EQ(m_listed.size(), 2u);
    EXPECT_TRUE(m_sim.Requests().empty());
}

TEST_F(WizardWriteFixture, AWordOrderChangeIsAskedAndNoSkipsIt)
{
    CDlgSetupWizard &w = Wizard();
    w.AddRecipeEntry(QStringLiteral("停机设定"), "P8006", "order", m_sys->m_bLowWordFirst ? "0" : "1");
    w.AddRecipeEntry(QStringLiteral("停机设定"), "P001B", "a", "1");
    m_ui->PushAnswer(IDNO);
    w.OnWriteRecipe();
    const QString text = ResultText();
    std::vector<QString> asked;
    for (const auto &c : m_ui->Calls())
        if (c.kind == platform::ScriptedUiServices::Kind::MessageBox && c.text == LoadLangString("IDS_DlgParamUpload_11"))
            asked.push_back(c.text);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x001B, 1}}));
    EXPECT_EQ(text, Line("IDS_DlgParamUpload_5", {"2"}));
}
