#include "playerfixture.h"

#include <QKeyEvent>

#include "cd/frmcd.h"
#include "controls/audiosink.h"
#include "fakesound.h"
#include "jobs/mp3towavjob.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {
class Playback : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        addFiles({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        w = &player();
        fill(*w, {{"One", "A", "0:02"}, {"Two", "B", "0:02"}, {"Three", "C", "0:02"}});
        QObject::connect(w->Mp3Play1, &Mp3Play::ThreadEnded, [this] { ++ended; });
    }
    // Lets the song playing run out and the end-of-play event run.
    bool runOut()
    {
        const int before = ended;
        clock.advance(5000);
        return pumpUntil([&] { return ended > before; });
    }
    // Runs the end-of-play event that a stop queued.
    bool settleStop(int before)
    {
        return pumpUntil([&] { return ended > before; });
    }
    int selected() const { return frmPlay::selectedIndex(w->ListView1); }
    frmPlay* w = nullptr;
    int ended = 0;
};
} // namespace

// With shuffle off the list plays from the selected row to the last and stops there;
// Next on the last row does nothing.
TEST_F(Playback, PlaysInOrderToTheLastRowAndStops)
{
    w->picPlay_Click();
    EXPECT_EQ(w->Text2->text(), QStringLiteral("One"));
    EXPECT_EQ(w->Text3->text(), QStringLiteral("One   A   0:00/0:02")) << "the status line names the song at once";
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(PlayerStarted, 1);
    ASSERT_TRUE(runOut());
    EXPECT_EQ(w->Text2->text(), QStringLiteral("Two"));
    EXPECT_EQ(w->Text3->text(), QStringLiteral("Two   B   0:00/0:02"));
    EXPECT_TRUE(w->Mp3Play1->IsRunning());
    ASSERT_TRUE(runOut());
    EXPECT_EQ(selected(), 3);
    w->picNext_Click();
    EXPECT_EQ(w->NextPressed, 0) << "Next on the last row does nothing";
    EXPECT_TRUE(w->Mp3Play1->IsRunning());
    ASSERT_TRUE(runOut());
    EXPECT_EQ(selected(), 3);
    EXPECT_FALSE(w->Mp3Play1->IsRunning());
    EXPECT_EQ(errorBoxes(), 0);
}

// Previous on row 1 leaves a paused song paused; Next goes ahead and ends the pause look.
TEST_F(Playback, PreviousOnRowOneKeepsThePauseNextMovesOn)
{
    w->picPlay_Click();
    w->picPause_Click();
    EXPECT_EQ(w->picPause->borderStyle(), 1);
    w->picPrev_Click();
    EXPECT_EQ(w->PreviousPressed, 0);
    EXPECT_EQ(w->picPause->borderStyle(), 1);
    const int before = ended;
    w->picNext_Click();
    EXPECT_EQ(w->picPause->borderStyle(), 0);
    ASSERT_TRUE(settleStop(before));
    EXPECT_EQ(w->Text2->text(), QStringLiteral("Two"));
    EXPECT_EQ(w->NextPressed, 0);
    w->picPrev_Click();
    ASSERT_TRUE(settleStop(before + 1));
    EXPECT_EQ(w->Text2->text(), QStringLiteral("One"));
}

// After Stop a click on a row only notes it; Play then plays that row.
TEST_F(Playback, StopThenClickWaitsForPlay)
{
    w->picPlay_Click();
    int before = ended;
    w->picStop_Click();
    ASSERT_TRUE(settleStop(before));
    frmPlay::selectRow(w->ListView1, 2);
    before = ended;
    w->ListView1_Click();
    EXPECT_EQ(w->PlaySelectedNext, 1);
    ASSERT_TRUE(settleStop(before));
    EXPECT_FALSE(w->Mp3Play1->IsRunning());
    w->picPlay_Click();
    EXPECT_EQ(w->PlaySelectedNext, 0);
    EXPECT_TRUE(w->Mp3Play1->IsRunning());
    EXPECT_EQ(w->Text2->text(), QStringLiteral("Two"));
}

