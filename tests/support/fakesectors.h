#pragma once
// The CD reader's parts played for tests: while a FakeSectors lives, every read of the CD
// reading control goes through it. It wraps the real parts (paranoia over a disc image) and
// adds what a real drive does: a sector the reader waits at, a sector the drive retries for
// minutes, paranoia's reports, a disk that fills, drive reads that fail (for good, or until a
// later try), a drive briefly not ready, a drive unplugged, a disc taken out. The drive is
// played at libcdio's read of it: what the reader does with a failing read (its tries, the
// gate paranoia reads through) is the reader's own, as it ships.
#include <QFile>
#include <QString>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "controls/acdsectors.h"
#include "platform/services.h"

class FakeSectors : public CdReadSeam {
public:
    FakeSectors() { setReadSeam(this); }
    ~FakeSectors() override
    {
        setReadSeam(nullptr);
        // A reader still waiting goes on (into its stopped read).
        holdAtFrame(-1);
        stallAtFrame(-1);
        releaseDrive();
    }
    FakeSectors(const FakeSectors&) = delete;
    FakeSectors& operator=(const FakeSectors&) = delete;

    // The reader stops before frame `frames` of the track and waits there until the read is
    // stopped (or until holdAtFrame(-1) lets it go on).
    void holdAtFrame(long frames) { set(&State::holdAt, frames); }
    // The read of frame `frames` does not return (as a scratched sector that the drive retries
    // for minutes) until stallAtFrame(-1); a stop does not end it. stalled() tells whether a
    // reader waits there.
    void stallAtFrame(long frames) { set(&State::stallAt, frames); }
    bool stalled() const
    {
        std::lock_guard lk(s->m);
        return s->stalledReaders > 0;
    }
    // Paranoia's reports (frame of the track, paranoia_cb_mode_t) that the reader is given
    // before that frame of each read is read.
    void setParanoiaReports(std::vector<std::pair<long, int>> reports)
    {
        std::lock_guard lk(s->m);
        s->reports = std::move(reports);
    }
    // The disk takes `frames` frames of each read's WAV, then the next write fails as on a full
    // disk (-1: no limit).
    void setRoomForFrames(long frames) { set(&State::roomFrames, frames); }

