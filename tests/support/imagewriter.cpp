/*
 * Turns a burn into a disc image on disk and acts out drive faults, so tests can burn without
 * hardware. setInjected stores the image writer setups under a mutex and registers a writer maker
 * once; that maker reads the current list on every call and builds an ImageCdWriter for the setup
 * whose cue path matches the device. The writer's write() checks the disc and capacity, streams
 * each WAV track in chunks into NAME.bin with progress reports and optional real-time pacing, and
 * writes NAME.cue only after fixation. UseImageWriter registers the cue path as a drive image
 * before the writer and only then initialises ACDWRITE, so both lists agree.
 */
#include "imagewriter.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <mutex>

#include "controls/acdwrite.h"
#include "controls/wavpcmreader.h"
#include "platform/cddrives.h"
#include "platform/services.h"
#include "testdrives.h"

namespace {
// Guards g_specs, which setInjected replaces and the maker reads through injected().
std::mutex g_mutex;
std::vector<ImageWriterSetup> g_specs;

// Sectors copied between progress reports: a third of a second of audio at 1x.
constexpr qint64 kChunkSectors = 25;

// At 75 sectors a second, sector 4577 gives 01:01:02 (4577 / 75 = 61 s rest 2, and 61 s is 1 min 1
// s).
QString msf(qint64 sector)
{
    const qint64 frames = sector % kCdSectorsPerSecond;
    const qint64 seconds = (sector / kCdSectorsPerSecond) % 60;
    const qint64 minutes = sector / (kCdSectorsPerSecond * 60);
    return QStringLiteral("%1:%2:%3")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(frames, 2, 10, QLatin1Char('0'));
}
} // namespace

void ImageWriters::setInjected(const std::vector<ImageWriterSetup>& specs)
{
    {
        std::lock_guard lk(g_mutex);
        g_specs = specs;
    }
    // The maker is registered only once, but it calls injected() each time it runs, so a later
    // setInjected changes which writers it makes; with an empty list it returns nullptr for every
    // device.
    static std::once_flag once;
    std::call_once(once, [] {
        setImageWriterMaker([](const CdDriveInfo& image) -> CdWriterPtr {
            // injected() returns a copy, so the lock is not held while a writer is built; with
            // duplicate cue paths the first setup wins.
            for (const ImageWriterSetup& s : injected()) {
                if (s.cuePath != image.device)
                    continue;
                QString name = s.name;
                // trimmed() drops the joining space when vendor or model is empty.
                if (name.isEmpty())
                    name = (image.vendor + QLatin1Char(' ') + image.model).trimmed();
                return std::make_shared<ImageCdWriter>(s, name);
            }
            return nullptr;
        });
    });
}

std::vector<ImageWriterSetup> ImageWriters::injected()
{
    std::lock_guard lk(g_mutex);
    return g_specs;
}

// Each track's INDEX 01 is the sum of the sector counts before it: {150, 300} gives track 01 at
// 00:00:00 and track 02 at 00:02:00. An empty list yields only the FILE line.
QString cueSheetText(const QString& binName, const std::vector<qint64>& trackSectors)
{
    QString cue = QStringLiteral("FILE \"%1\" BINARY\r\n").arg(binName);
    qint64 start = 0;
    for (size_t i = 0; i < trackSectors.size(); ++i) {
        cue += QStringLiteral("  TRACK %1 AUDIO\r\n").arg(static_cast<int>(i + 1), 2, 10, QLatin1Char('0'));
        cue += QStringLiteral("    INDEX 01 %1\r\n").arg(msf(start));
        start += trackSectors[i];
    }
    return cue;
}

ImageCdWriter::ImageCdWriter(ImageWriterSetup layout, QString name) : m_setup(std::move(layout)), m_name(std::move(name)) {}

QString ImageCdWriter::binPath() const
{
    const QFileInfo fi(m_setup.cuePath);
    // completeBaseName() keeps every part before the last dot, so "a.b.cue" pairs with "a.b.bin"
    // in the same folder.
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".bin");
}

int ImageCdWriter::checkDisc()
{
    // The configured faults are checked before the files, so NoDisc wins even when an image
    // exists.
    if (m_setup.fault == ImageWriterSetup::NoDisc)
        return DiscNone;
    // An image that already exists is a used disc: it is never written over.
    if (m_setup.fault == ImageWriterSetup::DiscNotBlank || QFileInfo::exists(m_setup.cuePath) ||
        QFileInfo::exists(binPath()))
        return DiscNotBlank;
    return DiscBlank;
}

