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
#include <poll.h>
#include <sys/syscall.h>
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
    static auto* h = new Handlers;
    return *h;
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

// The child processes held for the removal. A pid names a child only until it is reaped, and
// Qt may reap one at once (its way without pidfds, on kernels before 5.4 or in sandboxes that
// filter them) while it is still held here; so each is held by a pidfd, which names the
// process itself: a signal through it never reaches a process that got the pid since. Where
// the kernel gives no pidfd, the pid is held with the child's start time, and signalled only
// while the process of that pid is a child of this process that started at that time. A place
// is held, free, being filled or emptied, or taken over by the removal (as the file slots).
struct HeldChild {
    int pidfd;
    pid_t pid;
    unsigned long long start;
};
constexpr int kChildren = 64;
HeldChild g_children[kChildren];
std::atomic<int> g_childState[kChildren];

// What the removal reads of a process in /proc/<pid>/stat, by hand, as only async-signal-safe
// calls may be made there.
struct ProcStat {
    char state;               // 'Z' or 'X': it runs no more code
    pid_t parent;
    unsigned long long start; // clock ticks after boot
};

// False when pid names no process.
bool readStat(pid_t pid, ProcStat* out) noexcept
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
        return false;
    char stat[1024];
    const ssize_t got = ::read(fd, stat, sizeof stat);
    ::close(fd);
    // "pid (name) S ppid ...": the fields follow the last ')', as the name may hold one; the
    // start time is the 22nd field.
    ssize_t i = got - 1;
    while (i >= 0 && stat[i] != ')')
        --i;
    if (i < 0 || i + 2 >= got)
        return false;
    out->state = stat[i + 2];
    unsigned long long values[23] = {};
    int field = 3;
    for (ssize_t k = i + 3; k < got && field <= 22; ++k) {
        if (stat[k] == ' ')
            ++field;
        else if (stat[k] >= '0' && stat[k] <= '9')
            values[field] = values[field] * 10 + unsigned(stat[k] - '0');
    }
    if (field <= 22) // the start time not read whole
        return false;
    out->parent = pid_t(values[4]);
    out->start = values[21];
    return true;
}

// Whether the process now of the held child's pid (no pidfd) is that child: this process's
// child, started when it started.
bool sameChild(const HeldChild& child, const ProcStat& now) noexcept
{
    return now.parent == ::getpid() && now.start == child.start;
}

// Whether the held child runs no more code: gone, or a zombie its parent has not reaped yet
// (the program's event loop reaps its children, and it may not run again).
bool childGone(const HeldChild& child) noexcept
{
    if (child.pidfd >= 0) {
        pollfd ended = {child.pidfd, POLLIN, 0};
        return ::poll(&ended, 1, 0) != 0;
    }
    ProcStat now;
    return !readStat(child.pid, &now) || !sameChild(child, now) || now.state == 'Z' || now.state == 'X';
}

void killChild(const HeldChild& child) noexcept
{
    if (child.pidfd >= 0) {
        ::syscall(SYS_pidfd_send_signal, child.pidfd, SIGKILL, nullptr, 0);
        return;
    }
    ProcStat now;
    if (readStat(child.pid, &now) && sameChild(child, now))
        ::kill(child.pid, SIGKILL);
}

// Kills every held child and waits until each is gone (2 s at most), so that none of them
// makes a file after the run's files are removed.
void endChildren() noexcept
{
    int taken[kChildren];
    int count = 0;
    for (int i = 0; i < kChildren; ++i) {
        int expected = Held;
        if (g_childState[i].compare_exchange_strong(expected, Taken)) {
            killChild(g_children[i]);
            taken[count++] = i;
        }
    }
    for (int round = 0; round < 2000; ++round) {
        bool all = true;
        for (int i = 0; i < count && all; ++i)
            all = childGone(g_children[taken[i]]);
        if (all)
            return;
        const timespec ms = {0, 1000000};
        ::nanosleep(&ms, nullptr);
    }
}

// The pipe the first signal is written to, once the program's own end is installed.
std::atomic<int> g_endWrite{-1};

std::function<void(int)>& endFunction()
{
    static auto* end = new std::function<void(int)>;
    return *end;
}

std::function<void()>& beginFunction()
{
    static auto* begin = new std::function<void()>;
    return *begin;
}

// A held signal's begin was written to the pipe (as a 0, which no signal is).
std::atomic<bool> g_beginNoted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// When the first ending signal was noted (CLOCK_MONOTONIC, ms; 0: none yet): further ones
// within the grace time are noted only. The time itself marks the first, so a second signal
// taken on another thread at that moment never sees a first without its time.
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

