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
// The name as well as it can be shown: each kept byte as its Latin-1 character.
QString ShownPathName(const QString& name);
// Whether c is a kept byte of a name that is not UTF-8.
inline bool IsKeptByte(QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }
// Whether path holds a kept byte, so that Qt's own file calls would miss it.
bool HasKeptBytes(QStringView path);

// The file calls the program makes on song and WAV paths, by the path's bytes.
bool PathExists(const QString& path); // any entry, links followed
bool PathIsFile(const QString& path); // a regular file, links followed
qint64 PathFileSize(const QString& path); // 0 when missing, as QFileInfo::size
bool RemovePath(const QString& path);
// Renames from to to; false (nothing renamed) when to exists already.
bool RenamePath(const QString& from, const QString& to);
