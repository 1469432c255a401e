#include "platform/IniFile.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using testfiles::ReadAllOrMissing;

using testfiles::WriteAll;

const char kFixture[] =
    "\xEF\xBB\xBF; settings of the program\n"
    "[Setting]\n"
    "Language = ChineseT\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Half=\"abc\n"
    "Mixed=\"abc'\n"
    "Empty=\n"
    "Num=12abc\n"
    "Neg=-5\n"
    "Plus=+7\n"
    "Hex=0x1F\n"
    "Alpha=abc\n"
    "Big=4294967295\n"
    "Spaces=  42  \n"
    "QuotedNum=\"15\"\n"
    "Dup=first\n"
    "dup=second\n"
    "[setting]\n"
    "Other=in a later copy\n"
    "[Path]\n"
    "Recipe=C:\\data\\recipes\n"
    "  Padded Key  =  padded value  \n"
    "NoEquals\n"
    "=novalue\n"
    ";Commented=yes\n"
    "Eq=a=b\n"
    "[中文]\n"
    "名称=伺服\n";

class IniRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("fixture.ini");
        WriteAll(path, kFixture);
    }
    QTemporaryDir dir;
    QString path;
};

struct StringCase {
    const char *section, *key, *expected;
};

TEST_F(IniRead, StringsFollowProfileRules)
{
    const StringCase cases[] = {
        {"Setting", "Language", "ChineseT"},      // trimmed around '='
        {"SETTING", "language", "ChineseT"},      // case-insensitive section and key
        {"Setting", "Quoted", "  spaced  "},      // one pair of quotes stripped, inside kept
        {"Setting", "Single", "x"},
        {"Setting", "Half", "\"abc"},             // unmatched quote kept
        {"Setting", "Mixed", "\"abc'"},
        {"Setting", "Empty", ""},                 // present but empty: not the default
        {"Setting", "Dup", "first"},              // first match wins
        {"Setting", "Other", "<def>"},            // only the first copy of a section counts
        {"Path", "Recipe", "C:\\data\\recipes"},  // backslashes are data
        {"Path", "Padded Key", "padded value"},
        {"Path", "NoEquals", "<def>"},
        {"Path", ";Commented", "<def>"},
        {"Path", "Eq", "a=b"},                    // split at the first '='
        {"中文", "名称", "伺服"},
        {"Setting", "Missing", "<def>"},
        {"Nowhere", "Language", "<def>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(IniFile::GetString(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                     "<def>"),
                  QString::fromUtf8(c.expected));
    }
}

