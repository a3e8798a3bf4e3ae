#include "jobs/ripencodejob.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "controls/acd.h"
#include "core/encoderoptions.h"
#include "platform/errors.h"
#include "core/filenames.h"
#include "core/globals.h"
#include "core/mp3tags.h"
#include "core/playlistname.h"
#include "core/writablefolder.h"
#include "platform/childprocess.h"
#include "platform/freespace.h"
#include "platform/services.h"
#include "platform/signalcleanup.h"
#include "platform/pathbytes.h"

namespace {
// The error log names the steps as the progress window always did.
const QString kModule = QStringLiteral("frmCDRip");
constexpr qint64 kPauseMs = 1000;      // before an abandoned track's file is removed
constexpr int kFlagCheckMs = 100;      // how soon a RipAbort set from outside is seen
constexpr int kPollMs = 10;            // an encoder that cannot report its end is asked this often

// Room kept free beyond a track read further ahead than the next one, as the rip's room
// check before the run leaves it.
constexpr qint64 kRoomReserve = 21960000;


bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A track's WAV size from its listed length ("mm:ss"): 44,100 samples of 4 bytes a second.
qint64 wavBytesFor(const QString& length)
{
    const qsizetype colon = length.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return 0;
    const qint64 secs = length.left(colon).toLongLong() * 60 + length.mid(colon + 1).toLongLong();
    return 44 + secs * 176400;
}
} // namespace

QString RipEncodeJob::readErrorText()
{
    return QStringLiteral("Error: can not read track. Be sure You Have A Music CD Loaded And Not A Data CD!");
}

QString RipEncodeJob::driveGoneText(int track)
{
    return QStringLiteral("The CD drive was disconnected while track %1 was read. The track was not ripped.").arg(track);
}

QString RipEncodeJob::discOutText(int track)
{
    return QStringLiteral("The disc was taken out while track %1 was read. The track was not ripped.").arg(track);
}

QString RipEncodeJob::damagedText(int track, const QString& stretch)
{
    return QStringLiteral("Track %1 could not be read from %2: the disc is damaged there, or was taken out. "
                          "The track was not ripped.")
        .arg(track)
        .arg(stretch);
}

QString RipEncodeJob::triedTooLongText(int track, int sectors, qint64 failingMs, const QString& stretch)
{
    const qint64 minutes = std::max<qint64>(failingMs / 60000, 1);
    return QStringLiteral("Track %1 could not be read: after %2 of trying, the drive could still not read %3 of it, "
                          "from %4. The disc is scratched or dirty. The track was not ripped.")
        .arg(track)
        .arg(minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes))
        .arg(sectors == 1 ? QStringLiteral("1 sector") : QStringLiteral("%1 sectors").arg(sectors))
        .arg(stretch);
}

QString RipEncodeJob::encoderFailedText(const QString& wavName)
{
    return QStringLiteral("Error: the MP3 encoder failed on ") + ShownPathName(wavName);
}

QString RipEncodeJob::encoderMissingText()
{
    return QStringLiteral("Error: the MP3 encoder (lame) could not be started. Please install lame and try again.");
}

QString RipEncodeJob::wavKeptText(const QString& wavName, qint64 bytes)
{
    return QStringLiteral("\n\nThe track was ripped whole: its WAV file \"%1\" (%2) was kept in the Music Folder.")
        .arg(ShownPathName(wavName), QLocale::c().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat));
}

QString RipEncodeJob::wavKeptNote(const Track& t) const
{
    // Only a rip to MP3 alone keeps a WAV the user did not ask for.
    if (m_plan.outputMode != 1 || !t.wavKept)
        return {};
    return wavKeptText(t.wavName, PathFileSize(wavPath(t)));
}

