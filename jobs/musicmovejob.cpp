/*
 * Moves every MP3 file under the plan's root into the target folder, with the marker files of
 * known playlists, walking depth first on one file system. start makes the target, puts the root
 * on m_work and records its device. scheduleStep then queues step, which opens folders from the
 * head of m_work through openNextFolder and passes up to kBatch entries to handle before it queues
 * itself again. Failures go out through report's stepFailed signal; after each signal the code
 * checks that the job still exists, because a handler may delete it.
 */
#include "jobs/musicmovejob.h"

#include <QDir>
#include <QPointer>
#include <QTimer>
#include <sys/stat.h>

#include "core/playlistname.h"
#include "platform/files.h"
#include "platform/pathbytes.h"

namespace {
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The device of a path itself (a link is not followed); false when it cannot be looked at.
bool deviceOf(const QString& path, unsigned long long& device)
{
    struct stat st {};
    // lstat looks at the path itself, so a link's own device is read, not its target's.
    if (::lstat(EncodePath(path).constData(), &st) != 0)
        return false;
    device = static_cast<unsigned long long>(st.st_dev);
    return true;
}
} // namespace

void MoveSongInto(const QString& targetFolder, const QString& sourceFolder, const QString& songFile,
                  const QString& sourceName, const std::function<void(const AppError&)>& fail)
{
    // sourceName is the name as found, such as "Tune.MP3"; songFile is the name it is moved to,
    // here "Tune.mp3".
    const QString source = sourceFolder + (sourceName.isEmpty() ? songFile : sourceName);
    auto moveTo = [&](const QString& target) {
        if (!PathIsFile(source))
            return fail(AppError(Err::FileNotFound, QStringLiteral("File not found: ") + ShownPathName(source)));
        if (!RenamePath(source, target))
            fail(AppError(Err::PathFileAccess, QStringLiteral("Path/File access error: ") + ShownPathName(source)));
    };
    const QString existing = findIgnoringCase(targetFolder, songFile);
    if (existing.isEmpty())
        return moveTo(targetFolder + songFile);
    if (!PathIsFile(source))
        return fail(AppError(Err::FileNotFound, QStringLiteral("File not found: ") + ShownPathName(source)));
    // Equal sizes count as the same song: the source is neither moved nor removed.
    if (PathFileSize(source) == PathFileSize(existing))
        return; // the same song is already there
    // songFile ends in ".mp3", so "Tune.mp3" gives "Tune", and the loop tries "Tune(1).mp3", then
    // "Tune(2).mp3", until a name is free.
    const QString base = songFile.left(songFile.size() - 4);
    for (int n = 1;; ++n) {
        const QString candidate = base + QLatin1Char('(') + QString::number(n) + QStringLiteral(").mp3");
        if (!existsIgnoringCase(targetFolder + candidate))
            return moveTo(targetFolder + candidate);
    }
}

MusicMoveJob::MusicMoveJob(MusicMovePlan plan, QObject* parent) : Job(RunKind::Other, parent), m_plan(std::move(plan)) {}

void MusicMoveJob::start()
{
    if (running())
        return;
    begin();
    m_cancelled = false;
    m_work.clear();
    m_folder.clear();
    // A newTask handler may delete the job; alive is then null and start returns at once.
    QPointer<MusicMoveJob> alive(this);
    emit newTask(QStringLiteral("Moving MP3 Files to ") + m_plan.root + QStringLiteral("My Music Folder. Please Wait..."));
    if (!alive)
        return;
    // mkpath also succeeds when the folder already exists; a failure is reported and the walk
    // still goes on, unless the job was deleted.
    if (!m_plan.target.isEmpty() && !QDir().mkpath(m_plan.target) &&
        !report(QStringLiteral("MoveAllMP3Files"),
                AppError(Err::PathNotFound, QStringLiteral("Path not found: ") + m_plan.target)))
        return;
    // A root whose device cannot be read leaves m_work empty, so the first step finishes well.
    if (!m_plan.root.isEmpty() && deviceOf(m_plan.root, m_device))
        m_work << m_plan.root;
    scheduleStep();
}

