// Sound data without SDL: a WAV parser for PCM files and a converter of its
// own (sample format, mono/stereo, and rate by linear interpolation in integer
// arithmetic), used for sound effects and for the music's stream. It differs
// from SDL's conversion in its resampling filter; the fidelity notes say how.
#include "platform/platform.h"

#include "platform/wav.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace koral::platform {

// The text LastError returns (platform_headless.cpp).
void SetHeadlessError(const char* text);

namespace {

constexpr int MAX_CHANNELS = 2;
// Converted bytes a music stream holds at most: far more than the mixer lets
// pile up (one chunk plus one decoded block).
constexpr int STREAM_CAPACITY_BYTES = 64 * 1024;

int BytesPerSample(uint16_t format) {
    return format == SAMPLE_S16LSB ? 2 : (format == SAMPLE_U8 || format == SAMPLE_S8) ? 1 : 0;
}

bool Supported(const SoundFormat& from, const SoundFormat& to) {
    return BytesPerSample(from.Format) > 0 && to.Format == SAMPLE_S16LSB && from.Channels >= 1 &&
           from.Channels <= MAX_CHANNELS && to.Channels >= 1 && to.Channels <= MAX_CHANNELS &&
           from.Frequency > 0 && to.Frequency > 0;
}

// One input sample as a 16-bit value.
int32_t SampleAt(const uint8_t* p, uint16_t format) {
    switch (format) {
    case SAMPLE_U8:
        return (static_cast<int32_t>(p[0]) - 128) * 256;
    case SAMPLE_S8:
        return static_cast<int8_t>(p[0]) * 256;
    default:
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    }
}

// The converter's running state: input frames seen, output frames made, and
// the last input frame (already in the output's channel layout), which the
// next block's first output frames may still need.
struct Converter {
    SoundFormat From, To;
    int64_t InFrames;
    int64_t OutFrames;
    int32_t Last[MAX_CHANNELS];
};

// Input frame `index` of a block whose first frame is `base`, mapped to the
// output's channels (mono doubled, stereo averaged).
void FrameAt(const Converter& c, const uint8_t* block, int64_t base, int64_t index, int32_t* out) {
    if (index < base) {
        memcpy(out, c.Last, sizeof(c.Last));
        return;
    }
    const int width = BytesPerSample(c.From.Format);
    const uint8_t* p = block + (index - base) * width * c.From.Channels;
    int32_t in[MAX_CHANNELS];
    for (int k = 0; k < c.From.Channels; ++k) in[k] = SampleAt(p + k * width, c.From.Format);
    if (c.From.Channels == c.To.Channels) {
        for (int k = 0; k < c.To.Channels; ++k) out[k] = in[k];
    } else if (c.To.Channels == 2) {
        out[0] = out[1] = in[0];
    } else {
        out[0] = (in[0] + in[1]) / 2;
    }
}

// Output frames a converter has made once it has seen `inFrames` input frames:
// every frame whose position lies before the last input frame, and, with
// `flush`, also those up to the end of the input.
int64_t FramesReady(const Converter& c, int64_t inFrames, bool flush) {
    if (inFrames <= 0) return 0;
    // At the same rate every input frame is an output frame at once.
    if (c.From.Frequency == c.To.Frequency) return inFrames;
    const int64_t limit = flush ? inFrames : inFrames - 1;
    // Output frame j sits at input position j * From / To.
    return (limit * c.To.Frequency + c.From.Frequency - 1) / c.From.Frequency;
}

// Adds `frames` input frames to the converter and writes the output frames
// they complete to `out` (16-bit); returns how many. Room for
// FramesReady(c, InFrames + frames, flush) - OutFrames frames is the caller's.
int64_t Convert(Converter& c, const uint8_t* block, int64_t frames, bool flush, int16_t* out) {
    const int64_t base = c.InFrames;
    const int64_t total = base + frames;
    const int64_t ready = FramesReady(c, total, flush);
    // The same samples in the same layout (music at the device rate): a copy.
    if (c.From.Frequency == c.To.Frequency && c.From.Channels == c.To.Channels &&
        c.From.Format == SAMPLE_S16LSB) {
        if (frames > 0) memcpy(out, block, static_cast<size_t>(frames) * 2 * c.To.Channels);
        c.OutFrames = ready;
        c.InFrames = total;
        return frames;
    }
    int64_t made = 0;
    int32_t a[MAX_CHANNELS], b[MAX_CHANNELS];
    for (; c.OutFrames < ready; ++c.OutFrames, ++made) {
        const int64_t position = c.OutFrames * c.From.Frequency;
        const int64_t index = position / c.To.Frequency;
        const int64_t fraction = position % c.To.Frequency;
        FrameAt(c, block, base, index, a);
        if (fraction != 0 && index + 1 < total) {
            FrameAt(c, block, base, index + 1, b);
        } else {
            memcpy(b, a, sizeof(a));
        }
        for (int k = 0; k < c.To.Channels; ++k)
            out[made * c.To.Channels + k] = static_cast<int16_t>(
                a[k] + static_cast<int64_t>(b[k] - a[k]) * fraction / c.To.Frequency);
    }
    if (frames > 0) FrameAt(c, block, base, total - 1, c.Last);
    c.InFrames = total;
    return made;
}

} // namespace

