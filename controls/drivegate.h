#pragma once
// The drive gate: the CD reader's view of its drive while paranoia reads a track. Every read
// paranoia sends to the drive passes here. What becomes of each answer of the drive is decided
// by one pure function (gateDecide) from the gate's state, the answer, the drive's status and the
// time; DriveGate is the thin loop around it that sends the reads, sleeps and asks the drive.
//
// A sector the drive fails to read is tried again and given up as silence after kTriesPerSector
// tries (one beside a sector already given up, so a scratched stretch costs about one failing
// read a sector). Whether a failing read was a bad sector or a drive that reads nothing (not
// ready, a bus reset, a disc gone without the drive telling) is shown by a read of a sector away
// from the damage and out of the drive's cache: only when that one reads do the failing reads
// count as tries (every failing read of the sector, a request that took it in too). A drive that
// reads nothing is waited for, for a time measured from the first probe that failed, the same
// way wherever it happens and whatever its status says. Paranoia's cache-flush reads are passed
// on unjudged.
#include "platform/cddrives.h"

#include <QString>

#include <atomic>
#include <map>
#include <set>
#include <utility>
#include <vector>

class CdDriveReads;

// Where the read lies on the disc (disc addresses); fixed for a read.
struct GatePlace {
    long first = 0; // the track's sectors
    long last = 0;
    long discFirst = 0; // the disc's audio sectors
    long discLast = 0;
    long cacheSectors = 1; // what the drive may hold in its cache: a sector this far from the last one read is read from the disc
};

enum class GatePhase {
    Reading,  // the drive reads: the sectors in hand are read
    Checking, // a read of the sector in hand failed: a sector away from the damage is read (a second one if that fails), to tell a bad sector from a drive that reads nothing
    Away,     // the drive reads nothing, not even two sectors away from the damage: asked again at a pace, for up to kDriveAwayMs
    DiscOut,  // the drive says "tray open" or "no disc": its device node is looked for until kDriveAwayMs after the reads began to fail
    Ended,
};

enum class GateEnd {
    None,
    Gone,    // the drive's node went (unplugged)
    DiscOut, // the disc was taken out
    Damaged, // a stretch the drive could not read, or a drive that read nothing for kDriveAwayMs: the track fails from there
    GaveUp,  // the drive's time on failing reads was spent
};

// What the gate knows of the read. Plain data; only gateAsk and gateDecide change it.
struct GateState {
    GatePlace place;
    GatePhase phase = GatePhase::Reading;
    GateEnd end = GateEnd::None;
    // Paranoia's request in hand: count sectors from at, got of them settled (the last one as
    // silence when silent).
    long askedAt = 0;
    long askedCount = 0;
    long got = 0;
    bool silent = false;
    long readCount = 0; // the read of the sectors in hand last sent (from the hand on)
    long probeAt = -1;  // the sector away from the damage last read to see whether the drive reads
    // Failing reads of the sectors in hand (first, count) not told yet as tries or as a drive that
    // read nothing: a read that succeeds after them makes them tries, a probe that fails after
    // them drops them.
    std::vector<std::pair<long, long>> unjudged;
    std::map<long, int> tries; // tries of sectors not read yet
    std::set<long> unread;     // sectors given up: silence from then on, never read again
    std::set<long> good;       // sectors the drive has read during this read (the first of each read)
    std::set<long> badProbes;  // probes that failed since the drive last read
    std::set<long> shunned;    // probes that failed just before one that read: bad sectors, not probed again
    long cachedAt = -1;        // the last sector the drive read: its cache holds what lies about it
    qint64 failingSince = -1;  // when the reads began to fail
    qint64 awaySince = -1;     // when the drive began to read nothing (the first failing probe)
    qint64 failingMs = 0;      // the drive's time on reads that failed
    // At the end: the stretch that failed the track (Damaged), or where the sectors that could not
    // be read lie and how many they are (GaveUp); disc addresses.
    long endFrom = 0;
    long endTo = 0;
    int unreadAtEnd = 0;

    long hand() const { return askedAt + got; } // the sector in hand
};

