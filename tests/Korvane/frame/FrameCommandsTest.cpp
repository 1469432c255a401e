// The main frame's commands against the simulated drive: emergency stop, serial devices
// arriving and leaving, the page timer around toolbar commands, projects and the manual.
#include "CommFixture.h"
#include "Registers.h"

#include "DialogExMid.h"
#include "DriveRuns.h"
#include "EmergencyState.h"
#include "FileFaultText.h"
#include "KorvaneView.h"
#include "MainFrame.h"
#include "database/ADODataBase.h"
#include "MyToolBar.h"
#include "PathHelpers.h"
#include "Thread/ReadRequest.h"
#include "ToolBoxEx.h"
#include "DlgParamMointor.h"
#include "NavigationInfo.h"
#include "Wnds/Params/DlgParams.h"
#include "database/DbServices.h"
#include "platform/DeviceWatcher.h"
#include "platform/LanguageConf.h"
#include "support/FirstLast.h"
#include "support/InputClock.h"
#include "support/ProgramDirCopy.h"

#include "support/UserInput.h"

#include <QCloseEvent>
#include <cerrno>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <mutex>
#include <thread>

namespace {

using Kind = platform::ScriptedUiServices::Kind;

class FakeWatcher : public platform::IDeviceWatcher
{
};

// A page with a timer of its own.
class TimerPage : public CDialogExMid
{
public:
    TimerPage() : CDialogExMid(0)
    {
        m_nTimerID = 7;
        m_nElapse = 100000;
    }
};

// Message boxes that note whether the page's timer ran while they were up.
class TimerWatchingUi : public platform::ScriptedUiServices
{
public:
    std::function<bool()> timerRunning;
    std::vector<bool> seen;

protected:
    int DoMessageBox(const QString &text, const QString &caption, UINT type, QWidget *owner) override
    {
        seen.push_back(timerRunning && timerRunning());
        return ScriptedUiServices::DoMessageBox(text, caption, type, owner);
    }
};

class FrameCommandsTest : public CommFixture
{
protected:
    void SetUp() override
    {
        CommFixture::SetUp();
        // The simulated drive paces its replies itself: no margin after each request.
        m_sys->m_ModbusRTU.SetFrameMargin(0);
        m_frame = std::make_unique<CMainFrame>();
        m_frame->StopStatusTimer();
        auto watcher = std::make_unique<FakeWatcher>();
        m_watcher = watcher.get();
        m_frame->SetDeviceWatcher(std::move(watcher));
    }
    void TearDown() override
    {
        m_frame.reset();
        CommFixture::TearDown();
    }

    QString EmergencyText() const
    {
        CMyToolBar *bar = m_frame->ToolBar();
        return bar->GetButton(bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY))->m_strText;
    }
    int EmergencyImage() const
    {
        CMyToolBar *bar = m_frame->ToolBar();
        return bar->GetButton(bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY))->m_iImage;
    }
    // The request writes `value` to the emergency-stop register.
    static bool WritesEmergency(const SimDrive::Request &r, int value)
    {
        const auto &b = r.bytes;
        return b.size() == 8 && b[1] == 0x26 && ((b[2] << 8) | b[3]) == reg::kEmergencyStop && ((b[4] << 8) | b[5]) == value;
    }
    // The writes of `value` to the emergency-stop register on the line, whatever the drive did
    // with them.
    int EmergencyWritesSent(int value) const
    {
        const auto requests = m_sim.Requests();
        return int(std::count_if(requests.begin(), requests.end(),
                                 [value](const SimDrive::Request &r) { return WritesEmergency(r, value); }));
    }
    // Counts the writes of `value` to the emergency-stop register.
    std::function<int()> CountWrites(std::uint16_t value)
    {
        auto count = std::make_shared<std::atomic<int>>(0);
        m_sim.SetWriteHook(reg::kEmergencyStop, [this, count, value](std::uint16_t a, std::uint16_t v) {
            if (v == value)
                ++*count;
            m_sim.SetRegister(a, v);
            return std::uint16_t(0);
        });
        return [count] { return count->load(); };
    }
    // The latch read runs (the drive does not answer it) when the button is pressed.
    void PressWhileTheLatchIsRead()
    {
        SimDrive::Fault silent;
        silent.kind = SimDrive::FaultKind::Silence;
        silent.persistent = true;
        silent.function = 0x23;
        silent.address = reg::kEmergencyStop;
        UseProgramWindows();
        m_sim.InjectFault(silent);
        m_frame->ReadEmergencyLatch();
        ASSERT_TRUE(m_frame->IsEmergencyBusy());
        m_frame->OnToolbarCommand(CMainFrame::ID_CMD_EMERGENCY);
    }
    void Press()
    {
        m_frame->OnToolbarCommand(CMainFrame::ID_CMD_EMERGENCY);
        ASSERT_TRUE(WaitFor([this] { return !m_frame->IsEmergencyBusy(); }, 60000));
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // The toolbar laid out wide, and the middle of a button of it.
    QPoint ButtonCentre(UINT command)
    {
        CMyToolBar *bar = m_frame->ToolBar();
        bar->resize(1200, bar->height());
        bar->AdjustLocations();
        const int index = bar->CommandToIndex(command);
        const QPoint at = bar->GetButton(index)->m_rect.center();
        EXPECT_EQ(bar->HitTest(at), index);
        return at;
    }
    // The main window on the screen, where the toolbar paints what it shows.
    bool ShowFrame()
    {
        m_frame->resize(1280, 800);
        m_frame->AllowShow();
        m_frame->show();
        return QTest::qWaitForWindowExposed(m_frame.get());
    }
    // The link up and the stop set by a click on the toolbar's button, whose middle it returns.
    QPoint StopSetByAClick()
    {
        m_sys->m_bConnected = TRUE;
        m_flags.m_bOnline = TRUE;
        m_sim.SetRegister(reg::kEmergencyStop, 0);
        const QPoint at = ButtonCentre(CMainFrame::ID_CMD_EMERGENCY);
        QTest::mouseClick(m_frame->ToolBar(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyState() == estop::State::Set; }, 60000));
        return at;
    }
    // The stop set by a click, then "取消" clicked over a drive that never answers the release:
    // its tries are on the line. `at` is the button's middle.
    void ReleaseOnItsWayToADriveSilentOnIt(TestInputClock &clock, QPoint &at)
    {
        at = StopSetByAClick();
        ASSERT_EQ(m_frame->EmergencyState(), estop::State::Set);
        SimDrive::Fault silent = SimDrive::Silent(0x26, reg::kEmergencyStop);
        silent.value = 0;
        m_sim.InjectFault(silent);
        clock.PastDoubleClick();
        QTest::mouseClick(m_frame->ToolBar(), Qt::LeftButton, {}, at);
        Handled();
        ASSERT_EQ(m_frame->EmergencyState(), estop::State::Releasing);
        ASSERT_TRUE(WaitFor([&] { return EmergencyWritesSent(0) >= 1; }, 60000)) << "the release on the line";
    }
    // A press that meant stop over a set stop was answered on the button: it reads "急停" (never
    // "请稍候...", never "取消" at once) until the rules' clock has passed a double-click, then
    // "取消" comes back over the stop.
    void StopSaidAgainThenCancelBack(TestInputClock &clock)
    {
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 60000));
        QApplication::processEvents();
        EXPECT_EQ(m_frame->EmergencyState(), estop::State::Resaid);
        EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")))
            << "the press had no answer on the button";
        EXPECT_EQ(EmergencyImage(), 4);
        clock.PastDoubleClick();
        ASSERT_TRUE(WaitFor([&] { return m_frame->EmergencyState() == estop::State::Set; }, 60000));
        EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));
    }
    // The click's command is carried out: what the toolbar posted at the release has run.
    static void Handled()
    {
        QApplication::processEvents();
        QApplication::processEvents();
    }
    platform::DeviceEvent Event(platform::DeviceEvent::Kind kind, const QString &node, QStringList links = {})
    {
        platform::DeviceEvent e;
        e.kind = kind;
        e.devNode = node;
        e.links = std::move(links);
        return e;
    }

    std::unique_ptr<CMainFrame> m_frame;
    FakeWatcher *m_watcher = nullptr;
};

TEST_F(FrameCommandsTest, EmergencyStopLatchesAndReleasesByTheButtonsState)
{
    m_sim.SetRegister(reg::kEmergencyStop, 0);
    auto ones = CountWrites(1);
    Press();
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));
    EXPECT_EQ(EmergencyImage(), 7);
    Press();
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 0);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")));
    EXPECT_EQ(EmergencyImage(), 4);

    // The drive latched by itself while the button shows "急停": a press stops, never releases.
    m_sim.SetRegister(reg::kEmergencyStop, 1);
    const int before = ones();
    Press();
    EXPECT_EQ(ones(), before + 1);
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
    EXPECT_TRUE(m_frame->EmergencyLatched());
    EXPECT_TRUE(Boxes().empty());
}

// A hurried double-click on "急停" is one press: its second click lands on the "取消" the first
// one made of it, and must not release the stop. Two deliberate presses still latch and release.
TEST_F(FrameCommandsTest, DoubleClickOnTheEmergencyStopKeepsItLatched)
{
    TestInputClock clock;
    m_sim.SetRegister(reg::kEmergencyStop, 0);
    const auto releases = CountWrites(0);
    CMyToolBar *bar = m_frame->ToolBar();
    bar->resize(1200, bar->height());
    bar->AdjustLocations();
    const QPoint at = bar->GetButton(bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY))->m_rect.center();
    ASSERT_EQ(bar->HitTest(at), bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY));
    const auto settle = [this](int latched) {
        EXPECT_TRUE(WaitFor([this, latched] {
            QApplication::processEvents();
            return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(reg::kEmergencyStop) == latched;
        }, 3000));
        // Whatever else was on its way arrives meanwhile.
        QTest::qWait(200);
        QApplication::processEvents();
    };
    // The drive takes the stop well before the second click comes: the second lands on a "取消"
    // just come up, and says the stop again, once, on the button.
    user_input::DoubleClick(bar, at, [&] {
        WaitFor([this] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched(); }, 3000);
        QApplication::processEvents();
    });
    settle(1);
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
    EXPECT_EQ(EmergencyWritesSent(1), 2) << "one write for each click";
    ASSERT_NO_FATAL_FAILURE(StopSaidAgainThenCancelBack(clock));
    EXPECT_TRUE(m_frame->EmergencyLatched());
    EXPECT_EQ(releases(), 0);

    clock.PastDoubleClick();
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    settle(0);
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 0);
    EXPECT_FALSE(m_frame->EmergencyLatched());
}

// The second click of a double-click says the stop again; the drive's answer reaches a window busy
// for longer than the answer's face is held. The hold counts from the answer, so the button shows
// the release at once when the window gets to it, not a double-click after.
TEST_F(FrameCommandsTest, AStopSaidAgainIsHeldFromTheDrivesAnswerNotFromWhenABusyWindowGotToIt)
{
    TestInputClock clock;
    const QPoint at = StopSetByAClick();
    const auto stops = CountWrites(1);
    const int before = stops();
    QTest::mouseClick(m_frame->ToolBar(), Qt::LeftButton, {}, at);
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Resaying);
    // The window takes no event meanwhile: the worker's verdict waits in its queue.
    QElapsedTimer guard;
    guard.start();
    while (!m_frame->EmergencyWorkersIdle() && guard.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(m_frame->EmergencyWorkersIdle());
    EXPECT_EQ(stops(), before + 1) << "the stop said again went to the drive";
    clock.PastDoubleClick();
    Handled();
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Set);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));
}

TEST_F(FrameCommandsTest, EmergencyStopIsTriedWhileOfflineAndAFailedWriteIsReported)
{
    m_flags.m_bOnline = FALSE;  // the cached flag lags: the port is open
    m_sim.InjectFault(SimDrive::Refusing(reg::kEmergencyStop));
    Press();
    // Said, and still meant: owed, the gate shut, the button offering the stop again.
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Unconfirmed);
    EXPECT_TRUE(driveruns::EmergencyStopSet());
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")));
    EXPECT_EQ(m_ui->Texts(Kind::Notice),
              QStringList{TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停写入失败，驱动器未停机！"))});

    // With the port closed nothing is tried: the stop is owed to its opening and said so; the
    // button still offers the stop.
    m_ui->ClearCalls();
    m_sys->ClosePort();
    const std::size_t requests = m_sim.Requests().size();
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_EMERGENCY);
    EXPECT_FALSE(m_frame->IsEmergencyBusy());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(m_sim.Requests().size(), requests);
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Owed);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")));
    EXPECT_EQ(m_ui->Texts(Kind::Notice).size(), 1);
}

