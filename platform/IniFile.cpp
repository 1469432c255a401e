#include "platform/IniFile.h"
#include "platform/GbkCodec.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <optional>
#include <sys/stat.h>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kUtf16LEBom("\xFF\xFE");
const QByteArray kUtf16BEBom("\xFE\xFF");

// One-shot writes read, change and write back: within the process they take turns so that two
// threads writing different keys of one file both keep their change.
std::mutex g_writeMutex;

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString StripQuotes(const QString &v)
{
    if (v.size() >= 2) {
        const QChar q = v.front();
        if ((q == u'"' || q == u'\'') && v.back() == q)
            return v.mid(1, v.size() - 2);
    }
    return v;
}

// One strict conversion: nothing when a byte sequence is no character of `from`, or `to` cannot
// hold one.
std::optional<QByteArray> Convert(const char *to, const char *from, const QByteArray &in)
{
    iconv_t cd = ::iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    size_t used = 0;
    bool ok = true;
    while (srcLeft > 0) {
        char *dst = out.data() + used;
        size_t dstLeft = size_t(out.size()) - used;
        const size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = size_t(out.size()) - dstLeft;
        if (r != size_t(-1)) {
            ok = r == 0;  // a character replaced by a look-alike is not the user's
            break;
        }
        if (errno != E2BIG) {
            ok = false;
            break;
        }
        out.resize(out.size() * 2);
    }
    ::iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(qsizetype(used));
    return out;
}

bool IsUtf8(const QByteArray &data)
{
    // Stateless: a sequence cut off at the end (a Latin-1 letter ending a line) is an error.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    (void)QString(decode(data));
    return !decode.hasError();
}

bool IsAscii(const QByteArray &data)
{
    return std::all_of(data.begin(), data.end(), [](char c) { return uchar(c) < 0x80; });
}

// A character no line of a profile holds: a zero, a control character but tab (a carriage return
// is white space at a line's end), delete.
bool IsNoText(uint c)
{
    return (c < 0x20 && c != '\t' && c != '\r') || c == 0x7F;
}

bool HasNoText(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return IsNoText(c.unicode()); });
}

// What a line not read may be, by what it shows: a comment, a section head, a key = value
// (its sign and a name before it), or nothing at all. Random bytes show none of these.
bool ProfileShaped(const QString &shown)
{
    const QString text = shown.trimmed();
    if (text.isEmpty() || text.front() == u';' || text.front() == u'#')
        return true;
    const auto stray = text.count(QChar::ReplacementCharacter);
    if (stray * 2 >= text.size())
        return false;
    return (text.front() == u'[' && text.contains(u']')) || text.indexOf(u'=') > 0;
}

// A file is no profile (random bytes, a binary file under the name) when most of its lines that
// hold anything hold a byte that is no text and one of them is not even shaped as a profile's
// line. A few stray bytes in a short profile leave every line shaped as it was: each spoils its
// own line only.
template <typename Lines>
bool NoProfile(const Lines &lines, auto shown, auto noText)
{
    int filled = 0;
    int bad = 0;
    bool shaped = true;
    for (const auto &line : lines) {
        const QString text = shown(line);
        if (text.trimmed().isEmpty())
            continue;
        ++filled;
        if (noText(line)) {
            ++bad;
            shaped = shaped && ProfileShaped(text);
        }
    }
    return filled > 0 && bad * 2 > filled && !shaped;
}

QString ShownWithStrayBytes(QString text)
{
    for (QChar &c : text)
        if (IsNoText(c.unicode()))
            c = QChar::ReplacementCharacter;
    return text;
}

