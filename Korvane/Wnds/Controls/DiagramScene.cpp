/*
 * Provides a small diagram model on top of QGraphicsScene. Text runs measure, wrap and draw
 * themselves with a font built from their format. Shapes paint a filled, outlined body of one of
 * four kinds, with an offset shadow and their text runs inside their rectangle. Connectors draw a
 * polyline that can end in an arrowhead. The scene keeps its own lists of shapes and connectors,
 * gives each one an id from a counter the two lists share, adds it to the graphics scene, and
 * deletes it when it is removed.
 */
#include "DiagramScene.h"

#include "DiagramStyle.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

using namespace diagram_style;

// ---- text ---------------------------------------------------------------------------------

QFont DiagramTextFormat::ToFont() const
{
    // Starting from the application font lets everything not set below follow the platform
    // default; an empty family keeps the default family.
    QFont f = QApplication::font();
    if (!family.isEmpty())
        f.setFamily(family);
    // A size of zero or less counts as unset and falls back to kBlockFontPixelSize; any other size
    // is rounded, so 11.6 gives a 12-pixel font.
    f.setPixelSize(size > 0.0 ? qRound(size) : kBlockFontPixelSize);
    // Clamping to 1..1000, the range QFont accepts for weights, keeps a zero or out-of-range
    // weight away from setWeight.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    return f;
}

QSizeF DiagramText::Measure() const
{
    // The width is that of the widest line and the height is line spacing times line count, so
    // "ab\ncdef" measures as the advance of "cdef" by two line spacings; an empty text still
    // counts as one line, because split returns one empty string.
    const QFontMetricsF fm(m_format.ToFont());
    const QStringList lines = m_text.split(u'\n');
    double width = 0.0;
    for (const QString &l : lines)
        width = std::max(width, fm.horizontalAdvance(l));
    return QSizeF(width, fm.lineSpacing() * lines.size());
}

void DiagramText::Draw(QPainter *p, const QRectF &rect, const QRectF &clip) const
{
    if (m_text.isEmpty())
        return;
    p->save();
    // Intersecting keeps any clip the caller already set and only narrows it, so the text cannot
    // spill past the given area.
    p->setClipRect(clip, Qt::IntersectClip);
    p->setFont(m_format.ToFont());
    p->setPen(m_colour);
    int flags = 0;
    // Leading maps to left or top and trailing to right or bottom; any other value centres the
    // text on that axis.
    flags |= m_format.hAlign == kAlignLeading ? Qt::AlignLeft
             : m_format.hAlign == kAlignTrailing ? Qt::AlignRight
                                                : Qt::AlignHCenter;
    flags |= m_format.vAlign == kAlignLeading ? Qt::AlignTop
             : m_format.vAlign == kAlignTrailing ? Qt::AlignBottom
                                                : Qt::AlignVCenter;
    p->drawText(rect, flags, m_text);
    p->restore();
}

// Greedy word wrap, applied to each existing line: lines already within the width stay untouched,
// and longer ones are broken between words.
void DiagramText::WrapTo(double width)
{
    const QFontMetricsF fm(m_format.ToFont());
    QStringList out;
    for (const QString &line : m_text.split(u'\n')) {
        if (fm.horizontalAdvance(line) <= width) {
            out << line;
            continue;
        }
        // The leading spaces are counted so they can be repeated as an indent on every wrapped
        // piece; the words are split only after them.
        qsizetype lead = 0;
        while (lead < line.size() && line[lead] == u' ')
            ++lead;
        const QString prefix = line.left(lead);
        QString piece;
        for (const QString &word : line.mid(lead).split(u' ', Qt::SkipEmptyParts)) {
            const QString longer = piece.isEmpty() ? word : piece + u' ' + word;
            // A word starts a new piece only when the current piece is non-empty, so a single word
            // wider than the width still gets a line of its own. For example, a width of 50 with
            // words 30 wide each gives one word per line.
            if (!piece.isEmpty() && fm.horizontalAdvance(prefix + longer) > width) {
                out << prefix + piece;
                piece = word;
            } else {
                piece = longer;
            }
        }
        // This flushes the last piece; a too-wide line made only of spaces comes out as just its
        // prefix.
        out << prefix + piece;
    }
    // Runs of several spaces inside a wrapped line come back as one space, because the words were
    // split with empty parts skipped.
    m_text = out.join(u'\n');
}

// ---- shape --------------------------------------------------------------------------------

