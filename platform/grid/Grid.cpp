/*
 * Builds a spreadsheet-like grid widget on Qt's model/view classes. GridCtrl owns GridRow objects
 * in m_rows, and each row owns its GridItem cells; GridModel exposes the rows, GridProxy filters
 * and sorts them, and three GridView tables show the left-frozen, scrolling and right-frozen
 * columns. The frozen views share the main view's selection model and vertical scroll value, and
 * the grid's own scroll bars mirror the main view's. Each view has a GridHeader that paints
 * captions, check box, menu button and filter bar, and a GridDelegate that paints cells through
 * the items' OnFillBackground and OnDrawValue and opens editors through CreateInPlaceEdit. Rows
 * added without a redraw reach the model only on Flush, so view-side readers call Flush first;
 * changes and edits reach the owner as registered messages carrying a pointer to a local
 * GridItemInfo.
 */
#include "platform/grid/Grid.h"

#include "platform/ControlId.h"
#include "platform/grid/GridParts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

QColor C(COLORREF c) { return ColorFromRef(c); }

constexpr COLORREF kHeaderBack = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kHeaderLine = RGB(0xC8, 0xC8, 0xC8);
constexpr COLORREF kSelectBack = RGB(0xCC, 0xE8, 0xFF);
constexpr COLORREF kAltBack = RGB(0xF7, 0xF7, 0xF7);
constexpr COLORREF kSeparator = RGB(0x69, 0x69, 0x69);
// Horizontal padding on each side of cell, header and sum texts. TextRoom subtracts it twice, so a
// cell 100 pixels wide leaves 90 for its text.
constexpr int kTextMargin = 5;
// Side of the square header menu button in pixels; MenuButtonRect puts it one pixel in from the
// section's right edge, centred in the caption height.
constexpr int kMenuButton = 16;

// Keeps only the horizontal alignment bits and always centres vertically. With no horizontal bit,
// as for 0 or Qt::AlignTop alone, the result is AlignLeft | AlignVCenter.
int QtAlign(int align)
{
    int a = align & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter);
    if (!a)
        a = Qt::AlignLeft;
    return a | Qt::AlignVCenter;
}

}

// The number the owner receives for a notification is derived from its ASCII name here, so the
// grid and its owner must use the same name string for each message.
UINT GridMessage(const char *name) { return RegisterWindowMessage(QString::fromLatin1(name)); }

// One fixed size for cell boxes, row check boxes and the header box, so the hit rectangles used by
// clicks and the drawn boxes always match.
int GridCheckBoxSize() { return 13; }

// Draws the frame one pixel inside `box` so the pen stays within it. State 1 draws a tick through
// three points placed at fractions of the box; state 2 fills a square inset by 3 pixels, which is
// 7 pixels wide in a 13-pixel box; any other state leaves the box empty. Disabled boxes use grey
// for frame, fill and mark. The painter is saved and restored, so the caller's pen, brush and
// hints survive.
void DrawGridCheckBox(QPainter &p, const QRect &box, int state, bool enabled)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(enabled ? QColor(0x33, 0x33, 0x33) : QColor(0xA0, 0xA0, 0xA0));
    p.setBrush(enabled ? Qt::white : QColor(0xF0, 0xF0, 0xF0));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    const QColor mark = enabled ? QColor(0x20, 0x20, 0x20) : QColor(0xA0, 0xA0, 0xA0);
    if (state == 1) {
        QPen pen(mark, 2);
        p.setPen(pen);
        // Antialiasing is turned on only for the slanted tick; the frame and the filled square
        // stay sharp on pixel edges.
        p.setRenderHint(QPainter::Antialiasing, true);
        const QPointF a(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
        const QPointF b(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
        const QPointF c(box.left() + box.width() * 0.78, box.top() + box.height() * 0.28);
        p.drawPolyline(QVector<QPointF>{a, b, c});
    } else if (state == 2) {
        p.fillRect(box.adjusted(3, 3, -3, -3), mark);
    }
    p.restore();
}

// ---- GridItem ------------------------------------------------------------------------------

GridItem::GridItem(const QVariant &value) : m_value(value) {}

// The editor belongs to the view's widget tree. The item only schedules its deletion for the next
// event-loop turn, and there is nothing to do when no editor is open.
GridItem::~GridItem()
{
    if (m_pWndInPlace)
        m_pWndInPlace->deleteLater();
}

// Stores the value with its QVariant type, which later decides how FormatItem prints it and how
// TextToVar parses edits. No change notice is sent here; SetItemChanged does that.
void GridItem::SetValue(const QVariant &value, bool bRedraw)
{
    m_value = value;
    if (bRedraw)
        Redraw();
}

// The printed form is used for display, editing, filter matching, grouping and sorting fallbacks.
// Bools print as 1 or 0, and doubles and floats use %g, so 0.5 shows as 0.5 and 1e7 as 1e+07.
// Date-times use a fixed format, and every other type goes through QVariant::toString.
QString GridItem::FormatItem() const
{
    switch (m_value.typeId()) {
    case QMetaType::Bool:
        return m_value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
        return QString::asprintf("%g", m_value.toDouble());
    case QMetaType::Float:
        return QString::asprintf("%g", double(m_value.toFloat()));
    case QMetaType::QDateTime:
        return m_value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return m_value.toString();
    }
}

// Parses into the value's present type, so a cell created with an int stays an int. Numbers are
// trimmed first; a failed parse still stores the 0 that Qt returns and reports false. Bools are
// read as integers, so "2" gives true and "yes" gives false, and they always report success. Any
// other type, an empty variant included, takes the raw text as a QString, which changes the type
// for later edits.
bool GridItem::TextToVar(const QString &text)
{
    bool ok = true;
    switch (m_value.typeId()) {
    case QMetaType::Int:
        m_value = text.trimmed().toInt(&ok);
        break;
    case QMetaType::UInt:
        m_value = text.trimmed().toUInt(&ok);
        break;
    case QMetaType::LongLong:
        m_value = text.trimmed().toLongLong(&ok);
        break;
    case QMetaType::Double:
        m_value = text.trimmed().toDouble(&ok);
        break;
    case QMetaType::Float:
        m_value = text.trimmed().toFloat(&ok);
        break;
    case QMetaType::Bool:
        m_value = text.trimmed().toInt() != 0;
        break;
    default:
        m_value = text;
        break;
    }
    return ok;
}

void GridItem::AddOption(const QString &text, bool bInsertUnique)
{
    // The comparison is exact and case-sensitive, so "Yes" and "yes" are both kept. Options turn
    // the editor into a combo box and also count in ColumnWidthShowingCells.
    if (bInsertUnique && m_options.contains(text))
        return;
    m_options.append(text);
}

void GridItem::SetBackgroundColor(COLORREF c, bool bRedraw)
{
    // kGridDefaultColor hands the background back to the grid's theme and alternating row colours;
    // see OnFillBackground.
    m_clrBack = c;
    if (bRedraw)
        Redraw();
}

void GridItem::SetTextColor(COLORREF c, bool bRedraw)
{
    m_clrText = c;
    if (bRedraw)
        Redraw();
}

// An item reaches its grid only through its row. Items not yet placed in a row give null, and the
// methods below then skip their redraws and notices.
GridCtrl *GridItem::GetOwnerList() const { return m_pRow ? m_pRow->GetOwnerList() : nullptr; }

GridItemID GridItem::GetGridItemID() const
{
    // The row id is -1 for an item without a row; the column is the one the last ReplaceItem gave
    // it.
    return GridItemID{m_pRow ? m_pRow->GetRowId() : -1, m_nColumn};
}

// Fills with the row colour chosen by the delegate unless the row is unselected and the item has
// its own colour, so the selection colour always wins. The returned text colour is the item's own
// when it has one, even on selected rows, otherwise the grid's.
COLORREF GridItem::OnFillBackground(QPainter &p, const QRect &rect, const GridPaintInfo &info)
{
    COLORREF back = info.backColor;
    if (!info.selected && m_clrBack != kGridDefaultColor)
        back = m_clrBack;
    p.fillRect(rect, C(back));
    if (m_clrText != kGridDefaultColor)
        return m_clrText;
    return info.textColor;
}

// Draws the printed value inside the cell less kTextMargin on each side, elided at the right. The
// item's own alignment wins; 0 falls back to the column's alignment, and to left when the item has
// no grid or column.
void GridItem::OnDrawValue(QPainter &p, const QRect &rect, const GridPaintInfo &info, COLORREF textColor)
{
    const QString text = FormatItem();
    if (text.isEmpty())
        return;
    p.setPen(C(textColor));
    const QRect r = rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    int align = m_nAlign;
    if (!align) {
        GridCtrl *g = GetOwnerList();
        const GridColumn *col = g ? g->GetColumnsInfo().Column(m_nColumn) : nullptr;
        align = col ? col->align : Qt::AlignLeft;
    }
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, r.width());
    p.drawText(r, QtAlign(align) | Qt::TextSingleLine, shown);
}

// Matches OnDrawValue's margins: a cell 80 pixels wide leaves 70. Subclasses return -1 for cells
// that show no text, and ColumnWidthShowingCells skips those.
int GridItem::TextRoom(int width) const { return width - 2 * kTextMargin; }

// Base cells ignore clicks, double clicks and typed characters; false tells the caller the event
// was not used.
bool GridItem::OnClickValue(UINT, const QPoint &) { return false; }

bool GridItem::OnDblClick(const QPoint &) { return false; }

bool GridItem::PushChar(QChar) { return false; }

// All four conditions must hold: enabled, not read only, not a push button, and either free typing
// is allowed or the item has options to pick. GridModel::flags also requires a writable grid and a
// row that CanEditRow.
bool GridItem::CanEditInPlace() const
{
    return m_bEnabled && !m_bReadOnly && !IsPushButton() && (m_bAllowEdit || !m_options.isEmpty());
}

// Options give a combo box that is editable only when typing is allowed and not restricted to the
// list; otherwise a frameless line edit fills the cell. GridDelegate::createEditor stores the
// result in m_pWndInPlace, and the handlers below compare against it, so signals from an editor
// that is no longer the item's are ignored.
QWidget *GridItem::CreateInPlaceEdit(QWidget *parent)
{
    if (!m_options.isEmpty()) {
        auto *combo = new QComboBox(parent);
        combo->setEditable(m_bAllowEdit && !m_bRestrictToList);
        combo->addItems(m_options);
        if (combo->isEditable()) {
            // The grid decides what completes the typed text, asked again at every keystroke.
            auto *model = new QStringListModel(combo);
            auto *completer = new QCompleter(model, combo);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            completer->setCompletionMode(QCompleter::PopupCompletion);
            combo->setCompleter(completer);
            // Each keystroke rebuilds the completion list from the grid's FillAutoCompleteList,
            // and the popup opens only when that list has entries. Nothing happens for an item
            // that has left its grid or for a replaced editor.
            QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [this, combo, model, completer](const QString &typed) {
                GridCtrl *grid = GetOwnerList();
                if (m_pWndInPlace != combo || !grid)
                    return;
                model->setStringList(grid->FillAutoCompleteList(this, typed));
                if (model->rowCount() > 0)
                    completer->complete();
            });
        }
        // activated is emitted only on a user's choice, not on setCurrentIndex. The chosen text is
        // written into the value at once, before the editor closes.
        QObject::connect(combo, &QComboBox::activated, combo, [this, combo](int i) {
            if (m_pWndInPlace == combo && i >= 0)
                OnSelectCombo(combo->itemText(i));
        });
        return combo;
    }
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    return edit;
}

// An editable combo takes the printed value as its text even when the value is not in the list. A
// non-editable combo selects a matching entry and otherwise keeps its current one. A line edit
// gets its whole text selected, so typing replaces it; GridView::edit may then move the cursor to
// the end.
void GridItem::SetEditorText(QWidget *editor)
{
    const QString text = FormatItem();
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const int i = combo->findText(text);
        if (combo->isEditable())
            combo->setEditText(text);
        else if (i >= 0)
            combo->setCurrentIndex(i);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(text);
        edit->selectAll();
    }
}

// Unknown editor types yield the current printed value, so OnUpdateValue then finds no change.
QString GridItem::GetEditorText(QWidget *editor) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return combo->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        return edit->text();
    return FormatItem();
}

QString GridItem::GetInPlaceText() const
{
    // Empty text when no editor is open.
    return m_pWndInPlace ? GetEditorText(m_pWndInPlace) : QString();
}

// Unlike SetEditorText, a non-editable combo that lacks the text gains it as a new last entry, so
// the shown text always becomes `text`. PreTranslateKey uses this to put the first typed character
// into a fresh editor.
void GridItem::SetInPlaceText(const QString &text)
{
    if (auto *combo = qobject_cast<QComboBox *>(m_pWndInPlace.data())) {
        if (combo->isEditable()) {
            combo->setEditText(text);
        } else {
            int i = combo->findText(text);
            if (i < 0) {
                combo->addItem(text);
                i = combo->count() - 1;
            }
            combo->setCurrentIndex(i);
        }
    } else if (auto *edit = qobject_cast<QLineEdit *>(m_pWndInPlace.data())) {
        edit->setText(text);
    }
}

// Writes the editor's text into the value and reports whether the printed form changed. Because
// printed strings are compared, typing "1.0" into a double that shows "1" counts as unchanged; the
// parse result itself is not passed on.
bool GridItem::OnUpdateValue()
{
    if (!m_pWndInPlace)
        return false;
    const QString before = FormatItem();
    TextToVar(GetEditorText(m_pWndInPlace));
    return FormatItem() != before;
}

void GridItem::OnSelectCombo(const QString &choice)
{
    // The choice is set into the editor first, because OnUpdateValue reads the value back from the
    // editor.
    SetInPlaceText(choice);
    OnUpdateValue();
}

void GridItem::OnEndEdit()
{
    // Ends with the data committed, through the grid, which finds the editing item from the
    // current cell.
    if (GridCtrl *g = GetOwnerList())
        g->EndEditItem(true);
}

// Grid coordinates of the value area. Empty when the item has no grid, when its row is filtered
// out, or when its row has not yet been announced to the model (see Flush).
QRect GridItem::GetRect() const
{
    GridCtrl *g = GetOwnerList();
    return g ? g->GetItemRect(GetGridItemID()) : QRect();
}

void GridItem::Redraw()
{
    // Only signals dataChanged for this cell; an item outside a grid does nothing.
    if (GridCtrl *g = GetOwnerList())
        g->RedrawItem(this);
}

// Marks the item, repaints it and tells the owner through OnItemChanged. Committed edits and check
// toggles call it; SetValue does not.
void GridItem::SetItemChanged()
{
    m_bChanged = true;
    Redraw();
    if (GridCtrl *g = GetOwnerList())
        g->OnItemChanged(this, GetGridItemID().m_nRow, m_nColumn);
}

