/*
 * Tests the WAV to MP3 window from listing and picking rows to the finished run. The fixture
 * writes WAVs into the music folder, selects rows and pumps the event loop until ConversionRunning
 * returns to 0. runner is the fake process layer: runner.onStart decides what each encoder writes
 * to its last argument, the unfinished output name, and how it exits. prompt records each message
 * and hands out queued answers. The tests check the command line, progress percentages, the abort
 * question, how failures are reported and the window's state after each run, and one test uses the
 * real encoder when it is installed.
 */
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>
#include <QStandardPaths>
#include <cmath>

#include "audiofiles.h"
#include "platform/signalcleanup.h"
#include "pump.h"
#include "realbox.h"
#include "convertfixture.h"
#include "core/encoderoptions.h"
#include "shell/windowchrome.h"

namespace {
class WavToMp3 : public ConvertFixture {
protected:
    // A standard WAV (44,100 Hz, 16 bit, stereo) in the music folder.
    void wav(const QString& name, int rate = 44100, int channels = 2, double seconds = 0.2)
    {
        // ASSERT in a void helper returns only from the helper, so the calling test goes on after
        // a failed write.
        ASSERT_TRUE(testaudio::writeWav(music(name), rate, channels, seconds));
    }
    frmWAVToMP3& window() { return Forms::get<frmWAVToMP3>(); }
    // The run goes on from the event loop: waits (with a guard against a hang) for its end.
    static bool runEnds() { return pumpUntil([] { return ConversionRunning == 0; }, 30000); }
    // Selects through the items themselves, not through a row click, so none of the pick checks on
    // a click run for these rows.
    void selectAll(frmWAVToMP3& w)
    {
        for (int i = 0; i < w.ListView2->topLevelItemCount(); ++i)
            w.ListView2->topLevelItem(i)->setSelected(true);
    }
};
} // namespace

TEST_F(WavToMp3, ListsEveryNameHoldingDotWavAndShowsThePreset)
{
    // Any name containing ".wav" in any case is listed, even "song.wav.bak", in case-insensitive
    // order: a.wav, Song.WAV, song.wav.bak. a.mp3 and notes.txt are left out.
    touch(QStringLiteral("song.wav.bak"));
    touch(QStringLiteral("Song.WAV"));
    touch(QStringLiteral("a.mp3"));
    touch(QStringLiteral("a.wav"));
    touch(QStringLiteral("notes.txt"));
    frmWAVToMP3& w = window();
    EXPECT_EQ(rowTexts(w.ListView2),
              (QStringList{QStringLiteral("a.wav"), QStringLiteral("Song.WAV"), QStringLiteral("song.wav.bak")}));
    EXPECT_EQ(w.Label17->text(), QStringLiteral("(Current Music Folder=") + homeDir() + QStringLiteral("Music)"));
    // Without a stored choice the preset is CBR1 with the 128 option checked, and no row starts
    // selected.
    EXPECT_EQ(EncoderMode, QStringLiteral("CBR1"));
    EXPECT_EQ(w.Label23->text(), QStringLiteral("Constant Bit Rate CBR1"));
    EXPECT_TRUE(w.Opt128->isChecked());
    EXPECT_TRUE(w.ListView2->selectedItems().isEmpty());
    EXPECT_EQ(w.Caption(), QStringLiteral("Convert WAV To MP3"));
}

TEST_F(WavToMp3, PresetTexts)
{
    // The label is built from the stored mode: CBR gives "Constant", VBR in either case gives
    // "Variable", and the mode is shown as stored, so "vbr3" stays lower case.
    const std::pair<const char*, const char*> cases[] = {{"CBR2", "Constant Bit Rate CBR2"},
                                                         {"VBR2", "Variable Bit Rate VBR2"},
                                                         {"vbr3", "Variable Bit Rate vbr3"}};
    for (auto [mode, text] : cases) {
        EncoderMode = QString::fromLatin1(mode);
        EXPECT_EQ(window().Label23->text(), QString::fromLatin1(text));
        // Drops the window and lets its deletion run, so the next window() builds a new one that
        // reads the new EncoderMode.
        Forms::reset();
        settle();
    }
}

