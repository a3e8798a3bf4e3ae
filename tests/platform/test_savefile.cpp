// Saving a file and telling: a failed save is told in plain words naming what and why, the
// file stays whole, and a kept save is written by the next save that succeeds or at the end.
#include <QDir>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>

#include "diskfaults.h"
#include "fixture.h"
#include "platform/savefile.h"

namespace {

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
    QString folder() const { return homeDir() + QStringLiteral("data"); }
    QString file(const char* name) const { return folder() + u'/' + QString::fromLatin1(name); }
    static QString shown(const QString& path) { return QDir::toNativeSeparators(path); }
    QStringList messages() const { return prompt.messageTexts(); }
    // Every question asked was a plain message: no program-error box, no question.
    void expectPlainOnly() const
    {
        for (const PromptRecord& r : prompt.asked) {
            EXPECT_EQ(r.title, QStringLiteral("Quillory")) << r.text.toStdString();
            EXPECT_EQ(Mb::buttonsOf(r.style), Mb::OKOnly);
        }
        EXPECT_EQ(exitSeam.calls, 0);
    }
    SaveTarget target(const char* what, const QString& path) const
    {
        return {QString::fromLatin1(what), path, QStringLiteral("Test"), QStringLiteral("Save")};
    }
};

} // namespace

TEST_F(SaveFileTest, AFailedSaveIsToldInPlainWordsAndTheFileStaysWhole)
{
    struct Case {
        const char* cause;
        std::function<QString()> arrange;          // the path saved; the fault is then in place
        QString why;                                    // after "The settings could not be saved: "
        int number;                                     // in the error log
    };
    std::unique_ptr<ScopedDiskFault> fault;
    AtomicFile::Calls ioError;
    ioError.write = [](int, const char*, long) {
        errno = EIO;
        return -1L;
    };
    const Case cases[] = {
        {"full disk",
         [&] {
             fault = std::make_unique<ScopedDiskFault>(DiskFault::Full, folder());
             return file("a.ini");
         },
         QStringLiteral("the disk is full."), 61},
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
             QDir().mkpath(file("dir.ini")); // a folder stands where the file goes
             return file("dir.ini");
         },
         QStringLiteral("the file \"%1\" could not be replaced.").arg(shown(file("dir.ini"))), 75},
        {"failing disk",
         [&] {
             AtomicFile::setCalls(ioError);
             return file("a.ini");
         },
         QStringLiteral("the disk could not be written to."), 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        writeAll(file("a.ini"), "old\r\n");
        prompt.asked.clear();
        const QString path = c.arrange();

        EXPECT_FALSE(SaveAndTell(target("The settings", path), "new\r\n"));
        fault.reset();
        AtomicFile::setCalls({});
        EXPECT_EQ(messages(), QStringList{"The settings could not be saved: " + c.why});
        expectPlainOnly();
        EXPECT_EQ(readAll(file("a.ini")), "old\r\n");
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
        EXPECT_TRUE(KeptSaves().isEmpty()); // a settings file is not kept
        const QString log = QString::fromUtf8(readAll(programFile(QStringLiteral("QuilloryError.log"))));
        EXPECT_TRUE(log.endsWith(QStringLiteral("Error number: %1\r\nError descr : The settings could not be saved: ")
                                     .arg(c.number) +
                                 c.why + QStringLiteral("\r\nError Source: Quillory\r\n") + QString(40, u'=') +
                                 QStringLiteral("\r\n\r\n")))
            << log.toStdString();
    }
}

TEST_F(SaveFileTest, AKeptSaveIsWrittenWithTheNextSaveThatSucceeds)
{
    QDir().mkpath(folder());
    writeAll(file("playlist.mpd"), "old\r\n");
    QByteArray held = "one\r\n";
    const SaveContents contents = [&held](const AtomicFile::Put& put) { put(held); };
    for (DiskFault f : {DiskFault::Full, DiskFault::ReadOnlyFolder}) {
        SCOPED_TRACE(faultName(f));
        writeAll(file("other.ini"), "x");
        prompt.asked.clear();
        {
            ScopedDiskFault fault(f, folder());
            EXPECT_FALSE(SaveAndKeep(target("The playlists", file("playlist.mpd")), contents));
            held = "one\r\ntwo\r\n"; // made after the failed save, and failing again: kept once
            EXPECT_FALSE(SaveAndKeep(target("The playlists", file("playlist.mpd")), contents));
            EXPECT_FALSE(SaveAndTell(target("The settings", file("other.ini")), "y"));
        }
        ASSERT_EQ(prompt.asked.size(), 3u);
        EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("The playlists could not be saved: the ")));
        EXPECT_TRUE(messages()[0].endsWith(
            QStringLiteral("\n\nQuillory keeps the changes and saves them with the next save, or as it ends.")));
        expectPlainOnly();
        EXPECT_EQ(KeptSaves(), QStringList{"The playlists"});
        EXPECT_EQ(readAll(file("playlist.mpd")), "old\r\n");

        // Room is made: the next save of any file writes what was kept too, without a word.
        EXPECT_TRUE(SaveAndTell(target("The settings", file("other.ini")), "y"));
        EXPECT_EQ(readAll(file("playlist.mpd")), "one\r\ntwo\r\n");
        EXPECT_TRUE(KeptSaves().isEmpty());
        EXPECT_EQ(prompt.asked.size(), 3u);
        writeAll(file("playlist.mpd"), "old\r\n");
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
    const int owner = 0;
    const int gone = 0;
    ScopedDiskFault fault(DiskFault::Full, folder());
    SaveAndKeep(target("The playlists", file("playlist.mpd")), lists, &owner);
    SaveAndKeep(target("The song catalogue", file("MP3.mpd")), songs, &owner);
    SaveAndKeep(target("The recent list", file("recent.mpd")), songs, &gone);
    DropKeptSaves(&gone); // what it read from is gone: nothing to save
    EXPECT_EQ(KeptSaves(), (QStringList{"The playlists", "The song catalogue"}));
    prompt.asked.clear();

    EXPECT_FALSE(SaveKeptAtEnd());
    EXPECT_EQ(messages(), QStringList{"The playlists could not be saved: the disk is full.\n"
                                      "The song catalogue could not be saved: the disk is full.\n\n"
                                      "The changes made since the last save that succeeded are lost."});
    expectPlainOnly();
    EXPECT_EQ(readAll(file("playlist.mpd")), "old list\r\n");

    fault.restore();
    prompt.asked.clear();
    EXPECT_TRUE(SaveKeptAtEnd());
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(readAll(file("playlist.mpd")), "lists\r\n");
    EXPECT_EQ(readAll(file("MP3.mpd")), "songs\r\n");
    EXPECT_FALSE(QFile::exists(file("recent.mpd")));
    EXPECT_TRUE(KeptSaves().isEmpty());
}
