// The signal clean-up shared by every live run.
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/childprocess.h"
#include "platform/signalcleanup.h"
#include "pump.h"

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

// An encoder started but not yet at the open of its output (a slow machine) is ended by the
// removal of the run's files, so it never makes its output again after them. The child here
// makes its output only once told to through a pipe, and is told so after the removal.
TEST(SignalCleanup, TheRemovalEndsTheRunsChildrenBeforeTheyMakeTheirFilesAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString go = dir.filePath(QStringLiteral("go"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(go).constData(), 0600), 0);
    SignalCleanup run;
    const QString part = run.addNew(dir.path() + QLatin1Char('/'));
    ASSERT_TRUE(QFile::exists(part));
    auto child = ChildProcesses().create();
    ASSERT_TRUE(child->start(QStringLiteral("/bin/sh"),
                             {QStringLiteral("-c"), QStringLiteral("read x < \"$0\"; echo made > \"$1\""), go, part}));

    UnlinkSignalCleanupFiles();
    EXPECT_FALSE(QFile::exists(part));
    // Told to go now (read and write, so the open never waits for a reader): a child that
    // still lived would make its output.
    const int fd = ::open(QFile::encodeName(go).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "go\n", 3), 3);
    EXPECT_TRUE(pumpUntil([&] { return child->finished(); }));
    ::close(fd);
    EXPECT_NE(child->exitCode(), 0) << "it was killed";
    EXPECT_FALSE(QFile::exists(part)) << "made again after the removal";
}
