/*
 * Shows a popup grid of fixed colour swatches, with an optional custom button above the grid and
 * an optional automatic button below it, and reports the choice to its owner by messages. The
 * constructor stores the options and calls Open, which lays out the window, loads the cell tool
 * tips, finds the cell matching the initial colour and shows the popup. Pointer moves and arrow
 * keys go through HitTest or NextHover to MoveHover, which records the hovered cell, sets
 * m_crCurrent and sends UM_COLOR_CHANGED. A left release inside, Enter or Return ends in Accept; a
 * release outside, Escape or a close ends in Cancel, and m_bEnded lets only the first of these
 * act.
 */
#include "controls/ColourPopup.h"

#include "LangText.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <qdrawutil.h>

#include <algorithm>

namespace {

// Each entry pairs a colour with a number; AddCellTips builds the tip key of cell i from entry i's
// number, and cells are laid out in table order, row by row.
const ColourTableEntry kColours[CColourPopup::kColourCount] = {
    {RGB(0, 0, 0), 1},         {RGB(165, 42, 0), 2},      {RGB(0, 64, 64), 3},
    {RGB(0, 85, 0), 4},        {RGB(0, 0, 94), 5},        {RGB(0, 0, 139), 6},
    {RGB(75, 0, 130), 7},      {RGB(40, 40, 40), 8},      {RGB(139, 0, 0), 9},
    {RGB(255, 104, 32), 10},   {RGB(139, 139, 0), 11},    {RGB(0, 147, 0), 12},
    {RGB(56, 142, 142), 13},   {RGB(0, 0, 255), 14},      {RGB(123, 123, 192), 15},
    {RGB(102, 102, 102), 16},  {RGB(255, 0, 0), 17},      {RGB(255, 173, 91), 18},
    {RGB(50, 205, 50), 19},    {RGB(60, 179, 113), 20},   {RGB(127, 255, 212), 21},
    {RGB(125, 158, 192), 22},  {RGB(128, 0, 128), 23},    {RGB(127, 127, 127), 24},
    {RGB(255, 192, 203), 25},  {RGB(255, 215, 0), 26},    {RGB(255, 255, 0), 27},
    {RGB(0, 255, 0), 28},      {RGB(64, 224, 208), 29},   {RGB(192, 255, 255), 30},
    {RGB(72, 0, 72), 31},      {RGB(192, 192, 192), 32},  {RGB(255, 228, 225), 33},
    {RGB(210, 180, 140), 34},  {RGB(255, 255, 224), 35},  {RGB(152, 251, 152), 36},
    {RGB(175, 238, 238), 37},  {RGB(104, 131, 139), 38},  {RGB(230, 230, 250), 39},
    {RGB(255, 255, 255), 40},
};

// Negative rows name the buttons instead of a grid cell, so code that indexes the table or the
// tips first checks that the row is not negative.
constexpr int kCustomRow = -2;
constexpr int kAutomaticRow = -3;

}

const ColourTableEntry *CColourPopup::ColourTable()
{
    return kColours;
}

CColourPopup::CColourPopup(COLORREF crInitial, QWidget *pOwner, const QString *pCustomText, int x,
                           int y, const QString *pAutomaticText)
    : QWidget(pOwner, Qt::Popup), m_pPicker(pOwner)
{
    // Must run before Open's layout, which reads the column, row and cell sizes set here; it also
    // loads a default custom text, which the next lines replace when a text is passed.
    InitPalette();
    m_crInitial = m_crCurrent = crInitial;
    m_bHasCustomButton = pCustomText != nullptr;
    if (pCustomText)
        m_strCustomText = *pCustomText;
    m_bHasAutomaticButton = pAutomaticText != nullptr;
    if (pAutomaticText)
        m_strAutomaticText = *pAutomaticText;
    Open(x, y);
}

CColourPopup::~CColourPopup() = default;

