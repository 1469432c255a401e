// The grid page's header menu, its style files and its spreadsheet export.
#include "support/MenuDriver.h"
#include "support/OrdinaryUser.h"
#include "grid/DlgBCGGrid.h"
#include "grid/GridCtrlTableAttributeOp.h"
#include "grid/GridMenu.h"
#include "grid/SpreadsheetExport.h"

#include "PathHelpers.h"
#include "platform/CommandId.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include <functional>
#include <map>
#include <memory>

using namespace platform;

namespace {

// Builds a table from (id, position, lock, shown) tuples. Each column gets a running number from 1
// and uses its id for both of its name arguments. Its iColIndex is then overwritten with the
// tuple's position, and the lock is narrowed to uint8_t on the way in.
CGridTableAttribute Columns(const std::vector<std::tuple<const char *, int, int, bool>> &cols)
{
    CGridTableAttribute t;
    int n = 1;
    for (const auto &[id, index, lock, shown] : cols) {
        AddColumnAttribute(t, n++, id, id, "", "T", shown, true, 60, true, static_cast<std::uint8_t>(lock), 0, 11,
                           false, 0, "");
        t.m_mapColumns[id].iColIndex = static_cast<std::int16_t>(index);
    }
    return t;
}

// Flattens a table to id -> (position, lock), so a whole table compares in one EXPECT_EQ and a
// failure prints every column.
std::map<QString, std::pair<int, int>> Positions(const CGridTableAttribute &t)
{
    std::map<QString, std::pair<int, int>> out;
    for (const auto &[id, c] : t.m_mapColumns)
        out[id] = {c.iColIndex, c.iLock};
    return out;
}

using Pos = std::map<QString, std::pair<int, int>>;

}

// Table of ApplyColumnLock cases. Locking E of five on the left moves E to 0 with lock 1 and
// shifts A to D up by one. Locking B on the right sends it to the end, 3, and pulls C and D down.
// A hidden column keeps its number even when it then shares it: H and A both end at 1.
TEST(GridMenuLocks, RulesRenumberTheShownColumns)
{
    struct Case {
        const char *what;
        std::vector<std::tuple<const char *, int, int, bool>> cols;
        // The id of the column whose lock is set.
        const char *x;
        int lock;
        // The value ApplyColumnLock must return: false when the table is left as it was.
        bool changes;
        Pos expected;  // id -> (position, lock)
    };
    const std::vector<Case> cases = {
        {"unlock the middle of three left-locked", {{"A", 0, 1, true}, {"B", 1, 1, true}, {"C", 2, 1, true}}, "B", 0,
         true, {{"A", {0, 1}}, {"B", {2, 0}}, {"C", {1, 1}}}},
        {"lock the last of five on the left",
         {{"A", 0, 0, true}, {"B", 1, 0, true}, {"C", 2, 0, true}, {"D", 3, 0, true}, {"E", 4, 0, true}}, "E", 1,
         true, {{"A", {1, 0}}, {"B", {2, 0}}, {"C", {3, 0}}, {"D", {4, 0}}, {"E", {0, 1}}}},
        {"lock on the right moves the later ones down",
         {{"A", 0, 0, true}, {"B", 1, 0, true}, {"C", 2, 0, true}, {"D", 3, 0, true}}, "B", 2, true,
         {{"A", {0, 0}}, {"B", {3, 2}}, {"C", {1, 0}}, {"D", {2, 0}}}},
        {"unlock a right-locked column",
         {{"A", 0, 0, true}, {"B", 1, 0, true}, {"D", 2, 2, true}, {"E", 3, 2, true}}, "E", 0, true,
         {{"A", {0, 0}}, {"B", {1, 0}}, {"D", {3, 2}}, {"E", {2, 0}}}},
        {"from the right to the left",
         {{"L", 0, 1, true}, {"A", 1, 0, true}, {"R", 2, 2, true}}, "R", 1, true,
         {{"L", {0, 1}}, {"A", {2, 0}}, {"R", {1, 1}}}},
        {"a hidden column keeps its position",
         {{"A", 0, 0, true}, {"H", 1, 0, false}, {"B", 2, 0, true}}, "B", 1, true,
         {{"A", {1, 0}}, {"H", {1, 0}}, {"B", {0, 1}}}},
        {"unlocking an unlocked column does nothing", {{"A", 0, 0, true}, {"B", 1, 0, true}}, "B", 0, false,
         {{"A", {0, 0}}, {"B", {1, 0}}}},
        {"locking left twice does nothing", {{"A", 0, 1, true}}, "A", 1, false, {{"A", {0, 1}}}},
        {"an unknown lock value only changes the lock", {{"A", 0, 0, true}, {"B", 1, 3, true}}, "B", 0, true,
         {{"A", {0, 0}}, {"B", {1, 0}}}},
    };
    for (const Case &c : cases) {
        CGridTableAttribute t = Columns(c.cols);
        EXPECT_EQ(ApplyColumnLock(t, c.x, c.lock), c.changes) << c.what;
        EXPECT_EQ(Positions(t), c.expected) << c.what;
    }
    // An id the table does not hold returns false.
    CGridTableAttribute t = Columns({{"A", 0, 0, true}});
    EXPECT_FALSE(ApplyColumnLock(t, "missing", 1));
}

namespace {

// Enabled and checked state of one leaf command, keyed by its command id in the maps below.
struct MenuItem {
    bool enabled;
    bool checked;
};

// Walks popups recursively and ANDs each item's enabled flag with its parent's, so an item under a
// disabled popup counts as disabled. Actions with command id 0 (separators and the like) are
// skipped. A repeated id keeps the state of its last occurrence.
void Collect(const QMenu &menu, std::map<int, MenuItem> &out, bool parentEnabled = true)
{
    for (QAction *a : menu.actions()) {
        const bool enabled = parentEnabled && a->isEnabled();
        if (QMenu *sub = a->menu())
            Collect(*sub, out, enabled);
        else if (int id = GetCommandId(a))
            out[id] = {enabled, a->isChecked()};
    }
}

// Builds the menu for a table, an optional column, and whether the click landed on a column, and
// returns its leaf items.
std::map<int, MenuItem> MenuOf(const CGridTableAttribute &t, const CGridColumnAttribute *col, bool onColumn)
{
    QMenu menu;
    BuildGridMenu(menu, t, col, onColumn);
    std::map<int, MenuItem> items;
    Collect(menu, items);
    return items;
}

}

