// The parameter page against the simulated drive: groups, reads, edits, writes and what reaches
// the drive (its request log).
#include "ParamsFixture.h"
#include "support/Checkers.h"
#include "support/EndingRollHold.h"
#include "support/FirstLast.h"
#include "support/MenuDriver.h"
#include "support/PortCloses.h"
#include "support/LateAllowance.h"
#include "support/ReplyWindows.h"
#include "support/Soak.h"
#include "support/WriteEnds.h"

#include "DlgParamMointor.h"
#include "DriveRuns.h"
#include "LangText.h"
#include "controls/MyProgressCtrl.h"
#include "database/ParamValueText.h"
#include "platform/ControlId.h"
#include "platform/LanguageConf.h"
#include "platform/UiServices.h"
#include "grid/QLBCGGridCtrl.h"
#include "platform/grid/Grid.h"
#include "SYSPARAM/LinkEnd.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

using platform::GridMessage;

namespace {

const char *const kValue = "IDS_ParaView_3";

QStringList Codes(const CDlgParams &page)
{
    return page.m_listShownCode;
}

}

TEST_F(ParamsFixture, GroupsListTheirParametersAndHideLimitedOnesUnlessEngineer)
{
    CDlgParams &page = Page();
    NavigationTarget group;
    group.m_nTargetId = 3;
    group.m_strGroup = "P02";
    page.ShowParamGroup(group);
    ASSERT_FALSE(Codes(page).isEmpty());
    for (const QString &code : Codes(page))
        EXPECT_EQ(Record(code)->sGroupNO, "P02") << code.toStdString();
    EXPECT_EQ(page.Grid()->GetGrid()->GetRowCount(), Codes(page).size());

    NavigationTarget all;
    all.m_nTargetId = 0;
    all.m_bAll = 1;
    page.ShowParamGroup(all);
    EXPECT_FALSE(Codes(page).contains("H0302")) << "hidden without engineer mode";
    EXPECT_TRUE(Codes(page).contains("P0203"));
    m_sys->m_bEngineer = TRUE;
    page.ShowParamGroup(all);
    EXPECT_TRUE(Codes(page).contains("H0302"));

    // Custom groups: one group keeps its order (duplicates too); all groups list a code once.
    m_sys->m_bEngineer = FALSE;
    m_sys->m_arrParamUser = {{"A", "P0608"}, {"A", "P0203"}, {"B", "P0203"}, {"A", "PFFFF"}, {"A", "H0302"}};
    NavigationTarget a;
    a.m_nTargetId = 5;
    a.m_bCustom = 1;
    a.m_strGroup = "A";
    page.ShowParamGroup(a);
    EXPECT_EQ(Codes(page), QStringList({"P0608", "P0203"}));
    NavigationTarget customAll = a;
    customAll.m_bAll = 1;
    page.ShowParamGroup(customAll);
    EXPECT_EQ(Codes(page), QStringList({"P0608", "P0203"}));
}

TEST_F(ParamsFixture, RowsShowValueTextsAndLockDisplayOnlyParameters)
{
    CDlgParams &page = Page();
    EXPECT_EQ(CellText("P8970", kValue), "0x4452");
    EXPECT_EQ(CellText("P8970", "IDS_ParaView_7"), "0xFFFF");
    EXPECT_EQ(CellText("P0203", kValue), "400");
    // An enumerated value whose option exists shows the option; one without shows the number.
    const CDBDataParameter *mode = Record("P000A");
    ASSERT_FALSE(mode->m_arrSelects.isEmpty());
    EXPECT_EQ(CellText("P000A", kValue), GetParamOptionText(*mode, mode->iCurValue));
    Record("P000A")->iCurValue = 77;
    page.RefreshTable();
    EXPECT_EQ(CellText("P000A", kValue), "77");
    const int row = page.FindRowByCode("P0900");
    const int col = page.Grid()->m_mapFieldToCol.at(kValue);
    EXPECT_TRUE(page.Grid()->IsLockedCell(row, col)) << "display only";
    EXPECT_FALSE(page.Grid()->IsLockedCell(page.FindRowByCode("P0203"), col));
}

TEST_F(ParamsFixture, ReadAllShowsTheDrivesValuesAndTicksThem)
{
    m_sim.SetRegister(0x0203, 777);
    m_sim.SetRegister(0x0900, 0xFFFF);  // signed: -1
    m_sim.SetRegister(0x0904, 0xFFFF);  // unsigned, above its range: listed, not stored
    CDlgParams &page = Page();
    page.ReadAllParameters();
    ASSERT_TRUE(WaitForResult("读参数结果"));
    EXPECT_EQ(CellText("P0203", kValue), "777");
    EXPECT_EQ(CellText("P0900", kValue), "-1");
    EXPECT_EQ(CellText("P0904", kValue), "3110");
    const QString box = FirstOf(Boxes("读参数结果"));
    EXPECT_TRUE(box.contains(QString::fromUtf8("【超过范围】【P0904】【范围0-10000->当前值65535】"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QString::fromUtf8("读取失败")));
    // One value out of range: the count summary closes the box, not "all read".
    EXPECT_TRUE(box.endsWith(QString::fromUtf8("个,1个数据超过范围!\r\n"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QString::fromUtf8("读取完毕")));
    // Every row read is ticked, with its new value in the checked list.
    const QList<CDBDataParameter> *checked = CDlgParams::CheckedParams();
    auto it = std::find_if(checked->begin(), checked->end(), [](const auto &p) { return p.sNum == "P0203"; });
    ASSERT_NE(it, checked->end());
    EXPECT_EQ(it->iCurValue, 777);
    BOOL ticked = FALSE;
    page.Grid()->GetRowCheck(&ticked, page.FindRowByCode("P0203"));
    EXPECT_TRUE(ticked);
    EXPECT_FALSE(page.Progress()->isVisible());
}

TEST_F(ParamsFixture, AFailedReadIsListedAndKeepsTheValueShown)
{
    CDlgParams &page = Page();
    Record("P0203")->iCurValue = 555;
    page.RefreshTable();
    SimDrive::Fault f;
    f.kind = SimDrive::FaultKind::ErrorReply;
    f.address = 0x0203;
    f.persistent = true;
    m_sim.InjectFault(f);
    page.m_arrTransferParameter = {*Record("P0203"), *Record("P0206")};
    page.StartParameterRead(0, FALSE);
    ASSERT_TRUE(WaitForResult("读参数结果"));
    EXPECT_EQ(CellText("P0203", kValue), "555") << "never 0";
    EXPECT_EQ(Record("P0203")->iCurValue, 555);
    const QString box = FirstOf(Boxes("读参数结果"));
    EXPECT_TRUE(box.startsWith(QString::fromUtf8("【读取失败】【P0203】"))) << box.toStdString();
    EXPECT_TRUE(box.endsWith(QString::fromUtf8("信息提示：选项 2个,1个读取失败!\r\n"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QString::fromUtf8("读取完毕")));
}

TEST_F(ParamsFixture, NothingMovesWhileTheLinkIsDown)
{
    CDlgParams &page = Page();
    m_sys->m_bConnected = FALSE;
    page.ReadAllParameters();
    page.ReadCheckedParameters();
    page.WriteCheckedParameters();
    const std::vector<QString> expected(2, QString::fromUtf8("请连接串口！"));
    EXPECT_EQ(Boxes("参数读取"), expected);
    EXPECT_EQ(Boxes("参数写入"), std::vector<QString>{QString::fromUtf8("请连接串口！")});
    EXPECT_FALSE(page.IsTransferRunning());
    EXPECT_TRUE(m_sim.Requests().empty());
}

// Edit + Enter: one register written, the row keeps the typed value and is not read again.
TEST_F(ParamsFixture, EditAndEnterWriteOneRegister)
{
    CDlgParams &page = Page();
    CQLBCGGridCtrl *grid = page.Grid()->GetGrid();
    const auto [row, col] = ChooseValueCell("P0203");
    ASSERT_TRUE(page.Note()->isVisible());
    grid->GetItem(platform::GridItemID{row, col})->SetValue(QVariant(QStringLiteral("123")), false);
    platform::GridItemInfo info{grid->GetItem(platform::GridItemID{row, col}), row, col};
    platform::SendMessage(platform::WindowRef(page.Grid()), GridMessage("BCGM_GRID_ITEM_CHANGED"), 0,
                          reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(Record("P0203")->iCurValue, 123);
    platform::SendMessage(platform::WindowRef(page.Grid()), GridMessage("BCGM_GRID_ENTER_MSG"), 0, 0);
    ASSERT_TRUE(WaitForResult("写参数结果"));
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0203, 123}}));
    EXPECT_EQ(m_sim.GetRegister(0x0203), 123);
    EXPECT_EQ(FirstOf(Boxes("写参数结果")), QString::fromUtf8("信息提示：选项1个,参数写入完毕!\r\n"));
    EXPECT_EQ(CellText("P0203", kValue), "123");
    EXPECT_TRUE(WaitFor([&] { return !page.IsTimerRunning(CDlgParams::kWriteTimerId); }));
    for (const SimDrive::Request &r : m_sim.Requests())
        EXPECT_NE(r.bytes[1], 0x23) << "no read after a write";
    // The switch off: Enter writes nothing.
    m_flags.m_bIsEnterWriteDriver = FALSE;
    m_sim.ClearRequests();
    platform::SendMessage(platform::WindowRef(page.Grid()), GridMessage("BCGM_GRID_ENTER_MSG"), 0, 0);
    QTest::qWait(50);
    EXPECT_TRUE(m_sim.Requests().empty());
}