RipEncodeJob::RipEncodeJob(RipPlan plan, ACD& reader, QObject* parent)
    : Job(RunKind::Rip, parent), m_plan(std::move(plan)), m_reader(&reader)
{
    setModule(kModule);
    connect(&reader, &ACD::ActPosition, this, &RipEncodeJob::onPosition);
    connect(&reader, &ACD::ReadComplete, this, &RipEncodeJob::onReadComplete);
    connect(&m_tick, &QTimer::timeout, this, &RipEncodeJob::advance);
}

RipEncodeJob::~RipEncodeJob()
{
    if (m_reader && m_reading)
        m_reader->StopRead();
    if (m_reader && running())
        m_reader->LockTray(false);
    m_reading = nullptr;
    for (Track& t : m_tracks)
        dropTrack(t);
}

int RipEncodeJob::encoderSlots() { return std::max(1, ChildProcesses().cores() - 1); }

void RipEncodeJob::start()
{
    if (running())
        return;
    begin(); // a new run: a flag left from an earlier one does not stop it (Runs::add)
    m_nextRead = 0;
    m_done = 0;
    m_cancelled = false;
    m_readerStopped = false;
    m_reading = nullptr;
    m_tracks.clear();
    m_signalCleanup = std::make_unique<SignalCleanup>();
    // The disc stays in for the run where the drive can lock its tray; every end lets it go.
    if (m_reader)
        m_reader->LockTray(true);
    m_stage = Stage::Running;
    m_tick.start(kFlagCheckMs);
    // The first track's read begins at once, also when the run is held already.
    m_inStep = true;
    while (m_stage == Stage::Running && !(!m_tracks.empty() && m_tracks.front().readBegun) && stepInHand()) {
    }
    m_inStep = false;
    advance();
}

void RipEncodeJob::cancel()
{
    if (!running())
        return;
    m_held = false;
    if (!m_cancelled) {
        m_cancelled = true;
        setAbortFlag(-1);
    }
    QMetaObject::invokeMethod(this, &RipEncodeJob::advance, Qt::QueuedConnection);
}

void RipEncodeJob::stopNow()
{
    if (!running())
        return;
    m_held = false;
    m_cancelled = true;
    setAbortFlag(-1);
    if (m_stage == Stage::Running)
        abortRun();
    // The pauses between the removals are for a user watching; the end removes them at once.
    for (QString& file : m_cleanUp)
        dropFile(file);
    m_cleanUp.clear();
    endRun(m_stage == Stage::CleaningUp ? m_outcome : JobOutcome::aborted());
}

void RipEncodeJob::hold() { m_held = true; }

void RipEncodeJob::release()
{
    m_held = false;
    QMetaObject::invokeMethod(this, &RipEncodeJob::advance, Qt::QueuedConnection);
}

bool RipEncodeJob::abortAsked() const { return m_cancelled || abortFlag() == -1 || !m_reader; }

// Every event comes here: the run takes each step whose cause has arrived, one at a time.
void RipEncodeJob::advance()
{
    if (m_inStep || !running())
        return;
    m_inStep = true;
    for (;;) {
        if (m_stage == Stage::CleaningUp) {
            if (!m_held && Clocks().monotonicMs() >= m_alarmAt)
                cleanUpNext();
            break;
        }
        if (m_stage != Stage::Running || m_held)
            break;
        if (abortAsked()) {
            abortRun();
            continue;
        }
        pollEncoders();
        if (stepInHand())
            continue;
        if (m_stage != Stage::Running)
            continue;
        startEncoders();
        if (abortAsked())
            continue;
        if (mayReadAhead()) {
            Track t;
            t.index = m_nextRead++;
            m_tracks.push_back(std::move(t));
            startRead(m_tracks.back());
            continue;
        }
        break;
    }
    tellEncodePercent();
    m_inStep = false;
}

// While the track in hand is encoded, percent tells how far its MP3 has grown.
void RipEncodeJob::tellEncodePercent()
{
    Track* t = inHand();
    if (m_stage != Stage::Running || !t || !t->encodingShown || !t->encoder || t->encoderEnded)
        return;
    const QFileInfo made(t->mp3Part);
    const int p = EncodePercent(made.exists() ? made.size() : 0, std::clamp<qint64>(t->expected, 0, INT32_MAX));
    if (p == m_encodePercent)
        return;
    m_encodePercent = p;
    emit percent(p);
}

