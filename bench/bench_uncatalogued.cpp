// A music folder of MP3 files that the song catalogue does not know (the usual collection),
// listed by the song window and by the player's "MP3 Files" list, first and second time,
// against TagLib alone reading the same files' tags and lengths one by one on one thread, in
// the same run. Each file is a copy of one of three short real MP3s (constant bit rate with
// and without the encoder's info frame, variable bit rate) with a tag of its own.
//
// For each size (50,000 and 200,000 unless sizes are given) a fresh process reads the folder
// with the disk cache warm and prints the times and its peak memory; with --cold the files are
// put out of the disk cache before a further TagLib pass and a further first listing, and the
// listing's reading alone is timed cold and warm with several numbers of reader threads, and
// against the floor: each file's head and tail read once, with the reads in flight that serve
// the disk best.
//
// With --upper the same files are also listed under names ending in ".MP3" (hard links in a
// folder beside them), and the ratio of those listings to the ".mp3" ones is printed.
//
// Arguments: [--dir FOLDER] [--cold] [--upper] [sizes...]. The folder (a temporary one unless
// given) keeps the files of each size for later runs. "--run FOLDER N [--cold] [--upper]" is
// the child run.
// QUILLORY_BENCH_SHOW=1 shows the main window and opens the song window from it, as a user
// does (for screenshots in an X session), then the player's list; nothing is measured.
// "--shots DIR" does the same once in each shipped skin and writes a picture of the screen
// while each listing shows how far it is (DIR/<skin>-songs.png, DIR/<skin>-player.png).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <taglib/fileref.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include "../tests/support/audiofiles.h"
#include "collectionbench.h"
#include "windowbench.h"
#include "core/busylisting.h"
#include "core/driveinfo.h"
#include "core/globals.h"
#include "core/mp3listing.h"
#include "library/catalogues.h"
#include "platform/appcontext.h"
#include "platform/cddrives.h"
#include "platform/forms.h"
#include "player/frmplay.h"
#include "shell/frmmain.h"
#include "songs/frmsongs.h"
#include "../tests/support/testdrives.h"

