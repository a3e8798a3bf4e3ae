#include "tonefixture.h"
#include "test_cd_support.h"
#include "fixture.h"
#include "oddsongs.h"

#include "controls/audiosink.h"
#include "controls/mp3play.h"
#include "platform/errors.h"
#include "controls/wavcheck.h"
#include "controls/wavfileout.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <cmath>
#include <mpg123.h>
#include <syn123.h>
#include <taglib/id3v2header.h>
#include <thread>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <vector>

using namespace testaudio;

namespace {

// Records a control's events.
struct Events {
    std::vector<int32_t> frames;
    int ended = 0;
    void watch(Mp3Play& p)
    {
        QObject::connect(&p, &Mp3Play::ActFrame, [this](int32_t f) { frames.push_back(f); });
        QObject::connect(&p, &Mp3Play::ThreadEnded, [this] { ++ended; });
    }
    int32_t last() const { return frames.empty() ? 0 : frames.back(); }
    bool increasing() const
    {
        for (size_t i = 1; i < frames.size(); ++i)
            if (frames[i] <= frames[i - 1])
                return false;
        return true;
    }
};

// Delivers whatever the window thread has queued so far.
void flushEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The fixture's audio output is the null output, paced by the manual clock.
using Mp3PlayTest = ToneMp3Fixture;

TEST_F(Mp3PlayTest, OpenReportsLengthFramesAndBitRate)
{
    Mp3Play p;
    ASSERT_EQ(p.Open(song, QString()), 0);
    EXPECT_NEAR(p.LengthMs(), 5000, 30);
    EXPECT_NEAR(p.MsPerFrame(), 26.122, 0.001);
    EXPECT_NEAR(p.FrameCount(), 5000 / 26.122, 3);
    EXPECT_EQ(p.BitRate(), 128000);
    EXPECT_FALSE(p.HasTag());
    EXPECT_EQ(p.AudioBytes(), QFileInfo(song).size());
}

// Frames and length in ms found by libmpg123 reading the whole file.
std::pair<int32_t, int32_t> fullScan(const QString& path)
{
    mpg123_init();
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    long rate = 0;
    int channels = 0, enc = 0;
    std::pair<int32_t, int32_t> r{-1, -1};
    if (mpg123_open(h, QFile::encodeName(path).constData()) == MPG123_OK &&
        mpg123_getformat(h, &rate, &channels, &enc) == MPG123_OK && mpg123_scan(h) == MPG123_OK)
        r = {int32_t(mpg123_framelength(h)), int32_t(qint64(mpg123_length(h)) * 1000 / rate)};
    mpg123_delete(h);
    return r;
}

bool lame(const QString& wav, const QString& mp3, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("lame"), QStringList{QStringLiteral("--quiet")} + args + QStringList{wav, mp3});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Open reads the length from the start of the stream only; it must be what reading the
// whole file finds: with and without the encoder's info frame, at a variable bit rate
// with its header, at a low rate, and with tags before and after the audio.
TEST_F(Mp3PlayTest, OpenFindsTheLengthAWholeFileScanFinds)
{
    struct Case {
        const char* name;
        int rate, channels;
        QStringList args;
    };
    const QStringList tags{QStringLiteral("--ta"), QStringLiteral("Some Artist"), QStringLiteral("--add-id3v2")};
    const std::vector<Case> cases{
        {"cbr-info", 44100, 2, {QStringLiteral("-b"), QStringLiteral("128"), QStringLiteral("--cbr")}},
        {"cbr-bare", 44100, 2, {QStringLiteral("-b"), QStringLiteral("128"), QStringLiteral("--cbr"), QStringLiteral("-t")}},
        {"cbr-bare-tagged", 44100, 2,
         QStringList{QStringLiteral("-b"), QStringLiteral("192"), QStringLiteral("--cbr"), QStringLiteral("-t")} + tags},
        {"vbr-xing-tagged", 44100, 2, QStringList{QStringLiteral("-V"), QStringLiteral("4")} + tags},
        {"low-rate-bare", 22050, 1, {QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("--cbr"), QStringLiteral("-t")}},
        {"low-rate-info", 22050, 1, {QStringLiteral("-b"), QStringLiteral("64"), QStringLiteral("--cbr")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = homeDir() + c.name + QStringLiteral(".wav");
        const QString mp3 = homeDir() + c.name + QStringLiteral(".mp3");
        ASSERT_TRUE(writeWav(wav, c.rate, c.channels, 7.3));
        ASSERT_TRUE(lame(wav, mp3, c.args));
        const auto [frames, lengthMs] = fullScan(mp3);
        Mp3Play p;
        ASSERT_EQ(p.Open(mp3, QString()), 0);
        EXPECT_EQ(p.FrameCount(), frames);
        EXPECT_EQ(p.LengthMs(), lengthMs);
    }
}

// A variable-rate stream without a header frame, and one whose header frame lies about its
// frame count either way (more frames than its bytes can hold, or far fewer): Open counts the
// frames from their headers, and a run ends on that count.
TEST_F(Mp3PlayTest, AVariableRateStreamWithoutABelievableHeaderIsCountedAtOpen)
{
    struct Case {
        const char* name;
        bool header;
        quint32 claim; // 0: the header as the encoder wrote it
    };
    const std::vector<Case> cases{
        {"vbr-bare", false, 0},
        {"vbr-claims-2^32-1", true, 0xFFFFFFFFu},
        {"vbr-claims-1", true, 1},
        {"vbr-claims-10", true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString mp3 = homeDir() + c.name + QStringLiteral(".mp3");
        ASSERT_TRUE(oddsongs::makeVbrMp3(mp3, 6.0, c.header));
        if (c.claim) {
            const QByteArray lying = oddsongs::withHeaderFrames(readAll(mp3), c.claim);
            ASSERT_FALSE(lying.isEmpty());
            writeAll(mp3, lying);
        }
        const auto [frames, lengthMs] = fullScan(mp3);
        Mp3Play p;
        Events ev;
        ev.watch(p);
        ASSERT_EQ(p.Open(mp3, homeDir() + QStringLiteral("out.wav")), 0);
        EXPECT_EQ(p.FrameCount(), frames);
        // Without a believed header, the encoder's delay and padding (under two frames) count as well.
        EXPECT_NEAR(p.LengthMs(), lengthMs, c.header ? 2 * p.MsPerFrame() : 0);
        p.Play();
        ASSERT_TRUE(pumpUntil([&] { return ev.ended > 0; }));
        EXPECT_EQ(p.FrameCount(), frames);
        EXPECT_TRUE(ev.increasing());
        EXPECT_EQ(ev.last(), frames);
    }
}

// A constant-rate stream without an Info frame is reckoned from its size (here too long: junk
// follows the audio, less than the tail read for its last frames); playing counts its frames only
// once its sound started.
TEST_F(Mp3PlayTest, AConstantRateStreamWithoutInfoIsCountedOnceItsSoundStarted)
{
    const QString wav = homeDir() + QStringLiteral("src.wav");
    const QString mp3 = homeDir() + QStringLiteral("bare.mp3");
    ASSERT_TRUE(writeWav(wav, 44100, 2, 3.0));
    ASSERT_TRUE(lame(wav, mp3, {QStringLiteral("-b"), QStringLiteral("128"), QStringLiteral("--cbr"), QStringLiteral("-t")}));
    const auto [frames, lengthMs] = fullScan(mp3);
    writeAll(mp3, readAll(mp3) + QByteArray(8000, '\x55'));
    Mp3Play p;
    Events ev;
    ev.watch(p);
    ASSERT_EQ(p.Open(mp3, QString()), 0);
    const int32_t reckoned = p.FrameCount();
    EXPECT_GT(reckoned, frames);
    p.Play();
    flushEvents();
    EXPECT_EQ(p.FrameCount(), reckoned) << "nothing heard yet, nothing counted";
    clock.advance(500);
    ASSERT_TRUE(pumpUntil([&] { return p.FrameCount() == frames; }));
    EXPECT_EQ(p.LengthMs(), lengthMs);
    clock.advance(10000);
    ASSERT_TRUE(pumpUntil([&] { return ev.ended > 0; }));
    EXPECT_EQ(p.FrameCount(), frames);
}

// A constant-rate stream whose Info header claims more frames than the file can hold: the
// length comes from the stream itself.
TEST_F(Mp3PlayTest, AConstantRateHeaderClaimingTooManyFramesIsNotBelieved)
{
    const QByteArray lying = oddsongs::withHeaderFrames(readAll(song), 0xFFFFFFFFu);
    ASSERT_FALSE(lying.isEmpty());
    writeAll(song, lying);
    const auto [frames, lengthMs] = fullScan(song);
    Mp3Play p;
    ASSERT_EQ(p.Open(song, QString()), 0);
    EXPECT_EQ(p.FrameCount(), frames);
    EXPECT_NEAR(p.LengthMs(), lengthMs, 2 * p.MsPerFrame());
    EXPECT_EQ(p.BitRate(), 128000);
}

// A text frame that inflates to 64 MB is inflated no further than the text kept, in little
// memory; the frames after it are read, and tag texts are cut to a sane length.
TEST_F(Mp3PlayTest, ACompressedTagFrameIsInflatedOnlyAsFarAsItsTextIsKept)
{
    const QString bomb = homeDir() + QStringLiteral("bomb.mp3");
    writeAll(bomb, oddsongs::withCompressedArtist(readAll(song)));
    const double before = oddsongs::peakMb();
    Mp3Play p;
    ASSERT_EQ(p.Open(bomb, QString()), 0);
    EXPECT_LT(oddsongs::peakMb() - before, 16.0);
    EXPECT_NEAR(p.LengthMs(), 5000, 30);
    EXPECT_EQ(p.TagArtist(), QString(kTagTextChars, QLatin1Char('A')));
    EXPECT_EQ(p.TagAlbum(), QLatin1String(oddsongs::kAlbumAfterBomb));

    ASSERT_EQ(p.Open(song, QString()), 0);
    p.SetTagArtist(QString(5000, QLatin1Char('a')));
    // Characters of two UTF-16 units, after one of one unit: the cut falls inside one, which
    // is left out whole.
    p.SetTagAlbum(QStringLiteral("x") + QString::fromUcs4(U"\U0001F3B5").repeated(3000));
    p.WriteTag();
    ASSERT_EQ(p.Open(song, QString()), 0);
    EXPECT_EQ(p.TagArtist(), QString(kTagTextChars, QLatin1Char('a')));
    EXPECT_EQ(p.TagAlbum().size(), kTagTextChars - 1);
    EXPECT_TRUE(p.TagAlbum().back().isLowSurrogate());
}

// Songs as taggers leave them: behind a new tag and the old one with a 100 KB cover, or behind
// a hundred small tags. Their audio is found past every tag, as the decoder finds it: the
// length, rate and audio bytes are the song's, the artist the first tag's, and a decode makes
// the whole song. Tiny files as a fuzzer makes them, whose free-format header no second one
// follows or which lie past the audio's end, are no MP3.
TEST_F(Mp3PlayTest, SongsBehindSeveralTagsAreFoundWholeAndTinyFreeFormatFilesAreNone)
{
    const QByteArray plain = readAll(song);
    const auto decode = [&](const QString& mp3) {
        const QString wav = homeDir() + QStringLiteral("out.wav");
        Mp3Play p;
        Events ev;
        ev.watch(p);
        if (p.Open(mp3, wav) != 0)
            return qint64(-1);
        p.Play();
        if (!pumpUntil([&] { return ev.ended > 0; }))
            return qint64(-2);
        return qint64(wavInfo(wav).frames);
    };
    const qint64 whole = decode(song);
    ASSERT_GT(whole, 4 * 44100);
    Mp3Play tone;
    ASSERT_EQ(tone.Open(song, QString()), 0);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* artist;
    } cases[] = {
        {"a new tag, then the old one with a cover", oddsongs::behindTagAndCover(plain), "New Tagger"},
        {"a tag, then 100 small tags", oddsongs::behindManyTags(plain), "First Tag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString mp3 = homeDir() + QStringLiteral("tagged.mp3");
        writeAll(mp3, c.bytes);
        ASSERT_EQ(fullScan(mp3), fullScan(song)) << "the decoder passes every tag";
        Mp3Play p;
        ASSERT_EQ(p.Open(mp3, QString()), 0);
        EXPECT_EQ(p.LengthMs(), tone.LengthMs());
        EXPECT_EQ(p.FrameCount(), tone.FrameCount());
        EXPECT_EQ(p.BitRate(), 128000);
        EXPECT_EQ(p.AudioBytes(), plain.size());
        EXPECT_EQ(p.TagArtist(), QLatin1String(c.artist));
        EXPECT_EQ(decode(mp3), whole);
    }
    for (const QByteArray& tiny : oddsongs::tinyFreeFormats()) {
        const QString mp3 = homeDir() + QStringLiteral("tiny.mp3");
        writeAll(mp3, tiny);
        Mp3Play p;
        EXPECT_NE(p.Open(mp3, QString()), 0) << tiny.size() << " bytes";
    }
}

// What the process has read from files so far (the kernel's count), in bytes.
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// An MPEG-1 layer III frame of 32 kbit/s at 44,100 Hz (104 bytes); with text at the place of a
// header frame's tag ("Xing" and its frame count) when given.
QByteArray tinyFrame(const char* tag = nullptr, quint32 frames = 0)
{
    QByteArray f("\xFF\xFB\x10\x00", 4);
    f += QByteArray(100, '\0');
    if (tag) {
        f.replace(36, 4, tag);
        f[43] = 1; // a frame count follows
        for (int i = 0; i < 4; ++i)
            f[44 + i] = char(frames >> (24 - 8 * i));
    }
    return f;
}

// Files whose header frame's count is not believed, so that their frames are walked: a
// listing's walk reads a bounded part of any file, passing bytes without a frame only within it
// (a sparse 2 GB file whose first 4 KB are a song's); a run's count passes them however many
// they are (a song followed by 2 MB without a frame, then the song again); past its first 4 MB
// a stream's frames are reckoned from those walked (12 MB of tiny frames, and a variable-rate
// song many times over), and a run counts them exactly.
TEST_F(Mp3PlayTest, AFrameWalkReadsABoundedPartOfAnyFile)
{
    const QByteArray plain = readAll(song);
    const QByteArray bare = oddsongs::withoutHeaderFrame(plain);
    ASSERT_FALSE(bare.isEmpty());
    const QString vbrPath = homeDir() + QStringLiteral("vbr.mp3");
    ASSERT_TRUE(oddsongs::makeVbrMp3(vbrPath, 6.0, false));
    const QByteArray vbr = readAll(vbrPath);
    QByteArray noSync;
    for (int i = 0; i < 1024 * 1024; ++i)
        noSync.append("\xFF\x00", 2);
    QByteArray tiny = tinyFrame("Xing", 1);
    for (int i = 0; i < 12 * 1024 * 1024 / 104; ++i)
        tiny += tinyFrame();
    QByteArray vbrMany;
    while (vbrMany.size() < 12 * 1024 * 1024)
        vbrMany += vbr;
    const qint64 toneFrames = fullScan(song).first;
    const qint64 vbrFrames = qint64(fullScan(vbrPath).first) * (vbrMany.size() / vbr.size());
    const struct {
        const char* name;
        QByteArray bytes;
        qint64 sparseTo; // the file's size with a hole after its bytes; 0 for none
        qint64 frames;   // what a run counts; the listing tells them give or take 1 %
        qint64 mostRead;
    } cases[] = {
        {"sparse, 2 GB", plain.left(4096), qint64(2) << 30, 9, 5 * 1024 * 1024},
        {"2 MB without a frame", plain + noSync + bare, 0, 2 * toneFrames, 5 * 1024 * 1024},
        {"12 MB of tiny frames", tiny, 0, 12 * 1024 * 1024 / 104, 5 * 1024 * 1024},
        {"a variable-rate song, 12 MB", vbrMany, 0, vbrFrames, 5 * 1024 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString mp3 = homeDir() + QStringLiteral("walked.mp3");
        writeAll(mp3, c.bytes);
        if (c.sparseTo > 0) {
            ASSERT_TRUE(QFile::resize(mp3, c.sparseTo));
        }
        const qint64 before = bytesReadSoFar();
        const Mp3FileFacts f = ReadMp3FileFacts(mp3);
        const qint64 read = bytesReadSoFar() - before;
        ASSERT_EQ(f.result, 0);
        EXPECT_LE(read, c.mostRead);
        EXPECT_NEAR(double(f.frames), double(c.frames), std::max(1.0, double(c.frames) / 100));
        EXPECT_EQ(CountedMp3FileFacts(mp3, f, nullptr).frames, c.frames);
    }
}

TEST_F(Mp3PlayTest, AShortVbrSongWithMegabytesOfTrailingZerosGetsARealBitRate)
{
    // A tenth of a second of VBR audio, then 32 MB of zeros: the average over the file
    // would be millions of kbit/s. The zeros are no sound: the average is the song's.
    const QString wav = homeDir() + QStringLiteral("short.wav");
    const QString vbr = homeDir() + QStringLiteral("short.mp3");
    ASSERT_TRUE(writeWav(wav, 44100, 2, 0.1));
    ASSERT_TRUE(lame(wav, vbr, {QStringLiteral("-V"), QStringLiteral("4")}));
    Mp3Play p;
    ASSERT_EQ(p.Open(vbr, QString()), 0);
    const int32_t plain = p.BitRate();
    EXPECT_GT(plain, 0);
    EXPECT_LE(plain, 320000);
    {
        QFile f(vbr);
        ASSERT_TRUE(f.open(QIODevice::Append));
        const QByteArray zeros(1024 * 1024, '\0');
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(f.write(zeros), zeros.size());
    }
    ASSERT_EQ(p.Open(vbr, QString()), 0);
    EXPECT_NEAR(p.LengthMs(), 100, 60);
    EXPECT_EQ(p.BitRate(), plain);
}

TEST_F(Mp3PlayTest, PlayFollowsTheClockPausesAndEndsOnce)
{
    Mp3Play p;
    Events ev;
    ev.watch(p);
    ASSERT_EQ(p.Open(song, QString()), 0);
    const double ms = p.MsPerFrame();
    p.Play();
    flushEvents();
    EXPECT_EQ(ev.ended, 0);

    clock.advance(1000);
    ASSERT_TRUE(pumpUntil([&] { return ev.last() * ms >= 1000 - 2 * ms; }));
    EXPECT_LE(ev.last() * ms, 1000);

    p.Pause();
    const int32_t held = ev.last();
    clock.advance(2000); // paused: the position holds
    p.Pause();           // resume
    clock.advance(500);
    ASSERT_TRUE(pumpUntil([&] { return ev.last() * ms >= 1500 - 2 * ms; }));
    EXPECT_GE(ev.last(), held);
    EXPECT_LE(ev.last() * ms, 1500) << "time spent paused must not count";

    clock.advance(10000);
    ASSERT_TRUE(pumpUntil([&] { return ev.ended > 0; }));
    EXPECT_EQ(ev.ended, 1);
    EXPECT_TRUE(ev.increasing());
    EXPECT_EQ(ev.last(), p.FrameCount());
    flushEvents();
    EXPECT_EQ(ev.ended, 1);
    EXPECT_FALSE(p.IsRunning());
}

TEST_F(Mp3PlayTest, StopDuringPlayGivesOneEventAfterStopReturns)
{
    Mp3Play p;
    Events ev;
    int framesAfterStop = -1;
    ev.watch(p);
    ASSERT_EQ(p.Open(song, QString()), 0);
    p.Play();
    clock.advance(500);
    ASSERT_TRUE(pumpUntil([&] { return ev.last() > 5; }));
    p.Stop();
    EXPECT_EQ(ev.ended, 0) << "ThreadEnded must not be raised inside Stop";
    framesAfterStop = static_cast<int>(ev.frames.size());
    ASSERT_TRUE(pumpUntil([&] { return ev.ended > 0; }));
    clock.advance(10000);
    flushEvents();
    EXPECT_EQ(ev.ended, 1);
    EXPECT_EQ(static_cast<int>(ev.frames.size()), framesAfterStop) << "no frames of a stopped run";

    // A stop of the open, idle file raises one more; after Close nothing does.
    p.Stop();
    flushEvents();
    EXPECT_EQ(ev.ended, 2);
    p.Close();
    p.Stop();
    p.Play();
    flushEvents();
    EXPECT_EQ(ev.ended, 2);
}

TEST_F(Mp3PlayTest, StopThenCloseStillDeliversTheEvent)
{
    // The converter's abort: Stop, Close, then ThreadEnded.
    Mp3Play p;
    Events ev;
    ev.watch(p);
    ASSERT_EQ(p.Open(song, QString()), 0);
    p.Play();
    p.Stop();
    p.Close();
    EXPECT_EQ(ev.ended, 0);
    flushEvents();
    EXPECT_EQ(ev.ended, 1);
}

TEST_F(Mp3PlayTest, OpenWhilePlayingReplacesTheSongSilently)
{
    Mp3Play p;
    Events ev;
    ev.watch(p);
    ASSERT_EQ(p.Open(song, QString()), 0);
    p.Play();
    clock.advance(300);
    ASSERT_TRUE(pumpUntil([&] { return ev.last() > 3; }));
    ASSERT_EQ(p.Open(song, QString()), 0);
    p.Play();
    clock.advance(20000);
    ASSERT_TRUE(pumpUntil([&] { return ev.ended > 0; }));
    flushEvents();
    EXPECT_EQ(ev.ended, 1);
}

TEST_F(Mp3PlayTest, DecodesLowRateMonoToCdFormatWav)
{
    const QString mono = homeDir() + QStringLiteral("mono.mp3");
    ASSERT_TRUE(makeMp3(mono, 22050, 1, 3.0, 32, {QStringLiteral("-m"), QStringLiteral("m")}));
    const QString wav = homeDir() + QStringLiteral("mono.wav");
    Mp3Play p;
    Events ev;
    ev.watch(p);
    ASSERT_EQ(p.Open(mono, wav), 0);
    EXPECT_EQ(p.BitRate(), 32000);
    p.Play(); // decoding is not paced by the clock
    ASSERT_TRUE(pumpUntil([&] { return ev.ended > 0; }));
    EXPECT_EQ(ev.ended, 1);
    EXPECT_TRUE(ev.increasing());
    EXPECT_EQ(ev.last(), p.FrameCount());
    const WavInfo w = wavInfo(wav);
    EXPECT_EQ(w.rate, 44100);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Without gapless information in so small frames the encoder's delay and padding stay in.
    EXPECT_NEAR(double(w.frames) / 44100.0, 3.0, 0.07);
    EXPECT_NEAR(double(w.frames) / 44.1, p.LengthMs(), 1.0);
    p.Close();
    EXPECT_TRUE(CheckWAVFormat(wav));
    const std::vector<short> s = wavSamples(wav);
    double energy = 0;
    bool same = true;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        energy += double(s[i]) * s[i];
        same = same && s[i] == s[i + 1];
    }
    EXPECT_TRUE(same) << "mono is spread over both channels";
    EXPECT_GT(energy / double(s.size() / 2), 1e6) << "the tone is there";
}

// The stereo frames plain libmpg123 decodes of a file at its own rate (gapless, as the control).
qint64 plainFrames(const QString& mp3)
{
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    qint64 frames = -1;
    long rate = 0;
    int channels = 0, enc = 0;
    if (mpg123_open(h, QFile::encodeName(mp3).constData()) == MPG123_OK &&
        mpg123_getformat(h, &rate, &channels, &enc) == MPG123_OK) {
        mpg123_format_none(h);
        mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16);
        std::vector<unsigned char> buf(65536);
        size_t done = 0;
        qint64 bytes = 0;
        int r = MPG123_OK;
        while ((r = mpg123_read(h, buf.data(), buf.size(), &done)) == MPG123_OK || r == MPG123_NEW_FORMAT)
            bytes += qint64(done);
        bytes += qint64(done);
        frames = bytes / (2 * channels);
    }
    mpg123_delete(h);
    return frames;
}

// A pure tone at every MPEG rate, mono and stereo, comes out of the player's output and of a
// decode into a WAV (the MP3-to-WAV run's and the burn's) at 44,100 Hz stereo as clean as lame
// made it: at least 75 dB SINAD in each channel, the same samples both ways, and exactly as
// many as the gapless stream holds once its rate is changed.
TEST_F(Mp3PlayTest, TonesAtEveryMpegRateComeOutCleanAndWholeThroughPlayAndDecode)
{
    recordings().clear();
    setAudioSinkFactory(&makeRecordingSink);
    constexpr double kHz = 1000.0; // the first channel's; the second is a quarter higher
    for (const int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
        for (const int channels : {1, 2}) {
            const QString name = QStringLiteral("tone%1-%2").arg(rate).arg(channels);
            SCOPED_TRACE(name.toStdString());
            const QString mp3 = homeDir() + name + QStringLiteral(".mp3");
            const QString wav = homeDir() + name + QStringLiteral(".wav");
            const QString src = mp3 + QStringLiteral(".src.wav");
            // lame keeps the rate given and the bit rates each MPEG version allows.
            const int kbps = rate < 16000 ? 64 : rate < 32000 ? 128 : 192;
            ASSERT_TRUE(writeWav(src, rate, channels, 2.0, 16, kHz));
            ASSERT_TRUE(encodeMp3(src, mp3, kbps,
                                  {QStringLiteral("--resample"), QString::number(rate / 1000.0), QStringLiteral("-m"),
                                   channels == 1 ? QStringLiteral("m") : QStringLiteral("s")}));

            Mp3Play p;
            Events ev;
            ev.watch(p);
            ASSERT_EQ(p.Open(mp3, wav), 0);
            p.Play();
            ASSERT_TRUE(pumpUntil([&] { return ev.ended == 1; }));
            p.Close();
            const std::vector<short> decoded = wavSamples(wav);
            const WavInfo w = wavInfo(wav);
            EXPECT_EQ(w.rate, 44100);
            EXPECT_EQ(w.channels, 2);
            const qint64 native = plainFrames(mp3);
            ASSERT_GT(native, 0);
            EXPECT_EQ(qint64(w.frames), rate == 44100 ? native : qint64(syn123_resample_total(rate, 44100, native)));

            const size_t recordingsBefore = recordings().size();
            ASSERT_EQ(p.Open(mp3, QString()), 0);
            p.Play();
            clock.advance(5000); // the song's whole length at once
            ASSERT_TRUE(pumpUntil([&] { return ev.ended == 2; }));
            p.Close();
            ASSERT_EQ(recordings().size(), recordingsBefore + 1);
            const QByteArray& heard = recordings().back()->bytes;
            const std::vector<short> played(reinterpret_cast<const short*>(heard.constData()),
                                            reinterpret_cast<const short*>(heard.constData()) + heard.size() / 2);
            EXPECT_TRUE(played == decoded) << "the player hears what the WAV holds";

            for (int c = 0; c < 2; ++c) {
                const double hz = channels == 1 ? kHz : kHz * (1.0 + 0.25 * c);
                const double db = sinadDb(decoded, 2, c, 44100, hz);
                std::printf("    %s channel %d: SINAD %.1f dB, played and in the WAV\n", qPrintable(name), c, db);
                EXPECT_GE(db, 75.0) << "channel " << c;
            }
        }
    setAudioSinkFactory(&makeNullAudioSink);
    recordings().clear();
}

TEST_F(Mp3PlayTest, DecodeChainsFromThreadEnded)
{
    // Close, Open and Play from inside ThreadEnded, as the converter and burner do.
    const QString wav1 = homeDir() + QStringLiteral("a.wav"), wav2 = homeDir() + QStringLiteral("b.wav");
    Mp3Play p;
    int ended = 0;
    QObject::connect(&p, &Mp3Play::ThreadEnded, [&] {
        ++ended;
        p.Close();
        if (ended == 1) {
            ASSERT_EQ(p.Open(song, wav2), 0);
            p.Play();
        }
    });
    ASSERT_EQ(p.Open(song, wav1), 0);
    p.Play();
    ASSERT_TRUE(pumpUntil([&] { return ended >= 2; }));
    flushEvents();
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(wavSamples(wav1), wavSamples(wav2));
    EXPECT_NEAR(wavInfo(wav1).frames, 5 * 44100, 1500);
}

TEST_F(Mp3PlayTest, StopWhileDecodingLeavesAClosedPartialWav)
{
    const QString wav = homeDir() + QStringLiteral("part.wav");
    Mp3Play p;
    Events ev;
    ev.watch(p);
    ASSERT_EQ(p.Open(song, wav), 0);
    // Some sound is written: the first frame event pauses and stops, before any later event of
    // the run is delivered (on a busy machine the whole file may be decoded by then, its end
    // queued behind that frame).
    bool stopped = false;
    QObject::connect(&p, &Mp3Play::ActFrame, &p, [&] {
        if (stopped)
            return;
        stopped = true;
        p.Pause(); // paused decoding holds the worker until Stop
        p.Stop();
    });
    p.Play();
    ASSERT_TRUE(pumpUntil([&] { return stopped; }));
    p.Close();
    flushEvents();
    EXPECT_EQ(ev.ended, 1);
    EXPECT_TRUE(CheckWAVFormat(wav)) << "the partial file is still a valid WAV";
}

TEST_F(Mp3PlayTest, BadFilesFailToOpenWithoutEvents)
{
    const QString dir = homeDir();
    writeAll(dir + "text.mp3", QByteArray("This is not an MP3 file at all.\r\n").repeated(200));
    QByteArray noise(64 * 1024, '\0');
    QRandomGenerator gen(1234);
    for (char& c : noise)
        c = static_cast<char>(gen.bounded(256));
    writeAll(dir + "noise.mp3", noise);
    writeAll(dir + "cut.mp3", readAll(song).left(300));
    writeAll(dir + "empty.mp3", QByteArray());
    writeAll(dir + "tagonly.mp3", QByteArray("ID3\x03\0\0\0\0\0\x10", 10) + QByteArray(16, '\0'));
    const QStringList bad{"text.mp3", "noise.mp3", "cut.mp3", "empty.mp3", "tagonly.mp3", "missing.mp3"};
    for (const QString& name : bad) {
        SCOPED_TRACE(name.toStdString());
        Mp3Play p;
        Events ev;
        ev.watch(p);
        EXPECT_NE(p.Open(dir + name, QString()), 0);
        EXPECT_FALSE(p.IsOpen());
        p.Play();
        p.Stop();
        flushEvents();
        EXPECT_EQ(ev.ended, 0);
        EXPECT_TRUE(ev.frames.empty());
        EXPECT_EQ(p.FrameCount(), 0);
    }
}

TEST_F(Mp3PlayTest, TagsRoundTripAndGenreNames)
{
    Mp3Play p;
    EXPECT_EQ(p.GenreName(0), "Blues");
    EXPECT_EQ(p.GenreName(17), "Rock");
    EXPECT_EQ(p.GenreName(255), "");
    EXPECT_THROW(p.WriteTag(), AppError) << "no file opened yet";

    ASSERT_EQ(p.Open(song, QString()), 0);
    p.Close();
    p.SetTagTitle(QStringLiteral("Tone"));
    p.SetTagArtist(QStringLiteral("Sine Wave Quartet"));
    p.SetTagAlbum(QStringLiteral("Tests"));
    p.SetTagComment(QStringLiteral("[Time=0:05]"));
    p.SetTagGenre(17);
    p.WriteTag(); // into the file opened last, after Close

    ASSERT_EQ(p.Open(song, QString()), 0);
    EXPECT_TRUE(p.HasTag());
    EXPECT_EQ(p.TagArtist(), "Sine Wave Quartet");
    EXPECT_EQ(p.TagAlbum(), "Tests");
    EXPECT_EQ(p.TagComment(), "[Time=0:05]");
    EXPECT_EQ(p.TagGenre(), 17);
    EXPECT_LT(p.AudioBytes(), QFileInfo(song).size());
    p.Close();

    TagLib::MPEG::File f(QFile::encodeName(song).constData());
    ASSERT_TRUE(f.hasID3v1Tag());
    ASSERT_TRUE(f.hasID3v2Tag());
    EXPECT_EQ(f.ID3v2Tag()->header()->majorVersion(), 3u);
    EXPECT_EQ(f.ID3v1Tag()->genreNumber(), 17u);
    EXPECT_EQ(f.ID3v2Tag()->genre(), TagLib::String("Rock"));
    EXPECT_EQ(f.ID3v1Tag()->title(), f.ID3v2Tag()->title());
}

// ---- audio outputs ----

TEST_F(Mp3PlayTest, NullOutputFollowsTheClockAndPauses)
{
    auto sink = makeNullAudioSink();
    ASSERT_TRUE(sink->start(44100, 2));
    std::vector<char> second(44100 * 4);
    qint64 accepted = -1;
    std::thread writer([&] { accepted = sink->write(second.data(), qint64(second.size())); });
    EXPECT_EQ(sink->playedUs(), 0);
    clock.advance(400);
    while (sink->playedUs() < 400000) // until the writer thread has written
        std::this_thread::yield();
    EXPECT_EQ(sink->playedUs(), 400000);
    sink->pause(true);
    clock.advance(300);
    EXPECT_EQ(sink->playedUs(), 400000);
    sink->pause(false);
    clock.advance(100);
    EXPECT_EQ(sink->playedUs(), 500000);
    sink->stop(); // unblocks the writer, which is waiting for the clock
    writer.join();
    EXPECT_EQ(accepted, 44100 * 4 / 2) << "what the clock had passed of the write";
    EXPECT_EQ(sink->playedUs(), 500000);
}

TEST_F(Mp3PlayTest, NullOutputWriteReturnsWhenTheClockReachesItsEnd)
{
    auto sink = makeNullAudioSink();
    ASSERT_TRUE(sink->start(44100, 2));
    std::vector<char> tenth(4410 * 4);
    std::thread writer([&] {
        for (int i = 0; i < 3; ++i)
            sink->write(tenth.data(), qint64(tenth.size()));
    });
    clock.advance(300);
    writer.join(); // all three writes end once the clock is at 300 ms
    EXPECT_EQ(sink->playedUs(), 300000);
    clock.advance(1000); // nothing more written: the position stays at the end of the audio
    EXPECT_EQ(sink->playedUs(), 300000);
}

// One error-log record for each outage of the sound server, however many songs fall silent
// in it: the count of records due after each report.
TEST(SoundOutage, OneRecordForEachOutage)
{
    using R = SoundReach;
    const struct {
        const char* what;
        R reach;
        int records;
        bool out;
    } steps[] = {
        {"a song still connecting tells nothing", R::Unknown, 0, false},
        {"a song reaches the server", R::Server, 0, false},
        {"the server is gone: the song plays silently", R::Silent, 1, true},
        {"the next song plays silently too", R::Silent, 1, true},
        {"a song on its way meanwhile", R::Unknown, 1, true},
        {"the server is back", R::Server, 1, false},
        {"another song reaches it", R::Server, 1, false},
        {"a new outage", R::Silent, 2, true},
        {"its second song", R::Silent, 2, true},
    };
    SoundOutage outage;
    int records = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        records += outage.report(s.reach) ? 1 : 0;
        EXPECT_EQ(records, s.records);
        EXPECT_EQ(outage.out(), s.out);
    }
}

} // namespace

namespace {

TEST_F(Mp3PlayTest, DefaultOutputStartsWithOrWithoutADevice)
{
    setAudioSinkFactory(nullptr); // the program's own choice: device when present, else null
    auto sink = makeAudioSink();
    ASSERT_TRUE(sink);
    ASSERT_TRUE(sink->start(44100, 2));
    std::vector<char> tenth(4410 * 4);
    std::thread writer([&] { sink->write(tenth.data(), qint64(tenth.size())); });
    sink->stop(); // releases the writer whether it waits for the clock or the device
    writer.join();
    EXPECT_EQ(sink->write(tenth.data(), 4), 0) << "stopped";
}

} // namespace
