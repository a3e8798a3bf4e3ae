#include "controls/wavfileout.h"
#include "platform/pathbytes.h"

#include <QFile>
#include <mutex>
#include <sndfile.h>

namespace {

class SndWavFileOut : public WavFileOut {
public:
    explicit SndWavFileOut(SNDFILE* file) : m_file(file) {}
    ~SndWavFileOut() override { sf_close(m_file); }
    bool write(const short* samples, qint64 items) override
    {
        return sf_write_short(m_file, samples, sf_count_t(items)) == sf_count_t(items);
    }

private:
    SNDFILE* m_file;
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

std::unique_ptr<WavFileOut> openRealWavFileOut(const QString& path)
{
    SF_INFO si{};
    si.samplerate = 44100;
    si.channels = 2;
    si.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(EncodePath(path).constData(), SFM_WRITE, &si);
    if (!file)
        return nullptr;
    return std::make_unique<SndWavFileOut>(file);
}
