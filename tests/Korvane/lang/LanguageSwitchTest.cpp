// The language as a user switches it: the program starts in its default language with every
// page made, the settings sheet (opened by the toolbar's command) is set to another language and
// applied, and the program is walked at once and again after a restart of the application
// object: every visible text must be of the new language and fit, including the communication
// dialog, the oscilloscope's source lists and channel dialog, a box from the language file and
// Qt's own standard buttons.
#include "WalkSupport.h"

#include "support/FirstLast.h"
#include "support/GridPick.h"
#include "support/MenuDriver.h"
#include "support/ModalBox.h"
#include "support/ProgramSession.h"
#include "support/UserInput.h"

#include "DlgSetLanguage.h"
#include "DlgSysSet.h"
#include "KorvaneApp.h"
#include "KorvaneView.h"
#include "LangText.h"
#include "MainFrame.h"
#include "PageIds.h"
#include "SimDrive.h"
#include "SimSettings.h"
#include "Wnds/auxFunction/DlgAidAnalyse.h"
#include "Wnds/auxFunction/DlgAidAnalyzeDocker.h"
#include "Wnds/auxFunction/DlgAidInertia.h"
#include "Wnds/auxFunction/SetXBQ.h"
#include "controls/ListCtrlUsabilityJog.h"
#include "SYSPARAM/SysParam.h"
#include "grid/DlgBCGGrid.h"
#include "grid/DlgGridCtrlTableStyle.h"
#include "grid/GridCtrlTableAttributeOp.h"
#include "grid/QLBCGGridCtrl.h"
#include "Wnds/auxFunction/DlgStatusData.h"
#include "controls/LHBGraph.h"
#include "Wnds/Controls/DlgPositionCtrl.h"
#include "Wnds/Params/DlgParamNote.h"
#include "Wnds/Params/DlgParams.h"
#include "Wnds/scope/DISelecDlg.h"
#include "Wnds/scope/DlgScope.h"
#include "Wnds/scope/ScopeSettings.h"
#include "Wnds/scope/DlgScopeChsel.h"
#include "Wnds/scope/DlgSocpeParam.h"
#include "Wnds/scope/VScope.h"
#include "Wnds/DiDo/DiDoGrid.h"
#include "Wnds/DiDo/DlgDiDoMonitor.h"
#include "Wnds/DiDo/DlgDiDoSet.h"
#include "Wnds/DiDo/DlgDiShowSet.h"
#include "controls/MiniGridCtrl.h"
#include "EmergencyReach.h"
#include "Wnds/scope/WaveFile.h"
#include "database/DbServices.h"
#include "platform/ControlId.h"
#include "platform/IniFile.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QRadioButton>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <map>
#include <vector>
#include <tuple>
#include <set>

