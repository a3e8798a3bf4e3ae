/*
 * Tests how the songs window fills its lists when it loads. The song list joins the MP3 files in
 * MusicFolder with SongLibrary records by title, ignoring letter case, and reads the files that
 * have no record. The playlist list is built from marker files. Sorting and search act on the song
 * list. Each test sets up files, records and markers through the fixture helpers, calls load(),
 * and reads the widgets back through column() and row().
 */
#include "songsfixture.h"

#include <QHeaderView>
#include <mutex>

#include "core/mp3listing.h"

#include "shell/frmmain.h"

TEST_F(SongsFixture, SongListJoinsFilesWithTheCatalogueByTitle)
{
    // Every real MP3 in this test is a copy of the tone file, so the test stops at once if there
    // is none.
    ASSERT_FALSE(toneMp3().isEmpty());
    song(QStringLiteral("song"), QStringLiteral("Ann"), QStringLiteral("3:05"), QStringLiteral("Best"),
         QStringLiteral("Rock"));
    song(QStringLiteral("twice"), QStringLiteral("First"), QStringLiteral("1:00"));
    song(QStringLiteral("TWICE"), QStringLiteral("Second"), QStringLiteral("2:00"));
    // Only an upper-case file name exists for the record "song", yet the row shows "song". The
    // title's letter case comes from the record, not from the file.
    touch(MusicFolder + QStringLiteral("Song.MP3"));
    // Two records match this file. The row takes the first one's artist and length ("First",
    // "1:00"), not those of "Second".
    file(QStringLiteral("twice"));
    touch(MusicFolder + QStringLiteral("x.mp3.bak")); // taken as song "x.mp3", which cannot be opened
    touch(MusicFolder + QStringLiteral("notes.txt"));
    // 300 bytes of 'z' are no readable MP3, so this file gives no row and, as the prompt check
    // below shows, no message either.
    touch(MusicFolder + QStringLiteral("broken.mp3"), QByteArray(300, 'z'));
    // Unknown to the catalogue: one file with a tag, then one without.
    QFile::copy(toneMp3(), MusicFolder + QStringLiteral("a tagged.mp3"));
    {
        Mp3Play tagger;
        ASSERT_EQ(tagger.Open(MusicFolder + QStringLiteral("a tagged.mp3"), QString()), 0);
        tagger.SetTagArtist(QStringLiteral("Tagger"));
        tagger.SetTagAlbum(QStringLiteral("Album"));
        // Genre number 17 comes back as "Rock" in the category column of row 0.
        tagger.SetTagGenre(17);
        tagger.Close();
        tagger.WriteTag();
    }
    QFile::copy(toneMp3(), MusicFolder + QStringLiteral("b plain.mp3"));
    // Real MP3s under names that only hold ".mp3" are not songs.
    for (const char* odd : {"y.mp3.part", "z.mp3x", "t.mp3 "})
        QFile::copy(toneMp3(), MusicFolder + QString::fromLatin1(odd));

    frmSongs& w = load();
    // File names are appended to MusicFolder directly, so it ends in a separator, and chopped(1)
    // drops that last character for the label.
    EXPECT_EQ(w.Label28->text(), QStringLiteral("(Current Music Folder=") + MusicFolder.chopped(1) + ")");
    // Rows are sorted by title. Files without a record ("a tagged", "b plain") take their title
    // from the file name without the extension, and their length 0:01 is read from the file
    // itself.
    ASSERT_EQ(column(w.ListView2), (QStringList{"a tagged", "b plain", "song", "twice"}));
    EXPECT_EQ(row(w.ListView2, 0), (QStringList{"a tagged", "Tagger", "0:01", "Album", "Rock"}));
    EXPECT_EQ(row(w.ListView2, 1), (QStringList{"b plain", "", "0:01", "", ""}));
    EXPECT_EQ(row(w.ListView2, 2), (QStringList{"song", "Ann", "3:05", "Best", "Rock"}));
    EXPECT_EQ(row(w.ListView2, 3), (QStringList{"twice", "First", "1:00", "", ""}));
    EXPECT_EQ(SongLibrary->Count(), 3); // listing adds nothing to the catalogue
    // Neither the unreadable files nor the odd names raise a message box.
    EXPECT_TRUE(prompt.asked.empty());
}

