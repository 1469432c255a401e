/*
 * Runs a frequency-response sweep on the drive and shows its gain and phase against frequency on
 * two linked charts. A run is kept by CSweepRun, whose on and off start jobs on m_worker; each job
 * posts closures back as UM_MA_RUN_STEP so that run-state verdicts and widget changes happen on
 * the GUI thread through WindowProc. A complete sample ends in UM_MA_ANALYSE, which fills m_pMain,
 * scans its extremes and plots it; any other outcome arrives as UM_MA_STATE and becomes an end of
 * the run. m_pMain and m_pCmp also take results loaded from .msf files, the compare result drawn
 * as extra curves whose visibility follows the main curves' switches. Smoothing replots each curve
 * from its own buffers and keeps the curve's shown and visible flags.
 */
#include "Wnds/auxFunction/DlgAidAnalyse.h"
#include "Wnds/auxFunction/SetXBQ.h"

#include "AppFlags.h"
#include "DlgShowTip.h"
#include "FileFaultText.h"
#include "LangText.h"
#include "PathHelpers.h"
#include "PopupMenu.h"
#include "SYSPARAM/SysParam.h"
#include "TraceLog.h"
#include "Wnds/auxFunction/DlgAidAnalyzeDocker.h"
#include "Wnds/auxFunction/FreqResponse4096.h"
#include "Wnds/auxFunction/MaAnalysis.h"
#include "Wnds/auxFunction/MaRun.h"
#include "Wnds/auxFunction/RunMachine.h"
#include "controls/ColourPicker.h"
#include "controls/LHBGraph.h"
#include "controls/MyProgressCtrl.h"
#include "platform/ContextMenus.h"
#include "platform/ControlId.h"
#include "platform/ControlNotify.h"
#include "platform/LanguageConf.h"
#include "plotix.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

// Log stream tagged with this file's path, used for the run's trace lines.
#define MA_LOG KLOG("Wnds\\auxFunction\\DlgAidAnalyse")

// Curves are found on the charts only by these names, so the compare names must differ from the
// main ones; ShowCurve and PlotCurve map each main name to its compare name.
const QString DlgAidAnalyse::kGainCurve = QStringLiteral("增益曲线");
const QString DlgAidAnalyse::kPhaseCurve = QStringLiteral("相位曲线");
const QString DlgAidAnalyse::kGainCurveCmp = QStringLiteral("增益曲线CMP");
const QString DlgAidAnalyse::kPhaseCurveCmp = QStringLiteral("相位曲线CMP");

namespace {

// The axis names the charts draw, as sources of the translation.
const QString kFreqUnit = QStringLiteral("频率");
const QString kGainUnit = QStringLiteral("增益");
const QString kPhaseUnit = QStringLiteral("相角");
// The one key that ties the menu registered in the constructor to the menu built in
// contextMenuEvent.
const QString kMenuName = QStringLiteral("MechanismAnalysis");

// Looks a language string up by its resource key.
QString Text(const char *key)
{
    return LoadLangString(QString::fromLatin1(key));
}

// Modal message box through the platform UI; the return value is the button pressed, compared with
// IDYES by callers.
int Box(QWidget *owner, const QString &text, const QString &caption, UINT type = MB_OK)
{
    return platform::Ui().MessageBox(text, caption, type, owner);
}

// Linear search by name that returns the first match; callers read nullptr as "this curve is not
// plotted".
CLHBCurve *FindCurve(CLHBGraph *chart, const QString &name)
{
    for (int i = 0; i < chart->CurveCount(); ++i)
        if (chart->Curve(i)->GetName() == name)
            return chart->Curve(i);
    return nullptr;
}

// A value the integer rule can take: the floor of the charts for anything not finite.
long long Whole(double v)
{
    // Example: NaN or infinity gives kMaFloorGainDb, and 3e15 is clamped to 1e12 before the cast,
    // so the conversion to long long cannot overflow.
    if (!std::isfinite(v))
        return static_cast<long long>(kMaFloorGainDb);
    return static_cast<long long>(std::clamp(v, -1e12, 1e12));
}

// Clamps a count, including one read from a file, to 0..kMaMaxPoints so loops over the fixed
// result arrays stay inside them; a negative count gives 0.
int Points(int count)
{
    return std::clamp(count, 0, kMaMaxPoints);
}

}

// The sweep as the run-state table sees it: its on is the start and the run, its off an end of
// the run, both done by the page on its worker.
class DlgAidAnalyse::CSweepRun : public CRunMachine
{
public:
    // The name given to CRunMachine is the run's label.
    explicit CSweepRun(DlgAidAnalyse &page) : CRunMachine("频率特性分析"), m_page(page) {}
    // A start the drive took is reported as Acked; a refusal is reported as RefusedTold, because
    // the start sequence has already told the user why.
    void Started(bool ok) { OnVerdict(ok ? OnResult::Acked : OnResult::RefusedTold, 0); }
    // Passes on whether the drive took the end.
    void Ended(bool ok) { OffVerdict(ok, 0); }

protected:
    // The run state's "on" becomes the page's worker job that starts the sweep and reads it.
    void SendOn() override { m_page.StartRunJob(); }
    // The cause is passed through, because StartEndJob picks its tries and its messages by cause.
    void SendOff(runstate::Event cause) override { m_page.StartEndJob(cause); }

private:
    // The page owns this object through m_pRun, so the reference lives as long as the object does.
    DlgAidAnalyse &m_page;
};

