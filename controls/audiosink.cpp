#include "controls/audiosink.h"

#include "controls/pulseoutput.h"
#include "platform/errors.h"
#include "platform/services.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// ---- null output ----
class NullAudioSink : public AudioSink {
public:
    bool start(int sampleRate, int channels) override
    {
        if (sampleRate <= 0 || channels <= 0)
            return false;
        std::lock_guard lk(m_mutex);
        m_clock = &Clocks();
        m_bytesPerSec = qint64(sampleRate) * channels * 2;
        m_frameBytes = channels * 2;
        m_written = 0;
        m_baseUs = 0;
        m_baseMs = m_clock->monotonicMs();
        m_paused = false;
        m_stopped = false;
        return true;
    }

    qint64 write(const char*, qint64 bytes) override
    {
        std::unique_lock lk(m_mutex);
        if (m_stopped || m_bytesPerSec == 0 || bytes <= 0)
            return 0;
        m_written += bytes;
        const qint64 target = writtenUs();
        for (;;) {
            if (m_stopped)
                return takenAtStop(bytes);
            if (m_paused) {
                m_cv.wait(lk, [&] { return !m_paused || m_stopped; });
                continue;
            }
            const qint64 deadline = m_baseMs + (target - m_baseUs + 999) / 1000;
            if (m_clock->monotonicMs() >= deadline)
                return bytes;
            Clock* clock = m_clock;
            lk.unlock();
            clock->sleepUntilMsOr(deadline, [this] { return m_paused.load() || m_stopped.load(); });
            lk.lock();
        }
    }

    void pause(bool paused) override
    {
        {
            std::lock_guard lk(m_mutex);
            if (!m_clock || m_stopped)
                return;
            if (paused && !m_paused) {
                m_baseUs = playedLocked();
                m_paused = true;
            } else if (!paused && m_paused) {
                m_baseMs = m_clock->monotonicMs();
                m_paused = false;
            }
        }
        wake();
    }

    void stop() override
    {
        {
            std::lock_guard lk(m_mutex);
            if (m_clock && !m_stopped)
                m_baseUs = playedLocked();
            m_stopped = true;
        }
        wake();
    }

    void setVolume(double) override {}

    qint64 playedUs() const override
    {
        std::lock_guard lk(m_mutex);
        if (!m_clock)
            return 0;
        return m_stopped ? m_baseUs : playedLocked();
    }

private:
    // A write stopped part-way has taken what the clock had passed of it.
    qint64 takenAtStop(qint64 bytes)
    {
        const qint64 frame = m_frameBytes;
        const qint64 playedBytes = m_baseUs * m_bytesPerSec / 1000000 / frame * frame;
        const qint64 before = m_written - bytes;
        const qint64 taken = std::clamp<qint64>(playedBytes - before, 0, bytes);
        m_written = before + taken;
        return taken;
    }
    qint64 writtenUs() const { return m_bytesPerSec ? m_written * 1000000 / m_bytesPerSec : 0; }
    qint64 rawPlayedUs() const
    {
        if (m_paused || m_stopped)
            return m_baseUs;
        return m_baseUs + (m_clock->monotonicMs() - m_baseMs) * 1000;
    }
    qint64 playedLocked() const { return std::min(rawPlayedUs(), writtenUs()); }
    void wake()
    {
        m_cv.notify_all();
        if (m_clock)
            m_clock->wakeSleepers();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    Clock* m_clock = nullptr;
    qint64 m_bytesPerSec = 0;
    int m_frameBytes = 4;
    qint64 m_written = 0; // bytes
    qint64 m_baseUs = 0;  // position when counting (re)started at m_baseMs
    qint64 m_baseMs = 0;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stopped{false};
};

// ---- lost-output guard ----
constexpr qint64 kWatchMs = 250;  // the guard asks the output whether it is lost so often
constexpr qint64 kRetryMs = 1000; // and, while the song plays silently, tries the server again so often
// Right after an output is lost the song holds where it was heard to while the server is asked
// again at once and then this often (a stream the server ended, a server restarting), for so
// long at most; a new output on its way is looked at this often meanwhile.
constexpr qint64 kHoldMs = 5000;
constexpr qint64 kHoldRetryMs = 50;
constexpr qint64 kHoldWatchMs = 10;
// The last of the song the writer gave is kept so long, so that what a lost output still held
// unheard (a few hundred ms) plays on the output that takes over.
constexpr qint64 kKeptMs = 2000;

class GuardedAudioSink : public AudioSink {
public:
    explicit GuardedAudioSink(std::unique_ptr<AudioSink> inner) : m_inner(std::move(inner)) {}
    ~GuardedAudioSink() override { endWatch(); }

