/*
 * Draws one series of values as a polyline over horizontal grid lines at each major unit, with
 * right-aligned value labels in an axis strip on the left. PlotRect depends on AxisWidth, which
 * measures the labels that LabelledLines picks. YOf, AxisLabels and paintEvent all read PlotRect,
 * so every position follows the widget's current size, font and range, and nothing is cached
 * between paints.
 */
#include "LineChart.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The axis is never narrower than this, so that a chart of small values keeps its plot where it was.
constexpr int kMinAxisWidth = 48;
// Between a label's right end and the plot.
constexpr int kLabelGap = 4;
constexpr int kMargin = 6;
constexpr int kMaxKeptPoints = 100000;
constexpr int kMaxGridLines = 200;

}

CLineChart::CLineChart(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CLineChart::AddPoint(double value)
{
    // At 100000 stored values the oldest 50000 are dropped in one step, so the buffer stays
    // bounded without shifting on every append.
    if (m_points.size() >= kMaxKeptPoints)
        m_points.remove(0, kMaxKeptPoints / 2);
    m_points.append(value);
}

void CLineChart::ClearPoints()
{
    m_points.clear();
    update();
}

void CLineChart::SetVerticalRange(double lowest, double highest, double majorUnit)
{
    m_dLowest = lowest;
    // An empty or reversed range becomes one unit tall, and a non-positive unit becomes the whole
    // span: (5, 5, 0) gives 5..6 with unit 1, two grid lines and no division by zero in YOf or
    // GridLines.
    m_dHighest = highest > lowest ? highest : lowest + 1;
    m_dMajorUnit = majorUnit > 0 ? majorUnit : (m_dHighest - m_dLowest);
    update();
}

QString CLineChart::LabelText(double value)
{
    return QString::number(value, 'g', 8);
}

QVector<int> CLineChart::LabelledLines() const
{
    // Every n-th line, n the fewest lines whose spacing holds a label and a pixel between two.
    // Only the plot's height decides it, never the axis's width.
    QVector<int> labelled;
    const int lines = int(GridLines().size());
    if (lines == 0)
        return labelled;
    // The plot height is computed as PlotRect does but without calling it, because PlotRect asks
    // AxisWidth, which calls this method, and would recurse.
    const double rowHeight = fontMetrics().height() + 2;
    const double plotHeight = std::max(10, height() - 2 * kMargin);
    const double spacing = plotHeight * m_dMajorUnit / (m_dHighest - m_dLowest);
    const int every = std::max(1, int(std::ceil((rowHeight + 1) / std::max(spacing, 1e-9))));
    for (int i = 0; i < lines; i += every)
        labelled.append(i);
    return labelled;
}

int CLineChart::AxisWidth() const
{
    // As wide as its widest label: a label cut at the left loses its sign or its first digits,
    // and the axis would read another number than the curve's.
    const QVector<double> lines = GridLines();
    const QFontMetrics fm = fontMetrics();
    int widest = 0;
    for (const int i : LabelledLines())
        widest = std::max(widest, fm.horizontalAdvance(LabelText(lines[i])));
    return std::max(kMinAxisWidth, widest + 2 * kLabelGap);
}

QRectF CLineChart::PlotRect() const
{
    const int axis = AxisWidth();
    return QRectF(axis, kMargin, std::max(10, width() - axis - kMargin), std::max(10, height() - 2 * kMargin));
}

double CLineChart::YOf(double value) const
{
    const QRectF plot = PlotRect();
    return plot.bottom() - (value - m_dLowest) / (m_dHighest - m_dLowest) * plot.height();
}

QVector<double> CLineChart::GridLines() const
{
    QVector<double> lines;
    // Truncation drops a partial last step: -100..100 by 20 gives 11 lines, and 0..10 by 3 gives
    // 0, 3, 6, 9.
    const int count = int((m_dHighest - m_dLowest) / m_dMajorUnit);
    for (int i = 0; i <= count && i <= kMaxGridLines; ++i)
        lines.append(m_dLowest + i * m_dMajorUnit);
    return lines;
}

QVector<CLineChart::AxisLabel> CLineChart::AxisLabels() const
{
    const QVector<double> lines = GridLines();
    QVector<AxisLabel> labels;
    const double rowHeight = fontMetrics().height() + 2;
    const double right = PlotRect().left() - kLabelGap;
    for (const int i : LabelledLines()) {
        const double y = YOf(lines[i]);
        AxisLabel label;
        label.value = lines[i];
        label.text = LabelText(lines[i]);
        label.rect = QRectF(0, y - rowHeight / 2, right, rowHeight);
        labels.append(label);
    }
    return labels;
}

void CLineChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 255));
    const QRectF plot = PlotRect();
    auto yOf = [&](double v) { return YOf(v); };

    p.setPen(QColor(220, 220, 220));
    for (const double v : GridLines()) {
        const double y = yOf(v);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    p.setPen(QColor(90, 90, 90));
    for (const AxisLabel &label : AxisLabels())
        p.drawText(label.rect, Qt::AlignRight | Qt::AlignVCenter, label.text);
    p.setPen(QColor(120, 120, 120));
    p.drawRect(plot);

    if (m_points.isEmpty())
        return;
    const int shown = std::max(2, m_nVisiblePoints);
    const int first = std::max(0, int(m_points.size()) - shown);
    // The gap comes from the window size, not the point count, so a partly filled chart grows from
    // the left and a full one ends on the right edge; 120 shown points have 119 gaps.
    const double dx = plot.width() / (shown - 1);
    QPainterPath path;
    for (int i = first; i < m_points.size(); ++i) {
        const double v = std::clamp(m_points[i], m_dLowest, m_dHighest);
        const QPointF pt(plot.left() + (i - first) * dx, yOf(v));
        if (i == first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    // Antialiasing and clipping are set only after the grid, labels and frame, so those are drawn
    // crisp and unclipped.
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(plot);
    p.setPen(QPen(QColor(30, 110, 200), 1.5));
    p.drawPath(path);
}
