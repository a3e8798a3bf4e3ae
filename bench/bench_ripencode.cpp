// The CD window's rip-and-encode run of 10 tracks from a disc image (read, encode with
// lame, tag, catalogue) against the lame program alone encoding the same audio from WAV
// files one after the other, in the same run: once with one lame at a time, once with one
// lame a spare core as the program runs it. The closing lines give the ratios.
//
// Needs the `lame` program. Environment: BENCH_TRACK_SECONDS (default 30) seconds of
// each track, BENCH_ROUNDS (default 7) rounds; the figure is the median round's ratio.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/windows.h"
#include "benchprogram.h"
#include "../tests/support/audiofiles.h"
#include "../tests/support/discimage.h"
#include "../tests/support/fakeencoder.h"
#include "core/cdaudio.h"
#include "cd/frmcd.h"
#include "core/globals.h"
#include "jobs/ripencodejob.h"
#include "library/catalogues.h"
#include "platform/appcontext.h"
#include "platform/childprocess.h"
#include "platform/cddrives.h"
#include "platform/forms.h"
#include "../tests/support/testdrives.h"

namespace {

constexpr int kTracks = 10;

// The CD window's run over every track of the disc in the injected drive.
double windowRun(int* songs)
{
    frmCD& cd = Forms::get<frmCD>();
    cd.Show();
    cd.Timer1->stop();
    for (int r = 0; r < cd.ListView1->topLevelItemCount(); ++r)
        cd.ListView1->topLevelItem(r)->setSelected(true);
    QElapsedTimer t;
    t.start();
    cd.sscmdEncode_Click();
    Clocks().waitUntil([&cd] { return !cd.encodeRunning(); }, -1);
    const double secs = t.elapsed() / 1000.0;
    *songs = SongLibrary->Count();
    Forms::reset();
    CDAudio().UnloadAll();
    return secs;
}

} // namespace

int main(int argc, char** argv)
{
    if (!lameInstalled("bench_ripencode"))
        return 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterWindows(); // as the program does: windows find each other by kind
    const int trackSeconds = benchSetting("BENCH_TRACK_SECONDS", 30);

    BenchProgram program;
    TestCdDrives::setHideRealDrives(true);

    // The disc, and the same audio as WAV files for lame alone.
    DiscImage::Layout layout;
    QStringList wavs;
    const QString wavDir = program.path() + QStringLiteral("/wav/");
    QDir().mkpath(wavDir);
    for (int i = 0; i < kTracks; ++i) {
        std::vector<int16_t> pcm = DiscImage::tonePcm(trackSeconds * 75, i + 1);
        const QString wav = wavDir + QStringLiteral("track%1.wav").arg(i + 1);
        if (!testaudio::writeCdWav(wav, pcm))
            return 1;
        wavs << wav;
        layout.tracks.push_back({std::move(pcm), 0, false});
    }
    TestCdDrives::setInjectedImages({DiscImage::write(program.path(), QStringLiteral("disc"), layout)});

    // Each catalogue with its file in the program folder, as the program's start opens them:
    // the run's end saves them, and a save without a file would time an error path.
    const auto songLibrary = [] {
        auto lib = std::make_unique<colMp3>();
        lib->setFileName(Ctx().programFile(QStringLiteral("MP3.mpd")));
        return lib;
    };
    SongLibrary = songLibrary();
    Playlists = std::make_unique<colPlaylist>();
    RecentList = std::make_unique<colPlaylist>();
    CDLibrary = std::make_unique<colCD>();
    Categories = std::make_unique<colCategory>();
    Playlists->setFileName(Ctx().programFile(QStringLiteral("playlist.mpd")));
    RecentList->setFileName(Ctx().programFile(QStringLiteral("recent.mpd")));
    CDLibrary->setFileName(Ctx().programFile(QStringLiteral("cd.mpd")));
    program.useMusicFolder();
    EncodeOutputMode = 1;
    EncoderMode = QStringLiteral("CBR2");

    // Rounds alternate the three, so a busy spell of the machine weighs on all alike.
    const int rounds = benchSetting("BENCH_ROUNDS", 7);
    std::vector<double> ratios, oneAtATime;
    std::printf("rip and encode of %d tracks of %d s from a disc image, %d lame processes at once\n", kTracks,
                trackSeconds, RipEncodeJob::encoderSlots());
    const auto timedRun = [&](int encoders, int* songs) {
        // The real lame; with encoders given, run as on a machine of one core more (0: the machine's).
        ProcessesOnCores lames(ChildProcesses(), encoders + 1);
        if (encoders > 0)
            setChildProcesses(&lames);
        QDir(MusicFolder).removeRecursively();
        QDir().mkpath(MusicFolder);
        SongLibrary = songLibrary();
        const double secs = windowRun(songs);
        setChildProcesses(nullptr);
        return secs;
    };
    for (int round = 0; round < rounds; ++round) {
        const double alone = lameAloneSeconds(wavs, QStringLiteral("-b128 "));
        int songsOne = 0, songs = 0;
        const double one = timedRun(1, &songsOne);
        const double run = timedRun(0, &songs);
        oneAtATime.push_back(alone > 0 ? one / alone : 0.0);
        ratios.push_back(alone > 0 ? run / alone : 0.0);
        std::printf("  lame alone %.2f s; CD window's run with one lame %.2f s (%d songs), ratio %.2f; "
                    "with one a spare core %.2f s (%d songs), ratio %.2f\n",
                    alone, one, songsOne, oneAtATime.back(), run, songs, ratios.back());
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(oneAtATime.begin(), oneAtATime.end());
    std::printf("  median ratio, one lame at a time: %.2f\n", oneAtATime[oneAtATime.size() / 2]);
    std::printf("  median ratio, one lame a spare core: %.2f\n", ratios[ratios.size() / 2]);
    return 0;
}
