// The CD window: start-up, disc reading, the track list, layout, check boxes and the
// CD catalogue's records, on disc images in an injected drive.
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

#include "core/discid.h"
#include "cd/frmcdrip.h"
#include "jobs/ripencodejob.h"
#include "cdwindowfixture.h"
#include "core/driveinfo.h"
#include "shell/frmmain.h"
#include "shell/windowchrome.h"
#include "testdrives.h"

TEST_F(CdWindowTest, UnknownDiscListsNumberedTracksWithTheirLengths)
{
    // 149 frames show as 00:01, 4,500 frames as 01:00.
    insertDisc({149, 4500, 300});
    // The folder is given with a trailing slash, but Label33 shows it without one.
    MusicFolder = QStringLiteral("/srv/My Music/");
    // With no encoder mode set, the load fills in CBR1, and Label28 names it as constant bit rate.
    EncoderMode.clear();
    // Output mode 3 shows in lblConfig as "WAV AND MP3".
    EncodeOutputMode = 3;
    frmCD& cd = loadCd();
    // A three-track disc raises no warning, unlike the one-track disc below, and the load counts
    // as successful.
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(CDPlayerFailed, 0);
    EXPECT_EQ(cd.Label33->text(), QStringLiteral("(Current Music Folder=/srv/My Music)"));
    EXPECT_EQ(cd.label29->text(), QStringLiteral("CD Player (Drive ") + CDDriveLetter + QStringLiteral(")"));
    ASSERT_EQ(cd.ListView1->topLevelItemCount(), 3);
    EXPECT_EQ(row(cd, 1), (QStringList{"Track No. 1", "1", "00:01"}));
    EXPECT_EQ(row(cd, 2), (QStringList{"Track No. 2", "2", "01:00"}));
    EXPECT_EQ(row(cd, 3), (QStringList{"Track No. 3", "3", "00:04"}));
    // With no catalogue record, the three text boxes keep their placeholder words.
    EXPECT_EQ(cd.txtArtist->text(), QStringLiteral("Artist"));
    EXPECT_EQ(cd.txtCDTitle->text(), QStringLiteral("CD Title"));
    EXPECT_EQ(cd.txtcategory->text(), QStringLiteral("Category"));
    // No row is selected on an unknown disc; the next test selects rows from the catalogue's
    // flags.
    EXPECT_EQ(cd.ListView1->selectedItems().size(), 0);
    EXPECT_EQ(CDPlayState, QStringLiteral("Stop"));
    EXPECT_EQ(cd.currenttrack, 1);
    EXPECT_EQ(cd.state().numtracks, 3);
    // The disc id read at load has eight characters.
    EXPECT_EQ(cd.state().cdidb.size(), 8);
    // The tick timer runs after a load that found a disc; the failed load below leaves it stopped.
    EXPECT_TRUE(cd.Timer1->isActive());
    EXPECT_EQ(cd.lblConfig->text(), QStringLiteral("WAV AND MP3"));
    EXPECT_EQ(EncoderMode, QStringLiteral("CBR1"));
    EXPECT_EQ(cd.Label28->text(), QStringLiteral("Constant Bit Rate CBR1"));
    EXPECT_EQ(cd.Caption(), QStringLiteral("The CD Player / MP3 Encoder"));
}