bool LoadWav(const uint8_t* data, int32_t size, SoundFormat* format, uint8_t** samples,
             uint32_t* bytes) {
    WavLayout layout;
    const char* reason = nullptr;
    if (!InspectWav(data, size, &layout, &reason)) {
        SetHeadlessError(reason);
        return false;
    }
    if (layout.FormatTag != WAV_FORMAT_PCM || (layout.Bits != 8 && layout.Bits != 16) ||
        layout.Channels == 0 || layout.Channels > 255 ||
        layout.BlockAlign != layout.Channels * (layout.Bits / 8)) {
        SetHeadlessError("only 8- and 16-bit PCM WAV files are read headless");
        return false;
    }
    // Whole sample frames only.
    const uint32_t kept = layout.DataBytes - layout.DataBytes % layout.BlockAlign;
    uint8_t* copy = static_cast<uint8_t*>(malloc(kept > 0 ? kept : 1));
    if (!copy) {
        SetHeadlessError("out of memory");
        return false;
    }
    memcpy(copy, data + layout.DataOffset, kept);
    format->Frequency = static_cast<int32_t>(layout.Frequency);
    format->Format = layout.Bits == 8 ? SAMPLE_U8 : SAMPLE_S16LSB;
    format->Channels = static_cast<uint8_t>(layout.Channels);
    *samples = copy;
    *bytes = kept;
    return true;
}

ConvertResult ConvertSound(const SoundFormat& from, const uint8_t* samples, uint32_t bytes,
                           const SoundFormat& to, int64_t maxBytes, uint8_t** out,
                           uint32_t* outBytes) {
    if (from.Format == to.Format && from.Channels == to.Channels && from.Frequency == to.Frequency)
        return ConvertResult::NotNeeded;
    if (!Supported(from, to)) return ConvertResult::Unsupported;
    Converter c = {from, to, 0, 0, {0, 0}};
    const int64_t frames = bytes / (BytesPerSample(from.Format) * from.Channels);
    const int64_t produced = FramesReady(c, frames, true) * 2 * to.Channels;
    if (produced > maxBytes || produced > UINT32_MAX) return ConvertResult::TooLarge;
    int16_t* converted = static_cast<int16_t*>(malloc(produced > 0 ? produced : 1));
    if (!converted) return ConvertResult::Failed;
    Convert(c, samples, frames, true, converted);
    *out = reinterpret_cast<uint8_t*>(converted);
    *outBytes = static_cast<uint32_t>(produced);
    return ConvertResult::Converted;
}

void FreeSound(void* samples) {
    free(samples);
}

struct SoundStream {
    Converter State;
    int16_t Held[STREAM_CAPACITY_BYTES / 2]; // converted samples
    int Start, End;                          // the samples not yet taken
    bool Flushed;                            // the input has ended
};

SoundStream* NewSoundStream(const SoundFormat& from, const SoundFormat& to) {
    if (from.Format != SAMPLE_S16LSB || !Supported(from, to)) {
        SetHeadlessError("no conversion between these formats headless");
        return nullptr;
    }
    SoundStream* stream = new (std::nothrow) SoundStream;
    if (!stream) {
        SetHeadlessError("out of memory");
        return nullptr;
    }
    stream->State = Converter{from, to, 0, 0, {0, 0}};
    stream->Start = stream->End = 0;
    stream->Flushed = false;
    return stream;
}

// Makes room for `samples` more converted samples; false when they cannot fit.
static bool MakeRoom(SoundStream* stream, int64_t samples) {
    constexpr int capacity = STREAM_CAPACITY_BYTES / 2;
    if (stream->End + samples <= capacity) return true;
    const int held = stream->End - stream->Start;
    if (held + samples > capacity) return false;
    memmove(stream->Held, stream->Held + stream->Start, static_cast<size_t>(held) * 2);
    stream->Start = 0;
    stream->End = held;
    return true;
}

bool PutSoundStream(SoundStream* stream, const void* data, int bytes) {
    if (!stream || !data || bytes < 0 || stream->Flushed) return false;
    Converter& c = stream->State;
    const int frameBytes = 2 * c.From.Channels;
    if (bytes % frameBytes != 0) return false;
    const int64_t frames = bytes / frameBytes;
    const int64_t samples =
        (FramesReady(c, c.InFrames + frames, false) - c.OutFrames) * c.To.Channels;
    if (!MakeRoom(stream, samples)) return false;
    stream->End += static_cast<int>(
        Convert(c, static_cast<const uint8_t*>(data), frames, false, stream->Held + stream->End) *
        c.To.Channels);
    return true;
}

int SoundStreamAvailable(SoundStream* stream) {
    return stream ? (stream->End - stream->Start) * 2 : 0;
}

int GetSoundStream(SoundStream* stream, void* out, int bytes) {
    if (!stream || !out || bytes < 0) return -1;
    const int samples = std::min(bytes / 2, stream->End - stream->Start);
    memcpy(out, stream->Held + stream->Start, static_cast<size_t>(samples) * 2);
    stream->Start += samples;
    if (stream->Start == stream->End) stream->Start = stream->End = 0;
    return samples * 2;
}

void FlushSoundStream(SoundStream* stream) {
    if (!stream || stream->Flushed) return;
    stream->Flushed = true;
    Converter& c = stream->State;
    const int64_t samples = (FramesReady(c, c.InFrames, true) - c.OutFrames) * c.To.Channels;
    if (!MakeRoom(stream, samples)) return;
    stream->End +=
        static_cast<int>(Convert(c, nullptr, 0, true, stream->Held + stream->End) * c.To.Channels);
}

void FreeSoundStream(SoundStream* stream) {
    delete stream;
}

} // namespace koral::platform