QString RipEncodeJob::newPart()
{
    return m_signalCleanup ? m_signalCleanup->addNew(m_plan.folder) : UnfinishedFilePath(m_plan.folder);
}

void RipEncodeJob::dropFile(QString& path)
{
    if (path.isEmpty())
        return;
    QFile::remove(path);
    if (m_signalCleanup)
        m_signalCleanup->forget(path);
    path.clear();
}

// Stops what works on the track and removes its unfinished files.
void RipEncodeJob::dropTrack(Track& t)
{
    if (t.encoder) {
        t.encoder->kill();
        t.encoder.reset();
    }
    dropFile(t.wavPart);
    dropFile(t.mp3Part);
}

// Whether a name is taken by a track of this run that has not made its file yet.
bool RipEncodeJob::claimed(const QString& name) const
{
    // A WAV that goes once encoded (MP3 only) never takes its name: it claims none.
    const bool wavsKept = m_plan.outputMode != 1;
    for (const Track& t : m_tracks)
        if ((wavsKept && !t.wavKept && same(t.wavName, name)) || same(t.mp3Name, name))
            return true;
    return false;
}

// The track's file name and its WAV's name, chosen once, when its read is due.
void RipEncodeJob::nameTrack(Track& t)
{
    if (!t.base.isEmpty())
        return;
    const RipTrack& rt = m_plan.tracks[t.index];
    // A track without a usable name (a CDDB entry may leave it empty) keeps its number.
    t.base = removeinvalid(rt.name.trimmed().isEmpty() ? QStringLiteral("Track No. ") + QString::number(rt.number)
                                                       : rt.name);
    t.wavName = checkduplwav(t.base + QStringLiteral(".wav"), [this](const QString& n) { return claimed(n); });
}

// The track in hand is the first not made whole: the window shows its steps.
void RipEncodeJob::showInHand()
{
    Track& t = m_tracks.front();
    t.shown = true;
    setAbortFlag(0);
    const RipTrack& rt = m_plan.tracks[t.index];
    emit nextTrack(m_done + 1, static_cast<int>(m_plan.tracks.size()));
    emit reading(rt.number, t.wavName);
    if (t.readBegun)
        emit percent(t.readPercent); // read ahead: the read goes on (or has ended) as this one's
}

