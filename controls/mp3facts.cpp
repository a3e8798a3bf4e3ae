// What Open and a listing read of an MP3 file: its tags and its length, from one read-only
// open that reads the head of the file (ID3v2 tag, first frames, header frame) and its tail
// (ID3v1 and APE tags) once each. TagLib parses the tags from those bytes.
#include "controls/mp3facts.h"
#include "platform/pathbytes.h"
#include "controls/mp3stream.h"
#include "controls/mpg123file.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfile.h>

namespace {

constexpr qint64 kHeadBytes = 64 * 1024;      // first read: a usual tag and the first frames
constexpr qint64 kAudioHeadBytes = 32 * 1024; // of the stream after the tag
constexpr qint64 kTailBytes = 16 * 1024;      // ID3v1, APE and the last frames
// Of a tag read whole (an APE tag, an ID3v2 tag unsynchronised as a whole) no more is read.
constexpr qint64 kMostTagBytes = 1024 * 1024;
// Tags that follow the first are passed over (as the decoder passes them over) while they
// end within this many bytes after it.
constexpr qint64 kMostFollowingTagBytes = 1024 * 1024;
// A frame walk reads this many bytes of the stream at most; past them the rest is reckoned
// from the frames walked, and a play counts them exactly once its sound started.
constexpr qint64 kWalkBytes = 4 * 1024 * 1024;
// A free-format frame is no longer than this (as the decoder reads them).
constexpr int kMostFreeFrameBytes = 3456;
// The decoder gives a stream up where this many bytes hold no frame.
constexpr qint64 kMostLostBytes = 64 * 1024;

// ---- frame headers ----

constexpr int kKbps[2][3][16] = {
    // MPEG-1: layer I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1}},
    // MPEG-2 and 2.5
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1}},
};
constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

int frameBytes(int version, int layer, int kbps, int rate, int padding)
{
    if (layer == 1)
        return (12 * kbps * 1000 / rate + padding) * 4;
    const int per = layer == 3 && version != 1 ? 72 : 144;
    return per * kbps * 1000 / rate + padding;
}

bool sameKind(const MpegFrameHeader& a, const MpegFrameHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate;
}

// The most bytes a frame of this kind takes: its highest bit rate, padded.
int mostFrameBytes(const MpegFrameHeader& h)
{
    return frameBytes(h.version, h.layer, kKbps[h.version == 1 ? 0 : 1][h.layer - 1][14], h.rate, 1);
}

// The fewest: the lowest bit rate of the kind (32 kbit/s for MPEG-1, 8 for MPEG-2 and 2.5).
int fewestFrameBytes(const MpegFrameHeader& h)
{
    return std::max(1, frameBytes(h.version, h.layer, h.version == 1 ? 32 : 8, h.rate, 0));
}

// ---- reading the file ----

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// n bytes from offset at (fewer at the end of the file or on an error).
QByteArray readAt(int fd, qint64 at, qint64 n)
{
    QByteArray b;
    if (n <= 0)
        return b;
    b.resize(n);
    qint64 got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, b.data() + got, size_t(n - got), off_t(at + got));
        if (r <= 0)
            break;
        got += r;
    }
    b.truncate(got);
    return b;
}

// ---- tags ----

// A TagLib file over bytes already read, so that the tag classes parse from memory.
class BytesFile : public TagLib::File {
public:
    explicit BytesFile(const QByteArray& bytes)
        : BytesFile(new TagLib::ByteVectorStream(TagLib::ByteVector(bytes.constData(), uint(bytes.size()))))
    {
    }
    ~BytesFile() override { delete m_stream; }
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }

private:
    explicit BytesFile(TagLib::ByteVectorStream* stream) : TagLib::File(stream), m_stream(stream) {}
    TagLib::ByteVectorStream* m_stream;
};

quint32 syncSafe(const char* p)
{
    return (quint32(uchar(p[0]) & 0x7F) << 21) | (quint32(uchar(p[1]) & 0x7F) << 14) |
           (quint32(uchar(p[2]) & 0x7F) << 7) | (quint32(uchar(p[3]) & 0x7F));
}
quint32 bigEndian(const char* p)
{
    return (quint32(uchar(p[0])) << 24) | (quint32(uchar(p[1])) << 16) | (quint32(uchar(p[2])) << 8) | uchar(p[3]);
}

// The whole size of the ID3v2 tag at p (n bytes readable there; header and footer
// included); 0 for none.
qint64 id3v2Size(const char* p, qsizetype n)
{
    if (n < 10 || std::memcmp(p, "ID3", 3) != 0 || uchar(p[3]) == 0xFF || uchar(p[4]) == 0xFF)
        return 0;
    for (int i = 6; i < 10; ++i)
        if (uchar(p[i]) >= 0x80)
            return 0;
    const qint64 size = syncSafe(p + 6);
    if (size == 0)
        return 0;
    return 10 + size + (uchar(p[3]) >= 4 && (uchar(p[5]) & 0x10) ? 10 : 0);
}
qint64 id3v2Size(const QByteArray& b) { return id3v2Size(b.constData(), b.size()); }

bool isFrameId(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9')))
            return false;
    return true;
}

// Bytes with the unsynchronisation undone: each 0xFF 0x00 read as 0xFF.
QByteArray resynchronised(const char* p, qsizetype n)
{
    QByteArray out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        out.append(p[i]);
        if (uchar(p[i]) == 0xFF && i + 1 < n && p[i + 1] == 0)
            ++i;
    }
    return out;
}

