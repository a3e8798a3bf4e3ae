// The signal clean-up shared by every live run.
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// Writes text to a file of /proc (a user namespace's id maps); false when it is refused.
bool writeProc(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    const bool done = fd >= 0 && ::write(fd, text, std::strlen(text)) == ssize_t(std::strlen(text));
    if (fd >= 0)
        ::close(fd);
    return done;
}

// Makes pidfds unknown to this process and its children, as a sandbox that filters them does.
bool filterPidfds()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_send_signal, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0 &&
           ::syscall(SYS_pidfd_open, ::getpid(), 0) < 0 && errno == ENOSYS;
}

// What the pid namespace's first process found (its exit code).
enum Found { Right, HeldChildNotKept, NoSecondProcess, ReusedPidSignalled, LiveChildNotKilled, NoPidfdFilter, NoProc };
constexpr int kNoNamespaces = 100;

// Runs as the first process of a pid namespace of its own (its own /proc, so that pids are
// this namespace's): a held child ends and is reaped without being let go, as Qt's own way
// without pidfds reaps it; a new process then gets its pid (chosen, as only a namespace's
// owner may). The program's end never signals that process, and still kills a held child
// that lives.
int endAfterAReapedChild(bool withoutPidfds)
{
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return NoProc;
    if (withoutPidfds && !filterPidfds())
        return NoPidfdFilter;
    int go[2];
    if (::pipe(go) != 0)
        return NoSecondProcess;
    const pid_t ended = fork();
    if (ended == 0) {
        ::close(go[1]);
        char c;
        [[maybe_unused]] const ssize_t r = ::read(go[0], &c, 1);
        _exit(0);
    }
    if (HoldChild(ended) < 0)
        return HeldChildNotKept;
    ::close(go[1]);
    ::waitpid(ended, nullptr, 0);

    // The pid's next owner: the child of another process, as a process of another program.
    int told[2];
    if (::pipe(told) != 0)
        return NoSecondProcess;
    const pid_t other = fork();
    if (other == 0) {
        pid_t tid = ended;
        clone_args args = {};
        args.exit_signal = SIGCHLD;
        args.set_tid = reinterpret_cast<std::uintptr_t>(&tid);
        args.set_tid_size = 1;
        const long made = ::syscall(SYS_clone3, &args, sizeof args);
        if (made == 0)
            for (;;)
                ::pause();
        const char ok = made == ended ? 'y' : 'n';
        [[maybe_unused]] const ssize_t w = ::write(told[1], &ok, 1);
        for (;;)
            ::pause();
    }
    char ok = 'n';
    if (::read(told[0], &ok, 1) != 1 || ok != 'y')
        return NoSecondProcess;

    const pid_t lives = fork();
    if (lives == 0)
        for (;;)
            ::pause();
    if (HoldChild(lives) < 0)
        return HeldChildNotKept;

    UnlinkSignalCleanupFiles();
    // The end waits until each child it killed is gone, so the one that lived is waited for
    // at once; the pid's new owner still runs.
    int status = 0;
    if (::waitpid(lives, &status, WNOHANG) != lives || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return LiveChildNotKilled;
    if (::kill(ended, 0) != 0)
        return ReusedPidSignalled;
    char state[64] = {};
    const int fd = ::open(("/proc/" + std::to_string(ended) + "/stat").c_str(), O_RDONLY);
    const ssize_t got = fd >= 0 ? ::read(fd, state, sizeof state - 1) : -1;
    if (fd >= 0)
        ::close(fd);
    const char* paren = std::strrchr(state, ')');
    return got > 0 && paren && paren[2] != 'Z' ? Right : ReusedPidSignalled;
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

// A child that ended and was reaped before the end (as Qt reaps at once where it has no pidfds)
// is never signalled by the end, though a process of another program has its pid by then;
// with pidfds and without them (a sandbox that filters them). The pids are chosen in a pid
// namespace of the test's own.
TEST(SignalCleanup, TheEndNeverSignalsAProcessThatGotAReapedChildsPid)
{
    for (bool withoutPidfds : {false, true}) {
        SCOPED_TRACE(withoutPidfds ? "without pidfds" : "with pidfds");
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        const pid_t outer = fork();
        ASSERT_GE(outer, 0);
        if (outer == 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0)
                _exit(kNoNamespaces);
            const std::string uidMap = "0 " + std::to_string(uid) + " 1";
            const std::string gidMap = "0 " + std::to_string(gid) + " 1";
            if (!writeProc("/proc/self/uid_map", uidMap.c_str()) || !writeProc("/proc/self/setgroups", "deny") ||
                !writeProc("/proc/self/gid_map", gidMap.c_str()))
                _exit(kNoNamespaces);
            const pid_t first = fork();
            if (first == 0)
                _exit(endAfterAReapedChild(withoutPidfds));
            int status = 0;
            ::waitpid(first, &status, 0);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(outer, &status, 0), outer);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == kNoNamespaces)
            GTEST_SKIP() << "user and pid namespaces cannot be made here";
        EXPECT_EQ(WEXITSTATUS(status), Right) << "0 right, 1 held child not kept, 2 no process with its pid, "
                                                "3 that process signalled, 4 live child not killed, "
                                                "5 no pidfd filter, 6 no /proc";
    }
}
