// The application-wide input rules on plain widgets: the wheel over a control nobody gave focus
// scrolls what holds it; motion controls take focus by a click only and answer no key; a
// one-click control takes one click per double-click.
#include "platform/InputRules.h"
#include "support/InputClock.h"
#include "support/UserInput.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <functional>

namespace {

// A tall page in a scroll area, a control of each kind on it.
struct ScrolledPage
{
    ScrolledPage()
    {
        platform::InstallInputRules();
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        edit = new QLineEdit;
        combo = new QComboBox;
        combo->addItems({"a", "b", "c", "d"});
        spin = new QSpinBox;
        spin->setRange(0, 100);
        spin->setValue(50);
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 100);
        slider->setValue(50);
        for (QWidget *w : std::initializer_list<QWidget *>{edit, combo, spin, slider})
            layout->addWidget(w);
        layout->addSpacing(3000);
        area.setWidget(page);
        area.resize(300, 200);
        area.show();
        QApplication::setActiveWindow(&area);
        QCoreApplication::processEvents();
    }
    QScrollArea area;
    QLineEdit *edit;
    QComboBox *combo;
    QSpinBox *spin;
    QSlider *slider;
};

TEST(InputRulesTest, WheelTurnsOnlyAFocusedControlAndOtherwiseScrollsThePage)
{
    ScrolledPage p;
    struct Case
    {
        const char *what;
        QWidget *control;  // what the wheel is over
        QWidget *turned;   // what it turns
        std::function<int()> value;
    };
    const Case cases[] = {
        {"combo box", p.combo, p.combo, [&] { return p.combo->currentIndex(); }},
        {"spin box", p.spin, p.spin, [&] { return p.spin->value(); }},
        {"spin box's edit", p.spin->findChild<QLineEdit *>(), p.spin, [&] { return p.spin->value(); }},
        {"slider", p.slider, p.slider, [&] { return p.slider->value(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.control);
        p.edit->setFocus(Qt::TabFocusReason);
        QScrollBar *bar = p.area.verticalScrollBar();
        bar->setValue(0);
        const int before = c.value();
        user_input::Wheel(c.control, 1);
        EXPECT_EQ(c.value(), before);
        EXPECT_GT(bar->value(), 0) << "the page scrolls instead";
        EXPECT_FALSE(c.turned->hasFocus());
        EXPECT_NE(c.turned->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);

        c.turned->setFocus(Qt::MouseFocusReason);
        bar->setValue(0);
        user_input::Wheel(c.turned, 1);
        EXPECT_NE(c.value(), before);
    }
}

TEST(InputRulesTest, MotionControlIgnoresKeysAndTakesNoFocusButByClick)
{
    platform::InstallInputRules();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    auto *motion = new QPushButton(QStringLiteral("Servo On"));
    auto *after = new QLineEdit;
    layout->addWidget(before);
    layout->addWidget(motion);
    layout->addWidget(after);
    platform::MarkMotionControl(motion);
    int clicks = 0;
    QObject::connect(motion, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();

    EXPECT_FALSE(motion->autoDefault());
    EXPECT_FALSE(motion->isDefault());
    // Tab passes over it.
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    // Focus given any other way moves on.
    motion->setFocus(Qt::ActiveWindowFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(motion->hasFocus());
    // Clicked, it has focus but answers no key.
    QTest::mouseClick(motion, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(motion->hasFocus());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        QTest::keyClick(motion, key);
    EXPECT_EQ(clicks, 1);
}

// A one-click button, shown, counting the clicks it takes.
struct OneClickButton
{
    explicit OneClickButton(const QString &text) : button(text)
    {
        platform::InstallInputRules();
        platform::MarkOneClick(&button);
        QObject::connect(&button, &QPushButton::clicked, [this] { ++clicks; });
        button.show();
        QCoreApplication::processEvents();
    }
    QPushButton button;
    int clicks = 0;
};

TEST(InputRulesTest, OneClickControlTakesOneClickPerDoubleClick)
{
    TestInputClock clock;
    OneClickButton one(QStringLiteral("急停"));
    QPushButton &button = one.button;
    const int &clicks = one.clicks;
    const QPoint at = button.rect().center();
    // As Qt delivers a double-click: press, release, double-click, release.
    QTest::mousePress(&button, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(button.mapToGlobal(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &dbl);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks, 1);
    // A second press within the interval, without the double-click, is dropped as well.
    QTest::mouseClick(&button, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks, 1);
    // Further apart, both act.
    clock.PastDoubleClick();
    QTest::mouseClick(&button, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks, 2);
    // Keys are not clicks of the mouse: Space still presses it.
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(clicks, 3);
}

// A one-click control that has just come up in another's place takes no press for a
// double-click's interval, not even its first: the press was aimed at what was there before.
TEST(InputRulesTest, AControlJustComeUpTakesNoPressForADoubleClicksInterval)
{
    TestInputClock clock;
    OneClickButton apply(QStringLiteral("应用"));
    platform::HoldOffClicks(&apply.button);
    QTest::mouseClick(&apply.button, Qt::LeftButton);
    EXPECT_EQ(apply.clicks, 0) << "taken at once";
    clock.PastDoubleClick();
    QTest::mouseClick(&apply.button, Qt::LeftButton);
    EXPECT_EQ(apply.clicks, 1) << "not taken once it had been up a while";
}

// A burst of presses a quarter of a double-click's interval apart is the first press's word however long it goes on: a plain
// command acts once, a stop or an off every time, and what would undo a stop never; the same
// after the control changed by itself, until a quiet interval has passed.
TEST(InputRulesTest, ABurstOfPressesIsTheFirstPresssWord)
{
    platform::InstallInputRules();
    TestInputClock clock;
    QPushButton button(QStringLiteral("使能OFF"));
    platform::MarkOneClick(&button);
    bool on = true;  // what the switch offers: off while on
    int plain = 0, offs = 0, ons = 0;
    bool plainKind = true;
    platform::SetPressKind(&button, [&](const QPoint &) {
        if (plainKind)
            return platform::PressKind::Plain;
        return on ? platform::PressKind::TowardStop : platform::PressKind::Undo;
    });
    QObject::connect(&button, &QPushButton::clicked, [&] {
        if (plainKind) {
            ++plain;
            return;
        }
        ++(on ? offs : ons);
        on = !on;
    });
    button.show();
    QCoreApplication::processEvents();
    const QPoint at = button.rect().center();
    const auto burst = [&](int n) {
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                clock.WithinDoubleClick();
            QTest::mouseClick(&button, Qt::LeftButton, {}, at);
        }
    };
    const auto quiet = [&] { clock.PastDoubleClick(); };
    burst(8);
    EXPECT_EQ(plain, 1);
    plainKind = false;
    quiet();
    burst(8);
    EXPECT_EQ(offs, 1);
    EXPECT_EQ(ons, 0) << "an on undid the off";
    EXPECT_FALSE(on);
    // A deliberate press later switches on; the switch then drops to off by itself and the press
    // aimed at the off the user still saw is not taken, an off is.
    quiet();
    burst(1);
    EXPECT_TRUE(on);
    quiet();
    on = false;
    platform::QuietAfterChange(&button);
    burst(1);
    EXPECT_FALSE(on) << "switched on again after a change the user did not make";
    quiet();
    on = true;
    platform::QuietAfterChange(&button);
    burst(1);
    EXPECT_FALSE(on) << "an off was dropped";
}

// An owner-drawn bar of two buttons side by side, counting the presses each takes.
class TwoButtons : public QWidget
{
public:
    TwoButtons() { resize(200, 40); }
    int Part(const QPoint &p) const { return p.x() < width() / 2 ? 0 : 1; }
    QPoint Centre(int part) const { return QPoint(width() / 4 + part * width() / 2, height() / 2); }
    int taken[2] = {0, 0};

protected:
    void mousePressEvent(QMouseEvent *e) override { ++taken[Part(e->position().toPoint())]; }
    void mouseDoubleClickEvent(QMouseEvent *e) override { mousePressEvent(e); }
};

// Two presses within a double-click's interval are one double-click only on the same control: a
// press on the bar's other button acts however soon it follows, on a bar whose buttons are told
// apart by place or by name; the same button's second press is dropped.
TEST(InputRulesTest, APressOnAnotherButtonSoonAfterActsTheSameButtonsIsDropped)
{
    platform::InstallInputRules();
    for (const bool byPart : {false, true}) {
        SCOPED_TRACE(byPart ? "buttons named" : "buttons told apart by place");
        TestInputClock clock;
        TwoButtons bar;
        if (byPart)
            platform::MarkOneClickParts(&bar, [&bar](const QPoint &p) { return bar.Part(p); });
        else
            platform::MarkOneClick(&bar, [](const QPoint &) { return true; });
        bar.show();
        QCoreApplication::processEvents();
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.Centre(0));
        clock.Advance(QApplication::doubleClickInterval() / 3);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.Centre(1));
        EXPECT_EQ(bar.taken[1], 1) << "the other button's press was taken for a double-click";
        clock.Advance(QApplication::doubleClickInterval() / 3);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.Centre(1) + QPoint(1, 0));
        EXPECT_EQ(bar.taken[1], 1) << "the same button's second press acted";
        EXPECT_EQ(bar.taken[0], 1);
    }
}

// A press the display delivered is judged at the time the display stamped it, not when a busy
// program got round to it: two presses the display stamped half a double-click's interval apart
// are one double-click though the second was handled long after the first, and what it would
// have undone stays.
TEST(InputRulesTest, APressFromTheDisplayIsJudgedAtItsOwnTime)
{
    platform::InstallInputRules();
    OneClickButton release(QStringLiteral("取消"));
    platform::SetPressKind(&release.button, [](const QPoint &) { return platform::PressKind::Undo; });
    const QPoint at = release.button.rect().center();
    // The display's press stamped `stamp`, as the display connection hands it to the program,
    // then the toolkit's press and release carrying the same stamp.
    const auto pressFromDisplay = [&](std::uint32_t stamp) {
        xcb_button_press_event_t native{};
        native.response_type = XCB_BUTTON_PRESS;
        native.detail = 1;
        native.time = stamp;
        native.event = xcb_window_t(release.button.winId());
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &native, &result);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(at), QPointF(release.button.mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            e.setTimestamp(stamp);
            QApplication::sendEvent(&release.button, &e);
        }
    };
    const std::uint32_t first = 7'000'000;
    pressFromDisplay(first);
    ASSERT_EQ(release.clicks, 1);
    // The program busy for longer than the interval before it handles the second press.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    pressFromDisplay(first + std::uint32_t(QApplication::doubleClickInterval() / 2));
    EXPECT_EQ(release.clicks, 1) << "the double-click's second press was judged when it was handled";
}

}  // namespace
