#pragma once
// A user's double-click and wheel as Qt hands them to the widgets. The double-click: press and release on the widget, then the
// double-click and its release on whatever lies under the pointer by then (a button that hid
// itself at the first click may have given its place to another). `between` runs after the first
// click, for what a drive answers well within a double-click's interval.
#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <functional>

namespace user_input {

inline void DoubleClick(QWidget *w, QPoint at = QPoint(-1, -1), const std::function<void()> &between = {})
{
    if (at == QPoint(-1, -1))
        at = w->rect().center();
    QWidget *window = w->window();
    const QPoint inWindow = w->mapTo(window, at);
    const QPoint global = w->mapToGlobal(at);
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    if (between)
        between();
    if (window->layout())
        window->layout()->activate();
    QWidget *under = window->childAt(inWindow);
    if (!under)
        under = window;
    const QPoint local = under->mapFromGlobal(global);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(local), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(under, &dbl);
    QTest::mouseRelease(under, Qt::LeftButton, {}, local);
    QCoreApplication::processEvents();
}

// The double-click event alone at `at` (default: the middle of `w`), as QTest sends it to a widget,
// and the release that ends it: QTest's own leaves the button held for every test after it in the
// process.
inline void DoubleClickEvent(QWidget *w, Qt::MouseButton button = Qt::LeftButton, QPoint at = QPoint())
{
    if (at.isNull())
        at = w->rect().center();
    const QPointer<QWidget> target(w);
    QTest::mouseDClick(w, button, {}, at);
    if (target)
        QTest::mouseRelease(target, button, {}, at);
}

// `notches` turns of the wheel over the middle of `w` (120 per notch; negative: towards the user).
inline void Wheel(QWidget *w, int notches, int delta = -120)
{
    for (int i = 0; i < notches; ++i) {
        const QPointF at(w->rect().center());
        QWheelEvent e(at, QPointF(w->mapToGlobal(at.toPoint())), {}, {0, delta}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
    QCoreApplication::processEvents();
}

// Focus as a user gives it to a control: a click on it. A list whose popup opened at the click
// is closed again with Escape, its choice unchanged; a slider's click on its groove moves it.
inline void ClickToFocus(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QCoreApplication::processEvents();
    if (QWidget *popup = QApplication::activePopupWidget()) {
        QTest::keyClick(popup, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
}

// A left click at `at` (in `w`'s coordinates) on whatever widget lies there: a grid's cells are
// drawn by the viewports of its views, which take the press, not the grid itself.
inline void ClickAt(QWidget *w, QPoint at)
{
    QWidget *under = w->childAt(at);
    if (!under)
        under = w;
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(w, at));
    QCoreApplication::processEvents();
}

}  // namespace user_input
