#include "controls/uisound.h"

#include <sndfile.h>

#include <QFile>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "controls/audiosink.h"
#include "platform/appcontext.h"
#include "platform/files.h"

namespace {
// Plays one sound at a time through the program's audio output. The samples are
// read up front; a worker thread feeds the output, which blocks while it plays. Once the
// sound has drained the worker ends the output, so no stream stays open while nothing
// plays (a sound card that suspends when idle can do so).
class SinkSoundPlayer {
public:
    ~SinkSoundPlayer() { stopCurrent(); }

    bool playAsync(const QString& path)
    {
        std::lock_guard lk(m_mutex);
        stopCurrent();
        const QString file = resolveIgnoringCase(path);
        if (file.isEmpty())
            return false;
        SF_INFO info{};
        SNDFILE* sf = sf_open(QFile::encodeName(file).constData(), SFM_READ, &info);
        if (!sf)
            return false;
        std::vector<short> samples;
        if (info.frames > 0 && info.channels > 0 && info.frames < 44100LL * 60) {
            samples.resize(static_cast<size_t>(info.frames * info.channels));
            const sf_count_t got = sf_readf_short(sf, samples.data(), info.frames);
            samples.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0) * info.channels));
        }
        sf_close(sf);
        if (samples.empty())
            return false;
        std::shared_ptr<AudioSink> sink = makeAudioSink();
        if (!sink || !sink->start(info.samplerate, info.channels))
            return false;
        {
            std::lock_guard slk(m_sinkMutex);
            m_sink = sink;
        }
        m_worker = std::thread([this, out = std::move(sink), data = std::move(samples)]() mutable {
            const char* p = reinterpret_cast<const char*>(data.data());
            qint64 left = static_cast<qint64>(data.size() * sizeof(short));
            while (left > 0 && !m_stop) {
                const qint64 chunk = std::min<qint64>(left, 8192);
                const qint64 n = out->write(p, chunk);
                if (n <= 0)
                    break;
                p += n;
                left -= n;
            }
            if (!m_stop)
                out->drain();
            // The output ends here and its stream closes (a stop in progress holds it until it is through).
            {
                std::lock_guard slk(m_sinkMutex);
                if (m_sink == out)
                    m_sink.reset();
            }
            out.reset();
        });
        return true;
    }

private:
    // m_mutex held.
    void stopCurrent()
    {
        m_stop = true;
        std::shared_ptr<AudioSink> sink;
        {
            std::lock_guard slk(m_sinkMutex);
            sink = std::move(m_sink);
        }
        if (sink)
            sink->stop();
        if (m_worker.joinable())
            m_worker.join();
        m_stop = false;
    }

    std::mutex m_mutex;
    std::mutex m_sinkMutex;
    std::shared_ptr<AudioSink> m_sink; // the output playing, until its sound has drained (under m_sinkMutex)
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
};
} // namespace

// The real window-sound player: one sound at a time through the program's audio output.
bool RealUiSound::play(const QString& path, int)
{
    static auto& player = *new SinkSoundPlayer;
    return player.playAsync(path);
}

void PlayProgramSound(const QString& fileName)
{
    sndPlaySoundA(Ctx().programFile(fileName), Snd::Async | Snd::NoDefault);
}

void PlayLauncherSound() { PlayProgramSound(QStringLiteral("Whoosh.wav")); }

namespace {
UiSound* g_sound = nullptr;
}

UiSound& UiSounds()
{
    static auto& real = *new RealUiSound;
    return g_sound ? *g_sound : real;
}
void setUiSound(UiSound* s) { g_sound = s; }

bool sndPlaySoundA(const QString& path, int flags) { return UiSounds().play(path, flags); }
