// The hold-to-run safety of both pages that move the motor (jog trial run, inertia
// identification), over the simulated drive's pseudo-terminal, judged by the drive's request
// log: how a hold ends, what a modal box does to the keep-alive, and a link that goes away.
#include "AidFixture.h"
#include "support/UserInput.h"

#include "Wnds/auxFunction/DlgAidInertia.h"
#include "TX/ModbusRTU.h"
#include "Wnds/auxFunction/DlgAidJogMove.h"
#include "Wnds/auxFunction/MotionRun.h"
#include "controls/KVProcessIndicator.h"

#include "platform/ControlId.h"
#include "support/FirstLast.h"
#include "support/ModalBox.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

using Clock = SimAids::Clock;

// What the tests need to know of one page.
struct PageKind
{
    const char *name;
    int reg;
    int forwardId;
    std::function<std::unique_ptr<CDialogExMid>()> make;
    std::function<void(CDialogExMid *)> switchOn;
    std::function<int(CDialogExMid *)> state;
    std::function<CKVProcessIndicator *(CDialogExMid *)> forward;
    std::function<SimAids::MotorView(SimAids &)> motor;
    const char *lostKey;
    std::vector<int> clickIds;  // every control a click on which may move the motor or write
    std::function<bool(CDialogExMid *)> workDone;
    std::function<bool(CDialogExMid *)> offOwed;
};

const PageKind kJog{
    "jog", 0x0807, CDlgAidJogMove::IDC_FORWARD,
    [] { return std::make_unique<CDlgAidJogMove>(); },
    [](CDialogExMid *p) { static_cast<CDlgAidJogMove *>(p)->EnableButton()->click(); },
    [](CDialogExMid *p) { return static_cast<CDlgAidJogMove *>(p)->JogState(); },
    [](CDialogExMid *p) { return static_cast<CDlgAidJogMove *>(p)->Indicator(true); },
    [](SimAids &a) { return a.Jog(); },
    "IDS_UsabilityJog_131",
    {CDlgAidJogMove::IDC_FORWARD, CDlgAidJogMove::IDC_REVERSE, CDlgAidJogMove::IDC_FORWARD_BUTTON,
     CDlgAidJogMove::IDC_REVERSE_BUTTON},
    [](CDialogExMid *p) { return static_cast<CDlgAidJogMove *>(p)->IsDriveWorkDone(); },
    [](CDialogExMid *p) { return static_cast<CDlgAidJogMove *>(p)->OffOwed(); }};

const PageKind kInertia{
    "inertia", 0x080C, CDlgAidInertia::IDC_FORWARD,
    [] { return std::make_unique<CDlgAidInertia>(); },
    [](CDialogExMid *p) { static_cast<CDlgAidInertia *>(p)->ServoButton()->click(); },
    [](CDialogExMid *p) { return static_cast<CDlgAidInertia *>(p)->RunState(); },
    [](CDialogExMid *p) { return static_cast<CDlgAidInertia *>(p)->Indicator(CDlgAidInertia::IDC_FORWARD); },
    [](SimAids &a) { return a.Inertia(); },
    "IDS_NewInertiaIdentifyDlg_15",
    {CDlgAidInertia::IDC_FORWARD, CDlgAidInertia::IDC_REVERSE, CDlgAidInertia::IDC_FORWARD_BUTTON,
     CDlgAidInertia::IDC_REVERSE_BUTTON, CDlgAidInertia::IDC_WRITE_GAUGE, CDlgAidInertia::IDC_WRITE_RESULT},
    [](CDialogExMid *p) { return static_cast<CDlgAidInertia *>(p)->IsDriveWorkDone(); },
    [](CDialogExMid *p) { return static_cast<CDlgAidInertia *>(p)->OffOwed(); }};

void PrintTo(const PageKind &k, std::ostream *os) { *os << k.name; }

