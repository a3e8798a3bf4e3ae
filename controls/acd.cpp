#include "controls/acd.h"

#include "controls/acdsectors.h"

#include "platform/cddrives.h"
#include "platform/services.h"

#define DO_NOT_WANT_PARANOIA_COMPATIBILITY
#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <sndfile.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>


namespace {

void initCdio()
{
    static std::once_flag once;
    std::call_once(once, [] { cdio_init(); });
}

CdReadSeam* g_seam = nullptr;

using ReadAudio = long (*)(cdrom_drive_t*, void*, lsn_t, long);
// libcdio's own read of a drive (one function for every drive), kept before the gate below
// takes its place.
std::atomic<ReadAudio> g_libReadAudio{nullptr};

// A sector the drive fails to read is tried again, and given up as silence only after
// kTriesPerSector tries, or after one try of its own beside a sector given up (in a scratched
// stretch each further sector costs one failing read). A failing read counts as a try of the
// sectors it asked for only when the drive's read before it succeeded: after a failing read the
// drive first reads a sector it has read before, so a drive that reads nothing for a while (not
// ready, a bus reset) never proves a sector bad.
constexpr int kTriesPerSector = 5;
// A run of sectors the drive cannot read that is longer than this (3 seconds of audio) is a
// damaged stretch: the track fails rather than be kept with a gap of silence.
constexpr long kDamagedRunSectors = 3 * 75;
// A run of failing sectors that reaches the track's end fails it from this length on (a
// second): what follows would be silence to the end (a disc gone, a scratch to the end).
constexpr long kDamagedEndSectors = 75;
// Once the drive has spent this long on failing reads of one track it is given up: a failing
// read may take up to a minute, and a scratched track costs minutes, not hours (twenty bad
// sectors apart, each tried five times at six seconds a failing read, take ten minutes).
constexpr qint64 kFailingReadsBudgetMs = 12 * 60 * 1000;
// A drive that reads nothing, not even a sector it has read (or says it is not ready), is waited
// for this long: it may be becoming ready again. Then the track fails from the sector in hand on
// (a disc gone without the drive saying so). A drive that says "tray open" or "no disc" may be a
// USB reader being unplugged, its node not yet gone: the node is looked for until this long after
// the reads began to fail, before the disc counts as taken out.
constexpr qint64 kDriveAwayMs = 10 * 1000;
// Meanwhile the drive is asked again this often, and its device node looked for this often.
constexpr qint64 kRetryPaceMs = 25;
constexpr qint64 kNodeLookMs = 250;

// The running read's view of its drive, on the reader's thread: every read paranoia sends to the
// drive passes here (gatedReadAudio), and every one that fails is judged in one place (judge).
class DriveGate {
public:
    enum class End { None, Gone, DiscOut, Damaged, GaveUp };

    DriveGate(CdDriveReads* reads, const std::atomic<bool>* stop, QString device, long first, long last)
        : m_reads(reads), m_stop(stop), m_device(std::move(device)), m_first(first), m_last(last)
    {
    }

    bool ended() const { return m_end != End::None || m_stop->load(); }
    End end() const { return m_end; }
    bool unread(long sector) const { return m_unread.count(sector) > 0; }
    // The damaged stretch (disc addresses) that ended the read.
    long damagedFrom() const { return m_damagedFrom; }
    long damagedTo() const { return m_damagedTo; }
    // When the read was given up: the track's sectors that could not be read, and the drive's
    // time on failing reads.
    int unreadAtEnd() const { return m_unreadAtEnd; }
    qint64 failingMs() const { return m_failingMs; }

    // Fills count sectors from sector at (disc address) into bytes: the sectors settled from at
    // on (read, or the last one given up as silence), fewer than count when one was given up
    // (what follows is asked for again) or the read ended.
    long fill(char* bytes, long at, long count);

private:
    // What a read asks for: a request of paranoia's, one sector of it, a sector the drive has
    // read (after a failing read), a sector further on (when none has been read yet).
    enum class Kind { Request, Sector, Known, Ahead };
    enum class Step { Read, TryAgain, Silence, Ended };

    Step attempt(char* bytes, long at, long count, Kind kind);
    bool readSomethingElse();
    Step judge(long at, long count, int readErrno, Kind kind, bool afterGood);
    Step giveUp(long at);
    Step endAs(End end);
    Step damaged(long from, long to);
    std::pair<long, long> unreadRun(long at) const;

