#pragma once
// The tests' drive list in place of the machine's (setCdDriveSource): the machine's drives
// (unless hidden), then stand-ins for real drives, then disc images. The first call of any of
// these puts it in place for the rest of the test program.
#include <QString>
#include <vector>

#include "platform/cddrives.h"

class TestCdDrives {
public:
    // Image drives (NAME.cue paths) listed after the real ones.
    static void setInjectedImages(const std::vector<QString>& cuePaths);
    // Stand-ins for real drives (device paths), listed after the real drives and before the
    // images; the drive calls behind them are the tests' own.
    static void setInjectedDrives(const std::vector<CdDriveInfo>& drives);
    // Hides the machine's drives so tests see only their own.
    static void setHideRealDrives(bool hide);
    // Acts as if libcdio had no usable driver (driverAvailable() false).
    static void setDriverMissing(bool missing);
};
