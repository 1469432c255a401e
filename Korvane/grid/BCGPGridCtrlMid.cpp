/*
 * Sits between the platform grid and the page grids. It adds owner-first handling of row double
 * clicks, per-cell print formats for floats and doubles, first-letter option cycling and
 * multi-select combos, and sums of right-frozen column widths. The grid sets its row height from
 * the font, sorts under a wait cursor, and keeps a list of filter-bar texts, one entry per column,
 * whose changes it reports to the owner before applying them. Check-box clicks, Enter keys and
 * filter-bar events leave the grid as named messages to the owner, whose answers decide whether
 * the grid's own handling goes on.
 */
#include "grid/BCGPGridCtrlMid.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QPainter>

#include <cstdlib>

using platform::FilterColumnInfo;
using platform::GridCtrl;
using platform::GridItem;
using platform::GridRow;

// ---- Row -------------------------------------------------------------------------------------

bool CBCPGridRowMid::OnDblClick(const QPoint &point)
{
    // With no owning grid there is nobody to ask, and the click is not handled.
    GridCtrl *grid = GetOwnerList();
    if (!grid)
        return false;
    GridItem *hit = nullptr;
    // Finds the first cell whose rectangle holds the point. A point in no cell leaves hit null,
    // and the owner is still asked, with a null pointer.
    for (int c = 0; c < GetItemCount(); ++c) {
        GridItem *item = GetItem(c);
        if (item && item->GetRect().contains(point)) {
            hit = item;
            break;
        }
    }
    // An owner answering non-zero takes the double click over, and the cell's own handler is
    // skipped; the page grid answers 1 to this message.
    if (grid->SendToOwnerByName("BCGM_GRID_ITEM_DBLCLICK", reinterpret_cast<LPARAM>(hit)))
        return true;
    return hit ? hit->OnDblClick(point) : false;
}

// ---- Cell ------------------------------------------------------------------------------------

QString CBCGPGridItemMid::s_strFormatFloat = QStringLiteral("%f");
// The shared defaults are copied into each cell at construction, but FormatItem reads those copies
// only after SetValueFormat has set m_bOwnFormats.
QString CBCGPGridItemMid::s_strFormatDouble = QStringLiteral("%lf");

CBCGPGridItemMid::CBCGPGridItemMid(const QVariant &value)
    : GridItem(value), m_strFormatFloat(s_strFormatFloat), m_strFormatDouble(s_strFormatDouble)
{
}

namespace {

// Prints one double through a printf-style format into a 128-byte buffer, which snprintf truncates
// if the output is longer; the format is handed one double argument.
QString FormatReal(const QString &format, double v)
{
    const QByteArray f = format.toLatin1();
    char buf[128];
    std::snprintf(buf, sizeof buf, f.constData(), v);
    return QString::fromLatin1(buf);
}

// Leading decimal digits as the C library reads them; none give 0.
long long LeadingInteger(const QString &text)
{
    // strtoll skips leading blanks, takes an optional sign and stops at the first non-digit, so
    // "42kg" gives 42 and "kg" gives 0.
    return std::strtoll(text.toLatin1().constData(), nullptr, 10);
}

}

// Float and double values go through this cell's own format or the shared one; every other type is
// formatted by the base item.
QString CBCGPGridItemMid::FormatItem() const
{
    switch (m_value.typeId()) {
    case QMetaType::Float:
        // The float is widened to double because the C formatter takes doubles for %f.
        return FormatReal(m_bOwnFormats ? m_strFormatFloat : s_strFormatFloat, double(m_value.toFloat()));
    case QMetaType::Double:
        return FormatReal(m_bOwnFormats ? m_strFormatDouble : s_strFormatDouble, m_value.toDouble());
    default:
        return GridItem::FormatItem();
    }
}

// Int and UInt values take the leading integer of the text, so "42kg" stores 42 and an empty text
// stores 0. The cast to unsigned wraps a negative number such as "-1". Other types go to the base
// conversion, whose result is dropped: this method returns true in every case.
bool CBCGPGridItemMid::TextToVar(const QString &text)
{
    switch (m_value.typeId()) {
    case QMetaType::Int:
        m_value = static_cast<int>(LeadingInteger(text));
        break;
    case QMetaType::UInt:
        m_value = static_cast<unsigned>(LeadingInteger(text));
        break;
    default:
        GridItem::TextToVar(text);
        break;
    }
    return true;
}

// m_bOwnFormats is set whatever the type, but the format is stored only for a Float or Double
// value, which is used only for its type; the cell's copy for the other real type keeps the shared
// default.
void CBCGPGridItemMid::SetValueFormat(const QString &format, const QVariant &value)
{
    m_bOwnFormats = 1;
    if (value.typeId() == QMetaType::Float)
        m_strFormatFloat = format;
    else if (value.typeId() == QMetaType::Double)
        m_strFormatDouble = format;
}