// Column A is locked on the right (2), has sum type 2, and the sum bar is on, so the Show,
// Lock-right, Count and Sum-bar items should read checked.
TEST(GridMenuContents, ItemsChecksAndGreyedColumnItems)
{
    CGridTableAttribute t = Columns({{"A", 0, 2, true}});
    CGridColumnAttribute &a = t.m_mapColumns["A"];
    a.enColSumType = 2;
    t.isShowSumBar = true;

    auto items = MenuOf(t, &a, true);
    EXPECT_FALSE(items.count(ID_GRID_MENU_INVERT_CHECKS)) << "only with multi-row selection";
    // Neither style-update item appears, on a column or off it.
    EXPECT_FALSE(items.count(ID_GRID_MENU_UPDATE_STYLE));
    EXPECT_FALSE(items.count(ID_GRID_MENU_INIT_STYLE));
    EXPECT_TRUE(items.at(ID_GRID_MENU_SHOW).checked);
    EXPECT_TRUE(items.at(ID_GRID_MENU_LOCK_RIGHT).checked);
    EXPECT_FALSE(items.at(ID_GRID_MENU_UNLOCK).checked);
    EXPECT_TRUE(items.at(ID_GRID_MENU_SUM_COUNT).checked) << "sum type 2 is the count";
    EXPECT_FALSE(items.at(ID_GRID_MENU_SUM_SUM).checked);
    EXPECT_TRUE(items.at(ID_GRID_MENU_SUM_BAR).checked);
    EXPECT_FALSE(items.at(ID_GRID_MENU_FILTER_BAR).checked);
    // On a column, every one of these command ids must be present and enabled.
    for (int id : {32888, 32889, 32890, 32892, 32893, 32894, 32895, 32896, 32897, 32898, 32899, 32900, 32901})
        EXPECT_TRUE(items.count(id) && items.at(id).enabled) << id;

    // Off the columns (null column, onColumn false) with multi-row selection on: Invert appears,
    // the column items here turn disabled, Export stays enabled and Multi-row reads checked.
    t.isMultiRowSelect = true;
    items = MenuOf(t, nullptr, false);
    EXPECT_TRUE(items.count(ID_GRID_MENU_INVERT_CHECKS));
    for (int id : {32889, 32890, 32892, 32893, 32894, 32895, 32896, 32897})
        EXPECT_FALSE(items.at(id).enabled) << "off the columns: " << id;
    EXPECT_TRUE(items.at(ID_GRID_MENU_EXPORT).enabled);
    EXPECT_TRUE(items.at(ID_GRID_MENU_MULTI_ROW).checked);
}

// A style file sharing no column id with the table makes MergeLoadedStyle return false and leaves
// the table equal to its copy. With one shared id, the file's name, lock and table-wide flags are
// taken; the description stays the table's; a column only in the file is dropped; a table column
// missing from the file is kept; the column order map is not changed.
TEST(GridMenuStyles, LoadedStyleKeepsOnlyTheTablesColumns)
{
    CGridTableAttribute table = Columns({{"A", 0, 0, true}, {"B", 1, 0, true}});
    table.m_mapColumns["A"].strColDestribution = "about A";
    CGridTableAttribute foreign = Columns({{"X", 0, 0, true}});
    CGridTableAttribute before = table;
    EXPECT_FALSE(MergeLoadedStyle(table, foreign));
    EXPECT_EQ(table, before);

    CGridTableAttribute file = Columns({{"A", 3, 1, false}, {"X", 0, 0, true}});
    file.m_mapColumns["A"].strColShowName = "Renamed";
    file.isShowSumBar = true;
    ASSERT_TRUE(MergeLoadedStyle(table, file));
    EXPECT_EQ(table.m_mapColumns.size(), 2u);
    EXPECT_FALSE(table.m_mapColumns.count("X"));
    EXPECT_EQ(table.m_mapColumns["A"].strColShowName, "Renamed");
    EXPECT_EQ(table.m_mapColumns["A"].iLock, 1);
    EXPECT_EQ(table.m_mapColumns["A"].strColDestribution, "about A") << "descriptions stay the table's";
    EXPECT_EQ(table.m_mapColumns["B"], before.m_mapColumns["B"]) << "missing in the file: kept";
    EXPECT_TRUE(table.isShowSumBar);
    EXPECT_EQ(table.m_mapColumnOrder, before.m_mapColumnOrder);
}

// In all three cases the expected size takes the smaller of the two numbers as its height, and
// that height times the ratio as its width. For example, min(10, 30) = 10 gives a width of 10 ×
// 1.5 = 15.
TEST(SpreadsheetRules, WidthsAndPictureSizes)
{
    EXPECT_EQ(SpreadsheetPictureSize(40, 20, 2.0), QSizeF(40, 20));
    EXPECT_EQ(SpreadsheetPictureSize(40, 20, 0), QSizeF(20, 20)) << "no ratio counts as 1";
    EXPECT_EQ(SpreadsheetPictureSize(10, 30, 1.5), QSizeF(15, 10));

    // The widest text counts: "中文字" is 3 × 2 = 6, which beats "abc" at 3, and 6 + 2 = 8. A
    // 400-character text is capped at 255, and an empty list still gives the padding of 2.
    EXPECT_EQ(SpreadsheetAutoFitWidth({"abc", "中文字"}), 8) << "CJK counts 2, plus 2";
    EXPECT_EQ(SpreadsheetAutoFitWidth({QString(400, 'x')}), 255);
    EXPECT_EQ(SpreadsheetAutoFitWidth({}), 2);

    // The defaults are 30 for the row height and 1 for auto-fit.
    CSpreadsheetExportOptions o;
    EXPECT_EQ(o.nDataRowHeight, 30);
    EXPECT_EQ(o.bAutoFit, 1);
    o.mapColumnWidths = {{"Name", 100}, {"Odd", 37}};
    // Both mapped widths come out as the stored value divided by 5 with the remainder dropped: 100
    // gives 20 and 37 gives 7. An id not in the map also gets 20.
    EXPECT_EQ(SpreadsheetColumnWidth(o, "Name"), 20);
    EXPECT_EQ(SpreadsheetColumnWidth(o, "Odd"), 7);
    EXPECT_EQ(SpreadsheetColumnWidth(o, "Other"), 20);
}

