#include "KorvaneApp.h"

#include "DlgCommSetting.h"
#include "DlgLoad.h"
#include "DlgNew.h"
#include "DlgStatus.h"
#include "DlgUserParamSet.h"
#include "KorvaneDoc.h"
#include "KorvaneView.h"
#include "LangText.h"
#include "CustomTheme.h"
#include "MainFrame.h"
#include "NavigationInfo.h"
#include "PathHelpers.h"
#include "SettingsFileNotice.h"
#include "SysLog.h"
#include "TraceLog.h"
#include "UserCtrlDefValue.h"
#include "Wnds/scope/ScopeSettings.h"
#include "Wnds/scope/ScopeThreads.h"
#include "grid/TableColors.h"
#include "platform/ContextMenus.h"
#include "platform/DeviceWatcher.h"
#include "platform/IniFile.h"
#include "platform/LanguageConf.h"
#include "platform/ModalWindowLog.h"
#include "platform/PageWorker.h"
#include "platform/UiServices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <cstring>
#include <deque>

namespace {

CKorvaneApp *g_pApp = nullptr;

const QString kViewSet = QStringLiteral("ViewSet");
const QString kFunctionSet = QStringLiteral("FunctionSet");

QString FlagText(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Profile values are read with a buffer of 260 characters.
QString ReadSetting(const platform::IniFile &ini, const QString &section, const QString &key)
{
    return ini.Read(section, key).left(259);
}

// An empty or missing value keeps the member; only "1" is true.
// The frame keeps its switches as bool, the application's flags are BOOL.
template <typename Flag>
void ReadFlag(const platform::IniFile &ini, const QString &section, const QString &key, Flag &member)
{
    const QString v = ReadSetting(ini, section, key);
    // The leading number, as the profile's integers read: a stray character behind the 1 an
    // editor left does not turn the switch off.
    if (!v.isEmpty())
        member = platform::IniFile::ParseLeadingInt(v, 0) == 1 ? Flag(1) : Flag(0);
}

void ReadColour(const platform::IniFile &ini, const QString &key, COLORREF &member)
{
    const QString v = ReadSetting(ini, kViewSet, key);
    if (!v.isEmpty())
        member = CKorvaneApp::ParseColourValue(v);
}

// The function switches in the order they are written.
struct FunctionFlag
{
    const char *key;
    BOOL CAppFlags::*member;
};
const FunctionFlag kFunctionFlags[] = {
    {"bIsEnterWriteDriver", &CAppFlags::m_bIsEnterWriteDriver},
    {"bScopeShowCursor", &CAppFlags::m_bScopeShowCursor},
    {"bScopeIsOnce", &CAppFlags::m_bScopeIsOnce},
    {"bScopeCheckCh1", &CAppFlags::m_bScopeCheckCh1},
    {"bScopeCheckCh2", &CAppFlags::m_bScopeCheckCh2},
    {"bScopeCheckCh3", &CAppFlags::m_bScopeCheckCh3},
    {"bScopeCheckCh4", &CAppFlags::m_bScopeCheckCh4},
    {"bIsDangerWnd", &CAppFlags::m_bIsDangerWnd},
    {"m_bIsDangerJogMoveWnd", &CAppFlags::m_bIsDangerJogMoveWnd},
    {"m_bIsDangerInertiaWnd", &CAppFlags::m_bIsDangerInertiaWnd},
    {"m_bIsDangerAnalyseWnd", &CAppFlags::m_bIsDangerAnalyseWnd},
};

CMainFrame *FindMainFrame()
{
    return qobject_cast<CMainFrame *>(platform::MainWindow());
}

}

CKorvaneApp &GetKorvaneApp()
{
    Q_ASSERT(g_pApp);
    return *g_pApp;
}

bool HasKorvaneApp()
{
    return g_pApp != nullptr;
}

CKorvaneApp::CKorvaneApp() : m_pDriveLink(CreateAppDriveLink(g_SysParam))
{
    Q_ASSERT(!g_pApp);
    g_pApp = this;
    SetAppFlags(this);
    m_fnSaveSysSetIni = [this] { SaveSysSetIni(); };
    // No thread while no switch is under way. Set once, before any worker reads it: set again
    // at each switch, it was written while the last switch's worker read it.
    m_productJobs.SetEndWhenIdle(true);
    m_splashTimer.setSingleShot(true);
    m_splashTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_splashTimer, &QTimer::timeout, [this] { OnSplashDelayOver(); });
}

