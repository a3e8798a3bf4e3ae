#pragma once
// A libmpg123 decoder handle reading its file through a buffered stream: libmpg123's own
// reader makes two system calls per frame, which costs more than a whole scan's parsing.
#include <QFile>

#include "controls/mp3stream.h"
#include "platform/pathbytes.h"
#include <QString>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mpg123.h>
#include <mutex>

struct Mpg123 {
    mpg123_handle* h = nullptr;
    FILE* file = nullptr;
    const std::atomic<bool>* cancel = nullptr; // once set, reading fails
    std::unique_ptr<MpegFrameGate> gate;        // when set, the stream the decoder is given
    Mpg123()
    {
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        h = mpg123_new(nullptr, nullptr);
        if (h) {
            mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
            mpg123_replace_reader_handle(h, &readCb, &seekCb, nullptr);
        }
    }
    ~Mpg123()
    {
        if (h) {
            mpg123_close(h);
            mpg123_delete(h);
        }
        if (file)
            std::fclose(file);
    }
    Mpg123(const Mpg123&) = delete;
    Mpg123& operator=(const Mpg123&) = delete;

    // gateFor, when given, makes the gate the decoder is given the stream through, from the
    // open file's descriptor.
    bool open(const QString& path, const std::function<std::unique_ptr<MpegFrameGate>(int fd)>& gateFor = {})
    {
        if (!h)
            return false;
        file = std::fopen(EncodePath(path).constData(), "rb");
        if (!file)
            return false;
        // With a buffer of its own: without one, glibc ignores the size and reads 4 KB at a time.
        std::setvbuf(file, m_buffer.get(), _IOFBF, kBufferBytes);
        if (gateFor) {
            gate = gateFor(fileno(file));
            // The gate's stream is read on, never sought: libmpg123 keeps what it reads ahead
            // (a free-format frame's length is found from the next header) to go back in it.
            mpg123_param(h, MPG123_ADD_FLAGS, MPG123_SEEKBUFFER, 0);
        }
        return mpg123_open_handle(h, this) == MPG123_OK;
    }

private:
    static constexpr size_t kBufferBytes = 64 * 1024;
    std::unique_ptr<char[]> m_buffer{new char[kBufferBytes]};
    static mpg123_ssize_t readCb(void* self, void* buf, size_t n)
    {
        auto* m = static_cast<Mpg123*>(self);
        if (m->cancel && *m->cancel)
            return -1;
        if (m->gate)
            return static_cast<mpg123_ssize_t>(m->gate->read(static_cast<char*>(buf), qint64(n)));
        const size_t got = std::fread(buf, 1, n, m->file);
        return got == 0 && std::ferror(m->file) ? -1 : static_cast<mpg123_ssize_t>(got);
    }
    static off_t seekCb(void* self, off_t offset, int whence)
    {
        auto* m = static_cast<Mpg123*>(self);
        if (m->gate) // a stream read through a gate is read on, never sought
            return -1;
        if (fseeko(m->file, offset, whence) != 0)
            return -1;
        return ftello(m->file);
    }
};
