// The jog trial-run page against the simulated drive: what reaches the drive, and when, as the
// user switches jog mode, holds the round controls, edits the values and leaves the page.
#include "AidFixture.h"

#include "Wnds/auxFunction/DlgAidJogMove.h"
#include "controls/IntRangeEdit.h"
#include "controls/JOGButton.h"
#include "controls/KVProcessIndicator.h"
#include "platform/ControlNotify.h"
#include "support/EndingRollHold.h"
#include "support/FirstLast.h"
#include "support/WriteEnds.h"
#include "SYSPARAM/LinkEnd.h"

#include <QFocusEvent>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace {

using Clock = SimAids::Clock;

class JogMoveTest : public AidFixture
{
protected:
    void SetUp() override
    {
        AidFixture::SetUp();
        sim.SetRegister(0x0606, 300);
        sim.SetRegister(0x060A, 200);
    }
    void TearDown() override
    {
        page.reset();
        AidFixture::TearDown();
    }
    CDlgAidJogMove &Open()
    {
        page = std::make_unique<CDlgAidJogMove>();
        page->Create(nullptr);
        page->show();
        QCoreApplication::processEvents();
        // The drive's speed and acceleration are read on the page's worker.
        Settle(page.get());
        return *page;
    }
    CDlgAidJogMove &SwitchedOn()
    {
        Open();
        sim.ClearRequests();
        page->EnableButton()->click();
        Settle(page.get());
        EXPECT_EQ(page->JogState(), 1);
        return *page;
    }
    void Press(int id) { platform::SendMessage(page.get(), UM_BUTTON_PRESSED, static_cast<WPARAM>(id)); }
    void Release(int id)
    {
        platform::SendMessage(page.get(), UM_BUTTON_RELEASED, static_cast<WPARAM>(id));
        Settle(page.get());
    }
    // Waits for the next keep-alive write of the command.
    bool AwaitCommand(int value)
    {
        const std::size_t before = ValuesTo(0x0807).size();
        return PumpUntil([&] {
            const auto v = ValuesTo(0x0807);
            return v.size() > before && v.back() == value;
        });
    }

    std::unique_ptr<CDlgAidJogMove> page;
};

TEST_F(JogMoveTest, OpeningReadsSpeedAndAccelerationAndShowsThem)
{
    Open();
    EXPECT_EQ(page->SpeedEdit()->text(), "300");
    EXPECT_EQ(page->AccelEdit()->text(), "200");
    EXPECT_EQ(page->Gauge(true)->value(), 300);
    EXPECT_EQ(page->ReadOut(false)->text(), "200 ms");
    EXPECT_TRUE(page->m_bSpeedLoaded && page->m_bAccelLoaded);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(page->JogState(), 0);
    EXPECT_FALSE(page->HoldButton(true)->isEnabled());
    // The safety prompt comes up once the page shows, with the jog picture and the jog flag.
    PumpUntil([&] { return !prompts.empty(); });
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0].first.endsWith("/CommonRes/AlarmInfoRes/JogTip.png"));
    EXPECT_EQ(prompts[0].second, &flags.m_bIsDangerJogMoveWnd);
}

TEST_F(JogMoveTest, SwitchOnSendsJogOnThenSpeedAndAccelerationAndKeepsItAlive)
{
    SwitchedOn();
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0807, 1}, {0x0606, 300}, {0x060A, 200}}));
    EXPECT_TRUE(ui->Calls().empty());
    EXPECT_EQ(page->EnableButton()->text(), QString::fromUtf8("使能OFF"));
    EXPECT_TRUE(page->HoldButton(false)->isEnabled());
    EXPECT_EQ(aids->Jog().state, SimAids::Run::Idle);
    ASSERT_TRUE(AwaitCommand(1));
    ASSERT_TRUE(AwaitCommand(1));
}

// Holding turns the motor from the next tick on; the release stops it at once.
TEST_F(JogMoveTest, HoldRunsTheMotorAndReleaseStopsItAtOnce)
{
    SwitchedOn();
    Press(CDlgAidJogMove::IDC_FORWARD);
    EXPECT_EQ(page->JogState(), 2);
    EXPECT_TRUE(page->Indicator(true)->GetIndicatorImpl()->IsMarqueeRunning());
    ASSERT_TRUE(AwaitCommand(0x11));
    EXPECT_TRUE(PumpUntil([&] { return aids->Jog().rpm > 0; }));
    Release(CDlgAidJogMove::IDC_FORWARD);
    EXPECT_EQ(LastOf(ValuesTo(0x0807)), 1) << "the stop goes out with the release";
    EXPECT_EQ(aids->Jog().state, SimAids::Run::Idle);
    EXPECT_FALSE(page->Indicator(true)->GetIndicatorImpl()->IsMarqueeRunning());
    // Reverse through the hidden hold button.
    platform::SendMessage(page.get(), WM_COMMAND, MAKEWPARAM(CDlgAidJogMove::IDC_REVERSE_BUTTON, CJOGButton::kPressed));
    EXPECT_EQ(page->JogState(), 3);
    ASSERT_TRUE(AwaitCommand(0x21));
    platform::SendMessage(page.get(), WM_COMMAND, MAKEWPARAM(CDlgAidJogMove::IDC_REVERSE_BUTTON, CJOGButton::kReleased));
    Settle(page.get());
    EXPECT_EQ(LastOf(ValuesTo(0x0807)), 1);
    // After the stop no run command follows (past two keep-alive ticks).
    ASSERT_TRUE(AwaitWritesSince(0x0807, Clock::now(), 2)) << "the keep-alive stopped";
    const auto all = ValuesTo(0x0807);
    const auto stop = std::find(all.rbegin(), all.rend(), 0x21);
    for (auto it = all.rbegin(); it != stop; ++it)
        EXPECT_EQ(*it, 1);
}

