// The load-inertia identification page and its parameter form against the simulated drive.
#include "AidFixture.h"

#include "DriveRuns.h"
#include "Wnds/auxFunction/DlgAidInertia.h"
#include "controls/KVProcessIndicator.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "support/EndingRollHold.h"
#include "support/FirstLast.h"
#include "support/PortCloses.h"
#include "support/WriteEnds.h"
#include "SYSPARAM/LinkEnd.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

TEST(InertiaParamsTest, ValidateChecksEveryBoxTheModeWritesInOrderBeforeAnything)
{
    // Tuning mode 0 (speed gain and integral time); the rigidity level's cases switch to mode 1.
    const CInertiaParamTexts good{0, "16", "400", "2000", "3.50", 0, "500", "100", "200"};
    CInertiaParamValues v;
    ASSERT_EQ(ValidateInertiaInputs(good, &v).nResult, CInertiaCheck::kOk);
    EXPECT_EQ(v.nInitRatio, 350) << "the ratio is held in hundredths";
    EXPECT_EQ(v.nSpeedGain, 400);
    EXPECT_EQ(v.nIntervalTime, 200);

    struct Case
    {
        const char *what;
        std::function<void(CInertiaParamTexts &)> change;
        int result;
        InertiaField field;
    };
    const Case cases[] = {
        {"gain 12a", [](auto &t) { t.strSpeedGain = "12a"; }, 1, InertiaField::SpeedGain},
        {"gain 5", [](auto &t) { t.strSpeedGain = "5"; }, 2, InertiaField::SpeedGain},
        {"gain 20001", [](auto &t) { t.strSpeedGain = "20001"; }, 2, InertiaField::SpeedGain},
        {"integral empty", [](auto &t) { t.strIntegralTime = ""; }, 2, InertiaField::IntegralTime},
        {"integral 51200", [](auto &t) { t.strIntegralTime = "51200"; }, 0, InertiaField::None},
        {"ratio 1.5.3", [](auto &t) { t.strInitRatio = "1.5.3"; }, 1, InertiaField::InitRatio},
        {"ratio -1", [](auto &t) { t.strInitRatio = "-1"; }, 1, InertiaField::InitRatio},
        {"ratio 120.01", [](auto &t) { t.strInitRatio = "120.01"; }, 2, InertiaField::InitRatio},
        {"ratio 120", [](auto &t) { t.strInitRatio = "120"; }, 0, InertiaField::None},
        {"ratio empty", [](auto &t) { t.strInitRatio = ""; }, 2, InertiaField::InitRatio},
        {"rigidity 33", [](auto &t) { t.nTuneMode = 1; t.strRigidity = "33"; }, 2, InertiaField::Rigidity},
        {"rigidity x", [](auto &t) { t.nTuneMode = 1; t.strRigidity = "x"; }, 1, InertiaField::Rigidity},
        // A box the mode does not write is not checked: it is read-only and goes nowhere.
        {"mode 0, rigidity 33", [](auto &t) { t.strRigidity = "33"; }, 0, InertiaField::None},
        {"mode 1, gain 0 and integral empty",
         [](auto &t) {
             t.nTuneMode = 1;
             t.strSpeedGain = "0";
             t.strIntegralTime = "";
         },
         0, InertiaField::None},
        {"speed 99", [](auto &t) { t.strMaxSpeed = "99"; }, 2, InertiaField::MaxSpeed},
        {"accel 801", [](auto &t) { t.strAccelTime = "801"; }, 2, InertiaField::AccelTime},
        {"interval 49", [](auto &t) { t.strIntervalTime = "49"; }, 2, InertiaField::IntervalTime},
        {"interval huge", [](auto &t) { t.strIntervalTime = "99999999999999999999"; }, 2, InertiaField::IntervalTime},
        {"gain and speed bad: gain first",
         [](auto &t) {
             t.strSpeedGain = "1";
             t.strMaxSpeed = "1";
         },
         2, InertiaField::SpeedGain},
        {"no tuning mode", [](auto &t) { t.nTuneMode = -1; }, 3, InertiaField::TuneMode},
        {"no command type", [](auto &t) { t.nCmdType = -1; }, 3, InertiaField::CmdType},
    };
    for (const Case &c : cases) {
        CInertiaParamTexts t = good;
        c.change(t);
        CInertiaParamValues out;
        out.nMaxSpeed = -7;
        const CInertiaCheck check = ValidateInertiaInputs(t, &out);
        EXPECT_EQ(check.nResult, c.result) << c.what;
        EXPECT_EQ(check.field, c.field) << c.what;
        if (c.result != 0) {
            EXPECT_EQ(out.nMaxSpeed, -7) << c.what << ": nothing handed out";
        }
    }
    EXPECT_TRUE(IsAllowedText("", "0123456789"));
    EXPECT_FALSE(IsAllowedText("1 2", "0123456789"));
    EXPECT_EQ(InertiaRatioRaw(0.29), 29);
    EXPECT_EQ(InertiaRatioRaw(2.5), 250);
    EXPECT_EQ(InertiaRatioText(29), "0.29");
    int raw = -1;
    EXPECT_EQ(ParseInertiaRatioText("99999999999999999999", &raw), CInertiaCheck::kOutOfRange);
    EXPECT_EQ(ParseInertiaRatioText(".", &raw), CInertiaCheck::kBadCharacter);
    EXPECT_EQ(ParseInertiaRatioText("1.", &raw), CInertiaCheck::kOk);
    EXPECT_EQ(raw, 100);
}

