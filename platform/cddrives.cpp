/*
 * Finds optical drives and acts on them through two layers, each of which can be replaced. Listing
 * goes through a CdDriveSource: the machine source uses libcdio to list the Linux devices and read
 * each one's vendor, model and revision, unless setCdDriveSource has installed a different source.
 * Drive actions go through CdDriveIo, whose system version turns each question into calls on a
 * CdDriveSys: ioctls on a freshly opened node, the mount table, the desktop's UDisks2 service on
 * the system D-Bus, and libcdio's eject and tray calls. DriveIo and MachineCdDrives build their
 * machine objects once and never free them.
 */
#include "platform/cddrives.h"

#include <cdio/cdio.h>
#include <cdio/device.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <mutex>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// Release on store and acquire on load let a source installed on one thread be seen fully built by
// another; null means the machine's own drives.
std::atomic<CdDriveSource*> g_source{nullptr};

void initCdio()
{
    // cdio_init runs exactly once, even when several threads get here at the same time.
    static std::once_flag once;
    std::call_once(once, [] { cdio_init(); });
}

class MachineDrives : public CdDriveSource {
public:
    bool driverAvailable() override
    {
        initCdio();
        return cdio_have_driver(DRIVER_LINUX);
    }

    std::vector<CdDriveInfo> drives() override
    {
        std::vector<CdDriveInfo> out;
        if (!driverAvailable())
            return out;
        // The list ends with a null entry and is released by cdio_free_device_list after the loop;
        // a null list gives an empty result.
        char** devices = cdio_get_devices(DRIVER_LINUX);
        for (char** d = devices; d && *d; ++d) {
            CdDriveInfo info;
            info.device = QString::fromLocal8Bit(*d);
            // A drive that cannot be opened, or reports no hardware info, is still listed with
            // only its device path.
            if (CdIo_t* cdio = cdio_open(*d, DRIVER_LINUX)) {
                cdio_hwinfo_t hw{};
                if (cdio_get_hwinfo(cdio, &hw)) {
                    info.vendor = QString::fromLatin1(hw.psz_vendor).trimmed();
                    info.model = QString::fromLatin1(hw.psz_model).trimmed();
                    info.revision = QString::fromLatin1(hw.psz_revision).trimmed();
                }
                cdio_destroy(cdio);
            }
            out.push_back(info);
        }
        cdio_free_device_list(devices);
        return out;
    }
};

CdDriveSource& currentSource()
{
    CdDriveSource* s = g_source.load(std::memory_order_acquire);
    return s ? *s : MachineCdDrives();
}
} // namespace

CdDriveSource& MachineCdDrives()
{
    static auto& machine = *new MachineDrives;
    return machine;
}

void setCdDriveSource(CdDriveSource* source) { g_source.store(source, std::memory_order_release); }

bool CdDrives::driverAvailable() { return currentSource().driverAvailable(); }

std::vector<CdDriveInfo> CdDrives::list() { return currentSource().drives(); }

