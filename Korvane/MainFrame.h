#pragma once
// The program's main window: a frameless window whose toolbar is its title bar, the status bar
// with four panes, the function and parameter-edit navigation panes tabbed on the left, the
// monitor pane's bottom dock, and the page area (the view). Every 2,000 ms its status tick
// polls the drive on a worker and paints the posted result. It holds the view settings of
// "SysSet.ini" and stays hidden until the start-up allows it to be shown.
#include "EmergencyState.h"
#include "NavigationInfo.h"
#include "Registers.h"
#include "ParamWatchBar.h"
#include "StatusTick.h"
#include "platform/ColorRef.h"
#include "platform/Messages.h"
#include "platform/WinTypes.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class IDeviceWatcher;
class PageWorker;
struct DeviceEvent;
}
#include "database/DataProject.h"

class CAutoHideToolBar;
class CEmergencyReach;
class CKorvaneView;
class CMyToolBar;
class CTabbedControlBar;
class CToolBoxEx;
class QDockWidget;
class QLabel;
class QMouseEvent;
class QTimer;

class CMainFrame : public QMainWindow, public platform::MessageTarget
{
    Q_OBJECT
public:
    explicit CMainFrame(QWidget *parent = nullptr);
    ~CMainFrame() override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    CKorvaneView *GetActiveView() const { return m_pView; }
    // The application's "drive identity read" and "product checked" flags; until bound the
    // frame keeps its own.
    void BindIdentityFlags(bool *driveInfoRead, bool *productChecked)
    {
        m_pDriveInfoRead = driveInfoRead ? driveInfoRead : &m_bDriveInfoReadHere;
        m_pProductChecked = productChecked ? productChecked : &m_bProductCheckedHere;
    }
    // The view shows the parameter page.
    void ShowAllParameters();
    // The content in use was replaced (a project opened or created, another product): the
    // parameter pane, the parameter page and the monitor pane show the new one.
    void ShowReplacedProject();
    // The alert after a project's save or open; a failure's names its cause, and with
    // `failureStays` is a box the user dismisses rather than an alert that goes by itself.
    void ShowProjectOutcome(bool ok, const char *success, const char *failure, bool failureStays = false);
    // Lets the window become visible from now on.
    void AllowShow() { m_bAllowShow = true; }
    QLabel *StatusPane(int index) const;

    // Requests to show the window are dropped until AllowShow.
    void setVisible(bool visible) override;

    // Timer 1, the status tick. While a capture holds the poll (UM_STATUS_POLL_HELD) it asks the
    // drive nothing but the stop it is owed.
    void StartStatusTimer();
    void StopStatusTimer();
    bool IsStatusTimerRunning() const;
    // The tick's period, kStatusTimerMs unless a test shortens it; a running timer restarts
    // with the new period.
    void SetStatusTickMs(UINT ms);
    UINT StatusTickMs() const { return m_nStatusTickMs; }
    // One tick: starts a poll on the worker unless the previous one still runs; while a capture
    // holds the poll, only the owed stop goes again.
    void OnStatusTimer();
    // The port was closed: the frame shows no drive at once, and drops the results of polls
    // started before.
    void ShowPortClosed();
    // The link declared the drive lost (a silence past its allowance on any exchange): the frame
    // shows it offline at once, without waiting for a poll.
    void ShowLinkLost();

    // Sets the label (button 8) and the seven-segment display (button 9).
    void UpdateToolbarStatus(const QString &label, const QString &indicator);
    void FillFunctionPane(bool bRebuild);
    void LoadParamEditPane(bool bRebuild);
    // Shows or hides the parameter edit, monitor and function panes as m_bShowEditParam,
    // m_bShowMonitorParam and m_bShowFuncNavigation say.
    void ApplyPaneSwitches();
    // Sets m_bShowEditParam, m_bShowMonitorParam and m_bShowFuncNavigation from the panes as the
    // user left them.
    void TakePaneSwitches();
    // The close over the parameter page's write to the drive: the write ends at its next row,
    // asks nothing more and says its outcome in the log; the close does not wait for its rows.
    void EndDriveWriteForClose();
    // After a language change: title, panes, toolbar texts, monitor pane, the current page.
    void RetranslateAll();
    bool GetToolbarButtonToolTipText(UINT id, QString &text) const;

