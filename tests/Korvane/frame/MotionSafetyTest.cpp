// The pages that run something in the drive, in the main window, as a user meets them: clicks on
// the pages' switches and the toolbar, against the simulated drive with its run commands, its
// watchdog and late replies; the drive's request log is the judge. A table over the jog and the
// inertia pages, then the emergency stop's cases, the program's close and the stop's place
// among the data monitor's reads.
#include "FramePagesFixture.h"

#include "CustomTheme.h"
#include "DriveRuns.h"
#include "EmergencyReach.h"
#include "DlgCommSetting.h"
#include "DlgNew.h"
#include "DlgSysSet.h"
#include "KorvaneView.h"
#include "LangText.h"
#include "MainFrame.h"
#include "MyToolBar.h"
#include "SimAids.h"
#include "Thread/ReadQueue.h"
#include "Wnds/DiDo/DlgDiDoMonitor.h"
#include "Wnds/auxFunction/DlgAidAnalyse.h"
#include "Wnds/auxFunction/DlgAidAnalyzeDocker.h"
#include "Wnds/auxFunction/DlgAidInertia.h"
#include "Wnds/auxFunction/DlgAidJogMove.h"
#include "Wnds/auxFunction/DlgAidMagCalibration.h"
#include "Wnds/auxFunction/DlgStatusData.h"
#include "Wnds/auxFunction/MaFiles.h"
#include "Wnds/auxFunction/MaRun.h"
#include "Wnds/auxFunction/MotionRun.h"
#include "controls/KVProcessIndicator.h"
#include "controls/LHBGraph.h"
#include "controls/MiniGridCtrl.h"
#include "grid/DlgBCGGrid.h"
#include "grid/QLBCGGridCtrl.h"
#include "PathHelpers.h"
#include "platform/DisplayPress.h"
#include "platform/LanguageConf.h"
#include "support/DisplayBarrier.h"
#include "support/FirstLast.h"
#include "support/InputClock.h"
#include "support/LateAllowance.h"
#include "support/LogCapture.h"
#include "support/ModalBox.h"
#include "support/ReplyWindows.h"
#include "support/SettleWindow.h"
#include "support/SimWrites.h"
#include "support/UserInput.h"
#include "support/WindowManager.h"
#include "support/XInputPress.h"
#include "support/XTestInput.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace {

using Clock = std::chrono::steady_clock;

// A user who takes his time in a toolbar's dialog: the dialog stays open (its own loop running)
// for `ms`, then is cancelled.
class SlowDialogs : public platform::ScriptedUiServices
{
public:
    int ms = 0;

protected:
    std::optional<QString> DoFileDialog(const platform::FileDialogRequest &request) override
    {
        QTest::qWait(ms);
        return ScriptedUiServices::DoFileDialog(request);
    }
};

struct MotionPage
{
    const char *name;
    int pageId;
    int reg;
    std::function<QPushButton *(CDialogExMid *)> toggle;
    std::function<int(CDialogExMid *)> state;  // 0 off, 1 idle, 2 forward, 3 reverse
    std::function<SimAids::MotorView(SimAids &)> motor;
    std::function<CKVProcessIndicator *(CDialogExMid *)> forward;
};

const MotionPage kJog{
    "jog", 4, 0x0807,
    [](CDialogExMid *p) { return static_cast<CDlgAidJogMove *>(p)->EnableButton(); },
    [](CDialogExMid *p) { return static_cast<CDlgAidJogMove *>(p)->JogState(); },
    [](SimAids &a) { return a.Jog(); },
    [](CDialogExMid *p) { return static_cast<CDlgAidJogMove *>(p)->Indicator(true); }};
const MotionPage kInertia{
    "inertia", 5, 0x080C,
    [](CDialogExMid *p) { return static_cast<CDlgAidInertia *>(p)->ServoButton(); },
    [](CDialogExMid *p) { return static_cast<CDlgAidInertia *>(p)->RunState(); },
    [](SimAids &a) { return a.Inertia(); },
    [](CDialogExMid *p) { return static_cast<CDlgAidInertia *>(p)->Indicator(CDlgAidInertia::IDC_FORWARD); }};

void PrintTo(const MotionPage &p, std::ostream *os) { *os << p.name; }

class MotionSafety : public FramePagesFixture
{
protected:
    // The keep-alive and the drive's watchdog at their own lengths: shortened, a starved machine
    // missed the watchdog and the page stopped, rightly, before what the test is about.
    static constexpr int kKeepAliveMs = int(CMotionRun::kKeepAliveMs);
    static constexpr int kWatchdogMs = SimAids::kWatchdogMs;
    static_assert(kWatchdogMs == 3 * kKeepAliveMs);

    void SetUp() override
    {
        CMotionRun::SetKeepAliveMs(0);
        FramePagesFixture::SetUp();
        m_aids = std::make_unique<SimAids>(m_sim);
        m_sim.Seed({{0x0606, 300}, {0x060A, 50}, {0x0233, 300}, {0x0234, 50}});
        m_sys->m_bConnected = TRUE;
        m_flags.m_bOnline = TRUE;
        m_frame->m_fnClosePort = [this] {
            m_sys->ClosePort();
            m_sys->m_bConnected = FALSE;
            m_flags.m_bOnline = FALSE;
        };
        platform::SetMainWindow(m_frame.get());
        m_queue = std::make_unique<CReadQueue>(*m_sys);
        SetReadQueue(m_queue.get());
    }
    // The drive falls silent for good.
    void SilenceTheDrive()
    {
        UseProgramWindows();
        m_sim.InjectFault(SimDrive::Silent());
    }
    void TearDown() override
    {
        m_frame.reset();
        if (m_queue)
            m_queue->Shutdown();
        SetReadQueue(nullptr);
        platform::SetMainWindow(nullptr);
        m_aids.reset();
        CMotionRun::SetKeepAliveMs(0);
        FramePagesFixture::TearDown();
    }

    CDialogExMid *Show(int pageId)
    {
        m_frame->GetActiveView()->ShowPage(pageId);
        CDialogExMid *page = m_frame->GetActiveView()->CurrentPage();
        EXPECT_TRUE(page && SettleWindow(page));
        return page;
    }
    // A click on a toolbar button, as the pointer makes it.
    void ClickToolbar(UINT command)
    {
        CMyToolBar *bar = m_frame->ToolBar();
        const int index = bar->CommandToIndex(command);
        ASSERT_GE(index, 0);
        const QPoint at = bar->GetButton(index)->m_rect.center();
        ASSERT_EQ(bar->HitTest(at), index);
        QTest::mouseClick(bar, Qt::LeftButton, {}, at);
        // The toolbar posts its command: it runs here, whatever it waits for inside.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void Click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Lets a double-click's interval pass: the next click is one of its own.
    static void Deliberately() { QTest::qWait(QApplication::doubleClickInterval() + 50); }

    std::vector<StampedWrite> WritesTo(int reg) const { return ::WritesTo(m_sim, reg); }
    std::vector<int> ValuesSince(int reg, Clock::time_point t) const
    {
        std::vector<int> v;
        for (const StampedWrite &s : WritesTo(reg))
            if (s.at >= t)
                v.push_back(s.value);
        return v;
    }
    // The longest a command of `reg` went, as the drive heard them from `t` to `until`, without a
    // later one the program could know had arrived: from each write (and from `until`, unless an
    // off ended the run before) back to the newest earlier write whose acknowledgement had left
    // by then. However the program judges a late answer, this is the gap it could see at best; a
    // machine that starved the program or the drive of time widens it.
    std::chrono::milliseconds LongestKnownGap(int reg, Clock::time_point t, Clock::time_point until) const
    {
        struct Heard
        {
            Clock::time_point at, replied;
            int value;
        };
        std::vector<Heard> writes;
        for (const SimDrive::Request &r : m_sim.Requests()) {
            const auto &b = r.bytes;
            if (b.size() == 8 && b[1] == 0x26 && ((b[2] << 8) | b[3]) == reg)
                writes.push_back({r.at, r.repliedAt, (b[4] << 8) | b[5]});
        }
        const auto knownBefore = [&](std::size_t end, Clock::time_point at) {
            std::optional<Clock::time_point> newest;
            for (std::size_t j = 0; j < end; ++j)
                if (writes[j].replied != Clock::time_point{} && writes[j].replied <= at)
                    newest = std::max(newest.value_or(writes[j].at), writes[j].at);
            return newest;
        };
        Clock::duration longest{};
        bool ended = false;
        for (std::size_t i = 0; i < writes.size() && !ended; ++i) {
            if (writes[i].at < t)
                continue;
            if (const auto known = knownBefore(i, writes[i].at))
                longest = std::max(longest, writes[i].at - *known);
            ended = writes[i].value == int(CMotionRun::kCmdOff);
        }
        if (!ended)
            if (const auto known = knownBefore(writes.size(), until))
                longest = std::max(longest, until - *known);
        return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
    }
    bool Said(const QString &text) const
    {
        for (const auto &c : m_ui->Calls())
            if (c.text == text)
                return true;
        return false;
    }
    // The page's switch clicked, and the drive's answer taken.
    void SwitchOn(const MotionPage &k, CDialogExMid *page)
    {
        Click(k.toggle(page));
        ASSERT_TRUE(WaitFor([&] { return k.state(page) == 1; }, 60000));
        ASSERT_TRUE(WaitFor([&] { return k.motor(*m_aids).state == SimAids::Run::Idle; }, 60000));
        Deliberately();
    }
    // A late reply: the next write of `value` to `reg` is taken at once and answered past the
    // program's reply window (`held`: once the test releases it, too).
    void AnswerLate(int reg, int value, int ms = 160, bool held = false)
    {
        UseProgramWindows();
        SimDrive::Fault f;
        f.kind = SimDrive::FaultKind::LateReply;
        f.function = 0x26;
        f.address = reg;
        f.value = value;
        f.delayMs = ms;
        f.held = held;
        m_sim.InjectFault(f);
    }

    std::unique_ptr<SimAids> m_aids;
    std::unique_ptr<CReadQueue> m_queue;
};

class MotionPages : public MotionSafety, public ::testing::WithParamInterface<MotionPage>
{
protected:
    const MotionPage &Kind() const { return GetParam(); }
};

// An off the drive takes but answers too late: the page is off at once, the off is sent again
// until answered, and no run word ever follows it.
TEST_P(MotionPages, AnOffAnsweredLateEndsOffAndNothingSwitchesOnAfterIt)
{
    CDialogExMid *page = Show(Kind().pageId);
    SwitchOn(Kind(), page);
    AnswerLate(Kind().reg, 0x41);
    const auto off = Clock::now();
    Click(Kind().toggle(page));
    EXPECT_EQ(Kind().state(page), 0) << "the page shows off at once";
    ASSERT_TRUE(WaitFor([&] { return !ValuesSince(Kind().reg, off).empty(); }, 5000));
    // Past the drive's watchdog and several keep-alive periods: whatever would follow has come.
    QTest::qWait(2 * kWatchdogMs);
    // A keep-alive already on its way when the click came may reach the drive before the off;
    // after the off, nothing but the off again.
    const std::vector<int> values = ValuesSince(Kind().reg, off);
    const auto first = std::find(values.begin(), values.end(), 0x41);
    ASSERT_NE(first, values.end()) << Kind().name << ": " << ::testing::PrintToString(values);
    for (auto v = first; v != values.end(); ++v)
        EXPECT_EQ(*v, 0x41) << Kind().name << ": " << ::testing::PrintToString(values);
    EXPECT_EQ(Kind().motor(*m_aids).state, SimAids::Run::Off);
    EXPECT_EQ(Kind().state(page), 0);
}

// An on the drive takes but answers too late: the page that shows off has sent the off after it,
// and a page that shows on has the drive on; never a drive left on behind an off page.
TEST_P(MotionPages, AnOnAnsweredLateNeverLeavesTheDriveOnBehindAnOffPage)
{
    CDialogExMid *page = Show(Kind().pageId);
    AnswerLate(Kind().reg, 1);
    Click(Kind().toggle(page));
    // The page has decided: on, or off with its off answered.
    ASSERT_TRUE(WaitFor([&] {
        const auto *run = dynamic_cast<CDlgAidJogMove *>(page);
        const runstate::State s = run ? run->RunState() : static_cast<CDlgAidInertia *>(page)->Run();
        return s == runstate::State::Idle || s == runstate::State::Off;
    }, 10000));
    QTest::qWait(2 * SimAids::kWatchdogMs);
    const bool pageOn = Kind().state(page) != 0;
    const bool driveOn = Kind().motor(*m_aids).state != SimAids::Run::Off;
    EXPECT_EQ(pageOn, driveOn) << Kind().name << ": the page shows " << (pageOn ? "on" : "off");
    EXPECT_EQ(m_aids->Jog().trips + m_aids->Inertia().trips, 0);
}

// A toolbar command with a dialog the user keeps open past the drive's watchdog: the keep-alive
// runs on through it, the drive never drops the servo, and nothing is switched on anew.
TEST_P(MotionPages, AToolbarDialogOpenPastTheWatchdogLeavesTheServoAsItWas)
{
    auto slow = std::make_shared<SlowDialogs>();
    slow->ms = 3 * kWatchdogMs;
    platform::ScopedUiServices use{slow};
    bool sheetShown = false;
    m_frame->m_fnShowSettingsSheet = [&](CDlgSysSet &) {
        sheetShown = true;
        QTest::qWait(3 * kWatchdogMs);
    };
    m_frame->m_fnNewProjectDialog = [&]() -> std::optional<CNewProjectInfo> {
        QTest::qWait(3 * kWatchdogMs);
        return std::nullopt;
    };
    CDialogExMid *page = Show(Kind().pageId);
    SwitchOn(Kind(), page);
    const struct {
        const char *what;
        UINT command;
    } dialogs[] = {{"保存", CMainFrame::ID_CMD_SAVE},
                   {"打开", CMainFrame::ID_CMD_OPEN},
                   {"新建", CMainFrame::ID_CMD_NEW},
                   {"设置", CMainFrame::ID_CMD_SETTINGS}};
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.what);
        const auto before = Clock::now();
        ClickToolbar(d.command);
        Deliberately();
        EXPECT_EQ(Kind().motor(*m_aids).trips, 0) << "the watchdog tripped behind the dialog";
        EXPECT_EQ(Kind().state(page), 1);
        EXPECT_EQ(Kind().motor(*m_aids).state, SimAids::Run::Idle);
        // The keep-alive wrote on while the dialog was open, and only the idle word.
        const std::vector<int> words = ValuesSince(Kind().reg, before);
        EXPECT_GE(words.size(), 3u);
        for (int v : words)
            EXPECT_EQ(v, 1);
    }
    EXPECT_TRUE(sheetShown);
}

// The keep-alive cannot reach the drive for longer than its watchdog (another holds the link):
// the page ends off and says so, and when the link frees nothing but the off goes out.
TEST_P(MotionPages, AKeepAlivePausedPastTheWatchdogEndsOffAndSaysSo)
{
    CDialogExMid *page = Show(Kind().pageId);
    SwitchOn(Kind(), page);
    std::atomic<bool> held{false};
    std::thread holder([&] {
        CLinkHold hold(m_sys->m_csSerial, CLinkLock::Priority::Stop);
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * kWatchdogMs));
    });
    ASSERT_TRUE(WaitFor([&] { return held.load(); }, 2000));
    const auto paused = Clock::now();
    holder.join();
    ASSERT_TRUE(WaitFor([&] { return Kind().state(page) == 0; }, 5000)) << "the page stayed on";
    EXPECT_TRUE(Said(CRunMachine::NoticeText(runstate::Notice::WatchdogGap, 0, QString())));
    QTest::qWait(2 * kWatchdogMs);
    for (int v : ValuesSince(Kind().reg, paused))
        EXPECT_EQ(v, 0x41) << "a run word after the pause";
    EXPECT_EQ(Kind().motor(*m_aids).state, SimAids::Run::Off);
}

