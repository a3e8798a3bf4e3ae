// Reading song files for a listing, against TagLib alone on the same number of threads, in
// the same run; and what one hostile file (a tag frame that inflates to 64 MB) costs.
//
// A folder of N files (default 5,000: hard links to three real MP3s, constant bit rate with
// and without the encoder's info frame, variable bit rate, each tagged) is read by the
// listing's reader (Mp3ListReader, the tag cache cleared each round) and by TagLib::FileRef
// (tags and length), each on T threads (default 4); the fastest of R rounds counts. Then a
// child process reads one hostile file and another lists a folder with eight of them among
// plain files; each prints its time and peak memory. With strace installed, a child lists
// the folder on one thread under `strace -c -f` and the system calls per file are printed
// (less those of a child that only lists the folder's names).
//
// Arguments: [N] [T] [R]. "--list FOLDER T [names]" and "--one FILE" are the child runs.
// Before the tag reading was bounded, the hostile files took 43 s and 850 MB alone, and the
// eight 125 s and 3.5 GB: mind the machine when running this on such a build.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include "../tests/support/oddsongs.h"
#include "collectionbench.h"
#include "core/busylisting.h"
#include "core/mp3listing.h"

namespace {

using bench::peakMb;
using bench::seconds;

QStringList mp3sIn(const QString& folder)
{
    QStringList paths;
    for (const QString& n : QDir(folder).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name))
        paths << folder + QLatin1Char('/') + n;
    return paths;
}

// The listing's reader over paths; the sum of the lengths in seconds.
long listAll(const QStringList& paths, int threads)
{
    Mp3ListCache::instance().clear();
    BusyListing busy;
    Mp3ListReader reader(paths, {}, threads);
    long sum = 0;
    for (qsizetype i = 0; i < reader.size(); ++i)
        sum += reader.take(i, busy).lengthMs / 1000;
    return sum;
}

// TagLib alone: each file's tag texts and length, the files shared out over threads.
long taglibAll(const QStringList& paths, int threads)
{
    std::atomic<qsizetype> next{0};
    std::atomic<long> sum{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (qsizetype i = next++; i < paths.size(); i = next++) {
                TagLib::FileRef f(QFile::encodeName(paths[i]).constData(), true, TagLib::AudioProperties::Average);
                if (f.isNull())
                    continue;
                sum += long(f.tag()->artist().size() + f.tag()->album().size() + f.tag()->comment().size());
                if (f.audioProperties())
                    sum += f.audioProperties()->lengthInMilliseconds() / 1000;
            }
        });
    for (std::thread& t : pool)
        t.join();
    return sum;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Runs this program as a child with args (optionally under strace -c); its output.
QString child(const QStringList& args, bool traced = false)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (traced)
        p.start(QStringLiteral("strace"), QStringList{QStringLiteral("-c"), QStringLiteral("-f"),
                                                      QCoreApplication::applicationFilePath()} + args);
    else
        p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    return QString::fromLocal8Bit(p.readAll());
}

