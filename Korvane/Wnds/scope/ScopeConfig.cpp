/*
 * Reads and writes the oscilloscope's settings files in the program's config/Scope folder:
 * scope.ini through the platform's ini file, plus three tables of white-space separated fields for
 * channels, bit names and bit selections. The file names of the first two tables follow the
 * interface language. Every table goes through one reader that drops the header line and any row
 * holding an overlong token, and a table that does not open leaves the settings' list as it was.
 * ReadScopeIni keeps a snapshot of the values it produced, and WriteScopeIni compares against it,
 * so a write is meant to follow a read: a value equal to the snapshot does not replace an unread
 * line of the file.
 */
#include "Wnds/scope/ScopeConfig.h"

#include "LangText.h"
#include "PathHelpers.h"
#include "SettingsFileNotice.h"
#include "TraceLog.h"
#include "platform/IniFile.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace {

// A token longer than this many bytes drops its whole row, not just that token.
constexpr int kMaxToken = 99;

QString ByLanguage(const QString &simplified, const QString &traditional, const QString &english)
{
    const QString lang = GetLangText().m_strLanguage;
    QString name;
    if (lang == QLatin1String("ChineseS"))
        name = simplified;
    else if (lang == QLatin1String("ChineseT"))
        name = traditional;
    else if (lang == QLatin1String("EnglishUS"))
        name = english;
    // Any other language yields an empty path, which ReadTable reports as a table not opened, so
    // the settings keep their lists.
    return name.isEmpty() ? QString() : ScopeConfigDir() + name;
}

// The rows after the header line, each split at white space. False when the file does not
// open. Rows with a token longer than the tables allow are left out.
bool ReadTable(const QString &path, std::vector<QStringList> &rows)
{
    if (path.isEmpty())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The first line is the header and is skipped. simplified() collapses runs of white space and
    // strips the CR of CRLF endings, so a single-space split yields the fields: for example "3
    // Speed\t1\r" gives 3, Speed and 1.
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> raw = lines[i].simplified().split(' ');
        QStringList tokens;
        bool tooLong = false;
        for (const QByteArray &t : raw) {
            // An empty line splits into one empty token, so it adds no row.
            if (t.isEmpty())
                continue;
            if (t.size() > kMaxToken)
                tooLong = true;
            tokens << AnsiToCString(t.toStdString());
        }
        if (!tooLong && !tokens.isEmpty())
            rows.push_back(tokens);
    }
    // This is true even when no row survived, so the callers then clear their lists and refill
    // nothing.
    return true;
}

}

QString ScopeConfigDir()
{
    // The trailing slash lets callers append a file name directly.
    return QDir(GetProgramDir()).filePath(QStringLiteral("config/Scope")) + QLatin1Char('/');
}

QString ScopeIniPath()
{
    return ScopeConfigDir() + QStringLiteral("scope.ini");
}

QString ScopeChannelTablePath()
{
    return ByLanguage(QStringLiteral("NewChannel.set"), QStringLiteral("NewChannel_T.set"),
                      QStringLiteral("NewChannel_E.set"));
}

QString ScopeBitTablePath()
{
    return ByLanguage(QStringLiteral("ChBit.txt"), QStringLiteral("ChBit_T.txt"),
                      QStringLiteral("ChBit_E.txt"));
}

namespace {

using ScopeIniKey = std::pair<QString, QString>;

// What the panel's save writes into scope.ini, key by key, from the settings.
std::vector<std::pair<ScopeIniKey, QString>> ScopeIniValues(const CScopeSettings &settings)
{
    std::vector<std::pair<ScopeIniKey, QString>> values;
    const QString colour = QStringLiteral("NewScopeColor");
    const QString channel = QStringLiteral("NewScopeChannel");
    for (int i = 0; i < 4; ++i)
        values.push_back({{colour, QStringLiteral("ch%1").arg(i + 1)}, QString::number(static_cast<int>(settings.m_clrChannel[i]))});
    values.push_back({{colour, QStringLiteral("back")}, QString::number(static_cast<int>(settings.m_clrBack))});
    values.push_back({{channel, QStringLiteral("cyclecount")}, QString::number(settings.m_nPeriodCount)});
    values.push_back({{channel, QStringLiteral("mode")}, QString::number(settings.m_nLayout)});
    for (int i = 0; i < 4; ++i)
        values.push_back({{channel, QStringLiteral("ch%1sel").arg(i + 1)}, QString::number(settings.m_nChSel[i])});
    return values;
}

// Those values as the last read of scope.ini left them: a line of the file not read is written
// over only with a value the user changed. GUI thread.
std::map<ScopeIniKey, QString> &ScopeIniAsLoaded()
{
    // The map is empty until the first ReadScopeIni, so a write before any read finds no key and
    // replaces every value.
    static std::map<ScopeIniKey, QString> loaded;
    return loaded;
}

}