// The text of UTF-16 units in one byte order, when each is a character and the text is a
// profile's, stray control characters and all (one spoils its line only, whatever ends the
// lines). Read in the other order, or shifted by a stray byte, a profile's ASCII turns into
// letters of other scripts.
std::optional<QString> Utf16Clean(const QByteArray &data, QStringConverter::Encoding encoding)
{
    if (data.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder decode(encoding, QStringConverter::Flag::Stateless);
    const QString text = decode(data);
    if (decode.hasError())
        return std::nullopt;
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\r|\\n"));
    const QStringList lines = text.split(lineEnd);
    if (NoProfile(lines, [](const QString &l) { return ShownWithStrayBytes(l); }, [](const QString &l) { return HasNoText(l); }))
        return std::nullopt;
    return text;
}

// A section or key sign: 8-bit text read as UTF-16 has none, its units holding no zero byte.
bool HasSign(const QString &text)
{
    return text.contains(u'=') || text.contains(u'[');
}

// Bytes of 16-bit units rather than 8-bit text: half of the lines (or more) hold a zero byte. A
// stray zero in 8-bit text is in one line.
bool SixteenBitUnits(const QByteArray &data)
{
    if (!data.contains('\0'))
        return false;
    int lines = 0;
    int withZero = 0;
    for (const QByteArray &line : data.split('\n')) {
        if (line.isEmpty())
            continue;
        ++lines;
        withZero += line.contains('\0') ? 1 : 0;
    }
    return withZero * 2 >= lines;
}

int DigitValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'z')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c.unicode() - u'A' + 10;
    return 99;
}

}

IniFile::IniFile(const QString &path)
{
    Load(path);
}

bool IniFile::Load(const QString &path)
{
    m_path = path;
    m_lines.clear();
    m_encoding = Encoding::Lines;
    m_bom = false;
    m_mark.clear();
    m_eightBit = EightBit::Gbk;
    m_eightBitFile = false;
    m_withheld.clear();
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    Parsed parsed = Parse(f.readAll());
    m_encoding = parsed.encoding;
    m_bom = parsed.bom;
    m_mark = parsed.mark;
    m_eightBit = parsed.eightBit;
    m_eightBitFile = parsed.eightBitFile;
    m_lines = std::move(parsed.lines);
    return true;
}

namespace {

// The lines of the bytes, each with its line end: a line feed, a carriage return and line feed,
// or a carriage return alone, whichever the file uses.
template <typename Line>
std::vector<Line> SplitLines(const QByteArray &data)
{
    std::vector<Line> lines;
    qsizetype pos = 0;
    const qsizetype size = data.size();
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        Line line;
        line.raw = data.mid(pos, end - pos);
        qsizetype next = end;
        if (end < size) {
            next = end + (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? 2 : 1);
            line.eol = data.mid(end, next - end);
        }
        pos = next;
        lines.push_back(std::move(line));
    }
    return lines;
}

}