// The bytes of a tag, read from the file in windows as a walk over its frames asks for them:
// the head already read first, then a window at a time.
class TagSource {
public:
    // head: the file's first bytes (or the whole tag, decoded); fd -1 reads nothing more.
    TagSource(int fd, const QByteArray* head, qint64 end) : m_fd(fd), m_head(*head), m_end(end) {}
    // n bytes at pos, or nullptr when they pass the tag's end.
    const char* at(qint64 pos, qint64 n)
    {
        if (pos < 0 || n < 0 || pos + n > m_end)
            return nullptr;
        if (pos + n <= m_head.size())
            return m_head.constData() + pos;
        if (pos < m_bufAt || pos + n > m_bufAt + m_buf.size()) {
            if (m_fd < 0)
                return nullptr;
            m_bufAt = pos;
            m_buf = readAt(m_fd, pos, std::min(m_end - pos, std::max(kWindow, n)));
            if (m_buf.size() < n)
                return nullptr;
        }
        return m_buf.constData() + (pos - m_bufAt);
    }
    qint64 end() const { return m_end; }

private:
    static constexpr qint64 kWindow = 64 * 1024;
    int m_fd;
    const QByteArray& m_head;
    qint64 m_end;
    QByteArray m_buf;
    qint64 m_bufAt = 0;
};

// The bytes of a tag text frame the lists read: enough for the longest text kept
// (kTagTextChars of UTF-16 or UTF-8) and a comment's description before it.
constexpr qint64 kTextFrameBytes = 4 * kTagTextChars + 1024;
// The packed bytes of a compressed text frame that are inflated at most.
constexpr qint64 kPackedFrameBytes = 64 * 1024;
// The frames kept of one tag take this many bytes at most.
constexpr qint64 kKeptFramesBytes = 256 * 1024;

// Inflates packed up to `most` bytes of output; empty when it holds no zlib stream.
QByteArray inflated(const QByteArray& packed, qint64 most)
{
    QByteArray out(most, Qt::Uninitialized);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int r = inflate(&z, Z_SYNC_FLUSH);
    const qsizetype got = out.size() - qsizetype(z.avail_out);
    inflateEnd(&z);
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
        return {};
    out.truncate(got);
    return out;
}

// How many of the n bytes of a text frame's body to keep, at most kTextFrameBytes, cut after a
// whole character (TagLib reads no text that ends inside one). body[0] is the encoding; a
// comment's text follows its language.
qint64 keptTextBytes(const char* body, qint64 n, bool comment)
{
    if (n <= kTextFrameBytes)
        return n;
    const auto* b = reinterpret_cast<const uchar*>(body);
    const qint64 textAt = comment ? 4 : 1;
    qint64 cut = kTextFrameBytes;
    if (b[0] == 1 || b[0] == 2) { // UTF-16: whole units, and no pair cut in two
        cut -= (cut - textAt) % 2;
        const bool little = b[0] == 1 && b[textAt] == 0xFF && b[textAt + 1] == 0xFE;
        const uchar high = little ? b[cut - 1] : b[cut - 2];
        if (high >= 0xD8 && high <= 0xDB)
            cut -= 2;
    } else if (b[0] == 3) { // UTF-8: no sequence cut short
        qint64 lead = cut;
        while (lead > textAt && (b[lead - 1] & 0xC0) == 0x80)
            --lead;
        if (lead > textAt && b[lead - 1] >= 0xC0) {
            const int length = b[lead - 1] >= 0xF0 ? 4 : b[lead - 1] >= 0xE0 ? 3 : 2;
            if (cut - (lead - 1) < length)
                cut = lead - 1;
        }
    }
    return cut;
}

void putFrameSize(QByteArray& out, int version, quint32 size)
{
    if (version == 2) {
        for (int s = 16; s >= 0; s -= 8)
            out.append(char((size >> s) & 0xFF));
    } else {
        for (int i = 0; i < 4; ++i)
            out.append(char(version == 4 ? (size >> (21 - 7 * i)) & 0x7F : (size >> (24 - 8 * i)) & 0xFF));
    }
}

