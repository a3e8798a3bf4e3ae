// The CD reading control on disc images: a track read into a WAV file, progress,
// stopping, and the tracks it refuses.
#include "fixture.h"
#include "discimage.h"
#include "fakesectors.h"
#include "hangguard.h"
#include "test_cd_support.h"
#include "testdrives.h"

#include "controls/acd.h"
#include "platform/cddrives.h"

#include <QFile>
#include <sndfile.h>

#include <string>
#include <vector>

#define DO_NOT_WANT_PARANOIA_COMPATIBILITY
#include <cdio/paranoia/paranoia.h>

namespace {

// The test's clock, telling whether a reader waits on it (before it looks for its drive again).
class WaitedClock : public ManualClock {
public:
    bool sleepUntilMsOr(qint64 t, const std::function<bool()>& woken) override
    {
        ++waiting;
        const bool reached = ManualClock::sleepUntilMsOr(t, woken);
        --waiting;
        return reached;
    }
    std::atomic<int> waiting{0};
};

class CdReader : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        setClock(&waited);
        layout.hiddenTrack = DiscImage::tonePcm(40, 9);
        layout.tracks.push_back({DiscImage::tonePcm(120, 1), 0, false});
        layout.tracks.push_back({DiscImage::tonePcm(400, 2), 75, false});
        layout.tracks.push_back({DiscImage::tonePcm(50, 3), 0, true});
        cue = DiscImage::write(homeDir() + "discs", "reader", layout);
        TestCdDrives::setInjectedImages({homeDir() + "nothing.cue", cue});
        QObject::connect(&acd, &ACD::ActPosition, [this](int32_t p) { positions.push_back(p); });
        QObject::connect(&acd, &ACD::ReadComplete, [this] { ++completes; });
    }

    // The samples of a WAV file; also checks it is 44,100 Hz, 16-bit stereo.
    static std::vector<int16_t> samplesOf(const QString& path)
    {
        SF_INFO info{};
        SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (!f)
            return {};
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        std::vector<int16_t> out(static_cast<size_t>(info.frames * 2));
        sf_readf_short(f, out.data(), info.frames);
        sf_close(f);
        return out;
    }

    // Runs the started read to its end; a reader that waits on the clock (to look for its drive
    // again) is let go on by the clock moving on.
    void finishRead(int before)
    {
        ASSERT_TRUE(pumpUntil([&] {
            if (waited.waiting > 0)
                waited.advance(5000);
            return completes == before + 1;
        }));
    }

    WaitedClock waited;
    DriveClock driveClock; // for tests whose reader moves the clock on itself
    DiscImage::Layout layout;
    QString cue;
    FakeSectors sectors;
    ACD acd;
    std::vector<int32_t> positions;
    int completes = 0;
};

} // namespace

TEST_F(CdReader, ReadsATrackIntoAWavOfTheSamePcm)
{
    EXPECT_EQ(acd.DriveCount(), 2);
    EXPECT_EQ(acd.DriveName(2), "reader");
    ASSERT_EQ(acd.SelectDrive(2), 0);
    const QString wav = homeDir() + "Track 2.wav";
    int16_t track = 2;
    ASSERT_EQ(acd.ReadTrack(track, wav), ACD::Started);
    ASSERT_TRUE(pumpUntil([&] { return completes == 1; }));
    EXPECT_FALSE(acd.ReadFailed());
    EXPECT_TRUE(samplesOf(wav) == layout.tracks[1].pcm);
    ASSERT_FALSE(positions.empty());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(positions.back(), 1000);

    // Track 1 starts after the hidden audio and runs on through the gap before track 2.
    track = 1;
    ASSERT_EQ(acd.ReadTrack(track, homeDir() + "Track 1.wav"), ACD::Started);
    ASSERT_TRUE(pumpUntil([&] { return completes == 2; }));
    std::vector<int16_t> expected = layout.tracks[0].pcm;
    expected.resize(expected.size() + 75 * DiscImage::kSamplesPerFrame * 2, 0);
    EXPECT_TRUE(samplesOf(homeDir() + "Track 1.wav") == expected);
}