// An empty path, no rows, and one empty row each return 0 and create no file in the folder. A
// single non-empty row is enough to write a workbook.
TEST(SpreadsheetRules, RefusesMissingInputsWithoutTouchingFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.xlsx");
    EXPECT_EQ(ExportRowsToSpreadsheet({}, QString(), {{"a"}}, {}), 0);
    EXPECT_EQ(ExportRowsToSpreadsheet({}, path, {}, {}), 0);
    EXPECT_EQ(ExportRowsToSpreadsheet({}, path, {{}}, {}), 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(ExportRowsToSpreadsheet({}, path, {{"a", "b"}}, {}), 1) << "a header alone is a table";
    EXPECT_TRUE(QFile::exists(path));
}

// An export killed half-way leaves its temporary file beside the target; the next export of
// that target removes it, and leaves other files (another target's leftovers, the user's own
// copies) alone.
TEST(SpreadsheetRules, TheNextExportRemovesWhatAKilledOneLeft)
{
    // The leftovers are named target + ".kvtmp-" + six letters or digits. The others break that
    // pattern in turn: another suffix, a shorter tail, another target, an extra ending. Only the
    // first two may be removed.
    QTemporaryDir dir;
    const QString path = dir.filePath("t.xlsx");
    const QStringList leftovers = {"t.xlsx.kvtmp-a1B2c3", "t.xlsx.kvtmp-ZZ9zz9"};
    const QStringList others = {"t.xlsx.backup", "t.xlsx.kvtmp-short", "u.xlsx.kvtmp-a1B2c3", "t.xlsx.kvtmp-a1B2c3.old"};
    for (const QString &name : leftovers + others) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK half a workbook");
    }
    // The rows hold a header and one data row; the leftovers already in the folder are what this
    // export must clean up.
    ASSERT_EQ(ExportRowsToSpreadsheet({}, path, {{"a", "b"}, {"1", "2"}}, {}), 1);
    QStringList expected = others;
    expected << "t.xlsx";
    expected.sort();
    // QDir::Hidden is included so a dot-named leftover would also be caught; sorting by name
    // matches the sorted expected list.
    QStringList present = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(present, expected);
}

