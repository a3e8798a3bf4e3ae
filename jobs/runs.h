#pragma once
// The live runs of the program, owned in one place. A job is held here from its start
// (Job::begin) to its end (Job::finish, or the job going first). Every way the program ends (a
// signal, the session's end, a lost display, exit(), the main window's exit) asks for
// StopLiveRuns (platform/signalcleanup.h) before any file of a run is removed and before the
// kept saves are tried; the first job held installs stopAll there. Each live run then stops
// as its Abort does, at once (Job::stopNow): its decoder thread joined, its encoders ended,
// what it finished kept under its name, what it left half made removed; then its owner keeps
// what it records of it (Job::setAtProgramEnd: a rip's songs and playlist saved).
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
#include <vector>

class Job;

namespace Runs {
// The runs live now, oldest first.
std::vector<Job*> live();
// Stops every live run, newest first (a run that started another is stopped after it), and
// runs each owner's keep. On the window thread only.
void stopAll();

// Job's own bookkeeping.
void add(Job& job);
void remove(Job& job);
} // namespace Runs
