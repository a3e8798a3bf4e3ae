/*
 * Exercises the MP3-to-WAV window from end to end. It checks how the window lists MP3 files from
 * the music folder together with catalogue entries, how column clicks sort the list, how row
 * clicks warn about an existing WAV or update the size total, the free-space check, the search,
 * and the decode percent. It then runs real conversions through the progress window and its abort.
 * The fixture creates real MP3s and catalogue rows, opens the window through Forms, and waits for
 * ConversionRunning to fall back to 0. Tests drive the window through its click handlers and
 * signals and read the answers from prompt, which records each message box and supplies the queued
 * replies.
 */
#include <QProgressBar>
#include <QRegularExpression>
#include <set>

#include "audiofiles.h"
#include "pump.h"
#include "realbox.h"
#include "controls/mp3play.h"
#include "convertfixture.h"

namespace {
// Helpers shared by the conversion tests. Row indexes passed to select follow the list's displayed
// order.
class Mp3ToWav : public ConvertFixture {
protected:
    // Writes a real encoded MP3 at 44100 Hz stereo into the music folder, with optional tag
    // arguments, and fails the test if the encoder fails.
    void mp3(const QString& name, double seconds = 0.5, const QStringList& tags = {})
    {
        ASSERT_TRUE(testaudio::makeMp3(music(name), 44100, 2, seconds, 128, tags)) << name.toStdString();
    }
    // Creates SongLibrary on first use. Every entry added here gets the genre "Jazz" and two empty
    // trailing fields.
    void catalogue(const QString& title, const QString& artist, const QString& length, const QString& cd = {})
    {
        if (!SongLibrary)
            SongLibrary = std::make_unique<colMp3>();
        SongLibrary->Add(title, artist, length, cd, QStringLiteral("Jazz"), QString(), QString());
    }
    frmMP3ToWAV& window() { return Forms::get<frmMP3ToWAV>(); }
    void select(frmMP3ToWAV& w, std::initializer_list<int> rows)
    {
        for (int r : rows)
            w.ListView2->topLevelItem(r)->setSelected(true);
    }
    // The run counts as ended once ConversionRunning is 0 again. The limit of 30000 leaves room
    // for decoding a 30-second file.
    bool runEnds() { return pumpUntil([] { return ConversionRunning == 0; }, 30000); }
};
} // namespace

