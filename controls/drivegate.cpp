#include "controls/drivegate.h"

#include "controls/acdsectors.h"

#include "platform/services.h"

#include <cdio/sector.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

using Disc = CdDriveIo::Disc;

bool isUnread(const GateState& s, long sector) { return s.unread.count(sector) > 0; }

int triesSoFar(const GateState& s, long sector)
{
    const auto it = s.tries.find(sector);
    return it == s.tries.end() ? 0 : it->second;
}

// The failing reads of sector not told yet.
int unjudgedOf(const GateState& s, long sector)
{
    return int(std::count_if(s.unjudged.begin(), s.unjudged.end(),
                             [sector](const auto& r) { return sector >= r.first && sector < r.first + r.second; }));
}

// The tries a sector gets: one beside a sector given up (or outside the track), else all.
int triesFor(const GateState& s, long sector)
{
    const bool beside = sector < s.place.first || sector > s.place.last || isUnread(s, sector - 1) ||
                        isUnread(s, sector + 1);
    return beside ? 1 : DriveGate::kTriesPerSector;
}

GateDecision next(GateState s, GateDo what, long at = 0, long count = 0, qint64 until = 0)
{
    return {GateStep{what, at, count, until}, std::move(s)};
}

GateDecision endAs(GateState s, GateEnd end)
{
    s.end = end;
    s.phase = GatePhase::Ended;
    return next(std::move(s), GateDo::End);
}

// The track fails for the sectors from..to (kept within the track).
GateDecision damaged(GateState s, long from, long to)
{
    s.endFrom = std::clamp(from, s.place.first, s.place.last);
    s.endTo = std::clamp(to, s.endFrom, s.place.last);
    return endAs(std::move(s), GateEnd::Damaged);
}

// The drive read sectors at..: what it caches lies about them, and it reads again.
void readWell(GateState& s, long at, long count)
{
    s.good.insert(at);
    s.cachedAt = at + count - 1;
    s.failingSince = -1;
    s.awaySince = -1;
    s.badProbes.clear();
}

// A probe reads after one or two that failed: those were bad sectors more likely than a drive that
// read nothing (which fails probe after probe), and are not probed again.
void shunBadProbes(GateState& s)
{
    if (s.badProbes.size() <= 2)
        s.shunned.insert(s.badProbes.begin(), s.badProbes.end());
}

// The drive reads: each failing read of the sectors in hand not told yet is a try of its sectors.
void countUnjudged(GateState& s)
{
    for (const auto& [from, count] : s.unjudged)
        for (long sector = from; sector < from + count; ++sector)
            ++s.tries[sector];
    s.unjudged.clear();
}

GateDecision readHand(GateState s, long count)
{
    s.phase = GatePhase::Reading;
    s.readCount = count;
    const long at = s.hand();
    return next(std::move(s), GateDo::Read, at, count);
}

GateDecision probe(GateState s, GatePhase phase)
{
    s.phase = phase;
    const long at = gateProbeSector(s);
    s.probeAt = at;
    return next(std::move(s), GateDo::Probe, at, 1);
}

// The sector in hand is given up: silence, unless it makes a damaged stretch.
GateDecision giveUp(GateState s)
{
    const long at = s.hand();
    s.unread.insert(at);
    s.tries.erase(at);
    s.phase = GatePhase::Reading;
    if (at >= s.place.first && at <= s.place.last) {
        long from = at;
        long to = at;
        while (from > s.place.first && isUnread(s, from - 1))
            --from;
        while (to < s.place.last && isUnread(s, to + 1))
            ++to;
        const long run = to - from + 1;
        if (run > DriveGate::kDamagedRunSectors || (to == s.place.last && run >= DriveGate::kDamagedEndSectors))
            return damaged(std::move(s), from, to);
    }
    ++s.got;
    s.silent = true;
    return next(std::move(s), GateDo::Give);
}

