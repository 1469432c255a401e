/*
 * Wraps one SQLite connection behind an ADO-like interface. A "key=value;" connection string is
 * parsed into a file path and an open mode. Statements that return no rows are prepared, bound and
 * stepped to completion, and a whole database can be copied into another open one. Every failing
 * operation goes through Fail, which records the SQLite code, maps it to a platform::FileFault,
 * builds the error text and returns false, so callers return its result directly. Open must
 * succeed first: Execute, the transaction calls and CopyTo fail with SQLITE_MISUSE without a
 * connection.
 */
#include "database/ADODataBase.h"

#include <sqlite3.h>

#include <cerrno>

namespace {

struct ConnectionParts {
    QString dataSource;
    QString mode;
};

// Splits "k=v;k=\"v;v\";..." into its keys; only the two we use are kept.
ConnectionParts ParseConnectionString(const QString& text)
{
    ConnectionParts parts;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        // A segment without '=' ends the parse, so anything after it is ignored; a later duplicate
        // key overwrites an earlier one.
        const int eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        if (i < n && text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    // Inside quotes, a doubled quote is one literal quote, matching
                    // MakeConnectionString: "a""b.db" yields a"b.db.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            // Whatever follows the closing quote up to the next ';' is dropped; an unterminated
            // quote takes the rest of the text as the value.
            const int semi = text.indexOf(QLatin1Char(';'), i);
            i = semi < 0 ? n : semi + 1;
        } else {
            const int semi = text.indexOf(QLatin1Char(';'), i);
            const int end = semi < 0 ? n : semi;
            value = text.mid(i, end - i).trimmed();
            // For the last pair end is n, so i becomes n+1 and the loop stops.
            i = end + 1;
        }
        if (key.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            parts.dataSource = value;
        else if (key.compare(QLatin1String("Mode"), Qt::CaseInsensitive) == 0)
            parts.mode = value;
    }
    return parts;
}

}  // namespace

QString FormatDbError(const char* title, std::uint32_t code, const QString& meaning,
                      const QString& source, const QString& description)
{
    // The code prints as eight hex digits, e.g. SQLITE_BUSY (5) as 00000005; the QStrings are
    // passed as UTF-8 for %s.
    return QString::asprintf("%s Error\n\tCode = %08lx\n\tCode meaning = %s\n\tSource = %s\n"
                             "\tDescription = %s\n",
                             title, static_cast<unsigned long>(code), meaning.toUtf8().constData(),
                             source.toUtf8().constData(), description.toUtf8().constData());
}

int BindDbValues(sqlite3_stmt* stmt, const std::vector<DbValue>& params)
{
    // SQLite numbers parameters from 1. Binding stops at the first failing value, e.g. more values
    // than "?" placeholders returns SQLITE_RANGE.
    int index = 1;
    for (const DbValue& v : params) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(v)) {
            rc = sqlite3_bind_null(stmt, index);
        } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
            rc = sqlite3_bind_int64(stmt, index, *i);
        } else if (const auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, index, *d);
        } else {
            const QByteArray utf8 = std::get<QString>(v).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed at the end of
            // this branch.
            rc = sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return rc;
        ++index;
    }
    return SQLITE_OK;
}

CADODataBase::CADODataBase() = default;

CADODataBase::~CADODataBase()
{
    Close();
}

QString CADODataBase::MakeConnectionString(const QString& path, OpenMode mode)
{
    QString quoted = path;
    // Quotes are doubled so that ParseConnectionString reads the path back unchanged.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    QString text;
    switch (mode) {
    case OpenMode::Read:
        text = QStringLiteral("Mode=Read;");
        break;
    case OpenMode::Exclusive:
        text = QStringLiteral("Mode=Share Deny Read|Share Deny Write;");
        break;
    case OpenMode::ReadWrite:
        break;
    }
    return text + QStringLiteral("Data Source=\"") + quoted + QLatin1Char('"');
}

bool CADODataBase::Fail(int code, const QString& description, int systemErrno)
{
    m_dwLastError = static_cast<std::uint32_t>(code);
    // A negative errno means the caller has none at hand, so the open connection's last system
    // error is used, or 0 without a connection.
    if (systemErrno < 0)
        systemErrno = m_pConnection ? sqlite3_system_errno(m_pConnection) : 0;
    // Extended codes keep the primary code in the low byte: SQLITE_IOERR_WRITE (778) & 0xFF is 10,
    // which is SQLITE_IOERR.
    switch (code & 0xFF) {
    case SQLITE_FULL:
        m_lastFault = platform::FileFault::DiskFull;
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        m_lastFault = platform::FileFault::Locked;
        break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        m_lastFault = platform::FileFault::WrongFormat;
        break;
    case SQLITE_READONLY:
        // EROFS separates a read-only file system from a read-only file.
        m_lastFault = systemErrno == EROFS ? platform::FileFault::ReadOnlyDisk : platform::FileFault::ReadOnlyFile;
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        m_lastFault = platform::FileFault::NoPermission;
        break;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        m_lastFault = systemErrno > 0 ? platform::FileFaultOfErrno(systemErrno) : platform::FileFault::Other;
        break;
    default:
        m_lastFault = platform::FileFault::Other;
        break;
    }
    m_strLastError = QStringLiteral("Connection String = ") + m_strConnection + QLatin1Char('\n') +
                     FormatDbError("CADODataBase", m_dwLastError,
                                   QString::fromUtf8(sqlite3_errstr(code)),
                                   QStringLiteral("sqlite3"), description);
    return false;
}

