// The DI/DO register map without a window: rows from a parameter table, labels, option texts,
// state and forced words, and the status reply checks.
#include "Wnds/DiDo/DiDoItem.h"
#include "Wnds/DiDo/DiDoGrid.h"

#include "platform/grid/Grid.h"

#include "TX/ModbusRTU.h"

#include <QComboBox>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

CDBDataParameter Param(const char *code, int value, int width = 16)
{
    CDBDataParameter p;
    p.sNum = QString::fromLatin1(code);
    p.sGroupNO = p.sNum.left(3);
    p.iCurValue = value;
    p.dwWidth = width;
    p.dwAddress = p.sNum.mid(1).toInt(nullptr, 16);
    for (int v = 0; v < 3; ++v) {
        CDBDataSelects s;
        s.iValue = v;
        s.sDescription = QString::fromLatin1("%1-%2").arg(p.sNum).arg(v);
        p.m_arrSelects.append(s);
    }
    return p;
}

// Every DI and DO code with value = line number.
QList<CDBDataParameter> FullTable()
{
    QList<CDBDataParameter> t;
    t.append(Param("P0100", 7));  // another P01 code: skipped
    for (int n = 0; n < kDiLineCount; ++n) {
        t.append(Param(QString::asprintf("P01%02X", 0x07 + 2 * n).toLatin1().constData(), n));
        t.append(Param(QString::asprintf("P01%02X", 0x08 + 2 * n).toLatin1().constData(), n % 2));
    }
    for (int n = 0; n < kDoLineCount; ++n) {
        t.append(Param(QString::asprintf("P01%02X", 0x28 + 2 * n).toLatin1().constData(), n));
        t.append(Param(QString::asprintf("P01%02X", 0x29 + 2 * n).toLatin1().constData(), 1));
    }
    t.append(Param("P0900", 5));
    return t;
}

TEST(DiDoItemTest, RowsFromTheTableStartAtTheTableValues)
{
    CDiDoLists lists;
    const QList<CDBDataParameter> table = FullTable();
    BuildDiDoRows(&table, lists);
    ASSERT_EQ(lists.regDi.size(), 18u);
    ASSERT_EQ(lists.regDo.size(), 10u);
    for (int n = 0; n < kDiLineCount; ++n) {
        EXPECT_EQ(lists.arrDi[std::size_t(n)].nModeValue, n);
        EXPECT_EQ(lists.arrDi[std::size_t(n)].nFunctionValue, n % 2);
    }
    EXPECT_EQ(lists.arrDo[4].nModeValue, 4);
    EXPECT_EQ(lists.arrDo[4].nFunctionValue, 1);
    EXPECT_EQ(lists.regDo[9].dwAddress, 0x0131u);
    EXPECT_EQ(lists.regDo[9].nLine, 4);
    EXPECT_EQ(lists.regDo[9].kind, DiDoKind::Function);
    EXPECT_EQ(DiDoOptionText(lists.arrDi[0].mapModeOptions, 2), "P0107-2");

    CDiDoLists none;
    BuildDiDoRows(nullptr, none);
    EXPECT_EQ(none.arrDi.size(), 9u);
    EXPECT_EQ(none.arrDi[0].nModeValue, -1);
    EXPECT_TRUE(none.regDi.empty());
}

TEST(DiDoItemTest, AMissingParameterLeavesAGapAndShiftsNothing)
{
    QList<CDBDataParameter> table = FullTable();
    table.erase(std::remove_if(table.begin(), table.end(), [](const CDBDataParameter &p) { return p.sNum == "P0113"; }),
                table.end());
    CDiDoLists lists;
    BuildDiDoRows(&table, lists);
    EXPECT_EQ(lists.arrDi[6].nModeValue, -1);
    EXPECT_EQ(lists.arrDi[6].nFunctionValue, 0);  // its function parameter is there
    EXPECT_EQ(lists.arrDi[7].nModeValue, 7);
    EXPECT_EQ(lists.arrDi[8].nModeValue, 8);
    ASSERT_EQ(lists.regDi.size(), 17u);
    // The element that follows the gap still names its own line.
    EXPECT_EQ(lists.regDi[12].dwAddress, 0x0114u);
    EXPECT_EQ(lists.regDi[12].nLine, 6);
    EXPECT_EQ(lists.regDi[13].nLine, 7);
}

