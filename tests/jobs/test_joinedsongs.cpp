// Songs of other rates and channel counts joined end to end (as joiners, cutters and radio
// recorders leave them), made here with lame, heard through the player's output and decoded by
// the MP3-to-WAV run: each part's tone comes out clean, whole and at its own pitch, as long as
// libmpg123 decodes it and close to what ffmpeg makes of the same file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mpg123.h>
#include <syn123.h>
#include <vector>

#include "audiofiles.h"
#include "controls/audiosink.h"
#include "controls/cdpcmdecoder.h"
#include "controls/mp3listcache.h"
#include "controls/mp3play.h"
#include "core/globals.h"
#include "fixture.h"
#include "jobs/mp3towavjob.h"
#include "musicfolderfixture.h"
#include "platform/errorlog.h"
#include "pump.h"
#include "recordingsink.h"
#include "runjob.h"

using namespace testaudio;

namespace {

constexpr double kPartSeconds = 2.0;
constexpr double kTonePeak = 8000; // the amplitude writeWav gives a tone
constexpr int kCdRate = 44100;

struct Part {
    int rate, channels;
    double hz; // the first channel's tone; a second is a quarter higher
};
struct Joined {
    const char* name;
    std::vector<Part> parts;
};

// One part as libmpg123 alone decodes it from the joined file, at its own rate, 16-bit.
struct PlainPart {
    long rate = 0;
    int channels = 0;
    std::vector<short> samples;
};

// The parts of a joined file as plain libmpg123 decodes them: each in its own format, split
// where the decoder tells of a new one (gapless, as the control).
std::vector<PlainPart> plainParts(const QString& mp3)
{
    std::vector<PlainPart> parts;
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0, enc = 0;
    if (mpg123_open(h, QFile::encodeName(mp3).constData()) == MPG123_OK &&
        mpg123_getformat(h, &rate, &channels, &enc) == MPG123_OK) {
        parts.push_back({rate, channels, {}});
        std::vector<short> buf(16384);
        int r = MPG123_OK;
        do {
            size_t done = 0;
            r = mpg123_read(h, reinterpret_cast<unsigned char*>(buf.data()), buf.size() * sizeof(short), &done);
            parts.back().samples.insert(parts.back().samples.end(), buf.begin(), buf.begin() + long(done / sizeof(short)));
            if (r == MPG123_NEW_FORMAT && mpg123_getformat(h, &rate, &channels, &enc) == MPG123_OK)
                parts.push_back({rate, channels, {}});
        } while (r == MPG123_OK || r == MPG123_NEW_FORMAT);
    }
    mpg123_delete(h);
    return parts;
}

// The stereo frames a part gives at 44,100 Hz.
qint64 cdFramesOf(const PlainPart& p)
{
    const qint64 frames = qint64(p.samples.size()) / p.channels;
    return p.rate == kCdRate ? frames : qint64(syn123_resample_total(p.rate, kCdRate, frames));
}

// The samples of one part (from its first stereo frame, kPartSeconds long) of 44,100 Hz stereo.
std::vector<short> partOf(const std::vector<short>& samples, qint64 from)
{
    const qint64 n = qint64(kPartSeconds * kCdRate);
    const qint64 start = std::min<qint64>(from, qint64(samples.size() / 2));
    const qint64 end = std::min<qint64>(start + n, qint64(samples.size() / 2));
    return {samples.begin() + start * 2, samples.begin() + end * 2};
}

// The plan that converts one song of the music folder to a WAV of its own name.
Mp3ToWavPlan planOf(const QString& name)
{
    Mp3ToWavPlan plan;
    plan.folder = MusicFolder;
    plan.items.push_back({name, name.left(name.size() - 4) + QStringLiteral(".wav")});
    return plan;
}

int peakOf(const std::vector<short>& samples)
{
    int peak = 0;
    for (const short s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// What each user of the one decode makes of a song: the MP3-to-WAV run, the burn's
// preparation and the player's output.
struct EveryUser {
    std::vector<short> wav; // the run's WAV
    std::vector<int> percents;
    QStringList told;       // what the run told
    JobOutcome prepared;    // the burn's preparation
    std::vector<short> burned; // what the preparation made (empty when it made nothing)
    QByteArray heard;          // the player's output
    double playerSeconds = 0;  // the player's length (the burner's size)
    qint64 playerDamagedAtMs = -1;
};

class JoinedSongsTest : public MusicFolderFixture {
protected:
    void TearDown() override
    {
        setAudioSinkFactory(&makeNullAudioSink);
        recordings().clear();
        MusicFolderFixture::TearDown();
    }
    // name, a song in the music folder, through every user of the decode (the player's output
    // recorded: makeRecordingSink in place).
    EveryUser throughEveryUser(const QString& name)
    {
        EveryUser u;
        Mp3Play decoder;
        Mp3ToWavJob job(decoder);
        Mp3ToWavPlan plan = planOf(name);
        job.setPlan(plan);
        QObject::connect(&job, &Job::percent, &job, [&](int p) { u.percents.push_back(p); });
        QObject::connect(&job, &Job::infoMessage, &job, [&](const QString& text, Job::InfoKind) { u.told << text; });
        EXPECT_EQ(runJobToEnd(job).kind, JobOutcome::Done);
        u.wav = wavSamples(MusicFolder + plan.items[0].wavName);

        Mp3Play burnDecoder;
        Mp3ToWavJob prep(burnDecoder);
        plan.stopAtUnreadable = true;
        plan.temporaryOutputs = true;
        prep.setPlan(plan);
        u.prepared = runJobToEnd(prep);
        for (const QString& made : prep.madeWavs())
            if (!made.isEmpty()) {
                u.burned = wavSamples(made);
                QFile::remove(made);
            }

        Mp3Play player;
        int ended = 0;
        QObject::connect(&player, &Mp3Play::ThreadEnded, [&] { ++ended; });
        EXPECT_EQ(player.Open(MusicFolder + name, QString()), 0);
        u.playerSeconds = player.LengthMs() / 1000.0;
        const size_t before = recordings().size();
        player.Play();
        clock.advance(80000); // the whole song at once
        EXPECT_EQ(recordings().size(), before + 1);
        EXPECT_TRUE(pumpUntil([&] { return ended >= 1; }));
        u.playerDamagedAtMs = player.DamagedAtMs();
        player.Close();
        if (recordings().size() > before)
            u.heard = recordings().back()->bytes;
        return u;
    }
    // The parts made by lame from tones of their own, joined into name.mp3 in the music folder.
    QString join(const Joined& j)
    {
        QByteArray bytes;
        for (size_t i = 0; i < j.parts.size(); ++i) {
            const Part& p = j.parts[i];
            const QString part = homeDir() + QStringLiteral("part%1.mp3").arg(i);
            const QString src = part + QStringLiteral(".src.wav");
            // The bit rates lame allows at each MPEG version.
            const int kbps = p.rate < 16000 ? 64 : p.rate < 32000 ? 128 : 192;
            EXPECT_TRUE(writeWav(src, p.rate, p.channels, kPartSeconds, 16, p.hz));
            EXPECT_TRUE(encodeMp3(src, part, kbps,
                                  {QStringLiteral("--resample"), QString::number(p.rate / 1000.0), QStringLiteral("-m"),
                                   p.channels == 1 ? QStringLiteral("m") : QStringLiteral("s")}));
            bytes += readAll(part);
        }
        const QString path = MusicFolder + QString::fromLatin1(j.name) + QStringLiteral(".mp3");
        writeAll(path, bytes);
        return path;
    }
};

} // namespace

// Each joined file through the player's output and through the MP3-to-WAV run: the same
// samples both ways; each part's tone at least 75 dB SINAD in its middle (so at its own pitch,
// never read in another part's format); a 44,100 Hz part the very samples libmpg123 gives, a
// part at another rate exactly syn123_resample_total of them, nothing lost or added at a joint;
// the length within 60 ms of ffmpeg's (or of the parts' sum with each later part's encoder
// delay); no sample louder than the tones. The list's length adds the parts up, the player's
// position ends at it and the run's percent follows the sound's time across each joint.
TEST_F(JoinedSongsTest, EveryPartComesOutCleanAndWholeThroughPlayAndDecode)
{
    const std::vector<Joined> cases = {
        {"44.1 then 48 kHz", {{44100, 2, 1000}, {48000, 2, 700}}},
        {"48 then 44.1 kHz", {{48000, 2, 1000}, {44100, 2, 700}}},
        {"48 kHz stereo then 32 kHz mono", {{48000, 2, 1000}, {32000, 1, 700}}},
        {"22.05 kHz mono then 48 kHz stereo", {{22050, 1, 1000}, {48000, 2, 700}}},
        {"8 then 44.1 kHz", {{8000, 2, 1000}, {44100, 2, 700}}},
        {"22.05 kHz mono, 48 kHz and 44.1 kHz stereo", {{22050, 1, 1000}, {48000, 2, 700}, {44100, 2, 1300}}},
        {"44.1 kHz stereo then mono", {{44100, 2, 1000}, {44100, 1, 700}}},
    };
    recordings().clear();
    setAudioSinkFactory(&makeRecordingSink);
    std::printf("    %-44s %9s %9s %9s   SINAD of each part, first channel (ours / ffmpeg)\n", "joined", "ours s",
                "ffmpeg s", "list s");
    for (const Joined& j : cases) {
        SCOPED_TRACE(j.name);
        const QString mp3 = join(j);
        const QString name = QFileInfo(mp3).fileName();

        // What libmpg123 alone makes of each part, and so what the control must give.
        const std::vector<PlainPart> plain = plainParts(mp3);
        ASSERT_EQ(plain.size(), j.parts.size());
        std::vector<qint64> starts; // each part's first stereo frame in the control's sound
        qint64 total = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(plain[i].rate, j.parts[i].rate);
            starts.push_back(total);
            total += cdFramesOf(plain[i]);
        }

        // The MP3-to-WAV run, its percents as they come.
        Mp3Play decoder;
        Mp3ToWavJob job(decoder);
        Mp3ToWavPlan plan = planOf(name);
        job.setPlan(plan);
        std::vector<int> percents;
        QObject::connect(&job, &Job::percent, &job, [&](int p) { percents.push_back(p); });
        ASSERT_EQ(runJobToEnd(job).kind, JobOutcome::Done);
        const QString wav = MusicFolder + plan.items[0].wavName;
        const WavInfo w = wavInfo(wav);
        EXPECT_EQ(w.rate, kCdRate);
        EXPECT_EQ(w.channels, 2);
        const std::vector<short> decoded = wavSamples(wav);
        EXPECT_EQ(qint64(decoded.size() / 2), total) << "nothing lost or added at a joint";
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.back(), 100);

        // The player's output, and where it says it is.
        Mp3Play player;
        std::vector<int32_t> heardFrames;
        int ended = 0;
        QObject::connect(&player, &Mp3Play::ActFrame, [&](int32_t f) { heardFrames.push_back(f); });
        QObject::connect(&player, &Mp3Play::ThreadEnded, [&] { ++ended; });
        ASSERT_EQ(player.Open(mp3, QString()), 0);
        const double msPerFrame = player.MsPerFrame();
        const int32_t lengthMs = player.LengthMs(), frameCount = player.FrameCount();
        const size_t before = recordings().size();
        player.Play();
        clock.advance(20000); // the whole song at once
        ASSERT_EQ(recordings().size(), before + 1);
        ASSERT_TRUE(pumpUntil([&] { return ended >= 1; }))
            << "heard to frame " << (heardFrames.empty() ? 0 : heardFrames.back()) << " of " << frameCount;
        player.Close();
        EXPECT_EQ(ended, 1);
        const QByteArray& heard = recordings().back()->bytes;
        const std::vector<short> played(reinterpret_cast<const short*>(heard.constData()),
                                        reinterpret_cast<const short*>(heard.constData()) + heard.size() / 2);
        EXPECT_TRUE(played == decoded) << "the player hears what the WAV holds";

        // The list's length, the player's last position and the run's frame total all tell the
        // time the sound takes, the first part's encoder delay and padding (up to a frame)
        // counted in them as a joined file's frames hold them.
        const double seconds = double(total) / kCdRate;
        const Part& first = j.parts.front();
        const double firstSlack = (576 + 529 + (first.rate < 32000 ? 576 : 1152)) / double(first.rate) + 0.060;
        EXPECT_NEAR(lengthMs / 1000.0, seconds, firstSlack);
        ASSERT_FALSE(heardFrames.empty());
        EXPECT_EQ(heardFrames.back(), frameCount);
        EXPECT_NEAR(msPerFrame * heardFrames.back() / 1000.0, seconds, firstSlack);

        // The decoder's position, in the first part's frames, follows the time decoded: at the
        // end it is every frame's time, as the frame total is.
        CdPcmDecoder dec;
        ASSERT_TRUE(dec.open(mp3));
        std::vector<short> block(4608);
        size_t items = 0;
        while (dec.read(block.data(), block.size(), items) == CdPcmDecoder::Step::More) {
        }
        EXPECT_NEAR(double(dec.frame()), double(frameCount), 2.0);

        // Each part's tone, in its middle; ffmpeg's beside it.
        const std::vector<short> ff = ffmpegDecode(mp3);
        ASSERT_FALSE(ff.empty()) << "ffmpeg (scripts/setup.sh --tests)";
        const double ffSeconds = double(ff.size() / 2) / kCdRate;
        double partsSum = 0; // with each later part's encoder delay: lame's 576 and the decoder's 529
        QString sinads;
        for (size_t i = 0; i < j.parts.size(); ++i) {
            const Part& p = j.parts[i];
            partsSum += kPartSeconds + (i > 0 ? (576 + 529) / double(p.rate) : 0);
            const std::vector<short> ours = partOf(decoded, starts[i]);
            // ffmpeg's parts lie where its own lengths put them: found by the parts' sum.
            const std::vector<short> theirs = partOf(ff, qint64(double(starts[i]) * ffSeconds / seconds));
            for (int c = 0; c < 2; ++c) {
                const double hz = p.channels == 1 ? p.hz : p.hz * (1.0 + 0.25 * c);
                const double db = sinadDb(ours, 2, c, kCdRate, hz);
                EXPECT_GE(db, 75.0) << "part " << i << " channel " << c;
                if (c == 0)
                    sinads += QStringLiteral(" %1 / %2").arg(db, 0, 'f', 1).arg(sinadDb(theirs, 2, c, kCdRate, hz), 0, 'f', 1);
            }
        }
        std::printf("    %-44s %9.3f %9.3f %9.3f  %s\n", j.name, seconds, ffSeconds, lengthMs / 1000.0,
                    qPrintable(sinads));
        EXPECT_TRUE(std::abs(seconds - ffSeconds) <= 0.060 || std::abs(seconds - partsSum) <= 0.060)
            << seconds << " s against ffmpeg's " << ffSeconds << " s and the parts' " << partsSum << " s";
        EXPECT_LE(peakOf(decoded), kTonePeak * 1.01) << "no sample louder than the tones";

        // A part at 44,100 Hz is what libmpg123 alone gives, sample for sample.
        for (size_t i = 0; i < plain.size(); ++i) {
            if (plain[i].rate != kCdRate)
                continue;
            std::vector<short> expected;
            for (size_t s = 0; s < plain[i].samples.size(); s += size_t(plain[i].channels))
                for (int c = 0; c < 2; ++c)
                    expected.push_back(plain[i].samples[s + size_t(plain[i].channels == 1 ? 0 : c)]);
            const auto from = decoded.begin() + starts[i] * 2;
            EXPECT_TRUE(qint64(decoded.size()) >= starts[i] * 2 + qint64(expected.size()) &&
                        std::equal(expected.begin(), expected.end(), from))
                << "part " << i << " is libmpg123's own decode";
        }
    }
}