// One step on the track in hand, when its cause has come; false when there is none.
bool RipEncodeJob::stepInHand()
{
    if (m_tracks.empty()) {
        if (m_nextRead >= m_plan.tracks.size()) {
            endRun(JobOutcome::finishedWell());
            return true;
        }
        Track t;
        t.index = m_nextRead++;
        m_tracks.push_back(std::move(t));
    }
    Track& t = m_tracks.front();
    nameTrack(t);
    if (!t.shown) {
        showInHand();
        return true;
    }
    if (!t.readBegun) {
        if (m_reading)
            return false; // cannot be: the reader takes the tracks in order
        startRead(t);
        return true;
    }
    if (!t.readEnded)
        return false;
    if (!t.readTold) {
        t.readTold = true;
        if (t.readFailed) {
            QString why = readErrorText();
            if (t.readGone)
                why = driveGoneText(m_plan.tracks[t.index].number);
            else if (t.readDiscOut)
                why = discOutText(m_plan.tracks[t.index].number);
            else if (!t.readDamaged.isEmpty())
                why = damagedText(m_plan.tracks[t.index].number, t.readDamaged);
            else if (t.readTooLong)
                why = triedTooLongText(m_plan.tracks[t.index].number, t.readUnread, t.readFailingMs, t.readUnreadStretch);
            else if (t.readNoRoom)
                why = DiskFullText(m_plan.folder, t.wavName);
            else if (const WriteTrouble trouble = WriteTroubleOf(m_plan.folder); trouble != WriteTrouble::None)
                why = WriteFailedText(trouble, m_plan.folder, t.wavName, QStringLiteral("WAV"));
            failRun(why, {t.wavPart});
            return true;
        }
        if (t.readInexact > 0)
            emit infoMessage(ACD::inexactText(t.readInexact), Warning);
        // A WAV kept takes its name now, unless lame already reads it ahead under its first.
        if (m_plan.outputMode != 1 && !t.encoder && !t.encoderEnded && !settleWav(t))
            return true;
        if (!keepsMp3()) {
            finishTrack(t, QString());
            return true;
        }
        return true;
    }
    if (t.encoderStartFailed) {
        // Without the encoder no MP3 is made: the run fails rather than pass an empty result on.
        if (settleWav(t))
            failRun(encoderMissingText() + wavKeptNote(t), {});
        return true;
    }
    if (!t.encoder && !t.encoderEnded)
        return false; // its encoder starts as a slot is free
    if (!t.encodingShown) {
        t.encodingShown = true;
        m_encodePercent = 0;
        emit percent(0);
        emit encoding(t.mp3Name, t.mp3Part, std::clamp<qint64>(t.expected, 0, INT32_MAX));
        return true;
    }
    if (!t.encoderEnded)
        return false;
    const QFileInfo made(t.mp3Part);
    if (t.encoderExit != 0 || !made.exists() || made.size() == 0) {
        if (t.encoderExit != 0) {
            const EncoderCommand cmd = BuildEncoderCommand(m_plan.bitRate, t.wavInput, t.mp3Part);
            WriteErrorLog(kModule, QStringLiteral("StartEncoding"), Err::FileNotFound,
                          QStringLiteral("The MP3 encoder ended with exit code %1: ").arg(t.encoderExit) + cmd.display,
                          QStringLiteral("lame"));
        }
        // A failed encoder keeps the track's WAV: the rip itself is good.
        const WriteTrouble trouble = WriteTroubleOf(m_plan.folder);
        const QString why = trouble != WriteTrouble::None
                                ? WriteFailedText(trouble, m_plan.folder, t.mp3Name, QStringLiteral("MP3"))
                                : encoderFailedText(t.wavName);
        if (settleWav(t))
            failRun(why + wavKeptNote(t), {t.mp3Part});
        return true;
    }
    if (m_plan.outputMode == 1)
        dropFile(t.wavPart);
    else if (!settleWav(t))
        return true;
    finishTrack(t, t.mp3Name.left(t.mp3Name.size() - 4));
    return true;
}

// The track's WAV is whole and kept: it takes its own name. False when it could not, and
// the run ends with the reason.
bool RipEncodeJob::settleWav(Track& t)
{
    if (t.wavKept || t.wavPart.isEmpty())
        return true;
    const QString part = t.wavPart;
    const QString name = settleOutput(part, m_plan.folder, t.wavName);
    if (name.isEmpty()) {
        failRun(WriteFailedText(WriteTroubleOf(m_plan.folder), m_plan.folder, t.wavName, QStringLiteral("WAV")),
                {t.wavPart});
        return false;
    }
    if (m_signalCleanup)
        m_signalCleanup->forget(part);
    t.wavPart.clear();
    t.wavName = name;
    t.wavKept = true;
    return true;
}

void RipEncodeJob::startRead(Track& t)
{
    const RipTrack& rt = m_plan.tracks[t.index];
    nameTrack(t);
    const bool ahead = &t != &m_tracks.front();
    t.wavPart = newPart();
    t.readPercent = 0;
    int16_t number = rt.number;
    int16_t r = ACD::NoDisc;
    if (m_reader)
        r = m_reader->ReadTrack(number, t.wavPart);
    if (r != ACD::Started) {
        dropFile(t.wavPart);
        m_readerStopped = true;
        if (ahead) {
            // The track is read when its turn comes, and says why it cannot be.
            t.readStartFailed = true;
            return;
        }
        // A WAV that cannot be made is a write that failed, not a disc that cannot be read.
        const QString why = r == ACD::CannotWrite ? WriteFailedText(m_plan.folder, t.wavName, QStringLiteral("WAV"))
                            : r == ACD::DriveGone ? driveGoneText(rt.number)
                                                  : readErrorText();
        failRun(why, {});
        return;
    }
    t.readBegun = true;
    t.readStartFailed = false;
    m_readerStopped = false;
    m_reading = &t;
    emit readStarted(rt.number, ahead);
}