// Returns true when the grid should open the editor with the typed character in it. On every other
// path the edit is ended and false is returned, after a restricted cell has possibly moved to
// another option.
bool CBCGPGridItemMid::PushChar(QChar ch)
{
    const int type = m_value.typeId();
    // Numeric and text value types count as typed; a bool, date or other type never opens the
    // editor from a key.
    const bool typed = type == QMetaType::Short || type == QMetaType::Int || type == QMetaType::Float
                       || type == QMetaType::Double || type == QMetaType::QString || type == QMetaType::UChar
                       || type == QMetaType::UShort || type == QMetaType::UInt || type == QMetaType::LongLong
                       || type == QMetaType::ULongLong;
    // A cell restricted to its list, or not editable, has its keys handled here instead of by an
    // editor.
    const bool freeTyping = IsAllowEdit() && !IsRestrictToList();
    if (typed && IsEnabled() && freeTyping) {
        // The grid opens the editor with the character in it.
        return true;
    }
    // Only cells without free typing react: a space acts like a double click, and any other
    // character picks the next option whose first letter matches, ignoring case and wrapping
    // round.
    if (!freeTyping) {
        if (ch == QLatin1Char(' ')) {
            OnDblClick(QPoint(-1, -1));
        } else if (GetOptionCount() > 0) {
            const QChar up = ch.toUpper();
            const int n = GetOptionCount();
            // The search starts after the current option and skips it. Example: options Apple,
            // Banana, Avocado with Apple current; pressing 'a' gives start 1 and steps 2, so
            // Banana and then Avocado are tried and Avocado is taken. With a single option,
            // current stays -1, steps is 1, and that option is taken if its letter matches.
            const int current = n > 1 ? m_options.indexOf(IsInPlaceEditing() ? GetInPlaceText() : FormatItem()) : -1;
            const int start = current >= 0 ? current + 1 : 0;
            const int steps = current >= 0 ? n - 1 : n;
            for (int k = 0; k < steps; ++k) {
                const QString &opt = m_options[(start + k) % n];
                if (!opt.isEmpty() && opt.at(0).toUpper() == up) {
                    // While the editor is open only its text changes and is pushed through
                    // OnUpdateValue; otherwise the stored value changes and the cell is marked
                    // changed.
                    if (IsInPlaceEditing()) {
                        SetInPlaceText(opt);
                        OnUpdateValue();
                    } else {
                        TextToVar(opt);
                        SetItemChanged();
                    }
                    break;
                }
            }
        }
    }
    // Also reached by a typed cell that is disabled: the edit ends and the key is not passed on.
    OnEndEdit();
    return false;
}

// Acts only while the editor is open. With several options on an enabled cell it reports whether
// the edit text is one of them; with exactly one option it opens the combo popup and answers true.
bool CBCGPGridItemMid::OnDblClick(const QPoint &)
{
    if (!IsInPlaceEditing())
        return false;
    if (GetOptionCount() > 1 && IsEnabled())
        return m_options.contains(GetInPlaceText());
    if (GetOptionCount() == 1 && IsEnabled()) {
        const QString label = FormatItem();
        if (auto *combo = qobject_cast<QComboBox *>(GetInPlaceWnd()))
            combo->showPopup();
        // The cell is marked changed only if its formatted value differs from the one taken before
        // the popup.
        if (FormatItem() != label)
            SetItemChanged();
        return true;
    }
    return false;
}

// In multi-select mode a choice is appended after a ';' unless the current text already contains
// it. Example: "Red" plus Blue gives "Red;Blue", and choosing Red again leaves the text as it was.
// The check is a substring test, so a choice inside a longer entry also counts as present.
void CBCGPGridItemMid::OnSelectCombo(const QString &choice)
{
    const QString old = GetInPlaceText();
    // An empty edit text takes the choice alone, with no leading separator.
    if (m_bMultiSelect && !old.isEmpty()) {
        if (!old.contains(choice))
            SetInPlaceText(old + QStringLiteral(";") + choice);
        else
            SetInPlaceText(old);
    } else {
        SetInPlaceText(choice);
    }
    OnUpdateValue();
}

// ---- Column information ----------------------------------------------------------------------