// A page's write pressed before the main window's close that has not gone out by then (a roll's
// start waiting for the line, say) never goes on the line after it, the port still open.
TEST_F(FrameCommandsTest, AWritePressedBeforeTheMainWindowsCloseNeverGoesAfterIt)
{
    const driveruns::Press press = driveruns::PressNow();
    const std::shared_ptr<void> reopen(nullptr, [](void *) { platform::SetProgramClosing(false); });
    m_frame->close();
    ASSERT_TRUE(m_sys->m_SeriesPort.m_bOpen);
    m_sim.ClearRequests();
    const int before = m_sim.GetRegister(0x0203);
    {
        const driveruns::PressScope pressed(press);
        EXPECT_FALSE(m_sys->WriteReg(0x0203, WORD(before + 1), CSysParam::LinkWait::Block, 1));
        EXPECT_EQ(CSysParam::LastLinkError(), CSysParam::kErrPortClosed);
    }
    EXPECT_TRUE(m_sim.Requests().empty());
    EXPECT_EQ(m_sim.GetRegister(0x0203), before);
}

// Once the main window's close was taken, pages and workers speak no more; the stop does: a stop
// the drive refuses then (pressed under the close's own box) is said, for the motor may still turn
// after the program has gone.
TEST_F(FrameCommandsTest, AStopRefusedAfterTheCloseWasTakenIsStillSaid)
{
    m_sim.InjectFault(SimDrive::Refusing(reg::kEmergencyStop));
    platform::SetProgramClosing(true);
    const std::shared_ptr<void> reopen(nullptr, [](void *) { platform::SetProgramClosing(false); });
    Press();
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Unconfirmed);
    EXPECT_EQ(m_ui->Texts(Kind::Notice),
              QStringList{TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停写入失败，驱动器未停机！"))});
}

// The user who has just read that the drive did not stop presses the red button again: that
// press stops, it never withdraws. While the link stays up the stop goes again at every status
// tick without a word, until the drive takes it; the gate stays shut all along.
TEST_F(FrameCommandsTest, AStopTheDriveDidNotTakeIsPressedAgainAndSentAgainUntilTaken)
{
    TestInputClock clock;
    m_sys->m_bConnected = TRUE;
    m_flags.m_bOnline = TRUE;
    SimDrive::Fault refuse;
    refuse.kind = SimDrive::FaultKind::ErrorReply;
    refuse.persistent = true;
    refuse.function = 0x26;
    refuse.address = reg::kEmergencyStop;
    refuse.errorCode = SimDrive::kExRefused;
    m_sim.InjectFault(refuse);
    CMyToolBar *bar = m_frame->ToolBar();
    bar->resize(1200, bar->height());
    bar->AdjustLocations();
    const QPoint at = bar->GetButton(bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY))->m_rect.center();
    ASSERT_EQ(bar->HitTest(at), bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY));
    const QString failed = TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停写入失败，驱动器未停机！"));
    // A press is over once its stop reached the drive and the verdict came back.
    const auto click = [&] {
        const int before = EmergencyWritesSent(1);
        clock.PastDoubleClick();
        QTest::mouseClick(bar, Qt::LeftButton, {}, at);
        ASSERT_TRUE(WaitFor([&] { return EmergencyWritesSent(1) > before && !m_frame->IsEmergencyBusy(); }, 60000));
        QApplication::processEvents();
    };

    ASSERT_NO_FATAL_FAILURE(click());
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Unconfirmed);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")));
    EXPECT_EQ(EmergencyImage(), 4);
    EXPECT_EQ(m_ui->Texts(Kind::Notice), QStringList{failed});
    const int first = EmergencyWritesSent(1);
    EXPECT_GE(first, 1);

    // The second press sends the stop again and says how it went.
    ASSERT_NO_FATAL_FAILURE(click());
    EXPECT_GT(EmergencyWritesSent(1), first);
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Unconfirmed);
    EXPECT_TRUE(driveruns::EmergencyStopSet());
    EXPECT_EQ(m_ui->Texts(Kind::Notice), (QStringList{failed, failed}));

    // A tick over the steady link sends it again, quietly, the button as it was.
    const int beforeTick = EmergencyWritesSent(1);
    m_frame->OnStatusTimer();
    ASSERT_TRUE(WaitFor([&] { return EmergencyWritesSent(1) > beforeTick && m_frame->EmergencyState() == estop::State::Unconfirmed; },
                        60000));
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")));
    EXPECT_EQ(m_ui->Texts(Kind::Notice).size(), 2);
    EXPECT_TRUE(m_ui->Texts(Kind::NoticeUpdate).isEmpty());

    // The drive takes it at the next tick: set, "取消" offered, nothing owed; the box that said
    // the drive had not stopped now says that it has.
    m_sim.ClearFaults();
    m_frame->OnStatusTimer();
    ASSERT_TRUE(WaitFor([&] { return m_frame->EmergencyState() == estop::State::Set; }, 60000));
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));
    EXPECT_TRUE(driveruns::OwedWrites().empty());
    EXPECT_TRUE(driveruns::EmergencyStopSet());
    EXPECT_EQ(EmergencyWritesSent(0), 0) << "a press on the failed stop released it";
    EXPECT_EQ(m_ui->Texts(Kind::Notice).size(), 2);
    EXPECT_EQ(m_ui->Texts(Kind::NoticeUpdate),
              QStringList{TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停已送达，驱动器已停机。"))});
    EXPECT_TRUE(Boxes().empty()) << "a box that waits for its reader while the stop goes again";
}

// A stop owed over a closed port, sent when the port opens again to a drive that answers none of
// its tries: it is not taken for delivered. The user is told the drive did not stop, the stop
// stays owed and meant, and the gate refuses starts.
TEST_F(FrameCommandsTest, AnOwedStopTheDriveDoesNotAnswerAtThePortsOpeningStaysOwedAndIsTold)
{
    m_sys->m_bConnected = TRUE;
    m_flags.m_bOnline = TRUE;
    m_watcher->Notify(Event(platform::DeviceEvent::Kind::Removal, QStringLiteral("/dev/ttyUSB0"), {SimPath()}));
    ASSERT_FALSE(m_sys->m_SeriesPort.m_bOpen);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_EMERGENCY);
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Owed);
    // Silent on purpose: the program's own windows.
    UseProgramWindows();
    m_sim.InjectFault(SimDrive::Silent(0x26, reg::kEmergencyStop));
    m_ui->ClearCalls();
    m_watcher->Notify(Event(platform::DeviceEvent::Kind::Arrival, QStringLiteral("/dev/ttyUSB0"), {SimPath()}));
    ASSERT_TRUE(m_sys->m_SeriesPort.m_bOpen);
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyState() != estop::State::Owed; }, 60000));
    QApplication::processEvents();
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Unconfirmed);
    EXPECT_FALSE(driveruns::OwedWrites().empty());
    EXPECT_TRUE(driveruns::EmergencyStopSet());
    {
        const driveruns::StartScope start;
        EXPECT_NE(driveruns::WriteRefusal(), 0u) << "a start would pass";
    }
    EXPECT_EQ(m_ui->Texts(Kind::Notice),
              QStringList{TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停写入失败，驱动器未停机！"))});
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")));
    m_sim.ClearFaults();
}

// A drive that acknowledges the stop or its release after the write's window has taken it: the
// worker's further tries wait for that acknowledgement instead of giving the drive the command
// again, and the button follows what the drive took.
TEST_F(FrameCommandsTest, AStopOrReleaseAcknowledgedLateIsWrittenOnce)
{
    // Late on purpose: the program's own windows.
    UseProgramWindows();
    m_sys->m_bConnected = TRUE;
    m_flags.m_bOnline = TRUE;
    m_sim.SetRegister(reg::kEmergencyStop, 0);
    for (const int value : {1, 0}) {
        SCOPED_TRACE(value ? "stop" : "release");
        SimDrive::Fault late;
        late.kind = SimDrive::FaultKind::LateReply;
        late.function = 0x26;
        late.address = reg::kEmergencyStop;
        late.value = value;
        m_sim.InjectFault(late);
        ASSERT_NO_FATAL_FAILURE(Press());
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 20000));
        QApplication::processEvents();
        EXPECT_EQ(EmergencyWritesSent(value), 1);
        EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), value);
        EXPECT_EQ(m_frame->EmergencyLatched(), value == 1);
        m_sim.ClearFaults();
    }
    EXPECT_TRUE(Boxes().empty());
}

// A stop pressed while the latch is read at the link's return (the drive does not answer the
// read) goes at once, beside the read: on the line behind at most the read's try in flight, and
// the read's remaining tries end. The drive's answer to the stop decides the button.
TEST_F(FrameCommandsTest, AStopPressedDuringTheLatchReadGoesWithinTwoTransactions)
{
    m_sys->m_bConnected = TRUE;
    m_flags.m_bOnline = TRUE;
    m_sim.SetRegister(reg::kEmergencyStop, 0);
    // Silent to the read alone, on purpose: the program's own windows.
    UseProgramWindows();
    m_sim.InjectFault(SimDrive::Silent(0x23, reg::kEmergencyStop));
    const auto isLatchRead = [](const SimDrive::Request &r) {
        return r.bytes.size() >= 4 && r.bytes[1] == 0x23 && ((r.bytes[2] << 8) | r.bytes[3]) == reg::kEmergencyStop;
    };
    const auto isStop = [](const SimDrive::Request &r) { return WritesEmergency(r, 1); };
    m_frame->ReadEmergencyLatch();
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Checking);
    ASSERT_TRUE(WaitFor([&] {
        const auto requests = m_sim.Requests();
        return std::any_of(requests.begin(), requests.end(), isLatchRead);
    }, 60000)) << "the latch read on the line";

    const std::size_t pressedAt = m_sim.Requests().size();
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_EMERGENCY);
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 60000));
    QApplication::processEvents();
    const auto requests = m_sim.Requests();
    const auto pressed = requests.begin() + std::ptrdiff_t(std::min(pressedAt, requests.size()));
    const auto stop = std::find_if(pressed, requests.end(), isStop);
    ASSERT_NE(stop, requests.end()) << "the stop never reached the line";
    EXPECT_LE(stop - pressed, 1) << "the stop waited for the read's tries: " << (stop - pressed)
                                 << " requests went before it";
    EXPECT_LE(std::count_if(stop, requests.end(), isLatchRead), 1) << "the read's tries went on after the stop";
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Set);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));
    m_sim.ClearFaults();
}

// A writing job takes its place among the stops where it was given (the release at its press),
// not where its thread begins: one given before a stop and begun after it is ended at its first
// write; one given after the stop goes out.
TEST_F(FrameCommandsTest, AJobGivenBeforeAStopIsEndedByItWhenItBeginsAfterIt)
{
    m_sim.SetRegister(reg::kEmergencyStop, 1);
    const unsigned given = driveruns::StopGeneration();
    driveruns::SetEmergencyStop(true);
    const auto open = qScopeGuard([] { driveruns::SetEmergencyStop(false); });
    BOOL givenBefore = TRUE;
    BOOL givenAfter = FALSE;
    DWORD error = 0;
    std::thread([&] {
        {
            const driveruns::JobScope job(given);
            givenBefore = m_sys->WriteReg(reg::kEmergencyStop, 0, CSysParam::LinkWait::Block);
            error = CSysParam::LastLinkError();
        }
        const driveruns::JobScope job(driveruns::StopGeneration());
        givenAfter = m_sys->WriteReg(reg::kEmergencyStop, 0, CSysParam::LinkWait::Block);
    }).join();
    EXPECT_FALSE(givenBefore) << "a job given before the stop wrote after it";
    EXPECT_EQ(error, driveruns::kErrEmergencyStop);
    EXPECT_EQ(EmergencyWritesSent(0), 1);
    EXPECT_TRUE(givenAfter);
}

// "取消" and a stop pressed right after it reach the GUI thread in one turn (a program busy longer
// than the two clicks), and the drive does not answer the release's first try: the stop's press
// may be handled before the release's worker has begun. In every round no try of the release
// goes on the line after the stop, and the button offers the release only over a drive that holds
// the stop.
TEST_F(FrameCommandsTest, AReleaseAStopOvertookInOneTurnNeverGoesAfterIt)
{
    // Silent to the release's first try on purpose: the program's own windows.
    UseProgramWindows();
    m_sys->m_bConnected = TRUE;
    m_flags.m_bOnline = TRUE;
    m_sim.SetRegister(reg::kEmergencyStop, 0);
    ASSERT_NO_FATAL_FAILURE(Press());
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Set);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        SimDrive::Fault first = SimDrive::Silent(0x26, reg::kEmergencyStop);
        first.persistent = false;  // the release's first try only
        first.value = 0;
        m_sim.InjectFault(first);
        const std::size_t from = m_sim.Requests().size();
        m_frame->OnToolbarCommand(CMainFrame::ID_CMD_EMERGENCY);
        ASSERT_EQ(m_frame->EmergencyState(), estop::State::Releasing);
        m_frame->PressEmergencyStop();
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 60000));
        QApplication::processEvents();
        const auto requests = m_sim.Requests();
        const auto begin = requests.begin() + std::ptrdiff_t(std::min(from, requests.size()));
        const auto stop = std::find_if(begin, requests.end(), [&](const SimDrive::Request &r) { return WritesEmergency(r, 1); });
        ASSERT_NE(stop, requests.end()) << "the stop never reached the line";
        EXPECT_EQ(std::count_if(stop, requests.end(), [&](const SimDrive::Request &r) { return WritesEmergency(r, 0); }), 0)
            << "a try of the release went on the line after the stop";
        EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
        EXPECT_EQ(m_frame->EmergencyState(), estop::State::Set);
        EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));
        m_sim.ClearFaults();
        if (m_sim.GetRegister(reg::kEmergencyStop) != 1)
            break;  // one round shows it; the next would start from a released drive
    }
}