IniFile::Parsed IniFile::Parse(const QByteArray &data)
{
    Parsed p;
    // A UTF-16 file (an editor's "Unicode") is its text, not bytes with zeros between them.
    const bool le = data.startsWith(kUtf16LEBom);
    QByteArray body = data;
    if (le || data.startsWith(kUtf16BEBom)) {
        body = data.mid(2);
        const auto text = Utf16Clean(body, le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        // A mark in front of 8-bit text (an editor's mistake) is only a mark: such text has no
        // zero bytes, and read as UTF-16 no sign of a profile.
        if (text && (body.isEmpty() || SixteenBitUnits(body) || HasSign(*text))) {
            p.encoding = le ? Encoding::Utf16LE : Encoding::Utf16BE;
            p.bom = true;
            // The lines are kept as UTF-8; Save() turns them back into UTF-16.
            p.lines = SplitLines<Line>(text->toUtf8());
            for (Line &line : p.lines) {
                line.text = QString::fromUtf8(line.raw);
                line.form = Form::Utf16;
                // A control character spoils its line only: not read, its units kept.
                if (HasNoText(line.text)) {
                    line.form = Form::NoText;
                    line.text = ShownWithStrayBytes(line.text);
                }
                Classify(line);
            }
            return p;
        }
        p.mark = data.left(2);
    } else if (data.startsWith(kUtf8Bom)) {
        body = data.mid(kUtf8Bom.size());
        p.mark = kUtf8Bom;
    }
    if (SixteenBitUnits(body)) {
        if (p.mark.isEmpty()) {
            for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
                const auto text = Utf16Clean(body, encoding);
                if (text && HasSign(*text)) {
                    Parsed utf16 = Parse((encoding == QStringConverter::Utf16LE ? kUtf16LEBom : kUtf16BEBom) + body);
                    utf16.bom = false;
                    return utf16;
                }
            }
        }
        // Read as 8-bit text, every line would be one not read, and a save would put 8-bit
        // lines among 16-bit units.
        p.encoding = Encoding::Unreadable;
        p.mark.clear();
        return p;
    }

    // Line by line: what one line holds decides nothing for another.
    p.lines = SplitLines<Line>(body);
    // A line end is never inside a UTF-8 sequence: in a file that is UTF-8 throughout, so is
    // every line.
    const bool allUtf8 = IsUtf8(body);
    bool gbk = true;
    for (Line &line : p.lines) {
        if (std::any_of(line.raw.begin(), line.raw.end(), [](char c) { return IsNoText(uchar(c)); })) {
            line.form = Form::NoText;
        } else if (IsAscii(line.raw)) {
            line.form = Form::Ascii;
        } else if (allUtf8 || IsUtf8(line.raw)) {
            line.form = Form::Utf8;
        } else {
            line.form = Form::EightBit;
            gbk = gbk && Convert("UTF-8", GbkCodecName(), line.raw).has_value();
        }
    }
    // The file's 8-bit lines are of one encoding, as Windows editors save them ("ANSI"): GBK
    // where all of them read as GBK, else Latin-1, which reads every byte.
    p.eightBit = gbk ? EightBit::Gbk : EightBit::Latin1;
    // A file whose every line beyond ASCII is 8-bit text is an 8-bit file: a line written into
    // it takes its encoding where that holds the line. A file with UTF-8 text of its own (or
    // the UTF-8 mark) is a UTF-8 file with stray bytes: its lines are written in UTF-8.
    p.eightBitFile = p.mark != kUtf8Bom &&
                     std::any_of(p.lines.begin(), p.lines.end(), [](const Line &l) { return l.form == Form::EightBit; }) &&
                     std::none_of(p.lines.begin(), p.lines.end(), [](const Line &l) { return l.form == Form::Utf8; });
    const auto eightBitText = [&](const QByteArray &raw) {
        if (p.eightBit == EightBit::Gbk)
            if (const auto utf8 = Convert("UTF-8", GbkCodecName(), raw))
                return QString::fromUtf8(*utf8);
        return QString::fromLatin1(raw);
    };
    for (Line &line : p.lines) {
        switch (line.form) {
        case Form::EightBit:
            line.text = eightBitText(line.raw);
            break;
        case Form::NoText:
            // Only to show it: the bytes that are no text as the replacement character.
            line.text = ShownWithStrayBytes(IsUtf8(line.raw) ? QString::fromUtf8(line.raw) : eightBitText(line.raw));
            break;
        default:
            line.text = QString::fromUtf8(line.raw);
            break;
        }
        Classify(line);
    }
    // A file that is no profile at all is not one with a few stray bytes: reading it as one would
    // take what its bytes happen to spell, and a save would append sections behind them.
    if (NoProfile(p.lines, [](const Line &l) { return l.text; }, [](const Line &l) { return l.form == Form::NoText; })) {
        p.encoding = Encoding::Unreadable;
        p.mark.clear();
        p.lines.clear();
    }
    return p;
}

std::vector<IniFile::UnreadLine> IniFile::UnreadLines() const
{
    std::vector<UnreadLine> unread;
    QString section;  // the section read that the line is in
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines[i];
        if (l.kind == Kind::Section)
            section = l.form == Form::NoText ? QString() : l.name;
        if (l.form == Form::NoText)
            unread.push_back({int(i) + 1, l.text, l.hides, l.name, l.hides == Hides::AnyKey ? section : QString()});
    }
    return unread;
}