TEST(DiDoItemTest, ConnectorLabelsByProduct)
{
    CDiDoLists lists;
    SetConnectorLabels(lists, 4);
    EXPECT_EQ(lists.arrDi[0].strName, "6(GDI1)");
    EXPECT_EQ(lists.arrDi[6].strName, QString(8, ' '));
    EXPECT_EQ(lists.arrDo[4].strName, QString(13, ' '));
    SetConnectorLabels(lists, 2);
    EXPECT_EQ(lists.arrDi[6].strName, "45(GDI7)");
    EXPECT_EQ(lists.arrDo[0].strName, "6/7(DO1+/-)");
    SetConnectorLabels(lists, 3);
    EXPECT_EQ(lists.arrDi[8].strName, "19(HDI2)");
    EXPECT_EQ(lists.arrDo[4].strName, "9/25(DO5+/-)");
}

// A choice cell offers every option of its line, gaps in the values included, and knows the
// option it shows by its value: what it was given as the drive's is no choice, what was put in
// is, a text that names no option is not, and one made with the user's choice keeps it as his
// until he picks the drive's value again.
TEST(DiDoItemTest, AChoiceCellKnowsItsOptionByValue)
{
    const std::map<std::int32_t, QString> options = {{0, "a"}, {1, "b"}, {2, "c"}, {5, "z"}};
    EXPECT_EQ(DiDoOptionText(options, 7), "");
    const std::unique_ptr<platform::GridItem> given(MakeDiDoChoice(options, 2, true));
    ASSERT_EQ(given->GetOptionCount(), 4);
    EXPECT_EQ(given->GetOption(3), "z");
    EXPECT_EQ(given->GetValue().toString(), "c");
    EXPECT_EQ(DiDoCellChoice(given.get()), std::nullopt);
    EXPECT_FALSE(DiDoCellShowsChoice(given.get()));
    given->SetValue(QStringLiteral("z"));
    EXPECT_EQ(DiDoCellChoice(given.get()), 5);
    EXPECT_TRUE(DiDoCellShowsChoice(given.get()));
    given->SetValue(QStringLiteral("nope"));
    EXPECT_EQ(DiDoCellChoice(given.get()), std::nullopt);

    // Made with the user's choice over the drive's 2: his until he picks the drive's again.
    const std::unique_ptr<platform::GridItem> chosen(MakeDiDoChoice(options, 1, false, true, 2));
    EXPECT_EQ(chosen->GetValue().toString(), "b");
    EXPECT_EQ(DiDoCellChoice(chosen.get()), 1);
    EXPECT_TRUE(DiDoCellShowsChoice(chosen.get()));
    chosen->SetValue(QStringLiteral("nope"));
    EXPECT_TRUE(DiDoCellShowsChoice(chosen.get()));
    chosen->SetValue(QStringLiteral("c"));
    EXPECT_FALSE(DiDoCellShowsChoice(chosen.get()));
}

