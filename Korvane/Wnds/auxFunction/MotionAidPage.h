#pragma once
// What the tuning pages that turn the motor while a control is held (jog, inertia) share: the
// run (CMotionRun), the two round controls and the hidden hold buttons that drive it, leaving
// the page (the off first, whatever the page believes of the link), and the safety prompt when
// the page comes up. A page adds its own controls and says what its hold buttons do when off.
#include "AppFlags.h"
#include "DialogExMid.h"
#include "Wnds/auxFunction/MotionRun.h"
#include "platform/WinTypes.h"

#include <QString>

class CKVProcessIndicator;

class CMotionAidPage : public CDialogExMid
{
    Q_OBJECT
public:
    // The ids of the round controls and of the hidden hold buttons.
    struct HoldIds
    {
        int forward, reverse, forwardButton, reverseButton;
    };
    // The safety prompt: its picture and the application flag of its "do not show again".
    struct Prompt
    {
        const char *picture;
        BOOL CAppFlags::*flag;
    };

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    // Leaving the page or closing it: the off first (told when a connected drive refuses), then
    // what the page itself stops (Left).
    void LeavePage();

    // No drive work of the page is queued or under way (its results may still be on their way).
    bool IsDriveWorkDone() const { return m_run.Queue().IsIdle(); }
    // An off the drive has not acknowledged yet is still being tried.
    bool OffOwed() const { return m_run.OffOwed(); }

protected:
    CMotionAidPage(int idd, WORD reg, const char *runName, HoldIds ids, Prompt prompt);
    ~CMotionAidPage() override;

    // The round controls the hold turns, once the page made them.
    void SetHoldIndicators(CKVProcessIndicator *forward, CKVProcessIndicator *reverse);
    // The round controls' one look: a thick ring with one marquee arc, texts shown, the label in
    // the user's language. A hold control turns the motor only while pressed.
    static void StyleRoundControl(CKVProcessIndicator *ind, const char *label, bool counterClockwise,
                                  bool holdToRun);
    // The hold pair's look: forward turns clockwise, reverse the other way.
    void StyleHoldIndicators();
    // A round control pressed or let go (UM_BUTTON_PRESSED / UM_BUTTON_RELEASED): the motor is
    // held while on (its marquee runs), the run tells the page to hint while off.
    virtual void OnButtonPressed(int id);
    virtual void OnButtonReleased(int id);
    // A hidden hold button's notice (WM_COMMAND): pressed holds, released ends the hold. False:
    // the notice goes no further.
    virtual bool OnHoldCommand(int id, unsigned code);
    // The marquee of a direction the run no longer holds stops.
    void FollowHold(runstate::State to);
    void StopMarquees();
    // What the page stops when it is left, after the off went out.
    virtual void Left() {}

    void showEvent(QShowEvent *e) override;

    CMotionRun m_run;
    const HoldIds m_ids;

private:
    CKVProcessIndicator *HoldIndicator(int id) const;

    const Prompt m_prompt;
    CKVProcessIndicator *m_pHoldForward = nullptr;
    CKVProcessIndicator *m_pHoldReverse = nullptr;
};
