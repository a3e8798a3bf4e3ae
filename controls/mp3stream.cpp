// The frames of an MPEG audio stream read from their headers: each header's fields, the walk
// over a stream's frames, their count, and the gate that gives a decoder only the frames.
#include "controls/mp3stream.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

// A frame found past bytes that are no frames starts a chain of this many.
constexpr int kChainFrames = 3;
// A free-format frame is no longer than this (as the decoder reads them).
constexpr int kMostFreeFrameBytes = 3456;

// ---- frame headers ----

constexpr int kKbps[2][3][16] = {
    // MPEG-1: layer I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1}},
    // MPEG-2 and 2.5
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1}},
};
constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

int frameBytes(int version, int layer, int kbps, int rate, int padding)
{
    if (layer == 1)
        return (12 * kbps * 1000 / rate + padding) * 4;
    const int per = layer == 3 && version != 1 ? 72 : 144;
    return per * kbps * 1000 / rate + padding;
}

// The bytes a frame's padding slot takes.
int paddingBytes(const MpegFrameHeader& h)
{
    return h.padded ? (h.layer == 1 ? 4 : 1) : 0;
}

} // namespace

int MpegTopKbps(const MpegFrameHeader& h)
{
    return kKbps[h.version == 1 ? 0 : 1][h.layer - 1][14];
}

bool SameMpegKind(const MpegFrameHeader& a, const MpegFrameHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate;
}

bool SameMpegPart(const MpegFrameHeader& a, const MpegFrameHeader& b)
{
    return SameMpegKind(a, b) && a.mono == b.mono && (a.kbps == 0) == (b.kbps == 0);
}

int MostMpegFrameBytes(const MpegFrameHeader& h)
{
    return frameBytes(h.version, h.layer, MpegTopKbps(h), h.rate, 1);
}

int FewestMpegFrameBytes(const MpegFrameHeader& h)
{
    return std::max(1, frameBytes(h.version, h.layer, h.version == 1 ? 32 : 8, h.rate, 0));
}

QByteArray ReadFileAt(int fd, qint64 at, qint64 n)
{
    QByteArray b;
    if (n <= 0)
        return b;
    b.resize(n);
    qint64 got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, b.data() + got, size_t(n - got), off_t(at + got));
        if (r <= 0)
            break;
        got += r;
    }
    b.truncate(got);
    return b;
}

quint32 Id3SyncSafe(const char* p)
{
    return (quint32(uchar(p[0]) & 0x7F) << 21) | (quint32(uchar(p[1]) & 0x7F) << 14) |
           (quint32(uchar(p[2]) & 0x7F) << 7) | (quint32(uchar(p[3]) & 0x7F));
}

qint64 Id3v2TagSize(const char* p, qsizetype n)
{
    if (n < 10 || std::memcmp(p, "ID3", 3) != 0 || uchar(p[3]) == 0xFF || uchar(p[4]) == 0xFF)
        return 0;
    for (int i = 6; i < 10; ++i)
        if (uchar(p[i]) >= 0x80)
            return 0;
    const qint64 size = Id3SyncSafe(p + 6);
    if (size == 0)
        return 0;
    return 10 + size + (uchar(p[3]) >= 4 && (uchar(p[5]) & 0x10) ? 10 : 0);
}

quint32 BigEndianWord(const char* p)
{
    return (quint32(uchar(p[0])) << 24) | (quint32(uchar(p[1])) << 16) | (quint32(uchar(p[2])) << 8) | uchar(p[3]);
}

