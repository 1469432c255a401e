/*
 * Tests the path and text helpers against fixed cases and temporary directories: cutting a path to
 * its parent, the program directory and what is built from it, creating and deleting directory
 * trees, text encoding conversions, integer reading, word splitting and the clipboard. The program
 * directory is one setting shared by every test. Each test that changes it resets it with an empty
 * string, which the ProgramDir tests show brings back the executable's directory. The deletion
 * tests rely on that setting, since they may act only inside it.
 */
#include "PathHelpers.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>

namespace {

// Creates any missing parent directories first. A failed ASSERT only returns from this helper, so
// the calling test still runs on after a failed open.
void Touch(const QString &path, const QByteArray &data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Resets the program directory when the scope ends, even after a failed expectation, so an
// override cannot leak into later tests.
struct ProgramDirGuard {
    explicit ProgramDirGuard(const QString &dir) { SetProgramDir(dir); }
    ~ProgramDirGuard() { SetProgramDir(QString()); }
};

// A trailing separator is dropped before cutting ("/a/b/" gives "/a"). A path whose only separator
// leads gives empty. A name with no separator left comes back unchanged ("abc", and "a/" gives
// "a").
TEST(PathCut, ParentDirectory)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", ""}, {"/", ""}, {"a/", "a"}, {"abc", "abc"},
        {"rel/dir/file.txt", "rel/dir"}, {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(GetParentDirectory(c.in), QString(c.out));
    }
}

// Unlike GetParentDirectory, a bare name gives empty here. Either slash counts, and the cut goes
// at the last one of either kind, so "C:\\a/b.txt" keeps "C:\\a".
TEST(PathCut, DirectoryOfPath)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"C:\\a/b.txt", "C:\\a"}, {"C:/a\\b.txt", "C:/a"}, {"/x/y/z.csv", "/x/y"},
        {"b.txt", ""}, {"/top", ""}, {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(GetDirectoryOfPath(c.in), QString(c.out));
    }
}

// The given trailing slash is dropped by GetProgramDir, while GetModulePath ends the directory
// with one and turns backslashes in its argument into slashes.
TEST(ProgramDir, DefaultsToTheExecutableAndCanBeOverridden)
{
    EXPECT_EQ(GetProgramDir(), QCoreApplication::applicationDirPath());
    {
        ProgramDirGuard guard("/opt/korvane/bin/");
        EXPECT_EQ(GetProgramDir(), "/opt/korvane/bin");
        EXPECT_EQ(GetModulePath(), "/opt/korvane/bin/");
        EXPECT_EQ(GetModulePath("config\\setting.ini"), "/opt/korvane/bin/config/setting.ini");
        EXPECT_EQ(GetModulePath("Bug.log"), "/opt/korvane/bin/Bug.log");
    }
    EXPECT_EQ(GetProgramDir(), QCoreApplication::applicationDirPath());
}

// The history folder is made under the program directory on first request. When the program
// directory is a plain file, the folder cannot be made and the answer is empty.
TEST(ProgramDir, HistoryFolderIsCreatedOnDemand)
{
    QTemporaryDir dir;
    {
        ProgramDirGuard guard(dir.path());
        const QString history = GetHistoryDataDir();
        EXPECT_EQ(history, dir.path() + "/ScopeData/History");
        EXPECT_TRUE(QFileInfo(history).isDir());
        EXPECT_EQ(GetHistoryDataDir(), history);  // present: returned as it is
    }
    Touch(dir.filePath("plainfile"));
    // This guard lives to the end of the test, so its destructor resets the program directory
    // after the last check.
    ProgramDirGuard blocked(dir.filePath("plainfile"));
    EXPECT_EQ(GetHistoryDataDir(), QString());
}

// The last component is taken as a file name unless the path ends in a separator: "/x/y" makes
// only x, while "/p/q/" makes both p and q.
TEST(DirectoryTree, CreateFollowsTrailingSeparatorRule)
{
    QTemporaryDir dir;
    const QString b = dir.path();
    EXPECT_TRUE(CreateDirectoryTree(b + "/x/y"));
    EXPECT_TRUE(QFileInfo(b + "/x").isDir());
    EXPECT_FALSE(QFileInfo::exists(b + "/x/y"));
    EXPECT_TRUE(CreateDirectoryTree(b + "/p/q/"));
    EXPECT_TRUE(QFileInfo(b + "/p/q").isDir());
    EXPECT_TRUE(CreateDirectoryTree(b + "/p/q/"));  // existing: still fine
    Touch(b + "/file");
    EXPECT_FALSE(CreateDirectoryTree(b + "/file/sub/"));
}