DlgAidAnalyse::DlgAidAnalyse()
    : CDialogExMid(IDD), m_pMain(std::make_unique<MaResult>()), m_pCmp(std::make_unique<MaResult>()),
      m_pRun(std::make_unique<CSweepRun>(*this)), m_worker(this, "mechanism analysis")
{
    // Shows run-state changes to the user: an emergency stop that really changed the state gets
    // its own notice and nothing else.
    m_pRun->SetView([this](const RunChange &change) {
        if (change.event == runstate::Event::EmergencyStop && change.from != change.to) {
            platform::Ui().Notice(TrText(QStringLiteral("频率特性测试被急停中断，没有结果。")),
                                  Text("IDS_MechanismAnalysisDlg_169"), this, QStringLiteral("run"));
            return;
        }
        // An end told unconfirmed is told taken with its reason, once the drive takes it.
        const QString taken = change.notice == runstate::Notice::Confirmed ? std::exchange(m_strStoppedOnceTaken, QString())
                                                                           : QString();
        // Only Confirmed and PortClosed notices get the standard text here; every other notice
        // shows nothing from this view.
        if (!taken.isEmpty())
            m_pRun->ShowNotice(this, change.notice, taken, Text("IDS_MechanismAnalysisDlg_169"));
        else if (change.notice == runstate::Notice::Confirmed || change.notice == runstate::Notice::PortClosed)
            m_pRun->ShowNotice(this, change.notice, CRunMachine::NoticeText(change.notice, change.error, QString()),
                                    Text("IDS_MechanismAnalysisDlg_169"));
    });
    // Section under which this page's language texts are looked up.
    m_strLangSection = QStringLiteral("DlgAidAnalyse");
    m_pMain->nCount = 1000;
    // Size is given in dialog units and mapped to pixels.
    resize(MapDialogRect(QRect(0, 0, 600, 360)).size());

    // The frames stay hidden; OnInitDialog uses their rectangles to create the charts, and later
    // layouts come from OnSize.
    m_pGainFrame = new QWidget(this);
    platform::SetCtrlId(m_pGainFrame, IDC_GAIN_FRAME);
    m_pGainFrame->setGeometry(MapDialogRect(QRect(30, 8, 380, 160)));
    m_pGainFrame->hide();
    m_pPhaseFrame = new QWidget(this);
    platform::SetCtrlId(m_pPhaseFrame, IDC_PHASE_FRAME);
    m_pPhaseFrame->setGeometry(MapDialogRect(QRect(30, 180, 380, 160)));
    m_pPhaseFrame->hide();
    m_pGainLabel = new QLabel(QStringLiteral("增益"), this);
    platform::SetCtrlId(m_pGainLabel, IDC_GAIN_LABEL);
    m_pPhaseLabel = new QLabel(QStringLiteral("相位"), this);
    platform::SetCtrlId(m_pPhaseLabel, IDC_PHASE_LABEL);

    // The curve switches and the colour choices sit in a row under the charts.
    m_pGainCheck = new QCheckBox(TrText(kGainCurve), this);
    platform::SetCtrlId(m_pGainCheck, IDC_GAIN_CHECK);
    m_pGainColour = new CColourPicker(this);
    platform::SetCtrlId(m_pGainColour, IDC_GAIN_COLOUR);
    m_pPhaseCheck = new QCheckBox(TrText(kPhaseCurve), this);
    platform::SetCtrlId(m_pPhaseCheck, IDC_PHASE_CHECK);
    m_pPhaseColour = new CColourPicker(this);
    platform::SetCtrlId(m_pPhaseColour, IDC_PHASE_COLOUR);
    m_pBackLabel = new QLabel(TrText(QStringLiteral("背景颜色")), this);
    m_pBackColour = new CColourPicker(this);
    platform::SetCtrlId(m_pBackColour, IDC_BACK_COLOUR);
    // A switch shows or hides its curve; a replot keeps what the switch says.
    connect(m_pGainCheck, &QCheckBox::toggled, this, [this](bool on) { ShowCurve(m_pGainChart, kGainCurve, on); });
    connect(m_pPhaseCheck, &QCheckBox::toggled, this, [this](bool on) { ShowCurve(m_pPhaseChart, kPhaseCurve, on); });

    // Each entry's ID comes back as WM_COMMAND and is handled in WindowProc.
    platform::AddContextMenu(kMenuName, kContextMenuRes,
                             {{QStringLiteral("打开"), ID_OPEN},
                              {QStringLiteral("保存"), ID_SAVE},
                              {QStringLiteral("鼠标放大/缩小"), ID_MOUSE_ZOOM},
                              {QStringLiteral("显示坐标提示"), ID_SHOW_COORDINATES},
                              {QStringLiteral("波形对比"), ID_COMPARE},
                              {QStringLiteral("侧边栏"), ID_SIDEBAR}});
    // Check marks read the state. Coordinates and zoom are read from the gain chart only; their
    // commands change both charts alike.
    SetCommandUpdateHandler(ID_SIDEBAR, [this](platform::CmdUi &ui) { ui.SetCheck(m_bDockerShown ? 1 : 0); });
    SetCommandUpdateHandler(ID_SHOW_COORDINATES, [this](platform::CmdUi &ui) {
        ui.SetCheck(m_pGainChart && m_pGainChart->m_bShowValues ? 1 : 0);
    });
    SetCommandUpdateHandler(ID_MOUSE_ZOOM, [this](platform::CmdUi &ui) {
        ui.SetCheck(m_pGainChart && m_pGainChart->m_bWheelZoom ? 1 : 0);
    });
}

// The worker is stopped before anything else so no job still touches the page; run flags still up
// are cleared.
DlgAidAnalyse::~DlgAidAnalyse()
{
    m_worker.Stop();
    if (marun::s_bMASingleSampRecvData)
        marun::SetRunFlags(false);
}

// The side panel is a plain child widget; its real place and width are set by OnSize.
void DlgAidAnalyse::CreateDocker()
{
    m_pDocker = new CDlgAidAnalyzeDocker(this);
    m_pDocker->setWindowFlags(Qt::Widget);
    m_pDocker->Create(this);
    m_pDocker->setGeometry(0, 0, 300, height());
    m_pDocker->show();
}

// Order matters: the docker must exist before the saved settings are written into it, and the
// charts before OnSize can lay them out.
bool DlgAidAnalyse::OnInitDialog()
{
    CDialogExMid::OnInitDialog();
    CreateDocker();
    MaSettings settings;
    const QString path = MaSettingsPath();
    // If the settings cannot be read, the user is shown the path and the page goes on with the
    // defaults below.
    if (LoadMaSettings(path, settings)) {
        m_strAmplitude = QString::number(settings.nAmplitude);
        m_strOffset = QString::number(settings.nOffset);
        m_pDocker->SetSmoothLevelText(QString::number(settings.nSmoothing));
    } else {
        Box(this, Text("IDS_MechanismAnalysisDlg_159") + path, QString());
    }

    // Both charts are created on the frames' rectangles and linked to each other through
    // m_pLinked.
    m_pGainChart = new CLHBGraph(this);
    m_pGainChart->Create(QString(), m_pGainFrame->geometry(), this, IDC_CHART);
    m_pPhaseChart = new CLHBGraph(this);
    m_pPhaseChart->Create(QString(), m_pPhaseFrame->geometry(), this, IDC_CHART);
    m_pGainChart->m_pLinked = m_pPhaseChart;
    m_pPhaseChart->m_pLinked = m_pGainChart;

    // Defaults used when the settings gave no amplitude or offset.
    if (m_strAmplitude.isEmpty())
        m_strAmplitude = QStringLiteral("10");
    if (m_strOffset.isEmpty())
        m_strOffset = QStringLiteral("20");
    m_pDocker->SetAmplitudeText(m_strAmplitude);
    m_pDocker->SetOffsetText(m_strOffset);
    m_pDocker->SetSmoothLevelText(QStringLiteral("16"));

    m_crGain = RGB(0, 255, 0);
    m_crPhase = RGB(255, 0, 0);
    // The progress bar is a child of the gain chart, centred on it, with one step per sample
    // block; it stays hidden until block 0 is reported.
    m_pProgress = new CMyProgressCtrl(m_pGainChart, true);
    platform::SetCtrlId(m_pProgress, IDC_PROGRESS);
    m_pProgress->SetRange(0, marun::kBlocks);
    const QPoint c = m_pGainChart->rect().center();
    m_pProgress->setGeometry(c.x() - 200, c.y() - 40, 400, 70);
    m_pProgress->hide();
    m_pGainColour->SetColour(m_crGain);
    m_pPhaseColour->SetColour(m_crPhase);
    m_pBackColour->SetColour(m_crBack);
    // Checking the boxes fires ShowCurve, which finds no curves yet and changes nothing.
    m_pGainCheck->setChecked(true);
    m_pPhaseCheck->setChecked(true);
    // The first layout, now that the docker and the charts exist; OnSize returns early without
    // them.
    OnSize(width(), height());
    return true;
}