TEST_F(ParamsFixture, AnOutOfRangeEditIsRefusedAndTheCellRestored)
{
    CDlgParams &page = Page();
    CQLBCGGridCtrl *grid = page.Grid()->GetGrid();
    const int row = page.FindRowByCode("P0203");
    const int col = page.Grid()->m_mapFieldToCol.at(kValue);
    grid->GetItem(platform::GridItemID{row, col})->SetValue(QVariant(QStringLiteral("5000")), false);
    platform::GridItemInfo info{grid->GetItem(platform::GridItemID{row, col}), row, col};
    platform::SendMessage(platform::WindowRef(page.Grid()), GridMessage("BCGM_GRID_ITEM_CHANGED"), 0,
                          reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(Record("P0203")->iCurValue, 400);
    EXPECT_EQ(CellText("P0203", kValue), "400");
    QCoreApplication::processEvents();
    ASSERT_FALSE(m_ui->Calls().empty());
    EXPECT_EQ(LastOf(m_ui->Calls()).kind, platform::ScriptedUiServices::Kind::MessageBox);
    EXPECT_EQ(LastOf(m_ui->Calls()).text,
              QString::fromUtf8("设置值超出范围！\nP0203 位置环增益 允许的范围：1 到 2000 (rad/s)"));
    EXPECT_EQ(LastOf(m_ui->Calls()).type, MB_OK | MB_ICONWARNING);
}

// Typing past the range and pressing Enter: the refusal is told and the Enter that committed the
// text writes nothing (not the value the refusal put back). The next Enter writes again.
TEST_F(ParamsFixture, EnterAfterARefusedValueWritesNothing)
{
    CDlgParams &page = Page();
    CQLBCGGridCtrl *grid = page.Grid()->GetGrid();
    const auto [row, col] = ChooseValueCell("P0203");
    ASSERT_TRUE(page.Note()->isVisible());
    m_sim.ClearRequests();
    const struct
    {
        const char *typed;
        bool rangeAlert;
    } cases[] = {{"5000", true}, {"12x", false}};
    for (const auto &[typed, rangeAlert] : cases) {
        m_ui->ClearCalls();
        grid->GetItem(platform::GridItemID{row, col})->SetValue(QVariant(QString::fromLatin1(typed)), false);
        platform::GridItemInfo info{grid->GetItem(platform::GridItemID{row, col}), row, col};
        platform::SendMessage(platform::WindowRef(page.Grid()), GridMessage("BCGM_GRID_ITEM_CHANGED"), 0,
                              reinterpret_cast<LPARAM>(&info));
        platform::SendMessage(platform::WindowRef(page.Grid()), GridMessage("BCGM_GRID_ENTER_MSG"), 0, 0);
        EXPECT_FALSE(page.IsTimerRunning(CDlgParams::kWriteTimerId)) << typed << ": no write started";
        EXPECT_TRUE(Boxes("写参数结果").empty()) << typed;
        EXPECT_EQ(Record("P0203")->iCurValue, 400) << typed;
        EXPECT_EQ(CellText("P0203", kValue), "400") << typed;
        QCoreApplication::processEvents();
        const auto calls = m_ui->Calls();
        const bool alerted = std::any_of(calls.begin(), calls.end(), [](const auto &c) {
            return c.kind == platform::ScriptedUiServices::Kind::MessageBox &&
                   c.text.startsWith(QString::fromUtf8("设置值超出范围！"));
        });
        EXPECT_EQ(alerted, rangeAlert) << typed;
    }
    EXPECT_TRUE(m_sim.Requests().empty());

    // An Enter on the restored value is a write of its own again.
    platform::SendMessage(platform::WindowRef(page.Grid()), GridMessage("BCGM_GRID_ENTER_MSG"), 0, 0);
    ASSERT_TRUE(WaitForResult("写参数结果"));
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0203, 400}}));
}

// A refused value says why, in a warning box that stays until it is closed: the reason and the
// parameter's range, whether typed into the table's cell or into the detail pane, each ended
// with Enter as a user ends it (the pane tells a value outside the range in a one-second alert). Nothing is kept or written, and the old value shows again.
TEST_F(ParamsFixture, ARefusedTypedValueSaysWhyAndWhatTheParameterTakes)
{
    CDlgParams &page = Page();
    CQLBCGGridCtrl *grid = page.Grid()->GetGrid();
    const auto [row, col] = ChooseValueCell("P0203");
    ASSERT_TRUE(page.Note()->isVisible());
    const QString range = QString::fromUtf8("\nP0203 位置环增益 允许的范围：1 到 2000 (rad/s)");
    const struct
    {
        const char *typed;
        const char *reason;
    } cases[] = {
        {"5000", "设置值超出范围！"},
        {"0", "设置值超出范围！"},
        {"12abc", "“12abc”不是整数。"},
        {"1e3", "“1e3”不是整数。"},
        {"12.7", "“12.7”不是整数。"},
    };
    enum class Where { Cell, Pane };
    for (const Where where : {Where::Cell, Where::Pane}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(where == Where::Cell ? "cell " : "pane ") + c.typed);
            m_ui->ClearCalls();
            m_sim.ClearRequests();
            if (where == Where::Cell) {
                ASSERT_TRUE(grid->EditItem(platform::GridItemID{row, col}));
                auto *editor = qobject_cast<QLineEdit *>(grid->GetItem(platform::GridItemID{row, col})->GetInPlaceWnd());
                ASSERT_TRUE(editor);
                editor->setText(QString::fromUtf8(c.typed));
                QTest::keyClick(editor, Qt::Key_Return);
            } else {
                QLineEdit *edit = page.Note()->ValueEdit();
                edit->setFocus();
                edit->clear();
                QTest::keyClicks(edit, QString::fromUtf8(c.typed));
                QTest::keyClick(edit, Qt::Key_Return);
            }
            QTest::qWait(20);
            const auto calls = m_ui->Calls();
            ASSERT_EQ(calls.size(), 1u) << "one box, nothing else asked";
            if (where == Where::Pane && QByteArrayView(c.reason) == "设置值超出范围！") {
                // The detail pane tells a value outside the range in its one-second alert.
                EXPECT_EQ(calls[0].kind, platform::ScriptedUiServices::Kind::DesktopAlert);
                EXPECT_EQ(calls[0].alert.seconds, 1);
                EXPECT_EQ(calls[0].alert.text, QString::fromUtf8(c.reason));
            } else {
                EXPECT_EQ(calls[0].kind, platform::ScriptedUiServices::Kind::MessageBox);
                EXPECT_EQ(calls[0].type, MB_OK | MB_ICONWARNING);
                EXPECT_EQ(calls[0].text, QString::fromUtf8(c.reason) + range);
            }
            EXPECT_EQ(Record("P0203")->iCurValue, 400);
            EXPECT_EQ(CellText("P0203", kValue), "400");
            EXPECT_EQ(page.Note()->ValueEdit()->text(), "400");
            EXPECT_FALSE(page.IsTimerRunning(CDlgParams::kWriteTimerId));
            EXPECT_TRUE(m_sim.Requests().empty());
        }
    }
}

