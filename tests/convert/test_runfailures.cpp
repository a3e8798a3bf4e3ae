// Runs that cannot write their files: the user hears why before anything starts, and a file
// that was not written is never passed over as converted.
#include <QApplication>
#include <QDir>
#include <QFile>

#include <optional>

#include "audiofiles.h"
#include "pump.h"
#include "controls/mp3play.h"
#include "convertfixture.h"
#include "platform/folderaccess.h"
#include "smalldisk.h"

namespace {
class RunFailures : public ConvertFixture {
protected:
    void TearDown() override
    {
        setFolderWriteProbe(nullptr);
        ConvertFixture::TearDown();
    }
    static void selectAll(ListView* list)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setSelected(true);
    }
    QString folderText() const { return MusicFolder.chopped(1); }
};
} // namespace

// Every folder the probe is asked about reports unwritable, so each Convert click must end at its
// check with one message, an idle window and no progress window, process or output file.
TEST_F(RunFailures, AReadOnlyMusicFolderIsNamedAndNothingStarts)
{
    ASSERT_TRUE(testaudio::makeMp3(music(QStringLiteral("Song.mp3")), 44100, 2, 0.3, 128, {}));
    ASSERT_TRUE(testaudio::writeWav(music(QStringLiteral("Take.wav")), 44100, 2, 0.2));
    // Each folder the probe is asked about is recorded; at the end it must include MusicFolder
    // itself, with its final character kept, unlike the text the messages show.
    QStringList probed;
    setFolderWriteProbe([&](const QString& folder) {
        probed << folder;
        return false;
    });
    // One row per direction: the file kind the message names, the caption of that window's own
    // folder button, how to start the run and how to tell the window is idle again.
    struct Case {
        const char* kind;
        const char* button; // the window's own button that picks another folder
        std::function<void()> convert;
        std::function<bool()> idle;
    };
    frmMP3ToWAV& toWav = Forms::get<frmMP3ToWAV>();
    frmWAVToMP3& toMp3 = Forms::get<frmWAVToMP3>();
    selectAll(toWav.ListView2);
    selectAll(toMp3.ListView2);
    // The two windows have different buttons, so the WAV message must say "Change Folder" and the
    // MP3 message "Options...", never the other window's caption.
    const Case cases[] = {
        {"WAV", "Change Folder", [&] { toWav.SSConvert_Click(); },
         [&] { return toWav.SSConvert->isEnabled() && !toWav.isRunning(); }},
        {"MP3", "Options...", [&] { toMp3.SSConvert_Click(); },
         [&] { return toMp3.SSConvert->isEnabled() && !toMp3.isRunning(); }},
    };
    for (const Case& c : cases) {
        // Cleared each pass so the size check counts only this click's messages.
        prompt.asked.clear();
        c.convert();
        // ASSERT rather than EXPECT, because prompt.last() below would read from an empty list if
        // no message came.
        ASSERT_EQ(prompt.asked.size(), 1u) << c.kind;
        const QString text = prompt.last().text;
        // The folder is quoted as folderText(), so a MusicFolder of "/x/Music/" must show as
        // "\"/x/Music\"".
        EXPECT_TRUE(text.startsWith(QStringLiteral("Can't write ") + QString::fromLatin1(c.kind) +
                                    QStringLiteral(" files to the folder \"") + folderText() + '"'))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("using the ") + QString::fromLatin1(c.button) + QStringLiteral(" button")))
            << text.toStdString();
        // A plain message, not the program-error box's title.
        EXPECT_NE(prompt.last().title, QStringLiteral("Quillory Error"));
        // Idle means the Convert button is enabled again and the window reports no run in
        // progress.
        EXPECT_TRUE(c.idle()) << c.kind;
        EXPECT_EQ(ConversionRunning, 0);
        EXPECT_EQ(Forms::find<frmProgMP3ToWAV>(), nullptr);
        EXPECT_EQ(Forms::find<frmProgWAVToMP3>(), nullptr);
    }
    EXPECT_TRUE(probed.contains(MusicFolder));
    EXPECT_TRUE(runner.started.empty());
    EXPECT_FALSE(QFile::exists(music(QStringLiteral("Song.wav"))));
}

