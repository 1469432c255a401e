/*
 * Reads and writes parameter recipes in two layouts chosen by file suffix: text, a model line then
 * "code value" lines; and CSV, a model line, a line of column ids, a line of captions and one row
 * per parameter. ReadRecipeFile loads the bytes; ReadRecipeBytes splits them into decoded lines
 * for ReadText or ReadCsv. Both look codes up in the given parameter list and return copies
 * carrying the file's values. The writers build the whole file in memory, with CR LF line ends,
 * and write it in one call. CsvField and SplitCsvLine are the two halves of one quoting scheme.
 */
#include "Wnds/Params/RecipeFile.h"

#include "PathHelpers.h"
#include "Wnds/Params/DlgParams.h"
#include "database/ParamValueText.h"
#include "platform/LanguageConf.h"
#include "platform/SaveFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

// The CSV column line is searched for these ids to find the code and value columns.
const QString kCodeKey = QStringLiteral("IDS_ParaView_1");
const QString kValueKey = QStringLiteral("IDS_ParaView_3");

// The file's lines as text (GBK), without their CR LF or LF; no limit on their length.
QStringList SplitLines(const QByteArray &bytes)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        qsizetype stop = end;
        // Every CR before the LF is stripped: "a\r\r\nb" gives "a" and "b". A final LF adds no
        // empty line, because start then equals the size.
        while (stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines.push_back(AnsiToCString(std::string(bytes.constData() + start, size_t(stop - start))));
        start = end + 1;
    }
    return lines;
}

bool IsBlank(const QString &line)
{
    return line.trimmed().isEmpty();
}

// Appends a copy of every record with the code, carrying the value.
void Apply(const QList<CDBDataParameter> &params, const QString &code, std::int32_t value,
           QList<CDBDataParameter> &out)
{
    for (const CDBDataParameter &p : params) {
        if (p.sNum == code) {
            CDBDataParameter copy = p;
            copy.iCurValue = value;
            out.push_back(copy);
        }
    }
}

const CDBDataParameter *FindCode(const QList<CDBDataParameter> &params, const QString &code)
{
    for (const CDBDataParameter &p : params) {
        if (p.sNum == code)
            return &p;
    }
    return nullptr;
}

// A file that was read but is not a recipe is of the wrong format unless told otherwise.
RecipeReadResult Fail(QString why, platform::FileFault fault = platform::FileFault::WrongFormat)
{
    RecipeReadResult r;
    r.error = std::move(why);
    r.fault = fault;
    return r;
}

// A value text of a file written before fields were quoted: its commas were stored as full-width
// ones, which no option text holds.
std::optional<std::int32_t> ParseStoredValue(const CDBDataParameter &param, const QString &text)
{
    // The text is tried as it is first. Only when that fails and the text holds U+FF0C are those
    // commas made ASCII and the text tried again.
    if (const std::optional<std::int32_t> value = ParseParamValueText(param, text))
        return value;
    if (!text.contains(QChar(0xFF0C)))
        return std::nullopt;
    QString ascii = text;
    ascii.replace(QChar(0xFF0C), QLatin1Char(','));
    return ParseParamValueText(param, ascii);
}