void CColourPopup::InitPalette()
{
    m_nColumns = 8;
    // Rounds up so that a partly filled last row still gets a row: for example, 40 colours over 8
    // columns give (40 + 7) / 8 = 5 rows.
    m_nRows = (m_nColours + m_nColumns - 1) / m_nColumns;
    m_nMargin = 2;
    m_nCellSize = 18;
    // Keeps at least 5 pixels inside a cell's margins and frame; with the margin of 2, the
    // 18-pixel cell leaves 18 - 4 - 2 = 12, so the fallback size of 11 is not taken.
    if (m_nCellSize - 2 * m_nMargin - 2 < 5)
        m_nCellSize = 2 * m_nMargin + 7;
    m_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_strCustomText = LoadLangString("IDS_ColourPopup_41");
}

void CColourPopup::Open(int x, int y)
{
    // The popup's life ends by deleteLater in Accept or Cancel, not by a close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    // Order matters: LayoutWindow sets m_rcCustomButton, which GridTop and so HitTest and
    // GetCellRect depend on, and the tips and marked cell must be ready before show() can paint or
    // raise a tool tip.
    LayoutWindow(x, y);
    AddCellTips();
    MarkInitialCell();
    show();
    setFocus(Qt::PopupFocusReason);
}

int CColourPopup::CustomButtonHeight() const
{
    // Zero without a custom button, so the grid then starts one margin from the top.
    return m_bHasCustomButton ? m_rcCustomButton.height() : 0;
}

int CColourPopup::GridTop() const
{
    // With a custom button, the grid sits below it with a margin on each side: for example, margin
    // 2 and button height 22 put the grid at 2 + 22 + 2 = 26.
    return m_nMargin + (m_bHasCustomButton ? CustomButtonHeight() + m_nMargin : 0);
}

void CColourPopup::LayoutWindow(int x, int y)
{
    const int m = m_nMargin, c = m_nCellSize;
    int textW = 0, buttonH = 0;
    if (m_bHasCustomButton) {
        const QFontMetrics fm(m_font);
        textW = fm.horizontalAdvance(m_strCustomText) + 2 * m;
        // The button is the text's line height plus four margins and two pixels; paintEvent keeps
        // the bottom 2 * m + 2 of it for a separator.
        buttonH = fm.height() + 4 * m + 2;
    }
    // The bare grid: 8 columns of 18 pixels plus a margin on each side is 148 wide, and 5 rows
    // give 94 high.
    QRect wnd(x, y, m_nColumns * c + 2 * m, m_nRows * c + 2 * m);
    if (m_bHasCustomButton) {
        // Adds room for the custom button and one more margin above the grid; a wide text widens
        // the window but never narrows it.
        wnd.setHeight(wnd.height() + m + buttonH);
        if (textW > wnd.width())
            wnd.setWidth(textW);
        m_rcCustomButton = QRect(m, m, wnd.width() - 2 * m, buttonH);
    }
    if (m_bHasAutomaticButton) {
        const QFontMetrics fm(m_font);
        const int autoH = fm.height() + 2 * m + 2;
        const int autoW = fm.horizontalAdvance(m_strAutomaticText) + 4 * m;
        if (autoW > wnd.width())
            wnd.setWidth(autoW);
        // Placed at the old height minus a margin, which is where the grid's last row ends, so the
        // button sits just under the grid before the window grows to hold it.
        m_rcAutomaticButton = QRect(m, wnd.height() - m, wnd.width() - 2 * m, autoH);
        wnd.setHeight(wnd.height() + autoH + m);
        // The automatic text may have widened the window after the custom button was sized, so the
        // custom button is stretched to the new width.
        if (m_bHasCustomButton)
            m_rcCustomButton.setWidth(wnd.width() - 2 * m);
    }
    // With no screen found, a 1048576-pixel square from the origin is used, so only a window past
    // that edge or left of zero moves.
    QRect screen(0, 0, 1 << 20, 1 << 20);
    const QScreen *s = m_pPicker ? m_pPicker->screen() : QGuiApplication::primaryScreen();
    if (s)
        screen = s->geometry();
    // The owner's height lets a popup that runs off the bottom move up above the owner instead of
    // sitting below it.
    m_rcWindow = ClampToScreen(wnd, screen, m_pPicker ? m_pPicker->height() : 0);
    setGeometry(m_rcWindow);
}

