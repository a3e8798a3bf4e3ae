// What every list shows of songs shaped as encoders and taggers leave them, built here byte by
// byte and read through the listing's one reader: the length, the bit rate, and the artist,
// album and category; and the length of a long stream once a play counted it.
#include "audiofiles.h"
#include "fixture.h"
#include "oddsongs.h"

#include "pump.h"

#include "controls/mp3play.h"
#include "core/mp3listing.h"
#include "core/mp3tags.h"

#include <QFile>
#include <QProcess>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

namespace {

// ---- MPEG-1 layer III frames, 44,100 Hz stereo, of silence ----

constexpr int kSamplesPerFrame = 1152;
constexpr int kRate = 44100;

int rateIndex(int kbps)
{
    static const int kbpsOf[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    for (int i = 1; i < 15; ++i)
        if (kbpsOf[i] == kbps)
            return i;
    return -1;
}

// A frame at 44,100 Hz, or at 48,000 Hz.
QByteArray frameOf(int kbps, bool padded, int rate = kRate)
{
    QByteArray f(144 * kbps * 1000 / rate + (padded ? 1 : 0), '\0');
    f[0] = char(0xFF);
    f[1] = char(0xFB);
    f[2] = char((rateIndex(kbps) << 4) | (rate == 48000 ? 4 : 0) | (padded ? 2 : 0));
    return f;
}

void putBE32(QByteArray& b, quint32 v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.append(char((v >> s) & 0xFF));
}
void putSyncSafe(QByteArray& b, quint32 v)
{
    for (int s = 21; s >= 0; s -= 7)
        b.append(char((v >> s) & 0x7F));
}

// A stream of frames whose rates `kbpsOf(i)` gives, each padded as an encoder pads them so
// that frames of one rate average it exactly.
template <class Rate> QByteArray stream(int n, Rate kbpsOf, int rate = kRate)
{
    QByteArray s;
    double carry[400] = {};
    for (int i = 0; i < n; ++i) {
        const int kbps = kbpsOf(i);
        const double exact = 144.0 * kbps * 1000 / rate;
        carry[kbps] += exact - std::floor(exact);
        const bool padded = carry[kbps] >= 1;
        if (padded)
            carry[kbps] -= 1;
        s += frameOf(kbps, padded, rate);
    }
    return s;
}
QByteArray frames128(int n)
{
    return stream(n, [](int) { return 128; });
}

// A variable-rate stream without a header frame, longer than the part of a stream a first
// listing walks, its rate changing past it: 6:00.
QByteArray longVbrStream()
{
    return stream(4800, [](int i) { return i % 2 ? 320 : 256; }) + stream(9000, [](int i) { return i % 2 ? 32 : 40; });
}
constexpr int kLongVbrMs = int(qint64(4800 + 9000) * kSamplesPerFrame * 1000 / kRate);

// A stream behind the Xing ("Xing") or Info ("Info") header frame an encoder writes: its
// frame count and its bytes, the header frame's own included.
QByteArray withHeaderFrame(const char* kind, const QByteArray& frames)
{
    QByteArray head = frameOf(128, false);
    QByteArray fields(kind);
    putBE32(fields, 3); // frames and bytes
    putBE32(fields, quint32(frames.count(QByteArray("\xFF\xFB", 2))));
    putBE32(fields, quint32(head.size() + frames.size()));
    head.replace(4 + 32, fields.size(), fields);
    return head + frames;
}

// ---- tags ----

// An ID3v2 frame of version 3 or 4: id, size, the two flag bytes, the body.
QByteArray id3Frame(int version, const char* id, const QByteArray& body, char status = 0)
{
    QByteArray f(id);
    if (version == 4)
        putSyncSafe(f, quint32(body.size()));
    else
        putBE32(f, quint32(body.size()));
    return f + char(0) + status + body;
}
QByteArray text(int version, const char* id, const QByteArray& latin1)
{
    return id3Frame(version, id, QByteArray(1, '\0') + latin1);
}
QByteArray packed(const QByteArray& bytes)
{
    uLongf n = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(n), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(bytes.constData()),
             uLong(bytes.size()));
    out.truncate(qsizetype(n));
    return out;
}
// A text frame stored compressed: ID3v2.3 (the inflated size, then the packed bytes) or
// ID3v2.4 (with the data length).
QByteArray compressedText(int version, const char* id, const QByteArray& latin1)
{
    const QByteArray body = QByteArray(1, '\0') + latin1;
    QByteArray f;
    if (version == 4)
        putSyncSafe(f, quint32(body.size()));
    else
        putBE32(f, quint32(body.size()));
    return id3Frame(version, id, f + packed(body), char(version == 4 ? 0x09 : 0x80));
}
// A tag of frames, with flags (0x40: an extended header, given whole; 0x10: a footer) and
// padding after the frames.
QByteArray id3Tag(int version, const QByteArray& frames, uchar flags = 0, const QByteArray& extended = {},
                  int padding = 0)
{
    const QByteArray body = extended + frames + QByteArray(padding, '\0');
    QByteArray tag("ID3");
    tag += char(version);
    tag += char(0);
    tag += char(flags);
    putSyncSafe(tag, quint32(body.size()));
    QByteArray footer;
    if (flags & 0x10)
        footer = "3DI" + tag.mid(3);
    return tag + body + footer;
}
QByteArray id3v1(const QByteArray& artist, int genre)
{
    QByteArray t = "TAG" + QByteArray(30, '\0');
    t += artist.leftJustified(30, '\0', true);
    t += QByteArray(30 + 4 + 30, '\0');
    t += char(genre);
    return t;
}

QByteArray cover(qsizetype bytes)
{
    QByteArray picture("\xFF\xD8\xFF\xE0", 4);
    quint32 x = 7;
    while (picture.size() < bytes) {
        x = x * 1103515245u + 12345u;
        picture.append(char(x >> 16));
    }
    return QByteArray(1, '\0') + "image/jpeg" + QByteArray(1, '\0') + char(3) + QByteArray(1, '\0') + picture;
}

QByteArray tagTexts(int version, const QByteArray& artist, const QByteArray& album, const QByteArray& genre)
{
    return text(version, "TPE1", artist) + text(version, "TALB", album) + text(version, "TCON", genre);
}

struct Shape {
    const char* name;
    QByteArray bytes;
    int seconds;           // the length the list shows
    int bitRate;           // bits a second; 0: the exact average of the audio (checked apart)
    QString artist, album, genre;
};

class SongShapesTest : public AppFixture {
protected:
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = homeDir() + QString::fromLatin1(name) + QStringLiteral(".mp3");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return path;
    }
    // Writes the file's bytes over it again and puts its modification time back: only its
    // change time tells that it was written.
    static void rewriteKeepingTime(const QString& path)
    {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        writeAll(path, readAll(path));
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
};

// One row per shape the reference readers (TagLib, ffprobe, a whole decode) read otherwise
// than a plain reading of the file's head would.
TEST_F(SongShapesTest, EveryListShowsWhatTheSongHolds)
{
    // An average-rate song near 64 kbit/s, 5:00: mostly 64 kbit/s frames, one in 23 at 80.
    const int abrFrames = 11485; // 300.02 s
    const QByteArray abr = withHeaderFrame("Xing", stream(abrFrames, [](int i) { return i % 23 == 0 ? 80 : 64; }));
    const QByteArray song8 = withHeaderFrame("Info", frames128(307)); // 8.02 s
    const QByteArray song2 = frames128(77);                            // 2.01 s
    // Its first 160 frames (4.18 s) after its header frame, which claims all 307.
    const QByteArray halfSong8 = song8.left(frameOf(128, false).size() + frames128(160).size());
    const QByteArray longVbr = longVbrStream();
    const QByteArray texts3 = tagTexts(3, "Cover Artist", "Cover Album", "Jazz");

    const std::vector<Shape> shapes = {
        {"average rate near 64 kbits", abr, 300, 0, {}, {}, {}},
        {"texts after a 1.5 MB cover", id3Tag(3, id3Frame(3, "APIC", cover(1536 * 1024)) + texts3) + song2, 2, 128000,
         "Cover Artist", "Cover Album", "Jazz"},
        {"ID3v2 genre over a stale ID3v1 genre",
         id3Tag(3, tagTexts(3, "New Artist", "New Album", "Jazz")) + song2 + id3v1("Old Artist", 17), 2, 128000,
         "New Artist", "New Album", "Jazz"},
        {"ID3v2 genre over ID3v1 genre 0", id3Tag(3, tagTexts(3, "A", "B", "(17)")) + song2 + id3v1("Old", 0), 2,
         128000, "A", "B", "Rock"},
        {"ID3v1 genre under an ID3v2 tag without one", id3Tag(3, text(3, "TPE1", "A")) + song2 + id3v1("Old", 0), 2,
         128000, "A", {}, "Blues"},
        {"two songs joined", song8 + song8, 16, 128000, {}, {}, {}},
        {"half a download", halfSong8, 4, 128000, {}, {}, {}},
        {"ID3v2.3 with an extended header", id3Tag(3, texts3, 0x40, QByteArray("\0\0\0\x06\0\0\0\0\0\0", 10)) + song2,
         2, 128000, "Cover Artist", "Cover Album", "Jazz"},
        {"ID3v2.4 with a footer", id3Tag(4, tagTexts(4, "Foot Artist", "Foot Album", "Blues"), 0x10) + song2, 2,
         128000, "Foot Artist", "Foot Album", "Blues"},
        {"compressed ID3v2.3 texts",
         id3Tag(3, compressedText(3, "TPE1", "Packed Artist") + compressedText(3, "TALB", "Packed Album"), 0, {}, 64) +
             song2,
         2, 128000, "Packed Artist", "Packed Album", {}},
        {"compressed ID3v2.4 texts",
         id3Tag(4, compressedText(4, "TPE1", "Packed Artist") + compressedText(4, "TCON", "Rock")) + song2, 2, 128000,
         "Packed Artist", {}, "Rock"},
        {"variable rate over 4 MB without a header frame", longVbr, kLongVbrMs / 1000, 0, {}, {}, {}},
        // 2.01 s at 44,100 Hz and 128 kbit/s, then 3.00 s at 48,000 Hz and 64 kbit/s.
        {"songs of two rates joined", song2 + stream(125, [](int) { return 64; }, 48000), 5, 0, {}, {}, {}},
        {"ID3v2.4 genre of two values", id3Tag(4, text(4, "TCON", QByteArray("17\0Jazz", 7))) + song2, 2, 128000, {},
         {}, "Rock"},
        {"ID3v2.3 genre number refined by a name", id3Tag(3, text(3, "TCON", "(4)Eurodisco")) + song2, 2, 128000, {},
         {}, "Disco"},
        {"ID3v2.4 genre named after one that names none",
         id3Tag(4, text(4, "TCON", QByteArray("Eurodisco\0Jazz", 14))) + song2, 2, 128000, {}, {}, "Jazz"},
    };

    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        const QString path = write(s.name, s.bytes);
        // The second listing shows what the first did, or what a count of the whole file found
        // once the first could only reckon it.
        Mp3ListCache::instance().facts(path);
        const Mp3ListFacts f = Mp3ListCache::instance().facts(path);
        const Mp3ListEntry e = Mp3ListEntryOf(f);
        ASSERT_TRUE(e.opened);
        EXPECT_EQ(e.seconds, s.seconds);
        EXPECT_EQ(e.artist, s.artist);
        EXPECT_EQ(e.album, s.album);
        EXPECT_EQ(e.genre, s.genre);
        if (s.bitRate) {
            EXPECT_EQ(f.bitRate, s.bitRate);
        } else {
            // The exact average: the sound frames' bits over the time they take (taken from the
            // frames built; a header frame holds no sound).
            const bool header = s.bytes.contains("Xing");
            double seconds = header ? -double(kSamplesPerFrame) / kRate : 0;
            for (qsizetype i = 0; (i = s.bytes.indexOf(QByteArray("\xFF\xFB", 2), i)) >= 0; i += 2)
                seconds += double(kSamplesPerFrame) / ((s.bytes[i + 2] & 0x0C) == 4 ? 48000 : kRate);
            const qint64 soundBytes = s.bytes.size() - (header ? frameOf(128, false).size() : 0);
            EXPECT_NEAR(f.bitRate, double(soundBytes) * 8 / seconds, 1.0);
            EXPECT_NE(f.bitRate % 1000, 0);
        }
    }
}

