// Keys, the wheel and double-clicks on the pages that move the motor, as a user gives them to the
// page on screen: whatever the user clicked before and whatever box came up, Return, Enter and
// Space start nothing; the wheel turns only a control the user gave focus; a double-click on a
// button that changes its meaning is one click. The simulated drive's request log judges.
#include "AidFixture.h"

#include "Wnds/auxFunction/DlgAidInertia.h"
#include "Wnds/auxFunction/DlgAidJogMove.h"
#include "Wnds/auxFunction/DlgAidMagCalibration.h"
#include "Wnds/auxFunction/InertiaParams.h"
#include "Wnds/auxFunction/SetXBQ.h"
#include "controls/ListCtrlUsabilityJog.h"
#include "platform/ControlId.h"
#include "platform/InputRules.h"
#include "platform/LanguageConf.h"
#include "support/FirstLast.h"
#include "support/InputClock.h"
#include "support/ModalBox.h"
#include "support/UserInput.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <string>

namespace {

// Registers whose writes start motion, switch the servo or change the drive's settings; an off
// still owed to the drive may go out again, and is no key's doing.
struct Watched
{
    int reg;
    const char *what;
    int harmless = -1;
};

class MotionInputTest : public AidFixture
{
public:
    // The cases' steps take the fixture as a user's session.
    using AidFixture::aids;
    using AidFixture::BoxTexts;
    using AidFixture::HasBox;
    using AidFixture::PumpUntil;
    using AidFixture::sim;

    void TearDown() override
    {
        if (page)
            page->DestroyWindow();
        page.reset();
        AidFixture::TearDown();
    }

    template <class Page>
    Page *Show(std::unique_ptr<Page> p)
    {
        Page *raw = p.get();
        page = std::move(p);
        page->Create(nullptr);
        page->show();
        QApplication::setActiveWindow(page.get());
        page->activateWindow();
        PumpUntil([&] { return page->isActiveWindow(); }, 5000);
        Drain();
        return raw;
    }
    // Lets the page's drive work end and its results arrive.
    void Drain()
    {
        PumpUntil([&] { return !page->AnyWorkerBusy(); }, 15000);
        QTest::qWait(50);
        QCoreApplication::processEvents();
    }
    // A user's deliberate click through the window system's press and release: a double-click's
    // interval after anything before it, and as long before the next.
    void Click(QWidget *w)
    {
        inputClock.PastDoubleClick();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
        inputClock.PastDoubleClick();
    }
    // Both presses at one reading of the input clock, however long the machine takes between them.
    void DoubleClick(QWidget *w)
    {
        inputClock.PastDoubleClick();
        user_input::DoubleClick(w);
    }
    // A box comes up over the page and the user closes it with its button.
    void BoxClosedByItsButton()
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("box"), QStringLiteral("done"), QMessageBox::Ok,
                        page.get());
        {
            WhenModalUp<QMessageBox> user("the box over the page",
                                          [](QMessageBox &up) { up.button(QMessageBox::Ok)->click(); });
            box.exec();
        }
        // The page is the active window again, as the window manager makes it.
        QApplication::setActiveWindow(page.get());
        PumpUntil([&] { return page->isActiveWindow(); }, 5000);
        QCoreApplication::processEvents();
    }
    // Return, Enter and Space to whatever has the focus now (the page when nothing has).
    void PressKeys()
    {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            QWidget *target = QApplication::focusWidget();
            if (!target || target->window() != page.get())
                target = page.get();
            QTest::keyClick(target, key);
            QCoreApplication::processEvents();
        }
    }
    // The writes of the watched registers from request `from` on, as "register=value".
    std::vector<std::string> WritesTo(const std::vector<Watched> &regs, std::size_t from) const
    {
        std::vector<std::string> found;
        const auto requests = sim.Requests();
        for (std::size_t i = from; i < requests.size(); ++i) {
            const auto &b = requests[i].bytes;
            if (b.size() < 6 || (b[1] != 0x26 && b[1] != 0x20))
                continue;
            const int reg = (b[2] << 8) | b[3];
            const int value = (b[4] << 8) | b[5];
            for (const Watched &w : regs)
                if (reg == w.reg && !(b[1] == 0x26 && value == w.harmless))
                    found.push_back(QString::asprintf("%s 0x%04X=0x%04X", w.what, reg, value).toStdString());
        }
        return found;
    }
    static QPushButton *Button(QWidget *page, int id)
    {
        return qobject_cast<QPushButton *>(platform::FindCtrl(page, id));
    }

    // The gaps between presses are the test's, not the time a loaded machine took.
    TestInputClock inputClock;
    std::unique_ptr<CDialogExMid> page;
};

