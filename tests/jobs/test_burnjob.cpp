// The burn job driven without any window, writing to a disc-image writer: its steps, how each
// stage ends when stopped or failing, and what every end leaves in the music folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <utility>
#include <functional>

#include "audiofiles.h"
#include "controls/acdwrite.h"
#include "imagewriter.h"
#include "controls/mp3play.h"
#include "core/cdaudio.h"
#include "core/globals.h"
#include "core/writablefolder.h"
#include "fixture.h"
#include "jobs/burnjob.h"
#include "jobs/jobquestions.h"
#include "platform/signalcleanup.h"
#include "jobs/mp3towavjob.h"
#include "platform/cddrives.h"
#include "platform/freespace.h"
#include "pump.h"
#include "shell/jobview.h"
#include "runjob.h"
#include "smalldisk.h"
#include "testdrives.h"

namespace {
const QString kUnknown = QStringLiteral("An Unknown Error Occured. Could Not Write Audio Track(s) to CD.");

class BurnJobTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        music = homeDir() + QStringLiteral("Music/");
        QDir().mkpath(music);
        MusicFolder = music;
        DecodeAbort = 0;
        BurnAbort = 0;
        ProgressPercent = 0;
        setup.cuePath = homeDir() + QStringLiteral("burned.cue");
        setup.name = QStringLiteral("Image Writer");
        inject();
    }
    void TearDown() override
    {
        ImageWriters::setInjected({});
        TestCdDrives::setInjectedImages({});
        AppFixture::TearDown();
    }
    // Makes the image writer of setup the writer's current one.
    void inject()
    {
        TestCdDrives::setInjectedImages({setup.cuePath});
        ImageWriters::setInjected({setup});
        ASSERT_EQ(writer.InitWriter(), 0);
        writer.SelectWriter(0);
        writer.SetDriver(writer.WriterDriver());
    }
    void mp3(const QString& name, double seconds = 0.5)
    {
        ASSERT_TRUE(testaudio::makeMp3(music + name, 44100, 2, seconds, 128, {})) << name.toStdString();
    }
    void wav(const QString& name, double seconds = 0.5)
    {
        ASSERT_TRUE(testaudio::writeWav(music + name, 44100, 2, seconds)) << name.toStdString();
    }
    // A plan of these files in this order; an MP3's temporary WAV is named after it.
    BurnPlan plan(std::initializer_list<const char*> names, bool testMode = false) const
    {
        BurnPlan p;
        p.folder = music;
        p.speed = 4;
        p.testMode = testMode;
        for (const char* n : names) {
            BurnPlan::Track t;
            t.fileName = QString::fromLatin1(n);
            t.mp3 = t.fileName.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive);
            if (t.mp3)
                t.wavName = t.fileName.chopped(4) + QStringLiteral(".wav");
            p.tracks.push_back(t);
        }
        return p;
    }
    bool exists(const QString& name) const { return QFileInfo::exists(music + name); }
    // Tracks on the image disc; -1 when there is no disc image.
    int discTracks() const
    {
        if (!QFileInfo::exists(setup.cuePath))
            return -1;
        CDDriveLetter = setup.cuePath;
        CDAudio cd;
        return cd.ReadyDevice() == 0 ? cd.GetNumTracks() : -1;
    }
    bool imageLeft() const
    {
        const QString bin = setup.cuePath.chopped(4) + QStringLiteral(".bin");
        return QFileInfo::exists(setup.cuePath) || QFileInfo::exists(bin);
    }

    QString music;
    ImageWriterSetup setup;
    ACDWRITE writer;
    Mp3Play player;
};
} // namespace

