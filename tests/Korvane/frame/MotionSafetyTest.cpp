// The pages that run something in the drive, in the main window, as a user meets them: clicks on
// the pages' switches and the toolbar, against the simulated drive with its run commands, its
// watchdog and late replies; the drive's request log is the judge. A table over the jog and the
// inertia pages, then the emergency stop's cases, the program's close and the stop's latency
// behind the data monitor's reads.
#include "FramePagesFixture.h"

#include "CustomTheme.h"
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
#include "Wnds/auxFunction/DlgStatusData.h"
#include "Wnds/auxFunction/MaFiles.h"
#include "Wnds/auxFunction/MaRun.h"
#include "Wnds/auxFunction/MotionRun.h"
#include "controls/KVProcessIndicator.h"
#include "controls/LHBGraph.h"
#include "grid/DlgBCGGrid.h"
#include "grid/QLBCGGridCtrl.h"
#include "PathHelpers.h"
#include "platform/LanguageConf.h"
#include "support/SettleWindow.h"
#include "support/SimWrites.h"
#include "support/UserInput.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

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
    // The keep-alive at a fifth of its length, and the drive's watchdog with it (three periods).
    static constexpr int kKeepAliveMs = int(CMotionRun::kKeepAliveMs) / 5;
    static constexpr int kWatchdogMs = 3 * kKeepAliveMs;

    void SetUp() override
    {
        CMotionRun::SetKeepAliveMs(kKeepAliveMs);
        FramePagesFixture::SetUp();
        m_aids = std::make_unique<SimAids>(m_sim);
        m_aids->SetWatchdogMs(kWatchdogMs);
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
        ASSERT_TRUE(WaitFor([&] { return k.state(page) == 1; }, 10000));
        ASSERT_TRUE(WaitFor([&] { return k.motor(*m_aids).state == SimAids::Run::Idle; }, 5000));
        Deliberately();
    }
    // A late reply: the next write of `value` to `reg` is taken at once and answered past the
    // program's reply window.
    void AnswerLate(int reg, int value, int ms = 160)
    {
        SimDrive::Fault f;
        f.kind = SimDrive::FaultKind::LateReply;
        f.function = 0x26;
        f.address = reg;
        f.value = value;
        f.delayMs = ms;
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
    for (int v : ValuesSince(Kind().reg, off))
        EXPECT_EQ(v, 0x41) << Kind().name;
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
    QTest::qWait(2 * kWatchdogMs);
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
// double-click: it is written.
TEST_P(MotionPages, AnOffClickedSoonAfterTheOnIsWritten)
{
    CDialogExMid *page = Show(Kind().pageId);
    QPushButton *toggle = Kind().toggle(page);
    const auto on = Clock::now();
    Click(toggle);
    ASSERT_TRUE(WaitFor([&] { return Kind().state(page) == 1; }, 200));
    QTest::qWait(250 - int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - on).count()));
    ASSERT_LT(Clock::now() - on, std::chrono::milliseconds(QApplication::doubleClickInterval()));
    Click(toggle);
    EXPECT_EQ(Kind().state(page), 0);
    ASSERT_TRUE(WaitFor([&] { return Kind().motor(*m_aids).state == SimAids::Run::Off; }, 3000));
    EXPECT_EQ(ValuesSince(Kind().reg, on).back(), 0x41);
}