DiagramShape::DiagramShape() : m_dblLineThickness(kLineThickness)
{
    setZValue(kShapeZ);
}

DiagramShape::DiagramShape(const QRectF &rect, const QColor &fill, const QColor &outline,
                           int kind, const QColor &shadow)
    : m_dblLineThickness(kLineThickness), m_rect(rect), m_fill(fill), m_outline(outline),
      m_shadow(shadow), m_nKind(kind)
{
    setZValue(kShapeZ);
}

DiagramShape::~DiagramShape() = default;

void DiagramShape::SetRect(const QRectF &rect)
{
    // An equal rect returns early, so a call that changes nothing fires no geometry change and no
    // OnRectChanged.
    if (rect == m_rect)
        return;
    const QRectF old = m_rect;
    // prepareGeometryChange has to come before m_rect changes, because boundingRect is derived
    // from it and the scene must drop its old bounds first.
    prepareGeometryChange();
    m_rect = rect;
    OnRectChanged(old);
}

// Each new run gets a fresh format with only the weight set, so its size stays unset and ToFont
// uses the block font size.
void DiagramShape::AddTextData(const QString &text, const QColor &colour)
{
    m_texts.append(DiagramText(text, colour));
    DiagramTextFormat f;
    f.weight = kBlockFontWeight;
    m_texts.last().SetTextFormat(f);
}

DiagramText *DiagramShape::GetTextData(int i)
{
    // An out-of-range index gives null; the returned pointer points into m_texts and lasts only
    // until that list changes.
    return i >= 0 && i < m_texts.size() ? &m_texts[i] : nullptr;
}

const DiagramText *DiagramShape::GetTextData(int i) const
{
    return i >= 0 && i < m_texts.size() ? &m_texts[i] : nullptr;
}

// The ports are the midpoints of the rect's edges; any other port number gives the centre.
QPointF DiagramShape::UseConnectionPort(int port) const
{
    const QRectF r = m_rect;
    switch (port) {
    case kPortLeft: return QPointF(r.left(), r.center().y());
    case kPortRight: return QPointF(r.right(), r.center().y());
    case kPortTop: return QPointF(r.center().x(), r.top());
    case kPortBottom: return QPointF(r.center().x(), r.bottom());
    default: return r.center();
    }
}

// prepareGeometryChange comes first because boundingRect scales the shadow and pen padding by
// these ratios; the shape is marked dirty without a repaint being scheduled.
void DiagramShape::SetScaleRatio(double x, double y)
{
    prepareGeometryChange();
    m_scaleX = x;
    m_scaleY = y;
    SetDirty(true, false);
}

double DiagramShape::Scale() const
{
    // A non-uniform scale uses the mean, so 1.0 and 2.0 give 1.5, for sizes that have a single
    // value, such as the pen width.
    return m_scaleX == m_scaleY ? m_scaleX : (m_scaleX + m_scaleY) / 2.0;
}

void DiagramShape::SetDirty(bool dirty, bool redraw)
{
    m_bDirty = dirty;
    if (redraw)
        update();
}

DiagramScene *DiagramShape::Container() const
{
    // Null when the shape is in no scene, or when its scene is not a DiagramScene.
    return qobject_cast<DiagramScene *>(scene());
}

QRectF DiagramShape::boundingRect() const
{
    // The rect grows by the scaled pen width on every side and by the shadow offset on the right
    // and bottom, so the stroke and the shadow lie inside the repainted area. For example,
    // thickness 1, scale 1 and depth 3 turn a 100x50 rect into 105x55, starting 1 unit up and to
    // the left.
    const double pad = m_dblLineThickness * Scale();
    return m_rect.adjusted(-pad, -pad, kShadowDepth * m_scaleX + pad, kShadowDepth * m_scaleY + pad);
}

void DiagramShape::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *)
{
    p->setRenderHint(QPainter::Antialiasing, true);
    OnDraw(p, boundingRect());
}

void DiagramShape::OnDraw(QPainter *p, const QRectF &clip)
{
    // The body and its shadow go down first and the text on top; the dirty flag is cleared only
    // after both are drawn.
    DrawBody(p, kShadowDepth);
    DrawTextData(p, clip);
    m_bDirty = false;
}