namespace {
class MachineDriveSys : public CdDriveSys {
public:
    int ioctl(const QString& device, unsigned long request, void* arg) override
    {
        // Without O_NONBLOCK the open fails while the tray is open or no disc is in.
        const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Failures come back as a negated errno (a missing node gives -ENOENT); otherwise the
        // ioctl's own non-negative result is returned.
        if (fd < 0)
            return -errno;
        const int r = ::ioctl(fd, request, arg);
        // errno is saved before close, because close may change it.
        const int err = errno;
        ::close(fd);
        return r < 0 ? -err : r;
    }
    bool cdioEject(const QString& device) override
    {
        initCdio();
        return cdio_eject_media_drive(QFile::encodeName(device).constData()) == DRIVER_OP_SUCCESS;
    }
    void cdioCloseTray(const QString& device) override
    {
        initCdio();
        driver_id_t driver = DRIVER_LINUX;
        cdio_close_tray(QFile::encodeName(device).constData(), &driver);
    }
    bool heldExclusively(const QString& device) override
    {
        // On a block device, O_EXCL fails with EBUSY while someone else holds the device
        // exclusively; a successful probe is closed at once, and any other error returns false.
        const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return false;
        }
        return errno == EBUSY;
    }
    int openForDisc(const QString& device) override
    {
        const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    }
    void closeDevice(int fd) override { ::close(fd); }
    QByteArray mountTable() override
    {
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        // An unreadable mount table reads as empty, so isMounted then reports false.
        return mounts.open(QIODevice::ReadOnly) ? mounts.readAll() : QByteArray();
    }
    bool desktopUnmount(const QString& device) override
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        // Without a system bus no unmount is attempted, and eject then gives up.
        if (!bus.isConnected())
            return false;
        const QString service = QStringLiteral("org.freedesktop.UDisks2");
        const QString canon = canonicalDevicePath(device);
        // The block device's object: the service resolves the node, else it is named after it.
        QString object = QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + QFileInfo(canon).fileName();
        QDBusMessage resolve = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
                                                              QStringLiteral("org.freedesktop.UDisks2.Manager"),
                                                              QStringLiteral("ResolveDevice"));
        // ResolveDevice takes the path inside a dictionary, followed by an empty options map.
        resolve << QVariantMap{{QStringLiteral("path"), canon}} << QVariantMap{};
        const QDBusReply<QList<QDBusObjectPath>> found = bus.call(resolve, QDBus::Block, kDbusTimeoutMs);
        if (found.isValid() && !found.value().isEmpty())
            object = found.value().first().path();
        QDBusMessage unmount = QDBusMessage::createMethodCall(service, object,
                                                              QStringLiteral("org.freedesktop.UDisks2.Filesystem"),
                                                              QStringLiteral("Unmount"));
        unmount << QVariantMap{};
        // Only a normal reply counts as success; an error reply, or no answer within
        // kDbusTimeoutMs, counts as failure.
        return bus.call(unmount, QDBus::Block, kDbusTimeoutMs).type() == QDBusMessage::ReplyMessage;
    }

    QStringList deviceNodes() override
    {
        QStringList out;
        const QStringList nodes =
            QDir(QStringLiteral("/dev")).entryList({QStringLiteral("sr*"), QStringLiteral("scd*")}, QDir::System);
        for (const QString& n : nodes)
            out << QStringLiteral("/dev/") + n;
        return out;
    }
    int access(const QString& path, int mode) override
    {
        // Returns zero when access is allowed, otherwise the negated errno, the same convention as
        // ioctl above.
        return ::access(QFile::encodeName(path).constData(), mode) == 0 ? 0 : -errno;
    }
    QString groupOf(const QString& path) override
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
        const struct group* g = ::getgrgid(st.st_gid);
        // Empty when the node cannot be stat'ed or its group id has no name.
        return g ? QString::fromLocal8Bit(g->gr_name) : QString();
    }

private:
    static constexpr int kDbusTimeoutMs = 20000;
};

class SystemDriveIo : public CdDriveIo {
public:
    explicit SystemDriveIo(CdDriveSys& sys) : m_sys(sys) {}