CKorvaneApp::~CKorvaneApp()
{
    m_splashTimer.stop();
    DestroySplash();
    // The frame takes the view and its pages; their workers were joined by ExitInstance.
    if (platform::MainWindow() == m_pMainFrame.get())
        platform::SetMainWindow(nullptr);
    m_pMainFrame.reset();
    m_pDocument.reset();
    m_pDriveLink.reset();
    if (GetAppFlags() == this)
        SetAppFlags(nullptr);
    g_pApp = nullptr;
}

int CKorvaneApp::ParseLogLevel(const QString &commandLine, int current)
{
    int level = current;
    for (const QString &word : SplitUpperWords(commandLine)) {
        if (!word.contains(QStringLiteral("--")) || !word.contains(u'='))
            continue;
        if (word.left(10).compare(QStringLiteral("--loglevel"), Qt::CaseInsensitive) != 0)
            continue;
        const QString value = word.mid(word.indexOf(u'=') + 1);
        if (value.compare(QStringLiteral("info"), Qt::CaseInsensitive) == 0)
            level = kLogInfo;
        else if (value.compare(QStringLiteral("warning"), Qt::CaseInsensitive) == 0)
            level = kLogWarning;
        else if (value.compare(QStringLiteral("error"), Qt::CaseInsensitive) == 0)
            level = kLogError;
        else if (value.compare(QStringLiteral("fatal"), Qt::CaseInsensitive) == 0)
            level = kLogFatal;
        else
            level = kLogInfo;
    }
    return level;
}

COLORREF CKorvaneApp::ParseColourValue(const QString &value)
{
    // Up to three fields split at commas, each cut to three characters; a missing field is 0.
    const QStringList fields = value.split(u',');
    int rgb[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < fields.size(); ++i)
        rgb[i] = platform::IniFile::ParseLeadingInt(fields[i].left(3), 0) & 0xFF;
    return RGB(rgb[0], rgb[1], rgb[2]);
}

QString CKorvaneApp::FormatColourValue(COLORREF colour)
{
    return QString::asprintf("%d,%d,%d", int(colour & 0xFF), int((colour >> 8) & 0xFF),
                             int((colour >> 16) & 0xFF));
}

QString CKorvaneApp::SysSetIniPath() const
{
    return m_strAppPath + QStringLiteral("/SysSet.ini");
}

bool CKorvaneApp::LoadSysSetFile(platform::IniFile &ini)
{
    if (!QFileInfo::exists(SysSetIniPath()))
        return false;
    if (!ini.Load(SysSetIniPath())) {
        // The user's settings are there but out of reach: keep the defaults for this run and
        // leave the file alone at exit.
        m_bSysSetUnreadable = true;
        KLOG("Korvane") << "SysSet.ini could not be read";
        return false;
    }
    TellUnreadLines(ini);
    return true;
}

void CKorvaneApp::LoadFunctionSettings()
{
    platform::IniFile ini;
    if (!LoadSysSetFile(ini))
        return;
    for (const FunctionFlag &f : kFunctionFlags)
        ReadFlag(ini, kFunctionSet, QString::fromLatin1(f.key), this->*(f.member));
}

void CKorvaneApp::LoadSysSetIni()
{
    if (!FindMainFrame())
        return;
    LoadFunctionSettings();
    LoadViewSettings();
    NoteSysSetAsLoaded();
}

void CKorvaneApp::LoadViewSettings()
{
    CMainFrame *frame = FindMainFrame();
    platform::IniFile ini;
    if (!frame || !LoadSysSetFile(ini))
        return;
    ReadFlag(ini, kViewSet, QStringLiteral("BShowEditParam"), frame->m_bShowEditParam);
    ReadFlag(ini, kViewSet, QStringLiteral("BShowMonitorParam"), frame->m_bShowMonitorParam);
    ReadFlag(ini, kViewSet, QStringLiteral("BShowFuncNavitaion"), frame->m_bShowFuncNavigation);
    const QString theme = ReadSetting(ini, kViewSet, QStringLiteral("NThemesID"));
    if (!theme.isEmpty())
        frame->m_nThemeID = platform::IniFile::ParseLeadingInt(theme, 0);
    ReadColour(ini, QStringLiteral("ClrFontColor"), frame->m_clrFont);
    ReadColour(ini, QStringLiteral("ClrEvenColor"), frame->m_clrEven);
    ReadColour(ini, QStringLiteral("ClrOddColor"), frame->m_clrOdd);
    ReadFlag(ini, kViewSet, QStringLiteral("BClrCustom"), frame->m_bClrCustom);
    frame->ApplyPaneSwitches();
    // The tables made with the frame took the default colours: they hear the user's now.
    platform::SendMessage(platform::WindowRef(frame), TableColorsRefreshMessage(), 0, 0);
}