namespace {

constexpr char kDigits[] = "@@@@@@@"; // where a file's number goes in its tag texts


using bench::peakMb;
using bench::seconds;

QString fileName(int i) { return QStringLiteral("Track %1 of the evening.mp3").arg(i, 6, 10, QLatin1Char('0')); }

// The folder's files again under names ending in ".MP3": hard links in a folder beside it.
QString makeUpperFolder(const QString& folder, int n)
{
    const QString upper = folder.chopped(1) + QStringLiteral("-upper/");
    const QString done = upper + QStringLiteral(".made");
    if (QFileInfo::exists(done))
        return upper;
    QDir(upper).removeRecursively();
    QDir().mkpath(upper);
    for (int i = 0; i < n; ++i) {
        const QString name = fileName(i);
        if (::link(QFile::encodeName(folder + name).constData(),
                   QFile::encodeName(upper + name.chopped(4) + QStringLiteral(".MP3")).constData()) != 0)
            std::fprintf(stderr, "could not link the upper-case names\n");
    }
    QFile(done).open(QIODevice::WriteOnly);
    return upper;
}

// Three short MP3s with a tag whose texts hold the place of a number.
QList<QByteArray> templates(const QString& dir)
{
    const QList<QStringList> kinds{{QStringLiteral("-b"), QStringLiteral("64"), QStringLiteral("--cbr")},
                                   {QStringLiteral("-b"), QStringLiteral("80"), QStringLiteral("--cbr"), QStringLiteral("-t")},
                                   {QStringLiteral("-V"), QStringLiteral("6")}};
    const QStringList mp3s = bench::makeMp3s(dir, 1.2, kinds);
    QList<QByteArray> out;
    for (int k = 0; k < mp3s.size(); ++k) {
        const QString& mp3 = mp3s[k];
        {
            TagLib::MPEG::File f(QFile::encodeName(mp3).constData());
            const TagLib::String n(kDigits);
            f.tag()->setArtist("Artist " + n);
            f.tag()->setAlbum("Album " + n);
            f.tag()->setTitle("Title " + n);
            f.tag()->setGenre(k == 0 ? "Rock" : k == 1 ? "Jazz" : "Blues");
            f.save(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3);
        }
        QFile f(mp3);
        f.open(QIODevice::ReadOnly);
        out << f.readAll();
    }
    return out;
}

// The folder of n files (kept: made once per folder and size).
QString makeFolder(const QString& root, int n)
{
    const QString folder = root + QStringLiteral("/music-%1/").arg(n);
    const QString done = folder + QStringLiteral(".made");
    if (QFileInfo::exists(done))
        return folder;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QTemporaryDir work;
    const QList<QByteArray> kinds = templates(work.path());
    std::vector<std::vector<qsizetype>> places(size_t(kinds.size()));
    for (qsizetype k = 0; k < kinds.size(); ++k)
        for (qsizetype at = kinds[k].indexOf(kDigits); at >= 0; at = kinds[k].indexOf(kDigits, at + 1))
            places[size_t(k)].push_back(at);
    for (int i = 0; i < n; ++i) {
        const int k = i % int(kinds.size());
        QByteArray bytes = kinds[k];
        const QByteArray number = QByteArray::number(i).rightJustified(7, '0');
        for (qsizetype at : places[size_t(k)])
            bytes.replace(at, 7, number);
        const int fd = ::open(QFile::encodeName(folder + fileName(i)).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            std::fprintf(stderr, "could not write the music folder\n");
        if (fd >= 0)
            ::close(fd);
    }
    QFile(done).open(QIODevice::WriteOnly);
    return folder;
}

// Puts the files out of the disk cache (only these: the machine's other work keeps its own).
bool dropFromDiskCache(const QStringList& paths)
{
    bool all = true;
    for (const QString& p : paths) {
        const int fd = ::open(QFile::encodeName(p).constData(), O_RDONLY);
        all = fd >= 0 && ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 && all;
        if (fd >= 0)
            ::close(fd);
    }
    return all;
}

// The floor of a cold listing: each file opened and its head (64 KB) and tail (16 KB) read
// once, as the listing reads them (its first and last reads), and nothing else, on threads
// threads at once.
double headAndTailAlone(const QStringList& paths, unsigned threads, long& checksum)
{
    std::atomic<qsizetype> next{0};
    std::atomic<long> sum{0};
    const double s = seconds([&] {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                std::vector<char> buffer(64 * 1024);
                for (qsizetype i = next++; i < paths.size(); i = next++) {
                    const int fd = ::open(QFile::encodeName(paths[i]).constData(), O_RDONLY | O_CLOEXEC);
                    if (fd < 0)
                        continue;
                    struct stat st {};
                    long got = ::fstat(fd, &st) == 0 ? long(::pread(fd, buffer.data(), buffer.size(), 0)) : 0;
                    if (st.st_size > off_t(buffer.size()))
                        got += long(::pread(fd, buffer.data(), 16 * 1024, std::max<off_t>(0, st.st_size - 16 * 1024)));
                    ::close(fd);
                    sum += got;
                }
            });
        for (std::thread& t : pool)
            t.join();
    });
    checksum += sum;
    return s;
}

// TagLib alone: every file's tag texts and length, one by one on this thread.
double taglibAlone(const QStringList& paths, long& checksum)
{
    return seconds([&] {
        for (const QString& p : paths) {
            TagLib::FileRef f(QFile::encodeName(p).constData(), true, TagLib::AudioProperties::Average);
            if (f.isNull())
                continue;
            checksum += long(f.tag()->artist().size() + f.tag()->album().size() + f.tag()->genre().size());
            if (f.audioProperties())
                checksum += f.audioProperties()->lengthInMilliseconds() / 1000;
        }
    });
}

void hold(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void useFolders(const QString& root, const QString& folder)
{
    const QString program = root + QStringLiteral("/Quillory/");
    const QString home = root + QStringLiteral("/home/");
    WindowBench::useNoSkin(program);
    QDir().mkpath(home + QStringLiteral("My Music"));
    AppContext::setCurrent(AppContext(program, home));
    ResetGlobals();
    TestCdDrives::setHideRealDrives(true);
    AppDriveRoot = home;
    DefaultMusicFolder = home + QStringLiteral("My Music/");
    MusicFolder = folder;
    bench::useEmptyCatalogues(program);
}

// The screen as the windows show it: each shown window's picture at its place, the small
// windows above the others (the listing's figure) last.
QImage screenPicture()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QImage out(screen.size(), QImage::Format_RGB32);
    out.fill(QColor(60, 60, 60));
    QPainter p(&out);
    QList<QWidget*> windows, above;
    const QWidget* front = Forms::foreground();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (w->windowType() == Qt::ToolTip)
            above << w;
        else if (w == front)
            above.prepend(w);
        else
            windows << w;
    }
    for (QWidget* w : windows + above)
        p.drawPixmap(w->geometry().topLeft() - screen.topLeft(), w->grab());
    return out;
}

