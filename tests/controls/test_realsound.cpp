// Sound through a real (private) PulseAudio daemon with a null sink, on the real clock: what
// reaches the sink, when a song ends, a server that dies and comes back, a server that hangs.
// The daemon is started by each test and must start: these tests fail without it.
#include "audiofiles.h"
#include "discimage.h"
#include "hangguard.h"
#include "pulsedaemon.h"
#include "pump.h"

#include "controls/audiosink.h"
#include "controls/mci.h"
#include "controls/mp3play.h"
#include "controls/uisound.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double kSongSeconds = 10.0;

// One player of a song: the MP3 control, or the CD device on a disc image.
class Player {
public:
    virtual ~Player() = default;
    virtual void play() = 0;
    virtual bool ended() = 0;
    virtual qint64 positionMs() = 0;
    virtual void stop() = 0;
};

class Mp3Player : public Player {
public:
    explicit Mp3Player(const QString& dir, double seconds)
    {
        const QString mp3 = dir + QStringLiteral("/song.mp3");
        ok = testaudio::makeMp3(mp3, 44100, 2, seconds, 128) && m_play.Open(mp3, QString()) == 0;
        QObject::connect(&m_play, &Mp3Play::ThreadEnded, [this] { m_ended = true; });
        QObject::connect(&m_play, &Mp3Play::ActFrame, [this](int32_t f) { m_frame = f; });
    }
    ~Mp3Player() override { m_play.Close(); }
    void play() override { m_play.Play(); }
    bool ended() override { return m_ended; }
    qint64 positionMs() override { return qint64(m_frame * 1152 * 1000 / 44100); }
    void stop() override { m_play.Stop(); }
    bool ok = false;

private:
    Mp3Play m_play;
    bool m_ended = false;
    int32_t m_frame = 0;
};

class CdPlayer : public Player {
public:
    CdPlayer(const QString& dir, double seconds)
    {
        DiscImage::Layout layout;
        layout.tracks.push_back({DiscImage::tonePcm(int(seconds * 75), 1)});
        const QString cue = DiscImage::write(dir, QStringLiteral("disc"), layout);
        ok = !cue.isEmpty() && ask("open " + cue + " type cdaudio alias cd wait shareable") == "1";
        ask("set cd time format milliseconds");
    }
    ~CdPlayer() override { ask("close cd"); }
    void play() override { ask("play cd"); }
    bool ended() override { return ask("status cd mode") == "stopped"; }
    qint64 positionMs() override { return ask("status cd position").toLongLong(); }
    void stop() override { ask("stop cd"); }
    bool ok = false;

private:
    static QString ask(const QString& command)
    {
        QString reply;
        MciInterpreter().command(command, reply);
        return reply;
    }
};

using MakePlayer = std::function<std::unique_ptr<Player>(const QString& dir, double seconds)>;
struct Kind {
    const char* what;
    MakePlayer make;
};
const Kind kKinds[] = {
    {"an MP3 through the MP3 control",
     [](const QString& d, double s) {
         auto p = std::make_unique<Mp3Player>(d, s);
         return p->ok ? std::unique_ptr<Player>(std::move(p)) : nullptr;
     }},
    {"a CD range from a disc image",
     [](const QString& d, double s) {
         auto p = std::make_unique<CdPlayer>(d, s);
         return p->ok ? std::unique_ptr<Player>(std::move(p)) : nullptr;
     }},
};

// A 440 Hz tone as 44,100 Hz 16-bit stereo.
constexpr int kRate = 44100;
std::vector<qint16> tone(double seconds)
{
    std::vector<qint16> pcm(size_t(seconds * kRate * 2));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = qint16(8000 * std::sin(2 * M_PI * 440.0 * double(i / 2) / kRate));
    return pcm;
}

// Writes a tone to a started output on a thread of its own in blocks of 100 ms, as the players
// write, and drains it.
class ToneWriter {
public:
    ToneWriter(AudioSink& sink, const std::vector<qint16>& pcm)
        : m_thread([this, &sink, &pcm] {
              const auto* data = reinterpret_cast<const char*>(pcm.data());
              const qint64 bytes = qint64(pcm.size() * 2), block = kRate / 10 * 4;
              for (qint64 at = 0; at < bytes; at += block)
                  sink.write(data + at, std::min(block, bytes - at));
              sink.drain();
              m_done = true;
          })
    {
    }
    ~ToneWriter() { m_thread.join(); }
    bool done() const { return m_done; }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Runs events until done() or ms have passed on the real clock.
bool runFor(qint64 ms, const std::function<bool()>& done = [] { return false; })
{
    QElapsedTimer t;
    t.start();
    return pumpUntil([&] { return done() || t.elapsed() >= ms; }, int(ms) + 1000) && done();
}

class RealSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        setAudioSinkFactory(nullptr); // the program's own output: the machine's server
        ASSERT_TRUE(daemon.started()) << "the private sound server did not start:\n" << daemon.log().toStdString();
    }
    void TearDown() override { setAudioSinkFactory(nullptr); }
    QTemporaryDir dir;
    PulseDaemon daemon;
};

