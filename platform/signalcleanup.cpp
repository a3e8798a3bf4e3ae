#include "platform/signalcleanup.h"

#include "platform/pathbytes.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ctime>
#include <mutex>
#include <sys/types.h>
#include <utility>
#include <unistd.h>

namespace {
// A slot is free, being filled or emptied by a run, or holds a path. The handler takes a
// held slot over before it reads it, so no slot is rewritten under it.
enum SlotState : int { Free, Busy, Held, Taken };
constexpr int kSlots = 128;
constexpr size_t kPathBytes = 4096;
char g_paths[kSlots][kPathBytes];
std::atomic<int> g_state[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

constexpr size_t kSignalCount = std::size(SignalCleanup::kSignals);

// The handlers are shared by every live SignalCleanup: installed by the first, put back by
// the last.
struct Handlers {
    std::mutex lock;
    int live = 0;
    struct sigaction before[kSignalCount] = {};
    bool installed[kSignalCount] = {};
    bool exitHooked = false;
};
Handlers& handlers()
{
    static Handlers h;
    return h;
}

int claimSlot(const QByteArray& path)
{
    if (path.isEmpty() || size_t(path.size()) >= kPathBytes)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!g_state[i].compare_exchange_strong(expected, Busy))
            continue;
        std::memcpy(g_paths[i], path.constData(), size_t(path.size()) + 1);
        g_state[i].store(Held);
        return i;
    }
    return -1;
}

void releaseSlot(int slot)
{
    int expected = Held;
    // A slot the handler has taken over stays as it is: the program is ending.
    if (g_state[slot].compare_exchange_strong(expected, Busy)) {
        g_paths[slot][0] = '\0';
        g_state[slot].store(Free);
    }
}

// The child processes held for the removal: a pid, or 0 where the place is free.
constexpr int kChildren = 64;
std::atomic<pid_t> g_children[kChildren];
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Whether pid runs no more code: it is gone, or a zombie its parent has not reaped yet (the
// program's event loop reaps its children, and it may not run again). Reads /proc by hand,
// as only async-signal-safe calls may be made here.
bool childGone(pid_t pid) noexcept
{
    char path[32] = "/proc/";
    char digits[16];
    int n = 0;
    for (pid_t v = pid; v > 0 && n < int(sizeof digits); v /= 10)
        digits[n++] = char('0' + v % 10);
    size_t at = 6;
    while (n > 0)
        path[at++] = digits[--n];
    std::memcpy(path + at, "/stat", 6);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || ::kill(pid, 0) != 0;
    char stat[512];
    const ssize_t got = ::read(fd, stat, sizeof stat);
    ::close(fd);
    // "pid (name) S ...": the state follows the last ')', as the name may hold one.
    for (ssize_t i = got - 1; i >= 0; --i)
        if (stat[i] == ')')
            return i + 2 < got && (stat[i + 2] == 'Z' || stat[i + 2] == 'X');
    return false;
}

// Kills every held child and waits until each is gone (2 s at most), so that none of them
// makes a file after the run's files are removed.
void endChildren() noexcept
{
    pid_t pids[kChildren];
    int count = 0;
    for (auto& child : g_children)
        if (const pid_t pid = child.load(); pid > 0 && ::kill(pid, SIGKILL) == 0)
            pids[count++] = pid;
    for (int round = 0; round < 2000; ++round) {
        bool all = true;
        for (int i = 0; i < count && all; ++i)
            all = childGone(pids[i]);
        if (all)
            return;
        const timespec ms = {0, 1000000};
        ::nanosleep(&ms, nullptr);
    }
}

// The pipe the first signal is written to, once the program's own end is installed.
std::atomic<int> g_endWrite{-1};
std::atomic<bool> g_endNoted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

std::function<void(int)>& endFunction()
{
    static std::function<void(int)> end;
    return end;
}

// When the first ending signal was noted (CLOCK_MONOTONIC, ms): further ones within the
// grace time are noted only.
std::atomic<long long> g_endNotedAtMs{0};
static_assert(std::atomic<long long>::is_always_lock_free);

long long monotonicMs() noexcept
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// The cut note: written by the at-once end, read without allocating.
constexpr size_t kCutNoteBytes = 8192;
char g_cutNote[kCutNoteBytes];
std::atomic<size_t> g_cutNoteLength{0};
std::atomic<int> g_cutNoteFd{-1};

void writeCutNote() noexcept
{
    const int fd = g_cutNoteFd.exchange(-1);
    const size_t length = g_cutNoteLength.load();
    if (fd < 0 || length == 0)
        return;
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, g_cutNote + done, length - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
}

void onSignal(int sig)
{
    const int fd = g_endWrite.load();
    if (fd >= 0) {
        const int saved = errno;
        if (!g_endNoted.exchange(true)) {
            g_endNotedAtMs.store(monotonicMs());
            const unsigned char byte = static_cast<unsigned char>(sig);
            const bool noted = ::write(fd, &byte, 1) == 1;
            errno = saved;
            if (noted)
                return;
        } else if (monotonicMs() - g_endNotedAtMs.load() < kEndGraceMs) {
            errno = saved;
            return; // the orderly end goes on
        }
    }
    writeCutNote();
    UnlinkSignalCleanupFiles();
    EndAsSignal(sig);
}

void (*g_stopRuns)() = nullptr;

// The runs were stopped by the program's own hook (AtProgramExit), which exit() runs first.
void onExit() { UnlinkSignalCleanupFiles(); }

void (*g_atProgramExit)() = nullptr;

void runAtProgramExit()
{
    if (void (*fn)() = std::exchange(g_atProgramExit, nullptr))
        fn();
}

bool isOurs(const struct sigaction& act)
{
    return !(act.sa_flags & SA_SIGINFO) && act.sa_handler == onSignal;
}

void install()
{
    Handlers& h = handlers();
    if (!h.exitHooked)
        h.exitHooked = std::atexit(onExit) == 0;
    for (size_t i = 0; i < kSignalCount; ++i) {
        h.installed[i] = false;
        if (sigaction(SignalCleanup::kSignals[i], nullptr, &h.before[i]) != 0)
            continue;
        if (!(h.before[i].sa_flags & SA_SIGINFO) && h.before[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction act = {};
        act.sa_handler = onSignal;
        sigemptyset(&act.sa_mask);
        for (int s : SignalCleanup::kSignals)
            sigaddset(&act.sa_mask, s); // one cleanup at a time
        h.installed[i] = sigaction(SignalCleanup::kSignals[i], &act, nullptr) == 0;
    }
}

void uninstall()
{
    Handlers& h = handlers();
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (!h.installed[i])
            continue;
        // A handler put in ours' place since (the disc writer's, while it writes) stays.
        struct sigaction now = {};
        if (sigaction(SignalCleanup::kSignals[i], nullptr, &now) == 0 && isOurs(now))
            sigaction(SignalCleanup::kSignals[i], &h.before[i], nullptr);
        h.installed[i] = false;
    }
}
} // namespace

void EndAsSignal(int sig) noexcept
{
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void InstallSignalEnd(std::function<void(int sig)> end)
{
    endFunction() = std::move(end);
    if (g_endWrite.load() >= 0)
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd = fds[0]] {
        unsigned char sig = 0;
        if (::read(fd, &sig, 1) == 1 && endFunction())
            endFunction()(int(sig));
    });
    g_endWrite.store(fds[1]);
    // The handlers stay from now on, whatever runs come and go.
    Handlers& h = handlers();
    const std::lock_guard guard(h.lock);
    if (h.live++ == 0)
        install();
}

