// Runs ended from outside: a child copy of this test program runs one run (rip and encode,
// WAV to MP3, MP3 to WAV, burn) in a music folder with the real lame and decoder, and says
// when it has reached a point of the run; the test ends it there (SIGTERM to its process
// group as a logout does, SIGKILL to the program and its encoders) and looks at what it left:
// no file under a final name may be cut short. Then the program is started again in the same
// folders: nothing the run left unfinished, and no temporary file of a cut-off save, stays.
// Then the program's own exit (Qt leaves by exit() when the window system's connection is
// lost) removes a live run's unfinished files, once through exit() itself and once with a
// real X server that goes away mid-run. Last, the program started from Main() with a save
// kept, every kind of run going on from its window, ended by a lost display and by SIGTERM.
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mpg123.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/startup.h"
#include "audiofiles.h"
#include "burner/frmburner.h"
#include "cd/frmcd.h"
#include "controls/acd.h"
#include "controls/acdwrite.h"
#include "controls/burnlibburn.h"
#include "imagewriter.h"
#include "controls/mp3listcache.h"
#include "controls/mp3play.h"
#include "controls/wavfileout.h"
#include "convert/frmconvertchoice.h"
#include "convert/frmmp3towav.h"
#include "convert/frmwavtomp3.h"
#include "core/cdaudio.h"
#include "core/driveinfo.h"
#include "core/globals.h"
#include "core/instance.h"
#include "core/playlistname.h"
#include "core/settings.h"
#include "discimage.h"
#include "diskfaults.h"
#include "fakesectors.h"
#include "fixture.h"
#include "jobs/burnjob.h"
#include "jobs/mp3towavjob.h"
#include "jobs/ripencodejob.h"
#include "jobs/wavtomp3job.h"
#include "platform/appcontext.h"
#include "platform/cddrives.h"
#include "platform/freespace.h"
#include "platform/atomicfile.h"
#include "platform/childprocess.h"
#include "platform/forms.h"
#include "platform/programend.h"
#include "platform/savefile.h"
#include "platform/signalcleanup.h"
#include "pseudodrive.h"
#include "pump.h"
#include "shell/frmmain.h"
#include "shell/frmskindir.h"
#include "testdrives.h"

namespace {
const char* const kKindVar = "QUILLORY_RUNKILL_KIND";
const char* const kPointVar = "QUILLORY_RUNKILL_POINT";
const char* const kMusicVar = "QUILLORY_RUNKILL_MUSIC";
const char* const kExitVar = "QUILLORY_RUNKILL_EXIT"; // the child leaves by exit(1) at the point
// The child ends as the program does (platform/programend.h: the signal's end on the window
// thread) and stays at its point on the window thread until the end comes.
const char* const kEndVar = "QUILLORY_RUNKILL_END";
const char* const kProgramVar = "QUILLORY_RUNKILL_PROGRAM"; // the program folder of a child that starts it
constexpr int kTrackFrames = 75 * 6;                   // six seconds a track
constexpr double kSourceSeconds = 6.0;

void say(const QByteArray& line)
{
    const QByteArray out = line + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, out.constData(), size_t(out.size()));
}

// The child reached its point: it says so, or leaves as Qt does when the display is lost.
// Ending as the program does, it stays there, turning the event loop, until the signal's end
// comes.
void reached(const char* point)
{
    static bool said = false; // once: the point's look may come again while the child stays there
    if (said || qEnvironmentVariable(kPointVar) != QLatin1String(point))
        return;
    said = true;
    say(QByteArray("point ") + point);
    if (qgetenv(kExitVar) == "1")
        std::exit(1);
    // As Qt leaves when the display is lost: from the event loop.
    if (qgetenv(kExitVar) == "queued")
        QMetaObject::invokeMethod(qApp, [] { std::exit(1); }, Qt::QueuedConnection);
    if (qgetenv(kEndVar) == "1")
        for (;;)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

// An unfinished file of the run in folder grew past `bytes`.
bool partGrown(const QString& folder, qint64 bytes)
{
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (IsUnfinishedFileName(f.fileName()) && f.size() > bytes)
            return true;
    return false;
}

// Decoded samples a channel of an MP3, the encoder's delay and padding left out.
qint64 mp3Samples(const QString& path)
{
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (!h)
        return -1;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    qint64 samples = -1;
    if (mpg123_open(h, QFile::encodeName(path).constData()) == MPG123_OK) {
        unsigned char buf[16384];
        size_t done = 0;
        long rate = 0;
        int channels = 0, encoding = 0;
        int r = MPG123_OK;
        qint64 bytes = 0;
        while ((r = mpg123_read(h, buf, sizeof buf, &done)) == MPG123_OK || r == MPG123_NEW_FORMAT)
            bytes += qint64(done);
        bytes += qint64(done);
        mpg123_getformat(h, &rate, &channels, &encoding);
        if (r == MPG123_DONE && channels > 0)
            samples = bytes / (2 * channels);
        mpg123_close(h);
    }
    mpg123_delete(h);
    return samples;
}

// A process's stat from its state on (field 3: 'R', 'S', 'T', 'Z', ...); empty once it is gone.
QList<QByteArray> statFrom3(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

// Field (4: the parent, 5: the process group) of a process's stat; -1 when it is gone or a
// zombie.
long statField(pid_t pid, int field)
{
    const QList<QByteArray> fields = statFrom3(pid);
    return fields.size() > field - 3 && fields[0] != "Z" ? fields[field - 3].toLong() : -1;
}

// A process's state (field 3 of its stat); 0 once it is gone.
char statState(pid_t pid)
{
    const QList<QByteArray> fields = statFrom3(pid);
    return fields.isEmpty() || fields[0].isEmpty() ? 0 : fields[0][0];
}

// The processes whose stat field is value, and that still run.
std::vector<pid_t> processesWith(int field, pid_t value)
{
    std::vector<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (number && statField(pid, field) == value)
            found.push_back(pid);
    }
    return found;
}

// Waits until every process of a killed program's group has ended, each by its end (the
// bound only guards against a hang), and reaps those that came to this test. The program is
// reaped before its children are gone, and a child killed between its fork and its encoder's
// start still holds the program's descriptors, the locks of its unfinished files among them,
// until it has ended: a start before then finds those files held.
void awaitGroupGone(pid_t group)
{
    for (pid_t left : processesWith(5, group)) {
        const int fd = int(::syscall(SYS_pidfd_open, left, 0));
        // Held only while it is still of the group: a pid taken again since is not waited for.
        if (fd >= 0 && statField(left, 5) == group) {
            pollfd gone = {fd, POLLIN, 0};
            EXPECT_EQ(::poll(&gone, 1, 30000), 1) << "process " << left << " of the run runs on";
        }
        if (fd >= 0)
            ::close(fd);
        ::waitpid(left, nullptr, WNOHANG);
    }
    EXPECT_EQ(processesWith(5, group), std::vector<pid_t>());
}

// A child process started through another factory that stops itself before its program
// starts: an encoder still at work on a long track, however fast the machine, as it can never
// finish before the test acts. A shell stops itself, then becomes the encoder; what the
// program set up in the child (its parent-death signal) holds across both. It says the
// stopped child's pid, then the point "lame".
struct StoppedAtStart : ChildProcess {
    explicit StoppedAtStart(std::unique_ptr<ChildProcess> p) : inner(std::move(p)) {}
    bool start(const QString& program, const QStringList& args) override
    {
        const std::vector<pid_t> before = processesWith(4, ::getpid());
        const QStringList shellArgs =
            QStringList{QStringLiteral("-c"), QStringLiteral("kill -STOP $$; exec \"$0\" \"$@\""), program} + args;
        if (!inner->start(QStringLiteral("/bin/sh"), shellArgs))
            return false;
        for (pid_t pid : processesWith(4, ::getpid())) {
            if (std::find(before.begin(), before.end(), pid) != before.end())
                continue;
            // Said once it is seen stopped (field 3 of its stat), so the test never races it.
            char state = statState(pid);
            for (; state != 0 && state != 'T' && state != 'Z'; state = statState(pid))
                ::sched_yield();
            if (state == 'T') {
                say("encoder " + QByteArray::number(pid));
                reached("lame");
            }
        }
        return true;
    }
    bool finished() override { return inner->finished(); }
    int exitCode() override { return inner->exitCode(); }
    void kill() override { inner->kill(); }
    bool notifyWhenFinished(std::function<void()> onEnd) override
    {
        return inner->notifyWhenFinished(std::move(onEnd));
    }
    std::unique_ptr<ChildProcess> inner;
};
struct StoppedAtStartFactory : ChildProcessFactory {
    explicit StoppedAtStartFactory(ChildProcessFactory& f) : inner(f) {}
    std::unique_ptr<ChildProcess> create() override { return std::make_unique<StoppedAtStart>(inner.create()); }
    ChildProcessFactory& inner;
};

// The run's music folder, shared by the test and its child.
QString musicOf(const QString& home) { return home + QStringLiteral("My Music/"); }
} // namespace

