#pragma once
// Profile (ini) files with the semantics the program was written against:
//  - sections and keys compare case-insensitively; the first matching section, and in it the
//    first matching key, wins;
//  - values are trimmed, and one pair of enclosing quotes (" or ') is stripped;
//  - a missing file, section or key gives the caller's default;
//  - integers read the leading digits of the value ("12abc" is 12, "abc" is 0), an empty
//    value gives the default;
//  - a write changes only the one line it concerns, appends a new key at the end of its
//    section and a new section at the end of the file, creates a missing file but never a
//    missing directory, and replaces the file through a temporary file and a rename.
// A file is read line by line: a line that is valid UTF-8 is UTF-8, any other line is read in the
// file's 8-bit encoding (a Windows editor's "ANSI": GBK where every such line reads as GBK, else
// Latin-1). A byte-order mark in front (UTF-8, or a UTF-16 mark an editor put before 8-bit text)
// is a mark, kept as it is. A line ends at a line feed, a carriage return and line feed, or a
// carriage return alone. Lines untouched by a write keep their bytes (but where a change would make
// the file's other 8-bit lines read in another encoding: then they are written in UTF-8 as they
// read), and so does a key written with the value it already holds. A line the program writes is written so that it reads back as
// written: in the file's 8-bit encoding where the file holds no UTF-8 text of its own and that
// encoding holds the value, else in UTF-8 (SavedAsUtf8() then says so of an 8-bit file); a save
// whose written lines would read back otherwise is refused. A line holding a byte that is no text
// (a zero byte, a control character) is not read and keeps its bytes (UnreadLines()): the rest of
// the file reads as usual, whatever ends its lines and whatever its encoding. A write of a key
// whose own line was not read leaves that line as it is, unless the caller says the user changed
// the value (OverUnread::Replace): then the written line takes its place. No write adds a section
// or key that could stand beside one not read: none into a section whose head was not read, no
// new section where a head's name could not be read, no new key into a section where a key's
// name could not be read (Withheld() names the changed values so kept out). A file most of whose
// lines are not read, and not even shaped as a profile's, is no profile at all (Unreadable()). A
// file in UTF-16 (either byte order, with its mark or, where an editor left none, without) is read
// as its text and written back so. A file of 16-bit units that reads as no UTF-16 (one shifted by
// a stray byte, say) is not taken for text: it reads as empty and Save() leaves it alone
// (Unreadable()).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace platform {

class IniFile {
public:
    IniFile() = default;
    // Loads the file at once; a missing file gives an empty profile bound to that path.
    explicit IniFile(const QString &path);

    // Re-reads the file. False (and an empty profile) when it does not exist or cannot be read.
    bool Load(const QString &path);
    // Writes the profile back to its path. False when the directory is missing or the write
    // fails; the old file is then untouched.
    bool Save() const;

    const QString &Path() const { return m_path; }
    // The file holds bytes that are no text this class knows: its values read as defaults and
    // Save() refuses to replace it.
    bool Unreadable() const { return m_encoding == Encoding::Unreadable; }
    // What a line not read may be, by what it shows around its stray bytes: nothing a write
    // could meet (a comment), the key or the section head `name`, or a key or a head whose name
    // could not be read.
    enum class Hides { Nothing, Key, AnyKey, Section, AnySection };
    // A line of the file that holds a byte that is no text: its number (from 1) and what can be
    // shown of it (such bytes as U+FFFD). Such a line is not read (a section it opens is none)
    // and keeps its bytes. `section`: the section read that holds a line of Hides::AnyKey.
    struct UnreadLine {
        int number = 0;
        QString text;
        Hides hides = Hides::Nothing;
        QString name;
        QString section;
    };
    std::vector<UnreadLine> UnreadLines() const;
    // The last Save() wrote a line of an 8-bit file as UTF-8: a value it wrote was no character
    // of the file's encoding.
    bool SavedAsUtf8() const { return m_savedAsUtf8; }
    // "section/key" of each Write() of a value the user changed that was not made since the
    // load: a line not read kept it out (see Write).
    const QStringList &Withheld() const { return m_withheld; }
    bool HasSection(const QString &section) const;
    bool HasKey(const QString &section, const QString &key) const;
    QString Read(const QString &section, const QString &key, const QString &def = QString()) const;
    int ReadInt(const QString &section, const QString &key, int def) const;
    // Section names, and key names of a section, in file order (first spelling of duplicates).
    QStringList SectionNames() const;
    QStringList KeyNames(const QString &section) const;