TEST_F(WavToMp3, EmptyFolderListsNothingAndClicksAndSearchDoNothing)
{
    frmWAVToMP3& w = window();
    EXPECT_EQ(w.ListView2->topLevelItemCount(), 0);
    w.ListView2_Click();
    w.text1->setText(QStringLiteral("x"));
    w.SSSearch_Click();
    EXPECT_TRUE(prompt.asked.empty());
}

// A click on a row checks it: an MP3 twin matched in any case ("track.MP3" for "Track.wav"), a
// format other than 44,100 Hz 16-bit stereo, and a cut-off file are each refused and deselected.
TEST_F(WavToMp3, APickWithAnMp3TwinOrANonStandardFormatIsRefused)
{
    wav(QStringLiteral("Good.wav"));
    wav(QStringLiteral("Mono.wav"), 44100, 1);
    wav(QStringLiteral("Slow.wav"), 22050, 2);
    wav(QStringLiteral("Track.wav"));
    touch(QStringLiteral("track.MP3"));
    wav(QStringLiteral("Cut Off.wav"), 44100, 2, 2.0);
    ASSERT_TRUE(testaudio::tellOnlyPartOfWav(music(QStringLiteral("Cut Off.wav"))));
    frmWAVToMP3& w = window();

    clickRow(w.ListView2, row(w.ListView2, QStringLiteral("Good.wav")));
    EXPECT_TRUE(prompt.asked.empty());

    clickRow(w.ListView2, row(w.ListView2, QStringLiteral("Track.wav")));
    EXPECT_EQ(prompt.last().text,
              QStringLiteral("You Already Have a MP3 file named \"Track.mp3\" in your current Music Folder"));
    EXPECT_EQ(prompt.last().title, QStringLiteral("Quillory"));
    EXPECT_FALSE(row(w.ListView2, QStringLiteral("Track.wav"))->isSelected());

    for (const char* name : {"Mono.wav", "Slow.wav"}) {
        clickRow(w.ListView2, row(w.ListView2, QString::fromLatin1(name)));
        EXPECT_EQ(prompt.last().text, QStringLiteral("This WAV File Is Not A Standard PCM 44,100 Hz, 16 Bit, Stereo "
                                                     "File So It Can Not Be Converted"));
        EXPECT_FALSE(row(w.ListView2, QString::fromLatin1(name))->isSelected());
    }
    // Its header tells a second of its two: refused by name, never converted as its first second.
    clickRow(w.ListView2, row(w.ListView2, QStringLiteral("Cut Off.wav")));
    EXPECT_EQ(prompt.last().text, QStringLiteral("\"Cut Off.wav\" Holds More Sound Than Its Header Tells (A Recording "
                                                 "That Was Cut Off Leaves Such A File), So It Can Not Be Converted"));
    EXPECT_FALSE(row(w.ListView2, QStringLiteral("Cut Off.wav"))->isSelected());
    EXPECT_TRUE(row(w.ListView2, QStringLiteral("Good.wav"))->isSelected());
    // Four messages in all: the twin, the two formats and the cut-off file. Good.wav gave none and
    // stays selected.
    EXPECT_EQ(prompt.asked.size(), 4u);
}

TEST_F(WavToMp3, SearchFindsByAFewLettersAndEndsWithNotFound)
{
    touch(QStringLiteral("Alive.wav"));
    touch(QStringLiteral("Beta.wav"));
    touch(QStringLiteral("Olive.wav"));
    frmWAVToMP3& w = window();
    // The search matches letters in any case, so "LIVE" finds Alive.wav and Olive.wav but not
    // Beta.wav.
    w.text1->setText(QStringLiteral("LIVE"));
    // Two Yes answers take the search past both matches; the third message is then "not found", so
    // three are asked.
    prompt.answers = {Mb::Yes, Mb::Yes};
    w.SSSearch_Click();
    ASSERT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(prompt.asked[0].text, QStringLiteral("\"LIVE\" found. Search for Next Match?"));
    EXPECT_EQ(prompt.asked[0].style, Mb::YesNo);
    EXPECT_EQ(prompt.asked[2].text, QStringLiteral("\"LIVE\" not found."));
    EXPECT_TRUE(row(w.ListView2, QStringLiteral("Alive.wav"))->isSelected());
    EXPECT_TRUE(row(w.ListView2, QStringLiteral("Olive.wav"))->isSelected());
    EXPECT_FALSE(row(w.ListView2, QStringLiteral("Beta.wav"))->isSelected());

    prompt.asked.clear();
    prompt.answers = {Mb::No};
    w.SSSearch_Click(); // each search starts again at row 1; No ends it
    EXPECT_EQ(prompt.asked.size(), 1u);
}