// The child: one run, in the folder it is given, until it is ended from outside.
class RunKillChild : public AppFixture {};

TEST_F(RunKillChild, RunsUntilEnded)
{
    const QString kind = qEnvironmentVariable(kKindVar);
    if (kind.isEmpty())
        GTEST_SKIP() << "runs only as the child of RunsEndedFromOutside";
    setClock(nullptr); // the real clock and the real end of the program
    setExit(nullptr);
    setChildProcesses(nullptr);
    if (qgetenv(kEndVar) == "1")
        InstallProgramEnd();
    ResetGlobals();
    MusicFolder = qEnvironmentVariable(kMusicVar);
    EncoderMode = QStringLiteral("CBR1");
    SongLibrary = std::make_unique<colMp3>();
    Playlists = std::make_unique<colPlaylist>();
    Categories = std::make_unique<colCategory>();

    if (kind == QLatin1String("marker")) {
        // A playlist's marker save, held once its contents are written, until it is ended.
        AtomicFile::Calls calls;
        calls.syncFile = [](int) {
            reached("save");
            for (;;)
                ::pause();
            return 0;
        };
        AtomicFile::setCalls(calls);
        SavePlaylistMarker(ListMarkerPath(MusicFolder, QStringLiteral("Rock")), QStringLiteral("Test"),
                           QStringLiteral("Save"));
        return;
    }
    QTimer look; // the points that are a file's growth are looked at often
    look.start(2);
    std::unique_ptr<Job> job;
    FakeSectors sectors; // the drive, able to hold a read half done
    ACD reader;
    Mp3Play player;
    ACDWRITE writer;
    ImageWriterSetup image;
    StoppedAtStartFactory stoppedEncoders(ChildProcesses());
    if (qEnvironmentVariable(kPointVar) == QLatin1String("lame"))
        setChildProcesses(&stoppedEncoders);
    if (kind == QLatin1String("rip")) {
        DiscImage::Layout layout;
        for (int i = 0; i < 3; ++i)
            layout.tracks.push_back({DiscImage::tonePcm(kTrackFrames, i + 1), 0, false});
        TestCdDrives::setInjectedImages({DiscImage::write(programDir(), QStringLiteral("disc"), layout)});
        ASSERT_EQ(reader.SelectDrive(1), 0);
        RipPlan plan;
        plan.folder = MusicFolder;
        plan.outputMode = 3;
        for (int t = 1; t <= 3; ++t)
            plan.tracks.push_back({int16_t(t), QString(), QStringLiteral("00:06")});
        if (qEnvironmentVariable(kPointVar) == QLatin1String("read"))
            sectors.holdAtFrame(kTrackFrames / 2); // the first track's read stays half done
        auto rip = std::make_unique<RipEncodeJob>(plan, reader);
        QObject::connect(&reader, &ACD::ActPosition, [&](int32_t pos) {
            if (pos > 0 && partGrown(MusicFolder, 44))
                reached("read");
        });
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (job && !QDir(MusicFolder).entryList({QStringLiteral("*.wav")}, QDir::Files).isEmpty() &&
                partGrown(MusicFolder, 1000))
                reached("encode");
        });
        QObject::connect(rip.get(), &RipEncodeJob::trackDone, [&](int n) {
            if (n == 1)
                reached("done");
        });
        job = std::move(rip);
    } else if (kind == QLatin1String("wavtomp3")) {
        auto encode = std::make_unique<WavToMp3Job>();
        encode->setPlan({MusicFolder, {QStringLiteral("s1.wav"), QStringLiteral("s2.wav")}, QStringLiteral("-b128 ")});
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (partGrown(MusicFolder, 1000))
                reached("encode");
        });
        QObject::connect(encode.get(), &WavToMp3Job::fileStarted, [&](int index) {
            if (index == 1)
                reached("next");
        });
        job = std::move(encode);
    } else if (kind == QLatin1String("mp3towav")) {
        auto decode = std::make_unique<Mp3ToWavJob>(player);
        Mp3ToWavPlan plan;
        plan.folder = MusicFolder;
        plan.items = {{QStringLiteral("m1.mp3"), QStringLiteral("m1.wav")},
                      {QStringLiteral("m2.mp3"), QStringLiteral("m2.wav")}};
        decode->setPlan(plan);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (partGrown(MusicFolder, 100000))
                reached("decode");
        });
        QObject::connect(decode.get(), &Mp3ToWavJob::fileStarted, [&](int index) {
            reached(index == 0 ? "started" : "next");
        });
        // The decoder's thread, about to make the first WAV by its name, tells the window
        // thread and waits there until the file is gone (an end removed it) or the run is
        // stopped (an end that joins the thread first).
        setWavFileOutFactory([run = decode.get()](const QString& path) {
            static std::atomic<bool> first{true};
            if (first.exchange(false) && qEnvironmentVariable(kPointVar) == QLatin1String("open")) {
                QMetaObject::invokeMethod(qApp, [] { reached("open"); }, Qt::QueuedConnection);
                while (QFileInfo::exists(path) && run->abortFlag() != -1)
                    QThread::msleep(1);
            }
            return openRealWavFileOut(path);
        });
        job = std::move(decode);
    } else {
        image.cuePath = homeDir() + QStringLiteral("burned.cue");
        image.name = QStringLiteral("Image Writer");
        EXPECT_TRUE(UseImageWriter(writer, image));
        auto burn = std::make_unique<BurnCdJob>(writer, player);
        BurnPlan plan;
        plan.folder = MusicFolder;
        for (const char* name : {"m1", "m2"})
            plan.tracks.push_back({QString::fromLatin1(name) + QStringLiteral(".mp3"), true,
                                   QString::fromLatin1(name) + QStringLiteral(".wav")});
        burn->setPlan(plan);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (partGrown(MusicFolder, 100000))
                reached("decode");
        });
        QObject::connect(burn.get(), &BurnCdJob::writeDue, burn.get(), [] {
            reached("gate");
            for (;;)
                ::pause();
        });
        job = std::move(burn);
    }
    job->start();
    for (;;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

class RunsEndedFromOutside : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty())
            GTEST_SKIP() << "lame is not installed";
        clock.setAutoStep(50); // the splash's wait of the start again passes
        copyReadyFolder();
    }
    void TearDown() override
    {
        ReleaseInstanceLock();
        AppFixture::TearDown();
    }

    // A fresh music folder with the sources every kind of run takes.
    QString freshMusic()
    {
        const QString music = musicOf(homeDir());
        QDir(music).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(music));
        for (const char* name : {"s1.wav", "s2.wav"})
            EXPECT_TRUE(testaudio::writeWav(music + QLatin1String(name), 44100, 2, kSourceSeconds));
        for (const char* name : {"m1.mp3", "m2.mp3"})
            EXPECT_TRUE(testaudio::makeMp3(music + QLatin1String(name), 44100, 2, kSourceSeconds, 128));
        return music;
    }

    // Starts the child at kind's point; true once it says it is there. With leaveByExit the
    // child ends itself there by exit(1).
    bool startChild(QProcess& child, const QString& kind, const QString& point, bool leaveByExit = false,
                    const QStringList& extraEnv = {}, QByteArray* said = nullptr)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kKindVar), kind);
        env.insert(QLatin1String(kPointVar), point);
        env.insert(QLatin1String(kMusicVar), musicOf(homeDir()));
        env.insert(QLatin1String(kExitVar), leaveByExit ? QStringLiteral("1") : QStringLiteral("0"));
        env.insert(QStringLiteral("TMPDIR"), tmp.path()); // the child's own folders stay in ours
        for (const QString& kv : extraEnv)
            env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        child.setProcessEnvironment(env);
        // Its own process group, as a program started from a desktop: a signal to the group
        // reaches it and its encoders, never this test.
        child.setChildProcessModifier([] { ::setpgid(0, 0); });
        // A child given a program folder starts the program; one without runs the run alone.
        const bool program = std::any_of(extraEnv.begin(), extraEnv.end(), [](const QString& kv) {
            return kv.startsWith(QLatin1String(kProgramVar) + QLatin1Char('='));
        });
        const QString suite = program ? QStringLiteral("ProgramRunChild") : QStringLiteral("RunKillChild");
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + suite + QStringLiteral(".*")});
        if (!child.waitForStarted())
            return false;
        QByteArray out;
        const QByteArray want = "point " + point.toLatin1();
        while (!out.contains(want) && child.state() == QProcess::Running)
            if (child.waitForReadyRead(30000))
                out += child.readAllStandardOutput();
            else
                break;
        if (!out.contains(want))
            ADD_FAILURE() << out.toStdString() << child.readAllStandardError().toStdString();
        if (said)
            *said = out;
        return out.contains(want);
    }

    // Every file under a final name is whole: each WAV and MP3 made holds its source's length.
    void expectOnlyWholeFiles(const QString& music, const QStringList& sources)
    {
        const qint64 expected = qint64(kSourceSeconds * 44100);
        for (const QString& name : QDir(music).entryList(QDir::Files)) {
            if (sources.contains(name))
                continue;
            SCOPED_TRACE(name.toStdString());
            const QString path = music + name;
            if (name.endsWith(QLatin1String(".wav"))) {
                EXPECT_EQ(testaudio::wavInfo(path).frames, expected);
            } else if (name.endsWith(QLatin1String(".mp3"))) {
                EXPECT_NEAR(double(mp3Samples(path)), double(expected), 1152.0);
            } else {
                ADD_FAILURE() << "a file the run should not have left";
            }
        }
    }

    // The program starts again in the same folders, as a user would after the kill; look
    // sees it started.
    void startAgain(const std::function<void()>& look = {})
    {
        Main();
        if (look)
            look();
        Forms::reset();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        CDAudio().UnloadAll();
        ReleaseInstanceLock();
        ResetGlobals();
        SettingsRead::instance().forget();
    }

    QStringList leftovers(const QString& music) const
    {
        return UnfinishedFilesIn(music) + UnfinishedFilesIn(programDir()) + UnfinishedFilesIn(programFile("Skins"));
    }

    // A real X server on a local socket only; returns its display once it accepts connections
    // (it takes a free display number itself and writes it then), or empty.
    static QString startXServer(QProcess& server, const QString& xvfb)
    {
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("640x480x24")});
        if (!server.waitForStarted())
            return {};
        if (!pumpUntil([&] { return server.canReadLine() || server.state() != QProcess::Running; }) ||
            !server.canReadLine()) {
            ADD_FAILURE() << server.readAllStandardError().toStdString();
            return {};
        }
        return QLatin1Char(':') + QString::fromLatin1(server.readLine().trimmed());
    }

    // The pseudo-drive's disc: a new pipe, opened here for reading so that the writer's open
    // finds a reader. What is not drained stays in the pipe, and once it is full the write
    // holds in the middle of its track. Returns the reading end.
    int makeDiscPipe(const QString& disc)
    {
        QFile::remove(disc);
        EXPECT_EQ(::mkfifo(QFile::encodeName(disc).constData(), 0600), 0);
        const int fd = ::open(QFile::encodeName(disc).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        return fd;
    }
};

