/*
 * Turns a stored table layout and a map of row records into a grid page and relays the grid's
 * events to an owner window. InitColumns lays out the columns from a CGridTableAttribute and keeps
 * field-to-column maps in both directions. FillRows then builds one row per record, with BuildItem
 * choosing the cell class, and stores in each row a pointer to its record in m_rows, which the
 * read-back and write-back methods follow. Edits, clicks and check boxes update those records,
 * locked cells noted during the fill block their events, and a 500 ms timer recomputes the sum
 * row. When the page is destroyed, the layout the user arranged is saved under its table id.
 */
#include "grid/DlgBCGGrid.h"
#include "grid/TableColors.h"

#include "PathHelpers.h"
#include "controls/MiniGridCtrl.h"
#include "grid/BCGPGridDateTimeExtItem.h"
#include "grid/BallColorBCGPGridCellItem.h"
#include "grid/ButtonItem.h"
#include "grid/ColorfulTextCell.h"
#include "grid/GridCtrlTableAttributeOp.h"
#include "grid/GridMenu.h"
#include "grid/MultiCheckBox.h"
#include "grid/PercentBCGPGridCellItem.h"
#include "grid/PictureGridItem.h"
#include "platform/LanguageConf.h"
#include "platform/ControlId.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QTableView>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

using platform::GridCheckItem;
using platform::GridItem;
using platform::GridItemID;
using platform::GridItemInfo;
using platform::GridMessage;
using platform::GridRow;