// The drive's time on failing reads is spent: the track's sectors that could not be read are
// those given up and the one in hand while it still fails.
GateDecision timeSpent(GateState s)
{
    const auto lo = s.unread.lower_bound(s.place.first);
    const auto hi = s.unread.upper_bound(s.place.last);
    int count = int(std::distance(lo, hi));
    long from = count > 0 ? *lo : LONG_MAX;
    long to = count > 0 ? *std::prev(hi) : LONG_MIN;
    const long hand = s.hand();
    if (hand >= s.place.first && hand <= s.place.last && !isUnread(s, hand) &&
        (triesSoFar(s, hand) > 0 || unjudgedOf(s, hand) > 0)) {
        ++count;
        from = std::min(from, hand);
        to = std::max(to, hand);
    }
    if (count == 0)
        from = to = hand;
    s.unreadAtEnd = count;
    s.endFrom = std::clamp(from, s.place.first, s.place.last);
    s.endTo = std::clamp(to, s.endFrom, s.place.last);
    return endAs(std::move(s), GateEnd::GaveUp);
}

GateDecision succeeded(GateState s, qint64 now)
{
    switch (s.phase) {
    case GatePhase::Reading: { // the sectors in hand
        countUnjudged(s);
        const long at = s.hand();
        readWell(s, at, s.readCount);
        s.tries.erase(s.tries.lower_bound(at), s.tries.lower_bound(at + s.readCount));
        s.got += s.readCount;
        if (s.got >= s.askedCount)
            return next(std::move(s), GateDo::Give);
        // After a failing read, sector by sector: up to the one that fails.
        return readHand(std::move(s), 1);
    }
    case GatePhase::Checking: { // the drive reads: the failing reads were the sector's own (unless a probe failed first)
        // A sector is given up only on a failing read of its own that counts.
        const bool own = !s.unjudged.empty();
        countUnjudged(s);
        shunBadProbes(s);
        readWell(s, s.probeAt, 1);
        if (own && triesSoFar(s, s.hand()) >= triesFor(s, s.hand()))
            return giveUp(std::move(s));
        return readHand(std::move(s), 1);
    }
    case GatePhase::Away: { // the drive reads again
        shunBadProbes(s);
        readWell(s, s.probeAt, 1);
        const long rest = s.askedCount - s.got;
        return readHand(std::move(s), rest);
    }
    case GatePhase::DiscOut:
        return next(std::move(s), GateDo::Wait, 0, 0, now + DriveGate::kNodeLookMs);
    case GatePhase::Ended:
        break;
    }
    return next(std::move(s), GateDo::End);
}

GateDecision waited(GateState s, const GateStatus& status, qint64 now)
{
    if (status.nodeGone)
        return endAs(std::move(s), GateEnd::Gone);
    switch (s.phase) {
    case GatePhase::DiscOut:
        if (now >= s.failingSince + DriveGate::kDriveAwayMs)
            return endAs(std::move(s), GateEnd::DiscOut);
        return next(std::move(s), GateDo::Wait, 0, 0, now + DriveGate::kNodeLookMs);
    case GatePhase::Away:
    case GatePhase::Checking: {
        const GatePhase phase = s.phase;
        return probe(std::move(s), phase);
    }
    case GatePhase::Reading: {
        const long count = s.readCount;
        return readHand(std::move(s), count);
    }
    case GatePhase::Ended:
        break;
    }
    return next(std::move(s), GateDo::End);
}

