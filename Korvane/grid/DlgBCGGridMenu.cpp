// The grid page's header menu, its style files and its spreadsheet export.
#include "FileFaultText.h"
#include "grid/DlgBCGGrid.h"

#include "DlgDesktop.h"
#include "OpenDocument.h"
#include "PopupMenu.h"
#include "grid/DlgGridCtrlTableStyle.h"
#include "grid/GridMenu.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

using platform::GridMessage;
using platform::GridRow;

namespace {

// Every alert in this file uses this red, including the export failure in ExportToSpreadsheet,
// which builds its message itself.
constexpr COLORREF kAlertRed = RGB(255, 0, 0);

// The text is passed through TrText at each call, so an alert follows the language in use when it
// is shown, not when the code was built.
void Alert(const char *text) { ShowDesktopAlert(2, TrText(QString::fromUtf8(text)), kAlertRed); }
// The text, then the cause on a line of its own when there is one to name.
void AlertWithCause(const char *text, platform::FileFault fault)
{
    // The text is translated before the cause is joined, so only the message part goes through
    // TrText here.
    ShowDesktopAlert(2, WithFileFaultShown(TrText(QString::fromUtf8(text)), fault), kAlertRed);
}

// The path with `ext` (".XML", ".xlsx") appended unless its extension already is that one,
// compared without case.
QString WithExtension(const QString &path, const QString &ext)
{
    // Examples: "report.xml" with ".XML" stays as it is, because case is ignored; "report" becomes
    // "report.XML"; "report.xls" with ".xlsx" becomes "report.xls.xlsx".
    return path.endsWith(ext, Qt::CaseInsensitive) ? path : path + ext;
}

}

// ---- header menu -----------------------------------------------------------------------------

BOOL CDlgBCGGrid::LookupColumnFieldId(int nCol, QString &out)
{
    // Cleared first, so every FALSE leaves the text empty. A column that passes the bound check
    // but has no entry in m_mapColToField still answers TRUE, with an empty id, so callers must
    // check the text as well as the result.
    out.clear();
    if (!m_pGrid || nCol < 0 || nCol > m_pGrid->GetColumnCount())
        return FALSE;
    auto it = m_mapColToField.find(nCol);
    if (it != m_mapColToField.end())
        out = it->second;
    return TRUE;
}

LRESULT CDlgBCGGrid::OnHeaderRClick(WPARAM, LPARAM lParam)
{
    // Stored before the enabled check. The menu's choice arrives later as a separate command, and
    // OnGridMenuCommand reads m_nMenuColumn to know which column it acts on.
    m_nMenuColumn = static_cast<int>(lParam);
    if (!m_bHeaderMenuEnabled)
        return 0;
    // Stays null for a click off the columns, or for a column whose field has no entry in the
    // table attribute. Whether the click was on a column at all is passed to BuildGridMenu
    // separately, as its last argument.
    const CGridColumnAttribute *column = nullptr;
    QString field;
    if (m_nMenuColumn != -1 && LookupColumnFieldId(m_nMenuColumn, field)) {
        auto it = m_tableAttr.m_mapColumns.find(field);
        if (it != m_tableAttr.m_mapColumns.end())
            column = &it->second;
    }
    QMenu menu(this);
    BuildGridMenu(menu, m_tableAttr, column, m_nMenuColumn != -1);
    // The menu opens at the cursor's position at this moment; lParam carries only the column, not
    // a point.
    RunHeaderMenu(menu, QCursor::pos());
    return 0;
}

// The default runs the shared popup helper. A subclass can override it to change how the menu is
// shown, with no change to OnHeaderRClick.
void CDlgBCGGrid::RunHeaderMenu(QMenu &menu, const QPoint &at) { ShowPopupMenu(this, &menu, at.x(), at.y()); }

int CDlgBCGGrid::RunStyleEditor(CDlgGridCtrlTableStyle &dlg) { return dlg.DoModal(); }

