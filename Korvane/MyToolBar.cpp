/*
 * Implements a custom-drawn toolbar widget that also acts as the window's caption, with buttons of
 * several kinds: plain icon-and-text buttons, a bold label, a fixed bitmap and a numeric display
 * hosted in a child indicator control. AdjustLocations lays the buttons out left to right from
 * each one's OnCalculateSize, then pins the last two against the right edge. Each button's OnShow,
 * OnSize or OnMove hook then runs from the new layout. Painting, hot tracking and hit testing all
 * go through the shared m_rect and m_bVisible of each button. A press records m_nPressed and
 * m_bCommandAtRelease, and the matching release consumes them. Three glyphs at the right edge send
 * minimise, maximise or restore, and close to the target window.
 */
#include "MyToolBar.h"

#include "CustomTheme.h"
#include "controls/MyNumericIndicatorCtrl.h"
#include "platform/InputRules.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

constexpr int kTextGap = 4;

// Picks one theme state by precedence: disabled, then checked or pressed, then hot. Without a
// custom theme, only the disabled state changes the palette colour.
QColor TextColour(bool ownButton, unsigned style, bool hot)
{
    CCustomTheme::ButtonState state = CCustomTheme::ButtonState::Regular;
    if (style & TBBS_DISABLED)
        state = CCustomTheme::ButtonState::Disabled;
    else if (style & (TBBS_CHECKED | TBBS_PRESSED))
        state = CCustomTheme::ButtonState::Pressed;
    else if (hot)
        state = CCustomTheme::ButtonState::Highlighted;
    if (const CCustomTheme *theme = GetCustomTheme())
        return theme->GetToolbarButtonTextColor(ownButton, state);
    return QApplication::palette().color(state == CCustomTheme::ButtonState::Disabled ? QPalette::Disabled
                                                                                         : QPalette::Active,
                                         QPalette::ButtonText);
}

}

bool LoadResourceImage(int nResId, const char *lpszType, QImage *pImage)
{
    // For example, id 120 and type "PNG" give ":/res/120.png". Returns true whenever the file
    // exists, even if it fails to decode, so callers check isNull.
    const QString path = QStringLiteral(":/res/%1.%2").arg(nResId).arg(QString::fromLatin1(lpszType).toLower());
    if (!pImage || !QFile::exists(path))
        return false;
    // The image decodes into memory of its own: nothing of the resource stays referenced.
    *pImage = QImage(path);
    return true;
}

// ---- Buttons --------------------------------------------------------------------------------

QSize CToolbarButtonBase::OnCalculateSize(const CMyToolBar &bar) const
{
    // The width is at least the bar's button width and grows to fit the text plus kTextGap on each
    // side. For example, a 40-pixel button with 50-pixel text becomes 58.
    int width = bar.m_nButtonWidth;
    if (m_bText && !m_strText.isEmpty())
        width = std::max(width, bar.fontMetrics().horizontalAdvance(m_strText) + 2 * kTextGap);
    // The m_widthTexts entries reserve room for texts the button may show later, so its width is
    // the widest of all of them. They count only when the button shows text.
    if (m_bText)
        for (const QString &text : m_widthTexts)
            width = std::max(width, bar.fontMetrics().horizontalAdvance(text) + 2 * kTextGap);
    return QSize(width, bar.height());
}

void CToolbarButtonBase::OnDraw(QPainter &painter, const CMyToolBar &bar, bool hot) const
{
    if (const QPixmap *image = bar.ImageFor(*this, hot)) {
        const QSize size = bar.m_sizeImage;
        // The image is centred horizontally, 2 pixels below the button's top, at the bar's image
        // size.
        const QRect target(m_rect.left() + (m_rect.width() - size.width()) / 2, m_rect.top() + 2, size.width(),
                           size.height());
        painter.drawPixmap(target, *image);
    }
    if (m_bText && !m_strText.isEmpty()) {
        painter.setPen(TextColour(true, m_nStyle, hot));
        painter.setFont(bar.font());
        // The text starts just below the image slot and wraps inside the rest of the button's
        // height.
        const QRect text(m_rect.left(), m_rect.top() + bar.m_sizeImage.height() + 2, m_rect.width(),
                         m_rect.height() - bar.m_sizeImage.height() - 2);
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_strText);
    }
}