// Writes the screen to path once the listing's figure shows (looked for while the listing
// lets the windows paint).
class FigureShot : public QObject {
public:
    explicit FigureShot(QString path) : m_path(std::move(path))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("listingFigure") && w->isVisible() &&
                    !static_cast<QLabel*>(w)->text().startsWith(QLatin1String("Reading song files: 0 "))) {
                    screenPicture().save(m_path);
                    m_timer.stop();
                    return;
                }
        });
        m_timer.start();
    }
    bool taken() const { return !m_timer.isActive(); }

private:
    QString m_path;
    QTimer m_timer;
};

// As a user does: the main window, its PlayLists button, then the player's list.
void show(const QString& folder)
{
    frmMain& main = Forms::get<frmMain>();
    main.Show();
    MusicFolder = folder; // the main window's start read the settings
    hold(1500);
    main.picPlayLists_Click();
    hold(1500);
    SwitchingWindow = 1;
    Forms::unload<frmSongs>();
    frmPlay& player = Forms::get<frmPlay>();
    player.Show();
    MusicFolder = folder;
    hold(1000);
    Mp3ListCache::instance().clear();
    player.sscmdMP3_Click();
    hold(1500);
}

// The song window and the player's list opened in the given skin, a picture of each listing.
int takeShots(const QString& root, const QString& folder, const QString& skin, const QString& out)
{
    useFolders(root, folder);
    const QString skins = AppContext::current().programFile(QStringLiteral("Skins/"));
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../Quillory/Skins/");
    for (const QString& name : QDir(shipped).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir().mkpath(skins + name);
        for (const QString& f : QDir(shipped + name).entryList(QDir::Files))
            QFile::copy(shipped + name + QLatin1Char('/') + f, skins + name + QLatin1Char('/') + f);
    }
    {
        QFile ini(skins + QStringLiteral("skinmain.ini"));
        if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ini.write(skin.toUtf8() + "\r\n 0 \r\n");
    }
    ScopedMountTable mounts({{QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false}});
    QString file = skin;
    file.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
    // Each listing reads the files from the disk, so that it runs long enough to show its figure.
    QStringList paths;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        paths << folder + name;
    frmMain& main = Forms::get<frmMain>();
    main.Show();
    MusicFolder = folder; // the main window's start read the settings
    QCoreApplication::processEvents();
    Mp3ListCache::instance().clear();
    dropFromDiskCache(paths);
    const FigureShot songs(out + QLatin1Char('/') + file + QStringLiteral("-songs.png"));
    main.picPlayLists_Click();
    QCoreApplication::processEvents();
    SwitchingWindow = 1;
    Forms::unload<frmSongs>();
    frmPlay& player = Forms::get<frmPlay>();
    player.Show();
    MusicFolder = folder;
    QCoreApplication::processEvents();
    Mp3ListCache::instance().clear();
    dropFromDiskCache(paths);
    const FigureShot list(out + QLatin1Char('/') + file + QStringLiteral("-player.png"));
    player.sscmdMP3_Click();
    std::printf("%s: song window %s, player's list %s\n", qPrintable(skin), songs.taken() ? "taken" : "not taken",
                list.taken() ? "taken" : "not taken");
    Forms::reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ResetGlobals();
    return 0;
}

