/*
 * Audits the text a visible window shows for one language and for whether each text fits the room
 * its widget gives it. The walk starts at Walk, which checks the root's title and then descends
 * through Visit, widget by widget. Each widget kind has its own branch that finds its texts and
 * its room, and hands them to CheckText for the language rule and to CheckFit for the width. Item
 * views, grids and graphics scenes go on into WalkItems, CheckCells or the scene's items. Every
 * branch reports through Report, whose set keeps one line per distinct finding in m_findings, in
 * the order first found.
 */
#include "ScreenTextAudit.h"

#include "controls/ElidedComboBox.h"
#include "controls/KVProcessIndicator.h"

#include "ToolBoxEx.h"
#include "Wnds/Controls/DiagramScene.h"
#include "platform/ControlId.h"
#include "platform/grid/Grid.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

bool Encodes(iconv_t cd, char32_t c)
{
    // One code point becomes up to four UTF-8 bytes, so the zeroed eight-byte buffer always holds
    // it.
    const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
    char in[8] = {};
    std::memcpy(in, utf8.constData(), std::size_t(utf8.size()));
    char out[16];
    char *pin = in;
    char *pout = out;
    std::size_t inLeft = std::size_t(utf8.size());
    std::size_t outLeft = sizeof out;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The converter's shift state is reset first, because the same descriptor is reused across
    // calls. Only a conversion that raises no error and consumes every input byte counts as
    // encoded.
    return ::iconv(cd, &pin, &inLeft, &pout, &outLeft) != std::size_t(-1) && inLeft == 0;
}

bool IsCjk(char32_t c)
{
    // 'A' (0x41) falls in no listed range, so callers that test this first skip both iconv
    // conversions.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// The text a caption shows: "&&" is one '&', a single '&' marks the mnemonic and shows nothing.
QString ShownCaption(const QString &text)
{
    // A '&' that is the last character has no following character, so it is kept as it is. For
    // example, "Save && &Exit" becomes "Save & Exit".
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
            out += text[i];
            continue;
        }
        out += text[i];
    }
    return out;
}

// Each line is measured on its own, so a two-line caption needs only the width of its longer line.
int WidestLine(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

QString Name(const QWidget *w)
{
    // The class name is suffixed with "#id" when the control has a positive id, else with
    // ":objectName" when it has one, to tell siblings apart in a finding.
    QString name = QString::fromLatin1(w->metaObject()->className());
    const int id = platform::GetCtrlId(w);
    if (id > 0)
        name += QLatin1Char('#') + QString::number(id);
    else if (!w->objectName().isEmpty())
        name += QLatin1Char(':') + w->objectName();
    return name;
}

const platform::GridCtrl *OwningGrid(const QWidget *w)
{
    // The search starts at the parent, so a grid passed in is not taken as its own owner.
    for (const QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (const auto *grid = qobject_cast<const platform::GridCtrl *>(p))
            return grid;
    }
    return nullptr;
}

// The tab bar's own style options, through a pointer to its protected member: no object is
// taken for a type it is not.
struct TabBarAccess : QTabBar
{
    static void InitStyleOption(const QTabBar *bar, QStyleOptionTab *opt, int i)
    {
        (bar->*(&TabBarAccess::initStyleOption))(opt, i);
    }
};

}

bool ScreenTextAudit::SimplifiedOnly(char32_t c)
{
    // The result for each code point is computed once and cached, because every check opens no new
    // converter but still runs two conversions.
    static std::unordered_map<char32_t, bool> known;
    const auto it = known.find(c);
    if (it != known.end())
        return it->second;
    // Both converters are opened once, on first use, and kept for the process.
    static const iconv_t gb = ::iconv_open("GB2312", "UTF-8");
    static const iconv_t big5 = ::iconv_open("BIG5", "UTF-8");
    // A code point is simplified-only when it is CJK, GB2312 can encode it and BIG5 cannot. A
    // character both encodings hold passes.
    const bool only = IsCjk(c) && Encodes(gb, c) && !Encodes(big5, c);
    known.emplace(c, only);
    return only;
}

bool ScreenTextAudit::WrongCharacter(Language language, char32_t c)
{
    switch (language) {
    case Language::English: return IsCjk(c) || (c >= 0x3000 && c <= 0x303F);
    case Language::Traditional: return SimplifiedOnly(c);
    // Simplified Chinese is the source language, so no character is wrong in it and only fit is
    // checked.
    case Language::Simplified: break;
    }
    return false;
}

