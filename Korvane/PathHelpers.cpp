/*
 * Finds the program directory, cuts and creates paths, deletes directory trees and converts text
 * between QString and byte encodings. The program directory comes from /proc/self/exe and is
 * computed once, unless SetProgramDir has stored an override under a mutex. Deleting first passes
 * the path through SafeTreeRoot, which only accepts real directories strictly inside the program
 * directory. RemoveContents then walks the tree through open descriptors and never follows links.
 * Byte conversions run one iconv pass, and a callback decides what replaces input the codec
 * rejects.
 */
#include "PathHelpers.h"
#include "platform/GbkCodec.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards g_programDirOverride, which GetProgramDir reads and SetProgramDir writes, possibly from
// different threads.
QMutex g_dirMutex;
QString g_programDirOverride;

QString ExecutableDir()
{
    char buf[PATH_MAX];
    // readlink does not add a terminating NUL, so the length n is passed on explicitly; n equal to
    // the buffer size may mean the name was cut, and that case is rejected.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || size_t(n) >= sizeof buf)
        return QString();  // unreadable or cut: refuse rather than guess
    const QString exe = QString::fromLocal8Bit(buf, n);
    const qsizetype slash = exe.lastIndexOf(u'/');
    // An executable directly under "/" has its slash at index 0, which also gives an empty answer.
    return slash <= 0 ? QString() : exe.left(slash);
}

bool IsDirectory(const QString &path)
{
    struct stat st;
    // stat follows links, so a link to a directory counts as a directory here, while Exists uses
    // lstat and counts even a dangling link.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool MakeDir(const QString &path)
{
    // EEXIST counts as success even when a file stands there, so EnsureDirectory checks
    // IsDirectory after calling this.
    return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0 || errno == EEXIST;
}

// Removes everything inside the open directory `dirFd` without following symbolic links: every
// descent goes through openat(O_NOFOLLOW), so a link swapped in meanwhile is never entered.
// Returns false when something could not be removed (it is skipped, the rest goes on).
bool RemoveContents(int dirFd, int depth)
{
    // Below 256 levels the walk stops and reports failure, leaving that subtree in place.
    if (depth > 256)
        return false;
    // fdopendir takes over the descriptor it is given and closedir closes it; the duplicate keeps
    // dirFd open for the *at calls, and the caller closes dirFd.
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return false;
    DIR *d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return false;
    }
    bool ok = true;
    while (dirent *e = ::readdir(d)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat st;
        // With AT_SYMLINK_NOFOLLOW a link is examined as itself, so a link to a directory goes to
        // the plain unlinkat below and only the link is removed.
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                ok = false;
                continue;
            }
            if (!RemoveContents(sub, depth + 1))
                ok = false;
            ::close(sub);
            // Removes the emptied directory; this fails if anything inside could not be removed.
            if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(dirFd, name, 0) != 0) {
            ok = false;
        }
    }
    ::closedir(d);
    return ok;
}

// The absolute, link-free form of `path` when it names a real directory (not a link to one)
// strictly inside the program directory; empty otherwise.
QString SafeTreeRoot(const QString &path)
{
    if (path.trimmed().isEmpty())
        return QString();
    const QString programDir = GetProgramDir();
    if (programDir.isEmpty())
        return QString();
    const QString programCanon = QFileInfo(programDir).canonicalFilePath();
    // A relative path is resolved against the program directory, and an absolute one stays as it
    // is; cleanPath folds away "." and ".." segments.
    const QFileInfo fi(QDir::cleanPath(QDir(programDir).absoluteFilePath(path)));
    if (programCanon.isEmpty() || fi.isSymLink() || !fi.isDir())
        return QString();
    // Only the parent is canonicalized and the last component is kept as written, so a link in
    // that last position is never resolved into the result.
    const QString parentCanon = QFileInfo(fi.absolutePath()).canonicalFilePath();
    if (parentCanon.isEmpty() || fi.fileName().isEmpty() || fi.fileName() == u".."
        || fi.fileName() == u".")
        return QString();
    const QString canon = parentCanon + u'/' + fi.fileName();
    // Requiring the trailing '/' means strictly inside: with program directory /opt/k, "data/x"
    // gives /opt/k/data/x and passes, while "." cleans to /opt/k and ".." to /opt, and both fail.
    if (!canon.startsWith(programCanon + u'/'))
        return QString();
    return canon;
}