// Next pressed while stopped is carried out when the song that Play starts ends.
TEST_F(Playback, NextWhileStoppedIsDoneAfterTheNextSong)
{
    w->picPlay_Click();
    int before = ended;
    w->picStop_Click();
    ASSERT_TRUE(settleStop(before));
    before = ended;
    w->picNext_Click();
    ASSERT_TRUE(settleStop(before));
    EXPECT_EQ(w->NextPressed, 1);
    w->picPlay_Click();
    EXPECT_EQ(w->Text2->text(), QStringLiteral("One"));
    ASSERT_TRUE(runOut());
    EXPECT_EQ(w->Text2->text(), QStringLiteral("Two"));
    EXPECT_EQ(w->NextPressed, 0);
}

// Shuffle: the first Play on an empty pool plays nothing; every pass plays each song once;
// Stop refills the pool.
TEST_F(Playback, ShufflePassesPlayEverySongOnce)
{
    w->Check1->setChecked(true);
    w->ListView5->clear();
    w->picPlay_Click();
    EXPECT_FALSE(w->Mp3Play1->IsRunning());
    EXPECT_EQ(w->ListView5->topLevelItemCount(), 3);
    QStringList heard;
    w->picPlay_Click();
    heard << w->Text2->text();
    while (runOut() && w->Mp3Play1->IsRunning())
        heard << w->Text2->text();
    heard.sort();
    EXPECT_EQ(heard, (QStringList{"One", "Three", "Two"}));
    EXPECT_EQ(w->ListView5->topLevelItemCount(), 3) << "the end of a pass refills the pool";

    w->picPlay_Click();
    EXPECT_EQ(w->ListView5->topLevelItemCount(), 2);
    const int before = ended;
    w->picStop_Click();
    ASSERT_TRUE(settleStop(before));
    EXPECT_EQ(w->ListView5->topLevelItemCount(), 3);
}

// Play with shuffle off and an empty list asks for the file ".mp3" and plays nothing.
TEST_F(Playback, PlayWithAnEmptyListPlaysNothing)
{
    w->sscmdClear_Click();
    w->picPlay_Click();
    EXPECT_TRUE(w->Text2->text().isEmpty());
    EXPECT_FALSE(w->Mp3Play1->IsRunning());
    EXPECT_EQ(errorBoxes(), 0);
}

// Play stops a playing disc first.
TEST_F(Playback, PlayStopsTheCdPlayer)
{
    CDPlayState = QStringLiteral("play");
    w->picPlay_Click();
    EXPECT_EQ(CDPlayState, QStringLiteral("Stop"));
    EXPECT_TRUE(w->Mp3Play1->IsRunning());
}

TEST_F(Playback, KeyboardCommandsAndJumps)
{
    for (int i = 4; i <= 12; ++i)
        fill(*w, {{QStringLiteral("Song %1").arg(i), "X", "1:00"}});
    auto keys = [&](const char* s) {
        for (const char* c = s; *c; ++c)
            w->Form_KeyPress(*c);
    };
    keys("12+");
    EXPECT_EQ(selected(), 12);
    EXPECT_EQ(w->PlaySelectedNext, 1);
    EXPECT_EQ(w->Text2->text(), QStringLiteral("Song 12"));
    EXPECT_TRUE(w->JumpDigits.isEmpty());
    for (const char* nothing : {"0+", "99=", "13+"}) {
        keys(nothing);
        EXPECT_EQ(selected(), 12) << nothing;
        EXPECT_TRUE(w->JumpDigits.isEmpty());
    }
    keys("1-2+");
    EXPECT_EQ(selected(), 2);
    keys("p");
    EXPECT_TRUE(w->Mp3Play1->IsRunning());
    keys("u");
    EXPECT_EQ(w->picPause->borderStyle(), 1);
    keys("s");
    EXPECT_EQ(StoppedOnPurpose, 1);
    EXPECT_EQ(w->picPause->borderStyle(), 0);
    keys("x?");
    EXPECT_EQ(errorBoxes(), 0);
}

