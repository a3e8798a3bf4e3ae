// A model of failing drives below the CD reader's read seam, on the test's clock (moved only by
// what the drive spends on a failing read and by the reader's own sleeps): seeded layouts of
// damage on a short track, each ripped through paranoia and the drive gate as they ship, and the
// rip held to what a rip must be whatever the drive does:
//  1. a kept file equals the disc except in the sectors it tells, and these are silence;
//  2. a sector that reads within its tries is never told;
//  3. a track whose damage holds no run over 3 s, with outages under 10 s, is kept, unless its
//     failing reads spend the 12-minute bound;
//  4. a drive that reads nothing (or a disc taken out) is told within the gate's bounds;
//  5. a stretch costs fewer than 1.5 failing reads a sector;
//  6. the failing reads never spend more than the 12-minute bound.
// A failing seed's layout is printed with it, to be replayed as a row.
#include "fixture.h"
#include "discimage.h"
#include "fakesectors.h"
#include "test_cd_support.h"
#include "testdrives.h"

#include "controls/acd.h"
#include "controls/drivegate.h"

#include <QFile>
#include <sndfile.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace {

using Disc = CdDriveIo::Disc;

constexpr long kShortTrack = 12 * 75; // the layouts' track: 12 s
constexpr long kLongTrack = 60 * 75;  // a drive failing at random: a minute, where paranoia's overlap could slip
constexpr long kStretchMax = DriveGate::kDamagedRunSectors;
constexpr qint64 kBudgetMs = DriveGate::kFailingReadsBudgetMs;
constexpr qint64 kCosts[] = {5, 50, 500, 1000, 3000, 5000, 6000};

// One seed's drive.
struct Layout {
    std::string family;
    unsigned seed = 0;
    long frames = kShortTrack; // the track's length
    qint64 costMs = 5;
    std::set<long> bad;        // frames that never read
    std::map<long, int> weak;  // frames that read on this try
    long outageAt = -1;        // the disc reads nothing from this frame on
    bool outageAtProbe = false; // from the probe after the first bad sector's failing reads instead
    qint64 outageMs = 0;
    long discOutAt = -1; // the disc taken out here
    int discOutErrno = 0;
    Disc discSays = Disc::Ready;
    double odds = 0; // every read fails with these odds