CToolbarLabel::CToolbarLabel(UINT id, const QString &text) : CToolbarButtonBase(id, -1, text)
{
    m_bText = true;
}

void CToolbarLabel::OnChangeParentWnd(CMyToolBar *)
{
    // The font is built when the label gets a parent rather than in the constructor. Sizing and
    // drawing use this font, not the bar's.
    m_font = QFont(QStringLiteral("futura"));
    m_font.setPixelSize(20);
    m_font.setWeight(QFont::Bold);
    m_font.setStyleHint(QFont::SansSerif);
}

QSize CToolbarLabel::OnCalculateSize(const CMyToolBar &bar) const
{
    const QFontMetrics metrics(m_font);
    // The width comes from the label's own font, so it can differ from what the bar's font would
    // give.
    return QSize(metrics.horizontalAdvance(m_strText) + 2 * kTextGap, bar.height());
}

void CToolbarLabel::OnDraw(QPainter &painter, const CMyToolBar &, bool hot) const
{
    // Drawn as enabled even while its command is disabled.
    painter.setPen(TextColour(true, m_nStyle & ~TBBS_DISABLED, hot));
    painter.setFont(m_font);
    painter.drawText(m_rect.adjusted(kTextGap, 0, -kTextGap, 0), Qt::AlignRight | Qt::AlignVCenter, m_strText);
}

CToolbarImage::CToolbarImage(UINT id, int nResId, const QString &resType)
    : CToolbarButtonBase(id, -1, QString()), m_nResId(nResId), m_strResType(resType)
{
    auto image = std::make_unique<QImage>();
    // If loading fails or the image decodes as null, m_pImage stays empty and the button falls
    // back to the base class's sizing and drawing.
    if (LoadResourceImage(nResId, resType.toLatin1().constData(), image.get()) && !image->isNull())
        m_pImage = std::move(image);
}

QSize CToolbarImage::OnCalculateSize(const CMyToolBar &bar) const
{
    if (!m_pImage)
        return CToolbarButtonBase::OnCalculateSize(bar);
    // The bitmap is never scaled: the button is exactly as wide as the image, and the image is
    // drawn at its natural size, centred vertically.
    return QSize(m_pImage->width(), bar.height());
}

void CToolbarImage::OnDraw(QPainter &painter, const CMyToolBar &bar, bool hot) const
{
    if (!m_pImage) {
        CToolbarButtonBase::OnDraw(painter, bar, hot);
        return;
    }
    painter.drawImage(QPoint(m_rect.left(), m_rect.top() + (m_rect.height() - m_pImage->height()) / 2), *m_pImage);
}

void CToolbarImage::CopyFrom(const CToolbarImage &src)
{
    m_nResId = src.m_nResId;
    // QImage::copy gives this object its own image data.
    m_pImage = src.m_pImage ? std::make_unique<QImage>(src.m_pImage->copy()) : nullptr;
}

CMyToolBarNumericButton::CMyToolBarNumericButton(UINT id, int image, const QString &text)
    : CToolbarButtonBase(id, image, text), m_nWidth(CMyToolBar::Scaled(CMyToolBar::Scaled(100)))
{
}

CMyToolBarNumericButton::~CMyToolBarNumericButton()
{
    delete m_pIndicator;
}

void CMyToolBarNumericButton::SetValueText(const QString &strText)
{
    // Without an indicator, m_strText is left unchanged as well.
    if (!m_pIndicator)
        return;
    // The indicator is repainted at once instead of waiting for the toolbar's next paint.
    m_pIndicator->GetImpl()->SetDigitsText(strText);
    m_pIndicator->repaint();
    m_strText = strText;
}

QSize CMyToolBarNumericButton::OnCalculateSize(const CMyToolBar &bar) const
{
    return QSize(m_nWidth, bar.height());
}

void CMyToolBarNumericButton::OnDraw(QPainter &painter, const CMyToolBar &bar, bool hot) const
{
    if (!m_pIndicator)
        CToolbarButtonBase::OnDraw(painter, bar, hot);
    // With its display the button shows no text of its own: its text is the display's.
}

