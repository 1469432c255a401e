// The application object's start-up, shutdown, command line and "SysSet.ini".
#include "AppFlags.h"
#include "DlgLoad.h"
#include "KorvaneApp.h"
#include "SettingsFileNotice.h"
#include "SimAids.h"
#include "SimDrive.h"
#include "Thread/ReadQueue.h"
#include "database/DbServices.h"
#include "KorvaneView.h"
#include "MainFrame.h"
#include "DriveRuns.h"
#include "support/LogCapture.h"
#include "PathHelpers.h"
#include "ToolBoxEx.h"
#include "UserCtrlDefValue.h"
#include "DlgParamMointor.h"
#include "ParamWatchBar.h"
#include "Wnds/Params/DlgParams.h"
#include "Wnds/Params/DlgParamNote.h"
#include "Wnds/Params/DlgParamUploadList.h"
#include "PageIds.h"
#include "Registers.h"
#include "TX/SeriesPort.h"
#include "grid/DlgBCGGrid.h"
#include "grid/QLBCGGridCtrl.h"
#include "platform/grid/Grid.h"
#include "Wnds/auxFunction/AidSafetyPrompt.h"
#include "Wnds/auxFunction/DlgAidInertia.h"
#include "Wnds/auxFunction/DlgAidJogMove.h"
#include "Wnds/scope/DlgScope.h"
#include "Wnds/scope/DlgSocpeParam.h"
#include "Wnds/scope/ScopeConfig.h"
#include "Wnds/scope/ScopeThreads.h"
#include "Wnds/scope/VScope.h"
#include "Wnds/scope/WaveFile.h"
#include "controls/KVProcessIndicator.h"
#include "Wnds/DiDo/DlgDiDoMonitor.h"
#include "Wnds/DiDo/DlgDiShowSet.h"
#include "controls/MiniGridCtrl.h"
#include "support/UserInput.h"
#include "LangText.h"
#include "database/ADODataBase.h"
#include "platform/CommandId.h"
#include "platform/ContextMenus.h"
#include "platform/ControlId.h"
#include "platform/IniFile.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"
#include "support/FileBytes.h"
#include "support/InputClock.h"
#include "support/PumpUntil.h"
#include "support/ProgramDirCopy.h"
#include "support/ProgramSession.h"
#include "grid/GridCtrlTableAttributeOp.h"
#include "grid/GridMenu.h"
#include "grid/GridTableAttribute.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QHeaderView>
#include <QTableView>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QComboBox>
#include <QRadioButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <set>
#include <vector>

namespace {

using Log = std::vector<std::string>;

TEST(CommandLine, LogLevelWords)
{
    const struct
    {
        const char *line;
        int current;
        int level;
    } cases[] = {
        {"", 2, 2},
        {"--loglevel=Warning", 0, 1},
        {"--LOGLEVEL=warning", 0, 1},
        {"--loglevel=WARNING", 0, 1},
        {"--loglevel=error", 0, 2},
        {"--loglevel=fatal", 0, 3},
        {"--loglevel=verbose", 2, 0},
        {"--loglevel", 2, 2},         // no '=': the level stays
        {"-loglevel=error", 1, 1},    // not an option word
        {"--loglevel=info --loglevel=error", 0, 2},
        {"--loglevel=error --loglevel=info", 0, 0},
        {"x.kvf   --loglevel=fatal  ", 0, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CKorvaneApp::ParseLogLevel(QString::fromLatin1(c.line), c.current), c.level) << c.line;
}

TEST(SysSetColours, FieldsTakeTheirLowByteAndMissingOnesAreZero)
{
    EXPECT_EQ(CKorvaneApp::ParseColourValue(QStringLiteral("255,128,0")), RGB(255, 128, 0));
    EXPECT_EQ(CKorvaneApp::ParseColourValue(QStringLiteral("300,0,0")), RGB(44, 0, 0));
    EXPECT_EQ(CKorvaneApp::ParseColourValue(QStringLiteral("10,20")), RGB(10, 20, 0));
    EXPECT_EQ(CKorvaneApp::ParseColourValue(QStringLiteral("1234,5,6")), RGB(123, 5, 6));
    EXPECT_EQ(CKorvaneApp::FormatColourValue(RGB(255, 128, 0)), QStringLiteral("255,128,0"));
}

// A program directory with the configuration of the build.
class AppFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetProgramDir(m_dir.path());
        QDirIterator it(QStringLiteral(KORVANE_CONFIG_DIR), QDir::Files);
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("config"))));
        while (it.hasNext()) {
            it.next();
            ASSERT_TRUE(QFile::copy(it.filePath(), m_dir.filePath(QStringLiteral("config/") + it.fileName())));
        }
        platform::CreateLanguageLibrary(m_dir.filePath(QStringLiteral("config/LangTable.tsv")));
        m_ui = std::make_shared<platform::ScriptedUiServices>();
        m_scopedUi = std::make_unique<platform::ScopedUiServices>(m_ui);
    }
    // What a test changed in the process ends with it, also when a failed check ended the test
    // before its own restoring lines.
    void TearDown() override
    {
        m_scopedUi.reset();
        platform::DestroyLanguageLibrary();
        qunsetenv("KORVANE_DEVICE");
        SetDbProgramDir(QString());
        SetProgramDir(QString());
    }
    QString File(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    std::shared_ptr<platform::ScriptedUiServices> m_ui;
    std::unique_ptr<platform::ScopedUiServices> m_scopedUi;
};

class FailingLink : public IAppDriveLink
{
public:
    bool Init() override { return false; }
    void RequestReadWorkerStop() override {}
    bool IsReadWorkerRunning() const override { return false; }
    void ReleaseReadWorker() override {}
};

TEST_F(AppFixture, SettingsFailureShowsItsMessageAndEndsWithAnError)
{
    CKorvaneApp app;
    app.SetDriveLink(std::make_unique<FailingLink>());
    EXPECT_FALSE(app.InitInstance({QStringLiteral("Korvane")}));
    EXPECT_NE(app.m_nExitCode, 0);
    const auto calls = m_ui->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, TrSection(QStringLiteral("CKorvaneApp"), QStringLiteral("参数初始化失败")));
    EXPECT_EQ(app.MainFrame(), nullptr);
    // The start was logged before the settings were tried.
    QFile sysLog(File(QStringLiteral("Quennark_Sys.log")));
    ASSERT_TRUE(sysLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sysLog.readAll().contains("Start Quennark!"));
    EXPECT_EQ(app.ExitInstance(), app.m_nExitCode);
    EXPECT_FALSE(QFileInfo::exists(File(QStringLiteral("SysSet.ini"))));
}

// A read worker that, once told to stop, still sends one result to a window on the GUI thread
// before it ends, as the real one may do with the request in hand.
class SendingWorkerLink : public IAppDriveLink
{
public:
    SendingWorkerLink(Log &log, platform::WindowRef target) : m_log(log), m_target(target)
    {
        m_thread = std::thread([this] {
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            platform::SendMessage(m_target, UM_READ_DONE);
            m_done = true;
        });
    }
    ~SendingWorkerLink() override
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Init() override { return true; }
    void RequestReadWorkerStop() override
    {
        m_log.push_back("worker stop flag");
        m_stop = true;
    }
    bool IsReadWorkerRunning() const override { return !m_done; }
    void ReleaseReadWorker() override
    {
        m_log.push_back(m_done ? "released ended worker" : "released running worker");
        m_thread.join();
    }

private:
    Log &m_log;
    platform::WindowRef m_target;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

class ResultWindow : public QWidget, public platform::MessageTarget
{
public:
    explicit ResultWindow(Log &log) : MessageTarget(this), m_log(log) {}
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == UM_READ_DONE)
            m_log.push_back("result handled");
        return MessageTarget::WindowProc(msg, w, l);
    }
    Log &m_log;
};

class WorkerPage : public CDialogExMid, public IPageWorkers
{
public:
    explicit WorkerPage(Log &log, const QString &sysSet) : CDialogExMid(0), m_log(log), m_sysSet(sysSet) {}
    void StopWorkers() override
    {
        m_log.push_back(QFileInfo::exists(m_sysSet) ? "page workers after settings" : "page workers stopped");
    }
    Log &m_log;
    QString m_sysSet;
};

TEST_F(AppFixture, StartsHiddenAndShutsDownWorkersFirst)
{
    Log log;
    ResultWindow results(log);
    {
        CKorvaneApp app;
        app.SetDriveLink(std::make_unique<SendingWorkerLink>(log, platform::WindowRef(&results)));
        ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane"), QStringLiteral("--loglevel=warning")}));
        EXPECT_EQ(app.m_nLogLevel, 1);
        EXPECT_EQ(app.m_strAppPath, m_dir.path());
        EXPECT_EQ(app.m_strLangFile, File(QStringLiteral("config/chinese_S.ini")));
        ASSERT_NE(app.MainFrame(), nullptr);
        EXPECT_EQ(platform::MainWindow(), app.MainFrame());
        EXPECT_FALSE(app.MainFrame()->isVisible());
        app.MainFrame()->show();  // refused until the start-up delay is over
        EXPECT_FALSE(app.MainFrame()->isVisible());
        EXPECT_TRUE(app.Splash() && app.Splash()->isVisible());

        // The parameter page is shown first; the oscilloscope page waits hidden.
        CKorvaneView *view = app.MainFrame()->GetActiveView();
        ASSERT_NE(view->CurrentPage(), nullptr);
        EXPECT_STREQ(view->CurrentPage()->metaObject()->className(), "CDlgParams");
        ASSERT_NE(view->Pages()[kScopePageId].pPage, nullptr);
        view->Pages()[11] = CPageEntry{new WorkerPage(log, app.SysSetIniPath()), 0, QString()};

        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_TRUE(QFileInfo::exists(app.SysSetIniPath()));
        EXPECT_TRUE(QFileInfo::exists(File(QStringLiteral("UserHistory.dat"))));
        EXPECT_EQ(app.Splash(), nullptr);
    }
    // The view asks its pages once more as it goes; stopped workers have nothing left to do.
    EXPECT_EQ(log, (Log{"worker stop flag", "page workers stopped", "result handled", "released ended worker",
                        "page workers after settings"}));
}

class IdleLink : public IAppDriveLink
{
public:
    bool Init() override { return true; }
    void RequestReadWorkerStop() override {}
    bool IsReadWorkerRunning() const override { return false; }
    void ReleaseReadWorker() override {}
};

// A page that remembers the state of its check box across runs.
class RememberingPage : public CDialogExMid
{
public:
    static constexpr int kDlgId = 4711;
    static constexpr int kBoxId = 1001;
    RememberingPage() : CDialogExMid(kDlgId), m_box(new QCheckBox(this))
    {
        m_bRememberValues = true;
        platform::SetCtrlId(m_box, kBoxId);
    }
    QCheckBox *m_box;
};

TEST_F(AppFixture, PageValuesChosenBeforeExitReachTheSavedFile)
{
    {
        CKorvaneApp app;
        app.SetDriveLink(std::make_unique<IdleLink>());
        ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane")}));
        CUserCtrlDefValueList::GetInstance()->SetValue(RememberingPage::kDlgId, RememberingPage::kBoxId,
                                                       kCtrlKindButton, QStringLiteral("0"));
        auto *page = new RememberingPage;
        page->Create(app.MainFrame()->GetActiveView());
        app.MainFrame()->GetActiveView()->Pages()[11] = CPageEntry{page, 0, QString()};
        page->m_box->setChecked(true);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    CUserCtrlDefValueList saved;
    ASSERT_TRUE(saved.LoadFromFile(File(QStringLiteral("UserHistory.dat"))));
    EXPECT_EQ(saved.GetValue(RememberingPage::kDlgId, RememberingPage::kBoxId, kCtrlKindButton),
              QStringLiteral("1"));
}

// A pane switched off is hidden after a restart, the other two stay shown: the frame that
// goes saves the switches, the next run's frame reads them back as it starts.
TEST_F(AppFixture, APaneSwitchedOffStaysHiddenAfterARestart)
{
    const struct {
        const char *pane;
        bool CMainFrame::*flag;
        QDockWidget *(*dock)(CMainFrame &);
    } cases[] = {
        {"parameter edit", &CMainFrame::m_bShowEditParam, [](CMainFrame &f) -> QDockWidget * { return f.ParamPane(); }},
        {"monitor", &CMainFrame::m_bShowMonitorParam, [](CMainFrame &f) -> QDockWidget * { return f.MonitorPane(); }},
        {"function", &CMainFrame::m_bShowFuncNavigation, [](CMainFrame &f) -> QDockWidget * { return f.FunctionPane(); }},
    };
    CKorvaneApp app;
    app.m_strAppPath = m_dir.path();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pane);
        QFile::remove(File(QStringLiteral("SysSet.ini")));
        {
            CMainFrame before;
            platform::SetMainWindow(&before);
            before.*c.flag = false;
            app.SaveSysSetIni();
        }
        CMainFrame frame;
        platform::SetMainWindow(&frame);
        app.LoadSysSetIni();
        for (const auto &other : cases)
            EXPECT_EQ(other.dock(frame)->isHidden(), other.flag == c.flag) << other.pane;
        platform::SetMainWindow(nullptr);
    }
}