TEST_F(CdReader, StoppingMidReadLeavesNoFileAndNoEvents)
{
    ASSERT_EQ(acd.SelectDrive(2), 0);
    const QString wav = homeDir() + "Track 2.wav";
    sectors.holdAtFrame(200);
    int16_t track = 2;
    ASSERT_EQ(acd.ReadTrack(track, wav), ACD::Started);
    ASSERT_TRUE(pumpUntil([&] { return !positions.empty() && positions.back() == 500; }));
    EXPECT_TRUE(QFile::exists(wav));
    acd.StopRead();
    EXPECT_FALSE(QFile::exists(wav));
    const size_t seen = positions.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(positions.size(), seen);
    EXPECT_EQ(completes, 0);

    // The control reads again after a stop.
    sectors.holdAtFrame(-1);
    ASSERT_EQ(acd.ReadTrack(track, wav), ACD::Started);
    ASSERT_TRUE(pumpUntil([&] { return completes == 1; }));
    EXPECT_TRUE(samplesOf(wav) == layout.tracks[1].pcm);
}

TEST_F(CdReader, AStopDuringASectorTheDriveRetriesReturnsAtOnceAndTheReaderEndsLater)
{
    ASSERT_EQ(acd.SelectDrive(2), 0);
    const QString wav = homeDir() + "Track 2.wav";
    sectors.stallAtFrame(300);
    // A stop that waited for the reader would never return without the guard.
    HangGuard guard([&] { sectors.stallAtFrame(-1); });
    int16_t track = 2;
    ASSERT_EQ(acd.ReadTrack(track, wav), ACD::Started);
    ASSERT_TRUE(pumpUntil([&] { return sectors.stalled(); }));
    const qint64 before = clock.monotonicMs();
    acd.StopRead();
    const qint64 took = clock.monotonicMs() - before;
    EXPECT_FALSE(guard.disarm());
    EXPECT_LE(took, 100);
    EXPECT_TRUE(sectors.stalled());
    EXPECT_TRUE(acd.ReaderRunning());
    EXPECT_FALSE(QFile::exists(wav));

    // A new read of the same file (a track shorter than the stalled frame) runs while the
    // stopped one still waits on its sector.
    int16_t other = 1;
    ASSERT_EQ(acd.ReadTrack(other, wav), ACD::Started);
    ASSERT_TRUE(pumpUntil([&] { return completes == 1; }));
    sectors.stallAtFrame(-1);
    ASSERT_TRUE(pumpUntil([&] { return !acd.ReaderRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(samplesOf(wav).size(), layout.tracks[0].pcm.size() + 75 * DiscImage::kSamplesPerFrame * 2);
}

TEST_F(CdReader, CountsTheSectorsParanoiaSkippedOrRepaired)
{
    ASSERT_EQ(acd.SelectDrive(2), 0);
    const struct {
        const char* name;
        std::vector<std::pair<long, int>> reports;
        int inexact;
    } cases[] = {
        {"exact", {{3, PARANOIA_CB_READ}, {4, PARANOIA_CB_VERIFY}, {5, PARANOIA_CB_FIXUP_EDGE}}, 0},
        {"skipped and repaired", {{10, PARANOIA_CB_SKIP}, {20, PARANOIA_CB_REPAIR}, {30, PARANOIA_CB_SKIP}}, 3},
        {"one sector told twice", {{10, PARANOIA_CB_SKIP}, {10, PARANOIA_CB_REPAIR}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sectors.setParanoiaReports(c.reports);
        const int before = completes;
        int16_t track = 2;
        ASSERT_EQ(acd.ReadTrack(track, homeDir() + "Track 2.wav"), ACD::Started);
        ASSERT_TRUE(pumpUntil([&] { return completes == before + 1; }));
        EXPECT_FALSE(acd.ReadFailed());
        EXPECT_EQ(acd.InexactSectors(), c.inexact);
    }
    EXPECT_EQ(ACD::inexactText(3), "3 sectors could not be read exactly");
}

TEST_F(CdReader, RefusesWhatItCannotRead)
{
    int16_t track = 1;
    const QString wav = homeDir() + "out.wav";
    EXPECT_EQ(acd.ReadTrack(track, wav), ACD::NoDisc); // no drive selected
    ASSERT_EQ(acd.SelectDrive(1), 0);                  // an image that is not there
    EXPECT_EQ(acd.ReadTrack(track, wav), ACD::NoDisc);
    ASSERT_EQ(acd.SelectDrive(2), 0);
    track = 3;
    EXPECT_EQ(acd.ReadTrack(track, wav), ACD::DataTrack);
    for (int16_t t : {0, 4, -1}) {
        track = t;
        EXPECT_EQ(acd.ReadTrack(track, wav), ACD::NoSuchTrack) << t;
    }
    track = 1;
    EXPECT_EQ(acd.ReadTrack(track, homeDir() + "no folder/out.wav"), ACD::CannotWrite);
    EXPECT_FALSE(QFile::exists(wav));
    EXPECT_EQ(acd.SelectDrive(3), -1);
    EXPECT_EQ(acd.ReadTrack(track, wav), ACD::NoDisc);
    QCoreApplication::processEvents();
    EXPECT_EQ(completes, 0);
    EXPECT_TRUE(positions.empty());
}

TEST_F(CdReader, ADriveTrackStartingInHeavyClippingRipsInItsOwnByteOrder)
{
    // A full-scale square wave reads smoother byte-swapped than as it is: a reader that
    // guessed the byte order from the audio would rip it as noise.
    std::vector<int16_t> clipped(size_t(150) * DiscImage::kSamplesPerFrame * 2);
    for (size_t i = 0; i < clipped.size(); ++i)
        clipped[i] = (i / 2 / 100) % 2 ? int16_t(-32768) : int16_t(32767);
    const QString drive = DiscImage::writeToc(homeDir() + "drive", {clipped, DiscImage::tonePcm(75, 4)});
    ASSERT_FALSE(drive.isEmpty());
    TestCdDrives::setInjectedImages({});
    TestCdDrives::setInjectedDrives({{drive, {}, {}, {}, false}});
    ASSERT_EQ(acd.SelectDrive(1), 0);
    const QString wav = homeDir() + "Clipped.wav";
    int16_t track = 1;
    ASSERT_EQ(acd.ReadTrack(track, wav), ACD::Started);
    ASSERT_TRUE(pumpUntil([&] { return completes == 1; }));
    EXPECT_FALSE(acd.ReadFailed());
    EXPECT_TRUE(samplesOf(wav) == clipped);
}

// Bad sectors below paranoia: each sector it could not read exactly is counted once, however
// many of them one skip covers.
TEST_F(CdReader, CountsEveryBadSectorOfTheDriveOnce)
{
    ASSERT_EQ(acd.SelectDrive(2), 0);
    for (const long bad : {1L, 5L, 20L}) {
        SCOPED_TRACE(bad);
        sectors.healAll();
        sectors.failFrames(100, bad);
        const int before = completes;
        int16_t track = 2;
        ASSERT_EQ(acd.ReadTrack(track, homeDir() + "Track 2.wav"), ACD::Started);
        ASSERT_TRUE(pumpUntil([&] { return completes == before + 1; }));
        EXPECT_FALSE(acd.ReadFailed());
        EXPECT_EQ(acd.InexactSectors(), bad);
        EXPECT_EQ(ACD::inexactText(acd.InexactSectors()),
                  bad == 1 ? QString("1 sector could not be read exactly")
                           : QString("%1 sectors could not be read exactly").arg(bad));
    }
}

// Stop while the drive retries a bad sector: the read in flight (a request of several
// sectors) ends as the drive ends it, and no further read goes to the drive: neither the
// request's sectors read again one by one, nor paranoia's retries.
TEST_F(CdReader, AfterStopNoReadGoesToTheDriveBeyondTheOneInFlight)
{
    ASSERT_EQ(acd.SelectDrive(2), 0);
    sectors.failFrames(200, 20);
    sectors.holdFailingRead(true);
    HangGuard guard([&] { sectors.releaseDrive(); });
    int16_t track = 2;
    ASSERT_EQ(acd.ReadTrack(track, homeDir() + "Track 2.wav"), ACD::Started);
    ASSERT_TRUE(pumpUntil([&] { return sectors.driveWaiting(); }));
    const int sent = sectors.driveReads();
    acd.StopRead();
    EXPECT_TRUE(acd.ReaderRunning());
    sectors.releaseDrive();
    ASSERT_TRUE(pumpUntil([&] { return !acd.ReaderRunning(); }));
    EXPECT_FALSE(guard.disarm());
    EXPECT_EQ(sectors.driveReads(), sent);
    EXPECT_EQ(completes, 0);
}

// A reader unplugged mid-read: the read fails as a vanished drive (never as silence in a
// finished file), and no file is left.
TEST_F(CdReader, AReaderUnpluggedMidReadFailsAndLeavesNoFile)
{
    const QString drive = DiscImage::writeToc(homeDir() + "usb", {DiscImage::tonePcm(300, 5)});
    ASSERT_FALSE(drive.isEmpty());
    TestCdDrives::setInjectedImages({});
    TestCdDrives::setInjectedDrives({{drive, {}, {}, {}, false}});
    ASSERT_EQ(acd.SelectDrive(1), 0);
    sectors.unplugAtFrame(120);
    const QString wav = homeDir() + "Track 1.wav";
    int16_t track = 1;
    ASSERT_EQ(acd.ReadTrack(track, wav), ACD::Started);
    ASSERT_TRUE(pumpUntil([&] { return completes == 1; }));
    EXPECT_TRUE(acd.ReadFailed());
    EXPECT_TRUE(acd.ReadFailedForGoneDrive());
    EXPECT_FALSE(acd.ReadFailedForRoom());
    EXPECT_FALSE(QFile::exists(wav));
    EXPECT_TRUE(positions.empty() || positions.back() < 1000);
}

// The disc taken out mid-track while the drive stays (its reads fail, its node is there): the
// read fails as a disc taken out, whether the drive's read says "no medium" or only the
// drive's state, asked after the failed read, tells; no file is left, and no further read
// goes to the drive once the disc is known to be out (paranoia would retry each sector).
TEST_F(CdReader, ADiscTakenOutMidTrackFailsTheReadAndLeavesNoFile)
{
    const struct {
        const char* name;
        int readErrno;
        CdDriveIo::Disc state; // what the drive says once the disc is out
    } cases[] = {{"the read says no medium", ENOMEDIUM, CdDriveIo::Disc::Unknown},
                 {"the tray is open", EIO, CdDriveIo::Disc::TrayOpen},
                 {"no disc in the drive", EIO, CdDriveIo::Disc::NoDisc}};
    ASSERT_EQ(acd.SelectDrive(2), 0);
    const QString wav = homeDir() + "Track 2.wav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driveIo.disc = CdDriveIo::Disc::Ready;
        const int failedBefore = sectors.failedReads();
        sectors.takeDiscOutAtFrame(150, c.readErrno, [&] { driveIo.disc = c.state; });
        const int before = completes;
        int16_t track = 2;
        ASSERT_EQ(acd.ReadTrack(track, wav), ACD::Started);
        finishRead(before);
        EXPECT_TRUE(acd.ReadFailed());
        EXPECT_TRUE(acd.ReadFailedForDiscOut());
        EXPECT_FALSE(acd.ReadFailedForGoneDrive());
        EXPECT_FALSE(QFile::exists(wav));
        // The failing request tells: no read after it.
        EXPECT_EQ(sectors.failedReads() - failedBefore, 1);
        sectors.takeDiscOutAtFrame(-1, 0);
    }
    driveIo.disc = CdDriveIo::Disc::Unknown;
}

// A drive unplugged between two reads: the next read is refused as a drive gone, not as a
// drive without a disc.
TEST_F(CdReader, AReaderUnpluggedBetweenTwoReadsIsToldAsGone)
{
    const QString drive = DiscImage::writeToc(homeDir() + "usb", {DiscImage::tonePcm(30, 5), DiscImage::tonePcm(30, 6)});
    ASSERT_FALSE(drive.isEmpty());
    TestCdDrives::setInjectedImages({});
    TestCdDrives::setInjectedDrives({{drive, {}, {}, {}, false}});
    ASSERT_EQ(acd.SelectDrive(1), 0);
    int16_t track = 1;
    ASSERT_EQ(acd.ReadTrack(track, homeDir() + "Track 1.wav"), ACD::Started);
    ASSERT_TRUE(pumpUntil([&] { return completes == 1; }));
    EXPECT_FALSE(acd.ReadFailed());
    ASSERT_TRUE(QFile::remove(drive));
    track = 2;
    EXPECT_EQ(acd.ReadTrack(track, homeDir() + "Track 2.wav"), ACD::DriveGone);
    EXPECT_FALSE(QFile::exists(homeDir() + "Track 2.wav"));
}

// The disc taken out while the drive says neither "tray open" nor "no disc" (it stays "not
// ready", or cannot be asked): the reads that fail from there to the track's end fail the
// track (from the first sector of the request that failed), and no file is kept. Taken out close
// to the end, a second of it still fails it.
TEST_F(CdReader, ADiscTakenOutThatTheDriveDoesNotTellFailsTheTrack)
{
    ASSERT_EQ(acd.SelectDrive(2), 0);
    const QString wav = homeDir() + "Track 2.wav";
    const struct {
        CdDriveIo::Disc state;
        long outAt;
        const char* stretch;
    } cases[] = {{CdDriveIo::Disc::NotReady, 150, "0:01 to 0:05"},
                 {CdDriveIo::Disc::Unknown, 150, "0:01 to 0:05"},
                 {CdDriveIo::Disc::NotReady, 300, "0:03 to 0:05"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outAt);
        driveIo.disc = CdDriveIo::Disc::Ready;
        const int failedBefore = sectors.failedReads();
        sectors.takeDiscOutAtFrame(c.outAt, EIO, [&] { driveIo.disc = c.state; });
        const int before = completes;
        int16_t track = 2;
        ASSERT_EQ(acd.ReadTrack(track, wav), ACD::Started);
        finishRead(before);
        EXPECT_TRUE(acd.ReadFailedForDamage());
        EXPECT_FALSE(QFile::exists(wav));
        EXPECT_EQ(acd.DamagedStretch(), c.stretch);
        EXPECT_LE(sectors.failedReads() - failedBefore, 240);
        sectors.takeDiscOutAtFrame(-1, 0);
    }
    driveIo.disc = CdDriveIo::Disc::Unknown;
}

// A USB reader being unplugged answers "tray open" before its device node goes: the reader
// looks for the node again after a moment, and tells a drive gone, not a disc taken out.
TEST_F(CdReader, AReaderThatSaysTrayOpenWhileItIsUnpluggedIsToldAsGone)
{
    const QString drive = DiscImage::writeToc(homeDir() + "usb", {DiscImage::tonePcm(300, 5)});
    ASSERT_FALSE(drive.isEmpty());
    TestCdDrives::setInjectedImages({});
    TestCdDrives::setInjectedDrives({{drive, {}, {}, {}, false}});
    ASSERT_EQ(acd.SelectDrive(1), 0);
    driveIo.disc = CdDriveIo::Disc::Ready;
    sectors.takeDiscOutAtFrame(120, EIO, [&] { driveIo.disc = CdDriveIo::Disc::TrayOpen; });
    const QString wav = homeDir() + "Track 1.wav";
    int16_t track = 1;
    ASSERT_EQ(acd.ReadTrack(track, wav), ACD::Started);
    ASSERT_TRUE(pumpUntil([&] { return waited.waiting > 0; }));
    ASSERT_TRUE(QFile::remove(drive));
    waited.advance(2000);
    ASSERT_TRUE(pumpUntil([&] { return completes == 1; }));
    EXPECT_TRUE(acd.ReadFailedForGoneDrive());
    EXPECT_FALSE(acd.ReadFailedForDiscOut());
    EXPECT_FALSE(QFile::exists(wav));
    sectors.takeDiscOutAtFrame(-1, 0);
    driveIo.disc = CdDriveIo::Disc::Unknown;
}

// What a retry keeps, below paranoia on a minute of audio (each failing drive read costing the
// drive's time on the clock): a sector that reads on a later try and a drive briefly not ready or
// reading nothing (whatever its status says, wherever in the track, its cache answering or not)
// give an exact track; bad sectors apart cost their tries and are kept, counted, unless the
// drive's time on failing reads runs out, then told with where they lie; a weak sector beside a
// bad one is just another sector with all its tries; probes that land on damage, or on an outage
// under 10 s, cost their reads, not the track, at a real drive's cost; a long stretch costs about
// one failing read a sector and fails past 3 seconds; a drive that reads nothing (probed for over
// 10 s) fails the track from where it stopped; a reader whose node goes while the reads fail is
// told as unplugged.
TEST_F(CdReader, ARetryKeepsWhatTheDriveReadsAndBadSectorsCostTriesNotTheTrack)
{
    constexpr long kFrames = 60 * 75;
    const std::vector<int16_t> pcm = DiscImage::tonePcm(kFrames, 7);
    const QString drive = DiscImage::writeToc(homeDir() + "scratched", {pcm});
    ASSERT_FALSE(drive.isEmpty());
    const QByteArray toc = readAll(drive);
    TestCdDrives::setInjectedImages({});
    TestCdDrives::setInjectedDrives({{drive, {}, {}, {}, false}});
    ASSERT_EQ(acd.SelectDrive(1), 0);
    setClock(&driveClock);
    qint64 costMs = 0;
    sectors.onFailingRead([&] { driveClock.pass(costMs); });

    const auto inARow = [](long from, long n) {
        std::vector<long> frames;
        for (long f = from; f < from + n; ++f)
            frames.push_back(f);
        return frames;
    };
    const std::vector<long> apart = [] { // one every 3 seconds
        std::vector<long> frames;
        for (long f = 112; f < kFrames; f += 225)
            frames.push_back(f);
        return frames;
    }();
    using Disc = CdDriveIo::Disc;
    enum class Ends { Exact, Kept, Damaged, TooLong, DiscOut, Gone };
    struct Outage {
        qint64 ms = 0;       // from `from` on the disc reads nothing this long
        bool cache = false;  // but the drive answers the sectors it read last from its cache
        bool alone = false;  // it begins with the first read of `from` by itself
    };
    struct Case {
        std::string name;
        qint64 costMs;         // the drive's time on a failing read
        long from;             // where the trouble below begins
        long readsOn;          // that frame fails its reads until this try, then reads
        int notReady;          // reads the drive is not ready for, from there on
        std::vector<long> bad; // frames that never read
        qint64 nodeGoesMs;     // from there on the drive says "tray open"; its node goes this long after (-1: stays)
        Ends ends;
        QString told;  // the stretch of a damaged track, or where the sectors of one given up for time lie
        double perBad; // the most failing reads a bad sector costs
        Outage outage = {};
        Disc says = Disc::Ready;   // what the drive says when asked
        int weakOneIn = -1;        // the frame before `from` reads once, then one later read in this many (0: none)
        int failEvery = 0;         // every n-th read fails, whatever it asks
        int unread = 0;            // the sectors a track given up for time could not read
        int seeds = 1;             // runs, each with its own draws
        std::vector<std::pair<long, int>> weakOn = {}; // frames that read on this try
        int badProbes = 0;         // the first probes about `from` land on bad sectors
        qint64 probeOutageMs = 0;  // the disc reads nothing this long from the first probe about `from`
        int counted = -1;          // the sectors a kept track counts (-1: those of bad, and the weak one)
    };
    std::vector<Case> cases = {
        {"reads on its 2nd try", 6000, 1000, 2, 0, {}, 0, Ends::Exact, {}, 0},
        {"reads on its 3rd try", 6000, 1000, 3, 0, {}, 0, Ends::Exact, {}, 0},
        {"reads on its 5th try", 6000, 1000, 5, 0, {}, 0, Ends::Exact, {}, 0},
        {"not ready for 10 reads", 5, 1000, 0, 10, {}, 0, Ends::Exact, {}, 0},
        {"not ready for 60 reads", 5, 1000, 0, 60, {}, 0, Ends::Exact, {}, 0},
        {"not ready for 200 reads", 5, 1000, 0, 200, {}, 0, Ends::Exact, {}, 0},
        {"not ready for 200 reads at the track's start", 5, 0, 0, 200, {}, 0, Ends::Exact, {}, 0},
        {"20 bad sectors at the track's start", 1000, 0, 0, 0, inARow(0, 20), 0, Ends::Kept, {}, 1.49},
        {"100 bad sectors at the track's start", 1000, 0, 0, 0, inARow(0, 100), 0, Ends::Kept, {}, 1.49},
        {"20 bad sectors apart, 6 s a failing read", 6000, 0, 0, 0, apart, 0, Ends::Kept, {}, 5},
        {"20 bad sectors apart, a minute a failing read", 60000, 0, 0, 0, apart, 0, Ends::TooLong, "0:01 to 0:07", 5,
         {}, Disc::Ready, -1, 0, 3},
        {"20 bad sectors in a row", 1000, 0, 0, 0, inARow(1000, 20), 0, Ends::Kept, {}, 1.49},
        {"200 bad sectors in a row", 1000, 0, 0, 0, inARow(1000, 200), 0, Ends::Kept, {}, 1.49},
        {"300 bad sectors in a row", 1000, 0, 0, 0, inARow(1000, 300), 0, Ends::Damaged, "0:13 to 0:16", 1.49},
        {"150 bad sectors in a row, 6 s a failing read", 6000, 0, 0, 0, inARow(1000, 150), 0, Ends::TooLong,
         "0:13 to 0:14", 1.49, {}, Disc::Ready, -1, 0, 112},
        {"the tray open, its node stays", 5, 1000, 0, 0, {}, -1, Ends::DiscOut, {}, 0},
        {"the tray open, its node gone 5 s after", 5, 1000, 0, 0, {}, 5000, Ends::Gone, {}, 0},
        // A weak sector beside a bad one: the bad one, or both, counted.
        {"sector 1000 bad, 999 reading 1 time in 3 later, 3 s a failing read", 3000, 1000, 0, 0, {1000}, 0, Ends::Kept,
         {}, 5, {}, Disc::Ready, 3, 0, 0, 20},
        {"sector 1000 bad, 999 reading 1 time in 2 later, 6 s a failing read", 6000, 1000, 0, 0, {1000}, 0, Ends::Kept,
         {}, 5, {}, Disc::Ready, 2, 0, 0, 20},
        {"sector 1000 bad, 999 never reading again, 3 s a failing read", 3000, 1000, 0, 0, {1000}, 0, Ends::Kept, {}, 5,
         {}, Disc::Ready, 0, 0, 0, 20},
        {"the track's 2nd sector bad, its 1st reading 1 time in 3 later", 3000, 1, 0, 0, {1}, 0, Ends::Kept, {}, 7, {},
         Disc::Ready, 3, 0, 0, 20},
        {"the track's last sector bad, the one before it reading 1 time in 3 later", 3000, kFrames - 1, 0, 0,
         {kFrames - 1}, 0, Ends::Kept, {}, 5, {}, Disc::Ready, 3, 0, 0, 20},
        // The disc reads nothing for a while.
        {"reading nothing for 2 s, the drive answering from its cache", 5, 1000, 0, 0, {}, 0, Ends::Exact, {}, 0,
         {2000, true}},
        {"reading nothing for 2 s at the track's start, the status ok", 5, 0, 0, 0, {}, 0, Ends::Exact, {}, 0, {2000}},
        {"reading nothing for 2 s at the track's start, the status failing", 5, 0, 0, 0, {}, 0, Ends::Exact, {}, 0,
         {2000}, Disc::Unknown},
        {"reading nothing for 12 s from 0:16", 5, 16 * 75 + 37, 0, 0, {}, 0, Ends::Damaged, "0:16 to 1:00", 0, {12000}},
        // Its five tries, and the read of the next sector and a probe that fail in the outage.
        {"reading nothing for 5 s right after a sector given up", 3000, 1001, 0, 0, {1000}, 0, Ends::Kept, {}, 7,
         {5000, false, true}},
        {"every 2nd read failing, 5 ms a read", 5, 0, 0, 0, {}, 0, Ends::Exact, {}, 0, {}, Disc::Ready, -1, 2},
        {"200 bad sectors in a row, 3 s a failing read", 3000, 0, 0, 0, inARow(1000, 200), 0, Ends::Kept, {}, 1.49},
        {"200 bad sectors in a row, 6 s a failing read", 6000, 0, 0, 0, inARow(1000, 200), 0, Ends::TooLong,
         "0:13 to 0:14", 1.49, {}, Disc::Ready, -1, 0, 112},
    };
    // Probes that land on damage, and neighbours of a lone bad sector, at a real drive's cost.
    for (const qint64 cost : {3000, 6000}) {
        const std::string at = ", " + std::to_string(cost / 1000) + " s a failing read";
        const auto row = [&](const std::string& name, std::vector<std::pair<long, int>> weakOn, int badProbes,
                             qint64 probeOutageMs, Ends ends, double perBad) {
            cases.push_back({"sector 1000 bad, " + name + at, cost, 1000, 0, 0, {1000}, 0, ends,
                             ends == Ends::Damaged ? "0:13 to 1:00" : "", perBad, {}, Disc::Ready, -1, 0, 0, 1,
                             std::move(weakOn), badProbes, probeOutageMs, ends == Ends::Kept ? 1 : -1});
        };
        row("the first two probe sectors bad", {}, 2, 0, Ends::Kept, 7);
        row("an 8-s outage from the first probe", {}, 0, 8000, Ends::Kept, 10);
        row("a 20-s outage from the first probe", {}, 0, 20000, Ends::Damaged, 10);
        row("1001 reading on its 3rd try", {{1001, 3}}, 0, 0, Ends::Kept, 7);
        row("999 reading on its 4th try and 1001 on its 3rd", {{999, 4}, {1001, 3}}, 0, 0, Ends::Kept, 10);
    }
    const QString wav = homeDir() + "Track 1.wav";
    for (const auto& c : cases)
        for (int seed = 1; seed <= c.seeds; ++seed) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(seed);
            sectors.healAll();
            costMs = c.costMs;
            driveIo.disc = c.says;
            writeAll(drive, toc);
            if (c.readsOn > 0)
                sectors.failFirstReads(c.from, int(c.readsOn - 1));
            for (const long f : c.bad)
                sectors.failFrames(f, 1);
            if (c.notReady > 0)
                sectors.notReadyAtFrame(c.from, c.notReady, [&] { driveIo.disc = Disc::NotReady; },
                                        [&] { driveIo.disc = Disc::Ready; });
            if (c.outage.ms > 0)
                sectors.outageAtFrame(c.from, c.outage.ms, c.outage.cache, c.outage.alone);
            if (c.weakOneIn >= 0)
                sectors.weakFrame(c.from - 1, c.weakOneIn, unsigned(seed));
            for (const auto& [f, on] : c.weakOn)
                sectors.failFirstReads(f, on - 1);
            if (c.badProbes > 0 || c.probeOutageMs > 0)
                sectors.probesAbout(c.from, c.badProbes, c.probeOutageMs);
            sectors.failEveryNthRead(c.failEvery);
            qint64 failedAt = -1;
            if (c.nodeGoesMs != 0)
                sectors.takeDiscOutAtFrame(c.from, EIO, [&] {
                    driveIo.disc = Disc::TrayOpen;
                    failedAt = driveClock.monotonicMs();
                    if (c.nodeGoesMs > 0)
                        driveClock.at(failedAt + c.nodeGoesMs, [&] { QFile::remove(drive); });
                });
            const int failedBefore = sectors.failedReads();
            const qint64 began = driveClock.monotonicMs();
            const int before = completes;
            int16_t track = 1;
            ASSERT_EQ(acd.ReadTrack(track, wav), ACD::Started);
            ASSERT_TRUE(pumpUntil([&] { return completes == before + 1; }));
            const int failing = sectors.failedReads() - failedBefore;
            const qint64 took = driveClock.monotonicMs() - began;
            sectors.notReadyAtFrame(-1, 0);
            sectors.takeDiscOutAtFrame(-1, 0);
            const bool kept = c.ends == Ends::Exact || c.ends == Ends::Kept;
            EXPECT_EQ(acd.ReadFailed(), !kept);
            EXPECT_EQ(QFile::exists(wav), kept);
            EXPECT_EQ(acd.ReadFailedForDamage(), c.ends == Ends::Damaged);
            EXPECT_EQ(acd.ReadFailedForTime(), c.ends == Ends::TooLong);
            EXPECT_EQ(acd.ReadFailedForDiscOut(), c.ends == Ends::DiscOut);
            EXPECT_EQ(acd.ReadFailedForGoneDrive(), c.ends == Ends::Gone);
            EXPECT_EQ(c.ends == Ends::TooLong ? acd.UnreadStretch() : acd.DamagedStretch(), c.told);
            // A stretch costs about one failing read a sector; a sector apart (a weak one too) its five
            // tries at most.
            // Probe sectors made bad that lie in the track are bad sectors of it, counted too.
            std::vector<long> bad = c.bad;
            for (const long f : sectors.badProbeFrames())
                if (f >= 0 && f < kFrames)
                    bad.push_back(f);
            EXPECT_EQ(sectors.badProbeFrames().size(), size_t(c.badProbes));
            if (!c.bad.empty()) {
                EXPECT_LE(failing, double(bad.size() + (c.weakOneIn >= 0 ? 1 : 0)) * c.perBad) << failing;
            }
            switch (c.ends) {
            case Ends::Exact:
                EXPECT_EQ(acd.InexactSectors(), 0);
                EXPECT_TRUE(samplesOf(wav) == pcm);
                break;
            case Ends::Kept: {
                // The weak sector is counted when it was given up before paranoia let it go.
                const int weak = c.weakOneIn >= 0 ? 1 : 0;
                if (c.counted >= 0) {
                    EXPECT_EQ(acd.InexactSectors(), c.counted + int(bad.size() - c.bad.size()));
                } else {
                    EXPECT_GE(acd.InexactSectors(), int(c.bad.size()));
                    EXPECT_LE(acd.InexactSectors(), int(c.bad.size()) + weak);
                }
                std::vector<int16_t> expected = pcm;
                std::vector<int16_t> got = samplesOf(wav);
                ASSERT_EQ(got.size(), expected.size());
                const auto frame = [](std::vector<int16_t>& samples, long f) {
                    return samples.begin() + f * DiscImage::kSamplesPerFrame * 2;
                };
                for (const long f : bad)
                    std::fill_n(frame(expected, f), DiscImage::kSamplesPerFrame * 2, 0);
                if (weak) // silence or its sound, either way no other
                    std::copy_n(frame(got, c.from - 1), DiscImage::kSamplesPerFrame * 2, frame(expected, c.from - 1));
                EXPECT_TRUE(got == expected);
                EXPECT_LT(took, 12 * 60 * 1000);
                break;
            }
            case Ends::TooLong:
                // Twelve minutes of failing reads: the sectors given up after their tries and the one still failing.
                EXPECT_EQ(acd.UnreadSectors(), c.unread);
                EXPECT_EQ(acd.FailingReadsMs(), 12 * 60 * 1000);
                break;
            case Ends::DiscOut: // the node looked for until 10 s after the reads began to fail
                EXPECT_GE(driveClock.monotonicMs() - failedAt, 10000 - c.costMs);
                break;
            case Ends::Gone:
                EXPECT_GE(driveClock.monotonicMs() - failedAt, 5000);
                EXPECT_LT(driveClock.monotonicMs() - failedAt, 6000);
                break;
            case Ends::Damaged:
                break;
            }
        }
    sectors.onFailingRead({});
    sectors.healAll();
    setClock(&waited);
    driveIo.disc = CdDriveIo::Disc::Unknown;
}