void CMyToolBarNumericButton::OnChangeParentWnd(CMyToolBar *bar)
{
    // Reparenting to the same bar keeps the existing indicator. Any other bar, including null,
    // destroys it; a new indicator is then made only for a non-null bar.
    if (m_pIndicator && m_pBar == bar)
        return;
    delete m_pIndicator;
    m_pIndicator = nullptr;
    m_pBar = bar;
    if (!bar)
        return;
    m_pIndicator = new CMyNumericIndicatorCtrl(bar);
    CMyNumericIndicatorImpl *impl = m_pIndicator->GetImpl();
    impl->m_style = NumericIndicatorImpl::Digital;
    impl->SetDigitsText(m_strText);
    // The display has seven digit cells, two of them decimals, with leading zeros and the decimal
    // point drawn.
    impl->m_nCells = 7;
    impl->m_nDecimals = 2;
    impl->m_dblSeparatorWidth = 0;
    impl->m_bDrawLeadingZeros = true;
    impl->m_bDrawDecimalPoint = true;
    m_pIndicator->setGeometry(m_rect);
    m_pIndicator->show();
}

void CMyToolBarNumericButton::PlaceIndicator()
{
    if (!m_pIndicator || !m_pIndicator->isVisible() || !m_pBar)
        return;
    // The indicator sits at the bottom of the button, inset by s3 on the left and right. Its
    // height is the font height plus s3, and its top is clamped to the button's top. With s3 = 3,
    // a button from 0 to 50 and a 16-pixel font height, top = max(0, 50 - 16 - 6) = 28, so it
    // spans 28 to 47.
    const int s3 = CMyToolBar::Scaled(3);
    const int h = m_pBar->fontMetrics().height();
    const int bottom = m_rect.top() + m_rect.height();
    const int top = std::max(m_rect.top(), bottom - h - 2 * s3);
    m_pIndicator->setGeometry(m_rect.left() + s3, top, std::max(1, m_rect.width() - 2 * s3), h + s3);
}

void CMyToolBarNumericButton::OnShow(bool bShow)
{
    if (!m_pIndicator)
        return;
    // In a vertical bar, the indicator stays hidden even when the button is shown.
    if (bShow && IsHorizontal()) {
        m_pIndicator->show();
        PlaceIndicator();
    } else {
        m_pIndicator->hide();
    }
}

void CMyToolBarNumericButton::OnMove()
{
    PlaceIndicator();
}

void CMyToolBarNumericButton::OnSize(int iSize)
{
    // The width is updated before placement, because PlaceIndicator reads m_rect.
    m_rect.setWidth(iSize);
    PlaceIndicator();
}

// ---- Layout ---------------------------------------------------------------------------------

void LayoutStatusPair(std::vector<QRect> &rects, std::vector<bool> &visible, int clientRight)
{
    const size_t n = rects.size();
    if (n < 2)
        return;
    // Right edges here are exclusive (left + width).
    auto rightOf = [](const QRect &r) { return r.left() + r.width(); };
    // The last rectangle is the display, widened by 40 and pinned to the right edge. The one
    // before it is the label, widened by 20 and placed just left of the display. With clientRight
    // 800, a 100-wide display spans 660 to 800, and a 60-wide label spans 580 to 660.
    int x = clientRight;
    QRect &display = rects[n - 1];
    const int displayWidth = display.width() + 40;
    display = QRect(x - displayWidth, display.top(), displayWidth, display.height());
    x = display.left();
    QRect &label = rects[n - 2];
    const int labelWidth = label.width() + 20;
    label = QRect(x - labelWidth, label.top(), labelWidth, label.height());
    // If the label reaches the right edge of the button before it (in the example, that button
    // ends at 580 or later), the display and the label are both hidden.
    if (n >= 3 && label.left() <= rightOf(rects[n - 3])) {
        visible[n - 1] = false;
        visible[n - 2] = false;
    }
    // Walks left from the button before the label, hiding each one whose right edge reaches
    // clientRight. It stops at the first button that ends short of it. The test is against
    // clientRight, not the label's left edge.
    for (size_t i = n - 2; i-- > 0;) {
        if (rightOf(rects[i]) < clientRight)
            break;
        visible[i] = false;
    }
}