TEST_F(RunsEndedFromOutside, LeaveNoCutFileUnderAFinalNameAndNothingAfterTheNextStart)
{
    const QStringList sources = {"s1.wav", "s2.wav", "m1.mp3", "m2.mp3"};
    const struct {
        const char* kind;
        const char* point;
    } points[] = {{"rip", "read"},         {"rip", "encode"},       {"rip", "done"},
                  {"wavtomp3", "encode"},  {"wavtomp3", "next"},    {"mp3towav", "decode"},
                  {"mp3towav", "next"},    {"burn", "decode"},      {"burn", "gate"}};
    for (const auto& p : points) {
        for (int sig : {SIGTERM, SIGKILL}) {
            SCOPED_TRACE(std::string(p.kind) + " at " + p.point + ", " + strsignal(sig));
            const QString music = freshMusic();
            QProcess child;
            ASSERT_TRUE(startChild(child, QString::fromLatin1(p.kind), QString::fromLatin1(p.point)));
            // SIGTERM to the group, as a logout does; SIGKILL to the program and its encoders.
            const pid_t group = pid_t(child.processId());
            ASSERT_EQ(::kill(-group, sig), 0);
            ASSERT_TRUE(child.waitForFinished(30000));
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
            awaitGroupGone(group); // the start again comes after all of the run has ended
            expectOnlyWholeFiles(music, sources);
            if (sig == SIGTERM) {
                EXPECT_EQ(leftovers(music), QStringList()) << "the signal's clean-up left them";
            }
            // What a kill in the middle of a save of the catalogues, settings and skin leaves.
            for (const QString& folder : {programDir(), programFile(QStringLiteral("Skins/"))})
                writeAll(UnfinishedFilePath(folder), "cut short");
            startAgain();
            EXPECT_EQ(leftovers(music), QStringList());
            for (const QString& source : sources)
                EXPECT_TRUE(QFileInfo::exists(music + source)) << source.toStdString();
        }
    }
}

