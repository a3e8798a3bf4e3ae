#pragma once
// MPEG audio streams read from their frame headers, without decoding: where the first frame
// is, what the encoder's header frame (Xing, Info, VBRI) tells, and the count of the frames.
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

// The frames and samples from `from` (a frame's start) to `end` in the open file fd, counted
// from their headers in the time they take, in frames and samples of the first frame's kind
// (kind): frames of another rate count for their own time, where another of theirs follows
// (songs of other rates joined after the first). Bytes that are no frame are passed over, and
// the stream ends where 64 KB hold no frame (as the decoder ends it). Past mostBytes of the
// stream (0: no bound) the rest is reckoned from the frames walked. Stops early (frames -1)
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