CMyToolBar::CMyToolBar(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_StyledBackground, false);
    // The height holds the image, one line of text and 8 pixels of margin.
    setFixedHeight(m_sizeImage.height() + fontMetrics().height() + 8);
}

CMyToolBar::~CMyToolBar() = default;

int CMyToolBar::Scaled(int pixels)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    // The result is truncated: at 120 dpi, Scaled(10) gives 12 because 12.5 is cut to 12. Without
    // a primary screen, 96 dpi is assumed and the value is returned unchanged.
    return int(pixels * dpi / 96.0);
}

int CMyToolBar::InsertButton(std::unique_ptr<CToolbarButtonBase> button)
{
    m_buttons.push_back(std::move(button));
    // The parent is set before layout, so a numeric button's indicator exists when its OnShow and
    // OnSize hooks run.
    m_buttons.back()->OnChangeParentWnd(this);
    AdjustLocations();
    return int(m_buttons.size()) - 1;
}

CToolbarButtonBase *CMyToolBar::GetButton(int index) const
{
    return index >= 0 && index < GetCount() ? m_buttons[size_t(index)].get() : nullptr;
}

int CMyToolBar::CommandToIndex(UINT id) const
{
    for (int i = 0; i < GetCount(); ++i) {
        // With duplicate ids, the first button wins.
        if (m_buttons[size_t(i)]->m_nID == id)
            return i;
    }
    return -1;
}

int CMyToolBar::HitTest(const QPoint &point) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const CToolbarButtonBase &b = *m_buttons[size_t(i)];
        // Hidden buttons are skipped. With overlapping rectangles, the lowest index wins.
        if (b.m_bVisible && b.m_rect.contains(point))
            return i;
    }
    return -1;
}

void CMyToolBar::SetButtonInfo(int index, const QString &text, int image)
{
    if (CToolbarButtonBase *b = GetButton(index)) {
        // The face timestamp resets only when the text or the image actually changes. On a visible
        // bar it is marked as not shown yet, and paintEvent stamps it when the new face is first
        // drawn. On a hidden bar it is stamped at once.
        if (b->m_strText != text || b->m_iImage != image)
            b->m_nFaceSince = isVisible() ? CToolbarButtonBase::kFaceNotShown : platform::InputClockMs();
        b->m_strText = text;
        b->m_iImage = image;
        AdjustLocations();
        update();
    }
}

const QPixmap *CMyToolBar::ImageFor(const CToolbarButtonBase &button, bool hot) const
{
    const QList<QPixmap> *list = &m_imgToolBar;
    // A checked or pressed button uses the extra list even while hot. The hot list is used only
    // when it is non-empty.
    if (button.m_nStyle & (TBBS_CHECKED | TBBS_PRESSED))
        list = &m_imgToolBarExtra;
    else if (hot && !m_imgToolBarHot.isEmpty())
        list = &m_imgToolBarHot;
    // An index outside the chosen list draws no image, rather than falling back to another list.
    if (button.m_iImage < 0 || button.m_iImage >= list->size())
        return nullptr;
    return &(*list)[button.m_iImage];
}

void CMyToolBar::AdjustLocations()
{
    std::vector<QRect> rects;
    std::vector<bool> visible;
    int x = 0;
    for (const auto &b : m_buttons) {
        const QSize size = b->OnCalculateSize(*this);
        rects.emplace_back(x, 0, size.width(), height());
        visible.push_back(true);
        x += size.width();
    }
    LayoutStatusPair(rects, visible, width());
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        CToolbarButtonBase &b = *m_buttons[i];
        // The old rectangle is compared before it is overwritten, so the hooks below know what
        // changed.
        const bool moved = b.m_rect.topLeft() != rects[i].topLeft();
        const bool sized = b.m_rect.size() != rects[i].size();
        b.m_rect = rects[i];
        const bool wasVisible = b.m_bVisible;
        b.m_bVisible = visible[i];
        // OnShow runs when visibility changes, and on every layout for each hidden button.
        if (wasVisible != b.m_bVisible || !b.m_bVisible)
            b.OnShow(b.m_bVisible);
        // A resize takes precedence: OnSize alone handles a button that both moved and changed
        // size.
        if (sized)
            b.OnSize(rects[i].width());
        else if (moved)
            b.OnMove();
    }
    // A numeric button in the last slot gets OnShow once more after the loop. Its indicator then
    // follows the final visibility even when nothing changed.
    if (auto *numeric = m_buttons.empty() ? nullptr : dynamic_cast<CMyToolBarNumericButton *>(m_buttons.back().get()))
        numeric->OnShow(numeric->m_bVisible);
    update();
}

