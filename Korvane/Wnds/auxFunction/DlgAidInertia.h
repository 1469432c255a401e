#pragma once
// The load-inertia identification page: reads and writes the identification parameters
// ("step1", CInertiaParams), switches the servo on, turns the motor while a round control is
// held and shows the drive's running estimate ("step2"), and writes the result into the
// drive's initial inertia ratio ("step3"). Run command word 0x080C, kept alive every 500 ms.
#include "SYSPARAM/LinkEnd.h"
#include "Wnds/auxFunction/MotionAidPage.h"
#include "Wnds/auxFunction/InertiaParams.h"

#include <optional>
#include <vector>

class CJOGButton;
class CKVProcessIndicator;
class QComboBox;
class QLineEdit;
class QPushButton;
class QShowEvent;

class CDlgAidInertia : public CMotionAidPage
{
    Q_OBJECT
public:
    static constexpr int IDD = 198;
    enum {
        IDC_TUNE_MODE = 1905, IDC_RIGIDITY = 1906, IDC_SPEED_GAIN = 1904, IDC_INTEGRAL_TIME = 1903,
        IDC_INIT_RATIO = 1902, IDC_CMD_TYPE = 1917, IDC_MAX_SPEED = 1911, IDC_ACCEL_TIME = 1912,
        IDC_INTERVAL_TIME = 1913, IDC_RESULT = 1925, IDC_FORWARD_BUTTON = 1922, IDC_REVERSE_BUTTON = 1921,
        IDC_READ = 1918, IDC_WRITE = 1919, IDC_SERVO = 1920, IDC_WRITE_RESULT = 1926,
        IDC_FORWARD = 2059, IDC_REVERSE = 2060, IDC_WRITE_GAUGE = 2061, IDC_BANNER = 2058,
    };
    static constexpr UINT kPollTimer = 16;
    static constexpr UINT kPollMs = 200;
    static constexpr UINT kWriteTimer = 1010;
    static constexpr UINT kWriteMs = 150;

    CDlgAidInertia();
    ~CDlgAidInertia() override;

    bool OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The lists' entries (from the language file) and the discs' labels (drawn, not controls)
    // set again in the current language.
    bool TranslateControls() override;

    // "读取参数" and "写入参数": the drive work runs on the page's worker, one transaction per
    // register, and the boxes follow when it is over; the two buttons rest meanwhile.
    void OnReadParams();
    // The boxes as they stand; the check's result (CInertiaCheck), focus on a failing box.
    int ValidateInputs(CInertiaParamValues *values = nullptr);
    void OnWriteParams();
    bool IsParamsBusy() const { return m_bParamsBusy; }
    bool IsResultWriting() const { return m_bResultWriting; }
    void OnServoOnOff();
    // Switches the servo off; the servo stays on (told) when the drive refuses.
    void ServoOff();
    // Writes the result box's value into P0230 (on the page's worker) when it is one P0230 can
    // hold; the write gauge then shows 100 for a write the drive took, else 0.
    void OnWriteResult();
    // A click on the write gauge: the gauge runs (timer 1010, the page timer) and the write.
    void OnGaugeClick();

    // 0 off (or not yet on), 1 on and idle, 2 forward, 3 reverse.
    int RunState() const { return m_run.LegacyState(); }
    runstate::State Run() const { return m_run.Current(); }
    QPushButton *ServoButton() const { return m_pServo; }
    QLineEdit *Edit(int id) const;
    QComboBox *Combo(int id) const;
    CKVProcessIndicator *Indicator(int id) const;
    bool IsResultKnown() const { return m_bResultKnown; }
    int ResultRaw() const { return m_nResult; }

