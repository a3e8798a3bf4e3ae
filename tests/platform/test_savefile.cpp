// Saving a file and telling: a failed save is told in plain words naming what, the file, the
// folder and why, once an action; the file stays whole, and a kept save is written by the next
// save that succeeds or at the end.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "diskfaults.h"
#include "fixture.h"
#include "platform/errors.h"
#include "platform/forms.h"
#include "platform/savefile.h"

namespace {

// Each test begins and ends with no kept saves, so a save kept by one test is never written or
// told in another.
class SaveFileTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ForgetKeptSaves();
    }
    void TearDown() override
    {
        ForgetKeptSaves();
        AppFixture::TearDown();
    }
    // homeDir() and "data" are joined with no separator added, so homeDir() must end in one for
    // this to name a folder inside it.
    QString folder() const { return homeDir() + QStringLiteral("data"); }
    QString file(const char* name) const { return folder() + u'/' + QString::fromLatin1(name); }
    // Paths in the messages use the platform's separators, so expected texts are built through
    // this function.
    static QString shown(const QString& path) { return QDir::toNativeSeparators(path); }
    QStringList messages() const { return prompt.messageTexts(); }
    // Every question asked was a plain message: no program-error box, no question.
    void expectPlainOnly() const
    {
        // Any title other than the program's, or any button set other than OK alone, fails here,
        // and the streamed text names the prompt that differed.
        for (const PromptRecord& r : prompt.asked) {
            EXPECT_EQ(r.title, QStringLiteral("Quillory")) << r.text.toStdString();
            EXPECT_EQ(Mb::buttonsOf(r.style), Mb::OKOnly);
        }
        // No failure may have gone through the exit seam and ended the program.
        EXPECT_EQ(exitSeam.calls, 0);
    }
    SaveTarget target(const char* what, const QString& path) const
    {
        // The last two fields are fixed, so every target in these tests names the same pair.
        return {QString::fromLatin1(what), path, QStringLiteral("Test"), QStringLiteral("Save")};
    }
};

} // namespace