TEST_F(BurnJobTest, DecodesTheMp3sWritesEveryTrackAndRemovesOnlyTheWavsItMade)
{
    mp3(QStringLiteral("one.mp3"));
    wav(QStringLiteral("two.wav"));
    mp3(QStringLiteral("Three.mp3"));
    writeAll(music + QStringLiteral("Three.wav"), "the user's own");
    BurnCdJob job(writer, player);
    job.setPlan(plan({"one.mp3", "two.wav", "Three.mp3"}));
    QStringList tasks, tracks, gateSaw;
    bool allThere = false, runningAtGate = false;
    int starting = -1;
    QObject::connect(&job, &Job::newTask, &job, [&](const QString& t) { tasks << t; });
    QObject::connect(&job, &Job::nextTrack, &job, [&](int n, int of) { tracks << QStringLiteral("%1 of %2").arg(n).arg(of); });
    QObject::connect(&job, &BurnCdJob::writeStarting, &job, [&](int n) { starting = n; });
    QObject::connect(&job, &BurnCdJob::writeDue, &job, [&](const QStringList& files) {
        gateSaw = files;
        allThere = std::all_of(files.begin(), files.end(), [](const QString& f) { return QFileInfo::exists(f); });
        runningAtGate = ConversionRunning == 1 && job.running();
    });

    const JobOutcome out = runJobToEnd(job);
    EXPECT_EQ(out.kind, JobOutcome::Done) << out.reason.toStdString();
    EXPECT_EQ(job.writeOutcome().kind, BurnOutcome::Written);
    EXPECT_TRUE(job.writeStarted());
    EXPECT_EQ(tasks, (QStringList{BurnCdJob::prepareTask(), BurnCdJob::burnTask()}));
    // The MP3s' WAVs are the run's own: hidden under unfinished names, the user's never touched.
    ASSERT_EQ(gateSaw.size(), 3);
    EXPECT_EQ(gateSaw[1], music + QStringLiteral("two.wav"));
    for (int i : {0, 2}) {
        EXPECT_EQ(QFileInfo(gateSaw[i]).path() + QLatin1Char('/'), music);
        EXPECT_TRUE(IsUnfinishedFileName(QFileInfo(gateSaw[i]).fileName())) << gateSaw[i].toStdString();
    }
    EXPECT_TRUE(allThere);
    EXPECT_TRUE(runningAtGate);
    EXPECT_EQ(starting, 3);
    EXPECT_EQ(tracks, (QStringList{QStringLiteral("1 of 3"), QStringLiteral("2 of 3"), QStringLiteral("3 of 3")}));
    EXPECT_EQ(writer.Speed(), 4);
    EXPECT_FALSE(writer.TestMode());
    EXPECT_TRUE(writer.RealWrite());
    EXPECT_EQ(discTracks(), 3);

    // The run's own WAV files are gone; the user's files and the sources stay.
    for (int i : {0, 2})
        EXPECT_FALSE(QFileInfo::exists(gateSaw.value(i)));
    EXPECT_FALSE(exists(QStringLiteral("one.wav")));
    EXPECT_TRUE(job.madeWavs().isEmpty());
    EXPECT_EQ(readAll(music + QStringLiteral("Three.wav")), QByteArray("the user's own"));
    for (const char* kept : {"one.mp3", "two.wav", "Three.mp3"})
        EXPECT_TRUE(exists(QString::fromLatin1(kept))) << kept;
    EXPECT_EQ(ConversionRunning, 0);
    EXPECT_EQ(ProgressPercent, 100);
    EXPECT_EQ(BurnAbort, 0);
    EXPECT_EQ(DecodeAbort, 0);
    EXPECT_FALSE(job.running());
}

// A list of WAV files needs no preparation; a test run goes through and puts nothing on the disc.
TEST_F(BurnJobTest, ATestRunOfWavsNeedsNoPreparationAndWritesNothing)
{
    wav(QStringLiteral("a.wav"));
    wav(QStringLiteral("b.wav"));
    BurnCdJob job(writer, player);
    job.setPlan(plan({"a.wav", "b.wav"}, true));
    QStringList tasks;
    QObject::connect(&job, &Job::newTask, &job, [&](const QString& t) { tasks << t; });
    const JobOutcome out = runJobToEnd(job);
    EXPECT_EQ(out.kind, JobOutcome::Done);
    EXPECT_EQ(job.writeOutcome().kind, BurnOutcome::TestRunDone);
    EXPECT_EQ(tasks, QStringList{BurnCdJob::burnTask()});
    EXPECT_TRUE(writer.TestMode());
    EXPECT_FALSE(writer.RealWrite());
    EXPECT_FALSE(imageLeft());
    EXPECT_TRUE(exists(QStringLiteral("a.wav")));
    EXPECT_TRUE(exists(QStringLiteral("b.wav")));
}

