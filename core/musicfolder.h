#pragma once
// The MP3 files of a music folder as every window lists them: the folder's files in name
// order, those whose name is an MP3 file's, each joined with its catalogue song by title;
// the facts of the others are read from their files on worker threads.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "core/busylisting.h"
#include "core/mp3listing.h"
#include "library/catalogues.h"
#include "platform/files.h"

// Whether a file name is an MP3 file's: it ends in ".mp3", letter case ignored.
bool IsMp3FileName(QStringView name);
// Whether a file name is a WAV file's: it ends in ".wav", letter case ignored.
bool IsWavFileName(QStringView name);

// A listed MP3 file's title: its name less ".mp3".
inline QStringView Mp3TitleOf(QStringView fileName) { return fileName.chopped(4); }

// The rows of the MP3 files among files (a folder's files as FolderFilesByName gives them),
// in their order: known(fileName, song) for a file whose title the catalogue holds (the first
// such song), unknown(fileName, facts) for the others, whose facts are read from folder +
// fileName on worker threads while busy keeps the windows painted. A row either leaves empty
// (nullptr) is dropped. Each file is opened by the name the folder gave, never looked up again.
template <class Row, class Known, class Unknown>
QList<Row*> ListMusicFolderMp3s(const QString& folder, const FolderNames& files, const colMp3* catalogue,
                                BusyListing& busy, Known known, Unknown unknown)
{
    const SongsByTitle byTitle(catalogue);
    // Catalogue songs are rows at once; the other files' places wait in the row order
    // (nullptr, a place of names) while their facts are read first to last.
    QList<Row*> rows;
    rows.reserve(files.size());
    QStringList others;
    for (const QStringView name : files) {
        busy.tick();
        if (!IsMp3FileName(name))
            continue;
        if (const clsMP3* song = byTitle.find(Mp3TitleOf(name))) {
            if (Row* row = known(name, *song))
                rows.append(row);
            continue;
        }
        others.append(name.toString());
        rows.append(nullptr);
    }
    Mp3ListReader reader(std::move(others), [folder](const QString& name) { return folder + name; });
    FillFromFiles(rows, reader, busy, unknown);
    return rows;
}

// The titles of the MP3 files of a folder, from one listing of it: whether a song's file is
// there (letter case ignored) without the folder being read again for each song.
class Mp3TitlesInFolder {
public:
    explicit Mp3TitlesInFolder(const QString& folder);
    bool contains(const QString& title) const;

private:
    QSet<QString> m_keys; // the titles' case-fold keys
};