// Zeros and tags after the sound are no sound, however long the stream before them: every
// listing (the first, which may reckon a long stream, and the next, which counts it), and
// Open, which the player and the burner's fit check read, show the sound's length. A header
// frame's count is believed where only zeros and tags follow the frames it counts.
TEST_F(SongShapesTest, ZerosAndTagsAfterTheSoundAreNotListedAsSound)
{
    // A variable rate, high for its first 4 MB and low after: reckoned from its start it would
    // come out far too short.
    const auto vbr = [](int frames) {
        return withHeaderFrame("Xing", stream(frames, [](int i) { return i < 4800 ? (i % 2 ? 320 : 256) : (i % 2 ? 32 : 40); }));
    };
    // A download whose last 40 % was never written: a header frame counting all of its 10:00.
    const auto cutDownload = [](const char* header) {
        const int all = 22969, sound = 13782; // 10:00 and 6:00
        QByteArray b = header ? withHeaderFrame(header, frames128(all)) : frames128(all);
        const qsizetype soundEnds = (header ? frameOf(128, false).size() : 0) + frames128(sound).size();
        b.replace(soundEnds, b.size() - soundEnds, QByteArray(b.size() - soundEnds, '\0'));
        return b;
    };
    const QByteArray zeros(20 * 1024, '\0');
    const auto ms = [](qint64 frames) { return frames * kSamplesPerFrame * 1000 / kRate; };
    const struct {
        const char* name;
        QByteArray bytes;
        qint64 soundMs;
    } cases[] = {
        {"20-min VBR + 20 KB zeros", vbr(45938) + zeros, ms(45938)},
        {"5-min VBR + 20 KB zeros", vbr(11485) + zeros, ms(11485)},
        {"5-min VBR + 20 KB zeros + ID3v1", vbr(11485) + zeros + id3v1("Artist", 17), ms(11485)},
        {"5-min VBR + ID3v1 + 20 KB zeros", vbr(11485) + id3v1("Artist", 17) + zeros, ms(11485)},
        {"10-min CBR, last 40 % zeros, Info header", cutDownload("Info"), ms(13782)},
        {"10-min CBR, last 40 % zeros, no header", cutDownload(nullptr), ms(13782)},
        {"2-s CBR + 100 KB zeros", frames128(77) + QByteArray(100 * 1024, '\0'), ms(77)},
    };
    std::printf("    %-42s %10s %10s %10s %10s\n", "song", "sound", "1st list", "2nd list", "Open");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, c.bytes);
        const Mp3ListFacts first = Mp3ListCache::instance().facts(path);
        const Mp3ListFacts second = Mp3ListCache::instance().facts(path);
        Mp3Play p;
        ASSERT_EQ(p.Open(path, QString()), 0);
        EXPECT_NEAR(first.lengthMs, c.soundMs, 100);
        EXPECT_NEAR(second.lengthMs, c.soundMs, 100);
        EXPECT_NEAR(p.LengthMs(), c.soundMs, 100);
        EXPECT_EQ(Mp3ListEntryOf(second).seconds, c.soundMs / 1000);
        std::printf("    %-42s %10.1f %10.1f %10.1f %10.1f\n", c.name, c.soundMs / 1e3, first.lengthMs / 1e3,
                    second.lengthMs / 1e3, p.LengthMs() / 1e3);
    }
}

