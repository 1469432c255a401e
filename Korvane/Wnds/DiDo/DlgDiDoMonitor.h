#pragma once
// The DI/DO monitor page: the live state and mode of the nine inputs and five outputs, and
// forcing them from the PC. Reading and forcing run on the page's worker behind the
// please-wait dialog (activation) or quietly (clicks and the forcing switches); the GUI thread
// only asks and paints. A state that could not be read keeps its last value, greyed.
#include "DialogExMid.h"
#include "DriveRuns.h"
#include "Wnds/DiDo/DiDoItem.h"
#include "controls/ProgressDialog_Implement.h"
#include "platform/PageWorker.h"

#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

class CMiniGridCtrl;
class CMyProgressCtrl;
class QCheckBox;

class CDlgDiDoMonitor : public CDialogExMid, public CProgressDialog_Implement, public IDriveRun
{
    Q_OBJECT
public:
    static constexpr int IDD = 260;
    enum { IDC_DI_GRID = 2005, IDC_DO_GRID = 2006, IDC_FORCE_DI = 2052, IDC_FORCE_DO = 2055 };
    static constexpr int kAttempts = 3;
    static constexpr int kForceBudget = 3;
    static constexpr int kForcePauseMs = 100;
    static constexpr int kOwedRetryMs = 500;
    // The pause between a forced word and the enable word: kForcePauseMs, unless a test of the
    // page's logic shortened it. 0 restores the default.
    static int ForcePauseMs();
    static void SetForcePauseMs(int ms);

    CDlgDiDoMonitor();
    ~CDlgDiDoMonitor() override;

    bool OnInitDialog() override;
    // The cells hold texts of the language they were made in: made again in the language now.
    bool TranslateControls() override;
    void OnSize(int cx, int cy) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The program ends (or the page goes): forcing this program switched on is switched off, so
    // no forced input outlives the program that set it.
    void OnDestroy() override;

    // Activation: the please-wait dialog and one read of everything.
    void StartRead();
    // A click released on a grid cell (grid row and column).
    void OnGridClick(bool isDo, int row, int column);
    // The forcing switch of one side was clicked.
    void OnForceSwitch(bool isDo);
    void InitDiData();
    void InitDoData();

    const CDiDoLists &Lists() const { return m_lists; }
    CMiniGridCtrl *Grid(bool isDo) const { return isDo ? m_pDoGrid : m_pDiGrid; }
    QCheckBox *ForceBox(bool isDo) const { return isDo ? m_pForceDo : m_pForceDi; }
    // The line shown in a grid row; -1 for none.
    int LineOfRow(bool isDo, int row) const;
    bool IsBusy() const { return m_worker.IsRunning(); }

    // Forcing is a run in the drive: closing the port or the program switches it off first. An
    // off the drive did not take is owed: it is sent again whenever the port is open, until the
    // drive takes it. Switching forcing on is refused while the emergency stop is set.
    QString RunName() const override;
    bool MayRun() const override { return m_bForceDi || m_bForceDo; }
    void EndFor(End why) override;
    bool EndPending() const override { return m_bEnding; }

private:
    struct Job
    {
        CDiDoLists lists;
        bool bForceDi = false;
        bool bForceDo = false;
        bool bOnline = false;
        int nForceSide = -1;   // 0 DI, 1 DO: write the forced word and the enable word
        int nSwitchSide = -1;  // 0 DI, 1 DO: write the enable word, read that side's list
        bool bEnableRead = false;  // the drive's force enable word was read into wEnable
        WORD wEnable = 0;
        bool bEndForcing = false;  // write only the enable word 0 (the close of the port or program)
        bool bEnded = false;       // the drive took it
        bool bRefused = false;     // forcing on was refused: the emergency stop is set
        bool bEnableReached = false;  // a try of the job's enable word may have reached the drive
        // What the drive had before the press: a write is a start only where it sets a bit the
        // drive did not have (an un-force, a side switched off, passes the emergency stop).
        WORD wPrevForced = 0;
        WORD wPrevEnable = 0;
        int nForceLine = -1;  // the row whose forced state the press turned over
        driveruns::Press press;  // the click's, for a force job
        DWORD dropped = 0;       // the press was dropped (an emergency stop after it, or the page left)
        // The click's writes are over (gone, refused or dropped): what the job does after them
        // is its read-back, which a leave of the page drops nothing of.
        std::atomic<bool> bWritesOver{false};
        // The page was left while the click's writes were not over (the GUI thread's): the user
        // was told, and forcing goes off after the job.
        bool bLeftWriting = false;
        int nLinkLife = 0;  // the page's link life when the job began
        bool bStateReadFailed = false;  // a state word the drive did not give
        bool bStatesRead = false;       // both state words read
        // The job writes (a click's forcing or a switch) and its writes are not over yet.
        bool WritesPending() const { return (nForceSide >= 0 || nSwitchSide >= 0) && !bWritesOver; }
    };
    // What a job's writes came to, taken on its worker when they are over: the read-back that
    // follows goes on writing into the job meanwhile.
    struct WritesOutcome
    {
        bool bEnableReached = false;
        WORD wPrevEnable = 0;
        int nForceSide = -1;
        int nForceLine = -1;
        bool bForcedRowKnown = false;  // the forced row's state below is the drive's
        bool bForcedRowState = false;
        bool bRefused = false;
        DWORD dropped = 0;
        static WritesOutcome Of(const Job &job);
    };
    void Run(std::shared_ptr<Job> job);
    // The click's writes are over: the switches and the forced row show what the drive holds
    // now, not what was asked, while the read-back still runs; a refusal or a drop is told.
    void OnWritesOver(const WritesOutcome &outcome);
    // A click the page cannot take while its drive work runs: the user is told so.
    void TellBusy();
    // The off of forcing on the worker (the close, or an owed off's retry).
    void SendForceOff();
    // The drive took the off: nothing is forced, nothing owed.
    void ForcingEnded();
    static void ReadAll(Job &job, const std::atomic<bool> &stop);
    static void Force(Job &job, const std::atomic<bool> &stop);
    void FillGrid(bool isDo);
    // The link came back: states, modes and functions read before are no longer the drive's.
    void ForgetDriveValues();

    CMiniGridCtrl *m_pDiGrid = nullptr;
    CMiniGridCtrl *m_pDoGrid = nullptr;
    QCheckBox *m_pForceDi = nullptr;
    QCheckBox *m_pForceDo = nullptr;
    CMyProgressCtrl *m_pProgress = nullptr;
    CDiDoLists m_lists;
    std::vector<int> m_diRowLine;
    std::vector<int> m_doRowLine;
    bool m_bForceDi = false;
    bool m_bForceDo = false;
    bool m_bWaitDialog = false;
    bool m_bEnding = false;  // forcing is being switched off for a close
    bool m_bOffOwed = false;  // the drive did not take the off: it is tried again while the port is open
    // The job on the worker, until its end is taken on the GUI thread.
    std::shared_ptr<Job> m_job;
    // The page is left: a force click under way is dropped and told, and forcing goes off after it.
    void Leave();
    QTimer m_owedRetry;
    // Counts the link's returns: what a job begun before one read is not shown.
    int m_nLinkLife = 0;
    bool m_bReadAgain = false;         // such a job ended on the page shown: it reads again
    bool m_bStateFailureTold = false;  // the states' failed read was said; said again after a good one
    platform::PageWorker m_worker{this, "DI/DO monitor"};
};
