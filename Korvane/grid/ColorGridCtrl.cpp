/*
 * Gives each cell the group name of its row, taken from m_mapGroupNames by row id.
 */
#include "grid/ColorGridCtrl.h"

CColorGridCtrl::CColorGridCtrl(QWidget *parent) : platform::GridCtrl(parent) {}

QString CColorGridCtrl::GetGroupName(int, const platform::GridItem *item) const
{
    const platform::GridRow *row = item ? item->GetParentRow() : nullptr;
    if (!row)
        return QString();
    // The row takes the entry with the greatest key not above its id: with keys 0 and 10, row 7
    // gets key 0's name. A row before the first key gets an empty name.
    auto it = m_mapGroupNames.upper_bound(row->GetRowId());
    if (it == m_mapGroupNames.begin())
        return QString();
    return std::prev(it)->second;
}

#include "moc_ColorGridCtrl.cpp"
