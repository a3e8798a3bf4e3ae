#include "audiofiles.h"
#include "fixture.h"

#include "controls/acdwrite_types.h"
#include "controls/wavcheck.h"
#include "controls/wavfileout.h"
#include "controls/wavpcmreader.h"
#include "platform/pathbytes.h"
#include "platform/unfinishedfile.h"

#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace testaudio;

namespace {

class WavCheckTest : public AppFixture {};

TEST_F(WavCheckTest, OnlyCdFormatPcmPasses)
{
    struct Case {
        const char* name;
        int rate, channels, bits;
        bool good;
    };
    const Case cases[] = {
        {"cd.wav", 44100, 2, 16, true},     {"mono.wav", 44100, 1, 16, false},
        {"low.wav", 22050, 2, 16, false},   {"dat.wav", 48000, 2, 16, false},
        {"eight.wav", 44100, 2, 8, false},  {"twelve.wav", 44100, 12, 16, false},
        {"again.wav", 44100, 2, 16, true}, // a second check starts afresh
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = homeDir() + c.name;
        ASSERT_TRUE(writeWav(path, c.rate, c.channels, 0.2, c.bits));
        EXPECT_EQ(CheckWAVFormat(path), c.good);
    }
}

TEST_F(WavCheckTest, OtherFilesFailCleanly)
{
    writeAll(homeDir() + "text.wav", "RIFF? no, just some text that ends in .wav\r\n");
    EXPECT_FALSE(CheckWAVFormat(homeDir() + "text.wav"));
    EXPECT_FALSE(CheckWAVFormat(homeDir() + "missing.wav"));
    EXPECT_FALSE(CheckWAVFormat(QString()));

    // An AIFF of the right rate, size and channels under a .wav name is not a WAV.
    SF_INFO si{};
    si.samplerate = 44100;
    si.channels = 2;
    si.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    const QString aiff = homeDir() + "aiff.wav";
    SNDFILE* f = sf_open(QFile::encodeName(aiff).constData(), SFM_WRITE, &si);
    ASSERT_NE(f, nullptr);
    short zero[4] = {};
    sf_writef_short(f, zero, 2);
    sf_close(f);
    EXPECT_FALSE(CheckWAVFormat(aiff));
}

// A WAV whose header tells of no whole frame of sound is refused by the check and by the
// burner's track check; a data chunk claiming more than the file holds (as a writer to a pipe
// leaves it) counts what is there. One that tells less sound than follows it (a recording whose
// header was never finished) is refused by name, never taken for its first part. What is no
// sound may follow it: chunks (a known one cut short by the file's end too), ID3v1 and APEv2
// tags, zero bytes, in any order and number. Every file taken is read whole through
// the burn's reader, the very samples sox reads; the table beside it prints what sox reads.
TEST_F(WavCheckTest, HeadersAreTakenOnlyAsFarAsTheFileGoes)
{
    const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    const auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    // The header and claimed bytes of sound, present bytes of it, and what stands after them.
    const auto wav = [&](quint32 claimed, qsizetype present, const QByteArray& after = {}) {
        return "RIFF" + le32(36 + claimed + quint32(after.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(2) +
               le32(44100) + le32(44100 * 4) + le16(4) + le16(16) + "data" + le32(claimed) +
               QByteArray(present, '\x11') + after;
    };
    const auto chunk = [&](const char* id, const QByteArray& body) { return id + le32(quint32(body.size())) + body; };
    const QByteArray list = chunk("LIST", "INFOINAM" + le32(6) + QByteArray("Title\0", 6));
    const QByteArray id3v1 = "TAG" + QByteArray("Title").leftJustified(125, '\0');
    const QByteArray second(44100 * 4, '\x22');
    constexpr quint32 kSecond = 44100 * 4;
    // An APEv2 tag as mutagen appends it: a header, the items, a footer.
    const auto apeTag = [&] {
        const QByteArray items = le32(5) + le32(0) + "Title" + '\0' + "Title" + le32(4) + le32(0) + "Year" + '\0' + "2026";
        const auto part = [&](quint32 flags) {
            return "APETAGEX" + le32(2000) + le32(quint32(items.size() + 32)) + le32(2) + le32(flags) + QByteArray(8, '\0');
        };
        return part(0xA0000000) + items + part(0x80000000);
    }();
    // Tiny chunks after the sound, one after another.
    const auto tinyChunks = [&](int n) { return chunk("note", "abcd").repeated(n); };
    struct Case {
        const char* name;
        QByteArray bytes;
        WavVerdict verdict;
        qint64 frames; // 0: refused
    } cases[] = {
        {"bare header", wav(0, 0), WavVerdict::NotCd, 0},
        {"three bytes of data", wav(3, 3), WavVerdict::NotCd, 0},
        {"claims a second, holds three bytes", wav(kSecond, 3), WavVerdict::NotCd, 0},
        {"one frame", wav(4, 4), WavVerdict::Good, 1},
        {"claims 100 MB, holds a second", wav(100'000'000, kSecond), WavVerdict::Good, 44100},
        {"sizes left unfilled: 0xFFFFFFFF", wav(0xFFFFFFFF, kSecond), WavVerdict::Good, 44100},
        {"sizes left unfilled: 0x7FFFFFFF", wav(0x7FFFFFFF, kSecond), WavVerdict::Good, 44100},
        {"sizes left unfilled: 0x7FFFF000", wav(0x7FFFF000, kSecond), WavVerdict::Good, 44100},
        {"tells no sound, holds a second", wav(0, kSecond), WavVerdict::SoundPastHeader, 0},
        {"tells a second, holds two", wav(kSecond, kSecond, second), WavVerdict::SoundPastHeader, 0},
        {"tells a second, holds a second and a frame", wav(kSecond, kSecond, QByteArray(4, '\x33')),
         WavVerdict::Good, 44100},
        {"tells a second, holds two, a LIST after", wav(kSecond, kSecond, second + list),
         WavVerdict::SoundPastHeader, 0},
        {"tells a second, holds two, an ID3v1 tag after", wav(kSecond, kSecond, second + id3v1),
         WavVerdict::SoundPastHeader, 0},
        {"tells a second, holds two, zeros after", wav(kSecond, kSecond, second + QByteArray(1000, '\0')),
         WavVerdict::SoundPastHeader, 0},
        {"a LIST and an id3 chunk after the sound", wav(kSecond, kSecond, list + chunk("id3 ", "ID3\4\0\0\0\0\0\0")),
         WavVerdict::Good, 44100},
        {"an ID3v1 tag appended", wav(kSecond, kSecond) + id3v1, WavVerdict::Good, 44100},
        {"1,000 zero bytes after the RIFF", wav(kSecond, kSecond) + QByteArray(1000, '\0'), WavVerdict::Good, 44100},
        {"a LIST, then an ID3v1 tag", wav(kSecond, kSecond, list) + id3v1, WavVerdict::Good, 44100},
        {"zeros, then an ID3v1 tag", wav(kSecond, kSecond) + QByteArray(512, '\0') + id3v1, WavVerdict::Good, 44100},
        {"an ID3v1 tag, then zeros", wav(kSecond, kSecond) + id3v1 + QByteArray(512, '\0'), WavVerdict::Good, 44100},
        {"an APEv2 tag appended (as mutagen does)", wav(2 * kSecond, 2 * kSecond) + apeTag, WavVerdict::Good, 88200},
        {"an APEv2 tag, then an ID3v1 tag, then zeros", wav(2 * kSecond, 2 * kSecond) + apeTag + id3v1 + QByteArray(300, '\0'),
         WavVerdict::Good, 88200},
        {"two ID3v1 tags", wav(2 * kSecond, 2 * kSecond) + id3v1 + id3v1, WavVerdict::Good, 88200},
        {"a LIST cut short at the file's end", wav(2 * kSecond, 2 * kSecond) + list.left(20), WavVerdict::Good, 88200},
        {"100,000 tiny chunks after the sound", wav(2 * kSecond, 2 * kSecond, tinyChunks(100000)), WavVerdict::Good, 88200},
        {"tells a second, holds two, an APEv2 tag after", wav(kSecond, kSecond, second) + apeTag,
         WavVerdict::SoundPastHeader, 0},
        {"tells a second, holds two, a LIST cut short after", wav(kSecond, kSecond, second) + list.left(20),
         WavVerdict::SoundPastHeader, 0},
        {"a chunk of no known name cut short at the end", wav(2 * kSecond, 2 * kSecond) + chunk("zq9x", second).left(20),
         WavVerdict::SoundPastHeader, 0},
    };
    // The check is JudgeWav for the WAV-to-MP3 converter and the burner's list; the burn's
    // preparation is inspectBurnTrack; the reader is the burn's WavPcmReader.
    std::printf("    %-50s %-16s %-12s %12s %12s\n", "WAV", "check", "preparation", "reader reads", "sox reads");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = homeDir() + "header.wav";
        writeAll(path, c.bytes);
        EXPECT_EQ(JudgeWav(path), c.verdict);
        EXPECT_EQ(CheckWAVFormat(path), c.frames > 0);
        BurnTrack track{path};
        QString why;
        const bool prepared = inspectBurnTrack(track, &why);
        EXPECT_EQ(prepared, c.frames > 0);
        EXPECT_EQ(track.frames, c.frames);
        EXPECT_EQ(why, c.verdict == WavVerdict::Good ? QString()
                       : c.verdict == WavVerdict::NotCd
                           ? BurnText::badTrack(path)
                           : SoundPastHeaderText(ShownPathName(path), QStringLiteral("Burned")));
        // What the burn reads of a file it takes, against what sox reads.
        std::vector<short> read;
        WavPcmReader reader;
        if (c.frames > 0 && reader.open(path)) {
            std::vector<short> block(4096 * 2);
            for (qint64 got; (got = reader.read(reinterpret_cast<char*>(block.data()), 4096)) > 0;)
                read.insert(read.end(), block.begin(), block.begin() + got * 2);
        }
        const std::vector<short> sox = soxRead(path);
        if (c.frames > 0) {
            EXPECT_EQ(qint64(read.size()), c.frames * 2);
            EXPECT_TRUE(read == sox) << "sox reads " << sox.size() / 2 << " frames";
        }
        const char* verdict = c.verdict == WavVerdict::Good ? "taken"
                              : c.verdict == WavVerdict::NotCd ? "refused"
                                                               : "refused by name";
        std::printf("    %-50s %-16s %-12s %12zu %12zu\n", c.name, verdict, prepared ? "taken" : "refused",
                    read.size() / 2, sox.size() / 2);
    }
}

// A WAV whose file is larger than its 32-bit sizes can tell (a 4.4 GB WAV, its sizes wrapped
// to a second) is refused, never taken as the second its header tells. The file is sparse: no
// gigabytes are written.
TEST_F(WavCheckTest, AWavLargerThanItsHeaderCanTellIsRefused)
{
    const QString path = homeDir() + "wrapped.wav";
    ASSERT_TRUE(writeCdWav(path, std::vector<short>(44100 * 2, 100)));
    ASSERT_TRUE(CheckWAVFormat(path));
    QFile f(path);
    ASSERT_TRUE(f.resize(kWavMostFileBytes));
    // Its sizes telling all of it: the RIFF size at its most, the data the rest.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const quint32 sizes[2] = {quint32(kWavMostFileBytes - 8), quint32(kWavMostFileBytes - 44)};
    ASSERT_TRUE(f.seek(4) && f.write(reinterpret_cast<const char*>(&sizes[0]), 4) == 4);
    ASSERT_TRUE(f.seek(40) && f.write(reinterpret_cast<const char*>(&sizes[1]), 4) == 4);
    f.close();
    EXPECT_TRUE(CheckWAVFormat(path)) << "as large as a header can tell";
    ASSERT_TRUE(f.resize((qint64(1) << 32) + 44 + 44100 * 4)); // the sizes wrapped to a second
    EXPECT_FALSE(CheckWAVFormat(path));
    BurnTrack track{path};
    EXPECT_FALSE(inspectBurnTrack(track, nullptr));
    f.remove();
}

// The WAV writer takes sound up to what its header can tell and refuses the block that would
// pass it, whole: the file it leaves tells exactly what it holds.
TEST_F(WavCheckTest, TheWavWriterStopsWhereItsHeaderStopsTelling)
{
    const QString path = homeDir() + "limit.wav";
    {
        const auto out = openRealWavFileOut(path, 1000 * 4 + 2); // 1000 frames and a half
        ASSERT_TRUE(out);
        const std::vector<short> block(300 * 2, 7);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(out->write(block.data(), qint64(block.size())));
        EXPECT_FALSE(out->full());
        EXPECT_FALSE(out->write(block.data(), qint64(block.size())));
        EXPECT_TRUE(out->full());
    }
    EXPECT_EQ(wavInfo(path).frames, 900);
    EXPECT_TRUE(CheckWAVFormat(path));
    EXPECT_EQ(kWavMostDataBytes / 4 / 44100, 6 * 3600 + 45 * 60 + 47) << "6 h 45 min 47 s at most";
    EXPECT_TRUE(FitsInWav(kWavMostDataBytes / 4));
    EXPECT_FALSE(FitsInWav(kWavMostDataBytes / 4 + 1));
}

// The writer makes a WAV under a song's name, but only opens a run's unfinished file: the run
// made it with its lock, and once the program's end has removed it, a decoder thread still
// going never makes it again.
TEST_F(WavCheckTest, TheWavWriterNeverMakesARunsUnfinishedFileAgain)
{
    const QString made = homeDir() + "song.wav";
    EXPECT_TRUE(openRealWavFileOut(made));
    EXPECT_TRUE(QFile::exists(made));

    QString part;
    const int lock = CreateUnfinishedFile(homeDir(), &part);
    ASSERT_GE(lock, 0);
    {
        const auto out = openRealWavFileOut(part);
        ASSERT_TRUE(out) << "the run's own file is opened";
        const std::vector<short> block(300 * 2, 7);
        EXPECT_TRUE(out->write(block.data(), qint64(block.size())));
    }
    EXPECT_EQ(wavInfo(part).frames, 300);
    ASSERT_TRUE(QFile::remove(part));
    EXPECT_FALSE(openRealWavFileOut(part));
    EXPECT_FALSE(QFile::exists(part)) << "made again after its removal";
    ::close(lock);
}

} // namespace