namespace {

using walk::PopupCatcher;
using walk::Pump;

struct SwitchCase
{
    const char *name;
    unsigned number;
    const char *stored;  // the name "config/setting.ini" keeps
    ScreenTextAudit::Language rule;
};

void PrintTo(const SwitchCase &c, std::ostream *os) { *os << c.name; }

constexpr int kBaud = 115200;

class LanguageSwitch : public ::testing::TestWithParam<SwitchCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.IsValid());
        SetDbProgramDir(m_program.Bin(QString()));
        ASSERT_TRUE(StartSeededSim(m_sim));
        m_sim.SetBaud(kBaud);
        ASSERT_TRUE(platform::IniFile::WriteString(m_program.Bin("config/config.ini"), "SerialPort", "ComBaud",
                                                   QString::number(kBaud)));
        qputenv("KORVANE_DEVICE", QByteArray::fromStdString(m_sim.SlavePath()));
    }
    void TearDown() override
    {
        qunsetenv("KORVANE_DEVICE");
        m_sim.Stop();
        SetDbProgramDir(QString());
    }

    static CMainFrame *Start(CKorvaneApp &app)
    {
        CMainFrame *frame = session::Start(app, 1400, 860);
        if (frame)
            SettleWindow(frame);
        return frame;
    }

    // Every page of the page table once, so that each is made (and left) before the switch.
    static void MakeEveryPage(CMainFrame &frame)
    {
        ScreenTextAudit ignored(ScreenTextAudit::Language::Simplified);
        PopupCatcher closer(ignored);
        CKorvaneView *view = frame.GetActiveView();
        for (int id : walk::PageIds()) {
            view->ShowPage(id);
            SettleWindow(view);
        }
        view->ShowPage(kParamsPageId);
        SettleWindow(&frame);
    }

    // Qt's own buttons of a real question box, in the program's language.
    static QStringList StandardButtonTexts(QWidget *parent)
    {
        QStringList texts;
        WhenModalUp<QMessageBox> user("the question box", [&](QMessageBox &box) {
            for (QAbstractButton *b : box.buttons())
                texts << b->text();
            box.reject();
        });
        platform::QtUiServices().MessageBox(QStringLiteral("?"), QString(), MB_YESNOCANCEL, parent);
        return texts;
    }

    void Walk(CKorvaneApp &app, CMainFrame &frame, const QString &when)
    {
        ScreenTextAudit audit(GetParam().rule);
        static const QRegularExpression data(QStringLiteral("^[-+0-9A-Fa-fx.,:;%/ ()*=_<>|]*$"));
        static const QStringList ownNames = {QStringLiteral("简体中文"), QStringLiteral("繁體中文")};
        audit.m_isData = [](const QString &text) { return data.match(text).hasMatch() || ownNames.contains(text); };
        audit.m_dataNames << QString::fromUtf8(kScopeGroupName);

        // Qt's standard buttons first, before the catcher would close their box.
        const QStringList buttons = StandardButtonTexts(&frame);
        EXPECT_EQ(buttons.size(), 3) << when.toStdString();
        for (const QString &b : buttons) {
            audit.CheckText(b, when + QStringLiteral(" standard button"));
            if (GetParam().number != CLanguageConf::kEnglish) {
                EXPECT_FALSE(b.contains(QStringLiteral("Yes")) || b.contains(QStringLiteral("Cancel")))
                    << when.toStdString() << ": Qt's button " << b.toStdString() << " is not translated";
            }
        }

        PopupCatcher popups(audit);
        popups.m_where = when + QStringLiteral(" frame");
        audit.Walk(&frame, popups.m_where);
        CKorvaneView *view = frame.GetActiveView();
        for (int id : walk::PageIds()) {
            const QString where = when + QStringLiteral(" page ") + QString::number(id);
            popups.m_where = where;
            view->ShowPage(id);
            EXPECT_TRUE(SettleWindow(view)) << where.toStdString();
            CDialogExMid *page = view->CurrentPage();
            ASSERT_NE(page, nullptr) << where.toStdString();
            audit.Walk(page, where);
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, page->rect().center(),
                                        page->mapToGlobal(page->rect().center()));
            QApplication::sendEvent(page, &menuEvent);
            // A box whose text comes from the language file: the inertia page asked to turn
            // while its servo is off.
            if (auto *inertia = qobject_cast<CDlgAidInertia *>(page)) {
                m_ui->ClearCalls();
                platform::SendMessage(inertia, UM_BUTTON_PRESSED, CDlgAidInertia::IDC_FORWARD);
                platform::SendMessage(inertia, UM_BUTTON_RELEASED, CDlgAidInertia::IDC_FORWARD);
                Pump(2000, [&] { return !m_ui->Calls().empty(); });
                ASSERT_FALSE(m_ui->Calls().empty()) << where.toStdString();
                EXPECT_EQ(FirstOf(m_ui->Calls()).text, LoadLangString(QStringLiteral("IDS_NewInertiaIdentifyDlg_11")));
                m_boxTexts.push_back(FirstOf(m_ui->Calls()).text);
            }
        }
        view->ShowPage(kParamsPageId);

        // The communication dialog, as the toolbar's connect command opens it.
        popups.m_where = when + QStringLiteral(" communication dialog");
        app.ShowCommSettings();
        // The oscilloscope's channel dialog.
        {
            DlgScopeChsel chsel;
            chsel.setParent(&frame, Qt::Dialog);
            chsel.Create(&frame);
            chsel.show();
            EXPECT_TRUE(SettleWindow(&chsel));
            audit.Walk(&chsel, when + QStringLiteral(" channel dialog"));
            chsel.DestroyWindow();
        }
        EXPECT_GE(popups.m_dialogs, 1) << "the communication dialog was not looked at";

        for (const auto &call : m_ui->Calls()) {
            audit.CheckText(call.text, when + QStringLiteral(" box text"));
            audit.CheckText(call.caption, when + QStringLiteral(" box caption"));
        }
        for (const QString &t : m_boxTexts)
            audit.CheckText(t, when + QStringLiteral(" language-file box"));
        EXPECT_TRUE(audit.Findings().isEmpty()) << when.toStdString() << ": " << audit.Findings().size()
                                                << " findings:\n"
                                                << audit.Findings().join(QLatin1Char('\n')).toStdString();
    }

    ProgramDirCopy m_program{true};
    SimDrive m_sim;
    std::shared_ptr<platform::ScriptedUiServices> m_ui = std::make_shared<platform::ScriptedUiServices>();
    platform::ScopedUiServices m_uiScope{m_ui};
    std::vector<QString> m_boxTexts;
};

