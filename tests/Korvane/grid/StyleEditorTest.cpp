// The table style editor.
#include "grid/DlgBCGGrid.h"
#include "grid/DlgGridCtrlTableStyle.h"
#include "grid/GridCtrlTableAttributeOp.h"

#include "PathHelpers.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// Columns a (left, 0), b (none, 1), c (none, 2, hidden), d (right, 3).
CGridTableAttribute StyleTable()
{
    CGridTableAttribute t;
    AddColumnAttribute(t, 1, "a", "A", "", "T", true, true, 60, true, 1, 1, 11, false, 0, "N2");
    AddColumnAttribute(t, 2, "b", "B", "", "T", true, true, 60, true, 0, 0, 11, false, 1, "");
    AddColumnAttribute(t, 3, "c", "C", "", "T", false, true, 60, true, 0, 0, 11, false, 0, "");
    AddColumnAttribute(t, 4, "d", "D", "", "T", true, false, 60, true, 2, 3, 12, true, 0, "#");
    // mainSortField "b" makes the main sort combo open at index 2 (empty entry, a, b), and
    // iPageRows 0 exercises the editor's fallback page size.
    t.mainSortField = "b";
    t.iPageRows = 0;
    return t;
}

// Each test starts from a dialog already created on StyleTable, with the program directory pointed
// into a fresh temporary folder so user style files are written there.
struct EditorFixture : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The bin folder is made before SetProgramDir; the user and system style folders are
        // looked up beside it.
        QDir().mkpath(tmp.path() + "/App/bin");
        SetProgramDir(tmp.path() + "/App/bin");
        Open(StyleTable());
    }
    void TearDown() override
    {
        // The dialog is destroyed first, while the program directory still points at the temporary
        // folder.
        dlg.reset();
        SetProgramDir(QString());
    }
    void Open(const CGridTableAttribute &t)
    {
        dlg = std::make_unique<CDlgGridCtrlTableStyle>();
        // The padded ID checks that the dialog trims it: m_strTableID reads "styled", and the user
        // file is named after the trimmed ID.
        dlg->SetTableAttribute("  styled  ", t);
        // Unsortable IDs are set before Create, which fills the sort combos; this is why d is
        // missing from them.
        dlg->m_setUnsortableFieldIDs = {"d"};
        dlg->Create(nullptr);
    }
    // The listed style row of a column.
    CGridRowData *Row(const char *id) const
    {
        for (auto &[key, row] : dlg->m_pStyleGrid->m_rows)
            if (row["strColID"].m_strValue == id)
                return &row;
        return nullptr;
    }
    // Writes straight into a grid cell as a user edit would; OK reads the cell back when it stores
    // the rows.
    void Edit(const char *id, const char *cell, const QString &value) { (*Row(id))[cell].m_strValue = value; }
    // The user style file for the trimmed ID, resolved under the temporary program directory.
    QString UserFile() const { return CGridCtrlTableAttributeOpBase::GetUserTableFile("styled"); }
    void Click(int id) { dlg->Check(id)->click(); }

    QTemporaryDir tmp;
    // ui records each alert and message box the dialog raises, so tests can check their text, kind
    // and count.
    std::shared_ptr<ScriptedUiServices> ui = std::make_shared<ScriptedUiServices>();
    ScopedUiServices useUi{ui};
    // Members are destroyed in reverse order, so dlg would go before useUi and tmp even without
    // the reset in TearDown.
    std::unique_ptr<CDlgGridCtrlTableStyle> dlg;
};

}