// ---- Check and date cells --------------------------------------------------------------------

GridCheckItem::GridCheckItem(bool bChecked, const QString &label)
    : GridItem(QVariant(bChecked)), m_strLabel(label)
{
}

// Without a label the box is centred in the cell. With a label the box sits 4 pixels in and the
// label starts 5 pixels past its right edge: in a cell starting at x=100 with a 13-pixel box, the
// box spans 104..116, the label starts at 121, and the label's width is the cell width minus 22,
// as TextRoom returns.
void GridCheckItem::OnDrawValue(QPainter &p, const QRect &rect, const GridPaintInfo &info,
                                COLORREF textColor)
{
    const int s = GridCheckBoxSize();
    const bool withLabel = !m_strLabel.isEmpty();
    const int x = withLabel ? rect.left() + 4 : rect.center().x() - s / 2;
    const QRect box(x, rect.center().y() - s / 2, s, s);
    DrawGridCheckBox(p, box, GetState() ? 1 : 0, IsEnabled());
    if (withLabel) {
        p.setPen(C(textColor));
        const QRect r(box.right() + 5, rect.top(), rect.right() - box.right() - 5, rect.height());
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(m_strLabel, Qt::ElideRight, r.width()));
    }
}

int GridCheckItem::TextRoom(int width) const
{
    // The label starts 5 pixels past a box 4 pixels in, as drawn above.
    return m_strLabel.isEmpty() ? -1 : width - 4 - GridCheckBoxSize() - 5;
}

// Only message 0x0201 toggles, the value editorEvent passes for a left press. A disabled or
// read-only item or a read-only grid refuses. The QVariant is written directly, then
// SetItemChanged repaints and notifies the owner.
bool GridCheckItem::OnClickValue(UINT msg, const QPoint &)
{
    GridCtrl *g = GetOwnerList();
    if (msg != 0x0201 /* WM_LBUTTONDOWN */ || !IsEnabled() || IsReadOnly() || (g && g->IsReadOnly()))
        return false;
    m_value = !GetState();
    SetItemChanged();
    return true;
}

bool GridCheckItem::PushChar(QChar ch)
{
    // The space bar toggles as a left press would; the point given is outside any cell, since the
    // position is not used.
    if (ch != QLatin1Char(' '))
        return false;
    return OnClickValue(0x0201, QPoint(-1, -1));
}

GridDateTimeItem::GridDateTimeItem(const QDateTime &value) : GridItem(QVariant(value)) {}

QString GridDateTimeItem::FormatItem() const
{
    // A value set through SetValue with another type is printed by the base class.
    if (m_value.typeId() != QMetaType::QDateTime)
        return GridItem::FormatItem();
    return m_value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Accepts the full date-time form, or a date alone, which gives midnight. Any other text leaves
// the value unchanged and returns false, whereas the base class would store 0.
bool GridDateTimeItem::TextToVar(const QString &text)
{
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!dt.isValid())
        return false;
    m_value = dt;
    return true;
}

QWidget *GridDateTimeItem::CreateInPlaceEdit(QWidget *parent)
{
    auto *edit = new QDateTimeEdit(parent);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The editor shows the same format that FormatItem prints and that TextToVar parses first.
    edit->setCalendarPopup(true);
    return edit;
}

void GridDateTimeItem::SetEditorText(QWidget *editor)
{
    // The editor is set from the stored date-time itself, not from its printed text.
    if (auto *edit = qobject_cast<QDateTimeEdit *>(editor))
        edit->setDateTime(m_value.toDateTime());
}

QString GridDateTimeItem::GetEditorText(QWidget *editor) const
{
    // Returns the format TextToVar tries first, so a round trip through the editor keeps seconds.
    if (auto *edit = qobject_cast<QDateTimeEdit *>(editor))
        return edit->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return FormatItem();
}

// ---- GridRow -------------------------------------------------------------------------------

GridRow::GridRow(int nColumns)
{
    // Every column below nColumns starts with an empty plain GridItem, so GetItem finds an item
    // there rather than null.
    for (int i = 0; i < nColumns; ++i)
        AddItem(new GridItem());
}

GridRow::~GridRow()
{
    // The row owns its items; ReplaceItem also deletes the item it replaces.
    for (GridItem *item : m_items)
        delete item;
}

// A column past the end grows the vector with null slots: on a row of 2 items, ReplaceItem(5)
// leaves slots 2..4 null. The old item in the slot is deleted first, so the new item must not be
// the one already there. The new item gets back-links to its row and column; negative columns are
// ignored.
void GridRow::ReplaceItem(int column, GridItem *item)
{
    if (column < 0)
        return;
    if (column >= GetItemCount())
        m_items.resize(column + 1, nullptr);
    delete m_items[column];
    m_items[column] = item;
    if (item) {
        item->m_pRow = this;
        item->m_nColumn = column;
    }
}

void GridRow::AddItem(GridItem *item) { ReplaceItem(GetItemCount(), item); }

void GridRow::SetCheck(bool bCheck) { m_bChecked = bCheck; }

bool GridRow::IsSelected() const
{
    // The row counts as selected only when it holds the grid's current cell, not when it is merely
    // in the selection.
    return m_pGrid && m_pGrid->GetCurSel() == this;
}

bool GridRow::OnDblClick(const QPoint &) { return false; }

// ---- Columns information ---------------------------------------------------------------------

int GridColumnsInfo::GetColumnState(int column) const
{
    // 1 for ascending, -1 for descending, 0 for a column not in the sort list.
    for (const auto &[c, asc] : m_sort) {
        if (c == column)
            return asc ? 1 : -1;
    }
    return 0;
}

// Without bAdd the list becomes this single column. With bAdd, a column already in the list only
// changes direction and keeps its rank, and a new one goes last as the least significant key: sort
// by A, then Ctrl-click B, and rows sort by A, then by B.
void GridColumnsInfo::SetSortColumn(int column, bool bAscending, bool bAdd)
{
    if (!bAdd)
        m_sort.clear();
    for (auto &s : m_sort) {
        if (s.first == column) {
            s.second = bAscending;
            return;
        }
    }
    m_sort.emplace_back(column, bAscending);
}

void GridColumnsInfo::RemoveSortColumn(int column)
{
    std::erase_if(m_sort, [column](const auto &s) { return s.first == column; });
}

bool GridColumnsInfo::SetColumnSumText(int column, const QString &text)
{
    // False for a column number that does not exist; nothing is stored then.
    GridColumn *c = Column(column);
    if (!c)
        return false;
    c->sumText = text;
    return true;
}

// ---- Model and proxy -----------------------------------------------------------------------

int GridModel::rowCount(const QModelIndex &parent) const
{
    // Counts only rows announced through Announce (m_modelRows), not all of m_rows, so rows added
    // without a flush stay out of the views.
    return parent.isValid() ? 0 : g->m_modelRows;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : g->GetColumnCount();
}

// Display gives the printed text and Edit the raw QVariant. Other roles stay empty, since the
// delegate paints cells itself.
QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= g->m_modelRows)
        return QVariant();
    const GridItem *item = g->m_rows[index.row()]->GetItem(index.column());
    if (!item)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return item->FormatItem();
    case Qt::EditRole:
        return item->GetValue();
    default:
        return QVariant();
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Horizontal sections show column names. Vertical sections show the row id plus one, so a row
    // keeps its number after sorting and filtering.
    if (role != Qt::DisplayRole)
        return QVariant();
    if (o == Qt::Horizontal)
        return g->GetColumnName(section);
    if (section < 0 || section >= g->m_modelRows)
        return QVariant();
    return g->GetRowNumber(g->m_rows[section]);
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridRow *row = index.row() < g->m_modelRows ? g->m_rows[index.row()] : nullptr;
    const GridItem *item = row ? row->GetItem(index.column()) : nullptr;
    // A cell is editable only when the grid is writable, the row allows editing and the item can
    // edit in place; the views start editors only on cells with this flag.
    if (item && !g->m_bReadOnly && row->CanEditRow() && item->CanEditInPlace())
        f |= Qt::ItemIsEditable;
    return f;
}

void GridModel::Announce(int newCount)
{
    // Only grows: a count at or below the present one does nothing. Going from 10 to 12 rows
    // inserts rows 10..11, so the proxy and views learn of them without a reset; removals go
    // through Reset.
    if (newCount <= g->m_modelRows)
        return;
    beginInsertRows(QModelIndex(), g->m_modelRows, newCount - 1);
    g->m_modelRows = newCount;
    endInsertRows();
}

// Wraps a structural change, such as inserting columns or clearing rows, in a model reset.
// `change` must leave m_rows and m_modelRows consistent, since the proxy and views rebuild from
// them at endResetModel.
void GridModel::Reset(const std::function<void()> &change)
{
    beginResetModel();
    change();
    endResetModel();
}

void GridModel::CellChanged(int row, int col)
{
    // Rows not yet announced are skipped; they are painted fresh when announced.
    if (row < 0 || row >= g->m_modelRows)
        return;
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
}

bool GridProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // A row shows only when the row itself is visible and FilterItem, which tries the filter bar
    // and then the callback, does not hide it.
    if (sourceRow < 0 || sourceRow >= static_cast<int>(g->m_rows.size()))
        return false;
    const GridRow *row = g->m_rows[sourceRow];
    return row->IsItemVisible() && !g->FilterItem(row);
}