// The jog command word; Return in the speed box applies the box's value by design.
const std::vector<Watched> kJogCommand = {{0x0807, "jog command", CMotionRun::kCmdOff}};
const std::vector<Watched> kJogRegs = {
    {0x0807, "jog command", CMotionRun::kCmdOff}, {0x0606, "jog speed"}, {0x060A, "jog accel"}};
const std::vector<Watched> kInertiaRegs = {{0x080C, "run command", CMotionRun::kCmdOff}, {0x0201, "tuning mode"}, {0x0202, "rigidity"},
                                           {0x0204, "speed gain"}, {0x0230, "inertia ratio"}};
const std::vector<Watched> kPoleRegs = {{0x0809, "pole start"}, {0x0803, "pole step"}};
const std::vector<Watched> kNotchRegs = {{0x090C, "notch 1"}, {0x090F, "notch 2"}};

// After the buttons a user clicks on each motion page, and a box closed by its button, neither
// Return, Enter nor Space reaches the drive: the buttons that clicked keep or lose focus as the
// page goes on, but no motion control answers a key, and none is a default button.
TEST_F(MotionInputTest, KeysAfterButtonsAndBoxesStartNothing)
{
    struct Case
    {
        const char *what;
        std::function<QWidget *(MotionInputTest &)> open;   // shows the page, answers its window
        std::function<void(MotionInputTest &, QWidget *)> clicks;
        std::vector<Watched> regs;
    };
    const Case cases[] = {
        {"jog: switched on and off",
         [](MotionInputTest &t) { return t.Show(std::make_unique<CDlgAidJogMove>()); },
         [](MotionInputTest &t, QWidget *p) {
             auto *jog = static_cast<CDlgAidJogMove *>(p);
             t.Click(jog->EnableButton());
             t.Drain();
             EXPECT_EQ(jog->JogState(), 1);
             t.Click(jog->EnableButton());
             t.Drain();
             EXPECT_EQ(jog->JogState(), 0);
         },
         kJogCommand},
        {"inertia: parameters read and written",
         [](MotionInputTest &t) { return t.Show(std::make_unique<CDlgAidInertia>()); },
         [](MotionInputTest &t, QWidget *p) {
             t.sim.Seed({{0x0201, 1}, {0x0202, 12}, {0x0204, 400}, {0x0205, 2000}, {0x0230, 350}, {0x0232, 0},
                         {0x0233, 500}, {0x0234, 100}, {0x0235, 200}});
             t.Click(Button(p, CDlgAidInertia::IDC_READ));
             t.Drain();
             t.Click(Button(p, CDlgAidInertia::IDC_WRITE));
             t.Drain();
             EXPECT_TRUE(t.HasBox(LoadLangString(QStringLiteral("IDS_NewInertiaParaSetDlg_33"))))
                 << ::testing::PrintToString(t.BoxTexts());
             EXPECT_FALSE(platform::IsMotionControl(QApplication::focusWidget()));
         },
         kInertiaRegs},
        {"inertia: servo switched on and off",
         [](MotionInputTest &t) { return t.Show(std::make_unique<CDlgAidInertia>()); },
         [](MotionInputTest &t, QWidget *p) {
             auto *inertia = static_cast<CDlgAidInertia *>(p);
             t.Click(inertia->ServoButton());
             t.Drain();
             EXPECT_EQ(inertia->ServoButton()->text(), QStringLiteral("Servo Off"));
             t.Click(inertia->ServoButton());
             t.Drain();
             EXPECT_EQ(inertia->ServoButton()->text(), QStringLiteral("Servo On"));
         },
         kInertiaRegs},
        {"pole angle: identification run",
         [](MotionInputTest &t) {
             SimAids::PoleOptions pole;
             pole.step1Ms = 5;
             pole.step2Ms = 5;
             t.aids->SetPole(pole);
             auto p = std::make_unique<CDlgAidMagCalibration>();
             p->m_nCycleMs = 10;
             return t.Show(std::move(p));
         },
         [](MotionInputTest &t, QWidget *p) {
             auto *pole = static_cast<CDlgAidMagCalibration *>(p);
             t.Click(pole->StartButton());
             EXPECT_TRUE(t.PumpUntil([&] { return !pole->IsRunning(); }, 20000));
         },
         kPoleRegs},
        {"notch: written",
         [](MotionInputTest &t) { return t.Show(std::make_unique<CSetXBQ>()); },
         [](MotionInputTest &t, QWidget *p) {
             t.Click(Button(p, CSetXBQ::IDC_WRITE));
             t.Drain();
         },
         kNotchRegs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget *p = c.open(*this);
        ui->ClearCalls();
        c.clicks(*this, p);
        BoxClosedByItsButton();
        const std::size_t mark = sim.Requests().size();
        PressKeys();
        Drain();
        QTest::qWait(3 * kKeepAliveMs);
        EXPECT_EQ(WritesTo(c.regs, mark), std::vector<std::string>{}) << "a key reached the drive";
        page->DestroyWindow();
        page.reset();
    }
}

// The wheel over a list, spin box or slider the user did not give focus changes nothing; once
// the user clicked it, the same wheel turns it.
TEST_F(MotionInputTest, WheelTurnsOnlyAFocusedControl)
{
    struct Case
    {
        const char *what;
        std::function<QWidget *(MotionInputTest &)> open;
        std::function<QWidget *(QWidget *)> control;
        std::function<int(QWidget *)> value;
        std::vector<Watched> regs;
        int delta;  // a notch the way the control can go from where it stands
    };
    const auto combo = [](int id) {
        return [id](QWidget *p) -> QWidget * { return static_cast<CDlgAidInertia *>(p)->Combo(id); };
    };
    const auto comboValue = [](QWidget *w) { return static_cast<QComboBox *>(w)->currentIndex(); };
    const auto slider = [](bool speed) {
        return [speed](QWidget *p) -> QWidget * { return static_cast<CDlgAidJogMove *>(p)->Gauge(speed); };
    };
    const auto sliderValue = [](QWidget *w) { return static_cast<QSlider *>(w)->value(); };
    const auto jog = [](MotionInputTest &t) { return t.Show(std::make_unique<CDlgAidJogMove>()); };
    const auto inertia = [](MotionInputTest &t) {
        QWidget *p = t.Show(std::make_unique<CDlgAidInertia>());
        static_cast<CDlgAidInertia *>(p)->Combo(CDlgAidInertia::IDC_TUNE_MODE)->setCurrentIndex(0);
        static_cast<CDlgAidInertia *>(p)->Combo(CDlgAidInertia::IDC_CMD_TYPE)->setCurrentIndex(0);
        return p;
    };
    const Case cases[] = {
        {"jog speed slider", jog, slider(true), sliderValue, kJogRegs, 120},
        {"jog acceleration slider", jog, slider(false), sliderValue, kJogRegs, 120},
        {"inertia tuning mode", inertia, combo(CDlgAidInertia::IDC_TUNE_MODE), comboValue, kInertiaRegs, -120},
        {"inertia command type", inertia, combo(CDlgAidInertia::IDC_CMD_TYPE), comboValue, kInertiaRegs, -120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget *p = c.open(*this);
        QWidget *w = c.control(p);
        ASSERT_TRUE(w);
        // Focus elsewhere on the page, as after the user typed in a box.
        if (auto *other = p->findChild<QLineEdit *>())
            other->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(w->hasFocus());
        const int before = c.value(w);
        const std::size_t mark = sim.Requests().size();
        user_input::Wheel(w, 3, c.delta);
        Drain();
        EXPECT_EQ(c.value(w), before) << "the wheel turned a control the user never aimed at";
        EXPECT_EQ(WritesTo(c.regs, mark), std::vector<std::string>{});
        EXPECT_FALSE(w->hasFocus()) << "the wheel gave it focus";
        user_input::ClickToFocus(w);
        Drain();
        ASSERT_TRUE(w->hasFocus());
        const int clicked = c.value(w);
        user_input::Wheel(w, 3, c.delta);
        Drain();
        EXPECT_NE(c.value(w), clicked) << "a control the user clicked follows the wheel";
        page->DestroyWindow();
        page.reset();
    }
}

// A double-click on a button that switches the servo is one click: the drive's last run-command
// word is the one the first click meant. Two deliberate clicks further apart both act.
TEST_F(MotionInputTest, DoubleClickOnAServoSwitchIsOneClick)
{
    struct Case
    {
        const char *what;
        std::function<QWidget *(MotionInputTest &)> open;
        std::function<QPushButton *(QWidget *)> button;
        std::function<bool(QWidget *)> on;
        int reg;
        QString offCaption;  // what the switch says while the drive is on: a press on it is an off
    };
    const Case cases[] = {
        {"jog switch", [](MotionInputTest &t) { return t.Show(std::make_unique<CDlgAidJogMove>()); },
         [](QWidget *p) { return static_cast<CDlgAidJogMove *>(p)->EnableButton(); },
         [](QWidget *p) { return static_cast<CDlgAidJogMove *>(p)->JogState() != 0; }, 0x0807,
         TrText(QStringLiteral("使能OFF"))},
        {"inertia servo", [](MotionInputTest &t) { return t.Show(std::make_unique<CDlgAidInertia>()); },
         [](QWidget *p) { return static_cast<CDlgAidInertia *>(p)->ServoButton(); },
         [](QWidget *p) { return static_cast<CDlgAidInertia *>(p)->RunState() != 0; }, 0x080C,
         QStringLiteral("Servo Off")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget *p = c.open(*this);
        QPushButton *b = c.button(p);
        // Off: a double-click switches on and stays on. That is while the switch still says "on"
        // at the second press; a drive that took the on and said so before the second press came
        // (its answer handled in the events between the two presses) has made it an off switch by
        // then, and a press toward off is never dropped.
        bool offAtSecondPress = false;
        inputClock.PastDoubleClick();
        user_input::DoubleClick(b, QPoint(-1, -1), [&] { offAtSecondPress = b->text() == c.offCaption; });
        Drain();
        ASSERT_FALSE(ValuesTo(c.reg).empty());
        if (!offAtSecondPress) {
            EXPECT_TRUE(c.on(p));
            EXPECT_EQ(LastOf(ValuesTo(c.reg)), CMotionRun::kCmdIdle);
        } else {
            EXPECT_FALSE(c.on(p));
            EXPECT_EQ(LastOf(ValuesTo(c.reg)), CMotionRun::kCmdOff);
            Click(b);
            Drain();
            ASSERT_TRUE(c.on(p));
        }
        // On: a double-click switches off and stays off, no on after the off. A keep-alive
        // already on the line when the user clicked (a loaded machine's timing) is no answer to
        // the click.
        sim.ClearRequests();
        const auto clicked = SimAids::Clock::now();
        DoubleClick(b);
        Drain();
        QTest::qWait(3 * kKeepAliveMs);
        EXPECT_FALSE(c.on(p));
        std::vector<int> afterClick;
        for (const Stamped &w : AidFixture::WritesTo(c.reg))
            if (w.at >= clicked)
                afterClick.push_back(w.value);
        // The drive logs a request when it reads it: that keep-alive may be logged just after
        // the click, ahead of the off.
        if (afterClick.size() > 1 && afterClick.front() == CMotionRun::kCmdIdle)
            afterClick.erase(afterClick.begin());
        EXPECT_EQ(afterClick, std::vector<int>{CMotionRun::kCmdOff});
        // Two deliberate clicks further apart: on, then off.
        sim.ClearRequests();
        Click(b);
        Drain();
        EXPECT_TRUE(c.on(p));
        Click(b);
        Drain();
        EXPECT_FALSE(c.on(p));
        ASSERT_FALSE(ValuesTo(c.reg).empty());
        EXPECT_EQ(FirstOf(ValuesTo(c.reg)), CMotionRun::kCmdIdle);
        EXPECT_EQ(LastOf(ValuesTo(c.reg)), CMotionRun::kCmdOff);
        page->DestroyWindow();
        page.reset();
    }
}

// A double-click on a command that talks to the drive sends it once.
TEST_F(MotionInputTest, DoubleClickOnADriveCommandSendsItOnce)
{
    sim.Seed({{0x090C, 1200}, {0x090D, 5}, {0x090E, 40}, {0x090F, 3000}, {0x0910, 7}, {0x0911, 60}});
    QWidget *p = Show(std::make_unique<CSetXBQ>());
    sim.ClearRequests();
    DoubleClick(Button(p, CSetXBQ::IDC_WRITE));
    Drain();
    EXPECT_EQ(RequestsTo(0x26, 0x090C), 1u);
    EXPECT_EQ(RequestsTo(0x26, 0x0911), 1u);
}

// A double-click on the pole-angle start starts one run, even when the run is over before the
// second click comes (a short run frees the button again within a double-click's interval).
TEST_F(MotionInputTest, DoubleClickOnThePoleStartStartsOneRun)
{
    SimAids::PoleOptions options;
    options.step1Ms = 5;
    options.step2Ms = 5;
    aids->SetPole(options);
    auto made = std::make_unique<CDlgAidMagCalibration>();
    made->m_nCycleMs = 10;
    auto *pole = Show(std::move(made));
    sim.ClearRequests();
    inputClock.PastDoubleClick();
    user_input::DoubleClick(pole->StartButton(), QPoint(-1, -1), [&] {
        EXPECT_TRUE(PumpUntil([&] { return !pole->IsRunning(); }, 20000));
        QCoreApplication::processEvents();
    });
    EXPECT_TRUE(PumpUntil([&] { return !pole->IsRunning(); }, 20000));
    Drain();
    EXPECT_EQ(ValuesTo(0x0809), std::vector<int>{1}) << "one run";
    // A deliberate click later starts the next run.
    Click(pole->StartButton());
    EXPECT_TRUE(PumpUntil([&] { return !pole->IsRunning(); }, 20000));
    EXPECT_EQ(ValuesTo(0x0809), (std::vector<int>{1, 1}));
}

// The notch editor reads the drive on its worker: the dialog is there at once and fills in.
TEST_F(MotionInputTest, NotchEditorReadsOnItsWorker)
{
    sim.Seed({{0x090C, 1200}, {0x090D, 5}, {0x090E, 40}, {0x090F, 3000}, {0x0910, 7}, {0x0911, 60}});
    auto *notch = Show(std::make_unique<CSetXBQ>());
    EXPECT_EQ(notch->List()->GetItemText(0, CListCtrlUsabilityJog::kColValue), QStringLiteral("1200"));
    EXPECT_EQ(notch->List()->GetItemText(5, CListCtrlUsabilityJog::kColValue), QStringLiteral("60"));
    EXPECT_TRUE(ui->Calls().empty());
}

// In a tuning mode that does not write a box, the box takes no edit: the success box never
// stands for a value the drive did not get.
TEST_F(MotionInputTest, BoxesTheTuningModeDoesNotWriteTakeNoEdit)
{
    auto *inertia = Show(std::make_unique<CDlgAidInertia>());
    struct Case
    {
        int mode;
        int readOnly[2];
        int editable;
    };
    const Case cases[] = {
        {0, {CDlgAidInertia::IDC_RIGIDITY, CDlgAidInertia::IDC_RIGIDITY}, CDlgAidInertia::IDC_SPEED_GAIN},
        {1, {CDlgAidInertia::IDC_SPEED_GAIN, CDlgAidInertia::IDC_INTEGRAL_TIME}, CDlgAidInertia::IDC_RIGIDITY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        inertia->Combo(CDlgAidInertia::IDC_TUNE_MODE)->setCurrentIndex(c.mode);
        for (int id : c.readOnly) {
            QLineEdit *e = inertia->Edit(id);
            const QString before = e->text();
            e->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(e, QStringLiteral("7"));
            EXPECT_EQ(e->text(), before) << id;
        }
        QLineEdit *e = inertia->Edit(c.editable);
        e->setFocus(Qt::MouseFocusReason);
        e->selectAll();
        QTest::keyClicks(e, QStringLiteral("5"));
        EXPECT_EQ(e->text(), QStringLiteral("5"));
    }
}

}  // namespace