namespace {

// Bytes no encoder wrote (a fixed seed: the same file every run).
QByteArray noise(qsizetype n, quint32 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = char(seed >> 16);
    }
    return b;
}

} // namespace

// Songs made with lame whose stream holds bytes that are no frames, through the lists, the
// player (its length, which the burner's size takes, and its output) and the MP3-to-WAV run and
// the burn's preparation, with ffmpeg's decode as the reference: junk between joined songs and
// a tag inside the stream are passed over, every song whole, within 60 ms of ffmpeg; a download
// cut inside its last frame ends quietly, as does one with zeros after it; a stream that turns
// to junk for good keeps what was decoded and tells so, and a burn's preparation stops at it. The lists and the decode agree on
// the length, and the run's percent follows it to 100.
TEST_F(JoinedSongsTest, BytesBetweenFramesArePassedOverAndAStreamEndingInThemIsTold)
{
    const auto song = [&](double seconds, double hz, const QStringList& extra = {}) {
        const QString src = homeDir() + QStringLiteral("song.src.wav"), mp3 = homeDir() + QStringLiteral("song.mp3");
        EXPECT_TRUE(writeWav(src, kCdRate, 2, seconds, 16, hz));
        EXPECT_TRUE(encodeMp3(src, mp3, 192, extra));
        return readAll(mp3);
    };
    const QString cover = homeDir() + QStringLiteral("cover.jpg");
    writeAll(cover, QByteArray("\xFF\xD8\xFF\xE0", 4) + noise(100 * 1024, 1));
    const QByteArray covered =
        song(20, 600, {QStringLiteral("--ti"), cover, QStringLiteral("--tt"), QStringLiteral("A Song")});
    ASSERT_GT(covered.size(), 100 * 1024) << "lame took the cover";
    const QByteArray ten = song(10, 500);
    const qsizetype half = ten.size() / 2;
    struct Shape {
        const char* name;
        QByteArray bytes;
        double seconds; // about what it holds
        bool damaged;
    };
    const std::vector<Shape> shapes = {
        {"two songs, 3,000 random bytes between", song(5, 1000) + noise(3000, 2) + song(5, 700), 10, false},
        {"three songs with 100-KB covers joined", covered + covered + covered, 60, false},
        {"a download cut inside its last frame", ten.left(ten.size() - 200), 10, false},
        {"a stream that turns to junk half-way", ten.left(half) + noise(ten.size() - half, 3), 5, true},
        {"a song with 1 MB of zeros after it", ten + QByteArray(1024 * 1024, '\0'), 10, false},
    };
    recordings().clear();
    setAudioSinkFactory(&makeRecordingSink);
    std::printf("    %-42s %8s %8s %8s %8s  %s\n", "song", "WAV s", "ffmpeg s", "list s", "player s", "told");
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        const QString name = QString::fromLatin1(s.name) + QStringLiteral(".mp3");
        const QString mp3 = MusicFolder + name;
        writeAll(mp3, s.bytes);

        // The lists.
        const Mp3ListFacts listed = Mp3ListCache::instance().facts(mp3);
        const double listSeconds = listed.lengthMs / 1000.0;

        // The MP3-to-WAV run: its percents and what it tells; the burn's preparation, which stops
        // at a damaged stream, naming it; the player: its length, what it plays and whether it tells.
        const EveryUser u = throughEveryUser(name);
        const std::vector<short>& decoded = u.wav;
        const double wavSeconds = double(decoded.size() / 2) / kCdRate;
        // What a damaged song tells: its name and the time of the sound kept.
        const QString damagedText = DamagedSongText(name, qint64(decoded.size() / 2) * 1000 / kCdRate);
        EXPECT_EQ(u.told, s.damaged ? QStringList{damagedText + QStringLiteral(". The WAV File Holds The Sound Before It.")}
                                    : QStringList());
        EXPECT_TRUE(std::is_sorted(u.percents.begin(), u.percents.end()));
        ASSERT_FALSE(u.percents.empty());
        EXPECT_EQ(u.percents.back(), 100);
        // Percents come as the sound goes: none jumps to the end from a third of the song.
        EXPECT_TRUE(std::adjacent_find(u.percents.begin(), u.percents.end(), [](int a, int b) { return b - a > 34; }) ==
                    u.percents.end());
        EXPECT_EQ(u.prepared.kind, s.damaged ? JobOutcome::Failed : JobOutcome::Done);
        EXPECT_EQ(u.prepared.reason, s.damaged ? damagedText : QString());
        const double playerSeconds = u.playerSeconds;
        EXPECT_EQ(u.playerDamagedAtMs >= 0, s.damaged);
        if (s.damaged) {
            EXPECT_NEAR(u.playerDamagedAtMs / 1000.0, wavSeconds, 0.001);
        }
        EXPECT_EQ(u.heard.size(), qsizetype(decoded.size() * sizeof(short))) << "the player hears what the WAV holds";

        const std::vector<short> ff = ffmpegDecode(mp3);
        ASSERT_FALSE(ff.empty()) << "ffmpeg (scripts/setup.sh --tests)";
        const double ffSeconds = double(ff.size() / 2) / kCdRate;
        std::printf("    %-42s %8.3f %8.3f %8.3f %8.3f  %s\n", s.name, wavSeconds, ffSeconds, listSeconds, playerSeconds,
                    s.damaged ? "damaged" : "-");
        EXPECT_NEAR(wavSeconds, ffSeconds, 0.060) << "as ffmpeg decodes it";
        EXPECT_NEAR(wavSeconds, s.seconds, 0.2);
        EXPECT_NEAR(listSeconds, wavSeconds, 0.1) << "the lists tell what the decode gives";
        EXPECT_NEAR(playerSeconds, listSeconds, 0.001);
    }
}

