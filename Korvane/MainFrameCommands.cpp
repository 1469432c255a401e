// The main frame's commands: the toolbar, the window commands, the custom-group menu of the
// parameter pane, serial devices arriving and leaving, and the relays between the panes, the
// read worker and the pages.
#include "MainFrame.h"
#include "Registers.h"

#include "AppFlags.h"
#include "DialogExMid.h"
#include "DlgDesktop.h"
#include "DlgParamMointor.h"
#include "DlgSetFunction.h"
#include "DlgSetLanguage.h"
#include "DlgSysSet.h"
#include "DlgViewSetPage.h"
#include "DriveRuns.h"
#include "EmergencyReach.h"
#include "FileFaultText.h"
#include "KorvaneView.h"
#include "LangText.h"
#include "MyToolBar.h"
#include "OpenDocument.h"
#include "PathHelpers.h"
#include "PopupMenu.h"
#include "ParamWatchBar.h"
#include "SYSPARAM/SysParam.h"
#include "Thread/ReadRequest.h"
#include "database/ParamValueText.h"
#include "Wnds/Params/DlgParams.h"
#include "Wnds/scope/DlgScope.h"
#include "ToolBoxEx.h"
#include "TraceLog.h"
#include "platform/CommandId.h"
#include "platform/ControlNotify.h"
#include "platform/DeviceWatcher.h"
#include "platform/InputRules.h"
#include "platform/LanguageConf.h"
#include "platform/PageWorker.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#define COMMANDS_LOG KLOG("MainFrm")

namespace {

const QString kProjectFilter = QStringLiteral("Korvane File(*.KVF)|*.KVF||");
const QString kManualName = QStringLiteral("Halvex伺服后台调试软件使用手册.pdf");
constexpr int kCustomGroupMenuId = 243;

struct EmergencyResult
{
    bool ok = false;
    bool latched = false;  // the latch as written or read
    bool wasWrite = false;
    unsigned job = 0;  // which start it answers
    int readBack = -1;  // what the drive held after the stop, when it was read back
    qint64 answeredAt = 0;  // when the verdict came, on the input rules' clock
};

}

// ---- Dispatch ---------------------------------------------------------------------------------

bool CMainFrame::HandleCommandMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    result = 0;
    if (msg == m_nEmergencyDoneMsg && msg != 0) {
        if (auto r = Payload<EmergencyResult>()) {
            if (r->readBack >= 0)
                COMMANDS_LOG << "emergency stop: read back over the release, the drive holds " << r->readBack;
            // The verdict of a job started before the last one (a read the closed port ended
            // while the stop went owed) is not the last job's.
            if (r->job == m_nEmergencyJob)
                OnEmergencyDone(r->ok, r->latched, r->wasWrite, r->answeredAt);
            else
                COMMANDS_LOG << "emergency stop: the verdict of a job a later press overtook ("
                             << (r->wasWrite ? (r->latched ? "stop" : "release") : "latch read") << ", "
                             << (r->ok ? "taken" : "not taken") << ") left to the later one";
        }
        return true;
    }
    // A page changed the custom groups (the oscilloscope's parameter tab edits its own).
    static const UINT reloadParamPane = platform::RegisterWindowMessage(QStringLiteral("KORVANE_RELOAD_PARAM_PANE"));
    if (msg == reloadParamPane) {
        LoadParamEditPane(true);
        return true;
    }
    switch (msg) {
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (id >= ID_CMD_CONNECT && id <= ID_CMD_NEW) {
            OnToolbarCommand(id);
            return true;
        }
        if (id == ID_CMD_NEW_GROUP)
            OnNewCustomGroup();
        else if (id == ID_CMD_DELETE_GROUP)
            OnDeleteCustomGroup();
        else if (id == ID_CMD_EDIT_GROUP)
            OnEditCustomGroup();
        else
            return false;
        return true;
    }
    case UM_GROUP_TOOL_CLICK:
        OnParamGroupClick(int(wParam));
        return true;
    case UM_GROUP_TOOL_MENU: {
        const auto packed = std::uint32_t(lParam);
        const QPoint at(std::int16_t(packed & 0xFFFFu), std::int16_t(packed >> 16));
        OnParamGroupContextMenu(int(wParam), at);
        return true;
    }
    case UM_SHOW_PARAM_GROUP: {
        const auto *param = reinterpret_cast<const CDBDataParameter *>(wParam);
        if (!param)
            return true;
        GetActiveView()->ShowPage(kParamsPageId);
        const NavigationTarget target = GetGroupTree(false)->FindSystemTarget(param->sGroupNO);
        ShowParamGroupOnPage(target);
        SelectParamTarget(target);
        return true;
    }
    case UM_MONITOR_ADD_PARAM:
        result = platform::SendMessage(platform::WindowRef(MonitorPane()), msg, wParam, lParam);
        return true;
    case UM_READ_DONE:
        if (wParam == 0) {
            if (auto request = Payload<CReadRequest>()) {
                CSysParam *sys = GetSysParam();
                CDataAxisParameter *axis = sys ? sys->FindActiveAxis(sys->m_ProjectDatabase.m_nCurDeviceID) : nullptr;
                // These are the data monitor's live readings: kept with the project, but no
                // work of the user's. A project with nothing to save still has nothing to save.
                const bool unchanged = sys && !sys->m_ProjectDatabase.HasUnsavedChanges();
                for (int i = 0; axis && i < request->m_arrParam.size(); ++i) {
                    // A parameter whose read failed still holds the requester's value.
                    if (!request->IsRead(i))
                        continue;
                    const CDBDataParameter &read = request->m_arrParam[i];
                    for (CDBDataParameter &p : axis->m_arrParameter) {
                        if (p.nAxisID == read.nAxisID && p.nDeviceID == read.nDeviceID && p.sNum == read.sNum) {
                            // A value outside the parameter's range is not kept, as reading all
                            // keeps none: a project holding one would not open again.
                            if (IsParamValueInRange(p, read.iCurValue))
                                p.iCurValue = read.iCurValue;
                            break;
                        }
                    }
                }
                if (unchanged)
                    sys->m_ProjectDatabase.MarkUnchanged();
            }
        }
        return true;
    default:
        return false;
    }
}