void ReadScopeIni(CScopeSettings &settings, ScopePanelIniValues &panel)
{
    const platform::IniFile ini(ScopeIniPath());
    TellUnreadLines(ini);
    // Without stored colours (a first run, or a file that lost its section) the traces take the
    // colours the program ships with: black would draw them invisible on the black screen.
    static constexpr COLORREF kShippedColours[4] = {RGB(255, 255, 0), RGB(0, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)};
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<COLORREF>(ini.ReadInt(QStringLiteral("NewScopeColor"), QStringLiteral("ch%1").arg(i + 1),
                                                         static_cast<int>(kShippedColours[i])));
        // Each read resets the cursor colours to equal the trace colours.
        settings.m_clrChannel[i] = c;
        settings.m_clrCursorChannel[i] = c;
        panel.clrChannel[i] = c;
    }
    // The background defaults to 0, which is black, and the shipped trace colours above stay
    // visible on it.
    settings.m_clrBack = static_cast<COLORREF>(ini.ReadInt(QStringLiteral("NewScopeColor"), QStringLiteral("back"), 0));
    panel.clrBack = settings.m_clrBack;
    // Without a stored period the first capture still runs: 30 drive ticks is above the roll
    // minimum of every layout at 16 kHz on the default line.
    const int cycles = ini.ReadInt(QStringLiteral("NewScopeChannel"), QStringLiteral("cyclecount"), kDefaultPeriodCount);
    settings.m_nPeriodCount = cycles;
    settings.m_nCycleCount = cycles;
    panel.nCycleCount = static_cast<unsigned>(cycles);
    settings.m_nLayout = ini.ReadInt(QStringLiteral("NewScopeChannel"), QStringLiteral("mode"), 0);
    for (int i = 0; i < 4; ++i)
        settings.m_nChSel[i] =
            ini.ReadInt(QStringLiteral("NewScopeChannel"), QStringLiteral("ch%1sel").arg(i + 1), 0);
    settings.m_nSampleWords = ini.ReadInt(QStringLiteral("NewScopePoints"), QStringLiteral("count"), 4096);
    settings.m_strContinuousPath = CheckedRecordingFolder(
        ini.Read(QStringLiteral("NewScopeFilePath"), QStringLiteral("path"), QStringLiteral("C:\\")));
    // The snapshot is taken from the settings after the defaults were applied, so a key missing
    // from the file counts as loaded with its default value.
    ScopeIniAsLoaded().clear();
    for (const auto &[where, value] : ScopeIniValues(settings))
        ScopeIniAsLoaded()[where] = value;
}

QString DefaultRecordingFolder()
{
    return QDir(GetProgramDir()).filePath(QStringLiteral("ScopeData"));
}

QString CheckedRecordingFolder(const QString &stored)
{
    QString path = platform::IniFile::NormalizePath(stored);
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        path = DefaultRecordingFolder();
        QDir().mkpath(path);
    }
    return path;
}

