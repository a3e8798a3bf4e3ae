/*
 * Turns a path's bytes into a QString and back with no byte lost. Valid UTF-8 is decoded, and
 * every other byte of 0x80 or more becomes the unit 0xDC00 plus that byte. EncodePath writes those
 * units back as single bytes between UTF-8 runs. The shown-name and edited-name helpers work on
 * the same units, and the file calls pass the encoded bytes straight to POSIX.
 */
#include "platform/pathbytes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// For example, the byte 0xE9 becomes U+DCE9.
constexpr char16_t kKeptByte = 0xDC00; // a kept byte b is the character kKeptByte + b (b >= 0x80)

// The length of the valid UTF-8 sequence at p (n bytes left) and its code point; 0 when the
// bytes there are none (overlong forms and encoded surrogates included).
int utf8Sequence(const uchar* p, qsizetype n, char32_t& cp)
{
    const uchar b = p[0];
    int len = 0;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        // 0xC0, 0xC1 and lead bytes from 0xF5 up only begin overlong or out-of-range sequences, so
        // they are rejected here.
        return 0;
    }
    // A sequence cut off by the end of the bytes is invalid.
    if (n < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        // Each continuation byte must have the form 10xxxxxx.
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // E0 80 80 gives 0, below 0x800, so it is an overlong form; ED A0 80 gives 0xD800, an encoded
    // surrogate; both are rejected.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

QString DecodePathBytes(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size();) {
        if (p[i] < 0x80) {
            out.append(QChar(p[i++]));
            continue;
        }
        char32_t cp = 0;
        if (const int len = utf8Sequence(p + i, bytes.size() - i, cp)) {
            // Above the basic plane the code point needs a surrogate pair: F0 9F 92 BF is U+1F4BF,
            // stored as D83D DCBF.
            if (cp >= 0x10000) {
                out.append(QChar(QChar::highSurrogate(cp)));
                out.append(QChar(QChar::lowSurrogate(cp)));
            } else {
                out.append(QChar(char16_t(cp)));
            }
            i += len;
        } else {
            // Only this one byte is kept, and decoding resumes at the next byte: C3 41 gives
            // U+DCC3 followed by 'A'.
            out.append(QChar(char16_t(kKeptByte + p[i++])));
        }
    }
    return out;
}

bool HasKeptBytes(QStringView path)
{
    for (qsizetype i = 0; i < path.size(); ++i)
        if (KeptByteAt(path, i))
            return true;
    return false;
}

QByteArray EncodePath(const QString& path)
{
    // Without kept bytes, the path takes Qt's usual file-name encoding.
    if (!HasKeptBytes(path))
        return QFile::encodeName(path);
    QByteArray out;
    // Three bytes per UTF-16 unit is the most UTF-8 needs.
    out.reserve(path.size() * 3);
    qsizetype run = 0; // start of the text not yet encoded
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (KeptByteAt(path, i)) {
            out += QStringView(path).mid(run, i - run).toUtf8();
            // U+DCE9 minus 0xDC00 writes the raw byte 0xE9.
            out += char(path[i].unicode() - kKeptByte);
            run = i + 1;
        }
    }
    out += QStringView(path).mid(run).toUtf8();
    return out;
}

QString ShownPathName(const QString& name)
{
    if (!HasKeptBytes(name))
        return name;
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (KeptByteAt(name, i))
            shown[i] = QChar(char16_t(name[i].unicode() - kKeptByte));
    return shown;
}

QString EditedPathName(const QString& name, const QString& edited)
{
    const QString shown = ShownPathName(name);
    // An unchanged edit returns the original name, kept bytes intact.
    if (shown == edited)
        return name;
    // ShownPathName changes no unit's place, so a place in shown is the same in name.
    qsizetype head = 0;
    const qsizetype most = std::min(shown.size(), edited.size());
    while (head < most && shown[head] == edited[head])
        ++head;
    qsizetype tail = 0;
    // The tail is limited to what the head left, so the two never overlap. For name
    // "caf"+U+DCE9+".mp3" edited to "café2.mp3": head 4, tail 4, result name's first 4 units + "2"
    // + ".mp3".
    while (tail < most - head && shown[shown.size() - 1 - tail] == edited[edited.size() - 1 - tail])
        ++tail;
    // Never half of a character outside the basic plane.
    if (head > 0 && head < edited.size() && edited[head - 1].isHighSurrogate())
        --head;
    if (tail > 0 && tail < edited.size() && edited[edited.size() - tail].isLowSurrogate())
        --tail;
    // Nothing of name is left as shown, so the typed text is taken whole.
    if (head == 0 && tail == 0)
        return edited;
    return name.left(head) + edited.mid(head, edited.size() - head - tail) + name.right(tail);
}

bool PathExists(const QString& path)
{
    struct stat st {};
    // stat follows symbolic links.
    return !path.isEmpty() && ::stat(EncodePath(path).constData(), &st) == 0;
}

bool PathIsFile(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(EncodePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

qint64 PathFileSize(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(EncodePath(path).constData(), &st) != 0)
        return 0;
    return S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
}

bool RemovePath(const QString& path)
{
    return !path.isEmpty() && ::unlink(EncodePath(path).constData()) == 0;
}

bool RenamePath(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    const QByteArray a = EncodePath(from);
    const QByteArray b = EncodePath(to);
    // RENAME_NOREPLACE makes the rename fail with EEXIST when to exists.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the flag is not supported; any other error is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a link fails on a taken name as the rename should.
    if (::link(a.constData(), b.constData()) != 0)
        return false;
    ::unlink(a.constData());
    return true;
}

QByteArray ReadPathFile(const QString& path)
{
    QByteArray bytes;
    if (path.isEmpty())
        return bytes;
    const int fd = ::open(EncodePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        // A read error drops what was read, so the caller gets empty bytes, as for an unreadable
        // file.
        if (got < 0)
            bytes.clear();
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    ::close(fd);
    return bytes;
}
