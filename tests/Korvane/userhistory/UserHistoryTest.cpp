/*
 * Checks how CUserCtrlDefValueList saves its per-control values to a tagged binary archive and
 * reads them back. Writing is compared byte for byte with a 304-byte fixture. Reading is fed
 * streams built by Bytes, which is independent of the writer. Damaged input, whether truncated,
 * with a flipped byte or with oversized lengths, must fail and leave an empty list, keep the bad
 * file as ".bad" and report through the UI services. The fixture gives each test a path in a fresh
 * temporary directory and installs ScriptedUiServices, so every message shown during the test is
 * recorded in m_ui.
 */
#include "PathHelpers.h"
#include "UserCtrlDefValue.h"
#include "platform/UiServices.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::Archive;

namespace {

using testfiles::ReadAll;
using testfiles::WriteAll;

// Reads the stored one-entry file from FIXTURE_DIR, a directory fixed at build time; several tests
// damage copies of it at known offsets.
QByteArray Fixture()
{
    return ReadAll(QStringLiteral(FIXTURE_DIR "/UserHistory_one_entry.dat"));
}

// Builds archive bytes by hand, independent of the writer under test.
struct Bytes
{
    // Accumulated stream, handed to WriteAll for file tests or to Archive for record tests.
    QByteArray b;
    // Little-endian, low byte first: 4 gives 04 00 00 00.
    Bytes &u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    // Writes the FF FE FF marker, a one-byte character count and then each UTF-16 unit low byte
    // first, so "ab" takes 3+1+4 = 8 bytes, as the CTRLMORE field below declares.
    Bytes &str(const QString &s)
    {
        b.append("\xFF\xFE\xFF", 3);
        b.append(static_cast<char>(s.size()));
        for (QChar c : s) {
            b.append(static_cast<char>(c.unicode() & 0xFF));
            b.append(static_cast<char>(c.unicode() >> 8));
        }
        return *this;
    }
    // A tag is its length as a u32 followed by the string, so an eight-letter tag such as
    // "CTRLLIST" or "DENDDEND" takes 4+3+1+16 = 24 bytes.
    Bytes &tag(const QString &t) { return u32(static_cast<std::uint32_t>(t.size())).str(t); }
    // Tag, a declared size of 4, then the value: 32 bytes in all for an eight-letter tag.
    Bytes &intField(const QString &t, int v) { return tag(t).u32(4).u32(static_cast<std::uint32_t>(v)); }
    Bytes &end() { return tag("DENDDEND"); }
    // A field whose size is known only once its content is in: the size is set by closeSized().
    Bytes &openSized(const QString &t)
    {
        // The zero is a placeholder; sizeAt keeps its offset. Because there is only one sizeAt,
        // sized fields cannot be nested.
        tag(t).u32(0);
        sizeAt = b.size() - 4;
        return *this;
    }
    Bytes &closeSized()
    {
        // Counts the bytes written after the size word. For example, openSized followed by u32(1)
        // gives 4.
        const auto size = static_cast<std::uint32_t>(b.size() - sizeAt - 4);
        for (int i = 0; i < 4; ++i)
            b[sizeAt + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        return *this;
    }
    qsizetype sizeAt = 0;
};

class UserHistory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the directory has to exist; no test file is created here.
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("UserHistory.dat");
    }
    // m_ui has to be declared before m_use, because m_use is initialised from it. While the
    // fixture lives, all UI calls go to this recorder.
    std::shared_ptr<platform::ScriptedUiServices> m_ui = std::make_shared<platform::ScriptedUiServices>();
    platform::ScopedUiServices m_use{m_ui};
    QTemporaryDir m_dir;
    QString m_path;
};

}

