// The drive gate's decision alone: from a state, the drive's answer, its status and the time, what
// the reader does next and the state after it. No clock, no thread, no drive.
#include "controls/drivegate.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Disc = CdDriveIo::Disc;
using Answer = GateAnswer;
constexpr qint64 kNow = 100000;

// A track of 4,500 sectors from 1000 on a disc of 10,000, a cache of 1,200 sectors; paranoia asks
// for 25 sectors from 3000; the drive has read 1500 and 2975 earlier, and the sectors up to 2999.
GateState asked()
{
    GateState s;
    s.place = {1000, 5499, 0, 9999, 1200};
    s.good = {1500, 2975};
    s.cachedAt = 2999;
    return gateAsk(std::move(s), 3000, 25).next;
}

// The request failed: sector 3000 alone is read.
GateState alone()
{
    GateState s = asked();
    s.unjudged = {{3000, 25}};
    s.readCount = 1;
    s.failingSince = kNow - 6000;
    return s;
}

// Sector 3000 failed by itself too: sector 1500 is read to see whether the drive reads.
GateState checking()
{
    GateState s = alone();
    s.unjudged.emplace_back(3000, 1);
    s.phase = GatePhase::Checking;
    s.probeAt = 1500;
    return s;
}

// Two probes failed 2 s ago: the drive reads nothing.
GateState away()
{
    GateState s = alone();
    s.unjudged.clear();
    s.phase = GatePhase::Away;
    s.probeAt = 4199;
    s.badProbes = {1500, 4500};
    s.awaySince = kNow - 2000;
    return s;
}

GateState discOut()
{
    GateState s = alone();
    s.phase = GatePhase::DiscOut;
    s.failingSince = kNow - 3000;
    return s;
}

GateState ended()
{
    GateState s = asked();
    s.phase = GatePhase::Ended;
    s.end = GateEnd::Gone;
    return s;
}

template <typename F>
std::function<GateState()> with(GateState (*from)(), F change)
{
    return [from, change] {
        GateState s = from();
        change(s);
        return s;
    };
}

int triesOf(const GateState& s, long sector)
{
    const auto it = s.tries.find(sector);
    return it == s.tries.end() ? 0 : it->second;
}

} // namespace