TEST_F(IniRead, IntegersReadLeadingDigits)
{
    const struct {
        const char *key;
        int expected;
    } cases[] = {
        {"Num", 12}, {"Neg", -5}, {"Plus", 7}, {"Hex", 31}, {"Alpha", 0}, {"Big", -1},
        {"Spaces", 42}, {"QuotedNum", 15}, {"Language", 0},
        {"Empty", 99},    // empty value gives the default
        {"Missing", 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(IniFile::GetInt(path, "Setting", c.key, 99), c.expected);
    }
}

TEST_F(IniRead, ObjectFormListsSectionsAndKeys)
{
    IniFile ini(path);
    EXPECT_EQ(ini.SectionNames(), (QStringList{"Setting", "Path", "中文"}));
    EXPECT_EQ(ini.KeyNames("path"), (QStringList{"Recipe", "Padded Key", "Eq"}));
    EXPECT_TRUE(ini.HasKey("setting", "DUP"));
    EXPECT_FALSE(ini.HasKey("Path", "NoEquals"));
}

TEST(IniReadMissing, MissingOrEmptyFileGivesDefaults)
{
    QTemporaryDir dir;
    EXPECT_EQ(IniFile::GetString(dir.filePath("none.ini"), "A", "B", "dflt"), "dflt");
    EXPECT_EQ(IniFile::GetInt(dir.filePath("none.ini"), "A", "B", -3), -3);
    EXPECT_EQ(IniFile::GetString(QString(), "A", "B", "dflt"), "dflt");
    IniFile ini;
    EXPECT_FALSE(ini.Load(dir.filePath("none.ini")));
    EXPECT_EQ(ini.Read("A", "B", "d"), "d");
}

struct WriteCase {
    const char *name;
    const char *before;  // nullptr: no file
    const char *section, *key, *value;
    const char *after;
};

TEST(IniWrite, WritesChangeOnlyWhatTheyConcern)
{
    const WriteCase cases[] = {
        {"replace keeps the rest byte for byte",
         "; top\n[A]\nx = 1\ny=2\n\n[B]\nx=3\n", "A", "X", "9",
         "; top\n[A]\nx=9\ny=2\n\n[B]\nx=3\n"},
        {"new key goes to the end of its section, before blank lines",
         "[A]\nx=1\n\n\n[B]\nz=3\n", "a", "new", "v",
         "[A]\nx=1\nnew=v\n\n\n[B]\nz=3\n"},
        {"new key in the last section",
         "[A]\nx=1\n[B]\nz=3\n", "B", "w", "4",
         "[A]\nx=1\n[B]\nz=3\nw=4\n"},
        {"new section at the end",
         "[A]\nx=1\n", "C", "k", "v",
         "[A]\nx=1\n[C]\nk=v\n"},
        {"file without a last line end",
         "[A]\nx=1", "A", "y", "2",
         "[A]\nx=1\ny=2\n"},
        {"CR LF files stay CR LF",
         "[A]\r\nx=1\r\n", "A", "y", "2",
         "[A]\r\nx=1\r\ny=2\r\n"},
        {"only the first copy of a section is written",
         "[A]\nx=1\n[a]\ny=2\n", "A", "y", "3",
         "[A]\nx=1\ny=3\n[a]\ny=2\n"},
        {"a missing file is created",
         nullptr, "Setting", "Language", "ChineseS",
         "[Setting]\r\nLanguage=ChineseS\r\n"},
        {"an empty value is written as such",
         "[A]\nx=1\n", "A", "x", "",
         "[A]\nx=\n"},
        {"non-UTF-8 bytes elsewhere survive",
         "[A]\nname=\xC3\xFB\xB3\xC6\nx=1\n", "A", "x", "2",
         "[A]\nname=\xC3\xFB\xB3\xC6\nx=2\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("w.ini");
        if (c.before)
            WriteAll(path, c.before);
        EXPECT_TRUE(IniFile::WriteString(path, c.section, c.key, c.value));
        EXPECT_EQ(ReadAllOrMissing(path), QByteArray(c.after));
        EXPECT_EQ(IniFile::GetString(path, c.section, c.key, "<def>"), QString(c.value));
        // Written through a temporary file: nothing else is left in the folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"w.ini"});
    }
}

// A file an editor saved as UTF-16 (its byte-order mark first, in either byte order) is read as
// the text it holds, and a write keeps it UTF-16 of its own byte order: never UTF-8 behind it.
TEST(IniWrite, Utf16FilesAreReadAsTheirTextAndStayUtf16)
{
    const struct {
        const char *name;
        QStringConverter::Encoding encoding;
        QByteArray bom;
    } cases[] = {
        {"little-endian", QStringConverter::Utf16LE, QByteArray("\xFF\xFE")},
        {"big-endian", QStringConverter::Utf16BE, QByteArray("\xFE\xFF")},
    };
    const auto bytes = [](QStringConverter::Encoding encoding, const QByteArray &bom, const char *text) {
        QStringEncoder encode(encoding);
        return bom + QByteArray(encode(QString::fromUtf8(text)));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("u.ini");
        WriteAll(path, bytes(c.encoding, c.bom, "; 设置\r\n[A]\r\nname = 伺服\r\nx=1\r\n"));
        EXPECT_EQ(IniFile::GetString(path, "a", "NAME", "<def>"), QString::fromUtf8("伺服"));
        EXPECT_EQ(IniFile(path).ReadInt("A", "x", -1), 1);
        EXPECT_EQ(IniFile(path).SectionNames(), QStringList{"A"});
        EXPECT_TRUE(IniFile::WriteString(path, "A", "x", "2"));
        EXPECT_TRUE(IniFile::WriteString(path, "B", "k", QString::fromUtf8("值")));
        EXPECT_EQ(ReadAllOrMissing(path),
                  bytes(c.encoding, c.bom, "; 设置\r\n[A]\r\nname = 伺服\r\nx=2\r\n[B]\r\nk=值\r\n"));
        EXPECT_EQ(IniFile::GetString(path, "B", "k", "<def>"), QString::fromUtf8("值"));
    }
}

// A file of another 8-bit encoding (a Windows editor's "ANSI") is read as its characters and
// keeps every byte the program does not change, values written back unchanged included; a value
// its encoding cannot hold turns the file into UTF-8, characters kept, and the save says so.
TEST(IniWrite, EightBitFilesKeepTheirBytes)
{
    const struct {
        const char *name;
        QByteArray before;
        const char *value;   // what "path" reads as
    } cases[] = {
        {"Latin-1", QByteArray("; r\xE9glages\r\n[Path]\r\npath=/home/jos\xE9/recettes\r\nx=1\r\n"), "/home/jos\u00e9/recettes"},
        {"GBK", QByteArray("; \xC9\xE8\xD6\xC3\r\n[Path]\r\npath=/home/\xC5\xE4\xB7\xBD\r\nx=1\r\n"), "/home/\u914d\u65b9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("e.ini");
        WriteAll(path, c.before);
        IniFile ini(path);
        EXPECT_FALSE(ini.Unreadable());
        const QString value = ini.Read("Path", "path");
        EXPECT_EQ(value, QString::fromUtf8(c.value));
        // A settings save writes back every value it read.
        ini.Write("Path", "path", value);
        ini.Write("Path", "x", "1");
        ASSERT_TRUE(ini.Save());
        EXPECT_FALSE(ini.SavedAsUtf8());
        EXPECT_EQ(ReadAllOrMissing(path), c.before);
        // A change of an ASCII value leaves the encoding as it was.
        ini.Write("Path", "x", "2");
        ASSERT_TRUE(ini.Save());
        QByteArray changed = c.before;
        changed.replace("x=1", "x=2");
        EXPECT_EQ(ReadAllOrMissing(path), changed);
        // A value of characters the encoding has none for: the file becomes UTF-8, told.
        ini.Write("Path", "x", QString::fromUtf8("\u0E01"));
        ASSERT_TRUE(ini.Save());
        EXPECT_TRUE(ini.SavedAsUtf8());
        EXPECT_EQ(IniFile(path).Read("Path", "path"), QString::fromUtf8(c.value));
        EXPECT_EQ(IniFile(path).Read("Path", "x"), QString::fromUtf8("\u0E01"));
    }
}

// A UTF-16 file an editor left without its mark is recognised by its text and saved as it came;
// bytes that read as no text (UTF-16 shifted by a stray byte) read as defaults and are never
// written over.
TEST(IniWrite, Utf16WithoutItsMarkIsRecognisedAndShiftedBytesAreLeftAlone)
{
    const auto utf16 = [](QStringConverter::Encoding encoding, const char *text) {
        QStringEncoder encode(encoding);
        return QByteArray(encode(QString::fromUtf8(text)));
    };
    const char *text = "[SerialPort]\r\nComNum=3\r\nname=\u4f3a\u670d\r\n";
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        SCOPED_TRACE(encoding == QStringConverter::Utf16LE ? "LE" : "BE");
        QTemporaryDir dir;
        const QString path = dir.filePath("u.ini");
        WriteAll(path, utf16(encoding, text));
        IniFile ini(path);
        EXPECT_FALSE(ini.Unreadable());
        EXPECT_EQ(ini.ReadInt("SerialPort", "ComNum", -1), 3);
        EXPECT_EQ(ini.Read("SerialPort", "name"), QString::fromUtf8("\u4f3a\u670d"));
        ini.Write("SerialPort", "ComNum", "4");
        ASSERT_TRUE(ini.Save());
        EXPECT_EQ(ReadAllOrMissing(path), utf16(encoding, "[SerialPort]\r\nComNum=4\r\nname=\u4f3a\u670d\r\n"));
    }
    for (const QByteArray &stray : {QByteArray("x"), QByteArray("\n")}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.ini");
        const QByteArray shifted = stray + utf16(QStringConverter::Utf16LE, text);
        WriteAll(path, shifted);
        IniFile ini(path);
        EXPECT_TRUE(ini.Unreadable());
        EXPECT_EQ(ini.ReadInt("SerialPort", "ComNum", -1), -1);
        ini.Write("SerialPort", "ComNum", "1");
        EXPECT_FALSE(ini.Save());
        EXPECT_FALSE(IniFile::WriteString(path, "SerialPort", "ComNum", "1"));
        EXPECT_EQ(ReadAllOrMissing(path), shifted);
    }
}

TEST(IniWrite, NeverCreatesAMissingDirectory)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("no/such/dir/x.ini");
    EXPECT_FALSE(IniFile::WriteString(path, "A", "b", "c"));
    EXPECT_FALSE(QDir(dir.filePath("no")).exists());
}

TEST(IniWrite, UnreadableTargetIsNotReplaced)
{
    QTemporaryDir dir;
    const QString asDir = dir.filePath("dir.ini");
    ASSERT_TRUE(QDir().mkdir(asDir));
    EXPECT_FALSE(IniFile::WriteString(asDir, "A", "y", "2"));
    EXPECT_TRUE(QFileInfo(asDir).isDir());
}

TEST(IniWrite, UnreadableFileIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.ini");
    WriteAll(path, "[A]\nx=1\n");
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    EXPECT_FALSE(IniFile::WriteString(path, "A", "y", "2"));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(ReadAllOrMissing(path), QByteArray("[A]\nx=1\n"));
}

TEST(IniWrite, IntegersAndDeletions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("d.ini");
    WriteAll(path, "[A]\nx=1\ny=2\n[B]\nz=3\n");
    EXPECT_TRUE(IniFile::WriteInt(path, "A", "x", -42));
    EXPECT_TRUE(IniFile::DeleteKey(path, "a", "Y"));
    EXPECT_TRUE(IniFile::DeleteSection(path, "b"));
    EXPECT_EQ(ReadAllOrMissing(path), QByteArray("[A]\nx=-42\n"));
}

TEST(IniWrite, ObjectFormSavesManyChangesAtOnce)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("o.ini"));
    ini.Write("S", "a", "1");
    ini.Write("S", "b", "2");
    ini.Write("T", "c", "3");
    ini.Write("s", "A", "4");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadAllOrMissing(dir.filePath("o.ini")), QByteArray("[S]\r\na=4\r\nb=2\r\n[T]\r\nc=3\r\n"));
}

