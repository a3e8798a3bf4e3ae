#pragma once
// What a listing shows of MP3 files that the catalogue does not know, read from the files
// themselves: read on several threads, and kept for the rest of the run so that a folder
// listed again reads only the files that changed since.
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "controls/mp3play.h"
#include "core/busylisting.h"

// What a listing needs of one file: what the play-time rules ask of an open file, and the
// tag texts the list shows.
struct Mp3ListFacts {
    bool opened = false;
    bool hasTag = false;
    int32_t bitRate = 0;
    int32_t lengthMs = 0;
    bool lengthReckoned = false; // part of a long variable-rate stream reckoned, not counted
    qint64 audioBytes = 0;
    int16_t genre = 255;
    QString artist, album;
    QString timeNote; // the tag comment when it holds a "[Time=" note, else empty
};
Mp3ListFacts Mp3ListFactsOf(const Mp3FileFacts& read);

// The reading of a file's facts: ReadMp3FileFacts unless a test put another in (an empty
// function puts the real one back). Called on the listing's threads; the listing's end
// (cancel) reaches only the real one.
void setMp3FactsReader(std::function<Mp3FileFacts(const QString&)> reader);

// The facts read so far in this run, by path, with the size, times and inode the file had
// when it was read. Safe on any thread.
class Mp3ListCache {
public:
    static Mp3ListCache& instance();
    // The facts of the file at path: kept ones while its size, modification and change times
    // and inode are the same, else read (and kept). Kept ones whose length was reckoned are
    // read again once, counting the whole stream: a first listing stays quick, the next one
    // shows the counted length. A file that cannot be found is not opened, nor kept; nor is
    // one whose reading cancel ended.
    Mp3ListFacts facts(const QString& path, const std::atomic<bool>* cancel = nullptr);
    // Forgets one file (its tag was written here) or all.
    void forget(const QString& path);
    void clear();

private:
    // What tells that a file is the one that was read: its size, modification and change
    // times and its inode.
    struct Stamp {
        qint64 size = 0;
        qint64 mtimeNs = 0;
        qint64 ctimeNs = 0;
        quint64 inode = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Kept {
        Stamp stamp;
        Mp3ListFacts facts;
    };
    struct Store;
    Mp3ListCache();
    ~Mp3ListCache();
    std::unique_ptr<Store> m_store;
};

// The facts of many files read on worker threads (defaultThreads() unless told), first to
// last, while the window thread takes them in the same order.
class Mp3ListReader {
public:
    // More threads than cores: a listing of files not in the disk cache waits on the disk,
    // which answers many reads in flight sooner than one per core.
    static int defaultThreads();
    // resolve turns each name into its file's path on the worker threads; an empty path
    // gives facts of a file that cannot be opened.
    Mp3ListReader(QStringList names, std::function<QString(const QString&)> resolve, int threads = 0);
    ~Mp3ListReader();
    Mp3ListReader(const Mp3ListReader&) = delete;
    Mp3ListReader& operator=(const Mp3ListReader&) = delete;

    qsizetype size() const { return m_names.size(); }
    const QString& name(qsizetype i) const { return m_names.at(i); }
    // The facts of name i, once read; while they are not, busy keeps the windows painted.
    const Mp3ListFacts& take(qsizetype i, BusyListing& busy);

private:
    void work();
    const QStringList m_names; // shared with the caller: read only, never detached
    std::function<QString(const QString&)> m_resolve;
    std::vector<Mp3ListFacts> m_facts;
    std::unique_ptr<std::atomic<bool>[]> m_done;
    std::atomic<qsizetype> m_next{0};
    std::atomic<qsizetype> m_waitingFor{-1}; // the file the window thread waits for
    std::atomic<qsizetype> m_wakeAt{0};      // and the last of the run it waits for with it
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<std::thread> m_threads;
};

// Fills the empty places (nullptr) of rows, one a name of reader in turn, with
// make(name, facts), and drops the places make leaves empty. Each row is a tick of busy, so
// that the windows and the figure stay painted while facts read before come at once.
template <class Row, class Make> void FillFromFiles(QList<Row*>& rows, Mp3ListReader& reader, BusyListing& busy, Make make)
{
    qsizetype next = 0;
    for (Row*& row : rows) {
        if (row)
            continue;
        busy.setProgress(next, reader.size());
        busy.tick();
        const qsizetype i = next++;
        row = make(reader.name(i), reader.take(i, busy));
    }
    rows.removeAll(nullptr);
}