// The frames of the ID3v2 tag at the head of the file (tagBytes long, footer included) that
// the lists show: artist, album, comment and genre, in a tag of their own for TagLib to parse.
// The walk goes over the whole tag by its frame headers, reading only those frames' bodies
// (and no more of each than a kept text needs), so a large picture before the texts is passed
// over by its size. The extended header and the footer are left out (TagLib misreads an
// ID3v2.3 extended header's size, and a footer cuts its last frame); compressed text frames
// are inflated, no further than the text kept needs, so a frame that claims to inflate to any
// size costs no more; encrypted ones are left out. Frames are found as TagLib finds them.
QByteArray listedFrames(int fd, const QByteArray& head, qint64 tagBytes)
{
    const int version = uchar(head[3]);
    if (version < 2 || version > 4)
        return {};
    uchar flags = uchar(head[5]);
    const qint64 end = 10 + qint64(syncSafe(head.constData() + 6));
    QByteArray decoded; // a tag unsynchronised as a whole (before 2.4): its first MB, decoded
    if (version < 4 && (flags & 0x80)) {
        const qint64 whole = std::min({end, tagBytes, kMostTagBytes});
        const QByteArray raw = head.left(whole) + readAt(fd, head.size(), whole - head.size());
        decoded = raw.left(10) + resynchronised(raw.constData() + 10, raw.size() - 10);
        flags &= 0x7F;
    }
    TagSource src = decoded.isEmpty() ? TagSource(fd, &head, std::min(end, tagBytes))
                                      : TagSource(-1, &decoded, decoded.size());
    qint64 at = 10;
    if (version >= 3 && (flags & 0x40)) {
        const char* ext = src.at(at, 4);
        if (!ext)
            return {};
        at += version == 3 ? qint64(bigEndian(ext)) + 4 : qint64(syncSafe(ext));
    }
    const int headerBytes = version == 2 ? 6 : 10;
    const int idBytes = version == 2 ? 3 : 4;
    static const char* const kWanted[2][4] = {{"TP1", "TAL", "COM", "TCO"}, {"TPE1", "TALB", "COMM", "TCON"}};
    QByteArray frames;
    char h[10];
    while (const char* read = src.at(at, headerBytes)) {
        std::memcpy(h, read, size_t(headerBytes));
        if (!isFrameId(h, idBytes))
            break; // padding, or no frame: the frames end here
        qint64 size = version == 2   ? (qint64(uchar(h[3])) << 16) | (uchar(h[4]) << 8) | uchar(h[5])
                      : version == 3 ? qint64(bigEndian(h + 4))
                                     : qint64(syncSafe(h + 4));
        if (version == 4 && size > 127) {
            // Sizes written without the sync-safe coding: TagLib takes them where they lead
            // to the next frame and the coded size does not.
            const char* coded = src.at(at + 10 + size, 4);
            if (!(coded && isFrameId(coded, 4))) {
                const qint64 plain = bigEndian(h + 4);
                const char* next = src.at(at + 10 + plain, 4);
                if (next && isFrameId(next, 4))
                    size = plain;
            }
        }
        const uchar status = version == 2 ? 0 : uchar(h[9]);
        const bool lengthTold = version == 4 && (status & 0x01);
        if (size <= (lengthTold ? 4 : 0) || at + headerBytes + size > src.end())
            break; // as TagLib, the tag's frames end at one it cannot take
        const bool wanted = std::any_of(std::begin(kWanted[version == 2 ? 0 : 1]), std::end(kWanted[version == 2 ? 0 : 1]),
                                        [&](const char* id) { return std::memcmp(h, id, size_t(idBytes)) == 0; });
        const bool compressed = version == 3 ? (status & 0x80) : version == 4 && (status & 0x08);
        const bool encrypted = version == 3 ? (status & 0x40) : version == 4 && (status & 0x04);
        if (wanted && !encrypted && frames.size() < kKeptFramesBytes) {
            const QByteArray id(h, idBytes);
            const QByteArray statusBytes = version == 2 ? QByteArray() : QByteArray(h + 8, 2);
            const qint64 bodyAt = at + headerBytes;
            const bool comment = std::memcmp(h, "CO", 2) == 0;
            if (!compressed) {
                const char* body = src.at(bodyAt, std::min(size, kTextFrameBytes));
                const qint64 n = body ? keptTextBytes(body, size, comment) : 0;
                if (body) {
                    frames += id;
                    putFrameSize(frames, version, quint32(n));
                    frames += statusBytes;
                    frames.append(body, n);
                }
            } else {
                // Before the packed bytes: the inflated size (2.3), or a group byte and the
                // data length (2.4).
                const qint64 skip = version == 3 ? 4 + ((status & 0x20) ? 1 : 0) : ((status & 0x40) ? 1 : 0) + (lengthTold ? 4 : 0);
                const qint64 n = std::min(size - skip, kPackedFrameBytes);
                const char* body = n > 0 ? src.at(bodyAt + skip, n) : nullptr;
                QByteArray packed = body ? QByteArray(body, n) : QByteArray();
                if (version == 4 && (status & 0x02))
                    packed = resynchronised(packed.constData(), packed.size());
                QByteArray text = inflated(packed, kTextFrameBytes + 1);
                if (!text.isEmpty())
                    text.truncate(keptTextBytes(text.constData(), text.size(), comment));
                if (!text.isEmpty()) {
                    frames += id;
                    putFrameSize(frames, version, quint32(text.size()));
                    frames += QByteArray(2, '\0');
                    frames += text;
                }
            }
        }
        at += headerBytes + size;
    }
    QByteArray tag = head.left(5);
    tag.append(char(flags & (version == 4 ? 0x80 : 0x00)));
    putFrameSize(tag, 4, quint32(frames.size()));
    return tag + frames;
}

// The genre values a tag holds: an ID3v2 TCON frame's (TagLib reads an ID3v2.3 "(4)Eurodisco" as
// "4" and "Eurodisco"), an APE item's, or the one text of another tag; empty ones left out.
TagLib::StringList genreValues(const TagLib::Tag* tag)
{
    TagLib::StringList values;
    if (const auto* v2 = dynamic_cast<const TagLib::ID3v2::Tag*>(tag)) {
        const TagLib::ID3v2::FrameList& frames = v2->frameListMap()["TCON"];
        if (!frames.isEmpty())
            if (const auto* f = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frames.front()))
                values = f->fieldList();
    } else if (const auto* ape = dynamic_cast<const TagLib::APE::Tag*>(tag)) {
        const TagLib::APE::ItemListMap& items = ape->itemListMap();
        if (const auto it = items.find("GENRE"); it != items.end())
            values = it->second.values();
    } else {
        values.append(tag->genre());
    }
    TagLib::StringList kept;
    for (const TagLib::String& v : values)
        if (!v.isEmpty())
            kept.append(v);
    return kept;
}

// The genre number one value names: a number ("17", or "(17)" as ID3v2.3 writes it, text
// after it or not) with a name, or a genre's name; 255 for none.
int genreNamedBy(const TagLib::String& value)
{
    TagLib::String number = value;
    if (value.startsWith("(")) {
        const int close = value.find(")");
        if (close > 1)
            number = value.substr(1, unsigned(close - 1));
    }
    bool ok = false;
    const int n = number.toInt(&ok);
    if (ok && n >= 0 && n <= 254 && !TagLib::ID3v1::genre(n).isEmpty())
        return n;
    return TagLib::ID3v1::genreIndex(value);
}