void IniFile::Classify(Line &line)
{
    const QString text = line.text.trimmed();
    line.kind = Kind::Other;
    line.name.clear();
    line.value.clear();
    line.hides = line.form == Form::NoText ? Hidden(text) : Hides::Nothing;
    if (text.isEmpty() || text.front() == u';' || text.front() == u'#')
        return;
    // A line not read keeps the name it shows where that is whole (the fault elsewhere in it): a
    // write of that name must not put a second one beside it.
    const auto wholeName = [&](const QString &name) {
        return line.form == Form::NoText && name.contains(QChar::ReplacementCharacter) ? QString() : name;
    };
    if (text.front() == u'[') {
        const qsizetype close = text.lastIndexOf(u']');
        // A section head not read still ends the section before it: its keys are none of that.
        if (line.form == Form::NoText)
            line.kind = Kind::Section;
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = wholeName(text.mid(1, close - 1).trimmed());
        }
        return;
    }
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0)
        return;
    const QString name = wholeName(text.left(eq).trimmed());
    if (line.form == Form::NoText) {
        line.name = name;  // a key not read: Kind::Other, so no lookup finds it
        return;
    }
    line.name = name;
    if (line.name.isEmpty())
        return;
    line.kind = Kind::Key;
    line.value = StripQuotes(text.mid(eq + 1).trimmed());
}

IniFile::Hides IniFile::Hidden(const QString &text)
{
    // What the line shows around its stray bytes; a byte may stand where a sign or a letter of
    // a name was.
    QString visible = text;
    visible.remove(QChar::ReplacementCharacter);
    visible = visible.trimmed();
    if (visible.isEmpty() || visible.front() == u';' || visible.front() == u'#')
        return Hides::Nothing;
    const auto whole = [](const QString &name) { return !name.isEmpty() && !name.contains(QChar::ReplacementCharacter); };
    if (visible.front() == u'[' || (visible.back() == u']' && !visible.contains(u'='))) {
        const qsizetype open = text.indexOf(u'[');
        const qsizetype close = text.lastIndexOf(u']');
        return open == 0 && close > 0 && whole(text.mid(1, close - 1).trimmed()) ? Hides::Section : Hides::AnySection;
    }
    const qsizetype eq = text.indexOf(u'=');
    return eq > 0 && whole(text.left(eq).trimmed()) ? Hides::Key : Hides::AnyKey;
}

bool IniFile::HidesAnySection() const
{
    return std::any_of(m_lines.begin(), m_lines.end(), [](const Line &l) { return l.hides == Hides::AnySection; });
}

int IniFile::FindSection(const QString &section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Kind::Section && m_lines[i].form != Form::NoText && SameName(m_lines[i].name, section))
            return int(i);
    return -1;
}

int IniFile::FindUnreadSection(const QString &section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Kind::Section && m_lines[i].form == Form::NoText && SameName(m_lines[i].name, section))
            return int(i);
    return -1;
}

int IniFile::SectionEnd(int sectionLine) const
{
    size_t i = size_t(sectionLine) + 1;
    while (i < m_lines.size() && m_lines[i].kind != Kind::Section)
        ++i;
    return int(i);
}

int IniFile::FindKey(int sectionLine, const QString &key) const
{
    if (sectionLine < 0)
        return -1;
    const int end = SectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i)
        if (m_lines[size_t(i)].kind == Kind::Key && SameName(m_lines[size_t(i)].name, key))
            return i;
    return -1;
}

QByteArray IniFile::NewLineEnd() const
{
    for (const Line &l : m_lines)
        if (!l.eol.isEmpty())
            return l.eol;
    return QByteArrayLiteral("\r\n");
}

bool IniFile::HasSection(const QString &section) const
{
    return FindSection(section) >= 0;
}

bool IniFile::HasKey(const QString &section, const QString &key) const
{
    return FindKey(FindSection(section), key) >= 0;
}

QString IniFile::Read(const QString &section, const QString &key, const QString &def) const
{
    const int k = FindKey(FindSection(section), key);
    return k < 0 ? def : m_lines[size_t(k)].value;
}

int IniFile::ReadInt(const QString &section, const QString &key, int def) const
{
    const int k = FindKey(FindSection(section), key);
    return k < 0 ? def : ParseLeadingInt(m_lines[size_t(k)].value, def);
}

QStringList IniFile::SectionNames() const
{
    QStringList names;
    for (const Line &l : m_lines)
        if (l.kind == Kind::Section && l.form != Form::NoText && FindSection(l.name) == int(&l - m_lines.data()))
            names << l.name;
    return names;
}

QStringList IniFile::KeyNames(const QString &section) const
{
    QStringList names;
    const int s = FindSection(section);
    if (s < 0)
        return names;
    const int end = SectionEnd(s);
    for (int i = s + 1; i < end; ++i) {
        const Line &l = m_lines[size_t(i)];
        if (l.kind == Kind::Key && FindKey(s, l.name) == i)
            names << l.name;
    }
    return names;
}

