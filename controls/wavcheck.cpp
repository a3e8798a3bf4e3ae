#include "controls/wavcheck.h"
#include "controls/quiettail.h"
#include "controls/wavfileout.h"
#include "platform/pathbytes.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

quint32 le32(const unsigned char* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }

// Chunks that may stand after the sound, which a file cut short leaves unfinished at its end.
bool knownChunk(const unsigned char* id)
{
    static constexpr const char* kKnown[] = {"LIST", "id3 ", "ID3 ", "JUNK", "PAD ", "fact", "cue ", "smpl",
                                             "inst", "bext", "iXML", "acid", "_PMX", "DISP", "PEAK", "labl"};
    return std::any_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return std::memcmp(id, k, 4) == 0; });
}

// Whether the RIFF WAV in fd (size bytes) holds sound after its data chunk's end that the
// header leaves out: bytes that are no chunk (a name of four printable characters and an end
// within the file, or a known chunk cut short by the file's end) and lie before the no-sound
// tail (zeros and tags). Fewer bytes than a chunk's header (a pad byte) are none. A data chunk
// telling no sound at all with sound after it is such a file too (a recorder that never came
// back to its header). The tail is found once, the chunks walked once.
bool soundPastDataChunk(int fd, qint64 size)
{
    FileBlocks r(fd, size);
    if (!r.startsWith(0, "RIFF", 4) || !r.startsWith(8, "WAVE", 4))
        return false;
    qint64 at = 12;
    quint32 bytes = 0;
    for (;;) {
        const unsigned char* c = r.bytes(at, 8);
        if (!c)
            return false; // no data chunk: libsndfile judges such a file
        bytes = le32(c + 4);
        if (std::memcmp(c, "data", 4) == 0)
            break;
        at += 8 + qint64(bytes) + (bytes & 1);
    }
    const qint64 dataEnd = at + 8 + qint64(bytes);
    if (dataEnd >= size)
        return false; // the data chunk tells of all there is, or more
    enum class Chunk { None, Whole, CutAtEnd };
    const auto chunkAt = [&](qint64 from, quint32& n) {
        const unsigned char* c = r.bytes(from, 8);
        if (!c || !std::all_of(c, c + 4, [](unsigned char ch) { return ch >= 0x20 && ch <= 0x7E; }))
            return Chunk::None;
        n = le32(c + 4);
        if (from + 8 + qint64(n) <= size)
            return Chunk::Whole;
        return knownChunk(c) ? Chunk::CutAtEnd : Chunk::None;
    };
    const qint64 quiet = QuietTailStart(r, dataEnd);
    // The pad byte after an odd chunk is left out by some writers.
    quint32 n = 0;
    at = (bytes & 1) && chunkAt(dataEnd + 1, n) == Chunk::Whole ? dataEnd + 1 : dataEnd;
    while (size - at >= 8 && at < quiet) {
        switch (chunkAt(at, n)) {
        case Chunk::None:
            return true;
        case Chunk::CutAtEnd:
            return false;
        case Chunk::Whole:
            at += 8 + qint64(n) + (n & 1);
            break;
        }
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