TEST_F(EditorFixture, RowsAndControlsShowTheTable)
{
    EXPECT_EQ(dlg->m_strTableID, "styled");
    // Only a, b and d were shown when the table was loaded; OK compares the new shown set against
    // this snapshot when it decides on a reload.
    EXPECT_EQ(dlg->m_arrShownAtOpen, (std::vector<QString>{"a", "b", "d"}));
    ASSERT_EQ(dlg->m_pStyleGrid->m_rows.size(), 4u);
    EXPECT_FALSE(dlg->m_pStyleGrid->m_bHeaderMenuEnabled);
    // Lock, sum and search values appear as their option labels: these come from iLock 1,
    // enColSumType 3 and enSerchType 1 in StyleTable.
    EXPECT_EQ((*Row("a"))["iLock"].m_strValue, "锁定在左侧");
    EXPECT_EQ((*Row("d"))["enColSumType"].m_strValue, "求平均值");
    EXPECT_EQ((*Row("b"))["enSerchType"].m_strValue, "相等");
    EXPECT_EQ((*Row("a"))["strColFormat"].m_strValue, "N2");
    EXPECT_EQ((*Row("c"))["isShow"].m_strValue, "0");
    EXPECT_EQ(dlg->m_editPageRows->text(), "50") << "a page size of 0 shows 50";
    EXPECT_EQ(dlg->m_comboMainSort->count(), 4) << "the empty entry and a, b, c: d may not be sorted";
    // Index 2 is b: the empty entry, then a, then b.
    EXPECT_EQ(dlg->m_comboMainSort->currentIndex(), 2);
    EXPECT_EQ(dlg->m_comboSecondSort->currentIndex(), 0);
    EXPECT_TRUE(dlg->Check(1985)->isChecked());
    EXPECT_TRUE(dlg->Check(1992)->isChecked()) << "ascending";
    EXPECT_TRUE(dlg->m_btnSaveSystem->isHidden());
    EXPECT_TRUE(dlg->m_btnInitSystem->isHidden());
    EXPECT_FALSE(dlg->m_btnInitUser->isHidden());

    // FindOptionIndex gives a label's position in an option list; an unknown label falls back to
    // 0, the first option.
    EXPECT_EQ(CDlgGridCtrlTableStyle::FindOptionIndex("计数", CDlgGridCtrlTableStyle::SumOptions()), 2);
    EXPECT_EQ(CDlgGridCtrlTableStyle::FindOptionIndex("相等", CDlgGridCtrlTableStyle::SearchOptions()), 1);
    EXPECT_EQ(CDlgGridCtrlTableStyle::FindOptionIndex("unknown", CDlgGridCtrlTableStyle::LockOptions()), 0);
}

TEST_F(EditorFixture, OutOfRangeValuesShowAndStoreTheFirstOption)
{
    CGridTableAttribute t = StyleTable();
    // Each value lies past its option list, so the rows show the first option and OK stores 0 for
    // it.
    t.m_mapColumns["a"].iLock = 3;
    t.m_mapColumns["b"].enColSumType = 7;
    t.m_mapColumns["b"].enSerchType = 4;
    Open(t);
    EXPECT_EQ((*Row("a"))["iLock"].m_strValue, "不锁定");
    EXPECT_EQ((*Row("b"))["enColSumType"].m_strValue, "无");
    EXPECT_EQ((*Row("b"))["enSerchType"].m_strValue, "包含");
    dlg->OnBnClickedOk();
    const auto &cols = dlg->m_TableAttribute.m_mapColumns;
    EXPECT_EQ(cols.at("a").iLock, 0);
    EXPECT_EQ(cols.at("b").enColSumType, 0);
    EXPECT_EQ(cols.at("b").enSerchType, 0);
    EXPECT_EQ(cols.at("a").strColFormat, "N2") << "formats come back unchanged";
    EXPECT_EQ(cols.at("d").strColFormat, "#");
}

TEST_F(EditorFixture, OkStoresTheRowsAndRenumbersByLockGroup)
{
    Edit("c", "isShow", "1");                // hidden -> shown: end of the unlocked group
    Edit("a", "iLock", "锁定在右侧");         // shown, left -> right: end of the right group
    Edit("b", "strColShowName", "Bee");
    // 70000 does not fit 16 bits; the cast wraps it to 70000 − 65536 = 4464.
    Edit("b", "iColWidth", "70000");         // stored as 16 bits
    Edit("b", "enColSumType", "计数");
    Edit("b", "iColFont", "14");
    Edit("d", "isShow", "0");
    dlg->OnBnClickedOk();
    const auto &cols = dlg->m_TableAttribute.m_mapColumns;
    EXPECT_EQ(cols.at("b").strColShowName, "Bee");
    EXPECT_EQ(cols.at("b").iColWidth, static_cast<std::int16_t>(70000));
    EXPECT_EQ(cols.at("b").enColSumType, 2);
    EXPECT_EQ(cols.at("b").iColFont, 14);
    // iLock 2 puts a in the right-locked group.
    EXPECT_EQ(cols.at("a").iLock, 2);
    // none group: b (1), c (entered); right group: a (entered); hidden: d.
    EXPECT_EQ(cols.at("b").iColIndex, 1);
    EXPECT_EQ(cols.at("c").iColIndex, 2);
    EXPECT_EQ(cols.at("a").iColIndex, 3);
    // d is hidden after its edit, so it takes the last position, 4, after every shown column.
    EXPECT_EQ(cols.at("d").iColIndex, 4);
    // The shown set went from a, b, d to a, b, c.
    EXPECT_EQ(dlg->m_bReloadRequired, 1) << "the shown columns changed";
    EXPECT_TRUE(QFile::exists(UserFile()));
    CGridTableAttribute saved;
    ASSERT_TRUE(ReadTableAttributeFile(UserFile(), saved));
    EXPECT_EQ(saved.m_mapColumns.at("b").strColShowName, "Bee");
}