// A kill in the middle of a playlist's marker save leaves its temporary file in the music
// folder, and no marker cut short; the next start removes the temporary file.
TEST_F(RunsEndedFromOutside, AKillDuringAMarkerSaveLeavesNothingAfterTheNextStart)
{
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        const QString music = freshMusic();
        writeAll(music + QStringLiteral("Jazz.lst"), "1\r\n");
        QProcess child;
        ASSERT_TRUE(startChild(child, QStringLiteral("marker"), QStringLiteral("save")));
        ASSERT_EQ(::kill(-pid_t(child.processId()), sig), 0);
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(QFileInfo::exists(music + QStringLiteral("Rock.lst")));
        if (sig == SIGKILL) {
            EXPECT_EQ(UnfinishedFilesIn(music).size(), 1);
        }
        startAgain();
        EXPECT_EQ(leftovers(music), QStringList());
        EXPECT_EQ(readAll(music + QStringLiteral("Jazz.lst")), "1\r\n");
    }
}

// A kill -9 of the program alone (not its process group) mid-rip, its encoder still at work:
// the encoder ends with it, no process of the run stays, and the next start removes the
// run's files.
TEST_F(RunsEndedFromOutside, AKillOfTheProgramAloneMidRipLeavesNoEncoderRunning)
{
    const QString music = freshMusic();
    QProcess child;
    QByteArray said;
    ASSERT_TRUE(startChild(child, QStringLiteral("rip"), QStringLiteral("lame"), false, {}, &said));
    const qsizetype at = said.indexOf("encoder ");
    ASSERT_GE(at, 0);
    const pid_t encoder = pid_t(said.mid(at + 8, said.indexOf('\n', at) - at - 8).toInt());
    const int encoderFd = int(::syscall(SYS_pidfd_open, encoder, 0));
    ASSERT_GE(encoderFd, 0);
    const pid_t group = pid_t(child.processId());
    // The program's orphans come to this test, in another process group of the session: so
    // the kernel never ends the stopped encoder itself (as it ends the stopped processes of a
    // group left with no parent in the session), and the test sees how each ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_EQ(::kill(group, SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // Waited for by its end (the bound only guards against a hang).
    pollfd ended = {encoderFd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 30000), 1) << "the encoder runs on after the program";
    ::syscall(SYS_pidfd_send_signal, encoderFd, SIGKILL, nullptr, 0); // a failed test leaves none
    ::close(encoderFd);
    int status = 0;
    EXPECT_EQ(::waitpid(encoder, &status, 0), encoder);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "ended by the program's death";
    awaitGroupGone(group);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_FALSE(leftovers(music).isEmpty()) << "a kill -9 leaves the run's unfinished files";
    startAgain();
    EXPECT_EQ(leftovers(music), QStringList());
    expectOnlyWholeFiles(music, {"s1.wav", "s2.wav", "m1.mp3", "m2.mp3"});
}