namespace {

// What a reference decoder makes of a file, as 44,100 Hz 16-bit stereo: mpg123 for one song
// (it stops at the first song's header frame count), ffmpeg for songs joined end to end.
std::vector<short> mpg123Decode(const QString& song)
{
    return toolSamples(QStringLiteral("mpg123"), {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("-r"),
                                                  QStringLiteral("44100"), QStringLiteral("-e"), QStringLiteral("s16"),
                                                  QStringLiteral("--stereo"), song});
}

// An ID3v2.3 tag holding a title; size: what its header tells (0: its own).
QByteArray id3v2Tag(quint32 size = 0)
{
    const QByteArray title = QByteArray("TIT2") + QByteArray("\0\0\0\x07\0\0\0A Song", 13);
    const quint32 told = size ? size : quint32(title.size());
    QByteArray t("ID3\x03\0\0", 6);
    for (int s = 21; s >= 0; s -= 7)
        t.append(char((told >> s) & 0x7F));
    return t + title;
}

QByteArray id3v1Tag()
{
    QByteArray t("TAG");
    t += QByteArray("A Song").leftJustified(30, '\0') + QByteArray(30 + 30 + 4 + 30, '\0') + char(12);
    return t;
}

} // namespace

// Files shaped as real tools and damage leave them, made here from songs lame and ffmpeg encode
// and junk a seeded generator makes, decoded through the one decode road by each of its users:
// the MP3-to-WAV run, the player's output and the burn's preparation. Each gives the
// reference's sound, whole (mpg123's sample for sample for one song, ffmpeg's length within
// 60 ms for joined songs), no 10-ms block louder than the songs (no junk played as noise), the
// list within 0.1 s of the decode where the file has a header frame, junk logged and never
// told, and a song whose stream turns to junk before its header frame's count told as damaged.
TEST_F(JoinedSongsTest, SeededShapesDecodeAsTheReferencesDo)
{
    const auto wavOf = [&](double seconds, double hz) {
        const QString src = homeDir() + QStringLiteral("shape.src.wav");
        EXPECT_TRUE(writeWav(src, kCdRate, 2, seconds, 16, hz));
        return src;
    };
    const auto mp3 = [&](double seconds, double hz, int kbps = 192, const QStringList& extra = {}) {
        const QString out = homeDir() + QStringLiteral("shape.mp3");
        EXPECT_TRUE(encodeMp3(wavOf(seconds, hz), out, kbps, extra));
        return readAll(out);
    };
    const auto mp2 = [&](double seconds, double hz) {
        const QString out = homeDir() + QStringLiteral("shape.mp2");
        QFile::remove(out);
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-nostdin"),
                                           QStringLiteral("-i"), wavOf(seconds, hz), QStringLiteral("-c:a"),
                                           QStringLiteral("mp2"), QStringLiteral("-b:a"), QStringLiteral("192k"), out});
        EXPECT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << "ffmpeg (scripts/setup.sh --tests)";
        return readAll(out);
    };
    const QByteArray ten = mp3(10, 500), five = mp3(5, 1000), two = mp3(2, 700);
    const QByteArray mp2five = mp2(5, 1000), mp2two = mp2(2, 700);
    const QByteArray freeTwo = mp3(2, 700, 320, {QStringLiteral("--freeformat")});
    ASSERT_FALSE(mp2two.isEmpty());
    ASSERT_EQ(uchar(freeTwo[2]) >> 4, 0) << "lame made free format";

    enum class Ref { Mpg123, Ffmpeg };
    struct Shape {
        QString name;
        QByteArray bytes;
        Ref ref;
        bool junk;    // bytes other than zeros lie outside the frames: logged
        bool damaged; // the stream turns to junk before its header frame's count
        bool listed;  // the first song has a header frame: the list must agree with the decode
    };
    std::vector<Shape> shapes;
    quint32 seed = 740;
    for (const int bytes : {256, 1024, 2048, 4096, 10240, 20480})
        for (int s = 0; s < 5; ++s, ++seed)
            shapes.push_back({QStringLiteral("%1 B of junk before, seed %2").arg(bytes).arg(seed),
                              noise(bytes, seed) + ten, Ref::Mpg123, true, false, true});
    shapes.push_back({QStringLiteral("ID3v2 tag + 2 KB of junk"), id3v2Tag() + noise(2048, 7) + ten, Ref::Mpg123,
                      true, false, true});
    for (const int kb : {1, 64, 100, 200}) {
        shapes.push_back({QStringLiteral("%1 KB of junk between two songs").arg(kb),
                          five + noise(kb * 1024, quint32(kb)) + two, Ref::Ffmpeg, true, false, true});
        shapes.push_back({QStringLiteral("%1 KB of zeros between two songs").arg(kb),
                          five + QByteArray(kb * 1024, '\0') + two, Ref::Ffmpeg, false, false, true});
    }
    shapes.push_back({QStringLiteral("MP3 5 s + MP2 2 s"), five + mp2two, Ref::Ffmpeg, false, false, true});
    shapes.push_back({QStringLiteral("MP3 2 s + MP2 5 s"), two + mp2five, Ref::Ffmpeg, false, false, true});
    shapes.push_back({QStringLiteral("MP2 5 s + MP3 2 s"), mp2five + two, Ref::Ffmpeg, false, false, false});
    shapes.push_back({QStringLiteral("MP2 2 s + MP3 5 s"), mp2two + five, Ref::Ffmpeg, false, false, false});
    // ffmpeg drops a free-format part after another: mpg123 plays it.
    shapes.push_back({QStringLiteral("CBR 5 s + free format 2 s"), five + freeTwo, Ref::Mpg123, false, false, true});
    shapes.push_back({QStringLiteral("oversized ID3v2 header between two songs"),
                      five + id3v2Tag(0x0FFFFFFF).left(64) + two, Ref::Ffmpeg, true, false, true});
    shapes.push_back({QStringLiteral("whole song + 100 KB of junk"), ten + noise(100 * 1024, 9), Ref::Mpg123, true,
                      false, true});
    shapes.push_back({QStringLiteral("whole song + 100 KB of junk + ID3v1"), ten + noise(100 * 1024, 10) + id3v1Tag(),
                      Ref::Mpg123, true, false, true});
    shapes.push_back({QStringLiteral("a song turning to junk half-way"),
                      ten.left(ten.size() / 2) + noise(ten.size() - ten.size() / 2, 11), Ref::Mpg123, true, true,
                      true});

    recordings().clear();
    setAudioSinkFactory(&makeRecordingSink);
    const auto logSize = [] { return QFileInfo(ErrorLogPath()).size(); };
    std::printf("    %-44s %8s %8s %8s %8s  %s\n", "shape", "ours s", "ref s", "ffmpeg s", "list s", "told / logged");
    int n = 0;
    for (const Shape& s : shapes) {
        SCOPED_TRACE(qPrintable(s.name));
        const QString name = QStringLiteral("shape%1.mp3").arg(n++);
        const QString path = MusicFolder + name;
        writeAll(path, s.bytes);
        const qint64 logBefore = logSize();

        const EveryUser u = throughEveryUser(name);
        const std::vector<short>& decoded = u.wav;
        const double seconds = double(decoded.size() / 2) / kCdRate;
        EXPECT_EQ(u.told.size(), s.damaged ? 1 : 0);
        const bool logged = logSize() > logBefore;
        EXPECT_EQ(logged, s.junk) << "junk is logged, zeros are not";
        // The burn's preparation: whole, or stopped at the damage.
        EXPECT_EQ(u.prepared.kind, s.damaged ? JobOutcome::Failed : JobOutcome::Done) << qPrintable(u.prepared.reason);
        EXPECT_TRUE(s.damaged ? u.burned.empty() : u.burned == decoded) << "the burn takes what the WAV holds";
        EXPECT_EQ(u.playerDamagedAtMs >= 0, s.damaged);
        EXPECT_TRUE(u.heard.size() == qsizetype(decoded.size() * sizeof(short)) &&
                    std::memcmp(u.heard.constData(), decoded.data(), size_t(u.heard.size())) == 0)
            << "the player hears what the WAV holds";

        // The references.
        const std::vector<short> ff = ffmpegDecode(path);
        const std::vector<short> ref = s.ref == Ref::Ffmpeg ? ff : mpg123Decode(path);
        ASSERT_FALSE(ref.empty()) << "mpg123 and ffmpeg (scripts/setup.sh --tests)";
        const double refSeconds = double(ref.size() / 2) / kCdRate, ffSeconds = double(ff.size() / 2) / kCdRate;
        const double listSeconds = Mp3ListCache::instance().facts(path).lengthMs / 1000.0;
        std::printf("    %-44s %8.3f %8.3f %8.3f %8.3f  %s%s\n", qPrintable(s.name), seconds, refSeconds, ffSeconds,
                    listSeconds, s.damaged ? "damaged " : "", logged ? "logged" : "");
        if (s.damaged) {
            EXPECT_TRUE(decoded.size() <= ref.size() && std::equal(decoded.begin(), decoded.end(), ref.begin()))
                << "the sound before the damage, as mpg123 decodes it";
            EXPECT_NEAR(seconds, 5.0, 0.1);
        } else if (s.ref == Ref::Mpg123) {
            EXPECT_TRUE(decoded == ref) << seconds << " s against mpg123's " << refSeconds << " s";
        } else {
            EXPECT_NEAR(seconds, refSeconds, 0.060);
        }
        // Every 10-ms block at most as loud as the tones: the loudest sample of all.
        EXPECT_LE(peakOf(decoded), int(kTonePeak * 1.1)) << "no junk played as noise";
        if (s.listed) {
            EXPECT_NEAR(listSeconds, seconds, 0.1) << "the list tells what the decode gives";
        }
    }
}
