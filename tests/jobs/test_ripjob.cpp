// The rip-and-encode job on its own: a disc image read by the real reading control, scripted
// encoder processes, no window.
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <functional>
#include <gtest/gtest.h>

#include "controls/acd.h"
#include "platform/errors.h"
#include "core/globals.h"
#include "discimage.h"
#include "fakeencoder.h"
#include "fakesectors.h"
#include "fixture.h"
#include "core/writablefolder.h"
#include "jobs/ripencodejob.h"
#include "platform/cddrives.h"
#include "platform/folderaccess.h"
#include "platform/freespace.h"
#include "platform/signalcleanup.h"
#include "pump.h"
#include "testdrives.h"

#define DO_NOT_WANT_PARANOIA_COMPATIBILITY
#include <cdio/paranoia/paranoia.h>

namespace {
// One encoder at a time: the steps of a track are seen one after the other.
struct ScriptedEncoders : FakeFactory {
    ScriptedEncoders() { machineCores = 2; }
};

constexpr int kFrames = 150;
constexpr qint64 kWavBytes = 44 + kFrames * 2352;
} // namespace

class RipJob : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        SongLibrary = std::make_unique<colMp3>();
        Playlists = std::make_unique<colPlaylist>();
        Categories = std::make_unique<colCategory>();
        MusicFolder = homeDir() + QStringLiteral("My Music/");
        QDir().mkpath(MusicFolder);
        DiscImage::Layout layout;
        for (int i = 0; i < 3; ++i)
            layout.tracks.push_back({DiscImage::tonePcm(kFrames, i + 1), 0, false});
        TestCdDrives::setInjectedImages({DiscImage::write(programDir(), QStringLiteral("disc"), layout)});
        ASSERT_EQ(reader.SelectDrive(1), 0);
        setChildProcesses(&encoders);
        setFreeBytesProbe([this](const QString&) { return freeBytes; });
        EncoderMode = QStringLiteral("CBR1");
    }
    void TearDown() override
    {
        reader.StopRead();
        setFreeBytesProbe(nullptr);
        setChildProcesses(nullptr);
        TestCdDrives::setInjectedImages({});
        AppFixture::TearDown();
    }
    // A kept WAV's size as the messages give it.
    static QString wavSize(const QString& path)
    {
        return QLocale::c().formattedDataSize(QFileInfo(path).size(), 0, QLocale::DataSizeTraditionalFormat);
    }
    RipPlan plan(int mode, int tracks = 3) const
    {
        RipPlan p;
        p.folder = MusicFolder;
        p.outputMode = mode;
        p.artist = QStringLiteral("The Band");
        p.album = QStringLiteral("The Disc");
        p.category = QStringLiteral("Category");
        for (int t = 1; t <= tracks; ++t)
            p.tracks.push_back({static_cast<int16_t>(t), QString(), QStringLiteral("00:02")});
        return p;
    }
    // Runs the job to its end; the clock moves on while events run, so its pauses pass, but
    // only while no reader works (the time a drive spends on failing reads is the clock's) or
    // the reader is asleep on it.
    JobOutcome run(RipEncodeJob& job)
    {
        JobOutcome outcome = JobOutcome::failed(QStringLiteral("did not end"));
        QObject::connect(&job, &Job::finished, [&](const JobOutcome& o) { outcome = o; });
        QObject::connect(&job, &Job::percent, [this](int v) { percents.push_back(v); });
        job.start();
        runningSeen = ConversionRunning;
        EXPECT_TRUE(stepUntil(clock, [&] { return !ACD::ReaderRunning() || clock.threadsAsleep(1); }, 50,
                              [&] { return !job.running(); }));
        return outcome;
    }
    QStringList files() const { return QDir(MusicFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    FakeSectors sectors;
    ACD reader;
    ScriptedEncoders encoders;
    qint64 freeBytes = qint64(1) << 40;
    std::vector<int> percents;
    int runningSeen = 0;
};

TEST_F(RipJob, RunsEveryTrackInOrderReadingTheNextWhileOneEncodes)
{
    RipPlan p = plan(1);
    p.tracks[0].name = QStringLiteral("Same");
    p.tracks[1].name = QStringLiteral("Same");
    p.tracks[2].name = QStringLiteral("  "); // blank: the track's number names it
    p.playlist = QStringLiteral("Mix");
    RipEncodeJob job(p, reader);
    QStringList seen;
    QObject::connect(&job, &Job::nextTrack,
                     [&](int n, int of) { seen << QStringLiteral("track %1 of %2").arg(n).arg(of); });
    QObject::connect(&job, &RipEncodeJob::readStarted,
            [&](int t, bool ahead) { seen << QStringLiteral("read %1%2").arg(t).arg(ahead ? " ahead" : ""); });
    QObject::connect(&job, &RipEncodeJob::trackDone,
                     [&](int n, const QString& title) { seen << QStringLiteral("done %1 %2").arg(n).arg(title); });
    // Each encoder but the last ends only once the next track is read in full.
    size_t reads = 0;
    QObject::connect(&reader, &ACD::ReadComplete, [&] { ++reads; });
    encoders.script.endsWhen = [&] {
        return encoders.script.started.size() == 3 || reads > encoders.script.started.size();
    };
    QStringList wavSizes;
    encoders.script.onStart = [&](size_t) {
        const QStringList& args = encoders.script.started.back();
        wavSizes << QString::number(QFileInfo(args.at(args.size() - 2)).size());
    };

    // The tray stays locked for the whole run, and is let go at its end.
    int locksAtDone = -1;
    QObject::connect(&job, &RipEncodeJob::trackDone, [&] { locksAtDone = std::max(locksAtDone, driveIo.trayLocks); });
    const JobOutcome outcome = run(job);
    EXPECT_EQ(outcome.kind, JobOutcome::Done);
    EXPECT_EQ(driveIo.lockedTrays, QStringList{CdDrives::list().at(0).device});
    EXPECT_EQ(locksAtDone, 1);
    EXPECT_EQ(driveIo.trayLocks, 0);
    EXPECT_EQ(runningSeen, 1);
    EXPECT_EQ(ConversionRunning, 0);
    EXPECT_EQ(job.tracksDone(), 3);
    EXPECT_EQ(seen, (QStringList{"track 1 of 3", "read 1", "read 2 ahead", "done 1 Same", "track 2 of 3",
                                 "read 3 ahead", "done 2 Same(1)", "track 3 of 3", "done 3 Track No. 3"}));
    EXPECT_EQ(wavSizes, QStringList(3, QString::number(kWavBytes)));
    EXPECT_EQ(percents.back(), 100);
    // lame's command: the preset's options, no bit rate when none is chosen, the two paths.
    ASSERT_EQ(encoders.script.started.size(), 3u);
    // Both files are unfinished names in the music folder while lame works.
    EXPECT_EQ(encoders.script.started[0].mid(1, 2), (QStringList{"-f", "--nohist"}));
    for (const QString& path : encoders.script.started[0].mid(3)) {
        EXPECT_EQ(QFileInfo(path).path() + '/', MusicFolder);
        EXPECT_TRUE(IsUnfinishedFileName(QFileInfo(path).fileName())) << path.toStdString();
    }
    EXPECT_EQ(files(), (QStringList{"Mix.lst", "Same(1).mp3", "Same.mp3", "Track No. 3.mp3"}));
    ASSERT_EQ(SongLibrary->Count(), 3);
    EXPECT_EQ(SongLibrary->Item(2)->MP3Title(), QStringLiteral("Same(1)"));
    EXPECT_EQ(SongLibrary->Item(2)->Category(), QStringLiteral("N/A"));
    ASSERT_EQ(Playlists->Count(), 3);
    EXPECT_EQ(Playlists->Item(3)->ItemNumber(), 3);
    EXPECT_EQ(readAll(MusicFolder + "Mix.lst"), QByteArray("1\r\n"));
}

// With three encoders the reader goes on while they encode: all three tracks are encoded at
// once, yet the tracks are made whole, told and recorded in plan order although the first
// encoder ends last. Stopped while the three encode, every encoder is ended and nothing
// unfinished stays.
TEST_F(RipJob, EncodesTracksAtOnceAndFinishesThemInOrder)
{
    encoders.machineCores = 4; // three encoders at once
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        QDir(MusicFolder).removeRecursively();
        QDir().mkpath(MusicFolder);
        SongLibrary = std::make_unique<colMp3>();
        encoders.script = {};
        RipEncodeJob job(plan(1), reader);
        QStringList seen;
        int firstLooks = 0;
        encoders.script.onStart = [&](size_t n) {
            seen << QStringLiteral("start %1").arg(n);
            if (stop && n == 3)
                job.cancel();
        };
        // The first encoder ends only after the other two have been asked a few times; when the
        // run is stopped, none ends by itself.
        encoders.script.ends = [&](size_t n) {
            return !stop && (n != 1 || (encoders.script.started.size() == 3 && ++firstLooks > 5));
        };
        QObject::connect(&job, &RipEncodeJob::trackDone,
                         [&](int n, const QString& title) { seen << QStringLiteral("done %1 %2").arg(n).arg(title); });
        const JobOutcome outcome = run(job);
        if (stop) {
            EXPECT_EQ(outcome.kind, JobOutcome::Aborted);
            EXPECT_EQ(encoders.script.killed, 3);
            EXPECT_EQ(files(), QStringList());
            EXPECT_EQ(SongLibrary->Count(), 0);
            continue;
        }
        EXPECT_EQ(outcome.kind, JobOutcome::Done);
        EXPECT_EQ(seen, (QStringList{"start 1", "start 2", "start 3", "done 1 Track No. 1", "done 2 Track No. 2",
                                     "done 3 Track No. 3"}));
        EXPECT_EQ(files(), (QStringList{"Track No. 1.mp3", "Track No. 2.mp3", "Track No. 3.mp3"}));
        ASSERT_EQ(SongLibrary->Count(), 3);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(SongLibrary->Item(i)->MP3Title(), QStringLiteral("Track No. %1").arg(i));
    }
}