// Routes menu commands and the page's own messages, including those posted by the worker, to their
// handlers on the GUI thread.
LRESULT DlgAidAnalyse::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ID_START_TEST: OnBntStartTest(); return 0;
        case ID_END_TEST: OnBntEndTest(); return 0;
        case ID_SET_NOTCH: OnSetNotch(); return 0;
        case ID_SHOW_CUTOFF: OnShowCutoff(); return 0;
        case ID_SIDEBAR: OnSidebar(); return 0;
        case ID_SAVE: OnSave(); return 0;
        case ID_OPEN: OnOpen(); return 0;
        case ID_COMPARE: OnCompare(); return 0;
        case ID_SHOW_COORDINATES: OnShowCoordinates(); return 0;
        case ID_MOUSE_ZOOM: OnMouseZoom(); return 0;
        default: break;
        }
        break;
    case UM_MA_SMOOTH_CHANGED:
        // wParam holds a pointer to a QString that is read here, so the sender must keep the
        // string alive until this call returns; a zero wParam counts as empty text.
        return OnSmoothingChanged(wParam ? *reinterpret_cast<const QString *>(wParam) : QString());
    case UM_MA_ANALYSE: return OnAnalyse();
    case UM_MA_STATE: return OnSamplingState(wParam);
    case UM_MA_PROGRESS: return OnUpdateProgress(wParam);
    // The closure attached by the worker runs here, on the GUI thread; a message without one does
    // nothing.
    case UM_MA_RUN_STEP:
        if (auto step = Payload<std::function<void()>>())
            (*step)();
        return 0;
    case UM_COLOR_DONE: return OnColourDone();
    case UM_STOP_TIMER:
        OnStopTimer();
        return 0;
    default: break;
    }
    return CDialogExMid::WindowProc(msg, wParam, lParam);
}

// ---- A run ------------------------------------------------------------------------------------

void DlgAidAnalyse::ClearCharts()
{
    // Charts that are not created yet are skipped, so this is safe to call before OnInitDialog.
    for (CLHBGraph *chart : {m_pGainChart, m_pPhaseChart}) {
        if (!chart)
            continue;
        chart->DeleteAllCurves();
        chart->ResetView();
        chart->update();
    }
}

// Ends a run from the page's side: flags down, the panel idle, then the run state is told it
// finished.
void DlgAidAnalyse::FinishRun()
{
    marun::SetRunFlags(false);
    if (m_pDocker)
        m_pDocker->ShowIdle();
    m_pRun->Apply(runstate::Event::Finished);
}

runstate::State DlgAidAnalyse::RunState() const
{
    return m_pRun->Current();
}

// Only asks the run state to go on; the sweep itself starts in StartRunJob if the run state sends
// its "on".
void DlgAidAnalyse::OnBntStartTest()
{
    MA_LOG << "CMechanismAnalysisDlg::OnBntStartTest start";
    marun::SetRunFlags(false);
    MA_LOG << "CMechanismAnalysisDlg::OnBntStartTest  s_bMASingleSampRecvData:" << int(marun::s_bMASingleSampRecvData);
    ClearCharts();
    m_pRun->Apply(runstate::Event::UserOn);
}

// Runs the start and the sampling on m_worker. The panel's texts are read here, on the GUI thread,
// and copied into `in` because the worker must not read widgets.
void DlgAidAnalyse::StartRunJob()
{
    marun::StartInputs in;
    in.strAmplitude = m_pDocker->GetAmplitudeText();
    in.strOffset = m_pDocker->GetOffsetText();
    in.strSmoothing = m_pDocker->GetSmoothLevelText();
    in.strSettingsPath = MaSettingsPath();
    m_strAmplitude = in.strAmplitude;
    m_strOffset = in.strOffset;
    const platform::WindowRef self = GetWindowRef();
    m_worker.Start([this, in, self](const std::atomic<bool> &stop) {
        // The start sequence polls the stop flag, so a stop requested during it cuts it short.
        const marun::StartOutcome started = marun::StartSequence(in, this, [&stop] { return stop.load(); });
        // A stopped job posts nothing; the end job that stopped it reports the outcome.
        if (stop)
            return;
        if (!started.bStarted) {
            // Refused: the sequence has told why and sent the stop.
            platform::PostMessage(self, UM_MA_RUN_STEP, 0, 0,
                                  std::make_shared<std::function<void()>>([this] { m_pRun->Started(false); }));
            return;
        }
        // Written on the worker and read by OnAnalyse, which runs inside the synchronous
        // SendMessage below, so the values are set before they are read.
        m_nRunAmplitude = started.nAmplitude;
        m_nRunOffset = started.nOffset;
        // The flags go up only after the drive accepted the start; `running` below and
        // OnUpdateProgress both depend on them.
        marun::SetRunFlags(true);
        MA_LOG << "OnBntStartTest end, s_bMASingleSampRecvData:" << int(marun::s_bMASingleSampRecvData);
        platform::PostMessage(self, UM_MA_RUN_STEP, 0, 0, std::make_shared<std::function<void()>>([this] {
            m_pRun->Started(true);
            // The indicator runs from here until the run ends, so a click on it stops it.
            if (marun::s_bMASingleSampRecvData && !m_pDocker->IsTestRunning())
                m_pDocker->ToggleTestIndicator();
        }));
        // Reading continues while neither the worker's stop nor an end (which clears the flags)
        // has happened.
        auto running = [&stop] { return !stop && marun::s_bMASingleSampRecvData; };
        std::vector<unsigned char> record(kMaRecordBytes);
        const marun::SampleEnd end = marun::WaitAndRead(
            running, [self](int block) { platform::PostMessage(self, UM_MA_PROGRESS, static_cast<WPARAM>(block), 0); },
            record.data());
        switch (end) {
        case marun::SampleEnd::Complete:
            ConvertMaSamples(record.data());
            // When the drive refuses the sampling end, kEndRefused makes OnSamplingState hide the
            // bar and finish the run.
            if (!marun::SendSamplingEnd(this)) {
                Box(this, Text("IDS_MechanismAnalysisDlg_36"), Text("IDS_MechanismAnalysisDlg_37"));
                platform::PostMessage(self, UM_MA_STATE, kEndRefused, 0);
                return;
            }
            // Sent and not posted, so the analysis and plotting finish on the GUI thread before
            // the worker returns.
            platform::SendMessage(self, UM_MA_ANALYSE, 0, 0);
            MA_LOG << "WINAPI MA_SINGLESAMPRECVDATA End!!!";
            return;
        case marun::SampleEnd::StatusUnreadable:
            platform::PostMessage(self, UM_MA_STATE, kStatusUnreadable, 0);
            return;
        case marun::SampleEnd::DriveError:
            platform::PostMessage(self, UM_MA_STATE, kDriveError, 0);
            return;
        case marun::SampleEnd::BlockFailed:
            platform::PostMessage(self, UM_MA_STATE, kBlockFailed, 0);
            return;
        // A stopped read posts nothing; the job that stopped it reports.
        case marun::SampleEnd::Stopped:
            return;
        }
    });
}