// Closing the port with the servo on: the off is on the line, and answered, before the port
// closes; a drive that does not answer it is named before the port closes.
TEST_P(MotionPages, ClosingThePortWritesTheOffFirstAndTellsWhatIsNotConfirmed)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent drive" : "answering drive");
        if (!m_sys->m_SeriesPort.m_bOpen) {
            ASSERT_TRUE(m_sys->OpenPortFromSettings());
            m_sys->m_bConnected = TRUE;
            m_flags.m_bOnline = TRUE;
        }
        CDialogExMid *page = Show(Kind().pageId);
        SwitchOn(Kind(), page);
        m_ui->ClearCalls();
        if (silent) {
            SimDrive::Fault f;
            f.kind = SimDrive::FaultKind::Silence;
            f.persistent = true;
            m_sim.InjectFault(f);
            m_sys->m_ModbusRTU.SetReplyTimeouts(10, 20);
        }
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
            EXPECT_EQ(ValuesSince(Kind().reg, close).front(), 0x41);
            EXPECT_EQ(Kind().motor(*m_aids).state, SimAids::Run::Off);
        }
        m_sim.ClearFaults();
        m_sys->m_ModbusRTU.SetReplyTimeouts(CModbusRTU::kRegisterTimeoutMs, CModbusRTU::kBlockTimeoutMs);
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
    const auto stop = Clock::now();
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    EXPECT_EQ(Kind().state(page), 0) << "the page shows off at once";
    EXPECT_EQ(Kind().toggle(page)->text(), Kind().pageId == 4 ? TrText(QStringLiteral("使能ON")) : QStringLiteral("Servo On"));
    ASSERT_TRUE(WaitFor([&] { return m_sim.GetRegister(0x0806) == 1; }, 3000));
    QTest::mouseRelease(fwd, Qt::LeftButton, {}, fwd->rect().center());
    QTest::qWait(2 * kWatchdogMs);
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
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_bEmergencyLatched && !m_frame->IsEmergencyBusy(); }, 3000));
    Deliberately();
    const auto release = Clock::now();
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    QTest::qWait(200);
    ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
    ASSERT_TRUE(WaitFor([&] { return ValuesSince(0x0806, release).size() >= 2 && m_frame->m_bEmergencyLatched; }, 5000));
    EXPECT_EQ(ValuesSince(0x0806, release), (std::vector<int>{0, 1}));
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
    SimDrive::Fault f;
    f.kind = SimDrive::FaultKind::Silence;
    f.persistent = true;
    m_sim.InjectFault(f);
    m_sys->m_ModbusRTU.SetReplyTimeouts(10, 20);
    m_ui->ClearCalls();
    m_frame->close();
    const QString told = driveruns::UnconfirmedText({TrText(QStringLiteral("DI/DO强制")), TrText(QStringLiteral("试运转"))}, true);
    const QString toldOther = driveruns::UnconfirmedText({TrText(QStringLiteral("试运转")), TrText(QStringLiteral("DI/DO强制"))}, true);
    EXPECT_TRUE(Said(told) || Said(toldOther)) << "the close named neither";
    m_sim.ClearFaults();
}

// The stop goes first: pressed while the data monitor reads all its rows from a drive that
// answers 20 to 40 ms late, it reaches the drive within 300 ms (a generous bound; the figure is
// measured in the benchmarks).
TEST_F(MotionSafety, AStopDuringAFullDataMonitorRequestReachesTheDriveSoon)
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
    long long worstMs = 0;
    for (int press = 0; press < 2; ++press) {
        // Well into a request: reads have been coming for a while.
        const std::size_t before = m_sim.Requests().size();
        ASSERT_TRUE(WaitFor([&] { return m_sim.Requests().size() >= before + 6; }, 10000));
        const auto at = Clock::now();
        ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
        ASSERT_TRUE(WaitFor([&] { return !ValuesSince(0x0806, at).empty(); }, 10000));
        const auto reached = std::chrono::duration_cast<std::chrono::milliseconds>(WritesTo(0x0806).back().at - at);
        worstMs = std::max<long long>(worstMs, reached.count());
        // Released again between the presses, as a user does.
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy(); }, 5000));
        Deliberately();
        ClickToolbar(CMainFrame::ID_CMD_EMERGENCY);
        ASSERT_TRUE(WaitFor([&] { return !m_frame->IsEmergencyBusy() && m_sim.GetRegister(0x0806) == 0; }, 5000));
        Deliberately();
    }
    EXPECT_LE(worstMs, 300) << "the stop waited behind the monitor's reads";
    m_sim.SetLateAnswers({});
    CDlgStatusData::SetPeriodMs(0);
}

}  // namespace
