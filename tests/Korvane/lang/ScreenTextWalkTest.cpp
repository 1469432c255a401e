// Walks the whole program in English, traditional and simplified Chinese with the simulated
// drive connected: the main frame and its panes, every page of the page table, the wizard's
// steps, the settings sheet's pages, the frame's and the pages' dialogs, the context and grid
// menus, and the texts handed to the message boxes, alerts and file dialogs. Every visible text
// must be of the language (English and traditional Chinese) and fit its widget (all three).
// The suite runs it once more at 144 dpi. The walk goes in parts, each a test of its own.
#include "ScreenTextAudit.h"
#include "WalkSupport.h"

#include "SimSettings.h"
#include "support/SettleWindow.h"

#include "AppFlags.h"
#include "CustomTheme.h"
#include "DlgCommSetting.h"
#include "DlgNew.h"
#include "DlgShowTip.h"
#include "DlgSysSet.h"
#include "DlgUserParamSet.h"
#include "KorvaneView.h"
#include "LangText.h"
#include "MainFrame.h"
#include "MyToolBar.h"
#include "PageIds.h"
#include "SYSPARAM/SysParam.h"
#include "SimDrive.h"
#include "ToolBoxEx.h"
#include "Wnds/Params/DlgParamAddToUser.h"
#include "Wnds/Params/DlgParamCompareSelect.h"
#include "Wnds/Params/DlgParamUploadList.h"
#include "Wnds/Params/DlgParams.h"
#include "Wnds/auxFunction/DlgAidAnalyse.h"
#include "Wnds/auxFunction/DlgFaultManagement.h"
#include "Wnds/scope/DlgScope.h"
#include "Wnds/scope/DlgScopeDocker.h"
#include "controls/LHBGraph.h"
#include "grid/BCGPGridCtrlEx.h"
#include "grid/QLBCGGridCtrl.h"
#include "wizard/WizardRecipe.h"
#include "Wnds/scope/DlgHistoryData.h"
#include "Wnds/scope/DlgScopeSet.h"
#include "Wnds/scope/DlgSocpeParam.h"
#include "Wnds/scope/NewScopeContiPathDlg.h"
#include "Wnds/scope/WaveFile.h"
#include "PathHelpers.h"
#include "database/DataProject.h"
#include "database/DbServices.h"
#include "grid/DlgBCGGrid.h"
#include "grid/DlgGridCtrlTableStyle.h"
#include "Wnds/auxFunction/SetXBQ.h"
#include "grid/GridMenu.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"
#include "platform/grid/Grid.h"
#include "wizard/DlgSetupWizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using walk::PopupCatcher;
using walk::Pump;

struct LanguageCase
{
    const char *name;
    unsigned number;
    const char *file;
    ScreenTextAudit::Language rule;
};

void PrintTo(const LanguageCase &c, std::ostream *os) { *os << c.name; }

constexpr int kWalkBaud = 115200;

// The walk in parts, each a test of its own, so that none runs long.
enum class WalkPart { Frame, PagesA, PagesB, Wizard, Dialogs, Messages };

struct WalkPartCase
{
    const char *name;
    WalkPart part;
};

void PrintTo(const WalkPartCase &c, std::ostream *os) { *os << c.name; }

class ScreenTextWalk : public ::testing::TestWithParam<std::tuple<LanguageCase, WalkPartCase>>
{
protected:
    static const LanguageCase &Lang() { return std::get<0>(GetParam()); }
    static WalkPart Part() { return std::get<1>(GetParam()).part; }

