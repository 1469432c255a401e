#include "platform/IniFile.h"
#include "platform/GbkCodec.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    QStringDecoder decode(QStringConverter::Utf8);
    (void)QString(decode(data));
    return !decode.hasError();
}

// The text of a UTF-16 file without its mark in one byte order, when it reads as a profile's text
// there: no zero and no control character but tab and line ends, and at least one section or key
// sign. Read in the other order, or shifted by a stray byte, a profile's ASCII turns into letters
// of other scripts and its signs disappear.
std::optional<QString> Utf16Text(const QByteArray &data, QStringConverter::Encoding encoding)
{
    if (data.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder decode(encoding);
    const QString text = decode(data);
    if (decode.hasError())
        return std::nullopt;
    bool sign = false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n')
            return std::nullopt;
        sign = sign || c == u'=' || c == u'[';
    }
    if (!sign)
        return std::nullopt;
    return text;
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
    m_encoding = Encoding::Utf8;
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = Decode(f.readAll());
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype nl = data.indexOf('\n', pos);
        Line line;
        if (nl < 0) {
            line.raw = data.mid(pos);
            pos = data.size();
        } else {
            qsizetype end = nl;
            if (end > pos && data[end - 1] == '\r')
                --end;
            line.raw = data.mid(pos, end - pos);
            line.eol = data.mid(end, nl + 1 - end);
            pos = nl + 1;
        }
        Classify(line, m_lines.empty());
        m_lines.push_back(std::move(line));
    }
    return true;
}

QByteArray IniFile::Decode(const QByteArray &data)
{
    // The lines are kept as UTF-8, whatever the file's encoding; Save() turns them back into it.
    m_bom = false;
    // A UTF-16 file (an editor's "Unicode") is its text, not bytes with zeros between them.
    if (data.startsWith(kUtf16LEBom) || data.startsWith(kUtf16BEBom)) {
        m_bom = true;
        m_encoding = data.startsWith(kUtf16LEBom) ? Encoding::Utf16LE : Encoding::Utf16BE;
        QStringDecoder decode(m_encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return QString(decode(data.mid(2))).toUtf8();
    }
    if (data.contains('\0')) {
        if (const auto text = Utf16Text(data, QStringConverter::Utf16LE)) {
            m_encoding = Encoding::Utf16LE;
            return text->toUtf8();
        }
        if (const auto text = Utf16Text(data, QStringConverter::Utf16BE)) {
            m_encoding = Encoding::Utf16BE;
            return text->toUtf8();
        }
        // Read as anything else, its values would be defaults and a save would put UTF-8 lines
        // behind its bytes.
        m_encoding = Encoding::Unreadable;
        return QByteArray();
    }
    if (IsUtf8(data)) {
        m_encoding = Encoding::Utf8;
        return data;
    }
    // An 8-bit file, as Windows editors save one ("ANSI"): GBK where it reads as GBK, else Latin-1,
    // which reads every byte.
    if (const auto utf8 = Convert("UTF-8", GbkCodecName(), data)) {
        m_encoding = Encoding::Gbk;
        return *utf8;
    }
    m_encoding = Encoding::Latin1;
    return QString::fromLatin1(data).toUtf8();
}

QByteArray IniFile::Encode(const QByteArray &utf8) const
{
    switch (m_encoding) {
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool le = m_encoding == Encoding::Utf16LE;
        QStringEncoder encode(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QByteArray text = encode(QString::fromUtf8(utf8));
        return m_bom ? (le ? kUtf16LEBom : kUtf16BEBom) + text : text;
    }
    case Encoding::Gbk:
        if (const auto gbk = Convert(GbkCodecName(), "UTF-8", utf8))
            return *gbk;
        break;
    case Encoding::Latin1: {
        const QString text = QString::fromUtf8(utf8);
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; }))
            return text.toLatin1();
        break;
    }
    case Encoding::Utf8:
    case Encoding::Unreadable:
        return utf8;
    }
    m_savedAsUtf8 = true;
    return utf8;
}

void IniFile::Classify(Line &line, bool first)
{
    QByteArray bytes = line.raw;
    if (first && bytes.startsWith(kUtf8Bom))
        bytes.remove(0, kUtf8Bom.size());
    const QString text = QString::fromUtf8(bytes).trimmed();
    line.kind = Kind::Other;
    if (text.isEmpty() || text.front() == u';' || text.front() == u'#')
        return;
    if (text.front() == u'[') {
        const qsizetype close = text.lastIndexOf(u']');
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = text.mid(1, close - 1).trimmed();
        }
        return;
    }
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0)
        return;
    line.name = text.left(eq).trimmed();
    if (line.name.isEmpty())
        return;
    line.kind = Kind::Key;
    line.value = StripQuotes(text.mid(eq + 1).trimmed());
}

int IniFile::FindSection(const QString &section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Kind::Section && SameName(m_lines[i].name, section))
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
        if (l.kind == Kind::Section && FindSection(l.name) == int(&l - m_lines.data()))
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

void IniFile::Write(const QString &section, const QString &key, const QString &value)
{
    const QByteArray eol = NewLineEnd();
    auto makeKey = [&](const QString &name) {
        Line l;
        l.raw = (name + u'=' + value).toUtf8();
        l.eol = eol;
        Classify(l, false);
        return l;
    };
    const int s = FindSection(section);
    if (s < 0) {
        if (!m_lines.empty() && m_lines.back().eol.isEmpty())
            m_lines.back().eol = eol;
        Line head;
        head.raw = (u'[' + section + u']').toUtf8();
        head.eol = eol;
        Classify(head, m_lines.empty());
        m_lines.push_back(std::move(head));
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
    // After the section's last non-blank line, so blank separators stay before the next one.
    int at = SectionEnd(s);
    while (at - 1 > s && m_lines[size_t(at - 1)].raw.trimmed().isEmpty())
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

bool IniFile::Save() const
{
    m_savedAsUtf8 = false;
    if (m_path.isEmpty() || m_encoding == Encoding::Unreadable)
        return false;
    DropCached(m_path);
    const QFileInfo fi(m_path);
    if (!fi.absoluteDir().exists())
        return false;
    platform::SaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray data;
    for (const Line &l : m_lines) {
        data += l.raw;
        data += l.eol;
    }
    data = Encode(data);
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
        if (l.kind == Kind::Section) {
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
    ini.Write(section, key, value);
    return ini.Save();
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