TEST_F(CdWindowTest, KnownDiscComesFromTheCatalogueWithItsSelection)
{
    insertDisc({300, 300, 300});
    QString id;
    {
        // The drive variable must name the inserted image before CDAudio is built, so the id is
        // read from the same disc the window will load.
        CDDriveLetter = CdDrives::list().front().device;
        CDAudio a;
        ASSERT_EQ(a.ReadyDevice(), 0);
        // The block ends, destroying this CDAudio, before the window opens the drive itself.
        id = CdDiscId(a).GetCDID();
    }
    // A record under another id must not appear: the row count of four is the four records stored
    // under this disc's id.
    CDLibrary->Add(QStringLiteral("FFFFFFFF"), "Other", "Other", "Other", "01:00", "Pop", "", "Yes");
    // The second flag is lower case and its row is selected below, so the flag is matched
    // regardless of case.
    const char* flags[] = {"No", "yes", "No", "Yes"};
    // Records are stored under the lower-case id, and the window still finds all four.
    for (int i = 0; i < 4; ++i)
        CDLibrary->Add(id.toLower(), QStringLiteral("Title %1").arg(i), QStringLiteral("Artist %1").arg(i),
                       QStringLiteral("Song %1").arg(i + 1), QStringLiteral("0%1:00").arg(i), QStringLiteral("Rock"),
                       "", QString::fromLatin1(flags[i]));
    EncodeOutputMode = 0;
    frmCD& cd = loadCd();
    // Four stored records, although the disc has three tracks: every record is a row.
    ASSERT_EQ(cd.ListView1->topLevelItemCount(), 4);
    // Rows take their name and length from the record, not the disc: record 2 shows 01:00,
    // although every track on the disc is 300 frames, 00:04.
    EXPECT_EQ(row(cd, 2), (QStringList{"Song 2", "2", "01:00"}));
    EXPECT_EQ(row(cd, 4), (QStringList{"Song 4", "4", "03:00"}));
    std::vector<bool> selected;
    for (int r = 0; r < 4; ++r)
        selected.push_back(cd.ListView1->topLevelItem(r)->isSelected());
    // Rows 2 and 4 are selected, the records whose flag reads yes in any case.
    EXPECT_EQ(selected, (std::vector<bool>{false, true, false, true}));
    // The text boxes hold the last record's artist and title, i = 3.
    EXPECT_EQ(cd.txtArtist->text(), QStringLiteral("Artist 3"));
    EXPECT_EQ(cd.txtCDTitle->text(), QStringLiteral("Title 3"));
    EXPECT_EQ(cd.txtcategory->text(), QStringLiteral("Rock"));
    EXPECT_EQ(cd.lblConfig->text(), QStringLiteral("MP3 ONLY")); // output mode 0 changes nothing
}

TEST_F(CdWindowTest, OneTrackDiscIsWarnedAboutOnceAndListed)
{
    // 375 frames at 75 a second give the 00:05 in the row.
    insertDisc({375});
    frmCD& cd = loadCd();
    // The warning comes exactly once during the load, as an OK-only box with the exclamation icon.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.last().text,
              QStringLiteral("There is only one track on the current CD. The CD may be a data CD, not an audio CD."));
    EXPECT_EQ(prompt.last().style, Mb::OKOnly | Mb::Exclamation);
    EXPECT_EQ(row(cd, 1), (QStringList{"Track No. 1", "1", "00:05"}));
}

TEST_F(CdWindowTest, NoDiscFailsTheLoadAndItsUnloadLeavesTheMainWindowAlone)
{
    // The drive is first opened with a disc, and the eject then leaves it present but empty.
    insertDisc({300, 300});
    {
        CDDriveLetter = CdDrives::list().front().device;
        CDAudio a;
        ASSERT_EQ(a.ReadyDevice(), 0);
        a.EjectCD();
    }
    frmCD& cd = Forms::get<frmCD>();
    // A failed load sets CDPlayerFailed to 1 and tells the user which drive to fill.
    EXPECT_EQ(CDPlayerFailed, 1);
    EXPECT_EQ(prompt.last().text, QStringLiteral("Please insert a CD in the CD player (Drive ") + CDDriveLetter +
                                      QStringLiteral("), wait a few seconds and try again."));
    // After the failure there is no player object and the tick timer never started.
    EXPECT_EQ(cd.cdplayer, nullptr);
    EXPECT_FALSE(cd.Timer1->isActive());
    // Unloading after a failed load does not bring back the main window, unlike the unload after a
    // good load further down.
    Forms::unload(&cd);
    EXPECT_FALSE(Forms::isLoaded<frmMain>());
    // Closes the tray that the eject in the setup block opened.
    CDAudio().CloseCD();
}

