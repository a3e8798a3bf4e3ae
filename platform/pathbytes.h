#pragma once
// File names as the folder gives them. A name that is not UTF-8 (Latin-1 written by an old
// program, say) keeps its bytes: each byte that is no part of valid UTF-8 becomes one
// character of U+DC80..U+DCFF (a lone surrogate, never a real character), and turns back into
// the same byte when the name is used to open the file. Open such names through EncodePath:
// QFile cannot.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

QString DecodePathBytes(QByteArrayView bytes);
QByteArray EncodePath(const QString& path);
// How every window shows a name: each kept byte as its Latin-1 character, everything else
// as it is.
QString ShownPathName(const QString& name);
// Whether c could be a kept byte of a name that is not UTF-8 (see KeptByteAt).
inline bool IsKeptByte(QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }
// Whether text[i] is a kept byte: a unit of U+DC80..U+DCFF that is not the second half of a
// character outside the basic plane (U+1F4BF is U+D83D U+DCBF). The one rule for it.
inline bool KeptByteAt(QStringView text, qsizetype i)
{
    return IsKeptByte(text[i]) && !(i > 0 && text[i - 1].isHighSurrogate());
}
// Whether path holds a kept byte, so that Qt's own file calls would miss it.
bool HasKeptBytes(QStringView path);
// The name a user made by editing the shown form of name (ShownPathName) into edited: the
// start and the end left as they were shown keep name's own characters, kept bytes
// included; what was typed in between is taken as typed. edited itself when nothing of name
// is left as shown.
QString EditedPathName(const QString& name, const QString& edited);

// The file calls the program makes on song and WAV paths, by the path's bytes.
bool PathExists(const QString& path); // any entry, links followed
bool PathIsFile(const QString& path); // a regular file, links followed
qint64 PathFileSize(const QString& path); // 0 when missing, as QFileInfo::size
bool RemovePath(const QString& path);
// Renames from to to; false (nothing renamed) when to exists already.
bool RenamePath(const QString& from, const QString& to);
// The whole file at path, read by its bytes; empty when it cannot be read.
QByteArray ReadPathFile(const QString& path);
