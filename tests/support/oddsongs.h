#pragma once
// Odd and hostile MP3 files made from a real one: a tag frame that inflates without bound,
// a header frame whose frame count lies, a variable-rate stream without a header frame.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace oddsongs {

// mp3 behind an ID3v2.3 tag whose artist frame is compressed: inflated it holds `inflated`
// bytes of text, packed into about a thousandth of that. A plain album frame follows it.
inline constexpr char kAlbumAfterBomb[] = "Album After The Bomb";
QByteArray withCompressedArtist(const QByteArray& mp3, qint64 inflated = 64LL * 1024 * 1024);

// mp3 with the frame count of its Xing or Info header frame replaced; empty when it has none
// that holds a count.
QByteArray withHeaderFrames(const QByteArray& mp3, quint32 frames);
// The same, its header frame also telling the stream's bytes (where it has that field).
QByteArray withHeaderFramesAndBytes(const QByteArray& mp3, quint32 frames, quint32 bytes);

// mp3 without its Xing or Info header frame (the first frame dropped); empty when it has none.
QByteArray withoutHeaderFrame(const QByteArray& mp3);

// mp3 (untagged) behind two ID3v2 tags, as a tagger that puts a new tag before the old one
// writes them: a small one with an artist, then one holding a cover of coverBytes bytes
// (bytes that hold frame sync patterns).
QByteArray behindTagAndCover(const QByteArray& mp3, qsizetype coverBytes = 100 * 1024);
// mp3 (untagged) behind an ID3v2 tag with an artist and `more` small tags after it.
QByteArray behindManyTags(const QByteArray& mp3, int more = 100);
// Tiny files as a fuzzer makes them: a free-format frame header and a few bytes (102 in
// all), and a few bytes before an ID3v1 tag whose text holds two free-format headers.
std::vector<QByteArray> tinyFreeFormats();
// The header frame of mp3 alone, claiming one frame: it looks like MPEG audio but holds none.
QByteArray headerFrameAlone(const QByteArray& mp3);

// A variable-rate MP3 (lame -V0) of a tone that changes loudness, so that its frames' bit
// rates differ, `seconds` long, with (or without) its Xing header frame. Needs lame.
bool makeVbrMp3(const QString& path, double seconds, bool withHeader);

// A file of an odd folder: its name as bytes, its contents, and the MP3 whose decoding gives
// its length; that is empty for a file no window may list (its name is no MP3 file's, or it
// holds no audio).
struct OddFile {
    QByteArray name;
    QByteArray bytes;
    QString song;
};
// The odd and hostile files of a music folder, made from a plain tone MP3 and two
// variable-rate MP3s, with and without their header frame: a tag bomb, songs behind several
// tags, tiny free-format files, lying header counts both ways, a name that is not UTF-8,
// ".MP3" and ".Mp3", and names that only hold ".mp3" or ".wav".
std::vector<OddFile> oddFiles(const QString& tone, const QString& vbr, const QString& bare);
// Writes the files into folder (ending in '/') under their names' bytes.
bool writeOddFiles(const QString& folder, const std::vector<OddFile>& files);

// The play time of an MP3 file as libmpg123 decodes it frame by frame, in ms; -1 when it cannot.
int32_t decodedMs(const QString& path);
// The most memory the process has held so far, in MB.
double peakMb();

} // namespace oddsongs
