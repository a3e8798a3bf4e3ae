#include "platform/unfinishedfile.h"

#include "platform/pathbytes.h"

#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
const QString kPrefix = QStringLiteral(".quillory-part-");

// How many taken names a creation passes over before it gives up: far more than chance
// makes, few enough that a folder filled with planted names ends the try.
constexpr int kTries = 100;

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

QString UnfinishedFilePath(const QString& folder)
{
    static std::atomic<quint64> serial{0};
    return folder + kPrefix + QString::number(::getpid()) + QLatin1Char('-') + QString::number(++serial);
}

bool IsUnfinishedFileName(const QString& name)
{
    static const auto& pattern = *new QRegularExpression(QStringLiteral("^\\.quillory-part-\\d{1,10}-\\d{1,20}$"));
    return pattern.match(name).hasMatch();
}

namespace {
// Locks a file just made under name: false (the caller lets it go) when a start's clean-up
// holds it (it is removing the file) or removed it already. A file system without locks
// leaves the file unlocked: a start cannot judge it either, and leaves it alone.
bool lockMade(int fd, const char* name)
{
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    struct stat made {}, named {};
    return ::fstat(fd, &made) == 0 && ::lstat(name, &named) == 0 && made.st_dev == named.st_dev &&
           made.st_ino == named.st_ino;
}
} // namespace

int CreateUnfinishedFile(const QString& folder, QString* path, const OpenCall& open, const NameCall& naming)
{
    const auto openFile = [&open](const char* at, int flags) {
        return open ? open(at, flags, 0666) : ::open(at, flags, 0666);
    };
    const auto giveName = [&naming](const char* name, const std::function<bool()>& give) {
        return naming ? naming(name, give) : give();
    };

    // The file is made without a name and locked, and only then named: a start's clean-up
    // never sees it unlocked. The name is given through /proc (linkat by the descriptor itself
    // needs a privilege), never over a name already taken.
    const QByteArray folderBytes = EncodePath(folder);
    const char* at = folderBytes.isEmpty() ? "./" : folderBytes.constData();
    const int unnamed = openFile(at, O_TMPFILE | O_WRONLY | O_CLOEXEC);
    if (unnamed >= 0 && ::flock(unnamed, LOCK_SH | LOCK_NB) == 0) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(unnamed);
        for (int i = 0; i < kTries; ++i) {
            const QString name = UnfinishedFilePath(folder);
            const QByteArray bytes = EncodePath(name);
            const bool named = giveName(bytes.constData(), [&] {
                return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, bytes.constData(), AT_SYMLINK_FOLLOW) == 0;
            });
            if (named) {
                *path = name;
                return unnamed;
            }
            if (errno != EEXIST)
                break;
        }
    }
    if (unnamed >= 0)
        ::close(unnamed);

    // A file system without unnamed files (or no /proc): the file is made by its name, then
    // locked; one a start's clean-up took meanwhile is let go for the next name.
    for (int i = 0; i < kTries; ++i) {
        const QString name = UnfinishedFilePath(folder);
        const QByteArray bytes = EncodePath(name);
        int fd = -1;
        const bool named = giveName(bytes.constData(), [&] {
            fd = openFile(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                return false;
            if (lockMade(fd, bytes.constData()))
                return true;
            ::close(std::exchange(fd, -1));
            errno = EEXIST;
            return false;
        });
        if (named) {
            *path = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

int HoldUnfinishedFile(const QString& path)
{
    const int fd = ::open(EncodePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::flock(fd, LOCK_SH | LOCK_NB);
    return fd;
}

int RemoveLeftUnfinishedFiles(const QString& folder)
{
    const QByteArray dirBytes = EncodePath(folder);
    DIR* dir = ::opendir(dirBytes.isEmpty() ? "." : dirBytes.constData());
    if (!dir)
        return 0;
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir))
        if (IsUnfinishedFileName(QString::fromLatin1(entry->d_name)))
            names << QByteArray(entry->d_name);
    ::closedir(dir);

    int removed = 0;
    for (const QByteArray& name : names) {
        const QByteArray path = dirBytes + name;
        // Never through a link, and never waiting on a pipe planted under the name.
        const Fd held{::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
        struct stat opened {};
        if (held.fd < 0 || ::fstat(held.fd, &opened) != 0 || !S_ISREG(opened.st_mode))
            continue;
        // Held by a live process, which holds a shared lock (or a file system that cannot
        // tell): it stays.
        if (::flock(held.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        // Only the file that was judged goes, not one put under its name since.
        struct stat now {};
        if (::lstat(path.constData(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino &&
            ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}
