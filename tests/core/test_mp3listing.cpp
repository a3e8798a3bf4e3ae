#include "oddsongs.h"
#include "tonefixture.h"

#include "controls/mp3play.h"
#include "core/busylisting.h"
#include "core/mp3listing.h"
#include "core/mp3tags.h"
#include "core/musicfolder.h"
#include "controls/wavcheck.h"
#include "platform/files.h"
#include "platform/pathbytes.h"
#include "pump.h"

#include <QDateTime>
#include <QDir>
#include <cstdio>
#include <QFile>
#include <QHash>
#include <cstdio>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

using namespace testaudio;

namespace {

class Mp3ListingTest : public ToneMp3Fixture {
protected:
    void SetUp() override
    {
        ToneMp3Fixture::SetUp();
        // Every read of a file is counted, then done for real.
        setMp3FactsReader([this](const QString& path) {
            {
                const std::lock_guard lock(m_mutex);
                ++m_reads[path];
            }
            return ReadMp3FileFacts(path);
        });
    }
    int reads(const QString& path)
    {
        const std::lock_guard lock(m_mutex);
        return m_reads.value(path);
    }
    QString copy(const QString& name)
    {
        const QString path = homeDir() + name;
        QFile::copy(song, path);
        return path;
    }
    static void tag(const QString& path, const QString& artist, const QString& comment = {})
    {
        TagLib::MPEG::File f(QFile::encodeName(path).constData());
        f.ID3v2Tag(true)->setArtist(TagLib::String(artist.toStdString(), TagLib::String::UTF8));
        f.ID3v2Tag(true)->setComment(TagLib::String(comment.toStdString(), TagLib::String::UTF8));
        f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3);
    }
    static void setModified(const QString& path, const QDateTime& when)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }

private:
    std::mutex m_mutex;
    QHash<QString, int> m_reads;
};

// A file is read once; it is read again when its size or modification time changed, or its
// tag was written here; a file that is not there is never read.
TEST_F(Mp3ListingTest, AFileIsReadOnceAndAgainOnlyWhenItChanged)
{
    Mp3ListCache& cache = Mp3ListCache::instance();
    const QString a = copy(QStringLiteral("a.mp3"));
    tag(a, QStringLiteral("Ann"));
    EXPECT_EQ(cache.facts(a).artist, QStringLiteral("Ann"));
    EXPECT_EQ(cache.facts(a).artist, QStringLiteral("Ann"));
    EXPECT_EQ(reads(a), 1);

    // Changed by another program: a longer artist makes no longer file (the tag has room).
    const qint64 size = QFileInfo(a).size();
    tag(a, QStringLiteral("Bea Longer"));
    setModified(a, QDateTime::currentDateTime().addSecs(5));
    EXPECT_EQ(QFileInfo(a).size(), size);
    EXPECT_EQ(cache.facts(a).artist, QStringLiteral("Bea Longer"));
    EXPECT_EQ(reads(a), 2);

    // Same time, other size.
    const QDateTime when = QFileInfo(a).lastModified();
    {
        QFile f(a);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(417, '\0'));
    }
    setModified(a, when);
    EXPECT_NE(cache.facts(a).audioBytes, 0);
    EXPECT_EQ(reads(a), 3);

    // A tag written by the program, even when size and time come out the same.
    MP3WriteTag(a, QStringLiteral("A"), QStringLiteral("Cal"), QString(), QString(), QStringLiteral("17"));
    setModified(a, when);
    EXPECT_EQ(cache.facts(a).artist, QStringLiteral("Cal"));
    EXPECT_EQ(reads(a), 4);
    const qint64 tagged = QFileInfo(a).size();
    MP3WriteTag(a, QStringLiteral("A"), QStringLiteral("Dan"), QString(), QString(), QStringLiteral("17"));
    setModified(a, when);
    EXPECT_EQ(QFileInfo(a).size(), tagged);
    EXPECT_EQ(cache.facts(a).artist, QStringLiteral("Dan"));
    EXPECT_EQ(cache.facts(a).artist, QStringLiteral("Dan"));
    EXPECT_EQ(reads(a), 5);

    const QString missing = homeDir() + QStringLiteral("missing.mp3");
    EXPECT_FALSE(cache.facts(missing).opened);
    EXPECT_FALSE(cache.facts(QString()).opened);
    EXPECT_EQ(reads(missing), 0);
}

