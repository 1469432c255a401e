// The main frame against the simulated drive: the status tick's texts, the seven-segment
// display, the product check, and a tick that finds its previous poll still running.
#include "CommFixture.h"

#include "AppFlags.h"
#include "DriveRuns.h"
#include "EmergencyState.h"
#include "LangText.h"
#include "MainFrame.h"
#include "MyToolBar.h"
#include "SYSPARAM/SysParam.h"
#include "SimDrive.h"
#include "AutoHideToolBar.h"
#include "TabbedControlBar.h"
#include "ToolBoxEx.h"
#include "KorvaneView.h"
#include "controls/MyNumericIndicatorCtrl.h"
#include "platform/LanguageConf.h"
#include "KorvaneView.h"
#include "Wnds/scope/DlgScope.h"
#include "Wnds/scope/DlgSocpeParam.h"
#include "Wnds/scope/ScopeThreads.h"
#include "Registers.h"
#include "Wnds/DiDo/DiDoItem.h"
#include "Wnds/DiDo/DlgDiDoMonitor.h"
#include "Wnds/DiDo/DlgDiDoSet.h"
#include "Wnds/DiDo/DlgDiShowSet.h"
#include "Wnds/auxFunction/DlgAidJogMove.h"
#include "Wnds/auxFunction/DlgDeviceInfo.h"
#include "Wnds/auxFunction/DlgFaultManagement.h"
#include "grid/DlgBCGGrid.h"
#include "Wnds/auxFunction/DlgStatusData.h"
#include "Thread/ReadQueue.h"
#include "controls/IntRangeEdit.h"
#include "controls/MiniGridCtrl.h"
#include "support/FirstLast.h"
#include "support/ReplyWindows.h"
#include "support/LogCapture.h"
#include "DlgParamMointor.h"
#include "ParamWatchBar.h"

#include <algorithm>
#include <optional>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QPushButton>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace {

class MainFrameTest : public SysParamFixture
{
protected:
    void SetUp() override
    {
        SysParamFixture::SetUp();
        ASSERT_TRUE(m_sim.Start());
        qputenv("KORVANE_DEVICE", QByteArray::fromStdString(m_sim.SlavePath()));
        m_sys = std::make_unique<CSysParam>(m_dbPath);
        ASSERT_TRUE(m_sys->Init());
        ASSERT_TRUE(m_sys->m_SeriesPort.m_bOpen);
        // The simulated drive paces its replies itself: no margin after each request.
        m_sys->m_ModbusRTU.SetFrameMargin(0);
        UsePatientWindows();
        SetSysParam(m_sys.get());
        SetAppFlags(&m_flags);
    }
    void TearDown() override
    {
        // Also where a test left early on a failed check.
        if (m_languageBefore)
            GetLangText().m_strLanguage = *m_languageBefore;
        platform::SetMainWindow(nullptr);
        m_frame.reset();
        m_scriptedUi.reset();
        SetAppFlags(nullptr);
        SetSysParam(nullptr);
        m_sys.reset();
        m_sim.Stop();
        qunsetenv("KORVANE_DEVICE");
        SysParamFixture::TearDown();
    }

    // The data monitor's first item set on the drive to a value other than the database's; answers
    // whether a 数据监控 page shows it as the drive's (empty when the group has no item).
    std::function<bool(CDialogExMid *)> SeedTheDataMonitorsFirstItem()
    {
        QList<CDBDataParameter> monitored;
        if (!m_sys->AppendGroupParameters(QStringLiteral("P09"), monitored) || monitored.isEmpty())
            return {};
        const QString code = monitored[0].sNum;
        const int value = (monitored[0].iCurValue + 37) & 0x7FFF;
        m_sim.SetRegister(WORD(monitored[0].dwAddress), WORD(value));
        return [code, value](CDialogExMid *p) {
            auto *page = dynamic_cast<CDlgStatusData *>(p);
            for (int i = 0; i < page->Items().size(); ++i)
                if (page->Items()[i].sNum == code)
                    return !page->IsStale(i) && page->Items()[i].iCurValue == value;
            return false;
        };
    }

    CMainFrame &Frame()
    {
        if (!m_frame) {
            m_frame = std::make_unique<CMainFrame>();
            m_frame->m_fnChangeProduct = [this](int id) {
                m_switches.push_back(id);
                return true;
            };
        }
        return *m_frame;
    }
    QString Pane(int i) { return Frame().StatusPane(i)->text(); }
    // Online, slow or not: these tests judge the link's verdict, and a simulated drive starved of
    // time on a busy machine answers late.
    bool PaneOnline()
    {
        const QString pane = Pane(0);
        return pane == QStringLiteral("当前状态: 在线") || pane == QStringLiteral("当前状态: 在线（响应慢）");
    }
    QString Display()
    {
        CMyToolBar *bar = Frame().ToolBar();
        auto *numeric = dynamic_cast<CMyToolBarNumericButton *>(bar->GetButton(bar->GetCount() - 1));
        return numeric && numeric->m_pIndicator ? numeric->m_pIndicator->GetImpl()->m_arrChars.join(QString())
                                                : QStringLiteral("<none>");
    }
    QString Label()
    {
        CMyToolBar *bar = Frame().ToolBar();
        return bar->GetButton(bar->GetCount() - 2)->m_strText;
    }
    // One tick now, waiting for its result to be painted.
    // The guard is a hang guard: a tick ends by itself far sooner.
    void Tick(int guardMs = 30000)
    {
        const QString before = Pane(2) + QStringLiteral("|") + QString::number(m_ticks++);
        Frame().StatusPane(2)->setText(before);
        Frame().OnStatusTimer();
        ASSERT_TRUE(WaitFor([&] { return Pane(2) != before; }, guardMs));
    }
    int RunStateReads() const
    {
        int n = 0;
        for (const SimDrive::Request &r : m_sim.Requests()) {
            const auto &b = r.bytes;
            if (b.size() >= 4 && b[1] == 0x23 && b[2] == 0x89 && b[3] == 0x01)
                ++n;
        }
        return n;
    }
    // Boxes answered by a script for the rest of the test, the drive holding the default
    // database's values, the program in Chinese.
    void ScriptedOnTheDefaultDatabaseInChinese()
    {
        InChinese();
        m_scriptedUi.emplace(std::make_shared<platform::ScriptedUiServices>());
        std::string seedError;
        ASSERT_TRUE(m_sim.SeedFromDefaultDatabase(SimDrive::DefaultDatabasePath(), 1, &seedError)) << seedError;
    }
    // Texts in simplified Chinese until the test ends.
    void InChinese()
    {
        if (!m_languageBefore)
            m_languageBefore = GetLangText().m_strLanguage;
        GetLangText().m_strLanguage = QStringLiteral("ChineseS");
    }
    // The oscilloscope's tables beside the program.
    void CopyScopeTables()
    {
        const QString tables = QCoreApplication::applicationDirPath() + QStringLiteral("/config/Scope");
        ASSERT_TRUE(QDir().mkpath(m_binDir + QStringLiteral("/config/Scope")));
        for (const QString &f : QDir(tables).entryList(QDir::Files))
            QFile::copy(tables + QLatin1Char('/') + f, m_binDir + QStringLiteral("/config/Scope/") + f);
    }
    // The oscilloscope page through the function tool, and its panel once its first read is in.
    void OpenTheScope(CDlgSocpeParam *&panel)
    {
        platform::SendMessage(platform::WindowRef(&Frame()), UM_FUNCTION_TOOL_CLICK, 2);
        auto *scope = dynamic_cast<CDlgScope *>(Frame().GetActiveView()->CurrentPage());
        ASSERT_NE(scope, nullptr);
        panel = scope->Panel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(WaitFor([&] { return !panel->BasePending(); }, 10000));
    }
    // A roll of the first source on channel 1, a frame every 60 periods.
    static void ChooseARoll(CDlgSocpeParam *panel)
    {
        panel->RollRadio()->setChecked(true);
        panel->PeriodEdit()->setText(QStringLiteral("60"));
        panel->OnKillfocusPeriod();
        QComboBox *source = panel->Source(1);
        ASSERT_GT(source->count(), 1);
        source->setCurrentIndex(1);
        panel->OnSelchangeSource(1);
        panel->Check(1)->setChecked(true);
        panel->OnClickedChannelCheck(1);
    }
    // Windows longer than the codec's own while the drive answers: a drive starved of time on a
    // busy machine still answers within them, and what the frame shows is judged. A silent or
    // late drive is met at the codec's own windows.
    void UsePatientWindows() { ::UsePatientWindows(m_sys->m_ModbusRTU); }
    void UseTheCodecsOwnWindows()
    {
        ::UseProgramWindows(m_sys->m_ModbusRTU);
    }
    void Silence()
    {
        UseTheCodecsOwnWindows();
        m_sim.InjectFault(SimDrive::Silent());
    }
    // The drive falls silent; the status ticks until the link has declared it lost. Mostly the
    // first tick does; an answer of an earlier exchange arriving during it holds the verdict off
    // to a later exchange within the loss allowance.
    void LoseTheDrive()
    {
        Silence();
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang guard
        do
            Tick();
        while (Pane(0) != QStringLiteral("当前状态: 离线") && std::chrono::steady_clock::now() < guard);
    }
    void Speak()
    {
        m_sim.ClearFaults();
        UsePatientWindows();
    }