// Stopped while decoding, by cancel() or by the decoding's abort flag set from outside: every
// WAV the run made is removed (the finished one and the partial one), a WAV of the user's with
// a name the run wanted stays, and the writer is never started.
TEST_F(BurnJobTest, AnAbortDuringThePreparationRemovesEveryWavItMade)
{
    mp3(QStringLiteral("a.mp3"));
    mp3(QStringLiteral("b.mp3"), 20.0);
    mp3(QStringLiteral("c.mp3"));
    writeAll(music + QStringLiteral("a.wav"), "the user's own");
    for (bool byFlag : {false, true}) {
        SCOPED_TRACE(byFlag ? "DecodeAbort" : "cancel");
        DecodeAbort = 0;
        BurnCdJob job(writer, player);
        job.setPlan(plan({"a.mp3", "b.mp3", "c.mp3"}));
        bool gateAsked = false;
        QObject::connect(&job, &BurnCdJob::writeDue, &job, [&] { gateAsked = true; });
        QObject::connect(&job.preparation(), &Job::percent, &job, [&] {
            if (job.madeWavs().size() < 2 || DecodeAbort == -1 || job.stopping())
                return;
            if (byFlag)
                DecodeAbort = -1;
            else
                job.cancel();
        });
        const JobOutcome out = runJobToEnd(job);
        EXPECT_EQ(out.kind, JobOutcome::Aborted);
        EXPECT_EQ(job.stopping(), !byFlag);
        EXPECT_FALSE(gateAsked);
        EXPECT_FALSE(job.writeStarted());
        for (const char* gone : {"a(1).wav", "b.wav", "c.wav"})
            EXPECT_FALSE(exists(QString::fromLatin1(gone))) << gone;
        EXPECT_EQ(readAll(music + QStringLiteral("a.wav")), QByteArray("the user's own"));
        EXPECT_FALSE(player.IsOpen());
        EXPECT_FALSE(imageLeft());
        EXPECT_EQ(DecodeAbort, -1);
        EXPECT_EQ(ConversionRunning, 0);
    }
}

// Stopped while writing, by cancel() or by the burn's abort flag set from outside: the write
// ends at its next step, the partial image is gone and so is the run's WAV.
TEST_F(BurnJobTest, AnAbortDuringTheWriteStopsItAndRemovesTheWavItMade)
{
    setup.realTime = true; // paced by the manual clock: the write waits at each step
    inject();
    mp3(QStringLiteral("m.mp3"));
    wav(QStringLiteral("long.wav"), 2.0);
    for (bool byFlag : {false, true}) {
        SCOPED_TRACE(byFlag ? "BurnAbort" : "cancel");
        BurnCdJob job(writer, player);
        job.setPlan(plan({"long.wav", "m.mp3"}));
        QObject::connect(&job, &Job::nextTrack, &job, [&](int n) {
            if (n != 1)
                return;
            if (byFlag)
                BurnAbort = -1; // seen at the write's next event
            else
                job.cancel();
        });
        bool ended = false;
        JobOutcome out;
        QObject::connect(&job, &Job::finished, &job, [&](const JobOutcome& o) {
            out = o;
            ended = true;
        });
        job.start();
        ASSERT_TRUE(pumpUntil([&] { return job.stopping(); }));
        EXPECT_TRUE(job.running());
        clock.advance(60000); // the paced writer reaches its next step, where it sees the stop
        ASSERT_TRUE(pumpUntil([&] { return ended; }));
        EXPECT_EQ(out.kind, JobOutcome::Aborted);
        EXPECT_TRUE(job.writeStarted());
        EXPECT_EQ(job.writeOutcome().kind, BurnOutcome::Aborted);
        EXPECT_EQ(BurnAbort, -1);
        EXPECT_FALSE(exists(QStringLiteral("m.wav")));
        EXPECT_TRUE(exists(QStringLiteral("long.wav")));
        EXPECT_TRUE(exists(QStringLiteral("m.mp3")));
        EXPECT_FALSE(imageLeft());
        EXPECT_EQ(ConversionRunning, 0);
        BurnAbort = 0;
    }
}