    // Changes the profile in memory; Save() writes it. `over`: whether the value is the user's
    // change in the program, which takes the place of the key's own line not read (Keep: a value
    // as the program read it, which never does).
    enum class OverUnread { Keep, Replace };
    void Write(const QString &section, const QString &key, const QString &value, OverUnread over = OverUnread::Keep);
    void RemoveKey(const QString &section, const QString &key);
    void RemoveSection(const QString &section);

    // One-shot forms: each reads (or reads, changes and writes) the file; a one-shot write is the
    // user's change of that value (OverUnread::Replace), and false when a line not read kept it
    // out. Reads parse a file
    // once and keep it, by path, for as long as its modification time and size stay the same
    // (a file edited behind the cache is read again); every write through this class drops
    // the file's entry.
    static QString GetString(const QString &file, const QString &section, const QString &key,
                             const QString &def = QString());
    static int GetInt(const QString &file, const QString &section, const QString &key, int def);
    static bool WriteString(const QString &file, const QString &section, const QString &key,
                            const QString &value);
    // Writes the number formatted "%d".
    static bool WriteInt(const QString &file, const QString &section, const QString &key, int value);
    static bool DeleteKey(const QString &file, const QString &section, const QString &key);
    static bool DeleteSection(const QString &file, const QString &section);

    // Forgets the parsed copy of one file, or of all (a language switch).
    static void DropCached(const QString &file);
    static void DropAllCached();

    // Paths stored by the program's Windows heritage use backslashes; inside we use '/'.
    static QString NormalizePath(const QString &path);
    // GetString with the value's backslashes turned into '/'.
    static QString GetPath(const QString &file, const QString &section, const QString &key,
                           const QString &def = QString());

    // The leading-number rule of ReadInt: optional sign, an optional 0x/0o/0b base prefix,
    // then digits up to the first other character; the default only for an empty text.
    static int ParseLeadingInt(const QString &text, int def);

private:
    enum class Kind { Other, Section, Key };
    // How a line's bytes read: every line of a UTF-16 file is Utf16 (its raw then UTF-8).
    enum class Form { Ascii, Utf8, EightBit, NoText, Written, Utf16 };
    struct Line {
        QByteArray raw;  // its bytes in the file, without its line end
        QByteArray eol;  // "\r\n", "\n" or empty for a last line without one
        Form form = Form::Ascii;
        QString text;    // what the line reads as
        Kind kind = Kind::Other;
        QString name;    // section name or key name, trimmed
        QString value;   // key value, trimmed, quotes stripped
        Hides hides = Hides::Nothing;  // of a line not read
    };
    enum class Encoding { Lines, Utf16LE, Utf16BE, Unreadable };
    enum class EightBit { Gbk, Latin1 };
    // What a file's bytes read as.
    struct Parsed {
        Encoding encoding = Encoding::Lines;
        bool bom = false;        // a UTF-16 file began with its mark
        QByteArray mark;         // a mark in front of a line-wise file's first line
        EightBit eightBit = EightBit::Gbk;
        bool eightBitFile = false;  // its text beyond ASCII all 8-bit
        std::vector<Line> lines;
    };
    static Parsed Parse(const QByteArray &data);
    static void Classify(Line &line);
    static Hides Hidden(const QString &shown);
    bool HidesAnySection() const;
    static std::shared_ptr<const void> CachedProfile(const QString &file);
    int FindSection(const QString &section) const;            // line index or -1
    int FindUnreadSection(const QString &section) const;      // a head of that name not read, or -1
    int FindKey(int sectionLine, const QString &key) const;   // line index or -1
    int SectionEnd(int sectionLine) const;                    // index of the next section or size
    QByteArray NewLineEnd() const;
    Line NewLine(const QString &text, const QByteArray &eol) const;
    // The file's bytes with the written lines in the file's 8-bit encoding where it may hold them
    // (`eightBit`), else in UTF-8; `wroteUtf8` says whether an 8-bit file got a UTF-8 line.
    // `keptAsUtf8`: the lines kept in the 8-bit encoding are written in UTF-8 as they read.
    QByteArray Compose(bool eightBit, bool &wroteUtf8, bool keptAsUtf8 = false) const;
    // The bytes read back as the lines hold them, line for line: every line (`all`) or the
    // written ones; the lines kept keep their bytes in any case.
    bool ReadsBackAsHeld(const QByteArray &data, bool all) const;

    QString m_path;
    std::vector<Line> m_lines;
    Encoding m_encoding = Encoding::Lines;
    bool m_bom = false;
    QByteArray m_mark;
    EightBit m_eightBit = EightBit::Gbk;
    bool m_eightBitFile = false;
    mutable bool m_savedAsUtf8 = false;
    QStringList m_withheld;
};

}

using platform::IniFile;