// Two options that read alike (a translation that names two functions the same): a cell made
// with the user's choice keeps that value, not the first that reads like it, and the second one
// picked from the list over the first given is his.
TEST(DiDoItemTest, OptionsThatReadAlikeAreToldApartByValue)
{
    const std::map<std::int32_t, QString> options = {{1, "same"}, {2, "same"}, {3, "other"}};
    const std::unique_ptr<platform::GridItem> chosen(MakeDiDoChoice(options, 2, true, true, 3));
    EXPECT_EQ(DiDoCellChoice(chosen.get()), 2);

    const std::unique_ptr<platform::GridItem> given(MakeDiDoChoice(options, 1, true, false, 1));
    QWidget parent;
    QWidget *editor = given->CreateInPlaceEdit(&parent);
    auto *combo = qobject_cast<QComboBox *>(editor);
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(1);
    Q_EMIT combo->activated(1);
    given->SetValue(combo->currentText());
    EXPECT_EQ(DiDoCellChoice(given.get()), 2);
    EXPECT_TRUE(DiDoCellShowsChoice(given.get()));
}

TEST(DiDoItemTest, StateAndForcedWords)
{
    std::vector<CDiDoItem> rows(9);
    ApplyStateWord(rows, 0x0105);
    EXPECT_EQ(rows[0].bState, 1);
    EXPECT_EQ(rows[1].bState, 0);
    EXPECT_EQ(rows[2].bState, 1);
    EXPECT_EQ(rows[8].bState, 1);
    EXPECT_TRUE(rows[3].bStateKnown);
    EXPECT_EQ(ForcedWord(rows), 0x0105);
    MarkStatesUnknown(rows);
    EXPECT_FALSE(rows[0].bStateKnown);
    EXPECT_EQ(rows[0].bState, 1);
    // Outputs: 1 = on for every line, DO2 included.
    std::vector<CDiDoItem> outputs(5);
    outputs[1].bState = 1;
    EXPECT_EQ(ForcedWord(outputs), 0x0002);
    EXPECT_EQ(ForceEnableWord(true, false), 1);
    EXPECT_EQ(ForceEnableWord(false, true), 2);
    EXPECT_EQ(ForceEnableWord(true, true), 3);
}

std::vector<BYTE> WithCrc(std::vector<BYTE> b)
{
    const WORD crc = CModbusRTU::CRC16(b.data(), b.size());
    b.push_back(BYTE(crc & 0xFF));
    b.push_back(BYTE(crc >> 8));
    return b;
}

TEST(DiDoItemTest, StatusRepliesAreCheckedAsTheCodecChecksItsOwn)
{
    struct Case
    {
        const char *name;
        std::vector<BYTE> reply;
        bool ok;
        int value;
        DWORD error;
    };
    std::vector<BYTE> stray = WithCrc({0xFA, 0x23, 0x02, 0x01, 0x05});
    stray.insert(stray.begin(), 0x00);
    std::vector<BYTE> badCrc = WithCrc({0xFA, 0x23, 0x02, 0x01, 0x05});
    badCrc[4] ^= 1;
    const std::vector<Case> cases = {
        {"plain 7 bytes", WithCrc({0xFA, 0x23, 0x02, 0x01, 0x05}), true, 0x0105, 0},
        {"one stray leading byte", stray, true, 0x0105, 0},
        {"nothing", {}, false, 0, 0x1002},
        {"bad CRC", badCrc, false, 0, 0x1002},
        {"other station", WithCrc({0x01, 0x23, 0x02, 0x01, 0x05}), false, 0, 0x1002},
        {"other function", WithCrc({0xFA, 0x26, 0x02, 0x01, 0x05}), false, 0, 0x1002},
        {"error with bit 7", WithCrc({0xFA, 0xA3, 0x02}), false, 0, 0x02},
        {"error with code word", WithCrc({0xFA, 0x23, 0x80, 0x01, 0x00, 0x04}), false, 0, 0x0004},
        {"wrong byte count", WithCrc({0xFA, 0x23, 0x04, 0x01, 0x05}), false, 0, 0x1002},
    };
    for (const Case &c : cases) {
        int value = -1;
        DWORD error = 0;
        EXPECT_EQ(ParseStatusReply(c.reply.data(), DWORD(c.reply.size()), 0xFA, &value, &error), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(value, c.value) << c.name;
        else
            EXPECT_EQ(error, c.error) << c.name;
    }
}

}
