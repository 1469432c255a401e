#pragma once
// The oscilloscope's sampling panel (the docker's "设置" tab): sample period and time base,
// single-shot or roll sampling, the channel layout, the source, colour and scale of each of the
// four channels, the DI/DO and bit choices, the trigger, the data choice and the recording
// folder. It fills the scope settings, starts and stops captures through the panel's core
// (CScopeControl), takes the acquisition threads' messages and hands captured data to the
// page's trace view, which it reaches through its docker (CScopePanelDocker).
//
// Drive I/O of the panel itself (the base period at opening) runs on its worker; the stop
// written at destruction waits a bounded time and gives up once the link counts the drive
// absent.
#include "DialogExMid.h"
#include "Wnds/scope/ScopeControl.h"
#include "Wnds/scope/ScopePanelHost.h"
#include "Wnds/scope/ScopePanelLogic.h"
#include "platform/PageWorker.h"
#include "platform/SaveFile.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CChannel;
class CColourPicker;
class CKVColorButton;
class CKVProcessIndicator;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

struct ScopeRollFrame;

class CDlgSocpeParam : public CDialogExMid
{
    Q_OBJECT
public:
    static constexpr int IDD = 210;
    enum {
        IDC_MODE_GROUP = 1751, IDC_PERIOD_LABEL = 1752, IDC_PERIOD = 1753, IDC_BASE_LABEL = 1754,
        IDC_TIMEDIV_LABEL = 1764, IDC_TIMEDIV = 1765, IDC_TIMEDIV_UNIT = 1766,
        IDC_SINGLE = 1755, IDC_ROLL = 1757, IDC_TRIGGER = 1756, IDC_DATA_CHOICE = 1079,
        IDC_SAVE_PATH = 1758, IDC_INDICATOR = 1080, IDC_DISPLAY_GROUP = 1761,
        IDC_LAYOUT = 1763, IDC_BACK_LABEL = 1767, IDC_BACK = 1768, IDC_DI = 1769, IDC_DO = 1770,
        IDC_LOST_LABEL = 1771,
    };
    // Controls of channel k (1..4): base + 10 × (k − 1).
    enum {
        IDC_CH_GROUP = 1710, IDC_CH_CHECK = 1711, IDC_CH_SRC_LABEL = 1712, IDC_CH_SOURCE = 1713,
        IDC_CH_COLOUR = 1714, IDC_CH_SCALE = 1715, IDC_CH_SCALE_UNIT = 1716, IDC_CH_UP = 1717,
        IDC_CH_DOWN = 1718, IDC_CH_AUTO = 1719,
    };
    static constexpr int ChId(int base, int k) { return base + 10 * (k - 1); }

    // How often the panel looks whether the link has come up (no drive access): then it
    // reads the drive's base period. kLinkWatchMs unless a test shortened it; 0 restores it.
    static constexpr int kLinkWatchMs = 500;
    // The shortest time between two drawings of a roll's frames (a screen's refresh, about).
    static constexpr int kRollPaintMs = 30;
    static int LinkWatchMs();
    static void SetLinkWatchMs(int ms);

    explicit CDlgSocpeParam(QWidget *pParent = nullptr);
    ~CDlgSocpeParam() override;

    // The docker; when unset, the parent window if it is one.
    void SetDocker(CScopePanelDocker *docker) { m_pDocker = docker; }
    CScopePanelDocker *Docker() const;
    CScopePanelPage *Page() const;
    CVScope *View() const;

    bool OnInitDialog() override;
    // The disc's label and the source lists (from the language's channel tables) too.
    bool TranslateControls() override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- the core's operations, with the panel's side
    // 0 started or under way (the page hears of a later refusal), -1 not connected, -2
    // refused, -3 no channel has a source.
    int StartSampling();
    // `ended` runs once the capture has ended: the drive told, a roll's recording written
    // with every frame the view took.
    int StopSampling(std::function<void()> ended = {});
    // The same, and `keep` runs after it when the capture drew samples (a stop of a start that
    // never took effect adds nothing to the history): the copy is made once the capture has
    // ended, so that it ends with the recording's last frame.
    int StopKeepingCapture(std::function<void()> keep);
    bool SaveWaveFile(const QString &path, int nKind, platform::FileFault *fault = nullptr);
    BOOL OpenWaveFile(QWidget *owner, const QString &path);
    BOOL OpenCompareFile(const QString &path);
    // Why the last file refused by OpenWaveFile or OpenCompareFile could not be used, for the
    // user (the caller names the file).
    const QString &FileProblem() const { return m_strFileProblem; }
    // `frame`: the samples the roll thread posted; null: the settings' buffers.
    void OnRollFrame(WPARAM bDecoded, LPARAM nLost, std::shared_ptr<const ScopeRollFrame> frame = nullptr);
    void RedrawCapture();
    CScopeControl &Core();
    ScopeMode Mode() const;
    // A capture runs, or a start is under way that no stop has called off.
    bool Capturing() const;
    // The window goes: a running roll ends with its recording written (see CScopeControl).
    void EndCaptureForClose();