TEST(IniWrite, ConcurrentWritersKeepEveryChange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.ini");
    auto writer = [&](const char *section) {
        for (int i = 0; i < 50; ++i)
            IniFile::WriteInt(path, section, QString("k%1").arg(i), i);
    };
    std::thread a(writer, "A"), b(writer, "B");
    a.join();
    b.join();
    const IniFile ini(path);
    EXPECT_EQ(ini.KeyNames("A").size(), 50);
    EXPECT_EQ(ini.KeyNames("B").size(), 50);
}

TEST(IniPaths, BackslashesAreNormalisedOnRequest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.ini");
    WriteAll(path, "[Path]\nRecipePath=C:\\a\\b\\\n");
    EXPECT_EQ(IniFile::GetPath(path, "Path", "RecipePath"), "C:/a/b/");
    EXPECT_EQ(IniFile::NormalizePath("config\\Scope\\scope.ini"), "config/Scope/scope.ini");
}

}

namespace {

// One-shot reads keep the parsed file; a write through the class, or an edit behind it that
// changes the size or the modification time, makes the next read see the file as it is.
TEST(IniCache, EditsBehindTheCacheAndWritesAreSeen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cached.ini");
    WriteAll(path, "[S]\nK=one\n");
    EXPECT_EQ(IniFile::GetString(path, "s", "k"), QString("one"));

    WriteAll(path, "[S]\nK=three\n");  // another size
    EXPECT_EQ(IniFile::GetString(path, "S", "K"), QString("three"));

    WriteAll(path, "[S]\nK=thrEE\n");  // the same size: only the time tells
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(IniFile::GetString(path, "S", "K"), QString("thrEE"));

    EXPECT_TRUE(IniFile::WriteString(path, "S", "K", "four"));
    EXPECT_EQ(IniFile::GetString(path, "S", "K"), QString("four"));
    EXPECT_TRUE(IniFile::DeleteKey(path, "S", "K"));
    EXPECT_EQ(IniFile::GetString(path, "S", "K", "gone"), QString("gone"));

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(IniFile::GetString(path, "S", "K", "no file"), QString("no file"));
    WriteAll(path, "[S]\nK=back\n");
    EXPECT_EQ(IniFile::GetString(path, "S", "K"), QString("back"));
}

}

