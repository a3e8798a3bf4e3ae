#pragma once
#include <QString>
#include <QtGlobal>
#include <sndfile.h>

// Whether a file is a standard PCM WAV of 44,100 Hz, 16 bits and 2 channels: the
// only kind the WAV-to-MP3 converter and the burner take. Anything else, and any
// file that cannot be read as a WAV (missing, not a WAV, another format under a
// ".wav" name, no whole frame of sound, larger than its header can tell), is bad. Reads the
// file's header only; nothing stays open.
bool CheckWAVFormat(const QString& path);
// The same rule for a file libsndfile opened: what it read of the header, and the file's size
// (a file larger than a WAV's 32-bit sizes can tell has a header that wrapped and tells a
// fraction of it).
bool IsCdWav(const SF_INFO& info, qint64 fileBytes);
// The size of the file at path; -1 when it cannot be told.
qint64 WavFileBytes(const QString& path);