class InertiaTest : public AidFixture
{
protected:
    void SetUp() override
    {
        AidFixture::SetUp();
        sim.Seed({{0x0201, 1}, {0x0202, 12}, {0x0204, 400}, {0x0205, 2000}, {0x0230, 350}, {0x0232, 0},
                  {0x0233, 500}, {0x0234, 100}, {0x0235, 200}});
        page = std::make_unique<CDlgAidInertia>();
        page->Create(nullptr);
        page->show();
        QCoreApplication::processEvents();
        sim.ClearRequests();
    }
    void TearDown() override
    {
        page.reset();
        AidFixture::TearDown();
    }
    QString Text(int id) const { return page->Edit(id)->text(); }
    void Press(int id) { platform::SendMessage(page.get(), UM_BUTTON_PRESSED, static_cast<WPARAM>(id)); }
    void Release(int id)
    {
        platform::SendMessage(page.get(), UM_BUTTON_RELEASED, static_cast<WPARAM>(id));
        Settle(page.get());
    }
    // Nothing answers until the faults are cleared: full reply windows would only slow the test.
    void Silence()
    {
        UseProgramWindows();
        SimDrive::Fault silent;
        silent.kind = SimDrive::FaultKind::Silence;
        silent.persistent = true;
        sim.InjectFault(silent);
    }
    // "读取参数" and "写入参数" as a user presses them; their drive work runs on the worker.
    void ReadParams() { Click(CDlgAidInertia::IDC_READ); }
    void WriteParams() { Click(CDlgAidInertia::IDC_WRITE); }
    void Click(int id)
    {
        auto *button = qobject_cast<QPushButton *>(platform::FindCtrl(page.get(), id));
        ASSERT_TRUE(button);
        button->click();
        // A write that reads first is two jobs, the second posted once the first one's result is
        // shown: the worker is idle between them, the form busy.
        EXPECT_TRUE(PumpUntil([&] { return page->IsDriveWorkDone() && !page->IsParamsBusy(); }, 30000));
        Settle(page.get());
        EXPECT_FALSE(page->IsParamsBusy());
    }
    void ServoOn()
    {
        page->ServoButton()->click();
        Settle(page.get());
        ASSERT_EQ(page->ServoButton()->text(), "Servo Off");
    }

    std::unique_ptr<CDlgAidInertia> page;
};

TEST_F(InertiaTest, ReadingFillsTheFormAndAFailingRowIsToldAlone)
{
    Fail(0x0204, true, 0x23);
    ReadParams();
    ASSERT_EQ(ui->Calls().size(), 1u);
    EXPECT_EQ(ui->Calls()[0].text, FillLangPlaces(LoadLangString("IDS_NewInertiaParaSetDlg_5"), {"0x0004"}));
    EXPECT_EQ(page->Combo(CDlgAidInertia::IDC_TUNE_MODE)->currentIndex(), 1);
    EXPECT_EQ(Text(CDlgAidInertia::IDC_RIGIDITY), "12");
    EXPECT_EQ(Text(CDlgAidInertia::IDC_SPEED_GAIN), "") << "never read: blank, not a 0 taken for the drive's";
    EXPECT_EQ(Text(CDlgAidInertia::IDC_INTEGRAL_TIME), "2000");
    EXPECT_EQ(Text(CDlgAidInertia::IDC_INIT_RATIO), "3.50");
    EXPECT_EQ(Text(CDlgAidInertia::IDC_RESULT), "3.50");
    EXPECT_EQ(Text(CDlgAidInertia::IDC_INTERVAL_TIME), "200");

    ui->ClearCalls();
    sys.m_bConnected = FALSE;
    sim.ClearRequests();
    ReadParams();
    ASSERT_EQ(ui->Calls().size(), 1u);
    EXPECT_EQ(ui->Calls()[0].text, TrText(QString::fromUtf8("请连接串口！")));
    EXPECT_EQ(ui->Calls()[0].caption, TrText(QString::fromUtf8("惯量辨识")));
    EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(InertiaTest, WritingFollowsTheTuningMode)
{
    ReadParams();
    page->Edit(CDlgAidInertia::IDC_SPEED_GAIN)->setText("450");
    page->Edit(CDlgAidInertia::IDC_INIT_RATIO)->setText("12.7");
    ui->ClearCalls();
    sim.ClearRequests();
    WriteParams();
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0201, 1}, {0x0202, 12}, {0x0230, 1270}, {0x0232, 0}, {0x0233, 500},
                                            {0x0234, 100}, {0x0235, 200}}));
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{LoadLangString("IDS_NewInertiaParaSetDlg_33")}));

    page->Combo(CDlgAidInertia::IDC_TUNE_MODE)->setCurrentIndex(0);
    sim.ClearRequests();
    WriteParams();
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0201, 0}, {0x0204, 450}, {0x0205, 2000}, {0x0230, 1270}, {0x0232, 0},
                                            {0x0233, 500}, {0x0234, 100}, {0x0235, 200}}));

    // One refused row: its message, the others written, no success message.
    Fail(0x0233, true, 0x26);
    ui->ClearCalls();
    sim.ClearRequests();
    WriteParams();
    EXPECT_EQ(Writes().size(), 8u);
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{FillLangPlaces(LoadLangString("IDS_NewInertiaParaSetDlg_27"), {"0x0004"})}));
}