QString fromTag(const TagLib::String& s) { return CutTagText(QString::fromStdString(s.to8Bit(true))); }

struct Tags {
    bool any = false;
    QString artist, album, comment;
    int16_t genre = 255;
    qint64 tailBytes = 0; // the bytes of the file the tags after the audio take
};

// The tags of a file: ID3v2 from the head, ID3v1 and APE from the tail (tailAt: where the
// tail bytes start in the file; none starts before streamAt, where the tags at the head end),
// read as TagLib's MPEG file reads them: the texts from the first tag that has them, ID3v2
// before APE before ID3v1.
Tags readTags(int fd, const QByteArray& head, qint64 id3v2, qint64 streamAt, const QByteArray& tail, qint64 tailAt,
              qint64 size)
{
    Tags t;
    std::unique_ptr<BytesFile> v2File, apeFile, v1File;
    std::unique_ptr<TagLib::ID3v2::Tag> v2;
    std::unique_ptr<TagLib::APE::Tag> ape;
    std::unique_ptr<TagLib::ID3v1::Tag> v1;
    if (id3v2 > 0) {
        const QByteArray bytes = listedFrames(fd, head, id3v2);
        if (!bytes.isEmpty()) {
            v2File = std::make_unique<BytesFile>(bytes);
            v2 = std::make_unique<TagLib::ID3v2::Tag>(v2File.get(), 0);
        }
    }
    qint64 end = size; // where the tags at the tail start
    const auto tailHas = [&](qint64 at, const char* what, int n) {
        return at >= tailAt && at + n <= tailAt + tail.size() && at >= streamAt &&
               std::memcmp(tail.constData() + (at - tailAt), what, size_t(n)) == 0;
    };
    if (tailHas(size - 128, "TAG", 3)) {
        v1File = std::make_unique<BytesFile>(tail.right(128));
        v1 = std::make_unique<TagLib::ID3v1::Tag>(v1File.get(), 0);
        end -= 128;
    }
    if (tailHas(end - 32, "APETAGEX", 8)) {
        const QByteArray footerBytes = tail.mid(end - 32 - tailAt, 32);
        const TagLib::APE::Footer footer(TagLib::ByteVector(footerBytes.constData(), 32));
        const qint64 whole = footer.completeTagSize();
        if (whole >= 32 && end - whole >= streamAt) {
            end -= whole;
            const qint64 items = footer.tagSize(); // the items and the footer
            if (items <= kMostTagBytes) {
                const qint64 from = end + whole - items;
                const QByteArray bytes =
                    from >= tailAt ? tail.mid(from - tailAt, items) : readAt(fd, from, items);
                if (bytes.size() == items) {
                    apeFile = std::make_unique<BytesFile>(bytes);
                    ape = std::make_unique<TagLib::APE::Tag>(apeFile.get(), long(items - 32));
                }
            }
        }
    }
    t.tailBytes = size - end;
    t.any = v2 || ape || v1;
    const auto first = [&](auto get) {
        for (const TagLib::Tag* tag : {static_cast<const TagLib::Tag*>(v2.get()), static_cast<const TagLib::Tag*>(ape.get()),
                                       static_cast<const TagLib::Tag*>(v1.get())})
            if (tag && !get(tag).isEmpty())
                return get(tag);
        return TagLib::String();
    };
    t.artist = fromTag(first([](const TagLib::Tag* x) { return x->artist(); }));
    t.album = fromTag(first([](const TagLib::Tag* x) { return x->album(); }));
    t.comment = fromTag(first([](const TagLib::Tag* x) { return x->comment(); }));
    t.genre = Mp3GenreOf({v2.get(), ape.get(), v1.get()});
    return t;
}

// ---- the stream ----

// Where the stream starts after the first tag, which ends at `from`: the decoder passes over
// every ID3v2 tag that follows it (a tagger that puts a new tag before the old one leaves
// two), and so does this, while they end within kMostFollowingTagBytes after `from`. bytes
// holds the file's bytes from `from` on and is left holding them from the stream's start.
qint64 passFollowingTags(int fd, qint64 from, qint64 size, QByteArray& bytes)
{
    qint64 at = from;
    qsizetype skip = 0; // bytes[skip] is the file's byte at
    for (;;) {
        const qint64 tag = id3v2Size(bytes.constData() + skip, bytes.size() - skip);
        if (tag == 0 || at + tag > size || at + tag - from > kMostFollowingTagBytes)
            break;
        at += tag;
        skip += qsizetype(std::min<qint64>(tag, bytes.size() - skip));
        // Fewer bytes left than a search for the first frame reads: read on from the tag's end.
        if (bytes.size() - skip < kAudioHeadBytes && at + (bytes.size() - skip) < size) {
            bytes = readAt(fd, at, std::min(size - at, 2 * kAudioHeadBytes));
            skip = 0;
        }
    }
    if (skip > 0)
        bytes.remove(0, skip);
    return at;
}