namespace {

constexpr UINT kWmKeyDown = 0x0100;
constexpr UINT kWmKeyUp = 0x0101;
// Grey used for the text of locked cells that have no text colour of their own.
constexpr COLORREF kLockedText = 0x6F6F6F;

// strtod reads the leading number of the Latin-1 text, so "3.5x" gives 3.5 and a text with no
// number gives 0.
double WToF(const QString &text) { return std::strtod(text.toLatin1().constData(), nullptr); }

// A blank text gives NoDate. Otherwise the trimmed text is tried against each pattern in turn and
// the first valid parse wins, then ISO format; a text matching none also gives NoDate.
QDateTime ParseDate(const QString &text)
{
    if (text.trimmed().isEmpty())
        return CBCGPGridDateTimeExtItem::NoDate();
    for (const char *f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd H:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd",
                          "yyyy/M/d H:mm:ss", "yyyy/M/d"}) {
        const QDateTime dt = QDateTime::fromString(text.trimmed(), QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    const QDateTime iso = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return iso.isValid() ? iso : CBCGPGridDateTimeExtItem::NoDate();
}

// COLORREF holds red in the low byte. The weighted brightness picks white text on dark colours and
// black on light ones. Example: 0x0000FFFF has red 255, green 255 and blue 0, giving about 226, so
// the text is black.
COLORREF TextForBackground(COLORREF back)
{
    const int r = back & 0xFF, g = (back >> 8) & 0xFF, b = (back >> 16) & 0xFF;
    return 0.299 * r + 0.587 * g + 0.114 * b < 128 ? 0xFFFFFF : 0;
}

// 1 aligns right and 2 centres; any other value aligns left. CreateForTable passes 2.
int QtAlignOf(int nAlign)
{
    switch (nAlign) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}


}

// Only texts with a decimal point are trimmed: "12.5000" gives "12.5", "3.000" gives "3", and
// "100" stays as it is.
QString TrimTrailingZeros(QString text)
{
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

CDlgBCGGrid::CDlgBCGGrid(QWidget *parent) : CTabDialog(IDD, parent)
{
    // The header menu's popups open under the ids of their first items: "锁定" and "合计" for
    // a column that was clicked, "其他" always.
    const auto onColumn = [this](platform::CmdUi &ui) { ui.Enable(m_nMenuColumn != -1); };
    SetCommandUpdateHandler(ID_GRID_MENU_UNLOCK, onColumn);
    SetCommandUpdateHandler(ID_GRID_MENU_SUM_NONE, onColumn);
    // The filter-bar command of the header menu is always enabled, whether or not a column was
    // clicked.
    SetCommandUpdateHandler(ID_GRID_MENU_FILTER_BAR, [](platform::CmdUi &ui) { ui.Enable(true); });
}

CDlgBCGGrid::~CDlgBCGGrid()
{
    m_rows.clear();
}

bool CDlgBCGGrid::OnInitDialog()
{
    CTabDialog::OnInitDialog();
    CreateGrid();
    return true;
}

// Falls back to the parent widget when no owner is set.
QObject *CDlgBCGGrid::GetOwnerWindow() const { return m_owner ? m_owner.data() : parent(); }

// wParam carries this dialog, so one owner can tell its pages apart. Without an owner the answer
// is 0, which callers read as not handled.
LRESULT CDlgBCGGrid::SendToOwner(UINT msg, LPARAM lParam)
{
    QObject *owner = GetOwnerWindow();
    if (!owner)
        return 0;
    return platform::SendMessage(platform::WindowRef(owner), msg, reinterpret_cast<WPARAM>(this), lParam);
}

// Builds a new grid on each call, deleting the previous one first. The grid's owner is this
// dialog, so its notices arrive in WindowProc.
void CDlgBCGGrid::CreateGrid()
{
    delete m_pGrid;
    m_pGrid = new CQLBCGGridCtrl(this);
    platform::SetCtrlId(m_pGrid, IDC_GRID);
    m_pGrid->SetOwner(this);
    ApplyGridColors();
    m_pGrid->EnableAlternateRows(m_bAlternateRows);
    m_pGrid->EnableRowHeader(m_bRowHeader);
    if (m_bRowHeader)
        m_pGrid->View(0)->verticalHeader()->setMinimumWidth(std::max(1, m_nRowHeaderWidth));
    m_pGrid->ShowSumRow(m_tableAttr.isShowSumBar);
    if (m_tableAttr.isShowSumBar)
        m_pGrid->SetSumRowHeight(m_tableAttr.iSumRowHeight);
    for (int i = 0; i < 3; ++i)
        m_pGrid->View(i)->installEventFilter(this);
    m_pGrid->setGeometry(rect());
    m_pGrid->show();
}

// Re-captions the columns from their stored source captions and re-looks-up the texts kept in
// every record, then rebuilds the rows. Widths only grow here, so no text is cut short by the
// switch.
bool CDlgBCGGrid::TranslateControls()
{
    const bool ok = CTabDialog::TranslateControls();
    if (!m_pGrid)
        return ok;
    // Columns whose field has no stored caption keep their current name.
    for (const auto &[col, field] : m_mapColToField) {
        const auto source = m_mapFieldCaption.find(field);
        if (source == m_mapFieldCaption.end())
            continue;
        const QString caption = ShownColumnCaption(source->second);
        m_pGrid->SetColumnName(col, caption);
        // The switch is the user's choice: a caption longer in the new language is shown whole.
        if (m_pGrid->GetColumnWidth(col) < m_pGrid->CaptionWidth(caption)) {
            m_pGrid->SetColumnWidth(col, m_pGrid->CaptionWidth(caption));
            const auto attr = m_tableAttr.m_mapColumns.find(field);
            if (attr != m_tableAttr.m_mapColumns.end() && attr->second.defaultWidth.on)
                m_mapFittedWidth[col] = m_pGrid->GetColumnWidth(col);
        }
    }
    if (m_tableAttr.isShowSumBar)
        m_pGrid->SetSumRowCaption(TrText(QString::fromUtf8("合计")));
    // A text the program put into a cell is taken back to its source and looked up again;
    // values and names without an entry come back as they are.
    const auto retext = [this](const QString &text) { return LookupControlText(IDC_GRID, text); };
    for (auto &[key, row] : m_rows) {
        for (auto &[field, cell] : row) {
            if (!cell.m_strValue.isEmpty())
                cell.m_strValue = retext(cell.m_strValue);
            for (QString &choice : cell.m_strChoice)
                if (!choice.isEmpty())
                    choice = retext(choice);
            for (auto *list : {&cell.m_spOptions, &cell.m_spExtraTexts}) {
                if (!*list)
                    continue;
                // The option and extra-text lists are held by shared pointer and may be shared
                // with other cells, so a fresh copy is retexted and swapped in rather than
                // rewritten in place.
                auto texts = std::make_shared<std::vector<QString>>(**list);
                for (QString &t : *texts)
                    t = retext(t);
                *list = texts;
            }
        }
    }
    FillRows();
    // The switch is the user's choice: a cell's text or option longer in the new language is
    // shown whole too.
    WidenColumnsToCells(true);
    return ok;
}

// The grid always fills the whole page.
void CDlgBCGGrid::OnSize(int cx, int cy)
{
    CTabDialog::OnSize(cx, cy);
    if (m_pGrid)
        m_pGrid->setGeometry(0, 0, cx, cy);
}

// The layout is saved while the grid still exists, and the statistics timer is stopped so no
// refresh fires on a dying page.
void CDlgBCGGrid::OnDestroy()
{
    if (m_pGrid && !m_strTableId.isEmpty())
        SaveTableLayout(m_strTableId);
    KillTimer(kStatisticsTimer);
    CTabDialog::OnDestroy();
}

// ---- columns and rows ------------------------------------------------------------------------

std::map<QString, QString> CDlgBCGGrid::SaveFilterBarTexts() const
{
    // Filter texts are keyed by field id, not by column, because InitColumns renumbers the
    // columns. Hidden columns and empty texts are left out.
    std::map<QString, QString> texts;
    if (!m_pGrid)
        return texts;
    for (const auto &[col, field] : m_mapColToField) {
        const QString t = m_pGrid->GetFilterBarText(col);
        if (m_pGrid->GetColumnVisible(col) && !t.isEmpty())
            texts[field] = t;
    }
    return texts;
}

// Creates the page under owner and loads the layout stored for tableId (bDefaultOnly is passed
// through to the lookup), then builds centred columns and shows the page.
CDlgBCGGrid *CDlgBCGGrid::CreateForTable(QWidget *owner, const QString &tableId, BOOL bDefaultOnly, BOOL bHeaderMenu)
{
    auto *grid = new CDlgBCGGrid(owner);
    grid->m_nRowHeaderWidth = 1;
    grid->m_strTableId = tableId;
    grid->m_bHeaderMenuEnabled = bHeaderMenu;
    grid->SetOwner(owner);
    grid->Create(owner);
    CGridTableAttribute attr;
    CGridCtrlTableAttributeOp::GetInstance()->GetTableAttributeByName(tableId, attr, bDefaultOnly);
    // Alignment 2 centres headers and cells.
    grid->InitColumns(attr, 2);
    grid->show();
    return grid;
}

// Clears the rows and columns and rebuilds the columns from attr, keeping the filter texts typed
// so far. Rows must be refilled afterwards. Returns FALSE only when there is no grid, though attr
// is stored even then.
BOOL CDlgBCGGrid::InitColumns(const CGridTableAttribute &attr, int nAlign)
{
    m_tableAttr = attr;
    if (!m_pGrid)
        return FALSE;
    m_pGrid->RemoveAll();
    // Read before DeleteAllColumns, while the old column numbers still map to fields.
    const std::map<QString, QString> typed = SaveFilterBarTexts();
    m_pGrid->DeleteAllColumns();
    m_mapFieldToCol.clear();
    m_mapColToField.clear();
    m_mapFieldEditable.clear();
    m_mapFieldCaption.clear();
    m_mapFittedWidth.clear();

    // Columns are laid out densely by their position, then by their item number, so that
    // duplicate or out-of-range positions of a stored layout never leave a column unshown.
    std::map<QString, int> itemOf;
    // The column order map goes from an item number to a field id; it is inverted here so the sort
    // can look a field's number up.
    for (const auto &[n, id] : attr.m_mapColumnOrder)
        itemOf.emplace(id, n);
    std::vector<const CGridColumnAttribute *> columns;
    for (const auto &[id, col] : attr.m_mapColumns)
        columns.push_back(&col);
    std::stable_sort(columns.begin(), columns.end(), [&](const auto *a, const auto *b) {
        if (a->iColIndex != b->iColIndex)
            return a->iColIndex < b->iColIndex;
        const auto ia = itemOf.find(a->strColID), ib = itemOf.find(b->strColID);
        const int na = ia == itemOf.end() ? INT_MAX : ia->second;
        const int nb = ib == itemOf.end() ? INT_MAX : ib->second;
        return na < nb;
    });
    const int align = QtAlignOf(nAlign);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        // 10 is a placeholder width; each column gets its real width further down.
        m_pGrid->InsertColumn(i, QString(), 10);
        m_pGrid->SetHeaderAlign(i, align);
        m_pGrid->SetColumnAlign(i, align);
        // A column's header menu button needs both its own filter flag and the table's title
        // filter.
        m_pGrid->EnableColumnHeaderMenuButton(i, columns[i]->isEnableFilter && attr.isShowTitleFilter);
    }

    m_pGrid->EnableSortByHeaderClick(attr.isAllowSort);
    m_pGrid->EnableFilterBar(attr.isShowSortBar, QStringLiteral("<all>"));
    m_pGrid->EnableCheckBoxes(attr.isMultiRowSelect);
    m_pGrid->EnableDragColumns(attr.isEnableDragCol);
    // Whole-row selection is applied only to a read-only grid.
    const bool readOnly = !attr.isEnableEdit || m_bForceReadOnly;
    m_pGrid->SetReadOnly(readOnly);
    m_pGrid->SetWholeRowSel(readOnly && attr.isWholeRowSelect);
    // The pixel size is the stored font size plus 2, so 12 gives 14 pixels.
    QFont font(QString::fromUtf8("宋体"));
    font.setPixelSize(attr.iDataRowFont + 2);
    m_pGrid->SetGridFont(font);
    // The minimum and the fixed height both come from DataRowHeight; the fixed one is applied last
    // in CBCGPGridCtrlEx::SetRowHeight, so it wins over the font-derived height.
    m_pGrid->m_nMinRowHeight = attr.DataRowHeight;
    m_pGrid->m_bUseMinRowHeight = 1;
    m_pGrid->m_bShowFilterSearchGlyph = 0;
    int fixed = attr.DataRowHeight;
    m_pGrid->SetFixedRowHeight(fixed);
    m_pGrid->SetRowHeight();
    m_pGrid->EnableHeaderFilterMenu(attr.isShowTitleFilter);
    if (attr.isShowSumBar) {
        m_pGrid->ShowSumRow(true);
        m_pGrid->SetSumRowHeight(m_tableAttr.iSumRowHeight);
        m_pGrid->SetSumRowCaption(TrText(QString::fromUtf8("合计")));
    } else {
        m_pGrid->SetSumRowHeight(0);
        m_pGrid->ShowSumRow(false);
    }

    int left = 0, right = 0;
    std::vector<int> leftCols, middleCols, rightCols;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const CGridColumnAttribute &c = *columns[i];
        // The stored caption is the source text (or a text key); a caption the user wrote has no
        // entry and stays.
        const QString caption = ShownColumnCaption(c.strColShowName);
        m_pGrid->SetColumnName(i, caption);
        // A default width is widened to a caption longer in this language; a width the user
        // kept is the user's, however narrow.
        const int captionWidth = c.defaultWidth.on ? m_pGrid->CaptionWidth(caption) : 0;
        // The width is at least 4 pixels. Example: a stored width of 60 with default width on and
        // a caption 80 pixels wide gives 80; a stored width of 2 with default width off gives 4.
        m_pGrid->SetColumnWidth(i, std::max({int(c.iColWidth), 4, captionWidth}));
        if (c.defaultWidth.on)
            m_mapFittedWidth[i] = m_pGrid->GetColumnWidth(i);
        m_pGrid->SetColumnVisible(i, c.isShow);
        m_pGrid->EnableColumnFilterEdit(i, c.isEnableFilter);
        m_mapFieldToCol[c.strColID] = i;
        m_mapColToField[i] = c.strColID;
        m_mapFieldEditable[c.strColID] = c.isEdit ? 1 : 0;
        m_mapFieldCaption[c.strColID] = c.strColShowName;
        // iLock 1 freezes the column at the left edge, 2 at the right; any other value leaves it
        // in the scrolling middle.
        if (c.iLock == 1) {
            leftCols.push_back(i);
            ++left;
        } else if (c.iLock == 2) {
            rightCols.push_back(i);
            ++right;
        } else {
            middleCols.push_back(i);
        }
    }
    // Frozen columns stand at their edge of the display order.
    std::vector<int> order = leftCols;
    order.insert(order.end(), middleCols.begin(), middleCols.end());
    order.insert(order.end(), rightCols.begin(), rightCols.end());
    m_pGrid->SetColumnOrderArray(order);
    // CalcRightFrozenWidth reads the display order, so it runs only after the new order and freeze
    // counts are in place.
    m_pGrid->FreezeColumns(left, right);
    m_pGrid->ColumnsMid().CalcRightFrozenWidth(m_pGrid);

    // Typed filter texts come back only to fields that still exist and are shown.
    for (const auto &[field, text] : typed) {
        auto it = m_mapFieldToCol.find(field);
        if (it != m_mapFieldToCol.end() && m_pGrid->GetColumnVisible(it->second))
            m_pGrid->SetFilterBarText(it->second, text);
    }
    // The rows come sorted as the layout says (the user's last sort, kept with the layout).
    m_pGrid->GetColumnsInfo().RemoveAllSortColumns();
    const std::pair<const QString *, bool> sorts[] = {{&attr.mainSortField, attr.isMainSortDesc},
                                                      {&attr.secondSortField, attr.isSecondSortDesc}};
    // The grid's flag means ascending, hence the negation. The second key is added after the
    // first, and an empty or unknown field is skipped.
    for (const auto &[field, descending] : sorts) {
        const auto col = m_mapFieldToCol.find(*field);
        if (!field->isEmpty() && col != m_mapFieldToCol.end())
            m_pGrid->GetColumnsInfo().SetSortColumn(col->second, !descending, true);
    }
    m_pGrid->AdjustLayout();
    return TRUE;
}

// Stores the records and resets each column's filter to a default FilterColumnInfo; the rows
// themselves are rebuilt by FillRows.
BOOL CDlgBCGGrid::SetRowDataMap(const CGridRowDataMap &rows)
{
    if (&rows != &m_rows)
        m_rows = rows;
    if (m_pGrid) {
        // Without a grid the records are stored and nothing else happens.
        for (int c = 0; c < m_pGrid->GetColumnCount(); ++c) {
            platform::FilterColumnInfo all;
            all.nCol = c;
            m_pGrid->SetColumnFilter(all);
        }
    }
    return TRUE;
}