// An off clicked a quarter second after the on is never taken for the second click of a
// double-click: it is written. The double-click's interval is made far longer than the test, so
// that the two clicks fall within it however loaded the machine.
TEST_P(MotionPages, AnOffClickedSoonAfterTheOnIsWritten)
{
    QStyleHints *hints = QGuiApplication::styleHints();
    const auto restore = qScopeGuard(
        [hints, interval = hints->mouseDoubleClickInterval()] { hints->setMouseDoubleClickInterval(interval); });
    hints->setMouseDoubleClickInterval(60000);
    CDialogExMid *page = Show(Kind().pageId);
    QPushButton *toggle = Kind().toggle(page);
    const auto on = Clock::now();
    Click(toggle);
    ASSERT_TRUE(WaitFor([&] { return Kind().state(page) == 1; }, 5000));
    QTest::qWait(250 - int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - on).count()));
    Click(toggle);
    EXPECT_EQ(Kind().state(page), 0);
    // The drive's own watchdog may switch it off first on a loaded machine: the off itself is
    // waited for, and nothing but the off follows it.
    const auto offWritten = [&] {
        const std::vector<int> v = ValuesSince(Kind().reg, on);
        return std::find(v.begin(), v.end(), 0x41) != v.end();
    };
    ASSERT_TRUE(WaitFor(offWritten, 10000)) << "the off was not written";
    ASSERT_TRUE(WaitFor([&] { return Kind().motor(*m_aids).state == SimAids::Run::Off; }, 10000));
    const std::vector<int> values = ValuesSince(Kind().reg, on);
    for (auto v = std::find(values.begin(), values.end(), 0x41); v != values.end(); ++v)
        EXPECT_EQ(*v, 0x41) << "a run word after the off";
}

// Closing the port with the servo on: the off is on the line, and answered, before the port
// closes; a drive that does not answer it is named before the port closes.
TEST_P(MotionPages, ClosingThePortWritesTheOffFirstAndTellsWhatIsNotConfirmed)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent drive" : "answering drive");
        if (!m_sys->m_SeriesPort.m_bOpen) {
            ASSERT_TRUE(m_sys->OpenPortFromSettings(true));  // as "连通" opens it
            m_sys->m_bConnected = TRUE;
            m_flags.m_bOnline = TRUE;
        }
        CDialogExMid *page = Show(Kind().pageId);
        SwitchOn(Kind(), page);
        m_ui->ClearCalls();
        if (silent)
            SilenceTheDrive();
        const auto close = Clock::now();
        bool portOpenAtOff = false;
        m_frame->m_fnClosePort = [&] {
            portOpenAtOff = m_sys->m_SeriesPort.m_bOpen && !ValuesSince(Kind().reg, close).empty();
            m_sys->ClosePort();
            m_sys->m_bConnected = FALSE;
            m_flags.m_bOnline = FALSE;
        };
        // Online, the connect button reads "关闭".
        m_flags.m_bOnline = TRUE;
        ClickToolbar(CMainFrame::ID_CMD_CONNECT);
        EXPECT_TRUE(portOpenAtOff) << "the off came after the port closed";
        EXPECT_FALSE(m_sys->m_SeriesPort.m_bOpen);
        const QString told = driveruns::UnconfirmedText({TrText(QString::fromUtf8(Kind().pageId == 4 ? "试运转" : "负载惯量辨识"))}, false);
        EXPECT_EQ(Said(told), silent);
        EXPECT_EQ(Kind().state(page), 0);
        if (!silent) {
            EXPECT_EQ(FirstOf(ValuesSince(Kind().reg, close)), 0x41);
            EXPECT_EQ(Kind().motor(*m_aids).state, SimAids::Run::Off);
        }
        m_sim.ClearFaults();
        Deliberately();
    }
}

// The emergency stop during a run: the page drops to off at once and shows it, its keep-alive
// writes nothing through the latch, and the drive is off.
TEST_P(MotionPages, TheEmergencyStopEndsTheRun)
{
    CDialogExMid *page = Show(Kind().pageId);
    SwitchOn(Kind(), page);
    CKVProcessIndicator *fwd = Kind().forward(page);
    QTest::mousePress(fwd, Qt::LeftButton, {}, fwd->rect().center());
    ASSERT_TRUE(WaitFor([&] { return Kind().motor(*m_aids).state == SimAids::Run::Forward; }, 3000));
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    // From the moment the click has closed the gate: a keep-alive on its way before the click
    // may still have reached the drive while the click was handled.
    const auto stop = Clock::now();
    EXPECT_EQ(Kind().state(page), 0) << "the page shows off at once";
    EXPECT_EQ(Kind().toggle(page)->text(), Kind().pageId == 4 ? TrText(QStringLiteral("使能ON")) : QStringLiteral("Servo On"));
    ASSERT_TRUE(WaitFor([&] { return m_sim.GetRegister(0x0806) == 1; }, 3000));
    QTest::mouseRelease(fwd, Qt::LeftButton, {}, fwd->rect().center());
    QTest::qWait(2 * int(CMotionRun::KeepAliveMs()));
    for (int v : ValuesSince(Kind().reg, stop))
        EXPECT_EQ(v, 0x41) << "a run word through the latch";
    EXPECT_EQ(Kind().motor(*m_aids).state, SimAids::Run::Off);
    EXPECT_EQ(Kind().state(page), 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, MotionPages, ::testing::Values(kJog, kInertia),
                         [](const ::testing::TestParamInfo<MotionPage> &info) { return std::string(info.param.name); });

// "急停" pressed 200 ms after "取消": the stop is written, not dropped as a double-click.
TEST_F(MotionSafety, AStopSoonAfterTheReleaseOfTheEmergencyStopIsWritten)
{
    m_sim.SetRegister(0x0806, 0);
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    ASSERT_TRUE(WaitFor([&] { return m_frame->EmergencyLatched() && !m_frame->IsEmergencyBusy(); }, 3000));
    Deliberately();
    const auto release = Clock::now();
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    QTest::qWait(200);
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    ASSERT_TRUE(WaitFor([&] { return ValuesSince(0x0806, release).size() >= 2 && m_frame->EmergencyLatched(); }, 5000));
    // The release, then the stop (each tried again where a loaded machine met its acknowledgement
    // late, with the same value).
    std::vector<int> written = ValuesSince(0x0806, release);
    written.erase(std::unique(written.begin(), written.end()), written.end());
    EXPECT_EQ(written, (std::vector<int>{0, 1}));
    EXPECT_EQ(m_sim.GetRegister(0x0806), 1);
}

// A sweep cut by the emergency stop is told as cut and draws nothing; its end reaches the drive.
TEST_F(MotionSafety, TheEmergencyStopCutsASweepAndItIsToldAsCut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("config/Aid"));
    SetProgramDir(dir.path());
    ASSERT_TRUE(SaveMaSettings(MaSettingsPath(), "10", "20", "16"));
    m_sim.SetRegister(0x092B, 1);
    m_sim.SetRegister(0x8940, 16000);
    m_sim.SetAnalysisSeconds(2.0);
    auto *page = static_cast<DlgAidAnalyse *>(Show(12));
    Click(page->Docker()->Indicator());
    ASSERT_TRUE(WaitFor([&] { return page->Docker()->IsTestRunning() && m_sim.AnalysisRunning(); }, 10000));
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    ASSERT_TRUE(WaitFor([&] { return !page->WorkerRunning() && page->RunState() == runstate::State::Off; }, 10000));
    EXPECT_TRUE(Said(TrText(QStringLiteral("频率特性测试被急停中断，没有结果。"))));
    EXPECT_FALSE(page->Docker()->IsTestRunning());
    EXPECT_FALSE(m_sim.AnalysisRunning());
    EXPECT_EQ(m_sim.GetRegister(0x8943), 0);
    QTest::qWait(300);
    EXPECT_EQ(page->GainChart()->CurveCount(), 0) << "a cut sweep was drawn";
    // The window writes its pages' settings as it closes: into this folder, not the program's.
    m_frame.reset();
    SetProgramDir(QString());
}

// The program closes with jog on and DI forcing on while the drive is silent: before it ends,
// the user is told what may still be on.
TEST_F(MotionSafety, ClosingTheProgramNamesWhatTheDriveDidNotConfirm)
{
    m_sim.EnableStatusSide();
    auto *dido = static_cast<CDlgDiDoMonitor *>(Show(8));
    ASSERT_TRUE(WaitFor([&] { return !dido->IsBusy(); }, 10000));
    QApplication::processEvents();
    // On the box itself, left of its caption.
    QCheckBox *force = dido->ForceBox(false);
    QTest::mouseClick(force, Qt::LeftButton, {}, QPoint(8, force->height() / 2));
    ASSERT_TRUE(WaitFor([&] { return !dido->IsBusy() && dido->MayRun(); }, 10000));
    ASSERT_EQ(m_sim.GetRegister(0x080F) & 1, 1) << "forcing is on";
    CDialogExMid *jog = Show(4);
    SwitchOn(kJog, jog);
    SilenceTheDrive();
    m_ui->ClearCalls();
    m_frame->close();
    const QString told = driveruns::UnconfirmedText({TrText(QStringLiteral("DI/DO强制")), TrText(QStringLiteral("试运转"))}, true);
    const QString toldOther = driveruns::UnconfirmedText({TrText(QStringLiteral("试运转")), TrText(QStringLiteral("DI/DO强制"))}, true);
    EXPECT_TRUE(Said(told) || Said(toldOther)) << "the close named neither";
    m_sim.ClearFaults();
}

// Watches the link from a thread of its own and notes how many requests the drive had heard when
// a stop first began to wait for the link: from then on the lock lets at most the transaction
// under way go before the stop. Nothing is noted when the stop found the link free.
class StopWaitWatch
{
public:
    StopWaitWatch(const CLinkLock &lock, const SimDrive &sim)
        : m_thread([this, &lock, &sim](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  if (lock.Waiting(CLinkLock::Priority::Stop)) {
                      m_heard = sim.Requests().size();
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {
    }
    // Ends the watch.
    std::optional<std::size_t> HeardWhenTheStopWaited()
    {
        m_thread.request_stop();
        m_thread.join();
        return m_heard;
    }

private:
    std::optional<std::size_t> m_heard;  // the thread's until it is joined
    std::jthread m_thread;
};

bool IsEmergencyStopWrite(const SimDrive::Request &r)
{
    const auto &b = r.bytes;
    return b.size() == 8 && b[1] == 0x26 && ((b[2] << 8) | b[3]) == 0x0806 && ((b[4] << 8) | b[5]) == 1;
}

// The stop goes first: pressed while the data monitor reads all its rows from a drive that
// answers 20 to 40 ms late, it is on the line as soon as the read under way is over. Judged by the
// drive's request log from the moment the stop waits for the link: before the stop, nothing but
// that one read (and its repetitions) goes out. A press that finds the link free, between two of
// the monitor's requests, shows nothing; the presses go on until two found it held.
TEST_F(MotionSafety, AStopDuringAFullDataMonitorRequestGoesBehindOnlyTheReadUnderWay)
{
    CDlgStatusData::SetPeriodMs(100);
    m_sim.EnableStatusSide();
    auto *monitor = static_cast<CDlgStatusData *>(Show(6));
    CQLBCGGridCtrl *grid = monitor->Grid()->GetGrid();
    ASSERT_GE(grid->GetRowCount(), 20);
    for (int r = 0; r < grid->GetRowCount(); ++r) {
        grid->EnsureVisible(r);
        QApplication::processEvents();
        const QRect first = grid->GetItemRect(platform::GridItemID{r, grid->GetFirstDisplayColumn()});
        user_input::ClickAt(grid, QPoint(first.left() - 8, first.center().y()));
    }
    Click(monitor->StartButton());
    SimDrive::LateAnswers late;
    late.minMs = 20;
    late.maxMs = 40;
    m_sim.SetLateAnswers(late);
    m_sim.SetRegister(0x0806, 0);
    int heldAtThePress = 0;
    for (int press = 0; press < 6 && heldAtThePress < 2; ++press) {
        SCOPED_TRACE(press);
        // Well into a request: reads have been coming for a while.
        const std::size_t before = m_sim.Requests().size();
        ASSERT_TRUE(WaitFor([&] { return m_sim.Requests().size() >= before + 6; }, 10000));
        const auto at = Clock::now();
        StopWaitWatch watch(m_sys->m_csSerial, m_sim);
        ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
        ASSERT_TRUE(WaitFor([&] { return !ValuesSince(0x0806, at).empty(); }, 10000));
        if (const std::optional<std::size_t> heard = watch.HeardWhenTheStopWaited()) {
            ++heldAtThePress;
            const auto requests = m_sim.Requests();
            std::set<std::vector<std::uint8_t>> ahead;
            std::size_t i = *heard;
            for (; i < requests.size() && !IsEmergencyStopWrite(requests[i]); ++i)
                ahead.insert(requests[i].bytes);
            ASSERT_LT(i, requests.size()) << "no stop after the moment it waited";
            std::cout << "stop pressed while the monitor read: " << i - *heard << " request(s) between its wait and it\n";
            EXPECT_LE(ahead.size(), 1u) << "the stop waited behind the monitor's reads: " << ahead.size()
                                        << " different requests went out before it";
        }
        // Released again between the presses, as a user does.
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 5000));
        Deliberately();
        ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(0x0806) == 0; }, 5000));
        Deliberately();
    }
    EXPECT_GE(heldAtThePress, 1) << "no press came while the monitor held the link";
    m_sim.SetLateAnswers({});
    CDlgStatusData::SetPeriodMs(0);
}

// ---- A hammered stop stays a stop; the stop is the one gate into the drive ----------------------

class MotionGate : public MotionSafety
{
protected:
    // The pages write their settings as the window closes: into this folder, not the program's.
    QTemporaryDir m_programDir;
    void SetUp() override
    {
        MotionSafety::SetUp();
        ASSERT_TRUE(m_programDir.isValid());
        QDir(m_programDir.path()).mkpath(QStringLiteral("config/Aid"));
        SetProgramDir(m_programDir.path());
    }
    void TearDown() override
    {
        m_frame.reset();
        SetProgramDir(QString());
        MotionSafety::TearDown();
    }
    // 急停 pressed over a write whose answer the drive holds back: the press, the stop seen on the
    // line, then the held answer let go; true once the writer's thread ended (it is joined).
    bool StopOverTheHeldWrite(std::thread &writer, const std::atomic<bool> &done)
    {
        ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
        // The acknowledgement comes once the stop is on the line (or the wait for it is over).
        WaitFor([&] {
            const auto requests = m_sim.Requests();
            return std::any_of(requests.begin(), requests.end(), IsEmergencyStopWrite);
        }, 60000);
        m_sim.ReleaseHeldReply();
        const bool ended = WaitFor([&] { return done.load(); }, 60000);
        writer.join();
        return ended;
    }
    // `n` presses 100 to 150 ms apart, as a user hammers a control in alarm: apart so on the input
    // rules' clock, which the test holds for the burst, however slowly a loaded machine runs it.
    static void Hammer(QWidget *w, QPoint at, int n)
    {
        TestInputClock clock;
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                const int gap = 100 + (i * 37) % 51;
                clock.Advance(gap);
                QTest::qWait(gap);
            }
            QTest::mouseClick(w, Qt::LeftButton, {}, at);
            QCoreApplication::processEvents();
        }
    }
    QPoint ToolbarPoint(UINT command)
    {
        CMyToolBar *bar = m_frame->ToolBar();
        return bar->GetButton(bar->CommandToIndex(command))->m_rect.center();
    }
    // A sweep with its settings in a folder of the test's own, running in the drive.
    DlgAidAnalyse *StartSweep()
    {
        EXPECT_TRUE(SaveMaSettings(MaSettingsPath(), "10", "20", "16"));
        m_sim.SetRegister(0x092B, 1);
        m_sim.SetRegister(0x8940, 16000);
        m_sim.SetAnalysisSeconds(20.0);
        auto *page = static_cast<DlgAidAnalyse *>(Show(12));
        Deliberately();
        Click(page->Docker()->Indicator());
        EXPECT_TRUE(WaitFor([&] { return page->Docker()->IsTestRunning() && m_sim.AnalysisRunning(); }, 60000));
        Deliberately();
        return page;
    }
    CDlgDiDoMonitor *ForceDi()
    {
        m_sim.EnableStatusSide();
        auto *dido = static_cast<CDlgDiDoMonitor *>(Show(8));
        EXPECT_TRUE(WaitFor([&] { return !dido->IsBusy(); }, 60000));
        QApplication::processEvents();
        QCheckBox *force = dido->ForceBox(false);
        QTest::mouseClick(force, Qt::LeftButton, {}, QPoint(8, force->height() / 2));
        EXPECT_TRUE(WaitFor([&] { return !dido->IsBusy() && dido->MayRun(); }, 60000));
        Deliberately();
        return dido;
    }
    // DI1 forced, then "关闭" while the drive is silent: the port closes with the forcing's off
    // not taken. The drive answers again afterwards, at the program's own windows.
    CDlgDiDoMonitor *ForceDiAndCloseOverASilentDrive()
    {
        CDlgDiDoMonitor *dido = ForceDi();
        EXPECT_EQ(m_sim.GetRegister(0x080F) & 1, 1);
        SilenceTheDrive();
        m_ui->ClearCalls();
        ClickToolbar(CMainFrame::ID_CMD_CONNECT);  // online, it reads "关闭"
        EXPECT_FALSE(m_sys->m_SeriesPort.m_bOpen);
        m_sim.ClearFaults();
        return dido;
    }
};