// Every way a hold can end is a release: inside, outside, focus lost.
TEST_F(JogMoveTest, ReleaseOutsideAndFocusLossStopTheMotor)
{
    SwitchedOn();
    CKVProcessIndicator *fwd = page->Indicator(true);
    const QPoint inside = fwd->rect().center();
    QTest::mousePress(fwd, Qt::LeftButton, {}, inside);
    EXPECT_EQ(page->JogState(), 2);
    QTest::mouseRelease(fwd, Qt::LeftButton, {}, QPoint(-50, -50));
    EXPECT_EQ(page->JogState(), 1);
    Settle(page.get());
    EXPECT_EQ(LastOf(ValuesTo(0x0807)), 1);

    QTest::mousePress(fwd, Qt::LeftButton, {}, inside);
    EXPECT_EQ(page->JogState(), 2);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(fwd, &out);
    EXPECT_EQ(page->JogState(), 1);
    Settle(page.get());
    EXPECT_EQ(LastOf(ValuesTo(0x0807)), 1);
}

TEST_F(JogMoveTest, PressWhileOffOnlyAsksToSwitchOn)
{
    Open();
    ui->ClearCalls();
    sim.ClearRequests();
    Press(CDlgAidJogMove::IDC_FORWARD);
    PumpUntil([&] { return !ui->Calls().empty(); });
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{QString::fromUtf8("请伺服使能后再试！")}));
    Release(CDlgAidJogMove::IDC_FORWARD);
    EXPECT_EQ(page->JogState(), 0);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(JogMoveTest, DriveNotReadyOrRefusingJogModeLeavesItOff)
{
    struct Case
    {
        std::uint16_t runState;
        const char *key;
    };
    for (const Case &c : {Case{0x0000, "IDS_NewInertiaIdentifyDlg_19"}, Case{0x2000, "IDS_NewInertiaIdentifyDlg_21"},
                          Case{0x3000, "IDS_NewInertiaIdentifyDlg_23"}}) {
        aids->SetRunState(c.runState);
        Open();
        ui->ClearCalls();
        sim.ClearRequests();
        page->EnableButton()->click();
        Settle(page.get());
        EXPECT_EQ(page->JogState(), 0) << c.key;
        EXPECT_TRUE(Writes().empty()) << c.key;
        EXPECT_EQ(BoxTexts(), (std::vector<QString>{LoadLangString(c.key)})) << c.key;
        EXPECT_FALSE(page->IsTimerRunning(17));
    }
    // Ready, but the drive refuses the jog-on command: told, and still off.
    aids->SetRunState(0x1000);
    Open();
    ui->ClearCalls();
    Fail(0x0807);
    page->EnableButton()->click();
    Settle(page.get());
    EXPECT_EQ(page->JogState(), 0);
    EXPECT_FALSE(page->IsTimerRunning(17));
    ASSERT_EQ(ui->Calls().size(), 1u);
    EXPECT_EQ(ui->Calls()[0].text, FillLangPlaces(LoadLangString("IDS_UsabilityJog_128"), {"0x0004"}));
    EXPECT_EQ(page->EnableButton()->text(), QString::fromUtf8("使能ON"));
}

// A value that could not be read is read at switch-on, and a value never read is never written.
TEST_F(JogMoveTest, UnreadValuesAreReadAtSwitchOnAndNeverWrittenAsZero)
{
    Fail(0x0606, true, 0x23);
    Open();
    EXPECT_TRUE(HasBox(LoadLangString("IDS_UsabilityJog_18")));
    EXPECT_FALSE(page->m_bSpeedLoaded);
    // What was not read shows no number: not a 0 the user would take for the drive's.
    EXPECT_EQ(page->SpeedEdit()->text(), QString());
    EXPECT_EQ(page->ReadOut(true)->text(), QStringLiteral("----"));
    ui->ClearCalls();
    sim.ClearRequests();
    page->EnableButton()->click();
    Settle(page.get());
    EXPECT_EQ(page->JogState(), 1);
    EXPECT_EQ(RequestsTo(0x26, 0x0606), 0u) << "speed never read: never written";
    EXPECT_TRUE(HasBox(LoadLangString("IDS_UsabilityJog_126") + u'\n' +
                       CLinkEnd(CLinkEnd::Kind::Refused, CLinkEnd::Cause::Drive, SimDrive::kExRefused).ReadText()))
        << ::testing::PrintToString(BoxTexts());
    page->EnableButton()->click();
    Settle(page.get());

    sim.ClearFaults();
    sim.ClearRequests();
    page->EnableButton()->click();
    Settle(page.get());
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0807, 1}, {0x0606, 300}, {0x060A, 200}}));
    EXPECT_EQ(page->SpeedEdit()->text(), "300");
}