// Builds one cell from its record: m_byCellKind picks the item class, m_byValueType converts the
// text value and sets the print format, and the colour lists and m_bEnabled set colours and the
// enabled state. locked is set for disabled cells so FillRows can note them.
GridItem *CDlgBCGGrid::BuildItem(const QString &fieldId, CGridCellData &cell, bool &locked)
{
    GridItem *item = nullptr;
    const QString &v = cell.m_strValue;
    // An index outside the option list gives an empty text.
    auto option = [&](std::size_t i) {
        return cell.m_spOptions && i < cell.m_spOptions->size() ? (*cell.m_spOptions)[i] : QString();
    };
    // An index outside the background list gives 0xFFFFFFFF, the same value m_color3 starts with.
    auto back = [&](std::size_t i) -> COLORREF {
        return cell.m_spBackColors && i < cell.m_spBackColors->size() ? (*cell.m_spBackColors)[i] : 0xFFFFFFFF;
    };
    const BYTE kind = cell.m_byCellKind;
    switch (kind) {
    // Kind 1 is checked by any text but "0", so an empty text is checked; kind 4 below is checked
    // only by "1".
    case 1: item = new GridCheckItem(v != QLatin1String("0"), cell.m_strLabel); break;
    case 2:
    // Kinds 2 and 5 are option cells. Kind 2 is limited to its list, which routes keys through
    // CBCGPGridItemMid::PushChar's option cycling.
    case 5: {
        auto *combo = new CBCGPGridItemMid(QVariant(v));
        if (cell.m_spOptions) {
            for (const QString &o : *cell.m_spOptions)
                combo->AddOption(o, false);
        } else {
            // Without options the combo still gets one empty option.
            combo->AddOption(QString(), false);
        }
        if (kind == 2)
            combo->AllowEdit(false);
        item = combo;
        break;
    }
    case 4: item = new GridCheckItem(v == QLatin1String("1")); break;
    case 6: item = new CButtonItem(v); break;
    case 7: {
        // With more than three background colours the second block takes index 3, otherwise index
        // 2; index 0 goes to the cell background further down.
        const COLORREF second = cell.m_spBackColors && cell.m_spBackColors->size() > 3 ? back(3) : back(2);
        item = new CBallColorBCGPGridCellItem(QString(), QString(), QString(), back(1), second);
        break;
    }
    case 8: item = new CPercentBCGPGridCellItem(v, cell.m_nNumber); break;
    case 10: {
        auto *box = new CMultiCheckBox(cell.m_nNumber);
        // The box count comes from m_nNumber, its value is the text's leading integer, the second
        // mask is m_nExtra, and each box's label is the option at its index, or empty.
        box->SetValue(QVariant(LeadingInt(v)), false);
        box->m_nMask2 = static_cast<DWORD>(cell.m_nExtra);
        for (int i = 0; i < box->GetCount(); ++i)
            box->SetLabel(i, option(static_cast<std::size_t>(i)));
        item = box;
        break;
    }
    case 11: {
        auto *text = new CColorfulTextCell(QVariant(v));
        text->m_clrText = static_cast<COLORREF>(cell.m_nExtra);
        item = text;
        break;
    }
    case 12: item = new CBCGPGridDateTimeExtItem(ParseDate(v)); break;
    case 13: item = new CPictureGridItem(v); break;
    case 14:
        // The on state is the lamp's alternate state, captioned with the on text.
        item = new CMiniRadioItem(cell.m_strChoice[1], cell.m_strChoice[0], LeadingInt(v) != 0 ? 1 : 0);
        break;
    default: item = new CBCGPGridItemMid(QVariant(v)); break;
    }
    // Kinds not listed here, such as 0 or 3, become plain CBCGPGridItemMid cells, and only those
    // get print formats.
    const bool isCheck = kind == 1 || kind == 4;
    const bool isDefault = !(kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 6 || kind == 7 || kind == 8
                             || kind == 10 || kind == 11 || kind == 12 || kind == 13 || kind == 14);
    // Cells whose value is a mask, a date, a picture or an on/off state keep it whatever the
    // value type says: a text would undo them.
    const bool keepsValue = kind == 10 || kind == 12 || kind == 13 || kind == 14 || kind == 7;
    // Null for cell classes that are not CBCGPGridItemMid, which then skip the format steps.
    auto *mid = dynamic_cast<CBCGPGridItemMid *>(item);
    switch (cell.m_byValueType) {
    // Type 1 is whole numbers: a check cell takes non-zero as ticked, any other cell that does not
    // keep its value takes the leading integer, so "12.7" stores 12.
    case 1:
        if (isCheck)
            item->SetValue(QVariant(LeadingInt(v) != 0), false);
        else if (!keepsValue)
            item->SetValue(QVariant(LeadingInt(v)), false);
        if (isDefault && mid)
            mid->SetValueFormat(QStringLiteral("%d"), item->GetValue());
        break;
    // Types 2, 3 and 4 print with that many decimals: "3.14159" with type 3 shows "3.142".
    case 2:
    case 3:
    case 4:
        if (!keepsValue && !isCheck)
            item->SetValue(QVariant(WToF(v)), false);
        if (isDefault && mid) {
            QString f = cell.m_byValueType == 2 ? QStringLiteral("%.2f")
                        : cell.m_byValueType == 3 ? QStringLiteral("%.3f") : QStringLiteral("%.4f");
            // This one field id with type 2 prints four decimals.
            if (cell.m_byValueType == 2 && fieldId == QLatin1String("iKouzhong"))
                f = QStringLiteral("%.4f");
            mid->SetValueFormat(f, item->GetValue());
        }
        break;
    // Colours and texts go to the three blocks only when the kind made a ball cell.
    case 7:
        if (auto *ball = dynamic_cast<CBallColorBCGPGridCellItem *>(item)) {
            ball->m_color1 = back(1);
            ball->m_color2 = back(2);
            ball->m_color3 = back(3);
            ball->m_text1 = option(0);
            ball->m_text2 = option(1);
            ball->m_text3 = option(2);
        }
        break;
    // Date cells always take the parsed date; other classes take it unless they keep their own
    // value.
    case 8:
        if (auto *date = dynamic_cast<platform::GridDateTimeItem *>(item))
            date->SetValue(QVariant(ParseDate(v)), false);
        else if (!keepsValue)
            item->SetValue(QVariant(ParseDate(v)), false);
        break;
    case 0:
        // No value type given: a check cell keeps the state its kind gave it (a kind-4 cell
        // is checked by "1" only).
        if (!isCheck && !keepsValue)
            item->SetValue(QVariant(v), false);
        break;
    default:
        if (isCheck)
            item->SetValue(QVariant(LeadingInt(v) != 0), false);
        else if (!keepsValue)
            item->SetValue(QVariant(v), false);
        break;
    }

    // The first background colour also picks a contrasting text colour, which a text colour list
    // then overrides below.
    if (cell.m_spBackColors && !cell.m_spBackColors->empty()) {
        const COLORREF b = (*cell.m_spBackColors)[0];
        item->SetBackgroundColor(b, false);
        item->SetTextColor(TextForBackground(b), false);
    }
    // A locked cell is grey unless it has a text colour of its own. The grey is derived here
    // rather than appended to the record's shared colour list, which would grow on every fill.
    locked = !cell.m_bEnabled;
    // The record's text colour wins over the grey of a locked cell.
    if (cell.m_spTextColors && !cell.m_spTextColors->empty())
        item->SetTextColor((*cell.m_spTextColors)[0], false);
    else if (locked)
        item->SetTextColor(kLockedText, false);
    // Any non-zero m_bEnabled enables the cell.
    item->Enable(cell.m_bEnabled != 0);
    return item;
}

