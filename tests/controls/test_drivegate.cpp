// The drive gate's decision alone: from the gate's first state, the drive's answers one after
// another (each with its status and the drive's time on it) are replayed through the decision, and
// the last step and state checked. No clock, no thread, no drive.
#include "controls/drivegate.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Disc = CdDriveIo::Disc;
using Kind = GateAnswer::Kind;

// One answer of the drive to the step in hand: the drive's time on it (a wait ends at its time),
// what the drive says, and for a cache-flush read its sectors; ask: paranoia's next request
// (count sectors from at) once the gate gave the last one back.
struct Ans {
    Kind kind = GateAnswer::Read;
    qint64 costMs = 20;
    GateStatus status = {false, Disc::Ready};
    long at = 0;
    long count = 0;
};
const GateStatus kGone{true, Disc::Unknown};
const GateStatus kTrayOpen{false, Disc::TrayOpen};
const GateStatus kNotReady{false, Disc::NotReady};
const GateStatus kAsksFail{false, Disc::Unknown};

Ans reads() { return {GateAnswer::Read}; }
Ans fails(qint64 cost, GateStatus status = {false, Disc::Ready}) { return {GateAnswer::Failed, cost, status}; }
Ans noMedium(qint64 cost) { return {GateAnswer::NoMedium, cost, {false, Disc::Unknown}}; }
Ans waited(GateStatus status = {false, Disc::Unknown}) { return {GateAnswer::Waited, 0, status}; }
Ans flushed() { return {GateAnswer::Flushed, 20, {}, 4200, 1}; }
Ans flushFails(qint64 cost) { return {GateAnswer::FlushFailed, cost, {}, 4200, 1}; }

std::vector<Ans> times(int n, const Ans& a) { return std::vector<Ans>(size_t(n), a); }
std::vector<Ans> operator+(std::vector<Ans> a, const std::vector<Ans>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Replayed {
    GateDecision last;
    qint64 now = 0;
};

// A track of 4,500 sectors from 1000 on a disc of 10,000, a cache of 1,200 sectors. From the gate's
// first state paranoia asks for 25 sectors from 1500, then from 2975, which read, then for 25 from
// 3000: the answers given reply to that request on, each at the time it ended. After a Give the
// gate is asked for the rest of the request, right behind a sector given up for one sector (as the
// reader asks).
Replayed replay(const std::vector<Ans>& answers)
{
    constexpr qint64 kStart = 100000;
    GateState first;
    first.place = {1000, 5499, 0, 9999, 1200};
    GateDecision d = gateAsk(first, 1500, 25);
    d = gateDecide(d.next, {GateAnswer::Read}, {}, kStart);
    d = gateAsk(d.next, 2975, 25);
    d = gateDecide(d.next, {GateAnswer::Read}, {}, kStart);
    d = gateAsk(d.next, 3000, 25);
    qint64 now = kStart;
    for (const Ans& a : answers) {
        if (d.step.what == GateDo::Give) {
            const long at = d.next.hand();
            const long rest = d.next.askedAt + d.next.askedCount - at;
            d = gateAsk(d.next, at, d.next.silent ? 1 : rest);
        }
        now = a.kind == GateAnswer::Waited ? std::max(now, d.step.until) : now + a.costMs;
        d = gateDecide(d.next, {a.kind, a.at, a.count, a.costMs}, a.status, now);
    }
    return {d, now};
}

size_t stageOf(const GateState& s) { return s.stage.index(); }

int triesOf(const GateState& s, long sector)
{
    const auto it = s.tries.find(sector);
    return it == s.tries.end() ? 0 : it->second;
}

const GateEnded& endedOf(const GateState& s) { return std::get<GateEnded>(s.stage); }

enum Stage : size_t { Reading, Checking, Away, DiscOut, Ended };

} // namespace

