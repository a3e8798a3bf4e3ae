/*
 * Checks new playlist names and makes, finds and writes the marker files, a name with ".lst" or
 * ".cdr" added, that stand for a playlist in a folder. AcceptNewPlaylistName refuses a name, with
 * a message, when it breaks the file-name rule, would not fit as a marker name or is taken. The
 * path helpers join folder, name and extension. Both save functions write the same "1\r\n" text:
 * SavePlaylistMarker returns whether it worked and WritePlaylistMarker throws when it did not.
 */
#include "core/playlistname.h"

#include "core/filenames.h"
#include "core/globals.h"
#include "platform/errors.h"
#include "platform/pathbytes.h"
#include "platform/prompt.h"
#include "platform/savefile.h"

#include <QFileInfo>

namespace {
constexpr QLatin1StringView kListExt(".lst");
constexpr QLatin1StringView kCdExt(".cdr");
const QByteArray kMarkerText("1\r\n");

// The file-name rule of checkinvalid, and the marker's whole name within the file system's
// 255 bytes as it is written: UTF-8, a kept byte of a name that is not UTF-8 one byte.
// ".lst" and ".cdr" are alike in length, so one count holds for either marker.
bool playlistNameFits(const QString& name)
{
    static_assert(kListExt.size() == kCdExt.size());
    // For example, a name of 100 three-byte characters passes checkinvalid but is 304 bytes with
    // ".lst", over 255, so it is refused.
    return checkinvalid(name) == 0 && EncodePath(name + kListExt).size() <= kMaxNameBytes;
}
} // namespace

bool AcceptNewPlaylistName(const QString& name)
{
    const QString title = QStringLiteral("Quillory");
    if (!playlistNameFits(name)) {
        MsgBox(QStringLiteral("You Cannot Use the Characters  \\ = /: * ? \" < > | In A PlayList Name\n"
                              "Or Name Must Be Less Than 250 Characters Long.\nEnter A New Name."),
               Mb::OKOnly, title);
        return false;
    }
    // Names that differ only in letter case count as the same; with no catalogue loaded, nothing
    // is taken.
    bool taken = false;
    if (Playlists)
        for (const auto& e : *Playlists)
            if (e->PlaylistName().compare(name, Qt::CaseInsensitive) == 0) {
                taken = true;
                break;
            }
    if (taken) {
        MsgBox(QStringLiteral("This Play List Name Already Exists, Enter A New Name"), Mb::OKOnly | Mb::Exclamation,
               title);
        return false;
    }
    return true;
}

namespace {
void writeMarker(const AtomicFile::Put& put) { put(kMarkerText); }

QString markerWhat(const QString& path)
{
    const QString name = MarkedPlaylist(QFileInfo(path).fileName());
    return QStringLiteral("The marker of the playlist \"%1\"").arg(ShownPathName(name));
}
} // namespace

QString ListMarkerPath(const QString& folder, const QString& name) { return folder + name + kListExt; }
QString CdMarkerPath(const QString& folder, const QString& name) { return folder + name + kCdExt; }

// True for ".lst" anywhere in the name, not only at its end, letter case ignored.
bool HoldsListMarker(QStringView fileName) { return fileName.contains(kListExt, Qt::CaseInsensitive); }
bool HoldsCdMarker(QStringView fileName) { return fileName.contains(kCdExt, Qt::CaseInsensitive); }

// Cuts four characters without looking at them: "Rock.lst" gives "Rock".
QString MarkedPlaylist(QStringView fileName) { return fileName.chopped(kListExt.size()).toString(); }

QString PlaylistBeforeListMarker(QStringView fileName)
{
    // For example, "Rock.lst.old" gives "Rock"; a name without ".lst" gives an empty text.
    const qsizetype at = fileName.indexOf(kListExt, 0, Qt::CaseInsensitive);
    return at < 0 ? QString() : fileName.left(at).toString();
}

bool SavePlaylistMarker(const QString& path, const QString& module, const QString& procedure)
{
    return SaveAndKeep({markerWhat(path), path, module, procedure}, writeMarker);
}

void DropWaitingMarkerSaves(const QString& listFolder, const QString& cdFolder, const QString& name)
{
    // A playlist's name is matched ignoring case, as its marker is found.
    if (!listFolder.isEmpty())
        DropKeptSave(ListMarkerPath(listFolder, name), Qt::CaseInsensitive);
    if (!cdFolder.isEmpty())
        DropKeptSave(CdMarkerPath(cdFolder, name), Qt::CaseInsensitive);
}

void WritePlaylistMarker(const QString& path)
{
    const QString what = markerWhat(path);
    const AtomicFile::Outcome outcome =
        SaveOrKeep({what, path, QStringLiteral("modMP3"), QStringLiteral("WritePlaylistMarker")}, writeMarker);
    // Any outcome but Written becomes an AppError carrying the path, with number and text taken
    // from the outcome.
    if (outcome != AtomicFile::Outcome::Written)
        throw AppError(SaveErrorNumber(outcome), SaveFailureText(what, outcome, path), path);
}
