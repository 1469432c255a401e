#include "platform/SaveFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <functional>
#include <mutex>

namespace platform {

namespace {

struct InjectedFault {
    std::mutex lock;
    bool active = false;
    SaveStep step = SaveStep::Create;
    int nth = 0;
    int err = 0;
    int seen[4] = {};
    std::function<void()> hook[4];
};

InjectedFault &Injected()
{
    static InjectedFault f;
    return f;
}

// Counts the step; true, with errno set, when a test made this time of it fail.
bool Fails(SaveStep step)
{
    InjectedFault &f = Injected();
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> g(f.lock);
        hook = f.hook[int(step)];
    }
    if (hook)
        hook();
    std::lock_guard<std::mutex> g(f.lock);
    const int time = f.seen[int(step)]++;
    if (!f.active || f.step != step || f.nth != time)
        return false;
    errno = f.err;
    return true;
}

// The longest suffix SQLite puts after a database file's name for its side files.
constexpr int kLongestSideSuffix = 8;  // "-journal"
constexpr int kRandomChars = 6;
// Bytes a cut name keeps for "~" and its hash.
constexpr int kHashMark = 9;

const char *const kSideFiles[] = {"-journal", "-wal", "-shm"};

// Where the bytes finally go: what a link points to, not the link.
QString ResolvedTarget(const QString &target)
{
    const QFileInfo info(target);
    return info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
}

long NameLimit(const QString &folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

// The first bytes of `name`, at most `room`, ending on a character boundary.
QByteArray CutName(const QByteArray &name, int room)
{
    int end = std::min<int>(room, int(name.size()));
    // A UTF-8 continuation byte (10xxxxxx) never starts a character.
    while (end > 0 && end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.left(end);
}

mode_t CurrentUmask()
{
    // Linux reports the mask without changing it; elsewhere it is set and put back at once.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Whether an existing file may be written by this process, as opening it in place would find:
// the permission bits, a read-only file system, a file being executed. The superuser passes
// where the system lets it. `err` is the refusal's errno.
bool MayWrite(const QByteArray &path, int &err)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    err = errno;
    return !(err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY);  // a folder, a pipe: the rename decides
}

}  // namespace

void InjectSaveFault(SaveStep step, int nth, int err)
{
    InjectedFault &f = Injected();
    std::lock_guard<std::mutex> g(f.lock);
    f.active = true;
    f.step = step;
    f.nth = nth;
    f.err = err;
    std::fill(std::begin(f.seen), std::end(f.seen), 0);
}

void ClearSaveFault()
{
    InjectedFault &f = Injected();
    std::lock_guard<std::mutex> g(f.lock);
    f.active = false;
    std::fill(std::begin(f.seen), std::end(f.seen), 0);
}

void SetSaveStepHook(SaveStep step, std::function<void()> hook)
{
    InjectedFault &f = Injected();
    std::lock_guard<std::mutex> g(f.lock);
    f.hook[int(step)] = std::move(hook);
}

int SaveStepsSeen(SaveStep step)
{
    InjectedFault &f = Injected();
    std::lock_guard<std::mutex> g(f.lock);
    return f.seen[int(step)];
}

FileFault FileFaultOfErrno(int err)
{
    switch (err) {
    case 0:
        return FileFault::None;
    case ENOENT:
    case ENOTDIR:
        return FileFault::Missing;
    case EISDIR:
        return FileFault::NotAFile;
    case EROFS:
        return FileFault::ReadOnlyDisk;
    case EACCES:
    case EPERM:
        return FileFault::NoPermission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileFault::DiskFull;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
        return FileFault::Locked;
    case ENAMETOOLONG:
        return FileFault::NameTooLong;
    default:
        return FileFault::Other;
    }
}

FileFault FileFaultOfDenied(const QString &path, int err)
{
    struct stat st {};
    if ((err == EACCES || err == EPERM) && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
        S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return FileFault::ReadOnlyFile;
    return FileFaultOfErrno(err);
}

QString SaveTempPrefix(const QString &target)
{
    const QFileInfo info(target);
    const QByteArray name = QFile::encodeName(info.fileName());
    const long limit = NameLimit(info.absolutePath());
    const int room = int(limit) - int(sizeof kSaveTempInfix - 1) - kRandomChars - kLongestSideSuffix;
    QByteArray stem = name;
    if (name.size() > room) {
        const QByteArray hash = QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(kHashMark - 1);
        stem = CutName(name, room - kHashMark) + '~' + hash;
    }
    return QFile::decodeName(stem) + QLatin1String(kSaveTempInfix);
}

void RemoveSaveLeftovers(const QString &target)
{
    const QFileInfo info(ResolvedTarget(target));
    const QRegularExpression ours(QStringLiteral("^") + QRegularExpression::escape(SaveTempPrefix(info.absoluteFilePath())) +
                                  QStringLiteral("[A-Za-z0-9]{6}(-journal|-wal|-shm)?$"));
    const QDir dir = info.absoluteDir();
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (ours.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

// ---- SaveTemp ----------------------------------------------------------------------------------

SaveTemp::SaveTemp(const QString &target) : m_target(target.isEmpty() ? QString() : ResolvedTarget(target)) {}

SaveTemp::~SaveTemp() { Discard(); }

bool SaveTemp::Create()
{
    Discard();
    m_error.clear();
    m_fault = FileFault::None;
    if (m_target.isEmpty()) {
        m_error = QStringLiteral("no file name");
        m_fault = FileFault::Missing;
        return false;
    }
    // A name the folder cannot hold is refused before anything is written beside it.
    const QFileInfo targetInfo(m_target);
    if (QFile::encodeName(targetInfo.fileName()).size() > NameLimit(targetInfo.absolutePath()))
        return Failed(QStringLiteral("the name is too long for its folder: ") + m_target, ENAMETOOLONG);
    const QByteArray target = QFile::encodeName(m_target);
    int denied = 0;
    if (QFileInfo::exists(m_target) && !MayWrite(target, denied)) {
        Failed(m_target + QStringLiteral(" may not be written"), denied);
        m_fault = FileFaultOfDenied(m_target, denied);
        return false;
    }
    RemoveSaveLeftovers(m_target);
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QString prefix = QFileInfo(m_target).absoluteDir().filePath(SaveTempPrefix(m_target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString candidate = prefix;
        for (int i = 0; i < kRandomChars; ++i)
            candidate += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
        const int fd = Fails(SaveStep::Create)
                           ? -1
                           : ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            m_path = candidate;
            return true;
        }
        if (errno != EEXIST)
            return Failed(QStringLiteral("cannot create a file beside ") + m_target, errno);
    }
    m_error = QStringLiteral("no free temporary name beside ") + m_target;
    m_fault = FileFault::Other;
    return false;
}

bool SaveTemp::Failed(const QString &what, int err)
{
    m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    m_fault = FileFaultOfErrno(err);
    return false;
}

bool SaveTemp::ReplaceTarget()
{
    if (m_path.isEmpty())
        return false;
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(m_target);
    // Whatever wrote the bytes (a stream, the database library, the workbook writer), they are
    // on the disk before the rename makes them the target: a power cut never leaves a short file
    // in the old one's place.
    const int written = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = written >= 0 && !Fails(SaveStep::Sync) && ::fsync(written) == 0;
    const int syncError = errno;
    if (written >= 0)
        ::close(written);
    if (!synced) {
        Failed(QStringLiteral("cannot sync ") + m_path, syncError);
        Discard();
        return false;
    }
    // A replaced file keeps its mode; a new one gets what any new file of the user's gets.
    struct stat old {};
    const mode_t mode = ::stat(to.constData(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (::chmod(from.constData(), mode) != 0 || Fails(SaveStep::Rename) ||
        std::rename(from.constData(), to.constData()) != 0) {
        Failed(QStringLiteral("cannot rename over ") + m_target, errno);
        Discard();
        return false;
    }
    m_path.clear();
    const QByteArray dir = QFile::encodeName(QFileInfo(m_target).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

void SaveTemp::Discard()
{
    if (m_path.isEmpty())
        return;
    QFile::remove(m_path);
    for (const char *side : kSideFiles)
        QFile::remove(m_path + QLatin1String(side));
    m_path.clear();
}

// ---- SaveFile ----------------------------------------------------------------------------------

SaveFile::SaveFile(const QString &target) : m_target(target), m_temp(target) {}

SaveFile::~SaveFile()
{
    if (!fileName().isEmpty())
        cancelWriting();
}

bool SaveFile::open(OpenMode mode)
{
    if (isOpen() || m_target.isEmpty())
        return false;
    m_fault = FileFault::None;
    if (!m_temp.Create()) {
        m_fault = m_temp.Fault();
        return false;
    }
    setFileName(m_temp.Path());
    m_bCancelled = false;
    if (!QFile::open((mode & ~ReadOnly) | WriteOnly | Truncate)) {
        m_fault = FileFaultOfErrno(errno);
        m_temp.Discard();
        setFileName(QString());
        return false;
    }
    return true;
}

bool SaveFile::commit()
{
    if (!isOpen() || m_bCancelled) {
        cancelWriting();
        return false;
    }
    errno = 0;
    bool ok = flush() && error() == NoError;
    if (ok)
        ok = ::fsync(handle()) == 0;
    if (!ok)
        m_fault = FileFaultOfErrno(errno ? errno : EIO);
    close();
    if (ok) {
        ok = m_temp.ReplaceTarget();
        if (!ok)
            m_fault = m_temp.Fault();
    }
    m_temp.Discard();
    setFileName(QString());
    return ok;
}

qint64 SaveFile::writeData(const char *data, qint64 len)
{
    // A write lost (a disk full for a moment): the caller is told, the writes after it go on.
    if (Fails(SaveStep::Write))
        return -1;
    return QFile::writeData(data, len);
}

void SaveFile::cancelWriting()
{
    m_bCancelled = true;
    if (isOpen())
        close();
    m_temp.Discard();
    setFileName(QString());
}

bool WriteWholeFile(const QString &path, const QByteArray &bytes, FileFault *fault)
{
    SaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok && file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        ok = false;
    }
    ok = ok && file.commit();
    if (fault)
        *fault = ok ? FileFault::None : file.Fault();
    return ok;
}

}  // namespace platform