// The adapter pulled out while the link's return reads the latch and a press on "急停" waits for
// that read: no removal is announced, the line only hangs up under the read. The stop never
// reached the drive: it is told as after the user's own close, stays owed with the gate shut, and
// the button offers the stop: a press on it says the stop again, and never withdraws it.
TEST_F(FrameCommandsTest, AStopWaitingForTheLatchReadIsToldWhenTheLineHangsUpUnderIt)
{
    TestInputClock clock;
    // The read waits for its answer until the line hangs up: its window is a hang guard only.
    m_sys->m_ModbusRTU.SetReplyTimeouts(120000, CModbusRTU::kBlockTimeoutMs);
    m_sim.InjectFault(SimDrive::Silent(0x23, reg::kEmergencyStop));
    CMyToolBar *bar = m_frame->ToolBar();
    bar->resize(1200, bar->height());
    bar->AdjustLocations();
    const QPoint at = bar->GetButton(bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY))->m_rect.center();
    ASSERT_EQ(bar->HitTest(at), bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY));

    // The link comes up: the tick's answer starts the latch read.
    m_flags.m_bOnline = FALSE;
    m_frame->OnStatusTimer();
    const auto latchReadOnLine = [this] {
        for (const SimDrive::Request &r : m_sim.Requests())
            if (r.bytes.size() >= 4 && r.bytes[1] == 0x23 && ((r.bytes[2] << 8) | r.bytes[3]) == reg::kEmergencyStop)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitFor(latchReadOnLine, 60000)) << "the latch read at the link's return";
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Checking);

    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    ASSERT_TRUE(WaitFor([this] { return m_frame->EmergencyState() != estop::State::Checking; }, 60000))
        << "the press on the toolbar";
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Sending);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("请稍候...")));
    m_sim.Stop();  // the adapter is gone
    ASSERT_TRUE(WaitFor([this] { return !m_frame->IsEmergencyBusy(); }, 60000))
        << "the verdict of the read under the hang-up";
    QApplication::processEvents();

    const QString owed = TrSection(QStringLiteral("CMainFrame"),
                                   QStringLiteral("端口已关闭，急停命令未能发送到驱动器；端口再次打开时会首先发送急停。请确认电机已停止！"));
    int told = 0;
    for (const auto &c : m_ui->Calls())
        told += c.kind == Kind::Notice && c.text == owed;
    EXPECT_EQ(told, 1) << "the stop that did not reach the drive was not told";
    for (const SimDrive::Request &r : m_sim.Requests())
        EXPECT_FALSE(r.bytes.size() >= 4 && r.bytes[1] == 0x26 && ((r.bytes[2] << 8) | r.bytes[3]) == reg::kEmergencyStop)
            << "the stop cannot have gone out";
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Owed);
    EXPECT_TRUE(driveruns::EmergencyStopSet());
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")));

    // The press (the press and its release: nothing waits for the line) says the stop again.
    clock.PastDoubleClick();
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Owed);
    EXPECT_TRUE(driveruns::EmergencyStopSet());
    EXPECT_FALSE(driveruns::OwedWrites().empty());
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")));
    told = 0;
    for (const auto &c : m_ui->Calls())
        told += c.kind == Kind::Notice && c.text == owed;
    EXPECT_EQ(told, 2) << "the press did not say the stop again";
}

// "取消" releases at the button's release, on the button, as a button's command goes: the press
// alone does nothing, and a press dragged off the button before its release releases nothing.
TEST_F(FrameCommandsTest, CancelReleasesAtTheButtonsReleaseAndNothingWhenDraggedOff)
{
    TestInputClock clock;
    CMyToolBar *bar = m_frame->ToolBar();
    const QPoint at = StopSetByAClick();
    const QPoint elsewhere = ButtonCentre(CMainFrame::ID_CMD_SETTINGS);
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Set);
    ASSERT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));

    // Pressed, dragged onto "设置" and let go there.
    clock.PastDoubleClick();
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Set) << "the release went at the press";
    EXPECT_FALSE(m_frame->IsEmergencyBusy());
    QTest::mouseMove(bar, elsewhere);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, elsewhere);
    Handled();
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Set) << "a press dragged off the button released the stop";
    EXPECT_FALSE(m_frame->IsEmergencyBusy());
    EXPECT_EQ(EmergencyWritesSent(0), 0);

    // Pressed and let go on it: the release goes at the button's release, once.
    clock.PastDoubleClick();
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Set) << "the release went at the press";
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
    Handled();
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(reg::kEmergencyStop) == 0; }, 60000));
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Released);
    EXPECT_EQ(EmergencyWritesSent(0), 1);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")));
}

// The first click sends the stop and the button reads "请稍候..."; the drive answers late, and its
// answer turns the face to "取消" a moment before the second click, which comes more than a
// double-click after the first: that click was aimed at the face the user saw, and stops (the
// stop said again); nothing is released. A click well after the face settled releases, once.
TEST_F(FrameCommandsTest, AClickWithinADoubleClickOfTheFaceTurningToCancelStops)
{
    TestInputClock clock;
    const int interval = QApplication::doubleClickInterval();
    m_sys->m_bConnected = TRUE;
    m_flags.m_bOnline = TRUE;
    m_sim.SetRegister(reg::kEmergencyStop, 0);
    CMyToolBar *bar = m_frame->ToolBar();
    const QPoint at = ButtonCentre(CMainFrame::ID_CMD_EMERGENCY);
    // Late on purpose, until the test lets the answer go: late on the input clock, never past a
    // window, so that every write on the line is a command and none a try said again.
    UseHangGuardWindows();
    SimDrive::Fault late;
    late.kind = SimDrive::FaultKind::LateReply;
    late.function = 0x26;
    late.address = reg::kEmergencyStop;
    late.value = 1;
    late.held = true;
    m_sim.InjectFault(late);
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("请稍候...")));
    ASSERT_TRUE(WaitFor([&] { return EmergencyWritesSent(1) >= 1; }, 60000)) << "the stop on the line";
    // Three quarters of a double-click later the answer comes: the face turns.
    clock.Advance(interval * 3 / 4);
    m_sim.ReleaseHeldReply();
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyState() == estop::State::Set; }, 60000));
    ASSERT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));
    m_sim.ClearFaults();

    // Half a double-click after the turn, a double-click and a quarter after the first click.
    clock.Advance(interval / 2);
    const int stops = EmergencyWritesSent(1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    Handled();
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 60000));
    EXPECT_EQ(EmergencyWritesSent(0), 0) << "the click on the face just turned released the stop";
    EXPECT_EQ(EmergencyWritesSent(1), stops + 1) << "the click was no command, or more than one";
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
    ASSERT_NO_FATAL_FAILURE(StopSaidAgainThenCancelBack(clock));

    // Well after the face settled: the click releases, once.
    clock.PastDoubleClick();
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    Handled();
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(reg::kEmergencyStop) == 0; }, 60000));
    EXPECT_EQ(EmergencyWritesSent(0), 1);
}

// "取消" clicked and the button pressed again at once to keep the drive stopped, both in one batch
// of input (a busy program): the release is decided at the click's release, so the press that
// follows, the second half of a double-click to the input rules, is on a release under way and
// stops. The last write on the line is the stop, and the button offers the release over it.
TEST_F(FrameCommandsTest, APressRightAfterTheReleasesClickStops)
{
    TestInputClock clock;
    CMyToolBar *bar = m_frame->ToolBar();
    const QPoint at = StopSetByAClick();
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Set);
    clock.PastDoubleClick();
    const std::size_t from = m_sim.Requests().size();
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    clock.WithinDoubleClick();
    QMouseEvent again(QEvent::MouseButtonDblClick, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &again);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
    Handled();
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 60000));
    QApplication::processEvents();
    std::vector<int> written;
    const auto requests = m_sim.Requests();
    for (auto it = requests.begin() + std::ptrdiff_t(std::min(from, requests.size())); it != requests.end(); ++it)
        for (const int value : {0, 1})
            if (WritesEmergency(*it, value))
                written.push_back(value);
    ASSERT_FALSE(written.empty()) << "neither click was a command";
    EXPECT_EQ(written.back(), 1) << "the press after the release's click was dropped";
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Set);
}

// The toolbar on the screen: "取消" comes back as a modal window over it closes, and a press is
// judged by the face the screen has shown, not by the one the program has set. Before the bar
// has painted "取消", however long after it was set, a click stops; a double-click's interval
// after the paint it releases, once.
TEST_F(FrameCommandsTest, ACancelIsTimedFromItsPaint)
{
    TestInputClock clock;
    const int interval = QApplication::doubleClickInterval();
    ASSERT_TRUE(ShowFrame());
    CMyToolBar *bar = m_frame->ToolBar();
    const QPoint at = StopSetByAClick();
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Set);
    const auto stops = [&] { return EmergencyWritesSent(1); };
    {
        QDialog over(m_frame.get());
        over.setWindowModality(Qt::ApplicationModal);
        over.show();
        QApplication::processEvents();
        ASSERT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")));
        clock.PastDoubleClick();
        over.hide();
    }
    ASSERT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));
    // Set long ago, painted not yet.
    clock.Advance(2 * interval);
    const int before = stops();
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    Handled();
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 60000));
    EXPECT_EQ(EmergencyWritesSent(0), 0) << "a click on a face not yet on the screen released the stop";
    EXPECT_EQ(stops(), before + 1) << "the click was no command, or more than one";
    ASSERT_NO_FATAL_FAILURE(StopSaidAgainThenCancelBack(clock));

    // Painted: a double-click after the paint, the click releases.
    const CToolbarButtonBase *button = bar->GetButton(bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY));
    ASSERT_TRUE(WaitFor([&] { return button->m_nFaceSince != CToolbarButtonBase::kFaceNotShown; }, 60000));
    clock.PastDoubleClick();
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    Handled();
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(reg::kEmergencyStop) == 0; }, 60000));
    EXPECT_EQ(EmergencyWritesSent(0), 1);
    m_frame->hide();
}

// Presses around the moment "取消" is painted as a modal window over the toolbar closes, for each
// way it closes (its button, Escape, the window manager's close) and a dialog or a question box:
// from before the paint to just short of a double-click after it a press stops, once, and never
// releases; from a double-click and a little after the paint it releases, once.
TEST_F(FrameCommandsTest, APressAroundThePaintOfCancelAfterAModalWindowReleasesOnlyOnceSettled)
{
    TestInputClock clock;
    const int interval = QApplication::doubleClickInterval();
    ASSERT_TRUE(ShowFrame());
    // Each press is counted on the line: no try of it is said again after a window.
    UseHangGuardWindows();
    CMyToolBar *bar = m_frame->ToolBar();
    const QPoint at = StopSetByAClick();
    const CToolbarButtonBase *button = bar->GetButton(bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY));
    enum class Close { Button, Escape, WindowManager };
    const struct
    {
        const char *what;
        Close close;
        bool question;
    } windows[] = {
        {"a dialog closed by its button", Close::Button, false},
        {"a dialog closed by Escape", Close::Escape, false},
        {"a dialog closed by the window manager", Close::WindowManager, false},
        {"a question closed by its button", Close::Button, true},
        {"a question closed by Escape", Close::Escape, true},
        {"a question closed by the window manager", Close::WindowManager, true},
    };
    // Where the press comes, on the rules' clock, from the paint of "取消" (negative: before the
    // paint, the screen still showing "急停").
    const int offsets[] = {-300, 0, interval / 2, interval - 10, interval + 50, 3 * interval};
    for (const auto &w : windows) {
        for (const int offset : offsets) {
            SCOPED_TRACE(std::string(w.what) + ", " + std::to_string(offset) + " ms from the paint");
            ASSERT_EQ(m_frame->EmergencyState(), estop::State::Set);
            {
                std::unique_ptr<QDialog> over;
                QAbstractButton *closer = nullptr;
                if (w.question) {
                    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
                                                             QMessageBox::Yes | QMessageBox::No, m_frame.get());
                    closer = box->button(QMessageBox::No);
                    over = std::move(box);
                } else {
                    over = std::make_unique<QDialog>(m_frame.get());
                    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, over.get());
                    QObject::connect(buttons, &QDialogButtonBox::rejected, over.get(), &QDialog::reject);
                    closer = buttons->button(QDialogButtonBox::Close);
                }
                over->setWindowModality(Qt::ApplicationModal);
                over->show();
                QApplication::processEvents();
                ASSERT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")));
                clock.PastDoubleClick();
                switch (w.close) {
                case Close::Button: closer->click(); break;
                case Close::Escape: QTest::keyClick(over.get(), Qt::Key_Escape); break;
                case Close::WindowManager: over->close(); break;
                }
                ASSERT_FALSE(over->isVisible()) << "the window did not close";
            }
            // The screen shows the button's new face well after the program set it.
            clock.Advance(2 * interval);
            ASSERT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));
            if (offset >= 0) {
                ASSERT_TRUE(WaitFor([&] { return button->m_nFaceSince != CToolbarButtonBase::kFaceNotShown; }, 60000));
                clock.Advance(offset);
            }
            const int stops = EmergencyWritesSent(1);
            const int releases = EmergencyWritesSent(0);
            QTest::mouseClick(bar, Qt::LeftButton, {}, at);
            Handled();
            ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 60000));
            QApplication::processEvents();
            if (offset < interval) {
                EXPECT_EQ(EmergencyWritesSent(0), releases) << "a press on a \"取消\" not settled released the stop";
                EXPECT_EQ(EmergencyWritesSent(1), stops + 1) << "the press was not one stop";
                ASSERT_NO_FATAL_FAILURE(StopSaidAgainThenCancelBack(clock));
            } else {
                EXPECT_EQ(EmergencyWritesSent(0), releases + 1) << "a press on a settled \"取消\" was not one release";
                EXPECT_EQ(EmergencyWritesSent(1), stops);
                ASSERT_EQ(m_frame->EmergencyState(), estop::State::Released);
                // Stopped again for the next round.
                clock.PastDoubleClick();
                QTest::mouseClick(bar, Qt::LeftButton, {}, at);
                ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyState() == estop::State::Set; }, 60000));
            }
            clock.PastDoubleClick();
        }
    }
    m_frame->hide();
}