// Replaces every grid row with new rows built from m_rows in its iteration order, rebuilds the
// locked-cell list, reapplies the sort and refreshes the sum row at once rather than through the
// timer.
void CDlgBCGGrid::FillRows()
{
    m_nCheckedRows = 0;
    if (!m_pGrid)
        return;
    m_pGrid->RemoveAll();
    const int columns = m_pGrid->GetColumnCount();
    m_vecLockedCells.clear();
    for (auto &[key, record] : m_rows) {
        // The row keeps the address of its record, which RecordOf reads back for every lookup and
        // write-back.
        GridRow *row = m_pGrid->CreateRow(columns);
        row->SetData(reinterpret_cast<DWORD_PTR>(&record));
        // The row count before AddRow is the number stored for locked cells and compared later
        // with event row numbers.
        const int rowId = m_pGrid->GetRowCount();
        for (auto &[field, cell] : record) {
            // With no columns mapped, no record field can be placed, so the row stays with the
            // cells CreateRow gave it.
            if (m_mapFieldToCol.empty())
                break;
            auto col = m_mapFieldToCol.find(field);
            if (col == m_mapFieldToCol.end() || col->second >= columns)
                continue;
            auto editable = m_mapFieldEditable.find(field);
            // A field missing from the editable map counts as editable.
            const bool isEdit = editable == m_mapFieldEditable.end() || editable->second != 0;
            bool locked = false;
            GridItem *item = BuildItem(field, cell, locked);
            if (!isEdit)
                item->AllowEdit(false);
            // A non-editable cell with options keeps them selectable here; the column pass below
            // can still make it read-only.
            if (!isEdit && item->GetOptionCount() == 0)
                item->SetReadOnly(true);
            row->ReplaceItem(col->second, item);
            if (locked)
                m_vecLockedCells.push_back(LockedCell{item, rowId, col->second, 0});
        }
        // Every item in a column marked not editable ends read-only, whichever kind it is,
        // including cells CreateRow made for fields the record lacks.
        for (int c = 0; c < columns; ++c) {
            GridItem *item = row->GetItem(c);
            auto field = m_mapColToField.find(c);
            if (item && field != m_mapColToField.end()) {
                auto editable = m_mapFieldEditable.find(field->second);
                if (editable != m_mapFieldEditable.end() && editable->second == 0)
                    item->SetReadOnly(true);
            }
        }
        m_pGrid->AddRow(row, false);
    }
    // Only default-width columns grow to their cells after a plain fill.
    WidenColumnsToCells(false);
    // Alternate row shading is turned on after every fill, whatever m_bAlternateRows says.
    m_pGrid->EnableAlternateRows(true);
    // New rows take the sort in force.
    const std::vector<std::pair<int, bool>> sorts = m_pGrid->GetColumnsInfo().GetSortColumns();
    // The first key replaces the sort and later keys are added to it, which rebuilds a
    // multi-column sort on the new rows.
    for (std::size_t k = 0; k < sorts.size(); ++k)
        m_pGrid->Sort(sorts[k].first, sorts[k].second, k > 0);
    m_pGrid->AdjustLayout();
    // The sum row is recomputed at once rather than through the timer.
    RefreshStatistics();
}

// Widths only grow, never shrink. After a plain fill only default-width columns are widened; after
// a language switch every visible column is.
void CDlgBCGGrid::WidenColumnsToCells(bool bLanguageSwitch)
{
    for (const auto &[col, field] : m_mapColToField) {
        const auto attr = m_tableAttr.m_mapColumns.find(field);
        const bool builtIn = attr != m_tableAttr.m_mapColumns.end() && attr->second.defaultWidth.on;
        // Hidden columns are never widened.
        if ((!builtIn && !bLanguageSwitch) || !m_pGrid->GetColumnVisible(col))
            continue;
        const int need = m_pGrid->ColumnWidthShowingCells(col);
        if (need > m_pGrid->GetColumnWidth(col)) {
            m_pGrid->SetColumnWidth(col, need);
            // A user-set width widened by a switch is not recorded as fitted, so SaveColumnLayout
            // stores the new width as the user's.
            if (builtIn)
                m_mapFittedWidth[col] = need;
        }
    }
}

// ---- reading back ----------------------------------------------------------------------------

CGridRowData *CDlgBCGGrid::RecordOf(const GridRow *row)
{
    // The row's data is the record address that FillRows stored in it.
    return row ? reinterpret_cast<CGridRowData *>(row->GetData()) : nullptr;
}

CGridRowData *CDlgBCGGrid::RowRecord(int nRow) const
{
    return RecordOf(m_pGrid ? m_pGrid->GetRow(nRow) : nullptr);
}

// Tries the row at index nRow first and returns it when its id matches; otherwise it scans all
// rows for the id, giving null when none has it.
GridRow *CDlgBCGGrid::FindRowById(int nRow) const
{
    if (!m_pGrid)
        return nullptr;
    GridRow *row = m_pGrid->GetRow(nRow);
    // Fast path for the usual case where a row's index and its id agree.
    if (row && row->GetRowId() == nRow)
        return row;
    for (int r = 0; r < m_pGrid->GetRowCount(); ++r) {
        if (m_pGrid->GetRow(r)->GetRowId() == nRow)
            return m_pGrid->GetRow(r);
    }
    return nullptr;
}

// When out is m_rows itself nothing is copied, and the answer only says whether a grid exists.
BOOL CDlgBCGGrid::GetRowDataMap(CGridRowDataMap &out)
{
    if (&out == &m_rows)
        return m_pGrid ? TRUE : FALSE;
    out.clear();
    if (!m_pGrid)
        return FALSE;
    // A copy of the records, which edits have already updated through BCGM_GRID_ITEM_CHANGED.
    out = m_rows;
    return TRUE;
}

// nRow is a grid row index here; out receives a copy of that row's record, or stays empty on
// failure.
BOOL CDlgBCGGrid::GetRow(int nRow, CGridRowData &out)
{
    out.clear();
    const CGridRowData *record = (m_pGrid && nRow >= 0) ? RowRecord(nRow) : nullptr;
    if (!record)
        return FALSE;
    out = *record;
    return TRUE;
}

// With multi-row select the result holds every checked row, keyed by row index. Otherwise it holds
// only the current row, keyed by its row id, whose record is also looked up by that id used as an
// index.
void CDlgBCGGrid::GetSelectedRowsData(CGridRowDataMap &out)
{
    out.clear();
    if (!m_pGrid)
        return;
    if (m_tableAttr.isMultiRowSelect) {
        for (int r = 0; r < m_pGrid->GetRowCount(); ++r) {
            GridRow *row = m_pGrid->GetRow(r);
            if (row->GetCheck())
                if (const CGridRowData *record = RowRecord(r))
                    out[r] = *record;
        }
        return;
    }
    // A current row with a negative id gives an empty result.
    GridRow *cur = m_pGrid->GetCurSel();
    if (cur && cur->GetRowId() >= 0)
        if (const CGridRowData *record = RowRecord(cur->GetRowId()))
            out[cur->GetRowId()] = *record;
}

// Formats the cell as it is shown. It fails for a row id not found, a row the view does not show
// (filtered out, for example), or a column with no cell.
BOOL CDlgBCGGrid::GetCellText(QString &out, int nRowId, int nCol)
{
    out.clear();
    if (!m_pGrid || nRowId < 0 || nCol < 0)
        return FALSE;
    GridRow *row = FindRowById(nRowId);
    // RowToViewRow below 0 means the row is not in the view.
    if (!row || m_pGrid->RowToViewRow(row->GetRowId()) < 0 || !row->GetItem(nCol))
        return FALSE;
    out = row->GetItem(nCol)->FormatItem();
    return TRUE;
}

// Reads a copy of the record's cell, whether or not the row is currently shown.
BOOL CDlgBCGGrid::GetCellData(int nRowId, int nCol, CGridCellData &out)
{
    out = CGridCellData();
    if (!m_pGrid || nRowId < 0 || nCol < 0)
        return FALSE;
    GridRow *row = FindRowById(nRowId);
    auto field = m_mapColToField.find(nCol);
    const CGridRowData *record = RecordOf(row);
    if (!record || field == m_mapColToField.end())
        return FALSE;
    auto cell = record->find(field->second);
    if (cell == record->end())
        return FALSE;
    out = cell->second;
    return TRUE;
}

// Reads the record's text, but when the field has a column and a cell, the cell's current value
// wins and is written back into the record. Example: a record holding "3.00" under a cell whose
// value is the double 3 reads back "3", and the record then holds "3".
BOOL CDlgBCGGrid::GetRowCellText(QString &out, int nRowId, const QString &fieldId)
{
    out.clear();
    if (!m_pGrid || nRowId < 0)
        return FALSE;
    GridRow *row = FindRowById(nRowId);
    auto *record = RecordOf(row);
    if (!record)
        return FALSE;
    auto cell = record->find(fieldId);
    if (cell == record->end())
        return FALSE;
    out = cell->second.m_strValue;
    // Fields without a column answer with the record text alone.
    auto col = m_mapFieldToCol.find(fieldId);
    if (col != m_mapFieldToCol.end()) {
        if (GridItem *item = row->GetItem(col->second)) {
            const QString shown = VariantToText(item->GetValue());
            if (shown != out) {
                out = shown;
                cell->second.m_strValue = shown;
            }
        }
    }
    return TRUE;
}

// Treats each index from 0 up as a row id and returns the first one whose field text equals text
// exactly, or -1.
int CDlgBCGGrid::FindRowByCellText(const QString &fieldId, const QString &text)
{
    for (int r = 0; m_pGrid && r < m_pGrid->GetRowCount(); ++r) {
        QString cell;
        if (GetRowCellText(cell, r, fieldId) && cell == text)
            return r;
    }
    return -1;
}

