// The program ended from outside keeps what it kept: a child copy of this test program starts
// the program from Main(), saves a playlist and a skin choice while the disk of its program
// folder is full (both kept) and holds a run's unfinished file; the test makes room and ends it
// by SIGTERM, SIGHUP, SIGINT, SIGTERM and SIGHUP at once (a logout), two SIGINTs at once, the
// session's end (the event loop ends, then the program returns from main), Qt's exit() on a
// lost display and the error box's No. After each, what was kept is on disk and no run file or
// temporary file is left. Where the disk stays full, the end logs each change lost in its own
// words. Last, the end through exit() with the seams made after the end was installed.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <unistd.h>
#include <utility>

#include "app/startup.h"
#include "core/globals.h"
#include "core/instance.h"
#include "diskfaults.h"
#include "fixture.h"
#include "platform/appcontext.h"
#include "platform/atomicfile.h"
#include "platform/errors.h"
#include "platform/forms.h"
#include "platform/programend.h"
#include "platform/services.h"
#include "platform/savefile.h"
#include "platform/signalcleanup.h"
#include "shell/frmskindir.h"

namespace {
const char* const kProgramVar = "QUILLORY_END_PROGRAM";
const char* const kHomeVar = "QUILLORY_END_HOME";
const char* const kFullVar = "QUILLORY_END_FULL"; // while this file is there the disk is full

void say(const QByteArray& line)
{
    const QByteArray out = line + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, out.constData(), size_t(out.size()));
}

bool holds(const QByteArray& bytes, const QByteArray& field) { return bytes.split('\x04').contains(field); }
} // namespace

// The child: the program in the folders it is given, until it is ended from outside.
class ProgramEndChild : public AppFixture {};

TEST_F(ProgramEndChild, RunsUntilEnded)
{
    const QString program = qEnvironmentVariable(kProgramVar);
    if (program.isEmpty())
        GTEST_SKIP() << "runs only as the child of ProgramEndedFromOutside";
    const QString home = qEnvironmentVariable(kHomeVar);
    qputenv("HOME", home.toUtf8());
    AppContext::setCurrent(AppContext(program, home));
    clock.setAutoStep(50); // the splash's wait passes
    setExit(nullptr);      // the real end of the program
    // Without a disk of its own, the full disk is the file-system seam's while the flag is there.
    const QByteArray flag = QFile::encodeName(qEnvironmentVariable(kFullVar));
    if (!flag.isEmpty())
        FullWhileFlagIsThere(flag);

    Main();
    Playlists->Add(QStringLiteral("Kept"), 1, QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("0:01"),
                   QString(), QString());
    Playlists->SaveFile();
    frmSkinDir& skins = Forms::get<frmSkinDir>();
    skins.Label1->setText(QStringLiteral("(No Skin)"));
    skins.Command1_Click();
    // A run's unfinished file, held as a live run holds it.
    SignalCleanup run;
    const QString part = UnfinishedFilePath(DefaultMusicFolder);
    writeAll(part, "part");
    run.add(part);
    say("kept " + KeptSaves().join(u',').toUtf8());

    // "quit": the session manager's end ends the event loop; "exit": Qt leaves by exit(1)
    // when the display is lost; "no": a program error, and the user answers No to its box.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [this] {
        char line[16] = {};
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n > 0 && QByteArray(line).startsWith("exit"))
            std::exit(1);
        if (n > 0 && QByteArray(line).startsWith("quit"))
            QCoreApplication::exit(0);
        if (n > 0 && QByteArray(line).startsWith("no")) {
            prompt.answers = {Mb::No};
            LogError(QStringLiteral("frmMain"), QStringLiteral("Demo"), 5, QStringLiteral("Invalid procedure call"),
                     QStringLiteral("Quillory"));
        }
    });
    QCoreApplication::exec();
    std::exit(0); // as main() returns what exec() gave
}

class ProgramEndedFromOutside : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        disk = std::make_unique<SmallDisk>(programDir(), "24m");
        RecordProperty("disk", disk->mounted() ? "tmpfs" : "file-system seam");
        copyReadyFolder();
    }
    void TearDown() override
    {
        disk.reset();
        AppFixture::TearDown();
    }
    std::unique_ptr<SmallDisk> disk;
};

