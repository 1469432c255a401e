#pragma once
// The jog trial-run page: switches the drive's jog mode on and off, turns the motor forward or
// in reverse while a round control (or a hidden hold button) is held, and sets the jog speed
// and acceleration time. The command word 0x0807 is re-sent every 500 ms while jog mode is on;
// the end of a hold, leaving the page and a lost link stop the motor at once (CMotionRun).
#include "SYSPARAM/LinkEnd.h"
#include "Wnds/auxFunction/MotionAidPage.h"
#include "Registers.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <optional>

class CIntRangeEdit;
class CJOGButton;
class CKVProcessIndicator;
class QLabel;
class QPushButton;
class QSlider;

class CDlgAidJogMove : public CMotionAidPage
{
    Q_OBJECT
public:
    static constexpr int IDD = 117;
    enum {
        IDC_ENABLE = 2017,
        IDC_FORWARD_BUTTON = 1063,
        IDC_REVERSE_BUTTON = 1066,
        IDC_FORWARD = 2010,
        IDC_REVERSE = 2011,
        IDC_SPEED_EDIT = 2013,
        IDC_ACCEL_EDIT = 2014,
        IDC_SPEED_GAUGE = 2015,
        IDC_ACCEL_GAUGE = 2016,
        IDC_SPEED_TEXT = 2020,
        IDC_ACCEL_TEXT = 2021,
    };
    static constexpr int kMaxSpeed = 1000;
    static constexpr int kMaxAccel = 5000;
    static constexpr int kParamTries = 5;

    CDlgAidJogMove();
    ~CDlgAidJogMove() override;

    bool OnInitDialog() override;
    // The discs' labels are drawn, not controls: set again in the current language.
    bool TranslateControls() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The switch: on when off, else off.
    void OnBnClickedEnable();
    void ServoOn();
    void ServoOff();
    // The jog speed and acceleration time read on the page's worker; a failure is told unless
    // `tellFailure` is false.
    void LoadJogSettings(bool tellFailure = true);
    bool ReadRegisterText(WORD reg, QString &out);
    // Queued on the page's worker (kParamTries tries); a newer value of the same register
    // replaces one still waiting. A value an emergency stop or the page's leaving dropped is told,
    // and the page shows again what the drive has.
    void WriteJogRegister(WORD reg, int value);
    // Enter in an edit, or leaving it with a changed text: the value written (an empty text
    // writes nothing).
    void ApplySpeedText();
    void ApplyAccelText();
    void SetSpeed(int value, BOOL setEdit, BOOL setGauge, BOOL write);
    void SetAccel(int value, BOOL setEdit, BOOL setGauge, BOOL write);
    // The end of a gauge drag writes the value the gauge shows.
    void OnGaugeTrack(int gaugeId, int value);
    void OnGaugeFinishTrack(int gaugeId, int value);

    // 0 off (or not yet on), 1 on and idle, 2 forward, 3 reverse.
    int JogState() const { return m_run.LegacyState(); }
    runstate::State RunState() const { return m_run.Current(); }
    QPushButton *EnableButton() const { return m_pEnable; }
    CKVProcessIndicator *Indicator(bool forward) const { return forward ? m_pForward : m_pReverse; }
    CJOGButton *HoldButton(bool forward) const { return forward ? m_pForwardBtn : m_pReverseBtn; }
    CIntRangeEdit *SpeedEdit() const { return m_pSpeedEdit; }
    CIntRangeEdit *AccelEdit() const { return m_pAccelEdit; }
    QSlider *Gauge(bool speed) const { return speed ? m_pSpeedGauge : m_pAccelGauge; }
    QLabel *ReadOut(bool speed) const { return speed ? m_pSpeedText : m_pAccelText; }

    int m_nJogSpeed = 0;
    int m_nJogAccel = 0;
    BOOL m_bSpeedLoaded = FALSE;
    BOOL m_bAccelLoaded = FALSE;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void Left() override;
    void showEvent(QShowEvent *e) override;

private:
    // The drive's value the page last took from the link's record (what it shows unless the user
    // has his own there), the number of the value's last write, and whether the page shows a value
    // the user entered that the drive has not taken yet: that one stays his until it is written
    // or he is told why it went.
    struct DriveValue
    {
        std::optional<int> taken;
        unsigned lastWrite = 0;
        bool entered = false;
    };
    // The record's value of the register for this link, given since the page last heard of the
    // link's return; none when the drive has not given one since.
    std::optional<int> Recorded(bool speed) const;
    // The page shows what the record holds now: a value another page wrote, or none after the link
    // changed (a value the user entered stays his).
    void FollowRecord();
    DriveValue &Drive(bool speed) { return speed ? m_speedDrive : m_accelDrive; }
    void OnJogWritten(bool speed, int value, unsigned serial, const CLinkEnd &end);
    // Edit, gauge, read-out and the value the next jog runs at show what the drive has.
    void ShowDriveValue(bool speed);
    void ApplyText(bool speed);
    // The drive's value read: shown, unless the user has a value of his own there (entered, or
    // being typed), which stays.
    void TakeRead(bool speed, int value);
    void SetValue(bool speed, int value, BOOL setEdit, BOOL setGauge, BOOL write);
    // The page follows the run's state: the switch, the hold buttons, the marquees, the notices.
    void ShowRun(const RunChange &change);
    void ShowSwitch();
    void Box(const QString &text, const QString &caption);
    QString CodeText(DWORD code) const;

    QPushButton *m_pEnable;
    CJOGButton *m_pForwardBtn;
    CJOGButton *m_pReverseBtn;
    CKVProcessIndicator *m_pForward;
    CKVProcessIndicator *m_pReverse;
    CIntRangeEdit *m_pSpeedEdit;
    CIntRangeEdit *m_pAccelEdit;
    QSlider *m_pSpeedGauge;
    QSlider *m_pAccelGauge;
    QLabel *m_pSpeedText;
    QLabel *m_pAccelText;
    QString m_strSpeedApplied;
    QString m_strAccelApplied;
    DriveValue m_speedDrive;
    DriveValue m_accelDrive;
    CLinkEnd m_toldDrop;  // the end told of a value not taken since the last value was pressed
    // The record's stamp when the link was last told back: values given before may be another
    // drive's.
    std::uint64_t m_freshAfter = 0;
    bool m_bLoading = false;  // the page's read of both values is on its way
};
