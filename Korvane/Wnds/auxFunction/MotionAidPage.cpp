#include "Wnds/auxFunction/MotionAidPage.h"

#include "Wnds/auxFunction/AidSafetyPrompt.h"
#include "controls/JOGButton.h"
#include "controls/KVProcessIndicator.h"
#include "platform/ControlNotify.h"
#include "platform/LanguageConf.h"

#include <QPointer>
#include <QShowEvent>
#include <QTimer>

CMotionAidPage::CMotionAidPage(int idd, WORD reg, const char *runName, HoldIds ids, Prompt prompt)
    : CDialogExMid(idd), m_run(this, reg, runName), m_ids(ids), m_prompt(prompt)
{
}

CMotionAidPage::~CMotionAidPage() = default;

void CMotionAidPage::SetHoldIndicators(CKVProcessIndicator *forward, CKVProcessIndicator *reverse)
{
    m_pHoldForward = forward;
    m_pHoldReverse = reverse;
}

void CMotionAidPage::StyleRoundControl(CKVProcessIndicator *ind, const char *label, bool counterClockwise,
                                       bool holdToRun)
{
    ind->m_bHoldToRun = holdToRun;
    ind->m_bLeftButtonOnly = true;
    CircularProgressIndicatorOptions o = ind->GetIndicatorImpl()->GetOptions();
    o.m_nShape = 1;
    o.m_nMarqueeArcs = 1;
    o.m_bHideCenterText = 0;
    o.m_bHideTexts = 0;
    o.m_bCounterClockwise = counterClockwise ? 1 : 0;
    ind->GetIndicatorImpl()->SetOptions(o);
    ind->SetLabel(TrText(QString::fromUtf8(label)));
}

void CMotionAidPage::StyleHoldIndicators()
{
    StyleRoundControl(m_pHoldForward, "正转", false, true);
    StyleRoundControl(m_pHoldReverse, "反转", true, true);
}

CKVProcessIndicator *CMotionAidPage::HoldIndicator(int id) const
{
    return id == m_ids.forward ? m_pHoldForward : m_pHoldReverse;
}

void CMotionAidPage::OnButtonPressed(int id)
{
    if (id != m_ids.forward && id != m_ids.reverse)
        return;
    // Off, the run tells the page to hint; on, the motor is held.
    if (m_run.Press(id == m_ids.forward))
        HoldIndicator(id)->GetIndicatorImpl()->StartMarquee(TRUE);
}

void CMotionAidPage::OnButtonReleased(int id)
{
    if (id != m_ids.forward && id != m_ids.reverse)
        return;
    m_run.Release();
    HoldIndicator(id)->GetIndicatorImpl()->StartMarquee(FALSE);
}

bool CMotionAidPage::OnHoldCommand(int id, unsigned code)
{
    if (code == CJOGButton::kPressed)
        m_run.Press(id == m_ids.forwardButton);
    else if (code == CJOGButton::kReleased)
        m_run.Release();
    return true;
}

void CMotionAidPage::FollowHold(runstate::State to)
{
    if (to != runstate::State::Forward)
        m_pHoldForward->GetIndicatorImpl()->StartMarquee(FALSE);
    if (to != runstate::State::Reverse)
        m_pHoldReverse->GetIndicatorImpl()->StartMarquee(FALSE);
}

void CMotionAidPage::StopMarquees()
{
    m_pHoldForward->GetIndicatorImpl()->StartMarquee(FALSE);
    m_pHoldReverse->GetIndicatorImpl()->StartMarquee(FALSE);
}

void CMotionAidPage::LeavePage()
{
    // Whatever the page believes of the link: an open port may still carry a running motor, and
    // a closed one owes the drive its off when it opens again.
    m_run.Leave();
    Left();
}

void CMotionAidPage::OnDestroy()
{
    LeavePage();
    CDialogExMid::OnDestroy();
}

LRESULT CMotionAidPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_run.HandleMessage(msg, Payload<CMotionQueue::Result>()))
        return 0;
    switch (msg) {
    case UM_STOP_TIMER:
        LeavePage();
        return 0;
    case UM_BUTTON_PRESSED:
        OnButtonPressed(static_cast<int>(wParam));
        return 0;
    case UM_BUTTON_RELEASED:
        OnButtonReleased(static_cast<int>(wParam));
        return 0;
    case WM_COMMAND: {
        const int id = static_cast<int>(LOWORD(wParam));
        if ((id == m_ids.forwardButton || id == m_ids.reverseButton) && !OnHoldCommand(id, HIWORD(wParam)))
            return 0;
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    }
    default:
        return CDialogExMid::WindowProc(msg, wParam, lParam);
    }
}

void CMotionAidPage::showEvent(QShowEvent *e)
{
    CDialogExMid::showEvent(e);
    // The window system's own showing (the main window restored from minimised) is not a new
    // showing of the page: the prompt came when the page was opened.
    if (e->spontaneous())
        return;
    // After the page is on screen, not inside its showing.
    QTimer::singleShot(0, this, [self = QPointer<CMotionAidPage>(this)] {
        if (self && self->isVisible())
            ShowAidSafetyPrompt(self, QString::fromUtf8(self->m_prompt.picture), &(GetAppFlags()->*self->m_prompt.flag));
    });
}

#include "moc_MotionAidPage.cpp"