    CMyToolBar *ToolBar() const { return m_wndToolBar; }
    CToolBoxEx *FunctionPane() const { return m_wndFuncToolBox; }
    CToolBoxEx *ParamPane() const { return m_wndParamToolBox; }
    CParamWatchBar *MonitorPane() const { return m_wndParamWatchBar; }
    // The tabbed container of the two toolboxes, and the auto-hide strip of an edge (left or
    // right; null for the others).
    CTabbedControlBar *TabbedToolBoxes() const { return m_pTabbedBar; }
    CAutoHideToolBar *AutoHideStrip(Qt::DockWidgetArea edge) const;
    // The pane is hidden behind a tab of an auto-hide strip.
    bool IsAutoHidden(const QDockWidget *pane) const;

    static constexpr COLORREF kNoColour = 0xFFFFFFFFu;
    static constexpr int kDefaultThemeId = 32826;
    static constexpr UINT_PTR kStatusTimerId = 1;
    static constexpr UINT kStatusTimerMs = 2000;

    NavigationTarget m_curTarget;
    QString m_strLangSection = QStringLiteral("CMainFrame");
    bool m_bClrCustom = false;
    COLORREF m_clrFont = kNoColour;
    COLORREF m_clrEven = kNoColour;
    COLORREF m_clrOdd = kNoColour;
    bool m_bShowEditParam = true;
    bool m_bShowMonitorParam = true;
    bool m_bShowFuncNavigation = true;
    int m_nThemeID = kDefaultThemeId;
    bool m_bAllowShow = false;

    // How a product switch is made (the application sets its product change); answers
    // whether the new product is in use.
    std::function<bool(int)> m_fnChangeProduct;
    // The same switch with its port and file work off the GUI thread: `done` runs on the GUI
    // thread once the new product is in use (true) or the switch failed (false). Used in
    // place of m_fnChangeProduct when set.
    std::function<void(int, std::function<void(bool)> done)> m_fnSwitchProduct;
    // A product switch is under way: the ticks poll no port closed under them meanwhile.
    bool SwitchingProduct() const { return m_bSwitchingProduct; }
    // The drive link the tick polls (the settings object by default); set before the first
    // tick, it must outlive the frame's worker.
    void SetStatusLink(std::shared_ptr<IStatusLink> link);
    // Number of ticks that found the previous poll still running.
    int m_nSkippedTicks = 0;

    // ---- Commands (toolbar, window commands, custom-group menu) and relays ----------------
    // Command ids of the toolbar range, the window commands and the custom-group menu.
    static constexpr UINT ID_CMD_CONNECT = 32945;
    static constexpr UINT ID_CMD_SAVE = 32946;
    static constexpr UINT ID_CMD_OPEN = 32947;
    static constexpr UINT ID_CMD_MANUAL = 32948;
    static constexpr UINT ID_CMD_EMERGENCY = 32949;
    static constexpr UINT ID_CMD_CLOSE_PORT = 32950;
    static constexpr UINT ID_CMD_SETTINGS = 32951;
    static constexpr UINT ID_CMD_NOTHING = 32952;
    static constexpr UINT ID_CMD_MINIMISE = 32953;
    static constexpr UINT ID_CMD_MAXIMISE = 32954;
    static constexpr UINT ID_CMD_CLOSE = 32955;
    static constexpr UINT ID_CMD_NEW = 32956;
    static constexpr UINT ID_CMD_NEW_GROUP = 32933;
    static constexpr UINT ID_CMD_DELETE_GROUP = 32934;
    static constexpr UINT ID_CMD_EDIT_GROUP = 32935;
    static constexpr int kEmergencyTries = 10;

