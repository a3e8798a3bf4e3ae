// The writer over the real libburn, on its "stdio:" file pseudo-drive (no hardware): grab,
// disc check, the refusal of audio tracks off a CD, release, a scan after a grab, a write
// of a WAV's PCM as a data track (the pseudo-drive takes no audio), its abort and its test
// mode, the process's signal handlers left as they were, and a write ended by a signal.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <thread>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "audiofiles.h"
#include "controls/acdwrite_types.h"
#include "controls/burnlibburn.h"
#include "fakelibburn.h"
#include "pseudodrive.h"
#include <libburn/libburn.h>
#include "manualclock.h"
#include "platform/services.h"
#include "platform/signalcleanup.h"

namespace {

class Recorder : public BurnReporter {
public:
    QStringList infos;
    QStringList events; // "Track N", "Fixating"
    std::vector<int> percents;
    // Asked at each of the write's looks at the drive; Abort once it holds.
    std::function<bool(const Recorder&)> abortWhen;
    void actTrack(int track) override { events << QStringLiteral("Track %1").arg(track); }
    void trackPercent(int percent) override { percents.push_back(percent); }
    void info(const QString& text) override { infos << text; }
    bool fixating() override
    {
        if (abortRequested())
            return false;
        events << QStringLiteral("Fixating");
        return true;
    }
    bool abortRequested() const override { return abortWhen && abortWhen(*this); }
};

// A clock that stands still and whose sleeps end at once: the write's looks at the drive
// follow one another without a pause, and no wait of the writer runs out of time while
// the library's threads do their work. No test waits for time to pass.
class NoWaitClock : public ManualClock {
public:
    void sleepUntilMs(qint64) override { std::this_thread::yield(); }
};

// A 44,100 Hz 16-bit stereo WAV of sectors CD sectors whose samples run through every
// 16-bit value; returns its PCM as a CD carries it (little-endian, left then right).
QByteArray writePatternWav(const QString& path, int sectors)
{
    const sf_count_t frames = sf_count_t(sectors) * kCdFramesPerSector;
    std::vector<short> samples(size_t(frames * 2));
    QByteArray pcm;
    pcm.reserve(int(samples.size() * 2));
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto v = static_cast<unsigned short>(i * 7919 + i / 65536);
        samples[i] = static_cast<short>(v);
        pcm.append(static_cast<char>(v & 0xff)).append(static_cast<char>(v >> 8));
    }
    return testaudio::writeCdWav(path, samples) ? pcm : QByteArray();
}

// Every handler 1-31 as the process has it now (without the restorer flag the C library
// adds to every handler it installs).
std::vector<std::pair<void*, int>> signalState()
{
    constexpr int kRestorerFlag = 0x04000000;
    std::vector<std::pair<void*, int>> out;
    for (int sig = 1; sig < 32; ++sig) {
        struct sigaction a {};
        sigaction(sig, nullptr, &a);
        out.emplace_back(reinterpret_cast<void*>(a.sa_handler), a.sa_flags & ~kRestorerFlag);
    }
    return out;
}

class RealLibburnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLibburn(&pseudo);
        ASSERT_TRUE(dir.isValid());
        image = dir.filePath(QStringLiteral("disc.iso"));
        // A handler of our own, which a burn must leave in place.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &m_oldPipe);
    }
    void TearDown() override
    {
        setLibburn(nullptr);
        sigaction(SIGPIPE, &m_oldPipe, nullptr);
    }
    PseudoDriveLibburn pseudo;
    QTemporaryDir dir;
    QString image;

private:
    struct sigaction m_oldPipe {};
};