// The user's table colours are in force from the start: the parameter table and the monitor pane
// are made with the frame, before "SysSet.ini" is read, and take the colours when it is.
TEST_F(AppFixture, CustomTableColoursApplyFromTheStart)
{
    ASSERT_NO_FATAL_FAILURE(testfiles::WriteAll(
        File(QStringLiteral("SysSet.ini")),
        "[ViewSet]\r\nClrFontColor=0,0,128\r\nClrEvenColor=230,240,255\r\nClrOddColor=255,250,240\r\n"
        "BClrCustom=1\r\n"));
    const platform::GridCtrl::ColorTheme custom{RGB(0, 0, 128), RGB(230, 240, 255), RGB(255, 250, 240)};

    CKorvaneApp app;
    app.SetDriveLink(std::make_unique<IdleLink>());
    ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane")}));
    auto *params = qobject_cast<CDlgParams *>(app.MainFrame()->GetActiveView()->CurrentPage());
    ASSERT_NE(params, nullptr);
    ASSERT_NE(params->Grid()->GetGrid(), nullptr);
    EXPECT_EQ(params->Grid()->GetGrid()->GetColorTheme(), custom) << "parameter table";
    CDlgParamMointor *monitor = app.MainFrame()->MonitorPane()->Monitor();
    ASSERT_NE(monitor, nullptr);
    ASSERT_NE(monitor->Grid()->GetGrid(), nullptr);
    EXPECT_EQ(monitor->Grid()->GetGrid()->GetColorTheme(), custom) << "monitor pane";
    EXPECT_EQ(app.ExitInstance(), 0);
}

TEST_F(AppFixture, SysSetRoundTripsThroughTheMainFrame)
{
    ASSERT_NO_FATAL_FAILURE(testfiles::WriteAll(
        File(QStringLiteral("SysSet.ini")),
        "[ViewSet]\r\nBShowEditParam=0\r\nBShowMonitorParam=true\r\nBShowFuncNavitaion=2\r\nNThemesID=abc\r\n"
        "ClrEvenColor=1,2\r\nBClrCustom=1\r\n[FunctionSet]\r\nbIsEnterWriteDriver=\r\nbScopeCheckCh3=1\r\n"
        "m_bIsDangerInertiaWnd=1\r\n"));

    CKorvaneApp app;
    app.m_strAppPath = m_dir.path();
    app.LoadSysSetIni();  // no main frame: nothing read
    EXPECT_FALSE(app.m_bScopeCheckCh3);

    CMainFrame frame;
    platform::SetMainWindow(&frame);
    app.LoadSysSetIni();
    EXPECT_FALSE(frame.m_bShowEditParam);
    EXPECT_FALSE(frame.m_bShowMonitorParam);
    EXPECT_FALSE(frame.m_bShowFuncNavigation);
    EXPECT_EQ(frame.m_nThemeID, 0);
    EXPECT_EQ(frame.m_clrEven, RGB(1, 2, 0));
    EXPECT_EQ(frame.m_clrFont, CMainFrame::kNoColour);
    EXPECT_TRUE(frame.m_bClrCustom);
    EXPECT_TRUE(app.m_bIsEnterWriteDriver);  // empty value: default kept
    EXPECT_TRUE(app.m_bScopeCheckCh3);
    EXPECT_TRUE(app.m_bIsDangerInertiaWnd);
    EXPECT_TRUE(app.m_bIsDangerWnd);

    frame.m_clrOdd = RGB(9, 8, 7);
    app.m_bScopeIsOnce = true;
    app.SaveSysSetIni();
    platform::SetMainWindow(nullptr);
    const platform::IniFile saved(File(QStringLiteral("SysSet.ini")));
    EXPECT_EQ(saved.Read(QStringLiteral("ViewSet"), QStringLiteral("BShowMonitorParam")), QStringLiteral("0"));
    EXPECT_EQ(saved.Read(QStringLiteral("ViewSet"), QStringLiteral("NThemesID")), QStringLiteral("0"));
    EXPECT_EQ(saved.Read(QStringLiteral("ViewSet"), QStringLiteral("ClrEvenColor")), QStringLiteral("1,2,0"));
    EXPECT_EQ(saved.Read(QStringLiteral("ViewSet"), QStringLiteral("ClrOddColor")), QStringLiteral("9,8,7"));
    EXPECT_FALSE(saved.HasKey(QStringLiteral("ViewSet"), QStringLiteral("ClrFontColor")));
    EXPECT_EQ(saved.Read(QStringLiteral("FunctionSet"), QStringLiteral("bIsEnterWriteDriver")), QStringLiteral("1"));
    EXPECT_EQ(saved.Read(QStringLiteral("FunctionSet"), QStringLiteral("bScopeIsOnce")), QStringLiteral("1"));
}

}

