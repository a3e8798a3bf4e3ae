/*
 * Reads which CD drives exist and what disc each holds, and ejects discs. DetectCDDrives walks the
 * CdDrives list and either reports it for the settings dialog or picks the chosen drive.
 * GetVolumeLabel reads a mounted folder's file-system label, or asks libcdio about a device or
 * image through discLabel. CheckCDMedia builds on that label to refuse a disc that is not blank.
 * Every eject goes through RunEject, which opens the door off the window thread and hands a
 * nonzero result to ReportEjectRefused; CdAccessNote adds a permission hint to the "no drive"
 * message.
 */
#include "core/cdhelpers.h"

#include "platform/errors.h"
#include "core/globals.h"
#include "controls/mci.h"
#include "core/settings.h"
#include "platform/cddrives.h"
#include "platform/offwindowthread.h"
#include "platform/prompt.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QStorageInfo>
#include <optional>
#include <cdio/cdio.h>
// after cdio.h, which defines the types it uses
#include <cdio/cd_types.h>

namespace {
const QString kModule = QStringLiteral("modMP3");

// The label of the disc in a CD drive or image (possibly blank); nullopt when there is
// no disc, the disc is blank or its label cannot be read.
std::optional<QString> discLabel(const QString& device)
{
    // A missing device path gives nullopt before libcdio is asked to open it.
    if (!QFileInfo::exists(device))
        return std::nullopt;
    CdIo_t* cdio = cdio_open(QFile::encodeName(device).constData(), DRIVER_UNKNOWN);
    if (!cdio)
        return {};
    std::optional<QString> label;
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    // Only the first track is examined: an audio first track makes the disc an audio CD, and
    // anything else is probed for a file system.
    if (first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK && count > 0) {
        if (cdio_get_track_format(cdio, first) == TRACK_FORMAT_AUDIO) {
            label = QStringLiteral("Audio CD");
        } else {
            cdio_iso_analysis_t iso{};
            const cdio_fs_anal_t fs = cdio_guess_cd_type(cdio, 0, first, &iso);
            switch (CDIO_FSTYPE(fs)) {
            case CDIO_FS_ISO_9660:
            case CDIO_FS_ISO_HFS:
            case CDIO_FS_ISO_9660_INTERACTIVE:
            case CDIO_FS_ISO_UDF:
            case CDIO_FS_HIGH_SIERRA:
                // The volume identifier is padded with blanks.
                iso.iso_label[sizeof iso.iso_label - 1] = '\0';
                label = QString::fromLatin1(iso.iso_label).trimmed();
                break;
            default: break;
            }
        }
    }
    // The handle is released on every path that opened it, whether or not a label was found.
    cdio_destroy(cdio);
    return label;
}
} // namespace

void DetectCDDrives(const int16_t& mode)
{
    Trap trap(kModule, QStringLiteral("DetectCDDrives"));
    std::vector<CdDriveInfo> drives;
    trap([&] { drives = CdDrives::list(); });
    QStringList listed;
    // i counts drives in CdDrives order, the same order getdriveletterno indexes, so drive 0 is
    // the first listed.
    int i = 0;
    bool found = false;
    for (const CdDriveInfo& d : drives) {
        found = true;
        if (mode == 1)
            listed << d.device;
        if (mode == 0)
            trap([&] {
                if (getdriveletterno() == i)
                    CDDriveLetter = d.device;
            });
        ++i;
    }
    if (mode == 1)
        trap([&] {
            // An index past the last drive selects none.
            const int index = getdriveletterno();
            emit SettingsRead::instance().drives(listed, index < listed.size() ? index : -1);
        });
    // An empty drive list, including one that failed to come back, tells the user and appends any
    // permission note.
    if (!found)
        trap([] {
            MsgBox(QStringLiteral("No CD-ROM drives were detected on your system.") + CdAccessNote(),
                   Mb::OKOnly | Mb::NoIcon);
        });
}

QString GetVolumeLabel(const QString& path)
{
    QString label;
    Trap trap(kModule, QStringLiteral("GetVolumeLabel"));
    trap([&] {
        if (path.isEmpty())
            return;
        std::optional<QString> read;
        if (QFileInfo(path).isDir()) {
            // A mounted drive's root: the file system's own label.
            const QStorageInfo info(path);
            if (info.isValid() && info.isReady())
                read = info.name();
        } else {
            read = discLabel(path);
        }
        // A blank but readable label becomes "(no label)", so an empty result always means nothing
        // could be read.
        if (read)
            label = read->trimmed().isEmpty() ? QStringLiteral("(no label)") : *read;
    });
    return label;
}

