/*
 * Folds dock panes into clickable tabs on a strip along one edge of a main window.
 * CAutoHideToolBar keeps one entry per pane, holding the pane, an optional tab group, the tab
 * button and the tool bar action that shows it. AddPane hides the pane and adds its tab. Clicking
 * the tab calls DockPane, which drops the entry and puts the pane back, either through its group's
 * Redock or straight into the frame at the strip's edge. The strip is visible only while it holds
 * at least one entry, and CAutoHideTab paints its title rotated on a vertical strip.
 */
#include "AutoHideToolBar.h"

#include "TabbedControlBar.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QPainter>

namespace {

// Gives the tool bar area on the same side as a dock edge; the left edge and any other value give
// the left area.
Qt::ToolBarArea ToolBarAreaOf(Qt::DockWidgetArea edge)
{
    switch (edge) {
    case Qt::RightDockWidgetArea: return Qt::RightToolBarArea;
    case Qt::TopDockWidgetArea: return Qt::TopToolBarArea;
    case Qt::BottomDockWidgetArea: return Qt::BottomToolBarArea;
    default: return Qt::LeftToolBarArea;
    }
}

// Left and right strips run vertically; top, bottom and any other value run horizontally.
bool Vertical(Qt::DockWidgetArea edge)
{
    return edge == Qt::LeftDockWidgetArea || edge == Qt::RightDockWidgetArea;
}

}

// ---- CAutoHideTab ---------------------------------------------------------------------------

CAutoHideTab::CAutoHideTab(QDockWidget *pane, Qt::Orientation orientation, QWidget *parent)
    : QAbstractButton(parent), m_pPane(pane), m_orientation(orientation)
{
    // A null pane gives a tab with no text and, below, no title tracking.
    setText(pane ? pane->windowTitle() : QString());
    setObjectName(QStringLiteral("autoHideTab"));
    setCursor(Qt::PointingHandCursor);
    if (pane)
        connect(pane, &QWidget::windowTitleChanged, this, [this](const QString &title) {
            // A new title changes the size hint, so the layout is told before the repaint.
            setText(title);
            updateGeometry();
            update();
        });
}

QSize CAutoHideTab::sizeHint() const
{
    const QFontMetrics fm(font());
    // Measured along the text: its width plus 24 and the font height plus 10, so a 60-pixel text
    // in a 14-pixel font gives 84×24, or 24×84 on a vertical strip.
    const QSize along(fm.horizontalAdvance(text()) + 24, fm.height() + 10);
    return m_orientation == Qt::Vertical ? along.transposed() : along;
}

void CAutoHideTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect().adjusted(1, 1, -1, -1);
    // Crimson while pressed, dark blue otherwise.
    p.fillRect(r, isDown() ? QColor(210, 1, 59) : QColor(36, 54, 78));
    p.setPen(QColor(90, 110, 140));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(QColor(220, 220, 220));
    if (m_orientation == Qt::Vertical) {
        // Read from top to bottom, as the edge runs.
        p.translate(width(), 0);
        // After the origin moves to the top-right corner and turns 90 degrees, the widget's height
        // runs along the text, hence the swapped rectangle.
        p.rotate(90);
        p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, text());
    } else {
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}

// ---- CAutoHideToolBar -----------------------------------------------------------------------

CAutoHideToolBar::CAutoHideToolBar(QMainWindow *frame, Qt::DockWidgetArea edge)
    : QToolBar(frame), m_pFrame(frame), m_edge(edge)
{
    // The edge's number is part of the name, so each edge's strip has a name of its own.
    setObjectName(QStringLiteral("autoHideStrip%1").arg(int(edge)));
    setMovable(false);
    setFloatable(false);
    setOrientation(Vertical(edge) ? Qt::Vertical : Qt::Horizontal);
    // Not one of the tool bars a user switches on and off.
    toggleViewAction()->setVisible(false);
    setStyleSheet(QStringLiteral("QToolBar { background: rgb(16, 32, 56); border: none; spacing: 2px; padding: 1px; }"));
    // Placed in the frame at once but hidden until it holds a pane.
    frame->addToolBar(ToolBarAreaOf(edge), this);
    hide();
}

bool CAutoHideToolBar::Holds(const QDockWidget *pane) const
{
    for (const Entry &e : m_entries)
        if (e.pane == pane)
            return true;
    return false;
}

// Entries whose pane is null are left out.
std::vector<QDockWidget *> CAutoHideToolBar::Panes() const
{
    std::vector<QDockWidget *> panes;
    for (const Entry &e : m_entries)
        if (e.pane)
            panes.push_back(e.pane);
    return panes;
}

CAutoHideTab *CAutoHideToolBar::TabOf(const QDockWidget *pane) const
{
    for (const Entry &e : m_entries)
        if (e.pane == pane)
            return e.tab;
    return nullptr;
}

void CAutoHideToolBar::AddPane(QDockWidget *pane, CTabbedControlBar *group)
{
    // A null pane, or one already held, is ignored, so a pane never has two tabs.
    if (!pane || Holds(pane))
        return;
    Entry entry;
    entry.pane = pane;
    entry.group = group;
    entry.tab = new CAutoHideTab(pane, orientation(), this);
    entry.action = addWidget(entry.tab);
    // The pane is captured by value, so each tab docks back its own pane.
    connect(entry.tab, &QAbstractButton::clicked, this, [this, pane] { DockPane(pane); });
    m_entries.push_back(entry);
    pane->hide();
    UpdateShown();
}

void CAutoHideToolBar::RemovePane(QDockWidget *pane)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->pane != pane)
            continue;
        // deleteLater rather than delete: this runs from DockPane inside the tab's own clicked
        // signal.
        removeAction(it->action);
        it->tab->deleteLater();
        m_entries.erase(it);
        // Only the first match is removed; erase has invalidated the iterator.
        break;
    }
    // Runs even when the pane was not held.
    UpdateShown();
}

void CAutoHideToolBar::DockPane(QDockWidget *pane)
{
    // The group is read before RemovePane erases the entry; being a QPointer, a group that has
    // gone reads null.
    QPointer<CTabbedControlBar> group;
    for (const Entry &e : m_entries)
        if (e.pane == pane)
            group = e.group;
    if (!Holds(pane))
        return;
    RemovePane(pane);
    if (group) {
        // A pane that belongs to a group is placed by the group, not by this strip.
        group->Redock(pane, m_edge);
        return;
    }
    // Added to the frame again only when it floats or is docked at another edge.
    if (m_pFrame->dockWidgetArea(pane) != m_edge || pane->isFloating())
        m_pFrame->addDockWidget(m_edge, pane);
    pane->show();
    pane->raise();
}

void CAutoHideToolBar::UpdateShown()
{
    // The strip hides once its last entry goes.
    setVisible(!m_entries.empty());
}

#include "moc_AutoHideToolBar.cpp"
