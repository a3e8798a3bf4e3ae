/*
 * Tests the catalogues of songs, playlists, CDs and categories, and the RecordFile reader and
 * writer beneath them, by saving and loading through files in the fixture's program folder. Each
 * test sets a catalogue's file name, then adds or loads records and saves them. It then compares
 * the exact bytes on disk, or the fields that come back. Reports are counted through the fixture's
 * prompt and matched against the error log. Hooks on RecordFile and AtomicFile make reads, writes,
 * renames or folder syncs fail or be observed part-way. The format checked throughout has fields
 * ended by character 4, a record's last field closed by two of them, one CR LF at the file's end,
 * and a leading UTF-8 mark whenever any text is outside ASCII.
 */
#include "fixture.h"

#include "platform/errors.h"
#include "library/catalogues.h"
#include "library/recordfile.h"
#include "platform/atomicfile.h"
#include "platform/files.h"
#include "platform/pathbytes.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {
// Character 4 as a one-character string: the separator that ends every field in the record files,
// used here to build expected texts and to split decoded text the way the files are split.
const QString kE = QString(QChar(4));
} // namespace

// Fixture for every test here; it adds a reader for the error log and a report count on top of
// AppFixture's program folder, file helpers and prompt.
class Catalogues : public AppFixture {
protected:
    // Clears both RecordFile hooks before the base tear-down; they are set on the class rather
    // than on an instance, and a test that stops at a failed ASSERT never reaches its own reset.
    void TearDown() override
    {
        RecordFile::setBeforeRenameHook({});
        RecordFile::setFileReadHook({});
        AppFixture::TearDown();
    }
    // Whole error log of the program folder, decoded as UTF-8; tests search it for the module,
    // procedure and error number lines a report writes, each ended by CR LF.
    QString log() const { return QString::fromUtf8(readAll(programFile(QStringLiteral("QuilloryError.log")))); }
    // Number of messages the fixture's prompt was asked to show, which is how reports are counted;
    // tests that check several steps clear prompt.asked between them.
    int reports() const { return int(prompt.asked.size()); }
};

// ---- exact bytes ----

TEST_F(Catalogues, OneSongWithEmptyCoverAndNotesIsWrittenExactly)
{
    // Seven fields, each ended by one separator except the last, closed by two; so with cover and
    // notes empty, "Rock" is followed by four separators: one for the category, one for the empty
    // cover, two for the empty notes.
    colMp3 songs;
    songs.setFileName(programFile("MP3.mpd"));
    songs.Add(QStringLiteral("Blue Sky"), QStringLiteral("Björk"), "3:25", "Album", "Rock", "", "", "");
    songs.SaveFile();
    // Anything but ASCII: the file starts with the UTF-8 mark.
    EXPECT_EQ(readAll(programFile("MP3.mpd")),
              QByteArray("\xEF\xBB\xBF" "Blue Sky\x04" "Bj\xC3\xB6rk\x04" "3:25\x04" "Album\x04" "Rock\x04\x04\x04\x04\r\n"));
    // A plain save of valid text reports nothing.
    EXPECT_EQ(reports(), 0);
}

TEST_F(Catalogues, EmptyCataloguesAreWrittenAsCrLfAlone)
{
    // With no records each save still writes a file, holding only the closing CR LF.
    colMp3 songs;
    colPlaylist lists;
    colCD cds;
    songs.setFileName(programFile("MP3.mpd"));
    lists.setFileName(programFile("playlist.mpd"));
    cds.setFileName(programFile("cd.mpd"));
    songs.SaveFile();
    lists.SaveFile();
    cds.SaveFile();
    for (const char* name : {"MP3.mpd", "playlist.mpd", "cd.mpd"})
        EXPECT_EQ(readAll(programFile(name)), QByteArray("\r\n")) << name;
}

TEST_F(Catalogues, NegativeItemNumberIsWrittenWithMinusAndReadBack)
{
    colPlaylist lists;
    lists.setFileName(programFile("playlist.mpd"));
    // The item number is the playlist record's second field, written as signed decimal text and
    // parsed back into ItemNumber.
    lists.Add("Mix", -5, "Song", "Artist", "1:00", "", "", "");
    lists.SaveFile();
    EXPECT_EQ(readAll(programFile("playlist.mpd")),
              QByteArray("Mix\x04-5\x04Song\x04" "Artist\x04" "1:00\x04\x04\x04\x04\r\n"));
    colPlaylist back;
    back.setFileName(programFile("playlist.mpd"));
    EXPECT_TRUE(back.OpenFile());
    ASSERT_EQ(back.Count(), 1);
    // Item indexes start at 1.
    EXPECT_EQ(back.Item(1)->ItemNumber(), -5);
    EXPECT_EQ(reports(), 0);
}

// ---- round trips ----

TEST_F(Catalogues, EveryRecordKindRoundTrips)
{
    // Values with CR LF inside, empty fields, an empty last field and non-ASCII text.
    const QString multi = QStringLiteral("line one\r\nline two");
    // A CR LF inside a value comes back unchanged, so line ends inside the text do not split
    // records; only separators do.
    colMp3 songs;
    songs.setFileName(programFile("MP3.mpd"));
    songs.Add(multi, "A", "1:02", "", "Pop", "cover.jpg", "", "");
    songs.Add("Ça va", "Zoë", "10:00", "Album", "", "", "notes", "");
    songs.SaveFile();

    colPlaylist lists;
    lists.setFileName(programFile("playlist.mpd"));
    lists.Add("Party", 1, "S1", "A1", "2:00", "pic.bmp", "", "");
    // 32767 and -32768 are the two ends of the signed 16-bit range the item number is held in.
    lists.Add("Party", 32767, "S2", "A2", "3:00", "pic.bmp", "", "");
    lists.Add("Other", -32768, multi, "", "", "", "", "");
    lists.SaveFile();

    colCD cds;
    cds.setFileName(programFile("cd.mpd"));
    cds.Add("7a0b3c09", "Disc", "Band", "Track 1", "03:15", "Rock", "", "Yes", "");
    cds.Add("7a0b3c09", "Disc", "Band", "Track 2", "04:00", "Rock", "", "No", "");
    // A CD record whose fields are all empty but the id still loads as its own record, the third
    // counted below.
    cds.Add("00000000", "", "", "", "", "", "", "", "");
    cds.SaveFile();

    colMp3 songs2;
    songs2.setFileName(programFile("MP3.mpd"));
    songs2.OpenFile();
    ASSERT_EQ(songs2.Count(), 2);
    const auto& s1 = *songs2.Item(1);
    EXPECT_EQ(s1.MP3Title(), multi);
    EXPECT_EQ(s1.artist(), "A");
    EXPECT_EQ(s1.Length(), "1:02");
    EXPECT_EQ(s1.CDTitle(), "");
    EXPECT_EQ(s1.Category(), "Pop");
    EXPECT_EQ(s1.Cover(), "cover.jpg");
    EXPECT_EQ(s1.Notes(), "");
    const auto& s2 = *songs2.Item(2);
    EXPECT_EQ(s2.MP3Title(), QStringLiteral("Ça va"));
    EXPECT_EQ(s2.artist(), QStringLiteral("Zoë"));
    EXPECT_EQ(s2.Notes(), "notes");

    colPlaylist lists2;
    lists2.setFileName(programFile("playlist.mpd"));
    lists2.OpenFile();
    ASSERT_EQ(lists2.Count(), 3);
    EXPECT_EQ(lists2.Item(1)->PlaylistName(), "Party");
    EXPECT_EQ(lists2.Item(1)->Cover(), "pic.bmp");
    EXPECT_EQ(lists2.Item(2)->ItemNumber(), 32767);
    EXPECT_EQ(lists2.Item(2)->MP3Title(), "S2");
    EXPECT_EQ(lists2.Item(2)->artist(), "A2");
    EXPECT_EQ(lists2.Item(2)->Length(), "3:00");
    EXPECT_EQ(lists2.Item(3)->ItemNumber(), -32768);
    EXPECT_EQ(lists2.Item(3)->MP3Title(), multi);

    colCD cds2;
    cds2.setFileName(programFile("cd.mpd"));
    cds2.OpenFile();
    ASSERT_EQ(cds2.Count(), 3);
    const auto& t = *cds2.Item(2);
    EXPECT_EQ(t.CDID(), "7a0b3c09");
    EXPECT_EQ(t.CDTitle(), "Disc");
    EXPECT_EQ(t.artist(), "Band");
    EXPECT_EQ(t.TrackTitle(), "Track 2");
    EXPECT_EQ(t.TrackLength(), "04:00");
    EXPECT_EQ(t.Category(), "Rock");
    EXPECT_EQ(t.Notes(), "");
    EXPECT_EQ(t.TrackSelected(), "No");
    EXPECT_EQ(cds2.Item(3)->CDID(), "00000000");
    EXPECT_EQ(cds2.Item(3)->TrackSelected(), "");

    // The category list has no save; it reads the format the others write.
    writeAll(programFile("category.mpd"), QByteArray("0\x04" "Blues\x04\x04" "17\x04Rock\x04\x04\r\n"));
    colCategory cats;
    cats.setFileName(programFile("category.mpd"));
    cats.OpenFile();
    ASSERT_EQ(cats.Count(), 2);
    EXPECT_EQ(cats.Item(2)->CategoryNumber(), "17");
    EXPECT_EQ(cats.Item(2)->Category(), "Rock");
    EXPECT_EQ(reports(), 0);
}