namespace {

// Three-way compare used when GridProxy holds no cached keys. A missing item sorts before a
// present one. Two strings compare case-sensitively by code unit; other pairs go through
// QVariant::compare, and pairs it cannot order, such as a string against an int, fall back to
// their printed texts.
int CompareItems(const GridItem *a, const GridItem *b)
{
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    const QVariant &va = a->GetValue();
    const QVariant &vb = b->GetValue();
    if (va.typeId() == QMetaType::QString && vb.typeId() == QMetaType::QString) {
        const int c = QString::compare(va.toString(), vb.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const QPartialOrdering o = QVariant::compare(va, vb);
    if (o == QPartialOrdering::Less)
        return -1;
    if (o == QPartialOrdering::Greater)
        return 1;
    if (o == QPartialOrdering::Equivalent)
        return 0;
    const int c = QString::compare(a->FormatItem(), b->FormatItem());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}

namespace {

// Computes a row's sort key once per sort. Integer, floating and bool values and date-times, the
// latter as milliseconds since the epoch, become a number; strings keep their text, and other
// types use FormatItem. A missing item gives a default-constructed key.
GridProxy::SortKey KeyOf(const GridItem *item)
{
    GridProxy::SortKey k;
    if (!item)
        return k;
    const QVariant &v = item->GetValue();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        k.number = true;
        k.value = v.toDouble();
        break;
    case QMetaType::QDateTime:
        k.number = true;
        k.value = double(v.toDateTime().toMSecsSinceEpoch());
        break;
    case QMetaType::QString:
        k.text = v.toString();
        break;
    default:
        k.text = item->FormatItem();
        break;
    }
    return k;
}

// Numbers compare by value and come before any text, so an ascending column orders 2, 10, then
// "abc". Texts compare case-sensitively.
int CompareKeys(const GridProxy::SortKey &a, const GridProxy::SortKey &b)
{
    if (a.number && b.number)
        return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
    if (a.number != b.number)
        return a.number ? -1 : 1;  // numbers before texts
    const int c = QString::compare(a.text, b.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}

// Builds one key per sort column and model row before sorting, so lessThan does no QVariant work
// on each comparison. With grouping, each row's rank is the first model row that has the same
// GroupKey: keys X, Y, X, Y give ranks 0, 1, 0, 1, so each group's rows sort together and groups
// follow their first appearance in m_rows. Both caches are dropped afterwards, so any later sort
// falls back to CompareItems.
void GridProxy::Resort()
{
    const auto &columns = g->GetColumnsInfo().GetSortColumns();
    m_keys.assign(columns.size(), {});
    const int n = g->m_modelRows;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        m_keys[k].resize(n);
        for (int r = 0; r < n; ++r)
            m_keys[k][r] = KeyOf(g->m_rows[r]->GetItem(columns[k].first));
    }
    m_groupRank.clear();
    if (!g->m_groupCols.empty()) {
        std::map<QString, int> firstRow;
        m_groupRank.resize(n);
        for (int r = 0; r < n; ++r)
            m_groupRank[r] = firstRow.try_emplace(g->GroupKey(r), r).first->second;
    }
    // The column and order passed are fixed; the real columns and directions come from lessThan,
    // which reads the grid's sort list.
    sort(0, Qt::AscendingOrder);
    m_keys.clear();
    m_groupRank.clear();
}

// Compares group rank first, then each sort column in order with its own direction. The rows given
// are source rows, which index the cached vectors directly. Ties fall back to model order, so rows
// with equal keys stay in the order they were added.
bool GridProxy::lessThan(const QModelIndex &a, const QModelIndex &b) const
{
    if (!m_groupRank.empty() && m_groupRank[a.row()] != m_groupRank[b.row()])
        return m_groupRank[a.row()] < m_groupRank[b.row()];
    if (!m_keys.empty()) {
        const auto &columns = g->GetColumnsInfo().GetSortColumns();
        for (std::size_t k = 0; k < m_keys.size() && k < columns.size(); ++k) {
            const int c = CompareKeys(m_keys[k][a.row()], m_keys[k][b.row()]);
            if (c)
                return columns[k].second ? c < 0 : c > 0;
        }
        return a.row() < b.row();
    }
    const GridRow *ra = g->m_rows[a.row()];
    const GridRow *rb = g->m_rows[b.row()];
    for (const auto &[col, asc] : g->GetColumnsInfo().GetSortColumns()) {
        const int c = CompareItems(ra->GetItem(col), rb->GetItem(col));
        if (c)
            return asc ? c < 0 : c > 0;
    }
    return a.row() < b.row();
}

// ---- Delegate ------------------------------------------------------------------------------

GridItem *GridDelegate::ItemAt(const QModelIndex &proxyIndex) const
{
    // Maps a view's proxy index to the grid's cell; null for rows outside the announced range.
    const QModelIndex src = g->m_proxy->mapToSource(proxyIndex);
    if (!src.isValid() || src.row() >= g->m_modelRows)
        return nullptr;
    return g->m_rows[src.row()]->GetItem(src.column());
}

QRect GridDelegate::CheckBoxRect(const QRect &cell) const
{
    // The row check box sits 4 pixels in and is centred vertically. ValueRect leaves its width
    // plus 6 pixels, so a 13-pixel box ends 2 pixels before the value area starts.
    const int s = GridCheckBoxSize();
    return QRect(cell.left() + 4, cell.center().y() - s / 2, s, s);
}

QRect GridDelegate::ValueRect(const QRect &cell, int column) const
{
    // Only the first displayed column loses room, and only when row check boxes are on.
    if (g->m_bCheckBoxes && column == g->GetFirstDisplayColumn())
        return cell.adjusted(GridCheckBoxSize() + 6, 0, 0, 0);
    return cell;
}

// Selected cells get the selection colour. The others alternate by view row between the theme's
// even and odd colours, by default white and kAltBack, or both even when alternation is off, so
// the stripes stay regular after sorting and filtering. The group band at the top of a band row is
// left unpainted here; GridView::paintEvent draws it after the cells.
void GridDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QModelIndex src = g->m_proxy->mapToSource(index);
    if (!src.isValid() || src.row() >= g->m_modelRows)
        return;
    GridRow *row = g->m_rows[src.row()];
    GridItem *item = row->GetItem(src.column());
    GridPaintInfo info;
    info.selected = option.state & QStyle::State_Selected;
    info.font = g->m_font;
    const GridCtrl::ColorTheme &theme = g->m_theme;
    info.textColor = theme.text != kGridDefaultColor ? theme.text : g->m_clrText;
    const COLORREF even = theme.evenBack != kGridDefaultColor ? theme.evenBack : RGB(255, 255, 255);
    const COLORREF odd = theme.oddBack != kGridDefaultColor ? theme.oddBack : g->m_bAlternateRows ? kAltBack : even;
    info.backColor = info.selected ? kSelectBack : (index.row() & 1) ? odd : even;
    p->save();
    p->setFont(g->m_font);
    // The cell starts below the group band when this view row begins a group.
    const QRect cell = option.rect.adjusted(0, g->GroupBandHeight(index.row()), 0, 0);
    QRect valueRect = cell;
    if (g->m_bCheckBoxes && src.column() == g->GetFirstDisplayColumn()) {
        p->fillRect(cell, C(info.backColor));
        DrawGridCheckBox(*p, CheckBoxRect(cell), row->GetCheck() ? 1 : 0, true);
        valueRect = ValueRect(cell, src.column());
    }
    if (item) {
        // Clipping to the value area keeps an item's drawing off the row check box.
        p->setClipRect(valueRect);
        const COLORREF text = item->OnFillBackground(*p, valueRect, info);
        item->OnDrawValue(*p, valueRect, info, text);
    } else {
        p->fillRect(valueRect, C(info.backColor));
    }
    p->restore();
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Every row asks for the grid's row height; column widths come from GridColumn, not from this
    // hint.
    return QSize(75, g->m_nRowHeight);
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    GridItem *item = ItemAt(index);
    if (!item)
        return nullptr;
    QWidget *editor = item->CreateInPlaceEdit(parent);
    if (!editor)
        return nullptr;
    editor->setFont(g->m_font);
    // The editor is recorded on the item before the owner hears of it, so a handler of the
    // begin-edit notice finds GetInPlaceWnd already set.
    item->m_pWndInPlace = editor;
    g->NotifyBeginEdit(item);
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (GridItem *item = ItemAt(index))
        item->SetEditorText(editor);
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    GridItem *item = ItemAt(index);
    // Ignores an editor that is no longer the item's, such as a late commit from a closed one. The
    // item writes its own value rather than going through the model, and the grid then either
    // reports a change or only repaints.
    if (!item || item->m_pWndInPlace != editor)
        return;
    const bool changed = item->OnUpdateValue();
    g->OnEditorCommitted(item, changed);
}

void GridDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    GridItem *item = ItemAt(index);
    // The link is cleared and the end-edit notice sent before Qt disposes of the editor. The
    // comparison keeps a stale destroy from detaching a newer editor.
    if (item && item->m_pWndInPlace == editor) {
        item->m_pWndInPlace = nullptr;
        g->NotifyEndEdit(item);
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    const QModelIndex src = g->m_proxy->mapToSource(index);
    // The editor covers only the value area below any group band, so the row check box stays
    // visible beside it.
    editor->setGeometry(ValueRect(option.rect.adjusted(0, g->GroupBandHeight(index.row()), 0, 0), src.column()));
}

// Handles presses only. A press in a group's caption band does nothing. A left press left of the
// value area in the first displayed column toggles the row check box and is consumed. Otherwise
// the cell gets OnClickValue with 0x0201 for the left button or 0x0204 for the right; other
// buttons pass on. True tells the view the press was used.
bool GridDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    const QModelIndex src = g->m_proxy->mapToSource(index);
    if (!src.isValid() || src.row() >= g->m_modelRows)
        return false;
    GridRow *row = g->m_rows[src.row()];
    const QPoint pt = me->position().toPoint();
    if (pt.y() < option.rect.top() + g->GroupBandHeight(index.row()))
        return false;  // the group's caption band
    if (me->button() == Qt::LeftButton && g->m_bCheckBoxes && src.column() == g->GetFirstDisplayColumn()
        && pt.x() < ValueRect(option.rect, src.column()).left()) {
        g->OnRowCheckBoxClick(row);
        return true;
    }
    GridItem *item = row->GetItem(src.column());
    if (!item || item->IsInPlaceEditing())
        return false;
    const UINT msg = me->button() == Qt::RightButton ? 0x0204 : 0x0201;
    if (me->button() != Qt::LeftButton && me->button() != Qt::RightButton)
        return false;
    // Cells work in the grid's coordinates, as their GetRect does.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // Cells compare points in the grid's coordinates, so the viewport point is mapped onto the
    // grid.
    const QPoint gridPt = view ? view->viewport()->mapTo(g, pt) : pt;
    return item->OnClickValue(msg, gridPt);
}

// Watches key presses in editors. Enter, Tab, Backtab and the arrow keys end the edit only when
// CanEndInplaceEditOnChar allows, which by default covers Enter and the two tabs; the value is
// then committed, the editor closed and the grid told of the key. An arrow that does not end the
// edit goes to the base filter, and an Enter that does not end it is swallowed.
bool GridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const int key = ke->key();
        const bool isEnter = key == Qt::Key_Return || key == Qt::Key_Enter;
        const bool ends = g->CanEndInplaceEditOnChar(key, ke->modifiers());
        if (isEnter || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Left
            || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
            if (!ends) {
                // Keys that do not end the edit stay in the editor; Enter with a modifier
                // is swallowed so that the editor does not end on its own.
                return isEnter ? true : QStyledItemDelegate::eventFilter(object, event);
            }
            // Commit comes before close: destroyEditor clears the item's editor link, after which
            // setModelData would ignore this editor.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            // The grid hears of the key only after the value is stored and the editor closed.
            g->OnInplaceEditKeyDown(key, ke->modifiers());
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---- Header --------------------------------------------------------------------------------

GridHeader::GridHeader(GridCtrl *grid, QWidget *parent) : QHeaderView(Qt::Horizontal, parent), g(grid)
{
    // Section clicks reach the grid through sectionClicked for sorting. Qt's own sort indicator
    // and section highlight are off because paintSection draws arrows and selected columns itself.
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMinimumSectionSize(4);
    setMouseTracking(true);
}

QSize GridHeader::sizeHint() const
{
    // The header's height is the caption height plus the filter bar when shown, or 0 without a
    // header: a 20-pixel caption with a 22-pixel filter bar asks for 42.
    QSize s = QHeaderView::sizeHint();
    // g is null after the grid's destructor has detached the header.
    if (!g)
        return s;
    s.setHeight(g->m_bHeader ? g->m_nHeaderHeight + (g->m_bFilterBar ? g->m_nFilterBarHeight : 0) : 0);
    return s;
}

QRect GridHeader::SectionRect(int logical) const
{
    // Viewport coordinates of the caption part only, without the filter bar below it.
    return QRect(sectionViewportPosition(logical), 0, sectionSize(logical), g->m_nHeaderHeight);
}

QRect GridHeader::CheckBoxRect(const QRect &section) const
{
    const int s = GridCheckBoxSize();
    return QRect(section.left() + 4, section.top() + (g->m_nHeaderHeight - s) / 2, s, s);
}

QRect GridHeader::MenuButtonRect(const QRect &section) const
{
    // Right-aligned one pixel in from the section's edge and centred in the caption height.
    return QRect(section.right() - kMenuButton - 1, section.top() + (g->m_nHeaderHeight - kMenuButton) / 2,
                 kMenuButton, kMenuButton);
}

// Room for the caption: the margins, then past the header check box in the first displayed column,
// then clear of the menu button, with 9 pixels more when its image has a sort arrow drawn to its
// left, or clear of the 16-pixel sort arrow. CaptionRoom measures with this same rectangle.
QRect GridHeader::TextRect(const QRect &r, int logical) const
{
    QRect textRect = r.adjusted(kTextMargin, 0, -kTextMargin, 0);
    if (g->m_bCheckBoxes && logical == g->GetFirstDisplayColumn())
        textRect.setLeft(CheckBoxRect(r).right() + 5);
    if (g->IsHeaderMenuButtonEnabled(logical)) {
        const QRect b = MenuButtonRect(r);
        textRect.setRight(g->GetHeaderMenuButtonImageIndex(logical, true) % 3 ? b.left() - 9 : b.left() - 2);
    } else if (g->GetColumnsInfo().GetColumnState(logical)) {
        textRect.setRight(r.right() - 16);
    }
    return textRect;
}

void GridHeader::paintEvent(QPaintEvent *e)
{
    // paintSection paints only the caption height, so the band under it is free for the filter bar
    // drawn here.
    QHeaderView::paintEvent(e);
    if (!g || !g->m_bFilterBar)
        return;
    // The filter bar under the sections: background, bottom line and column separators.
    QPainter p(viewport());
    const QRect band(0, g->m_nHeaderHeight, viewport()->width(), g->m_nFilterBarHeight);
    p.fillRect(band, C(kHeaderBack));
    p.setPen(C(kHeaderLine));
    p.drawLine(band.bottomLeft(), band.bottomRight());
    for (int v = 0; v < count(); ++v) {
        const int logical = logicalIndex(v);
        if (isSectionHidden(logical))
            continue;
        const int x = sectionViewportPosition(logical) + sectionSize(logical) - 1;
        p.drawLine(x, band.top(), x, band.bottom());
    }
}

// Paints only the top m_nHeaderHeight of the section, whatever height Qt passes, leaving the
// filter bar band to paintEvent. Header colours come from m_mapHeaderColors as a (text, back)
// pair, and a selected column is overlaid with the selection colour. With the menu button, image %
// 3 gives the sort arrow drawn beside it (1 up, 2 down), and an image of 3 or more draws a funnel
// instead of the triangle.
void GridHeader::paintSection(QPainter *p, const QRect &rect, int logical) const
{
    if (!g)
        return;
    const QRect r(rect.left(), 0, rect.width(), g->m_nHeaderHeight);
    const GridColumnsInfo &info = g->GetColumnsInfo();
    const GridColumn *col = info.Column(logical);
    if (!col)
        return;
    p->save();
    auto colour = info.m_mapHeaderColors.find(logical);
    const bool coloured = colour != info.m_mapHeaderColors.end();
    p->fillRect(r, C(coloured ? colour->second.second : kHeaderBack));
    if (g->IsColumnSelected(logical))
        p->fillRect(r, QColor(0xCC, 0xE8, 0xFF));
    p->setPen(C(kHeaderLine));
    p->drawLine(r.topRight(), r.bottomRight());
    p->drawLine(r.bottomLeft(), r.bottomRight());

    const QRect textRect = TextRect(r, logical);
    if (g->m_bCheckBoxes && logical == g->GetFirstDisplayColumn())
        DrawGridCheckBox(*p, CheckBoxRect(r), info.GetCheckBoxState() ? 1 : 0, true);
    if (g->IsHeaderMenuButtonEnabled(logical)) {
        const QRect b = MenuButtonRect(r);
        const int image = g->GetHeaderMenuButtonImageIndex(logical, true);
        p->setPen(QColor(0x70, 0x70, 0x70));
        p->setBrush(QColor(0xFA, 0xFA, 0xFA));
        p->drawRect(b.adjusted(0, 0, -1, -1));
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setBrush(image >= 3 ? QColor(0x20, 0x60, 0xC0) : QColor(0x50, 0x50, 0x50));
        p->setPen(Qt::NoPen);
        const QPointF c = QRectF(b).center();
        if (image >= 3) {  // a funnel: the column is filtered
            p->drawPolygon(QPolygonF({QPointF(c.x() - 5, c.y() - 4), QPointF(c.x() + 5, c.y() - 4),
                                      QPointF(c.x() + 1, c.y()), QPointF(c.x() + 1, c.y() + 4),
                                      QPointF(c.x() - 1, c.y() + 4), QPointF(c.x() - 1, c.y())}));
        } else {  // a drop-down triangle
            p->drawPolygon(QPolygonF({QPointF(c.x() - 4, c.y() - 2), QPointF(c.x() + 4, c.y() - 2),
                                      QPointF(c.x(), c.y() + 3)}));
        }
        const int sort = image % 3;
        if (sort) {
            const double y = sort == 1 ? b.top() + 2 : b.bottom() - 2;
            const double dy = sort == 1 ? 3 : -3;
            p->setBrush(QColor(0x20, 0x20, 0x20));
            p->drawPolygon(QPolygonF({QPointF(b.left() - 7, y + dy), QPointF(b.left() - 1, y + dy),
                                      QPointF(b.left() - 4, y)}));
        }
        p->setRenderHint(QPainter::Antialiasing, false);
    } else if (const int state = info.GetColumnState(logical)) {
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setBrush(QColor(0x40, 0x40, 0x40));
        p->setPen(Qt::NoPen);
        const double x = r.right() - 10, y = r.center().y();
        if (state > 0)
            p->drawPolygon(QPolygonF({QPointF(x - 4, y + 2), QPointF(x + 4, y + 2), QPointF(x, y - 3)}));
        else
            p->drawPolygon(QPolygonF({QPointF(x - 4, y - 2), QPointF(x + 4, y - 2), QPointF(x, y + 3)}));
        p->setRenderHint(QPainter::Antialiasing, false);
    }
    p->setFont(g->m_font);
    p->setPen(coloured ? C(colour->second.first) : QColor(0, 0, 0));
    const QString shown = p->fontMetrics().elidedText(col->name, Qt::ElideRight, textRect.width());
    // Records whether the caption was elided; the column info is const here, so the flag is
    // written through a cast.
    const_cast<GridColumn *>(col)->nameTruncated = shown != col->name;
    p->drawText(textRect, QtAlign(col->headerAlign) | Qt::TextSingleLine, shown);
    p->restore();
}

// Presses in the filter bar band are dropped, so Qt does not take them as section presses. Right
// presses open the grid's header menu, with column -1 past the last section. Left presses on the
// header check box or the menu button go to the grid. A press on a column that DragColumn refuses
// turns moving off for the base handler, so Qt still takes it as a click, which sorts, but cannot
// start a drag.
void GridHeader::mousePressEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (!g)
        return QHeaderView::mousePressEvent(e);
    if (pos.y() >= g->m_nHeaderHeight)
        return;  // the filter bar's gaps between edits
    const int logical = logicalIndexAt(pos);
    // Beside the last column the header still has its menu, for no column in particular.
    if (logical < 0 && e->button() == Qt::RightButton) {
        g->OnHeaderColumnRClick(-1);
        return;
    }
    if (logical < 0)
        return QHeaderView::mousePressEvent(e);
    const QRect r = SectionRect(logical);
    if (e->button() == Qt::RightButton) {
        g->OnHeaderColumnRClick(logical);
        return;
    }
    if (e->button() == Qt::LeftButton) {
        if (g->m_bCheckBoxes && logical == g->GetFirstDisplayColumn() && CheckBoxRect(r).contains(pos)) {
            g->OnHeaderCheckBoxClick(logical);
            return;
        }
        if (g->IsHeaderMenuButtonEnabled(logical) && MenuButtonRect(r).contains(pos)) {
            g->OnHeaderMenuButtonClick(logical, r);
            return;
        }
        if (sectionsMovable() && !g->DragColumn(logical)) {
            // A column that must not move is pressed: it may still be clicked (sorted).
            setSectionsMovable(false);
            QHeaderView::mousePressEvent(e);
            setSectionsMovable(true);
            return;
        }
    }
    QHeaderView::mousePressEvent(e);
}

void GridHeader::mouseMoveEvent(QMouseEvent *e) { QHeaderView::mouseMoveEvent(e); }

bool GridHeader::viewportEvent(QEvent *e)
{
    // Only the menu button has its own tooltip; an empty text leaves the event to the base header.
    if (g && e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        const int logical = logicalIndexAt(he->pos());
        if (logical >= 0 && g->IsHeaderMenuButtonEnabled(logical)
            && MenuButtonRect(SectionRect(logical)).contains(he->pos())) {
            const QString tip = g->GetHeaderMenuButtonTooltip(logical);
            if (!tip.isEmpty()) {
                QToolTip::showText(he->globalPos(), tip, this);
                return true;
            }
        }
    }
    return QHeaderView::viewportEvent(e);
}

// ---- Views ---------------------------------------------------------------------------------

GridView::GridView(GridCtrl *grid, int which) : QTableView(grid), g(grid), m_which(which)
{
    // Each view gets its own header, whose paint and presses are the grid's.
    setHorizontalHeader(new GridHeader(grid, this));
    // Header presses are the grid's (sorting, check box, menu button), not column selection.
    disconnect(horizontalHeader(), SIGNAL(sectionPressed(int)), this, SLOT(selectColumn(int)));
    // Entering sections while the mouse is held would otherwise select columns too.
    disconnect(horizontalHeader(), SIGNAL(sectionEntered(int)), this, SLOT(_q_selectColumn(int)));
    setFrameShape(QFrame::NoFrame);
    // A delegate of its own: a delegate's commit and close signals reach every view it serves.
    setItemDelegate(new GridDelegate(grid));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::EditKeyPressed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Vertical scroll values are row indices, the same in all three views, which lets their scroll
    // bars be linked value for value.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The views' own scroll bars stay hidden; the grid's m_vbar and m_hbar stand in for them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(4);
    // Wide enough for the sum row's caption under it.
    verticalHeader()->setMinimumWidth(36);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Only the left view shows row numbers; ApplyColumnsToViews sets this again from m_bRowHeader.
    verticalHeader()->setVisible(which == 0);
    // Column dragging is enabled later, and only for the main view.
    horizontalHeader()->setSectionsMovable(false);
    viewport()->setMouseTracking(true);
}

// Outside editing, keys go to PreTranslateKey first, which may open an editor with the typed
// character or hand the character to the cell. Only keys it does not use reach QTableView's
// navigation.
void GridView::keyPressEvent(QKeyEvent *e)
{
    if (state() != QAbstractItemView::EditingState
        && g->PreTranslateKey(e->key(), e->modifiers(), e->text())) {
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

void GridView::mousePressEvent(QMouseEvent *e)
{
    QTableView::mousePressEvent(e);
}

// After Qt's own handling, the release point is hit-tested in grid coordinates and reported to the
// grid for the left or right button.
void GridView::mouseReleaseEvent(QMouseEvent *e)
{
    QTableView::mouseReleaseEvent(e);
    const QPoint pt = viewport()->mapTo(g, e->position().toPoint());
    const GridItemID hit = g->HitTest(pt);
    if (e->button() == Qt::LeftButton)
        g->OnCellLButtonUp(hit, pt);
    else if (e->button() == Qt::RightButton)
        g->OnCellRButtonUp(hit, pt);
}

// The row may take the double click itself; otherwise Qt's handler runs and may start an edit. The
// grid is told of a left double click in either case.
void GridView::mouseDoubleClickEvent(QMouseEvent *e)
{
    const QPoint pt = viewport()->mapTo(g, e->position().toPoint());
    const GridItemID hit = g->HitTest(pt);
    GridRow *row = hit.m_nRow >= 0 ? g->GetRow(hit.m_nRow) : nullptr;
    if (!(row && row->OnDblClick(pt)))
        QTableView::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton)
        g->OnCellDblClk(hit, pt);
}

// Joins the item's tooltip text and description on two lines. The event is always consumed, so
// Qt's model tooltips never show and an empty text hides any tooltip.
bool GridView::viewportEvent(QEvent *e)
{
    if (g && e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        const GridItemID hit = g->HitTest(viewport()->mapTo(g, he->pos()));
        QString text, description;
        if (!hit.IsNull())
            g->GetItemCustomTooltip(hit, text, description);
        if (!description.isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + description;
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), text, viewport());
        return true;
    }
    return QTableView::viewportEvent(e);
}

// Wheel events over a frozen view are sent to the main view's viewport, so all views scroll
// together. After the main view scrolls, reaching the end of its range calls OnScrollEnd, once for
// every wheel event there.
void GridView::wheelEvent(QWheelEvent *e)
{
    if (m_which != 1) {
        // The frozen views scroll with the main one.
        QCoreApplication::sendEvent(g->m_views[1]->viewport(), e);
        return;
    }
    QTableView::wheelEvent(e);
    QScrollBar *vs = verticalScrollBar();
    if (vs->value() >= vs->maximum())
        g->OnScrollEnd();
}

// Draws each group's band over the top of its first view row. Every view fills the band across its
// viewport, but only one writes the caption: the left view when it has frozen columns, else the
// main view. The caption is shifted left by the horizontal offset so it scrolls with the columns,
// while its elide width grows by the same amount.
void GridView::paintEvent(QPaintEvent *e)
{
    QTableView::paintEvent(e);
    if (g->m_bandRows.empty())
        return;
    QPainter p(viewport());
    p.setFont(g->m_font);
    // The caption is written in the leftmost view that shows columns.
    const bool writes = m_which == 0 ? g->m_nLeftFrozen > 0
                                     : m_which == 1 && !(g->m_views[0]->isVisible() && g->m_nLeftFrozen > 0);
    const int w = viewport()->width();
    for (const auto &[viewRow, caption] : g->m_groupCaptions) {
        const int y = rowViewportPosition(viewRow);
        const int h = g->GroupBandHeight(viewRow);
        if (y + h < 0 || y > viewport()->height())
            continue;
        const QRect band(0, y, w, h);
        p.fillRect(band, C(kHeaderBack));
        p.setPen(C(kHeaderLine));
        p.drawLine(band.bottomLeft(), band.bottomRight());
        if (writes && !caption.isEmpty()) {
            QFont bold = g->m_font;
            bold.setBold(true);
            p.setFont(bold);
            p.setPen(C(g->m_clrText));
            const QRect textRect = band.adjusted(kTextMargin - horizontalOffset(), 0, 0, 0);
            p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(bold).elidedText(caption, Qt::ElideRight, textRect.width() + horizontalOffset()));
            p.setFont(g->m_font);
        }
    }
}