TEST_F(ProgramEndedFromOutside, WhatWasKeptIsSavedAndNoRunFileIsLeft)
{
    const struct {
        const char* way;
        int sig;            // the signal sent, or 0
        const char* line;   // what the child reads instead
        int then = 0;       // a further signal sent at once after the first (a logout's SIGHUP,
                            // a second Ctrl-C): the orderly end goes on all the same
        bool stillFull = false; // no room is made: the kept saves fail at the end too
    } ways[] = {{"SIGTERM", SIGTERM, ""},
                {"SIGHUP", SIGHUP, ""},
                {"SIGINT", SIGINT, ""},
                {"SIGTERM then SIGHUP at once", SIGTERM, "", SIGHUP},
                {"two SIGINTs at once", SIGINT, "", SIGINT},
                {"the session's end", 0, "quit\n"},
                {"a lost display", 0, "exit\n"},
                {"the error box's No", 0, "no\n"},
                {"SIGTERM, the disk still full", SIGTERM, "", 0, true},
                {"a lost display, the disk still full", 0, "exit\n", 0, true},
                {"the error box's No, the disk still full", 0, "no\n", 0, true}};
    const QString music = homeDir() + QStringLiteral("My Music/");
    const QByteArray lists = readAll(programFile(QStringLiteral("playlist.mpd")));
    const QByteArray skin = readAll(programFile(QStringLiteral("Skins/skinmain.ini")));
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        writeAll(programFile(QStringLiteral("playlist.mpd")), lists);
        writeAll(programFile(QStringLiteral("Skins/skinmain.ini")), skin);
        // The disk is full. Where it stays full, only for the saves (through the file-system
        // seam), so that the error log can still be written.
        const QString filler = programFile(QStringLiteral("filler"));
        const QString flag = homeDir() + QStringLiteral("disk-full");
        const bool seamFull = !disk->mounted() || w.stillFull;
        if (seamFull)
            writeAll(flag, "full");
        else
            disk->fill(filler);
        const QString log = programFile(QStringLiteral("QuilloryError.log"));
        const qint64 logBefore = readAll(log).size();

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kProgramVar), programDir());
        env.insert(QLatin1String(kHomeVar), homeDir());
        env.insert(QLatin1String(kFullVar), seamFull ? flag : QString());
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        child.setProcessEnvironment(env);
        child.setChildProcessModifier([] { ::setpgid(0, 0); });
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ProgramEndChild.*")});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray out;
        while (!out.contains("kept ") && child.state() == QProcess::Running && child.waitForReadyRead(60000))
            out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains("kept The playlists,The skin setting\n"))
            << out.toStdString() << child.readAllStandardError().toStdString();
        EXPECT_EQ(readAll(programFile(QStringLiteral("playlist.mpd"))), lists);

        // Room is made, then the program is ended.
        if (!w.stillFull) {
            QFile::remove(filler);
            QFile::remove(flag);
        }
        if (w.sig != 0) {
            ASSERT_EQ(::kill(pid_t(child.processId()), w.sig), 0);
            if (w.then != 0) {
                ASSERT_EQ(::kill(pid_t(child.processId()), w.then), 0);
            }
        } else {
            child.write(w.line);
        }
        ASSERT_TRUE(child.waitForFinished(60000));
        if (w.sig != 0) {
            // Ended by the first signal it took, as before. Two signals that wait together are
            // taken in the order of their numbers: SIGHUP before SIGTERM.
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
            if (w.then != 0) {
                EXPECT_TRUE(child.exitCode() == w.sig || child.exitCode() == w.then) << child.exitCode();
            } else {
                EXPECT_EQ(child.exitCode(), w.sig);
            }
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            // Qt's exit(1) on a lost display; the session's end and the error box's No end with 0.
            EXPECT_EQ(child.exitCode(), QByteArray(w.line) == "exit\n" ? 1 : 0);
        }

        const QByteArray logged = readAll(log).mid(logBefore);
        if (w.stillFull) {
            QFile::remove(flag);
            EXPECT_EQ(readAll(programFile(QStringLiteral("playlist.mpd"))), lists);
            EXPECT_EQ(readAll(programFile(QStringLiteral("Skins/skinmain.ini"))), skin);
            // Each change is logged twice: as its save failed, and as lost at the end, in the
            // end's own words.
            for (const auto& [what, file] : {std::pair{"The playlists", "playlist.mpd"},
                                              std::pair{"The skin setting", "Skins/skinmain.ini"}}) {
                SCOPED_TRACE(what);
                const QByteArray failed =
                    "Error descr : " + SaveFailureText(QString::fromLatin1(what), AtomicFile::Outcome::DiskFull,
                                                      programFile(QString::fromLatin1(file)))
                                           .toUtf8();
                EXPECT_EQ(logged.count(failed + "\r\n"), 1) << logged.toStdString();
                EXPECT_EQ(logged.count(failed + " As Quillory ended, the changes made since the last save that "
                                                "succeeded are now lost.\r\nError Source: Quillory\r\n" +
                                       QByteArray(40, '=') + "\r\n\r\n"),
                          1)
                    << logged.toStdString();
            }
        } else {
            EXPECT_TRUE(holds(readAll(programFile(QStringLiteral("playlist.mpd"))), "Kept"));
            EXPECT_TRUE(readAll(programFile(QStringLiteral("Skins/skinmain.ini"))).startsWith("(No Skin)\r\n"));
            EXPECT_FALSE(logged.contains("As Quillory ended")) << logged.toStdString();
        }
        QStringList left;
        for (const QString& folder : {music, programDir(), programDir() + QStringLiteral("Skins")})
            left << UnfinishedFilesIn(folder);
        EXPECT_EQ(left, QStringList());
    }
}

namespace {
const char* const kLateVar = "QUILLORY_END_LATE_SEAMS"; // the folder of a child whose seams come late
}

// The child: the program's end is installed first; the file-write seam and the clock are made
// only after it, a save fails and is kept, room is made, and the program leaves by exit(1).
TEST(LateSeamsChild, LeavesByExit)
{
    const QString dir = qEnvironmentVariable(kLateVar);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs only as the child of ProgramEndThroughExit";
    AppContext::setCurrent(AppContext(dir, dir));
    InstallProgramEnd();
    const QByteArray flag = QFile::encodeName(dir + QStringLiteral("/full"));
    FullWhileFlagIsThere(flag);
    (void)Clocks().now();
    EXPECT_FALSE(SaveAndKeep({QStringLiteral("The playlists"), dir + QStringLiteral("/playlist.mpd"),
                              QStringLiteral("modTest"), QStringLiteral("Save")},
                             [](const AtomicFile::Put& put) { put("kept"); }));
    ::unlink(flag.constData());
    std::exit(1);
}

// The end through exit() tries the kept saves while the seams they go through still live,
// also when those were made after the end was installed.
TEST(ProgramEndThroughExit, TriesTheKeptSavesBeforeTheStaticObjectsGo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile flag(dir.filePath(QStringLiteral("full")));
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kLateVar), dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LateSeamsChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 1);
    QFile saved(dir.filePath(QStringLiteral("playlist.mpd")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("kept"));
}
