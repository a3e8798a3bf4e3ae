#pragma once
// The parts one read of the CD reading control is made of: the sectors of the track (read
// through libcdio-paranoia), the reads paranoia sends to the drive below it, and the WAV file
// the samples go to. The reader builds the real parts and hands each to the seam, which
// gives them back as they are; tests put a seam in its place that wraps them to play a
// drive's faults (a held or stalled sector, failing reads, a vanished device, a disc taken
// out, a full disk). What the reader makes of the drive's reads (a failed request read
// again sector by sector, the gate paranoia reads through) stays its own.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The samples of a track, sector by sector, in order.
class CdSectorSource {
public:
    // What paranoia tells while it reads: (position in 16-bit words from the disc's start,
    // a paranoia_cb_mode_t).
    using Report = std::function<void(long position, int mode)>;
    virtual ~CdSectorSource() = default;
    // Reads sector index of the track (from 0); its 588 stereo samples, or nullptr when the
    // sector cannot be had (no disc, a vanished drive, the read was stopped).
    virtual const int16_t* read(long index, const Report& report) = 0;
    // The read was stopped (called from another thread); the reader ends at its next step.
    virtual void stop() {}
};

// The drive's own reads under paranoia: libcdio's read of the drive, one request at a time.
class CdDriveReads {
public:
    virtual ~CdDriveReads() = default;
    // Reads count sectors from sector begin (disc address) into buffer in one request: true
    // when all came, else false with errno telling why (ENOMEDIUM: the drive has no disc). A
    // null buffer: paranoia's read to empty the drive's cache, whose sectors are not kept.
    virtual bool read(void* buffer, long begin, long count) = 0;
};

// The WAV file a read writes.
class CdWavSink {
public:
    virtual ~CdWavSink() = default;
    // Writes one sector's samples; false with errno telling why (ENOSPC on a full disk).
    virtual bool write(const int16_t* samples) = 0;
};

class CdReadSeam {
public:
    virtual ~CdReadSeam() = default;
    // device: the drive or image read; first: the track's first sector (disc address).
    virtual std::unique_ptr<CdSectorSource> sectors(std::unique_ptr<CdSectorSource> real, const QString& device,
                                                    long first)
    {
        (void)device;
        (void)first;
        return real;
    }
    virtual std::unique_ptr<CdDriveReads> driveReads(std::unique_ptr<CdDriveReads> real, const QString& device,
                                                     long first)
    {
        (void)device;
        (void)first;
        return real;
    }
    virtual std::unique_ptr<CdWavSink> wavSink(std::unique_ptr<CdWavSink> real) { return real; }
};

// The seam in use: a test's replacement, else one that leaves the parts as they are.
CdReadSeam& ReadSeam();
void setReadSeam(CdReadSeam* seam);