    bool start(int sampleRate, int channels) override
    {
        endWatch();
        if (sampleRate <= 0 || channels <= 0)
            return false;
        std::shared_ptr<AudioSink> inner;
        {
            std::lock_guard lk(m_mutex);
            m_failed = false;
            m_stopped = false;
            m_paused = false;
            m_holding = false;
            m_fallback.reset();
            m_candidate.reset();
            m_rate = sampleRate;
            m_frameBytes = channels * 2;
            m_channels = channels;
            m_kept.assign(size_t(bytesOf(kKeptMs * 1000)), 0);
            m_taken = m_fed = m_outStart = 0;
            ++m_gen;
            inner = m_inner;
        }
        // An output that cannot start (its server went away meanwhile), or none at all, plays
        // as the null one until the server is found again.
        if (!inner || !inner->start(sampleRate, channels))
            failOver(inner.get(), false);
        {
            std::lock_guard lk(m_tellMutex);
            m_told = SoundReach::Unknown;
        }
        tellReach(); // an output that could not start plays silently from here
        m_quit = false;
        m_watch = std::thread([this] { watch(); });
        return true;
    }

    qint64 write(const char* data, qint64 bytes) override
    {
        qint64 taken = 0;
        while (taken < bytes && !m_stopped) {
            const Out o = current();
            if (!o.sink)
                break;
            if (catchUp(o)) {
                const qint64 n = o.sink->write(data + taken, bytes - taken);
                keep(data + taken, n, o.gen);
                taken += n;
                if (taken == bytes)
                    break;
            }
            if (!goesOn(o))
                break;
        }
        return taken;
    }

    void pause(bool paused) override
    {
        std::lock_guard lk(m_mutex);
        m_paused = paused;
        if (m_inner)
            m_inner->pause(paused);
        if (m_fallback)
            m_fallback->pause(paused);
    }

    void stop() override
    {
        std::shared_ptr<AudioSink> inner, fb;
        {
            std::lock_guard lk(m_mutex);
            m_stopped = true;
            inner = m_inner;
            fb = m_fallback;
        }
        if (inner)
            inner->stop();
        if (fb)
            fb->stop();
        Clocks().wakeSleepers(); // a writer waiting for the server to answer again
    }

    void setVolume(double v) override
    {
        std::lock_guard lk(m_mutex);
        m_volume = v;
        if (m_inner)
            m_inner->setVolume(v);
    }

    qint64 playedUs() const override
    {
        std::lock_guard lk(m_mutex);
        const AudioSink* out = m_failed ? m_fallback.get() : m_inner.get();
        return usOf(m_outStart) + (out ? out->playedUs() : 0);
    }

    SoundReach reach() const override
    {
        std::shared_ptr<AudioSink> inner;
        {
            std::lock_guard lk(m_mutex);
            if (m_failed)
                return m_holding ? SoundReach::Unknown : SoundReach::Silent;
            inner = m_inner;
        }
        return inner && !inner->connecting() && !inner->lost() ? SoundReach::Server : SoundReach::Unknown;
    }

    void setReachListener(std::function<void(SoundReach)> told) override
    {
        std::lock_guard lk(m_tellMutex);
        m_listener = std::move(told);
    }

