// The CD-writing control, burning to disc images that are read back through libcdio.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cdio/cdio.h>
#include <cstring>
#include <functional>
#include <sndfile.h>

#include "core/cdaudio.h"
#include "core/discid.h"
#include "controls/acd.h"
#include "controls/acdwrite.h"
#include "imagewriter.h"
#include "core/globals.h"
#include "discimage.h"
#include "fixture.h"
#include "platform/cddrives.h"
#include "pump.h"
#include "testdrives.h"

namespace {

// Writes a WAV file of pseudo-random samples; returns the samples (interleaved).
std::vector<short> makeWav(const QString& path, qint64 frames, unsigned seed, int rate = 44100, int channels = 2,
                           int sub = SF_FORMAT_PCM_16)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | sub;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    // EXPECT rather than ASSERT, since googletest's fatal assertions work only in functions
    // returning void; a failed open is reported and samples are still returned.
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    // One short per channel per frame, interleaved.
    std::vector<short> samples(static_cast<size_t>(frames * channels));
    // The seed is scrambled into the start value; each sample then steps a linear congruential
    // generator and keeps bits 16 to 31, so a given seed always gives the same samples.
    unsigned x = seed * 2654435761u + 1;
    for (auto& s : samples) {
        x = x * 1103515245u + 12345u;
        s = static_cast<short>(x >> 16);
    }
    // On a failed open nothing is written, but the caller still gets samples to compare against.
    if (f) {
        sf_writef_short(f, samples.data(), frames);
        sf_close(f);
    }
    return samples;
}

std::vector<short> readWav(const QString& path)
{
    SF_INFO info{};
    // Returns no samples if the file will not open, so any comparison with expected samples fails.
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<short> samples(static_cast<size_t>(info.frames * info.channels));
    // sf_readf_short reads whole frames and converts the file's sample format to 16-bit.
    sf_readf_short(f, samples.data(), info.frames);
    sf_close(f);
    return samples;
}