// Draws a sum band under each view. x0 is the viewport's left edge inside the view, past the row
// numbers in the left view, and band 0 writes the sum row caption in that width. Cells follow the
// view's column positions and widths, so they scroll with it; columns hidden in this view belong
// to another band.
void GridSumBand::paintEvent(QPaintEvent *)
{
    if (!g->GetColumnsInfo().m_bShowSumRow)
        return;
    QPainter p(this);
    p.setFont(g->m_font);
    const QRect band = rect();
    p.fillRect(band, C(kHeaderBack));
    GridView *view = g->m_views[m_which];
    const int x0 = view->viewport()->geometry().left();
    QPen sep(C(kSeparator));
    p.setPen(sep);
    p.drawLine(0, 0, band.right(), 0);
    if (m_which == 0 && x0 > 0) {
        const QRect caption(0, 1, x0, band.height() - 1);
        p.setPen(QColor(0, 0, 0));
        p.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(g->GetColumnsInfo().m_strSumRowCaption, Qt::ElideRight,
                                              caption.width()));
        p.setPen(C(kHeaderLine));
        p.drawLine(caption.topRight(), caption.bottomRight());
    }
    p.setClipRect(QRect(x0, 1, band.width() - x0, band.height() - 1));
    GridColumnsInfo &info = g->GetColumnsInfo();
    for (int c = 0; c < info.GetColumnCount(); ++c) {
        if (view->isColumnHidden(c))
            continue;
        GridColumn *col = info.Column(c);
        const QRect cell(x0 + view->columnViewportPosition(c), 1, view->columnWidth(c), band.height() - 1);
        p.setPen(C(kHeaderLine));
        p.drawLine(cell.topRight(), cell.bottomRight());
        const QRect text = cell.adjusted(kTextMargin, 0, -kTextMargin, 0);
        const QString shown = p.fontMetrics().elidedText(col->sumText, Qt::ElideRight, text.width());
        col->nameTruncated = shown != col->sumText;
        p.setPen(QColor(0, 0, 0));
        p.drawText(text, QtAlign(col->headerAlign) | Qt::TextSingleLine, shown);
    }
}

// ---- The filter popup of the header menu buttons ---------------------------------------------

namespace {

// A popup with check boxes for a column's distinct values, headed by "(Select All)". It deletes
// itself on close and holds the grid through a QPointer, so a grid destroyed meanwhile is not
// called. The first entry starts checked when the column has no filter and partly checked
// otherwise; each value starts checked when everything passes or it is in the current filter.
class FilterPopup : public QDialog
{
public:
    FilterPopup(GridCtrl *grid, UINT cmdId, int col, const QStringList &values)
        : QDialog(grid, Qt::Popup), m_grid(grid), m_cmd(cmdId), m_col(col)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("GridFilterPopup"));
        auto *layout = new QVBoxLayout(this);
        m_list = new QListWidget(this);
        layout->addWidget(m_list);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &FilterPopup::Apply);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
        const auto found = grid->ColumnFilters().find(col);
        const FilterColumnInfo current = found != grid->ColumnFilters().end() ? found->second : FilterColumnInfo{};
        auto *all = new QListWidgetItem(QStringLiteral("(Select All)"), m_list);
        all->setCheckState(current.bAll ? Qt::Checked : Qt::PartiallyChecked);
        for (const QString &v : values) {
            auto *item = new QListWidgetItem(v, m_list);
            item->setCheckState(current.bAll || current.lstValues.contains(v) ? Qt::Checked : Qt::Unchecked);
        }
        // m_updating keeps the check changes made here from re-entering this handler. Toggling the
        // first entry sets every value to its state; toggling a value makes the first entry partly
        // checked, even when all values end up checked, which Apply then turns back into 'all'.
        connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
            if (m_updating)
                return;
            m_updating = true;
            if (m_list->row(item) == 0) {
                for (int i = 1; i < m_list->count(); ++i)
                    m_list->item(i)->setCheckState(item->checkState());
            } else {
                m_list->item(0)->setCheckState(Qt::PartiallyChecked);
            }
            m_updating = false;
        });
        resize(220, 300);
    }

private:
    // With every value checked, either through the first entry or one by one, the filter becomes
    // bAll with no list, which SetColumnFilter treats as removing the column's filter: 3 values
    // with all 3 checked give bAll, and so does an empty value list. The grid and command are
    // copied to locals before close(), which schedules this dialog's deletion.
    void Apply()
    {
        FilterColumnInfo f;
        f.nCol = m_col;
        f.bAll = m_list->item(0)->checkState() == Qt::Checked;
        if (!f.bAll) {
            int checked = 0;
            for (int i = 1; i < m_list->count(); ++i) {
                if (m_list->item(i)->checkState() == Qt::Checked) {
                    f.lstValues.append(m_list->item(i)->text());
                    ++checked;
                }
            }
            if (checked == m_list->count() - 1) {
                f.bAll = true;
                f.lstValues.clear();
            }
        }
        QPointer<GridCtrl> grid = m_grid;
        const UINT cmd = m_cmd;
        close();
        if (grid)
            grid->ApplyFilterMenu(cmd, f);
    }

    QPointer<GridCtrl> m_grid;
    UINT m_cmd;
    int m_col;
    QListWidget *m_list;
    bool m_updating = false;
};

}

// ---- GridCtrl ------------------------------------------------------------------------------