void CMainFrame::OnToolbarCommand(UINT id)
{
    CDialogExMid *page = GetActiveView()->CurrentPage();
    if (page && page->m_nTimerID != -1)
        page->KillTimer(UINT_PTR(page->m_nTimerID));

    switch (id) {
    case ID_CMD_CONNECT: OnConnect(); break;
    case ID_CMD_SAVE: OnSaveProject(); break;
    case ID_CMD_OPEN: OnOpenProject(); break;
    case ID_CMD_MANUAL: OnManual(); break;
    case ID_CMD_EMERGENCY: OnEmergencyStop(); break;
    case ID_CMD_CLOSE_PORT: ClosePortForUser(); break;
    case ID_CMD_SETTINGS: OnSystemSettings(); break;
    case ID_CMD_MINIMISE: showMinimized(); break;
    case ID_CMD_MAXIMISE:
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        break;
    case ID_CMD_CLOSE:
        // Closing tells the application, which writes "SysSet.ini" before the window goes.
        close();
        return;  // the page's timer stays stopped: the window is going
    case ID_CMD_NEW: OnNewProject(); break;
    default: break;
    }
    GetActiveView()->StartPageTimer();
}

// ---- Connect, projects, manual, settings ------------------------------------------------------

void CMainFrame::OnConnect()
{
    CAppFlags *flags = GetAppFlags();
    const int index = m_wndToolBar->CommandToIndex(ID_CMD_CONNECT);
    if (!flags->m_bOnline) {
        // The dialog closes the port to open it anew: what runs in the drive ends first.
        EndRunsBeforeClose(false);
        if (m_fnShowCommSettings)
            m_fnShowCommSettings();
        if (CSysParam *sys = GetSysParam(); sys && sys->m_SeriesPort.m_bOpen) {
            m_bPortClosedByUser = false;
            sys->m_bPortClosedByUser = false;
            SetEmergencyButton();
        }
        if (flags->m_bOnline) {
            m_bHadLink = true;
            m_wndToolBar->SetButtonInfo(index, Tr("关闭"), 5);
            ReadEmergencyLatch();
        }
    } else {
        ClosePortForUser();
        if (!flags->m_bOnline)
            m_wndToolBar->SetButtonInfo(index, Tr("连通"), 0);
    }
}

void CMainFrame::ClosePortForUser()
{
    // What a page's press has not sent by this click never goes, though the offs below still do.
    driveruns::PortClosePressed();
    m_bPortClosedByUser = true;
    // Nothing of the program's own opens it again (a product switch under way included).
    if (CSysParam *sys = GetSysParam())
        sys->m_bPortClosedByUser = true;
    m_bHadLink = false;
    EndRunsBeforeClose(false);
    if (m_fnClosePort)
        m_fnClosePort();
    if (CSysParam *sys = GetSysParam(); sys && !sys->m_SeriesPort.m_bOpen)
        ShowPortClosed();
    // Over the port the user closed, the button offers what a press does there: the stop.
    SetEmergencyButton();
}