QRect CColourPopup::ClampToScreen(QRect window, const QRect &screen, int ownerHeight)
{
    // Windows-style exclusive right and bottom edges.
    const int screenRight = screen.left() + screen.width();
    const int screenBottom = screen.top() + screen.height();
    // Too far right: the window slides left to end at the screen's right edge; for example, left
    // 1850 and width 150 on a 1920-wide screen give a left of 1770.
    if (window.left() + window.width() > screenRight)
        window.moveLeft(screenRight - window.width());
    // Then a window wider than the screen is pinned to the left edge, even if its right end stays
    // off the screen.
    if (window.left() < screen.left())
        window.moveLeft(screen.left());
    // Too low: the window is flipped above the owner; for example, top 1000, height 200 and owner
    // height 24 on a 1080-high screen give 1000 - 200 - 24 = 776, and the new top is not checked
    // again.
    if (window.top() + window.height() > screenBottom)
        window.moveTop(window.top() - window.height() - ownerHeight);
    return window;
}

QRect CColourPopup::GetCellRect(int row, int col) const
{
    // Returns an empty QRect for a cell outside the grid, including the negative button rows.
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nColumns)
        return QRect();
    return QRect(col * m_nCellSize + m_nMargin, row * m_nCellSize + GridTop(), m_nCellSize,
                 m_nCellSize);
}

bool CColourPopup::HitTest(const QPoint &client, int &row, int &col) const
{
    // Buttons are tested before the grid.
    if (m_bHasCustomButton && m_rcCustomButton.contains(client)) {
        row = col = kCustomRow;
        return true;
    }
    if (m_bHasAutomaticButton && m_rcAutomaticButton.contains(client)) {
        row = col = kAutomaticRow;
        return true;
    }
    const int x = client.x() - m_nMargin, y = client.y() - GridTop();
    // Points in the left or top margin hit nothing, since the division below would otherwise round
    // them into row or column 0.
    if (x < 0 || y < 0)
        return false;
    // Integer division maps a point to its cell: with margin 2, grid top 2 and 18-pixel cells,
    // point (40, 25) gives 38 and 23, so row 1 and column 2.
    const int r = y / m_nCellSize, k = x / m_nCellSize;
    // Also rejects the unfilled cells after the last colour, whose index would run past the end of
    // the table.
    if (r >= m_nRows || k >= m_nColumns || r * m_nColumns + k >= m_nColours)
        return false;
    row = r;
    col = k;
    return true;
}

// Moves the hover one step for an arrow key, wrapping within the grid; any key other than the four
// arrows leaves row and col alone.
void CColourPopup::NextHover(int key, int &row, int &col, int rows, int cols, bool hasCustomButton)
{
    const int lastRow = rows - 1, lastCol = cols - 1;
    // Any negative row or column, such as nothing hovered or a button, counts as outside, and the
    // first arrow then picks a starting cell.
    const bool outside = row < 0 || col < 0;
    switch (key) {
    // Down from the last row goes to the custom button when there is one, and the next Down from
    // the button, which counts as outside, restarts at row 0, column 0.
    case Qt::Key_Down:
        if (outside)
            row = col = 0;
        else if (row < lastRow)
            ++row;
        else if (hasCustomButton)
            row = col = kCustomRow;
        else
            row = 0;
        break;
    // Up from the top row likewise goes to the custom button; otherwise it wraps to the last row
    // in the same column.
    case Qt::Key_Up:
        if (outside) {
            row = lastRow;
            col = 0;
        } else if (row > 0) {
            --row;
        } else if (hasCustomButton) {
            row = col = kCustomRow;
        } else {
            row = lastRow;
        }
        break;
    // Left and right wrap within the row and never change rows.
    case Qt::Key_Right:
        if (outside)
            row = col = 0;
        else
            col = col < lastCol ? col + 1 : 0;
        break;
    case Qt::Key_Left:
        if (outside) {
            row = lastRow;
            col = lastCol;
        } else {
            col = col > 0 ? col - 1 : lastCol;
        }
        break;
    default:
        break;
    }
}

void CColourPopup::AddCellTips()
{
    // Looked up now, so the names follow the language chosen since start-up.
    m_cellTips.clear();
    // Index i of the list matches table entry i, which event() relies on when it takes the tip at
    // row * columns + col.
    for (int i = 0; i < m_nColours; ++i)
        m_cellTips << LoadLangString(QStringLiteral("IDS_ColourPopup_%1").arg(kColours[i].nNameId));
}