RecipeReadResult ReadText(const QStringList &lines, const QList<CDBDataParameter> &params)
{
    RecipeReadResult r;
    // The first line names the product and is not a parameter.
    for (int i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (IsBlank(line))
            continue;
        // "code value", or "UserParam code value"; the code's five characters are followed
        // by a blank, else the value would be read from the middle of a longer word.
        const bool user = line.startsWith(QLatin1String("UserParam"));
        // "UserParam P0001 5": the prefix takes 9 characters, the blank is at 9, the code at 10 to
        // 14, the blank at 15 and the value from 16. Without the prefix, the code is at 0 to 4,
        // the blank at 5 and the value from 6.
        const int codeAt = user ? 10 : 0;
        const QString code = line.mid(codeAt, 5);
        const QString valueText = line.mid(codeAt + 6);
        // An unknown code is skipped before the blank checks, so a malformed line of such a code
        // does not fail the file.
        if (!FindCode(params, code))
            continue;
        const auto blankAt = [&](int at) { return at < line.size() && (line[at] == QLatin1Char(' ') || line[at] == QLatin1Char('\t')); };
        if ((user && !blankAt(9)) || !blankAt(codeAt + 5))
            return Fail(QStringLiteral("line %1: no blank after %2").arg(i + 1).arg(code));
        // The text layout holds plain decimal numbers only, never option texts.
        const std::optional<std::int32_t> value = ParseDecimalInt32(valueText);
        if (!value)
            return Fail(QStringLiteral("line %1: no decimal value for %2").arg(i + 1).arg(code));
        Apply(params, code, *value, r.records);
    }
    // A file with no known code still reads as ok, with no records.
    r.ok = true;
    return r;
}

RecipeReadResult ReadCsv(const QStringList &lines, const QList<CDBDataParameter> &params)
{
    if (lines.size() < 2)
        return Fail(QStringLiteral("no column line"));
    const QStringList keys = SplitCsvLine(lines[1]);
    // The columns are found by id, so their order in the file is free.
    const int codeAt = int(keys.indexOf(kCodeKey));
    const int valueAt = int(keys.indexOf(kValueKey));
    if (codeAt < 0 || valueAt < 0)
        return Fail(QStringLiteral("no code or value column"));
    RecipeReadResult r;
    // Line 3 holds the captions.
    for (int i = 3; i < lines.size(); ++i) {
        if (IsBlank(lines[i]))
            continue;
        const QStringList fields = SplitCsvLine(lines[i]);
        // A quoted comma stays inside its field, so only the real field count must equal the
        // column count.
        if (fields.size() != keys.size())
            return Fail(QStringLiteral("line %1: %2 fields for %3 columns").arg(i + 1).arg(fields.size()).arg(keys.size()));
        const QString code = fields[codeAt].trimmed();
        const CDBDataParameter *param = FindCode(params, code);
        if (!param)
            continue;
        // The value column holds the shown text, parsed per parameter, so option texts are read
        // back as their values.
        const std::optional<std::int32_t> value = ParseStoredValue(*param, fields[valueAt]);
        if (!value)
            return Fail(QStringLiteral("line %1: value \"%2\" of %3 unreadable").arg(i + 1).arg(fields[valueAt], code));
        Apply(params, code, *value, r.records);
    }
    r.ok = true;
    return r;
}

void AppendLine(QByteArray &out, const QString &text)
{
    // Each line is encoded by CStringToAnsi and ends in CR LF, the ends SplitLines strips.
    const std::string bytes = CStringToAnsi(text);
    out.append(bytes.data(), qsizetype(bytes.size()));
    out.append("\r\n");
}

// A cell text on one line of the file. A text holding a comma or a quote is quoted, its quotes
// doubled, so the reader gives back the very text (option texts hold commas); a line break
// would end the row all the same, so it becomes a blank.
QString CsvField(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Example: a,"b" is written as "a,""b""", which SplitCsvLine reads back as a,"b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
        return text;
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}

RecipeLayout RecipeLayoutOfPath(const QString &path)
{
    // Any suffix other than csv, in any case, reads as text, including no suffix.
    return QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0 ? RecipeLayout::Csv
                                                                                             : RecipeLayout::Text;
}