// The workbook is an ordinary file of the user's: the mode a new file gets under the umask.
TEST(SpreadsheetRules, TheWorkbookTakesTheUsersFileMode)
{
    // The umask is set to 022 only around the export and is restored before any assertion can
    // leave the test early. The expected mode is 0666 with 022 masked off, which is 0644.
    QTemporaryDir dir;
    const QString path = dir.filePath("t.xlsx");
    const mode_t before = ::umask(022);
    const int written = ExportRowsToSpreadsheet({}, path, {{"a", "b"}}, {});
    ::umask(before);
    ASSERT_EQ(written, 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A workbook is whole when every part of it holds something: a part the writer could not write
// (its temporary folder full) is empty in an archive that otherwise reads, and such a file, or a
// cut one, is no workbook to replace the old one with.
TEST(SpreadsheetRules, AWorkbookWithAnEmptyOrCutPartIsNotWhole)
{
    // A good workbook is written first, then damaged copies of its bytes are checked one by one.
    QTemporaryDir dir;
    const QString path = dir.filePath("t.xlsx");
    ASSERT_EQ(ExportRowsToSpreadsheet({}, path, {{"a", "b"}, {"1", "2"}}, {}), 1);
    EXPECT_TRUE(IsWholeWorkbook(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    const auto written = [&](const QByteArray &bytes) {
        const QString damaged = dir.filePath("damaged.xlsx");
        QFile out(damaged);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        return damaged;
    };
    // The sheet's entry in the archive's directory, its size made 0 (as an empty part is stored).
    const qsizetype entry = whole.lastIndexOf("xl/worksheets/sheet1.xml") - 46;
    ASSERT_GT(entry, 0);
    ASSERT_EQ(whole.mid(entry, 4), QByteArray("\x50\x4b\x01\x02", 4));
    // Bytes 24 to 27 of a central directory header hold the uncompressed size. Zeroing them makes
    // the archive claim an empty sheet while it still opens.
    QByteArray empty = whole;
    for (int i = 0; i < 4; ++i)
        empty[entry + 24 + i] = 0;
    EXPECT_FALSE(IsWholeWorkbook(written(empty)));
    // The other refusals are a copy with its last 30 bytes cut off, a short text file that is no
    // archive, and a path that does not exist.
    EXPECT_FALSE(IsWholeWorkbook(written(whole.left(whole.size() - 30))));
    EXPECT_FALSE(IsWholeWorkbook(written("PK half a workbook")));
    EXPECT_FALSE(IsWholeWorkbook(dir.filePath("missing.xlsx")));
}

// A disk that fills while the writer lays out its parts: the writer keeps each part uncompressed
// in a temporary file before it packs it, and does not check those writes, so a part may be cut
// anywhere, not only left empty. A file-size limit in a child process plays that: every file the
// export writes stops growing at the limit, which the packed workbook stays under while the
// sheet's uncompressed part does not. Refused as a full disk, the old workbook untouched.
TEST(SpreadsheetRules, ADiskThatFillsDuringTheExportLeavesTheOldWorkbook)
{
    // A first, small workbook is written and its bytes are kept, so the refused export can be
    // shown to leave it unchanged.
    QTemporaryDir dir;
    const QString path = dir.filePath("t.xlsx");
    ASSERT_EQ(ExportRowsToSpreadsheet({}, path, {{"a", "b"}, {"1", "2"}}, {}), 1);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();

    SpreadsheetRows rows{{"code", "name", "value"}};
    // 6000 rows of codes such as "P00ff" (r = 255 in four zero-padded hex digits) make the sheet's
    // uncompressed part large.
    for (int r = 0; r < 6000; ++r)
        rows.push_back({QStringLiteral("P%1").arg(r, 4, 16, QLatin1Char('0')), QStringLiteral("参数"), QString::number(r % 7)});
    constexpr rlim_t kLimit = 160 * 1024;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child ignores SIGXFSZ, so a write past RLIMIT_FSIZE fails with an error instead of
    // killing the process. The child reports through its exit code and uses _exit, so the parent's
    // atexit handlers and test framework do not run in it.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        platform::FileFault why = platform::FileFault::None;
        const int written = ExportRowsToSpreadsheet({}, path, rows, {}, &why);
        ::_exit(written == 0 && why == platform::FileFault::DiskFull ? 0 : 10 + written);
    }
    int status = 0;
    // The parent blocks until the child ends, and requires a normal exit before reading its code.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the export said it failed for another cause; 11: it said it wrote the workbook";
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    // Only t.xlsx may remain in the folder: the cut export left no temporary file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.xlsx"});
    // The same rows with room to spare: whole, and the limit above really lies between the packed
    // workbook and its largest part.
    const QString roomy = dir.filePath("roomy.xlsx");
    ASSERT_EQ(ExportRowsToSpreadsheet({}, roomy, rows, {}), 1);
    EXPECT_LT(QFileInfo(roomy).size(), qint64(kLimit));
    EXPECT_TRUE(IsWholeWorkbook(roomy));
}

// ---- on a grid page ----------------------------------------------------------------------------

namespace {

// Stands in as the page's parent window. It counts export requests and answers them with
// exportAnswer, counts attribute-change messages, and passes every message on to MessageTarget.
class MenuOwner : public QWidget, public MessageTarget
{
public:
    MenuOwner() : MessageTarget(this) { resize(800, 400); }
    LRESULT exportAnswer = 0;
    int exportAsks = 0;
    int attributeChanges = 0;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // The message number is looked up by name on each call, so this compares against the same
        // registration the page uses.
        if (msg == GridMessage("UM_EXPORT_DATA_TO_EXCEL_MSG")) {
            ++exportAsks;
            return exportAnswer;
        }
        if (msg == GridMessage("ATTRI_FIELD_HAS_CHANGED"))
            ++attributeChanges;
        return MessageTarget::WindowProc(msg, wParam, lParam);
    }
};

using MenuPage = CDlgBCGGrid;

// Every item of a menu that is showing, and of its popups, as a user would find them (a popup
// shows its items' states once it opens: it is asked for them as it does).
std::map<int, MenuItem> ItemsOf(QMenu &menu)
{
    // Flattens a menu that is already showing into its leaf items.
    std::map<int, MenuItem> items;
    Collect(menu, items);
    return items;
}

using menus::ItemNamed;

// Each test gets a fresh owner and page in a temporary program folder. The page's columns are
// name, value and note. Only value has 1 in the argument after the lock, and the first test
// expects its Sum item checked. The sum bar starts on.
struct MenuPageFixture : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The program folder is created under the temporary folder and set before the page is
        // built.
        QDir().mkpath(tmp.path() + "/App/bin");
        SetProgramDir(tmp.path() + "/App/bin");
        owner = std::make_unique<MenuOwner>();
        page = new MenuPage(owner.get());
        page->Create(owner.get());
        page->setGeometry(0, 0, 780, 380);
        CGridTableAttribute t;
        AddColumnAttribute(t, 1, "name", "Name", "", "", true, true, 90, true, 0, 0, 11, false, 0, "");
        AddColumnAttribute(t, 2, "value", "Value", "", "", true, true, 70, true, 0, 1, 11, false, 0, "");
        AddColumnAttribute(t, 3, "note", "Note", "", "", true, true, 70, true, 0, 0, 11, false, 0, "");
        t.isShowSumBar = true;
        page->InitColumns(t, 2);
        owner->show();
        QApplication::processEvents();
    }
    // The owner is destroyed first, and the program folder is cleared afterwards. The page is not
    // deleted here on its own.
    void TearDown() override
    {
        owner.reset();
        SetProgramDir(QString());
    }
    // Fills rows with names "row0"…, values "0.5", "1.5"… and notes "000", "001"…. The value cells
    // carry 2 in the argument after the text, and the export test expects them stored as "0.5"
    // while shown as "0.50".
    void Fill(int rows)
    {
        page->m_rows.clear();
        for (int i = 0; i < rows; ++i) {
            CGridRowData row;
            InsertGridCellData("name", QString("row%1").arg(i), row, 0, 0, -1);
            InsertGridCellData("value", QString("%1.5").arg(i), row, 2, 0, -1);
            InsertGridCellData("note", QString("00%1").arg(i), row, 0, 0, -1);
            page->m_rows[i] = row;
        }
        page->FillRows();
    }
    // at() throws for a field the page does not map, so a misspelt name fails loudly instead of
    // reading column 0.
    int Col(const char *field) const { return page->m_mapFieldToCol.at(field); }
    // Right-clicks the header over `column` (-1: beside the columns) as the grid reports it, and
    // hands the real menu to `use` once it shows; the menu is closed after, unless `use` chose an
    // item. False when no menu opened.
    bool WithHeaderMenu(int column, const std::function<void(QMenu &)> &use)
    {
        // The grid id goes in wParam and the column in lParam, with -1 meaning beside the columns.
        return WithMenuAfter([&] { SendMessage(WindowRef(page), UM_GRID_HEADER_RCLICK, CDlgBCGGrid::IDC_GRID, column); },
                             use);
    }
    // The same for a menu that `click` opens.
    static bool WithMenuAfter(const std::function<void()> &click, const std::function<void(QMenu &)> &use)
    {
        return menus::WithMenuAfter(click, use);
    }
    // Through the real menu: opens the popup `popup` with the keyboard and chooses `item` in it.
    bool Choose(int column, const char *popup, const char *item)
    {
        bool chosen = false;
        const bool opened = WithHeaderMenu(column, [&](QMenu &menu) {
            chosen = menus::ChooseInPopup(menu, QString::fromUtf8(popup), QString::fromUtf8(item));
        });
        return opened && chosen;
    }
    // Only desktop alerts are kept from the scripted UI's calls, so message boxes and file dialogs
    // do not affect the count.
    std::vector<ScriptedUiServices::Call> Alerts() const
    {
        std::vector<ScriptedUiServices::Call> out;
        for (const auto &c : ui->Calls())
            if (c.kind == ScriptedUiServices::Kind::DesktopAlert)
                out.push_back(c);
        return out;
    }
    int FileDialogs() const
    {
        int n = 0;
        for (const auto &c : ui->Calls())
            n += c.kind == ScriptedUiServices::Kind::FileDialog;
        return n;
    }

    QTemporaryDir tmp;
    // Members are built in declaration order, so ui already exists when useUi is built from it.
    std::shared_ptr<ScriptedUiServices> ui = std::make_shared<ScriptedUiServices>();
    ScopedUiServices useUi{ui};
    std::unique_ptr<MenuOwner> owner;
    MenuPage *page = nullptr;
};

}

