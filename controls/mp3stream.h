#pragma once
// MPEG audio streams read from their frame headers, without decoding: where the first frame
// is, what the encoder's header frame (Xing, Info, VBRI) tells, and the count of the frames.
#include <QByteArray>
#include <QtGlobal>
#include <atomic>
#include <cstdint>

struct MpegFrameHeader {
    int version = 0; // 1 = MPEG-1, 2 = MPEG-2, 3 = MPEG-2.5
    int layer = 0;
    int kbps = 0;    // 0 = free format
    int rate = 0;
    int bytes = 0;   // the whole frame; 0 for free format
    int spf = 0;     // samples a frame
    bool mono = false;
};

// The header at p (4 bytes); false when they are none.
bool ParseMpegFrameHeader(const uchar* p, MpegFrameHeader& h);
// The same of a header kept as a word (its first byte the highest).
bool MpegFrameHeaderOf(quint32 word, MpegFrameHeader& h);
// Whether two frames are of one kind: the same version, layer and rate.
bool SameMpegKind(const MpegFrameHeader& a, const MpegFrameHeader& b);
// The highest bit rate of a frame's kind.
int MpegTopKbps(const MpegFrameHeader& h);
// The most bytes a frame of this kind takes (its highest bit rate, padded), and the fewest
// (the lowest bit rate of the kind: 32 kbit/s for MPEG-1, 8 for MPEG-2 and 2.5).
int MostMpegFrameBytes(const MpegFrameHeader& h);
int FewestMpegFrameBytes(const MpegFrameHeader& h);

// n bytes of the open file fd from offset at (fewer at the end of the file or on an error).
QByteArray ReadFileAt(int fd, qint64 at, qint64 n);
// A 28-bit ID3v2 size from its four bytes of 7 bits.
quint32 Id3SyncSafe(const char* p);
// A 32-bit big-endian word.
quint32 BigEndianWord(const char* p);
// The whole size of the ID3v2 tag at p (n bytes readable there; header and footer included);
// 0 for none.
qint64 Id3v2TagSize(const char* p, qsizetype n);

// The first frame in bytes (which start at file offset base) that starts before the audio
// ends: a frame followed by another of its kind, or one that ends where the audio ends. A
// free-format frame's length is only known from where the next one starts, as the decoder
// finds it: it is taken only when another of its kind follows within the longest such frame.
// -1 when there is none.
qsizetype FirstMpegFrame(const QByteArray& bytes, qint64 base, qint64 audioEnd, MpegFrameHeader& h);

// What the encoder's header frame tells (Xing and Info by lame and others, VBRI by Fraunhofer).
struct MpegHeaderFrame {
    bool found = false;
    bool vbr = false;    // Xing or VBRI; Info marks a constant bit rate
    qint64 frames = 0;   // 0 = no count
    qint64 bytes = -1;   // the stream's bytes from the header frame on; -1 = not told
    int delay = -1, padding = -1; // lame's encoder delay and padding, when told
};
// What the header frame f (n bytes readable there; its header h) tells.
MpegHeaderFrame ReadMpegHeaderFrame(const uchar* f, qsizetype n, const MpegFrameHeader& h);

// A walk over the frames of a stream from `from` (a frame's start) to `end` in the open file fd,
// from their headers: the frames of the layer the stream starts with (kind's), a frame of
// another kind than the one before it only where another of its kind follows it or the audio
// ends with it (songs of other rates joined after the first). Bytes that are no frame are passed
// over: an ID3v2 tag by its size (a tag inside songs joined end to end, as the decoder passes
// it), any other byte one by one, and the stream ends where 64 KB hold no frame (as the decoder
// ends it). Stops early once cancel is set.
class MpegFrameWalk {
public:
    MpegFrameWalk(int fd, qint64 from, qint64 end, const MpegFrameHeader& kind,
                  const std::atomic<bool>* cancel = nullptr);
    // The next frame: at, its start; h, its header. false at the stream's end.
    bool next(qint64& at, MpegFrameHeader& h);
    // Where the walk is: every byte before it is judged.
    qint64 at() const { return m_at; }
    // Where the 64 KB without a frame that ended the stream begin; -1 while none did.
    qint64 lostAt() const { return m_lostAt; }
    qint64 bytesRead() const { return m_bytesRead; }
    // n bytes of the file at `at`, before the stream's end, read as the walk reads; nullptr where
    // they cannot be read.
    const char* bytesAt(qint64 at, qint64 n);

private:
    bool have(qint64 at, qint64 n);
    const uchar* ptr(qint64 at) const;
    bool frameAt(qint64 at, MpegFrameHeader& h);
    bool followed(qint64 at, const MpegFrameHeader& h);
    qint64 tagAt(qint64 at);

    int m_fd;
    qint64 m_end;
    MpegFrameHeader m_kind;
    MpegFrameHeader m_part; // the kind of the frames in hand
    const std::atomic<bool>* m_cancel;
    QByteArray m_buf;
    qint64 m_bufAt;
    qint64 m_at;
    qint64 m_lostAt = -1;
    qint64 m_bytesRead = 0;
};

// The frames and samples from `from` (a frame's start) to `end` in the open file fd, walked as
// MpegFrameWalk walks them and counted in the time they take, in frames and samples of the
// first frame's kind (kind): frames of another rate count for their own time. Past mostBytes of
// the stream (0: no bound) the rest is reckoned from the frames walked. Stops early (frames -1)
// when cancel is set.
struct MpegFrameTally {
    qint64 frames = 0;
    qint64 samples = 0;
    bool ratesDiffer = false;
    bool reckoned = false; // the frames past mostBytes were reckoned, not counted
    qint64 bytesRead = 0;  // what the walk read of the file
};
MpegFrameTally CountMpegFrames(int fd, qint64 from, qint64 end, const MpegFrameHeader& kind,
                               const std::atomic<bool>* cancel = nullptr, qint64 mostBytes = 0);

// The stream as a decoder is given it, read on from the file's start: the bytes before `from`
// as they are, then only the frames an MpegFrameWalk finds from `from` to `end`, so that the
// decoder decodes the frames the frame count counts. Bytes between them (junk, a tag inside
// songs joined end to end) are left out, so no decoder takes junk for a frame; the stream ends
// after the last frame, or where the walk found it turn to bytes without frames for good. The
// file is read through the walk's own reads, once.
class MpegFrameGate {
public:
    MpegFrameGate(int fd, qint64 from, qint64 end, const MpegFrameHeader& kind,
                  const std::atomic<bool>* cancel = nullptr);
    // Up to n bytes of the stream into buf, on from the last; 0 at its end, -1 when the file
    // could not be read (or cancel was set).
    qint64 read(char* buf, qint64 n);
    // Where the stream turned to bytes without frames for good, once the reads reached it, when
    // bytes other than zeros lie from there to its end (the file is damaged there: zeros after
    // the sound, however many, are padding and lose nothing); -1 otherwise.
    qint64 damagedAt() const { return m_damagedAt; }

private:
    bool zerosFrom(qint64 at);

    MpegFrameWalk m_walk;
    qint64 m_from, m_end;
    const std::atomic<bool>* m_cancel;
    qint64 m_pos = 0;              // the file's next byte given
    qint64 m_frameFrom, m_frameTo; // the frame being given
    bool m_walked = false;
    qint64 m_damagedAt = -1;
};
