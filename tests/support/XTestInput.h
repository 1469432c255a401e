#pragma once
// A user's pointer and keyboard on the X server the test runs on, made through the server's XTEST
// extension from a connection of their own: the server delivers them as it delivers a real
// mouse's and keyboard's (as XInput 2 events of the master pointer and of the device under it,
// stamped with the server's time), so the program's display-level readers and the toolkit meet
// them as they meet a user. Only where the program runs on X11: elsewhere Available() is false.
#include <QGuiApplication>
#include <QPoint>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

class XTestInput
{
public:
    XTestInput()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XTestInput()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    XTestInput(const XTestInput &) = delete;
    XTestInput &operator=(const XTestInput &) = delete;

    bool Available() const { return m_connection != nullptr; }

    // The screen's point (the display's pixels) of a point of `w`.
    static QPoint OnScreen(const QWidget *w, QPoint local)
    {
        return (QPointF(w->mapToGlobal(local)) * w->devicePixelRatioF()).toPoint();
    }

    void MoveTo(QPoint screen) { Fake(XCB_MOTION_NOTIFY, 0, 0, screen); }
    // `afterMs`: the server holds the event back that long after the one before (its own wait,
    // whatever the test's process is doing meanwhile).
    void Press(int button = 1, std::uint32_t afterMs = 0) { Fake(XCB_BUTTON_PRESS, button, afterMs); }
    void Release(int button = 1) { Fake(XCB_BUTTON_RELEASE, button, 0); }
    void Click(QPoint screen, std::uint32_t afterMs = 0)
    {
        MoveTo(screen);
        Press(1, afterMs);
        Release(1);
        Sync();
    }
    void Click(const QWidget *w, QPoint local) { Click(OnScreen(w, local)); }
    void KeyDown(std::uint32_t keysym) { Fake(XCB_KEY_PRESS, KeyCode(keysym), 0); }
    void KeyUp(std::uint32_t keysym) { Fake(XCB_KEY_RELEASE, KeyCode(keysym), 0); }

    // Another client (a popup of the program's) holds the pointer: a grab of it fails.
    bool PointerHeldByOther()
    {
        if (!m_connection)
            return false;
        xcb_grab_pointer_reply_t *grab = xcb_grab_pointer_reply(
            m_connection,
            xcb_grab_pointer(m_connection, 0, m_root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool held = grab && grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_pointer(m_connection, XCB_CURRENT_TIME);
            xcb_flush(m_connection);
        }
        std::free(grab);
        return held;
    }

    // Returns once the server has carried out every event asked for so far.
    void Sync()
    {
        if (m_connection)
            std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    void Fake(std::uint8_t type, int detail, std::uint32_t afterMs, QPoint at = {})
    {
        if (!m_connection)
            return;
        xcb_test_fake_input(m_connection, type, std::uint8_t(detail), afterMs, m_root, std::int16_t(at.x()),
                            std::int16_t(at.y()), XCB_NONE);
        xcb_flush(m_connection);
    }
    // The key that gives `keysym` unshifted in the server's keyboard map.
    int KeyCode(std::uint32_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, xcb_keycode_t(first), std::uint8_t(count)), nullptr);
        int code = 0;
        if (map) {
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int k = 0; k < count && !code; ++k)
                if (syms[k * map->keysyms_per_keycode] == keysym)
                    code = first + k;
            std::free(map);
        }
        return code;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
};
