// The signal clean-up shared by every live run, and the start's removal of what runs and
// saves that were killed left behind.
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/signalcleanup.h"

namespace {
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

struct sigaction handlerOf(int sig)
{
    struct sigaction now = {};
    sigaction(sig, nullptr, &now);
    return now;
}
} // namespace

// Two runs overlap; the first ends. A signal then still removes the second run's files (in a
// forked child, which the signal ends), and the handlers go back as they were once both end.
TEST(SignalCleanup, TheFirstRunToEndLeavesTheOthersCleanUpArmed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString held = dir.filePath(QStringLiteral("held"));
    const QString forgotten = dir.filePath(QStringLiteral("forgotten"));
    touch(held);
    touch(forgotten);
    const struct sigaction before = handlerOf(SIGTERM);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto first = std::make_unique<SignalCleanup>();
        SignalCleanup second;
        first->add(forgotten);
        second.add(held);
        first.reset();
        raise(SIGTERM);
        _exit(0); // not reached when the handler ends the program
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM); // ended as the signal ends it
    EXPECT_FALSE(QFile::exists(held));
    EXPECT_TRUE(QFile::exists(forgotten)); // let go with the run that ended

    {
        auto first = std::make_unique<SignalCleanup>();
        SignalCleanup second;
        first.reset();
        EXPECT_NE(handlerOf(SIGTERM).sa_handler, before.sa_handler);
    }
    EXPECT_EQ(handlerOf(SIGTERM).sa_handler, before.sa_handler);
}

// A start removes the unfinished files of processes that are gone and the temporary files of
// cut-off saves of the program's own files; a live process's files and the user's stay.
TEST(SignalCleanup, AStartRemovesOnlyWhatGoneRunsAndSavesLeft)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    // A process that surely is gone: a child that has ended and was waited for.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const QString ours = UnfinishedFilePath(folder);
    const QString dead = folder + QStringLiteral(".quillory-part-%1-7").arg(gone);
    ASSERT_TRUE(IsUnfinishedFileName(QFileInfo(ours).fileName()));
    EXPECT_FALSE(QFileInfo(ours).fileName().contains(QLatin1String(".mp3")));
    EXPECT_FALSE(QFileInfo(ours).fileName().contains(QLatin1String(".wav")));
    const struct {
        QString name;
        bool stays;
    } files[] = {
        {QFileInfo(ours).fileName(), true},   // a live run's
        {QFileInfo(dead).fileName(), false},  // a killed run's
        {QStringLiteral("Song.mp3"), true},
        {QStringLiteral(".quillory-part-x"), true}, // not one of ours
        {QStringLiteral("MP3.mpd.tmp"), false},
        {QStringLiteral("cd.mpd.tmp"), false},
        {QStringLiteral("MWFolders.ini.tmp"), false},
        {QStringLiteral("notes.txt.tmp"), true},
        {QStringLiteral("MP3.mpd"), true},
    };
    for (const auto& f : files)
        touch(folder + f.name);
    QDir().mkpath(folder + QStringLiteral("Skins"));
    touch(folder + QStringLiteral("Skins/skinmain.ini.tmp"));

    EXPECT_EQ(RemoveLeftUnfinishedFiles(folder), 1);
    EXPECT_EQ(RemoveLeftSaveFiles(folder), 4);
    for (const auto& f : files)
        EXPECT_EQ(QFile::exists(folder + f.name), f.stays) << f.name.toStdString();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("Skins/skinmain.ini.tmp")));
}