// "写入参数" pressed while a stopped roll's last frames pass waits for the line only while the user
// still wants it: an emergency stop pressed meanwhile drops every row of it, even when the line is
// freed right after.
TEST_F(InertiaTest, AWritePressedBeforeAnEmergencyStopIsDroppedByIt)
{
    ReadParams();
    page->Edit(CDlgAidInertia::IDC_SPEED_GAIN)->setText("450");
    sim.ClearRequests();
    {
        EndingRollHold hold(sys);
        auto *write = qobject_cast<QPushButton *>(platform::FindCtrl(page.get(), CDlgAidInertia::IDC_WRITE));
        ASSERT_TRUE(write);
        write->click();
        EXPECT_TRUE(PumpUntil([&] { return hold.Refused(); })) << "the write did not wait for the line";
        hold.StopOrLeaveThenFree(true, page.get());
        Settle(page.get());
    }
    driveruns::SetEmergencyStop(false);
    EXPECT_FALSE(page->IsParamsBusy());
    EXPECT_TRUE(Writes().empty()) << "a row went out after the stop";
    EXPECT_EQ(sim.GetRegister(0x0202), 12);
}

TEST_F(InertiaTest, ABadBoxStopsTheWholeWrite)
{
    // Before any read no list has a selection: nothing goes out (never 0xFFFF).
    WriteParams();
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{LoadLangString("IDS_NewInertiaParaSetDlg_45")}));

    ReadParams();
    ui->ClearCalls();
    page->Edit(CDlgAidInertia::IDC_MAX_SPEED)->setText("12a");
    WriteParams();
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{LoadLangString("IDS_NewInertiaParaSetDlg_17")}));
    EXPECT_TRUE(page->Edit(CDlgAidInertia::IDC_MAX_SPEED)->hasSelectedText());
}

TEST_F(InertiaTest, ServoOnPollsTheEstimateAndHoldingRunsTheMotor)
{
    aids->SetInertiaRatio(420);
    ReadParams();
    sim.ClearRequests();
    ServoOn();
    EXPECT_EQ(ValuesTo(0x080C), (std::vector<int>{1}));
    EXPECT_EQ(page->RunState(), 1);
    EXPECT_FALSE(page->Edit(CDlgAidInertia::IDC_RESULT)->isEnabled());
    Press(CDlgAidInertia::IDC_FORWARD);
    EXPECT_EQ(page->RunState(), 2);
    ASSERT_TRUE(PumpUntil([&] { return !ValuesTo(0x080C).empty() && ValuesTo(0x080C).back() == 0x11; }));
    // The result box follows the drive's estimate.
    ASSERT_TRUE(PumpUntil([&] { return Text(CDlgAidInertia::IDC_RESULT) == "4.20"; }, 8000));
    Release(CDlgAidInertia::IDC_FORWARD);
    EXPECT_EQ(LastOf(ValuesTo(0x080C)), 1) << "the stop goes out in the release";
    EXPECT_EQ(aids->Inertia().state, SimAids::Run::Idle);
    EXPECT_EQ(aids->Inertia().trips, 0);

    // A failed poll keeps the estimate on show. One poll at a time: once the second refused poll
    // reached the drive, the page has taken the first one's answer.
    Fail(0x8937);
    const std::size_t polls = RequestsTo(0x23, 0x8937);
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo(0x23, 0x8937) >= polls + 2; }));
    EXPECT_EQ(Text(CDlgAidInertia::IDC_RESULT), "4.20");
    sim.ClearFaults();

    page->ServoButton()->click();
    Settle(page.get());
    EXPECT_EQ(LastOf(ValuesTo(0x080C)), 0x41);
    EXPECT_EQ(page->RunState(), 0);
    EXPECT_FALSE(page->IsTimerRunning(CDlgAidInertia::kPollTimer));
    EXPECT_FALSE(page->IsTimerRunning(17));

    // "写入驱动器" writes the result, rounded.
    sim.ClearRequests();
    Release(CDlgAidInertia::IDC_WRITE_GAUGE);
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0230, 420}}));
    page->Edit(CDlgAidInertia::IDC_RESULT)->setText("0.29");
    sim.ClearRequests();
    Release(CDlgAidInertia::IDC_WRITE_GAUGE);
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0230, 29}}));
}

// "写入驱动器" writes only what P0230 can hold (the ratio in hundredths, 0 to 12000); anything
// else is told and sends nothing, and the gauge is full only after a write the drive took.
TEST_F(InertiaTest, TheResultWriteTakesOnlyAValueTheParameterHolds)
{
    ReadParams();
    const QString range = TrText(QStringLiteral("设置值超出范围！"));
    const QString parse = LoadLangString("IDS_NewInertiaParaSetDlg_17");
    struct Case
    {
        const char *typed;
        int written;  // -1: nothing
        QString box;
    };
    const Case cases[] = {
        {"500", -1, range},   {"12001", -1, range}, {"120.01", -1, range}, {"1.234", -1, range},
        {"abc", -1, parse},   {"", -1, parse},      {"-1", -1, parse},     {"1,5", -1, parse},
        {"12.00", 1200, {}},  {"120", 12000, {}},   {"0", 0, {}},          {" 2.5 ", 250, {}},
        {".5", 50, {}},
    };
    CKVCircularProgressIndicatorImpl *gauge = page->Indicator(CDlgAidInertia::IDC_WRITE_GAUGE)->GetIndicatorImpl();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        page->Edit(CDlgAidInertia::IDC_RESULT)->setText(QString::fromUtf8(c.typed));
        sim.ClearRequests();
        ui->ClearCalls();
        Release(CDlgAidInertia::IDC_WRITE_GAUGE);
        if (c.written < 0) {
            EXPECT_TRUE(Writes().empty());
            EXPECT_EQ(BoxTexts(), std::vector<QString>{c.box});
            EXPECT_EQ(gauge->GetPos(), 0.0);
        } else {
            EXPECT_EQ(Writes(), (std::vector<Write>{{0x0230, c.written}}));
            EXPECT_TRUE(BoxTexts().empty());
            EXPECT_EQ(gauge->GetPos(), 100.0);
        }
        EXPECT_FALSE(page->IsTimerRunning(CDlgAidInertia::kWriteTimer));
    }
    // A write the drive refuses leaves the gauge empty.
    Fail(0x0230);
    page->Edit(CDlgAidInertia::IDC_RESULT)->setText("3.00");
    ui->ClearCalls();
    Release(CDlgAidInertia::IDC_WRITE_GAUGE);
    EXPECT_EQ(gauge->GetPos(), 0.0);
    EXPECT_EQ(BoxTexts().size(), 1u);
}