    void SetUp() override
    {
        // The program's folder is a copy: pages write their settings and lists beside the
        // program, and the tests leave the runnable tree as they found it.
        const QString realBin = GetProgramDir();
        const QString bin = m_tmp.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(ProgramDirCopy::CopyTree(realBin + QStringLiteral("/config"), bin + QStringLiteral("/config")));
        ASSERT_TRUE(QFile::link(QDir(realBin + QStringLiteral("/../CommonRes")).absolutePath(),
                                m_tmp.filePath(QStringLiteral("CommonRes"))));
        SetProgramDir(bin);
        SetDbProgramDir(bin);
        const LanguageCase &lang = Lang();
        // The translator keeps its language number beside its table: a copy of the table.
        const QString table = m_tmp.filePath(QStringLiteral("LangTable.tsv"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVANE_SOURCE_DIR "/Korvane/config/LangTable.tsv"), table));
        platform::CreateLanguageLibrary(table);
        GetSqlite()->Load();
        CLanguageConf::GetTheOne()->Set(lang.number);
        GetLangText().m_strLangFile = QStringLiteral(KORVANE_SOURCE_DIR "/Korvane/config/") + QString::fromLatin1(lang.file);
        SetAppFlags(&m_flags);

        ASSERT_TRUE(StartSeededSim(m_sim));
        m_sys = std::make_unique<CSysParam>(QString::fromStdString(SimDrive::DefaultDatabasePath()));
        // The link at the fastest rate the settings offer: the pages read the same, sooner.
        m_sim.SetBaud(kWalkBaud);
        m_sys->m_nComBaud = kWalkBaud;
        ConnectSettingsToSim(*m_sys, m_sim);
        // The simulated drive paces its replies itself: no margin after each request.
        m_sys->m_ModbusRTU.SetFrameMargin(0);
        InstallCustomTheme();
    }
    void TearDown() override
    {
        SetProgramDir(QString());
        SetDbProgramDir(QString());
        platform::SetMainWindow(nullptr);
        SetSysParam(nullptr);
        m_sys.reset();
        m_sim.Stop();
        SetAppFlags(nullptr);
        GetLangText().m_strLangFile.clear();
        CLanguageConf::GetTheOne()->Set(CLanguageConf::kSimplified);
        platform::DestroyLanguageLibrary();
    }

    // A modeless dialog of the program, shown beside the frame, looked at and closed.
    template <typename Dlg, typename... Args>
    void LookAtDialog(ScreenTextAudit &audit, CMainFrame &frame, const QString &where, Args &&...args)
    {
        auto dlg = std::make_unique<Dlg>(std::forward<Args>(args)...);
        dlg->setParent(&frame, Qt::Dialog);
        dlg->Create(&frame);
        dlg->show();
        ASSERT_TRUE(SettleWindow(dlg.get())) << where.toStdString();
        audit.Walk(dlg.get(), where);
        dlg->DestroyWindow();
    }

    // Texts the program shows only in answer to something: menus, boxes and alerts of the
    // tables, the oscilloscope and the fault page, and the names the analysis charts draw.
    void WalkMessages(ScreenTextAudit &audit, walk::PopupCatcher &popups, CMainFrame &frame);

    QTemporaryDir m_tmp;
    CAppFlags m_flags;
    SimDrive m_sim;
    std::unique_ptr<CSysParam> m_sys;
    std::shared_ptr<platform::ScriptedUiServices> m_ui = std::make_shared<platform::ScriptedUiServices>();
    platform::ScopedUiServices m_uiScope{m_ui};
};