// Convert refuses twice before any encoder starts: first with nothing selected, then when the
// mount table puts the music folder on an iso9660 (CD) device.
TEST_F(WavToMp3, ConvertRefusesWithoutASelectionAndOnACdDrive)
{
    touch(QStringLiteral("a.wav"));
    frmWAVToMP3& w = window();
    w.SSConvert_Click();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(prompt.last().text, QStringLiteral("Select one or more WAV files to Convert."));

    // The music folder's path, without its final character, is given as its own mount point, so
    // that mount decides the drive check.
    SetMountTable(std::vector<MountEntry>{{QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1")},
                                          {MusicFolder.chopped(1), QStringLiteral("iso9660"), QStringLiteral("/dev/sr0")}});
    selectAll(w);
    w.SSConvert_Click();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(prompt.last().text, QStringLiteral("Can't write MP3 to a CD Drive. Please select another drive using "
                                                 "the Change Folders button"));
    EXPECT_TRUE(w.SSConvert->isEnabled());
    EXPECT_TRUE(runner.started.empty());
    EXPECT_EQ(ConversionRunning, 0);
}

// A, C and Song run and B is skipped. Because Song.mp3 and Song(1).mp3 already exist, Song's
// output must be named Song(2).mp3.
TEST_F(WavToMp3, RunEncodesTheSelectedRowsInListOrder)
{
    wav(QStringLiteral("A.wav"));
    wav(QStringLiteral("B.wav"));
    wav(QStringLiteral("C.wav"));
    wav(QStringLiteral("Song.wav"));
    touch(QStringLiteral("Song.mp3"));
    touch(QStringLiteral("Song(1).mp3"));
    EncoderMode = QStringLiteral("VBR2");
    frmWAVToMP3& w = window();
    selectAll(w);
    row(w.ListView2, QStringLiteral("B.wav"))->setSelected(false);

    QStringList shown;
    std::vector<int32_t> expected;
    QObject tell;
    // fileStarted carries each file's expected MP3 size; it is collected here to check against the
    // size computed from the WAV.
    QObject::connect(w.job, &WavToMp3Job::fileStarted, &tell,
                     [&](int, const QString&, const QString&, qint64 size) { expected.push_back(int32_t(size)); });
    bool disabledWhileRunning = true;
    // Runs inside each encoder start, so it sees the window mid-run: Convert, the list and the
    // player disabled, Label6 left enabled, one run counted and the caption marked.
    runner.onStart = [&](FakeProcesses::Process& p) {
        frmProgWAVToMP3* prog = Forms::find<frmProgWAVToMP3>();
        shown << prog->lblProcess->text();
        disabledWhileRunning = disabledWhileRunning && !w.SSConvert->isEnabled() && !w.ListView2->isEnabled() &&
                               !w.picPlayer->isEnabled() && w.Label6->isEnabled() && ConversionRunning == 1 &&
                               w.Caption() == QLatin1String("Convert WAV To MP3 - Conversion in Progress");
        writeAll(p.args.last(), "ID3");
        p.finish(0);
    };
    w.SSConvert_Click();
    ASSERT_TRUE(runEnds());

    // The count is of the selected rows (3), not of all four listed.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Processing 1 of 3"), QStringLiteral("Processing 2 of 3"),
                                  QStringLiteral("Processing 3 of 3")}));
    EXPECT_TRUE(disabledWhileRunning);
    ASSERT_EQ(runner.started.size(), 3u);
    const QStringList args = runner.started[0]->args;
    // VBR2 gives "-v -V 4", followed by the bitrate option "-b128".
    EXPECT_EQ(args.mid(0, 4), (QStringList{QStringLiteral("-v"), QStringLiteral("-V"), QStringLiteral("4"),
                                           QStringLiteral("-b128")}));
    // The source WAV is the next-to-last argument, and the output name is the last.
    EXPECT_EQ(args.at(args.size() - 2), music(QStringLiteral("A.wav")));
    // lame writes under an unfinished name; the MP3 takes its own once lame has succeeded.
    EXPECT_TRUE(IsUnfinishedFileName(QFileInfo(args.last()).fileName())) << args.last().toStdString();
    EXPECT_TRUE(QFile::exists(music(QStringLiteral("A.mp3"))));
    EXPECT_TRUE(QFile::exists(music(QStringLiteral("Song(2).mp3"))));
    // The expected size is the WAV's length over the encoder ratio, to the nearest byte.
    EXPECT_EQ(expected[0], int32_t(std::nearbyint(QFileInfo(music(QStringLiteral("A.wav"))).size() /
                                                  getencoderratio(QStringLiteral("-b128 ")))));

    // The end: no message, the progress window gone, the window as before, the rows still selected.
    EXPECT_TRUE(prompt.asked.empty());
    settle();
    EXPECT_EQ(Forms::find<frmProgWAVToMP3>(), nullptr);
    EXPECT_TRUE(w.SSConvert->isEnabled());
    EXPECT_TRUE(w.picPlayer->isEnabled());
    EXPECT_EQ(w.Caption(), QStringLiteral("Convert WAV To MP3"));
    EXPECT_EQ(ConversionRunning, 0);
    EXPECT_EQ(EncodeAbort, 0);
    EXPECT_TRUE(row(w.ListView2, QStringLiteral("Song.wav"))->isSelected());
}