    CdDriveReads* m_reads;
    const std::atomic<bool>* m_stop;
    QString m_device;
    long m_first; // the track's sectors (disc addresses)
    long m_last;
    End m_end = End::None;
    long m_damagedFrom = 0;
    long m_damagedTo = 0;
    int m_unreadAtEnd = 0;
    qint64 m_failingMs = 0;     // the time the drive spent on reads that failed
    std::set<long> m_unread;    // sectors given up: silence from then on, never read again
    std::map<long, int> m_tries; // tries of sectors not read yet
    long m_hand = 0;             // the sector being read
    long m_ahead = -1;           // the sector further on to read, while none has been read
    long m_lastGood = -1;        // the last sector the drive read
    bool m_lastReadOk = true;    // whether the drive's last read succeeded
    qint64 m_failingSince = -1;  // when the reads began to fail
    qint64 m_awaySince = -1;     // when the drive began to read nothing (not ready, or not even a sector it read)
    std::vector<char> m_known = std::vector<char>(CDIO_CD_FRAMESIZE_RAW);
};
thread_local DriveGate* t_gate = nullptr;

long DriveGate::fill(char* bytes, long at, long count)
{
    m_hand = at;
    if (count > 1) {
        if (!readSomethingElse())
            return 0;
        const Step step = attempt(bytes, at, count, Kind::Request);
        if (step == Step::Read)
            return count;
        if (step == Step::Ended)
            return 0;
    }
    // Sector by sector: up to the one that fails, then that one until it reads or is given up.
    long got = 0;
    while (got < count) {
        m_hand = at + got;
        char* into = bytes + got * CDIO_CD_FRAMESIZE_RAW;
        if (!readSomethingElse())
            return got;
        switch (attempt(into, m_hand, 1, Kind::Sector)) {
        case Step::Read:
            ++got;
            break;
        case Step::TryAgain:
            break;
        case Step::Silence:
            std::memset(into, 0, CDIO_CD_FRAMESIZE_RAW);
            return got + 1;
        case Step::Ended:
            return got;
        }
    }
    return count;
}

// After a failing read the drive reads a sector it has read before the next try (while none
// has been read, one further on). False when the read ended meanwhile.
bool DriveGate::readSomethingElse()
{
    while (!m_lastReadOk && !ended()) {
        if (m_lastGood >= 0) {
            attempt(m_known.data(), m_lastGood, 1, Kind::Known);
            continue;
        }
        if (m_ahead <= m_hand)
            m_ahead = m_hand + 1;
        while (unread(m_ahead))
            ++m_ahead;
        attempt(m_known.data(), m_ahead, 1, Kind::Ahead);
    }
    return !ended();
}

// One read of the drive; one that fails is timed and judged.
DriveGate::Step DriveGate::attempt(char* bytes, long at, long count, Kind kind)
{
    if (ended())
        return Step::Ended;
    const bool afterGood = m_lastReadOk;
    const qint64 before = Clocks().monotonicMs();
    if (m_reads->read(bytes, at, count)) {
        m_lastReadOk = true;
        m_failingSince = -1;
        m_lastGood = at + count - 1;
        if (kind != Kind::Known)
            m_awaySince = -1;
        m_tries.erase(m_tries.lower_bound(at), m_tries.lower_bound(at + count));
        return Step::Read;
    }
    const int readErrno = errno;
    m_failingMs += std::max<qint64>(Clocks().monotonicMs() - before, 0);
    m_lastReadOk = false;
    if (m_failingSince < 0)
        m_failingSince = before;
    return judge(at, count, readErrno, kind, afterGood);
}

// What becomes of a failing read: the drive is gone, the disc is out, the drive reads nothing
// (waited for, then the rest of the track fails), a try of a sector (given up as silence after
// its tries, or a damaged stretch), or the drive's time on failing reads is spent.
DriveGate::Step DriveGate::judge(long at, long count, int readErrno, Kind kind, bool afterGood)
{
    if (m_stop->load())
        return Step::Ended;
    if (deviceNodeGone(m_device))
        return endAs(End::Gone);
    const CdDriveIo::Disc disc = readErrno == ENOMEDIUM ? CdDriveIo::Disc::NoDisc : DriveIo().discState(m_device);
    if (disc == CdDriveIo::Disc::TrayOpen || disc == CdDriveIo::Disc::NoDisc) {
        // A USB reader going away may say so before its node goes.
        const auto stopped = [this] { return m_stop->load(); };
        do {
            if (!Clocks().sleepUntilMsOr(Clocks().monotonicMs() + kNodeLookMs, stopped))
                return Step::Ended;
            if (deviceNodeGone(m_device))
                return endAs(End::Gone);
        } while (Clocks().monotonicMs() < m_failingSince + kDriveAwayMs);
        return endAs(End::DiscOut);
    }
    Step step = Step::TryAgain;
    if (kind == Kind::Known || disc == CdDriveIo::Disc::NotReady) {
        const qint64 now = Clocks().monotonicMs();
        if (m_awaySince < 0)
            m_awaySince = now;
        if (now - m_awaySince >= kDriveAwayMs)
            return damaged(m_hand, m_last);
        if (!Clocks().sleepUntilMsOr(now + kRetryPaceMs, [this] { return m_stop->load(); }))
            return Step::Ended;
    } else if (kind == Kind::Ahead) {
        // Nothing from the sector in hand on reads, for seconds of audio or to the track's end.
        m_awaySince = -1;
        if (at - m_hand >= kDamagedRunSectors || at >= m_last)
            return damaged(m_hand, at);
        m_ahead = at + 1;
    } else {
        // The drive answers for the sectors asked: it reads.
        m_awaySince = -1;
        if (afterGood)
            for (long s = at; s < at + count; ++s)
                ++m_tries[s];
        const bool beside = at < m_first || at > m_last || unread(at - 1) || unread(at + 1);
        if (kind == Kind::Sector && afterGood && m_tries[at] >= (beside ? 1 : kTriesPerSector))
            step = giveUp(at);
    }
    if (step != Step::Ended && m_failingMs >= kFailingReadsBudgetMs) {
        m_unreadAtEnd = int(std::distance(m_unread.lower_bound(m_first), m_unread.upper_bound(m_last)));
        if (kind == Kind::Sector && at >= m_first && at <= m_last && !unread(at))
            ++m_unreadAtEnd; // the sector in hand, still failing
        return endAs(End::GaveUp);
    }
    return step;
}

// Sector at is given up: silence from now on, unless it makes a damaged stretch.
DriveGate::Step DriveGate::giveUp(long at)
{
    m_unread.insert(at);
    m_tries.erase(at);
    if (at < m_first || at > m_last)
        return Step::Silence;
    const auto [from, to] = unreadRun(at);
    if (to - from + 1 > kDamagedRunSectors || (to == m_last && to - from + 1 >= kDamagedEndSectors))
        return damaged(from, to);
    return Step::Silence;
}

DriveGate::Step DriveGate::endAs(End end)
{
    m_end = end;
    return Step::Ended;
}

// The track fails for the sectors from..to (disc addresses, kept within the track).
DriveGate::Step DriveGate::damaged(long from, long to)
{
    m_damagedFrom = std::clamp(from, m_first, m_last);
    m_damagedTo = std::clamp(to, m_damagedFrom, m_last);
    return endAs(End::Damaged);
}

// The run of unreadable sectors around sector at, within the track.
std::pair<long, long> DriveGate::unreadRun(long at) const
{
    long from = at;
    long to = at;
    while (from > m_first && unread(from - 1))
        --from;
    while (to < m_last && unread(to + 1))
        ++to;
    return {from, to};
}

// Every read paranoia sends to the drive passes here. Once the read ended (a stop, the drive
// gone, the disc out, the track failed) none reaches the drive: "no medium" is the one answer on
// which paranoia gives up at once instead of retrying. A sector given up is answered as silence
// without the drive, and the read goes on behind it: told as a failed read, paranoia would fill
// the rest of the request with silence as well and retry the sector many times, each costing
// the drive seconds.
long gatedReadAudio(cdrom_drive_t* d, void* buffer, lsn_t begin, long sectors)
{
    DriveGate* gate = t_gate;
    if (!gate)
        return g_libReadAudio.load()(d, buffer, begin, sectors);
    // Paranoia may ask for a read without a buffer (to move the drive's head).
    std::vector<char> scratch;
    if (!buffer) {
        scratch.resize(size_t(std::max(sectors, 0L)) * CDIO_CD_FRAMESIZE_RAW);
        buffer = scratch.data();
    }
    auto* bytes = static_cast<char*>(buffer);
    long done = 0;
    while (done < sectors) {
        if (gate->ended()) {
            errno = ENOMEDIUM;
            return -1;
        }
        const long at = begin + done;
        char* into = bytes + done * CDIO_CD_FRAMESIZE_RAW;
        if (gate->unread(at)) {
            std::memset(into, 0, CDIO_CD_FRAMESIZE_RAW);
            ++done;
            continue;
        }
        // Up to the next sector given up; right behind one, a sector alone (in a scratched
        // stretch each further sector costs one failing read, not a request's and then its own).
        long count = 1;
        if (!gate->unread(at - 1))
            while (count < sectors - done && !gate->unread(at + count))
                ++count;
        done += gate->fill(into, at, count);
    }
    return sectors;
}

// libcdio's read of the drive.
class CdioReads : public CdDriveReads {
public:
    explicit CdioReads(CdIo_t* cdio) : m_cdio(cdio) {}
    bool read(void* buffer, long begin, long count) override
    {
        errno = 0;
        if (cdio_read_audio_sectors(m_cdio, buffer, static_cast<lsn_t>(begin), static_cast<uint32_t>(count)) ==
            DRIVER_OP_SUCCESS)
            return true;
        if (errno == 0)
            errno = EIO;
        return false;
    }

private:
    CdIo_t* m_cdio;
};

// Paranoia's reports go to the report of the sector being read (its callback takes no
// pointer of ours).
thread_local const CdSectorSource::Report* t_report = nullptr;

void onParanoia(long inpos, paranoia_cb_mode_t mode)
{
    if (t_report)
        (*t_report)(inpos, mode);
}

class ParanoiaSectors : public CdSectorSource {
public:
    explicit ParanoiaSectors(cdrom_paranoia_t* paranoia) : m_paranoia(paranoia) {}
    const int16_t* read(long, const Report& report) override
    {
        t_report = &report;
        const int16_t* samples = cdio_paranoia_read_limited(m_paranoia, onParanoia, 20);
        t_report = nullptr;
        return samples;
    }

private:
    cdrom_paranoia_t* m_paranoia;
};

class SndWavSink : public CdWavSink {
public:
    explicit SndWavSink(SNDFILE* wav) : m_wav(wav) {}
    ~SndWavSink() override { sf_close(m_wav); }
    bool write(const int16_t* samples) override
    {
        errno = 0;
        if (sf_writef_short(m_wav, samples, kFrames) == kFrames)
            return true;
        if (errno == 0)
            errno = EIO;
        return false;
    }

private:
    static constexpr sf_count_t kFrames = CDIO_CD_FRAMESIZE_RAW / 4;
    SNDFILE* m_wav;
};

// Everything one read needs; made on the window thread, then owned by the reader.
struct ReadJob {
    CdIo_t* cdio = nullptr;
    cdrom_drive_t* drive = nullptr;
    cdrom_paranoia_t* paranoia = nullptr;
    lsn_t first = 0;
    lsn_t last = 0;
    QString device;
    std::shared_ptr<CdSectorSource> sectors;
    std::unique_ptr<CdDriveReads> driveReads;
    std::unique_ptr<CdWavSink> wav;