void CMainFrame::EndRunsBeforeClose(bool programCloses)
{
    CSysParam *sys = GetSysParam();
    // A closed port carries no off; the program's end still names what may be on.
    if (!programCloses && (!sys || !sys->m_SeriesPort.m_bOpen))
        return;
    bool motor = false;
    const QStringList names = driveruns::EndAllBeforeClose(
        programCloses ? IDriveRun::End::ProgramClose : IDriveRun::End::PortClose, driveruns::kCloseWaitMs, &motor);
    // The port's close tells in the waiting notice's place and holds nothing up: what is owed
    // goes when the port opens. The program's end waits for the user to have read it.
    const platform::ClosingWordScope closeSays;
    if (names.isEmpty())
        platform::Ui().Notice(TrText(QStringLiteral("驱动器已确认停止命令。")), TrText(QStringLiteral("提示")), nullptr,
                              driveruns::CloseNoticeKey(), true);
    else if (programCloses)
        platform::Ui().MessageBox(driveruns::UnconfirmedText(names, programCloses, motor), TrText(QStringLiteral("提示")),
                                  MB_OK | MB_ICONWARNING, this);
    else
        platform::Ui().Notice(driveruns::UnconfirmedText(names, programCloses, motor), TrText(QStringLiteral("提示")), nullptr,
                              driveruns::CloseNoticeKey());
}

void CMainFrame::OnNewProject()
{
    CSysParam *sys = GetSysParam();
    if (!m_fnNewProjectDialog || !sys)
        return;
    if (!ConfirmDiscardChanges())
        return;
    const std::optional<CNewProjectInfo> info = m_fnNewProjectDialog();
    if (!info || info->m_arrDeviceList.isEmpty())
        return;
    if (sys->m_ProjectDatabase.NewProject(*info))
        ShowReplacedProject();
}

void CMainFrame::OnSaveProject()
{
    SaveProjectWithDialog();
}

bool CMainFrame::SaveProjectWithDialog()
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return false;
    platform::FileDialogRequest request;
    request.save = true;
    request.filter = kProjectFilter;
    request.defaultExt = QStringLiteral("KVF");
    // The open project's own path: OK writes it in place instead of a copy in the working folder.
    const QString current = sys->m_ProjectDatabase.m_strProjectPath;
    request.initialName = current;
    if (!current.isEmpty())
        request.initialDir = QFileInfo(current).absolutePath();
    request.overwritePrompt = true;
    request.owner = this;
    const std::optional<QString> path = platform::Ui().FileDialog(request);
    if (!path)
        return false;
    const bool ok = sys->m_ProjectDatabase.SaveProject(*path);
    ShowProjectOutcome(ok, "保存成功！", "保存失败！", true);
    return ok;
}

bool CMainFrame::ConfirmDiscardChanges()
{
    CSysParam *sys = GetSysParam();
    if (!sys || !sys->m_ProjectDatabase.HasUnsavedChanges())
        return true;
    switch (platform::Ui().MessageBox(Tr("是否保存对当前工程的更改？"), Tr("提示"),
                                      MB_YESNOCANCEL | MB_ICONQUESTION, this)) {
    case IDYES:
        // A save the user cancelled or that failed keeps the work where it is.
        return SaveProjectWithDialog();
    case IDNO:
        return true;
    default:
        return false;
    }
}

void CMainFrame::OnOpenProject()
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return;
    if (!ConfirmDiscardChanges())
        return;
    platform::FileDialogRequest request;
    request.save = false;
    request.filter = kProjectFilter;
    request.defaultExt = QStringLiteral("KVF");
    request.fileMustExist = true;
    request.overwritePrompt = false;
    request.owner = this;
    const std::optional<QString> path = platform::Ui().FileDialog(request);
    if (!path)
        return;
    const bool ok = sys->m_ProjectDatabase.OpenProject(*path);
    ShowProjectOutcome(ok, "打开成功！", "打开失败！");
    if (!ok)
        return;
    ShowReplacedProject();
    // A value beyond its parameter's range would go to the drive as it is: the user hears of each
    // before he downloads any, as the start-up tells of the default project's.
    QStringList beyond;
    if (CDataAxisParameter *axis = sys->FindActiveAxis(sys->m_ProjectDatabase.m_nCurDeviceID)) {
        for (const CDBDataParameter &p : axis->m_arrParameter)
            if (CSysParam::OutOfRange(p))
                beyond << TrText(QStringLiteral("%1：%2（范围 %3 ~ %4）"))
                              .arg(p.sNum, QString::number(p.iCurValue), QString::number(p.iMin), QString::number(p.iMax));
    }
    if (!beyond.isEmpty())
        platform::Ui().MessageBox(TrText(QStringLiteral("工程中以下参数的值超出范围：")) + QLatin1Char('\n') +
                                      beyond.join(QLatin1Char('\n')),
                                  Tr("提示"), MB_OK | MB_ICONWARNING, this);
}