TEST_F(EditorFixture, ReloadFlagFollowsShownColumnsPagingSortingAndTheSumBar)
{
    // Each case reopens the editor on StyleTable, applies one change, presses OK and checks
    // m_bReloadRequired.
    struct Case {
        const char *what;
        std::function<void(EditorFixture &)> change;
        int reload;
    };
    const std::vector<Case> cases = {
        {"nothing", [](EditorFixture &) {}, 0},
        {"captions, widths, locks and fonts",
         [](EditorFixture &f) {
             // These edits leave the shown set, the page size and the sort keys as they were, so
             // the flag stays 0.
             f.Edit("a", "strColShowName", "x");
             f.Edit("b", "iLock", "锁定在左侧");
             f.Edit("b", "iColWidth", "99");
             f.Click(1964);
         }, 0},
        {"hide and show again", [](EditorFixture &f) { f.Edit("a", "isShow", "1"); }, 0},
        {"hide a shown column", [](EditorFixture &f) { f.Edit("a", "isShow", "0"); }, 1},
        {"page size", [](EditorFixture &f) { f.dlg->m_editPageRows->setText("20"); }, 1},
        {"sort key", [](EditorFixture &f) { f.dlg->m_comboSecondSort->setCurrentIndex(1); }, 1},
        {"sort direction", [](EditorFixture &f) { f.Click(1992); }, 1},
        {"sum bar", [](EditorFixture &f) { f.Click(1976); }, 1},
        {"show-all checked", [](EditorFixture &f) { f.Click(1974); }, 1},
    };
    for (const Case &c : cases) {
        // Reopening replaces the previous case's dialog, so no edit carries over into the next
        // case.
        Open(StyleTable());
        c.change(*this);
        dlg->OnBnClickedOk();
        EXPECT_EQ(dlg->m_bReloadRequired, c.reload) << c.what;
    }

    // Checking "显示全选" marks a reload even when every column was shown already.
    CGridTableAttribute allShown = StyleTable();
    allShown.m_mapColumns["c"].isShow = true;
    Open(allShown);
    Click(1974);
    dlg->OnBnClickedOk();
    EXPECT_EQ(dlg->m_bReloadRequired, 1);

    // A main sort key that names no listed column is stored empty, which counts as a change.
    CGridTableAttribute t = StyleTable();
    // d is unsortable and not in the combo, so the combo opens at the empty entry and OK stores an
    // empty key.
    t.mainSortField = "d";
    Open(t);
    EXPECT_EQ(dlg->m_comboMainSort->currentIndex(), 0);
    dlg->OnBnClickedOk();
    EXPECT_EQ(dlg->m_TableAttribute.mainSortField, "");
    EXPECT_EQ(dlg->m_bReloadRequired, 1);
}

TEST_F(EditorFixture, SpinBoxesClampAndTheFontReachesEveryListedRow)
{
    // Text goes through the spin box's own line edit and interpretText, so the typed value is
    // clamped to the range as a user's typing would be.
    auto typeInto = [](QSpinBox *spin, const char *text) {
        spin->findChild<QLineEdit *>()->setText(text);
        spin->interpretText();
    };
    // The row height range checked here is 20 to 50.
    typeInto(dlg->m_spinRowHeight, "10");
    EXPECT_EQ(dlg->m_spinRowHeight->value(), 20);
    typeInto(dlg->m_spinRowHeight, "60");
    EXPECT_EQ(dlg->m_spinRowHeight->value(), 50);
    // Two single steps up from 49 stop at 50.
    dlg->m_spinRowHeight->setValue(49);
    dlg->m_spinRowHeight->stepBy(1);
    dlg->m_spinRowHeight->stepBy(1);
    EXPECT_EQ(dlg->m_spinRowHeight->value(), 50);
    // A single step down from a value below the range lands on the minimum, 20.
    dlg->m_spinRowHeight->setValue(12);  // a stored height below the range
    dlg->m_spinRowHeight->stepBy(-1);
    EXPECT_EQ(dlg->m_spinRowHeight->value(), 20);
    dlg->m_spinRowHeight->stepBy(10);
    EXPECT_EQ(dlg->m_spinRowHeight->value(), 20) << "other steps leave the value";
    // Leaves the row height at 50, the value OK stores.
    typeInto(dlg->m_spinRowHeight, "60");

    // The font range is 9 to 100, and each new font is copied into the iColFont cell of every
    // listed row.
    typeInto(dlg->m_spinFont, "150");
    EXPECT_EQ(dlg->m_spinFont->value(), 100);
    for (const char *id : {"a", "b", "c", "d"})
        EXPECT_EQ((*Row(id))["iColFont"].m_strValue, "100") << id;
    typeInto(dlg->m_spinFont, "3");
    EXPECT_EQ(dlg->m_spinFont->value(), 9);
    // 11 is the size StyleTable gave a, b and c.
    dlg->m_spinFont->setValue(11);
    EXPECT_EQ((*Row("a"))["iColFont"].m_strValue, "11") << "back to the size at opening";
    dlg->m_editPageRows->setText("7");
    dlg->OnBnClickedOk();
    EXPECT_EQ(dlg->m_TableAttribute.DataRowHeight, 50);
    EXPECT_EQ(dlg->m_TableAttribute.iDataRowFont, 11);
    EXPECT_EQ(dlg->m_TableAttribute.iPageRows, 7);
}