class AidSafetyTest : public AidFixture, public ::testing::WithParamInterface<PageKind>
{
protected:
    // Each way a hold can end, with the page on and holding, after `makeBelief` has given it a
    // wrong idea of the link: the stop reaches the drive and no run command follows it.
    void CheckEveryEndStops(const std::function<void()> &makeBelief);
    void CheckLostLink(SimDrive::FaultKind kind);
    void HoldAndSilence(Clock::time_point *silent);
    bool OffSince(Clock::time_point t) const;
    Clock::time_point DriveBack();
    void ExpectOffAndNoRunSince(Clock::time_point back, Clock::time_point end = {});
    void SetUp() override
    {
        AidFixture::SetUp();
        // Short ramps: a motor the watchdog stopped comes to rest soon after.
        sim.Seed({{0x0606, 300}, {0x060A, 50}, {0x0233, 300}, {0x0234, 50}});
        OpenPage();
    }
    // A new page, shown, active and switched on.
    void OpenPage()
    {
        page.reset();
        page = Kind().make();
        page->Create(nullptr);
        page->show();
        page->activateWindow();
        PumpUntil([&] { return page->isActiveWindow(); }, 2000);
        SwitchOn();
        ASSERT_EQ(Kind().state(page.get()), 1);
        sim.ClearRequests();
    }
    // Switches on and waits for the drive's answer.
    void SwitchOn()
    {
        Kind().switchOn(page.get());
        PumpUntil([&] { return State() == 1; }, 10000);
    }
    // The first command written at or after `t`, once one came (or end()).
    std::vector<Stamped>::const_iterator AwaitCommandSince(const std::vector<Stamped> &c, Clock::time_point t) const
    {
        return std::find_if(c.begin(), c.end(), [&](const Stamped &s) { return s.at >= t; });
    }
    bool CommandSince(Clock::time_point t, int timeoutMs = 5000) const
    {
        return PumpUntil([&] {
            const auto c = Commands();
            return AwaitCommandSince(c, t) != c.end();
        }, timeoutMs);
    }
    void TearDown() override
    {
        page.reset();
        AidFixture::TearDown();
    }
    const PageKind &Kind() const { return GetParam(); }
    void Settle()
    {
        PumpUntil([&] { return Kind().workDone(page.get()); }, 10000);
        QCoreApplication::processEvents();
    }
    // A box that is up: a modal one, or the page's notice of its run.
    static QWidget *BoxUp()
    {
        if (QWidget *modal = QApplication::activeModalWidget())
            return modal;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName().startsWith(QStringLiteral("kvNotice:")))
                return w;
        return nullptr;
    }
    // Runs `act` once a box is up (inside the box's own loop when it is modal); `act` closes it.
    void WhenABoxIsUp(QTimer &watcher, std::function<void(QWidget *box)> act)
    {
        QObject::connect(&watcher, &QTimer::timeout, page.get(), [&watcher, act = std::move(act)] {
            QWidget *box = BoxUp();
            if (!box)
                return;
            watcher.stop();
            act(box);
        });
        watcher.start(20);
    }
    int State() const { return Kind().state(page.get()); }
    std::vector<Stamped> Commands() const { return WritesTo(Kind().reg); }
    // Holds the forward control with the mouse until the drive has heard the run command. Its
    // caller asserts on it: a hold that never began must end the test, not the helper alone.
    ::testing::AssertionResult HoldForward()
    {
        CKVProcessIndicator *fwd = Kind().forward(page.get());
        QTest::mousePress(fwd, Qt::LeftButton, {}, fwd->rect().center());
        if (State() != 2)
            return ::testing::AssertionFailure() << "the press left the page in state " << State();
        // Heard and taken: the drive's motor runs.
        if (!PumpUntil([&] {
                const auto c = Commands();
                return !c.empty() && c.back().value == 0x11 && Kind().motor(*aids).state == SimAids::Run::Forward;
            }))
            return ::testing::AssertionFailure() << "the drive's motor never ran forward on the hold";
        return ::testing::AssertionSuccess();
    }
    // Runs `f` inside a real modal box, which `f` may keep open while the GUI runs on; the box
    // is closed through itself afterwards.
    void WithModalBox(const std::function<void()> &f)
    {
        platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
        bool done = false;
        WhenModalUp<QDialog> user("the modal box", [&](QDialog &box) {
            f();
            box.reject();
        });
        QTimer::singleShot(0, page.get(), [&] {
            platform::Ui().MessageBox(QStringLiteral("modal"), QString(), MB_OK, page.get());
            done = true;
        });
        ASSERT_TRUE(PumpUntil([&] { return done; }, 60000)) << "the modal box did not close";
    }

    // The ways a hold ends, as a user makes them. `other` is a window that can take the focus.
    struct End
    {
        const char *what;
        std::function<void()> act;
    };
    End ReleaseInside()
    {
        return {"release inside", [this] {
                    CKVProcessIndicator *fwd = Kind().forward(page.get());
                    QTest::mouseRelease(fwd, Qt::LeftButton, {}, fwd->rect().center());
                }};
    }
    End ReleaseOutside()
    {
        return {"release outside",
                [this] { QTest::mouseRelease(Kind().forward(page.get()), Qt::LeftButton, {}, QPoint(-80, -80)); }};
    }
    End Deactivate(QWidget &other)
    {
        return {"window deactivated", [this, &other] {
                    other.show();
                    other.activateWindow();
                    PumpUntil([&] { return !page->isActiveWindow(); }, 5000);
                }};
    }
    End LeavePage() { return {"page left", [this] { platform::SendMessage(page.get(), UM_STOP_TIMER); }}; }
    End ClosePage() { return {"window closed", [this] { page->DestroyWindow(); }}; }

    std::unique_ptr<CDialogExMid> page;
};