// A first text that starts with U+FEFF, the byte-order mark, comes back whole from a save and
// a load, in every kind of catalogue, and a file the program did not write (with a mark, with
// the marks of a fuzzed file) reads back the same after a save.
TEST_F(Catalogues, AFirstTextStartingWithAByteOrderMarkRoundTrips)
{
    // Each first text begins with U+FEFF, and the saved file's own mark sits right before it
    // because the text is not ASCII; loading must take off one mark for the file and keep the
    // text's own.
    const QString mark(QChar(0xFEFF));
    // A lone mark, a mark before a title, two marks before a title, and a mark before a Latin
    // letter.
    for (const QString& first : {mark, mark + "Title", mark + mark + "Title", mark + "\u00EF"}) {
        const std::string where = first.toHtmlEscaped().toStdString();
        // Each store is given its file and filled (by add), or loaded from it.
        const auto use = [this](auto& store, const char* name, const auto& add) {
            store.setFileName(programFile(name));
            add(store);
            store.SaveFile();
        };
        // Opens the file into an empty store and returns its count, so the caller can assert that
        // exactly one record came back.
        const auto load = [this](auto& store, const char* name) {
            store.setFileName(programFile(name));
            store.OpenFile();
            return store.Count();
        };
        colMp3 songs;
        colPlaylist lists;
        colCD cds;
        // The artist is a mark alone too, a field that is only a mark but not at the start of the
        // file.
        use(songs, "MP3.mpd", [&](colMp3& c) { c.Add(first, mark, "", "", "", "", ""); });
        use(lists, "playlist.mpd", [&](colPlaylist& c) { c.Add(first, 1, first, "", "", "", ""); });
        use(cds, "cd.mpd", [&](colCD& c) { c.Add(first, "", "", "", "", "", "", ""); });

        colMp3 songsBack;
        colPlaylist listsBack;
        colCD cdsBack;
        ASSERT_EQ(load(songsBack, "MP3.mpd"), 1) << where;
        ASSERT_EQ(load(listsBack, "playlist.mpd"), 1) << where;
        ASSERT_EQ(load(cdsBack, "cd.mpd"), 1) << where;
        EXPECT_EQ(songsBack.Item(1)->MP3Title(), first) << where;
        EXPECT_EQ(songsBack.Item(1)->artist(), mark) << where;
        EXPECT_EQ(listsBack.Item(1)->PlaylistName(), first) << where;
        EXPECT_EQ(listsBack.Item(1)->MP3Title(), first) << where;
        EXPECT_EQ(cdsBack.Item(1)->CDID(), first) << where;

        // Saved untouched, the file stays as it is.
        const QByteArray saved = readAll(programFile("MP3.mpd"));
        songsBack.SaveFile();
        EXPECT_EQ(readAll(programFile("MP3.mpd")), saved) << where;
    }

    const QByteArray bom("\xEF\xBB\xBF");
    // An empty first title, two full marks and a lone EF byte, then separators; mid(1) below drops
    // the leading separator so that file starts with the marks themselves.
    const QByteArray fuzzed("\x04\xEF\xBB\xBF\xEF\xBB\xBF\xEF\x04\x04\x04\x04\x04\x04\x04\x04", 16);
    // Stray bytes EF and BB BF around a single separator of the last field, in a marked file.
    const QByteArray strayAround = bom + "Caf\xE9\x04\x04\x04\x04\x04\x04\xEF\x04\xBB\xBF\x04\x04\r\n";
    // Each file is loaded, saved, loaded again and saved again; both loads must give the same
    // texts, some of them, and the second save must equal the first byte for byte.
    for (const QByteArray& bytes : {fuzzed, fuzzed.mid(1), bom + "A\x04\x04\x04\x04\x04\x04\x04\x04",
                                    bom + bom + "\xEF\x04\x04\x04\x04\x04\x04\x04\x04", strayAround,
                                    bom + "A\x04\x04\x04\x04\x04\x04\xEF\x04\xBB\xBF\x04\x04"}) {
        const std::string where = bytes.toHex(' ').toStdString();
        // Flattens every song's seven texts into one list, so two loads compare field for field
        // over all records.
        const auto texts = [](const colMp3& songs) {
            QStringList out;
            for (const auto& s : songs)
                out << s->MP3Title() << s->artist() << s->Length() << s->CDTitle() << s->Category() << s->Cover()
                    << s->Notes();
            return out;
        };
        writeAll(programFile("MP3.mpd"), bytes);
        colMp3 songs;
        songs.setFileName(programFile("MP3.mpd"));
        songs.OpenFile();
        songs.SaveFile();
        const QByteArray saved = readAll(programFile("MP3.mpd"));
        colMp3 back;
        back.setFileName(programFile("MP3.mpd"));
        back.OpenFile();
        EXPECT_EQ(texts(back), texts(songs)) << where;
        EXPECT_FALSE(texts(songs).isEmpty()) << where;
        // Saved again, it is the same file: a file that holds anything but ASCII keeps its mark.
        back.SaveFile();
        EXPECT_EQ(readAll(programFile("MP3.mpd")), saved) << where;
        const QString all = texts(songs).join(QString());
        const bool ascii = std::all_of(all.begin(), all.end(), [](QChar c) { return c.unicode() < 0x80; });
        // The saved file starts with the mark exactly when some text has a character at or above
        // 0x80; an all-ASCII catalogue is saved without it.
        EXPECT_EQ(saved.startsWith(bom), !ascii) << where;
    }
    // The bytes around the separator are read as they are saved: together.
    writeAll(programFile("MP3.mpd"), strayAround);
    colMp3 songs;
    songs.setFileName(programFile("MP3.mpd"));
    songs.OpenFile();
    ASSERT_EQ(songs.Count(), 1);
    // Dropping the single separator inside the last field leaves EF and BB BF side by side, and
    // together they read as one U+FEFF in Notes; the non-UTF-8 byte E9 in the title comes back as
    // DecodePathBytes gives it.
    EXPECT_EQ(songs.Item(1)->MP3Title(), DecodePathBytes("Caf\xE9"));
    EXPECT_EQ(songs.Item(1)->Notes(), QString(QChar(0xFEFF)));
}

TEST_F(Catalogues, TwoOpenFileCallsGiveEveryRecordTwice)
{
    // Two records with no line end between them; only one CR LF closes the file.
    writeAll(programFile("MP3.mpd"), QByteArray("A\x04" "1\x04\x04\x04\x04\x04\x04\x04" "B\x04" "2\x04\x04\x04\x04\x04\x04\x04\r\n"));
    colMp3 songs;
    songs.setFileName(programFile("MP3.mpd"));
    // OpenFile appends to what the catalogue holds rather than replacing it, so a second call on
    // the same file gives A, B, A, B.
    EXPECT_TRUE(songs.OpenFile());
    EXPECT_TRUE(songs.OpenFile());
    ASSERT_EQ(songs.Count(), 4);
    QStringList titles;
    for (const auto& s : songs)
        titles << s->MP3Title();
    EXPECT_EQ(titles, QStringList({"A", "B", "A", "B"}));
    EXPECT_EQ(reports(), 0);
}

