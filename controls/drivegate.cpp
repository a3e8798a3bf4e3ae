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
#include <optional>
#include <variant>

namespace {

using Disc = CdDriveIo::Disc;

bool isUnread(const GateState& s, long sector) { return s.unread.count(sector) > 0; }

int triesSoFar(const GateState& s, long sector)
{
    const auto it = s.tries.find(sector);
    return it == s.tries.end() ? 0 : it->second;
}

// The tries a sector gets: one inside a stretch (two sectors given up in a row beside it) or
// outside the track, else all. A lone bad sector's neighbours get all theirs.
int triesFor(const GateState& s, long sector)
{
    const bool outside = sector < s.place.first || sector > s.place.last;
    const bool inStretch = (isUnread(s, sector - 1) && isUnread(s, sector - 2)) ||
                           (isUnread(s, sector + 1) && isUnread(s, sector + 2));
    return outside || inStretch ? 1 : DriveGate::kTriesPerSector;
}

GateDecision next(GateState s, GateDo what, long at = 0, long count = 0, qint64 until = 0)
{
    return {GateStep{what, at, count, until}, std::move(s)};
}

GateDecision endAs(GateState s, GateEnded ended)
{
    s.stage = ended;
    return next(std::move(s), GateDo::End);
}

// The track fails for the sectors from..to (kept within the track).
GateDecision damaged(GateState s, long from, long to)
{
    const long a = std::clamp(from, s.place.first, s.place.last);
    const long b = std::clamp(to, a, s.place.last);
    return endAs(std::move(s), {GateEnd::Damaged, a, b});
}

// The drive read sectors at..: what it caches lies about them, and it reads again.
void readWell(GateState& s, long at, long count)
{
    s.good.insert(at);
    s.cachedAt = at + count - 1;
    s.failingSince = -1;
}

GateDecision readHand(GateState s, long count)
{
    s.stage = GateReading{count, 0};
    const long at = s.hand();
    return next(std::move(s), GateDo::Read, at, count);
}

GateDecision check(GateState s, GateChecking checking)
{
    s.stage = checking;
    const long at = gateProbeSector(s);
    std::get<GateChecking>(s.stage).probe = at;
    return next(std::move(s), GateDo::Probe, at, 1);
}

GateDecision awaitDrive(GateState s, GateAway away, qint64 now)
{
    s.stage = std::move(away);
    return next(std::move(s), GateDo::Wait, 0, 0, now + DriveGate::kRetryPaceMs);
}

GateDecision discOut(GateState s, qint64 now)
{
    s.stage = GateDiscOut{s.failingSince};
    return next(std::move(s), GateDo::Wait, 0, 0, now + DriveGate::kNodeLookMs);
}

// The sector in hand is given up: marked, unless it makes a damaged stretch.
GateDecision giveUp(GateState s)
{
    const long at = s.hand();
    s.unread.insert(at);
    s.tries.erase(at);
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
    s.stage = GateReading{};
    ++s.got;
    s.silent = true;
    return next(std::move(s), GateDo::Give);
}

// The drive's time on failing reads is spent: the track's sectors that could not be read are
// those given up and the one in hand while it still fails.
GateDecision timeSpent(GateState s, bool handFailing)
{
    const auto lo = s.unread.lower_bound(s.place.first);
    const auto hi = s.unread.upper_bound(s.place.last);
    int count = int(std::distance(lo, hi));
    long from = count > 0 ? *lo : LONG_MAX;
    long to = count > 0 ? *std::prev(hi) : LONG_MIN;
    const long hand = s.hand();
    if (hand >= s.place.first && hand <= s.place.last && !isUnread(s, hand) &&
        (handFailing || triesSoFar(s, hand) > 0)) {
        ++count;
        from = std::min(from, hand);
        to = std::max(to, hand);
    }
    if (count == 0)
        from = to = hand;
    const long a = std::clamp(from, s.place.first, s.place.last);
    return endAs(std::move(s), {GateEnd::GaveUp, a, std::clamp(to, a, s.place.last), count});
}

// A probe read: the drive reads. The hand's failing reads not dropped are its tries now.
GateDecision probeRead(GateState s, long probe, int handFails, const std::vector<long>& failedProbes, bool away)
{
    // Probes that failed while this one reads were bad sectors, unless the drive read nothing then.
    if (!away)
        s.shunned.insert(failedProbes.begin(), failedProbes.end());
    readWell(s, probe, 1);
    const long hand = s.hand();
    if (handFails > 0) {
        const int tries = s.tries[hand] += handFails;
        if (tries >= triesFor(s, hand))
            return giveUp(std::move(s));
        return readHand(std::move(s), 1);
    }
    const long rest = s.askedCount - s.got;
    return readHand(std::move(s), rest);
}

// A probe failed: the hand's failing reads are dropped (the drive may read nothing). The drive
// reads nothing once three different probes failed with no read between them and one begun
// kDriveAwayMs after the first failing one began failed too.
GateDecision probeFailed(GateState s, long probe, std::vector<long> failedProbes, qint64 firstFailedAt,
                         qint64 began, qint64 now)
{
    if (std::find(failedProbes.begin(), failedProbes.end(), probe) == failedProbes.end())
        failedProbes.push_back(probe);
    if (firstFailedAt < 0)
        firstFailedAt = began;
    if (failedProbes.size() >= 3 && began - firstFailedAt >= DriveGate::kDriveAwayMs) {
        const long hand = s.hand();
        const long last = s.place.last;
        return damaged(std::move(s), hand, last);
    }
    if (failedProbes.size() < 3)
        return check(std::move(s), GateChecking{0, 0, std::move(failedProbes), firstFailedAt});
    return awaitDrive(std::move(s), GateAway{0, std::move(failedProbes), firstFailedAt}, now);
}

struct Decide {
    GateState& s;
    const GateAnswer& answer;
    const GateStatus& status;
    qint64 now;

