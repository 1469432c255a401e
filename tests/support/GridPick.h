#pragma once
// An option picked in a grid's option cell as a user picks it: a double-click on the cell opens
// its editor, a click on the option in the editor's list takes it. False (with the reason) when
// the cell opened no list or the list has no such option.
#include "platform/grid/Grid.h"
#include "support/UserInput.h"

#include <QAbstractItemView>
#include <QTableView>
#include <QComboBox>
#include <QCoreApplication>
#include <QTest>

#include <string>

namespace user_input {

inline bool PickOption(platform::GridCtrl *grid, int row, int col, const QString &option, std::string *why = nullptr)
{
    platform::GridItem *cell = grid && grid->GetRow(row) ? grid->GetRow(row)->GetItem(col) : nullptr;
    if (!cell) {
        if (why)
            *why = "no such cell";
        return false;
    }
    QWidget *port = grid->View(1)->viewport();
    DoubleClick(port, port->mapFrom(grid, grid->GetItemRect(cell->GetGridItemID()).center()));
    auto *combo = qobject_cast<QComboBox *>(cell->GetInPlaceWnd());
    const int i = combo ? combo->findText(option) : -1;
    if (i < 0) {
        if (why)
            *why = combo ? "the list has no " + option.toStdString() : "the cell opened no list";
        return false;
    }
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(i, 0)).center());
    QCoreApplication::processEvents();
    return cell->GetValue().toString() == option;
}

}  // namespace user_input
