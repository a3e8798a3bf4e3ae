// The real drive answers over a played kernel, libcdio and desktop: what reaches libcdio's
// eject, how drive states are read, and the media-change check.
#include <QStringList>
#include <gtest/gtest.h>
#include <algorithm>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <map>
#include <unistd.h>

#include "platform/cddrives.h"

namespace {

// A machine with CD drives that exist only here.
class FakeDriveSys : public CdDriveSys {
public:
    QStringList log;
    QByteArray mounts;
    bool unmountWorks = true;
    bool unmountLeavesItMounted = false;
    std::map<QString, int> driveStatus; // CDROM_DRIVE_STATUS answers
    std::map<QString, int> capability;  // CDROM_GET_CAPABILITY answers
    // The kernel's media changes: per device the time of the last one (ms) and the
    // one flag every process shares.
    std::map<QString, qint64> changedAt;
    std::map<QString, bool> changedFlag;
    bool timedMissing = false; // a kernel before the timed call

    void insertDisc(const QString& device, qint64 at)
    {
        changedAt[device] = at;
        changedFlag[device] = true;
    }
    int ioctl(const QString& device, unsigned long request, void* arg) override
    {
        if (request == CDROM_DRIVE_STATUS)
            return driveStatus.count(device) ? driveStatus[device] : -ENXIO;
        if (request == SG_IO)
            return profileList(device, static_cast<sg_io_hdr_t*>(arg));
        if (request == CDROM_GET_CAPABILITY)
            return capability.count(device) ? capability[device] : -ENOTTY;
        if (request == CDROM_MEDIA_CHANGED)
            return std::exchange(changedFlag[device], false) ? 1 : 0;
        if (request == CDROM_TIMED_MEDIA_CHANGE && !timedMissing) {
            auto* info = static_cast<cdrom_timed_media_change_info*>(arg);
            info->media_flags = info->last_media_change < changedAt[device] ? MEDIA_CHANGED_FLAG : 0;
            info->last_media_change = changedAt[device];
            return 0;
        }
        return -ENOTTY;
    }
    std::map<QString, std::vector<int>> profiles; // the drives' profile lists (GET CONFIGURATION)
    QStringList heldElsewhere;                    // devices another program holds exclusively
    // A mounted file system holds its device exclusively too.
    bool heldExclusively(const QString& device) override
    {
        return heldElsewhere.contains(device) || mounts.contains(device.toUtf8() + ' ');
    }
    int openForDisc(const QString& device) override
    {
        log << QStringLiteral("open ") + device;
        return 7;
    }
    void closeDevice(int fd) override { log << QStringLiteral("close fd %1").arg(fd); }
    // A drive's reply to GET CONFIGURATION for the profile list.
    int profileList(const QString& device, sg_io_hdr_t* io)
    {
        const auto* cdb = static_cast<const unsigned char*>(io->cmdp);
        if (!profiles.count(device) || cdb[0] != 0x46)
            return -EIO;
        auto* reply = static_cast<unsigned char*>(io->dxferp);
        const std::vector<int>& list = profiles[device];
        const int length = 12 + 4 * int(list.size());
        std::fill(reply, reply + io->dxfer_len, 0);
        reply[3] = static_cast<unsigned char>(length - 4);
        reply[10] = 0x03;
        reply[11] = static_cast<unsigned char>(4 * list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            reply[12 + 4 * i] = static_cast<unsigned char>(list[i] >> 8);
            reply[13 + 4 * i] = static_cast<unsigned char>(list[i] & 0xff);
        }
        io->resid = int(io->dxfer_len) - length;
        io->status = 0;
        return 0;
    }
    bool cdioEject(const QString& device) override
    {
        log << QStringLiteral("eject ") + device;
        return true;
    }
    void cdioCloseTray(const QString& device) override { log << QStringLiteral("close ") + device; }
    QByteArray mountTable() override { return mounts; }
    std::map<QString, int> modes; // per node: the access modes this user has
    std::map<QString, QString> groups;
    QStringList deviceNodes() override
    {
        QStringList out;
        for (const auto& [node, mode] : modes)
            out << node;
        return out;
    }
    int access(const QString& path, int mode) override { return (modes[path] & mode) == mode ? 0 : -EACCES; }
    QString groupOf(const QString& path) override { return groups[path]; }
    bool desktopUnmount(const QString& device) override
    {
        log << QStringLiteral("unmount ") + device;
        if (unmountWorks && !unmountLeavesItMounted)
            mounts.clear();
        return unmountWorks;
    }
};

const QByteArray kMounted = "proc /proc proc rw 0 0\n/dev/sr5 /media/user/HOLIDAY iso9660 ro,nosuid 0 0\n";

TEST(SystemDriveIo, AMountedDiscIsUnmountedByTheDesktopBeforeLibcdioEverEjectsIt)
{
    const struct {
        const char* name;
        QByteArray mounts;
        bool unmountWorks, stillMounted;
        QStringList calls;
        bool ejected;
    } cases[] = {
        {"not mounted", "proc /proc proc rw 0 0\n", true, false, {"eject /dev/sr5"}, true},
        {"unmounted first", kMounted, true, false, {"unmount /dev/sr5", "eject /dev/sr5"}, true},
        {"desktop refuses", kMounted, false, false, {"unmount /dev/sr5"}, false},
        {"still mounted after", kMounted, true, true, {"unmount /dev/sr5"}, false},
        // A burning program holds the drive for itself: libcdio would lift its tray lock.
        {"held by another program", "", true, false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDriveSys sys;
        sys.mounts = c.mounts;
        sys.unmountWorks = c.unmountWorks;
        sys.unmountLeavesItMounted = c.stillMounted;
        const bool held = c.mounts.isEmpty();
        if (held)
            sys.heldElsewhere << QStringLiteral("/dev/sr5");
        auto io = makeSystemDriveIo(sys);
        EXPECT_EQ(io->eject(QStringLiteral("/dev/sr5")), c.ejected);
        EXPECT_EQ(sys.log, c.calls);
        // A refused eject leaves the disc mounted, or the drive held, which the caller reports.
        EXPECT_EQ(io->isMounted(QStringLiteral("/dev/sr5")), !c.ejected && !held);
        EXPECT_EQ(io->heldByAnotherProgram(QStringLiteral("/dev/sr5")), held);
    }
}

TEST(SystemDriveIo, ADeviceThisUserMayReadButNotWriteIsDeniedWithItsGroup)
{
    FakeDriveSys sys;
    sys.modes = {{"/dev/sr0", R_OK | W_OK}, {"/dev/sr1", R_OK}, {"/dev/sr2", 0}};
    sys.groups = {{"/dev/sr1", "optical"}};
    auto io = makeSystemDriveIo(sys);
    EXPECT_EQ(io->deniedDevices(), (QStringList{"/dev/sr1", "/dev/sr2"}));
    EXPECT_EQ(io->deviceGroup(QStringLiteral("/dev/sr1")), QStringLiteral("optical"));
}

TEST(SystemDriveIo, ADriveWritesCdsWhenItSaysSo)
{
    FakeDriveSys sys;
    sys.capability = {{"/dev/sr0", CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_PLAY_AUDIO | CDC_DVD},
                      {"/dev/sr1", CDC_OPEN_TRAY | CDC_CD_R},
                      {"/dev/sr2", CDC_OPEN_TRAY | CDC_CD_RW}};
    auto io = makeSystemDriveIo(sys);
    EXPECT_FALSE(io->writesCds("/dev/sr0"));
    EXPECT_TRUE(io->writesCds("/dev/sr1"));
    EXPECT_TRUE(io->writesCds("/dev/sr2"));
    EXPECT_TRUE(io->writesCds("/dev/sr9")); // cannot be asked
}

// A drive the kernel found without a capabilities page ("scsi-1 drive") has no writing bits
// in the kernel's answer: its own profile list tells whether it writes CDs.
TEST(SystemDriveIo, ADriveTheKernelNamesNoWriterIsAskedForItsProfiles)
{
    constexpr int kScsi1Mask = CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_PLAY_AUDIO;
    const struct {
        const char* name;
        std::vector<int> profiles; // none: the drive refuses the command
        bool asked, writes;
    } cases[] = {
        {"CD-R writer", {0x09, 0x0a, 0x08}, true, true},
        {"CD-RW only", {0x0a, 0x08}, true, true},
        {"CD-ROM and DVD reader", {0x10, 0x08}, true, false},
        {"no answer", {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDriveSys sys;
        sys.capability = {{"/dev/sr3", kScsi1Mask}};
        if (c.asked)
            sys.profiles = {{"/dev/sr3", c.profiles}};
        auto io = makeSystemDriveIo(sys);
        EXPECT_EQ(io->writesCds("/dev/sr3"), c.writes);
    }
}

// A rip locks the tray of a drive with a disc ready that can lock it, by an opening of its
// own that the kernel unlocks when it is closed; a drive that cannot is left alone, and an
// open tray is never closed by it.
TEST(SystemDriveIo, ATrayIsLockedOnlyWhereTheDriveAllows)
{
    const struct {
        const char* name;
        int status, capability;
        QStringList calls;
    } cases[] = {
        {"ready, lockable", CDS_DISC_OK, CDC_LOCK | CDC_OPEN_TRAY, {"open /dev/sr5", "close fd 7"}},
        {"no lock", CDS_DISC_OK, CDC_OPEN_TRAY, {}},
        {"tray open", CDS_TRAY_OPEN, CDC_LOCK | CDC_OPEN_TRAY, {}},
        {"no disc", CDS_NO_DISC, CDC_LOCK | CDC_OPEN_TRAY, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDriveSys sys;
        sys.driveStatus = {{"/dev/sr5", c.status}};
        sys.capability = {{"/dev/sr5", c.capability}};
        auto io = makeSystemDriveIo(sys);
        auto lock = io->lockTray(QStringLiteral("/dev/sr5"));
        EXPECT_EQ(lock != nullptr, !c.calls.isEmpty());
        lock.reset();
        EXPECT_EQ(sys.log, c.calls);
    }
}

TEST(SystemDriveIo, DriveStatesAndADiscSpinningUpIsNotGone)
{
    FakeDriveSys sys;
    auto io = makeSystemDriveIo(sys);
    using D = CdDriveIo::Disc;
    const struct {
        int status;
        D disc;
    } cases[] = {{CDS_TRAY_OPEN, D::TrayOpen}, {CDS_NO_DISC, D::NoDisc}, {CDS_DRIVE_NOT_READY, D::NotReady},
                 {CDS_DISC_OK, D::Ready},      {CDS_NO_INFO, D::Unknown}, {-EACCES, D::Unknown}};
    for (const auto& c : cases) {
        sys.driveStatus[QStringLiteral("/dev/sr5")] = c.status;
        EXPECT_EQ(io->discState(QStringLiteral("/dev/sr5")), c.disc) << c.status;
    }
}

TEST(SystemDriveIo, AChangeIsSeenOnceEvenWhenAnotherProgramAskedFirst)
{
    const QString a = QStringLiteral("/dev/sr5"), b = QStringLiteral("/dev/sr6");
    FakeDriveSys sys;
    auto io = makeSystemDriveIo(sys);
    sys.insertDisc(a, 1000);
    EXPECT_TRUE(io->mediaChanged(a));
    EXPECT_FALSE(io->mediaChanged(a));

    // A file manager takes the shared flag first; the change is still news here, once.
    sys.insertDisc(a, 5000);
    EXPECT_EQ(sys.ioctl(a, CDROM_MEDIA_CHANGED, nullptr), 1);
    EXPECT_TRUE(io->mediaChanged(a));
    EXPECT_FALSE(io->mediaChanged(a));
    // Each drive keeps its own time stamp.
    sys.insertDisc(b, 6000);
    EXPECT_TRUE(io->mediaChanged(b));
    EXPECT_FALSE(io->mediaChanged(a));

    // An older kernel: the shared flag.
    sys.timedMissing = true;
    sys.insertDisc(a, 7000);
    EXPECT_TRUE(io->mediaChanged(a));
    EXPECT_FALSE(io->mediaChanged(a));
}

} // namespace