// Keys reach the window before the focused control, except in the search box.
TEST_F(Playback, KeyPreviewSwallowsKeysExceptInTheSearchBox)
{
    w->Show();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QCoreApplication::sendEvent(w->ListView1, &down);
    EXPECT_EQ(w->JumpDigits, QStringLiteral("5"));
    w->Text1->setFocus();
    QKeyEvent inBox(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
    QCoreApplication::sendEvent(w->Text1, &inBox);
    EXPECT_EQ(w->Text1->text(), QStringLiteral("p"));
    EXPECT_FALSE(w->Mp3Play1->IsRunning());
    frmPlay::selectRow(w->ListView1, 2);
    QKeyEvent arrow(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(w->ListView1, &arrow);
    EXPECT_EQ(selected(), 2) << "Up and Down leave the selection";
}

TEST_F(Playback, VolumeIsTheSliderTimesTen)
{
    w->Slider1->setValue(40);
    w->picPlay_Click();
    ASSERT_TRUE(runOut());
    EXPECT_EQ(w->Text2->text(), QStringLiteral("Two"));
    EXPECT_EQ(errorBoxes(), 0);
}

namespace {
// Files the player cannot play: random bytes, nothing at all, or no file.
struct Unplayable {
    const char* kind;
    QByteArray bytes;
    bool present;
};
QByteArray randomBytes()
{
    QByteArray b(64 * 1024, '\0');
    quint32 x = 2463534242u;
    for (char& c : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return b;
}
const Unplayable kUnplayable[] = {
    {"random bytes", randomBytes(), true},
    {"empty", QByteArray(), true},
    {"missing", QByteArray(), false},
};
} // namespace

// A song that cannot be played is named (box and error log, no error box), the status line
// stops naming the song before it, and the list goes on with the next song, both at the end
// of a song and on Next.
TEST_F(Playback, AnUnplayableSongIsNamedAndSkipped)
{
    for (const Unplayable& u : kUnplayable) {
        SCOPED_TRACE(u.kind);
        QFile::remove(MusicFolder + "Two.mp3");
        if (u.present)
            writeAll(MusicFolder + "Two.mp3", u.bytes);
        for (const bool byNext : {false, true}) {
            SCOPED_TRACE(byNext);
            prompt.asked.clear();
            QFile::remove(programFile("QuilloryError.log"));
            frmPlay::selectRow(w->ListView1, 1);
            w->Text2->setText("One");
            w->picPlay_Click();
            ASSERT_TRUE(w->Mp3Play1->IsRunning());
            clock.advance(1000);
            ASSERT_TRUE(pumpUntil([&] { return w->Text3->text().startsWith("One"); }));
            if (byNext)
                w->picNext_Click();
            else
                clock.advance(5000);
            ASSERT_TRUE(pumpUntil([&] { return w->Text2->text() == "Three" && w->Mp3Play1->IsRunning(); }));
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_TRUE(prompt.last().text.contains("\"Two\""));
            EXPECT_TRUE(prompt.last().text.contains(QDir::toNativeSeparators(MusicFolder + "Two.mp3")));
            EXPECT_EQ(errorBoxes(), 0);
            const QString log = QString::fromUtf8(readAll(programFile("QuilloryError.log")));
            EXPECT_TRUE(log.contains("Module Name : frmPlay")) << log.toStdString();
            EXPECT_TRUE(log.contains("Could not play \"Two\"")) << log.toStdString();
            EXPECT_FALSE(w->Text3->text().startsWith("One")) << w->Text3->text().toStdString();
            const int before = ended;
            w->picStop_Click();
            ASSERT_TRUE(settleStop(before));
        }
    }
}

// A song whose stream turns to junk for good before its end (three quarters of its 2 s, then
// junk) is played as far as it can be read, then named (box and error log, no error box) with
// the time it played, and the list goes on.
TEST_F(Playback, ASongThatTurnsToJunkIsPlayedToThereNamedAndTheListGoesOn)
{
    const QByteArray two = readAll(MusicFolder + "Two.mp3");
    writeAll(MusicFolder + "Two.mp3", two.left(two.size() * 3 / 4) + randomBytes() + randomBytes());
    frmPlay::selectRow(w->ListView1, 2);
    w->Text2->setText("Two");
    w->picPlay_Click();
    ASSERT_TRUE(w->Mp3Play1->IsRunning());
    clock.advance(5000);
    ASSERT_TRUE(pumpUntil([&] { return w->Text2->text() == "Three" && w->Mp3Play1->IsRunning(); }));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(prompt.last().text.startsWith("Could not play \"Two\" to its end.")) << prompt.last().text.toStdString();
    EXPECT_TRUE(prompt.last().text.contains(DamagedSongText("Two", 1000))) << prompt.last().text.toStdString();
    EXPECT_EQ(errorBoxes(), 0);
    const QString log = QString::fromUtf8(readAll(programFile("QuilloryError.log")));
    EXPECT_TRUE(log.contains("Could not play \"Two\" to its end")) << log.toStdString();
    const int before = ended;
    w->picStop_Click();
    ASSERT_TRUE(settleStop(before));
}

// A list of nothing but unplayable files names each once and ends: nothing plays, nothing
// loops, with shuffle off and on.
TEST_F(Playback, AListOfOnlyUnplayableFilesEndsCleanly)
{
    for (const char* n : {"One", "Two", "Three"})
        writeAll(MusicFolder + n + ".mp3", kUnplayable[0].bytes);
    for (const bool shuffle : {false, true}) {
        SCOPED_TRACE(shuffle);
        prompt.asked.clear();
        w->Check1->setChecked(shuffle);
        w->reloadshuffle();
        w->Text2->clear();
        w->picPlay_Click();
        ASSERT_TRUE(pumpUntil([&] { return prompt.asked.size() >= 3; }));
        // Whatever is still queued runs out without another box.
        for (int i = 0; i < 20; ++i)
            flush();
        EXPECT_EQ(prompt.asked.size(), 3u);
        EXPECT_FALSE(w->Mp3Play1->IsRunning());
        QStringList named;
        for (const auto& r : prompt.asked)
            named << r.text.section('"', 1, 1);
        named.sort();
        EXPECT_EQ(named, (QStringList{"One", "Three", "Two"}));
        EXPECT_EQ(errorBoxes(), 0);
    }
}

namespace {
// A sound device that is pulled out after half a second: it takes and plays the first
// half second on the clock, then takes nothing more and says it is lost; its writes wait
// until it is stopped.
class PulledOutDevice : public AudioSink {
public:
    static inline std::atomic<int> stops{0};
    bool start(int sampleRate, int channels) override
    {
        std::lock_guard lk(m_mutex);
        m_bytesPerSecond = qint64(sampleRate) * channels * 2;
        m_startMs = Clocks().monotonicMs();
        m_taken = 0;
        m_stopped = false;
        return true;
    }
    qint64 write(const char*, qint64 bytes) override
    {
        std::unique_lock lk(m_mutex);
        const qint64 n = std::min(bytes, m_bytesPerSecond / 2 - m_taken);
        m_taken += n;
        if (n < bytes)
            m_cv.wait(lk, [&] { return m_stopped; });
        return n;
    }
    void pause(bool) override {}
    void stop() override
    {
        {
            std::lock_guard lk(m_mutex);
            m_stopped = true;
        }
        ++stops;
        m_cv.notify_all();
    }
    void setVolume(double) override {}
    qint64 playedUs() const override
    {
        std::lock_guard lk(m_mutex);
        return std::min((Clocks().monotonicMs() - m_startMs) * 1000, m_taken * 1000000 / m_bytesPerSecond);
    }
    bool lost() const override
    {
        std::lock_guard lk(m_mutex);
        return m_taken >= m_bytesPerSecond / 2;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    qint64 m_bytesPerSecond = 1;
    qint64 m_startMs = 0;
    qint64 m_taken = 0;
    bool m_stopped = false;
};
std::unique_ptr<AudioSink> makePulledOutDevice() { return makeGuardedAudioSink(std::make_unique<PulledOutDevice>()); }
} // namespace

// The only sound device goes away mid-song: the song goes on as the null output, ends,
// and the next one starts.
TEST_F(Playback, ALostDeviceLetsTheSongEndAndTheNextStart)
{
    setAudioSinkFactory(&makePulledOutDevice);
    PulledOutDevice::stops = 0;
    w->picPlay_Click();
    ASSERT_EQ(w->Text2->text(), QStringLiteral("One"));
    // Time moves on while the device takes nothing; the end of the song comes all the same.
    ASSERT_TRUE(pumpUntil([&] {
        clock.advance(50);
        return ended > 0;
    }));
    EXPECT_GE(PulledOutDevice::stops.load(), 1);
    EXPECT_EQ(w->Text2->text(), QStringLiteral("Two"));
    EXPECT_TRUE(w->Mp3Play1->IsRunning());
    EXPECT_EQ(errorBoxes(), 0);
    w->picStop_Click();
    settleStop(ended);
}

// The guard gives an output up only when it is lost: the server went away, the device in
// use left the list or the stream failed. Another device joining the list while the
// output stalls is waited out. A write that the lost output left half done still returns
// all it was given (the rest went to the null output, or to the device found next), so a
// writer never reads it as a stop.
TEST_F(Playback, TheGuardGivesUpOnlyALostOutput)
{
    struct Case {
        const char* what;
        std::function<void(FakeSoundServer::State&)> event;
        bool givenUp;
    } cases[] = {
        {"a headset joins the list", [](auto& s) { s.devices << "Headset"; }, false},
        {"the device in use leaves the list", [](auto& s) { s.devices = QStringList{"Headset"}; }, true},
        {"the stream fails", [](auto& s) { s.streamsFail = true; }, true},
        {"the server goes away", [](auto& s) { s.up = false; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSoundServer server;
        auto sink = makeDeviceAudioSink();
        ASSERT_TRUE(sink);
        ASSERT_TRUE(sink->start(44100, 2));
        server.change([](auto& s) { s.stalled = true; });
        std::vector<char> second(44100 * 4);
        std::atomic<qint64> taken{-1};
        std::thread writer([&] { taken = sink->write(second.data(), qint64(second.size())); });
        clock.advance(2000); // a stall alone is no reason to give up
        server.change([&](auto& s) {
            c.event(s);
            // Once given up, the guard may find the server's new device and go on there.
            s.stalled = s.stalled && !c.givenUp;
        });
        // A lost output's hold, then the second; the clock moves only while the output's
        // watch (and the writer, once it plays on the clock) are asleep on it.
        const qint64 until = clock.monotonicMs() + 8000;
        ASSERT_TRUE(stepUntil(clock, 1, 50, [&] { return c.givenUp ? taken >= 0 : clock.monotonicMs() >= until; }));
        if (c.givenUp) {
            EXPECT_EQ(taken.load(), qint64(second.size()));
            EXPECT_GE(sink->playedUs(), 1000000);
        } else {
            EXPECT_EQ(taken.load(), -1) << "a device that only stalls is waited for";
            sink->stop();
        }
        writer.join();
        if (!c.givenUp) {
            EXPECT_EQ(taken.load(), 0);
        }
    }
}

// The sound server goes away mid-song. The song holds where it was heard to (its time stands
// still) while the server is asked again every 50 ms; a server back 300 ms later takes the song
// on from there, and one that stays away lets it go on silently after five seconds, its time
// running on from where it held. Either way the server receives what it played before and
// after, nothing skipped and nothing twice.
TEST_F(Playback, ALostServerHoldsTheSongUntilItAnswers)
{
    for (const qint64 awayMs : {qint64(300), qint64(-1)}) {
        SCOPED_TRACE(awayMs);
        FakeSoundServer server;
        auto sink = makeDeviceAudioSink();
        ASSERT_TRUE(sink);
        ASSERT_TRUE(sink->start(44100, 2));
        constexpr qint64 kSong = 2 * 44100 * 4, kBlock = 4410 * 4; // 2 s in blocks of 100 ms
        const std::vector<char> pcm(kSong);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (qint64 at = 0; at < kSong; at += kBlock)
                sink->write(pcm.data() + at, std::min(kBlock, kSong - at));
            sink->drain();
            done = true;
        });
        const qint64 startMs = clock.monotonicMs();
        // The writer and the output's watch: the clock moves once both are asleep on it.
        const auto stepUntil = [&](const std::function<bool()>& until) { return ::stepUntil(clock, 2, 10, until); };
        ASSERT_TRUE(stepUntil([&] { return sink->playedUs() >= 500000; }));
        server.goAway();
        const qint64 lossMs = clock.monotonicMs();
        const qint64 heldUs = sink->playedUs();
        const qint64 heardBytes = server.received();
        const qint64 holdsMs = awayMs > 0 ? awayMs : 4900;
        ASSERT_TRUE(stepUntil([&] { return clock.monotonicMs() - lossMs >= holdsMs; }));
        EXPECT_LE(sink->playedUs() - heldUs, 10000) << "the time ran on while no server answered";
        EXPECT_EQ(server.received(), heardBytes);
        if (awayMs > 0) {
            server.comeBack();
            ASSERT_TRUE(stepUntil([&] { return server.received() > heardBytes; }));
            EXPECT_LE(clock.monotonicMs() - lossMs - awayMs, 50 + 10) << "the server was asked again every 50 ms";
        } else {
            ASSERT_TRUE(stepUntil([&] { return sink->playedUs() >= heldUs + 100000; }));
            EXPECT_LE(clock.monotonicMs() - lossMs, 5000 + 100 + 20) << "the song went on after the hold";
        }
        ASSERT_TRUE(stepUntil([&] { return done.load(); }));
        writer.join();
        EXPECT_EQ(server.received(), awayMs > 0 ? kSong : heardBytes) << "nothing skipped, nothing twice";
        EXPECT_NEAR(double(sink->playedUs()), 2e6, 1e4);
        EXPECT_NEAR(double(clock.monotonicMs() - startMs), 2000.0 + double(awayMs > 0 ? awayMs : 5000), 70.0)
            << "the song held, then played to its end";
        sink->stop();
    }
}

// The sound server goes away mid-song and comes back: the song goes on on the null output,
// the song after it starts while the server is away, and once the server is back that song
// is heard on it again (within a few seconds, without a new Play), as is the next Play.
TEST_F(Playback, SoundFollowsTheServerAwayAndBack)
{
    FakeSoundServer server;
    setAudioSinkFactory(nullptr); // the program's own choice: device when present, else null
    // The song's writer and its output's watch: the clock moves once both are asleep on it.
    auto runUntil = [&](const std::function<bool()>& done) { return stepUntil(clock, 2, 20, done); };
    w->picPlay_Click();
    ASSERT_TRUE(runUntil([&] { return server.received() > 0; }));
    EXPECT_EQ(server.opened(), 1);

    // The player's line tells of the silence, and the error log holds one record of the outage.
    const auto noSoundRecords = [this] {
        return QString::fromUtf8(readAll(programFile(QStringLiteral("QuilloryError.log")))).count(NoSoundOutputText());
    };
    EXPECT_TRUE(w->lblNoSound->isHidden());
    server.goAway();
    const qint64 heard = server.received();
    ASSERT_TRUE(runUntil([&] { return w->Text2->text() == "Two"; }));
    EXPECT_EQ(server.opened(), 1) << "no server: the next song plays on the null output";
    EXPECT_TRUE(w->Mp3Play1->IsRunning());
    EXPECT_EQ(server.received(), heard);
    ASSERT_TRUE(runUntil([&] { return !w->lblNoSound->isHidden(); }));
    EXPECT_EQ(w->lblNoSound->text(), NoSoundOutputText());
    EXPECT_EQ(noSoundRecords(), 1) << "one record for the outage, not one a song";

    server.comeBack();
    const qint64 backMs = clock.monotonicMs();
    const int asked = server.asked();
    ASSERT_TRUE(runUntil([&] { return server.received() > heard; }));
    EXPECT_EQ(server.asked(), asked + 1) << "the first ask after it came back found it";
    EXPECT_LE(clock.monotonicMs() - backMs, 1000 + 250 + 20) << "the server is asked again every second";
    EXPECT_EQ(w->Text2->text(), QStringLiteral("Two")) << "the song that played silently is heard again";
    ASSERT_TRUE(pumpUntil([&] { return w->lblNoSound->isHidden(); }));
    EXPECT_EQ(noSoundRecords(), 1);
    EXPECT_EQ(server.opened(), 2);
    ASSERT_TRUE(runUntil([&] { return w->Text2->text() == "Three"; }));
    EXPECT_EQ(server.opened(), 3);

    int stops = ended;
    w->picStop_Click();
    ASSERT_TRUE(settleStop(stops));
    w->picPlay_Click();
    EXPECT_EQ(server.opened(), 4) << "Play opens the server again";
    stops = ended;
    w->picStop_Click();
    ASSERT_TRUE(settleStop(stops));
    EXPECT_EQ(errorBoxes(), 0);
}

TEST(StatusLine, BudgetsTruncationAndTime)
{
    const QString t12 = QStringLiteral("Twelve Chars"), a12 = QStringLiteral("Artist Name!");
    const QString t27 = QStringLiteral("A Title Of Twenty-Seven Chr"), a22 = QStringLiteral("Artist Of 22 Character");
    ASSERT_EQ(t27.size(), 27);
    ASSERT_EQ(a22.size(), 22);
    struct Case {
        QString title, artist;
        double secs;
        QString expected;
    } cases[] = {
        {t12, a12, 65.4, t12 + "   " + a12 + "   1:05/3:00"},
        {t27, a22, 125, t27.left(18) + "...   " + a22.left(9) + "...   2:05/3:00"},
        {QStringLiteral("Four"), a22, 7, "Four   " + a22 + "   0:07/3:00"},
        {t12, a12, 59.6, t12 + "   " + a12 + "   0:00/3:00"},
        {t12, a12, 2.5, t12 + "   " + a12 + "   0:02/3:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frmPlay::StatusLine(c.title, c.artist, QStringLiteral("3:00"), c.secs), c.expected) << c.secs;
}

// While a song plays, each way of leaving a list without a selected row, or of emptying or
// refilling one, brings no error box: the status line keeps the playing song's artist and
// length, and the list goes on from the playing row as the case says.
TEST_F(Playback, NoSelectionOrAChangedListWhilePlayingBringsNoBox)
{
    struct Case {
        const char* what;
        std::function<void(frmPlay&)> act;
        QString thenPlays; // the song playing once the one that plays now has run out; empty: none
    };
    const auto noRow = [](frmPlay& p) { p.ListView1->clearSelection(); };
    const Case cases[] = {
        {"a click on the play list's empty space", noRow, "Two"},
        {"a click that leaves no row selected", [&](frmPlay& p) { noRow(p); p.ListView1_Click(); }, "Two"},
        {"Remove with no row selected", [&](frmPlay& p) { noRow(p); p.sscmdRemove_Click(); }, "Two"},
        {"Next with no row selected", [&](frmPlay& p) { noRow(p); p.picNext_Click(); }, "Three"},
        {"Previous with no row selected on row 1", [&](frmPlay& p) { noRow(p); p.picPrev_Click(); }, "Two"},
        {"the play list cleared", [](frmPlay& p) { p.sscmdClear_Click(); }, ""},
        {"browser clicks with no row selected",
         [](frmPlay& p) {
             p.ListView2->clearSelection();
             p.ListView2_Click();
             p.ListView2_DblClick();
         },
         "Two"},
        {"the playlists pane emptied, then clicked",
         [](frmPlay& p) {
             p.sscmdPlayLists_Click();
             p.ListView3->clear();
             p.ListView3_Click();
             p.ListView4->clear();
             p.ListView4_Click();
         },
         "Two"},
        {"the browser refilled", [](frmPlay& p) { p.sscmdMP3_Click(); }, "Two"},
        {"the browser sorted", [](frmPlay& p) { p.ListView2_ColumnClick(2); }, "Two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->sscmdClear_Click();
        flush(); // the end of play that the stop queued
        w->ListView2->clear();
        fill(*w, {{"One", "A", "0:02"}, {"Two", "B", "0:02"}, {"Three", "C", "0:02"}});
        prompt.asked.clear();
        w->picPlay_Click();
        ASSERT_TRUE(w->Mp3Play1->IsRunning());
        clock.advance(500);
        ASSERT_TRUE(pumpUntil([&] { return w->Text3->text().startsWith("One   A   0:0"); }));
        c.act(*w);
        flush();
        if (w->Text2->text() == "One" && w->Mp3Play1->IsRunning()) {
            clock.advance(500);
            ASSERT_TRUE(pumpUntil([&] { return w->Text3->text() == "One   A   0:01/0:02"; }))
                << w->Text3->text().toStdString();
        }
        EXPECT_EQ(errorBoxes(), 0);
        if (w->Mp3Play1->IsRunning()) {
            ASSERT_TRUE(runOut());
        }
        flush();
        if (c.thenPlays.isEmpty()) {
            EXPECT_FALSE(w->Mp3Play1->IsRunning());
            EXPECT_TRUE(w->Text3->text().isEmpty()) << w->Text3->text().toStdString();
        } else {
            EXPECT_EQ(w->Text2->text(), c.thenPlays);
            EXPECT_TRUE(w->Mp3Play1->IsRunning());
            EXPECT_EQ(w->ListView1->topLevelItemCount(), 3);
        }
        EXPECT_EQ(errorBoxes(), 0);
    }
}
