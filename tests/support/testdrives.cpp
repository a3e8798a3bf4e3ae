#include "testdrives.h"

#include <QFileInfo>
#include <mutex>

namespace {
class Source : public CdDriveSource {
public:
    Source() { setCdDriveSource(this); }
    ~Source() override { setCdDriveSource(nullptr); }

    bool driverAvailable() override
    {
        {
            std::lock_guard lk(mutex);
            if (driverMissing)
                return false;
        }
        return MachineCdDrives().driverAvailable();
    }

    std::vector<CdDriveInfo> drives() override
    {
        std::vector<CdDriveInfo> out;
        bool hide;
        std::vector<QString> cues;
        std::vector<CdDriveInfo> others;
        {
            // The settings are copied under the lock and the list is built after it is released:
            // driverAvailable() takes the same mutex, so calling it while holding the lock would
            // deadlock.
            std::lock_guard lk(mutex);
            hide = hideReal;
            cues = images;
            others = standIns;
        }
        if (!hide && driverAvailable())
            out = MachineCdDrives().drives();
        for (CdDriveInfo d : others) {
            d.isImage = false;
            out.push_back(d);
        }
        for (const QString& img : cues) {
            CdDriveInfo info;
            info.device = img;
            // The model is the file name without its last suffix: "/x/disc.one.cue" gives
            // "disc.one".
            info.model = QFileInfo(img).completeBaseName();
            info.isImage = true;
            out.push_back(info);
        }
        return out;
    }

    std::mutex mutex;
    std::vector<QString> images;
    std::vector<CdDriveInfo> standIns;
    bool hideReal = false;
    bool driverMissing = false;
};

Source& source()
{
    // Made on first use and unregistered when static objects are destroyed at program end.
    static Source s;
    return s;
}
} // namespace

void TestCdDrives::setInjectedImages(const std::vector<QString>& cuePaths)
{
    Source& s = source();
    std::lock_guard lk(s.mutex);
    s.images = cuePaths;
}

void TestCdDrives::setInjectedDrives(const std::vector<CdDriveInfo>& drives)
{
    Source& s = source();
    std::lock_guard lk(s.mutex);
    s.standIns = drives;
}

void TestCdDrives::setHideRealDrives(bool hide)
{
    Source& s = source();
    std::lock_guard lk(s.mutex);
    s.hideReal = hide;
}

void TestCdDrives::setDriverMissing(bool missing)
{
    Source& s = source();
    std::lock_guard lk(s.mutex);
    s.driverMissing = missing;
}
