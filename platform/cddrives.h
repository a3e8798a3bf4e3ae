#pragma once
// The one CD drive enumerator of the program: the drives (libcdio's device list, in its order).
// The settings dialog, DetectCDDrives, the ripper and the burner all list drives through it, in
// this one order; tests list their disc images (NAME.cue) through it in place of drives.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct CdDriveInfo {
    QString device;   // "/dev/sr0", or the path of an image's NAME.cue
    QString vendor;   // from the drive itself (empty for images)
    QString model;
    QString revision;
    bool isImage = false;
};

class CdDrives {
public:
    // Every drive of the source in place; an empty list when libcdio finds none (or cannot start).
    static std::vector<CdDriveInfo> list();
    // Whether libcdio could enumerate real drives at all.
    static bool driverAvailable();
};

// Where the drive list comes from: libcdio's devices on the machine (MachineCdDrives()); tests
// put their own in its place (their disc images and stand-ins, tests/support/testdrives.h).
class CdDriveSource {
public:
    virtual ~CdDriveSource() = default;
    virtual std::vector<CdDriveInfo> drives() = 0;
    virtual bool driverAvailable() = 0;
};
CdDriveSource& MachineCdDrives();
// nullptr: the machine's own again. The source outlives its use; lists are taken on any thread.
void setCdDriveSource(CdDriveSource* source);

// Whether the drive at device is gone (unplugged): its node cannot be opened for want of the
// node or of the device behind it. A drive without a disc is not gone; nor is a path that
// names no file node at all but a libburn address ("stdio:...").
bool deviceNodeGone(const QString& device);

// A device path with symbolic links resolved (/dev/cdrom -> /dev/sr0); the path itself
// when it cannot be resolved.
QString canonicalDevicePath(const QString& path);

// The drives themselves, asked directly: door and disc, the eject, mounts and access.
// The real one uses the kernel's CD calls and libcdio; tests put their own in its place.
class CdDriveIo {
public:
    // NotReady: a disc is in but still spinning up; it is not gone.
    enum class Disc { Unknown, TrayOpen, NoDisc, NotReady, Ready };
    virtual ~CdDriveIo() = default;
    // What the drive says now (Unknown when it cannot be asked).
    virtual Disc discState(const QString& device) = 0;
    // Whether the drive saw a disc change since this program last asked about device
    // (other programs asking do not take the change away).
    virtual bool mediaChanged(const QString& device) = 0;
    // Opens the tray; false when the drive refused (a disc in use stays mounted, or another
    // program holds the drive: its eject is never forced).
    virtual bool eject(const QString& device) = 0;
    // Whether another program holds device open for itself alone (a burning program does):
    // the drive is not ejected under it.
    virtual bool heldByAnotherProgram(const QString& device)
    {
        (void)device;
        return false;
    }
    // Keeps a drive's tray shut while it lives.
    class TrayLock {
    public:
        virtual ~TrayLock() = default;
    };
    // Locks the tray of device where the drive allows it (a disc ready in a drive that can
    // lock): the kernel sends the drive "prevent medium removal" while the lock lives. That
    // holds against a plain eject call, not against everything: on a desktop whose device
    // manager handles the drive's button, the button reaches its eject helper, which unlocks
    // and ejects, and a desktop eject refused as busy may fall back to SCSI commands that
    // unlock it too. A rip whose disc goes so fails its track with the disc-out message. Null
    // when it cannot be locked. The kernel lifts the lock when the last opening of the drive
    // ends, so a program ended any way (a signal, a lost display, a kill) leaves no tray locked.
    virtual std::unique_ptr<TrayLock> lockTray(const QString& device)
    {
        (void)device;
        return nullptr;
    }
    virtual void closeTray(const QString& device) = 0;
    // Whether a file system of the disc in device is mounted.
    virtual bool isMounted(const QString& device) = 0;
    // Whether the drive can write CDs (CD-R or CD-RW), as it says itself; a drive that cannot
    // be asked counts as one that can. A drive whose kernel answer names no CD writing (the
    // kernel's "scsi-1 drive": a drive without the capabilities page) is asked for its profiles.
    virtual bool writesCds(const QString& device) = 0;
    // CD device nodes on the machine that this user may not open for reading and
    // writing (a writer is opened read-write).
    virtual QStringList deniedDevices() = 0;
    // The group that owns a device node ("" when not known): the group a user joins to use it.
    virtual QString deviceGroup(const QString& device) { return {}; }
};
CdDriveIo& DriveIo();
void setDriveIo(CdDriveIo* io);

// The kernel, library and desktop calls under the real drive answers. The real drive
// answers are built over these, so tests can play a drive below them
// (makeSystemDriveIo) and see what reaches the kernel and libcdio.
class CdDriveSys {
public:
    virtual ~CdDriveSys() = default;
    // An ioctl on the device opened read-only without blocking: its result, or -errno.
    virtual int ioctl(const QString& device, unsigned long request, void* arg) = 0;
    // libcdio's eject and tray close. libcdio unmounts a mounted disc itself by forking
    // umount and waiting for any child, so its eject is only given an unmounted disc; and it
    // lifts any tray lock to eject, so it is never given a drive another program holds.
    virtual bool cdioEject(const QString& device) = 0;
    virtual void cdioCloseTray(const QString& device) = 0;
    // Whether an exclusive open of device (O_EXCL) is refused as busy: another program (or a
    // mounted file system) holds it for itself alone.
    virtual bool heldExclusively(const QString& device) = 0;
    // Opens device for reading its disc (blocking, not O_NONBLOCK): a drive that can lock its
    // tray is locked by the kernel until the last opening of the drive is closed. The
    // descriptor, or -errno.
    virtual int openForDisc(const QString& device) = 0;
    virtual void closeDevice(int fd) = 0;
    // The mount table, as /proc/self/mounts reads.
    virtual QByteArray mountTable() = 0;
    // Asks the desktop's disk service (UDisks2 over D-Bus) to unmount the disc's file
    // systems; false when it refused or does not run.
    virtual bool desktopUnmount(const QString& device) = 0;
    // The CD device nodes of the machine (/dev/sr*, /dev/scd*).
    virtual QStringList deviceNodes() = 0;
    // access(2) on path: 0, or -errno.
    virtual int access(const QString& path, int mode) = 0;
    // The name of the group owning path; "" when not known.
    virtual QString groupOf(const QString& path) = 0;
};
// Drive answers over these calls; DriveIo() without a test's replacement is one of these
// over the machine's own calls.
std::unique_ptr<CdDriveIo> makeSystemDriveIo(CdDriveSys& sys);