TEST_F(Catalogues, ItemIsTheStoredRecordAndRemoveShifts)
{
    colPlaylist lists;
    lists.setFileName(QStringLiteral("playlist.mpd")); // no "/": the program folder
    lists.Add("P", 1, "one", "", "", "", "", "");
    lists.Add("P", 2, "two", "", "", "", "", "");
    lists.Add("P", 2, "two", "", "", "", "", ""); // duplicates are kept
    EXPECT_EQ(lists.Count(), 3);
    // Item returns the stored record itself, so the change made through it is what the catalogue
    // holds and later saves.
    lists.Item(2)->setMP3Title("changed");
    // The Ptr keeps record 1 alive after Remove, and Remove shifts later records down one place,
    // so the changed record becomes Item(1).
    const colPlaylist::Ptr removed = lists.Item(1);
    lists.Remove(1);
    EXPECT_EQ(lists.Item(1)->MP3Title(), "changed");
    EXPECT_EQ(removed->MP3Title(), "one") << "a record held elsewhere outlives its removal";
    EXPECT_EQ(lists.NewEnum().size(), 2u);
    // With two records left, index 3 is out of range and throws AppError numbered Err::Subscript.
    try {
        lists.Item(3);
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number, Err::Subscript);
    }
    // Indexes start at 1, so 0 is refused too.
    EXPECT_THROW(lists.Remove(0), AppError);
    lists.SaveFile();
    EXPECT_TRUE(readAll(programFile("playlist.mpd")).startsWith("P\x04" "2\x04" "changed\x04"));
    const colPlaylist::Ptr held = lists.Item(1);
    // Clear empties the catalogue, and adding after it starts again at place 1.
    lists.Clear();
    EXPECT_EQ(lists.Count(), 0);
    lists.Add("Q", 1, "after", "", "", "", "", "");
    EXPECT_EQ(held->MP3Title(), "changed") << "and the clearing of its catalogue";
    EXPECT_EQ(lists.Item(1)->MP3Title(), "after");
    // Built in place inside std::optional so reset() can destroy the catalogue itself while a Ptr
    // to one of its records is still held.
    std::optional<colPlaylist> gone(std::in_place);
    gone->Add("R", 1, "kept", "", "", "", "", "");
    const colPlaylist::Ptr kept = gone->Item(1);
    gone.reset();
    EXPECT_EQ(kept->MP3Title(), "kept") << "and its catalogue";
}

// ---- saving safely ----

TEST_F(Catalogues, SaveCutOffBeforeTheRenameLeavesTheOldFile)
{
    // A one-field record: the title, separators for five empty fields, and the pair closing the
    // empty notes.
    const QByteArray old("Old\x04\x04\x04\x04\x04\x04\x04\x04\r\n");
    writeAll(programFile("MP3.mpd"), old);
    colMp3 songs;
    songs.setFileName(programFile("MP3.mpd"));
    songs.OpenFile();
    songs.Add("New", "", "", "", "", "", "", "");
    QByteArray seenTemp;
    QByteArray seenRecord;
    // The hook runs once the temporary file is written and before it takes the record file's
    // place; it captures both files and throws an AppError, which SaveFile reports instead of
    // letting it escape.
    RecordFile::setBeforeRenameHook([&](const QString& temp, const QString& record) {
        seenTemp = readAll(temp);
        seenRecord = readAll(record);
        throw AppError(Err::PathFileAccess, QStringLiteral("Path/File access error"));
    });
    songs.SaveFile();
    // The new file was complete on disk, the record file untouched; the failure was reported.
    EXPECT_TRUE(seenTemp.endsWith("New\x04\x04\x04\x04\x04\x04\x04\x04\r\n"));
    EXPECT_EQ(seenRecord, old);
    EXPECT_EQ(readAll(programFile("MP3.mpd")), old);
    // No temporary file is left in the folder after the failed save.
    EXPECT_EQ(UnfinishedFilesIn(programDir()), QStringList());
    ASSERT_EQ(reports(), 1);
    EXPECT_TRUE(log().contains("Module Name : colMP3\r\nProcedure   : SaveFile\r\nError number: 75\r\n"));

    // Without the hook the same catalogue saves, still holding both records, so the file is the
    // old record with its CR LF cut off (chopped(2)), then the new record and a CR LF.
    RecordFile::setBeforeRenameHook({});
    songs.SaveFile();
    EXPECT_EQ(readAll(programFile("MP3.mpd")), old.chopped(2) + "New\x04\x04\x04\x04\x04\x04\x04\x04\r\n");
    EXPECT_EQ(songs.Count(), 2);
}

TEST_F(Catalogues, SaveSyncsTheFolderOnceTheRenamedFileIsInPlace)
{
    writeAll(programFile("MP3.mpd"), "");
    colMp3 songs;
    songs.setFileName(programFile("MP3.mpd"));
    songs.OpenFile();
    songs.Add("New", "", "", "", "", "", "", "");
    std::vector<std::pair<QString, QByteArray>> synced; // folder, the record file then
    AtomicFile::Calls calls;
    // The stubbed folder sync reads the record file at the moment it is called, so the content
    // saved shows whether the rename had already happened; returning 0 lets the save go on.
    calls.syncFolder = [&](const QString& folder) {
        synced.emplace_back(folder, readAll(programFile("MP3.mpd")));
        return 0;
    };
    AtomicFile::setCalls(calls);
    songs.SaveFile();
    // Exactly one sync per save, of the record file's own folder, and by then the file already
    // holds the new record.
    ASSERT_EQ(synced.size(), 1u);
    // Canonical paths on both sides, so a link or a differently written path to the same folder
    // compares equal.
    EXPECT_EQ(QFileInfo(synced[0].first).canonicalFilePath(), QFileInfo(programFile("MP3.mpd")).canonicalPath());
    EXPECT_EQ(synced[0].second, "New\x04\x04\x04\x04\x04\x04\x04\x04\r\n");
    EXPECT_EQ(reports(), 0);
}

TEST_F(Catalogues, SaveCreatesAMissingRecordFile)
{
    colCD cds;
    cds.setFileName(programFile("cd.mpd"));
    cds.Add("1", "2", "3", "4", "5", "6", "7", "Yes", "");
    // The file must not exist before, so the save itself creates it; the expected bytes hold eight
    // fields, "Yes" last and closed by the pair.
    ASSERT_FALSE(QFile::exists(programFile("cd.mpd")));
    cds.SaveFile();
    EXPECT_EQ(readAll(programFile("cd.mpd")), QByteArray("1\x04" "2\x04" "3\x04" "4\x04" "5\x04" "6\x04" "7\x04Yes\x04\x04\r\n"));
    EXPECT_EQ(UnfinishedFilesIn(programDir()), QStringList());
    EXPECT_EQ(reports(), 0);
}

TEST_F(Catalogues, SaveIntoAMissingFolderIsReportedOnce)
{
    colMp3 songs;
    // The folder named in the path does not exist; the save reports once and nothing is thrown out
    // of it.
    songs.setFileName(programFile("no such folder/MP3.mpd"));
    songs.SaveFile();
    ASSERT_EQ(reports(), 1);
    EXPECT_TRUE(log().contains("Procedure   : SaveFile\r\nError number: 76\r\n"));
}

TEST_F(Catalogues, MoreThan32766RecordsSaveAndLoad)
{
    colPlaylist lists;
    lists.setFileName(programFile("recent.mpd"));
    for (int i = 0; i < 40000; ++i)
        lists.Add("*%#Recent List#%*", int16_t(i % 30000 + 1), QString::number(i), "", "", "", "", "");
    lists.SaveFile();
    colPlaylist back;
    back.setFileName(programFile("recent.mpd"));
    back.OpenFile();
    ASSERT_EQ(back.Count(), 40000);
    EXPECT_EQ(back.Item(40000)->MP3Title(), "39999");
    EXPECT_EQ(reports(), 0);
}

