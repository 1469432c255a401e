// The magnetic-pole identification page: its run against the simulated drive's pole steps at a
// 10 ms cycle, and its end on the GUI thread.
#include "AidFixture.h"

#include "Wnds/auxFunction/DlgAidMagCalibration.h"
#include "platform/LanguageConf.h"

#include <QPushButton>

namespace {

// Each test gets a fresh pole identification page with a 10 ms cycle, driven against a simulated
// drive whose two pole steps take 5 ms each.
class MagCalibrationTest : public AidFixture
{
protected:
    void SetUp() override
    {
        AidFixture::SetUp();
        page = std::make_unique<CDlgAidMagCalibration>();
        page->Create(nullptr);
        page->m_nCycleMs = 10;
        pole.step1Ms = 5;
        pole.step2Ms = 5;
    }
    void TearDown() override
    {
        // DestroyWindow runs before reset, so a run still going is ended through the page's own
        // close path.
        if (page)
            page->DestroyWindow();
        page.reset();
        AidFixture::TearDown();
    }
    // Runs once and waits for the outcome box.
    QString RunOnce()
    {
        aids->SetPole(pole);
        // Calls are cleared first so the last box after the run is this run's outcome; an empty
        // string means no box came up.
        ui->ClearCalls();
        page->StartButton()->click();
        const auto ended = [&] { return !page->IsRunning(); };
        // Pumps events until the run ends; a timeout is reported as a failure, but whatever box
        // came is still returned.
        EXPECT_TRUE(PumpUntil(ended, 20000));
        return ui->Calls().empty() ? QString() : ui->Calls().back().text;
    }

    std::unique_ptr<CDlgAidMagCalibration> page;
    SimAids::PoleOptions pole;
};

// Expected outcome texts; the failure cases append their reason after a newline.
const QString kSuccess = QString::fromUtf8("磁极校准成功，请重启伺服驱动器生效！");
const QString kFailure = QString::fromUtf8("磁极校准失败！");

TEST_F(MagCalibrationTest, ScenariosEndWithTheirOutcome)
{
    struct Case
    {
        const char *what;
        std::function<void(SimAids::PoleOptions &)> set;
        QString box;
        // How many times the case should write the second step: 0 when the first step never
        // finishes.
        int step2Writes;
    };
    const Case cases[] = {
        {"one pause", [](auto &) {}, kSuccess, 1},
        {"stuck1: no second step", [](auto &p) { p.stuck1 = true; }, kFailure, 0},
        {"stuck2: the drive did not finish, no fault code", [](auto &p) { p.stuck2 = true; },
         kFailure + "\n" + QString::fromUtf8("驱动器没有完成磁极校准的第二步。"), 1},
        {"fail2: fails with the code", [](auto &p) { p.fail2 = 9; }, kFailure + "\n" + QString::fromUtf8("失败，故障码9"), 1},
        // Another value on the way to 0 is the drive still working, not a fault.
        {"2 then 0: waited on", [](auto &p) { p.interim2 = 2; p.interim2Ms = 30; }, kSuccess, 1},
    };
    for (const Case &c : cases) {
        // The options are reset on each pass, so one case's fault flag does not carry into the
        // next.
        pole = SimAids::PoleOptions{};
        pole.step1Ms = 5;
        pole.step2Ms = 5;
        c.set(pole);
        const int before = aids->PoleStep2Writes();
        EXPECT_EQ(RunOnce(), TrText(c.box)) << c.what;
        // The write counter accumulates across cases, so only this case's difference is compared.
        EXPECT_EQ(aids->PoleStep2Writes() - before, c.step2Writes) << c.what;
        // Whatever the outcome, the gauge is back at 0, the animation timer has stopped and Start
        // is enabled again.
        EXPECT_EQ(page->Gauge()->Value(), 0.0) << c.what;
        EXPECT_FALSE(page->IsTimerRunning(CDlgAidMagCalibration::kAnimTimer)) << c.what;
        EXPECT_TRUE(page->StartButton()->isEnabled()) << c.what;
        ui->ClearCalls();
    }
    // Each of the five cases started exactly one run.
    EXPECT_EQ(aids->PoleStarts(), 5);
}

TEST_F(MagCalibrationTest, PendingFaultIsToldFirstThenTheRunGoesOn)
{
    // A fault already pending is shown first as a warning, and the run still goes on to succeed,
    // which makes two boxes in all.
    pole.pendingFault = 7;
    EXPECT_EQ(RunOnce(), kSuccess);
    ASSERT_EQ(ui->Calls().size(), 2u);
    EXPECT_EQ(ui->Calls()[0].text, TrText(QString::fromUtf8("失败，故障码7")));
    EXPECT_EQ(ui->Calls()[0].caption, TrText(QString::fromUtf8("警告")));
    // Every box is checked to have come up on the GUI thread.
    for (const auto &c : ui->Calls())
        EXPECT_TRUE(c.onGuiThread) << c.text.toStdString();
}

TEST_F(MagCalibrationTest, ButtonIsOffDuringARunAndRefusesWithoutALink)
{
    // A 200 ms first step keeps the run going long enough to see the button disabled and the
    // animation timer on.
    pole.step1Ms = 200;
    aids->SetPole(pole);
    page->StartButton()->click();
    EXPECT_FALSE(page->StartButton()->isEnabled());
    EXPECT_TRUE(page->IsTimerRunning(CDlgAidMagCalibration::kAnimTimer));
    // Calling the handler directly gets past the disabled button, so the page itself must refuse a
    // second start.
    page->OnBnClickedStart();
    ASSERT_TRUE(PumpUntil([&] { return !page->IsRunning(); }, 20000));
    EXPECT_EQ(aids->PoleStarts(), 1) << "a second click during a run starts nothing";

    // With no serial link, a start begins no run and brings up a single box asking for the port.
    sys.m_bConnected = FALSE;
    ui->ClearCalls();
    page->OnBnClickedStart();
    EXPECT_FALSE(page->IsRunning());
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{TrText(QString::fromUtf8("请连接串口！"))}));
}