// Opened without the link, the page reads the drive's speed and acceleration when the link comes
// back, not only at switch-on; the user asked nothing, so that read raises no box.
TEST_F(JogMoveTest, OpenedOfflineReadsTheValuesWhenTheLinkReturns)
{
    flags.m_bOnline = FALSE;
    Open();
    EXPECT_EQ(page->ReadOut(true)->text(), QStringLiteral("----"));
    EXPECT_EQ(RequestsTo(0x23, 0x0606), 0u);
    ui->ClearCalls();
    flags.m_bOnline = TRUE;
    platform::PostMessage(page.get(), UM_LINK_RETURNED, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return page->m_bSpeedLoaded && page->m_bAccelLoaded; }));
    EXPECT_EQ(page->SpeedEdit()->text(), "300");
    EXPECT_EQ(page->ReadOut(true)->text(), "300 rpm");
    EXPECT_EQ(page->ReadOut(false)->text(), "200 ms");
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(ui->Calls().empty());
}

// A speed (and acceleration) the user entered while the drive's was unknown stays his when the
// drive answers at the link's return: the box, the gauge and the read-out keep it (what he is still
// typing stays in the box), no word is needed, and it is what the drive is given (at his Enter, or
// at the switch-on).
TEST_F(JogMoveTest, AnEnteredSpeedIsKeptWhenTheDriveAnswersAtTheLinksReturn)
{
    enum class Way { OfflineEnter, OfflineTyped };
    for (const Way way : {Way::OfflineEnter, Way::OfflineTyped}) {
        SCOPED_TRACE(int(way));
        sim.SetRegister(0x0606, 300);
        sim.SetRegister(0x060A, 200);
        flags.m_bOnline = FALSE;
        Open();
        CIntRangeEdit *edit = page->SpeedEdit();
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, "500");
        if (way != Way::OfflineTyped) {
            QTest::keyClick(edit, Qt::Key_Return);
            page->AccelEdit()->clear();
            QTest::keyClicks(page->AccelEdit(), "800");
            QTest::keyClick(page->AccelEdit(), Qt::Key_Return);
            edit->setFocus();
        }
        Settle(page.get());
        ui->ClearCalls();
        sim.ClearRequests();
        // The drive answers, with a speed of its own.
        sim.SetRegister(0x0606, 713);
        sim.SetRegister(0x060A, 250);
        flags.m_bOnline = TRUE;
        platform::PostMessage(page.get(), UM_LINK_RETURNED, 0, 0);
        // The drive's values have come to the page.
        ASSERT_TRUE(PumpUntil([&] { return page->m_bSpeedLoaded && page->m_bAccelLoaded; }));
        Settle(page.get());
        EXPECT_EQ(edit->text(), "500");
        EXPECT_TRUE(ui->Calls().empty()) << ::testing::PrintToString(BoxTexts());
        if (way == Way::OfflineTyped) {
            // Not committed yet: the gauge and read-out show the drive's; his Enter writes his.
            EXPECT_EQ(page->ReadOut(true)->text(), "713 rpm");
            QTest::keyClick(edit, Qt::Key_Return);
            Settle(page.get());
            EXPECT_EQ(Writes(), (std::vector<Write>{{0x0606, 500}}));
        } else {
            EXPECT_EQ(page->Gauge(true)->value(), 500);
            EXPECT_EQ(page->ReadOut(true)->text(), "500 rpm");
            EXPECT_EQ(page->m_nJogSpeed, 500);
            EXPECT_EQ(page->AccelEdit()->text(), "800");
            EXPECT_EQ(page->Gauge(false)->value(), 800);
            EXPECT_EQ(page->ReadOut(false)->text(), "800 ms");
            EXPECT_TRUE(Writes().empty());
            // The switch-on gives the drive his values, not its own back.
            page->EnableButton()->click();
            Settle(page.get());
            EXPECT_EQ(ValuesTo(0x0606), std::vector<int>{500});
            EXPECT_EQ(ValuesTo(0x060A), std::vector<int>{800});
            page->EnableButton()->click();
            Settle(page.get());
        }
        EXPECT_EQ(sim.GetRegister(0x0606), 500);
        EXPECT_EQ(edit->text(), "500");
        EXPECT_EQ(page->ReadOut(true)->text(), "500 rpm");
        page.reset();
    }
}

// What the page read before the link went may be another drive's: at the link's return it reads
// again, and shows the drive's values then; a drive still silent leaves the boxes blank and the
// read-outs "----", not the old link's numbers.
TEST_F(JogMoveTest, TheLinksReturnShowsOnlyWhatTheDriveGivesThen)
{
    Open();
    ASSERT_EQ(page->ReadOut(true)->text(), "300 rpm");
    sim.SetRegister(0x0606, 713);
    platform::SendMessage(page.get(), UM_LINK_RETURNED, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return page->m_bSpeedLoaded && page->m_bAccelLoaded; }));
    Settle(page.get());
    EXPECT_EQ(page->SpeedEdit()->text(), "713");
    EXPECT_EQ(page->ReadOut(true)->text(), "713 rpm");
    EXPECT_EQ(page->Gauge(true)->value(), 713);

    UseProgramWindows();
    sim.InjectFault(SimDrive::Silent());
    platform::SendMessage(page.get(), UM_LINK_RETURNED, 0, 0);
    Settle(page.get());
    EXPECT_EQ(page->SpeedEdit()->text(), QString());
    EXPECT_EQ(page->ReadOut(true)->text(), QStringLiteral("----"));
    EXPECT_EQ(page->ReadOut(false)->text(), QStringLiteral("----"));
    EXPECT_EQ(page->Gauge(true)->value(), 0);
    EXPECT_EQ(page->m_nJogSpeed, 0);
    EXPECT_TRUE(ui->Calls().empty()) << "the user asked nothing";
    ASSERT_TRUE(DrainSilentLine());
    sim.ClearFaults();
}