// The reader takes the next track while every track read has its encoder, the reader is
// free, and a WAV more fits on the disk.
bool RipEncodeJob::mayReadAhead() const
{
    if (!keepsMp3() || m_readerStopped || m_reading || m_nextRead >= m_plan.tracks.size() || m_tracks.empty())
        return false;
    int wavs = 0;
    for (const Track& t : m_tracks) {
        // A track that will end the run in its turn: nothing more is read.
        if (!t.readBegun || t.readStartFailed || t.encoderStartFailed || (t.encoderEnded && t.encoderExit != 0))
            return false;
        if (!t.encoder && !t.encoderEnded)
            return false; // a track read waits for an encoder
        if (!t.wavPart.isEmpty() || t.wavKept)
            ++wavs;
    }
    // The run's room check counts two WAVs at once; a third waits for room.
    if (wavs >= 2) {
        const qint64 free = FreeBytesOf(m_plan.folder);
        const qint64 need = 2 * wavBytesFor(m_plan.tracks[m_nextRead].length) + kRoomReserve;
        if (free >= 0 && free < need)
            return false;
    }
    return true;
}

void RipEncodeJob::startEncoders()
{
    if (!keepsMp3())
        return;
    int busy = 0;
    for (const Track& t : m_tracks) {
        if (t.encoderStartFailed)
            return; // no encoder: no further one is tried
        if (t.encoder)
            ++busy;
    }
    for (Track& t : m_tracks) {
        if (busy >= encoderSlots())
            return;
        const bool inHand = &t == &m_tracks.front();
        const bool ready = inHand ? t.readTold : t.readEnded && !t.readFailed;
        if (!ready || t.encoder || t.encoderEnded)
            continue;
        if (!startEncoder(t))
            return;
        ++busy;
    }
}

bool RipEncodeJob::startEncoder(Track& t)
{
    t.mp3Name = checkduplmp3(t.base + QStringLiteral(".mp3"), [this, &t](const QString& n) {
        for (const Track& o : m_tracks)
            if (&o != &t && same(o.mp3Name, n))
                return true;
        return false;
    });
    t.wavInput = t.wavKept ? wavPath(t) : t.wavPart;
    tryStep(QStringLiteral("StartEncoding"), [&] {
        const double ratio = getencoderratio(m_plan.bitRate);
        t.expected = ratio > 0 ? static_cast<qint64>(std::nearbyint(QFileInfo(t.wavInput).size() / ratio)) : 0;
    });
    t.mp3Part = newPart();
    if (&t == &m_tracks.front()) {
        // The track in hand: the window shows the encoding as lame starts.
        t.encodingShown = true;
        m_encodePercent = 0;
        emit percent(0);
        emit encoding(t.mp3Name, t.mp3Part, std::clamp<qint64>(t.expected, 0, INT32_MAX));
    }
    const EncoderCommand cmd = BuildEncoderCommand(m_plan.bitRate, t.wavInput, t.mp3Part);
    t.encoder = ChildProcesses().create();
    if (!t.encoder->start(cmd.program, cmd.arguments)) {
        t.encoder.reset();
        dropFile(t.mp3Part);
        t.encoderStartFailed = true;
        WriteErrorLog(kModule, QStringLiteral("StartEncoding"), Err::FileNotFound,
                      QStringLiteral("The MP3 encoder could not be started: ") + cmd.display, QStringLiteral("lame"));
        return false;
    }
    const quint64 run = ++m_encoderRuns;
    t.encoderRun = run;
    t.encoderNotifies = t.encoder->notifyWhenFinished([this, run] {
        // Queued: a kill() reports the end from inside the call.
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                for (const Track& o : m_tracks)
                    if (o.encoderRun == run && o.encoder) {
                        advance();
                        return;
                    }
            },
            Qt::QueuedConnection);
    });
    if (!t.encoderNotifies)
        m_tick.setInterval(kPollMs);
    return true;
}