QRect CMyToolBar::GlyphRect(int which) const
{
    const int side = Scaled(10);
    const int step = side + Scaled(5);
    const int right = width() - 2 * Scaled(3);
    // The glyphs are 0 minimise, 1 maximise and 2 close, in that order from the left. At 96 dpi
    // with width 1000, the right edge is 994, so close starts at 979, maximise at 964 and minimise
    // at 949, each 10 pixels square at y 5.
    const int left = right - (3 - which) * step;
    return QRect(left, 5, side, side);
}

// ---- Painting and mouse ---------------------------------------------------------------------

void CMyToolBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (const CCustomTheme *theme = GetCustomTheme())
        theme->OnFillBarBackground(painter, this, rect());
    else
        painter.fillRect(rect(), palette().window());
    for (int i = 0; i < GetCount(); ++i) {
        CToolbarButtonBase &b = *m_buttons[size_t(i)];
        if (!b.m_bVisible)
            continue;
        // A button draws as hot only while the mouse is over it.
        b.OnDraw(painter, *this, i == m_nHot);
        // Records when a changed face first reaches the screen.
        if (b.m_nFaceSince == CToolbarButtonBase::kFaceNotShown)
            b.m_nFaceSince = platform::InputClockMs();
    }
    // The glyphs are drawn last, so they appear on top of any button under them.
    DrawCaptionGlyphs(painter);
}

void CMyToolBar::DrawCaptionGlyphs(QPainter &painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    const QRect min = GlyphRect(0);
    painter.drawLine(min.left(), min.bottom() - 1, min.right(), min.bottom() - 1);
    const QRect max = GlyphRect(1);
    const QWidget *frame = window();
    // A maximised window gets the restore glyph, two overlapping offset squares. Otherwise it gets
    // a single square.
    if (frame && frame->isMaximized()) {
        const int third = max.width() / 3;
        painter.drawRect(max.adjusted(third, 0, 0, -third));
        painter.drawRect(max.adjusted(0, third, -third, 0));
    } else {
        // The rectangle is shrunk by one pixel because a 1-pixel pen draws one pixel past the
        // rectangle's right and bottom edges.
        painter.drawRect(max.adjusted(0, 0, -1, -1));
    }
    const QRect close = GlyphRect(2);
    painter.drawLine(close.topLeft(), close.bottomRight());
    painter.drawLine(close.topRight(), close.bottomLeft());
    painter.restore();
}

void CMyToolBar::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The layout depends on width(), because the last two buttons are pinned to the right edge.
    AdjustLocations();
}

platform::WindowRef CMyToolBar::Target() const
{
    // An explicitly set target takes precedence. Otherwise commands go to the top-level window.
    if (m_target)
        return m_target;
    return platform::WindowRef(static_cast<QObject *>(window()));
}

void CMyToolBar::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    const QPoint p = e->position().toPoint();
    for (int g = 0; g < 3; ++g) {
        if (GlyphRect(g).contains(p))
            return;  // acted on at the release
    }
    const int hit = HitTest(p);
    // Index 0 is not treated as a button: a press on it starts a window move, like a press on
    // empty space.
    if (hit > 0) {
        m_nPressed = hit;
        CToolbarButtonBase &b = *m_buttons[size_t(hit)];
        b.m_nStyle |= TBBS_PRESSED;
        update();
        // A release-time command is armed only for buttons that do not act on press. For an
        // on-press button, it is armed only if the press callback returns false.
        m_bCommandAtRelease = !b.m_bOnPress;
        if (b.m_bOnPress && !(b.m_nStyle & TBBS_DISABLED)) {
            const UINT id = b.m_nID;
            if (m_fnPress)
                m_bCommandAtRelease = !m_fnPress(id, *e);
            else
                platform::SendMessage(Target(), WM_COMMAND, id);
        }
        return;
    }
    // The logo and the empty toolbar are the window's caption.
    if (QWindow *handle = window()->windowHandle())
        handle->startSystemMove();
}