GateDecision failed(GateState s, const GateAnswer& answer, const GateStatus& status, qint64 now)
{
    const qint64 spent = std::max<qint64>(answer.spentMs, 0);
    s.failingMs += spent;
    if (s.failingSince < 0)
        s.failingSince = now - spent;
    if (status.nodeGone)
        return endAs(std::move(s), GateEnd::Gone);
    if (answer.kind == GateAnswer::NoMedium || status.disc == Disc::TrayOpen || status.disc == Disc::NoDisc) {
        s.phase = GatePhase::DiscOut;
        return next(std::move(s), GateDo::Wait, 0, 0, now + DriveGate::kNodeLookMs);
    }
    const long hand = s.hand();
    if (s.phase == GatePhase::Reading)
        s.unjudged.emplace_back(hand, s.readCount);
    if (s.failingMs >= DriveGate::kFailingReadsBudgetMs)
        return timeSpent(std::move(s));
    switch (s.phase) {
    case GatePhase::Reading: {
        // A request failed: its sectors one by one, up to the one that fails.
        if (s.readCount > 1)
            return readHand(std::move(s), 1);
        // The sector failed: read it again, or (after two failing reads, or once it has had its
        // tries) see whether the drive reads at all.
        if (s.unjudged.size() >= 2 || triesSoFar(s, hand) + unjudgedOf(s, hand) >= triesFor(s, hand))
            return probe(std::move(s), GatePhase::Checking);
        return readHand(std::move(s), 1);
    }
    case GatePhase::Checking:
    case GatePhase::Away: // the probe failed too
        s.badProbes.insert(s.probeAt);
        if (s.awaySince < 0)
            s.awaySince = now - spent;
        // The drive may have read nothing then: the failing reads before prove no sector bad. But
        // one failing probe may be a bad sector of its own: a second one, elsewhere, tells whether
        // the drive reads now.
        s.unjudged.clear();
        if (s.phase == GatePhase::Checking && s.badProbes.size() < 2)
            return probe(std::move(s), GatePhase::Checking);
        s.phase = GatePhase::Away; // the drive reads nothing
        if (now - s.awaySince >= DriveGate::kDriveAwayMs) {
            const long last = s.place.last;
            return damaged(std::move(s), hand, last);
        }
        return next(std::move(s), GateDo::Wait, 0, 0, now + DriveGate::kRetryPaceMs);
    case GatePhase::DiscOut:
        return next(std::move(s), GateDo::Wait, 0, 0, now + DriveGate::kNodeLookMs);
    case GatePhase::Ended:
        break;
    }
    return next(std::move(s), GateDo::End);
}

} // namespace

GateDecision gateAsk(GateState s, long at, long count)
{
    if (s.phase == GatePhase::Ended)
        return next(std::move(s), GateDo::End);
    s.askedAt = at;
    s.askedCount = count;
    s.got = 0;
    s.silent = false;
    s.unjudged.clear();
    return readHand(std::move(s), count);
}

GateDecision gateDecide(GateState s, const GateAnswer& answer, const GateStatus& status, qint64 now)
{
    if (s.phase == GatePhase::Ended)
        return next(std::move(s), GateDo::End);
    switch (answer.kind) {
    case GateAnswer::Flushed: // not judged; the drive's cache now holds what lies about it
        s.cachedAt = answer.at + answer.count - 1;
        return next(std::move(s), GateDo::Pass);
    case GateAnswer::FlushFailed: // not judged; the drive's time was spent all the same
        s.failingMs += std::max<qint64>(answer.spentMs, 0);
        return next(std::move(s), GateDo::Pass);
    case GateAnswer::Waited:
        return waited(std::move(s), status, now);
    case GateAnswer::Read:
        return succeeded(std::move(s), now);
    case GateAnswer::Failed:
    case GateAnswer::NoMedium:
        break;
    }
    return failed(std::move(s), answer, status, now);
}

