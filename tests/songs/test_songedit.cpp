/*
 * Tests the song editor (frmEdit), song deletion and the playlist cover dialog (frmPlayListPic),
 * all opened from the songs window. The fixture stores two identical "Song/Ann" records with one
 * file, a recent-list entry, two Mix entries (one with the artist "ann") and two cover pictures in
 * DefaultMusicFolder. Each dialog test hands its actions to inModal before clicking the button
 * that opens the dialog, because the actions look the dialog up with Forms::find and so must run
 * while it is open. The tests then check how a save or delete reaches the file on disk,
 * SongLibrary, Playlists, RecentList and their .mpd files.
 */
#include <QImage>

#include "songsfixture.h"
#include "songs/filelist.h"
#include "songs/frmedit.h"
#include "songs/frmplaylistpic.h"

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

class SongEditFixture : public SongsFixture {
protected:
    void SetUp() override
    {
        SongsFixture::SetUp();
        song(QStringLiteral("Song"), QStringLiteral("Ann"), QStringLiteral("3:05"), QStringLiteral("CD"),
             QStringLiteral("Rock"), QStringLiteral("front.bmp"));
        // This record repeats the title and artist but has another length, so tests can tell which
        // of the two records a change reaches.
        song(QStringLiteral("Song"), QStringLiteral("Ann"), QStringLiteral("9:99")); // a second, identical song
        file(QStringLiteral("Song"));
        ASSERT_FALSE(toneMp3().isEmpty());
        // "Taken" gives a second song row, used both as a clashing name and as a row without a
        // record.
        QFile::copy(toneMp3(), MusicFolder + QStringLiteral("Taken.mp3")); // no record, no tag
        entry(QStringLiteral("Mix"), QStringLiteral("Song"), QStringLiteral("Ann"), QStringLiteral("3:05"));
        // This entry differs from the first only in the letter case of its artist, which tells
        // exact matching from case-blind matching.
        entry(QStringLiteral("Mix"), QStringLiteral("Song"), QStringLiteral("ann"));
        RecentList->Add(QStringLiteral("*%#Recent List#%*"), 1, QStringLiteral("Song"), QStringLiteral("Ann"),
                        QStringLiteral("3:05"), QString(), QString());
        marker(QStringLiteral("Mix"));
        // Small red pictures are enough for the preview to load; front.bmp is the first record's
        // cover.
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        img.save(DefaultMusicFolder + QStringLiteral("front.bmp"));
        img.save(DefaultMusicFolder + QStringLiteral("back.bmp"));
    }
    // Opens the editor on song row i and runs fn in it; returns the editor's messages.
    void edit(frmSongs& w, int i, std::function<void(frmEdit&)> fn)
    {
        select(w.ListView2, i);
        inModal([fn] {
            frmEdit* d = Forms::find<frmEdit>();
            ASSERT_NE(d, nullptr);
            fn(*d);
            // If fn left the editor open, as after a refused save, Cancel closes it so the editor
            // does not outlive the test.
            if (Forms::find<frmEdit>() == d && d->isVisible())
                d->Command2_Click(); // a refused save: leave by Cancel
        });
        w.SSEditMP3_Click();
        settle();
    }
};

