// What the WAV check costs a WAV of many tiny chunks after its sound: the check the converter
// and the burner's list make (JudgeWav) and the burn's reader's opening (WavPcmReader), the
// first time and the fastest of R rounds. Goal: 1,000,000 chunks under a second; a plain WAV
// as before.
//
// The files: 2 s of sound followed by 200,000 and 1,000,000 chunks of 4 bytes each, and a
// plain 2-s WAV.
//
// Arguments: [R] (default 3).
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "collectionbench.h"
#include "controls/wavcheck.h"
#include "controls/wavpcmreader.h"

namespace {

using bench::seconds;

QByteArray le32(quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }

// A CD-audio WAV of 2 s whose sound is followed by `chunks` chunks of 4 bytes.
bool writeChunkyWav(const QString& path, int chunks)
{
    const quint32 data = 2 * 44100 * 4;
    const QByteArray tiny = "note" + le32(4) + "abcd";
    QByteArray bytes = "RIFF" + le32(quint32(36 + data + qint64(chunks) * tiny.size())) + "WAVEfmt " + le32(16);
    bytes += QByteArray("\x01\x00\x02\x00", 4) + le32(44100) + le32(44100 * 4) + QByteArray("\x04\x00\x10\x00", 4);
    bytes += "data" + le32(data) + QByteArray(data, '\x11');
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    const QByteArray block = tiny.repeated(10000);
    for (int i = 0; i < chunks; i += 10000)
        if (f.write(block.left(qsizetype(std::min(10000, chunks - i)) * tiny.size())) < 0)
            return false;
    return true;
}

void measure(const char* what, const QString& path, int rounds)
{
    const auto round = [&](double& check, double& open, bool& good) {
        check = seconds([&] { good = JudgeWav(path) == WavVerdict::Good; });
        open = seconds([&] {
            WavPcmReader reader;
            good = reader.open(path) && good;
        });
    };
    double check = 0, open = 0, bestCheck = 0, bestOpen = 0;
    bool good = false;
    round(check, open, good);
    bestCheck = check;
    bestOpen = open;
    for (int r = 1; r < rounds; ++r) {
        double c = 0, o = 0;
        round(c, o, good);
        bestCheck = std::min(bestCheck, c);
        bestOpen = std::min(bestOpen, o);
    }
    std::printf("  %-34s check: first %7.1f ms, fastest %7.1f ms; reader's opening: first %7.1f ms, fastest %7.1f "
                "ms; %s\n",
                what, check * 1e3, bestCheck * 1e3, open * 1e3, bestOpen * 1e3, good ? "taken" : "REFUSED");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir tmp;
    std::printf("The WAV check on WAVs of many tiny chunks after their sound (fastest of %d):\n", rounds);
    const struct {
        const char* what;
        int chunks;
    } files[] = {{"a plain 2-s WAV", 0}, {"2 s, then 200,000 tiny chunks", 200000}, {"2 s, then 1,000,000 tiny chunks", 1000000}};
    for (const auto& f : files) {
        const QString path = tmp.path() + QStringLiteral("/%1.wav").arg(f.chunks);
        if (!writeChunkyWav(path, f.chunks)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        measure(f.what, path, rounds);
    }
    return 0;
}