void CColourPopup::MarkInitialCell()
{
    // No cell is marked unless the initial colour is in the table; the first matching entry wins,
    // so, for example, entry 10 marks row 1, column 2.
    m_nMarkedRow = m_nMarkedCol = -2;
    for (int i = 0; i < m_nColours; ++i) {
        if (kColours[i].crColour == m_crInitial) {
            m_nMarkedRow = i / m_nColumns;
            m_nMarkedCol = i % m_nColumns;
            return;
        }
    }
}

bool CColourPopup::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        int row = -1, col = -1;
        // Only grid cells get a tip; buttons and empty space hide any tip, and passing the cell
        // rectangle lets Qt hide the tip once the pointer leaves that cell.
        if (HitTest(help->pos(), row, col) && row >= 0)
            QToolTip::showText(help->globalPos(), m_cellTips.value(row * m_nColumns + col), this,
                               GetCellRect(row, col));
        else
            QToolTip::hideText();
        // Returning true keeps QWidget from showing the widget's own tool tip.
        return true;
    }
    return QWidget::event(e);
}

void CColourPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    const int m = m_nMargin;
    p.fillRect(rect(), pal.color(QPalette::Button));
    for (int row = 0; row < m_nRows; ++row) {
        for (int col = 0; col < m_nColumns; ++col) {
            const int index = row * m_nColumns + col;
            if (index >= m_nColours)
                break;
            const QRect cell = GetCellRect(row, col);
            const bool marked = row == m_nMarkedRow && col == m_nMarkedCol;
            const bool hovered = row == m_nHoverRow && col == m_nHoverCol;
            // A marked cell not under the pointer is filled light and drawn sunken; a hovered cell
            // gets a raised frame, or a sunken one when it is also the marked cell.
            p.fillRect(cell, pal.color(marked && !hovered ? QPalette::Light : QPalette::Button));
            if (marked || hovered)
                qDrawWinPanel(&p, cell, pal, marked);
            // The swatch is inset by a margin plus one on each side, for example 18 - 2 * 3 = 12
            // pixels square, so the cell frame stays visible around it.
            const QRect swatch = cell.adjusted(m + 1, m + 1, -(m + 1), -(m + 1));
            p.fillRect(swatch, platform::ColorFromRef(kColours[index].crColour));
            p.setPen(pal.color(QPalette::Dark));
            p.setBrush(Qt::NoBrush);
            // The one-pixel shrink keeps the outline inside the swatch, because drawRect with a
            // one-pixel pen covers one pixel past the right and bottom edges.
            p.drawRect(swatch.adjusted(0, 0, -1, -1));
        }
    }
    if (m_bHasCustomButton) {
        const QRect b = m_rcCustomButton;
        p.fillRect(b, pal.color(QPalette::Button));
        // The text area leaves out the bottom 2 * m + 2 pixels, where the two lines below draw an
        // etched separator between the button and the grid.
        const QRect text = b.adjusted(0, 0, 0, -(2 * m + 2));
        if (m_nHoverRow == kCustomRow)
            qDrawWinPanel(&p, text, pal, false);
        p.setFont(m_font);
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, m_strCustomText);
        const int bottom = b.top() + b.height();
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(b.left() + 2 * m, bottom - m - 2, width() - 1, bottom - m - 2);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(b.left() + 2 * m, bottom - m - 1, width() - 1, bottom - m - 1);
    }
    if (m_bHasAutomaticButton) {
        const QRect b = m_rcAutomaticButton;
        p.fillRect(b, pal.color(QPalette::Button));
        // The automatic button is drawn sunken while it is the initial choice and not hovered,
        // raised while hovered, and flat otherwise.
        if (m_nHoverRow == kAutomaticRow || m_crInitial == kAutomaticChoice)
            qDrawWinPanel(&p, b, pal, m_crInitial == kAutomaticChoice && m_nHoverRow != kAutomaticRow);
        p.setFont(m_font);
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(b, Qt::AlignCenter | Qt::TextSingleLine, m_strAutomaticText);
    }
    // The frame around the whole popup is drawn last, over the edges of the cells and buttons.
    qDrawWinPanel(&p, rect(), pal, false);
}

