#pragma once
// The real libburn on its "stdio:" file pseudo-drive (no hardware), for tests of the writer
// over the library. While blankIsCdR holds, the drive's blank file counts as a blank CD-R;
// with dataTracks the tracks go out as MODE1 data tracks (2048-byte blocks) of the same PCM,
// which the pseudo-drive takes where it refuses audio. The rest of the write (the sources,
// the progress, fixation, cancel) is the program's own. A write in progress ends before the
// drive goes, while its calls still reach this class.
#include <atomic>

#include <libburn/libburn.h>

#include "controls/burnlibburn_real.h"

class PseudoDriveLibburn : public RealLibburn {
public:
    std::atomic<bool> blankIsCdR{true};
    std::atomic<bool> dataTracks{false};

    ~PseudoDriveLibburn() override { end(); }

    int discProfile() override
    {
        // libburn's profile of a pseudo-drive is 0xffff, no CD.
        const int profile = RealLibburn::discProfile();
        return profile == 0xffff && blankIsCdR ? 0x09 : profile;
    }

protected:
    int trackMode() const override { return dataTracks ? BURN_MODE1 : RealLibburn::trackMode(); }
};
