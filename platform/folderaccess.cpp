#include "platform/folderaccess.h"

#include "platform/pathbytes.h"
#include "platform/unfinishedfile.h"

#include <QFileInfo>
#include <unistd.h>

namespace {
std::function<bool(const QString&)>& probe()
{
    static auto& p = *new std::function<bool(const QString&)>;
    return p;
}
} // namespace

bool CanWriteInFolder(const QString& folder)
{
    if (probe())
        return probe()(folder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Permissions alone do not tell (read-only mounts, access lists): try it, under the
    // name of a file being written, so a kill meanwhile leaves what the next start removes.
    QString made;
    const int fd = CreateUnfinishedFile(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'), &made);
    if (fd < 0)
        return false;
    RemovePath(made);
    ::close(fd);
    return true;
}

void setFolderWriteProbe(std::function<bool(const QString&)> p) { probe() = std::move(p); }