void CMainFrame::ShowProjectOutcome(bool ok, const char *success, const char *failure, bool failureStays)
{
    CSysParam *sys = GetSysParam();
    QString text = Tr(ok ? success : failure);
    // The refusal's cause goes with the failure: an open's own alert lies under this one, which
    // repeats why; a save shows none of its own, so this one is the only place it is told.
    if (!ok && sys) {
        const QString why = sys->m_ProjectDatabase.LastRefusal();
        text = why.isEmpty() ? WithFileFaultShown(text, sys->m_ProjectDatabase.LastFault())
                             : text + QLatin1Char('\n') + TranslatedLines(why);
    }
    // A refused save leaves the work unsaved: the user must have read why before it goes, so it
    // waits to be dismissed as the program's other refusals do.
    if (!ok && failureStays) {
        platform::Ui().MessageBox(text, Tr("提示"), MB_OK | MB_ICONWARNING, this);
        return;
    }
    ShowDesktopAlert(1, text, ok ? RGB(0, 0, 255) : kAlertFailureColour);
}

void CMainFrame::ShowReplacedProject()
{
    LoadParamEditPane(true);
    ShowAllParameters();
    if (CDlgParamMointor *monitor = MonitorPane() ? MonitorPane()->Monitor() : nullptr)
        monitor->FollowProject();
}

QString CMainFrame::ManualPath() const
{
    // CommonRes sits beside the program directory, as the default parameter database does.
    return QFileInfo(GetProgramDir()).dir().filePath(QStringLiteral("CommonRes/DeviceInfoRes/") + kManualName);
}

void CMainFrame::OnManual()
{
    OpenDocumentFile(ManualPath(), this, m_strLangSection);
}

void CMainFrame::OnSystemSettings()
{
    TakePaneSwitches();

    CDlgSysSet dlg(this);
    CDlgViewSetPage &view = *dlg.m_pageView;
    view.m_bShowParamEdit = m_bShowEditParam;
    view.m_bShowParamMonitor = m_bShowMonitorParam;
    view.m_bShowNavigation = m_bShowFuncNavigation;
    view.m_clrFont = m_clrFont;
    view.m_clrTable1 = m_clrEven;
    view.m_clrTable2 = m_clrOdd;
    view.m_bTableCustom = m_bClrCustom;
    if (m_fnShowSettingsSheet)
        m_fnShowSettingsSheet(dlg);
    else
        dlg.DoModal();
}

// ---- Emergency stop ---------------------------------------------------------------------------

bool CMainFrame::IsEmergencyBusy() const
{
    return estop::Busy(m_eEmergency) || (m_pEmergencyWorker && m_pEmergencyWorker->IsRunning()) ||
           (m_pEmergencyReleaseWorker && m_pEmergencyReleaseWorker->IsRunning());
}

bool CMainFrame::EmergencyWorkersIdle() const
{
    return !(m_pEmergencyWorker && m_pEmergencyWorker->IsRunning()) &&
           !(m_pEmergencyReleaseWorker && m_pEmergencyReleaseWorker->IsRunning());
}

bool CMainFrame::EmergencyOnlyStops() const
{
    // Behind a modal window, and over a port the user closed (no release reaches the drive), a
    // press only stops.
    return (m_pEmergencyReach && m_pEmergencyReach->ModalUp()) || m_bPortClosedByUser;
}

void CMainFrame::SetEmergencyButton()
{
    const bool releaseSide = !EmergencyOnlyStops() && (estop::OffersRelease(m_eEmergency) ||
                                                       m_eEmergency == estop::State::Releasing ||
                                                       m_eEmergency == estop::State::CheckThenRelease);
    // The toolbar notes the moment the face changes: a press is judged by the face of its time.
    m_wndToolBar->SetButtonInfo(m_wndToolBar->CommandToIndex(ID_CMD_EMERGENCY), EmergencyButtonText(),
                                releaseSide ? 7 : 4);
}

QString CMainFrame::EmergencyButtonText() const
{
    if (estop::ShowsWait(m_eEmergency))
        return Tr("请稍候...");
    // Behind a modal window a click there only stops: the button says so.
    return Tr(estop::OffersRelease(m_eEmergency) && !EmergencyOnlyStops() ? "取消" : "急停");
}

QStringList CMainFrame::EmergencyButtonTexts() const
{
    return {Tr("急停"), Tr("取消"), Tr("请稍候...")};
}

std::optional<qint64> CMainFrame::SettledCancelSince(qint64 at) const
{
    const CToolbarButtonBase *button = m_wndToolBar->GetButton(m_wndToolBar->CommandToIndex(ID_CMD_EMERGENCY));
    if (!button || !estop::OffersRelease(m_eEmergency) || EmergencyOnlyStops())
        return std::nullopt;
    // The face turned to "取消" after the press (the press was on what came before), or so
    // shortly before it that the user cannot have seen it: the press meant stop.
    if (at < button->m_nFaceSince + QApplication::doubleClickInterval())
        return std::nullopt;
    return button->m_nFaceSince;
}