TEST_F(RealLibburnTest, APseudoDriveIsBlankOnlyWhenAllowedAndAScanAfterItsGrabEnds)
{
    CdWriterPtr w = libburnWriterAt(QStringLiteral("stdio:") + image, QStringLiteral("File"));
    EXPECT_EQ(w->checkDisc(), DiscBlank);
    pseudo.blankIsCdR = false;
    EXPECT_EQ(w->checkDisc(), DiscNotBlank);
    // The grab was released and let go of the scan's restriction: a scan runs to its end.
    const LibburnScan scan = libburnScanDrives({});
    for (const LibburnDriveInfo& d : scan.drives)
        EXPECT_FALSE(d.address.startsWith(QStringLiteral("stdio:")));
}

// The room the library reports for a blank pseudo-drive (libburn gives "/dev/null" a
// terabyte) becomes the disc's capacity, the first pregap counted on top of it once; a
// check that finds no blank disc (the pseudo-drive not taken as one) goes back to the
// nominal 80-minute disc.
TEST_F(RealLibburnTest, TheCheckTakesTheBlankDiscsRoomFromTheLibrary)
{
    const struct {
        bool blankAccepted;
        int state;
        qint64 capacity;
    } cases[] = {{true, DiscBlank, ((qint64(1) << 40) - 2048) / 2048 + kCdFirstPregapSectors},
                 {false, DiscNotBlank, kCdR80Sectors}};
    CdWriterPtr w = libburnWriterAt(QStringLiteral("stdio:/dev/null"), QStringLiteral("Null"));
    EXPECT_EQ(w->capacitySectors(), kCdR80Sectors);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blankAccepted);
        pseudo.blankIsCdR = c.blankAccepted;
        EXPECT_EQ(w->checkDisc(), c.state);
        EXPECT_EQ(w->capacitySectors(), c.capacity);
    }
}

// A grab the library refuses for another reason than a busy drive is no disc in use: the
// check cannot open the drive, and the write says so with the library's own message.
TEST_F(RealLibburnTest, AGrabRefusedForAnotherReasonIsNoDiscInUse)
{
    const QString wav = dir.filePath(QStringLiteral("t.wav"));
    ASSERT_TRUE(testaudio::writeWav(wav, 44100, 2, 1.0));
    BurnJob job;
    BurnTrack t;
    t.path = wav;
    ASSERT_TRUE(inspectBurnTrack(t, nullptr));
    job.tracks.push_back(t);
    CdWriterPtr w = libburnWriterAt(QStringLiteral("stdio:") + dir.filePath(QStringLiteral("no/such/folder/disc.iso")),
                                        QStringLiteral("File"));
    EXPECT_EQ(w->checkDisc(), DiscNoAccess);
    EXPECT_TRUE(w->discNote().isEmpty());
    Recorder report;
    const BurnOutcome out = w->write(job, report);
    EXPECT_EQ(out.reason, BurnOutcome::Other);
    EXPECT_EQ(out.message, QStringLiteral("Could Not Open The CD Writer"));
    ASSERT_GE(report.infos.size(), 2);
    EXPECT_EQ(report.infos.back(), out.message);
}

TEST_F(RealLibburnTest, AudioTracksOffACdAreRefusedWithTheLibrarysReasonAndSignalsStayAsTheyWere)
{
    const QString wav = dir.filePath(QStringLiteral("t.wav"));
    ASSERT_TRUE(testaudio::writeWav(wav, 44100, 2, 4.0));
    BurnJob job;
    BurnTrack t;
    t.path = wav;
    QString why;
    ASSERT_TRUE(inspectBurnTrack(t, &why)) << why.toStdString();
    job.tracks.push_back(t);

    const auto before = signalState();
    Recorder report;
    CdWriterPtr w = libburnWriterAt(QStringLiteral("stdio:") + image, QStringLiteral("File"));
    const BurnOutcome out = w->write(job, report);
    EXPECT_EQ(out.kind, BurnOutcome::Failed);
    EXPECT_TRUE(out.message.contains(QStringLiteral("audio track prohibited by non-CD"))) << out.message.toStdString();
    EXPECT_EQ(signalState(), before);
    // The drive was let go: it can be grabbed again.
    EXPECT_EQ(w->checkDisc(), DiscBlank);
}

