#pragma once
#include <QString>
#include <QtGlobal>
#include <sndfile.h>

// What the WAV check makes of a file.
enum class WavVerdict {
    Good,            // a standard PCM WAV of 44,100 Hz, 16 bits and 2 channels
    NotCd,           // anything else, or not a WAV that can be read
    SoundPastHeader, // such a WAV whose data chunk tells less sound than follows it
};

// Whether a file is a standard PCM WAV of 44,100 Hz, 16 bits and 2 channels: the
// only kind the WAV-to-MP3 converter and the burner take. Anything else, and any
// file that cannot be read as a WAV (missing, not a WAV, another format under a
// ".wav" name, no whole frame of sound, larger than its header can tell), is bad. So is one
// whose data chunk tells less than the sound after it (the sound of a recording whose header
// was never finished): it would be taken for a part of itself. What is no sound may follow the
// data chunk: chunks (a LIST, an id3), an ID3v1 tag at the file's end, zero bytes. A data size
// larger than the file (as a writer to a pipe leaves it) tells the sound to the file's end.
// Reads the file's header and its chunks' headers (and a tail's bytes, to see they are zero);
// nothing stays open.
WavVerdict JudgeWav(const QString& path);
bool CheckWAVFormat(const QString& path);
// The same rule for a file libsndfile opened: what it read of the header, and the file at path.
WavVerdict JudgeOpenedWav(const SF_INFO& info, const QString& path);
// The plain message for a WAV whose sound runs on past what its header tells, naming it (as
// shown); use: what cannot be done with it ("Converted", "Burned").
QString SoundPastHeaderText(const QString& shownName, const QString& use);
