/*
 * A graphics view that hosts a DiagramScene and turns the scene's control notifications into
 * synchronous messages to its parent widget. Wheel input only scrolls. The two containers forward
 * notifications through ForwardDiagramNotify with their own edit id ranges. A selection change in
 * the mode selector becomes UM_DIAGRAM_MODE_CHANGED. Changes and commits in the range become
 * UM_DIAGRAM_EDIT_CHANGED or UM_DIAGRAM_EDIT_COMMITTED, carrying the control's id.
 */
#include "BCGPDiagramVisualContainerCtrlEx.h"

#include "DiagramStyle.h"
#include "platform/Messages.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace {
// Checked before the range test, so the mode selector reports no matter which edit ids a container
// uses.
constexpr int kModeSelectorId = 1105;
}

CBCGPDiagramVisualContainerCtrlEx::CBCGPDiagramVisualContainerCtrlEx(QWidget *parent)
    : QGraphicsView(parent), m_pScene(new DiagramScene(this))
{
    m_pScene->SetOwner(this);
    setScene(m_pScene);
    setBackgroundBrush(diagram_style::kDiagramBackground);
    // A scene smaller than the view sits in the top-left corner instead of being centred.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setDragMode(QGraphicsView::NoDrag);
    setFrameShape(QFrame::Box);
    setRenderHint(QPainter::Antialiasing, true);
    setTransformationAnchor(QGraphicsView::NoAnchor);
}

CBCGPDiagramVisualContainerCtrlEx::~CBCGPDiagramVisualContainerCtrlEx()
{
    // The shapes' controls report to this window: they go before it does.
    setScene(nullptr);
    delete m_pScene;
    m_pScene = nullptr;
}

// The base view ignores every notification.
void CBCGPDiagramVisualContainerCtrlEx::OnControlNotify(int, int) {}

void CBCGPDiagramVisualContainerCtrlEx::wheelEvent(QWheelEvent *e)
{
    // Scrolls only, with or without Ctrl: the diagram has one scale.
    const QPoint delta = e->angleDelta();
    if (delta.y() != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y() / 2);
    if (delta.x() != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x() / 2);
    e->accept();
}

void CBCGPDiagramVisualContainerCtrlEx::SendToParent(unsigned msg, std::uintptr_t wParam)
{
    // Without a parent widget the message is dropped. lParam is always 0.
    if (QWidget *parent = parentWidget())
        platform::SendMessage(platform::WindowRef(static_cast<QObject *>(parent)), msg, wParam, 0);
}

void ForwardDiagramNotify(CBCGPDiagramVisualContainerCtrlEx *from, int id, int code, int firstEditId,
                          int lastEditId)
{
    auto send = [from](unsigned msg, std::uintptr_t w) { from->SendToParent(msg, w); };
    if (id == kModeSelectorId && code == CBN_SELCHANGE) {
        send(UM_DIAGRAM_MODE_CHANGED, 0);
        return;
    }
    // Ids outside [firstEditId, lastEditId] are ignored. For example, 1121 is forwarded by the
    // position container (1107 to 1128) but not by the speed loop (1107 to 1120).
    if (id < firstEditId || id > lastEditId)
        return;
    if (code == EN_CHANGE)
        send(UM_DIAGRAM_EDIT_CHANGED, static_cast<std::uintptr_t>(id));
    else if (code == EN_COMMIT)
        send(UM_DIAGRAM_EDIT_COMMITTED, static_cast<std::uintptr_t>(id));
}

void CRecvMsgPositionCtrlContainer::OnControlNotify(int id, int code)
{
    ForwardDiagramNotify(this, id, code, 1107, 1128);
}

void CRecvMsgSpeedLoopContainer::OnControlNotify(int id, int code)
{
    ForwardDiagramNotify(this, id, code, 1107, 1120);
}

#include "moc_BCGPDiagramVisualContainerCtrlEx.cpp"