// Qt ends the program by exit(1) when the window system's connection is lost: the files of
// the run going on go with it, and what was finished stays whole.
TEST_F(RunsEndedFromOutside, TheProgramsOwnExitMidRipRemovesTheRunsUnfinishedFiles)
{
    for (const char* point : {"read", "encode"}) {
        SCOPED_TRACE(point);
        const QString music = freshMusic();
        QProcess child;
        ASSERT_TRUE(startChild(child, QStringLiteral("rip"), QString::fromLatin1(point), true));
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 1);
        EXPECT_EQ(leftovers(music), QStringList());
        expectOnlyWholeFiles(music, {"s1.wav", "s2.wav", "m1.mp3", "m2.mp3"});
    }
}

// The same with a real X server that goes away in the middle of a run: a rip alone, and the
// program started from Main() converting MP3 to WAV with a change of skin kept.
TEST_F(RunsEndedFromOutside, ALostDisplayMidRunRemovesTheRunsUnfinishedFiles)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const QString skin = programFile(QStringLiteral("Skins/skinmain.ini"));
    const QByteArray skinBefore = readAll(skin);
    for (const bool program : {false, true}) {
        SCOPED_TRACE(program ? "MP3 to WAV in the program" : "a rip alone");
        writeAll(skin, skinBefore);
        const QString music = freshMusic();
        QProcess server;
        const QString display = startXServer(server, xvfb);
        ASSERT_FALSE(display.isEmpty());

        QProcess child;
        QStringList env = {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + display};
        if (program)
            env << QLatin1String(kProgramVar) + QLatin1Char('=') + programDir();
        ASSERT_TRUE(startChild(child, program ? QStringLiteral("mp3towav") : QStringLiteral("rip"),
                               program ? QStringLiteral("decode") : QStringLiteral("encode"), false, env));
        server.terminate();
        ASSERT_TRUE(server.waitForFinished(30000));
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
        EXPECT_EQ(child.exitCode(), 1);
        EXPECT_EQ(leftovers(music), QStringList());
        expectOnlyWholeFiles(music, {"s1.wav", "s2.wav", "m1.mp3", "m2.mp3"});
        if (program) {
            EXPECT_TRUE(readAll(skin).startsWith("(No Skin)\r\n")) << "the kept save was not written";
        }
    }
}

// The decoding of MP3 files into WAVs ended at each moment of its start, by SIGTERM (the
// program's own end of a signal) and by exit(1) as on a lost display: the decoder's thread
// is joined before the run's files go, so none is made again after them.
TEST_F(RunsEndedFromOutside, TheMp3ToWavRunEndedAtEachMomentOfItsStartLeavesNoUnfinishedFile)
{
    const QStringList sources = {"s1.wav", "s2.wav", "m1.mp3", "m2.mp3"};
    const struct {
        const char* point;
        const char* moment;
    } moments[] = {
        {"started", "the first WAV's unfinished file made, the decoder not yet open"},
        {"open", "the decoder's thread about to make that WAV by its name"},
        {"decode", "the WAV being written"},
        {"next", "the first WAV whole, the second's unfinished file made"},
    };
    for (const auto& m : moments) {
        for (const bool byExit : {false, true}) {
            SCOPED_TRACE(std::string(m.moment) + (byExit ? ", exit(1)" : ", SIGTERM"));
            const QString music = freshMusic();
            QProcess child;
            ASSERT_TRUE(startChild(child, QStringLiteral("mp3towav"), QString::fromLatin1(m.point), byExit,
                                   {QLatin1String(kEndVar) + QStringLiteral("=1")}));
            if (!byExit) {
                ASSERT_EQ(::kill(-pid_t(child.processId()), SIGTERM), 0);
            }
            ASSERT_TRUE(child.waitForFinished(30000));
            EXPECT_EQ(child.exitStatus(), byExit ? QProcess::NormalExit : QProcess::CrashExit);
            EXPECT_EQ(child.exitCode(), byExit ? 1 : SIGTERM);
            EXPECT_EQ(leftovers(music), QStringList());
            expectOnlyWholeFiles(music, sources);
        }
    }
}

namespace {
const char* const kDiscVar = "QUILLORY_RUNKILL_DISC"; // the pipe a writer on libburn's file pseudo-drive writes to

// libburn on its file pseudo-drive as the one writer of the drive list: the stand-in drive
// device, whose grab is that of the pseudo-drive on disc.
class PseudoDriveWriter : public PseudoDriveLibburn {
public:
    PseudoDriveWriter(QString device, QString disc) : m_device(std::move(device)), m_disc(std::move(disc))
    {
        dataTracks = true;
    }
    bool scan(std::vector<LibburnDriveInfo>& found) override
    {
        found = {{m_device, m_device, QStringLiteral("Maker"), QStringLiteral("Writer"), true}};
        return true;
    }
    bool grab(const QString&) override { return PseudoDriveLibburn::grab(QStringLiteral("stdio:") + m_disc); }
    // A pipe has no room of its own: that of a blank CD-R.
    qint64 availableBytes(bool simulate) override
    {
        const qint64 room = PseudoDriveLibburn::availableBytes(simulate);
        return room > 0 ? room : qint64(kCdR80Sectors) * 2048;
    }

private:
    const QString m_device;
    const QString m_disc;
};

// The decoder's thread, about to make the first WAV of run, has the window thread say point,
// and waits there until run is stopped.
void holdFirstWav(const LiveRun& run, const char* point)
{
    setWavFileOutFactory([&run, point](const QString& path) {
        static std::atomic<bool> first{true};
        if (first.exchange(false)) {
            QMetaObject::invokeMethod(qApp, [point] { reached(point); }, Qt::QueuedConnection);
            while (run.abortFlag() != -1)
                QThread::msleep(1);
        }
        return openRealWavFileOut(path);
    });
}

ListItem* rowOf(ListView* lv, const QString& text)
{
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        if (lv->topLevelItem(i)->text(0) == text)
            return lv->topLevelItem(i);
    return nullptr;
}
} // namespace