    qint64 spent() const { return std::max<qint64>(answer.spentMs, 0); }
    bool read() const { return answer.kind == GateAnswer::Read; }
    bool waited() const { return answer.kind == GateAnswer::Waited; }

    // A failing read or probe: the drive's time, and what its status says. Empty when the read
    // goes on to be judged by the state.
    std::optional<GateDecision> failedFirst(bool& spentAll)
    {
        s.failingMs += spent();
        if (s.failingSince < 0)
            s.failingSince = now - spent();
        if (status.nodeGone)
            return endAs(std::move(s), {GateEnd::Gone});
        if (answer.kind == GateAnswer::NoMedium || status.disc == Disc::TrayOpen || status.disc == Disc::NoDisc)
            return discOut(std::move(s), now);
        spentAll = s.failingMs >= DriveGate::kFailingReadsBudgetMs;
        return std::nullopt;
    }

    GateDecision operator()(GateReading r)
    {
        const long hand = s.hand();
        if (read()) {
            readWell(s, hand, r.count);
            s.tries.erase(s.tries.lower_bound(hand), s.tries.lower_bound(hand + r.count));
            s.got += r.count;
            if (s.got >= s.askedCount)
                return next(std::move(s), GateDo::Give);
            // After a failing read, sector by sector: up to the one that fails, which the failed
            // request's try is of.
            const long at = s.hand();
            const bool carried = r.carriedTo >= at;
            s.stage = GateReading{1, carried ? 1 : 0, carried ? r.carriedTo : -1};
            return next(std::move(s), GateDo::Read, at, 1);
        }
        if (waited())
            return readHand(std::move(s), r.count);
        bool spentAll = false;
        if (auto d = failedFirst(spentAll))
            return std::move(*d);
        if (spentAll)
            return timeSpent(std::move(s), true);
        // A failing read is one try, of the first sector of it that fails alone.
        // A request failed: its sectors one by one, up to the one that fails.
        if (r.count > 1) {
            s.stage = GateReading{1, 1, hand + r.count - 1};
            return next(std::move(s), GateDo::Read, hand, 1);
        }
        const int fails = r.handFails + 1;
        // The sector failed: read it again, or (after two failing reads, or once it has had its
        // tries) see whether the drive reads at all.
        if (fails >= 2 || triesSoFar(s, hand) + fails >= triesFor(s, hand))
            return check(std::move(s), GateChecking{fails, 0, {}, -1});
        s.stage = GateReading{1, fails};
        return next(std::move(s), GateDo::Read, hand, 1);
    }

    GateDecision operator()(GateChecking c)
    {
        if (read())
            return probeRead(std::move(s), c.probe, c.handFails, c.failedProbes, false);
        if (waited()) // never waits: probe again
            return check(std::move(s), std::move(c));
        bool spentAll = false;
        if (auto d = failedFirst(spentAll))
            return std::move(*d);
        if (spentAll)
            return timeSpent(std::move(s), c.handFails > 0);
        return probeFailed(std::move(s), c.probe, std::move(c.failedProbes), c.firstFailedAt, now - spent(), now);
    }

    GateDecision operator()(GateAway a)
    {
        if (read())
            return probeRead(std::move(s), a.probe, 0, a.failedProbes, true);
        if (waited()) {
            if (status.nodeGone)
                return endAs(std::move(s), {GateEnd::Gone});
            ++a.asked;
            s.stage = std::move(a);
            const long at = gateProbeSector(s);
            std::get<GateAway>(s.stage).probe = at;
            return next(std::move(s), GateDo::Probe, at, 1);
        }
        bool spentAll = false;
        if (auto d = failedFirst(spentAll))
            return std::move(*d);
        if (spentAll)
            return timeSpent(std::move(s), false);
        return probeFailed(std::move(s), a.probe, std::move(a.failedProbes), a.firstFailedAt, now - spent(), now);
    }

    GateDecision operator()(GateDiscOut d)
    {
        if (waited()) {
            if (status.nodeGone)
                return endAs(std::move(s), {GateEnd::Gone});
            if (now >= d.since + DriveGate::kDriveAwayMs)
                return endAs(std::move(s), {GateEnd::DiscOut});
        }
        return next(std::move(s), GateDo::Wait, 0, 0, now + DriveGate::kNodeLookMs);
    }