// Right-clicks on value, then on note and beside the columns, comparing which popups are enabled
// and which items are greyed, then repeats with the header menu switched off.
TEST_F(MenuPageFixture, HeaderRightClickOpensTheMenuUnlessSwitchedOff)
{
    Fill(2);
    std::map<int, MenuItem> items;
    std::map<QString, bool> popups;
    const auto look = [&](QMenu &menu) {
        items = ItemsOf(menu);
        popups.clear();
        for (QAction *a : menu.actions())
            if (a->menu())
                popups[a->text()] = a->isEnabled();
    };
    ASSERT_TRUE(WithHeaderMenu(Col("value"), look));
    // The page records the column it was right-clicked on, which the later commands act upon.
    EXPECT_EQ(page->m_nMenuColumn, Col("value"));
    EXPECT_TRUE(items.at(ID_GRID_MENU_SUM_SUM).checked);
    EXPECT_TRUE(items.at(ID_GRID_MENU_SHOW).enabled);

    // The popups open for a column; beside the columns only "其他" does.
    const struct {
        const char *where;
        int column;
        bool columnPopups;
    } cases[] = {{"on a column", Col("note"), true}, {"beside the columns", -1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(WithHeaderMenu(c.column, look));
        EXPECT_EQ(popups, (std::map<QString, bool>{
                              {"锁定", c.columnPopups}, {"合计", c.columnPopups}, {"其他", true}}));
        EXPECT_EQ(items.at(ID_GRID_MENU_SHOW).enabled, c.columnPopups);
        for (int id : {ID_GRID_MENU_UNLOCK, ID_GRID_MENU_LOCK_LEFT, ID_GRID_MENU_SUM_AVERAGE})
            EXPECT_EQ(items.at(id).enabled, c.columnPopups) << id;
        for (int id : {ID_GRID_MENU_FILTER_BAR, ID_GRID_MENU_SUM_BAR, ID_GRID_MENU_MULTI_ROW})
            EXPECT_TRUE(items.at(id).enabled) << id;
    }

    // With the menu switched off no menu opens, and m_nMenuColumn is expected to read 0, not the
    // -1 left by the last case.
    page->m_bHeaderMenuEnabled = 0;
    EXPECT_FALSE(WithHeaderMenu(0, look));
    EXPECT_EQ(page->m_nMenuColumn, 0);
}

// A right-click anywhere in the header opens its menu: on a column for that column, beside the
// last column for none.
TEST_F(MenuPageFixture, ARightClickAnywhereInTheHeaderOpensItsMenu)
{
    // A real right mouse press in the header viewport of the grid's View(1). The page is widened
    // so there is room to click 10 px past the last section's right edge.
    Fill(2);
    page->resize(900, 300);
    page->show();
    QCoreApplication::processEvents();
    QHeaderView *header = page->GetGrid()->View(1)->horizontalHeader();
    // end is the right edge, in viewport coordinates, of the section shown last.
    const int last = header->logicalIndex(header->count() - 1);
    const int end = header->sectionViewportPosition(last) + header->sectionSize(last);
    ASSERT_LT(end + 20, header->viewport()->width()) << "the case needs room beside the last column";
    const int first = header->logicalIndex(0);
    const struct {
        const char *where;
        QPoint at;
        int column;
    } cases[] = {
        {"on the first column", QPoint(header->sectionViewportPosition(first) + 5, header->height() / 2), first},
        {"beside the last column", QPoint(end + 10, header->height() / 2), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        // Reset to -2 before each case, so a column left by the previous case cannot pass.
        page->m_nMenuColumn = -2;
        EXPECT_TRUE(WithMenuAfter([&] { QTest::mousePress(header->viewport(), Qt::RightButton, {}, c.at); },
                                  [](QMenu &) {}));
        EXPECT_EQ(page->m_nMenuColumn, c.column);
        // The release is sent after the menu has closed, so each press is paired with a release.
        QTest::mouseRelease(header->viewport(), Qt::RightButton, {}, c.at);
    }
}

// The popups' commands reached as a user reaches them: the real menu, a popup opened with the
// keyboard, an item chosen in it.
TEST_F(MenuPageFixture, ThePopupsCommandsWorkThroughTheRealMenu)
{
    // Locking note on the left freezes it. "求平均值" sets sum type 3. "合计栏" turns the sum bar off.
    // Beside the columns the lock popup is disabled, so Choose returns false.
    Fill(3);
    ASSERT_TRUE(Choose(Col("note"), "锁定", "在左侧"));
    EXPECT_EQ(page->m_tableAttr.m_mapColumns["note"].iLock, 1);
    EXPECT_TRUE(page->GetGrid()->IsColumnFrozen(Col("note")));
    ASSERT_TRUE(Choose(Col("value"), "合计", "求平均值"));
    EXPECT_EQ(page->m_tableAttr.m_mapColumns["value"].enColSumType, 3);
    ASSERT_TRUE(page->m_tableAttr.isShowSumBar);
    ASSERT_TRUE(Choose(-1, "其他", "合计栏"));
    EXPECT_FALSE(page->m_tableAttr.isShowSumBar);
    EXPECT_FALSE(Choose(-1, "锁定", "在右侧")) << "beside the columns the popup stays shut";

    // "反选" has no other way in: it shows with multi-row selection, switched on in the same popup.
    ASSERT_TRUE(Choose(-1, "其他", "多行选择"));
    // Multi-row selection must be on before "反选" shows, so it is switched on through the same
    // popup.
    ASSERT_TRUE(page->m_tableAttr.isMultiRowSelect);
    page->GetGrid()->GetRow(1)->SetCheck(true);
    ASSERT_TRUE(Choose(-1, "其他", "反选"));
    EXPECT_TRUE(page->GetGrid()->GetRow(0)->GetCheck());
    EXPECT_FALSE(page->GetGrid()->GetRow(1)->GetCheck());
    // The four rebuilds are lock, average, sum bar and multi-row.
    EXPECT_EQ(owner->attributeChanges, 4) << "every command but the inversion rebuilt the table";
}

// Calls OnGridMenuCommand directly, with m_nMenuColumn set as a right-click would leave it, and
// checks the working copy, the grid and the rebuild count together.
TEST_F(MenuPageFixture, CommandsRebuildFromTheWorkingCopy)
{
    Fill(3);
    page->m_nMenuColumn = Col("note");
    // Show on a shown column hides it in both the attributes and the grid, and the rows are filled
    // again.
    page->OnGridMenuCommand(ID_GRID_MENU_SHOW);
    EXPECT_FALSE(page->GetGrid()->GetColumnVisible(Col("note")));
    EXPECT_FALSE(page->m_tableAttr.m_mapColumns["note"].isShow);
    EXPECT_EQ(page->GetGrid()->GetRowCount(), 3) << "rows filled again";
    EXPECT_EQ(owner->attributeChanges, 1);

    // note is still unlocked, so Unlock changes nothing and sends no attribute-change message.
    page->OnGridMenuCommand(ID_GRID_MENU_UNLOCK);
    EXPECT_EQ(owner->attributeChanges, 1) << "already unlocked: no rebuild";
    page->m_nMenuColumn = Col("value");
    page->OnGridMenuCommand(ID_GRID_MENU_LOCK_RIGHT);
    EXPECT_EQ(page->m_tableAttr.m_mapColumns["value"].iLock, 2);
    EXPECT_TRUE(page->GetGrid()->IsColumnRightFrozen(Col("value")));
    page->OnGridMenuCommand(ID_GRID_MENU_SUM_AVERAGE);
    EXPECT_EQ(page->m_tableAttr.m_mapColumns["value"].enColSumType, 3);

    page->OnGridMenuCommand(ID_GRID_MENU_SUM_BAR);
    EXPECT_FALSE(page->m_tableAttr.isShowSumBar);
    EXPECT_FALSE(page->GetGrid()->GetColumnsInfo().m_bShowSumRow);
    // The count is taken here, so the two commands below must add nothing to it.
    const int changes = owner->attributeChanges;
    page->OnGridMenuCommand(ID_GRID_MENU_PRINT_PREVIEW);
    page->OnGridMenuCommand(ID_GRID_MENU_LAST);
    EXPECT_EQ(owner->attributeChanges, changes) << "print preview and unused ids do nothing";
}

// Without row check boxes nothing is inverted. After multi-row is on, ticking row 1 and inverting
// ticks rows 0 and 2, giving a count of 2, with the header box still clear.
TEST_F(MenuPageFixture, InvertRowChecks)
{
    Fill(3);
    EXPECT_FALSE(page->InvertRowChecks()) << "no row check boxes";
    page->m_nMenuColumn = -1;
    page->OnGridMenuCommand(ID_GRID_MENU_MULTI_ROW);
    ASSERT_TRUE(page->GetGrid()->HasCheckBoxes());
    page->GetGrid()->GetRow(1)->SetCheck(true);
    EXPECT_TRUE(page->InvertRowChecks());
    EXPECT_TRUE(page->GetGrid()->GetRow(0)->GetCheck());
    EXPECT_FALSE(page->GetGrid()->GetRow(1)->GetCheck());
    EXPECT_EQ(page->m_nCheckedRows, 2);
    EXPECT_FALSE(page->GetGrid()->GetColumnsInfo().GetCheckBoxState());
    // All rows are cleared, so the inversion below ticks every row and the header box follows.
    page->GetGrid()->GetRow(1)->SetCheck(false);
    for (int r = 0; r < 3; ++r)
        page->GetGrid()->GetRow(r)->SetCheck(false);
    page->InvertRowChecks();
    EXPECT_TRUE(page->GetGrid()->GetColumnsInfo().GetCheckBoxState()) << "every row checked";
}

// With no rows, collecting fails, and exporting shows one alert without asking for a file.
TEST_F(MenuPageFixture, CollectedRowsFollowTheShownColumnsAndTheStoredValues)
{
    SpreadsheetRows rows;
    EXPECT_FALSE(page->CollectExportRows(rows)) << "no rows";
    EXPECT_FALSE(page->ExportToSpreadsheet());
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].alert.text, QString("表格没有数据，不能导出！"));
    EXPECT_EQ(FileDialogs(), 0) << "no file asked for";

    Fill(2);
    // name is hidden and the order becomes note, name, value, so the header is the shown columns
    // in shown order: Note, Value. The sum row has one cell per shown column.
    page->GetGrid()->SetColumnVisible(Col("name"), false);
    page->GetGrid()->SetColumnOrderArray({Col("note"), Col("name"), Col("value")});
    ASSERT_TRUE(page->CollectExportRows(rows));
    ASSERT_EQ(rows.size(), 4u) << "header, two rows, sum row";
    EXPECT_EQ(rows[0], (QStringList{"Note", "Value"}));
    EXPECT_EQ(rows[1], (QStringList{"000", "0.5"})) << "the stored value, not the shown 0.50";
    EXPECT_EQ(rows[3].size(), 2);

    // Turning on multi-row selection rebuilds the grid. With nothing ticked only the header and
    // the sum row are exported; ticking row 1 adds exactly its values.
    page->m_nMenuColumn = -1;
    page->OnGridMenuCommand(ID_GRID_MENU_MULTI_ROW);
    ASSERT_TRUE(page->CollectExportRows(rows));
    EXPECT_EQ(rows.size(), 2u) << "none checked: the header and the sum row";
    page->GetGrid()->GetRow(1)->SetCheck(true);
    ASSERT_TRUE(page->CollectExportRows(rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (QStringList{"001", "1.5"}));
}

// A sorted and filtered table exports what the user sees: the rows the filter keeps (and the
// ticks choose), in the order the sort shows them, not the order they were filled in.
TEST_F(MenuPageFixture, ASortedFilteredTableExportsInTheShownOrder)
{
    // Of the six names, rows 0, 2, 3 and 5 start with "a". The filter keeps those, and the
    // descending sort on note shows 005, 003, 002, 000.
    page->m_rows.clear();
    const char *names[] = {"a0", "b1", "a2", "a3", "b4", "a5"};
    for (int i = 0; i < 6; ++i) {
        CGridRowData row;
        InsertGridCellData("name", QString::fromLatin1(names[i]), row, 0, 0, -1);
        InsertGridCellData("value", QString("%1.5").arg(i), row, 2, 0, -1);
        InsertGridCellData("note", QString("00%1").arg(i), row, 0, 0, -1);
        page->m_rows[i] = row;
    }
    page->FillRows();
    auto *grid = page->GetGrid();
    grid->EnableFilterBar(true);
    grid->SetFilterBarText(Col("name"), "a");
    grid->Sort(Col("note"), false);
    // The notes of the data rows (without the header, and the sum row when there is one).
    const auto noteColumn = [&](const SpreadsheetRows &rows) {
        const qsizetype at = rows.front().indexOf("Note");
        const std::size_t end = rows.size() - (page->GetGrid()->GetColumnsInfo().m_bShowSumRow ? 1 : 0);
        QStringList notes;
        for (std::size_t r = 1; r < end; ++r)
            if (at >= 0 && at < rows[r].size())
                notes << rows[r][at];
        return notes;
    };
    SpreadsheetRows rows;
    ASSERT_TRUE(page->CollectExportRows(rows));
    EXPECT_EQ(noteColumn(rows), (QStringList{"005", "003", "002", "000"}));

    // Ticked rows only, still in the shown order; sorted the other way, the other way round.
    page->m_nMenuColumn = -1;
    page->OnGridMenuCommand(ID_GRID_MENU_MULTI_ROW);
    grid = page->GetGrid();
    grid->EnableFilterBar(true);
    grid->SetFilterBarText(Col("name"), "a");
    grid->Sort(Col("note"), false);
    for (int r : {0, 3, 4, 5})
        grid->GetRow(r)->SetCheck(true);
    ASSERT_TRUE(page->CollectExportRows(rows));
    EXPECT_EQ(noteColumn(rows), (QStringList{"005", "003", "000"})) << "row 4 is ticked but filtered out";
    // Sorting ascending reverses the same ticked, filtered rows.
    grid->Sort(Col("note"), true);
    ASSERT_TRUE(page->CollectExportRows(rows));
    EXPECT_EQ(noteColumn(rows), (QStringList{"000", "003", "005"}));
}

// When the owner answers 1, the page leaves the export to it and opens no file dialog.
TEST_F(MenuPageFixture, ExportAsksTheOwnerThenWritesTheWorkbook)
{
    Fill(2);
    page->m_nMenuColumn = 0;
    owner->exportAnswer = 1;
    page->OnGridMenuCommand(ID_GRID_MENU_EXPORT);
    EXPECT_EQ(owner->exportAsks, 1);
    EXPECT_EQ(FileDialogs(), 0) << "the owner took over";

    // When the owner answers 0, the page asks for a file. The name, given without an extension,
    // gets ".xlsx". The page then asks whether to open the file, and a scripted Yes opens it in
    // the shell.
    owner->exportAnswer = 0;
    const QString base = tmp.filePath("table");
    ui->PushFile(base);
    ui->PushAnswer(IDYES);
    page->OnGridMenuCommand(ID_GRID_MENU_EXPORT);
    EXPECT_TRUE(QFile::exists(base + ".xlsx"));
    bool opened = false, asked = false;
    for (const auto &c : ui->Calls()) {
        if (c.kind == ScriptedUiServices::Kind::FileDialog) {
            EXPECT_EQ(c.file.filter, "Excel File(*.xlsx)|*.xlsx||");
        }
        asked |= c.kind == ScriptedUiServices::Kind::MessageBox && c.text == QString("是否打开文件[%1.xlsx]？").arg(base);
        opened |= c.kind == ScriptedUiServices::Kind::ShellOpen && c.text == base + ".xlsx";
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(opened);

    // "Yes" with no program for the file says so rather than doing nothing.
    ui->ClearCalls();
    ui->PushFile(base);
    ui->PushAnswer(IDYES);
    ui->SetShellOpenResult(false);
    page->OnGridMenuCommand(ID_GRID_MENU_EXPORT);
    ui->SetShellOpenResult(true);
    QStringList boxes;
    for (const auto &c : ui->Calls())
        if (c.kind == ScriptedUiServices::Kind::MessageBox)
            boxes << c.text;
    EXPECT_EQ(boxes, (QStringList{QString("是否打开文件[%1.xlsx]？").arg(base), QString::fromUtf8("没有相关联的应用程序!")}));

    // A name that ends in .XLSX keeps it; a failing export keeps the old file and says so.
    ui->ClearCalls();
    // The name ends in ".XLSX" in upper case. A 40000-character note makes the export fail; the
    // old "old" bytes survive and no ".kvtmp-" file is left.
    const QString named = tmp.filePath("named.XLSX");
    QFile old(named);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    page->m_rows[0]["note"].m_strValue = QString(40000, 'x');
    page->FillRows();
    ui->PushFile(named);
    EXPECT_FALSE(page->ExportToSpreadsheet());
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].alert.text, QString("导出到文件[%1]保存失败！创建excel服务失败！").arg(named));
    QFile check(named);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(tmp.path()).entryList({"*.kvtmp-*"}, QDir::Files | QDir::Hidden).size(), 0);

    // A read-only workbook is refused as what it is, and kept.
    page->m_rows[0]["note"].m_strValue = QStringLiteral("short");
    page->FillRows();
    // The folder is made writable by all, so the refusal can only come from the file's own mode,
    // 0444. If the permissions do not bind the current user, the test is skipped.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(named).constData(), 0444), 0);
    ui->ClearCalls();
    {
        OrdinaryUser user;
        if (!user.Active())
            GTEST_SKIP() << "permissions do not bind this user";
        ui->PushFile(named);
        EXPECT_FALSE(page->ExportToSpreadsheet());
    }
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].alert.text, QString("导出到文件[%1]保存失败！\n文件为只读").arg(named));
    // The file is reopened so its contents are read afresh after the refused export.
    check.close();
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old"));
}

