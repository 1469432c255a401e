#include "DisplayPress.h"

#if KORVANE_HAVE_XCB
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <map>
#include <memory>
#endif

namespace platform {

#if KORVANE_HAVE_XCB
namespace {

struct FreeReply
{
    void operator()(void *p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t *Connection()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The server's number for XInput's events; -1 without it.
int XInputOpcode()
{
    xcb_connection_t *connection = Connection();
    if (!connection)
        return -1;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    return extension && extension->present ? extension->major_opcode : -1;
}

// Which device ids are master pointers, learnt from the server as they come; forgotten when
// the devices change. A query that failed taught nothing: the device is asked again next time.
std::map<xcb_input_device_id_t, bool> &MasterPointers()
{
    static std::map<xcb_input_device_id_t, bool> known;
    return known;
}

bool IsMasterPointer(xcb_input_device_id_t device)
{
    auto &known = MasterPointers();
    if (const auto it = known.find(device); it != known.end())
        return it->second;
    xcb_connection_t *connection = Connection();
    if (!connection)
        return false;
    const Reply<xcb_input_xi_query_device_reply_t> reply(
        xcb_input_xi_query_device_reply(connection, xcb_input_xi_query_device(connection, device), nullptr));
    if (!reply)
        return false;
    bool master = false;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem; xcb_input_xi_device_info_next(&it))
        if (it.data->deviceid == device)
            master = it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_POINTER;
    known[device] = master;
    return master;
}

// An XInput event of the connection's extension, or null.
const xcb_ge_generic_event_t *XInputEvent(const QByteArray &eventType, const void *message)
{
    if (!message || eventType != "xcb_generic_event_t")
        return nullptr;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC)
        return nullptr;
    const auto *generic = static_cast<const xcb_ge_generic_event_t *>(message);
    if (int(generic->extension) != XInputOpcode())
        return nullptr;
    return generic;
}

int Whole(xcb_input_fp1616_t v)
{
    return v >> 16;
}

}  // namespace
#endif

QByteArray PreferredPlatform(const QByteArray &qpaPlatform, const QByteArray &display,
                             const QByteArray &waylandDisplay)
{
    if (!qpaPlatform.trimmed().isEmpty() || display.trimmed().isEmpty())
        return {};
    // The toolkit tries the platforms of the list in turn.
    return waylandDisplay.trimmed().isEmpty() ? QByteArrayLiteral("xcb") : QByteArrayLiteral("xcb;wayland");
}

std::optional<DisplayPress> ReadDisplayPress(const QByteArray &eventType, const void *message)
{
#if KORVANE_HAVE_XCB
    if (!message || eventType != "xcb_generic_event_t")
        return std::nullopt;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS) {
        const auto *press = static_cast<const xcb_button_press_event_t *>(message);
        return DisplayPress{press->event, QPoint(press->event_x, press->event_y), QPoint(press->root_x, press->root_y),
                            press->detail, press->time};
    }
    const xcb_ge_generic_event_t *generic = XInputEvent(eventType, message);
    if (!generic)
        return std::nullopt;
    if (generic->event_type == XCB_INPUT_HIERARCHY) {
        MasterPointers().clear();
        return std::nullopt;
    }
    // A finger put down is a press of its own: the toolkit makes it the widget's press, and drops
    // it where it drops a pointer's (behind a modal window, over an open popup).
    if (generic->event_type == XCB_INPUT_TOUCH_BEGIN) {
        const auto *touch = static_cast<const xcb_input_touch_begin_event_t *>(message);
        if (!IsMasterPointer(touch->deviceid))
            return std::nullopt;
        return DisplayPress{touch->event, QPoint(Whole(touch->event_x), Whole(touch->event_y)),
                            QPoint(Whole(touch->root_x), Whole(touch->root_y)), 1, touch->time};
    }
    if (generic->event_type != XCB_INPUT_BUTTON_PRESS)
        return std::nullopt;
    const auto *press = static_cast<const xcb_input_button_press_event_t *>(message);
    // A touch the server also reports as a pointer's press: the toolkit takes the touch.
    if (press->flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED || !IsMasterPointer(press->deviceid))
        return std::nullopt;
    return DisplayPress{press->event, QPoint(Whole(press->event_x), Whole(press->event_y)),
                        QPoint(Whole(press->root_x), Whole(press->root_y)), int(press->detail), press->time};
#else
    (void)eventType;
    (void)message;
    return std::nullopt;
#endif
}

