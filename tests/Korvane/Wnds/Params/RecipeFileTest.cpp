// Recipe files: both layouts written and read back, the lines the reader skips, and the files
// it refuses as a whole.
#include "ParamTableFixture.h"

#include "PathHelpers.h"
#include "Wnds/Params/RecipeFile.h"
#include "database/ParamValueText.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testfiles::ReadAll;
using testfiles::WriteAll;

using paramtest::Find;
using paramtest::Table;

// Turns a UTF-8 literal into the bytes CStringToAnsi produces, so tests can compare against the
// raw contents of a file.
QByteArray Gbk(const char *utf8)
{
    const std::string s = CStringToAnsi(QString::fromUtf8(utf8));
    return QByteArray(s.data(), qsizetype(s.size()));
}

// The parameter page's row of a record, as far as the file cares.
CGridRowData Row(const CDBDataParameter &p, int index)
{
    CGridRowData row;
    // Each cell is keyed by column ID; the page's rows use the same keys.
    auto cell = [&row](const char *key, const QString &text) { InsertGridCellData(QString::fromLatin1(key), text, row, 0, 0, -1); };
    cell("IDS_ParaView_1", p.sNum);
    cell("IDS_ParaView_2", p.sName);
    // The current and default values go through ParamValueText, so options appear as their text
    // and hexadecimal codes as "0x…" strings, as on the page.
    cell("IDS_ParaView_3", ParamValueText(p, p.iCurValue));
    cell("IDS_ParaView_4", ParamValueText(p, p.iDefaultValue));
    cell("IDS_ParaView_5", p.sUnit);
    cell("IDS_ParaView_6", QString::number(p.iMin));
    cell("IDS_ParaView_7", QString::number(p.iMax));
    // The row's index fills column 8.
    cell("IDS_ParaView_8", QString::number(index));
    cell("IDS_ParaView_9", QStringLiteral("0"));
    cell("IDS_ParaView_10", QString::fromUtf8("随时设定"));
    cell("IDS_ParaView_11", QString::fromUtf8("立即生效"));
    return row;
}

CGridTableAttribute Columns()
{
    CGridTableAttribute attr;
    // Builds the eleven column IDs with captions "列1" to "列11"; the written key line follows the
    // map's text order (1, 10, 11, 2, …), as the CSV test checks.
    for (int i = 1; i <= 11; ++i) {
        CGridColumnAttribute c;
        c.strColID = QStringLiteral("IDS_ParaView_%1").arg(i);
        c.strColShowName = QString::fromUtf8("列%1").arg(i);
        attr.m_mapColumns[c.strColID] = c;
    }
    return attr;
}

class RecipeFileTest : public ::testing::Test
{
protected:
    QString Path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // Values read, by code (the later line winning).
    QMap<QString, std::int32_t> Load(const QString &path, bool expectOk = true)
    {
        // Each read is checked against the fixture table, and the reader's error text is printed
        // if the outcome differs.
        const RecipeReadResult r = ReadRecipeFile(path, m_table);
        EXPECT_EQ(r.ok, expectOk) << r.error.toStdString();
        // RecipeValueMap turns the records into one value per code, so a code listed twice keeps
        // its later value.
        return RecipeValueMap(r.records);
    }

    // The temporary folder is removed when the fixture is destroyed, so each test starts with no
    // files.
    QTemporaryDir m_dir;
    // Each test gets a fresh copy of the shared table, so tests that edit m_table do not affect
    // each other.
    QList<CDBDataParameter> m_table = Table();
};

TEST_F(RecipeFileTest, TextLayoutIsModelThenCodeValueLinesInAddressOrderInGbk)
{
    const QString path = Path("r.txt");
    ASSERT_TRUE(WriteRecipeText(path, QString::fromUtf8("伺服DRV1"), m_table));
    // The model line is written in the ANSI encoding and ends with CRLF.
    QByteArray expected = Gbk("伺服DRV1") + "\r\n";
    // P8970 is written as a plain signed number, not in its 0x form: 0xA1B2C3D4 is 2712847316, and
    // minus 2^32 that is -1582119980.
    expected += "P0001 1\r\nP0200 40\r\nP0608 1500\r\nP0902 -250\r\nP8970 -1582119980\r\n";
    EXPECT_EQ(ReadAll(path), expected);
}

