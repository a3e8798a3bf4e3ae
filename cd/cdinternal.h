#pragma once
// Helpers shared by the CD window's source files.
#include <QString>

struct TocEntry;

namespace cdinternal {
extern const QString kModule;
extern const QString kTitle;

bool same(const QString& a, const QString& b);
// Network and typed texts go into record files whose fields are separated by control
// characters: keep none of them.
QString clean(QString s);
QString twoDigits(int v);
// Length text of a number of frames: minutes (two digits at least), ":", two-digit seconds.
QString framesText(qint64 frames);
qint64 framesOf(const TocEntry& t);
} // namespace cdinternal