MpegHeaderFrame ReadMpegHeaderFrame(const uchar* f, qsizetype n, const MpegFrameHeader& h)
{
    MpegHeaderFrame x;
    if (h.layer != 3)
        return x;
    const int side = h.version == 1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    const qsizetype at = 4 + side;
    const qsizetype len = std::min<qsizetype>(n, h.bytes);
    if (at + 8 <= len && (std::memcmp(f + at, "Xing", 4) == 0 || std::memcmp(f + at, "Info", 4) == 0)) {
        x.found = true;
        x.vbr = f[at] == 'X';
        const quint32 flags = BigEndianWord(reinterpret_cast<const char*>(f + at + 4));
        qsizetype q = at + 8;
        if ((flags & 1) && q + 4 <= len)
            x.frames = BigEndianWord(reinterpret_cast<const char*>(f + q));
        if ((flags & 2) && q + (flags & 1 ? 8 : 4) <= len)
            x.bytes = BigEndianWord(reinterpret_cast<const char*>(f + q + (flags & 1 ? 4 : 0)));
        q += (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
        // lame's extension: a version text, then at byte 21 the delay and padding (12 bits each).
        if (q + 24 <= len && (std::memcmp(f + q, "LAME", 4) == 0 || std::memcmp(f + q, "Lavf", 4) == 0 ||
                              std::memcmp(f + q, "Lavc", 4) == 0)) {
            x.delay = (f[q + 21] << 4) | (f[q + 22] >> 4);
            x.padding = ((f[q + 22] & 0x0F) << 8) | f[q + 23];
        }
        return x;
    }
    if (4 + 32 + 18 <= len && std::memcmp(f + 36, "VBRI", 4) == 0) {
        x.found = true;
        x.vbr = true;
        x.frames = BigEndianWord(reinterpret_cast<const char*>(f + 36 + 14));
    }
    return x;
}

bool ParseMpegFrameHeader(const uchar* p, MpegFrameHeader& h)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    const int v = (p[1] >> 3) & 3, l = (p[1] >> 1) & 3, b = p[2] >> 4, r = (p[2] >> 2) & 3;
    if (v == 1 || l == 0 || b == 15 || r == 3)
        return false;
    h.version = v == 3 ? 1 : v == 2 ? 2 : 3;
    h.layer = 4 - l;
    h.kbps = kKbps[h.version == 1 ? 0 : 1][h.layer - 1][b];
    h.rate = kRates[h.version - 1][r];
    h.mono = (p[3] >> 6) == 3;
    h.padded = (p[2] >> 1) & 1;
    h.spf = h.layer == 1 ? 384 : h.layer == 2 || h.version == 1 ? 1152 : 576;
    h.bytes = h.kbps ? frameBytes(h.version, h.layer, h.kbps, h.rate, (p[2] >> 1) & 1) : 0;
    return true;
}

bool MpegFrameHeaderOf(quint32 word, MpegFrameHeader& h)
{
    const uchar b[4] = {uchar(word >> 24), uchar(word >> 16), uchar(word >> 8), uchar(word)};
    return ParseMpegFrameHeader(b, h);
}

MpegFrameWalk::MpegFrameWalk(int fd, qint64 from, qint64 end, const MpegFrameHeader& kind,
                             const std::atomic<bool>* cancel, QByteArray known, qint64 knownAt)
    : m_fd(fd), m_end(end), m_part(kind), m_cancel(cancel), m_buf(std::move(known)), m_bufAt(knownAt), m_at(from)
{
}

// Makes the bytes [at, at + n) readable at ptr(at); false past the end of the stream.
bool MpegFrameWalk::have(qint64 at, qint64 n)
{
    constexpr qint64 kChunk = 256 * 1024;
    if (at < 0 || at + n > m_end)
        return false;
    if (at >= m_bufAt && at + n <= m_bufAt + m_buf.size())
        return true;
    if (m_fd < 0 || (m_cancel && *m_cancel))
        return false;
    m_bufAt = at;
    m_buf = ReadFileAt(m_fd, at, std::min(m_end - at, std::max(kChunk, n)));
    m_bytesRead += m_buf.size();
    return m_buf.size() >= n;
}

const uchar* MpegFrameWalk::ptr(qint64 at) const
{
    return reinterpret_cast<const uchar*>(m_buf.constData() + (at - m_bufAt));
}