GridCtrl::GridCtrl(QWidget *parent) : QWidget(parent), MessageTarget(this)
{
    // The grid draws with its own font copy; SetGridFont changes it and the row height derived
    // from it.
    m_font = font();
    m_model = new GridModel(this);
    m_proxy = new GridProxy(this);
    // Sorting and filtering run only when the grid asks through Resort and Refilter, not on every
    // model change.
    m_proxy->setDynamicSortFilter(false);
    m_proxy->setSourceModel(m_model);
    // This delegate serves geometry queries such as GetItemRect; each view paints and edits with
    // its own.
    m_delegate = new GridDelegate(this);
    // Views 0, 1 and 2 show the left-frozen, scrolling and right-frozen columns; the sum bands
    // start hidden until LayoutChildren sizes them.
    for (int i = 0; i < 3; ++i) {
        m_views[i] = new GridView(this, i);
        m_views[i]->setModel(m_proxy);
        m_sums[i] = new GridSumBand(this, i);
        m_sums[i]->hide();
    }
    for (int i : {0, 2}) {
        // The frozen views share the main view's selection model, so one selection and one current
        // cell span all three.
        m_views[i]->setSelectionModel(m_views[1]->selectionModel());
        m_views[i]->setFocusPolicy(Qt::StrongFocus);
    }
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar = new QScrollBar(Qt::Horizontal, this);

    QScrollBar *mainV = m_views[1]->verticalScrollBar();
    QScrollBar *mainH = m_views[1]->horizontalScrollBar();
    // The grid's vertical bar copies the main view's range and page step; a step of 1 moves one
    // row, since scrolling is per item.
    connect(mainV, &QScrollBar::rangeChanged, this, [this](int lo, int hi) {
        m_vbar->setRange(lo, hi);
        m_vbar->setPageStep(m_views[1]->verticalScrollBar()->pageStep());
        m_vbar->setSingleStep(1);
    });
    connect(m_vbar, &QScrollBar::valueChanged, mainV, &QScrollBar::setValue);
    connect(m_vbar, &QScrollBar::sliderReleased, this, [this] {
        // Adding the page step to both sides reduces this to value >= maximum: a drag released at
        // the bottom calls OnScrollEnd.
        if (m_vbar->value() + m_vbar->pageStep() >= m_vbar->maximum() + m_vbar->pageStep())
            OnScrollEnd();
    });
    for (int i : {0, 2}) {
        QScrollBar *v = m_views[i]->verticalScrollBar();
        // Links every view's vertical value with the main view's. QScrollBar emits no signal when
        // the value does not change, so the links do not loop.
        connect(mainV, &QScrollBar::valueChanged, v, &QScrollBar::setValue);
        connect(v, &QScrollBar::valueChanged, mainV, &QScrollBar::setValue);
    }
    connect(mainV, &QScrollBar::valueChanged, m_vbar, &QScrollBar::setValue);
    // The horizontal range change also re-lays out the children, since the horizontal bar's
    // visibility is decided there.
    connect(mainH, &QScrollBar::rangeChanged, this, [this](int lo, int hi) {
        m_hbar->setRange(lo, hi);
        m_hbar->setPageStep(m_views[1]->horizontalScrollBar()->pageStep());
        LayoutChildren();
    });
    connect(m_hbar, &QScrollBar::valueChanged, mainH, &QScrollBar::setValue);
    // The main sum band and the filter edits follow horizontal scrolling.
    connect(mainH, &QScrollBar::valueChanged, this, [this](int v) {
        m_hbar->setValue(v);
        m_sums[1]->update();
        PlaceFilterEdits();
    });
    for (GridView *v : m_views) {
        connect(v->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
            OnHeaderColumnClick(logical);
        });
        // A width dragged in any view is stored in the column and copied to the other views;
        // m_bApplying blocks the resize signals those copies send back. Layout, filter edits and
        // sum bands follow the new width.
        connect(v->horizontalHeader(), &QHeaderView::sectionResized, this, [this, v](int logical, int, int size) {
            if (m_bApplying)
                return;
            if (GridColumn *c = GetColumnsInfo().Column(logical))
                c->width = size;
            for (GridView *other : m_views) {
                if (other != v && other->columnWidth(logical) != size) {
                    m_bApplying = true;
                    other->setColumnWidth(logical, size);
                    m_bApplying = false;
                }
            }
            LayoutChildren();
            PlaceFilterEdits();
            for (GridSumBand *s : m_sums)
                s->update();
        });
        // Only the main view's moves count. Qt has changed its visual order; the new order of the
        // main-view columns fills their slots in m_order, and frozen columns keep their positions.
        // With m_order [0,1,2,3], column 0 frozen left, 3 frozen right, and 1 and 2 swapped in the
        // main view, m_order becomes [0,2,1,3].
        connect(v->horizontalHeader(), &QHeaderView::sectionMoved, this, [this, v](int, int, int) {
            if (m_bApplying || v != m_views[1])
                return;
            // A column dragged in the main view: its display order becomes the grid's.
            std::vector<int> mainOrder;
            QHeaderView *h = v->horizontalHeader();
            for (int vis = 0; vis < h->count(); ++vis) {
                const int logical = h->logicalIndex(vis);
                if (ViewOfColumn(logical) == 1)
                    mainOrder.push_back(logical);
            }
            std::vector<int> order;
            std::size_t k = 0;
            for (int c : m_order) {
                if (ViewOfColumn(c) == 1)
                    order.push_back(mainOrder[k++]);
                else
                    order.push_back(c);
            }
            m_order = order;
            PlaceFilterEdits();
            for (GridView *w : m_views)
                w->viewport()->update();
            for (GridSumBand *s : m_sums)
                s->update();
        });
    }
    // Tells the owner of a new current cell; the GridItemInfo lives on the stack, so its pointer
    // is only valid during the send. Changes made while columns are being applied are not
    // reported.
    connect(m_views[1]->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &cur, const QModelIndex &) {
                if (m_bApplying)
                    return;
                const QModelIndex src = m_proxy->mapToSource(cur);
                GridItemInfo info;
                info.nRow = src.row();
                info.nCol = src.column();
                info.pItem = src.isValid() ? GetItem(GridItemID{src.row(), src.column()}) : nullptr;
                SendToOwnerByName("BCGM_GRID_SEL_CHANGED", reinterpret_cast<LPARAM>(&info));
            });
    // The row height comes from the font before columns are applied, since ApplyColumnsToViews
    // sets it into every view.
    SetRowHeight();
    ApplyColumnsToViews();
}

GridCtrl::~GridCtrl()
{
    // The views are deleted with the widget's children, after this grid is gone; their
    // headers must not ask it for sizes then.
    for (GridView *v : m_views) {
        if (!v)
            continue;
        v->setModel(nullptr);
        v->Header()->Detach();
    }
    // Deleting a row deletes its items, so any GridItem pointers the owner holds are invalid
    // afterwards.
    for (GridRow *row : m_rows)
        delete row;
    m_rows.clear();
    m_modelRows = 0;
}

QObject *GridCtrl::GetOwner() const
{
    // An owner set explicitly wins over the parent widget.
    if (m_owner)
        return m_owner;
    return parent();
}

int GridCtrl::GetDlgCtrlID() const { return GetCtrlId(this); }

LRESULT GridCtrl::SendToOwner(UINT msg, WPARAM wParam, LPARAM lParam)
{
    QObject *owner = GetOwner();
    // With no owner nothing is sent and the result is 0; otherwise the owner's answer is returned
    // synchronously.
    if (!owner)
        return 0;
    return SendMessage(WindowRef(owner), msg, wParam, lParam);
}

LRESULT GridCtrl::SendToOwnerByName(const char *registeredName, LPARAM lParam)
{
    // wParam carries the grid's control id so one owner can tell several grids apart; lParam
    // usually points to a stack object.
    return SendToOwner(GridMessage(registeredName), static_cast<WPARAM>(GetDlgCtrlID()), lParam);
}

LRESULT GridCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return MessageTarget::WindowProc(msg, wParam, lParam);
}

// -- columns

int GridCtrl::InsertColumn(int pos, const QString &name, int width)
{
    GridColumnsInfo &info = GetColumnsInfo();
    const int n = info.GetColumnCount();
    // A position outside 0..count appends the column.
    if (pos < 0 || pos > n)
        pos = n;
    m_model->Reset([&] {
        GridColumn c;
        c.name = name;
        c.width = width;
        info.m_columns.insert(info.m_columns.begin() + pos, c);
        // Display positions of later columns shift up and the new column goes last in display
        // order: order [1,0] with a column inserted at 0 becomes [2,1,0].
        for (int &o : m_order) {
            if (o >= pos)
                ++o;
        }
        m_order.push_back(pos);
        for (GridRow *row : m_rows) {
            // Rows shorter than pos are left as they are; their missing items read as null. Items
            // after the new null slot get their column numbers renewed.
            if (pos <= row->GetItemCount()) {
                row->m_items.insert(row->m_items.begin() + pos, nullptr);
                for (int i = pos; i < row->GetItemCount(); ++i) {
                    if (row->m_items[i])
                        row->m_items[i]->m_nColumn = i;
                }
            }
        }
    });
    // With no sort column yet the proxy keeps model order; giving it one makes it order rows
    // through lessThan, which reads the grid's own sort list.
    if (m_proxy->sortColumn() < 0)
        m_proxy->sort(0, Qt::AscendingOrder);
    ApplyColumnsToViews();
    return pos;
}

void GridCtrl::DeleteAllColumns()
{
    // Everything keyed by column number goes with the columns: sort, header colours, order, both
    // kinds of filter and the frozen counts. The rows keep their items.
    m_model->Reset([&] {
        GetColumnsInfo().m_columns.clear();
        GetColumnsInfo().m_sort.clear();
        GetColumnsInfo().m_mapHeaderColors.clear();
        m_order.clear();
        m_filterBarList.clear();
        m_columnFilters.clear();
        m_nLeftFrozen = m_nRightFrozen = 0;
    });
    ApplyColumnsToViews();
}

void GridCtrl::SetColumnName(int col, const QString &name)
{
    if (GridColumn *c = GetColumnsInfo().Column(col)) {
        c->name = name;
        for (GridView *v : m_views)
            v->horizontalHeader()->viewport()->update();
    }
}

void GridCtrl::SetColumnWidth(int col, int width)
{
    if (GridColumn *c = GetColumnsInfo().Column(col)) {
        c->width = width;
        // m_bApplying keeps the views' resize signals from running the drag handler, which would
        // store the width again.
        m_bApplying = true;
        for (GridView *v : m_views)
            v->setColumnWidth(col, width);
        m_bApplying = false;
        LayoutChildren();
        PlaceFilterEdits();
    }
}

// Widest line of a caption split at \n, plus both margins and 16 pixels for a sort arrow: a
// 60-pixel line needs 86.
int GridCtrl::CaptionWidth(const QString &caption) const
{
    const QFontMetrics fm(m_font);
    int widest = 0;
    for (const QString &line : caption.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    // The margins, and room for the sort arrow a click on the header may bring.
    return widest + 2 * kTextMargin + 16;
}

int GridCtrl::CaptionRoom(int col) const
{
    // Measured with the main view's header, at the column's stored width, through the same
    // TextRect that paintSection uses.
    const auto *header = m_views[1] ? static_cast<const GridHeader *>(m_views[1]->horizontalHeader()) : nullptr;
    if (!header)
        return 0;
    return header->TextRect(QRect(0, 0, GetColumnWidth(col), m_nHeaderHeight), col).width();
}

// The width left for a cell's text: the column width, less one pixel for the grid line, less the
// row check box area in the first displayed column (19 with a 13-pixel box), then the item's
// TextRoom. A 100-pixel first column with both gives 100-1-19 = 80 and, for a plain item, 70. -1
// when the cell does not exist.
int GridCtrl::CellTextRoom(const GridItemID &id) const
{
    const GridItem *item = GetItem(id);
    if (!item)
        return -1;
    int width = GetColumnWidth(id.m_nColumn);
    // The view draws its grid line inside the column.
    if (m_views[1] && m_views[1]->showGrid())
        width -= 1;
    if (m_bCheckBoxes && id.m_nColumn == GetFirstDisplayColumn())
        width -= GridCheckBoxSize() + 6;  // the row's check box, as the delegate leaves it
    return item->TextRoom(width);
}

// For each row, takes the widest of the shown text and the option texts and adds the part of the
// column not available to text (width - room); the largest over all rows is the width that shows
// every cell unelided. With width 100, room 80 and a widest text of 95, that row needs 115. Cells
// without text room are skipped.
int GridCtrl::ColumnWidthShowingCells(int col) const
{
    // Eliding measures a text to the fraction of a pixel: its width is rounded up here.
    const QFontMetricsF fm(m_font);
    const auto textWidth = [&fm](const QString &text) { return int(std::ceil(fm.horizontalAdvance(text))); };
    const int width = GetColumnWidth(col);
    int need = 0;
    for (int r = 0; r < GetRowCount(); ++r) {
        const GridItemID id{r, col};
        const GridItem *item = GetItem(id);
        const int room = CellTextRoom(id);
        if (!item || room < 0)
            continue;
        // What the cell shows now and what a choice from its list would show.
        int widest = textWidth(item->FormatItem());
        for (int i = 0; i < item->GetOptionCount(); ++i)
            widest = std::max(widest, textWidth(item->GetOption(i)));
        need = std::max(need, widest + width - room);
    }
    return need;
}

int GridCtrl::GetColumnWidth(int col) const
{
    const GridColumn *c = GetColumnsInfo().Column(col);
    return c ? c->width : 0;
}

void GridCtrl::SetColumnVisible(int col, bool visible)
{
    if (GridColumn *c = GetColumnsInfo().Column(col)) {
        // The view change takes effect through ApplyColumnsToViews, which hides the section in
        // every view.
        c->visible = visible;
        ApplyColumnsToViews();
    }
}

bool GridCtrl::GetColumnVisible(int col) const
{
    const GridColumn *c = GetColumnsInfo().Column(col);
    return c && c->visible;
}

void GridCtrl::SetColumnAlign(int col, int align)
{
    if (GridColumn *c = GetColumnsInfo().Column(col))
        c->align = align;
}

void GridCtrl::SetHeaderAlign(int col, int align)
{
    if (GridColumn *c = GetColumnsInfo().Column(col))
        c->headerAlign = align;
}

void GridCtrl::EnableColumnHeaderMenuButton(int col, bool enable)
{
    if (GridColumn *c = GetColumnsInfo().Column(col))
        c->headerMenuButton = enable;
}

// Counts are positions in display order and are clamped so left plus right never exceeds the
// column count: with 5 columns, (4, 3) gives 4 and 1.
void GridCtrl::FreezeColumns(int nLeft, int nRight)
{
    const int n = GetColumnCount();
    m_nLeftFrozen = std::clamp(nLeft, 0, n);
    m_nRightFrozen = std::clamp(nRight, 0, n - m_nLeftFrozen);
    ApplyColumnsToViews();
}

// Decides by the column's position in m_order: the first m_nLeftFrozen positions go to view 0, the
// last m_nRightFrozen to view 2, the rest to view 1. A column not in the order goes to the main
// view.
int GridCtrl::ViewOfColumn(int col) const
{
    const auto it = std::find(m_order.begin(), m_order.end(), col);
    if (it == m_order.end())
        return 1;
    const int pos = static_cast<int>(it - m_order.begin());
    if (pos < m_nLeftFrozen)
        return 0;
    if (pos >= static_cast<int>(m_order.size()) - m_nRightFrozen)
        return 2;
    return 1;
}

bool GridCtrl::IsColumnFrozen(int col) const { return ViewOfColumn(col) == 0; }

bool GridCtrl::IsColumnRightFrozen(int col) const { return ViewOfColumn(col) == 2; }

std::vector<int> GridCtrl::GetColumnOrderArray() const { return m_order; }

// Accepts only a permutation of 0..count-1, such as [2,0,1] for three columns. Duplicates such as
// [0,0,2], or a wrong size, return false and change nothing.
bool GridCtrl::SetColumnOrderArray(const std::vector<int> &order)
{
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < static_cast<int>(sorted.size()); ++i) {
        if (sorted[i] != i)
            return false;
    }
    if (static_cast<int>(order.size()) != GetColumnCount())
        return false;
    m_order = order;
    ApplyColumnsToViews();
    return true;
}

