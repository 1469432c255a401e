#pragma once
// Driving a real popup menu from a test as a user does: the menu a click opens is handed over
// once it shows, an item is chosen with the keyboard, and whatever is left open is closed.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QString>
#include <QTest>
#include <QTimer>

#include <functional>

namespace menus {

inline QAction *ItemNamed(QMenu &menu, const QString &text)
{
    for (QAction *a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Runs `click`; the menu it opens goes to `use` once it shows, and is closed after unless `use`
// chose an item. False when no menu opened.
inline bool WithMenuAfter(const std::function<void()> &click, const std::function<void(QMenu &)> &use)
{
    bool opened = false;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        look.stop();
        opened = true;
        use(*menu);
        // Whatever is still open goes, innermost first.
        while (auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            open->close();
    });
    look.start();
    click();
    look.stop();
    return opened;
}

// Opens the popup `popup` of the open `menu` with the keyboard and chooses `item` in it; false
// when either is missing or disabled.
inline bool ChooseInPopup(QMenu &menu, const QString &popup, const QString &item)
{
    QAction *sub = ItemNamed(menu, popup);
    if (!sub || !sub->menu() || !sub->isEnabled())
        return false;
    menu.setActiveAction(sub);
    QTest::keyClick(&menu, Qt::Key_Right);
    auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QAction *target = open == sub->menu() ? ItemNamed(*open, item) : nullptr;
    if (!target || !target->isEnabled())
        return false;
    open->setActiveAction(target);
    QTest::keyClick(open, Qt::Key_Return);
    return true;
}

}