namespace {

// The program's own drive link: the settings object opens the device the environment names
// (here the simulated drive), is published for the rest of the program, and goes at exit.
TEST_F(AppFixture, RealLinkOpensTheDriveAndIsReleasedAtExit)
{
    SimDrive drive;
    ASSERT_TRUE(drive.Start());
    qputenv("KORVANE_DEVICE", QByteArray::fromStdString(drive.SlavePath()));
    // The temporary program tree has no CommonRes beside it: take the build's.
    SetDbProgramDir(QFileInfo(QStringLiteral(KORVANE_CONFIG_DIR)).path());
    {
        CKorvaneApp app;
        ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane")}));
        EXPECT_EQ(GetSysParam(), &app.g_SysParam);
        ASSERT_NE(GetReadQueue(), nullptr);
        EXPECT_TRUE(app.g_SysParam.m_SeriesPort.m_bOpen);
        EXPECT_TRUE(app.g_SysParam.PollConnection());
        EXPECT_TRUE(app.g_SysParam.m_bConnected);
        EXPECT_EQ(app.g_SysParam.m_strDriveModel, QStringLiteral("DRV1"));
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    qunsetenv("KORVANE_DEVICE");
    SetDbProgramDir(QString());
    EXPECT_EQ(GetSysParam(), nullptr);
    EXPECT_EQ(GetReadQueue(), nullptr);
    // The settings were saved beside the program, without the device the environment gave.
    EXPECT_TRUE(QFileInfo::exists(File(QStringLiteral("config/config.ini"))));
    EXPECT_EQ(platform::IniFile::GetString(File(QStringLiteral("config/config.ini")),
                                           QStringLiteral("SerialPort"), QStringLiteral("DevicePath")),
              QString());
}


// A link value of config.ini the port cannot use is told once at start-up (the key, what the file
// held, what was used instead), the link opens with the value used, and the close saves that
// one, never what kept the link down.
TEST_F(AppFixture, AnUnusableLinkSettingIsToldOnceAndTheLinkOpensWithTheValueUsed)
{
    SimDrive drive;
    ASSERT_TRUE(drive.Start());
    qputenv("KORVANE_DEVICE", QByteArray::fromStdString(drive.SlavePath()));
    SetDbProgramDir(QFileInfo(QStringLiteral(KORVANE_CONFIG_DIR)).path());
    const QString config = File(QStringLiteral("config/config.ini"));
    const struct
    {
        const char *key, *value;
        const char *used;  // nullptr: usable, nothing told
        const char *saved;
        int baud;
    } cases[] = {
        {"ComBaud", "abc", "57600", "57600", 57600},
        {"ComBaud", "12345", "57600", "57600", 57600},
        {"ComBaud", "115200", nullptr, "115200", 115200},
        {"ComBaud", "115200abc", "115200", "115200", 115200},
        {"ComBaud", "300", "57600", "57600", 57600},  // the terminal takes it; no drive answers at it
        {"Protocol", "8-e-1", nullptr, "8-E-1", 57600},
        {"Protocol", "8-X-1", "8-N-1", "8-N-1", 57600},
        {"Protocol", "7-O-1", "8-O-1", "8-O-1", 57600},
        {"Protocol", "8-O-2", nullptr, "8-O-2", 57600},
        {"ComNum", "abc", "1", "1", 57600},
        {"ComNum", "-3", "1", "1", 57600},
        {"ComNum", "99999999999", "1", "1", 57600},  // past the number's range: not a port it wraps to
        {"DevicePath", "COM3", "/dev/ttyS0", "", 57600},
    };
    for (const auto &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        const QString value = QString::fromLatin1(c.value);
        SCOPED_TRACE((key + u'=' + value).toStdString());
        testfiles::WriteAll(config, QStringLiteral("[SerialPort]\n%1=%2\n").arg(key, value).toUtf8());
        m_ui->ClearCalls();
        {
            CKorvaneApp app;
            ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane")}));
            const QStringList boxes = m_ui->Texts(platform::ScriptedUiServices::Kind::MessageBox);
            if (c.used) {
                ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
                EXPECT_TRUE(boxes[0].contains(config)) << boxes[0].toStdString();
                EXPECT_TRUE(boxes[0].contains(TrText(QStringLiteral("%1=%2 无法使用，改用 %3。"))
                                                  .arg(key, value, QString::fromLatin1(c.used))))
                    << boxes[0].toStdString();
            } else {
                EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
            }
            EXPECT_TRUE(app.g_SysParam.m_SeriesPort.m_bOpen);
            EXPECT_EQ(app.g_SysParam.m_SeriesPort.Baud(), c.baud);
            EXPECT_TRUE(app.g_SysParam.PollConnection());
            EXPECT_EQ(app.ExitInstance(), 0);
        }
        EXPECT_EQ(platform::IniFile::GetString(config, QStringLiteral("SerialPort"), key),
                  QString::fromLatin1(c.saved));
    }
    // A device path that names no serial device (a folder here) is told, and kept: an adapter
    // not plugged in yet opens when it arrives.
    const QString folder = QFileInfo(config).absolutePath();
    testfiles::WriteAll(config, QStringLiteral("[SerialPort]\nDevicePath=%1\n").arg(folder).toUtf8());
    m_ui->ClearCalls();
    {
        CKorvaneApp app;
        ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane")}));
        const QStringList boxes = m_ui->Texts(platform::ScriptedUiServices::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
        EXPECT_TRUE(boxes[0].contains(TrText(QStringLiteral("DevicePath=%1 不是串口设备（不存在，或是文件、文件夹），串口未打开。"))
                                          .arg(folder)))
            << boxes[0].toStdString();
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    EXPECT_EQ(platform::IniFile::GetString(config, QStringLiteral("SerialPort"), QStringLiteral("DevicePath")), folder);
}

// A config.ini an editor saved as UTF-16 holds the user's link settings like any other: the link
// opens with them, nothing is told, and the close saves into it as UTF-16, nothing in UTF-8
// behind it.
TEST_F(AppFixture, AUtf16ConfigIsReadAsWrittenAndSavedInItsOwnEncoding)
{
    SimDrive drive;
    ASSERT_TRUE(drive.Start());
    qputenv("KORVANE_DEVICE", QByteArray::fromStdString(drive.SlavePath()));
    SetDbProgramDir(QFileInfo(QStringLiteral(KORVANE_CONFIG_DIR)).path());
    const QString config = File(QStringLiteral("config/config.ini"));
    QStringEncoder utf16(QStringConverter::Utf16LE);
    testfiles::WriteAll(config, QByteArray("\xFF\xFE") + QByteArray(utf16(u"[SerialPort]\r\nComBaud=115200\r\n")));
    m_ui->ClearCalls();
    {
        CKorvaneApp app;
        ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane")}));
        EXPECT_TRUE(m_ui->Texts(platform::ScriptedUiServices::Kind::MessageBox).isEmpty());
        EXPECT_EQ(app.g_SysParam.m_SeriesPort.Baud(), 115200);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    const QByteArray saved = testfiles::ReadAll(config);
    ASSERT_TRUE(saved.startsWith("\xFF\xFE"));
    QStringDecoder fromUtf16(QStringConverter::Utf16LE);
    const QString text = fromUtf16(saved.mid(2));
    EXPECT_FALSE(fromUtf16.hasError());
    EXPECT_TRUE(text.startsWith(u"[SerialPort]\r\nComBaud=115200\r\nComNum=1\r\n")) << text.toStdString();
    EXPECT_FALSE(saved.contains("ComBaud")) << "UTF-8 written into the UTF-16 file";
}

// A config.ini of an 8-bit encoding keeps the bytes of what the program does not change: the
// user's Latin-1 recipe folder, login and comment come back as they were after a start and a close.
// One whose bytes read as no text (UTF-16 shifted by a stray byte) is told once at the start,
// the link opens with the defaults, and the close leaves the file as it was.
TEST_F(AppFixture, AConfigOfAnotherEncodingKeepsItsBytesOrIsTold)
{
    SimDrive drive;
    ASSERT_TRUE(drive.Start());
    qputenv("KORVANE_DEVICE", QByteArray::fromStdString(drive.SlavePath()));
    SetDbProgramDir(QFileInfo(QStringLiteral(KORVANE_CONFIG_DIR)).path());
    const QString config = File(QStringLiteral("config/config.ini"));
    const QByteArray latin1("; r\xE9glages de Jos\xE9\r\n[SerialPort]\r\nComBaud=115200\r\n[Path]\r\n"
                            "RecipePath=/home/jos\xE9/recettes\r\n[UserManage]\r\nLoginUser=Ren\xE9\r\n");
    testfiles::WriteAll(config, latin1);
    m_ui->ClearCalls();
    {
        CKorvaneApp app;
        ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane")}));
        EXPECT_TRUE(m_ui->Texts(platform::ScriptedUiServices::Kind::MessageBox).isEmpty());
        EXPECT_EQ(app.g_SysParam.m_SeriesPort.Baud(), 115200);
        EXPECT_EQ(app.g_SysParam.m_strRecipePath, QStringLiteral("/home/jos\u00e9/recettes"));
        EXPECT_EQ(app.g_SysParam.m_strLoginUser, QStringLiteral("Ren\u00e9"));
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    const QByteArray saved = testfiles::ReadAll(config);
    for (const char *line : {"; r\xE9glages de Jos\xE9\r\n", "RecipePath=/home/jos\xE9/recettes\r\n", "LoginUser=Ren\xE9\r\n"})
        EXPECT_TRUE(saved.contains(line)) << line << " | " << saved.toStdString();
    EXPECT_FALSE(saved.contains("\xEF\xBF\xBD")) << "a replacement character was written";

    QStringEncoder utf16(QStringConverter::Utf16LE);
    const QByteArray shifted = QByteArray("x") + QByteArray(utf16(u"[SerialPort]\r\nComBaud=115200\r\n"));
    testfiles::WriteAll(config, shifted);
    m_ui->ClearCalls();
    {
        CKorvaneApp app;
        ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane")}));
        const QStringList boxes = m_ui->Texts(platform::ScriptedUiServices::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
        EXPECT_TRUE(boxes[0].contains(config));
        EXPECT_TRUE(boxes[0].contains(
            TrText(QStringLiteral("文件不是可读的文本（编码无法识别），全部使用默认设置；程序不会改写该文件。"))));
        EXPECT_EQ(app.g_SysParam.m_SeriesPort.Baud(), 57600);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    EXPECT_EQ(testfiles::ReadAll(config), shifted) << "the close wrote into a file it could not read";
}

// Every byte of the literal, zeros included.
template <size_t N>
QByteArray Bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// A SysSet.ini with a stray byte, with its mark and a Latin-1 byte, with a UTF-16 mark before its
// 8-bit text, or with a zero byte: its switches are read as written, a line not read is told
// once, and the close's save changes only the switch the user changed, the user's Chinese note
// and every other byte kept.
TEST_F(AppFixture, AFaultInSysSetSpoilsAtMostItsLineAndTheSaveChangesOnlyTheLineItWrites)
{
    const auto sysSet = [](const QByteArray &head, const char *editPane, const QByteArray &note) {
        return head + "[ViewSet]\r\nBShowEditParam=" + editPane +
               "\r\nBShowMonitorParam=1\r\nBShowFuncNavitaion=1\r\nNThemesID=3\r\nBClrCustom=1\r\n[FunctionSet]\r\n"
               "bIsEnterWriteDriver=1\r\nbScopeShowCursor=0\r\nbScopeIsOnce=1\r\nbScopeCheckCh1=1\r\nbScopeCheckCh2=1\r\n"
               "bScopeCheckCh3=1\r\nbScopeCheckCh4=1\r\nbIsDangerWnd=1\r\nm_bIsDangerJogMoveWnd=1\r\nm_bIsDangerInertiaWnd=1\r\n"
               "m_bIsDangerAnalyseWnd=1\r\n[Note]\r\n" +
               note + "\r\n";
    };
    const QByteArray chineseNote("\xE5\xA4\x87\xE6\xB3\xA8=\xE4\xBC\xBA\xE6\x9C\x8D");  // 备注=伺服, UTF-8
    const struct {
        const char *name;
        QByteArray head, note;
        int toldLine;  // 0: nothing told
    } cases[] = {
        {"a stray byte", "; \xE8\xAE\xBE\xE7\xBD\xAE \xFF\r\n", chineseNote, 0},
        {"its mark and a Latin-1 byte", "\xEF\xBB\xBF", "Name=Jos\xE9", 0},
        {"a UTF-16 mark, then 8-bit text", "\xFF\xFE", "Name=Ren\xE9", 0},
        {"a zero byte", Bytes("; \0\r\n"), chineseNote, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = File(QStringLiteral("SysSet.ini"));
        ASSERT_NO_FATAL_FAILURE(testfiles::WriteAll(path, sysSet(c.head, "1", c.note)));
        m_ui->ClearCalls();
        CKorvaneApp app;
        app.m_strAppPath = m_dir.path();
        CMainFrame frame;
        platform::SetMainWindow(&frame);
        app.LoadSysSetIni();
        EXPECT_TRUE(frame.m_bShowEditParam);
        EXPECT_EQ(frame.m_nThemeID, 3);
        EXPECT_TRUE(frame.m_bClrCustom);
        EXPECT_TRUE(app.m_bScopeIsOnce);
        EXPECT_TRUE(app.m_bScopeCheckCh4);
        const QStringList boxes = m_ui->Texts(platform::ScriptedUiServices::Kind::MessageBox);
        if (c.toldLine == 0) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
        } else {
            ASSERT_EQ(boxes.size(), 1) << "told once, though read twice";
            EXPECT_TRUE(boxes[0].contains(path));
            EXPECT_TRUE(boxes[0].contains(TrText(QStringLiteral("第%1行：%2")).arg(c.toldLine).arg(u"; \uFFFD")))
                << boxes[0].toStdString();
        }
        frame.m_bShowEditParam = false;
        app.SaveSysSetIni();
        platform::SetMainWindow(nullptr);
        EXPECT_EQ(testfiles::ReadAll(path), sysSet(c.head, "0", c.note));
    }
}

// A language file with a byte of another encoding in one text and a zero byte in another: every
// other text reads as it stands, and the line not read is told once at the start.
TEST_F(AppFixture, AFaultInTheLanguageFileSpoilsOnlyItsLineAndIsTold)
{
    SimDrive drive;
    ASSERT_TRUE(drive.Start());
    qputenv("KORVANE_DEVICE", QByteArray::fromStdString(drive.SlavePath()));
    SetDbProgramDir(QFileInfo(QStringLiteral(KORVANE_CONFIG_DIR)).path());
    const QString langFile = File(QStringLiteral("config/chinese_S.ini"));
    QByteArray text = testfiles::ReadAll(langFile);
    ASSERT_TRUE(text.contains("\nIDS_SysParam_2=\xE9\x94\x99\xE8\xAF\xAF\n"));
    ASSERT_TRUE(text.contains("\nIDS_SysParam_15="));
    // 错误 with a zero between its characters.
    text.replace("\nIDS_SysParam_2=\xE9\x94\x99\xE8\xAF\xAF\n", Bytes("\nIDS_SysParam_2=\xE9\x94\x99\0\xE8\xAF\xAF\n"));
    text.replace("\nIDS_SysParam_15=", "\nIDS_SysParam_15=\xFF");
    testfiles::WriteAll(langFile, text);
    const int nulLine = int(text.left(text.indexOf("IDS_SysParam_2=")).count('\n')) + 1;
    m_ui->ClearCalls();
    {
        CKorvaneApp app;
        ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane")}));
        ASSERT_EQ(GetLangText().m_strLangFile, langFile);
        const QStringList boxes = m_ui->Texts(platform::ScriptedUiServices::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
        EXPECT_TRUE(boxes[0].contains(langFile));
        EXPECT_TRUE(boxes[0].contains(TrText(QStringLiteral("第%1行：%2")).arg(nulLine).arg(u"IDS_SysParam_2=错\uFFFD误")))
            << boxes[0].toStdString();
        EXPECT_EQ(LoadLangString("IDS_SysParam_1"), QStringLiteral("默认参数数据库文件不存在，请重新安装软件！"));
        EXPECT_EQ(LoadLangString("IDS_SysParam_2"), QStringLiteral("Not found"));
        EXPECT_EQ(LoadLangString("IDS_DlgParamUpload_4"), QStringLiteral("信息提示：选项%d个, %d个写入失败!"));
        EXPECT_EQ(ReadLangIniString(QStringLiteral("DIALOG"), QStringLiteral("IDD199_1050")), QStringLiteral("打开串口"));
        EXPECT_EQ(app.ExitInstance(), 0);
    }
}

// A switch of SysSet.ini with a stray byte an editor left behind its 1 stays on, and is saved as 1.
TEST_F(AppFixture, ASwitchWithAStrayByteBehindItsOneStaysOn)
{
    const QString path = File(QStringLiteral("SysSet.ini"));
    ASSERT_NO_FATAL_FAILURE(testfiles::WriteAll(path, "[ViewSet]\r\nBShowFuncNavitaion=1\xE9\r\nBShowEditParam=1 \r\n"));
    CKorvaneApp app;
    app.m_strAppPath = m_dir.path();
    CMainFrame frame;
    platform::SetMainWindow(&frame);
    frame.m_bShowFuncNavigation = false;
    frame.m_bShowEditParam = false;
    app.LoadSysSetIni();
    EXPECT_TRUE(frame.m_bShowFuncNavigation);
    EXPECT_TRUE(frame.m_bShowEditParam);
    app.SaveSysSetIni();
    platform::SetMainWindow(nullptr);
    EXPECT_EQ(platform::IniFile(path).Read(QStringLiteral("ViewSet"), QStringLiteral("BShowFuncNavitaion")), QStringLiteral("1"));
}

// An empty language file (or one of sections without a text) is told at the start: the user would
// otherwise see every text as its key without a word.
TEST_F(AppFixture, AnEmptyLanguageFileIsTold)
{
    SimDrive drive;
    ASSERT_TRUE(drive.Start());
    qputenv("KORVANE_DEVICE", QByteArray::fromStdString(drive.SlavePath()));
    SetDbProgramDir(QFileInfo(QStringLiteral(KORVANE_CONFIG_DIR)).path());
    const QString langFile = File(QStringLiteral("config/chinese_S.ini"));
    for (const QByteArray &content : {QByteArray(), QByteArray("[String]\r\n[DIALOG]\r\n")}) {
        SCOPED_TRACE(content.toStdString());
        testfiles::WriteAll(langFile, content);
        ForgetToldSettingsFiles();
        m_ui->ClearCalls();
        CKorvaneApp app;
        ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane")}));
        const QStringList boxes = m_ui->Texts(platform::ScriptedUiServices::Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
        EXPECT_TRUE(boxes[0].contains(langFile));
        EXPECT_TRUE(boxes[0].contains(TrText(QStringLiteral("语言文件中没有任何文字：界面上的文字将显示为其键名。"))));
        EXPECT_EQ(app.ExitInstance(), 0);
    }
}

// Forcing the program switched on ends with the program: the user forces DI1 on the I/O monitor
// page and closes the window; the drive forces nothing afterwards. A drive still forcing when
// the program starts (another program left it so) shows its switch ticked on the page.
TEST_F(AppFixture, ForcingEndsWithTheCloseAndTheDrivesForcingShowsAfterARestart)
{
    static constexpr int kIoMonitorPage = 8;
    constexpr int kRegForceEnable = 0x080F;
    SimDrive drive;
    drive.SeedDefaults();
    drive.EnableStatusSide();
    ASSERT_TRUE(drive.Start());
    qputenv("KORVANE_DEVICE", QByteArray::fromStdString(drive.SlavePath()));
    SetDbProgramDir(QFileInfo(QStringLiteral(KORVANE_CONFIG_DIR)).path());
    const auto openMonitor = [](CMainFrame &frame) {
        frame.GetActiveView()->ShowPage(kIoMonitorPage);
        auto *page = qobject_cast<CDlgDiDoMonitor *>(frame.GetActiveView()->Pages()[kIoMonitorPage].pPage.data());
        if (page)
            session::PumpFor(20000, [&] { return !page->IsBusy(); });
        session::PumpFor(100);
        return page;
    };
    {
        CKorvaneApp app;
        CMainFrame *frame = session::Start(app, 1200, 800);
        ASSERT_NE(frame, nullptr);
        CDlgDiDoMonitor *page = openMonitor(*frame);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->ForceBox(false)->isChecked());
        m_ui->PushAnswer(IDYES);
        // DI1's state cell, clicked.
        platform::GridCtrl *di = page->Grid(false);
        const QRect cell = di->GetItemRect(platform::GridItemID{0, 2});
        ASSERT_FALSE(cell.isEmpty());
        user_input::ClickAt(di, cell.center());
        // The drive takes the forced word, a pause, then the enable word.
        session::PumpFor(20000, [&] { return drive.GetRegister(kRegForceEnable) == 1 && !page->IsBusy(); });
        ASSERT_EQ(drive.GetRegister(kRegForceEnable), 1);
        ASSERT_TRUE(page->ForceBox(false)->isChecked());
        frame->close();
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    EXPECT_EQ(drive.GetRegister(kRegForceEnable), 0) << "the drive still forces after the program ended";

    drive.SetRegister(kRegForceEnable, 1);
    {
        CKorvaneApp app;
        CMainFrame *frame = session::Start(app, 1200, 800);
        ASSERT_NE(frame, nullptr);
        CDlgDiDoMonitor *page = openMonitor(*frame);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->ForceBox(false)->isChecked());
        EXPECT_FALSE(page->ForceBox(true)->isChecked());
        frame->close();
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    qunsetenv("KORVANE_DEVICE");
    SetDbProgramDir(QString());
}
}

namespace {

// The main frame's port and product operations on the program's own link and the simulated
// drive, and the edit menu the start-up registers.
TEST_F(AppFixture, PortAndProductOperations)
{
    SimDrive drive;
    ASSERT_TRUE(drive.Start());
    qputenv("KORVANE_DEVICE", QByteArray::fromStdString(drive.SlavePath()));
    SetDbProgramDir(QFileInfo(QStringLiteral(KORVANE_CONFIG_DIR)).path());
    platform::ClearContextMenus();
    {
        CKorvaneApp app;
        ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane")}));
        CSysParam &sys = app.g_SysParam;
        ASSERT_TRUE(sys.m_SeriesPort.m_bOpen);

        // The edit popup under its name, with the edit commands.
        const QString editMenu = QString::fromLatin1(CKorvaneApp::kEditMenuName);
        EXPECT_EQ(editMenu, QStringLiteral("My menu"));
        EXPECT_EQ(platform::ContextMenuResId(editMenu), 130);
        std::unique_ptr<QMenu> menu(platform::CreateContextMenu(editMenu, nullptr));
        ASSERT_TRUE(menu);
        std::vector<int> ids;
        for (QAction *a : menu->actions())
            ids.push_back(platform::GetCommandId(a));
        EXPECT_EQ(ids, (std::vector<int>{57635, 57634, 57637}));

        // A second product in a copy of the default database.
        const QString db = File(QStringLiteral("default.mdb"));
        ASSERT_TRUE(QFile::copy(sys.m_ProjectDatabase.m_strDefaultDbPath, db));
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        {
            CADODataBase writer;
            ASSERT_TRUE(writer.Open(CADODataBase::MakeConnectionString(db, CADODataBase::OpenMode::Exclusive), {}, {}));
            for (const char *sql : {"insert into PRODUCTS values(2,'DRV2',1,'',0)",
                                    "insert into SYSTEMGROUPS select 2,nAxisID,sGroupNO,sGroupName,sDbFileVersion,"
                                    "nGroupIndex from SYSTEMGROUPS where nProductID=1",
                                    "insert into PARAMETER select sDbFileVersion,2,nAxisID,nDeviceID,bSign,iCurValue,"
                                    "iDefaultValue,iMax,iMin,dwWidth,dwAddress,dwInput,sGroupNO,sNum,sName,sUnit,"
                                    "nModify,nEffective,nLimit from PARAMETER where nProductID=1 and sNum<>'P0608'"})
                ASSERT_TRUE(writer.Execute(QString::fromLatin1(sql))) << sql;
        }
        sys.m_ProjectDatabase.m_strDefaultDbPath = db;

        // The port is not touched while another thread is in a transaction.
        std::atomic<bool> locked{false};
        std::atomic<bool> released{false};
        std::thread worker([&] {
            std::lock_guard lock(sys.m_csSerial);
            locked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            released = true;
        });
        while (!locked)
            std::this_thread::yield();
        EXPECT_TRUE(app.ChangeProduct(2));
        EXPECT_TRUE(released) << "the port closed while the link was in use";
        worker.join();
        EXPECT_EQ(sys.m_ProjectDatabase.m_nProductID, 2);
        ASSERT_EQ(sys.m_ProjectDatabase.m_Project.m_arrProducts.size(), 1);
        EXPECT_EQ(sys.m_ProjectDatabase.m_Project.m_arrProducts[0].sProductModel, QStringLiteral("DRV2"));
        CDBDataParameter p;
        EXPECT_FALSE(sys.FindParamByCode(QStringLiteral("P0608"), &p)) << "product 2's own parameter set";
        EXPECT_TRUE(sys.m_SeriesPort.m_bOpen);
        EXPECT_TRUE(sys.PollConnection());

        // A product the database does not hold: told, the product in use stays, the port stays shut.
        m_ui->ClearCalls();
        EXPECT_FALSE(app.ChangeProduct(7));
        EXPECT_EQ(m_ui->Calls().size(), 1u);
        EXPECT_EQ(sys.m_ProjectDatabase.m_nProductID, 2);
        EXPECT_EQ(sys.m_ProjectDatabase.m_Project.m_arrProducts[0].sProductModel, QStringLiteral("DRV2"));
        EXPECT_FALSE(sys.m_SeriesPort.m_bOpen);

        // The status tick's switch: the GUI thread waits neither for a transaction under way
        // nor for the database; the new set is in place and the port open once it says so.
        ASSERT_TRUE(sys.OpenPortFromSettings());
        std::atomic<bool> held{false};
        std::atomic<bool> letGo{false};
        std::atomic<bool> gone{false};
        std::thread holder([&] {
            std::lock_guard lock(sys.m_csSerial);
            held = true;
            for (int i = 0; i < 5000 && !letGo; ++i)  // a safety bound, not a timing
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            gone = true;
        });
        while (!held)
            std::this_thread::yield();
        std::optional<bool> switched;
        app.SwitchProduct(1, [&](bool inUse) { switched = inUse; });
        EXPECT_FALSE(gone) << "the GUI thread waited for the link";
        letGo = true;
        holder.join();
        ASSERT_TRUE(PumpUntil([&] { return switched.has_value(); }, 20000));
        EXPECT_TRUE(*switched);
        EXPECT_EQ(sys.m_ProjectDatabase.m_nProductID, 1);
        EXPECT_TRUE(sys.FindParamByCode(QStringLiteral("P0608"), &p)) << "product 1's own parameter set";
        EXPECT_TRUE(sys.m_SeriesPort.m_bOpen);
        EXPECT_TRUE(sys.PollConnection());
        // One the database does not hold: told once, the product in use stays, the port shut.
        m_ui->ClearCalls();
        switched.reset();
        app.SwitchProduct(7, [&](bool inUse) { switched = inUse; });
        ASSERT_TRUE(PumpUntil([&] { return switched.has_value(); }, 20000));
        EXPECT_FALSE(*switched);
        EXPECT_EQ(m_ui->Calls().size(), 1u);
        EXPECT_EQ(sys.m_ProjectDatabase.m_nProductID, 1);
        EXPECT_FALSE(sys.m_SeriesPort.m_bOpen);

        // Closing: the flags drop, the port shuts and the user learns which port closed.
        ASSERT_TRUE(sys.OpenPortFromSettings());
        app.m_bOnline = TRUE;
        app.m_bDriveInfoRead = true;
        m_ui->ClearCalls();
        app.ClosePort();
        EXPECT_FALSE(app.m_bOnline);
        EXPECT_FALSE(GetAppFlags()->m_bOnline);
        EXPECT_FALSE(app.m_bDriveInfoRead);
        EXPECT_FALSE(sys.m_SeriesPort.m_bOpen);
        const auto calls = m_ui->Calls();
        ASSERT_EQ(calls.size(), 1u);
        const QString closed = TrSection(QStringLiteral("CKorvaneApp"), QStringLiteral("成功关闭%s (波特率%d)!"));
        EXPECT_EQ(calls[0].text, FillLangPlaces(closed, {sys.GetDevicePath(), QStringLiteral("57600")}));
        EXPECT_TRUE(calls[0].text.contains(sys.GetDevicePath())) << "the device closed, not a COM number";
        EXPECT_FALSE(calls[0].text.contains(QStringLiteral("COM")));
        EXPECT_TRUE(calls[0].text.contains(QStringLiteral("57600")));
        EXPECT_EQ(calls[0].caption, TrSection(QStringLiteral("CKorvaneApp"), QStringLiteral("提示")));

        // The project file's alerts last one second (a save's refusal is told by the frame's
        // own alert, which names its cause).
        m_ui->ClearCalls();
        EXPECT_FALSE(sys.m_ProjectDatabase.OpenProject(File(QStringLiteral("no-such-dir/p.KVF"))));
        const auto alerts = m_ui->Calls();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].kind, platform::ScriptedUiServices::Kind::DesktopAlert);
        EXPECT_EQ(alerts[0].alert.seconds, 1);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    qunsetenv("KORVANE_DEVICE");
    SetDbProgramDir(QString());
    platform::ClearContextMenus();
}

}

namespace {

// Closing the main window during a hold: the page is left through the exit itself and the stop
// reaches the drive before the port goes, also when the page believes the link is down.
struct HoldPage
{
    const char *what;
    int pageId;
    std::uint8_t reg;  // low byte of the run register (0x08xx)
    int indicatorId;
    bool linkFlagDown;
};

void PrintTo(const HoldPage &p, std::ostream *os) { *os << p.what; }

class ExitDuringAHold : public AppFixture, public ::testing::WithParamInterface<HoldPage>
{
};

TEST_P(ExitDuringAHold, ClosingTheMainWindowStopsTheMotorBeforeThePortCloses)
{
    const HoldPage &c = GetParam();
    SimDrive drive;
    ASSERT_TRUE(drive.Start());
    SimAids aids(drive);
    qputenv("KORVANE_DEVICE", QByteArray::fromStdString(drive.SlavePath()));
    SetDbProgramDir(QFileInfo(QStringLiteral(KORVANE_CONFIG_DIR)).path());
    platform::ScopedUiServices ui{std::make_shared<platform::ScriptedUiServices>()};
    const AidSafetyPromptRunner old = SetAidSafetyPromptRunner([](QWidget *, const QString &, BOOL *) {});
    {
        CKorvaneApp app;
        ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane")}));
        // The simulated drive paces its replies itself: the codec's extra wait after each request
        // only makes the test slow.
        app.g_SysParam.m_ModbusRTU.SetFrameMargin(0);
        ASSERT_TRUE(app.g_SysParam.PollConnection());
        GetAppFlags()->m_bOnline = TRUE;
        CKorvaneView *view = app.MainFrame()->GetActiveView();
        view->ShowPage(c.pageId);
        CDialogExMid *page = view->CurrentPage();
        ASSERT_NE(page, nullptr);
        // Switched on once the drive answered (the page's worker talks to it).
        const auto await = [](const std::function<bool()> &done) { return PumpUntil(done, 10000); };
        if (auto *jog = qobject_cast<CDlgAidJogMove *>(page)) {
            jog->EnableButton()->click();
            ASSERT_TRUE(await([&] { return jog->JogState() == 1; }));
        } else if (auto *inertia = qobject_cast<CDlgAidInertia *>(page)) {
            inertia->ServoButton()->click();
            ASSERT_TRUE(await([&] { return inertia->RunState() == 1; }));
        }
        platform::SendMessage(page, UM_BUTTON_PRESSED, static_cast<WPARAM>(c.indicatorId));
        if (c.linkFlagDown)
            app.g_SysParam.m_bConnected = FALSE;
        drive.ClearRequests();
        app.MainFrame()->close();
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    // The drive heard the switch-off (a closed port carries nothing) and took it.
    bool off = false;
    for (const SimDrive::Request &r : drive.Requests())
        off = off || (r.bytes.size() == 8 && r.bytes[1] == 0x26 && r.bytes[2] == 0x08 && r.bytes[3] == c.reg &&
                      r.bytes[4] == 0x00 && r.bytes[5] == 0x41);
    EXPECT_TRUE(off);
    EXPECT_EQ((c.reg == 0x07 ? aids.Jog() : aids.Inertia()).state, SimAids::Run::Off);
    SetAidSafetyPromptRunner(old);
    qunsetenv("KORVANE_DEVICE");
    SetDbProgramDir(QString());
}

INSTANTIATE_TEST_SUITE_P(Pages, ExitDuringAHold,
                         ::testing::Values(HoldPage{"jog", 4, 0x07, CDlgAidJogMove::IDC_FORWARD, false},
                                           HoldPage{"jogLinkFlagDown", 4, 0x07, CDlgAidJogMove::IDC_FORWARD, true},
                                           HoldPage{"inertia", 5, 0x0C, CDlgAidInertia::IDC_FORWARD, false},
                                           HoldPage{"inertiaLinkFlagDown", 5, 0x0C, CDlgAidInertia::IDC_FORWARD, true}),
                         [](const ::testing::TestParamInfo<HoldPage> &info) { return std::string(info.param.what); });

}

namespace {

// The program against the simulated drive with the oscilloscope's tables beside it.
class ScopeAppFixture : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(drive.Start());
        qputenv("KORVANE_DEVICE", QByteArray::fromStdString(drive.SlavePath()));
        SetDbProgramDir(QFileInfo(QStringLiteral(KORVANE_CONFIG_DIR)).path());
        const QString tables = QStringLiteral(KORVANE_CONFIG_DIR) + QStringLiteral("/Scope");
        ASSERT_TRUE(QDir().mkpath(File(QStringLiteral("config/Scope"))));
        for (const QString &f : QDir(tables).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(tables + QLatin1Char('/') + f, File(QStringLiteral("config/Scope/") + f)));
    }
    void TearDown() override
    {
        qunsetenv("KORVANE_DEVICE");
        SetDbProgramDir(QString());
        AppFixture::TearDown();
    }
    // The oscilloscope page shown from the view, its panel's base read.
    CDlgScope *ShowScope(CKorvaneApp &app)
    {
        CKorvaneView *view = app.MainFrame()->GetActiveView();
        view->ShowPage(kScopePageId);
        auto *scope = qobject_cast<CDlgScope *>(view->CurrentPage());
        if (scope && scope->Panel())
            PumpUntil([&] { return !scope->Panel()->BasePending(); }, 20000);
        return scope;
    }
    // The program started on the drive, the link found, its oscilloscope page shown with the
    // panel's base read and a counting roll prepared (not started); null when a step failed.
    CDlgScope *StartConnectedWithACountingRoll(CKorvaneApp &app)
    {
        if (!app.InitInstance({QStringLiteral("Korvane")}))
            return nullptr;
        app.g_SysParam.m_ModbusRTU.SetFrameMargin(0);
        if (!app.g_SysParam.PollConnection())
            return nullptr;
        GetAppFlags()->m_bOnline = TRUE;
        CDlgScope *scope = ShowScope(app);
        if (!scope || !scope->Panel() || scope->Panel()->BasePending())
            return nullptr;
        PrepareCountingRoll(scope->Panel());
        return ::testing::Test::HasFatalFailure() ? nullptr : scope;
    }
    // The roll started by the panel's start disc and streaming until its first trace holds
    // `samples`; that trace, or null when it never got there (a hang guard only).
    const CChannel *RollStreaming(CDlgScope *scope, int samples)
    {
        platform::SendMessage(scope->Panel(), UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
        const CChannel &trace = scope->GetScopeView()->Channels().m_ch[0];
        return PumpUntil([&] { return trace.m_nCount >= samples; }, 120000) ? &trace : nullptr;
    }
    // The program started as the user starts it, its oscilloscope page shown; null when either
    // failed.
    CDlgScope *StartOnScope(CKorvaneApp &app)
    {
        if (!session::Start(app, 1280, 800))
            return nullptr;
        CDlgScope *scope = ShowScope(app);
        return scope && scope->Panel() ? scope : nullptr;
    }
    // The list entry of channel k whose source name `match` accepts.
    static int SourceIndex(CDlgSocpeParam *panel, int k, const std::function<bool(const QString &)> &match)
    {
        QComboBox *list = panel->Source(k);
        for (int i = 0; i < list->count(); ++i)
            if (match(list->itemData(i).toString()))
                return i;
        return -1;
    }
    static void Click(QWidget *w)
    {
        QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
        QCoreApplication::processEvents();
    }
    // Roll at period 60 on CH1 with a counting source ("FUNC测试1_2" in the program's
    // language): sample m has the value m.
    static void PrepareCountingRoll(CDlgSocpeParam *panel)
    {
        panel->RollRadio()->click();
        panel->PeriodEdit()->setText(QStringLiteral("60"));
        panel->OnKillfocusPeriod();
        const int counting = SourceIndex(panel, 1, [](const QString &name) {
            return name.startsWith(QStringLiteral("FUNC")) && name.endsWith(QStringLiteral("1_2"));
        });
        ASSERT_GE(counting, 0);
        panel->Source(1)->setCurrentIndex(counting);
        panel->OnSelchangeSource(1);
        if (!panel->Check(1)->isChecked())
            panel->Check(1)->click();
        ASSERT_TRUE(panel->Check(1)->isChecked());
    }
    // The program on the drive with a roll streaming, the drive late `lateMs` on every answer from
    // now on (0: at once), what it heard and what was said so far forgotten; null when a step
    // failed.
    CDlgScope *StreamingOverADrive(CKorvaneApp &app, int lateMs)
    {
        CDlgScope *scope = StartConnectedWithACountingRoll(app);
        if (!scope || !RollStreaming(scope, 100))
            return nullptr;
        if (lateMs > 0)
            drive.SetLateAnswers({lateMs, lateMs, 0, 1});
        drive.ClearRequests();
        boxes->ClearCalls();
        return scope;
    }
    // The drive heard the recorder's stop and answered it (its log), and streams no more.
    void ExpectStreamStoppedByTheProgram() const
    {
        bool answered = false;
        for (const SimDrive::Request &r : drive.Requests())
            answered = answered || (r.bytes.size() == 8 && r.bytes[1] == 0x26 && r.bytes[2] == 0x89 &&
                                    r.bytes[3] == 0x63 && r.bytes[5] == 2 &&
                                    r.repliedAt != std::chrono::steady_clock::time_point{});
        EXPECT_TRUE(answered) << "the drive never answered a stop";
        EXPECT_FALSE(drive.RecorderRolling()) << "the drive streams on";
        EXPECT_TRUE(drive.RollStreamEnded());
    }
    // When the drive first heard 0x8963 = 2.
    std::optional<std::chrono::steady_clock::time_point> StopHeard() const
    {
        for (const SimDrive::Request &r : drive.Requests())
            if (r.bytes.size() == 8 && r.bytes[1] == 0x26 && r.bytes[2] == 0x89 && r.bytes[3] == 0x63 &&
                r.bytes[4] == 0 && r.bytes[5] == 2)
                return r.at;
        return std::nullopt;
    }

    SimDrive drive;
    std::shared_ptr<platform::ScriptedUiServices> boxes = std::make_shared<platform::ScriptedUiServices>();
};

// The samples of channel 1 of a capture file.
std::vector<double> Channel1Of(const QString &path)
{
    CScopeSettings *settings = CScopeSettings::GetInstance();
    CScopeChannels back;
    std::vector<double> v;
    if (!settings || OpenWaveFile(path, back, *settings) != 1)
        return v;
    for (int i = 0; i < back.m_ch[0].m_nCount; ++i)
        v.push_back(back.m_ch[0].At(i));
    return v;
}

// A top-level window of the program's that refuses to be closed: a quit asks it first.
class RefusingWindow : public QWidget
{
protected:
    void closeEvent(QCloseEvent *e) override { e->ignore(); }
};

namespace {

// The one recording the roll left in `folder`, read back as the program reads a wave file.
void ReadTheRecording(const QString &folder, CScopeChannels &back)
{
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    CScopeSettings::AllowCreation();
    CScopeSettings *settings = CScopeSettings::GetInstance();
    ASSERT_NE(settings, nullptr);
    ReadChannelTable(*settings);
    ASSERT_EQ(OpenWaveFile(QDir(folder).filePath(files.front()), back, *settings), 1);
}

}  // namespace

// The main window closed against a drive late on every reply while IO功能监视 reads its first round
// (one of its registers refused, so the round ends failed) and a roll's start is under way: the
// program's loop ends at the close, whatever the other windows (one refuses a quit) and workers
// are doing, the program's end lets the port go (a second program opens it) within the 5 s the
// close may take, and nothing a page finishes on the way out raises a box.
TEST_F(ScopeAppFixture, TheCloseEndsTheProgramWhilePagesStillReadAndARollStarts)
{
    static constexpr int kIoFunctionViewPage = 9;
    platform::ScopedUiServices ui{boxes};
    RefusingWindow other;
    other.show();
    {
        CKorvaneApp app;
        CDlgScope *scope = StartConnectedWithACountingRoll(app);
        ASSERT_NE(scope, nullptr);
        CDlgSocpeParam *panel = scope->Panel();
        SimDrive::Fault refused;
        refused.kind = SimDrive::FaultKind::ErrorReply;
        refused.errorCode = SimDrive::kExRefused;
        refused.persistent = true;
        refused.address = reg::kDo1Function;
        drive.InjectFault(refused);
        drive.SetLateAnswers({100, 600, 0, 7});
        // The user closes the window he sees.
        ASSERT_TRUE(PumpUntil([&] { return app.MainFrame()->isVisible(); }, 20000));
        CKorvaneView *view = app.MainFrame()->GetActiveView();
        view->ShowPage(kIoFunctionViewPage);
        auto *io = qobject_cast<CDlgDiShowSet *>(view->CurrentPage());
        ASSERT_NE(io, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return io->IsReading(); }, 10000));
        view->ShowPage(kScopePageId);
        platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
        // Only a hang guard: the close ends the loop with 0 long before it.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(60000);
        // What a page said before the close (the roll holding IO功能监视's read, when its round
        // ends first) is the program speaking while it runs: only boxes from the close on count.
        QTimer::singleShot(0, app.MainFrame(), [&app, this] {
            boxes->ClearCalls();
            app.MainFrame()->close();
        });
        EXPECT_EQ(QApplication::exec(), 0) << "the close did not end the program's loop";
        guard.stop();
        // How long the end takes is measured by the close benchmark (bench/frame), not here: the
        // bounds of the end are the product's, and a loaded machine stretches every one of them.
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_FALSE(app.MainFrame()->isVisible());
        // Nothing of the program reaches the drive once its end has let the port go: not a worker
        // left to the process's end, not a read round's last try.
        const std::size_t heard = drive.Requests().size();
        CSeriesPort second;
        EXPECT_TRUE(second.Open(drive.SlavePath(), 115200, 0, 0)) << "the port was not let go";
        second.Close();
        QTest::qWait(300);
        EXPECT_EQ(drive.Requests().size(), heard) << "the drive heard the program after its end";
        drive.SetLateAnswers({});
        drive.ClearFaults();
    }
    EXPECT_TRUE(other.isVisible());
    EXPECT_TRUE(boxes->Texts(platform::ScriptedUiServices::Kind::MessageBox).isEmpty())
        << boxes->Texts(platform::ScriptedUiServices::Kind::MessageBox).join(u'|').toStdString();
    EXPECT_FALSE(ScopeRollThreadRunning());
    CScopeSettings::DestroyInstance();
}

// The program closed from its main window while the oscilloscope rolls: the run's recording is
// written as a stop would write it, with every frame the program had taken and none missing in
// between, and the drive is told to stop before the port goes.
TEST_F(ScopeAppFixture, ClosingTheMainWindowDuringARollKeepsEveryFrameInItsRecording)
{
    platform::ScopedUiServices ui{boxes};
    QString folder;
    int taken = 0;
    {
        CKorvaneApp app;
        CDlgScope *scope = StartConnectedWithACountingRoll(app);
        ASSERT_NE(scope, nullptr);
        const CChannel *streaming = RollStreaming(scope, 320);
        ASSERT_NE(streaming, nullptr);
        const CChannel &trace = *streaming;
        folder = CScopeSettings::GetInstance()->m_strContinuousPath;
        ASSERT_FALSE(folder.isEmpty());
        drive.ClearRequests();
        const QPointer<CDlgScope> alive(scope);
        app.MainFrame()->close();
        EXPECT_EQ(app.ExitInstance(), 0);
        // What the trace holds once the page is ended is what the program took.
        ASSERT_FALSE(alive.isNull());
        taken = trace.m_nCount;
    }
    EXPECT_FALSE(ScopeRollThreadRunning());
    EXPECT_FALSE(drive.RecorderRolling());
    EXPECT_TRUE(StopHeard().has_value()) << "the drive was told to stop";
    CScopeChannels back;
    ASSERT_NO_FATAL_FAILURE(ReadTheRecording(folder, back));
    const CChannel &kept = back.m_ch[0];
    EXPECT_GE(kept.m_nCount, 320);
    EXPECT_GE(kept.m_nCount, taken) << "every frame the program took";
    const auto log = drive.FrameLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(kept.At(0), static_cast<double>(log.front().firstSample)) << "from the first frame";
    for (int i = 1; i < kept.m_nCount; ++i)
        ASSERT_EQ(kept.At(i) - kept.At(i - 1), 1.0) << "sample " << i;
    CScopeSettings::DestroyInstance();
}

// The main window closed while the roll streams and the oscilloscope's command worker is held
// past the pages' bound (a job of its that ends only once the port is let go): the close's own
// stop goes on the line while the port is open. A drive that takes it streams no more once the
// program has gone; one that refuses it is named in the close's own words.
class HeldRollCloseTest : public ScopeAppFixture, public ::testing::WithParamInterface<bool>
{
};

TEST_P(HeldRollCloseTest, TheCloseStopsTheStreamOrSaysItDidNot)
{
    const bool refused = GetParam();
    platform::ScopedUiServices ui{boxes};
    {
        CKorvaneApp app;
        CDlgScope *scope = StartConnectedWithACountingRoll(app);
        ASSERT_NE(scope, nullptr);
        CDlgSocpeParam *panel = scope->Panel();
        ASSERT_NE(RollStreaming(scope, 100), nullptr);
        CSysParam *sys = &app.g_SysParam;
        panel->Core().Queue([sys](const std::atomic<bool> &) {
            // Deaf to its stop: only the port's going ends it (a hang guard besides).
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (sys->m_SeriesPort.m_bOpen && std::chrono::steady_clock::now() < guard)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        if (refused) {
            SimDrive::Fault no;
            no.kind = SimDrive::FaultKind::ErrorReply;
            no.errorCode = SimDrive::kExRefused;
            no.persistent = true;
            no.address = reg::kRecorderCommand;
            no.value = 2;
            drive.InjectFault(no);
        }
        drive.ClearRequests();
        boxes->ClearCalls();
        app.MainFrame()->close();
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_FALSE(app.g_SysParam.m_SeriesPort.m_bOpen);
    }
    // Nothing reaches the drive after the port was let go: what it heard, it heard before.
    EXPECT_TRUE(StopHeard().has_value()) << "the drive was not told to stop";
    const QStringList said = boxes->Texts(platform::ScriptedUiServices::Kind::MessageBox);
    if (refused) {
        ASSERT_EQ(said.size(), 1) << said.join(u'|').toStdString();
        // A stream is no motor: the box names it without asking after the motor.
        EXPECT_EQ(said.front(), driveruns::UnconfirmedText({TrText(QStringLiteral("示波器连续采样"))}, true, false));
        EXPECT_FALSE(said.front().contains(TrText(QStringLiteral("请确认电机已停止！"))));
    } else {
        EXPECT_FALSE(drive.RecorderRolling()) << "the drive streams on after the program's end";
        EXPECT_TRUE(said.isEmpty()) << said.join(u'|').toStdString();
    }
    drive.ClearFaults();
    CScopeSettings::DestroyInstance();
}

INSTANTIATE_TEST_SUITE_P(Drive, HeldRollCloseTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "RefusesTheStop" : "TakesTheStop"; });

// The main window closed while the roll streams over a drive that answers every request this
// many milliseconds late: its acknowledgement of the recorder's stop comes behind the stream's
// last frames, and is the drive's word all the same. The close raises no box, and the drive
// streams no more once the program has gone.
class LateRollCloseTest : public ScopeAppFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(LateRollCloseTest, TheStopAcknowledgedBehindTheStreamIsTakenAndTheCloseSaysNothing)
{
    platform::ScopedUiServices ui{boxes};
    {
        CKorvaneApp app;
        ASSERT_NE(StreamingOverADrive(app, GetParam()), nullptr);
        app.MainFrame()->close();
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    drive.SetLateAnswers({});
    const QStringList said = boxes->Texts(platform::ScriptedUiServices::Kind::MessageBox);
    EXPECT_TRUE(said.isEmpty()) << said.join(u'|').toStdString();
    ExpectStreamStoppedByTheProgram();
    CScopeSettings::DestroyInstance();
}

INSTANTIATE_TEST_SUITE_P(Lateness, LateRollCloseTest, ::testing::Values(100, 150, 300, 450, 600),
                         [](const ::testing::TestParamInfo<int> &i) { return std::to_string(i.param) + "ms"; });

// The user's "关闭" of the port while the roll streams, over a prompt drive and one late on every
// answer: the drive's acknowledgement of the stream's stop is taken and said so, and the roll
// ends with the port without a word of a lost link.
class PortCloseOverRollTest : public ScopeAppFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(PortCloseOverRollTest, TheUsersCloseStopsTheStreamAndIsNoLostLink)
{
    platform::ScopedUiServices ui{boxes};
    CKorvaneApp app;
    CDlgScope *scope = StreamingOverADrive(app, GetParam());
    ASSERT_NE(scope, nullptr);
    app.MainFrame()->OnToolbarCommand(CMainFrame::ID_CMD_CLOSE_PORT);
    EXPECT_FALSE(app.g_SysParam.m_SeriesPort.m_bOpen);
    // The roll has ended on the page (its reader gone, its recording written): whatever it had to
    // say of its end is said by then.
    CDlgSocpeParam *panel = scope->Panel();
    EXPECT_TRUE(PumpUntil([&] { return panel->Core().CaptureState() == scopestate::State::Idle && !ScopeRollThreadRunning(); },
                          30000));
    QTest::qWait(200);
    drive.SetLateAnswers({});
    // The port's own word of its close is the only box.
    const QStringList said = boxes->Texts(platform::ScriptedUiServices::Kind::MessageBox);
    EXPECT_FALSE(said.contains(TrText(QStringLiteral("通讯中断，示波器采样已停止！")))) << said.join(u'|').toStdString();
    EXPECT_EQ(said.size(), 1) << said.join(u'|').toStdString();
    QStringList notices = boxes->Texts(platform::ScriptedUiServices::Kind::Notice);
    notices += boxes->Texts(platform::ScriptedUiServices::Kind::NoticeUpdate);
    EXPECT_TRUE(notices.contains(TrText(QStringLiteral("驱动器已确认停止命令。")))) << notices.join(u'|').toStdString();
    for (const QString &n : notices)
        EXPECT_FALSE(n.contains(QStringLiteral("驱动器没有确认"))) << n.toStdString();
    ExpectStreamStoppedByTheProgram();
    EXPECT_EQ(app.ExitInstance(), 0);
    CScopeSettings::DestroyInstance();
}

INSTANTIATE_TEST_SUITE_P(Drive, PortCloseOverRollTest, ::testing::Values(0, 300),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return i.param ? "Late" + std::to_string(i.param) + "ms" : std::string("Prompt");
                         });

// The program closed during a roll while the oscilloscope's command worker is deaf to every
// stop: the end leaves it to the process's end, and still writes the roll's recording with every
// sample the program took; the worker, released afterwards, finds what it uses still there.
TEST_F(ScopeAppFixture, AWorkerLeftAtTheCloseLosesNothingOfTheRecording)
{
    platform::ScopedUiServices ui{boxes};
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    QString folder;
    int taken = 0;
    const int leftBefore = platform::WorkersLeft();
    {
        CKorvaneApp app;
        CDlgScope *scope = StartConnectedWithACountingRoll(app);
        ASSERT_NE(scope, nullptr);
        CDlgSocpeParam *panel = scope->Panel();
        const CChannel *streaming = RollStreaming(scope, 320);
        ASSERT_NE(streaming, nullptr);
        const CChannel &trace = *streaming;
        folder = CScopeSettings::GetInstance()->m_strContinuousPath;
        CScopeControl *core = &panel->Core();
        core->Queue([release, done, core](const std::atomic<bool> &) {
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a hang guard
            while (!*release && std::chrono::steady_clock::now() < guard)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // What a job of the core still does once it is let go.
            core->Queue([](const std::atomic<bool> &) {});
            *done = true;
        });
        const QPointer<CDlgScope> alive(scope);
        app.MainFrame()->close();
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(platform::WorkersLeft(), leftBefore + 1) << "the held worker was not left";
        ASSERT_FALSE(alive.isNull());
        taken = trace.m_nCount;
        *release = true;
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang guard
        while (!*done && std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(*done);
    }
    CScopeChannels back;
    ASSERT_NO_FATAL_FAILURE(ReadTheRecording(folder, back));
    const CChannel &kept = back.m_ch[0];
    EXPECT_GE(kept.m_nCount, taken) << "every sample the program took";
    for (int i = 1; i < kept.m_nCount; ++i)
        ASSERT_EQ(kept.At(i) - kept.At(i - 1), 1.0) << "sample " << i;
    CScopeSettings::DestroyInstance();
}

// The main window closed while the roll's frames pile up behind a GUI thread that was starved
// (every frame waited a second for its turn), the reader's word of the link's loss behind them:
// the close, which comes behind all of them as the window system's close comes behind what the
// loop had been posted, is taken before the frames queued are all drawn, and the loss, told
// after it, raises no box.
TEST_F(ScopeAppFixture, TheCloseIsTakenAheadOfFramesPiledUpAndALinkLossAfterItShowsNoBox)
{
    platform::ScopedUiServices ui{boxes};
    CKorvaneApp app;
    CDlgScope *scope = StartConnectedWithACountingRoll(app);
    ASSERT_NE(scope, nullptr);
    CDlgSocpeParam *panel = scope->Panel();
    ASSERT_TRUE(PumpUntil([&] { return app.MainFrame()->isVisible(); }, 20000));
    // Each frame follows one the line lost: the core counts every frame it took.
    CScopeControl &core = panel->Core();
    const int k = ScopeRollSamplesPerFrame(CScopeSettings::GetInstance()->m_nLayout);
    constexpr int kFrames = 400;
    const int before = core.LostFrames();
    int atTheClose = -1;
    QObject::connect(app.MainFrame(), &CMainFrame::closing, [&] { atTheClose = core.LostFrames(); });
    const auto starved = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    for (int f = 0; f < kFrames; ++f) {
        auto frame = std::make_shared<ScopeRollFrame>();
        for (auto &ch : frame->ch)
            ch.assign(static_cast<std::size_t>(k), double(f));
        frame->di.assign(static_cast<std::size_t>(k), 0);
        frame->dout.assign(static_cast<std::size_t>(k), 0);
        frame->posted = starved;
        platform::PostMessage(panel, UM_SCOPE_ROLL_FRAME, 1, 1, std::move(frame));
    }
    platform::PostMessage(panel, UM_SCOPE_THREAD_ENDED, 1, kScopeRollLinkLost);
    // The user's close, behind them.
    platform::PostMessage(app.MainFrame(), WM_CLOSE, 0, 0);
    QTimer guard;  // only a hang guard
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(60000);
    boxes->ClearCalls();
    EXPECT_EQ(QApplication::exec(), 0) << "the close did not end the program's loop";
    guard.stop();
    EXPECT_GE(atTheClose, before);
    EXPECT_LT(atTheClose, before + kFrames) << "the close came behind every frame piled up";
    EXPECT_EQ(app.ExitInstance(), 0);
    const QStringList shown = boxes->Texts(platform::ScriptedUiServices::Kind::MessageBox);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
    CScopeSettings::DestroyInstance();
}

}

namespace {

// A roll stopped by a click on its running indicator, with the program's own status poll about:
// the drive hears the stop at once, not once the program has written what it took (when the
// recording first shows on disk, the drive has heard the stop); the view, the recording and the
// history copy end with the same frame.
TEST_F(ScopeAppFixture, ARollStoppedByItsIndicatorStopsTheDriveAtOnceAndEndsAsOne)
{
    TestInputClock clock;
    platform::ScopedUiServices ui{boxes};
    CKorvaneApp app;
    CDlgScope *scope = StartOnScope(app);
    ASSERT_NE(scope, nullptr);
    CDlgSocpeParam *panel = scope->Panel();
    ASSERT_NO_FATAL_FAILURE(PrepareCountingRoll(panel));
    const QStringList historyBefore = QDir(GetHistoryDataDir()).entryList({QStringLiteral("*.csv")}, QDir::Files);
    Click(panel->Indicator());
    const CChannel &trace = scope->GetScopeView()->Channels().m_ch[0];
    // A hang guard only: the drive's stream may be held up for long on a busy machine.
    ASSERT_TRUE(PumpUntil([&] { return trace.m_nCount >= 640; }, 120000));
    const QString folder = CScopeSettings::GetInstance()->m_strContinuousPath;
    const auto recordingsIn = [&] { return QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files); };
    const qsizetype recordingsBefore = recordingsIn().size();

    drive.ClearRequests();
    clock.PastDoubleClick();
    // The user clicks while the program is busy drawing: frames wait in its queue behind the
    // click.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Click(panel->Indicator());
    // The file is looked for first: a stop heard between the two looks is still heard first.
    bool stopHeardFirst = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (recordingsIn().size() == recordingsBefore)
                return false;
            stopHeardFirst = StopHeard().has_value();
            return true;
        },
        10000))
        << "the recording";
    EXPECT_TRUE(stopHeardFirst) << "the recording was on disk before the drive heard the stop";
    ASSERT_TRUE(PumpUntil([&] { return StopHeard().has_value(); }, 10000)) << "the stop reached the drive";
    const auto newHistory = [&] {
        QStringList files = QDir(GetHistoryDataDir()).entryList({QStringLiteral("*.csv")}, QDir::Files);
        for (const QString &f : historyBefore)
            files.removeAll(f);
        return files;
    };
    ASSERT_TRUE(PumpUntil([&] { return !newHistory().isEmpty(); }, 10000)) << "a history copy";
    const QStringList recordings = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(recordings.size(), 1);
    const QStringList history = newHistory();
    ASSERT_EQ(history.size(), 1);
    const std::vector<double> recorded = Channel1Of(QDir(folder).filePath(recordings.front()));
    const std::vector<double> kept = Channel1Of(QDir(GetHistoryDataDir()).filePath(history.front()));
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.size(), static_cast<std::size_t>(trace.m_nCount)) << "the view and the recording";
    EXPECT_EQ(kept, recorded) << "the history copy and the recording";
    for (std::size_t i = 1; i < recorded.size(); ++i)
        ASSERT_EQ(recorded[i] - recorded[i - 1], 1.0) << "sample " << i;
    EXPECT_EQ(app.ExitInstance(), 0);
}


// The oscilloscope's choices come back at the next start: single shot or roll, the ticked
// channels with their sources, and the layout they give. The page is made with the frame,
// before the user's settings file is read at the end of the start.
TEST_F(ScopeAppFixture, TheScopesChoicesComeBackAfterARestart)
{
    platform::ScopedUiServices ui{boxes};
    int sources[4] = {};
    {
        CKorvaneApp app;
        CDlgScope *scope = StartOnScope(app);
        ASSERT_NE(scope, nullptr);
        CDlgSocpeParam *panel = scope->Panel();
        Click(panel->SingleRadio());
        // CH1 a 32-bit source, CH3 a 16-bit one: the layout with 16-bit CH3 and CH4.
        const int wide = SourceIndex(panel, 1, [&](const QString &name) {
            return panel->Source(1)->itemText(panel->Source(1)->findData(name)).endsWith(QStringLiteral("-32"));
        });
        const int narrow = SourceIndex(panel, 3, [&](const QString &name) {
            return name != QStringLiteral("DI") &&
                   panel->Source(3)->itemText(panel->Source(3)->findData(name)).endsWith(QStringLiteral("-16"));
        });
        ASSERT_GE(wide, 0);
        ASSERT_GE(narrow, 0);
        panel->Source(1)->setCurrentIndex(wide);
        panel->OnSelchangeSource(1);
        panel->Source(3)->setCurrentIndex(narrow);
        panel->OnSelchangeSource(3);
        for (int k = 1; k <= 4; ++k)
            if (panel->Check(k)->isChecked() != (k == 1 || k == 3))
                Click(panel->Check(k));
        ASSERT_EQ(panel->LayoutList()->currentIndex(), 1);
        for (int k = 1; k <= 4; ++k)
            sources[k - 1] = panel->Source(k)->currentIndex();
        app.MainFrame()->close();
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    CKorvaneApp app;
    CDlgScope *scope = StartOnScope(app);
    ASSERT_NE(scope, nullptr);
    CDlgSocpeParam *panel = scope->Panel();
    EXPECT_TRUE(panel->SingleRadio()->isChecked());
    EXPECT_FALSE(panel->RollRadio()->isChecked());
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(panel->Check(k)->isChecked(), k == 1 || k == 3) << "CH" << k;
        EXPECT_EQ(panel->Source(k)->currentIndex(), sources[k - 1]) << "CH" << k;
    }
    EXPECT_EQ(panel->LayoutList()->currentIndex(), 1);
    EXPECT_EQ(CScopeSettings::GetInstance()->m_nLayout, 1);
    EXPECT_EQ(app.ExitInstance(), 0);
}

}

namespace {

// The project asks whether to save only when something changed. Started as the program starts
// against a drive, every page of the function tree opened from the tree and left to do what it
// does as it opens (the data monitor's readings among it), closing asks nothing. A value the
// user typed into the parameter table is a change; a read of a parameter is a change only when
// the drive's value differs from the project's.
TEST_F(AppFixture, ClosingAsksToSaveOnlyAfterAChange)
{
    SimDrive drive;
    ASSERT_TRUE(drive.Start());
    drive.SeedFromDefaultDatabase(SimDrive::DefaultDatabasePath());
    SimAids aids(drive);
    qputenv("KORVANE_DEVICE", QByteArray::fromStdString(drive.SlavePath()));
    SetDbProgramDir(QFileInfo(QStringLiteral(KORVANE_CONFIG_DIR)).path());
    const AidSafetyPromptRunner old = SetAidSafetyPromptRunner([](QWidget *, const QString &, BOOL *) {});
    const QString question = TrSection(QStringLiteral("CMainFrame"), QStringLiteral("是否保存对当前工程的更改？"));
    const auto boxes = [&](const QString &text) {
        int n = 0;
        for (const auto &c : m_ui->Calls())
            n += c.kind == platform::ScriptedUiServices::Kind::MessageBox && c.text == text ? 1 : 0;
        return n;
    };
    const auto pumpUntil = PumpUntil;
    const auto pump = [&](int ms) { pumpUntil([] { return false; }, ms); };
    enum class Do { OpenEveryPage, TypeAValue, ReadTheSameValue, ReadAnotherValue };
    const struct
    {
        const char *what;
        Do action;
        bool asks;
    } cases[] = {
        {"every page opened", Do::OpenEveryPage, false},
        {"a value typed", Do::TypeAValue, true},
        {"a read that finds the project's value", Do::ReadTheSameValue, false},
        {"a read that finds another value", Do::ReadAnotherValue, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_ui->ClearCalls();
        drive.SetRegister(0x0203, 400);
        CKorvaneApp app;
        ASSERT_TRUE(app.InitInstance({QStringLiteral("Korvane")}));
        app.g_SysParam.m_ModbusRTU.SetFrameMargin(0);
        // The safety prompts in front of the motor pages stay away.
        app.m_bIsDangerWnd = FALSE;
        app.m_bIsDangerJogMoveWnd = TRUE;
        app.m_bIsDangerInertiaWnd = TRUE;
        app.m_bIsDangerAnalyseWnd = TRUE;
        CMainFrame *frame = app.MainFrame();
        frame->AllowShow();
        frame->show();
        // The frame's own status tick finds the drive and reads what it reads on a new link.
        ASSERT_TRUE(pumpUntil([] { return GetAppFlags()->m_bOnline != 0; }, 15000));
        CKorvaneView *view = frame->GetActiveView();
        auto *params = qobject_cast<CDlgParams *>(view->CurrentPage());
        ASSERT_NE(params, nullptr);
        const int row = params->FindRowByCode(QStringLiteral("P0203"));
        const int col = params->Grid()->m_mapFieldToCol.at(QStringLiteral("IDS_ParaView_3"));
        CQLBCGGridCtrl *grid = params->Grid()->GetGrid();
        switch (c.action) {
        case Do::OpenEveryPage: {
            CToolBoxEx *tree = frame->FunctionPane();
            int opened = 0;
            for (int p = 0; p < tree->GetPageCount(); ++p) {
                for (int i = 0; i < tree->GetPage(p)->GetToolCount(); ++i) {
                    tree->OnToolClick(p, i);
                    pump(400);
                    ++opened;
                }
            }
            EXPECT_GE(opened, 14);
            // A status tick or two with every page made.
            pump(4500);
            break;
        }
        case Do::TypeAValue: {
            ASSERT_TRUE(grid->EditItem(platform::GridItemID{row, col}));
            auto *editor = qobject_cast<QLineEdit *>(grid->GetItem(platform::GridItemID{row, col})->GetInPlaceWnd());
            ASSERT_NE(editor, nullptr);
            editor->setText(QStringLiteral("321"));
            // Ended by a click elsewhere: the value is kept, nothing is written.
            grid->EndEditItem(true);
            pump(100);
            break;
        }
        case Do::ReadTheSameValue:
        case Do::ReadAnotherValue: {
            if (c.action == Do::ReadAnotherValue)
                drive.SetRegister(0x0203, 321);
            // The row chosen, then the detail pane's read.
            grid->SetCurSel(platform::GridItemID{row, col});
            platform::SendMessage(platform::WindowRef(params), platform::GridMessage("BCGM_GRID_SEL_CHANGED"), 0, 0);
            auto *read = qobject_cast<QPushButton *>(platform::FindCtrl(params->Note(), CDlgParamNote::IDC_READ));
            ASSERT_NE(read, nullptr);
            read->click();
            const QString result = TrText(QStringLiteral("读参数结果"));
            ASSERT_TRUE(pumpUntil([&] {
                for (const auto &b : m_ui->Calls())
                    if (b.caption == result)
                        return !params->IsTransferRunning();
                return false;
            }, 10000));
            pump(100);
            QString shown;
            params->Grid()->GetRowCellText(shown, row, QStringLiteral("IDS_ParaView_3"));
            EXPECT_EQ(shown, c.action == Do::ReadAnotherValue ? "321" : "400");
            break;
        }
        }
        m_ui->PushAnswer(IDNO);
        frame->close();
        EXPECT_EQ(boxes(question), c.asks ? 1 : 0);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    SetAidSafetyPromptRunner(old);
    qunsetenv("KORVANE_DEVICE");
    SetDbProgramDir(QString());
}

// "写入到驱动器" > "所有参数" against the simulated drive through the whole program, for the
// closes below: the program started on the parameter page, the drive answering a little late.
class WriteAllClose : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(drive.Start());
        drive.SeedFromDefaultDatabase(SimDrive::DefaultDatabasePath());
        qputenv("KORVANE_DEVICE", QByteArray::fromStdString(drive.SlavePath()));
        SetDbProgramDir(QFileInfo(QStringLiteral(KORVANE_CONFIG_DIR)).path());
        m_listRunner = CDlgParamUploadList::SetRunner([](CDlgParamUploadList &) { return IDOK; });
    }
    void TearDown() override
    {
        CDlgParamUploadList::SetRunner(m_listRunner);
        qunsetenv("KORVANE_DEVICE");
        SetDbProgramDir(QString());
        AppFixture::TearDown();
    }
    // The program up and online on its parameter page, the drive slow enough for a close to
    // come half-way through a write of all parameters; null when it did not get there.
    CDlgParams *StartOnParams(CKorvaneApp &app)
    {
        if (!app.InitInstance({QStringLiteral("Korvane")}))
            return nullptr;
        app.g_SysParam.m_ModbusRTU.SetFrameMargin(0);
        CMainFrame *frame = app.MainFrame();
        frame->AllowShow();
        frame->show();
        if (!PumpUntil([] { return GetAppFlags()->m_bOnline != 0; }, 15000))
            return nullptr;
        auto *params = qobject_cast<CDlgParams *>(frame->GetActiveView()->CurrentPage());
        drive.SetLateAnswers({8, 12, 0, 1});
        drive.ClearRequests();
        for (const CDBDataParameter &p : *CDlgParams::ActiveParams())
            if (p.nLimit == 0 && p.nModify != 2)
                writable.insert(p.dwAddress);
        return params;
    }
    // StartOnParams, then "写入到驱动器" > "所有参数" started and five parameters written: a
    // close now comes half-way. Null when it did not get there.
    CDlgParams *WriteAllUnderWay(CKorvaneApp &app)
    {
        CDlgParams *params = StartOnParams(app);
        if (!params)
            return nullptr;
        params->WriteAllParameters();
        return PumpUntil([&] { return ParametersWritten() >= 5; }, 10000) ? params : nullptr;
    }
    // The parameters written: a write the busy machine saw answered past its window is tried
    // again, and that is still one parameter written; the status poll's own writes (its
    // handshake) may come between two parameters and are no parameters.
    int ParametersWritten() const
    {
        std::set<int> registers;
        for (const SimDrive::Request &r : drive.Requests())
            if (r.bytes.size() > 3 && (r.bytes[1] == 0x26 || r.bytes[1] == 0x20)) {
                const int address = r.bytes[2] << 8 | r.bytes[3];
                if (writable.count(address))
                    registers.insert(address);
            }
        return int(registers.size());
    }

    SimDrive drive;
    std::set<int> writable;

private:
    CDlgParamUploadList::Runner m_listRunner;
};

// The window closed while "写入到驱动器" > "所有参数" runs, over a drive late 100 to 600 ms on every
// reply and over one fallen silent: the close is taken at the click (the window goes at once),
// the write ends at its next row instead of going through every parameter left, nothing is
// asked or shown from the click on, and the log says where the write ended.
class WriteAllCloseOver : public WriteAllClose, public ::testing::WithParamInterface<bool>
{
};

TEST_P(WriteAllCloseOver, ClosingDuringAWriteOfAllParametersEndsItAtItsNextRowWithoutABox)
{
    const bool silent = GetParam();
    CKorvaneApp app;
    CDlgParams *params = WriteAllUnderWay(app);
    ASSERT_NE(params, nullptr);
    // From the program's start on: it sets its log up.
    LogCapture log;
    CMainFrame *frame = app.MainFrame();
    frame->GetActiveView()->ShowPage(kScopePageId);
    if (silent)
        drive.InjectFault(SimDrive::Silent());
    else
        drive.SetLateAnswers({100, 600, 0, 7});
    m_ui->ClearCalls();
    const int before = ParametersWritten();
    frame->close();
    EXPECT_FALSE(frame->isVisible()) << "the close waits for the write";
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_FALSE(params->IsWriteRunning());
    // The row on the line when the close came goes out whole; nothing after it.
    EXPECT_LE(ParametersWritten(), before + 1);
    EXPECT_LT(ParametersWritten(), int(writable.size()));
    const QStringList shown = m_ui->Texts(platform::ScriptedUiServices::Kind::MessageBox);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
    EXPECT_TRUE(log.Contains("参数写入中断")) << "the log does not say where the write ended";
    drive.SetLateAnswers({});
    drive.ClearFaults();
}

INSTANTIATE_TEST_SUITE_P(Drive, WriteAllCloseOver, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Silent" : "Late"; });
}

namespace {

// The user's column layout (a width, an order, a hidden column), arranged in the table headers
// and left behind on another page, is there again after the window's close and a restart, in
// each language; the files keep the captions they had, whichever language the program ran in.
// Real starts of the program in a copy of its folder, each ended by the window's close.
template <class Base>
class InProgramCopy : public Base
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.IsValid());
        SetDbProgramDir(m_program.Bin(QString()));
    }
    void TearDown() override { SetDbProgramDir(QString()); }

    static CMainFrame *Start(CKorvaneApp &app)
    {
        app.SetDriveLink(std::make_unique<IdleLink>());
        if (!app.InitInstance({QStringLiteral("Korvane")}))
            return nullptr;
        CMainFrame *frame = app.MainFrame();
        return session::PumpFor(10000, [&] { return frame->isVisible(); }) ? frame : nullptr;
    }

    ProgramDirCopy m_program;
    std::shared_ptr<platform::ScriptedUiServices> m_scripted = std::make_shared<platform::ScriptedUiServices>();
    platform::ScopedUiServices m_ui{m_scripted};
};

class LayoutAcrossRestarts : public InProgramCopy<::testing::TestWithParam<unsigned>>
{
protected:
    // The two tables: the parameter page's and the monitor pane's.
    static std::vector<CDlgBCGGrid *> Tables(CMainFrame &frame)
    {
        auto *params = qobject_cast<CDlgParams *>(frame.GetActiveView()->Pages()[kParamsPageId].pPage.data());
        CDlgParamMointor *monitor = frame.MonitorPane() ? frame.MonitorPane()->Monitor() : nullptr;
        if (!params || !monitor)
            return {};
        return {params->Grid(), monitor->Grid()};
    }
    static QHeaderView *Header(CDlgBCGGrid *table) { return table->GetGrid()->View(1)->horizontalHeader(); }

    // Per table: the widened, the moved and the hidden column's field.
    std::vector<std::array<QString, 3>> m_fields;
};

TEST_P(LayoutAcrossRestarts, TheHeadersAreAsTheUserLeftThem)
{
    struct Arranged {
        int width, first, hidden;
    };
    std::vector<Arranged> arranged;
    std::map<QString, QByteArray> captionsBefore;
    const auto captions = [](const QString &table) {
        CGridTableAttribute attr;
        ReadTableAttributeFile(CGridCtrlTableAttributeOpBase::GetUserTableFile(table), attr);
        QByteArray all;
        for (const auto &[id, col] : attr.m_mapColumns)
            all += (id + u'=' + col.strColShowName + u';').toUtf8();
        return all;
    };
    const QStringList tableIds{QStringLiteral("XML_Params"), QStringLiteral("XML_Params_Monitor")};
    {
        CKorvaneApp app;
        CMainFrame *frame = Start(app);
        ASSERT_NE(frame, nullptr);
        for (const QString &id : tableIds)
            captionsBefore[id] = captions(id);
        if (GetParam() != platform::CLanguageConf::kSimplified) {
            ASSERT_TRUE(session::ApplyLanguage(*frame, GetParam()));
        }
        const std::vector<CDlgBCGGrid *> tables = Tables(*frame);
        ASSERT_EQ(tables.size(), 2u);
        for (CDlgBCGGrid *table : tables) {
            QHeaderView *header = Header(table);
            ASSERT_GE(header->count(), 3);
            // The user drags the third column to the front, widens the second and hides the last.
            const int moved = header->logicalIndex(2);
            const int widened = header->logicalIndex(1);
            header->moveSection(2, 0);
            header->resizeSection(widened, header->sectionSize(widened) + 37);
            const int hidden = header->logicalIndex(header->count() - 1);
            table->GetGrid()->SetColumnVisible(hidden, false);
            arranged.push_back({header->sectionSize(widened), moved, hidden});
            // Remember by field: logical indexes are rebuilt at the next start.
            m_fields.push_back({table->GetColumnFieldId(widened), table->GetColumnFieldId(moved),
                                table->GetColumnFieldId(hidden)});
        }
        // The user leaves for another page and closes the window there.
        frame->GetActiveView()->ShowPage(kScopePageId);
        frame->close();
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    for (const QString &id : tableIds)
        EXPECT_EQ(captions(id), captionsBefore[id]) << id.toStdString() << ": the file took the shown captions";
    {
        CKorvaneApp app;
        CMainFrame *frame = Start(app);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(platform::CLanguageConf::GetTheOne()->Get(), GetParam());
        const std::vector<CDlgBCGGrid *> tables = Tables(*frame);
        ASSERT_EQ(tables.size(), 2u);
        for (size_t t = 0; t < tables.size(); ++t) {
            SCOPED_TRACE(tableIds[int(t)].toStdString());
            CDlgBCGGrid *table = tables[t];
            const auto column = [&](const QString &field) { return table->m_mapFieldToCol.at(field); };
            EXPECT_EQ(table->GetGrid()->GetColumnWidth(column(m_fields[t][0])), arranged[t].width);
            EXPECT_EQ(Header(table)->visualIndex(column(m_fields[t][1])), 0);
            EXPECT_FALSE(table->GetGrid()->GetColumnVisible(column(m_fields[t][2])));
        }
        frame->close();
        EXPECT_EQ(app.ExitInstance(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutAcrossRestarts,
                         ::testing::Values(platform::CLanguageConf::kSimplified, platform::CLanguageConf::kTraditional,
                                           platform::CLanguageConf::kEnglish),
                         [](const auto &info) { return std::to_string(info.param); });

}  // namespace

namespace {

using Restarts = InProgramCopy<::testing::Test>;

// Panes closed with their own close buttons are still closed after the window's close and a
// restart; the pane left open is shown.
TEST_F(Restarts, APaneClosedByItsButtonStaysClosed)
{
    const struct {
        const char *pane;
        QDockWidget *(*dock)(CMainFrame &);
        bool closed;
    } panes[] = {
        {"parameter edit", [](CMainFrame &f) -> QDockWidget * { return f.ParamPane(); }, false},
        {"monitor", [](CMainFrame &f) -> QDockWidget * { return f.MonitorPane(); }, true},
        {"function", [](CMainFrame &f) -> QDockWidget * { return f.FunctionPane(); }, true},
    };
    QFile::remove(m_program.Bin(QStringLiteral("SysSet.ini")));
    {
        CKorvaneApp app;
        CMainFrame *frame = Start(app);
        ASSERT_NE(frame, nullptr);
        for (const auto &pane : panes) {
            if (!pane.closed)
                continue;
            QDockWidget *dock = pane.dock(*frame);
            auto *button = dock->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_closebutton"));
            ASSERT_NE(button, nullptr) << pane.pane;
            button->click();
            ASSERT_TRUE(dock->isHidden()) << pane.pane;
        }
        frame->close();
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    CKorvaneApp app;
    CMainFrame *frame = Start(app);
    ASSERT_NE(frame, nullptr);
    for (const auto &pane : panes)
        EXPECT_EQ(pane.dock(*frame)->isHidden(), pane.closed) << pane.pane;
    frame->close();
    EXPECT_EQ(app.ExitInstance(), 0);
}

}  // namespace

namespace {

// What the user set in the parameter table's header menu and by its headers (the sum row and a
// column's sum, a column locked to the left, a sort) is there again after a close and a restart.
TEST_F(Restarts, HeaderMenuSettingsOfATableAreKept)
{
    const QString locked = QStringLiteral("IDS_ParaView_2");
    const QString summed = QStringLiteral("IDS_ParaView_3");
    const QString sorted = QStringLiteral("IDS_ParaView_1");
    const auto table = [](CMainFrame &frame) -> CDlgBCGGrid * {
        auto *params = qobject_cast<CDlgParams *>(frame.GetActiveView()->Pages()[kParamsPageId].pPage.data());
        return params ? params->Grid() : nullptr;
    };
    bool sumBarBefore = false;
    {
        CKorvaneApp app;
        CMainFrame *frame = Start(app);
        ASSERT_NE(frame, nullptr);
        CDlgBCGGrid *grid = table(*frame);
        ASSERT_NE(grid, nullptr);
        sumBarBefore = grid->m_tableAttr.isShowSumBar;
        grid->m_nMenuColumn = -1;
        grid->OnGridMenuCommand(ID_GRID_MENU_SUM_BAR);
        ASSERT_NE(grid->m_tableAttr.isShowSumBar, sumBarBefore);
        grid->m_nMenuColumn = grid->m_mapFieldToCol.at(summed);
        grid->OnGridMenuCommand(ID_GRID_MENU_SUM_COUNT);
        grid->m_nMenuColumn = grid->m_mapFieldToCol.at(locked);
        grid->OnGridMenuCommand(ID_GRID_MENU_LOCK_LEFT);
        // Sorting allowed from the menu, then sorted by a header: twice on the code's, descending.
        if (!grid->m_tableAttr.isAllowSort)
            grid->OnGridMenuCommand(ID_GRID_MENU_ALLOW_SORT);
        ASSERT_TRUE(grid->m_tableAttr.isAllowSort);
        const int code = grid->m_mapFieldToCol.at(sorted);
        grid->GetGrid()->OnHeaderColumnClick(code);
        grid->GetGrid()->OnHeaderColumnClick(code);
        ASSERT_EQ(grid->GetGrid()->GetColumnsInfo().GetColumnState(code), -1);
        frame->close();
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    CKorvaneApp app;
    CMainFrame *frame = Start(app);
    ASSERT_NE(frame, nullptr);
    CDlgBCGGrid *grid = table(*frame);
    ASSERT_NE(grid, nullptr);
    EXPECT_NE(grid->m_tableAttr.isShowSumBar, sumBarBefore);
    EXPECT_EQ(grid->GetGrid()->GetColumnsInfo().m_bShowSumRow, grid->m_tableAttr.isShowSumBar);
    EXPECT_EQ(grid->m_tableAttr.m_mapColumns.at(summed).enColSumType, 2);  // count
    EXPECT_EQ(grid->m_tableAttr.m_mapColumns.at(locked).iLock, 1);
    EXPECT_EQ(grid->GetGrid()->GetColumnsInfo().GetColumnState(grid->m_mapFieldToCol.at(sorted)), -1);
    frame->close();
    EXPECT_EQ(app.ExitInstance(), 0);
}

}  // namespace