bool WriteScopeIni(CScopeSettings &settings, const ScopePanelIniValues &panel)
{
    platform::IniFile ini(ScopeIniPath());
    // The panel's values go into the settings first, so the settings hold what is written whether
    // or not the save succeeds.
    for (int i = 0; i < 4; ++i) {
        settings.m_clrChannel[i] = panel.clrChannel[i];
        settings.m_nChSel[i] = panel.nSourceSel[i];
    }
    settings.m_nLayout = panel.nLayoutSel;
    settings.m_nPeriodCount = static_cast<int>(panel.nCycleCount);
    settings.m_nCycleCount = static_cast<int>(panel.nCycleCount);
    for (const auto &[where, value] : ScopeIniValues(settings)) {
        const auto loaded = ScopeIniAsLoaded().find(where);
        // Replace is used only for a value changed since the read: for example, a cyclecount read
        // as 30 and still 30 is written with Keep.
        const bool changed = loaded == ScopeIniAsLoaded().end() || loaded->second != value;
        ini.Write(where.first, where.second, value,
                  changed ? platform::IniFile::OverUnread::Replace : platform::IniFile::OverUnread::Keep);
    }
    // Keys the ini file withheld are only logged; the return value is the save's alone.
    for (const QString &withheld : ini.Withheld())
        KLOG("Wnds\\scope\\ScopeConfig") << "scope.ini: " << withheld.toStdString()
                                         << " not saved: a line of the file that could not be read stands in its way";
    return ini.Save();
}

void ReadChannelTable(CScopeSettings &settings)
{
    std::vector<QStringList> rows;
    if (!ReadTable(ScopeChannelTablePath(), rows))
        return;
    // The list is cleared only once the file has opened: a missing table keeps the previous list,
    // while an opened table with no valid row leaves it empty.
    settings.m_arrChannelInfo.clear();
    for (const QStringList &t : rows) {
        if (t.size() < 9)
            continue;
        CChannelInfo c;
        c.nSourceCode = LeadingInt(t[0]);
        c.strName = t[1];
        c.bSigned = LeadingInt(t[2]) > 0 ? TRUE : FALSE;
        c.fScale = static_cast<float>(std::atof(t[3].toLatin1().constData()));
        const int type = LeadingInt(t[4]);
        // A type outside 0..2 is stored as 3, so 7 and -1 both become 3.
        c.nType = (type >= 0 && type <= 2) ? type : 3;
        c.nParam1 = LeadingInt(t[5]);
        c.nParam2 = LeadingInt(t[6]);
        c.nBits = LeadingInt(t[8]);
        settings.m_arrChannelInfo.push_back(c);
    }
}

int ReadBitTable(CScopeSettings &settings)
{
    std::vector<QStringList> rows;
    // The result is 1 on both paths, whether or not the table opened.
    if (!ReadTable(ScopeBitTablePath(), rows))
        return 1;
    settings.m_arrChBit.clear();
    for (const QStringList &t : rows) {
        // Only rows whose first field reads 0 and that carry 19 fields (an id, a name and sixteen
        // bit names) are taken.
        if (t.size() < 19 || LeadingInt(t[0]) != 0)
            continue;
        CHBit b;
        b.nId = LeadingInt(t[1]);
        b.strName = t[2];
        for (int i = 3; i < 19; ++i)
            b.arrBitNames << t[i];
        settings.m_arrChBit.push_back(b);
    }
    return 1;
}

void ReadBitSelections(CScopeSettings &settings)
{
    std::vector<QStringList> rows;
    if (!ReadTable(ScopeConfigDir() + QStringLiteral("NewChannelBitSelec.bss"), rows))
        return;
    settings.m_arrBitSetCh.clear();
    for (const QStringList &t : rows) {
        if (t.size() < 2)
            continue;
        BitSetCh e;
        e.nId = LeadingInt(t[0]);
        // Only the first 16 characters count; for example "101" sets bits 0 and 2.
        const QString bits = t[1].left(16);
        for (qsizetype i = 0; i < bits.size(); ++i) {
            // The last character is bit 0; anything but '1' leaves its bit clear.
            if (bits.at(bits.size() - 1 - i) == QLatin1Char('1'))
                e.bits.set(static_cast<std::size_t>(i));
        }
        settings.m_arrBitSetCh.push_back(e);
    }
}

bool WriteBitSelections(const CScopeSettings &settings)
{
    platform::SaveFile f(ScopeConfigDir() + QStringLiteral("NewChannelBitSelec.bss"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // This header is the line ReadTable skips, and the tab separators pass its white-space split.
    f.write("ID\tbitset\r\n");
    for (const auto &e : settings.m_arrBitSetCh)
        f.write(QStringLiteral("%1\t%2\r\n").arg(e.nId).arg(QString::fromStdString(e.bits.to_string())).toLatin1());
    return f.commit();
}