void DiagramShape::DrawBody(QPainter *p, double depth) const
{
    const double s = Scale();
    // A single lambda builds the outline, so the shadow, drawn from an offset rect, has exactly
    // the body's shape.
    auto bodyPath = [this](const QRectF &r) {
        QPainterPath path;
        switch (m_nKind) {
        case kBox:
            path.addRoundedRect(r, kBoxCornerRadius * m_scaleX, kBoxCornerRadius * m_scaleY);
            break;
        case kEllipse:
            path.addEllipse(r);
            break;
        case kRoundEnds: {
            // A radius of half the shorter side turns the short ends into semicircles; a square
            // gives a circle.
            const double radius = std::min(r.width(), r.height()) / 2.0;
            path.addRoundedRect(r, radius, radius);
            break;
        }
        case kRect:
            path.addRect(r);
            break;
        default:
            break;
        }
        return path;
    };
    const QPainterPath body = bodyPath(m_rect);
    // An unknown kind gives an empty path, and then nothing is drawn, not even the shadow.
    if (body.isEmpty())
        return;
    if (depth > 0.0)
        p->fillPath(bodyPath(m_rect.translated(depth * m_scaleX, depth * m_scaleY)), m_shadow);
    p->fillPath(body, m_fill);
    // The pen width follows the mean scale, which matches the padding in boundingRect.
    QPen pen(m_outline, m_dblLineThickness * s);
    p->strokePath(body, pen);
}

void DiagramShape::WrapTextData()
{
    // On one line if it fits, else on more; failing both, a pixel smaller each time, down to a
    // size still read easily.
    constexpr double kSmallest = 9.0;
    for (DiagramText &t : m_texts) {
        const QString text = t.Text();
        DiagramTextFormat format = t.GetTextFormat();
        // An unset size starts from the block font size, so the loop has a number to count down
        // from.
        const double size = format.size > 0.0 ? format.size : double(kBlockFontPixelSize);
        auto fits = [this](const DiagramText &d) {
            const QSizeF need = d.Measure();
            return need.width() <= m_rect.width() && need.height() <= m_rect.height();
        };
        for (double s = size; s >= kSmallest; s -= 1.0) {
            // At the starting size the stored size is kept, which may be unset; each smaller step
            // sets an explicit size. A start of 12 tries 12, then 11, 10 and 9.
            format.size = s == size ? t.GetTextFormat().size : s;
            DiagramText candidate(text, t.Colour());
            candidate.SetTextFormat(format);
            // The candidate is measured unwrapped first; only if that does not fit is it wrapped
            // to the rect width and measured again.
            if (!fits(candidate)) {
                candidate.WrapTo(m_rect.width());
                // On the last step allowed, the wrapped candidate is taken even if it still
                // overflows; a start size below kSmallest never enters the loop and leaves the
                // text as it was.
                if (!fits(candidate) && s - 1.0 >= kSmallest)
                    continue;
            }
            t = candidate;
            break;
        }
    }
}

void DiagramShape::DrawTextData(QPainter *p, const QRectF &clip)
{
    for (DiagramText &t : m_texts) {
        // The size is measured again at every paint, so it matches the current text and format,
        // including after WrapTextData.
        t.SetSize(t.Measure());
        t.Draw(p, m_rect, clip);
    }
}

// ---- connector ----------------------------------------------------------------------------

DiagramConnector::DiagramConnector()
{
    setZValue(kConnectorZ);
}

void DiagramConnector::Connect(const QPointF &start, const QPointF &end)
{
    prepareGeometryChange();
    // This replaces any earlier route with a two-point line; prepareGeometryChange comes first
    // because the bounds follow the points.
    m_points = {start, end};
}

void DiagramConnector::InsertPoint(int index, const QPointF &pt)
{
    prepareGeometryChange();
    // The index is clamped, so a negative index prepends and one past the end appends.
    m_points.insert(std::clamp<qsizetype>(index, 0, m_points.size()), pt);
}

QRectF DiagramConnector::boundingRect() const
{
    QRectF r;
    for (const QPointF &pt : m_points)
        r = r.united(QRectF(pt, QSizeF(0.0, 0.0)));
    const double pad = kArrowLength + kConnectorWidth;
    // The padding of arrow length plus line width keeps the arrowhead and the pen inside the
    // bounds.
    return r.normalized().adjusted(-pad, -pad, pad, pad);
}