// The result's write ("写入驱动器") and the form's write ("写入参数") held back by a stopped roll's
// last frames are the user's presses of before an emergency stop pressed meanwhile, and of the
// page's life he ended by leaving it: the line freed right after sends nothing of them, and the
// user is told once, by a box that names the stop or the leave (not one failure box per row).
TEST_F(InertiaTest, AWriteHeldByAnEndingRollIsDroppedAtAStopOrALeaveAndToldOnce)
{
    ReadParams();
    struct Button
    {
        const char *what;
        std::function<void()> press;
        // The form is a run of writes, told as every run cut before its first row.
        bool run;
    };
    const Button presses[] = {
        {"the result",
         [&] {
             page->Edit(CDlgAidInertia::IDC_RESULT)->setText("3.00");
             platform::SendMessage(page.get(), UM_BUTTON_RELEASED, static_cast<WPARAM>(CDlgAidInertia::IDC_WRITE_GAUGE));
         },
         false},
        {"the form",
         [&] { qobject_cast<QPushButton *>(platform::FindCtrl(page.get(), CDlgAidInertia::IDC_WRITE))->click(); }, true},
    };
    struct Cause
    {
        const char *what;
        bool emergencyStop;
        DWORD code;
    };
    const Cause causes[] = {{"an emergency stop", true, driveruns::kErrEmergencyStop},
                            {"the page left", false, driveruns::kErrPageLeft}};
    for (const Cause &cause : causes) {
        for (const Button &p : presses) {
            SCOPED_TRACE(std::string(p.what) + " dropped by " + cause.what);
            sim.ClearRequests();
            ui->ClearCalls();
            {
                EndingRollHold hold(sys);
                p.press();
                ASSERT_TRUE(PumpUntil([&] { return hold.Refused(); }));
                hold.StopOrLeaveThenFree(cause.emergencyStop, page.get());
                ASSERT_TRUE(Settle(page.get()));
            }
            driveruns::SetEmergencyStop(false);
            // The leave's own off of the run word is the page's duty, not a row of the write.
            std::vector<Write> written = Writes();
            std::erase(written, Write{0x080C, CMotionRun::kCmdOff});
            EXPECT_TRUE(written.empty()) << "a write went out after the stop or the leave: " << ::testing::PrintToString(written);
            const CLinkEnd dropped = CLinkEnd::NotSentFor(cause.code);
            EXPECT_EQ(BoxTexts(), std::vector<QString>{p.run ? linkend::RunCutText(dropped, 0, 0, 7, QStringLiteral("P0201"))
                                                             : dropped.WriteText()});
        }
    }
}

// The page grows with the window by its anchors; below its own size nothing moves.
TEST_F(InertiaTest, ControlsFollowTheWindowsGrowth)
{
    const QSize base = page->size();
    QWidget *step2 = platform::FindCtrl(page.get(), 2328);
    QWidget *servo = page->ServoButton();
    QWidget *gauge = page->Indicator(CDlgAidInertia::IDC_WRITE_GAUGE);
    QWidget *banner = platform::FindCtrl(page.get(), CDlgAidInertia::IDC_BANNER);
    ASSERT_TRUE(step2 && gauge && banner);
    const QRect step2At = step2->geometry(), servoAt = servo->geometry(), gaugeAt = gauge->geometry();
    const QRect bannerAt = banner->geometry();
    page->resize(base.width() + 200, base.height() + 100);
    QCoreApplication::processEvents();
    // Moves 30 % across and grows 30 % across, 95 % down.
    EXPECT_EQ(step2->geometry(), QRect(step2At.x() + 60, step2At.y(), step2At.width() + 60, step2At.height() + 95));
    EXPECT_EQ(servo->geometry(), QRect(servoAt.x() + 60, servoAt.y(), servoAt.width() + 60, servoAt.height()));
    EXPECT_EQ(gauge->geometry(), QRect(gaugeAt.x() + 120, gaugeAt.y() + 30, gaugeAt.width() + 60, gaugeAt.height()));
    EXPECT_EQ(banner->geometry(), bannerAt) << "the banner has no anchor";
    page->resize(base.width() - 100, base.height() - 50);
    QCoreApplication::processEvents();
    EXPECT_EQ(step2->geometry(), step2At);
    EXPECT_EQ(gauge->geometry(), gaugeAt);
}

// A result the user typed and has not written stays his through "读取参数", whether the page had a
// result of the drive's before or none: the read fills the form (the initial inertia ratio's box
// shows P0230) and leaves his result, which "写入驱动器" then writes. With no result typed, the read
// shows P0230 there too.
TEST_F(InertiaTest, ATypedResultOutlivesAParameterRead)
{
    for (const bool readBefore : {false, true}) {
        SCOPED_TRACE(readBefore ? "a result read before" : "no result yet");
        if (readBefore)
            ReadParams();
        QLineEdit *result = page->Edit(CDlgAidInertia::IDC_RESULT);
        result->setFocus();
        result->clear();
        QTest::keyClicks(result, "4.25");
        sim.SetRegister(0x0230, 380);
        ui->ClearCalls();
        ReadParams();
        EXPECT_EQ(Text(CDlgAidInertia::IDC_INIT_RATIO), "3.80");
        EXPECT_EQ(result->text(), "4.25");
        EXPECT_TRUE(BoxTexts().empty());
        sim.ClearRequests();
        Release(CDlgAidInertia::IDC_WRITE_GAUGE);
        EXPECT_EQ(Writes(), (std::vector<Write>{{0x0230, 425}}));
        // Written, the result is the drive's: the next read shows P0230 again.
        sim.SetRegister(0x0230, 390);
        ReadParams();
        EXPECT_EQ(result->text(), "3.90");
        sim.SetRegister(0x0230, 350);
    }
}