// One iconv pass; bytes it cannot take are replaced through `onBad`, which returns how many
// input bytes to skip.
template <typename OnBad>
std::string Iconv(const char *to, const char *from, const std::string &in, OnBad onBad)
{
    iconv_t cd = ::iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::string();
    std::string out;
    // Starts with room for four output bytes per input byte plus 16; each E2BIG doubles the
    // buffer.
    out.resize(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    while (srcLeft > 0) {
        // dst is rebuilt from `used` on every pass because a resize may have moved the buffer.
        char *dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        const size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        // A result other than -1 means iconv converted everything that was left.
        if (r != size_t(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {  // EILSEQ or EINVAL (cut sequence at the end)
            // Clamping to srcLeft keeps a callback from skipping past the end of the input; the
            // reset call that follows clears any shift state before conversion resumes.
            const size_t skip = std::min(srcLeft, onBad(out, used, src, srcLeft));
            src += skip;
            srcLeft -= skip;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    out.resize(used);
    return out;
}

size_t Utf8SequenceLength(unsigned char lead)
{
    // The lead byte sets the character's length, for example 0xE4 gives 3; a continuation byte or
    // an invalid lead gives 1, so every skip moves forward.
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

void PutAt(std::string &out, size_t &used, const char *bytes, size_t n)
{
    // Grows the buffer with 16 bytes to spare, then writes at `used` and moves it past the copied
    // bytes.
    if (out.size() < used + n)
        out.resize(used + n + 16);
    std::copy(bytes, bytes + n, out.data() + used);
    used += n;
}

}

// ---- Program directory ----------------------------------------------------------------------

QString GetProgramDir()
{
    {
        QMutexLocker lock(&g_dirMutex);
        if (!g_programDirOverride.isEmpty())
            return g_programDirOverride;
    }
    // A static local is initialized once and thread-safely, so an unreadable executable path stays
    // empty for the rest of the run.
    static const QString dir = ExecutableDir();
    return dir;
}

void SetProgramDir(const QString &dir)
{
    QString d = dir;
    // Trailing slashes are stripped but a lone "/" is kept: "/opt/k//" becomes "/opt/k".
    while (d.size() > 1 && d.endsWith(u'/'))
        d.chop(1);
    QMutexLocker lock(&g_dirMutex);
    g_programDirOverride = d;
}

QString GetModulePath(const QString &relative)
{
    QString rel = relative;
    rel.replace(u'\\', u'/');
    return GetProgramDir() + u'/' + rel;
}

QString GetHistoryDataDir()
{
    const QString dir = GetProgramDir();
    if (dir.isEmpty())
        return QString();
    const QString history = dir + QStringLiteral("/ScopeData/History");
    if (!IsDirectory(history) && !MakeDirectoryRecursive(history))
        return QString();
    return history;
}

// ---- Cutting paths ------------------------------------------------------------------------

QString GetParentDirectory(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    // A trailing '/' is added first so exactly one is chopped: "/a/b" and "/a/b/" both become
    // "/a/b" and then "/a"; "a" comes back as "a", and "/a" cuts at index 0 to give "".
    path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.left(slash);
}

QString GetDirectoryOfPath(const QString &path)
{
    // lastIndexOf gives -1 for a missing separator, so max picks whichever separator comes later.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? QString() : path.left(cut);
}

// ---- Directory trees ----------------------------------------------------------------------

bool CreateDirectoryTree(const QString &path)
{
    // For "/a/b/c" the slash at 0 is skipped, then "/a" and "/a/b" are handled; "c" has no '/'
    // after it and is not created.
    qsizetype from = path.startsWith(u'/') ? 1 : 0;
    for (qsizetype slash = path.indexOf(u'/', from); slash >= 0;
         slash = path.indexOf(u'/', slash + 1)) {
        // A slash found right at `from` ends an empty component, as in "//" or the '/' that
        // follows a leading one.
        if (slash == from) {  // "//": an empty component names nothing new
            from = slash + 1;
            continue;
        }
        const QString prefix = path.left(slash);
        from = slash + 1;
        if (!Exists(prefix)) {
            if (!MakeDir(prefix))
                return false;
        } else if (!IsDirectory(prefix)) {
            return false;
        }
    }
    return true;
}

bool EnsureDirectory(QString path)
{
    path = path.trimmed();
    if (path.isEmpty())
        return false;
    path.replace(u'\\', u'/');
    // An existing entry answers only whether it is a directory.
    if (Exists(path))
        return IsDirectory(path);
    // Shortest prefix first, each missing one created.
    std::vector<QString> chain{path};
    // "a/b/c" gives the chain {a/b/c, a/b, a}; splitting stops once the only '/' left is at index
    // 0, so "/x" is never cut down to "".
    for (QString p = path; p.lastIndexOf(u'/') > 0;) {
        p = p.left(p.lastIndexOf(u'/'));
        chain.push_back(p);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it->isEmpty() || IsDirectory(*it))
            continue;
        // MakeDir accepts EEXIST, so IsDirectory confirms that a directory now stands there.
        if (!MakeDir(*it) || !IsDirectory(*it))
            return false;
    }
    return true;
}

bool MakeDirectoryRecursive(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (path.isEmpty() || slash < 0)
        return false;
    if (IsDirectory(path))
        return true;
    if (slash > 0)
        MakeDirectoryRecursive(path.left(slash));
    return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0;
}

namespace {

// Removes the contents of a directory that passed SafeTreeRoot.
bool RemoveTreeContents(const QString &root)
{
    // O_NOFOLLOW also refuses a root that was turned into a link after SafeTreeRoot checked it.
    const int fd = ::open(QFile::encodeName(root).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = RemoveContents(fd, 0);
    ::close(fd);
    return ok;
}

}

bool EmptyDirectory(const QString &path)
{
    const QString root = SafeTreeRoot(path);
    return !root.isEmpty() && RemoveTreeContents(root);
}

bool DeleteDirectoryTree(const QString &path)
{
    const QString root = SafeTreeRoot(path);
    if (root.isEmpty())
        return false;
    // rmdir only succeeds when everything inside is gone, so its result covers anything that was
    // skipped.
    RemoveTreeContents(root);  // what cannot go is skipped; rmdir then tells
    return ::rmdir(QFile::encodeName(root).constData()) == 0;
}

// ---- Text conversions ---------------------------------------------------------------------

std::string WideToUtf8(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text).toStdString() : std::string();
}

std::string CStringToUtf8(const QString &text)
{
    return text.toStdString();
}

std::string CStringToAnsi(const QString &text)
{
    const std::string utf8 = text.toStdString();
    // One '?' replaces a whole rejected character: the callback skips its full UTF-8 length, so a
    // 3-byte character yields one '?' and not three.
    return Iconv(platform::GbkCodecName(), "UTF-8", utf8,
                 [](std::string &out, size_t &used, const char *src, size_t) {
                     PutAt(out, used, "?", 1);
                     return Utf8SequenceLength(static_cast<unsigned char>(*src));
                 });
}

QString AnsiToCString(const std::string &ansi)
{
    const std::string utf8 =
        Iconv("UTF-8", platform::GbkCodecName(), ansi, [](std::string &out, size_t &used, const char *, size_t) {
            // Each rejected byte becomes the 3-byte UTF-8 encoding of U+FFFD and is skipped on its
            // own.
            PutAt(out, used, "\xEF\xBF\xBD", 3);
            return size_t(1);
        });
    return QString::fromStdString(utf8);
}

QString Utf8ToCString(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

std::wstring Utf8ToWide(const std::string &utf8)
{
    return QString::fromStdString(utf8).toStdWString();
}

int LeadingInt(const QString &text)
{
    // Characters outside Latin-1 become '?' and end the number; strtol skips leading blanks and
    // reads a sign. Where long is wider than int, the clamp maps "99999999999" to INT_MAX; "12abc"
    // gives 12.
    const long value = std::strtol(text.toLatin1().constData(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// ---- Others -------------------------------------------------------------------------------

std::vector<QString> SplitUpperWords(const QString &text)
{
    std::vector<QString> words;
    for (const QString &w : text.split(u' ', Qt::SkipEmptyParts))
        words.push_back(w.toUpper());
    return words;
}

void CopyTextToClipboard(const QString &text)
{
    // With only a QCoreApplication, or no application at all, the cast fails and nothing is
    // copied.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    if (QClipboard *cb = QGuiApplication::clipboard())
        cb->setText(text);
}