// Also the end used when a sample block failed.
void DlgAidAnalyse::OnBntEndTest()
{
    m_pRun->Apply(runstate::Event::UserOff);
}

// Carries out the run state's "off" for each cause; each path ends in a verdict passed to Ended.
void DlgAidAnalyse::StartEndJob(runstate::Event cause)
{
    using runstate::Event;
    // The run is over for the page at once: its worker stops reading, the status poll reads
    // freely again, the indicator idles.
    marun::SetRunFlags(false);
    MA_LOG << "OnBntEndTest s_bMASingleSampRecvData:" << int(marun::s_bMASingleSampRecvData);
    if (m_pDocker)
        m_pDocker->ShowIdle();
    // After a user's end or a retry, the bar stays up; the success closure of the user's end hides
    // it.
    if (cause != Event::UserOff && cause != Event::RetryTick && m_pProgress)
        m_pProgress->hide();
    const platform::WindowRef self = GetWindowRef();
    // The verdict is always posted, so the run state changes only on the GUI thread.
    const auto verdict = [this, self](bool ended) {
        platform::PostMessage(self, UM_MA_RUN_STEP, 0, 0,
                              std::make_shared<std::function<void()>>([this, ended] { m_pRun->Ended(ended); }));
    };
    if (cause == Event::Leave) {
        // Leaving the page sends the stop request while the drive is connected.
        CSysParam *sys = GetSysParam();
        // Without a connected drive no stop can be sent: the worker is stopped and the end is
        // reported as not taken at once, because this runs on the GUI thread.
        if (!sys || !sys->m_bConnected) {
            m_worker.Stop();
            m_pRun->Ended(false);
            return;
        }
        m_worker.Start([verdict](const std::atomic<bool> &) { verdict(marun::SendAnalysisStop()); });
        return;
    }
    if (cause == Event::UserOff || cause == Event::KeepAliveLost) {
        // The user's end, or the page's after a failed run: the end's own boxes, then what the
        // failure tells (stopped only when the drive took the end).
        const QString stopped = std::exchange(m_strEndStopped, QString());
        const QString unconfirmed = std::exchange(m_strEndUnconfirmed, QString());
        // Starting the end's job stops (and joins) the run's worker first.
        m_worker.Start([this, self, verdict, stopped, unconfirmed](const std::atomic<bool> &) {
            // Collects (text key, caption key) pairs for the messages the end wants shown.
            std::vector<std::pair<const char *, const char *>> boxes;
            const bool ended = marun::EndTestCommands([&boxes](const auto &b) { boxes = b; });
            // The verdict goes first: an end the drive did not take is owed and sent again while
            // the user reads why, never held up by a box. What the user is told follows on the
            // GUI thread, in order: why the end failed, then what the failure means.
            verdict(ended);
            // Nothing to tell and the end was taken: hide the bar and reset the smoothing level
            // text to "16".
            if (boxes.empty() && stopped.isEmpty() && ended) {
                platform::PostMessage(self, UM_MA_RUN_STEP, 0, 0, std::make_shared<std::function<void()>>([this] {
                    if (m_pProgress)
                        m_pProgress->hide();
                    if (m_pDocker)
                        m_pDocker->SetSmoothLevelText(QStringLiteral("16"));
                }));
                return;
            }
            // The messages are shown by TellEnd, which checks again whether the end has been taken
            // by the time it runs.
            platform::PostMessage(self, UM_MA_RUN_STEP, 0, 0,
                                  std::make_shared<std::function<void()>>([this, boxes, stopped, unconfirmed, ended] {
                                      TellEnd(boxes, stopped, unconfirmed, ended);
                                  }));
        });
        return;
    }
    // The emergency stop, a close, or one more round of an owed end: without a word; a close's
    // with a few tries, which the close waits for.
    const int tries = cause == Event::RetryTick ? 1
                      : (cause == Event::PortClose || cause == Event::ProgramClose) ? driveruns::kCloseTries
                                                                                      : marun::kTries;
    m_worker.Start([verdict, tries](const std::atomic<bool> &) { verdict(marun::EndRunQuietly(tries)); });
}

// Example: status unreadable sets the stop reason and an unconfirmed text. If the end fails with
// one message, the notice joins that message and the unconfirmed text, and the stop reason is kept
// in m_strStoppedOnceTaken until the view shows it on Confirmed.
void DlgAidAnalyse::TellEnd(const std::vector<std::pair<const char *, const char *>> &boxes, const QString &stopped,
                            const QString &unconfirmed, bool ended)
{
    // The owed end goes on being sent while the user reads, and the drive may take it meanwhile:
    // what failed is told in the run's one notice, which the run's own word replaces once the
    // drive takes the end, so no box left up says the end failed after it was acknowledged.
    const auto taken = [&] { return ended || m_pRun->Current() == runstate::State::Off; };
    const QString caption = Text("IDS_MechanismAnalysisDlg_169");
    // The end is not taken: the failure is told now, and the stop reason is held back for the
    // confirmation.
    if (!taken()) {
        QStringList lines;
        for (const auto &box : boxes)
            lines << Text(box.first);
        if (!stopped.isEmpty())
            lines << unconfirmed;
        m_strStoppedOnceTaken = stopped;
        if (!lines.isEmpty()) {
            // The first message's caption names the notice; without messages the run's caption is
            // used.
            m_pRun->Warned();
            platform::Ui().Notice(lines.join(QLatin1Char('\n')), boxes.empty() ? caption : Text(boxes.front().second), this,
                                  QStringLiteral("run"));
        }
        return;
    }
    // The end is taken by now: the reason is told as a stop, or, when only the end's messages were
    // owed, the standard confirmation text is shown.
    if (!stopped.isEmpty())
        platform::Ui().Notice(stopped, caption, this, QStringLiteral("run"));
    else if (!boxes.empty() && !ended)
        platform::Ui().Notice(CRunMachine::NoticeText(runstate::Notice::Confirmed, 0, QString()), caption, this,
                              QStringLiteral("run"));
}