// The first frame in bytes (which start at file offset base) that starts before the audio
// ends: a frame followed by another of its kind, or one that ends where the audio ends. A
// free-format frame's length is only known from where the next one starts, as the decoder
// finds it: it is taken only when another of its kind follows within the longest such frame.
// -1 when there is none.
qsizetype firstFrame(const QByteArray& bytes, qint64 base, qint64 audioEnd, MpegFrameHeader& h)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = qsizetype(std::min<qint64>(bytes.size(), audioEnd - base));
    for (qsizetype i = 0; i + 4 <= n; ++i) {
        if (p[i] != 0xFF || !ParseMpegFrameHeader(p + i, h))
            continue;
        MpegFrameHeader h2;
        if (h.bytes == 0) {
            for (qsizetype j = i + fewestFrameBytes(h); j + 4 <= n && j - i <= kMostFreeFrameBytes; ++j)
                if (p[j] == 0xFF && ParseMpegFrameHeader(p + j, h2) && sameKind(h, h2) && h2.bytes == 0)
                    return i;
            continue;
        }
        const qint64 next = i + h.bytes;
        if (base + next > audioEnd)
            continue;
        if (base + next == audioEnd)
            return i;
        if (next + 4 <= n && ParseMpegFrameHeader(p + next, h2) && sameKind(h, h2))
            return i;
        if (base + next + 4 > audioEnd) // nothing after it but a few bytes
            return i;
    }
    return -1;
}

// What the encoder's header frame tells (Xing and Info by lame and others, VBRI by Fraunhofer).
struct HeaderFrame {
    bool found = false;
    bool vbr = false;    // Xing or VBRI; Info marks a constant bit rate
    qint64 frames = 0;   // 0 = no count
    qint64 bytes = -1;   // the stream's bytes from the header frame on; -1 = not told
    int delay = -1, padding = -1; // lame's encoder delay and padding, when told
};

HeaderFrame headerFrame(const uchar* f, qsizetype n, const MpegFrameHeader& h)
{
    HeaderFrame x;
    if (h.layer != 3)
        return x;
    const int side = h.version == 1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    const qsizetype at = 4 + side;
    const qsizetype len = std::min<qsizetype>(n, h.bytes);
    if (at + 8 <= len && (std::memcmp(f + at, "Xing", 4) == 0 || std::memcmp(f + at, "Info", 4) == 0)) {
        x.found = true;
        x.vbr = f[at] == 'X';
        const quint32 flags = bigEndian(reinterpret_cast<const char*>(f + at + 4));
        qsizetype q = at + 8;
        if ((flags & 1) && q + 4 <= len)
            x.frames = bigEndian(reinterpret_cast<const char*>(f + q));
        if ((flags & 2) && q + (flags & 1 ? 8 : 4) <= len)
            x.bytes = bigEndian(reinterpret_cast<const char*>(f + q + (flags & 1 ? 4 : 0)));
        q += (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
        // lame's extension: a version text, then at byte 21 the delay and padding (12 bits each).
        if (q + 24 <= len && (std::memcmp(f + q, "LAME", 4) == 0 || std::memcmp(f + q, "Lavf", 4) == 0 ||
                              std::memcmp(f + q, "Lavc", 4) == 0)) {
            x.delay = (f[q + 21] << 4) | (f[q + 22] >> 4);
            x.padding = ((f[q + 22] & 0x0F) << 8) | f[q + 23];
        }
        return x;
    }
    if (4 + 32 + 18 <= len && std::memcmp(f + 36, "VBRI", 4) == 0) {
        x.found = true;
        x.vbr = true;
        x.frames = bigEndian(reinterpret_cast<const char*>(f + 36 + 14));
    }
    return x;
}

// Whether the frames in bytes from i on (the first frames with sound) differ in bit rate;
// kbps: the first one's.
bool ratesDifferIn(const QByteArray& bytes, qsizetype i, const MpegFrameHeader& kind, int& kbps)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    kbps = -1;
    for (qsizetype at = i; at + 4 <= bytes.size();) {
        MpegFrameHeader h;
        if (!ParseMpegFrameHeader(p + at, h) || !sameKind(h, kind) || h.bytes == 0)
            break;
        if (kbps < 0)
            kbps = h.kbps;
        else if (h.kbps != kbps)
            return true;
        at += h.bytes;
    }
    if (kbps < 0)
        kbps = kind.kbps;
    return false;
}

// The last frames' header (in tail, which starts at tailAt): the first frame of the layer in
// the tail that another of its kind follows, or that ends where the audio ends. false when the
// tail holds none (the stream turned to bytes that are no frames before its end).
bool tailFrame(const QByteArray& tail, qint64 tailAt, qint64 audioEnd, const MpegFrameHeader& kind, MpegFrameHeader& h)
{
    const auto* p = reinterpret_cast<const uchar*>(tail.constData());
    const qsizetype end = qsizetype(std::min<qint64>(tail.size(), audioEnd - tailAt));
    for (qsizetype i = 0; i + 4 <= end; ++i) {
        MpegFrameHeader h2;
        if (p[i] != 0xFF || !ParseMpegFrameHeader(p + i, h) || h.layer != kind.layer || h.bytes == 0)
            continue;
        const qsizetype next = i + h.bytes;
        if (next == end || (next + 4 <= end && ParseMpegFrameHeader(p + next, h2) && sameKind(h2, h)))
            return true;
    }
    return false;
}

// Free format: the length from libmpg123 reading every frame, once its first frame decodes.
bool freeFormatLength(const QString& file, const std::atomic<bool>* cancel, qint64& frames, qint64& samples)
{
    Mpg123 m;
    m.cancel = cancel;
    if (!m.open(file))
        return false;
    off_t num = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    int r = mpg123_decode_frame(m.h, &num, &audio, &bytes);
    if (r == MPG123_NEW_FORMAT)
        r = mpg123_decode_frame(m.h, &num, &audio, &bytes);
    if (r != MPG123_OK || bytes == 0 || mpg123_scan(m.h) != MPG123_OK)
        return false;
    frames = mpg123_framelength(m.h);
    samples = mpg123_length(m.h);
    return frames > 0 && samples > 0;
}