// Unlike CreateDirectoryTree, the last component is made too. Blank input, an existing file, or a
// path through a file each give false.
TEST(DirectoryTree, EnsureCreatesEveryLevel)
{
    QTemporaryDir dir;
    const QString b = dir.path();
    EXPECT_TRUE(EnsureDirectory(b + "/x/y"));
    EXPECT_TRUE(QFileInfo(b + "/x/y").isDir());
    EXPECT_TRUE(EnsureDirectory("  " + b + "\\m\\n  "));  // trimmed, backslashes as separators
    EXPECT_TRUE(QFileInfo(b + "/m/n").isDir());
    EXPECT_TRUE(EnsureDirectory(b + "/x/y"));
    EXPECT_FALSE(EnsureDirectory("   "));
    Touch(b + "/afile");
    EXPECT_FALSE(EnsureDirectory(b + "/afile"));  // a file is no directory
    EXPECT_FALSE(EnsureDirectory(b + "/afile/below"));
}

TEST(DirectoryTree, MakeDirectoryRecursive)
{
    QTemporaryDir dir;
    // Empty input and input with no slash are both refused before anything is made.
    EXPECT_FALSE(MakeDirectoryRecursive(""));
    EXPECT_FALSE(MakeDirectoryRecursive("noslash"));
    EXPECT_TRUE(MakeDirectoryRecursive(dir.path() + "/a/b/c"));
    EXPECT_TRUE(QFileInfo(dir.path() + "/a/b/c").isDir());
    EXPECT_TRUE(MakeDirectoryRecursive(dir.path() + "/a/b/c"));
}

// The program directory holds logs/old with nested files, three links into the outside directory
// (to a directory, to a file, and to a missing target), and a deep chain of long names. The
// outside directory holds the files that must survive.
class DeleteTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.isValid() && outside.isValid());
        SetProgramDir(program.path());
        Touch(outside.filePath("keep/precious.txt"));
        Touch(outside.filePath("lonely.txt"));
        // tree is what gets deleted, while its parent logs must stay.
        tree = program.filePath("logs/old");
        Touch(tree + "/a.log");
        Touch(tree + "/sub/deeper/b.log");
        // Links out of the tree must be removed, never followed.
        QFile::link(outside.filePath("keep"), tree + "/sub/linkdir");
        QFile::link(outside.filePath("lonely.txt"), tree + "/linkfile");
        QFile::link(outside.filePath("gone"), tree + "/dangling");
        // A name longer than any fixed buffer of old.
        const QString longName(240, u'n');
        // Three levels of 240-character names give a path of over 720 characters.
        Touch(tree + "/" + longName + "/" + longName + "/" + longName + "/f");
    }
    void TearDown() override { SetProgramDir(QString()); }

    // Called after each deletion: had a link been followed, these files in the other directory
    // would be gone.
    void ExpectOutsideIntact()
    {
        EXPECT_TRUE(QFile::exists(outside.filePath("keep/precious.txt")));
        EXPECT_TRUE(QFile::exists(outside.filePath("lonely.txt")));
    }

    QTemporaryDir program, outside;
    QString tree;
};