    // Below paranoia: the drive's reads of these frames of the track fail (a scratch); a read
    // that takes in one of them fails whole.
    void failFrames(long from, long count)
    {
        std::lock_guard lk(s->m);
        for (long f = from; f < from + count; ++f)
            s->bad.insert(f);
    }
    // Frame `frames` of the track fails the first `reads` drive reads that take it in, then reads
    // (a sector the drive gets on a later try).
    void failFirstReads(long frames, int reads)
    {
        std::lock_guard lk(s->m);
        s->flaky[frames] = reads;
    }
    void healAll()
    {
        std::lock_guard lk(s->m);
        s->bad.clear();
        s->flaky.clear();
        s->weakAt = -1;
        s->outageAt = -1;
        s->outageSince = -1;
        s->probedFrame = -1;
        s->failEvery = 0;
        s->failOdds = 0;
        s->failsFrom.clear();
    }
    // Every n-th drive read fails, whatever it asks (a flaky drive or cable); 0: none.
    void failEveryNthRead(int n)
    {
        std::lock_guard lk(s->m);
        s->failEvery = n;
    }
    // From the first drive read that reaches frame `frames` of the track on, the drive is
    // gone: its device file is removed and every read fails with ENODEV.
    void unplugAtFrame(long frames) { set(&State::unplugAt, frames); }
    // From the first drive read that reaches frame `frames` of the track on, the disc is out
    // (its tray opened meanwhile) while the drive stays: from then on every read fails with readErrno
    // (ENOMEDIUM: the drive's sense says "medium not present"; EIO: only the drive's state
    // tells), and takenOut runs once then, on the reader's thread.
    void takeDiscOutAtFrame(long frames, int readErrno, std::function<void()> takenOut = {})
    {
        std::lock_guard lk(s->m);
        s->outAt = frames;
        s->out = false;
        s->outErrno = readErrno;
        s->takenOut = std::move(takenOut);
    }
    // From the first drive read that reaches frame `frames` of the track on, the drive reads
    // nothing for `reads` reads, whatever they ask (EIO), then reads again with the same disc (a
    // drive briefly not ready); `begins` runs at the first of them and `ends` after the last, on
    // the reader's thread.
    void notReadyAtFrame(long frames, int reads, std::function<void()> begins = {}, std::function<void()> ends = {})
    {
        std::lock_guard lk(s->m);
        s->notReadyAt = frames;
        s->notReadyReads = reads;
        s->notReadyBegins = std::move(begins);
        s->notReadyEnds = std::move(ends);
    }
    // Frame `frames` of the track reads the first time, then fails every later read that takes it
    // in but one in `oneIn` (drawn from seed; 0: none): a weak sector beside a scratch.
    void weakFrame(long frames, int oneIn, unsigned seed)
    {
        std::lock_guard lk(s->m);
        s->weakAt = frames;
        s->weakOneIn = oneIn;
        s->weakRead = false;
        s->weakDraws.seed(seed);
    }
    // From the first drive read that reaches frame `frames` of the track on (with alone, the first
    // that reads that frame by itself; a read without a buffer, made only to empty the drive's
    // cache, never begins it), the disc reads nothing for `ms` on the clock: every read fails (EIO)
    // but, with cache, a read of the sectors the drive read last, which it answers from its cache.
    void outageAtFrame(long frames, qint64 ms, bool cache = false, bool alone = false)
    {
        std::lock_guard lk(s->m);
        s->outageAt = frames;
        s->outageMs = ms;
        s->outageSince = -1;
        s->outageCache = cache;
        s->outageAlone = alone;
    }
    // Probes about frame `frames` of the track: single-sector reads over 3 seconds from it, after a
    // read that takes it in failed (the reader's look at whether the drive reads). The first `bad`
    // of them land on bad sectors (which stay bad); with outageMs, the disc reads nothing for that
    // long from the first of them on.
    void probesAbout(long frames, int bad, qint64 outageMs = 0)
    {
        std::lock_guard lk(s->m);
        s->probedFrame = frames;
        s->probeFailedOnce = false;
        s->probesMadeBad.clear();
        s->badProbes = bad;
        s->probeOutageMs = outageMs;
    }
    // The frames (of the track) that probesAbout made bad.
    std::vector<long> badProbeFrames() const
    {
        std::lock_guard lk(s->m);
        return s->probesMadeBad;
    }
    // Every drive read fails with odds `odds`, drawn from seed (a drive failing at random).
    void failReadsWithOdds(double odds, unsigned seed)
    {
        std::lock_guard lk(s->m);
        s->failOdds = odds;
        s->oddsDraws.seed(seed);
    }
    // The failing drive reads (with a buffer) that took in frame `frames` of the track.
    int failingReadsOf(long frames) const
    {
        std::lock_guard lk(s->m);
        const auto it = s->failsFrom.find(frames);
        return it == s->failsFrom.end() ? 0 : it->second;
    }
    // Runs on the reader's thread inside each failing drive read (a test's clock moved on by
    // what the drive spends on it).
    void onFailingRead(std::function<void()> cost)
    {
        std::lock_guard lk(s->m);
        s->failingCost = std::move(cost);
    }
    // The first failing drive read waits (a drive retrying a sector) until releaseDrive().
    void holdFailingRead(bool hold) { set(&State::holdFailing, hold ? 1 : 0); }
    bool driveWaiting() const
    {
        std::lock_guard lk(s->m);
        return s->driveWaiting;
    }
    void releaseDrive() { set(&State::holdFailing, 0); }
    // Drive reads sent so far (those answered by the real image included).
    int driveReads() const
    {
        std::lock_guard lk(s->m);
        return s->driveReads;
    }
    // Of those, the reads that failed.
    int failedReads() const
    {
        std::lock_guard lk(s->m);
        return s->failedReads;
    }

private:
    struct State {
        mutable std::mutex m;
        std::condition_variable cv;
        long holdAt = -1;
        long stallAt = -1;
        long roomFrames = -1;
        long unplugAt = -1;
        long outAt = -1;
        bool out = false; // the disc is out: every read fails
        int outErrno = 0;
        std::function<void()> takenOut;
        std::function<void()> failingCost;
        long holdFailing = 0;
        bool driveWaiting = false;
        int stalledReaders = 0;
        int driveReads = 0;
        int failedReads = 0;
        std::set<long> bad;
        std::map<long, int> flaky; // frame: the reads it still fails
        long notReadyAt = -1;
        int notReadyReads = 0;
        std::function<void()> notReadyBegins;
        std::function<void()> notReadyEnds;
        std::vector<std::pair<long, int>> reports;
        long weakAt = -1;
        int weakOneIn = 0;
        bool weakRead = false;
        std::mt19937 weakDraws;
        long outageAt = -1;
        qint64 outageMs = 0;
        qint64 outageSince = -1;
        bool outageCache = false;
        bool outageAlone = false;
        std::pair<long, long> lastRead{-1, 0}; // the drive's last read that succeeded (first, count)
        int failEvery = 0;
        long probedFrame = -1;
        bool probeFailedOnce = false;
        int badProbes = 0;
        qint64 probeOutageMs = 0;
        std::vector<long> probesMadeBad;
        double failOdds = 0;
        std::mt19937 oddsDraws;
        std::map<long, int> failsFrom;
    };
    using Shared = std::shared_ptr<State>;