std::vector<std::pair<CKorvaneApp::SettingKey, std::optional<QString>>> CKorvaneApp::SysSetValues() const
{
    std::vector<std::pair<SettingKey, std::optional<QString>>> values;
    if (CMainFrame *frame = FindMainFrame()) {
        values.push_back({{kViewSet, QStringLiteral("BShowEditParam")}, FlagText(frame->m_bShowEditParam)});
        values.push_back({{kViewSet, QStringLiteral("BShowMonitorParam")}, FlagText(frame->m_bShowMonitorParam)});
        values.push_back({{kViewSet, QStringLiteral("BShowFuncNavitaion")}, FlagText(frame->m_bShowFuncNavigation)});
        values.push_back({{kViewSet, QStringLiteral("NThemesID")}, QString::number(frame->m_nThemeID)});
        const std::pair<const char *, COLORREF> colours[] = {
            {"ClrFontColor", frame->m_clrFont}, {"ClrEvenColor", frame->m_clrEven}, {"ClrOddColor", frame->m_clrOdd}};
        // A colour put back to its default leaves no key behind.
        for (const auto &[key, colour] : colours)
            values.push_back({{kViewSet, QString::fromLatin1(key)},
                              colour != CMainFrame::kNoColour ? std::optional(FormatColourValue(colour)) : std::nullopt});
        values.push_back({{kViewSet, QStringLiteral("BClrCustom")}, FlagText(frame->m_bClrCustom)});
    }
    for (const FunctionFlag &f : kFunctionFlags)
        values.push_back({{kFunctionSet, QString::fromLatin1(f.key)}, FlagText(this->*(f.member))});
    return values;
}

void CKorvaneApp::NoteSysSetAsLoaded()
{
    m_sysSetAsLoaded.clear();
    for (const auto &[where, value] : SysSetValues())
        m_sysSetAsLoaded[where] = value;
}

void CKorvaneApp::SaveSysSetIni()
{
    CMainFrame *frame = FindMainFrame();
    if (!frame || m_bSysSetUnreadable)
        return;
    platform::IniFile ini;
    if (!ini.Load(SysSetIniPath()) && QFileInfo::exists(SysSetIniPath()))
        return;  // writing would drop the keys that could not be read
    for (const auto &[where, value] : SysSetValues()) {
        const auto &[section, key] = where;
        const auto loaded = m_sysSetAsLoaded.find(where);
        const bool changed = loaded == m_sysSetAsLoaded.end() || loaded->second != value;
        if (!value)
            ini.RemoveKey(section, key);
        else
            ini.Write(section, key, *value, changed ? platform::IniFile::OverUnread::Replace : platform::IniFile::OverUnread::Keep);
    }
    for (const QString &withheld : ini.Withheld())
        KLOG("Korvane") << "SysSet.ini: " << withheld.toStdString()
                        << " not saved: a line of the file that could not be read stands in its way";
    ini.Save();
}

