#pragma once
// The burn of an audio CD: the MP3 tracks of the plan are decoded into temporary WAV files of
// the folder (the preparation, an Mp3ToWavJob), then every track is written to the disc by
// the CD-writing control, and at the end (done, aborted or failed) the temporary WAV files the
// run made are removed again, also when a signal (Ctrl-C, logout, a closed terminal) ends the
// program meanwhile. Files it did not make are never touched.
//
// The run is a chain of events: the decoder's (through the preparation job) and the writer's
// (ActTrack, TrackPercent, InfoMessage, Fixating, BurningProcessComplete). During the
// preparation the preparation job reports its own files and steps; nextTrack, percent and
// infoMessage of this job are the write's.
//
// The run flags it sets (core/runflags.h): ConversionRunning reads 1 from start to the end;
// ProgressPercent the write's percent of the track (the preparation's decoding percent while it
// decodes); BurnAbort its abort flag: 0 at the start and when the write starts, -1 once the
// write is stopped, and -1 set by anyone stops the write at its next event; DecodeAbort that
// of the preparation.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

#include "controls/acdwrite_types.h"
#include "jobs/job.h"

class ACDWRITE;
class Mp3Play;
class Mp3ToWavJob;
class SignalCleanup;

// What the burner asks for; built by its handler, never read back from a window.
struct BurnPlan {
    struct Track {
        QString fileName; // the file in the folder
        bool mp3 = false; // decoded into a temporary WAV file first
        QString wavName;  // the name its temporary WAV is shown by (the file itself is hidden)
        QString title = QString(); // the name the user knows it by, shown while it is written
    };
    QString folder;        // the music folder, ends in "/"
    QVector<Track> tracks; // in the order they are written
    int speed = 1;         // times the audio rate
    bool testMode = false; // simulate: the write runs through and puts nothing on the disc
    // The user said Yes, before the decoding, to burning only the tracks that fit: the decoded
    // files are measured again without asking.
    bool onlyWhatFits = false;
};

class BurnCdJob : public Job {
    Q_OBJECT
public:
    // writer: the control with the writer already chosen; player: the decoder of the
    // preparation. Both outlive the job.
    BurnCdJob(ACDWRITE& writer, Mp3Play& player, QObject* parent = nullptr);
    ~BurnCdJob() override;

    void setPlan(BurnPlan plan) { m_plan = std::move(plan); }
    const BurnPlan& plan() const { return m_plan; }

    void start() override;
    // During the preparation: stops the decoding. During the write: stops it, unless the disc
    // is already being finalised; then the write goes on to its end and stopping() stays false.
    void cancel() override;
    // Ends the run at once: the preparation stopped, a write going on cancelled and ended (the
    // drive idle again), the WAVs it made removed.
    void stopNow() override;
    // Whether a stop was accepted: the run ends as aborted.
    bool stopping() const { return m_cancelled; }

    // The decoding of the preparation; a progress window may watch it (its cancel ends this
    // run too).
    Mp3ToWavJob& preparation() { return *m_prep; }
    // Whether the writer took the tracks and started writing.
    bool writeStarted() const { return m_writeStarted; }
    // How the write ended (Written or TestRunDone after a write that went well).
    BurnOutcome writeOutcome() const { return m_writeOutcome; }
    // The temporary WAV files made by this run and not yet removed.
    QStringList madeWavs() const;
    // Removes the temporary WAV files this run made (a file already gone is no error). Every
    // end of the run does it.
    void removeMadeWavs();

    // The messages a failed run ends with.
    static QString prepFailedText(const QString& mp3Name, const QString& why);
    static QString writeFailedText(const BurnOutcome& outcome);

    // Asked (continueRun) before the write when the WAV files come to more than 700 MB, unless
    // the plan says the user already agreed to burn only what fits; Yes burns the tracks that
    // fit on the disc, in plan order.
    static QString overFullQuestion();
    // The size of these files in whole megabytes (rounded down), as the 700 MB rule measures.
    static double totalMegabytes(const QStringList& files);
    // Told when only the first fit of titles fit on the disc (none: nothing is burned).
    static QString staysBehindText(int fit, const QStringList& titles);

    static QString prepareTask() { return QStringLiteral("Converting MP3 Files To Temp WAV Files"); }
    static QString burnTask() { return QStringLiteral("Burning"); }

signals:
    // Every track has its WAV file (in plan order): the write is due. The questions before it
    // (questions()) follow.
    void writeDue(const QStringList& trackFiles);
    // The write starts with tracks tracks (the first of the plan).
    void writeStarting(int tracks);
    // The disc is being finalised: from now on the write can no longer be stopped.
    void fixating();

private:
    enum class Stage { Idle, Preparing, Gate, Writing };

    void onPrepFileStarted(int index, const QString& mp3Name, const QString& wavName);
    void onPrepFinished(const JobOutcome& outcome);
    void write();
    int tracksToWrite(const QStringList& files);
    bool flagStops();
    void onActTrack(int track);
    void onTrackPercent(int value);
    void onInfoMessage(const QString& text);
    void onFixating();
    void onWriteComplete(const BurnOutcome& outcome);
    void end(const JobOutcome& outcome);

    ACDWRITE& m_writer;
    Mp3Play& m_player;
    Mp3ToWavJob* m_prep;
    BurnPlan m_plan;
    Stage m_stage = Stage::Idle;
    QVector<int> m_prepTracks; // the plan's track of each item of the preparation
    QStringList m_made;        // per plan track: the temporary WAV file made for it
    // From start to end: a signal that ends the program first removes the WAVs made.
    std::unique_ptr<SignalCleanup> m_signalCleanup;
    int m_count = 0;           // tracks handed to the writer
    bool m_cancelled = false;
    bool m_writeStarted = false;
    BurnOutcome m_writeOutcome;
};
