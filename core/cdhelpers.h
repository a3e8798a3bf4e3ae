#pragma once
// CD drive helpers. Drives are named by device path ("/dev/sr0", or an image's NAME.cue)
// and listed by the one enumerator, CdDrives, in its order.
#include <QString>
#include <cstdint>
#include <functional>

// mode 1: tells SettingsRead the drives and the chosen one (getdriveletterno), for the
// settings dialog's DriveLetter list; mode 0: sets CDDriveLetter to the chosen drive. Both tell the user
// when there is no CD drive at all.
void DetectCDDrives(const int16_t& mode);
// The volume label of a drive: "Audio CD" for an audio disc, the file system's label for
// a data disc ("(no label)" when it is blank), "" when there is no disc, the disc is
// blank or the label cannot be read.
QString GetVolumeLabel(const QString& path);
// 0 when the disc in drive counts as blank (or there is no such drive), 1 when it is not
// blank; the user is told then.
int16_t CheckCDMedia(const QString& drive);
// Shows on a window that an eject works: the text while the door opens, then "".
using EjectNote = std::function<void(const QString& text)>;
// The program's one way to eject: openDoor sends the eject and gives its media-control result.
// It runs off the window thread (the desktop's unmount may take seconds, and a drive still
// reading finishes first) while note says "Ejecting The Disc..." and the cursor is busy; a
// door that stays shut is told then (ReportEjectRefused). true when the door opened.
bool RunEject(const std::function<unsigned()>& openDoor, const EjectNote& note = {});
// Opens the door of drive through a device of its own (RunEject). true when the door opened.
bool EjectCDNumber(const QString& drive, const EjectNote& note = {});
// Tells the user why an eject's door stayed shut when its media-control result says it did:
// the disc is in use, or the drive did not open. true when something was told.
bool ReportEjectRefused(unsigned mciResult);
// When the machine has CD drives this user may not open: a line that says so (starting
// with a line feed), to follow a "no drive found" message; "" otherwise.
QString CdAccessNote();