// A long variable-rate stream that a first listing could only reckon is listed with the length
// a play counted, while the file is the one played; one changed since the play opened it (its
// size and modification time kept) is reckoned anew.
TEST_F(SongShapesTest, AListingAfterAPlayShowsTheLengthThePlayCounted)
{
    const QByteArray bytes = longVbrStream();
    Mp3ListCache& lists = Mp3ListCache::instance();
    const QString listedOnly = write("listed only", bytes);
    const Mp3ListFacts reckoned = lists.facts(listedOnly);
    ASSERT_TRUE(reckoned.lengthReckoned);
    ASSERT_NE(reckoned.lengthMs, kLongVbrMs);
    const Mp3ListFacts whole = lists.facts(listedOnly); // the second listing counts it
    ASSERT_EQ(whole.lengthMs, kLongVbrMs);

    // Played until the player counted it, before any listing; and played after a change made
    // once the player opened it, which keeps the size and the modification time.
    const QString played = write("played", bytes), changedBeforeCount = write("changed before the count", bytes);
    for (const QString& path : {played, changedBeforeCount}) {
        SCOPED_TRACE(path.toStdString());
        Mp3Play p;
        ASSERT_EQ(p.Open(path, QString()), 0);
        ASSERT_EQ(p.LengthMs(), reckoned.lengthMs);
        if (path == changedBeforeCount)
            rewriteKeepingTime(path);
        p.Play();
        clock.advance(500); // the sound starts, and the count with it
        ASSERT_TRUE(pumpUntil([&] { return p.LengthMs() == kLongVbrMs; }));
    }
    const Mp3ListFacts afterPlay = lists.facts(played);
    EXPECT_FALSE(afterPlay.lengthReckoned);
    EXPECT_EQ(afterPlay.lengthMs, kLongVbrMs);
    EXPECT_EQ(afterPlay.bitRate, whole.bitRate);
    EXPECT_EQ(Mp3ListEntryOf(afterPlay).seconds, kLongVbrMs / 1000);
    EXPECT_EQ(lists.facts(changedBeforeCount).lengthMs, reckoned.lengthMs);

    // Changed after the play: reckoned anew, as a first listing reckons it.
    rewriteKeepingTime(played);
    const Mp3ListFacts changed = lists.facts(played);
    EXPECT_TRUE(changed.lengthReckoned);
    EXPECT_EQ(changed.lengthMs, reckoned.lengthMs);
}

} // namespace