void MusicMoveJob::cancel() { m_cancelled = true; }

void MusicMoveJob::scheduleStep()
{
    // One step is queued at a time, and only once the step before has returned: a handler
    // that waits in a box while a step runs never lets the next step start under it.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        step();
    });
}

void MusicMoveJob::step()
{
    if (!running())
        return;
    // Only entries count toward the batch; finishing a folder and opening the next do not.
    for (int handled = 0; handled < kBatch;) {
        if (m_cancelled) {
            m_work.clear();
            m_folder.clear();
            m_entries.clear();
            // A cancel is seen before the next entry, so the entry in hand is always finished.
            finish(JobOutcome::aborted());
            return;
        }
        if (m_folder.isEmpty() && !openNextFolder()) {
            finish(JobOutcome::finishedWell());
            return;
        }
        // Sub-folders are inserted behind the head, so the head is still this folder when it is
        // removed here.
        if (m_next >= qsizetype(m_entries.size())) {
            // The folder is done: off the work list.
            m_work.removeFirst();
            m_folder.clear();
            m_entries.clear();
            continue;
        }
        // False means the job was deleted, so no member may be touched.
        if (!handle(m_entries[size_t(m_next++)]))
            return;
        ++handled;
    }
    scheduleStep();
}

bool MusicMoveJob::openNextFolder()
{
    while (!m_work.isEmpty()) {
        QString folder = m_work.first().trimmed();
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        // A folder that has disappeared since it was queued is skipped.
        if (!PathExists(folder)) {
            m_work.removeFirst();
            continue;
        }
        m_folder = folder;
        m_entries = FolderEntries(folder);
        m_next = 0;
        m_inTarget = same(folder, m_plan.target);
        return true;
    }
    return false;
}

bool MusicMoveJob::handle(const FolderEntry& entry)
{
    const QString& name = entry.name;
    if (entry.kind == FolderEntry::Link)
        return true;
    if (entry.kind == FolderEntry::Folder) {
        unsigned long long device = 0;
        // Sub-folders are searched right after their folder, the last found first.
        if (!name.startsWith(QLatin1Char('.')) && deviceOf(m_folder + name, device) && device == m_device)
            m_work.insert(1, m_folder + name);
        return true;
    }
    // In the target folder only files are skipped; its sub-folders were queued above.
    if (entry.kind != FolderEntry::File || m_inTarget)
        return true;
    // ".mp3" is searched for anywhere in the name, so "x.mp3.old" is moved as "x.mp3".
    const qsizetype mp3 = name.indexOf(QLatin1String(".mp3"), 0, Qt::CaseInsensitive);
    if (mp3 >= 0) {
        QPointer<MusicMoveJob> alive(this);
        MoveSongInto(m_plan.target, m_folder, name.left(mp3) + QStringLiteral(".mp3"), name, [&](const AppError& e) {
            report(QStringLiteral("checkduplicatemp3"), e);
        });
        if (!alive)
            return false;
    }
    if (!HoldsListMarker(name))
        return true;
    const QString playlist = PlaylistBeforeListMarker(name);
    bool known = false;
    for (const QString& p : m_plan.knownPlaylists)
        if (same(p, playlist)) {
            known = true;
            break;
        }
    // A marker already in the target is kept, and this one stays where it is.
    if (!known || existsIgnoringCase(ListMarkerPath(m_plan.target, playlist)))
        return true;
    const QString source = findIgnoringCase(m_folder, ListMarkerPath({}, playlist));
    if (source.isEmpty())
        return true; // ".lst" inside the name, not a marker file
    if (!RenamePath(source, ListMarkerPath(m_plan.target, playlist)))
        return report(QStringLiteral("MoveMP3FilesInFolder"),
                      AppError(Err::PathFileAccess, QStringLiteral("Path/File access error: ") + source));
    return true;
}

bool MusicMoveJob::report(const QString& procedure, const AppError& error)
{
    QPointer<MusicMoveJob> alive(this);
    emit stepFailed(procedure, error);
    // True when the job still exists after every handler has returned.
    return !alive.isNull();
}
