#include "controls/mp3play.h"
#include "platform/pathbytes.h"

#include "controls/audiosink.h"
#include "controls/mp3stream.h"
#include "controls/cdpcmdecoder.h"
#include "controls/mp3listcache.h"
#include "controls/wavfileout.h"
#include "platform/errors.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <deque>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <taglib/apetag.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

namespace {

constexpr int kOutRate = CdPcmDecoder::kRate;
constexpr int kOutChannels = CdPcmDecoder::kChannels;
constexpr int kDecodeFrameStep = 20; // ActFrame every so many frames while decoding
constexpr int kPlayEventMs = 200;    // ActFrame at most so often while playing (the window shows seconds)
constexpr size_t kPlayBlockBytes = 4 * 4608; // about 100 ms of audio per write to the output

// Writes a WAV file on a thread of its own, so that the disk write overlaps decoding.
// Blocks go round between a pool of free buffers and a queue of full ones.
class WavWriter {
public:
    ~WavWriter() { close(); }
    bool open(const QString& path, size_t blockItems)
    {
        m_file = openWavFileOut(path);
        if (!m_file)
            return false;
        for (int i = 0; i < 3; ++i)
            m_free.emplace_back(blockItems);
        m_thread = std::thread([this] { loop(); });
        return true;
    }
    // A free block to decode into; empty when writing failed.
    std::vector<short> take()
    {
        std::unique_lock lk(m_mutex);
        m_cv.wait(lk, [&] { return !m_free.empty() || m_failed; });
        if (m_failed)
            return {};
        std::vector<short> b = std::move(m_free.back());
        m_free.pop_back();
        return b;
    }
    void submit(std::vector<short>&& block, size_t items)
    {
        {
            std::lock_guard lk(m_mutex);
            m_full.push_back({std::move(block), items});
        }
        m_cv.notify_all();
    }
    // Writes what is queued and closes the file; false when a write failed.
    bool close()
    {
        if (!m_file)
            return !m_failed;
        {
            std::lock_guard lk(m_mutex);
            m_closing = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        m_file.reset();
        return !m_failed;
    }
    bool failed()
    {
        std::lock_guard lk(m_mutex);
        return m_failed;
    }
    // Whether the WAV refused a block for holding all its header can tell.
    bool full()
    {
        std::lock_guard lk(m_mutex);
        return m_atLimit;
    }

private:
    struct Full {
        std::vector<short> block;
        size_t items;
    };
    void loop()
    {
        std::unique_lock lk(m_mutex);
        for (;;) {
            m_cv.wait(lk, [&] { return !m_full.empty() || m_closing; });
            if (m_full.empty())
                return;
            Full f = std::move(m_full.front());
            m_full.pop_front();
            lk.unlock();
            const bool ok = !m_failed && m_file->write(f.block.data(), qint64(f.items));

            lk.lock();
            if (!ok && !m_failed) {
                m_failed = true;
                m_atLimit = m_file->full();
            }
            m_free.push_back(std::move(f.block));
            m_cv.notify_all();
        }
    }
    std::unique_ptr<WavFileOut> m_file;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::vector<short>> m_free;
    std::deque<Full> m_full;
    bool m_closing = false;
    bool m_failed = false;
    bool m_atLimit = false;
};

TagLib::String toTag(const QString& s) { return TagLib::String(s.toStdString(), TagLib::String::UTF8); }

// The junk among gaps (zeros are padding), where and how many bytes: the first few, then the rest
// summed.
QString junkText(const std::vector<MpegGap>& gaps)
{
    constexpr int kMostTold = 8;
    QStringList told;
    qint64 restBytes = 0, rest = 0;
    for (const MpegGap& g : gaps) {
        if (g.zeros)
            continue;
        if (told.size() < kMostTold) {
            told << QStringLiteral("%1 bytes at byte %2").arg(QString::number(g.bytes), QString::number(g.at));
        } else {
            restBytes += g.bytes;
            ++rest;
        }
    }
    if (rest > 0)
        told << QStringLiteral("%1 more stretches of %2 bytes").arg(QString::number(rest), QString::number(restBytes));
    return told.join(QStringLiteral("; "));
}

} // namespace

// One play or decode: what the worker needs, shared with the window thread.
struct Mp3Play::Run {
    quint64 id = 0;
    QString path;
    QString output;  // "" = play
    int nativeRate = 0;
    int32_t frames = 0;
    bool framesEstimated = false; // counted exactly once the sound started
    Mp3FileFacts facts;           // what Open read of the file
    Mp3FileStamp stamp;           // and what the file was then
    double usPerFrame = 0;
    AudioSink* sink = nullptr;
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable cv;
    bool paused = false; // decoding only; playing pauses the output
    std::atomic<bool> writeFailed{false}; // the WAV could not be made or written whole
    std::atomic<bool> wavFull{false};     // ... because it held all a WAV's header can tell
    std::atomic<bool> undecodable{false}; // the decoder gave no sound of the stream
    std::atomic<qint64> damagedAtMs{-1};  // the sound given before the stream ended as damaged
    QString junk;                         // what the decode passed over (JunkPassedOver)
};

Mp3Play::Mp3Play(QObject* parent) : QObject(parent)
{
    m_positionTimer.setInterval(kPlayEventMs);
    connect(&m_positionTimer, &QTimer::timeout, this, &Mp3Play::onPositionTick);
}

Mp3Play::~Mp3Play() { halt(); }

void Mp3Play::resetInfo()
{
    m_open = false;
    m_path.clear();
    m_output.clear();
    m_nativeRate = 0;
    m_msPerFrame = 0;
    m_spf = 0;
    m_frames = 0;
    m_framesEstimated = false;
    m_facts = {};
    m_stamp = {};
    m_bitRate = 0;
    m_lengthMs = 0;
    m_hasTag = false;
    m_tagArtist.clear();
    m_tagAlbum.clear();
    m_tagComment.clear();
    m_tagGenre = 255;
    m_audioBytes = 0;
}

int16_t Mp3Play::Open(const QString& file, const QString& output)
{
    Close();
    m_writeFailed = false;
    m_wavFull = false;
    m_undecodable = false;
    m_damagedAtMs = -1;
    m_junk.clear();
    m_setTitle.reset();
    m_setArtist.reset();
    m_setAlbum.reset();
    m_setComment.reset();
    m_setGenre.reset();

    struct stat st {};
    if (::stat(EncodePath(file).constData(), &st) != 0)
        return 1;
    const Mp3FileFacts f = ReadMp3FileFacts(file, &st);
    if (f.result != 0)
        return f.result;
    m_facts = f;
    m_stamp = Mp3FileStamp::of(st);
    m_open = true;
    m_path = file;
    m_output = output;
    m_lastOpened = file;
    m_nativeRate = f.nativeRate;
    m_msPerFrame = static_cast<float>(f.spf * 1000.0 / f.nativeRate);
    m_spf = f.spf;
    m_framesEstimated = f.framesEstimated;
    m_frames = f.frames;
    m_lengthMs = f.lengthMs;
    m_audioBytes = f.audioBytes;
    m_bitRate = f.bitRate;
    m_hasTag = f.hasTag;
    m_tagArtist = f.artist;
    m_tagAlbum = f.album;
    m_tagComment = f.comment;
    m_tagGenre = f.genre;
    return 0;
}

void Mp3Play::Play()
{
    if (!m_open)
        return;
    halt();
    m_paused = false;
    m_writeFailed = false;
    m_wavFull = false;
    m_undecodable = false;
    m_damagedAtMs = -1;
    m_junk.clear();
    auto run = std::make_shared<Run>();
    run->id = ++m_runId;
    run->path = m_path;
    run->output = m_output;
    run->nativeRate = m_nativeRate;
    run->frames = m_frames;
    run->framesEstimated = m_framesEstimated;
    run->facts = m_facts;
    run->stamp = m_stamp;
    run->usPerFrame = m_msPerFrame * 1000.0;
    if (m_output.isEmpty()) {
        m_sink = makeAudioSink();
        if (m_sink)
            m_sink->setReachListener([this, id = run->id](SoundReach reach) {
                QMetaObject::invokeMethod(this, [this, id, reach] { onReach(id, reach); }, Qt::QueuedConnection);
            });
        if (!m_sink || !m_sink->start(kOutRate, kOutChannels)) {
            m_sink = makeNullAudioSink();
            m_sink->start(kOutRate, kOutChannels);
        }
        run->sink = m_sink.get();
    }
    m_run = run;
    m_runActive = true;
    m_lastFrame = 0;
    m_reach = SoundReach::Unknown;
    if (m_sink)
        m_positionTimer.start();
    m_worker = std::thread(&Mp3Play::work, this, run);
}

void Mp3Play::Pause()
{
    if (!m_runActive || !m_run)
        return;
    m_paused = !m_paused;
    {
        std::lock_guard lk(m_run->mutex);
        m_run->paused = m_paused;
    }
    m_run->cv.notify_all();
    if (m_sink)
        m_sink->pause(m_paused);
}

// Ends the current run, if any, without an event.
void Mp3Play::halt()
{
    if (m_run) {
        m_run->cancel = true;
        {
            std::lock_guard lk(m_run->mutex);
        }
        m_run->cv.notify_all();
    }
    m_positionTimer.stop();
    if (m_sink)
        m_sink->stop();
    if (m_worker.joinable())
        m_worker.join();
    m_sink.reset();
    m_run.reset();
    if (m_runActive)
        ++m_runId; // drops the stopped run's queued events
    m_runActive = false;
    m_paused = false;
}

void Mp3Play::Stop()
{
    if (!m_open)
        return;
    halt();
    QMetaObject::invokeMethod(this, [this] { emit ThreadEnded(); }, Qt::QueuedConnection);
}

void Mp3Play::Close()
{
    halt();
    resetInfo();
}

void Mp3Play::SetVolume(int16_t left, int16_t right)
{
    m_gainLeft = std::clamp(left, int16_t(0), int16_t(1000)) / 1000.0;
    m_gainRight = std::clamp(right, int16_t(0), int16_t(1000)) / 1000.0;
}

QString Mp3Play::GenreName(int16_t genre) const { return Mp3GenreName(genre); }

qint64 Mp3Play::CdFrames() const { return m_open ? CdPcmDecoder::cdFramesOf(m_frames, m_spf, m_nativeRate) : 0; }

void Mp3Play::WriteTag()
{
    if (m_lastOpened.isEmpty())
        throw AppError(Err::BadFileName, QStringLiteral("No MP3 file was opened for the tag"), QStringLiteral("Mp3Play"));
    TagLib::MPEG::File f(EncodePath(m_lastOpened).constData(), false);
    if (!f.isValid() || f.readOnly())
        throw AppError(Err::PathFileAccess, QStringLiteral("Cannot write the tag of ") + m_lastOpened,
                       QStringLiteral("Mp3Play"));
    TagLib::ID3v2::Tag* v2 = f.ID3v2Tag(true);
    TagLib::ID3v1::Tag* v1 = f.ID3v1Tag(true);
    // Fields not set keep what the file had; both tags start from the merged view so they agree.
    const TagLib::String title = m_setTitle ? toTag(*m_setTitle) : f.tag()->title();
    const TagLib::String artist = m_setArtist ? toTag(*m_setArtist) : f.tag()->artist();
    const TagLib::String album = m_setAlbum ? toTag(*m_setAlbum) : f.tag()->album();
    const TagLib::String comment = m_setComment ? toTag(*m_setComment) : f.tag()->comment();
    unsigned genre = v1->genreNumber();
    if (genre == 255)
        genre = static_cast<unsigned>(uint8_t(Mp3GenreOf({v2, f.APETag(false)})));
    if (m_setGenre)
        genre = *m_setGenre;
    for (TagLib::Tag* t : {static_cast<TagLib::Tag*>(v2), static_cast<TagLib::Tag*>(v1)}) {
        t->setTitle(title);
        t->setArtist(artist);
        t->setAlbum(album);
        t->setComment(comment);
    }
    v1->setGenreNumber(genre);
    const TagLib::String name = TagLib::ID3v1::genre(static_cast<int>(genre));
    if (!name.isEmpty())
        v2->setGenre(name);
    else if (genre == 255)
        v2->setGenre(TagLib::String());
    else // a number without a name: the ID3v2.3 numeric form
        v2->setGenre(toTag(QStringLiteral("(%1)").arg(genre)));
    if (!f.save(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                TagLib::File::DoNotDuplicate))
        throw AppError(Err::PathFileAccess, QStringLiteral("Cannot write the tag of ") + m_lastOpened,
                       QStringLiteral("Mp3Play"));
}

void Mp3Play::onFrame(quint64 runId, int32_t frame)
{
    if (runId == m_runId && m_runActive && frame > m_lastFrame) {
        m_lastFrame = frame;
        emit ActFrame(frame);
    }
}

void Mp3Play::onPositionTick()
{
    if (!m_runActive || !m_sink || m_msPerFrame <= 0)
        return;
    onFrame(m_runId, static_cast<int32_t>(m_sink->playedUs() / (m_msPerFrame * 1000.0)));
}

void Mp3Play::onReach(quint64 runId, SoundReach reach)
{
    if (runId != m_runId || !m_runActive || reach == m_reach)
        return;
    m_reach = reach;
    TellSoundReach(reach, QStringLiteral("Mp3Play"));
    emit SilentOutput(reach == SoundReach::Silent);
}

void Mp3Play::onFrameCount(quint64 runId, int32_t frames, int32_t lengthMs)
{
    if (runId != m_runId || !m_runActive || !m_open)
        return;
    m_frames = frames;
    m_framesEstimated = false;
    m_lengthMs = lengthMs;
}

void Mp3Play::onFinished(quint64 runId)
{
    if (runId != m_runId || !m_runActive)
        return;
    m_positionTimer.stop();
    if (m_worker.joinable())
        m_worker.join();
    m_writeFailed = m_run && m_run->writeFailed;
    m_wavFull = m_run && m_run->wavFull;
    m_undecodable = m_run && m_run->undecodable;
    m_damagedAtMs = m_run ? m_run->damagedAtMs.load() : -1;
    m_junk = m_run ? m_run->junk : QString();
    m_sink.reset();
    m_run.reset();
    m_runActive = false;
    m_paused = false;
    emit ThreadEnded();
}

// On a thread of the run, once its sound started: the exact frame count of a stream whose count
// was reckoned, for the run and (queued) for the control. The listings keep the count of a
// stream they could only reckon under what the file was when Open read it: a file changed since
// is not that file, and is read again.
void Mp3Play::countFrames(Mp3Play* self, Run& run)
{
    const Mp3FileFacts counted = CountedMp3FileFacts(run.path, run.facts, &run.cancel);
    if (counted.result != 0)
        return;
    if (run.facts.walkReckoned)
        Mp3ListCache::instance().keepCounted(run.path, run.stamp, counted);
    if (counted.frames == run.frames)
        return;
    run.frames = counted.frames;
    QMetaObject::invokeMethod(
        self, [self, id = run.id, frames = counted.frames, ms = counted.lengthMs] { self->onFrameCount(id, frames, ms); },
        Qt::QueuedConnection);
}

// The worker: decodes the file and feeds the audio output or the WAV file.
void Mp3Play::work(Mp3Play* self, std::shared_ptr<Run> run)
{
    const quint64 id = run->id;
    auto postFrame = [self, id](int32_t frame) {
        QMetaObject::invokeMethod(self, [self, id, frame] { self->onFrame(id, frame); }, Qt::QueuedConnection);
    };
    auto finish = [self, id] {
        QMetaObject::invokeMethod(self, [self, id] { self->onFinished(id); }, Qt::QueuedConnection);
    };

    // Always 44,100 Hz 16-bit stereo: what the WAV must hold and what every device plays.
    CdPcmDecoder dec;
    if (!dec.open(run->path, &run->cancel, &run->facts.place)) {
        run->undecodable = !run->cancel;
        finish();
        return;
    }

    // A count reckoned from the size is made exact beside the run, once its sound started.
    std::thread counter;
    const auto startCounting = [&] {
        if (run->framesEstimated && !counter.joinable())
            counter = std::thread([self, &run] { countFrames(self, *run); });
    };

    const bool decoding = !run->output.isEmpty();
    int32_t lastFrame = 0;
    bool natural = false;
    if (decoding) {
        // Large blocks; the file is written on the writer's thread meanwhile.
        const size_t blockItems = 64 * 4608 / sizeof(short);
        size_t decoded = 0;
        WavWriter wav;
        if (!wav.open(run->output, blockItems)) {
            run->writeFailed = true;
            finish();
            return;
        }
        while (!run->cancel) {
            {
                std::unique_lock lk(run->mutex);
                run->cv.wait(lk, [&] { return !run->paused || run->cancel; });
                if (run->cancel)
                    break;
            }
            std::vector<short> block = wav.take();
            if (block.empty())
                break; // the disk refused the data
            size_t items = 0;
            const CdPcmDecoder::Step step = dec.read(block.data(), blockItems, items);
            decoded += items;
            wav.submit(std::move(block), items);
            startCounting();
            const auto frame = static_cast<int32_t>(dec.frame());
            if (frame - lastFrame >= kDecodeFrameStep) {
                lastFrame = frame;
                postFrame(frame);
            }
            if (step == CdPcmDecoder::Step::End) {
                natural = true;
                break;
            }
            if (step == CdPcmDecoder::Step::Damaged) {
                run->damagedAtMs = qint64(decoded / CdPcmDecoder::kChannels) * 1000 / CdPcmDecoder::kRate;
                break; // the sound before it is kept; the run tells of the damage
            }
        }
        // A write the disk refused ends the run as a failure, never as the song's end.
        if (!wav.close()) {
            natural = false;
            run->writeFailed = !run->cancel;
            run->wavFull = run->writeFailed && wav.full();
        } else if (decoded == 0 && !run->cancel) {
            run->undecodable = true;
        }
    } else {
        // Blocks of about 100 ms: the output takes them whole, and pause and stop act on
        // the output at once. The window thread reads the position meanwhile.
        std::vector<short> buf(kPlayBlockBytes / sizeof(short));
        qint64 played = 0;
        while (!run->cancel) {
            size_t got = 0;
            const CdPcmDecoder::Step step = dec.read(buf.data(), buf.size(), got);
            played += qint64(got);
            if (got > 0) {
                const auto items = static_cast<qint64>(got);
                const double gl = self->m_gainLeft, gr = self->m_gainRight;
                if (gl < 1.0 || gr < 1.0)
                    for (qint64 i = 0; i + 1 < items; i += 2) {
                        buf[i] = static_cast<short>(buf[i] * gl);
                        buf[i + 1] = static_cast<short>(buf[i + 1] * gr);
                    }
                run->sink->write(reinterpret_cast<const char*>(buf.data()), items * qint64(sizeof(short)));
                startCounting();
            }
            if (step == CdPcmDecoder::Step::End) {
                natural = true;
                break;
            }
            if (step == CdPcmDecoder::Step::Damaged) {
                run->damagedAtMs = played / CdPcmDecoder::kChannels * 1000 / CdPcmDecoder::kRate;
                break;
            }
        }
        // What was heard before a damaged stretch is heard to its end too.
        if ((natural || run->damagedAtMs >= 0) && !run->cancel)
            run->sink->drain();
    }
    if (counter.joinable())
        counter.join();
    run->junk = junkText(dec.gaps());
    if (natural && !run->cancel && run->frames > lastFrame)
        postFrame(run->frames);
    finish();
}