int GridCtrl::GetFirstDisplayColumn() const
{
    // The first visible column in display order holds the row check boxes; -1 when no column is
    // visible.
    for (int c : m_order) {
        if (GetColumnVisible(c))
            return c;
    }
    return -1;
}

void GridCtrl::EnableDragColumns(bool enable)
{
    m_bDragColumns = enable;
    // Only the main view's header may move sections; frozen views keep their order from m_order.
    m_views[1]->horizontalHeader()->setSectionsMovable(enable);
}

// Frozen columns stay where they are; only main-view columns may be dragged.
bool GridCtrl::DragColumn(int col) { return !IsColumnFrozen(col) && !IsColumnRightFrozen(col); }

// Pushes the grid's column state into all three views. Each header's visual order is made to
// follow m_order, each column is shown only in the view ViewOfColumn names and only when visible,
// and shown columns get their stored widths. m_bApplying stays set throughout, so the move and
// resize signals this causes are not taken as user changes. Filter edits are rebuilt afterwards,
// since a column's edit may now belong to another header.
void GridCtrl::ApplyColumnsToViews()
{
    m_bApplying = true;
    const GridColumnsInfo &info = GetColumnsInfo();
    const int n = info.GetColumnCount();
    for (GridView *v : m_views) {
        QHeaderView *h = v->horizontalHeader();
        for (int target = 0; target < static_cast<int>(m_order.size()); ++target) {
            // Moving sections in order of target position leaves the positions already placed
            // untouched.
            const int from = h->visualIndex(m_order[target]);
            if (from >= 0 && from != target)
                h->moveSection(from, target);
        }
        for (int c = 0; c < n; ++c) {
            const bool mine = ViewOfColumn(c) == v->Which() && info.Column(c)->visible;
            v->setColumnHidden(c, !mine);
            if (mine && v->columnWidth(c) != info.Column(c)->width)
                v->setColumnWidth(c, info.Column(c)->width);
        }
        v->verticalHeader()->setDefaultSectionSize(m_nRowHeight);
        // The header's fixed height includes the filter bar, taken from GridHeader::sizeHint.
        h->setFixedHeight(h->sizeHint().height());
        h->setVisible(m_bHeader);
    }
    m_views[0]->verticalHeader()->setVisible(m_bRowHeader);
    m_views[1]->horizontalHeader()->setSectionsMovable(m_bDragColumns);
    m_bApplying = false;
    for (GridView *v : m_views)
        v->updateGeometry();
    RebuildFilterEdits();
    LayoutChildren();
    for (GridView *v : m_views)
        v->viewport()->update();
    for (GridSumBand *s : m_sums)
        s->update();
}

int GridCtrl::WidthShowingAllColumns() const
{
    int columns = 0;
    bool right = false;
    for (int c = 0; c < GetColumnCount(); ++c) {
        if (!GetColumnVisible(c))
            continue;
        columns += GetColumnWidth(c);
        right = right || ViewOfColumn(c) == 2;
    }
    const QHeaderView *rowHeader = m_views[0]->verticalHeader();
    // With a 36-pixel row header, 300 pixels of visible columns, no right-frozen column, a
    // 16-pixel scroll bar and no frame, the result is 352.
    const int vh = m_bRowHeader ? std::max(rowHeader->minimumWidth(), rowHeader->sizeHint().width()) : 0;
    // As LayoutChildren places them: the row numbers, the gap before frozen right columns, the
    // vertical scroll bar and the main view's frame.
    return vh + columns + (right ? 2 : 0) + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * m_views[1]->frameWidth();
}

// Splits the width: the left view gets the row numbers plus the left-frozen widths, or 0 when both
// are 0; the right view gets the right-frozen widths after a 2-pixel gap; the main view takes the
// rest less the vertical bar. With W=500, a 16-pixel bar, 36 for row numbers, 100 left and 80
// right, the main view is 500-136-80-2-16 = 266. The horizontal bar appears only when the main
// columns are wider than that, and then takes height from the views.
void GridCtrl::LayoutChildren()
{
    const int W = width();
    const int H = height();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int sumH = GetColumnsInfo().m_bShowSumRow ? m_nSumRowHeight : 0;
    int leftCols = 0, rightCols = 0, mainCols = 0;
    for (int c = 0; c < GetColumnCount(); ++c) {
        if (!GetColumnVisible(c))
            continue;
        const int w = GetColumnWidth(c);
        switch (ViewOfColumn(c)) {
        case 0: leftCols += w; break;
        case 2: rightCols += w; break;
        default: mainCols += w; break;
        }
    }
    QHeaderView *rowHeader = m_views[0]->verticalHeader();
    const int vh = m_bRowHeader ? std::max(rowHeader->minimumWidth(), rowHeader->sizeHint().width()) : 0;
    const int leftW = (leftCols || vh) ? vh + leftCols : 0;
    const int gap = rightCols ? 2 : 0;
    const int mainW = std::max(0, W - leftW - rightCols - gap - bar);
    const bool needH = mainCols > mainW;
    const int viewsH = std::max(0, H - sumH - (needH ? bar : 0));
    m_views[0]->setGeometry(0, 0, leftW, viewsH);
    m_views[0]->setVisible(leftW > 0);
    m_views[1]->setGeometry(leftW, 0, mainW, viewsH);
    m_views[2]->setGeometry(leftW + mainW + gap, 0, rightCols, viewsH);
    m_views[2]->setVisible(rightCols > 0);
    const int headerH = m_bHeader ? m_views[1]->horizontalHeader()->height() : 0;
    // The vertical bar starts below the header so that it lines up with the rows.
    m_vbar->setGeometry(W - bar, headerH, bar, std::max(0, viewsH - headerH));
    m_hbar->setGeometry(leftW, viewsH + sumH, mainW, bar);
    m_hbar->setVisible(needH);
    const int xs[3] = {0, leftW, leftW + mainW + gap};
    const int ws[3] = {leftW, mainW, rightCols};
    for (int i = 0; i < 3; ++i) {
        m_sums[i]->setGeometry(xs[i], viewsH, ws[i], sumH);
        m_sums[i]->setVisible(sumH > 0 && ws[i] > 0);
    }
    GetColumnsInfo().m_nRightFrozenWidth = rightCols;
    update();
}

void GridCtrl::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    LayoutChildren();
    PlaceFilterEdits();
}

void GridCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), C(kHeaderBack));
    // The grid's background shows in the gaps between views; the right view's left edge gets a
    // two-pixel separator.
    if (m_views[2]->isVisible()) {
        // The double separator at the left of the right-frozen columns.
        const int x = m_views[2]->x();
        p.setPen(C(kSeparator));
        p.drawLine(x - 1, 0, x - 1, height());
        p.drawLine(x - 2, 0, x - 2, height());
    }
}

// -- filter bar edits

QWidget *GridCtrl::OnCreateFilterBarCtrl(int col, const QString &prompt)
{
    // Made without a parent; RebuildFilterEdits moves it into the column's header viewport. An
    // override may return null to give a column no edit.
    auto *edit = new QLineEdit();
    edit->setPlaceholderText(prompt);
    edit->setClearButtonEnabled(true);
    edit->setFrame(true);
    return edit;
}

void GridCtrl::EnableColumnFilterEdit(int col, bool enable)
{
    if (GridColumn *c = GetColumnsInfo().Column(col)) {
        c->filterBarEdit = enable;
        RebuildFilterEdits();
    }
}

// Replaces all edits. Texts of the old line edits are kept by column and put back, so a rebuild
// after a column moves to another view or the header changes keeps what was typed. The text is set
// before textChanged is connected, so restoring it does not refilter. Without filter bar or header
// no edit is made.
void GridCtrl::RebuildFilterEdits()
{
    std::map<int, QString> texts;
    for (auto &[col, w] : m_filterEdits) {
        if (auto *e = qobject_cast<QLineEdit *>(w.data()))
            texts[col] = e->text();
        delete w.data();
    }
    m_filterEdits.clear();
    if (!m_bFilterBar || !m_bHeader)
        return;
    for (int c = 0; c < GetColumnCount(); ++c) {
        const GridColumn *col = GetColumnsInfo().Column(c);
        if (!col->filterBarEdit)
            continue;
        QWidget *w = OnCreateFilterBarCtrl(c, m_strFilterPrompt);
        if (!w)
            continue;
        w->setParent(m_views[ViewOfColumn(c)]->horizontalHeader()->viewport());
        w->setFont(m_font);
        w->installEventFilter(this);
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            e->setText(texts.count(c) ? texts[c] : QString());
            connect(e, &QLineEdit::textChanged, this, [this, c](const QString &t) { FilterEditTextChanged(c, t); });
            // The line edit's clear button is found by the object name Qt gives its action, so the
            // grid can react to a clear.
            for (QAction *a : e->findChildren<QAction *>()) {
                if (a->objectName() == QLatin1String("_q_qlineeditclearaction"))
                    connect(a, &QAction::triggered, this, [this, c] { OnFilterEditClearButton(c); });
            }
        }
        m_filterEdits[c] = w;
    }
    PlaceFilterEdits();
}

// Each edit sits in its section below the caption, one pixel narrower and shorter than the cell,
// so the separator lines stay visible. It is hidden with its column or section, or when narrower
// than one and a half row heights: with a 20-pixel row height, an edit under 30 pixels wide is
// hidden.
void GridCtrl::PlaceFilterEdits()
{
    for (auto &[c, w] : m_filterEdits) {
        if (!w)
            continue;
        GridView *v = m_views[ViewOfColumn(c)];
        QHeaderView *h = v->horizontalHeader();
        if (w->parent() != h->viewport())
            w->setParent(h->viewport());
        const bool shown = GetColumnVisible(c) && !h->isSectionHidden(c);
        const QRect r(h->sectionViewportPosition(c), m_nHeaderHeight, h->sectionSize(c) - 1, m_nFilterBarHeight - 1);
        w->setGeometry(r);
        // An edit too narrow to type in is hidden.
        w->setVisible(shown && r.width() >= (r.width() < 3 * m_nRowHeight ? m_nRowHeight * 3 / 2 : 0));
    }
}

bool GridCtrl::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            for (auto &[c, w] : m_filterEdits) {
                if (w == o) {
                    OnFilterBarEnter(c);
                    // The edit has its Enter; it must not travel on to the grid's own.
                    o->event(e);
                    return true;
                }
            }
        }
    }
    // Other objects and keys take the normal path.
    return QWidget::eventFilter(o, e);
}

void GridCtrl::FilterEditTextChanged(int col, const QString &text)
{
    // Clearing all edits at once changes many texts; the flag keeps each of them from refiltering.
    if (m_bFilterBarClearing)
        return;
    OnFilterBarChanged(col, text);
}

// With a line edit the text goes through it, and its textChanged applies the filter; without one
// the filter list is updated directly.
void GridCtrl::SetFilterBarText(int col, const QString &text)
{
    auto it = m_filterEdits.find(col);
    if (it != m_filterEdits.end()) {
        if (auto *e = qobject_cast<QLineEdit *>(it->second.data())) {
            e->setText(text);
            return;
        }
    }
    OnFilterBarChanged(col, text);
}

QString GridCtrl::GetFilterBarText(int col) const
{
    auto it = m_filterEdits.find(col);
    if (it != m_filterEdits.end()) {
        if (auto *e = qobject_cast<QLineEdit *>(it->second.data()))
            return e->text();
    }
    return QString();
}

int GridCtrl::GetFocusedFilterColumn() const
{
    for (const auto &[c, w] : m_filterEdits) {
        if (w && w->hasFocus())
            return c;
    }
    return -1;
}

QWidget *GridCtrl::FilterEdit(int col) const
{
    auto it = m_filterEdits.find(col);
    return it != m_filterEdits.end() ? it->second.data() : nullptr;
}

// Keeps at most one entry per column. Empty text removes the entry, and an unchanged text returns
// early, so refiltering runs only on a real change. Texts are lowered unless the filter is
// case-sensitive.
void GridCtrl::OnFilterBarChanged(int col, const QString &text)
{
    if (col < 0 || col >= GetColumnCount())
        return;
    auto it = std::find_if(m_filterBarList.begin(), m_filterBarList.end(),
                           [col](const auto &e) { return e.first == col; });
    if (text.isEmpty()) {
        if (it == m_filterBarList.end())
            return;
        m_filterBarList.erase(it);
    } else {
        const QString t = m_bFilterCaseSensitive ? text : text.toLower();
        if (it != m_filterBarList.end()) {
            if (it->second == t)
                return;
            it->second = t;
        } else {
            m_filterBarList.emplace_back(col, t);
        }
    }
    OnFilterBarUpdate(col);
}

void GridCtrl::OnFilterBarUpdate(int) { RefilterNow(); }

// All edits are cleared while m_bFilterBarClearing is set, the list is emptied and one refilter
// runs; focus then returns to the grid.
void GridCtrl::OnFilterBarClearAll()
{
    m_bFilterBarClearing = true;
    for (auto &[c, w] : m_filterEdits) {
        if (auto *e = qobject_cast<QLineEdit *>(w.data()))
            e->clear();
    }
    m_filterBarList.clear();
    m_bFilterBarClearing = false;
    OnFilterBarUpdate(-1);
    setFocus();
}

// True hides the row. The filter bar is checked first, then the callback when filtering is
// enabled.
bool GridCtrl::FilterItem(const GridRow *row) const
{
    if (IsRowFilteredByFilterBar(row))
        return true;
    if (IsFilterEnabled())
        return m_filterCallback(row, m_filterParam);
    return false;
}

// A row is hidden when any column's filter text is not found in that cell; a cell missing from the
// row never hides it.
bool GridCtrl::IsRowFilteredByFilterBar(const GridRow *row) const
{
    if (!m_bFilterBar)
        return false;
    for (const auto &[col, text] : m_filterBarList) {
        if (text.isEmpty())
            continue;
        const GridItem *item = row->GetItem(col);
        if (item && IsItemFilteredByFilterBar(item, col, text))
            return true;
    }
    return false;
}

