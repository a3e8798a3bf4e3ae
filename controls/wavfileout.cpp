#include "controls/wavfileout.h"
#include "platform/pathbytes.h"
#include "platform/unfinishedfile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace {

class SndWavFileOut : public WavFileOut {
public:
    SndWavFileOut(SNDFILE* file, int fd, qint64 mostDataBytes)
        : m_file(file), m_fd(fd), m_mostItems(mostDataBytes / 4 * 2)
    {
    }
    ~SndWavFileOut() override
    {
        sf_close(m_file);
        ::close(m_fd);
    }
    bool write(const short* samples, qint64 items) override
    {
        if (items > m_mostItems - m_items) {
            m_full = true;
            return false;
        }
        m_items += items;
        return sf_write_short(m_file, samples, sf_count_t(items)) == sf_count_t(items);
    }
    bool full() const override { return m_full; }

private:
    SNDFILE* m_file;
    int m_fd;
    qint64 m_mostItems; // whole stereo frames
    qint64 m_items = 0;
    bool m_full = false;
};

std::mutex g_mutex;
WavFileOutFactory g_factory;

} // namespace

void setWavFileOutFactory(WavFileOutFactory factory)
{
    const std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}

std::unique_ptr<WavFileOut> openWavFileOut(const QString& path)
{
    WavFileOutFactory factory;
    {
        const std::lock_guard lock(g_mutex);
        factory = g_factory;
    }
    return factory ? factory(path) : openRealWavFileOut(path);
}

std::unique_ptr<WavFileOut> openRealWavFileOut(const QString& path, qint64 mostDataBytes)
{
    SF_INFO si{};
    si.samplerate = 44100;
    si.channels = 2;
    si.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // A run's unfinished file is made, with its lock, by the run that names it: the writer only
    // opens it, so a file the program's end has removed is never made again by a thread that
    // still decodes.
    int flags = O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY;
    if (!IsUnfinishedFileName(QFileInfo(path).fileName()))
        flags |= O_CREAT;
    const int fd = ::open(EncodePath(path).constData(), flags, 0666);
    if (fd < 0)
        return nullptr;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &si, SF_FALSE);
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<SndWavFileOut>(file, fd, std::min(mostDataBytes, kWavMostDataBytes));
}