// A typed text that is not a whole number (nor an option) is refused as a whole: nothing of
// it is kept, the cell shows the value again, the row is not ticked, nothing is sent.
TEST_F(ParamsFixture, ATypedTextThatIsNotAWholeNumberIsRefusedAndTheCellRestored)
{
    CDlgParams &page = Page();
    CQLBCGGridCtrl *grid = page.Grid()->GetGrid();
    const int row = page.FindRowByCode("P0203");
    const int col = page.Grid()->m_mapFieldToCol.at(kValue);
    m_sim.ClearRequests();
    for (const char *text : {"1e3", "1,000", "12.7", "12abc", "abc", "", " ", "-", "+", "0x10"}) {
        SCOPED_TRACE(text);
        grid->GetItem(platform::GridItemID{row, col})->SetValue(QVariant(QString::fromUtf8(text)), false);
        platform::GridItemInfo info{grid->GetItem(platform::GridItemID{row, col}), row, col};
        platform::SendMessage(platform::WindowRef(page.Grid()), GridMessage("BCGM_GRID_ITEM_CHANGED"), 0,
                              reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(Record("P0203")->iCurValue, 400);
        EXPECT_EQ(CellText("P0203", kValue), "400");
        BOOL ticked = FALSE;
        page.Grid()->GetRowCheck(&ticked, row);
        EXPECT_FALSE(ticked);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_sim.Requests().empty());
}

// Ticked rows after confirmation: a success adds no line, a rejected register one line, an
// out-of-range value never reaches the drive, display-only rows are left out.
TEST_F(ParamsFixture, WriteCheckedListsOnlyTheFailures)
{
    CDlgParams &page = Page();
    QList<CDBDataParameter> &checked = *CDlgParams::CheckedParams();
    checked.clear();
    auto tick = [&](const char *code, int value) {
        CDBDataParameter p = *Record(code);
        p.iCurValue = value;
        checked.append(p);
    };
    tick("P0203", 321);
    tick("P0206", 50);
    tick("P0608", 20000);  // out of range
    tick("P0900", 5);      // display only
    tick("P0606", 300);
    m_sim.SetWriteHook(0x0206, [](std::uint16_t, std::uint16_t) -> std::uint16_t { return SimDrive::kExRefused; });
    page.WriteCheckedParameters();
    ASSERT_TRUE(WaitForResult("写参数结果"));
    ASSERT_EQ(m_listed.size(), 1u);
    EXPECT_EQ(m_listed.front().size(), 4) << "display-only left out of the list";
    EXPECT_EQ(m_listLines.front(), QString::fromUtf8("【001】【P0203】 【位置环增益】"));
    const std::vector<std::pair<int, int>> writes = Writes();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<int, int>{0x0203, 321}), 1);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<int, int>{0x0206, 50}), CDlgParams::kWriteTries);
    EXPECT_EQ(std::count_if(writes.begin(), writes.end(), [](auto w) { return w.first == 0x0608 || w.first == 0x0900; }), 0);
    EXPECT_EQ(m_sim.GetRegister(0x0606), 300) << "the run goes on after a failure";
    EXPECT_EQ(FirstOf(Boxes("写参数结果")),
              QString::fromUtf8("【写入失败】 【P0206】 【转矩滤波时间】\r\n"
                                "【超过范围】【P0608】【范围0-10000->当前值20000】\r\n"
                                "信息提示：选项4个, 2个写入失败!\r\n"));
}

TEST_F(ParamsFixture, CancellingTheListWritesNothingAndStartsNoTimer)
{
    CDlgParams &page = Page();
    m_listAnswer = IDCANCEL;
    CDlgParams::CheckedParams()->append(*Record("P0203"));
    page.WriteCheckedParameters();
    EXPECT_EQ(m_listed.size(), 1u);
    EXPECT_FALSE(page.IsTimerRunning(CDlgParams::kWriteTimerId));
    EXPECT_FALSE(page.IsTransferRunning());
    EXPECT_TRUE(Writes().empty());
}

TEST_F(ParamsFixture, WriteAllSkipsDisplayOnlyAndHiddenParameters)
{
    CDlgParams &page = Page();
    page.WriteAllParameters();
    ASSERT_TRUE(WaitForResult("写参数结果"));
    ASSERT_EQ(m_listed.size(), 1u);
    for (const CDBDataParameter &p : m_listed.front()) {
        EXPECT_NE(p.nModify, 2) << p.sNum.toStdString();
        EXPECT_EQ(p.nLimit, 0) << p.sNum.toStdString();
    }
    // Registers of display-only parameters (hidden H records share some with writable ones).
    std::set<int> displayOnly, writable;
    for (const CDBDataParameter &p : *CDlgParams::ActiveParams())
        (p.nModify == 2 ? displayOnly : writable).insert(p.dwAddress);
    for (int address : writable)
        displayOnly.erase(address);
    ASSERT_TRUE(displayOnly.count(0x0900));
    ASSERT_FALSE(Writes().empty());
    for (const auto &[address, value] : Writes())
        EXPECT_EQ(displayOnly.count(address), 0u) << std::hex << address;
    EXPECT_TRUE(FirstOf(Boxes("写参数结果")).endsWith(QString::fromUtf8("参数写入完毕!\r\n")));
}

// The emergency stop set while every parameter is written: the run ends at its next write, and
// its box says how many the drive took, as many as its log holds.
TEST_F(ParamsFixture, AnEmergencyStopEndsAWriteOfAllParametersAndItsBoxSaysWhatWasWritten)
{
    SimDrive::LateAnswers late;
    late.minMs = 3;
    late.maxMs = 6;
    m_sim.SetLateAnswers(late);
    CDlgParams &page = Page();
    page.WriteAllParameters();
    ASSERT_TRUE(WaitFor([&] { return WritesSent() >= 3; }));
    driveruns::SetEmergencyStop(true);
    const std::size_t atStop = WritesSent();
    ASSERT_TRUE(WaitForResult("写参数结果"));
    m_sim.SetLateAnswers({});
    const std::size_t written = WritesSent();
    EXPECT_LE(written, atStop + 1) << "writes went on after the stop";
    ASSERT_EQ(m_listed.size(), 1u);
    EXPECT_LT(int(written), m_listed.front().size());
    const QString box = FirstOf(Boxes("写参数结果"));
    EXPECT_TRUE(box.contains(QStringLiteral("：%1个已写入，").arg(written))) << box.toStdString();
    EXPECT_FALSE(box.contains(QString::fromUtf8("参数写入完毕"))) << box.toStdString();

    // A write the user starts while the stop is set is his new word: it goes out whole.
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    m_listed.clear();
    page.WriteAllParameters();
    ASSERT_TRUE(WaitForResult("写参数结果"));
    EXPECT_TRUE(FirstOf(Boxes("写参数结果")).endsWith(QString::fromUtf8("参数写入完毕!\r\n")));
    driveruns::SetEmergencyStop(false);
}

