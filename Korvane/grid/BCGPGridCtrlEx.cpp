/*
 * Pins the grid's row height to a fixed value when one is set, keeps the header check box in step
 * with the row check boxes after each row click, and tells the parent widget when scrolling ends.
 * A fixed height of -1 leaves the font-derived height of the base class in force.
 */
#include "grid/BCGPGridCtrlEx.h"

#include "platform/Messages.h"

#include <QHeaderView>
#include <QTableView>

using platform::GridRow;

CBCGPGridCtrlEx::CBCGPGridCtrlEx(QWidget *parent) : CBCGPGridCtrlMid(parent) {}

void CBCGPGridCtrlEx::SetFixedRowHeight(int &height)
{
    m_nFixedRowHeight = height;
    SetRowHeight();
}

void CBCGPGridCtrlEx::SetRowHeight()
{
    CBCGPGridCtrlMid::SetRowHeight();
    if (m_nFixedRowHeight == -1)
        return;
    m_nRowHeight = m_nFixedRowHeight;
    // All three views get the same default section size, so their rows line up.
    for (int i = 0; i < 3; ++i)
        View(i)->verticalHeader()->setDefaultSectionSize(m_nRowHeight);
}

void CBCGPGridCtrlEx::OnRowCheckBoxClick(GridRow *row)
{
    CBCGPGridCtrlMid::OnRowCheckBoxClick(row);
    if (!row)
        return;
    bool all = row->GetCheck();
    // The header box ends ticked only if the clicked row is ticked and every row is ticked,
    // visible and passing the filter; the first row that fails stops the loop, so one hidden row
    // leaves the box clear.
    for (int r = 0; all && r < GetRowCount(); ++r) {
        const GridRow *other = GetRow(r);
        all = other->GetCheck() && other->IsItemVisible() && !FilterItem(other);
    }
    GetColumnsInfo().SetCheckBoxState(all);
    RedrawAll();
}

void CBCGPGridCtrlEx::OnScrollEnd()
{
    if (QObject *parent = this->parent())
        platform::SendMessage(platform::WindowRef(parent), UM_GRID_SCROLL_END, 0, 0);
}

#include "moc_BCGPGridCtrlEx.cpp"