void CMyToolBar::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(e);
    const QPoint p = e->position().toPoint();
    const int pressed = m_nPressed;
    // std::exchange clears the flag, so each press yields at most one release command.
    const bool command = std::exchange(m_bCommandAtRelease, false);
    m_nPressed = -1;
    // The pressed style is cleared first, even when the release lands on a glyph or elsewhere.
    if (CToolbarButtonBase *b = GetButton(pressed)) {
        b->m_nStyle &= ~TBBS_PRESSED;
        update();
    }
    const QWidget *frame = window();
    // Glyphs act on the release position alone, so releasing over one after pressing a button
    // still triggers it.
    if (GlyphRect(2).contains(p)) {
        platform::PostMessage(Target(), WM_SYSCOMMAND, SC_CLOSE);
        return;
    }
    if (GlyphRect(1).contains(p)) {
        platform::PostMessage(Target(), WM_SYSCOMMAND, frame && frame->isMaximized() ? SC_RESTORE : SC_MAXIMIZE);
        return;
    }
    if (GlyphRect(0).contains(p)) {
        platform::PostMessage(Target(), WM_SYSCOMMAND, SC_MINIMIZE);
        return;
    }
    // A button's command at its release on it; dragged off, the press did nothing. The command a
    // button's owner left to the release (the emergency stop's release) is carried out here: the
    // next press, in the same batch of input however busy the program, is judged on what it did.
    const int hit = HitTest(p);
    // A command runs only when the release lands on the same enabled button that was pressed.
    if (hit > 0 && hit == pressed && command && !(m_buttons[size_t(hit)]->m_nStyle & TBBS_DISABLED)) {
        if (m_buttons[size_t(hit)]->m_bOnPress)
            platform::SendMessage(Target(), WM_COMMAND, m_buttons[size_t(hit)]->m_nID);
        else
            platform::PostMessage(Target(), WM_COMMAND, m_buttons[size_t(hit)]->m_nID);
    }
}

void CMyToolBar::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(e);
    // On a button, a double-click counts as another press. Elsewhere it toggles maximise.
    if (HitTest(e->position().toPoint()) > 0)
        return mousePressEvent(e);
    QWidget *frame = window();
    if (frame->isMaximized())
        frame->showNormal();
    else
        frame->showMaximized();
}

void CMyToolBar::mouseMoveEvent(QMouseEvent *e)
{
    const int hot = HitTest(e->position().toPoint());
    // Repaints only when the hot button changes; -1 means none.
    if (hot != m_nHot) {
        m_nHot = hot;
        update();
    }
    QWidget::mouseMoveEvent(e);
}

void CMyToolBar::leaveEvent(QEvent *e)
{
    // Clears the hot state so no button stays highlighted after the mouse leaves the bar.
    if (m_nHot != -1) {
        m_nHot = -1;
        update();
    }
    QWidget::leaveEvent(e);
}

bool CMyToolBar::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const CToolbarButtonBase *b = GetButton(HitTest(help->pos()));
        // Every failing case hides any tip that is still open. A point over no button gives index
        // -1, so GetButton returns null.
        if (!m_bShowToolTips || !b || !b->HasToolTip() || !m_fnToolTip) {
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        const QString text = m_fnToolTip(b->m_nID);
        // Below the bar, never over a button's label: a tip over it would take the click aimed
        // at the button.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(mapToGlobal(QPoint(b->m_rect.left(), height())), text, this, b->m_rect);
        return true;
    }
    return QWidget::event(e);
}

#include "moc_MyToolBar.cpp"
