/*
 * Keeps the facts listed of each MP3 file by path, with the stamp the file had when it was read,
 * behind one mutex so that many listing threads can share them. facts stats the file and returns
 * the kept facts when the stamp matches and the length was counted. Otherwise it reads the file
 * through the reader a test may set, or ReadMp3FileFacts, and keeps the result unless cancel ended
 * the read. keepCounted stores a play's whole count, and forget and clear drop entries.
 */
#include "controls/mp3listcache.h"
#include "platform/pathbytes.h"

#include <QHash>
#include <mutex>
#include <sys/stat.h>

namespace {

using FactsReader = std::function<Mp3FileFacts(const QString&, const std::atomic<bool>*)>;
std::mutex g_readerMutex;
FactsReader g_reader;

// The reader is copied under the lock and called outside it, so a slow read never holds the lock.
// A test reader gets neither st nor countWhole.
Mp3FileFacts readFacts(const QString& path, const struct stat& st, const std::atomic<bool>* cancel, bool countWhole)
{
    FactsReader reader;
    {
        const std::lock_guard lock(g_readerMutex);
        reader = g_reader;
    }
    return reader ? reader(path, cancel) : ReadMp3FileFacts(path, &st, cancel, countWhole);
}

} // namespace

// A result that is not 0 gives facts with opened false and every other field at its default.
Mp3ListFacts Mp3ListFactsOf(const Mp3FileFacts& read)
{
    Mp3ListFacts f;
    f.opened = read.result == 0;
    if (!f.opened)
        return f;
    f.hasTag = read.hasTag;
    f.bitRate = read.bitRate;
    f.lengthMs = read.lengthMs;
    f.lengthReckoned = read.walkReckoned;
    f.audioBytes = read.audioBytes;
    if (read.hasTag) {
        // Kept for the rest of the run and shown in every list: never longer than a tag text may be.
        f.genre = read.genre;
        f.artist = CutTagText(read.artist);
        f.album = CutTagText(read.album);
        // The comment is kept only when it holds "[Time=", in any case; otherwise timeNote stays
        // empty.
        if (read.comment.contains(QLatin1String("[Time="), Qt::CaseInsensitive))
            f.timeNote = CutTagText(read.comment);
    }
    return f;
}

void setMp3FactsReaderTold(std::function<Mp3FileFacts(const QString&, const std::atomic<bool>* cancel)> reader)
{
    const std::lock_guard lock(g_readerMutex);
    g_reader = std::move(reader);
}

void setMp3FactsReader(std::function<Mp3FileFacts(const QString&)> reader)
{
    if (!reader) {
        setMp3FactsReaderTold({});
        return;
    }
    // The wrapped reader drops cancel, so a listing cannot end it early.
    setMp3FactsReaderTold([read = std::move(reader)](const QString& path, const std::atomic<bool>*) { return read(path); });
}

Mp3FileStamp Mp3FileStamp::of(const struct stat& st)
{
    // For example, tv_sec 2 and tv_nsec 5 give 2000000005.
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim), quint64(st.st_ino)};
}

// ---- the facts kept ----

namespace {
struct Kept {
    Mp3FileStamp stamp;
    Mp3ListFacts facts;
};
} // namespace

struct Mp3ListCache::Store {
    std::mutex mutex;
    QHash<QString, Kept> kept;
};

Mp3ListCache::Mp3ListCache() : m_store(std::make_unique<Store>()) {}
Mp3ListCache::~Mp3ListCache() = default;

Mp3ListCache& Mp3ListCache::instance()
{
    // Never destroyed: a play's count may still come from its thread while the program ends.
    static auto* cache = new Mp3ListCache;
    return *cache;
}

Mp3ListFacts Mp3ListCache::facts(const QString& path, const std::atomic<bool>* cancel)
{
    struct stat st {};
    // An empty or unstattable path gives default facts (not opened) and nothing is kept.
    if (path.isEmpty() || ::stat(EncodePath(path).constData(), &st) != 0)
        return {};
    const Mp3FileStamp stamp = Mp3FileStamp::of(st);
    bool countWhole = false;
    {
        const std::lock_guard lock(m_store->mutex);
        const auto it = m_store->kept.constFind(path);
        if (it != m_store->kept.cend() && it->stamp == stamp) {
            // Reckoned facts are not returned: the file is read again with countWhole set.
            if (!it->facts.lengthReckoned)
                return it->facts;
            countWhole = true;
        }
    }
    Mp3ListFacts f = Mp3ListFactsOf(readFacts(path, st, cancel, countWhole));
    // A cancelled read is returned but not kept, so the next listing reads the file again.
    if (cancel && *cancel)
        return f;
    const std::lock_guard lock(m_store->mutex);
    // Replaces any earlier entry; the stamp is the one taken before the read.
    m_store->kept.insert(path, Kept{stamp, f});
    return f;
}

void Mp3ListCache::keepCounted(const QString& path, const Mp3FileStamp& stamp, const Mp3FileFacts& counted)
{
    // Failed counts, or counts that were still reckoned, never replace kept facts.
    if (counted.result != 0 || counted.walkReckoned)
        return;
    const std::lock_guard lock(m_store->mutex);
    m_store->kept.insert(path, Kept{stamp, Mp3ListFactsOf(counted)});
}

void Mp3ListCache::forget(const QString& path)
{
    const std::lock_guard lock(m_store->mutex);
    m_store->kept.remove(path);
}

void Mp3ListCache::clear()
{
    const std::lock_guard lock(m_store->mutex);
    m_store->kept.clear();
}