bool CKorvaneApp::InitInstance(const QStringList &arguments)
{
    ForgetToldSettingsFiles();
    // 1. The translator's data file; without it nothing else can start.
    if (!InitLanguage([](const QString &message) {
            platform::Ui().MessageBox(message, QString(), MB_OK | MB_ICONERROR);
        })) {
        m_nExitCode = kLanguageSetupExitCode;
        return false;
    }
    m_nLanguage = GetLangText().m_nLanguage;
    CScopeSettings::AllowCreation();

    // 2. Directories.
    m_strAppPath = GetProgramDir();

    // 3. Command line.
    m_nLogLevel = ParseLogLevel(arguments.mid(1).join(u' '), m_nLogLevel);

    // 4. Logs.
    InitLogging(m_nLogLevel);
    m_bLogging = true;
    platform::InstallModalWindowLog();

    // 5. Remembered control values.
    CUserCtrlDefValueList::GetInstance()->LoadFromFile(CUserCtrlDefValueList::FilePath(m_strAppPath));

    // 6. The framework's part: the context menus.
    RegisterContextMenus();

    // 7. Settings, language file, settings object and drive port.
    if (!InitConfig()) {
        platform::Ui().MessageBox(TrSection(m_strLangSection, QStringLiteral("参数初始化失败")),
                                  QStringLiteral("Korvane"), MB_OK | MB_ICONERROR);
        m_nExitCode = kStartupFailedExitCode;
        return false;
    }

    KLOG("Korvane") << "0";

    // The function settings first: the pages made with the frame (the oscilloscope among
    // them) set themselves up from the user's choices, which they would otherwise take as
    // the defaults and keep so.
    LoadFunctionSettings();

    // 12-14. Document, main frame with its view, first page.
    KLOG("Korvane") << "1";
    if (!CreateDocumentAndFrame()) {
        m_nExitCode = kStartupFailedExitCode;
        return false;
    }

    // 15. View settings.
    KLOG("Korvane") << "1";
    LoadViewSettings();
    NoteSysSetAsLoaded();

    // 16-17. Splash; the main window shows when the start-up delay is over.
    KLOG("Korvane") << "1";
    ShowSplash();
    m_splashTimer.start(kSplashDelayMs);
    return true;
}

void CKorvaneApp::RegisterContextMenus()
{
    // The framework's edit command ids, so an edit control's own handlers take them.
    platform::AddContextMenu(QString::fromLatin1(kEditMenuName), kEditMenuResId,
                             {{QStringLiteral("剪切(&T)"), 57635},
                              {QStringLiteral("复制(&C)"), 57634},
                              {QStringLiteral("粘贴(&P)"), 57637}});
}

void CKorvaneApp::ClosePort()
{
    m_bOnline = FALSE;
    m_bDriveInfoRead = false;
    // The device the port had open (by the name it was opened with), else the configured one.
    QString device = QString::fromStdString(g_SysParam.m_SeriesPort.DevicePath());
    if (!g_SysParam.m_SeriesPort.m_bOpen || device.isEmpty())
        device = g_SysParam.GetDevicePath();
    g_SysParam.ClosePort();
    g_SysParam.m_bConnected = FALSE;
    const QString text = TrSection(m_strLangSection, QStringLiteral("成功关闭%s (波特率%d)!"));
    platform::Ui().MessageBox(FillLangPlaces(text, {device, QString::number(g_SysParam.m_nComBaud)}),
                              TrSection(m_strLangSection, QStringLiteral("提示")), MB_OK, m_pMainFrame.get());
}

void CKorvaneApp::ShowCommSettings()
{
    CDlgCommSetting dlg(m_pMainFrame.get());
    dlg.DoModal();
}

bool CKorvaneApp::ChangeProduct(int nProductID)
{
    // The port closes first so no transaction runs against a drive whose parameter set is
    // being replaced; it reopens only when the new set is in place.
    g_SysParam.ClosePort();
    CDataProject loaded;
    // Loading may tell the user why it failed: the link lock is not held here.
    if (!g_SysParam.m_ProjectDatabase.LoadDefaultDatabase(loaded, nProductID))
        return false;
    std::lock_guard lock(g_SysParam.m_csSerial);
    g_SysParam.m_ProjectDatabase.m_nProductID = nProductID;
    g_SysParam.m_ProjectDatabase.ReplaceContent(std::move(loaded));
    g_SysParam.OpenPortFromSettings();
    return true;
}

