// The burner window: its settings, the music folder's file list, the burn list, sorting,
// search and the window's navigation.
#include <QFileInfo>

#include <QAction>
#include <QMenu>

#include "burnerfixture.h"
#include "shell/windowchrome.h"
#include "convert/frmconvertchoice.h"
#include "shell/frmmain.h"
#include "platform/atomicfile.h"
#include "platform/savefile.h"

#include <cerrno>

namespace {
// The refusal shown for any WAV that is not 44,100 Hz, 16-bit stereo; the burn-list test expects
// it for the low-rate, mono and 8-bit files alike.
const QString kFormat = QStringLiteral("This WAV File Is Not A Standard PCM 44,100 Hz, 16 Bit, Stereo File So It Can Not Be Burned");
}

// With no Burner.ini the window starts in test mode at 2X. The one writer listed is the image
// writer the fixture injects.
TEST_F(BurnerFixture, WithoutBurnerIniTestModeAndTwoTimesAreChosenAndNoFileIsMade)
{
    frmBurner& b = load();
    EXPECT_EQ(b.Caption(), QStringLiteral("Burn MP3 Or WAV Files To An Audio CD"));
    EXPECT_TRUE(b.Check1->isChecked());
    EXPECT_EQ(b.Combo1->currentText(), QStringLiteral("2X"));
    // Check2 and Label17 follow Check1: they are disabled while test mode is on, as the next test
    // shows by clicking it.
    EXPECT_FALSE(b.Check2->isEnabled());
    EXPECT_FALSE(b.Label17->isEnabled());
    EXPECT_EQ(b.Combo2->count(), 1);
    EXPECT_TRUE(b.sscmdBurn->isEnabled());
    // chopped(1) drops the trailing separator that music ends with, since paths are built as music
    // + name.
    EXPECT_EQ(b.Label28->text(), QStringLiteral("(Current Music Folder=") + music.chopped(1) + QStringLiteral(")"));
    unload();
    // Unloading with the default choices leaves no settings file behind and asks nothing.
    EXPECT_FALSE(QFileInfo::exists(programFile(QStringLiteral("Burner.ini"))));
    EXPECT_TRUE(prompt.asked.empty());
}

// Burner.ini holds two CRLF-ended lines: the test-mode flag, then the speed index. "0" and "5"
// give test mode off at 10X. Turning test mode on and choosing index 3 is saved back as
// "1\r\n3\r\n".
TEST_F(BurnerFixture, BurnerIniIsReadAtLoadAndRewrittenWithTheChoicesAtUnload)
{
    writeAll(programFile(QStringLiteral("Burner.ini")), "0\r\n5\r\n");
    frmBurner& b = load();
    EXPECT_FALSE(b.Check1->isChecked());
    EXPECT_EQ(b.Combo1->currentText(), QStringLiteral("10X"));
    EXPECT_TRUE(b.Check2->isEnabled());
    EXPECT_TRUE(b.Label17->isEnabled());
    b.Check1->click();
    EXPECT_FALSE(b.Check2->isEnabled());
    // The checkbox is passed straight to the writer control, so a click is seen in
    // ACDWRITE1->TestMode() at once.
    EXPECT_TRUE(b.ACDWRITE1->TestMode());
    b.Combo1->setCurrentIndex(3);
    unload();
    EXPECT_EQ(readAll(programFile(QStringLiteral("Burner.ini"))), QByteArray("1\r\n3\r\n"));
}

