// Tones at every MPEG rate decoded to 44,100 Hz through the MP3 control, side by side with the
// mpg123 program's default resampler (`mpg123 -r 44100`) and its fast NtoM synth (`--resample
// NtoM`, the control's former rate change): each one's SINAD (the tone fitted by least squares
// over the middle of the file) and the sample counts. The control must stay within 3 dB of
// mpg123's default; a row further off is marked.
//
// Needs the `mpg123` and `lame` programs; a missing one is named and the bench ends.
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

#include "../tests/support/audiofiles.h"
#include "controls/mp3play.h"
#include "soundbench.h"

namespace {

bool mpg123Wav(const QString& mp3, const QString& wav, bool ntom)
{
    QStringList args{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("--stereo")};
    if (ntom)
        args << QStringLiteral("--resample") << QStringLiteral("NtoM");
    args << QStringLiteral("-w") << wav << mp3;
    QProcess p;
    p.start(QStringLiteral("mpg123"), args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// The worse channel's SINAD of a 44,100 Hz stereo WAV of a tone at hz in both channels.
double sinad(const QString& wav, double hz)
{
    const std::vector<short> s = testaudio::wavSamples(wav);
    return std::min(testaudio::sinadDb(s, 2, 0, 44100, hz), testaudio::sinadDb(s, 2, 1, 44100, hz));
}

} // namespace

int main(int argc, char** argv)
{
    if (!haveSoundPrograms("bench_resample", {"mpg123", "lame"}))
        return 0;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Mp3Play player;
    QEventLoop loop;
    QObject::connect(&player, &Mp3Play::ThreadEnded, &loop, &QEventLoop::quit);
    std::printf("%-9s %-6s | SINAD dB: control  mpg123 -r  NtoM | frames: control  mpg123 -r\n", "rate", "tone");
    double worst = 0;
    for (const int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
        for (const double hz : {1000.0, 3000.0}) {
            const QString base = dir.path() + QStringLiteral("/t%1-%2").arg(rate).arg(int(hz));
            const QString src = base + QStringLiteral(".src.wav"), mp3 = base + QStringLiteral(".mp3");
            const QString ours = base + QStringLiteral(".ours.wav"), ref = base + QStringLiteral(".ref.wav"),
                          ntom = base + QStringLiteral(".ntom.wav");
            // Mono: both channels of every output carry the tone at hz.
            const int kbps = rate < 16000 ? 64 : rate < 32000 ? 128 : 192;
            if (!testaudio::writeWav(src, rate, 1, 5.0, 16, hz) ||
                !testaudio::encodeMp3(src, mp3, kbps, {QStringLiteral("--resample"), QString::number(rate / 1000.0)}) ||
                !mpg123Wav(mp3, ref, false) || !mpg123Wav(mp3, ntom, true) || player.Open(mp3, ours) != 0) {
                std::printf("%d Hz %.0f Hz: could not make or decode the song\n", rate, hz);
                return 1;
            }
            player.Play();
            loop.exec(); // until ThreadEnded
            player.Close();
            const double a = sinad(ours, hz), b = sinad(ref, hz), c = sinad(ntom, hz);
            worst = std::max(worst, b - a);
            std::printf("%-9d %-6.0f |           %6.1f  %9.1f  %4.1f |         %8lld  %9lld%s\n", rate, hz, a, b, c,
                        static_cast<long long>(testaudio::wavInfo(ours).frames),
                        static_cast<long long>(testaudio::wavInfo(ref).frames),
                        std::abs(a - b) > 3.0 ? "  <- more than 3 dB apart" : "");
        }
    std::printf("the control's SINAD is at worst %.1f dB below mpg123's default resampler\n", worst);
    return 0;
}