void IniFile::Write(const QString &section, const QString &key, const QString &value, OverUnread over)
{
    const QByteArray eol = NewLineEnd();
    auto makeKey = [&](const QString &name) { return NewLine(name + u'=' + value, eol); };
    // A value the user changed that a line not read keeps out is named; any other loses nothing
    // by staying unwritten (the program read the default for it, and reads it again).
    const auto withhold = [&] {
        if (over == OverUnread::Replace)
            m_withheld << section + u'/' + key;
    };
    const int s = FindSection(section);
    if (s < 0) {
        // The section's head is there but not read, or a head not read may be this section's: a
        // second head would be read from then on, and the first's keys never.
        if (FindUnreadSection(section) >= 0 || HidesAnySection()) {
            withhold();
            return;
        }
        if (!m_lines.empty() && m_lines.back().eol.isEmpty())
            m_lines.back().eol = eol;
        m_lines.push_back(NewLine(u'[' + section + u']', eol));
        m_lines.push_back(makeKey(key));
        return;
    }
    const int k = FindKey(s, key);
    if (k >= 0) {
        Line &l = m_lines[size_t(k)];
        // The value it holds: the line keeps its bytes (its spacing, its quotes).
        if (l.value == StripQuotes(value.trimmed()))
            return;
        Line repl = makeKey(l.name);
        repl.eol = l.eol;
        l = std::move(repl);
        return;
    }
    // The key's own line not read keeps its bytes unless the user changed the value: then the
    // written line takes its place, rather than a second key beside it, which would be read from
    // then on while the old one stays named as not read.
    bool anyKeyHidden = false;
    for (int i = s + 1; i < SectionEnd(s); ++i) {
        Line &l = m_lines[size_t(i)];
        anyKeyHidden = anyKeyHidden || l.hides == Hides::AnyKey;
        if (l.hides == Hides::Key && SameName(l.name, key)) {
            if (over == OverUnread::Keep)
                return;
            Line repl = makeKey(l.name);
            repl.eol = l.eol;
            l = std::move(repl);
            return;
        }
    }
    // A line of the section whose name could not be read may be this key's.
    if (anyKeyHidden) {
        withhold();
        return;
    }
    // After the section's last non-blank line, so blank separators stay before the next one.
    int at = SectionEnd(s);
    while (at - 1 > s && m_lines[size_t(at - 1)].text.trimmed().isEmpty())
        --at;
    if (m_lines[size_t(at - 1)].eol.isEmpty())
        m_lines[size_t(at - 1)].eol = eol;
    m_lines.insert(m_lines.begin() + at, makeKey(key));
}

void IniFile::RemoveKey(const QString &section, const QString &key)
{
    const int k = FindKey(FindSection(section), key);
    if (k >= 0)
        m_lines.erase(m_lines.begin() + k);
}

void IniFile::RemoveSection(const QString &section)
{
    const int s = FindSection(section);
    if (s >= 0)
        m_lines.erase(m_lines.begin() + s, m_lines.begin() + SectionEnd(s));
}

IniFile::Line IniFile::NewLine(const QString &text, const QByteArray &eol) const
{
    Line l;
    l.text = text;
    l.eol = eol;
    if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE) {
        l.form = Form::Utf16;
        l.raw = text.toUtf8();
    } else {
        l.form = Form::Written;  // its bytes are chosen by Save()
    }
    Classify(l);
    return l;
}