// The child: the program started in the folders it is given, with a change of skin kept (its
// save failed on a full disk, which has room again), and one run started from its window, until
// it is ended from outside: a rip of three tracks into a new playlist (the first made, or the
// second's read half done), one of the converters, a burn held in its preparation or in its
// write (libburn's file pseudo-drive on a pipe the test does not drain), or the song window's
// listing of the music folder.
class ProgramRunChild : public AppFixture {};

TEST_F(ProgramRunChild, RunsUntilEnded)
{
    const QString kind = qEnvironmentVariable(kKindVar);
    if (qEnvironmentVariable(kProgramVar).isEmpty())
        GTEST_SKIP() << "runs only as the child of RunsEndedFromOutside";
    const QString home = qEnvironmentVariable(kMusicVar).chopped(QStringLiteral("My Music/").size());
    qputenv("HOME", home.toUtf8());
    AppContext::setCurrent(AppContext(qEnvironmentVariable(kProgramVar), home));
    clock.setAutoStep(50); // the splash's wait passes
    setExit(nullptr);      // the real end of the program
    setChildProcesses(nullptr);
    ScopedMountTable fixed({{QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1"), false}});
    setFreeBytesProbe([](const QString&) { return qint64(1) << 40; });
    const QString point = qEnvironmentVariable(kPointVar);
    // The drives: a disc of two short tracks about a long one, whose read holds half done at
    // the point "mid"; for a burn, the image writer or the pseudo-drive.
    FakeSectors sectors;
    DiscImage::Layout layout;
    for (const int frames : {150, 450, 150})
        layout.tracks.push_back({DiscImage::tonePcm(frames, frames / 150), 0, false});
    const QString disc = DiscImage::write(tmp.path() + QLatin1Char('/'), QStringLiteral("disc"), layout);
    if (point == QLatin1String("mid"))
        sectors.holdAtFrame(300);
    ImageWriterSetup image;
    image.cuePath = tmp.path() + QStringLiteral("/burned.cue");
    image.name = QStringLiteral("Image Writer");
    const QString writerDrive = home + QStringLiteral("sr7");
    PseudoDriveWriter pseudo(writerDrive, qEnvironmentVariable(kDiscVar));
    if (kind == QLatin1String("burnwrite")) {
        writeAll(writerDrive, {});
        TestCdDrives::setInjectedImages({});
        TestCdDrives::setInjectedDrives({{writerDrive, {}, QStringLiteral("Maker"), QStringLiteral("Writer"), false}});
        setLibburn(&pseudo);
    } else {
        TestCdDrives::setInjectedImages({disc, image.cuePath});
        ImageWriters::setInjected({image});
    }
    StoppedAtStartFactory stoppedEncoders(ChildProcesses());
    if (point == QLatin1String("lame"))
        setChildProcesses(&stoppedEncoders);
    const QByteArray full = QFile::encodeName(home + QStringLiteral("disk-full"));
    FullWhileFlagIsThere(full);

    Main();
    frmMain* main = Forms::find<frmMain>();
    ASSERT_NE(main, nullptr);
    // The change of skin, kept: the disk is full; then it has room again.
    writeAll(QFile::decodeName(full), "full");
    frmSkinDir& skins = Forms::get<frmSkinDir>();
    skins.Label1->setText(QStringLiteral("(No Skin)"));
    skins.Command1_Click();
    ASSERT_EQ(KeptSaves(), QStringList{"The skin setting"});
    ::unlink(full.constData());
    QCoreApplication::processEvents();

    QTimer look; // the points that are a file's growth are looked at often
    look.start(2);
    if (kind == QLatin1String("rip")) {
        main->picEncoder_Click();
        frmCD* cd = Forms::find<frmCD>();
        ASSERT_TRUE(cd && cd->isVisible());
        prompt.texts = {QStringLiteral("Road Trip")};
        cd->chkAutoCreate->click();
        ASSERT_EQ(AutoPlaylistName, QStringLiteral("Road Trip"));
        for (int r = 0; r < 3; ++r)
            cd->ListView1->topLevelItem(r)->setSelected(true);
        const qsizetype songs = SongLibrary->Count();
        cd->sscmdEncode_Click();
        ASSERT_TRUE(cd->encodeRunning());
        // The first track is made whole and recorded; at "mid" the second's read is half done.
        QObject::connect(&look, &QTimer::timeout, [&, songs] {
            if (SongLibrary->Count() > songs && (point != QLatin1String("mid") || partGrown(MusicFolder, 200 * 2352)))
                reached(point.toLatin1().constData());
        });
    } else if (kind == QLatin1String("wavtomp3") || kind == QLatin1String("mp3towav")) {
        main->picConvert_Click();
        frmConvertChoice* choice = Forms::find<frmConvertChoice>();
        ASSERT_NE(choice, nullptr);
        if (kind == QLatin1String("wavtomp3")) {
            choice->Picture1_Click();
            frmWAVToMP3* toMp3 = Forms::find<frmWAVToMP3>();
            ASSERT_TRUE(toMp3 && toMp3->isVisible() && rowOf(toMp3->ListView2, QStringLiteral("s1.wav")));
            rowOf(toMp3->ListView2, QStringLiteral("s1.wav"))->setSelected(true);
            toMp3->SSConvert_Click();
        } else {
            choice->Picture2_Click();
            frmMP3ToWAV* toWav = Forms::find<frmMP3ToWAV>();
            ASSERT_TRUE(toWav && toWav->isVisible() && rowOf(toWav->ListView2, QStringLiteral("m1")));
            rowOf(toWav->ListView2, QStringLiteral("m1"))->setSelected(true);
            holdFirstWav(*toWav->job, "decode");
            toWav->SSConvert_Click();
        }
        ASSERT_EQ(ConversionRunning, 1);
    } else if (kind == QLatin1String("burnprep") || kind == QLatin1String("burnwrite")) {
        // The write's looks at the drive pause on the real clock, as the pseudo-drive writes.
        if (kind == QLatin1String("burnwrite"))
            setClock(nullptr);
        main->picBurner_Click();
        frmBurner* burner = Forms::find<frmBurner>();
        ASSERT_TRUE(burner && burner->isVisible());
        burner->Check1->setChecked(false); // a real write, not a test run
        burner->Check2->setChecked(false); // nothing to catalogue
        const bool prep = kind == QLatin1String("burnprep");
        ListItem* row = rowOf(burner->ListView1, prep ? QStringLiteral("m1.mp3") : QStringLiteral("s1.wav"));
        ASSERT_NE(row, nullptr);
        burner->ListView1->setCurrentItem(row);
        burner->ListView1_DblClick();
        if (prep)
            holdFirstWav(burner->burnJob->preparation(), "decode");
        else
            QObject::connect(burner->burnJob, &Job::nextTrack, [] { reached("write"); });
        burner->sscmdBurn_Click();
        ASSERT_TRUE(burner->BurnRunning()) << prompt.messageTexts().join(u'|').toStdString();
    } else {
        // The listing reads the songs' files on its threads; the first holds until stopped. The
        // listing turns the event loop once it has run half a second on the real clock.
        setMp3FactsReaderTold([](const QString& path, const std::atomic<bool>* cancel) {
            static std::atomic<bool> first{true};
            if (first.exchange(false)) {
                QMetaObject::invokeMethod(qApp, [] { reached("listing"); }, Qt::QueuedConnection);
                while (!(cancel && cancel->load()))
                    QThread::msleep(1);
            }
            return ReadMp3FileFacts(path, nullptr, cancel);
        });
        setClock(nullptr);
        main->picPlayLists_Click();
        ADD_FAILURE() << "the listing ended before the program";
    }
    QCoreApplication::exec();
    std::exit(0); // as main() returns what exec() gave
}

// A rip ended from outside (a logout's SIGTERM, a closed terminal's SIGHUP, a lost display)
// between two tracks or in the middle of one: the tracks it finished are in the song catalogue
// and the rip's playlist after the next start, and the playlist's marker is there.
TEST_F(RunsEndedFromOutside, ARipEndedFromOutsideKeepsTheRecordsOfTheTracksItFinished)
{
    const struct {
        const char* point;
        const char* moment;
    } points[] = {{"done", "between tracks"}, {"mid", "in the middle of the second track's read"}};
    const struct {
        const char* way;
        int sig; // 0: exit(1) as on a lost display
    } ways[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"a lost display", 0}};
    const QByteArray songs = readAll(programFile(QStringLiteral("MP3.mpd")));
    const QByteArray lists = readAll(programFile(QStringLiteral("playlist.mpd")));
    const QByteArray skin = readAll(programFile(QStringLiteral("Skins/skinmain.ini")));
    for (const auto& p : points) {
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(p.moment) + ", " + w.way);
            writeAll(programFile(QStringLiteral("MP3.mpd")), songs);
            writeAll(programFile(QStringLiteral("playlist.mpd")), lists);
            writeAll(programFile(QStringLiteral("Skins/skinmain.ini")), skin); // the child keeps a change of it
            const QString music = musicOf(homeDir());
            QDir(music).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(music));
            QProcess child;
            ASSERT_TRUE(startChild(child, QStringLiteral("rip"), QString::fromLatin1(p.point), w.sig == 0,
                                   {QLatin1String(kProgramVar) + QLatin1Char('=') + programDir()}));
            if (w.sig != 0) {
                ASSERT_EQ(::kill(-pid_t(child.processId()), w.sig), 0);
            }
            ASSERT_TRUE(child.waitForFinished(30000));
            EXPECT_EQ(child.exitCode(), w.sig != 0 ? w.sig : 1);
            EXPECT_EQ(leftovers(music), QStringList());
            EXPECT_TRUE(QFileInfo::exists(music + QStringLiteral("Track No. 1.mp3")));
            EXPECT_TRUE(QFileInfo::exists(music + QStringLiteral("Road Trip.lst")));

            startAgain([&] {
                QStringList titles;
                for (const auto& s : *SongLibrary)
                    titles << s->MP3Title();
                EXPECT_TRUE(titles.contains(QStringLiteral("Track No. 1"))) << titles.join(u'|').toStdString();
                // Each song made whole has its record, and only those.
                for (const QString& title : titles) {
                    if (title.startsWith(QStringLiteral("Track No. "))) {
                        EXPECT_TRUE(QFileInfo::exists(music + title + QStringLiteral(".mp3"))) << title.toStdString();
                    }
                }
                QStringList listed;
                for (const auto& e : *Playlists)
                    if (e->PlaylistName() == QStringLiteral("Road Trip"))
                        listed << e->MP3Title();
                EXPECT_TRUE(listed.contains(QStringLiteral("Track No. 1"))) << listed.join(u'|').toStdString();
            });
        }
    }
}