    SimDrive m_sim;
    std::unique_ptr<CSysParam> m_sys;
    CAppFlags m_flags;
    std::optional<QString> m_languageBefore;
    std::unique_ptr<CMainFrame> m_frame;
    std::optional<platform::ScopedUiServices> m_scriptedUi;
    std::vector<int> m_switches;
    int m_ticks = 0;
};

// The program's read queue for one test: set while the test runs, shut down when it ends.
class ProgramReadQueue
{
public:
    explicit ProgramReadQueue(CSysParam &sys) : m_queue(sys) { SetReadQueue(&m_queue); }
    ~ProgramReadQueue()
    {
        m_queue.Shutdown();
        SetReadQueue(nullptr);
    }
    ProgramReadQueue(const ProgramReadQueue &) = delete;
    ProgramReadQueue &operator=(const ProgramReadQueue &) = delete;

private:
    CReadQueue m_queue;
};

TEST_F(MainFrameTest, OnlineAndReadyWithinOneTickOfStart)
{
    Frame();
    EXPECT_EQ(Display(), QStringLiteral("Er00.00"));
    EXPECT_TRUE(Frame().IsStatusTimerRunning());
    EXPECT_EQ(Frame().StatusTickMs(), 2000u);
    // The first tick of a tick a tenth as long: the same poll, sooner.
    Frame().SetStatusTickMs(200);
    EXPECT_TRUE(Frame().IsStatusTimerRunning());
    ASSERT_TRUE(WaitFor([&] { return PaneOnline(); }, 3000));
    EXPECT_EQ(Display(), QStringLiteral("rdy"));
    EXPECT_EQ(Label(), QString());
    EXPECT_EQ(Pane(2), QStringLiteral("软件发布版本号：1.0.6 驱动器型号：  DRV1   SN号：  12345600789abc"));
    EXPECT_EQ(Pane(3), QStringLiteral("Halvex"));
    EXPECT_TRUE(m_flags.m_bOnline);
    const int connect = Frame().ToolBar()->CommandToIndex(32945);
    EXPECT_EQ(Frame().ToolBar()->GetButton(connect)->m_strText, QStringLiteral("关闭"));
    EXPECT_EQ(Frame().ToolBar()->GetButton(connect)->m_iImage, 5);
}

TEST_F(MainFrameTest, AlarmShowsItsTextAndASilentDriveShowsOffline)
{
    m_sim.SetRegister(0x092B, 3);
    m_sim.SetRegister(0x0931, 0x0E1);
    Tick();
    EXPECT_EQ(Display(), QStringLiteral("Er0E.1"));
    LoseTheDrive();
    EXPECT_EQ(Pane(0), QStringLiteral("当前状态: 离线"));
    EXPECT_EQ(Display(), QStringLiteral("88888"));
    EXPECT_EQ(Label(), QStringLiteral("DRV1   "));
    EXPECT_EQ(Pane(2), QStringLiteral("软件发布版本号：1.0.6 "));
    EXPECT_FALSE(m_flags.m_bOnline);
    const int connect = Frame().ToolBar()->CommandToIndex(32945);
    EXPECT_EQ(Frame().ToolBar()->GetButton(connect)->m_strText, QStringLiteral("连通"));
}

// A drive whose every answer comes late (past its window, and a tenth of a second inside the time
// an answer may still come) is online, and the status bar says it is slow; the connect button
// and the display are those of any live link. Once it answers in time again it is no longer
// called slow.
TEST_F(MainFrameTest, ALateDriveIsOnlineAndShownSlow)
{
    UseTheCodecsOwnWindows();
    Tick();
    ASSERT_TRUE(m_flags.m_bOnline);
    const int connect = Frame().ToolBar()->CommandToIndex(32945);
    m_sim.SetLateAnswers({150, 400, 0, 7});
    for (int tick = 0; tick < 3; ++tick) {
        // A late tick waits out late answers: the guard is far past what it needs.
        Tick(60000);
        EXPECT_EQ(Pane(0), QStringLiteral("当前状态: 在线（响应慢）")) << tick;
        EXPECT_TRUE(m_flags.m_bOnline) << tick;
        EXPECT_EQ(Frame().ToolBar()->GetButton(connect)->m_strText, QStringLiteral("关闭")) << tick;
        EXPECT_EQ(Display(), QStringLiteral("rdy")) << tick;
    }
    m_sim.SetLateAnswers({});
    // What the drive still owed may make the next tick slow too.
    for (int tick = 0; tick < 10 && Pane(0) != QStringLiteral("当前状态: 在线"); ++tick)
        Tick(60000);
    EXPECT_EQ(Pane(0), QStringLiteral("当前状态: 在线"));
}

// A drive that refuses its serial number is online all the same: its model is shown, the
// serial number stays empty, and the next ticks keep it online.
TEST_F(MainFrameTest, ADriveRefusingItsSerialNumberIsOnlineWithItsModel)
{
    m_sim.SetReadHook(0x897A, [](std::uint16_t) { return SimDrive::Access{0, SimDrive::kExRefused}; });
    m_sys->m_bConnected = FALSE;
    m_sys->m_strDriveModel.clear();
    m_sys->m_strDriveSerial.clear();
    Frame();
    for (int tick = 0; tick < 3; ++tick) {
        Tick();
        EXPECT_TRUE(PaneOnline()) << tick;
        EXPECT_EQ(Display(), QStringLiteral("rdy")) << tick;
        EXPECT_EQ(Pane(2), QStringLiteral("软件发布版本号：1.0.6 驱动器型号：  DRV1   SN号：  ")) << tick;
        EXPECT_TRUE(m_flags.m_bOnline) << tick;
    }
}

// Closing the port takes the drive off the screen at once: no identity in pane 2, "88888" on
// the display; a poll that was under way when it closed paints nothing of the old link.
TEST_F(MainFrameTest, ClosingThePortClearsTheDriveOnScreen)
{
    Tick();
    ASSERT_TRUE(PaneOnline());
    ASSERT_TRUE(Pane(2).contains(QStringLiteral("DRV1")));
    Frame().m_fnClosePort = [this] { m_sys->ClosePort(); };
    Frame().OnToolbarCommand(CMainFrame::ID_CMD_CLOSE_PORT);
    EXPECT_EQ(Pane(0), QStringLiteral("当前状态: 离线"));
    EXPECT_EQ(Pane(2), QStringLiteral("软件发布版本号：1.0.6 "));
    EXPECT_EQ(Display(), QStringLiteral("88888"));
    EXPECT_FALSE(m_flags.m_bOnline);
    Tick();
    EXPECT_EQ(Pane(2), QStringLiteral("软件发布版本号：1.0.6 "));
    EXPECT_EQ(Display(), QStringLiteral("88888"));
}

// The DI/DO settings page opened while the drive is away shows the project's values; the tick
// that finds the drive again has the page read it, and its values are the drive's.
TEST_F(MainFrameTest, ThePageShownReadsTheDriveAgainWhenTheLinkReturns)
{
    ASSERT_NO_FATAL_FAILURE(ScriptedOnTheDefaultDatabaseInChinese());
    m_sim.SetRegister(0x0107, 7);
    LoseTheDrive();
    ASSERT_EQ(Pane(0), QStringLiteral("当前状态: 离线"));
    CKorvaneView *view = Frame().GetActiveView();
    view->ShowPage(10);
    auto *page = dynamic_cast<CDlgDiDoSet *>(view->CurrentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !page->IsBusy(); }, 30000));
    const CDiDoItem &di1 = page->Lists().arrDi[0];
    const auto firstCell = [&] { return page->Grid(false)->GetRow(0)->GetItem(0)->GetValue().toString(); };
    EXPECT_NE(firstCell(), DiDoOptionText(di1.mapModeOptions, 7)) << "the drive's value shown without a drive";
    Speak();
    Tick();
    ASSERT_TRUE(PaneOnline());
    EXPECT_TRUE(WaitFor([&] { return !page->IsBusy() && firstCell() == DiDoOptionText(di1.mapModeOptions, 7); }, 30000));
}