void CMainFrame::FeedEmergency(estop::Event event)
{
    const estop::State from = m_eEmergency;
    const estop::Transition t = estop::Next(from, event);
    m_eEmergency = t.next;
    COMMANDS_LOG << "emergency stop: " << estop::Name(from) << " --" << estop::Name(event) << "--> "
                 << estop::Name(t.next);
    if (t.actions & estop::kSettle)
        driveruns::Settle(this);
    if (t.actions & estop::kOwe)
        driveruns::Owe(this, {reg::kEmergencyStop, 1}, true);
    // The drive ends every running aid at its stop: so do the pages, at once, and no keep-alive
    // of theirs writes through the latch; the gate refuses every start from now on (and its new
    // setting ends the tries of a release under way).
    if (t.actions & estop::kGateSet)
        driveruns::SetEmergencyStop(true);
    if (t.actions & estop::kGateClear)
        driveruns::SetEmergencyStop(false);
    if (t.actions & estop::kEndRuns) {
        driveruns::EmergencyStop();
        EndCaptureForStop();
    }
    if (t.next == estop::State::Resaid && from != estop::State::Resaid) {
        // Counted from the drive's answer, not from when this thread got to it: a hold already
        // over by then ends before the button is painted again (OnEmergencyDone).
        const qint64 now = platform::InputClockMs();
        m_nEmergencyFaceHeldUntil =
            std::min(m_nEmergencyVerdictAt.value_or(now), now) + QApplication::doubleClickInterval();
        HoldEmergencyFace();
    }
    if (t.actions & estop::kWriteStop)
        StartEmergencyWorker((t.actions & estop::kReadBack) ? EmergencyJob::WriteStopReadBack : EmergencyJob::WriteStop);
    else if (t.actions & estop::kWriteRelease)
        StartEmergencyWorker(EmergencyJob::WriteRelease);
    else if (t.actions & estop::kReadLatch)
        StartEmergencyWorker(EmergencyJob::ReadLatch);
    SetEmergencyButton();
    // One box for what the user is told of the stop: each word replaces the last one still up.
    // It is said also once the main window's close was taken: a stop the drive refused, or one
    // left owed, concerns a motor that may still turn after the program has gone.
    const QString key = QStringLiteral("emergency");
    const platform::ClosingWordScope stopSays;
    switch (t.notice) {
    case estop::Notice::Owed:
        // At once and without waiting for an answer: nothing here holds up what is owed.
        platform::Ui().Notice(Tr("端口已关闭，急停命令未能发送到驱动器；端口再次打开时会首先发送急停。请确认电机已停止！"),
                              TrText(QStringLiteral("提示")), this, key, false);
        break;
    case estop::Notice::WriteFailed:
        // Nor does this one wait: the stop goes again meanwhile, and the box says when it got through.
        platform::Ui().Notice(Tr("急停写入失败，驱动器未停机！"), TrText(QStringLiteral("提示")), this, key, false);
        break;
    case estop::Notice::Taken:
        // Only in a box still up: a stop taken at once needs no word.
        platform::Ui().Notice(Tr("急停已送达，驱动器已停机。"), TrText(QStringLiteral("提示")), this, key, true);
        break;
    case estop::Notice::PortClosed:
        platform::Ui().Notice(Tr("端口已关闭，急停命令未能发送到驱动器。"), TrText(QStringLiteral("提示")), this, key, false);
        break;
    case estop::Notice::None:
        break;
    }
}

void CMainFrame::HoldEmergencyFace()
{
    if (!m_pEmergencyFaceHold) {
        m_pEmergencyFaceHold = new QTimer(this);
        m_pEmergencyFaceHold->setSingleShot(true);
        m_pEmergencyFaceHold->setTimerType(Qt::PreciseTimer);
        connect(m_pEmergencyFaceHold, &QTimer::timeout, this, [this] {
            if (m_eEmergency != estop::State::Resaid)
                return;
            if (platform::InputClockMs() >= m_nEmergencyFaceHeldUntil)
                FeedEmergency(estop::Event::FaceHeld);
            else
                HoldEmergencyFace();
        });
    }
    // Looked at again until the rules' clock has passed the hold: a test owning that clock
    // decides when the face comes back, however slowly the machine runs.
    const qint64 left = m_nEmergencyFaceHeldUntil - platform::InputClockMs();
    m_pEmergencyFaceHold->start(int(std::clamp<qint64>(left, 1, QApplication::doubleClickInterval())));
}

bool CMainFrame::StopWorthOwing() const
{
    // The link was up since the user last opened the port, the port is closed for a moment by
    // the program's own work, something may still run in the drive (the user's "关闭" over it), or
    // the stop is set or meant: a stop then must reach the drive when the port opens. Offline and
    // idle, a press only says that the port is closed.
    return (!m_bPortClosedByUser && (m_bHadLink || GetAppFlags()->m_bOnline)) || m_bSwitchingProduct ||
           driveruns::AnyMayRun() || !driveruns::OwedWrites().empty() || estop::StopMeant(m_eEmergency);
}

