/*
 * Sets up glog with per-level files in a logs directory that is emptied at each start, and writes
 * trace entries to a small text file beside the program. WriteBugLog formats its arguments with a
 * minimal %c/%d/%s formatter. WriteBugLogText then prefixes the time, source, line and function
 * and appends the entry as UTF-8, opening and closing the file for each entry.
 */
#include "TraceLog.h"

#include "PathHelpers.h"

#include <QFile>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <cwchar>

namespace {

// Each recognised specifier takes one argument and skips its letter through the extra ++p. With
// L"n=%d%q" and 5 the result is "n=5%q". A trailing '%' sees the terminator as its spec, adds '%'
// and ends the loop without reading past the string.
QString FormatBugContent(const wchar_t *format, va_list args)
{
    QString out;
    if (!format)
        return out;
    for (const wchar_t *p = format; *p; ++p) {
        if (*p != L'%') {
            out += QString::fromWCharArray(p, 1);
            continue;
        }
        const wchar_t spec = p[1];
        if (spec == L'c') {
            // A wchar_t passed through variadic arguments arrives promoted, so it is read as
            // wint_t.
            const wchar_t c = static_cast<wchar_t>(va_arg(args, wint_t));
            out += QString::fromWCharArray(&c, 1);
        } else if (spec == L'd') {
            out += QString::number(va_arg(args, int));
        } else if (spec == L's') {
            const wchar_t *s = va_arg(args, const wchar_t *);
            // A null string argument adds nothing.
            if (s)
                out += QString::fromWCharArray(s);
        } else if (spec == L'%') {
            out += u'%';
        } else {
            out += u'%';  // kept as written; the letter (if any) follows as plain text
            continue;
        }
        ++p;
    }
    return out;
}

}

QString GetLogDirectory()
{
    return GetModulePath(QStringLiteral("logs"));
}

void SetLevelLogDestination(const char *basePath, const char *levelName, int severity)
{
    // A null part counts as empty.
    const std::string dest = std::string(basePath ? basePath : "") + (levelName ? levelName : "");
    google::SetLogDestination(google::LogSeverity(severity), dest.c_str());
}

void InitLogging(int nLogLevel)
{
    const QString dir = GetLogDirectory();
    // The directory is emptied only when it exists or could be created.
    if (EnsureDirectory(dir))
        EmptyDirectory(dir);
    const std::string base = CStringToUtf8(dir + u'/');

    if (!google::IsGoogleLoggingInitialized())
        google::InitGoogleLogging("Korvane");
    static const char *const kLevelNames[] = {"Info", "Warning", "Error"};
    // Level 1 sends warnings to "<logs>/Warning" with the same stderr threshold. Any level outside
    // 0 to 2 keeps glog's defaults, which also guards the kLevelNames index.
    if (nLogLevel >= kLogInfo && nLogLevel <= kLogError) {
        SetLevelLogDestination(base.c_str(), kLevelNames[nLogLevel], nLogLevel);
        google::SetStderrLogging(google::LogSeverity(nLogLevel));
    }
}

void ShutdownLogging()
{
    // Flushed, not torn down: glog is started once per process, and a thread still logging
    // while its destinations were deleted would crash. The files close with the process.
    if (google::IsGoogleLoggingInitialized())
        google::FlushLogFiles(google::GLOG_INFO);
}

QString FormatBugLogTime(const struct tm &t)
{
    static const char *const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    static const char *const kMonths[] = {"January", "February", "March", "April",
                                          "May", "June", "July", "August",
                                          "September", "October", "November", "December"};
    // An out-of-range weekday or month prints as an empty name rather than indexing past the
    // tables. tm_year counts from 1900, hence the addition.
    const char *day = t.tm_wday >= 0 && t.tm_wday < 7 ? kDays[t.tm_wday] : "";
    const char *month = t.tm_mon >= 0 && t.tm_mon < 12 ? kMonths[t.tm_mon] : "";
    return QString::asprintf("%s, %s %02d, %d %02d:%02d:%02d", day, month, t.tm_mday,
                             t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec)
        .left(63);
}

void WriteBugLogText(const CBugLogContext &context, const QString &content)
{
    const std::time_t now = std::time(nullptr);
    struct tm local;
    // The reentrant form fills a local struct instead of a shared static one.
    localtime_r(&now, &local);
    const QString crlf = QStringLiteral("\r\n");
    // The leading CR LF separates entries with an empty line.
    const QString entry = crlf
        + QStringLiteral("时间:") + FormatBugLogTime(local) + crlf
        + QStringLiteral("文件:") + context.m_strSource + crlf
        + QStringLiteral("行号:") + QString::number(context.m_nLine) + crlf
        + QStringLiteral("函数:") + context.m_strFunction + crlf
        + QStringLiteral("内容:") + content + crlf;
    const QByteArray bytes = entry.toUtf8();
    // Binary append writes the CR LF pairs as they are. If the file cannot be opened, the entry is
    // lost.
    std::FILE *f = std::fopen(QFile::encodeName(GetModulePath(context.m_strFile)).constData(), "ab");
    if (!f)
        return;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fclose(f);
}

void WriteBugLog(const CBugLogContext &context, const wchar_t *format, ...)
{
    va_list args;
    va_start(args, format);
    const QString content = FormatBugContent(format, args);
    // The argument list is released before the write, which needs only the formatted text.
    va_end(args);
    WriteBugLogText(context, content);
}