void CDlgBCGGrid::RebuildFromAttribute(const CGridTableAttribute &attr)
{
    // A style shows the same rows anew: the rows the user ticked and the cell picked stay, by
    // their records, wherever a new sort puts them.
    std::set<DWORD_PTR> ticked;
    // A value of 0 also means "nothing picked", so a row whose data value is 0 is not picked again
    // after the rebuild.
    DWORD_PTR picked = 0;
    QString pickedField;
    if (m_pGrid) {
        for (int r = 0; r < m_pGrid->GetRowCount(); ++r)
            if (const GridRow *row = m_pGrid->GetRow(r); row && row->GetCheck())
                ticked.insert(row->GetData());
        // Read before InitColumns rebuilds the columns. The column is kept as a field id, not a
        // grid index, because the new style may move or hide it.
        const platform::GridItemID cur = m_pGrid->GetCurSelItemID();
        if (const GridRow *row = cur.m_nRow >= 0 ? m_pGrid->GetRow(cur.m_nRow) : nullptr) {
            picked = row->GetData();
            LookupColumnFieldId(cur.m_nColumn, pickedField);
        }
    }
    // The columns are rebuilt from the new attribute, then FillRows puts m_rows back into them.
    // The grid rows are new after this, which is why ticks and the pick were saved by record value
    // above.
    InitColumns(attr, 2);
    FillRows();
    for (int r = 0; m_pGrid && r < m_pGrid->GetRowCount(); ++r) {
        const GridRow *row = m_pGrid->GetRow(r);
        if (!row)
            continue;
        // Only rows not already ticked are set, so SetRowCheck runs once per restored tick.
        if (ticked.count(row->GetData()) && !row->GetCheck())
            SetRowCheck(TRUE, r);
        if (picked && row->GetData() == picked) {
            const auto col = m_mapFieldToCol.find(pickedField);
            // If the picked field is no longer a column under the new style, the selection falls
            // back to column 0 of the same row.
            m_pGrid->SetCurSel(platform::GridItemID{r, col != m_mapFieldToCol.end() ? col->second : 0});
        }
    }
    // The parent is told directly, with both parameters 0. This differs from the owner notices,
    // which go to GetOwnerWindow with the page as wParam.
    if (QObject *parent = this->parent())
        platform::SendMessage(platform::WindowRef(parent), GridMessage("ATTRI_FIELD_HAS_CHANGED"), 0, 0);
}