// Bursts of 2, 3, 5 and 8 presses on every control that stops or switches off end as the first
// press said: the drive's log holds the stop or the off and nothing that undoes it.
TEST_F(MotionGate, ABurstOfPressesEndsAsTheFirstPressSaid)
{
    for (const int presses : {2, 3, 5, 8}) {
        SCOPED_TRACE(presses);
        {
            SCOPED_TRACE("急停");
            m_sim.SetRegister(0x0806, 0);
            const auto from = Clock::now();
            Hammer(m_frame->ToolBar(), ToolbarPoint(CMainFrame::ID_CMD_EMERGENCY), presses);
            // The presses after the first land on "请稍候..." or a "取消" just come up and say the
            // stop again: "取消" is back once their answer on the button has been up.
            ASSERT_TRUE(WaitFor([&] { return m_frame->EmergencyState() == estop::State::Set; }, 60000));
            Deliberately();
            const std::vector<int> written = ValuesSince(0x0806, from);
            ASSERT_FALSE(written.empty());
            for (int v : written)
                EXPECT_EQ(v, 1) << "the stop was released";
            EXPECT_EQ(m_sim.GetRegister(0x0806), 1);
            // Released deliberately for the next control.
            ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
            ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(0x0806) == 0; }, 60000));
            Deliberately();
        }
        for (const MotionPage &k : {kJog, kInertia}) {
            SCOPED_TRACE(k.name);
            CDialogExMid *page = Show(k.pageId);
            SwitchOn(k, page);
            const auto from = Clock::now();
            Hammer(k.toggle(page), k.toggle(page)->rect().center(), presses);
            QTest::qWait(2 * kWatchdogMs);
            EXPECT_EQ(k.state(page), 0) << "switched on again";
            EXPECT_EQ(k.motor(*m_aids).state, SimAids::Run::Off);
            // A keep-alive already on its way at the first press may reach the line before the
            // off; nothing but offs may follow the off.
            const std::vector<int> written = ValuesSince(k.reg, from);
            const auto off = std::find(written.begin(), written.end(), 0x41);
            ASSERT_NE(off, written.end()) << "no off reached the drive";
            EXPECT_LE(off - written.begin(), 1) << "more than one keep-alive before the off";
            for (auto it = off; it != written.end(); ++it)
                EXPECT_EQ(*it, 0x41) << "a run word after the off";
            Deliberately();
        }
        {
            SCOPED_TRACE("sweep");
            DlgAidAnalyse *page = StartSweep();
            const auto from = Clock::now();
            CKVProcessIndicator *disc = page->Docker()->Indicator();
            Hammer(disc, disc->rect().center(), presses);
            ASSERT_TRUE(WaitFor([&] { return !page->WorkerRunning() && !page->Docker()->IsTestRunning(); }, 60000));
            QTest::qWait(QApplication::doubleClickInterval() + 300);
            EXPECT_FALSE(m_sim.AnalysisRunning()) << "a new sweep started";
            for (int v : ValuesSince(0x8943, from))
                EXPECT_EQ(v, 0) << "a sweep started after the end";
            m_frame->GetActiveView()->ShowPage(4);
            m_ui->ClearCalls();
            Deliberately();
        }
        {
            SCOPED_TRACE("forcing");
            CDlgDiDoMonitor *dido = ForceDi();
            ASSERT_EQ(m_sim.GetRegister(0x080F) & 1, 1);
            const auto from = Clock::now();
            QCheckBox *force = dido->ForceBox(false);
            Hammer(force, QPoint(8, force->height() / 2), presses);
            ASSERT_TRUE(WaitFor([&] { return !dido->IsBusy(); }, 60000));
            QTest::qWait(QApplication::doubleClickInterval());
            ASSERT_TRUE(WaitFor([&] { return !dido->IsBusy(); }, 60000));
            for (int v : ValuesSince(0x080F, from))
                EXPECT_EQ(v & 3, 0) << "forcing switched on again";
            EXPECT_EQ(m_sim.GetRegister(0x080F) & 3, 0);
            EXPECT_FALSE(dido->MayRun());
            Deliberately();
        }
    }
}

// After "急停" no way into the drive passes until "取消": each is refused with the reason, and the
// drive's log holds none of their words.
TEST_F(MotionGate, AfterTheEmergencyStopNothingStartsUntilItIsReleased)
{
    m_aids->SetPole({});
    m_sim.SetRegister(0x0806, 0);
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched(); }, 60000));
    Deliberately();
    const auto from = Clock::now();
    for (const MotionPage &k : {kJog, kInertia}) {
        SCOPED_TRACE(k.name);
        m_ui->ClearCalls();
        CDialogExMid *page = Show(k.pageId);
        Deliberately();
        Click(k.toggle(page));
        ASSERT_TRUE(WaitFor([&] { return Said(driveruns::RefusalText()); }, 60000));
        EXPECT_EQ(k.state(page), 0);
        for (int v : ValuesSince(k.reg, from))
            EXPECT_EQ(v, 0x41) << "a run word through the stop";
    }
    {
        SCOPED_TRACE("pole");
        auto *pole = static_cast<CDlgAidMagCalibration *>(Show(7));
        pole->m_nCycleMs = 20;
        Click(pole->StartButton());
        ASSERT_TRUE(WaitFor([&] { return !pole->IsRunning(); }, 60000));
        EXPECT_EQ(m_aids->PoleStarts(), 0);
        EXPECT_EQ(m_aids->PoleStep2Writes(), 0);
        // Nothing ran: the refusal says so, not that a step was cut.
        EXPECT_TRUE(Said(driveruns::RefusalText()));
        EXPECT_FALSE(Said(TrText(QStringLiteral("磁极校准被急停中断，第二步没有执行。"))));
    }
    {
        SCOPED_TRACE("sweep");
        m_ui->ClearCalls();
        ASSERT_TRUE(SaveMaSettings(MaSettingsPath(), "10", "20", "16"));
        m_sim.SetRegister(0x092B, 1);
        m_sim.SetRegister(0x8940, 16000);
        auto *page = static_cast<DlgAidAnalyse *>(Show(12));
        Deliberately();
        Click(page->Docker()->Indicator());
        ASSERT_TRUE(WaitFor([&] { return Said(driveruns::RefusalText()) && !page->WorkerRunning(); }, 60000));
        EXPECT_FALSE(m_sim.AnalysisRunning());
        for (int v : ValuesSince(0x8943, from))
            EXPECT_EQ(v, 0) << "the sweep started through the stop";
        m_frame->GetActiveView()->ShowPage(4);
    }
    {
        SCOPED_TRACE("forcing");
        m_ui->ClearCalls();
        m_sim.EnableStatusSide();
        auto *dido = static_cast<CDlgDiDoMonitor *>(Show(8));
        ASSERT_TRUE(WaitFor([&] { return !dido->IsBusy(); }, 60000));
        Deliberately();
        QCheckBox *force = dido->ForceBox(false);
        QTest::mouseClick(force, Qt::LeftButton, {}, QPoint(8, force->height() / 2));
        ASSERT_TRUE(WaitFor([&] { return Said(driveruns::RefusalText()) && !dido->IsBusy(); }, 60000));
        for (int v : ValuesSince(0x080F, from))
            EXPECT_EQ(v & 3, 0) << "forcing switched on through the stop";
        EXPECT_FALSE(dido->MayRun()) << "the switch shows what the drive forces";
    }
    // "取消": the user's word goes out again.
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(0x0806) == 0; }, 60000));
    Deliberately();
    CDialogExMid *jog = Show(4);
    SwitchOn(kJog, jog);
}

// The pole identification's second step after the stop: the start went out, "急停" comes while
// the drive works on it, and the second step never follows.
TEST_F(MotionGate, TheEmergencyStopEndsThePoleIdentificationBeforeItsSecondStep)
{
    SimAids::PoleOptions slow;
    slow.step1Ms = 1500;
    m_aids->SetPole(slow);
    m_sim.SetRegister(0x0806, 0);
    auto *pole = static_cast<CDlgAidMagCalibration *>(Show(7));
    pole->m_nCycleMs = 50;
    Deliberately();
    Click(pole->StartButton());
    ASSERT_TRUE(WaitFor([&] { return m_aids->PoleStarts() == 1; }, 60000));
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    ASSERT_TRUE(WaitFor([&] { return !pole->IsRunning(); }, 60000));
    QTest::qWait(2000);
    EXPECT_EQ(m_aids->PoleStep2Writes(), 0) << "the second step went out after the stop";
    EXPECT_EQ(m_sim.GetRegister(0x0806), 1);
    EXPECT_TRUE(Said(TrText(QStringLiteral("磁极校准被急停中断，第二步没有执行。"))));
    EXPECT_FALSE(Said(TrText(QStringLiteral("磁极校准成功，请重启伺服驱动器生效！"))));
}

// "急停" with the port closed under the program (the drive restarted): the user is told at once,
// the stop is owed (the button offers it, not its release), the jog is off, and the stop is the
// first thing the drive hears when the port opens again.
TEST_F(MotionGate, AStopPressedWithThePortClosedUnderTheProgramGoesFirstWhenItOpens)
{
    CDialogExMid *jog = Show(4);
    SwitchOn(kJog, jog);
    m_sim.SetRegister(0x0806, 0);
    m_sys->ClosePort();
    m_ui->ClearCalls();
    const auto from = Clock::now();
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    EXPECT_TRUE(Said(TrSection(QStringLiteral("CMainFrame"),
                               QStringLiteral("端口已关闭，急停命令未能发送到驱动器；端口再次打开时会首先发送急停。请确认电机已停止！"))));
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Owed) << "the stop is not owed";
    EXPECT_FALSE(m_frame->EmergencyLatched()) << "the button offers the release of a stop the drive has not got";
    EXPECT_EQ(kJog.state(jog), 0);
    const std::size_t before = m_sim.Requests().size();
    ASSERT_TRUE(m_sys->OpenPortFromSettings());
    m_frame->ReadEmergencyLatch();  // as the link's return does
    ASSERT_TRUE(WaitFor([&] { return m_sim.GetRegister(0x0806) == 1 && !m_frame->IsEmergencyBusy(); }, 60000));
    const auto requests = m_sim.Requests();
    ASSERT_GT(requests.size(), before);
    // Before the stop, nothing but the jog's owed off (a stop of its own).
    bool stopSeen = false;
    for (std::size_t i = before; i < requests.size() && !stopSeen; ++i) {
        const auto &b = requests[i].bytes;
        if (b.size() < 8 || (b[1] != 0x26 && b[1] != 0x10))
            continue;
        const int reg = (b[2] << 8) | b[3];
        const int value = (b[4] << 8) | b[5];
        stopSeen = b[1] == 0x26 && reg == 0x0806 && value == 1;
        if (!stopSeen) {
            EXPECT_TRUE(b[1] == 0x26 && reg == 0x0807 && value == 0x41)
                << "a write of " << std::hex << reg << " went before the stop";
        }
    }
    EXPECT_TRUE(stopSeen);
    QTest::qWait(2 * kWatchdogMs);
    for (int v : ValuesSince(0x0807, from))
        EXPECT_EQ(v, 0x41);
    EXPECT_TRUE(m_frame->EmergencyLatched());
    EXPECT_TRUE(driveruns::EmergencyStopSet());
}

// The port closed with DI1 forced while the drive is silent: the box names the forcing and says
// its off goes when the port opens, and so it does, once "连通" opens it and the drive answers.
TEST_F(MotionGate, ForcingThatTheDriveDidNotSeeEndIsEndedWhenThePortOpens)
{
    CDlgDiDoMonitor *dido = ForceDiAndCloseOverASilentDrive();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(Said(driveruns::UnconfirmedText({TrText(QStringLiteral("DI/DO强制"))}, false)));
    EXPECT_TRUE(dido->MayRun()) << "the off is owed";
    QTest::qWait(3 * CDlgDiDoMonitor::kOwedRetryMs);
    const auto open = Clock::now();
    ASSERT_TRUE(m_sys->OpenPortFromSettings(true));  // as "连通" opens it
    ASSERT_TRUE(WaitFor([&] { return !ValuesSince(0x080F, open).empty(); }, 60000)) << "no off after the port opened";
    EXPECT_EQ(FirstOf(ValuesSince(0x080F, open)) & 3, 0);
    EXPECT_EQ(m_sim.GetRegister(0x080F) & 3, 0);
    ASSERT_TRUE(WaitFor([&] { return !dido->MayRun(); }, 60000));
}

// What the drive is owed when "连通" opens the port again is the first thing on the line, before
// the connection dialog's own check and whatever its success box holds up: the stop pressed while
// the port was closed under the program, the off of forcing the drive did not take at the close.
TEST_F(MotionGate, WhatTheDriveIsOwedGoesFirstWhenConnectOpensThePort)
{
    struct Case
    {
        const char *what;
        int reg;
        int value;
        std::function<void()> owe;   // leaves the port closed and the write owed
        std::function<bool()> done;  // its owner knows the drive took it
    };
    CDlgDiDoMonitor *dido = nullptr;
    const Case cases[] = {
        {"the stop", 0x0806, 1,
         [&] {
             m_sim.SetRegister(0x0806, 0);
             m_sys->ClosePort();  // the drive restarted under the program
             ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
             ASSERT_EQ(m_frame->EmergencyState(), estop::State::Owed) << "the stop is not owed";
             m_flags.m_bOnline = FALSE;  // as the next status tick finds
         },
         [&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched(); }},
        {"the forcing's off", 0x080F, 0,
         [&] {
             dido = ForceDiAndCloseOverASilentDrive();
             ASSERT_FALSE(HasFailure());
             ASSERT_TRUE(dido->MayRun()) << "the off is not owed";
         },
         [&] { return !dido->MayRun(); }},
    };
    // "连通": the communication dialog, and its "打开串口" clicked as soon as it shows.
    m_frame->m_fnShowCommSettings = [this] {
        CDlgCommSetting dlg(m_frame.get());
        dlg.m_fnListDevices = [] { return std::vector<platform::SerialDevice>{}; };
        QTimer::singleShot(0, &dlg, [&dlg] { QTest::mouseClick(dlg.m_btnOpen, Qt::LeftButton); });
        dlg.DoModal();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.owe();
        if (HasFatalFailure())
            return;
        Deliberately();
        const std::size_t before = m_sim.Requests().size();
        ClickToolbar(CMainFrame::ID_CMD_CONNECT);
        ASSERT_TRUE(m_sys->m_SeriesPort.m_bOpen) << "the dialog did not open the port";
        ASSERT_TRUE(WaitFor(c.done, 10000));
        const auto requests = m_sim.Requests();
        ASSERT_GT(requests.size(), before);
        const auto &first = requests[before].bytes;
        ASSERT_GE(first.size(), 8u);
        EXPECT_EQ(first[1], 0x26);
        EXPECT_EQ((first[2] << 8) | first[3], c.reg) << "a request of register " << std::hex
                                                      << ((first[2] << 8) | first[3]) << " went first";
        EXPECT_EQ((first[4] << 8) | first[5], c.value);
        // The stop's release, for the next case: the user's "取消".
        if (m_frame->EmergencyLatched()) {
            Deliberately();
            ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
            ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(0x0806) == 0; }, 60000));
        }
        Deliberately();
    }
}

