/*
 * Reads the CD-format sound of a WAV for burning. Open checks the file through libsndfile and the
 * shared WAV judgement and keeps the handle only for a Good file, read hands out whole stereo
 * frames as little-endian 16-bit samples, and close releases the handle.
 */
#include "controls/wavpcmreader.h"
#include "controls/wavcheck.h"
#include "platform/pathbytes.h"

#include <QFile>
#include <QtEndian>
#include <sndfile.h>

#include "controls/acdwrite_types.h"

WavPcmReader::~WavPcmReader() { close(); }

void WavPcmReader::close()
{
    if (m_file)
        sf_close(static_cast<SNDFILE*>(m_file));
    m_file = nullptr;
    m_frames = 0;
}

bool WavPcmReader::open(const QString& path, QString* why)
{
    // Any earlier file is closed first, so one reader can be reused track after track.
    close();
    SF_INFO info{};
    SNDFILE* f = sf_open(EncodePath(path).constData(), SFM_READ, &info);
    // Closes the handle libsndfile may have opened and words the reason: the cut-off-recording
    // message for SoundPastHeader, the bad-track text otherwise.
    const auto fail = [&](WavVerdict v) {
        if (f)
            sf_close(f);
        if (why)
            *why = v == WavVerdict::SoundPastHeader ? SoundPastHeaderText(ShownPathName(path), QStringLiteral("Burned"))
                                                    : BurnText::badTrack(path);
        return false;
    };
    if (!f)
        return fail(WavVerdict::NotCd);
    // Not CD audio, no sound (nothing to burn), or more sound than its header tells.
    if (const WavVerdict v = JudgeOpenedWav(info, path); v != WavVerdict::Good)
        return fail(v);
    m_file = f;
    m_frames = info.frames;
    return true;
}

qint64 WavPcmReader::read(char* out, qint64 maxFrames)
{
    if (!m_file)
        return -1;
    auto* samples = reinterpret_cast<short*>(out);
    // maxFrames counts stereo frames, so out must hold maxFrames * 4 bytes; the result is the
    // frames read, 0 at the end.
    const sf_count_t got = sf_readf_short(static_cast<SNDFILE*>(m_file), samples, maxFrames);
    if (got < 0)
        return -1;
    // CD audio is little-endian whatever the machine.
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        // got * 2 because each frame of a Good file holds two samples.
        for (sf_count_t i = 0; i < got * 2; ++i)
            samples[i] = qToLittleEndian(samples[i]);
    }
    return got;
}
