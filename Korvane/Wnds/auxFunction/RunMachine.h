#pragma once
// The run-state table (RunState.h) applied for one page: the state, the owed off's retries, the
// page's place among the drive's runs (DriveRuns.h) and the notices that tell the user. An
// executor derives from it and does the drive work the table asks for (CMotionRun for a motor
// held to run, the analysis page's sweep), handing each verdict back here. GUI thread only.
#include "DriveRuns.h"
#include "Wnds/auxFunction/RunState.h"
#include "platform/WinTypes.h"

#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

// One applied transition, as the page sees it.
struct RunChange
{
    runstate::State from;
    runstate::State to;
    runstate::Event event;
    runstate::Notice notice = runstate::Notice::None;
    DWORD error = 0;
    bool hint = false;  // the user pressed to run while off
    // The page dropped from on to off without the user's word (a lost link, the watchdog, the
    // emergency stop): a press aimed at the off the user still saw must not switch on again.
    bool DroppedByItself() const;
};

class CRunMachine : public IDriveRun
{
public:
    // `runName`: the fixed source text the user knows the run by.
    explicit CRunMachine(const char *runName);
    ~CRunMachine() override;
    CRunMachine(const CRunMachine &) = delete;
    CRunMachine &operator=(const CRunMachine &) = delete;

    runstate::State Current() const { return m_state; }
    bool ShowsOn() const { return runstate::ShowsOn(m_state); }
    // An off the drive has not acknowledged yet is still being tried.
    bool OffOwed() const { return m_state == runstate::State::Owed; }
    // The page follows every transition (its switch, its controls, its notices).
    void SetView(std::function<void(const RunChange &)> view) { m_fnView = std::move(view); }
    // One event of the table: the state follows, the actions run, the page is told.
    void Apply(runstate::Event event, DWORD error = 0);
    // The page told the user that a stop is not confirmed (a notice of its own): the drive's
    // acknowledgement is then told too.
    void Warned() { m_bWarned = true; }

    // The port is open: an off can be sent.
    static bool PortOpen();
    // How long an owed off waits between two tries, and a test's shorter one (0: the default).
    static int RetryMs();
    static void SetRetryMs(int ms);
    // A codec error after which the drive may still have taken the command (no or a broken reply),
    // as against a refusal or nothing sent.
    static bool MayHaveReached(DWORD error);
    // The drive answered and said no: its own code, as against the link's and the codec's, which
    // start at 0x1000.
    static bool DriveRefused(DWORD error);
    // The notices' texts in the current language (`lostText`: the page's own lost-link text).
    static QString NoticeText(runstate::Notice notice, DWORD error, const QString &lostText);
    // Shows a notice of the run: one box per page that follows the run (a later notice replaces
    // the text of one still up; Confirmed only updates a box still up, under the text of why the
    // run ended where one told it).
    void ShowNotice(QWidget *page, runstate::Notice notice, const QString &text, const QString &caption);

    // IDriveRun
    QString RunName() const override;
    bool MayRun() const override { return runstate::MayRun(m_state); }
    void EndFor(End why) override;
    bool EndPending() const override { return m_nOffsInFlight > 0; }

protected:
    // The drive work of the actions. Each SendOff must end in exactly one OffVerdict, each
    // SendOn in one OnVerdict (unless an off posted after it dropped it unsent).
    virtual void SendOn() = 0;
    // `cause`: the event that asked for it (RetryTick: one round of an off already owed).
    virtual void SendOff(runstate::Event cause) = 0;
    virtual void SendIdle() {}
    virtual void RunKeepAlive(bool run) { (void)run; }
    // The state changed (after the actions ran, before the page is told).
    virtual void Entered(runstate::State state) { (void)state; }

    enum class OnResult { Acked, Refused, RefusedTold, Unanswered };
    void OnVerdict(OnResult result, DWORD error);
    void OffVerdict(bool ok, DWORD error);

private:
    const char *m_pRunName;
    runstate::State m_state = runstate::State::Off;
    int m_nOffsInFlight = 0;
    // A notice said the stop is not confirmed: the confirmation is told when it comes.
    bool m_bWarned = false;
    // The text of the notice that told why the run ended, until the drive's confirmation joins it.
    QString m_strEndCause;
    QTimer m_retry;
    std::function<void(const RunChange &)> m_fnView;
};
