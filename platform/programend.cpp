#include "platform/programend.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>

#include "platform/savefile.h"
#include "platform/signalcleanup.h"

namespace {
void saveKept() { SaveKeptAtEnd(EndTells::LogOnly); }

void endOnSignal(int sig)
{
    UnlinkSignalCleanupFiles();
    saveKept();
    EndAsSignal(sig);
}
} // namespace

void InstallProgramEnd()
{
    // The kept saves exist before the exit hook is set, so that they are still there when
    // it runs.
    (void)KeptSaves();
    InstallSignalEnd(endOnSignal);
    AtProgramExit(saveKept);
    static QPointer<QGuiApplication> connected;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || connected == app)
        return;
    connected = app;
    // The session's end: the data is asked for first (the user may still cancel the logout),
    // then the event loop ends; the files of runs go with exit().
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager&) { saveKept(); });
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { saveKept(); });
}