    bool readsNothing() const { return outageMs >= 10 * 60 * 1000; }
    bool stretchOnly() const { return family == "stretch" && weak.empty(); }
    // The longest run of frames that may be given up, and the one reaching the track's end.
    std::pair<long, long> runs() const
    {
        long longest = 0;
        long atEnd = 0;
        long run = 0;
        for (long f = 0; f < frames; ++f) {
            run = bad.count(f) || weak.count(f) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        atEnd = run;
        return {longest, atEnd};
    }
    // Damage the track can be kept with: no run over 3 s, none of a second at its end, outages
    // under 10 s, the disc left in.
    bool tame() const
    {
        const auto [longest, atEnd] = runs();
        return longest <= kStretchMax && atEnd < DriveGate::kDamagedEndSectors && outageMs < 10000 &&
               discOutAt < 0;
    }
    std::string text() const
    {
        std::ostringstream o;
        o << family << " seed " << seed << ", a track of " << frames << " frames, " << costMs << " ms a failing read";
        if (!bad.empty()) {
            o << ", bad:";
            long from = -2, last = -2;
            const auto flush = [&] {
                if (from >= 0)
                    o << ' ' << from << (last > from ? "-" + std::to_string(last) : "");
            };
            for (const long f : bad) {
                if (f != last + 1) {
                    flush();
                    from = f;
                }
                last = f;
            }
            flush();
        }
        for (const auto& [f, k] : weak)
            o << ", " << f << " reads on try " << k;
        if (outageMs > 0)
            o << ", reads nothing for " << outageMs << " ms from "
              << (outageAtProbe ? std::string("the first probe") : "frame " + std::to_string(outageAt));
        if (discOutAt >= 0)
            o << ", disc out at " << discOutAt << " (errno " << discOutErrno << ", says " << int(discSays) << ")";
        if (odds > 0)
            o << ", every read failing with odds " << odds;
        return o.str();
    }
};

long between(std::mt19937& r, long lo, long hi) { return lo + long(r() % unsigned(hi - lo + 1)); }

// A weak neighbour (reads on try 2..5) beside frame f, now and then.
void maybeWeakBeside(std::mt19937& r, Layout& l, long f)
{
    for (const long n : {f - 1, f + 1})
        if (n >= 0 && n < l.frames && !l.bad.count(n) && r() % 3 == 0)
            l.weak[n] = int(between(r, 2, 5));
}

Layout makeLayout(const std::string& family, unsigned seed)
{
    std::mt19937 r(seed * 7919u + unsigned(family.size()));
    Layout l;
    l.family = family;
    l.seed = seed;
    l.costMs = kCosts[r() % std::size(kCosts)];
    if (family == "lone bad sectors") {
        for (long n = between(r, 1, 4); n > 0; --n) {
            const long f = between(r, 0, l.frames - 1);
            l.bad.insert(f);
            maybeWeakBeside(r, l, f);
        }
    } else if (family == "weak sectors") {
        for (long n = between(r, 1, 6); n > 0; --n)
            l.weak[between(r, 0, l.frames - 1)] = int(between(r, 2, 5));
    } else if (family == "stretch") {
        const long length = between(r, 1, r() % 2 ? 40 : 220);
        const long from = between(r, 0, l.frames - length);
        for (long f = from; f < from + length; ++f)
            l.bad.insert(f);
        if (r() % 2) {
            maybeWeakBeside(r, l, from);
            maybeWeakBeside(r, l, from + length - 1);
        }
    } else if (family == "scratch groups") {
        // Groups of a few bad sectors, some a probe's distance apart.
        long at = between(r, 0, l.frames - 1);
        for (long n = between(r, 2, 7); n > 0; --n) {
            for (long k = between(r, 1, 3); k > 0; --k)
                if (at >= 0 && at < l.frames)
                    l.bad.insert(at++);
            maybeWeakBeside(r, l, at - 1);
            at = r() % 2 ? at + (DriveGate::kDamagedRunSectors + 1) * long(between(r, 1, 2)) - 2
                         : between(r, 0, l.frames - 1);
        }
    } else if (family == "outage") {
        l.outageMs = r() % 4 == 0 ? between(r, 10000, 30000) : between(r, 100, 9900);
        if (r() % 2) { // from the first probe, after a lone bad sector
            l.outageAtProbe = true;
            l.bad.insert(between(r, 0, l.frames - 1));
        } else {
            l.outageAt = between(r, 0, l.frames - 1);
        }
    } else if (family == "reads nothing") {
        l.outageMs = 60 * 60 * 1000;
        l.outageAt = between(r, 0, l.frames - 1);
    } else if (family == "disc out") {
        l.discOutAt = between(r, 0, l.frames - 1);
        const int way = int(r() % 4);
        l.discOutErrno = way == 0 ? ENOMEDIUM : EIO;
        l.discSays = way == 1 ? Disc::TrayOpen : way == 2 ? Disc::NoDisc : way == 3 ? Disc::NotReady : Disc::Unknown;
    }
    return l;
}

// What the model's runs of one family came to, by failing-read cost.
struct Figures {
    int runs = 0;
    int kept = 0;
    int told = 0;
    int bad = 0;     // sectors of the layouts that never read
    int failing = 0; // failing reads
    qint64 ms = 0;   // the rip's time on the clock
};

class DriveModel : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        TestCdDrives::setInjectedImages({});
        setClock(&driveClock);
        sectors.onFailingRead([this] { driveClock.pass(costMs); });
        QObject::connect(&acd, &ACD::ReadComplete, [this] { ++completes; });
    }
    void TearDown() override
    {
        sectors.onFailingRead({});
        sectors.healAll();
        setClock(&clock);
        printFigures();
        AppFixture::TearDown();
    }

    std::vector<int16_t> samplesOf(const QString& path)
    {
        SF_INFO info{};
        SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (!f)
            return {};
        std::vector<int16_t> out(static_cast<size_t>(info.frames * 2));
        sf_readf_short(f, out.data(), info.frames);
        sf_close(f);
        return out;
    }

    // A disc of one track of `frames` frames in the drive.
    void insertDisc(long frames)
    {
        if (long(pcm.size()) == frames * DiscImage::kSamplesPerFrame * 2)
            return;
        pcm = DiscImage::tonePcm(int(frames), 11);
        drive = DiscImage::writeToc(homeDir() + "model" + QString::number(frames), {pcm});
        ASSERT_FALSE(drive.isEmpty());
        toc = readAll(drive);
        TestCdDrives::setInjectedDrives({{drive, {}, {}, {}, false}});
        ASSERT_EQ(acd.SelectDrive(1), 0);
    }

    // Rips the track on the layout's drive and checks the six invariants.
    void rip(const Layout& l)
    {
        insertDisc(l.frames);

        SCOPED_TRACE(l.text());
        const auto failures = [] {
            return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        };
        const int failuresBefore = failures();
        sectors.healAll();
        writeAll(drive, toc);
        costMs = l.costMs;
        driveIo.disc = Disc::Ready;
        for (const long f : l.bad)
            sectors.failFrames(f, 1);
        for (const auto& [f, k] : l.weak)
            sectors.failFirstReads(f, k - 1);
        if (l.outageMs > 0 && !l.outageAtProbe)
            sectors.outageAtFrame(l.outageAt, l.outageMs);
        if (l.outageAtProbe)
            sectors.probesAbout(*l.bad.begin(), 0, l.outageMs);
        if (l.odds > 0)
            sectors.failReadsWithOdds(l.odds, l.seed);
        qint64 troubleAt = -1; // when the drive began to read nothing
        if (l.discOutAt >= 0)
            sectors.takeDiscOutAtFrame(l.discOutAt, l.discOutErrno, [&] {
                driveIo.disc = l.discSays;
                troubleAt = driveClock.monotonicMs() - l.costMs;
            });
        const qint64 began = driveClock.monotonicMs();
        const int failedBefore = sectors.failedReads();
        if (l.readsNothing())
            sectors.onFailingRead([&] {
                if (troubleAt < 0)
                    troubleAt = driveClock.monotonicMs();
                driveClock.pass(costMs);
            });
        const int before = completes;
        int16_t track = 1;
        ASSERT_EQ(acd.ReadTrack(track, wav), ACD::Started);
        ASSERT_TRUE(pumpUntil([&] { return completes == before + 1; }, 60000));
        sectors.onFailingRead([this] { driveClock.pass(costMs); });
        sectors.takeDiscOutAtFrame(-1, 0);
        const int failing = sectors.failedReads() - failedBefore;
        const qint64 took = driveClock.monotonicMs() - began;
        const bool kept = !acd.ReadFailed();
        EXPECT_EQ(QFile::exists(wav), kept);

        // 1. Kept: the disc's sound but in the sectors told, which are silence.
        std::set<long> told;
        if (kept) {
            const std::vector<int16_t> got = samplesOf(wav);
            ASSERT_EQ(got.size(), pcm.size());
            const size_t n = DiscImage::kSamplesPerFrame * 2;
            for (long f = 0; f < l.frames; ++f) {
                const auto at = got.begin() + f * long(n);
                if (std::equal(at, at + long(n), pcm.begin() + f * long(n)))
                    continue;
                EXPECT_TRUE(std::all_of(at, at + long(n), [](int16_t v) { return v == 0; }))
                    << "frame " << f << " holds sound other than the disc's";
                told.insert(f);
            }
            EXPECT_EQ(acd.InexactSectors(), int(told.size())) << "the sectors told are those silenced";
        }
        // 2. A sector told had its tries: as many failing reads took it in.
        for (const long f : told) {
            const bool inStretch = (told.count(f - 1) && told.count(f - 2)) || (told.count(f + 1) && told.count(f + 2));
            const int tries = inStretch ? 1 : DriveGate::kTriesPerSector;
            const auto w = l.weak.find(f);
            const bool mayFail = l.bad.count(f) || (w != l.weak.end() && w->second > tries) || l.odds > 0 ||
                                 l.outageMs > 0;
            EXPECT_TRUE(mayFail) << "frame " << f << " reads within its tries but was told";
            EXPECT_GE(sectors.failingReadsOf(f), tries) << "frame " << f << " told after fewer failing reads";
        }
        // 3. Damage the track can be kept with keeps it, unless the drive's time ran out.
        if (l.tame()) {
            EXPECT_TRUE(kept || acd.ReadFailedForTime()) << "a track with tame damage failed";
        }
        // 4. A drive that reads nothing, or a disc taken out, is told in time: within 10 s of the
        // first failing probe at a fast read, three failing reads at a slow one, behind the hand's
        // own failing reads and paranoia's cache-flush read.
        if (l.readsNothing() || l.discOutAt >= 0) {
            EXPECT_FALSE(kept);
            EXPECT_TRUE(acd.ReadFailedForDamage() || acd.ReadFailedForDiscOut() || acd.ReadFailedForTime());
            if (troubleAt >= 0) {
                const qint64 bound = 3 * l.costMs + std::max(DriveGate::kDriveAwayMs + DriveGate::kNodeLookMs +
                                                                 l.costMs, 3 * l.costMs);
                EXPECT_LE(driveClock.monotonicMs() - troubleAt, bound) << "told late";
            }
        }
        // 5. A stretch costs fewer than 1.5 failing reads a sector.
        if (l.stretchOnly() && l.bad.size() >= 40) {
            EXPECT_LT(failing, 1.5 * double(l.bad.size()));
        }
        // 6. The 12-minute bound.
        EXPECT_LT(acd.FailingReadsMs(), kBudgetMs + l.costMs);
        if (acd.ReadFailedForTime()) {
            EXPECT_GE(acd.FailingReadsMs(), kBudgetMs);
        }
        Figures& fig = figures[l.costMs];
        ++fig.runs;
        fig.kept += kept ? 1 : 0;
        fig.told += int(told.size());
        fig.bad += int(l.bad.size());
        fig.failing += failing;
        fig.ms += took;
        if (failures() > failuresBefore)
            std::printf("replay: %s\n", l.text().c_str());
    }

    void ripFamily(const std::string& family, unsigned seeds)
    {
        for (unsigned seed = 1; seed <= seeds; ++seed)
            rip(makeLayout(family, seed));
    }

    void ripAtRandom(std::initializer_list<double> odds)
    {
        for (const double p : odds)
            for (unsigned seed = 1; seed <= 20; ++seed) {
                Layout l;
                l.family = "failing at random";
                l.seed = seed;
                l.odds = p;
                l.frames = kLongTrack;
                l.costMs = seed % 2 ? 5 : 50;
                rip(l);
            }
    }

    void printFigures() const
    {
        for (const auto& [cost, f] : figures)
            std::printf("%s, %lld ms a failing read: %d runs, %d kept, %d told, %d bad, %d failing reads (%.2f a bad "
                        "sector), %.1f s a rip\n",
                        ::testing::UnitTest::GetInstance()->current_test_info()->name(), static_cast<long long>(cost),
                        f.runs, f.kept, f.told, f.bad, f.failing, f.bad ? double(f.failing) / f.bad : 0.0,
                        f.runs ? double(f.ms) / f.runs / 1000 : 0.0);
    }

    DriveClock driveClock;
    FakeSectors sectors;
    ACD acd;
    std::vector<int16_t> pcm;
    QString drive;
    QByteArray toc;
    QString wav = homeDir() + "Track 1.wav";
    qint64 costMs = 5;
    int completes = 0;
    std::map<qint64, Figures> figures;
};

} // namespace

TEST_F(DriveModel, LoneBadSectors) { ripFamily("lone bad sectors", 50); }
TEST_F(DriveModel, WeakSectors) { ripFamily("weak sectors", 50); }
TEST_F(DriveModel, Stretches) { ripFamily("stretch", 50); }
TEST_F(DriveModel, ScratchGroups) { ripFamily("scratch groups", 50); }
TEST_F(DriveModel, Outages) { ripFamily("outage", 50); }
TEST_F(DriveModel, ADriveThatReadsNothing) { ripFamily("reads nothing", 30); }
TEST_F(DriveModel, ADiscTakenOut) { ripFamily("disc out", 30); }

// A drive failing every read at random, at a fast failing read (at a slow one its failing reads
// spend the bound), 20 seeds at each odds.
TEST_F(DriveModel, ADriveFailingAtRandomNowAndThen) { ripAtRandom({0.1, 0.2}); }
TEST_F(DriveModel, ADriveFailingAtRandomOften) { ripAtRandom({0.3, 0.4}); }