// Writes go out as data tracks, the write's pauses pass at once, and each test's WAV is
// a known pattern.
class RealLibburnWriteTest : public RealLibburnTest {
protected:
    void SetUp() override
    {
        RealLibburnTest::SetUp();
        pseudo.dataTracks = true;
        setClock(&clock);
    }
    void TearDown() override
    {
        setClock(nullptr);
        pseudo.dataTracks = false;
        RealLibburnTest::TearDown();
    }
    // A job of one pattern WAV of sectors CD sectors; pcm receives its PCM.
    BurnJob patternJob(int sectors, QByteArray* pcm)
    {
        const QString wav = dir.filePath(QStringLiteral("pattern%1.wav").arg(sectors));
        *pcm = writePatternWav(wav, sectors);
        BurnJob job;
        BurnTrack t;
        t.path = wav;
        QString why;
        EXPECT_TRUE(inspectBurnTrack(t, &why)) << why.toStdString();
        job.tracks.push_back(t);
        return job;
    }
    QByteArray imageBytes() const
    {
        QFile f(image);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    CdWriterPtr writer() const { return libburnWriterAt(QStringLiteral("stdio:") + image, QStringLiteral("File")); }

    NoWaitClock clock;
};

// A write puts the WAV's PCM on the disc byte for byte (the last block filled up with
// zeros), then fixates and ends written; test mode runs the same write and leaves the
// disc empty.
TEST_F(RealLibburnWriteTest, AWriteCarriesTheWavsPcmThenFixatesAndTestModeWritesNothing)
{
    const struct {
        bool simulate;
        BurnOutcome::Kind kind;
        const char* caption;
    } cases[] = {{false, BurnOutcome::Written, "Writing Tracks"}, {true, BurnOutcome::TestRunDone, "Simulating Write"}};
    QByteArray pcm;
    BurnJob job = patternJob(300, &pcm); // 705,600 bytes: 344.5 blocks of 2048
    ASSERT_EQ(pcm.size(), 300 * kCdSectorBytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        QFile::remove(image);
        job.simulate = c.simulate;
        const auto before = signalState();
        Recorder report;
        const BurnOutcome out = writer()->write(job, report);
        EXPECT_EQ(out.kind, c.kind) << out.message.toStdString();
        EXPECT_TRUE(report.infos.contains(QLatin1String(c.caption))) << report.infos.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(report.events, (QStringList{QStringLiteral("Track 1"), QStringLiteral("Fixating")}));
        ASSERT_FALSE(report.percents.empty());
        EXPECT_EQ(report.percents.back(), 100);
        EXPECT_EQ(signalState(), before);

        const QByteArray disc = imageBytes();
        if (c.simulate) {
            EXPECT_EQ(disc.size(), 0);
            continue;
        }
        const qsizetype padded = (pcm.size() + 2047) / 2048 * 2048;
        ASSERT_EQ(disc.size(), padded);
        EXPECT_TRUE(disc.left(pcm.size()) == pcm) << "the image is not the WAV's PCM";
        EXPECT_EQ(disc.mid(pcm.size()), QByteArray(padded - pcm.size(), '\0'));
    }
}

// Abort before the first block or in the middle of the track: the write stops without
// fixating and ends aborted, the signal handlers are as they were, and the drive and the
// library are free again: the drive is grabbed and a new write runs to its end.
TEST_F(RealLibburnWriteTest, AbortStopsTheWriteAndLeavesDriveAndLibraryFree)
{
    const auto midTrack = [](const Recorder& r) {
        return std::any_of(r.percents.begin(), r.percents.end(), [](int p) { return p > 0 && p < 100; });
    };
    const struct {
        const char* when;
        std::function<bool(const Recorder&)> abortWhen;
        bool someWritten;
    } cases[] = {{"at once", [](const Recorder&) { return true; }, false}, {"mid-track", midTrack, true}};
    QByteArray pcm, shortPcm;
    const BurnJob job = patternJob(6000, &pcm); // 80 seconds, 14 MB
    const BurnJob next = patternJob(300, &shortPcm);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        QFile::remove(image);
        const auto before = signalState();
        Recorder report;
        report.abortWhen = c.abortWhen;
        const BurnOutcome out = writer()->write(job, report);
        EXPECT_EQ(out.kind, BurnOutcome::Aborted) << out.message.toStdString();
        EXPECT_FALSE(report.events.contains(QStringLiteral("Fixating")));
        // Stopped in the middle: some of the track reached the disc, not all of it.
        EXPECT_EQ(QFileInfo(image).size() > 0, c.someWritten) << QFileInfo(image).size();
        EXPECT_LT(QFileInfo(image).size(), pcm.size());
        EXPECT_EQ(signalState(), before);

        const int state = writer()->checkDisc();
        EXPECT_TRUE(state == DiscBlank || state == DiscNotBlank) << state;
        const QString other = dir.filePath(QStringLiteral("next.iso"));
        QFile::remove(other);
        Recorder again;
        const BurnOutcome then = libburnWriterAt(QStringLiteral("stdio:") + other, QStringLiteral("File"))->write(next, again);
        EXPECT_EQ(then.kind, BurnOutcome::Written) << then.message.toStdString() << " "
                                                   << again.infos.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(QFileInfo(other).size(), (shortPcm.size() + 2047) / 2048 * 2048);
    }
}

