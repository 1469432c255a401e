// Files written whole or not at all, and what a killed save leaves for the next one to clear.
#include "platform/SaveFile.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testfiles::ReadAllOrMissing;

// Lists the folder's files, hidden ones included, sorted by name, so a save's leftovers show up
// and compare in a fixed order.
QStringList Entries(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A save killed after writing part of its bytes, as by kill -9: nothing of the process runs
// after it, so its temporary file stays.
void KilledSave(const QString &target)
{
    // The save runs in a forked child, so the SIGKILL ends only the child and the test process
    // goes on to inspect what was left.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // In the child, _exit(1) is reached only if open fails or the kill does not land; it skips the
    // child's copy of the test's destructors and exit handlers.
    if (pid == 0) {
        platform::SaveFile file(target);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("half of it");
            file.flush();
            ::kill(::getpid(), SIGKILL);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child that died by a signal proves the kill landed mid-save; an exit status of 1 from a
    // failed open fails the test here.
    ASSERT_TRUE(WIFSIGNALED(status));
}

}  // namespace

TEST(SaveFile, CommitReplacesTheTargetCancelAndErrorsLeaveIt)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("a.txt");
    {
        platform::SaveFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("one");
        // The target does not exist yet, so the bytes written so far must be held somewhere other
        // than the target.
        EXPECT_FALSE(QFile::exists(target)) << "nothing shows before the commit";
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(ReadAllOrMissing(target), "one");
    {
        platform::SaveFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("two");
        file.cancelWriting();
        // Once writing is cancelled, commit returns false and leaves the target untouched.
        EXPECT_FALSE(file.commit());
    }
    {
        platform::SaveFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("three");
        // Destroyed without a commit: as if cancelled.
    }
    EXPECT_EQ(ReadAllOrMissing(target), "one");
    // The cancelled save and the save destroyed without a commit both left no temporary file
    // behind.
    EXPECT_EQ(Entries(dir), QStringList{"a.txt"});
    platform::SaveFile nowhere(dir.filePath("no/such/folder/b.txt"));
    EXPECT_FALSE(nowhere.open(QIODevice::WriteOnly));
}

TEST(SaveFile, NewFilesTakeTheUsersModeReplacedOnesKeepTheirs)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("m.txt");
    // With umask 022, a new file gets 0666 & ~022 = 0644; the old mask is restored right after the
    // save.
    const mode_t before = ::umask(022);
    {
        platform::SaveFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        ASSERT_TRUE(file.commit());
    }
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The second save must keep this 0600 rather than reapply 0644 from the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    {
        platform::SaveFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("y");
        ASSERT_TRUE(file.commit());
    }
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SaveFile, TheNextSaveRemovesWhatAKilledOneLeft)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("r.txt");
    {
        platform::SaveFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
        ASSERT_TRUE(file.commit());
    }
    KilledSave(target);
    KilledSave(target);  // its own start clears the first one's leftover
    // Sorted by name, "r.txt" comes before "r.txt.kvtmp-…", so index 1 is the single leftover that
    // survives two killed saves.
    ASSERT_EQ(Entries(dir).size(), 2) << Entries(dir).join(' ').toStdString();
    EXPECT_TRUE(Entries(dir)[1].startsWith("r.txt.kvtmp-"));
    EXPECT_EQ(ReadAllOrMissing(target), "kept") << "a killed save never touches the target";
    // Near-miss names: another suffix, a short tail, another target, an extra extension. The next
    // save must leave all of them.
    const QStringList others = {"r.txt.backup", "r.txt.kvtmp-short", "s.txt.kvtmp-a1B2c3", "r.txt.kvtmp-a1B2c3.old"};
    for (const QString &name : others) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        platform::SaveFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("new");
        ASSERT_TRUE(file.commit());
    }
    // Expected after the save: the four near-misses plus the target, with the killed save's
    // temporary file gone.
    QStringList expected = others;
    expected << "r.txt";
    expected.sort();
    EXPECT_EQ(Entries(dir), expected);
    EXPECT_EQ(ReadAllOrMissing(target), "new");
}