BurnOutcome ImageCdWriter::write(const BurnJob& job, BurnReporter& report)
{
    // The default branch covers DiscNotBlank and any other value checkDisc might return.
    switch (checkDisc()) {
    case DiscBlank:
        break;
    case DiscNone:
        report.info(BurnText::noDisc());
        return BurnOutcome::failed(BurnOutcome::NoDisc, BurnText::noDisc());
    default:
        report.info(BurnText::notBlank());
        return BurnOutcome::failed(BurnOutcome::DiscNotBlank, BurnText::notBlank());
    }
    // The capacity check comes before any file is opened, so a job that is too long leaves nothing
    // to discard.
    const qint64 need = job.totalSectors();
    if (need > m_setup.capacitySectors) {
        const QString why = BurnText::tooLong(need, m_setup.capacitySectors);
        report.info(why);
        return BurnOutcome::failed(BurnOutcome::TooLong, why);
    }

    QFile bin(binPath());
    const bool real = !job.simulate;
    // Whatever ends the write early takes the partial image away again.
    const auto discard = [&] {
        if (!real)
            return;
        bin.close();
        QFile::remove(binPath());
        QFile::remove(m_setup.cuePath);
    };
    const auto fail = [&](BurnOutcome::Reason r, const QString& why) {
        discard();
        report.info(why);
        return BurnOutcome::failed(r, why);
    };
    // NewOnly makes the open fail if the bin file has appeared since checkDisc.
    if (real && !bin.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(BurnOutcome::WriteError, BurnText::writeError(0));

    report.info(job.simulate ? QStringLiteral("Simulating Write") : QStringLiteral("Writing Tracks"));
    // A speed below 1 counts as 1x; rate is in sectors per second.
    const qint64 rate = kCdSectorsPerSecond * std::max(job.speed, 1);
    const qint64 startMs = Clocks().monotonicMs();
    qint64 done = 0; // sectors written so far, over all tracks
    QByteArray buf;
    std::vector<qint64> trackSectors;
    for (size_t i = 0; i < job.tracks.size(); ++i) {
        const BurnTrack& track = job.tracks[i];
        report.actTrack(static_cast<int>(i + 1));
        report.trackPercent(0);
        WavPcmReader wav;
        QString why;
        if (!wav.open(track.path, &why))
            return fail(BurnOutcome::BadTrack, why);
        const qint64 sectors = track.sectors();
        trackSectors.push_back(sectors);
        qint64 written = 0;
        while (written < sectors) {
            if (report.abortRequested()) {
                discard();
                return BurnOutcome::aborted();
            }
            // Chunks never cross a track's end: a 60-sector track goes out as 25, 25 and 10
            // sectors.
            const qint64 n = std::min(kChunkSectors, sectors - written);
            // The buffer is zeroed before each read, so bytes the reader does not fill go out as
            // silence.
            buf.fill('\0', n * kCdSectorBytes);
            if (wav.read(buf.data(), n * kCdFramesPerSector) < 0)
                return fail(BurnOutcome::BadTrack, BurnText::badTrack(track.path));
            // errorSector counts over the whole image, not per track. With errorSector 30, done 25
            // and n 25, good is 5: five sectors are written, then the write fails.
            if (m_setup.fault == ImageWriterSetup::WriteErrorAt && m_setup.errorSector < done + n) {
                // The sectors before the bad one reach the disc, then the write fails.
                const qint64 good = std::max<qint64>(0, m_setup.errorSector - done);
                if (real)
                    bin.write(buf.constData(), good * kCdSectorBytes);
                return fail(BurnOutcome::WriteError, BurnText::writeError(m_setup.errorSector));
            }
            if (real && bin.write(buf) != buf.size())
                return fail(BurnOutcome::WriteError, BurnText::writeError(done));
            written += n;
            done += n;
            // A track of zero sectors never enters this loop, so this cannot divide by zero.
            report.trackPercent(static_cast<int>(written * 100 / sectors));
            if (m_setup.realTime)
                Clocks().sleepUntilMs(startMs + done * 1000 / rate);
        }
    }

    // Finalising: the table of contents is written and the write can no longer be stopped.
    if (!report.fixating()) {
        discard();
        return BurnOutcome::aborted();
    }
    if (real) {
        // The flush result is checked here because close() reports no error.
        if (!bin.flush())
            return fail(BurnOutcome::WriteError, BurnText::writeError(done));
        bin.close();
        // QSaveFile writes to a temporary file and renames it on commit, so the cue appears only
        // when complete; its existence then makes checkDisc report a used disc.
        QSaveFile cue(m_setup.cuePath);
        // The cue refers to the bin by file name only, relative to the cue's folder.
        const QByteArray text = cueSheetText(QFileInfo(bin.fileName()).fileName(), trackSectors).toUtf8();
        if (!cue.open(QIODevice::WriteOnly) || cue.write(text) != text.size() || !cue.commit())
            return fail(BurnOutcome::WriteError, BurnText::writeError(done));
    }
    return job.simulate ? BurnOutcome::testRunDone() : BurnOutcome::written();
}

bool UseImageWriter(ACDWRITE& writer, const ImageWriterSetup& setup)
{
    // The cue path is registered as a drive image before the writer list is set and before
    // InitWriter runs, so the writer finds its drive.
    TestCdDrives::setInjectedImages({setup.cuePath});
    ImageWriters::setInjected({setup});
    if (writer.InitWriter() != 0)
        return false;
    writer.SelectWriter(0);
    writer.SetDriver(writer.WriterDriver());
    return true;
}
