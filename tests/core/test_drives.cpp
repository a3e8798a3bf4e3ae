/*
 * Tests the drive helpers against test doubles set up by the fixture: a mount table swapped in
 * through ScopedMountTable, disc images injected as drives through TestCdDrives, and driveIo flags
 * that set what the device layer answers. Paths go through CheckDriveType, which returns a code
 * string and may raise one OK-only prompt. Images go through DetectCDDrives, GetVolumeLabel,
 * CheckCDMedia and EjectCDNumber. Most tests read the fixture's prompt record to check what the
 * user was told, so prompt.asked is cleared before each case that counts prompts. The helpers at
 * the top write images to disk: audio ones through DiscImage, and data ones by hand as raw sectors
 * with a cue sheet.
 */
#include "fixture.h"
#include "testdrives.h"

#include "discimage.h"

#include "controls/mci.h"
#include "core/cdhelpers.h"
#include "core/driveinfo.h"
#include "core/globals.h"
#include "platform/cddrives.h"
#include "shell/frmoptions.h"

#include <QDir>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace {
// Appended to every CheckDriveType message checked here; it starts with a carriage return, so an
// expected text is the message followed by this tail.
const QString kDriveTail =
    QStringLiteral("\rPlease Enter Correct Drive And Folder For Music Folder Or Select The Default Music Folder.");

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper only returns from writeFile and the calling test goes on, so a
    // failed open shows up later as a missing or short image.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

std::vector<MountEntry> sampleTable()
{
    // Six mounts of the kinds the drive check tells apart: root on ext4, a tmpfs, a vfat stick
    // whose path holds a space, an iso9660 disc, an NFS share and a vfat floppy on /dev/fd0; the
    // bool is true only for the three under /media.
    return {
        {QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1"), false},
        {QStringLiteral("/mnt/ram"), QStringLiteral("tmpfs"), QStringLiteral("tmpfs"), false},
        {QStringLiteral("/media/usb stick"), QStringLiteral("vfat"), QStringLiteral("/dev/sdb1"), true},
        {QStringLiteral("/media/cdrom"), QStringLiteral("iso9660"), QStringLiteral("/dev/sr0"), true},
        {QStringLiteral("/net/share"), QStringLiteral("nfs4"), QStringLiteral("server:/export"), false},
        {QStringLiteral("/media/floppy"), QStringLiteral("vfat"), QStringLiteral("/dev/fd0"), true},
    };
}

// A disc image of two short audio tracks.
QString makeAudioImage(const QString& folder, const QString& name)
{
    // Two tracks from DiscImage::tonePcm with the same first argument and different second
    // arguments; the path DiscImage::write returns is what the tests pass as a drive.
    DiscImage::Layout layout;
    layout.tracks.push_back({DiscImage::tonePcm(150, 1), 0, false});
    layout.tracks.push_back({DiscImage::tonePcm(150, 2), 0, false});
    return DiscImage::write(folder, name, layout);
}

// A data disc image (raw 2352-byte mode 1 sectors) with an ISO 9660 volume descriptor
// holding label.
QString makeDataImage(const QString& folder, const QString& name, const QByteArray& label)
{
    constexpr int kSectors = 64;
    // The ISO 9660 file system is first laid out as 64 plain 2048-byte blocks, and each block is
    // wrapped in a raw sector below.
    QByteArray data(kSectors * 2048, '\0');
    // The primary volume descriptor sits in block 16: type 1, the CD001 identifier and version 1,
    // with the identifier fields at offsets 8 and 40 padded with spaces.
    char* pvd = data.data() + 16 * 2048;
    pvd[0] = 1;
    memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    memset(pvd + 8, ' ', 32);
    memset(pvd + 40, ' ', 32);
    // The label overwrites the padding and is cut at 32 bytes; an empty label leaves only spaces,
    // which GetVolumeLabel reports as "(no label)".
    memcpy(pvd + 40, label.constData(), static_cast<size_t>(qMin<qsizetype>(label.size(), 32)));
    for (int i = 0; i < 4; ++i) { // volume space size, both byte orders
        // The little-endian copy goes at 80..83 and the big-endian copy at 84..87: for 64, byte 80
        // and byte 87 get 64 and the rest stay zero.
        pvd[80 + i] = static_cast<char>((kSectors >> (8 * i)) & 0xff);
        pvd[87 - i] = static_cast<char>((kSectors >> (8 * i)) & 0xff);
    }
    // 2048 is 0x0800, so bytes 128 and 131 stay zero and only 129 and 130 need setting.
    pvd[129] = 0x08; // logical block size 2048, both byte orders
    pvd[130] = 0x08;
    // Block 17 holds the terminator (type 255) that ends the descriptor list.
    char* term = data.data() + 17 * 2048;
    term[0] = static_cast<char>(255);
    memcpy(term + 1, "CD001", 5);
    term[6] = 1;

    QByteArray raw;
    // Packs a value of 0..99 into one binary-coded decimal byte; for example, 59 becomes 0x59.
    auto bcd = [](int v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); };
    for (int i = 0; i < kSectors; ++i) {
        QByteArray sector(2352, '\0');
        // Each raw sector has a 12-byte sync (00, ten FF, 00), then the address, then mode 1, then
        // the 2048 data bytes; the error-correction tail stays zero.
        memset(sector.data() + 1, static_cast<char>(0xff), 10);
        // Addresses start 150 frames in, at 75 frames per second, so block 0 gets minute 0, second
        // 2, frame 0.
        const int lba = i + 150;
        sector[12] = bcd(lba / (60 * 75));
        sector[13] = bcd((lba / 75) % 60);
        sector[14] = bcd(lba % 75);
        sector[15] = 1;
        memcpy(sector.data() + 16, data.constData() + i * 2048, 2048);
        raw += sector;
    }
    writeFile(folder + name + QStringLiteral(".bin"), raw);
    // The cue sheet names the .bin by file name only, with CRLF line ends, and declares one
    // MODE1/2352 track starting at 00:00:00.
    writeFile(folder + name + QStringLiteral(".cue"),
              "FILE \"" + name.toUtf8() + ".bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
    return folder + name + QStringLiteral(".cue");
}
} // namespace