// Once the disc is being finalised the write can no longer be stopped: it goes on to its end.
TEST_F(BurnJobTest, ACancelWhileTheDiscIsFinalisedLetsTheWriteEnd)
{
    wav(QStringLiteral("a.wav"));
    BurnCdJob job(writer, player);
    job.setPlan(plan({"a.wav"}));
    job.cancel(); // before the start: nothing to stop
    EXPECT_FALSE(job.stopping());
    bool fixated = false;
    QObject::connect(&job, &BurnCdJob::fixating, &job, [&] {
        fixated = true;
        job.cancel();
    });
    const JobOutcome out = runJobToEnd(job);
    EXPECT_TRUE(fixated);
    EXPECT_FALSE(job.stopping());
    EXPECT_EQ(out.kind, JobOutcome::Done);
    EXPECT_EQ(BurnAbort, 0);
    EXPECT_EQ(discTracks(), 1);
    job.cancel(); // after the end: nothing happens
    EXPECT_FALSE(job.stopping());
}

// A file that cannot be decoded ends the run before the write: the WAV made for the MP3 before
// it is removed, and the user hears which file it was.
TEST_F(BurnJobTest, AFailedPreparationWritesNothingAndRemovesWhatItMade)
{
    mp3(QStringLiteral("good.mp3"));
    writeAll(music + QStringLiteral("Broken.mp3"), QByteArray(4096, '\x5a'));
    wav(QStringLiteral("w.wav"));
    BurnCdJob job(writer, player);
    job.setPlan(plan({"good.mp3", "w.wav", "Broken.mp3"}));
    bool gateAsked = false;
    QObject::connect(&job, &BurnCdJob::writeDue, &job, [&] { gateAsked = true; });
    const JobOutcome out = runJobToEnd(job);
    EXPECT_EQ(out.kind, JobOutcome::Failed);
    EXPECT_EQ(out.reason,
              QStringLiteral("Could Not Convert \"Broken.mp3\" To A Temporary WAV File. The CD Was Not Burned."));
    EXPECT_FALSE(gateAsked);
    EXPECT_FALSE(job.writeStarted());
    EXPECT_FALSE(exists(QStringLiteral("good.wav")));
    EXPECT_FALSE(exists(QStringLiteral("Broken.wav")));
    EXPECT_TRUE(exists(QStringLiteral("w.wav")));
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(imageLeft());
    EXPECT_EQ(ConversionRunning, 0);
}

// The disk fills while the second MP3 is prepared: its cut WAV is never burned, the user hears
// that the disk is full, and no temporary WAV of the run stays.
TEST_F(BurnJobTest, ADiskThatFillsDuringThePreparationBurnsNothing)
{
    mp3(QStringLiteral("a.mp3"), 0.3);
    mp3(QStringLiteral("b.mp3"), 2.0);
    setFreeBytesProbe([](const QString&) { return qint64(0); });
    const FillingWavDisk disk(100000); // the first WAV fits, the second does not
    BurnCdJob job(writer, player);
    job.setPlan(plan({"a.mp3", "b.mp3"}));
    bool gateAsked = false;
    QObject::connect(&job, &BurnCdJob::writeDue, &job, [&] { gateAsked = true; });
    const JobOutcome out = runJobToEnd(job);
    setFreeBytesProbe(nullptr);
    EXPECT_EQ(out.kind, JobOutcome::Failed);
    EXPECT_EQ(out.reason, BurnCdJob::prepFailedText(QStringLiteral("b.mp3"), DiskFullText(music, QStringLiteral("b.wav"))));
    EXPECT_FALSE(gateAsked);
    EXPECT_FALSE(job.writeStarted());
    EXPECT_FALSE(exists(QStringLiteral("a.wav")));
    EXPECT_FALSE(exists(QStringLiteral("b.wav")));
    EXPECT_FALSE(imageLeft());
    EXPECT_EQ(ConversionRunning, 0);
}

