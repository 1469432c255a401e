/*
 * Keeps a table of register rows, each with its own hidden CEditUsability, held in m_arrEdit at
 * the row's index. A double-click on a value cell copies the cell's text into that editor and
 * shows it over the cell. When the editor reports UM_USABILITY_EDIT_DONE through WindowProc, its
 * text goes back into the current cell and the row is checked. ReadAll and WriteAll walk the rows
 * in order through the same editors.
 */
#include "ListCtrlUsabilityJog.h"

#include "platform/ControlId.h"
#include "platform/LanguageConf.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <algorithm>

namespace {
// The checked flag lives in its own role, so it survives while the boxes are hidden and
// SetCheckBoxes can show it again.
constexpr int kCheckedRole = Qt::UserRole + 1;
}

CListCtrlUsabilityJog::CListCtrlUsabilityJog(QWidget *parent) : QTableWidget(parent), MessageTarget(this)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    verticalHeader()->hide();
}

CListCtrlUsabilityJog::~CListCtrlUsabilityJog()
{
    for (CEditUsability *edit : m_arrEdit)
        delete edit;
    m_arrEdit.clear();
}

int CListCtrlUsabilityJog::InsertColumn(int column, const QString &heading, int width)
{
    // An out-of-range column is clamped, so -1 inserts first and a large value appends; the
    // returned index is where the column went.
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    setHorizontalHeaderItem(column, new QTableWidgetItem(heading));
    setColumnWidth(column, width);
    return column;
}

void CListCtrlUsabilityJog::SetCheckBoxes(bool show)
{
    m_bCheckBoxes = show;
    for (int r = 0; r < rowCount(); ++r)
        SetCheck(r, GetCheck(r));
}

bool CListCtrlUsabilityJog::GetCheck(int row) const
{
    const QTableWidgetItem *it = item(row, kColName);
    return it && it->data(kCheckedRole).toBool();
}

void CListCtrlUsabilityJog::SetCheck(int row, bool checked)
{
    if (row < 0 || row >= rowCount() || columnCount() == 0)
        return;
    QTableWidgetItem *it = item(row, kColName);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(row, kColName, it);
    }
    it->setData(kCheckedRole, checked);
    // Without boxes the check-state role is cleared, so the item draws no box while kCheckedRole
    // keeps the flag.
    if (m_bCheckBoxes)
        it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    else
        it->setData(Qt::CheckStateRole, QVariant());
}

QString CListCtrlUsabilityJog::GetItemText(int row, int column) const
{
    const QTableWidgetItem *it = item(row, column);
    return it ? it->text() : QString();
}

void CListCtrlUsabilityJog::SetItemText(int row, int column, const QString &text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    if (QTableWidgetItem *it = item(row, column))
        it->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

CEditUsability *CListCtrlUsabilityJog::CreateEditor(int row, int address, int min, int max, int regType)
{
    // Parented to the viewport, so the cell rectangle from visualRect can serve as the editor's
    // geometry unchanged.
    auto *edit = new CEditUsability(address, min, max, regType, viewport());
    platform::SetCtrlId(edit, kFirstEditorId + row);
    edit->hide();
    return edit;
}

void CListCtrlUsabilityJog::AddRow(const QString &name, int value, int address, const QString &unit,
                                   int regType, int min, int max)
{
    const int row = rowCount();
    insertRow(row);
    SetItemText(row, kColName, name);
    CEditUsability *edit = CreateEditor(row, address, min, max, regType);
    edit->m_strValue = QString::number(value);
    edit->setText(edit->m_strValue);
    // The editor's index in m_arrEdit equals its row only while rows are added here, and only at
    // the end.
    m_arrEdit.push_back(edit);
    ShowEditor(row, kColValue, FALSE);
    SetItemText(row, kColValue, QString::number(value));
    SetItemText(row, kColRange, RangeText(min, max));
    SetItemText(row, kColUnit, unit);
}

QString CListCtrlUsabilityJog::RangeText(int min, int max)
{
    // The full-width tilde of the Chinese texts; English takes its own.
    return TrText(QStringLiteral("%1 \uFF5E %2")).arg(min).arg(max);
}

CEditUsability *CListCtrlUsabilityJog::GetEditor(int row) const
{
    return row >= 0 && row < static_cast<int>(m_arrEdit.size()) ? m_arrEdit[static_cast<size_t>(row)] : nullptr;
}

void CListCtrlUsabilityJog::ShowEditor(int row, int column, BOOL show)
{
    CEditUsability *edit = GetEditor(row);
    if (!edit)
        return;
    const QRect cell = visualRect(model()->index(row, column));
    if (show) {
        edit->show();
        edit->setFocus(Qt::MouseFocusReason);
        edit->setText(m_strCurText);
        edit->selectAll();
        edit->m_strValue = m_strCurText;
    } else {
        edit->hide();
    }
    // The geometry is set when hiding too, so the editor follows its cell either way.
    edit->setGeometry(cell);
}

void CListCtrlUsabilityJog::mouseDoubleClickEvent(QMouseEvent *e)
{
    const QModelIndex hit = indexAt(e->position().toPoint());
    if (!hit.isValid()) {
        // A double-click outside every cell clears the current cell and is not passed on to the
        // table.
        m_nCurRow = m_nCurCol = -1;
        e->accept();
        return;
    }
    m_nCurRow = hit.row();
    m_nCurCol = hit.column();
    if (m_nCurCol == kColValue) {
        m_strCurText = GetItemText(m_nCurRow, kColValue);
        ShowEditor(m_nCurRow, kColValue, TRUE);
    }
    QTableWidget::mouseDoubleClickEvent(e);
}

LRESULT CListCtrlUsabilityJog::OnEditDone()
{
    CEditUsability *edit = GetEditor(m_nCurRow);
    if (edit) {
        // The text goes to the current cell, and the check marks the row as edited; with no
        // current row GetEditor returns null and nothing changes.
        SetItemText(m_nCurRow, m_nCurCol, edit->text());
        edit->hide();
        SetCheck(m_nCurRow, true);
        viewport()->update();
    }
    return 0;
}

LRESULT CListCtrlUsabilityJog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UM_USABILITY_EDIT_DONE)
        return OnEditDone();
    return MessageTarget::WindowProc(msg, wParam, lParam);
}

bool CListCtrlUsabilityJog::ReadAll()
{
    for (int r = 0; r < rowCount(); ++r) {
        CEditUsability *edit = GetEditor(r);
        if (!edit || !edit->ReadValue())
            return false;
        // After a successful read, the editor's text becomes the value cell's text.
        SetItemText(r, kColValue, edit->text());
    }
    return true;
}

bool CListCtrlUsabilityJog::WriteAll()
{
    for (int r = 0; r < rowCount(); ++r) {
        CEditUsability *edit = GetEditor(r);
        if (!edit || !edit->WriteValue())
            return false;
    }
    return true;
}