TEST(DriveGateDecision, EachReachableStateTakesEachAnswerOfTheDrive)
{
    constexpr qint64 kSlow = 6000;
    constexpr qint64 kMid = 3000;
    constexpr qint64 kFast = 5;
    // Reaching each state, at a failing read's cost.
    const auto alone = [](qint64 c) { return std::vector<Ans>{fails(c)}; };              // the request failed: 3000 alone
    const auto checking = [](qint64 c) { return times(2, fails(c)); };                    // 3000 failed twice: probe 1500
    const auto probesFailed = [](int n, qint64 c) { return times(2 + n, fails(c)); };     // n probes failed
    const auto away = [](qint64 c) { return times(5, fails(c)); };                        // 3 probes failed, under 10 s
    const auto discOut = [](qint64 c) { return std::vector<Ans>{noMedium(c)}; };
    const auto ended = [] { return std::vector<Ans>{fails(kSlow, kGone)}; };
    // Sector 3000 given up after its five tries: two failing reads, a probe read, twice; then one.
    const auto givenUp = times(2, fails(kSlow)) + std::vector<Ans>{reads()} + times(2, fails(kSlow)) +
                         std::vector<Ans>{reads(), fails(kSlow), reads()};
    const struct Row {
        const char* name;
        std::vector<Ans> answers; // from the gate's first state; the last one is the row's
        GateDo what;
        long at; // of a read or probe; of a wait, its time from the last answer
        size_t stage;
        GateEnd end;
        std::function<void(const GateState&)> also;
    } rows[] = {
        // Reading: paranoia's request in hand.
        {"reading, the request read", {reads()}, GateDo::Give, 0, Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.got, 25);
             EXPECT_EQ(s.cachedAt, 3024);
         }},
        {"reading, the request failed", {fails(kSlow)}, GateDo::Read, 3000, Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(std::get<GateReading>(s.stage).count, 1);
             EXPECT_EQ(std::get<GateReading>(s.stage).handFails, 1); // a try of 3000 alone, not yet counted
             EXPECT_TRUE(s.tries.empty());
             EXPECT_EQ(s.failingMs, kSlow);
         }},
        {"reading, the request failed, the drive not ready", {fails(kSlow, kNotReady)}, GateDo::Read, 3000, Reading,
         GateEnd::None, {}},
        {"reading, the request failed, its status failing", {fails(kSlow, kAsksFail)}, GateDo::Read, 3000, Reading,
         GateEnd::None, {}},
        {"reading, no medium", {noMedium(kSlow)}, GateDo::Wait, DriveGate::kNodeLookMs, DiscOut, GateEnd::None, {}},
        {"reading, the tray open", {fails(kSlow, kTrayOpen)}, GateDo::Wait, DriveGate::kNodeLookMs, DiscOut,
         GateEnd::None, {}},
        {"reading, the node gone", {fails(kSlow, kGone)}, GateDo::End, 0, Ended, GateEnd::Gone, {}},
        {"reading, a cache-flush read", {flushed()}, GateDo::Pass, 0, Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.hand(), 3000);
             EXPECT_EQ(s.cachedAt, 4200);
         }},
        {"reading, a cache-flush read failing", {flushFails(kSlow)}, GateDo::Pass, 0, Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.hand(), 3000);
             EXPECT_EQ(s.failingSince, -1); // not judged
             EXPECT_EQ(s.failingMs, kSlow); // the drive's time all the same
         }},
        {"alone, the sector read", alone(kSlow) + std::vector<Ans>{reads()}, GateDo::Read, 3001, Reading,
         GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.got, 1);
             EXPECT_TRUE(s.tries.empty()); // the request's failing read was a try of 3000 alone, which read
             EXPECT_EQ(s.failingSince, -1);
         }},
        {"alone, the sector failed", alone(kSlow) + std::vector<Ans>{fails(kSlow)}, GateDo::Probe, 1500, Checking,
         GateEnd::None, [](const GateState& s) { EXPECT_EQ(std::get<GateChecking>(s.stage).handFails, 2); }},
        {"reading, the drive's time spent", {flushFails(DriveGate::kFailingReadsBudgetMs - kSlow), fails(kSlow)},
         GateDo::End, 0, Ended, GateEnd::GaveUp,
         [](const GateState& s) {
             EXPECT_EQ(endedOf(s).unread, 1); // the sector in hand, still failing
             EXPECT_EQ(endedOf(s).from, 3000);
         }},
        // Checking: probes away from the damage.
        {"checking, the probe read", checking(kSlow) + std::vector<Ans>{reads()}, GateDo::Read, 3000, Reading,
         GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(triesOf(s, 3000), 2);
             EXPECT_EQ(s.cachedAt, 1500);
         }},
        {"checking, the probe read, the sector's tries spent", givenUp, GateDo::Give, 0, Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.got, 1);
             EXPECT_TRUE(s.silent);
             EXPECT_EQ(s.unread.count(3000), 1U);
         }},
        {"a lone bad sector's neighbour gets all its tries", givenUp + std::vector<Ans>{fails(kSlow)}, GateDo::Read,
         3001, Reading, GateEnd::None, {}},
        {"after two given up in a row, one try", givenUp + times(2, fails(kSlow)) + std::vector<Ans>{reads()} +
                                                     times(2, fails(kSlow)) +
                                                     std::vector<Ans>{reads(), fails(kSlow), reads(), fails(kSlow)},
         GateDo::Probe, 1500, Checking, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.unread, (std::set<long>{3000, 3001}));
             EXPECT_EQ(s.hand(), 3002);
         }},
        {"checking, no medium", checking(kSlow) + discOut(kSlow), GateDo::Wait, DriveGate::kNodeLookMs, DiscOut,
         GateEnd::None, {}},
        {"checking, the node gone", checking(kSlow) + ended(), GateDo::End, 0, Ended, GateEnd::Gone, {}},
        {"checking, the probe failed", probesFailed(1, kSlow), GateDo::Probe, 4199, Checking, GateEnd::None,
         [](const GateState& s) {
             const auto& c = std::get<GateChecking>(s.stage);
             EXPECT_EQ(c.handFails, 0); // dropped: the drive may read nothing
             EXPECT_EQ(c.failedProbes, (std::vector<long>{1500}));
         }},
        {"checking, 2nd failing probe, 3 s a failing read", probesFailed(2, kMid), GateDo::Probe, 1799, Checking,
         GateEnd::None, {}},
        {"checking, 2nd failing probe, 6 s a failing read", probesFailed(2, kSlow), GateDo::Probe, 1799, Checking,
         GateEnd::None, {}},
        {"checking, 3rd failing probe 6 s after the first, 3 s a failing read", probesFailed(3, kMid), GateDo::Wait,
         DriveGate::kRetryPaceMs, Away, GateEnd::None, {}},
        {"checking, 3rd failing probe 12 s after the first, 6 s a failing read", probesFailed(3, kSlow), GateDo::End, 0,
         Ended, GateEnd::Damaged,
         [](const GateState& s) {
             EXPECT_EQ(endedOf(s).from, 3000); // from where it stopped to the track's end
             EXPECT_EQ(endedOf(s).to, 5499);
         }},
        {"checking, a probe reads after two failed", probesFailed(2, kSlow) + std::vector<Ans>{reads()}, GateDo::Read,
         3000, Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.shunned, (std::set<long>{1500, 4199})); // bad sectors, not probed again
             EXPECT_EQ(std::get<GateReading>(s.stage).count, 25); // the rest of the request again
             EXPECT_TRUE(s.tries.empty());
         }},
        // Away: three different probes failed.
        {"away, woken", away(kFast) + std::vector<Ans>{waited()}, GateDo::Probe, 1500, Away, GateEnd::None, {}},
        {"away, woken, the node gone", away(kFast) + std::vector<Ans>{waited(kGone)}, GateDo::End, 0, Ended,
         GateEnd::Gone, {}},
        {"away, the probe read", away(kFast) + std::vector<Ans>{waited(), reads()}, GateDo::Read, 3000, Reading,
         GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(std::get<GateReading>(s.stage).count, 25);
             EXPECT_TRUE(s.shunned.empty()); // the drive read nothing then: not bad sectors
         }},
        {"away, the probe failed", away(kFast) + std::vector<Ans>{waited(), fails(kFast)}, GateDo::Wait,
         DriveGate::kRetryPaceMs, Away, GateEnd::None,
         [](const GateState& s) { EXPECT_EQ(std::get<GateAway>(s.stage).failedProbes.size(), 3U); }},
        {"away, no medium", away(kFast) + std::vector<Ans>{waited(), noMedium(kFast)}, GateDo::Wait,
         DriveGate::kNodeLookMs, DiscOut, GateEnd::None, {}},
        {"away, 4th failing probe 9 s after the first, 3 s a failing read", away(kMid) +
                                                                               std::vector<Ans>{waited(), fails(kMid)},
         GateDo::Wait, DriveGate::kRetryPaceMs, Away, GateEnd::None, {}},
        {"away, 5th failing probe 12 s after the first, 3 s a failing read",
         away(kMid) + std::vector<Ans>{waited(), fails(kMid), waited(), fails(kMid)}, GateDo::End, 0, Ended,
         GateEnd::Damaged, {}},
        {"away, a probe begun 10 s after the first fails", away(kFast) + [] {
             std::vector<Ans> v;
             for (int i = 0; i < 334; ++i)
                 v = v + std::vector<Ans>{waited(), fails(kFast)};
             return v;
         }(),
         GateDo::End, 0, Ended, GateEnd::Damaged, {}},
        // The disc out: the node looked for until 10 s after the reads began to fail.
        {"disc out, woken", discOut(kSlow) + std::vector<Ans>{waited()}, GateDo::Wait, DriveGate::kNodeLookMs, DiscOut,
         GateEnd::None, {}},
        {"disc out, woken, the node gone", discOut(kSlow) + std::vector<Ans>{waited(kGone)}, GateDo::End, 0, Ended,
         GateEnd::Gone, {}},
        {"disc out for 10 s", discOut(kSlow) + times(16, waited()) + std::vector<Ans>{waited()}, GateDo::End, 0, Ended,
         GateEnd::DiscOut, {}},
        // Ended: nothing more, whatever comes.
        {"ended, a read", ended() + std::vector<Ans>{reads()}, GateDo::End, 0, Ended, GateEnd::Gone, {}},
        {"ended, a failing read", ended() + std::vector<Ans>{fails(kSlow)}, GateDo::End, 0, Ended, GateEnd::Gone, {}},
        {"ended, woken", ended() + std::vector<Ans>{waited()}, GateDo::End, 0, Ended, GateEnd::Gone, {}},
        {"ended, a cache-flush read", ended() + std::vector<Ans>{flushed()}, GateDo::End, 0, Ended, GateEnd::Gone, {}},
    };
    // The pairs of the state before the last answer and that answer's kind the rows cover.
    std::set<std::pair<size_t, int>> covered;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.answers.empty());
        const std::vector<Ans> before(r.answers.begin(), r.answers.end() - 1);
        const Replayed b = replay(before);
        covered.insert({before.empty() || b.last.step.what == GateDo::Give ? size_t(Reading) : stageOf(b.last.next),
                        int(r.answers.back().kind)});
        const Replayed rep = replay(r.answers);
        const GateDecision& d = rep.last;
        EXPECT_EQ(d.step.what, r.what);
        if (r.what == GateDo::Read || r.what == GateDo::Probe) {
            EXPECT_EQ(d.step.at, r.at);
        }
        if (r.what == GateDo::Wait) {
            EXPECT_EQ(d.step.until - rep.now, r.at);
        }
        EXPECT_EQ(stageOf(d.next), r.stage);
        EXPECT_EQ(d.next.end(), r.end);
        if (r.also)
            r.also(d.next);
    }
    // Every pair the loop can bring about: a Reading state is answered by a read (or a flush read
    // between two of paranoia's requests), a Checking state by a probe, an Away state by a wait or
    // a probe, a DiscOut state by a wait; an Ended state is never asked, and takes anything.
    const std::set<std::pair<size_t, int>> reachable = {
        {Reading, GateAnswer::Read},    {Reading, GateAnswer::Failed},  {Reading, GateAnswer::NoMedium},
        {Reading, GateAnswer::Flushed}, {Reading, GateAnswer::FlushFailed},
        {Checking, GateAnswer::Read},   {Checking, GateAnswer::Failed}, {Checking, GateAnswer::NoMedium},
        {Away, GateAnswer::Read},       {Away, GateAnswer::Failed},     {Away, GateAnswer::NoMedium},
        {Away, GateAnswer::Waited},     {DiscOut, GateAnswer::Waited},  {Ended, GateAnswer::Read},
        {Ended, GateAnswer::Failed},    {Ended, GateAnswer::Waited},    {Ended, GateAnswer::Flushed},
    };
    for (const auto& pair : reachable)
        EXPECT_EQ(covered.count(pair), 1U) << "state " << pair.first << ", answer " << pair.second;
}