void RipEncodeJob::pollEncoders()
{
    for (Track& t : m_tracks) {
        if (!t.encoder || !t.encoder->finished())
            continue;
        t.encoderEnded = true;
        t.encoderExit = t.encoder->exitCode();
        t.encoder.reset();
        // A track encoded gives its WAV's room back at once, in whatever order they end.
        if (t.encoderExit == 0 && m_plan.outputMode == 1 && QFileInfo(t.mp3Part).size() > 0)
            dropFile(t.wavPart);
    }
    bool polled = false;
    for (const Track& t : m_tracks)
        polled = polled || (t.encoder && !t.encoderNotifies);
    m_tick.setInterval(polled ? kPollMs : kFlagCheckMs);
}

void RipEncodeJob::onPosition(int32_t position)
{
    if (!m_reading)
        return;
    m_reading->readPercent = position / 10;
    if (m_reading == &m_tracks.front())
        emit percent(position / 10);
}

void RipEncodeJob::onReadComplete()
{
    if (!m_reader || !m_reading)
        return;
    Track& t = *m_reading;
    m_reading = nullptr;
    t.readEnded = true;
    // A WAV that is not there whole is no track, whatever the reader said.
    t.readFailed = m_reader->ReadFailed() || QFileInfo(t.wavPart).size() <= 44;
    t.readNoRoom = m_reader->ReadFailedForRoom();
    t.readGone = m_reader->ReadFailedForGoneDrive();
    t.readDiscOut = m_reader->ReadFailedForDiscOut();
    t.readDamaged = m_reader->DamagedStretch();
    t.readTooLong = m_reader->ReadFailedForTime();
    t.readUnread = m_reader->UnreadSectors();
    t.readFailingMs = m_reader->FailingReadsMs();
    t.readUnreadStretch = m_reader->UnreadStretch();
    t.readInexact = m_reader->InexactSectors();
    if (t.readFailed)
        m_readerStopped = true; // told when the track is in hand
    advance();
}

// The track's files are whole: its tag, song record and playlist entry follow.
void RipEncodeJob::finishTrack(Track& t, const QString& wantedTitle)
{
    // Filed under the CD window's encode run, as the steps were before the run was a job.
    const auto trap = [&](const std::function<void()>& step) {
        tryStep(QStringLiteral("sscmdEncode_Click"), step, QStringLiteral("frmCD"));
    };
    const int n = m_done + 1;
    const RipTrack& rt = m_plan.tracks[t.index];
    QString title = wantedTitle;
    if (!title.isEmpty()) {
        QString category = m_plan.category;
        QString genre = GetGenreNumber(category);
        if (category.isEmpty() || same(category, QStringLiteral("Category")) ||
            (genre == QLatin1String("0") && !same(category, QStringLiteral("Blues"))))
            genre = QStringLiteral("80");
        // Tagged before it takes its name: the MP3 is whole once it is seen.
        trap([&] {
            MP3WriteTag(t.mp3Part, title, m_plan.artist, m_plan.album, QStringLiteral("Time=") + rt.length, genre,
                        [this](int number, const QString& why) {
                            emit logError(QStringLiteral("MP3WriteTag"), number, why, QStringLiteral("modMP3"));
                        });
        });
        const QString part = t.mp3Part;
        const QString name = settleOutput(part, m_plan.folder, t.mp3Name);
        if (name.isEmpty()) {
            failRun(WriteFailedText(WriteTroubleOf(m_plan.folder), m_plan.folder, t.mp3Name, QStringLiteral("MP3")),
                    {t.mp3Part});
            return;
        }
        if (m_signalCleanup)
            m_signalCleanup->forget(part);
        t.mp3Part.clear();
        t.mp3Name = name;
        title = name.left(name.size() - 4);
        if (same(category, QStringLiteral("Category")))
            category = QStringLiteral("N/A");
        trap([&] {
            if (SongLibrary)
                SongLibrary->Add(title, m_plan.artist, rt.length, m_plan.album, category, QString(), QString());
        });
        if (!m_plan.playlist.isEmpty()) {
            trap([&] {
                if (Playlists)
                    Playlists->Add(m_plan.playlist, static_cast<int16_t>(n), title, m_plan.artist, rt.length, QString(),
                                   QString());
            });
            if (n == 1) {
                trap([&] { WritePlaylistMarker(ListMarkerPath(m_plan.folder, m_plan.playlist)); });
            }
        }
    }
    m_done = n;
    const QString shown = title.isEmpty() ? t.wavName.left(t.wavName.size() - 4) : title;
    m_tracks.pop_front();
    emit percent(100);
    emit trackDone(n, shown);
}