// The frame count, length and bit rate of facts whose stream (rate, samples a frame, place,
// first rate with sound, whether the rates differ) is known, from its frames, its samples (the
// encoder's delay and padding taken off where they are known) and the samples its frames' time
// holds (frameTime; each frame counted for its own time where the rate changes).
void setLength(Mp3FileFacts& out, qint64 frames, qint64 samples, qint64 frameTime)
{
    out.frames = static_cast<int32_t>(std::min<qint64>(frames, INT32_MAX));
    out.lengthMs = static_cast<int32_t>(std::min<qint64>(samples * 1000 / out.nativeRate, INT32_MAX));
    if (!out.vbr || out.lengthMs == 0) {
        out.bitRate = out.soundKbps * 1000;
        return;
    }
    // The average of the frames with sound, their bits over the time they take, in bits a
    // second as it is (not rounded to whole kbit/s, which would give an average near 48 or
    // 64 kbit/s the rule of those constant rates). Bytes that are no audio (trailing zeros
    // or junk after a short song) can push it past the highest rate of the stream's format;
    // the frame's own rate is then the better figure.
    MpegFrameHeader first;
    MpegFrameHeaderOf(out.place.firstHeader, first);
    const double seconds = double(frameTime) / out.nativeRate;
    const qint64 bps = std::llround(double(out.place.end - out.place.at) * 8 / seconds);
    const int top = kKbps[first.version == 1 ? 0 : 1][first.layer - 1][14];
    out.bitRate = static_cast<int32_t>(bps <= top * 1000 ? bps : std::min(out.soundKbps, top) * 1000);
}

} // namespace

