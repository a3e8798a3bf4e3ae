#pragma once
// The outside effects that are not questions to the user: ending the program,
// the clock, the desktop "open" call and child processes. Each has a real
// implementation and can be replaced by a test.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <mutex>
#include <condition_variable>

// ---- Ending the program ----
class ExitSeam {
public:
    virtual ~ExitSeam() = default;
    // Ends the program at once; never returns.
    [[noreturn]] virtual void endProgram(int code) = 0;
};
class RealExit : public ExitSeam {
public:
    [[noreturn]] void endProgram(int code) override;
};
ExitSeam& Exit();
void setExit(ExitSeam* e);
[[noreturn]] void EndProgram(int code = 0);

// ---- Clock ----
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds for durations and time-outs.
    virtual qint64 monotonicMs() const = 0;
    // Wall-clock date and time.
    virtual QDateTime now() const = 0;
    // Seconds since midnight (the original runtime's Timer).
    virtual double timer() const;
    // Runs window events until done() holds or timeoutMs of this clock have passed
    // (timeoutMs < 0: no time-out). Returns done(). Does not spin the CPU: done() is
    // checked after each event, so it must turn true in an event (a worker thread reports
    // by a queued event); a wait for time alone passes the time as timeoutMs.
    virtual bool waitUntil(const std::function<bool()>& done, qint64 timeoutMs);
    // Blocks the calling worker thread until this clock reaches monotonicMs() >= t.
    // Worker threads (audio pacing) use it; never call it on the window thread.
    virtual void sleepUntilMs(qint64 t) = 0;
    // Interruptible form for workers that must also react to stop or pause: returns true
    // once monotonicMs() >= t, false as soon as woken() holds. Whoever makes woken() true
    // calls wakeSleepers() afterwards. woken() may run with the clock's lock held: it must
    // only read flags (atomics).
    // The default sleeps in slices of at most 10 ms of this clock.
    virtual bool sleepUntilMsOr(qint64 t, const std::function<bool()>& woken);
    virtual void wakeSleepers() {}
    // Runs fn once on context's thread after ms of this clock has passed (a job's pause or
    // poll, which must never wait in a loop). Nothing runs when context is gone by then.
    virtual void singleShot(qint64 ms, QObject* context, std::function<void()> fn);
};

class SystemClock : public Clock {
public:
    qint64 monotonicMs() const override;
    QDateTime now() const override;
    void sleepUntilMs(qint64 t) override;
    bool sleepUntilMsOr(qint64 t, const std::function<bool()>& woken) override;
    void wakeSleepers() override;

private:
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCv;
};

Clock& Clocks();
void setClock(Clock* c);

// ---- Desktop "open with the associated program" ----
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual bool openUrl(const QUrl& url) = 0;
};
class RealDesktop : public Desktop {
public:
    bool openUrl(const QUrl& url) override;
};
Desktop& DesktopSeam();
void setDesktop(Desktop* d);

// ---- Child processes ----
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts a program that outlives us (no waiting, no shell). false when it could not start.
    virtual bool startDetached(const QString& program, const QStringList& args, const QString& workDir) = 0;
};
class RealProcessLauncher : public ProcessLauncher {
public:
    bool startDetached(const QString& program, const QStringList& args, const QString& workDir) override;
};
ProcessLauncher& Processes();
void setProcesses(ProcessLauncher* p);

