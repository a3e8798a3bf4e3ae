#pragma once
// Where a decode writes its audio: a WAV file in CD format (44,100 Hz, 16-bit, stereo). Tests
// put in a disk of their own (one that fills up) through the factory, as they put in the
// sound output.
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class WavFileOut {
public:
    virtual ~WavFileOut() = default; // closes the file
    // Writes items samples (left and right by turns); false when the disk took fewer.
    virtual bool write(const short* samples, qint64 items) = 0;
};

using WavFileOutFactory = std::function<std::unique_ptr<WavFileOut>(const QString& path)>;
// An empty factory puts the real file back. Safe on any thread.
void setWavFileOutFactory(WavFileOutFactory factory);
// A new WAV file at path from the factory; nullptr when it cannot be made.
std::unique_ptr<WavFileOut> openWavFileOut(const QString& path);
// The real file, whatever the factory.
std::unique_ptr<WavFileOut> openRealWavFileOut(const QString& path);
