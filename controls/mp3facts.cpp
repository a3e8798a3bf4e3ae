// What Open and a listing read of an MP3 file: its tags and its length, from one read-only
// open that reads the head of the file (ID3v2 tag, first frames, header frame) and its tail
// (ID3v1 and APE tags) once each. TagLib parses the tags from those bytes.
#include "controls/mp3facts.h"
#include "controls/quiettail.h"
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
// The first frame is looked for this far after the tags.
constexpr qint64 kMostLeadBytes = 1024 * 1024;

// ---- the file ----

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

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
            m_buf = ReadFileAt(m_fd, pos, std::min(m_end - pos, std::max(kWindow, n)));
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
    const qint64 end = 10 + qint64(Id3SyncSafe(head.constData() + 6));
    QByteArray decoded; // a tag unsynchronised as a whole (before 2.4): its first MB, decoded
    if (version < 4 && (flags & 0x80)) {
        const qint64 whole = std::min({end, tagBytes, kMostTagBytes});
        const QByteArray raw = head.left(whole) + ReadFileAt(fd, head.size(), whole - head.size());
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
        at += version == 3 ? qint64(BigEndianWord(ext)) + 4 : qint64(Id3SyncSafe(ext));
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
                      : version == 3 ? qint64(BigEndianWord(h + 4))
                                     : qint64(Id3SyncSafe(h + 4));
        if (version == 4 && size > 127) {
            // Sizes written without the sync-safe coding: TagLib takes them where they lead
            // to the next frame and the coded size does not.
            const char* coded = src.at(at + 10 + size, 4);
            if (!(coded && isFrameId(coded, 4))) {
                const qint64 plain = BigEndianWord(h + 4);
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
                    from >= tailAt ? tail.mid(from - tailAt, items) : ReadFileAt(fd, from, items);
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
        const qint64 tag = Id3v2TagSize(bytes.constData() + skip, bytes.size() - skip);
        if (tag == 0 || at + tag > size || at + tag - from > kMostFollowingTagBytes)
            break;
        at += tag;
        skip += qsizetype(std::min<qint64>(tag, bytes.size() - skip));
        // Fewer bytes left than a search for the first frame reads: read on from the tag's end.
        if (bytes.size() - skip < kAudioHeadBytes && at + (bytes.size() - skip) < size) {
            bytes = ReadFileAt(fd, at, std::min(size - at, 2 * kAudioHeadBytes));
            skip = 0;
        }
    }
    if (skip > 0)
        bytes.remove(0, skip);
    return at;
}

// Whether the frames in bytes from i on (the first frames with sound) differ in bit rate;
// kbps: the first one's.
bool ratesDifferIn(const QByteArray& bytes, qsizetype i, const MpegFrameHeader& kind, int& kbps)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    kbps = -1;
    for (qsizetype at = i; at + 4 <= bytes.size();) {
        MpegFrameHeader h;
        if (!ParseMpegFrameHeader(p + at, h) || !SameMpegKind(h, kind) || h.bytes == 0)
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
// the tail that another of its kind follows, or that ends where the audio ends; its place in
// tail. -1 when the tail holds none (the stream turned to bytes that are no frames before its
// end).
qsizetype tailFrame(const QByteArray& tail, qint64 tailAt, qint64 audioEnd, const MpegFrameHeader& kind,
                    MpegFrameHeader& h)
{
    const auto* p = reinterpret_cast<const uchar*>(tail.constData());
    const qsizetype end = qsizetype(std::min<qint64>(tail.size(), audioEnd - tailAt));
    for (qsizetype i = 0; i + 4 <= end; ++i) {
        MpegFrameHeader h2;
        if (p[i] != 0xFF || !ParseMpegFrameHeader(p + i, h) || h.layer != kind.layer || h.bytes == 0)
            continue;
        const qsizetype next = i + h.bytes;
        if (next == end || (next + 4 <= end && ParseMpegFrameHeader(p + next, h2) && SameMpegKind(h2, h)))
            return i;
    }
    return -1;
}

// Zeros after the sound longer than this are padding; fewer may be the last frame's own. It is
// longer than any frame (a free-format one's too).
constexpr qint64 kMostFrameBytes = 4096;
// The zeros at a file's end read at most, to find where its sound ends.
constexpr qint64 kMostZeroBytes = 64 * 1024 * 1024;

// Where a stream's sound ends, and the bytes before that end in which its last frames lie.
struct SoundEnd {
    qint64 end;
    QByteArray tail;
    qint64 tailAt;
};

// The end of the sound of the stream from streamAt to audioEnd (its kind's), the file's tail
// (read at tailAt) in hand: where the zeros and tags at the file's end begin, found once from
// its end, or where the last frame before them ends when they begin inside it. Where they are
// no longer than a frame the stream ends at audioEnd, as its last frame may end in zeros.
SoundEnd soundEndOf(int fd, qint64 size, const QByteArray& tail, qint64 tailAt, qint64 streamAt, qint64 audioEnd,
                    const MpegFrameHeader& kind)
{
    SoundEnd s{audioEnd, tail, tailAt};
    if (kind.bytes == 0)
        return s; // free format: its frames are counted by the decoder
    FileBlocks file(fd, size);
    file.hold(tail.constData(), tail.size(), tailAt);
    const qint64 quiet = std::min(audioEnd, QuietTailStart(file, streamAt, kMostZeroBytes));
    if (audioEnd - quiet <= kMostFrameBytes)
        return s;
    // The last frames lie before the padding, the last one ending inside it at most: a chain
    // of frames there, followed to its end.
    const qint64 to = std::min(audioEnd, quiet + kMostFrameBytes);
    s.tailAt = std::max(streamAt, to - kTailBytes);
    s.tail = ReadFileAt(fd, s.tailAt, to - s.tailAt);
    s.end = to;
    MpegFrameHeader h;
    qsizetype at = tailFrame(s.tail, s.tailAt, to, kind, h);
    if (at < 0)
        return s;
    const auto* p = reinterpret_cast<const uchar*>(s.tail.constData());
    while (at + 4 <= s.tail.size() && ParseMpegFrameHeader(p + at, h) && h.layer == kind.layer && h.bytes > 0 &&
           at + h.bytes <= s.tail.size())
        at += h.bytes;
    if (s.tailAt + at >= quiet)
        s.end = s.tailAt + at;
    return s;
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
    const int top = MpegTopKbps(first);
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
    QByteArray head = ReadFileAt(fd.fd, 0, std::min(size, kHeadBytes));
    // A tag header whose size runs past the file's end is no tag.
    const qint64 headTag = Id3v2TagSize(head.constData(), head.size());
    const qint64 id3v2 = headTag <= size ? headTag : 0;
    QByteArray audioHead; // the start of the stream, when it lies apart from the head
    const qint64 want = std::min(size, id3v2 + kAudioHeadBytes);
    if (want > head.size()) {
        if (id3v2 <= head.size())
            head += ReadFileAt(fd.fd, head.size(), want - head.size());
        else
            audioHead = ReadFileAt(fd.fd, id3v2, want - id3v2);
    }
    if (audioHead.isEmpty())
        audioHead = head.mid(id3v2);
    const qint64 streamAt = passFollowingTags(fd.fd, id3v2, size, audioHead);

    // The tail, unless the head holds it already.
    const qint64 tailAt = std::max(streamAt, size - kTailBytes);
    const QByteArray tail = size <= head.size() ? head.mid(tailAt) : ReadFileAt(fd.fd, tailAt, size - tailAt);
    const Tags tags = readTags(fd.fd, head, id3v2, streamAt, tail, tailAt, size);
    const qint64 audioEnd = size - tags.tailBytes;
    const qint64 audioBytes = std::max<qint64>(0, audioEnd - streamAt);

    // The first frame: the first a chain of frames starts with, as the decoders find it. The
    // stream's head is read anew from it when it lies past the bytes read.
    MpegFrameHeader first;
    qint64 firstAt = 0;
    MpegFrameWalk lead(fd.fd, streamAt, audioEnd, {}, cancel, audioHead, streamAt);
    if (!lead.first(firstAt, first, kMostLeadBytes))
        return out;
    qint64 headAt = streamAt; // where audioHead starts
    if (firstAt + kAudioHeadBytes / 2 > headAt + audioHead.size() && headAt + audioHead.size() < audioEnd) {
        audioHead = ReadFileAt(fd.fd, firstAt, kAudioHeadBytes);
        headAt = firstAt;
    }
    const qsizetype at = qsizetype(firstAt - headAt);
    // Zeros and tags after the sound are no sound: the stream is taken to where they begin.
    const SoundEnd sound = soundEndOf(fd.fd, size, tail, tailAt, streamAt, audioEnd, first);
    const qint64 soundBytes = std::max<qint64>(0, audioBytes - (audioEnd - sound.end));
    qint64 frames = 0, samples = 0;
    qint64 frameTime = -1; // the samples the frames' time holds: all of their samples, unless told
    qint64 soundAt = firstAt; // the first frame with sound (after the encoder's header frame)
    bool estimated = false, vbr = false, reckoned = false;
    int audioKbps = first.kbps; // the rate of the first frame with sound
    if (first.kbps == 0) {
        if (!freeFormatLength(file, cancel, frames, samples))
            return out;
    } else {
        const auto* f = reinterpret_cast<const uchar*>(audioHead.constData() + at);
        const MpegHeaderFrame x = ReadMpegHeaderFrame(f, audioHead.size() - at, first);
        if (x.found)
            soundAt += first.bytes;
        const bool differ = ratesDifferIn(audioHead, at + (x.found ? first.bytes : 0), first, audioKbps);
        vbr = x.vbr || differ;
        // A header's frame count is only a claim: more frames than the bytes hold at the
        // lowest bit rate of the kind, or fewer than they hold at the highest, is not believed;
        // nor is it when the header tells the stream's bytes and they are not the bytes found
        // (within a frame): songs joined after it, or a file cut short.
        const qint64 streamBytes = sound.end - firstAt - (x.found ? first.bytes : 0);
        const bool bytesAgree = x.bytes < 0 || std::abs(x.bytes - (sound.end - firstAt)) <= MostMpegFrameBytes(first);
        // Nor when the tail holds no frame: the stream turned to bytes that are no frames (a
        // damaged file), and its frames are counted as the decoder finds them. Frames of another
        // rate or kind there than the first's tell songs joined after it, or a variable rate.
        MpegFrameHeader last;
        const bool tailFound = tailFrame(sound.tail, sound.tailAt, sound.end, first, last) >= 0;
        const bool tailDiffers = tailFound && (last.kbps != audioKbps || !SameMpegKind(last, first));
        const bool believed = x.frames > 0 && bytesAgree && tailFound &&
                              x.frames <= std::max<qint64>(1, streamBytes / FewestMpegFrameBytes(first)) &&
                              x.frames * MostMpegFrameBytes(first) >= streamBytes;
        if (believed) {
            frames = x.frames;
            samples = frames * first.spf;
            if (x.delay >= 0 && samples - x.delay - x.padding > 0)
                samples -= x.delay + x.padding;
        } else if (x.found || differ || !tailFound || tailDiffers) {
            // A variable rate, or a header that lies: the frames are counted from their headers.
            const MpegFrameTally t =
                CountMpegFrames(fd.fd, soundAt, sound.end, first, cancel, countWhole ? 0 : kWalkBytes);
            frames = t.frames;
            samples = frameTime = t.samples;
            vbr = vbr || t.ratesDiffer;
            estimated = reckoned = t.reckoned;
        } else {
            // Constant bit rate: the padding slots even the frames out to this many bytes each.
            const double bytes = double(first.spf) / 8.0 * first.kbps * 1000.0 / double(first.rate);
            frames = std::llround(double(soundBytes) / bytes);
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
    out.audioBytes = audioBytes; // the play-time rule's size check weighs the file's bytes, zeros too
    out.place = {soundAt, sound.end, BigEndianWord(audioHead.constData() + at), firstAt, streamAt};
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