namespace {

struct Value {
    const char *section, *key, *value;  // value null: not read (the default)
};

// A settings file with one fault in it, what its lines read as, and one key the program writes
// with a Chinese value: the line it replaces and the line written.
struct FaultCase {
    const char *name;
    QByteArray before;
    std::vector<Value> values;
    std::vector<int> unread;  // line numbers
    Value write;
    QByteArray oldLine, newLine;
};

// Every byte of the literal, zeros included.
template <size_t N>
QByteArray Bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

std::vector<FaultCase> FaultCases()
{
    return {
        {"a UTF-8 file with a stray byte in a comment",
         QByteArray("; \xE8\xAE\xBE\xE7\xBD\xAE \xFF\r\n[SerialPort]\r\nComBaud=115200\r\nProtocol=8-E-1\r\n"
                    "[Path]\r\nRecipePath=/home/\xE7\x94\xA8\xE6\x88\xB7/\xE9\x85\x8D\xE6\x96\xB9\r\n"
                    "[UserManage]\r\nLoginUser=\xE5\xB7\xA5\xE7\xA8\x8B\xE5\xB8\x88\r\n"),
         {{"SerialPort", "ComBaud", "115200"}, {"SerialPort", "Protocol", "8-E-1"},
          {"Path", "RecipePath", "/home/用户/配方"}, {"UserManage", "LoginUser", "工程师"}},
         {},
         {"Path", "RecipePath", "/home/用户/新配方"},
         "RecipePath=/home/\xE7\x94\xA8\xE6\x88\xB7/\xE9\x85\x8D\xE6\x96\xB9\r\n",
         "RecipePath=/home/\xE7\x94\xA8\xE6\x88\xB7/\xE6\x96\xB0\xE9\x85\x8D\xE6\x96\xB9\r\n"},
        {"a stray byte that reads as GBK in a UTF-8 file",
         QByteArray("; \xC4\xE3\r\n[Path]\r\nRecipePath=/home/\xE7\x94\xA8\xE6\x88\xB7\r\n"),
         {{"Path", "RecipePath", "/home/用户"}},
         {},
         {"Path", "RecipePath", "/home/配方"},
         "RecipePath=/home/\xE7\x94\xA8\xE6\x88\xB7\r\n",
         "RecipePath=/home/\xE9\x85\x8D\xE6\x96\xB9\r\n"},
        {"a UTF-8 mark and a Latin-1 byte",
         QByteArray("\xEF\xBB\xBF[SerialPort]\r\nComBaud=115200\r\nProtocol=8-E-1\r\n[Path]\r\nRecipePath=/home/jose\r\n"
                    "[UserManage]\r\nLoginUser=Jos\xE9\r\n"),
         {{"SerialPort", "ComBaud", "115200"}, {"SerialPort", "Protocol", "8-E-1"},
          {"Path", "RecipePath", "/home/jose"}, {"UserManage", "LoginUser", "José"}},
         {},
         {"SerialPort", "Protocol", "八-E-1"},
         "Protocol=8-E-1\r\n",
         "Protocol=\xE5\x85\xAB-E-1\r\n"},
        {"a UTF-16 mark, then 8-bit text",
         QByteArray("\xFF\xFE; r\xE9glages\r\n[SerialPort]\r\nComBaud=115200\r\n[Path]\r\n"
                    "RecipePath=/home/jos\xE9/recettes\r\n[UserManage]\r\nLoginUser=Ren\xE9\r\n"),
         {{"SerialPort", "ComBaud", "115200"}, {"Path", "RecipePath", "/home/josé/recettes"},
          {"UserManage", "LoginUser", "René"}},
         {},
         {"UserManage", "LoginUser", "工程师"},
         "LoginUser=Ren\xE9\r\n",
         "LoginUser=\xE5\xB7\xA5\xE7\xA8\x8B\xE5\xB8\x88\r\n"},
        {"zero bytes",
         Bytes("[SerialPort]\r\nComBaud=115200\r\n; \0\r\n[Path]\r\nRecipePath=/home/\xE7\x94\xA8\xE6\x88\xB7\r\n"
                    "Note=a\0b\r\n[UserManage]\r\nLoginUser=qorvi\r\n"),
         {{"SerialPort", "ComBaud", "115200"}, {"Path", "RecipePath", "/home/用户"}, {"Path", "Note", nullptr},
          {"UserManage", "LoginUser", "qorvi"}},
         {3, 6},
         {"Path", "RecipePath", "/home/配方"},
         "RecipePath=/home/\xE7\x94\xA8\xE6\x88\xB7\r\n",
         "RecipePath=/home/\xE9\x85\x8D\xE6\x96\xB9\r\n"},
        {"a section head with a zero byte",
         Bytes("[Serial\0Port]\r\nComBaud=115200\r\n[Path]\r\nRecipePath=/home\r\n"),
         {{"SerialPort", "ComBaud", nullptr}, {"Path", "RecipePath", "/home"}},
         {1},
         {"Path", "RecipePath", "/home/配方"},
         "RecipePath=/home\r\n",
         "RecipePath=/home/\xE9\x85\x8D\xE6\x96\xB9\r\n"},
        {"a whole GBK file",
         QByteArray("; \xC9\xE8\xD6\xC3\r\n[Path]\r\nRecipePath=/home/\xC5\xE4\xB7\xBD\r\n"),
         {{"Path", "RecipePath", "/home/配方"}},
         {},
         {"Path", "RecipePath", "/home/新配方"},
         "RecipePath=/home/\xC5\xE4\xB7\xBD\r\n",
         "RecipePath=/home/\xD0\xC2\xC5\xE4\xB7\xBD\r\n"},
    };
}

std::vector<int> UnreadNumbers(const IniFile &ini)
{
    std::vector<int> numbers;
    for (const auto &line : ini.UnreadLines())
        numbers.push_back(line.number);
    return numbers;
}

}

