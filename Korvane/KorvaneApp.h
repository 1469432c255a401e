#pragma once
// The application object: start-up in its fixed order (language check, directories, command
// line, logs, remembered values, settings and drive port, document with main frame and view,
// "SysSet.ini", splash and the delayed first showing of the main window) and shutdown in its
// fixed order, with every worker thread stopped and joined before what it uses goes away.
//
// main() builds the one object (reachable as theApp), calls InitInstance, runs the event loop,
// then ExitInstance, and destroys the object before the QApplication.
#include "AppDriveLink.h"
#include "AppFlags.h"
#include "SYSPARAM/SysParam.h"
#include "platform/ColorRef.h"
#include "platform/WorkQueue.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>
#include <memory>

class CDlgLoad;
class CKorvaneDoc;
namespace platform {
class IniFile;
}
class CMainFrame;

// Exit code of a start-up that failed after its message (the language check has its own,
// kLanguageSetupExitCode).
constexpr int kStartupFailedExitCode = 1;
// How long the main window stays hidden behind the splash window.
constexpr int kSplashDelayMs = 2000;
// The program's end, after the close's own stop writes: the workers have kExitWorkersWithPortMs
// to end with the port still open (what they send on their way out, a stop among it, reaches
// the drive); then the port is let go, which ends every wait on the drive at once, and a worker
// still running kExitWorkersAfterPortMs later is left to the process's end.
constexpr int kExitWorkersWithPortMs = 1000;
constexpr int kExitWorkersAfterPortMs = 500;

// The application's switches (CAppFlags) are members of the application itself, so theApp.m_bOnline
// and GetAppFlags()->m_bOnline are one flag; the constructor installs them.
class CKorvaneApp : public CAppFlags
{
public:
    CKorvaneApp();
    ~CKorvaneApp();
    CKorvaneApp(const CKorvaneApp &) = delete;
    CKorvaneApp &operator=(const CKorvaneApp &) = delete;

    // The start-up; false ends the program with m_nExitCode. `arguments` are the program's
    // arguments (the first, the program itself, included).
    bool InitInstance(const QStringList &arguments);
    // The shutdown; answers the program's exit code.
    int ExitInstance();

    // Replaces the drive link before InitInstance (tests).
    void SetDriveLink(std::unique_ptr<IAppDriveLink> link) { m_pDriveLink = std::move(link); }
    IAppDriveLink *DriveLink() const { return m_pDriveLink.get(); }

    CMainFrame *MainFrame() const { return m_pMainFrame.get(); }
    CKorvaneDoc *Document() const { return m_pDocument.get(); }
    CDlgLoad *Splash() const { return m_pSplash.get(); }

    // Operations of the main frame's commands and status timer (GUI thread).
    // Clears m_bOnline and m_bDriveInfoRead, closes the port and tells the user which port
    // closed.
    void ClosePort();
    // The communication settings dialog, modal.
    void ShowCommSettings();
    // Switches to another product's parameter set from the default database: the port is
    // closed, the set loaded, and the port opened again. When loading fails the product in
    // use stays and the port stays closed; the answer is then false.
    bool ChangeProduct(int nProductID);
    // The same switch for the status tick, the GUI thread kept free: the port's close, the
    // set's load (a database read) and the port's reopening run on the application's worker,
    // switches one after the other; the GUI thread only takes the loaded set over, under the
    // link lock. `done` runs on the GUI thread with ChangeProduct's answer, unless the main
    // window has gone by then.
    void SwitchProduct(int nProductID, std::function<void(bool)> done);
    // Registers the edit popup (Cut, Copy, Paste) under kEditMenuName.
    static void RegisterContextMenus();
    static constexpr const char *kEditMenuName = "My menu";
    static constexpr int kEditMenuResId = 130;

    // View and function settings in m_strAppPath + "/SysSet.ini"; both do nothing without a
    // main frame, and loading keeps every default when the file is missing. A file that is
    // there but cannot be read is never written over.
    void LoadSysSetIni();
    void SaveSysSetIni();
    QString SysSetIniPath() const;
    // The two halves of loading: the function switches (no frame needed, read before the
    // frame and its pages are made) and the view's (the frame's panes and colours).
    void LoadFunctionSettings();
    void LoadViewSettings();

    // "--loglevel=<info|warning|error|fatal>" in the command line (words split at spaces,
    // compared without case); the last such word wins; `current` when there is none.
    static int ParseLogLevel(const QString &commandLine, int current);
    // A colour as "SysSet.ini" keeps it ("r,g,b", the low byte of each field).
    static COLORREF ParseColourValue(const QString &value);
    static QString FormatColourValue(COLORREF colour);

    // The settings and drive-connection object. Declared ahead of the drive link, the frame
    // and the pages, so it goes after them and the port closes last.
    CSysParam g_SysParam;

    QString m_strAppPath;
    int m_nLanguage = 0;
    QString m_strLangSection = QStringLiteral("CKorvaneApp");
    QString m_strLangFile;
    QString m_strSettingIni;
    QString m_strModuleDir;
    QString m_strLanguage;
    bool m_bDriveInfoRead = false;
    bool m_bProductChecked = false;
    int m_nLogLevel = 0;
    int m_nExitCode = 0;

private:
    // Pumps events until the read worker has ended, within the program's end's bound.
    void WaitForReadWorker();
    bool InitConfig();
    bool CreateDocumentAndFrame();
    void ShowSplash();
    void OnSplashDelayOver();
    void DestroySplash();
    // The file's content into `ini`; false when there is none or it cannot be read (then it
    // is never written over).
    bool LoadSysSetFile(platform::IniFile &ini);
    // What the save writes into "SysSet.ini", key by key (none: the key goes), and those values
    // as the load left them: a line of the file not read is written over only with a value the
    // user changed.
    using SettingKey = std::pair<QString, QString>;
    std::vector<std::pair<SettingKey, std::optional<QString>>> SysSetValues() const;
    void NoteSysSetAsLoaded();
    std::map<SettingKey, std::optional<QString>> m_sysSetAsLoaded;

    std::unique_ptr<IAppDriveLink> m_pDriveLink;
    std::unique_ptr<CKorvaneDoc> m_pDocument;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    std::unique_ptr<CDlgLoad> m_pSplash;
    // The product switches' port and file work, in order (no thread while there is none).
    platform::WorkQueue<std::function<void()>> m_productJobs{
        nullptr, "product switch", [](std::function<void()> &job, std::stop_token) { job(); }};
    QTimer m_splashTimer;
    bool m_bLogging = false;
    bool m_bSysSetUnreadable = false;
};

// The one application object; only valid while main() holds it.
CKorvaneApp &GetKorvaneApp();
bool HasKorvaneApp();
#define theApp (GetKorvaneApp())
