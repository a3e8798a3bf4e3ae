// Starts the built program for real, twice, under a temporary home.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// One running copy of the program, with its trace lines (tests/support/tracedprogram/main.cpp).
class Copy {
public:
    // uid: the user the copy runs as (-1: this test's own).
    Copy(const QString& exe, const QString& home, int uid = -1)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        if (uid >= 0)
            proc.setChildProcessModifier([uid] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0)
                    ::_exit(127);
            });
        proc.start(exe, {});
    }
    ~Copy()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    // Waits (for output, not for time) until a trace line starting with prefix arrives.
    bool waitForLine(const QString& prefix, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!hasLine(prefix)) {
            if (proc.state() == QProcess::NotRunning || t.elapsed() > timeoutMs)
                return false;
            if (proc.waitForReadyRead(500))
                out += QString::fromUtf8(proc.readAllStandardOutput());
        }
        return true;
    }
    bool hasLine(const QString& prefix) const { return !line(prefix).isEmpty(); }
    QString line(const QString& prefix) const
    {
        for (const QString& l : out.split(u'\n'))
            if (l.startsWith(prefix))
                return l;
        return {};
    }
    // The milliseconds at the end of a "shown NAME ms" / "hidden NAME ms" line.
    qint64 at(const QString& prefix) const { return line(prefix).section(u' ', 2, 2).toLongLong(); }
    void finish()
    {
        proc.waitForFinished(20000);
        out += QString::fromUtf8(proc.readAllStandardOutput());
    }

    QProcess proc;
    QString out;
};
} // namespace

namespace {
// A copy of the ready program folder in root, so that no other test's copy shares its lock
// and nothing the program writes lands in the build tree. Returns the program.
QString copyProgram(const QString& root)
{
    const QString ready = QStringLiteral(QUILLORY_PROGRAM_DIR);
    const QString prog = root + QStringLiteral("/Quillory");
    QDir().mkpath(root + QStringLiteral("/home"));
    QDirIterator it(ready, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString to = prog + u'/' + QDir(ready).relativeFilePath(f);
        QDir().mkpath(QFileInfo(to).path());
        EXPECT_TRUE(QFile::copy(f, to)) << f.toStdString();
    }
    QFile::remove(prog + QStringLiteral("/.quillory.lock"));
    // The program traced, in the place of the program's own executable.
    const QString exe = prog + QStringLiteral("/quillory");
    EXPECT_TRUE(QFile::remove(exe));
    EXPECT_TRUE(QFile::copy(QStringLiteral(QUILLORY_TRACED_PROGRAM), exe));
    return exe;
}

void expectTurnedAway(Copy& second)
{
    second.finish();
    EXPECT_EQ(second.proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.proc.exitCode(), 0);
    EXPECT_TRUE(second.line(QStringLiteral("message "))
                    .endsWith(QStringLiteral(" 0 [Quillory] Quillory is already running. Check Windows taskbar for it.")))
        << second.out.toStdString();
    EXPECT_FALSE(second.hasLine(QStringLiteral("shown frmMain")));
}
} // namespace

TEST(TwoCopies, TheSecondCopyIsTurnedAwayAndTheFirstRunsOn)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString exe = copyProgram(tmp.path());
    const QString home = tmp.path() + QStringLiteral("/home");

    auto first = std::make_unique<Copy>(exe, home);
    ASSERT_TRUE(first->waitForLine(QStringLiteral("shown frmMain"))) << first->out.toStdString();
    EXPECT_GE(first->at(QStringLiteral("hidden frmSplash")) - first->at(QStringLiteral("shown frmSplash")), 3000);
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/My Music")).isDir());

    Copy second(exe, home);
    expectTurnedAway(second);
    const QString msg = second.line(QStringLiteral("message "));
    EXPECT_GE(msg.section(u' ', 1, 1).toLongLong() - second.at(QStringLiteral("shown frmSplash")), 3000);
    EXPECT_TRUE(second.hasLine(QStringLiteral("hidden frmSplash")));

    // The first copy is unaffected: still running, nothing asked, main window not hidden.
    EXPECT_EQ(first->proc.state(), QProcess::Running);
    first->out += QString::fromUtf8(first->proc.readAllStandardOutput());
    EXPECT_FALSE(first->hasLine(QStringLiteral("message ")));
    EXPECT_FALSE(first->hasLine(QStringLiteral("hidden frmMain")));

    // A copy that is killed leaves no lock behind: the next one starts normally.
    first.reset();
    Copy third(exe, home);
    ASSERT_TRUE(third.waitForLine(QStringLiteral("shown frmMain"))) << third.out.toStdString();
    EXPECT_FALSE(third.hasLine(QStringLiteral("message ")));
}

// A start under another user (sudo) left the program folder's lock file behind, owned by
// that user, and this user may write neither it nor the program folder: one copy still runs
// and a second is still turned away. Run by root, the copies run as "nobody", so the folder and
// the file are truly another user's; run by anyone else, they are made read-only.
TEST(TwoCopies, AReadOnlyProgramFolderWithAnotherUsersLockFileStillKeepsOneCopy)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString exe = copyProgram(tmp.path());
    const QString prog = QFileInfo(exe).path();
    const QString home = tmp.path() + QStringLiteral("/home");
    const QByteArray lock = QFile::encodeName(prog + QStringLiteral("/.quillory.lock"));
    QFile stale(QString::fromLocal8Bit(lock));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("4242\n");
    stale.close();
    ASSERT_EQ(::chmod(lock.constData(), 0644), 0);
    const bool root = ::geteuid() == 0;
    const int uid = root ? 65534 : -1;
    if (root) {
        ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    } else {
        ASSERT_EQ(::chmod(lock.constData(), 0444), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), 0555), 0);

    {
        Copy first(exe, home, uid);
        ASSERT_TRUE(first.waitForLine(QStringLiteral("shown frmMain"))) << first.out.toStdString()
                                                                        << first.proc.readAllStandardError().toStdString();
        Copy second(exe, home, uid);
        expectTurnedAway(second);
        EXPECT_EQ(first.proc.state(), QProcess::Running);
    }
    ::chmod(QFile::encodeName(prog).constData(), 0755);
}