// The CDDB disc id of a table of contents given as absolute start sectors (with the
// 150-sector lead-in) and the lead-out.
QString discId(const std::vector<qint64>& starts, qint64 leadout)
{
    // Digit sum of each track's start in whole seconds, at 75 sectors a second. Worked from the
    // first burn test: starts 150, 301 and 451 give 2, 4 and 6 seconds, sum 12; lead-out 461 gives
    // 6 − 2 = 4 seconds; with three tracks the id is "0C000403".
    int sum = 0;
    for (qint64 s : starts) {
        // A start under 75 sectors adds nothing.
        for (qint64 secs = s / 75; secs > 0; secs /= 10)
            sum += static_cast<int>(secs % 10);
    }
    // Playing time counts from the first track's start, not from sector 0.
    const qint64 total = leadout / 75 - starts.front() / 75;
    // Two hex digits of the sum modulo 255, four of the seconds and two of the track count,
    // zero-padded and upper-cased.
    return QStringLiteral("%1%2%3")
        .arg(sum % 255, 2, 16, QLatin1Char('0'))
        .arg(total, 4, 16, QLatin1Char('0'))
        .arg(starts.size(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// One signal from the writing control as the test records it: name, number, text, and whether it
// arrived on the application's thread.
struct Event {
    QString what;
    int value = 0;
    QString text;
    bool onWindowThread = false;
};

// Each test burns to Burned.cue and Burned.bin in the test home directory.
class AcdWriteTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        cue = homeDir() + QStringLiteral("Burned.cue");
        bin = homeDir() + QStringLiteral("Burned.bin");
    }
    void TearDown() override
    {
        // The control goes first, while the injected writers it was set up with still exist.
        writer.reset();
        ImageWriters::setInjected({});
        AppFixture::TearDown();
    }

    // Injects one image writer (and its drive) and makes a control ready to burn on it.
    void useImageWriter(ImageWriterSetup layout = {})
    {
        // By default the writer burns to the fixture's Burned.cue, next to the Burned.bin the
        // tests check.
        if (layout.cuePath.isEmpty())
            layout.cuePath = cue;
        // The image is listed both as a drive and as a writer; the last test shows the writer list
        // following the drive list.
        TestCdDrives::setInjectedImages({layout.cuePath});
        ImageWriters::setInjected({layout});
        writer = std::make_unique<ACDWRITE>();
        auto* w = writer.get();
        // Every signal is recorded in order, so tests can check both sequence and thread.
        QObject::connect(w, &ACDWRITE::ActTrack, [this](int t) { record("ActTrack", t); });
        QObject::connect(w, &ACDWRITE::TrackPercent, [this](int p) { record("TrackPercent", p); });
        QObject::connect(w, &ACDWRITE::InfoMessage, [this](int, const QString& s) { record("InfoMessage", 0, s); });
        QObject::connect(w, &ACDWRITE::Fixating, [this] { record("Fixating"); });
        QObject::connect(w, &ACDWRITE::UserStop, [this] { record("UserStop"); });
        // The outcome is also kept whole, for checks beyond its kind and message.
        QObject::connect(w, &ACDWRITE::BurningProcessComplete, [this](const BurnOutcome& o) {
            outcome = o;
            record("BurningProcessComplete", o.kind, o.message);
        });
        // A fatal failure here leaves only this helper; googletest carries on with the calling
        // test.
        ASSERT_EQ(w->InitWriter(), 0);
        w->SelectWriter(0);
        // The selected writer's own driver number becomes the control's driver.
        w->SetDriver(w->WriterDriver());
    }
    void record(const char* what, int value = 0, const QString& text = {})
    {
        events.push_back({QString::fromLatin1(what), value, text, QThread::currentThread() == qApp->thread()});
    }
    bool has(const QString& what) const
    {
        return std::any_of(events.begin(), events.end(), [&](const Event& e) { return e.what == what; });
    }
    // True once the completion signal has been recorded while pumpUntil runs events.
    bool waitForEnd() { return pumpUntil([&] { return has(QStringLiteral("BurningProcessComplete")); }); }

    QStringList names() const
    {
        QStringList out;
        for (const auto& e : events)
            out << e.what;
        return out;
    }

    QString cue, bin;
    std::unique_ptr<ACDWRITE> writer;
    std::vector<Event> events;
    BurnOutcome outcome;
};

TEST_F(AcdWriteTest, ThreeWavsBurnToAnImageThatReadsBackSampleExact)
{
    useImageWriter();
    // Two seconds plus 123 frames, which needs a 151st sector padded with silence; exactly two
    // seconds, 150 sectors; and 5,880 frames, exactly 10 sectors of 588.
    const std::vector<qint64> frames = {2 * 44100 + 123, 2 * 44100, 588 * 10};
    std::vector<std::vector<short>> pcm;
    for (size_t i = 0; i < frames.size(); ++i) {
        const QString p = homeDir() + QStringLiteral("Song %1.wav").arg(i + 1);
        // Seeds 7, 8 and 9 give each track its own samples.
        pcm.push_back(makeWav(p, frames[i], static_cast<unsigned>(i + 7)));
        writer->AddTrack(p, 0);
    }
    // The device is the cue path, and with no name given the writer is named after the cue's base
    // name.
    EXPECT_EQ(writer->WriterDevice(0), cue);
    EXPECT_EQ(writer->WriterName(0), QStringLiteral("Burned"));
    EXPECT_EQ(writer->CheckDisc(), 0);
    writer->Speed(10);
    writer->TestMode(false);
    writer->RealWrite(true);
    writer->BurnOption(true);
    ASSERT_EQ(writer->WriteCD(), 0);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(outcome.kind, BurnOutcome::Written);

    // Events: per track ActTrack then its rising percents up to 100, then Fixating, and
    // BurningProcessComplete last; all on the window thread.
    int track = 0, percent = -1;
    bool fixated = false;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        EXPECT_TRUE(e.onWindowThread) << e.what.toStdString();
        if (e.what == QLatin1String("ActTrack")) {
            EXPECT_FALSE(fixated);
            EXPECT_EQ(e.value, track + 1);
            if (track > 0) {
                EXPECT_EQ(percent, 100);
            }
            track = e.value;
            // percent restarts at -1 with each track, so that track's first percent may be 0.
            percent = -1;
        } else if (e.what == QLatin1String("TrackPercent")) {
            EXPECT_GT(track, 0);
            EXPECT_GT(e.value, percent);
            percent = e.value;
        } else if (e.what == QLatin1String("Fixating")) {
            EXPECT_EQ(track, 3);
            EXPECT_EQ(percent, 100);
            fixated = true;
        } else if (e.what == QLatin1String("BurningProcessComplete")) {
            // Completion must be the last event recorded.
            EXPECT_EQ(i, events.size() - 1);
        }
    }
    EXPECT_TRUE(fixated);
    EXPECT_FALSE(has(QStringLiteral("UserStop")));

    // The cue sheet has exactly the form of the CD layer's test discs.
    DiscImage::Layout layout;
    // The cue the CD layer's image code writes for the same samples, which the burned cue must
    // match.
    for (const auto& samples : pcm)
        layout.tracks.push_back({std::vector<int16_t>(samples.begin(), samples.end()), 0, false});
    EXPECT_EQ(QString::fromUtf8(readAll(cue)), DiscImage::cueText(QStringLiteral("Burned"), layout));
    // Offsets follow the sector counts: track 2 starts 151 sectors in, 2 seconds and 1 frame,
    // written 00:02:01; track 3 starts at 301, 00:04:01. Lines end in CR LF.
    EXPECT_EQ(QString::fromUtf8(readAll(cue)), QStringLiteral("FILE \"Burned.bin\" BINARY\r\n"
                                                                "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                                                                "  TRACK 02 AUDIO\r\n    INDEX 01 00:02:01\r\n"
                                                                "  TRACK 03 AUDIO\r\n    INDEX 01 00:04:01\r\n"));

    // Read back through libcdio as the CD layer does.
    CdIo_t* cd = cdio_open(QFile::encodeName(cue).constData(), DRIVER_BINCUE);
    // The cue opened with libcdio's BIN/CUE driver must show three tracks.
    ASSERT_NE(cd, nullptr);
    ASSERT_EQ(cdio_get_num_tracks(cd), 3);
    std::vector<qint64> starts, expectedStarts;
    // Absolute addresses (LBA) start after the 150-sector lead-in, so track 1 is expected at 150.
    qint64 at = 150;
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(cdio_get_track_format(cd, t), TRACK_FORMAT_AUDIO);
        const lsn_t first = cdio_get_track_lsn(cd, t);
        const lsn_t next = cdio_get_track_lsn(cd, t == 3 ? CDIO_CDROM_LEADOUT_TRACK : t + 1);
        // A 2,352-byte raw sector holds 588 stereo 16-bit frames; frame counts round up to whole
        // sectors, so 88,323 frames take 151.
        const qint64 sectors = (frames[t - 1] + 587) / 588;
        EXPECT_EQ(next - first, sectors) << "track " << t;
        // cdio_read_audio_sectors takes the track's LSN, which is 150 below its LBA.
        std::vector<char> data(static_cast<size_t>(sectors * CDIO_CD_FRAMESIZE_RAW));
        ASSERT_EQ(cdio_read_audio_sectors(cd, data.data(), first, static_cast<uint32_t>(sectors)), DRIVER_OP_SUCCESS);
        const auto& want = pcm[static_cast<size_t>(t - 1)];
        const size_t wantBytes = want.size() * 2;
        // x86 memory order is the disc's little-endian order.
        EXPECT_EQ(std::memcmp(data.data(), want.data(), wantBytes), 0) << "track " << t;
        // Past the WAV's bytes, the rest of the last sector must be zeros.
        EXPECT_TRUE(std::all_of(data.begin() + static_cast<long>(wantBytes), data.end(), [](char c) { return c == 0; }))
            << "padding of track " << t;
        starts.push_back(cdio_get_track_lba(cd, t));
        expectedStarts.push_back(at);
        at += sectors;
    }
    const qint64 leadout = cdio_get_track_lba(cd, CDIO_CDROM_LEADOUT_TRACK);
    cdio_destroy(cd);
    EXPECT_EQ(starts, expectedStarts);
    // The id read from the image equals the one from the sector counts computed here, with
    // lead-out 461.
    EXPECT_EQ(discId(starts, leadout), discId(expectedStarts, at));
    EXPECT_EQ(discId(starts, leadout), QStringLiteral("0C000403"));

    // The CD layer opens the image as a disc and gives it the same id.
    CDDriveLetter = cue;
    // With the drive variable set to the cue path, CDAudio opens the image as its disc.
    CDAudio device;
    ASSERT_EQ(device.ReadyDevice(), 0);
    EXPECT_EQ(device.CheckCD(), 0);
    CdDiscId disc(device);
    EXPECT_EQ(disc.GetCDID(), QStringLiteral("0C000403"));
    EXPECT_EQ(disc.TrackCount, 3);
    device.UnloadAll();

    // The CD reading control rips each track back to the samples of its WAV (the last
    // sector filled up with silence).
    ACD reader;
    int completes = 0;
    // ReadComplete fires once per ripped track, so the count tells when track t is done.
    QObject::connect(&reader, &ACD::ReadComplete, [&] { ++completes; });
    ASSERT_EQ(reader.SelectDrive(1), 0);
    for (int16_t t = 1; t <= 3; ++t) {
        const QString ripped = homeDir() + QStringLiteral("Ripped %1.wav").arg(t);
        int16_t track = t;
        ASSERT_EQ(reader.ReadTrack(track, ripped), ACD::Started);
        ASSERT_TRUE(pumpUntil([&] { return completes == t; }));
        EXPECT_FALSE(reader.ReadFailed());
        std::vector<short> want = pcm[static_cast<size_t>(t - 1)];
        // The expected samples are padded with zeros to whole sectors: track 1 grows from 176,646
        // to 177,576 shorts (151 × 588 × 2).
        want.resize(static_cast<size_t>(DiscImage::framesOf(layout.tracks[static_cast<size_t>(t - 1)].pcm) * 588 * 2), 0);
        // Compares the whole rip, padding included.
        EXPECT_TRUE(readWav(ripped) == want) << "track " << t;
    }
}

