#include "controls/acd.h"

#include "controls/acdsectors.h"
#include "controls/drivegate.h"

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

thread_local DriveGate* t_gate = nullptr;

// Every read paranoia sends to the drive passes here. Once the read ended (a stop, the drive
// gone, the disc out, the track failed) none reaches the drive: "no medium" is the one answer on
// which paranoia gives up at once instead of retrying. A sector given up is answered with its
// mark (never silence, which paranoia's overlap would match anywhere) without the drive, and the read goes on behind it: told as a failed read, paranoia would fill
// the rest of the request with silence as well and retry the sector many times, each costing
// the drive seconds. A read without a buffer (paranoia emptying the drive's cache) goes to the
// drive as it is.
long gatedReadAudio(cdrom_drive_t* d, void* buffer, lsn_t begin, long sectors)
{
    DriveGate* gate = t_gate;
    if (!gate)
        return g_libReadAudio.load()(d, buffer, begin, sectors);
    auto* bytes = static_cast<char*>(buffer);
    long done = 0;
    while (done < sectors) {
        if (gate->ended()) {
            errno = ENOMEDIUM;
            return -1;
        }
        const long at = begin + done;
        char* into = bytes ? bytes + done * CDIO_CD_FRAMESIZE_RAW : nullptr;
        if (gate->unread(at)) {
            if (into)
                gateMarkUnread(into, at);
            ++done;
            continue;
        }
        // Up to the next sector given up; right behind one, a sector alone (in a scratched
        // stretch each further sector costs one failing read, not a request's and then its own).
        long count = 1;
        if (!gate->unread(at - 1))
            while (count < sectors - done && !gate->unread(at + count))
                ++count;
        if (into) {
            done += gate->fill(into, at, count);
        } else if (gate->flush(at, count)) {
            done += count;
        } else {
            if (errno == 0)
                errno = EIO;
            return -1;
        }
    }
    return sectors;
}

// libcdio's read of the drive.
class CdioReads : public CdDriveReads {
public:
    explicit CdioReads(CdIo_t* cdio) : m_cdio(cdio) {}
    bool read(void* buffer, long begin, long count) override
    {
        // A read only to move the drive's head still needs a buffer of libcdio's.
        std::vector<char> scratch;
        if (!buffer) {
            scratch.resize(size_t(std::max(count, 0L)) * CDIO_CD_FRAMESIZE_RAW);
            buffer = scratch.data();
        }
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
    GatePlace place;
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
    // The gate reads a sector out of the drive's cache, as paranoia models it, to see whether the
    // drive reads at all.
    job.place = {job.first, job.last, cdio_cddap_disc_firstsector(job.drive), cdio_cddap_disc_lastsector(job.drive),
                 cdio_paranoia_cachemodel_size(job.paranoia, -1)};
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
    DriveGate gate(job->driveReads.get(), &run->stop, job->device, job->place);
    t_gate = &gate;
    // The sectors that came back inexact, each once: those read with a skip or a repair
    // reported, and those the drive never gave (one skip of paranoia's may cover many
    // sectors, and it names no useful position then).
    int inexact = 0;
    bool failed = false;
    bool noRoom = false;
    int32_t shown = -1;
    const std::vector<int16_t> silence(CDIO_CD_FRAMESIZE_RAW / 2, 0);
    std::vector<int16_t> mark(CDIO_CD_FRAMESIZE_RAW / 2);
    for (long i = 0; i < total && !run->stop; ++i) {
        bool skipped = false;
        const CdSectorSource::Report report = [&](long, int mode) {
            if (mode == PARANOIA_CB_SKIP || mode == PARANOIA_CB_REPAIR)
                skipped = true;
        };
        const int16_t* samples = job->sectors->read(i, report);
        if (run->stop)
            break;
        // A sector given up reached paranoia as its mark: where paranoia gives the mark back, the
        // file holds silence and the sector is counted; where it gives the sector's sound (read
        // earlier, before its reads failed), that is kept.
        bool unread = false;
        if (samples && gate.unread(job->first + i)) {
            gateMarkUnread(reinterpret_cast<char*>(mark.data()), job->first + i);
            long same = 0;
            for (size_t k = 0; k < mark.size(); ++k)
                same += samples[k] == mark[k] ? 1 : 0;
            unread = same * 2 > long(mark.size());
            if (unread)
                samples = silence.data();
        }
        inexact += skipped || unread ? 1 : 0;
        // The drive gone, the disc out, a damaged stretch, the drive's time spent: paranoia
        // would fill the rest of the track with silence.
        if (gate.end() != GateEnd::None || !samples) {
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
                 endFrom = gate.endFrom() - job->first, endTo = gate.endTo() - job->first,
                 unreadAtEnd = gate.unreadAtEnd(), failingMs = gate.failingMs()] {
                    if (generation != owner->m_generation)
                        return;
                    owner->m_failed = failed;
                    owner->m_noRoom = noRoom;
                    owner->m_gone = end == GateEnd::Gone;
                    owner->m_discOut = end == GateEnd::DiscOut;
                    owner->m_damaged = end == GateEnd::Damaged;
                    owner->m_stretchFrom = endFrom;
                    owner->m_stretchTo = endTo;
                    owner->m_gaveUp = end == GateEnd::GaveUp;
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

QString ACD::DamagedStretch() const { return ReadFailedForDamage() ? stretchText() : QString(); }

QString ACD::UnreadStretch() const { return ReadFailedForTime() ? stretchText() : QString(); }

QString ACD::stretchText() const
{
    // Whole seconds within the track, as its length is listed; a second at least.
    const auto at = [](long sector) {
        const long seconds = sector / 75;
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    };
    return at(m_stretchFrom) + QStringLiteral(" to ") + at(std::max(m_stretchTo + 1, m_stretchFrom + 75));
}

QString ACD::inexactText(int sectors)
{
    return sectors == 1 ? QStringLiteral("1 sector could not be read exactly")
                        : QStringLiteral("%1 sectors could not be read exactly").arg(sectors);
}
