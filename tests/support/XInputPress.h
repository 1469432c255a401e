#pragma once
// A real press of the X server's master pointer as the server reports it (an XInput 2 event),
// copied whole as the display connection hands it to the program's native filters: the starting
// point of a press the server cannot make itself (a touch, a device it does not have, a press a
// window manager kept from the program for good), built by changing the copy's fields and
// handing it to the filters again.
#include "platform/DisplayPress.h"
#include "support/XTestInput.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstring>
#include <optional>

// Clicks `local` on `w` through `user` and returns the first XInput 2 press the program's
// filters are handed; none when the server reports no XInput 2 presses (the wait is a hang
// guard).
inline std::optional<xcb_input_button_press_event_t> CopyOfARealPress(XTestInput &user, const QWidget *w, QPoint local)
{
    struct Copy : QAbstractNativeEventFilter
    {
        std::optional<xcb_input_button_press_event_t> press;
        Copy() { qApp->installNativeEventFilter(this); }
        ~Copy() override { qApp->removeNativeEventFilter(this); }
        bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
        {
            const auto *event = static_cast<const xcb_generic_event_t *>(message);
            if (!press && (event->response_type & 0x7F) == XCB_GE_GENERIC && platform::ReadDisplayPress(type, message)) {
                press.emplace();
                std::memcpy(&*press, message, sizeof(*press));
            }
            return false;
        }
    } copy;
    user.Click(w, local);
    (void)QTest::qWaitFor([&] { return copy.press.has_value(); }, 10000);  // a hang guard
    return copy.press;
}

// The same for the raw press the server reports of such a click (the program asks for those
// itself), without the valuators that follow it; none when the server reports no raw presses.
inline std::optional<xcb_input_raw_button_press_event_t> CopyOfARealRawPress(XTestInput &user, const QWidget *w,
                                                                               QPoint local)
{
    struct Copy : QAbstractNativeEventFilter
    {
        std::optional<xcb_input_raw_button_press_event_t> press;
        Copy() { qApp->installNativeEventFilter(this); }
        ~Copy() override { qApp->removeNativeEventFilter(this); }
        bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
        {
            if (!press && platform::ReadRawDisplayPress(type, message)) {
                press.emplace();
                std::memcpy(&*press, message, sizeof(*press));
                press->valuators_len = 0;
                press->length = 0;
            }
            return false;
        }
    } copy;
    user.Click(w, local);
    (void)QTest::qWaitFor([&] { return copy.press.has_value(); }, 10000);  // a hang guard
    return copy.press;
}

// `copy` (CopyOfARealPress, CopyOfARealRawPress) of a click on a window put beside the program's
// for the purpose; none when that window never showed.
template <class Copy>
auto CopyOfAClickAside(XTestInput &user, Copy copy) -> decltype(copy(user, nullptr, QPoint()))
{
    QWidget aside;
    aside.setGeometry(900, 600, 200, 150);
    aside.show();
    if (!QTest::qWaitForWindowExposed(&aside))
        return std::nullopt;
    return copy(user, &aside, QPoint(100, 75));
}