QByteArray IniFile::Compose(bool eightBit, bool &wroteUtf8, bool keptAsUtf8) const
{
    const bool eightBitFile = m_eightBitFile;
    wroteUtf8 = false;
    QByteArray data = m_mark;
    for (const Line &l : m_lines) {
        if (l.form == Form::EightBit && keptAsUtf8) {
            data += l.text.toUtf8();
            wroteUtf8 = true;
        } else if (l.form != Form::Written) {
            data += l.raw;
        } else {
            const QByteArray utf8 = l.text.toUtf8();
            std::optional<QByteArray> bytes;
            if (IsAscii(utf8)) {
                bytes = utf8;
            } else if (eightBitFile && eightBit) {
                if (m_eightBit == EightBit::Gbk) {
                    bytes = Convert(GbkCodecName(), "UTF-8", utf8);
                } else if (std::all_of(l.text.begin(), l.text.end(), [](QChar c) { return c.unicode() <= 0xFF; })) {
                    bytes = l.text.toLatin1();
                }
                // 8-bit bytes that are valid UTF-8 would read back as UTF-8.
                if (bytes && IsUtf8(*bytes))
                    bytes.reset();
            }
            if (!bytes) {
                bytes = utf8;
                wroteUtf8 = wroteUtf8 || eightBitFile;
            }
            data += *bytes;
        }
        data += l.eol;
    }
    return data;
}

bool IniFile::ReadsBackAsHeld(const QByteArray &data, bool all) const
{
    const Parsed p = Parse(data);
    if (p.encoding != Encoding::Lines || p.lines.size() != m_lines.size())
        return false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line &held = m_lines[i];
        const Line &read = p.lines[i];
        if ((held.form == Form::NoText) != (read.form == Form::NoText))
            return false;
        if ((all || held.form == Form::Written) && held.form != Form::NoText && held.text != read.text)
            return false;
    }
    return true;
}

bool IniFile::Save() const
{
    m_savedAsUtf8 = false;
    if (m_path.isEmpty() || m_encoding == Encoding::Unreadable)
        return false;
    DropCached(m_path);
    const QFileInfo fi(m_path);
    if (!fi.absoluteDir().exists())
        return false;
    QByteArray data;
    if (m_encoding == Encoding::Lines) {
        // A change can change which encoding the file's other 8-bit lines read in (the one line
        // that was no GBK replaced, say): the first way of writing the changed lines under which
        // every line reads as before. Where there is none, the other 8-bit lines are written in
        // UTF-8 as they read: their bytes change, what they say does not. A file that would read
        // back otherwise still is left as it is.
        const auto compose = [&] {
            for (const bool keptAsUtf8 : {false, true})
                for (const bool eightBit : {true, false}) {
                    bool wroteUtf8 = false;
                    data = Compose(eightBit && !keptAsUtf8, wroteUtf8, keptAsUtf8);
                    if (ReadsBackAsHeld(data, true)) {
                        m_savedAsUtf8 = wroteUtf8;
                        return true;
                    }
                }
            return false;
        };
        if (!compose())
            return false;
    } else {
        for (const Line &l : m_lines) {
            data += l.raw;
            data += l.eol;
        }
        const bool le = m_encoding == Encoding::Utf16LE;
        QStringEncoder encode(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QByteArray text = encode(QString::fromUtf8(data));
        data = m_bom ? (le ? kUtf16LEBom : kUtf16BEBom) + text : text;
    }
    platform::SaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(data) != data.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

// ---- the parsed-file cache of the one-shot reads

namespace {

// A file parsed once: the first section of each name and in it the first key of each name,
// as the lookups take them; names folded for the case-insensitive match. Valid while the
// file keeps its modification time and size.
struct ParsedProfile {
    QByteArray nativePath;
    bool exists = false;
    std::int64_t modifiedNs = 0;
    std::int64_t size = -1;
    std::unordered_map<QString, std::unordered_map<QString, QString>> values;
};

// The file's identity for the cache: whether it exists, its modification time and its size.
// A plain stat: this runs on every lookup.
void StatFile(const QByteArray &nativePath, bool &exists, std::int64_t &modifiedNs, std::int64_t &size)
{
    struct stat st {};
    exists = ::stat(nativePath.constData(), &st) == 0;
    modifiedNs = exists ? std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    size = exists ? std::int64_t(st.st_size) : -1;
}

std::mutex g_cacheMutex;
std::unordered_map<QString, std::shared_ptr<const ParsedProfile>> g_cache;  // under g_cacheMutex

}

std::shared_ptr<const void> IniFile::CachedProfile(const QString &file)
{
    std::shared_ptr<const ParsedProfile> cached;
    {
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        const auto it = g_cache.find(file);
        if (it != g_cache.end())
            cached = it->second;
    }
    const QByteArray nativePath = cached ? cached->nativePath : QFile::encodeName(file);
    bool exists = false;
    std::int64_t modifiedNs = 0;
    std::int64_t size = -1;
    StatFile(nativePath, exists, modifiedNs, size);
    if (cached && cached->exists == exists && cached->modifiedNs == modifiedNs && cached->size == size)
        return cached;

    auto parsed = std::make_shared<ParsedProfile>();
    parsed->nativePath = nativePath;
    parsed->exists = exists;
    parsed->modifiedNs = modifiedNs;
    parsed->size = size;
    const IniFile ini(file);
    std::unordered_map<QString, QString> *current = nullptr;
    for (const Line &l : ini.m_lines) {
        if (l.kind == Kind::Section && l.form == Form::NoText) {
            current = nullptr;  // a section head not read: its keys are not read either
        } else if (l.kind == Kind::Section) {
            auto [it, fresh] = parsed->values.try_emplace(l.name.toCaseFolded());
            current = fresh ? &it->second : nullptr;  // a repeated section is never read
        } else if (l.kind == Kind::Key && current) {
            current->try_emplace(l.name.toCaseFolded(), l.value);
        }
    }
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_cache[file] = parsed;
    return parsed;
}

void IniFile::DropCached(const QString &file)
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_cache.erase(file);
}

void IniFile::DropAllCached()
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_cache.clear();
}