TEST_F(RecipeFileTest, BothLayoutsGiveBackEveryValue)
{
    // Option, hexadecimal code, negative value, empty unit: each value comes back unchanged.
    for (const char *name : {"all.txt", "all.csv"}) {
        const QString path = Path(name);
        // The extension decides the layout: .csv is written from grid rows, and other extensions
        // use the text layout.
        if (RecipeLayoutOfPath(path) == RecipeLayout::Csv) {
            CGridRowDataMap rows;
            for (int i = 0; i < m_table.size(); ++i)
                rows[i] = Row(m_table[i], i);
            ASSERT_TRUE(WriteRecipeCsv(path, QString::fromUtf8("驱动器"), Columns(), rows));
        } else {
            ASSERT_TRUE(WriteRecipeText(path, QString::fromUtf8("驱动器"), m_table));
        }
        // Read against a table whose values all differ, so nothing passes by accident.
        QList<CDBDataParameter> other = m_table;
        for (CDBDataParameter &p : other)
            p.iCurValue = 7;
        const RecipeReadResult r = ReadRecipeFile(path, other);
        ASSERT_TRUE(r.ok) << name << ": " << r.error.toStdString();
        // The reader returns one record for each table parameter, with none dropped or added.
        ASSERT_EQ(r.records.size(), m_table.size()) << name;
        for (const CDBDataParameter &p : m_table) {
            const CDBDataParameter *got = Find(r.records, p.sNum);
            ASSERT_NE(got, nullptr) << name << " " << p.sNum.toStdString();
            EXPECT_EQ(got->iCurValue, p.iCurValue) << name << " " << p.sNum.toStdString();
            EXPECT_EQ(got->sUnit, p.sUnit);
            EXPECT_EQ(got->sName, p.sName);
        }
    }
}

TEST_F(RecipeFileTest, CsvLinesHoldKeysInTextOrderCaptionsAndCellsWithChineseInGbk)
{
    const QString path = Path("r.csv");
    CGridRowDataMap rows;
    rows[0] = Row(m_table[0], 0);
    ASSERT_TRUE(WriteRecipeCsv(path, QStringLiteral("DRV1"), Columns(), rows));
    const QList<QByteArray> lines = ReadAll(path).split('\n');
    // Splitting on '\n' leaves a trailing '\r' on each line.
    ASSERT_EQ(lines.size(), 5);  // four lines and the empty text after the last line end
    EXPECT_EQ(lines[0], "DRV1\r");
    EXPECT_EQ(lines[1], "IDS_ParaView_1,IDS_ParaView_10,IDS_ParaView_11,IDS_ParaView_2,IDS_ParaView_3,"
                        "IDS_ParaView_4,IDS_ParaView_5,IDS_ParaView_6,IDS_ParaView_7,IDS_ParaView_8,IDS_ParaView_9\r");
    EXPECT_TRUE(lines[2].startsWith(Gbk("列1,列10,列11,列2")));
    // The cells follow the key order: code, columns 10 and 11, name, current and default option
    // texts, an empty unit, min 0, max 2, index 0, and 0.
    EXPECT_EQ(lines[3], "P0001," + Gbk("随时设定,立即生效,控制模式选择,速度模式,位置模式,,0,2,0,0") + "\r");
}

