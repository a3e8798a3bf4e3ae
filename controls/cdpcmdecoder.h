#pragma once
// An MP3 decoded into the sound a CD holds: 44,100 Hz, 16-bit, stereo, with lame's encoder delay
// and padding trimmed (gapless). The one decode of the player, the MP3-to-WAV run and the burn's
// preparation.
//
// A part of the stream at 44,100 Hz is decoded straight into 16-bit stereo. A part at any other
// rate is decoded at its own rate into floating point and its rate changed by libsyn123's
// resampler (its full-quality mode: at least 108 dB of dynamic range), never by libmpg123's fast
// NtoM synth, whose drop-sample rate change leaves distortion some 20-70 dB above it. Its length
// is then exactly syn123_resample_total of the part's, and a mono part is resampled as one
// channel and doubled after.
//
// A stream may change its rate or channels from one frame to the next (songs joined end to end):
// each part is taken in its own format, its sound handed out whole before the next part's starts
// (the resampler holds none of its input back), and the next set up afresh. A part in a format
// the decoder cannot take ends the stream as damaged.
//
// The decoder is given the frames the frame count walks (MpegFrameGate), from the first frame a
// chain of frames starts with: it never sees the bytes before it, goes on past bytes between
// frames that are none (junk or zeros of any length, a tag inside songs joined end to end) where
// a chain of frames follows them, never takes junk for a frame, and ends where no chain follows,
// as the frame count ends it. Such an end is told as damaged only where the song is not whole
// (its header frame counts more frames than were given) and bytes other than zeros follow; an
// end inside the last frame (a download cut short) is the stream's end.
#include "controls/mp3facts.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct MpegGap;

class CdPcmDecoder {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    CdPcmDecoder();
    ~CdPcmDecoder();
    CdPcmDecoder(const CdPcmDecoder&) = delete;
    CdPcmDecoder& operator=(const CdPcmDecoder&) = delete;

    // Opens path; false when it cannot be read or holds no MPEG audio the decoder takes. Once
    // cancel is set, reading fails. place: where its frames lie, as the file's facts tell
    // (read here when not given).
    bool open(const QString& path, const std::atomic<bool>* cancel = nullptr, const Mp3StreamPlace* place = nullptr);
    enum class Step { More, End, Damaged };
    // Fills out with up to maxItems samples (left and right by turns; maxItems even) and tells
    // how many in items. More: there is more to come; End: the stream ended and this was its
    // last; Damaged: the decoder stopped at a stream it could not read, or where it turned to
    // bytes without frames for good, before the file's end (what came before is given).
    Step read(short* out, size_t maxItems, size_t& items);
    // Where the decoder is in the stream, in frames of the stream's first part: the frames
    // decoded, each counted for the time it takes over the time a first part's frame takes
    // (the MPEG frame number while the format stays).
    qint64 frame() const;
    // The stretches of the file passed over so far that held no frame.
    std::vector<MpegGap> gaps() const;

    // The samples a stream of frames frames of samplesPerFrame at rate gives once made 44,100 Hz
    // (a bound: the encoder's delay and padding are not taken off).
    static qint64 cdFramesOf(qint64 frames, int samplesPerFrame, int rate);

private:
    struct State;
    std::unique_ptr<State> d;
};