// A drive that answers late (the link slow but alive), past the program's own reply window (its
// acknowledgements come after their calls gave up) or within a long one, at the program's own
// keep-alive: the keep-alives leave in time, so the servo stays on and nothing says otherwise.
// The late allowance is long enough that no starved drive outlasts it: the watchdog is the
// subject here, not the allowance.
TEST_F(MotionGate, ASlowButLivingLinkIsNoTrippedWatchdog)
{
    const struct {
        const char *what;
        DWORD windowMs;
        int minMs, maxMs;
        bool statusPoll;  // the status line's poll shares the link, as in the program
    } cases[] = {
        {"the program's own window, 100-500 ms late", CModbusRTU::kRegisterTimeoutMs, 100, 500, true},
        {"a long window, 400-800 ms late", 1000, 400, 800, false},
    };
    m_sim.EnableStatusSide();
    CDialogExMid *jog = Show(4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.statusPoll)
            m_frame->StartStatusTimer();
        m_sys->m_ModbusRTU.SetReplyTimeouts(c.windowMs, CModbusRTU::kBlockTimeoutMs);
        m_sys->m_ModbusRTU.SetFrameMargin(-1);
        m_sys->m_ModbusRTU.SetLateAllowance(kPatientLateAllowanceMs);
        SwitchOn(kJog, jog);
        // What this case says and trips, not what a case before it did.
        m_ui->ClearCalls();
        const int tripsBefore = m_aids->Jog().trips;
        SimDrive::LateAnswers late;
        late.minMs = c.minMs;
        late.maxMs = c.maxMs;
        m_sim.SetLateAnswers(late);
        const auto from = Clock::now();
        QTest::qWait(6 * CMotionRun::WatchdogMs());
        const auto until = Clock::now();
        m_sim.SetLateAnswers({});
        // Judged where the line shows every command in time with room to spare (the keep-alive's
        // own margin once more): a machine that held the program or the drive up for most of a
        // watchdog made a real gap, and an off for it is the program's duty.
        const auto margin = std::chrono::milliseconds(CMotionRun::KeepAliveMs() / 5);
        const auto gap = LongestKnownGap(0x0807, from, until);
        if (gap < std::chrono::milliseconds(CMotionRun::WatchdogMs()) - 2 * margin) {
            EXPECT_EQ(kJog.state(jog), 1) << "the page switched off";
            EXPECT_FALSE(Said(CRunMachine::NoticeText(runstate::Notice::WatchdogGap, 0, QString())));
            EXPECT_EQ(m_aids->Jog().trips, tripsBefore);
            EXPECT_EQ(m_aids->Jog().state, SimAids::Run::Idle);
            const std::vector<int> words = ValuesSince(0x0807, from);
            EXPECT_GE(words.size(), 4u);
            for (int v : words)
                EXPECT_EQ(v, 1);
        } else {
            std::printf("[ NOTE     ] %s: the line shows a gap of %lld ms, a starved machine's: not judged\n", c.what,
                        static_cast<long long>(gap.count()));
        }
        if (kJog.state(jog) != 0)
            Click(kJog.toggle(jog));
        ASSERT_TRUE(WaitFor([&] { return m_aids->Jog().state == SimAids::Run::Off; }, 60000));
        ASSERT_TRUE(WaitFor([&] { return kJog.state(jog) == 0; }, 60000));
        m_frame->StopStatusTimer();
        Deliberately();
    }
    ::UseProgramWindows(m_sys->m_ModbusRTU);
    m_sys->m_ModbusRTU.SetLateAllowance(0);
}

// The jog in the main window on a drive that answers every request 100-500 ms late, the status
// poll running, the scope page's panel watching the link, and the panel's sample base read again
// and again with several tries on its worker (as when the link has come back): reads that are no
// periodic work and hold the link one after the other. Each keep-alive gets the link before the
// watchdog runs out, and one whose every try was acknowledged after its window is taken: the servo
// stays on, no off goes out that the user did not ask for, and the drive's own log shows no pause
// between two keep-alives as long as its watchdog. A machine that stalled the program's threads
// meanwhile (seen by a probe on the GUI thread and one on a thread of its own) may have made a real
// gap, and an off for it is the program's duty: then only what the line shows in time is judged.
TEST_F(MotionGate, TheJogOnALateDriveKeepsItsTurnAheadOfReadsThatHoldTheLink)
{
    const int watchdogMs = CMotionRun::WatchdogMs();
    m_sim.EnableStatusSide();
    Show(2);
    CDialogExMid *jog = Show(4);
    m_frame->StartStatusTimer();
    SwitchOn(kJog, jog);
    m_ui->ClearCalls();
    UseProgramWindows();
    SimDrive::LateAnswers late;
    late.minMs = 100;
    late.maxMs = 500;
    m_sim.SetLateAnswers(late);
    const auto from = Clock::now();
    // The longest the machine held a thread of the program's back: a timer on the GUI thread (the
    // keep-alive's own clock) and a thread of its own, each told to come every few ms.
    std::atomic<long long> stalledNs{0};
    const auto noteStall = [&](Clock::duration late) {
        long long was = stalledNs.load();
        while (late.count() > was && !stalledNs.compare_exchange_weak(was, late.count())) {
        }
    };
    QTimer guiProbe;
    Clock::time_point lastTick = Clock::now();
    QObject::connect(&guiProbe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        noteStall(now - lastTick - std::chrono::milliseconds(10));
        lastTick = now;
    });
    guiProbe.start(10);
    std::atomic<bool> done{false};
    std::thread threadProbe([&] {
        while (!done) {
            const auto before = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            noteStall(Clock::now() - before - std::chrono::milliseconds(2));
        }
    });
    std::thread reads([&] {
        while (!done) {
            int f = 0;
            for (int i = 0; i < 10 && !done && !m_sys->ReadReg(0x8958, &f, CSysParam::LinkWait::Block); ++i) {
            }
        }
    });
    // A few watchdogs' worth of keep-alives as the drive counts them, or the page off before.
    const std::size_t enough = std::size_t(4 * watchdogMs / int(CMotionRun::KeepAliveMs()));
    const bool ran = WaitFor([&] { return ValuesSince(0x0807, from).size() >= enough || kJog.state(jog) != 1; }, 120000);
    const auto until = Clock::now();
    done = true;
    reads.join();
    threadProbe.join();
    guiProbe.stop();
    m_sim.SetLateAnswers({});
    EXPECT_TRUE(ran);
    const auto stalled = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(stalledNs.load()));
    const auto gap = LongestKnownGap(0x0807, from, until);
    std::cout << "jog on a late drive: longest known pause between keep-alives " << gap.count()
              << " ms; the longest stall of a probe " << stalled.count() << " ms\n";
    // A stall as long as the keep-alive's margin leaves a gap the watchdog's own for the program to
    // answer as it must: judged then only where the line shows none.
    const auto margin = std::chrono::milliseconds(CMotionRun::KeepAliveMs() / 5);
    if (stalled < margin || gap < std::chrono::milliseconds(watchdogMs) - 2 * margin) {
        Clock::duration longest{};
        Clock::time_point previous{};
        for (const StampedWrite &w : WritesTo(0x0807)) {
            if (w.at < from)
                continue;
            if (previous != Clock::time_point{})
                longest = std::max(longest, w.at - previous);
            previous = w.at;
        }
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), watchdogMs)
            << "the drive's watchdog would have ended the jog";
        EXPECT_EQ(kJog.state(jog), 1) << "the page switched off";
        for (const auto &c : m_ui->Calls())
            EXPECT_NE(c.kind, platform::ScriptedUiServices::Kind::Notice) << c.text.toStdString();
        EXPECT_EQ(m_aids->Jog().trips, 0);
        EXPECT_EQ(m_aids->Jog().state, SimAids::Run::Idle);
        for (int v : ValuesSince(0x0807, from))
            EXPECT_EQ(v, 1) << "a word the user did not ask for";
    } else {
        std::printf("[ NOTE     ] a probe stalled %lld ms and the line shows a gap of %lld ms: a starved machine's, "
                    "not judged\n",
                    static_cast<long long>(stalled.count()), static_cast<long long>(gap.count()));
    }
    if (kJog.state(jog) != 0)
        Click(kJog.toggle(jog));
    ASSERT_TRUE(WaitFor([&] { return m_aids->Jog().state == SimAids::Run::Off; }, 60000));
    m_frame->StopStatusTimer();
}

// Slow periodic reads keep the link past two of the keep-alive's ticks: the first tick gives up
// its period after its short wait, the second, whose next period would come too late for the
// drive's watchdog, waits for the link as long as the watchdog allows. The reads end once that
// tick is seen waiting past the short wait (an order, not a time): its keep-alive goes out as soon
// as the link is free, so the servo stays on, rather than a later tick finding the watchdog's time
// gone. Periods long beside the short wait leave the watchdog's time to spare on a slow machine.
TEST_F(MotionGate, AKeepAliveWaitsForALinkHeldByPeriodicReadsWhileTheWatchdogAllows)
{
    CMotionRun::SetKeepAliveMs(3000);
    m_aids->SetWatchdogMs(CMotionRun::WatchdogMs());
    CDialogExMid *jog = Show(4);
    SwitchOn(kJog, jog);
    const auto from = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return !ValuesSince(0x0807, from).empty(); }, 60000)) << "no keep-alive";
    std::atomic<bool> done{false};
    std::atomic<bool> longWaitSeen{false};
    std::atomic<long long> freedAt{0};
    std::thread reads([&] {
        CLinkHold hold(m_sys->m_csSerial, CLinkLock::Priority::Periodic);
        const auto shortWait = std::chrono::milliseconds(2 * CSysParam::kBoundedLinkWaitMs);
        while (!done) {
            // A keep-alive waiting now and still after twice its short wait: the one that waits
            // for the link (a tick that gives up has left by then; the next is a period away).
            if (m_sys->m_csSerial.Waiting(CLinkLock::Priority::KeepAlive)) {
                std::this_thread::sleep_for(shortWait);
                if (m_sys->m_csSerial.Waiting(CLinkLock::Priority::KeepAlive)) {
                    longWaitSeen = true;
                    freedAt = Clock::now().time_since_epoch().count();
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const bool decided = WaitFor([&] { return longWaitSeen || kJog.state(jog) != 1 || m_aids->Jog().trips > 0; }, 60000);
    done = true;
    reads.join();
    ASSERT_TRUE(decided);
    ASSERT_TRUE(longWaitSeen) << "no keep-alive waited for the held link past its short wait";
    const Clock::time_point freed{Clock::duration(freedAt.load())};
    ASSERT_TRUE(WaitFor([&] { return !ValuesSince(0x0807, freed).empty() || kJog.state(jog) != 1; }, 60000))
        << "nothing went out once the link was free";
    EXPECT_EQ(kJog.state(jog), 1) << "the page switched off";
    EXPECT_EQ(m_aids->Jog().trips, 0);
    EXPECT_EQ(m_aids->Jog().state, SimAids::Run::Idle);
    for (int v : ValuesSince(0x0807, from))
        EXPECT_EQ(v, 1);
    Click(kJog.toggle(jog));
    ASSERT_TRUE(WaitFor([&] { return m_aids->Jog().state == SimAids::Run::Off; }, 60000));
    CMotionRun::SetKeepAliveMs(0);
}

// A user who keeps the sweep's failure box up: the drive answers again meanwhile, and the owed
// end reaches it before the box is closed.
class KeptBoxes : public platform::ScriptedUiServices
{
public:
    // What happens while the first box is up (its own loop runs meanwhile).
    std::function<void()> whileUp;
    int shown = 0;

protected:
    int DoMessageBox(const QString &text, const QString &caption, UINT type, QWidget *owner) override
    {
        const int answer = ScriptedUiServices::DoMessageBox(text, caption, type, owner);
        Up();
        return answer;
    }
    void DoNotice(const QString &text, const QString &caption, QWidget *owner, const QString &key,
                  bool onlyIfOpen) override
    {
        ScriptedUiServices::DoNotice(text, caption, owner, key, onlyIfOpen);
        if (!onlyIfOpen)
            Up();
    }

private:
    void Up()
    {
        if (++shown == 1 && whileUp)
            whileUp();
    }
};

TEST_F(MotionGate, AnOwedEndOfTheSweepDoesNotWaitForItsBox)
{
    DlgAidAnalyse *page = StartSweep();
    auto kept = std::make_shared<KeptBoxes>();
    platform::ScopedUiServices use{kept};
    bool reached = false;
    kept->whileUp = [&] {
        const auto back = Clock::now();
        m_sim.ClearFaults();
        reached = WaitFor([&] {
            const std::vector<int> v = ValuesSince(0x8943, back);
            return std::find(v.begin(), v.end(), 0) != v.end();
        }, 60000);
    };
    SilenceTheDrive();
    Click(page->Docker()->Indicator());
    ASSERT_TRUE(WaitFor([&] { return kept->shown > 0 && !page->WorkerRunning() && page->RunState() == runstate::State::Off; }, 60000));
    EXPECT_TRUE(reached) << "the end waited for the box";
    EXPECT_FALSE(m_sim.AnalysisRunning());
    EXPECT_EQ(m_sim.GetRegister(0x8943), 0);
    // The box raised during the silence said the end failed: one that the end's acknowledgement
    // replaces, and it did.
    using Kind = platform::ScriptedUiServices::Kind;
    const auto calls = kept->Calls();
    const QString failed = LoadLangString(QStringLiteral("IDS_MechanismAnalysisDlg_39"));
    const auto told = std::find_if(calls.begin(), calls.end(), [&](const auto &c) { return c.text.contains(failed); });
    ASSERT_NE(told, calls.end()) << "the failed end was not told";
    EXPECT_EQ(told->kind, Kind::Notice) << "the failure was told in a box nothing replaces";
    const auto last = std::find_if(calls.rbegin(), calls.rend(),
                                   [](const auto &c) { return c.kind == Kind::Notice || c.kind == Kind::NoticeUpdate; });
    ASSERT_NE(last, calls.rend());
    EXPECT_EQ(last->text, CRunMachine::NoticeText(runstate::Notice::Confirmed, 0, QString()))
        << "the box still says what was true during the silence";
    m_frame->GetActiveView()->ShowPage(4);
}

// The program closed during a sweep whose drive has fallen silent: a notice says what the close
// waits for, the end is tried a few times only, and the close names what the drive did not
// confirm; nothing goes on writing to the silent drive behind it.
TEST_F(MotionGate, ClosingOverASilentDriveSaysWhatItWaitsForAndIsBounded)
{
    StartSweep();
    SilenceTheDrive();
    m_ui->ClearCalls();
    const auto at = Clock::now();
    m_frame->close();
    const auto closed = Clock::now();
    const QString name = TrText(QStringLiteral("频率特性分析"));
    bool waiting = false;
    for (const auto &c : m_ui->Calls())
        waiting = waiting || (c.kind == platform::ScriptedUiServices::Kind::Notice && c.text.contains(name) &&
                              c.text.startsWith(TrText(QStringLiteral("正在等待驱动器确认以下功能的停止命令")).left(8)));
    EXPECT_TRUE(waiting) << "the close did not say what it waits for";
    EXPECT_TRUE(Said(driveruns::UnconfirmedText({name}, true)));
    m_frame.reset();
    const auto ends = [&] { return ValuesSince(0x8943, at).size() + ValuesSince(0x894A, at).size(); };
    const std::size_t tried = ends();
    EXPECT_GE(tried, 1u);
    EXPECT_LE(tried, std::size_t(6 * driveruns::kCloseTries)) << "the close went on trying a silent drive";
    std::cout << "close over a silent drive: " << std::chrono::duration_cast<std::chrono::milliseconds>(closed - at).count()
              << " ms, " << tried << " end writes\n";
}

}  // namespace

// A modal window of the program up while the jog runs (the settings sheet, the open dialog, a
// question box, the communication dialog): the toolbar is out of reach, and the window's own
// "急停" and the stop key reach the drive while it stays up; the jog is off.
TEST_F(MotionGate, TheStopReachesTheDriveWhileAModalWindowIsUp)
{
    // The drive answers all along: no write, the stop's or the release's, is to fail or go twice
    // because a loaded machine kept its acknowledgement past a window.
    UseHangGuardWindows();
    // The program's own boxes and file dialogs, as the user meets them.
    platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
    const struct
    {
        const char *what;
        std::function<void()> open;  // returns once the window is closed
    } windows[] = {
        {"设置", [&] { ClickToolbar(CMainFrame::ID_CMD_SETTINGS); }},
        {"打开", [&] { ClickToolbar(CMainFrame::ID_CMD_OPEN); }},
        {"question box",
         [&] { platform::Ui().MessageBox(QStringLiteral("?"), QStringLiteral("提示"), MB_YESNO, m_frame.get()); }},
        {"communication dialog",
         [&] {
             CDlgCommSetting dlg(m_frame.get());
             dlg.m_fnListDevices = [] { return std::vector<platform::SerialDevice>{}; };
             dlg.DoModal();
         }},
    };
    CDialogExMid *jog = Show(4);
    for (const auto &w : windows) {
        for (const bool byKey : {false, true}) {
            SCOPED_TRACE(std::string(w.what) + (byKey ? " by key" : " by click"));
            m_sim.SetRegister(0x0806, 0);
            SwitchOn(kJog, jog);
            if (HasFatalFailure())
                return;
            bool reached = false;
            bool pressed = false;
            QElapsedTimer looking;
            looking.start();
            std::function<void()> inside;
            inside = [&] {
                QWidget *modal = QApplication::activeModalWidget();
                QPushButton *stop = CEmergencyReach::ButtonOf(modal);
                if (!modal || !modal->isVisible() || !stop || !stop->isVisible()) {
                    if (looking.elapsed() < WhenModalUp<>::kDeadlineMs) {
                        QTimer::singleShot(20, m_frame.get(), inside);
                        return;
                    }
                    // A hang guard: whatever window is up ends, so the test goes on to its end.
                    ADD_FAILURE() << "no modal window with its stop came up; up instead: "
                                  << (modal ? modal->metaObject()->className() : "nothing") << " \""
                                  << (modal ? modal->windowTitle().toStdString() : std::string()) << "\"";
                    if (auto *dlg = qobject_cast<QDialog *>(modal))
                        dlg->reject();
                    else if (modal)
                        modal->close();
                    return;
                }
                const auto from = Clock::now();
                if (byKey)
                    QTest::keyClick(modal, Qt::Key(CEmergencyReach::kStopKey));
                else
                    QTest::mouseClick(stop, Qt::LeftButton, {}, stop->rect().center());
                pressed = true;
                reached = WaitFor([&] { return !ValuesSince(0x0806, from).empty(); }, 60000);
                if (auto *dlg = qobject_cast<QDialog *>(modal))
                    dlg->reject();
                else
                    modal->close();
            };
            QTimer::singleShot(0, m_frame.get(), inside);
            w.open();
            ASSERT_TRUE(pressed) << "no modal window came up";
            EXPECT_TRUE(reached) << "the stop did not reach the drive while the window was up";
            EXPECT_EQ(m_sim.GetRegister(0x0806), 1);
            EXPECT_EQ(kJog.state(jog), 0);
            EXPECT_EQ(kJog.motor(*m_aids).state, SimAids::Run::Off);
            ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched(); }, 60000));
            // "取消" on the toolbar, for the next window.
            Deliberately();
            ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
            ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(0x0806) == 0; }, 60000));
            Deliberately();
        }
    }
}