// Rows picked as a range skip the pick checks: the run encodes them as they are.
TEST_F(WavToMp3, RangePickedRowsAreEncodedWhateverTheirFormat)
{
    // Mono.wav and Slow.wav would be refused on a click, but selected this way they are encoded
    // without any message.
    wav(QStringLiteral("Mono.wav"), 44100, 1);
    wav(QStringLiteral("Slow.wav"), 22050, 2);
    frmWAVToMP3& w = window();
    selectAll(w);
    runner.onStart = [](FakeProcesses::Process& p) {
        writeAll(p.args.last(), "ID3");
        p.finish(0);
    };
    w.SSConvert_Click();
    ASSERT_TRUE(runEnds());
    ASSERT_EQ(runner.started.size(), 2u);
    EXPECT_EQ(runner.started.size(), 2u);
    EXPECT_TRUE(QFile::exists(music(QStringLiteral("Mono.mp3"))));
    EXPECT_TRUE(QFile::exists(music(QStringLiteral("Slow.mp3"))));
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(WavToMp3, ProgressIsTheGrowingMp3AgainstItsExpectedSizeUpTo95)
{
    // EncodePercent rounds: 2004545 of 4009091 is just under one half yet gives 50. 3808637 gives
    // 95, a file larger than expected is held at 95, and an expected size of 0 gives 0 instead of
    // dividing by zero.
    const std::tuple<qint64, qint64, int> cases[] = {
        {2004545, 4009091, 50}, {3808637, 4009091, 95}, {9000000, 4009091, 95}, {0, 4009091, 0}, {500, 0, 0}};
    for (auto [length, expected, percent] : cases)
        EXPECT_EQ(EncodePercent(length, expected), percent) << length << " of " << expected;

    // The window shows what the run tells while its encoder works on Growing.wav.
    wav(QStringLiteral("Growing.wav"));
    frmWAVToMP3& w = window();
    selectAll(w);
    qint64 expectedSize = 0;
    QObject tell;
    QObject::connect(w.job, &WavToMp3Job::fileStarted, &tell,
                     [&](int, const QString&, const QString&, qint64 size) { expectedSize = size; });
    std::shared_ptr<FakeProcesses::Process> encoder;
    // The encoder is kept but never finished here, so it stays running while the test grows its
    // output.
    runner.onStart = [&](FakeProcesses::Process&) { encoder = runner.started.back(); };
    w.SSConvert_Click();
    frmProgWAVToMP3& prog = Forms::get<frmProgWAVToMP3>();
    const QString mp3Path = music(QStringLiteral("Growing.mp3"));
    pumpUntil([&] { return prog.nCompleted->text() == QLatin1String("0%"); });
    // Above 200 bytes, 42% is a nonzero number of bytes to write.
    ASSERT_GT(expectedSize, 200);

    EXPECT_EQ(prog.Caption(), QStringLiteral("WAV To MP3  Conversion Status"));
    EXPECT_EQ(prog.nCompleted->text(), QStringLiteral("0%"));
    EXPECT_FALSE(QFile::exists(mp3Path)); // the look at its size never makes the file
    // The encoder writes under the run's unfinished name, its last argument.
    writeAll(encoder->args.last(), QByteArray(int(expectedSize * 42 / 100), 'x'));
    pumpUntil([&] { return prog.nCompleted->text() != QLatin1String("0%"); });
    EXPECT_EQ(prog.nCompleted->text(), QStringLiteral("42%"));
    EXPECT_EQ(prog.RipProgress->value(), 42);
    // Finishing the held encoder lets the run end, so runEnds does not wait out its guard.
    encoder->finish(0);
    ASSERT_TRUE(runEnds());
}

// In list order the files run One, Three, Two. Abort on One is answered No, so its encoder
// finishes and One.mp3 is kept. Abort on Three is answered Yes, so that encoder is killed, its
// partial MP3 removed and Two never started.
TEST_F(WavToMp3, AbortAnsweredNoGoesOnAndYesEndsTheEncoderAndDeletesThePartialMp3)
{
    wav(QStringLiteral("One.wav"));
    wav(QStringLiteral("Two.wav"));
    wav(QStringLiteral("Three.wav"));
    frmWAVToMP3& w = window();
    selectAll(w);
    int starts = 0;
    runner.onStart = [&](FakeProcesses::Process& p) {
        writeAll(p.args.last(), "partial");
        auto proc = runner.started.back();
        if (++starts == 1) {
            // First file: the user thinks better of the abort; the encoder finishes.
            QTimer::singleShot(0, [proc] {
                Forms::find<frmProgWAVToMP3>()->AbortButton_Click();
                proc->finish(0);
            });
            // The answer is queued before the queued click asks the question.
            prompt.answers.push_back(Mb::No);
        } else {
            QTimer::singleShot(0, [] { Forms::find<frmProgWAVToMP3>()->AbortButton_Click(); });
            prompt.answers.push_back(Mb::Yes);
        }
    };
    w.SSConvert_Click();
    ASSERT_TRUE(runEnds());
    ASSERT_EQ(runner.started.size(), 2u); // the third file is never started
    EXPECT_FALSE(runner.started[0]->killed);
    EXPECT_TRUE(runner.started[1]->killed);
    EXPECT_EQ(prompt.asked[0].text, QStringLiteral("Are You Sure You Want To Abort Converting?"));
    EXPECT_TRUE(QFile::exists(music(QStringLiteral("One.mp3"))));
    EXPECT_FALSE(QFile::exists(music(QStringLiteral("Three.mp3"))));
    EXPECT_FALSE(QFile::exists(music(QStringLiteral("Two.mp3"))));
    EXPECT_GE(clock.monotonicMs(), 1000); // the partial file went after the one-second wait
    settle();
    EXPECT_EQ(Forms::find<frmProgWAVToMP3>(), nullptr);
    EXPECT_TRUE(w.SSConvert->isEnabled());
    EXPECT_EQ(w.Caption(), QStringLiteral("Convert WAV To MP3"));
    EXPECT_EQ(EncodeAbort, 0);
    EXPECT_EQ(ConversionRunning, 0);
}

TEST_F(WavToMp3, TheRealAbortQuestionAnsweredAfterTheEncoderEndedRemovesItsMp3)
{
    // Abort is pressed while the first of two files encodes; with the question open the
    // encoder ends, and then the question is answered Yes: that file's MP3 goes and the run stops.
    wav(QStringLiteral("One.wav"));
    wav(QStringLiteral("Two.wav"));
    frmWAVToMP3& w = window();
    selectAll(w);
    const QString question = QStringLiteral("Are You Sure You Want To Abort Converting?");
    std::shared_ptr<FakeProcesses::Process> encoder;
    // A real message box with the abort question. While it is open the callback ends the encoder,
    // and the box is then answered Yes.
    RealBoxes boxes(question, QMessageBox::Yes, [&] { encoder->finish(0); });
    runner.onStart = [&](FakeProcesses::Process& p) {
        writeAll(p.args.last(), "partial");
        encoder = runner.started.back();
        // Queued with the progress window as context, so the click is dropped if that window is
        // already gone.
        QTimer::singleShot(0, Forms::find<frmProgWAVToMP3>(), [] { Forms::find<frmProgWAVToMP3>()->AbortButton->click(); });
    };
    // A QPointer, so the later check can see whether the progress window was deleted once the run
    // ended.
    QPointer<frmProgWAVToMP3> prog = &Forms::get<frmProgWAVToMP3>();
    w.SSConvert_Click();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(boxes.seen, QStringList{question});
    EXPECT_EQ(boxes.answered, 1);
    // Yes stopped the run after the first file, so Two.wav was never encoded.
    EXPECT_EQ(runner.started.size(), 1u);
    EXPECT_FALSE(QFile::exists(music(QStringLiteral("One.mp3"))));
    EXPECT_FALSE(QFile::exists(music(QStringLiteral("Two.mp3"))));
    settle();
    EXPECT_TRUE(prog.isNull());
    EXPECT_TRUE(w.SSConvert->isEnabled());
    EXPECT_TRUE(w.ListView2->isEnabled());
    EXPECT_EQ(w.Caption(), QStringLiteral("Convert WAV To MP3"));
    EXPECT_EQ(EncodeAbort, 0);
    EXPECT_EQ(ConversionRunning, 0);
}

// Each failing encoder is reported and the run goes on to the next file. This holds both when the
// encoder exits with 1 and when it cannot be started at all.
TEST_F(WavToMp3, AFailingOrMissingEncoderIsReportedAndTheRunGoesOn)
{
    wav(QStringLiteral("One.wav"));
    wav(QStringLiteral("Two.wav"));
    frmWAVToMP3& w = window();
    selectAll(w);
    runner.onStart = [&](FakeProcesses::Process& p) {
        writeAll(p.args.last(), "partial");
        p.finish(1);
    };
    w.SSConvert_Click();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(runner.started.size(), 2u);
    // Each failure is logged and told in a plain box: no program-error box in the middle of a run.
    EXPECT_EQ(errorBoxes(), 0);
    EXPECT_EQ(prompt.asked.size(), 2u);
    // The error log in the program folder gets one "WAVToMP3Encode" entry per failed file.
    EXPECT_EQ(QString::fromUtf8(readAll(programFile(QStringLiteral("QuilloryError.log"))))
                  .count(QStringLiteral("Procedure   : WAVToMP3Encode")),
              2);
    // The partial One.mp3 is removed, and the source WAV is left in place.
    EXPECT_FALSE(QFile::exists(music(QStringLiteral("One.mp3"))));
    EXPECT_TRUE(QFile::exists(music(QStringLiteral("One.wav"))));
    EXPECT_EQ(ConversionRunning, 0);

    prompt.asked.clear();
    // With canStart false no encoder process starts, so each of the two files must get the "could
    // not be started" text.
    runner.canStart = false;
    w.SSConvert_Click();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(errorBoxes(), 0);
    EXPECT_EQ(prompt.asked.size(), 2u);
    EXPECT_NE(prompt.asked[0].text.indexOf(QStringLiteral("The encoder could not be started")), -1);
    EXPECT_EQ(ConversionRunning, 0);
    EXPECT_TRUE(w.SSConvert->isEnabled());
}

TEST_F(WavToMp3, TheRealEncoderMakesTheMp3)
{
    // Skipped when lame is not on the search path.
    if (QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty())
        GTEST_SKIP() << "lame is not installed";
    setChildProcesses(nullptr);
    wav(QStringLiteral("Tone.wav"), 44100, 2, 0.5);
    frmWAVToMP3& w = window();
    selectAll(w);
    w.SSConvert_Click();
    ASSERT_TRUE(runEnds());
    EXPECT_TRUE(prompt.asked.empty());
    // Half a second of audio must give more than 1000 bytes of MP3.
    EXPECT_GT(QFileInfo(music(QStringLiteral("Tone.mp3"))).size(), 1000);
    EXPECT_EQ(ConversionRunning, 0);
}