    Disc discState(const QString& device) override
    {
        // CDSL_CURRENT is passed as the argument's value, not as a pointer; a negative error falls
        // to the default case and gives Unknown.
        const int st = m_sys.ioctl(device, CDROM_DRIVE_STATUS, reinterpret_cast<void*>(CDSL_CURRENT));
        switch (st) {
        case CDS_TRAY_OPEN: return Disc::TrayOpen;
        case CDS_NO_DISC: return Disc::NoDisc;
        case CDS_DRIVE_NOT_READY: return Disc::NotReady;
        case CDS_DISC_OK: return Disc::Ready;
        default: return Disc::Unknown;
        }
    }
    bool mediaChanged(const QString& device) override
    {
        // The kernel's one changed flag is cleared by whichever process asks first; the
        // timed call compares with this program's own time stamp of the device instead.
        std::lock_guard lk(m_mutex);
        cdrom_timed_media_change_info info{};
        // The first call for a device passes 0; the kernel fills in its own time stamp, which is
        // stored and sent next time, so each call reports only changes since this program's
        // previous call.
        info.last_media_change = m_lastChange.value(device, 0);
        const int r = m_sys.ioctl(device, CDROM_TIMED_MEDIA_CHANGE, &info);
        if (r >= 0) {
            m_lastChange.insert(device, info.last_media_change);
            return (info.media_flags & MEDIA_CHANGED_FLAG) != 0;
        }
        // Any error other than "call not supported" counts as no change.
        if (r != -ENOTTY && r != -EINVAL)
            return false;
        // A kernel without the timed call (before 5.16).
        return m_sys.ioctl(device, CDROM_MEDIA_CHANGED, reinterpret_cast<void*>(CDSL_CURRENT)) == 1;
    }
    bool eject(const QString& device) override
    {
        // A mounted disc is first unmounted by the desktop's own service; while it stays
        // mounted libcdio's eject is never asked (it would fork umount itself). A drive that
        // another program holds for itself (a burn) is left alone: libcdio would lift that
        // program's tray lock and eject under it.
        if (isMounted(device) && (!m_sys.desktopUnmount(device) || isMounted(device)))
            return false;
        if (m_sys.heldExclusively(device))
            return false;
        return m_sys.cdioEject(device);
    }
    bool heldByAnotherProgram(const QString& device) override
    {
        // A mount also makes the exclusive probe fail, so mounted discs are ruled out first.
        return !isMounted(device) && m_sys.heldExclusively(device);
    }
    std::unique_ptr<TrayLock> lockTray(const QString& device) override
    {
        // Only a disc that is ready: the open would close an open tray.
        if (discState(device) != Disc::Ready)
            return nullptr;
        // A negative result means the query failed; the CDC_LOCK bit says whether the drive can
        // lock its tray.
        const int caps = m_sys.ioctl(device, CDROM_GET_CAPABILITY, nullptr);
        if (caps < 0 || (caps & CDC_LOCK) == 0)
            return nullptr;
        // The descriptor stays open for as long as the returned Lock lives; destroying the Lock
        // closes it through the same CdDriveSys.
        const int fd = m_sys.openForDisc(device);
        if (fd < 0)
            return nullptr;
        struct Lock : TrayLock {
            Lock(CdDriveSys& sys, int fd) : sys(sys), fd(fd) {}
            ~Lock() override { sys.closeDevice(fd); }
            CdDriveSys& sys;
            int fd;
        };
        return std::make_unique<Lock>(m_sys, fd);
    }
    void closeTray(const QString& device) override { m_sys.cdioCloseTray(device); }
    bool isMounted(const QString& device) override
    {
        const QString canon = canonicalDevicePath(device);
        // The first space-separated field of each line is the mount source; only sources starting
        // with '/' are compared, after links are resolved, so a link to a node matches the node
        // itself.
        const QList<QByteArray> lines = m_sys.mountTable().split('\n');
        for (const QByteArray& line : lines) {
            const QByteArray source = line.split(' ').value(0);
            if (source.startsWith('/') && canonicalDevicePath(QString::fromLocal8Bit(source)) == canon)
                return true;
        }
        return false;
    }
    bool writesCds(const QString& device) override
    {
        const int caps = m_sys.ioctl(device, CDROM_GET_CAPABILITY, nullptr);
        // A failed capability query answers true, as does either writing bit.
        if (caps < 0 || (caps & (CDC_CD_R | CDC_CD_RW)) != 0)
            return true;
        // The kernel takes its answer from the drive's capabilities page; a drive without
        // one (some USB writers) gets no writing bits at all. Its list of profiles says.
        return profilesWriteCds(device);
    }
    QStringList deniedDevices() override
    {
        QStringList out;
        for (const QString& node : m_sys.deviceNodes())
            if (m_sys.access(node, R_OK | W_OK) == -EACCES)
                out << node;
        return out;
    }
    QString deviceGroup(const QString& device) override { return m_sys.groupOf(device); }

private:
    // Whether the drive's profile list (MMC GET CONFIGURATION, the Profile List feature)
    // names CD-R or CD-RW.
    bool profilesWriteCds(const QString& device)
    {
        constexpr int kProfileCdR = 0x09, kProfileCdRw = 0x0a;
        unsigned char reply[512] = {};
        unsigned char sense[32] = {};
        // Operation 0x46, RT 2: the one feature named (0: the profile list).
        unsigned char cdb[10] = {0x46, 0x02, 0, 0, 0, 0, 0, sizeof reply >> 8, sizeof reply & 0xff, 0};
        sg_io_hdr_t io{};
        io.interface_id = 'S';
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        io.cmd_len = sizeof cdb;
        io.cmdp = cdb;
        io.dxfer_len = sizeof reply;
        io.dxferp = reply;
        io.mx_sb_len = sizeof sense;
        io.sbp = sense;
        io.timeout = kCommandTimeoutMs;
        // An ioctl error, or a non-zero SCSI, host or driver status, counts as no CD writing.
        if (m_sys.ioctl(device, SG_IO, &io) < 0 || io.status != 0 || io.host_status != 0 || io.driver_status != 0)
            return false;
        // resid is the number of the 512 bytes that were not filled, so got is the number of bytes
        // that arrived.
        const int got = static_cast<int>(sizeof reply) - io.resid;
        // An 8-byte header, then the feature: code (2 bytes, 0), flags, length, profiles of 4.
        if (got < 12 || reply[8] != 0 || reply[9] != 0)
            return false;
        // reply[11] is the feature's length; the end is capped at the bytes that arrived. For
        // example, a length of 8 gives an end of 20, and profiles are read at 12 and 16.
        const int end = std::min(got, 12 + reply[11]);
        for (int at = 12; at + 4 <= end; at += 4) {
            // Each 4-byte profile descriptor begins with its number as two big-endian bytes.
            const int profile = reply[at] << 8 | reply[at + 1];
            if (profile == kProfileCdR || profile == kProfileCdRw)
                return true;
        }
        return false;
    }
    static constexpr unsigned kCommandTimeoutMs = 10000;

