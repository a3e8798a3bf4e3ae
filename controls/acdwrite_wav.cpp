/*
 * Measures burn tracks by opening each WAV through WavPcmReader and taking its sample-frame count.
 */
#include "controls/acdwrite_types.h"

#include "controls/wavpcmreader.h"

bool inspectBurnTrack(BurnTrack& track, QString* why)
{
    WavPcmReader r;
    if (!r.open(track.path, why))
        return false;
    track.frames = r.frames();
    return true;
}

qint64 BurnTrackFrames(const QString& path)
{
    BurnTrack t;
    t.path = path;
    // A file that fails the check yields 0 frames, so a count of what fits passes over it.
    return inspectBurnTrack(t, nullptr) ? t.frames : 0;
}