// A stop owed over a closed port: the button offers the stop ("急停"), and a press says the stop
// again (the notice), never withdrawing it. The port's opening sends it first; once the drive has
// it the button offers the release.
TEST_F(FrameCommandsTest, AStopOwedOverAClosedPortReadsStopAndAPressNeverWithdrawsIt)
{
    TestInputClock clock;
    m_sys->m_bConnected = TRUE;
    m_flags.m_bOnline = TRUE;
    m_sim.SetRegister(reg::kEmergencyStop, 0);
    CMyToolBar *bar = m_frame->ToolBar();
    const QPoint at = ButtonCentre(CMainFrame::ID_CMD_EMERGENCY);
    const QString owed = TrSection(QStringLiteral("CMainFrame"),
                                   QStringLiteral("端口已关闭，急停命令未能发送到驱动器；端口再次打开时会首先发送急停。请确认电机已停止！"));
    m_watcher->Notify(Event(platform::DeviceEvent::Kind::Removal, QStringLiteral("/dev/ttyUSB0"), {SimPath()}));
    ASSERT_FALSE(m_sys->m_SeriesPort.m_bOpen);
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    Handled();
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Owed);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")));
    EXPECT_EQ(m_ui->Texts(Kind::Notice), QStringList{owed});
    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        clock.PastDoubleClick();
        QTest::mouseClick(bar, Qt::LeftButton, {}, at);
        Handled();
        EXPECT_EQ(m_frame->EmergencyState(), estop::State::Owed) << "a press withdrew the owed stop";
        EXPECT_TRUE(driveruns::EmergencyStopSet());
        EXPECT_FALSE(driveruns::OwedWrites().empty());
        EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停")));
        EXPECT_EQ(m_ui->Texts(Kind::Notice).size(), std::size_t(press) + 2) << "the press did not say the stop again";
    }
    m_watcher->Notify(Event(platform::DeviceEvent::Kind::Arrival, QStringLiteral("/dev/ttyUSB0"), {SimPath()}));
    ASSERT_TRUE(m_sys->m_SeriesPort.m_bOpen);
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyState() == estop::State::Set; }, 60000));
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
    EXPECT_EQ(EmergencyWritesSent(0), 0);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));
    EXPECT_TRUE(driveruns::OwedWrites().empty());
}

// "取消" clicked over a drive that takes no release: the release's tries go on the line, each
// waiting out its window. A press on the button ("请稍候..." now) ends the release's remaining tries
// at once: its stop is on the line behind at most the release's try in flight, and no try of the
// release follows it.
TEST_F(FrameCommandsTest, AStopPressedDuringAnUnansweredReleaseGoesWithinTwoTransactions)
{
    TestInputClock clock;
    CMyToolBar *bar = m_frame->ToolBar();
    const QPoint at = StopSetByAClick();
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Set);
    // Silent to the release alone, on purpose: the program's own windows.
    UseProgramWindows();
    SimDrive::Fault silent = SimDrive::Silent(0x26, reg::kEmergencyStop);
    silent.value = 0;
    m_sim.InjectFault(silent);
    clock.PastDoubleClick();
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    Handled();
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Releasing);
    ASSERT_TRUE(WaitFor([&] { return EmergencyWritesSent(0) >= 1; }, 60000)) << "the release on the line";

    clock.PastDoubleClick();
    const std::size_t pressedAt = m_sim.Requests().size();
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    Handled();
    const auto isStop = [](const SimDrive::Request &r) { return WritesEmergency(r, 1); };
    ASSERT_TRUE(WaitFor([&] {
        const auto requests = m_sim.Requests();
        return std::any_of(requests.begin() + std::ptrdiff_t(std::min(pressedAt, requests.size())), requests.end(), isStop);
    }, 60000)) << "the stop never reached the line";
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 60000));
    const auto requests = m_sim.Requests();
    const auto stop = std::find_if(requests.begin() + std::ptrdiff_t(pressedAt), requests.end(), isStop);
    ASSERT_NE(stop, requests.end());
    EXPECT_LE(stop - (requests.begin() + std::ptrdiff_t(pressedAt)), 1)
        << "the stop waited for the release's tries: " << (stop - requests.begin()) - std::ptrdiff_t(pressedAt)
        << " requests went before it";
    // After the stop, only the stop again and its reading back.
    for (auto it = stop + 1; it != requests.end(); ++it)
        EXPECT_FALSE(WritesEmergency(*it, 0)) << "a try of the release after the stop";
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Set);
    EXPECT_TRUE(driveruns::EmergencyStopSet());
    m_sim.ClearFaults();
}

// "取消" clicked over a drive that never answers the release, and a stop pressed while the release's
// tries are under way (each waits a patient window for its answer, so the press falls among them
// however slowly the machine runs). The drive's answer to the stop repeats the stop's value: it is
// the stop's own, never taken for the release's, which the drive did not get. So the stop goes
// once, its reading back follows (tried again where a loaded machine met its answer late), and
// "取消" shows with nothing else on the line between.
TEST_F(FrameCommandsTest, AStopsAnswerIsNeverTakenForTheUnansweredReleaseBeforeIt)
{
    TestInputClock clock;
    CMyToolBar *bar = m_frame->ToolBar();
    QPoint at;
    ASSERT_NO_FATAL_FAILURE(ReleaseOnItsWayToADriveSilentOnIt(clock, at));

    clock.PastDoubleClick();
    const std::size_t pressedAt = m_sim.Requests().size();
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    Handled();
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 120000));
    QApplication::processEvents();
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Set);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));
    const auto requests = m_sim.Requests();
    const auto isStop = [](const SimDrive::Request &r) { return WritesEmergency(r, 1); };
    const auto stop = std::find_if(requests.begin() + std::ptrdiff_t(std::min(pressedAt, requests.size())),
                                   requests.end(), isStop);
    ASSERT_NE(stop, requests.end()) << "the stop never reached the line";
    // The line after the stop, up to "取消" (nothing else talks to the drive here).
    std::vector<std::string> after;
    for (auto it = stop + 1; it != requests.end(); ++it) {
        const auto &b = it->bytes;
        char text[48];
        std::snprintf(text, sizeof text, "fc %02x reg %04x", b.size() > 1 ? b[1] : 0, b.size() > 3 ? (b[2] << 8) | b[3] : 0);
        after.push_back(text);
    }
    char readBack[48];
    std::snprintf(readBack, sizeof readBack, "fc %02x reg %04x", 0x23, unsigned(reg::kEmergencyStop));
    // The reading back is tried again when a loaded machine met its answer late: the same read.
    EXPECT_FALSE(after.empty()) << "the stop was not read back";
    EXPECT_EQ(after, std::vector<std::string>(after.size(), readBack))
        << "only the stop's reading back goes between the stop's answer and \"取消\"";
    EXPECT_EQ(std::count_if(stop, requests.end(), isStop), 1) << "the stop's answer was taken for the release's";
    EXPECT_EQ(m_sys->m_ModbusRTU.WriteAcknowledged(&m_sys->m_SeriesPort, reg::kEmergencyStop).value, 1u);
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
    m_sim.ClearFaults();
}

// A stop pressed while the release is on its way, acknowledged by a drive that holds the release
// all the same (a try of it reached the drive after the stop): "取消" is never offered over it. The
// stop is read back from the drive, which holds the release, and goes again; "取消" shows over a
// drive that holds the stop.
TEST_F(FrameCommandsTest, AStopOverAReleaseTheDriveTookAfterAllIsReadBackAndSentAgain)
{
    TestInputClock clock;
    CMyToolBar *bar = m_frame->ToolBar();
    QPoint at;
    ASSERT_NO_FATAL_FAILURE(ReleaseOnItsWayToADriveSilentOnIt(clock, at));
    // The first stop from here on is acknowledged over the release the drive holds.
    auto stops = std::make_shared<std::atomic<int>>(0);
    m_sim.SetWriteHook(reg::kEmergencyStop, [this, stops](std::uint16_t a, std::uint16_t v) {
        m_sim.SetRegister(a, v == 1 && (*stops)++ == 0 ? 0 : v);
        return std::uint16_t(0);
    });
    clock.PastDoubleClick();
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    Handled();
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 120000));
    QApplication::processEvents();
    EXPECT_EQ(stops->load(), 2) << "the stop was not sent again over the release the drive held";
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Set);
    EXPECT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));
    m_sim.ClearFaults();
}

// The port closed by the user ("关闭"): no release can reach the drive. Over a stop the drive has,
// the button offers what a press does there, the stop ("急停"), and a click on it owes the stop and
// says the port is closed; once the user opens the port again the owed stop goes first and "取消"
// comes back. With nothing set or running, a click says the port is closed and changes nothing.
TEST_F(FrameCommandsTest, OverAPortTheUserClosedTheStopButtonSaysWhatAPressDoes)
{
    TestInputClock clock;
    CMyToolBar *bar = m_frame->ToolBar();
    const QString stopText = TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停"));
    const QString cancelText = TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消"));
    const QString owed = TrSection(QStringLiteral("CMainFrame"),
                                   QStringLiteral("端口已关闭，急停命令未能发送到驱动器；端口再次打开时会首先发送急停。请确认电机已停止！"));
    const QString closed = TrSection(QStringLiteral("CMainFrame"), QStringLiteral("端口已关闭，急停命令未能发送到驱动器。"));
    m_frame->m_fnClosePort = [this] {
        m_sys->ClosePort();
        m_sys->m_bConnected = FALSE;
        m_flags.m_bOnline = FALSE;
    };
    m_frame->m_fnShowCommSettings = [this] {
        // The dialog opens the port; the port's opening sends what is owed before anything else.
        ASSERT_TRUE(m_sys->OpenPortFromSettings(true));
        m_sys->m_bConnected = TRUE;
        m_flags.m_bOnline = TRUE;
    };
    const QPoint at = StopSetByAClick();
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Set);
    ASSERT_EQ(EmergencyText(), cancelText);

    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_CONNECT);  // "关闭"
    ASSERT_FALSE(m_sys->m_SeriesPort.m_bOpen);
    EXPECT_EQ(EmergencyText(), stopText) << "the button offers a release that cannot reach the drive";
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    clock.PastDoubleClick();
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    Handled();
    EXPECT_EQ(m_ui->Texts(Kind::Notice), QStringList{owed}) << "the press said nothing";
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Owed);
    EXPECT_EQ(EmergencyText(), stopText);
    EXPECT_TRUE(driveruns::EmergencyStopSet());

    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_CONNECT);  // "连通"
    ASSERT_TRUE(m_sys->m_SeriesPort.m_bOpen);
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyState() == estop::State::Set; }, 60000));
    EXPECT_EQ(EmergencyText(), cancelText);
    EXPECT_EQ(EmergencyWritesSent(1), 1);
    // The log was emptied while the port was closed: the first thing the drive heard is the stop.
    ASSERT_FALSE(m_sim.Requests().empty());
    EXPECT_TRUE(WritesEmergency(m_sim.Requests().front(), 1)) << "the owed stop did not go first";
    EXPECT_EQ(EmergencyWritesSent(0), 0);
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);

    // Released, nothing running: a press over the closed port says so.
    Press();
    ASSERT_EQ(m_frame->EmergencyState(), estop::State::Released);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_CONNECT);  // "关闭"
    ASSERT_FALSE(m_sys->m_SeriesPort.m_bOpen);
    m_ui->ClearCalls();
    clock.PastDoubleClick();
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    Handled();
    EXPECT_EQ(m_ui->Texts(Kind::Notice), QStringList{closed}) << "the press said nothing";
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Released);
    EXPECT_EQ(EmergencyText(), stopText);
    EXPECT_FALSE(driveruns::EmergencyStopSet());
}

