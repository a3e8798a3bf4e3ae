// The program-wide run flags read the registry of live runs: for each kind of run, what
// ConversionRunning, its abort flag and ProgressPercent read while it runs and after each way
// it can end (its own end, an Abort, the program's end).
#include <QDir>
#include <functional>
#include <memory>

#include "audiofiles.h"
#include "controls/acd.h"
#include "controls/acdwrite.h"
#include "controls/mp3play.h"
#include "core/globals.h"
#include "discimage.h"
#include "fakeencoder.h"
#include "fixture.h"
#include "imagewriter.h"
#include "jobs/burnjob.h"
#include "jobs/mp3towavjob.h"
#include "jobs/ripencodejob.h"
#include "jobs/runs.h"
#include "jobs/wavtomp3job.h"
#include "platform/freespace.h"
#include "platform/signalcleanup.h"
#include "pump.h"
#include "standinrun.h"
#include "testdrives.h"

namespace {
enum class Ending { Own, Abort, ProgramEnd };

const char* endingName(Ending e)
{
    switch (e) {
    case Ending::Own: return "its own end";
    case Ending::Abort: return "an Abort";
    case Ending::ProgramEnd: return "the program's end";
    }
    return "";
}

// What the kind's flags read after an ending.
struct After {
    int16_t abortFlag;
    int16_t decodeAbort; // DecodeAbort, which a burn's preparation sets
    int16_t percent;     // ProgressPercent
};

struct Row {
    const char* name;
    RunKind kind;
    const AbortFlag& flag;
    bool tellsPercent; // ProgressPercent is its percent
    After own, abort, programEnd;
};

// A percent left by no run of these: a rip or an encode leaves it as it is.
constexpr int16_t kLeftPercent = 7;

const Row kRows[] = {
    // A rip leaves RipAbort at 0 after its last track, -1 after an abort however it came.
    {"rip", RunKind::Rip, RipAbort, false, {0, 0, kLeftPercent}, {-1, 0, kLeftPercent}, {-1, 0, kLeftPercent}},
    // An encode leaves EncodeAbort at 0 however it ends.
    {"encode", RunKind::Encode, EncodeAbort, false, {0, 0, kLeftPercent}, {0, 0, kLeftPercent}, {0, 0, kLeftPercent}},
    // A decode left whole ends at 100 percent; stopped at its start, at 0.
    {"decode", RunKind::Decode, DecodeAbort, true, {0, 0, 100}, {-1, -1, 0}, {-1, -1, 0}},
    // A burn stopped while it prepares its WAVs: the preparation's DecodeAbort tells it.
    {"burn", RunKind::Burn, BurnAbort, true, {0, 0, 100}, {0, -1, 0}, {0, -1, 0}},
};

class RunFlags : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        MusicFolder = homeDir() + QStringLiteral("Music/");
        QDir().mkpath(MusicFolder);
        SongLibrary = std::make_unique<colMp3>();
        Playlists = std::make_unique<colPlaylist>();
        Categories = std::make_unique<colCategory>();
        EncoderMode = QStringLiteral("CBR1");
        setChildProcesses(&encoders);
        setFreeBytesProbe([](const QString&) { return qint64(1) << 40; });
        for (const char* n : {"m1.mp3", "m2.mp3"})
            ASSERT_TRUE(testaudio::makeMp3(MusicFolder + QString::fromLatin1(n), 44100, 2, 0.3, 128, {}));
        for (const char* n : {"w1.wav", "w2.wav"})
            ASSERT_TRUE(testaudio::writeWav(MusicFolder + QString::fromLatin1(n), 44100, 2, 0.3));
    }
    void TearDown() override
    {
        reader.StopRead();
        setFreeBytesProbe(nullptr);
        setChildProcesses(nullptr);
        ImageWriters::setInjected({});
        TestCdDrives::setInjectedImages({});
        AppFixture::TearDown();
    }

    std::unique_ptr<Job> make(RunKind kind)
    {
        switch (kind) {
        case RunKind::Rip: {
            DiscImage::Layout layout;
            for (int i = 0; i < 2; ++i)
                layout.tracks.push_back({DiscImage::tonePcm(150, i + 1), 0, false});
            TestCdDrives::setInjectedImages({DiscImage::write(programDir(), QStringLiteral("disc"), layout)});
            EXPECT_EQ(reader.SelectDrive(1), 0);
            RipPlan p;
            p.folder = MusicFolder;
            p.outputMode = 2; // WAVs only
            for (int16_t t = 1; t <= 2; ++t)
                p.tracks.push_back({t, QString(), QStringLiteral("00:02")});
            return std::make_unique<RipEncodeJob>(p, reader);
        }
        case RunKind::Encode: {
            auto job = std::make_unique<WavToMp3Job>();
            job->setPlan({MusicFolder, {QStringLiteral("w1.wav"), QStringLiteral("w2.wav")}, QStringLiteral("-b128 ")});
            return job;
        }
        case RunKind::Decode: {
            auto job = std::make_unique<Mp3ToWavJob>(player);
            Mp3ToWavPlan p;
            p.folder = MusicFolder;
            p.items = {{QStringLiteral("m1.mp3"), QStringLiteral("m1.wav")},
                       {QStringLiteral("m2.mp3"), QStringLiteral("m2.wav")}};
            job->setPlan(p);
            return job;
        }
        case RunKind::Burn: {
            ImageWriterSetup image;
            image.cuePath = homeDir() + QStringLiteral("burned.cue");
            image.name = QStringLiteral("Image Writer");
            EXPECT_TRUE(UseImageWriter(writer, image));
            auto job = std::make_unique<BurnCdJob>(writer, player);
            BurnPlan p;
            p.folder = MusicFolder;
            p.speed = 4;
            p.tracks = {{QStringLiteral("m1.mp3"), true, QStringLiteral("m1.wav")},
                        {QStringLiteral("w1.wav"), false, QString()}};
            job->setPlan(p);
            return job;
        }
        case RunKind::Other: break;
        }
        return nullptr;
    }

    // Runs events, moving the clock on only while no thread works on it, until the job ended.
    bool endOf(const Job& job)
    {
        return stepUntil(clock, 0, 100, [&] { return !job.running(); });
    }

    ACD reader;
    ACDWRITE writer;
    Mp3Play player;
    FakeFactory encoders;
};
} // namespace

