#pragma once
// Helpers shared by the CD tests: a recording audio output paced by the manual clock, and a
// clock the CD reader moves on itself. Waits for worker threads use pumpUntil.
#include "manualclock.h"
#include "pump.h"
#include "recordingsink.h"

#include <algorithm>
#include <functional>
#include <utility>

// A clock the reader moves on by itself: a failing drive read costs the drive's time (pass), and
// a sleep of the reader (before it asks the drive again, or looks for its device node) ends at
// its time. A step set with at() runs on the reader's thread once the clock reaches its time.
class DriveClock : public ManualClock {
public:
    void pass(qint64 ms)
    {
        advance(ms);
        if (m_step && monotonicMs() >= m_stepAt)
            std::exchange(m_step, nullptr)();
    }
    bool sleepUntilMsOr(qint64 t, const std::function<bool()>& woken) override
    {
        if (woken())
            return false;
        pass(std::max<qint64>(t - monotonicMs(), 0));
        return true;
    }
    void at(qint64 ms, std::function<void()> step)
    {
        m_stepAt = ms;
        m_step = std::move(step);
    }

private:
    qint64 m_stepAt = 0;
    std::function<void()> m_step;
};