// The settings dialog's load reads the music folder; these tests start from a settled default one.
class Drives : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // DefaultMusicFolder points at a folder that exists under the test home, so the settings
        // dialog's load finds it.
        DefaultMusicFolder = homeDir() + QStringLiteral("My Music/");
        QDir().mkpath(DefaultMusicFolder);
    }
};

TEST_F(Drives, DriveTypesComeFromTheMountTable)
{
    ScopedMountTable table(sampleTable());
    // result is CheckDriveType's returned code; a non-empty message must be the one prompt shown,
    // with kDriveTail added.
    const struct {
        QString path;
        QString result;
        QString message; // "" = none
    } cases[] = {
        {QStringLiteral("/home/someone/My Music/"), QStringLiteral("2"), QString()},
        {QStringLiteral("/no/such/folder/anywhere"), QStringLiteral("2"), QString()}, // missing: judged by its drive
        {QStringLiteral("/mnt/ram/Music"), QStringLiteral("1"), QStringLiteral("Can Not Use RAM Disk for Music Folder.")},
        {QStringLiteral("/media/usb stick/Music"), QStringLiteral("2"), QString()},
        {QStringLiteral("/media/cdrom/songs/a.mp3"), QStringLiteral("3"), QString()},
        {QStringLiteral("/media/cdromx/songs"), QStringLiteral("2"), QString()}, // not under /media/cdrom
        {QStringLiteral("/net/share/Music"), QStringLiteral("2"), QString()},
        {QStringLiteral("/media/floppy/Music"), QStringLiteral("1"),
         QStringLiteral("Can Not Use Floppy Drive For Music Folder.")},
        {QStringLiteral("Music/relative"), QStringLiteral("1"),
         QStringLiteral("The Drive Does Not Exist Or Is Not A Valid Drive.")},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so each row's prompt count is its own.
        prompt.asked.clear();
        // For example, "/media/usb stick/Music" lies under the vfat stick and gets "2" silently,
        // "/mnt/ram/Music" lies under the tmpfs and gets "1" with the RAM disk text, and a
        // relative path matches no mount point and gets "1".
        EXPECT_EQ(CheckDriveType(c.path), c.result) << c.path.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(prompt.asked.empty()) << c.path.toStdString();
        } else {
            ASSERT_EQ(prompt.asked.size(), 1u) << c.path.toStdString();
            EXPECT_EQ(prompt.last().text, c.message + kDriveTail);
            EXPECT_EQ(prompt.last().style, Mb::OKOnly);
            EXPECT_EQ(prompt.last().title, QStringLiteral("Quillory"));
        }
    }
}