void DiagramConnector::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *)
{
    // A connector with fewer than two points draws nothing.
    if (m_points.size() < 2)
        return;
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(QPen(kConnectorColour, kConnectorWidth));
    p->drawPolyline(m_points.constData(), static_cast<int>(m_points.size()));
    // Zero means no arrowhead; any other value draws one at the last point.
    if (m_nEndArrow == 0)
        return;
    const QPointF tip = m_points.last();
    const QPointF from = m_points[m_points.size() - 2];
    const QLineF dir(tip, from);
    // When the last two points coincide the direction has zero length, so no head is drawn and the
    // division below never sees zero.
    if (dir.length() <= 0.0)
        return;
    // The unit vector back along the last segment and its perpendicular place the triangle's base
    // kArrowLength behind the tip, 2 x kArrowHalfWidth wide, so a segment heading right ends in a
    // head pointing right.
    const QPointF unit = (from - tip) / dir.length();
    const QPointF normal(-unit.y(), unit.x());
    const QPointF base = tip + unit * kArrowLength;
    const QPointF head[3] = {tip, base + normal * kArrowHalfWidth, base - normal * kArrowHalfWidth};
    p->setBrush(kConnectorColour);
    p->drawPolygon(head, 3);
}

// ---- scene --------------------------------------------------------------------------------

DiagramScene::DiagramScene(QObject *parent) : QGraphicsScene(parent)
{
    setBackgroundBrush(kDiagramBackground);
}

DiagramScene::~DiagramScene()
{
    // Connectors and shapes go before the scene's own teardown, so that shapes with hosted
    // controls delete them while the scene still stands.
    RemoveAllConnectors(false);
    // Each Remove takes the last shape out of the graphics scene and deletes it, until none are
    // left.
    while (!m_items.isEmpty())
        Remove(m_items.last()->GetItemID(), false);
}

DiagramItemId DiagramScene::NextId()
{
    // Ids restart once both lists are empty; otherwise they only grow, and 0 is never handed out,
    // so it stays free as the failure result of AddItem and AddConnector.
    if (m_items.isEmpty() && m_connectors.isEmpty())
        m_lastId = 0;
    return ++m_lastId;
}

DiagramItemId DiagramScene::AddItem(DiagramShape *shape, bool autoDestroy)
{
    // Only owning insertion is supported: the scene deletes every item it was given.
    Q_ASSERT(autoDestroy);
    Q_UNUSED(autoDestroy);
    if (!shape)
        return 0;
    // The id is set before the shape joins the scene, so OnAddToContainer already sees it.
    shape->m_itemId = NextId();
    m_items.append(shape);
    addItem(shape);
    shape->OnAddToContainer(this);
    return shape->m_itemId;
}

DiagramItemId DiagramScene::AddConnector(DiagramConnector *connector, bool autoDestroy)
{
    Q_ASSERT(autoDestroy);
    Q_UNUSED(autoDestroy);
    if (!connector)
        return 0;
    connector->m_itemId = NextId();
    m_connectors.append(connector);
    addItem(connector);
    return connector->m_itemId;
}

DiagramShape *DiagramScene::GetAt(int i) const
{
    return i >= 0 && i < m_items.size() ? m_items[i] : nullptr;
}

DiagramShape *DiagramScene::GetItem(DiagramItemId id) const
{
    // A linear search by id; connectors share the id counter but are not searched here.
    for (DiagramShape *s : m_items)
        if (s->GetItemID() == id)
            return s;
    return nullptr;
}

DiagramConnector *DiagramScene::GetConnectorAt(int i) const
{
    return i >= 0 && i < m_connectors.size() ? m_connectors[i] : nullptr;
}

bool DiagramScene::Remove(DiagramItemId id, bool redraw)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->GetItemID() == id) {
            // takeAt drops the shape from the list and removeItem detaches it from the graphics
            // scene before it is deleted, so neither keeps a pointer to freed memory.
            DiagramShape *s = m_items.takeAt(i);
            removeItem(s);
            delete s;
            if (redraw)
                update();
            return true;
        }
    }
    return false;
}

void DiagramScene::RemoveAllConnectors(bool redraw)
{
    // std::as_const keeps the list from detaching while it is iterated; the list is cleared only
    // after every connector is deleted.
    for (DiagramConnector *c : std::as_const(m_connectors)) {
        removeItem(c);
        delete c;
    }
    m_connectors.clear();
    if (redraw)
        update();
}

void DiagramScene::SetFillBrush(const QColor &c)
{
    setBackgroundBrush(c);
}

#include "moc_DiagramScene.cpp"