// Files outside the catalogue are read once; a listing again reads only the file that
// changed meanwhile, and neither listing adds to the catalogue or saves it.
TEST_F(SongsFixture, ASecondListingReadsOnlyTheChangedFileAndLeavesTheCatalogueAlone)
{
    ASSERT_FALSE(toneMp3().isEmpty());
    // Counts reads per file name. The mutex keeps the counts right if the reader runs on more than
    // one thread at once.
    QHash<QString, int> reads;
    std::mutex mutex;
    setMp3FactsReader([&](const QString& path) {
        {
            const std::lock_guard lock(mutex);
            ++reads[QFileInfo(path).fileName()];
        }
        // The counting reader forwards to ReadMp3FileFacts, so rows still get real lengths and
        // tags.
        return ReadMp3FileFacts(path);
    });
    song(QStringLiteral("known"), QStringLiteral("Ann"), QStringLiteral("3:05"));
    // "known" has a record, so its file is expected never to be read; it is absent from the counts
    // below.
    file(QStringLiteral("known"));
    const QStringList names{"a.mp3", "b.mp3", "c.mp3"};
    for (const QString& name : names)
        QFile::copy(toneMp3(), MusicFolder + name);

    const QStringList rows{"a", "b", "c", "known"};
    EXPECT_EQ(column(load().ListView2), rows);
    SwitchingWindow = 1; // the main window (and its settings) stays away
    Forms::unload<frmSongs>();
    settle();
    {
        // Appending 1,000 zero bytes changes b.mp3 on disk, which is what makes the second listing
        // read it again while the unchanged a and c are not read.
        QFile f(MusicFolder + QStringLiteral("b.mp3"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(1000, '\0'));
    }
    EXPECT_EQ(column(load().ListView2), rows);
    // Worked: over both listings a and c are read once each, b twice, and "known" never.
    EXPECT_EQ(reads, (QHash<QString, int>{{"a.mp3", 1}, {"b.mp3", 2}, {"c.mp3", 1}}));
    EXPECT_EQ(titles(), QStringList{"known/Ann"});
    // No MP3.mpd on disk means the catalogue was never saved.
    EXPECT_FALSE(QFileInfo::exists(programFile(QStringLiteral("MP3.mpd"))));
}

TEST_F(SongsFixture, LengthsAreMinutesAndTwoDigitSeconds)
{
    // MinutesSeconds has no hour field, so 3725 seconds is 62 minutes and 5 seconds, "62:05".
    // Seconds below 10 are padded, so 65 gives "1:05".
    for (auto [s, text] : {std::pair{0, "0:00"}, {59, "0:59"}, {65, "1:05"}, {600, "10:00"}, {3725, "62:05"}})
        EXPECT_EQ(MinutesSeconds(s), QString::fromLatin1(text));
}

TEST_F(SongsFixture, PlaylistsAreListedByMarkerFile)
{
    // entry() adds a playlist entry given as playlist name, title, artist and length. marker()
    // gives a playlist its ".lst" marker.
    entry(QStringLiteral("Rock"), QStringLiteral("one"), QStringLiteral("A"), QStringLiteral("3:05"));
    entry(QStringLiteral("Rock"), QStringLiteral("gone"), QStringLiteral("A"), QStringLiteral("1:00"));
    entry(QStringLiteral("Rock"), QStringLiteral("two"), QStringLiteral("B"), QStringLiteral("4:58"));
    entry(QStringLiteral("Jazz"), QStringLiteral("one"));
    // This playlist has both an entry and a marker (touched below), yet it is not listed.
    entry(QStringLiteral("*%#Recent List#%*"), QStringLiteral("one"));
    entry(QStringLiteral("NoMarker"), QStringLiteral("one"));
    file(QStringLiteral("one"));
    file(QStringLiteral("two"));
    marker(QStringLiteral("rock"));    // letter case of the file does not matter
    marker(QStringLiteral("Jazz"));
    marker(QStringLiteral("Orphan"));  // no entries: not listed
    touch(MusicFolder + QStringLiteral("*%#Recent List#%*.lst"));

    frmSongs& w = load();
    // A playlist is listed only when it has a marker and entries: NoMarker has entries but no
    // marker, and Orphan has a marker but no entries. The marker "rock" lists as "Rock", the name
    // its entries carry.
    EXPECT_EQ(column(w.ListView3), (QStringList{"Jazz", "Rock"}));
    // The first playlist is selected and shown.
    EXPECT_EQ(column(w.ListView1), (QStringList{"one"}));
    select(w.ListView3, 1);
    w.ListView3_Click();
    // A song whose file is missing is left out, also from the total.
    EXPECT_EQ(column(w.ListView1), (QStringList{"one", "two"}));
    // Worked: "one" at 3:05 plus "two" at 4:58 is 8:03. The 1:00 of "gone" is not counted, because
    // no file "gone" exists.
    EXPECT_EQ(w.Label3->text(), QStringLiteral("Total Play Time = 8:03"));
    // Viewing a playlist leaves the window idle, with Add enabled and Save disabled.
    EXPECT_EQ(w.NewPlaylistFlag, 0);
    EXPECT_TRUE(w.SSAdd->isEnabled());
    EXPECT_FALSE(w.SSSave->isEnabled());
}

TEST_F(SongsFixture, OnACdRomAPlaylistIsListedOnlyWhenAllItsSongsAreThere)
{
    // musicOnCdRom() sets up the CD-ROM case, where markers are ".cdr" files in
    // DefaultMusicFolder.
    musicOnCdRom();
    entry(QStringLiteral("Full"), QStringLiteral("one"));
    entry(QStringLiteral("Partial"), QStringLiteral("one"));
    entry(QStringLiteral("Partial"), QStringLiteral("missing"));
    file(QStringLiteral("one"));
    for (const char* n : {"Full", "Partial", "Unknown"})
        touch(DefaultMusicFolder + QString::fromLatin1(n) + QStringLiteral(".cdr"));
    marker(QStringLiteral("Full")); // ".lst" files do not count on a CD-ROM
    frmSongs& w = load();
    // Worked: Full has its only song. Partial lacks "missing". Unknown has no entries at all and
    // is still listed, unlike Orphan in the hard-disk test.
    EXPECT_EQ(column(w.ListView3), (QStringList{"Full", "Unknown"}));
}

TEST_F(SongsFixture, UnloadShowsTheMainWindowOnlyWhenNotSwitchingOrRefreshing)
{
    // Each pass unloads with one of the two flags set. In both passes no main window is created
    // and the unload resets SwitchingWindow to 0; the test resets Refreshing itself.
    for (auto [switching, refreshing] : {std::pair{1, 0}, {0, 1}}) {
        load();
        SwitchingWindow = int16_t(switching);
        Refreshing = int16_t(refreshing);
        Forms::unload<frmSongs>();
        settle();
        EXPECT_EQ(Forms::find<frmMain>(), nullptr);
        EXPECT_EQ(SwitchingWindow, 0);
        Refreshing = 0;
    }
    frmSongs& w = load();
    // With both flags clear, an unload even from New mode creates and shows frmMain.
    w.SSAdd_Click();
    Forms::unload<frmSongs>();
    ASSERT_NE(Forms::find<frmMain>(), nullptr);
    EXPECT_TRUE(Forms::find<frmMain>()->isVisible());
    // A reload starts in the idle state again.
    EXPECT_EQ(load().NewPlaylistFlag, 0);
}

TEST_F(SongsFixture, ColumnsSortDescendingFirstEachWithItsOwnToggle)
{
    song(QStringLiteral("a"), QStringLiteral("Zed"), QStringLiteral("10:00"));
    song(QStringLiteral("b"), QStringLiteral("Amy"), QStringLiteral("2:00"));
    song(QStringLiteral("c"), QStringLiteral("Moe"), QStringLiteral("3:00"));
    for (const char* t : {"a", "b", "c"})
        file(QString::fromLatin1(t));
    frmSongs& w = load();
    // Length sorts by its text, descending first: "3:00" > "2:00" > "10:00" gives c, b, a.
    emit w.lblLength->clicked(); // text order, not duration
    EXPECT_EQ(column(w.ListView2), (QStringList{"c", "b", "a"}));
    // ListView2_ColumnClick counts columns from 1, so 2 is the artist column. Its first click
    // sorts descending, Zed, Moe, Amy, which gives a, c, b.
    w.ListView2_ColumnClick(2);
    EXPECT_EQ(column(w.ListView2), (QStringList{"a", "c", "b"}));
    // 3 is the length column again. Its own toggle, untouched by the artist click, now sorts
    // ascending: a, b, c.
    w.ListView2_ColumnClick(3);
    EXPECT_EQ(column(w.ListView2), (QStringList{"a", "b", "c"}));
    // The second artist click sorts ascending: Amy, Moe, Zed gives b, c, a.
    emit w.lblArtist->clicked();
    EXPECT_EQ(column(w.ListView2), (QStringList{"b", "c", "a"}));
    emit w.lblTitle->clicked();
    EXPECT_EQ(column(w.ListView2), (QStringList{"c", "b", "a"}));
    // -1 marks a column whose last sort was descending and 0 one whose last sort was ascending.
    // Title was clicked once; artist and length were clicked twice.
    EXPECT_EQ(w.ColumnSortFlags[0], -1);
    EXPECT_EQ(w.ColumnSortFlags[1], 0);
    EXPECT_EQ(w.ColumnSortFlags[2], 0);
}

TEST_F(SongsFixture, SearchFindsTitleArtistOrCdTitleFromTheTop)
{
    // Matches ignore letter case, so "ab" is found in the artist "xABx".
    song(QStringLiteral("one"), QStringLiteral("xABx"), {}, {}, QStringLiteral("ab"));
    song(QStringLiteral("two"), {}, {}, {}, QStringLiteral("ab")); // category is not searched
    song(QStringLiteral("three"), {}, {}, QStringLiteral("Grab"));
    for (const char* t : {"one", "two", "three"})
        file(QString::fromLatin1(t));
    frmSongs& w = load();
    ASSERT_EQ(column(w.ListView2), (QStringList{"one", "three", "two"}));

    w.SSSearch_Click(); // empty text: nothing
    EXPECT_TRUE(prompt.asked.empty());

    w.text1->setText(QStringLiteral("ab"));
    prompt.answers = {Mb::Yes, Mb::Yes};
    // Worked: the search finds "one" by artist and "three" by CD title, and each is answered Yes
    // to go on. It then reaches the end without a match in "two", whose "ab" is only in the
    // category.
    w.SSSearch_Click();
    EXPECT_EQ(prompt.messageTexts(), (QStringList{"\"ab\" found. Search for Next Match?",
                                                  "\"ab\" found. Search for Next Match?", "\"ab\" not found."}));
    // After "not found", the last match stays current.
    EXPECT_EQ(w.ListView2->currentItem()->text(0), QStringLiteral("three"));

    prompt.asked.clear();
    prompt.answers = {Mb::No};
    w.SSSearch_Click(); // starts at the top again
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(w.ListView2->currentItem()->text(0), QStringLiteral("one"));

    prompt.asked.clear();
    // The text is not trimmed, and " ab" with its leading space occurs nowhere.
    w.text1->setText(QStringLiteral(" ab"));
    w.SSSearch_Click();
    EXPECT_EQ(prompt.messageTexts(), (QStringList{"\" ab\" not found."}));
}

TEST_F(SongsFixture, HeaderClicksSortLikeTheLabels)
{
    for (const char* t : {"b", "a", "c"}) {
        file(QString::fromLatin1(t));
        song(QString::fromLatin1(t));
    }
    frmSongs& w = load();
    for (const QStringList& expected : {QStringList{"c", "b", "a"}, QStringList{"a", "b", "c"}}) {
        // Header sections count from 0, and section 0 is the title column. The first click sorts
        // descending and the second ascending.
        emit w.ListView2->header()->sectionClicked(0);
        EXPECT_EQ(column(w.ListView2), expected);
    }
}

// 2,000 files against 2,000 catalogue songs: letter case never hides a song, and of two
// records with one title the first one gives the row.
TEST_F(SongsFixture, ALargeFolderFindsEveryRecordIgnoringCaseAndTheFirstWins)
{
    const int files = 2000;
    // Names carry a four-digit number and a non-ASCII letter, so letter case also covers "é" and
    // "É". Files with i % 7 == 0 get an upper-case ".MP3".
    const auto name = [](int i) { return QStringLiteral("Track %1 é").arg(i, 4, 10, QLatin1Char('0')); };
    for (int i = 0; i < files; ++i)
        touch(MusicFolder + name(i) + (i % 7 == 0 ? QStringLiteral(".MP3") : QStringLiteral(".mp3")));
    // The catalogue holds the first 1,900 titles, last first and every third in other letter
    // case, then a second record for 100 of them (the last 100 files are unknown and empty).
    const auto stored = [&](int i) { return i % 3 == 1 ? name(i).toUpper() : name(i); };
    // files - 101 is 1899, so records are added for 1899 down to 0, 1,900 in all.
    for (int i = files - 101; i >= 0; --i)
        song(stored(i), QStringLiteral("First %1").arg(i), QStringLiteral("1:00"));
    // i * 19 reaches at most 1881, so each of these 100 lower-case records repeats a title already
    // stored. They bring Count to 2,000.
    for (int i = 0; i < 100; ++i)
        song(name(i * 19).toLower(), QStringLiteral("Later"), QStringLiteral("9:99"));
    ASSERT_EQ(SongLibrary->Count(), files);

    frmSongs& w = load();
    // The last 100 files are empty and have no record, so they give no row, which leaves 1,900
    // rows.
    ASSERT_EQ(w.ListView2->topLevelItemCount(), files - 100);
    // Worked: file 19 has the records "Track 0019 é" (First 19, 1:00) and "track 0019 é" (Later,
    // 9:99). Its row shows the first one, and row i shows stored(i), the letter case of the
    // record.
    for (int i = 0; i < files - 100; ++i)
        ASSERT_EQ(row(w.ListView2, i), (QStringList{stored(i), QStringLiteral("First %1").arg(i), "1:00", "", ""}))
            << i;
}
