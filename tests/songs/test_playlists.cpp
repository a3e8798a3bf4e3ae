/*
 * Tests the playlist modes of the songs window. SSAdd_Click enters New mode, and SSEdit_Click
 * enters Edit mode on the selected playlist. In either mode a click on a song row appends that
 * song to the working list in ListView1, and a double-click on a working row removes it; Save or
 * Cancel then returns to idle, and the tests check the flags and buttons there. Saving a New
 * playlist asks for a name, writes entries to Playlists, adds unknown songs to SongLibrary, saves
 * playlist.mpd and MP3.mpd and writes a marker. Deleting removes the entries and the markers.
 */
#include "songsfixture.h"

// Gives every test the songs a, b and c, with lengths 3:05, 4:58 and 1:00 and a file each, so the
// song rows are a, b, c in that order.
class PlaylistFixture : public SongsFixture {
protected:
    void SetUp() override
    {
        SongsFixture::SetUp();
        song(QStringLiteral("a"), QStringLiteral("Ann"), QStringLiteral("3:05"), QStringLiteral("CD1"),
             QStringLiteral("Rock"));
        song(QStringLiteral("b"), QStringLiteral("Bob"), QStringLiteral("4:58"));
        song(QStringLiteral("c"), QStringLiteral("Cy"), QStringLiteral("1:00"));
        for (const char* t : {"a", "b", "c"})
            file(QString::fromLatin1(t));
    }
    // Clicks song row i of the song list.
    static void clickSong(frmSongs& w, int i)
    {
        select(w.ListView2, i);
        w.ListView2_Click();
    }
};

TEST_F(PlaylistFixture, NewModeBuildsTheListAndCancelDropsIt)
{
    frmSongs& w = load();
    clickSong(w, 0); // outside New and Edit: nothing
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);

    w.SSAdd_Click();
    EXPECT_EQ(w.NewPlaylistFlag, 1);
    // In New mode every button except Save and Cancel is disabled.
    for (QPushButton* b : {w.SSAdd, w.SSEdit, w.SSDelete, w.SSPicEdit})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(w.SSSave->isEnabled());
    EXPECT_TRUE(w.SSCancel->isEnabled());
    clickSong(w, 0);
    // Clicking the same row twice adds the song twice, because the working list allows repeats.
    clickSong(w, 0);
    clickSong(w, 1);
    EXPECT_EQ(column(w.ListView1), (QStringList{"a", "a", "b"}));
    EXPECT_EQ(row(w.ListView1, 0), (QStringList{"a", "Ann", "3:05", "CD1", "Rock"}));
    // Worked: 3:05 + 3:05 + 4:58 is 11:08.
    EXPECT_EQ(w.Label3->text(), QStringLiteral("Total Play Time = 11:08"));
    select(w.ListView1, 1);
    // The double-click removes only the selected row, the second "a", which leaves 3:05 + 4:58 =
    // 8:03.
    w.ListView1_DblClick();
    EXPECT_EQ(column(w.ListView1), (QStringList{"a", "b"}));
    EXPECT_EQ(w.Label3->text(), QStringLiteral("Total Play Time = 8:03"));

    // Cancel drops the working list without saving anything and returns to idle.
    w.SSCancel_Click();
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(w.NewPlaylistFlag, 0);
    EXPECT_TRUE(w.SSAdd->isEnabled());
    EXPECT_FALSE(w.SSSave->isEnabled());
    EXPECT_FALSE(w.SSCancel->isEnabled());
    select(w.ListView1, 0);
    w.ListView1_DblClick(); // outside the modes: nothing (and no failure)
    EXPECT_EQ(errorBoxes(), 0);
}