TEST_F(Drives, PathsNoMountCoversAndUnreadableTablesAreRefusedOrUnknown)
{
    {
        ScopedMountTable table({{QStringLiteral("/media/usb"), QStringLiteral("vfat"), QStringLiteral("/dev/sdb1"), true}});
        // No mount point covers "/elsewhere", so the path is refused with "1" and the text saying
        // the drive does not exist.
        EXPECT_EQ(CheckDriveType(QStringLiteral("/elsewhere/Music")), QStringLiteral("1"));
        EXPECT_EQ(prompt.last().text, QStringLiteral("The Drive Does Not Exist Or Is Not A Valid Drive.") + kDriveTail);
    }
    {
        ScopedMountTable table({});
        // With an empty table even "/home/Music" has no covering mount, and the result is an empty
        // string with the "cannot be determined" text rather than "1".
        EXPECT_EQ(CheckDriveType(QStringLiteral("/home/Music")), QString());
        EXPECT_EQ(prompt.last().text, QStringLiteral("The drive type cannot be determined") + kDriveTail);
    }
}

TEST_F(Drives, MountInfoIsParsedWithEscapedNames)
{
    // The text follows the layout of /proc/self/mountinfo: optional fields such as shared:1 and
    // master:3 come before the lone dash, then the file system type and the source; a space in a
    // name is written as \040.
    const QString text = QStringLiteral(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 0:25 / /tmp rw,nosuid shared:12 master:3 - tmpfs tmpfs rw,size=100k\n"
        "31 22 0:40 / /mnt/My\\040Disc ro - iso9660 /dev/sr0 ro\n"
        "bad line\n");
    const std::vector<MountEntry> t = ParseMountInfo(text);
    // The malformed line is dropped rather than failing the parse, which leaves three entries.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(t[0].fsType, QStringLiteral("ext4"));
    EXPECT_EQ(t[1].mountPoint, QStringLiteral("/tmp"));
    EXPECT_EQ(t[1].fsType, QStringLiteral("tmpfs"));
    EXPECT_EQ(t[2].mountPoint, QStringLiteral("/mnt/My Disc"));
    EXPECT_EQ(t[2].source, QStringLiteral("/dev/sr0"));

    ScopedMountTable table(t);
    // The parsed table then drives CheckDriveType: the tmpfs at /tmp is refused like the RAM disk,
    // and the unescaped "/mnt/My Disc" matches as an iso9660 mount giving "3".
    EXPECT_EQ(CheckDriveType(QStringLiteral("/tmp/quillory/Music")), QStringLiteral("1"));
    EXPECT_EQ(CheckDriveType(QStringLiteral("/mnt/My Disc/x")), QStringLiteral("3"));
}

