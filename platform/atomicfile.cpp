#include "platform/atomicfile.h"

#include "platform/pathbytes.h"
#include "platform/unfinishedfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

Calls realCalls()
{
    Calls c;
    c.open = [](const char* path, int flags, int mode) { return ::open(path, flags, mode); };
    c.write = [](int fd, const char* data, long size) { return static_cast<long>(::write(fd, data, size)); };
    c.syncFile = [](int fd) { return ::fsync(fd); };
    c.syncFolder = [](const QString& folder) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        const int r = ::fsync(fd);
        ::close(fd);
        return r;
    };
    return c;
}

Calls& calls()
{
    // Never destroyed: the program's end through exit() still uses it (programend.h).
    static auto* c = new Calls(realCalls());
    return *c;
}

bool noRoom(int error) { return error == ENOSPC || error == EDQUOT; }

// Why the temporary file could not be made.
Outcome createFailure(int error, const QString& folder)
{
    if (noRoom(error))
        return Outcome::DiskFull;
    if (error == ENAMETOOLONG)
        return Outcome::NameTooLong;
    if (error == EACCES || error == EPERM || error == EROFS)
        return Outcome::ReadOnly;
    return QFileInfo(folder).isDir() ? Outcome::CannotCreate : Outcome::NoFolder;
}

// The file path finally names: each symbolic link on the way is followed (a relative one from
// its own folder) until a name that is no link, or no file yet. Empty when the links go round.
QByteArray finalTarget(QByteArray path)
{
    for (int hop = 0; hop < 40; ++hop) { // the kernel's own limit of links in a row
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer);
        if (n < 0)
            return path;
        QByteArray next(buffer, n);
        if (!next.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            next.prepend(slash < 0 ? QByteArray() : path.left(slash + 1));
        }
        path = next;
    }
    return {};
}

} // namespace

void setCalls(Calls replacement)
{
    const Calls real = realCalls();
    Calls& c = calls();
    c.open = replacement.open ? std::move(replacement.open) : real.open;
    c.write = replacement.write ? std::move(replacement.write) : real.write;
    c.syncFile = replacement.syncFile ? std::move(replacement.syncFile) : real.syncFile;
    c.syncFolder = replacement.syncFolder ? std::move(replacement.syncFolder) : real.syncFolder;
}

QString FinalTarget(const QString& path)
{
    const QByteArray target = finalTarget(EncodePath(path));
    return target.isEmpty() ? QString() : DecodePathBytes(target);
}

Outcome Write(const QString& path, const QByteArray& bytes, const BeforeRename& beforeRename)
{
    return WriteWith(path, [&bytes](const Put& put) { put(bytes); }, beforeRename);
}

Outcome WriteWith(const QString& givenPath, const std::function<void(const Put& put)>& produce,
                  const BeforeRename& beforeRename)
{
    // Every link on the way stays one: the file the chain ends at is replaced.
    const QByteArray target = finalTarget(EncodePath(givenPath));
    if (target.isEmpty())
        return Outcome::RenameFailed;
    const QString path = DecodePathBytes(target);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folderBytes = slash < 0 ? QByteArray("./") : target.left(slash + 1);
    const QString folder = QFileInfo(path).absolutePath();
    if (target.size() - folderBytes.size() > NAME_MAX)
        return Outcome::NameTooLong;

    QString tempPath;
    int fd = CreateUnfinishedFile(DecodePathBytes(folderBytes), &tempPath, calls().open);
    if (fd < 0)
        return createFailure(errno, folder);
    const QByteArray temp = EncodePath(tempPath);
    // The temporary file's lock, held until it is renamed or removed: it is what tells a start
    // that this file is being written (platform/unfinishedfile.h).
    int lock = -1;
    const auto fail = [&](Outcome outcome) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        if (lock >= 0)
            ::close(lock);
        return outcome;
    };

    Outcome writing = Outcome::Written;
    const Put put = [&](QByteArrayView piece) {
        const char* p = piece.data();
        long left = static_cast<long>(piece.size());
        while (writing == Outcome::Written && left > 0) {
            const long n = calls().write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) // a regular file that takes no byte has no room left
                writing = n == 0 || noRoom(errno) ? Outcome::DiskFull : Outcome::WriteFailed;
            else {
                p += n;
                left -= n;
            }
        }
        return writing == Outcome::Written;
    };
    try {
        produce(put);
    } catch (...) {
        fail(Outcome::WriteFailed);
        throw;
    }
    if (writing != Outcome::Written)
        return fail(writing);
    // The new file keeps the permissions of the one it replaces.
    struct stat old {};
    if (::stat(target.constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    if (calls().syncFile(fd) != 0)
        return fail(noRoom(errno) ? Outcome::DiskFull : Outcome::WriteFailed);
    // Closed here, as a late write error shows at the close; a second descriptor on the same
    // open file keeps the lock.
    lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(noRoom(errno) ? Outcome::DiskFull : Outcome::WriteFailed);

    if (beforeRename) {
        try {
            beforeRename(tempPath, path);
        } catch (...) {
            fail(Outcome::WriteFailed);
            throw;
        }
    }
    // rename(2) replaces the file in one step (and creates it when it is missing).
    if (std::rename(temp.constData(), target.constData()) != 0)
        return fail(errno == ENAMETOOLONG ? Outcome::NameTooLong : Outcome::RenameFailed);
    if (lock >= 0)
        ::close(lock);
    // The rename lives in the folder: without this sync a power loss can bring the old
    // file back. The file itself is complete either way, so a failed sync is no failed save.
    calls().syncFolder(folder);
    return Outcome::Written;
}

} // namespace AtomicFile