TEST_F(DeleteTree, RemovesEverythingButNeverFollowsLinks)
{
    EXPECT_TRUE(DeleteDirectoryTree(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo(program.filePath("logs")).isDir());
    ExpectOutsideIntact();
}

TEST_F(DeleteTree, EmptyKeepsTheDirectoryItself)
{
    // The whole old subtree goes, but logs itself remains. The flags also count hidden and system
    // entries, so nothing at all may be left.
    EXPECT_TRUE(EmptyDirectory(program.filePath("logs")));
    EXPECT_TRUE(QFileInfo(program.filePath("logs")).isDir());
    EXPECT_TRUE(QDir(program.filePath("logs")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    ExpectOutsideIntact();
}

// Each base must be refused by both functions. The later checks show that a refusal deletes
// nothing, inside or outside the tree. Refused bases include the program directory itself, paths
// leading out of it through ".." or a link, any link even to inside, a file, and a missing path.
TEST_F(DeleteTree, RefusesUnsafeBases)
{
    QFile::link(outside.path(), program.filePath("outlink"));
    QFile::link(tree, program.filePath("inlink"));
    const QString cases[] = {
        "",
        "   ",
        program.path(),                               // the program's own directory
        program.path() + "/",
        outside.path(),                               // outside the program's tree
        program.filePath("logs/old/../../.."),        // climbs out
        program.filePath("outlink"),                  // a link out of the tree
        program.filePath("inlink"),                   // a link, even to inside
        program.filePath("outlink/keep"),             // through a link out of the tree
        program.filePath("logs/old/a.log"),           // not a directory
        program.filePath("nothing"),
    };
    for (const QString &c : cases) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_FALSE(DeleteDirectoryTree(c));
        EXPECT_FALSE(EmptyDirectory(c));
    }
    EXPECT_TRUE(QFile::exists(tree + "/a.log"));
    ExpectOutsideIntact();
}

TEST_F(DeleteTree, RelativePathsAreTakenFromTheProgramDirectory)
{
    // A relative path is joined to the program directory set in SetUp, so "logs/old" names tree.
    EXPECT_TRUE(DeleteDirectoryTree("logs/old"));
    EXPECT_FALSE(QFileInfo::exists(tree));
}

TEST(DeleteTreeUnknownProgram, RefusedWithoutAProgramDirectory)
{
    QTemporaryDir dir;
    Touch(dir.filePath("d/f"));
    // A program directory that does not exist can contain nothing, so deleting under it is refused
    // and the file stays.
    SetProgramDir(dir.filePath("missing"));
    EXPECT_FALSE(DeleteDirectoryTree(dir.filePath("d")));
    SetProgramDir(QString());
    EXPECT_TRUE(QFile::exists(dir.filePath("d/f")));
}

TEST(Conversions, GbkRoundTrip)
{
    // Each text must come back unchanged after CStringToAnsi then AnsiToCString, including
    // full-width punctuation, control characters and the empty string. The two fixed byte
    // sequences pin the encoding in each direction.
    const QString texts[] = {
        QString::fromUtf8("参数初始化失败"),
        QString::fromUtf8("Halvex伺服调试软件 P0608 = 12,（全角）【写入成功】"),
        QString::fromUtf8("ASCII only\t\r\n"),
        QString(),
    };
    for (const QString &t : texts) {
        SCOPED_TRACE(t.toStdString());
        EXPECT_EQ(AnsiToCString(CStringToAnsi(t)), t);
    }
    EXPECT_EQ(CStringToAnsi(QString::fromUtf8("中文")), std::string("\xD6\xD0\xCE\xC4"));
    EXPECT_EQ(AnsiToCString("\xB7\xFE\xCE\xF1"), QString::fromUtf8("服务"));
}

TEST(Conversions, GbkReplacesWhatItCannotHold)
{
    // The emoji is two UTF-16 units, yet it yields a single '?', the same as the one-unit Hangul
    // syllable.
    EXPECT_EQ(CStringToAnsi(QString::fromUtf8("a한b")), "a?b");
    EXPECT_EQ(CStringToAnsi(QString::fromUtf8("x😀y")), "x?y");
    // A lone lead byte at the end is no character.
    EXPECT_EQ(AnsiToCString("ok\xD6"), QString::fromUtf8("ok\xEF\xBF\xBD"));
}

TEST(Conversions, Utf8AndWide)
{
    // Null pointers give empty results. The wide and UTF-8 forms convert both ways.
    EXPECT_EQ(WideToUtf8(L"伺服"), "\xE4\xBC\xBA\xE6\x9C\x8D");
    EXPECT_EQ(WideToUtf8(nullptr), "");
    EXPECT_EQ(CStringToUtf8(QString::fromUtf8("伺服 A")), "\xE4\xBC\xBA\xE6\x9C\x8D A");
    EXPECT_EQ(Utf8ToCString("\xE4\xBC\xBA"), QString::fromUtf8("伺"));
    EXPECT_EQ(Utf8ToCString(nullptr), QString());
    EXPECT_EQ(Utf8ToWide("\xE4\xBC\xBA\xE6\x9C\x8D"), std::wstring(L"伺服"));
}

// Numbers in stored files and grid cells are read as the C library reads them, and one too
// large for an int is held at its bound, not wrapped to another value.
TEST(Conversions, LeadingInt)
{
    // Leading whitespace and one sign are skipped, and reading stops at the first non-digit ("1.9"
    // gives 1). No digits, or a sign followed by a space, gives 0.
    const struct {
        const char *text;
        int value;
    } cases[] = {
        {"42", 42}, {"  -7", -7}, {"+3", 3}, {"12abc", 12}, {"1.9", 1}, {"\t8\n", 8},
        {"", 0}, {"abc", 0}, {"- 5", 0},
        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LeadingInt(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(Others, SplitUpperWords)
{
    // Runs of whitespace separate words, and empty pieces are dropped. Each word is upper-cased as
    // a whole, so "--" and "=" stay inside it.
    EXPECT_EQ(SplitUpperWords("  a  bc "), (std::vector<QString>{"A", "BC"}));
    EXPECT_EQ(SplitUpperWords("--loglevel=Warning x"),
              (std::vector<QString>{"--LOGLEVEL=WARNING", "X"}));
    EXPECT_TRUE(SplitUpperWords("   ").empty());
}

TEST(Others, ClipboardTakesPlainText)
{
    CopyTextToClipboard(QString::fromUtf8("P0608\t伺服"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("P0608\t伺服"));
    // An empty copy replaces the earlier text, so the clipboard holds nothing of it afterwards.
    CopyTextToClipboard(QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

}