// Turns a sampling failure posted by the worker into an end of the run, and leaves the failure's
// reason for TellEnd.
LRESULT DlgAidAnalyse::OnSamplingState(WPARAM state)
{
    const char *key = nullptr;
    switch (state) {
    case kStatusUnreadable: key = "IDS_MechanismAnalysisDlg_34"; break;
    case kDriveError: key = "IDS_MechanismAnalysisDlg_35"; break;
    // A failed block ends the run like the user's end button, with no reason to tell.
    case kBlockFailed: OnBntEndTest(); return 0;
    // The drive refused the sampling end: the run is finished on the page without another end
    // request.
    case kEndRefused:
        if (m_pProgress)
            m_pProgress->hide();
        FinishRun();
        return 0;
    // Unknown states are ignored.
    default: return 0;
    }
    // The end of the test first, then its reason. The reason says the test was stopped only
    // when the drive took the end of it; the end's own box has already said what failed.
    m_strEndStopped = Text(key);
    m_strEndUnconfirmed = Text(state == kStatusUnreadable ? "IDS_MechanismAnalysisDlg_188" : "IDS_MechanismAnalysisDlg_189");
    // A status that cannot be read is a lost link: the end is owed until the drive takes it.
    m_pRun->Apply(state == kStatusUnreadable ? runstate::Event::KeepAliveLost : runstate::Event::UserOff);
    return 0;
}

// Late progress posts that arrive after the flags went down are dropped.
LRESULT DlgAidAnalyse::OnUpdateProgress(WPARAM pos)
{
    if (!marun::s_bMASingleSampRecvData || !m_pProgress)
        return 0;
    if (pos == 0) {
        m_pProgress->show();
        m_pProgress->SetWindowText(Text("IDS_NewScopeView_51"));
    }
    // The position is the block index, in the 0..marun::kBlocks range set on the bar.
    m_pProgress->SetPos(static_cast<int>(pos));
    MA_LOG << "OnUpdateProgress pos:" << int(pos) << " !";
    return 0;
}

// Applies Leave before the timer is killed, so the run state carries out the leave's end.
void DlgAidAnalyse::OnStopTimer()
{
    // Leaving the page ends a run: its worker stops and the status poll reads freely again.
    if (m_pProgress)
        m_pProgress->hide();
    m_pRun->Apply(runstate::Event::Leave);
    if (m_nTimerID != -1)
        KillTimer(static_cast<UINT_PTR>(m_nTimerID));
}

void DlgAidAnalyse::OnDestroy()
{
    CDialogExMid::OnDestroy();
    marun::SetRunFlags(false);
}

// Unlike the destructor, clears the flags whether or not they are up.
void DlgAidAnalyse::StopWorkers()
{
    m_worker.Stop();
    marun::SetRunFlags(false);
}

// ---- Analysis and plotting ----------------------------------------------------------------------

void DlgAidAnalyse::ScanMainResult()
{
    // Scans the first n points for the gain and phase extremes and for the first point whose gain
    // is under kStopGainDb. With n at 0 nothing changes; when no gain is that low, dStopFreq and
    // dStopGain keep their earlier values.
    MaResult &r = *m_pMain;
    const int n = Points(r.nCount);
    if (n == 0)
        return;
    r.dGainMax = r.dGainMin = r.gain[0];
    r.dPhaseMax = r.dPhaseMin = r.phase[0];
    bool stopFound = false;
    for (int i = 0; i < n; ++i) {
        r.dGainMax = std::max(r.dGainMax, r.gain[i]);
        r.dGainMin = std::min(r.dGainMin, r.gain[i]);
        r.dPhaseMax = std::max(r.dPhaseMax, r.phase[i]);
        r.dPhaseMin = std::min(r.dPhaseMin, r.phase[i]);
        if (!stopFound && r.gain[i] < kStopGainDb) {
            stopFound = true;
            r.dStopFreq = r.freq[i];
            r.dStopGain = r.gain[i];
        }
    }
}

// Analyses the record converted by the worker. The arrays are zeroed first; on any failure the
// user sees the rate or the code and the run finishes without a plot, with nCount left as it was.
LRESULT DlgAidAnalyse::OnAnalyse()
{
    if (m_pProgress)
        m_pProgress->hide();
    MaResult &r = *m_pMain;
    r.nAmplitude = m_nRunAmplitude;
    r.nOffset = m_nRunOffset;
    r.freq.fill(0);
    r.phase.fill(0);
    r.gain.fill(0);
    plotix::setSampleWindow(1);
    const int rate = static_cast<int>(GetMaSampleRate());
    int count = 0;
    const int result = MaAnalyseRecord(rate, r.nAmplitude, r.freq.data(), r.gain.data(), r.phase.data(), &count);
    if (result == kMaNoRule) {
        Box(this, FillLangPlaces(Text("IDS_MechanismAnalysisDlg_186"), {QString::number(rate)}),
            Text("IDS_MechanismAnalysisDlg_169"));
        FinishRun();
        return 0;
    }
    if (result != 0) {
        Box(this, FillLangPlaces(Text("IDS_MechanismAnalysisDlg_187"), {QString::number(result)}),
            Text("IDS_MechanismAnalysisDlg_169"));
        FinishRun();
        return 0;
    }
    // Count and rate are stored only after a successful analysis.
    r.nCount = count;
    r.nSampleRate = rate;
    ScanMainResult();
    PlotMain();
    FinishRun();
    return 0;
}

// Each chart is cleared and given its raw curve, then smoothed. SmoothAndPlot runs after each
// chart gets its curve because ReplotSmoothed only replaces a curve that already exists.
void DlgAidAnalyse::PlotMain()
{
    const MaResult &r = *m_pMain;
    const int level = LeadingInt(m_pDocker->GetSmoothLevelText());
    m_pGainChart->DeleteAllCurves();
    m_pGainChart->ResetView();
    m_pGainChart->update();
    PlotGainCurve(r.freq.data(), r.gain.data(), r.dGainMin, r.dGainMax, r.nCount, false, m_crGain);
    SmoothAndPlot(level);
    m_pPhaseChart->DeleteAllCurves();
    m_pPhaseChart->ResetView();
    m_pPhaseChart->update();
    PlotPhaseCurve(r.freq.data(), r.phase.data(), r.dPhaseMin, r.dPhaseMax, r.nCount, false, m_crPhase);
    SmoothAndPlot(level);
    // The new curves take what the switches say.
    ApplyCurveSwitches();
}

// Example: min -42.3, max 7.9 and 10 divisions give span Whole(50.2) = 50, step ((50/10)/10 + 1) *
// 10 = 10, and low ((-42 - 10)/10) * 10 = -50 (integer division truncates). A span of 250 gives
// step 30. Zero or negative divisions count as 1.
void DlgAidAnalyse::AxisRange(double min, double max, int divisions, int &low, int &step)
{
    // Values that are not numbers (a library gain of a zero reference) count as the floor.
    if (!std::isfinite(min))
        min = kMaFloorGainDb;
    // A max that is not finite gives span 0 and so step 10.
    if (!std::isfinite(max))
        max = min;
    const long long d = divisions > 0 ? divisions : 1;
    const long long span = std::max(0LL, Whole(max - min));
    step = static_cast<int>(((span / d) / 10 + 1) * 10);
    low = static_cast<int>(((Whole(min) - 10) / 10) * 10);
}