// The stop button keeps one width, that of its widest text in the language in use, in every
// state: the buttons after it never move under a click aimed at them.
TEST_F(FrameCommandsTest, TheStopButtonKeepsItsWidthInEveryLanguageAndState)
{
    const ProgramDirCopy program;
    ASSERT_TRUE(program.IsValid());
    m_sys->m_bConnected = TRUE;
    m_flags.m_bOnline = TRUE;
    CMyToolBar *bar = m_frame->ToolBar();
    const auto stop = [&] { return bar->GetButton(bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY))->m_rect; };
    const auto settings = [&] { return bar->GetButton(bar->CommandToIndex(CMainFrame::ID_CMD_SETTINGS))->m_rect; };
    for (const unsigned language : {CLanguageConf::kSimplified, CLanguageConf::kTraditional, CLanguageConf::kEnglish}) {
        SCOPED_TRACE(language);
        SelectLanguage(language);
        m_frame->RetranslateAll();
        m_sim.SetRegister(reg::kEmergencyStop, 0);
        m_frame->ReadEmergencyLatch();
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && !m_frame->EmergencyLatched(); }, 60000));
        QApplication::processEvents();
        const QRect released = stop();
        const QRect settingsAt = settings();
        const QFontMetrics metrics(bar->font());
        for (const char *text : {"急停", "取消", "请稍候..."})
            EXPECT_GE(released.width(), metrics.horizontalAdvance(TrSection(QStringLiteral("CMainFrame"), QString::fromUtf8(text))))
                << text;
        // "请稍候..." while the latch is read (the drive does not answer it), "取消" once set.
        ASSERT_NO_FATAL_FAILURE(PressWhileTheLatchIsRead());
        ASSERT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("请稍候...")));
        EXPECT_EQ(stop(), released);
        EXPECT_EQ(settings(), settingsAt);
        m_sim.ClearFaults();
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched(); }, 60000));
        QApplication::processEvents();
        ASSERT_EQ(EmergencyText(), TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消")));
        EXPECT_EQ(stop(), released);
        EXPECT_EQ(settings(), settingsAt);
    }
}

TEST_F(FrameCommandsTest, TheLatchReadOnConnectDecidesTheButton)
{
    m_sim.SetRegister(reg::kEmergencyStop, 1);
    m_frame->ReadEmergencyLatch();
    ASSERT_TRUE(WaitFor([this] { return !m_frame->IsEmergencyBusy(); }, 3000));
    QApplication::processEvents();
    EXPECT_TRUE(m_frame->EmergencyLatched());
    auto zeros = CountWrites(0);
    Press();
    EXPECT_EQ(zeros(), 1);
    EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 0);
}

// The button's text always says what its next press does, across language switches too: only a
// press on "取消" writes 0. A press while the latch is being read (a drive that does not answer
// it) shows that it waits and is carried out after the read.
// In every language the emergency button names what its next press does, and the press does it.
TEST_F(FrameCommandsTest, EmergencyCaptionNamesThePressInEveryLanguage)
{
    const ProgramDirCopy program;
    ASSERT_TRUE(program.IsValid());
    const struct
    {
        unsigned language;
        const char *stop;    // shown while released: a press stops the drive
        const char *cancel;  // shown while latched: a press releases it
    } rows[] = {{CLanguageConf::kSimplified, "急停", "取消"},
                {CLanguageConf::kTraditional, "急停", "取消"},
                {CLanguageConf::kEnglish, "E-Stop", "Cancel"}};
    m_sim.SetRegister(reg::kEmergencyStop, 0);
    m_frame->ReadEmergencyLatch();
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 5000));
    for (const auto &r : rows) {
        SCOPED_TRACE(r.language);
        SelectLanguage(r.language);
        m_frame->RetranslateAll();
        ASSERT_FALSE(m_frame->EmergencyLatched());
        EXPECT_EQ(EmergencyText(), QString::fromUtf8(r.stop));
        Press();
        EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 1);
        EXPECT_EQ(EmergencyText(), QString::fromUtf8(r.cancel));
        Press();
        EXPECT_EQ(m_sim.GetRegister(reg::kEmergencyStop), 0);
        EXPECT_EQ(EmergencyText(), QString::fromUtf8(r.stop));
    }
}

TEST_F(FrameCommandsTest, EmergencyPressDoesWhatTheShownTextSaid)
{
    const QString stopText = TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停"));
    const QString cancelText = TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消"));
    const QString waitText = TrSection(QStringLiteral("CMainFrame"), QStringLiteral("请稍候..."));
    auto written = std::make_shared<std::vector<int>>();
    auto writtenLock = std::make_shared<std::mutex>();
    m_sim.SetWriteHook(reg::kEmergencyStop, [this, written, writtenLock](std::uint16_t a, std::uint16_t v) {
        std::lock_guard g(*writtenLock);
        written->push_back(v);
        m_sim.SetRegister(a, v);
        return std::uint16_t(0);
    });
    const auto writes = [&] {
        std::lock_guard g(*writtenLock);
        return *written;
    };
    struct Case
    {
        const char *what;
        bool latched;
        bool pressDuringRead;
        int expected;
    };
    const Case cases[] = {
        {"latched", true, false, 0},
        {"not latched", false, false, 1},
        {"latched, press during the latch read", true, true, 0},
        {"not latched, press during the latch read", false, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_sim.SetRegister(reg::kEmergencyStop, c.latched ? 1 : 0);
        m_frame->ReadEmergencyLatch();
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched() == c.latched; }, 5000));
        m_frame->RetranslateAll();
        m_frame->RetranslateAll();
        EXPECT_EQ(EmergencyText(), c.latched ? cancelText : stopText);
        {
            std::lock_guard g(*writtenLock);
            written->clear();
        }
        if (c.pressDuringRead) {
            ASSERT_NO_FATAL_FAILURE(PressWhileTheLatchIsRead());
            EXPECT_EQ(EmergencyText(), waitText) << "the press is seen to wait";
            // Switching language while it waits keeps it waiting.
            m_frame->RetranslateAll();
            EXPECT_EQ(EmergencyText(), waitText);
        } else {
            m_frame->OnToolbarCommand(CMainFrame::ID_CMD_EMERGENCY);
        }
        ASSERT_TRUE(WaitFor([&] { return !writes().empty() && !m_frame->IsEmergencyBusy() && EmergencyText() != waitText; }, 8000));
        m_sim.ClearFaults();
        // One command, whatever its tries: a try whose acknowledgement a loaded machine met after
        // its window goes again with the same value, and is no second press.
        const std::vector<int> w = writes();
        EXPECT_EQ(std::count(w.begin(), w.end(), c.expected), std::ptrdiff_t(w.size()))
            << "the press wrote what its text did not say: " << ::testing::PrintToString(w);
        EXPECT_EQ(EmergencyText(), c.expected == 1 ? cancelText : stopText);
        EXPECT_EQ(m_frame->EmergencyLatched(), c.expected == 1);
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FrameCommandsTest, RemovalOfTheConfiguredDeviceClosesThePortAndSaves)
{
    m_sys->m_bConnected = TRUE;
    m_flags.m_bOnline = TRUE;
    ASSERT_FALSE(QFileInfo::exists(ConfigIni()));
    ASSERT_FALSE(QFileInfo::exists(CustomXml()));
    // Another device leaving changes nothing.
    m_watcher->Notify(Event(platform::DeviceEvent::Kind::Removal, QStringLiteral("/dev/ttyUSB7")));
    EXPECT_TRUE(m_sys->m_SeriesPort.m_bOpen);
    EXPECT_TRUE(m_flags.m_bOnline);
    EXPECT_FALSE(QFileInfo::exists(ConfigIni()));

    m_sys->m_arrGroupsUser.append(CGroupsUser{});
    m_sys->m_arrGroupsUser.back().sGroupName = QStringLiteral("mine");
    m_watcher->Notify(Event(platform::DeviceEvent::Kind::Removal, QStringLiteral("/dev/ttyUSB0"), {SimPath()}));
    EXPECT_FALSE(m_sys->m_SeriesPort.m_bOpen);
    EXPECT_FALSE(m_sys->m_bConnected);
    EXPECT_FALSE(m_flags.m_bOnline);
    EXPECT_TRUE(QFileInfo::exists(ConfigIni()));
    EXPECT_TRUE(QFileInfo::exists(CustomXml()));
}

TEST_F(FrameCommandsTest, ArrivalOpensTheConfiguredPortUnlessTheUserClosedIt)
{
    m_sys->ClosePort();  // as after a start without the adapter
    m_watcher->Notify(Event(platform::DeviceEvent::Kind::Arrival, QStringLiteral("/dev/ttyUSB7")));
    EXPECT_FALSE(m_sys->m_SeriesPort.m_bOpen);
    m_watcher->Notify(Event(platform::DeviceEvent::Kind::Arrival, SimPath()));
    EXPECT_TRUE(m_sys->m_SeriesPort.m_bOpen);

    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_CLOSE_PORT);  // no application: the flag only
    m_sys->ClosePort();
    m_watcher->Notify(Event(platform::DeviceEvent::Kind::Arrival, SimPath()));
    EXPECT_FALSE(m_sys->m_SeriesPort.m_bOpen);
}

TEST_F(FrameCommandsTest, ToolbarCommandsStopThePageTimerAndRestartItExceptForClose)
{
    auto ui = std::make_shared<TimerWatchingUi>();
    platform::ScopedUiServices scope(ui);
    auto *page = new TimerPage();
    m_frame->GetActiveView()->Pages()[90] = CPageEntry{page, 0, QString()};
    m_frame->GetActiveView()->ShowPage(90);
    ASSERT_EQ(m_frame->GetActiveView()->CurrentPage(), page);
    m_frame->GetActiveView()->StartPageTimer();
    ASSERT_TRUE(page->IsTimerRunning(7));
    ui->timerRunning = [page] { return page->IsTimerRunning(7); };

    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_MANUAL);  // the manual is missing: a box
    ASSERT_EQ(ui->seen.size(), 1u);
    EXPECT_FALSE(ui->seen[0]);
    EXPECT_TRUE(page->IsTimerRunning(7));
    EXPECT_EQ(ui->Calls()[0].text, TrSection(QStringLiteral("CMainFrame"), QStringLiteral("文件名无效!")));

    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_NOTHING);
    EXPECT_TRUE(page->IsTimerRunning(7));
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_CLOSE);
    EXPECT_FALSE(page->IsTimerRunning(7));
    m_frame->GetActiveView()->Pages().erase(90);
    delete page;
}

TEST_F(FrameCommandsTest, ManualOpensWithTheDesktopAndSaysWhenNothingCanShowIt)
{
    const QString manual = m_frame->ManualPath();
    WriteFile(manual, "%PDF-1.4\n");
    m_frame->OnManual();
    auto calls = m_ui->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Kind::ShellOpen);
    EXPECT_EQ(calls[0].text, manual);

    m_ui->ClearCalls();
    m_ui->SetShellOpenResult(false);
    m_frame->OnManual();
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, TrSection(QStringLiteral("CMainFrame"), QStringLiteral("没有相关联的应用程序!")));
    EXPECT_TRUE(boxes[0].caption.isEmpty());
}

TEST_F(FrameCommandsTest, SaveAndOpenShowOneSecondAlerts)
{
    platform::SetMainWindow(m_frame.get());
    const QString file = m_tmp.filePath("project.KVF");
    m_ui->PushFile(file);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_SAVE);
    m_ui->PushFile(file);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_OPEN);
    WriteFile(m_tmp.filePath("broken.KVF"), "not a project");
    m_ui->PushFile(m_tmp.filePath("broken.KVF"));
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_OPEN);
    m_ui->PushFile(std::nullopt);  // cancelled: nothing
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_SAVE);

    std::vector<platform::ScriptedUiServices::Call> alerts;
    std::vector<platform::ScriptedUiServices::Call> choosers;
    for (const auto &c : m_ui->Calls()) {
        if (c.kind == Kind::DesktopAlert)
            alerts.push_back(c);
        if (c.kind == Kind::FileDialog)
            choosers.push_back(c);
    }
    ASSERT_EQ(choosers.size(), 4u);
    EXPECT_TRUE(choosers[0].file.save);
    EXPECT_EQ(choosers[0].file.filter, QStringLiteral("Korvane File(*.KVF)|*.KVF||"));
    EXPECT_EQ(choosers[0].file.defaultExt, QStringLiteral("KVF"));
    EXPECT_FALSE(choosers[1].file.save);
    const struct
    {
        const char *text;
        COLORREF colour;
    } expected[] = {{"保存成功！", RGB(0, 0, 255)}, {"打开成功！", RGB(0, 0, 255)}, {"打开失败！", RGB(255, 0, 0)}};
    // The refusal's own alert lies under the frame's, which names the cause again.
    const QString cause = m_sys->m_ProjectDatabase.LastRefusal();
    ASSERT_FALSE(cause.isEmpty());
    ASSERT_EQ(alerts.size(), 3u);
    // At the top of the main window, 50 pixels left of its middle, with the caption.
    const QPoint top = m_frame->mapToGlobal(QPoint(m_frame->width() / 2 - 50, 0));
    for (size_t i = 0; i < 3; ++i) {
        QString text = TrSection(QStringLiteral("CMainFrame"), QString::fromUtf8(expected[i].text));
        if (i == 2)
            text += QLatin1Char('\n') + TranslatedLines(cause);
        EXPECT_EQ(alerts[i].alert.text, text) << i;
        EXPECT_EQ(alerts[i].alert.textColour, expected[i].colour) << i;
        EXPECT_EQ(alerts[i].alert.seconds, 1) << i;
        EXPECT_EQ(alerts[i].caption, TrText(QStringLiteral("温馨提示："))) << i;
        EXPECT_EQ(alerts[i].alert.pos, top) << i;
    }
    platform::SetMainWindow(nullptr);
}