TEST_F(AcdWriteTest, TestModeRunsTheEventsAndWritesNothing)
{
    useImageWriter();
    // Two one-second tracks.
    for (int i = 0; i < 2; ++i) {
        const QString p = homeDir() + QStringLiteral("t%1.wav").arg(i);
        makeWav(p, 44100, static_cast<unsigned>(i));
        writer->AddTrack(p, 0);
    }
    // A test run with no real write: the signals come as for a burn, but no image is made.
    writer->TestMode(true);
    writer->RealWrite(false);
    ASSERT_EQ(writer->WriteCD(), 0);
    ASSERT_TRUE(waitForEnd());
    // A test run is its own outcome kind, and it still counts as success.
    EXPECT_EQ(outcome.kind, BurnOutcome::TestRunDone);
    EXPECT_TRUE(outcome.succeeded());
    const QStringList n = names();
    EXPECT_EQ(n.count(QStringLiteral("ActTrack")), 2);
    EXPECT_EQ(n.count(QStringLiteral("Fixating")), 1);
    EXPECT_EQ(n.last(), QStringLiteral("BurningProcessComplete"));
    EXPECT_FALSE(QFileInfo::exists(cue));
    EXPECT_FALSE(QFileInfo::exists(bin));

    // Only a write both settings ask for is real: TestMode off but RealWrite off still simulates.
    events.clear();
    writer->AddTrack(homeDir() + QStringLiteral("t0.wav"));
    // RealWrite is still false from the first run.
    writer->TestMode(false);
    ASSERT_EQ(writer->WriteCD(), 0);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(outcome.kind, BurnOutcome::TestRunDone);
    // The simulated run creates no bin file either.
    EXPECT_FALSE(QFileInfo::exists(bin));
}