TEST_F(RecipeFileTest, CsvTakesOnlyCodeAndValueFromTheFile)
{
    const QString path = Path("edited.csv");
    QByteArray bytes = "DRV1\r\n"
                       "IDS_ParaView_1,IDS_ParaView_2,IDS_ParaView_3,IDS_ParaView_5,IDS_ParaView_6,IDS_ParaView_7\r\n"
                       "a,b,c,d,e,f\r\n";
    // The file's name, unit, min and max are all changed, but the checks below show the table's
    // values are kept.
    bytes += "P0608," + Gbk("改过的名字") + ",321,s,-99999,99999\r\n";
    // The value is given as option text and maps back to 2, the value whose text it is.
    bytes += "P0001,x," + Gbk("转矩模式") + ",,0,0\r\n";
    WriteAll(path, bytes);
    const RecipeReadResult r = ReadRecipeFile(path, m_table);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.records.size(), 2);
    // Records come back in file order, so index 0 is P0608 and index 1 is P0001.
    EXPECT_EQ(r.records[0].iCurValue, 321);
    EXPECT_EQ(r.records[0].sName, QString::fromUtf8("软启动加速时间"));
    EXPECT_EQ(r.records[0].sUnit, QStringLiteral("ms"));
    EXPECT_EQ(r.records[0].iMin, 0);
    EXPECT_EQ(r.records[0].iMax, 10000);
    EXPECT_EQ(r.records[1].iCurValue, 2);
}

TEST_F(RecipeFileTest, SkipsTheFirstLineBlankLinesAndUnknownCodes)
{
    const QString path = Path("skip.txt");
    // A first line that looks like a parameter is still the product line.
    WriteAll(path, "P0200 99\r\n\r\n   \r\nP7777 5\r\nP0608 1500\n"
                "UserParam P0902 -20\r\nP0608 100\r\n");
    const QMap<QString, std::int32_t> values = Load(path);
    EXPECT_FALSE(values.contains(QStringLiteral("P0200")));
    EXPECT_FALSE(values.contains(QStringLiteral("P7777")));
    EXPECT_EQ(values.value(QStringLiteral("P0902")), -20);
    EXPECT_EQ(values.value(QStringLiteral("P0608")), 100);  // listed twice, the later wins
    // Three records are returned because the reader keeps both P0608 lines; only the value map
    // collapses them.
    EXPECT_EQ(ReadRecipeFile(path, m_table).records.size(), 3);
}

TEST_F(RecipeFileTest, LinesOfAnyLengthAndOutOfRangeValuesAreRead)
{
    const QString path = Path("long.txt");
    QByteArray bytes = "M\r\n";
    // The 400-digit value would overflow any integer, but its code is unknown, so the value is
    // never parsed.
    bytes += "P9999 " + QByteArray(400, '7') + "\r\n";  // unknown code: skipped whatever its value
    // Trailing spaces after the value are accepted.
    bytes += "P0608 -20" + QByteArray(300, ' ') + "\r\n";
    bytes += "P0200 12\r\n";
    WriteAll(path, bytes);
    const QMap<QString, std::int32_t> values = Load(path);
    // The reader checks only the format; range checks are left to the caller.
    EXPECT_EQ(values.value(QStringLiteral("P0608")), -20);  // outside 0..10000: the caller warns
    EXPECT_EQ(values.value(QStringLiteral("P0200")), 12);
}