// The speed and acceleration a switch-on writes are the user's press of the switch: an emergency
// stop pressed after it, while the jog mode's word waits for its answer, drops them; the drive keeps
// its values and the user is told why.
TEST_F(JogMoveTest, TheValuesASwitchOnWritesAreDroppedByAStopPressedAfterIt)
{
    Open();
    page->SpeedEdit()->clear();
    QTest::keyClicks(page->SpeedEdit(), "450");
    QTest::keyClick(page->SpeedEdit(), Qt::Key_Return);
    Settle(page.get());
    // The drive did not take it: the switch-on will write it.
    sim.SetRegister(0x0606, 300);
    sim.ClearRequests();
    ui->ClearCalls();
    UseHangGuardWindows(sys.m_ModbusRTU);
    SimDrive::Fault late;
    late.kind = SimDrive::FaultKind::LateReply;
    late.function = 0x26;
    late.address = 0x0807;
    late.delayMs = 1;
    late.held = true;
    sim.InjectFault(late);
    page->EnableButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo(0x26, 0x0807) > 0; }));
    driveruns::SetEmergencyStop(true);
    sim.ReleaseHeldReply();
    Settle(page.get());
    driveruns::SetEmergencyStop(false);
    EXPECT_EQ(RequestsTo(0x26, 0x0606), 0u);
    EXPECT_EQ(RequestsTo(0x26, 0x060A), 0u);
    EXPECT_EQ(sim.GetRegister(0x0606), 300);
    EXPECT_TRUE(HasBox(CLinkEnd::NotSentFor(driveruns::kErrEmergencyStop).WriteText())) << ::testing::PrintToString(BoxTexts());
    UsePatientWindows(sys.m_ModbusRTU);
}

TEST_F(JogMoveTest, EditsWriteOnEnterOrLeavingChangedNeverPerKeystrokeOrEmpty)
{
    Open();
    sim.ClearRequests();
    CIntRangeEdit *speed = page->SpeedEdit();
    speed->clear();
    QTest::keyClicks(speed, "450");
    Settle(page.get());
    EXPECT_TRUE(Writes().empty()) << "no write per keystroke";
    QTest::keyClick(speed, Qt::Key_Return);
    Settle(page.get());
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0606, 450}}));
    EXPECT_EQ(page->ReadOut(true)->text(), "450 rpm");
    EXPECT_EQ(page->Gauge(true)->value(), 450);

    // Typing past the bound gives the bound.
    speed->clear();
    QTest::keyClicks(speed, "5000");
    EXPECT_EQ(speed->text(), "1000");
    // A pasted value past the bound is written as the bound.
    sim.ClearRequests();
    speed->setText("99999");
    QTest::keyClick(speed, Qt::Key_Return);
    Settle(page.get());
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0606, 1000}}));
    EXPECT_EQ(page->ReadOut(true)->text(), "1000 rpm");

    sim.ClearRequests();
    speed->clear();
    QTest::keyClick(speed, Qt::Key_Return);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(speed, &out);
    Settle(page.get());
    EXPECT_TRUE(Writes().empty()) << "an empty box is no 0";
    // Nor is a lone sign: nothing is written and the box shows the last value again.
    for (const char *sign : {"-", "+"}) {
        speed->setText(sign);
        QTest::keyClick(speed, Qt::Key_Return);
        EXPECT_TRUE(Writes().empty()) << sign;
        EXPECT_EQ(speed->text(), "1000") << sign;
    }

    CIntRangeEdit *accel = page->AccelEdit();
    accel->clear();
    QTest::keyClicks(accel, "800");
    QCoreApplication::sendEvent(accel, &out);
    Settle(page.get());
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x060A, 800}}));
    QCoreApplication::sendEvent(accel, &out);
    Settle(page.get());
    EXPECT_EQ(Writes().size(), 1u) << "unchanged: nothing more";

    // The end of a gauge drag writes the gauge's value.
    sim.ClearRequests();
    page->OnGaugeFinishTrack(1, 640);
    Settle(page.get());
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0606, 640}}));
    EXPECT_EQ(speed->text(), "640");
}

// Every end the page's own write of the speed can meet (the user's Enter in its box): the drive's
// value shows unless the drive took his (none while the link does not know it: unanswered, or the
// port closed), and he is told how the write ended in the link's words, the drive's refusal with its
// code. A write the drive left unanswered is never shown as taken.
TEST_F(JogMoveTest, EveryEndOfTheSpeedsWriteIsToldAndOnlyATakenValueShows)
{
    for (const PlayedEnd played : kPlayedEnds) {
        SCOPED_TRACE(PlayedEndName(played));
        sim.SetRegister(0x0606, 300);
        Open();
        ui->ClearCalls();
        sim.ClearRequests();
        WriteEndPlay play(sim, sys, played, 0x26, 0x0606);
        play.Arrange();
        CIntRangeEdit *speed = page->SpeedEdit();
        speed->clear();
        QTest::keyClicks(speed, "450");
        QTest::keyClick(speed, Qt::Key_Return);
        ASSERT_TRUE(play.Cut(page.get()));
        Settle(page.get());
        if (sim.IsRunning()) {
            ASSERT_TRUE(AwaitLineTakenIn(sim));
        }
        const CLinkEnd end = ExpectedEnd(played);
        EXPECT_EQ(BoxTexts(), end.Ok() ? std::vector<QString>{} : std::vector<QString>{end.WriteText()});
        // What the drive holds, as far as the page knows it.
        const bool recordKept = played == PlayedEnd::Refused || played == PlayedEnd::EmergencyStop || played == PlayedEnd::Leave;
        EXPECT_EQ(page->ReadOut(true)->text(), end.Ok() ? QStringLiteral("450 rpm") : recordKept ? QStringLiteral("300 rpm") : QStringLiteral("----"));
        const std::size_t tries = RequestsTo(0x26, 0x0606);
        if (BeforeTheRow(played))
            EXPECT_EQ(tries, 0u) << "the write went out after the cut";
        else if (InFlight(played))
            EXPECT_EQ(tries, 1u) << "a try went out after the cut";
        else
            EXPECT_GE(tries, 1u);
        page.reset();
    }
}

