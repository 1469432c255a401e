#include "Wnds/scope/WaveFile.h"

#include "LangFormat.h"
#include "LangText.h"
#include "PathHelpers.h"
#include "SYSPARAM/SysParam.h"
#include "Wnds/scope/CommaSubStr.h"
#include "database/ParamValueText.h"
#include "platform/LanguageConf.h"
#include "platform/SaveFile.h"
#include "platform/UiServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <ctime>

namespace {

QString LocalTimeText(std::int64_t t, const QString &format)
{
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[128] = {};
    std::strftime(buf, sizeof buf, format.toUtf8().constData(), &tm);
    return QString::fromUtf8(buf);
}

// Writes lines and remembers a write that failed: one lost line (a disk full for a moment)
// makes the whole file unreadable, so the save fails even when later writes went through.
class LineWriter {
public:
    explicit LineWriter(platform::SaveFile &file) : m_file(file) {}
    void Line(QString text)
    {
        text.remove(QLatin1Char('\r'));
        text.remove(QLatin1Char('\n'));
        std::string bytes = CStringToAnsi(text);
        bytes.push_back('\n');
        Bytes(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    void Bytes(const char *data, qint64 length)
    {
        if (!m_failed && m_file.write(data, length) != length) {
            m_failed = true;
            m_fault = platform::FileFaultOfErrno(errno ? errno : EIO);
        }
    }
    bool Failed() const { return m_failed; }
    platform::FileFault Fault() const { return m_fault; }

private:
    platform::SaveFile &m_file;
    bool m_failed = false;
    platform::FileFault m_fault = platform::FileFault::None;
};

// The file's lines as text, CR LF or LF; nothing when it cannot be read.
bool ReadLines(const QString &path, QStringList &lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = f.readAll();
    lines.clear();
    for (QByteArray line : all.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines << AnsiToCString(line.toStdString());
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return true;
}

// The reasons a reader gives for a file it refuses, for the user.
QString EndsEarly(int line)
{
    return TrText(QStringLiteral("文件在第%1行之前结束。")).arg(line);
}

QString WrongFieldCount(int line, int have, int want)
{
    return TrText(QStringLiteral("第%1行有%2个字段，应为%3个。")).arg(line).arg(have).arg(want);
}

QString BadValue(int line, const QString &text)
{
    return TrText(QStringLiteral("第%1行的值“%2”无效。")).arg(line).arg(text);
}

class Lines {
public:
    explicit Lines(QStringList lines) : m_lines(std::move(lines)) {}
    // The next line; at the end of the file the reason is "ends early".
    bool Next(CCommaSubStr &out)
    {
        if (m_pos >= m_lines.size()) {
            Refuse(EndsEarly(static_cast<int>(m_pos) + 1));
            return false;
        }
        out = CCommaSubStr(m_lines.at(m_pos++), QLatin1Char(','));
        return true;
    }
    // The next line, which holds exactly `fields` fields: no value is taken from a line with
    // one more or one less, where every field would be another's.
    bool NextRow(CCommaSubStr &out, int fields)
    {
        if (!Next(out))
            return false;
        if (out.FieldCount() != fields) {
            Refuse(WrongFieldCount(Number(), out.FieldCount(), fields));
            return false;
        }
        return true;
    }
    bool AtEnd() const { return m_pos >= m_lines.size(); }
    // The number (from 1) of the line last taken.
    int Number() const { return static_cast<int>(m_pos); }
    // The first reason given stands.
    void Refuse(const QString &why)
    {
        if (m_why.isEmpty())
            m_why = why;
    }
    const QString &Why() const { return m_why; }

private:
    QStringList m_lines;
    qsizetype m_pos = 0;
    QString m_why;
};

// Fields of the rows a reader takes values from.
constexpr int kParamRowFields = 3;   // code, name, value
constexpr int kSampleRowFields = 6;  // four channels, DI, DO

// A sample or a time: a finite number, the whole field; nothing for "", "abc", "nan", "inf".
std::optional<double> ExactReal(const QString &s)
{
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The most samples one division of the graph counts.
constexpr double kMaxSamplesPerDivision = 1e9;

// A sample the drive could have given: a value it sent (at most 32 bits, scaled) lies well within
// what a double holds exactly; one beyond has lost its digits, and is no sample.
std::optional<double> SampleValue(const QString &s)
{
    constexpr double kExact = 9007199254740992.0;  // 2^53
    const std::optional<double> v = ExactReal(s);
    if (!v || std::fabs(*v) > kExact)
        return std::nullopt;
    return v;
}

// A time with its two-character unit behind it.
std::optional<double> TimeField(const QString &s)
{
    return ExactReal(s.left(std::max<qsizetype>(0, s.size() - 2)));
}

// The sample time is a whole number of base periods, as the header's four decimals give them
// (each value may be up to half a unit of the last decimal off, the base as often as it counts).
bool WholeBasePeriods(double timePerPoint, double baseTime)
{
    if (!(timePerPoint > 0) || !(baseTime > 0) || timePerPoint / baseTime >= double(INT_MAX))
        return false;
    const double n = std::round(timePerPoint / baseTime);
    return n >= 1 && std::fabs(timePerPoint - n * baseTime) <= 0.00005 * (n + 1) + 1e-12;
}

bool ParseTime(const QString &s, std::int64_t *out)
{
    if (s.size() != 19)
        return false;
    std::tm tm{};
    tm.tm_year = s.mid(0, 4).toInt() - 1900;
    tm.tm_mon = s.mid(5, 2).toInt() - 1;
    tm.tm_mday = s.mid(8, 2).toInt();
    tm.tm_hour = s.mid(11, 2).toInt();
    tm.tm_min = s.mid(14, 2).toInt();
    tm.tm_sec = s.mid(17, 2).toInt();
    tm.tm_isdst = -1;
    *out = static_cast<std::int64_t>(std::mktime(&tm));
    return true;
}

// The header up to and including the sample count, shared by the three readers.
struct Header {
    WORD config[10] = {};
    double timePerPoint = 0;
    double baseTime = 0;
    QString timeDiv;
    QString timeDivField;
    std::int64_t start = 0;
    QList<QPair<QString, int>> params;
    int rows = 0;
};

enum class HeaderResult { Ok, NotWaveFile, Short, BadTime };

// The label and the ten words, as the writer's format gives them.
int ConfigLineFields()
{
    return std::max(CCommaSubStr(LoadLangString("IDS_NewScopeView_82"), QLatin1Char(',')).FieldCount(), 11);
}

HeaderResult ReadHeader(Lines &lines, const char *idKey, Header &h, bool needTime)
{
    CCommaSubStr f;
    if (!lines.Next(f) || f.GetSubStr(0) != LoadLangString(idKey) || f.GetSubStr(1) != QLatin1String("1")) {
        lines.Refuse(TrText(QStringLiteral("这不是示波器数据文件。")));
        return HeaderResult::NotWaveFile;
    }
    // The capture kind: 1 a single shot, 0 anything else the program saves.
    if (!lines.Next(f))
        return HeaderResult::Short;
    const std::optional<std::int32_t> kind = ParseDecimalInt32(f.GetSubStr(1));
    if (!kind || (*kind != 0 && *kind != 1)) {
        lines.Refuse(BadValue(lines.Number(), f.GetSubStr(1)));
        return HeaderResult::Short;
    }
    // The drive set-up is read by position: with a value more or less, every word (the
    // channels' codes among them) would be another's.
    if (!lines.NextRow(f, ConfigLineFields()))
        return HeaderResult::Short;
    for (int i = 0; i < 10; ++i) {
        // A word cut to 16 bits would name another channel or trigger than the file says.
        // So would a word that is no number at all, taken for 0.
        const std::optional<std::int32_t> word = ParseDecimalInt32(f.GetSubStr(i + 1));
        if (!word || *word < 0 || *word > 0xFFFF) {
            lines.Refuse(BadValue(lines.Number(), f.GetSubStr(i + 1)));
            return HeaderResult::Short;
        }
        h.config[i] = static_cast<WORD>(*word);
    }
    if (!lines.Next(f))
        return HeaderResult::Short;
    const std::optional<double> timePerPoint = TimeField(f.GetSubStr(1));
    if (!lines.Next(f))
        return HeaderResult::Short;
    const std::optional<double> baseTime = TimeField(f.GetSubStr(1));
    // The period count is their whole ratio: a time that gives no count is no capture's.
    if (!timePerPoint || !baseTime || !WholeBasePeriods(*timePerPoint, *baseTime)) {
        lines.Refuse(TrText(QStringLiteral("采样时间或基本周期为0，或采样时间不是基本周期的整数倍。")));
        return HeaderResult::Short;
    }
    h.timePerPoint = *timePerPoint;
    h.baseTime = *baseTime;
    if (!lines.Next(f))
        return HeaderResult::Short;
    h.timeDivField = f.GetSubStr(1);
    h.timeDiv = h.timeDivField.section(QLatin1Char(' '), 0, 0);
    // A text that is no number stands for the whole record; a number is a time per division,
    // which only a positive one can be: the graph could not be drawn at any other.
    bool isNumber = false;
    const double timeDiv = h.timeDiv.trimmed().toDouble(&isNumber);
    // More samples to a division than the graph can count is no time any capture was shown at.
    if (isNumber && !(std::isfinite(timeDiv) && timeDiv > 0 && timeDiv / h.timePerPoint <= kMaxSamplesPerDivision)) {
        lines.Refuse(BadValue(lines.Number(), h.timeDivField));
        return HeaderResult::Short;
    }
    if (!lines.Next(f))
        return HeaderResult::Short;
    if (!ParseTime(f.GetSubStr(1), &h.start) && needTime) {
        lines.Refuse(BadValue(lines.Number(), f.GetSubStr(1)));
        return HeaderResult::BadTime;
    }
    if (!lines.Next(f))
        return HeaderResult::Short;
    const std::optional<std::int32_t> paramCount = ParseDecimalInt32(f.GetSubStr(1));
    if (!paramCount || *paramCount < 0) {
        lines.Refuse(BadValue(lines.Number(), f.GetSubStr(1)));
        return HeaderResult::Short;
    }
    for (int i = 0; i < *paramCount; ++i) {
        if (!lines.NextRow(f, kParamRowFields))
            return HeaderResult::Short;
        const std::optional<std::int32_t> value = ParseDecimalInt32(f.GetSubStr(2));
        if (!value) {
            lines.Refuse(BadValue(lines.Number(), f.GetSubStr(2)));
            return HeaderResult::Short;
        }
        h.params.append({f.GetSubStr(0), *value});
    }
    if (!lines.Next(f))
        return HeaderResult::Short;
    const std::optional<std::int32_t> rows = ParseDecimalInt32(f.GetSubStr(1));
    if (!rows) {
        lines.Refuse(BadValue(lines.Number(), f.GetSubStr(1)));
        return HeaderResult::Short;
    }
    h.rows = *rows;
    return HeaderResult::Ok;
}

struct Rows {
    std::vector<double> col[4];
    std::vector<int> di, dout;
    int traceChannel[4] = {1, 2, 3, 4};
    // The value range each trace was shown at (its scale); none in a file of an earlier version.
    std::optional<std::pair<double, double>> range[4];
};

// The value range of each trace, between the DI and DO labels and the panel channels on the
// channel-name line: minimum and maximum of trace 1 to 4. A line without them, or with a range
// that is not one, leaves the traces to be scaled to their samples.
void ReadTraceRanges(const CCommaSubStr &f, std::optional<std::pair<double, double>> range[4])
{
    constexpr int kFields = 4 + 7 + 8;  // label, four names, DI, DO, four ranges, four channels
    const int n = f.FieldCount();
    if (n < kFields)
        return;
    for (int t = 0; t < 4; ++t) {
        const std::optional<double> lo = ExactReal(f.GetSubStr(n - 12 + 2 * t));
        const std::optional<double> hi = ExactReal(f.GetSubStr(n - 11 + 2 * t));
        if (lo && hi && std::isfinite(*lo) && std::isfinite(*hi) && *lo < *hi)
            range[t] = std::pair{*lo, *hi};
    }
}

// The panel channel of each trace, behind the names on the channel-name line; a line without
// them (a file of an earlier version) or with anything but the four channels once each leaves
// every trace on the channel of its own number.
void ReadTraceChannels(const CCommaSubStr &f, int traceChannel[4])
{
    constexpr int kFields = 4 + 7;  // label, four names, DI, DO, four channels
    const int n = f.FieldCount();
    if (n < kFields)
        return;
    int read[4];
    bool seen[5] = {};
    for (int t = 0; t < 4; ++t) {
        const std::optional<std::int32_t> k = ParseDecimalInt32(f.GetSubStr(n - 4 + t));
        if (!k || *k < 1 || *k > 4 || seen[*k])
            return;
        seen[*k] = true;
        read[t] = *k;
    }
    std::copy(read, read + 4, traceChannel);
}

// The channel-name line and N rows; false when the file ends before them or N is out of range.
// A column ends where its channel's samples end: a column that holds no channel is empty in
// every row (older files hold zeros there instead), and one whose channel holds fewer samples
// than the longest is empty from there on. A value after an empty field of its column, and a
// field that is not a number, are no samples: either makes the whole file unreadable, not a zero.
bool ReadRows(Lines &lines, int n, Rows &rows)
{
    CCommaSubStr f;
    if (n <= 0 || n > kChannelCapacity) {
        lines.Refuse(BadValue(lines.Number(), QString::number(n)));
        return false;
    }
    if (!lines.Next(f))
        return false;
    ReadTraceChannels(f, rows.traceChannel);
    ReadTraceRanges(f, rows.range);
    bool ended[kSampleRowFields] = {};
    for (int r = 0; r < n; ++r) {
        if (!lines.NextRow(f, kSampleRowFields))
            return false;
        // True when the field is empty; false with the value taken; the file refused otherwise.
        auto take = [&](int c, auto parse, auto &into) -> std::optional<bool> {
            const QString text = f.GetSubStr(c);
            if (text.trimmed().isEmpty()) {
                ended[c] = true;
                return true;
            }
            const auto v = parse(text);
            if (ended[c] || !v) {
                lines.Refuse(BadValue(lines.Number(), text));
                return std::nullopt;
            }
            into.push_back(*v);
            return false;
        };
        for (int c = 0; c < 4; ++c)  // columns 1..4 are fields 0..3
            if (!take(c, SampleValue, rows.col[c]))
                return false;
        if (!take(4, ParseDecimalInt32, rows.di) || !take(5, ParseDecimalInt32, rows.dout))
            return false;
    }
    return true;
}

void Codes(const WORD *config, int codes[4])
{
    codes[0] = config[2] >> 8;
    codes[1] = config[2] & 0xFF;
    codes[2] = config[3] >> 8;
    codes[3] = config[3] & 0xFF;
}

bool Analog(int channel, int code)
{
    return channel < 2 ? code != 0 : code >= kScopeFirstValueSource;
}

bool BitWord(int channel, int code)
{
    return channel >= 2 && code >= 1 && code < kScopeFirstValueSource;
}

// "code,\tname,\tvalue": a comma inside the code or the name would put the value in another
// field, and the readers refuse such a row; it is written as a full-width comma.
QString ParamRow(const CDBDataParameter &p)
{
    auto field = [](QString text) { return text.replace(QLatin1Char(','), QChar(0xFF0C)); };
    return QStringLiteral("%1,\t%2,\t%3").arg(field(p.sNum), field(p.sName)).arg(static_cast<int>(p.iCurValue));
}

// A refusal the user hears of: told to the caller, who names the file, or else in a box.
int Refuse(const QString &reason, QString *why)
{
    if (why)
        *why = reason;
    else
        platform::Ui().MessageBox(reason, QString(), MB_OK);
    return 0;
}

}

QList<CDBDataParameter> ScopeGroupParameters()
{
    QList<CDBDataParameter> rows;
    CSysParam *sys = GetSysParam();
    if (!sys)
        return rows;
    const CDataAxisParameter *axis = sys->FindActiveAxis(sys->m_ProjectDatabase.m_nCurDeviceID);
    if (!axis)
        return rows;
    for (qsizetype i = sys->m_arrParamUser.size() - 1; i >= 0; --i) {
        const CParamUser &pair = sys->m_arrParamUser.at(i);
        if (pair.sGroupName != QString::fromUtf8(kScopeGroupName))
            continue;
        for (const auto &p : axis->m_arrParameter)
            if (p.sNum == pair.sNum)
                rows.append(p);
    }
    return rows;
}

WaveFileSetup WaveFileSetup::Of(const CScopeSettings &settings)
{
    WaveFileSetup s;
    std::copy(settings.m_wDriveConfig, settings.m_wDriveConfig + 10, s.config);
    s.basePeriodMs = settings.m_dBasePeriodMs;
    s.timePerDiv = settings.m_strTimePerDiv;
    s.start = settings.m_tStart;
    s.captureParams = settings.m_arrCaptureParams;
    return s;
}

bool SaveWaveFile(const QString &path, int nKind, const CScopeChannels &channels,
                  const CScopeSettings &settings, const QList<CDBDataParameter> &scopeGroup,
                  platform::FileFault *fault)
{
    return SaveWaveFile(path, nKind, channels, WaveFileSetup::Of(settings), scopeGroup, fault);
}

bool SaveWaveFile(const QString &path, int nKind, const CScopeChannels &channels, const WaveFileSetup &setup,
                  const QList<CDBDataParameter> &scopeGroup, platform::FileFault *fault)
{
    platform::FileFault unused = platform::FileFault::None;
    platform::FileFault &why = fault ? *fault : unused;
    why = platform::FileFault::None;
    platform::SaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        why = file.Fault();
        return false;
    }
    LineWriter out(file);
    const WORD *w = setup.config;
    using A = std::vector<LangArg>;
    auto n64 = [](long long v) { return LangArg(v); };
    out.Line(LoadLangNumber("IDS_NewScopeView_80", 1));
    out.Line(LoadLangNumber("IDS_NewScopeView_81", nKind));
    A config;
    for (int k = 0; k < 10; ++k)
        config.push_back(n64(w[k]));
    out.Line(FillLangFormat(LoadLangString("IDS_NewScopeView_82"), config));
    out.Line(FillLangFormat(LoadLangString("IDS_NewScopeView_83"), {channels.m_dTimePerPoint}));
    out.Line(FillLangFormat(LoadLangString("IDS_NewScopeView_84"), {setup.basePeriodMs}));
    out.Line(FillLangFormat(LoadLangString("IDS_NewScopeView_118"), {setup.timePerDiv}));
    out.Line(FillLangFormat(LoadLangString("IDS_NewScopeView_85"),
                            {LocalTimeText(setup.start, LoadLangString("IDS_NewScopeView_86"))}));
    out.Line(LoadLangNumber("IDS_NewScopeView_87", static_cast<long long>(setup.captureParams.size())));
    for (const auto &p : setup.captureParams)
        out.Line(ParamRow(p));
    const int n = channels.PointCount();
    out.Line(LoadLangNumber("IDS_NewScopeView_88", n));
    // Behind the names, which no reader takes, the value range each trace is shown at (its
    // scale), then the panel channel of each trace.
    const int *k = channels.m_nTraceChannel;
    QString ranges;
    for (const CChannel &ch : channels.m_ch)
        ranges += QLatin1Char(',') + QString::number(ch.m_dMin, 'g', 17) + QLatin1Char(',') +
                  QString::number(ch.m_dMax, 'g', 17);
    // A column that holds no channel (unticked, or a channel carrying the DI or DO word) has
    // neither a name nor values: a zero there would read as a sample the drive never sent.
    auto name = [&](int c) { return channels.m_ch[c].m_nCount > 0 ? channels.m_ch[c].m_strName : QString(); };
    const QString di = channels.m_di.m_nCount > 0 ? QStringLiteral("DI") : QString();
    const QString dout = channels.m_do.m_nCount > 0 ? QStringLiteral("DO") : QString();
    out.Line(FillLangFormat(LoadLangString("IDS_NewScopeView_89"), {name(0), name(1), name(2), name(3), di, dout}) + ranges +
             QStringLiteral(",%1,%2,%3,%4").arg(k[0]).arg(k[1]).arg(k[2]).arg(k[3]));
    auto analog = [&](std::string &row, int c, int i) {
        const CChannel &ch = channels.m_ch[c];
        if (i < ch.m_nCount) {
            char v[64];
            const int len = std::snprintf(v, sizeof v, "%.3f", ch.m_arrData[static_cast<std::size_t>(i)]);
            row.append(v, static_cast<std::size_t>(std::clamp(len, 0, static_cast<int>(sizeof v) - 1)));
        }
        row += ',';
    };
    auto word = [](std::string &row, const CDIDOChannel &ch, int i) {
        if (i < ch.m_nCount)
            row += std::to_string(ch.m_arrData[static_cast<std::size_t>(i)]);
    };
    std::string row;
    for (int i = 0; i < n; ++i) {
        row.clear();
        for (int c = 0; c < 4; ++c)
            analog(row, c, i);
        word(row, channels.m_di, i);
        row += ',';
        word(row, channels.m_do, i);
        row += '\n';
        out.Bytes(row.data(), static_cast<int>(row.size()));
    }
    if (!scopeGroup.isEmpty()) {
        out.Line(LoadLangNumber("IDS_NewScopeView_87", static_cast<long long>(scopeGroup.size())));
        for (const auto &p : scopeGroup)
            out.Line(ParamRow(p));
    }
    if (out.Failed()) {
        file.cancelWriting();
        why = out.Fault();
        return false;
    }
    if (!file.commit()) {
        why = file.Fault();
        return false;
    }
    return true;
}

int OpenWaveFile(const QString &path, CScopeChannels &channels, CScopeSettings &settings,
                 WaveFileInfo *info, QString *why)
{
    QStringList text;
    if (!ReadLines(path, text)) {
        if (why)
            *why = TrText(QStringLiteral("文件无法读取。"));
        return 0;
    }
    Lines lines(text);
    Header h;
    const HeaderResult r = ReadHeader(lines, "IDS_NewScopeView_91", h, true);
    if (r == HeaderResult::NotWaveFile)
        return Refuse(LoadLangString("IDS_NewScopeView_92"), why);
    // The reason stands whatever is kept below.
    if (why)
        *why = lines.Why();
    // What the header gave is kept even when the rest fails, as before.
    std::copy(h.config, h.config + 10, settings.m_wDriveConfig);
    if (r == HeaderResult::Ok || r == HeaderResult::BadTime) {
        channels.m_dTimePerPoint = h.timePerPoint;
        settings.m_dBasePeriodMs = h.baseTime;
        if (h.baseTime > 0)
            // The header keeps four decimals (period 3 at 6 kHz is 0.5000 / 0.1667): the nearest
            // whole count, never the one below.
            settings.m_nPeriodCount = static_cast<int>(std::lround(h.timePerPoint / h.baseTime));
        settings.m_strTimePerDiv = h.timeDiv;
    }
    if (r != HeaderResult::Ok)
        return 0;
    settings.m_tStart = h.start;
    for (const auto &p : h.params)
        settings.SetLoadedParamValue(p.first, p.second);
    Rows rows;
    if (!ReadRows(lines, h.rows, rows)) {
        if (why)
            *why = lines.Why();
        return 0;
    }

    int codes[4];
    Codes(h.config, codes);
    settings.m_nLayout = h.config[0] % kScopeLayoutCount;
    channels.ResetLive();
    std::copy(rows.traceChannel, rows.traceChannel + 4, channels.m_nTraceChannel);
    for (int c = 0; c < 4; ++c) {
        const QString name = settings.FindChannelName(codes[c]);
        if (info) {
            info->nCodes[c] = codes[c];
            info->strNames[c] = name;
        }
        // A channel the set-up names whose column is empty recorded nothing: it gets no samples.
        if (Analog(c, codes[c]) && !rows.col[c].empty()) {
            CChannel &ch = channels.m_ch[c];
            ch.AppendFromArray(rows.col[c]);
            ch.m_strName = name;
            ch.m_clrTrace = settings.m_clrChannel[channels.m_nTraceChannel[c] - 1];
            // The scale the trace was saved at; a file without one is scaled to its samples.
            if (rows.range[c]) {
                ch.m_dMin = rows.range[c]->first;
                ch.m_dMax = rows.range[c]->second;
            } else {
                ch.AutoScale();
            }
            if (codes[c] >= kScopeFirstValueSource)
                ch.m_nType = settings.GetChannelType(name);
        } else if (BitWord(c, codes[c]) && !(c == 2 ? rows.di : rows.dout).empty()) {
            CDIDOChannel &d = c == 2 ? channels.m_di : channels.m_do;
            const ScopeIoSelection &sel = c == 2 ? settings.m_selDI : settings.m_selDO;
            const std::vector<int> &words = c == 2 ? rows.di : rows.dout;
            d.AppendFromVector(words, static_cast<int>(words.size()));
            d.SetBits(std::bitset<16>(static_cast<unsigned long>(sel.nBits & 0xFFFF)), sel.arrNames,
                      sel.arrColors);
        }
    }
    settings.m_bHasData = 1;
    if (info) {
        info->nLayout = settings.m_nLayout;
        info->nPeriodCount = settings.m_nPeriodCount;
    }
    return 1;
}

int OpenCompareFile(const QString &path, CScopeChannels &channels, CScopeSettings &settings, QString *why)
{
    QStringList text;
    if (!ReadLines(path, text)) {
        if (why)
            *why = TrText(QStringLiteral("文件无法读取。"));
        return 0;
    }
    Lines lines(text);
    Header h;
    const HeaderResult r = ReadHeader(lines, "IDS_NewScopeView_99", h, false);
    if (r == HeaderResult::NotWaveFile)
        return Refuse(LoadLangString("IDS_NewScopeView_100"), why);
    if (r != HeaderResult::Ok) {
        if (why)
            *why = lines.Why();
        return 0;
    }
    for (int i = 0; i < 10; ++i) {
        if (h.config[i] != settings.m_wDriveConfig[i])
            return Refuse(LoadLangString("IDS_NewScopeView_101"), why);
    }
    if (std::fabs(h.timePerPoint - channels.m_dTimePerPoint) > 0.001)
        return Refuse(LoadLangString("IDS_NewScopeView_102"), why);
    if (std::fabs(settings.m_dBasePeriodMs - h.baseTime) > 0.001)
        return Refuse(LoadLangString("IDS_NewScopeView_103"), why);
    Rows rows;
    if (!ReadRows(lines, h.rows, rows)) {
        if (why)
            *why = lines.Why();
        return 0;
    }
    int codes[4];
    Codes(h.config, codes);
    channels.ResetCompare();
    static const char *const kSuffix[4] = {"IDS_NewScopeView_104", "IDS_NewScopeView_105",
                                           "IDS_NewScopeView_106", "IDS_NewScopeView_107"};
    for (int c = 0; c < 4; ++c) {
        if (!Analog(c, codes[c]) || rows.col[c].empty())
            continue;
        CChannel &ch = channels.m_cmp[c];
        ch.AppendFromArray(rows.col[c]);
        ch.m_strName = settings.FindChannelName(codes[c]) + LoadLangString(kSuffix[c]);
        ch.m_clrTrace = RGB(128, 128, 128);
        ch.m_dMin = channels.m_ch[c].m_dMin;
        ch.m_dMax = channels.m_ch[c].m_dMax;
        if (codes[c] >= kScopeFirstValueSource)
            ch.m_nType = settings.GetChannelType(settings.FindChannelName(codes[c]));
    }
    return 1;
}

int ReadHistoryParams(const QString &path, QList<QPair<QString, QString>> &pairs,
                      CScopeSettings &settings, QString *why)
{
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return 0;
    };
    QStringList text;
    if (!ReadLines(path, text))
        return refuse(TrText(QStringLiteral("文件无法读取。")));
    Lines lines(text);
    Header h;
    if (ReadHeader(lines, "IDS_NewScopeView_91", h, true) != HeaderResult::Ok)
        return refuse(lines.Why());
    std::copy(h.config, h.config + 10, settings.m_wDriveConfig);
    CCommaSubStr f;
    if (h.rows < 0 || h.rows > kChannelCapacity)
        return refuse(BadValue(lines.Number(), QString::number(h.rows)));
    // The rows are read as the other readers read them: a file they refuse gives no
    // parameters either.
    Rows rows;
    if (h.rows > 0 ? !ReadRows(lines, h.rows, rows) : !lines.Next(f))
        return refuse(lines.Why());
    QList<QPair<QString, QString>> read;
    // No group section (the group was empty when the capture was saved): there is nothing of
    // the group to list. The file is sound all the same, so this is no failure to report.
    if (lines.AtEnd())
        return 1;
    lines.Next(f);
    const std::optional<std::int32_t> count = ParseDecimalInt32(f.GetSubStr(1));
    if (!count || *count < 0)
        return refuse(BadValue(lines.Number(), f.GetSubStr(1)));
    for (int i = 0; i < *count; ++i) {
        if (!lines.NextRow(f, kParamRowFields))
            return refuse(lines.Why());
        read.append({f.GetSubStr(0), f.GetSubStr(2)});
    }
    pairs.append(read);
    return 1;
}

QString RecordingFilePath(const QString &folder, std::int64_t when)
{
    const QString base = LocalTimeText(when, QStringLiteral("%Y_%m%d_%H-%M-%S"));
    QString path = QDir(folder).filePath(base + QStringLiteral(".csv"));
    for (int i = 2; QFileInfo::exists(path); ++i)
        path = QDir(folder).filePath(base + QStringLiteral("_%1.csv").arg(i));
    return path;
}