    CdDriveSys& m_sys;
    std::mutex m_mutex;
    QHash<QString, qint64> m_lastChange; // per device: the last change this program saw, in the kernel's ms
};

// Null until setDriveIo installs a replacement, which DriveIo then returns instead of the system
// layer.
CdDriveIo* g_driveIo = nullptr;
} // namespace

// A path that does not begin with '/' is never reported gone. A node that opens still exists;
// ENOENT, ENODEV or ENXIO mean the node or its device has vanished; any other error, such as
// EACCES, counts as still there.
bool deviceNodeGone(const QString& device)
{
    if (!device.startsWith(QLatin1Char('/')))
        return false;
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == ENOENT || errno == ENODEV || errno == ENXIO;
}

QString canonicalDevicePath(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so such a path is returned
    // unchanged.
    return c.isEmpty() ? path : c;
}

// The result keeps only a reference to sys, so sys must outlive it; the caller owns the result.
std::unique_ptr<CdDriveIo> makeSystemDriveIo(CdDriveSys& sys) { return std::make_unique<SystemDriveIo>(sys); }

CdDriveIo& DriveIo()
{
    // Never destroyed: the program's end through exit() still lets a rip's tray go
    // (programend.h).
    static auto* machine = new MachineDriveSys;
    static auto* real = new SystemDriveIo(*machine);
    // A replacement installed with setDriveIo takes priority over the machine's own object.
    return g_driveIo ? *g_driveIo : *real;
}

void setDriveIo(CdDriveIo* io) { g_driveIo = io; }