bool WatchRawPresses()
{
#if KORVANE_HAVE_XCB
    xcb_connection_t *connection = Connection();
    if (!connection || XInputOpcode() < 0)
        return false;
    // Raw events are reported to a client that asks for them on a root window, whoever holds
    // the pointer; asked for the master pointers, each press comes once.
    struct
    {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    bool asked = false;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem; xcb_screen_next(&screens)) {
        const xcb_void_cookie_t cookie = xcb_input_xi_select_events_checked(connection, screens.data->root, 1, &select.head);
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie))
            std::free(error);
        else
            asked = true;
    }
    return asked;
#else
    return false;
#endif
}

std::optional<RawDisplayPress> ReadRawDisplayPress(const QByteArray &eventType, const void *message)
{
#if KORVANE_HAVE_XCB
    const xcb_ge_generic_event_t *generic = XInputEvent(eventType, message);
    if (!generic || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return std::nullopt;
    const auto *press = static_cast<const xcb_input_raw_button_press_event_t *>(message);
    return RawDisplayPress{int(press->detail), press->time};
#else
    (void)eventType;
    (void)message;
    return std::nullopt;
#endif
}

std::optional<QPoint> DisplayPointer()
{
#if KORVANE_HAVE_XCB
    xcb_connection_t *connection = Connection();
    if (!connection)
        return std::nullopt;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem; xcb_screen_next(&screens)) {
        const Reply<xcb_query_pointer_reply_t> at(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screens.data->root), nullptr));
        if (at && at->same_screen)
            return QPoint(at->root_x, at->root_y);
    }
    return std::nullopt;
#else
    return std::nullopt;
#endif
}

std::optional<std::uint32_t> ReadDisplayTime(const QByteArray &eventType, const void *message)
{
#if KORVANE_HAVE_XCB
    if (!message || eventType != "xcb_generic_event_t")
        return std::nullopt;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7F) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
        // The core input events share their layout up to the time.
        return static_cast<const xcb_key_press_event_t *>(message)->time;
    default:
        break;
    }
    const xcb_ge_generic_event_t *generic = XInputEvent(eventType, message);
    if (!generic)
        return std::nullopt;
    switch (generic->event_type) {
    case XCB_INPUT_KEY_PRESS:
    case XCB_INPUT_KEY_RELEASE:
    case XCB_INPUT_BUTTON_PRESS:
    case XCB_INPUT_BUTTON_RELEASE:
    case XCB_INPUT_MOTION:
    case XCB_INPUT_TOUCH_BEGIN:
    case XCB_INPUT_TOUCH_UPDATE:
    case XCB_INPUT_TOUCH_END:
        return static_cast<const xcb_input_button_press_event_t *>(message)->time;
    case XCB_INPUT_RAW_BUTTON_PRESS:
        return static_cast<const xcb_input_raw_button_press_event_t *>(message)->time;
    default:
        return std::nullopt;
    }
#else
    (void)eventType;
    (void)message;
    return std::nullopt;
#endif
}

DisplayWindowPoint DisplayWindowAt(QPoint root, const std::function<bool(std::uintptr_t)> &ours)
{
#if KORVANE_HAVE_XCB
    xcb_connection_t *connection = Connection();
    if (!connection || !ours)
        return {};
    const auto translate = [&](xcb_window_t from, xcb_window_t to) {
        return Reply<xcb_translate_coordinates_reply_t>(xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, from, to, std::int16_t(root.x()), std::int16_t(root.y())),
            nullptr));
    };
    // The pointer is on one screen at a time; each screen's root is tried, from the first.
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem; xcb_screen_next(&screens)) {
        const xcb_window_t top = screens.data->root;
        xcb_window_t at = top;
        // Down from the root: each step is the topmost mapped child holding the point.
        for (int depth = 0; depth < 16; ++depth) {
            const auto step = translate(top, at);
            if (!step || !step->same_screen || step->child == XCB_WINDOW_NONE)
                break;
            at = step->child;
            if (!ours(at))
                continue;
            const auto inside = translate(top, at);
            return inside ? DisplayWindowPoint{at, QPoint(inside->dst_x, inside->dst_y)} : DisplayWindowPoint{};
        }
    }
    return {};
#else
    (void)root;
    (void)ours;
    return {};
#endif
}

}  // namespace platform
