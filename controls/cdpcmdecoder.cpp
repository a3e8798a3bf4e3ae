#include "controls/cdpcmdecoder.h"

#include "controls/mpg123file.h"

#include <algorithm>
#include <limits>
#include <syn123.h>
#include <vector>

namespace {

// Input frames decoded at a time for the resampler: four MPEG-1 frames.
constexpr size_t kChunkFrames = 4 * 1152;

} // namespace

struct CdPcmDecoder::State {
    Mpg123 m;
    int rate = 0;
    int channels = 0;
    bool direct = false; // 44,100 Hz: decoded straight into 16-bit stereo
    syn123_handle* resampler = nullptr;
    std::vector<float> in;      // decoded at the stream's rate
    std::vector<float> changed; // the same at 44,100 Hz
    std::vector<short> mono;    // a mono stream's samples before they are doubled
    std::vector<short> ready;   // 16-bit stereo not yet handed out
    size_t readyAt = 0;
    bool ended = false;
    Step last = Step::End;

    ~State()
    {
        if (resampler)
            syn123_del(resampler);
    }

    // Decodes the next chunk, changes its rate and converts it into ready.
    void refill()
    {
        size_t done = 0;
        const int r = mpg123_read(m.h, reinterpret_cast<unsigned char*>(in.data()), in.size() * sizeof(float), &done);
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
        if (r == MPG123_DONE) {
            ended = true;
            last = Step::End;
        } else if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
            ended = true;
            last = Step::Damaged;
        }
    }
};

CdPcmDecoder::CdPcmDecoder() : d(std::make_unique<State>()) {}
CdPcmDecoder::~CdPcmDecoder() = default;

bool CdPcmDecoder::open(const QString& path, const std::atomic<bool>* cancel)
{
    mpg123_handle* h = d->m.h;
    if (!h)
        return false;
    d->m.cancel = cancel;
    // At 44,100 Hz only 16-bit stereo is taken (a mono stream is doubled by the decoder); at
    // every other MPEG rate, floating point at the stream's own rate and channels, for the
    // resampler. Nothing is offered at a rate not the stream's, so libmpg123 never changes it.
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        if (rates[i] != kRate)
            mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    mpg123_format(h, kRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0, enc = 0;
    if (!d->m.open(path) || mpg123_getformat(h, &rate, &channels, &enc) != MPG123_OK)
        return false;
    d->rate = int(rate);
    d->channels = channels;
    if (rate == kRate) {
        d->direct = channels == kChannels && enc == MPG123_ENC_SIGNED_16;
        return d->direct;
    }
    if (enc != MPG123_ENC_FLOAT_32 || (channels != 1 && channels != kChannels))
        return false;
    int err = SYN123_OK;
    d->resampler = syn123_new(kRate, channels, MPG123_ENC_FLOAT_32, 0, &err);
    if (!d->resampler || syn123_setup_resample(d->resampler, rate, kRate, channels, 0, 0) != SYN123_OK)
        return false;
    const size_t most = syn123_resample_count(rate, kRate, kChunkFrames);
    if (most == 0)
        return false;
    d->in.resize(kChunkFrames * size_t(channels));
    d->changed.resize(most * size_t(channels));
    if (channels != kChannels)
        d->mono.resize(most);
    d->ready.reserve(most * kChannels);
    return true;
}

CdPcmDecoder::Step CdPcmDecoder::read(short* out, size_t maxItems, size_t& items)
{
    items = 0;
    if (d->direct) {
        size_t done = 0;
        const int r = mpg123_read(d->m.h, reinterpret_cast<unsigned char*>(out), maxItems * sizeof(short), &done);
        items = done / sizeof(short);
        if (r == MPG123_DONE)
            return Step::End;
        return r == MPG123_OK || r == MPG123_NEW_FORMAT ? Step::More : Step::Damaged;
    }
    if (!d->resampler)
        return Step::Damaged;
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
        d->refill();
    }
    return d->ended && d->readyAt >= d->ready.size() ? d->last : Step::More;
}

qint64 CdPcmDecoder::frame() const { return d->m.h ? qint64(mpg123_tellframe(d->m.h)) : 0; }

int CdPcmDecoder::streamRate() const { return d->rate; }

qint64 CdPcmDecoder::cdFramesOf(qint64 frames, int samplesPerFrame, int rate)
{
    const qint64 samples = frames * samplesPerFrame;
    if (rate == kRate || rate <= 0)
        return samples;
    const off_t total = syn123_resample_total(rate, kRate, off_t(samples));
    return total < 0 ? std::numeric_limits<qint64>::max() : qint64(total);
}