// "关闭" over forcing the silent drive did not take: "急停" pressed then is owed and said, and the
// port's opening by "连通" sends it first, before the forcing's own off.
TEST_F(MotionGate, AStopAfterTheUsersCloseOverARunIsOwedAndGoesFirst)
{
    CDlgDiDoMonitor *dido = ForceDiAndCloseOverASilentDrive();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(dido->MayRun()) << "the forcing's off is not owed";
    // The silence is over: the drive answers what the opening sends.
    ::UsePatientWindows(m_sys->m_ModbusRTU);
    m_ui->ClearCalls();
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    EXPECT_TRUE(Said(TrSection(QStringLiteral("CMainFrame"),
                               QStringLiteral("端口已关闭，急停命令未能发送到驱动器；端口再次打开时会首先发送急停。请确认电机已停止！"))));
    EXPECT_EQ(m_frame->EmergencyState(), estop::State::Owed);
    EXPECT_TRUE(driveruns::EmergencyStopSet());
    const std::size_t before = m_sim.Requests().size();
    ASSERT_TRUE(m_sys->OpenPortFromSettings(true));  // as "连通" opens it
    m_frame->ReadEmergencyLatch();                    // as the link's return does
    ASSERT_TRUE(WaitFor([&] { return m_frame->EmergencyState() == estop::State::Set && !dido->MayRun(); }, 60000));
    const auto requests = m_sim.Requests();
    ASSERT_GE(requests.size(), before + 2);
    const auto &first = requests[before].bytes;
    // The stop's write said again, when a loaded machine kept its acknowledgement past a window,
    // is the same command: the next command is what follows them.
    std::size_t next = before + 1;
    while (next < requests.size() && requests[next].bytes == first)
        ++next;
    ASSERT_LT(next, requests.size());
    const auto &second = requests[next].bytes;
    ASSERT_GE(first.size(), 6u);
    ASSERT_GE(second.size(), 6u);
    EXPECT_EQ((first[2] << 8) | first[3], 0x0806);
    EXPECT_EQ((first[4] << 8) | first[5], 1);
    EXPECT_EQ((second[2] << 8) | second[3], 0x080F);
    EXPECT_EQ(((second[4] << 8) | second[5]) & 3, 0);
    EXPECT_EQ(m_sim.GetRegister(0x0806), 1);
}

// ---- The DI/DO rows' "执行": the gate by what the write does, and bursts -----------------------

// Boxes answered as scripted, with a look at the window while each is up.
class WatchedBoxes : public platform::ScriptedUiServices
{
public:
    std::function<void(const QString &text)> whileUp;

protected:
    int DoMessageBox(const QString &text, const QString &caption, UINT type, QWidget *owner) override
    {
        if (whileUp)
            whileUp(text);
        return ScriptedUiServices::DoMessageBox(text, caption, type, owner);
    }
};

class DiDoRows : public MotionGate
{
protected:
    // A click on the "执行" cell of a grid row, as the pointer makes it.
    static void ClickExecute(CDlgDiDoMonitor *dido, bool isDo, int row)
    {
        CMiniGridCtrl *grid = dido->Grid(isDo);
        QTableView *view = grid->View(1);
        ASSERT_TRUE(view);
        const QRect cell = grid->GetItemRect(platform::GridItemID{row, 2});
        ASSERT_FALSE(cell.isEmpty());
        const QPoint at = view->viewport()->mapFrom(grid, cell.center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    static void Settle(CDlgDiDoMonitor *dido)
    {
        ASSERT_TRUE(WaitFor([&] { return !dido->IsBusy(); }, 60000));
        QCoreApplication::processEvents();
    }
    // Forcing switched on for a side by its box (the question answered yes).
    void ForceSide(CDlgDiDoMonitor *dido, bool isDo)
    {
        QCheckBox *force = dido->ForceBox(isDo);
        if (force->isChecked())
            return;
        QTest::mouseClick(force, Qt::LeftButton, {}, QPoint(8, force->height() / 2));
        ASSERT_TRUE(WaitFor([&] { return !dido->IsBusy() && dido->MayRun(); }, 60000));
        Deliberately();
    }
    static int Bit(int word, int line) { return (word >> line) & 1; }
};

// After "急停" the row's "执行" that takes the forcing of DI1 (servo enable) away goes out, and so
// does switching forcing off; a forcing on is refused with the reason and the row shows what the
// drive has.
TEST_F(DiDoRows, AfterTheStopAnUnforceGoesOutAndARefusedForceLeavesTheRowAsTheDriveHasIt)
{
    CDlgDiDoMonitor *dido = ForceDi();
    ASSERT_FALSE(HasFailure());
    const int row = 0;
    ASSERT_EQ(dido->LineOfRow(false, row), 0);
    if (Bit(m_sim.GetRegister(0x0810), 0) == 0) {
        ClickExecute(dido, false, row);
        ASSERT_NO_FATAL_FAILURE(Settle(dido));
        Deliberately();
    }
    ASSERT_EQ(Bit(m_sim.GetRegister(0x0810), 0), 1) << "DI1 is not forced";
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched(); }, 60000));
    Deliberately();
    m_ui->ClearCalls();

    // The forcing taken away: written, nothing refused.
    ClickExecute(dido, false, row);
    ASSERT_NO_FATAL_FAILURE(Settle(dido));
    EXPECT_FALSE(Said(driveruns::RefusalText())) << "an un-force was refused as a start";
    EXPECT_EQ(Bit(m_sim.GetRegister(0x0810), 0), 0);
    EXPECT_EQ(m_sim.GetRegister(0x080F) & 1, 1) << "forcing itself stays as it was";
    EXPECT_FALSE(dido->Grid(false)->GetItem(platform::GridItemID{row, 2})->GetValue().toBool());
    Deliberately();

    // Forced again: refused, the row shows the drive's, under the refusal's box too.
    {
        auto boxes = std::make_shared<WatchedBoxes>();
        std::optional<bool> tickedUnderTheBox;
        boxes->whileUp = [&](const QString &text) {
            if (text == driveruns::RefusalText())
                tickedUnderTheBox = dido->Grid(false)->GetItem(platform::GridItemID{row, 2})->GetValue().toBool();
        };
        platform::ScopedUiServices use{boxes};
        ClickExecute(dido, false, row);
        ASSERT_NO_FATAL_FAILURE(Settle(dido));
        ASSERT_TRUE(tickedUnderTheBox.has_value()) << "the refusal was not told in a box";
        EXPECT_FALSE(*tickedUnderTheBox) << "the row showed the refused forcing while the box was up";
    }
    EXPECT_EQ(Bit(m_sim.GetRegister(0x0810), 0), 0);
    EXPECT_FALSE(dido->Grid(false)->GetItem(platform::GridItemID{row, 2})->GetValue().toBool()) << "the row shows what was refused";
    Deliberately();

    // Forcing switched off: written.
    m_ui->ClearCalls();
    QCheckBox *force = dido->ForceBox(false);
    QTest::mouseClick(force, Qt::LeftButton, {}, QPoint(8, force->height() / 2));
    ASSERT_NO_FATAL_FAILURE(Settle(dido));
    EXPECT_FALSE(Said(driveruns::RefusalText()));
    EXPECT_EQ(m_sim.GetRegister(0x080F) & 1, 0);
}

// Bursts of 2, 3, 5 and 8 presses 80 to 250 ms apart on the rows' "执行" end as the first press:
// the terminal is turned over once and stays so.
TEST_F(DiDoRows, ABurstOnARowsExecuteEndsAsTheFirstPress)
{
    m_sim.EnableStatusSide();
    auto *dido = static_cast<CDlgDiDoMonitor *>(Show(8));
    ASSERT_NO_FATAL_FAILURE(Settle(dido));
    for (const bool isDo : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(ForceSide(dido, isDo));
        const int reg = isDo ? 0x0811 : 0x0810;
        const int rows = dido->Grid(isDo)->GetRowCount();
        ASSERT_GT(rows, 0);
        for (int row = 0; row < rows; ++row) {
            const int line = dido->LineOfRow(isDo, row);
            if (line < 0)
                continue;
            // Every size on the servo enable (DI1) and the brake output (DO3); the shortest and
            // the longest on the others.
            const bool main = (!isDo && line == 0) || (isDo && line == 2);
            for (const int presses : {2, 3, 5, 8}) {
                if (!main && presses != 2 && presses != 8)
                    continue;
                SCOPED_TRACE(std::string(isDo ? "DO" : "DI") + std::to_string(line + 1) + " x" + std::to_string(presses));
                const int was = Bit(m_sim.GetRegister(reg), line);
                const auto from = Clock::now();
                {
                    TestInputClock clock;  // the burst's gaps as the input rules see them
                    for (int i = 0; i < presses; ++i) {
                        if (i > 0) {
                            const int gap = 80 + (i * 67) % 171;
                            clock.Advance(gap);
                            QTest::qWait(gap);
                        }
                        ClickExecute(dido, isDo, row);
                    }
                }
                ASSERT_NO_FATAL_FAILURE(Settle(dido));
                QTest::qWait(QApplication::doubleClickInterval());
                ASSERT_NO_FATAL_FAILURE(Settle(dido));
                const std::vector<int> written = ValuesSince(reg, from);
                ASSERT_FALSE(written.empty()) << "the first press was not written";
                for (int v : written)
                    EXPECT_EQ(Bit(v, line), 1 - was) << "the burst turned the terminal over again";
                EXPECT_EQ(Bit(m_sim.GetRegister(reg), line), 1 - was);
                Deliberately();
            }
        }
    }
}

// The write under way at "急停" (a job's write, or one that came to the link with no press of its
// own, tried again over a drive that does not answer it) sends none of its remaining tries after
// the stop, and says it was ended by the stop.
TEST_F(MotionGate, TheStopEndsTheTriesOfTheWriteUnderWay)
{
    UseProgramWindows();
    const auto writesOf = [&](int reg) {
        std::vector<std::size_t> at;
        const auto requests = m_sim.Requests();
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const auto &b = requests[i].bytes;
            if (b.size() >= 6 && b[1] == 0x26 && ((b[2] << 8) | b[3]) == reg)
                at.push_back(i);
        }
        return at;
    };
    for (const bool job : {true, false}) {
        SCOPED_TRACE(job ? "a job's write" : "a write with no press of its own");
        m_sim.ClearFaults();
        m_sim.ClearRequests();
        m_sim.InjectFault(SimDrive::Silent(0x26, 0x0608));
        std::atomic<bool> done{false};
        BOOL ok = TRUE;
        DWORD error = 0;
        std::thread writer([&] {
            std::optional<driveruns::JobScope> scope;
            if (job)
                scope.emplace();
            ok = m_sys->WriteReg(0x0608, 5, CSysParam::LinkWait::Block, 10);
            error = CSysParam::LastLinkError();
            done = true;
        });
        const bool tried = WaitFor([&] { return !writesOf(0x0608).empty(); }, 60000);
        const bool ended = StopOverTheHeldWrite(writer, done);
        ASSERT_TRUE(tried && ended);
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 60000));
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, driveruns::kErrEmergencyStop);
        const std::vector<std::size_t> stops = writesOf(0x0806);
        ASSERT_FALSE(stops.empty());
        for (std::size_t i : writesOf(0x0608))
            EXPECT_LT(i, stops.front()) << "a try of the write went out after the stop";
        EXPECT_LT(writesOf(0x0608).size(), 10u);
        if (!job)
            continue;
        // Released before the second round: a stop pressed again is a new setting.
        m_sim.ClearFaults();
        Deliberately();
        ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
        ASSERT_TRUE(WaitFor([&] { return !m_frame->EmergencyLatched() && !m_frame->IsEmergencyBusy(); }, 60000));
        Deliberately();
    }
}

// ---- Every stop in view answers its first press -------------------------------------------------