void CDlgBCGGrid::OnGridMenuCommand(UINT id)
{
    // Every command edits a copy of the layout that SaveColumnLayout reads back from the grid, and
    // only RebuildFromAttribute makes that copy live. Commands that return early leave the grid
    // untouched.
    CGridTableAttribute copy;
    SaveColumnLayout(copy);
    QString field;
    LookupColumnFieldId(m_nMenuColumn, field);
    auto xIt = copy.m_mapColumns.find(field);
    // x is null when the right click was off the columns, or when its field is not in the copy.
    // The column commands then change nothing, but the grid is still rebuilt.
    CGridColumnAttribute *x = xIt != copy.m_mapColumns.end() ? &xIt->second : nullptr;

    switch (id) {
    case ID_GRID_MENU_STYLE: {
        CDlgGridCtrlTableStyle dlg;
        dlg.SetTableAttribute(m_strTableId, copy);
        dlg.m_setUnsortableFieldIDs = m_setUnsortableFieldIDs;
        // Cancel leaves everything as it was. On OK, the editor's whole attribute replaces the
        // copy, sort keys and options included.
        if (RunStyleEditor(dlg) != IDOK)
            return;
        copy = dlg.m_TableAttribute;
        break;
    }
    case ID_GRID_MENU_SHOW:
        if (x)
            x->isShow = !x->isShow;
        break;
    case ID_GRID_MENU_UNLOCK:
    case ID_GRID_MENU_LOCK_LEFT:
    case ID_GRID_MENU_LOCK_RIGHT:
        if (x) {
            // Menu id to lock code: unlock 0, left 1, right 2. This is the same numbering the
            // style editor uses for iLock, where 1 groups a column on the left and 2 on the right.
            const int lock = id == ID_GRID_MENU_UNLOCK ? 0 : id == ID_GRID_MENU_LOCK_LEFT ? 1 : 2;
            // A lock change that fails abandons the command before any rebuild.
            if (!ApplyColumnLock(copy, field, lock))
                return;
        }
        break;
    case ID_GRID_MENU_SUM_NONE:
    case ID_GRID_MENU_SUM_COUNT:
    case ID_GRID_MENU_SUM_SUM:
    case ID_GRID_MENU_SUM_AVERAGE:
        // The sum commands map to stored codes as none 0, sum 1, count 2, average 3. These codes
        // match the order of the style editor's sum list, not the order of the menu ids.
        if (x)
            x->enColSumType = id == ID_GRID_MENU_SUM_NONE ? 0 : id == ID_GRID_MENU_SUM_COUNT ? 2
                            : id == ID_GRID_MENU_SUM_SUM  ? 1 : 3;
        break;
    case ID_GRID_MENU_EXPORT: {
        QObject *owner = GetOwnerWindow();
        // The owner gets the first chance to export. A non-zero answer means the owner handled it;
        // otherwise, or when there is no owner, the page writes the spreadsheet itself. No export
        // path rebuilds the grid.
        const LRESULT taken = owner ? platform::SendMessage(platform::WindowRef(owner),
                                                            GridMessage("UM_EXPORT_DATA_TO_EXCEL_MSG"), 0, 0)
                                    : 0;
        if (!taken)
            ExportToSpreadsheet();
        return;
    }
    case ID_GRID_MENU_LOAD_STYLE:
        if (!IsCreated())
            return;
        LoadStyleFile(copy);
        return;
    case ID_GRID_MENU_SAVE_STYLE:
        if (IsCreated())
            SaveStyleFile();
        return;
    case ID_GRID_MENU_INVERT_CHECKS:
        InvertRowChecks();
        return;
    default:
        // An id that GridMenuOption maps to a boolean table option toggles that option on the
        // copy, then rebuilds. A null answer leaves the grid as it is.
        if (bool CGridTableAttribute::*option = GridMenuOption(id)) {
            copy.*option = !(copy.*option);
            break;
        }
        // The print preview and the unused ids of the range do nothing.
        return;
    }
    RebuildFromAttribute(copy);
}

void CDlgBCGGrid::LoadStyleFile(CGridTableAttribute &copy)
{
    platform::FileDialogRequest req;
    req.save = false;
    req.title = TrText(QString::fromUtf8("请选择表格样式"));
    // Names are case-sensitive here: both spellings of the extension are offered.
    req.filter = TrText(QString::fromUtf8("XML文件(*.XML)|*.XML;*.xml||"));
    req.fileMustExist = true;
    req.owner = this;
    const std::optional<QString> path = platform::Ui().FileDialog(req);
    if (!path)
        return;
    if (!QFileInfo::exists(*path)) {
        Alert("请选择需要打开的表格样式文件！");
        return;
    }
    // Only this table's columns come from the file; the file's other columns are dropped and
    // columns it lacks keep their current settings.
    CGridTableAttribute loaded = copy;
    platform::FileFault fault = platform::FileFault::None;
    if (!ReadTableAttributeFile(*path, loaded, &fault) || !MergeLoadedStyle(copy, loaded)) {
        // A table file of none of this table's columns is not this table's style.
        AlertWithCause("样式读取失败！", fault == platform::FileFault::None ? platform::FileFault::WrongFormat : fault);
        return;
    }
    RebuildFromAttribute(copy);
}

