#include "controls/wavcheck.h"
#include "controls/wavfileout.h"
#include "platform/pathbytes.h"

#include <sys/stat.h>

bool IsCdWav(const SF_INFO& info, qint64 fileBytes)
{
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    // A file without one whole frame of sound (a bare header) cannot be used either.
    return (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) && sub == SF_FORMAT_PCM_16 &&
           info.samplerate == 44100 && info.channels == 2 && info.frames > 0 && fileBytes >= 0 &&
           fileBytes <= kWavMostFileBytes;
}

qint64 WavFileBytes(const QString& path)
{
    struct stat st{};
    return ::stat(EncodePath(path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

bool CheckWAVFormat(const QString& path)
{
    SF_INFO si{};
    SNDFILE* f = sf_open(EncodePath(path).constData(), SFM_READ, &si);
    if (!f)
        return false;
    sf_close(f);
    return IsCdWav(si, WavFileBytes(path));
}