// A whole song is heard on a plain server (one null sink, recorded at the recorder's default
// latency), and its end is told when its sound ends, not before and not long after. The end
// is counted on the recording (an idle null sink may hold a new stream back for a second or
// two, so the Play alone does not tell it); a recorder at its default latency delivers in
// large pieces, and its timeline may run a few hundred ms from the real one: hence the margin.
TEST_F(RealSound, AWholeSongIsHeardAndEndsWithItsSound)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.what);
        auto player = k.make(dir.path(), kSongSeconds);
        ASSERT_TRUE(player);
        SinkRecorder rec;
        ASSERT_TRUE(rec.start());
        rec.take(); // the recording counts from the Play
        QElapsedTimer t;
        t.start();
        player->play();
        ASSERT_TRUE(runFor(30000, [&] { return player->ended(); }));
        const double endedAt = double(t.elapsed()) / 1000.0;
        runFor(2500); // the recorder's own delay
        const SinkRecorder::Heard heard = SinkRecorder::heard(rec.stop());
        EXPECT_GE(heard.seconds, kSongSeconds - 0.5);
        const double trueEnd = heard.last + 0.01;
        EXPECT_GE(endedAt, trueEnd - 0.1) << "the end came before the sound ended";
        EXPECT_LE(endedAt, trueEnd + 1.0);
        player->stop();
    }
}

// The server dies 3 s into a song and is back 7 s later: the song holds for the five seconds the
// guard waits for a server, then its time runs on, and the rest of the song is heard again
// within 5 s of the server's return, without a new Play.
TEST_F(RealSound, SoundComesBackWhenTheServerReturns)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.what);
        auto player = k.make(dir.path(), 20.0);
        ASSERT_TRUE(player);
        player->play();
        runFor(3000);
        daemon.kill();
        const qint64 killedAtMs = player->positionMs();
        runFor(7000);
        EXPECT_GE(player->positionMs() - killedAtMs, 1000) << "the time stood still after the hold";
        ASSERT_TRUE(daemon.start()) << daemon.log().toStdString();
        QElapsedTimer back;
        back.start();
        SinkRecorder rec;
        ASSERT_TRUE(rec.start());
        rec.take();
        const double recordingFrom = double(back.elapsed()) / 1000.0;
        runFor(7500); // the recorder delivers in pieces of up to 2 s
        const SinkRecorder::Heard heard = SinkRecorder::heard(rec.stop());
        ASSERT_GE(heard.first, 0.0) << "no sound since the server's return";
        EXPECT_LE(recordingFrom + heard.first, 5.0);
        player->stop();
    }
}

// A write of any size is taken whole, however small the format makes the server's buffer,
// and a write that ends inside a frame is carried on by the next.
TEST_F(RealSound, AWriteOfAnySizeIsPlayed)
{
    for (const auto& [rate, channels] : {std::pair{8000, 1}, std::pair{22050, 2}}) {
        SCOPED_TRACE(rate);
        std::vector<qint16> pcm(size_t(rate * channels * 2));
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = qint16(8000 * std::sin(2 * M_PI * 440.0 * double(i / size_t(channels)) / rate));
        const char* data = reinterpret_cast<const char*>(pcm.data());
        const qint64 bytes = qint64(pcm.size() * 2);
        SinkRecorder rec;
        ASSERT_TRUE(rec.start());
        auto sink = makeAudioSink();
        ASSERT_TRUE(sink->start(rate, channels));
        std::atomic<qint64> taken{0};
        std::atomic<bool> done{false};
        std::thread writer([&] {
            taken = sink->write(data, 3);
            taken += sink->write(data + 3, bytes - 3);
            sink->drain();
            done = true;
        });
        EXPECT_TRUE(runFor(15000, [&] { return done.load(); }));
        writer.join();
        EXPECT_EQ(taken.load(), bytes);
        runFor(2500); // the recorder's own delay
        EXPECT_GE(SinkRecorder::heard(rec.stop()).seconds, 1.9);
    }
}

// The server ends the stream mid-song (as a sound panel does when a user ends it): what the
// stream still held unheard plays on the stream that follows, so the song is heard whole, and
// the time at its end is the song's length, not behind by what the lost stream held.
TEST_F(RealSound, AnEndedStreamCostsNoSound)
{
    constexpr double kSeconds = 4.0;
    const std::vector<qint16> pcm = tone(kSeconds);
    SinkRecorder rec;
    ASSERT_TRUE(rec.start());
    auto sink = makeAudioSink();
    ASSERT_TRUE(sink->start(kRate, 2));
    {
        ToneWriter writer(*sink, pcm);
        ASSERT_TRUE(runFor(15000, [&] { return sink->playedUs() >= 1'500'000; }));
        EXPECT_EQ(daemon.killStreams(), 1);
        EXPECT_TRUE(runFor(15000, [&] { return writer.done(); }));
    }
    EXPECT_NEAR(double(sink->playedUs()) / 1e6, kSeconds, 0.1) << "the time shown at the end";
    runFor(2500); // the recorder's own delay
    // What the device had taken when the stream ended may be heard twice (the server's report
    // of what was played stands behind what the device took), never missing.
    const SinkRecorder::Heard heard = SinkRecorder::heard(rec.stop());
    EXPECT_GE(heard.seconds, kSeconds - 0.1) << "the song heard whole";
    EXPECT_LE(heard.seconds, kSeconds + 0.25) << "no more than what the device held heard twice";
}