void CDlgBCGGrid::SaveStyleFile()
{
    platform::FileDialogRequest req;
    req.save = true;
    req.title = TrText(QString::fromUtf8("导出样式"));
    req.filter = QString::fromUtf8("Excel File(*.xml)|*.xml;*.XML||");
    if (!windowTitle().isEmpty())
        req.initialName = windowTitle() + QStringLiteral(".xml");
    req.owner = this;
    const std::optional<QString> chosen = platform::Ui().FileDialog(req);
    if (!chosen)
        return;
    // The dialog can answer an empty name, which is distinct from a cancel (no value). An empty
    // name gets an alert and nothing is written.
    if (chosen->isEmpty()) {
        Alert("文件名不能为空！");
        return;
    }
    const QString path = WithExtension(*chosen, QStringLiteral(".XML"));
    CGridTableAttribute attr;
    // The file receives the layout as the grid has it now, including widths and order the user
    // changed but has not saved, rather than m_tableAttr.
    SaveColumnLayout(attr);
    platform::FileFault fault = platform::FileFault::None;
    if (!WriteTableAttributeFile(path, attr, &fault))
        AlertWithCause("保存表格样式失败！", fault);
}

BOOL CDlgBCGGrid::InvertRowChecks()
{
    // Tables without check boxes are left alone. The header's all-checked box is cleared first and
    // set again only when every row ends up ticked. For example, 3 of 5 ticked becomes 2 of 5 with
    // the box clear, and 0 of 5 becomes 5 of 5 with the box set.
    if (!m_pGrid || !m_pGrid->HasCheckBoxes())
        return FALSE;
    m_pGrid->GetColumnsInfo().SetCheckBoxState(false);
    // The count is rebuilt by counting the rows after toggling, not computed as the row total
    // minus the old count.
    m_nCheckedRows = 0;
    const int rows = m_pGrid->GetRowCount();
    for (int r = 0; r < rows; ++r) {
        GridRow *row = m_pGrid->GetRow(r);
        row->ToggleCheck();
        if (row->GetCheck())
            ++m_nCheckedRows;
    }
    UpdateCheckedCountMark(m_nCheckedRows);
    // With no rows, both the count and the total are 0, so the header box is set.
    if (m_nCheckedRows == rows)
        m_pGrid->GetColumnsInfo().SetCheckBoxState(true);
    m_pGrid->RedrawAll();
    return TRUE;
}

// ---- spreadsheet export ----------------------------------------------------------------------

BOOL CDlgBCGGrid::GetDisplayColumnOrder(std::vector<int> &out)
{
    out.clear();
    if (!m_pGrid)
        return FALSE;
    // Negative entries and hidden columns are skipped, so the header and every exported line list
    // only the columns the user sees, in their on-screen order.
    for (int c : m_pGrid->GetColumnOrderArray()) {
        if (c >= 0 && m_pGrid->GetColumnVisible(c))
            out.push_back(c);
    }
    return TRUE;
}

BOOL CDlgBCGGrid::CollectExportHeader(QStringList &out)
{
    out.clear();
    std::vector<int> order;
    if (!GetDisplayColumnOrder(order))
        return FALSE;
    for (int c : order)
        out.push_back(m_pGrid->GetColumnName(c));
    return TRUE;
}