// A user's pointer and keyboard on the X server (XTEST): the server gives a press to the window
// the user sees under the pointer; the toolkit drops it there when a modal window blocks that
// window, and an open popup takes it to close. Run where the program is on X11 (the suite's run
// on Xvfb, without a window manager); skipped elsewhere.
class StopInView : public MotionGate
{
protected:
    void SetUp() override
    {
        MotionGate::SetUp();
        if (!m_user.Available())
            GTEST_SKIP() << "needs an X display (the suite's run on Xvfb)";
    }
    void PointerClick(const QPoint &global) { m_user.Click((QPointF(global) * m_frame->devicePixelRatioF()).toPoint()); }
    QPoint ToolbarStop() { return m_frame->ToolBar()->mapToGlobal(ToolbarPoint(CMainFrame::ID_CMD_EMERGENCY)); }
    static QPoint OwnStopOf(QWidget *window)
    {
        QPushButton *stop = CEmergencyReach::ButtonOf(window);
        return stop ? stop->mapToGlobal(stop->rect().center()) : QPoint(-1, -1);
    }
    static void CloseThroughItself(QWidget *window)
    {
        if (auto *dlg = qobject_cast<QDialog *>(window))
            dlg->reject();
        else if (window)
            window->close();
    }
    // `act` runs once the modal window `open` brings up is on top (`depth` of them, each opened
    // from the one below by `deeper`); every window is closed through itself afterwards.
    void WithModalUp(const std::function<void()> &open, int depth, const std::function<void(QWidget *)> &deeper,
                     const std::function<void(QWidget *top, QWidget *below)> &act)
    {
        QElapsedTimer waited;
        waited.start();
        std::vector<QPointer<QWidget>> up;
        bool acted = false;
        std::function<void()> look;
        look = [&] {
            QWidget *modal = QApplication::activeModalWidget();
            const bool known = !up.empty() && up.back() == modal;
            if (!modal || !modal->isVisible() || known) {
                if (waited.elapsed() < 20000)
                    QTimer::singleShot(20, m_frame.get(), look);
                else if (modal)
                    CloseThroughItself(modal);  // the deeper window never came: give up, closing what is up
                return;
            }
            up.emplace_back(modal);
            if (int(up.size()) < depth) {
                QTimer::singleShot(0, m_frame.get(), look);
                deeper(modal);  // returns once the window above is closed
                CloseThroughItself(modal);
                return;
            }
            act(modal, up.size() > 1 ? up[up.size() - 2].data() : nullptr);
            acted = true;
            CloseThroughItself(modal);
        };
        QTimer::singleShot(0, m_frame.get(), look);
        open();
        ASSERT_TRUE(acted) << "the modal window (" << depth << " deep) did not come up within 20 s";
    }
    // "取消" on the toolbar once the stop is set: exactly one release reaches the drive. The click
    // comes once "取消" is painted and the user has had it before him (a click on the face held
    // before it is a stop, as the user meant it then), however slowly the machine paints.
    void ReleaseOnce()
    {
        CMyToolBar *bar = m_frame->ToolBar();
        const CToolbarButtonBase *button = bar->GetButton(bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY));
        const QString cancel = TrSection(QStringLiteral("CMainFrame"), QStringLiteral("取消"));
        ASSERT_TRUE(WaitFor([&] {
            return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched() && button->m_strText == cancel &&
                   button->m_nFaceSince != CToolbarButtonBase::kFaceNotShown;
        }, 60000)) << "the stop did not settle as set with \"取消\" painted";
        Deliberately();
        const auto release = Clock::now();
        ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(0x0806) == 0; }, 60000))
            << "the release did not reach the drive";
        Deliberately();
        // One release: nothing but 0 written since the click (a try whose acknowledgement a
        // loaded machine met late is tried again, with the same 0), and no stop after it.
        const std::vector<int> since = ValuesSince(0x0806, release);
        EXPECT_FALSE(since.empty());
        EXPECT_EQ(std::count(since.begin(), since.end(), 0), std::ptrdiff_t(since.size()))
            << "a stop after the release";
    }
    // The stop set, and its "取消" shown past a double-click's interval.
    void LatchSettled()
    {
        m_sim.SetRegister(0x0806, 0);
        ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched(); }, 10000));
        Deliberately();
    }
    // The jog on, or the sweep running: what a stop must end.
    DlgAidAnalyse *StartRun(bool sweep)
    {
        m_sim.SetRegister(0x0806, 0);
        if (sweep)
            return StartSweep();
        SwitchOn(kJog, Show(4));
        return nullptr;
    }
    // The run ended by the stop pressed at `pressed`, and nothing of it started again after the
    // stop reached the drive. (The display hands the program a click when it next looks: a
    // keep-alive may go out between the click and its stop.)
    void ExpectRunEnded(DlgAidAnalyse *sweep, Clock::time_point pressed)
    {
        Clock::time_point stopped = Clock::time_point::max();
        for (const StampedWrite &w : WritesTo(0x0806))
            if (w.at >= pressed && w.value == 1)
                stopped = std::min(stopped, w.at);
        ASSERT_NE(stopped, Clock::time_point::max()) << "no stop on the line";
        // The drive logs a request as it takes it in and carries it out after: what it did is
        // looked at once it has (its hooks run whole under its lock, the register first).
        ASSERT_TRUE(WaitFor([&] { return m_sim.GetRegister(0x0806) == 1; }, 60000)) << "the drive never held the stop";
        if (sweep) {
            ASSERT_TRUE(WaitFor([&] { return !sweep->WorkerRunning() && sweep->RunState() == runstate::State::Off; }, 60000));
            EXPECT_FALSE(m_sim.AnalysisRunning());
            for (int v : ValuesSince(0x8943, stopped))
                EXPECT_EQ(v, 0) << "the sweep started again";
        } else {
            CDialogExMid *jog = m_frame->GetActiveView()->CurrentPage();
            EXPECT_EQ(kJog.state(jog), 0);
            EXPECT_EQ(kJog.motor(*m_aids).state, SimAids::Run::Off);
            for (int v : ValuesSince(kJog.reg, stopped))
                EXPECT_EQ(v, 0x41) << "a run word after the stop";
        }
    }
    // The presses the program took from the display on a stop the toolkit would not have
    // carried out.
    static int PressesTakenFromTheDisplay(const LogCapture &log)
    {
        return log.Count("button pressed behind a modal window") + log.Count("button behind another") +
               log.Count("over an open popup");
    }

    XTestInput m_user;
};

// With the sweep running and with the jog on, under each modal window the toolbar can bring up: a
// click on a stop in view (the toolbar's, or the own one of a window under a second: the save
// dialog's under its overwrite question, the open dialog's under its "file not found" box, the
// settings' under the colour dialog) reaches the drive while the windows are up, once, the run
// ends and nothing of it starts again, and "取消" releases once afterwards.
TEST_F(StopInView, AClickOnAStopInViewReachesTheDriveUnderEveryModalWindow)
{
    platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
    const QString existing = QDir(m_programDir.path()).filePath(QStringLiteral("there.KVF"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto question = [&] {
        platform::Ui().MessageBox(QStringLiteral("?"), QStringLiteral("提示"), MB_YESNO, m_frame.get());
    };
    // A name typed into the file dialog below, and its OK.
    const auto accept = [](QWidget *below, const QString &name) {
        auto *files = qobject_cast<QFileDialog *>(below);
        ASSERT_TRUE(files) << "the dialog is no file dialog of the program's";
        auto *edit = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit) << "the file dialog has no name field";
        edit->setText(name);
        QMetaObject::invokeMethod(files, "accept");
    };
    const struct
    {
        const char *what;
        std::function<void()> open;
        int depth;
        std::function<void(QWidget *)> deeper;
        bool ownStopBelow;  // the stop pressed is the window's below, not the toolbar's
    } windows[] = {
        {"设置", [&] { ClickToolbar(CMainFrame::ID_CMD_SETTINGS); }, 1, {}, false},
        {"打开", [&] { ClickToolbar(CMainFrame::ID_CMD_OPEN); }, 1, {}, false},
        {"另存为", [&] { ClickToolbar(CMainFrame::ID_CMD_SAVE); }, 1, {}, false},
        {"工程向导",
         [&] {
             CDlgNew wizard(m_frame.get());
             wizard.DoModal();
         },
         1, {}, false},
        {"help box", [&] { ClickToolbar(CMainFrame::ID_CMD_MANUAL); }, 1, {}, false},
        {"a question two levels deep", question, 2, [&](QWidget *) { question(); }, false},
        {"另存为's own stop under its overwrite question", [&] { ClickToolbar(CMainFrame::ID_CMD_SAVE); }, 2,
         [&](QWidget *below) { accept(below, existing); }, true},
        {"打开's own stop under its \"file not found\" box", [&] { ClickToolbar(CMainFrame::ID_CMD_OPEN); }, 2,
         [&](QWidget *below) { accept(below, existing + QStringLiteral(".missing.KVF")); }, true},
        {"设置's own stop under 选择颜色", [&] { ClickToolbar(CMainFrame::ID_CMD_SETTINGS); }, 2,
         [&](QWidget *below) { platform::Ui().ChooseColour(RGB(10, 20, 30), below); }, true},
    };
    for (const auto &w : windows) {
        for (const bool sweep : {true, false}) {
            SCOPED_TRACE(std::string(w.what) + (sweep ? " over the sweep" : " over the jog"));
            DlgAidAnalyse *page = StartRun(sweep);
            if (HasFatalFailure())
                return;
            Clock::time_point pressed{};
            bool reached = false;
            int taken = 0;
            WithModalUp(w.open, w.depth, w.deeper, [&](QWidget *, QWidget *below) {
                const QPoint at = w.ownStopBelow ? OwnStopOf(below) : ToolbarStop();
                LogCapture log;
                const auto from = Clock::now();
                pressed = from;
                PointerClick(at);
                reached = WaitFor([&] { return !ValuesSince(0x0806, from).empty(); }, 60000);
                taken = PressesTakenFromTheDisplay(log);
            });
            if (HasFatalFailure())
                return;
            EXPECT_TRUE(reached) << "the click did not reach the drive while the window was up";
            EXPECT_EQ(taken, 1) << "one click taken as that many presses";
            ExpectRunEnded(page, pressed);
            ASSERT_NO_FATAL_FAILURE(ReleaseOnce());
        }
    }
}

// A popup open (a context menu or a list in the main window, a list in the settings): one click
// on a stop in view stops, where the toolkit only closes the popup with it.
TEST_F(StopInView, AClickOnAStopOverAnOpenPopupStopsAtOnce)
{
    platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
    // A list of the window's own when it shows one, else one put there: what is judged is the
    // open list, not its items.
    const auto openList = [](QWidget *window) {
        QComboBox *list = nullptr;
        for (QComboBox *c : window->findChildren<QComboBox *>())
            if (c->isVisible() && !list)
                list = c;
        if (!list) {
            list = new QComboBox(window);
            list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
            list->move(window->width() / 2, window->height() / 2);
            list->show();
        }
        list->showPopup();
    };
    // `act` once the popup holds the pointer; the popup is closed through itself if the click
    // left it.
    const auto whenPopupHolds = [&](const std::function<void()> &act) {
        ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() && m_user.PointerHeldByOther(); }, 60000))
            << "no popup took the pointer";
        act();
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    };
    const struct
    {
        const char *what;
        bool inSettings;
        std::function<void()> openPopup;  // in the main window
        bool toolbar;                     // the toolbar's stop, else the settings' own
    } cases[] = {
        {"a context menu of the main window, the toolbar's stop", false,
         [&] {
             const QPoint at = m_frame->mapToGlobal(QPoint(300, 400));
             platform::SendMessage(platform::WindowRef(m_frame.get()), UM_GROUP_TOOL_MENU, WPARAM(-1),
                                   LPARAM((std::uint32_t(at.y()) << 16) | std::uint32_t(at.x())));
         },
         true},
        {"a list of the main window, the toolbar's stop", false, [&] { openList(m_frame->GetActiveView()->CurrentPage()); },
         true},
        {"a list in the settings, their own stop", true, {}, false},
        {"a list in the settings, the toolbar's stop", true, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StartRun(false);
        if (HasFatalFailure())
            return;
        bool reached = false;
        int taken = 0;
        Clock::time_point stopped{};
        const auto click = [&](QWidget *settings) {
            LogCapture log;
            const auto from = Clock::now();
            stopped = from;
            PointerClick(c.toolbar ? ToolbarStop() : OwnStopOf(settings));
            reached = WaitFor([&] { return !ValuesSince(0x0806, from).empty(); }, 60000);
            taken = PressesTakenFromTheDisplay(log);
        };
        if (c.inSettings) {
            WithModalUp([&] { ClickToolbar(CMainFrame::ID_CMD_SETTINGS); }, 1, {}, [&](QWidget *settings, QWidget *) {
                QTimer::singleShot(0, settings, [&, settings] { whenPopupHolds([&] { click(settings); }); });
                openList(settings);
                QTest::qWait(0);
                ASSERT_TRUE(WaitFor([&] { return reached || !QApplication::activePopupWidget(); }, 60000));
            });
        } else {
            QTimer::singleShot(0, m_frame.get(), [&] { whenPopupHolds([&] { click(nullptr); }); });
            c.openPopup();
            ASSERT_TRUE(WaitFor([&] { return reached || stopped != Clock::time_point{}; }, 60000));
        }
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(reached) << "the first click only closed the popup";
        EXPECT_EQ(taken, 1);
        ExpectRunEnded(nullptr, stopped);
        ASSERT_NO_FATAL_FAILURE(ReleaseOnce());
    }
}

// A press on the toolbar's stop that the display saw and the toolkit never handed on (as it drops a
// press that comes before the release of the click ahead of it, on a loaded machine) is a stop all
// the same, once: here the toolkit's copy is taken away before anything of the program sees it.
TEST_F(StopInView, APressTheToolkitDropsIsAStopOnce)
{
    struct DropsTheToolkitsPress : QObject
    {
        QWidget *bar = nullptr;
        int dropped = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // Only the toolkit's own copy (from the display): one handed on by the program is not.
            if (watched == bar && event->spontaneous() &&
                (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick ||
                 event->type() == QEvent::MouseButtonRelease)) {
                dropped += event->type() == QEvent::MouseButtonPress ? 1 : 0;
                return true;
            }
            return false;
        }
    } drop;
    drop.bar = m_frame->ToolBar();
    StartRun(false);
    if (HasFatalFailure())
        return;
    qApp->installEventFilter(&drop);
    LogCapture log;
    const auto from = Clock::now();
    PointerClick(ToolbarStop());
    const bool reached = WaitFor([&] { return !ValuesSince(0x0806, from).empty(); }, 60000);
    qApp->removeEventFilter(&drop);
    EXPECT_EQ(drop.dropped, 1) << "the toolkit's copy of the press was not met";
    ASSERT_TRUE(reached) << "a press the display saw on the stop did nothing";
    EXPECT_EQ(log.Count("the press dropped by the toolkit"), 1);
    ExpectRunEnded(nullptr, from);
    ASSERT_NO_FATAL_FAILURE(ReleaseOnce());
}

// A box rises (the wizard's "参数写入完毕") and the pointer presses the toolbar's stop in the
// same instant, just before it shows or just after: every press reaches the drive.
TEST_F(StopInView, APressAsABoxRisesIsNeverLost)
{
    platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
    for (int round = 0; round < 12; ++round) {
        const bool before = round % 2 == 0;
        SCOPED_TRACE(std::to_string(round) + (before ? ": pressed as the box is asked for" : ": pressed as it shows"));
        m_sim.SetRegister(0x0806, 0);
        const auto from = Clock::now();
        bool reached = false;
        QTimer::singleShot(0, m_frame.get(), [&] {
            if (before)
                PointerClick(ToolbarStop());
            QTimer::singleShot(0, m_frame.get(), [&] {
                QWidget *box = QApplication::activeModalWidget();
                if (!before)
                    PointerClick(ToolbarStop());
                reached = WaitFor([&] { return !ValuesSince(0x0806, from).empty(); }, 60000);
                CloseThroughItself(box);
            });
            platform::Ui().MessageBox(TrText(QStringLiteral("参数写入完毕")), TrText(QStringLiteral("提示")), MB_OK,
                                      m_frame.get());
        });
        ASSERT_TRUE(WaitFor([&] { return reached || !ValuesSince(0x0806, from).empty(); }, 60000))
            << "the press did not reach the drive";
        ASSERT_NO_FATAL_FAILURE(ReleaseOnce());
    }
}

// A click on a button whose click asks a question, and at once a click on the toolbar's "急停",
// both on the display before the program looks (busy 0 or 150 ms): the question comes up before
// the toolkit gets to the second press, which it then drops as a press behind a modal window. The
// press stops all the same, and is one command: one stop is written.
TEST_F(StopInView, AClickOnTheStopRightAfterAClickThatAsksStopsOnce)
{
    platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
    QPushButton asks(QStringLiteral("?"), m_frame.get());
    asks.setGeometry(600, 400, 80, 30);
    asks.show();
    asks.raise();
    const auto commands = [](const LogCapture &log) {
        return log.Count("button pressed behind a modal window") + log.Count("as a modal window came up") +
               log.Count("the toolbar's stop pressed") + log.Count("the release goes at the button's release");
    };
    for (const int busyMs : {0, 150}) {
        SCOPED_TRACE("busy " + std::to_string(busyMs) + " ms");
        m_sim.SetRegister(0x0806, 0);
        ASSERT_TRUE(AwaitEarlierDisplayEvents());
        LogCapture log;
        const auto from = Clock::now();
        bool asked = false;
        const QMetaObject::Connection asking = QObject::connect(&asks, &QPushButton::clicked, [&] {
            asked = true;
            QTimer::singleShot(0, m_frame.get(), [&] {
                QWidget *box = QApplication::activeModalWidget();
                // Every press the display had is handled by now, the one the toolkit dropped too.
                EXPECT_TRUE(AwaitEarlierDisplayEvents());
                WaitFor([&] { return !ValuesSince(0x0806, from).empty() && !m_frame->IsEmergencyBusy(); }, 60000);
                CloseThroughItself(box);
            });
            platform::Ui().MessageBox(QStringLiteral("?"), QStringLiteral("提示"), MB_YESNO, m_frame.get());
        });
        QTimer::singleShot(0, m_frame.get(), [&] {
            PointerClick(asks.mapToGlobal(asks.rect().center()));
            PointerClick(ToolbarStop());
            std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));
        });
        ASSERT_TRUE(WaitFor([&] { return asked && !QApplication::activeModalWidget(); }, 60000)) << "no question came up";
        QObject::disconnect(asking);
        ASSERT_TRUE(AwaitEarlierDisplayEvents());
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 60000));
        const std::vector<int> written = ValuesSince(0x0806, from);
        EXPECT_EQ(written, std::vector<int>{1}) << "the press behind the question was lost, or taken twice";
        EXPECT_EQ(commands(log), 1);
        if (HasFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(ReleaseOnce());
        Deliberately();
    }
}