TEST_F(Drives, DetectFindsTheChosenDriveInEnumeratorOrder)
{
    const QString d = makeAudioImage(homeDir(), QStringLiteral("d"));
    const QString f = makeAudioImage(homeDir(), QStringLiteral("f"));
    // The two images become the drives the enumerator lists, d before f.
    TestCdDrives::setInjectedImages({d, f});
    ComboBox* list = Forms::get<frmOptions>().DriveLetter;

    // CDDriveLetterNo in cdrip.ini counts from 1, so 2 selects f, the second drive.
    writeAll(programFile(QStringLiteral("cdrip.ini")), "CDDriveLetterNo=2\r\n");
    // Mode 0 only sets CDDriveLetter; mode 1 fills the options dialog's DriveLetter list in
    // enumerator order and selects the chosen entry.
    DetectCDDrives(0);
    EXPECT_EQ(CDDriveLetter, f);
    DetectCDDrives(1);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), d);
    EXPECT_EQ(list->itemText(1), f);
    EXPECT_EQ(list->currentText(), f);

    // Number 3 is past the two drives: mode 0 leaves CDDriveLetter as it was, mode 1 still lists
    // both but selects none, and neither mode prompts.
    writeAll(programFile(QStringLiteral("cdrip.ini")), "CDDriveLetterNo=3\r\n");
    CDDriveLetter = QStringLiteral("unchanged");
    DetectCDDrives(0);
    EXPECT_EQ(CDDriveLetter, QStringLiteral("unchanged"));
    DetectCDDrives(1);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(Drives, NoDriveAtAllIsToldInBothModesWithoutErrors)
{
    // No images are injected, so there is no drive, and each mode shows the same OK-only notice
    // once.
    for (int16_t mode : {int16_t(0), int16_t(1)}) {
        prompt.asked.clear();
        DetectCDDrives(mode);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.last().text, QStringLiteral("No CD-ROM drives were detected on your system."));
        EXPECT_EQ(prompt.last().style, Mb::OKOnly);
        EXPECT_EQ(prompt.last().title, QStringLiteral("Quillory"));
    }
    EXPECT_EQ(CDDriveLetter, QString());
    EXPECT_EQ(Forms::get<frmOptions>().DriveLetter->count(), 0);
    prompt.asked.clear();
    // With no drive, the media check gives 0, the eject shows nothing, and an unknown device has
    // an empty label, all without prompts.
    EXPECT_EQ(CheckCDMedia(QString()), 0);
    EjectCDNumber(QString());
    EXPECT_EQ(GetVolumeLabel(QStringLiteral("/dev/no-such-drive")), QString());
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(Drives, CdDevicesThisUserMayNotOpenAreNamedWhereNoDriveIsFound)
{
    // A CD device this user may not open is named in the no-drive notice after a newline, together
    // with the group the device belongs to; with driveIo.group not set here, the text names the
    // cdrom group.
    driveIo.denied = {QStringLiteral("/dev/sr0")};
    DetectCDDrives(0);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(prompt.last().text.startsWith(QStringLiteral("No CD-ROM drives were detected on your system.\n")));
    EXPECT_TRUE(prompt.last().text.contains(QStringLiteral("/dev/sr0")));
    EXPECT_TRUE(prompt.last().text.contains(QStringLiteral("cdrom group")));

    // The group named is the one owning the device.
    driveIo.group = QStringLiteral("optical");
    prompt.asked.clear();
    DetectCDDrives(0);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(prompt.last().text.contains(QStringLiteral("to the optical group")));
}

TEST_F(Drives, AnEjectThatIsRefusedIsToldWhyEveryTime)
{
    // An empty path means the drive image could not be written, and none of the cases below could
    // run.
    const QString drive = DiscImage::writeSilentToc(homeDir() + QStringLiteral("drive"), {300});
    ASSERT_FALSE(drive.isEmpty());
    driveIo.disc = CdDriveIo::Disc::Ready;
    // The disc is ready but every eject attempt fails, so only the reason differs between cases.
    driveIo.ejectWorks = false;
    const struct {
        bool mounted, held;
        const char* told;
    } cases[] = {{true, false, "The disc is in use and cannot be ejected."},
                 {false, false, "The CD drive did not open, so the disc was not ejected."},
                 // A burning program holds the drive: its eject is refused, never forced.
                 {false, true, "Another program is using the CD drive"}};
    for (const auto& c : cases) {
        driveIo.mounted = c.mounted;
        driveIo.heldByAnother = c.held;
        driveIo.ejected.clear();
        prompt.asked.clear();
        EXPECT_FALSE(EjectCDNumber(drive));
        // Exactly one attempt is made per eject: a refusal is reported, not retried.
        EXPECT_EQ(driveIo.ejected.size(), 1u);
        ASSERT_EQ(prompt.asked.size(), 1u);
        // Each flag combination gives its own opening text: a mounted disc is in use, a holding
        // program is named, and otherwise the door did not open.
        EXPECT_TRUE(prompt.last().text.startsWith(QLatin1String(c.told)));
    }
}

// The eject runs off the window thread: the window goes on taking its events meanwhile (the
// desktop's unmount may take seconds).
TEST_F(Drives, AnEjectLeavesTheWindowThreadFree)
{
    const QString drive = DiscImage::writeSilentToc(homeDir() + QStringLiteral("drive"), {300});
    ASSERT_FALSE(drive.isEmpty());
    driveIo.disc = CdDriveIo::Disc::Ready;
    // Atomic because the eject thread reads it while the window thread sets it.
    std::atomic<bool> windowRan{false};
    bool offThread = false;
    driveIo.onEject = [&] {
        // onEject runs inside the eject; it records whether that is off the main thread and then
        // spins until the window thread's timer has fired.
        offThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        // Waits for an event of the window thread (the limit only guards against a hang).
        for (int i = 0; offThread && !windowRan && i < 2000000; ++i)
            QThread::yieldCurrentThread();
    };
    // This zero-delay timer fires only if the window thread keeps handling events while
    // EjectCDNumber waits; had the eject run on the window thread, offThread would be false and
    // the spin would be skipped.
    QTimer::singleShot(0, [&] { windowRan = true; });
    EXPECT_TRUE(EjectCDNumber(drive));
    EXPECT_TRUE(offThread);
    EXPECT_TRUE(windowRan);
    EXPECT_TRUE(prompt.asked.empty());
    // Reset because the lambda captures this test's locals by reference and must not run after
    // they are gone.
    driveIo.onEject = nullptr;
}

