#include "controls/cdpcmdecoder.h"

#include "controls/mp3stream.h"
#include "controls/mpg123file.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <syn123.h>
#include <vector>

namespace {

// Input frames decoded at a time for the resampler: four MPEG-1 frames.
constexpr size_t kChunkFrames = 4 * 1152;

} // namespace

struct CdPcmDecoder::State {
    Mpg123 m;
    // The part of the stream being decoded: its format, and the road it takes.
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    bool direct = false; // 44,100 Hz: decoded straight into 16-bit stereo
    syn123_handle* resampler = nullptr;
    std::vector<float> in;      // decoded at the part's rate
    std::vector<float> changed; // the same at 44,100 Hz
    std::vector<short> mono;    // a mono part's samples before they are doubled
    std::vector<short> ready;   // 16-bit stereo not yet handed out
    size_t readyAt = 0;
    bool ended = false;
    Step last = Step::End;
    // The position: the first part's frame time, and the frames before the part in hand
    // counted in it, the part's first frame and its own frame time.
    double firstFrameSecs = 0;
    double framesBefore = 0;
    qint64 partFrom = 0;
    double frameSecs = 0;

    ~State() { dropResampler(); }

    void dropResampler()
    {
        if (resampler)
            syn123_del(resampler);
        resampler = nullptr;
    }

    // Takes the format libmpg123 now decodes in: a part at 44,100 Hz goes the direct road, any
    // other through a resampler set up afresh for it. false when the format is none of these.
    bool takeFormat()
    {
        long r = 0;
        int ch = 0, enc = 0;
        if (mpg123_getformat(m.h, &r, &ch, &enc) != MPG123_OK)
            return false;
        if (r == rate && ch == channels && enc == encoding)
            return true;
        const int spf = mpg123_spf(m.h);
        if (spf <= 0 || r <= 0)
            return false;
        if (firstFrameSecs > 0) {
            const qint64 at = mpg123_tellframe(m.h);
            framesBefore += double(at - partFrom) * frameSecs / firstFrameSecs;
            partFrom = at;
        }
        frameSecs = double(spf) / double(r);
        if (firstFrameSecs <= 0)
            firstFrameSecs = frameSecs;
        rate = r;
        channels = ch;
        encoding = enc;
        dropResampler();
        direct = false;
        if (r == kRate) {
            direct = ch == kChannels && enc == MPG123_ENC_SIGNED_16;
            return direct;
        }
        if (enc != MPG123_ENC_FLOAT_32 || (ch != 1 && ch != kChannels))
            return false;
        int err = SYN123_OK;
        resampler = syn123_new(kRate, ch, MPG123_ENC_FLOAT_32, 0, &err);
        if (!resampler || syn123_setup_resample(resampler, r, kRate, ch, 0, 0) != SYN123_OK)
            return false;
        const size_t most = syn123_resample_count(r, kRate, kChunkFrames);
        if (most == 0)
            return false;
        in.resize(kChunkFrames * size_t(ch));
        changed.resize(most * size_t(ch));
        if (ch != kChannels)
            mono.resize(most);
        ready.reserve(most * kChannels);
        return true;
    }

    // What a read's result means for the stream: false once it ended (at its end, or damaged, or
    // at a format it cannot take); true to go on, in the format now decoded.
    bool goesOn(int r)
    {
        if (r == MPG123_OK)
            return true;
        if (r == MPG123_NEW_FORMAT && takeFormat())
            return true;
        ended = true;
        last = r == MPG123_DONE && !(m.gate && m.gate->damagedAt() >= 0) ? Step::End : Step::Damaged;
        return false;
    }