// What the loop does next.
enum class GateDo {
    Read,  // read count sectors from at into the request's buffer
    Probe, // read sector at into a scratch buffer: does the drive read?
    Wait,  // sleep until `until` (a stop wakes it), then answer Waited
    Give,  // return the request's first `got` sectors to paranoia (the last one silence when silent)
    Pass,  // a cache-flush read: its answer goes back to paranoia as it is
    End,   // the read ended (state.end tells why)
};
struct GateStep {
    GateDo what = GateDo::End;
    long at = 0;
    long count = 0;
    qint64 until = 0;
};

// What the drive answered to the last step.
struct GateAnswer {
    enum Kind {
        Read,        // the read or probe succeeded
        Failed,      // it failed
        NoMedium,    // it failed saying "no medium"
        Waited,      // the wait ended
        Flushed,     // paranoia's cache-flush read (a read with no buffer, of sectors at..) succeeded
        FlushFailed, // it failed
    };
    Kind kind = Failed;
    long at = 0;        // the flush read's sectors
    long count = 0;
    qint64 spentMs = 0; // the drive's time on the read
};

// What the drive says after an answer that is not a read (looked for by the loop).
struct GateStatus {
    bool nodeGone = false;
    CdDriveIo::Disc disc = CdDriveIo::Disc::Unknown;
};

struct GateDecision {
    GateStep step;
    GateState next;
};

// Paranoia asks for count sectors from at.
GateDecision gateAsk(GateState state, long at, long count);
// The decision: what to do after the drive's answer, at time now (ms). No clock, no read, no sleep.
GateDecision gateDecide(GateState state, const GateAnswer& answer, const GateStatus& status, qint64 now);
// The sector a probe reads: out of the drive's cache (a cache's length from the last sector it
// read) and beyond any stretch the track could be kept with (over kDamagedRunSectors from the
// sector in hand); one the drive has read during this read where one is, the nearest to the hand
// (before it on a tie: earlier on the disc).
long gateProbeSector(const GateState& state);

// The loop: the running read's gate, on the reader's thread.
class DriveGate {
public:
    static constexpr int kTriesPerSector = 5;
    // A run of sectors given up longer than this (3 seconds of audio) is a damaged stretch.
    static constexpr long kDamagedRunSectors = 3 * 75;
    // A run reaching the track's end fails it from this length on (a second).
    static constexpr long kDamagedEndSectors = 75;
    // The drive's time on failing reads of one track before it is given up: a failing read may
    // take up to a minute, and a scratched track costs minutes, not hours (twenty bad sectors
    // apart, each tried five times at six seconds a failing read, take ten minutes).
    static constexpr qint64 kFailingReadsBudgetMs = 12 * 60 * 1000;
    // A drive that reads nothing is waited for this long (it may be becoming ready again); a drive
    // that says "tray open" or "no disc" may be a USB reader being unplugged, its node not yet
    // gone: the node is looked for until this long after the reads began to fail.
    static constexpr qint64 kDriveAwayMs = 10 * 1000;
    // Meanwhile the drive is asked again this often, and its device node looked for this often.
    static constexpr qint64 kRetryPaceMs = 25;
    static constexpr qint64 kNodeLookMs = 250;

    DriveGate(CdDriveReads* reads, const std::atomic<bool>* stop, QString device, const GatePlace& place);

    bool ended() const { return m_state.end != GateEnd::None || m_stop->load(); }
    GateEnd end() const { return m_state.end; }
    bool unread(long sector) const { return m_state.unread.count(sector) > 0; }
    // At the end: the stretch (Damaged) or the sectors not read (GaveUp), disc addresses.
    long endFrom() const { return m_state.endFrom; }
    long endTo() const { return m_state.endTo; }
    int unreadAtEnd() const { return m_state.unreadAtEnd; }
    qint64 failingMs() const { return m_state.failingMs; }

    // Fills count sectors from sector at into bytes: the sectors settled from at on (read, or the
    // last one given up as silence); fewer than count when one was given up (what follows is
    // asked for again) or the read ended.
    long fill(char* bytes, long at, long count);
    // Paranoia's read with no buffer (it moves the drive's head and empties its cache): sent as it
    // is and not judged; false when it failed.
    bool flush(long at, long count);

private:
    CdDriveReads* m_reads;
    const std::atomic<bool>* m_stop;
    QString m_device;
    GateState m_state;
    std::vector<char> m_probe;
};