// A project whose file holds a value beyond its parameter's range opens, and one box names each
// such parameter with its value and range before anything of it can go to the drive; a project
// of values within range opens without one.
TEST_F(FrameCommandsTest, AProjectValueBeyondItsRangeIsNamedWhenTheProjectOpens)
{
    platform::SetMainWindow(m_frame.get());
    CDataAxisParameter *axis = m_sys->FindActiveAxis(m_sys->m_ProjectDatabase.m_nCurDeviceID);
    ASSERT_NE(axis, nullptr);
    qsizetype at = -1;
    for (qsizetype i = 0; i < axis->m_arrParameter.size() && at < 0; ++i)
        if (axis->m_arrParameter[i].iMax < std::numeric_limits<std::int32_t>::max())
            at = i;
    ASSERT_GE(at, 0);
    const CDBDataParameter param = axis->m_arrParameter[at];
    const QString within = m_tmp.filePath("within.KVF");
    m_ui->PushFile(within);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_SAVE);
    axis->m_arrParameter[at].iCurValue = param.iMax + 1;
    const QString beyond = m_tmp.filePath("beyond.KVF");
    m_ui->PushFile(beyond);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_SAVE);

    // The boxes that name values beyond their range (a question about unsaved changes is answered
    // "no" where it comes).
    const QString head = TrText(QStringLiteral("工程中以下参数的值超出范围："));
    const auto open = [&](const QString &file) {
        m_ui->ClearCalls();
        m_ui->PushAnswer(IDNO);
        m_ui->PushFile(file);
        m_frame->OnToolbarCommand(CMainFrame::ID_CMD_OPEN);
        std::vector<platform::ScriptedUiServices::Call> named;
        for (const auto &b : Boxes())
            if (b.text.startsWith(head))
                named.push_back(b);
        return named;
    };
    EXPECT_TRUE(open(within).empty()) << "a project within its ranges";
    const auto boxes = open(beyond);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(TrText(QStringLiteral("%1：%2（范围 %3 ~ %4）"))
                                           .arg(param.sNum, QString::number(param.iMax + 1), QString::number(param.iMin),
                                                QString::number(param.iMax))))
        << boxes[0].text.toStdString();
    axis = m_sys->FindActiveAxis(m_sys->m_ProjectDatabase.m_nCurDeviceID);
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->m_arrParameter[at].iCurValue, param.iMax + 1) << "the file's value, as it holds it";
    platform::SetMainWindow(nullptr);
}

// A failed save is told in a box that stays until the user dismisses it (not an alert that goes
// by itself), in every language; it names its cause, and only that: no other refusal's text (the
// new-project wizard's unreadable new file) comes with it, and nothing is left where the file was
// to go.
TEST_F(FrameCommandsTest, AFailedSavesBoxNamesTheCauseAndStays)
{
    using platform::SaveStep;
    const ProgramDirCopy program;
    ASSERT_TRUE(program.IsValid());
    const struct {
        const char *what;
        QString path;
        std::optional<std::pair<SaveStep, int>> fault;  // a step of the save failing as the disk would
        const char *cause;
    } cases[] = {
        {"folder missing", m_tmp.filePath("gone/project.KVF"), std::nullopt, "文件或文件夹不存在"},
        {"name of 256 bytes", m_tmp.filePath(QString(252, 'n') + ".KVF"), std::nullopt, "文件名过长"},
        {"disk full", m_tmp.filePath("full.KVF"), std::pair{SaveStep::Create, ENOSPC}, "磁盘已满"},
        {"read-only disk", m_tmp.filePath("rodisk.KVF"), std::pair{SaveStep::Create, EROFS}, "磁盘为只读"},
    };
    const struct {
        unsigned language;
        const char *failed;
    } languages[] = {{CLanguageConf::kSimplified, "保存失败！"},
                     {CLanguageConf::kTraditional, "儲存失敗！"},
                     {CLanguageConf::kEnglish, "Failed to save!"}};
    for (const auto &l : languages) {
        SelectLanguage(l.language);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " / " + l.failed);
            m_ui->ClearCalls();
            m_ui->PushFile(c.path);
            if (c.fault)
                platform::InjectSaveFault(c.fault->first, 0, c.fault->second);
            m_frame->OnToolbarCommand(CMainFrame::ID_CMD_SAVE);
            platform::ClearSaveFault();
            std::vector<platform::ScriptedUiServices::Call> told;
            for (const auto &call : m_ui->Calls())
                if (call.kind == Kind::DesktopAlert || call.kind == Kind::MessageBox)
                    told.push_back(call);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].kind, Kind::MessageBox) << "a box the user dismisses";
            const QStringList lines = told[0].text.split(QLatin1Char('\n'));
            ASSERT_EQ(lines.size(), 2);
            EXPECT_EQ(lines[0], QString::fromUtf8(l.failed));
            EXPECT_EQ(lines[1], TrText(QString::fromUtf8(c.cause)));
            EXPECT_FALSE(lines[1].isEmpty());
            EXPECT_FALSE(QFileInfo::exists(c.path));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(m_tmp.filePath("gone")));
    EXPECT_EQ(QDir(m_tmp.path()).entryList(QStringList{"*.kvtmp-*"}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(FrameCommandsTest, DeletingACustomGroupAsksFirstAndRemovesItsPairs)
{
    CGroupsUser a, b;
    a.sGroupName = QStringLiteral("mine");
    b.sGroupName = QStringLiteral("other");
    m_sys->m_arrGroupsUser = {a, b};
    for (const char *g : {"mine", "other", "mine"}) {
        CParamUser p;
        p.sGroupName = QString::fromLatin1(g);
        p.sNum = QStringLiteral("P0001");
        m_sys->m_arrParamUser.append(p);
    }
    m_frame->m_curTarget.m_bCustom = 1;
    m_frame->m_curTarget.m_nTargetId = 5;
    m_frame->m_curTarget.m_strGroup = QStringLiteral("mine");
    m_frame->m_curTarget.m_strCaption = QStringLiteral("mine");

    m_ui->PushAnswer(IDNO);
    platform::SendMessage(platform::WindowRef(m_frame.get()), WM_COMMAND, CMainFrame::ID_CMD_DELETE_GROUP);
    EXPECT_EQ(m_sys->m_arrGroupsUser.size(), 2);
    EXPECT_EQ(m_sys->m_arrParamUser.size(), 3);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].text.contains(QStringLiteral("[mine]")));

    m_ui->PushAnswer(IDYES);
    platform::SendMessage(platform::WindowRef(m_frame.get()), WM_COMMAND, CMainFrame::ID_CMD_DELETE_GROUP);
    ASSERT_EQ(m_sys->m_arrGroupsUser.size(), 1);
    EXPECT_EQ(m_sys->m_arrGroupsUser[0].sGroupName, QStringLiteral("other"));
    ASSERT_EQ(m_sys->m_arrParamUser.size(), 1);
    EXPECT_EQ(m_sys->m_arrParamUser[0].sGroupName, QStringLiteral("other"));

    // A system group is never deleted, and nothing is asked.
    m_ui->ClearCalls();
    m_frame->m_curTarget.m_bCustom = 0;
    m_frame->m_curTarget.m_strGroup = QStringLiteral("other");
    platform::SendMessage(platform::WindowRef(m_frame.get()), WM_COMMAND, CMainFrame::ID_CMD_DELETE_GROUP);
    EXPECT_EQ(m_sys->m_arrGroupsUser.size(), 1);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FrameCommandsTest, ReadValuesReachTheCurrentDeviceOnlyWhereTheReadSucceeded)
{
    CDataAxisParameter *axis = m_sys->FindActiveAxis(m_sys->m_ProjectDatabase.m_nCurDeviceID);
    ASSERT_NE(axis, nullptr);
    ASSERT_GE(axis->m_arrParameter.size(), 2);
    auto request = std::make_shared<CReadRequest>();
    request->m_arrParam = {axis->m_arrParameter[0], axis->m_arrParameter[1]};
    request->m_arrParam[0].iCurValue = 1234;
    request->m_arrParam[1].iCurValue = 5678;
    request->m_arrReadOk = {true, false};
    const std::int32_t before = axis->m_arrParameter[1].iCurValue;
    platform::PostMessage(platform::WindowRef(m_frame.get()), UM_READ_DONE, 0, 0, request);
    QApplication::processEvents();
    axis = m_sys->FindActiveAxis(m_sys->m_ProjectDatabase.m_nCurDeviceID);
    EXPECT_EQ(axis->m_arrParameter[0].iCurValue, 1234);
    EXPECT_EQ(axis->m_arrParameter[1].iCurValue, before);
}

TEST(CustomGroupMenu, OnlyACustomGroupOffersDeleteAndEdit)
{
    NavigationTarget custom;
    custom.m_bCustom = 1;
    custom.m_nTargetId = 4;
    NavigationTarget all = custom;
    all.m_bAll = 1;
    NavigationTarget system;
    system.m_bSystem = 1;
    system.m_nTargetId = 2;
    NavigationTarget none = custom;
    none.m_nTargetId = -1;
    const std::vector<UINT> onlyNew = {CMainFrame::ID_CMD_NEW_GROUP};
    const std::vector<UINT> deleteEdit = {CMainFrame::ID_CMD_DELETE_GROUP, CMainFrame::ID_CMD_EDIT_GROUP};
    EXPECT_EQ(CMainFrame::CustomGroupMenuCommands(7, custom), deleteEdit);
    EXPECT_EQ(CMainFrame::CustomGroupMenuCommands(-1, custom), onlyNew);
    EXPECT_EQ(CMainFrame::CustomGroupMenuCommands(7, all), onlyNew);
    EXPECT_EQ(CMainFrame::CustomGroupMenuCommands(7, system), onlyNew);
    EXPECT_EQ(CMainFrame::CustomGroupMenuCommands(7, none), onlyNew);
}

TEST_F(FrameCommandsTest, ConnectOpensTheDialogWhenOfflineAndClosesThePortWhenOnline)
{
    CMyToolBar *bar = m_frame->ToolBar();
    auto *button = bar->GetButton(bar->CommandToIndex(CMainFrame::ID_CMD_CONNECT));
    int dialogs = 0;
    int closes = 0;
    m_frame->m_fnShowCommSettings = [&] {
        ++dialogs;
        m_flags.m_bOnline = TRUE;
    };
    m_frame->m_fnClosePort = [&] {
        ++closes;
        m_flags.m_bOnline = FALSE;
    };
    m_frame->m_bPortClosedByUser = true;
    m_flags.m_bOnline = FALSE;
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_CONNECT);
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(m_frame->m_bPortClosedByUser);  // the port is open again
    EXPECT_EQ(button->m_strText, TrSection(QStringLiteral("CMainFrame"), QStringLiteral("关闭")));
    EXPECT_EQ(button->m_iImage, 5);
    ASSERT_TRUE(WaitFor([this] { return !m_frame->IsEmergencyBusy(); }, 3000));  // the latch read

    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_CONNECT);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(m_frame->m_bPortClosedByUser);
    EXPECT_EQ(button->m_strText, TrSection(QStringLiteral("CMainFrame"), QStringLiteral("连通")));
    EXPECT_EQ(button->m_iImage, 0);
}

TEST_F(FrameCommandsTest, ANewProjectWithoutDevicesCreatesNothing)
{
    const QString before = m_sys->m_ProjectDatabase.m_strProjectPath;
    int asked = 0;
    m_frame->m_fnNewProjectDialog = [&]() -> std::optional<CNewProjectInfo> {
        ++asked;
        CNewProjectInfo info;
        info.m_strFilePath = m_tmp.filePath(QStringLiteral("empty.KVF"));
        return info;
    };
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_NEW);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_sys->m_ProjectDatabase.m_strProjectPath, before);
    EXPECT_FALSE(QFileInfo::exists(m_tmp.filePath(QStringLiteral("empty.KVF"))));
}