// The total of an strace -c summary.
long tracedCalls(const QString& out)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\n[- ]+\\n100\\.00\\s+\\S+\\s+\\S+\\s+(\\d+)")).match(out);
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 3 && args[0] == QStringLiteral("--list")) {
        const QStringList paths = mp3sIn(args[1]);
        if (args.size() > 3) // the folder's names only: what the traced listing costs besides reading
            return 0;
        const double s = seconds([&] { listAll(paths, args[2].toInt()); });
        std::printf("listed %lld files in %.3f s, peak %.0f MB\n", (long long)paths.size(), s, peakMb());
        return 0;
    }
    if (args.size() >= 2 && args[0] == QStringLiteral("--one")) {
        const double s = seconds([&] { listAll({args[1]}, 1); });
        std::printf("read in %.3f s, peak %.0f MB\n", s, peakMb());
        return 0;
    }
    const int files = !args.isEmpty() ? std::max(3, args[0].toInt()) : 5000;
    const int threads = args.size() > 1 ? std::max(1, args[1].toInt()) : 4;
    const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;

    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QStringList kinds = bench::makeMp3s(
        dir, 3.0,
        {{QStringLiteral("-b"), QStringLiteral("128"), QStringLiteral("--cbr")},
         {QStringLiteral("-b"), QStringLiteral("128"), QStringLiteral("--cbr"), QStringLiteral("-t")},
         {QStringLiteral("-V"), QStringLiteral("4")}},
        {QStringLiteral("--add-id3v2"), QStringLiteral("--ta"), QStringLiteral("Some Artist"), QStringLiteral("--tl"),
         QStringLiteral("Some Album")});
    const QString folder = dir + QStringLiteral("/music");
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        const QString path = folder + QStringLiteral("/Song %1.mp3").arg(i, 5, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(kinds[i % kinds.size()]).constData(), QFile::encodeName(path).constData()) != 0)
            std::fprintf(stderr, "could not link %s\n", qPrintable(path));
    }
    const QStringList paths = mp3sIn(folder);

    double bestList = 1e18, bestTaglib = 1e18;
    long check = 0;
    for (int r = 0; r < rounds; ++r) {
        bestTaglib = std::min(bestTaglib, seconds([&] { check += taglibAll(paths, threads); }));
        bestList = std::min(bestList, seconds([&] { check += listAll(paths, threads); }));
    }
    std::printf("%d MP3 files on %d threads, fastest of %d rounds (warm):\n", files, threads, rounds);
    std::printf("  listing reader %.3f s, TagLib alone %.3f s: ratio %.2f (goal: at most 1.0)\n", bestList, bestTaglib,
                bestList / bestTaglib);

    const QString traceFolder = dir + QStringLiteral("/traced");
    QDir().mkpath(traceFolder);
    const int traced = std::min(files, 500);
    for (int i = 0; i < traced; ++i)
        QFile::link(paths[i], traceFolder + QStringLiteral("/%1.mp3").arg(i));
    const long base =
        tracedCalls(child({QStringLiteral("--list"), traceFolder, QStringLiteral("1"), QStringLiteral("names")}, true));
    const long all = tracedCalls(child({QStringLiteral("--list"), traceFolder, QStringLiteral("1")}, true));
    if (base >= 0 && all >= 0)
        std::printf("  system calls per listed file (strace -c, one thread, %d files): %.1f (goal: at most 8)\n", traced,
                    double(all - base) / traced);
    else
        std::printf("  system calls per listed file: strace not available\n");

    // A tag frame that inflates to 64 MB: one file alone, then eight among plain files.
    const QString hostile = dir + QStringLiteral("/hostile");
    QDir().mkpath(hostile);
    const QByteArray bomb = oddsongs::withCompressedArtist(readAll(kinds[0]));
    writeAll(hostile + QStringLiteral("/bomb.mp3"), bomb);
    std::printf("a %lld KB file whose artist frame inflates to 64 MB:\n", (long long)bomb.size() / 1024);
    std::printf("  alone: %s", qPrintable(child({QStringLiteral("--one"), hostile + QStringLiteral("/bomb.mp3")})));
    for (int i = 1; i < 8; ++i)
        QFile::copy(hostile + QStringLiteral("/bomb.mp3"), hostile + QStringLiteral("/bomb%1.mp3").arg(i));
    for (int i = 0; i < 192; ++i)
        QFile::link(paths[i % paths.size()], hostile + QStringLiteral("/plain%1.mp3").arg(i));
    std::printf("  eight among 192 plain files, %d threads: %s", threads,
                qPrintable(child({QStringLiteral("--list"), hostile, QString::number(threads)})));
    std::printf("  the same 192 plain files alone: ");
    for (int i = 0; i < 8; ++i)
        QFile::remove(hostile + (i ? QStringLiteral("/bomb%1.mp3").arg(i) : QStringLiteral("/bomb.mp3")));
    std::printf("%s", qPrintable(child({QStringLiteral("--list"), hostile, QString::number(threads)})));
    return check == 42 ? 1 : 0;
}