TEST_F(CdWindowTest, EjectClearsTheWindowAndClosingTheDoorReadsTheDiscAgain)
{
    insertDisc({300, 300});
    frmCD& cd = loadCd();
    cd.chkAutoCreate->setChecked(true); // a name was accepted before
    SkipAutoCreateClick = 1;
    // The load's prompts are cleared so the check below sees only what the eject and tick ask.
    prompt.asked.clear();
    cd.picEject_Click();
    EXPECT_EQ(CDPlayState, QStringLiteral("Stop")); // Eject itself leaves the state word
    // This tick sees the open tray, sets the state to Eject and empties the window.
    cd.Timer1_Timer();
    EXPECT_EQ(CDPlayState, QStringLiteral("Eject"));
    EXPECT_EQ(cd.txtCDTitle->text(), QStringLiteral("No Audio CD"));
    EXPECT_EQ(cd.txtArtist->text(), QStringLiteral("No Audio CD"));
    EXPECT_TRUE(cd.txtcategory->text().isEmpty());
    EXPECT_EQ(cd.ListView1->topLevelItemCount(), 0);
    // The eject also unchecks the auto-create box and resets SkipAutoCreateClick, without asking
    // anything.
    EXPECT_FALSE(cd.chkAutoCreate->isChecked());
    EXPECT_EQ(SkipAutoCreateClick, 0);
    EXPECT_TRUE(prompt.asked.empty());
    // Once the tray is closed, one tick reads the disc again: both tracks return and the state is
    // Stop.
    CDAudio().CloseCD();
    cd.Timer1_Timer();
    EXPECT_EQ(CDPlayState, QStringLiteral("Stop"));
    EXPECT_EQ(cd.ListView1->topLevelItemCount(), 2);
}

// On a drive (not an image) the eject runs off the window thread: the window says it ejects
// and takes its events meanwhile, a tick among them, which waits instead of asking the device
// behind the eject. A refused eject is told why.
TEST_F(CdWindowTest, EjectLeavesTheWindowThreadFreeAndToldWhenRefused)
{
    // An empty path means the image could not be written, and the test stops there.
    const QString drive = DiscImage::writeSilentToc(homeDir() + QStringLiteral("drive"), {300, 300});
    ASSERT_FALSE(drive.isEmpty());
    TestCdDrives::setInjectedDrives({{drive, {}, {}, {}, false}});
    // The injected drive I/O reports a ready disc, so the load succeeds.
    driveIo.disc = CdDriveIo::Disc::Ready;
    frmCD& cd = loadCd();
    ASSERT_NE(cd.cdplayer, nullptr);
    ASSERT_EQ(cd.ListView1->topLevelItemCount(), 2);
    // The tick timer is stopped, so only the ticks the test calls itself run.
    cd.Timer1->stop();
    // Each case sets whether the eject succeeds and whether the drive reports the disc mounted,
    // and gives the message expected; startsWith below lets more text follow it.
    const struct {
        bool works;
        bool mounted;
        const char* told; // nullptr: nothing is told
    } cases[] = {{false, true, "The disc is in use and cannot be ejected."},
                 {false, false, "The CD drive did not open, so the disc was not ejected."},
                 {true, false, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told ? c.told : "opened");
        driveIo.ejectWorks = c.works;
        driveIo.mounted = c.mounted;
        driveIo.ejected.clear();
        prompt.asked.clear();
        cd.txtPlaying->setText(QStringLiteral("Track No. 1   00:05"));
        // These two are shared between the eject thread and the window thread, so they are atomic;
        // the plain values are written in the eject and read only after picEject_Click returns.
        std::atomic<bool> inEject{false};
        std::atomic<bool> windowRan{false};
        bool offThread = false;
        bool sawWindow = false;
        QString shown;
        // Runs inside the eject: it records whether it is off the window thread and, if so, holds
        // the eject until the window's timer has ticked.
        driveIo.onEject = [&] {
            offThread = QThread::currentThread() != QCoreApplication::instance()->thread();
            inEject = true;
            // Waits for the window thread's event (the limit only guards against a hang).
            for (int i = 0; offThread && !windowRan && i < 2000000; ++i)
                QThread::yieldCurrentThread();
            // If the limit runs out first, sawWindow stays false and the check below fails.
            sawWindow = windowRan;
        };
        // Once the drive is inside the eject, the window shows it and ticks.
        QTimer window;
        // A zero-interval timer fires whenever the window thread handles events, which happens
        // only if picEject_Click keeps the event loop running while the eject is under way.
        QObject::connect(&window, &QTimer::timeout, [&] {
            // Until the eject has begun the handler does nothing, so the tick below is taken while
            // the drive is busy.
            if (!inEject)
                return;
            // Stopped first, so the handler does its work once per case.
            window.stop();
            shown = cd.txtPlaying->text();
            // windowRan is set only after this tick returns, so a tick that blocked would hold the
            // eject until the yield limit ran out.
            cd.Timer1_Timer();
            windowRan = true;
        });
        window.start(0);
        cd.picEject_Click();
        window.stop();
        driveIo.onEject = nullptr;
        // Each case ejects the injected drive exactly once.
        EXPECT_EQ(driveIo.ejected, QStringList{drive});
        EXPECT_TRUE(offThread);
        EXPECT_TRUE(sawWindow);
        EXPECT_EQ(shown, QStringLiteral("Ejecting The Disc..."));
        // After the eject, the playing text is back to what it was before.
        EXPECT_EQ(cd.txtPlaying->text(), QStringLiteral("Track No. 1   00:05"));
        if (c.told) {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_TRUE(prompt.last().text.startsWith(QLatin1String(c.told)));
        } else {
            EXPECT_TRUE(prompt.asked.empty());
        }
    }
    // The tick after the eject sees the tray open.
    driveIo.disc = CdDriveIo::Disc::TrayOpen;
    // With the tray reported open, this tick sets the state to Eject and empties the list.
    cd.Timer1_Timer();
    EXPECT_EQ(CDPlayState, QStringLiteral("Eject"));
    EXPECT_EQ(cd.ListView1->topLevelItemCount(), 0);
}

