#pragma once
// Test audio made on the spot: a synthesized WAV, encoded with the lame program.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cmath>
#include <algorithm>
#include <functional>
#include <utility>
#include <sndfile.h>
#include <vector>

#include "controls/wavfileout.h"
#include "pump.h"

namespace testaudio {

// A WAV of a sine tone of hz in the first channel, a quarter higher in each next one. bits 8 or 16.
inline bool writeWav(const QString& path, int rate, int channels, double seconds, int bits = 16, double hz = 440.0)
{
    SF_INFO si{};
    si.samplerate = rate;
    si.channels = channels;
    si.format = SF_FORMAT_WAV | (bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &si);
    if (!f)
        return false;
    const auto frames = static_cast<sf_count_t>(rate * seconds);
    std::vector<short> buf(static_cast<size_t>(frames * channels));
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            buf[size_t(i * channels + c)] =
                static_cast<short>(8000 * std::sin(2 * M_PI * hz * (1.0 + 0.25 * c) * double(i) / rate));
    const bool ok = sf_writef_short(f, buf.data(), frames) == frames;
    sf_close(f);
    return ok;
}

// A 44,100 Hz 16-bit stereo WAV (as a CD carries its sound) of the given samples, left then right.
inline bool writeCdWav(const QString& path, const std::vector<short>& samples)
{
    const auto out = openRealWavFileOut(path);
    return out && out->write(samples.data(), qint64(samples.size()));
}

// Encodes wav to mp3 with lame at a constant bit rate (kbit/s); extra arguments may
// set the output rate. true when lame succeeded.
inline bool encodeMp3(const QString& wav, const QString& mp3, int kbps, const QStringList& extra = {})
{
    QProcess p;
    QStringList args{QStringLiteral("--quiet"), QStringLiteral("--nohist"), QStringLiteral("-b"),
                     QString::number(kbps), QStringLiteral("--cbr")};
    args << extra << wav << mp3;
    p.start(QStringLiteral("lame"), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A tone MP3 made from a fresh WAV beside it.
inline bool makeMp3(const QString& mp3, int rate, int channels, double seconds, int kbps,
                    const QStringList& extra = {})
{
    const QString wav = mp3 + QStringLiteral(".src.wav");
    const bool ok = writeWav(wav, rate, channels, seconds) && encodeMp3(wav, mp3, kbps, extra);
    QFile::remove(wav);
    return ok;
}

// Makes the WAV at path tell only the first part of its sound in its header (its RIFF and data
// sizes), as a recorder that stopped before it finished the header leaves it.
inline bool tellOnlyPartOfWav(const QString& path, double part = 0.5)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = f.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (data < 0)
        return false;
    const auto put = [&](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    const auto told = quint32(double(bytes.size() - data - 8) * part) & ~3u;
    put(data + 4, told);
    put(4, quint32(data + 8 - 8) + told);
    return f.seek(0) && f.write(bytes) == bytes.size();
}

// The 16-bit samples a reference tool writes to its standard output (raw, native order) when
// run with args; empty when it is missing or fails (scripts/setup.sh --tests installs them).
inline std::vector<short> toolSamples(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    const QByteArray out = p.readAllStandardOutput();
    const auto* s = reinterpret_cast<const short*>(out.constData());
    return {s, s + out.size() / 2};
}

// ffmpeg's decode of a song, as 44,100 Hz 16-bit stereo.
inline std::vector<short> ffmpegDecode(const QString& song)
{
    return toolSamples(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-nostdin"), QStringLiteral("-i"),
                        song, QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"),
                        QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-")});
}

// What sox reads of a WAV's sound, as it is stored (16-bit samples here).
inline std::vector<short> soxRead(const QString& wav)
{
    return toolSamples(QStringLiteral("sox"), {QStringLiteral("-V1"), wav, QStringLiteral("-t"), QStringLiteral("raw"),
                                               QStringLiteral("-")});
}

struct WavInfo {
    int rate = 0, channels = 0, format = 0;
    sf_count_t frames = 0;
};
inline WavInfo wavInfo(const QString& path)
{
    SF_INFO si{};
    WavInfo w;
    if (SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &si)) {
        w = {si.samplerate, si.channels, si.format, si.frames};
        sf_close(f);
    }
    return w;
}
inline std::vector<short> wavSamples(const QString& path)
{
    SF_INFO si{};
    std::vector<short> out;
    if (SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &si)) {
        out.resize(size_t(si.frames * si.channels));
        sf_readf_short(f, out.data(), si.frames);
        sf_close(f);
    }
    return out;
}

// A channel's SINAD in dB: the tone near hz (at rate) is fitted by least squares (amplitude,
// phase, frequency, offset) over the middle half of the samples; what the fit leaves is noise
// and distortion. samples holds channels interleaved.
inline double sinadDb(const std::vector<short>& samples, int channels, int channel, int rate, double hz)
{
    const size_t frames = samples.size() / size_t(channels);
    const size_t from = frames / 4, to = frames * 3 / 4;
    if (to <= from + 16)
        return 0;
    // Least squares of a cos + b sin + c at frequency f; returns the energy left.
    const auto residual = [&](double f) {
        double s[3][3] = {}, r[3] = {};
        const double w = 2 * M_PI * f / rate;
        for (size_t i = from; i < to; ++i) {
            const double v[3] = {std::cos(w * double(i)), std::sin(w * double(i)), 1.0};
            const double y = samples[i * size_t(channels) + size_t(channel)];
            for (int j = 0; j < 3; ++j) {
                r[j] += v[j] * y;
                for (int k = 0; k < 3; ++k)
                    s[j][k] += v[j] * v[k];
            }
        }
        // Gaussian elimination of the 3x3 normal equations.
        for (int j = 0; j < 3; ++j)
            for (int k = j + 1; k < 3; ++k) {
                const double m = s[k][j] / s[j][j];
                for (int l = j; l < 3; ++l)
                    s[k][l] -= m * s[j][l];
                r[k] -= m * r[j];
            }
        double x[3];
        for (int j = 2; j >= 0; --j) {
            x[j] = r[j];
            for (int k = j + 1; k < 3; ++k)
                x[j] -= s[j][k] * x[k];
            x[j] /= s[j][j];
        }
        double left = 0, tone = 0;
        for (size_t i = from; i < to; ++i) {
            const double t = x[0] * std::cos(w * double(i)) + x[1] * std::sin(w * double(i));
            const double e = samples[i * size_t(channels) + size_t(channel)] - t - x[2];
            left += e * e;
            tone += t * t;
        }
        return std::pair{left, tone};
    };
    // The frequency by golden section within 0.5 Hz of hz.
    const double g = (std::sqrt(5.0) - 1) / 2;
    double lo = hz - 0.5, hi = hz + 0.5;
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double ra = residual(a).first, rb = residual(b).first;
    for (int i = 0; i < 24; ++i) {
        if (ra < rb) {
            hi = b, b = a, rb = ra;
            a = hi - g * (hi - lo), ra = residual(a).first;
        } else {
            lo = a, a = b, ra = rb;
            b = lo + g * (hi - lo), rb = residual(b).first;
        }
    }
    const auto [left, tone] = residual((lo + hi) / 2);
    return 10 * std::log10(tone / std::max(left, 1e-9));
}

} // namespace testaudio
