#pragma once
// MPEG audio streams read from their frame headers, without decoding: where the first frame
// is, what the encoder's header frame (Xing, Info, VBRI) tells, and the count of the frames.
#include <QByteArray>
#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

struct MpegFrameHeader {
    int version = 0; // 1 = MPEG-1, 2 = MPEG-2, 3 = MPEG-2.5
    int layer = 0;
    int kbps = 0;    // 0 = free format
    int rate = 0;
    int bytes = 0;   // the whole frame; 0 for free format
    int spf = 0;     // samples a frame
    bool mono = false;
    bool padded = false; // the frame's padding slot is used
};

// The header at p (4 bytes); false when they are none.
bool ParseMpegFrameHeader(const uchar* p, MpegFrameHeader& h);
// The same of a header kept as a word (its first byte the highest).
bool MpegFrameHeaderOf(quint32 word, MpegFrameHeader& h);
// Whether two frames are of one kind: the same version, layer and rate.
bool SameMpegKind(const MpegFrameHeader& a, const MpegFrameHeader& b);
// Whether two frames can be frames of one part of a stream: of one kind, with the same
// channels, both free format or neither.
bool SameMpegPart(const MpegFrameHeader& a, const MpegFrameHeader& b);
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

// A stretch of the stream a walk passed over that holds no frame (a tag inside it not counted).
struct MpegGap {
    qint64 at = 0, bytes = 0;
    bool zeros = true; // every byte of it is zero (padding)
};

// A walk over the frames of a stream from `from` to `end` in the open file fd, from their
// headers, as the decoders find them. A frame is known by a chain: frames whose headers agree
// (the same layer, rate and channels) each ending where the next starts; a free-format
// frame's length is found from where the next header of its part starts. Once in the stream,
// the next frame of the part in hand is taken as it comes, a frame of another part (another
// layer, rate or channels: songs joined end to end) where one of its part follows it or the
// stream ends with it. Bytes that are no frame are passed over however many they are: an ID3v2
// tag by its size where it ends before the stream does and frames, another tag or zeros follow
// it, any other byte up to the next chain of three frames (or fewer that end the stream). The
// stream ends where no chain follows. Stops early once cancel is set.
class MpegFrameWalk {
public:
    // kind: the frames the stream starts with (none: any); known: bytes of the file already
    // read, from knownAt.
    MpegFrameWalk(int fd, qint64 from, qint64 end, const MpegFrameHeader& kind = {},
                  const std::atomic<bool>* cancel = nullptr, QByteArray known = {}, qint64 knownAt = 0);
    // The next frame: at, its start; h, its header, with bytes its whole length (a free-format
    // frame's too). false at the stream's end.
    bool next(qint64& at, MpegFrameHeader& h);
    // The first frame a chain starts with, within `most` bytes of where the walk is, the bytes
    // before it passed over (tags too). false when there is none.
    bool first(qint64& at, MpegFrameHeader& h, qint64 most);
    // Bytes without frames are passed over no further than `at`: the stream ends in them there.
    void setScanEnd(qint64 at);
    // Where the walk is: every byte before it is judged.
    qint64 at() const { return m_at; }
    // Where the bytes without a chain of frames that ended the stream begin; -1 while none did.
    qint64 lostAt() const { return m_lostAt; }
    // Whether those bytes hold only zeros, or a frame of the last part cut short by the end.
    bool lostIsZeros() const { return m_lostZeros; }
    bool lostIsCutFrame() const { return m_lostCut; }
    // The stretches passed over so far, the last bytes that ended the stream among them.
    const std::vector<MpegGap>& gaps() const { return m_gaps; }
    qint64 bytesRead() const { return m_bytesRead; }
    // n bytes of the file at `at`, before the stream's end, read as the walk reads; nullptr where
    // they cannot be read.
    const char* bytesAt(qint64 at, qint64 n);

private:
    bool have(qint64 at, qint64 n);
    const uchar* ptr(qint64 at) const;
    bool headerAt(qint64 at, MpegFrameHeader& h);
    bool lengthOf(qint64 at, MpegFrameHeader& h, int& free);
    int freeLength(qint64 at, const MpegFrameHeader& h);
    bool chainAt(qint64 at, const MpegFrameHeader& h, int free, int frames);
    qint64 tagAt(qint64 at);
    enum class Found { None, Frame, Tag };
    Found scan(qint64 most, MpegFrameHeader* found);
    void noteGap(qint64 from, qint64 to, bool zeros);

    int m_fd;
    qint64 m_end;
    MpegFrameHeader m_part; // the part in hand
    int m_free = 0;         // its free-format frames' length without padding, once known
    const std::atomic<bool>* m_cancel;
    QByteArray m_buf;
    qint64 m_bufAt;
    qint64 m_at;
    qint64 m_scanEnd = std::numeric_limits<qint64>::max();
    qint64 m_lostAt = -1;
    bool m_lostZeros = false, m_lostCut = false;
    std::vector<MpegGap> m_gaps;
    qint64 m_bytesRead = 0;
};

// The frames and samples from `from` (a frame's start) to `end` in the open file fd, walked as
// MpegFrameWalk walks them and counted in the time they take, in frames and samples of the
// first frame's kind (kind): frames of another rate count for their own time. Past mostBytes of
// the stream (0: no bound) the rest is reckoned from the frames walked, and bytes without
// frames are passed over no further than that. Stops early (frames -1)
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

// The stream as a decoder is given it: only the frames an MpegFrameWalk finds from the first
// frame (`from`, the encoder's header frame where there is one) to `end`, so that the decoder
// decodes the frames the frame count counts and never takes junk for a frame. The bytes before
// the first frame (tags, junk) and between frames (junk, zeros, a tag inside songs joined end to
// end) are left out; the stream ends after the last frame. The file is read through the walk's
// own reads, once. tagsEnd: where the tags before the stream end; what lies from there to the
// first frame is counted among the bytes passed over.
class MpegFrameGate {
public:
    MpegFrameGate(int fd, qint64 from, qint64 end, const MpegFrameHeader& kind,
                  const std::atomic<bool>* cancel = nullptr, qint64 tagsEnd = -1);
    // Up to n bytes of the stream into buf, on from the last; 0 at its end, -1 when the file
    // could not be read (or cancel was set).
    qint64 read(char* buf, qint64 n);
    // Where the stream turned to bytes without frames for good, once the reads reached it, when
    // the song was not whole there: its header frame counts more frames than were given, and
    // what follows is neither zeros (padding) nor a last frame cut short by the file's end;
    // -1 otherwise. Junk after a whole song loses nothing.
    qint64 damagedAt() const { return m_damagedAt; }
    // The stretches passed over so far, before the first frame and after it.
    std::vector<MpegGap> gaps() const;

private:
    MpegFrameWalk m_walk;
    MpegGap m_lead;                // the bytes between the tags and the first frame
    const std::atomic<bool>* m_cancel;
    qint64 m_pos = 0;              // the file's next byte given
    qint64 m_frameTo;              // the end of the frame being given
    qint64 m_given = -1;           // the frames given after the header frame (-1: none given yet)
    qint64 m_counted = 0;          // the frames the header frame counts (0: none)
    bool m_walked = false;
    qint64 m_damagedAt = -1;
};
