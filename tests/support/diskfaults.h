#pragma once
// A disk that is full and a folder that may not be written, for the saves of
// platform/atomicfile.h. On a SmallDisk (a small tmpfs, mounted where the test runs as root)
// both are real: the disk is filled up, or mounted again read-only. Elsewhere the full disk goes
// through the file-system seam (every write finds no room), and the read-only folder is made
// read-only for real; a test run by root, who may write in any folder, then also has the seam
// refuse it, as the system refuses anyone else.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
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
    explicit SmallDisk(const QString& folder) : m_path(QFile::encodeName(folder))
    {
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", m_path.constData(), "tmpfs", 0, kOptions) == 0;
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
        return ::mount("tmpfs", m_path.constData(), "tmpfs", MS_REMOUNT | (readOnly ? MS_RDONLY : 0), kOptions) == 0;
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
    static constexpr const char* kOptions = "size=2m";
    QByteArray m_path;
    bool m_mounted = false;
};

// The fault lasts until room is made (restore) or the object goes.
class ScopedDiskFault {
public:
    // folder: the folder made read-only (ReadOnlyFolder); on disk, when given and mounted, the
    // faults are real.
    ScopedDiskFault(DiskFault fault, const QString& folder, const SmallDisk* disk = nullptr)
        : m_folder(QFile::encodeName(folder))
    {
        if (disk && disk->mounted()) {
            m_disk = disk;
            if (fault == DiskFault::Full) {
                m_filler = folder + QStringLiteral("/filler");
                disk->fill(m_filler);
            } else {
                m_remounted = disk->remount(true);
            }
            return;
        }
        AtomicFile::Calls calls;
        if (fault == DiskFault::Full) {
            calls.write = [](int, const char*, long) {
                errno = ENOSPC;
                return -1L;
            };
        } else {
            ::chmod(m_folder.constData(), 0555);
            m_readOnly = true;
            if (::geteuid() == 0) {
                const QByteArray prefix = m_folder.endsWith('/') ? m_folder : m_folder + '/';
                calls.open = [prefix](const char* path, int flags, int mode) {
                    if (QByteArray(path).startsWith(prefix)) {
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
        if (m_readOnly)
            ::chmod(m_folder.constData(), 0755);
        m_readOnly = false;
    }

private:
    QByteArray m_folder;
    bool m_readOnly = false;
    const SmallDisk* m_disk = nullptr;
    QString m_filler;
    bool m_remounted = false;
};