void CMainFrame::OnEmergencyStop()
{
    // The button's command: a release where it offers one in sight, else a stop.
    PressEmergency(EmergencyOnlyStops());
}

bool CMainFrame::OnEmergencyPress(const QMouseEvent &press)
{
    if (ReleaseSettledAt(platform::InputTimeOf(&press))) {
        COMMANDS_LOG << "emergency stop: \"取消\" pressed; the release goes at the button's release";
        return false;
    }
    COMMANDS_LOG << "emergency stop: the toolbar's stop pressed";
    PressEmergency(true);
    return true;
}

void CMainFrame::PressEmergencyStop()
{
    PressEmergency(true);
}

void CMainFrame::PressEmergency(bool stopOnly)
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return;
    // Tried whenever the port is open: the cached online flag may lag the drive by a tick.
    if (sys->m_SeriesPort.m_bOpen) {
        if (GetAppFlags()->m_bOnline)
            m_bHadLink = true;
        FeedEmergency(stopOnly ? estop::Event::StopOnly : estop::Event::Press);
        return;
    }
    if (!StopWorthOwing()) {
        COMMANDS_LOG << "emergency stop pressed offline: nothing runs in the drive";
        FeedEmergency(estop::Event::PressOffline);
        return;
    }
    FeedEmergency(stopOnly ? estop::Event::StopOnlyNoPort : estop::Event::PressNoPort);
}

void CMainFrame::EndCaptureForStop()
{
    // A capture that holds the link ends, so that the stop reaches the drive at once. The quiet
    // resend of a stop the drive did not take ends nothing: a capture started since goes on, the
    // resend beside its stream.
    if (!m_pView)
        return;
    const auto it = m_pView->Pages().find(kScopePageId);
    if (it != m_pView->Pages().end())
        if (auto *scope = qobject_cast<CDlgScope *>(it->second.pPage.data()); scope && scope->IsCreated())
            scope->StopForEmergency();
}

void CMainFrame::StartEmergencyWorker(EmergencyJob job)
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return;
    const bool stop = job != EmergencyJob::WriteRelease && job != EmergencyJob::ReadLatch;
    // The stop on a worker of its own: a release still trying on the other does not hold it up.
    std::unique_ptr<platform::PageWorker> &worker = stop ? m_pEmergencyWorker : m_pEmergencyReleaseWorker;
    if (!worker)
        worker = std::make_unique<platform::PageWorker>(this, stop ? "emergency stop" : "emergency release");
    const platform::WindowRef self(this);
    const UINT done = m_nEmergencyDoneMsg;
    const unsigned seq = ++m_nEmergencyJob;
    // The command's place among the stops, taken here at the press: a stop pressed after it ends
    // it, also one pressed before its worker got to run.
    const unsigned givenAt = driveruns::StopGeneration();
    worker->Start([sys, job, stop, seq, givenAt, self, done](const std::atomic<bool> &stopFlag) {
        auto result = std::make_shared<EmergencyResult>();
        result->job = seq;
        result->wasWrite = job != EmergencyJob::ReadLatch;
        result->latched = stop;
        // The release is a job the gate ends at the next stop: every try asks, under the link's
        // lock, whether a stop was pressed after the release, the one on the line aside.
        std::optional<driveruns::JobScope> release;
        if (job == EmergencyJob::WriteRelease)
            release.emplace(givenAt);
        const auto overtaken = [&] { return !stop && driveruns::StopGeneration() != givenAt; };
        for (int i = 0; i < kEmergencyTries && !stopFlag && !overtaken(); ++i) {
            if (job == EmergencyJob::ReadLatch) {
                int value = 0;
                if (sys->ReadReg(reg::kEmergencyStop, &value, CSysParam::LinkWait::Block)) {
                    result->ok = true;
                    result->latched = value != 0;
                    break;
                }
            } else {
                // All the tries in one write: a try the drive acknowledges after its window ends
                // them, where a write of its own would give the drive the command again. Only a
                // link another holder kept past the wait is asked for again.
                if (sys->WriteReg(reg::kEmergencyStop, stop ? 1 : 0,
                                  stop ? CSysParam::LinkWait::Stop : CSysParam::LinkWait::Block, kEmergencyTries)) {
                    // Over a release that was on its way: the drive's own word on what it holds
                    // decides, and a release it took after all is stopped again. A read that
                    // fails leaves the acknowledged stop as the verdict.
                    int held = 1;
                    if (job == EmergencyJob::WriteStopReadBack &&
                        sys->ReadReg(reg::kEmergencyStop, &held, CSysParam::LinkWait::Stop)) {
                        result->readBack = held;
                        if (held == 0)
                            continue;
                    }
                    result->ok = true;
                    break;
                }
                if (CSysParam::LastLinkError() != CSysParam::kErrLinkBusy)
                    break;
            }
            // A closed port answers no try: the verdict is that at once.
            if (!sys->m_SeriesPort.m_bOpen)
                break;
        }
        result->answeredAt = platform::InputClockMsOnAnyThread();
        platform::PostMessage(self, done, 0, 0, result);
    });
}