// Every end the switch-on's write of the speed can meet (written after the jog mode's word): the
// user is told how it ended in the link's words, the drive's refusal with its code, and nothing
// after it goes out. A port closed or a device gone before the press is named by the switch-on's
// first look at the drive, not told as a drive that failed to answer. (An emergency stop and the
// leave before the speed went: TheValuesASwitchOnWritesAreDroppedByAStopPressedAfterIt,
// LeavingThePageSwitchesOffAndSendsNothingMore.)
TEST_F(JogMoveTest, EveryEndOfTheSwitchOnsSpeedIsToldInTheLinksWords)
{
    const PlayedEnd ends[] = {PlayedEnd::Acknowledged,  PlayedEnd::Refused,      PlayedEnd::Unanswered,
                              PlayedEnd::CloseInFlight, PlayedEnd::GoneInFlight, PlayedEnd::CloseBefore,
                              PlayedEnd::GoneBefore};
    for (const PlayedEnd played : ends) {
        SCOPED_TRACE(PlayedEndName(played));
        Open();
        ui->ClearCalls();
        sim.ClearRequests();
        const CLinkEnd end = ExpectedEnd(played);
        WriteEndPlay play(sim, sys, BeforeTheRow(played) ? PlayedEnd::Acknowledged : played, 0x26, 0x0606);
        play.Arrange();
        if (played == PlayedEnd::CloseBefore) {
            driveruns::PortClosePressed();
            sys.ClosePort();
        } else if (played == PlayedEnd::GoneBefore) {
            sim.Stop();
            sys.m_SeriesPort.MarkDeviceGone();
            sys.ClosePort();
        }
        page->EnableButton()->click();
        ASSERT_TRUE(play.Cut(page.get()));
        Settle(page.get());
        std::vector<QString> told;
        std::vector<Write> written = {{0x0807, 1}, {0x0606, 300}};  // as they reach the drive
        switch (played) {
        case PlayedEnd::Acknowledged: written.push_back({0x060A, 200}); break;
        case PlayedEnd::Refused: told = {LoadLangString(QStringLiteral("IDS_UsabilityJog_126")) + u'\n' + end.WriteText()}; break;
        case PlayedEnd::CloseBefore:
        case PlayedEnd::GoneBefore:
            told = {end.ReadText()};
            written.clear();
            break;
        default: told = {end.WriteText()}; break;
        }
        EXPECT_EQ(BoxTexts(), told);
        if (sim.IsRunning() && sys.m_SeriesPort.m_bOpen) {
            ASSERT_TRUE(AwaitLineTakenIn(sim));
        }
        // The jog mode's word first (its keep-alive repeats it), then the speed, tried once, and
        // nothing of the values after a speed the drive did not take.
        std::vector<Write> sent = Writes();
        if (!sent.empty())
            std::erase(sent, Write{0x0807, 1});
        if (!written.empty())
            written.erase(written.begin());
        EXPECT_EQ(ValuesTo(0x0807).empty(), written.empty());
        EXPECT_EQ(sent, written);
        page.reset();
    }
}

// While the oscilloscope's roll holds the line, a speed or acceleration entered goes nowhere:
// nothing on the line, the drive keeps its value, and the user is told the roll held it back.
TEST_F(JogMoveTest, AValueEnteredWhileARollHoldsTheLineIsNotSentAndTheUserIsTold)
{
    Open();
    struct Case
    {
        CIntRangeEdit *edit;
        int reg;
        const char *typed;
    };
    const Case cases[] = {{page->SpeedEdit(), 0x0606, "450"}, {page->AccelEdit(), 0x060A, "800"}};
    sys.SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reg);
        const int before = sim.GetRegister(c.reg);
        ui->ClearCalls();
        sim.ClearRequests();
        c.edit->clear();
        QTest::keyClicks(c.edit, c.typed);
        QTest::keyClick(c.edit, Qt::Key_Return);
        Settle(page.get());
        EXPECT_TRUE(sim.Requests().empty());
        EXPECT_EQ(sim.GetRegister(c.reg), before);
        EXPECT_EQ(ui->Texts(platform::ScriptedUiServices::Kind::Notice),
                  QStringList{LoadLangString(QStringLiteral("IDS_StreamHeldWrite"))});
    }
    sys.SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
}

