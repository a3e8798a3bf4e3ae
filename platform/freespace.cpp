/*
 * Gives the bytes free to the program on a folder's file system, or -1 when the folder is empty,
 * is not a folder, or its volume is invalid or not ready; a probe set through setFreeBytesProbe
 * answers instead.
 */
#include "platform/freespace.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace {
std::function<qint64(const QString&)>& probe()
{
    static auto& p = *new std::function<qint64(const QString&)>;
    return p;
}
} // namespace

qint64 FreeBytesOf(const QString& folder)
{
    if (probe())
        return probe()(folder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return -1;
    const QStorageInfo info(folder);
    if (!info.isValid() || !info.isReady())
        return -1;
    return info.bytesAvailable();
}

void setFreeBytesProbe(std::function<qint64(const QString&)> p) { probe() = std::move(p); }
