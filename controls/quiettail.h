#pragma once
// Where a file's sound ends: the zero bytes and tags at its end, found once from the end. The
// WAV check and an MP3's length both stop at them.
#include <QtGlobal>

// A file's bytes read a block at a time, forward from where asked or backward to it: a walk
// over a million chunk headers, or back over a long tail, costs a few reads, not one a step.
class FileBlocks {
public:
    FileBlocks(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    FileBlocks(const FileBlocks&) = delete;
    FileBlocks& operator=(const FileBlocks&) = delete;
    int fd() const { return m_fd; }
    qint64 size() const { return m_size; }
    // The n bytes at `at` (n at most kBlock), or null where the file has not all of them. A
    // block is read from `at` on, or, backward, to end just past at + n. What was read last
    // stays valid until the next call.
    const unsigned char* bytes(qint64 at, qint64 n, bool backward = false);
    bool startsWith(qint64 at, const char* text, qint64 n, bool backward = false);
    // The bytes just before `end`, as many as the block in hand holds of them and at most most
    // (a block is read backward where it holds none): n is set to their count; null when none
    // can be read.
    const unsigned char* before(qint64 end, qint64 most, qint64& n);
    // Bytes read already (a tail read before), taken as the block in hand.
    void hold(const char* bytes, qint64 n, qint64 at);
    qint64 bytesRead() const { return m_read; }

    static constexpr qint64 kBlock = 64 * 1024;

private:
    int m_fd;
    qint64 m_size;
    qint64 m_from = 0, m_got = 0;
    qint64 m_read = 0;
    unsigned char m_block[kBlock];
};

// Where the file's no-sound tail begins (its size when there is none; never before `floor`):
// zero bytes (padding a writer left, or silence: no sound is lost either way), ID3v1 tags
// ("TAG" and its 128 bytes) and APEv2 tags (a footer "APETAGEX" telling the tag's size, a
// header before it where its flags say so), in any order and number. A hole at the file's end
// is zeros known without reading them. With mostZeroBytes (0: no bound) no more than that many
// zero bytes are read: sound is taken to end where the reading stopped.
qint64 QuietTailStart(FileBlocks& file, qint64 floor = 0, qint64 mostZeroBytes = 0);