void CMainFrame::ReadEmergencyLatch()
{
    CSysParam *sys = GetSysParam();
    if (!sys || !sys->m_SeriesPort.m_bOpen)
        return;
    // The port's opening sends what is owed before anything else: the owed stop may be in the
    // drive by now.
    if (estop::Owing(m_eEmergency) && !driveruns::Owes(this)) {
        FeedEmergency(estop::Event::OwedTaken);
        return;
    }
    FeedEmergency(estop::Event::LinkUp);
}

void CMainFrame::KeepOwedStopGoing()
{
    if (!estop::Owing(m_eEmergency))
        return;
    CSysParam *sys = GetSysParam();
    if (!sys || !sys->m_SeriesPort.m_bOpen)
        return;
    // Taken meanwhile by the port's opening; else a stop the drive did not take goes again.
    FeedEmergency(driveruns::Owes(this) ? estop::Event::Tick : estop::Event::OwedTaken);
}

void CMainFrame::EmergencySwitchEnded()
{
    CSysParam *sys = GetSysParam();
    if (!sys || !sys->m_SeriesPort.m_bOpen)
        return;  // the user closed it meanwhile: what is owed waits for his opening
    if (estop::Owing(m_eEmergency) && !driveruns::Owes(this))
        FeedEmergency(estop::Event::OwedTaken);
    else
        FeedEmergency(estop::Event::SwitchEnds);
}

void CMainFrame::OnEmergencyDone(bool ok, bool latched, bool wasWrite, qint64 answeredAt)
{
    m_nEmergencyVerdictAt = answeredAt;
    CSysParam *sys = GetSysParam();
    const bool portOpen = sys && sys->m_SeriesPort.m_bOpen;
    using E = estop::Event;
    E event;
    if (wasWrite)
        event = ok ? E::WriteOk : portOpen ? E::WriteFailed : E::PortClosed;
    else
        event = ok ? (latched ? E::ReadSet : E::ReadClear) : portOpen ? E::ReadFailed : E::PortClosed;
    FeedEmergency(event);
    m_nEmergencyVerdictAt.reset();
    // The answer's face held since the drive gave it: a GUI thread that got to the answer only
    // after the hold shows the state as it is now, the stop's release, without holding it again.
    if (m_eEmergency == estop::State::Resaid && platform::InputClockMs() >= m_nEmergencyFaceHeldUntil)
        FeedEmergency(E::FaceHeld);
}

// ---- Serial devices -----------------------------------------------------------------------

void CMainFrame::SetDeviceWatcher(std::unique_ptr<platform::IDeviceWatcher> watcher)
{
    m_pDeviceWatcher = std::move(watcher);
    if (m_pDeviceWatcher)
        m_pDeviceWatcher->SetHandler([this](const platform::DeviceEvent &e) { OnDeviceChange(e); });
}

void CMainFrame::OnDeviceChange(const platform::DeviceEvent &event)
{
    CSysParam *sys = GetSysParam();
    if (!sys)
        return;
    // Only the configured device matters: the port it opened, or the one it would open.
    const QString configured = sys->GetDevicePath();
    const QString opened = QString::fromStdString(sys->m_SeriesPort.DevicePath());
    if (!event.Names(configured) && !(sys->m_SeriesPort.m_bOpen && event.Names(opened)))
        return;

    if (event.kind == platform::DeviceEvent::Kind::Removal) {
        COMMANDS_LOG << "serial device removed: " << event.devNode.toStdString();
        if (GetAppFlags()->m_bOnline)
            m_bHadLink = true;
        if (sys->m_SeriesPort.m_bOpen)
            sys->m_SeriesPort.MarkDeviceGone();
        sys->ClosePort();
        sys->m_bConnected = FALSE;
        GetAppFlags()->m_bOnline = FALSE;
        DriveInfoReadFlag() = false;
        ShowPortClosed();
        sys->SaveSettings();
        sys->SaveCustomGroups();
        return;
    }
    COMMANDS_LOG << "serial device arrived: " << event.devNode.toStdString();
    // The port's opening sends what is owed first; the stop learns whether the drive took it.
    if (!m_bPortClosedByUser && sys->OpenPortFromSettings() && estop::Owing(m_eEmergency))
        ReadEmergencyLatch();
}