TEST_F(Mp3ToWav, ListsCatalogueSongsAndTaggedOrPlainFiles)
{
    // This file holds no audio, but the catalogue entry "song" still puts it in the list, showing
    // that catalogued songs are listed without reading the file.
    touch(QStringLiteral("Song.MP3"), "not even audio: the catalogue knows it");
    catalogue(QStringLiteral("song"), QStringLiteral("Cat Artist"), QStringLiteral("3:45"), QStringLiteral("Cat CD"));
    mp3(QStringLiteral("Tagged.mp3"), 2.0,
        {QStringLiteral("--ta"), QStringLiteral("Blue Harbour"), QStringLiteral("--tl"), QStringLiteral("Tides"),
         QStringLiteral("--tg"), QStringLiteral("Rock")});
    mp3(QStringLiteral("Plain.mp3"), 2.0);
    // Real MP3s under names that only hold ".mp3" are not MP3 files.
    for (const char* odd : {"y.mp3.part", "z.mp3x", "t.mp3 "})
        QFile::copy(music(QStringLiteral("Plain.mp3")), music(QString::fromLatin1(odd)));
    touch(QStringLiteral("junk.mp3"), "no MPEG audio here");
    touch(QStringLiteral("notes.txt"));
    frmMP3ToWAV& w = window();
    EXPECT_EQ(w.Caption(), QStringLiteral("Convert MP3 to WAV"));
    // The odd names, junk.mp3 and notes.txt are all absent. The order puts "song" between "Plain"
    // and "Tagged", so it is not plain byte order.
    EXPECT_EQ(rowTexts(w.ListView2),
              (QStringList{QStringLiteral("Plain"), QStringLiteral("song"), QStringLiteral("Tagged")}));
    ListItem* cat = row(w.ListView2, QStringLiteral("song"));
    EXPECT_EQ(cat->text(1), QStringLiteral("Cat Artist"));
    EXPECT_EQ(cat->text(2), QStringLiteral("3:45"));
    EXPECT_EQ(cat->text(3), QStringLiteral("Cat CD"));
    EXPECT_EQ(cat->text(4), QStringLiteral("Jazz"));
    ListItem* tagged = row(w.ListView2, QStringLiteral("Tagged"));
    EXPECT_EQ(tagged->text(1), QStringLiteral("Blue Harbour"));
    EXPECT_EQ(tagged->text(3), QStringLiteral("Tides"));
    EXPECT_EQ(tagged->text(4), QStringLiteral("Rock"));
    // A two-second MP3 may read as 0:02 or 0:03, so either length is accepted.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^0:0[23]$")).match(tagged->text(2)).hasMatch())
        << tagged->text(2).toStdString();
    ListItem* plain = row(w.ListView2, QStringLiteral("Plain"));
    EXPECT_TRUE(plain->text(1).isEmpty() && plain->text(3).isEmpty() && plain->text(4).isEmpty());
    // Before any selection, the label reads "0 MB" without the "=" that appears once rows are
    // clicked.
    EXPECT_EQ(w.Label3->text(), QStringLiteral("Total Converted WAV File Size 0 MB"));
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(Mp3ToWav, ColumnSortFlipsAndEachColumnKeepsItsDirectionAcrossLoads)
{
    // The lengths come from the letter, giving b 2:00, a 1:00 and c 3:00.
    for (const char* t : {"b", "a", "c"}) {
        touch(QString::fromLatin1(t) + QStringLiteral(".mp3"));
        catalogue(QString::fromLatin1(t), QString(), QStringLiteral("%1:00").arg(int(t[0] - 'a' + 1)));
    }
    frmMP3ToWAV& w = window();
    // The first click on a column sorts it descending and the second click flips it to ascending.
    emit w.lblLength->clicked();
    EXPECT_EQ(rowTexts(w.ListView2, 2), (QStringList{"3:00", "2:00", "1:00"}));
    emit w.lblLength->clicked();
    EXPECT_EQ(rowTexts(w.ListView2, 2), (QStringList{"1:00", "2:00", "3:00"}));
    emit w.lblTitle->clicked();
    EXPECT_EQ(rowTexts(w.ListView2), (QStringList{"c", "b", "a"}));
    SwitchingWindow = 1; // leave without bringing back the main window
    Forms::unload(&w);
    settle();
    // The reopened window is a new form. Only the per-column direction carried over from the
    // earlier clicks.
    frmMP3ToWAV& again = window();
    emit again.lblTitle->clicked(); // the title column's flag survived: this time ascending
    EXPECT_EQ(rowTexts(again.ListView2), (QStringList{"a", "b", "c"}));
}

TEST_F(Mp3ToWav, AClickWarnsAboutAnExistingWavOrUpdatesTheTotal)
{
    for (const char* t : {"One", "Two", "Three"})
        touch(QString::fromLatin1(t) + QStringLiteral(".mp3"));
    catalogue(QStringLiteral("One"), QString(), QStringLiteral("3:45"));
    catalogue(QStringLiteral("Two"), QString(), QStringLiteral("10:05"));
    catalogue(QStringLiteral("Three"), QString(), QStringLiteral("1:00"));
    // The existing file is named in lower case, yet clicking "Three" still warns about it, so the
    // name match ignores case.
    touch(QStringLiteral("three.wav"));
    frmMP3ToWAV& w = window();
    clickRow(w.ListView2, row(w.ListView2, QStringLiteral("One")));
    clickRow(w.ListView2, row(w.ListView2, QStringLiteral("Two")));
    // The two selected lengths, 3:45 and 10:05, add up to 830 seconds.
    EXPECT_EQ(w.Label3->text(), QStringLiteral("Total Converted WAV File Size = 139 MB"));
    clickRow(w.ListView2, row(w.ListView2, QStringLiteral("Three")));
    EXPECT_EQ(prompt.last().text,
              QStringLiteral("You Already Have a WAV file named \"Three.wav\" in your current Music Folder"));
    // The warned row is deselected, and the earlier selection and total are left as they were.
    EXPECT_FALSE(row(w.ListView2, QStringLiteral("Three"))->isSelected());
    EXPECT_TRUE(row(w.ListView2, QStringLiteral("One"))->isSelected());
    EXPECT_EQ(w.Label3->text(), QStringLiteral("Total Converted WAV File Size = 139 MB"));
}

TEST_F(Mp3ToWav, SizeAndFreeSpaceEstimates)
{
    // Minutes are not capped at 59 or 60: 546:07 gives 32767 and 600:00 gives 36000. Text without
    // a colon, or with parts that are not numbers, throws AppError.
    const std::pair<const char*, long> lengths[] = {{"3:45", 225}, {"10:05", 605}, {"0:07", 7}, {"546:07", 32767},
                                                    {"600:00", 36000}};
    for (auto [text, secs] : lengths)
        EXPECT_EQ(LengthTextSeconds(QString::fromLatin1(text)), secs) << text;
    for (const char* bad : {"", "7", ":7", "a:bc", "3-45"})
        EXPECT_THROW(LengthTextSeconds(QString::fromLatin1(bad)), AppError) << bad;

    touch(QStringLiteral("One.mp3"));
    touch(QStringLiteral("Two.mp3"));
    catalogue(QStringLiteral("One"), QString(), QStringLiteral("3:45"));
    catalogue(QStringLiteral("Two"), QString(), QStringLiteral("10:05"));
    frmMP3ToWAV& w = window();
    EXPECT_EQ(w.GetTotalWAVSize(), 0);
    freeBytes = 1048576;
    EXPECT_EQ(w.checkfreediskspaceConvert(), 0); // nothing selected needs only the reserve
    select(w, {0, 1});
    EXPECT_EQ(w.GetTotalWAVSize(), 139);
    // This value is exactly the threshold: one byte less flips the answer to 1 and shows the
    // shortage message.
    freeBytes = 146080000 + 1048576;
    EXPECT_EQ(w.checkfreediskspaceConvert(), 0);
    EXPECT_TRUE(prompt.asked.empty());
    freeBytes -= 1;
    EXPECT_EQ(w.checkfreediskspaceConvert(), 1);
    EXPECT_EQ(prompt.last().text,
              QStringLiteral("You do not have enough space on your drive for the the encoded files (after leaving "
                             "100MB free for Windows use).\n\nPlease select fewer files to encode or delete unneeded "
                             "files on your hard drive and try again."));
    // A free-space reading of -1 produces a separate message instead of the shortage text.
    freeBytes = -1;
    EXPECT_EQ(w.checkfreediskspaceConvert(), 1);
    EXPECT_EQ(prompt.last().text, QStringLiteral("Could not find drive free space"));
}

TEST_F(Mp3ToWav, SearchLooksAtTitleArtistAndCdTitle)
{
    for (const char* t : {"Alpha", "Beta", "Gamma"})
        touch(QString::fromLatin1(t) + QStringLiteral(".mp3"));
    catalogue(QStringLiteral("Alpha"), QStringLiteral("Nobody"), QStringLiteral("1:00"));
    catalogue(QStringLiteral("Beta"), QStringLiteral("Blue Harbour"), QStringLiteral("1:00"));
    catalogue(QStringLiteral("Gamma"), QStringLiteral("X"), QStringLiteral("1:00"), QStringLiteral("Lights Of Home"));
    frmMP3ToWAV& w = window();
    w.text1->setText(QStringLiteral("harb"));
    // Two replies are queued. The first Yes leads to a second question, which reports "harb" as
    // not found after Beta was already selected.
    prompt.answers = {Mb::Yes, Mb::Yes};
    w.SSSearch_Click();
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].text, QStringLiteral("\"harb\" not found."));
    EXPECT_TRUE(row(w.ListView2, QStringLiteral("Beta"))->isSelected());
    EXPECT_FALSE(row(w.ListView2, QStringLiteral("Alpha"))->isSelected());
    // "lights" matches Gamma only through its CD title, and in a different case. The single No
    // ends the search after that match.
    w.text1->setText(QStringLiteral("lights"));
    prompt.answers = {Mb::No};
    w.SSSearch_Click();
    EXPECT_TRUE(row(w.ListView2, QStringLiteral("Gamma"))->isSelected());
}