TEST_F(SongEditFixture, EditorOpensWithTheRowAndTheCover)
{
    frmSongs& w = load();
    edit(w, 0, [](frmEdit& d) {
        EXPECT_EQ(d.txtSong->text(), QStringLiteral("Song"));
        EXPECT_EQ(d.txtArtist->text(), QStringLiteral("Ann"));
        EXPECT_EQ(d.txtlength->text(), QStringLiteral("3:05"));
        EXPECT_EQ(d.txtCDTitle->text(), QStringLiteral("CD"));
        EXPECT_EQ(d.txtCategory->text(), QStringLiteral("Rock"));
        EXPECT_EQ(d.lblCDCover->text(), QStringLiteral("front.bmp"));
        EXPECT_FALSE(d.Image1->picture().isNull());
        EXPECT_EQ(d.fileCover->fileNames(), (QStringList{"back.bmp", "front.bmp"}));
        EXPECT_TRUE(d.txtSong->isEnabled());
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit MP3 Info"));
    });
    // The editor keeps the title and artist it was opened with in EditSongTitle and
    // EditSongArtist.
    EXPECT_EQ(EditSongTitle, QStringLiteral("Song"));
    EXPECT_EQ(EditSongArtist, QStringLiteral("Ann"));
    EXPECT_TRUE(prompt.asked.empty());

    // A cover whose picture is gone: the message, the name kept, no preview.
    QFile::remove(DefaultMusicFolder + QStringLiteral("front.bmp"));
    // With the picture gone, opening the editor gives one message box, and the cover name stays.
    edit(w, 0, [](frmEdit& d) {
        EXPECT_EQ(d.lblCDCover->text(), QStringLiteral("front.bmp"));
        EXPECT_TRUE(d.Image1->picture().isNull());
    });
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.last().text, QStringLiteral("Cannot Find The CD Cover For This Song. Be Sure The Graphic File "
                                                 "Was Not Deleted."));
    EXPECT_EQ(prompt.last().style, Mb::OKOnly | Mb::Exclamation);
}

TEST_F(SongEditFixture, SaveRenamesTheFileAndFollowsInEveryStore)
{
    frmSongs& w = load();
    edit(w, 0, [](frmEdit& d) {
        d.txtSong->setText(QStringLiteral("New Name"));
        d.txtArtist->setText(QStringLiteral("Bea"));
        // Command3 clears the cover, and Command1 saves and closes.
        d.Command3_Click(); // clear the cover
        d.Command1_Click();
    });
    EXPECT_EQ(Forms::find<frmEdit>(), nullptr);
    EXPECT_TRUE(QFile::exists(MusicFolder + QStringLiteral("New Name.mp3")));
    EXPECT_FALSE(QFile::exists(MusicFolder + QStringLiteral("Song.mp3")));
    // Only the first of the two identical records is renamed; the second keeps "Song/Ann".
    EXPECT_EQ(titles(), (QStringList{"New Name/Bea", "Song/Ann"})); // only the first identical record
    EXPECT_EQ(SongLibrary->Item(1)->Cover(), QString());
    // The length is kept from the record.
    EXPECT_EQ(SongLibrary->Item(1)->Length(), QStringLiteral("3:05"));
    // Entries matched exactly: "ann" in other letter case is not the song.
    EXPECT_EQ(Playlists->Item(1)->MP3Title(), QStringLiteral("New Name"));
    EXPECT_EQ(Playlists->Item(1)->artist(), QStringLiteral("Bea"));
    EXPECT_EQ(Playlists->Item(2)->MP3Title(), QStringLiteral("Song"));
    // The recent list follows the rename too.
    EXPECT_EQ(RecentList->Item(1)->MP3Title(), QStringLiteral("New Name"));
    for (const char* f : {"MP3.mpd", "playlist.mpd", "recent.mpd"})
        EXPECT_TRUE(QFile::exists(programFile(QString::fromLatin1(f)))) << f;
    // The row shows the new texts. Mix's second entry still names "Song", whose file was renamed
    // away, so it is left out like any entry without a file, and only "New Name" is shown.
    EXPECT_EQ(row(w.ListView2, 0), (QStringList{"New Name", "Bea", "3:05", "CD", "Rock"}));
    // The playlist view is shown again from the store.
    EXPECT_EQ(column(w.ListView1), (QStringList{"New Name"}));
}