// The monitor pages opened while the drive is away read it again when the link returns, though
// nothing ticks on them: the DI/DO monitor's terminal functions, and the data monitor's values
// with its refresh stopped. What each shows then is the drive's.
TEST_F(MainFrameTest, TheMonitorPagesShownReadTheDriveAgainWhenTheLinkReturns)
{
    ASSERT_NO_FATAL_FAILURE(ScriptedOnTheDefaultDatabaseInChinese());
    m_sim.SetRegister(0x0109, 6);
    const auto showsTheMonitoredItem = SeedTheDataMonitorsFirstItem();
    ASSERT_TRUE(showsTheMonitoredItem);
    // The program's read queue, which hands its requests out once the main window is there.
    platform::SetMainWindow(&Frame());
    const ProgramReadQueue queue(*m_sys);
    const struct {
        int page;
        const char *what;
        std::function<bool(CDialogExMid *)> idle;
        std::function<bool(CDialogExMid *)> showsTheDrive;
    } pages[] = {
        {8, "IO监控", [](CDialogExMid *p) { return !dynamic_cast<CDlgDiDoMonitor *>(p)->IsBusy(); },
         [](CDialogExMid *p) {
             auto *page = dynamic_cast<CDlgDiDoMonitor *>(p);
             return !page->IsBusy() && page->Lists().arrDi[1].bModeKnown && page->Lists().arrDi[1].nModeValue == 6;
         }},
        {6, "数据监控", [](CDialogExMid *) { return true; }, showsTheMonitoredItem},
    };
    CKorvaneView *view = Frame().GetActiveView();
    for (const auto &c : pages) {
        SCOPED_TRACE(c.what);
        LoseTheDrive();
        ASSERT_EQ(Pane(0), QStringLiteral("当前状态: 离线"));
        view->ShowPage(c.page);
        CDialogExMid *page = view->CurrentPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(WaitFor([&] { return c.idle(page); }, 30000));
        QCoreApplication::processEvents();
        EXPECT_FALSE(c.showsTheDrive(page)) << "the drive's value shown without a drive";
        Speak();
        Tick();
        ASSERT_TRUE(PaneOnline());
        EXPECT_TRUE(WaitFor([&] { return c.showsTheDrive(page); }, 30000)) << "the page did not read the drive again";
    }
}

// Another drive on the port while a page is hidden (the link gone and back, every value of the
// drive another): at the link's return the hidden page forgets the old drive's values at once,
// shown again it shows none of them, and it reads the new drive's.
TEST_F(MainFrameTest, APageHiddenWhileAnotherDriveComesShowsNoneOfTheOldDrivesValues)
{
    ASSERT_NO_FATAL_FAILURE(ScriptedOnTheDefaultDatabaseInChinese());
    // The safety prompts of the motion pages away.
    m_flags.m_bIsDangerWnd = FALSE;
    m_flags.m_bIsDangerJogMoveWnd = TRUE;
    QList<CDBDataParameter> monitored;
    ASSERT_TRUE(m_sys->AppendGroupParameters(QStringLiteral("P09"), monitored));
    // A plain 16-bit register: the simulated drive's status side keeps the moving and I/O ones.
    const auto plain = std::find_if(monitored.begin(), monitored.end(), [](const CDBDataParameter &p) {
        return p.dwWidth == 16 && p.dwAddress != 0x0900 && p.dwAddress != 0x0925 && p.dwAddress != 0x0926 &&
               p.dwAddress != 0x0B03 && p.dwAddress != 0x0B05;
    });
    ASSERT_NE(plain, monitored.end());
    const CDBDataParameter item = *plain;
    platform::SetMainWindow(&Frame());
    const ProgramReadQueue queue(*m_sys);
    // What drive 1 and drive 2 hold.
    const auto monitoredValue = [&](int drive) { return ((item.iCurValue + 37) & 0x3FFF) + drive; };
    const auto putDrive = [&](int drive) {
        m_sim.SetRegister(WORD(item.dwAddress), WORD(monitoredValue(drive)));
        m_sim.SetRegister(reg::kMcuCustomVersion, WORD(0x0202 + 0x0101 * drive));
        m_sim.RaiseFault(WORD(drive == 1 ? 0x0A1 : 0x0B2));
        m_sim.SetDiWord(WORD(0x0A4 + drive));
        m_sim.SetRegister(0x0107, WORD(5 + drive));
        m_sim.SetRegister(0x0109, WORD(5 + drive));
        m_sim.SetRegister(reg::kJogSpeed, WORD(712 + drive));
    };
    const auto faultRows = [](CDialogExMid *p) {
        CGridRowDataMap rows;
        dynamic_cast<CDlgFaultManagement *>(p)->FaultGrid()->GetRowDataMap(rows);
        QStringList codes;
        for (const auto &[key, row] : rows)
            codes << row.at(CDlgFaultManagement::ColumnIds()[1]).m_strValue;
        return codes;
    };
    const struct {
        int page;
        const char *what;
        // Whether the page shows a value of drive 1 or 2 as the drive's.
        std::function<bool(CDialogExMid *, int)> shows;
        std::function<bool(CDialogExMid *)> idle;
        std::function<void(CDialogExMid *)> read;  // what the user does to have the page read, if anything
    } pages[] = {
        {6, "数据监控",
         [&](CDialogExMid *p, int drive) {
             auto *page = dynamic_cast<CDlgStatusData *>(p);
             for (int i = 0; i < page->Items().size(); ++i)
                 if (page->Items()[i].sNum == item.sNum)
                     return page->IsGiven(i) && page->Items()[i].iCurValue == monitoredValue(drive);
             return false;
         },
         [](CDialogExMid *) { return true; }, nullptr},
        {13, "设备信息",
         [](CDialogExMid *p, int drive) {
             return dynamic_cast<CDlgDeviceInfo *>(p)->Edit(3)->text() == QString::asprintf("%04x", 0x0202 + 0x0101 * drive);
         },
         [](CDialogExMid *p) { return !dynamic_cast<CDlgDeviceInfo *>(p)->IsReading(); }, nullptr},
        {11, "故障管理",
         [&](CDialogExMid *p, int drive) {
             const QStringList codes = faultRows(p);
             return !codes.isEmpty() && codes[0] == QLatin1String(drive == 1 ? "Er0A.1" : "Er0B.2");
         },
         [](CDialogExMid *p) { return !dynamic_cast<CDlgFaultManagement *>(p)->IsBusy(); },
         [](CDialogExMid *p) { dynamic_cast<CDlgFaultManagement *>(p)->HistoryBox()->click(); }},
        {8, "IO监控",
         [](CDialogExMid *p, int drive) {
             const CDiDoLists &lists = dynamic_cast<CDlgDiDoMonitor *>(p)->Lists();
             const bool mode = lists.arrDi[1].bModeKnown && lists.arrDi[1].nModeValue == 5 + drive;
             bool states = true;
             for (std::size_t i = 0; i < lists.arrDi.size(); ++i)
                 states = states && lists.arrDi[i].bStateKnown && lists.arrDi[i].bState == (((0x0A4 + drive) >> i) & 1);
             return mode || states;
         },
         [](CDialogExMid *p) { return !dynamic_cast<CDlgDiDoMonitor *>(p)->IsBusy(); }, nullptr},
        {10, "IO设置",
         [](CDialogExMid *p, int drive) {
             auto *page = dynamic_cast<CDlgDiDoSet *>(p);
             return page->Grid(false)->GetRow(0)->GetItem(0)->GetValue().toString() ==
                    DiDoOptionText(page->Lists().arrDi[0].mapModeOptions, 5 + drive);
         },
         [](CDialogExMid *p) { return !dynamic_cast<CDlgDiDoSet *>(p)->IsBusy(); }, nullptr},
        {4, "试运转",
         [](CDialogExMid *p, int drive) {
             auto *page = dynamic_cast<CDlgAidJogMove *>(p);
             const QString value = QString::number(712 + drive);
             return page->SpeedEdit()->text() == value || page->ReadOut(true)->text().contains(value);
         },
         [](CDialogExMid *) { return true; }, nullptr},
    };
    CKorvaneView *view = Frame().GetActiveView();
    for (const auto &c : pages) {
        SCOPED_TRACE(c.what);
        putDrive(1);
        Tick();
        ASSERT_TRUE(PaneOnline());
        view->ShowPage(c.page);
        CDialogExMid *page = view->CurrentPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(WaitFor([&] { return c.idle(page); }, 30000));
        if (c.read)
            c.read(page);
        ASSERT_TRUE(WaitFor([&] { return c.idle(page) && c.shows(page, 1); }, 30000)) << "drive 1 never shown";
        // Left for another page; the adapter pulled, another drive on the port, the link back.
        view->ShowPage(kHomePageId);
        LoseTheDrive();
        ASSERT_EQ(Pane(0), QStringLiteral("当前状态: 离线"));
        putDrive(2);
        Speak();
        Tick();
        ASSERT_TRUE(PaneOnline());
        ASSERT_TRUE(WaitFor([&] { return c.idle(page); }, 30000));
        QCoreApplication::processEvents();
        EXPECT_FALSE(c.shows(page, 1)) << "hidden, the old drive's values kept";
        view->ShowPage(c.page);
        ASSERT_EQ(view->CurrentPage(), page);
        EXPECT_FALSE(c.shows(page, 1)) << "shown again with the old drive's values";
        EXPECT_TRUE(WaitFor([&] { return c.idle(page) && c.shows(page, 2); }, 30000)) << "the new drive not read";
        EXPECT_FALSE(c.shows(page, 1));
        view->ShowPage(kHomePageId);
    }
}

