/*
 * Free functions for the scope view's geometry: the plot and bit-row rectangles from the client
 * size and axis counts, mapping between sample/value coordinates and plot pixels, fitting axis
 * labels, grid lines and ticks, zoom rectangles, grid alignment across axes, square-wave corner
 * points and cursor placement and dragging. None of them keeps state, so callers pass the plot
 * rectangle and the window each time. Span and NonZero stand in for zero spans and sizes, so a
 * collapsed window or plot maps as one unit instead of dividing by zero.
 */
#include "Wnds/scope/VScopeGeometry.h"

#include <algorithm>
#include <cmath>

namespace vscope {

namespace {

// A span of zero maps as one unit, so that no mapping divides by zero.
double Span(double a, double b)
{
    const double s = b - a;
    return s == 0 ? 1.0 : s;
}

int NonZero(int v) { return v == 0 ? 1 : v; }

// Grid loops never run longer than this, whatever the window and the step.
constexpr int kMaxLines = 4096;

// Rounds the quotient up, since C++ division truncates toward zero: CeilDiv(7, 2) is 4 and
// CeilDiv(-7, 2) is -3. The divisor must not be zero.
long long CeilDiv(long long a, long long b)
{
    const long long q = a / b;
    return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}

}

Rect Rect::Normalized() const
{
    return Rect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

int HalfUp(double v)
{
    // Far-off points (a trace scaled far out of view) stay representable as pixels.
    constexpr double kFar = 1e8;
    // A NaN also fails this comparison and lands on the lower bound.
    if (!(v > -kFar))
        return static_cast<int>(-kFar);
    if (v > kFar)
        return static_cast<int>(kFar);
    return static_cast<int>(v + 0.5);
}

// Each axis column takes 80 pixels, and a side with no axis keeps 15. Bit rows take 20 pixels
// each, plus 50 under the plot. Rows force at least one left column so their names fit. For cx
// 800, cy 600, one left axis and two rows: the plot runs from 30 to 510 and the bits from 545 to
// 590.
Layout CalcLayout(int cx, int cy, int nLeft, int nRight, int nRows, int rowNameWidth)
{
    Layout l;
    if (nRows > 0 && nLeft == 0)
        nLeft = 1;
    Rect &p = l.plot;
    p.left = nLeft == 0 ? 15 : 80 * nLeft;
    if (nRows > 0)
        p.left = std::max(p.left, rowNameWidth + 12);
    p.right = nRight == 0 ? cx - 15 : cx - 80 * nRight;
    p.top = 30;
    p.bottom = nRows > 0 ? cy - 20 * nRows - 50 : cy - 30;
    const int h = p.bottom - p.top;
    if (h / 10 < 6) {
        // Fewer than ten rows of 6 pixels: fewer divisions of 6 pixels, never fewer than one;
        // a plot too low for one division stays empty.
        l.extraYDivs = std::max(h / 6 - 10, -9);
        p.bottom = h < 6 ? p.top : 30 + 6 * (10 + l.extraYDivs);
    }
    // Trims the height to a multiple of ten, so ten divisions fall on whole pixels.
    p.bottom -= (p.bottom - p.top) % 10;
    if (nRows > 0)
        l.bits = Rect{p.left, cy - 20 * nRows - 15, p.right, cy - 10};
    return l;
}

QRect TimeLabelBox(int x, int top, int textWidth, int height, int cx)
{
    // The box is at least 60 pixels wide and centred on x. It is pushed left to end at cx, then
    // clamped at 0, so the left edge wins when the window is narrower than the box.
    const int w = std::max(textWidth + 4, 60);
    int left = x - w / 2;
    if (left + w > cx)
        left = cx - w;
    left = std::max(left, 0);
    return QRect(left, top, w, height);
}

int CalcExtraXDivs(int cx, int nLeft, int nRight)
{
    const int bare = (nLeft == 0 ? 15 : 0) + (nRight == 0 ? 15 : 0);
    const int spare = 80 * (2 - nLeft) + 80 * (2 - nRight) - bare;
    const int d = (cx - 320) / 10;
    // The spare width of absent axis columns is split into divisions as wide as the
    // 320-pixel-margin case. For cx 820 with one left axis: spare is 225, d is 50, so there are 4
    // extra divisions. When d falls under 6, divisions of 6 pixels are counted instead. The -9
    // floor keeps one division.
    const int extra = d >= 6 ? spare / d : (cx - 80 * nLeft - 80 * nRight - bare) / 6 - 10;
    return std::max(extra, -9);
}

QPoint ValueToPoint(const Rect &plot, int x0, int x1, int y0, int y1, int x, int y)
{
    return ValueToPointD(plot, x0, x1, y0, y1, x, y);
}

// X grows rightward from plot.left and y upward from plot.bottom. With a plot 700 wide at left 80
// and a window of 0..1000, sample 500 maps to pixel 430.
QPoint ValueToPointD(const Rect &plot, double x0, double x1, double y0, double y1, double x, double y)
{
    return QPoint(plot.left + HalfUp((x - x0) * plot.Width() / Span(x0, x1)),
                  plot.bottom - HalfUp((y - y0) * plot.Height() / Span(y0, y1)));
}

QPoint PointToValue(const Rect &plot, int x0, int x1, int y0, int y1, int px, int py)
{
    return QPoint(x0 + HalfUp(static_cast<double>(px - plot.left) * (x1 - x0) / NonZero(plot.Width())),
                  y0 + HalfUp(static_cast<double>(plot.bottom - py) * (y1 - y0) / NonZero(plot.Height())));
}

QPointF PointToValueD(const Rect &plot, double x0, double x1, double y0, double y1, int px, int py)
{
    return QPointF(SampleAtX(plot, x0, x1, px), ValueAtY(plot, y0, y1, py));
}

double ValueAtY(const Rect &plot, double lo, double hi, int y)
{
    return lo + (hi - lo) * (plot.bottom - y) / NonZero(plot.Height());
}

double SampleAtX(const Rect &plot, double first, double last, int x)
{
    return first + (last - first) * (x - plot.left) / NonZero(plot.Width());
}

// Keeps `least` when the step is whole there. Otherwise it starts at three decimals (or least, if
// more) and adds one decimal until the step is whole, within a 1e-6 relative tolerance, up to
// kMostAxisDecimals. A step of 0.25 with least 1 gives 3.
int AxisDecimals(double step, int least)
{
    step = std::fabs(step);
    if (!(step > 0) || !std::isfinite(step))
        return least;
    const auto whole = [step](int decimals) {
        const double scaled = step * std::pow(10.0, decimals);
        return std::fabs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, scaled);
    };
    if (whole(least))
        return least;
    int decimals = std::max(least, 3);
    while (decimals < kMostAxisDecimals && !whole(decimals))
        ++decimals;
    return decimals;
}

QString FormatAxisValue(double v, int decimals)
{
    // Magnitudes of 1e7 and up go straight to exponent form.
    if (std::fabs(v) >= 10000000.0)
        return QString::asprintf("%.5e", v);
    QString text = QString::asprintf("%.*f", std::clamp(decimals, 0, kMostAxisDecimals), v);
    // -0.000: a value a hair below zero is zero all the same.
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0)
        text.remove(0, 1);
    return text;
}