void CKorvaneApp::SwitchProduct(int nProductID, std::function<void(bool)> done)
{
    // The worker reads with a database object of its own: the one in use stays the GUI's.
    const CProjectDatabase &inUse = g_SysParam.m_ProjectDatabase;
    auto loader = std::make_shared<CProjectDatabase>(inUse.m_strDefaultDbPath);
    loader->m_strUser = inUse.m_strUser;
    loader->m_strPassword = inUse.m_strPassword;
    // The steps for the GUI thread go as the payload of a message to the main window: what the
    // worker made (the loaded set, the step itself) is handed over with it, in an order the
    // thread checker sees too (a queued call alone hands it over under Qt's own lock, which it
    // does not see). A window gone by then drops them.
    const platform::WindowRef frame(m_pMainFrame.get());
    auto onGui = [frame](std::function<void()> f) {
        platform::PostMessage(frame, UM_PRODUCT_SWITCH_STEP, 0, 0, std::make_shared<std::function<void()>>(std::move(f)));
    };
    m_productJobs.Post([&](std::deque<std::function<void()>> &jobs) {
        jobs.push_back([this, nProductID, done, loader, onGui] {
            // As ChangeProduct: no transaction runs against a drive whose set is being
            // replaced, and the port opens again only once the new set is in place.
            g_SysParam.ClosePort();
            auto loaded = std::make_shared<CDataProject>();
            if (!loader->LoadDefaultDatabase(*loaded, nProductID)) {
                onGui([done] { done(false); });
                return;
            }
            onGui([this, nProductID, done, loaded, onGui] {
                {
                    std::lock_guard lock(g_SysParam.m_csSerial);
                    g_SysParam.m_ProjectDatabase.m_nProductID = nProductID;
                    g_SysParam.m_ProjectDatabase.ReplaceContent(std::move(*loaded));
                }
                m_productJobs.Post([&](std::deque<std::function<void()>> &jobs) {
                    jobs.push_back([this, done, onGui] {
                        g_SysParam.OpenPortFromSettings();
                        onGui([done] { done(true); });
                    });
                });
            });
        });
    });
}

bool CKorvaneApp::InitConfig()
{
    CLangText &lang = GetLangText();
    lang.SetModuleDir(m_strAppPath);
    m_strModuleDir = lang.m_strModuleDir;
    m_strSettingIni = lang.m_strSettingIni;

    CSysLog &sysLog = GetSysLog();
    sysLog.InitPath();
    sysLog.m_bWithTime = true;
    sysLog.Write("Start Quennark!");

    // One choice for the keyed texts, the translator, Qt's texts and the per-language files.
    SelectLanguage(StoredLanguageChoice());
    m_nLanguage = lang.m_nLanguage;
    m_strLangFile = lang.m_strLangFile;
    m_strLanguage = lang.m_strLanguage;
    const platform::IniFile langFile(m_strLangFile);
    TellUnreadLines(langFile);
    if (QFileInfo::exists(m_strLangFile))
        TellEmptyLanguageFile(langFile);

    return m_pDriveLink && m_pDriveLink->Init();
}

bool CKorvaneApp::CreateDocumentAndFrame()
{
    m_pDocument = std::make_unique<CKorvaneDoc>();
    if (!m_pDocument->OnNewDocument())
        return false;
    InstallCustomTheme();
    m_pMainFrame = std::make_unique<CMainFrame>();
    m_pMainFrame->BindIdentityFlags(&m_bDriveInfoRead, &m_bProductChecked);
    m_pMainFrame->m_fnChangeProduct = [this](int id) { return ChangeProduct(id); };
    m_pMainFrame->m_fnSwitchProduct = [this](int id, std::function<void(bool)> done) { SwitchProduct(id, std::move(done)); };
    QObject::connect(m_pMainFrame.get(), &CMainFrame::closing, m_pMainFrame.get(), [this] { SaveSysSetIni(); });
    platform::SetMainWindow(m_pMainFrame.get());
    m_pMainFrame->SetDeviceWatcher(platform::CreateDeviceWatcher());
    m_pMainFrame->m_fnClosePort = [this] { ClosePort(); };
    m_pMainFrame->m_fnShowCommSettings = [this] { ShowCommSettings(); };
    m_pMainFrame->m_fnNewProjectDialog = [this]() -> std::optional<CNewProjectInfo> {
        CDlgNew dlg(m_pMainFrame.get());
        if (dlg.DoModal() != IDOK)
            return std::nullopt;
        return dlg.m_record.info;
    };
    m_pMainFrame->m_fnCustomGroupDialog = [this](bool edit, const QString &name) -> std::optional<QString> {
        CDlgUserParamSet dlg(m_pMainFrame.get());
        dlg.SetGroup(edit, name);
        if (dlg.DoModal() != IDOK)
            return std::nullopt;
        return dlg.m_strSavedName;
    };
    m_pMainFrame->GetActiveView()->OnInitialUpdate();
    return true;
}