TEST_F(PlaylistFixture, EditNeedsASelectedPlaylistAndCancelRestoresIt)
{
    entry(QStringLiteral("Mix"), QStringLiteral("a"), QStringLiteral("Ann"), QStringLiteral("3:05"));
    entry(QStringLiteral("Mix"), QStringLiteral("b"), QStringLiteral("Bob"), QStringLiteral("4:58"));
    marker(QStringLiteral("Mix"));
    frmSongs& w = load();
    ASSERT_EQ(column(w.ListView1), (QStringList{"a", "b"}));
    // New deselects the playlist, so after Cancel Edit does nothing until one is clicked.
    w.SSAdd_Click();
    w.SSCancel_Click();
    w.SSEdit_Click();
    EXPECT_EQ(w.EditPlaylistFlag, 0);
    // Selecting and clicking a playlist again is what makes Edit work.
    select(w.ListView3, 0);
    w.ListView3_Click();
    w.SSEdit_Click();
    EXPECT_EQ(w.EditPlaylistFlag, 1);
    // The playlist list stays disabled during Edit until Save or Cancel, as the checks below show.
    EXPECT_FALSE(w.ListView3->isEnabled());
    // Row 2 is "c", so the working list becomes a, b, c. The double-click on row 0 then removes
    // "a".
    clickSong(w, 2);
    select(w.ListView1, 0);
    w.ListView1_DblClick();
    EXPECT_EQ(column(w.ListView1), (QStringList{"b", "c"}));
    w.SSCancel_Click();
    // Cancel shows the playlist from the store again, so the removed "a" returns and "c" is gone.
    EXPECT_EQ(column(w.ListView1), (QStringList{"a", "b"}));
    EXPECT_TRUE(w.ListView3->isEnabled());
    EXPECT_EQ(w.EditPlaylistFlag, 0);
}

TEST_F(PlaylistFixture, AnEmptyNameAbandonsTheNewPlaylist)
{
    frmSongs& w = load();
    w.SSSave_Click(); // nothing to save: nothing happens
    EXPECT_TRUE(prompt.asked.empty());
    w.SSAdd_Click();
    w.SSSave_Click(); // still nothing: the mode stays
    EXPECT_EQ(w.NewPlaylistFlag, 1);
    EXPECT_TRUE(prompt.asked.empty());
    clickSong(w, 0);
    // prompt.texts is empty, so the input box gives no name. An empty name abandons the playlist:
    // the working list is cleared, the mode is left, and nothing is written.
    w.SSSave_Click(); // the name box is cancelled
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(w.NewPlaylistFlag, 0);
    EXPECT_TRUE(w.SSAdd->isEnabled());
    EXPECT_FALSE(w.SSSave->isEnabled());
    EXPECT_EQ(Playlists->Count(), 0);
    EXPECT_FALSE(QFile::exists(programFile(QStringLiteral("playlist.mpd"))));
    // No marker file is written either.
    EXPECT_EQ(QDir(MusicFolder).entryList({QStringLiteral("*.lst")}, QDir::Files).size(), 0);
}