    GateDecision operator()(GateEnded) { return next(std::move(s), GateDo::End); }
};

} // namespace

GateDecision gateAsk(GateState s, long at, long count)
{
    if (s.end() != GateEnd::None)
        return next(std::move(s), GateDo::End);
    s.askedAt = at;
    s.askedCount = count;
    s.got = 0;
    s.silent = false;
    return readHand(std::move(s), count);
}

GateDecision gateDecide(GateState s, const GateAnswer& answer, const GateStatus& status, qint64 now)
{
    if (s.end() != GateEnd::None)
        return next(std::move(s), GateDo::End);
    switch (answer.kind) {
    case GateAnswer::Flushed: // not judged; the drive's cache now holds what lies about it
        s.cachedAt = answer.at + answer.count - 1;
        return next(std::move(s), GateDo::Pass);
    case GateAnswer::FlushFailed: // not judged; the drive's time was spent all the same
        s.failingMs += std::max<qint64>(answer.spentMs, 0);
        return next(std::move(s), GateDo::Pass);
    default:
        break;
    }
    const GateStage stage = s.stage;
    return std::visit(Decide{s, answer, status, now}, stage);
}

long gateProbeSector(const GateState& s)
{
    const long cache = std::max(s.place.cacheSectors, 1L);
    const long beyond = DriveGate::kDamagedRunSectors + 1;
    const long hand = s.hand();
    // The probes that failed since the drive last read: while fewer than three, the next one is
    // another sector, far from them; then the drive is asked again, by a sector it has read where
    // one is, else by those in turn.
    std::vector<long> failed;
    long turn = 0;
    if (const auto* c = std::get_if<GateChecking>(&s.stage))
        failed = c->failedProbes;
    else if (const auto* a = std::get_if<GateAway>(&s.stage)) {
        failed = a->failedProbes;
        turn = a->asked;
    }
    const bool away = failed.size() >= 3;
    const auto farFromFailed = [&](long x) {
        return away || std::all_of(failed.begin(), failed.end(), [&](long f) { return std::labs(x - f) >= beyond; });
    };
    const auto usable = [&](long x) {
        return x >= s.place.discFirst && x <= s.place.discLast && !isUnread(s, x) && s.shunned.count(x) == 0 &&
               !(x >= s.askedAt && x < s.askedAt + s.askedCount);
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
        if (usable(x) && fits(x) && farFromFailed(x) && nearest(x, best))
            best = x;
    if (best >= 0)
        return best;
    if (away) // those that failed, in turn
        for (size_t i = 0; i < failed.size(); ++i) {
            const long x = failed[size_t(turn + long(i)) % failed.size()];
            if (usable(x))
                return x;
        }
    // Else the nearest of the first sectors that fit, on either side of the hand and of the cache.
    std::vector<long> untried;
    if (s.cachedAt >= 0)
        untried = {s.cachedAt - cache, s.cachedAt + cache, s.cachedAt - 2 * cache, s.cachedAt + 2 * cache};
    for (long k = 1; hand - k * beyond >= s.place.discFirst || hand + k * beyond <= s.place.discLast; ++k) {
        untried.push_back(hand - k * beyond);
        untried.push_back(hand + k * beyond);
    }
    for (const long x : untried)
        if (usable(x) && fits(x) && farFromFailed(x) && nearest(x, best))
            best = x;
    if (best >= 0)
        return best;
    // A disc too short for that: of a few sectors spread over it, the one farthest from the hand,
    // the cache and the probes that failed.
    const auto away_ = [&](long x) {
        long d = std::min(std::labs(x - hand), s.cachedAt < 0 ? LONG_MAX : std::labs(x - s.cachedAt));
        for (const long f : failed)
            d = std::min(d, std::labs(x - f));
        return d;
    };
    const long span = s.place.discLast - s.place.discFirst;
    for (long i = 0; i <= 16; ++i) {
        const long x = s.place.discFirst + span * i / 16;
        if (usable(x) && (best < 0 || away_(x) > away_(best)))
            best = x;
    }
    return best >= 0 ? best : s.place.discFirst;
}

void gateMarkUnread(char* bytes, long sector)
{
    // Each sample from the sector's address: no two sectors alike, and never silence.
    auto x = static_cast<uint32_t>(sector) * 2654435761u + 0x9E3779B9u;
    for (int i = 0; i < CDIO_CD_FRAMESIZE_RAW; i += 2) {
        x = x * 1664525u + 1013904223u;
        const auto sample = static_cast<uint16_t>((x >> 16) | 1u);
        bytes[i] = char(sample & 0xff);
        bytes[i + 1] = char(sample >> 8);
    }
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
                gateMarkUnread(bytes + (m_state.got - 1) * CDIO_CD_FRAMESIZE_RAW, m_state.hand() - 1);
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
