#pragma once
// A sound server played by the test: its device list, whether it answers at all, and the
// audio its outputs received. Its outputs play on the clock seam (as the null output does),
// 10 ms at a time, and are lost when the server goes away, when their device leaves the list,
// or when the test makes their streams fail: a lost output plays nothing more, so what it had
// played when it was lost is exactly what the server received.
#include <QStringList>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "controls/audiosink.h"

class FakeSoundServer : public SoundServer {
public:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool up = true;
        QStringList devices{QStringLiteral("Speakers")};
        bool streamsFail = false;
        bool stalled = false; // outputs take nothing (their writes wait)
        qint64 received = 0;  // bytes the server played
        int opened = 0;       // outputs handed out
        int asked = 0;        // outputs asked for, handed out or not
    };

    FakeSoundServer() { setSoundServer(this); }
    ~FakeSoundServer() override { setSoundServer(nullptr); }

    // Changes the server's state; outputs waiting on it look again.
    template <class F> void change(F&& f)
    {
        {
            std::lock_guard lk(m_state->mutex);
            f(*m_state);
        }
        m_state->changed.notify_all();
    }
    void goAway() { change([](State& s) { s.up = false; }); }
    void comeBack() { change([](State& s) { s.up = true; }); }
    qint64 received() const
    {
        std::lock_guard lk(m_state->mutex);
        return m_state->received;
    }
    int opened() const
    {
        std::lock_guard lk(m_state->mutex);
        return m_state->opened;
    }
    int asked() const
    {
        std::lock_guard lk(m_state->mutex);
        return m_state->asked;
    }

    std::unique_ptr<AudioSink> openOutput() override
    {
        std::lock_guard lk(m_state->mutex);
        ++m_state->asked;
        if (!m_state->up || m_state->devices.isEmpty())
            return nullptr;
        ++m_state->opened;
        return std::make_unique<Output>(m_state, m_state->devices.first());
    }

private:
    class Output : public AudioSink {
    public:
        Output(std::shared_ptr<State> state, QString device) : m_state(std::move(state)), m_device(std::move(device)) {}
        bool start(int sampleRate, int channels) override
        {
            m_stopped = false;
            m_sliceBytes = qint64(sampleRate) / 100 * channels * 2;
            m_received = 0;
            return !lost() && m_play->start(sampleRate, channels);
        }
        qint64 write(const char* data, qint64 bytes) override
        {
            qint64 taken = 0;
            while (taken < bytes) {
                {
                    std::unique_lock lk(m_state->mutex);
                    m_state->changed.wait(lk, [&] { return !m_state->stalled || m_stopped || lostLocked(); });
                    if (m_stopped || lostLocked())
                        break;
                }
                const qint64 n = m_play->write(data + taken, std::min(bytes - taken, std::max<qint64>(m_sliceBytes, 1)));
                {
                    std::lock_guard lk(m_state->mutex);
                    if (lostLocked())
                        break; // lost while this slice played: it was not heard
                    m_state->received += n;
                    m_received += n;
                }
                taken += n;
                if (n == 0)
                    break;
            }
            return taken;
        }
        void pause(bool paused) override { m_play->pause(paused); }
        void stop() override
        {
            {
                std::lock_guard lk(m_state->mutex);
                m_stopped = true;
            }
            m_state->changed.notify_all();
            m_play->stop();
        }
        void setVolume(double) override {}
        // Once lost: what it had played by then.
        qint64 playedUs() const override
        {
            {
                std::lock_guard lk(m_state->mutex);
                if (lostLocked() && m_sliceBytes > 0)
                    return m_received * 10000 / m_sliceBytes;
            }
            return m_play->playedUs();
        }
        bool lost() const override
        {
            std::lock_guard lk(m_state->mutex);
            return lostLocked();
        }

    private:
        bool lostLocked() const { return !m_state->up || m_state->streamsFail || !m_state->devices.contains(m_device); }

        std::shared_ptr<State> m_state;
        QString m_device;
        std::unique_ptr<AudioSink> m_play = makeNullAudioSink();
        bool m_stopped = false; // under the state's mutex
        qint64 m_received = 0;  // bytes of it the server played (under the state's mutex)
        qint64 m_sliceBytes = 0; // 10 ms
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};