TEST_F(CdWindowTest, ADiscSwappedUnderTheOpenDeviceReloadsTheWindowWithTheNewDisc)
{
    insertDisc({300, 300});
    frmCD& cd = loadCd();
    ASSERT_EQ(cd.ListView1->topLevelItemCount(), 2);
    // Kept to show that the swap gives the window a different id.
    const QString oldId = cd.state().cdidb;
    // Play and one tick put the window in a playing state before the disc changes.
    cd.picPlay_Click();
    cd.Timer1_Timer();
    // Another disc in the drive without the window seeing the door: the image is replaced.
    insertDisc({300, 450, 600});
    // The tick notices the changed disc and first treats it as an eject, emptying the list.
    cd.Timer1_Timer();
    EXPECT_EQ(CDPlayState, QStringLiteral("Eject"));
    EXPECT_EQ(cd.ListView1->topLevelItemCount(), 0);
    // With the test clock moved on 2,000, the next tick reads the new disc: three tracks and a new
    // id.
    clock.advance(2000);
    cd.Timer1_Timer();
    EXPECT_EQ(CDPlayState, QStringLiteral("Stop"));
    EXPECT_EQ(cd.ListView1->topLevelItemCount(), 3);
    EXPECT_EQ(cd.state().numtracks, 3);
    EXPECT_NE(cd.state().cdidb, oldId);
}

TEST_F(CdWindowTest, ATickDuringADiscReadingDoesNotReadItAgain)
{
    insertDisc({300, 300});
    // Five records under other ids are in the catalogue before the load.
    for (int i = 0; i < 5; ++i)
        CDLibrary->Add(QStringLiteral("FFFFFFF%1").arg(i), "x", "x", "x", "00:01", "", "", "No");
    frmCD& cd = loadCd();
    // Records for this disc are added after the load, so only the CDInfo call below can list them.
    for (int i = 1; i <= 2; ++i)
        CDLibrary->Add(cd.state().cdidb, "t", "a", QStringLiteral("Song %1").arg(i), "00:04", "", "", "No");
    CDPlayState = QStringLiteral("Eject"); // as if the door had been open; the device reports stopped
    int ticks = 0;
    // A zero-interval timer ticks the window whenever CDInfo lets events run.
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] {
        ++ticks;
        cd.Timer1_Timer();
    });
    t.start(0);
    cd.CDInfo();
    t.stop();
    // At least one tick ran during the reading, yet the list holds just the two records.
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(cd.ListView1->topLevelItemCount(), 2);
}

