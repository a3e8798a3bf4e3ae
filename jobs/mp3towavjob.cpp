#include "jobs/mp3towavjob.h"

#include <QMetaObject>
#include <algorithm>
#include <utility>

#include "controls/mp3play.h"
#include "controls/wavcheck.h"
#include "controls/wavfileout.h"
#include "platform/errors.h"
#include "core/filenames.h"
#include "core/globals.h"
#include "core/mp3tags.h"
#include "core/writablefolder.h"
#include "platform/services.h"
#include "platform/signalcleanup.h"
#include "platform/pathbytes.h"

int16_t DecodePercent(int32_t frame, int32_t frameCount, int32_t bitRate, int16_t previous)
{
    const qint64 total = bitRate <= 48000 ? frameCount / 2 : frameCount;
    if (total <= 0)
        return previous;
    return int16_t(std::min<qint64>(qint64(frame) * 100 / total, 100));
}

Mp3ToWavJob::Mp3ToWavJob(Mp3Play& player, QObject* parent) : Job(RunKind::Decode, parent), m_player(player)
{
    connect(&m_player, &Mp3Play::ActFrame, this, &Mp3ToWavJob::onFrame);
    connect(&m_player, &Mp3Play::ThreadEnded, this, &Mp3ToWavJob::onEnded);
}

Mp3ToWavJob::~Mp3ToWavJob() = default;

void Mp3ToWavJob::start()
{
    if (running())
        return;
    begin();
    m_made = QStringList(m_plan.items.size(), QString());
    m_failedMp3.clear();
    m_next = 0;
    m_current = -1;
    m_currentWav.clear();
    m_partial.clear();
    m_cancelled = false;
    m_endQueued = false;
    m_cleaningUp = false;
    m_signalCleanup = std::make_unique<SignalCleanup>();
    next();
}

void Mp3ToWavJob::next()
{
    setAbortFlag(0);
    if (m_next >= m_plan.items.size()) {
        end(JobOutcome::finishedWell());
        return;
    }
    m_current = m_next++;
    const Mp3ToWavPlan::Item& item = m_plan.items[m_current];
    const QString wavName = checkduplwav(item.wavName);
    // Recorded before the decoder starts, so an abort (or a signal) also removes a partly
    // written file.
    m_currentWav = m_signalCleanup->addNew(m_plan.folder);
    m_currentName = wavName;
    m_made[m_current] = m_currentWav;
    if (!m_plan.task.isEmpty())
        emit newTask(m_plan.task);
    emit nextTrack(m_current + 1, int(m_plan.items.size()));
    emit fileStarted(m_current, item.mp3Name, wavName);
    if (!running())
        return;
    int16_t opened = 1;
    QString refusal;
    tryStep(QStringLiteral("ConvertMP3"), [&] {
        opened = m_player.Open(m_plan.folder + item.mp3Name, m_currentWav);
        // A song longer than a WAV file can tell is refused before a byte is decoded.
        if (opened == 0 && !FitsInWav(m_player.CdFrames())) {
            refusal = TooLongForWavText(item.mp3Name, m_player.LengthMs());
            m_player.Close();
        } else if (opened == 0) {
            m_player.Play();
        }
    });
    if (opened == 0 && refusal.isEmpty())
        return;
    dropFile(std::exchange(m_currentWav, QString()));
    if (!passRefused(refusal))
        return;
    // Nothing will be decoded, so no end event comes: the run moves on from the event queue,
    // as it would after an end event.
    m_endQueued = true;
    QMetaObject::invokeMethod(this, &Mp3ToWavJob::onEnded, Qt::QueuedConnection);
}

// The file in hand cannot be decoded (why empty) or is refused for why: a burn's preparation
// stops at it; another run reports it and goes on (true).
bool Mp3ToWavJob::passRefused(const QString& why)
{
    m_made[m_current].clear();
    const QString mp3Name = m_plan.items[m_current].mp3Name;
    if (m_plan.stopAtUnreadable) {
        m_failedMp3 = mp3Name;
        end(JobOutcome::failed(why));
        return false;
    }
    if (why.isEmpty())
        emit logError(QStringLiteral("ConvertMP3"), Err::FileNotFound,
                      QStringLiteral("The MP3 file cannot be decoded: ") + ShownPathName(m_plan.folder + mp3Name));
    else
        emit infoMessage(why, Job::Error);
    return true;
}

QString TooLongForWavText(const QString& mp3Name, int32_t lengthMs)
{
    const auto clock = [](qint64 s) {
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    };
    return QStringLiteral("\"%1\" Was Not Converted: It Plays For %2, And A WAV File Holds At Most %3 Of CD Sound.")
        .arg(mp3Name, clock((qint64(std::max(lengthMs, 0)) + 500) / 1000), clock(kWavMostDataBytes / 4 / 44100));
}

QString DamagedSongText(const QString& shownName, qint64 soundMs)
{
    return QStringLiteral("\"%1\" Is Damaged After %2: No MP3 Audio Could Be Read Past There")
        .arg(shownName, MinutesSeconds(std::max<qint64>(soundMs, 0) / 1000));
}

void Mp3ToWavJob::onFrame(int32_t frame)
{
    // A run asked to stop tells no more progress: a frame still queued says nothing new.
    if (!running() || m_cleaningUp || m_cancelled)
        return;
    setRunPercent(DecodePercent(frame, m_player.FrameCount(), m_player.BitRate(), runPercent()));
    emit percent(runPercent());
}

