/*
 * Holds one flock per program folder for the whole run, so a second copy finds the first.
 * FindOtherCopy tries an exclusive lock on the folder itself and, only when that gives Unknown, on
 * a lock file in the runtime folder. take keeps the held descriptor and its folder in g_fd and
 * g_folder, which ReleaseInstanceLock clears.
 */
#include "core/instance.h"

#include "platform/appcontext.h"
#include "platform/pathbytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
int g_fd = -1;
QString g_folder;
std::function<int(int, int)> g_flock;

int lockOf(int fd, int operation) { return g_flock ? g_flock(fd, operation) : ::flock(fd, operation); }

// Takes the lock on what fd opened: None (held, fd kept), Running or Unknown (fd closed).
OtherCopy take(int fd, const QString& folder)
{
    if (fd < 0)
        return OtherCopy::Unknown;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for that copy to end.
    if (lockOf(fd, LOCK_EX | LOCK_NB) == 0) {
        g_fd = fd;
        g_folder = folder;
        return OtherCopy::None;
    }
    const int err = errno;
    ::close(fd);
    // Only EWOULDBLOCK shows a holder; any other failure, such as a file system that cannot lock,
    // gives Unknown.
    return err == EWOULDBLOCK ? OtherCopy::Running : OtherCopy::Unknown;
}
} // namespace

QString RuntimeLockPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    // One name per program folder, however it is spelled.
    const QString folder = QFileInfo(Ctx().programFolder()).canonicalFilePath();
    // When the folder has no canonical path, the name is hashed as given.
    const QByteArray key = QCryptographicHash::hash(EncodePath(folder.isEmpty() ? Ctx().programFolder() : folder),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(32);
    return QDir(runtime).filePath(QStringLiteral("quillory-%1.lock").arg(QString::fromLatin1(key)));
}

OtherCopy FindOtherCopy()
{
    const QString folder = Ctx().programFolder();
    if (g_fd >= 0 && g_folder == folder)
        return OtherCopy::None; // this copy already holds it
    // Drops a lock held for another folder before taking this one.
    ReleaseInstanceLock();
    // Close-on-exec: child programs (the encoder, the order form) must not inherit the lock.
    const OtherCopy found =
        take(::open(EncodePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), folder);
    if (found != OtherCopy::Unknown)
        return found;
    const QString runtime = RuntimeLockPath();
    if (runtime.isEmpty())
        return OtherCopy::Unknown;
    return take(::open(EncodePath(runtime).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600), folder);
}

void ReleaseInstanceLock()
{
    if (g_fd >= 0) {
        ::flock(g_fd, LOCK_UN);
        ::close(g_fd);
    }
    g_fd = -1;
    g_folder.clear();
}

void setInstanceFlock(std::function<int(int fd, int operation)> flockCall) { g_flock = std::move(flockCall); }
