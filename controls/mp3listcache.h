#pragma once
// What a listing shows of MP3 files that the catalogue does not know, read from the files
// themselves and kept for the rest of the run, so that a folder listed again reads only the
// files that changed since; a play's count of a stream the listing could only reckon is kept
// here too.
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "controls/mp3facts.h"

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
// (cancel) reaches only the real one, and a reader set by setMp3FactsReaderTold.
void setMp3FactsReader(std::function<Mp3FileFacts(const QString&)> reader);
void setMp3FactsReaderTold(std::function<Mp3FileFacts(const QString&, const std::atomic<bool>* cancel)> reader);

// What tells that a file is the one that was read: its size, modification and change times
// and its inode. The change time moves with every write and every change of the times
// themselves, so a same-size edit that puts the modification time back, or a file copied over
// with its time kept, is read again; the inode tells a file put in the place of another.
struct Mp3FileStamp {
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    quint64 inode = 0;
    static Mp3FileStamp of(const struct stat& st);
    bool operator==(const Mp3FileStamp&) const = default;
};

// The facts read so far in this run, by path, with the stamp the file had when it was read.
// Safe on any thread.
class Mp3ListCache {
public:
    static Mp3ListCache& instance();
    // The facts of the file at path: kept ones while its stamp is the same, else read (and
    // kept). Kept ones whose length was reckoned are read again once, counting the whole
    // stream: a first listing stays quick, the next one shows the counted length. A file that
    // cannot be found is not opened, nor kept; nor is one whose reading cancel ended.
    Mp3ListFacts facts(const QString& path, const std::atomic<bool>* cancel = nullptr);
    // Keeps the facts of the file at path as it was (stamp) once its whole stream was counted
    // (CountedMp3FileFacts: a play counts it): a listing of the file unchanged since shows
    // them without reading it.
    void keepCounted(const QString& path, const Mp3FileStamp& stamp, const Mp3FileFacts& counted);
    // Forgets one file (its tag was written here) or all.
    void forget(const QString& path);
    void clear();

private:
    struct Store;
    Mp3ListCache();
    ~Mp3ListCache();
    std::unique_ptr<Store> m_store;
};