// The program started from Main(), a change of skin kept while the disk was full (it has room
// again), and one run going on from its window, ended from outside as a user's desktop ends it:
// Qt's exit(1) from the event loop when the display is lost, and a logout's SIGTERM. Every row
// ends with the end's own code and no crash, the kept save written, and after the next start
// no unfinished file is left.
TEST_F(RunsEndedFromOutside, EveryRunEndedFromOutsideEndsAsItsEndAndWritesWhatWasKept)
{
    const struct {
        const char* kind;
        const char* point;
        const char* run;
    } runs[] = {
        {"mp3towav", "decode", "MP3 to WAV, the WAV being made"},
        {"wavtomp3", "lame", "WAV to MP3, the encoder started"},
        {"burnprep", "decode", "the burn's preparation, its WAV being made"},
        {"burnwrite", "write", "the burn's write, in the middle of the track"},
        {"rip", "mid", "a rip, the first track made and the second's read half done"},
        {"listing", "listing", "the song window's listing of the music folder"},
    };
    const QStringList sources = {"s1.wav", "s2.wav", "m1.mp3", "m2.mp3"};
    const QString skin = programFile(QStringLiteral("Skins/skinmain.ini"));
    const QByteArray skinBefore = readAll(skin);
    const QByteArray songs = readAll(programFile(QStringLiteral("MP3.mpd")));
    const QByteArray lists = readAll(programFile(QStringLiteral("playlist.mpd")));
    for (const auto& r : runs) {
        for (const bool lostDisplay : {true, false}) {
            SCOPED_TRACE(std::string(r.run) + (lostDisplay ? ", the display lost" : ", SIGTERM"));
            writeAll(skin, skinBefore);
            writeAll(programFile(QStringLiteral("MP3.mpd")), songs);
            writeAll(programFile(QStringLiteral("playlist.mpd")), lists);
            const QString music = freshMusic();
            // The pseudo-drive's disc: a pipe drained only once the program is being ended, so
            // that the write stays in the middle of its track until then.
            const QString disc = homeDir() + QStringLiteral("disc");
            const int discFd = std::string(r.kind) == "burnwrite" ? makeDiscPipe(disc) : -1;
            if (std::string(r.kind) == "burnwrite") {
                ASSERT_GE(discFd, 0);
            }
            QProcess child;
            QStringList env = {QLatin1String(kProgramVar) + QLatin1Char('=') + programDir(),
                               QLatin1String(kDiscVar) + QLatin1Char('=') + disc};
            if (lostDisplay)
                env << QLatin1String(kExitVar) + QStringLiteral("=queued");
            const bool started =
                startChild(child, QString::fromLatin1(r.kind), QString::fromLatin1(r.point), false, env);
            const pid_t group = pid_t(child.processId());
            if (started && !lostDisplay) {
                EXPECT_EQ(::kill(-group, SIGTERM), 0);
            }
            // The limit only guards against a hang.
            const QDeadlineTimer limit(60000);
            char buf[65536];
            while (!child.waitForFinished(10) && !limit.hasExpired())
                while (discFd >= 0 && ::read(discFd, buf, sizeof buf) > 0) {
                }
            if (discFd >= 0)
                ::close(discFd);
            ASSERT_EQ(child.state(), QProcess::NotRunning) << "the program did not end";
            ASSERT_TRUE(started);
            const QByteArray errors = child.readAllStandardError();
            if (lostDisplay) {
                EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << errors.toStdString();
                EXPECT_EQ(child.exitCode(), 1) << errors.toStdString();
            } else {
                EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << errors.toStdString();
                EXPECT_EQ(child.exitCode(), SIGTERM) << errors.toStdString();
            }
            awaitGroupGone(group);
            EXPECT_TRUE(readAll(skin).startsWith("(No Skin)\r\n")) << "the kept save was not written";
            expectOnlyWholeFiles(music, sources + QStringList{"Road Trip.lst", "Track No. 1.mp3"});
            startAgain();
            EXPECT_EQ(leftovers(music), QStringList());
            for (const QString& source : sources)
                EXPECT_TRUE(QFileInfo::exists(music + source)) << source.toStdString();
        }
    }
}

