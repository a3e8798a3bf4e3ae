#pragma once
// The CD reading control: lists the CD drives (through the one drive enumerator) and
// reads an audio track into a WAV file (44,100 Hz, 16-bit, stereo) with
// libcdio-paranoia on a worker thread. Progress and the end of a read arrive as
// queued signals on the thread the control lives on (the window thread).
#include <QObject>
#include <QString>

#include "platform/cddrives.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ACD : public QObject {
    Q_OBJECT
public:
    // ReadTrack results.
    enum ReadResult : int16_t {
        Started = 0,
        NoDisc = 1,      // no drive selected, no such drive or no readable disc in it
        NoSuchTrack = 2,
        DataTrack = 3,
        CannotWrite = 4, // the WAV file cannot be created
        Busy = 5,        // a read is already running
        DriveGone = 6,   // the drive an earlier read used is gone (unplugged)
    };

    explicit ACD(QObject* parent = nullptr);
    ~ACD() override;

    // 0: the control can read CDs (a machine without drives lists none); 1: libcdio has
    // no usable driver.
    int16_t InitStatus() const;
    int16_t DriveCount() const;
    // The brand text of drive n (1 = the first drive); empty for no such drive.
    QString DriveName(int16_t n) const;
    // Selects drive n (1 = the first) for later reads; 0 when it exists, else -1.
    int16_t SelectDrive(int16_t n);
    // Starts reading `track` into `path`; 0 when the read has started (ActPosition and
    // ReadComplete follow), else a ReadResult telling why the track cannot be read.
    int16_t ReadTrack(int16_t& track, const QString& path);
    // Stops a running read and returns at once: no read goes to the drive after the one in
    // flight (a sector the drive is retrying ends with that read, not with paranoia's further
    // retries), and the reader ends by itself, holding the drive until then; the partial file
    // is removed now. No signal of that read arrives afterwards, and a new read may start
    // while the stopped one is still ending.
    void StopRead();
    // Whether the last read ended without the whole track in its file (a read error:
    // the partial file is removed). False after a complete read.
    bool ReadFailed() const { return m_failed; }
    // Whether that failure was a write refused for lack of room (a full disk or quota),
    // rather than a sector the drive could not read.
    bool ReadFailedForRoom() const { return m_failed && m_noRoom; }
    // Whether that failure was the drive going away (unplugged) during the read.
    bool ReadFailedForGoneDrive() const { return m_failed && m_gone; }
    // Whether that failure was the disc taken out of the drive during the read.
    bool ReadFailedForDiscOut() const { return m_failed && m_discOut; }
    // Whether that failure was a damaged stretch of the disc: a run of sectors the drive could
    // not read longer than a few seconds (or one of a second or more that reaches the track's
    // end), or a drive that read nothing, not even a sector it had read, for seconds (a disc
    // gone without the drive saying so). The track is not kept with that much silence in it.
    bool ReadFailedForDamage() const { return m_failed && m_damaged; }
    // The stretch as times within the track, "m:ss to m:ss"; empty unless the read failed for it.
    QString DamagedStretch() const;
    // Whether that failure was the drive's time on failing reads spent (minutes: a track with
    // too many bad sectors); UnreadSectors() of the track could not be read by then, in
    // FailingReadsMs() of the drive's time, lying within UnreadStretch() ("m:ss to m:ss").
    bool ReadFailedForTime() const { return m_failed && m_gaveUp; }
    int UnreadSectors() const { return m_unreadAtEnd; }
    QString UnreadStretch() const;
    qint64 FailingReadsMs() const { return m_failingMs; }
    // Locks the selected drive's tray for a rip where the drive allows it (a plain eject call
    // is refused; the drive's button handled by the desktop and a desktop eject may still open
    // it, and the track then fails as a disc taken out), or lets it go again; a control that
    // goes lets it go.
    void LockTray(bool lock);
    // The sectors of the last read that could not be read exactly (given up after the drive's
    // tries, or skipped or repaired by paranoia), each counted once; 0 after an exact read.
    int InexactSectors() const { return m_inexact; }
    // The text that tells of them: "n sectors could not be read exactly".
    static QString inexactText(int sectors);
    // Whether a reader thread of any control runs, a stopped one that is still ending included.
    static bool ReaderRunning();

signals:
    // Progress of the running read in tenths of a percent (0 to 1000).
    void ActPosition(int32_t position);
    // The running read has ended (see ReadFailed).
    void ReadComplete();

private:
    struct Shared;
    struct Run;
    static void worker(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run, void* job);
    QString stretchText() const;

    QString m_device;
    QString m_readDevice; // the device of the last read started
    std::unique_ptr<CdDriveIo::TrayLock> m_trayLock;
    // What the control and its reader threads share; a stopped reader keeps it after the
    // control is gone.
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<Run> m_run; // the read in hand
    std::atomic<quint64> m_generation{0};
    bool m_failed = false;
    bool m_noRoom = false;
    bool m_gone = false;
    bool m_discOut = false;
    bool m_damaged = false;
    // The damaged stretch, or where the sectors lie that the drive's time was spent on (sectors of
    // the track).
    long m_stretchFrom = 0;
    long m_stretchTo = 0;
    bool m_gaveUp = false;
    int m_unreadAtEnd = 0;
    qint64 m_failingMs = 0;
    int m_inexact = 0;
};