TEST_F(SaveFileTest, AFailedSaveIsToldInPlainWordsNamingTheFolderWhereItFailedAndIsKept)
{
    // Each case arranges one cause of failure. `why` is the tail of the message after the file
    // name, and `number` is the error number the log record must carry.
    struct Case {
        const char* cause;
        std::function<QString()> arrange;          // the path saved; the fault is then in place
        QString why;                                    // after "... could not be saved in the file "a.ini": "
        int number;                                     // in the error log
    };
    std::unique_ptr<ScopedDiskFault> fault;
    AtomicFile::Calls ioError;
    // Every write fails with EIO. This mimics a disk that cannot be written to without any real
    // device.
    ioError.write = [](int, const char*, long) {
        errno = EIO;
        return -1L;
    };
    // A sibling of the data folder. Each round removes it, as it removes the data folder.
    const QString elsewhere = homeDir() + QStringLiteral("elsewhere");
    const Case cases[] = {
        {"full disk",
         [&] {
             fault = std::make_unique<ScopedDiskFault>(DiskFault::Full, folder());
             return file("a.ini");
         },
         QStringLiteral("the disk that holds the folder \"%1\" is full.").arg(shown(folder())), 61},
        {"read-only folder",
         [&] {
             fault = std::make_unique<ScopedDiskFault>(DiskFault::ReadOnlyFolder, folder());
             return file("a.ini");
         },
         QStringLiteral("the folder \"%1\" is read-only.").arg(shown(folder())), 75},
        {"missing folder", [&] { return file("gone/a.ini"); },
         QStringLiteral("the folder \"%1\" does not exist.").arg(shown(file("gone"))), 76},
        {"a file that cannot be replaced",
         [&] {
             // A folder stands at the file's path, so the finished file cannot be moved over it.
             QDir().mkpath(file("dir.ini")); // a folder stands where the file goes
             return file("dir.ini");
         },
         QStringLiteral("the file \"%1\" could not be replaced.").arg(shown(file("dir.ini"))), 75},
        {"a name longer than a file name may be", [&] { return folder() + u'/' + QString(256, u'n'); },
         QStringLiteral("its name is longer than a file name may be (255 bytes)."),
         52},
        {"failing disk",
         [&] {
             AtomicFile::setCalls(ioError);
             return file("a.ini");
         },
         QStringLiteral("the disk that holds the folder \"%1\" could not be written to.").arg(shown(folder())), 75},
        // A file that is a link: the folder named is the one the link leads to.
        {"a link into a read-only folder",
         [&] {
             // a.ini becomes a link to elsewhere/a.ini. The read-only fault is put on elsewhere,
             // not on the data folder, so only the link's target folder can be the one named.
             QDir().mkpath(elsewhere);
             writeAll(elsewhere + QStringLiteral("/a.ini"), "old\r\n");
             QFile::remove(file("a.ini"));
             QFile::link(elsewhere + QStringLiteral("/a.ini"), file("a.ini"));
             fault = std::make_unique<ScopedDiskFault>(DiskFault::ReadOnlyFolder, elsewhere);
             return file("a.ini");
         },
         QStringLiteral("the folder \"%1\" is read-only.").arg(shown(elsewhere)), 75},
        {"a link whose folder is gone",
         [&] {
             // The link's target folder is never made. The case is told with number 76, just like
             // a missing folder.
             QFile::remove(file("a.ini"));
             QFile::link(homeDir() + QStringLiteral("gone/a.ini"), file("a.ini"));
             return file("a.ini");
         },
         QStringLiteral("the folder \"%1\" does not exist.").arg(shown(homeDir() + QStringLiteral("gone"))), 76},
    };
    // Each round starts from a fresh data folder holding a.ini as "old\r\n", with no prompts and
    // no kept saves, so no case leans on another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        QDir(folder()).removeRecursively();
        QDir(elsewhere).removeRecursively();
        QDir().mkpath(folder());
        writeAll(file("a.ini"), "old\r\n");
        prompt.asked.clear();
        ForgetKeptSaves();
        // arrange() runs after the reset because it may remove a.ini, make a link or put a fault
        // in place. The bytes are read from the path it returns.
        const QString path = c.arrange();
        const QByteArray before = readAll(path);

        {
            // The Trap's scope is one action. Failures are told as it ends, so the messages are
            // checked only after the block.
            Trap action(QStringLiteral("Test"), QStringLiteral("Save"));
            EXPECT_FALSE(SaveSettingsFile(target("The settings", path), "new\r\n"));
        }
        // The fault goes before the checks and before the next round, which removes the folder
        // again.
        fault.reset();
        AtomicFile::setCalls({});
        // Only the file name goes in the head of the sentence; the folder appears in `why`. For a
        // full disk this reads: The settings could not be saved in the file "a.ini": the disk that
        // holds the folder "…data" is full.
        const QString sentence = QStringLiteral("The settings could not be saved in the file \"%1\": ")
                                     .arg(QFileInfo(path).fileName()) + c.why;
        // There is a single box: the sentence, a blank line, and then the kept-saves note.
        EXPECT_EQ(messages(), QStringList{sentence + QStringLiteral("\n\n") + KeptSavesNote()});
        expectPlainOnly();
        EXPECT_EQ(readAll(path), before);
        // No unfinished file may be left in the folder where the file would go.
        EXPECT_EQ(UnfinishedFilesIn(QFileInfo(path).path()), QStringList());
        EXPECT_EQ(KeptSaves(), QStringList{"The settings"}); // kept like any other save
        EXPECT_EQ(KeptBytes(path), QByteArray("new\r\n"));
        const QString log = QString::fromUtf8(readAll(programFile(QStringLiteral("QuilloryError.log"))));
        // The log must end with this case's record: the number, then the sentence, then the
        // source, then 40 '=' signs and a blank line, with every line ending in CRLF.
        EXPECT_TRUE(log.endsWith(QStringLiteral("Error number: %1\r\nError descr : ").arg(c.number) + sentence +
                                 QStringLiteral("\r\nError Source: Quillory\r\n") + QString(40, u'=') +
                                 QStringLiteral("\r\n\r\n")))
            << log.toStdString();
    }
}