// A drive that falls silent behind an adapter left plugged in, while the pages read (the page
// shown in turn, the monitor pane full beside it, no status poll running): the link declares it
// lost by itself (its own allowance, judged on the virtual clock in the codec's tests), the bar
// says off line, the page shown holds no value as live; another drive on that line is a new link,
// and the trial run's switching on writes that drive's speed and acceleration, not the old one's.
TEST_F(MainFrameTest, ASilentDriveIsLostWhateverPagesReadAndAnotherDriveGetsNoneOfItsValues)
{
    ASSERT_NO_FATAL_FAILURE(ScriptedOnTheDefaultDatabaseInChinese());
    m_flags.m_bIsDangerWnd = FALSE;
    m_flags.m_bIsDangerJogMoveWnd = TRUE;
    platform::SetMainWindow(&Frame());
    const ProgramReadQueue queue(*m_sys);
    // Only the link's own verdict: no poll runs unless the test ticks.
    Frame().StopStatusTimer();
    const auto putDrive = [&](int drive) {
        m_sim.SetRegister(reg::kJogSpeed, WORD(712 + drive));
        m_sim.SetRegister(reg::kJogAccel, WORD(4353 + drive));
        m_sim.SetDiWord(WORD(0x0A4 + drive));
    };
    putDrive(1);
    Tick();
    ASSERT_TRUE(PaneOnline());
    // The monitor pane full: two rows it reads beside every page.
    for (const char *code : {"P0606", "P060A"}) {
        QString text = QString::fromLatin1(code);
        platform::SendMessage(platform::WindowRef(Frame().MonitorPane()), UM_MONITOR_ADD_PARAM, 0,
                              reinterpret_cast<LPARAM>(&text));
    }
    CDlgParamMointor *monitor = Frame().MonitorPane()->Monitor();
    ASSERT_EQ(monitor->Monitored().size(), 2);
    const auto monitorShows = [&](const QString &value) {
        return monitor->CellText(QStringLiteral("P0606"), CDlgParamMointor::kColCurrent) == value;
    };
    const struct {
        int page;
        const char *what;
        // The page shows drive 1's values as live.
        std::function<bool(CDialogExMid *)> live;
    } pages[] = {
        {9, "IO功能监视",
         [](CDialogExMid *p) {
             const CDiDoLists &lists = dynamic_cast<CDlgDiShowSet *>(p)->Lists();
             return std::any_of(lists.arrDi.begin(), lists.arrDi.end(), [](const CDiDoItem &i) { return i.bStateKnown; });
         }},
        {8, "IO监控",
         [](CDialogExMid *p) {
             const CDiDoLists &lists = dynamic_cast<CDlgDiDoMonitor *>(p)->Lists();
             return std::any_of(lists.arrDi.begin(), lists.arrDi.end(), [](const CDiDoItem &i) { return i.bStateKnown; });
         }},
        {6, "数据监控",
         [](CDialogExMid *p) {
             auto *page = dynamic_cast<CDlgStatusData *>(p);
             for (int i = 0; i < page->Items().size(); ++i)
                 if (page->IsGiven(i) && !page->IsStale(i))
                     return true;
             return false;
         }},
        {kHomePageId, "首页", [](CDialogExMid *) { return false; }},
    };
    CKorvaneView *view = Frame().GetActiveView();
    for (const auto &c : pages) {
        SCOPED_TRACE(c.what);
        putDrive(1);
        Speak();
        if (!PaneOnline())
            Tick();
        ASSERT_TRUE(PaneOnline());
        view->ShowPage(c.page);
        CDialogExMid *page = view->CurrentPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(WaitFor([&] { return monitorShows(QStringLiteral("713")); }, 30000));
        if (c.page != kHomePageId) {
            ASSERT_TRUE(WaitFor([&] { return c.live(page); }, 30000));
        }
        const LogCapture log;
        Silence();
        ASSERT_TRUE(WaitFor([&] { return Pane(0) == QStringLiteral("当前状态: 离线"); }, 30000))
            << "a silent drive kept online while the pages read";
        EXPECT_TRUE(log.Contains("断开"));
        EXPECT_FALSE(m_flags.m_bOnline);
        EXPECT_TRUE(WaitFor([&] { return !c.live(page); }, 30000)) << "values shown as live after the loss";
        EXPECT_FALSE(monitorShows(QStringLiteral("713")));
    }
    // Another drive on the line; the link comes back with it.
    putDrive(2);
    Speak();
    Tick();
    ASSERT_TRUE(PaneOnline());
    view->ShowPage(4);
    auto *jog = dynamic_cast<CDlgAidJogMove *>(view->CurrentPage());
    ASSERT_NE(jog, nullptr);
    ASSERT_TRUE(WaitFor([&] { return jog->SpeedEdit()->text() == QStringLiteral("714"); }, 30000));
    EXPECT_TRUE(WaitFor([&] { return monitorShows(QStringLiteral("714")); }, 30000));
    m_sim.ClearRequests();
    jog->EnableButton()->click();
    ASSERT_TRUE(WaitFor([&] { return jog->JogState() == 1; }, 30000));
    std::map<int, std::vector<int>> written;
    for (const SimDrive::Request &r : m_sim.Requests()) {
        const auto &b = r.bytes;
        if (b.size() == 8 && b[1] == 0x26)
            written[(b[2] << 8) | b[3]].push_back((b[4] << 8) | b[5]);
    }
    EXPECT_EQ(written[reg::kJogSpeed], std::vector<int>{714});
    EXPECT_EQ(written[reg::kJogAccel], std::vector<int>{4355});
    jog->EnableButton()->click();
    ASSERT_TRUE(WaitFor([&] { return jog->JogState() == 0; }, 30000));
    view->ShowPage(kHomePageId);
}

// A drive of another product found on the link: the switch to its parameters closes the port,
// so whatever runs in the drive gets its off first, while the port is still open.
TEST_F(MainFrameTest, AProductSwitchEndsWhatRunsBeforeThePortCloses)
{
    struct Run : IDriveRun
    {
        std::vector<int> *switches = nullptr;
        int endedBeforeSwitches = -1;
        bool on = true;
        QString RunName() const override { return QStringLiteral("试运转"); }
        bool MayRun() const override { return on; }
        void EndFor(End why) override
        {
            EXPECT_EQ(why, End::PortClose);
            endedBeforeSwitches = int(switches->size());
            on = false;
        }
        bool EndPending() const override { return false; }
    } run;
    run.switches = &m_switches;
    driveruns::Register(&run);
    m_sys->m_ProjectDatabase.m_nProductID = 2;
    Tick();
    driveruns::Unregister(&run);
    ASSERT_EQ(m_switches, std::vector<int>{1});
    EXPECT_EQ(run.endedBeforeSwitches, 0);
}

// The switch made off the GUI thread has the port closed for a while: the ticks meanwhile poll
// nothing, and once it is over they poll again.
TEST_F(MainFrameTest, NoTickPollsWhileAProductSwitchRuns)
{
    std::vector<std::function<void(bool)>> pending;
    Frame().m_fnSwitchProduct = [&](int id, std::function<void(bool)> done) {
        m_switches.push_back(id);
        pending.push_back(std::move(done));
    };
    Frame().StopStatusTimer();
    m_sys->m_ProjectDatabase.m_nProductID = 2;
    Tick();
    ASSERT_EQ(m_switches, std::vector<int>{1});
    ASSERT_TRUE(Frame().SwitchingProduct());
    // The link that came up at that tick has its emergency latch read on a worker of its own: no
    // poll, and over before the moment from which nothing may go.
    ASSERT_TRUE(WaitFor([&] { return !Frame().IsEmergencyBusy(); }, 10000));
    // Dated by the line: a request of the tick before may be logged a moment after it went.
    const auto from = std::chrono::steady_clock::now();
    const QString before = Pane(2);
    Frame().OnStatusTimer();
    WaitFor([] { return false; }, 300);
    for (const SimDrive::Request &r : m_sim.Requests())
        EXPECT_LT(r.at, from) << "a request went while the switch ran";
    EXPECT_EQ(Pane(2), before);
    pending.front()(true);
    EXPECT_FALSE(Frame().SwitchingProduct());
    const auto after = std::chrono::steady_clock::now();
    Tick();
    const auto requests = m_sim.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const SimDrive::Request &r) { return r.at >= after; }));
}