// The program's own watcher comes up and goes quietly, with or without udev in reach.
TEST(DeviceWatcher, TheSystemWatcherStartsAndStops)
{
    auto watcher = platform::CreateDeviceWatcher();
    ASSERT_NE(watcher, nullptr);
    watcher->SetHandler([](const platform::DeviceEvent &) {});
    QApplication::processEvents();
    watcher.reset();
}

}

// A click on a group of the parameter pane shows that group on the parameter page; "all
// parameters" (no target) shows every parameter.
TEST_F(FrameCommandsTest, AGroupClickShowsItsParametersOnTheParameterPage)
{
    int key = -1;
    for (const auto &[group, entries] : GetGroupTree(true)->m_targets)
        for (const auto &[k, target] : entries)
            if (target.m_bSystem && target.m_strGroup == "P02")
                key = k;
    ASSERT_NE(key, -1);
    platform::SendMessage(platform::WindowRef(m_frame.get()), UM_GROUP_TOOL_CLICK, WPARAM(key));
    auto *page = dynamic_cast<CDlgParams *>(m_frame->GetActiveView()->CurrentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->m_listShownCode.isEmpty());
    for (const QString &code : page->m_listShownCode)
        EXPECT_TRUE(code.startsWith("P02")) << code.toStdString();
    m_frame->ShowAllParameters();
    EXPECT_TRUE(page->m_listShownCode.contains("P0007"));
    EXPECT_TRUE(page->m_listShownCode.contains("P0203"));
}

TEST_F(FrameCommandsTest, MonitorRequestsReachTheMonitorPane)
{
    QString code = QStringLiteral("P0203");
    platform::SendMessage(platform::WindowRef(m_frame.get()), UM_MONITOR_ADD_PARAM, 0, reinterpret_cast<LPARAM>(&code));
    ASSERT_EQ(m_frame->MonitorPane()->Monitor()->Monitored().size(), 1);
    EXPECT_EQ(FirstOf(m_frame->MonitorPane()->Monitor()->Monitored()).sNum, "P0203");
}

// The monitor pane's project column follows the project the user opens: the opened project's
// value; the drive's current value stays. A code the opened project lacks shows no project value
// and is still watched.
TEST_F(FrameCommandsTest, TheMonitorPaneFollowsAnOpenedProject)
{
    CDlgParamMointor *monitor = m_frame->MonitorPane()->Monitor();
    for (const char *code : {"P0203", "P0206", "P0608"}) {
        QString text = QString::fromLatin1(code);
        platform::SendMessage(platform::WindowRef(m_frame.get()), UM_MONITOR_ADD_PARAM, 0, reinterpret_cast<LPARAM>(&text));
    }
    const QString project = QStringLiteral("IDS_ParaView_3");
    ASSERT_EQ(monitor->CellText("P0203", project), "400");
    ASSERT_EQ(monitor->CellText("P0206", project), "100");
    const QString current = monitor->CellText("P0203", CDlgParamMointor::kColCurrent);
    const auto setValue = [this](const char *code, int value) {
        CDataAxisParameter *axis = m_sys->FindActiveAxis(m_sys->m_ProjectDatabase.m_nCurDeviceID);
        for (CDBDataParameter &p : axis->m_arrParameter)
            if (p.sNum == QLatin1String(code))
                p.iCurValue = value;
    };
    // A project saved with another value and without P0608; the content then set back.
    const QString file = m_tmp.filePath(QStringLiteral("other.KVF"));
    setValue("P0203", 777);
    ASSERT_TRUE(m_sys->m_ProjectDatabase.SaveProject(file));
    {
        CADODataBase writer;
        ASSERT_TRUE(writer.Open(CADODataBase::MakeConnectionString(file, CADODataBase::OpenMode::Exclusive), {}, {}));
        ASSERT_TRUE(writer.Execute(QStringLiteral("delete from PARAMETER where sNum='P0608'")));
    }
    setValue("P0203", 400);
    m_sys->m_ProjectDatabase.MarkUnchanged();

    m_ui->PushFile(file);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_OPEN);
    ASSERT_EQ(m_sys->m_ProjectDatabase.m_strProjectPath, file);
    EXPECT_EQ(monitor->CellText("P0203", project), "777");
    EXPECT_EQ(monitor->CellText("P0206", project), "100");
    EXPECT_EQ(monitor->CellText("P0608", project), "");
    EXPECT_EQ(monitor->CellText("P0203", CDlgParamMointor::kColCurrent), current) << "the drive's value stays";
    EXPECT_EQ(monitor->Monitored().size(), 3);
}

// A page that changed the custom groups itself (the oscilloscope's parameter tab through the
// group editor) has the parameter pane rebuilt.
TEST_F(FrameCommandsTest, APageThatChangedTheGroupsHasTheParameterPaneRebuilt)
{
    auto labels = [this] {
        QStringList all;
        CToolBoxEx *pane = m_frame->ParamPane();
        for (int p = 0; p < pane->GetPageCount(); ++p)
            for (int t = 0; t < pane->GetPage(p)->GetToolCount(); ++t)
                all << pane->GetPage(p)->GetTool(t)->label;
        return all;
    };
    m_sys->m_arrGroupsUser.append(CGroupsUser{QStringLiteral("新组")});
    EXPECT_FALSE(labels().contains(QStringLiteral("新组")));
    platform::SendMessage(platform::WindowRef(m_frame.get()),
                          platform::RegisterWindowMessage(QStringLiteral("KORVANE_RELOAD_PARAM_PANE")), 0, 0);
    EXPECT_TRUE(labels().contains(QStringLiteral("新组")));
}

namespace {

CDlgParams *ParamsPage(CMainFrame &frame)
{
    return dynamic_cast<CDlgParams *>(frame.GetActiveView()->CurrentPage());
}

// Every parameter of the active device that the user may see.
QStringList VisibleParameters(CSysParam &sys)
{
    QStringList codes;
    if (CDataAxisParameter *axis = sys.FindActiveAxis(sys.m_ProjectDatabase.m_nCurDeviceID))
        for (const CDBDataParameter &p : axis->m_arrParameter)
            if (p.nLimit == 0 || sys.m_bEngineer)
                codes << p.sNum;
    return codes;
}

}

TEST_F(FrameCommandsTest, AtStartUpTheParameterTableHoldsEveryParameter)
{
    m_frame->GetActiveView()->OnInitialUpdate();
    CDlgParams *page = ParamsPage(*m_frame);
    ASSERT_NE(page, nullptr);
    // The first page shown is the parameter table, not the home page (that one is under
    // "系统状态" in the function pane).
    EXPECT_EQ(m_frame->GetActiveView()->CurrentPage(), page);
    EXPECT_EQ(m_frame->GetActiveView()->Pages().count(kHomePageId), 0u);
    const QStringList all = VisibleParameters(*m_sys);
    ASSERT_GT(all.size(), 20);
    EXPECT_EQ(page->m_listShownCode, all);
    ASSERT_EQ(m_frame->ParamPane()->GetPageCount(), 2);
    // The system's "所有参数" holds them all; the custom one only the custom groups' members.
    EXPECT_EQ(m_frame->ParamPane()->GetPage(0)->GetSelected(), -1);
    EXPECT_EQ(m_frame->ParamPane()->GetPage(1)->GetSelected(), 0) << "\"所有参数\" of the system groups is selected";
}

// A custom group made or edited through the dialog is what the parameter page then shows.
TEST_F(FrameCommandsTest, ANewOrEditedCustomGroupIsShownOnThePage)
{
    const QStringList all = VisibleParameters(*m_sys);
    ASSERT_GE(all.size(), 4);
    auto defineGroup = [this](const QString &name, const QStringList &codes) {
        m_sys->m_arrGroupsUser.erase(std::remove_if(m_sys->m_arrGroupsUser.begin(), m_sys->m_arrGroupsUser.end(),
                                                    [&](const CGroupsUser &g) { return g.sGroupName == name; }),
                                     m_sys->m_arrGroupsUser.end());
        m_sys->m_arrGroupsUser.append(CGroupsUser{name});
        for (int i = m_sys->m_arrParamUser.size() - 1; i >= 0; --i)
            if (m_sys->m_arrParamUser[i].sGroupName == name)
                m_sys->m_arrParamUser.removeAt(i);
        for (const QString &code : codes) {
            CParamUser p;
            p.sGroupName = name;
            p.sNum = code;
            m_sys->m_arrParamUser.append(p);
        }
    };
    m_frame->GetActiveView()->OnInitialUpdate();
    m_frame->m_fnCustomGroupDialog = [&](bool edit, const QString &name) -> std::optional<QString> {
        EXPECT_FALSE(edit);
        EXPECT_TRUE(name.isEmpty());
        defineGroup(QStringLiteral("mine"), {all[1], all[3]});
        return QStringLiteral("mine");
    };
    platform::SendMessage(platform::WindowRef(m_frame.get()), WM_COMMAND, CMainFrame::ID_CMD_NEW_GROUP);
    CDlgParams *page = ParamsPage(*m_frame);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_listShownCode, (QStringList{all[1], all[3]}));

    // Edited: the page shows the group as it is now.
    m_frame->m_curTarget = GetGroupTree(false)->FindCustomTarget(QStringLiteral("mine"));
    m_frame->ShowAllParameters();
    m_frame->m_fnCustomGroupDialog = [&](bool edit, const QString &name) -> std::optional<QString> {
        EXPECT_TRUE(edit);
        EXPECT_EQ(name, QStringLiteral("mine"));
        defineGroup(QStringLiteral("mine"), {all[0], all[2], all[3]});
        return QStringLiteral("mine");
    };
    platform::SendMessage(platform::WindowRef(m_frame.get()), WM_COMMAND, CMainFrame::ID_CMD_EDIT_GROUP);
    EXPECT_EQ(page->m_listShownCode, (QStringList{all[0], all[2], all[3]}));
    EXPECT_EQ(m_frame->m_curTarget.m_strGroup, QStringLiteral("mine"));
}

namespace {

// Changes the value of the drive's first parameter, as an edit in the table does.
void ChangeAValue(CSysParam &sys)
{
    CDataAxisParameter *axis = sys.FindActiveAxis(sys.m_ProjectDatabase.m_nCurDeviceID);
    ASSERT_NE(axis, nullptr);
    ASSERT_FALSE(axis->m_arrParameter.isEmpty());
    axis->m_arrParameter[0].iCurValue += 1;
}

std::vector<platform::ScriptedUiServices::Call> FileDialogs(const std::vector<platform::ScriptedUiServices::Call> &calls)
{
    std::vector<platform::ScriptedUiServices::Call> out;
    for (const auto &c : calls)
        if (c.kind == Kind::FileDialog)
            out.push_back(c);
    return out;
}

}

TEST_F(FrameCommandsTest, SaveStartsAtTheOpenProjectSoOkWritesItInPlace)
{
    const QString first = m_tmp.filePath(QStringLiteral("work/first.KVF"));
    QDir().mkpath(QFileInfo(first).absolutePath());
    m_ui->PushFile(first);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_SAVE);
    ASSERT_TRUE(QFileInfo::exists(first));
    EXPECT_FALSE(m_sys->m_ProjectDatabase.HasUnsavedChanges());

    ChangeAValue(*m_sys);
    EXPECT_TRUE(m_sys->m_ProjectDatabase.HasUnsavedChanges());
    m_ui->ClearCalls();
    m_ui->PushFile(first);  // OK on the name offered
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_SAVE);
    auto dialogs = FileDialogs(m_ui->Calls());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].file.initialName, first);
    EXPECT_EQ(dialogs[0].file.initialDir, QFileInfo(first).absolutePath());
    EXPECT_FALSE(m_sys->m_ProjectDatabase.HasUnsavedChanges());

    // A project opened from elsewhere is offered at its own path.
    const QString other = m_tmp.filePath(QStringLiteral("elsewhere/other.KVF"));
    QDir().mkpath(QFileInfo(other).absolutePath());
    ASSERT_TRUE(QFile::copy(first, other));
    m_ui->PushFile(other);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_OPEN);
    ASSERT_EQ(m_sys->m_ProjectDatabase.m_strProjectPath, other);
    m_ui->ClearCalls();
    m_ui->PushFile(std::nullopt);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_SAVE);
    dialogs = FileDialogs(m_ui->Calls());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].file.initialName, other);
}