TEST_F(RunFlags, EachKindOfRunSetsItsFlagsWhileItLivesAndLeavesThemAsItsEndSays)
{
    for (const Row& row : kRows)
        for (Ending ending : {Ending::Own, Ending::Abort, Ending::ProgramEnd}) {
            SCOPED_TRACE(std::string(row.name) + ", after " + endingName(ending));
            // What an earlier run left: an aborted run's flag, a percent.
            row.flag = -1;
            DecodeAbort = -1;
            ProgressPercent = kLeftPercent;
            ASSERT_EQ(ConversionRunning, 0);

            std::unique_ptr<Job> job = make(row.kind);
            ASSERT_TRUE(job);
            job->start();
            ASSERT_TRUE(job->running());
            EXPECT_EQ(ConversionRunning, 1);
            EXPECT_EQ(row.flag, 0); // a new run is not stopped by a flag left from an earlier one
            EXPECT_EQ(ProgressPercent, row.tellsPercent ? 0 : kLeftPercent);

            switch (ending) {
            case Ending::Own: ASSERT_TRUE(endOf(*job)); break;
            case Ending::Abort:
                job->cancel();
                ASSERT_TRUE(endOf(*job));
                break;
            case Ending::ProgramEnd:
                StopLiveRuns();
                EXPECT_TRUE(Runs::live().empty());
                break;
            }
            const After& want = ending == Ending::Own ? row.own : ending == Ending::Abort ? row.abort : row.programEnd;
            EXPECT_EQ(ConversionRunning, 0);
            EXPECT_EQ(row.flag, want.abortFlag);
            if (row.kind == RunKind::Decode || row.kind == RunKind::Burn) {
                EXPECT_EQ(DecodeAbort, want.decodeAbort);
            }
            EXPECT_EQ(ProgressPercent, want.percent);
            // What is still queued of the run ends with it.
            ASSERT_TRUE(endOf(*job));
            job.reset();
            pumpUntil([] { return true; });
        }
}

// A flag written while its run lives is that run's: -1 asks it to stop; another kind's run
// neither reads nor takes it, and a run of no kind sets no flag at all.
TEST_F(RunFlags, AFlagWrittenGoesToTheLiveRunOfItsKind)
{
    StandInRun moving(RunKind::Other);
    EXPECT_EQ(ConversionRunning, 0);
    {
        StandInRun encoding(RunKind::Encode);
        StandInRun ripping(RunKind::Rip);
        EXPECT_EQ(ConversionRunning, 1);
        RipAbort = -1;
        EXPECT_EQ(ripping.abortFlag(), -1);
        EXPECT_EQ(encoding.abortFlag(), 0);
        EXPECT_EQ(EncodeAbort, 0);
        // The percent is a decode's or a burn's: with none live it stays what the last one left.
        ProgressPercent = 40;
        EXPECT_EQ(ripping.runPercent(), 0);
        EXPECT_EQ(ProgressPercent, 40);
        StandInRun burning(RunKind::Burn);
        StandInRun decoding(RunKind::Decode); // a burn's preparation: the newest tells the percent
        decoding.setRunPercent(55);
        burning.setRunPercent(10);
        EXPECT_EQ(ProgressPercent, 55);
        ProgressPercent = 60;
        EXPECT_EQ(decoding.runPercent(), 60);
    }
    // The runs left: each flag reads what its run left, until the next run of its kind.
    EXPECT_EQ(ConversionRunning, 0);
    EXPECT_EQ(RipAbort, -1);
    EXPECT_EQ(EncodeAbort, 0);
    EXPECT_EQ(ProgressPercent, 10); // the burn left last
    // The program's end stops the run of no kind too; no flag is its.
    StopLiveRuns();
    EXPECT_EQ(moving.stops, 1);
    EXPECT_TRUE(Runs::live().empty());
}
