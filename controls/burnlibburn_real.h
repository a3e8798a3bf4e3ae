#pragma once
// The libburn calls over the real library: Libburn() without a test's replacement is one of
// these. The form of the tracks written is virtual: tests of the library on its "stdio:" file
// pseudo-drive derive a class that writes data tracks (such a drive refuses audio) and takes
// the drive's blank file for a blank CD-R.
#include <atomic>
#include <csignal>
#include <iterator>

#include "controls/libburncalls.h"
#include "platform/signalcleanup.h"

namespace burn {
struct burn_drive_info;
struct burn_drive;
struct burn_write_opts;
struct burn_disc;
struct burn_session;
} // namespace burn

class RealLibburn : public LibburnCalls {
public:
    // Ending the calls ends the library (end()).
    ~RealLibburn() override;
    // Ends the library, a write in progress first: it is cancelled until its write loop has
    // ended. A derived class calls it in its own destructor, so that the write loop's last
    // calls still reach the whole object.
    void end();
    bool initialize() override;
    void clearWhitelist() override;
    void addWhitelist(const QString& address) override;
    bool scan(std::vector<LibburnDriveInfo>& found) override;
    bool grab(const QString& address) override;
    void release() override;
    DiscStatus discStatus() override;
    void reassess() override;
    int discProfile() override;
    void setWriteSpeed(int kBps) override;
    qint64 availableBytes(bool simulate) override;
    bool startWrite(const BurnJob& job, BurnOutcome::Reason* reason, QString* why) override;
    DriveStatus driveStatus(Progress& out) override;
    bool writeEnded() override;
    void cancel() override;
    bool wroteWell() override;
    void endWrite() override;
    bool nextMessage(Message& m) override;
    void setSignalHandling(bool writing) override;
    bool signalled() override;
    void endAfterSignal() override;

protected:
    // libburn's mode of the tracks written (BURN_AUDIO).
    virtual int trackMode() const;

private:
    // About 4 MB of audio, some 24 seconds at 1x.
    static constexpr int kFifoBytes = 4 * 1024 * 1024;
    static constexpr int kDataBlockBytes = 2048; // a MODE1 block

    // libburn's (debug) note "Write thread on drive N ended", its write thread's last word.
    static constexpr int kWriteThreadEndedCode = 0x00020178;

    // How often an end of the library cancels a write that goes on.
    static constexpr int kCancelAgainMs = 20;

    static constexpr size_t kSignalCount = std::size(SignalCleanup::kSignals);
    struct sigaction m_saved[kSignalCount] = {};
    bool m_savedOk[kSignalCount] = {};
    std::atomic<burn::burn_drive*> m_writeDrive{nullptr}; // the drive of a write in progress
    bool m_writeThread = false; // a write thread runs and has not yet said it ended
    bool m_writeRan = false;    // the current write's thread started
    burn::burn_drive_info* m_infos = nullptr;
    burn::burn_drive* m_drive = nullptr;
    burn::burn_write_opts* m_opts = nullptr;
    burn::burn_disc* m_disc = nullptr;
    burn::burn_session* m_session = nullptr;
};

