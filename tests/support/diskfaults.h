#pragma once
// A disk that is full and a folder that may not be written, for the saves of
// platform/atomicfile.h. On a SmallDisk (a small tmpfs, mounted where the test runs as root)
// both are real: the disk is filled up, or mounted again read-only. Elsewhere the full disk goes
// through the file-system seam (every write finds no room), and the read-only folder is made
// read-only for real; a test run by root, who may write in any folder, then also has the seam
// refuse it, as the system refuses anyone else.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <memory>
#include <set>
#include <vector>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomicfile.h"

enum class DiskFault { Full, ReadOnlyFolder };

inline const char* faultName(DiskFault f) { return f == DiskFault::Full ? "full disk" : "read-only folder"; }

// A small tmpfs over an empty folder for the object's life, where the test may mount one.
class SmallDisk {
public:
    // size: the disk's size as tmpfs takes it ("2m").
    explicit SmallDisk(const QString& folder, const char* size = "2m")
        : m_path(QFile::encodeName(folder)), m_options(QByteArray("size=") + size)
    {
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", m_path.constData(), "tmpfs", 0, m_options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }
    bool remount(bool readOnly) const
    {
        return ::mount("tmpfs", m_path.constData(), "tmpfs", MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
                       m_options.constData()) == 0;
    }
    // Writes a file until the disk takes no more.
    void fill(const QString& filler) const
    {
        const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const QByteArray chunk(64 * 1024, 'f');
        for (long size = chunk.size(); fd >= 0 && size > 0; size /= 2)
            while (::write(fd, chunk.constData(), size) == size) {
            }
        if (fd >= 0)
            ::close(fd);
    }

private:
    QByteArray m_path;
    QByteArray m_options;
    bool m_mounted = false;
};

// The fault lasts until room is made (restore) or the object goes.
class ScopedDiskFault {
public:
    // folder: the folder made read-only (ReadOnlyFolder); on disk, when given and mounted, the
    // faults are real.
    ScopedDiskFault(DiskFault fault, const QString& folder, const SmallDisk* disk = nullptr)
        : ScopedDiskFault(fault, QStringList{folder}, disk)
    {
    }
    // The fault on each of folders: the first on disk when it is mounted there, the others (or
    // all, with no disk) through the file-system seam: a full disk fails every write of a file
    // made in them, a read-only folder is made read-only for real with the folders inside it.
    ScopedDiskFault(DiskFault fault, const QStringList& folders, const SmallDisk* disk = nullptr)
    {
        QStringList seamed = folders;
        if (disk && disk->mounted() && !seamed.isEmpty()) {
            m_disk = disk;
            if (fault == DiskFault::Full) {
                m_filler = seamed.front() + QStringLiteral("/filler");
                disk->fill(m_filler);
            } else {
                m_remounted = disk->remount(true);
            }
            seamed.removeFirst();
            if (seamed.isEmpty())
                return;
        }
        std::vector<QByteArray> prefixes;
        for (const QString& f : seamed) {
            const QByteArray bytes = QFile::encodeName(f);
            prefixes.push_back(bytes.endsWith('/') ? bytes : bytes + '/');
        }
        const auto within = [prefixes](const char* path) {
            for (const QByteArray& p : prefixes)
                if (QByteArray(path).startsWith(p))
                    return true;
            return false;
        };
        AtomicFile::Calls calls;
        if (fault == DiskFault::Full) {
            auto full = std::make_shared<std::set<int>>(); // descriptors of files made in the folders
            calls.open = [within, full](const char* path, int flags, int mode) {
                const int fd = ::open(path, flags, mode);
                if (fd >= 0 && within(path))
                    full->insert(fd);
                else if (fd >= 0)
                    full->erase(fd);
                return fd;
            };
            calls.write = [full](int fd, const char* data, long size) -> long {
                if (full->count(fd)) {
                    errno = ENOSPC;
                    return -1L;
                }
                return ::write(fd, data, size_t(size));
            };
        } else {
            for (const QString& f : seamed) {
                m_readOnly.push_back(QFile::encodeName(f));
                QDirIterator inside(f, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
                while (inside.hasNext())
                    m_readOnly.push_back(QFile::encodeName(inside.next()));
            }
            for (const QByteArray& f : m_readOnly)
                ::chmod(f.constData(), 0555);
            if (::geteuid() == 0) {
                calls.open = [within](const char* path, int flags, int mode) {
                    if (within(path)) {
                        errno = EACCES;
                        return -1;
                    }
                    return ::open(path, flags, mode);
                };
            }
        }
        AtomicFile::setCalls(calls);
    }
    ~ScopedDiskFault() { restore(); }
    ScopedDiskFault(const ScopedDiskFault&) = delete;
    ScopedDiskFault& operator=(const ScopedDiskFault&) = delete;

    // Room is made: saves work again.
    void restore()
    {
        if (!m_filler.isEmpty())
            QFile::remove(m_filler);
        m_filler.clear();
        if (m_remounted)
            m_disk->remount(false);
        m_remounted = false;
        AtomicFile::setCalls({});
        for (const QByteArray& f : m_readOnly)
            ::chmod(f.constData(), 0755);
        m_readOnly.clear();
    }

private:
    std::vector<QByteArray> m_readOnly;
    const SmallDisk* m_disk = nullptr;
    QString m_filler;
    bool m_remounted = false;
};

// The disk is full for the file-system seam's writes while the file flag is there: for a
// child copy of a test program, whose parent (or itself) makes room by removing the flag.
inline void FullWhileFlagIsThere(const QByteArray& flag)
{
    AtomicFile::Calls full;
    full.write = [flag](int fd, const char* data, long size) -> long {
        if (::access(flag.constData(), F_OK) == 0) {
            errno = ENOSPC;
            return -1L;
        }
        return ::write(fd, data, size_t(size));
    };
    AtomicFile::setCalls(full);
}