void ScreenTextAudit::Report(const QString &where, const QString &what, const QString &text)
{
    const QString line = where + QStringLiteral(": ") + what + QStringLiteral(" \"") + text + QLatin1Char('"');
    // Identical lines, such as one text shown in many rows, are recorded once. The set holds every
    // line ever reported.
    if (m_reported.insert(line).second)
        m_findings << line;
}

void ScreenTextAudit::CheckText(const QString &text, const QString &where)
{
    // Data texts and empty texts are skipped before any scan.
    if (text.isEmpty() || (m_isData && m_isData(text)))
        return;
    QString ours = text;
    // Every occurrence of each project name is removed before the scan. The finding still quotes
    // the whole text.
    for (const QString &name : m_dataNames)
        ours.remove(name);
    for (const char32_t c : ours.toUcs4()) {
        if (WrongCharacter(m_language, c)) {
            Report(where, m_language == Language::English ? QStringLiteral("Chinese in English")
                                                          : QStringLiteral("simplified character ")
                                                                + QString::fromUcs4(&c, 1),
                   text);
            // Only the first wrong character is reported, so a text yields at most one language
            // finding.
            return;
        }
    }
}

void ScreenTextAudit::CheckFit(const QWidget *w, const QString &text, int room, const QString &where)
{
    if (text.isEmpty() || (m_isData && m_isData(text)))
        return;
    // With room 100, a need of 101 is tolerated and a need of 102 is reported.
    const int need = WidestLine(w->fontMetrics(), text);
    // One pixel of rounding either way.
    if (need > room + 1)
        Report(where, QStringLiteral("cut (%1 px wide, room %2 px)").arg(need).arg(room), text);
    // A control that sticks out of its parent is cut by it, outside a scrolled area.
    const QWidget *parent = w->parentWidget();
    // The geometry's right() is the last pixel column, so right() >= parent width + 1 means at
    // least two pixels lie outside. With a parent 200 wide, a control at x 150 that is 52 wide has
    // right() 201 and is reported. One that is 51 wide is not. A control that starts wholly
    // outside, or whose parent sits in a scroll area, is skipped.
    if (parent && !w->isWindow() && !qobject_cast<const QAbstractScrollArea *>(parent->parentWidget())
        && w->geometry().right() >= parent->width() + 1 && w->geometry().left() < parent->width())
        Report(where, QStringLiteral("cut by its parent (right edge %1 px, parent %2 px)")
                          .arg(w->geometry().right() + 1).arg(parent->width()),
               text);
}

void ScreenTextAudit::Walk(QWidget *root, const QString &where)
{
    // Only the root's window title is checked here. Child windows are not descended into by Visit.
    if (!root || !root->isVisible())
        return;
    CheckText(root->windowTitle(), where + QStringLiteral(" title"));
    Visit(root, where);
}

