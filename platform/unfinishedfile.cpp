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
    static const QRegularExpression pattern(QStringLiteral("^\\.quillory-part-\\d{1,10}-\\d{1,20}$"));
    return pattern.match(name).hasMatch();
}

int CreateUnfinishedFile(const QString& folder, QString* path, const OpenCall& open)
{
    for (int i = 0; i < kTries; ++i) {
        const QString name = UnfinishedFilePath(folder);
        const QByteArray bytes = EncodePath(name);
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        const int fd = open ? open(bytes.constData(), flags, 0666) : ::open(bytes.constData(), flags, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // A file system without locks leaves the file unlocked: a start then cannot judge it
        // and leaves it alone.
        ::flock(fd, LOCK_SH | LOCK_NB);
        *path = name;
        return fd;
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