TEST_F(SongEditFixture, RefusedTitlesKeepTheDialogOpenAndChangeNothing)
{
    struct Case {
        const char* title;
        const char* message;
    } cases[] = {
        {"", "You Must Enter A Song Name"},
        {"a:b", "You Cannot Use the Characters  \\ = /: * ? \" < > | In A Song Name (File) Or Name Must Be Less "
                "Than 250 Characters Long"},
        {"taken", "A Song File by That Name Already Exists, Enter A New Song Name"},
        {"SONG", "A Song File by That Name Already Exists, Enter A New Song Name"}, // its own file, other case
    };
    frmSongs& w = load();
    // Each case opens the editor anew and tries one title. It expects exactly one message and an
    // editor still open with the text kept; "taken" clashes with "Taken.mp3" because letter case
    // is ignored.
    for (const Case& c : cases) {
        prompt.asked.clear();
        bool stayedOpen = false;
        edit(w, 0, [&](frmEdit& d) {
            d.txtSong->setText(QString::fromUtf8(c.title));
            d.Command1_Click();
            stayedOpen = Forms::find<frmEdit>() == &d && d.txtSong->text() == QString::fromUtf8(c.title);
        });
        EXPECT_TRUE(stayedOpen) << c.title;
        EXPECT_EQ(prompt.messageTexts(), QStringList{QString::fromUtf8(c.message)}) << c.title;
    }
    // No refused title changes the records or writes MP3.mpd.
    EXPECT_EQ(titles(), (QStringList{"Song/Ann", "Song/Ann"}));
    EXPECT_FALSE(QFile::exists(programFile(QStringLiteral("MP3.mpd"))));
}

TEST_F(SongEditFixture, AFailedRenameStoresNothing)
{
    frmSongs& w = load();
    // With the file removed the rename fails, which shows an error box.
    QFile::remove(MusicFolder + QStringLiteral("Song.mp3"));
    prompt.answers = {Mb::Yes}; // go on after the error box
    bool stayedOpen = false;
    edit(w, 0, [&](frmEdit& d) {
        d.txtSong->setText(QStringLiteral("Renamed"));
        d.Command1_Click();
        stayedOpen = Forms::find<frmEdit>() == &d;
    });
    // A failed rename keeps the editor open and stores nothing, neither in the records nor in the
    // row.
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(errorBoxes(), 1);
    EXPECT_EQ(titles(), (QStringList{"Song/Ann", "Song/Ann"}));
    EXPECT_EQ(w.ListView2->topLevelItem(0)->text(0), QStringLiteral("Song"));
}

TEST_F(SongEditFixture, OnACdRomTheTitleIsFixedAndTheRestIsSaved)
{
    musicOnCdRom();
    frmSongs& w = load();
    edit(w, 0, [](frmEdit& d) {
        // On a CD-ROM the title box is disabled, and its emptied text is not checked.
        EXPECT_FALSE(d.txtSong->isEnabled());
        d.txtSong->setText(QString()); // not checked while disabled
        d.txtCategory->setText(QStringLiteral("Jazz"));
        d.fileCover->setCurrentRow(0);
        d.fileCover_Click();
        d.Command1_Click();
    });
    // The CD-ROM message is the only message, and the file keeps its name.
    EXPECT_EQ(prompt.messageTexts(),
              QStringList{"This (Song) file is on a CD-ROM. Can't change the (Song) file name on a CD-ROM. The rest "
                          "of the Song's data can be edited."});
    EXPECT_TRUE(QFile::exists(MusicFolder + QStringLiteral("Song.mp3")));
    EXPECT_EQ(SongLibrary->Item(1)->Category(), QStringLiteral("Jazz"));
    // Row 0 of fileCover is back.bmp, which becomes the cover of the first record.
    EXPECT_EQ(SongLibrary->Item(1)->Cover(), QStringLiteral("back.bmp"));
}