QString FitAxisValue(double v, int decimals, int maxWidth, const std::function<int(const QString &)> &widthOf)
{
    QString text = FormatAxisValue(v, decimals);
    if (widthOf(text) <= maxWidth)
        return text;
    // Fewer decimals are tried first, then exponent forms with 4 down to 0 digits. The last,
    // compacted text is returned even if it is still too wide.
    if (std::fabs(v) < 10000000.0) {
        for (int fewer = std::min(decimals, kMostAxisDecimals) - 1; fewer >= 0; --fewer) {
            text = FormatAxisValue(v, fewer);
            if (widthOf(text) <= maxWidth)
                return text;
        }
    }
    for (int digits = 4; digits >= 0; --digits) {
        text = QString::asprintf("%.*e", digits, v);
        if (widthOf(text) <= maxWidth)
            return text;
    }
    // "-1e+07" as "-1e7": the shortest text that still tells the value.
    text.replace(QLatin1String("e+0"), QLatin1String("e")).replace(QLatin1String("e+"), QLatin1String("e"));
    text.replace(QLatin1String("e-0"), QLatin1String("e-"));
    return text;
}

std::vector<GridLine> PlainTimeGrid(int xFirst, int xLast, int divisions)
{
    std::vector<GridLine> lines;
    divisions = std::max(divisions, 1);
    // A window narrower than the divisions still gets lines, one sample apart.
    const long long step = std::max<long long>((static_cast<long long>(xLast) - xFirst) / divisions, 1);
    // Lines start at the first multiple of step at or after xFirst, and the flag is set on even
    // multiples. For the window 5..105 with 10 divisions, the lines are 10..100, flagged at 20,
    // 40, 60, 80 and 100.
    long long index = CeilDiv(xFirst, step) * step;
    for (int n = 0; n <= divisions && index <= xLast && n < kMaxLines; ++n, index += step)
        lines.push_back(GridLine{static_cast<int>(index), index % (2 * step) == 0});
    return lines;
}

std::vector<GridLine> RollingTimeGrid(int xFirst, int xLast)
{
    std::vector<GridLine> lines;
    const long long step = std::max<long long>((static_cast<long long>(xLast) - xFirst) / 10, 1);
    // Lines sit at xFirst plus whole steps, flagged on odd k. For 0..1000 they run 100..1000, and
    // k 11 breaks out.
    for (int k = 1; k <= 11; ++k) {
        const long long index = xFirst + k * step;
        if (index > xLast)
            break;
        lines.push_back(GridLine{static_cast<int>(index), k % 2 == 1});
    }
    return lines;
}