TEST_P(LanguageSwitch, TheSheetsChoiceReachesEveryTextAtOnceAndAfterARestart)
{
    {
        CKorvaneApp app;
        CMainFrame *frame = Start(app);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(CLanguageConf::GetTheOne()->Get(), CLanguageConf::kSimplified);
        MakeEveryPage(*frame);
        ASSERT_TRUE(session::ApplyLanguage(*frame, GetParam().number));
        EXPECT_EQ(CLanguageConf::GetTheOne()->Get(), GetParam().number);
        Walk(app, *frame, QStringLiteral("switched"));
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    // One choice, kept in both stores.
    EXPECT_EQ(platform::IniFile::GetInt(m_program.Bin("config/LangConf.ini"), "Language", "Current", -1),
              int(GetParam().number));
    EXPECT_EQ(platform::IniFile::GetString(m_program.Bin("config/setting.ini"), "Setting", "Language"),
              QString::fromLatin1(GetParam().stored));
    {
        CKorvaneApp app;
        CMainFrame *frame = Start(app);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(CLanguageConf::GetTheOne()->Get(), GetParam().number);
        Walk(app, *frame, QStringLiteral("restarted"));
        EXPECT_EQ(app.ExitInstance(), 0);
    }
}

// Right-clicks the table's header over `column`, opens `popup` of its menu with the keyboard and
// chooses `item` there, as a user does. False when the menu or an item was not there.
bool ChooseInHeaderMenu(CDlgBCGGrid &table, int column, const char *popup, const char *item)
{
    QHeaderView *header = table.GetGrid()->View(1)->horizontalHeader();
    const QPoint over(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 4);
    bool chosen = false;
    const bool opened = menus::WithMenuAfter([&] { QTest::mouseClick(header->viewport(), Qt::RightButton, {}, over); },
                                             [&](QMenu &menu) {
                                                 chosen = menus::ChooseInPopup(menu, QString::fromUtf8(popup),
                                                                               QString::fromUtf8(item));
                                             });
    return opened && chosen;
}

// A page of the page table, shown and settled; null when the page shown is not a `Page`.
template <class Page>
Page *ShowPageAs(CKorvaneView &view, int id)
{
    view.ShowPage(id);
    auto *page = qobject_cast<Page *>(view.CurrentPage());
    if (page)
        SettleWindow(page);
    return page;
}

CDlgParams *ShowParams(CKorvaneView &view)
{
    return ShowPageAs<CDlgParams>(view, kParamsPageId);
}

// A switch changes texts and nothing else: with the data monitor running on ticked rows and a
// parameter picked on the parameter page, a switch to the language and back keeps the ticks,
// the rows shown, the registers the drive is asked for, the picked row and the detail pane's
// parameter; every row name is in the new language at once.
TEST_P(LanguageSwitch, ASwitchKeepsTicksSelectionAndTheMonitoredRegisters)
{
    CKorvaneApp app;
    CMainFrame *frame = Start(app);
    ASSERT_NE(frame, nullptr);
    CKorvaneView *view = frame->GetActiveView();

    // The parameter page: a row picked as a click picks it.
    CDlgParams *params = ShowParams(*view);
    ASSERT_NE(params, nullptr);
    const QString picked = QStringLiteral("P0203");
    const int pickedRow = params->FindRowByCode(picked);
    ASSERT_GE(pickedRow, 0);
    const int valueCol = params->Grid()->m_mapFieldToCol.at(QStringLiteral("IDS_ParaView_3"));
    CQLBCGGridCtrl *paramGrid = params->Grid()->GetGrid();
    paramGrid->EnsureVisible(pickedRow);
    QCoreApplication::processEvents();
    const QRect pickedCell = paramGrid->GetItemRect(platform::GridItemID{pickedRow, valueCol});
    ASSERT_FALSE(pickedCell.isEmpty());
    user_input::ClickAt(paramGrid, pickedCell.center());
    ASSERT_NE(params->Note()->Parameter(), nullptr);
    ASSERT_EQ(params->Note()->Parameter()->sNum, picked);

    // The data monitor: two rows ticked by their boxes, then Start.
    const int monitorId = 6;
    auto *monitor = ShowPageAs<CDlgStatusData>(*view, monitorId);
    ASSERT_NE(monitor, nullptr);
    CQLBCGGridCtrl *grid = monitor->Grid()->GetGrid();
    ASSERT_GE(grid->GetRowCount(), 6);
    // Each box sits left of its row's first shown value.
    for (int r : {1, 4}) {
        const QRect first = grid->GetItemRect(platform::GridItemID{r, grid->GetFirstDisplayColumn()});
        ASSERT_FALSE(first.isEmpty());
        user_input::ClickAt(grid, QPoint(first.left() - 8, first.center().y()));
        ASSERT_TRUE(grid->GetRow(r)->GetCheck()) << "row " << r;
    }
    monitor->StartButton()->click();
    // What is shown and read, by code: the rows, their ticks and names, the registers asked for.
    const auto rows = [&] {
        std::vector<std::tuple<QString, bool, QString>> out;
        for (int r = 0; r < grid->GetRowCount(); ++r) {
            QString code, name;
            monitor->Grid()->GetRowCellText(code, r, QStringLiteral("XML_STATUS_DATA_CTL_FUNC_NUM"));
            monitor->Grid()->GetRowCellText(name, r, QStringLiteral("XML_STATUS_DATA_CTL_FUNC_NUM_NAME"));
            out.emplace_back(code, grid->GetRow(r)->GetCheck(), name);
        }
        return out;
    };
    // Every register the monitor asks for in its rounds (the group's, as it reads them all), and
    // the variables its charts follow.
    QList<CDBDataParameter> group;
    ASSERT_TRUE(GetSysParam()->AppendGroupParameters(QStringLiteral("P09"), group));
    const auto monitoredRegisters = [&] {
        m_sim.ClearRequests();
        std::set<int> regs;
        // Two whole rounds.
        Pump(20000, [&] {
            regs.clear();
            int reads = 0;
            for (const SimDrive::Request &q : m_sim.Requests())
                if (q.bytes.size() >= 4 && q.bytes[1] == 0x23 && q.bytes[2] == 0x09) {
                    regs.insert((q.bytes[2] << 8) | q.bytes[3]);
                    ++reads;
                }
            return reads >= 2 * int(group.size());
        });
        return regs;
    };
    const auto charted = [&] {
        std::vector<int> chosen;
        for (int k = 0; k < 4; ++k)
            chosen.push_back(monitor->Combo(k)->currentIndex());
        return chosen;
    };
    const std::vector<int> chartedBefore = charted();
    const auto before = rows();
    ASSERT_EQ(before.size(), 2u) << "monitoring shows the ticked rows only";
    ASSERT_EQ(params->Grid()->GetGrid()->GetCurSelItemID().m_nRow, pickedRow) << "picked before the switch";
    const std::set<int> readBefore = monitoredRegisters();
    ASSERT_FALSE(readBefore.empty());

    for (const unsigned language : {GetParam().number, unsigned(CLanguageConf::kSimplified)}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(session::ApplyLanguage(*frame, language));
        const auto after = rows();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(std::get<0>(after[i]), std::get<0>(before[i]));
            EXPECT_TRUE(std::get<1>(after[i])) << "the tick stays";
            CDBDataParameter record;
            ASSERT_TRUE(GetSysParam()->FindParamByCode(std::get<0>(after[i]), &record));
            EXPECT_EQ(std::get<2>(after[i]), TrText(record.sName)) << "the name in the new language";
        }
        EXPECT_EQ(monitoredRegisters(), readBefore);
        EXPECT_EQ(charted(), chartedBefore);
        // Each shown row's value is its own register's: a value set in the drive under the last
        // row's register shows in that row, and in no other.
        {
            const QString code = std::get<0>(after.back());
            CDBDataParameter record;
            ASSERT_TRUE(GetSysParam()->FindParamByCode(code, &record));
            const int mark = language == CLanguageConf::kSimplified ? 1234 : 4321;
            m_sim.SetRegister(std::uint16_t(record.dwAddress), std::uint16_t(mark));
            const auto value = [&](int row) {
                QString text;
                monitor->Grid()->GetRowCellText(text, row, QStringLiteral("XML_STATUS_DATA_CTL_CUR_VALUE"));
                return text;
            };
            const int last = grid->GetRowCount() - 1;
            EXPECT_TRUE(Pump(10000, [&] { return value(last) == QString::number(mark); }))
                << code.toStdString() << " shows " << value(last).toStdString();
            for (int r = 0; r < last; ++r)
                EXPECT_NE(value(r), QString::number(mark)) << "row " << r;
        }
        ASSERT_NE(params->Note()->Parameter(), nullptr);
        EXPECT_EQ(params->Note()->Parameter()->sNum, picked) << "the detail pane keeps its parameter";
        const platform::GridItemID cur = params->Grid()->GetGrid()->GetCurSelItemID();
        ASSERT_GE(cur.m_nRow, 0);
        EXPECT_EQ(params->RecordOfRow(cur.m_nRow)->sNum, picked) << "the picked row stays picked";
    }
    monitor->StopButton()->click();
    EXPECT_EQ(app.ExitInstance(), 0);
}