// A write that fails part-way, a disc that is not blank, and tracks the writer refuses before it
// starts: each ends the run failed with the reason in words, leaving no WAV of the run behind.
TEST_F(BurnJobTest, AFailedOrRefusedWriteSaysWhyAndRemovesWhatItMade)
{
    struct Case {
        const char* name;
        ImageWriterSetup::Fault fault;
        bool badWav;
        QString reason;
        bool started;
    };
    const Case cases[] = {
        {"write error", ImageWriterSetup::WriteErrorAt, false, kUnknown + QStringLiteral("\nWrite Error At Sector 10"), true},
        {"used disc", ImageWriterSetup::DiscNotBlank, false,
         QStringLiteral("You May Have An Audio CD Or A Used CD-R In Your CD Writer. Please Insert A New Blank CD-R In "
                        "Your CD Writer And Try Again"),
         true},
        {"refused track", ImageWriterSetup::NoFault, true, {}, false},
    };
    mp3(QStringLiteral("m.mp3"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup.fault = c.fault;
        setup.errorSector = 10;
        inject();
        if (c.badWav)
            writeAll(music + QStringLiteral("w.wav"), "not a wav");
        else
            wav(QStringLiteral("w.wav"), 1.0);
        BurnCdJob job(writer, player);
        job.setPlan(plan({"m.mp3", "w.wav"}));
        const JobOutcome out = runJobToEnd(job);
        EXPECT_EQ(out.kind, JobOutcome::Failed);
        if (c.reason.isEmpty())
            EXPECT_TRUE(out.reason.startsWith(kUnknown + QStringLiteral("\n"))) << out.reason.toStdString();
        else
            EXPECT_EQ(out.reason, c.reason);
        EXPECT_EQ(job.writeStarted(), c.started);
        EXPECT_FALSE(exists(QStringLiteral("m.wav")));
        EXPECT_TRUE(exists(QStringLiteral("w.wav")));
        EXPECT_FALSE(imageLeft());
        EXPECT_EQ(ConversionRunning, 0);
    }
}

// The questions of a burn, asked through its one handler: over 700 MB of WAV files the run asks
// whether to go on and tells which tracks stay behind (a Yes before the decoding is not asked
// again), and the Abort of the view that watches the run asks through the same handler.
TEST_F(BurnJobTest, TheRunAsksItsQuestionsThroughItsHandler)
{
    struct Questions : JobQuestions {
        bool yes = true;
        std::function<void()> whileAsked;
        QStringList asked;
        bool continueRun(const QString& q) override
        {
            asked << QStringLiteral("continue: ") + q;
            if (whileAsked)
                whileAsked();
            return yes;
        }
        void tell(const QString& text) override { asked << QStringLiteral("tell: ") + text; }
        bool abortRun(const QString& q) override
        {
            asked << QStringLiteral("abort: ") + q;
            return yes;
        }
    };
    const QString overFull = QStringLiteral("continue: ") + BurnCdJob::overFullQuestion();
    const QString abort = QStringLiteral("abort: Stop?");
    enum Trigger { None, CancelWhileAsked, AbortWhileDecoding };
    struct Case {
        const char* name;
        bool big;          // a third track of WAV over 700 MB
        bool onlyWhatFits; // the user said Yes before the decoding
        qint64 capacity;   // sectors of the disc
        bool yes;
        Trigger trigger;
        QStringList asked;
        JobOutcome::Kind kind;
        int discTracks;
    };
    const qint64 full = kCdR80Sectors;
    const Case cases[] = {
        {"under 700 MB: nothing asked", false, false, full, true, None, {}, JobOutcome::Done, 2},
        {"over 700 MB, No", true, false, full, false, None, {overFull}, JobOutcome::Aborted, -1},
        {"over 700 MB, Yes: what fits", true, false, 1000, true, None,
         {overFull, QStringLiteral("tell: Only The First 2 Of 3 Files Fit On The CD. These Files Will Not Be "
                                   "Burned:\nbig.wav")},
         JobOutcome::Done, 2},
        {"Yes before the decoding: measured again, not asked", false, true, 100, true, None,
         {QStringLiteral("tell: Only The First 1 Of 2 Files Fit On The CD. These Files Will Not Be Burned:\nm.mp3")},
         JobOutcome::Done, 1},
        {"none fits", false, true, 10, true, None,
         {QStringLiteral("tell: None Of The Files Fit On The CD. Nothing Was Burned.")}, JobOutcome::Aborted, -1},
        {"stopped while asked", true, false, full, true, CancelWhileAsked, {overFull}, JobOutcome::Aborted, -1},
        {"Abort, No: the run goes on", false, false, full, false, AbortWhileDecoding, {abort}, JobOutcome::Done, 2},
        {"Abort, Yes: the run stops", false, false, full, true, AbortWhileDecoding, {abort}, JobOutcome::Aborted, -1},
    };
    wav(QStringLiteral("w.wav"), 1.0);
    mp3(QStringLiteral("m.mp3"));
    // A CD-audio WAV of 701 MB that takes no room on the disk (its samples are a hole).
    {
        const qint64 data = qint64(701) * 1024 * 1024;
        QByteArray head("RIFF");
        const auto le32 = [&](quint32 v) {
            for (int i = 0; i < 4; ++i)
                head.append(char((v >> (8 * i)) & 0xff));
        };
        le32(quint32(36 + data));
        head += "WAVEfmt ";
        le32(16);
        head += QByteArray("\x01\x00\x02\x00", 4);
        le32(44100);
        le32(44100 * 4);
        head += QByteArray("\x04\x00\x10\x00", 4);
        head += "data";
        le32(quint32(data));
        QFile big(music + QStringLiteral("big.wav"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(head);
        ASSERT_TRUE(big.resize(44 + data));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup.capacitySectors = c.capacity;
        inject();
        BurnCdJob job(writer, player);
        BurnPlan p = c.big ? plan({"w.wav", "m.mp3", "big.wav"}) : plan({"w.wav", "m.mp3"});
        p.onlyWhatFits = c.onlyWhatFits;
        job.setPlan(p);
        QWidget window;
        JobView::Parts parts;
        parts.abortQuestion = QStringLiteral("Stop?");
        JobView view(&window, parts);
        view.watch(job);
        EXPECT_EQ(job.questions(), &view); // the view that watches answers, unless a test scripts it
        Questions questions;
        questions.yes = c.yes;
        job.setQuestions(&questions);
        if (c.trigger == CancelWhileAsked)
            questions.whileAsked = [&] { job.cancel(); };
        bool aborted = false;
        QObject::connect(&job.preparation(), &Job::percent, &job, [&] {
            if (c.trigger == AbortWhileDecoding && !std::exchange(aborted, true))
                view.abort();
        });
        const JobOutcome out = runJobToEnd(job);
        EXPECT_EQ(out.kind, c.kind) << out.reason.toStdString();
        EXPECT_EQ(questions.asked, c.asked);
        EXPECT_EQ(discTracks(), c.discTracks);
        EXPECT_FALSE(exists(QStringLiteral("m.wav")));
        EXPECT_TRUE(exists(QStringLiteral("w.wav")));
        EXPECT_EQ(ConversionRunning, 0);
        QFile::remove(setup.cuePath);
        QFile::remove(setup.cuePath.chopped(4) + QStringLiteral(".bin"));
    }
    EXPECT_TRUE(prompt.asked.empty());
}