BOOL CDlgBCGGrid::CollectExportRows(SpreadsheetRows &out)
{
    out.clear();
    // An empty grid, or one without columns, fails here, and ExportToSpreadsheet turns that into
    // its no-data alert. Rows with no visible column still pass and give empty lines.
    if (!m_pGrid || m_pGrid->GetRowCount() == 0 || m_pGrid->GetColumnCount() == 0)
        return FALSE;
    std::vector<int> order;
    GetDisplayColumnOrder(order);
    QStringList header;
    CollectExportHeader(header);
    out.push_back(header);
    // The rows the user sees (the filter's), in the order shown (the sort's).
    std::vector<std::pair<int, int>> shown;  // (view row, row)
    for (int r = 0; r < m_pGrid->GetRowCount(); ++r) {
        const int view = m_pGrid->RowToViewRow(r);
        if (view >= 0)
            shown.emplace_back(view, r);
    }
    // Sorting the (view row, row) pairs puts rows in on-screen order. For example, rows 0, 1 and 2
    // shown at view rows 2, 0 and 1 are written in the order 1, 2, 0.
    std::sort(shown.begin(), shown.end());
    for (const auto &[view, r] : shown) {
        const GridRow *row = m_pGrid->GetRow(r);
        // In a multi-row-select table only ticked rows are exported; otherwise every row the
        // filter shows is exported.
        if (m_tableAttr.isMultiRowSelect && !row->GetCheck())
            continue;
        // Texts come from the row record's m_strValue, not from the grid item. A missing record or
        // field gives an empty cell, which keeps the columns aligned.
        const auto *record = reinterpret_cast<const CGridRowData *>(row->GetData());
        QStringList cells;
        for (int c : order) {
            QString text;
            auto field = m_mapColToField.find(c);
            if (record && field != m_mapColToField.end()) {
                auto cell = record->find(field->second);
                if (cell != record->end())
                    text = cell->second.m_strValue;
            }
            cells.push_back(text);
        }
        out.push_back(cells);
    }
    const auto &info = m_pGrid->GetColumnsInfo();
    // The sum line, when the grid shows one, is the last line, and holds the grid's own sum texts
    // in the same column order.
    if (info.m_bShowSumRow) {
        QStringList sums;
        for (int c : order)
            sums.push_back(info.GetColumnSumText(c));
        out.push_back(sums);
    }
    return TRUE;
}

BOOL CDlgBCGGrid::ExportToSpreadsheet()
{
    SpreadsheetRows rows;
    if (!CollectExportRows(rows)) {
        Alert("表格没有数据，不能导出！");
        return FALSE;
    }
    platform::FileDialogRequest req;
    req.save = true;
    req.title = TrText(QString::fromUtf8("导出XLS"));
    req.filter = QStringLiteral("Excel File(*.xlsx)|*.xlsx||");
    if (!windowTitle().isEmpty())
        req.initialName = windowTitle() + QStringLiteral(".xlsx");
    req.owner = this;
    const std::optional<QString> chosen = platform::Ui().FileDialog(req);
    if (!chosen)
        return FALSE;
    if (chosen->isEmpty()) {
        Alert("文件名不能为空！");
        return FALSE;
    }
    const QString path = WithExtension(*chosen, QStringLiteral(".xlsx"));

    CSpreadsheetExportOptions options;
    // Widths are keyed by strColShowName. When two columns share a caption, the later one in
    // field-id order sets the width.
    options.nDataRowHeight = m_tableAttr.DataRowHeight;
    for (const auto &[id, col] : m_tableAttr.m_mapColumns)
        options.mapColumnWidths[col.strColShowName] = col.iColWidth;
    // The wait cursor covers only the write, and is restored before any alert or question is
    // shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    platform::FileFault fault = platform::FileFault::None;
    const int written = ExportRowsToSpreadsheet(options, path, rows, QStringList(), &fault);
    QApplication::restoreOverrideCursor();
    if (!written) {
        // A file the system refused is named for what it is (read-only, a full disk); the
        // writer's own failure keeps the service text.
        const QString why = TrText(FileFaultText(fault));
        ShowDesktopAlert(2,
                         why.isEmpty()
                             ? TrText(QString::fromUtf8("导出到文件[%1]保存失败！创建excel服务失败！")).arg(path)
                             : TrText(QString::fromUtf8("导出到文件[%1]保存失败！")).arg(path) + QLatin1Char('\n') + why,
                         kAlertRed);
        return FALSE;
    }
    if (platform::Ui().MessageBox(TrText(QString::fromUtf8("是否打开文件[%1]？")).arg(path), QString(), MB_YESNO, this) == IDYES)
        OpenDocumentFile(path, this, QString());
    return TRUE;
}