int runChild(const QString& root, const QString& folder, int n, bool cold, bool upper)
{
    useFolders(root, folder);
    ScopedMountTable mounts({{QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false}});
    if (qEnvironmentVariableIntValue("QUILLORY_BENCH_SHOW") > 0) {
        show(folder);
        return 0;
    }

    QStringList paths;
    for (int i = 0; i < n; ++i)
        paths << folder + fileName(i);
    long checksum = 0;
    taglibAlone(paths, checksum); // the files into the disk cache, as for the listings after it
    const double taglib = taglibAlone(paths, checksum);

    int rows = 0;
    const auto songWindow = [&] {
        return seconds([&] {
            MusicFolder = folder; // as the main window's start may have read it from the settings
            frmSongs& w = Forms::get<frmSongs>();
            w.Show();
            QCoreApplication::processEvents();
            rows = w.ListView2->topLevelItemCount();
        });
    };
    const auto closeSongWindow = [] {
        SwitchingWindow = 1; // to the next window, not back to the main window
        Forms::unload<frmSongs>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const double songFirst = songWindow();
    const int songRows = rows;
    const double keptMb = WindowBench::residentMb();
    closeSongWindow();
    const double songSecond = songWindow();
    closeSongWindow();

    // The same files under ".MP3" names, listed first (their paths are new to the listing).
    const QString upperFolder = upper ? makeUpperFolder(folder, n) : QString();
    const auto listUpper = [&](const std::function<double()>& list, int& listed) {
        MusicFolder = upperFolder;
        Mp3ListCache::instance().clear();
        const double t = list();
        listed = rows;
        MusicFolder = folder;
        return t;
    };
    double songUpper = 0, playerUpper = 0;
    int songUpperRows = 0, playerUpperRows = 0;
    if (upper) {
        songUpper = listUpper(
            [&] {
                const double t = seconds([&] {
                    MusicFolder = upperFolder;
                    frmSongs& w = Forms::get<frmSongs>();
                    w.Show();
                    QCoreApplication::processEvents();
                    rows = w.ListView2->topLevelItemCount();
                });
                closeSongWindow();
                return t;
            },
            songUpperRows);
    }

    frmPlay& player = Forms::get<frmPlay>();
    player.Show();
    QCoreApplication::processEvents();
    MusicFolder = folder;
    const auto playerList = [&] {
        return seconds([&] {
            player.sscmdMP3_Click();
            QCoreApplication::processEvents();
            rows = player.ListView2->topLevelItemCount();
        });
    };
    Mp3ListCache::instance().clear(); // its first listing reads every file again
    const double playerFirst = playerList();
    const int playerRows = rows;
    const double playerSecond = playerList();
    if (upper)
        playerUpper = listUpper(playerList, playerUpperRows);
    const double taglibAfter = taglibAlone(paths, checksum);
    // What the listings read of each file (the decoder's and TagLib's look at it), on one thread.
    const double factsOneThread = seconds([&] {
        for (const QString& p : paths)
            checksum += ReadMp3FileFacts(p).lengthMs;
    });
    const double peak = peakMb();

    std::printf("%7d MP3 files outside the catalogue, disk cache warm; TagLib alone on one thread %.3f s (%.3f s after"
                " the listings)\n",
                n, taglib, taglibAfter);
    const auto line = [&](const char* what, double first, double second, int listed) {
        std::printf("  %-22s first %7.3f s (%.2fx TagLib alone)   second %6.3f s   %d rows\n", what, first,
                    first / taglib, second, listed);
    };
    std::printf("  the listings' reading of every file on one thread %.3f s (%.2fx TagLib alone); the listings read"
                " on %d threads (%u cores)\n",
                factsOneThread, factsOneThread / taglib, Mp3ListReader::defaultThreads(),
                std::max(1u, std::thread::hardware_concurrency()));
    line("song window", songFirst, songSecond, songRows);
    line("player \"MP3 Files\"", playerFirst, playerSecond, playerRows);
    if (upper) {
        std::printf("  names ending in \".MP3\" (first listings, against the \".mp3\" ones above):\n");
        std::printf("  %-22s first %7.3f s (%.2fx \".mp3\")   %d rows\n", "song window", songUpper,
                    songUpper / songFirst, songUpperRows);
        std::printf("  %-22s first %7.3f s (%.2fx \".mp3\")   %d rows\n", "player \"MP3 Files\"", playerUpper,
                    playerUpper / playerFirst, playerUpperRows);
    }
    std::printf("  memory: peak %.1f MB; %.1f MB in use with the song window shown and the files' facts kept\n", peak,
                keptMb);
    if (cold) {
        if (!dropFromDiskCache(paths)) {
            std::printf("  cold disk cache: not measured (the files could not be put out of the disk cache)\n");
        } else {
            const double taglibCold = taglibAlone(paths, checksum);
            dropFromDiskCache(paths);
            Mp3ListCache::instance().clear();
            const double songCold = songWindow();
            closeSongWindow();
            std::printf("  cold disk cache: TagLib alone %.3f s (+%.3f s)   song window first %.3f s (+%.3f s, %.2fx"
                        " TagLib alone cold)\n",
                        taglibCold, taglibCold - taglib, songCold, songCold - songFirst, songCold / taglibCold);
            // The listing's reading alone, cold, with as many reader threads as given; and warm.
            const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
            std::printf("  the listing's reading by reader threads (%u cores), cold / warm:", cores);
            double defaultCold = 0; // with the listing's own number of threads
            for (const unsigned threads : {1u, cores, 2 * cores, 4 * cores, 8 * cores, 16 * cores, 0u}) {
                const auto read = [&] {
                    Mp3ListCache::instance().clear();
                    return seconds([&] {
                        BusyListing busy;
                        Mp3ListReader reader(paths, nullptr, int(threads));
                        for (qsizetype i = 0; i < reader.size(); ++i)
                            checksum += reader.take(i, busy).lengthMs;
                    });
                };
                dropFromDiskCache(paths);
                const double coldRead = read();
                const double warmRead = read();
                if (threads == 0)
                    defaultCold = coldRead;
                std::printf("  %s%u: %.3f / %.3f s", threads == 0 ? "default " : "",
                            threads == 0 ? unsigned(Mp3ListReader::defaultThreads()) : threads, coldRead, warmRead);
            }
            std::printf("\n");
            // Against the floor: the heads and tails alone, with as many reads in flight as
            // serves the disk best.
            double floor = 0;
            unsigned floorThreads = 0;
            for (const unsigned threads : {cores, 2 * cores, 4 * cores, 8 * cores, 16 * cores}) {
                dropFromDiskCache(paths);
                const double t = headAndTailAlone(paths, threads, checksum);
                if (floorThreads == 0 || t < floor) {
                    floor = t;
                    floorThreads = threads;
                }
            }
            std::printf("  cold: heads and tails alone %.3f s (best at %u threads); the listing's reading %.3f s:"
                        " ratio %.2f (goal: at most 1.2)\n",
                        floor, floorThreads, defaultCold, defaultCold / floor);
        }
    }
    std::fflush(stdout);
    Forms::reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ResetGlobals();
    return checksum == 42 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform's notes on what it cannot do would drown the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const WindowBench bench;

    QStringList args = app.arguments().mid(1);
    const bool cold = args.removeAll(QStringLiteral("--cold")) > 0;
    const bool upper = args.removeAll(QStringLiteral("--upper")) > 0;
    int result = 0;
    if (args.size() == 4 && args[0] == QLatin1String("--shot")) {
        QTemporaryDir home;
        result = takeShots(home.path(), args[1], args[2], args[3]);
    } else if (const qsizetype at = args.indexOf(QStringLiteral("--shots")); at >= 0 && at + 1 < args.size()) {
        const QString out = QDir(args[at + 1]).absolutePath();
        args.remove(at, 2);
        QDir().mkpath(out);
        QTemporaryDir tmp;
        const int n = args.isEmpty() ? 10000 : args.last().toInt();
        const QString folder = makeFolder(args.size() > 2 && args[0] == QLatin1String("--dir") ? args[1] : tmp.path(), n);
        for (const QString& skin : {QStringLiteral("(No Skin)"), QStringLiteral("Maple"), QStringLiteral("Midnight")}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(app.applicationFilePath(), {QStringLiteral("--shot"), folder, skin, out});
            child.waitForFinished(-1);
        }
    } else if (args.size() == 3 && args[0] == QLatin1String("--run")) {
        QTemporaryDir home;
        result = runChild(home.path(), args[1], args[2].toInt(), cold, upper);
    } else {
        QTemporaryDir tmp;
        QString root = tmp.path();
        if (const qsizetype d = args.indexOf(QStringLiteral("--dir")); d >= 0 && d + 1 < args.size()) {
            root = args[d + 1];
            args.remove(d, 2);
        }
        QList<int> sizes;
        for (const QString& a : args)
            sizes << a.toInt();
        if (sizes.isEmpty())
            sizes = {50000, 200000};
        for (int n : sizes) {
            const QString folder = makeFolder(root, n);
            QStringList childArgs{QStringLiteral("--run"), folder, QString::number(n)};
            if (cold)
                childArgs << QStringLiteral("--cold");
            if (upper)
                childArgs << QStringLiteral("--upper");
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(app.applicationFilePath(), childArgs);
            if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
                std::fprintf(stderr, "the run of %d files failed\n", n);
                result = 1;
            }
        }
        std::printf("goals: first listing at most 1.0x TagLib alone; second under 1 s%s\n",
                    upper ? "; \".MP3\" names within 1.2x \".mp3\"" : "");
    }
    return result;
}