TEST_F(SaveFileTest, TheFailedSavesOfOneActionAreToldInOneBox)
{
    QDir().mkpath(folder());
    const SaveContents some = [](const AtomicFile::Put& put) { put("x\r\n"); };
    // The full disk makes every save in the folder fail, so each save below adds a failure.
    ScopedDiskFault fault(DiskFault::Full, folder());
    const QString why = QStringLiteral(": the disk that holds the folder \"%1\" is full.").arg(shown(folder()));
    {
        Trap action(QStringLiteral("Test"), QStringLiteral("Edit"));
        SaveAndKeep(target("The song catalogue", file("MP3.mpd")), some);
        {
            // The inner Trap's end tells nothing; its failure joins the outer action's box.
            Trap inner(QStringLiteral("Test"), QStringLiteral("Inner")); // a handler the action calls
            SaveAndKeep(target("The playlists", file("playlist.mpd")), some);
        }
        // Nothing is asked even after the inner Trap ends. Only the outermost Trap tells.
        EXPECT_TRUE(prompt.asked.empty()); // not before the action ends
        SaveAndKeep(target("The playlists", file("playlist.mpd")), some); // the same file again: one line
        SaveSettingsFile(target("The settings", file("a.ini")), "y");
    }
    // The box has one line for each file, in order of first failure and joined with "\n". A blank
    // line and the note come last.
    EXPECT_EQ(messages(), QStringList{"The song catalogue could not be saved in the file \"MP3.mpd\"" + why + "\n" +
                                      "The playlists could not be saved in the file \"playlist.mpd\"" + why + "\n" +
                                      "The settings could not be saved in the file \"a.ini\"" + why + "\n\n" +
                                      KeptSavesNote()});
    expectPlainOnly();

    // A dialog's own button in a nested loop is an action of its own, told as it ends.
    prompt.asked.clear();
    {
        Trap opener(QStringLiteral("Test"), QStringLiteral("OpenDialog"));
        // Inside the nested loop, the OK Trap is an action of its own and tells as it ends. The
        // opener's end adds nothing, as the counts at 183 and 185 show.
        NestedLoopScope dialog;
        {
            Trap ok(QStringLiteral("Test"), QStringLiteral("OK"));
            SaveSettingsFile(target("The settings", file("a.ini")), "z");
        }
        EXPECT_EQ(prompt.asked.size(), 1u);
    }
    EXPECT_EQ(prompt.asked.size(), 1u);

    // A save outside any handler is told from the event loop.
    prompt.asked.clear();
    // With no Trap around it, the failure is not told at once. It is told only once events are
    // processed.
    SaveSettingsFile(target("The settings", file("a.ini")), "w");
    EXPECT_TRUE(prompt.asked.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(prompt.asked.size(), 1u);
}

TEST_F(SaveFileTest, ASettingsFileThatHoldsTheBytesAlreadyIsNotWritten)
{
    QDir().mkpath(folder());
    writeAll(file("a.ini"), "same\r\n");
    const QFileInfo before(file("a.ini"));
    // The stat result is not checked. A zeroed stat gives 0 when the call fails.
    const auto inode = [this] {
        struct stat st {};
        ::stat(QFile::encodeName(file("a.ini")).constData(), &st);
        return st.st_ino;
    };
    const ino_t inodeBefore = inode();
    // The folder is read-only, so any attempt to write would fail. Success below therefore shows
    // that no write was tried.
    ScopedDiskFault fault(DiskFault::ReadOnlyFolder, folder());
    {
        Trap action(QStringLiteral("Test"), QStringLiteral("OK"));
        EXPECT_TRUE(SaveSettingsFile(target("The settings", file("a.ini")), "same\r\n"));
    }
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_TRUE(KeptSaves().isEmpty());
    EXPECT_EQ(QFileInfo(file("a.ini")).lastModified(), before.lastModified());
    // An unchanged inode shows the file was not swapped for a new one.
    EXPECT_EQ(inode(), inodeBefore);

    // A change kept, then taken back: the file holds it already, and the kept save ends.
    {
        Trap action(QStringLiteral("Test"), QStringLiteral("OK"));
        // The first save fails and is kept. The second carries the file's own bytes again, so it
        // succeeds without writing, and the kept save for the file ends.
        EXPECT_FALSE(SaveSettingsFile(target("The settings", file("a.ini")), "new\r\n"));
        EXPECT_TRUE(SaveSettingsFile(target("The settings", file("a.ini")), "same\r\n"));
    }
    EXPECT_TRUE(KeptSaves().isEmpty());
    EXPECT_FALSE(KeptBytes(file("a.ini")));
}

TEST_F(SaveFileTest, AKeptSaveEndsWhenWhatItSavesIsDeleted)
{
    QDir().mkpath(folder());
    ScopedDiskFault fault(DiskFault::Full, folder());
    {
        Trap action(QStringLiteral("Test"), QStringLiteral("Save"));
        SaveSettingsFile(target("The marker", file("Rock.lst")), "1\r\n");
        SaveSettingsFile(target("The other marker", file("Pop.lst")), "1\r\n");
    }
    // Dropping is case-sensitive by default, so "ROCK.LST" does not match "Rock.lst" and both
    // saves stay kept.
    DropKeptSave(file("ROCK.LST"));
    EXPECT_EQ(KeptSaves(), (QStringList{"The marker", "The other marker"})); // the case counts
    DropKeptSave(file("ROCK.LST"), Qt::CaseInsensitive);
    EXPECT_EQ(KeptSaves(), QStringList{"The other marker"});
    // The fault is lifted so the end can write what is still kept. Rock.lst, dropped above, is
    // never made.
    fault.restore();
    prompt.asked.clear();
    EXPECT_TRUE(SaveKeptAtEnd());
    EXPECT_FALSE(QFile::exists(file("Rock.lst")));
    EXPECT_TRUE(QFile::exists(file("Pop.lst")));
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(SaveFileTest, AKeptSaveIsWrittenWithTheNextSaveThatSucceeds)
{
    QDir().mkpath(folder());
    writeAll(file("playlist.mpd"), "old\r\n");
    QByteArray held = "one\r\n";
    // `held` is taken by reference, so each save puts whatever it holds at that moment.
    const SaveContents contents = [&held](const AtomicFile::Put& put) { put(held); };
    for (DiskFault f : {DiskFault::Full, DiskFault::ReadOnlyFolder}) {
        SCOPED_TRACE(faultName(f));
        writeAll(file("other.ini"), "x");
        prompt.asked.clear();
        {
            ScopedDiskFault fault(f, folder());
            Trap action(QStringLiteral("Test"), QStringLiteral("Save"));
            EXPECT_FALSE(SaveAndKeep(target("The playlists", file("playlist.mpd")), contents));
            held = "one\r\ntwo\r\n"; // made after the failed save, and failing again: kept once
            // The second failing save of the same target replaces the kept bytes instead of adding
            // a second kept save. The box names the file once.
            EXPECT_FALSE(SaveAndKeep(target("The playlists", file("playlist.mpd")), contents));
            EXPECT_FALSE(SaveSettingsFile(target("The settings", file("other.ini")), "y"));
        }
        // Three failures in one action give one box. The playlists come first and the note ends
        // it, the note spelled out here in full.
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("The playlists could not be saved in the file ")));
        EXPECT_TRUE(messages()[0].endsWith(
            QStringLiteral("\n\nQuillory keeps the changes and saves them with the next save, or as it ends.")));
        expectPlainOnly();
        EXPECT_EQ(KeptSaves(), (QStringList{"The playlists", "The settings"}));
        EXPECT_EQ(readAll(file("playlist.mpd")), "old\r\n");

        // Room is made: the next save of any file writes what was kept too, without a word.
        EXPECT_TRUE(SaveSettingsFile(target("The settings", file("third.ini")), "z"));
        EXPECT_EQ(readAll(file("playlist.mpd")), "one\r\ntwo\r\n");
        EXPECT_EQ(readAll(file("other.ini")), "y");
        EXPECT_TRUE(KeptSaves().isEmpty());
        QCoreApplication::processEvents();
        EXPECT_EQ(prompt.asked.size(), 1u);
        writeAll(file("playlist.mpd"), "old\r\n");
        QFile::remove(file("third.ini"));
        held = "one\r\n";
    }
}