// However a hold ends, the stop is sent in that moment (it is on its way, or in the drive's log,
// when the action that ended the hold returns), and only idle commands follow it.
TEST_P(AidSafetyTest, EveryEndOfAHoldStopsAtOnceAndNoRunCommandFollows)
{
    QWidget other;
    other.resize(100, 100);
    const End ends[] = {ReleaseInside(), ReleaseOutside(), Deactivate(other)};
    for (const End &e : ends) {
        SCOPED_TRACE(e.what);
        page->activateWindow();
        PumpUntil([&] { return page->isActiveWindow(); }, 2000);
        ASSERT_TRUE(HoldForward());
        const auto before = Clock::now();
        e.act();
        EXPECT_EQ(State(), 1);
        {
            // The worker's verdict first, the drive's log after it: a stop that the worker ends
            // between the two is then in the log, not missed by an earlier look.
            const bool idle = Kind().workDone(page.get());
            const auto c = Commands();
            EXPECT_TRUE(!idle || AwaitCommandSince(c, before) != c.end())
                << "the end of the hold sent the stop itself";
        }
        ASSERT_TRUE(CommandSince(before)) << "no stop";
        const auto c = Commands();
        const auto stop = AwaitCommandSince(c, before);
        EXPECT_EQ(stop->value, 1);
        // Past the next keep-alive tick (the worker sends in order): whatever was pending is not
        // a run command.
        ASSERT_TRUE(AwaitWritesSince(Kind().reg, before, 2)) << "the keep-alive stopped";
        for (const Stamped &s : Commands()) {
            if (s.at >= before) {
                EXPECT_EQ(s.value, 1);
            }
        }
        EXPECT_EQ(Kind().motor(*aids).state, SimAids::Run::Idle);
        other.hide();
        sim.ClearRequests();
    }
}

// A box that opens during a hold takes the window from it: the hold ends and the stop goes out.
TEST_P(AidSafetyTest, ABoxThatOpensDuringAHoldEndsIt)
{
    ASSERT_TRUE(HoldForward());
    const auto before = Clock::now();
    int stateInBox = -1;
    std::vector<Stamped> inBox;
    WithModalBox([&] {
        PumpUntil([&] { return State() == 1; }, 5000);
        stateInBox = State();
        PumpUntil([&] {
            const auto c = Commands();
            return std::any_of(c.begin(), c.end(), [&](const Stamped &s) { return s.at >= before && s.value == 1; });
        });
        inBox = Commands();
    });
    EXPECT_EQ(stateInBox, 1);
    // The run command may still be on its way once more (a try whose acknowledgement came late
    // on a loaded machine): the stop is what the box brings, and nothing runs after it.
    const auto stop =
        std::find_if(inBox.begin(), inBox.end(), [&](const Stamped &s) { return s.at >= before && s.value == 1; });
    ASSERT_NE(stop, inBox.end()) << "no stop";
    for (auto it = stop; it != inBox.end(); ++it)
        EXPECT_EQ(it->value, 1) << "a command after the stop";
}

// Jog mode (or the servo) stays on while a modal box is open: the keep-alive goes on and the
// drive's watchdog never trips.
TEST_P(AidSafetyTest, KeepAliveGoesOnWhileAModalBoxIsOpen)
{
    std::size_t during = 0;
    WithModalBox([&] {
        const std::size_t n = Commands().size();
        // Longer than the watchdog from the last write before the box.
        Idle(kWatchdogMs + kKeepAliveMs);
        during = Commands().size() - n;
    });
    EXPECT_GE(during, 2u) << "keep-alive writes while the box was open";
    EXPECT_EQ(Kind().motor(*aids).trips, 0);
    EXPECT_EQ(Kind().motor(*aids).state, SimAids::Run::Idle);
    EXPECT_EQ(State(), 1);
}

