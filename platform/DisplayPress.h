#pragma once
// Pointer presses as the display server reports them, read before the toolkit handles them. The
// toolkit drops a press on a window a modal one blocks (also one the server delivered before
// that window was blocked) and a press that closes an open popup; what must not be lost there
// (a press on an emergency stop in plain sight) is read here, on the window the server gave it
// to. Only X11 has such events: on another platform nothing is read.
#include <QByteArray>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

// The platform the program asks the toolkit for, from the environment it starts in: the X11 one
// wherever an X server is named (DISPLAY: an X11 desktop, or XWayland under a Wayland one), where
// a stop behind a modal window or an open popup is read from the display, with Wayland after it
// where there is one (an X server named but not there); nothing (the toolkit's own choice) when
// the user named a platform (QT_QPA_PLATFORM) or there is no X server.
QByteArray PreferredPlatform(const QByteArray &qpaPlatform, const QByteArray &display,
                             const QByteArray &waylandDisplay);

struct DisplayPress
{
    std::uintptr_t window = 0;  // the native window the server delivered the press to
    QPoint at;                  // where in that window, in the display's pixels
    QPoint root;                // where on the screen, in the display's pixels
    int button = 0;             // 1: the left button (and a touch)
    std::uint32_t time = 0;     // the server's time of the press (ms, wrapping)
};

// The press a native event carries: an X11 core button press, or an XInput 2 one of a master
// pointer (the server reports a press to the master pointer and again to the physical device
// under it; the master's is the one the toolkit takes), or an XInput 2 touch begin of one (a
// finger put down, read as the left button's press). None for any other event or platform.
std::optional<DisplayPress> ReadDisplayPress(const QByteArray &eventType, const void *message);

// A press as the server read it from the device, before any window or grab had it: an XInput 2
// raw button press of a master pointer, reported to every client that asks, whoever holds the
// pointer. A window manager that takes a click and hands it on late, or never, keeps the
// device's own press from the program, never this report of it (what the server holds back
// behind a click the window manager froze the pointer on is reported as it lets it through).
// It says nothing of where the pointer was: that is asked of the server as it is read
// (DisplayPointer).
struct RawDisplayPress
{
    int button = 0;
    std::uint32_t time = 0;  // the server's time of the press, as the device's own press has it
};
// Asks the server for the raw presses on the program's display connection; false without X11 or
// XInput 2. The answer comes as native events (ReadRawDisplayPress).
bool WatchRawPresses();
std::optional<RawDisplayPress> ReadRawDisplayPress(const QByteArray &eventType, const void *message);
// Where the pointer is on the screen now (display pixels); none without X11.
std::optional<QPoint> DisplayPointer();

// The server's time of a native input event (a press or release of a button or key, a motion,
// a raw press), of whatever device; none for any other event.
std::optional<std::uint32_t> ReadDisplayTime(const QByteArray &eventType, const void *message);

// Of the windows the server shows at `root` (display pixels), from the top down through the
// window manager's frames, the first that `ours` accepts, and the point in it (display pixels);
// window 0 when none is (or without X11).
struct DisplayWindowPoint
{
    std::uintptr_t window = 0;
    QPoint at;
};
DisplayWindowPoint DisplayWindowAt(QPoint root, const std::function<bool(std::uintptr_t)> &ours);

}  // namespace platform
