#pragma once
// A user's double-click as Qt hands it to the widgets: press and release on the widget, then the
// double-click and its release on whatever lies under the pointer by then (a button that hid
// itself at the first click may have given its place to another). `between` runs after the first
// click, for what a drive answers well within a double-click's interval.
#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <functional>

namespace user_clicks {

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

}  // namespace user_clicks