// The link goes away during a hold (a drive that falls silent, a device that vanishes): the
// page drops to off and says so, the drive's watchdog brings the motor to rest, and once the
// link is back the page's off, owed since the drop, reaches the drive: nothing else is sent by
// itself, and nothing starts again.
void AidSafetyTest::CheckLostLink(SimDrive::FaultKind kind)
{
    const bool gone = kind == SimDrive::FaultKind::DeviceGone;
    ASSERT_TRUE(HoldForward());
    ui->ClearCalls();
    UseProgramWindows();
    SimDrive::Fault f;
    f.kind = kind;
    f.persistent = true;
    sim.InjectFault(f);
    ASSERT_TRUE(PumpUntil([&] { return State() == 0; }, 15000));
    if (gone) {
        // A vanished device may first fail the keep-alive or first close the port: either is told.
        // It leaves nothing on the line that tells a keep-alive that failed from one a starved
        // machine never sent (the watchdog's gap).
        EXPECT_TRUE(HasBox(LoadLangString(Kind().lostKey)) ||
                    HasBox(CRunMachine::NoticeText(runstate::Notice::PortClosed, 0, QString())) ||
                    HasBox(CRunMachine::NoticeText(runstate::Notice::WatchdogGap, 0, QString())));
    } else {
        EXPECT_TRUE(ToldTheSilence(Kind().reg, LoadLangString(Kind().lostKey)));
    }
    // Watchdog, then the ramp down from the speed.
    EXPECT_TRUE(PumpUntil([&] { return Kind().motor(*aids).rpm == 0; }, SimAids::kWatchdogMs + 5000));
    EXPECT_EQ(Kind().motor(*aids).state, SimAids::Run::Off);

    // The link comes back.
    if (!gone) {
        ASSERT_TRUE(DrainSilentLine());
    }
    // The log is emptied while the drive still answers nothing: the page's next try of its owed
    // off may come at once when the drive is back, and must be in the log.
    sim.ClearRequests();
    sim.ClearFaults();
    if (gone) {
        sim.Stop();
        ASSERT_TRUE(sim.Start());
        sys.m_strDevicePath = QString::fromStdString(sim.SlavePath());
        ASSERT_TRUE(sys.ReopenPort());
        sys.m_bConnected = TRUE;
    }
    ASSERT_TRUE(PumpUntil([&] { return !Commands().empty(); }, 10000)) << "the owed off never came";
    EXPECT_TRUE(PumpUntil([&] { return !Kind().offOwed(page.get()); }, 10000)) << "the drive took the off";
    // Four keep-alive periods more: a page that would resume has done so by then.
    Idle(4 * int(CMotionRun::KeepAliveMs()));
    for (const int v : ValuesTo(Kind().reg))
        EXPECT_EQ(v, 0x41) << "only the owed off after the link came back: " << ::testing::PrintToString(ValuesTo(Kind().reg));
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(Kind().motor(*aids).state, SimAids::Run::Off);
}

// Holds forward, then makes the drive silent; `silent` is when the silence began.
void AidSafetyTest::HoldAndSilence(Clock::time_point *silent)
{
    ASSERT_TRUE(HoldForward());
    UseProgramWindows();
    SimDrive::Fault f;
    f.kind = SimDrive::FaultKind::Silence;
    f.persistent = true;
    *silent = Clock::now();
    sim.InjectFault(f);
}

bool AidSafetyTest::OffSince(Clock::time_point t) const
{
    const auto c = Commands();
    return std::any_of(c.begin(), c.end(), [&](const Stamped &s) { return s.at >= t && s.value == 0x41; });
}

// The drive answers again; returns the moment it does.
Clock::time_point AidSafetyTest::DriveBack()
{
    EXPECT_TRUE(DrainSilentLine());
    sim.ClearFaults();
    return Clock::now();
}

// After the drive came back: an off reached it (and, when `end` is given, one written at or after
// that), and no run command since.
void AidSafetyTest::ExpectOffAndNoRunSince(Clock::time_point back, Clock::time_point end)
{
    EXPECT_TRUE(PumpUntil([&] { return OffSince(back); }, 10000)) << "no off after the drive came back";
    if (end != Clock::time_point()) {
        EXPECT_TRUE(PumpUntil([&] { return OffSince(end); }, 10000)) << "the end of the hold wrote no off";
    }
    // Past further keep-alive periods: a run command on its way would be in the log by now.
    Idle(3 * int(CMotionRun::KeepAliveMs()));
    for (const Stamped &s : Commands()) {
        if (s.at >= back) {
            EXPECT_TRUE(s.value != 0x11 && s.value != 0x21) << "a run command after the drive came back";
        }
    }
    EXPECT_NE(Kind().motor(*aids).state, SimAids::Run::Forward);
}

