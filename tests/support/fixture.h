#pragma once
// A temporary program folder and home with every outside effect replaced:
// scripted prompts, a test exit, a manual clock, a recording desktop and process launcher,
// and the null audio output.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <gtest/gtest.h>

#include "bytetempdir.h"
#include "controls/uisound.h"
#include "platform/cddrives.h"
#include "platform/prompt.h"
#include "platform/services.h"
#include "manualclock.h"
#include "recordingdesktop.h"
#include "recordingprocesslauncher.h"
#include "recordinguisound.h"
#include "scriptedprompt.h"
#include "testexit.h"

// The drives' own answers, for stand-in drives (images keep their own door and files).
class FakeDriveIo : public CdDriveIo {
public:
    Disc disc = Disc::Unknown;
    bool changed = false;   // reported once, then cleared
    bool ejectWorks = true;
    bool mounted = false;
    QStringList readOnly;   // drives that cannot write CDs
    QStringList denied;
    QString group;          // the group owning every device
    QStringList ejected;    // devices whose eject was tried
    std::function<void()> onEject; // runs inside each eject
    bool heldByAnother = false; // another program holds the drives (a refused eject says so)
    QStringList lockedTrays;    // devices whose tray a lock was taken of, in order
    int trayLocks = 0;          // the tray locks that live

    Disc discState(const QString&) override { return disc; }
    bool mediaChanged(const QString&) override { return std::exchange(changed, false); }
    bool eject(const QString& device) override
    {
        ejected << device;
        if (onEject)
            onEject();
        return ejectWorks;
    }
    bool heldByAnotherProgram(const QString&) override { return heldByAnother; }
    std::unique_ptr<TrayLock> lockTray(const QString& device) override
    {
        struct Lock : TrayLock {
            explicit Lock(int& live) : live(live) { ++live; }
            ~Lock() override { --live; }
            int& live;
        };
        lockedTrays << device;
        return std::make_unique<Lock>(trayLocks);
    }
    void closeTray(const QString&) override {}
    bool isMounted(const QString&) override { return mounted; }
    bool writesCds(const QString& device) override { return !readOnly.contains(device); }
    QStringList deniedDevices() override { return denied; }
    QString deviceGroup(const QString&) override { return group; }
};

// The unfinished files (platform/unfinishedfile.h: a run's part, a save's temporary file) in
// folder: what a save or run that ended must not leave.
QStringList UnfinishedFilesIn(const QString& folder);

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Program folder and home, each with a trailing "/".
    QString programDir() const;
    QString homeDir() const;
    QString programFile(const QString& name) const { return programDir() + name; }
    // Copies a shipped data file (or folder) from the build's ready program folder.
    void copyShipped(const QString& name) const;
    // Copies every data file of the ready program folder: an installed program's folder.
    void copyReadyFolder() const;

    static QByteArray readAll(const QString& path);
    static void writeAll(const QString& path, const QByteArray& bytes);

    ByteTempDir tmp;
    ScriptedPrompt prompt;
    TestExit exitSeam;
    ManualClock clock;
    RecordingDesktop desktop;
    RecordingProcessLauncher processes;
    RecordingUiSound sounds;
    FakeDriveIo driveIo;

private:
    QByteArray m_oldHome;
};