QString RecipeSavePath(const QString &chosen)
{
    // "r.TXT" is kept, "r" becomes "r.txt" and "r.ini" becomes "r.ini.txt".
    const QString suffix = QFileInfo(chosen).suffix();
    if (suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0 ||
        suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QStringLiteral(".txt");
}

QString RecipeDefaultName(const QDateTime &now, const QString &model)
{
    const QDate d = now.date();
    const QTime t = now.time();
    // Fourteen zero-padded digits, year, month, day, hour, minute and second, followed by the
    // model in brackets.
    return QString::asprintf("%04d%02d%02d%02d%02d%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second()) +
           QLatin1Char('[') + model + QLatin1Char(']');
}

QStringList SplitCsvLine(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    // A quote opens quoting only at the start of a field, and inside quotes a doubled quote gives
    // one. Characters after a closing quote are added unquoted, and fields are not trimmed. An
    // empty line gives one empty field.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c != QLatin1Char('"'))
                field += c;
            else if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                field += line[++i];
            else
                quoted = false;
        } else if (c == QLatin1Char(',')) {
            fields.push_back(field);
            field.clear();
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

RecipeReadResult ReadRecipeFile(const QString &path, const QList<CDBDataParameter> &params)
{
    // Checked before opening, so a folder reports NotAFile rather than an open failure.
    if (QFileInfo(path).isDir())
        return Fail(QStringLiteral("a folder: ") + path, platform::FileFault::NotAFile);
    QFile f(path);
    // Cleared so a leftover errno is not taken as the cause. An existing file that fails to open
    // without errno set is reported as NoPermission.
    errno = 0;
    if (!f.open(QIODevice::ReadOnly)) {
        const int err = errno;
        const platform::FileFault why = !QFileInfo::exists(path) ? platform::FileFault::Missing
                                        : err != 0              ? platform::FileFaultOfErrno(err)
                                                                : platform::FileFault::NoPermission;
        return Fail(QStringLiteral("cannot open ") + path, why);
    }
    errno = 0;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFile::NoError)
        return Fail(QStringLiteral("cannot read ") + path, platform::FileFaultOfErrno(errno));
    return ReadRecipeBytes(bytes, RecipeLayoutOfPath(path), params);
}

RecipeReadResult ReadRecipeBytes(const QByteArray &bytes, RecipeLayout layout, const QList<CDBDataParameter> &params)
{
    const QStringList lines = SplitLines(bytes);
    return layout == RecipeLayout::Csv ? ReadCsv(lines, params) : ReadText(lines, params);
}

QMap<QString, std::int32_t> RecipeValueMap(const QList<CDBDataParameter> &records)
{
    QMap<QString, std::int32_t> map;
    // A later record with the same code replaces the earlier value.
    for (const CDBDataParameter &p : records)
        map.insert(p.sNum, p.iCurValue);
    return map;
}

bool WriteRecipeText(const QString &path, const QString &model, const QList<CDBDataParameter> &records,
                     platform::FileFault *fault)
{
    // The text layout keeps only code and value, written in address order.
    QList<CDBDataParameter> sorted = records;
    CDlgParams::SortParametersByAddress(sorted);
    QByteArray out;
    AppendLine(out, model);
    for (const CDBDataParameter &p : sorted)
        AppendLine(out, QString::asprintf("%s %d", qPrintable(p.sNum), p.iCurValue));
    return platform::WriteWholeFile(path, out, fault);
}

bool WriteRecipeCsv(const QString &path, const QString &model, const CGridTableAttribute &layout,
                    const CGridRowDataMap &rows, platform::FileFault *fault)
{
    QStringList keys;
    QStringList captions;
    // Columns follow the order of layout.m_mapColumns. Only the captions go through CsvField; the
    // ids are written as they are.
    for (const auto &[id, column] : layout.m_mapColumns) {
        keys.push_back(id);
        captions.push_back(CsvField(column.strColShowName));
    }
    QByteArray out;
    AppendLine(out, model);
    AppendLine(out, keys.join(QLatin1Char(',')));
    AppendLine(out, captions.join(QLatin1Char(',')));
    for (const auto &[key, row] : rows) {
        QStringList fields;
        for (const QString &id : keys) {
            const auto cell = row.find(id);
            if (cell != row.end())
                fields.push_back(CsvField(cell->second.m_strValue));
        }
        AppendLine(out, fields.join(QLatin1Char(',')));
    }
    return platform::WriteWholeFile(path, out, fault);
}