// A name with no extension gets ".XML", and one ending in lower-case ".xml" is kept as it is. A
// folder that does not exist gives an alert.
TEST_F(MenuPageFixture, StyleFilesSaveAndLoadOnlyThisTablesColumns)
{
    Fill(1);
    ui->PushFile(tmp.filePath("plain"));
    page->OnGridMenuCommand(ID_GRID_MENU_SAVE_STYLE);
    EXPECT_TRUE(QFile::exists(tmp.filePath("plain.XML")));
    ui->PushFile(tmp.filePath("lower.xml"));
    page->OnGridMenuCommand(ID_GRID_MENU_SAVE_STYLE);
    EXPECT_TRUE(QFile::exists(tmp.filePath("lower.xml")));
    EXPECT_FALSE(QFile::exists(tmp.filePath("lower.xml.XML")));
    EXPECT_TRUE(Alerts().empty());
    ui->PushFile(tmp.filePath("no/such/dir/style"));
    page->OnGridMenuCommand(ID_GRID_MENU_SAVE_STYLE);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].alert.text, QString("保存表格样式失败！\n文件或文件夹不存在"));

    // Another table's style file: refused, nothing changes.
    ui->ClearCalls();
    CGridTableAttribute other;
    AddColumnAttribute(other, 1, "foreign", "Foreign", "", "", true, true, 90, true, 0, 0, 11, false, 0, "");
    ASSERT_TRUE(WriteTableAttributeFile(tmp.filePath("other.XML"), other));
    const CGridTableAttribute before = page->m_tableAttr;
    ui->PushFile(tmp.filePath("other.XML"));
    page->OnGridMenuCommand(ID_GRID_MENU_LOAD_STYLE);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].alert.text, QString("样式读取失败！\n文件格式不对或已损坏"));
    EXPECT_EQ(page->m_tableAttr, before);
    // A file that is no table file at all: the same.
    ui->ClearCalls();
    {
        QFile junk(tmp.filePath("junk.XML"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a table");
    }
    ui->PushFile(tmp.filePath("junk.XML"));
    page->OnGridMenuCommand(ID_GRID_MENU_LOAD_STYLE);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].alert.text, QString("样式读取失败！\n文件格式不对或已损坏"));
    EXPECT_EQ(page->m_tableAttr, before);

    // A file with one of this table's columns and a foreign one.
    ui->ClearCalls();
    // The mixed file adds value as "Worth", not shown. Loading it takes both into the table and
    // the grid, drops the foreign column, and keeps the table at three columns.
    CGridTableAttribute mixed = other;
    AddColumnAttribute(mixed, 2, "value", "Worth", "", "", false, true, 40, true, 0, 2, 11, false, 0, "");
    ASSERT_TRUE(WriteTableAttributeFile(tmp.filePath("mixed.XML"), mixed));
    ui->PushFile(tmp.filePath("mixed.XML"));
    page->OnGridMenuCommand(ID_GRID_MENU_LOAD_STYLE);
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(page->m_tableAttr.m_mapColumns.size(), 3u);
    EXPECT_FALSE(page->m_tableAttr.m_mapColumns.count("foreign"));
    EXPECT_EQ(page->m_tableAttr.m_mapColumns["value"].strColShowName, "Worth");
    EXPECT_FALSE(page->GetGrid()->GetColumnVisible(Col("value")));
    EXPECT_TRUE(page->GetGrid()->GetColumnVisible(Col("name")));

    // Choosing a file that does not exist gives the alert asking for a style file.
    ui->PushFile(tmp.filePath("absent.XML"));
    page->OnGridMenuCommand(ID_GRID_MENU_LOAD_STYLE);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].alert.text, QString("请选择需要打开的表格样式文件！"));
}

