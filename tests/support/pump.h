#pragma once
// Runs window events until a condition holds, for tests that wait on worker threads or
// sockets. The limit is real time and only guards against a hang: no test waits for time
// to pass.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "manualclock.h"

// Runs window events until done() holds; false once limitMs have passed without it.
// Sleeps between events; a short tick re-checks flags that worker threads set without
// posting an event.
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 20000)
{
    const QDeadlineTimer limit(limitMs);
    QTimer tick;
    tick.start(1);
    while (!done()) {
        if (limit.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs window events until done() holds, moving `clock` on by stepMs whenever mayStep() holds:
// the test's word that no real thread works but asleep on the clock, so none falls behind the
// test's time however slowly it runs. false as pumpUntil.
inline bool stepUntil(ManualClock& clock, const std::function<bool()>& mayStep, qint64 stepMs,
                      const std::function<bool()>& done, int limitMs = 20000)
{
    return pumpUntil(
        [&] {
            if (!done() && mayStep())
                clock.advance(stepMs);
            return done();
        },
        limitMs);
}

// The same, moving the clock whenever the worker threads that play on it (at least `threads`
// of them) are all asleep on it.
inline bool stepUntil(ManualClock& clock, int threads, qint64 stepMs, const std::function<bool()>& done,
                      int limitMs = 20000)
{
    return stepUntil(clock, [&] { return clock.threadsAsleep(threads); }, stepMs, done, limitMs);
}