    // A toolbar-range command with the current page's timer stopped around it (not restarted
    // after the close command).
    void OnToolbarCommand(UINT id);
    void OnConnect();
    void OnNewProject();
    void OnSaveProject();
    void OnOpenProject();
    // The save dialog at the open project's path, the save and its alert; true when saved.
    bool SaveProjectWithDialog();
    // With changes not yet saved, asks whether to save them (yes / no / cancel); true when the
    // caller may go on and replace or drop the content.
    bool ConfirmDiscardChanges();
    // Before the port closes (or the program ends): every run in the drive is ended, its off
    // written while the port is open; what the drive did not confirm is named to the user.
    void EndRunsBeforeClose(bool programCloses);
    // The user closes the port (the close command, or the connect button while online): the
    // runs end first, and a device arriving does not open it again until the user connects.
    void ClosePortForUser();
    void OnManual();
    // The stop button's command: the release at a click on "取消" (at the button's release, on
    // it), or what the button offers now for a command with no press of its own.
    void OnEmergencyStop();
    // The toolbar's press on the stop button, judged by what the button showed at the press's
    // own time: on a face that meant stop ("急停", "请稍候...", or "取消" come up less than a
    // double-click before the press) it stops at once (true); on a settled "取消" it does
    // nothing, and the release goes at the button's release on it (false).
    bool OnEmergencyPress(const QMouseEvent &press);
    // A press that only stops, never releases: the stop key, and the "急停" of a modal window
    // (which blocks the toolbar while it is up).
    void PressEmergencyStop();
    void OnSystemSettings();
    void OnNewCustomGroup();
    void OnEditCustomGroup();
    void OnDeleteCustomGroup();
    void OnParamGroupClick(int key);
    // Hands the group to the parameter page when it is the page shown.
    void ShowParamGroupOnPage(const NavigationTarget &target);
    // Marks the pane's entry of `target` as the only selected one (none when the pane lacks it).
    void SelectParamTarget(const NavigationTarget &target);
    void OnParamGroupContextMenu(int key, const QPoint &at);
    // The items of the parameter pane's menu for the entry under the mouse (key -1: none):
    // delete and edit over a custom group, else only new.
    static std::vector<UINT> CustomGroupMenuCommands(int key, const NavigationTarget &target);
    // A serial device arrived or left.
    void OnDeviceChange(const platform::DeviceEvent &event);
    // Takes the device watcher and listens to it.
    void SetDeviceWatcher(std::unique_ptr<platform::IDeviceWatcher> watcher);
    // The port opened and the drive answers: the stop owed goes (unless the opening sent it),
    // else the drive's emergency-stop latch is read on the worker and shown on the button.
    void ReadEmergencyLatch();
    // On a status tick with the link up: the owed stop goes again, or is found taken.
    void KeepOwedStopGoing();
    // A command or read of the stop is under way, or its verdict is not yet taken.
    bool IsEmergencyBusy() const;
    // The emergency button offers the release ("取消" where no modal window is up): the drive has
    // the stop.
    bool EmergencyLatched() const { return estop::OffersRelease(m_eEmergency); }
    estop::State EmergencyState() const { return m_eEmergency; }
    // The stop's or the release's worker has its verdict (posted, maybe not yet handled).
    bool EmergencyWorkersIdle() const;
    // The user closed the port (close command, or the connect button while online): a device
    // arriving does not open it again until the user connects.
    bool m_bPortClosedByUser = false;
    // The link was up since the user last opened the port: a stop pressed while the port is
    // closed under the program is owed, not ignored.
    bool m_bHadLink = false;
    // The pages have been told the link is up (UM_LINK_RETURNED) since it was last down.
    bool m_bPageToldOnline = false;
    // The user manual the manual command opens.
    QString ManualPath() const;

