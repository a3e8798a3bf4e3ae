#pragma once
// Files a long run has made that must not outlive it. While any `SignalCleanup` lives, a
// signal that ends the program (Ctrl-C, logout, a closed terminal: SIGINT, SIGTERM, SIGHUP)
// first removes the files every live one holds, then ends the program as the signal would
// have. The handler is installed once, when the first one appears, and put back as it was
// when the last one goes, so runs that overlap never disarm each other. The files held are
// also removed when the program ends by exit() without the run ending first (the window
// system's connection lost: Qt leaves by exit()). The paths are kept in a fixed table of C
// strings so that the handler reads them without allocating; only unlink and the signal
// calls run inside it.
//
// A run writes each output under an unfinished-file name (platform/unfinishedfile.h, made and
// locked by addNew) and gives it its final name only once its step succeeded; a run ended by
// SIGKILL leaves such files, which the next start removes (RemoveLeftUnfinishedFiles).
#include "platform/unfinishedfile.h"

#include <QByteArray>
#include <QString>
#include <csignal>
#include <sys/types.h>
#include <functional>
#include <iterator>
#include <vector>

class SignalCleanup {
public:
    // Installs the handlers when no other one lives; a signal the program ignores (started
    // under nohup) stays ignored.
    SignalCleanup();
    // Forgets its files (without removing them); the last one to go puts the handlers back.
    ~SignalCleanup();
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;

    // Holds path for removal on a signal; false when the table is full or the path too long.
    // An unfinished file's lock is held too, until it is forgotten.
    bool add(const QString& path);
    // Makes a new unfinished file in folder (ending in "/"), holds it as add does and holds
    // its lock until it is forgotten, so no start removes it meanwhile. Returns its path; when
    // no file can be made there, a new name all the same, whose writer then tells why.
    QString addNew(const QString& folder);
    // Lets go of path again (the run removed it, renamed it, or keeps it).
    void forget(const QString& path);

    // The signals it handles.
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

private:
    struct Held {
        QString path;
        int slot;      // in the handler's table; -1 when it had no room
        int lock = -1; // the descriptor holding an unfinished file's lock
    };
    static void letGo(const Held& held);
    std::vector<Held> m_held;
};

// Removes every file a live SignalCleanup holds, after ending the held child processes (below)
// so that none of them makes a file again once it is gone. Safe inside a signal handler: for
// code that ends the program on a signal by its own way (the writer, once the drive is idle
// again).
void UnlinkSignalCleanupFiles() noexcept;

// A child process the program started (the MP3 encoder, which opens its output by name when
// it gets to it) is held from its start until it is reaped: the removal above kills it and
// waits until it is gone, so that a slow encoder never makes its output again after the
// removal. It is held by a pidfd (else by its pid and start time), so a child reaped before
// the removal is never mistaken for a process that got its pid since. HoldChild, called by the
// child's parent right after the start, returns its place for ForgetChild; -1 when the table
// is full or pid is no child of this process (any more).
int HoldChild(pid_t pid) noexcept;
void ForgetChild(int slot) noexcept;

// What stops every live run and joins its threads (jobs/runs.h installs it). Every way the
// program ends runs it on the window thread before any file of a run is removed:
// platform/programend.h's ends (exit() among them) and the main window's exit.
void SetRunsStop(void (*stop)());
// Stops the live runs through it, when one is installed, then what each live
// StoppedAtProgramEnd holds; on the window thread only (called elsewhere, it does nothing: the
// removal then goes without it).
void StopLiveRuns();

// Threads that would go on reading while the program ends, outside the live runs (a
// listing's readers, core/mp3listing.h): from its making to its end, StopLiveRuns runs stop,
// which ends them and returns once they are joined. Held only when made on the window thread.
class StoppedAtProgramEnd {
public:
    explicit StoppedAtProgramEnd(std::function<void()> stop);
    ~StoppedAtProgramEnd();
    StoppedAtProgramEnd(const StoppedAtProgramEnd&) = delete;
    StoppedAtProgramEnd& operator=(const StoppedAtProgramEnd&) = delete;

private:
    std::function<void()> m_stop;
    bool m_held = false;
};

// The program's own end for the signals that end it (platform/programend.h). Once installed
// the handlers stay, and the first SIGINT, SIGTERM or SIGHUP is only noted: the window
// thread's event loop reads it from a pipe and runs end(sig) there. A further one within
// kEndGraceMs of the first is noted and the orderly end goes on (a logout sends SIGTERM and
// SIGHUP at once, and a second Ctrl-C is common); one after that (the window thread is held
// up, or the end itself is) ends the program at once as before: the cut note (below) goes to
// the error log, then the run files go. begin is what the end does first, with no drive
// (NoteHeldSignal). Installed once; a later call changes end and begin only.
void InstallSignalEnd(std::function<void(int sig)> end, std::function<void()> begin = {});
constexpr long kEndGraceMs = 5000;
// What the at-once end writes to the open file fd (the error log) before it ends the program
// (the changes the orderly end had yet to save); fd -1 forgets it. The text is copied.
void SetCutNote(int fd, const QByteArray& text);
// Ends the program as sig does by default, so whoever started it sees the signal.
[[noreturn]] void EndAsSignal(int sig) noexcept;
// A signal that ends the program, held back until now (the disc writer holds them until the
// drive is idle), taken as the handlers take one: once the program's own end is installed it
// is noted for that end, which the window thread runs, and this returns; else (or after the
// grace time of an earlier one) the run files go and the program ends as sig does.
void TakeHeldSignal(int sig) noexcept;
// A signal that ends the program was caught by whoever holds it back (the disc writer's
// handler, which calls this): once the program's own end is installed, the window thread runs
// that end's begin at once, before the holder lets the signal go, and only the first time.
// Async-signal-safe.
void NoteHeldSignal() noexcept;
// Runs fn as the program leaves by exit() (Qt's own end when the display is lost), before the
// files of live runs are removed. Set once, by the program's end.
void AtProgramExit(void (*fn)());