TEST_F(SaveFileTest, TheEndTriesTheKeptSavesOnceMoreAndTellsWhatStillFails)
{
    QDir().mkpath(folder());
    writeAll(file("playlist.mpd"), "old list\r\n");
    writeAll(file("MP3.mpd"), "old songs\r\n");
    const SaveContents lists = [](const AtomicFile::Put& put) { put("lists\r\n"); };
    const SaveContents songs = [](const AtomicFile::Put& put) { put("songs\r\n"); };
    // The two ints serve only as distinct addresses that mark which saves belong together. Their
    // values do not matter.
    const int owner = 0;
    const int gone = 0;
    ScopedDiskFault fault(DiskFault::Full, folder());
    SaveAndKeep(target("The playlists", file("playlist.mpd")), lists, &owner);
    SaveAndKeep(target("The song catalogue", file("MP3.mpd")), songs, &owner);
    SaveAndKeep(target("The recent list", file("recent.mpd")), songs, &gone);
    // Only the saves marked with &gone are dropped, so recent.mpd is never written.
    DropKeptSaves(&gone); // what it read from is gone: nothing to save
    EXPECT_EQ(KeptSaves(), (QStringList{"The playlists", "The song catalogue"}));
    prompt.asked.clear();

    const QString log = programFile(QStringLiteral("QuilloryError.log"));
    const QByteArray before = readAll(log);
    // The full disk still holds, so the end fails. It tells both files in one box, and that box
    // ends with the loss sentence instead of the kept-saves note.
    EXPECT_FALSE(SaveKeptAtEnd());
    const QString why = QStringLiteral(": the disk that holds the folder \"%1\" is full.").arg(shown(folder()));
    const QString listsFailed = "The playlists could not be saved in the file \"playlist.mpd\"" + why;
    const QString songsFailed = "The song catalogue could not be saved in the file \"MP3.mpd\"" + why;
    EXPECT_EQ(messages(), QStringList{listsFailed + "\n" + songsFailed +
                                      "\n\nThe changes made since the last save that succeeded are lost."});
    expectPlainOnly();
    EXPECT_EQ(readAll(file("playlist.mpd")), "old list\r\n");
    // The end's record says the program ended and the changes are lost; it does not repeat the
    // record of the failure itself. One a file, in the log's own form.
    const QString lost = QStringLiteral(" As Quillory ended, the changes made since the last save that succeeded are "
                                        "now lost.\r\nError Source: Quillory\r\n========================================"
                                        "\r\n\r\n");
    // Only the bytes the end appended are checked. There are two records, each made of the failure
    // sentence followed by the loss sentence, and the song catalogue's record comes last.
    const QByteArray atEnd = readAll(log).mid(before.size());
    EXPECT_EQ(atEnd.count("***** Error event record *****\r\n"), 2);
    EXPECT_TRUE(atEnd.contains(("Error descr : " + listsFailed + lost).toUtf8())) << atEnd.toStdString();
    EXPECT_TRUE(atEnd.contains(("Error descr : " + songsFailed + lost).toUtf8())) << atEnd.toStdString();
    EXPECT_TRUE(atEnd.endsWith(("Error descr : " + songsFailed + lost).toUtf8()));

    // An end tries again after its runs stopped; a failure it logged already is not logged
    // again, and an end nobody watches (a signal, the session's end) shows no box.
    prompt.asked.clear();
    // LogOnly shows no box. Both failures were logged already, so the log does not grow.
    EXPECT_FALSE(SaveKeptAtEnd(EndTells::LogOnly));
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(readAll(log).size(), before.size() + atEnd.size());

    // A later try that writes them (the runs' files went and made room) says so.
    fault.restore();
    prompt.asked.clear();
    // With room made, both kept saves are written, nothing is asked, and one "after all" record is
    // logged for each file.
    EXPECT_TRUE(SaveKeptAtEnd());
    EXPECT_TRUE(prompt.asked.empty());
    const QByteArray afterAll = readAll(log).mid(before.size() + atEnd.size());
    EXPECT_TRUE(afterAll.contains("Error descr : The playlists could be saved in the file \"playlist.mpd\" after all as "
                                  "Quillory ended: the changes are not lost.\r\n"))
        << afterAll.toStdString();
    EXPECT_EQ(afterAll.count("after all as Quillory ended"), 2);
    EXPECT_EQ(readAll(file("playlist.mpd")), "lists\r\n");
    EXPECT_EQ(readAll(file("MP3.mpd")), "songs\r\n");
    EXPECT_FALSE(QFile::exists(file("recent.mpd")));
    EXPECT_TRUE(KeptSaves().isEmpty());
}