// A substring match on the printed value: the filter "ab" keeps "cabin" and hides "xyz".
bool GridCtrl::IsItemFilteredByFilterBar(const GridItem *item, int, const QString &text) const
{
    const QString label = item->FormatItem();
    return !label.contains(text, m_bFilterCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// The installed callback hides a row when, for any column with a set filter (not bAll), the cell's
// printed text is not among the chosen values; a missing cell counts as empty text. Disabling sets
// the callback to null, whichever callback was set before.
void GridCtrl::EnableHeaderFilterMenu(bool enable)
{
    m_bHeaderFilter = enable;
    if (enable) {
        SetFilterCallback(
            [this](const GridRow *row, LPARAM) {
                for (const auto &[col, f] : m_columnFilters) {
                    if (f.bAll)
                        continue;
                    const GridItem *item = row->GetItem(col);
                    if (!f.lstValues.contains(item ? item->FormatItem() : QString()))
                        return true;
                }
                return false;
            },
            0);
    } else {
        m_filterCallback = nullptr;
    }
    m_bCallbackFilter = enable;
    for (GridView *v : m_views)
        v->horizontalHeader()->viewport()->update();
}

bool GridCtrl::IsHeaderMenuButtonEnabled(int col) const
{
    // The button shows only with filtering enabled, the header filter menu on and the column's
    // button switched on.
    const GridColumn *c = GetColumnsInfo().Column(col);
    return IsFilterEnabled() && m_bHeaderFilter && c && c->headerMenuButton;
}

// 0 for an unfiltered column and 3 for a filtered one, plus 1 for ascending or 2 for descending
// when bSortArrow: a filtered column sorted descending gives 5. paintSection and TextRect read
// image >= 3 and image % 3.
int GridCtrl::GetHeaderMenuButtonImageIndex(int col, bool bSortArrow) const
{
    auto it = m_columnFilters.find(col);
    int image = (it == m_columnFilters.end() || it->second.bAll) ? 0 : 3;
    if (bSortArrow) {
        const int state = GetColumnsInfo().GetColumnState(col);
        if (state > 0)
            image += 1;
        else if (state < 0)
            image += 2;
    }
    return image;
}

void GridCtrl::SetColumnFilter(const FilterColumnInfo &filter)
{
    // A filter that lets everything through removes the column's entry, so the menu button shows
    // no funnel.
    if (filter.bAll)
        m_columnFilters.erase(filter.nCol);
    else
        m_columnFilters[filter.nCol] = filter;
    RefilterNow();
}

// Distinct printed texts of the column over all rows, filtered ones included, sorted
// case-sensitively; rows lacking the cell add nothing.
void GridCtrl::GetColumnValuesList(int col, QStringList &values) const
{
    Flush();
    QSet<QString> seen;
    for (const GridRow *row : m_rows) {
        if (const GridItem *item = row->GetItem(col))
            seen.insert(item->FormatItem());
    }
    values = QStringList(seen.begin(), seen.end());
    values.sort();
}

void GridCtrl::ShowFilterMenu(UINT cmdId, int col, const QStringList &values, const QPoint &pt)
{
    auto *popup = new FilterPopup(this, cmdId, col, values);
    QPoint at = pt;
    // (-1, -1) places the popup below the column's header section.
    if (at == QPoint(-1, -1)) {
        const QRect r = GetHeaderSectionRect(col);
        at = mapToGlobal(QPoint(r.left(), r.bottom()));
    }
    popup->move(at);
    popup->show();
}

void GridCtrl::ApplyFilterMenu(UINT cmdId, const FilterColumnInfo &filter)
{
    SetColumnFilter(filter);
    // The command goes to the grid's own message target, not to its owner, after the filter is
    // applied.
    SendMessage(WindowRef(static_cast<MessageTarget *>(this)), WM_COMMAND, cmdId, 0);
}

// Flushes first, so rows just added are filtered too. With grouping the sort runs again and the
// bands are recomputed, since band rows are view rows that move when rows are hidden or shown.
void GridCtrl::RefilterNow()
{
    Flush();
    m_proxy->Refilter();
    if (!m_groupCols.empty() && GetColumnCount() > 0)
        m_proxy->Resort();
    UpdateGroupLayout();
    LayoutChildren();
    for (GridView *v : m_views)
        v->viewport()->update();
}

void GridCtrl::ResortNow()
{
    Flush();
    // Resort is skipped without columns; group bands and headers still refresh.
    if (GetColumnCount() > 0)
        m_proxy->Resort();
    UpdateGroupLayout();
    for (GridView *v : m_views) {
        v->viewport()->update();
        v->horizontalHeader()->viewport()->update();
    }
}

// -- rows

GridRow *GridCtrl::CreateRow() { return new GridRow(0); }

// An override of CreateRow() may return a row that already has items; only missing columns are
// padded with plain GridItems.
GridRow *GridCtrl::CreateRow(int nColumns)
{
    GridRow *row = CreateRow();
    for (int i = row->GetItemCount(); i < nColumns; ++i)
        row->AddItem(new GridItem());
    return row;
}

// The grid takes ownership. The row id is its index in m_rows, which numbering, GetRow and the
// model rely on. With bRedraw the views learn of it at once; otherwise one flush is queued for the
// next event-loop turn however many rows are added, so 1000 rows added in a loop reach the views
// as one insert.
void GridCtrl::AddRow(GridRow *row, bool bRedraw)
{
    if (!row)
        return;
    row->m_pGrid = this;
    row->m_nIdRow = static_cast<int>(m_rows.size());
    m_rows.push_back(row);
    if (bRedraw) {
        Flush();
    } else if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, [this] { Flush(); });
    }
}

void GridCtrl::Flush() const
{
    // With nothing pending only the flag is cleared; a queued timer then finds nothing to
    // announce.
    m_flushQueued = false;
    if (m_modelRows < static_cast<int>(m_rows.size()))
        m_model->Announce(static_cast<int>(m_rows.size()));
}

void GridCtrl::RemoveAll()
{
    // Open editors close without saving before the items they belong to are deleted.
    for (GridView *v : m_views) {
        if (v->IsEditing())
            EndEditItem(false);
    }
    m_model->Reset([&] {
        for (GridRow *row : m_rows)
            delete row;
        m_rows.clear();
        m_modelRows = 0;
    });
    // Bands are cleared with the rows; the grouping columns stay set.
    m_groupCaptions.clear();
    m_bandRows.clear();
}

GridRow *GridCtrl::GetRow(int nRow) const
{
    return nRow >= 0 && nRow < static_cast<int>(m_rows.size()) ? m_rows[nRow] : nullptr;
}

int GridCtrl::GetRowCount() const { return static_cast<int>(m_rows.size()); }

int GridCtrl::GetVisibleRowCount() const
{
    // Rows that pass the filters, after pending rows are announced.
    Flush();
    return m_proxy->rowCount();
}

int GridCtrl::ViewRowToRow(int viewRow) const
{
    Flush();
    const QModelIndex src = m_proxy->mapToSource(m_proxy->index(viewRow, 0));
    return src.isValid() ? src.row() : -1;
}

// -1 for rows that are filtered out, not announced or out of range, and when there are no columns
// to build an index from.
int GridCtrl::RowToViewRow(int row) const
{
    Flush();
    if (row < 0 || row >= m_modelRows || GetColumnCount() == 0)
        return -1;
    const QModelIndex p = m_proxy->mapFromSource(m_model->index(row, 0));
    return p.isValid() ? p.row() : -1;
}

GridItem *GridCtrl::GetItem(const GridItemID &id) const
{
    GridRow *row = GetRow(id.m_nRow);
    return row ? row->GetItem(id.m_nColumn) : nullptr;
}

// -- selection

void GridCtrl::SetCurSel(const GridItemID &id, bool, SelectMode mode)
{
    // A negative row clears the selection, the current index and the selected columns. Column -1
    // selects the whole row from the first displayed column. SelectExtend selects the rectangle
    // from the current cell to the target, whole rows when row selection is on, and makes the
    // target current, so the next extend starts there. SelectAdd toggles the target; any other
    // mode replaces the selection. A row hidden by filtering returns without change.
    Flush();
    QItemSelectionModel *sel = m_views[1]->selectionModel();
    if (id.m_nRow < 0) {
        sel->clearSelection();
        sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        m_selectedColumns.clear();
        for (GridView *v : m_views)
            v->horizontalHeader()->viewport()->update();
        return;
    }
    int col = id.m_nColumn >= 0 ? id.m_nColumn : GetFirstDisplayColumn();
    const QModelIndex p = m_proxy->mapFromSource(m_model->index(id.m_nRow, std::max(0, col)));
    if (!p.isValid())
        return;
    const QItemSelectionModel::SelectionFlags rows =
        (m_bWholeRow || id.m_nColumn < 0) ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate;
    if (mode == SelectExtend && sel->currentIndex().isValid()) {
        const QModelIndex from = sel->currentIndex();
        const QItemSelection range(m_proxy->index(std::min(from.row(), p.row()), std::min(from.column(), p.column())),
                                   m_proxy->index(std::max(from.row(), p.row()), std::max(from.column(), p.column())));
        sel->select(range, QItemSelectionModel::Select | rows);
        sel->setCurrentIndex(p, QItemSelectionModel::NoUpdate);
        return;
    }
    if (mode == SelectAdd) {
        sel->setCurrentIndex(p, QItemSelectionModel::Toggle | rows);
        return;
    }
    sel->setCurrentIndex(p, QItemSelectionModel::ClearAndSelect | rows);
}

GridItemID GridCtrl::GetCurSelItemID() const
{
    // Reads the current cell, not the selection; a null id when there is none.
    const QModelIndex cur = m_views[1]->selectionModel()->currentIndex();
    if (!cur.isValid())
        return GridItemID{};
    const QModelIndex src = m_proxy->mapToSource(cur);
    return GridItemID{src.row(), src.column()};
}

GridRow *GridCtrl::GetCurSel() const { return GetRow(GetCurSelItemID().m_nRow); }

GridItem *GridCtrl::GetCurSelItem() const { return GetItem(GetCurSelItemID()); }

void GridCtrl::SelectColumn(int col, bool select)
{
    // A column appears at most once in the list; only header painting reads it.
    std::erase(m_selectedColumns, col);
    if (select)
        m_selectedColumns.push_back(col);
    for (GridView *v : m_views)
        v->horizontalHeader()->viewport()->update();
}

bool GridCtrl::IsColumnSelected(int col) const
{
    return std::find(m_selectedColumns.begin(), m_selectedColumns.end(), col) != m_selectedColumns.end();
}

