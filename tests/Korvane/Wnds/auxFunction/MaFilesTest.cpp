// The settings file and the result files of the mechanism analysis.
#include "Wnds/auxFunction/MaFiles.h"
#include "PathHelpers.h"
#include "support/FileBytes.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

namespace {

using testfiles::ReadAll;
using testfiles::WriteAll;

// Each test gets a fresh QTemporaryDir, so files written by one test never meet another, and the
// directory goes away with the fixture.
class MaFilesTest : public ::testing::Test {
protected:
    // Joins a name onto the test's directory; the name is read as Latin-1, so plain ASCII names
    // are what fit here.
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

}

// LeadingInt and MaLeadingDouble follow the leading-number rule of atoi and atof: leading spaces
// are skipped, reading stops at the first character that cannot continue the number, and text with
// no digits gives 0.
TEST(MaLeadingNumbers, ReadAsTheCLibraryDoes)
{
    struct Case {
        const char *text;
        int i;
        double d;
    } cases[] = {{"12.9", 12, 12.9}, {"-3.7", -3, -3.7}, {"  42abc", 42, 42}, {"abc", 0, 0},
                 {"", 0, 0},         {"+7", 7, 7},       {".5", 0, 0.5},      {"1e2", 1, 100}};
    // Worked cases: "1e2" gives 1 as an int, because the int read stops at the e, but 100 as a
    // double, which takes the exponent; ".5" gives 0 and 0.5 for the same reason.
    for (const Case &c : cases) {
        EXPECT_EQ(LeadingInt(QString::fromLatin1(c.text)), c.i) << c.text;
        EXPECT_DOUBLE_EQ(MaLeadingDouble(QString::fromLatin1(c.text)), c.d) << c.text;
    }
}

TEST_F(MaFilesTest, SettingsTruncateTowardZeroInTheCLocale)
{
    // A user locale with a decimal comma must not change what is written or read. The locale the
    // process had comes back at the end, however the test ends: setlocale answers the name of
    // the locale it sets, so the old one is asked for first, and copied before it changes.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    const auto restore = qScopeGuard([&old] { std::setlocale(LC_NUMERIC, old.c_str()); });
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const QString path = Path("MechanismAnalysis.ini");
    // The values go in as text and are stored truncated toward zero, so 12.9 becomes 12 and -3.7
    // becomes -3, not the -4 that flooring would give.
    ASSERT_TRUE(SaveMaSettings(path, QStringLiteral("12.9"), QStringLiteral("-3.7"), QStringLiteral("16")));
    // One value per line, each ending in CR LF, in amplitude, offset, smoothing order.
    EXPECT_EQ(ReadAll(path), QByteArray("12\r\n-3\r\n16\r\n"));
    MaSettings s;
    ASSERT_TRUE(LoadMaSettings(path, s));
    EXPECT_EQ(s.nAmplitude, 12);
    EXPECT_EQ(s.nOffset, -3);
    EXPECT_EQ(s.nSmoothing, 16);
}

TEST_F(MaFilesTest, SettingsMissingOrShort)
{
    // The target starts with known values, so a failed load can be seen to leave it untouched.
    MaSettings s{5, 6, 7};
    EXPECT_FALSE(LoadMaSettings(Path("none.ini"), s));
    EXPECT_EQ(s.nAmplitude, 5);
    // A file with only one value still loads: the fields it lacks come back as 0, not as the 6 and
    // 7 they held before.
    WriteAll(Path("short.ini"), "30\n");
    ASSERT_TRUE(LoadMaSettings(Path("short.ini"), s));
    EXPECT_EQ(s.nAmplitude, 30);
    EXPECT_EQ(s.nOffset, 0);
    EXPECT_EQ(s.nSmoothing, 0);
    // Saving into a directory that does not exist fails instead of creating the path.
    EXPECT_FALSE(SaveMaSettings(Path("no/such/dir/x.ini"), "1", "2", "3"));
}

TEST_F(MaFilesTest, ResultRoundTrip)
{
    auto r = std::make_unique<MaResult>();
    r->nSampleRate = 8000;
    r->nAmplitude = 12;
    r->nOffset = -20;
    r->nCount = 3;
    r->dGainMax = 6.5;
    r->dGainMin = -12.25;
    r->dPhaseMax = 170;
    r->dPhaseMin = -179.5;
    r->dStopGain = -3.5;
    r->dStopFreq = 812.5;
    for (int i = 0; i < 3; ++i) {
        // Point i gets frequency 3.90625*(i+1), phase -10.5*i and gain 0.125*i, so point 2 reads
        // back as 11.71875, -21 and 0.25.
        r->freq[i] = 3.90625 * (i + 1);
        r->phase[i] = -10.5 * i;
        r->gain[i] = 0.125 * i;
    }
    const QString path = Path("r.msf");
    ASSERT_TRUE(SaveMsfFile(path, *r));
    const QByteArray text = ReadAll(path);
    // The header holds integers first, then doubles with six decimals, one per CR LF line: 8000,
    // 12, -20, the count 3, then 6.5 written as 6.500000.
    EXPECT_TRUE(text.startsWith("8000\r\n12\r\n-20\r\n3\r\n6.500000\r\n-12.250000\r\n170.000000\r\n"));
    // Stop gain and stop frequency share one tab-separated line, and each point follows as
    // frequency, phase and gain separated by tabs; point 0 is 3.906250, 0, 0.
    EXPECT_TRUE(text.contains("-3.500000\t812.500000\r\n3.906250\t0.000000\t0.000000\r\n"));
    auto back = std::make_unique<MaResult>();
    ASSERT_EQ(LoadMsfFile(path, *back), MsfLoad::Ok);
    EXPECT_EQ(back->nSampleRate, 8000);
    EXPECT_EQ(back->nOffset, -20);
    EXPECT_EQ(back->nCount, 3);
    EXPECT_DOUBLE_EQ(back->dStopFreq, 812.5);
    EXPECT_DOUBLE_EQ(back->freq[2], 11.71875);
    EXPECT_DOUBLE_EQ(back->phase[2], -21);
    EXPECT_DOUBLE_EQ(back->gain[1], 0.125);
}

// With no points the file is the header alone, nine CR LF-terminated lines, and it loads back with
// a count of 0.
TEST_F(MaFilesTest, EmptyResultHasNineLines)
{
    auto r = std::make_unique<MaResult>();
    r->nSampleRate = 16000;
    ASSERT_TRUE(SaveMsfFile(Path("e.msf"), *r));
    EXPECT_EQ(ReadAll(Path("e.msf")).count("\r\n"), 9);
    auto back = std::make_unique<MaResult>();
    EXPECT_EQ(LoadMsfFile(Path("e.msf"), *back), MsfLoad::Ok);
    EXPECT_EQ(back->nCount, 0);
}

TEST_F(MaFilesTest, MalformedResultsLeaveTheTargetAlone)
{
    const QByteArray header = "16000\n10\n20\n";
    struct Case {
        const char *name;
        QByteArray body;
    } cases[] = {
        {"count above the arrays", header + "5000\n1\n2\n3\n4\n5\t6\n"},
        {"negative count", header + "-1\n1\n2\n3\n4\n5\t6\n"},
        {"short of its points", header + "2\n1\n2\n3\n4\n5\t6\n1\t2\t3\n4\t5\n"},
        {"short header", "16000\n10\n"},
        {"not a number", header + "1\n1\nx\n3\n4\n5\t6\n1\t2\t3\n"},
        {"nan in the header", header + "1\nnan\n2\n3\n4\n5\t6\n1\t2\t3\n"},
        {"inf in a point", header + "1\n1\n2\n3\n4\n5\t6\n1\tinf\t3\n"},
        {"text behind a number", header + "1\n1\n2\n3\n4\n5\t6\n1\t2x\t3\n"},
    };
    for (const Case &c : cases) {
        WriteAll(Path("bad.msf"), c.body);
        auto r = std::make_unique<MaResult>();
        // nCount is set to 77 first, so a load that wrote anything before finding the fault would
        // show.
        r->nCount = 77;
        EXPECT_EQ(LoadMsfFile(Path("bad.msf"), *r), MsfLoad::Malformed) << c.name;
        // A malformed file must change nothing in the target, not even a count read before the bad
        // line.
        EXPECT_EQ(r->nCount, 77) << c.name;
    }
    auto r = std::make_unique<MaResult>();
    // A missing file is told apart from a bad one: it gives CannotOpen, not Malformed.
    EXPECT_EQ(LoadMsfFile(Path("missing.msf"), *r), MsfLoad::CannotOpen);
}
