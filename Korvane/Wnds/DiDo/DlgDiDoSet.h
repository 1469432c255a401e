#pragma once
// The DI/DO settings page: reads and edits the mode and function parameters of the nine inputs
// and five outputs, each line with its connector label, and writes them back. Every read and
// write runs on the page's worker; the result boxes are shown when it reports back.
#include "DialogExMid.h"
#include "SYSPARAM/LinkEnd.h"
#include "Wnds/DiDo/DiDoItem.h"
#include "controls/ProgressDialog_Implement.h"
#include "platform/PageWorker.h"

#include <cstdint>
#include <vector>

class CMiniGridCtrl;
class CMyProgressCtrl;
class QPushButton;

class CDlgDiDoSet : public CDialogExMid, public CProgressDialog_Implement
{
    Q_OBJECT
public:
    static constexpr int IDD = 261;
    enum {
        IDC_DI_GRID = 2005, IDC_DO_GRID = 2006, IDC_DI_WRITE = 2010, IDC_DI_READ = 2011, IDC_DO_WRITE = 2012,
        IDC_DI_REFRESH = 2013, IDC_DO_READ = 2014, IDC_DO_REFRESH = 2015,
    };
    static constexpr int kAttempts = 10;

    CDlgDiDoSet();

    bool OnInitDialog() override;
    // The cells hold option texts: made again in the language now, the user's choices kept.
    bool TranslateControls() override;
    void OnSize(int cx, int cy) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Activation: rows again from the table (the user's choices not written yet kept where the
    // table still offers them; one box names those it cannot keep), then the please-wait dialog
    // and a quiet read of both sides while on line.
    void Activate();
    // The read buttons: one side, with the progress bar and the result box.
    void ReadParams(bool isDo);
    // The refresh buttons: one side, quietly, while on line.
    void RefreshParams(bool isDo);
    // The write buttons: the user's choices on that side, and nothing else, written.
    void WriteParams(bool isDo);
    void FillDiGrid();
    void FillDoGrid();

    const CDiDoLists &Lists() const { return m_lists; }
    CMiniGridCtrl *Grid(bool isDo) const { return isDo ? m_pDoGrid : m_pDiGrid; }
    QPushButton *Button(int id) const;
    int LineOfRow(bool isDo, int row) const;
    bool IsBusy() const { return m_worker.IsRunning(); }

private:
    // The link came back while the page was hidden: what it read is no longer the drive's.
    void ForgetDriveValues();
    // What the page shows as the drive's is of link life `life` from now on: anything of an older
    // life goes first. A life it has already entered changes nothing, so that a change of life
    // told after a read of that same life took its values leaves them.
    void EnterLife(std::uint64_t life);
    // The record of the drive's values changed (a write of another page, say): each value the
    // page shows as the drive's follows it; a choice of the user's not written stays his.
    void TakeRecordedValues();
    // What a write did: the rows the drive acknowledged, those it did not, and why.
    struct WriteOutcome
    {
        std::vector<bool> acknowledged;  // per register element
        int nChosen = 0;                 // elements the user chose
        int nAcknowledged = 0;
        // Elements that went out and whose answer never came (a silent drive, or the port's close
        // cutting it off): the drive may hold them.
        int nUnconfirmed = 0;
        bool bEnableFailed = false;      // the inputs' write-enable code was not acknowledged
        // What ended the write before its end (a stop, the page left, the port closed, the line
        // held), else how the first element not written ended; done when every one was.
        CLinkEnd end;
    };
    struct Job
    {
        CDiDoLists lists;
        int nSide = -1;          // 0 DI, 1 DO; -1 both (activation)
        bool bWrite = false;
        bool bQuiet = true;
        int nFailed = 0;
        WriteOutcome written;
        std::uint64_t nLife = 0;  // the link life the job began in
    };
    void Start(std::shared_ptr<Job> job);
    void OnJobDone(const Job &job);
    // A quiet read of both sides (the link came back), now or once the worker is free.
    void ReadAgain();
    // The user's choices in one side's cells into its rows (an editor still open first): the rows
    // hold them from then on, whatever the cells are made again from.
    void TakeChoices(bool isDo);
    // The rows' choices of one side into its register list, for a write.
    void CollectValues(bool isDo);
    // Makes one side's cells from its rows.
    void FillGrid(bool isDo);
    int LackingLine(bool isDo) const;
    // The rows of a new activation get the user's choices not written yet wherever they still
    // offer them; answers the names of those they do not.
    QStringList CarryChoices(CDiDoLists &fresh) const;
    static WriteOutcome WriteSide(const std::vector<CDiDoRegister> &regs, bool isDo, const std::atomic<bool> &stop,
                                  const platform::WindowRef &progress);
    QString WriteResultText(const Job &job) const;

    CMiniGridCtrl *m_pDiGrid = nullptr;
    CMiniGridCtrl *m_pDoGrid = nullptr;
    std::vector<QPushButton *> m_buttons;
    CMyProgressCtrl *m_pProgress = nullptr;
    CDiDoLists m_lists;
    std::vector<int> m_diRowLine;
    std::vector<int> m_doRowLine;
    bool m_bWaitDialog = false;
    bool m_bJobOut = false;    // a job runs whose end has not been handled yet
    bool m_bReadOwed = false;  // the link came back while a job ran
    std::uint64_t m_nLife = 0;   // the link life of the drive's values the page shows
    platform::PageWorker m_worker{this, "DI/DO settings"};
};
