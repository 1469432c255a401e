// The display-level reader of presses: the platform the program asks for, and, on an X server
// (the suite's run on Xvfb), real presses of the server's pointer made through XTEST as a
// mouse's are: one press per click, read on the window the user sees, also while a popup holds
// the pointer.
#include "platform/DisplayPress.h"
#include "support/DisplayBarrier.h"
#include "support/XInputPress.h"
#include "support/XTestInput.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <vector>

namespace {

TEST(DisplayPressTest, TheProgramRunsOnAnXServerWhereverOneIsReachable)
{
    const struct
    {
        const char *qpa, *display, *wayland, *chosen;
    } cases[] = {
        {"", ":0", "", "xcb"},                        // an X11 desktop
        {"", ":0", "wayland-0", "xcb;wayland"},       // XWayland under a Wayland desktop, Wayland if it is gone
        {"", "", "wayland-0", ""},                    // Wayland alone: the toolkit's choice
        {"wayland", ":0", "wayland-0", ""},           // what the user named stands
        {"offscreen", "", "", ""},
        {" ", " ", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::PreferredPlatform(c.qpa, c.display, c.wayland), QByteArray(c.chosen))
            << c.qpa << "|" << c.display << "|" << c.wayland;
}

// The presses the display hands the program, read as they come.
class PressLog : public QAbstractNativeEventFilter
{
public:
    PressLog() { qApp->installNativeEventFilter(this); }
    ~PressLog() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (const auto press = platform::ReadDisplayPress(type, message))
            presses.push_back(*press);
        return false;
    }
    std::vector<platform::DisplayPress> presses;
};

// Pumps until `n` presses were read (a hang guard, not a verdict), then until every further one
// the server had sent with them is read too.
void AwaitPresses(const PressLog &log, std::size_t n)
{
    for (int i = 0; i < 500 && log.presses.size() < n; ++i)
        QTest::qWait(10);
    EXPECT_TRUE(AwaitEarlierDisplayEvents()) << "the display's events before now never came to an end";
}

TEST(DisplayPressTest, OneClickIsOnePressOnTheWindowUnderThePointerAlsoUnderAnOpenPopup)
{
    XTestInput user;
    if (!user.Available())
        GTEST_SKIP() << "needs an X display (the suite's run on Xvfb)";
    QWidget window;
    window.setGeometry(40, 40, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PressLog log;
    const QPoint at(100, 120);
    user.Click(&window, at);
    AwaitPresses(log, 1);
    ASSERT_EQ(log.presses.size(), 1u) << "one click read as several presses";
    EXPECT_EQ(log.presses[0].window, std::uintptr_t(window.winId()));
    EXPECT_EQ(log.presses[0].at, (QPointF(at) * window.devicePixelRatioF()).toPoint());
    EXPECT_EQ(log.presses[0].button, 1);
    EXPECT_EQ(log.presses[0].root, XTestInput::OnScreen(&window, at));

    // A popup holds the pointer: the press outside it is reported on the popup, and the window
    // the user sees there is asked of the server.
    QMenu menu(&window);
    menu.addAction(QStringLiteral("x"));
    menu.popup(window.mapToGlobal(QPoint(250, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    ASSERT_TRUE(QTest::qWaitFor([&] { return user.PointerHeldByOther(); }, 5000)) << "the popup took no pointer";
    // The press closes the popup, whose native window goes with it.
    const auto popupWindow = std::uintptr_t(menu.winId());
    log.presses.clear();
    user.Click(&window, at);
    AwaitPresses(log, 1);
    ASSERT_EQ(log.presses.size(), 1u);
    EXPECT_EQ(log.presses[0].window, popupWindow);
    const platform::DisplayWindowPoint under = platform::DisplayWindowAt(
        log.presses[0].root, [&](std::uintptr_t id) { return id == std::uintptr_t(window.winId()); });
    EXPECT_EQ(under.window, std::uintptr_t(window.winId()));
    EXPECT_EQ(under.at, (QPointF(at) * window.devicePixelRatioF()).toPoint());
    // A window of another kind is never taken for the program's.
    EXPECT_EQ(platform::DisplayWindowAt(log.presses[0].root, [](std::uintptr_t) { return false; }).window, 0u);
}

// A device the server could not be asked about (the query failed) is asked again at its next
// press, not remembered as no master pointer until the device list changes. (A press of a device
// the server does not have, built from a real one of the master pointer: its query fails every
// time, and each press asks again, as the requests sent on the program's own connection show.)
TEST(DisplayPressTest, ADeviceWhoseQueryFailedIsAskedAgain)
{
    XTestInput user;
    if (!user.Available())
        GTEST_SKIP() << "needs an X display (the suite's run on Xvfb)";
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t *connection = x11->connection();
    QWidget window;
    window.setGeometry(40, 40, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The master pointer's press as the server reports it (an XInput 2 event).
    std::optional<xcb_input_button_press_event_t> copy = CopyOfARealPress(user, &window, QPoint(100, 120));
    if (!copy)
        GTEST_SKIP() << "the server reports no XInput 2 presses";
    xcb_input_button_press_event_t press = *copy;
    press.deviceid = 250;  // none the server has
    // The requests the reader sends: the sequence numbers of two requests of the test's around it.
    const auto requestsFor = [&] {
        const unsigned before = xcb_get_input_focus(connection).sequence;
        const auto read = platform::ReadDisplayPress("xcb_generic_event_t", &press);
        const unsigned after = xcb_get_input_focus(connection).sequence;
        xcb_discard_reply(connection, before);
        xcb_discard_reply(connection, after);
        EXPECT_FALSE(read) << "a device the server does not have read as a master pointer";
        return after - before - 1;
    };
    EXPECT_EQ(requestsFor(), 1u) << "the device was not asked about";
    EXPECT_EQ(requestsFor(), 1u) << "the failed query was remembered";
}

}  // namespace