// On MP3 to WAV, the first output cannot be written once the run is under way: one message names
// A.wav, B.wav is never made and the window returns to idle.
TEST_F(RunFailures, ADecodeThatWritesNoWavStopsTheRunAndSaysSo)
{
    ASSERT_TRUE(testaudio::makeMp3(music(QStringLiteral("A.mp3")), 44100, 2, 0.3, 128, {}));
    ASSERT_TRUE(testaudio::makeMp3(music(QStringLiteral("B.mp3")), 44100, 2, 0.3, 128, {}));
    // Once the first file's WAV name is chosen, the file system takes no byte of it (as with
    // a folder gone read-only after the check).
    struct Blocker : QObject {
        // Watches every event in the application; at the progress window's first Show it makes a
        // FillingWavDisk of 0, and done keeps that from happening twice. Returning false lets the
        // Show go on as usual.
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* prog = qobject_cast<frmProgMP3ToWAV*>(o);
            if (prog && e->type() == QEvent::Show && !done) {
                disk.emplace(0);
                done = true;
            }
            return false;
        }
        std::optional<FillingWavDisk> disk;
        bool done = false;
    } blocker;
    // Installed before the click, so the filter sees the progress window the click opens.
    qApp->installEventFilter(&blocker);
    frmMP3ToWAV& w = Forms::get<frmMP3ToWAV>();
    selectAll(w.ListView2);
    w.SSConvert_Click();
    // Thirty seconds is only a guard against a hang; ASSERT stops the test if the run never ends.
    ASSERT_TRUE(pumpUntil([] { return ConversionRunning == 0; }, 30000));
    // The filter goes before the FillingWavDisk is released, so no later Show can make another.
    qApp->removeEventFilter(&blocker);
    blocker.disk.reset();
    // Without this, a run that never showed its progress window would pass while never meeting the
    // blocked write.
    ASSERT_TRUE(blocker.done);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(prompt.last().text.contains(QStringLiteral("A.wav\" could not be written"))) << prompt.last().text.toStdString();
    EXPECT_NE(prompt.last().title, QStringLiteral("Quillory Error"));
    // The run stopped there: the second file was not converted either.
    EXPECT_FALSE(QFile::exists(music(QStringLiteral("B.wav"))));
    // Lets the progress window's queued close finish before the checks that it is gone and Convert
    // is enabled.
    settle();
    EXPECT_EQ(Forms::find<frmProgMP3ToWAV>(), nullptr);
    EXPECT_TRUE(w.SSConvert->isEnabled());
    // Stopping on the failure leaves the abort flag at 0, as a normal end does.
    EXPECT_EQ(DecodeAbort, 0);
}

// On WAV to MP3, the fake encoder reports success for One.wav but writes nothing, then writes a
// real file for Two.wav. One.mp3 must be reported as not written, and the run must still go on to
// make Two.mp3.
TEST_F(RunFailures, AnEncoderThatLeavesNoMp3IsNotPassedOverAsDone)
{
    ASSERT_TRUE(testaudio::writeWav(music(QStringLiteral("One.wav")), 44100, 2, 0.2));
    ASSERT_TRUE(testaudio::writeWav(music(QStringLiteral("Two.wav")), 44100, 2, 0.2));
    frmWAVToMP3& w = Forms::get<frmWAVToMP3>();
    selectAll(w.ListView2);
    int n = 0;
    // Called once for each encoder started; n counts the starts, so n == 2 is the second file in
    // list order.
    runner.onStart = [&](FakeProcesses::Process& p) {
        if (++n == 2)
            writeAll(p.args.last(), "ID3");
        p.finish(0); // the first "succeeds" without a file
    };
    w.SSConvert_Click();
    pumpUntil([] { return ConversionRunning == 0; });
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(prompt.last().text.contains(QStringLiteral("One.mp3\" could not be written"))) << prompt.last().text.toStdString();
    // The missing file is told in a plain message, not in the program-error box.
    EXPECT_EQ(errorBoxes(), 0);
    EXPECT_TRUE(QFile::exists(music(QStringLiteral("Two.mp3"))));
    EXPECT_EQ(ConversionRunning, 0);
}

