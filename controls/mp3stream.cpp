// The frames of an MPEG audio stream read from their headers: each header's fields, the walk
// over a stream's frames, their count, and the gate that gives a decoder only the frames.
#include "controls/mp3stream.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

// The decoder gives a stream up where this many bytes hold no frame.
constexpr qint64 kMostLostBytes = 64 * 1024;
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

} // namespace

int MpegTopKbps(const MpegFrameHeader& h)
{
    return kKbps[h.version == 1 ? 0 : 1][h.layer - 1][14];
}

bool SameMpegKind(const MpegFrameHeader& a, const MpegFrameHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate;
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

qsizetype FirstMpegFrame(const QByteArray& bytes, qint64 base, qint64 audioEnd, MpegFrameHeader& h)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = qsizetype(std::min<qint64>(bytes.size(), audioEnd - base));
    for (qsizetype i = 0; i + 4 <= n; ++i) {
        if (p[i] != 0xFF || !ParseMpegFrameHeader(p + i, h))
            continue;
        MpegFrameHeader h2;
        if (h.bytes == 0) {
            for (qsizetype j = i + FewestMpegFrameBytes(h); j + 4 <= n && j - i <= kMostFreeFrameBytes; ++j)
                if (p[j] == 0xFF && ParseMpegFrameHeader(p + j, h2) && SameMpegKind(h, h2) && h2.bytes == 0)
                    return i;
            continue;
        }
        const qint64 next = i + h.bytes;
        if (base + next > audioEnd)
            continue;
        if (base + next == audioEnd)
            return i;
        if (next + 4 <= n && ParseMpegFrameHeader(p + next, h2) && SameMpegKind(h, h2))
            return i;
        if (base + next + 4 > audioEnd) // nothing after it but a few bytes
            return i;
    }
    return -1;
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
                             const std::atomic<bool>* cancel)
    : m_fd(fd), m_end(end), m_kind(kind), m_part(kind), m_cancel(cancel), m_bufAt(from), m_at(from)
{
}

// Makes the bytes [at, at + n) readable at ptr(at); false past the end of the audio.
bool MpegFrameWalk::have(qint64 at, qint64 n)
{
    constexpr qint64 kChunk = 256 * 1024;
    if (at + n > m_end)
        return false;
    if (at >= m_bufAt && at + n <= m_bufAt + m_buf.size())
        return true;
    if (m_cancel && *m_cancel)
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

// A frame of the layer the stream starts with, whole before the end.
bool MpegFrameWalk::frameAt(qint64 at, MpegFrameHeader& h)
{
    return have(at, 4) && ParseMpegFrameHeader(ptr(at), h) && h.layer == m_kind.layer && h.bytes > 0 &&
           at + h.bytes <= m_end;
}

// Whether another frame of the kind of the one at `at` follows it, or the audio ends with it.
bool MpegFrameWalk::followed(qint64 at, const MpegFrameHeader& h)
{
    MpegFrameHeader next;
    return at + h.bytes == m_end || (frameAt(at + h.bytes, next) && SameMpegKind(next, h));
}

// The whole size of an ID3v2 tag at `at`; 0 for none.
qint64 MpegFrameWalk::tagAt(qint64 at)
{
    return have(at, 10) ? Id3v2TagSize(reinterpret_cast<const char*>(ptr(at)), 10) : 0;
}

bool MpegFrameWalk::next(qint64& at, MpegFrameHeader& h)
{
    while (have(m_at, 4)) {
        if (frameAt(m_at, h) && (SameMpegKind(h, m_part) || followed(m_at, h))) {
            m_part = h;
            at = m_at;
            m_at += h.bytes;
            return true;
        }
        if (const qint64 tag = tagAt(m_at)) {
            m_at = std::min(m_end, m_at + tag);
            continue;
        }
        // Lost sync: on at the next frame that another of its kind follows (or the end), or at a
        // tag. As the decoder does, the stream ends where no frame is found within kMostLostBytes.
        const qint64 lost = m_at;
        for (++m_at; have(m_at, 4); ++m_at) {
            MpegFrameHeader a;
            const uchar b = *ptr(m_at);
            if ((b == 0xFF && frameAt(m_at, a) && followed(m_at, a)) || (b == 'I' && tagAt(m_at) > 0))
                break;
            if (m_at - lost >= kMostLostBytes) {
                m_lostAt = lost;
                m_at = m_end;
                break;
            }
        }
    }
    return false;
}

MpegFrameTally CountMpegFrames(int fd, qint64 from, qint64 end, const MpegFrameHeader& kind,
                               const std::atomic<bool>* cancel, qint64 mostBytes)
{
    MpegFrameTally t;
    MpegFrameWalk walk(fd, from, end, kind, cancel);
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
                             const std::atomic<bool>* cancel)
    : m_walk(fd, from, end, kind, cancel), m_from(from), m_end(end), m_cancel(cancel), m_frameFrom(from),
      m_frameTo(from)
{
}

// Whether the bytes from `at` to the stream's end are all zero.
bool MpegFrameGate::zerosFrom(qint64 at)
{
    constexpr qint64 kStep = 64 * 1024;
    for (; at < m_end; at += kStep) {
        const qint64 n = std::min(kStep, m_end - at);
        const char* b = m_walk.bytesAt(at, n);
        if (!b)
            return false;
        if (std::any_of(b, b + n, [](char c) { return c != 0; }))
            return false;
    }
    return true;
}

qint64 MpegFrameGate::read(char* buf, qint64 n)
{
    qint64 got = 0;
    while (got < n) {
        if (m_pos >= m_from && m_pos >= m_frameTo) {
            // On to the next frame the walk finds, past the bytes before it.
            MpegFrameHeader h;
            const bool more = !m_walked && m_walk.next(m_frameFrom, h);
            if (m_cancel && *m_cancel)
                return -1; // a walk cut short tells nothing of the stream
            if (!more) {
                if (!m_walked && m_walk.lostAt() >= 0 && !zerosFrom(m_walk.lostAt()))
                    m_damagedAt = m_walk.lostAt();
                m_walked = true;
                break;
            }
            m_frameTo = m_frameFrom + h.bytes;
            m_pos = m_frameFrom;
        }
        const qint64 k = std::min(n - got, (m_pos < m_from ? m_from : m_frameTo) - m_pos);
        const char* bytes = m_walk.bytesAt(m_pos, k);
        if (!bytes)
            return got > 0 ? got : -1;
        std::memcpy(buf + got, bytes, size_t(k));
        got += k;
        m_pos += k;
    }
    return got;
}