TEST_F(CdWindowTest, CompactLayoutTogglesSizeTopmostAndCaption)
{
    insertDisc({300, 300});
    frmCD& cd = loadCd();
    // Kept to check that the full layout comes back exactly.
    const QSize full = cd.size();
    // Check1 gives the selected-tracks caption in the compact layout.
    cd.Check1->setChecked(true);
    cd.picUpDown_Click();
    // Compact is 4390 by 1040 twips and stays on top, with the player picture and Label22 hidden
    // and the buttons moved to the left and top edges.
    EXPECT_EQ(cd.size(), QSize(Form::twipsToPx(4390), Form::twipsToPx(1040)));
    EXPECT_TRUE(cd.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(cd.picPlayer->isVisible());
    EXPECT_FALSE(cd.Label22->isVisible());
    EXPECT_EQ(leftTwips(cd.picPrev), 0);
    EXPECT_EQ(topTwips(cd.picPlay), 0);
    EXPECT_EQ(cd.Caption(), QStringLiteral("CD Player (Sel Tracks Only)"));
    EXPECT_EQ(cd.state().compactflag, 1);
    // A second click restores the full size, normal stacking, the player picture and picPrev at
    // 960 twips.
    cd.picUpDown_Click();
    EXPECT_EQ(cd.size(), full);
    EXPECT_FALSE(cd.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(cd.picPlayer->isVisible());
    EXPECT_EQ(leftTwips(cd.picPrev), 960);
    EXPECT_EQ(cd.Caption(), frmCD::kCaptionSelected);

    // Unloaded while compact: the next load shows the full layout, and its first click
    // applies the full layout again.
    cd.picUpDown_Click();
    Forms::unload(&cd);
    settle();
    frmCD& again = loadCd();
    EXPECT_EQ(again.size(), full);
    again.picUpDown_Click();
    EXPECT_EQ(again.size(), full);
    again.picUpDown_Click();
    // Only the second click after the reload sets compactflag and shrinks the window.
    EXPECT_EQ(again.state().compactflag, 1);
    EXPECT_EQ(again.size(), QSize(Form::twipsToPx(4390), Form::twipsToPx(1040)));
}

TEST_F(CdWindowTest, AutoPlaylistNameIsAskedUntilItIsNewAndValid)
{
    insertDisc({300, 300});
    frmCD& cd = loadCd();
    // An existing playlist named Road Trip is the target of the duplicate check.
    Playlists->Add(QStringLiteral("Road Trip"), 1, "a", "b", "1:00", "", "");
    cd.txtCDTitle->setText(QStringLiteral("Disc"));
    // Three answers in order: a duplicate that differs only in case, a name with a slash, and
    // blanks.
    prompt.texts = {QStringLiteral("ROAD TRIP"), QStringLiteral("a/b"), QStringLiteral("   ")};
    cd.chkAutoCreate->click();
    // Five prompts: three inputs, with the duplicate warning after the first and the character
    // warning after the second.
    ASSERT_EQ(prompt.asked.size(), 5u);
    EXPECT_EQ(prompt.asked[0].kind, PromptRecord::Input);
    // The first input is pre-filled with the CD title.
    EXPECT_EQ(prompt.asked[0].initial, QStringLiteral("Disc"));
    EXPECT_EQ(prompt.asked[1].text, QStringLiteral("This Play List Name Already Exists, Enter A New Name"));
    EXPECT_EQ(prompt.asked[1].style, Mb::OKOnly | Mb::Exclamation);
    EXPECT_TRUE(prompt.asked[3].text.startsWith(QStringLiteral("You Cannot Use the Characters")));
    EXPECT_EQ(AutoPlaylistName, QStringLiteral("   ")); // blanks are a name
    EXPECT_TRUE(cd.chkAutoCreate->isChecked());
    // Acceptance leaves the box checked and sets SkipAutoCreateClick to 1.
    EXPECT_EQ(SkipAutoCreateClick, 1);
    // The user clears the box: no question, the name stays.
    cd.chkAutoCreate->click();
    EXPECT_EQ(prompt.asked.size(), 5u);
    EXPECT_EQ(SkipAutoCreateClick, 0);
    EXPECT_EQ(AutoPlaylistName, QStringLiteral("   "));
    // Cancel clears the box and the name.
    cd.chkAutoCreate->click();
    EXPECT_FALSE(cd.chkAutoCreate->isChecked());
    EXPECT_TRUE(AutoPlaylistName.isEmpty());
    EXPECT_EQ(SkipAutoCreateClick, 0);
}

TEST_F(CdWindowTest, UnloadWhilePausedKeepsTheDeviceAndWhilePlayingStopsIt)
{
    insertDisc({300, 300});
    frmCD& cd = loadCd();
    // A paused player with SwitchingWindow set: the unload keeps the pause, clears the flag and
    // does not show the main window.
    CDPlayState = QStringLiteral("Pause");
    SwitchingWindow = 1;
    Forms::unload(&cd);
    EXPECT_EQ(CDPlayState, QStringLiteral("Pause"));
    EXPECT_EQ(SwitchingWindow, 0);
    EXPECT_FALSE(Forms::isLoaded<frmMain>());
    settle();
    frmCD& again = loadCd();
    // Play on the reloaded window works on the device kept open through the paused unload.
    again.picPlay_Click();
    EXPECT_EQ(CDPlayState, QStringLiteral("Play"));
    // Unloading while playing stops the player, shows the main window and closes the device, after
    // which Mode is empty.
    Forms::unload(&again);
    EXPECT_EQ(CDPlayState, QStringLiteral("Stop"));
    ASSERT_TRUE(Forms::isLoaded<frmMain>());
    EXPECT_TRUE(Forms::find<frmMain>()->isVisible());
    EXPECT_EQ(CDAudio().Mode(), QString()); // the device was closed
}

TEST_F(CdWindowTest, ScreenshotsOfTheCdWindow)
{
    // Track lengths are 01:00, 02:00, 01:20 and 02:40 at 75 frames a second.
    insertDisc({4500, 9000, 6000, 12000});
    frmCD& cd = loadCd();
    cd.txtArtist->setText(QStringLiteral("The Test Band"));
    cd.txtCDTitle->setText(QStringLiteral("Songs For Testing"));
    cd.txtcategory->setText(QStringLiteral("rock"));
    // The second row is selected and a playing line is set, so the pictures show those states.
    cd.ListView1->topLevelItem(1)->setSelected(true);
    cd.txtPlaying->setText(QStringLiteral("Track No. 2   00:41"));
    QDir().mkpath(QStringLiteral(QUILLORY_SCREENSHOT_DIR));
    const QString dir = QStringLiteral(QUILLORY_SCREENSHOT_DIR "/");
    // grab renders the window as drawn; save returns false if the file cannot be written.
    EXPECT_TRUE(cd.grab().save(dir + QStringLiteral("cd-full.png")));
    // The second picture is of the compact layout.
    cd.picUpDown_Click();
    EXPECT_TRUE(cd.grab().save(dir + QStringLiteral("cd-compact.png")));
    frmCDRip& rip = Forms::get<frmCDRip>();
    // The job gets an empty plan, and its signals are emitted by hand so the rip window shows
    // track 2 of 4 at 45 percent.
    RipEncodeJob job(RipPlan{}, *rip.ACD1);
    rip.watch(job);
    emit job.nextTrack(2, 4);
    emit job.reading(2, QStringLiteral("Track No. 2.wav"));
    emit job.percent(45);
    rip.Show();
    EXPECT_TRUE(rip.grab().save(dir + QStringLiteral("cd-rip.png")));
}
