/*
 * Hosts a parameter-monitor dialog inside a dock pane and keeps it filling the pane. The
 * constructor builds a client widget, watches its resize events and creates the dialog in it, and
 * FitMonitor resizes the dialog to the client's area after each resize. WindowProc forwards
 * UM_MONITOR_ADD_PARAM to the dialog, answers UM_BUTTON_RELEASED with 0 and passes every other
 * message to MessageTarget.
 */
#include "ParamWatchBar.h"

#include "DlgParamMointor.h"

#include <QEvent>

CParamWatchBar::CParamWatchBar(const QString &caption, QWidget *parent) : QDockWidget(caption, parent), MessageTarget(this)
{
    // The client is both the dock's content and the dialog's parent; the filter installed on it
    // lets eventFilter refit the dialog whenever the pane changes size.
    m_pClient = new QWidget(this);
    m_pClient->setMinimumHeight(150);
    m_pClient->installEventFilter(this);
    setWidget(m_pClient);
    // No pane menu: the context menu of the pane does nothing.
    setContextMenuPolicy(Qt::PreventContextMenu);
    CreateMonitor();
}

CParamWatchBar::~CParamWatchBar()
{
    if (m_pDlgMonitor)
        m_pDlgMonitor->DestroyWindow();
    delete m_pDlgMonitor;
}

void CParamWatchBar::CreateMonitor()
{
    if (m_pDlgMonitor) {
        m_pDlgMonitor->DestroyWindow();
        delete m_pDlgMonitor;
    }
    m_pDlgMonitor = new CDlgParamMointor(m_pClient);
    m_pDlgMonitor->Create(m_pClient);
    FitMonitor();
}

void CParamWatchBar::FitMonitor()
{
    if (m_pDlgMonitor && m_pDlgMonitor->IsCreated()) {
        const QRect r = m_pClient->rect();
        // QRect's right() and bottom() are inclusive, so a 200×150 client has right 199 and bottom
        // 149; adding 1 passes (0, 0, 200, 150).
        m_pDlgMonitor->ResizeTo(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    }
}

bool CParamWatchBar::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_pClient && e->type() == QEvent::Resize)
        FitMonitor();
    return QDockWidget::eventFilter(o, e);
}

LRESULT CParamWatchBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case UM_BUTTON_RELEASED:  // the frame's language-change notice
        return 0;
    case UM_MONITOR_ADD_PARAM:
        if (m_pDlgMonitor)
            platform::SendMessage(platform::WindowRef(m_pDlgMonitor), msg, wParam, lParam);
        return 0;
    default:
        return MessageTarget::WindowProc(msg, wParam, lParam);
    }
}

#include "moc_ParamWatchBar.cpp"
