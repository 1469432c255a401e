#pragma once
// Waiting until the program has handled every event the X server sent it so far (what a test
// made through XTEST and synced, and all it caused): a property of a window of the program's
// own, changed on the program's own connection, comes back to the program as an event behind all
// of them, and the server's events are handled in the order they came. For checks that nothing
// more came, in place of a sleep that only hopes so.
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The program's own connection to the X server; null without one.
inline xcb_connection_t *ProgramDisplay()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The server's atom of that name (made when `onlyIfExists` is false); XCB_ATOM_NONE without one.
inline xcb_atom_t DisplayAtom(xcb_connection_t *c, const char *name, bool onlyIfExists = false)
{
    xcb_intern_atom_reply_t *named = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = named ? named->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(named);
    return atom;
}

// False only when the marker did not come back within the hang guard. Without an X server there
// is nothing to wait for.
inline bool AwaitEarlierDisplayEvents(int hangGuardMs = 10000)
{
    xcb_connection_t *c = ProgramDisplay();
    if (!c)
        return true;
    const xcb_atom_t atom = DisplayAtom(c, "_KORVANE_TEST_BARRIER");
    if (atom == XCB_ATOM_NONE)
        return false;
    QWindow marker;
    marker.create();
    const auto window = xcb_window_t(marker.winId());

    class Watch : public QAbstractNativeEventFilter
    {
    public:
        Watch(xcb_window_t window, xcb_atom_t atom) : m_window(window), m_atom(atom) {}
        bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
        {
            if (type != "xcb_generic_event_t")
                return false;
            const auto *event = static_cast<const xcb_generic_event_t *>(message);
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                const auto *p = static_cast<const xcb_property_notify_event_t *>(message);
                seen = seen || (p->window == m_window && p->atom == m_atom);
            }
            return false;
        }
        bool seen = false;

    private:
        xcb_window_t m_window;
        xcb_atom_t m_atom;
    } watch(window, atom);
    QCoreApplication::instance()->installNativeEventFilter(&watch);
    const std::uint32_t value = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(c);
    QElapsedTimer waited;
    waited.start();
    while (!watch.seen && waited.elapsed() < hangGuardMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // What the events before it gave the toolkit to deliver, and what that posted.
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeNativeEventFilter(&watch);
    return watch.seen;
}