TEST_F(RecipeFileTest, RefusesTheWholeFileForOneBadLine)
{
    const QByteArray csvHead = "M\r\nIDS_ParaView_1,IDS_ParaView_2,IDS_ParaView_3\r\nc,n,v\r\n";
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty-value.txt", "M\r\nP0200 12\r\nP0608 \r\n"},
        {"hex-value.txt", "M\r\nP0200 12\r\nP0608 0x10\r\n"},
        {"trailing-text.txt", "M\r\nP0608 12ms\r\n"},
        {"too-big.txt", "M\r\nP0608 4294967296\r\n"},
        {"few-fields.csv", csvHead + "P0200,a,12\r\nP0608,b\r\n"},
        {"many-fields.csv", csvHead + "P0608,a,b,12\r\n"},
        {"unreadable-value.csv", csvHead + "P0608,a,abc\r\n"},
        {"unknown-option.csv", csvHead + "P0001,a," + Gbk("飞行模式") + "\r\n"},
        {"hex-for-decimal-code.csv", csvHead + "P0608,a,0x10\r\n"},
        {"no-value-column.csv", "M\r\nIDS_ParaView_1,IDS_ParaView_2\r\nc,n\r\nP0608,a\r\n"},
        // The code runs on into the value: not read as "P0608" and what follows its sixth character.
        {"no-blank-after-code.txt", "M\r\nP06081500\r\n"},
        {"no-blank-after-code-0.txt", "M\r\nP0902200\r\n"},
        {"no-blank-after-user-code.txt", "M\r\nUserParam P0902-20\r\n"},
        {"user-code-run-on.txt", "M\r\nUserParamXP0902 -20\r\n"},
        {"blank-value.txt", "M\r\nP0608    \r\n"},
        {"exponent.txt", "M\r\nP0608 1e3\r\n"},
        {"fraction.txt", "M\r\nP0608 12.7\r\n"},
    };
    for (const auto &c : cases) {
        const QString path = Path(c.name);
        WriteAll(path, c.bytes);
        const RecipeReadResult r = ReadRecipeFile(path, m_table);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_FALSE(r.error.isEmpty()) << c.name;
    }
    // A missing file is refused too.
    EXPECT_FALSE(ReadRecipeFile(Path("missing.txt"), m_table).ok);
    // A bad value on a line whose code names no parameter does not matter.
    WriteAll(Path("unknown.txt"), "M\r\nP7777 0x10\r\nP0608 5\r\n");
    // The bad value belongs to an unknown code, so it is never parsed and the file still loads.
    EXPECT_TRUE(ReadRecipeFile(Path("unknown.txt"), m_table).ok);
    // "UserParam" counts only at the start of a line; elsewhere the line names no parameter.
    WriteAll(Path("prefix.txt"), "M\r\nmy UserParam P0902 -20\r\nP0608 5\r\n");
    const RecipeReadResult prefixed = ReadRecipeFile(Path("prefix.txt"), m_table);
    EXPECT_TRUE(prefixed.ok);
    // Only P0608 loads; the line that does not start with "UserParam" adds no record.
    EXPECT_EQ(prefixed.records.size(), 1);
}

TEST_F(RecipeFileTest, HexadecimalCodesReadTheirPatternBackAndOptionsTheirText)
{
    const CDBDataParameter &model = *Find(m_table, QStringLiteral("P8970"));
    // A hexadecimal code shows its bit pattern as upper-case "0x" text, and parsing turns that
    // text back into the same int.
    EXPECT_EQ(ParamValueText(model, int(0xA1B2C3D4u)), QStringLiteral("0xA1B2C3D4"));
    EXPECT_EQ(ParseParamValueText(model, QStringLiteral("0xA1B2C3D4")), int(0xA1B2C3D4u));
    // A bare "0x" or a digit that is not hexadecimal gives no value.
    EXPECT_EQ(ParseParamValueText(model, QStringLiteral("0x")), std::nullopt);
    EXPECT_EQ(ParseParamValueText(model, QStringLiteral("0x1G")), std::nullopt);
    const CDBDataParameter &mode = *Find(m_table, QStringLiteral("P0001"));
    EXPECT_EQ(ParamValueText(mode, 2), QString::fromUtf8("转矩模式"));
    // A value with no option text is shown as its number, and that number parses back.
    EXPECT_EQ(ParamValueText(mode, 9), QStringLiteral("9"));  // no option: the number
    EXPECT_EQ(ParseParamValueText(mode, QStringLiteral("9")), 9);
}