// A product switch closes the port for a moment. "急停" pressed then is owed and said, and the
// switch's reopening sends it before anything else; "关闭" pressed then leaves the port closed.
TEST_F(MainFrameTest, AStopDuringAProductSwitchGoesFirstAndACloseStaysClosed)
{
    std::function<void(bool)> pending;
    // As the application's switch: the port closes while the new set loads, then opens again.
    Frame().m_fnSwitchProduct = [&](int id, std::function<void(bool)> done) {
        m_switches.push_back(id);
        m_sys->ClosePort();
        pending = std::move(done);
    };
    Frame().m_fnClosePort = [&] {
        m_sys->ClosePort();
        m_sys->m_bConnected = FALSE;
        m_flags.m_bOnline = FALSE;
    };
    Frame().StopStatusTimer();
    const auto endSwitch = [&] {
        m_sys->OpenPortFromSettings();
        auto done = std::move(pending);
        done(true);
    };
    // Each switch follows a connection whose drive is not yet checked.
    bool driveInfoRead = false;
    bool productChecked = false;
    Frame().BindIdentityFlags(&driveInfoRead, &productChecked);
    struct Unbind
    {
        CMainFrame &frame;
        ~Unbind() { frame.BindIdentityFlags(nullptr, nullptr); }
    } unbind{Frame()};
    const auto beginSwitch = [&] {
        driveInfoRead = false;
        productChecked = false;
        m_sys->m_ProjectDatabase.m_nProductID = 2;
        Tick();
        ASSERT_TRUE(Frame().SwitchingProduct());
        ASSERT_FALSE(m_sys->m_SeriesPort.m_bOpen);
        ASSERT_TRUE(WaitFor([&] { return !Frame().IsEmergencyBusy(); }, 10000));
    };
    {
        SCOPED_TRACE("急停");
        m_sim.SetRegister(0x0806, 0);
        ASSERT_NO_FATAL_FAILURE(beginSwitch());
        m_ui->ClearCalls();
        Frame().OnToolbarCommand(CMainFrame::ID_CMD_EMERGENCY);
        const QString owed = TrSection(QStringLiteral("CMainFrame"),
                                       QStringLiteral("端口已关闭，急停命令未能发送到驱动器；端口再次打开时会首先发送急停。请确认电机已停止！"));
        const auto calls = m_ui->Calls();
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const auto &c) { return c.text == owed; }));
        EXPECT_EQ(Frame().EmergencyState(), estop::State::Owed);
        EXPECT_FALSE(Frame().EmergencyLatched()) << "an owed stop offers the stop, not its release";
        EXPECT_TRUE(driveruns::EmergencyStopSet());
        const std::size_t before = m_sim.Requests().size();
        endSwitch();
        ASSERT_TRUE(WaitFor([&] { return Frame().EmergencyState() == estop::State::Set; }, 10000));
        const auto requests = m_sim.Requests();
        ASSERT_GT(requests.size(), before);
        const auto &first = requests[before].bytes;
        ASSERT_GE(first.size(), 6u);
        EXPECT_EQ(first[1], 0x26);
        EXPECT_EQ((first[2] << 8) | first[3], 0x0806);
        EXPECT_EQ((first[4] << 8) | first[5], 1);
        EXPECT_EQ(m_sim.GetRegister(0x0806), 1);
        // Released, for what follows.
        Frame().OnToolbarCommand(CMainFrame::ID_CMD_EMERGENCY);
        ASSERT_TRUE(WaitFor([&] { return Frame().EmergencyState() == estop::State::Released; }, 10000));
        EXPECT_EQ(m_sim.GetRegister(0x0806), 0);
    }
    {
        SCOPED_TRACE("关闭");
        ASSERT_NO_FATAL_FAILURE(beginSwitch());
        ASSERT_TRUE(m_flags.m_bOnline);  // the connect button reads "关闭"
        Frame().OnToolbarCommand(CMainFrame::ID_CMD_CONNECT);
        endSwitch();
        EXPECT_FALSE(m_sys->m_SeriesPort.m_bOpen) << "the switch undid the user's close";
        Tick();
        EXPECT_FALSE(m_flags.m_bOnline);
        EXPECT_FALSE(m_sys->m_SeriesPort.m_bOpen);
    }
}

TEST_F(MainFrameTest, ProductIsNotSwitchedWhileNotConnected)
{
    m_sys->m_ProjectDatabase.m_nProductID = 1;
    LoseTheDrive();
    EXPECT_EQ(Pane(0), QStringLiteral("当前状态: 离线"));
    EXPECT_TRUE(m_switches.empty());
    // The drive answers with the model of the product in use: checked once on this link
    // (its run state read), nothing to switch.
    Speak();
    m_sim.ClearRequests();
    Tick();
    ASSERT_TRUE(PaneOnline());
    EXPECT_EQ(RunStateReads(), 1);
    EXPECT_TRUE(m_switches.empty());
    m_sim.ClearRequests();
    Tick();
    EXPECT_EQ(RunStateReads(), 0);
    EXPECT_TRUE(m_switches.empty());
}

TEST_F(MainFrameTest, DuringACaptureOnePollPerTickReachesTheDriveWithoutHandshake)
{
    Tick();  // link up
    ASSERT_TRUE(PaneOnline());
    const auto tickReads = [&](int &linkWordReads, int &handshakes) {
        m_sim.ClearRequests();
        Tick();
        linkWordReads = handshakes = 0;
        for (const SimDrive::Request &r : m_sim.Requests()) {
            const auto &b = r.bytes;
            if (b.size() >= 4 && b[1] == 0x23 && b[2] == 0x91 && b[3] == 0x04)
                ++linkWordReads;
            if (b.size() >= 6 && b[1] == 0x26 && b[2] == 0x89 && b[3] == 0x63)
                ++handshakes;
        }
    };
    // What the frequency analysis sets while it streams.
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Analysis, true);
    m_sys->ClaimRecorder(CSysParam::DriveStreamer::Analysis, true);
    int linkWordReads = 0;
    int handshakes = 0;
    tickReads(linkWordReads, handshakes);
    EXPECT_EQ(linkWordReads, 1);
    EXPECT_EQ(handshakes, 0);
    EXPECT_TRUE(PaneOnline());
    EXPECT_EQ(Display(), QStringLiteral("rdy"));

    // The analysis's end while the oscilloscope's roll streams leaves the poll off the line:
    // each clears only its own part of the flag; the roll's end gives the line back. The roll's
    // stream holds the line for itself: no poll at all reaches the drive, and the link shows as
    // it was.
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Analysis, false);
    m_sys->ClaimRecorder(CSysParam::DriveStreamer::Analysis, false);
    tickReads(linkWordReads, handshakes);
    EXPECT_EQ(linkWordReads, 0) << "the roll still streams";
    EXPECT_TRUE(m_sim.Requests().empty());
    EXPECT_TRUE(PaneOnline());
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
    tickReads(linkWordReads, handshakes);
    EXPECT_EQ(linkWordReads, 2) << "both polls once nothing streams";
}

// Requests the drive was sent since the log was last cleared.
int RequestCount(const SimDrive &sim)
{
    return int(sim.Requests().size());
}

// A drive that never answers one register of its serial number: past the new link's first poll
// the polls cost little more than a healthy link's (the identity is asked again, at growing
// intervals), and the drive stays online with its model.
TEST_F(MainFrameTest, ASilentIdentityRegisterCostsLittleMoreThanAHealthyPoll)
{
    constexpr int kTicks = 8;
    Frame().StopStatusTimer();
    Tick();  // the new link, its identity read
    ASSERT_TRUE(PaneOnline());
    m_sim.ClearRequests();
    QElapsedTimer took;
    took.start();
    for (int i = 0; i < kTicks; ++i)
        Tick();
    const qint64 healthyMs = took.restart();
    const int healthy = RequestCount(m_sim);
    ASSERT_GT(healthy, 0);

    // The link drops and comes back with the register silent.
    m_sim.InjectFault(SimDrive::Silent(0x23, 0x897B));
    m_sys->m_bConnected = FALSE;
    Tick();
    ASSERT_TRUE(PaneOnline());
    m_sim.ClearRequests();
    took.restart();
    for (int i = 0; i < kTicks; ++i) {
        Tick();
        EXPECT_TRUE(PaneOnline()) << i;
    }
    const qint64 silentMs = took.elapsed();
    const int silentIdentity = RequestCount(m_sim);
    std::fprintf(stderr, "over %d ticks: healthy %d requests in %lld ms, silent identity register %d requests in %lld ms\n",
                 kTicks, healthy, static_cast<long long>(healthyMs), silentIdentity, static_cast<long long>(silentMs));
    EXPECT_LE(silentIdentity * 2, healthy * 3);
    EXPECT_TRUE(Pane(2).contains(QStringLiteral("DRV1")));
    // The register answers again: the identity is completed at one of the next tries.
    m_sim.ClearFaults();
    ASSERT_TRUE(WaitFor(
        [&] {
            Tick();
            return Pane(2).contains(QStringLiteral("12345600789abc"));
        },
        60000));
}

// The status poll as the frame runs it, counting its ticks.
class CountingStatusLink : public CSysParamStatusLink
{
public:
    CountingStatusLink(CSysParam &sys, std::shared_ptr<std::atomic<int>> ticks)
        : CSysParamStatusLink(sys), m_ticks(std::move(ticks))
    {
    }
    int DriveStatus() const override
    {
        ++*m_ticks;  // once per tick
        return CSysParamStatusLink::DriveStatus();
    }

private:
    std::shared_ptr<std::atomic<int>> m_ticks;
};