bool MpegFrameWalk::headerAt(qint64 at, MpegFrameHeader& h)
{
    return have(at, 4) && *ptr(at) == 0xFF && ParseMpegFrameHeader(ptr(at), h);
}

// Sets h.bytes to the whole length of the frame at `at`: of a free-format frame, its part's
// length without padding (free) with its own padding, free found from the next header where it
// is 0. false when its length is not found or the frame runs past the stream's end.
bool MpegFrameWalk::lengthOf(qint64 at, MpegFrameHeader& h, int& free)
{
    if (h.kbps == 0) {
        if (free <= 0)
            free = freeLength(at, h);
        if (free <= 0)
            return false;
        h.bytes = free + paddingBytes(h);
    }
    return at + h.bytes <= m_end;
}

// The length without padding of the free-format frame at `at` (header h), as the decoder finds
// it: where the next header of its part starts, within the longest such frame, and another
// of its part follows that one (or the stream ends there); 0 when none does.
int MpegFrameWalk::freeLength(qint64 at, const MpegFrameHeader& h)
{
    for (qint64 j = at + FewestMpegFrameBytes(h); j - at <= kMostFreeFrameBytes; ++j) {
        MpegFrameHeader h2, h3;
        if (!have(j, 4))
            return 0;
        if (!headerAt(j, h2) || !SameMpegPart(h, h2))
            continue;
        const int free = int(j - at) - paddingBytes(h);
        const qint64 after = j + free + paddingBytes(h2);
        if (after == m_end || (headerAt(after, h3) && SameMpegPart(h, h3)))
            return free;
    }
    return 0;
}

// Whether `frames` frames of h's part (h whole, at `at`) follow one another from `at`, or fewer
// that end where the stream ends.
bool MpegFrameWalk::chainAt(qint64 at, const MpegFrameHeader& h, int free, int frames)
{
    qint64 pos = at + h.bytes;
    for (int k = 1; k < frames; ++k) {
        if (pos == m_end)
            return true;
        MpegFrameHeader n;
        if (!headerAt(pos, n) || !SameMpegPart(h, n) || !lengthOf(pos, n, free))
            return false;
        pos += n.bytes;
    }
    return true;
}

// The whole size of an ID3v2 tag at `at` that ends before the stream does, with a frame,
// another tag or a zero byte after it (or the stream's end); 0 for none. A tag header whose size
// runs past the file, or past frames, is no tag.
qint64 MpegFrameWalk::tagAt(qint64 at)
{
    if (!have(at, 10))
        return 0;
    const qint64 size = Id3v2TagSize(reinterpret_cast<const char*>(ptr(at)), 10);
    if (size == 0 || at + size > m_end)
        return 0;
    const qint64 after = at + size;
    MpegFrameHeader h;
    return after == m_end || headerAt(after, h) || (have(after, 3) && std::memcmp(ptr(after), "ID3", 3) == 0) ||
                   (have(after, 1) && *ptr(after) == 0)
               ? size
               : 0;
}

void MpegFrameWalk::noteGap(qint64 from, qint64 to, bool zeros)
{
    if (to > from)
        m_gaps.push_back({from, to - from, zeros});
}