TEST_F(BurnerFixture, ADiskFullAtUnloadIsToldPlainlyAndKeepsTheOldBurnerIni)
{
    writeAll(programFile(QStringLiteral("Burner.ini")), "0\r\n5\r\n");
    frmBurner& b = load();
    b.Combo1->setCurrentIndex(3);
    // The replaced write hook fails every write the way a full disk does: it returns -1 with errno
    // set to ENOSPC.
    AtomicFile::Calls full;
    full.write = [](int, const char*, long) {
        errno = ENOSPC;
        return -1L;
    };
    AtomicFile::setCalls(full);
    unload();
    // The full disk is told in an ordinary prompt, not in a box titled as an error. It names the
    // program folder without its trailing separator and adds KeptSavesNote().
    EXPECT_EQ(errorBoxes(), 0);
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.last().text,
              QStringLiteral("The burner settings could not be saved in the file \"Burner.ini\": the disk that holds "
                             "the folder \"%1\" is full.\n\n")
                      .arg(programDir().chopped(1)) +
                  KeptSavesNote());
    // The save is atomic: the failed write leaves the old contents intact and no unfinished file
    // in the program folder.
    EXPECT_EQ(readAll(programFile(QStringLiteral("Burner.ini"))), QByteArray("0\r\n5\r\n"));
    EXPECT_EQ(UnfinishedFilesIn(programDir()), QStringList());
}