// Writes the grid's current sort, visibility, widths and display positions into m_tableAttr and
// copies it to out. Fields without a column keep their stored values. Without a grid, out simply
// gets the stored layout.
BOOL CDlgBCGGrid::SaveColumnLayout(CGridTableAttribute &out)
{
    if (m_pGrid) {
        // The sort the user chose by the headers is the layout's.
        const auto &sorts = m_pGrid->GetColumnsInfo().GetSortColumns();
        // A missing sort key or an unmapped column gives an empty field and descending false; the
        // grid's flag means ascending, hence the negation.
        const auto sortField = [&](std::size_t k, QString &field, bool &descending) {
            const auto f = k < sorts.size() ? m_mapColToField.find(sorts[k].first) : m_mapColToField.end();
            field = f != m_mapColToField.end() ? f->second : QString();
            descending = f != m_mapColToField.end() && !sorts[k].second;
        };
        sortField(0, m_tableAttr.mainSortField, m_tableAttr.isMainSortDesc);
        sortField(1, m_tableAttr.secondSortField, m_tableAttr.isSecondSortDesc);
        const std::vector<int> order = m_pGrid->GetColumnOrderArray();
        for (auto &[id, col] : m_tableAttr.m_mapColumns) {
            auto it = m_mapFieldToCol.find(id);
            if (it == m_mapFieldToCol.end())
                continue;
            const int c = it->second;
            col.isShow = m_pGrid->GetColumnVisible(c);
            const auto fitted = m_mapFittedWidth.find(c);
            // A default-width column still at its fitted width stays default. Example: fitted at
            // 80 and still 80 keeps default on, while a user drag to 95 stores 95 and turns
            // default off.
            const bool stillFitted = col.defaultWidth.on && fitted != m_mapFittedWidth.end()
                && fitted->second == m_pGrid->GetColumnWidth(c);
            // Hidden columns keep their stored width.
            if (col.isShow && !stillFitted) {
                col.iColWidth = static_cast<std::int16_t>(m_pGrid->GetColumnWidth(c));
                col.defaultWidth.on = false;
            }
            // iColIndex becomes the column's display position, which InitColumns sorts by next
            // time.
            const auto pos = std::find(order.begin(), order.end(), c);
            if (pos != order.end())
                col.iColIndex = static_cast<std::int16_t>(pos - order.begin());
        }
    }
    // out gets the whole layout, with m_tableAttr updated in place as well.
    out = m_tableAttr;
    return TRUE;
}

BOOL CDlgBCGGrid::SaveTableLayout(const QString &tableId)
{
    if (!m_pGrid || tableId.isEmpty())
        return FALSE;
    // What the user arranged in the header and set in its menu (widths, order, shown columns,
    // locks, sums, sorting, the bars and selection modes, a style loaded) is kept, as the style
    // editor's OK keeps it. Captions stay as the file has them, so that a page that shows its
    // captions in the current language never writes that language into the file.
    CGridTableAttribute shown;
    SaveColumnLayout(shown);
    CGridTableAttribute stored;
    CGridCtrlTableAttributeOp *op = CGridCtrlTableAttributeOp::GetInstance();
    // Captions are copied back only for columns the stored layout has; if no layout is stored, the
    // shown captions are saved.
    if (op->GetTableAttribute(tableId, stored)) {
        for (auto &[id, col] : shown.m_mapColumns) {
            const auto file = stored.m_mapColumns.find(id);
            if (file != stored.m_mapColumns.end())
                col.strColShowName = file->second.strColShowName;
        }
    }
    return op->SaveUserTableAttribute(tableId, shown);
}

// The list is cached and rebuilt only on request or when empty. It holds the shown fields in the
// order of m_mapFieldToCol, then each extra field not already listed; FALSE means it is empty.
BOOL CDlgBCGGrid::GetExportFieldIds(std::vector<QString> &out, BOOL bRebuild)
{
    if (bRebuild || m_exportFields.empty()) {
        m_exportFields.clear();
        for (const auto &[field, col] : m_mapFieldToCol) {
            if (m_pGrid && m_pGrid->GetColumnVisible(col))
                m_exportFields.push_back(field);
        }
        // Extra fields are added even when they have no column.
        for (const QString &extra : m_extraExportFields) {
            if (std::find(m_exportFields.begin(), m_exportFields.end(), extra) == m_exportFields.end())
                m_exportFields.push_back(extra);
        }
    }
    out = m_exportFields;
    return out.empty() ? FALSE : TRUE;
}

// Converts text by the cell's current value type, so the cell keeps its type. Only a date can
// fail, and then the cell is left unchanged; every other type answers TRUE.
BOOL CDlgBCGGrid::SetItemValueFromText(GridItem *item, const QString &text)
{
    if (!item)
        return FALSE;
    const QVariant &v = item->GetValue();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        item->SetValue(QVariant(LeadingInt(text)));
        break;
    case QMetaType::Bool:
        item->SetValue(QVariant(LeadingInt(text) != 0));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        item->SetValue(QVariant(WToF(text)));
        break;
    case QMetaType::QDateTime: {
        // Only this exact pattern is accepted, the same one VariantToText writes.
        const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            return FALSE;
        item->SetValue(QVariant(dt));
        break;
    }
    default:
        item->SetValue(QVariant(text));
        break;
    }
    return TRUE;
}

// An invalid or null value gives an empty text; bools give "1" or "0"; dates use the fixed pattern
// that SetItemValueFromText reads.
QString CDlgBCGGrid::VariantToText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
        // 15 significant digits drop trailing zeros, so 2.50 gives "2.5".
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Float:
        return QString::number(double(v.toFloat()), 'g', 7);
    default:
        return v.toString();
    }
}

// ---- owner operations ------------------------------------------------------------------------

int CDlgBCGGrid::GetCurSelColumn()
{
    // The column of the current item, or -1 when nothing is selected.
    if (!m_pGrid || !m_pGrid->GetCurSel() || !m_pGrid->GetCurSelItem())
        return -1;
    return m_pGrid->GetCurSelItem()->GetColumnId();
}

// Returns TRUE whenever there is a current row, even if the record lacks the field and out stays
// empty.
BOOL CDlgBCGGrid::GetCurSelCellText(QString &out, const QString &fieldId)
{
    out.clear();
    if (!m_pGrid || !m_pGrid->GetCurSel())
        return FALSE;
    const CGridRowData *record = reinterpret_cast<CGridRowData *>(m_pGrid->GetCurSel()->GetData());
    if (record) {
        auto cell = record->find(fieldId);
        if (cell != record->end())
            out = cell->second.m_strValue;
    }
    return TRUE;
}

// An out-of-range row changes nothing but still answers TRUE.
BOOL CDlgBCGGrid::SelectRow(int nRow)
{
    if (!m_pGrid)
        return FALSE;
    if (nRow >= 0 && nRow < m_pGrid->GetRowCount()) {
        m_pGrid->SetCurSel(GridItemID{nRow, 0});
        m_pGrid->EnsureVisible(nRow);
    }
    return TRUE;
}

// key is a key of m_rows. The grid row pointing at that record is selected only if the view shows
// it, so a filtered-out row gives FALSE.
BOOL CDlgBCGGrid::SelectRowByKey(int key)
{
    if (!m_pGrid)
        return FALSE;
    auto it = m_rows.find(static_cast<std::int64_t>(key));
    if (it == m_rows.end())
        return FALSE;
    for (int r = 0; r < m_pGrid->GetRowCount(); ++r) {
        GridRow *row = m_pGrid->GetRow(r);
        // Rows are matched by record address, since the row data holds the address of the record.
        if (reinterpret_cast<CGridRowData *>(row->GetData()) == &it->second && m_pGrid->RowToViewRow(r) >= 0) {
            m_pGrid->SetCurSel(GridItemID{r, 0});
            return TRUE;
        }
    }
    return FALSE;
}

// Writes the text into the row's record and, when the field has a column and a cell, into that
// cell by the record's value type. A field with no column changes only the record, and a field
// missing from the record changes nothing but answers TRUE.
BOOL CDlgBCGGrid::SetCellValue(int nRow, const QString &value, const QString &fieldId)
{
    if (!m_pGrid || nRow < 0 || nRow >= m_pGrid->GetRowCount())
        return FALSE;
    GridRow *row = FindRowById(nRow);
    auto *record = RecordOf(row);
    if (!record)
        return FALSE;
    auto cell = record->find(fieldId);
    auto col = m_mapFieldToCol.find(fieldId);
    // Fields with no column can still carry hidden values in the record.
    if (col == m_mapFieldToCol.end()) {
        if (cell == record->end())
            return FALSE;
        cell->second.m_strValue = value;
        return TRUE;
    }
    // A column with no record field is left alone yet still counts as success.
    if (cell == record->end())
        return TRUE;
    cell->second.m_strValue = value;
    GridItem *item = row->GetItem(col->second);
    if (!item)
        return TRUE;
    const bool isCheck = cell->second.m_byCellKind == 1 || cell->second.m_byCellKind == 4;
    auto *mid = dynamic_cast<CBCGPGridItemMid *>(item);
    switch (cell->second.m_byValueType) {
    case 1:
        item->SetValue(isCheck ? QVariant(LeadingInt(value) != 0) : QVariant(LeadingInt(value)));
        break;
    case 2:
    case 3:
    case 4:
        // The zero double is passed only so SetValueFormat stores the format as this cell's double
        // format.
        if (mid)
            mid->SetValueFormat(cell->second.m_byValueType == 2   ? QStringLiteral("%.2f")
                                : cell->second.m_byValueType == 3 ? QStringLiteral("%.3f")
                                                                  : QStringLiteral("%.4f"),
                                QVariant(double(0)));
        item->SetValue(QVariant(WToF(value)));
        break;
    default:
        item->SetValue(isCheck ? QVariant(LeadingInt(value) != 0) : QVariant(value));
        break;
    }
    return TRUE;
}