TEST_F(UserHistory, OneEntryIsWrittenByteForByte)
{
    CUserCtrlDefValueList list;
    // True here because (256, 2124) is a new pair; the SetValueAndGetValue test shows false for a
    // pair that already exists.
    EXPECT_TRUE(list.SetValue(256, 2124, kCtrlKindButton, "1"));
    ASSERT_TRUE(list.SaveToFile(m_path));
    const QByteArray expected = Fixture();
    // Guards against a wrong fixture file, whose differences would otherwise show up as confusing
    // byte mismatches.
    ASSERT_EQ(expected.size(), 304);
    const QByteArray written = ReadAll(m_path);
    ASSERT_EQ(written.size(), expected.size());
    // Byte-wise comparison so that a failure names the first differing offset.
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(written[i], expected[i]) << "byte " << i;
    // A successful save shows no message.
    EXPECT_TRUE(m_ui->Calls().empty());
}

TEST_F(UserHistory, FixtureLoads)
{
    WriteAll(m_path, Fixture());
    CUserCtrlDefValueList list;
    // Loading must replace this entry, not add to it.
    list.SetValue(1, 1, kCtrlKindEdit, "stale");  // replaced by the file's content
    ASSERT_TRUE(list.LoadFromFile(m_path));
    const auto entries = list.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->m_nID, -1);
    EXPECT_EQ(entries[0]->m_nDlgID, 256);
    EXPECT_EQ(entries[0]->m_nCtrlID, 2124);
    EXPECT_EQ(entries[0]->m_strType, kCtrlKindButton);
    EXPECT_EQ(entries[0]->m_strValue, QString("1"));
}

TEST_F(UserHistory, SaveAndLoadKeepEntriesInOrder)
{
    CUserCtrlDefValueList list;
    const QString longText(300, QChar(u'值'));  // needs the 16-bit length form
    list.SetValue(300, 1, kCtrlKindEdit, longText);
    list.SetValue(300, 2, kCtrlKindCombo, "");
    list.SetValue(301, 5, kCtrlKindStatic, "中文 text");
    list.SetValue(-7, -1, kCtrlKindButton, "2");
    ASSERT_TRUE(list.SaveToFile(m_path));
    CUserCtrlDefValueList again;
    ASSERT_TRUE(again.LoadFromFile(m_path));
    const auto a = list.Entries(), b = again.Entries();
    ASSERT_EQ(a.size(), b.size());
    // Compared index by index, so the order after loading must equal the order before saving.
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->m_nDlgID, b[i]->m_nDlgID);
        EXPECT_EQ(a[i]->m_nCtrlID, b[i]->m_nCtrlID);
        EXPECT_EQ(a[i]->m_strType, b[i]->m_strType);
        EXPECT_EQ(a[i]->m_strValue, b[i]->m_strValue);
    }
    EXPECT_EQ(b.front()->m_nDlgID, -7);  // newest first
}

TEST_F(UserHistory, SetValueAndGetValue)
{
    CUserCtrlDefValueList list;
    // The value is stored trimmed: "  7 \t" reads back as "7".
    EXPECT_TRUE(list.SetValue(10, 20, kCtrlKindEdit, "  7 \t"));
    EXPECT_EQ(list.GetValue(10, 20, kCtrlKindEdit), QString("7"));
    EXPECT_FALSE(list.SetValue(10, 20, kCtrlKindCombo, "x"));  // same ids: kind replaced
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetValue(10, 20, kCtrlKindEdit), QString());
    EXPECT_EQ(list.GetValue(10, 20, kCtrlKindCombo), QString("x"));
    EXPECT_EQ(list.GetValue(10, 20, "ccombox"), QString());  // kind compared exactly
    // A different control id under the same dialog finds nothing.
    EXPECT_EQ(list.GetValue(10, 21, kCtrlKindCombo), QString());
}

TEST_F(UserHistory, MissingAndEmptyFiles)
{
    CUserCtrlDefValueList list;
    list.SetValue(1, 2, kCtrlKindEdit, "keep");
    // A missing file fails and leaves the list as it was.
    EXPECT_FALSE(list.LoadFromFile(m_dir.filePath("none.dat")));
    EXPECT_EQ(list.GetCount(), 1);  // untouched
    EXPECT_FALSE(list.LoadFromFile(QString()));
    WriteAll(m_path, QByteArray());
    // A zero-length file is a valid empty list and clears the entry kept above.
    EXPECT_TRUE(list.LoadFromFile(m_path));
    EXPECT_EQ(list.GetCount(), 0);
    // None of these cases shows a message.
    EXPECT_TRUE(m_ui->Calls().empty());
}

