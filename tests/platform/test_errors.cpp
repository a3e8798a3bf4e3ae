/*
 * Tests the error path: LogError appends a CRLF record to the program folder's error log and asks,
 * through the fixture's prompt, whether to continue. A No answer calls the exit seam and throws
 * ProgramEnded. The fixture supplies the queued prompt answers, the clock, the program folder and
 * the exit counter. Ending the program writes the saves kept while the disk was full, stops the
 * live runs, removes their files, then retries saves that failed meanwhile. Trap wraps steps,
 * logging each thrown error and counting failures.
 */
#include "fixture.h"

#include "platform/errors.h"
#include "platform/appcontext.h"
#include "platform/savefile.h"
#include "platform/signalcleanup.h"
#include <QFileInfo>
#include <QLocale>
#include <cerrno>

using ErrorLog = AppFixture;

TEST_F(ErrorLog, TwoErrorsInARowWriteTwoCompleteRecords)
{
    // One answer is queued per LogError call; both are Yes, so the exit seam must stay at zero
    // calls.
    prompt.answers = {Mb::Yes, Mb::Yes};
    LogError(QStringLiteral("modMP3"), QStringLiteral("Main"), 53, QStringLiteral("File not found"),
             QStringLiteral("Quillory"));
    LogError(QStringLiteral("frmPlay"), QStringLiteral("Form_Load"), -2147024809, QStringLiteral("Bad"),
             QStringLiteral("Src"));
    const QByteArray log = readAll(programFile(QStringLiteral("QuilloryError.log")));
    const QList<QByteArray> lines = log.split('\n');
    // Each record is ten CRLF-ended lines, so two records give 20 lines, and splitting on LF
    // leaves an empty 21st piece after the last LF.
    ASSERT_EQ(lines.size(), 21); // 20 lines plus what follows the last LF
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(lines[i].endsWith('\r')) << i;
    // The test expects the fixture's clock to read 12:00:00, formatted in the system locale's
    // short date.
    const QString date = QLocale::system().toString(clock.now().date(), QLocale::ShortFormat) + " 12:00:00";
    const QByteArray first = "***** Error event record *****\r\n"
                             "Event occured at: " + date.toUtf8() + "\r\n"
                             "Program Version: 1.60.0000\r\n"
                             "Module Name : modMP3\r\n"
                             "Procedure   : Main\r\n"
                             "Error number: 53\r\n"
                             "Error descr : File not found\r\n"
                             "Error Source: Quillory\r\n"
                             "========================================\r\n"
                             "\r\n";
    EXPECT_EQ(log.left(first.size()), first);
    // The second record follows the first whole, and a negative error number is written as signed
    // decimal.
    EXPECT_TRUE(log.mid(first.size()).contains("Error number: -2147024809\r\n"));
    EXPECT_TRUE(log.endsWith("========================================\r\n\r\n"));
    EXPECT_EQ(exitSeam.calls, 0);
}

TEST_F(ErrorLog, BoxTextIsExactAndNoEndsTheProgram)
{
    prompt.answers = {Mb::No};
    EXPECT_THROW(LogError(QStringLiteral("frmCD"), QStringLiteral("GetCDID"), 0, QStringLiteral("Desc"),
                          QStringLiteral("Src")),
                 ProgramEnded);
    // Exactly one box is shown, and the No answer has reached the exit seam once before the throw.
    ASSERT_EQ(prompt.asked.size(), 1u);
    const PromptRecord& r = prompt.asked[0];
    EXPECT_EQ(r.title, QStringLiteral("Quillory Error"));
    EXPECT_EQ(r.style, Mb::YesNo | Mb::Exclamation);
    const QString expected = QStringLiteral(
        "Program Error\r\nProgram Version: 1.60.0000\r\nModule Name : frmCD\r\nProcedure    : GetCDID\r\n"
        "Error Source : Src\r\nError Number: 0\r\nError Desc    : Desc\r\n\r\n"
        "Please e-mail above error information\r\nand/or the QuilloryError.log file from\r\n"
        "your Quillory Folder to\r\nsupport@quillory.example\r\n\r\n"
        "You may be able to continue without \r\nproblems or the program may behave  \r\n"
        "erratically, depending on the type of error. \r\n\r\nDo you wish to try to continue?");
    EXPECT_EQ(r.text, expected);
    EXPECT_EQ(exitSeam.calls, 1);
}