// Another program's tag edit that keeps size and modification time is seen: a same-size file
// copied over in place with its time kept (cp -p), and one moved into its place.
TEST_F(Mp3ListingTest, ATagChangeThatKeepsSizeAndTimeIsReadAgain)
{
    Mp3ListCache& cache = Mp3ListCache::instance();
    const QString a = copy(QStringLiteral("a.mp3"));
    tag(a, QStringLiteral("Ann"));
    const QDateTime when = QFileInfo(a).lastModified().addSecs(-60);
    setModified(a, when);
    EXPECT_EQ(cache.facts(a).artist, QStringLiteral("Ann"));
    const struct {
        const char* name;
        bool moved;
    } cases[] = {{"copied over in place", false}, {"moved into its place", true}};
    int expectedReads = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString artist = c.moved ? QStringLiteral("Cal") : QStringLiteral("Bea");
        const QString other = copy(QStringLiteral("other.mp3"));
        tag(other, artist);
        setModified(other, when);
        ASSERT_EQ(QFileInfo(other).size(), QFileInfo(a).size());
        if (c.moved) {
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(a).constData()), 0);
        } else {
            QFile from(other), to(a);
            ASSERT_TRUE(from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Truncate));
            to.write(from.readAll());
            to.close();
            QFile::remove(other);
        }
        setModified(a, when);
        EXPECT_EQ(QFileInfo(a).lastModified(), when);
        EXPECT_EQ(cache.facts(a).artist, artist);
        EXPECT_EQ(cache.facts(a).artist, artist);
        EXPECT_EQ(reads(a), ++expectedReads);
    }
}

// The same names read on one thread and on several give the same facts in the same order.
TEST_F(Mp3ListingTest, ReadingOnSeveralThreadsGivesWhatOneThreadGives)
{
    QStringList names;
    for (int i = 0; i < 24; ++i) {
        const QString name = QStringLiteral("song %1").arg(i);
        const QString path = copy(name + QStringLiteral(".mp3"));
        switch (i % 6) {
        case 0: tag(path, QStringLiteral("Artist %1").arg(i)); break;
        case 1: tag(path, QStringLiteral("Timed %1").arg(i), QStringLiteral("[Time=%1:07]").arg(i)); break;
        case 2: writeAll(path, QByteArray(300 + i, 'z')); break; // no MPEG audio
        case 3: QFile::remove(path); break;
        default: break; // the tone as it is
        }
        names << name;
    }
    names << QString(); // a name without a file
    const auto listing = [&](int threads) {
        Mp3ListCache::instance().clear();
        BusyListing busy;
        Mp3ListReader reader(
            names, [this](const QString& n) { return n.isEmpty() ? QString() : homeDir() + n + QStringLiteral(".mp3"); },
            threads);
        QStringList rows;
        for (qsizetype i = 0; i < reader.size(); ++i) {
            const Mp3ListEntry e = Mp3ListEntryOf(reader.take(i, busy));
            rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                        .arg(names[i])
                        .arg(e.opened)
                        .arg(e.seconds)
                        .arg(e.artist, e.album, e.genre);
        }
        return rows;
    };
    const QStringList one = listing(1);
    EXPECT_EQ(listing(4), one);
    EXPECT_EQ(one[0], QStringLiteral("song 0|1|5|Artist 0||"));
    EXPECT_EQ(one[1], QStringLiteral("song 1|1|67|Timed 1||"));
    EXPECT_EQ(one[2], QStringLiteral("song 2|0|0|||"));
    EXPECT_EQ(one[3], QStringLiteral("song 3|0|0|||"));
    EXPECT_EQ(one[4], QStringLiteral("song 4|1|5|||"));
    EXPECT_EQ(one.back(), QStringLiteral("|0|0|||"));
}

using oddsongs::decodedMs;
using oddsongs::peakMb;

// Odd and hostile files through the listing: each real MP3 is listed once, by the name the
// folder gave, read in bounded memory with the length its decoding gives and tag texts of a
// sane length; nothing else is listed.
TEST_F(Mp3ListingTest, OddAndHostileFilesListWithTheirRightLength)
{
    setMp3FactsReader({});
    const QString vbr = homeDir() + QStringLiteral("vbr.mp3");
    const QString bare = homeDir() + QStringLiteral("vbr-bare.mp3");
    ASSERT_TRUE(oddsongs::makeVbrMp3(vbr, 20.0, true));
    ASSERT_TRUE(oddsongs::makeVbrMp3(bare, 20.0, false));
    std::vector<oddsongs::OddFile> files = oddsongs::oddFiles(song, vbr, bare);
    {
        const QString path = copy(QStringLiteral("long.mp3"));
        tag(path, QString(5000, QLatin1Char('x')));
        files.push_back({"long artist.mp3", readAll(path), song});
    }
    const QString dir = homeDir() + QStringLiteral("odd/");
    ASSERT_TRUE(oddsongs::writeOddFiles(dir, files));
    QHash<QString, QString> expected; // listed name -> the MP3 whose decoding gives its length
    for (const oddsongs::OddFile& f : files) {
        ASSERT_FALSE(f.bytes.isEmpty()) << f.name.constData();
        if (!f.song.isEmpty())
            expected.insert(DecodePathBytes(f.name), f.song);
    }

    struct Row {
        QString name;
        Mp3ListFacts facts;
    };
    Mp3ListCache::instance().clear();
    const double before = peakMb();
    BusyListing busy;
    const QList<Row*> rows = ListMusicFolderMp3s<Row>(
        dir, FolderFilesByName(dir), nullptr, busy, [](QStringView, const clsMP3&) -> Row* { return nullptr; },
        // As the windows do, a file that holds no audio is no row.
        [](const QString& name, const Mp3ListFacts& facts) { return facts.opened ? new Row{name, facts} : nullptr; });
    EXPECT_LT(peakMb() - before, 64) << "no tag inflates";
    QStringList listed;
    for (const Row* r : rows) {
        SCOPED_TRACE(qPrintable(r->name));
        listed << r->name;
        ASSERT_TRUE(expected.contains(r->name));
        EXPECT_NEAR(r->facts.lengthMs, decodedMs(expected.value(r->name)), 1000);
        EXPECT_LE(r->facts.artist.size(), 1000);
        EXPECT_GT(r->facts.bitRate, 0);
        EXPECT_LE(r->facts.bitRate, 320000);
    }
    qDeleteAll(rows);
    QStringList all = expected.keys();
    all.sort();
    listed.sort();
    EXPECT_EQ(listed, all);
}