// Each line of a settings file reads by itself: a fault spoils at most its own line, which is
// named, and a mark is no text. A save with a Chinese value changes that one line, in an
// encoding it reads back in, and leaves every other byte (the mark, the faulty lines) as it was.
TEST(IniFaults, EachLineReadsByItselfAndASaveChangesOnlyItsLine)
{
    for (const FaultCase &c : FaultCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.before.count(c.oldLine), 1);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.ini");
        WriteAll(path, c.before);
        IniFile ini(path);
        EXPECT_FALSE(ini.Unreadable());
        for (const Value &v : c.values)
            EXPECT_EQ(ini.Read(v.section, v.key, "<default>"), v.value ? QString::fromUtf8(v.value) : "<default>")
                << v.section << "/" << v.key;
        EXPECT_EQ(UnreadNumbers(ini), c.unread);
        for (const auto &line : ini.UnreadLines())
            EXPECT_TRUE(line.text.contains(QChar::ReplacementCharacter)) << line.text.toStdString();
        EXPECT_EQ(IniFile::GetString(path, c.write.section, c.write.key, "<default>"),
                  ini.Read(c.write.section, c.write.key, "<default>"));

        ini.Write(c.write.section, c.write.key, QString::fromUtf8(c.write.value));
        ASSERT_TRUE(ini.Save());
        QByteArray expected = c.before;
        expected.replace(c.oldLine, c.newLine);
        EXPECT_EQ(ReadAllOrMissing(path), expected);

        const IniFile again(path);
        for (const Value &v : c.values) {
            if (QByteArray(v.section) == c.write.section && QByteArray(v.key) == c.write.key)
                continue;
            EXPECT_EQ(again.Read(v.section, v.key, "<default>"), v.value ? QString::fromUtf8(v.value) : "<default>")
                << v.section << "/" << v.key;
        }
        EXPECT_EQ(again.Read(c.write.section, c.write.key), QString::fromUtf8(c.write.value));
        EXPECT_EQ(UnreadNumbers(again), c.unread);
    }
}