// The sector read to see whether the drive reads: out of its cache and beyond a stretch the track
// could be kept with; one it has read where one is; while probes fail, each another sector far
// from those that failed.
TEST(DriveGateDecision, AProbeReadsASectorAwayFromTheDamageAndTheCache)
{
    const auto askedAt = [](GatePlace place, long at, long cachedAt, std::set<long> good = {}) {
        GateState s;
        s.place = place;
        s.cachedAt = cachedAt;
        s.good = std::move(good);
        return gateAsk(std::move(s), at, 25).next;
    };
    const GatePlace track{1000, 5499, 0, 9999, 1200};
    const auto with = [](GateState s, const std::function<void(GateState&)>& change) {
        change(s);
        return s;
    };
    const GateState asked = askedAt(track, 3000, 2999, {1500, 2975});
    const struct {
        const char* name;
        GateState from;
        long probe;
    } rows[] = {
        {"a sector read earlier, the nearest that fits", asked, 1500},
        {"nothing read yet at the track's start", askedAt({0, 4499, 0, 4499, 1200}, 0, -1),
         DriveGate::kDamagedRunSectors + 1},
        {"never the sector read last (the cache)", with(asked, [](GateState& s) { s.cachedAt = 1500; }), 2774},
        {"never a probe that failed alone", with(asked, [](GateState& s) { s.shunned = {1500}; }), 4199},
        {"never a sector given up", with(asked, [](GateState& s) { s.unread = {1500}; }), 4199},
        {"after a failing probe, another far from it", with(asked,
                                                             [](GateState& s) {
                                                                 s.stage = GateChecking{0, 0, {1500}, 0};
                                                             }),
         4199},
        {"after three, a sector read earlier again", with(asked,
                                                          [](GateState& s) {
                                                              s.stage = GateAway{0, {1500, 4199, 1799}, 0};
                                                          }),
         1500},
        {"a disc too short: the farthest", askedAt({100, 500, 0, 800, 1200}, 300, 299), 800},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(gateProbeSector(r.from), r.probe);
    }
}

// A sector given up reaches paranoia as a mark of its own place: never silence, never another's.
TEST(DriveGateDecision, ASectorGivenUpIsMarkedByItsPlace)
{
    std::vector<char> a(2352), b(2352), again(2352);
    gateMarkUnread(a.data(), 3000);
    gateMarkUnread(b.data(), 3001);
    gateMarkUnread(again.data(), 3000);
    EXPECT_EQ(a, again);
    EXPECT_NE(a, b);
    for (size_t i = 0; i < a.size(); i += 2)
        ASSERT_TRUE(a[i] != 0 || a[i + 1] != 0) << i;
}