void SetRunsStop(void (*stop)()) { g_stopRuns = stop; }

void StopLiveRuns()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (g_stopRuns && app && QThread::currentThread() == app->thread())
        g_stopRuns();
}

void SetCutNote(int fd, const QByteArray& text)
{
    const int before = g_cutNoteFd.exchange(-1);
    if (before >= 0 && before != fd)
        ::close(before);
    g_cutNoteLength.store(0);
    if (fd < 0)
        return;
    const size_t length = std::min(size_t(text.size()), kCutNoteBytes);
    std::memcpy(g_cutNote, text.constData(), length);
    g_cutNoteLength.store(length);
    g_cutNoteFd.store(fd);
}

void AtProgramExit(void (*fn)())
{
    static bool hooked = false;
    g_atProgramExit = fn;
    if (!hooked)
        hooked = std::atexit(runAtProgramExit) == 0;
}

int HoldChild(pid_t pid) noexcept
{
    for (int i = 0; pid > 0 && i < kChildren; ++i) {
        pid_t expected = 0;
        if (g_children[i].compare_exchange_strong(expected, pid))
            return i;
    }
    return -1;
}

void ForgetChild(int slot) noexcept
{
    if (slot >= 0 && slot < kChildren)
        g_children[slot].store(0);
}

void UnlinkSignalCleanupFiles() noexcept
{
    endChildren();
    for (int i = 0; i < kSlots; ++i) {
        int expected = Held;
        if (g_state[i].compare_exchange_strong(expected, Taken))
            unlink(g_paths[i]);
    }
}

SignalCleanup::SignalCleanup()
{
    Handlers& h = handlers();
    const std::lock_guard guard(h.lock);
    if (h.live++ == 0)
        install();
}

SignalCleanup::~SignalCleanup()
{
    for (const Held& held : m_held)
        letGo(held);
    Handlers& h = handlers();
    const std::lock_guard guard(h.lock);
    if (--h.live == 0)
        uninstall();
}

bool SignalCleanup::add(const QString& path)
{
    const int slot = claimSlot(EncodePath(path));
    if (slot < 0)
        return false;
    // Another run's unfinished file is held as its maker holds it, so no start removes it
    // while this run still uses it.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const int lock = IsUnfinishedFileName(path.mid(slash + 1)) ? HoldUnfinishedFile(path) : -1;
    m_held.push_back({path, slot, lock});
    return true;
}

QString SignalCleanup::addNew(const QString& folder)
{
    // Each name is held before its file is made, so a signal never comes between the two.
    int slot = -1;
    QString path;
    const int lock = CreateUnfinishedFile(folder, &path, [&slot](const char* name, int flags, int mode) {
        slot = claimSlot(QByteArray(name));
        const int fd = ::open(name, flags, mode);
        if (fd < 0 && slot >= 0) {
            const int error = errno;
            releaseSlot(std::exchange(slot, -1));
            errno = error;
        }
        return fd;
    });
    if (lock < 0) {
        path = UnfinishedFilePath(folder);
        slot = claimSlot(EncodePath(path));
    }
    // Held for its lock even when the table has no room for it.
    m_held.push_back({path, slot, lock});
    return path;
}

void SignalCleanup::letGo(const Held& held)
{
    if (held.slot >= 0)
        releaseSlot(held.slot);
    if (held.lock >= 0)
        ::close(held.lock);
}

void SignalCleanup::forget(const QString& path)
{
    for (auto it = m_held.begin(); it != m_held.end(); ++it) {
        if (it->path == path) {
            letGo(*it);
            m_held.erase(it);
            return;
        }
    }
}