TEST_F(InertiaTest, ANeverReadResultIsNotWritten)
{
    Release(CDlgAidInertia::IDC_WRITE_GAUGE);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{LoadLangString("IDS_NewInertiaIdentifyDlg_16")}));
}

TEST_F(InertiaTest, PressWhileOffTellsAndDriveNotReadyRefuses)
{
    Press(CDlgAidInertia::IDC_FORWARD);
    EXPECT_EQ(page->RunState(), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{LoadLangString("IDS_NewInertiaIdentifyDlg_11")}));
    ui->ClearCalls();
    aids->SetRunState(0x0000);
    page->ServoButton()->click();
    Settle(page.get());
    EXPECT_EQ(page->ServoButton()->text(), "Servo On");
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{LoadLangString("IDS_NewInertiaIdentifyDlg_19")}));
}

TEST_F(InertiaTest, LeavingSwitchesOffAndALostLinkStopsEverything)
{
    ServoOn();
    Press(CDlgAidInertia::IDC_REVERSE);
    ASSERT_TRUE(PumpUntil([&] { return LastWriteIs(0x080C, 0x21); }));
    platform::SendMessage(page.get(), UM_STOP_TIMER);
    Settle(page.get());
    EXPECT_EQ(LastOf(ValuesTo(0x080C)), 0x41);
    EXPECT_EQ(page->RunState(), 0);
    EXPECT_FALSE(page->IsTimerRunning(17));
    EXPECT_FALSE(page->IsTimerRunning(CDlgAidInertia::kPollTimer));
    const std::size_t n = ValuesTo(0x080C).size();
    Idle(3 * kKeepAliveMs);
    EXPECT_EQ(ValuesTo(0x080C).size(), n);

    ServoOn();
    Press(CDlgAidInertia::IDC_FORWARD);
    ASSERT_TRUE(PumpUntil([&] { return LastWriteIs(0x080C, 0x11); }));
    ui->ClearCalls();
    Silence();
    ASSERT_TRUE(PumpUntil([&] { return page->RunState() == 0; }, 10000));
    EXPECT_EQ(page->ServoButton()->text(), "Servo On");
    EXPECT_TRUE(ToldTheSilence(0x080C, LoadLangString("IDS_NewInertiaIdentifyDlg_15")));
    EXPECT_TRUE(PumpUntil([&] { return aids->Inertia().rpm == 0; }, kWatchdogMs + 5000));
    ASSERT_TRUE(DrainSilentLine());
    // Emptied while the drive still answers nothing, so that the owed off's first try is logged.
    sim.ClearRequests();
    sim.ClearFaults();
    // The off the page owes since the drop reaches the drive once it answers; nothing resumes.
    EXPECT_TRUE(PumpUntil([&] { return !page->OffOwed(); }, 10000));
    Idle(4 * kKeepAliveMs);
    // The owed off, tried again until one try's answer could be taken; nothing else.
    const std::vector<int> after = ValuesTo(0x080C);
    EXPECT_FALSE(after.empty());
    for (const int v : after)
        EXPECT_EQ(v, 0x41) << "only the owed off: " << ::testing::PrintToString(after);
}

