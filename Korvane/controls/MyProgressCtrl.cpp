/*
 * A Qt widget drawn as a progress bar, driven either by SetRange/SetPos or by progress-bar
 * messages through WindowProc. Each setter clamps the position into the range and schedules a
 * repaint. paintEvent and PaintedText both derive from the shared Fraction helper, so the bar
 * length and the percent text agree.
 */
#include "MyProgressCtrl.h"

#include "platform/ColorRef.h"

#include <QPainter>

#include <algorithm>

namespace {

// Fraction of the range done, 0..1; an empty or inverted range counts as nothing done.
double Fraction(int lower, int upper, int pos)
{
    // A zero-width or inverted range, e.g. 10..10, would divide by zero or flip the sign.
    if (upper <= lower)
        return 0.0;
    const double f = (static_cast<double>(pos) - lower) / (static_cast<double>(upper) - lower);
    return std::clamp(f, 0.0, 1.0);
}

}

CMyProgressCtrl::CMyProgressCtrl(QWidget *parent, bool captionStyle)
    : QWidget(parent), MessageTarget(this), m_bCaptionStyle(captionStyle)
{
}

void CMyProgressCtrl::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    // Bounds may come in either order; with 0..50, a position of 80 becomes 50.
    m_nPos = std::clamp(m_nPos, std::min(lower, upper), std::max(lower, upper));
    update();
}

void CMyProgressCtrl::GetRange(int &lower, int &upper) const
{
    lower = m_nLower;
    upper = m_nUpper;
}

int CMyProgressCtrl::SetPos(int pos)
{
    const int old = m_nPos;
    // Returns the previous position, which PBM_SETPOS and PBM_DELTAPOS pass back as their result.
    m_nPos = std::clamp(pos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
    if (m_nPos != old)
        update();
    return old;
}

void CMyProgressCtrl::SetWindowText(const QString &text)
{
    setWindowTitle(text);
    update();
}

int CMyProgressCtrl::Percent(int lower, int upper, int pos)
{
    // Truncates: 199 of 0..200 is 99.5 and shows 99, so 100% appears only at the top of the range.
    return static_cast<int>(Fraction(lower, upper, pos) * 100.0);
}

int CMyProgressCtrl::BarWidth(int lower, int upper, int pos, int width)
{
    return static_cast<int>(Fraction(lower, upper, pos) * width);
}

QString CMyProgressCtrl::PaintedText() const
{
    const QString percent = QStringLiteral("%1%").arg(Percent(m_nLower, m_nUpper, m_nPos));
    if (m_bCaptionStyle && !windowTitle().isEmpty())
        return windowTitle() + QLatin1Char(' ') + percent;
    return percent;
}

LRESULT CMyProgressCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case PBM_SETRANGE: {
        // Returns the previous bounds packed with lower in the low word and upper in the high
        // word; each is cut to 16 bits.
        const LRESULT old = (m_nLower & 0xFFFF) | ((m_nUpper & 0xFFFF) << 16);
        SetRange(static_cast<int>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF));
        return old;
    }
    case PBM_SETRANGE32: {
        const LRESULT old = (m_nLower & 0xFFFF) | ((m_nUpper & 0xFFFF) << 16);
        SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
        return old;
    }
    case PBM_SETPOS: return SetPos(static_cast<int>(wParam));
    case PBM_DELTAPOS: return SetPos(m_nPos + static_cast<int>(wParam));
    case PBM_GETPOS: return m_nPos;
    // A nonzero wParam asks for the lower bound, zero for the upper.
    case PBM_GETRANGE: return wParam ? m_nLower : m_nUpper;
    default: return MessageTarget::WindowProc(msg, wParam, lParam);
    }
}

void CMyProgressCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect client = rect();
    p.fillRect(client, palette().color(QPalette::Button));
    // 50 of 0..200 on a 300-pixel widget gives 75; a width of 0 draws no bar.
    const int bar = BarWidth(m_nLower, m_nUpper, m_nPos, client.width());
    if (bar > 0)
        p.fillRect(QRect(client.left(), client.top(), bar, client.height()), platform::ColorFromRef(RGB(128, 128, 255)));
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(12);
    p.setFont(f);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, PaintedText());
}

#include "moc_MyProgressCtrl.cpp"
