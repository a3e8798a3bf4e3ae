#pragma once
// What Open and a listing read of an MP3 file without a control (mp3facts.cpp): its length,
// bit rate and tag texts; the rules are told in mp3play.h.
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <initializer_list>

struct stat;
namespace TagLib {
class Tag;
}

// Tag texts longer than this are cut: a file can claim any length.
constexpr int kTagTextChars = 1000;
QString CutTagText(QString text);

// Where a file's MPEG frames lie, for a count of them: from the first frame with sound (after
// the encoder's header frame) to the end of the audio; firstHeader: the first frame's header;
// first: where the first frame (the header frame where there is one) starts; tagsEnd: where the
// ID3v2 tags before the stream end.
struct Mp3StreamPlace {
    qint64 at = 0, end = 0;
    quint32 firstHeader = 0;
    qint64 first = 0, tagsEnd = 0;
};

// What Open reads of a file, read without a control: safe on any thread, so that a listing
// can read many files at once. result is what Open returns for the file.
struct Mp3FileFacts {
    int16_t result = 1;
    int nativeRate = 0; // of the first frame
    int spf = 0;        // samples a frame, of the first frame
    // In frames of the first one's kind: a stream whose rate changes (songs joined) counts each
    // frame for the time it takes.
    int32_t frames = 0;
    bool framesEstimated = false;
    bool walkReckoned = false; // the frames past the first 4 MB walked were reckoned, not counted
    int32_t bitRate = 0; // bits a second
    int32_t lengthMs = 0;
    qint64 audioBytes = 0; // between the tags, zeros after the sound too (the play-time rule weighs them)
    bool hasTag = false;
    QString artist, album, comment;
    int16_t genre = 255;
    Mp3StreamPlace place;
    bool vbr = false;   // the frames' rates differ
    int soundKbps = 0;  // the rate of the first frame with sound
};
// known: the file's stat when the caller made one already. Once cancel is set the reading
// ends early with a result that is not 0. countWhole: a variable-rate stream without a
// believable header frame is counted to its end, not reckoned past its first 4 MB.
Mp3FileFacts ReadMp3FileFacts(const QString& file, const struct stat* known = nullptr,
                              const std::atomic<bool>* cancel = nullptr, bool countWhole = false);
// The facts read of file (by ReadMp3FileFacts) with the frames of their stream counted to its
// end from their headers, as countWhole counts them: its length and bit rate from that count.
// The result is not 0 when the file cannot be read or cancel was set.
Mp3FileFacts CountedMp3FileFacts(const QString& file, const Mp3FileFacts& read, const std::atomic<bool>* cancel);
// The genre number of tags (in the order they are read: ID3v2, APE, ID3v1; null ones passed
// over): of the first that holds a genre, its first value that names one, by its number ("17",
// "(17)") or by its name; 255 when none does.
int16_t Mp3GenreOf(std::initializer_list<const TagLib::Tag*> tags);
// The name of an ID3v1 genre number; "" for a number without a name.
QString Mp3GenreName(int16_t genre);