// The totals a user set up in simplified Chinese (a count under the names, an average under the
// values, the totals bar on) read in the chosen language at once after the switch, with the same
// figures, and in simplified Chinese again after switching back.
TEST_P(LanguageSwitch, TheTotalsRowReadsInTheChosenLanguage)
{
    CKorvaneApp app;
    CMainFrame *frame = Start(app);
    ASSERT_NE(frame, nullptr);
    CDlgParams *params = ShowParams(*frame->GetActiveView());
    ASSERT_NE(params, nullptr);
    CDlgBCGGrid &table = *params->Grid();
    const auto col = [&](const char *field) { return table.m_mapFieldToCol.at(QString::fromLatin1(field)); };
    ASSERT_TRUE(ChooseInHeaderMenu(table, col("IDS_ParaView_2"), "其他", "合计栏"));
    ASSERT_TRUE(ChooseInHeaderMenu(table, col("IDS_ParaView_2"), "合计", "计数"));
    ASSERT_TRUE(ChooseInHeaderMenu(table, col("IDS_ParaView_3"), "合计", "求平均值"));
    const auto sums = [&] {
        const auto &info = table.GetGrid()->GetColumnsInfo();
        return std::make_pair(info.GetColumnSumText(col("IDS_ParaView_2")), info.GetColumnSumText(col("IDS_ParaView_3")));
    };
    const auto [countBefore, averageBefore] = sums();
    ASSERT_TRUE(countBefore.startsWith(QString::fromUtf8("计数="))) << countBefore.toStdString();
    ASSERT_TRUE(averageBefore.startsWith(QString::fromUtf8("平均="))) << averageBefore.toStdString();
    const QString count = countBefore.mid(3), average = averageBefore.mid(3);
    // Three rows ticked by their boxes: the first shown column's total says so.
    CQLBCGGridCtrl *grid = table.GetGrid();
    for (int r : {0, 1, 2}) {
        const QRect first = grid->GetItemRect(platform::GridItemID{r, grid->GetFirstDisplayColumn()});
        ASSERT_FALSE(first.isEmpty());
        user_input::ClickAt(grid, QPoint(first.left() - 8, first.center().y()));
        ASSERT_TRUE(grid->GetRow(r)->GetCheck()) << "row " << r;
    }
    const int markColumn = FirstOf(grid->GetColumnOrderArray());
    const auto mark = [&] { return table.GetGrid()->GetColumnsInfo().GetColumnSumText(markColumn); };
    ASSERT_TRUE(mark().startsWith(QString::fromUtf8("选中(3)"))) << mark().toStdString();
    const QString unmarked = mark().mid(mark().indexOf(QLatin1Char(')')) + 2);

    const struct
    {
        unsigned language;
        const char *count;
        const char *average;
        const char *ticked;
    } texts[] = {
        {CLanguageConf::kEnglish, "Count=", "Average=", "Selected (3)"},
        {CLanguageConf::kTraditional, "計數=", "平均=", "選取(3)"},
        {CLanguageConf::kSimplified, "计数=", "平均=", "选中(3)"},
    };
    for (const unsigned language : {GetParam().number, unsigned(CLanguageConf::kSimplified)}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(session::ApplyLanguage(*frame, language));
        for (const auto &t : texts) {
            if (t.language != language)
                continue;
            const auto [countText, averageText] = sums();
            EXPECT_TRUE(countText.endsWith(QString::fromUtf8(t.count) + count)) << countText.toStdString();
            EXPECT_TRUE(averageText.endsWith(QString::fromUtf8(t.average) + average)) << averageText.toStdString();
            EXPECT_TRUE(mark().startsWith(QString::fromUtf8(t.ticked))) << mark().toStdString();
            EXPECT_TRUE(mark().endsWith(unmarked)) << mark().toStdString();
        }
    }
    EXPECT_EQ(app.ExitInstance(), 0);
}