// The user's path through a silence: the hold goes on while the drive falls silent, the page
// drops to off and its off goes unanswered, the drive answers again; then the hold ends, each
// way it can. The owed off reaches the drive once it is back, the end itself writes the off,
// and no run word follows.
TEST_P(AidSafetyTest, EveryEndOfAHoldAfterASilenceWritesTheOffOnceTheDriveIsBack)
{
    QWidget other;
    other.resize(100, 100);
    const End ends[] = {ReleaseInside(), Deactivate(other), LeavePage(), ClosePage()};
    bool first = true;
    for (const End &e : ends) {
        SCOPED_TRACE(e.what);
        if (!first)
            OpenPage();
        first = false;
        ui->ClearCalls();
        Clock::time_point silent;
        ASSERT_NO_FATAL_FAILURE(HoldAndSilence(&silent));
        ASSERT_TRUE(PumpUntil([&] { return State() == 0; }, 15000)) << "never dropped to off";
        EXPECT_TRUE(ToldTheSilence(Kind().reg, LoadLangString(Kind().lostKey)));
        ASSERT_TRUE(PumpUntil([&] { return OffSince(silent); }, 15000)) << "no off went out in the silence";
        EXPECT_TRUE(Kind().offOwed(page.get()));
        const auto back = DriveBack();
        const auto end = Clock::now();
        e.act();
        ExpectOffAndNoRunSince(back, end);
        Settle();
        other.hide();
    }
}

// As a user meets it: the page's box about the lost link takes the window while the button is
// still held, which ends the hold while the drive is silent, and its off goes unanswered; the
// user lets go of the button once the drive is back and the box closed. The off reaches the
// drive after it came back, and the release writes it once more.
TEST_P(AidSafetyTest, AReleaseAfterTheLostLinkBoxAndTheDrivesReturnWritesTheOff)
{
    platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
    Clock::time_point silent, back;
    bool closed = false;
    QTimer watcher;
    ASSERT_NO_FATAL_FAILURE(HoldAndSilence(&silent));
    // The box runs its own loop inside the page's handler: the drive comes back and the box is
    // closed from within it.
    WhenABoxIsUp(watcher, [&](QWidget *box) {
        EXPECT_EQ(State(), 0);
        EXPECT_TRUE(PumpUntil([&] { return OffSince(silent); }, 15000)) << "no off went out in the silence";
        back = DriveBack();
        box->close();
        closed = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return closed; }, 30000)) << "no box about the lost link";
    const auto release = Clock::now();
    CKVProcessIndicator *fwd = Kind().forward(page.get());
    QTest::mouseRelease(fwd, Qt::LeftButton, {}, fwd->rect().center());
    ExpectOffAndNoRunSince(back, release);
}

// The same through the window system, press and release as the windowing layer hands them over:
// the lost-link box comes up while the button is held, and the off reaches the drive as soon as
// it is back. The owed off's retry runs on the keep-alive's tick, an event of the GUI thread:
// while the test holds that thread after the release, no tick can run, so an off that reaches
// the drive meanwhile was written by the end of the hold.
TEST_P(AidSafetyTest, ARealReleaseBehindTheLostLinkBoxWritesTheOffAtOnce)
{
    constexpr int kLongKeepAliveMs = 4000;
    CMotionRun::SetKeepAliveMs(kLongKeepAliveMs);
    aids->SetWatchdogMs(3 * kLongKeepAliveMs);
    OpenPage();
    platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
    QWindow *window = page->windowHandle();
    ASSERT_TRUE(window);
    CKVProcessIndicator *fwd = Kind().forward(page.get());
    const QPoint at = fwd->mapTo(page.get(), fwd->rect().center());
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    ASSERT_EQ(State(), 2);
    ASSERT_TRUE(QGuiApplication::mouseButtons() & Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return Kind().motor(*aids).state == SimAids::Run::Forward; }, 3 * kLongKeepAliveMs));

    Clock::time_point release;
    bool offByTheRelease = false;
    UseProgramWindows();
    SimDrive::Fault f;
    f.kind = SimDrive::FaultKind::Silence;
    f.persistent = true;
    sim.InjectFault(f);
    QTimer watcher;
    WhenABoxIsUp(watcher, [&](QWidget *box) {
        DriveBack();
        release = Clock::now();
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        // No events run here; the bound is a hang guard.
        for (int waited = 0; waited < 30000 && !offByTheRelease; waited += 2) {
            offByTheRelease = OffSince(release);
            if (!offByTheRelease)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(PumpUntil([&] { return !Kind().offOwed(page.get()); }, 10000)) << "the drive took the off";
        box->close();
    });
    ASSERT_TRUE(PumpUntil([&] { return !watcher.isActive(); }, 6 * kLongKeepAliveMs)) << "no box about the lost link";
    PumpUntil([&] { return BoxUp() == nullptr; }, 5000);
    EXPECT_TRUE(offByTheRelease) << "the off waited for the next retry";
    for (const Stamped &s : Commands()) {
        if (s.at >= release) {
            EXPECT_NE(s.value, 0x11) << "a run command after the release";
        }
    }
}