TEST_F(Mp3ToWav, DecodePercentOfTheFrameTotal)
{
    // Each case lists frame, frame total, rate and expected percent. The same 500 of 2000 gives 50
    // at 48000 but 25 at 48001, so the rate changes the result. A frame past the total stops at
    // 100, and 1999 of 2000 gives 99, not a rounded-up 100.
    const std::tuple<int32_t, int32_t, int32_t, int> cases[] = {
        {500, 2000, 48000, 50}, {500, 2000, 48001, 25}, {3000, 2000, 128000, 100}, {1999, 2000, 128000, 99}};
    for (auto [frame, count, rate, percent] : cases)
        EXPECT_EQ(DecodePercent(frame, count, rate, 7), percent) << frame << "/" << count << " at " << rate;
    EXPECT_EQ(DecodePercent(5, 1, 32000, 7), 7); // no frame total: the percent stays
}

TEST_F(Mp3ToWav, ConvertRefusals)
{
    touch(QStringLiteral("One.mp3"));
    catalogue(QStringLiteral("One"), QString(), QStringLiteral("3:45"));
    frmMP3ToWAV& w = window();
    // Three refusals in turn: nothing selected, then too little free space, then a music folder
    // mounted as udf from /dev/sr0, which is treated as a CD drive.
    w.SSConvert_Click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("Select one or more MP3 files to Convert."));
    select(w, {0});
    freeBytes = 1000;
    w.SSConvert_Click();
    EXPECT_NE(prompt.last().text.indexOf(QStringLiteral("You do not have enough space")), -1);
    // chopped(1) drops the music folder's trailing separator so it matches the mount point.
    SetMountTable(std::vector<MountEntry>{{QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1")},
                                          {MusicFolder.chopped(1), QStringLiteral("udf"), QStringLiteral("/dev/sr0")}});
    w.SSConvert_Click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("Can't write WAV to a CD Drive. Please select another drive using "
                                                 "the Change Folders button"));
    // A refused run leaves the button enabled and starts nothing.
    EXPECT_TRUE(w.SSConvert->isEnabled());
    EXPECT_EQ(ConversionRunning, 0);
}