    void drain() override
    {
        while (!m_stopped) {
            const Out o = current();
            if (!o.sink)
                return;
            if (catchUp(o)) {
                o.sink->drain();
                if (o.failed || (!o.sink->lost() && !replaced(o)))
                    return;
            }
            if (!goesOn(o))
                return;
        }
    }

private:
    // The output the writer uses, and which one it is (a new number for every output taking over).
    struct Out {
        std::shared_ptr<AudioSink> sink;
        bool failed; // the null output, the device output having been lost
        quint64 gen;
    };

    // The output the writer uses now (the null one once the device output failed). Right
    // after a loss it first waits (a few seconds at most) for the server to answer again.
    Out current()
    {
        if (m_holding && Clocks().sleepUntilMsOr(m_holdUntilMs, [this] { return !m_holding || m_stopped; }))
            m_holding = false;
        std::lock_guard lk(m_mutex);
        if (!m_failed)
            return {m_inner, false, m_gen};
        if (!m_fallback) {
            m_fallback = makeNullAudioSink();
            m_fallback->start(m_rate, m_channels);
            if (m_paused)
                m_fallback->pause(true);
            if (m_stopped)
                m_fallback->stop();
        }
        return {m_fallback, true, m_gen};
    }

    bool replaced(const Out& o) const
    {
        std::lock_guard lk(m_mutex);
        return o.gen != m_gen;
    }

    // After o took less than it was given: whether the writer goes on, o being lost (it is
    // given up) or replaced meanwhile, rather than stopped.
    bool goesOn(const Out& o)
    {
        if (m_stopped)
            return false;
        if (!o.failed) {
            if (!o.sink->lost() && !replaced(o))
                return false; // stopped
            failOver(o.sink.get(), true);
            return true;
        }
        return replaced(o); // the null output stopped; else the server came back meanwhile
    }

    // Gives o what of the song it lacks: what the output before it took but did not play.
    // false when o took less (stopped, lost or replaced meanwhile).
    bool catchUp(const Out& o)
    {
        std::vector<char> owed;
        for (;;) {
            {
                std::lock_guard lk(m_mutex);
                if (o.gen != m_gen)
                    return false;
                if (m_fed > m_taken) {
                    // The output before played a little more than the writer had handed over.
                    m_outStart -= m_fed - m_taken;
                    m_fed = m_taken;
                }
                if (m_fed == m_taken)
                    return true;
                owed.resize(size_t(m_taken - m_fed));
                const size_t size = m_kept.size();
                for (size_t i = 0, at = size_t(m_fed) % size; i < owed.size();) {
                    const size_t n = std::min(owed.size() - i, size - at);
                    std::memcpy(owed.data() + i, m_kept.data() + at, n);
                    i += n;
                    at = 0;
                }
            }
            const qint64 n = o.sink->write(owed.data(), qint64(owed.size()));
            {
                std::lock_guard lk(m_mutex);
                if (o.gen == m_gen)
                    m_fed += n;
            }
            if (n < qint64(owed.size()))
                return false;
        }
    }

    // Keeps the n bytes the writer handed to the output numbered gen.
    void keep(const char* data, qint64 n, quint64 gen)
    {
        std::lock_guard lk(m_mutex);
        const qint64 size = qint64(m_kept.size());
        if (size > 0) {
            const qint64 skip = std::max<qint64>(n - size, 0);
            for (qint64 i = skip, at = (m_taken + skip) % size; i < n;) {
                const qint64 part = std::min(n - i, size - at);
                std::memcpy(m_kept.data() + at, data + i, size_t(part));
                i += part;
                at = 0;
            }
        }
        m_taken += n;
        if (gen == m_gen)
            m_fed += n;
    }

    // m_mutex held: the output taking over starts where the song was heard to, and is given
    // the rest of what the writer handed over first (as far as it was kept).
    void switchAt(qint64 heardBytes)
    {
        m_outStart = m_fed = std::max({heardBytes, m_outStart, m_taken - qint64(m_kept.size())});
        ++m_gen;
    }

