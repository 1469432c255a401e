#pragma once
// The notch-filter dialog "设定陷波器": reads and writes the drive's two notch filters
// (frequency and two further settings each, registers 0x090C..0x0911) through a register-bound
// parameter list. The analysis page creates it once, modeless, and shows it again on every
// notch command; closing it only hides it. The drive is read at creation, and again when it is
// shown on a link other than the one it read on; meanwhile the rows follow the link's record of
// the drive's values (another page's write of a notch shows here at once).
//
// These are the drive's own notch filters, not those of the control-loop diagrams
// (0x0303..0x030E): neither writes the other.
#include "DialogExMid.h"
#include "SYSPARAM/LinkEnd.h"
#include "platform/PageWorker.h"
#include "platform/WinTypes.h"

#include <QPoint>

#include <cstdint>
#include <optional>
#include <memory>
#include <vector>

class CListCtrlUsabilityJog;
class CSysParam;

class CSetXBQ : public CDialogExMid
{
    Q_OBJECT
public:
    static constexpr int IDD = 212;
    static constexpr int IDC_GROUP = 1665;
    static constexpr int IDC_LIST = 1673;
    static constexpr int IDC_WRITE = 1666;
    static constexpr int IDC_READ = 1682;

    struct Row {
        const char *nameKey;
        WORD address;
        int min;
        int max;
        int initial;
        const char *unit;
    };
    static const Row kRows[6];

    explicit CSetXBQ(QWidget *pParent = nullptr);
    ~CSetXBQ() override;

    // Builds the list and reads the drive once (on the dialog's worker); a failed read is told,
    // and a row the drive did not give shows "----".
    bool OnInitDialog() override;
    void OnClose() override;
    void OnCancel() override;
    void OnOK() override;
    // Every text from the language file again: caption, group, buttons, the list's headings,
    // names and ranges; values and what the user typed stay.
    bool TranslateControls() override;
    // Re-texted when the language changed since its texts were set (it is made once and shown
    // again on every notch command), where the user left it.
    void ShowInLanguage();
    // The dialog belongs to its page: hidden when the page is left (true when it was open),
    // shown again where the user left it when the page is shown again.
    bool HideWithPage();

    // Every row's value to the drive, or every row from it, on the dialog's worker in row order,
    // stopping at the first failure (told when it is over). A click while one runs is not taken.
    // A row the user gave a value of his own sends his; any other sends what the drive holds
    // when it goes (the link's record, else read again first): never a value read before.
    void OnWrite();
    void OnRead();
    bool IsBusy() const { return m_worker.IsRunning(); }
    CListCtrlUsabilityJog *List() const { return m_pList; }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    struct Job
    {
        struct Reg
        {
            int address, regType, min;
            bool entered = true;  // write the row's value; else the drive's own, as it holds it now
        };
        bool write = false;
        const char *failKey = nullptr;
        std::vector<Reg> regs;
        std::vector<int> values;  // to write, or as read (only the rows read)
        int done = 0;             // rows the drive took (written) or answered (read), in order
        bool ok = false;
        CLinkEnd end;             // how the write of row `done` ended, when the write stopped there
    };
    // Each register with up to kTries tries, as every transaction of the tuning aids; the first
    // row that fails them all ends the run.
    static constexpr int kTries = 10;
    void Start(bool write, const char *failKey);
    void Finish(const Job &job);
    void FitListToRows();
    // The drive's value of the register now: the link's record, else read (kTries).
    static bool DrivesValueNow(CSysParam &sys, const Job::Reg &reg, int *value);
    // The rows show the record's values (a row the user gave a value of his own keeps it).
    void FollowRecord();
    // Whether the row holds a value of the user's, not one the dialog put there.
    bool Entered(int row) const;
    void ShowRowValue(int row, const QString &text);
    // Hides it, its place kept for its next showing: shown again, a window comes back where the
    // toolkit centres it, not where the user had it.
    void HideKeepingPlace();
    std::optional<QPoint> m_leftAt;
    unsigned m_nTextLanguage = 0;
    // The text the dialog itself last put in each row (a value the drive gave, or "----").
    std::vector<QString> m_shown;
    static constexpr const char *kNotGiven = "----";
    // The link life of the dialog's last read.
    std::uint64_t m_readLife = 0;

    CListCtrlUsabilityJog *m_pList = nullptr;
    platform::PageWorker m_worker{this, "notch filters"};
};
