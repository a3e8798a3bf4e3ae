#include "controls/wavfileout.h"
#include "platform/pathbytes.h"

#include <QFile>
#include <algorithm>
#include <mutex>
#include <sndfile.h>

namespace {

class SndWavFileOut : public WavFileOut {
public:
    SndWavFileOut(SNDFILE* file, qint64 mostDataBytes) : m_file(file), m_mostItems(mostDataBytes / 4 * 2) {}
    ~SndWavFileOut() override { sf_close(m_file); }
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
    SNDFILE* file = sf_open(EncodePath(path).constData(), SFM_WRITE, &si);
    if (!file)
        return nullptr;
    return std::make_unique<SndWavFileOut>(file, std::min(mostDataBytes, kWavMostDataBytes));
}