void ScreenTextAudit::Visit(QWidget *w, const QString &parentWhere)
{
    // A hidden widget prunes its whole subtree.
    if (!w->isVisible())
        return;
    // Each level appends "/Name", so a finding's location reads as a path from the root.
    const QString where = parentWhere + QLatin1Char('/') + Name(w);
    CheckText(w->toolTip(), where + QStringLiteral(" tool tip"));
    CheckText(w->statusTip(), where + QStringLiteral(" status tip"));
    // A disc's label is drawn (shrunk to the disc's inside), not a control's text.
    if (auto *disc = dynamic_cast<CKVProcessIndicator *>(w))
        CheckText(disc->GetIndicatorImpl()->GetLabel(), where + QStringLiteral(" disc label"));

    // The branches form an else-if chain, so order matters. QHeaderView is also a
    // QAbstractItemView and must be tested before the general item-view branch.
    if (auto *label = qobject_cast<QLabel *>(w)) {
        const QString text = label->text();
        // AutoText is treated as rich only when Qt would guess it so, matching how the label
        // renders it.
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        QString plain = text;
        if (rich) {
            QTextDocument doc;
            doc.setHtml(text);
            plain = doc.toPlainText();
        }
        CheckText(plain, where);
        // Fit is measured only for plain, unwrapped labels. Mnemonics are stripped only when a
        // buddy is set, since a label shows '&' literally without one.
        if (!rich && !label->wordWrap()) {
            // A negative indent is clamped to 0 here.
            const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
            CheckFit(label, label->buddy() ? ShownCaption(plain) : plain, room, where);
        } else if (label->wordWrap() && !plain.isEmpty() && !(m_isData && m_isData(plain))) {
            // A wrapped label is cut when its text needs more height at its current width than it
            // has, with the same one-pixel tolerance.
            const int need = label->heightForWidth(label->width());
            if (need > label->height() + 1)
                Report(where, QStringLiteral("cut (%1 px high, room %2 px)").arg(need).arg(label->height()), plain);
        }
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        const QString text = ShownCaption(button->text());
        CheckText(text, where);
        QStyleOptionButton opt;
        opt.initFrom(button);
        // The style measures the raw text with its mnemonic marker, as the button draws it.
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        // Buttons of other kinds keep the plain contents width.
        int room = button->contentsRect().width();
        if (qobject_cast<QCheckBox *>(button)) {
            room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, button).width();
        } else if (qobject_cast<QRadioButton *>(button)) {
            room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, button).width();
        } else if (auto *tool = qobject_cast<QToolButton *>(button)) {
            // An icon-only tool button shows no text, so room -1 skips the fit check.
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                room = -1;
            else if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull())
                room -= tool->iconSize().width() + 4;
        } else if (qobject_cast<QPushButton *>(button)) {
            // For a push button with a 16-pixel icon and an 80-pixel contents rect, the room is 80
            // - 16 - 4 = 60.
            room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button).width();
            if (!button->icon().isNull())
                room -= button->iconSize().width() + 4;
        }
        if (room >= 0)
            CheckFit(button, text, room, where);
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
        const QString title = ShownCaption(group->title());
        CheckText(title, where);
        // A checkable box loses the indicator and four pixels more. With a width of 200 and an
        // indicator of 13, the room is 171.
        int room = group->width() - 12;
        if (group->isCheckable())
            room -= group->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, group) + 4;
        CheckFit(group, title, room, where);
    } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            const QString text = ShownCaption(tabs->tabText(i));
            const QString at = where + QStringLiteral(" tab ") + QString::number(i);
            CheckText(text, at);
            CheckText(tabs->tabToolTip(i), at + QStringLiteral(" tool tip"));
            // Hidden tabs still have their text and tip checked, but they have no rectangle to
            // measure.
            if (!tabs->isTabVisible(i))
                continue;
            QStyleOptionTab opt;
            TabBarAccess::InitStyleOption(tabs, &opt, i);
            const QRect textRect = tabs->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, tabs);
            CheckFit(tabs, text, textRect.width(), at);
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // Every entry is checked for language, but only the current text is measured.
        for (int i = 0; i < combo->count(); ++i)
            CheckText(combo->itemText(i), where + QStringLiteral(" entry ") + QString::number(i));
        // A box that cuts its choice with "..." where the panel has no more room tells it whole
        // in its tool tip.
        const auto *elided = dynamic_cast<const CElidedComboBox *>(combo);
        const bool toldByTip = elided && elided->TipText() == combo->currentText();
        if (!combo->isEditable() && !combo->currentText().isEmpty() && !toldByTip) {
            QStyleOptionComboBox opt;
            opt.initFrom(combo);
            opt.editable = false;
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                               QStyle::SC_ComboBoxEditField, combo);
            // The style draws the label a pixel in from the field's left edge and clips it at its
            // right.
            int room = field.width() - 1;
            // The icon of the current item only takes room from the field.
            if (!combo->itemIcon(combo->currentIndex()).isNull())
                room -= combo->iconSize().width() + 4;
            CheckFit(combo, combo->currentText(), room, where);
        }
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        // What an edit box holds is the user's or the drive's; its hint is ours.
        CheckText(edit->placeholderText(), where + QStringLiteral(" hint"));
    } else if (auto *header = qobject_cast<QHeaderView *>(w)) {
        // A header without a model shows no texts and is skipped.
        if (const QAbstractItemModel *model = header->model()) {
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            const int count = header->count();
            for (int i = 0; i < count; ++i) {
                const QString text = model->headerData(i, header->orientation(), Qt::DisplayRole).toString();
                const QString at = where + QStringLiteral(" section ") + QString::number(i);
                CheckText(text, at);
                CheckText(model->headerData(i, header->orientation(), Qt::ToolTipRole).toString(),
                          at + QStringLiteral(" tool tip"));
                // Hidden or zero-width sections are checked for language but not for fit.
                if (header->isSectionHidden(i) || header->sectionSize(i) <= 0)
                    continue;
                // The program's grids draw their headers themselves: their own rule.
                if (const platform::GridCtrl *grid = OwningGrid(header); grid && header->orientation() == Qt::Horizontal) {
                    // Only horizontal headers of a grid use the grid's font and caption room. A
                    // grid's vertical header falls through to the generic rule below.
                    const int need = WidestLine(QFontMetrics(grid->GetGridFont()), text);
                    const int room = grid->CaptionRoom(i);
                    if (!text.isEmpty() && need > room + 1)
                        Report(at, QStringLiteral("cut (%1 px wide, room %2 px)").arg(need).arg(room), text);
                    continue;
                }
                // The room is the section width for a horizontal header, and the header's own
                // width for a vertical one, less a margin on each side.
                int room = (header->orientation() == Qt::Horizontal ? header->sectionSize(i) : header->width())
                    - 2 * margin;
                // Only the sorted section loses room for the sort mark and one more margin.
                if (header->isSortIndicatorShown() && header->sortIndicatorSection() == i)
                    room -= header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
                CheckFit(header, text, room, at);
            }
        }
    } else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
        // Item texts are checked only for language, never for fit.
        WalkItems(view, where);
    } else if (auto *tools = qobject_cast<CToolBoxPageEx *>(w)) {
        // The pane's entries are painted: their text starts 24 pixels in and ends 4 before the
        // edge of what the pane shows.
        const QRect shown = tools->visibleRegion().boundingRect();
        // An empty visible region, meaning a pane scrolled or covered away, checks no entries.
        for (int i = 0; i < tools->GetToolCount() && !shown.isEmpty(); ++i) {
            const QString text = tools->GetTool(i)->label;
            const QString at = where + QStringLiteral(" entry ") + QString::number(i);
            CheckText(text, at);
            const QRect r = tools->ToolRect(i);
            // With an entry spanning columns 0 to 199 and the pane showing up to column 149, the
            // room is 149 - 0 - 28 = 121.
            CheckFit(tools, text, std::min(r.right(), shown.right()) - r.left() - 28, at);
        }
    }
    // This check is outside the else-if chain, so a grid's cells are checked whatever branch
    // matched above.
    if (const auto *grid = qobject_cast<const platform::GridCtrl *>(w))
        CheckCells(grid, where);
    if (auto *graphics = qobject_cast<QGraphicsView *>(w); graphics && graphics->scene()) {
        for (const QGraphicsItem *item : graphics->scene()->items()) {
            if (!item->isVisible())
                continue;
            if (const auto *shape = dynamic_cast<const DiagramShape *>(item)) {
                for (int i = 0; i < shape->GetTextCount(); ++i) {
                    const DiagramText *t = shape->GetTextData(i);
                    // All texts of a shape share one location, keyed by the shape's id, so
                    // findings differ only by their quoted text.
                    const QString at = where + QStringLiteral(" diagram shape ") + QString::number(shape->GetID());
                    CheckText(t->Text(), at);
                    if (t->Text().isEmpty() || (m_isData && m_isData(t->Text())))
                        continue;
                    // Shape texts are measured against the shape's rectangle in both width and
                    // height, each with one pixel of tolerance.
                    const QSizeF need = t->Measure();
                    const QRectF room = shape->GetRect();
                    if (need.width() > room.width() + 1 || need.height() > room.height() + 1)
                        Report(at, QStringLiteral("cut (%1 x %2 px, room %3 x %4 px)")
                                       .arg(need.width()).arg(need.height()).arg(room.width()).arg(room.height()),
                               t->Text());
                }
            } else if (const auto *t = dynamic_cast<const QGraphicsSimpleTextItem *>(item))
                CheckText(t->text(), where + QStringLiteral(" scene text"));
            else if (const auto *proxy = dynamic_cast<const QGraphicsProxyWidget *>(item); proxy && proxy->widget())
                Visit(proxy->widget(), where + QStringLiteral(" scene control"));
            else if (const auto *r = dynamic_cast<const QGraphicsTextItem *>(item))
                CheckText(r->toPlainText(), where + QStringLiteral(" scene text"));
            // Every visible scene item's tool tip is checked, whichever branch matched above.
            CheckText(item->toolTip(), where + QStringLiteral(" scene tool tip"));
        }
    }
    // Child windows such as dialogs and menus are skipped, so the caller must walk them on their
    // own.
    for (QObject *child : w->children()) {
        if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow())
            Visit(cw, where);
    }
}