namespace {

// Makes songs tagged by mutagen (an independent tagger) from the encoder's files given, then
// prints what mutagen reads of each: name, artist, album, genre, length in ms and bit rate,
// separated by tabs.
const char* const kMutagenScript = R"PY(
import sys, os, shutil, struct
from mutagen.mp3 import MP3
from mutagen.id3 import ID3, TPE1, TALB, TCON, APIC, COMM
folder, cbr, vbr, abr = sys.argv[1:5]

def make(name, source, frames, version=4, v1=None):
    path = os.path.join(folder, name + '.mp3')
    shutil.copy(source, path)
    tags = ID3()
    for f in frames:
        tags.add(f)
    tags.save(path, v2_version=version, v1=0)
    if v1:
        artist, genre = v1
        with open(path, 'ab') as out:
            out.write(b'TAG' + bytes(30) + artist.encode().ljust(30, b'\0') + bytes(64) + bytes([genre]))
    return name

cover = APIC(encoding=0, mime='image/jpeg', type=3, desc='', data=b'\xff\xd8\xff\xe0' + os.urandom(1536 * 1024))
names = [
    make('texts v2.4', cbr, [TPE1(encoding=3, text='Tagged Artist'), TALB(encoding=3, text='Tagged Album'),
                             TCON(encoding=3, text='Jazz')]),
    make('texts v2.3 and a 1.5 MB cover', vbr, [cover, TPE1(encoding=1, text='Covered Artist'),
                                                TALB(encoding=1, text='Covered Album'), TCON(encoding=1, text='Rock')],
         version=3),
    make('stale ID3v1', cbr, [TPE1(encoding=0, text='New Artist'), TCON(encoding=0, text='Blues')], version=3,
         v1=('Old Artist', 17)),
    make('average rate', abr, [TPE1(encoding=3, text='Average'), COMM(encoding=3, lang='eng', desc='', text='a note')]),
]
for name in names:
    f = MP3(os.path.join(folder, name + '.mp3'))
    t = f.tags
    text = lambda key: str(t[key].text[0]) if key in t else ''
    genre = t['TCON'].genres[0] if 'TCON' in t else ''
    print('\t'.join([name, text('TPE1'), text('TALB'), genre, str(int(f.info.length * 1000)), str(f.info.bitrate)]))
)PY";