TEST_F(Drives, VolumeLabelsAndTheBlankDiscCheck)
{
    const QString audio = makeAudioImage(homeDir(), QStringLiteral("audio"));
    const QString data = makeDataImage(homeDir(), QStringLiteral("data"), "HOLIDAY_2025");
    const QString unlabelled = makeDataImage(homeDir(), QStringLiteral("plain"), QByteArray());

    // An audio image reports the fixed label "Audio CD", a data image reports its volume
    // identifier or "(no label)" when that is all spaces, and a missing image gives an empty
    // string, all without a prompt.
    EXPECT_EQ(GetVolumeLabel(audio), QStringLiteral("Audio CD"));
    EXPECT_EQ(GetVolumeLabel(data), QStringLiteral("HOLIDAY_2025"));
    EXPECT_EQ(GetVolumeLabel(unlabelled), QStringLiteral("(no label)"));
    EXPECT_EQ(GetVolumeLabel(homeDir() + QStringLiteral("missing.cue")), QString());
    EXPECT_TRUE(prompt.asked.empty());

    // The unlabelled data image and a missing image both give 0 with no notice; the audio image
    // gives 1 and one OK-only notice.
    EXPECT_EQ(CheckCDMedia(unlabelled), 0);
    EXPECT_EQ(CheckCDMedia(homeDir() + QStringLiteral("missing.cue")), 0);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(CheckCDMedia(audio), 1);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.last().text, QStringLiteral("You Have An Audio CD Or A Used CD-R In Your CD Writer.\n"
                                                 "Please Insert A New Blank CD-R In Your CD Writer And Try Again."));
    EXPECT_EQ(prompt.last().style, Mb::OKOnly);
    EXPECT_EQ(prompt.last().title, QStringLiteral("Quillory"));
    // The labelled data image also gives 1.
    EXPECT_EQ(CheckCDMedia(data), 1);
}

TEST_F(Drives, EjectOpensTheNamedDriveOnly)
{
    // Recorder takes the place of the MCI layer: it keeps every command string and answers each
    // with 0 and an empty reply.
    struct Recorder : MciHandler {
        QStringList commands;
        unsigned command(const QString& c, QString& reply) override
        {
            commands << c;
            reply.clear();
            return 0;
        }
    } recorder;
    // Installed just before the eject and removed right after, so only that eject's commands are
    // kept.
    setMciHandler(&recorder);
    const QString first = makeAudioImage(homeDir(), QStringLiteral("first"));
    const QString second = makeAudioImage(homeDir(), QStringLiteral("second"));
    TestCdDrives::setInjectedImages({first, second});
    EjectCDNumber(second);
    setMciHandler(nullptr);
    // Only the named image is opened, under the alias cdeject, then its door is opened and the
    // alias closed; the first image never appears.
    EXPECT_EQ(recorder.commands, (QStringList{QStringLiteral("open ") + second +
                                                  QStringLiteral(" type cdaudio alias cdeject wait shareable"),
                                              QStringLiteral("set cdeject door open"),
                                              QStringLiteral("close cdeject")}));
    EXPECT_TRUE(prompt.asked.empty());

    // Through the real device layer the image's door opens: its disc is gone.
    EjectCDNumber(first);
    // With no handler set, commands reach the device layer; a probe alias reads the door state,
    // and afterwards the door is closed again and the alias released.
    char reply[64] = {};
    mciSendString(QStringLiteral("open ") + first + QStringLiteral(" type cdaudio alias probe"), nullptr, 0);
    mciSendString(QStringLiteral("status probe mode"), reply, sizeof reply);
    mciSendString(QStringLiteral("set probe door closed"), nullptr, 0);
    mciSendString(QStringLiteral("close probe"), nullptr, 0);
    EXPECT_STREQ(reply, "open");
}