LRESULT CColourPopup::SendToOwner(UINT msg, WPARAM wParam)
{
    if (!m_pPicker)
        return 0;
    // Returns the owner's reply to the message, or 0 when there is no owner.
    return platform::SendMessage(platform::WindowRef(static_cast<QObject *>(m_pPicker.data())), msg,
                                 wParam, 0);
}

void CColourPopup::MoveHover(int row, int col)
{
    m_nHoverRow = row;
    m_nHoverCol = col;
    // update() only schedules the repaint, while the owner is told at once; every call notifies
    // the owner, even when the keyboard lands on the cell already hovered.
    update();
    if (row == kCustomRow) {
        // Hovering the custom button leaves m_crCurrent as it was and tells the owner the initial
        // colour, since the custom colour is only picked in Accept.
        SendToOwner(UM_COLOR_CHANGED, m_crInitial);
    } else if (row == kAutomaticRow) {
        m_crCurrent = kAutomaticChoice;
        SendToOwner(UM_COLOR_CHANGED, m_crCurrent);
    } else if (row >= 0 && col >= 0) {
        m_crCurrent = kColours[row * m_nColumns + col].crColour;
        SendToOwner(UM_COLOR_CHANGED, m_crCurrent);
    }
}

void CColourPopup::mouseMoveEvent(QMouseEvent *e)
{
    int row = -1, col = -1;
    // Only a change of target calls MoveHover, so the owner does not get a message for every pixel
    // moved; a point over nothing keeps the last hover.
    if (HitTest(e->position().toPoint(), row, col) && (row != m_nHoverRow || col != m_nHoverCol))
        MoveHover(row, col);
    QWidget::mouseMoveEvent(e);
}

void CColourPopup::mousePressEvent(QMouseEvent *e)
{
    // The popup decides on the release, wherever the press was.
    e->accept();
}

void CColourPopup::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // A release anywhere inside accepts m_crCurrent, the last colour hovered, even over a margin;
    // a release outside, which the popup still receives, cancels.
    if (rect().contains(e->position().toPoint()))
        Accept();
    else
        Cancel();
}

void CColourPopup::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Left: {
        // Arrow keys start from the current hover, which may be a button's negative row.
        int row = m_nHoverRow, col = m_nHoverCol;
        NextHover(e->key(), row, col, m_nRows, m_nColumns, m_bHasCustomButton);
        MoveHover(row, col);
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Accept();
        break;
    case Qt::Key_Escape:
        Cancel();
        break;
    default:
        QWidget::keyPressEvent(e);
        break;
    }
}

void CColourPopup::closeEvent(QCloseEvent *e)
{
    QWidget::closeEvent(e);
    // Closed by anything but a choice (another window taking over, the owner going away...).
    Cancel();
}

void CColourPopup::Accept()
{
    // Accept and Cancel each end the popup once; a later close calls Cancel, which this flag turns
    // into nothing.
    if (m_bEnded)
        return;
    m_bEnded = true;
    hide();  // gives back the mouse and keyboard before any dialog opens
    if (m_nHoverRow == kCustomRow) {
        // The custom choice opens a colour dialog; if it returns no colour, the initial colour is
        // kept, so the owner always gets a colour.
        const std::optional<COLORREF> chosen = platform::Ui().ChooseColour(m_crInitial, m_pPicker);
        m_crCurrent = chosen ? *chosen : m_crInitial;
    }
    // Sent only after the dialog, so the owner hears the final colour once.
    SendToOwner(UM_COLOR_ACCEPTED, m_crCurrent);
    deleteLater();
}

void CColourPopup::Cancel()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    // Restores the initial colour before telling the owner, so m_crCurrent matches what was
    // reported.
    m_crCurrent = m_crInitial;
    hide();
    SendToOwner(UM_COLOR_CANCELLED, m_crInitial);
    // Deleted later rather than at once, because Cancel can run inside this widget's own event
    // handlers.
    deleteLater();
}

#include "moc_ColourPopup.cpp"