// Song.wav and Song(1).wav already exist, so the selected Song must be written as Song(2).wav.
// Rows 0 and 2 are A and Song, so B gets no WAV.
TEST_F(Mp3ToWav, RunDecodesTheSelectedRowsToNumberedWavNames)
{
    for (const char* t : {"A", "B", "Song"})
        mp3(QString::fromLatin1(t) + QStringLiteral(".mp3"));
    touch(QStringLiteral("Song.wav"));
    touch(QStringLiteral("Song(1).wav"));
    frmMP3ToWAV& w = window();
    select(w, {0, 2});
    std::set<QString> shown;
    bool disabled = true;
    // Runs on every decoded frame. It collects each progress label shown and stays true only if
    // the button, the list, the running count and the caption show the locked state on every
    // frame.
    QObject::connect(w.Mp3Play1, &Mp3Play::ActFrame, [&] {
        shown.insert(Forms::find<frmProgMP3ToWAV>()->lblProcess->text());
        disabled = disabled && !w.SSConvert->isEnabled() && !w.ListView2->isEnabled() && ConversionRunning == 1 &&
                   w.Caption() == QLatin1String("Convert MP3 To WAV - Conversion in Progress");
    });
    w.SSConvert_Click();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(shown, (std::set<QString>{QStringLiteral("Processing 1 of 2"), QStringLiteral("Processing 2 of 2")}));
    EXPECT_TRUE(disabled);
    const auto info = testaudio::wavInfo(music(QStringLiteral("A.wav")));
    EXPECT_EQ(info.rate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_GT(info.frames, 0);
    EXPECT_GT(testaudio::wavInfo(music(QStringLiteral("Song(2).wav"))).frames, 0);
    EXPECT_FALSE(QFile::exists(music(QStringLiteral("B.wav"))));
    // Once pending events settle, the progress window is gone and the window is back in its idle
    // state.
    settle();
    EXPECT_EQ(Forms::find<frmProgMP3ToWAV>(), nullptr);
    EXPECT_TRUE(w.SSConvert->isEnabled());
    EXPECT_EQ(w.Caption(), QStringLiteral("Convert MP3 To WAV"));
    EXPECT_EQ(DecodeAbort, 0);
    EXPECT_EQ(ProgressPercent, 100);
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(Mp3ToWav, AbortDuringTheSecondFileKeepsTheFirstAndDropsTheRest)
{
    mp3(QStringLiteral("One.mp3"));
    mp3(QStringLiteral("Two.mp3"), 30.0);
    mp3(QStringLiteral("Three.mp3"));
    frmMP3ToWAV& w = window();
    select(w, {0, 1, 2});
    bool asked = false;
    QObject::connect(w.Mp3Play1, &Mp3Play::ActFrame, [&] {
        frmProgMP3ToWAV* prog = Forms::find<frmProgMP3ToWAV>();
        if (asked || prog->lblProcess->text() != QLatin1String("Processing 2 of 3"))
            return;
        asked = true;
        // The No reply leaves DecodeAbort at 0 and the Yes reply sets it to -1. Two.wav is then
        // dropped and Three is never started, while One.wav stays.
        prompt.answers = {Mb::No, Mb::Yes};
        prog->AbortButton_Click(); // No: the run goes on
        EXPECT_EQ(DecodeAbort, 0);
        prog->AbortButton_Click();
        EXPECT_EQ(DecodeAbort, -1);
        EXPECT_FALSE(w.SSConvert->isEnabled()); // nothing can start until the clean-up is done
    });
    const qint64 start = clock.monotonicMs();
    w.SSConvert_Click();
    ASSERT_TRUE(runEnds());
    EXPECT_TRUE(asked);
    EXPECT_GE(clock.monotonicMs() - start, 1000);
    EXPECT_TRUE(QFile::exists(music(QStringLiteral("One.wav"))));
    EXPECT_FALSE(QFile::exists(music(QStringLiteral("Two.wav"))));
    EXPECT_FALSE(QFile::exists(music(QStringLiteral("Three.wav"))));
    settle();
    EXPECT_EQ(Forms::find<frmProgMP3ToWAV>(), nullptr);
    EXPECT_TRUE(w.SSConvert->isEnabled());
    EXPECT_EQ(w.Caption(), QStringLiteral("Convert MP3 To WAV"));
}

TEST_F(Mp3ToWav, TheRunEndingUnderTheRealAbortQuestionLeavesEverythingWhole)
{
    // Abort is pressed during the first of two files and the question is left open; the run
    // ends by itself meanwhile (its progress window is unloaded under the question), and
    // only then is the question answered Yes.
    mp3(QStringLiteral("One.mp3"), 5.0);
    mp3(QStringLiteral("Two.mp3"));
    frmMP3ToWAV& w = window();
    select(w, {0, 1});
    const QString question = QStringLiteral("Are You Sure You Want To Abort Converting?");
    // Real message boxes are shown. The abort question is answered Yes only once ConversionRunning
    // is 0, which holds the question open until the run has ended by itself.
    RealBoxes boxes(question, QMessageBox::Yes, {}, [] { return ConversionRunning == 0; });
    QPointer<frmProgMP3ToWAV> prog;
    // On each decoded frame, clicks the progress window's Abort button through the QPointer, which
    // goes null once that window is destroyed.
    QObject::connect(w.Mp3Play1, &Mp3Play::ActFrame, [&] { clickInFront(prog, &frmProgMP3ToWAV::AbortButton); });
    w.SSConvert_Click();
    ASSERT_TRUE(pumpUntil([&] { return boxes.answered == 1; }));
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(boxes.seen, QStringList{question});
    EXPECT_GT(testaudio::wavInfo(music(QStringLiteral("One.wav"))).frames, 0);
    EXPECT_GT(testaudio::wavInfo(music(QStringLiteral("Two.wav"))).frames, 0);
    EXPECT_EQ(DecodeAbort, 0); // the late Yes found no run to stop
    settle();
    EXPECT_TRUE(prog.isNull());
    EXPECT_EQ(Forms::find<frmProgMP3ToWAV>(), nullptr);
    EXPECT_TRUE(w.SSConvert->isEnabled());
    EXPECT_TRUE(w.ListView2->isEnabled());
    EXPECT_EQ(w.Caption(), QStringLiteral("Convert MP3 To WAV"));
}

// A separate job with its own Mp3Play is watched by the progress window, while the converter
// window runs nothing.
TEST_F(Mp3ToWav, AbortStopsTheRunTheProgressWindowWatchesAndNoOther)
{
    mp3(QStringLiteral("Burn.mp3"), 30.0);
    frmMP3ToWAV& w = window();
    Mp3Play burner;
    Mp3ToWavJob job(burner);
    job.setPlan({MusicFolder, {{QStringLiteral("Burn.mp3"), QStringLiteral("Burn.wav")}}});
    frmProgMP3ToWAV& prog = Forms::get<frmProgMP3ToWAV>();
    prog.setCaption(QStringLiteral("Burn Status: Converting MP3 Files To Temp WAV Files"));
    prog.watch(job);
    job.start();
    ASSERT_TRUE(burner.IsRunning());
    prompt.answers = {Mb::Yes};
    prog.AbortButton_Click();
    // A Yes reply closes the watched job's player at once and sets DecodeAbort.
    EXPECT_FALSE(burner.IsOpen());
    EXPECT_EQ(DecodeAbort, -1);
    ASSERT_TRUE(runEnds());
    EXPECT_FALSE(QFile::exists(music(QStringLiteral("Burn.wav"))));
    // The converter never ran, so it keeps its first caption, which differs in the case of "to"
    // from the caption restored after a run.
    EXPECT_EQ(w.Caption(), QStringLiteral("Convert MP3 to WAV")); // the converter is left alone
    // Aborting the watched job leaves its progress window loaded.
    EXPECT_NE(Forms::find<frmProgMP3ToWAV>(), nullptr);
}