int CBCGPGridColumnsInfoMid::CalcRightFrozenWidth(const GridCtrl *grid)
{
    // Walks the display order from its right end over as many entries as there are right-frozen
    // columns and sums the widths of the visible ones; a hidden frozen column still uses up one of
    // the count. Example: order {0,3,1,2} with two right-frozen columns visits 2 and then 1. The
    // total is cached in m_nRightFrozenWidth, and a null grid or no right-frozen columns caches 0.
    int width = 0;
    if (grid && grid->GetRightFrozenCount() > 0) {
        const std::vector<int> order = grid->GetColumnOrderArray();
        int counted = 0;
        for (auto it = order.rbegin(); it != order.rend() && counted < grid->GetRightFrozenCount(); ++it, ++counted) {
            if (grid->GetColumnVisible(*it))
                width += grid->GetColumnWidth(*it);
        }
    }
    m_nRightFrozenWidth = width;
    return width;
}

// Same walk as CalcRightFrozenWidth, but it only adds columns whose number is at least column; it
// compares column numbers, not display positions, and caches nothing. Example: frozen columns 1
// and 2 of widths 40 and 60 give 60 for column 2 and 100 for column 1.
int CBCGPGridColumnsInfoMid::GetRightFrozenOffset(const GridCtrl *grid, int column) const
{
    int width = 0;
    if (!grid)
        return 0;
    const std::vector<int> order = grid->GetColumnOrderArray();
    int counted = 0;
    for (auto it = order.rbegin(); it != order.rend() && counted < grid->GetRightFrozenCount(); ++it, ++counted) {
        if (*it >= column && grid->GetColumnVisible(*it))
            width += grid->GetColumnWidth(*it);
    }
    return width;
}

// ---- Grid ------------------------------------------------------------------------------------

CBCGPGridCtrlMid::CBCGPGridCtrlMid(QWidget *parent) : GridCtrl(parent) {}

// Every row this grid creates is a CBCPGridRowMid, so row double clicks reach the owner first.
GridRow *CBCGPGridCtrlMid::CreateRow() { return new CBCPGridRowMid(); }

// The row height is the font height plus 2 pixels above and below, raised to m_nMinRowHeight when
// that is enabled and larger. Example: a 16-pixel font gives 20, and an enabled minimum of 24
// makes it 24.
void CBCGPGridCtrlMid::SetRowHeight()
{
    GridCtrl::SetRowHeight();
    const QFontMetrics fm(GetGridFont());
    int h = fm.height() + 2 * 2;
    if (m_bUseMinRowHeight && m_nMinRowHeight > h)
        h = m_nMinRowHeight;
    m_nRowHeight = h;
    for (int i = 0; i < 3; ++i)
        View(i)->verticalHeader()->setDefaultSectionSize(h);
}

// The wait cursor is pushed before the sort and popped after it, so each call leaves the cursor
// stack as it found it.
void CBCGPGridCtrlMid::Sort(int col, bool bAscending, bool bAdd)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ClearSelection();
    // The page grid passes bAdd for every sort key after the first when it rebuilds a multi-column
    // sort.
    GetColumnsInfo().SetSortColumn(col, bAscending, bAdd);
    ResortNow();
    QApplication::restoreOverrideCursor();
}

// Keeps one stored text per column and notifies the owner only when that stored text really
// changes. An owner answering 1 takes the change over; otherwise the column's filter is updated
// here. Columns out of range are ignored.
void CBCGPGridCtrlMid::OnFilterBarChanged(int col, const QString &text)
{
    if (col < 0 || col >= GetColumnCount())
        return;
    // Pairs of column and stored text; a column has at most one entry because an existing entry is
    // updated in place.
    auto &list = FilterBarList();
    auto it = std::find_if(list.begin(), list.end(), [col](const auto &e) { return e.first == col; });
    FilterColumnInfo info;
    info.nCol = col;
    // Clearing a column with no entry, or one whose stored text was already empty, changes nothing
    // and sends no notice. info keeps its default strFilter and bAll in the notice.
    if (text.isEmpty()) {
        if (it == list.end())
            return;
        const bool hadText = !it->second.isEmpty();
        list.erase(it);
        if (!hadText)
            return;
    } else {
        // Without case sensitivity the text is stored in lower case, so typing "ABC" after "abc"
        // finds the same stored text and returns without a notice.
        const QString t = IsFilterBarCaseSensitive() ? text : text.toLower();
        if (it != list.end()) {
            if (it->second == t)
                return;
            it->second = t;
        } else {
            list.emplace_back(col, t);
        }
        info.strFilter = t;
        info.bAll = false;
    }
    // The list already holds the new text before the owner is asked, whatever it answers.
    if (GetOwner()
        && SendToOwnerByName("BCGM_GRID_FILTER_BAR_CHANGED", reinterpret_cast<LPARAM>(&info)) == 1)
        return;
    OnFilterBarUpdate(col);
}

void CBCGPGridCtrlMid::OnFilterBarClearAll()
{
    // The base clears the bar first; the notice then carries -1 as the column.
    GridCtrl::OnFilterBarClearAll();
    OnClickFilterBarClearButton(-1);
}