// A write of every parameter takes its place among the stops at the user's OK: an emergency stop
// pressed after it, before anything went out, drops the whole run, whether the worker was still
// waiting for the busy window to show its progress or its first write waited for a stopped roll's
// last frames. Nothing reaches the drive after the stop, and the box says why, and that nothing
// was written.
TEST_F(ParamsFixture, AWriteOfAllParametersPressedBeforeAStopSendsNothingAfterIt)
{
    enum class Wait { BusyWindow, RollTail };
    struct Case
    {
        const char *what;
        Wait wait;
    };
    const Case cases[] = {
        {"a stop while the window is busy", Wait::BusyWindow},
        {"a stop in a roll's tail", Wait::RollTail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CDlgParams &page = Page();
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        m_listed.clear();
        auto *writeAll = qobject_cast<QPushButton *>(platform::FindCtrl(&page, CDlgParams::IDC_WRITE_ALL));
        ASSERT_NE(writeAll, nullptr);
        if (c.wait == Wait::BusyWindow) {
            // The click and the stop come before the window gets back to its events: the worker
            // waits for it to show the progress.
            writeAll->click();
            driveruns::SetEmergencyStop(true);
        } else {
            EndingRollHold hold(*m_sys);
            writeAll->click();
            ASSERT_TRUE(WaitFor([&] { return hold.Refused(); }));
            hold.StopOrLeaveThenFree(true, &page);
        }
        const bool ended = WaitForResult("写参数结果");
        driveruns::SetEmergencyStop(false);
        ASSERT_TRUE(ended);
        EXPECT_EQ(WritesSent(), 0u) << "a write went out after " << c.what;
        ASSERT_EQ(m_listed.size(), 1u);
        const QList<CDBDataParameter> &list = m_listed.front();
        ASSERT_FALSE(list.isEmpty());
        EXPECT_EQ(Boxes("写参数结果"),
                  std::vector<QString>{linkend::RunCutText(CLinkEnd::NotSentFor(driveruns::kErrEmergencyStop), 0, 0, int(list.size()), list.front().sNum) + "\r\n"});
        m_page.reset();
    }
}

// Every end a row of the page's writes can meet, on the pane's write of one row and on a write of
// several (the checked rows, every row): the rows before it written, the row told as the link
// tells it, in the one table's words. A refused row is listed as failed and one the drive left
// unanswered as not confirmed, the run going on; a row whose answer the port's close cut off (after
// the user's close the drive did take it) is not confirmed and ends the run, one line naming how
// the port closed and where; a close, a device gone or a stop that came before any row went sends
// nothing and says so. The write is no page's: leaving the page leaves it going.
TEST_F(ParamsFixture, EveryEndOfAWrittenRowIsToldInTheLinksWords)
{
    struct Path
    {
        const char *what;
        std::vector<const char *> codes;
        int at;  // the row that meets the end
        bool pane;
    };
    const Path paths[] = {
        {"the pane's write of a row", {"P0608"}, 0, true},
        {"a write of several rows", {"P0203", "P0608", "P0609"}, 1, false},
    };
    for (const Path &path : paths) {
        for (const PlayedEnd played : kPlayedEnds) {
            SCOPED_TRACE(std::string(path.what) + ", " + PlayedEndName(played));
            CDlgParams &page = Page();
            m_ui->ClearCalls();
            m_sim.ClearRequests();
            m_listed.clear();
            const int n = int(path.codes.size());
            const auto code = [&](int i) { return QString::fromLatin1(path.codes[std::size_t(i)]); };
            WriteEndPlay play(m_sim, *m_sys, played, 0x26, int(Record(code(path.at))->dwAddress));
            play.Arrange();
            if (path.pane) {
                page.Note()->SetParameter(Record(code(0)));
                page.Note()->ValueEdit()->setText(QString::number(Record(code(0))->iMin));
                page.Note()->WriteValue();
            } else {
                page.m_arrTransferParameter.clear();
                for (int i = 0; i < n; ++i) {
                    CDBDataParameter p = *Record(code(i));
                    p.iCurValue = p.iMin;
                    page.m_arrTransferParameter.append(p);
                }
                page.StartParameterWrite();
            }
            ASSERT_TRUE(play.Cut(&page));
            ASSERT_TRUE(WaitForResult("写参数结果"));
            if (m_sim.IsRunning()) {
                ASSERT_TRUE(AwaitLineTakenIn(m_sim));
            }
            // The write is no page's: leaving the page leaves it going.
            const RunOfWritesTold told = RunTold(played == PlayedEnd::Leave ? PlayedEnd::Acknowledged : played, n, path.at, code,
                                                 [&](int i) { return TrText(Record(code(i))->sName); });
            const std::size_t sent = std::size_t(told.sent);
            EXPECT_EQ(FirstOf(Boxes("写参数结果")), told.text + "\r\n");
            const std::set<int> reached = WrittenRegisters(m_sim);
            EXPECT_EQ(reached.size(), sent) << "rows on the line: " << ::testing::PrintToString(Writes());
            for (int i = int(sent); i < n; ++i)
                EXPECT_EQ(reached.count(int(Record(code(i))->dwAddress)), 0u) << code(i).toStdString() << " went out after the cut";
            if (played == PlayedEnd::CloseInFlight) {
                const auto address = std::uint16_t(Record(code(path.at))->dwAddress);
                EXPECT_TRUE(WaitFor([&] { return m_sim.GetRegister(address) == Record(code(path.at))->iMin; }))
                    << "the drive took the row in flight";
            }
            m_page.reset();
        }
    }
}

// While the oscilloscope's roll holds the line, a write of parameters sends nothing: the run
// ends at its first parameter and says none of them, of one register or two, was written, and the
// word order the program keeps for the drive stays the drive's (P8006 was not written either).
TEST_F(ParamsFixture, AWriteWhileARollHoldsTheLineSendsNothingAndListsEveryParameterAsNotWritten)
{
    CDlgParams &page = Page();
    // The database's 32-bit parameters are all display-only: one of them made writable.
    CDBDataParameter wide = *Record("P0906");
    wide.nModify = 0;
    const std::uint32_t wideBefore = m_sim.GetRegister32(0x0906);
    const BOOL lowFirst = m_sys->m_bLowWordFirst;
    const int narrowBefore = m_sim.GetRegister(0x0203);
    const int orderBefore = m_sim.GetRegister(0x8006);
    struct Case
    {
        QString code;
        std::int32_t value;
    };
    const Case cases[] = {
        {QStringLiteral("P0203"), narrowBefore == 321 ? 322 : 321},
        {wide.sNum, wideBefore == 0x12345678u ? 0x12345679 : 0x12345678},
        {QStringLiteral("P8006"), lowFirst ? 0 : 1},
    };
    page.m_arrTransferParameter.clear();
    for (const Case &c : cases) {
        CDBDataParameter p = c.code == wide.sNum ? wide : *Record(c.code);
        p.iCurValue = c.value;
        page.m_arrTransferParameter.append(p);
    }
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, true);
    page.StartParameterWrite();
    const bool ended = WaitForResult("写参数结果");
    m_sys->SetDriveStreaming(CSysParam::DriveStreamer::Scope, false);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(m_sim.Requests().empty());
    EXPECT_EQ(m_sim.GetRegister(0x0203), narrowBefore);
    EXPECT_EQ(m_sim.GetRegister32(0x0906), wideBefore);
    EXPECT_EQ(m_sim.GetRegister(0x8006), orderBefore);
    EXPECT_EQ(m_sys->m_bLowWordFirst, lowFirst) << "the program took a word order the drive never had";
    // Held back, nothing of them went: no refusal of the drive's, one line for the run's end.
    EXPECT_EQ(FirstOf(Boxes("写参数结果")),
              linkend::RunCutText(CLinkEnd::NotSentFor(CSysParam::kErrDriveStreaming), 0, 0, 3, QStringLiteral("P0203")) + "\r\n");
    const QStringList notices = m_ui->Texts(platform::ScriptedUiServices::Kind::Notice);
    EXPECT_FALSE(notices.isEmpty()) << "the user was not told the roll held the writes back";
    for (const QString &n : notices)
        EXPECT_EQ(n, LoadLangString(QStringLiteral("IDS_StreamHeldWrite")));
}

// A display-only row (P0904, a status value) is locked against edits, yet its menu opens on a
// right click and adds it to the monitor pane, and its tick reads it but never writes it.
TEST_F(ParamsFixture, ADisplayOnlyRowIsWatchedAndTickedButNeverWritten)
{
    CDlgParams &page = Page();
    ASSERT_EQ(Record("P0904")->nModify, 2);
    CDlgParamMointor monitor;
    monitor.Create(nullptr);
    platform::SetMainWindow(&monitor);
    const int row = page.FindRowByCode(QStringLiteral("P0904"));
    ASSERT_GE(row, 0);
    CQLBCGGridCtrl *grid = page.Grid()->GetGrid();
    const int col = page.Grid()->m_mapFieldToCol.at(QStringLiteral("IDS_ParaView_3"));
    grid->EnsureVisible(row);
    QTableView *view = grid->View(1);
    QAbstractItemModel *proxy = grid->ProxyModel();
    const auto *sorted = qobject_cast<QAbstractProxyModel *>(proxy);
    const QModelIndex cell = sorted ? sorted->mapFromSource(grid->Model()->index(row, col)) : proxy->index(row, col);
    const QPoint at = view->visualRect(cell).center();
    QStringList items;
    EXPECT_TRUE(menus::WithMenuAfter([&] { QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at); },
                                     [&](QMenu &menu) {
                                         for (QAction *a : menu.actions())
                                             items << a->text();
                                         QAction *add = menus::ItemNamed(menu, QString::fromUtf8("添加到监控"));
                                         ASSERT_NE(add, nullptr);
                                         menu.setActiveAction(add);
                                         QTest::keyClick(&menu, Qt::Key_Return);
                                     }));
    EXPECT_FALSE(items.contains(QString::fromUtf8("写入参数"))) << items.join('|').toStdString();
    ASSERT_EQ(monitor.Monitored().size(), 1);
    EXPECT_EQ(monitor.Monitored()[0].sNum, QStringLiteral("P0904"));
    platform::SetMainWindow(nullptr);

    // Ticked with a writable row: the read takes both, the write only the writable one.
    page.UpdateCheckedList(*Record("P0904"), TRUE);
    page.UpdateCheckedList(*Record("P0206"), TRUE);
    m_sim.ClearRequests();
    page.WriteCheckedParameters();
    ASSERT_TRUE(WaitForResult("写参数结果"));
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x0206, Record("P0206")->iCurValue}}));
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    page.ReadCheckedParameters();
    ASSERT_TRUE(WaitForResult("读参数结果"));
    const auto readsOf = [&](int address) {
        int n = 0;
        for (const SimDrive::Request &r : m_sim.Requests())
            n += r.bytes.size() >= 4 && r.bytes[1] == 0x23 && ((r.bytes[2] << 8) | r.bytes[3]) == address;
        return n;
    };
    EXPECT_GE(readsOf(0x0904), 1);
    EXPECT_GE(readsOf(0x0206), 1);
}

// After P8006 is written in a run, later 32-bit values go out in the new word order.
TEST_F(ParamsFixture, AWordOrderChangeAppliesToTheRestOfTheRun)
{
    CDlgParams &page = Page();
    CDBDataParameter order = *Record("P8006");
    order.iCurValue = 1;
    CDBDataParameter wide = *Record("P0906");
    wide.nModify = 0;
    wide.iCurValue = 0x12345678;
    page.m_arrTransferParameter = {order, wide};
    m_ui->PushAnswer(IDYES);
    page.StartParameterWrite();
    ASSERT_TRUE(WaitForResult("写参数结果"));
    ASSERT_TRUE(Boxes("提示").size() == 1u) << "asked before changing the word order";
    EXPECT_EQ(m_sim.GetRegister(0x8006), 1);
    EXPECT_EQ(m_sim.GetRegister(0x0906), 0x5678) << "low word first";
    EXPECT_EQ(m_sim.GetRegister(0x0907), 0x1234);
    EXPECT_TRUE(m_sys->m_bLowWordFirst);

    // Answering No leaves P8006 out entirely; the count still names it. The value the user
    // types in the detail pane, as he gives one.
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    page.Note()->SetParameter(Record("P8006"));
    page.Note()->ValueEdit()->setText("0");
    m_ui->PushAnswer(IDNO);
    page.Note()->WriteValue();
    ASSERT_TRUE(WaitForResult("写参数结果"));
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(FirstOf(Boxes("写参数结果")), QString::fromUtf8("信息提示：选项1个,参数写入完毕!\r\n"));
}