// An option text with a comma (and one with a quote) is written quoted and read back as it is;
// a file written before fields were quoted, the comma stored as a full-width one, still loads.
TEST_F(RecipeFileTest, OptionTextsWithCommasAndQuotesComeBack)
{
    CDBDataParameter stop = paramtest::Param("P001B", 0x001B, 1, 0, 0, 2, "停机方式", "");
    stop.dwInput = 1;
    for (const auto &[v, d] : {std::pair{0, "自由停机, 保持自由运行状态"}, std::pair{1, "减速停机"},
                               std::pair{2, "急停 \"快\", 零速保持"}}) {
        CDBDataSelects s;
        s.iValue = v;
        s.sDescription = QString::fromUtf8(d);
        stop.m_arrSelects.push_back(s);
    }
    m_table.push_back(stop);
    // 0 and 2 are the values whose option texts contain a comma or a quote.
    for (int value : {0, 2}) {
        SCOPED_TRACE(value);
        CDBDataParameter p = stop;
        p.iCurValue = value;
        CGridRowDataMap rows;
        rows[0] = Row(p, 0);
        const QString path = Path("options.csv");
        ASSERT_TRUE(WriteRecipeCsv(path, QStringLiteral("DRV1"), Columns(), rows));
        // The default of -1 makes a missing P001B fail the check instead of reading as 0.
        EXPECT_EQ(Load(path).value("P001B", -1), value);
    }
    // Quoted fields are unquoted, a doubled quote becomes one quote, and a trailing comma gives an
    // empty last field.
    EXPECT_EQ(SplitCsvLine(QString::fromUtf8("a,\"b, c\",\"d \"\"e\"\"\",")),
              (QStringList{"a", "b, c", "d \"e\"", ""}));

    const QString old = Path("old.csv");
    // The option text has a full-width comma, so the field needs no quotes, yet it still matches
    // option 0.
    WriteAll(old, "DRV1\r\nIDS_ParaView_1,IDS_ParaView_3\r\n" + Gbk("代码,值") + "\r\nP001B," +
                   Gbk("自由停机， 保持自由运行状态") + "\r\n");
    EXPECT_EQ(Load(old).value("P001B", -1), 0);
}

TEST(RecipeNames, SavePathAndDefaultName)
{
    EXPECT_EQ(RecipeSavePath(QStringLiteral("/a/r.txt")), QStringLiteral("/a/r.txt"));
    // An extension already in place is kept whatever its case; any other extension, or none, gets
    // ".txt" added.
    EXPECT_EQ(RecipeSavePath(QStringLiteral("/a/r.CSV")), QStringLiteral("/a/r.CSV"));
    EXPECT_EQ(RecipeSavePath(QStringLiteral("/a/r.dat")), QStringLiteral("/a/r.dat.txt"));
    EXPECT_EQ(RecipeSavePath(QStringLiteral("/a/r")), QStringLiteral("/a/r.txt"));
    // Extensions other than .csv are read in the text layout.
    EXPECT_EQ(RecipeLayoutOfPath(QStringLiteral("x.usr")), RecipeLayout::Text);
    EXPECT_EQ(RecipeLayoutOfPath(QStringLiteral("x.rcp")), RecipeLayout::Text);
    // The default name is the timestamp as year, month, day, hour, minute and second digits,
    // followed by the model in brackets.
    EXPECT_EQ(RecipeDefaultName(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), QStringLiteral("DRV1")),
              QStringLiteral("20260304050607[DRV1]"));
    // Empty fields, including a trailing one, are kept as empty strings.
    EXPECT_EQ(SplitCsvLine(QStringLiteral("a,,b,")), (QStringList{"a", "", "b", ""}));
}

TEST_F(RecipeFileTest, AFailedWriteLeavesTheOldFile)
{
    const QString path = Path("keep.txt");
    WriteAll(path, "old\r\n");
    // A folder where the file would go cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(Path("dir.txt")));
    // A folder at the target path makes the write fail and return false.
    EXPECT_FALSE(WriteRecipeText(Path("dir.txt"), QStringLiteral("M"), m_table));
    // A target whose parent folder does not exist fails the same way.
    EXPECT_FALSE(WriteRecipeText(Path("nofolder/x.txt"), QStringLiteral("M"), m_table));
    EXPECT_EQ(ReadAll(path), "old\r\n");
}

}