TEST_F(UserHistory, ForeignFieldsAreSkippedBySize)
{
    // Builds a list holding one record: a DTAMIDTP header and its end tag, then CTRLNOTE,
    // CTRLDGID, CTRLMORE and CTRLCRID, then the record's end tag. The reader must step over the
    // two unknown fields using their declared sizes and still reach 77 and 88.
    Bytes b;
    b.openSized("CTRLLIST");
    b.u32(1);
    b.intField("DTAMIDTP", 4).end();
    b.tag("CTRLNOTE").u32(12).u32(1).u32(2).u32(3);  // unknown, 12 bytes
    b.intField("CTRLDGID", 77);
    b.tag("CTRLMORE").u32(8).str("ab");            // unknown string field
    b.intField("CTRLCRID", 88).end();
    b.closeSized().end();
    WriteAll(m_path, b.b);
    CUserCtrlDefValueList list;
    ASSERT_TRUE(list.LoadFromFile(m_path));
    ASSERT_EQ(list.GetCount(), 1);
    // m_nID comes from the DTAMIDTP header's value.
    EXPECT_EQ(list.Entries()[0]->m_nID, 4);
    EXPECT_EQ(list.Entries()[0]->m_nDlgID, 77);
    EXPECT_EQ(list.Entries()[0]->m_nCtrlID, 88);
}

TEST_F(UserHistory, EightBitStringsAreRead)
{
    Bytes b;
    b.intField("DTAMIDTP", -1).end();
    // Size 3 means one count byte plus two one-byte characters.
    b.tag("CTRLVAUE").u32(3);
    b.b.append('\x02').append("ok");  // no 16-bit marker: one byte per character
    b.end();
    CUserCtrlDefValue v;
    Archive ar(b.b);
    // The Archive built from bytes is a loading one, so Serialize reads the record.
    v.Serialize(ar);
    EXPECT_EQ(v.m_strValue, QString("ok"));
    // The whole record, end tag included, is consumed.
    EXPECT_EQ(ar.BytesLeft(), 0);
}

TEST_F(UserHistory, EightBitStringsInAFileAreInTheAnsiCodePage)
{
    Bytes b;
    b.openSized("CTRLLIST");
    b.u32(1);
    b.intField("DTAMIDTP", -1).end();
    b.intField("CTRLDGID", 1);
    b.tag("CTRLVAUE").u32(5);
    b.b.append("\x04\xD6\xD0\xCE\xC4", 5);  // "中文" in GBK
    b.end();
    b.closeSized().end();
    WriteAll(m_path, b.b);
    CUserCtrlDefValueList list;
    ASSERT_TRUE(list.LoadFromFile(m_path));
    ASSERT_EQ(list.GetCount(), 1);
    // Four bytes give two characters, so the bytes are decoded as a multibyte code page, not one
    // character per byte.
    EXPECT_EQ(list.Entries()[0]->m_strValue, QString("中文"));
}

TEST_F(UserHistory, RecordStopsAfter201Fields)
{
    // Counting the fields after the header: with 200 foreign fields CTRLDGID is the 201st and is
    // read. With 201 it would be the 202nd, so m_nDlgID stays -1.
    for (int foreign : {200, 201}) {
        Bytes b;
        b.intField("DTAMIDTP", -1).end();
        for (int i = 0; i < foreign; ++i)
            b.intField("CTRLXXXX", i);
        b.intField("CTRLDGID", 5).end();
        CUserCtrlDefValue v;
        Archive ar(b.b);
        v.Serialize(ar);
        EXPECT_EQ(v.m_nDlgID, foreign == 200 ? 5 : -1) << foreign;  // the 201st field is the last read
    }
}

