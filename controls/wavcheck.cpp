#include "controls/wavcheck.h"
#include "controls/wavfileout.h"
#include "platform/pathbytes.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

quint32 le32(const unsigned char* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }

// Whether the n bytes at `at` in fd are all zero (padding a writer left, or silence: no sound
// is lost either way).
bool allZero(int fd, qint64 at, qint64 n)
{
    unsigned char b[64 * 1024];
    while (n > 0) {
        const ssize_t got = ::pread(fd, b, size_t(std::min<qint64>(n, qint64(sizeof b))), off_t(at));
        if (got <= 0)
            return false;
        for (ssize_t i = 0; i < got; ++i)
            if (b[i] != 0)
                return false;
        at += got;
        n -= got;
    }
    return true;
}

// Whether the RIFF WAV in fd (size bytes) holds sound after its data chunk's end that the
// header leaves out: bytes that are no chunk (a name of four printable characters and an end
// within the file), no ID3v1 tag ("TAG" and its 128 bytes, last in the file) and not all zero.
// Fewer bytes than a chunk's header (a pad byte) are none. A data chunk telling no sound at all
// with sound after it is such a file too (a recorder that never came back to its header).
bool soundPastDataChunk(int fd, qint64 size)
{
    unsigned char h[12];
    if (::pread(fd, h, 12, 0) != 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0)
        return false;
    const auto chunkAt = [&](qint64 at, quint32& bytes, char* name) {
        unsigned char c[8];
        if (at + 8 > size || ::pread(fd, c, 8, off_t(at)) != 8)
            return false;
        std::memcpy(name, c, 4);
        bytes = le32(c + 4);
        return true;
    };
    qint64 at = 12;
    quint32 bytes = 0;
    char name[4];
    for (;;) {
        if (!chunkAt(at, bytes, name))
            return false; // no data chunk: libsndfile judges such a file
        if (std::memcmp(name, "data", 4) == 0)
            break;
        at += 8 + qint64(bytes) + (bytes & 1);
    }
    const qint64 dataEnd = at + 8 + qint64(bytes);
    if (dataEnd >= size)
        return false; // the data chunk tells of all there is, or more
    // A chunk at from: a name of four printable characters, and an end within the file.
    const auto isChunk = [&](qint64 from, quint32& n) {
        char id[4];
        if (!chunkAt(from, n, id) || from + 8 + qint64(n) > size)
            return false;
        for (const char ch : id)
            if (ch < 0x20 || ch > 0x7E)
                return false;
        return true;
    };
    const auto tagAt = [&](qint64 from) {
        char tag[3];
        return from >= 0 && size - from >= 128 && ::pread(fd, tag, 3, off_t(from)) == 3 && std::memcmp(tag, "TAG", 3) == 0;
    };
    // No sound from `from` on: zero bytes, with an ID3v1 tag at the end or right at `from` (a
    // file padded before or after it was tagged).
    const auto quietTail = [&](qint64 from) {
        if (allZero(fd, from, size - from))
            return true;
        if (tagAt(size - 128) && size - 128 >= from && allZero(fd, from, size - 128 - from))
            return true;
        return tagAt(from) && allZero(fd, from + 128, size - from - 128);
    };
    // The pad byte after an odd chunk is left out by some writers.
    quint32 n = 0;
    at = (bytes & 1) && isChunk(dataEnd + 1, n) ? dataEnd + 1 : dataEnd;
    while (size - at >= 8) {
        if (quietTail(at))
            return false;
        if (!isChunk(at, n))
            return true;
        at += 8 + qint64(n) + (n & 1);
    }
    return false;
}

} // namespace

WavVerdict JudgeOpenedWav(const SF_INFO& info, const QString& path)
{
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    if (!((major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) && sub == SF_FORMAT_PCM_16 &&
          info.samplerate == 44100 && info.channels == 2))
        return WavVerdict::NotCd;
    const int fd = ::open(EncodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return WavVerdict::NotCd;
    struct stat st {};
    WavVerdict v = WavVerdict::NotCd;
    // A file larger than a WAV's 32-bit sizes can tell has a header that wrapped and tells a
    // fraction of it. One without a whole frame of sound (a bare header) cannot be used either.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kWavMostFileBytes)
        v = soundPastDataChunk(fd, st.st_size) ? WavVerdict::SoundPastHeader
            : info.frames > 0                  ? WavVerdict::Good
                                               : WavVerdict::NotCd;
    ::close(fd);
    return v;
}

WavVerdict JudgeWav(const QString& path)
{
    SF_INFO si{};
    SNDFILE* f = sf_open(EncodePath(path).constData(), SFM_READ, &si);
    if (!f)
        return WavVerdict::NotCd;
    sf_close(f);
    return JudgeOpenedWav(si, path);
}

bool CheckWAVFormat(const QString& path) { return JudgeWav(path) == WavVerdict::Good; }

QString SoundPastHeaderText(const QString& shownName, const QString& use)
{
    return QStringLiteral("\"%1\" Holds More Sound Than Its Header Tells (A Recording That Was Cut Off Leaves Such A "
                          "File), So It Can Not Be %2")
        .arg(shownName, use);
}
