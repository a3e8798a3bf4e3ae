#pragma once
// The rip-and-encode run: each track of the plan is read from the disc into a WAV file of
// the music folder, encoded into an MP3 file by the lame program (unless the plan keeps WAVs
// only), tagged and added to the song catalogue and, when asked, to a new playlist. The disc
// is read one track after another while up to one lame a spare core encodes the tracks read
// (encoderSlots()); the reader goes ahead while every track read has its encoder. Tracks are
// made whole, told and recorded in plan order, whatever order their encoders end in.
//
// Every file is written under an unfinished-file name (platform/signalcleanup.h), held for
// removal should a signal end the program, and takes its own name only once its step has
// succeeded: a run ended from outside never leaves a cut WAV or MP3 that looks whole.
//
// The run is a chain of events: the reading control's "read done", the encoders' ends, and a
// clock alarm for the one-second pause before an abandoned track's files are removed. While
// it lives ConversionRunning reads 1 and RipAbort reads its abort flag (core/runflags.h): 0
// as each track is shown, -1 once aborted or failed (and so after such an end); setting
// RipAbort to -1 ends it at its next step as a cancel() does. A track read with sectors that could not be
// read exactly is told (infoMessage, a warning) when it is the track in hand and read.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "jobs/job.h"

class ACD;
class ChildProcess;
class SignalCleanup;

struct RipTrack {
    int16_t number = 0; // on the disc, 1 = the first
    QString name;       // as listed; a blank name becomes "Track No. " and the number
    QString length;     // "mm:ss", for the tag comment and the records
};

// What the CD window asks for; built by its handler, never read back from the window.
struct RipPlan {
    QString folder;                // the music folder, ending in "/" (the program's MusicFolder)
    std::vector<RipTrack> tracks;  // in the order they are made
    int outputMode = 1;            // 1 MP3 only, 2 WAV only, 3 WAV and MP3
    QString bitRate;               // lame's bit-rate option ("-b128 "), "" for none
    QString artist;
    QString album;
    QString category;              // as typed; "Category" is the box's placeholder
    QString playlist;              // the playlist to fill, "" for none
};

class RipEncodeJob : public Job {
    Q_OBJECT
public:
    // reader: the CD reading control with the drive already chosen; it must outlive the run
    // (a reader that goes away ends the run as an abort).
    RipEncodeJob(RipPlan plan, ACD& reader, QObject* parent = nullptr);
    ~RipEncodeJob() override;

    void start() override;
    void cancel() override;
    // As the Abort, at once: the reader stopped, the encoders ended, a WAV read whole and kept
    // takes its name, what the track in hand and the tracks ahead left half made goes now.
    void stopNow() override;
    // While held (the user is being asked whether to abort) the run takes no next step; the
    // read or encoder already running goes on. release() lets it go on.
    void hold() override;
    void release() override;

    const RipPlan& plan() const { return m_plan; }
    int tracksDone() const { return m_done; }

    // How many lame processes a run keeps going at once: one a spare core (the cores less the
    // one the window and the reader use), at least one. The cores are the child process
    // seam's (ChildProcesses().cores()).
    static int encoderSlots();

    // The messages the run ends with.
    static QString readErrorText();
    // The failure of a track whose drive was unplugged before or while it was read.
    static QString driveGoneText(int track);
    // The failure of a track whose disc was taken out of the drive while it was read.
    static QString discOutText(int track);
    // A damaged stretch of the disc (stretch: "m:ss to m:ss" within the track).
    static QString damagedText(int track, const QString& stretch);
    // A track given up once the drive had spent its time on failing reads: the sectors it could
    // not read, that time, and where those sectors lie (stretch: "m:ss to m:ss" within the track).
    static QString triedTooLongText(int track, int sectors, qint64 failingMs, const QString& stretch);
    static QString encoderFailedText(const QString& wavName);
    static QString encoderMissingText();
    // What a failed rip to MP3 alone adds when it keeps the track's whole WAV in the folder:
    // its name and size.
    static QString wavKeptText(const QString& wavName, qint64 bytes);

signals:
    // The read of `track` into `wavName` is the step in hand (it may have begun ahead).
    void reading(int track, const QString& wavName);
    // A read of the disc began; ahead: quietly, for the track after the one in hand.
    void readStarted(int track, bool ahead);
    // lame encodes the track into mp3Path; expectedBytes is the MP3's expected size. While it
    // does, percent tells how far the MP3 has grown against that size.
    void encoding(const QString& mp3Name, const QString& mp3Path, qint64 expectedBytes);
    // Track n of the run is made whole: its files, tag and records.
    void trackDone(int n, const QString& title);

private:
    enum class Stage { Idle, Running, CleaningUp };

