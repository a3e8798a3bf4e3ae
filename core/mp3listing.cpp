#include "core/mp3listing.h"

#include <algorithm>

#include "core/busylisting.h"

namespace {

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
    if (!m_threads.empty())
        m_atEnd = std::make_unique<StoppedAtProgramEnd>([this] { stop(); });
}

Mp3ListReader::~Mp3ListReader()
{
    m_atEnd.reset();
    stop();
}

void Mp3ListReader::stop()
{
    m_stop = true;
    for (std::thread& t : m_threads)
        if (t.joinable())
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
        while (!done.load() && !m_stop.load()) {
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