bool CADODataBase::Open(const QString& connectionString, const QString& userId,
                        const QString& password)
{
    (void)userId;  // a database file carries no user accounts
    (void)password;
    // Closing first means a failed Open leaves no connection from an earlier call; an empty
    // argument keeps m_strConnection, so a reopen uses the same file.
    Close();
    if (!connectionString.isEmpty())
        m_strConnection = connectionString;

    const ConnectionParts parts = ParseConnectionString(m_strConnection);
    if (parts.dataSource.isEmpty())
        return Fail(SQLITE_CANTOPEN, QStringLiteral("no Data Source in the connection string"));

    // Only a Mode of exactly "Read" opens read-only; the exclusive string contains "Share Deny
    // Write" and opens read/write. SQLITE_OPEN_CREATE is absent, so a missing file fails.
    const bool readOnly = parts.mode.compare(QLatin1String("Read"), Qt::CaseInsensitive) == 0;
    const bool exclusive = parts.mode.contains(QLatin1String("Share Deny Write"), Qt::CaseInsensitive);
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(parts.dataSource.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even on failure; its message and errno are taken
        // before it is closed, and sqlite3_close accepts a null handle.
        const QString description = db ? QString::fromUtf8(sqlite3_errmsg(db))
                                       : QString::fromUtf8(sqlite3_errstr(rc));
        const int systemErrno = db ? sqlite3_system_errno(db) : 0;
        sqlite3_close(db);
        return Fail(rc, description, systemErrno);
    }
    // With extended codes, later failures report e.g. SQLITE_IOERR_WRITE rather than SQLITE_IOERR;
    // the busy timeout retries a locked file for up to 2000 ms before SQLITE_BUSY is returned.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    m_pConnection = db;

    // Reading the schema proves that the file is a database at all.
    if (!Execute(QStringLiteral("select count(*) from sqlite_master")) ||
        (exclusive && !Execute(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")))) {
        // The check's failure is saved and put back around Close, so the caller reads why the file
        // was refused while GetState already reports 0.
        const QString error = m_strLastError;
        const std::uint32_t code = m_dwLastError;
        const platform::FileFault fault = m_lastFault;
        Close();
        m_strLastError = error;
        m_dwLastError = code;
        m_lastFault = fault;
        return false;
    }
    return true;
}

void CADODataBase::Close()
{
    if (m_pConnection) {
        sqlite3_close_v2(m_pConnection);
        m_pConnection = nullptr;
    }
}

int CADODataBase::GetState() const
{
    return m_pConnection ? 1 : 0;
}

bool CADODataBase::Execute(const QString& statement)
{
    return Execute(statement, {});
}

bool CADODataBase::Execute(const QString& statement, const std::vector<DbValue>& params)
{
    if (!m_pConnection)
        return Fail(SQLITE_MISUSE, QStringLiteral("the connection is not open"));

    const QByteArray utf8 = statement.toUtf8();
    const char* sql = utf8.constData();
    const char* end = sql + utf8.size();
    bool first = true;
    while (sql < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(m_pConnection, sql, int(end - sql), &stmt, &tail);
        if (rc != SQLITE_OK)
            return Fail(sqlite3_extended_errcode(m_pConnection),
                        QString::fromUtf8(sqlite3_errmsg(m_pConnection)));
        // Advancing before the null check keeps a trailing blank or ";" from being prepared again
        // forever.
        sql = tail;
        if (!stmt)  // only blanks or a lone ";" left
            continue;
        if (first) {
            // Values are bound to the first real statement only; any "?" in later statements stays
            // unbound, which SQLite treats as NULL.
            rc = BindDbValues(stmt, params);
            first = false;
            if (rc != SQLITE_OK) {
                const QString description = QString::fromUtf8(sqlite3_errmsg(m_pConnection));
                sqlite3_finalize(stmt);
                return Fail(rc, description);
            }
        }
        // Rows a statement yields are stepped over and discarded; Execute only reports success or
        // failure.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            // The code and message are read before sqlite3_finalize, so they describe the failed
            // step.
            const int code = sqlite3_extended_errcode(m_pConnection);
            const QString description = QString::fromUtf8(sqlite3_errmsg(m_pConnection));
            sqlite3_finalize(stmt);
            return Fail(code, description);
        }
        sqlite3_finalize(stmt);
    }
    return true;
}

bool CADODataBase::BeginTrans()
{
    // IMMEDIATE takes the write lock at once, so a conflicting writer is reported here, after the
    // busy timeout, rather than at the first write.
    return Execute(QStringLiteral("BEGIN IMMEDIATE"));
}

bool CADODataBase::CommitTrans()
{
    return Execute(QStringLiteral("COMMIT"));
}

bool CADODataBase::RollbackTrans()
{
    return Execute(QStringLiteral("ROLLBACK"));
}

bool CADODataBase::CopyTo(CADODataBase& target)
{
    if (!m_pConnection)
        return Fail(SQLITE_MISUSE, QStringLiteral("the connection is not open"));
    if (!target.m_pConnection)
        return Fail(SQLITE_MISUSE, QStringLiteral("the target connection is not open"));
    sqlite3_backup* backup = sqlite3_backup_init(target.m_pConnection, "main", m_pConnection, "main");
    if (!backup)
        return Fail(sqlite3_extended_errcode(target.m_pConnection),
                    QString::fromUtf8(sqlite3_errmsg(target.m_pConnection)));
    // With -1, every page is copied in one step. Finish is always called to free the backup, and a
    // failure of either call fails the copy. The failure is recorded on this object, not on
    // target.
    const int step = sqlite3_backup_step(backup, -1);
    const int rc = sqlite3_backup_finish(backup);
    // The copy fails writing the target: what the system said is the target connection's.
    if (step != SQLITE_DONE || rc != SQLITE_OK)
        return Fail(step != SQLITE_DONE ? step : rc,
                    QString::fromUtf8(sqlite3_errmsg(target.m_pConnection)), sqlite3_system_errno(target.m_pConnection));
    return true;
}