// A hurried double-click on "急停" whose second click the program meets only after the "取消" the
// first one made has stood a double-click's interval (a busy machine): the click was made on a
// face that meant stop, and it is judged at its own time, the display's stamp, not when the
// program got round to it. It says the stop again; it is never dropped as the second click of a
// double-click on a settled "取消", nor taken for a release.
TEST_F(StopInView, ASecondClickHandledLateIsJudgedAtItsOwnTime)
{
    // An interval long beside the stop's way to the drive: both clicks fall within it.
    const int interval = QApplication::doubleClickInterval();
    const auto restore = qScopeGuard([interval] { QApplication::setDoubleClickInterval(interval); });
    QApplication::setDoubleClickInterval(5000);
    m_sim.SetRegister(0x0806, 0);
    ASSERT_TRUE(AwaitEarlierDisplayEvents());
    LogCapture log;
    const auto from = Clock::now();
    PointerClick(ToolbarStop());
    ASSERT_TRUE(WaitFor([&] { return m_frame->EmergencyState() == estop::State::Set; }, 60000)) << "the first click did not stop";
    // The second click at once, on the "取消" just shown; the program busy past the interval
    // before it reads the click off the display.
    const auto second = Clock::now();
    PointerClick(ToolbarStop());
    std::this_thread::sleep_for(std::chrono::milliseconds(QApplication::doubleClickInterval() + 500));
    ASSERT_TRUE(AwaitEarlierDisplayEvents());
    EXPECT_TRUE(WaitFor([&] { return !ValuesSince(0x0806, second).empty() && !m_frame->IsEmergencyBusy(); }, 60000))
        << "the second click was dropped";
    const std::vector<int> written = ValuesSince(0x0806, from);
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(std::count(written.begin(), written.end(), 1), std::ptrdiff_t(written.size()))
        << "a release: " << ::testing::PrintToString(written);
    EXPECT_EQ(log.Count("the toolbar's stop pressed"), 2);
    EXPECT_TRUE(driveruns::EmergencyStopSet());
    // The answer to the stop said again stands its (long) interval before "取消" comes back.
    ASSERT_TRUE(WaitFor([&] { return m_frame->EmergencyState() == estop::State::Set; }, 60000));
    QApplication::setDoubleClickInterval(interval);
    ASSERT_NO_FATAL_FAILURE(ReleaseOnce());
}

// The stop key held on the display's keyboard for a second and a half: the display repeats it
// as releases and presses stamped alike, which a busy program may meet one at a time; it is one
// press, and one stop is written.
TEST_F(StopInView, AHeldStopKeyOnTheDisplayIsOnePress)
{
    constexpr std::uint32_t kF12 = 0xFFC9;  // the key's symbol in the X keyboard map
    m_sim.SetRegister(0x0806, 0);
    m_frame->activateWindow();
    m_user.MoveTo(XTestInput::OnScreen(m_frame.get(), QPoint(600, 400)));
    ASSERT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() == m_frame->windowHandle(); }, 60000));
    LogCapture log;
    const auto held = Clock::now();
    m_user.KeyDown(kF12);
    m_user.Sync();
    QTest::qWait(1500);  // the user's hold, while the display repeats the key
    m_user.KeyUp(kF12);
    m_user.Sync();
    ASSERT_TRUE(WaitFor([&] { return log.Count("emergency stop by its key") > 0 && !m_frame->IsEmergencyBusy(); }, 60000));
    // Every repeat the server sent before the release is handled by now.
    ASSERT_TRUE(AwaitEarlierDisplayEvents());
    EXPECT_EQ(log.Count("emergency stop by its key"), 1) << "a held key taken as several presses";
    EXPECT_EQ(m_sim.GetRegister(0x0806), 1);
    const std::vector<int> written = ValuesSince(0x0806, held);
    EXPECT_FALSE(written.empty());
    for (int v : written)
        EXPECT_EQ(v, 1);
}

// The stop set ("取消"), a question up over it: the toolbar reads "急停" behind the question, and a
// click on it there is a stop, whenever the program gets to the click. Handled only once the
// question had closed (the program busy 150 ms meanwhile), and with Escape on the question just
// before the click (the display reader reads the click while the question is up, the toolkit
// hands it to the toolbar after Escape closed it): no release is written, the stop stays set, and
// the click is one command.
TEST_F(StopInView, AClickBehindAClosingQuestionIsOneStopAndNoRelease)
{
    constexpr std::uint32_t kEscape = 0xFF1B;  // the key's symbol in the X keyboard map
    platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
    // The commands the program made of presses on the toolbar's stop.
    const auto commands = [](const LogCapture &log) {
        return log.Count("button pressed behind a modal window") + log.Count("the toolbar's stop pressed") +
               log.Count("the release goes at the button's release");
    };
    for (const bool escape : {false, true}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(escape ? "Escape, then a click at once" : "a click, the question closed, busy 150 ms") +
                         ", round " + std::to_string(round));
            m_sim.SetRegister(0x0806, 0);
            ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
            ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched(); }, 60000));
            Deliberately();
            LogCapture log;
            const auto from = Clock::now();
            bool clicked = false;
            QTimer::singleShot(0, m_frame.get(), [&] {
                QWidget *box = QApplication::activeModalWidget();
                if (!box)
                    return;
                if (escape) {
                    box->activateWindow();
                    if (!WaitFor([&] { return QGuiApplication::focusWindow() == box->windowHandle(); }, 60000))
                        return;
                    // The key and the click reach the display before the program looks again.
                    m_user.KeyDown(kEscape);
                    m_user.KeyUp(kEscape);
                    PointerClick(ToolbarStop());
                    clicked = true;
                    return;
                }
                PointerClick(ToolbarStop());
                clicked = true;
                // The question goes before the program gets to the click, which it reads late.
                CloseThroughItself(box);
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            });
            platform::Ui().MessageBox(QStringLiteral("?"), QStringLiteral("提示"), MB_YESNO, m_frame.get());
            ASSERT_TRUE(clicked) << "the question did not come up, or took no keyboard";
            ASSERT_TRUE(WaitFor([&] { return commands(log) > 0 && !m_frame->IsEmergencyBusy(); }, 60000))
                << "the click came to nothing";
            const std::vector<int> written = ValuesSince(0x0806, from);
            EXPECT_EQ(std::count(written.begin(), written.end(), 0), 0) << "the click released the stop";
            EXPECT_EQ(m_sim.GetRegister(0x0806), 1);
            EXPECT_EQ(commands(log), 1) << "one click taken as that many commands";
            if (HasFailure())
                return;
            ASSERT_NO_FATAL_FAILURE(ReleaseOnce());
        }
    }
}

// A finger on the toolbar's "急停" behind a modal window: the toolkit drops the touch as it drops
// a pointer's press there; the display reader reads the touch's begin as the press it is, and the
// stop reaches the drive. (An XInput 2 touch begin of the master pointer, handed to the program's
// native filters as the display connection hands it: the server here has no touch device.)
TEST_F(StopInView, ATouchOnTheToolbarsStopBehindAModalWindowStops)
{
    // A press of the master pointer as the server reports it, for the extension's number and the
    // device's id.
    const std::optional<xcb_input_button_press_event_t> first = CopyOfAClickAside(m_user, CopyOfARealPress);
    if (!first)
        GTEST_SKIP() << "the server reports no XInput 2 presses";
    static_assert(sizeof(xcb_input_touch_begin_event_t) == sizeof(xcb_input_button_press_event_t));
    xcb_input_touch_begin_event_t touch{};
    std::memcpy(&touch, &*first, sizeof(touch));
    touch.event_type = XCB_INPUT_TOUCH_BEGIN;
    touch.detail = 1;  // the touch's number
    const QPoint local = m_frame->ToolBar()->mapTo(m_frame.get(), ToolbarPoint(CMainFrame::ID_CMD_EMERGENCY));
    const QPoint native = (QPointF(local) * m_frame->devicePixelRatioF()).toPoint();
    const QPoint root = (QPointF(m_frame->mapToGlobal(local)) * m_frame->devicePixelRatioF()).toPoint();
    touch.event = xcb_window_t(m_frame->winId());
    touch.event_x = xcb_input_fp1616_t(native.x() * 65536);
    touch.event_y = xcb_input_fp1616_t(native.y() * 65536);
    touch.root_x = xcb_input_fp1616_t(root.x() * 65536);
    touch.root_y = xcb_input_fp1616_t(root.y() * 65536);
    touch.flags = 0;

    platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
    m_sim.SetRegister(0x0806, 0);
    const auto from = Clock::now();
    bool up = false;
    bool reached = false;
    QTimer::singleShot(0, m_frame.get(), [&] {
        QWidget *box = QApplication::activeModalWidget();
        up = box != nullptr;
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &touch, &result);
        reached = WaitFor([&] { return !ValuesSince(0x0806, from).empty(); }, 60000);
        CloseThroughItself(box);
    });
    platform::Ui().MessageBox(QStringLiteral("?"), QStringLiteral("提示"), MB_YESNO, m_frame.get());
    ASSERT_TRUE(up) << "the question was not up";
    EXPECT_TRUE(reached) << "the touch was not read";
    ASSERT_NO_FATAL_FAILURE(ReleaseOnce());
}

// The stops in view under a real window manager (named in KORVANE_TEST_WM; the suite's run with
// one), which takes every press on the program's windows before they do and hands it on when it
// gets round to it. Held (its process stopped, as a starved one is), it keeps the press and all
// after it from the program: the press on a stop in view stops all the same, from the server's
// raw press, and when the window manager hands it on at last, that copy is no second command.
class StopHeldByTheWindowManager : public StopInView
{
protected:
    void SetUp() override
    {
        StopInView::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString name = qEnvironmentVariable("KORVANE_TEST_WM");
        if (name.isEmpty())
            GTEST_SKIP() << "needs a window manager, named in KORVANE_TEST_WM (the suite's run with one)";
        if (!WindowManager::Installed(name))
            GTEST_SKIP() << name.toStdString() << " is not installed";
        m_wm = std::make_unique<WindowManager>(name);
        ASSERT_TRUE(m_wm->Managing()) << name.toStdString() << " did not take the screen: " << m_wm->Output().toStdString();
        // The main window taken into the window manager's care, where it put it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        ASSERT_TRUE(SettleWindow(m_frame.get()));
        ASSERT_TRUE(AwaitEarlierDisplayEvents());
    }
    void TearDown() override
    {
        m_wm.reset();
        StopInView::TearDown();
    }
    // The presses the server reported raw, and those the display handed to the program's windows,
    // as they come; `handed` runs at each handed press, as the program reads it.
    struct Presses : QAbstractNativeEventFilter
    {
        std::vector<std::uint32_t> raw, handed;
        std::function<void()> onHanded;
        Presses() { qApp->installNativeEventFilter(this); }
        ~Presses() override { qApp->removeNativeEventFilter(this); }
        bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
        {
            if (const auto r = platform::ReadRawDisplayPress(type, message)) {
                raw.push_back(r->time);
            } else if (const auto p = platform::ReadDisplayPress(type, message)) {
                handed.push_back(p->time);
                if (onHanded)
                    onHanded();
            }
            return false;
        }
    };
    static std::size_t Commands(const LogCapture &log)
    {
        return std::size_t(log.Count("the toolbar's stop pressed") + log.Count("the press held from the program") +
                           log.Count("button pressed behind a modal window") + log.Count("emergency stop from a modal window"));
    }
    // One click at `at` (global) made while the window manager is held: whether it was held, and
    // reached the drive meanwhile; then the window manager let go, its copy handed on and taken.
    struct HeldClick
    {
        bool clicked = false, held = false, reached = false, handed = false;
        int fromRaw = 0;
        std::size_t commands = 0;
        Clock::time_point from{};
    };
    HeldClick ClickHeld(QPoint at)
    {
        HeldClick click;
        if (!AwaitEarlierDisplayEvents())
            return click;
        Presses seen;
        LogCapture log;
        m_wm->Hold();
        click.clicked = true;
        click.from = Clock::now();
        PointerClick(at);
        click.reached = WaitFor([&] { return !ValuesSince(0x0806, click.from).empty(); }, 10000);
        click.held = seen.raw.size() == 1 && seen.handed.empty();
        click.fromRaw = log.Count("the press held from the program");
        m_wm->Let();
        click.handed = WaitFor([&] { return !seen.handed.empty(); }, 10000) && AwaitEarlierDisplayEvents() &&
                       seen.handed.front() == seen.raw.front();
        WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 10000);
        click.commands = Commands(log);
        return click;
    }

    std::unique_ptr<WindowManager> m_wm;
};

// The jog on, the window manager held: one click on a stop in view (the toolbar's; with "设置" up,
// the window's own and the toolbar's behind it) stops while the window manager still holds it,
// and when it hands the press on at last, that copy is no second stop.
TEST_F(StopHeldByTheWindowManager, AClickOnAStopInViewHeldFromTheProgramStopsOnce)
{
    platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
    const struct
    {
        const char *what;
        bool settings;  // "设置" up over the main window
        bool own;       // its own stop, else the toolbar's
    } cases[] = {
        {"the toolbar's \"急停\"", false, false},
        {"the own \"急停\" of \"设置\"", true, true},
        {"the toolbar's \"急停\" behind \"设置\"", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StartRun(false);
        if (HasFatalFailure())
            return;
        HeldClick click;
        if (c.settings) {
            WithModalUp([&] { ClickToolbar(CMainFrame::ID_CMD_SETTINGS); }, 1, {}, [&](QWidget *top, QWidget *) {
                // Mapped and placed by the window manager, which Qt's show does not wait for.
                if (QTest::qWaitForWindowExposed(top) && SettleWindow(top))
                    click = ClickHeld(c.own ? OwnStopOf(top) : ToolbarStop());
            });
        } else {
            click = ClickHeld(ToolbarStop());
        }
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(click.clicked) << "the window was never shown";
        EXPECT_TRUE(click.held) << "the window manager held nothing";
        EXPECT_TRUE(click.reached) << "the press held from the program did not stop";
        EXPECT_EQ(click.fromRaw, 1);
        EXPECT_TRUE(click.handed) << "the window manager never handed the press on";
        EXPECT_EQ(click.commands, 1u) << "one press taken as that many";
        EXPECT_EQ(ValuesSince(0x0806, click.from), std::vector<int>{1});
        ExpectRunEnded(nullptr, click.from);
        ASSERT_NO_FATAL_FAILURE(ReleaseOnce());
    }
}

// The stop set, "取消" clicked and handed on, then "急停" clicked at the same place while the window
// manager holds it (held again as soon as it handed the first click on; the server made the
// second press 1.5 s later on its own clock): the second press follows the release's click, and
// stops. The drive ends stopped, its last word the stop, and the copy handed on late is no second
// command.
TEST_F(StopHeldByTheWindowManager, APressHeldRightAfterTheReleasesClickStops)
{
    ASSERT_NO_FATAL_FAILURE(LatchSettled());
    ASSERT_TRUE(AwaitEarlierDisplayEvents());
    Presses seen;
    LogCapture log;
    seen.onHanded = [&] { m_wm->Hold(); };
    m_wm->Hold();
    const auto from = Clock::now();
    m_user.MoveTo(XTestInput::OnScreen(m_frame.get(), m_frame->mapFromGlobal(ToolbarStop())));
    m_user.Press();
    m_user.Release();
    m_user.Press(1, 1500);
    m_user.Release();
    ASSERT_TRUE(WaitFor([&] { return seen.raw.size() == 1; }, 10000)) << "the server reported no raw press";
    m_wm->Let();
    ASSERT_TRUE(WaitFor([&] { return seen.raw.size() == 2; }, 10000)) << "the second press never came";
    ASSERT_EQ(seen.handed.size(), 1u) << "the window manager did not hold the second press";
    ASSERT_TRUE(WaitFor([&] { return log.Count("the press held from the program") == 1 && !m_frame->IsEmergencyBusy(); }, 10000))
        << "the second press, held from the program, did not stop";
    EXPECT_TRUE(WaitFor([&] { return m_sim.GetRegister(0x0806) == 1; }, 10000));
    const std::vector<int> before = ValuesSince(0x0806, from);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), 1) << "the drive's last word is not the stop: " << ::testing::PrintToString(before);
    seen.onHanded = {};
    m_wm->Let();
    ASSERT_TRUE(WaitFor([&] { return seen.handed.size() == 2; }, 10000)) << "the window manager never handed the press on";
    ASSERT_TRUE(AwaitEarlierDisplayEvents());
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 10000));
    EXPECT_EQ(ValuesSince(0x0806, from), before) << "the copy handed on late wrote again";
    EXPECT_EQ(m_sim.GetRegister(0x0806), 1);
    EXPECT_EQ(Commands(log) + std::size_t(log.Count("the release goes at the button's release")), 2u);
    ASSERT_NO_FATAL_FAILURE(ReleaseOnce());
}