void Mp3ToWavJob::onEnded()
{
    m_endQueued = false;
    if (!running() || m_cleaningUp)
        return;
    const bool writeFailed = m_player.WriteFailed();
    const bool wavFull = m_player.WavFull();
    const bool undecodable = m_player.Undecodable();
    const qint64 damagedAtMs = m_player.DamagedAtMs();
    const int32_t lengthMs = m_player.LengthMs();
    const QString junk = m_player.JunkPassedOver();
    m_player.Close();
    const QString written = std::exchange(m_currentWav, QString());
    if (m_cancelled || abortFlag() == -1) {
        endAborted(m_cancelled ? m_partial : written);
        return;
    }
    // Bytes that held no MPEG audio were passed over: logged, never shown.
    if (!junk.isEmpty())
        WriteErrorLog(module().isEmpty() ? QStringLiteral("frmProgMP3ToWAV") : module(), QStringLiteral("Decode"), 0,
                      QStringLiteral("\"%1\": Bytes Without MP3 Audio Passed Over: %2")
                          .arg(ShownPathName(m_plan.items[m_current].mp3Name), junk),
                      QStringLiteral("Quillory"));
    // The file looked like MPEG audio but gave no sound: told as such, never as a write that failed.
    if (undecodable) {
        dropFile(written);
        if (passRefused(QString()))
            next();
        return;
    }
    // A song whose frame count said less than it holds reached the most a WAV can tell: it is
    // refused as it would have been before decoding, never kept as a part of itself.
    if (wavFull) {
        dropFile(written);
        if (passRefused(TooLongForWavText(m_plan.items[m_current].mp3Name, lengthMs)))
            next();
        return;
    }
    // A WAV the disk refused is cut short even when its header reads well: the run stops,
    // removes it and says why. The cause is judged while the cut file still holds its room:
    // once it is gone, a disk that was full has room again.
    const auto fail = [&] {
        const QString why = WriteFailedText(m_plan.folder, m_currentName, QStringLiteral("WAV"));
        dropFile(written);
        m_made[m_current].clear();
        m_failedMp3 = m_plan.items[m_current].mp3Name;
        end(JobOutcome::failed(why));
    };
    if (!written.isEmpty() && (writeFailed || !CheckWAVFormat(written))) {
        fail();
        return;
    }
    // A damaged stream ended the decode before the file's end: a burn's preparation stops at
    // it, never burning a part of the song as the whole; a conversion keeps what was decoded
    // and tells so.
    const QString mp3Name = m_plan.items[m_current].mp3Name;
    const QString damaged =
        damagedAtMs >= 0 ? DamagedSongText(ShownPathName(mp3Name), damagedAtMs) : QString();
    if (!damaged.isEmpty() && m_plan.stopAtUnreadable) {
        dropFile(written);
        passRefused(damaged);
        return;
    }
    // The WAV is whole: it takes its name (a burn's stays as it is, the run's own).
    if (!written.isEmpty() && !m_plan.temporaryOutputs) {
        const QString name = settleOutput(written, m_plan.folder, m_currentName);
        if (name.isEmpty()) {
            fail();
            return;
        }
        m_made[m_current] = m_plan.folder + name;
    }
    if (m_signalCleanup)
        m_signalCleanup->forget(written);
    if (!damaged.isEmpty())
        emit infoMessage(damaged + QStringLiteral(". The WAV File Holds The Sound Before It."), Job::Warning);
    next();
}

void Mp3ToWavJob::cancel()
{
    if (!running() || m_cancelled)
        return;
    m_cancelled = true;
    setAbortFlag(-1);
    // The file being written now is the one the clean-up removes.
    m_partial = m_currentWav;
    const bool decoding = m_player.IsRunning();
    m_player.Stop();
    m_player.Close();
    // Between two files nothing is decoding, so no end event would come: clean up from the queue.
    if (!decoding && !m_endQueued) {
        m_endQueued = true;
        QMetaObject::invokeMethod(this, &Mp3ToWavJob::onEnded, Qt::QueuedConnection);
    }
}

void Mp3ToWavJob::stopNow()
{
    if (!running())
        return;
    m_cancelled = true;
    setAbortFlag(-1);
    m_player.Close(); // joins the decoder's threads
    for (const QString& file : {m_partial, m_currentWav}) {
        dropFile(file);
        if (m_current >= 0 && !file.isEmpty() && m_made.value(m_current) == file)
            m_made[m_current].clear();
    }
    m_partial.clear();
    m_currentWav.clear();
    end(JobOutcome::aborted());
}

void Mp3ToWavJob::endAborted(const QString& partial)
{
    m_cleaningUp = true;
    auto removePartial = [this, partial] {
        if (!partial.isEmpty() && PathExists(partial) && !RemovePath(partial))
            emit logError(QStringLiteral("Mp3Play1_ThreadEnded"), Err::PathFileAccess,
                          QStringLiteral("Path/File access error: ") + ShownPathName(partial));
        if (m_current >= 0 && m_made.value(m_current) == partial)
            m_made[m_current].clear();
        end(JobOutcome::aborted());
    };
    if (m_plan.abortPauseMs > 0)
        Clocks().singleShot(m_plan.abortPauseMs, this, removePartial);
    else
        removePartial();
}

// Removes a file the run made and no longer holds.
void Mp3ToWavJob::dropFile(const QString& path)
{
    if (path.isEmpty())
        return;
    RemovePath(path);
    if (m_signalCleanup)
        m_signalCleanup->forget(path);
}

void Mp3ToWavJob::end(const JobOutcome& outcome)
{
    m_cleaningUp = false;
    m_signalCleanup.reset();
    if (outcome.kind != JobOutcome::Aborted)
        setAbortFlag(0);
    finish(outcome);
}