// While a write runs, libburn has no handler of its own in force: every signal but the ones
// that end the program is handled as before (libburn's handler would take SIGPIPE, SIGALRM
// and SIGUSR1/2 for aborts), and those are the program's, which only note the signal.
TEST_F(RealLibburnWriteTest, DuringAWriteNoHandlerOfTheLibraryIsInForce)
{
    QByteArray pcm;
    const BurnJob job = patternJob(300, &pcm);
    const auto before = signalState();
    std::vector<std::pair<void*, int>> during;
    Recorder report;
    report.abortWhen = [&](const Recorder&) {
        if (during.empty())
            during = signalState();
        return false;
    };
    EXPECT_EQ(writer()->write(job, report).kind, BurnOutcome::Written);
    ASSERT_EQ(during.size(), before.size());
    for (int sig = 1; sig < 32; ++sig) {
        SCOPED_TRACE(strsignal(sig));
        const bool ends = std::find(std::begin(SignalCleanup::kSignals), std::end(SignalCleanup::kSignals), sig) !=
                          std::end(SignalCleanup::kSignals);
        if (ends) {
            EXPECT_NE(during[size_t(sig - 1)].first, reinterpret_cast<void*>(SIG_DFL));
        } else {
            EXPECT_EQ(during[size_t(sig - 1)], before[size_t(sig - 1)]);
        }
    }
    EXPECT_EQ(signalState(), before);
}

// libburn's write thread held at its start. The thread's first act is to block every
// signal, and its first call out of the library after that (getpid) comes before it takes
// up the write, which undoes a cancel made before. While armed, that call of the write
// thread waits until a drive has been cancelled once; every cancel of the program goes
// through burn_drive_cancel below, counted.
struct WriteThreadHold {
    std::mutex m;
    std::condition_variable cv;
    bool armed = false;
    bool held = false; // the write thread waits at its start
    int cancels = 0;
};
WriteThreadHold& writeThreadHold()
{
    static WriteThreadHold h;
    return h;
}

bool allSignalsBlocked()
{
    sigset_t mask;
    sigemptyset(&mask);
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGTERM) && sigismember(&mask, SIGUSR1) && sigismember(&mask, SIGALRM);
}

} // namespace