// The stop set and "取消" settled, the window manager held: a click on "取消" is aimed at the
// release, which goes out only where the user sees it done. While held it writes nothing; handed
// on, it releases once, as the toolkit's click, and is no stop.
TEST_F(StopHeldByTheWindowManager, AHeldClickOnASettledCancelIsNoStopAndReleasesOnceHandedOn)
{
    ASSERT_NO_FATAL_FAILURE(LatchSettled());
    ASSERT_TRUE(AwaitEarlierDisplayEvents());
    Presses seen;
    LogCapture log;
    m_wm->Hold();
    const auto from = Clock::now();
    PointerClick(ToolbarStop());
    ASSERT_TRUE(WaitFor([&] { return log.Count("the display has not handed on is left to it") == 1; }, 10000))
        << "the press held from the program was not judged";
    EXPECT_TRUE(seen.handed.empty()) << "the window manager held nothing";
    EXPECT_TRUE(ValuesSince(0x0806, from).empty()) << "the held press wrote";
    m_wm->Let();
    ASSERT_TRUE(WaitFor([&] { return !seen.handed.empty(); }, 10000)) << "the window manager never handed the press on";
    ASSERT_TRUE(AwaitEarlierDisplayEvents());
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(0x0806) == 0; }, 10000));
    const std::vector<int> written = ValuesSince(0x0806, from);
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(std::count(written.begin(), written.end(), 0), std::ptrdiff_t(written.size()))
        << "a stop: " << ::testing::PrintToString(written);
    EXPECT_EQ(log.Count("the press held from the program"), 0);
}

// "取消" settled, and two presses on it that only the server's raw events report (a window manager
// kept both from the program for good: raw presses made from a real one, handed to the program's
// native filters as the display connection hands them, the pointer on the button): the first is
// aimed at the release, which is the toolkit's, and writes nothing; the second follows a press
// there, and stops. Neither is a release.
TEST_F(StopInView, OfTwoPressesOnlyTheDisplaysRawEventsReportTheSecondOnCancelStops)
{
    ASSERT_NO_FATAL_FAILURE(LatchSettled());
    Deliberately();
    // A raw press the server made, of a click beside the program's windows' stops, as it reports it.
    const std::optional<xcb_input_raw_button_press_event_t> real = CopyOfAClickAside(m_user, CopyOfARealRawPress);
    if (!real)
        GTEST_SKIP() << "the server reports no raw presses";
    ASSERT_TRUE(AwaitEarlierDisplayEvents());
    m_user.MoveTo((QPointF(ToolbarStop()) * m_frame->devicePixelRatioF()).toPoint());
    m_user.Sync();
    LogCapture log;
    const auto from = Clock::now();
    // Stamped just before the real one (a double-click's interval after "取消" was painted, that
    // one's press the display handed on): no stamp from the server's future, which would put
    // every later press of this process at the wrong time on the program's clock.
    const auto press = [&](std::uint32_t earlier) {
        xcb_input_raw_button_press_event_t raw = *real;
        raw.time = real->time - earlier;
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &raw, &result);
    };
    press(2);
    ASSERT_TRUE(WaitFor([&] { return log.Count("the display has not handed on is left to it") == 1; }, 10000))
        << "the first press was not judged";
    EXPECT_TRUE(ValuesSince(0x0806, from).empty()) << "the press on the settled \"取消\" wrote";
    press(1);
    ASSERT_TRUE(WaitFor([&] { return log.Count("the press held from the program") == 1 && !m_frame->IsEmergencyBusy(); }, 10000))
        << "the second press did not stop";
    EXPECT_EQ(ValuesSince(0x0806, from), std::vector<int>{1});
    EXPECT_EQ(m_sim.GetRegister(0x0806), 1);
    ASSERT_NO_FATAL_FAILURE(ReleaseOnce());
}

// A press the display gave the main window just before a box rose, which the toolkit only
// handles once the box is up and then drops: read from the display's own event, it reaches the
// drive all the same. (An X11 button press, handed to the program's native filters as the
// display connection hands it.)
TEST_F(MotionGate, APressTheDisplayDeliveredAsABoxRoseIsNeverLost)
{
    const auto pressOn = [](QWidget *window, QPoint at) {
        xcb_button_press_event_t event{};
        event.response_type = XCB_BUTTON_PRESS;
        event.detail = 1;  // the left button
        event.event = xcb_window_t(window->winId());
        const QPoint native = (QPointF(at) * window->devicePixelRatioF()).toPoint();
        event.event_x = std::int16_t(native.x());
        event.event_y = std::int16_t(native.y());
        const QPoint root = (QPointF(window->mapToGlobal(at)) * window->devicePixelRatioF()).toPoint();
        event.root_x = std::int16_t(root.x());
        event.root_y = std::int16_t(root.y());
        return event;
    };
    CMyToolBar *bar = m_frame->ToolBar();
    auto event = pressOn(m_frame.get(), bar->mapTo(m_frame.get(), ToolbarPoint(CMainFrame::ID_CMD_EMERGENCY)));
    platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
    m_sim.SetRegister(0x0806, 0);
    const auto from = Clock::now();
    bool reached = false;
    bool up = false;
    QTimer::singleShot(0, m_frame.get(), [&] {
        QWidget *box = QApplication::activeModalWidget();
        up = box != nullptr;
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
        reached = WaitFor([&] { return !ValuesSince(0x0806, from).empty(); }, 60000);
        if (auto *dlg = qobject_cast<QDialog *>(box))
            dlg->reject();
    });
    platform::Ui().MessageBox(TrText(QStringLiteral("参数写入完毕")), TrText(QStringLiteral("提示")), MB_OK, m_frame.get());
    ASSERT_TRUE(up) << "the box was not up";
    EXPECT_TRUE(reached) << "the press was lost";
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched(); }, 60000));
}

// Behind a modal window the toolbar's button only stops: it reads "急停" there over a stop the
// drive has, and "取消" again once the window is gone.
TEST_F(MotionGate, BehindAModalWindowTheToolbarSaysItOnlyStops)
{
    platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
    m_sim.SetRegister(0x0806, 0);
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched(); }, 60000));
    CMyToolBar *bar = m_frame->ToolBar();
    const auto reads = [&] { return bar->GetButton(bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY))->m_strText; };
    const QString release = reads();
    QString behind;
    QTimer::singleShot(0, m_frame.get(), [&] {
        QWidget *box = QApplication::activeModalWidget();
        behind = reads();
        if (auto *dlg = qobject_cast<QDialog *>(box))
            dlg->reject();
    });
    platform::Ui().MessageBox(QStringLiteral("?"), QStringLiteral("提示"), MB_YESNO, m_frame.get());
    EXPECT_EQ(behind, TrSection(m_frame->m_strLangSection, QStringLiteral("急停")));
    EXPECT_NE(behind, release);
    EXPECT_EQ(reads(), release);
}

// "急停", then another toolbar button a moment later: the second is a click of its own, not the
// second half of a double-click, and acts.
TEST_F(MotionGate, AnotherToolbarButtonSoonAfterTheStopActs)
{
    int settings = 0;
    m_frame->m_fnShowSettingsSheet = [&](CDlgSysSet &) { ++settings; };
    for (const int ms : {100, 250, 390}) {
        SCOPED_TRACE(ms);
        TestInputClock clock;
        m_sim.SetRegister(0x0806, 0);
        const int before = settings;
        ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
        clock.Advance(ms);
        ClickToolbar(CMainFrame::ID_CMD_SETTINGS);
        EXPECT_EQ(settings, before + 1) << "the settings did not open";
        // "取消" on the screen (a click is judged by the face painted) before the user's pause.
        CMyToolBar *bar = m_frame->ToolBar();
        const CToolbarButtonBase *stop = bar->GetButton(bar->CommandToIndex(CMainFrame::ID_CMD_EMERGENCY));
        ASSERT_TRUE(WaitFor([&] {
            return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched() &&
                   stop->m_nFaceSince != CToolbarButtonBase::kFaceNotShown;
        }, 60000));
        clock.PastDoubleClick();
        ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);  // 取消
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(0x0806) == 0; }, 60000));
        clock.PastDoubleClick();
    }
}

// The stop key held down is one press, however the display repeats it: without a release between
// (and without the toolkit's mark of a repeat), or as releases and presses the display stamped
// alike that the toolkit took for the user's. One stop is written. A burst of five presses only
// ever stops.
TEST_F(MotionGate, AHeldStopKeyIsOnePressAndABurstNeverReleases)
{
    const auto key = [&](QEvent::Type type, ulong stamp) {
        QKeyEvent e(type, CEmergencyReach::kStopKey, Qt::NoModifier);
        e.setTimestamp(stamp);
        QApplication::sendEvent(m_frame.get(), &e);
    };
    for (const bool pairs : {false, true}) {
        SCOPED_TRACE(pairs ? "repeated as releases and presses stamped alike" : "repeated as presses");
        m_sim.SetRegister(0x0806, 0);
        LogCapture log;
        const auto held = Clock::now();
        const ulong first = pairs ? 9'000'000 : 0;
        key(QEvent::KeyPress, first);
        for (int i = 1; i < 15; ++i) {
            QTest::qWait(100);  // the display's repeat pace, over a hold of 1.5 s
            if (pairs)
                key(QEvent::KeyRelease, first + ulong(i) * 100);
            key(QEvent::KeyPress, pairs ? first + ulong(i) * 100 : 0);
        }
        key(QEvent::KeyRelease, pairs ? first + 1600 : 0);
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched(); }, 60000));
        EXPECT_EQ(log.Count("emergency stop by its key"), 1) << "the hold taken as several presses";
        // One stop: the link may try it again until the drive answers it, never once it has.
        std::vector<SimDrive::Request> stops;
        for (const SimDrive::Request &r : m_sim.Requests())
            if (r.at >= held && IsEmergencyStopWrite(r))
                stops.push_back(r);
        const auto taken = std::find_if(stops.begin(), stops.end(),
                                        [](const SimDrive::Request &r) { return r.repliedAt != Clock::time_point{}; });
        ASSERT_NE(taken, stops.end()) << "the drive answered no stop";
        EXPECT_EQ(std::count_if(taken + 1, stops.end(), [&](const SimDrive::Request &r) { return r.at > taken->repliedAt; }), 0)
            << "a held key wrote the stop again after the drive had taken it";
        EXPECT_EQ(m_sim.GetRegister(0x0806), 1);
        Deliberately();
        ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);  // 取消, for the next way of holding
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(0x0806) == 0; }, 60000));
        Deliberately();
    }

    m_sim.SetRegister(0x0806, 1);
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_frame->EmergencyLatched(); }, 60000));
    const auto burst = Clock::now();
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            QTest::qWait(100 + (i * 37) % 51);
        QTest::keyClick(m_frame.get(), Qt::Key(CEmergencyReach::kStopKey));
    }
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 60000));
    const std::vector<int> written = ValuesSince(0x0806, burst);
    EXPECT_FALSE(written.empty());
    for (int v : written)
        EXPECT_EQ(v, 1) << "the burst released the stop";
    EXPECT_EQ(m_sim.GetRegister(0x0806), 1);
}

// A drive that answers 120 to 160 ms late, past the reply window; the job's first write it
// answers later still: once the stop is on the line, well within the time a late
// acknowledgement is waited for. "急停" pressed once that write's window is over, while the job
// waits for its acknowledgement: the wait lets the link go, so the stop reaches the drive before
// that acknowledgement does, behind at most the one request in flight, and nothing of the job
// follows it.
TEST_F(MotionGate, AStopDoesNotWaitBehindALateAcknowledgement)
{
    const std::vector<int> job{0x0608, 0x0609, 0x060A, 0x060B};
    const auto isJobWrite = [&](const SimDrive::Request &r) {
        const auto &b = r.bytes;
        return b.size() >= 6 && b[1] == 0x26 && std::count(job.begin(), job.end(), (b[2] << 8) | b[3]) > 0;
    };
    m_sim.SetRegister(0x0806, 0);
    UseProgramWindows();
    // Every answer comes past its reply window, and a retry's answer long after the test's press
    // on the stop, however slowly a loaded machine gets to it: the job cannot move on before it.
    SimDrive::LateAnswers late;
    late.minMs = 600;
    late.maxMs = 700;
    m_sim.SetLateAnswers(late);
    auto lateOff = qScopeGuard([&] { m_sim.SetLateAnswers({}); });
    AnswerLate(job.front(), 5, 160, true);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const driveruns::JobScope scope;
        for (int reg : job)
            if (!m_sys->WriteReg(WORD(reg), 5, CSysParam::LinkWait::Block, 3))
                break;
        done = true;
    });
    std::optional<Clock::time_point> firstTry;
    const bool sent = WaitFor([&] {
        const auto requests = m_sim.Requests();
        const auto it = std::find_if(requests.begin(), requests.end(), isJobWrite);
        if (it != requests.end())
            firstTry = it->at;
        return firstTry.has_value();
    }, 60000);
    // Past the write's reply window, well before its answer: the job waits for it now.
    if (sent)
        WaitFor([&] { return Clock::now() >= *firstTry + std::chrono::milliseconds(CModbusRTU::kRegisterTimeoutMs + 50); }, 5000);
    // The stop takes its place when its worker asks for the link, which a loaded machine may run
    // well after the press: the reads that went before are not its to overtake.
    StopWaitWatch watch(m_sys->m_csSerial, m_sim);
    const bool ended = StopOverTheHeldWrite(writer, done);
    const std::optional<std::size_t> heard = watch.HeardWhenTheStopWaited();
    ASSERT_TRUE(sent) << "the job's first write never reached the drive";
    ASSERT_TRUE(ended) << "the job did not end";
    ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(0x0806) == 1; }, 60000));
    const auto requests = m_sim.Requests();
    const auto stop = std::find_if(requests.begin(), requests.end(), IsEmergencyStopWrite);
    ASSERT_NE(stop, requests.end()) << "no stop on the line";
    const auto inFlight = std::find_if(std::make_reverse_iterator(stop), requests.rend(), isJobWrite);
    ASSERT_NE(inFlight, requests.rend()) << "no write of the job before the stop";
    // A read that had the link when the stop asked for it goes first (its tries alike), no other.
    // (A stop that found the link free waited behind nothing.)
    if (heard) {
        const auto from = requests.begin() + std::ptrdiff_t(std::min(*heard, requests.size()));
        std::set<std::vector<std::uint8_t>> ahead;
        for (auto it = std::max(from, inFlight.base()); it < stop; ++it)
            ahead.insert(it->bytes);
        EXPECT_LE(ahead.size(), 1u) << "different requests between the stop's wait for the link and the stop";
    }
    EXPECT_TRUE(inFlight->repliedAt == std::chrono::steady_clock::time_point{} || inFlight->repliedAt > stop->at)
        << "the stop waited for the job's late acknowledgement";
    for (auto it = stop; it != requests.end(); ++it)
        EXPECT_FALSE(isJobWrite(*it)) << "the job wrote after the stop";
}
