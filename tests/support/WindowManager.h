#pragma once
// A real window manager on the X server the test runs on, started before the program's windows
// so that it manages them as a desktop's does: it takes a press on a window it manages before the
// window does (its grab of the button) and hands it on once it has looked at it. Hold() stops its
// process: like a window manager starved of the processor, it keeps the press it took, and every
// pointer event after it, from the program until Let() lets it run again. Known by name: openbox,
// or xfwm4 (under a message bus of its own, without which it does not run).
#include "support/DisplayBarrier.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

class WindowManager
{
public:
    // Whether the window manager named so can be started here at all.
    static bool Installed(const QString &name)
    {
        if (QStandardPaths::findExecutable(name).isEmpty())
            return false;
        return name != QLatin1String("xfwm4") || !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty();
    }

    // Started on the program's display; Managing() tells whether it took the screen.
    explicit WindowManager(const QString &name) : m_name(name)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        if (name == QLatin1String("xfwm4"))
            m_process.start(QStringLiteral("dbus-run-session"),
                            {QStringLiteral("--"), name, QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable")});
        else
            m_process.start(name, {QStringLiteral("--sm-disable")});
        if (!m_process.waitForStarted(10000))
            return;
        QElapsedTimer waited;  // a hang guard
        waited.start();
        while ((m_pid = FindPid()) <= 0 || !ScreenManaged()) {
            if (m_process.state() != QProcess::Running || waited.elapsed() > 20000)
                return;
            QTest::qWait(50);
        }
        m_bManaging = true;
    }
    ~WindowManager()
    {
        if (m_bHeld)
            Let();
        if (m_process.state() == QProcess::NotRunning)
            return;
        // The window manager itself first (under a message bus's runner it is that one's child),
        // gone before the next one is started: two would fight over the screen.
        if (m_pid > 0 && m_pid != pid_t(m_process.processId())) {
            ::kill(m_pid, SIGTERM);
            QElapsedTimer waited;  // a hang guard
            waited.start();
            while (QFile::exists(QStringLiteral("/proc/%1").arg(m_pid)) && waited.elapsed() < 5000)
                QTest::qWait(20);
        }
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    bool Managing() const { return m_bManaging; }
    // What it said, for a test that found it not managing.
    QString Output() { return QString::fromLocal8Bit(m_process.readAll()); }

    void Hold()
    {
        if (m_pid > 0 && ::kill(m_pid, SIGSTOP) == 0)
            m_bHeld = true;
    }
    void Let()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_bHeld = false;
    }

private:
    // The screen's window manager has said so on the root window, as such managers do.
    static bool ScreenManaged()
    {
        xcb_connection_t *c = ProgramDisplay();
        if (!c)
            return false;
        const xcb_atom_t name = DisplayAtom(c, "_NET_SUPPORTING_WM_CHECK", true);
        if (name == XCB_ATOM_NONE)
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_get_property_reply_t *p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, name, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t check = XCB_WINDOW_NONE;
        if (p && xcb_get_property_value_length(p) == 4)
            std::memcpy(&check, xcb_get_property_value(p), sizeof check);
        std::free(p);
        if (check == XCB_WINDOW_NONE)
            return false;
        // A window manager that ended leaves the word behind, its window gone.
        xcb_get_window_attributes_reply_t *alive =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, check), nullptr);
        std::free(alive);
        return alive != nullptr;
    }
    // The window manager's own process: the one started, or the child of the message bus's
    // runner that bears its name.
    pid_t FindPid() const
    {
        const pid_t started = pid_t(m_process.processId());
        if (m_name != QLatin1String("xfwm4"))
            return started;
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(started));
        if (!children.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &pid : children.readAll().split(' ')) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
            if (!pid.trimmed().isEmpty() && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == m_name.toLatin1())
                return pid_t(pid.trimmed().toInt());
        }
        return 0;
    }

    QString m_name;
    QProcess m_process;
    pid_t m_pid = 0;
    bool m_bManaging = false;
    bool m_bHeld = false;
};