TEST_F(AcdWriteTest, AbortMidTrackStopsTheUserAndLeavesNoPartialImage)
{
    ImageWriterSetup layout;
    layout.realTime = true; // paced by the manual clock: the write waits until the test moves it
    useImageWriter(layout);
    const QString p = homeDir() + QStringLiteral("long.wav");
    makeWav(p, 44100 * 5, 3);
    writer->AddTrack(p, 0);
    // Speed 1 with realTime pacing makes the write wait on the test clock.
    writer->Speed(1);
    ASSERT_EQ(writer->WriteCD(), 0);
    // The first third of a second is on the disc; the write now waits for the clock.
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(events.begin(), events.end(),
                           [](const Event& e) { return e.what == QLatin1String("TrackPercent") && e.value > 0; });
    }));
    // The bin file exists while the write is under way.
    EXPECT_TRUE(QFileInfo::exists(bin));
    EXPECT_TRUE(writer->Writing());

    // After Abort the write is still waiting on the clock; moving the clock on 1,000 below lets it
    // reach the stop.
    writer->Abort();
    // The abort button's handler renews the writer choice at once; the write is not disturbed.
    writer->Reset();
    EXPECT_EQ(writer->InitWriter(), 0);
    writer->SelectWriter(0);
    clock.advance(1000);
    ASSERT_TRUE(waitForEnd());
    // An aborted burn ends with UserStop then completion, with no Fixating, and both image files
    // are removed.
    EXPECT_EQ(outcome.kind, BurnOutcome::Aborted);
    const QStringList n = names();
    ASSERT_GE(n.size(), 2);
    EXPECT_EQ(n[n.size() - 2], QStringLiteral("UserStop"));
    EXPECT_EQ(n.last(), QStringLiteral("BurningProcessComplete"));
    EXPECT_FALSE(n.contains(QStringLiteral("Fixating")));
    EXPECT_FALSE(QFileInfo::exists(bin));
    EXPECT_FALSE(QFileInfo::exists(cue));
    EXPECT_FALSE(writer->Writing());
    // The re-initialisation made during the write still found the one writer.
    EXPECT_EQ(writer->WriterCount(), 1);
}