TEST_F(UserHistory, TruncatedFilesAreRejected)
{
    const QByteArray good = Fixture();
    // Every proper prefix, from 1 to 303 bytes, must fail and leave the list empty.
    for (qsizetype n = 1; n < good.size(); ++n) {
        WriteAll(m_path, good.left(n));
        CUserCtrlDefValueList list;
        EXPECT_FALSE(list.LoadFromFile(m_path)) << n;
        EXPECT_EQ(list.GetCount(), 0) << n;
    }
    const auto calls = m_ui->Calls();
    ASSERT_FALSE(calls.empty());
    // At least one truncation is reported, with the message starting with the path followed by two
    // spaces.
    EXPECT_TRUE(calls[0].text.startsWith(m_path + "  写文件出现问题：")) << calls[0].text.toStdString();
}

TEST_F(UserHistory, ADamagedFileIsKeptAsideBeforeTheNextSaveReplacesIt)
{
    // Drops the last three bytes.
    const QByteArray damaged = Fixture().left(Fixture().size() - 3);
    WriteAll(m_path, damaged);
    CUserCtrlDefValueList list;
    EXPECT_FALSE(list.LoadFromFile(m_path));
    // The save succeeds, keeps the damaged bytes as ".bad" and writes fresh content.
    EXPECT_TRUE(list.SaveToFile(m_path));
    EXPECT_EQ(ReadAll(m_path + ".bad"), damaged);
    EXPECT_NE(ReadAll(m_path), damaged);
}

// The first 24 bytes are the list's tag: damage to any of them is damage to the file, kept
// aside and reported like any other, never an empty list that the next save writes over.
TEST_F(UserHistory, ADamagedListTagIsKeptAsideAndReported)
{
    const QByteArray good = Fixture();
    for (qsizetype i = 0; i < 24; ++i) {
        QByteArray damaged = good;
        // XOR with 0x41 always changes the byte, so each of the 24 tag bytes is damaged in turn.
        damaged[i] = static_cast<char>(damaged[i] ^ 0x41);
        WriteAll(m_path, damaged);
        // Removing the old ".bad" and clearing the recorded calls makes each iteration check only
        // its own damaged file and its single message.
        QFile::remove(m_path + ".bad");
        m_ui->ClearCalls();
        CUserCtrlDefValueList list;
        EXPECT_FALSE(list.LoadFromFile(m_path)) << i;
        EXPECT_EQ(list.GetCount(), 0) << i;
        EXPECT_EQ(ReadAll(m_path + ".bad"), damaged) << i;
        EXPECT_EQ(m_ui->Calls().size(), 1u) << i;
    }
    // A file too short to hold the tag is damaged as well; an empty one is an empty list.
    WriteAll(m_path, good.left(10));
    CUserCtrlDefValueList shortList;
    EXPECT_FALSE(shortList.LoadFromFile(m_path));
    WriteAll(m_path, {});
    CUserCtrlDefValueList emptyList;
    EXPECT_TRUE(emptyList.LoadFromFile(m_path));
}

TEST_F(UserHistory, DamagedFieldsAreRejected)
{
    // Each case overwrites bytes of the fixture at an offset. 24 is the list size right after the
    // 24-byte CTRLLIST tag, 28 is the record count, and 56 = 32 + 24 is the size word of the first
    // record's DTAMIDTP field.
    struct Case
    {
        const char *what;
        qsizetype offset;
        QByteArray bytes;
    } cases[] = {
        {"list size beyond the file", 24, QByteArray("\xFF\xFF\xFF\x7F", 4)},
        {"record count beyond the file", 28, QByteArray("\xFF\xFF\xFF\x0F", 4)},
        {"integer field of size 5", 56, QByteArray("\x05\x00\x00\x00", 4)},
        {"string longer than its field", 152 + 24, QByteArray("\x10\x00\x00\x00", 4)},
        {"string length beyond the file", 152 + 28 + 3, QByteArray("\xFE", 1)},
        {"string 32-bit length beyond the file", 152 + 28 + 3, QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7)},
        {"list size too small", 24, QByteArray("\x10\x00\x00\x00", 4)},
    };
    for (const Case &c : cases) {
        QByteArray bytes = Fixture();
        // Same-length replacement, so the file keeps 304 bytes and only the field's content is
        // wrong.
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        WriteAll(m_path, bytes);
        CUserCtrlDefValueList list;
        EXPECT_FALSE(list.LoadFromFile(m_path)) << c.what;
        EXPECT_EQ(list.GetCount(), 0) << c.what;
    }
}

