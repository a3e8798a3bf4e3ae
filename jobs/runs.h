#pragma once
// The live runs of the program, owned in one place. A job is held here from its start
// (Job::begin) to its end (Job::finish, or the job going first). Every way the program ends (a
// signal, the session's end, a lost display, exit(), the main window's exit) asks for
// StopLiveRuns (platform/signalcleanup.h) before any file of a run is removed and before the
// kept saves are tried; the first job held installs stopAll there. Each live run then stops
// as its Abort does, at once (Job::stopNow): its decoder thread joined, its encoders ended,
// what it finished kept under its name, what it left half made removed; then its owner keeps
// what it records of it (LiveRun::setAtProgramEnd: a rip's songs and playlist saved).
//
// What the runs hold on other threads and in other processes, and so what stopAll ends:
// - RipEncodeJob: the CD reader's thread (controls/acd.h: stopped, never waited for, as a
//   drive may retry a sector for long; it writes only into the WAV already open, which is
//   removed) and up to one lame a spare core (killed; platform/signalcleanup.h waits for them).
// - Mp3ToWavJob, also a burn's preparation: the decoder's thread and its WAV writer's thread
//   (controls/mp3play.h: joined, so neither makes its WAV again after the removal).
// - WavToMp3Job: one lame (killed).
// - BurnCdJob: its Mp3ToWavJob (held and stopped on its own) and the disc writer's thread
//   (controls/acdwrite.h), which its own signal end stops once the drive is idle.
// - MusicMoveJob: nothing beyond the window thread.
#include <functional>
#include <vector>

// A run the registry holds (every Job is one); it leaves the registry as it goes.
class LiveRun {
public:
    LiveRun() = default;
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;
    virtual ~LiveRun();
    // Ends the run at once (Job::stopNow).
    virtual void stopNow() = 0;
    // What the run's owner keeps of it when the program's end stops it (a rip's songs and
    // playlist, saved), run after stopNow: the owner's slot on the run's end, queued, never
    // comes then.
    void setAtProgramEnd(std::function<void()> keep) { m_atProgramEnd = std::move(keep); }
    const std::function<void()>& atProgramEnd() const { return m_atProgramEnd; }

private:
    std::function<void()> m_atProgramEnd;
};

namespace Runs {
// The runs live now, oldest first.
std::vector<LiveRun*> live();
// Stops every live run, newest first (a run that started another is stopped after it), and
// runs each owner's keep. On the window thread only.
void stopAll();

// A run's own bookkeeping: from its start to its end.
void add(LiveRun& run);
void remove(LiveRun& run);
} // namespace Runs
