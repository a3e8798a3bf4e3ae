#include "manualclock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <algorithm>

#include "platform/forms.h"

ManualClock::ManualClock(QDateTime start) : m_start(std::move(start)) {}
// Simulates time that moves only when advance() is called. m_ms holds the elapsed milliseconds
// under m_mutex. advance() wakes threads blocked in sleep() through m_cv and queues due timers
// onto their context's event loop. sleep() counts each thread once per clock through a
// thread_local record, so threadsAsleep() can tell a test when every worker is blocked waiting for
// time. waitUntil() runs the event loop and, with an auto step, moves time forward each round.
qint64 ManualClock::monotonicMs() const
{
    std::lock_guard lk(m_mutex);
    return m_ms;
}
QDateTime ManualClock::now() const
{
    std::lock_guard lk(m_mutex);
    // Wall time is the start plus the elapsed manual milliseconds.
    return m_start.addMSecs(m_ms);
}
void ManualClock::advance(qint64 ms)
{
    {
        std::lock_guard lk(m_mutex);
        m_ms += ms;
    }
    // Sleepers recheck their condition under the lock, so notifying after the lock is released is
    // enough.
    m_cv.notify_all();
    fireDue();
}
void ManualClock::singleShot(qint64 ms, QObject* context, std::function<void()> fn)
{
    // A zero or negative delay is queued straight away and never stored, so it runs even if time
    // never moves.
    if (ms <= 0) { // no time has to pass: it runs as the event loop turns
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
        return;
    }
    qint64 due = 0;
    {
        std::lock_guard lk(m_mutex);
        due = m_ms + std::max<qint64>(ms, 0);
        m_timers.push_back({due, context, std::move(fn)});
    }
    // With an auto step, a queued call moves the clock exactly to due when the event loop turns:
    // m_ms 100 with ms 500 gives due 600, so advance(500). If the clock has already passed due,
    // only fireDue runs.
    if (m_autoStep > 0)
        QMetaObject::invokeMethod(
            context,
            [this, due] {
                const qint64 left = due - monotonicMs();
                if (left > 0)
                    advance(left);
                else
                    fireDue();
            },
            Qt::QueuedConnection);
}
void ManualClock::fireDue()
{
    std::vector<Pending> due;
    {
        std::lock_guard lk(m_mutex);
        // stable_partition keeps both groups in insertion order, so timers that fall due together
        // run in the order they were set.
        auto it = std::stable_partition(m_timers.begin(), m_timers.end(),
                                        [this](const Pending& p) { return p.due > m_ms; });
        due.assign(std::make_move_iterator(it), std::make_move_iterator(m_timers.end()));
        m_timers.erase(it, m_timers.end());
    }
    // Timers are invoked after the lock is released; a timer whose context is gone is dropped.
    for (Pending& p : due)
        if (p.context)
            QMetaObject::invokeMethod(p.context, std::move(p.fn), Qt::QueuedConnection);
}
void ManualClock::sleepUntilMs(qint64 t) { sleep(t, nullptr); }
bool ManualClock::sleepUntilMsOr(qint64 t, const std::function<bool()>& woken) { return sleep(t, &woken); }
bool ManualClock::sleep(qint64 t, const std::function<bool()>* woken)
{
    // The thread counts itself among this clock's threads at its first sleep, and out as it ends.
    struct Counted {
        std::vector<std::shared_ptr<std::atomic<int>>> clocks;
        ~Counted()
        {
            for (const auto& c : clocks)
                --*c;
        }
    };
    // At thread exit the destructor decrements the counter of every clock the thread slept on; the
    // shared_ptr keeps a counter alive even after its clock is destroyed.
    thread_local Counted counted;
    if (std::find(counted.clocks.begin(), counted.clocks.end(), m_threads) == counted.clocks.end()) {
        ++*m_threads;
        counted.clocks.push_back(m_threads);
    }
    std::unique_lock lk(m_mutex);
    const Sleeper me{t, woken};
    // The Sleeper lives on this stack frame, and it is removed before sleep() returns.
    m_sleepers.push_back(&me);
    // woken is evaluated under m_mutex, and it is rechecked only on a notify (from advance or
    // wakeSleepers).
    m_cv.wait(lk, [&] { return m_ms >= t || (woken && (*woken)()); });
    m_sleepers.erase(std::find(m_sleepers.begin(), m_sleepers.end(), &me));
    // Returns true only when the time is reached, and false when woken earlier.
    return m_ms >= t;
}
bool ManualClock::threadsAsleep(int threads) const
{
    std::lock_guard lk(m_mutex);
    int asleep = 0;
    for (const Sleeper* s : m_sleepers)
        if (s->due > m_ms && !(s->woken && (*s->woken)()))
            ++asleep;
    const int known = m_threads->load();
    // Both conditions must hold: with threads 2, known 2 and asleep 1, the result is false.
    return known >= threads && asleep >= known;
}
void ManualClock::wakeSleepers()
{
    std::lock_guard lk(m_mutex);
    m_cv.notify_all();
}
bool ManualClock::waitUntil(const std::function<bool()>& done, qint64 timeoutMs)
{
    NestedLoopScope nested;
    // The deadline is measured on this clock, so it passes only as the clock advances; a negative
    // timeout sets no deadline.
    const qint64 deadline = timeoutMs < 0 ? -1 : monotonicMs() + timeoutMs;
    while (!done()) {
        if (deadline >= 0 && monotonicMs() >= deadline)
            return done();
        // Waits at most 5 ms of real time for events.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 5);
        if (m_autoStep > 0 && !done())
            advance(m_autoStep);
    }
    return true;
}