// "读取参数" and "写入参数" against a drive that answers nothing: the click returns at once, the
// two buttons rest until the worker is done (a second click starts nothing), and each row that
// failed is told, in the rows' order.
TEST_F(InertiaTest, ParameterReadAndWriteRunOnTheWorkerAndTellEachFailedRow)
{
    ReadParams();
    ui->ClearCalls();
    // The rows' ends are judged, not the link's: the silence lasts longer than the link's loss
    // allowance would let the link live.
    sys.m_ModbusRTU.SetLossAllowance(600000);
    Silence();
    QWidget *read = platform::FindCtrl(page.get(), CDlgAidInertia::IDC_READ);
    QWidget *write = platform::FindCtrl(page.get(), CDlgAidInertia::IDC_WRITE);
    struct Step
    {
        const char *what;
        QWidget *button;
        std::vector<const char *> captions;  // of the boxes, in order
    } steps[] = {
        {"read", read,
         {"IDS_NewInertiaParaSetDlg_6", "IDS_NewInertiaParaSetDlg_6", "IDS_NewInertiaParaSetDlg_6",
          "IDS_NewInertiaParaSetDlg_8", "IDS_NewInertiaParaSetDlg_10", "IDS_NewInertiaParaSetDlg_12",
          "IDS_NewInertiaParaSetDlg_12", "IDS_NewInertiaParaSetDlg_14", "IDS_NewInertiaParaSetDlg_16"}},
        // Tuning mode 1: seven registers, no success box. A write the drive left unanswered is no
        // refusal of the drive's: the seven are named in one box as not confirmed (below).
        {"write", write, {""}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        ui->ClearCalls();
        sim.ClearRequests();
        qobject_cast<QPushButton *>(s.button)->click();
        EXPECT_TRUE(page->IsParamsBusy());
        EXPECT_FALSE(read->isEnabled());
        EXPECT_FALSE(write->isEnabled());
        qobject_cast<QPushButton *>(s.button)->click();  // resting: nothing more
        ASSERT_TRUE(Settle(page.get()));
        EXPECT_FALSE(page->IsParamsBusy());
        EXPECT_TRUE(read->isEnabled());
        EXPECT_TRUE(write->isEnabled());
        ASSERT_TRUE(AwaitLineTakenIn(sim));
        const bool writes = s.button == write;
        EXPECT_EQ(sim.Requests().size(), writes ? 7u : s.captions.size()) << "one transaction per row, once";
        std::vector<QString> captions, expected;
        for (const auto &c : ui->Calls())
            captions.push_back(c.caption);
        for (const char *key : s.captions)
            expected.push_back(*key ? LoadLangString(QString::fromLatin1(key)) : QString());
        EXPECT_EQ(captions, expected);
        if (writes && !ui->Calls().empty()) {
            const QString told = ui->Calls().front().text;
            EXPECT_TRUE(told.startsWith(CLinkEnd(CLinkEnd::Kind::Unanswered, CLinkEnd::Cause::Drive).WriteText())) << told.toStdString();
            EXPECT_EQ(told.count(QStringLiteral("【P")), 7) << told.toStdString();
            EXPECT_FALSE(told.contains(QStringLiteral("0x1"))) << "a silence told as the drive's error code";
        }
    }
    EXPECT_EQ(Text(CDlgAidInertia::IDC_RIGIDITY), "12") << "a failed row keeps what the box showed";
    sim.ClearFaults();
}

// The port closes while the form's read runs, by the user's close or with its device gone: nothing
// more goes on the line, and the rows after the close are told once, naming how the port closed,
// cut short (two requests went), never as the drive's failures (with the port's code) nor as a
// read never sent. The row the user's close waited for is the drive's silence, told as before.
// (The form's write: EveryEndOfTheFormsOrTheResultsWriteIsToldInTheLinksWords.)
TEST_F(InertiaTest, APortClosedDuringTheFormsReadIsToldOnceAsTheClosedPort)
{
    for (const PortClose how : {PortClose::ByUser, PortClose::DeviceGone}) {
        SCOPED_TRACE(PortCloseName(how));
        ASSERT_TRUE(sys.ReopenPort());
        // The link changed: the form reads this link's values.
        ReadParams();
        // The second row's answer is held until the port has been closed.
        UseProgramWindows();
        sim.InjectFault(SimDrive::HeldReply(0x23, 0x0202));
        ui->ClearCalls();
        sim.ClearRequests();
        qobject_cast<QPushButton *>(platform::FindCtrl(page.get(), CDlgAidInertia::IDC_READ))->click();
        ASSERT_TRUE(PumpUntil([&] { return sim.Requests().size() == 2; }));
        ClosePortAs(how, sys, sim);
        ASSERT_TRUE(Settle(page.get()));
        EXPECT_EQ(sim.Requests().size(), 2u) << "a row went on the line after the close";
        const CLinkEnd cut(CLinkEnd::Kind::Unanswered,
                           how == PortClose::ByUser ? CLinkEnd::Cause::PortClosed : CLinkEnd::Cause::DeviceGone);
        std::vector<QString> told{cut.ReadText()};
        if (how == PortClose::ByUser)
            told.insert(told.begin(), FillLangPlaces(LoadLangString("IDS_NewInertiaParaSetDlg_40"),
                                                     {QString::asprintf("0x%04X", unsigned(CModbusRTU::kErrBadReply))}));
        EXPECT_EQ(BoxTexts(), told);
        UsePatientWindows(sys.m_ModbusRTU);
    }
    sim.Start();
    ASSERT_TRUE(OpenPortOnSim(sys, sim));
}

// Every end the form's write ("写入参数", its second row meets it) and the result's write
// ("写入驱动器") can meet: a refusal is the drive's, named with its code in the page's own words;
// a row or a result the drive left unanswered on an open port is not confirmed; a cut (the port's
// close, its device gone, a stop, the page left) is one box in the words every run of writes uses,
// the row whose answer it cut off named as not confirmed. Nothing goes on the line after the cut.
TEST_F(InertiaTest, EveryEndOfTheFormsOrTheResultsWriteIsToldInTheLinksWords)
{
    // The row's name as the project names it (none without a project).
    CDBDataParameter rigidity;
    const QString name = sys.FindParamByCode(QStringLiteral("P0202"), &rigidity) ? TrText(rigidity.sName) : QString();
    struct Path
    {
        const char *what;
        bool form;
        int target;
    };
    const Path paths[] = {{"the form", true, 0x0202}, {"the result", false, 0x0230}};
    for (const Path &path : paths) {
        for (const PlayedEnd played : kPlayedEnds) {
            SCOPED_TRACE(std::string(path.what) + ", " + PlayedEndName(played));
            // This link's values known: the write sends them without reading first.
            ReadParams();
            ui->ClearCalls();
            sim.ClearRequests();
            WriteEndPlay play(sim, sys, played, 0x26, path.target);
            play.Arrange();
            if (path.form) {
                qobject_cast<QPushButton *>(platform::FindCtrl(page.get(), CDlgAidInertia::IDC_WRITE))->click();
            } else {
                page->Edit(CDlgAidInertia::IDC_RESULT)->setText("3.00");
                platform::SendMessage(page.get(), UM_BUTTON_RELEASED, static_cast<WPARAM>(CDlgAidInertia::IDC_WRITE_GAUGE));
            }
            ASSERT_TRUE(play.Cut(page.get()));
            ASSERT_TRUE(PumpUntil([&] { return page->IsDriveWorkDone() && !page->IsParamsBusy() && !page->IsResultWriting(); }, 60000));
            ASSERT_TRUE(Settle(page.get()));
            if (sim.IsRunning()) {
                ASSERT_TRUE(AwaitLineTakenIn(sim));
            }
            const CLinkEnd end = ExpectedEnd(played);
            const QString row = end.RowText(QStringLiteral("P0202"), name);
            std::vector<QString> told;
            switch (played) {
            case PlayedEnd::Acknowledged:
                if (path.form)
                    told = {LoadLangString("IDS_NewInertiaParaSetDlg_33")};
                break;
            case PlayedEnd::Refused:
                told = {FillLangPlaces(LoadLangString(path.form ? "IDS_NewInertiaParaSetDlg_42" : "IDS_NewInertiaIdentifyDlg_3"),
                                       {QStringLiteral("0x0004")})};
                break;
            case PlayedEnd::Unanswered: told = {path.form ? end.WriteText() + u'\n' + row : end.WriteText()}; break;
            case PlayedEnd::CloseInFlight:
            case PlayedEnd::GoneInFlight:
                told = {path.form ? linkend::RunCutText(end, 1, 1, 5, QStringLiteral("P0230")) + u'\n' + row : end.WriteText()};
                break;
            default:
                told = {path.form ? linkend::RunCutText(end, 0, 0, 7, QStringLiteral("P0201")) : end.WriteText()};
                break;
            }
            EXPECT_EQ(BoxTexts(), told);
            // The form's rows (and the result), the leave's own off of the run word left out.
            std::vector<Write> written = Writes();
            std::erase(written, Write{0x080C, CMotionRun::kCmdOff});
            if (BeforeTheRow(played)) {
                EXPECT_TRUE(written.empty()) << "a write went out after the cut: " << ::testing::PrintToString(written);
            } else if (InFlight(played)) {
                ASSERT_FALSE(written.empty());
                EXPECT_EQ(written.back().first, path.target) << "a write went out after the cut";
                EXPECT_EQ(play.RowsOnLine(), 1u);
            } else {
                EXPECT_EQ(written.size(), path.form ? 7u : 1u) << ::testing::PrintToString(written);
            }
        }
    }
}

// The write gauge runs while the result is written and stays where the write left it: the page
// shown again (its page timer started by the view) does not move it.
TEST_F(InertiaTest, TheWriteGaugeStaysWhereTheWriteLeftIt)
{
    ReadParams();
    CKVCircularProgressIndicatorImpl *gauge = page->Indicator(CDlgAidInertia::IDC_WRITE_GAUGE)->GetIndicatorImpl();
    sim.ClearRequests();
    platform::SendMessage(page.get(), UM_BUTTON_RELEASED, static_cast<WPARAM>(CDlgAidInertia::IDC_WRITE_GAUGE));
    EXPECT_TRUE(page->IsResultWriting());
    EXPECT_TRUE(page->IsTimerRunning(CDlgAidInertia::kWriteTimer));
    ASSERT_TRUE(Settle(page.get()));
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0230, 350}}));
    EXPECT_EQ(gauge->GetPos(), 100.0);
    EXPECT_FALSE(page->IsTimerRunning(CDlgAidInertia::kWriteTimer));
    for (int i = 0; i < 3; ++i) {
        platform::SendMessage(page.get(), UM_STOP_TIMER);
        platform::SendMessage(page.get(), UM_START_TIMER);
        Idle(3 * int(CDlgAidInertia::kWriteMs));
        EXPECT_EQ(gauge->GetPos(), 100.0);
        EXPECT_FALSE(page->IsTimerRunning(CDlgAidInertia::kWriteTimer));
    }
}