TEST_F(PlaylistFixture, SavingANewPlaylistAsksUntilTheNameIsFreeAndValid)
{
    entry(QStringLiteral("Rock Classics"), QStringLiteral("c"), QStringLiteral("Cy"), QStringLiteral("1:00"));
    marker(QStringLiteral("Rock Classics"));
    song(QStringLiteral("A"), QStringLiteral("ANN")); // a catalogue song in other letter case
    frmSongs& w = load();
    w.SSAdd_Click();
    clickSong(w, 0);
    clickSong(w, 1);
    w.ListView1->topLevelItem(1)->setText(1, QStringLiteral("Other")); // b under another artist
    // Four answers for the name box, tried in order. "bad/name" is refused for its "/", "rock
    // classics" clashes with "Rock Classics" when letter case is ignored, 251 characters exceed
    // the limit, and "Rock" is taken.
    prompt.texts = {QStringLiteral("bad/name"), QStringLiteral("rock classics"), QString(QChar('x')).repeated(251),
                    QStringLiteral("Rock")};
    w.SSSave_Click();
    const QString invalid = QStringLiteral(
        "You Cannot Use the Characters  \\ = /: * ? \" < > | In A PlayList Name\nOr Name Must Be Less Than 250 "
        "Characters Long.\nEnter A New Name.");
    QStringList asked;
    // Input boxes are marked with "?", so the list alternates between a box and its message until
    // the accepted name.
    for (const auto& r : prompt.asked)
        asked << (r.kind == PromptRecord::Input ? QStringLiteral("?") + r.text : r.text);
    EXPECT_EQ(asked, (QStringList{"?Name Of Playlist To Save As...", invalid, "?Name Of Playlist To Save As...",
                                  "This Play List Name Already Exists, Enter A New Name",
                                  "?Name Of Playlist To Save As...", invalid, "?Name Of Playlist To Save As..."}));
    // Item 3 is the message about the clashing name.
    EXPECT_EQ(prompt.asked[3].style, Mb::OKOnly | Mb::Exclamation);
    // Entries read as playlist:position:title. The new playlist's entries follow the older ones
    // and are numbered from 1 in working-list order.
    EXPECT_EQ(entries(), (QStringList{"Rock Classics:1:c", "Rock:1:a", "Rock:2:b"}));
    // "a" by "Ann" is held (letter case ignored); "b" by "Other" is a new song.
    EXPECT_EQ(titles(), (QStringList{"a/Ann", "b/Bob", "c/Cy", "A/ANN", "b/Other"}));
    EXPECT_TRUE(QFile::exists(programFile(QStringLiteral("playlist.mpd"))));
    EXPECT_TRUE(QFile::exists(programFile(QStringLiteral("MP3.mpd"))));
    // The marker holds "1" and a CRLF line end.
    EXPECT_EQ(readAll(MusicFolder + QStringLiteral("Rock.lst")), QByteArray("1\r\n"));
    // The new playlist is appended to the list and selected.
    EXPECT_EQ(column(w.ListView3), (QStringList{"Rock Classics", "Rock"}));
    EXPECT_EQ(w.ListView3->currentItem(), w.ListView3->topLevelItem(1));
    EXPECT_EQ(column(w.ListView1), (QStringList{"a", "b"}));
    EXPECT_EQ(w.NewPlaylistFlag, 0);
    EXPECT_FALSE(w.SSSave->isEnabled());
    EXPECT_TRUE(w.SSPicEdit->isEnabled());
    EXPECT_TRUE(w.SSEdit->isEnabled());
}

// The longest name the rule allows, 250 characters, gets its marker (254 bytes), and the
// playlist is listed when the window opens again.
TEST_F(PlaylistFixture, APlaylistWithTheLongestNameIsSavedAndListed)
{
    const QString name = QString(QChar('x')).repeated(250);
    {
        // The window reference is scoped so that it is not used after the unload below.
        frmSongs& w = load();
        w.SSAdd_Click();
        clickSong(w, 0);
        prompt.texts = {name};
        w.SSSave_Click();
    }
    EXPECT_EQ(prompt.asked.size(), 1u); // the name only: no failure told
    EXPECT_EQ(readAll(MusicFolder + name + QStringLiteral(".lst")), QByteArray("1\r\n"));
    EXPECT_EQ(entries(), QStringList{name + QStringLiteral(":1:a")});
    SwitchingWindow = 1; // the main window stays away
    Forms::unload<frmSongs>();
    settle();
    EXPECT_EQ(column(load().ListView3), QStringList{name});
}

TEST_F(PlaylistFixture, ANewPlaylistOnACdRomMusicFolderGetsACdrMarker)
{
    // With music on a CD-ROM, the marker goes to DefaultMusicFolder as ".cdr", and no ".lst" is
    // written in MusicFolder.
    musicOnCdRom();
    frmSongs& w = load();
    w.SSAdd_Click();
    clickSong(w, 2);
    prompt.texts = {QStringLiteral("Disc")};
    w.SSSave_Click();
    EXPECT_EQ(readAll(DefaultMusicFolder + QStringLiteral("Disc.cdr")), QByteArray("1\r\n"));
    EXPECT_FALSE(QFile::exists(MusicFolder + QStringLiteral("Disc.lst")));
}

