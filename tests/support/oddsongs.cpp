/*
 * Builds malformed MP3 byte arrays from a real MP3's bytes, either by prepending ID3v2.3 tags
 * built with putBE32, id3v23Frame and id3v23Tag, or by patching the Xing/Info header frame that
 * headerCountAt locates. makeVbrMp3 makes variable-rate sources with the lame tool. oddFiles
 * gathers these variants, under odd names, into one list that writeOddFiles puts on disk byte for
 * byte. decodedMs and peakMb measure how the program's decoding behaves on them.
 */
#include "oddsongs.h"
#include "audiofiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cmath>
#include <cstdio>
#include <mpg123.h>
#include <sys/resource.h>
#include <vector>
#include <zlib.h>

#include "platform/pathbytes.h"

namespace oddsongs {

namespace {

void putBE32(QByteArray& b, quint32 v)
{
    // Most significant byte first: 0x01020304 becomes 01 02 03 04.
    for (int s = 24; s >= 0; s -= 8)
        b.append(char((v >> s) & 0xFF));
}

// Where a Xing or Info header frame says it holds a frame count: the offset of the count.
qsizetype headerCountAt(const QByteArray& mp3)
{
    // Xing is tried before Info. The tag must lie within the first 200 bytes. The count starts 8
    // bytes after the tag, after 4 tag bytes and 4 flag bytes, and the flags' low bit says a count
    // is present.
    for (const char* tag : {"Xing", "Info"}) {
        const qsizetype at = mp3.indexOf(tag);
        if (at >= 0 && at < 200 && at + 12 <= mp3.size() && (mp3[at + 7] & 1))
            return at + 8;
    }
    return -1;
}

// An ID3v2.3 frame: its id, size and flags (the second flag byte given), then its body.
QByteArray id3v23Frame(const char* id, const QByteArray& body, char flags = 0)
{
    // The frame header takes 10 bytes: a 4-byte id, a 4-byte plain big-endian size (not sync-safe
    // in v2.3), then a zero first flag byte and the given second one.
    QByteArray f(id);
    putBE32(f, quint32(body.size()));
    f.append(char(0)).append(flags).append(body);
    return f;
}
// The leading zero byte is the text encoding byte.
QByteArray textFrame(const char* id, const QByteArray& text) { return id3v23Frame(id, QByteArray(1, '\0') + text); }

// An ID3v2.3 tag holding frames.
QByteArray id3v23Tag(const QByteArray& frames)
{
    // The tag header is "ID3", version 3.0 and no flags; the four size bytes follow.
    QByteArray tag("ID3\x03\x00\x00", 6);
    const quint32 size = quint32(frames.size());
    // Seven bits per byte: a size of 200 becomes 00 00 01 48.
    for (int s = 21; s >= 0; s -= 7) // sync-safe
        tag.append(char((size >> s) & 0x7F));
    return tag + frames;
}

} // namespace

QByteArray withCompressedArtist(const QByteArray& mp3, qint64 inflated)
{
    // The frame's text: an encoding byte (Latin-1) and then one letter over and over.
    QByteArray packed(1 << 16, '\0');
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    // The first chunk starts with the zero encoding byte; once fed, that byte is set back to 'A',
    // so only the text's first byte is zero.
    std::vector<unsigned char> chunk(1 << 16, 'A');
    chunk[0] = 0;
    qint64 left = inflated;
    qsizetype out = 0;
    while (true) {
        const qint64 n = std::min<qint64>(left, qint64(chunk.size()));
        z.next_in = chunk.data();
        z.avail_in = uInt(n);
        left -= n;
        // The last chunk is fed with Z_FINISH; an inflated size of 0 finishes on an empty input.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int r = Z_OK;
        do {
            if (packed.size() - out < 4096)
                packed.resize(packed.size() * 2);
            z.next_out = reinterpret_cast<Bytef*>(packed.data() + out);
            z.avail_out = uInt(packed.size() - out);
            r = deflate(&z, flush);
            out = packed.size() - qsizetype(z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END));
        chunk[0] = 'A';
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&z);
    packed.truncate(out);

    QByteArray artist; // the size once inflated, then the packed text
    // A compressed frame's body starts with its inflated size in 4 big-endian bytes.
    putBE32(artist, quint32(inflated));
    artist.append(packed);
    // Compressed, then a plain album frame after it.
    return id3v23Tag(id3v23Frame("TPE1", artist, char(0x80)) + textFrame("TALB", kAlbumAfterBomb)) + mp3;
}

QByteArray withHeaderFrames(const QByteArray& mp3, quint32 frames)
{
    const qsizetype at = headerCountAt(mp3);
    if (at < 0)
        return {};
    QByteArray count;
    putBE32(count, frames);
    QByteArray out = mp3;
    // The replacement has the same length, so every other offset stays the same.
    out.replace(at, 4, count);
    return out;
}

QByteArray withHeaderFramesAndBytes(const QByteArray& mp3, quint32 frames, quint32 bytes)
{
    QByteArray out = withHeaderFrames(mp3, frames);
    const qsizetype at = headerCountAt(out);
    // The bit above the frames bit marks the bytes field, which follows the count; an empty result
    // from withHeaderFrames also ends up here, as headerCountAt finds nothing in it.
    if (at < 0 || !(out[at - 1] & 2) || at + 8 > out.size())
        return {};
    QByteArray told;
    putBE32(told, bytes);
    out.replace(at + 4, 4, told);
    return out;
}

QByteArray withoutHeaderFrame(const QByteArray& mp3)
{
    // The input must start with a frame sync byte, that is, carry no tag ahead of its first frame.
    if (headerCountAt(mp3) < 0 || mp3.size() < 4 || uchar(mp3[0]) != 0xFF)
        return {};
    // The header frame's length from its own header (MPEG-1 layer III, 44,100 Hz, no padding
    // in lame's header frame).
    static const int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    // For bit-rate index 9 (128 kbps), 144 * 128 * 1000 / 44100 gives 417, and the padding bit
    // adds 0 or 1.
    const int bytes = 144 * kbps[(uchar(mp3[2]) >> 4) & 15] * 1000 / 44100 + ((uchar(mp3[2]) >> 1) & 1);
    return mp3.mid(bytes);
}

QByteArray behindTagAndCover(const QByteArray& mp3, qsizetype coverBytes)
{
    // A picture's bytes: a JPEG start, then bytes in which frame headers of every kind turn up.
    QByteArray picture("\xFF\xD8\xFF\xE0", 4);
    // A fixed seed makes the picture the same on every run.
    quint32 x = 12345;
    while (picture.size() < coverBytes) {
        x = x * 1103515245u + 12345u;
        // The picture is never shorter than its 4 start bytes, even when coverBytes is smaller.
        picture.append(char(x >> 16));
    }
    // The APIC body holds an encoding byte, the MIME type and its terminator, a picture type byte,
    // an empty description with its terminator, then the data.
    const QByteArray apic = QByteArray(1, '\0') + "image/jpeg" + QByteArray(1, '\0') + char(3) +
                            QByteArray(1, '\0') + picture;
    // Two complete tags are placed back to back ahead of the audio.
    return id3v23Tag(textFrame("TPE1", "New Tagger")) +
           id3v23Tag(textFrame("TPE1", "Old Tagger") + id3v23Frame("APIC", apic)) + mp3;
}

QByteArray behindManyTags(const QByteArray& mp3, int more)
{
    QByteArray out = id3v23Tag(textFrame("TPE1", "First Tag"));
    for (int i = 0; i < more; ++i)
        out += id3v23Tag(textFrame("TIT2", QByteArray::number(i)));
    return out + mp3;
}

std::vector<QByteArray> tinyFreeFormats()
{
    // MPEG-1 layer III, bit-rate index 0 (free format), 44,100 Hz.
    const QByteArray header("\xFF\xFB\x00\x00", 4);
    // 102 bytes: the header, and bytes in which no second frame starts.
    const QByteArray alone = header + QByteArray(98, '\x11');
    // Two headers a frame apart, both in the ID3v1 tag after the audio's few bytes.
    QByteArray v1 = "TAG" + header + QByteArray(110, '\x11') + header;
    // 3 + 4 + 110 + 4 = 121 bytes, zero-padded to the 128 bytes of an ID3v1 tag, so the second
    // file is 148 bytes.
    v1 += QByteArray(128 - v1.size(), '\0');
    return {alone, QByteArray(20, '\x11') + v1};
}

QByteArray headerFrameAlone(const QByteArray& mp3)
{
    // The count is set to 1, then the data is cut at the header frame's computed length; without a
    // header frame the result is empty and so is the return value.
    const QByteArray first = withHeaderFrames(mp3, 1);
    if (first.size() < 4)
        return {};
    static const int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    return first.left(144 * kbps[(uchar(first[2]) >> 4) & 15] * 1000 / 44100 + ((uchar(first[2]) >> 1) & 1));
}

bool makeVbrMp3(const QString& path, double seconds, bool withHeader)
{
    const QString wav = path + QStringLiteral(".src.wav");
    // The frame count is truncated from seconds; each frame is two equal samples, left and right.
    const auto frames = size_t(44100 * seconds);
    std::vector<short> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        // Silence, a quiet tone and a loud chord by turns: each wants another bit rate.
        const double t = double(i) / 44100;
        // The part changes every quarter second: silence, then the tone, then the chord, repeating
        // every 0.75 s.
        const int part = int(t * 4) % 3;
        const double v = part == 0 ? 0.0
                         : part == 1 ? 500 * std::sin(2 * M_PI * 440 * t)
                                     : 9000 * (std::sin(2 * M_PI * 523 * t) + std::sin(2 * M_PI * 1871 * t)) / 2;
        samples[i * 2] = samples[i * 2 + 1] = short(v);
    }
    const bool written = testaudio::writeCdWav(wav, samples);
    bool ok = false;
    if (written) {
        QProcess p;
        QStringList args{QStringLiteral("--quiet"), QStringLiteral("-V"), QStringLiteral("0")};
        // lame's -t leaves out the Xing/Info header frame.
        if (!withHeader)
            args << QStringLiteral("-t");
        p.start(QStringLiteral("lame"), args << wav << path);
        // Success requires a normal exit with code 0 within 60 s; the temporary WAV is removed
        // either way.
        ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QFile::remove(wav);
    return ok;
}

std::vector<OddFile> oddFiles(const QString& tone, const QString& vbr, const QString& bare)
{
    // An unreadable file gives an empty array.
    auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray plain = read(tone);
    const std::vector<QByteArray> tiny = tinyFreeFormats();
    return {
        {"bomb.mp3", withCompressedArtist(plain), tone},
        {"new tag before old tag with cover.mp3", behindTagAndCover(plain), tone},
        {"tag and 100 more tags.mp3", behindManyTags(plain), tone},
        {"tiny free format.mp3", tiny[0], {}},
        {"free format in the ID3v1 tag.mp3", tiny[1], {}},
        {"vbr without header.mp3", read(bare), bare},
        {"header claims 2^32-1 frames.mp3", withHeaderFrames(read(vbr), 0xFFFFFFFFu), vbr},
        {"header claims 1 frame.mp3", withHeaderFrames(read(vbr), 1), vbr},
        {"cbr header claims 2^32-1 frames.mp3", withHeaderFrames(plain, 0xFFFFFFFFu), tone},
        {"caf\xE9.mp3", plain, tone},
        {"UPPER.MP3", plain, tone},
        {"Mixed.Mp3", plain, tone},
        {"song.mp3.part", plain, {}},
        {"x.mp3x", plain, {}},
        {"trailing space.mp3 ", plain, {}},
        {"take.wav.bak", plain, {}},
        {"notes.txt", "not a song", {}},
    };
}

bool writeOddFiles(const QString& folder, const std::vector<OddFile>& files)
{
    QDir().mkpath(folder);
    for (const OddFile& f : files) {
        // fopen takes the raw bytes, so a name that is not valid UTF-8 reaches the file system
        // unchanged.
        FILE* out = std::fopen((EncodePath(folder) + f.name).constData(), "wb");
        if (!out)
            return false;
        // Empty contents count as fully written without calling fwrite.
        const bool whole = f.bytes.isEmpty() ||
                           std::fwrite(f.bytes.constData(), 1, size_t(f.bytes.size()), out) == size_t(f.bytes.size());
        if (std::fclose(out) != 0 || !whole)
            return false;
    }
    return true;
}

int32_t decodedMs(const QString& path)
{
    mpg123_init();
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    // Keeps libmpg123 from printing its own messages.
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    long rate = 0;
    int channels = 0, enc = 0;
    int32_t ms = -1;
    // mpg123_scan reads the whole stream, so the length comes from the frames rather than from a
    // header's claim; 441000 samples at 44100 Hz gives 10000 ms.
    if (mpg123_open(h, EncodePath(path).constData()) == MPG123_OK &&
        mpg123_getformat(h, &rate, &channels, &enc) == MPG123_OK && mpg123_scan(h) == MPG123_OK)
        ms = int32_t(qint64(mpg123_length(h)) * 1000 / rate);
    mpg123_delete(h);
    return ms;
}

double peakMb()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    return double(use.ru_maxrss) / 1024.0;
}

} // namespace oddsongs