// bReset empties the cell's background list and returns the cell to the default colours, but only
// if the list exists. Otherwise the background becomes yellow with contrasting text, and the
// colour is kept in the record so the next fill shows it too.
BOOL CDlgBCGGrid::SetCellColors(BOOL bReset, int nRow, const QString &fieldId)
{
    if (!m_pGrid || nRow < 0 || nRow >= m_pGrid->GetRowCount())
        return FALSE;
    auto col = m_mapFieldToCol.find(fieldId);
    if (col == m_mapFieldToCol.end() || col->second < 0 || col->second >= m_pGrid->GetColumnCount())
        return FALSE;
    GridRow *row = FindRowById(nRow);
    auto *record = RecordOf(row);
    if (!record)
        return FALSE;
    auto cell = record->find(fieldId);
    if (cell == record->end())
        return TRUE;
    GridItem *item = row->GetItem(col->second);
    // A cell with no background list is left as it is on reset.
    if (bReset) {
        if (cell->second.m_spBackColors) {
            cell->second.m_spBackColors->clear();
            if (item) {
                item->SetBackgroundColor(platform::kGridDefaultColor);
                item->SetTextColor(platform::kGridDefaultColor);
            }
        }
        return TRUE;
    }
    // By TextForBackground this yellow gets black text.
    constexpr COLORREF yellow = 0x0000FFFF;
    if (!cell->second.m_spBackColors)
        cell->second.m_spBackColors = std::make_shared<std::vector<COLORREF>>();
    cell->second.m_spBackColors->assign(1, yellow);
    if (item) {
        item->SetBackgroundColor(yellow);
        item->SetTextColor(TextForBackground(yellow));
    }
    return TRUE;
}

// *row is set whenever the row exists, even if the field is not found, so callers can tell a
// missing row from a missing field.
CGridCellData *CDlgBCGGrid::CellRecord(int nRow, const QString &fieldId, GridRow **row)
{
    *row = nullptr;
    if (!m_pGrid || nRow < 0 || nRow >= m_pGrid->GetRowCount())
        return nullptr;
    *row = FindRowById(nRow);
    auto *record = RecordOf(*row);
    if (!record)
        return nullptr;
    auto cell = record->find(fieldId);
    return cell == record->end() ? nullptr : &cell->second;
}

// Sets or, with no colour, clears the cell's own text colour in the record and on the cell.
// Cleared, the cell returns to the default colour, or to grey when it is disabled.
BOOL CDlgBCGGrid::SetCellTextColor(int nRow, const QString &fieldId, std::optional<COLORREF> color)
{
    GridRow *row = nullptr;
    CGridCellData *cell = CellRecord(nRow, fieldId, &row);
    // A missing field on an existing row still answers TRUE; a missing row answers FALSE.
    if (!cell)
        return row != nullptr && RecordOf(row) != nullptr;
    // Kept in the record, so that the next fill shows it too.
    cell->m_spTextColors = color ? std::make_shared<std::vector<COLORREF>>(1, *color) : nullptr;
    auto col = m_mapFieldToCol.find(fieldId);
    if (col != m_mapFieldToCol.end())
        if (GridItem *item = row->GetItem(col->second))
            item->SetTextColor(color.value_or(cell->m_bEnabled ? platform::kGridDefaultColor : kLockedText));
    return TRUE;
}

BOOL CDlgBCGGrid::CommitCellText(const QString &text, int nRow, int nCol)
{
    if (!m_pGrid)
        return FALSE;
    // nRow is a row index here, not a row id as in the setters above.
    GridRow *row = m_pGrid->GetRow(nRow);
    auto *record = RecordOf(row);
    auto field = m_mapColToField.find(nCol);
    if (!record || field == m_mapColToField.end())
        return FALSE;
    auto cell = record->find(field->second);
    GridItem *item = row->GetItem(nCol);
    if (cell == record->end() || !item || !SetItemValueFromText(item, text))
        return FALSE;
    cell->second.m_strValue = text;
    return TRUE;
}

// Answers "ERROR" for a column outside the grid or beyond the number of mapped columns, and an
// empty text for a column in range with no field.
QString CDlgBCGGrid::GetColumnFieldId(int nCol)
{
    if (!m_pGrid || nCol < 0 || nCol >= m_pGrid->GetColumnCount()
        || nCol >= static_cast<int>(m_mapColToField.size()))
        return QStringLiteral("ERROR");
    auto it = m_mapColToField.find(nCol);
    return it == m_mapColToField.end() ? QString() : it->second;
}

// Works only when the grid shows check boxes and multi-row select is on; then it sets one row's
// tick, adjusts the header box and refreshes the count mark.
BOOL CDlgBCGGrid::SetRowCheck(BOOL bCheck, int nRow)
{
    if (!m_pGrid || !m_pGrid->HasCheckBoxes() || !m_tableAttr.isMultiRowSelect || nRow < 0
        || nRow >= m_pGrid->GetRowCount())
        return FALSE;
    m_pGrid->GetRow(nRow)->SetCheck(bCheck != 0);
    // Ticking sets the header box only when every row, shown or not, is ticked; unticking always
    // clears it.
    if (bCheck) {
        bool all = true;
        for (int r = 0; r < m_pGrid->GetRowCount() && all; ++r)
            all = m_pGrid->GetRow(r)->GetCheck();
        if (all)
            m_pGrid->GetColumnsInfo().SetCheckBoxState(true);
    } else {
        m_pGrid->GetColumnsInfo().SetCheckBoxState(false);
    }
    // The mark follows every tick, also those a rebuild puts back.
    UpdateCheckedCountMark(CountCheckedRows());
    m_pGrid->RedrawAll();
    return TRUE;
}

// The same conditions as SetRowCheck; *pCheck is left untouched when FALSE is returned.
BOOL CDlgBCGGrid::GetRowCheck(BOOL *pCheck, int nRow)
{
    if (!m_pGrid || !m_pGrid->HasCheckBoxes() || !m_tableAttr.isMultiRowSelect || nRow < 0
        || nRow >= m_pGrid->GetRowCount() || !pCheck)
        return FALSE;
    *pCheck = m_pGrid->GetRow(nRow)->GetCheck() ? 1 : 0;
    return TRUE;
}

// Exact match on row number and column, by a linear scan of the cells noted during the last fill.
BOOL CDlgBCGGrid::IsLockedCell(int nRowId, int nCol) const
{
    for (const LockedCell &c : m_vecLockedCells) {
        if (c.nRow == nRowId && c.nCol == nCol)
            return TRUE;
    }
    return FALSE;
}

// With columnMayBeAny, an event column of -1 matches any locked cell in the row. Example: a locked
// cell at row 3, column 2 blocks (3, -1) then, but not (3, 1).
bool CDlgBCGGrid::IsLockedForEvent(int nRow, int nCol, bool columnMayBeAny) const
{
    for (const LockedCell &c : m_vecLockedCells) {
        if (c.nRow == nRow && (c.nCol == nCol || (columnMayBeAny && nCol == -1)))
            return true;
    }
    return false;
}

// A custom scheme sets the text and the even and odd row colours on the current theme; otherwise
// the visual manager's theme is taken.
void CDlgBCGGrid::ApplyGridColors()
{
    if (!m_pGrid)
        return;
    const TableColors c = CurrentTableColors();
    // TableColors decides whether the user's colours or the theme's are used.
    if (c.bCustom) {
        platform::GridCtrl::ColorTheme theme = m_pGrid->GetColorTheme();
        theme.text = c.clrFont;
        theme.evenBack = c.clrEven;
        theme.oddBack = c.clrOdd;
        m_pGrid->SetColorTheme(theme, true);
    } else {
        m_pGrid->SetVisualManagerColorTheme(true);
    }
    m_pGrid->AdjustLayout();
}

// The row must be in range; the column is clamped instead. Example: with 5 columns, 9 becomes 4
// and -1 becomes 0.
BOOL CDlgBCGGrid::SelectCell(int nRow, int nCol, BOOL bByClick)
{
    if (!m_pGrid || nRow < 0 || nRow >= m_pGrid->GetRowCount())
        return FALSE;
    nCol = std::clamp(nCol, 0, std::max(0, m_pGrid->GetColumnCount() - 1));
    auto mode = platform::GridCtrl::SelectSingle;
    // Modifiers count only for a click in multi-row mode, and only one at a time: Ctrl alone adds
    // to the selection, Shift alone extends it, and both together select a single cell.
    if (m_tableAttr.isMultiRowSelect && bByClick) {
        if (m_bCtrlDown && !m_bShiftDown)
            mode = platform::GridCtrl::SelectAdd;
        else if (m_bShiftDown && !m_bCtrlDown)
            mode = platform::GridCtrl::SelectExtend;
    }
    m_pGrid->SetCurSel(GridItemID{nRow, nCol}, true, mode);
    return TRUE;
}