// ---- Parameter groups -------------------------------------------------------------------------

void CMainFrame::OnParamGroupClick(int key)
{
    const NavigationTarget target = GetGroupTree(false)->FindTargetByKey(key);
    GetActiveView()->ShowPage(kParamsPageId);
    COMMANDS_LOG << "param string " << target.m_strCaption.toStdString();
    ShowParamGroupOnPage(target);
}

void CMainFrame::ShowParamGroupOnPage(const NavigationTarget &target)
{
    auto *page = dynamic_cast<CDlgParams *>(GetActiveView()->CurrentPage());
    if (page && page->IsCreated())
        page->ShowParamGroup(target);
}

void CMainFrame::SelectParamTarget(const NavigationTarget &target)
{
    CToolBoxEx *pane = ParamPane();
    if (!pane)
        return;
    // A tool stays selected until another is picked, also on a page the user did not touch:
    // every other page lets go of its own.
    const bool known = target.m_nTargetId != -1;
    for (int p = 0; p < pane->GetPageCount(); ++p) {
        CToolBoxPageEx *page = pane->GetPage(p);
        if (known && p == target.m_bSystem)
            page->SetSelected(target.m_nIndex);
        else
            page->ClearSelection();
    }
}

std::vector<UINT> CMainFrame::CustomGroupMenuCommands(int key, const NavigationTarget &target)
{
    const bool custom = key != -1 && target.m_bCustom && !target.m_bAll && target.m_nTargetId != -1;
    if (custom)
        return {ID_CMD_DELETE_GROUP, ID_CMD_EDIT_GROUP};
    return {ID_CMD_NEW_GROUP};
}

void CMainFrame::OnParamGroupContextMenu(int key, const QPoint &at)
{
    const NavigationTarget target = key == -1 ? NavigationTarget{} : GetGroupTree(false)->FindTargetByKey(key);
    const std::vector<UINT> commands = CustomGroupMenuCommands(key, target);
    if (commands.front() != ID_CMD_NEW_GROUP)
        m_curTarget = target;
    QMenu menu(this);
    for (UINT id : commands) {
        const char *text = id == ID_CMD_NEW_GROUP ? "新建自定义组" : id == ID_CMD_DELETE_GROUP ? "删除自定义组" : "编辑自定义组";
        platform::SetCommandId(menu.addAction(Tr(text)), int(id));
    }
    menu.setProperty("menuResId", kCustomGroupMenuId);
    ShowPopupMenu(this, &menu, at.x(), at.y());
}

void CMainFrame::OnNewCustomGroup()
{
    if (!m_fnCustomGroupDialog)
        return;
    const std::optional<QString> name = m_fnCustomGroupDialog(false, QString());
    if (!name)
        return;
    LoadParamEditPane(true);
    GetActiveView()->ShowPage(kParamsPageId);
    const NavigationTarget target = GetGroupTree(false)->FindCustomTarget(*name);
    ShowParamGroupOnPage(target);
    SelectParamTarget(target);
}

void CMainFrame::OnEditCustomGroup()
{
    if (!m_fnCustomGroupDialog)
        return;
    const std::optional<QString> name = m_fnCustomGroupDialog(true, m_curTarget.m_strGroup);
    if (!name)
        return;
    LoadParamEditPane(true);
    GetActiveView()->ShowPage(kParamsPageId);
    // The rebuilt pane's entry of the group (under its new name when it was renamed).
    const NavigationTarget edited = GetGroupTree(false)->FindCustomTarget(name->isEmpty() ? m_curTarget.m_strGroup : *name);
    if (edited.m_nTargetId != -1)
        m_curTarget = edited;
    ShowParamGroupOnPage(m_curTarget);
    SelectParamTarget(m_curTarget);
}

void CMainFrame::OnDeleteCustomGroup()
{
    CSysParam *sys = GetSysParam();
    if (!sys || !m_curTarget.m_bCustom || m_curTarget.m_bAll)
        return;
    const QString question = FillLangPlaces(Tr("确定删除自定义分组[%s]？"), {m_curTarget.m_strCaption});
    if (platform::Ui().MessageBox(question, TrText(QStringLiteral("提示")), MB_YESNO | MB_ICONQUESTION, this) != IDYES)
        return;
    const QString group = m_curTarget.m_strGroup;
    for (int i = 0; i < sys->m_arrGroupsUser.size(); ++i) {
        if (sys->m_arrGroupsUser[i].sGroupName == group) {
            sys->m_arrGroupsUser.removeAt(i);
            break;
        }
    }
    for (int i = sys->m_arrParamUser.size() - 1; i >= 0; --i) {
        if (sys->m_arrParamUser[i].sGroupName == group)
            sys->m_arrParamUser.removeAt(i);
    }
    LoadParamEditPane(true);
    ShowAllParameters();
}