    qint64 bytesOf(qint64 us) const { return us * m_rate / 1'000'000 * m_frameBytes; }
    qint64 usOf(qint64 bytes) const { return m_rate ? bytes / m_frameBytes * 1'000'000 / m_rate : 0; }

    // Asks the output a few times a second whether it is lost, so a writer blocked on a
    // lost output goes on at once; once it is lost, tries the server again now and then.
    void watch()
    {
        Clock& clock = Clocks();
        for (;;) {
            const qint64 tick = m_holding ? kHoldWatchMs : kWatchMs;
            clock.sleepUntilMsOr(clock.monotonicMs() + tick, [this] { return m_quit || m_kick; });
            if (m_quit)
                return;
            m_kick = false;
            if (m_holding && clock.monotonicMs() >= m_holdUntilMs)
                endHold(); // no server answered in time: the song goes on on the null output
            if (m_stopped)
                continue;
            tellReach();
            std::shared_ptr<AudioSink> inner;
            {
                std::lock_guard lk(m_mutex);
                inner = m_inner;
            }
            if (!m_failed) {
                if (inner && inner->lost())
                    failOver(inner.get(), true);
                continue;
            }
            retry(clock.monotonicMs());
        }
    }

    // Watch thread: a new output of the server is started beside the null one; once it is
    // connected, the rest of the song goes to it.
    void retry(qint64 nowMs)
    {
        if (!m_candidate) {
            if (nowMs < m_nextTryMs)
                return;
            m_nextTryMs = nowMs + (m_holding ? kHoldRetryMs : kRetryMs);
            std::unique_ptr<AudioSink> out = SoundServers().openOutput();
            if (out) {
                {
                    std::lock_guard lk(m_mutex);
                    out->setVolume(m_volume);
                }
                if (out->start(m_rate, m_channels))
                    m_candidate = std::move(out);
            }
        }
        if (m_candidate && m_candidate->lost())
            m_candidate.reset();
        if (m_candidate && !m_candidate->connecting())
            takeOver();
    }

    void takeOver()
    {
        std::shared_ptr<AudioSink> fb;
        {
            std::lock_guard lk(m_mutex);
            if (m_stopped)
                return;
            if (m_paused)
                m_candidate->pause(true);
            fb = m_fallback;
            switchAt(m_outStart + bytesOf(fb ? fb->playedUs() : 0));
            m_inner = std::move(m_candidate);
            m_fallback.reset();
            m_failed = false;
        }
        // A writer waiting in the null output, or for the server, comes back and writes to the new output.
        if (fb)
            fb->stop();
        endHold();
        tellReach();
    }

    // Tells the listener where the sound goes, when that changed to a place it can name.
    void tellReach()
    {
        std::lock_guard lk(m_tellMutex);
        const SoundReach now = reach();
        if (now == SoundReach::Unknown || now == m_told)
            return;
        m_told = now;
        if (m_listener)
            m_listener(now);
    }

    void endHold()
    {
        if (m_holding.exchange(false))
            Clocks().wakeSleepers();
    }

    // Gives the output `lost` up (unless another took its place meanwhile): it is stopped (a
    // blocked write returns with what it took) and the rest goes to the null output. The time
    // runs on from what was heard, and what the lost output held unheard is given to the output
    // that follows. With hold the server is asked again at once and often, and the writer waits
    // for it a few seconds at most, so a stream the server ended, or a server restarted, loses
    // no sound.
    void failOver(const AudioSink* lost, bool hold)
    {
        std::shared_ptr<AudioSink> inner;
        {
            std::lock_guard lk(m_mutex);
            if (m_failed || m_inner.get() != lost)
                return;
            inner = m_inner;
        }
        const qint64 heard = inner ? inner->playedUs() : 0;
        {
            std::lock_guard lk(m_mutex);
            if (m_failed || m_inner.get() != lost)
                return;
            switchAt(m_outStart + bytesOf(heard));
            m_failed = true;
            m_nextTryMs = 0;
            if (hold && inner) {
                m_holdUntilMs = Clocks().monotonicMs() + kHoldMs;
                m_holding = true;
                m_kick = true;
            }
        }
        if (inner)
            inner->stop();
        Clocks().wakeSleepers();
    }