// An off the drive keeps refusing is owed for as long as it takes (here, more rounds than two
// minutes at the full period hold): it is sent again round after round, and when the drive
// finally takes it, the box that said it was not confirmed says so.
TEST_P(AidSafetyTest, AnOwedOffIsSentUntilTakenHoweverLongAndTheBoxFollows)
{
    ASSERT_TRUE(HoldForward());
    ui->ClearCalls();
    CRunMachine::SetRetryMs(1);
    Fail(std::uint16_t(Kind().reg), true, 0x26);
    ASSERT_TRUE(PumpUntil([&] { return Kind().offOwed(page.get()); }, 10000));
    EXPECT_TRUE(HasBox(CRunMachine::NoticeText(runstate::Notice::Refused, SimDrive::kExRefused, QString())));
    const auto offs = [&] {
        const auto v = ValuesTo(Kind().reg);
        return std::count(v.begin(), v.end(), 0x41);
    };
    ASSERT_TRUE(PumpUntil([&] { return offs() > 300; }, 30000)) << "the owed off stopped after " << offs();
    sim.ClearFaults();
    ASSERT_TRUE(PumpUntil([&] { return !Kind().offOwed(page.get()); }, 5000));
    EXPECT_EQ(LastOf(ui->Calls()).kind, platform::ScriptedUiServices::Kind::NoticeUpdate);
    // Under the refusal that ended the run, which the box still names.
    EXPECT_EQ(LastOf(ui->Calls()).text, CRunMachine::NoticeText(runstate::Notice::Refused, SimDrive::kExRefused, QString()) +
                                            QLatin1Char('\n') + CRunMachine::NoticeText(runstate::Notice::Confirmed, 0, QString()));
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(Kind().motor(*aids).state, SimAids::Run::Off);
}

TEST_P(AidSafetyTest, ASilentDriveEndsInOffAndNothingResumes)
{
    CheckLostLink(SimDrive::FaultKind::Silence);
}

TEST_P(AidSafetyTest, AVanishedDeviceEndsInOffAndNothingResumes)
{
    CheckLostLink(SimDrive::FaultKind::DeviceGone);
}

// A keep-alive the silent drive leaves unanswered is a lost link: the page says so, and only that,
// and drops to off. The reply windows are the patient ones and the keep-alive period and the
// drive's watchdog long: however starved the machine, the first keep-alive after the last
// acknowledged command leaves well inside the watchdog, so no gap can be the right notice. On the
// jog page, where the keep-alive is the only drive work of a hold (the inertia page's polls share
// the link with it, and on a busy machine may hold it back past a long period's watchdog).
class LostLinkTest : public AidSafetyTest
{
};

TEST_P(LostLinkTest, AnUnansweredKeepAliveIsALostLinkAndThePageGoesOff)
{
    constexpr int kLongKeepAliveMs = 2000;
    CMotionRun::SetKeepAliveMs(kLongKeepAliveMs);
    aids->SetWatchdogMs(3 * kLongKeepAliveMs);
    OpenPage();
    ASSERT_TRUE(HoldForward());
    ui->ClearCalls();
    SimDrive::Fault f;
    f.kind = SimDrive::FaultKind::Silence;
    f.persistent = true;
    sim.InjectFault(f);
    ASSERT_TRUE(PumpUntil([&] { return State() == 0; }, 10 * kLongKeepAliveMs)) << "never dropped to off";
    EXPECT_EQ(BoxTexts(), std::vector<QString>{LoadLangString(Kind().lostKey)});
    EXPECT_TRUE(Kind().offOwed(page.get()));
    // Once the drive answers again its log holds every request the page sent in the silence.
    sim.ClearFaults();
    ASSERT_TRUE(PumpUntil([&] { return !Kind().offOwed(page.get()); }, 30000)) << "the drive took the off";
    bool keepAliveUnanswered = false;
    for (const SimDrive::Request &r : sim.Requests()) {
        const auto &b = r.bytes;
        if (b.size() == 8 && b[1] == 0x26 && ((b[2] << 8) | b[3]) == Kind().reg && ((b[4] << 8) | b[5]) == 0x11)
            keepAliveUnanswered = keepAliveUnanswered || r.repliedAt == Clock::time_point();
    }
    EXPECT_TRUE(keepAliveUnanswered) << "no keep-alive went out into the silence";
    EXPECT_EQ(State(), 0);
    // The box keeps why the run ended: the drive's confirmation of the stop joins it.
    EXPECT_EQ(LastOf(ui->Calls()).text, LoadLangString(Kind().lostKey) + QLatin1Char('\n') +
                                            CRunMachine::NoticeText(runstate::Notice::Confirmed, 0, QString()));
}