// The style editor opened from the parameter table's header in the chosen language and left
// with its OK: it fits a 1280-pixel screen, the file keeps the captions it had (not the ones
// shown at the time), and back in simplified Chinese every caption reads as it did before.
TEST_P(LanguageSwitch, TheStyleEditorsOkStoresNoCaptionOfTheLanguageShown)
{
    CKorvaneApp app;
    CMainFrame *frame = Start(app);
    ASSERT_NE(frame, nullptr);
    CDlgParams *params = ShowParams(*frame->GetActiveView());
    ASSERT_NE(params, nullptr);
    CDlgBCGGrid &table = *params->Grid();
    // By field: the editor's OK may renumber the columns (hidden ones go last).
    const auto shown = [&] {
        std::map<QString, QString> names;
        for (int c = 0; c < table.GetGrid()->GetColumnCount(); ++c)
            names[table.GetColumnFieldId(c)] = table.GetGrid()->GetColumnName(c);
        return names;
    };
    const auto stored = [&] {
        CGridTableAttribute attr;
        CGridCtrlTableAttributeOp::GetInstance()->GetTableAttribute(QStringLiteral("XML_Params"), attr);
        std::map<QString, QString> captions;
        for (const auto &[id, col] : attr.m_mapColumns)
            captions[id] = col.strColShowName;
        return captions;
    };
    const std::map<QString, QString> simplified = shown();
    const std::map<QString, QString> storedBefore = stored();
    ASSERT_FALSE(storedBefore.empty());

    ASSERT_TRUE(session::ApplyLanguage(*frame, GetParam().number));
    const std::map<QString, QString> translated = shown();
    ASSERT_NE(translated, simplified) << "the captions follow the language";

    // Two rows ticked by their boxes and one picked, as clicks do it: the editor's OK keeps them.
    CQLBCGGridCtrl *grid = table.GetGrid();
    for (int r : {1, 4})
        grid->OnRowCheckBoxClick(grid->GetRow(r));
    const int valueCol = table.m_mapFieldToCol.at(QStringLiteral("IDS_ParaView_3"));
    grid->SetCurSel(platform::GridItemID{3, valueCol});
    const auto ticks = [&] {
        std::vector<int> on;
        for (int r = 0; r < grid->GetRowCount(); ++r)
            if (grid->GetRow(r)->GetCheck())
                on.push_back(r);
        return on;
    };
    ASSERT_EQ(ticks(), (std::vector<int>{1, 4}));
    const QString pickedCode = params->RecordOfRow(3)->sNum;

    int editorWidth = 0;
    bool okClicked = false;
    QTimer pressOk;
    pressOk.setInterval(20);
    QObject::connect(&pressOk, &QTimer::timeout, [&] {
        auto *editor = qobject_cast<CDlgGridCtrlTableStyle *>(QApplication::activeModalWidget());
        if (!editor)
            return;
        pressOk.stop();
        editorWidth = editor->frameGeometry().width();
        if (auto *ok = qobject_cast<QPushButton *>(platform::FindCtrl(editor, 1))) {
            ok->click();
            okClicked = true;
        }
    });
    const int column = table.m_mapFieldToCol.at(QStringLiteral("IDS_ParaView_3"));
    QHeaderView *header = table.GetGrid()->View(1)->horizontalHeader();
    const QPoint over(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 4);
    bool chosen = false;
    ASSERT_TRUE(menus::WithMenuAfter([&] { QTest::mouseClick(header->viewport(), Qt::RightButton, {}, over); },
                                     [&](QMenu &menu) {
                                         QAction *style = menus::ItemNamed(menu, TrText(QString::fromUtf8("样式")));
                                         if (!style)
                                             return;
                                         pressOk.start();
                                         menu.setActiveAction(style);
                                         QTest::keyClick(&menu, Qt::Key_Return);
                                         chosen = true;
                                     }));
    ASSERT_TRUE(chosen) << "the menu has its style item";
    Pump(5000, [&] { return okClicked; });
    ASSERT_TRUE(okClicked) << "the style editor opened";
    EXPECT_GT(editorWidth, 0);
    EXPECT_LE(editorWidth, 1280) << "the editor fits a 1280-pixel screen";
    EXPECT_EQ(stored(), storedBefore) << "the file keeps its captions";
    EXPECT_EQ(shown(), translated);
    EXPECT_EQ(ticks(), (std::vector<int>{1, 4})) << "the editor's OK keeps the ticks";
    const platform::GridItemID cur = grid->GetCurSelItemID();
    ASSERT_GE(cur.m_nRow, 0) << "the editor's OK keeps the picked row";
    EXPECT_EQ(params->RecordOfRow(cur.m_nRow)->sNum, pickedCode);
    ASSERT_NE(params->Note()->Parameter(), nullptr);
    EXPECT_EQ(params->Note()->Parameter()->sNum, pickedCode) << "the detail pane shows the picked row's";

    ASSERT_TRUE(session::ApplyLanguage(*frame, CLanguageConf::kSimplified));
    EXPECT_EQ(shown(), simplified);
    EXPECT_EQ(app.ExitInstance(), 0);
}

// The position-loop diagram with a value written through one box and another being typed: a
// switch to the language and back keeps what each box shows and writes nothing.
TEST_P(LanguageSwitch, TheLoopBoxesKeepWhatTheyShow)
{
    CKorvaneApp app;
    CMainFrame *frame = Start(app);
    ASSERT_NE(frame, nullptr);
    CKorvaneView *view = frame->GetActiveView();
    auto *loop = ShowPageAs<CDlgPositionCtrl>(*view, 16);
    ASSERT_NE(loop, nullptr);
    QLineEdit *written = loop->BoxEdit(1112);
    ASSERT_NE(written, nullptr);
    QTest::keyClicks(written, QStringLiteral("450"));
    QTest::keyClick(written, Qt::Key_Return);
    // The write has reached the drive.
    const auto wrote = [&](int reg) {
        int n = 0;
        for (const SimDrive::Request &q : m_sim.Requests())
            if (q.bytes.size() == 8 && q.bytes[1] == 0x26 && ((q.bytes[2] << 8) | q.bytes[3]) == reg)
                ++n;
        return n;
    };
    ASSERT_TRUE(Pump(5000, [&] { return wrote(0x0203) == 1 && loop->Writer().IsIdle(); }));
    QLineEdit *typing = loop->BoxEdit(1113);
    ASSERT_NE(typing, nullptr);
    QTest::keyClicks(typing, QStringLiteral("12"));
    m_sim.ClearRequests();
    for (const unsigned language : {GetParam().number, unsigned(CLanguageConf::kSimplified)}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(session::ApplyLanguage(*frame, language));
        EXPECT_EQ(loop->BoxEdit(1112)->text(), QStringLiteral("450"));
        EXPECT_EQ(loop->BoxEdit(1113)->text(), QStringLiteral("12")) << "what the user is typing stays";
    }
    // The status poll's handshake goes on meanwhile; what counts is the boxes' registers.
    std::set<int> boxRegisters;
    for (const auto &[box, registers] : CDlgPositionCtrl::RegisterTable())
        boxRegisters.insert(registers.begin(), registers.end());
    ASSERT_TRUE(boxRegisters.count(0x0203));
    for (const int reg : boxRegisters)
        EXPECT_EQ(wrote(reg), 0) << "a switch writes nothing to register " << std::hex << reg;
    EXPECT_EQ(app.ExitInstance(), 0);
}