    void OnSize(int cx, int cy) override;

protected:
    void OnTimer(UINT_PTR id) override;
    void OnButtonReleased(int id) override;
    // Off, a hold button says so in the page's own words and goes no further.
    bool OnHoldCommand(int id, unsigned code) override;
    // The page's timer stops with it.
    void Left() override;
    // Shown again after the link changed while it was hidden: reads the drive's values it lost.
    void showEvent(QShowEvent *e) override;

private:
    void Box(const char *textKey, const char *captionKey, bool withCode, DWORD code = 0);
    // The page follows the run's state: the servo switch, the result poll, the notices.
    void ShowRun(const RunChange &change);
    // The boxes the chosen tuning mode does not write are read-only.
    void ShowTuneMode();
    void PollResult();
    void ShowResult(int hundredths);
    // The controls follow the page's growth by the anchors of the page's layout table.
    void InitLayout();
    void StopWriteGauge(bool written);
    // One register of the form to read or write on the worker, and how it went.
    struct RowJob
    {
        int row;
        bool write;
        int value;
        // The row's box still shows what the drive gave (not the user's): the write sends the
        // drive's value of now as the link's record holds it, never the one read before.
        bool drives = false;
    };
    struct RowOutcome
    {
        int row = 0;
        bool ok = false;
        int value = 0;
        // How its write (or read) ended, as the link tells it; a row after the run's end carries
        // what ended it, as not sent.
        CLinkEnd end;
        // A row of the drive's the record no longer knew, whose read before the write failed
        // (`end` is the read's).
        bool unread = false;
    };
    // The box's text of a row as the page compares it (a list's position as its number).
    QString RowText(int row) const;
    // The row's box text for a value of its register.
    QString ValueText(int row, int value) const;
    // A value the drive gave for the row, shown in its box.
    void ShowRowValue(int row, int value);
    // Rows whose box still shows what the drive gave follow the link's record; with `newLife`
    // a row the record no longer knows shows no value, as before the first read.
    void FollowRecord(bool newLife = false);
    // The row's box shows what the page put there from the drive (its value, or blank since the
    // link changed), not something the user typed.
    bool DrivesRow(int row) const;
    // Reads of the rows showing the drive's whose value the link's record does not know.
    std::vector<RowJob> UnknownDriveRows() const;
    // Those read quietly (nothing told), when the page is on screen with the link up.
    void ReadUnknownRows();
    void ShowQuietRead(const std::vector<RowOutcome> &read);
    // A row's read shown in its box as the link's record holds it now.
    void ShowReadValue(const RowOutcome &read);
    // The write's reads first: any row that could not be read is told and nothing is written.
    void ShowReadBeforeWrite(const std::vector<RowOutcome> &read);
    // What the page last put in each row's box from the drive (none: nothing yet).
    std::vector<std::optional<QString>> m_shownFromDrive;
    static std::vector<RowOutcome> RunRows(CMotionQueue &queue, const std::vector<RowJob> &jobs);
    // The rows on the worker, the buttons resting meanwhile; `show` takes their outcome.
    void PostRows(std::vector<RowJob> jobs, void (CDlgAidInertia::*show)(const std::vector<RowOutcome> &));
    void ShowReadParams(const std::vector<RowOutcome> &read);
    void ShowWrittenParams(const std::vector<RowOutcome> &written);
    // Tells the rows that failed (of a write, or of a read); returns how many did.
    int TellFailedRows(const std::vector<RowOutcome> &rows, bool written);
    void SetParamsBusy(bool busy);

    struct Anchor
    {
        QWidget *w;
        QRect origin;
        int move, moveX, moveY, size, sizeX, sizeY;
    };
    std::vector<Anchor> m_anchors;
    QSize m_sizeTemplate;

    bool m_bPollPending = false;
    bool m_bParamsBusy = false;     // a read or write of the form is on the worker
    bool m_bResultWriting = false;  // the result's write is on the worker
    bool m_bResultKnown = false;
    int m_nResult = 0;  // hundredths
    QComboBox *m_pTuneMode;
    QComboBox *m_pCmdType;
    QLineEdit *m_pRigidity;
    QLineEdit *m_pSpeedGain;
    QLineEdit *m_pIntegralTime;
    QLineEdit *m_pInitRatio;
    QLineEdit *m_pMaxSpeed;
    QLineEdit *m_pAccelTime;
    QLineEdit *m_pIntervalTime;
    QLineEdit *m_pResult;
    QPushButton *m_pServo;
    QPushButton *m_pRead;
    QPushButton *m_pWrite;
    QPushButton *m_pWriteResult;
    CJOGButton *m_pForwardBtn;
    CJOGButton *m_pReverseBtn;
    CKVProcessIndicator *m_pForward;
    CKVProcessIndicator *m_pReverse;
    CKVProcessIndicator *m_pWriteGauge;
};
