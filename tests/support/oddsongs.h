#pragma once
// Odd and hostile MP3 files made from a real one: a tag frame that inflates without bound,
// a header frame whose frame count lies, a variable-rate stream without a header frame.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace oddsongs {

// mp3 behind an ID3v2.3 tag whose artist frame is compressed: inflated it holds `inflated`
// bytes of text, packed into about a thousandth of that. A plain album frame follows it.
inline constexpr char kAlbumAfterBomb[] = "Album After The Bomb";
QByteArray withCompressedArtist(const QByteArray& mp3, qint64 inflated = 64LL * 1024 * 1024);

// mp3 with the frame count of its Xing or Info header frame replaced; empty when it has none
// that holds a count.
QByteArray withHeaderFrames(const QByteArray& mp3, quint32 frames);

// mp3 without its Xing or Info header frame (the first frame dropped); empty when it has none.
QByteArray withoutHeaderFrame(const QByteArray& mp3);

// A variable-rate MP3 (lame -V0) of a tone that changes loudness, so that its frames' bit
// rates differ, `seconds` long, with (or without) its Xing header frame. Needs lame.
bool makeVbrMp3(const QString& path, double seconds, bool withHeader);

} // namespace oddsongs