TEST_F(AcdWriteTest, InjectedFailuresGiveTheirOutcomeAndMessage)
{
    struct Case {
        ImageWriterSetup::Fault fault;
        qint64 errorSector;
        int disc;
        BurnOutcome::Reason reason;
        QString message;
        bool tracksStarted;
    };
    // Each fault gives a CheckDisc result, a reason, a message, and whether any track started;
    // only the write error at sector 100 comes after a track has begun, so only that case sees
    // ActTrack.
    const std::vector<Case> cases = {
        {ImageWriterSetup::NoDisc, -1, DiscNone, BurnOutcome::NoDisc, QStringLiteral("No Disc In The CD Writer"), false},
        {ImageWriterSetup::DiscNotBlank, -1, DiscNotBlank, BurnOutcome::DiscNotBlank,
         QStringLiteral("The Disc In The CD Writer Is Not A Blank CD-R"), false},
        {ImageWriterSetup::WriteErrorAt, 100, DiscBlank, BurnOutcome::WriteError, QStringLiteral("Write Error At Sector 100"),
         true},
    };
    const QString p = homeDir() + QStringLiteral("a.wav");
    makeWav(p, 44100 * 2, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The previous case's events are cleared; useImageWriter then replaces the control with
        // one on the faulty writer.
        events.clear();
        ImageWriterSetup layout;
        layout.fault = c.fault;
        layout.errorSector = c.errorSector;
        useImageWriter(layout);
        // CheckDisc reports the disc state before any track is added.
        EXPECT_EQ(writer->CheckDisc(), c.disc);
        writer->AddTrack(p, 0);
        // WriteCD still returns 0: these faults show only in the outcome of the asynchronous
        // write.
        ASSERT_EQ(writer->WriteCD(), 0);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(outcome.kind, BurnOutcome::Failed);
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(writer->LastOutcome().reason, c.reason);
        const QStringList n = names();
        EXPECT_EQ(n.last(), QStringLiteral("BurningProcessComplete"));
        EXPECT_EQ(n.contains(QStringLiteral("ActTrack")), c.tracksStarted);
        EXPECT_FALSE(n.contains(QStringLiteral("Fixating")));
        EXPECT_FALSE(n.contains(QStringLiteral("UserStop")));
        // The failure message is also sent as an InfoMessage.
        EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const Event& e) {
            return e.what == QLatin1String("InfoMessage") && e.text == c.message;
        }));
        // No image files remain after any failure, including a write error midway.
        EXPECT_FALSE(QFileInfo::exists(bin));
        EXPECT_FALSE(QFileInfo::exists(cue));
    }
}