TEST_F(ParamsFixture, HeaderToggleTicksAllThenUnticksAllWithTheCheckedList)
{
    CDlgParams &page = Page();
    NavigationTarget group;
    group.m_nTargetId = 3;
    group.m_strGroup = "P02";
    page.ShowParamGroup(group);
    const int rows = page.Grid()->GetGrid()->GetRowCount();
    platform::SendMessage(platform::WindowRef(&page), WM_COMMAND, CDlgParams::ID_CHECK_TOGGLE, 0);
    EXPECT_EQ(CDlgParams::CheckedParams()->size(), rows);
    platform::SendMessage(platform::WindowRef(&page), WM_COMMAND, CDlgParams::ID_CHECK_TOGGLE, 0);
    EXPECT_TRUE(CDlgParams::CheckedParams()->isEmpty());
}

TEST(ParamsPage, SortByAddressAndMenuItems)
{
    QList<CDBDataParameter> list(3);
    list[0].dwAddress = 0x0608;
    list[1].dwAddress = 0x0200;
    list[2].dwAddress = 0x8006;
    CDlgParams::SortParametersByAddress(list);
    EXPECT_EQ(list[0].dwAddress, 0x0200);
    EXPECT_EQ(list[1].dwAddress, 0x0608);
    EXPECT_EQ(list[2].dwAddress, 0x8006);

    using P = CDlgParams;
    const struct {
        bool locked, compare, custom;
        std::vector<int> ids;
    } cases[] = {
        {false, false, false, {P::ID_WRITE_ROW, P::ID_READ_ROW, P::ID_CHECK_ALL, P::ID_WRITE_CHECKED_MENU, P::ID_READ_CHECKED_MENU, P::ID_ADD_TO_CUSTOM, P::ID_ADD_TO_MONITOR}},
        {true, false, false, {P::ID_READ_ROW, P::ID_CHECK_ALL, P::ID_READ_CHECKED_MENU, P::ID_ADD_TO_CUSTOM, P::ID_ADD_TO_MONITOR}},
        {false, true, true, {P::ID_WRITE_ROW, P::ID_READ_ROW, P::ID_CHECK_ALL, P::ID_ADD_TO_CUSTOM, P::ID_REMOVE_FROM_CUSTOM, P::ID_ADD_TO_MONITOR}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(P::ContextMenuCommands(c.locked, c.compare, c.custom), c.ids);
}

// Gives every parameter on the drive a value as different from the next one's as their ranges
// allow; answers them by code.
static std::map<QString, std::int32_t> PutDistinctValues(SimDrive &sim, const QList<CDBDataParameter> &params)
{
    std::map<QString, std::int32_t> drive;
    int k = 0;
    for (const CDBDataParameter &p : params) {
        const std::int64_t span = std::int64_t(p.iMax) - p.iMin + 1;
        const std::int32_t v = std::int32_t(p.iMin + (std::int64_t(++k) * 7919) % std::max<std::int64_t>(span, 1));
        drive[p.sNum] = v;
        if (p.dwWidth == 32)
            sim.SetRegister32(WORD(p.dwAddress), std::uint32_t(v));
        else
            sim.SetRegister(WORD(p.dwAddress), std::uint16_t(v));
    }
    return drive;
}

// "Read all" over a thousand reads with late answers of every lateness spread over them: each
// value the page takes is the drive's own for that parameter, never another's. The latenesses
// in two halves, each a test of its own (a "read all" takes seconds at the line's pace). The
// drives that answer late on purpose are met at the program's own windows with a late allowance
// no starved drive outlasts (late answers past short windows are judged on the virtual line).
class ParamsLateTest : public ParamsFixture, public ::testing::WithParamInterface<int>
{
protected:
    // The default line rate: how many reads a late answer may cost is reckoned at its pace.
    void PrepareDrive() override { ConnectedDriveFixture::PrepareDrive(); }
    // The page at the program's own reply windows and margin, every parameter on the drive
    // holding a value of its own (in *drive by code).
    CDlgParams &PageAtOwnWindows(std::map<QString, std::int32_t> *drive)
    {
        ::UseProgramWindows(m_sys->m_ModbusRTU);
        m_sys->m_ModbusRTU.SetFrameMargin(-1);
        CDlgParams &page = Page();
        if (CDlgParams::ActiveParams())
            *drive = PutDistinctValues(m_sim, *CDlgParams::ActiveParams());
        return page;
    }
    // The value every parameter holds before a run, so that what the run took shows.
    static constexpr std::int32_t kUnread = INT32_MIN + 7;
    static void MarkUnread(QList<CDBDataParameter> &params)
    {
        for (CDBDataParameter &p : params)
            p.iCurValue = kUnread;
    }
    // "读取全部" from its button, until its result box is shown and the run has ended.
    void ReadAllFromTheButton(CDlgParams &page, int timeoutMs)
    {
        m_ui->ClearCalls();
        platform::SendMessage(platform::WindowRef(&page), WM_COMMAND, CDlgParams::IDC_READ_ALL, 0);
        ASSERT_TRUE(WaitFor([&] { return !Boxes("读参数结果").empty(); }, timeoutMs));
        ASSERT_TRUE(WaitFor([&] { return !page.IsTransferRunning(); }));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The drive's log once it has heard every request the page sent, however long a starved drive
    // thread took to read them: a read sent now reaches it after all of them. The log up to that
    // read, which is no parameter's.
    std::vector<SimDrive::Request> HeardLog()
    {
        static constexpr int kMarker = 0x8958;
        if (const QList<CDBDataParameter> *params = CDlgParams::ActiveParams()) {
            for (const CDBDataParameter &p : *params) {
                EXPECT_NE(int(p.dwAddress), kMarker) << p.sNum.toStdString();
            }
        }
        std::vector<SimDrive::Request> log;
        const bool heard = WaitFor([&] {
            log = m_sim.Requests();
            for (std::size_t i = 0; i < log.size(); ++i) {
                if (log[i].bytes.size() == 8 && log[i].bytes[1] == 0x23 && ((log[i].bytes[2] << 8) | log[i].bytes[3]) == kMarker) {
                    log.resize(i);
                    return true;
                }
            }
            int value = 0;
            m_sys->ReadReg(kMarker, &value, CSysParam::LinkWait::Block, 1);
            return false;
        });
        EXPECT_TRUE(heard) << "the drive never heard the read sent after the page's";
        return log;
    }
};

TEST_P(ParamsLateTest, LateAnswersNeverShowAnotherParametersValue)
{
    std::map<QString, std::int32_t> drive;
    CDlgParams &page = PageAtOwnWindows(&drive);
    m_sys->m_ModbusRTU.SetLateAllowance(kPatientLateAllowanceMs);
    QList<CDBDataParameter> *params = CDlgParams::ActiveParams();
    ASSERT_NE(params, nullptr);
    // The latest outlast every try of their read and come while other parameters are read.
    const int allDelays[] = {0, 30, 90, 140, 200, 300, 500, 800, 1100, 1500};
    std::vector<int> delays;
    for (std::size_t k = std::size_t(GetParam()); k < std::size(allDelays); k += 2)
        delays.push_back(allDelays[k]);
    std::size_t nextDelay = 0;
    int reads = 0;
    int taken = 0;
    // Every delay once, or about 1,000 reads under the soak.
    const int kFaultyRuns = SoakCount(1, 9);
    const int kFaultsPerRun = SoakCount(int(delays.size()), 8);
    for (int run = 1; run <= kFaultyRuns; ++run) {
        SCOPED_TRACE(run);
        MarkUnread(*params);
        for (int i = 0; i < kFaultsPerRun; ++i) {
            SimDrive::Fault f;
            f.kind = SimDrive::FaultKind::LateReply;
            f.function = 0x23;
            f.address = int((*params)[(run * kFaultsPerRun + i) * 17 % params->size()].dwAddress);
            f.delayMs = delays[nextDelay++ % delays.size()];
            m_sim.InjectFault(f);
        }
        m_ui->ClearCalls();
        page.ReadAllParameters();
        ASSERT_TRUE(WaitForResult("读参数结果"));
        m_sim.ClearFaults();
        reads += int(page.m_arrTransferParameter.size());  // what the run asked for
        for (const CDBDataParameter &p : *params) {
            if (p.iCurValue == kUnread)
                continue;  // failed (and listed so) or not read at all
            ++taken;
            EXPECT_EQ(p.iCurValue, drive[p.sNum]) << p.sNum.toStdString();
            EXPECT_EQ(CellText(p.sNum, kValue), ParamValueText(p, drive[p.sNum])) << p.sNum.toStdString();
        }
    }
    EXPECT_GE(reads, SoakCount(100, 1000));
    // A late answer costs the reads that go out while it is awaited, no more.
    EXPECT_GE(taken, reads * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(Halves, ParamsLateTest, ::testing::Values(0, 1));

// A whole "read all" from the button against a drive late on every request, by anything from
// nothing to 300 ms and every seventh just past the reply window, answering one request at a
// time in the order they came, at the program's own line rate, reply windows and margin: not
// one cell shows a value the drive does not hold for it (a failed read is listed as failed).
class ParamsAlwaysLateTest : public ParamsLateTest
{
};

TEST_F(ParamsAlwaysLateTest, AReadAllShowsNoValueTheDriveDoesNotHold)
{
    std::map<QString, std::int32_t> drive;
    CDlgParams &page = PageAtOwnWindows(&drive);
    m_sys->m_ModbusRTU.SetLateAllowance(kPatientLateAllowanceMs);
    QList<CDBDataParameter> *params = CDlgParams::ActiveParams();
    ASSERT_NE(params, nullptr);
    MarkUnread(*params);
    SimDrive::LateAnswers late;
    late.maxMs = 300;
    late.pastWindowEvery = 7;
    late.seed = 7;
    m_sim.SetLateAnswers(late);
    ReadAllFromTheButton(page, 280000);
    m_sim.SetLateAnswers({});
    if (HasFatalFailure())
        return;
    int wrong = 0;
    int taken = 0;
    for (const CDBDataParameter &p : *params) {
        if (p.iCurValue == kUnread)
            continue;  // failed, and listed so
        ++taken;
        if (p.iCurValue != drive[p.sNum] || CellText(p.sNum, kValue) != ParamValueText(p, drive[p.sNum])) {
            ++wrong;
            ADD_FAILURE() << p.sNum.toStdString() << " shows " << p.iCurValue << " for " << drive[p.sNum];
        }
    }
    std::fprintf(stderr, "late drive: %d parameters, %d read, %d wrong\n", int(params->size()), taken, wrong);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(taken, 0);
}

// "读取全部" against a drive out of step with its requests in one way each: a reply 0.6 s late
// (past the window and the late allowance, so the drive answers the next requests behind it),
// two such in a row, a reply nobody asked for before or after the right one, and one reply sent
// twice. No cell and no record ever holds another parameter's value; a parameter whose answer
// could not be told from another's is read again to its own value, and one whose answer came too
// late for any of its tries is listed as failed and left as it was.
class ParamsOutOfStepTest : public ParamsLateTest
{
};

TEST_F(ParamsOutOfStepTest, NoParameterEverShowsAnothersValueAndEachIsReadAgainToItsOwn)
{
    std::map<QString, std::int32_t> drive;
    CDlgParams &page = PageAtOwnWindows(&drive);
    // Under a checker the windows, the allowance and the late reply below stretch alike.
    UseProgramWindowsAtCheckersPace(m_sys->m_ModbusRTU);
    QList<CDBDataParameter> *params = CDlgParams::ActiveParams();
    ASSERT_NE(params, nullptr);
    // Faults go to 16-bit parameters that "read all" reads, a few apart from the start.
    std::vector<const CDBDataParameter *> targets;
    for (const CDBDataParameter &p : *params)
        if (p.nLimit == 0 && p.dwWidth == 16 && targets.size() < 12)
            targets.push_back(&p);
    ASSERT_EQ(targets.size(), 12u);
    const auto readReply = [&](std::uint16_t value) {
        return std::vector<std::uint8_t>{0xFA, 0x23, 0x02, std::uint8_t(value >> 8), std::uint8_t(value & 0xFF)};
    };
    const auto late = [&](const CDBDataParameter *p) {
        SimDrive::Fault f;
        f.kind = SimDrive::FaultKind::LateReply;
        f.function = 0x23;
        f.address = int(p->dwAddress);
        f.delayMs = 600 * kCheckerSlowdown;
        return f;
    };
    const auto extra = [&](const CDBDataParameter *p, bool first, const CDBDataParameter *other) {
        SimDrive::Fault f;
        f.kind = SimDrive::FaultKind::ExtraReply;
        f.function = 0x23;
        f.address = int(p->dwAddress);
        f.extraFirst = first;
        if (other)
            f.raw = readReply(std::uint16_t(drive[other->sNum]));
        return f;
    };
    const struct {
        const char *what;
        std::vector<SimDrive::Fault> faults;
        // Parameters whose answer is doubled: each is asked again and ends with its own value.
        std::vector<const CDBDataParameter *> readAgain;
    } cases[] = {
        {"one reply 0.6 s late", {late(targets[4])}, {}},
        {"two late in a row", {late(targets[4]), late(targets[5])}, {}},
        {"a reply with no request before the answer", {extra(targets[6], true, targets[9])}, {targets[6]}},
        {"a reply with no request after the answer", {extra(targets[6], false, targets[9])}, {targets[6]}},
        {"two replies to one request", {extra(targets[7], false, nullptr)}, {targets[7]}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MarkUnread(*params);
        m_sim.ClearFaults();
        for (const SimDrive::Fault &f : c.faults)
            m_sim.InjectFault(f);
        m_sim.ClearRequests();
        const std::size_t voidedBefore = m_sys->m_ModbusRTU.VoidedReplies();
        ReadAllFromTheButton(page, 120000);
        if (HasFatalFailure())
            return;
        const QString result = FirstOf(Boxes("读参数结果"));
        int failed = 0;
        for (const CDBDataParameter &p : *params) {
            if (p.iCurValue == kUnread) {
                if (p.nLimit == 0) {
                    ++failed;
                    EXPECT_TRUE(result.contains(p.sNum)) << p.sNum.toStdString() << " failed and is not listed";
                }
                continue;
            }
            EXPECT_EQ(p.iCurValue, drive[p.sNum]) << p.sNum.toStdString();
            EXPECT_EQ(CellText(p.sNum, kValue), ParamValueText(p, drive[p.sNum])) << p.sNum.toStdString();
        }
        // A late answer costs its own parameter and those the drive could not answer behind it.
        EXPECT_LE(failed, 2 * int(c.faults.size()) + 1) << result.toStdString();
        const auto requests = m_sim.Requests();
        for (const CDBDataParameter *p : c.readAgain) {
            const auto asked = std::count_if(requests.begin(), requests.end(), [&](const SimDrive::Request &r) {
                return r.bytes.size() == 8 && r.bytes[1] == 0x23 && ((r.bytes[2] << 8) | r.bytes[3]) == int(p->dwAddress);
            });
            EXPECT_GE(asked, 2) << p->sNum.toStdString() << " was not read again";
            EXPECT_GT(m_sys->m_ModbusRTU.VoidedReplies(), voidedBefore);
            EXPECT_EQ(Record(p->sNum)->iCurValue, drive[p->sNum]) << p->sNum.toStdString();
        }
    }
    m_sim.ClearFaults();
}

// "读取全部" past a parameter the drive does not answer. Its answer may yet come, later than its
// tries: so a parameter of the other width is read next, whose reply cannot be taken for it, and
// the parameters after it are read once each, at once. Every value taken is the drive's own,
// also when the unanswered one's answers do come, late, beside the read of the other width.
TEST_F(ParamsLateTest, AParameterThatDoesNotAnswerCostsOnlyItsOwnTries)
{
    std::map<QString, std::int32_t> drive;
    CDlgParams &page = PageAtOwnWindows(&drive);
    QList<CDBDataParameter> *params = CDlgParams::ActiveParams();
    ASSERT_NE(params, nullptr);
    std::vector<const CDBDataParameter *> read16, read32;
    for (const CDBDataParameter &p : *params)
        if (p.nLimit == 0)
            (p.dwWidth == 32 ? read32 : read16).push_back(&p);
    ASSERT_FALSE(read32.empty());
    const auto address = [](const SimDrive::Request &r) { return (r.bytes[2] << 8) | r.bytes[3]; };
    const struct {
        const char *what;
        const CDBDataParameter *target;
        int lateMs;  // 0: never answers
        bool fenceReadBefore;  // every parameter of the other width has had its turn already
    } cases[] = {
        {"a 16-bit parameter never answers", read16[read16.size() / 3], 0, false},
        {"a 16-bit parameter near the end, after the 32-bit ones, never answers", read16[read16.size() - 3], 0, true},
        {"a 32-bit parameter never answers", read32.front(), 0, false},
        {"a 16-bit parameter answers every try 0.25 s late", read16[read16.size() / 2], 250, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MarkUnread(*params);
        m_sim.ClearFaults();
        SimDrive::Fault f;
        f.kind = c.lateMs ? SimDrive::FaultKind::LateReply : SimDrive::FaultKind::Silence;
        f.function = 0x23;
        f.address = int(c.target->dwAddress);
        f.delayMs = c.lateMs;
        f.persistent = true;
        m_sim.InjectFault(f);
        m_sim.ClearRequests();
        // Answers a drive thread starved on a loaded machine gave past their windows (booked late,
        // or too late for any request): each costs its read one more try, which is no command of
        // the page's. On a machine that keeps up there are none, and every count below is exact.
        const CModbusRTU &codec = m_sys->m_ModbusRTU;
        const std::size_t lateBefore = codec.LateAnswers() + codec.StrayReplies() + codec.VoidedReplies();
        ReadAllFromTheButton(page, 120000);
        if (HasFatalFailure())
            return;
        m_sim.ClearFaults();
        const QString result = FirstOf(Boxes("读参数结果"));
        for (const CDBDataParameter &p : *params) {
            if (p.iCurValue == kUnread)
                continue;
            EXPECT_EQ(p.iCurValue, drive[p.sNum]) << p.sNum.toStdString();
        }
        // A late answer may still come within the parameter's second try (a slow machine sends
        // it later): then the parameter is read, to its own value.
        if (c.lateMs)
            continue;
        const int retries = int(codec.LateAnswers() + codec.StrayReplies() + codec.VoidedReplies() - lateBefore);
        EXPECT_TRUE(result.contains(c.target->sNum)) << result.toStdString();
        // The one of the other width went out right after the last try (in its place or again),
        // and the parameter after the silent one was asked once, with no wait for a late answer
        // and no asking again. (Others may be asked twice on a machine too slow for their window.)
        const auto requests = HeardLog();
        std::map<int, int> asked;
        std::ptrdiff_t lastTry = -1;
        for (std::size_t k = 0; k < requests.size(); ++k) {
            if (requests[k].bytes.size() != 8 || requests[k].bytes[1] != 0x23)
                continue;
            ++asked[address(requests[k])];
            if (address(requests[k]) == int(c.target->dwAddress))
                lastTry = std::ptrdiff_t(k);
        }
        ASSERT_GE(lastTry, 0);
        ASSERT_LT(std::size_t(lastTry) + 1, requests.size());
        const SimDrive::Request &next = requests[std::size_t(lastTry) + 1];
        EXPECT_EQ(next.bytes[5], c.target->dwWidth == 32 ? 1 : 2) << "the read after it is of the other width";
        const int fence = address(next);
        EXPECT_GE(asked[int(c.target->dwAddress)], CDlgParams::kReadTries);
        EXPECT_LE(asked[int(c.target->dwAddress)], CDlgParams::kReadTries + retries);
        const QList<CDBDataParameter> &run = page.m_arrTransferParameter;
        const auto at = std::find_if(run.begin(), run.end(), [&](const CDBDataParameter &p) { return p.sNum == c.target->sNum; });
        ASSERT_NE(at, run.end());
        const auto after = std::find_if(at + 1, run.end(), [&](const CDBDataParameter &p) { return int(p.dwAddress) != fence; });
        if (after != run.end()) {
            EXPECT_GE(asked[int(after->dwAddress)], 1);
            EXPECT_LE(asked[int(after->dwAddress)], 1 + retries) << after->sNum.toStdString() << " read again";
        }
        // In its own place too when it came before; a turn behind answers owed may be asked
        // twice, as any read there.
        const int turns = c.fenceReadBefore ? 2 : 1;
        EXPECT_GE(asked[fence], turns);
        EXPECT_LE(asked[fence], 2 * turns + retries);
    }
}

// A row read that never started (link down, then a read already running) must not turn the next
// "read all" into a one-row refresh.
// "读取全部" against a drive that refuses many reads, with the program's own boxes: the result
// list is taller than the screen allows, so it comes in a box that fits the screen, its text
// scrolling inside, opened at its first line; every failed row and the summary are in it.
TEST_F(ParamsFixture, ALongReadResultComesInABoxThatFitsTheScreen)
{
    CDlgParams &page = Page();
    // Sixty of the parameters "读取全部" reads (those without a read limit) are refused.
    QList<CDBDataParameter> refused;
    for (const CDBDataParameter &p : *CDlgParams::ActiveParams())
        if (p.nLimit == 0 && refused.size() < 60)
            refused.append(p);
    ASSERT_EQ(refused.size(), 60);
    for (const CDBDataParameter &p : refused) {
        SimDrive::Fault refuse;
        refuse.kind = SimDrive::FaultKind::ErrorReply;
        refuse.persistent = true;
        refuse.function = 0x23;
        refuse.address = int(p.dwAddress);
        m_sim.InjectFault(refuse);
    }
    platform::ScopedUiServices real{std::make_shared<platform::QtUiServices>()};
    struct Seen
    {
        bool shown = false;
        QRect area;
        QRect screen;
        QString text;
        int scrolledTo = -1;
        bool scrolls = false;
    } seen;
    QPointer<QWidget> box;
    QTimer look;
    // Looked at once it has been up a moment (laid out), then closed with its button.
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!box) {
            box = QApplication::activeModalWidget();
            return;
        }
        if (seen.shown)
            return;
        seen.shown = true;
        seen.area = box->geometry();
        seen.screen = box->screen()->availableGeometry();
        if (auto *text = box->findChild<QPlainTextEdit *>(QStringLiteral("messageText"))) {
            seen.text = text->toPlainText();
            seen.scrolledTo = text->verticalScrollBar()->value();
            seen.scrolls = text->verticalScrollBar()->maximum() > 0;
        }
        auto *buttons = box->findChild<QDialogButtonBox *>();
        if (buttons && !buttons->buttons().isEmpty())
            buttons->buttons().front()->click();
    });
    look.start(100);
    qobject_cast<QPushButton *>(platform::FindCtrl(&page, CDlgParams::IDC_READ_ALL))->click();
    ASSERT_TRUE(WaitFor([&] { return seen.shown && !page.IsTransferRunning(); }, 60000));
    EXPECT_TRUE(seen.screen.contains(seen.area))
        << "box at " << seen.area.x() << "," << seen.area.y() << " " << seen.area.width() << "x" << seen.area.height();
    EXPECT_TRUE(seen.scrolls);
    EXPECT_EQ(seen.scrolledTo, 0) << "opened at its first line";
    const QStringList lines = seen.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 61) << "each failed row and the summary";
    EXPECT_TRUE(lines.front().contains(refused.front().sNum));
    EXPECT_TRUE(lines[59].contains(refused.back().sNum));
    EXPECT_TRUE(lines.back().contains(QStringLiteral("60")));
}

TEST_F(ParamsFixture, ARefusedRowReadLeavesReadAllRefreshingEveryRow)
{
    CDlgParams &page = Page();
    page.Grid()->SelectRow(page.FindRowByCode("P0203"));
    QCoreApplication::processEvents();
    m_sys->m_bConnected = FALSE;
    platform::SendMessage(platform::WindowRef(&page), WM_COMMAND, CDlgParams::ID_READ_ROW, 0);
    m_sys->m_bConnected = TRUE;
    ASSERT_FALSE(page.IsTransferRunning());
    m_sim.SetRegister(0x0203, 777);
    m_sim.SetRegister(0x0206, 2400);
    page.ReadAllParameters();
    ASSERT_TRUE(WaitForResult("读参数结果"));
    EXPECT_EQ(CellText("P0203", kValue), "777");
    EXPECT_EQ(CellText("P0206", kValue), "2400");
}

// A register another page wrote (the speed loop's diagram writes P0204) shows at once in the row
// that showed the drive's value, the page hidden meanwhile, and a write of all parameters sends
// the drive's value of now, never the one read before.
TEST_F(ParamsFixture, AnotherPagesWriteShowsAtOnceAndWriteAllSendsTheDrivesValueNow)
{
    m_sim.SetRegister(0x0204, 500);
    CDlgParams &page = Page();
    page.ReadAllParameters();
    ASSERT_TRUE(WaitForResult("读参数结果"));
    ASSERT_EQ(CellText("P0204", kValue), "500");
    page.hide();
    ASSERT_TRUE(m_sys->WriteReg(0x0204, 550, CSysParam::LinkWait::Block));
    QCoreApplication::processEvents();
    page.show();
    EXPECT_EQ(CellText("P0204", kValue), "550");
    EXPECT_EQ(Record(QStringLiteral("P0204"))->iCurValue, 550);
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    page.WriteAllParameters();
    ASSERT_TRUE(WaitForResult("写参数结果"));
    std::vector<int> sent;
    for (const auto &[address, value] : Writes())
        if (address == 0x0204)
            sent.push_back(value);
    EXPECT_EQ(sent, std::vector<int>{550});
    EXPECT_EQ(m_sim.GetRegister(0x0204), 550);

    // Written elsewhere just before the press, before the page heard of it: the write still
    // sends the drive's value of now.
    ASSERT_TRUE(m_sys->WriteReg(0x0204, 560, CSysParam::LinkWait::Block));
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    page.WriteAllParameters();
    ASSERT_TRUE(WaitForResult("写参数结果"));
    sent.clear();
    for (const auto &[address, value] : Writes())
        if (address == 0x0204)
            sent.push_back(value);
    EXPECT_EQ(sent, std::vector<int>{560});
    EXPECT_EQ(CellText("P0204", kValue), "560");

    // Written elsewhere outside its range (the drive took it), heard by the page or not yet: the
    // row shows the drive's value, and the write of all parameters refuses it rather than sending
    // back the value it replaced.
    const int outside = Record(QStringLiteral("P0204"))->iMax + 1;
    ASSERT_LE(outside, 0xFFFF);
    for (const bool heard : {true, false}) {
        SCOPED_TRACE(heard ? "heard by the page" : "written just before the press");
        const int value = heard ? outside : outside + 1;
        ASSERT_TRUE(m_sys->WriteReg(0x0204, WORD(value), CSysParam::LinkWait::Block));
        if (heard) {
            QCoreApplication::processEvents();
            EXPECT_EQ(CellText("P0204", kValue), QString::number(value));
        }
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        page.WriteAllParameters();
        ASSERT_TRUE(WaitForResult("写参数结果"));
        for (const auto &[address, written] : Writes())
            EXPECT_NE(address, 0x0204) << "sent " << written;
        EXPECT_EQ(m_sim.GetRegister(0x0204), value);
        EXPECT_TRUE(FirstOf(Boxes("写参数结果")).contains(QString::fromUtf8("【超过范围】【P0204】")));
    }
}

// A row is the drive's only in the link life the page read it in: after another drive came (the
// port closed and opened on it, or the drive lost and found again on a line that stayed open),
// another page's read of that drive's value changes no row, and the write of all parameters sends
// the project's values, not the new drive's own back to it.
TEST_F(ParamsFixture, AfterAnotherDriveTheRowsAreTheProjectsAndWriteAllSendsThem)
{
    const struct {
        const char *what;
        std::function<void()> otherDrive;
    } cases[] = {
        {"the port closed and opened",
         [&] {
             m_sys->ClosePort();
             m_sim.SetRegister(0x0204, 600);
             ASSERT_TRUE(m_sys->OpenPortFromSettings());
         }},
        {"the drive lost and found on a line left open",
         [&] {
             UseProgramWindows();
             m_sim.InjectFault(SimDrive::Silent());
             EXPECT_FALSE(m_sys->PollConnection());
             m_sim.ClearFaults();
             m_sim.SetRegister(0x0204, 600);
             ::UsePatientWindows(m_sys->m_ModbusRTU);
             bool up = false;
             for (int i = 0; i < 3 && !up; ++i)
                 up = m_sys->PollConnection() != FALSE;
             EXPECT_TRUE(up);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_sim.SetRegister(0x0204, 500);
        CDlgParams &page = Page();
        page.ReadAllParameters();
        ASSERT_TRUE(WaitForResult("读参数结果"));
        ASSERT_EQ(CellText("P0204", kValue), "500");
        c.otherDrive();
        // Another page (the monitor pane, the trial run, IO设置) reads the new drive's value.
        int value = 0;
        ASSERT_TRUE(m_sys->ReadReg(0x0204, &value, CSysParam::LinkWait::Block));
        ASSERT_EQ(value, 600);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(CellText("P0204", kValue), "500") << "the row took the new drive's value";
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        page.WriteAllParameters();
        ASSERT_TRUE(WaitForResult("写参数结果"));
        std::vector<int> sent;
        for (const auto &[address, written] : Writes())
            if (address == 0x0204)
                sent.push_back(written);
        EXPECT_EQ(sent, std::vector<int>{500});
        EXPECT_EQ(m_sim.GetRegister(0x0204), 500);
        m_page.reset();
    }
}

// A row showing the drive's value whose register the record no longer knows (the trial run's
// write of it was taken by the drive, its answer lost) is grey, and every write of the row that
// does not carry a value of the user's reads it first and sends the drive's value of now, or,
// when that read fails, sends nothing for it and says so.
TEST_F(ParamsFixture, ADriveValueTheRecordNoLongerKnowsIsGreyAndItsWriteReadsItFirst)
{
    m_sim.SetRegister(0x0606, 713);
    CDlgParams &page = Page();
    page.ReadAllParameters();
    ASSERT_TRUE(WaitForResult("读参数结果"));
    ASSERT_EQ(CellText("P0606", kValue), "713");
    const auto grey = [&] {
        CGridCellData cell;
        const int row = page.FindRowByCode("P0606");
        return page.Grid()->GetCellData(row, page.Grid()->m_mapFieldToCol.at(QString::fromLatin1(kValue)), cell) &&
               cell.m_spTextColors && !cell.m_spTextColors->empty() &&
               cell.m_spTextColors->front() == CDlgParams::kUnknownText;
    };
    EXPECT_FALSE(grey());
    // Another page's write the drive takes, its acknowledgement lost.
    int nextValue = 800;
    const auto writtenUnanswered = [&] {
        UseProgramWindows();
        m_sim.InjectFault(SimDrive::HeldReply(0x26, 0x0606));
        EXPECT_FALSE(m_sys->WriteReg(0x0606, WORD(nextValue), CSysParam::LinkWait::Block));
        m_sim.ReleaseHeldReply();
        ::UsePatientWindows(m_sys->m_ModbusRTU);
        EXPECT_EQ(m_sim.GetRegister(0x0606), nextValue);
        EXPECT_FALSE(m_sys->DriveValues().Get(0x0606));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    const struct {
        const char *what;
        std::function<void()> write;
    } writes[] = {
        {"the row's write",
         [&] {
             ChooseValueCell("P0606");
             platform::SendMessage(platform::WindowRef(&page), WM_COMMAND, CDlgParams::ID_WRITE_ROW, 0);
         }},
        {"the write of all parameters", [&] { page.WriteAllParameters(); }},
    };
    QString shown = QStringLiteral("713");
    for (const auto &w : writes) {
        SCOPED_TRACE(w.what);
        ASSERT_NO_FATAL_FAILURE(writtenUnanswered());
        EXPECT_EQ(CellText("P0606", kValue), shown);
        EXPECT_TRUE(grey()) << "an unknown value shown as the drive's";
        m_ui->ClearCalls();
        m_sim.ClearRequests();
        w.write();
        ASSERT_TRUE(WaitForResult("写参数结果"));
        // On the line: a read of the register (asked again when an answer owed from before came
        // in its place), then the write of what it gave.
        std::vector<std::pair<int, int>> onTheLine;
        for (const SimDrive::Request &r : m_sim.Requests()) {
            const auto &b = r.bytes;
            if (b.size() != 8 || ((b[2] << 8) | b[3]) != 0x0606)
                continue;
            const std::pair<int, int> request{b[1], b[1] == 0x26 ? (b[4] << 8) | b[5] : -1};
            if (onTheLine.empty() || onTheLine.back() != request || b[1] != 0x23)
                onTheLine.push_back(request);
        }
        EXPECT_EQ(onTheLine, (std::vector<std::pair<int, int>>{{0x23, -1}, {0x26, nextValue}}));
        EXPECT_EQ(m_sim.GetRegister(0x0606), nextValue);
        EXPECT_EQ(CellText("P0606", kValue), QString::number(nextValue));
        EXPECT_FALSE(grey());
        shown = QString::number(nextValue);
        nextValue += 100;
    }

    // The read first fails: nothing of the row goes, and the box names it.
    ASSERT_NO_FATAL_FAILURE(writtenUnanswered());
    m_sim.InjectFault(SimDrive::Refusing(0x0606));
    m_ui->ClearCalls();
    m_sim.ClearRequests();
    ChooseValueCell("P0606");
    platform::SendMessage(platform::WindowRef(&page), WM_COMMAND, CDlgParams::ID_WRITE_ROW, 0);
    ASSERT_TRUE(WaitForResult("写参数结果"));
    for (const auto &[address, written] : Writes())
        EXPECT_NE(address, 0x0606) << "sent " << written;
    EXPECT_TRUE(FirstOf(Boxes("写参数结果")).contains(QString::fromUtf8("【未写入】【P0606】")))
        << FirstOf(Boxes("写参数结果")).toStdString();
    EXPECT_FALSE(FirstOf(Boxes("写参数结果")).contains(QString::fromUtf8("写入完毕")));
}

// The row menu's 读取参数 shows what it read in the row's value cell at once, whichever cell of
// the row the menu was opened on.
TEST_F(ParamsFixture, ARowReadShowsItsValueInTheRow)
{
    m_sim.SetRegister(0x0606, 713);
    CDlgParams &page = Page();
    ASSERT_NE(CellText("P0606", kValue), "713");
    const int row = page.FindRowByCode("P0606");
    page.Grid()->GetGrid()->SetCurSel(platform::GridItemID{row, page.Grid()->m_mapFieldToCol.at(QStringLiteral("IDS_ParaView_1"))});
    platform::SendMessage(platform::WindowRef(&page), platform::GridMessage("BCGM_GRID_SEL_CHANGED"), 0, 0);
    platform::SendMessage(platform::WindowRef(&page), WM_COMMAND, CDlgParams::ID_READ_ROW, 0);
    ASSERT_TRUE(WaitForResult("读参数结果"));
    EXPECT_EQ(CellText("P0606", kValue), "713");
    EXPECT_EQ(page.Note()->ValueEdit()->text(), "713");
}