extern "C" pid_t getpid() noexcept
{
    WriteThreadHold& h = writeThreadHold();
    if (allSignalsBlocked()) {
        std::unique_lock lk(h.m);
        if (h.armed) {
            h.armed = false;
            h.held = true;
            h.cv.notify_all();
            h.cv.wait(lk, [&] { return h.cancels > 0; });
            h.held = false;
        }
    }
    return static_cast<pid_t>(::syscall(SYS_getpid));
}

namespace burn {
extern "C" void burn_drive_cancel(burn_drive* drive)
{
    using Cancel = void (*)(burn_drive*);
    static const auto real = reinterpret_cast<Cancel>(::dlsym(RTLD_NEXT, "burn_drive_cancel"));
    real(drive);
    WriteThreadHold& h = writeThreadHold();
    {
        std::lock_guard lk(h.m);
        ++h.cancels;
    }
    h.cv.notify_all();
}
} // namespace burn

namespace {

// The program ends mid-burn: the library's calls end only after the write was cancelled and
// its write loop has ended (its write thread with it), never under a running write thread:
// in the middle of the track, and right after the write started, before the library's
// write thread has started (which undoes a cancel made before it).
TEST_F(RealLibburnWriteTest, EndingTheLibraryMidWriteCancelsTheWriteAndWaitsForIt)
{
    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "before the write thread started" : "mid-track");
        auto own = std::make_unique<PseudoDriveLibburn>();
        own->dataTracks = true;
        setLibburn(own.get());
        // The disc is a pipe drained only once the library is being ended: the drive is held
        // in the middle of the track until then.
        const QString disc = dir.filePath(QStringLiteral("fifo%1").arg(atStart));
        ASSERT_EQ(::mkfifo(QFile::encodeName(disc).constData(), 0600), 0);
        const int fd = ::open(QFile::encodeName(disc).constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        QByteArray pcm;
        const BurnJob job = patternJob(1500, &pcm);
        std::mutex m;
        std::condition_variable cv;
        bool writing = false;
        int looks = 0;       // the write loop's looks at the drive
        int looksAtEnd = -1; // those made when the library had ended
        QStringList order;
        Recorder report;
        report.abortWhen = [&](const Recorder& r) {
            std::lock_guard lk(m);
            ++looks;
            if (!r.events.isEmpty()) {
                writing = true;
                cv.notify_all();
            }
            return false;
        };
        WriteThreadHold& hold = writeThreadHold();
        {
            std::lock_guard lk(hold.m);
            hold.armed = atStart;
            hold.cancels = 0;
        }
        BurnOutcome out;
        std::thread write([&] {
            out = libburnWriterAt(QStringLiteral("stdio:") + disc, QStringLiteral("File"))->write(job, report);
            std::lock_guard lk(m);
            order << QStringLiteral("write ended");
        });
        if (atStart) {
            std::unique_lock lk(hold.m);
            ASSERT_TRUE(hold.cv.wait_for(lk, std::chrono::seconds(30), [&] { return hold.held; }));
        } else {
            std::unique_lock lk(m);
            ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(30), [&] { return writing; }));
        }
        std::thread end([&] {
            own.reset();
            std::lock_guard lk(m);
            looksAtEnd = looks;
            order << QStringLiteral("library ended");
        });
        qint64 drained = 0;
        char buf[65536];
        for (;;) {
            {
                std::lock_guard lk(m);
                if (order.size() == 2)
                    break;
            }
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
                drained += n;
            std::this_thread::yield();
        }
        write.join();
        end.join();
        setLibburn(&pseudo);
        ::close(fd);
        // No look at the drive came after the library had ended.
        EXPECT_EQ(looks, looksAtEnd);
        EXPECT_FALSE(out.succeeded());
        // Stopped: not the whole track went out (a single cancel before the thread started
        // would have let it write all).
        EXPECT_LT(drained, pcm.size());
        // The library starts again for the next burn.
        QFile::remove(image);
        Recorder again;
        EXPECT_EQ(writer()->write(patternJob(300, &pcm), again).kind, BurnOutcome::Written);
    }
}

