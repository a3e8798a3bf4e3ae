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
        // The failing request and its first sector that fails read alone; no read after.
        EXPECT_EQ(sectors.failedReads() - failedBefore, 2);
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

// A scratched stretch: each bad sector costs about one failing read of the drive (never one per
// request of paranoia's that touches it). A stretch of a few seconds fails the track with the
// stretch named, within a bounded number of failing reads; a shorter one is kept with each of
// its sectors counted once.
TEST_F(CdReader, AScratchedStretchCostsAboutOneFailingReadPerBadSector)
{
    ASSERT_EQ(acd.SelectDrive(2), 0);
    const QString wav = homeDir() + "Track 2.wav";
    const struct {
        long bad; // from frame 100 on; track 2 has 400 frames
        bool kept;
    } cases[] = {{20, true}, {200, true}, {300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad);
        sectors.healAll();
        sectors.failFrames(100, c.bad);
        const int failedBefore = sectors.failedReads();
        const int before = completes;
        int16_t track = 2;
        ASSERT_EQ(acd.ReadTrack(track, wav), ACD::Started);
        finishRead(before);
        const int failing = sectors.failedReads() - failedBefore;
        EXPECT_LT(failing, c.bad * 3 / 2);
        EXPECT_EQ(acd.ReadFailed(), !c.kept);
        EXPECT_EQ(QFile::exists(wav), c.kept);
        if (c.kept) {
            EXPECT_EQ(acd.InexactSectors(), c.bad);
            EXPECT_EQ(samplesOf(wav).size(), layout.tracks[1].pcm.size());
            continue;
        }
        // Given up once the run passes 3 seconds (225 sectors), with the reads that got there.
        EXPECT_LE(failing, 240);
        EXPECT_TRUE(acd.ReadFailedForDamage());
        EXPECT_FALSE(acd.ReadFailedForDiscOut());
        EXPECT_FALSE(acd.ReadFailedForGoneDrive());
        EXPECT_EQ(acd.DamagedStretch(), "0:01 to 0:04");
    }
    sectors.healAll();
}

// Bad sectors apart from each other, each failing read costing the drive 20 seconds: once the
// drive has spent 3 minutes on them the track fails, naming the stretch they lie in.
TEST_F(CdReader, MinutesOfFailingReadsFailTheTrack)
{
    ASSERT_EQ(acd.SelectDrive(2), 0);
    for (long f = 30; f < 400; f += 30)
        sectors.failFrames(f, 1);
    sectors.onFailingRead([this] { waited.advance(20000); });
    const QString wav = homeDir() + "Track 2.wav";
    int16_t track = 2;
    ASSERT_EQ(acd.ReadTrack(track, wav), ACD::Started);
    finishRead(0);
    EXPECT_TRUE(acd.ReadFailedForDamage());
    EXPECT_FALSE(QFile::exists(wav));
    // Each bad sector fails its request, then itself alone: 40 seconds; the fifth passes 3 minutes.
    EXPECT_LE(sectors.failedReads(), 10);
    EXPECT_EQ(acd.DamagedStretch(), "0:00 to 0:02"); // frames 30 to 150
    sectors.onFailingRead({});
}

// The disc taken out while the drive says neither "tray open" nor "no disc" (it stays "not
// ready", or cannot be asked): the reads that fail from there to the track's end fail the
// track, and no file is kept. Taken out close to the end, a second of it still fails it.
TEST_F(CdReader, ADiscTakenOutThatTheDriveDoesNotTellFailsTheTrack)
{
    ASSERT_EQ(acd.SelectDrive(2), 0);
    const QString wav = homeDir() + "Track 2.wav";
    const struct {
        CdDriveIo::Disc state;
        long outAt;
        const char* stretch;
    } cases[] = {{CdDriveIo::Disc::NotReady, 150, "0:02 to 0:05"},
                 {CdDriveIo::Disc::Unknown, 150, "0:02 to 0:05"},
                 {CdDriveIo::Disc::NotReady, 300, "0:04 to 0:05"}};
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