    // Decodes the next chunk of a part at another rate, changes its rate and converts it into
    // ready. What was decoded before a change of format is changed in the old one.
    void refill()
    {
        size_t done = 0;
        const int r = mpg123_read(m.h, reinterpret_cast<unsigned char*>(in.data()),
                                  kChunkFrames * size_t(channels) * sizeof(float), &done);
        const size_t frames = done / (sizeof(float) * size_t(channels));
        ready.clear();
        readyAt = 0;
        if (frames > 0) {
            const size_t outFrames = syn123_resample(resampler, changed.data(), in.data(), frames);
            const size_t floats = outFrames * size_t(channels);
            ready.resize(outFrames * kChannels);
            short* to = channels == kChannels ? ready.data() : mono.data();
            syn123_conv(to, MPG123_ENC_SIGNED_16, floats * sizeof(short), changed.data(), MPG123_ENC_FLOAT_32,
                        floats * sizeof(float), nullptr, nullptr, nullptr);
            if (channels != kChannels)
                syn123_mono2many(ready.data(), mono.data(), kChannels, sizeof(short), outFrames);
        }
        goesOn(r);
    }
};

CdPcmDecoder::CdPcmDecoder() : d(std::make_unique<State>()) {}
CdPcmDecoder::~CdPcmDecoder() = default;

bool CdPcmDecoder::open(const QString& path, const std::atomic<bool>* cancel, const Mp3StreamPlace* place)
{
    mpg123_handle* h = d->m.h;
    if (!h)
        return false;
    d->m.cancel = cancel;
    // The frames given through the gate, from the first frame on, with no byte between them.
    Mp3FileFacts read;
    if (!place) {
        read = ReadMp3FileFacts(path, nullptr, cancel);
        place = &read.place;
    }
    const Mp3StreamPlace stream = *place;
    MpegFrameHeader kind;
    const bool gated = stream.end > stream.first && MpegFrameHeaderOf(stream.firstHeader, kind);
    // At 44,100 Hz only 16-bit stereo is taken (a mono part is doubled by the decoder); at
    // every other MPEG rate, floating point at the part's own rate and channels, for the
    // resampler. Nothing is offered at a rate not the stream's, so libmpg123 never changes it.
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        if (rates[i] != kRate)
            mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    mpg123_format(h, kRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    std::function<std::unique_ptr<MpegFrameGate>(int)> gateFor;
    if (gated)
        gateFor = [&](int fd) {
            return std::make_unique<MpegFrameGate>(fd, stream.first, stream.end, kind, cancel, stream.tagsEnd);
        };
    return d->m.open(path, gateFor) && d->takeFormat();
}

CdPcmDecoder::Step CdPcmDecoder::read(short* out, size_t maxItems, size_t& items)
{
    items = 0;
    while (items < maxItems) {
        if (d->readyAt < d->ready.size()) {
            const size_t n = std::min(maxItems - items, d->ready.size() - d->readyAt);
            std::copy_n(d->ready.data() + d->readyAt, n, out + items);
            d->readyAt += n;
            items += n;
            continue;
        }
        if (d->ended)
            break;
        if (!d->direct && !d->resampler) { // nothing open
            d->ended = true;
            d->last = Step::Damaged;
            break;
        }
        if (d->direct) {
            size_t done = 0;
            const int r = mpg123_read(d->m.h, reinterpret_cast<unsigned char*>(out + items),
                                      (maxItems - items) * sizeof(short), &done);
            items += done / sizeof(short);
            if (r == MPG123_OK || !d->goesOn(r))
                break;
            continue; // on in the new format
        }
        d->refill();
    }
    return d->ended && d->readyAt >= d->ready.size() ? d->last : Step::More;
}

qint64 CdPcmDecoder::frame() const
{
    if (!d->m.h)
        return 0;
    const qint64 at = mpg123_tellframe(d->m.h);
    if (d->framesBefore == 0 && d->partFrom == 0)
        return at;
    return qint64(std::llround(d->framesBefore + double(at - d->partFrom) * d->frameSecs / d->firstFrameSecs));
}

std::vector<MpegGap> CdPcmDecoder::gaps() const
{
    return d->m.gate ? d->m.gate->gaps() : std::vector<MpegGap>{};
}

qint64 CdPcmDecoder::cdFramesOf(qint64 frames, int samplesPerFrame, int rate)
{
    const qint64 samples = frames * samplesPerFrame;
    if (rate == kRate || rate <= 0)
        return samples;
    const off_t total = syn123_resample_total(rate, kRate, off_t(samples));
    return total < 0 ? std::numeric_limits<qint64>::max() : qint64(total);
}