// A written line in the file's 8-bit encoding that would make the file read in another one (the
// one line that was no GBK replaced) is written in UTF-8: a save never leaves a value that reads
// back as something else. The other lines keep their bytes.
TEST(IniFaults, AWrittenLineReadsBackAsWritten)
{
    // Latin-1: "Ren\xE9" (an 8-bit byte at the line's end) is no GBK, "Zo\xEBx" is.
    const QByteArray before("[U]\r\nLoginUser=Ren\xE9\r\nName=Zo\xEBx\r\n");
    QTemporaryDir dir;
    const QString path = dir.filePath("l.ini");
    WriteAll(path, before);
    IniFile ini(path);
    ASSERT_EQ(ini.Read("U", "LoginUser"), QString::fromUtf8("René"));
    ASSERT_EQ(ini.Read("U", "Name"), QString::fromUtf8("Zoëx"));
    ini.Write("U", "LoginUser", QString::fromUtf8("Zoëx"));
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(IniFile(path).Read("U", "LoginUser"), QString::fromUtf8("Zoëx"));
    // Left in Latin-1 beside the UTF-8 line, "Zo\xEBx" would read as GBK: it is written as it read.
    EXPECT_EQ(IniFile(path).Read("U", "Name"), QString::fromUtf8("Zoëx"));
    EXPECT_EQ(ReadAllOrMissing(path), QByteArray("[U]\r\nLoginUser=Zo\xC3\xABx\r\nName=Zo\xC3\xABx\r\n"));
}