    // A track from the moment its read is due until it is made whole.
    struct Track {
        size_t index = 0;  // into m_plan.tracks
        QString base;      // its file name without extension
        QString wavName;   // the WAV's name, as told when its read began
        QString mp3Name;   // the MP3's name, chosen when its encoder started
        QString wavPart;   // the file the reader writes (an unfinished-file name)
        QString mp3Part;   // the file lame writes
        QString wavInput;  // the WAV lame was given (the part, or the WAV's own name)
        bool readBegun = false;
        bool readStartFailed = false; // the reader refused it ahead: tried again in hand
        bool readEnded = false;
        bool readFailed = false;
        bool readNoRoom = false;
        bool readGone = false; // the drive went away during the read
        bool readDiscOut = false; // the disc was taken out during the read
        QString readDamaged; // the damaged stretch that failed the read ("m:ss to m:ss")
        bool readTooLong = false; // the drive's time on failing reads was spent
        int readUnread = 0;       // then, the sectors it could not read
        qint64 readFailingMs = 0; // and the time
        QString readUnreadStretch; // and where those sectors lie ("m:ss to m:ss")
        int readInexact = 0;
        int readPercent = 0;
        qint64 expected = 0;          // the MP3's expected size
        bool wavKept = false;         // the WAV has its own name (modes 2 and 3)
        std::unique_ptr<ChildProcess> encoder;
        quint64 encoderRun = 0;
        bool encoderNotifies = false;
        bool encoderStartFailed = false;
        bool encoderEnded = false;
        int encoderExit = 0;
        bool shown = false;           // the window was told it is the track in hand
        bool readTold = false;        // its read's end was handled in hand
        bool encodingShown = false;
    };

    void advance();
    bool abortAsked() const;
    bool keepsMp3() const { return m_plan.outputMode == 1 || m_plan.outputMode == 3; }
    Track* inHand() { return m_tracks.empty() ? nullptr : &m_tracks.front(); }
    void nameTrack(Track& t);
    void showInHand();
    bool stepInHand();
    void startRead(Track& t);
    bool mayReadAhead() const;
    void startEncoders();
    bool startEncoder(Track& t);
    void pollEncoders();
    bool settleWav(Track& t);
    void finishTrack(Track& t, const QString& title);
    void abortRun();
    void failRun(const QString& why, QStringList files);
    // wavKeptText for track t when the run keeps its WAV though it was to make the MP3 alone.
    QString wavKeptNote(const Track& t) const;
    QString wavPath(const Track& t) const { return m_plan.folder + t.wavName; }
    QString mp3Path(const Track& t) const { return m_plan.folder + t.mp3Name; }
    QString newPart();
    void dropFile(QString& path);
    void dropTrack(Track& t);
    bool claimed(const QString& name) const;
    void tellEncodePercent();
    void onPosition(int32_t position);
    void onReadComplete();
    // Ends the run after removing `files`, each after a pause of a second; RipAbort stays -1.
    void endAfterCleanUp(const JobOutcome& outcome, QStringList files);
    void cleanUpNext();
    void endRun(const JobOutcome& outcome);

    RipPlan m_plan;
    QPointer<ACD> m_reader;
    Stage m_stage = Stage::Idle;
    bool m_inStep = false;
    bool m_held = false;
    bool m_cancelled = false;
    size_t m_nextRead = 0; // the next track of the plan the reader takes
    int m_done = 0;
    std::deque<Track> m_tracks; // from the track in hand on, in plan order
    Track* m_reading = nullptr; // the track the reader reads
    bool m_readerStopped = false; // a read failed: the reader takes no further track
    quint64 m_encoderRuns = 0;
    int m_encodePercent = -1; // the last percent told while encoding the track in hand
    QTimer m_tick; // looks at RipAbort, and at encoders that cannot report their end
    std::unique_ptr<SignalCleanup> m_signalCleanup; // from start to end

    JobOutcome m_outcome;
    QStringList m_cleanUp;
    qint64 m_alarmAt = -1;
};