int16_t CheckCDMedia(const QString& drive)
{
    int16_t result = 0;
    Trap trap(kModule, QStringLiteral("CheckCDMedia"));
    trap([&] {
        if (drive.isEmpty())
            return;
        const QString label = GetVolumeLabel(drive);
        // "", "(no label)" and "-empty-" all count as a blank disc and give 0; any other label,
        // "Audio CD" among them, warns the user and gives 1.
        if (label.isEmpty() || label.compare(QStringLiteral("(no label)"), Qt::CaseInsensitive) == 0 ||
            label.compare(QStringLiteral("-empty-"), Qt::CaseInsensitive) == 0)
            return;
        MsgBox(QStringLiteral("You Have An Audio CD Or A Used CD-R In Your CD Writer.\n"
                              "Please Insert A New Blank CD-R In Your CD Writer And Try Again."),
               Mb::OKOnly | Mb::NoIcon, kAppTitle);
        result = 1;
    });
    return result;
}

bool RunEject(const std::function<unsigned()>& openDoor, const EjectNote& note)
{
    if (note)
        note(QStringLiteral("Ejecting The Disc..."));
    // Only a GUI application has a cursor to change; it is restored before ReportEjectRefused, so
    // its message box is not shown with a busy cursor.
    const bool cursor = qGuiApp != nullptr;
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    const unsigned rc = offWindowThread(openDoor);
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    if (note)
        note(QString());
    ReportEjectRefused(rc);
    // A zero media-control result means the door opened; a nonzero one has already been told to
    // the user.
    return rc == 0;
}

bool EjectCDNumber(const QString& drive, const EjectNote& note)
{
    Trap trap(kModule, QStringLiteral("EjectCDNumber"));
    bool opened = false;
    // No reply is read.
    trap([&] {
        if (drive.isEmpty())
            return;
        opened = RunEject(
            [drive] {
                mciSendString(QStringLiteral("open ") + drive +
                                  QStringLiteral(" type cdaudio alias cdeject wait shareable"),
                              nullptr, 0);
                // Only the door command's result is returned; the device is closed afterwards
                // whatever that result was.
                const unsigned r = mciSendString(QStringLiteral("set cdeject door open"), nullptr, 0);
                mciSendString(QStringLiteral("close cdeject"), nullptr, 0);
                return r;
            },
            note);
    });
    return opened;
}

bool ReportEjectRefused(unsigned mciResult)
{
    // Zero means success and shows nothing.
    if (mciResult == 0)
        return false;
    if (mciResult == MciErr::DeviceLocked)
        MsgBox(QStringLiteral("The disc is in use and cannot be ejected. The desktop or another program holds it: "
                              "eject it from the file manager, or close the programs and windows that use its "
                              "files, then try again."),
               Mb::OKOnly | Mb::Exclamation, kAppTitle);
    else if (mciResult == MciErr::HeldByAnother)
        MsgBox(QStringLiteral("Another program is using the CD drive (a burning program, perhaps), so the disc was "
                              "not ejected. Let that program finish or close it, then try again."),
               Mb::OKOnly | Mb::Exclamation, kAppTitle);
    else
        MsgBox(QStringLiteral("The CD drive did not open, so the disc was not ejected. Try the drive's own eject "
                              "button, or try again in a moment."),
               Mb::OKOnly | Mb::Exclamation, kAppTitle);
    return true;
}

QString CdAccessNote()
{
    const QStringList denied = DriveIo().deniedDevices();
    if (denied.isEmpty())
        return {};
    QStringList groups;
    for (const QString& d : denied) {
        const QString g = DriveIo().deviceGroup(d);
        if (!g.isEmpty() && !groups.contains(g))
            groups << g;
    }
    // When no denied device names a group, "cdrom" is suggested.
    if (groups.isEmpty())
        groups << QStringLiteral("cdrom");
    // With /dev/sr0 denied and owned by group cdrom, this gives "\nYou do not have permission to
    // use /dev/sr0. Ask the administrator to add your user to the cdrom group, then log in again."
    return QStringLiteral("\nYou do not have permission to use ") + denied.join(QStringLiteral(", ")) +
           QStringLiteral(". Ask the administrator to add your user to the ") + groups.join(QStringLiteral(", ")) +
           (groups.size() > 1 ? QStringLiteral(" groups") : QStringLiteral(" group")) +
           QStringLiteral(", then log in again.");
}
