#pragma once
// The live runs of the program, owned in one place. A job is held here from its start
// (Job::begin) to its end (Job::finish, or the job going first). Every way the program ends (a
// signal, the session's end, a lost display, exit(), the main window's exit) asks for
// StopLiveRuns (platform/signalcleanup.h) before any file of a run is removed and before the
// kept saves are tried again (the program's end tries them once before, as a write's stop
// waits for its drive); the first job held installs stopAll there. Each live run then stops
// as its Abort does, at once (Job::stopNow): its decoder thread joined, its encoders ended,
// what it finished kept under its name, what it left half made removed; then its owner keeps
// what it records of it (LiveRun::setAtProgramEnd: a rip's songs and playlist saved). Its
// signals are blocked first: no window hears of it, as a window's work at the end may need
// what exit() has destroyed (the toolkit's fonts), and nobody watches.
//
// What the runs hold on other threads and in other processes, and so what stopAll ends:
// - RipEncodeJob: the CD reader's thread (controls/acd.h: stopped, never waited for, as a
//   drive may retry a sector for long; it writes only into the WAV already open, which is
//   removed) and up to one lame a spare core (killed; platform/signalcleanup.h waits for them).
// - Mp3ToWavJob, also a burn's preparation: the decoder's thread and its WAV writer's thread
//   (controls/mp3play.h: joined, so neither makes its WAV again after the removal).
// - WavToMp3Job: one lame (killed).
// - BurnCdJob: its Mp3ToWavJob (held and stopped on its own) and the disc writer's thread
//   (controls/acdwrite.h), cancelled and waited for until the drive is idle; a signal during
//   the write is held by the writer until then, and then taken by the program's end.
// - MusicMoveJob: nothing beyond the window thread.
//
// The program-wide run flags (core/runflags.h) read the registry: ConversionRunning is 1
// while a run of a kind other than RunKind::Other is held; an abort flag is the abort flag of
// the live run of its kind; ProgressPercent is the percent the newest live decode or burn
// told. A run's flag and percent are kept as it leaves, for the flags to read until the next
// run of its kind.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/runflags.h"

// A run the registry holds (every Job is one); it leaves the registry as it goes.
class LiveRun {
public:
    explicit LiveRun(RunKind kind = RunKind::Other) : m_kind(kind) {}
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;
    virtual ~LiveRun();
    // Ends the run at once (Job::stopNow).
    virtual void stopNow() = 0;
    RunKind runKind() const { return m_kind; }
    // The run's abort flag, what RipAbort, EncodeAbort, DecodeAbort or BurnAbort reads while
    // it lives: 0 from its start, -1 once it is asked to stop (by its Abort, by anyone
    // writing -1 to the flag, by the program's end). Read on any thread.
    int16_t abortFlag() const { return m_abortFlag.load(); }
    void setAbortFlag(int16_t value) { m_abortFlag.store(value); }
    // The percent of the item in hand the run last told: ProgressPercent while it is the
    // newest live decode or burn.
    int16_t runPercent() const { return m_percent; }
    void setRunPercent(int16_t percent) { m_percent = percent; }
    // What the run's owner keeps of it when the program's end stops it (a rip's songs and
    // playlist, saved), run after stopNow: the owner's slot on the run's end, queued, never
    // comes then.
    void setAtProgramEnd(std::function<void()> keep) { m_atProgramEnd = std::move(keep); }
    const std::function<void()>& atProgramEnd() const { return m_atProgramEnd; }

private:
    const RunKind m_kind;
    std::atomic<int16_t> m_abortFlag{0};
    int16_t m_percent = 0;
    std::function<void()> m_atProgramEnd;
};

namespace Runs {
// The runs live now, oldest first.
std::vector<LiveRun*> live();
// Stops every live run, newest first (a run that started another is stopped after it), and
// runs each owner's keep. On the window thread only.
void stopAll();

// A run's own bookkeeping: from its start (its abort flag and percent start at 0) to its end.
void add(LiveRun& run);
void remove(LiveRun& run);
} // namespace Runs