// Adds one curve and its points. Compare curves show no values or markers and take the main
// curve's visibility. markAllBelow marks every point under kStopGainDb; ReplotSmoothed marks only
// the first.
void DlgAidAnalyse::PlotCurve(CLHBGraph *chart, const QString &name, const QString &yUnit, const double *freq,
                              const double *values, double min, double max, int count, bool compare,
                              COLORREF colour, bool markAllBelow)
{
    int low = 0;
    int step = 0;
    AxisRange(min, max, chart->m_nYDivisions, low, step);
    chart->AddCurve(name, TrText(kFreqUnit), TrText(yUnit), colour, float(low), float(step), 0.0f, 100.0f);
    if (compare) {
        if (CLHBCurve *c = FindCurve(chart, name)) {
            c->m_bShowValue = 0;
            c->m_nMarkerSize = 0;
            if (CLHBCurve *main = FindCurve(chart, name == kGainCurveCmp ? kGainCurve : kPhaseCurve))
                c->m_bVisible = main->m_bVisible;
        }
    }
    const int n = Points(count);
    for (int i = 0; i < n; ++i) {
        const bool mark = markAllBelow && values[i] < kStopGainDb;
        chart->AddPoint(name, float(freq[i]), float(values[i]), mark);
    }
    chart->UpdateAxisRange();
    chart->update();
}

// Only the main gain curve marks its points under kStopGainDb; compare curves never do.
void DlgAidAnalyse::PlotGainCurve(const double *freq, const double *gain, double min, double max, int count,
                                  bool compare, COLORREF colour)
{
    PlotCurve(m_pGainChart, compare ? kGainCurveCmp : kGainCurve, kGainUnit, freq, gain, min, max, count, compare,
              colour, !compare);
}

// Phase points are never marked.
void DlgAidAnalyse::PlotPhaseCurve(const double *freq, const double *phase, double min, double max, int count,
                                   bool compare, COLORREF colour)
{
    PlotCurve(m_pPhaseChart, compare ? kPhaseCurveCmp : kPhaseCurve, kPhaseUnit, freq, phase, min, max, count,
              compare, colour, false);
}

// Replaces a curve with the values given, keeping its shown-values and visible flags. The first
// point under kStopGainDb is marked and written to stopFreq and stopGain when those are given.
// Callers update the chart afterwards.
void DlgAidAnalyse::ReplotSmoothed(CLHBGraph *chart, const QString &name, const QString &yUnit, COLORREF colour,
                                   const double *freq, const double *values, double min, double max, int count,
                                   bool markFirstBelow, int divisions, double *stopFreq, double *stopGain)
{
    // A curve its switch hides follows the level too, so that it shows as smoothed as the
    // others when it is switched on again.
    CLHBCurve *curve = FindCurve(chart, name);
    if (!curve)
        return;
    const int display = curve->m_bShowValue;
    const int visible = curve->m_bVisible;
    int low = 0;
    int step = 0;
    AxisRange(min, max, divisions, low, step);
    chart->DeleteCurve(name);
    chart->AddCurve(name, TrText(kFreqUnit), TrText(yUnit), colour, float(low), float(step), 0.0f, 100.0f);
    if (CLHBCurve *again = FindCurve(chart, name)) {
        again->m_bShowValue = display;
        again->m_bVisible = visible;
    }
    bool marked = false;
    const int n = Points(count);
    for (int i = 0; i < n; ++i) {
        bool mark = false;
        if (markFirstBelow && !marked && values[i] < kStopGainDb) {
            mark = marked = true;
            if (stopFreq)
                *stopFreq = freq[i];
            if (stopGain)
                *stopGain = values[i];
        }
        chart->AddPoint(name, float(freq[i]), float(values[i]), mark);
    }
}

// Levels outside 0..25 are ignored, and level 0 replots the raw data. Gain and phase are smoothed
// together; if smoothing fails, the curves stay as they were. The axes keep the raw extremes. The
// smoothed stop point replaces the one ScanMainResult found.
void DlgAidAnalyse::SmoothAndPlot(int level)
{
    if (level > 25 || level < 0 || !m_pGainChart)
        return;
    MaResult &r = *m_pMain;
    const int n = Points(r.nCount);
    const double *gain = r.gain.data();
    const double *phase = r.phase.data();
    if (level != 0) {
        if (plotix::smooth(r.freq.data(), r.gain.data(), r.phase.data(), n, double(level), m_smoothGain.data(),
                           m_smoothPhase.data()) != 0)
            return;
        gain = m_smoothGain.data();
        phase = m_smoothPhase.data();
    }
    const int divisions = m_pGainChart->m_nYDivisions;
    ReplotSmoothed(m_pPhaseChart, kPhaseCurve, kPhaseUnit, m_crPhase, r.freq.data(), phase, r.dPhaseMin,
                   r.dPhaseMax, n, false, divisions, nullptr, nullptr);
    ReplotSmoothed(m_pGainChart, kGainCurve, kGainUnit, m_crGain, r.freq.data(), gain, r.dGainMin, r.dGainMax, n,
                   true, divisions, &r.dStopFreq, &r.dStopGain);
    m_pGainChart->UpdateAxisRange();
    m_pGainChart->update();
    m_pPhaseChart->UpdateAxisRange();
    m_pPhaseChart->update();
}

// A non-zero `which` means the gain chart, zero the phase chart. Nothing happens when that compare
// curve is not plotted. The axis uses the main result's extremes, so both curves share one range.
void DlgAidAnalyse::SmoothAndPlotCompare(int level, int which)
{
    if (level > 25 || level < 0 || !m_pGainChart)
        return;
    CLHBGraph *chart = which ? m_pGainChart : m_pPhaseChart;
    const QString name = which ? kGainCurveCmp : kPhaseCurveCmp;
    if (!FindCurve(chart, name))
        return;
    MaResult &c = *m_pCmp;
    const int n = Points(c.nCount);
    const double *values = which ? c.gain.data() : c.phase.data();
    if (level != 0) {
        if (plotix::smooth(c.freq.data(), c.gain.data(), c.phase.data(), n, double(level), m_smoothGainCmp.data(),
                           m_smoothPhaseCmp.data()) != 0)
            return;
        values = which ? m_smoothGainCmp.data() : m_smoothPhaseCmp.data();
    }
    const MaResult &r = *m_pMain;
    ReplotSmoothed(chart, name, which ? kGainUnit : kPhaseUnit, kCompareColour, c.freq.data(), values,
                   which ? r.dGainMin : r.dPhaseMin, which ? r.dGainMax : r.dPhaseMax, n, false,
                   m_pGainChart->m_nYDivisions, nullptr, nullptr);
    chart->UpdateAxisRange();
    chart->update();
}

// One level drives the main curves and both compare curves.
LRESULT DlgAidAnalyse::OnSmoothingChanged(const QString &text)
{
    const int level = LeadingInt(text);
    m_dSmoothing = level;
    SmoothAndPlot(level);
    SmoothAndPlotCompare(level, 1);
    SmoothAndPlotCompare(level, 0);
    return 0;
}

