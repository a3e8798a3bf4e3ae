#include "controls/quiettail.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

quint32 le32(const unsigned char* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }

// Where the hole at the end of the file begins (its size when the file ends in data): the
// least offset with no data after it, found by halving, so a sparse file's gigabytes of
// nothing are never read. File systems without holes tell all of a file data.
qint64 trailingHole(int fd, qint64 size)
{
    // Only "no data past here" tells a hole; any other failure tells nothing.
    if (size == 0 || ::lseek(fd, off_t(size - 1), SEEK_DATA) >= 0 || errno != ENXIO)
        return size;
    qint64 lo = 0, hi = size - 1; // data at or after lo; none at or after hi
    if (::lseek(fd, 0, SEEK_DATA) < 0)
        return errno == ENXIO ? 0 : size;
    while (hi - lo > 1) {
        const qint64 mid = lo + (hi - lo) / 2;
        if (::lseek(fd, off_t(mid), SEEK_DATA) >= 0)
            lo = mid;
        else if (errno == ENXIO)
            hi = mid;
        else
            return size;
    }
    return hi;
}

} // namespace

const unsigned char* FileBlocks::bytes(qint64 at, qint64 n, bool backward)
{
    if (at < 0 || n > kBlock || at + n > m_size)
        return nullptr;
    if (at < m_from || at + n > m_from + m_got) {
        // Backward, a little past the end asked, so the next few steps back are in it too.
        const qint64 from = backward ? std::max<qint64>(0, std::min(m_size, at + n + 256) - kBlock) : at;
        const ssize_t got = ::pread(m_fd, m_block, size_t(std::min(kBlock, m_size - from)), off_t(from));
        m_from = from;
        m_got = std::max<ssize_t>(got, 0);
        m_read += m_got;
        if (at + n > m_from + m_got)
            return nullptr;
    }
    return m_block + (at - m_from);
}

bool FileBlocks::startsWith(qint64 at, const char* text, qint64 n, bool backward)
{
    const unsigned char* b = bytes(at, n, backward);
    return b && std::memcmp(b, text, size_t(n)) == 0;
}

const unsigned char* FileBlocks::before(qint64 end, qint64 most, qint64& n)
{
    if (!(end - 1 >= m_from && end <= m_from + m_got) && !bytes(end - 1, 1, true))
        return nullptr;
    n = std::min(end - m_from, most);
    return m_block + (end - n - m_from);
}

void FileBlocks::hold(const char* bytes, qint64 n, qint64 at)
{
    if (n > kBlock) {
        bytes += n - kBlock;
        at += n - kBlock;
        n = kBlock;
    }
    std::memcpy(m_block, bytes, size_t(n));
    m_from = at;
    m_got = n;
}

qint64 QuietTailStart(FileBlocks& file, qint64 floor, qint64 mostZeroBytes)
{
    const qint64 hole = trailingHole(file.fd(), file.size());
    qint64 zerosRead = 0;
    qint64 at = file.size();
    while (at > floor) {
        if (at - 128 >= floor && file.startsWith(at - 128, "TAG", 3, true)) {
            at -= 128;
            continue;
        }
        if (at - 32 >= floor && file.startsWith(at - 32, "APETAGEX", 8, true)) {
            const unsigned char* f = file.bytes(at - 32, 32, true);
            const qint64 tag = qint64(le32(f + 12)) + ((le32(f + 20) & 0x80000000u) ? 32 : 0);
            if (tag >= 32 && at - tag >= floor) {
                at -= tag;
                continue;
            }
        }
        const unsigned char* last = at > hole ? nullptr : file.bytes(at - 1, 1, true);
        if (at <= hole && (!last || *last != 0))
            return at;
        // A run of zeros: a tag ending inside it has its name ("TAG", "APETAGEX") within its
        // first 128 bytes, so the steps above are tried again only where those end; the rest
        // of the run is passed at once.
        qint64 run = std::min(at - 1, hole);
        while (run > floor) {
            if (mostZeroBytes > 0 && zerosRead >= mostZeroBytes)
                return run;
            qint64 n = 0;
            const unsigned char* b = file.before(run, run - floor, n);
            if (!b)
                return run;
            qint64 i = n;
            // Eight bytes at a time while they are zero and aligned, then byte by byte.
            while (i > 0 && (reinterpret_cast<quintptr>(b + i) % 8 != 0) && b[i - 1] == 0)
                --i;
            quint64 word = 0;
            while (i >= 8 && (std::memcpy(&word, b + i - 8, 8), word == 0))
                i -= 8;
            while (i > 0 && b[i - 1] == 0)
                --i;
            zerosRead += n - i;
            run -= n - i;
            if (i > 0)
                break;
        }
        at = std::min(at - 1, run + 128);
    }
    return floor;
}
