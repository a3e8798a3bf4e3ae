// What files whose frames must be walked cost a listing: each is read as a listing reads it
// (ReadMp3FileFacts), the fastest of R rounds and the first, with the length it gets against
// the frames a run counts exactly. Goal: each within about 50 ms, a real song's length right.
//
// The files: a 4 KB sparse file that claims 2 GB (a song's first 4 KB, then a hole), eight of
// them listed among plain files; 200 MB of tiny frames behind a header frame whose count is
// not believed; a song followed by 64 MB in which no frame starts; a real variable-rate song
// of 200 MB with its header frame, and the same without it; songs followed by zeros (20 and 5
// minutes of a VBR song, then 20 KB of zeros; a 10-minute CBR song whose last 40 % is zeros).
//
// Arguments: [R] (default 5). The files take about 700 MB of the temporary folder.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "../tests/support/oddsongs.h"
#include "collectionbench.h"
#include "core/busylisting.h"
#include "core/mp3listing.h"

namespace {

using bench::seconds;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes, int times = 1)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < times; ++i)
        if (f.write(bytes) != bytes.size())
            return false;
    return true;
}

// An MPEG-1 layer III frame of 32 kbit/s at 44,100 Hz (104 bytes), with a Xing tag claiming
// `frames` when asked.
QByteArray tinyFrame(bool xing = false, quint32 frames = 0)
{
    QByteArray f("\xFF\xFB\x10\x00", 4);
    f += QByteArray(100, '\0');
    if (xing) {
        f.replace(36, 4, "Xing");
        f[43] = 1;
        for (int i = 0; i < 4; ++i)
            f[44 + i] = char(frames >> (24 - 8 * i));
    }
    return f;
}

// One file read as a listing reads it: the first time, the fastest of rounds, the length.
void measure(const char* what, const QString& path, int rounds)
{
    Mp3FileFacts f;
    const double first = seconds([&] { f = ReadMp3FileFacts(path); });
    double best = first;
    for (int r = 1; r < rounds; ++r)
        best = std::min(best, seconds([&] { f = ReadMp3FileFacts(path); }));
    const qint64 exact = f.result == 0 ? CountedMp3FileFacts(path, f, nullptr).frames : -1;
    std::printf("  %-44s first %6.1f ms, fastest %6.1f ms; %s, %d frames (counted: %lld)%s\n", what, first * 1e3,
                best * 1e3, f.result == 0 ? qPrintable(QStringLiteral("%1 s").arg(f.lengthMs / 1000.0, 0, 'f', 1)) : "no MP3",
                f.frames, (long long)exact, f.framesEstimated ? ", reckoned" : "");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QStringList songs = bench::makeMp3s(dir, 60.0, {{QStringLiteral("-b"), QStringLiteral("128")}});
    const QString vbrWithHeader = dir + QStringLiteral("/vbr.mp3"), vbrBare = dir + QStringLiteral("/vbr-bare.mp3");
    if (songs.isEmpty() || !oddsongs::makeVbrMp3(vbrWithHeader, 60.0, true) ||
        !oddsongs::makeVbrMp3(vbrBare, 60.0, false)) {
        std::fprintf(stderr, "lame is needed\n");
        return 1;
    }
    const QByteArray song = readAll(songs[0]);
    std::printf("Files whose frames are walked, read as a listing reads them (fastest of %d):\n", rounds);

    const QString sparse = dir + QStringLiteral("/sparse.mp3");
    writeAll(sparse, song.left(4096));
    QFile::resize(sparse, qint64(2) << 30);
    measure("4 KB sparse, claims 2 GB", sparse, rounds);

    const QString tiny = dir + QStringLiteral("/tiny.mp3");
    {
        QFile f(tiny);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(tinyFrame(true, 1));
            QByteArray block;
            for (int i = 0; i < 10000; ++i)
                block += tinyFrame();
            for (qint64 n = 0; n < 200LL * 1024 * 1024; n += block.size())
                f.write(block);
        }
    }
    measure("200 MB of tiny frames, header not believed", tiny, rounds);

    const QString lost = dir + QStringLiteral("/lost.mp3");
    {
        QFile f(lost);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(oddsongs::withHeaderFrames(song, 1));
            QByteArray noSync;
            for (int i = 0; i < 512 * 1024; ++i)
                noSync.append("\xFF\x00", 2);
            for (int i = 0; i < 64; ++i)
                f.write(noSync);
        }
    }
    measure("a song, then 64 MB without a frame", lost, rounds);

    // A real variable-rate song 200 MB long: its frames over and over, its header's count true.
    const QByteArray withHeader = readAll(vbrWithHeader);
    const QByteArray bare = readAll(vbrBare);
    const int times = int(200LL * 1024 * 1024 / bare.size()) + 1;
    const QByteArray header = withHeader.left(withHeader.size() - bare.size());
    const QString real = dir + QStringLiteral("/real.mp3"), realBare = dir + QStringLiteral("/real-bare.mp3");
    {
        Mp3FileFacts one = ReadMp3FileFacts(vbrBare);
        writeAll(real, oddsongs::withHeaderFrames(header, quint32(qint64(one.frames) * times)));
        QFile f(real);
        if (f.open(QIODevice::Append))
            for (int i = 0; i < times; ++i)
                f.write(bare);
    }
    writeAll(realBare, bare, times);
    measure("a real VBR song, 200 MB, with its header", real, rounds);
    measure("the same without its header", realBare, rounds);

    // Songs followed by zeros: 20 and 5 minutes of the VBR song with their header and 20 KB
    // of zeros, and 10 minutes of the 128 kbit/s song whose last 40 % is zeros.
    const QByteArray zeros(20 * 1024, '\0');
    const qint64 vbrFrames = ReadMp3FileFacts(vbrBare).frames;
    for (const int minutes : {20, 5}) {
        const QString path = dir + QStringLiteral("/vbr%1-zeros.mp3").arg(minutes);
        writeAll(path, oddsongs::withHeaderFramesAndBytes(header, quint32(vbrFrames * minutes),
                                                          quint32(header.size() + bare.size() * minutes)) +
                           bare.repeated(minutes) + zeros);
        measure(qPrintable(QStringLiteral("%1-min VBR + 20 KB zeros").arg(minutes)), path, rounds);
    }
    {
        const QString path = dir + QStringLiteral("/cbr10-zeros.mp3");
        QByteArray cbr = song + oddsongs::withoutHeaderFrame(song).repeated(9);
        const qsizetype cut = cbr.size() * 6 / 10;
        cbr.replace(cut, cbr.size() - cut, QByteArray(cbr.size() - cut, '\0'));
        writeAll(path, cbr);
        measure("10-min CBR, last 40 % zeros", path, rounds);
    }

    // Eight sparse files among plain ones, as a window lists them.
    const QString folder = dir + QStringLiteral("/folder");
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < 8; ++i) {
        paths << folder + QStringLiteral("/sparse%1.mp3").arg(i);
        writeAll(paths.back(), song.left(4096)); // a copy would write the hole's zeros
        QFile::resize(paths.back(), qint64(2) << 30);
    }
    for (int i = 0; i < 192; ++i) {
        paths << folder + QStringLiteral("/plain%1.mp3").arg(i);
        QFile::link(songs[0], paths.back());
    }
    const double listed = seconds([&] {
        Mp3ListCache::instance().clear();
        BusyListing busy;
        Mp3ListReader reader(paths, {});
        for (qsizetype i = 0; i < reader.size(); ++i)
            reader.take(i, busy);
    });
    std::printf("  eight sparse files among 192 plain ones, listed: %.1f ms\n", listed * 1e3);
    return 0;
}
