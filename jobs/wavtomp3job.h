#pragma once
// Encodes WAV files of a folder into MP3 files, one after the other, with the encoder child
// process (through the child-process seam). Each MP3 is written under an unfinished-file name
// (platform/signalcleanup.h) and takes its own name only once the encoder has succeeded, so a
// run ended from outside never leaves a cut MP3 that looks whole. The job goes on as soon as the process reports
// its end; it also looks at it on single-shot timers of the clock seam (progress, the abort
// flag, and the end of a process that cannot report it) and never waits in a loop.
//
// The run flags it sets (core/runflags.h): ConversionRunning reads 1 from start to the end;
// EncodeAbort reads its abort flag: 0 as each file starts and at the end, -1 once aborted,
// and -1 set by anyone ends the run at the job's next look.
#include <QString>
#include <QStringList>
#include <memory>

#include "jobs/job.h"

class ChildProcess;
class SignalCleanup;

struct WavToMp3Plan {
    QString folder;      // ends in "/"
    QStringList wavNames; // the WAV files' names, in the order they are encoded
    QString rateText;    // the encoder's bit-rate option, "-b128 "
};

class WavToMp3Job : public Job {
    Q_OBJECT
public:
    explicit WavToMp3Job(QObject* parent = nullptr);
    ~WavToMp3Job() override;

    void setPlan(WavToMp3Plan plan) { m_plan = std::move(plan); }
    void start() override;
    void cancel() override;
    // The encoder ended and the MP3 in hand removed at once.
    void stopNow() override;

    // The file the encoder is writing now (an unfinished-file name), "" between files.
    QString fileInProgress() const { return m_partPath; }

    // While held (the abort question is open), an encoder that has ended is not followed by
    // the next file; cancel() then removes its MP3 as the file in hand.
    void hold() override { m_held = true; }
    void release() override { m_held = false; }

    // Milliseconds between two looks at the encoder.
    static constexpr int kPollMs = 250;
    // Milliseconds an aborted run waits before it removes the partial MP3.
    static constexpr int kAbortPauseMs = 1000;

signals:
    // Item index (from 0) starts: wavName into mp3Name (the name chosen), expected to reach
    // expectedSize bytes.
    void fileStarted(int index, const QString& wavName, const QString& mp3Name, qint64 expectedSize);

private:
    void next();
    void poll();
    void pollAfter(int ms);
    void abortRun();
    bool endOnWriteTrouble();
    void removePart();
    bool keepPart();
    void end(const JobOutcome& outcome);

    WavToMp3Plan m_plan;
    int m_next = 0;
    QString m_mp3Name;  // the MP3 being made now, by the name it takes when whole
    QString m_partPath; // the file the encoder writes it into
    QString m_display;  // the encoder's command line, for the log
    qint64 m_expected = 0;
    int m_lastPercent = -1;
    std::unique_ptr<ChildProcess> m_encoder;
    std::unique_ptr<SignalCleanup> m_signalCleanup; // from start to end
    quint64 m_encoderRun = 0; // counts the encoders started; an older one's end report is dropped
    quint64 m_look = 0;       // the look planned last; an earlier planned one is dropped
    bool m_held = false;
    bool m_aborting = false;
};