TEST_F(MagCalibrationTest, ASilentDriveFails)
{
    UseProgramWindows();
    SimDrive::Fault f;
    f.kind = SimDrive::FaultKind::Silence;
    f.persistent = true;
    // A persistent silence fault means the drive answers nothing, so the run fails plainly and
    // never reaches the second step.
    sim.InjectFault(f);
    EXPECT_EQ(RunOnce(), kFailure);
    EXPECT_EQ(aids->PoleStep2Writes(), 0);
}

// While the oscilloscope's roll holds the line, the identification does not start: its start
// does not go out, the user is told the roll held it back, and the run fails at once, waiting on
// no drive that never had the start (its cycles are longer than the test waits).
TEST_F(MagCalibrationTest, AStartWhileARollHoldsTheLineIsNotSentAndFailsAtOnce)
{
    // With a 60000 ms cycle, any wait on the drive would outlast the test, so a prompt failure
    // shows that nothing was waited on.
    page->m_nCycleMs = 60000;
    // Register 0x0809 starts at 0, so a start written despite the hold would show there.
    sim.SetRegister(0x0809, 0);
    sys.SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
    const QString box = RunOnce();
    sys.SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
    EXPECT_EQ(box, kFailure);
    EXPECT_TRUE(sim.Requests().empty());
    EXPECT_EQ(aids->PoleStarts(), 0);
    EXPECT_EQ(sim.GetRegister(0x0809), 0);
    EXPECT_EQ(ui->Texts(platform::ScriptedUiServices::Kind::Notice),
              QStringList{LoadLangString(QStringLiteral("IDS_StreamHeldWrite"))});
}

TEST_F(MagCalibrationTest, ClosingThePageCancelsAndJoinsTheRun)
{
    // stuck1 holds the run in its first step, and the 1000 ms cycle keeps it there while the page
    // is closed.
    pole.stuck1 = true;
    aids->SetPole(pole);
    page->m_nCycleMs = 1000;
    page->StartButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return aids->PoleStarts() == 1; }));
    // Destroying the page must end and join the run before it returns, since IsRunning is already
    // false right after.
    page->DestroyWindow();
    EXPECT_FALSE(page->IsRunning());
    // Pending events are processed so that any outcome the run had queued would arrive now; none
    // may.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui->Calls().empty()) << "no outcome after the page went";
}

TEST(MagAnimationTest, NeedleValuesStayInRange)
{
    // The fixed seed makes the 20000 draws the same on every run.
    std::mt19937 rng(1);
    // lo starts at 0 and hi at -200, so the draws move them; the needle range checked is -100 to
    // 99.
    int lo = 0, hi = -200;
    for (int i = 0; i < 20000; ++i) {
        const int v = CDlgAidMagCalibration::AnimationValue(rng);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, -100);
    EXPECT_LE(hi, 99);
}

}  // namespace