TEST(DriveGateDecision, EachStateTakesEachAnswerOfTheDrive)
{
    const Answer read{Answer::Read};
    const Answer fails{Answer::Failed, 0, 0, 6000};
    const Answer noMedium{Answer::NoMedium, 0, 0, 6000};
    const Answer waited{Answer::Waited};
    const Answer flushed{Answer::Flushed, 4200, 1, 20};
    const Answer flushFails{Answer::FlushFailed, 4200, 1, 6000};
    const GateStatus ok{false, Disc::Ready};
    const GateStatus asksFail{false, Disc::Unknown};
    const GateStatus notReady{false, Disc::NotReady};
    const GateStatus trayOpen{false, Disc::TrayOpen};
    const GateStatus gone{true, Disc::Unknown};
    const struct {
        const char* name;
        std::function<GateState()> from;
        Answer answer;
        GateStatus status;
        qint64 now;
        GateDo what;
        long at; // of a read or probe; of a wait, its end
        GatePhase phase;
        GateEnd end;
        std::function<void(const GateState&)> also;
    } rows[] = {
        // Reading: the request in hand.
        {"reading, the request read", asked, read, {}, kNow, GateDo::Give, 0, GatePhase::Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.got, 25);
             EXPECT_EQ(s.cachedAt, 3024);
             EXPECT_TRUE(s.tries.empty());
         }},
        {"reading, the request failed", asked, fails, ok, kNow, GateDo::Read, 3000, GatePhase::Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.readCount, 1);
             EXPECT_EQ(s.unjudged.size(), 1U);
             EXPECT_TRUE(s.tries.empty()); // not yet a try: the drive may read nothing
             EXPECT_EQ(s.failingMs, 6000);
             EXPECT_EQ(s.failingSince, kNow - 6000);
         }},
        {"reading, the request failed, the status failing", asked, fails, asksFail, kNow, GateDo::Read, 3000,
         GatePhase::Reading, GateEnd::None, {}},
        {"reading, the request failed, the drive not ready", asked, fails, notReady, kNow, GateDo::Read, 3000,
         GatePhase::Reading, GateEnd::None, {}},
        {"reading, no medium", asked, noMedium, {}, kNow, GateDo::Wait, kNow + DriveGate::kNodeLookMs,
         GatePhase::DiscOut, GateEnd::None, {}},
        {"reading, the tray open", asked, fails, trayOpen, kNow, GateDo::Wait, kNow + DriveGate::kNodeLookMs,
         GatePhase::DiscOut, GateEnd::None, {}},
        {"reading, the node gone", asked, fails, gone, kNow, GateDo::End, 0, GatePhase::Ended, GateEnd::Gone, {}},
        {"reading, the drive's time spent", with(asked, [](GateState& s) { s.failingMs = 12 * 60 * 1000 - 6000; }),
         fails, ok, kNow, GateDo::End, 0, GatePhase::Ended, GateEnd::GaveUp,
         [](const GateState& s) {
             EXPECT_EQ(s.unreadAtEnd, 1); // the sector in hand, still failing
             EXPECT_EQ(s.endFrom, 3000);
             EXPECT_EQ(s.endTo, 3000);
         }},
        {"reading, woken", asked, waited, {}, kNow, GateDo::Read, 3000, GatePhase::Reading, GateEnd::None, {}},
        {"reading, a cache-flush read", asked, flushed, {}, kNow, GateDo::Pass, 0, GatePhase::Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.hand(), 3000); // the sector in hand stays
             EXPECT_EQ(s.cachedAt, 4200);
         }},
        {"reading, a cache-flush read failing", asked, flushFails, {}, kNow, GateDo::Pass, 0, GatePhase::Reading,
         GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.hand(), 3000);
             EXPECT_TRUE(s.unjudged.empty()); // not judged
             EXPECT_EQ(s.failingSince, -1);
             EXPECT_EQ(s.failingMs, 6000); // the drive's time all the same
         }},
        // Reading sector by sector after a failing request.
        {"alone, the sector read", alone, read, {}, kNow, GateDo::Read, 3001, GatePhase::Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.got, 1);
             EXPECT_EQ(triesOf(s, 3000), 0);
             EXPECT_EQ(triesOf(s, 3001), 1); // the request's failing read, a try of each of its sectors
             EXPECT_EQ(s.failingSince, -1);
         }},
        {"alone, the sector failed", alone, fails, ok, kNow, GateDo::Probe, 1500, GatePhase::Checking, GateEnd::None,
         [](const GateState& s) { EXPECT_EQ(s.unjudged.size(), 2U); }},
        {"alone, the first failing read of a sector", with(alone, [](GateState& s) { s.unjudged.clear(); }), fails, ok,
         kNow, GateDo::Read, 3000, GatePhase::Reading, GateEnd::None, {}},
        {"alone, a sector beside one given up", with(alone,
                                                     [](GateState& s) {
                                                         s.unjudged.clear();
                                                         s.unread = {2999};
                                                     }),
         fails, ok, kNow, GateDo::Probe, 1500, GatePhase::Checking, GateEnd::None, {}},
        // Checking: the probe after a failing read of the sector in hand.
        {"checking, the probe read", checking, read, {}, kNow, GateDo::Read, 3000, GatePhase::Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(triesOf(s, 3000), 2);
             EXPECT_EQ(triesOf(s, 3001), 1);
             EXPECT_EQ(s.cachedAt, 1500);
             EXPECT_TRUE(s.unjudged.empty());
         }},
        {"checking, the probe read, the sector's tries spent", with(checking, [](GateState& s) { s.tries[3000] = 3; }),
         read, {}, kNow, GateDo::Give, 0, GatePhase::Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.got, 1);
             EXPECT_TRUE(s.silent);
             EXPECT_EQ(s.unread.count(3000), 1U);
         }},
        {"checking, the probe read, a stretch over 3 s", with(checking,
                                                               [](GateState& s) {
                                                                   s.tries[3000] = 3;
                                                                   for (long x = 2775; x < 3000; ++x)
                                                                       s.unread.insert(x);
                                                               }),
         read, {}, kNow, GateDo::End, 0, GatePhase::Ended, GateEnd::Damaged,
         [](const GateState& s) {
             EXPECT_EQ(s.endFrom, 2775);
             EXPECT_EQ(s.endTo, 3000);
         }},
        {"checking, the probe read after one that failed", with(checking,
                                                                 [](GateState& s) {
                                                                     s.unjudged.clear();
                                                                     s.badProbes = {1500};
                                                                     s.probeAt = 4200;
                                                                     s.tries[3000] = 4;
                                                                 }),
         read, {}, kNow, GateDo::Read, 3000, GatePhase::Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(triesOf(s, 3000), 4); // no try of its own counted: the sector is read again
             EXPECT_EQ(s.shunned.count(1500), 1U);
             EXPECT_TRUE(s.badProbes.empty());
         }},
        {"checking, the probe failed", checking, fails, ok, kNow, GateDo::Probe, 4199, GatePhase::Checking,
         GateEnd::None,
         [](const GateState& s) {
             EXPECT_TRUE(s.unjudged.empty()); // the drive may have read nothing
             EXPECT_EQ(s.awaySince, kNow - 6000);
         }},
        {"checking, a second probe failed", with(checking, [](GateState& s) { s.badProbes = {4200}; }), fails, ok, kNow,
         GateDo::Wait, kNow + DriveGate::kRetryPaceMs, GatePhase::Away, GateEnd::None, {}},
        {"checking, no medium", checking, noMedium, {}, kNow, GateDo::Wait, kNow + DriveGate::kNodeLookMs,
         GatePhase::DiscOut, GateEnd::None, {}},
        {"checking, woken", checking, waited, {}, kNow, GateDo::Probe, 1500, GatePhase::Checking, GateEnd::None, {}},
        {"checking, a cache-flush read", checking, flushed, {}, kNow, GateDo::Pass, 0, GatePhase::Checking,
         GateEnd::None, [](const GateState& s) { EXPECT_EQ(s.unjudged.size(), 2U); }},
        // Away: the drive reads nothing.
        {"away, the probe read", away, read, {}, kNow, GateDo::Read, 3000, GatePhase::Reading, GateEnd::None,
         [](const GateState& s) {
             EXPECT_EQ(s.readCount, 25); // the rest of the request again
             EXPECT_TRUE(s.tries.empty());
             EXPECT_EQ(s.awaySince, -1);
         }},
        {"away, the probe failed", away, fails, ok, kNow, GateDo::Wait, kNow + DriveGate::kRetryPaceMs,
         GatePhase::Away, GateEnd::None, [](const GateState& s) { EXPECT_EQ(s.badProbes.size(), 3U); }},
        {"away, the probe failed, the status failing", away, fails, asksFail, kNow, GateDo::Wait,
         kNow + DriveGate::kRetryPaceMs, GatePhase::Away, GateEnd::None, {}},
        {"away for 10 s", away, fails, ok, kNow + 8000, GateDo::End, 0, GatePhase::Ended, GateEnd::Damaged,
         [](const GateState& s) {
             EXPECT_EQ(s.endFrom, 3000); // from where it stopped to the track's end
             EXPECT_EQ(s.endTo, 5499);
         }},
        {"away, woken", away, waited, {}, kNow, GateDo::Probe, 4199, GatePhase::Away, GateEnd::None, {}},
        {"away, woken, the node gone", away, waited, gone, kNow, GateDo::End, 0, GatePhase::Ended, GateEnd::Gone, {}},
        {"away, no medium", away, noMedium, {}, kNow, GateDo::Wait, kNow + DriveGate::kNodeLookMs, GatePhase::DiscOut,
         GateEnd::None, {}},
        {"away, the tray open", away, fails, trayOpen, kNow, GateDo::Wait, kNow + DriveGate::kNodeLookMs,
         GatePhase::DiscOut, GateEnd::None, {}},
        // The disc out: the node looked for until 10 s after the reads began to fail.
        {"disc out, woken", discOut, waited, {}, kNow, GateDo::Wait, kNow + DriveGate::kNodeLookMs, GatePhase::DiscOut,
         GateEnd::None, {}},
        {"disc out, woken, the node gone", discOut, waited, gone, kNow, GateDo::End, 0, GatePhase::Ended, GateEnd::Gone,
         {}},
        {"disc out for 10 s", discOut, waited, {}, kNow + 7000, GateDo::End, 0, GatePhase::Ended, GateEnd::DiscOut, {}},
        {"disc out, a read", discOut, read, {}, kNow, GateDo::Wait, kNow + DriveGate::kNodeLookMs, GatePhase::DiscOut,
         GateEnd::None, {}},
        // Ended: nothing more.
        {"ended, a read", ended, read, {}, kNow, GateDo::End, 0, GatePhase::Ended, GateEnd::Gone, {}},
        {"ended, a failing read", ended, fails, ok, kNow, GateDo::End, 0, GatePhase::Ended, GateEnd::Gone, {}},
        {"ended, woken", ended, waited, {}, kNow, GateDo::End, 0, GatePhase::Ended, GateEnd::Gone, {}},
        {"ended, a cache-flush read", ended, flushed, {}, kNow, GateDo::End, 0, GatePhase::Ended, GateEnd::Gone, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const GateDecision d = gateDecide(r.from(), r.answer, r.status, r.now);
        EXPECT_EQ(d.step.what, r.what);
        if (r.what == GateDo::Read || r.what == GateDo::Probe) {
            EXPECT_EQ(d.step.at, r.at);
        }
        if (r.what == GateDo::Wait) {
            EXPECT_EQ(d.step.until, r.at);
        }
        EXPECT_EQ(d.next.phase, r.phase);
        EXPECT_EQ(d.next.end, r.end);
        if (r.also)
            r.also(d.next);
    }
}

// The sector read to see whether the drive reads: out of its cache and beyond a stretch the track
// could be kept with; one it has read where one is.
TEST(DriveGateDecision, AProbeReadsASectorAwayFromTheDamageAndTheCache)
{
    const struct {
        const char* name;
        std::function<GateState()> from;
        long probe;
    } rows[] = {
        {"a sector read earlier, the nearest that fits", asked, 1500},
        {"nothing read yet at the track's start", [] {
             GateState s;
             s.place = {0, 4499, 0, 4499, 1200};
             return gateAsk(std::move(s), 0, 25).next;
         },
         DriveGate::kDamagedRunSectors + 1},
        {"never the sector read last (the cache)", with(asked, [](GateState& s) { s.cachedAt = 1500; }), 2774},
        {"never a probe that failed alone", with(asked, [](GateState& s) { s.shunned = {1500}; }), 4199},
        {"never a sector given up", with(asked, [](GateState& s) { s.unread = {1500}; }), 4199},
        {"a disc too short: the farthest", [] {
             GateState s;
             s.place = {100, 500, 0, 800, 1200};
             s.cachedAt = 299;
             return gateAsk(std::move(s), 300, 25).next;
         },
         800},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(gateProbeSector(r.from()), r.probe);
    }
}