    void close()
    {
        sectors.reset();
        driveReads.reset();
        wav.reset();
        if (paranoia)
            cdio_paranoia_free(paranoia);
        if (drive)
            cdio_cddap_close_no_free_cdio(drive);
        if (cdio)
            cdio_destroy(cdio);
        cdio = nullptr;
        drive = nullptr;
        paranoia = nullptr;
    }
};

std::atomic<int> g_readers{0}; // reader threads alive, of every control

} // namespace

CdReadSeam& ReadSeam()
{
    static auto& plain = *new CdReadSeam;
    return g_seam ? *g_seam : plain;
}

void setReadSeam(CdReadSeam* seam) { g_seam = seam; }

// What the control and its reader threads share; a stopped reader keeps it after the
// control is gone.
struct ACD::Shared {
    std::mutex m;
};

// One read. Its reader posts to the control only while it is not stopped (under Shared::m),
// so a stopped or deleted control hears nothing more of it.
struct ACD::Run {
    ACD* owner = nullptr;
    QString path;
    quint64 generation = 0;
    std::shared_ptr<CdSectorSource> sectors;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
};

ACD::ACD(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>()) {}

ACD::~ACD() { StopRead(); }

int16_t ACD::InitStatus() const
{
    initCdio();
    // Without a usable libcdio driver no real drive can be read.
    return CdDrives::driverAvailable() ? 0 : 1;
}