// What mutagen read of one song.
struct TaggerRow {
    QString name, artist, album, genre;
    qint64 lengthMs = 0, bitRate = 0;
};

} // namespace

// Songs an independent tagger wrote (over encoder-made audio: constant, variable and average
// rates) show in the lists what that tagger reads of them.
TEST_F(SongShapesTest, RowsAgreeWithAnIndependentTagger)
{
    const QString cbr = homeDir() + QStringLiteral("cbr.src"), vbr = homeDir() + QStringLiteral("vbr.src"),
                  abr = homeDir() + QStringLiteral("abr.src"), wav = homeDir() + QStringLiteral("abr.wav");
    ASSERT_TRUE(testaudio::makeMp3(cbr, 44100, 2, 6.0, 128));
    ASSERT_TRUE(oddsongs::makeVbrMp3(vbr, 12.0, true));
    ASSERT_TRUE(testaudio::writeWav(wav, 44100, 2, 20.0));
    QProcess lame;
    lame.start(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("--abr"), QStringLiteral("64"), wav, abr});
    ASSERT_TRUE(lame.waitForFinished(60000) && lame.exitCode() == 0);

    QProcess tagger;
    tagger.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kMutagenScript), homeDir(), cbr, vbr, abr});
    ASSERT_TRUE(tagger.waitForFinished(60000)) << "python3-mutagen (scripts/setup.sh --tests)";
    ASSERT_EQ(tagger.exitCode(), 0) << tagger.readAllStandardError().constData();
    std::vector<TaggerRow> rows;
    for (const QString& line : QString::fromUtf8(tagger.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList c = line.split(u'\t');
        ASSERT_EQ(c.size(), 6) << line.toStdString();
        rows.push_back({c[0], c[1], c[2], c[3], c[4].toLongLong(), c[5].toLongLong()});
    }
    ASSERT_EQ(rows.size(), 4u);

    for (const TaggerRow& r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        const Mp3ListFacts f = Mp3ListCache::instance().facts(homeDir() + r.name + QStringLiteral(".mp3"));
        const Mp3ListEntry e = Mp3ListEntryOf(f);
        ASSERT_TRUE(e.opened);
        EXPECT_EQ(e.artist, r.artist);
        EXPECT_EQ(e.album, r.album);
        EXPECT_EQ(e.genre, r.genre);
        EXPECT_EQ(e.seconds, r.lengthMs / 1000);
        EXPECT_NEAR(f.bitRate, r.bitRate, 1);
    }
}
