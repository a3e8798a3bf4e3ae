#include "app/startup.h"

#include "platform/errors.h"
#include "app/frmsplash.h"
#include "app/windows.h"
#include "core/globals.h"
#include "core/instance.h"
#include "core/skin.h"
#include "platform/appcontext.h"
#include "platform/programend.h"
#include "platform/prompt.h"
#include "platform/services.h"
#include "platform/unfinishedfile.h"
#include "shell/artwork.h"
#include "shell/frmmain.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

double ScreenTwipsPerPixelX()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

namespace {
template <class Col> std::unique_ptr<Col> openCatalogue(Trap& trap, const QString& file)
{
    auto col = std::make_unique<Col>();
    trap([&] { col->setFileName(Ctx().programFile(file)); });
    trap([&] { col->OpenFile(); });
    return col;
}

// Runs window events until the splash has been up for the minimum time. The clock is
// monotonic, so a start just before midnight waits the same 3 seconds.
void waitForSplashTime(qint64 t0)
{
    Clock& clock = Clocks();
    const qint64 end = t0 + kSplashMinimumMs + 1;
    clock.waitUntil([&] { return clock.monotonicMs() >= end; }, std::max<qint64>(0, end - clock.monotonicMs()));
}
} // namespace

void Main()
{
    Trap trap(QStringLiteral("modMP3"), QStringLiteral("Main"));
    RegisterWindows();
    // A signal, the session's end or a lost display end the program in order from now on.
    InstallProgramEnd();

    trap([] { PixelScale = 15.0 / ScreenTwipsPerPixelX(); });
    // Every run rips to MP3 only, with no encoder preset, until the settings dialog says
    // otherwise: neither is stored, and no window may depend on the dialog having loaded.
    EncodeOutputMode = 1;
    trap([] { Forms::get<frmSplash>().Show(); });
    const qint64 t0 = Clocks().monotonicMs();

    OtherCopy other = OtherCopy::None;
    trap([&] { other = FindOtherCopy(); });
    if (other == OtherCopy::Running) {
        trap([&] { waitForSplashTime(t0); });
        trap([] { MsgBox(QStringLiteral("Quillory is already running. Check Windows taskbar for it."),
                         Mb::OKOnly | Mb::NoIcon, QStringLiteral("Quillory")); });
        trap([] { Forms::unload<frmSplash>(); });
        EndProgram(0);
    }

    // What saves cut off by a kill left goes before anything is saved; only when no other
    // copy may be writing.
    const bool alone = other == OtherCopy::None;
    if (alone)
        trap([] {
            RemoveLeftUnfinishedFiles(Ctx().programFolder());
            RemoveLeftUnfinishedFiles(SkinsFolder() + QLatin1Char('/'));
        });

    SongLibrary = openCatalogue<colMp3>(trap, QStringLiteral("MP3.mpd"));
    Playlists = openCatalogue<colPlaylist>(trap, QStringLiteral("playlist.mpd"));
    RecentList = openCatalogue<colPlaylist>(trap, QStringLiteral("recent.mpd"));
    CDLibrary = openCatalogue<colCD>(trap, QStringLiteral("cd.mpd"));
    Categories = openCatalogue<colCategory>(trap, QStringLiteral("category.mpd"));

    trap([&] { waitForSplashTime(t0); });
    trap([] { Forms::unload<frmSplash>(); });

    trap([] { AppDriveRoot = Ctx().appDriveRoot(); });
    trap([] { DefaultMusicFolder = Ctx().defaultMusicFolder(); });
    trap([] {
        if (QFileInfo(DefaultMusicFolder).isDir())
            return;
        // One level only, as the folder's parent (the home folder) is expected to exist.
        if (QDir().mkdir(DefaultMusicFolder))
            return;
        if (QFileInfo::exists(DefaultMusicFolder))
            throw AppError(Err::PathFileAccess, QStringLiteral("Path/File access error"));
        throw AppError(Err::PathNotFound, QStringLiteral("Path not found"));
    });

    trap([] { Forms::get<frmMain>(); });
    // The music folder is known now: what runs and marker saves cut off by a kill left
    // unfinished goes.
    if (alone)
        trap([] {
            RemoveLeftUnfinishedFiles(DefaultMusicFolder);
            if (!MusicFolder.isEmpty() && MusicFolder != DefaultMusicFolder)
                RemoveLeftUnfinishedFiles(MusicFolder);
        });
    else
        trap([] {
            MsgBox(QStringLiteral("Quillory could not make sure that no other copy of it is running from the folder "
                                  "\"%1\": the folder cannot be locked.\n\nIf another copy is running, end one of "
                                  "them: both save the same files, and each would drop the other's changes.")
                       .arg(QDir::toNativeSeparators(QDir::cleanPath(Ctx().programFolder()))),
                   Mb::OKOnly | Mb::Exclamation, kAppTitle);
        });
}

int RunQuillory(int argc, char** argv, const std::function<void(QApplication&)>& beforeStart)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // Dialogs and message boxes carry the program's emblem like the main window.
    app.setWindowIcon(QIcon(LauncherPicture(QStringLiteral("quillory"))));
    AppContext::setCurrent(AppContext::fromRunningProgram());
    if (beforeStart)
        beforeStart(app);
    Main();
    return app.exec();
}
