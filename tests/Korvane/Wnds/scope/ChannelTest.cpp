// The trace records: automatic scaling, requested ranges, statistics, scale lists, bit rows
// and the fixed capacity.
#include "Wnds/scope/Channel.h"
#include "Wnds/scope/CommaSubStr.h"
#include "Wnds/scope/ScopeChannels.h"
#include "Wnds/scope/ScopeSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Zeroes the count before appending, so each call replaces the trace from index 0 instead of
// adding after earlier samples.
void Fill(CChannel &c, std::initializer_list<double> values)
{
    c.m_nCount = 0;
    c.AppendFromVector(std::vector<double>(values), static_cast<int>(values.size()));
}

}

TEST(Channel, AutoScale)
{
    struct Case { std::vector<double> data; double lo, hi; } cases[] = {
        {{}, -5, 5},
        {{-4.5, -0.5}, -8, 2},      // centre -2.5, step 1: k = -3
        {{0, 2.5}, -1.5, 3.5},      // per-division exactly 0.5 keeps step 0.5
        {{0, 2.55}, -4, 6},         // 0.51 takes step 1
    };
    for (const auto &c : cases) {
        CChannel ch;
        ch.AppendFromArray(c.data);
        ch.AutoScale();
        EXPECT_DOUBLE_EQ(ch.m_dMin, c.lo);
        EXPECT_DOUBLE_EQ(ch.m_dMax, c.hi);
    }
    // Checks a larger ramp: 101 points from 0 to 100, whose expected bounds span 200, twice the
    // data's range.
    CChannel ramp;
    std::vector<double> r;
    for (int i = 0; i <= 100; ++i)
        r.push_back(i);
    ramp.AppendFromArray(r);
    ramp.AutoScale();
    EXPECT_DOUBLE_EQ(ramp.m_dMin, -60);
    EXPECT_DOUBLE_EQ(ramp.m_dMax, 140);
}

TEST(Channel, SetRangeKeepsOrCentresTheSpan)
{
    CChannel c;
    Fill(c, {-3, 4});
    // A requested range that already holds the data (-3..4) is kept as given.
    c.SetRange(-10, 10);
    EXPECT_EQ(c.m_dMin, -10);
    EXPECT_EQ(c.m_dMax, 10);
    // The range 0..2 cannot hold -3..4. Its width of 2 is kept and re-centred on the data's centre
    // (-3 + 4) / 2 = 0.5, giving -0.5..1.5.
    c.SetRange(0, 2);
    EXPECT_DOUBLE_EQ(c.m_dMin, -0.5);
    EXPECT_DOUBLE_EQ(c.m_dMax, 1.5);

    // A range without span opens to one unit either side, so nothing maps through zero.
    CChannel flat;
    Fill(flat, {3, 3});
    flat.SetRange(3, 3);
    EXPECT_DOUBLE_EQ(flat.m_dMin, 2);
    EXPECT_DOUBLE_EQ(flat.m_dMax, 4);
    CChannel outside;
    Fill(outside, {-3, 4});
    // A zero-width request outside the data still ends two units wide.
    outside.SetRange(7, 7);
    EXPECT_DOUBLE_EQ(outside.m_dMax - outside.m_dMin, 2);
}

TEST(Channel, Statistics)
{
    CChannel c;
    Fill(c, {1, 5, -2, 3, 4, 7});
    // A one-index window gives RMS 0 here, while GetMax(3, 3) returns the sample at index 3
    // itself.
    EXPECT_EQ(c.GetRms(5, 5), 0.0);
    EXPECT_EQ(c.GetMax(3, 3), 3.0);
    EXPECT_EQ(c.GetMax(0, 5), 7.0);
    EXPECT_EQ(c.GetMin(0, 4), -2.0);
    // Only indices 0 and 1 enter this RMS, so its end index is excluded. GetMax(0, 5) reaching 7
    // at index 5 shows the max includes its end.
    EXPECT_DOUBLE_EQ(c.GetRms(0, 2), std::sqrt((1.0 + 25.0) / 2));
}

TEST(Channel, ScaleList)
{
    // Each case gives a span from 0, the expected label count and the last label. A null last
    // means the list must come back empty.
    struct Case { double range; int count; const char *last; } cases[] = {
        {10, 10, "10.000"}, {200, 14, "200.000"}, {30, 0, nullptr}, {0.005, 0, nullptr},
        {1e9, 34, "1000000000"}, {0.3 - 0.1, 5, "0.200"}, {-1, 0, nullptr},
    };
    for (const auto &c : cases) {
        CChannel ch;
        ch.m_dMin = 0;
        ch.m_dMax = c.range;
        // The list is seeded with "stale" so the zero-count cases prove GetScaleList empties its
        // output first.
        QStringList out{"stale"};
        ch.GetScaleList(out);
        ASSERT_EQ(out.size(), c.count) << c.range;
        if (c.last) {
            EXPECT_EQ(out.last(), QString::fromLatin1(c.last));
        }
    }
}

TEST(Channel, CapacityIsEnforced)
{
    CChannel c;
    c.m_nCount = kChannelCapacity - 1;
    // With one free slot, appending two values throws. The count still reaches capacity, so the
    // value that fits is stored before the throw.
    EXPECT_THROW(c.AppendFromArray({1.0, 2.0}), std::invalid_argument);
    EXPECT_EQ(c.m_nCount, kChannelCapacity);
    // A negative start index is refused by throwing.
    EXPECT_THROW(c.GetMax(-1, 3), std::invalid_argument);
    // The sample storage keeps its fixed capacity size after the failed append.
    EXPECT_EQ(c.m_arrData.size(), static_cast<std::size_t>(kChannelCapacity));
}