TEST_F(SongEditFixture, ASongUnknownToTheCatalogueIsAppended)
{
    frmSongs& w = load();
    // A row added by hand, titled "loose", with no record behind it.
    auto* row = new ListItem(QStringList{"loose", "", "1:00", "", ""});
    w.ListView2->addTopLevelItem(row);
    w.ListView2->setCurrentItem(row);
    inModal([] {
        frmEdit& d = *Forms::find<frmEdit>();
        d.txtArtist->setText(QStringLiteral("Zed"));
        d.Command1_Click();
    });
    w.SSEditMP3_Click();
    EXPECT_EQ(titles().last(), QStringLiteral("loose/Zed"));
    // It is appended as Item(3) after the two fixture records, with the length from the row and an
    // empty note.
    EXPECT_EQ(SongLibrary->Item(3)->Length(), QStringLiteral("1:00"));
    EXPECT_EQ(SongLibrary->Item(3)->Notes(), QString());
}

// A song the catalogue does not know, tagged anew over an older ID3v1 tag: the row and the
// editor opened on it show the new tag's texts and category, and a save stores them.
TEST_F(SongEditFixture, AnUncataloguedSongIsEditedWithItsNewTagOverAStaleOne)
{
    const QString path = MusicFolder + QStringLiteral("Retagged.mp3");
    ASSERT_TRUE(QFile::copy(toneMp3(), path));
    {
        // Both tag versions are written: the ID3v1 tag with the old texts and the ID3v2 tag
        // (version 2.3) with the new ones.
        TagLib::MPEG::File f(QFile::encodeName(path).constData());
        f.ID3v1Tag(true)->setArtist("Old Artist");
        f.ID3v1Tag(true)->setGenre("Rock");
        f.ID3v2Tag(true)->setArtist("New Artist");
        f.ID3v2Tag(true)->setGenre("Jazz");
        ASSERT_TRUE(f.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v3));
    }
    frmSongs& w = load();
    const int i = int(column(w.ListView2).indexOf(QStringLiteral("Retagged")));
    ASSERT_GE(i, 0);
    // The row shows the ID3v2 artist and genre, not the ID3v1 ones.
    EXPECT_EQ(row(w.ListView2, i), (QStringList{"Retagged", "New Artist", "0:01", "", "Jazz"}));
    edit(w, i, [](frmEdit& d) {
        EXPECT_EQ(d.txtArtist->text(), QStringLiteral("New Artist"));
        EXPECT_EQ(d.txtCategory->text(), QStringLiteral("Jazz"));
        d.Command1_Click();
    });
    // Saving appends a record with the texts taken from the newer tag.
    EXPECT_EQ(titles().last(), QStringLiteral("Retagged/New Artist"));
    EXPECT_EQ(SongLibrary->Item(SongLibrary->Count())->Category(), QStringLiteral("Jazz"));
}

TEST_F(SongEditFixture, DeletingASongRemovesItEverywhereButTheRecentList)
{
    // A third Mix entry in upper case, to show that deletion ignores letter case.
    entry(QStringLiteral("Mix"), QStringLiteral("SONG"), QStringLiteral("ANN"));
    frmSongs& w = load();
    prompt.answers = {Mb::No};
    // Answering No leaves everything in place, with both records still there.
    w.SSDeleteMP3_Click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("Are you sure you want to delete \"Song\" from the MP3 files lists, "
                                                 "playlists AND FROM YOUR HARD DRIVE?"));
    EXPECT_EQ(prompt.last().style, Mb::YesNo | Mb::Critical);
    EXPECT_EQ(SongLibrary->Count(), 2);

    prompt.answers = {Mb::Yes};
    w.SSDeleteMP3_Click();
    EXPECT_EQ(column(w.ListView2), (QStringList{"Taken"}));
    // Only the first matching record goes; the second "Song/Ann" stays.
    EXPECT_EQ(titles(), (QStringList{"Song/Ann"})); // only the first matching record
    // All three Mix entries go, "ann" and "SONG/ANN" included, unlike the exact match of a rename.
    EXPECT_EQ(Playlists->Count(), 0);               // every entry, adjacent ones too
    // The recent-list entry is kept.
    EXPECT_EQ(RecentList->Count(), 1);
    EXPECT_FALSE(QFile::exists(MusicFolder + QStringLiteral("Song.mp3")));
    // Mix now has no entries, so the playlist song view is empty.
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(errorBoxes(), 0);
}