std::vector<int> PlainValueRows(const Rect &plot, int divisions)
{
    divisions = std::max(divisions, 1);
    // The rounded step may not land the last row exactly on plot.bottom when the height is not a
    // multiple of the divisions.
    const int step = HalfUp(static_cast<double>(plot.Height()) / divisions);
    std::vector<int> rows;
    for (int j = 0; j <= divisions; ++j)
        rows.push_back(plot.top + j * step);
    return rows;
}

std::vector<double> ZoomedTicks(double first, double last, double step, bool whole)
{
    std::vector<double> ticks;
    if (!(step > 0) || !std::isfinite(first) || !std::isfinite(last))
        return ticks;
    double tick = std::ceil(first / step) * step;
    if (whole)
        tick = std::trunc(tick);
    // Rounding can push ceil one step too far, for example when first/step comes out as
    // 3.0000000000000004. This steps back so the tick at the window start is kept.
    if (first + step - tick < 0.000001)
        tick -= step;
    const double end = whole ? std::trunc(last / step) * step : std::floor(last / step) * step;
    for (int k = 0; k < kMaxLines; ++k) {
        const double t = tick + k * step;
        if (t > end + step * 1e-9)
            break;
        ticks.push_back(t);
    }
    return ticks;
}

// Shrinks the plot by 60 pixels across, and proportionally down, split about p so the point under
// the mouse stays put. hitArea 1 zooms x only and 2 zooms y only. With a plot spanning 80..780 and
// p.x 430, the result spans 110..750.
Rect ZoomInRect(const Rect &plot, QPoint p, int hitArea)
{
    Rect r = plot;
    const int w = NonZero(plot.Width());
    const int h = NonZero(plot.Height());
    const int k = 60 * h / w;
    if (hitArea != 2) {
        r.left += (p.x() - plot.left) * 60 / w;
        r.right += (p.x() - plot.right) * 60 / w;
    }
    if (hitArea != 1) {
        r.top += (p.y() - plot.top) * k / h;
        r.bottom -= (plot.bottom - p.y()) * k / h;
    }
    return r;
}

void MapWindow(const Rect &plot, double first, double last, int left, int right, double &outFirst,
               double &outLast)
{
    outFirst = SampleAtX(plot, first, last, left);
    outLast = SampleAtX(plot, first, last, right);
}

void AlignGrids(std::vector<AxisRange> &ranges)
{
    bool haveRef = false;
    double refFraction = 0;
    // Ranges with no full span or no view span are skipped. The first usable range sets where its
    // first grid line sits as a fraction of its view. Each later range is shifted, with its span
    // kept, so its first line sits at the same fraction.
    for (AxisRange &r : ranges) {
        const double step = (r.fullMax - r.fullMin) / 10;
        const double span = r.viewMax - r.viewMin;
        if (!(step > 0) || !(span != 0))
            continue;
        double c = std::ceil(r.viewMin / step) * step;
        if (r.viewMin + step - c < 0.000001)
            c -= step;
        const double offset = c - r.viewMin;
        if (!haveRef) {
            haveRef = true;
            refFraction = offset / span;
            continue;
        }
        const double move = offset - span * refFraction;
        r.viewMin += move;
        r.viewMax += move;
    }
}

void SquareSteps(const std::vector<QPoint> &levels, std::vector<QPoint> &out)
{
    out.clear();
    out.reserve(2 * levels.size());
    for (size_t k = 0; k < levels.size(); ++k) {
        // Where x and y both change, a corner at the new x and the old y is inserted, so the trace
        // steps across and then up or down. The output is at most twice the input.
        if (k > 0 && levels[k].y() != levels[k - 1].y() && levels[k].x() != levels[k - 1].x())
            out.emplace_back(levels[k].x(), levels[k - 1].y());
        out.push_back(levels[k]);
    }
}

void CursorPositions(const Rect &plot, int &x1, int &x2, int &y1, int &y2)
{
    // Places the cursors one tenth in from each edge: 70 pixels for a plot 700 wide.
    const int dx = static_cast<int>(plot.Width() / 10.0 + 0.5);
    const int dy = static_cast<int>(plot.Height() / 10.0 + 0.5);
    x1 = plot.left + dx;
    x2 = plot.right - dx;
    y1 = plot.top + dy;
    y2 = plot.bottom - dy;
}

void DragCursorPair(int &moving, int &other, int target, int lo, int hi, bool locked)
{
    // Unlocked, only the moving cursor goes, clamped into lo..hi. Locked, both move by one delta
    // that is cut so neither leaves the range, which keeps their spacing. With lo 0, hi 100,
    // cursors at 40 and 70 and a target of 90, they end at 70 and 100.
    if (!locked) {
        moving = std::clamp(target, lo, std::max(lo, hi));
        return;
    }
    int delta = target - moving;
    const int high = std::max(moving, other);
    const int low = std::min(moving, other);
    if (high + delta > hi)
        delta = hi - high;
    if (low + delta < lo)
        delta = lo - low;
    moving += delta;
    other += delta;
}

}
