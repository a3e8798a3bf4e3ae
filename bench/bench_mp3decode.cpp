// Decoding an MP3 into a WAV file through the MP3 control, against plain libmpg123
// decoding of the same file into memory, in the same run. The closing line gives the
// ratio of the two (the control's overhead is the part above 1.00).
//
// BENCH_RATE (default 44100) sets the song's own rate. At another rate the plain decode is
// libmpg123's at the song's own rate (what the control's resampler adds is in the ratio), and
// libmpg123's fast NtoM synth to 44,100 Hz, the control's former rate change, is timed beside.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <cstdio>
#include <algorithm>
#include <mpg123.h>
#include <vector>

#include "../tests/support/audiofiles.h"
#include "controls/mp3play.h"

namespace {

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

int songRate()
{
    static const int rate = qEnvironmentVariableIsSet("BENCH_RATE") ? qEnvironmentVariableIntValue("BENCH_RATE") : 44100;
    return rate;
}

// Two minutes of a stereo tone at 128 kbit/s, at songRate().
const QString& songFile()
{
    static const QString path = [] {
        const QString p = workDir().path() + QStringLiteral("/song.mp3");
        if (!testaudio::makeMp3(p, songRate(), 2, 120.0, 128,
                                {QStringLiteral("--resample"), QString::number(songRate() / 1000.0)}))
            std::fprintf(stderr, "could not make the test MP3 (is lame installed?)\n");
        return p;
    }();
    return path;
}

// Plain libmpg123: decode the whole file to stereo 16-bit samples in memory, at the song's own
// rate, or (ntom) at 44,100 Hz by libmpg123's NtoM synth.
int64_t plainDecode(const QByteArray& path, std::vector<unsigned char>& buf, bool ntom = false)
{
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    if (ntom)
        mpg123_param(h, MPG123_FORCE_RATE, 44100, 0);
    mpg123_format_none(h);
    mpg123_format(h, ntom ? 44100 : songRate(), MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open(h, path.constData());
    size_t done = 0;
    int64_t total = 0;
    int r = MPG123_OK;
    do {
        r = mpg123_read(h, buf.data(), buf.size(), &done);
        total += static_cast<int64_t>(done);
    } while (r == MPG123_OK || r == MPG123_NEW_FORMAT);
    mpg123_close(h);
    mpg123_delete(h);
    return total;
}

// The control: Open, Play into a WAV file, wait for ThreadEnded, Close.
void controlDecode(Mp3Play& p, QEventLoop& loop, const QString& mp3, const QString& wav)
{
    p.Open(mp3, wav);
    p.Play();
    loop.exec(); // until ThreadEnded
    p.Close();
}

// The WAV goes to the temporary folder unless WAVOUT names another file (a RAM disk, /dev/null).
QString wavFile()
{
    const QString out = qEnvironmentVariable("WAVOUT");
    return out.isEmpty() ? workDir().path() + QStringLiteral("/song.wav") : out;
}

void BM_PlainMpg123Decode(benchmark::State& state)
{
    mpg123_init();
    const QByteArray path = QFile::encodeName(songFile());
    std::vector<unsigned char> buf(64 * 4608);
    for (auto _ : state)
        benchmark::DoNotOptimize(plainDecode(path, buf));
}
BENCHMARK(BM_PlainMpg123Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mp3PlayDecodeToWav(benchmark::State& state)
{
    Mp3Play p;
    QEventLoop loop;
    QObject::connect(&p, &Mp3Play::ThreadEnded, &loop, &QEventLoop::quit);
    for (auto _ : state)
        controlDecode(p, loop, songFile(), wavFile());
}
BENCHMARK(BM_Mp3PlayDecodeToWav)->Unit(benchmark::kMillisecond)->UseRealTime();
// The control's Open alone (scan for length and frames, tag read), part of the above.
void BM_Mp3PlayOpen(benchmark::State& state)
{
    const QString mp3 = songFile();
    Mp3Play p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.Open(mp3, QString()));
        p.Close();
    }
}
BENCHMARK(BM_Mp3PlayOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    songFile();
    benchmark::RunSpecifiedBenchmarks();

    // The two in turns, so that a busy machine weighs on both alike; the fastest
    // round of each counts.
    const QByteArray path = QFile::encodeName(songFile());
    std::vector<unsigned char> buf(64 * 4608);
    Mp3Play p;
    QEventLoop loop;
    QObject::connect(&p, &Mp3Play::ThreadEnded, &loop, &QEventLoop::quit);
    const bool resampled = songRate() != 44100;
    double bestPlain = 1e18, bestControl = 1e18, bestNtoM = 1e18;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(plainDecode(path, buf));
        bestPlain = std::min(bestPlain, t.nsecsElapsed() / 1e6);
        if (resampled) {
            t.restart();
            benchmark::DoNotOptimize(plainDecode(path, buf, true));
            bestNtoM = std::min(bestNtoM, t.nsecsElapsed() / 1e6);
        }
        t.restart();
        controlDecode(p, loop, songFile(), wavFile());
        bestControl = std::min(bestControl, t.nsecsElapsed() / 1e6);
    }
    std::printf("song at %d Hz, fastest of 15 rounds: plain decode %.1f ms, decode to WAV through the control %.1f ms, "
                "ratio %.3f\n",
                songRate(), bestPlain, bestControl, bestControl / bestPlain);
    if (resampled)
        std::printf("  libmpg123's NtoM synth to 44,100 Hz alone (the former rate change) %.1f ms, ratio %.3f of the plain decode\n",
                    bestNtoM, bestNtoM / bestPlain);
    benchmark::Shutdown();
    return 0;
}