// Boxes that stay open, as a box does while its reader is away, until `closeWhen` holds (or a
// long while has passed); the rest of the program goes on meanwhile.
class HeldBoxes : public platform::ScriptedUiServices
{
public:
    std::function<void()> whileOpen;

protected:
    int DoMessageBox(const QString &text, const QString &caption, UINT type, QWidget *owner) override
    {
        if (whileOpen)
            whileOpen();
        return ScriptedUiServices::DoMessageBox(text, caption, type, owner);
    }
};

// The link is lost during a roll and the oscilloscope says so in a box: while the box stays open
// the status bar says offline within two ticks.
TEST_F(MainFrameTest, TheStatusShowsALostLinkWhileTheBoxSayingSoIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(CopyScopeTables());
    InChinese();
    auto ui = std::make_shared<HeldBoxes>();
    platform::ScopedUiServices held(ui);
    auto ticks = std::make_shared<std::atomic<int>>(0);
    Frame().SetStatusLink(std::make_shared<CountingStatusLink>(*m_sys, ticks));
    // The program's main window: the oscilloscope stops its status timer while it samples.
    platform::SetMainWindow(&Frame());
    // A roll ends on a quarter of a second without its stream (a real line waits longer).
    SetScopeRollSilenceMs(250);
    Tick();
    ASSERT_TRUE(PaneOnline());

    CDlgSocpeParam *panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTheScope(panel));
    ASSERT_NO_FATAL_FAILURE(ChooseARoll(panel));
    platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
    // The roll streams once its start took effect (the line is held for it from the press on).
    ASSERT_TRUE(WaitFor([&] {
        return panel->IndicatorRunning() && panel->Core().CaptureState() == scopestate::State::RollRunning;
    }, 10000));
    // The bar says that what it shows is held, and why.
    EXPECT_EQ(Pane(0), QStringLiteral("当前状态: 在线（未刷新）"));
    EXPECT_EQ(Frame().StatusPane(0)->toolTip(), QStringLiteral("示波器采样中，驱动器状态暂停刷新，采样停止后恢复。"));
    // The capture holds the poll: the tick goes on and polls nothing.
    const int ticksHeld = ticks->load();
    for (int i = 0; i < 3; ++i)
        Frame().OnStatusTimer();
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks->load(), ticksHeld) << "the tick polled the drive during the capture";

    int ticksWhenOpened = -1;
    int ticksWhenOffline = -1;
    ui->whileOpen = [&] {
        ticksWhenOpened = ticks->load();
        QElapsedTimer open;
        open.start();
        while (Pane(0) != QStringLiteral("当前状态: 离线") && open.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (Pane(0) == QStringLiteral("当前状态: 离线"))
            ticksWhenOffline = ticks->load();
    };
    m_sim.Stop();  // the drive is unplugged
    ASSERT_TRUE(WaitFor([&] { return ticksWhenOpened >= 0; }, 30000));
    ASSERT_GE(ticksWhenOffline, 0) << "still online while the box was open";
    EXPECT_LE(ticksWhenOffline - ticksWhenOpened, 2);
    EXPECT_EQ(LastOf(ui->Calls()).text, TrText(QStringLiteral("通讯中断，示波器采样已停止！")));
    StopScopeThreads();
    SetScopeRollSilenceMs(0);
}

// Pages opened straight from a rolling oscilloscope: leaving it stops the roll, and the page's
// first reads, which fall in the stream's last frames, wait for the line and show the drive's
// values, with no box that blames the link. The DI/DO settings page's write then sends what the
// test chose alone, never the parameter table's values.
TEST_F(MainFrameTest, PagesOpenedFromARollingScopeShowAndWriteTheDrivesValues)
{
    ASSERT_NO_FATAL_FAILURE(CopyScopeTables());
    InChinese();
    auto ui = std::make_shared<platform::ScriptedUiServices>();
    platform::ScopedUiServices scripted(ui);
    platform::SetMainWindow(&Frame());
    // What the drive holds: the parameter table's registers, and values other than its own.
    std::string seedError;
    ASSERT_TRUE(m_sim.SeedFromDefaultDatabase(SimDrive::DefaultDatabasePath(), 1, &seedError)) << seedError;
    constexpr int kFirstDi = 0x0107, kLastDi = 0x0118;
    const std::map<WORD, WORD> drive = {{0x0107, 7}, {0x0109, 6}, {0x010B, 5}, {reg::kJogSpeed, 713},
                                        {reg::kJogAccel, 4354}, {reg::kMcuCustomVersion, 0x1a2b},
                                        {reg::kFpgaStdVersion, 0x2b3c}, {reg::kFpgaCustomVersion, 0x3c4d}};
    for (const auto &[address, value] : drive)
        m_sim.SetRegister(address, value);
    // The inputs' write-enable register, which every drive has.
    m_sim.SetRegister(reg::kWriteEnable, 0);
    const auto showsTheMonitoredItem = SeedTheDataMonitorsFirstItem();
    ASSERT_TRUE(showsTheMonitoredItem);
    // The program's read queue, for the pages that read through it.
    const ProgramReadQueue queue(*m_sys);
    Tick();
    ASSERT_TRUE(PaneOnline());
    CKorvaneView *view = Frame().GetActiveView();

    bool rollSetUp = false;
    const auto startRoll = [&] {
        view->ShowPage(kScopePageId);
        auto *scope = dynamic_cast<CDlgScope *>(view->CurrentPage());
        ASSERT_NE(scope, nullptr);
        CDlgSocpeParam *panel = scope->Panel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(WaitFor([&] {
            return !panel->BasePending() && !panel->Core().Busy() &&
                   panel->Core().CaptureState() == scopestate::State::Idle && m_sys->MayUseLine();
        }, 10000));
        if (!std::exchange(rollSetUp, true)) {
            ASSERT_NO_FATAL_FAILURE(ChooseARoll(panel));
        }
        platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
        ASSERT_TRUE(WaitFor([&] { return panel->Core().CaptureState() == scopestate::State::RollRunning; }, 10000));
        ASSERT_TRUE(WaitFor([&] { return m_sim.RecorderRolling(); }, 10000));
    };
    const struct {
        int page;
        const char *what;
        std::function<bool(CDialogExMid *)> shows;  // the drive's values are on the page
    } pages[] = {
        {10, "IO设置",
         [](CDialogExMid *p) {
             auto *page = dynamic_cast<CDlgDiDoSet *>(p);
             const CDiDoItem &di1 = page->Lists().arrDi[0];
             return !page->IsBusy() && page->Grid(false)->GetRowCount() > 0 &&
                    page->Grid(false)->GetRow(0)->GetItem(0)->GetValue().toString() ==
                        DiDoOptionText(di1.mapModeOptions, 7);
         }},
        {8, "IO监控",
         [](CDialogExMid *p) {
             auto *page = dynamic_cast<CDlgDiDoMonitor *>(p);
             return !page->IsBusy() && page->Lists().arrDi[1].bModeKnown && page->Lists().arrDi[1].nModeValue == 6;
         }},
        {9, "IO功能监视",
         [](CDialogExMid *p) {
             auto *page = dynamic_cast<CDlgDiShowSet *>(p);
             return page->Rounds() >= 1 && page->Lists().arrDi[2].bModeKnown && page->Lists().arrDi[2].nModeValue == 5;
         }},
        {4, "试运转",
         [](CDialogExMid *p) {
             auto *page = dynamic_cast<CDlgAidJogMove *>(p);
             return page->SpeedEdit()->text() == QStringLiteral("713") && page->AccelEdit()->text() == QStringLiteral("4354");
         }},
        {6, "数据监控", showsTheMonitoredItem},
        {13, "设备信息",
         [](CDialogExMid *p) {
             auto *page = dynamic_cast<CDlgDeviceInfo *>(p);
             return !page->IsReading() && page->FieldText(3) == QStringLiteral("1a2b") &&
                    page->FieldText(4) == QStringLiteral("2b3c") && page->FieldText(5) == QStringLiteral("3c4d");
         }},
    };
    for (const auto &c : pages) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(startRoll());
        ui->ClearCalls();
        view->ShowPage(c.page);
        CDialogExMid *page = view->CurrentPage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(WaitFor([&] { return c.shows(page); }, 30000));
        QCoreApplication::processEvents();
        for (const auto &call : ui->Calls()) {
            EXPECT_NE(call.kind, platform::ScriptedUiServices::Kind::MessageBox) << call.text.toStdString();
            EXPECT_NE(call.kind, platform::ScriptedUiServices::Kind::Notice) << call.text.toStdString();
        }
    }

    // The inputs' write from the page opened last from the roll: the cell the test changed goes
    // out, behind the write-enable code, and nothing else.
    ASSERT_NO_FATAL_FAILURE(startRoll());
    view->ShowPage(10);
    auto *ioPage = dynamic_cast<CDlgDiDoSet *>(view->CurrentPage());
    ASSERT_NE(ioPage, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !ioPage->IsBusy(); }, 30000));
    ASSERT_GT(ioPage->Grid(false)->GetRowCount(), 2);
    ioPage->Grid(false)->GetRow(2)->GetItem(0)->SetValue(DiDoOptionText(ioPage->Lists().arrDi[2].mapModeOptions, 2));
    std::map<int, int> held;
    for (int a = kFirstDi; a <= kLastDi; ++a)
        held[a] = m_sim.GetRegister(WORD(a));
    held[0x010B] = 2;
    m_sim.ClearRequests();
    ui->ClearCalls();
    ioPage->Button(CDlgDiDoSet::IDC_DI_WRITE)->click();
    ASSERT_TRUE(WaitFor([&] { return !ioPage->IsBusy(); }, 30000));
    std::vector<std::pair<int, int>> sent;
    for (const SimDrive::Request &r : m_sim.Requests()) {
        const auto &b = r.bytes;
        const int address = (b.size() == 8) ? (b[2] << 8) | b[3] : -1;
        // The status poll's handshake may come between two of the page's writes on a loaded
        // machine, and the roll's stop (written by the scope's worker as the page was left)
        // whenever that worker gets to it: the recorder's command word is no parameter.
        if (b.size() == 8 && b[1] == 0x26 && address != reg::kRecorderCommand)
            sent.push_back({address, (b[4] << 8) | b[5]});
    }
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{reg::kWriteEnable, kWriteEnableCode}, {0x010B, 2}}));
    for (int a = kFirstDi; a <= kLastDi; ++a)
        EXPECT_EQ(m_sim.GetRegister(WORD(a)), held[a]) << std::hex << a;
    view->ShowPage(kScopePageId);
    StopScopeThreads();
}

