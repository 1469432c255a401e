#pragma once
// A pointer press as the display server reports it, read before the toolkit handles it. The
// toolkit drops a press on a window a modal one blocks, also one the server delivered while that
// window was not yet blocked; what must not be lost (a press on the emergency stop) is read here.
#include <QByteArray>
#include <QPoint>

#include <cstdint>
#include <optional>

namespace platform {

struct DisplayPress
{
    std::uintptr_t window = 0;  // the native window the press is on
    QPoint at;                  // where in that window, in the display's pixels
    int button = 0;             // 1: the left button
};

// The press a native event carries (an X11 button press, the core one or that of XInput 2), if
// it carries one; never one on another platform.
std::optional<DisplayPress> ReadDisplayPress(const QByteArray &eventType, const void *message);

}  // namespace platform