// The mark of ticked rows counts the ticks there are, whichever way they came: clicked, or put
// back by a rebuild from the header menu (the sum row switched on after the ticks, the filter bar
// switched on and off).
TEST_F(MenuPageFixture, TheTickedCountFollowsTheTicksThroughEveryRebuild)
{
    // Multi-row is switched on and the sum bar off, so the ticks are made while no sum row can
    // show them. The lambda toggles a row as the grid does and then sends the grid's click
    // message.
    Fill(5);
    ASSERT_TRUE(Choose(-1, "其他", "多行选择"));
    ASSERT_TRUE(Choose(-1, "其他", "合计栏"));
    ASSERT_FALSE(page->m_tableAttr.isShowSumBar);
    const auto tick = [&](int r) {
        GridRow *row = page->GetGrid()->GetRow(r);
        row->ToggleCheck();  // as the grid does before it tells
        SendMessage(WindowRef(page), GridMessage("BCGM_GRID_ROW_CHECKBOX_CLICK"), 0, reinterpret_cast<LPARAM>(row));
    };
    const auto mark = [&] { return page->GetGrid()->GetColumnsInfo().GetColumnSumText(Col("name")); };
    tick(1);
    tick(3);
    // Turning the sum bar back on rebuilds the grid, and the mark must count the two ticks made
    // while it was off.
    ASSERT_TRUE(Choose(-1, "其他", "合计栏"));
    ASSERT_TRUE(page->m_tableAttr.isShowSumBar);
    EXPECT_TRUE(mark().startsWith(QString::fromUtf8("选中(2)"))) << mark().toStdString();
    tick(4);
    EXPECT_TRUE(mark().startsWith(QString::fromUtf8("选中(3)"))) << mark().toStdString();
    EXPECT_EQ(page->m_nCheckedRows, 3);
    // Ticking row 4 a second time clears it, and the count drops back to 2.
    tick(4);
    EXPECT_TRUE(mark().startsWith(QString::fromUtf8("选中(2)"))) << mark().toStdString();
    // The filter bar is toggled twice, on then off, and each rebuild must keep both the mark and
    // m_nCheckedRows at 2.
    for (int twice = 0; twice < 2; ++twice) {
        page->OnGridMenuCommand(ID_GRID_MENU_FILTER_BAR);
        EXPECT_TRUE(mark().startsWith(QString::fromUtf8("选中(2)"))) << mark().toStdString();
        EXPECT_EQ(page->m_nCheckedRows, 2);
    }
}