// Emptied for a new run or comparison, every trace reads zero everywhere again, whatever it held
// before (the view draws past the count, where it expects zeros).
TEST(ScopeChannelsReset, EveryTraceIsZeroAgainAfterItsReset)
{
    CScopeChannels channels;
    const std::vector<double> values(kChannelCapacity, 2.5);
    const std::vector<int> words(kChannelCapacity, 7);
    // Runs with no samples, a few and a full trace, so the zeroing is checked whatever count came
    // before.
    for (int count : {0, 3, kChannelCapacity}) {
        SCOPED_TRACE(count);
        for (auto *c : {&channels.m_ch[0], &channels.m_ch[3], &channels.m_cmp[1]})
            c->AppendFromVector(values, count);
        for (auto *d : {&channels.m_di, &channels.m_do, &channels.m_cmpDi})
            d->AppendFromVector(words, count);
        // Both resets are needed, since live traces and compare traces are emptied separately.
        channels.ResetLive();
        channels.ResetCompare();
        for (const auto &c : channels.m_ch)
            EXPECT_EQ(c.m_nCount, 0);
        for (const auto *c : {&channels.m_ch[0], &channels.m_ch[3], &channels.m_cmp[1]}) {
            ASSERT_EQ(c->m_arrData.size(), std::size_t(kChannelCapacity));
            EXPECT_EQ(std::count(c->m_arrData.begin(), c->m_arrData.end(), 0.0), kChannelCapacity);
        }
        for (const auto *d : {&channels.m_di, &channels.m_do, &channels.m_cmpDi}) {
            EXPECT_EQ(d->m_nCount, 0);
            EXPECT_EQ(std::count(d->m_arrData.begin(), d->m_arrData.end(), 0), kChannelCapacity);
        }
    }
}

TEST(DIDOChannel, RowsFollowTheShownBits)
{
    CDIDOChannel d;
    // The shown mask selects bits 1 and 3. Names and colours follow that order, so row 0 is bit 1
    // and row 1 is bit 3.
    d.SetBits(std::bitset<16>(0b1010), {"b1", "b3"}, {1, 2});
    d.AppendFromVector({0b1000, 0b0010}, 2);
    EXPECT_EQ(d.GetShownBitCount(), 2);
    // The arguments are row, then sample. Sample 0 (0b1000) has bit 1 clear, giving 0. Sample 1
    // (0b0010) has it set, giving 1. Sample 2 lies past the count and reads 0.
    EXPECT_EQ(d.GetRowValue(0, 0), 0);
    EXPECT_EQ(d.GetRowValue(0, 1), 1);
    EXPECT_EQ(d.GetRowValue(1, 0), 1);
    EXPECT_EQ(d.GetRowValue(1, 2), 0);
    EXPECT_EQ(d.GetBitName(1), "b3");
    EXPECT_THROW(d.GetBitName(2), std::invalid_argument);
    // Handing the channel its own members back must leave two names, not doubled lists.
    d.SetBits(d.m_bitsShown, d.m_arrBitNames, d.m_arrBitColors);
    EXPECT_EQ(d.m_arrBitNames.size(), 2);
    d.m_bVisible = 0;
    // Clear empties the samples and shown bits but keeps the visibility flag.
    d.Clear();
    EXPECT_EQ(d.m_bVisible, 0);
    EXPECT_EQ(d.m_nCount, 0);
    EXPECT_EQ(d.GetShownBitCount(), 0);
}

TEST(CommaSubStr, Fields)
{
    // Fields are trimmed of surrounding spaces, and an index past the last field yields an empty
    // string.
    CCommaSubStr s(QStringLiteral("1.5, 2.25 ,x"), QLatin1Char(','));
    EXPECT_EQ(s.GetSubStr(0), "1.5");
    EXPECT_EQ(s.GetSubStr(1), "2.25");
    EXPECT_EQ(s.GetSubStr(2), "x");
    EXPECT_EQ(s.GetSubStr(3), "");
    // A leading separator produces an empty first field.
    CCommaSubStr lead(QStringLiteral(",a"), QLatin1Char(','));
    EXPECT_EQ(lead.GetSubStr(0), "");
    EXPECT_EQ(lead.GetSubStr(1), "a");
    EXPECT_EQ(CCommaSubStr(QString(), QLatin1Char(',')).GetSubStr(0), "");
}

TEST(CommaSubStr, WidenAnsiLine)
{
    // "中" in GBK is D6 D0.
    QString line;
    line.append(QChar(0xD6));
    line.append(QChar(0xD0));
    WidenAnsiLine(line);
    EXPECT_EQ(line, QString::fromUtf8("中"));
}

TEST(ScopeSettingsObject, FreshDefaults)
{
    // GetInstance must return the same object on every call.
    CScopeSettings *s = CScopeSettings::GetInstance();
    ASSERT_EQ(s, CScopeSettings::GetInstance());
    // Reset is called first so the checks below see defaults regardless of what earlier tests
    // changed.
    s->Reset();
    for (const auto &n : s->m_strChannelName)
        EXPECT_EQ(n, "NULL");
    EXPECT_EQ(s->m_bRollRunning, 0);
    EXPECT_EQ(s->m_bSingleRunning, 0);
    EXPECT_EQ(s->m_nSampleWords, 4096);
    const BYTE header[6] = {0x01, 0x7B, 0xAA, 0x0F, 0x55, 0xF0};
    EXPECT_TRUE(std::equal(header, header + 6, s->m_byFrameHeader));
    EXPECT_EQ(s->m_strTimePerDiv, "all");
}