// A name with quotes, blanks and non-ASCII characters is a name like any other: the project is
// saved under it, saved again in place with the change, and opened from it.
TEST_F(FrameCommandsTest, AProjectNamedWithQuotesIsSavedInPlaceAndOpened)
{
    const QString path = m_tmp.filePath(QString::fromUtf8("my proj 'q' \"d\" 程.KVF"));
    m_ui->PushFile(path);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_SAVE);
    ASSERT_TRUE(QFileInfo::exists(path));
    ASSERT_EQ(m_sys->m_ProjectDatabase.m_strProjectPath, path);
    ChangeAValue(*m_sys);
    const CDataAxisParameter *axis = m_sys->FindActiveAxis(m_sys->m_ProjectDatabase.m_nCurDeviceID);
    const QString code = axis->m_arrParameter[0].sNum;
    const std::int32_t changed = axis->m_arrParameter[0].iCurValue;
    m_ui->PushFile(path);  // OK on the name offered
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_SAVE);
    EXPECT_FALSE(m_sys->m_ProjectDatabase.HasUnsavedChanges());
    EXPECT_EQ(QDir(m_tmp.path()).entryList(QStringList{"*.KVF"}), QStringList{QFileInfo(path).fileName()});

    CProjectDatabase reader(m_sys->m_ProjectDatabase.m_strDefaultDbPath);
    ASSERT_TRUE(reader.OpenProject(path));
    EXPECT_EQ(reader.m_Project.FindDevice(1)->m_mapLoadedValues.value(code), changed);

    ChangeAValue(*m_sys);
    m_sys->m_ProjectDatabase.MarkUnchanged();
    m_ui->PushFile(path);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_OPEN);
    axis = m_sys->FindActiveAxis(m_sys->m_ProjectDatabase.m_nCurDeviceID);
    EXPECT_EQ(axis->m_arrParameter[0].iCurValue, changed);
}

// Closing the window, New and Open with changes not yet saved ask first: Yes saves (and goes on
// only when the save happened), No goes on without saving, Cancel keeps everything.
TEST_F(FrameCommandsTest, ChangesNotYetSavedAreAskedForBeforeTheyAreDropped)
{
    enum class Path { Close, New, Open };
    const struct
    {
        const char *name;
        Path path;
        int answer;
        bool saveChosen;  // the save dialog (after Yes) is answered with a path
        bool goesOn;
        bool saved;
    } cases[] = {
        {"close yes", Path::Close, IDYES, true, true, true},
        {"close yes, save cancelled", Path::Close, IDYES, false, false, false},
        {"close no", Path::Close, IDNO, false, true, false},
        {"close cancel", Path::Close, IDCANCEL, false, false, false},
        {"new yes", Path::New, IDYES, true, true, true},
        {"new no", Path::New, IDNO, false, true, false},
        {"new cancel", Path::New, IDCANCEL, false, false, false},
        {"open yes", Path::Open, IDYES, true, true, true},
        {"open no", Path::Open, IDNO, false, true, false},
        {"open cancel", Path::Open, IDCANCEL, false, false, false},
    };
    int n = 0;
    // Outlives the loop: the frame keeps the dialog function, and a later command calls it.
    int newAsked = 0;
    m_frame->m_fnNewProjectDialog = [&newAsked]() -> std::optional<CNewProjectInfo> {
        ++newAsked;
        return std::nullopt;  // the new-project dialog cancelled: the content stays
    };
    for (const auto &c : cases) {
        const QString target = m_tmp.filePath(QStringLiteral("asked%1.KVF").arg(n++));
        // Content without a file of its own: the file chosen after Yes becomes its file.
        m_sys->m_ProjectDatabase.m_strProjectPath.clear();
        m_sys->m_ProjectDatabase.m_bProjectOpen = 0;
        ChangeAValue(*m_sys);
        ASSERT_TRUE(m_sys->m_ProjectDatabase.HasUnsavedChanges()) << c.name;
        m_ui->ClearCalls();
        m_ui->PushAnswer(c.answer);
        if (c.answer == IDYES)
            m_ui->PushFile(c.saveChosen ? std::optional<QString>(target) : std::nullopt);
        bool wentOn = false;
        newAsked = 0;
        switch (c.path) {
        case Path::Close: {
            QCloseEvent close;
            QApplication::sendEvent(m_frame.get(), &close);
            wentOn = close.isAccepted();
            break;
        }
        case Path::New:
            m_frame->OnToolbarCommand(CMainFrame::ID_CMD_NEW);
            wentOn = newAsked == 1;
            break;
        case Path::Open:
            m_ui->PushFile(std::nullopt);  // the open dialog, cancelled
            m_frame->OnToolbarCommand(CMainFrame::ID_CMD_OPEN);
            for (const auto &d : FileDialogs(m_ui->Calls()))
                wentOn = wentOn || !d.file.save;
            break;
        }
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, TrSection(QStringLiteral("CMainFrame"), QStringLiteral("是否保存对当前工程的更改？"))) << c.name;
        EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_YESNOCANCEL) << c.name;
        EXPECT_EQ(wentOn, c.goesOn) << c.name;
        EXPECT_EQ(QFileInfo::exists(target), c.saved) << c.name;
        EXPECT_EQ(m_sys->m_ProjectDatabase.HasUnsavedChanges(), !c.saved) << c.name;
        m_sys->m_ProjectDatabase.MarkUnchanged();
    }

    // Nothing changed: nothing is asked.
    m_ui->ClearCalls();
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_NEW);
    QCloseEvent close;
    QApplication::sendEvent(m_frame.get(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_TRUE(Boxes().empty());
}

// A change saved only to a copy under another name is still unsaved in the open project: its own
// file keeps the old value, the next save offers that file, and closing, New and Open ask.
TEST_F(FrameCommandsTest, AChangeSavedOnlyToACopyIsStillAskedFor)
{
    const QString own = m_tmp.filePath(QStringLiteral("own.KVF"));
    m_ui->PushFile(own);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_SAVE);
    ASSERT_EQ(m_sys->m_ProjectDatabase.m_strProjectPath, own);
    CDataAxisParameter *axis = m_sys->FindActiveAxis(m_sys->m_ProjectDatabase.m_nCurDeviceID);
    const QString code = axis->m_arrParameter[0].sNum;
    const std::int32_t old = axis->m_arrParameter[0].iCurValue;
    ChangeAValue(*m_sys);
    const std::int32_t changed = axis->m_arrParameter[0].iCurValue;

    const QString copy = m_tmp.filePath(QStringLiteral("copy.KVF"));
    m_ui->PushFile(copy);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_SAVE);
    const auto valueIn = [this, &code](const QString &path) {
        CProjectDatabase reader(m_sys->m_ProjectDatabase.m_strDefaultDbPath);
        EXPECT_TRUE(reader.OpenProject(path)) << path.toStdString();
        const CDataDevice *device = reader.m_Project.FindDevice(1);
        return device ? device->m_mapLoadedValues.value(code, -12345) : -12345;
    };
    EXPECT_EQ(valueIn(copy), changed);
    EXPECT_EQ(valueIn(own), old);
    EXPECT_EQ(m_sys->m_ProjectDatabase.m_strProjectPath, own);
    EXPECT_TRUE(m_sys->m_ProjectDatabase.HasUnsavedChanges());

    // Closing, New and Open ask, and No leaves the open project as it is.
    int newAsked = 0;
    m_frame->m_fnNewProjectDialog = [&newAsked]() -> std::optional<CNewProjectInfo> {
        ++newAsked;
        return std::nullopt;
    };
    for (const char *way : {"close", "new", "open"}) {
        SCOPED_TRACE(way);
        m_ui->ClearCalls();
        m_ui->PushAnswer(IDNO);
        if (std::string(way) == "close") {
            QCloseEvent close;
            QApplication::sendEvent(m_frame.get(), &close);
            EXPECT_TRUE(close.isAccepted());
        } else if (std::string(way) == "new") {
            m_frame->OnToolbarCommand(CMainFrame::ID_CMD_NEW);
            EXPECT_EQ(newAsked, 1);
        } else {
            m_ui->PushFile(std::nullopt);
            m_frame->OnToolbarCommand(CMainFrame::ID_CMD_OPEN);
        }
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, TrSection(QStringLiteral("CMainFrame"), QStringLiteral("是否保存对当前工程的更改？")));
        EXPECT_TRUE(m_sys->m_ProjectDatabase.HasUnsavedChanges());
    }

    // The save offers the open project's own file; saved there, the change is kept and nothing
    // is asked any more.
    m_ui->ClearCalls();
    m_ui->PushFile(own);
    m_frame->OnToolbarCommand(CMainFrame::ID_CMD_SAVE);
    const auto dialogs = FileDialogs(m_ui->Calls());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].file.initialName, own);
    EXPECT_EQ(valueIn(own), changed);
    EXPECT_FALSE(m_sys->m_ProjectDatabase.HasUnsavedChanges());
    m_ui->ClearCalls();
    QCloseEvent close;
    QApplication::sendEvent(m_frame.get(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_TRUE(Boxes().empty());
}

namespace {

// The pane's selected entries, as (tool page, tool).
std::vector<std::pair<int, int>> SelectedEntries(CToolBoxEx &pane)
{
    std::vector<std::pair<int, int>> out;
    for (int p = 0; p < pane.GetPageCount(); ++p)
        for (int t = 0; t < pane.GetPage(p)->GetToolCount(); ++t)
            if (pane.GetPage(p)->GetTool(t)->checked)
                out.emplace_back(p, t);
    return out;
}

void ClickEntry(CToolBoxEx &pane, int page, int tool)
{
    CToolBoxPageEx *on = pane.GetPage(page);
    ASSERT_NE(on, nullptr);
    QTest::mouseClick(on, Qt::LeftButton, {}, on->ToolRect(tool).center());
    QApplication::processEvents();
}

}

// Whatever group the user picked before, the pane then marks the one entry whose table the
// page shows once a project is opened or a custom group is deleted: a click on the marked entry
// leaves the table as it is.
TEST_F(FrameCommandsTest, ThePaneMarksTheGroupWhoseTableIsShown)
{
    const QStringList all = VisibleParameters(*m_sys);
    ASSERT_GE(all.size(), 4);
    m_sys->m_arrGroupsUser.append(CGroupsUser{QStringLiteral("mine")});
    for (const QString &code : {all[1], all[3]}) {
        CParamUser p;
        p.sGroupName = QStringLiteral("mine");
        p.sNum = code;
        m_sys->m_arrParamUser.append(p);
    }
    const QString project = m_tmp.filePath(QStringLiteral("reopened.KVF"));
    ASSERT_TRUE(m_sys->m_ProjectDatabase.SaveProject(project));
    m_sys->m_ProjectDatabase.MarkUnchanged();
    m_frame->resize(1280, 800);
    m_frame->AllowShow();
    m_frame->show();
    m_frame->GetActiveView()->OnInitialUpdate();
    platform::SendMessage(platform::WindowRef(m_frame.get()),
                          platform::RegisterWindowMessage(QStringLiteral("KORVANE_RELOAD_PARAM_PANE")), 0, 0);
    CToolBoxEx &pane = *m_frame->ParamPane();
    ASSERT_EQ(pane.GetPageCount(), 2) << "custom and system groups";
    ASSERT_GE(pane.GetPage(1)->GetToolCount(), 3);

    enum class Then { Open, DeleteCustomGroup };
    const struct
    {
        const char *name;
        int page, tool;  // the entry picked first
        Then then;
    } cases[] = {
        {"a system group, then open", 1, 2, Then::Open},
        {"the custom group, then open", 0, 1, Then::Open},
        {"the custom all, then open", 0, 0, Then::Open},
        {"the system all, then open", 1, 0, Then::Open},
        {"a system group, then a custom group deleted", 1, 2, Then::DeleteCustomGroup},
    };
    for (const auto &c : cases) {
        ClickEntry(pane, c.page, c.tool);
        ASSERT_EQ(SelectedEntries(pane), (std::vector<std::pair<int, int>>{{c.page, c.tool}})) << c.name;
        switch (c.then) {
        case Then::Open:
            m_ui->PushFile(project);
            m_frame->OnToolbarCommand(CMainFrame::ID_CMD_OPEN);
            ASSERT_EQ(m_sys->m_ProjectDatabase.m_strProjectPath, project) << c.name;
            break;
        case Then::DeleteCustomGroup:
            m_sys->m_arrGroupsUser.append(CGroupsUser{QStringLiteral("gone")});
            platform::SendMessage(platform::WindowRef(m_frame.get()),
                                  platform::RegisterWindowMessage(QStringLiteral("KORVANE_RELOAD_PARAM_PANE")), 0, 0);
            m_frame->m_curTarget = GetGroupTree(false)->FindCustomTarget(QStringLiteral("gone"));
            m_ui->PushAnswer(IDYES);
            platform::SendMessage(platform::WindowRef(m_frame.get()), WM_COMMAND, CMainFrame::ID_CMD_DELETE_GROUP);
            break;
        }
        QApplication::processEvents();
        CDlgParams *page = ParamsPage(*m_frame);
        ASSERT_NE(page, nullptr) << c.name;
        EXPECT_EQ(page->m_listShownCode, all) << c.name;
        const auto marked = SelectedEntries(pane);
        ASSERT_EQ(marked.size(), 1u) << c.name;
        EXPECT_EQ(marked[0], std::make_pair(1, 0)) << c.name << ": the system's \"所有参数\"";
        ClickEntry(pane, marked[0].first, marked[0].second);
        EXPECT_EQ(page->m_listShownCode, all) << c.name;
    }
}
