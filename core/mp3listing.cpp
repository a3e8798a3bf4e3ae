#include "core/mp3listing.h"
#include "platform/pathbytes.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <sys/stat.h>

#include "core/busylisting.h"

namespace {

std::mutex g_readerMutex;
std::function<Mp3FileFacts(const QString&)> g_reader;

Mp3FileFacts readFacts(const QString& path, const struct stat& st, const std::atomic<bool>* cancel, bool countWhole)
{
    std::function<Mp3FileFacts(const QString&)> reader;
    {
        const std::lock_guard lock(g_readerMutex);
        reader = g_reader;
    }
    return reader ? reader(path) : ReadMp3FileFacts(path, &st, cancel, countWhole);
}

// Reader threads: several a core, within bounds (past them a cold listing gains no more).
constexpr int kThreadsPerCore = 4;
constexpr int kFewestThreads = 16;
constexpr int kMostThreads = 32;

// How long the window thread waits for a file before it lets the windows paint.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);
// A window thread that has caught up with the readers is woken once this many more files
// are read, not once a file: one wake-up for a run of files.
constexpr qsizetype kWakeAfter = 16;

} // namespace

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
        if (read.comment.contains(QLatin1String("[Time="), Qt::CaseInsensitive))
            f.timeNote = CutTagText(read.comment);
    }
    return f;
}

void setMp3FactsReader(std::function<Mp3FileFacts(const QString&)> reader)
{
    const std::lock_guard lock(g_readerMutex);
    g_reader = std::move(reader);
}

// ---- the facts kept ----

struct Mp3ListCache::Store {
    std::mutex mutex;
    QHash<QString, Kept> kept;
};

Mp3ListCache::Mp3ListCache() : m_store(std::make_unique<Store>()) {}
Mp3ListCache::~Mp3ListCache() = default;

Mp3ListCache& Mp3ListCache::instance()
{
    static Mp3ListCache cache;
    return cache;
}

Mp3ListFacts Mp3ListCache::facts(const QString& path, const std::atomic<bool>* cancel)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(EncodePath(path).constData(), &st) != 0)
        return {};
    // The change time moves with every write and every change of the times themselves, so a
    // same-size edit that puts the modification time back, or a file copied over with its
    // time kept, is read again; the inode tells a file put in the place of another.
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    const Stamp stamp{qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim), quint64(st.st_ino)};
    bool countWhole = false;
    {
        const std::lock_guard lock(m_store->mutex);
        const auto it = m_store->kept.constFind(path);
        if (it != m_store->kept.cend() && it->stamp == stamp) {
            if (!it->facts.lengthReckoned)
                return it->facts;
            countWhole = true;
        }
    }
    Mp3ListFacts f = Mp3ListFactsOf(readFacts(path, st, cancel, countWhole));
    if (cancel && *cancel)
        return f;
    const std::lock_guard lock(m_store->mutex);
    m_store->kept.insert(path, Kept{stamp, f});
    return f;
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

// ---- reading on worker threads ----

int Mp3ListReader::defaultThreads()
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(cores * kThreadsPerCore, kFewestThreads, kMostThreads);
}

Mp3ListReader::Mp3ListReader(QStringList names, std::function<QString(const QString&)> resolve, int threads)
    : m_names(std::move(names)), m_resolve(std::move(resolve)), m_facts(size_t(m_names.size())),
      m_done(new std::atomic<bool>[size_t(m_names.size())])
{
    for (qsizetype i = 0; i < m_names.size(); ++i)
        m_done[size_t(i)].store(false, std::memory_order_relaxed);
    if (threads <= 0)
        threads = defaultThreads();
    threads = int(std::min<qsizetype>(threads, std::max<qsizetype>(1, m_names.size())));
    for (int t = 0; t < threads && !m_names.isEmpty(); ++t)
        m_threads.emplace_back([this] { work(); });
}

Mp3ListReader::~Mp3ListReader()
{
    m_stop = true;
    for (std::thread& t : m_threads)
        t.join();
}

void Mp3ListReader::work()
{
    // Each thread takes the next name not yet taken, so the files are read first to last.
    for (qsizetype i = m_next++; i < m_names.size() && !m_stop; i = m_next++) {
        const QString path = m_resolve ? m_resolve(m_names[i]) : m_names[i];
        m_facts[size_t(i)] = Mp3ListCache::instance().facts(path, &m_stop);
        m_done[size_t(i)].store(true);
        // The window thread waits for the file it takes next and the run after it: it is
        // woken when the last of the two is read, whichever that is.
        const qsizetype waitingFor = m_waitingFor.load();
        if (waitingFor < 0)
            continue;
        const qsizetype until = m_wakeAt.load();
        if (i >= until || (i == waitingFor && m_done[size_t(until)].load())) {
            const std::lock_guard lock(m_mutex);
            m_ready.notify_one();
        }
    }
}

const Mp3ListFacts& Mp3ListReader::take(qsizetype i, BusyListing& busy)
{
    std::atomic<bool>& done = m_done[size_t(i)];
    if (!done.load()) {
        const qsizetype until = std::min(i + kWakeAfter, m_names.size() - 1);
        std::atomic<bool>& runDone = m_done[size_t(until)];
        m_wakeAt = until;
        while (!done.load()) {
            m_waitingFor = i;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait_for(lock, kWaitSlice, [&] { return done.load() && runDone.load(); });
            }
            m_waitingFor = -1;
            busy.idle();
        }
    }
    return m_facts[size_t(i)];
}