TEST_F(PlaylistFixture, SavingAnEditedPlaylistReplacesItsEntriesWithTheFirstCover)
{
    // Only the first Mix entry carries a cover, "front.jpg".
    entry(QStringLiteral("Mix"), QStringLiteral("a"), QStringLiteral("Ann"), QStringLiteral("3:05"),
          QStringLiteral("front.jpg"));
    entry(QStringLiteral("Mix"), QStringLiteral("b"), QStringLiteral("Bob"), QStringLiteral("4:58"));
    entry(QStringLiteral("Other"), QStringLiteral("c"));
    marker(QStringLiteral("Mix"));
    frmSongs& w = load();
    // Mix is the only marked playlist, so it is already selected and Edit needs no click first.
    w.SSEdit_Click();
    select(w.ListView1, 0);
    w.ListView1_DblClick(); // a goes
    clickSong(w, 2);        // c joins
    w.SSSave_Click();
    // Mix's old entries are removed, and the edited list is appended after Other and numbered from
    // 1: b at 1, c at 2.
    EXPECT_EQ(entries(), (QStringList{"Other:1:c", "Mix:1:b", "Mix:2:c"}));
    // Playlists->Item counts from 1, so Items 2 and 3 are the new Mix entries. Both get the old
    // first entry's cover, even though that entry, "a", has left.
    for (int i = 2; i <= 3; ++i)
        EXPECT_EQ(Playlists->Item(i)->Cover(), QStringLiteral("front.jpg"));
    EXPECT_EQ(SongLibrary->Item(1)->Cover(), QString()); // a left the playlist
    // The cover also goes to the catalogue records of the songs now in the playlist, b and c,
    // while a's record loses it.
    EXPECT_EQ(SongLibrary->Item(2)->Cover(), QStringLiteral("front.jpg"));
    EXPECT_EQ(SongLibrary->Item(3)->Cover(), QStringLiteral("front.jpg"));
    EXPECT_EQ(w.EditPlaylistFlag, 0);
    EXPECT_TRUE(w.ListView3->isEnabled());
    EXPECT_EQ(readAll(MusicFolder + QStringLiteral("Mix.lst")), QByteArray("1\r\n"));
    // An edit save keeps the name, so no input box is shown.
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(PlaylistFixture, DeletingAPlaylistRemovesEntriesRowAndBothMarkers)
{
    entry(QStringLiteral("Mix"), QStringLiteral("a"));
    // Entry playlist names match ignoring letter case, so "mix" belongs to Mix and is deleted with
    // it.
    entry(QStringLiteral("mix"), QStringLiteral("c"));
    entry(QStringLiteral("Keep"), QStringLiteral("b"));
    marker(QStringLiteral("Mix"));
    // Mix also gets a ".cdr" marker here, to show that delete removes that one too.
    touch(DefaultMusicFolder + QStringLiteral("Mix.cdr"));
    frmSongs& w = load();
    ASSERT_EQ(w.ListView3->currentItem()->text(0), QStringLiteral("Mix"));
    prompt.answers = {Mb::No};
    // Answering No leaves all three entries in place.
    w.SSDelete_Click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("Are you sure you want to delete the Play List called \"Mix\"?\n"
                                                 "Note: MP3 songs in the Play List will not be deleted."));
    EXPECT_EQ(prompt.last().style, Mb::YesNo | Mb::Critical);
    EXPECT_EQ(Playlists->Count(), 3);

    prompt.answers = {Mb::Yes};
    w.SSDelete_Click();
    EXPECT_EQ(entries(), (QStringList{"Keep:1:b"}));
    // Keep has no marker, so once Mix goes no playlist is listed and the song view is emptied.
    EXPECT_EQ(w.ListView3->topLevelItemCount(), 0);
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
    EXPECT_FALSE(QFile::exists(MusicFolder + QStringLiteral("Mix.lst")));
    EXPECT_FALSE(QFile::exists(DefaultMusicFolder + QStringLiteral("Mix.cdr")));
    // Only the playlist is deleted; the song files stay.
    EXPECT_TRUE(QFile::exists(MusicFolder + QStringLiteral("a.mp3")));
    prompt.asked.clear();
    w.SSDelete_Click(); // nothing left
    EXPECT_TRUE(prompt.asked.empty());
}