void GridCtrl::SetWholeRowSel(bool b)
{
    m_bWholeRow = b;
    for (GridView *v : m_views)
        v->setSelectionBehavior(b ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void GridCtrl::EnsureVisible(int nRow)
{
    // Rows that are filtered out or not yet announced are ignored.
    const int vr = RowToViewRow(nRow);
    if (vr >= 0)
        m_views[1]->scrollTo(m_proxy->index(vr, std::max(0, GetFirstDisplayColumn())));
}

// -- switches

void GridCtrl::EnableHeader(bool enable)
{
    m_bHeader = enable;
    ApplyColumnsToViews();
}

void GridCtrl::EnableRowHeader(bool enable)
{
    m_bRowHeader = enable;
    ApplyColumnsToViews();
}

void GridCtrl::EnableCheckBoxes(bool enable)
{
    // Check box geometry is worked out on every paint, so a redraw is enough.
    m_bCheckBoxes = enable;
    RedrawAll();
}

void GridCtrl::EnableAlternateRows(bool enable)
{
    m_bAlternateRows = enable;
    RedrawAll();
}

void GridCtrl::SetReadOnly(bool ro) { m_bReadOnly = ro; }

void GridCtrl::EnableFilterBar(bool enable, const QString &prompt)
{
    m_bFilterBar = enable;
    m_strFilterPrompt = prompt;
    // Turning the bar off drops its texts; ApplyColumnsToViews then removes the edits and the
    // band's height, and the refilter shows the rows again.
    if (!enable)
        m_filterBarList.clear();
    ApplyColumnsToViews();
    RefilterNow();
}

void GridCtrl::SetGridFont(const QFont &font)
{
    m_font = font;
    for (auto &[c, w] : m_filterEdits) {
        if (w)
            w->setFont(font);
    }
    SetRowHeight();
}

void GridCtrl::SetColorTheme(const ColorTheme &theme, bool bRedraw)
{
    m_theme = theme;
    if (bRedraw)
        RedrawAll();
}

// Font height plus 2 pixels above and below: a 16-pixel font height gives 20-pixel rows.
void GridCtrl::SetRowHeight()
{
    const QFontMetrics fm(m_font);
    m_nRowHeight = fm.height() + 2 * 2;
    for (GridView *v : m_views)
        v->verticalHeader()->setDefaultSectionSize(m_nRowHeight);
    PlaceFilterEdits();
}

void GridCtrl::SetHeaderHeight(int h)
{
    // ApplyColumnsToViews refixes each header's height from its sizeHint.
    m_nHeaderHeight = h;
    ApplyColumnsToViews();
}

void GridCtrl::SetFilterBarHeight(int h)
{
    m_nFilterBarHeight = h;
    ApplyColumnsToViews();
}

void GridCtrl::ShowSumRow(bool show)
{
    GetColumnsInfo().m_bShowSumRow = show;
    LayoutChildren();
    for (GridSumBand *s : m_sums)
        s->update();
}

void GridCtrl::SetSumRowHeight(int h)
{
    m_nSumRowHeight = h;
    LayoutChildren();
}

void GridCtrl::SetSumRowCaption(const QString &caption)
{
    GetColumnsInfo().m_strSumRowCaption = caption;
    m_sums[0]->update();
}

// -- sorting, header clicks, check boxes

void GridCtrl::Sort(int col, bool bAscending, bool bAdd)
{
    // The sort list changes first; ResortNow then sorts the proxy by it.
    GetColumnsInfo().SetSortColumn(col, bAscending, bAdd);
    ResortNow();
}

void GridCtrl::RemoveSortColumns()
{
    GetColumnsInfo().RemoveAllSortColumns();
    ResortNow();
}

void GridCtrl::OnHeaderColumnClick(int col)
{
    // A click sorts ascending when the column is unsorted or descending, and descending when it is
    // ascending, so repeated clicks alternate. Ctrl adds the column as a further key instead of
    // replacing the sort.
    if (!m_bSortOnHeaderClick || col < 0 || col >= GetColumnCount())
        return;
    const bool add = QApplication::keyboardModifiers() & Qt::ControlModifier;
    Sort(col, GetColumnsInfo().GetColumnState(col) <= 0, add);
}

void GridCtrl::OnHeaderCheckBoxClick(int)
{
    // Only the header's own check state flips; this method does not change the rows.
    GetColumnsInfo().SetCheckBoxState(!GetColumnsInfo().GetCheckBoxState());
    for (GridView *v : m_views)
        v->horizontalHeader()->viewport()->update();
}

void GridCtrl::OnHeaderMenuButtonClick(int col, const QRect &)
{
    QStringList values;
    GetColumnValuesList(col, values);
    // Command id 0 goes to the grid after the filter is applied.
    ShowFilterMenu(0, col, values, QPoint(-1, -1));
}

void GridCtrl::OnRowCheckBoxClick(GridRow *row)
{
    // The whole grid is redrawn, since the delegate reads each row's check state when painting.
    row->ToggleCheck();
    RedrawAll();
}

void GridCtrl::CheckAll(bool check)
{
    for (GridRow *row : m_rows)
        row->SetCheck(check);
    RedrawAll();
}

// -- editing and keys

bool GridView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // After Qt opens an editor, a line edit that belongs to the editing item has its cursor moved
    // to the end, dropping the selection SetEditorText made, unless SelectAllOnEdit keeps it.
    if (!QTableView::edit(index, trigger, event))
        return false;
    if (auto *edit = qobject_cast<QLineEdit *>(indexWidget(index) ? indexWidget(index) : focusWidget())) {
        GridItem *item = g ? g->GetEditingItem() : nullptr;
        if (item && item->GetInPlaceWnd() == edit && !g->SelectAllOnEdit(item))
            edit->end(false);
    }
    return true;
}

bool GridCtrl::EditItem(const GridItemID &id)
{
    // Makes the cell current in the view that shows its column, focuses it and starts an edit.
    // True only when an editor really opened for that item; false for filtered or unannounced rows
    // and missing cells.
    Flush();
    if (id.IsNull() || !GetItem(id))
        return false;
    const QModelIndex p = m_proxy->mapFromSource(m_model->index(id.m_nRow, id.m_nColumn));
    if (!p.isValid())
        return false;
    GridView *v = m_views[ViewOfColumn(id.m_nColumn)];
    v->selectionModel()->setCurrentIndex(p, QItemSelectionModel::ClearAndSelect);
    v->setFocus();
    return v->Edit(p) && GetItem(id)->IsInPlaceEditing();
}

GridItem *GridCtrl::GetEditingItem() const
{
    // Only the current cell is checked, so an editor open on another cell is not found.
    const GridItemID cur = GetCurSelItemID();
    GridItem *item = GetItem(cur);
    if (item && item->IsInPlaceEditing())
        return item;
    return nullptr;
}

bool GridCtrl::IsEditing() const { return GetEditingItem() != nullptr; }

void GridCtrl::EndEditItem(bool bUpdateData)
{
    GridItem *item = GetEditingItem();
    if (!item)
        return;
    QWidget *editor = item->GetInPlaceWnd();
    GridView *v = m_views[ViewOfColumn(item->GetColumnId())];
    // Commit comes before close, as in the delegate's key filter, while the item still links to
    // its editor.
    if (bUpdateData)
        v->Commit(editor);
    v->Close(editor);
}

bool GridCtrl::CanEndInplaceEditOnChar(int key, Qt::KeyboardModifiers) const
{
    // The default ignores modifiers, so Shift+Enter ends an edit as Enter does.
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

// Takes printable keys typed without Ctrl on the current cell. When the item cannot be edited that
// way, the character goes to PushChar, where a space toggles a check cell, and the key is reported
// handled whatever PushChar returns, so it does not reach QTableView.
bool GridCtrl::PreTranslateKey(int key, Qt::KeyboardModifiers mods, const QString &text)
{
    if (text.isEmpty() || (mods & Qt::ControlModifier) || key == Qt::Key_Return || key == Qt::Key_Enter
        || key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return false;
    GridItem *item = GetCurSelItem();
    GridRow *row = GetCurSel();
    if (!item || !row || !row->CanEditRow() || m_bReadOnly)
        return false;
    const QChar ch = text.at(0);
    if (!ch.isPrint())
        return false;
    if (item->CanEditInPlace() && item->IsAllowEdit() && !item->IsRestrictToList()) {
        // Typing starts the editor with the typed character in place of the value.
        if (EditItem(item->GetGridItemID())) {
            item->SetInPlaceText(text);
            return true;
        }
    }
    item->PushChar(ch);
    return true;
}

// Moves from the main view's current cell: 0x11 to the previous visible column in display order,
// 0x22 to the next, 0x101 one view row up, 0x202 one down, clamped to the rows. At the ends the
// cell stays; other values select the current cell again. The selection is replaced.
void GridCtrl::GoToNextItem(int how)
{
    Flush();
    const QModelIndex cur = m_views[1]->selectionModel()->currentIndex();
    if (!cur.isValid())
        return;
    int r = cur.row();
    const std::vector<int> order = m_order;
    auto pos = std::find(order.begin(), order.end(), m_proxy->mapToSource(cur).column());
    int p = pos == order.end() ? 0 : static_cast<int>(pos - order.begin());
    auto step = [&](int d) {
        for (int q = p + d; q >= 0 && q < static_cast<int>(order.size()); q += d) {
            if (GetColumnVisible(order[q])) {
                p = q;
                return;
            }
        }
    };
    switch (how) {
    case 0x11: step(-1); break;
    case 0x22: step(1); break;
    case 0x101: r = std::max(0, r - 1); break;
    case 0x202: r = std::min(m_proxy->rowCount() - 1, r + 1); break;
    default: break;
    }
    const QModelIndex next = m_proxy->index(r, order.empty() ? 0 : order[p]);
    m_views[1]->selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
}

void GridCtrl::OnEditorCommitted(GridItem *item, bool changed)
{
    // An unchanged value only repaints; a changed one is marked and reported to the owner.
    if (changed)
        item->SetItemChanged();
    else
        RedrawItem(item);
}

void GridCtrl::OnItemChanged(GridItem *item, int nRow, int nColumn)
{
    // The info lives on the stack; the owner may use its pointer only during the send.
    GridItemInfo info;
    info.pItem = item;
    info.nRow = nRow;
    info.nCol = nColumn;
    SendToOwnerByName("BCGM_GRID_ITEM_CHANGED", reinterpret_cast<LPARAM>(&info));
}

void GridCtrl::NotifyBeginEdit(GridItem *item)
{
    GridItemInfo info;
    info.pItem = item;
    // Row and column are sent with the item, taken from the item's own back-links.
    info.nRow = item->GetGridItemID().m_nRow;
    info.nCol = item->GetColumnId();
    SendToOwnerByName("BCGM_GRID_ITEM_BEGININPLACEEDIT", reinterpret_cast<LPARAM>(&info));
}

void GridCtrl::NotifyEndEdit(GridItem *item)
{
    GridItemInfo info;
    info.pItem = item;
    info.nRow = item->GetGridItemID().m_nRow;
    info.nCol = item->GetColumnId();
    SendToOwnerByName("BCGM_GRID_ITEM_ENDINPLACEEDIT", reinterpret_cast<LPARAM>(&info));
}

QString GridCtrl::GetRowNumber(const GridRow *row) const
{
    // Ids are zero-based, so the first row shows 1; a row outside a grid shows nothing.
    if (!row || row->GetRowId() < 0)
        return QString();
    return QString::number(row->GetRowId() + 1);
}

// -- geometry

GridItemID GridCtrl::HitTest(const QPoint &pt) const
{
    // Views are tried in order; the first visible one whose viewport holds the point decides. A
    // point in that viewport but past the last row or column gives a null id without trying the
    // others, and points on headers or scroll bars give null.
    for (GridView *v : m_views) {
        if (!v->isVisible())
            continue;
        const QPoint vp = v->viewport()->mapFrom(this, pt);
        if (!v->viewport()->rect().contains(vp))
            continue;
        const QModelIndex p = v->indexAt(vp);
        if (!p.isValid())
            return GridItemID{};
        const QModelIndex src = m_proxy->mapToSource(p);
        return GridItemID{src.row(), src.column()};
    }
    return GridItemID{};
}

QRect GridCtrl::GetItemRect(const GridItemID &id) const
{
    // The value part of the cell, right of any row check box, mapped from the column's view into
    // grid coordinates. Empty for unannounced or filtered rows and for hidden columns.
    if (id.IsNull() || id.m_nRow >= m_modelRows)
        return QRect();
    const QModelIndex p = m_proxy->mapFromSource(m_model->index(id.m_nRow, id.m_nColumn));
    if (!p.isValid())
        return QRect();
    GridView *v = m_views[ViewOfColumn(id.m_nColumn)];
    const QRect r = m_delegate->ValueRect(v->visualRect(p), id.m_nColumn);
    if (r.isEmpty())
        return QRect();
    return QRect(v->viewport()->mapTo(this, r.topLeft()), r.size());
}

QRect GridCtrl::GetHeaderSectionRect(int col) const
{
    // Caption part only, in grid coordinates, from the header of the view that shows the column.
    if (col < 0 || col >= GetColumnCount())
        return QRect();
    GridView *v = m_views[ViewOfColumn(col)];
    auto *h = v->Header();
    const QRect r = h->SectionRect(col);
    return QRect(h->viewport()->mapTo(this, r.topLeft()), r.size());
}

QRect GridCtrl::GetSumCellRect(int col) const
{
    // Built as GridSumBand paints it: the band's position, plus the viewport's left edge in the
    // view, plus the column's position in the viewport.
    if (col < 0 || col >= GetColumnCount() || !GetColumnsInfo().m_bShowSumRow)
        return QRect();
    const int w = ViewOfColumn(col);
    GridView *v = m_views[w];
    const int x = m_sums[w]->x() + v->viewport()->geometry().left() + v->columnViewportPosition(col);
    return QRect(x, m_sums[w]->y(), v->columnWidth(col), m_sums[w]->height());
}

QRect GridCtrl::GetFilterEditRect(int col) const
{
    QWidget *w = FilterEdit(col);
    // Empty when the column has no edit or the edit is hidden as too narrow.
    if (!w || !w->isVisible())
        return QRect();
    return QRect(w->parentWidget()->mapTo(this, w->geometry().topLeft()), w->size());
}

void GridCtrl::AdjustLayout()
{
    Flush();
    if (!m_groupCols.empty() || !m_bandRows.empty()) {
        // Rows added since the last layout join their groups.
        if (GetColumnCount() > 0)
            m_proxy->Resort();
        UpdateGroupLayout();
    }
    LayoutChildren();
    PlaceFilterEdits();
    RedrawAll();
}

// -- grouping

void GridCtrl::InsertGroupColumn(int pos, int col)
{
    // A column already grouped moves to the new level. pos is clamped, so pos 99 with 2 grouping
    // columns appends. The grouping takes effect at the next Resort and UpdateGroupLayout.
    if (col < 0 || col >= GetColumnCount())
        return;
    std::erase(m_groupCols, col);
    pos = std::clamp(pos, 0, static_cast<int>(m_groupCols.size()));
    m_groupCols.insert(m_groupCols.begin() + pos, col);
}

void GridCtrl::RemoveGroupColumn(int col) { std::erase(m_groupCols, col); }

void GridCtrl::RemoveAllGroupColumns() { m_groupCols.clear(); }

int GridCtrl::GetGroupColumn(int pos) const
{
    return pos >= 0 && pos < static_cast<int>(m_groupCols.size()) ? m_groupCols[pos] : -1;
}

// The band caption is the printed value of the first grouping column.
QString GridCtrl::GetGroupName(int, const GridItem *item) const { return item ? item->FormatItem() : QString(); }

QString GridCtrl::GroupKey(int row) const
{
    QString key;
    const GridRow *r = GetRow(row);
    // All grouping columns are joined, so a row's group is the combination of their values.
    for (int col : m_groupCols) {
        const GridItem *item = r ? r->GetItem(col) : nullptr;
        key += item ? item->FormatItem() : QString();
        key += QChar(0x1F);  // unit separator: "a"+"bc" and "ab"+"c" stay apart
    }
    return key;
}

int GridCtrl::GroupBandHeight(int viewRow) const
{
    // m_bandRows is filled in increasing view-row order, which binary_search requires. A band row
    // gets one row height of band above its cells.
    return std::binary_search(m_bandRows.begin(), m_bandRows.end(), viewRow) ? m_nRowHeight : 0;
}

// Walks view rows in order; a band starts at view row 0 and wherever the group key differs from
// the previous row's, so keys A, A, B give bands at 0 and 2. Resort keeps each group's rows
// together, so each group gets one band. Old band rows return to the normal height before new ones
// are doubled, so rows that stop starting a group shrink back.
void GridCtrl::UpdateGroupLayout()
{
    const std::vector<int> oldBands = std::move(m_bandRows);
    m_bandRows.clear();
    m_groupCaptions.clear();
    if (!m_groupCols.empty()) {
        const int n = m_proxy->rowCount();
        QString previous;
        for (int vr = 0; vr < n; ++vr) {
            const int row = ViewRowToRow(vr);
            const QString key = GroupKey(row);
            if (vr > 0 && key == previous)
                continue;
            previous = key;
            m_bandRows.push_back(vr);
            const GridRow *r = GetRow(row);
            m_groupCaptions.emplace_back(vr, GetGroupName(m_groupCols.front(), r ? r->GetItem(m_groupCols.front()) : nullptr));
        }
    }
    for (GridView *v : m_views) {
        QHeaderView *vh = v->verticalHeader();
        for (int vr : oldBands) {
            // After filtering an old band row may lie past the last row; it is skipped.
            if (vr < vh->count())
                vh->resizeSection(vr, m_nRowHeight);
        }
        for (int vr : m_bandRows)
            vh->resizeSection(vr, 2 * m_nRowHeight);
        v->viewport()->update();
    }
}

void GridCtrl::RedrawItem(const GridItem *item)
{
    if (!item || !item->GetParentRow())
        return;
    // The row id is also the model row, since rows are appended to m_rows in order.
    m_model->CellChanged(item->GetParentRow()->GetRowId(), item->GetColumnId());
}

void GridCtrl::RedrawAll()
{
    for (GridView *v : m_views) {
        v->viewport()->update();
        v->horizontalHeader()->viewport()->update();
    }
    for (GridSumBand *s : m_sums)
        s->update();
}

// Null for any index outside 0..2.
QTableView *GridCtrl::View(int which) const { return which >= 0 && which < 3 ? m_views[which] : nullptr; }

QAbstractItemModel *GridCtrl::Model() const { return m_model; }

QAbstractItemModel *GridCtrl::ProxyModel() const { return m_proxy; }

}

#include "moc_Grid.cpp"