// A stop the drive never takes, then a roll started on the oscilloscope: the stop owed goes again
// at the status tick's pace all through the roll, beside its stream, and the roll goes on: the
// owed stop neither refuses nor ends the start the user made (no start is called off unsaid).
TEST_F(MainFrameTest, AStopTheDriveDoesNotTakeGoesAgainDuringARoll)
{
    ASSERT_NO_FATAL_FAILURE(CopyScopeTables());
    InChinese();
    auto ui = std::make_shared<platform::ScriptedUiServices>();
    platform::ScopedUiServices scripted(ui);
    auto ticks = std::make_shared<std::atomic<int>>(0);
    Frame().SetStatusLink(std::make_shared<CountingStatusLink>(*m_sys, ticks));
    platform::SetMainWindow(&Frame());
    SetScopeRollSilenceMs(250);
    Frame().StopStatusTimer();
    Tick();
    ASSERT_TRUE(PaneOnline());
    const auto stops = [&] {
        int n = 0;
        for (const SimDrive::Request &r : m_sim.Requests())
            n += r.bytes.size() == 8 && r.bytes[1] == 0x26 && ((r.bytes[2] << 8) | r.bytes[3]) == 0x0806 &&
                 ((r.bytes[4] << 8) | r.bytes[5]) == 1;
        return n;
    };

    // The drive refuses the stop: said, owed, the button offering it again.
    SimDrive::Fault refuse;
    refuse.kind = SimDrive::FaultKind::ErrorReply;
    refuse.persistent = true;
    refuse.function = 0x26;
    refuse.address = 0x0806;
    refuse.errorCode = SimDrive::kExRefused;
    m_sim.InjectFault(refuse);
    Frame().OnToolbarCommand(CMainFrame::ID_CMD_EMERGENCY);
    ASSERT_TRUE(WaitFor([&] { return !Frame().IsEmergencyBusy() && Frame().EmergencyState() == estop::State::Unconfirmed; }, 60000));

    CDlgSocpeParam *panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTheScope(panel));
    ASSERT_NO_FATAL_FAILURE(ChooseARoll(panel));
    platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
    ASSERT_TRUE(WaitFor([&] { return panel->Core().CaptureState() == scopestate::State::RollRunning; }, 10000))
        << "the roll did not start";

    // The frame's own tick, at a tenth of its length, while the roll streams.
    const int ticksBefore = ticks->load();
    const int before = stops();
    Frame().SetStatusTickMs(200);
    Frame().StartStatusTimer();
    bool leftTheRoll = false;
    const bool resent = WaitFor([&] {
        leftTheRoll = leftTheRoll || panel->Core().CaptureState() != scopestate::State::RollRunning;
        return stops() >= before + 3;
    }, 30000);
    Frame().StopStatusTimer();
    EXPECT_TRUE(resent) << "the owed stop went " << stops() - before << " times during the roll";
    EXPECT_FALSE(leftTheRoll) << "the owed stop ended the roll";
    EXPECT_EQ(panel->Core().CaptureState(), scopestate::State::RollRunning);
    EXPECT_EQ(ticks->load(), ticksBefore) << "the tick polled the drive during the roll";
    EXPECT_TRUE(Frame().EmergencyState() == estop::State::Unconfirmed || Frame().EmergencyState() == estop::State::Resending);
    EXPECT_EQ(ui->Texts(platform::ScriptedUiServices::Kind::Notice).size(), 1) << "the quiet resend said something";

    // The drive takes it at the next resend: the roll still streams.
    m_sim.ClearFaults();
    Frame().StartStatusTimer();
    ASSERT_TRUE(WaitFor([&] { return Frame().EmergencyState() == estop::State::Set; }, 30000));
    Frame().StopStatusTimer();
    EXPECT_EQ(panel->Core().CaptureState(), scopestate::State::RollRunning);
    EXPECT_EQ(m_sim.GetRegister(0x0806), 1);
    platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
    ASSERT_TRUE(WaitFor([&] { return panel->Core().CaptureState() == scopestate::State::Idle; }, 30000));
    StopScopeThreads();
    SetScopeRollSilenceMs(0);
    Frame().SetStatusTickMs(CMainFrame::kStatusTimerMs);
}

// A link whose poll waits until released.
class BlockingLink : public IStatusLink
{
public:
    bool IsPortOpen() const override { return true; }
    bool IsDriveSampling() const override { return false; }
    bool IsConnected() const override { return false; }
    bool PollConnection() override
    {
        std::unique_lock lock(mutex);
        ++polls;
        entered.notify_all();
        released.wait(lock, [this] { return release; });
        return false;
    }
    bool IsSlow() const override { return false; }
    int DriveStatus() const override { return 0; }
    QString AlarmText() override { return {}; }
    QString DriveModel() const override { return {}; }
    QString DriveSerial() const override { return {}; }
    void ReadRunState() override {}

    void Release()
    {
        std::lock_guard lock(mutex);
        release = true;
        released.notify_all();
    }

    std::mutex mutex;
    std::condition_variable entered;
    std::condition_variable released;
    bool release = false;
    int polls = 0;
};

TEST_F(MainFrameTest, TickSkipsWhileThePreviousPollRuns)
{
    auto link = std::make_shared<BlockingLink>();
    Frame().StopStatusTimer();
    Frame().SetStatusLink(link);
    Frame().OnStatusTimer();
    {
        std::unique_lock lock(link->mutex);
        ASSERT_TRUE(link->entered.wait_for(lock, std::chrono::seconds(2), [&] { return link->polls == 1; }));
    }
    // The GUI thread goes on while the poll hangs: further ticks are skipped, not queued.
    Frame().OnStatusTimer();
    Frame().OnStatusTimer();
    EXPECT_EQ(Frame().m_nSkippedTicks, 2);
    link->Release();
    ASSERT_TRUE(WaitFor([&] { return Pane(0) == QStringLiteral("当前状态: 离线"); }, 2000));
    EXPECT_EQ(link->polls, 1);
}

TEST_F(MainFrameTest, PanesToolbarAndStatusBarAreBuilt)
{
    CMainFrame &f = Frame();
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    ASSERT_NE(f.FunctionPane(), nullptr);
    ASSERT_NE(f.ParamPane(), nullptr);
    EXPECT_EQ(f.FunctionPane()->GetPageCount(), 4);
    EXPECT_EQ(f.FunctionPane()->m_nClickMessage, UM_FUNCTION_TOOL_CLICK);
    EXPECT_EQ(f.FunctionPane()->m_nMenuMessage, 0u);
    EXPECT_EQ(f.ParamPane()->m_nMenuMessage, UM_GROUP_TOOL_MENU);
    EXPECT_EQ(f.tabifiedDockWidgets(f.FunctionPane()).size(), 1);
    EXPECT_EQ(f.FunctionPane()->GetPage(0)->GetTool(3)->data, 2);  // 示波器
    EXPECT_EQ(f.ToolBar()->GetCount(), 10);
    EXPECT_EQ(f.dockWidgetArea(f.MonitorPane()), Qt::BottomDockWidgetArea);
    QString tip;
    EXPECT_TRUE(f.GetToolbarButtonToolTipText(32949, tip));
    EXPECT_EQ(tip, QStringLiteral("紧急停机"));
    EXPECT_TRUE(f.GetToolbarButtonToolTipText(1234, tip));
    EXPECT_TRUE(tip.isEmpty());
    // Hidden until the start-up allows it.
    f.show();
    EXPECT_FALSE(f.isVisible());
    f.AllowShow();
    f.show();
    EXPECT_TRUE(f.isVisible());
}


