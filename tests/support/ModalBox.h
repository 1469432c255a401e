#pragma once
// A modal box a test brings up runs its own event loop: the test plays the user on it from a
// timer inside that loop. The box is found among the modal windows by its type (and, when given,
// its object name) and closed through itself (its own button or done()), never by keys sent to
// whatever has the focus, which a busy machine may not yet have given the box. A box that does
// not come up, or that the user's act leaves open, is closed at the deadline (a hang guard far
// past what a starved machine needs) and the test fails naming what it waited for: the loop the
// box runs always ends.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

template <class Box = QDialog>
class WhenModalUp
{
public:
    static constexpr int kDeadlineMs = 60000;

    // `act` runs once, on the first visible modal window that is a Box (named `name` when not
    // empty); it closes the box, or leaves it to the deadline.
    WhenModalUp(std::string what, std::function<void(Box &)> act, QString name = QString(), int deadlineMs = kDeadlineMs)
        : m_what(std::move(what)), m_act(std::move(act)), m_name(std::move(name)), m_deadlineMs(deadlineMs)
    {
        m_since.start();
        QObject::connect(&m_look, &QTimer::timeout, [this] { Look(); });
        m_look.start(10);
    }
    ~WhenModalUp()
    {
        m_look.stop();
        if (!m_acted)
            ADD_FAILURE() << "no " << m_what << " came up";
    }
    WhenModalUp(const WhenModalUp &) = delete;
    WhenModalUp &operator=(const WhenModalUp &) = delete;

    bool Acted() const { return m_acted; }

    // The box that is up and fits, or null.
    static Box *Find(const QString &name = QString())
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<Box *>(w);
            if (box && box->isVisible() && box->isModal() && (name.isEmpty() || box->objectName() == name))
                return box;
        }
        auto *modal = qobject_cast<Box *>(QApplication::activeModalWidget());
        return modal && modal->isVisible() && (name.isEmpty() || modal->objectName() == name) ? modal : nullptr;
    }

private:
    void Look()
    {
        if (!m_acted) {
            if (Box *box = Find(m_name)) {
                m_acted = true;
                m_box = box;
                m_act(*box);
                return;
            }
        } else if (!m_box || !m_box->isVisible()) {
            m_look.stop();
            return;
        }
        if (m_since.elapsed() < m_deadlineMs)
            return;
        m_look.stop();
        ADD_FAILURE() << m_what << (m_acted ? " still up" : " not up") << " after " << m_deadlineMs << " ms";
        // Ends the loop of whatever modal window is up, so the test goes on to its end.
        m_acted = true;
        if (QWidget *modal = m_box ? static_cast<QWidget *>(m_box.data()) : QApplication::activeModalWidget()) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->close();
        }
    }

    std::string m_what;
    std::function<void(Box &)> m_act;
    QString m_name;
    int m_deadlineMs;
    QElapsedTimer m_since;
    QTimer m_look;
    bool m_acted = false;
    QPointer<Box> m_box;
};
