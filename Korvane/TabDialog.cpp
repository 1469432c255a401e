/*
 * A dialog page that records its page and template ids before creating itself through
 * CDialogExMid, repaints at once when asked to erase (otherwise on the next paint pass), and
 * answers UM_STOP_TIMER and WM_CLOSE itself, passing every other message to the base.
 */
#include "TabDialog.h"

CTabDialog::CTabDialog(int nIDTemplate, QWidget *pParent) : CDialogExMid(nIDTemplate, pParent)
{
}

bool CTabDialog::Create(int nIDTemplate, QWidget *pParent, int nPageId)
{
    m_nPageId = nPageId;
    m_nIDD = nIDTemplate;
    return CDialogExMid::Create(pParent);
}

void CTabDialog::Refresh(bool bErase)
{
    // Qt always paints the background of an invalidated area, so erasing needs nothing extra.
    if (bErase)
        repaint();
    else
        update();
}

bool CTabDialog::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    return true;
}

LRESULT CTabDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // Answered here, so the base procedure never sees this message.
    case UM_STOP_TIMER:
        ShowStoredState(SW_HIDE);
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    default:
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    }
}

#include "moc_TabDialog.cpp"