// On from where the walk is to the next chain of frames (kChainFrames of one part, or fewer
// that end the stream) or tag, within `most` bytes, the bytes before it noted as passed over.
// found: set to the chain's first frame when it is one. false when none follows.
MpegFrameWalk::Found MpegFrameWalk::scan(qint64 most, MpegFrameHeader* found)
{
    const qint64 from = m_at;
    bool zeros = true;
    most = std::min(most, m_scanEnd - from);
    for (qint64 p = from; p - from < most; ++p) {
        if (!have(p, 4))
            break;
        // Bytes that start neither a header nor a tag are passed at once, zeros eight at a time.
        const uchar* q = ptr(p);
        const qint64 n = std::min(m_bufAt + m_buf.size() - 3, from + most) - p;
        qint64 k = 0;
        if (zeros)
            for (quint64 w = 0; k + 8 <= n && (std::memcpy(&w, q + k, 8), w == 0);)
                k += 8;
        for (; k < n && q[k] != 0xFF && q[k] != 'I'; ++k)
            zeros = zeros && q[k] == 0;
        if (k > 0) {
            p += k - 1;
            continue;
        }
        const uchar b = *q;
        MpegFrameHeader h;
        int free = 0;
        if (b == 0xFF && headerAt(p, h) && lengthOf(p, h, free) && chainAt(p, h, free, kChainFrames)) {
            noteGap(from, p, zeros);
            m_at = p;
            if (found) {
                *found = h;
                m_part = h;
                m_free = free;
            }
            return Found::Frame;
        }
        if (b == 'I' && tagAt(p) > 0) {
            noteGap(from, p, zeros);
            m_at = p;
            return Found::Tag;
        }
        zeros = zeros && b == 0;
    }
    if (m_cancel && *m_cancel)
        return Found::None;
    // No chain to the end: the stream ends where the bytes without one begin.
    const qint64 to = std::min(m_end, from + most);
    for (qint64 p = std::max(from, to - 3); p < to && zeros; ++p)
        zeros = have(p, 1) && *ptr(p) == 0;
    MpegFrameHeader h;
    int free = m_free;
    m_lostAt = from;
    m_lostZeros = zeros;
    m_lostCut = headerAt(from, h) && SameMpegPart(h, m_part) && (h.kbps > 0 || free > 0) && !lengthOf(from, h, free);
    noteGap(from, to, zeros);
    m_at = m_end;
    return Found::None;
}

void MpegFrameWalk::setScanEnd(qint64 at)
{
    m_scanEnd = at;
}

bool MpegFrameWalk::next(qint64& at, MpegFrameHeader& h)
{
    while (have(m_at, 4)) {
        // The next frame of the part in hand, or the first of another part one of its follows.
        if (headerAt(m_at, h)) {
            const bool same = SameMpegPart(h, m_part);
            int free = same ? m_free : 0;
            if (lengthOf(m_at, h, free) && (same || chainAt(m_at, h, free, 2))) {
                m_part = h;
                m_free = free;
                at = m_at;
                m_at += h.bytes;
                return true;
            }
        }
        if (const qint64 tag = tagAt(m_at)) {
            m_at += tag;
            continue;
        }
        // Lost sync: on at the next chain of frames or tag, however far.
        if (scan(m_end - m_at, nullptr) == Found::None)
            return false;
    }
    // A few bytes short of a header at the end.
    if (m_at < m_end && m_lostAt < 0) {
        bool zeros = true;
        for (qint64 p = m_at; p < m_end && zeros; ++p)
            zeros = have(p, 1) && *ptr(p) == 0;
        m_lostAt = m_at;
        m_lostZeros = zeros;
        noteGap(m_at, m_end, zeros);
        m_at = m_end;
    }
    return false;
}

bool MpegFrameWalk::first(qint64& at, MpegFrameHeader& h, qint64 most)
{
    const qint64 from = m_at;
    while (m_at - from < most && have(m_at, 4)) {
        if (const qint64 tag = tagAt(m_at)) {
            m_at += tag;
            continue;
        }
        const Found found = scan(most - (m_at - from), &h);
        if (found == Found::None) {
            m_lostAt = -1; // nothing was lost: no stream was found
            return false;
        }
        if (found == Found::Frame) {
            at = m_at;
            m_at += h.bytes;
            return true;
        }
    }
    return false;
}