QString IniFile::GetString(const QString &file, const QString &section, const QString &key,
                           const QString &def)
{
    const auto profile = std::static_pointer_cast<const ParsedProfile>(CachedProfile(file));
    const auto s = profile->values.find(section.toCaseFolded());
    if (s == profile->values.end())
        return def;
    const auto k = s->second.find(key.toCaseFolded());
    return k == s->second.end() ? def : k->second;
}

int IniFile::GetInt(const QString &file, const QString &section, const QString &key, int def)
{
    return ParseLeadingInt(GetString(file, section, key, QString()), def);
}

bool IniFile::WriteString(const QString &file, const QString &section, const QString &key,
                          const QString &value)
{
    std::lock_guard<std::mutex> lock(g_writeMutex);
    IniFile ini;
    if (!ini.Load(file) && QFileInfo::exists(file))
        return false;  // present but unreadable: never replace it with a fresh file
    // A one-shot write is the user's change of that value: it takes the place of its own line
    // not read; one that a line not read keeps out is not made.
    ini.Write(section, key, value, OverUnread::Replace);
    return ini.Withheld().isEmpty() && ini.Save();
}

bool IniFile::WriteInt(const QString &file, const QString &section, const QString &key, int value)
{
    return WriteString(file, section, key, QString::asprintf("%d", value));
}

bool IniFile::DeleteKey(const QString &file, const QString &section, const QString &key)
{
    std::lock_guard<std::mutex> lock(g_writeMutex);
    IniFile ini;
    if (!ini.Load(file))
        return false;
    ini.RemoveKey(section, key);
    return ini.Save();
}

bool IniFile::DeleteSection(const QString &file, const QString &section)
{
    std::lock_guard<std::mutex> lock(g_writeMutex);
    IniFile ini;
    if (!ini.Load(file))
        return false;
    ini.RemoveSection(section);
    return ini.Save();
}

QString IniFile::NormalizePath(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

QString IniFile::GetPath(const QString &file, const QString &section, const QString &key,
                         const QString &def)
{
    return NormalizePath(GetString(file, section, key, def));
}

int IniFile::ParseLeadingInt(const QString &text, int def)
{
    if (text.isEmpty())
        return def;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i + 1 < n && text[i] == u'0') {
        const QChar p = text[i + 1].toLower();
        if (p == u'x' || p == u'o' || p == u'b') {
            base = p == u'x' ? 16 : p == u'o' ? 8 : 2;
            i += 2;
        }
    }
    // The value wraps like the 32-bit unsigned accumulator of the original reader.
    uint32_t v = 0;
    for (; i < n; ++i) {
        const int d = DigitValue(text[i]);
        if (d >= base)
            break;
        v = v * uint32_t(base) + uint32_t(d);
    }
    if (negative)
        v = 0u - v;
    return int(v);
}

}