// The page's own idea of the link may be wrong while the drive still answers: a status flag that
// says offline, a link flag that says down, or a keep-alive that failed once and dropped the page
// to off. However the hold then ends, the stop reaches the drive.
void AidSafetyTest::CheckEveryEndStops(const std::function<void()> &makeBelief)
{
    QWidget other;
    other.resize(100, 100);
    // Each end with the command it sends while the page is on.
    const std::pair<End, int> ends[] = {
        {ReleaseInside(), 1}, {ReleaseOutside(), 1}, {Deactivate(other), 1}, {LeavePage(), 0x41}};
    for (const auto &[e, stopWhenOn] : ends) {
        SCOPED_TRACE(e.what);
        flags.m_bOnline = TRUE;
        sys.m_bConnected = TRUE;
        other.hide();
        page->activateWindow();
        PumpUntil([&] { return page->isActiveWindow(); }, 2000);
        if (State() == 0)
            SwitchOn();
        ASSERT_EQ(State(), 1);
        ASSERT_TRUE(HoldForward());
        // From before the belief: a page it dropped to off sent its off then, which may have
        // reached the drive before the end (the end then has nothing left to send).
        const auto before = Clock::now();
        makeBelief();
        const bool dropped = State() == 0;
        e.act();
        ASSERT_TRUE(CommandSince(before)) << "no stop";
        Settle();
        // The drive logs a request when it reads it: a run command the hold had already on the
        // line at the release may be logged just after it, and the stop follows it; the
        // keep-alives a drive refused went before a dropped page's off.
        const auto notRun = [](const Stamped &s) { return s.value != 0x11; };
        ASSERT_TRUE(PumpUntil([&] {
            const auto c = Commands();
            return std::any_of(AwaitCommandSince(c, before), c.end(), notRun);
        }, 5000)) << "no stop";
        const auto c = Commands();
        auto stop = AwaitCommandSince(c, before);
        if (dropped)
            stop = std::find_if(stop, c.end(), notRun);
        else if (stop->value == 0x11)
            ++stop;
        // A page that dropped to off stops with the off command, which also wakes nothing up.
        EXPECT_EQ(stop->value, dropped ? 0x41 : stopWhenOn);
        for (auto it = stop; it != c.end(); ++it)
            EXPECT_NE(it->value, 0x11) << "a run command after the stop";
        // A dropped page's off may have gone out while the drive still refused (a loaded machine
        // is slower to clear the refusal than the page to send it): then it is owed, and its
        // next try stops the motor.
        EXPECT_TRUE(PumpUntil([&] { return Kind().motor(*aids).state != SimAids::Run::Forward; }))
            << "the motor still runs forward";
        ui->ClearCalls();
        sim.ClearRequests();
    }
    flags.m_bOnline = TRUE;
    sys.m_bConnected = TRUE;
}

TEST_P(AidSafetyTest, AHoldEndsWithAStopWhenTheOnlineFlagSaysOffline)
{
    CheckEveryEndStops([&] { flags.m_bOnline = FALSE; });
}

TEST_P(AidSafetyTest, AHoldEndsWithAStopWhenTheLinkFlagSaysDown)
{
    CheckEveryEndStops([&] { sys.m_bConnected = FALSE; });
}

TEST_P(AidSafetyTest, AHoldEndsWithAStopWhenAFailedKeepAliveDroppedThePageToOff)
{
    // The drive refuses every try of a keep-alive (quicker to fail than a silent drive, whose
    // tries each wait out the reply window), then answers again.
    CheckEveryEndStops([&] {
        Fail(std::uint16_t(Kind().reg), true, 0x26);
        ASSERT_TRUE(PumpUntil([&] { return State() == 0; }, 15000));
        sim.ClearFaults();
    });
}