// Stopped by the user: what the step in hand left half made goes, a second apart; what the
// tracks read or encoded ahead made goes at once.
void RipEncodeJob::abortRun()
{
    if (m_reader && m_reading)
        m_reader->StopRead();
    m_reading = nullptr;
    QStringList files;
    if (!m_tracks.empty()) {
        Track& t = m_tracks.front();
        if (t.encoder) {
            t.encoder->kill();
            t.encoder.reset();
        }
        // A WAV read whole and kept stays: the rip itself is good.
        if (m_plan.outputMode == 3 && t.readTold)
            settleWav(t);
        if (m_stage != Stage::Running)
            return;
        files << t.mp3Part << t.wavPart;
        files.removeAll(QString());
        for (size_t i = 1; i < m_tracks.size(); ++i)
            dropTrack(m_tracks[i]);
    }
    endAfterCleanUp(JobOutcome::aborted(), files);
}

// The run fails: encoders and the reader stop, the tracks ahead go at once, and `files`
// of the track in hand a second apart.
void RipEncodeJob::failRun(const QString& why, QStringList files)
{
    setAbortFlag(-1);
    if (m_reader && m_reading)
        m_reader->StopRead();
    m_reading = nullptr;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        Track& t = m_tracks[i];
        if (t.encoder) {
            t.encoder->kill();
            t.encoder.reset();
        }
        if (i > 0)
            dropTrack(t);
    }
    files.removeAll(QString());
    endAfterCleanUp(JobOutcome::failed(why), files);
}

void RipEncodeJob::endAfterCleanUp(const JobOutcome& outcome, QStringList files)
{
    m_stage = Stage::CleaningUp;
    m_outcome = outcome;
    m_cleanUp = std::move(files);
    m_alarmAt = Clocks().monotonicMs() + kPauseMs;
    m_tick.setInterval(kPollMs);
    if (!m_tick.isActive())
        m_tick.start();
}

void RipEncodeJob::cleanUpNext()
{
    if (!m_cleanUp.isEmpty()) {
        QString file = m_cleanUp.takeFirst();
        dropFile(file);
    }
    if (!m_cleanUp.isEmpty()) {
        m_alarmAt = Clocks().monotonicMs() + kPauseMs;
        return;
    }
    setAbortFlag(-1);
    endRun(m_outcome);
}

void RipEncodeJob::endRun(const JobOutcome& outcome)
{
    m_stage = Stage::Idle;
    m_tick.stop();
    if (m_reader && m_reading)
        m_reader->StopRead();
    m_reading = nullptr;
    for (Track& t : m_tracks)
        dropTrack(t);
    m_tracks.clear();
    m_signalCleanup.reset();
    if (m_reader)
        m_reader->LockTray(false);
    finish(outcome);
}