TEST_F(MainFrameTest, RetranslateAllTakesTheNewLanguageEverywhere)
{
    const QString table = m_tmp.filePath("LangTable.tsv");
    ASSERT_TRUE(QFile::copy(KORVANE_SOURCE_DIR "/Korvane/config/LangTable.tsv", table));
    platform::CreateLanguageLibrary(table);
    GetSqlite()->Load();
    CMainFrame &f = Frame();
    f.StopStatusTimer();
    f.FunctionPane()->GetPage(1)->SetSelected(2);
    CLanguageConf::GetTheOne()->Set(CLanguageConf::kEnglish);
    f.RetranslateAll();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Halvex Servo Tuning Software"));
    EXPECT_EQ(f.FunctionPane()->windowTitle(), QStringLiteral("Functions"));
    EXPECT_EQ(f.ParamPane()->windowTitle(), QStringLiteral("Parameters"));
    EXPECT_EQ(f.MonitorPane()->windowTitle(), QStringLiteral("Parameter Monitor"));
    EXPECT_EQ(f.FunctionPane()->GetPage(0)->GetTool(0)->label, QStringLiteral("Data Monitor"));
    EXPECT_EQ(f.FunctionPane()->GetPage(0)->GetTool(0)->data, 6);
    // The selection survives the refill.
    EXPECT_EQ(f.FunctionPane()->GetPage(1)->GetSelected(), 2);
    CMyToolBar *bar = f.ToolBar();
    EXPECT_EQ(bar->GetButton(bar->CommandToIndex(32946))->m_strText, QStringLiteral("Save"));
    CLanguageConf::GetTheOne()->Set(CLanguageConf::kSimplified);
    platform::DestroyLanguageLibrary();
}

// A window inside the frame that counts the colour refresh.
class ColourListener : public QWidget, public platform::MessageTarget
{
public:
    explicit ColourListener(QWidget *parent) : QWidget(parent), MessageTarget(this) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == platform::RegisterWindowMessage(QStringLiteral("WM_MSG_GRID_COLOR_CUSTOM_REFRESH")))
            ++heard;
        return MessageTarget::WindowProc(msg, wParam, lParam);
    }
    int heard = 0;
};

TEST_F(MainFrameTest, ColourRefreshReachesEveryDescendantOnce)
{
    CMainFrame &f = Frame();
    f.StopStatusTimer();
    auto *child = new ColourListener(f.GetActiveView());
    auto *grandChild = new ColourListener(child);
    const UINT msg = platform::RegisterWindowMessage(QStringLiteral("WM_MSG_GRID_COLOR_CUSTOM_REFRESH"));
    EXPECT_EQ(platform::SendMessage(platform::WindowRef(&f), msg), 0);
    EXPECT_EQ(child->heard, 1);
    EXPECT_EQ(grandChild->heard, 1);
}

TEST_F(MainFrameTest, PaneClicksShowTheirPage)
{
    CMainFrame &f = Frame();
    f.StopStatusTimer();
    platform::SendMessage(platform::WindowRef(&f), UM_FUNCTION_TOOL_CLICK, 2);
    ASSERT_NE(f.GetActiveView()->CurrentPage(), nullptr);
    const auto *scope = f.GetActiveView()->CurrentPage();
    platform::SendMessage(platform::WindowRef(&f), UM_GROUP_TOOL_CLICK, 1);
    EXPECT_NE(f.GetActiveView()->CurrentPage(), scope);
}

// The pages that had no way in: their buttons are in the function pane and open them. The home
// page, whose shortcuts are the toolbar's New and Open, is not offered.
TEST_F(MainFrameTest, TheWizardAndLoopPagesOpenFromTheFunctionPaneAndTheHomePageIsNotOffered)
{
    CMainFrame &f = Frame();
    f.StopStatusTimer();
    const auto tools = [&](int id) {
        int n = 0;
        CToolBoxEx *pane = f.FunctionPane();
        for (int p = 0; p < pane->GetPageCount(); ++p)
            for (int t = 0; t < pane->GetPage(p)->GetToolCount(); ++t)
                if (pane->GetPage(p)->GetTool(t)->data == id)
                    ++n;
        return n;
    };
    EXPECT_EQ(tools(-1), 0);
    for (const int id : {15, 16, 17}) {
        EXPECT_EQ(tools(id), 1) << id;
        platform::SendMessage(platform::WindowRef(&f), UM_FUNCTION_TOOL_CLICK, WPARAM(id));
        CDialogExMid *page = f.GetActiveView()->CurrentPage();
        ASSERT_NE(page, nullptr) << id;
        const auto it = f.GetActiveView()->Pages().find(id);
        ASSERT_NE(it, f.GetActiveView()->Pages().end()) << id;
        EXPECT_EQ(it->second.pPage, page) << id;
        EXPECT_TRUE(page->isVisibleTo(f.GetActiveView())) << id;
    }
}

}

namespace {

// The pin of a docked toolbox hides both toolboxes of the left row behind tabs on the left
// strip; hovering a tab leaves them hidden; a click on a tab docks that pane again, as a tab of
// the other when that one is docked; the monitor pane at the bottom is another row.
TEST_F(MainFrameTest, PinHidesTheToolboxRowAndATabClickDocksOnePaneAgain)
{
    CMainFrame &f = Frame();
    f.AllowShow();
    f.show();
    QApplication::processEvents();
    CToolBoxEx *func = f.FunctionPane();
    CToolBoxEx *params = f.ParamPane();
    CAutoHideToolBar *strip = f.AutoHideStrip(Qt::LeftDockWidgetArea);
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isHidden()) << "an empty strip takes no room";
    ASSERT_TRUE(f.TabbedToolBoxes()->Contains(func) && f.TabbedToolBoxes()->Contains(params));

    params->PinButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(func->isHidden());
    EXPECT_TRUE(params->isHidden());
    EXPECT_TRUE(f.IsAutoHidden(func) && f.IsAutoHidden(params));
    EXPECT_FALSE(f.MonitorPane()->isHidden()) << "another row";
    EXPECT_FALSE(strip->isHidden());
    ASSERT_EQ(strip->Panes().size(), 2u);
    CAutoHideTab *tab = strip->TabOf(params);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->text(), params->windowTitle());

    // Hovering does nothing.
    QEnterEvent enter(QPointF(4, 4), tab->mapToGlobal(QPointF(4, 4)), tab->mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(tab, &enter);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 6), tab->mapToGlobal(QPointF(5, 6)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(tab, &move);
    QApplication::processEvents();
    EXPECT_TRUE(func->isHidden());
    EXPECT_TRUE(params->isHidden());

    // A click docks the pane of the tab, and only that one.
    tab->click();
    QApplication::processEvents();
    EXPECT_FALSE(params->isHidden());
    EXPECT_EQ(f.dockWidgetArea(params), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(f.IsAutoHidden(params));
    EXPECT_TRUE(func->isHidden());
    ASSERT_EQ(strip->Panes().size(), 1u);

    strip->TabOf(func)->click();
    QApplication::processEvents();
    EXPECT_FALSE(func->isHidden());
    EXPECT_TRUE(f.tabifiedDockWidgets(func).contains(params)) << "tabbed together again";
    EXPECT_TRUE(strip->isHidden());

    // Auto-hidden panes count as shown for the settings; switched off, they lose their tab.
    params->PinButton()->click();
    f.m_bShowFuncNavigation = false;
    f.ApplyPaneSwitches();
    EXPECT_FALSE(f.IsAutoHidden(func));
    EXPECT_TRUE(f.IsAutoHidden(params));
    EXPECT_TRUE(func->isHidden());
}

// A pane of the row that does not take part in "auto-hide all" stays; a floating pane's pin
// does nothing.
TEST_F(MainFrameTest, PinLeavesPanesThatRefuseAutoHide)
{
    CMainFrame &f = Frame();
    auto *other = new QDockWidget(QStringLiteral("other"), &f);
    other->setObjectName(QStringLiteral("otherPane"));
    f.addDockWidget(Qt::LeftDockWidgetArea, other);
    f.FunctionPane()->PinButton()->click();
    EXPECT_TRUE(f.FunctionPane()->isHidden());
    EXPECT_TRUE(f.ParamPane()->isHidden());
    EXPECT_FALSE(other->isHidden());
    EXPECT_EQ(f.AutoHideStrip(Qt::LeftDockWidgetArea)->Panes().size(), 2u);

    for (CAutoHideTab *tab : f.AutoHideStrip(Qt::LeftDockWidgetArea)->findChildren<CAutoHideTab *>())
        tab->click();
    f.ParamPane()->setFloating(true);
    EXPECT_TRUE(f.TabbedToolBoxes()->OnPinButton(f.ParamPane()).empty());
    EXPECT_FALSE(f.ParamPane()->isHidden());
}

}