// Whatever step the run is in when it is cancelled, it removes what that step left half
// made, keeps every finished track, and ends as aborted with RipAbort at -1.
TEST_F(RipJob, AbortAtEveryStepLeavesOnlyFinishedTracks)
{
    enum How { Cancel, Flag };
    const struct Case {
        const char* step;
        int mode;
        How how;
        QStringList left;
        int done;
    } cases[] = {
        {"read", 1, Cancel, {}, 0},
        {"read", 3, Flag, {}, 0},
        {"read ahead", 1, Cancel, {}, 0},
        {"read ahead", 3, Cancel, {"Track No. 1.wav"}, 0},
        {"lame", 1, Flag, {}, 0},
        {"lame", 3, Cancel, {"Track No. 1.wav"}, 0},
        {"write", 1, Cancel, {"Track No. 1.mp3"}, 1},
        {"write", 3, Flag, {"Track No. 1.mp3", "Track No. 1.wav"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " mode " + std::to_string(c.mode));
        ScriptedEncoders f;
        setChildProcesses(&f);
        QDir(MusicFolder).removeRecursively();
        QDir().mkpath(MusicFolder);
        SongLibrary = std::make_unique<colMp3>();
        RipEncodeJob job(plan(c.mode), reader);
        bool aheadBegun = false;
        auto stop = [&] {
            if (c.how == Cancel)
                job.cancel();
            else
                RipAbort = -1;
        };
        const QString step = QString::fromLatin1(c.step);
        if (step == QLatin1String("read")) {
            sectors.holdAtFrame(50);
            QObject::connect(&job, &Job::percent, [&](int v) {
                if (v > 0)
                    stop();
            });
        } else if (step == QLatin1String("read ahead")) {
            f.script.hold = 1;
            // The next track's read starts right after the first track's encoder: a hold set
            // then is in place before that read's thread runs.
            QObject::connect(&job, &RipEncodeJob::encoding, [&] { sectors.holdAtFrame(50); });
            QObject::connect(&job, &RipEncodeJob::readStarted, [&](int, bool ahead) { aheadBegun = aheadBegun || ahead; });
            QObject::connect(&reader, &ACD::ActPosition, [&](int32_t position) {
                if (aheadBegun && position > 0)
                    stop();
            });
        } else if (step == QLatin1String("lame")) {
            f.script.hold = 1;
            f.script.onStart = [&](size_t) { stop(); };
        } else {
            QObject::connect(&job, &RipEncodeJob::trackDone, [&] { stop(); });
        }
        const JobOutcome outcome = run(job);
        sectors.holdAtFrame(-1);
        EXPECT_EQ(outcome.kind, JobOutcome::Aborted);
        EXPECT_EQ(RipAbort, -1);
        EXPECT_EQ(ConversionRunning, 0);
        EXPECT_EQ(files(), c.left);
        EXPECT_EQ(job.tracksDone(), c.done);
        EXPECT_EQ(SongLibrary->Count(), c.done);
        EXPECT_EQ(f.script.killed, step == QLatin1String("lame") || step == QLatin1String("read ahead") ? 1 : 0);
        EXPECT_EQ(driveIo.trayLocks, 0); // the tray is let go
        RipAbort = 0;
    }
}

TEST_F(RipJob, WhileHeldTheRunTakesNoNextStep)
{
    RipEncodeJob job(plan(1, 1), reader);
    job.hold();
    JobOutcome outcome = JobOutcome::failed(QString());
    QObject::connect(&job, &Job::finished, [&](const JobOutcome& o) { outcome = o; });
    bool read = false;
    QObject::connect(&reader, &ACD::ReadComplete, [&] { read = true; });
    job.start();
    // The read ends while held: no encoder starts until the run is let go.
    ASSERT_TRUE(pumpUntil([&] { return read; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(encoders.script.started.empty());
    job.release();
    ASSERT_TRUE(pumpUntil([&] { return !job.running(); }));
    EXPECT_EQ(outcome.kind, JobOutcome::Done);
    EXPECT_EQ(files(), QStringList{"Track No. 1.mp3"});
}

// A failed encoder: the rip stays (it is good), the MP3 and the read ahead go, the run ends
// with the reason, and the error log says how lame ended.
TEST_F(RipJob, AFailedEncoderKeepsTheWavAndSaysWhy)
{
    // A rip to MP3 alone says that it kept the WAV.
    const QString kept = QStringLiteral("\n\nThe track was ripped whole: its WAV file \"Track No. 1.wav\" (%1) was kept "
                                        "in the Music Folder.");
    const struct {
        bool startFails;
        QString reason;
    } cases[] = {{false, RipEncodeJob::encoderFailedText(QStringLiteral("Track No. 1.wav")) + kept},
                 {true, RipEncodeJob::encoderMissingText() + kept}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startFails);
        QDir(MusicFolder).removeRecursively();
        QDir().mkpath(MusicFolder);
        encoders.script = {};
        encoders.script.exitCode = 255;
        encoders.script.startFails = c.startFails;
        RipEncodeJob job(plan(1), reader);
        const JobOutcome outcome = run(job);
        EXPECT_EQ(outcome.kind, JobOutcome::Failed);
        EXPECT_EQ(outcome.reason, c.reason.arg(wavSize(MusicFolder + QStringLiteral("Track No. 1.wav"))));
        EXPECT_EQ(files(), QStringList{"Track No. 1.wav"});
        EXPECT_EQ(job.tracksDone(), 0);
        EXPECT_EQ(SongLibrary->Count(), 0);
    }
    const QString log = QString::fromUtf8(readAll(programFile(QStringLiteral("QuilloryError.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("The MP3 encoder ended with exit code 255")));
    EXPECT_TRUE(log.contains(QStringLiteral("The MP3 encoder could not be started")));
}

// The disk fills: the track being written is never counted as done, the user is told the disk
// is full (naming the folder), and no half-written file is left.
TEST_F(RipJob, AFullDiskEndsTheRunWithoutAHalfTrack)
{
    const struct {
        const char* when;
        int mode;
        QStringList left;
        int done;
        const char* file;
    } cases[] = {
        {"first read", 1, {}, 0, "Track No. 1.wav"},
        {"read ahead", 1, {"Track No. 1.mp3"}, 1, "Track No. 2.wav"},
        {"read ahead", 3, {"Track No. 1.mp3", "Track No. 1.wav"}, 1, "Track No. 2.wav"},
        {"wav only", 2, {"Track No. 1.wav"}, 1, "Track No. 2.wav"},
        {"lame", 1, {"Track No. 1.wav"}, 0, "Track No. 1.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.when) + " mode " + std::to_string(c.mode));
        QDir(MusicFolder).removeRecursively();
        QDir().mkpath(MusicFolder);
        SongLibrary = std::make_unique<colMp3>();
        encoders.script = {};
        freeBytes = qint64(1) << 40;
        sectors.setRoomForFrames(-1);
        const QString when = QString::fromLatin1(c.when);
        RipEncodeJob job(plan(c.mode), reader);
        if (when == QLatin1String("first read")) {
            sectors.setRoomForFrames(10);
        } else if (when == QLatin1String("lame")) {
            encoders.script.exitCode = 1;
            encoders.script.onStart = [&](size_t) { freeBytes = 0; };
        } else {
            // The first track is written whole; the disk is full from the second on. The
            // second track's read starts right after the first track's encoder (read ahead),
            // or right after the first track is done when nothing is encoded: the room goes
            // then, before that read's thread runs.
            const auto fill = [&] { sectors.setRoomForFrames(10); };
            QObject::connect(&job, &RipEncodeJob::encoding, fill);
            QObject::connect(&job, &RipEncodeJob::trackDone, fill);
        }
        const JobOutcome outcome = run(job);
        EXPECT_EQ(outcome.kind, JobOutcome::Failed);
        // The MP3 that found no room leaves the whole WAV of a rip to MP3 alone: it is named.
        QString reason = DiskFullText(MusicFolder, QString::fromLatin1(c.file));
        if (when == QLatin1String("lame"))
            reason += QStringLiteral("\n\nThe track was ripped whole: its WAV file \"Track No. 1.wav\" (%1) was kept "
                                     "in the Music Folder.")
                          .arg(wavSize(MusicFolder + QStringLiteral("Track No. 1.wav")));
        EXPECT_EQ(outcome.reason, reason);
        EXPECT_EQ(files(), c.left);
        EXPECT_EQ(job.tracksDone(), c.done);
        EXPECT_EQ(SongLibrary->Count(), c.mode == 2 ? 0 : c.done);
    }
    sectors.setRoomForFrames(-1);
}

TEST_F(RipJob, TellsEachTrackReadWithSectorsThatWereNotReadExactly)
{
    // Every read (the ones read ahead too) has one sector skipped and one repaired.
    sectors.setParanoiaReports({{5, PARANOIA_CB_SKIP}, {90, PARANOIA_CB_REPAIR}, {91, PARANOIA_CB_READ}});
    RipEncodeJob job(plan(1), reader);
    QStringList seen;
    QObject::connect(&job, &Job::nextTrack, [&](int n, int) { seen << QStringLiteral("track %1").arg(n); });
    QObject::connect(&job, &Job::infoMessage, [&](const QString& text, Job::InfoKind kind) {
        seen << text + (kind == Job::Warning ? QStringLiteral(" (warning)") : QString());
    });
    QObject::connect(&job, &RipEncodeJob::trackDone, [&](int n, const QString&) { seen << QStringLiteral("done %1").arg(n); });
    EXPECT_EQ(run(job).kind, JobOutcome::Done);
    QStringList expected;
    for (int n = 1; n <= 3; ++n)
        expected << QStringLiteral("track %1").arg(n) << QStringLiteral("2 sectors could not be read exactly (warning)")
                 << QStringLiteral("done %1").arg(n);
    EXPECT_EQ(seen, expected);
}

// A name taken while the run goes on (here by a folder, made once the second track's encoder
// has its name) is never replaced: the MP3 takes the next free number when it is whole.
TEST_F(RipJob, ANameTakenDuringTheRunIsNumberedNotReplaced)
{
    RipEncodeJob job(plan(1), reader);
    QObject::connect(&job, &RipEncodeJob::encoding, [&](const QString& mp3Name) {
        if (mp3Name == QLatin1String("Track No. 2.mp3"))
            QDir().mkpath(MusicFolder + mp3Name);
    });
    EXPECT_EQ(run(job).kind, JobOutcome::Done);
    EXPECT_EQ(files(), (QStringList{"Track No. 1.mp3", "Track No. 2(1).mp3", "Track No. 3.mp3"}));
    EXPECT_TRUE(QFileInfo(MusicFolder + "Track No. 2.mp3").isDir());
    ASSERT_EQ(SongLibrary->Count(), 3);
    EXPECT_EQ(SongLibrary->Item(2)->MP3Title(), QStringLiteral("Track No. 2(1)"));
}

// Failures inside a track's last steps (the playlist marker, blocked by a folder of its name,
// and the tags of the fake encoder's MP3s, which hold no audio) are reported through the job,
// shown by no box of its own, and the run goes on.
TEST_F(RipJob, AFailureInsideTheRunIsReportedNotShown)
{
    RipPlan p = plan(1, 2);
    p.playlist = QStringLiteral("Mix");
    QDir().mkpath(MusicFolder + QStringLiteral("Mix.lst"));
    RipEncodeJob job(p, reader);
    QStringList logged;
    QString markerText;
    QObject::connect(&job, &Job::logError, [&](const QString& proc, int number, const QString& text) {
        logged << proc + ' ' + QString::number(number);
        if (proc == QLatin1String("sscmdEncode_Click"))
            markerText = text;
    });
    EXPECT_EQ(run(job).kind, JobOutcome::Done);
    EXPECT_EQ(logged, (QStringList{"MP3WriteTag 53", "sscmdEncode_Click 75", "MP3WriteTag 53"}));
    // The box the window shows with it names the marker that was not written, and why.
    EXPECT_EQ(markerText, QStringLiteral("The marker of the playlist \"Mix\" could not be saved in the file "
                                         "\"Mix.lst\": the file \"") +
                              MusicFolder + QStringLiteral("Mix.lst\" could not be replaced."));
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(job.tracksDone(), 2);
    EXPECT_EQ(Playlists->Count(), 2);
    // The marker is kept: once the folder is out of the way the next save writes it.
    QDir(MusicFolder + QStringLiteral("Mix.lst")).removeRecursively();
    Playlists->setFileName(programFile(QStringLiteral("playlist.mpd")));
    Playlists->SaveFile();
    EXPECT_EQ(readAll(MusicFolder + QStringLiteral("Mix.lst")), "1\r\n");
}

// The reader is unplugged while a track is read: the run fails naming that track, nothing of
// it is left, encoded or catalogued, and the tracks finished before it stay.
TEST_F(RipJob, AReaderUnpluggedMidTrackFailsTheRun)
{
    const QString cue = CdDrives::list().at(0).device;
    const QByteArray cueText = readAll(cue);
    const struct {
        const char* when;
        QStringList left;
        int done;
    } cases[] = {{"first read", {}, 0}, {"read ahead", {"Track No. 1.mp3"}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        QDir(MusicFolder).removeRecursively();
        QDir().mkpath(MusicFolder);
        SongLibrary = std::make_unique<colMp3>();
        encoders.script = {};
        sectors.unplugAtFrame(-1);
        QFile restore(cue);
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
        restore.write(cueText);
        restore.close();
        RipEncodeJob job(plan(1), reader);
        if (c.done == 0)
            sectors.unplugAtFrame(60);
        else
            QObject::connect(&job, &RipEncodeJob::encoding, [&] { sectors.unplugAtFrame(60); });
        const JobOutcome outcome = run(job);
        EXPECT_EQ(outcome.kind, JobOutcome::Failed);
        EXPECT_EQ(outcome.reason, RipEncodeJob::driveGoneText(c.done + 1));
        EXPECT_EQ(files(), c.left);
        EXPECT_EQ(job.tracksDone(), c.done);
        EXPECT_EQ(SongLibrary->Count(), c.done);
        EXPECT_EQ(encoders.script.started.size(), size_t(c.done));
    }
    sectors.unplugAtFrame(-1);
}

// The disc is taken out while a track is read (the drive stays; its reads fail): that track
// fails with a plain message, nothing of it is left, encoded, catalogued or put in the
// playlist, the tracks finished before it stay, and the tray lock is let go.
TEST_F(RipJob, ADiscTakenOutMidTrackFailsThatTrackAndKeepsNothingOfIt)
{
    const struct {
        const char* when;
        QStringList left;
        int done;
    } cases[] = {{"first read", {}, 0}, {"read ahead", {"Mix.lst", "Track No. 1.mp3"}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        QDir(MusicFolder).removeRecursively();
        QDir().mkpath(MusicFolder);
        SongLibrary = std::make_unique<colMp3>();
        Playlists = std::make_unique<colPlaylist>();
        encoders.script = {};
        driveIo.disc = CdDriveIo::Disc::Ready;
        sectors.takeDiscOutAtFrame(-1, 0);
        RipPlan p = plan(1);
        p.playlist = QStringLiteral("Mix");
        RipEncodeJob job(p, reader);
        const auto takeOut = [&] {
            sectors.takeDiscOutAtFrame(60, EIO, [&] { driveIo.disc = CdDriveIo::Disc::TrayOpen; });
        };
        if (c.done == 0)
            takeOut();
        else
            QObject::connect(&job, &RipEncodeJob::encoding, takeOut);
        const JobOutcome outcome = run(job);
        EXPECT_EQ(outcome.kind, JobOutcome::Failed);
        EXPECT_EQ(outcome.reason, RipEncodeJob::discOutText(c.done + 1));
        EXPECT_EQ(outcome.reason,
                  QStringLiteral("The disc was taken out while track %1 was read. The track was not ripped.").arg(c.done + 1));
        EXPECT_EQ(files(), c.left);
        EXPECT_EQ(job.tracksDone(), c.done);
        EXPECT_EQ(SongLibrary->Count(), c.done);
        EXPECT_EQ(Playlists->Count(), c.done);
        EXPECT_EQ(encoders.script.started.size(), size_t(c.done));
        EXPECT_EQ(driveIo.trayLocks, 0);
    }
    sectors.takeDiscOutAtFrame(-1, 0);
    driveIo.disc = CdDriveIo::Disc::Unknown;
}

// A scratch over the last 1.2 seconds of a track: that track fails with the stretch named, and
// nothing of it is kept.
TEST_F(RipJob, AScratchToTheTracksEndFailsTheTrackNamingTheStretch)
{
    sectors.failFrames(60, kFrames - 60);
    RipEncodeJob job(plan(1), reader);
    const JobOutcome outcome = run(job);
    sectors.healAll();
    EXPECT_EQ(outcome.kind, JobOutcome::Failed);
    EXPECT_EQ(outcome.reason, QStringLiteral("Track 1 could not be read from 0:00 to 0:02: the disc is damaged there, or "
                                             "was taken out. The track was not ripped."));
    EXPECT_EQ(files(), QStringList());
    EXPECT_EQ(job.tracksDone(), 0);
}

// Bad sectors apart, each failing read costing the drive a minute (the kernel's limit): once it
// has spent 12 minutes on them the track fails, telling how many sectors could not be read, where
// and how long the drive tried, and nothing of it is kept.
TEST_F(RipJob, ATrackWhoseBadSectorsTakeTheDriveTooLongFailsTellingSectorsAndTime)
{
    for (long f = 10; f < kFrames; f += 30)
        sectors.failFrames(f, 1);
    sectors.onFailingRead([this] { clock.advance(60000); });
    RipEncodeJob job(plan(1), reader);
    const JobOutcome outcome = run(job);
    sectors.onFailingRead({});
    sectors.healAll();
    EXPECT_EQ(outcome.kind, JobOutcome::Failed);
    EXPECT_EQ(outcome.reason, QStringLiteral("Track 1 could not be read: after 12 minutes of trying, the drive could "
                                             "still not read 3 sectors of it, from 0:00 to 0:01. The disc is scratched "
                                             "or dirty. The track was not ripped."));
    EXPECT_EQ(RipEncodeJob::triedTooLongText(2, 1, 61000, "1:13 to 1:14"),
              QStringLiteral("Track 2 could not be read: after 1 minute of trying, the drive could still not read 1 "
                             "sector of it, from 1:13 to 1:14. The disc is scratched or dirty. The track was not "
                             "ripped."));
    EXPECT_EQ(files(), QStringList());
    EXPECT_EQ(job.tracksDone(), 0);
}

// The reader is unplugged between two tracks: the next track's read is refused, and the run
// ends with the message of a reader unplugged mid-track, naming that track.
TEST_F(RipJob, AReaderUnpluggedBetweenTracksIsToldAsUnplugged)
{
    const QString cue = CdDrives::list().at(0).device;
    const QByteArray cueText = readAll(cue);
    // Connected before the job's own: the drive is gone before the job asks for the next read.
    bool unplugged = false;
    QObject::connect(&reader, &ACD::ReadComplete, [&] {
        if (!unplugged)
            unplugged = QFile::remove(cue);
    });
    RipEncodeJob job(plan(1), reader);
    const JobOutcome outcome = run(job);
    writeAll(cue, cueText);
    EXPECT_TRUE(unplugged);
    EXPECT_EQ(outcome.kind, JobOutcome::Failed);
    EXPECT_EQ(outcome.reason, RipEncodeJob::driveGoneText(2));
    EXPECT_EQ(files(), QStringList{"Track No. 1.mp3"});
    EXPECT_EQ(SongLibrary->Count(), 1);
    EXPECT_EQ(driveIo.trayLocks, 0);
}