// Takes the three picker colours; later replots use the new curve colours too, because PlotMain
// and SmoothAndPlot read m_crGain and m_crPhase. Compare curves keep kCompareColour.
LRESULT DlgAidAnalyse::OnColourDone()
{
    m_crGain = m_pGainColour->GetColour();
    m_crPhase = m_pPhaseColour->GetColour();
    m_crBack = m_pBackColour->GetColour();
    m_pGainChart->m_crBack = m_crBack;
    if (CLHBCurve *c = FindCurve(m_pGainChart, kGainCurve))
        c->m_crColor = m_crGain;
    if (CLHBCurve *c = FindCurve(m_pPhaseChart, kPhaseCurve))
        c->m_crColor = m_crPhase;
    m_pGainChart->update();
    m_pPhaseChart->update();
    return 0;
}

// ---- Commands -----------------------------------------------------------------------------------

void DlgAidAnalyse::OnShowCoordinates()
{
    // Does nothing without curves. Each chart's flag is flipped and pushed to its curves, so two
    // charts that start alike stay alike.
    if (m_pGainChart->CurveCount() == 0)
        return;
    for (CLHBGraph *chart : {m_pGainChart, m_pPhaseChart}) {
        chart->m_bShowValues = !chart->m_bShowValues;
        chart->SetCurvesFlag(chart->m_bShowValues);
        chart->update();
    }
}

void DlgAidAnalyse::OnShowCutoff()
{
    // Markers are shown only on the gain chart, the one chart whose points are marked.
    m_bCutoff = !m_bCutoff;
    m_pGainChart->m_bShowMarkers = m_bCutoff;
    m_pGainChart->update();
}

void DlgAidAnalyse::OnMouseZoom()
{
    // The phase chart's state decides and both charts get the same value.
    const BOOL zoom = m_pPhaseChart->m_bWheelZoom ? FALSE : TRUE;
    m_pGainChart->m_bWheelZoom = zoom;
    m_pPhaseChart->m_bWheelZoom = zoom;
}

void DlgAidAnalyse::OnSidebar()
{
    // OnSize gives the panel 200 scaled pixels when shown and 10 when hidden.
    m_bDockerShown = m_bDockerShown ? 0 : 1;
    m_pDocker->setVisible(m_bDockerShown);
    OnSize(width(), height());
}

// The compare curve follows its main curve's switch, so a compare curve never shows while its main
// curve is hidden.
void DlgAidAnalyse::ShowCurve(CLHBGraph *chart, const QString &name, bool on)
{
    if (!chart)
        return;
    const QString compare = name == kGainCurve ? kGainCurveCmp : kPhaseCurveCmp;
    for (const QString &n : {name, compare})
        if (CLHBCurve *c = FindCurve(chart, n))
            c->m_bVisible = on ? 1 : 0;
    chart->update();
}

void DlgAidAnalyse::ApplyCurveSwitches()
{
    ShowCurve(m_pGainChart, kGainCurve, m_pGainCheck->isChecked());
    ShowCurve(m_pPhaseChart, kPhaseCurve, m_pPhaseCheck->isChecked());
}

// Converts 96-dpi pixels to the screen's: at 144 dpi, 26 becomes 39.
int DlgAidAnalyse::Scaled(int px) const
{
    return px * logicalDpiX() / 96;
}

// Lays out the page: the panel on the right, two charts of equal height stacked on the left, and a
// row of controls under them. Example at 96 dpi with a client 600 high: B = 574 and h = (574 - 11
// - 20)/2 - 3 = 268.
void DlgAidAnalyse::OnSize(int cx, int cy)
{
    CDialogExMid::OnSize(cx, cy);
    if (!m_pDocker || !m_pGainChart)
        return;
    const int panel = Scaled(m_bDockerShown ? 200 : 10);
    const QRect client = rect();
    m_pDocker->setGeometry(client.right() + 1 - panel, client.top(), panel, client.height());
    m_pDocker->show();
    m_pDocker->update();
    const int L = client.left();
    const int T = client.top();
    const int R = client.right() + 1 - panel;
    const int row = Scaled(26);
    const int B = client.bottom() + 1 - row;
    // The charts' names left of them, as wide as the names are in the language.
    const int names = std::max({26, m_pGainLabel->sizeHint().width(), m_pPhaseLabel->sizeHint().width()});
    const int chartLeft = L + names + 4;
    const int w = std::max(0, R - 20 - chartLeft);
    const int h = std::max(0, (B - (T + 11) - 20) / 2 - 3);
    m_pGainChart->setGeometry(chartLeft, T + 11, w, h);
    m_pPhaseChart->setGeometry(chartLeft, T + 11 + h + 20, w, h);
    m_pGainLabel->setGeometry(L + 2, T + 11 + h / 4, names, 40);
    m_pPhaseLabel->setGeometry(L + 2, T + 11 + h + 20 + h / 4, names, 40);
    // The row of switches and colours under the phase chart, each as wide as its text.
    int x = L + 30;
    const int y = B + Scaled(2);
    const int hRow = row - Scaled(4);
    auto place = [&](QWidget *wgt, int width) {
        wgt->setGeometry(x, y, width, hRow);
        wgt->show();
        x += width + Scaled(6);
    };
    place(m_pGainCheck, m_pGainCheck->sizeHint().width());
    place(m_pGainColour, Scaled(44));
    x += Scaled(12);
    place(m_pPhaseCheck, m_pPhaseCheck->sizeHint().width());
    place(m_pPhaseColour, Scaled(44));
    x += Scaled(12);
    place(m_pBackLabel, m_pBackLabel->sizeHint().width());
    place(m_pBackColour, Scaled(44));
    if (m_pProgress) {
        const QPoint c = m_pGainChart->rect().center();
        m_pProgress->setGeometry(c.x() - 200, c.y() - 40, 400, 70);
    }
    // Compare curves are looked for before PlotMain deletes every curve, so they can be drawn
    // again after it.
    if (m_bResultShown) {
        // Drawn again for the new size: the compare curves too, until the user clears them.
        const bool compared = FindCurve(m_pGainChart, kGainCurveCmp) || FindCurve(m_pPhaseChart, kPhaseCurveCmp);
        PlotMain();
        if (compared)
            PlotCompare();
    }
}

// The dialog's own overwrite prompt is off; this page asks itself. The extension decides the save:
// .bmp saves the gain chart's image only, .msf saves m_pMain, and any other extension saves
// nothing.
void DlgAidAnalyse::OnSave()
{
    if (!FindCurve(m_pGainChart, kGainCurve) && !FindCurve(m_pPhaseChart, kPhaseCurve))
        return;
    platform::FileDialogRequest request;
    request.save = true;
    request.title = Text("IDS_MechanismAnalysisDlg_49");
    request.filter = QStringLiteral("QZ Operator MA Scope Files(*.msf)|*.msf|Bitmap Files(*.bmp)|*.bmp|All Files(*.*)|*.*||");
    request.defaultExt = QStringLiteral("msf");
    request.overwritePrompt = false;
    request.owner = this;
    const std::optional<QString> path = platform::Ui().FileDialog(request);
    if (!path || path->isEmpty())
        return;
    if (QFileInfo::exists(*path) &&
        Box(this, Text("IDS_NewScopeView_38"), Text("IDS_NewScopeView_39"), MB_YESNO) != IDYES)
        return;
    const int dot = path->lastIndexOf('.');
    const QString ext = dot < 0 ? QString() : path->mid(dot);
    if (ext.compare(QStringLiteral(".bmp"), Qt::CaseInsensitive) == 0) {
        m_pGainChart->SaveBitmap(*path);
        return;
    }
    if (ext.compare(QStringLiteral(".msf"), Qt::CaseInsensitive) != 0)
        return;
    platform::FileFault fault = platform::FileFault::None;
    // The file system's refusal is added to the message when known.
    if (!SaveMsfFile(*path, *m_pMain, &fault))
        Box(this, WithFileFaultShown(Text("IDS_MechanismAnalysisDlg_50"), fault), QString());
}