// The notch dialog left open over the frequency analysis page (it is a window of its own) changes
// language with the page at once, keeping the values it holds.
TEST_P(LanguageSwitch, AnOpenNotchDialogFollowsASwitchAtOnce)
{
    CKorvaneApp app;
    CMainFrame *frame = Start(app);
    ASSERT_NE(frame, nullptr);
    CKorvaneView *view = frame->GetActiveView();
    GetAppFlags()->m_bIsDangerAnalyseWnd = TRUE;  // its safety prompt is another test's
    auto *page = ShowPageAs<DlgAidAnalyse>(*view, 12);
    ASSERT_NE(page, nullptr);
    auto *button = qobject_cast<QAbstractButton *>(platform::FindCtrl(page, CDlgAidAnalyzeDocker::IDC_SET_NOTCH));
    ASSERT_NE(button, nullptr);
    button->click();
    CSetXBQ *notch = page->NotchDialog();
    ASSERT_NE(notch, nullptr);
    CListCtrlUsabilityJog *list = notch->List();
    const auto values = [&] {
        QStringList v;
        for (int r = 0; r < list->GetItemCount(); ++r)
            v << list->GetItemText(r, 1);
        return v;
    };
    // Its read shown: every row the drive's.
    ASSERT_TRUE(Pump(30000, [&] {
        return notch->isVisible() && !notch->IsBusy() && !values().contains(QStringLiteral("----"));
    }));
    const QStringList before = values();
    const QString simplifiedCaption = notch->windowTitle();
    for (const auto &[language, rule] :
         {std::pair{GetParam().number, GetParam().rule},
          std::pair{unsigned(CLanguageConf::kSimplified), ScreenTextAudit::Language::Simplified}}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(session::ApplyLanguage(*frame, language));
        ASSERT_TRUE(notch->isVisible());
        EXPECT_EQ(list->horizontalHeaderItem(0)->text(), LoadLangString(QStringLiteral("IDS_SetXBQ_1")));
        EXPECT_EQ(list->GetItemText(0, 0), LoadLangString(QStringLiteral("IDS_SetXBQ_5")));
        EXPECT_EQ(list->GetItemText(5, 0), LoadLangString(QStringLiteral("IDS_SetXBQ_10")));
        EXPECT_EQ(notch->windowTitle() == simplifiedCaption, language == CLanguageConf::kSimplified);
        ScreenTextAudit audit(rule);
        static const QRegularExpression data(QStringLiteral("^[-+0-9A-Za-z.,:;%/ ()*=_<>|\\x{FF5E}~]*$"));
        audit.m_isData = [](const QString &text) { return data.match(text).hasMatch(); };
        audit.Walk(notch, QStringLiteral("notch dialog"));
        EXPECT_TRUE(audit.Findings().isEmpty()) << audit.Findings().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(values(), before);
    }
    notch->hide();
    EXPECT_EQ(app.ExitInstance(), 0);
}

// An opened frequency-response result: the names its charts draw on their axes read in the
// chosen language at once after a switch, and in simplified Chinese again after switching back.
TEST_P(LanguageSwitch, TheFrequencyChartsNameTheirAxesInTheChosenLanguage)
{
    auto ui = std::make_shared<platform::ScriptedUiServices>();
    platform::ScopedUiServices scoped{ui};
    CKorvaneApp app;
    CMainFrame *frame = Start(app);
    ASSERT_NE(frame, nullptr);
    GetAppFlags()->m_bIsDangerAnalyseWnd = TRUE;  // its safety prompt is another test's
    auto *page = ShowPageAs<DlgAidAnalyse>(*frame->GetActiveView(), 12);
    ASSERT_NE(page, nullptr);
    const QString file = m_program.Bin(QStringLiteral("result.msf"));
    ASSERT_TRUE(walk::WriteAnalysisResult(file));
    ui->PushFile(file);
    page->WindowProc(WM_COMMAND, DlgAidAnalyse::ID_OPEN, 0);
    const auto names = [&] {
        QStringList n;
        for (CLHBGraph *chart : {page->GainChart(), page->PhaseChart()})
            for (int i = 0; i < chart->CurveCount(); ++i)
                n << chart->Curve(i)->GetXUnit() << chart->Curve(i)->GetYUnit();
        return n;
    };
    const QStringList simplified = names();
    ASSERT_TRUE(simplified.contains(QString::fromUtf8("频率")));
    ASSERT_TRUE(simplified.contains(QString::fromUtf8("增益")));
    ASSERT_TRUE(simplified.contains(QString::fromUtf8("相角")));
    for (const auto &[language, rule] :
         {std::pair{GetParam().number, GetParam().rule},
          std::pair{unsigned(CLanguageConf::kSimplified), ScreenTextAudit::Language::Simplified}}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(session::ApplyLanguage(*frame, language));
        ScreenTextAudit audit(rule);
        for (const QString &name : names())
            audit.CheckText(name, QStringLiteral("axis name"));
        EXPECT_TRUE(audit.Findings().isEmpty()) << audit.Findings().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(names() == simplified, language == CLanguageConf::kSimplified);
    }
    EXPECT_EQ(app.ExitInstance(), 0);
}