TEST_F(SongEditFixture, DeletingASongWithoutARecordLeavesTheCatalogueFileAlone)
{
    frmSongs& w = load();
    // Row 1 is "Taken", which has no record.
    select(w.ListView2, 1); // "Taken": no record
    prompt.answers = {Mb::Yes};
    w.SSDeleteMP3_Click();
    // With no record to remove, the catalogue is not saved, but the playlists are saved all the
    // same.
    EXPECT_FALSE(QFile::exists(programFile(QStringLiteral("MP3.mpd"))));
    EXPECT_TRUE(QFile::exists(programFile(QStringLiteral("playlist.mpd"))));
    EXPECT_FALSE(QFile::exists(MusicFolder + QStringLiteral("Taken.mp3")));
}

TEST_F(SongEditFixture, SongsOnACdRomAreNotDeleted)
{
    musicOnCdRom();
    frmSongs& w = load();
    w.SSDeleteMP3_Click();
    // The only message is the CD-ROM one, and both the row and the file stay.
    EXPECT_EQ(prompt.messageTexts(), QStringList{"This file is on a CD-ROM. Can't delete file from CD-ROM"});
    EXPECT_EQ(w.ListView2->topLevelItemCount(), 2);
    EXPECT_TRUE(QFile::exists(MusicFolder + QStringLiteral("Song.mp3")));
}

TEST_F(SongEditFixture, ThePlaylistCoverGoesToEveryEntryAndTheFirstSongOfEachTitle)
{
    // The first Mix entry gets a cover whose picture does not exist.
    Playlists->Item(1)->setCover(QStringLiteral("gone.bmp"));
    entry(QStringLiteral("mix"), QStringLiteral("Nowhere")); // same playlist, letter case ignored
    frmSongs& w = load();
    inModal([] {
        frmPlayListPic& d = *Forms::find<frmPlayListPic>();
        // The dialog shows the playlist's name as listed and the first entry's cover name, with no
        // preview because gone.bmp is missing.
        EXPECT_EQ(d.lblPlayListName->text(), QStringLiteral("PlayList = Mix"));
        EXPECT_EQ(d.lblCDCover->text(), QStringLiteral("gone.bmp"));
        EXPECT_TRUE(d.Image1->picture().isNull());
        // Picking row 0, back.bmp, changes the cover name and loads the preview.
        d.fileCover->setCurrentRow(0);
        d.fileCover_Click();
        EXPECT_EQ(d.lblCDCover->text(), QStringLiteral("back.bmp"));
        EXPECT_FALSE(d.Image1->picture().isNull());
        d.Command1_Click();
    });
    w.SSPicEdit_Click();
    EXPECT_TRUE(prompt.asked.empty()); // a missing picture opens without a message
    // The cover goes to every entry of the playlist, "Nowhere" included.
    for (const auto& e : *Playlists)
        EXPECT_EQ(e->Cover(), QStringLiteral("back.bmp"));
    EXPECT_EQ(SongLibrary->Item(1)->Cover(), QStringLiteral("back.bmp"));
    // Of the two identical records, only the first gets the cover.
    EXPECT_EQ(SongLibrary->Item(2)->Cover(), QString());
    EXPECT_TRUE(QFile::exists(programFile(QStringLiteral("playlist.mpd"))));
    EXPECT_TRUE(QFile::exists(programFile(QStringLiteral("MP3.mpd"))));

    inModal([] {
        frmPlayListPic& d = *Forms::find<frmPlayListPic>();
        // Command3 clears the cover, and saving that clears it from every entry.
        d.Command3_Click();
        d.Command1_Click();
    });
    w.SSPicEdit_Click();
    for (const auto& e : *Playlists)
        EXPECT_EQ(e->Cover(), QString());
}
