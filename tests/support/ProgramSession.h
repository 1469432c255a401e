#pragma once
// The program as a user starts it and sets its language, for the tests and picture programs that
// take the user's path: the application object's start with its main window shown (past the
// splash) and the drive found, and the settings sheet opened by the toolbar's command, its
// language page set and applied with its button.
#include "AppFlags.h"
#include "DlgSetLanguage.h"
#include "DlgSysSet.h"
#include "KorvaneApp.h"
#include "MainFrame.h"
#include "MyToolBar.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace session {

inline bool PumpFor(int ms, const std::function<bool()> &done = {})
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !done || done();
}

// The main window at the given size once the splash is over and the status tick found the drive
// (ticked again should a poll on a loaded machine find no answer); null when the start failed.
inline CMainFrame *Start(CKorvaneApp &app, int width, int height)
{
    if (!app.InitInstance({QStringLiteral("Korvane")}))
        return nullptr;
    CMainFrame *frame = app.MainFrame();
    if (!PumpFor(60000, [&] { return frame->isVisible(); }))
        return nullptr;
    frame->showNormal();
    frame->resize(width, height);
    PumpFor(60000, [&] {
        if (!GetAppFlags()->m_bOnline)
            frame->OnStatusTimer();
        return GetAppFlags()->m_bOnline != 0;
    });
    return frame;
}

// A left click on the toolbar button of `command`, as the pointer gives it. False when the
// toolbar has no such button.
inline bool ClickToolbarButton(CMainFrame &frame, UINT command)
{
    CMyToolBar *bar = frame.ToolBar();
    const auto button = [&]() -> CToolbarButtonBase * {
        return bar ? bar->GetButton(bar->CommandToIndex(command)) : nullptr;
    };
    // Clicked once it is laid out on the bar, as a user clicks what he sees: a loaded machine may
    // not have placed it yet when the window first shows (a hang guard).
    if (!PumpFor(60000, [&] { return button() && !button()->m_rect.isEmpty(); }))
        return false;
    const QPointF at(button()->m_rect.center());
    const QPointF global(bar->mapToGlobal(at.toPoint()));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
    return true;
}

// Opens the settings sheet by the toolbar's button, sets the language page to `number`, presses
// its apply button and closes the sheet. False when the sheet did not open. The button's command
// holds the current page's timer for as long as the sheet is open, as it does for the user.
inline bool ApplyLanguage(CMainFrame &frame, unsigned number, const std::function<void(CDlgSysSet &)> &whileOpen = {})
{
    bool applied = false;
    bool busy = false;
    // The sheet runs its own loop inside the command: it is worked from a timer of that loop.
    QTimer poll;
    poll.setInterval(10);
    QString seen;
    QObject::connect(&poll, &QTimer::timeout, &frame, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && !seen.contains(QString::fromLatin1(modal->metaObject()->className())))
            seen += QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(' ');
        auto *sheet = qobject_cast<CDlgSysSet *>(modal);
        if (!sheet || busy)
            return;
        busy = true;
        poll.stop();
        sheet->m_sheet->setCurrentIndex(1);
        PumpFor(200);
        sheet->m_pageLanguage->m_cmbLanguage->setCurrentIndex(int(number));
        sheet->m_pageLanguage->m_btnApply->click();
        applied = true;
        PumpFor(300);
        if (whileOpen)
            whileOpen(*sheet);
        sheet->close();
    });
    poll.start();
    if (!ClickToolbarButton(frame, CMainFrame::ID_CMD_SETTINGS)) {
        qWarning("session::ApplyLanguage: the settings button is not on the toolbar");
        return false;
    }
    // A hang guard: re-texting every page takes a while on a loaded machine.
    PumpFor(60000, [&] { return applied && !QApplication::activeModalWidget(); });
    poll.stop();
    if (!applied || QApplication::activeModalWidget())
        qWarning("session::ApplyLanguage: %s (modal windows seen: %s; top-level windows: %s)",
                 applied ? "the sheet stayed open" : "no sheet came up to apply", qPrintable(seen),
                 qPrintable([] {
                     QString all;
                     for (QWidget *w : QApplication::topLevelWidgets())
                         if (w->isVisible())
                             all += QString::fromLatin1(w->metaObject()->className()) +
                                    (w->isModal() ? QStringLiteral("(modal) ") : QStringLiteral(" "));
                     return all;
                 }()));
    return applied && !QApplication::activeModalWidget();
}

}  // namespace session