void CBCGPGridCtrlMid::OnFilterEditClearButton(int col) { OnClickFilterBarClearButton(col); }

// Unlike the other notices, this one is posted, with the control id as wParam and the column as
// lParam; without an owner nothing is sent.
void CBCGPGridCtrlMid::OnClickFilterBarClearButton(int col)
{
    QObject *owner = GetOwner();
    if (owner)
        platform::PostMessage(platform::WindowRef(owner),
                              platform::GridMessage("BCGM_GRID_CLICK_FILTER_BAR_CLEAR_BTN"),
                              static_cast<WPARAM>(GetDlgCtrlID()), col);
}

void CBCGPGridCtrlMid::OnFilterBarEnter(int col)
{
    FilterColumnInfo info;
    info.nCol = col;
    SendToOwnerByName("BCGM_GRID_FILTER_BAR_ENTER_MSG", reinterpret_cast<LPARAM>(&info));
}

// Only line-edit filter controls are changed: optionally a trailing 12×12 glyph of a circle with a
// handle, and in every case 3-pixel text margins at both sides.
QWidget *CBCGPGridCtrlMid::OnCreateFilterBarCtrl(int col, const QString &prompt)
{
    QWidget *w = GridCtrl::OnCreateFilterBarCtrl(col, prompt);
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        if (m_bShowFilterSearchGlyph) {
            QPixmap glyph(12, 12);
            glyph.fill(Qt::transparent);
            QPainter p(&glyph);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.5));
            p.drawEllipse(QRectF(1, 1, 7, 7));
            p.drawLine(QPointF(7.5, 7.5), QPointF(11, 11));
            p.end();
            edit->addAction(QIcon(glyph), QLineEdit::TrailingPosition);
        }
        edit->setTextMargins(3, 0, 3, 0);
    }
    return w;
}

// Needs both an owner and a row. The box is toggled before the owner is told, so the owner reads
// the new state and can toggle it back, as the page grid does for rows with locked cells.
void CBCGPGridCtrlMid::OnRowCheckBoxClick(GridRow *row)
{
    if (!GetOwner() || !row)
        return;
    row->ToggleCheck();
    SendToOwnerByName("BCGM_GRID_ROW_CHECKBOX_CLICK", reinterpret_cast<LPARAM>(row));
    RedrawAll();
}

void CBCGPGridCtrlMid::OnHeaderCheckBoxClick(int col)
{
    if (!GetOwner())
        return;
    // An owner that answers has taken the click over and gets no end notice; otherwise the box
    // flips. Either way the rows shown (visible and passing the filter) take the box's state
    // before the end notice, so that whoever counts them then sees them as the user does.
    const bool taken = SendToOwnerByName("BCGM_GRID_HEADERCHECKBOX_CLICK", col) != 0;
    if (!taken)
        GetColumnsInfo().SetCheckBoxState(!GetColumnsInfo().GetCheckBoxState());
    const bool state = GetColumnsInfo().GetCheckBoxState();
    for (int r = 0; r < GetRowCount(); ++r) {
        platform::GridRow *row = GetRow(r);
        if (row->IsItemVisible() && !FilterItem(row))
            row->SetCheck(state);
    }
    RedrawAll();
    if (!taken)
        SendToOwnerByName("BCGM_GRID_HEADERCHECKBOX_CLICK_END", col);
}

// A column number with no column gives false, as does a grid with filtering off.
bool CBCGPGridCtrlMid::IsHeaderMenuButtonEnabled(int col) const
{
    const platform::GridColumn *c = GetColumnsInfo().Column(col);
    return IsFilterEnabled() && c && c->headerMenuButton;
}

// Enter or Return outside the filter bar becomes a notice to the owner and is consumed; inside the
// filter bar, and for other keys, the base handling decides.
bool CBCGPGridCtrlMid::PreTranslateKey(int key, Qt::KeyboardModifiers mods, const QString &text)
{
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && GetFocusedFilterColumn() < 0) {
        SendToOwnerByName("BCGM_GRID_ENTER_MSG", 0);
        return true;
    }
    return GridCtrl::PreTranslateKey(key, mods, text);
}

// The base handles the key first and its result is returned; the owner is told about Enter
// afterwards, unless the focus is in the filter bar.
bool CBCGPGridCtrlMid::OnInplaceEditKeyDown(int key, Qt::KeyboardModifiers mods)
{
    const bool result = GridCtrl::OnInplaceEditKeyDown(key, mods);
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && GetFocusedFilterColumn() < 0)
        SendToOwnerByName("BCGM_GRID_ENTER_MSG", 0);
    return result;
}

#include "moc_BCGPGridCtrlMid.cpp"
