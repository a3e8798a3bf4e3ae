#pragma once
// What a listing shows of MP3 files that the catalogue does not know, read from the files
// themselves on several threads, through the facts kept for the run (controls/mp3listcache.h).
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

#include "controls/mp3listcache.h"
#include "core/busylisting.h"
#include "platform/signalcleanup.h"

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
    // Ends the threads and joins them; a file not read by then is taken as one not opened.
    void stop();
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
    // The program's end stops the threads before static objects they use go (exit()).
    std::unique_ptr<StoppedAtProgramEnd> m_atEnd;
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