TEST_F(BurnerFixture, ABadBurnerIniValueIsReportedAndLeavesItsControl)
{
    // The bad cases are a missing speed line, a speed that is not a number, and an index with no
    // entry in Combo1. In each case the readable values still apply, the bad one leaves its
    // control at index 0, and exactly one error box is shown.
    struct Case {
        QByteArray file;
        bool check;
        int speed;
    };
    for (const Case& c : {Case{"1\r\n", true, 0}, Case{"0\r\nfast\r\n", false, 0}, Case{"0\r\n9\r\n", false, 0}}) {
        SCOPED_TRACE(c.file.toStdString());
        prompt.asked.clear();
        writeAll(programFile(QStringLiteral("Burner.ini")), c.file);
        frmBurner& b = load();
        EXPECT_EQ(b.Check1->isChecked(), c.check);
        EXPECT_EQ(b.Combo1->currentIndex(), c.speed);
        EXPECT_EQ(errorBoxes(), 1);
        // Forms::reset drops the window, and the DeferredDelete pass deletes it at once. The next
        // case's load then builds a fresh window that reads the new file.
        Forms::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(BurnerFixture, FileListShowsWavFilesThenMp3FilesWithLengthAndBurnSize)
{
    // 1,764,000 bytes is 10 s of CD audio at 176,400 bytes a second, which shows as 0:10 and 1.7
    // MB.
    writeAll(music + QStringLiteral("ten.wav"), QByteArray(1764000, '\0'));
    writeAll(music + QStringLiteral("empty.wav"), QByteArray());
    writeAll(music + QStringLiteral("broken.mp3"), QByteArray(5000, 'x'));
    writeAll(music + QStringLiteral("notes.txt"), "x");
    mp3(QStringLiteral("Song.MP3"), 1.0);
    mp3(QStringLiteral("a tagged.mp3"), 2.0, {QStringLiteral("--ta"), QStringLiteral("Tag Artist"),
                                              QStringLiteral("--tl"), QStringLiteral("Tag Album")});
    mp3(QStringLiteral("b plain.mp3"), 2.0);
    // Real MP3s under names that only hold ".mp3" are not MP3 files.
    for (const char* odd : {"y.mp3.part", "z.mp3x", "t.mp3 "})
        QFile::copy(music + QStringLiteral("b plain.mp3"), music + QString::fromLatin1(odd));
    SongLibrary->Add(QStringLiteral("song"), QStringLiteral("Cat Artist"), QStringLiteral("3:00"),
                     QStringLiteral("Cat Album"), QStringLiteral("Rock"), {}, {});
    frmBurner& b = load();
    // WAVs come first, then MP3s, each in name order. "Song.MP3" is listed in lower case.
    // broken.mp3, notes.txt and the names that merely contain ".mp3" are left out.
    EXPECT_EQ(column(b.ListView1, 0), (QStringList{QStringLiteral("empty.wav"), QStringLiteral("ten.wav"),
                                                   QStringLiteral("a tagged.mp3"), QStringLiteral("b plain.mp3"),
                                                   QStringLiteral("song.mp3")}));
    // Columns 1 to 4 are artist, length, album and size. A missing row yields "?" texts, so the
    // comparison fails instead of dereferencing null.
    auto cols = [&](const QString& text) {
        QStringList out;
        ListItem* r = row(b.ListView1, text);
        for (int c = 1; c < 5; ++c)
            out << (r ? r->text(c) : QStringLiteral("?"));
        return out;
    };
    EXPECT_EQ(cols(QStringLiteral("ten.wav")), (QStringList{{}, QStringLiteral("0:10"), {}, QStringLiteral("1.7 MB")}));
    EXPECT_EQ(cols(QStringLiteral("empty.wav")), (QStringList{{}, {}, {}, QStringLiteral(".0 MB")}));
    // A catalogue song takes the catalogue's data and its size rule (180 s: 30.2 MB).
    EXPECT_EQ(cols(QStringLiteral("song.mp3")), (QStringList{QStringLiteral("Cat Artist"), QStringLiteral("3:00"),
                                                             QStringLiteral("Cat Album"), QStringLiteral("30.2 MB")}));
    // Files outside it are read: 2 s at 0.176 MB a second.
    EXPECT_EQ(cols(QStringLiteral("a tagged.mp3")), (QStringList{QStringLiteral("Tag Artist"), QStringLiteral("0:02"),
                                                                 QStringLiteral("Tag Album"), QStringLiteral(".4 MB")}));
    EXPECT_EQ(cols(QStringLiteral("b plain.mp3")), (QStringList{{}, QStringLiteral("0:02"), {}, QStringLiteral(".4 MB")}));
    // After loading, nothing is selected, and the unreadable broken.mp3 raises no error box.
    EXPECT_TRUE(b.ListView1->selectedItems().isEmpty());
    EXPECT_EQ(errorBoxes(), 0);
}

TEST_F(BurnerFixture, BurnListAddsRemovesAndRefusesWhatCannotBeBurned)
{
    wav(QStringLiteral("good.wav"), 1.0);
    testaudio::writeWav(music + QStringLiteral("low.wav"), 22050, 2, 1.0);
    testaudio::writeWav(music + QStringLiteral("mono.wav"), 44100, 1, 1.0);
    testaudio::writeWav(music + QStringLiteral("eight.wav"), 44100, 2, 1.0, 8);
    mp3(QStringLiteral("Twin.mp3"), 1.0);
    wav(QStringLiteral("twin.WAV"), 0.5);
    mp3(QStringLiteral("solo.mp3"), 1.0);
    wav(QStringLiteral("cut.wav"), 1.0);
    ASSERT_TRUE(testaudio::tellOnlyPartOfWav(music + QStringLiteral("cut.wav")));
    frmBurner& b = load();

    // twin.WAV already exists, so the MP3 of the same name in other case is refused. The message
    // spells the WAV name from the MP3's own base name.
    add(b, QStringLiteral("Twin.mp3"));
    EXPECT_EQ(prompt.last().text, QStringLiteral("You Already Have a WAV file named \"Twin.wav\" in your current Music "
                                                 "Folder. Select the WAV file instead of the MP3 file."));
    for (const QString& bad : {QStringLiteral("low.wav"), QStringLiteral("mono.wav"), QStringLiteral("eight.wav")}) {
        prompt.asked.clear();
        add(b, bad);
        ASSERT_EQ(prompt.asked.size(), 1u) << bad.toStdString();
        EXPECT_EQ(prompt.last().text, kFormat);
        // Format refusals use the plain "Quillory" title, so errorBoxes() does not count them.
        EXPECT_EQ(prompt.last().title, QStringLiteral("Quillory"));
    }
    // A WAV whose header tells half its sound is refused by name.
    add(b, QStringLiteral("cut.wav"));
    EXPECT_EQ(prompt.last().text, QStringLiteral("\"cut.wav\" Holds More Sound Than Its Header Tells (A Recording That "
                                                 "Was Cut Off Leaves Such A File), So It Can Not Be Burned"));
    // Every file so far was refused. With an empty list the label shows no size at all, while
    // after removals it shows ".0 MB".
    EXPECT_EQ(b.ListView2->topLevelItemCount(), 0);
    EXPECT_EQ(b.Label3->text(), QStringLiteral("Total Burn File Size"));

    prompt.asked.clear();
    add(b, QStringLiteral("good.wav"));
    // The same file may be added twice; each double-click appends a row.
    add(b, QStringLiteral("good.wav"));
    add(b, QStringLiteral("solo.mp3"));
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(column(b.ListView2, 0),
              (QStringList{QStringLiteral("good.wav"), QStringLiteral("good.wav"), QStringLiteral("solo.mp3")}));
    EXPECT_EQ(b.Label3->text(), QStringLiteral("Total Burn File Size .6 MB")); // .2 + .2 + .2 (the rows' texts)
    // Only files on disk count; the MP3's temporary WAV does not exist yet.
    QFile f(music + QStringLiteral("good.wav"));
    // Both good.wav rows now count 786,431 bytes each, 1,572,862 in all, just under 1.5 MB.
    // Rounded down, that gives 1.0.
    ASSERT_TRUE(f.resize(1572863 / 2));
    EXPECT_EQ(b.GetTotalWAVSize(), 1.0);
    ASSERT_TRUE(f.resize(1572863));
    EXPECT_EQ(b.GetTotalWAVSize(), 2.0); // 3,145,726 bytes: whole megabytes, rounded down

    // Each double-click removes the current row, so removing row 0 three times empties the list.
    for (int i = 0; i < 3; ++i) {
        b.ListView2->setCurrentItem(b.ListView2->topLevelItem(0));
        b.ListView2_DblClick();
    }
    EXPECT_EQ(b.ListView2->topLevelItemCount(), 0);
    EXPECT_EQ(b.Label3->text(), QStringLiteral("Total Burn File Size .0 MB"));
    b.ListView2_DblClick(); // an empty list does nothing
    EXPECT_EQ(errorBoxes(), 0);
}

// The rows are built by hand, so the sort works only on their texts.
TEST_F(BurnerFixture, ColumnHeadingsSortByTextEachColumnWithItsOwnDirection)
{
    frmBurner& b = load();
    const QStringList sizes = {QStringLiteral("9.0 MB"), QStringLiteral(".5 MB"), QStringLiteral("10.5 MB")};
    const QStringList artists = {QStringLiteral("b"), QStringLiteral("C"), QStringLiteral("a")};
    for (int i = 0; i < 3; ++i) {
        auto* r = new ListItem(b.ListView1);
        r->setText(0, QStringLiteral("f%1.wav").arg(i));
        r->setText(1, artists[i]);
        r->setText(2, QStringLiteral("%1:00").arg(i));
        r->setText(4, sizes[i]);
    }
    // The first click on a heading sorts that column descending, ignoring case (C, b, a), and the
    // next click reverses it. Each column keeps its own direction.
    b.lblArtist->clicked();
    EXPECT_EQ(column(b.ListView1, 1), (QStringList{"C", "b", "a"}));
    b.lblArtist->clicked();
    EXPECT_EQ(column(b.ListView1, 1), (QStringList{"a", "b", "C"}));
    b.lblLength->clicked();
    EXPECT_EQ(column(b.ListView1, 2), (QStringList{"2:00", "1:00", "0:00"}));
    // Artist was last ascending, so this third click turns it descending again, whatever Length
    // did in between.
    b.lblArtist->clicked();
    EXPECT_EQ(column(b.ListView1, 1), (QStringList{"C", "b", "a"}));
    // lblCategory sorts the size column. Its second click sorts ascending by text, so ".5 MB" <
    // "10.5 MB" < "9.0 MB", not by number.
    b.lblCategory->clicked();
    b.lblCategory->clicked();
    EXPECT_EQ(column(b.ListView1, 4), (QStringList{".5 MB", "10.5 MB", "9.0 MB"}));

    // The directions belong to the window object: they survive closing and opening it.
    unload();
    frmBurner& again = load();
    for (int i = 0; i < 2; ++i) {
        auto* r = new ListItem(again.ListView1);
        r->setText(1, artists[i]);
    }
    // The last artist sort before unloading was descending, so this first click on the new window
    // sorts ascending.
    again.lblArtist->clicked();
    EXPECT_EQ(column(again.ListView1, 1), (QStringList{"b", "C"}));
    // Texts equal but for letter case keep their places in the list, in either direction.
    (new ListItem(again.ListView1))->setText(1, QStringLiteral("c"));
    again.lblArtist->clicked();
    EXPECT_EQ(column(again.ListView1, 1), (QStringList{"C", "c", "b"}));
    again.lblArtist->clicked();
    EXPECT_EQ(column(again.ListView1, 1), (QStringList{"b", "C", "c"}));
}

TEST_F(BurnerFixture, SearchOffersEachMatchAndEndsWithNotFound)
{
    // Two-digit padding makes the names track01 to track10, so list order matches their numbers
    // and row 9 is track10.
    for (int i = 1; i <= 10; ++i)
        writeAll(music + QStringLiteral("track%1.wav").arg(i, 2, 10, QLatin1Char('0')), QByteArray(100, '\0'));
    frmBurner& b = load();
    b.ListView1->topLevelItem(9)->setText(3, QStringLiteral("The ABC Album"));
    // The match is found ignoring case, in the album text of row 9.
    b.text1->setText(QStringLiteral("abc"));
    prompt.answers = {Mb::Yes};
    b.SSSearch_Click();
    // Yes asks for another match. None is left, so the second prompt says "not found", and the
    // match stays current.
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, QStringLiteral("\"abc\" found. Search for Next Match?"));
    EXPECT_EQ(prompt.asked[0].style, Mb::YesNo);
    EXPECT_EQ(prompt.asked[1].text, QStringLiteral("\"abc\" not found."));
    EXPECT_EQ(b.ListView1->currentItem(), b.ListView1->topLevelItem(9));

    prompt.asked.clear();
    prompt.answers = {Mb::No};
    b.text1->setText(QStringLiteral("TRACK"));
    // "TRACK" first matches row 0. Answering No ends the search after that single prompt.
    b.SSSearch_Click();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(b.ListView1->currentItem(), b.ListView1->topLevelItem(0));
}

TEST_F(BurnerFixture, FolderLineIsTheTooltipOfItsLabelAndOfTheListTitle)
{
    frmBurner& b = load();
    // Both mouse-move handlers set their label's tip to the folder line shown in Label28.
    b.Label6_MouseMove();
    EXPECT_EQ(b.Label6->toolTip(), b.Label28->text());
    b.Label28_MouseMove();
    EXPECT_EQ(b.Label28->toolTip(), b.Label28->text());
}

TEST_F(BurnerFixture, ConverterCancelBringsTheBurnerBackAsItWas)
{
    wav(QStringLiteral("keep.wav"), 0.5);
    // The main window is created before the burner, so it exists while the windows switch.
    Forms::get<frmMain>();
    frmBurner& b = load();
    b.Show();
    // The burner's activation arrives as an event, as before any click a user makes.
    QCoreApplication::processEvents();
    add(b, QStringLiteral("keep.wav"));
    // Opening the converter hides the burner without setting SwitchingWindow.
    b.picConvert_Click();
    EXPECT_FALSE(b.isVisible());
    EXPECT_EQ(SwitchingWindow, 0);
    Forms::get<frmConvertChoice>().cmdCancel_Click();
    // Cancel brings back the same burner object, visible and with its burn list kept, rather than
    // a new one.
    ASSERT_EQ(Forms::find<frmBurner>(), &b);
    EXPECT_TRUE(b.isVisible());
    EXPECT_EQ(b.ListView2->topLevelItemCount(), 1);
    EXPECT_EQ(SwitchingWindow, 0);
}

TEST_F(BurnerFixture, FileMenuNamesTheBurnerEntries)
{
    frmBurner& b = load();
    ASSERT_NE(b.chrome->entry(QStringLiteral("mnuConverter")), nullptr);
    EXPECT_EQ(b.chrome->entry(QStringLiteral("mnuConverter"))->text(), QStringLiteral("Converter"));
    ASSERT_NE(b.chrome->entry(QStringLiteral("mnuBurner")), nullptr);
    EXPECT_EQ(b.chrome->entry(QStringLiteral("mnuBurner"))->text(), QStringLiteral("Close CD Burner"));
    EXPECT_EQ(b.picQuillory->toolTip(), QStringLiteral("Return To The Quillory"));
}

// The burner's own texts of the shared chrome: tips, menu titles and entries, as written,
// trailing blanks included.
TEST_F(BurnerFixture, ChromeCarriesTheBurnersOwnTexts)
{
    frmBurner& b = load();
    WindowChrome* c = b.chrome;
    // Separators are listed as "-" so that their positions are checked along with the entry texts.
    auto entries = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    const struct {
        const char* what;
        QString shown;
        QString expected;
    } texts[] = {
        {"picQuillory tip", b.picQuillory->toolTip(), "Return To The Quillory"},
        {"picPlayer tip", b.picPlayer->toolTip(), "Play MP3 Files And Display CD Covers"},
        {"picEncoder tip", b.picEncoder->toolTip(), "Play Or Encode CD Tracks "},
        {"picConvert tip", b.picConvert->toolTip(), "Convert WAVtoMP3 or MP3toWAV"},
        {"Converter label tip", b.lblConvert->toolTip(), "Convert WAVtoMP3/MP3ToWAV"},
        {"picPlayLists tip", b.picPlayLists->toolTip(), "Edit Or Create PlayLists And Associate Pictures"},
        {"picExit tip", b.picExit->toolTip(), "Exit Quillory"},
        {"File label tip", c->Label6->toolTip(), "Navigate And Close Program"},
        {"Configure label tip", c->Label8->toolTip(), "Program Settings "},
        {"Skins label tip", c->Label12->toolTip(), "Change Skins (Appearance)"},
        {"Help label tip", c->Label7->toolTip(), "Help, Program Info/Credits, And Order Info"},
        {"WebSites label tip", c->Label10->toolTip(), "Visit Our Quillory Web Site"},
        {"configure menu", c->mnuConfig->title(), "Configure Program"},
        {"skins menu", c->mnuskin->title(), "Change Skins"},
        {"help menu", c->mnuHelp->title(), "Help"},
        {"web-site menu", c->mnuweb->title(), "Website"},
        {"web-site entry", c->mnuwebsite->text(), "Quillory Web Site..."},
    };
    for (const auto& t : texts)
        EXPECT_EQ(t.shown, t.expected) << t.what;
    // The entry for the window itself reads "Close CD Burner", and separators set it and "Exit
    // Quillory" apart from the navigation entries.
    EXPECT_EQ(entries(c->mnuFile), (QStringList{"Quillory", "MP3 Player", "CD Player/MP3 Encoder", "Converter",
                                                "Edit Or Create PlayLists", "-", "Close CD Burner", "-",
                                                "Exit Quillory"}));
    EXPECT_EQ(entries(c->mnuConfig), QStringList{"Program Settings"});
    EXPECT_EQ(entries(c->mnuskin), QStringList{"Change Skin"});
    EXPECT_EQ(entries(c->mnuHelp),
              (QStringList{"Quillory Help", "Quillory Manual", "-", "About Quillory ", "-", "Order Quillory"}));
}
