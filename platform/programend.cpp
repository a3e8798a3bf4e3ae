#include "platform/programend.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <fcntl.h>

#include "platform/errorlog.h"
#include "platform/errors.h"
#include "platform/pathbytes.h"
#include "platform/unseenprompt.h"
#include "platform/savefile.h"
#include "platform/services.h"
#include "platform/signalcleanup.h"

namespace {
void saveKept() { SaveKeptAtEnd(EndTells::LogOnly); }

// What the orderly end has yet to save, for the error log should a further signal after the
// grace time cut it (signalcleanup.h); nothing when nothing is kept.
void noteWhatIsKept()
{
    const QStringList kept = KeptSaves();
    if (kept.isEmpty()) {
        SetCutNote(-1, {});
        return;
    }
    const int fd = ::open(EncodePath(ErrorLogPath()).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    SetCutNote(fd, ErrorLogRecord(QStringLiteral("modMain"), QStringLiteral("ProgramEnd"), Err::PathFileAccess,
                                  QStringLiteral("Quillory was ended at once, before it could save: ") +
                                      kept.join(QStringLiteral(", ")) +
                                      QStringLiteral(". The changes made since their last save are lost."),
                                  kAppTitle));
}

// What every end does first, before anything in it may wait for a drive (a write's stop waits
// until the drive is idle, which may take most of a minute): no box from now, and the kept
// saves tried, as they need no drive. On the window thread between two events, or from its
// exit(): no job's slot runs in the middle of a save, as no box turns the event loop now, and
// what a save reads is the window thread's. What still fails is logged now, in case the end
// is cut before it gets further (a session manager's kill).
void beginEnd()
{
    AskNobodyFromNow();
    saveKept();
    noteWhatIsKept();
}

// Every end from outside: the runs stop (what they finished saved, their threads and encoders
// ended) before their files go, then the kept saves are tried again.
void stopRunsUnwatched()
{
    beginEnd();
    StopLiveRuns();
    noteWhatIsKept();
}

// The orderly end's steps before the program goes: the runs stopped, their files removed, the
// kept saves tried again: a run's end may have saved what it made (a rip's songs), and the
// files removed may have made room.
void endInOrder()
{
    stopRunsUnwatched();
    UnlinkSignalCleanupFiles();
    saveKept();
    SetCutNote(-1, {});
}

void endOnSignal(int sig)
{
    endInOrder();
    EndAsSignal(sig);
}

// The end through exit() and the session's end: the files of the runs are removed after it
// (by exit()'s hook, platform/signalcleanup.h).
void endAtExit()
{
    stopRunsUnwatched();
    saveKept();
    SetCutNote(-1, {});
}
} // namespace

void EndProgramInOrder(int code)
{
    endInOrder();
    EndProgram(code);
}

void InstallProgramEnd()
{
    // What the end through exit() uses is never destroyed (the kept saves, the clock, the file
    // seam, the prompts, the windows' registry, the live runs): exit() destroys the static
    // objects made after its hook was set before it runs the hook. The library's objects that
    // a record of the error log needs (the system's locale and time zone) are made here, before
    // the hook, so that they outlive it.
    (void)ErrorLogRecord(QString(), QString(), 0, QString(), QString());
    InstallSignalEnd(endOnSignal, beginEnd);
    AtProgramExit(endAtExit);
    static auto* connected = new QPointer<QGuiApplication>;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || *connected == app)
        return;
    *connected = app;
    // The session's end: the data is asked for first (the user may still cancel the logout),
    // then the event loop ends: the runs stop while their windows still live.
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager&) { TryKeptSaves(); });
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, endAtExit);
}