    void endWatch()
    {
        m_quit = true;
        Clocks().wakeSleepers();
        if (m_watch.joinable())
            m_watch.join();
        m_candidate.reset();
    }

    std::thread m_watch;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_kick{false}; // the watch thread looks at once
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_holding{false}; // the song holds while the server is asked to answer again
    std::atomic<qint64> m_holdUntilMs{0};
    mutable std::mutex m_mutex;
    // Under m_mutex:
    std::shared_ptr<AudioSink> m_inner;
    std::shared_ptr<AudioSink> m_fallback;
    bool m_paused = false;
    double m_volume = 1.0;
    int m_rate = 0;
    int m_channels = 0;
    int m_frameBytes = 4;
    // The song in bytes from start(): what the writer handed over (the last kKeptMs of it
    // kept, a ring at offset % size), where the output in use started, and how far it got it.
    std::vector<char> m_kept;
    qint64 m_taken = 0;
    qint64 m_outStart = 0;
    qint64 m_fed = 0;
    quint64 m_gen = 0; // counts the outputs that took over
    // Under m_tellMutex (taken before m_mutex): who is told where the sound goes, and what it was told last.
    std::mutex m_tellMutex;
    std::function<void(SoundReach)> m_listener;
    SoundReach m_told = SoundReach::Unknown;
    // The watch thread's own:
    std::unique_ptr<AudioSink> m_candidate;
    std::atomic<qint64> m_nextTryMs{0}; // set anew by a loss
};

AudioSinkFactory g_factory = nullptr;
SoundServer* g_server = nullptr;

// The error number the record of an outage carries: the runtime's "Device unavailable".
constexpr long kDeviceUnavailable = 68;

SoundOutage& programOutage()
{
    static auto& outage = *new SoundOutage;
    return outage;
}

} // namespace

bool SoundOutage::report(SoundReach reach)
{
    if (reach == SoundReach::Unknown)
        return false;
    const bool begins = reach == SoundReach::Silent && !m_out;
    m_out = reach == SoundReach::Silent;
    return begins;
}

QString NoSoundOutputText()
{
    return QStringLiteral("No Sound Output: The Sound Server Can Not Be Reached. Playing On Silently.");
}

void TellSoundReach(SoundReach reach, const QString& source)
{
    if (programOutage().report(reach))
        WriteErrorLog(QStringLiteral("AudioSink"), QStringLiteral("TellSoundReach"), kDeviceUnavailable,
                      NoSoundOutputText(), source);
}

void ForgetSoundOutage() { programOutage() = SoundOutage(); }

std::unique_ptr<AudioSink> makeNullAudioSink() { return std::make_unique<NullAudioSink>(); }

SoundServer& SoundServers() { return g_server ? *g_server : machineSoundServer(); }

void setSoundServer(SoundServer* server) { g_server = server; }

std::unique_ptr<AudioSink> makeDeviceAudioSink()
{
    std::unique_ptr<AudioSink> out = SoundServers().openOutput();
    return out ? makeGuardedAudioSink(std::move(out)) : nullptr;
}

std::unique_ptr<AudioSink> makeGuardedAudioSink(std::unique_ptr<AudioSink> inner)
{
    return std::make_unique<GuardedAudioSink>(std::move(inner));
}

std::unique_ptr<AudioSink> makeAudioSink()
{
    if (g_factory)
        return g_factory();
    // With no server now, the guard starts on the null output and looks for it again.
    return makeGuardedAudioSink(SoundServers().openOutput());
}

void setAudioSinkFactory(AudioSinkFactory f) { g_factory = f; }