TEST_F(Catalogues, ALargeSaveWrittenInPiecesKeepsTheOldFileWhenTheDiskFills)
{
    writeAll(programFile("MP3.mpd"), "Old\x04\x04\x04\x04\x04\x04\x04\x04\r\n");
    colMp3 songs;
    songs.setFileName(programFile("MP3.mpd"));
    for (int i = 0; i < 30000; ++i)
        songs.Add(QStringLiteral("Song %1 – a title").arg(i), "Artist", "3:00", "Album", "Rock", "", "");
    long written = 0;
    int writes = 0;
    AtomicFile::Calls calls;
    // Stubbed write: the third call fails with ENOSPC, as a full disk would; the others pass to
    // ::write and add their sizes to written.
    calls.write = [&](int fd, const char* data, long size) {
        if (++writes == 3) { // the disk fills during the third piece
            errno = ENOSPC;
            return -1L;
        }
        written += size;
        return static_cast<long>(::write(fd, data, size));
    };
    AtomicFile::setCalls(calls);
    songs.SaveFile();
    // The save stops at the failing write and tries no fourth piece.
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(readAll(programFile("MP3.mpd")), "Old\x04\x04\x04\x04\x04\x04\x04\x04\r\n");
    EXPECT_EQ(UnfinishedFilesIn(programDir()), QStringList());
    ASSERT_EQ(reports(), 1);
    EXPECT_TRUE(log().contains("Procedure   : SaveFile\r\nError number: 61\r\n"));

    // With room, the same save lands whole.
    AtomicFile::setCalls({});
    songs.SaveFile();
    colMp3 back;
    back.setFileName(programFile("MP3.mpd"));
    back.OpenFile();
    ASSERT_EQ(back.Count(), 30000);
    EXPECT_EQ(back.Item(30000)->MP3Title(), QStringLiteral("Song 29999 – a title"));
    // The first two pieces did reach the temporary file, yet the record file kept its old content.
    EXPECT_GT(written, 0);
}

TEST_F(Catalogues, CharacterFourCannotBreakTheFile)
{
    colMp3 songs;
    songs.setFileName(programFile("MP3.mpd"));
    // Separators inside values are dropped by Add and by setters, so "Ti", separator, "tle" is
    // stored as "Title", an artist of two separators becomes empty, and the notes keep only "n".
    songs.Add("Ti" + kE + "tle", kE + kE, "1:00", "Al" + kE + kE + "bum", "", "", "", "");
    songs.Add("Second", "B", "", "", "", "", "", "");
    songs.Item(2)->setNotes("n" + kE + kE + kE);
    EXPECT_EQ(songs.Item(1)->MP3Title(), "Title");
    EXPECT_EQ(songs.Item(2)->Notes(), "n");
    songs.SaveFile();

    colMp3 back;
    back.setFileName(programFile("MP3.mpd"));
    back.OpenFile();
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Item(1)->MP3Title(), "Title");
    EXPECT_EQ(back.Item(1)->artist(), "");
    EXPECT_EQ(back.Item(1)->CDTitle(), "Album");
    EXPECT_EQ(back.Item(2)->MP3Title(), "Second");
    EXPECT_EQ(back.Item(2)->Notes(), "n");
    // The writer drops it as well, whatever hands it a value.
    QString out;
    // AppendField writes the value without separators and then one separator of its own: "a",
    // separator, "b" gives "ab" and a separator.
    RecordFile::AppendField(out, "a" + kE + "b");
    EXPECT_EQ(out, "ab" + kE);
    EXPECT_EQ(reports(), 0);
}

// ---- reading what others wrote ----

TEST_F(Catalogues, ReadsUtf8AndWindows1252AndLfEndings)
{
    // "Café" in UTF-8, "Crème" and the euro sign in Windows-1252, file ending in LF only.
    writeAll(programFile("MP3.mpd"), QByteArray("Caf\xC3\xA9\x04" "Cr\xE8me \x80\x04\x04\x04\x04\x04\x04\x04\n"));
    colMp3 songs;
    songs.setFileName(programFile("MP3.mpd"));
    songs.OpenFile();
    ASSERT_EQ(songs.Count(), 1);
    EXPECT_EQ(songs.Item(1)->MP3Title(), QStringLiteral("Café"));
    // The first field reads as UTF-8 and the second, not valid UTF-8, as Windows-1252 (E8 as è, 80
    // as €), so the encoding is not chosen once for the whole file; an LF-only end loads without a
    // report.
    EXPECT_EQ(songs.Item(1)->artist(), QStringLiteral("Crème €"));
    EXPECT_EQ(reports(), 0);
}