// The program started from Main() with a change of skin kept, writing a disc on libburn's
// pseudo-drive, whose disc is a pipe nobody drains: like a slow drive's stop, the write's end
// waits for a drive that does not get idle. A logout's SIGTERM, or the display lost (a real X
// server gone, else Qt's exit(1) from the event loop), is followed by a session manager's
// SIGKILL once the kept save is on disk, 5 s later at the latest: the end tried the kept
// save before it waited for the drive, and it was still waiting when it was killed.
TEST_F(RunsEndedFromOutside, AKillWhileTheEndWaitsForTheDriveFindsTheKeptSaveWritten)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString skin = programFile(QStringLiteral("Skins/skinmain.ini"));
    const QByteArray skinBefore = readAll(skin);
    for (const bool lostDisplay : {false, true}) {
        SCOPED_TRACE(lostDisplay ? (xvfb.isEmpty() ? "the display lost (exit(1))" : "the X server gone") : "SIGTERM");
        writeAll(skin, skinBefore);
        const QString music = freshMusic();
        const QString disc = homeDir() + QStringLiteral("disc");
        const int discFd = makeDiscPipe(disc);
        ASSERT_GE(discFd, 0);
        QProcess server;
        QStringList env = {QLatin1String(kProgramVar) + QLatin1Char('=') + programDir(),
                           QLatin1String(kDiscVar) + QLatin1Char('=') + disc};
        if (lostDisplay && !xvfb.isEmpty()) {
            const QString display = startXServer(server, xvfb);
            ASSERT_FALSE(display.isEmpty());
            env << QStringLiteral("QT_QPA_PLATFORM=xcb") << QStringLiteral("DISPLAY=") + display;
        } else if (lostDisplay) {
            env << QLatin1String(kExitVar) + QStringLiteral("=queued");
        }
        QProcess child;
        const bool started = startChild(child, QStringLiteral("burnwrite"), QStringLiteral("write"), false, env);
        const pid_t group = pid_t(child.processId());
        if (started && !lostDisplay) {
            EXPECT_EQ(::kill(-group, SIGTERM), 0);
        }
        if (started && server.state() == QProcess::Running) {
            server.terminate();
            EXPECT_TRUE(server.waitForFinished(30000));
        }
        const QDeadlineTimer killAt(5000);
        while (!readAll(skin).startsWith("(No Skin)\r\n") && !killAt.hasExpired() &&
               child.state() == QProcess::Running)
            child.waitForFinished(10);
        EXPECT_EQ(child.state(), QProcess::Running) << "the end did not wait for the drive";
        if (child.state() == QProcess::Running) {
            EXPECT_EQ(::kill(-group, SIGKILL), 0);
        }
        ASSERT_TRUE(child.waitForFinished(30000));
        ::close(discFd);
        ASSERT_TRUE(started);
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(child.exitCode(), SIGKILL);
        awaitGroupGone(group);
        EXPECT_TRUE(readAll(skin).startsWith("(No Skin)\r\n")) << "the kept save was not written";
        startAgain();
        EXPECT_EQ(leftovers(music), QStringList());
    }
}