// What a signal that ends the program does: noted for the program's own end (true), or the
// program ended at once.
bool noteOrEnd(int sig) noexcept
{
    const int fd = g_endWrite.load();
    if (fd >= 0) {
        const int saved = errno;
        const long long now = std::max(monotonicMs(), 1LL);
        long long first = 0;
        if (g_endNotedAtMs.compare_exchange_strong(first, now)) {
            const unsigned char byte = static_cast<unsigned char>(sig);
            const bool noted = ::write(fd, &byte, 1) == 1;
            errno = saved;
            if (noted)
                return true;
        } else if (now - first < kEndGraceMs) {
            errno = saved;
            return true; // the orderly end goes on
        }
    }
    writeCutNote();
    UnlinkSignalCleanupFiles();
    EndAsSignal(sig);
}

void onSignal(int sig) { noteOrEnd(sig); }

void (*g_stopRuns)() = nullptr;

// The StoppedAtProgramEnd alive, oldest first; on the window thread.
std::vector<const std::function<void()>*>& endStops()
{
    static auto* stops = new std::vector<const std::function<void()>*>;
    return *stops;
}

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

void InstallSignalEnd(std::function<void(int sig)> end, std::function<void()> begin)
{
    endFunction() = std::move(end);
    beginFunction() = std::move(begin);
    if (g_endWrite.load() >= 0)
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd = fds[0]] {
        unsigned char sig = 0;
        if (::read(fd, &sig, 1) != 1)
            return;
        if (sig == 0) {
            if (beginFunction())
                beginFunction()();
        } else if (endFunction()) {
            endFunction()(int(sig));
        }
    });
    g_endWrite.store(fds[1]);
    // The handlers stay from now on, whatever runs come and go.
    Handlers& h = handlers();
    const std::lock_guard guard(h.lock);
    if (h.live++ == 0)
        install();
}

void SetRunsStop(void (*stop)()) { g_stopRuns = stop; }

namespace {
bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

void StopLiveRuns()
{
    if (!onWindowThread())
        return;
    if (g_stopRuns)
        g_stopRuns();
    // Newest first; each leaves the list as it goes.
    while (!endStops().empty()) {
        const std::function<void()>* stop = endStops().back();
        endStops().pop_back();
        (*stop)();
    }
}

StoppedAtProgramEnd::StoppedAtProgramEnd(std::function<void()> stop) : m_stop(std::move(stop))
{
    if ((m_held = onWindowThread()))
        endStops().push_back(&m_stop);
}

StoppedAtProgramEnd::~StoppedAtProgramEnd()
{
    if (m_held)
        std::erase(endStops(), &m_stop);
}

void TakeHeldSignal(int sig) noexcept { noteOrEnd(sig); }

void NoteHeldSignal() noexcept
{
    const int fd = g_endWrite.load();
    if (fd < 0 || g_beginNoted.exchange(true))
        return;
    const int saved = errno;
    const unsigned char begin = 0;
    [[maybe_unused]] const ssize_t n = ::write(fd, &begin, 1);
    errno = saved;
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
    if (pid <= 0)
        return -1;
    // Held only while pid is this process's child: opened and read while it still lived (a
    // signal through the pidfd reaches it), its parent is this process. One Qt reaped already
    // has ended, and is not held.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    ProcStat stat;
    const bool ours = readStat(pid, &stat) && stat.parent == ::getpid() &&
                      (pidfd < 0 || ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) == 0);
    for (int i = 0; ours && i < kChildren; ++i) {
        int expected = Free;
        if (!g_childState[i].compare_exchange_strong(expected, Busy))
            continue;
        g_children[i] = {pidfd, pid, stat.start};
        g_childState[i].store(Held);
        return i;
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return -1;
}

void ForgetChild(int slot) noexcept
{
    if (slot < 0 || slot >= kChildren)
        return;
    int expected = Held;
    // A place the removal has taken over stays as it is: the program is ending.
    if (g_childState[slot].compare_exchange_strong(expected, Busy)) {
        if (g_children[slot].pidfd >= 0)
            ::close(g_children[slot].pidfd);
        g_children[slot] = {-1, 0, 0};
        g_childState[slot].store(Free);
    }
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
    const auto holdName = [&slot](const char* name, const std::function<bool()>& give) {
        slot = claimSlot(QByteArray(name));
        const bool named = give();
        if (!named && slot >= 0) {
            const int error = errno;
            releaseSlot(std::exchange(slot, -1));
            errno = error;
        }
        return named;
    };
    const int lock = CreateUnfinishedFile(folder, &path, {}, holdName);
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
