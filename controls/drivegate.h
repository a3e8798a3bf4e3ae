#pragma once
// The drive gate: the CD reader's view of its drive while paranoia reads a track. Every read
// paranoia sends to the drive passes here. What becomes of each answer of the drive is decided
// by one pure function (gateDecide) from the gate's state, the answer, the drive's status and the
// time; DriveGate is the thin loop around it that sends the reads, sleeps and asks the drive.
//
// A sector the drive fails to read is tried again and given up after kTriesPerSector tries (one
// inside a stretch: after two sectors given up in a row, so a scratched stretch costs about one
// failing read a sector, while a lone bad sector's neighbours get all theirs). A failing read is
// a try of one sector: the first one of the read that the drive has not given yet. Whether it
// was a bad sector or a drive that reads nothing (not ready, a bus reset, a disc gone without the
// drive telling) is shown by probes: reads of sectors away from the damage, far apart and out of
// the drive's cache. Once one reads, the failing reads count as tries; a probe that fails drops
// them, and one that fails while a later one reads was a bad sector, not probed again. The drive
// is judged to read nothing only on evidence: three different probes failed with no read between
// them, and one begun kDriveAwayMs after the first failing probe began failed too.
//
// A sector given up reaches paranoia as a mark of its own place, never as silence: silence
// matches silence anywhere, and paranoia's overlap would match runs of it in the wrong place
// (shifting the sound after them). Where paranoia gives the mark back, the reader writes silence
// and counts the sector; where it gives the sector's sound (read before its reads failed), that
// is kept.
// Paranoia's cache-flush reads are passed on unjudged.
#include "platform/cddrives.h"

#include <QString>

#include <atomic>
#include <map>
#include <set>
#include <variant>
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

enum class GateEnd {
    None,
    Gone,    // the drive's node went (unplugged)
    DiscOut, // the disc was taken out
    Damaged, // a stretch the drive could not read, or a drive that reads nothing: the track fails from there
    GaveUp,  // the drive's time on failing reads was spent
};

// The gate's states, each with what it needs.
// The drive reads: count sectors from the hand are read; the hand's failing reads since the
// drive last read wait to be judged. A failed request's try is the first sector of it that fails
// alone: while the sectors before it read, it moves on with the hand, up to carriedTo.
struct GateReading {
    long count = 0;
    int handFails = 0;
    long carriedTo = -1; // the failed request's last sector, while its try is not yet placed
};
// Reads of the hand failed: sectors away from the damage are probed, one after another, to tell a
// bad sector from a drive that reads nothing. The hand's failing reads wait for a probe that reads;
// a failing probe drops them.
struct GateChecking {
    int handFails = 0;
    long probe = 0;
    std::vector<long> failedProbes; // since the drive last read, each a different sector
    qint64 firstFailedAt = -1;      // when the first of them began
};
// Three different probes failed: the drive may read nothing. It is probed again at a pace until
// one reads, or one begun kDriveAwayMs after the first failing probe began fails too.
struct GateAway {
    long probe = 0;
    std::vector<long> failedProbes;
    qint64 firstFailedAt = 0;
    int asked = 0; // probes sent meanwhile
};
// The drive says "tray open" or "no disc": its device node is looked for until kDriveAwayMs after
// the reads began to fail (a USB reader being unplugged says so before its node goes).
struct GateDiscOut {
    qint64 since = 0;
};
struct GateEnded {
    GateEnd end = GateEnd::Gone;
    // The stretch that failed the track (Damaged), or where the sectors that could not be read lie
    // and how many they are (GaveUp); disc addresses.
    long from = 0;
    long to = 0;
    int unread = 0;
};
using GateStage = std::variant<GateReading, GateChecking, GateAway, GateDiscOut, GateEnded>;

// What the gate knows of the read. Plain data; only gateAsk and gateDecide change it.
struct GateState {
    GatePlace place;
    GateStage stage;
    // Paranoia's request in hand: count sectors from at, got of them settled (the last one given
    // up when silent).
    long askedAt = 0;
    long askedCount = 0;
    long got = 0;
    bool silent = false;
    std::map<long, int> tries; // counted tries of sectors not read yet
    std::set<long> unread;     // sectors given up: never read again
    std::set<long> good;       // sectors the drive has read during this read (the first of each read)
    std::set<long> shunned;    // probes that failed while a later one read: bad sectors, not probed again
    long cachedAt = -1;        // the last sector the drive read: its cache holds what lies about it
    qint64 failingSince = -1;  // when the reads began to fail (since the drive last read)
    qint64 failingMs = 0;      // the drive's time on reads that failed

    long hand() const { return askedAt + got; } // the sector in hand
    GateEnd end() const
    {
        const auto* e = std::get_if<GateEnded>(&stage);
        return e ? e->end : GateEnd::None;
    }
};

// What the loop does next.
enum class GateDo {
    Read,  // read count sectors from at into the request's buffer
    Probe, // read sector at into a scratch buffer: does the drive read?
    Wait,  // sleep until `until` (a stop wakes it), then answer Waited
    Give,  // return the request's first `got` sectors to paranoia (the last one given up when silent)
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
// (before it on a tie: earlier on the disc). While probes fail, each is another sector, as far
// from those that failed; once three failed, a sector the drive has read, or those again in turn.
long gateProbeSector(const GateState& state);
// What paranoia is given for a sector given up: a pattern of its own place (never silence).
void gateMarkUnread(char* bytes, long sector);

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
    // A drive that reads nothing is judged so only once a probe begun this long after the first
    // failing probe began failed too (it may be becoming ready again); a drive that says "tray
    // open" or "no disc" may be a USB reader being unplugged, its node not yet gone: the node is
    // looked for until this long after the reads began to fail.
    static constexpr qint64 kDriveAwayMs = 10 * 1000;
    // Meanwhile the drive is asked again this often, and its device node looked for this often.
    static constexpr qint64 kRetryPaceMs = 25;
    static constexpr qint64 kNodeLookMs = 250;

    DriveGate(CdDriveReads* reads, const std::atomic<bool>* stop, QString device, const GatePlace& place);

    bool ended() const { return m_state.end() != GateEnd::None || m_stop->load(); }
    GateEnd end() const { return m_state.end(); }
    bool unread(long sector) const { return m_state.unread.count(sector) > 0; }
    // At the end: the stretch (Damaged) or the sectors not read (GaveUp), disc addresses.
    long endFrom() const { return endedState().from; }
    long endTo() const { return endedState().to; }
    int unreadAtEnd() const { return endedState().unread; }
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

    GateEnded endedState() const
    {
        const auto* e = std::get_if<GateEnded>(&m_state.stage);
        return e ? *e : GateEnded{GateEnd::None};
    }
};