void CDlgBCGGrid::SyncChecksWithSelection()
{
    if (!m_pGrid)
        return;
    QItemSelectionModel *sel = m_pGrid->View(1)->selectionModel();
    // One pass over the selection's ranges, then one over the rows: a shift-click over thousands of
    // rows stays linear.
    std::vector<char> selectedView;
    for (const QItemSelectionRange &range : sel->selection()) {
        // Grows with zeros to cover the bottom of each range.
        if (range.bottom() >= int(selectedView.size()))
            selectedView.resize(std::size_t(range.bottom()) + 1, 0);
        for (int v = range.top(); v <= range.bottom(); ++v)
            selectedView[std::size_t(v)] = 1;
    }
    for (int r = 0; r < m_pGrid->GetRowCount(); ++r) {
        const int v = m_pGrid->RowToViewRow(r);
        // Rows the view does not show keep whatever tick they had.
        if (v < 0)
            continue;
        const bool selected = v < int(selectedView.size()) && selectedView[std::size_t(v)];
        m_pGrid->GetRow(r)->SetCheck(selected);
    }
    m_pGrid->RedrawAll();
}

// Fills a tooltip request for a kind-14 cell with at least two extra texts: a non-zero value shows
// the first one and zero shows the second. Other kinds and other notices leave the request as it
// is.
void CDlgBCGGrid::UpdateControl(int nKind, int, WPARAM wParam, LPARAM)
{
    if (nKind != kGridCellTooltip || !wParam)
        return;
    auto *request = reinterpret_cast<QLGridTooltipRequest *>(wParam);
    CGridCellData cell;
    if (!GetCellData(request->id.m_nRow, request->id.m_nColumn, cell))
        return;
    // pText must be set by the requester; a null pointer means no text is written.
    if (cell.m_byCellKind == 14 && cell.m_spExtraTexts && cell.m_spExtraTexts->size() >= 2 && request->pText)
        *request->pText = LeadingInt(cell.m_strValue) ? (*cell.m_spExtraTexts)[0] : (*cell.m_spExtraTexts)[1];
}

// ---- statistics ------------------------------------------------------------------------------

void CDlgBCGGrid::RestartStatisticsTimer()
{
    // Restarting on each change means a burst of changes gives one refresh, 500 ms after the last.
    KillTimer(kStatisticsTimer);
    SetTimer(kStatisticsTimer, 500);
}

void CDlgBCGGrid::OnTimer(UINT_PTR id)
{
    // The timer is one-shot: it is stopped on every tick, whatever its id.
    KillTimer(id);
    if (id == kStatisticsTimer)
        RefreshStatistics();
}

// Recomputes each shown column's sum text by its sum type, reading only rows the view shows, then
// redraws the checked-count mark. It does nothing when the table or the grid has no sum row.
BOOL CDlgBCGGrid::RefreshStatistics()
{
    if (!m_pGrid || !m_tableAttr.isShowSumBar || !m_pGrid->GetColumnsInfo().m_bShowSumRow)
        return FALSE;
    const int visible = m_pGrid->GetVisibleRowCount();
    const CGridRowData *first = m_rows.empty() ? nullptr : &m_rows.begin()->second;
    for (const auto &[id, attr] : m_tableAttr.m_mapColumns) {
        if (!attr.isShow)
            continue;
        auto col = m_mapFieldToCol.find(id);
        if (col == m_mapFieldToCol.end())
            continue;
        const int c = col->second;
        // The print type comes from the first record in m_rows; with no records it is whole
        // numbers.
        int type = 1;
        if (first) {
            auto cell = first->find(id);
            if (cell != first->end())
                type = cell->second.m_byValueType;
        }
        auto &info = m_pGrid->GetColumnsInfo();
        // Type 0 clears the text, 2 counts the shown rows, 1 sums and 3 averages; any other type
        // leaves the text as it was.
        switch (attr.enColSumType) {
        case 0:
            info.SetColumnSumText(c, QString());
            break;
        case 2:
            info.SetColumnSumText(c, TrText(QString::fromUtf8("计数=%1")).arg(visible));
            break;
        case 1:
        case 3: {
            double sum = 0;
            // Each value goes through its text and strtod, so a non-numeric cell adds 0.
            for (int r = 0; r < m_pGrid->GetRowCount(); ++r) {
                if (m_pGrid->RowToViewRow(r) < 0)
                    continue;
                if (GridItem *item = m_pGrid->GetRow(r)->GetItem(c))
                    sum += WToF(VariantToText(item->GetValue()));
            }
            const bool average = attr.enColSumType == 3;
            // The average divides by the shown rows, or by 1 when none are shown. Example: a sum
            // of 10 over 4 rows gives 2.5, printed "2.50" for type 2 and "2.5" for a type above 4.
            const double value = average ? sum / (visible > 0 ? visible : 1) : sum;
            const QString label = average ? TrText(QString::fromUtf8("平均=")) : QString();
            QString text;
            switch (type) {
            // Whole-number columns truncate toward zero, so 2.9 prints as 2.
            case 1: text = label + QString::number(static_cast<long long>(value)); break;
            case 2: text = label + QString::asprintf("%.02f", value); break;
            case 3: text = label + QString::asprintf("%.03f", value); break;
            case 4: text = label + QString::asprintf("%.04f", value); break;
            default: text = label + TrimTrailingZeros(QString::asprintf("%.4f", value)); break;
            }
            info.SetColumnSumText(c, text);
            break;
        }
        default:
            break;
        }
    }
    m_pGrid->GetColumnsInfo().m_bShowSumRow = true;
    m_pGrid->SetSumRowHeight(m_tableAttr.iSumRowHeight);
    m_pGrid->AdjustLayout();
    // The mark is redrawn after the sums because setting the first column's sum text above wipes
    // it.
    UpdateCheckedCountMark(CountCheckedRows());
    return TRUE;
}

// Counts ticked rows over all rows, shown or not, and caches the count in m_nCheckedRows.
int CDlgBCGGrid::CountCheckedRows()
{
    if (!m_pGrid)
        return 0;
    // Over every row, as the read-back of checked rows counts them.
    int n = 0;
    for (int r = 0; r < m_pGrid->GetRowCount(); ++r) {
        if (m_pGrid->GetRow(r)->GetCheck())
            ++n;
    }
    m_nCheckedRows = n;
    return n;
}

// Puts a selected-count prefix in front of the sum text of the first column in display order when
// more than one row is ticked, and strips it otherwise. The prefix ends in a comma when there is a
// sum text and in a space when there is not, and the next call strips it at that character.
// Example: a sum text "42" with 3 rows ticked gets the prefix and comma, then with 1 ticked goes
// back to "42".
void CDlgBCGGrid::UpdateCheckedCountMark(int nChecked)
{
    if (!m_pGrid || !m_tableAttr.isShowSumBar)
        return;
    auto &info = m_pGrid->GetColumnsInfo();
    const std::vector<int> order = m_pGrid->GetColumnOrderArray();
    const int target = order.empty() ? -1 : order.front();
    // When the first column has moved, the mark is stripped from the column that carried it
    // before.
    if (m_nCheckMarkColumn >= 0 && target >= 0 && m_nCheckMarkColumn != target) {
        const QString old = info.GetColumnSumText(m_nCheckMarkColumn);
        const int comma = old.lastIndexOf(QLatin1Char(','));
        info.SetColumnSumText(m_nCheckMarkColumn, comma >= 0 ? old.mid(comma + 1) : old);
    }
    if (target < 0)
        return;
    const QString before = info.GetColumnSumText(target);
    QString stripped = before;
    // The last comma, or failing that the last space, is taken as the end of an earlier prefix.
    int cut = stripped.lastIndexOf(QLatin1Char(','));
    if (cut < 0)
        cut = stripped.lastIndexOf(QLatin1Char(' '));
    if (cut >= 0)
        stripped = stripped.mid(cut + 1);
    QString text = stripped;
    if (nChecked > 1) {
        const QString prefix = (!before.isEmpty() && !stripped.isEmpty())
                                   ? TrText(QString::fromUtf8("选中(%1),")).arg(nChecked)
                                   : TrText(QString::fromUtf8("选中(%1) ")).arg(nChecked);
        text = prefix + stripped;
    }
    info.SetColumnSumText(target, text);
    m_pGrid->RedrawAll();
    m_nCheckMarkColumn = target;
}

// ---- events ----------------------------------------------------------------------------------