namespace {

QByteArray Utf16LE(const QString &text)
{
    QStringEncoder encode(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(encode(text));
}

}

// The last edges of a hand-edited settings file: whatever the line ends, a stray byte spoils at
// most its line in every encoding (two in a file of three lines too); a save never writes over a
// line not read unless the value is the user's change, never puts a second key or section beside a
// line not read (one whose name holds the stray byte included), and never changes how an untouched
// line reads. A changed value so kept out is named.
TEST(IniFaults, EveryLineEndAndEncodingReadsLineByLineAndASaveAddsNoSecondName)
{
    using Over = IniFile::OverUnread;
    struct Case {
        const char *name;
        QByteArray before;
        std::vector<Value> values;  // as read before the save, and after it but the written one
        std::vector<int> unread;
        Value write;
        Over over;
        QByteArray after;           // empty: the save is not made and the file keeps its bytes
        std::vector<QString> withheld;
    };
    const std::vector<Case> cases = {
        {"carriage returns alone",
         "[SerialPort]\rComNum=3\rComBaud=115200\r[Path]\rRecipePath=/home/u\r",
         {{"SerialPort", "ComNum", "3"}, {"SerialPort", "ComBaud", "115200"}, {"Path", "RecipePath", "/home/u"}},
         {},
         {"SerialPort", "ComBaud", "57600"}, Over::Keep,
         "[SerialPort]\rComNum=3\rComBaud=57600\r[Path]\rRecipePath=/home/u\r",
         {}},
        {"mixed line ends, a key added",
         "[SerialPort]\r\nComNum=3\rComBaud=115200\n[Path]\r",
         {{"SerialPort", "ComNum", "3"}, {"SerialPort", "ComBaud", "115200"}},
         {},
         {"SerialPort", "Protocol", "8-N-2"}, Over::Keep,
         "[SerialPort]\r\nComNum=3\rComBaud=115200\nProtocol=8-N-2\r\n[Path]\r",
         {}},
        {"UTF-16 with a form feed in one line",
         Utf16LE(QStringLiteral("[SerialPort]\r\nComNum=3\r\nNote=a\fb\r\nComBaud=115200\r\n[Path]\r\nRecipePath=/home/用户\r\n")),
         {{"SerialPort", "ComNum", "3"}, {"SerialPort", "Note", nullptr}, {"SerialPort", "ComBaud", "115200"},
          {"Path", "RecipePath", "/home/用户"}},
         {3},
         {"SerialPort", "ComBaud", "57600"}, Over::Keep,
         Utf16LE(QStringLiteral("[SerialPort]\r\nComNum=3\r\nNote=a\fb\r\nComBaud=57600\r\n[Path]\r\nRecipePath=/home/用户\r\n")),
         {}},
        {"UTF-16 with carriage returns alone and a control byte in one line",
         Utf16LE(QStringLiteral("[SerialPort]\rComNum=3\rNote=a\x01" u"b\rComBaud=115200\r[Path]\rRecipePath=/home/用户\r")),
         {{"SerialPort", "ComNum", "3"}, {"SerialPort", "Note", nullptr}, {"SerialPort", "ComBaud", "115200"},
          {"Path", "RecipePath", "/home/用户"}},
         {3},
         {"SerialPort", "ComBaud", "57600"}, Over::Keep,
         Utf16LE(QStringLiteral("[SerialPort]\rComNum=3\rNote=a\x01" u"b\rComBaud=57600\r[Path]\rRecipePath=/home/用户\r")),
         {}},
        {"a key's own line not read, written as the program read it",
         "[SerialPort]\r\nComNum=3\r\nComBaud=115200\x01\r\nProtocol=8-E-1\r\n",
         {{"SerialPort", "ComNum", "3"}, {"SerialPort", "ComBaud", nullptr}, {"SerialPort", "Protocol", "8-E-1"}},
         {3},
         {"SerialPort", "ComBaud", "57600"}, Over::Keep,
         {},
         {}},
        {"a key's own line not read, the user's change",
         "[SerialPort]\r\nComNum=3\r\nComBaud=115200\x01\r\nProtocol=8-E-1\r\n",
         {{"SerialPort", "ComNum", "3"}, {"SerialPort", "Protocol", "8-E-1"}},
         {3},
         {"SerialPort", "ComBaud", "57600"}, Over::Replace,
         "[SerialPort]\r\nComNum=3\r\nComBaud=57600\r\nProtocol=8-E-1\r\n",
         {}},
        {"a section head not read",
         "[SerialPort]\x02\r\nComBaud=115200\r\n[Path]\r\nRecipePath=/home/u\r\n",
         {{"SerialPort", "ComBaud", nullptr}, {"Path", "RecipePath", "/home/u"}},
         {1},
         {"SerialPort", "ComBaud", "57600"}, Over::Replace,
         {},
         {QStringLiteral("SerialPort/ComBaud")}},
        {"a stray byte inside a section head's name",
         "[Seri\x01" "alPort]\r\nComBaud=115200\r\n[Path]\r\nRecipePath=/home/u\r\n",
         {{"SerialPort", "ComBaud", nullptr}, {"Path", "RecipePath", "/home/u"}},
         {1},
         {"SerialPort", "ComBaud", "57600"}, Over::Replace,
         {},
         {QStringLiteral("SerialPort/ComBaud")}},
        {"a stray byte inside a section head's name, a key added to another section",
         "[Seri\x01" "alPort]\r\nComBaud=115200\r\n[Path]\r\nRecipePath=/home/u\r\n",
         {{"SerialPort", "ComBaud", nullptr}, {"Path", "RecipePath", "/home/u"}},
         {1},
         {"Path", "Backup", "/home/b"}, Over::Keep,
         "[Seri\x01" "alPort]\r\nComBaud=115200\r\n[Path]\r\nRecipePath=/home/u\r\nBackup=/home/b\r\n",
         {}},
        {"a stray byte inside a key's name",
         "[SerialPort]\r\nCom\x01" "Baud=115200\r\nComNum=3\r\n",
         {{"SerialPort", "ComBaud", nullptr}, {"SerialPort", "ComNum", "3"}},
         {2},
         {"SerialPort", "ComBaud", "57600"}, Over::Replace,
         {},
         {QStringLiteral("SerialPort/ComBaud")}},
        {"two stray bytes in a file of three lines",
         "[SerialPort]\r\nComNum=3\x01\r\nComBaud=96\x01" "00\r\n",
         {{"SerialPort", "ComNum", nullptr}, {"SerialPort", "ComBaud", nullptr}},
         {2, 3},
         {"SerialPort", "Protocol", "8-N-2"}, Over::Keep,
         "[SerialPort]\r\nComNum=3\x01\r\nComBaud=96\x01" "00\r\nProtocol=8-N-2\r\n",
         {}},
        {"an ASCII value saved in a Latin-1 file",
         "[Path]\r\nRecipePath=/home/j\xFCrgen\r\n[UserManage]\r\nLoginUser=Ren\xE9\r\n",
         {{"Path", "RecipePath", "/home/jürgen"}, {"UserManage", "LoginUser", "René"}},
         {},
         {"UserManage", "LoginUser", "admin"}, Over::Keep,
         "[Path]\r\nRecipePath=/home/j\xC3\xBCrgen\r\n[UserManage]\r\nLoginUser=admin\r\n",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        WriteAll(path, c.before);
        IniFile ini(path);
        if (ini.Unreadable()) {
            ADD_FAILURE() << "read as no text";
            continue;
        }
        for (const Value &v : c.values)
            EXPECT_EQ(ini.Read(v.section, v.key, "<default>"), v.value ? QString::fromUtf8(v.value) : "<default>")
                << v.section << "/" << v.key;
        EXPECT_EQ(UnreadNumbers(ini), c.unread);

        ini.Write(c.write.section, c.write.key, QString::fromUtf8(c.write.value), c.over);
        EXPECT_EQ(ini.Withheld(), QStringList(c.withheld.begin(), c.withheld.end()));
        EXPECT_TRUE(ini.Save());
        EXPECT_EQ(ReadAllOrMissing(path), c.after.isEmpty() ? c.before : c.after);

        const IniFile again(path);
        for (const Value &v : c.values) {
            if (QByteArray(v.section) == c.write.section && QByteArray(v.key) == c.write.key)
                continue;
            EXPECT_EQ(again.Read(v.section, v.key, "<default>"), v.value ? QString::fromUtf8(v.value) : "<default>")
                << v.section << "/" << v.key;
        }
        if (!c.after.isEmpty()) {
            EXPECT_EQ(again.Read(c.write.section, c.write.key), QString::fromUtf8(c.write.value));
        }
        // The one-shot write is the user's change: it goes where the object's Replace goes.
        WriteAll(path, c.before);
        EXPECT_EQ(IniFile::WriteString(path, c.write.section, c.write.key, QString::fromUtf8(c.write.value)),
                  c.over == Over::Keep || c.withheld.empty());
    }
}

// A file most of whose lines are no text (random bytes under the name) is no profile: it reads as
// defaults, is named as unreadable, and a save leaves it as it is.
TEST(IniFaults, AFileOfRandomBytesIsNoTextAndNeverWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    const QByteArray bytes = testfiles::RandomBytes(4096);
    WriteAll(path, bytes);
    IniFile ini(path);
    EXPECT_TRUE(ini.Unreadable());
    EXPECT_TRUE(ini.SectionNames().isEmpty());
    ini.Write("SerialPort", "ComBaud", "57600");
    EXPECT_FALSE(ini.Save());
    EXPECT_FALSE(IniFile::WriteString(path, "SerialPort", "ComNum", "1"));
    EXPECT_EQ(ReadAllOrMissing(path), bytes);
}