QString CutTagText(QString text)
{
    if (text.size() > kTagTextChars) {
        qsizetype cut = kTagTextChars;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

bool ParseMpegFrameHeader(const uchar* p, MpegFrameHeader& h)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    const int v = (p[1] >> 3) & 3, l = (p[1] >> 1) & 3, b = p[2] >> 4, r = (p[2] >> 2) & 3;
    if (v == 1 || l == 0 || b == 15 || r == 3)
        return false;
    h.version = v == 3 ? 1 : v == 2 ? 2 : 3;
    h.layer = 4 - l;
    h.kbps = kKbps[h.version == 1 ? 0 : 1][h.layer - 1][b];
    h.rate = kRates[h.version - 1][r];
    h.mono = (p[3] >> 6) == 3;
    h.spf = h.layer == 1 ? 384 : h.layer == 2 || h.version == 1 ? 1152 : 576;
    h.bytes = h.kbps ? frameBytes(h.version, h.layer, h.kbps, h.rate, (p[2] >> 1) & 1) : 0;
    return true;
}

bool MpegFrameHeaderOf(quint32 word, MpegFrameHeader& h)
{
    const uchar b[4] = {uchar(word >> 24), uchar(word >> 16), uchar(word >> 8), uchar(word)};
    return ParseMpegFrameHeader(b, h);
}

MpegFrameWalk::MpegFrameWalk(int fd, qint64 from, qint64 end, const MpegFrameHeader& kind,
                             const std::atomic<bool>* cancel)
    : m_fd(fd), m_end(end), m_kind(kind), m_part(kind), m_cancel(cancel), m_bufAt(from), m_at(from)
{
}

// Makes the bytes [at, at + n) readable at ptr(at); false past the end of the audio.
bool MpegFrameWalk::have(qint64 at, qint64 n)
{
    constexpr qint64 kChunk = 256 * 1024;
    if (at + n > m_end)
        return false;
    if (at >= m_bufAt && at + n <= m_bufAt + m_buf.size())
        return true;
    if (m_cancel && *m_cancel)
        return false;
    m_bufAt = at;
    m_buf = readAt(m_fd, at, std::min(m_end - at, std::max(kChunk, n)));
    m_bytesRead += m_buf.size();
    return m_buf.size() >= n;
}

const uchar* MpegFrameWalk::ptr(qint64 at) const
{
    return reinterpret_cast<const uchar*>(m_buf.constData() + (at - m_bufAt));
}

// A frame of the layer the stream starts with, whole before the end.
bool MpegFrameWalk::frameAt(qint64 at, MpegFrameHeader& h)
{
    return have(at, 4) && ParseMpegFrameHeader(ptr(at), h) && h.layer == m_kind.layer && h.bytes > 0 &&
           at + h.bytes <= m_end;
}

// Whether another frame of the kind of the one at `at` follows it, or the audio ends with it.
bool MpegFrameWalk::followed(qint64 at, const MpegFrameHeader& h)
{
    MpegFrameHeader next;
    return at + h.bytes == m_end || (frameAt(at + h.bytes, next) && sameKind(next, h));
}

// The whole size of an ID3v2 tag at `at`; 0 for none.
qint64 MpegFrameWalk::tagAt(qint64 at)
{
    return have(at, 10) ? id3v2Size(reinterpret_cast<const char*>(ptr(at)), 10) : 0;
}

bool MpegFrameWalk::next(qint64& at, MpegFrameHeader& h)
{
    while (have(m_at, 4)) {
        if (frameAt(m_at, h) && (sameKind(h, m_part) || followed(m_at, h))) {
            m_part = h;
            at = m_at;
            m_at += h.bytes;
            return true;
        }
        if (const qint64 tag = tagAt(m_at)) {
            m_at = std::min(m_end, m_at + tag);
            continue;
        }
        // Lost sync: on at the next frame that another of its kind follows (or the end), or at a
        // tag. As the decoder does, the stream ends where no frame is found within kMostLostBytes.
        const qint64 lost = m_at;
        for (++m_at; have(m_at, 4); ++m_at) {
            MpegFrameHeader a;
            const uchar b = *ptr(m_at);
            if ((b == 0xFF && frameAt(m_at, a) && followed(m_at, a)) || (b == 'I' && tagAt(m_at) > 0))
                break;
            if (m_at - lost >= kMostLostBytes) {
                m_lostAt = lost;
                m_at = m_end;
                break;
            }
        }
    }
    return false;
}

MpegFrameTally CountMpegFrames(int fd, qint64 from, qint64 end, const MpegFrameHeader& kind,
                               const std::atomic<bool>* cancel, qint64 mostBytes)
{
    MpegFrameTally t;
    MpegFrameWalk walk(fd, from, end, kind, cancel);
    // The frames are counted in the time they take, in frames of the first kind.
    const double kindFrameSecs = double(kind.spf) / double(kind.rate);
    double frames = 0;
    int firstKbps = -1;
    qint64 at = from;
    MpegFrameHeader h;
    for (;;) {
        if (mostBytes > 0 && walk.at() - from >= mostBytes && frames > 0) {
            // The rest at the rate of the frames walked.
            frames += frames * double(end - walk.at()) / double(walk.at() - from);
            t.reckoned = true;
            break;
        }
        if (!walk.next(at, h))
            break;
        frames += sameKind(h, kind) ? 1.0 : double(h.spf) / double(h.rate) / kindFrameSecs;
        if (firstKbps < 0)
            firstKbps = h.kbps;
        else if (h.kbps != firstKbps)
            t.ratesDiffer = true;
    }
    t.frames = std::llround(frames);
    t.samples = std::llround(frames * kind.spf);
    t.bytesRead = walk.bytesRead();
    if (cancel && *cancel)
        t.frames = -1;
    return t;
}

const char* MpegFrameWalk::bytesAt(qint64 at, qint64 n)
{
    return at >= 0 && have(at, n) ? reinterpret_cast<const char*>(ptr(at)) : nullptr;
}

MpegFrameGate::MpegFrameGate(int fd, qint64 from, qint64 end, const MpegFrameHeader& kind,
                             const std::atomic<bool>* cancel)
    : m_walk(fd, from, end, kind, cancel), m_from(from), m_end(end), m_cancel(cancel), m_frameFrom(from),
      m_frameTo(from)
{
}

// Whether the bytes from `at` to the stream's end are all zero.
bool MpegFrameGate::zerosFrom(qint64 at)
{
    constexpr qint64 kStep = 64 * 1024;
    for (; at < m_end; at += kStep) {
        const qint64 n = std::min(kStep, m_end - at);
        const char* b = m_walk.bytesAt(at, n);
        if (!b)
            return false;
        if (std::any_of(b, b + n, [](char c) { return c != 0; }))
            return false;
    }
    return true;
}

qint64 MpegFrameGate::read(char* buf, qint64 n)
{
    qint64 got = 0;
    while (got < n) {
        if (m_pos >= m_from && m_pos >= m_frameTo) {
            // On to the next frame the walk finds, past the bytes before it.
            MpegFrameHeader h;
            const bool more = !m_walked && m_walk.next(m_frameFrom, h);
            if (m_cancel && *m_cancel)
                return -1; // a walk cut short tells nothing of the stream
            if (!more) {
                if (!m_walked && m_walk.lostAt() >= 0 && !zerosFrom(m_walk.lostAt()))
                    m_damagedAt = m_walk.lostAt();
                m_walked = true;
                break;
            }
            m_frameTo = m_frameFrom + h.bytes;
            m_pos = m_frameFrom;
        }
        const qint64 k = std::min(n - got, (m_pos < m_from ? m_from : m_frameTo) - m_pos);
        const char* bytes = m_walk.bytesAt(m_pos, k);
        if (!bytes)
            return got > 0 ? got : -1;
        std::memcpy(buf + got, bytes, size_t(k));
        got += k;
        m_pos += k;
    }
    return got;
}

Mp3FileFacts CountedMp3FileFacts(const QString& file, const Mp3FileFacts& read, const std::atomic<bool>* cancel)
{
    Mp3FileFacts out;
    MpegFrameHeader kind;
    if (read.result != 0 || !MpegFrameHeaderOf(read.place.firstHeader, kind) || kind.bytes == 0)
        return out;
    const Fd fd{::open(EncodePath(file).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (fd.fd < 0)
        return out;
    const MpegFrameTally t = CountMpegFrames(fd.fd, read.place.at, read.place.end, kind, cancel);
    if (t.frames <= 0 || t.samples <= 0)
        return out;
    out = read;
    out.framesEstimated = out.walkReckoned = false;
    out.vbr = out.vbr || t.ratesDiffer;
    setLength(out, t.frames, t.samples, t.samples);
    return out;
}

QString Mp3GenreName(int16_t genre)
{
    if (genre < 0 || genre > 254)
        return {};
    return fromTag(TagLib::ID3v1::genre(genre));
}

int16_t Mp3GenreOf(std::initializer_list<const TagLib::Tag*> tags)
{
    for (const TagLib::Tag* tag : tags) {
        if (!tag)
            continue;
        const TagLib::StringList values = genreValues(tag);
        if (values.isEmpty())
            continue;
        for (const TagLib::String& v : values)
            if (const int n = genreNamedBy(v); n >= 0 && n <= 254)
                return static_cast<int16_t>(n);
        return 255;
    }
    return 255;
}

Mp3FileFacts ReadMp3FileFacts(const QString& file, const struct stat* known, const std::atomic<bool>* cancel,
                              bool countWhole)
{
    Mp3FileFacts out;
    const QByteArray name = EncodePath(file);
    struct stat own {};
    if (!known) {
        if (::stat(name.constData(), &own) != 0)
            return out;
        known = &own;
    }
    // Only plain files: a FIFO or a device is never opened.
    if (!S_ISREG(known->st_mode))
        return out;
    Fd fd{::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (fd.fd < 0)
        return out;
    out.result = 2;
    const qint64 size = known->st_size;

    // The head: the ID3v2 tag when it is a usual one, and the start of the stream. Of a larger
    // tag the texts are read by a walk over its frames.
    QByteArray head = readAt(fd.fd, 0, std::min(size, kHeadBytes));
    const qint64 id3v2 = std::min(id3v2Size(head), size);
    QByteArray audioHead; // the start of the stream, when it lies apart from the head
    const qint64 want = std::min(size, id3v2 + kAudioHeadBytes);
    if (want > head.size()) {
        if (id3v2 <= head.size())
            head += readAt(fd.fd, head.size(), want - head.size());
        else
            audioHead = readAt(fd.fd, id3v2, want - id3v2);
    }
    if (audioHead.isEmpty())
        audioHead = head.mid(id3v2);
    const qint64 streamAt = passFollowingTags(fd.fd, id3v2, size, audioHead);

    // The tail, unless the head holds it already.
    const qint64 tailAt = std::max(streamAt, size - kTailBytes);
    const QByteArray tail = size <= head.size() ? head.mid(tailAt) : readAt(fd.fd, tailAt, size - tailAt);
    const Tags tags = readTags(fd.fd, head, id3v2, streamAt, tail, tailAt, size);
    const qint64 audioEnd = size - tags.tailBytes;
    const qint64 audioBytes = std::max<qint64>(0, audioEnd - streamAt);

    MpegFrameHeader first;
    const qsizetype at = firstFrame(audioHead, streamAt, audioEnd, first);
    if (at < 0)
        return out;
    const qint64 firstAt = streamAt + at;
    qint64 frames = 0, samples = 0;
    qint64 frameTime = -1; // the samples the frames' time holds: all of their samples, unless told
    qint64 soundAt = firstAt; // the first frame with sound (after the encoder's header frame)
    bool estimated = false, vbr = false, reckoned = false;
    int audioKbps = first.kbps; // the rate of the first frame with sound
    if (first.bytes == 0) {
        if (!freeFormatLength(file, cancel, frames, samples))
            return out;
    } else {
        const auto* f = reinterpret_cast<const uchar*>(audioHead.constData() + at);
        const HeaderFrame x = headerFrame(f, audioHead.size() - at, first);
        if (x.found)
            soundAt += first.bytes;
        const bool differ = ratesDifferIn(audioHead, at + (x.found ? first.bytes : 0), first, audioKbps);
        vbr = x.vbr || differ;
        // A header's frame count is only a claim: more frames than the bytes hold at the
        // lowest bit rate of the kind, or fewer than they hold at the highest, is not believed;
        // nor is it when the header tells the stream's bytes and they are not the bytes found
        // (within a frame): songs joined after it, or a file cut short.
        const qint64 streamBytes = audioEnd - firstAt - (x.found ? first.bytes : 0);
        const bool bytesAgree = x.bytes < 0 || std::abs(x.bytes - (audioEnd - firstAt)) <= mostFrameBytes(first);
        // Nor when the tail holds no frame: the stream turned to bytes that are no frames (a
        // damaged file), and its frames are counted as the decoder finds them. Frames of another
        // rate or kind there than the first's tell songs joined after it, or a variable rate.
        MpegFrameHeader last;
        const bool tailFound = tailFrame(tail, tailAt, audioEnd, first, last);
        const bool tailDiffers = tailFound && (last.kbps != audioKbps || !sameKind(last, first));
        const bool believed = x.frames > 0 && bytesAgree && tailFound &&
                              x.frames <= std::max<qint64>(1, streamBytes / fewestFrameBytes(first)) &&
                              x.frames * mostFrameBytes(first) >= streamBytes;
        if (believed) {
            frames = x.frames;
            samples = frames * first.spf;
            if (x.delay >= 0 && samples - x.delay - x.padding > 0)
                samples -= x.delay + x.padding;
        } else if (x.found || differ || !tailFound || tailDiffers) {
            // A variable rate, or a header that lies: the frames are counted from their headers.
            const MpegFrameTally t =
                CountMpegFrames(fd.fd, soundAt, audioEnd, first, cancel, countWhole ? 0 : kWalkBytes);
            frames = t.frames;
            samples = frameTime = t.samples;
            vbr = vbr || t.ratesDiffer;
            estimated = reckoned = t.reckoned;
        } else {
            // Constant bit rate: the padding slots even the frames out to this many bytes each.
            const double bytes = double(first.spf) / 8.0 * first.kbps * 1000.0 / double(first.rate);
            frames = std::llround(double(audioBytes) / bytes);
            samples = frames * first.spf;
            estimated = true;
        }
    }
    if (frames <= 0 || samples <= 0 || (cancel && *cancel))
        return out;

    out.result = 0;
    out.nativeRate = first.rate;
    out.spf = first.spf;
    out.framesEstimated = estimated;
    out.walkReckoned = reckoned;
    out.audioBytes = audioBytes;
    out.place = {soundAt, audioEnd, bigEndian(audioHead.constData() + at)};
    out.vbr = vbr;
    out.soundKbps = audioKbps;
    setLength(out, frames, samples, frameTime >= 0 ? frameTime : frames * first.spf);
    out.hasTag = tags.any;
    out.artist = tags.artist;
    out.album = tags.album;
    out.comment = tags.comment;
    out.genre = tags.genre;
    return out;
}