// Names as the folder gives them go into every record file and come back whole: a name that
// is not UTF-8 as its own bytes, characters outside the basic plane as UTF-8 (a file that holds
// anything but ASCII starts with the byte-order mark). A record saved before with "?" stays as
// it is.
TEST_F(Catalogues, NamesComeBackFromEveryRecordFileByteExact)
{
    // Each case gives a file name's raw bytes and whether the saved file must start with the mark;
    // DecodePathBytes turns those bytes into the text a name from the folder would be.
    struct Case {
        const char* what;
        QByteArray name; // the file name's bytes
        bool marked;     // the file starts with the byte-order mark
    };
    const Case cases[] = {
        {"ASCII", "Blue Sky", false},
        {"Latin-1", "Caf\xE9 Cr\xE8me", true},
        {"U+1F4BF", "\xF0\x9F\x92\xBF Mix", true},
        {"U+20080", "\xF0\xA0\x82\x80 Song", true},
        {"a record saved with ?", "Caf? Cr?me", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = DecodePathBytes(c.name);
        // The cover is the name plus ".jpg", so the name's bytes also appear inside the sixth
        // field.
        const QString cover = DecodePathBytes(c.name + ".jpg");
        {
            colMp3 songs;
            colPlaylist lists;
            songs.setFileName(programFile("MP3.mpd"));
            lists.setFileName(programFile("playlist.mpd"));
            songs.Add(name, "Artist", "3:25", "Latin Album", "Rock", cover, "", "");
            lists.Add(name, 1, name, "Artist", "3:25", cover, "", "");
            songs.SaveFile();
            lists.SaveFile();
        }
        const QByteArray mark = c.marked ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        const QByteArray mp3 = readAll(programFile("MP3.mpd"));
        const QByteArray list = readAll(programFile("playlist.mpd"));
        // The name is written as its own bytes: the Latin-1 bytes E9 and E8 stay single bytes, not
        // turned into UTF-8, while the mark still comes first.
        EXPECT_EQ(mp3, mark + c.name + "\x04" "Artist\x04" "3:25\x04" "Latin Album\x04" "Rock\x04" + c.name +
                           ".jpg\x04\x04\x04\r\n");
        EXPECT_EQ(list, mark + c.name + "\x04" "1\x04" + c.name + "\x04" "Artist\x04" "3:25\x04" + c.name +
                            ".jpg\x04\x04\x04\r\n");
        // Read as at the next start, and saved again unchanged.
        colMp3 songs;
        colPlaylist lists;
        songs.setFileName(programFile("MP3.mpd"));
        lists.setFileName(programFile("playlist.mpd"));
        songs.OpenFile();
        lists.OpenFile();
        ASSERT_EQ(songs.Count(), 1);
        ASSERT_EQ(lists.Count(), 1);
        EXPECT_EQ(songs.Item(1)->MP3Title(), name);
        EXPECT_EQ(songs.Item(1)->Cover(), cover);
        EXPECT_EQ(songs.Item(1)->CDTitle(), QStringLiteral("Latin Album"));
        EXPECT_EQ(lists.Item(1)->PlaylistName(), name);
        EXPECT_EQ(lists.Item(1)->MP3Title(), name);
        // Saving the loaded catalogues must reproduce the same bytes.
        songs.SaveFile();
        lists.SaveFile();
        EXPECT_EQ(readAll(programFile("MP3.mpd")), mp3);
        EXPECT_EQ(readAll(programFile("playlist.mpd")), list);
    }
    EXPECT_EQ(reports(), 0);
}

// A file of the original program (Windows-1252, no mark) reads as before; once a name that is
// not UTF-8 joins it, it is saved in UTF-8 with the mark, and both read back as they were.
TEST_F(Catalogues, AnOldWindows1252FileTakesANameThatIsNotUtf8)
{
    // Windows-1252 text with no mark: "Cr", E8, "me ", 80.
    writeAll(programFile("MP3.mpd"), QByteArray("Cr\xE8me \x80\x04\x04\x04\x04\x04\x04\x04\x04\r\n"));
    const QString kept = DecodePathBytes("Caf\xE9");
    {
        colMp3 songs;
        songs.setFileName(programFile("MP3.mpd"));
        songs.OpenFile();
        ASSERT_EQ(songs.Count(), 1);
        EXPECT_EQ(songs.Item(1)->MP3Title(), QStringLiteral("Crème €"));
        // A name whose bytes are not UTF-8 joins a catalogue read from a Windows-1252 file.
        songs.Add(kept, "", "", "", "", "", "", "");
        songs.SaveFile();
    }
    // The saved file has the mark, the first title re-encoded as UTF-8 (C3 A8 for è, E2 82 AC for
    // €) and the added name as its raw byte E9.
    EXPECT_EQ(readAll(programFile("MP3.mpd")),
              QByteArray("\xEF\xBB\xBF" "Cr\xC3\xA8me \xE2\x82\xAC\x04\x04\x04\x04\x04\x04\x04\x04"
                         "Caf\xE9\x04\x04\x04\x04\x04\x04\x04\x04\r\n"));
    colMp3 songs;
    songs.setFileName(programFile("MP3.mpd"));
    songs.OpenFile();
    ASSERT_EQ(songs.Count(), 2);
    EXPECT_EQ(songs.Item(1)->MP3Title(), QStringLiteral("Crème €"));
    EXPECT_EQ(songs.Item(2)->MP3Title(), kept);
    // The first record ends with eight separators, so section 8 of the decoded whole text is the
    // second record's title; decoding the whole file agrees with the record-by-record load.
    EXPECT_EQ(RecordFile::DecodeText(readAll(programFile("MP3.mpd"))).section(kE, 8, 8), kept);
    EXPECT_EQ(reports(), 0);
}

TEST_F(Catalogues, ShortAndUnterminatedFilesLoadWithoutReport)
{
    // Files holding nothing or only a line end give no records, and two records without any line
    // end still both load; none of these is reported.
    struct Case {
        const char* name;
        QByteArray bytes;
        int count;
    } cases[] = {
        {"empty", "", 0},
        {"crlf only", "\r\n", 0},
        {"lf only", "\n", 0},
        {"no line end", "A\x04\x04\x04\x04\x04\x04\x04\x04" "B\x04\x04\x04\x04\x04\x04\x04\x04", 2},
    };
    for (const Case& c : cases) {
        writeAll(programFile("MP3.mpd"), c.bytes);
        colMp3 songs;
        songs.setFileName(programFile("MP3.mpd"));
        // OpenFile returns true here, as it does in the failing loads below, so its result alone
        // does not tell a clean load from a reported one.
        EXPECT_TRUE(songs.OpenFile());
        EXPECT_EQ(songs.Count(), c.count) << c.name;
    }
    writeAll(programFile("category.mpd"), "\r\n");
    colCategory cats;
    cats.setFileName(programFile("category.mpd"));
    cats.OpenFile();
    EXPECT_EQ(cats.Count(), 0);
    EXPECT_EQ(reports(), 0);
}

// A read that fails part-way (on a record boundary, inside a record, at once, at the end, or
// after two byte-order marks) is reported, keeps what was read, and no save ever writes the short catalogue
// over the file.
TEST_F(Catalogues, AFailedReadIsReportedAndTheCatalogueIsNeverSavedOverItsFile)
{
    // One song record: three texts, three empty fields and the empty notes closed by the pair.
    const QByteArray record("Song\x04" "Artist\x04" "3:00\x04\x04\x04\x04\x04\x04");
    const QByteArray bom("\xEF\xBB\xBF");
    // Failing after 1000 records' bytes keeps 1000 songs; failing 5 bytes into record 1001 also
    // keeps 1000, so a part record is dropped; failing after the whole text still reports but
    // keeps all 3.
    struct Case {
        const char* name;
        QByteArray file;
        qsizetype goodBytes; // read before the failure
        int count;           // songs held after the load
    } cases[] = {
        {"on a record boundary", record.repeated(3000) + "\r\n", 1000 * record.size(), 1000},
        {"inside a record", record.repeated(3000) + "\r\n", 1000 * record.size() + 5, 1000},
        {"at the first read", record.repeated(3) + "\r\n", 0, 0},
        {"after the whole text", record.repeated(3) + "\r\n", record.size() * 3 + 2, 3},
        {"after two marks", bom + bom + record.repeated(3) + "\r\n", 20, 0},
    };
    const QString path = programFile("MP3.mpd");
    for (const Case& c : cases) {
        prompt.asked.clear();
        writeAll(path, c.file);
        qsizetype at = 0;
        // The hook hands out bytes of the real file until goodBytes have been given, capping each
        // read so it can stop exactly there, then fails with EIO on every later call.
        RecordFile::setFileReadHook([&](QFile& file, char* buffer, qsizetype max) -> qsizetype {
            if (at >= c.goodBytes) {
                errno = EIO;
                return -1;
            }
            const qint64 n = file.read(buffer, std::min(max, c.goodBytes - at));
            at += n;
            return n;
        });
        colMp3 songs;
        songs.setFileName(path);
        // A failed read is reported, yet OpenFile still returns true and keeps the records parsed
        // before it.
        EXPECT_TRUE(songs.OpenFile());
        RecordFile::setFileReadHook({});
        EXPECT_EQ(songs.Count(), c.count) << c.name;
        ASSERT_EQ(reports(), 1) << c.name;
        EXPECT_TRUE(log().contains("Module Name : colMP3\r\nProcedure   : OpenFile\r\nError number: 75\r\n")) << c.name;
        EXPECT_TRUE(prompt.asked.back().text.contains(QStringLiteral("could not be read to its end"))) << c.name;

        // Every save is refused and reported, however often it is tried; the file stays whole.
        songs.Add("New", "", "", "", "", "", "");
        songs.SaveFile();
        songs.SaveFile();
        EXPECT_EQ(readAll(path), c.file) << c.name;
        // Three reports in all: the failed read and each of the two refused saves; the file stays
        // exactly as written.
        EXPECT_EQ(reports(), 3) << c.name;
        EXPECT_TRUE(prompt.asked.back().text.contains(QStringLiteral("was not read whole, so it was not saved")))
            << c.name;
        EXPECT_TRUE(log().contains("Module Name : colMP3\r\nProcedure   : SaveFile\r\nError number: 75\r\n")) << c.name;
    }

    // The other stores refuse as well; a store read whole saves as before.
    writeAll(programFile("playlist.mpd"), "P\x04" "1\x04" "S\x04\x04\x04\x04\x04\x04\r\n");
    // A hook that fails the first read of the playlist file, so nothing loads and the save that
    // follows must leave the file alone.
    RecordFile::setFileReadHook([](QFile&, char*, qsizetype) -> qsizetype { return -1; });
    colPlaylist lists;
    lists.setFileName(programFile("playlist.mpd"));
    lists.OpenFile();
    RecordFile::setFileReadHook({});
    lists.SaveFile();
    EXPECT_EQ(readAll(programFile("playlist.mpd")), "P\x04" "1\x04" "S\x04\x04\x04\x04\x04\x04\r\n");
    colPlaylist whole;
    whole.setFileName(programFile("playlist.mpd"));
    whole.OpenFile();
    whole.Add("Q", 1, "T", "", "", "", "");
    // Cleared so only the save of the store read whole is counted.
    prompt.asked.clear();
    whole.SaveFile();
    EXPECT_EQ(reports(), 0);
    EXPECT_EQ(whole.Count(), 2);
}

TEST_F(Catalogues, MissingFileIsReportedAndLeavesTheCatalogue)
{
    colCD cds;
    cds.setFileName(programFile("cd.mpd"));
    // A record added before OpenFile: the missing file is reported once and the catalogue keeps
    // what it held.
    cds.Add("x", "", "", "", "", "", "", "", "");
    EXPECT_TRUE(cds.OpenFile());
    EXPECT_EQ(cds.Count(), 1);
    ASSERT_EQ(reports(), 1);
    EXPECT_TRUE(log().contains("Module Name : colCD\r\nProcedure   : OpenFile\r\nError number: 53\r\n"));
}

TEST_F(Catalogues, GarbageLoadsWhatParsesAndReportsOnce)
{
    // Each malformed file loads the records that parse before the damage and is reported once.
    // Text with no separators gives none, and a cut-short last record is dropped. Junk after two
    // full records keeps both, and a lone separator gives none.
    struct Case {
        const char* name;
        QByteArray bytes;
        int count;
    } cases[] = {
        {"text without separators", "just some text\r\n", 0},
        {"truncated last record", "A\x04\x04\x04\x04\x04\x04\x04\x04" "B\x04" "b\x04\x04", 1},
        {"junk after records", "A\x04\x04\x04\x04\x04\x04\x04\x04" "B\x04\x04\x04\x04\x04\x04\x04\x04junk\r\n", 2},
        {"lone separator at the end", "AB\x04", 0},
    };
    for (const Case& c : cases) {
        prompt.asked.clear();
        writeAll(programFile("MP3.mpd"), c.bytes);
        colMp3 songs;
        songs.setFileName(programFile("MP3.mpd"));
        EXPECT_TRUE(songs.OpenFile());
        EXPECT_EQ(songs.Count(), c.count) << c.name;
        EXPECT_EQ(reports(), 1) << c.name;
    }
    EXPECT_TRUE(log().contains("Module Name : colMp3\r\nProcedure   : OpenFile\r\nError number: 5\r\n"));

    // A category file of one byte is parsed (it is not empty) and reported once.
    prompt.asked.clear();
    // One byte is not an empty file, so it goes on to parsing and the report names the
    // ParseFileText procedure.
    writeAll(programFile("category.mpd"), "x");
    colCategory cats;
    cats.setFileName(programFile("category.mpd"));
    cats.OpenFile();
    EXPECT_EQ(cats.Count(), 0);
    EXPECT_EQ(reports(), 1);
    EXPECT_TRUE(log().contains("Module Name : colCategory\r\nProcedure   : ParseFileText\r\n"));

    // Random bytes with many separators: the load ends and reports at most once.
    QByteArray noise(64 * 1024, '\0');
    QRandomGenerator rng(7);
    for (char& b : noise)
        b = char(rng.bounded(8) == 0 ? 4 : rng.bounded(256));
    writeAll(programFile("cd.mpd"), noise);
    prompt.asked.clear();
    colCD cds;
    cds.setFileName(programFile("cd.mpd"));
    EXPECT_TRUE(cds.OpenFile());
    EXPECT_GT(cds.Count(), 0);
    EXPECT_LE(reports(), 1);
}

TEST_F(Catalogues, BadItemNumberIsReportedAndTakesThePreviousOne)
{
    // The item number field holds "x" in the first record, which is not a number, and 40000 in the
    // third, which is outside 16 bits. Each bad value is reported and takes the item number of the
    // record before. The first record has none before it, so it gets 0.
    writeAll(programFile("playlist.mpd"), QByteArray("P\x04x\x04" "a\x04\x04\x04\x04\x04\x04"
                                                     "P\x04" "7\x04" "b\x04\x04\x04\x04\x04\x04"
                                                     "P\x04" "40000\x04" "c\x04\x04\x04\x04\x04\x04\r\n"));
    colPlaylist lists;
    lists.setFileName(programFile("playlist.mpd"));
    lists.OpenFile();
    ASSERT_EQ(lists.Count(), 3);
    EXPECT_EQ(lists.Item(1)->ItemNumber(), 0);
    EXPECT_EQ(lists.Item(2)->ItemNumber(), 7);
    EXPECT_EQ(lists.Item(3)->ItemNumber(), 7);
    EXPECT_EQ(lists.Item(3)->MP3Title(), "c");
    EXPECT_EQ(reports(), 2);
    EXPECT_TRUE(log().contains("Module Name : colPlaylist\r\nProcedure   : OpenFile\r\nError number: 13\r\n"));
    EXPECT_TRUE(log().contains("Error number: 6\r\n"));
}

TEST_F(Catalogues, ShippedCategoryListHoldsTheGenres)
{
    // The shipped category list is copied into the program folder and opened by bare name.
    copyShipped("category.mpd");
    colCategory cats;
    cats.setFileName(QStringLiteral("category.mpd"));
    cats.OpenFile();
    ASSERT_EQ(cats.Count(), 148);
    // Category numbers run from 0 in file order, so place i holds i - 1, 0 through 147.
    for (int i = 1; i <= cats.Count(); ++i)
        EXPECT_EQ(cats.Item(i)->CategoryNumber(), QString::number(i - 1));
    EXPECT_EQ(cats.Item(1)->Category(), "Blues");
    EXPECT_EQ(cats.Item(18)->Category(), "Rock");
    EXPECT_EQ(cats.Item(148)->Category(), "Synthpop");
    EXPECT_EQ(reports(), 0);
}

// ---- the UTF-8 reader and writer against whole-text decoding and encoding ----

TEST_F(Catalogues, FieldsReadAsTheWholeDecodedTextSplitsThem)
{
    // Byte-order marks at the start of the file and of fields, a 4-byte character,
    // Windows-1252 bytes, a cut-off sequence and an encoded surrogate.
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray inputs[] = {
        bom + "A\x04" + bom + "B\x04\x04\x04\x04\x04\x04\x04",
        bom + bom + "A\x04\x04\x04\x04\x04\x04\x04\x04",
        bom + bom + bom + "A\x04\x04\x04\x04\x04\x04\x04\x04",
        bom + bom + "A\x04\x04\x04\x04\x04\x04" + bom + "\x93q\x94\x04\x04",
        "\xF0\x9F\x8E\xB5 note\x04\xE2\x82\x04\xED\xA0\x80\x04\x04\x04\x04\x04last\x04one\x04\x04\r\n",
    };
    for (const QByteArray& bytes : inputs) {
        // Reference: the whole text decoded and split at every separator. A record a..f, "n1",
        // separator, "n2", pair splits into ten parts; mid(0, 6) is a..f, and mid(6, 10 - 8) joins
        // "n1" and "n2" into "n1n2", the two parts at and after the pair left out.
        const QStringList expected = RecordFile::DecodeText(bytes).split(kE);
        writeAll(programFile("MP3.mpd"), bytes);
        colMp3 songs;
        songs.setFileName(programFile("MP3.mpd"));
        songs.OpenFile();
        ASSERT_EQ(songs.Count(), 1) << bytes.toHex().constData();
        const clsMP3& s = *songs.Item(1);
        const QStringList got{s.MP3Title(), s.artist(), s.Length(), s.CDTitle(), s.Category(), s.Cover()};
        EXPECT_EQ(got, expected.mid(0, 6)) << bytes.toHex().constData();
        // The last field runs to the pair of separators; a single one inside it is dropped.
        EXPECT_EQ(s.Notes(), expected.mid(6, expected.size() - 8).join(QString())) << bytes.toHex().constData();
    }
}

TEST_F(Catalogues, SavedBytesAreTheWholeTextInUtf8)
{
    // The two halves of one surrogate pair, used together and each alone at a value's end or
    // start.
    const QString high(QChar(0xD83C)), low(QChar(0xDFB5));
    const QStringList values{QStringLiteral("plain"), QStringLiteral("Ünïcödé €"), high + low + QStringLiteral(" pair"),
                             QStringLiteral("ends high ") + high, low + QStringLiteral(" starts low"),
                             QStringLiteral("\uFEFFmark"), QStringLiteral("line\r\nbreak"), QString()};
    colMp3 songs;
    songs.setFileName(programFile("MP3.mpd"));
    QString whole;
    // Eight rows of seven fields, with row r's field c set to values[(r + c) % 8], so each value
    // lands once in every field position. whole builds the expected text: fields joined by
    // separators, then the pair closing each record.
    for (int r = 0; r < values.size(); ++r) {
        QStringList f;
        for (int c = 0; c < 7; ++c)
            f << values[(r + c) % values.size()];
        songs.Add(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
        whole += f.join(kE) + kE + kE;
    }
    songs.SaveFile();
    // The saved bytes must equal Qt's UTF-8 of the mark, the whole text and CR LF, lone surrogates
    // included; hex strings give a readable difference on failure.
    EXPECT_EQ(readAll(programFile("MP3.mpd")).toHex(' ').toStdString(),
              (QStringLiteral("\uFEFF") + whole + QStringLiteral("\r\n")).toUtf8().toHex(' ').toStdString());
}

// Every length up to past two blocks of eight, with a separator, a two-byte, a three-byte, a
// four-byte character, a lone surrogate or nothing special at every place: the writer gives
// what the whole text gives in UTF-8 (separators left out), in one buffer and in small pieces.
TEST_F(Catalogues, WriterEncodesEveryLengthAndPlaceLikeTheWholeText)
{
    // Nothing special, a separator, two-, three- and four-byte characters in UTF-8 (the last a
    // surrogate pair in QString), and a lone low surrogate.
    const QString specials[] = {QString(), kE, QStringLiteral("é"), QStringLiteral("€"),
                                QString::fromUcs4(U"\U0001F3B5"), QString(QChar(0xDC00))};
    for (const QString& special : specials) {
        for (int length = 0; length <= 20; ++length) {
            for (int at = 0; at <= length; ++at) {
                QString value;
                for (int i = 0; i < length; ++i)
                    value += QChar(u'a' + i % 26);
                // The special text goes at every place from the start to after the last letter.
                value.insert(at, special);
                // The expected output for one field and a record end: the value without separators
                // in UTF-8, the separator pair, and CR LF.
                const QByteArray expected = RecordFile::StripSep(value).toUtf8() + "\x04\x04\r\n";

                // One writer sized from Bound(value) plus one, whose finish returns all its bytes.
                RecordFile::RecordWriter whole(RecordFile::RecordWriter::Bound(value) + 1);
                whole.field(value);
                whole.endRecord();
                QByteArray pieces;
                // A 16-byte writer that hands each piece to the callback; returning true lets it
                // go on, and since every byte went out through pieces its finish returns nothing.
                RecordFile::RecordWriter chunked(16, [&pieces](QByteArrayView piece) {
                    pieces += piece;
                    return true;
                });
                chunked.field(value);
                chunked.endRecord();
                EXPECT_TRUE(chunked.finish().isEmpty());
                const QString where = special.toHtmlEscaped() + QStringLiteral(" at %1 of %2").arg(at).arg(length);
                EXPECT_EQ(whole.finish(), expected) << where.toStdString();
                EXPECT_EQ(pieces, expected) << where.toStdString();
            }
        }
    }
}

// Read in pieces of any size, records that straddle pieces, one record larger than the
// buffer, line ends between pieces and a damaged tail give what the whole text gives.
TEST_F(Catalogues, TextReadInPiecesParsesAsTheWholeText)
{
    // A 100-byte field, longer than every piece size up to 64, so one record spans many pieces.
    const QByteArray big(100, 'x');
    const QByteArray texts[] = {
        "a\x04" "b\x04\x04\x04",
        "a\x04" "b\x04" "c\x04" "d\x04\x04" "e\x04" "f\x04" "g\x04\x04", // a separator inside the last field
        "a\x04" + big + "\x04\x04\x04" "c\x04\xE9t\xC3\xA9\x04\x04\x04\r\n",
        "a\x04" "b\x04" "c\x04\x04\r\n\r\n",
        "a\x04" "b\x04\x04\x04" "c\x04" "d\x04",          // a damaged tail
        "a\x04" "b\x04\x04\x04\r\nc\x04" "d\x04\x04\x04", // a line end inside the text
        "",
    };
    using Records = std::vector<QStringList>;
    // Returns a callback that copies each record's three fields into the given list; f points at
    // the three parsed texts.
    const auto collect = [](Records& into) {
        return [&into](QString* f) { into.push_back({f[0], f[1], f[2]}); };
    };
    for (const QByteArray& text : texts) {
        Records whole;
        // The whole text parsed in one go is the reference for the records, their count and the
        // damaged flag.
        const RecordFile::ParseResult expected = RecordFile::ParseRecords(text, 3, collect(whole));
        for (qsizetype chunk : {1, 2, 3, 7, 16, 64, 1024}) {
            Records pieces;
            qsizetype at = 0;
            const RecordFile::ParseResult got = RecordFile::ParseRecordsFrom(
                [&](char* buffer, qsizetype max) {
                    // The reader gives at most chunk bytes a call and 0 once the text is used up,
                    // so records, separator pairs and CR LF fall across piece boundaries.
                    const qsizetype n = std::min({max, chunk, text.size() - at});
                    std::memcpy(buffer, text.constData() + at, size_t(n));
                    at += n;
                    return n;
                },
                3, collect(pieces), {}, 1024, chunk);
            const std::string where = text.toHex().toStdString() + " in pieces of " + std::to_string(chunk);
            EXPECT_EQ(pieces, whole) << where;
            EXPECT_EQ(got.records, expected.records) << where;
            EXPECT_EQ(got.damaged, expected.damaged) << where;
        }
    }
}

// The texts of a load share blocks: a text changed later, with its neighbours in the block gone
// or still held, reads as the change made on a text of its own, and its neighbours keep theirs
// (under the address sanitizer a write outside the text's own part of the block fails here).
TEST_F(Catalogues, ALoadedTextChangesAloneWhetherItsNeighboursAreGoneOrHeld)
{
    // Enough records for several blocks; every text differs, so none is shared by value.
    QByteArray text;
    // 600 records of three fields; the artist holds é and the notes grow with i % 40, so the texts
    // differ in length and content.
    constexpr int kRecords = 600;
    for (int i = 0; i < kRecords; ++i)
        text += "title " + QByteArray::number(i) + "\x04" "artist \xC3\xA9 " + QByteArray::number(i) + "\x04" "notes " +
                QByteArray(i % 40, 'n') + "\x04\x04\r\n";
    // Each edit writes to a QString's data in its own way: append, prepend, set a character,
    // insert, grow, shrink then squeeze, clear, remove.
    const std::pair<const char*, std::function<void(QString&)>> edits[] = {
        {"append", [](QString& s) { s.append(QStringLiteral(" and more text after it")); }},
        {"prepend", [](QString& s) { s.prepend(QStringLiteral("before ")); }},
        {"set a character", [](QString& s) { s[0] = u'X'; }},
        {"insert in the middle", [](QString& s) { s.insert(s.size() / 2, QStringLiteral("<mid>")); }},
        {"grow", [](QString& s) { s.resize(s.size() + 5000, u'g'); }},
        {"shrink and squeeze", [](QString& s) { s.chop(2); s.squeeze(); }},
        {"clear and refill", [](QString& s) { s.clear(); s += QStringLiteral("new"); }},
        {"remove the start", [](QString& s) { s.remove(0, 3); }},
    };
    // Records whose texts lie at a block's start, in its middle, at its end, and the last one.
    const int picks[] = {0, 1, 150, kRecords / 2, kRecords - 1};
    for (const auto& [name, edit] : edits) {
        for (bool neighboursHeld : {false, true}) {
            std::vector<QStringList> all;
            // Parsed again for every edit and holding mode, so each run starts from fresh texts.
            RecordFile::ParseRecords(text, 3, [&](QString* f) { all.push_back({f[0], f[1], f[2]}); });
            ASSERT_EQ(int(all.size()), kRecords);
            std::vector<QStringList> before;
            for (const QStringList& r : all) {
                QStringList copy;
                for (const QString& t : r)
                    copy << QString(t.constData(), t.size()); // a text of its own
                before.push_back(copy);
            }
            std::vector<QStringList> kept;
            // Copies of the picked records share their texts with all until they are edited.
            for (int i : picks)
                kept.push_back(all[size_t(i)]);
            // Without neighbours held, only the picked copies still hold the loaded texts.
            if (!neighboursHeld)
                all.clear();
            for (size_t k = 0; k < kept.size(); ++k) {
                for (int f = 0; f < 3; ++f) {
                    QString expected = before[size_t(picks[k])][f];
                    // The same edit on the independent copy gives the text the loaded one must
                    // become.
                    edit(expected);
                    edit(kept[k][f]);
                    EXPECT_EQ(kept[k][f], expected) << name << (neighboursHeld ? ", neighbours held" : ", alone");
                }
            }
            // The neighbours, and the picked records' own other holders, read as loaded.
            for (size_t i = 0; i < all.size(); ++i)
                ASSERT_EQ(all[i], before[i]) << name << ": record " << i;
        }
    }
}

// Saving songs untouched writes what saving them after reading their texts writes, a changed
// song is written with its change, and a song taken out of its catalogue still reads right
// after the catalogue is gone.
TEST_F(Catalogues, SongsKeptAsReadSaveAsTheirTexts)
{
    const QByteArray bom("\xEF\xBB\xBF");
    // A plain UTF-8 file, a marked file with a mark starting a field and an LF end, mixed UTF-8
    // and Windows-1252 with a separator inside a last field and no line end, and cut-off or
    // surrogate sequences before a second record.
    const QByteArray files[] = {
        "Blue Sky\x04" "Bj\xC3\xB6rk\x04" "3:25\x04" "Album\x04" "Rock\x04\x04\x04\x04\r\n",
        bom + "A\x04" + bom + "B\x04\x04\x04\x04\x04\x04\x04" "\r\nSecond\x04\x04\x04\x04\x04\x04notes\x04\x04\n",
        "Caf\xC3\xA9\x04" "Cr\xE8me \x80\x04\x04\x04\x04\x04\x04\x04" "Next\x04\x04\x04\x04\x04\x04last\x04one\x04\x04",
        "\xF0\x9F\x8E\xB5 note\x04\xE2\x82\x04\xED\xA0\x80\x04\x04\x04\x04\x04\x04" "ok\x04\x04\x04\x04\x04\x04\x04\x04\r\n",
    };
    const QString path = programFile("MP3.mpd");
    for (const QByteArray& bytes : files) {
        // Each load writes the test bytes again first, so every catalogue starts from the same
        // file whatever the last save wrote.
        const auto load = [&] {
            writeAll(path, bytes);
            auto songs = std::make_unique<colMp3>();
            songs->setFileName(path);
            songs->OpenFile();
            return songs;
        };
        const auto readSong = [](const clsMP3& s) {
            return QStringList{s.MP3Title(), s.artist(), s.Length(), s.CDTitle(), s.Category(), s.Cover(), s.Notes()};
        };
        auto untouched = load();
        // Saved with no field read, giving asRead; reading every text before saving must give the
        // same bytes.
        untouched->SaveFile();
        const QByteArray asRead = readAll(path);
        auto used = load();
        std::vector<QStringList> texts;
        for (const auto& song : *used)
            texts.push_back(readSong(*song));
        used->SaveFile();
        EXPECT_EQ(asRead.toHex(' ').toStdString(), readAll(path).toHex(' ').toStdString()) << bytes.toHex().constData();

        // One file read twice into one catalogue, only the second reading's songs used.
        auto twice = load();
        twice->OpenFile();
        for (int i = int(texts.size()) + 1; i <= twice->Count(); ++i)
            EXPECT_EQ(readSong(*twice->Item(i)), texts[size_t(i) - texts.size() - 1]);
        twice->SaveFile();
        // The file's mark stands once, at its start.
        const QByteArray mark("\xEF\xBB\xBF");
        // The second save writes both readings: asRead without its final CR LF, then asRead again
        // without its leading mark if it had one, so the mark appears only at the start.
        EXPECT_EQ(readAll(path), asRead.chopped(2) + (asRead.startsWith(mark) ? asRead.mid(3) : asRead))
            << bytes.toHex().constData();

        // load() returns a unique_ptr destroyed at the end of this statement, so first holds a
        // song whose catalogue is already gone.
        const colMp3::Ptr first = load()->Item(1); // the song outlives its catalogue
        EXPECT_EQ(readSong(*first), texts.front()) << bytes.toHex().constData();

        auto changed = load();
        const colMp3::Ptr last = changed->Item(changed->Count());
        // One field of the last song changed; after the save the song object still reads with the
        // change, and a reload gives every other song as before.
        last->setArtist(QStringLiteral("Changed"));
        changed->SaveFile();
        texts.back()[1] = QStringLiteral("Changed");
        EXPECT_EQ(readSong(*last), texts.back());
        colMp3 back;
        back.setFileName(path);
        back.OpenFile();
        std::vector<QStringList> backTexts;
        for (const auto& song : back)
            backTexts.push_back(readSong(*song));
        EXPECT_EQ(backTexts, texts) << bytes.toHex().constData();
    }
    EXPECT_EQ(reports(), 0);
}

// ---- finding songs by title ----

TEST_F(Catalogues, TitleKeysAgreeWithComparingIgnoringCase)
{
    // A Deseret capital and small letter, outside the basic plane.
    const QString deseretUpper = QString::fromUcs4(U"\U00010400"), deseretLower = QString::fromUcs4(U"\U00010428");
    // Texts chosen around case folding: sharp s and its capital, Greek sigma forms, the Kelvin
    // sign, dotted and dotless i, titlecase ǅ, a lone high surrogate and the empty string.
    const QStringList texts{QStringLiteral("abc"),     QStringLiteral("ABC"),   QStringLiteral("Straße"),
                            QStringLiteral("STRASSE"), QStringLiteral("ẞ"),     QStringLiteral("ß"),
                            QStringLiteral("ΣΑΣ"),     QStringLiteral("σας"),   QStringLiteral("σαΣ"),
                            QStringLiteral("K"),       QStringLiteral("\u212A"), QStringLiteral("k"),
                            QStringLiteral("İ"),       QStringLiteral("i"),     QStringLiteral("ı"),
                            deseretUpper,              deseretLower,           QString(QChar(0xD801)),
                            QString(),                 QStringLiteral("ǅ"),     QStringLiteral("ǆ")};
    // For every pair, equal keys must mean equal ignoring case by QString::compare, and unequal
    // keys unequal, whatever that comparison decides.
    for (const QString& a : texts)
        for (const QString& b : texts)
            EXPECT_EQ(caseFoldKey(a) == caseFoldKey(b), a.compare(b, Qt::CaseInsensitive) == 0)
                << a.toStdString() << " / " << b.toStdString();
}

TEST_F(Catalogues, SongsByTitleFindTheFirstSongOfATitleIgnoringCase)
{
    const QString deseretUpper = QString::fromUcs4(U"\U00010400"), deseretLower = QString::fromUcs4(U"\U00010428");
    const QStringList texts{QStringLiteral("abc"),  QStringLiteral("ABC"),    QStringLiteral("Straße"),
                            QStringLiteral("ẞ"),    QStringLiteral("ß"),      QStringLiteral("σας"),
                            QStringLiteral("ΣΑΣ"),  QStringLiteral("\u212A"), QStringLiteral("k"),
                            QStringLiteral("İ"),    QStringLiteral("i"),      deseretUpper,
                            deseretLower,           QString(QChar(0xD801)),  QString(),
                            QStringLiteral("ǅ"),    QStringLiteral("ǆ"),      QStringLiteral("Abc ")};
    // The keys compared and hashed in place agree with the keys made.
    for (const QString& a : texts)
        for (const QString& b : texts) {
            // sameCaseFoldKey compares and caseFoldKeyHash hashes in place; both must agree with
            // the keys caseFoldKey builds, and equal keys must hash equal.
            EXPECT_EQ(sameCaseFoldKey(a, b), caseFoldKey(a) == caseFoldKey(b)) << a.toStdString() << " / " << b.toStdString();
            if (caseFoldKey(a) == caseFoldKey(b)) {
                EXPECT_EQ(caseFoldKeyHash(a), caseFoldKeyHash(b)) << a.toStdString() << " / " << b.toStdString();
            }
        }

    // A catalogue of these titles among many others (so that the table's places are shared),
    // each song's artist its place.
    colMp3 songs;
    // 3000 "Song i" before the test titles and 3000 "SONG i" after them, each song's artist its
    // 1-based place, so a lookup that returned a later duplicate shows the wrong place.
    for (int i = 0; i < 3000; ++i)
        songs.Add(QStringLiteral("Song %1").arg(i), QString::number(songs.Count() + 1), "", "", "", "", "");
    for (const QString& t : texts)
        songs.Add(t, QString::number(songs.Count() + 1), "", "", "", "", "");
    for (int i = 0; i < 3000; ++i)
        songs.Add(QStringLiteral("SONG %1").arg(i), QString::number(songs.Count() + 1), "", "", "", "", "");
    // byTitle is built over the catalogue; first is the reference, a scan for the earliest song
    // equal ignoring case.
    const SongsByTitle byTitle(&songs);
    const auto first = [&](const QString& title) {
        for (const auto& s : songs)
            if (s->MP3Title().compare(title, Qt::CaseInsensitive) == 0)
                return s;
        // Cast so both returns of the lambda deduce the same pointer type.
        return static_cast<clsMP3*>(nullptr);
    };
    // "song 17" must find "Song 17" at place 18, not the later "SONG 17"; "Song 3000" and "abc  "
    // (two spaces, while "Abc " has one) match nothing and give null.
    for (const QString& t : texts + QStringList{QStringLiteral("song 17"), QStringLiteral("SoNg 2999"),
                                                QStringLiteral("Song 3000"), QStringLiteral("abc  ")}) {
        const clsMP3* found = byTitle.find(t);
        EXPECT_EQ(found, first(t)) << t.toStdString() << " found " << (found ? found->artist().toStdString() : "none");
    }
    // A null catalogue and an empty one find nothing, even for the empty title.
    EXPECT_EQ(SongsByTitle(nullptr).find(QStringLiteral("abc")), nullptr);
    colMp3 none;
    EXPECT_EQ(SongsByTitle(&none).find(QString()), nullptr);
}