// The server crashes (SIGKILL) or is shut down (SIGTERM, the old one taking a moment to end)
// mid-song and a new one is started at once: the song holds where it was last heard while no
// server answers and goes on from there on the new one, so the rest of it is heard whole, and
// the time at its end is the song's length.
TEST_F(RealSound, ASongGoesOnFromWhereItWasHeardOnARestartedServer)
{
    constexpr double kSeconds = 5.0;
    const std::vector<qint16> pcm = tone(kSeconds);
    for (const bool crash : {true, false}) {
        SCOPED_TRACE(crash ? "SIGKILL" : "SIGTERM");
        auto sink = makeAudioSink();
        ASSERT_TRUE(sink->start(kRate, 2));
        ToneWriter writer(*sink, pcm);
        ASSERT_TRUE(runFor(15000, [&] { return sink->playedUs() >= 1'500'000; }));
        // What was heard by now. The server plays on until its end (and this thread may be
        // held up before it asks for that end): the song holds as far on as the server told it
        // played meanwhile, which is no more than the time that passed until the server was gone.
        QElapsedTimer untilGone;
        untilGone.start();
        const double heardBefore = double(sink->playedUs()) / 1e6;
        crash ? daemon.kill() : daemon.terminate();
        daemon.awaitEnd();
        const double playedOn = double(untilGone.elapsed()) / 1000.0;
        // The new server lets its recorder in first, so all it plays is recorded.
        ASSERT_TRUE(daemon.start(true)) << daemon.log().toStdString();
        SinkRecorder rec;
        ASSERT_TRUE(rec.start(daemon.recorderServer()));
        ASSERT_TRUE(daemon.openToClients());
        EXPECT_TRUE(runFor(15000, [&] { return writer.done(); }));
        EXPECT_NEAR(double(sink->playedUs()) / 1e6, kSeconds, 0.1) << "the time shown at the end";
        runFor(2500); // the recorder's own delay
        // The server's last report of what was played may stand a little behind the sound.
        const SinkRecorder::Heard heard = SinkRecorder::heard(rec.stop());
        EXPECT_GE(heard.seconds, kSeconds - heardBefore - playedOn - 0.1) << "the rest of the song heard whole";
        EXPECT_LE(heard.seconds, kSeconds - heardBefore + 0.25) << "no more than what the device held heard twice";
    }
}

// A window sound ends its stream once its sound has drained, so the sink goes idle (a sound
// card that suspends when idle can do so). That it played is told by the sink's recording,
// which keeps it however late this thread looks (the sink runs only while the sound lasts).
TEST_F(RealSound, AWindowSoundLeavesTheSinkIdle)
{
    const QString wav = dir.path() + QStringLiteral("/Whoosh.wav");
    ASSERT_TRUE(testaudio::writeWav(wav, 44100, 2, 0.5));
    SinkRecorder rec;
    ASSERT_TRUE(rec.start());
    ASSERT_EQ(daemon.sinkState(), QStringLiteral("IDLE"));
    RealUiSound sound;
    ASSERT_TRUE(sound.play(wav, Snd::Async));
    QByteArray recorded;
    EXPECT_TRUE(runFor(10000, [&] {
        recorded += rec.take();
        return SinkRecorder::heard(recorded).seconds >= 0.4;
    })) << "it played";
    EXPECT_TRUE(runFor(10000, [&] { return daemon.sinkState() == QStringLiteral("IDLE"); }))
        << "the sink still runs after the sound: " << daemon.sinkState().toStdString();
    rec.stop();
}

// A server that hangs (stopped, its socket still there) never holds up the window thread:
// Play, the time display and Stop return while it is still stopped. (A call that waited for
// it would return only once the guard lets the server go on.)
TEST_F(RealSound, AHungServerDoesNotHoldUpTheWindow)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.what);
        auto player = k.make(dir.path(), kSongSeconds);
        ASSERT_TRUE(player);
        for (const auto& [what, call] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
                 {"play", [&] { player->play(); }},
                 {"time", [&] { player->positionMs(); }},
                 {"stop", [&] { player->stop(); }},
                 {"play again", [&] { player->play(); }},
                 {"stop again", [&] { player->stop(); }}}) {
            daemon.hang(true);
            HangGuard guard([&] { daemon.hang(false); });
            call();
            EXPECT_FALSE(guard.disarm()) << what << " waited for the server";
        }
        daemon.hang(false);
    }
}

} // namespace