    // ---- lists and labels
    void ReadSampleBase();
    // The base period label from the settings' base (as last read from the drive or a file).
    void ShowSampleBase();
    // The frames the last roll lost on the line, while it runs and after it; hidden until a
    // roll starts and again once a single shot does.
    void ShowLostFrames();
    void FillSourceLists();
    // The entries of source list k (1-4) from the settings' tables: shown text and source name.
    static std::vector<std::pair<QString, QString>> SourceEntries(int k);
    void FillTimeDivList(unsigned n);
    void FillScaleLists();
    void RebuildTimeDivList(const QString &strCurrent);
    void SelectScaleForTrace(QComboBox *list, const CChannel &trace);
    void RecordDisplayControls();
    void EnableDisplayControls(bool bEnable);
    void RecordRollControls();
    void EnableSingleControls(bool bEnable);
    void EnableRollControls(bool bEnable);
    void EnableChannelGroup(int k, bool on);
    void EnableChannelExtras(int k, bool on);
    void ShowChannelControls();

    // ---- channels
    BOOL CheckChannelBits();
    // Whether the ticked channels' sources fit the 64 bits of a capture; no box, no change.
    bool ChannelsWithinBudget() const;
    // The budget verdict for the ticked channels and their selected sources.
    scopepanel::ChannelBits CurrentChannelBits() const;
    QString GetActiveSourceName(bool bByEnable, int nChannelIndex) const;
    QString GetChannelSourceName(int nChannel) const;
    CChannel *GetViewChannel(int nChannel) const;
    int TraceOfChannel(int k) const;  // the view trace (0..3) showing channel k (1..4)
    void ApplyChannelColours();
    DWORD GetBitSet(int id) const;
    void SetBitSet(int id, DWORD bits);
    void StoreListSelections();
    void WriteScopeIni();

    // ---- handlers
    void OnClickedChannelCheck(int k);
    // The user's change of channel k's source: a "DI" or "DO" choice opens its dialog.
    void OnSelchangeSource(int k);
    void OnSelchangeChannelWidth();
    void OnSelchangeScale(int k);
    void OnClickedShift(int k, bool up);
    void OnClickedAuto(int k);
    void OnClickedColour();
    void OnSelchangeTimeDiv();
    void OnKillfocusPeriod();
    void OnClickedSingle();
    void OnClickedRoll();
    void OnClickedTrigger();
    void OnClickedSavePath();
    void OnClickedDi();
    void OnClickedDo();
    void OnClickedDataChoice();
    LRESULT OnIndicatorReleased();
    LRESULT OnCaptureDone(WPARAM wParam, LPARAM lParam);
    int ToggleSampleIndicator();
    bool IndicatorRunning() const;
    void StopIndicator();

    // ---- controls, for the docker and tests
    QCheckBox *Check(int k) const;
    QComboBox *Source(int k) const;
    QComboBox *Scale(int k) const;
    CKVColorButton *ColourButton(int k) const;
    QComboBox *LayoutList() const { return m_cmbLayout; }
    QComboBox *TimeDivList() const { return m_cmbTimeDiv; }
    QLineEdit *PeriodEdit() const { return m_edtPeriod; }
    QLabel *BaseLabel() const { return m_lblBase; }
    QLabel *LostLabel() const { return m_lblLost; }
    QRadioButton *SingleRadio() const { return m_rdoSingle; }
    QRadioButton *RollRadio() const { return m_rdoRoll; }
    QPushButton *DiButton() const { return m_btnDi; }
    QPushButton *DoButton() const { return m_btnDo; }
    CKVProcessIndicator *Indicator() const { return m_pIndicator; }
    CColourPicker *BackPicker() const { return m_pBack; }
    bool BasePending() const { return m_bBasePending; }

