// The application-wide input rules on plain widgets: the wheel over a control nobody gave focus
// scrolls what holds it; motion controls take focus by a click only and answer no key; a
// one-click control takes one click per double-click.
#include "platform/InputRules.h"
#include "support/InputClock.h"
#include "support/UserInput.h"

#include <QAbstractButton>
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

}  // namespace