// A servo-off click the drive refuses at first: the page shows off at once, the off goes again
// until the drive takes it, and no servo-on word follows it.
TEST_F(InertiaTest, ARefusedServoOffIsSentAgainAndNothingSwitchesOnAfterIt)
{
    ServoOn();
    Fail(0x080C, false, 0x26);
    ui->ClearCalls();
    sim.ClearRequests();
    page->ServoButton()->click();
    EXPECT_EQ(page->ServoButton()->text(), "Servo On");
    Settle(page.get());
    EXPECT_EQ(page->RunState(), 0);
    EXPECT_FALSE(page->IsTimerRunning(CDlgAidInertia::kPollTimer));
    Idle(4 * kKeepAliveMs);
    EXPECT_EQ(ValuesTo(0x080C), (std::vector<int>{0x41, 0x41})) << "refused, then taken";
    EXPECT_EQ(aids->Inertia().state, SimAids::Run::Off);
    EXPECT_TRUE(BoxTexts().empty());
}

// Another page wrote registers of the form after it was read: a box still showing the drive's
// value shows the new one at once, and "写入参数" sends the drive's value of now, or the user's where
// he typed one.
TEST_F(InertiaTest, AfterAnotherPagesWriteTheFormWritesTheDrivesValueNowOrTheUsers)
{
    ReadParams();
    ASSERT_EQ(Text(CDlgAidInertia::IDC_MAX_SPEED), "500");
    page->hide();
    ASSERT_TRUE(sys.WriteReg(0x0233, 600, CSysParam::LinkWait::Block));
    QCoreApplication::processEvents();
    page->show();
    EXPECT_EQ(Text(CDlgAidInertia::IDC_MAX_SPEED), "600");
    page->Edit(CDlgAidInertia::IDC_INIT_RATIO)->setText("12.7");
    // Written elsewhere just before the press, before the page heard of it.
    ASSERT_TRUE(sys.WriteReg(0x0234, 180, CSysParam::LinkWait::Block));
    ui->ClearCalls();
    sim.ClearRequests();
    WriteParams();
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0201, 1}, {0x0202, 12}, {0x0230, 1270}, {0x0232, 0}, {0x0233, 600},
                                            {0x0234, 180}, {0x0235, 200}}));
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{LoadLangString("IDS_NewInertiaParaSetDlg_33")}));
}

