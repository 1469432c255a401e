/*
 * Shows a frameless balloon tip that does not take focus, for widgets registered with AddTool.
 * RelayEvent, fed by eventFilter, hit-tests the cursor. When the cursor is on a registered tool it
 * stores that tool's icon and text and starts the show timer. When that timer fires, OnTimer sizes
 * a rounded box with a pointer around the text and icon, puts the pointer's point on the cursor,
 * masks the window to that shape and shows it. It then switches to a periodic check timer that
 * hides the tip once another widget is under the cursor. paintEvent rebuilds the same shape from
 * the stored text, icon and font, so the drawing and the mask agree.
 */
#include "controls/InfoTip.h"

#include "platform/CursorQuery.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CInfoTip::CInfoTip(QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint), platform::MessageTarget(this)
{
    // Showing a window with WA_ShowWithoutActivating leaves keyboard focus in the owner window
    // when the tip appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

CInfoTip::~CInfoTip()
{
    m_mapTools.clear();
}

// Re-parents the tip with the same window flags the constructor uses and leaves it hidden. It
// always returns TRUE.
BOOL CInfoTip::Create(QWidget *owner)
{
    setParent(owner, Qt::ToolTip | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    hide();
    return TRUE;
}

void CInfoTip::AddTool(QWidget *tool, const QString &text, const QPixmap &icon)
{
    // A null tool is ignored. Adding the same widget again replaces its text and icon.
    if (tool)
        m_mapTools[tool] = Entry{tool, TipToolInfo{text, icon}};
}

void CInfoTip::RemoveTool(QWidget *tool)
{
    m_mapTools.erase(tool);
}

const CInfoTip::TipToolInfo *CInfoTip::FindTool(QWidget *w)
{
    // The map is keyed by widget address, so the stored tool pointer is checked against the key
    // before the entry is trusted.
    const auto it = m_mapTools.find(w);
    if (it == m_mapTools.end())
        return nullptr;
    if (it->second.tool.data() != w) {
        // The tool was destroyed; another widget may have its address now.
        m_mapTools.erase(it);
        return nullptr;
    }
    return &it->second.info;
}

bool CInfoTip::eventFilter(QObject *watched, QEvent *e)
{
    // Every watched event passes through RelayEvent first. The base class still decides whether
    // the event is filtered.
    RelayEvent(e);
    return QWidget::eventFilter(watched, e);
}

void CInfoTip::RelayEvent(QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::Leave: {
        // Uses the current cursor position rather than the event's coordinates, so events from any
        // watched widget lead to the same decision.
        QWidget *under = platform::WindowFromPoint(platform::GetCursorPos());
        if (under == this)
            break;  // the balloon's own pointer under the cursor changes nothing
        if (!under) {
            if (m_pCurrentTool)
                HideTip();
        } else if (under == m_pCurrentTool.data()) {
            // Resting on the same tool: the tip neither moves nor reschedules.
        } else if (const TipToolInfo *info = FindTool(under)) {
            // Each move onto a different registered tool calls ScheduleShow again with that tool's
            // text.
            m_pCurrentTool = under;
            SetTipIcon(info->hIcon);
            ScheduleShow(info->strText);
        } else {
            HideTip();
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto button = static_cast<QMouseEvent *>(e)->button();
        // Only the left, right and middle buttons dismiss the tip.
        if (button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton)
            HideTip();
        break;
    }
    default:
        break;
    }
}

void CInfoTip::HideTip()
{
    // Clearing the current tool means that returning to the same tool schedules the tip again.
    KillTimer(kShowTimer);
    hide();
    m_pCurrentTool = nullptr;
}

void CInfoTip::ScheduleShow(const QString &text)
{
    // This position is overwritten in OnTimer, which places the tip where the cursor is when it
    // shows.
    m_ptCursor = platform::GetCursorPos();
    m_strText = text;
    SetTimer(kShowTimer, static_cast<UINT>(m_nShowDelay));
}

void CInfoTip::SetTipIcon(const QPixmap &icon)
{
    m_hIcon = icon;
    // A null icon gets a zero size, which BuildBalloonRegion treats as no icon.
    m_sizeIcon = icon.isNull() ? QSize(0, 0) : icon.size();
    if (isVisible())
        repaint();
}

const QFont &CInfoTip::TipFont() const
{
    // A font set in m_pFont overrides the widget's own font for both measuring and drawing.
    return m_pFont ? *m_pFont : font();
}

// Joins a W by H rounded box to a triangle whose base runs at y = H - 10, from x = W - 37 to W -
// 12, inside the box. Its point is at (W - 12, H + 15), 15 pixels below the box.
QPainterPath CInfoTip::BalloonPath(int W, int H)
{
    QPainterPath box;
    box.addRoundedRect(QRectF(0, 0, W, H), 6, 5);
    QPainterPath pointer;
    pointer.moveTo(W - 12, H - 10);
    pointer.lineTo(W - 12, H + 15);
    pointer.lineTo(W - 37, H - 10);
    pointer.closeSubpath();
    return box.united(pointer);
}

CInfoTip::Balloon CInfoTip::BuildBalloonRegion(const QFont &font, const QString &text, const QSize &icon)
{
    const QFontMetrics fm(font);
    const QRect measured = fm.boundingRect(QRect(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    Balloon b;
    // Pads the text by 24 across and 20 down. For example, text measuring 100 by 14 gives W = 124
    // and H = 34, and a 16 by 16 icon then adds 21 to W.
    b.W = measured.width() + 24;
    b.H = measured.height() + 20;
    if (icon.width() > 0 && icon.height() > 0) {
        b.W += icon.width() + 5;
        if (b.H < icon.height())
            b.H = icon.height();
    }
    b.region = QRegion(BalloonPath(b.W, b.H).toFillPolygon().toPolygon());
    // The window is 25 pixels taller than the box, so it holds the pointer, which reaches 15
    // pixels below.
    b.window = QSize(b.W, b.H + 25);
    return b;
}

void CInfoTip::OnTimer(UINT_PTR id)
{
    if (id == kShowTimer) {
        // The size is taken at show time, so the text, icon and font stored by the latest
        // ScheduleShow and SetTipIcon apply.
        const Balloon b = BuildBalloonRegion(TipFont(), m_strText, m_sizeIcon);
        m_ptCursor = platform::GetCursorPos();
        // The pointer's point, at (W - 12, H + 15) in the window, lands on the cursor.
        setGeometry(m_ptCursor.x() - b.W + 12, m_ptCursor.y() - (b.H + 25) + 10, b.W, b.H + 25);
        setMask(b.region);
        show();
        raise();
        update();
        // The show timer is stopped here so it fires once, and the check timer takes over.
        KillTimer(kShowTimer);
        SetTimer(kCheckTimer, static_cast<UINT>(m_nCheckPeriod));
    } else if (id == kCheckTimer) {
        QWidget *under = platform::WindowFromPoint(platform::GetCursorPos());
        // With no widget under the cursor the tip stays up. Only another widget, other than the
        // tip and the current tool, hides it.
        if (under && under != this && under != m_pCurrentTool.data()) {
            hide();
            m_pCurrentTool = nullptr;
        }
    }
}

void CInfoTip::paintEvent(QPaintEvent *)
{
    const Balloon b = BuildBalloonRegion(TipFont(), m_strText, m_sizeIcon);
    QPainter p(this);
    // Clipping to the same region as the window mask keeps the strokes inside the visible shape.
    p.setClipRegion(b.region);
    const QPainterPath path = BalloonPath(b.W, b.H);
    const QPalette &pal = palette();
    p.fillPath(path, pal.color(QPalette::Base));
    // Strokes are centred on the outline: twice the width gives the width inside.
    p.strokePath(path, QPen(pal.color(QPalette::Midlight), 6));
    p.strokePath(path, QPen(pal.color(QPalette::WindowText), 2));

    // The text starts 12 pixels in, half the 24 of horizontal padding. An icon moves it right by
    // the icon's width plus the 5-pixel gap that BuildBalloonRegion added.
    int left = 12;
    if (!m_hIcon.isNull()) {
        p.drawPixmap(QRect(QPoint(12, 10), m_sizeIcon), m_hIcon);
        left += m_sizeIcon.width() + 5;
    }
    p.setFont(TipFont());
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(rect().adjusted(left, 10, 0, 0), Qt::AlignLeft | Qt::AlignTop, m_strText);
}

#include "moc_InfoTip.cpp"
