#include "DisplayPress.h"

#if KORVANE_HAVE_XCB
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace platform {

#if KORVANE_HAVE_XCB
namespace {

constexpr std::uint8_t kGenericEvent = 35;  // an extension's event of any length
constexpr std::uint16_t kXiButtonPress = 4;

// XInput 2's device event as the connection hands it over, up to the coordinates (16.16 fixed
// point); the connection puts the full sequence number after the first 32 bytes.
struct XiDeviceEvent
{
    std::uint8_t responseType;
    std::uint8_t extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t eventType;
    std::uint16_t deviceId;
    std::uint32_t time;
    std::uint32_t detail;
    std::uint32_t root;
    std::uint32_t event;
    std::uint32_t child;
    std::uint32_t fullSequence;
    std::int32_t rootX;
    std::int32_t rootY;
    std::int32_t eventX;
    std::int32_t eventY;
};

// The server's number for XInput's events; -1 without an X11 connection.
int XInputOpcode()
{
    static const int opcode = [] {
        auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (!connection)
            return -1;
        static const char kName[] = "XInputExtension";
        xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
            connection, xcb_query_extension(connection, sizeof kName - 1, kName), nullptr);
        const int major = reply && reply->present ? reply->major_opcode : -1;
        std::free(reply);
        return major;
    }();
    return opcode;
}

}  // namespace
#endif

std::optional<DisplayPress> ReadDisplayPress(const QByteArray &eventType, const void *message)
{
#if KORVANE_HAVE_XCB
    if (!message || eventType != "xcb_generic_event_t")
        return std::nullopt;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_BUTTON_PRESS) {
        const auto *press = static_cast<const xcb_button_press_event_t *>(message);
        return DisplayPress{press->event, QPoint(press->event_x, press->event_y), press->detail};
    }
    if (type == kGenericEvent) {
        const auto *device = static_cast<const XiDeviceEvent *>(message);
        if (device->eventType != kXiButtonPress || int(device->extension) != XInputOpcode())
            return std::nullopt;
        return DisplayPress{device->event, QPoint(device->eventX >> 16, device->eventY >> 16), int(device->detail)};
    }
    return std::nullopt;
#else
    (void)eventType;
    (void)message;
    return std::nullopt;
#endif
}

}  // namespace platform