// A write ended by a signal (Ctrl-C, logout, a closed terminal): a child copy of this test
// program writes a WAV that a run made (held for removal on a signal) at 1x, which the
// pseudo-drive keeps to as a drive would; the test sends the signal mid-track. The library's
// own handler stops the drive, and the write loop removes the run's files before it ends
// the program.
const char* const kSignalFolderVar = "QUILLORY_LIBBURN_SIGNAL_FOLDER";
const char kWriting[] = "libburn-signal-child-writing\n";

class SignalledWriteReport : public BurnReporter {
public:
    void actTrack(int) override {}
    void trackPercent(int percent) override
    {
        if (percent > 0 && !m_said) {
            m_said = true;
            [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, kWriting, sizeof kWriting - 1);
        }
    }
    void info(const QString&) override {}
    bool fixating() override { return true; }
    bool abortRequested() const override { return false; }

private:
    bool m_said = false;
};

class RealLibburnSignalChild : public RealLibburnWriteTest {};

TEST_F(RealLibburnSignalChild, WritesUntilSignalled)
{
    const QString folder = QString::fromLocal8Bit(qgetenv(kSignalFolderVar));
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of RealLibburnSignal";
    setClock(nullptr); // the pseudo-drive's 1x runs in real time
    BurnJob job;
    BurnTrack t;
    t.path = folder + QStringLiteral("/track.wav");
    ASSERT_FALSE(writePatternWav(t.path, 1500).isEmpty()); // 20 seconds
    QString why;
    ASSERT_TRUE(inspectBurnTrack(t, &why)) << why.toStdString();
    job.tracks.push_back(t);
    job.speed = 1;
    SignalCleanup cleanup;
    ASSERT_TRUE(cleanup.add(t.path));
    SignalledWriteReport report;
    libburnWriterAt(QStringLiteral("stdio:") + folder + QStringLiteral("/disc"), QStringLiteral("File"))
        ->write(job, report);
    FAIL() << "the write ended without the signal";
}

TEST(RealLibburnSignal, EndsTheWriteAndRemovesTheRunsFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int sig : SignalCleanup::kSignals) {
        SCOPED_TRACE(strsignal(sig));
        const QString folder = dir.filePath(QString::number(sig));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The disc is a pipe that the test drains only after the signal: the drive is in the
        // middle of the track, held, until then.
        const QByteArray disc = QFile::encodeName(folder + QStringLiteral("/disc"));
        ASSERT_EQ(::mkfifo(disc.constData(), 0600), 0);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kSignalFolderVar), folder);
        env.insert(QStringLiteral("TMPDIR"), folder);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RealLibburnSignalChild.*")});
        ASSERT_TRUE(child.waitForStarted());
        const int fd = ::open(disc.constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        QByteArray out;
        while (!out.contains(kWriting) && child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains(kWriting)) << out.toStdString() << child.readAllStandardError().toStdString();
        const QString wav = folder + QStringLiteral("/track.wav");
        ASSERT_TRUE(QFileInfo::exists(wav));

        ASSERT_EQ(::kill(pid_t(child.processId()), sig), 0);
        // The run's file goes as soon as the write sees the signal, while the drive is still
        // held in the track (the limit only guards against a hang).
        const QDeadlineTimer limit(20000);
        while (QFileInfo::exists(wav) && !limit.hasExpired() && !child.waitForFinished(10)) {
        }
        EXPECT_FALSE(QFileInfo::exists(wav)) << "the file was still there while the drive was held";
        qint64 written = 0;
        char buf[65536];
        while (!child.waitForFinished(10)) {
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
                written += n;
        }
        ::close(fd);
        // Ended as the signal ends it.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(child.exitCode(), sig);
        EXPECT_FALSE(QFileInfo::exists(wav));
        // Stopped mid-track: part of the track went out, not all of it.
        EXPECT_LT(written, 1500 * kCdSectorBytes);
    }
}

} // namespace