// A speed or acceleration entered while a stopped roll's last frames pass waits for the line only
// while the user still wants it: an emergency stop pressed meanwhile drops it, even when the line
// is freed right after, and the drive keeps its value.
TEST_F(JogMoveTest, AValueEnteredBeforeAnEmergencyStopIsDroppedByIt)
{
    Open();
    const struct {
        CIntRangeEdit *edit;
        int reg;
        const char *typed;
    } cases[] = {{page->SpeedEdit(), 0x0606, "450"}, {page->AccelEdit(), 0x060A, "800"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reg);
        const int before = sim.GetRegister(c.reg);
        sim.ClearRequests();
        {
            EndingRollHold hold(sys);
            c.edit->clear();
            QTest::keyClicks(c.edit, c.typed);
            QTest::keyClick(c.edit, Qt::Key_Return);
            EXPECT_TRUE(PumpUntil([&] { return hold.Refused(); })) << "the value did not wait for the line";
            hold.StopOrLeaveThenFree(true, page.get());
            Settle(page.get());
        }
        driveruns::SetEmergencyStop(false);
        EXPECT_TRUE(Writes().empty()) << "the value went out after the stop";
        EXPECT_EQ(sim.GetRegister(c.reg), before);
    }
}

// A value entered while an earlier one still waits for the link takes its place among the stops at
// its own press, not when the page's worker gets to it: an emergency stop pressed before its turn,
// or the page left, drops it too, and neither reaches the drive. The user is told once which of
// the two dropped them, and the page shows again what the drive has: in the boxes, the gauges, the
// read-outs and the values the next jog runs at.
TEST_F(JogMoveTest, AValueQueuedBehindAnotherIsDroppedByAStopOrTheLeaveBeforeItsTurnAndTheDrivesValueShows)
{
    for (const bool emergencyStop : {true, false}) {
        SCOPED_TRACE(emergencyStop ? "an emergency stop" : "the page left");
        Open();
        const int speedBefore = sim.GetRegister(0x0606);
        const int accelBefore = sim.GetRegister(0x060A);
        sim.ClearRequests();
        ui->ClearCalls();
        {
            CLinkHold held(sys.m_csSerial, CLinkLock::Priority::Command);
            const auto enter = [](CIntRangeEdit *edit, const char *typed) {
                edit->clear();
                QTest::keyClicks(edit, typed);
                QTest::keyClick(edit, Qt::Key_Return);
            };
            enter(page->SpeedEdit(), "450");
            EXPECT_TRUE(PumpUntil([&] { return sys.m_csSerial.Waiting(CLinkLock::Priority::Command); }))
                << "the first value did not wait for the link";
            enter(page->AccelEdit(), "800");
            if (emergencyStop)
                driveruns::SetEmergencyStop(true);
            else
                platform::SendMessage(page.get(), UM_STOP_TIMER);
        }
        Settle(page.get());
        driveruns::SetEmergencyStop(false);
        // Leaving switches jog mode off, whatever else was dropped.
        EXPECT_EQ(Writes(), emergencyStop ? std::vector<Write>{} : (std::vector<Write>{{0x0807, 0x41}}))
            << "a value went out after the " << (emergencyStop ? "stop" : "leave");
        EXPECT_EQ(sim.GetRegister(0x0606), speedBefore);
        EXPECT_EQ(sim.GetRegister(0x060A), accelBefore);
        EXPECT_EQ(BoxTexts(), (std::vector<QString>{emergencyStop ? CLinkEnd::NotSentFor(driveruns::kErrEmergencyStop).WriteText()
                                                                  : CLinkEnd::NotSentFor(driveruns::kErrPageLeft).WriteText()}));
        EXPECT_EQ(page->SpeedEdit()->text(), QString::number(speedBefore));
        EXPECT_EQ(page->Gauge(true)->value(), speedBefore);
        EXPECT_EQ(page->ReadOut(true)->text(), QString::number(speedBefore) + " rpm");
        EXPECT_EQ(page->m_nJogSpeed, speedBefore);
        EXPECT_EQ(page->AccelEdit()->text(), QString::number(accelBefore));
        EXPECT_EQ(page->Gauge(false)->value(), accelBefore);
        EXPECT_EQ(page->ReadOut(false)->text(), QString::number(accelBefore) + " ms");
        EXPECT_EQ(page->m_nJogAccel, accelBefore);
    }
}

// Leaving the page switches jog mode off at once and nothing is sent afterwards.
TEST_F(JogMoveTest, LeavingThePageSwitchesOffAndSendsNothingMore)
{
    SwitchedOn();
    Press(CDlgAidJogMove::IDC_REVERSE);
    ASSERT_TRUE(AwaitCommand(0x21));
    platform::SendMessage(page.get(), UM_STOP_TIMER);
    Settle(page.get());
    EXPECT_EQ(LastOf(ValuesTo(0x0807)), 0x41);
    EXPECT_EQ(page->JogState(), 0);
    EXPECT_FALSE(page->IsTimerRunning(17));
    EXPECT_EQ(aids->Jog().state, SimAids::Run::Off);
    const std::size_t n = ValuesTo(0x0807).size();
    Idle(4 * kKeepAliveMs);
    EXPECT_EQ(ValuesTo(0x0807).size(), n);
    // Coming back restarts the page timer, which sends nothing while off.
    platform::SendMessage(page.get(), UM_START_TIMER);
    Idle(3 * kKeepAliveMs);
    EXPECT_EQ(ValuesTo(0x0807).size(), n);

    // Leaving sends the switch-off even when jog mode was never on.
    CDlgAidJogMove &fresh = Open();
    sim.ClearRequests();
    platform::SendMessage(&fresh, UM_STOP_TIMER);
    Settle(&fresh);
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x0807, 0x41}}));
}