    void set(long State::*field, long value)
    {
        {
            std::lock_guard lk(s->m);
            (*s).*field = value;
        }
        s->cv.notify_all();
    }

    class Sectors : public CdSectorSource {
    public:
        Sectors(Shared s, std::unique_ptr<CdSectorSource> real, long first)
            : s(std::move(s)), real(std::move(real)), first(first)
        {
        }
        const int16_t* read(long i, const Report& report) override
        {
            std::vector<std::pair<long, int>> reports;
            {
                std::unique_lock lk(s->m);
                s->cv.wait(lk, [&] { return stopped || s->holdAt != i; });
                if (s->stallAt == i) {
                    ++s->stalledReaders;
                    s->cv.notify_all();
                    s->cv.wait(lk, [&] { return s->stallAt < 0; });
                    --s->stalledReaders;
                }
                if (stopped)
                    return nullptr;
                for (const auto& r : s->reports)
                    if (r.first == i)
                        reports.push_back(r);
            }
            for (const auto& r : reports)
                report((first + r.first) * 1176, r.second);
            return real->read(i, report);
        }
        void stop() override
        {
            {
                std::lock_guard lk(s->m);
                stopped = true;
            }
            s->cv.notify_all();
        }

    private:
        Shared s;
        std::unique_ptr<CdSectorSource> real;
        long first;
        bool stopped = false;
    };