// Another user of the link holds it during a hold, each time longer than a keep-alive waits for
// it: a busy link is not a lost one, and the release's stop goes out as soon as the link frees,
// before anyone else takes it. The holds are longer than a keep-alive waits, yet far shorter
// than the watchdog.
TEST_P(AidSafetyTest, ABusyLinkIsNotLostAndTheStopGoesFirstWhenItFrees)
{
    OpenPage();
    ASSERT_TRUE(HoldForward());
    ui->ClearCalls();
    std::atomic<bool> quit{false};
    std::mutex freedLock;
    std::vector<Clock::time_point> freed;
    const auto hold = std::chrono::milliseconds(CSysParam::kBoundedLinkWaitMs + 50);
    std::thread holder([&] {
        while (!quit) {
            if (!sys.AcquireLink(CSysParam::LinkWait::Block))
                continue;
            // Once the test has seen the stop, the last hold need not be waited out.
            const auto end = Clock::now() + hold;
            while (!quit && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            {
                std::lock_guard g(freedLock);
                freed.push_back(Clock::now());
            }
            sys.m_csSerial.unlock();
        }
    });
    // Several keep-alive ticks find the link taken (each waits for it as long as a user's
    // command would, then gives up for this tick): two holds go by. The release comes a third
    // into the next hold, well away from its end, when the link might be free for anyone.
    const auto holdsEnded = [&] {
        std::lock_guard g(freedLock);
        return freed.size();
    };
    ASSERT_TRUE(PumpUntil([&] { return holdsEnded() >= 2; }, 10000));
    Idle(int(hold.count()) / 3);
    EXPECT_EQ(State(), 2);
    EXPECT_FALSE(HasBox(LoadLangString(Kind().lostKey)));
    const auto before = Clock::now();
    CKVProcessIndicator *fwd = Kind().forward(page.get());
    QTest::mouseRelease(fwd, Qt::LeftButton, {}, fwd->rect().center());
    EXPECT_TRUE(CommandSince(before));
    quit = true;
    holder.join();
    EXPECT_EQ(State(), 1);
    const auto c = Commands();
    const auto stop = std::find_if(c.begin(), c.end(), [&](const Stamped &s) { return s.at >= before; });
    ASSERT_NE(stop, c.end()) << "no stop";
    EXPECT_EQ(stop->value, 1);
    // The stop came in the first free moment after the release: the other user freed the link
    // at most once between the release and the stop (the end of the hold it was in).
    std::lock_guard g(freedLock);
    const auto frees = std::count_if(freed.begin(), freed.end(), [&](auto t) { return t >= before && t <= stop->at; });
    EXPECT_LE(frees, 1) << "the stop waited behind another hold";
    for (auto it = c.begin(); it != c.end(); ++it) {
        if (it->at >= before) {
            EXPECT_EQ(it->value, 1) << "a run command after the release";
        }
    }
    EXPECT_FALSE(HasBox(LoadLangString(Kind().lostKey)));
}

// Only the left button acts: right and middle clicks (and double clicks) on the round controls,
// the hold buttons and the result write start nothing and write nothing.
TEST_P(AidSafetyTest, RightAndMiddleClicksSendNothing)
{
    sim.ClearRequests();
    for (int id : Kind().clickIds) {
        QWidget *w = platform::FindCtrl(page.get(), id);
        ASSERT_NE(w, nullptr) << id;
        for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
            SCOPED_TRACE(std::to_string(id) + (b == Qt::RightButton ? " right" : " middle"));
            QTest::mousePress(w, b, {}, w->rect().center());
            EXPECT_EQ(State(), 1);
            QTest::mouseRelease(w, b, {}, w->rect().center());
            user_input::DoubleClickEvent(w, b, w->rect().center());
            EXPECT_EQ(State(), 1);
        }
    }
    const auto clicked = Clock::now();
    // Past two keep-alive writes (the first may have been on its way before the clicks): a run
    // command started by any of the clicks would be out by now.
    ASSERT_TRUE(AwaitWritesSince(Kind().reg, clicked, 2)) << "the keep-alive stopped";
    for (const Write &wr : Writes())
        EXPECT_TRUE(wr.first == Kind().reg && wr.second == 1) << "wrote " << wr.first << " = " << wr.second;
    EXPECT_TRUE(ui->Calls().empty());
    EXPECT_EQ(Kind().motor(*aids).state, SimAids::Run::Idle);
}

INSTANTIATE_TEST_SUITE_P(Pages, AidSafetyTest, ::testing::Values(kJog, kInertia),
                         [](const ::testing::TestParamInfo<PageKind> &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Pages, LostLinkTest, ::testing::Values(kJog),
                         [](const ::testing::TestParamInfo<PageKind> &info) { return std::string(info.param.name); });

}  // namespace