int16_t ACD::DriveCount() const { return static_cast<int16_t>(CdDrives::list().size()); }

QString ACD::DriveName(int16_t n) const
{
    const auto drives = CdDrives::list();
    if (n < 1 || n > static_cast<int>(drives.size()))
        return {};
    const CdDriveInfo& d = drives[static_cast<size_t>(n - 1)];
    return (d.vendor + QLatin1Char(' ') + d.model).trimmed();
}

int16_t ACD::SelectDrive(int16_t n)
{
    const auto drives = CdDrives::list();
    if (n < 1 || n > static_cast<int>(drives.size())) {
        m_device.clear();
        return -1;
    }
    m_device = drives[static_cast<size_t>(n - 1)].device;
    return 0;
}

int16_t ACD::ReadTrack(int16_t& track, const QString& path)
{
    if (m_run && !m_run->ended)
        return Busy;
    if (m_device.isEmpty())
        return NoDisc;
    // A drive that an earlier read used and that is gone now was unplugged between them.
    if (m_device == m_readDevice && deviceNodeGone(m_device))
        return DriveGone;
    if (!QFileInfo::exists(m_device))
        return NoDisc;
    initCdio();
    ReadJob job;
    job.cdio = cdio_open(QFile::encodeName(m_device).constData(), DRIVER_UNKNOWN);
    if (!job.cdio)
        return NoDisc;
    const track_t first = cdio_get_first_track_num(job.cdio);
    const track_t count = cdio_get_num_tracks(job.cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        job.close();
        return NoDisc;
    }
    if (track < first || track >= first + count) {
        job.close();
        return NoSuchTrack;
    }
    const auto t = static_cast<track_t>(track);
    if (cdio_get_track_format(job.cdio, t) != TRACK_FORMAT_AUDIO) {
        job.close();
        return DataTrack;
    }
    job.drive = cdio_cddap_identify_cdio(job.cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    // Drives deliver their samples little-endian here, and images hold them so. The byte
    // order is never guessed from the audio: a track starting in heavy clipping reads
    // smoother byte-swapped and would rip as noise (and the guess costs a seek per read).
    if (job.drive)
        job.drive->bigendianp = 0;
    if (!job.drive || cdio_cddap_open(job.drive) != 0) {
        job.close();
        return NoDisc;
    }
    job.drive->bigendianp = 0;
    job.first = cdio_cddap_track_firstsector(job.drive, t);
    job.last = cdio_cddap_track_lastsector(job.drive, t);
    if (job.first < 0 || job.last < job.first) {
        job.close();
        return NoSuchTrack;
    }
    job.paranoia = cdio_paranoia_init(job.drive);
    if (!job.paranoia) {
        job.close();
        return NoDisc;
    }
    cdio_paranoia_modeset(job.paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    cdio_paranoia_seek(job.paranoia, job.first, SEEK_SET);

    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* wav = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!wav) {
        job.close();
        return CannotWrite;
    }
    // Paranoia's reads of the drive go through the gate from here on.
    if (job.drive->read_audio != gatedReadAudio) {
        g_libReadAudio = job.drive->read_audio;
        job.drive->read_audio = gatedReadAudio;
    }
    job.device = m_device;
    CdReadSeam& seam = ReadSeam();
    job.wav = seam.wavSink(std::make_unique<SndWavSink>(wav));
    job.driveReads = seam.driveReads(std::make_unique<CdioReads>(job.cdio), m_device, job.first);
    job.sectors = seam.sectors(std::make_unique<ParanoiaSectors>(job.paranoia), m_device, job.first);

    m_failed = false;
    m_gone = false;
    m_discOut = false;
    m_damaged = false;
    m_gaveUp = false;
    m_inexact = 0;
    m_readDevice = m_device;
    m_run = std::make_shared<Run>();
    m_run->owner = this;
    m_run->path = path;
    m_run->generation = ++m_generation;
    m_run->sectors = job.sectors;
    ++g_readers;
    std::thread(worker, m_shared, m_run, new ReadJob(std::move(job))).detach();
    return Started;
}

void ACD::worker(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run, void* jobPtr)
{
    std::unique_ptr<ReadJob> job(static_cast<ReadJob*>(jobPtr));
    const long total = job->last - job->first + 1;
    const quint64 generation = run->generation;
    ACD* owner = run->owner;
    DriveGate gate(job->driveReads.get(), &run->stop, job->device, job->first, job->last);
    t_gate = &gate;
    // The sectors that came back inexact, each once: those read with a skip or a repair
    // reported, and those the drive never gave (one skip of paranoia's may cover many
    // sectors, and it names no useful position then).
    int inexact = 0;
    bool failed = false;
    bool noRoom = false;
    int32_t shown = -1;
    for (long i = 0; i < total && !run->stop; ++i) {
        bool skipped = false;
        const CdSectorSource::Report report = [&](long, int mode) {
            if (mode == PARANOIA_CB_SKIP || mode == PARANOIA_CB_REPAIR)
                skipped = true;
        };
        const int16_t* samples = job->sectors->read(i, report);
        if (run->stop)
            break;
        inexact += skipped || gate.unread(job->first + i) ? 1 : 0;
        // The drive gone, the disc out, a damaged stretch, the drive's time spent: paranoia
        // would fill the rest of the track with silence.
        if (gate.end() != DriveGate::End::None || !samples) {
            failed = true;
            break;
        }
        if (!job->wav->write(samples)) {
            failed = true;
            noRoom = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
            break;
        }
        const auto position = static_cast<int32_t>((i + 1) * 1000 / total);
        if (position != shown) {
            shown = position;
            std::lock_guard lk(shared->m);
            if (!run->stop)
                QMetaObject::invokeMethod(
                    owner,
                    [owner, position, generation] {
                        if (generation == owner->m_generation)
                            emit owner->ActPosition(position);
                    },
                    Qt::QueuedConnection);
        }
    }
    t_gate = nullptr;
    job->close();
    {
        std::lock_guard lk(shared->m);
        run->ended = true;
        // A stopped read's file went with the stop (a new read may use its name by now).
        if (!run->stop) {
            if (failed)
                QFile::remove(run->path); // a failed read leaves no partial file behind
            QMetaObject::invokeMethod(
                owner,
                [owner, failed, noRoom, end = gate.end(), inexact, generation,
                 damagedFrom = gate.damagedFrom() - job->first, damagedTo = gate.damagedTo() - job->first,
                 unreadAtEnd = gate.unreadAtEnd(), failingMs = gate.failingMs()] {
                    if (generation != owner->m_generation)
                        return;
                    owner->m_failed = failed;
                    owner->m_noRoom = noRoom;
                    owner->m_gone = end == DriveGate::End::Gone;
                    owner->m_discOut = end == DriveGate::End::DiscOut;
                    owner->m_damaged = end == DriveGate::End::Damaged;
                    owner->m_damagedFrom = damagedFrom;
                    owner->m_damagedTo = damagedTo;
                    owner->m_gaveUp = end == DriveGate::End::GaveUp;
                    owner->m_unreadAtEnd = unreadAtEnd;
                    owner->m_failingMs = failingMs;
                    owner->m_inexact = inexact;
                    emit owner->ReadComplete();
                },
                Qt::QueuedConnection);
        }
    }
    --g_readers;
}

void ACD::StopRead()
{
    ++m_generation; // drops every signal of the read still in the queue
    const std::shared_ptr<Run> run = std::exchange(m_run, nullptr);
    if (!run)
        return;
    bool ended = false;
    {
        std::lock_guard lk(m_shared->m);
        ended = run->ended;
        run->stop = true;
    }
    if (run->sectors)
        run->sectors->stop();
    Clocks().wakeSleepers(); // a reader waiting to look for its drive again
    // The reader may be inside a read that the drive retries: it is not waited for. No
    // further read goes to the drive; its file goes now, and it writes on into nothing
    // until it notices the stop.
    if (!ended)
        QFile::remove(run->path);
}

bool ACD::ReaderRunning() { return g_readers > 0; }

void ACD::LockTray(bool lock)
{
    m_trayLock.reset();
    if (lock && !m_device.isEmpty())
        m_trayLock = DriveIo().lockTray(m_device);
}

QString ACD::DamagedStretch() const
{
    if (!ReadFailedForDamage())
        return {};
    // Whole seconds within the track, as its length is listed.
    const auto at = [](long sector) {
        const long seconds = sector / 75;
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    };
    return at(m_damagedFrom) + QStringLiteral(" to ") + at(m_damagedTo + 1);
}

QString ACD::inexactText(int sectors)
{
    return sectors == 1 ? QStringLiteral("1 sector could not be read exactly")
                        : QStringLiteral("%1 sectors could not be read exactly").arg(sectors);
}
