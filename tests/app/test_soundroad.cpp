// The program as a user starts it (Main(), nothing set by hand but the outside world) on a
// machine whose sound server is not running, on the real clock and with the program's own sound
// output: the player tells that nothing is heard, the error log tells it once, and a sound
// server started later (a private PulseAudio daemon, tests/support/pulsedaemon.h) is heard.
#include <QDir>
#include <gtest/gtest.h>

#include "app/startup.h"
#include "audiofiles.h"
#include "controls/audiosink.h"
#include "controls/mp3play.h"
#include "core/instance.h"
#include "fixture.h"
#include "platform/forms.h"
#include "player/frmplay.h"
#include "pulsedaemon.h"
#include "pump.h"
#include "shell/frmmain.h"

namespace {
// Every wait below ends as soon as what it waits for happens; the limit only ends a hang.
constexpr int kHangMs = 60000;
} // namespace

class SoundRoad : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The sound server answers in real time, so the program's clock is the real one, and its
        // output is its own: the machine's sound server, which is not running.
        setClock(nullptr);
        setAudioSinkFactory(nullptr);
        ASSERT_TRUE(daemon.started()) << "the private sound server did not start:\n" << daemon.log().toStdString();
        daemon.kill();
        copyReadyFolder();
    }
    void TearDown() override
    {
        ReleaseInstanceLock();
        AppFixture::TearDown();
    }
    int noSoundRecords() const
    {
        return QString::fromUtf8(readAll(programFile(QStringLiteral("QuilloryError.log")))).count(NoSoundOutputText());
    }
    PulseDaemon daemon;
};

// Play with no sound server names the song at once; once the song plays on silently the
// player's line says so, and the error log holds one record of it, also after the second song
// fell silent in the same outage. A server started then takes the song on where it is (no new
// Play): it is heard, and the line goes away.
TEST_F(SoundRoad, WithNoServerThePlayerTellsItOnceAndAServerStartedLaterIsHeard)
{
    const QString music = homeDir() + QStringLiteral("My Music/");
    ASSERT_TRUE(QDir().mkpath(music));
    ASSERT_TRUE(testaudio::makeMp3(music + QStringLiteral("A Short Song.mp3"), 44100, 2, 3.0, 128));
    ASSERT_TRUE(testaudio::makeMp3(music + QStringLiteral("B Long Song.mp3"), 44100, 2, 60.0, 128));

    Main();
    EXPECT_TRUE(prompt.asked.empty()) << prompt.messageTexts().join(" | ").toStdString();
    frmMain* m = Forms::find<frmMain>();
    ASSERT_TRUE(m && m->isVisible());
    m->picPlayer_Click();
    frmPlay* play = Forms::find<frmPlay>();
    ASSERT_TRUE(play && play->isVisible());
    play->sscmdMP3_Click();
    ASSERT_TRUE(pumpUntil([&] { return play->ListView2->topLevelItemCount() == 2; }, kHangMs));
    play->sscmdMP3AddAll_Click();
    ASSERT_EQ(play->ListView1->topLevelItemCount(), 2);

    QStringList silentSongs; // the songs told to play silently, as they were told
    bool serverTold = false;
    QObject::connect(play->Mp3Play1, &Mp3Play::SilentOutput, play, [&](bool silent) {
        if (silent)
            silentSongs << play->Text2->text();
        else
            serverTold = true;
    });
    play->picPlay_Click();
    const ListItem* first = play->ListView1->topLevelItem(0);
    EXPECT_EQ(play->Text3->text().toStdString(),
              frmPlay::StatusLine(first->text(0), first->text(1), first->text(2), 0).toStdString())
        << "the song line shows at once";
    EXPECT_TRUE(play->Mp3Play1->IsRunning());

    ASSERT_TRUE(pumpUntil([&] { return !play->lblNoSound->isHidden(); }, kHangMs));
    EXPECT_TRUE(play->lblNoSound->isVisible());
    EXPECT_EQ(play->lblNoSound->text(), NoSoundOutputText());
    // The second song falls silent in the same outage: the line stays, no second record.
    ASSERT_TRUE(pumpUntil([&] { return silentSongs.size() >= 2; }, kHangMs));
    EXPECT_EQ(silentSongs.join(u'|').toStdString(), "A Short Song|B Long Song");
    EXPECT_TRUE(play->lblNoSound->isVisible());
    EXPECT_EQ(noSoundRecords(), 1) << "one record for the outage, not one a song";
    EXPECT_FALSE(serverTold);
    EXPECT_TRUE(prompt.asked.empty()) << "no box: " << prompt.messageTexts().join(" | ").toStdString();

    // The sound server starts: the song playing silently is heard on it, and the line goes.
    ASSERT_TRUE(daemon.start()) << daemon.log().toStdString();
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.start());
    ASSERT_TRUE(pumpUntil([&] { return serverTold; }, kHangMs));
    EXPECT_TRUE(play->lblNoSound->isHidden());
    QByteArray heard;
    ASSERT_TRUE(pumpUntil(
        [&] {
            const QByteArray more = recorder.take();
            heard += more;
            return !more.isEmpty() && SinkRecorder::heard(heard).seconds >= 0.5;
        },
        kHangMs));
    recorder.stop();
    EXPECT_EQ(play->Text2->text(), QStringLiteral("B Long Song")) << "heard without a new Play";
    EXPECT_EQ(noSoundRecords(), 1);

    play->picStop_Click();
    ASSERT_TRUE(pumpUntil([&] { return !play->Mp3Play1->IsRunning(); }, kHangMs));
    EXPECT_TRUE(play->lblNoSound->isHidden());
}