MpegFrameTally CountMpegFrames(int fd, qint64 from, qint64 end, const MpegFrameHeader& kind,
                               const std::atomic<bool>* cancel, qint64 mostBytes)
{
    MpegFrameTally t;
    MpegFrameWalk walk(fd, from, end, kind, cancel);
    if (mostBytes > 0)
        walk.setScanEnd(from + mostBytes);
    // The frames are counted in the time they take, in frames of the first kind.
    const double kindFrameSecs = double(kind.spf) / double(kind.rate);
    double frames = 0;
    int firstKbps = -1;
    qint64 at = from;
    MpegFrameHeader h;
    for (;;) {
        if (mostBytes > 0 && walk.at() - from >= mostBytes && frames > 0) {
            // The rest at the rate of the frames walked.
            frames += frames * double(end - walk.at()) / double(walk.at() - from);
            t.reckoned = true;
            break;
        }
        if (!walk.next(at, h))
            break;
        frames += SameMpegKind(h, kind) ? 1.0 : double(h.spf) / double(h.rate) / kindFrameSecs;
        if (firstKbps < 0)
            firstKbps = h.kbps;
        else if (h.kbps != firstKbps)
            t.ratesDiffer = true;
    }
    t.frames = std::llround(frames);
    t.samples = std::llround(frames * kind.spf);
    t.bytesRead = walk.bytesRead();
    if (cancel && *cancel)
        t.frames = -1;
    return t;
}

const char* MpegFrameWalk::bytesAt(qint64 at, qint64 n)
{
    return at >= 0 && have(at, n) ? reinterpret_cast<const char*>(ptr(at)) : nullptr;
}

MpegFrameGate::MpegFrameGate(int fd, qint64 from, qint64 end, const MpegFrameHeader& kind,
                             const std::atomic<bool>* cancel, qint64 tagsEnd)
    : m_walk(fd, from, end, kind, cancel), m_cancel(cancel), m_pos(from), m_frameTo(from)
{
    // What lies between the tags and the first frame is passed over: whether it is only zeros.
    if (tagsEnd >= 0 && tagsEnd < from) {
        constexpr qint64 kMostLooked = 1024 * 1024;
        const QByteArray lead = ReadFileAt(fd, tagsEnd, std::min(from - tagsEnd, kMostLooked));
        m_lead = {tagsEnd, from - tagsEnd, lead.count('\0') == lead.size() && from - tagsEnd <= kMostLooked};
    }
}

std::vector<MpegGap> MpegFrameGate::gaps() const
{
    std::vector<MpegGap> all;
    if (m_lead.bytes > 0)
        all.push_back(m_lead);
    all.insert(all.end(), m_walk.gaps().begin(), m_walk.gaps().end());
    return all;
}

qint64 MpegFrameGate::read(char* buf, qint64 n)
{
    qint64 got = 0;
    while (got < n) {
        if (m_pos >= m_frameTo) {
            // On to the next frame the walk finds, past the bytes before it.
            MpegFrameHeader h;
            qint64 at = 0;
            const bool more = !m_walked && m_walk.next(at, h);
            if (m_cancel && *m_cancel)
                return -1; // a walk cut short tells nothing of the stream
            if (!more) {
                // Junk after a whole song (its header frame's count reached, or no count) is
                // no damage; neither are zeros nor a last frame the file's end cut.
                if (!m_walked && m_walk.lostAt() >= 0 && !m_walk.lostIsZeros() && !m_walk.lostIsCutFrame() &&
                    m_given < m_counted)
                    m_damagedAt = m_walk.lostAt();
                m_walked = true;
                break;
            }
            if (m_given < 0) {
                // The first frame: an encoder's header frame counts the frames after it.
                const char* f = m_walk.bytesAt(at, h.bytes);
                const MpegHeaderFrame x =
                    f ? ReadMpegHeaderFrame(reinterpret_cast<const uchar*>(f), h.bytes, h) : MpegHeaderFrame{};
                m_counted = x.frames;
                m_given = x.found ? 0 : 1;
            } else {
                ++m_given;
            }
            m_pos = at;
            m_frameTo = at + h.bytes;
        }
        const qint64 k = std::min(n - got, m_frameTo - m_pos);
        const char* bytes = m_walk.bytesAt(m_pos, k);
        if (!bytes)
            return got > 0 ? got : -1;
        std::memcpy(buf + got, bytes, size_t(k));
        got += k;
        m_pos += k;
    }
    return got;
}