TEST_P(ScreenTextWalk, EveryVisibleTextIsOfTheLanguageAndFits)
{
    ScreenTextAudit audit(Lang().rule);
    // What the drive reports and the numbers it holds are data, not texts of the program.
    static const QRegularExpression data(QStringLiteral("^[-+0-9A-Fa-fx.,:;%/ ()*=_<>|]*$"));
    // The language choice names each language in its own writing.
    static const QStringList ownNames = {QStringLiteral("简体中文"), QStringLiteral("繁體中文")};
    audit.m_isData = [](const QString &text) { return data.match(text).hasMatch() || ownNames.contains(text); };
    // The custom group the oscilloscope keeps its parameters in is a group of the user's project.
    audit.m_dataNames << QString::fromUtf8(kScopeGroupName);
    PopupCatcher popups(audit);
    // The second run of the suite asks for 144 dpi: the screen must be at it.
    if (const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI"); dpi > 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        EXPECT_NEAR(screen->logicalDotsPerInch() * screen->devicePixelRatio(), dpi, 0.5);
    }

    // The link is up before the frame opens: its own poll would find the drive only at its
    // first tick, seconds later. A handshake that went unanswered on a loaded machine is tried
    // again, as the program would.
    ASSERT_TRUE(Pump(6000, [&] { return m_sys->PollConnection(); }));
    CMainFrame frame;
    // The smallest screen the program is made for.
    ShowMainFrame(frame, 1280, 800);
    frame.RetranslateAll();
    ASSERT_TRUE(m_sys->m_bConnected.load() != 0);
    // The program is online once the frame's status tick has found the drive. Its first tick
    // comes seconds after the frame opens: the walk ticks once itself and keeps the timer still,
    // so that the frame before that tick is the frame as it opens, and no later tick (which
    // would only repeat the first) falls between a page's reads.
    frame.StopStatusTimer();
    ASSERT_TRUE(SettleWindow(&frame));
    const WalkPart part = Part();
    const auto checkToolbar = [&](const QString &where) {
        for (int i = 0; i < frame.ToolBar()->GetCount(); ++i) {
            CToolbarButtonBase *b = frame.ToolBar()->GetButton(i);
            audit.CheckText(b->m_strText, where + QStringLiteral(" toolbar button ") + QString::number(i));
            QString tip;
            if (frame.GetToolbarButtonToolTipText(b->m_nID, tip))
                audit.CheckText(tip, where + QStringLiteral(" toolbar tool tip ") + QString::number(i));
        }
    };
    CKorvaneView *view = frame.GetActiveView();
    if (part == WalkPart::Frame) {
        // Offline: the frame, and a page that reads the drive as it opens and says it could not.
        popups.m_where = QStringLiteral("frame offline");
        audit.Walk(&frame, QStringLiteral("frame offline"));
        checkToolbar(QStringLiteral("frame offline"));
        view->ShowPage(4);
        ASSERT_TRUE(SettleWindow(&frame));
        audit.Walk(view->CurrentPage(), QStringLiteral("page 4 offline"));
        view->ShowPage(kParamsPageId);
    }
    // Ticked again, as the timer would, should a poll find no answer on a loaded machine (a
    // tick while the previous poll runs is skipped).
    ASSERT_TRUE(Pump(6000, [&] {
        if (!m_flags.m_bOnline)
            frame.OnStatusTimer();
        return m_flags.m_bOnline != 0;
    }));
    ASSERT_TRUE(SettleWindow(&frame));

    if (part == WalkPart::Frame) {
        popups.m_where = QStringLiteral("frame");
        audit.Walk(&frame, QStringLiteral("frame"));
        // The two navigation panes share their place: each in front once.
        for (QDockWidget *pane : {static_cast<QDockWidget *>(frame.FunctionPane()), static_cast<QDockWidget *>(frame.ParamPane())}) {
            pane->raise();
            ASSERT_TRUE(SettleWindow(pane));
            audit.Walk(pane, QStringLiteral("frame pane"));
        }
        checkToolbar(QStringLiteral("frame"));
        frame.OnParamGroupContextMenu(-1, QPoint(100, 100));
        // The grid menu with every item it can show.
        {
            CGridTableAttribute table;
            table.isMultiRowSelect = true;
            QMenu menu;
            BuildGridMenu(menu, table, nullptr, true);
            audit.WalkMenu(&menu, QStringLiteral("grid menu"));
        }
        // File dialogs of the frame's commands, cancelled.
        m_ui->PushFile(std::nullopt);
        frame.OnOpenProject();
        m_ui->PushFile(std::nullopt);
        frame.SaveProjectWithDialog();
        ASSERT_TRUE(SettleWindow(&frame));
    }

    std::vector<int> pages;
    switch (part) {
    case WalkPart::PagesA: pages = {-1, 2, 3, 4, 5, 6, 7, 8}; break;
    case WalkPart::PagesB: pages = {9, 10, 11, 12, 13, 15, 16}; break;
    case WalkPart::Wizard: pages = {17}; break;
    default: break;
    }
    for (int id : pages) {
        const QString where = QStringLiteral("page ") + QString::number(id);
        popups.m_where = where;
        view->ShowPage(id);
        ASSERT_TRUE(SettleWindow(view)) << id;
        CDialogExMid *page = view->CurrentPage();
        ASSERT_NE(page, nullptr) << id;
        audit.Walk(page, where);
        // Context menus of the page and of its tables, grid menus of its grids.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, page->rect().center(),
                                    page->mapToGlobal(page->rect().center()));
        QApplication::sendEvent(page, &menuEvent);
        for (CDlgBCGGrid *grid : page->findChildren<CDlgBCGGrid *>()) {
            if (grid->isVisible())
                grid->OnHeaderRClick(0, 0);
        }
        if (auto *wizard = dynamic_cast<CDlgSetupWizard *>(page)) {
            for (int step = 1; step < 7; ++step) {
                wizard->SwitchToPage(step);
                ASSERT_TRUE(SettleWindow(wizard)) << step;
                audit.Walk(wizard, where + QStringLiteral(" step ") + QString::number(step));
            }
            wizard->SwitchToPage(0);
            // The overview with a setting that has no parameter yet, as the brake step adds it.
            wizard->AddRecipeEntry(WizardGroupNames()[4], kRecipeNoCode, QStringLiteral("使用外制动电阻制动"),
                                   QStringLiteral("1"));
            ASSERT_TRUE(SettleWindow(wizard));
            audit.Walk(wizard, where + QStringLiteral(" overview"));
        }
    }

    if (part == WalkPart::Dialogs) {
        popups.m_where = QStringLiteral("settings");
        {
            CDlgSysSet settings(&frame);
            settings.Create(&frame);
            settings.show();
            ASSERT_TRUE(SettleWindow(&settings));
            for (int i = 0; i < settings.m_sheet->count(); ++i) {
                settings.m_sheet->setCurrentIndex(i);
                ASSERT_TRUE(SettleWindow(&settings)) << i;
                audit.Walk(&settings, QStringLiteral("settings page ") + QString::number(i));
            }
            settings.DestroyWindow();
        }

        popups.m_where = QStringLiteral("dialogs");
        LookAtDialog<CDlgCommSetting>(audit, frame, QStringLiteral("comm settings"));
        LookAtDialog<CDlgNew>(audit, frame, QStringLiteral("new project"));
        LookAtDialog<CDlgUserParamSet>(audit, frame, QStringLiteral("custom group"));
        LookAtDialog<CDlgShowTip>(audit, frame, QStringLiteral("tip"));
        LookAtDialog<CDlgScopeSet>(audit, frame, QStringLiteral("scope set"));
        LookAtDialog<CDlgSocpeParam>(audit, frame, QStringLiteral("scope parameters"));
        LookAtDialog<CDlgHistoryData>(audit, frame, QStringLiteral("history"));
        LookAtDialog<CNewScopeContiPathDlg>(audit, frame, QStringLiteral("recording folder"));
        LookAtDialog<CDlgParamAddToUser>(audit, frame, QStringLiteral("add to custom"));
        LookAtDialog<CDlgParamCompareSelect>(audit, frame, QStringLiteral("compare select"));
        LookAtDialog<CDlgParamUploadList>(audit, frame, QStringLiteral("upload list"));
        LookAtDialog<CDlgGridCtrlTableStyle>(audit, frame, QStringLiteral("table style"));
        // The analysis page's notch dialog, its buttons and list included.
        LookAtDialog<CSetXBQ>(audit, frame, QStringLiteral("notch filters"));
    }

    if (part == WalkPart::Messages)
        WalkMessages(audit, popups, frame);

    for (const auto &call : m_ui->Calls()) {
        audit.CheckText(call.text, QStringLiteral("box text"));
        audit.CheckText(call.caption, QStringLiteral("box caption"));
        audit.CheckText(call.alert.text, QStringLiteral("alert text"));
        audit.CheckText(call.alert.caption, QStringLiteral("alert caption"));
        audit.CheckText(call.file.title, QStringLiteral("file dialog title"));
        audit.CheckText(call.file.filter, QStringLiteral("file dialog filter"));
    }
    platform::SetMainWindow(nullptr);

    std::printf("%s %s: %d menus, %d modal dialogs, %zu box, alert and file dialog calls looked at\n",
                Lang().name, std::get<1>(GetParam()).name, popups.m_menus, popups.m_dialogs, m_ui->Calls().size());
    if (part == WalkPart::Frame || part == WalkPart::PagesA) {
        EXPECT_GT(popups.m_menus, 0);
    }
    EXPECT_TRUE(audit.Findings().isEmpty()) << audit.Findings().size() << " findings:\n"
                                            << audit.Findings().join(QLatin1Char('\n')).toStdString();
}