TEST_F(AcdWriteTest, AnExistingImageIsAUsedDiscAndIsLeftAlone)
{
    // A cue and one raw 2,352-byte sector already exist at the writer's path.
    writeAll(cue, "FILE \"Burned.bin\" BINARY\n");
    writeAll(bin, QByteArray(2352, 'x'));
    useImageWriter();
    // An existing image makes the disc count as not blank.
    EXPECT_EQ(writer->CheckDisc(), DiscNotBlank);
    const QString p = homeDir() + QStringLiteral("a.wav");
    makeWav(p, 1000, 1);
    writer->AddTrack(p);
    // WriteCD accepts the job, and the refusal comes in the outcome.
    ASSERT_EQ(writer->WriteCD(), 0);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(outcome.reason, BurnOutcome::DiscNotBlank);
    // Both files are left unchanged, byte for byte.
    EXPECT_EQ(readAll(bin), QByteArray(2352, 'x'));
    EXPECT_EQ(readAll(cue), QByteArray("FILE \"Burned.bin\" BINARY\n"));
}

TEST_F(AcdWriteTest, TracksAreCheckedBeforeTheWriteAndARefusalWritesNothing)
{
    const QString good = homeDir() + QStringLiteral("good.wav");
    makeWav(good, 44100, 1);
    const QString mono = homeDir() + QStringLiteral("mono.wav");
    // Mono at the CD rate.
    makeWav(mono, 44100, 1, 44100, 1);
    const QString low = homeDir() + QStringLiteral("low.wav");
    // Stereo at half the CD rate, 22,050 Hz.
    makeWav(low, 22050, 1, 22050, 2);
    const QString high = homeDir() + QStringLiteral("high.wav");
    // Stereo at 48,000 Hz.
    makeWav(high, 48000, 1, 48000, 2);
    const QString eight = homeDir() + QStringLiteral("eight.wav");
    // 8-bit unsigned samples.
    makeWav(eight, 44100, 1, 44100, 2, SF_FORMAT_PCM_U8);
    const QString text = homeDir() + QStringLiteral("text.wav");
    // A .wav name holding only text.
    writeAll(text, "not a sound file");
    // Never created.
    const QString missing = homeDir() + QStringLiteral("missing.wav");

    ImageWriterSetup small;
    small.capacitySectors = 100; // 44,100 frames take 75 sectors: two of them do not fit
    useImageWriter(small);
    struct Case {
        QStringList tracks;
        int result;
        BurnOutcome::Reason reason;
    };
    // Each case lists the tracks added, the code WriteCD returns and the reason kept in
    // LastOutcome; in the first case a good track comes before the bad one and the burn is still
    // refused.
    const std::vector<Case> cases = {
        {{good, mono}, ACDWRITE::RefusedBadTrack, BurnOutcome::BadTrack},
        {{low}, ACDWRITE::RefusedBadTrack, BurnOutcome::BadTrack},
        {{high}, ACDWRITE::RefusedBadTrack, BurnOutcome::BadTrack},
        {{eight}, ACDWRITE::RefusedBadTrack, BurnOutcome::BadTrack},
        {{text}, ACDWRITE::RefusedBadTrack, BurnOutcome::BadTrack},
        {{missing}, ACDWRITE::RefusedBadTrack, BurnOutcome::BadTrack},
        {{good, good}, ACDWRITE::RefusedTooLong, BurnOutcome::TooLong},
        {{}, ACDWRITE::RefusedNoTracks, BurnOutcome::NoTracks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tracks.join(QLatin1Char(' ')).toStdString());
        for (const QString& t : c.tracks)
            writer->AddTrack(t);
        // Refusals come back from WriteCD at once, with a reason and a message kept in
        // LastOutcome.
        EXPECT_EQ(writer->WriteCD(), c.result);
        EXPECT_EQ(writer->LastOutcome().kind, BurnOutcome::Failed);
        EXPECT_EQ(writer->LastOutcome().reason, c.reason);
        EXPECT_FALSE(writer->LastOutcome().message.isEmpty());
        if (c.reason == BurnOutcome::BadTrack) {
            // For a bad track the message ends with its path; in each case here that is the last
            // track added.
            EXPECT_TRUE(writer->LastOutcome().message.endsWith(c.tracks.last()));
        }
        // The refused list is used up: the next burn starts from an empty list.
        EXPECT_TRUE(writer->Tracks().isEmpty());
        EXPECT_FALSE(writer->Writing());
    }
    // Lets any queued signal arrive, so the empty event list shows that no refusal sent one.
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(QFileInfo::exists(bin));

    // Without a current writer nothing starts either.
    writer->SelectWriter(-1);
    // With the writer choice cleared by -1, both the burn and the disc check report no writer.
    writer->AddTrack(good);
    EXPECT_EQ(writer->WriteCD(), ACDWRITE::RefusedNoWriter);
    EXPECT_EQ(writer->CheckDisc(), DiscNoWriter);
}