void CKorvaneApp::ShowSplash()
{
    if (!m_pSplash)
        m_pSplash = std::make_unique<CDlgLoad>(m_pMainFrame.get());
    m_pSplash->resize(600, 400);
    m_pSplash->show();
    QRect centre = m_pSplash->frameGeometry();
    const QRect over = m_pMainFrame ? m_pMainFrame->frameGeometry()
                                    : (m_pSplash->screen() ? m_pSplash->screen()->availableGeometry() : QRect());
    centre.moveCenter(over.center());
    m_pSplash->move(centre.topLeft());
}

void CKorvaneApp::OnSplashDelayOver()
{
    // A close taken before the delay was over (its timer may come due in the same round of
    // events as the close) does not bring the window back.
    if (m_pMainFrame && !platform::ProgramClosing()) {
        m_pMainFrame->AllowShow();
        m_pMainFrame->showMaximized();
    }
    if (m_pSplash)
        m_pSplash->hide();
}

void CKorvaneApp::DestroySplash()
{
    m_pSplash.reset();
}

void CKorvaneApp::WaitForReadWorker()
{
    // The worker may be waiting on the GUI thread (a message it sends, a box it shows): keep
    // the events flowing while it winds down.
    while (m_pDriveLink && m_pDriveLink->IsReadWorkerRunning() && !platform::WorkerJoinLimitPassed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

int CKorvaneApp::ExitInstance()
{
    m_splashTimer.stop();
    // The program ends within a bound whatever the drive and the workers do (KorvaneApp.h): the
    // workers end with the port open while they do so soon, then the port is let go.
    using Clock = std::chrono::steady_clock;
    platform::LimitWorkerJoins(Clock::now() + std::chrono::milliseconds(kExitWorkersWithPortMs), false);
    // A product switch under way ends first: its work uses the port and the settings object.
    m_productJobs.Stop();
    if (m_pDriveLink)
        m_pDriveLink->RequestReadWorkerStop();
    // Page threads use the settings object and the port: they end before anything goes.
    CKorvaneView *view = m_pMainFrame ? m_pMainFrame->GetActiveView() : nullptr;
    CPageMap noPages;
    CPageMap &pages = view ? view->Pages() : noPages;
    // Every page is left while its mailbox still takes messages: a page that moves the motor
    // stops it here, before the port can go.
    for (auto &[id, entry] : pages) {
        if (entry.pPage)
            platform::SendMessage(entry.pPage.data(), UM_STOP_TIMER);
    }
    StopPageWorkers(pages);
    // The frame's status poll and emergency-stop reads end; what the pages' cores have queued
    // (the oscilloscope's stop) goes out.
    if (m_pMainFrame)
        m_pMainFrame->RequestWorkersStop();
    platform::AwaitEveryWorkerIdle();
    WaitForReadWorker();

    // Nothing reads or writes on the line from here on, and a second program may open it.
    g_SysParam.LetPortGo();
    platform::LimitWorkerJoins(Clock::now() + std::chrono::milliseconds(kExitWorkersAfterPortMs), true);
    StopScopeThreads();
    platform::StopEveryWorker();
    WaitForReadWorker();

    SaveSysSetIni();
    // Destroying a page records the values of its remembered controls: that has to happen
    // before they are saved, not when the frame goes after this.
    for (auto &[id, entry] : pages) {
        if (entry.pPage)
            entry.pPage->DestroyWindow();
    }
    if (m_pMainFrame && m_pMainFrame->GetActiveView() && m_pMainFrame->GetActiveView()->StatusStrip())
        m_pMainFrame->GetActiveView()->StatusStrip()->DestroyWindow();
    if (!m_strAppPath.isEmpty())
        CUserCtrlDefValueList::GetInstance()->SaveToFile(CUserCtrlDefValueList::FilePath(m_strAppPath));
    DestroySplash();
    DeleteNavigationTrees();
    UninstallCustomTheme();
    // Stops and joins the oscilloscope's acquisition threads before their object goes.
    CScopeSettings::DestroyInstance();

    WaitForReadWorker();
    if (m_bLogging)
        KLOG("Korvane") << "线程已结束";
    // A worker left to the process's end keeps what it uses.
    if (m_pDriveLink && !m_pDriveLink->IsReadWorkerRunning())
        m_pDriveLink->ReleaseReadWorker();
    platform::UnlimitWorkerJoins();
    if (m_bLogging) {
        KLOG("Korvane") << "已释放全部空间";
        ShutdownLogging();
        m_bLogging = false;
    }
    return m_nExitCode;
}