// What a switch leaves open or made before it speaks the new language: the settings sheet's own
// "急停" while the sheet is still up, the DI/DO pages' columns (named as the parameter table names
// what they show), and the oscilloscope's next roll: its trace's caption and the names of the
// DI strip the panel chose before the switch.
TEST_P(LanguageSwitch, WhatWasMadeBeforeASwitchSpeaksTheNewLanguage)
{
    CKorvaneApp app;
    CMainFrame *frame = Start(app);
    ASSERT_NE(frame, nullptr);
    CKorvaneView *view = frame->GetActiveView();
    auto *scope = ShowPageAs<CDlgScope>(*view, kScopePageId);
    ASSERT_NE(scope, nullptr);
    CDlgSocpeParam *panel = scope->Panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(Pump(10000, [&] { return !panel->BasePending(); })) << "the sampling base";
    // CH1 on its first value source, CH3 on DI with its first terminal, both ticked.
    panel->Source(1)->setCurrentIndex(1);
    panel->OnSelchangeSource(1);
    panel->Check(1)->setChecked(true);
    panel->OnClickedChannelCheck(1);
    panel->m_fnRunDialog = [](CDialogExMid &d) {
        auto &dlg = dynamic_cast<CDISelecDlg &>(d);
        dlg.Create(nullptr);
        EXPECT_TRUE(Pump(10000, [&] { return !dlg.NamesPending(); })) << "the DI dialog's names";
        dlg.Box(0)->setChecked(true);
        dlg.OnOK();
        dlg.DestroyWindow();
        return IDOK;
    };
    QComboBox *three = panel->Source(3);
    three->setCurrentIndex(three->findData(QStringLiteral("DI")));
    panel->OnSelchangeSource(3);
    panel->Check(3)->setChecked(true);
    panel->OnClickedChannelCheck(3);
    ASSERT_EQ(CScopeSettings::GetInstance()->m_selDI.arrNames.size(), 1);
    const QString simplifiedSource = panel->Source(1)->currentData().toString();
    const QString simplifiedTerminal = CScopeSettings::GetInstance()->m_selDI.arrNames[0];
    auto *di = ShowPageAs<CDlgDiDoSet>(*view, 10);
    ASSERT_NE(di, nullptr);
    auto *monitor = ShowPageAs<CDlgDiDoMonitor>(*view, 8);
    ASSERT_NE(monitor, nullptr);

    QString sheetStop;
    ASSERT_TRUE(session::ApplyLanguage(*frame, GetParam().number, [&](CDlgSysSet &sheet) {
        if (QPushButton *b = CEmergencyReach::ButtonOf(&sheet))
            sheetStop = b->text();
    }));
    EXPECT_EQ(sheetStop, TrSection(QStringLiteral("CMainFrame"), QStringLiteral("急停"))) << "the open sheet's own stop";

    const bool english = GetParam().number == CLanguageConf::kEnglish;
    EXPECT_EQ(di->Grid(false)->GetColumnName(0), english ? QStringLiteral("DI function") : QStringLiteral("Di模式"));
    EXPECT_EQ(di->Grid(false)->GetColumnName(1), english ? QStringLiteral("Logic") : QStringLiteral("功能"));
    EXPECT_EQ(di->Grid(true)->GetColumnName(0), english ? QStringLiteral("DO function") : QStringLiteral("Do模式"));
    EXPECT_EQ(monitor->Grid(false)->GetColumnName(3), english ? QStringLiteral("Terminal function") : QStringLiteral("模式"));

    ShowPageAs<CDlgScope>(*view, kScopePageId);
    panel->RollRadio()->click();
    platform::SendMessage(panel, UM_BUTTON_RELEASED, CDlgSocpeParam::IDC_INDICATOR, 0);
    CVScope *traces = scope->GetScopeView();
    const CChannel &ch1 = traces->Channels().m_ch[panel->TraceOfChannel(1)];
    ASSERT_TRUE(Pump(20000, [&] { return traces->Channels().m_bRoll && ch1.m_nCount > 0; })) << "the roll's first frame";
    ASSERT_TRUE(Pump(20000, [&] { return traces->Channels().m_di.m_nCount > 0; })) << "the DI strip";
    ScreenTextAudit audit(GetParam().rule);
    audit.CheckText(ch1.m_strName, QStringLiteral("the rolling trace's caption"));
    EXPECT_EQ(ch1.m_strName, panel->Source(1)->currentData().toString());
    EXPECT_NE(ch1.m_strName, simplifiedSource);
    const QString terminal = traces->Channels().m_di.GetBitName(0);
    audit.CheckText(terminal, QStringLiteral("the DI strip's name"));
    if (english) {  // the drive's DI1 function reads alike in both Chinese scripts
        EXPECT_NE(terminal, simplifiedTerminal);
    }
    EXPECT_TRUE(audit.Findings().isEmpty()) << audit.Findings().join(QLatin1Char('\n')).toStdString();
    scope->StopSampling();
    ASSERT_TRUE(Pump(20000, [&] { return !panel->Capturing(); })) << "the roll's end";
    EXPECT_EQ(app.ExitInstance(), 0);
}

// The IO monitor page's tables, made in simplified Chinese: every column caption follows the
// sheet's choice at once, and back in simplified Chinese reads as it did.
TEST_P(LanguageSwitch, TheIoMonitorColumnsFollowTheLanguageBothWays)
{
    CKorvaneApp app;
    CMainFrame *frame = Start(app);
    ASSERT_NE(frame, nullptr);
    auto *page = ShowPageAs<CDlgDiShowSet>(*frame->GetActiveView(), 9);
    ASSERT_NE(page, nullptr);
    const auto captions = [&] {
        QStringList names;
        for (CDlgBCGGrid *table : {page->DiGrid(), page->DoGrid()})
            for (int c = 0; c < table->GetGrid()->GetColumnCount(); ++c)
                names << table->GetGrid()->GetColumnName(c);
        return names;
    };
    const struct
    {
        unsigned language;
        const char *names[6];
    } expected[] = {
        {CLanguageConf::kSimplified, {"Di状态", "模式", "连接器", "Do状态", "模式", "连接器"}},
        {CLanguageConf::kTraditional, {"Di狀態", "模式", "連接器", "Do狀態", "模式", "連接器"}},
        // The middle column shows each terminal's function, as the parameter table names it ("DI1
        // function"), not its logic.
        {CLanguageConf::kEnglish, {"DI State", "Terminal function", "Connector", "DO State", "Terminal function", "Connector"}},
    };
    const auto of = [&](unsigned language) {
        QStringList names;
        for (const auto &e : expected)
            if (e.language == language)
                for (const char *n : e.names)
                    names << QString::fromUtf8(n);
        return names;
    };
    EXPECT_EQ(captions(), of(CLanguageConf::kSimplified));
    for (const unsigned language : {GetParam().number, unsigned(CLanguageConf::kSimplified)}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(session::ApplyLanguage(*frame, language));
        EXPECT_EQ(captions(), of(language));
    }
    EXPECT_EQ(app.ExitInstance(), 0);
}

