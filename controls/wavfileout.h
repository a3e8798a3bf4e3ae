#pragma once
// Where a decode writes its audio: a WAV file in CD format (44,100 Hz, 16-bit, stereo). Tests
// put in a disk of their own (one that fills up) through the factory, as they put in the
// sound output.
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

// The most bytes of sound a standard WAV file can tell in its header: its sizes are 32-bit and
// the RIFF size counts 36 bytes of header besides the sound. At 44,100 Hz 16-bit stereo that is
// 6 h 45 min 47 s; past it the sizes would wrap and every reader would take the WAV for a
// fraction of itself.
constexpr qint64 kWavMostDataBytes = 0xFFFFFFFFLL - 36;
// The largest file a WAV's header can tell of: its RIFF size and the 8 bytes before it.
constexpr qint64 kWavMostFileBytes = 0xFFFFFFFFLL + 8;
// Whether the sound of frames stereo frames at 44,100 Hz 16-bit fits in a standard WAV file.
constexpr bool FitsInWav(qint64 frames) { return frames >= 0 && frames <= kWavMostDataBytes / 4; }

class WavFileOut {
public:
    virtual ~WavFileOut() = default; // closes the file
    // Writes items samples (left and right by turns); false when the disk took fewer, or when
    // they would take the WAV past what its header can tell (full() then says so; nothing of
    // them is written).
    virtual bool write(const short* samples, qint64 items) = 0;
    virtual bool full() const { return false; }
};

using WavFileOutFactory = std::function<std::unique_ptr<WavFileOut>(const QString& path)>;
// An empty factory puts the real file back. Safe on any thread.
void setWavFileOutFactory(WavFileOutFactory factory);
// A new WAV file at path from the factory; nullptr when it cannot be made.
std::unique_ptr<WavFileOut> openWavFileOut(const QString& path);
// The real file, whatever the factory; it takes at most mostDataBytes of sound (tests set less).
std::unique_ptr<WavFileOut> openRealWavFileOut(const QString& path, qint64 mostDataBytes = kWavMostDataBytes);