// Another drive on the port (the port closed and opened on a drive holding other values), with the
// page hidden or on screen: no box shows the old drive's values, and "写入参数" sends the new drive's
// values, read first where the page has none, or the user's where he typed one. A value it cannot
// read is told and nothing is written.
TEST_F(InertiaTest, AnotherDriveOnThePortShowsNoValueOfTheOldOneAndItsValuesAreWritten)
{
    struct Case
    {
        const char *what;
        bool hidden;
        bool readRefused;  // the new drive refuses reads of the maximum speed
    };
    const Case cases[] = {{"hidden, then shown", true, false}, {"on screen", false, false},
                          {"on screen, a row unreadable", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.ClearFaults();
        sim.Seed({{0x0201, 1}, {0x0202, 12}, {0x0230, 350}, {0x0232, 0}, {0x0233, 500}, {0x0234, 100}, {0x0235, 200}});
        ReadParams();
        ASSERT_EQ(Text(CDlgAidInertia::IDC_MAX_SPEED), "500");
        page->Edit(CDlgAidInertia::IDC_INIT_RATIO)->setText("12.7");
        if (c.hidden)
            page->hide();
        sys.ClosePort();
        sim.SetRegister(0x0202, 20);
        sim.SetRegister(0x0233, 700);
        sim.SetRegister(0x0235, 250);
        ASSERT_TRUE(OpenPortOnSim(sys, sim, kBaud));
        QCoreApplication::processEvents();
        EXPECT_EQ(page->Combo(CDlgAidInertia::IDC_TUNE_MODE)->currentIndex(), -1);
        EXPECT_EQ(Text(CDlgAidInertia::IDC_RIGIDITY), "");
        EXPECT_EQ(Text(CDlgAidInertia::IDC_MAX_SPEED), "");
        EXPECT_EQ(Text(CDlgAidInertia::IDC_INTERVAL_TIME), "");
        EXPECT_EQ(Text(CDlgAidInertia::IDC_INIT_RATIO), "12.7") << "typed, not written: his";
        if (c.readRefused)
            Fail(0x0233, true, 0x23);
        ui->ClearCalls();
        sim.ClearRequests();
        if (c.hidden) {
            page->show();
            ASSERT_TRUE(Settle(page.get()));
            EXPECT_EQ(Text(CDlgAidInertia::IDC_RIGIDITY), "20");
            EXPECT_EQ(Text(CDlgAidInertia::IDC_MAX_SPEED), "700");
            EXPECT_TRUE(Writes().empty());
        }
        WriteParams();
        if (c.readRefused) {
            EXPECT_TRUE(Writes().empty());
            EXPECT_EQ(BoxTexts(), (std::vector<QString>{FillLangPlaces(LoadLangString("IDS_NewInertiaParaSetDlg_11"), {"0x0004"})}));
            continue;
        }
        EXPECT_EQ(Writes(), (std::vector<Write>{{0x0201, 1}, {0x0202, 20}, {0x0230, 1270}, {0x0232, 0}, {0x0233, 700},
                                                {0x0234, 100}, {0x0235, 250}}));
        EXPECT_EQ(BoxTexts(), (std::vector<QString>{LoadLangString("IDS_NewInertiaParaSetDlg_33")}));
        EXPECT_EQ(Text(CDlgAidInertia::IDC_MAX_SPEED), "700");
    }
    sim.ClearFaults();
}

// "写入参数" pressed while the line is held: meanwhile the drive's maximum speed changed unseen (a
// write that may have reached it unacknowledged), so the record no longer knows it. The row, still
// showing what the drive gave, is read when its turn comes and its value of now is sent, never the
// box's.
TEST_F(InertiaTest, ARowTheRecordForgotBeforeItsTurnIsReadFirst)
{
    ReadParams();
    ASSERT_EQ(Text(CDlgAidInertia::IDC_MAX_SPEED), "500");
    ui->ClearCalls();
    sim.ClearRequests();
    {
        EndingRollHold hold(sys);
        qobject_cast<QPushButton *>(platform::FindCtrl(page.get(), CDlgAidInertia::IDC_WRITE))->click();
        ASSERT_TRUE(PumpUntil([&] { return hold.Refused(); })) << "the write did not wait for the line";
        sim.SetRegister(0x0233, 700);
        sys.DriveValues().Forget(0x0233, false);
    }
    ASSERT_TRUE(Settle(page.get()));
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0201, 1}, {0x0202, 12}, {0x0230, 350}, {0x0232, 0}, {0x0233, 700},
                                            {0x0234, 100}, {0x0235, 200}}));
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{LoadLangString("IDS_NewInertiaParaSetDlg_33")}));
}

// The port is closed while the form's read is on the line: what the drive answered before the
// close is no value of the link there is now, and the boxes do not show it as the drive's.
TEST_F(InertiaTest, AReadTheLinksChangeOvertookShowsNothingOfTheOldLink)
{
    UseProgramWindows();
    sim.InjectFault(SimDrive::HeldReply(-1, 0x0202));
    qobject_cast<QPushButton *>(platform::FindCtrl(page.get(), CDlgAidInertia::IDC_READ))->click();
    ASSERT_TRUE(PumpUntil([&] { return sim.Requests().size() == 2; }));
    sys.ClosePort();
    sim.ReleaseHeldReply();
    ASSERT_TRUE(Settle(page.get()));
    EXPECT_EQ(page->Combo(CDlgAidInertia::IDC_TUNE_MODE)->currentIndex(), -1) << "the closed link's answer shown";
}

}  // namespace