// The folder turns read-only, or the disk fills, part-way through a run: the user is told once,
// in plain words naming the folder or the file, without the program-error box and without a
// button the window does not have; the run stops and its partial file is gone.
TEST_F(RunFailures, AWriteFailurePartWayIsToldOnceAndStopsTheRun)
{
    ASSERT_TRUE(testaudio::writeWav(music(QStringLiteral("One.wav")), 44100, 2, 0.2));
    ASSERT_TRUE(testaudio::writeWav(music(QStringLiteral("Two.wav")), 44100, 2, 0.2));
    ASSERT_TRUE(testaudio::writeWav(music(QStringLiteral("Three.wav")), 44100, 2, 0.2));
    ASSERT_TRUE(testaudio::makeMp3(music(QStringLiteral("Long.mp3")), 44100, 2, 2.0, 128, {}));
    ASSERT_TRUE(testaudio::makeMp3(music(QStringLiteral("Next.mp3")), 44100, 2, 0.3, 128, {}));
    // The probe reads writable each time it is called, so the second encoder start can flip the
    // folder to read-only during the run.
    bool writable = true;
    setFolderWriteProbe([&](const QString&) { return writable; });
    frmWAVToMP3& toMp3 = Forms::get<frmWAVToMP3>();
    frmMP3ToWAV& toWav = Forms::get<frmMP3ToWAV>();
    // Each case gives the direction, whether the folder turns read-only or the disk fills, the
    // text the single message must contain, and the outputs that must not exist afterwards.
    const struct {
        const char* what;
        bool toMp3;
        bool readOnly;
        QString says;
        QStringList gone;
    } cases[] = {
        {"read-only during WAV->MP3", true, true, QStringLiteral("Can't write MP3 files to the folder \"") + folderText(),
         {"Two.mp3", "Three.mp3"}},
        {"disk full during WAV->MP3", true, false, QStringLiteral("no room left in \"") + folderText() +
         QStringLiteral("\" to write \"Three.mp3\""), {"Two.mp3", "Three.mp3"}},
        {"disk full during MP3->WAV", false, false, QStringLiteral("no room left in \"") + folderText() +
         QStringLiteral("\" to write \"Long.wav\""), {"Long.wav", "Next.wav"}},
    };
    // Each pass resets every piece of shared state (prompts, started processes, the probe flag,
    // free space and One.mp3), so one case's leftovers cannot decide the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<FillingWavDisk> disk;
        prompt.asked.clear();
        runner.started.clear();
        writable = true;
        // 1 << 40 bytes (1 TiB) of free space, so nothing runs short until the second start sets
        // it to 0.
        freeBytes = qint64(1) << 40;
        QFile::remove(music(QStringLiteral("One.mp3")));
        int n = 0;
        // In list order the WAVs run One, Three, Two, so the second start is Three.wav. It gets
        // the failure, a partial "ID3 cut" and exit code 1, which is why the disk-full text names
        // Three.mp3.
        runner.onStart = [&](FakeProcesses::Process& p) {
            if (++n == 2) {
                // The second file (in name order) meets the folder or disk that stopped taking files.
                if (c.readOnly)
                    writable = false;
                else
                    freeBytes = 0;
                writeAll(p.args.last(), "ID3 cut");
                p.finish(1);
                return;
            }
            // Every other start writes a whole file and exits 0, so One.mp3 must end up holding
            // exactly "ID3 whole".
            writeAll(p.args.last(), "ID3 whole");
            p.finish(0);
        };
        if (c.toMp3) {
            selectAll(toMp3.ListView2);
            toMp3.SSConvert_Click();
        } else {
            // Only the MP3 to WAV case makes a FillingWavDisk, of 100000, before the click. Free
            // space goes to 0 only after the click, so the check before the run passes and
            // Long.wav, the first in name order, fails as it grows.
            disk.emplace(100000);
            selectAll(toWav.ListView2);
            toWav.SSConvert_Click();
            freeBytes = 0; // the run has started: the disk fills as the WAV grows
        }
        ASSERT_TRUE(pumpUntil([] { return ConversionRunning == 0; }, 30000));
        // Released before the checks so it does not outlast this case.
        disk.reset();
        ASSERT_EQ(prompt.asked.size(), 1u);
        const QString text = prompt.last().text;
        EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
        // The message must not mention a "Change Folder" button, which the MP3 window does not
        // have.
        EXPECT_FALSE(text.contains(QStringLiteral("Change Folder"))) << text.toStdString();
        EXPECT_EQ(errorBoxes(), 0);
        for (const QString& name : c.gone)
            EXPECT_FALSE(QFile::exists(music(name))) << name.toStdString();
        if (c.toMp3) {
            // Only One and Three started: the failure on Three stopped the run before Two.wav.
            EXPECT_EQ(runner.started.size(), 2u);
            EXPECT_EQ(readAll(music(QStringLiteral("One.mp3"))), QByteArray("ID3 whole"));
        }
        // Lets both windows finish their end-of-run work before checking that their Convert
        // buttons are usable again.
        settle();
        EXPECT_TRUE(toMp3.SSConvert->isEnabled());
        EXPECT_TRUE(toWav.SSConvert->isEnabled());
    }
}