void ScreenTextAudit::WalkItems(const QAbstractItemView *view, const QString &where)
{
    const QAbstractItemModel *model = view->model();
    // A view without a model has nothing to walk.
    if (!model)
        return;
    // Tables of the program are short; the first rows show every kind of text they hold.
    constexpr int kRows = 200;
    // The lambda is held in a std::function so that it can call itself. It captures the model and
    // the location by reference, which is valid only during this call.
    std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
        const int rows = std::min(model->rowCount(parent), kRows);
        const int columns = model->columnCount(parent);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const QModelIndex index = model->index(r, c, parent);
                const QString at = where + QStringLiteral(" cell ") + QString::number(r) + QLatin1Char(',')
                    + QString::number(c);
                CheckText(model->data(index, Qt::DisplayRole).toString(), at);
                CheckText(model->data(index, Qt::ToolTipRole).toString(), at + QStringLiteral(" tool tip"));
                // Children are followed only from column 0 and down to depth 4, so at most five
                // levels of the tree are read. Each level reads at most 200 rows per parent.
                if (c == 0 && depth < 4 && model->hasChildren(index))
                    walk(index, depth + 1);
            }
        }
    };
    walk(view->rootIndex(), 0);
}

void ScreenTextAudit::CheckCells(const platform::GridCtrl *grid, const QString &where)
{
    const QFontMetrics fm(grid->GetGridFont());
    // Tables of the program are short; the first rows show every kind of text they hold.
    const int rows = std::min(grid->GetRowCount(), 200);
    for (int c = 0; c < grid->GetColumnCount(); ++c) {
        if (!grid->GetColumnVisible(c))
            continue;
        for (int r = 0; r < rows; ++r) {
            const platform::GridItem *item = grid->GetItem(platform::GridItemID{r, c});
            const int room = grid->CellTextRoom(platform::GridItemID{r, c});
            // Cells the grid gives no text room, marked by a negative value, are skipped along
            // with empty positions.
            if (!item || room < 0)
                continue;
            // What the cell shows, and what it shows once the user picks from its list.
            QStringList texts{item->FormatItem()};
            for (int i = 0; i < item->GetOptionCount(); ++i)
                texts << item->GetOption(i);
            // One finding for a text however many rows of the column show it.
            const QString at = where + QStringLiteral(" column ") + QString::number(c);
            for (const QString &text : texts) {
                if (text.isEmpty() || (m_isData && m_isData(text)))
                    continue;
                // A cell cuts its text at the last pixel (with "..."), as eliding measures it: no
                // pixel of rounding.
                const int need = fm.horizontalAdvance(text);
                // There is no tolerance here. With room 100, a need of 100 passes unless eliding
                // would still shorten the text.
                if (need > room || fm.elidedText(text, Qt::ElideRight, room) != text)
                    Report(at, QStringLiteral("cut (%1 px wide, room %2 px)").arg(need).arg(room), text);
            }
        }
    }
}

void ScreenTextAudit::WalkMenu(const QMenu *menu, const QString &where)
{
    if (!menu)
        return;
    // The root menu's title is checked here. Each submenu's title is checked again when the
    // recursion reaches it.
    CheckText(menu->title(), where + QStringLiteral(" title"));
    for (const QAction *a : menu->actions()) {
        // Separators and hidden actions show nothing and are skipped.
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QString at = where + QStringLiteral(" item");
        CheckText(ShownCaption(a->text()), at);
        // An action without its own tool tip reports its text, with mnemonics removed, as the tip.
        // Such tips would only repeat the item's finding, so they are skipped.
        if (a->toolTip() != a->text() && a->toolTip() != ShownCaption(a->text()))
            CheckText(a->toolTip(), at + QStringLiteral(" tool tip"));
        // A submenu's location extends the path with '>' and its shown caption.
        if (a->menu())
            WalkMenu(a->menu(), where + QLatin1Char('>') + ShownCaption(a->text()));
    }
}