long gateProbeSector(const GateState& s)
{
    const long cache = std::max(s.place.cacheSectors, 1L);
    const long beyond = DriveGate::kDamagedRunSectors + 1;
    const long hand = s.hand();
    const auto usable = [&](long x, bool avoidBad) {
        return x >= s.place.discFirst && x <= s.place.discLast && !isUnread(s, x) && s.shunned.count(x) == 0 &&
               !(avoidBad && s.badProbes.count(x) > 0) && !(x >= s.askedAt && x < s.askedAt + s.askedCount);
    };
    const auto fits = [&](long x) {
        return std::labs(x - hand) >= beyond && (s.cachedAt < 0 || std::labs(x - s.cachedAt) >= cache);
    };
    const auto nearest = [&](long x, long best) {
        return best < 0 || std::labs(x - hand) < std::labs(best - hand) ||
               (std::labs(x - hand) == std::labs(best - hand) && x < best);
    };
    // A sector the drive has read during this read.
    long best = -1;
    for (const long x : s.good)
        if (usable(x, true) && fits(x) && nearest(x, best))
            best = x;
    if (best >= 0)
        return best;
    // Else the nearest of the first sectors that fit, on either side of the hand and of the cache.
    std::vector<long> untried;
    if (s.cachedAt >= 0)
        untried = {s.cachedAt - cache, s.cachedAt + cache, s.cachedAt - 2 * cache, s.cachedAt + 2 * cache};
    for (long k = 1; hand - k * beyond >= s.place.discFirst || hand + k * beyond <= s.place.discLast; ++k) {
        untried.push_back(hand - k * beyond);
        untried.push_back(hand + k * beyond);
    }
    for (const long x : untried)
        if (usable(x, true) && fits(x) && nearest(x, best))
            best = x;
    if (best >= 0)
        return best;
    // A disc too short for that: of a few sectors spread over it, the one farthest from both.
    const auto away = [&](long x) {
        return std::min(std::labs(x - hand), s.cachedAt < 0 ? LONG_MAX : std::labs(x - s.cachedAt));
    };
    const long span = s.place.discLast - s.place.discFirst;
    for (const bool avoidBad : {true, false}) {
        for (long i = 0; i <= 16; ++i) {
            const long x = s.place.discFirst + span * i / 16;
            if (usable(x, avoidBad) && (best < 0 || away(x) > away(best)))
                best = x;
        }
        if (best >= 0)
            return best;
    }
    return s.place.discFirst;
}

DriveGate::DriveGate(CdDriveReads* reads, const std::atomic<bool>* stop, QString device, const GatePlace& place)
    : m_reads(reads), m_stop(stop), m_device(std::move(device)), m_probe(CDIO_CD_FRAMESIZE_RAW)
{
    m_state.place = place;
}

long DriveGate::fill(char* bytes, long at, long count)
{
    GateDecision d = gateAsk(std::move(m_state), at, count);
    for (;;) {
        m_state = std::move(d.next);
        const GateStep step = d.step;
        GateAnswer answer;
        GateStatus status;
        switch (step.what) {
        case GateDo::Give:
            if (m_state.silent)
                std::memset(bytes + (m_state.got - 1) * CDIO_CD_FRAMESIZE_RAW, 0, CDIO_CD_FRAMESIZE_RAW);
            return m_state.got;
        case GateDo::Pass:
        case GateDo::End:
            return m_state.got;
        case GateDo::Wait:
            if (!Clocks().sleepUntilMsOr(step.until, [this] { return m_stop->load(); }))
                return m_state.got;
            answer.kind = GateAnswer::Waited;
            status = {deviceNodeGone(m_device), CdDriveIo::Disc::Unknown};
            break;
        case GateDo::Read:
        case GateDo::Probe: {
            if (m_stop->load())
                return m_state.got;
            char* into = step.what == GateDo::Read ? bytes + (step.at - at) * CDIO_CD_FRAMESIZE_RAW : m_probe.data();
            const qint64 before = Clocks().monotonicMs();
            const bool ok = m_reads->read(into, step.at, step.count);
            const int readErrno = errno;
            answer.spentMs = Clocks().monotonicMs() - before;
            answer.kind = ok ? GateAnswer::Read : readErrno == ENOMEDIUM ? GateAnswer::NoMedium : GateAnswer::Failed;
            if (!ok) {
                if (m_stop->load())
                    return m_state.got;
                status.nodeGone = deviceNodeGone(m_device);
                status.disc = readErrno == ENOMEDIUM ? CdDriveIo::Disc::NoDisc : DriveIo().discState(m_device);
            }
            break;
        }
        }
        d = gateDecide(std::move(m_state), answer, status, Clocks().monotonicMs());
    }
}

bool DriveGate::flush(long at, long count)
{
    if (ended())
        return false;
    const qint64 before = Clocks().monotonicMs();
    const bool ok = m_reads->read(nullptr, at, count);
    const int readErrno = errno;
    const qint64 now = Clocks().monotonicMs();
    const GateAnswer answer{ok ? GateAnswer::Flushed : GateAnswer::FlushFailed, at, count, now - before};
    m_state = gateDecide(std::move(m_state), answer, {}, now).next;
    errno = readErrno;
    return ok;
}