    class Drive : public CdDriveReads {
    public:
        Drive(Shared s, std::unique_ptr<CdDriveReads> real, QString device, long first)
            : s(std::move(s)), real(std::move(real)), device(std::move(device)), first(first)
        {
        }
        bool read(void* buffer, long begin, long count) override
        {
            std::unique_lock lk(s->m);
            ++s->driveReads;
            const long from = begin - first;
            if (s->unplugAt >= 0 && from + count > s->unplugAt) {
                QFile::remove(device);
                ++s->failedReads;
                errno = ENODEV;
                return false;
            }
            const std::function<void()> cost = s->failingCost;
            if (s->notReadyAt >= 0 && from + count > s->notReadyAt && s->notReadyReads > 0) {
                ++s->failedReads;
                std::function<void()> begins = std::exchange(s->notReadyBegins, nullptr);
                std::function<void()> ends;
                if (--s->notReadyReads == 0) {
                    s->notReadyAt = -1;
                    ends = std::exchange(s->notReadyEnds, nullptr);
                }
                lk.unlock();
                if (begins)
                    begins();
                if (cost)
                    cost();
                if (ends)
                    ends();
                errno = EIO;
                return false;
            }
            if (s->outAt >= 0 && (s->out || from + count > s->outAt)) {
                s->out = true;
                ++s->failedReads;
                const int readErrno = s->outErrno;
                const std::function<void()> takenOut = std::exchange(s->takenOut, nullptr);
                lk.unlock();
                if (cost)
                    cost();
                if (takenOut)
                    takenOut();
                errno = readErrno;
                return false;
            }
            if (s->outageAt >= 0 && s->outageSince < 0 && buffer &&
                (s->outageAlone ? from == s->outageAt && count == 1 : from + count > s->outageAt))
                s->outageSince = Clocks().monotonicMs();
            if (s->probedFrame >= 0 && s->probeFailedOnce && count == 1 && std::labs(from - s->probedFrame) > 225) {
                if (s->badProbes > 0) {
                    --s->badProbes;
                    s->bad.insert(from);
                    s->probesMadeBad.push_back(from);
                }
                if (s->probeOutageMs > 0 && s->outageSince < 0) {
                    s->outageSince = Clocks().monotonicMs();
                    s->outageMs = std::exchange(s->probeOutageMs, 0);
                }
            }
            if (s->outageSince >= 0 && Clocks().monotonicMs() >= s->outageSince + s->outageMs)
                s->outageAt = s->outageSince = -1;
            const bool cached = s->outageCache && begin >= s->lastRead.first &&
                                begin + count <= s->lastRead.first + s->lastRead.second;
            // A drive's read of a request that takes in a bad sector fails whole.
            bool bad = (s->outageSince >= 0 && !cached) || (s->failEvery > 0 && s->driveReads % s->failEvery == 0);
            if (s->failOdds > 0 && double(s->oddsDraws()) < s->failOdds * 4294967296.0)
                bad = true;
            if (s->weakAt >= from && s->weakAt < from + count) {
                if (s->weakRead)
                    bad = bad || s->weakOneIn == 0 || std::uniform_int_distribution<int>(1, s->weakOneIn)(s->weakDraws) != 1;
            }
            for (long f = from; f < from + count && !bad; ++f)
                bad = s->bad.count(f) > 0;
            for (auto it = s->flaky.lower_bound(from); it != s->flaky.end() && it->first < from + count; ++it)
                if (it->second > 0) {
                    --it->second;
                    bad = true;
                }
            if (!bad) {
                s->lastRead = {begin, count};
                if (s->weakAt >= from && s->weakAt < from + count)
                    s->weakRead = true;
                lk.unlock();
                return real->read(buffer, begin, count);
            }
            ++s->failedReads;
            for (long f = from; buffer && f < from + count; ++f)
                ++s->failsFrom[f];
            if (from <= s->probedFrame && s->probedFrame < from + count)
                s->probeFailedOnce = true;
            if (s->holdFailing) {
                s->driveWaiting = true;
                s->cv.notify_all();
                s->cv.wait(lk, [&] { return s->holdFailing == 0; });
                s->driveWaiting = false;
            }
            lk.unlock();
            if (cost)
                cost();
            errno = EIO;
            return false;
        }

    private:
        Shared s;
        std::unique_ptr<CdDriveReads> real;
        QString device;
        long first;
    };

    class Wav : public CdWavSink {
    public:
        Wav(Shared s, std::unique_ptr<CdWavSink> real) : s(std::move(s)), real(std::move(real)) {}
        bool write(const int16_t* samples) override
        {
            long room = -1;
            {
                std::lock_guard lk(s->m);
                room = s->roomFrames;
            }
            if (room >= 0 && written >= room) {
                errno = ENOSPC;
                return false;
            }
            ++written;
            return real->write(samples);
        }

    private:
        Shared s;
        std::unique_ptr<CdWavSink> real;
        long written = 0;
    };

    std::unique_ptr<CdSectorSource> sectors(std::unique_ptr<CdSectorSource> real, const QString&, long first) override
    {
        return std::make_unique<Sectors>(s, std::move(real), first);
    }
    std::unique_ptr<CdDriveReads> driveReads(std::unique_ptr<CdDriveReads> real, const QString& device,
                                             long first) override
    {
        return std::make_unique<Drive>(s, std::move(real), device, first);
    }
    std::unique_ptr<CdWavSink> wavSink(std::unique_ptr<CdWavSink> real) override
    {
        return std::make_unique<Wav>(s, std::move(real));
    }

    Shared s = std::make_shared<State>();
};
