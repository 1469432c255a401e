/*
 * Tabs dock panes together in one frame and moves a docked row of panes onto an auto-hide strip.
 * Attach tabs two panes and records both as members. OnPinButton asks the supplied callback for
 * the strip of the pressed pane's edge and hands that edge's eligible panes to it. Redock puts a
 * pane back on an edge and tabs it with a visible member docked there. Whether a pane may
 * auto-hide is a dynamic property on the pane itself, false until set.
 */
#include "TabbedControlBar.h"

#include "AutoHideToolBar.h"

#include <QDockWidget>
#include <QMainWindow>

namespace {
// Dynamic property name on each QDockWidget; a pane without it reads as false.
const char *const kAllowsAutoHide = "korvaneAllowsAutoHide";
}

CTabbedControlBar::CTabbedControlBar(QMainWindow *frame, std::function<CAutoHideToolBar *(Qt::DockWidgetArea)> stripFor)
    : QObject(frame), m_pFrame(frame), m_fnStripFor(std::move(stripFor))
{
}

bool CTabbedControlBar::AllowsAutoHide(const QDockWidget *pane)
{
    return pane && pane->property(kAllowsAutoHide).toBool();
}

void CTabbedControlBar::SetAllowsAutoHide(QDockWidget *pane, bool allow)
{
    if (pane)
        pane->setProperty(kAllowsAutoHide, allow);
}

bool CTabbedControlBar::Contains(const QDockWidget *pane) const
{
    for (const auto &m : m_members)
        if (m == pane)
            return true;
    return false;
}

void CTabbedControlBar::Attach(QDockWidget *first, QDockWidget *pane)
{
    m_pFrame->tabifyDockWidget(first, pane);
    // Each pane is recorded at most once, so repeated attaches leave no duplicates.
    for (QDockWidget *p : {first, pane})
        if (!Contains(p))
            m_members.emplace_back(p);
}

std::vector<QDockWidget *> CTabbedControlBar::OnPinButton(QDockWidget *pane)
{
    std::vector<QDockWidget *> hidden;
    // A floating or hidden pane has no docked row to pin; the empty list tells the caller nothing
    // moved.
    if (!pane || !AllowsAutoHide(pane) || pane->isFloating() || pane->isHidden())
        return hidden;
    const Qt::DockWidgetArea edge = m_pFrame->dockWidgetArea(pane);
    CAutoHideToolBar *strip = m_fnStripFor ? m_fnStripFor(edge) : nullptr;
    if (!strip)
        return hidden;
    // The row: every pane docked in the same area, tabbed or side by side.
    for (QDockWidget *d : m_pFrame->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly)) {
        if (d->isHidden() || d->isFloating() || m_pFrame->dockWidgetArea(d) != edge || !AllowsAutoHide(d))
            continue;
        hidden.push_back(d);
    }
    // Painting is held off while panes move to the strip, so the frame redraws once afterwards.
    m_pFrame->setUpdatesEnabled(false);
    for (QDockWidget *d : hidden)
        strip->AddPane(d, Contains(d) ? this : nullptr);
    m_pFrame->setUpdatesEnabled(true);
    m_pFrame->update();
    return hidden;
}

void CTabbedControlBar::Redock(QDockWidget *pane, Qt::DockWidgetArea edge)
{
    QDockWidget *docked = nullptr;
    // The last visible, docked member on that edge other than the pane becomes its tab partner.
    for (const auto &m : m_members)
        if (m && m != pane && !m->isHidden() && !m->isFloating() && m_pFrame->dockWidgetArea(m) == edge)
            docked = m;
    // Added only when not already on that edge, so a pane docked there keeps its place.
    if (pane->isFloating() || m_pFrame->dockWidgetArea(pane) != edge)
        m_pFrame->addDockWidget(edge, pane);
    pane->show();
    // Tabbed only when not already tabbed with the partner; without one the pane stays docked
    // alone.
    if (docked && !m_pFrame->tabifiedDockWidgets(docked).contains(pane))
        m_pFrame->tabifyDockWidget(docked, pane);
    pane->raise();
}

#include "moc_TabbedControlBar.cpp"
