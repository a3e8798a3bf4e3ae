#pragma once
// The CD writer backend for real drives, over libburn: session-at-once audio tracks
// from the WAV files' PCM, test mode as the drive's simulated write.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "controls/acdwrite_types.h"
#include "controls/libburncalls.h"

struct CdDriveInfo;

// The calls in use: a test's replacement, else the real library.
LibburnCalls& Libburn();
void setLibburn(LibburnCalls* calls);

// libburn counts 1x CD as 176.4 kB/s and wants fractional speeds rounded up.
int cdSpeedKBps(int times);

// What a scan found: the drives libburn can use, and the devices it skipped as busy.
struct LibburnScan {
    std::vector<LibburnDriveInfo> drives;
    QStringList busy; // canonical device paths
};

// Scans the machine's drives devices through libburn (blocks while it scans; no drive stays
// locked afterwards). A drive found busy before whose disc is still mounted is not scanned
// again (the library pays seconds of retries on it) and is told busy. Empty when libburn
// cannot start.
LibburnScan libburnScanDrives(const QStringList& devices);

// The writer for an enumerated drive when libburn found it and it can write CD-R;
// nullptr otherwise.
CdWriterPtr makeLibburnWriter(const CdDriveInfo& drive, const std::vector<LibburnDriveInfo>& scanned);