// A stored row height or font outside the boxes' ranges survives an OK that did not touch them.
TEST_F(EditorFixture, OkKeepsStoredValuesTheUserDidNotTouch)
{
    // 300 and 5 lie outside the row height and font ranges; OK without touching the boxes must
    // store them unchanged.
    CGridTableAttribute t = StyleTable();
    t.DataRowHeight = 300;
    t.iDataRowFont = 5;
    Open(t);
    dlg->OnBnClickedOk();
    EXPECT_EQ(dlg->m_TableAttribute.DataRowHeight, 300);
    EXPECT_EQ(dlg->m_TableAttribute.iDataRowFont, 5);
}

TEST_F(EditorFixture, EditsSurviveTheShownHiddenFilter)
{
    Edit("a", "strColShowName", "Renamed");
    Click(1987);  // only the hidden columns
    // Only c is hidden, so one row remains; a's rename has to be held outside the grid rows to
    // survive.
    ASSERT_EQ(dlg->m_pStyleGrid->m_rows.size(), 1u);
    EXPECT_EQ(dlg->m_pStyleGrid->m_rows.begin()->second["strColID"].m_strValue, "c");
    Edit("c", "strColShowName", "Sea");
    Click(1986);  // both: every column
    EXPECT_EQ(dlg->m_pStyleGrid->m_rows.size(), 4u);
    EXPECT_EQ((*Row("a"))["strColShowName"].m_strValue, "Renamed");
    EXPECT_EQ((*Row("c"))["strColShowName"].m_strValue, "Sea");
    Click(1987);  // only the shown columns
    // a, b and d are shown, three rows; c's edit is kept although its row is gone.
    EXPECT_EQ(dlg->m_pStyleGrid->m_rows.size(), 3u);
    dlg->OnBnClickedOk();
    EXPECT_EQ(dlg->m_TableAttribute.m_mapColumns.at("a").strColShowName, "Renamed");
    EXPECT_EQ(dlg->m_TableAttribute.m_mapColumns.at("c").strColShowName, "Sea");
}

TEST_F(EditorFixture, SortKeyCommandsRefuseUnsortableColumns)
{
    // Row 3 is d, marked unsortable in Open.
    dlg->m_pStyleGrid->SelectRow(3);  // d
    SendMessage(WindowRef(dlg.get()), WM_COMMAND, CDlgGridCtrlTableStyle::ID_SET_MAIN_SORT, 0);
    // The refusal raises one alert and leaves the main sort at b.
    ASSERT_EQ(ui->Calls().size(), 1u);
    EXPECT_EQ(ui->Calls()[0].alert.text, QString("该字段不能参与排序！"));
    EXPECT_EQ(dlg->m_comboMainSort->currentIndex(), 2);
    dlg->m_pStyleGrid->SelectRow(2);  // c
    SendMessage(WindowRef(dlg.get()), WM_COMMAND, CDlgGridCtrlTableStyle::ID_SET_SECOND_SORT, 0);
    // c is sortable; index 3 is c after the empty entry, a and b.
    EXPECT_EQ(dlg->m_comboSecondSort->currentIndex(), 3);
}