// Leaving while the drive refuses every off: the page is off at once and says that the stop is
// not confirmed and is sent again, which it is, until the drive takes it.
TEST_F(JogMoveTest, ARefusedSwitchOffIsToldAndSentAgainUntilTaken)
{
    SwitchedOn();
    Fail(0x0807);
    ui->ClearCalls();
    platform::SendMessage(page.get(), UM_STOP_TIMER);
    Settle(page.get());
    EXPECT_EQ(page->JogState(), 0);
    EXPECT_TRUE(page->OffOwed());
    ASSERT_EQ(ui->Calls().size(), 1u);
    EXPECT_EQ(ui->Calls()[0].text, CRunMachine::NoticeText(runstate::Notice::OffUnconfirmed, 4, QString()));
    sim.ClearRequests();
    ASSERT_TRUE(AwaitWritesSince(0x0807, SimAids::Clock::now(), 2)) << "the owed off is sent again";
    sim.ClearFaults();
    EXPECT_TRUE(PumpUntil([&] { return !page->OffOwed(); }));
    EXPECT_EQ(LastOf(ui->Calls()).text, CRunMachine::NoticeText(runstate::Notice::Confirmed, 0, QString()));
    for (int v : ValuesTo(0x0807))
        EXPECT_EQ(v, 0x41);
}

TEST_F(JogMoveTest, OnlyFailedTransactionsDropToOffAndNothingResumes)
{
    SwitchedOn();
    // A short ramp: the motor the watchdog stops comes to rest soon after.
    sim.SetRegister(0x060A, 50);
    Press(CDlgAidJogMove::IDC_FORWARD);
    ASSERT_TRUE(AwaitCommand(0x11));
    ui->ClearCalls();
    // A status flag that says offline while the drive answers is no lost link: the keep-alive
    // goes on commanding what the user holds.
    flags.m_bOnline = FALSE;
    ASSERT_TRUE(AwaitCommand(0x11));
    ASSERT_TRUE(AwaitCommand(0x11));
    EXPECT_EQ(page->JogState(), 2);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(aids->Jog().trips, 0);
    flags.m_bOnline = TRUE;

    // A silent drive: the tick's tries all fail.
    UseProgramWindows();
    SimDrive::Fault f;
    f.kind = SimDrive::FaultKind::Silence;
    f.persistent = true;
    sim.InjectFault(f);
    ASSERT_TRUE(PumpUntil([&] { return page->JogState() == 0; }, 10000));
    EXPECT_FALSE(page->IsTimerRunning(17));
    EXPECT_TRUE(ToldTheSilence(0x0807, LoadLangString("IDS_UsabilityJog_131")));
    // The drive's watchdog brings the motor to rest.
    EXPECT_TRUE(PumpUntil([&] { return aids->Jog().state == SimAids::Run::Off && aids->Jog().rpm == 0; },
                          kWatchdogMs + 5000));
    EXPECT_EQ(aids->Jog().trips, 1);
    ASSERT_TRUE(DrainSilentLine());
    // Emptied while the drive still answers nothing, so that the owed off's first try is logged.
    sim.ClearRequests();
    sim.ClearFaults();
    // The off the page owes since the drop reaches the drive once it answers; nothing resumes.
    EXPECT_TRUE(PumpUntil([&] { return !page->OffOwed(); }, 10000));
    Idle(3 * kKeepAliveMs);
    // The owed off, tried again until one try's answer could be taken; nothing else.
    const std::vector<int> after = ValuesTo(0x0807);
    EXPECT_FALSE(after.empty());
    for (const int v : after)
        EXPECT_EQ(v, 0x41) << "only the owed off: " << ::testing::PrintToString(after);
}

// Every way of moving a slider is a whole drag: the wheel, the arrow and page keys, a click on
// the groove; the edit box, the read-out and the drive's register follow.
TEST_F(JogMoveTest, SliderStepsReachTheDrive)
{
    Open();
    struct Case
    {
        const char *what;
        bool speed;
        std::function<void(QSlider *)> act;
    };
    const Case cases[] = {
        {"wheel up after a click gave it focus",
         true,
         [](QSlider *g) {
             g->setFocus(Qt::MouseFocusReason);
             QWheelEvent e(QPointF(g->rect().center()), QPointF(g->mapToGlobal(g->rect().center())), {}, {0, 120},
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(g, &e);
         }},
        {"arrow right", true, [](QSlider *g) { QTest::keyClick(g, Qt::Key_Right); }},
        {"page down", false, [](QSlider *g) { QTest::keyClick(g, Qt::Key_PageDown); }},
        {"groove click", false,
         [](QSlider *g) {
             QStyleOptionSlider opt;
             opt.initFrom(g);
             opt.orientation = g->orientation();
             opt.minimum = g->minimum();
             opt.maximum = g->maximum();
             opt.sliderPosition = opt.sliderValue = g->value();
             opt.tickPosition = g->tickPosition();
             opt.tickInterval = g->tickInterval();
             opt.pageStep = g->pageStep();
             opt.singleStep = g->singleStep();
             opt.subControls = QStyle::SC_All;
             const QRect groove = g->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, g);
             QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(groove.right() - 2, groove.center().y()));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QSlider *g = page->Gauge(c.speed);
        const int before = g->value();
        sim.ClearRequests();
        c.act(g);
        Settle(page.get());
        ASSERT_NE(g->value(), before) << "the slider did not move";
        const int reg = c.speed ? 0x0606 : 0x060A;
        EXPECT_EQ(ValuesTo(reg), std::vector<int>{g->value()});
        EXPECT_EQ(sim.GetRegister(reg), g->value());
        EXPECT_EQ((c.speed ? page->SpeedEdit() : page->AccelEdit())->text(), QString::number(g->value()));
        EXPECT_EQ(page->ReadOut(c.speed)->text(), QString::number(g->value()) + (c.speed ? " rpm" : " ms"));
        EXPECT_EQ(c.speed ? page->m_nJogSpeed : page->m_nJogAccel, g->value());
    }
}

// While jog mode is on, the keep-alive keeps the drive's watchdog from tripping.
TEST_F(JogMoveTest, KeepAliveNeverLetsTheWatchdogTrip)
{
    SwitchedOn();
    Press(CDlgAidJogMove::IDC_FORWARD);
    Idle(2 * kWatchdogMs);
    EXPECT_EQ(aids->Jog().trips, 0);
    EXPECT_EQ(aids->Jog().state, SimAids::Run::Forward);
    Release(CDlgAidJogMove::IDC_FORWARD);
    Idle(kWatchdogMs + kKeepAliveMs);
    EXPECT_EQ(aids->Jog().trips, 0);
    EXPECT_EQ(aids->Jog().state, SimAids::Run::Idle);
}

}  // namespace

