#pragma once
// A clock that moves only when told. waitUntil() advances it by autoStepMs per round of event
// processing (0 = never), so time-outs can be tested without sleeping.
#include <QDateTime>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/services.h"

class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(12, 0, 0)));
    qint64 monotonicMs() const override;
    QDateTime now() const override;
    bool waitUntil(const std::function<bool()>& done, qint64 timeoutMs) override;
    void sleepUntilMs(qint64 t) override;
    bool sleepUntilMsOr(qint64 t, const std::function<bool()>& woken) override;
    void wakeSleepers() override;
    void advance(qint64 ms);
    // Whether the threads that work on this clock are all asleep on it, each with its time
    // still ahead and nothing waking it, and there are at least `threads` of them: a thread
    // works on the clock from its first sleep on it until it ends. A test that moves the
    // clock only then never leaves a working thread behind its time.
    bool threadsAsleep(int threads) const;
    void setAutoStep(qint64 ms) { m_autoStep = ms; }
    // Fires once advance() reaches its time; with an auto step the time passes as the
    // event loop turns, so it fires from the event queue.
    void singleShot(qint64 ms, QObject* context, std::function<void()> fn) override;

private:
    struct Pending {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    void fireDue();
    // A thread asleep in sleepUntilMs or sleepUntilMsOr: until when, and what else wakes it.
    struct Sleeper {
        qint64 due;
        const std::function<bool()>* woken;
    };
    bool sleep(qint64 t, const std::function<bool()>* woken);
    std::vector<Pending> m_timers;
    std::vector<const Sleeper*> m_sleepers; // under m_mutex
    // How many live threads have slept on this clock; shared with the threads, which count
    // themselves out as they end.
    std::shared_ptr<std::atomic<int>> m_threads = std::make_shared<std::atomic<int>>(0);
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    qint64 m_ms = 0;
    QDateTime m_start;
    qint64 m_autoStep = 0;
};