TEST_F(EditorFixture, CancelWritesNothingAndAFailedSaveStillEndsWithOk)
{
    Edit("a", "strColShowName", "Changed");
    dlg->OnCancel();
    // Cancel writes no user file and leaves m_TableAttribute as it was loaded.
    EXPECT_FALSE(QFile::exists(UserFile()));
    EXPECT_EQ(dlg->m_TableAttribute.m_mapColumns.at("a").strColShowName, "A");

    // The user folder cannot be made: a file stands where it would be.
    QDir(tmp.path() + "/App").mkpath(".");
    // A plain file at App/UserDir keeps the user style folder from being made, so the save fails.
    QFile blocker(tmp.path() + "/App/UserDir");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Open(StyleTable());
    dlg->OnBnClickedOk();
    ASSERT_FALSE(ui->Calls().empty());
    // The failure is reported as a message box, the last call recorded.
    EXPECT_EQ(ui->Calls().back().text, QString("保存表格样式失败！"));
    EXPECT_EQ(ui->Calls().back().kind, ScriptedUiServices::Kind::MessageBox);
}

TEST_F(EditorFixture, ResetOfTheUserStyleReloadsTheDefaults)
{
    // The rows come back from the built-in columns; the table's date stays.
    CGridTableAttribute t;
    // TableStyle is a built-in table, and one of its default columns has the ID strColID, which
    // Row finds.
    CGridCtrlTableAttributeOp::GetInstance()->BuildDefaultAttribute("TableStyle", t);
    t.UpdateDateTime = "2020-01-01";
    dlg = std::make_unique<CDlgGridCtrlTableStyle>();
    dlg->SetTableAttribute("TableStyle", t);
    dlg->Create(nullptr);
    Edit("strColID", "strColShowName", "edited");
    // Earlier calls are cleared so only the reset's alert is counted.
    ui->ClearCalls();
    dlg->OnBnClickedInitUserStyle();
    ASSERT_EQ(ui->Calls().size(), 1u);
    EXPECT_EQ(ui->Calls()[0].alert.text, QString("初始化用户表格样式成功！"));
    // UpdateDateTime survives the reset, while the rows are rebuilt from the defaults.
    EXPECT_EQ(dlg->m_TableAttribute.UpdateDateTime, "2020-01-01");
    EXPECT_NE((*Row("strColID"))["strColShowName"].m_strValue, "edited");
}

TEST(GridPageStyleCommand, EditorOkReplacesTheTableAndCancelKeepsIt)
{
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/App/bin");
    SetProgramDir(tmp.path() + "/App/bin");
    // Page overrides RunStyleEditor to drive the editor without user input: it creates it, renames
    // the first row, and presses OK only when result is IDOK.
    struct Page : CDlgBCGGrid {
        using CDlgBCGGrid::CDlgBCGGrid;
        int result = IDCANCEL;
        int RunStyleEditor(CDlgGridCtrlTableStyle &dlg) override
        {
            dlg.Create(nullptr);
            (*dlg.m_pStyleGrid->m_rows.begin()).second["strColShowName"].m_strValue = "FromEditor";
            if (result == IDOK)
                dlg.OnBnClickedOk();
            return result;
        }
    };
    QWidget owner;
    // owner is the parent, so Qt deletes page together with it.
    auto *page = new Page(&owner);
    page->Create(&owner);
    page->m_strTableId = "mine";
    CGridTableAttribute t;
    AddColumnAttribute(t, 1, "a", "A", "", "", true, true, 60, true, 0, 0, 11, false, 0, "");
    page->InitColumns(t, 2);
    page->m_nMenuColumn = 0;
    // The first run returns IDCANCEL, so the page keeps caption A and no user file appears.
    page->OnGridMenuCommand(32888);
    EXPECT_EQ(page->m_tableAttr.m_mapColumns["a"].strColShowName, "A");
    EXPECT_FALSE(QFile::exists(CGridCtrlTableAttributeOpBase::GetUserTableFile("mine")));
    page->result = IDOK;
    // With IDOK the editor's OK stores the edit; the page then takes the new table, renames grid
    // column 0 and the user file exists.
    page->OnGridMenuCommand(32888);
    EXPECT_EQ(page->m_tableAttr.m_mapColumns["a"].strColShowName, "FromEditor");
    EXPECT_EQ(page->GetGrid()->GetColumnName(0), "FromEditor");
    EXPECT_TRUE(QFile::exists(CGridCtrlTableAttributeOpBase::GetUserTableFile("mine")));
    page->m_strTableId.clear();
    SetProgramDir(QString());
}
