#pragma once
// The rules of playlist names and their marker files. A saved playlist is listed by a marker
// file named after it: name + ".lst" in the music folder, or name + ".cdr" in the default
// music folder when the music folder lies on a CD-ROM drive; it holds the one line "1".
#include <QString>
#include <QStringView>

// True when name may name a new playlist; else tells the user why and returns false: a name
// the file-name rule refuses (one of the nine characters, over 250 characters), one whose
// marker's whole name, ".lst" or ".cdr" included, is longer than a file name may be (255
// bytes, as the name is written), or one a playlist already has, letter case ignored.
bool AcceptNewPlaylistName(const QString& name);

// The marker of playlist name: folder + name + ".lst", or ".cdr" for the marker of a music
// folder on a CD-ROM drive.
QString ListMarkerPath(const QString& folder, const QString& name);
QString CdMarkerPath(const QString& folder, const QString& name);

// Whether a file name is taken for a marker: it holds ".lst" (".cdr") anywhere, letter case
// ignored.
bool HoldsListMarker(QStringView fileName);
bool HoldsCdMarker(QStringView fileName);

// The playlist a listed marker names: its file name less the last four characters.
QString MarkedPlaylist(QStringView fileName);
// The playlist a ".lst" marker names where markers are moved: the part of the file name
// before its first ".lst" (empty when it holds none).
QString PlaylistBeforeListMarker(QStringView fileName);

// Saves the marker file at path (SaveAndKeep of platform/savefile.h): a failure is told in
// plain words, naming the marker, and kept. True when written.
bool SavePlaylistMarker(const QString& path, const QString& module, const QString& procedure);
// The same for a run, which tells nothing itself: a failure is kept and thrown as AppError
// in the same words, for the run's report.
void WritePlaylistMarker(const QString& path);
// Ends a save of playlist name's marker still waiting (for room, say) in listFolder (".lst")
// or cdFolder (".cdr"): the playlist was deleted.
void DropWaitingMarkerSaves(const QString& listFolder, const QString& cdFolder, const QString& name);