TEST_F(AcdWriteTest, WritersFollowTheDriveEnumeratorAndAreAddressedByDevice)
{
    // No writer at all.
    ACDWRITE none;
    // InitWriter returns 1 when no writer exists.
    EXPECT_EQ(none.InitWriter(), 1);
    EXPECT_EQ(none.WriterCount(), 0);
    // An index with no writer gives an empty name.
    EXPECT_EQ(none.WriterName(0), QString());
    none.SelectWriter(-1);
    EXPECT_EQ(none.WriterDriver(), 0);

    // A read-only image drive listed before the image writer: the writer is index 0 of
    // the writer list though it is the second drive.
    const QString reader = homeDir() + QStringLiteral("Reader.cue");
    const QString w1 = homeDir() + QStringLiteral("First.cue");
    const QString w2 = homeDir() + QStringLiteral("Second.cue");
    // The drive order, not the order of the injected writers, sets the writer indexes, so
    // Second.cue comes before First.cue.
    TestCdDrives::setInjectedImages({reader, w2, w1});
    ImageWriterSetup a;
    a.cuePath = w1;
    // Driver 7 is reported only while this writer is selected.
    a.driver = 7;
    ImageWriterSetup b;
    b.cuePath = w2;
    b.name = QStringLiteral("Custom Name");
    ImageWriters::setInjected({a, b});
    ACDWRITE w;
    ASSERT_EQ(w.InitWriter(), 0);
    ASSERT_EQ(w.WriterCount(), 2);
    EXPECT_EQ(w.WriterDevice(0), w2);
    EXPECT_EQ(w.WriterName(0), QStringLiteral("Custom Name"));
    EXPECT_EQ(w.WriterDevice(1), w1);
    // With no name given, the writer takes its cue file's base name.
    EXPECT_EQ(w.WriterName(1), QStringLiteral("First"));
    w.SelectWriter(1);
    EXPECT_EQ(w.WriterDriver(), 7);
    // An index past the list leaves no writer selected, and the driver falls back to 0.
    w.SelectWriter(5);
    EXPECT_EQ(w.SelectedWriter(), -1);
    EXPECT_EQ(w.WriterDriver(), 0);
}

} // namespace
