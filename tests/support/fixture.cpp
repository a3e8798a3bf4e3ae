/*
 * Prepares and clears the world each app test runs in. SetUp makes a temporary program folder and
 * home, points HOME and the app context at them, empties globals and caches, then installs the
 * fixture's prompt, exit, clock, desktop, process, sound, audio, drive and socket seams. TearDown
 * first lets forms go and a CD read end, then clears those seams and restores HOME. The copy
 * helpers fill the program folder from the build's ready folder, and readAll and writeAll are
 * plain file helpers.
 */
#include "fixture.h"
#include "testdrives.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "app/windows.h"
#include "controls/acd.h"
#include "controls/winsock.h"
#include "controls/uisound.h"
#include "controls/audiosink.h"
#include "core/globals.h"
#include "core/mp3listing.h"
#include "core/settings.h"
#include "platform/appcontext.h"
#include "platform/atomicfile.h"
#include "platform/unfinishedfile.h"
#include "platform/cddrives.h"
#include "platform/forms.h"
#include "platform/pathbytes.h"
#include "platform/savefile.h"
#include "pump.h"

void AppFixture::SetUp()
{
    ASSERT_TRUE(tmp.isValid());
    QDir(tmp.path()).mkpath(QStringLiteral("Quillory"));
    QDir(tmp.path()).mkpath(QStringLiteral("home"));
    // HOME is saved before it is replaced so TearDown can put it back; the app context is set
    // after, from the same homeDir.
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", homeDir().toUtf8());
    AppContext::setCurrent(AppContext(programDir(), homeDir()));
    ResetGlobals();
    SettingsRead::instance().forget();
    // Each test lists its own files afresh.
    Mp3ListCache::instance().clear();
    setPrompts(&prompt);
    setExit(&exitSeam);
    setClock(&clock);
    setDesktop(&desktop);
    setProcesses(&processes);
    setUiSound(&sounds);
    // No test ever sounds: audio goes to the null output, paced by the manual clock.
    setAudioSinkFactory(&makeNullAudioSink);
    ForgetSoundOutage();
    // Windows reach each other by kind, as in the program.
    RegisterWindows();
    // Tests see only the disc images they inject, never the machine's drives.
    TestCdDrives::setHideRealDrives(true);
    TestCdDrives::setInjectedImages({});
    TestCdDrives::setInjectedDrives({});
    setDriveIo(&driveIo);
    // Tests talk only to this machine: any other host is unknown to the socket control.
    Winsock::setRoute([](QString& host, int32_t&) {
        return host == QLatin1String("127.0.0.1") || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    });
}

void AppFixture::TearDown()
{
    Forms::reset();
    // Forms::reset may leave objects queued with deleteLater; delivering DeferredDelete here
    // deletes them before the globals are reset.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A stopped CD read ends by itself; it ends before the next test (and the folder) begins.
    EXPECT_TRUE(pumpUntil([] { return !ACD::ReaderRunning(); }));
    ResetGlobals();
    setPrompts(nullptr);
    setExit(nullptr);
    setClock(nullptr);
    setDesktop(nullptr);
    setProcesses(nullptr);
    setUiSound(nullptr);
    setAudioSinkFactory(nullptr);
    TestCdDrives::setInjectedImages({});
    TestCdDrives::setInjectedDrives({});
    setDriveIo(nullptr);
    AtomicFile::setCalls({});
    ForgetKeptSaves();
    setMp3FactsReader({});
    qputenv("HOME", m_oldHome);
}

QString AppFixture::programDir() const { return tmp.path() + QStringLiteral("/Quillory/"); }
QString AppFixture::homeDir() const { return tmp.path() + QStringLiteral("/home/"); }

void AppFixture::copyReadyFolder() const
{
    const QDir ready(QStringLiteral(QUILLORY_PROGRAM_DIR));
    // Every entry but "quillory" and "order" is copied, files and folders alike.
    for (const QString& f : ready.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (f != QStringLiteral("quillory") && f != QStringLiteral("order"))
            copyShipped(f);
}

void AppFixture::copyShipped(const QString& name) const
{
    const QString src = QStringLiteral(QUILLORY_PROGRAM_DIR) + '/' + name;
    const QString dst = programDir() + name;
    QFileInfo fi(src);
    if (fi.isDir()) {
        // Hidden files in every subfolder are copied too; each file's parent folder is made first,
        // and QFile::copy leaves an existing destination untouched.
        QDirIterator it(src, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString rel = QDir(src).relativeFilePath(f);
            QDir().mkpath(QFileInfo(dst + '/' + rel).path());
            QFile::copy(f, dst + '/' + rel);
        }
    } else {
        QDir().mkpath(QFileInfo(dst).path());
        QFile::copy(src, dst);
    }
}

QStringList UnfinishedFilesIn(const QString& folder)
{
    QStringList names;
    // Hidden and System are included so that every unfinished file counts, dotted names too.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (IsUnfinishedFileName(name))
            names << name;
    return names;
}

QByteArray AppFixture::readAll(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void AppFixture::writeAll(const QString& path, const QByteArray& bytes)
{
    // Missing parent folders are made first; if the open fails, nothing is written and nothing is
    // reported.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}