    // Runs a secondary dialog; answers IDOK or IDCANCEL. Tests replace it.
    std::function<int(CDialogExMid &dlg)> m_fnRunDialog;

    unsigned m_nPeriodCount = 0;
    COLORREF m_clrChannel[4] = {};
    COLORREF m_clrBack = 0;
    int m_nSlotChannel[5] = {0, 1, 2, 3, 4};
    // The selection of each source list the channel budget last accepted: a refused change
    // goes back to it.
    int m_nAcceptedSource[4] = {-1, -1, -1, -1};

private:
    void BuildControls();
    void ApplyLayoutChoice(int s);
    // The DI (DO) button: the DI (DO) terminals, or the bits of a bit source on CH3 (CH4).
    void OnClickedBits(bool bDO);
    // The DI (DO) button, the channel's own controls and the shown groups for the source that
    // CH3 (CH4) holds; no dialog.
    void ApplyBitSourceState(int k);
    // A stored DI, DO or bit-source choice of CH3 (CH4) back in place: its remembered bits
    // with their names, as the dialog would give them, without asking the user.
    void RestoreBitSelection(bool bDO);
    // Terminal names not yet the drive's are read, once the link is up (on the names worker).
    void RefreshIoNames();
    void OnIoNamesRead(bool bDO, const QStringList &functions);
    // The bit source (code 3..127) of that name, or null.
    const CHBit *BitSourceOf(int code, const QString &name) const;
    void SetBitSelection(bool bDO, DWORD bits, const QStringList &names, const std::vector<COLORREF> &colours);
    void OnStartResult(ScopeMode mode, int result);
    void OnBaseRead(unsigned f);
    // The link watch's tick: a link that came up gets its base read.
    void WatchLink();
    void SetTraceNamesForRoll();
    int RunDialog(CDialogExMid &dlg);
    // False when the list has no entry of that name (its selection stays).
    bool SelectSourceByName(int k, const QString &name);
    // Unticks channel k with its display controls, whatever the layout says of it (channel 1
    // too, which the layout never switches off).
    void SwitchChannelOff(int k);
    void SetChannelGroup(int k, bool on);
    void InvalidateView();
    // The view drawn again for a roll's frame, at most every kRollPaintMs (a frame due
    // sooner is drawn with the next one, by a timer should none come).
    void InvalidateRollView();
    void SetDisplayEnabled(int id, bool on);
    QWidget *Ctrl(int id) const;

    CScopePanelDocker *m_pDocker = nullptr;
    CScopeChannels m_ownChannels;  // the core's channels while there is no view
    QElapsedTimer m_rollPainted;   // since the view was last asked to draw a roll's frames
    QTimer m_rollPaintDue;
    std::unique_ptr<CScopeControl> m_pCore;
    CScopeChannels *m_pCoreChannels = nullptr;
    platform::PageWorker m_worker;
    bool m_bBasePending = false;
    unsigned m_nBitNamesLanguage = 0;  // the language the strips' names are of
    bool m_bLinkWasUp = false;
    QTimer *m_linkWatch = nullptr;
    // The DI (DO) selection's terminal names are the drive's functions.
    bool m_bIoNamesFromDrive[2] = {false, false};
    bool m_bIoNamesPending = false;
    QString m_strFileProblem;  // a read of the names is queued or under way

    QLineEdit *m_edtPeriod = nullptr;
    QLabel *m_lblBase = nullptr;
    QLabel *m_lblLost = nullptr;
    QComboBox *m_cmbTimeDiv = nullptr;
    QRadioButton *m_rdoSingle = nullptr;
    QRadioButton *m_rdoRoll = nullptr;
    QComboBox *m_cmbLayout = nullptr;
    QPushButton *m_btnDi = nullptr;
    QPushButton *m_btnDo = nullptr;
    CKVProcessIndicator *m_pIndicator = nullptr;
    CColourPicker *m_pBack = nullptr;
    QCheckBox *m_chk[4] = {};
    QComboBox *m_cmbSource[4] = {};
    QComboBox *m_cmbScale[4] = {};
    CKVColorButton *m_btnColour[4] = {};
};