void ScreenTextWalk::WalkMessages(ScreenTextAudit &audit, walk::PopupCatcher &popups, CMainFrame &frame)
{
    CKorvaneView *view = frame.GetActiveView();
    // The parameter table: the tips of its filter buttons.
    popups.m_where = QStringLiteral("parameter table");
    view->ShowPage(kParamsPageId);
    ASSERT_TRUE(SettleWindow(view));
    auto *params = dynamic_cast<CDlgParams *>(view->CurrentPage());
    ASSERT_NE(params, nullptr);
    CDlgBCGGrid *table = params->Grid();
    for (int c = 0; c < table->GetGrid()->GetColumnCount(); ++c)
        audit.CheckText(table->GetGrid()->GetHeaderMenuButtonTooltip(c), QStringLiteral("filter button tip"));

    // A table too long to filter, and one with too many values to list: their boxes.
    const auto told = [&](std::size_t before, std::size_t more, const char *what) {
        EXPECT_EQ(m_ui->Calls().size(), before + more) << what;
    };
    {
        const std::size_t before = m_ui->Calls().size();
        CQLBCGGridCtrl grid(&frame);
        grid.InsertColumn(0, QStringLiteral("x"), 80);
        for (int i = 0; i <= kGridFilterLimit; ++i)
            grid.AddRow(grid.CreateRow(1), false);
        grid.OnHeaderMenuButtonClick(0, QRect());
        QStringList many;
        for (int i = 0; i <= kGridFilterLimit; ++i)
            many.append(QString::number(i));
        grid.RemoveAll();
        grid.AddRow(grid.CreateRow(1), true);
        grid.SetColumnFilterValues(0, &many);
        grid.OnHeaderMenuButtonClick(0, QRect());
        told(before, 2, "the filter limits' boxes");
    }

    // The style editor of the parameter table: its sort-key menu, the alert of a column that
    // cannot be sorted, the alert of a reset.
    {
        popups.m_where = QStringLiteral("table style");
        CDlgGridCtrlTableStyle style;
        style.SetTableAttribute(table->m_strTableId, table->m_tableAttr);
        style.setParent(&frame, Qt::Dialog);
        style.Create(&frame);
        style.show();
        ASSERT_TRUE(SettleWindow(&style));
        ASSERT_GT(style.m_pStyleGrid->GetGrid()->GetRowCount(), 0);
        QLGridCellNotify hit;
        hit.nRow = 0;
        hit.nColumn = 0;
        const int menus = popups.m_menus;
        style.OnGridCellRClick(0, reinterpret_cast<LPARAM>(&hit));
        EXPECT_EQ(popups.m_menus, menus + 1) << "the sort-key menu";
        const std::size_t before = m_ui->Calls().size();
        QString first;
        style.m_pStyleGrid->GetRowCellText(first, 0, QStringLiteral("strColID"));
        style.m_setUnsortableFieldIDs.insert(first);
        style.m_pStyleGrid->SelectRow(0);
        style.OnSetMainSortField();
        style.OnBnClickedInitUserStyle();
        told(before, 2, "the style editor's alerts");
        style.DestroyWindow();
    }

    // The oscilloscope: a capture's parameters used before the parameter tab was opened, and a
    // stop without the link.
    {
        popups.m_where = QStringLiteral("oscilloscope");
        CScopeChannels channels;
        channels.ResetLive();
        channels.m_ch[0].AppendFromArray(std::vector<double>{1, 2, 3, 4});
        QList<CDBDataParameter> group;
        for (const auto &code : {QStringLiteral("P0203"), QStringLiteral("P0206")}) {
            CDBDataParameter p;
            p.sNum = code;
            p.sName = code;
            p.iCurValue = 1;
            group.append(p);
        }
        const QString capture = GetHistoryDataDir() + QStringLiteral("/20300101_000000.csv");
        ASSERT_TRUE(SaveWaveFile(capture, 1, channels, *CScopeSettings::GetInstance(), group));
        view->ShowPage(kScopePageId);
        ASSERT_TRUE(SettleWindow(view));
        auto *scope = dynamic_cast<CDlgScope *>(view->CurrentPage());
        ASSERT_NE(scope, nullptr);
        scope->Docker()->SelectTab(CDlgScopeDocker::kTabHistory);
        ASSERT_TRUE(SettleWindow(scope));
        CDlgHistoryData &history = scope->Docker()->HistoryPage();
        CBCGPGridCtrlEx *files = history.FileList();
        int row = -1;
        for (int r = 0; r < files->GetRowCount() && row < 0; ++r)
            if (files->GetRow(r)->GetItem(0)->GetValue().toString() == QFileInfo(capture).fileName())
                row = r;
        ASSERT_GE(row, 0);
        files->SetCurSel(platform::GridItemID{row, 0});
        Pump(2000, [] { return false; });
        const std::size_t before = m_ui->Calls().size();
        history.ApplyButton()->click();
        m_sys->m_bConnected = FALSE;
        scope->StopSampling();
        m_sys->m_bConnected = TRUE;
        told(before, 2, "the history's and the stop's boxes");
        scope->Docker()->SelectTab(CDlgScopeDocker::kTabSampling);
    }

    // The fault page's history read from a drive that does not answer.
    {
        popups.m_where = QStringLiteral("faults");
        constexpr int kFaultPageId = 11;
        view->ShowPage(kFaultPageId);
        ASSERT_TRUE(SettleWindow(view));
        auto *faults = dynamic_cast<CDlgFaultManagement *>(view->CurrentPage());
        ASSERT_NE(faults, nullptr);
        ASSERT_TRUE(Pump(10000, [&] { return !faults->IsBusy(); }));
        SimDrive::Fault silent;
        silent.kind = SimDrive::FaultKind::Silence;
        silent.persistent = true;
        m_sim.InjectFault(silent);
        const std::size_t calls = m_ui->Calls().size();
        faults->HistoryBox()->click();
        EXPECT_TRUE(Pump(20000, [&] { return m_ui->Calls().size() > calls && !faults->IsBusy(); }))
            << "the failed read is told";
        m_sim.ClearFaults();
    }

    // The frequency-response charts of an opened result: the names of their axes.
    {
        popups.m_where = QStringLiteral("frequency response");
        const QString file = m_tmp.filePath(QStringLiteral("result.msf"));
        ASSERT_TRUE(walk::WriteAnalysisResult(file));
        constexpr int kAnalysisPageId = 12;
        view->ShowPage(kAnalysisPageId);
        ASSERT_TRUE(SettleWindow(view));
        auto *analysis = dynamic_cast<DlgAidAnalyse *>(view->CurrentPage());
        ASSERT_NE(analysis, nullptr);
        m_ui->PushFile(file);
        analysis->WindowProc(WM_COMMAND, DlgAidAnalyse::ID_OPEN, 0);
        ASSERT_TRUE(SettleWindow(analysis));
        int curves = 0;
        for (CLHBGraph *chart : {analysis->GainChart(), analysis->PhaseChart()}) {
            for (int i = 0; i < chart->CurveCount(); ++i, ++curves) {
                audit.CheckText(chart->Curve(i)->GetXUnit(), QStringLiteral("chart axis name"));
                audit.CheckText(chart->Curve(i)->GetYUnit(), QStringLiteral("chart axis name"));
            }
        }
        EXPECT_GT(curves, 0);
        audit.Walk(analysis, QStringLiteral("frequency response with a result"));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenTextWalk,
                         ::testing::Combine(
                             ::testing::Values(LanguageCase{"English", CLanguageConf::kEnglish, "english_US.ini",
                                                            ScreenTextAudit::Language::English},
                                               LanguageCase{"Traditional", CLanguageConf::kTraditional,
                                                            "chinese_T.ini", ScreenTextAudit::Language::Traditional},
                                               LanguageCase{"Simplified", CLanguageConf::kSimplified,
                                                            "chinese_S.ini", ScreenTextAudit::Language::Simplified}),
                             ::testing::Values(WalkPartCase{"Frame", WalkPart::Frame},
                                               WalkPartCase{"PagesA", WalkPart::PagesA},
                                               WalkPartCase{"PagesB", WalkPart::PagesB},
                                               WalkPartCase{"Wizard", WalkPart::Wizard},
                                               WalkPartCase{"Dialogs", WalkPart::Dialogs},
                                               WalkPartCase{"Messages", WalkPart::Messages})),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A grid's cell is cut when its text, or an option its list offers, is wider than the room the
// cell gives its text: a column one pixel narrower than its longest text is found, one as wide
// as the grid says the column needs is not.
TEST(ScreenTextAuditRule, GridCellsAndTheirOptionsFitTheirColumn)
{
    const QString shown = QStringLiteral("Active when input ON");
    const QString longer = QStringLiteral("Active when input OFF, the longest choice");
    struct Case
    {
        const char *name;
        bool option;      // the longer text is only offered by the cell's list
        bool checkBoxes;  // the column also holds the row's check box
        int narrower;     // pixels short of the width the column needs
        bool found;
    } const cases[] = {
        {"a shown text, whole", false, false, 0, false},
        {"a shown text, a pixel short", false, false, 1, true},
        {"an option, whole", true, false, 0, false},
        {"an option, a pixel short", true, false, 1, true},
        {"beside the row's check box, whole", true, true, 0, false},
        {"beside the row's check box, a pixel short", true, true, 1, true},
    };
    for (const Case &c : cases) {
        platform::GridCtrl grid;
        grid.InsertColumn(0, QStringLiteral("Mode"), 40);
        grid.EnableCheckBoxes(c.checkBoxes);
        platform::GridRow *row = grid.CreateRow(1);
        auto *item = new platform::GridItem(c.option ? shown : longer);
        if (c.option) {
            item->AddOption(shown);
            item->AddOption(longer);
        }
        row->ReplaceItem(0, item);
        grid.AddRow(row, false);
        const int need = grid.ColumnWidthShowingCells(0);
        EXPECT_GT(need, QFontMetrics(grid.GetGridFont()).horizontalAdvance(longer)) << c.name;
        grid.SetColumnWidth(0, need - c.narrower);
        grid.resize(600, 200);
        grid.show();
        ScreenTextAudit audit(ScreenTextAudit::Language::English);
        audit.Walk(&grid, QStringLiteral("grid"));
        EXPECT_EQ(audit.Findings().size(), c.found ? 1 : 0) << c.name << ": " << audit.Findings().join(QLatin1Char('\n')).toStdString();
        if (c.found && !audit.Findings().isEmpty()) {
            EXPECT_TRUE(audit.Findings().front().contains(longer)) << c.name;
        }
    }
}

TEST(ScreenTextAuditRule, SimplifiedOnlyCharactersAndEnglish)
{
    using L = ScreenTextAudit::Language;
    // Simplified forms are wrong in traditional Chinese, their traditional forms and the
    // characters both write are not.
    for (char32_t c : {U'参', U'设', U'数', U'门', U'电'})
        EXPECT_TRUE(ScreenTextAudit::WrongCharacter(L::Traditional, c)) << std::uint32_t(c);
    for (char32_t c : {U'參', U'設', U'數', U'門', U'電', U'伺', U'服', U'A', U'1'})
        EXPECT_FALSE(ScreenTextAudit::WrongCharacter(L::Traditional, c)) << std::uint32_t(c);
    for (char32_t c : {U'参', U'參', U'：', U'【', U'。'})
        EXPECT_TRUE(ScreenTextAudit::WrongCharacter(L::English, c)) << std::uint32_t(c);
    for (char32_t c : {U'A', U'Ω', U'℃', U'µ', U'-'})
        EXPECT_FALSE(ScreenTextAudit::WrongCharacter(L::English, c)) << std::uint32_t(c);
}

}
