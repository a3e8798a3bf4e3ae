// Unfinished files: made exclusively and never through a link, locked while written, and
// removed by a start only when no live process holds them, whatever pid their name carries.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"
#include "platform/unfinishedfile.h"

namespace {
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A process that surely is gone: a child that has ended and was waited for.
pid_t goneProcess()
{
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    return gone;
}

// The names UnfinishedFilePath gives next in folder (it counts on from the one it gives now).
QStringList nextNames(const QString& folder, int count)
{
    const QString now = UnfinishedFilePath(folder);
    const qint64 serial = now.section(u'-', -1).toLongLong();
    const QString stem = now.left(now.lastIndexOf(u'-') + 1);
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << stem + QString::number(serial + i);
    return names;
}
} // namespace

// A live process holds its file's lock, so the file stays though its name names a process
// that is gone (a pid another namespace gives, say); once the holder ends it goes. A file no
// one holds goes though its name names a live process (a pid reused). Links, other names and
// other programs' temporary files stay.
TEST(UnfinishedFile, AStartRemovesExactlyTheFilesNoLiveProcessHolds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    const QString unseen = folder + QStringLiteral(".quillory-part-%1-7").arg(goneProcess());
    const QString reused = folder + QStringLiteral(".quillory-part-%1-8").arg(::getpid());
    const QString left = folder + QStringLiteral(".quillory-part-%1-9").arg(goneProcess());
    touch(unseen);
    touch(reused);
    touch(left);

    // The holder of the unseen pid's file: a child holding its lock until told to end.
    int ready[2], end[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(end), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(QFile::encodeName(unseen).constData(), O_RDWR | O_CLOEXEC);
        const char ok = fd >= 0 && ::flock(fd, LOCK_SH) == 0 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t w = ::write(ready[1], &ok, 1);
        char c;
        [[maybe_unused]] const ssize_t r = ::read(end[0], &c, 1);
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    QString ours;
    const int fd = CreateUnfinishedFile(folder, &ours);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(IsUnfinishedFileName(QFileInfo(ours).fileName()));
    EXPECT_FALSE(ours.contains(QLatin1String(".mp3")) || ours.contains(QLatin1String(".wav")));
    const QString target = folder + QStringLiteral("Song.mp3");
    touch(target);
    const QString link = folder + QStringLiteral(".quillory-part-1-1");
    ASSERT_TRUE(QFile::link(target, link));
    const QStringList others = {QStringLiteral(".quillory-part-x"), QStringLiteral("MP3.mpd.tmp"),
                                QStringLiteral("notes.ini.tmp")};
    for (const QString& name : others)
        touch(folder + name);

    EXPECT_EQ(RemoveLeftUnfinishedFiles(folder), 2);
    EXPECT_FALSE(QFileInfo::exists(reused));
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(unseen)); // its holder lives
    EXPECT_TRUE(QFileInfo::exists(ours));   // this process writes it
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    for (const QString& name : others)
        EXPECT_TRUE(QFileInfo::exists(folder + name)) << name.toStdString();

    // The holder ends (as a kill ends it): the kernel drops its lock, and the next start
    // removes the file. So does this process's own file once its writer lets go.
    ASSERT_EQ(::write(end[1], "x", 1), 1);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
    ::close(fd);
    EXPECT_EQ(RemoveLeftUnfinishedFiles(folder), 2);
    EXPECT_EQ(UnfinishedFilesIn(folder), QStringList{QFileInfo(link).fileName()});
    for (int p : {ready[0], ready[1], end[0], end[1]})
        ::close(p);
}

// A name taken, by a link planted there or by any file, is passed over: nothing is written
// through the link, and what was there stays.
TEST(UnfinishedFile, ANewFileIsNeverMadeThroughALinkOrOverAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    const QString victim = folder + QStringLiteral("victim");
    touch(victim);
    const QStringList taken = nextNames(folder, 3);
    ASSERT_TRUE(QFile::link(victim, taken[0]));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("nowhere"), taken[1])); // a link to no file yet
    touch(taken[2]);

    QString made;
    const int fd = CreateUnfinishedFile(folder, &made);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(taken.contains(made));
    EXPECT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(contents(made), "new");
    EXPECT_EQ(contents(victim), "x");
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("nowhere")));
    EXPECT_TRUE(QFileInfo(taken[0]).isSymLink());
    EXPECT_TRUE(QFileInfo(taken[1]).isSymLink());

    // A folder where no file can be made says why.
    EXPECT_LT(CreateUnfinishedFile(folder + QStringLiteral("gone/"), &made), 0);
    EXPECT_EQ(errno, ENOENT);
}

// Another copy's start-up clean-up, run at the instants of a file's making (after its open, and
// as it takes its name), never removes the file made: it has its lock before it has its name.
// On a file system without unnamed files the file is made by its name and locked after: a
// clean-up in between removes that one, which is let go for the next name.
TEST(UnfinishedFile, ACleanUpAtAnyInstantOfTheMakingNeverRemovesTheFileMade)
{
    for (bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed files" : "no unnamed files");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.path() + QLatin1Char('/');
        int opens = 0;
        int removedAtOpen = 0;
        int removedAtName = 0;
        const OpenCall open = [&](const char* path, int flags, int mode) {
            if (!unnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
                errno = EOPNOTSUPP;
                return -1;
            }
            const int fd = ::open(path, flags, mode);
            if (++opens == 1) // once: a clean-up after each open would take each name in turn
                removedAtOpen = RemoveLeftUnfinishedFiles(folder);
            return fd;
        };
        const NameCall naming = [&](const char*, const std::function<bool()>& give) {
            const bool named = give();
            removedAtName += RemoveLeftUnfinishedFiles(folder);
            return named;
        };
        QString made;
        const int fd = CreateUnfinishedFile(folder, &made, open, naming);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(removedAtName, 0);
        EXPECT_EQ(removedAtOpen, unnamedFiles ? 0 : 1) << "the named file is unlocked only until its lock";
        EXPECT_EQ(RemoveLeftUnfinishedFiles(folder), 0);
        EXPECT_EQ(::write(fd, "whole", 5), 5);
        EXPECT_EQ(contents(made), "whole");
        EXPECT_EQ(UnfinishedFilesIn(folder), QStringList{QFileInfo(made).fileName()});
        ::close(fd);
    }
}