    // The application's operations the connect and close commands use (its ClosePort and
    // ShowCommSettings).
    std::function<void()> m_fnClosePort;
    std::function<void()> m_fnShowCommSettings;
    // Stand-ins for dialogs of other parts of the program. The new-project dialog answers the
    // record of the devices chosen (nothing when cancelled); the custom-group dialog gets
    // (edit?, group name) and answers the group name on OK (nothing when cancelled).
    std::function<std::optional<CNewProjectInfo>()> m_fnNewProjectDialog;
    std::function<std::optional<QString>(bool, const QString &)> m_fnCustomGroupDialog;
    // How the settings sheet is shown (modal by default); tests look at it instead.
    std::function<void(class CDlgSysSet &)> m_fnShowSettingsSheet;

protected:
    void closeEvent(QCloseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void OnTimer(UINT_PTR id) override;

private:
    void CreateStatusBar();
    void CreateToolBar();
    void CreatePanes();
    void ApplyStatus(const StatusPollResult &result);
    // UM_LINK_RETURNED to every page made so far, shown or hidden, and the monitor pane.
    void TellPagesLinkReturned();
    // The connection pane (and why, in its tip) as `view` has it.
    void ShowConnectionPane(const StatusView &view);
    StatusContext CurrentStatusContext();
    StatusPollResult m_lastStatus;  // what the last tick found (or the closed port), for re-texting
    bool m_bStatusPollHeld = false;  // a page's capture holds the status poll (UM_STATUS_POLL_HELD)
    void FillPane(CToolBoxEx *pane, CNavigationInfo *tree);
    bool &DriveInfoReadFlag();
    bool &ProductCheckedFlag();
    QString Tr(const char *source) const;

    CKorvaneView *m_pView = nullptr;
    std::array<QLabel *, 4> m_statusPanes{};
    CMyToolBar *m_wndToolBar = nullptr;
    CToolBoxEx *m_wndFuncToolBox = nullptr;
    CToolBoxEx *m_wndParamToolBox = nullptr;
    CParamWatchBar *m_wndParamWatchBar = nullptr;
    CTabbedControlBar *m_pTabbedBar = nullptr;
    CAutoHideToolBar *m_pLeftStrip = nullptr;
    CAutoHideToolBar *m_pRightStrip = nullptr;
    UINT m_nPollDoneMsg = 0;
    unsigned m_nPollGeneration = 0;
    bool m_bSwitchingProduct = false;
    UINT m_nStatusTickMs = kStatusTimerMs;
    UINT m_nColourRefreshMsg = 0;
    std::shared_ptr<IStatusLink> m_pStatusLink;
    std::unique_ptr<CStatusPoller> m_pPoller;
    bool m_bDriveInfoReadHere = false;
    bool HandleCommandMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT &result);
    void SetEmergencyButton();
    // The emergency button's text for what it now means (or that a command is on its way).
    QString EmergencyButtonText() const;
    // Every text it shows, in the language in use: its width is that of the widest, in every
    // state, so that the buttons right of it never move under a click aimed at them.
    QStringList EmergencyButtonTexts() const;
    // A modal window holds the toolbar: a click on its stop only stops.
    bool EmergencyOnlyStops() const;
    // The one way the stop's state changes: the table's transition, logged, and its actions.
    void FeedEmergency(estop::Event event);
    void PressEmergency(bool stopOnly);
    // A press with the port closed is owed rather than dropped.
    bool StopWorthOwing() const;
    // The button shows "取消", and has since `at` less a double-click's interval: a press made at
    // `at` (the input rules' clock) was aimed at the release.
    bool ReleaseSettledAt(qint64 at) const { return SettledCancelSince(at).has_value(); }
    // The same, with the moment that "取消" was painted (a press since then was the first on it
    // or not).
    std::optional<qint64> SettledCancelSince(qint64 at) const;
    // The stop's writes go on a worker of their own (m_pEmergencyWorker), so that a stop pressed
    // while the release is on its way goes at once; the release and the latch's reads on the other.
    // (WriteStopReadBack: a stop over a release that was on its way, read back before it counts.)
    enum class EmergencyJob { WriteStop, WriteStopReadBack, WriteRelease, ReadLatch };
    void StartEmergencyWorker(EmergencyJob job);
    // A capture running on the oscilloscope ends, as every run does at the user's stop.
    void EndCaptureForStop();
    // The product switch has opened the port again (or left it closed at the user's word).
    void EmergencySwitchEnded();
    void OnEmergencyDone(bool ok, bool latched, bool wasWrite, qint64 answeredAt);
    // The answer to a stop said again over a set one stays up a double-click's interval on the
    // input rules' clock before "取消" comes back.
    void HoldEmergencyFace();
    estop::State m_eEmergency = estop::State::Released;
    QTimer *m_pEmergencyFaceHold = nullptr;
    qint64 m_nEmergencyFaceHeldUntil = 0;
    std::optional<qint64> m_nEmergencyVerdictAt;  // when the verdict being handled came (input rules' clock)
    unsigned m_nEmergencyJob = 0;
    std::unique_ptr<platform::IDeviceWatcher> m_pDeviceWatcher;
    CEmergencyReach *m_pEmergencyReach = nullptr;
    std::unique_ptr<platform::PageWorker> m_pEmergencyWorker;
    std::unique_ptr<platform::PageWorker> m_pEmergencyReleaseWorker;
    UINT m_nEmergencyDoneMsg = 0;
    bool m_bProductCheckedHere = false;
    bool *m_pDriveInfoRead = &m_bDriveInfoReadHere;
    bool *m_pProductChecked = &m_bProductCheckedHere;

Q_SIGNALS:
    // The window is closing: the application saves its view settings.
    void closing();
};
