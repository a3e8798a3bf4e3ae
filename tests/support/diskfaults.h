#pragma once
// A disk that is full and a folder that may not be written, for the saves of
// platform/atomicfile.h. The full disk goes through its file-system seam (every write finds no
// room). The read-only folder is made read-only for real; a test run by root, who may write in
// any folder, also has the seam refuse it, as the system refuses anyone else.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomicfile.h"

enum class DiskFault { Full, ReadOnlyFolder };

inline const char* faultName(DiskFault f) { return f == DiskFault::Full ? "full disk" : "read-only folder"; }

// The fault lasts until room is made (restore) or the object goes.
class ScopedDiskFault {
public:
    // folder: the folder made read-only (ReadOnlyFolder).
    ScopedDiskFault(DiskFault fault, const QString& folder) : m_folder(QFile::encodeName(folder))
    {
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
        AtomicFile::setCalls({});
        if (m_readOnly)
            ::chmod(m_folder.constData(), 0755);
        m_readOnly = false;
    }

private:
    QByteArray m_folder;
    bool m_readOnly = false;
};