// No ends the program as every other end does. The save kept while the disk was full is
// written first, now that it has room: it needs no drive, and a run's stop may wait for one.
// Then the live runs are stopped before their files go; a save a run's end made while its own
// half-made file filled the disk is tried again once that file has gone.
TEST_F(ErrorLog, NoEndsTheProgramAfterTheRunsAndTheKeptSaves)
{
    // The lambdas handed to SetRunsStop and AtomicFile::Calls capture nothing, so everything they
    // read or set is static and reset here before use.
    static QString part;
    static QString lists;
    static QString songs;
    static int stops = 0;
    static bool partThere = false;
    static QByteArray listsAtStop;
    // From the runs' stop on, the disk is full while the run's file is there.
    static bool fullWhilePart = false;
    part = UnfinishedFilePath(programDir());
    lists = programFile(QStringLiteral("playlist.mpd"));
    songs = programFile(QStringLiteral("MP3.mpd"));
    stops = 0;
    fullWhilePart = false;
    // At the runs' stop this records whether the run's file still exists and what the playlist
    // holds. It then makes writes fail while that file exists, so the song save made here is
    // refused as DiskFull.
    SetRunsStop([] {
        ++stops;
        partThere = QFileInfo::exists(part);
        listsAtStop = readAll(lists);
        // The run's owner keeps what the run made.
        fullWhilePart = true;
        EXPECT_EQ(SaveOrKeep({QStringLiteral("The song catalogue"), songs, QStringLiteral("modTest"),
                              QStringLiteral("Save")},
                             [](const AtomicFile::Put& put) { put("songs"); }),
                  AtomicFile::Outcome::DiskFull);
    });
    AtomicFile::Calls full;
    // Every write fails with ENOSPC, so the playlist save is kept for later instead of written.
    full.write = [](int, const char*, long) -> long {
        errno = ENOSPC;
        return -1L;
    };
    AtomicFile::setCalls(full);
    EXPECT_EQ(SaveOrKeep({QStringLiteral("The playlists"), lists, QStringLiteral("modTest"), QStringLiteral("Save")},
                         [](const AtomicFile::Put& put) { put("kept"); }),
              AtomicFile::Outcome::DiskFull);
    AtomicFile::Calls fullByTheRun;
    // Writes fail only while the run's file exists after the stop; otherwise they reach the real
    // file, so the song save succeeds once that file is removed.
    fullByTheRun.write = [](int fd, const char* data, long size) -> long {
        if (fullWhilePart && QFileInfo::exists(part)) {
            errno = ENOSPC;
            return -1L;
        }
        return long(::write(fd, data, size_t(size)));
    };
    AtomicFile::setCalls(fullByTheRun);
    SignalCleanup run;
    writeAll(part, "part");
    // Registering the run's file with SignalCleanup makes ending the program remove it, after the
    // runs' stop.
    ASSERT_TRUE(run.add(part));

    prompt.answers = {Mb::No};
    try {
        LogError(QStringLiteral("frmCD"), QStringLiteral("GetCDID"), 0, QStringLiteral("Desc"), QStringLiteral("Src"));
        ADD_FAILURE() << "the program went on";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.code, 0);
    }
    // The hook and write seam are reset so later tests use the real calls.
    SetRunsStop(nullptr);
    AtomicFile::setCalls({});
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(partThere);
    // Seeing kept here proves the kept save was written before the runs were stopped.
    EXPECT_EQ(listsAtStop, QByteArray("kept")) << "the kept save waited for the runs";
    EXPECT_FALSE(QFileInfo::exists(part));
    EXPECT_EQ(readAll(lists), QByteArray("kept"));
    EXPECT_EQ(readAll(songs), QByteArray("songs"));
    // An empty list means both the kept save and the retried one went through.
    EXPECT_EQ(KeptSaves(), QStringList());
    EXPECT_FALSE(readAll(programFile(QStringLiteral("QuilloryError.log"))).contains("Quillory ended"));
}

TEST_F(ErrorLog, TrapLogsAndGoesOnWithTheNextStep)
{
    prompt.answers = {Mb::Yes};
    Trap trap(QStringLiteral("modMP3"), QStringLiteral("Demo"));
    int ran = 0;
    // The throw makes Trap return false and log one record; it still runs the next step.
    EXPECT_FALSE(trap([&] { throw AppError(Err::FileNotFound, QStringLiteral("File not found")); }));
    EXPECT_TRUE(trap([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(trap.failures(), 1);
    EXPECT_TRUE(readAll(programFile(QStringLiteral("QuilloryError.log"))).contains("Procedure   : Demo\r\n"));
}

TEST_F(ErrorLog, UnwritableLogStillShowsTheBox)
{
    // The program folder points to a path that does not exist, so the log cannot be written, yet
    // the box must still appear.
    AppContext::setCurrent(AppContext(programDir() + QStringLiteral("missing/folder"), homeDir()));
    prompt.answers = {Mb::Yes};
    LogError(QStringLiteral("m"), QStringLiteral("p"), 1, QStringLiteral("d"), QStringLiteral("s"));
    EXPECT_EQ(prompt.asked.size(), 1u);
}