// Loads into a separate object and copies only on success, so a failed or cancelled load leaves
// `into` unchanged.
bool DlgAidAnalyse::LoadResult(MaResult &into)
{
    platform::FileDialogRequest request;
    request.title = Text("IDS_MechanismAnalysisDlg_115");
    request.filter = QStringLiteral("QZ Operator MA Scope Files(*.msf)|*.msf|All Files(*.*)|*.*||");
    request.defaultExt = QStringLiteral("msf");
    request.fileMustExist = true;
    request.owner = this;
    const std::optional<QString> path = platform::Ui().FileDialog(request);
    if (!path || path->isEmpty())
        return false;
    auto loaded = std::make_unique<MaResult>();
    if (LoadMsfFile(*path, *loaded) != MsfLoad::Ok) {
        Box(this, Text("IDS_MechanismAnalysisDlg_116"), QString());
        return false;
    }
    into = *loaded;
    return true;
}

// Marks a result as shown so that later resizes replot it; both switches are turned on after
// plotting.
void DlgAidAnalyse::OnOpen()
{
    if (!LoadResult(*m_pMain))
        return;
    m_bResultShown = true;
    PlotMain();
    m_pGainCheck->setChecked(true);
    m_pPhaseCheck->setChecked(true);
}

// A compare needs main curves to compare against.
void DlgAidAnalyse::OnCompare()
{
    if (m_pGainChart->CurveCount() == 0) {
        Box(this, Text("IDS_MechanismAnalysisDlg_54"), QString());
        return;
    }
    if (!LoadResult(*m_pCmp))
        return;
    PlotCompare();
}

// Replaces both compare curves with the raw data, resets each chart's view, then smooths them to
// the panel's current level.
void DlgAidAnalyse::PlotCompare()
{
    const MaResult &c = *m_pCmp;
    const int level = LeadingInt(m_pDocker->GetSmoothLevelText());
    m_pGainChart->DeleteCurve(kGainCurveCmp);
    PlotGainCurve(c.freq.data(), c.gain.data(), c.dGainMin, c.dGainMax, c.nCount, true, kCompareColour);
    m_pGainChart->ResetView();
    SmoothAndPlotCompare(level, 1);
    m_pPhaseChart->DeleteCurve(kPhaseCurveCmp);
    PlotPhaseCurve(c.freq.data(), c.phase.data(), c.dPhaseMin, c.dPhaseMax, c.nCount, true, kCompareColour);
    m_pPhaseChart->ResetView();
    SmoothAndPlotCompare(level, 0);
}

// Curves keep their axis names as text, so a language change rewrites them on every curve.
bool DlgAidAnalyse::TranslateControls()
{
    const bool ok = CDialogExMid::TranslateControls();
    // The axis names the charts draw with their curves.
    for (CLHBGraph *chart : {m_pGainChart, m_pPhaseChart}) {
        if (!chart)
            continue;
        const QString y = TrText(chart == m_pGainChart ? kGainUnit : kPhaseUnit);
        for (int i = 0; i < chart->CurveCount(); ++i) {
            chart->Curve(i)->m_strXUnit = TrText(kFreqUnit);
            chart->Curve(i)->m_strYUnit = y;
        }
        chart->update();
    }
    // The notch dialog is a window of its own: left open, it changes language with the page; a
    // closed one is re-texted when it is shown again.
    if (m_pNotch && m_pNotch->isVisible())
        m_pNotch->TranslateControls();
    return ok;
}

// The dialog is made once and kept; later commands only show it again in the current language.
void DlgAidAnalyse::OnSetNotch()
{
    // Made once and kept: the drive is read when the dialog is made, and later commands show the
    // rows as the user left them.
    if (!m_pNotch) {
        m_pNotch = new CSetXBQ(this);
        m_pNotch->Create(nullptr);
    }
    m_pNotch->ShowInLanguage();
}

// The menu opens only over a chart; it is deleted later, after it closes.
void DlgAidAnalyse::contextMenuEvent(QContextMenuEvent *e)
{
    const QPoint pos = e->pos();
    if (!m_pGainChart->geometry().contains(pos) && !m_pPhaseChart->geometry().contains(pos))
        return;
    if (QMenu *menu = platform::CreateContextMenu(kMenuName, this)) {
        ShowPopupMenu(this, menu, e->globalPos().x(), e->globalPos().y());
        menu->deleteLater();
    }
}

// Non-spontaneous shows only; restoring from minimised is ignored here.
void DlgAidAnalyse::showEvent(QShowEvent *e)
{
    CDialogExMid::showEvent(e);
    // The notch dialog left open with the page comes back with it, where the user had it.
    if (!e->spontaneous() && m_bNotchWithPage && m_pNotch) {
        m_bNotchWithPage = false;
        m_pNotch->ShowInLanguage();
    }
    // The main window restored from minimised is no new showing of the page.
    if (!e->spontaneous() && !GetAppFlags()->m_bIsDangerAnalyseWnd && !m_bTipPending) {
        m_bTipPending = true;
        QTimer::singleShot(0, this, [this] { ShowSafetyTip(); });
    }
}

// HideWithPage tells whether the notch dialog was open; OR keeps an earlier true until the page
// shows again.
void DlgAidAnalyse::hideEvent(QHideEvent *e)
{
    // The notch dialog is a window of its own over the page: left open, it would stay on top of
    // the next page and take the clicks and keys meant for it. A minimised main window (a
    // spontaneous hide) takes it along by itself.
    if (!e->spontaneous() && m_pNotch)
        m_bNotchWithPage = m_pNotch->HideWithPage() || m_bNotchWithPage;
    CDialogExMid::hideEvent(e);
}

// Checked again when it runs: the page may be hidden by then, or the tip turned off. The tip
// writes the "don't show again" flag through the pointer it is given.
void DlgAidAnalyse::ShowSafetyTip()
{
    m_bTipPending = false;
    if (!isVisible() || GetAppFlags()->m_bIsDangerAnalyseWnd)
        return;
    CDlgShowTip tip(this);
    tip.m_strImagePath = QFileInfo(GetProgramDir()).dir().filePath(QStringLiteral("CommonRes/AlarmInfoRes/DLGAIDANALYZE.png"));
    tip.m_pDontShowAgain = &GetAppFlags()->m_bIsDangerAnalyseWnd;
    tip.DoModal();
}

#include "moc_DlgAidAnalyse.cpp"