LRESULT CDlgBCGGrid::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The frame relays the colour change to every window under it, this page included.
    if (msg == TableColorsRefreshMessage()) {
        ApplyGridColors();
        return 0;
    }
    // A grid edit updates the record's text, then the owner is told and the sum row is recomputed
    // later. Edits on locked cells are dropped without notice.
    if (msg == GridMessage("BCGM_GRID_ITEM_CHANGED")) {
        auto *info = reinterpret_cast<GridItemInfo *>(lParam);
        if (!info || IsLockedForEvent(info->nRow, info->nCol, true))
            return 0;
        // nRow is used as a row index for both the grid row and its record.
        if (info->nRow >= 0 && info->nCol >= 0 && m_pGrid && m_pGrid->GetRow(info->nRow)) {
            auto field = m_mapColToField.find(info->nCol);
            CGridRowData *record = RowRecord(info->nRow);
            if (field != m_mapColToField.end() && record) {
                auto cell = record->find(field->second);
                if (cell != record->end()) {
                    QString text = info->pItem ? VariantToText(info->pItem->GetValue()) : QString();
                    // Check cells store "1" or "0", matching what BuildItem reads for kind 4.
                    if (cell->second.m_byCellKind == 1 || cell->second.m_byCellKind == 4)
                        text = LeadingInt(text) ? QStringLiteral("1") : QStringLiteral("0");
                    cell->second.m_strValue = text;
                }
            }
        }
        // The owner gets the grid's own item info as lParam.
        SendToOwner(UM_GRID_ITEM_CHANGED, lParam);
        RestartStatisticsTimer();
        return 1;
    }
    if (msg == UM_GRID_CELL_RCLICK || msg == UM_GRID_CELL_LCLICK || msg == UM_GRID_CELL_DBLCLICK) {
        auto *hit = reinterpret_cast<QLGridCellNotify *>(lParam);
        if (!hit)
            return 0;
        if (msg == UM_GRID_CELL_RCLICK) {
            // A right click on a locked row or cell reaches the owner only when
            // m_bRClickOnLockedCell allows it; a click outside any cell never does. In whole-row
            // mode the row is selected first, without modifiers.
            if (IsLockedForEvent(hit->nRow, hit->nColumn, true) && !m_bRClickOnLockedCell)
                return 0;
            if (!hit->pItem)
                return 0;
            if (m_tableAttr.isWholeRowSelect)
                SelectCell(hit->nRow, hit->nColumn, FALSE);
            SendToOwner(UM_GRID_CELL_RCLICK, lParam);
            return 0;
        }
        // Left and double clicks are blocked only on the locked cell itself, not on the rest of
        // its row.
        if (IsLockedForEvent(hit->nRow, hit->nColumn, false))
            return 0;
        if (msg == UM_GRID_CELL_DBLCLICK) {
            SendToOwner(UM_GRID_CELL_DBLCLICK, lParam);
            return 0;
        }
        if (m_tableAttr.isWholeRowSelect) {
            SelectCell(hit->nRow, hit->nColumn, TRUE);
            // In this mode the ticks follow the clicks.
            if (m_tableAttr.IsMultiRowSelectNoLoseFocus && m_pGrid) {
                const bool modifier = m_bCtrlDown || m_bShiftDown;
                // A click with negative row and column, such as on the header, only syncs the
                // ticks when a modifier is held.
                if (hit->nRow < 0 && hit->nColumn < 0) {
                    if (modifier) {
                        SyncChecksWithSelection();
                        CountCheckedRows();
                        UpdateCheckedCountMark(m_nCheckedRows);
                    }
                } else {
                    // A plain click ticks only the clicked row and clears the header box.
                    if (!modifier) {
                        m_pGrid->GetColumnsInfo().SetCheckBoxState(false);
                        m_pGrid->CheckAll(false);
                        if (GridRow *row = m_pGrid->GetRow(hit->nRow))
                            row->SetCheck(true);
                        m_pGrid->RedrawAll();
                        m_nCheckedRows = 1;
                    } else {
                        SyncChecksWithSelection();
                        CountCheckedRows();
                    }
                    UpdateCheckedCountMark(m_nCheckedRows);
                    // Here lParam is the click notice, not a row pointer as in the grid's own
                    // check-box notice.
                    SendToOwner(GridMessage("BCGM_GRID_ROW_CHECKBOX_CLICK"), lParam);
                }
            }
        }
        SendToOwner(UM_GRID_CELL_LCLICK, lParam);
        return 0;
    }
    if (msg == UM_GRID_HEADER_RCLICK)
        return OnHeaderRClick(wParam, lParam);
    // Only command ids in the header menu's range are handled here; other commands go to the base
    // dialog.
    if (msg == WM_COMMAND && (wParam & 0xFFFF) >= ID_GRID_MENU_FIRST && (wParam & 0xFFFF) <= ID_GRID_MENU_LAST) {
        OnGridMenuCommand(static_cast<UINT>(wParam & 0xFFFF));
        return 0;
    }
    // Begin and end of in-place editing are forwarded, and the grid gets 1 back.
    if (msg == GridMessage("BCGM_GRID_ITEM_BEGININPLACEEDIT")) {
        SendToOwner(UM_GRID_BEGIN_EDIT, lParam);
        return 1;
    }
    if (msg == GridMessage("BCGM_GRID_ITEM_ENDINPLACEEDIT")) {
        SendToOwner(UM_GRID_END_EDIT, lParam);
        return 1;
    }
    if (msg == GridMessage("BCGM_GRID_FILTER_BAR_CHANGED")) {
        RestartStatisticsTimer();
        return 0;
    }
    // Both notices are consumed here and not forwarded.
    if (msg == GridMessage("BCGM_GRID_FILTER_BAR_ENTER_MSG") || msg == GridMessage("BCGM_GRID_CLICK_FILTER_BAR_CLEAR_BTN"))
        return 0;
    if (msg == GridMessage("BCGM_GRID_ROW_CHECKBOX_CLICK")) {
        auto *row = reinterpret_cast<GridRow *>(lParam);
        if (row && !m_bCheckLockedRows) {
            for (const LockedCell &c : m_vecLockedCells) {
                if (c.nRow == row->GetRowId()) {
                    // The grid has already ticked the box; a row with a locked cell keeps
                    // its mark, so the tick is taken back.
                    row->ToggleCheck();
                    if (m_pGrid)
                        m_pGrid->RedrawAll();
                    return 0;
                }
            }
        }
        const LRESULT answer = SendToOwner(msg, lParam);
        // An unticked row clears the header box.
        if (row && !row->GetCheck() && m_pGrid)
            m_pGrid->GetColumnsInfo().SetCheckBoxState(false);
        // Counted, not stepped: ticks put back by a rebuild count as much as ticks clicked.
        UpdateCheckedCountMark(CountCheckedRows());
        return answer;
    }
    if (msg == GridMessage("BCGM_GRID_HEADERCHECKBOX_CLICK")) {
        // An owner that takes the click over ticks rows its own way: the statistics pass counts
        // them once it is done.
        const LRESULT answer = SendToOwner(msg, lParam);
        if (answer)
            RestartStatisticsTimer();
        return answer;
    }
    if (msg == GridMessage("BCGM_GRID_HEADERCHECKBOX_CLICK_END")) {
        // The grid has ticked the rows the filter shows: the mark counts what is ticked.
        UpdateCheckedCountMark(CountCheckedRows());
        return SendToOwner(msg, lParam);
    }
    // Answering 1 makes CBCPGridRowMid::OnDblClick treat the double click as handled and skip the
    // cell's own handler.
    if (msg == GridMessage("BCGM_GRID_ITEM_DBLCLICK"))
        return 1;
    if (msg == UM_GRID_DATA_CHANGED) {
        RestartStatisticsTimer();
        return 0;
    }
    // These two message numbers are relayed unchanged, with the grid's wParam rather than this
    // dialog.
    if (msg == 0x408 || msg == 0x409) {
        QObject *owner = GetOwnerWindow();
        if (owner)
            platform::SendMessage(platform::WindowRef(owner), msg, wParam, lParam);
        return 0;
    }
    if (msg == GridMessage("BCGM_GRID_SEL_CHANGED")) {
        SendToOwner(msg, lParam);
        return 0;
    }
    // Enter on a locked current cell is swallowed; otherwise the owner is told.
    if (msg == GridMessage("BCGM_GRID_ENTER_MSG")) {
        const GridItemID cur = m_pGrid ? m_pGrid->GetCurSelItemID() : GridItemID{};
        if (IsLockedCell(cur.m_nRow, cur.m_nColumn))
            return 0;
        SendToOwner(msg, lParam);
        return 0;
    }
    return CTabDialog::WindowProc(msg, wParam, lParam);
}

// Tracks the Shift and Ctrl state that SelectCell and the click handling read. A key press is
// reported to the owner with the key code as lParam, and a release is sent to the grid with the
// key code as wParam.
bool CDlgBCGGrid::HandleKey(QKeyEvent *e, bool down)
{
    if (e->key() == Qt::Key_Shift)
        m_bShiftDown = down ? 1 : 0;
    if (e->key() == Qt::Key_Control)
        m_bCtrlDown = down ? 1 : 0;
    // Escape is reported and then consumed, so neither the view nor the dialog's default handling
    // sees it.
    if (down) {
        SendToOwner(kWmKeyDown, static_cast<LPARAM>(e->key()));
        if (e->key() == Qt::Key_Escape)
            return true;
    } else if (m_pGrid) {
        platform::SendMessage(platform::WindowRef(static_cast<platform::MessageTarget *>(m_pGrid)), kWmKeyUp,
                              static_cast<WPARAM>(e->key()), 0);
    }
    return false;
}

// Installed on the three grid views by CreateGrid; only key events are looked at.
bool CDlgBCGGrid::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        if (HandleKey(static_cast<QKeyEvent *>(e), e->type() == QEvent::KeyPress))
            return true;
    }
    return CTabDialog::eventFilter(o, e);
}

// Keys pressed while the page itself has focus get the same handling as those on the views.
void CDlgBCGGrid::keyPressEvent(QKeyEvent *e)
{
    if (HandleKey(e, true))
        return;
    CTabDialog::keyPressEvent(e);
}

// Releases are always passed on after the grid has been told.
void CDlgBCGGrid::keyReleaseEvent(QKeyEvent *e)
{
    HandleKey(e, false);
    CTabDialog::keyReleaseEvent(e);
}

#include "moc_DlgBCGGrid.cpp"