namespace {

// ---- What the page shows and writes is what the drive holds now -----------------------------

// Another page wrote the jog speed while this one was hidden: shown again, the page shows the
// drive's value, and the switch-on gives the drive that value, not the one this page read first.
// A write the drive left unacknowledged leaves its value unknown: the switch-on reads it first.
TEST_F(JogMoveTest, AfterAnotherPagesWriteTheSwitchOnSendsTheDrivesValueNow)
{
    Open();
    ASSERT_EQ(page->ReadOut(true)->text(), "300 rpm");
    page->hide();
    ASSERT_TRUE(sys.WriteReg(0x0606, 800, CSysParam::LinkWait::Block));
    QCoreApplication::processEvents();
    page->show();
    ASSERT_TRUE(PumpUntil([&] { return page->ReadOut(true)->text() == "800 rpm"; })) << page->ReadOut(true)->text().toStdString();
    EXPECT_EQ(page->SpeedEdit()->text(), "800");
    EXPECT_EQ(page->Gauge(true)->value(), 800);
    sim.ClearRequests();
    page->EnableButton()->click();
    Settle(page.get());
    EXPECT_EQ(ValuesTo(0x0606), std::vector<int>{800});
    EXPECT_EQ(ValuesTo(0x060A), std::vector<int>{200});
    page->EnableButton()->click();
    Settle(page.get());

    // Another page's write of the acceleration went unanswered: the drive may hold it or not.
    UseProgramWindows();
    sim.InjectFault(SimDrive::Silent(0x26, 0x060A));
    EXPECT_FALSE(sys.WriteReg(0x060A, 4354, CSysParam::LinkWait::Block));
    ASSERT_TRUE(DrainSilentLine());
    sim.ClearFaults();
    UsePatientWindows(sys.m_ModbusRTU);
    ASSERT_TRUE(PumpUntil([&] { return page->ReadOut(false)->text() == QStringLiteral("----"); }));
    sim.SetRegister(0x060A, 250);  // what the drive holds after all
    sim.ClearRequests();
    page->EnableButton()->click();
    Settle(page.get());
    EXPECT_EQ(RequestsTo(0x23, 0x060A), 1u) << "read again before it is written";
    EXPECT_EQ(ValuesTo(0x060A), std::vector<int>{250});
    EXPECT_EQ(page->ReadOut(false)->text(), "250 ms");
    page->EnableButton()->click();
    Settle(page.get());
}

// Another drive on the port while the page was hidden (the port closed and opened): hidden, it
// shows none of the old drive's values; shown, it reads the new drive's, and the switch-on gives
// the new drive its own values.
TEST_F(JogMoveTest, AnotherDriveWhileHiddenShowsNoValueOfTheOldOne)
{
    Open();
    ASSERT_EQ(page->ReadOut(true)->text(), "300 rpm");
    page->hide();
    sys.ClosePort();
    sim.SetRegister(0x0606, 301);
    sim.SetRegister(0x060A, 201);
    ASSERT_TRUE(OpenPortOnSim(sys, sim, kBaud));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->ReadOut(true)->text(), QStringLiteral("----"));
    EXPECT_EQ(page->ReadOut(false)->text(), QStringLiteral("----"));
    EXPECT_EQ(page->SpeedEdit()->text(), QString());
    sim.ClearRequests();
    page->show();
    ASSERT_TRUE(PumpUntil([&] { return page->ReadOut(true)->text() == "301 rpm"; })) << page->ReadOut(true)->text().toStdString();
    Settle(page.get());
    EXPECT_EQ(page->ReadOut(false)->text(), "201 ms");
    page->EnableButton()->click();
    Settle(page.get());
    EXPECT_EQ(ValuesTo(0x0606), std::vector<int>{301});
    EXPECT_EQ(ValuesTo(0x060A), std::vector<int>{201});
    page->EnableButton()->click();
    Settle(page.get());
}

}  // namespace