// A listing opens each file once, read-only: tools that watch the folder see nothing changed.
TEST_F(Mp3ListingTest, AListingOpensEachFileOnceAndNeverForWriting)
{
    setMp3FactsReader({});
    const QString dir = homeDir() + QStringLiteral("watched/");
    QDir().mkpath(dir);
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        paths << dir + QStringLiteral("%1.mp3").arg(i);
        QFile::copy(song, paths.back());
        if (i % 2)
            tag(paths.back(), QStringLiteral("Artist %1").arg(i));
    }
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, QFile::encodeName(dir).constData(), IN_OPEN | IN_CLOSE_WRITE | IN_MODIFY), 0);
    Mp3ListCache::instance().clear();
    {
        BusyListing busy;
        Mp3ListReader reader(paths, {}, 3);
        for (qsizetype i = 0; i < reader.size(); ++i)
            EXPECT_TRUE(reader.take(i, busy).opened);
    }
    QHash<QString, int> opens, writes;
    alignas(inotify_event) char buf[16384];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            const QString name = QFile::decodeName(e->len ? e->name : "");
            if (e->mask & IN_OPEN)
                ++opens[name];
            if (e->mask & (IN_CLOSE_WRITE | IN_MODIFY))
                ++writes[name];
            p += sizeof(inotify_event) + e->len;
        }
    ::close(fd);
    for (const QString& p : paths)
        EXPECT_EQ(opens.value(QFileInfo(p).fileName()), 1) << qPrintable(p);
    EXPECT_TRUE(writes.isEmpty()) << qPrintable(writes.keys().join(u' '));
}

// A song whose name is not UTF-8 (Latin-1, from an old program) is listed, converted and
// played like any other: its name keeps the bytes the folder gave.
TEST_F(Mp3ListingTest, ASongWhoseNameIsNotUtf8IsListedConvertedAndPlayed)
{
    setMp3FactsReader({});
    const QString dir = homeDir() + QStringLiteral("old/");
    QDir().mkpath(dir);
    const QByteArray folder = QFile::encodeName(dir);
    {
        const QByteArray bytes = readAll(song);
        FILE* f = std::fopen((folder + "caf\xE9.mp3").constData(), "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f), size_t(bytes.size()));
        std::fclose(f);
    }
    const QStringList names = FileNamesByName(dir);
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(ShownPathName(names[0]), QStringLiteral("caf\u00E9.mp3"));
    const QString path = dir + names[0];
    const Mp3ListFacts f = Mp3ListCache::instance().facts(path);
    EXPECT_TRUE(f.opened);
    EXPECT_NEAR(f.lengthMs, 5000, 30);

    Mp3Play p;
    int ended = 0;
    QObject::connect(&p, &Mp3Play::ThreadEnded, [&] { ++ended; });
    const QString wav = path.chopped(4) + QStringLiteral(".wav");
    ASSERT_EQ(p.Open(path, wav), 0);
    p.Play();
    ASSERT_TRUE(pumpUntil([&] { return ended == 1; }));
    EXPECT_FALSE(p.WriteFailed());
    EXPECT_TRUE(CheckWAVFormat(wav));
    EXPECT_EQ(::access((folder + "caf\xE9.wav").constData(), R_OK), 0) << "the WAV is named by the song's bytes";

    ASSERT_EQ(p.Open(path, QString()), 0);
    p.Play();
    clock.advance(10000);
    ASSERT_TRUE(pumpUntil([&] { return ended == 2; }));
    EXPECT_NEAR(p.LengthMs(), 5000, 30);
}

} // namespace