TEST_F(UserHistory, AnySingleDamagedByteLoadsOrIsRejectedWithoutCrash)
{
    const QByteArray good = Fixture();
    // 304 offsets times 3 values: each load either succeeds with at most one entry or fails with
    // an empty list.
    for (qsizetype i = 0; i < good.size(); ++i) {
        for (char v : {'\x00', '\xFF', '\x7F'}) {
            QByteArray bytes = good;
            bytes[i] = v;
            WriteAll(m_path, bytes);
            CUserCtrlDefValueList list;
            if (!list.LoadFromFile(m_path)) {
                EXPECT_EQ(list.GetCount(), 0) << i;
            }
            EXPECT_LE(list.GetCount(), 1) << i;
        }
    }
}

namespace {
// A record whose writing fails half-way, as a full disk would.
class FailingValue : public CUserCtrlDefValue
{
public:
    // Writes its record in full and then throws, only while storing, so the save fails part-way
    // through the list.
    void Serialize(Archive &ar) override
    {
        CUserCtrlDefValue::Serialize(ar);
        if (ar.IsStoring())
            throw platform::ArchiveException("disk full");
    }
};
}

TEST_F(UserHistory, FailedSaveLeavesTheOldFile)
{
    WriteAll(m_path, Fixture());
    CUserCtrlDefValueList list;
    list.SetValue(1, 2, kCtrlKindEdit, "new");
    list.AddTail(std::make_unique<FailingValue>());
    EXPECT_FALSE(list.SaveToFile(m_path));
    // The old file is untouched, and no temporary file is left in the directory.
    EXPECT_EQ(ReadAll(m_path), Fixture());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"UserHistory.dat"});  // no leftovers
    const auto calls = m_ui->Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The message is the path, two spaces, the fixed text and the exception's text.
    EXPECT_EQ(calls[0].text, m_path + "  写文件出现问题：disk full");

    // A file that cannot be opened makes the save fail without any new message.
    EXPECT_FALSE(list.SaveToFile(m_dir.filePath("missing/UserHistory.dat")));  // cannot open: silent
    EXPECT_EQ(m_ui->Calls().size(), 1u);
}

TEST_F(UserHistory, FileLiesInTheProgramDirectory)
{
    EXPECT_EQ(CUserCtrlDefValueList::FilePath("/opt/korvane/bin"), QString("/opt/korvane/bin/UserHistory.dat"));
    // A trailing slash does not produce a doubled separator.
    EXPECT_EQ(CUserCtrlDefValueList::FilePath("/opt/korvane/bin/"), QString("/opt/korvane/bin/UserHistory.dat"));
    SetProgramDir("/srv/k/bin");
    EXPECT_EQ(CUserCtrlDefValueList::DefaultFilePath(), QString("/srv/k/bin/UserHistory.dat"));
    // Set back to empty so that the directory set here does not reach later tests.
    SetProgramDir(QString());
}

TEST_F(UserHistory, LocalTextRecordsRoundTrip)
{
    CUserLocalTextList list;
    auto t = std::make_unique<CUserLocalText>();
    t->m_nDlgID = 3;
    t->m_nCtrlID = 4;
    t->m_strText = "文本";
    t->m_strType = "CStatic";
    t->m_strName = "name";
    list.AddTail(std::move(t));
    // A default Archive stores; the one built from its bytes loads them back.
    Archive out;
    list.Serialize(out);
    CUserLocalTextList again;
    Archive in(out.Bytes());
    again.Serialize(in);
    ASSERT_EQ(again.GetCount(), 1);
    auto *r = dynamic_cast<CUserLocalText *>(again.Items().front().get());
    ASSERT_TRUE(r);
    // m_nID is not set above, yet -10 is what the record reads back with.
    EXPECT_EQ(r->m_nID, -10);
    EXPECT_EQ(r->m_strText, QString("文本"));
    EXPECT_EQ(r->m_strName, QString("name"));
    EXPECT_EQ(r->m_nCtrlID, 4);
    EXPECT_EQ(in.BytesLeft(), 0);
}