// IO设置 on screen when the language is switched: every cell speaks the new language at once
// (IO监控's, made before, as well), a choice the user made before the switch stays his and one he
// makes after it is taken by its value; each side's write sends exactly his choices.
TEST_P(LanguageSwitch, TheIoSettingsCellsFollowASwitchAndKeepTheUsersChoices)
{
    // The drive's settings, other than the user's choices, and its write-enable register.
    m_sim.SetRegister(0x0001, 0);
    m_sim.SetRegister(0x0107, 3);
    m_sim.SetRegister(0x010A, 1);
    m_sim.SetRegister(0x0128, 0);
    CKorvaneApp app;
    CMainFrame *frame = Start(app);
    ASSERT_NE(frame, nullptr);
    CKorvaneView *view = frame->GetActiveView();
    auto *monitor = ShowPageAs<CDlgDiDoMonitor>(*view, 8);
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(Pump(20000, [&] { return !monitor->IsBusy(); }));
    auto *page = ShowPageAs<CDlgDiDoSet>(*view, 10);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Pump(20000, [&] { return !page->IsBusy(); }));
    const auto pick = [&](bool isDo, int row, int col, const QString &option) {
        std::string why;
        EXPECT_TRUE(user_input::PickOption(page->Grid(isDo), row, col, option, &why)) << why;
    };
    pick(false, 0, 0, QString::fromUtf8("报警复位"));
    pick(true, 0, 0, QString::fromUtf8("故障输出"));

    ASSERT_TRUE(session::ApplyLanguage(*frame, GetParam().number));
    ScreenTextAudit audit(GetParam().rule);
    const auto cellText = [](CMiniGridCtrl *grid, int row, int col) {
        return grid->GetRow(row)->GetItem(col)->GetValue().toString();
    };
    for (CMiniGridCtrl *grid : {page->Grid(false), page->Grid(true), monitor->Grid(false), monitor->Grid(true)}) {
        const bool settings = grid == page->Grid(false) || grid == page->Grid(true);
        for (int r = 0; r < grid->GetRowCount(); ++r) {
            for (int col : settings ? std::vector<int>{0, 1} : std::vector<int>{0, 1, 3}) {
                const platform::GridItem *cell = grid->GetRow(r)->GetItem(col);
                audit.CheckText(cell->GetLabel(), QStringLiteral("cell %1,%2").arg(r).arg(col));
                for (int o = 0; o < cell->GetOptionCount(); ++o)
                    audit.CheckText(cell->GetOption(o), QStringLiteral("option of cell %1,%2").arg(r).arg(col));
            }
        }
    }
    EXPECT_TRUE(audit.Findings().isEmpty()) << audit.Findings().join(QLatin1Char('\n')).toStdString();
    const auto optionText = [](const std::map<std::int32_t, QString> &options, std::int32_t value) {
        return DiDoOptionText(options, value);
    };
    const CDiDoLists &lists = page->Lists();
    EXPECT_EQ(cellText(page->Grid(false), 0, 0), optionText(lists.arrDi[0].mapModeOptions, 2));
    EXPECT_TRUE(DiDoCellShowsChoice(page->Grid(false)->GetRow(0)->GetItem(0)));
    EXPECT_EQ(cellText(page->Grid(true), 0, 0), optionText(lists.arrDo[0].mapModeOptions, 2));
    EXPECT_EQ(cellText(monitor->Grid(false), 0, 3), optionText(monitor->Lists().arrDi[0].mapModeOptions, 3));
    // A choice after the switch, in the new language: DI2's function off.
    pick(false, 1, 1, optionText(lists.arrDi[1].mapFunctionOptions, 0));

    const auto writes = [&] {
        std::vector<std::pair<int, int>> w;
        for (const SimDrive::Request &r : m_sim.Requests()) {
            const int address = r.bytes.size() == 8 ? (r.bytes[2] << 8) | r.bytes[3] : -1;
            if (r.bytes.size() == 8 && r.bytes[1] == 0x26 && (address == 0x0001 || (address >= 0x0107 && address <= 0x0131)))
                w.push_back({address, (r.bytes[4] << 8) | r.bytes[5]});
        }
        return w;
    };
    m_sim.ClearRequests();
    QTest::mouseClick(page->Button(CDlgDiDoSet::IDC_DI_WRITE), Qt::LeftButton);
    ASSERT_TRUE(Pump(20000, [&] { return !page->IsBusy(); }));
    EXPECT_EQ(writes(), (std::vector<std::pair<int, int>>{{0x0001, 0x3A6D}, {0x0107, 2}, {0x010A, 0}}));
    m_sim.ClearRequests();
    QTest::mouseClick(page->Button(CDlgDiDoSet::IDC_DO_WRITE), Qt::LeftButton);
    ASSERT_TRUE(Pump(20000, [&] { return !page->IsBusy(); }));
    EXPECT_EQ(writes(), (std::vector<std::pair<int, int>>{{0x0128, 2}}));
    EXPECT_EQ(app.ExitInstance(), 0);
}

INSTANTIATE_TEST_SUITE_P(Switch, LanguageSwitch,
                         ::testing::Values(SwitchCase{"English", CLanguageConf::kEnglish, "EnglishUS",
                                                      ScreenTextAudit::Language::English},
                                           SwitchCase{"Traditional", CLanguageConf::kTraditional, "ChineseT",
                                                      ScreenTextAudit::Language::Traditional}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
