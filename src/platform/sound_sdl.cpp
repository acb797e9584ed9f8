// Sound data on SDL: WAV parsing (SDL_LoadWAV_RW) and block conversion
// (SDL_BuildAudioCVT / SDL_ConvertAudio), exactly as the engine has always used
// them, and the music's conversion stream: SDL_AudioStream, fed in blocks
// that keep its resampler from losing frames.
#include "platform/platform.h"

#include "platform/sdl_audio_format.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace koral::platform {

static_assert(SAMPLE_U8 == AUDIO_U8 && SAMPLE_S8 == AUDIO_S8 && SAMPLE_S16LSB == AUDIO_S16LSB,
              "sample formats");

bool LoadWav(const uint8_t* data, int32_t size, SoundFormat* format, uint8_t** samples,
             uint32_t* bytes) {
    SDL_RWops* stream = SDL_RWFromConstMem(data, size);
    if (!stream) return false;
    SdlAudioFormat wavFormat;
    Uint8* wavData = nullptr;
    Uint32 wavBytes = 0;
    if (!SDL_LoadWAV_RW(stream, 1, &wavFormat, &wavData, &wavBytes)) return false;
    format->Frequency = wavFormat.freq;
    format->Format = wavFormat.format;
    format->Channels = wavFormat.channels;
    *samples = wavData;
    *bytes = wavBytes;
    return true;
}

ConvertResult ConvertSound(const SoundFormat& from, const uint8_t* samples, uint32_t bytes,
                           const SoundFormat& to, int64_t maxBytes, uint8_t** out,
                           uint32_t* outBytes) {
    SDL_AudioCVT convert;
    const int needed = SDL_BuildAudioCVT(&convert, from.Format, from.Channels, from.Frequency,
                                         to.Format, to.Channels, to.Frequency);
    if (needed < 0) return ConvertResult::Unsupported;
    if (needed == 0) return ConvertResult::NotNeeded;
    // SDL converts in place and needs its growth factor's room while it works;
    // the samples it produces are far fewer. Refuse what would produce more
    // than maxBytes, and keep only what was produced.
    const int64_t frameIn =
        static_cast<int64_t>(SDL_AUDIO_BITSIZE(from.Format) / 8) * from.Channels;
    const int64_t frameOut = static_cast<int64_t>(SDL_AUDIO_BITSIZE(to.Format) / 8) * to.Channels;
    if (frameIn <= 0 || from.Frequency <= 0) return ConvertResult::Unsupported;
    const int64_t produced = (bytes / frameIn + 1) * to.Frequency / from.Frequency * frameOut;
    if (produced > maxBytes) return ConvertResult::TooLarge;
    const int64_t capacity = static_cast<int64_t>(bytes) * convert.len_mult;
    if (capacity <= 0 || capacity > INT_MAX) return ConvertResult::TooLarge;
    Uint8* converted = static_cast<Uint8*>(SDL_malloc(static_cast<size_t>(capacity)));
    if (!converted) return ConvertResult::Failed;
    std::memcpy(converted, samples, bytes);
    convert.buf = converted;
    convert.len = static_cast<int>(bytes);
    if (SDL_ConvertAudio(&convert) != 0) {
        SDL_free(converted);
        return ConvertResult::Failed;
    }
    if (convert.len_cvt > 0 && convert.len_cvt < capacity) {
        void* kept = SDL_realloc(converted, static_cast<size_t>(convert.len_cvt));
        if (kept) converted = static_cast<Uint8*>(kept);
    }
    *out = converted;
    *outBytes = static_cast<uint32_t>(convert.len_cvt);
    return ConvertResult::Converted;
}

void FreeSound(void* samples) {
    SDL_free(samples);
}

// ---- The music's conversion stream ------------------------------------------
// SDL's stream gathers puts of fewer than about 512 frames (counted at the
// slower of the two rates) into pieces of its own and rounds each piece's
// converted length down, so a track fed in small blocks comes out short inside
// (at 48,000 Hz about 57 of every 44,100 frames) and a loop arrives early. A
// longer put is converted on its own, rounded down too: it loses nothing when
// its frames convert to a whole number of frames, and its output then starts on
// the same grid as the track's first frame. So input is gathered here into such
// whole blocks before SDL sees it (measured on SDL 2.26.5).
// SDL also keeps its resampler's last input frames until more input comes, and
// its flush gives them back only when it holds a partial piece: at the end the
// last block is completed with silence, and silent blocks follow until the
// stream holds every frame the input converts to; no frame past those is
// handed out.

// Input a block gathers at most.
constexpr int STREAM_BLOCK_BYTES = 32 * 1024;
// A block is at least this many frames of the slower rate, twice what SDL gathers.
constexpr int64_t STREAM_BLOCK_LEAST_FRAMES = 1024;
// Silent blocks the end of the input may need; SDL holds back less than one.
constexpr int STREAM_SILENT_BLOCKS_MAX = 4;

struct SoundStream {
    SDL_AudioStream* Sdl;
    int64_t From, To; // rates
    int InFrameBytes, OutFrameBytes;
    int BlockBytes;   // 0: the rates are equal and puts go straight to SDL
    int PendingBytes; // gathered towards the next block
    int64_t InBytes;  // input taken
    int64_t OutBytes; // output handed out
    int64_t DueBytes; // once flushed: the output the input converts to; else -1
    uint8_t Pending[STREAM_BLOCK_BYTES];
};

// Frames in a block: the fewest, from the least SDL converts on its own up to
// what the block holds, whose conversion loses nothing, else loses least.
static int BlockFrames(int64_t from, int64_t to, int frameBytes) {
    const int64_t most = STREAM_BLOCK_BYTES / frameBytes;
    int64_t least =
        std::max(STREAM_BLOCK_LEAST_FRAMES, (STREAM_BLOCK_LEAST_FRAMES * from + to - 1) / to);
    least = std::max<int64_t>(1, std::min(least, most));
    int64_t best = least, bestRest = from;
    for (int64_t frames = least; frames <= most && bestRest != 0; ++frames) {
        const int64_t rest = frames * to % from; // what SDL's rounding drops, in 1/from frames
        if (rest < bestRest) {
            best = frames;
            bestRest = rest;
        }
    }
    return static_cast<int>(best);
}

static int BytesPerFrame(const SoundFormat& format) {
    return static_cast<int>(SDL_AUDIO_BITSIZE(format.Format) / 8) * format.Channels;
}

SoundStream* NewSoundStream(const SoundFormat& from, const SoundFormat& to) {
    const int inFrameBytes = BytesPerFrame(from), outFrameBytes = BytesPerFrame(to);
    if (inFrameBytes <= 0 || inFrameBytes > STREAM_BLOCK_BYTES || outFrameBytes <= 0 ||
        from.Frequency <= 0 || to.Frequency <= 0) {
        SDL_SetError("no conversion between these formats");
        return nullptr;
    }
    SDL_AudioStream* sdl = SDL_NewAudioStream(from.Format, from.Channels, from.Frequency, to.Format,
                                              to.Channels, to.Frequency);
    if (!sdl) return nullptr;
    SoundStream* stream = new (std::nothrow) SoundStream;
    if (!stream) {
        SDL_FreeAudioStream(sdl);
        SDL_OutOfMemory();
        return nullptr;
    }
    stream->Sdl = sdl;
    stream->From = from.Frequency;
    stream->To = to.Frequency;
    stream->InFrameBytes = inFrameBytes;
    stream->OutFrameBytes = outFrameBytes;
    stream->BlockBytes =
        from.Frequency == to.Frequency
            ? 0
            : BlockFrames(from.Frequency, to.Frequency, inFrameBytes) * inFrameBytes;
    stream->PendingBytes = 0;
    stream->InBytes = stream->OutBytes = 0;
    stream->DueBytes = -1;
    return stream;
}

bool PutSoundStream(SoundStream* stream, const void* data, int bytes) {
    if (!stream || !data || bytes < 0 || stream->DueBytes >= 0) return false;
    if (stream->BlockBytes == 0) {
        if (SDL_AudioStreamPut(stream->Sdl, data, bytes) != 0) return false;
        stream->InBytes += bytes;
        return true;
    }
    const uint8_t* from = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        const int n = std::min(bytes, stream->BlockBytes - stream->PendingBytes);
        std::memcpy(stream->Pending + stream->PendingBytes, from, static_cast<size_t>(n));
        stream->PendingBytes += n;
        stream->InBytes += n;
        from += n;
        bytes -= n;
        if (stream->PendingBytes < stream->BlockBytes) break;
        stream->PendingBytes = 0;
        if (SDL_AudioStreamPut(stream->Sdl, stream->Pending, stream->BlockBytes) != 0) return false;
    }
    return true;
}

int SoundStreamAvailable(SoundStream* stream) {
    if (!stream) return 0;
    const int available = SDL_AudioStreamAvailable(stream->Sdl);
    if (stream->DueBytes < 0) return available;
    return static_cast<int>(std::min<int64_t>(available, stream->DueBytes - stream->OutBytes));
}

int GetSoundStream(SoundStream* stream, void* out, int bytes) {
    if (!stream || !out || bytes < 0) return -1;
    bytes = std::min(bytes, SoundStreamAvailable(stream));
    if (bytes <= 0) return 0;
    const int got = SDL_AudioStreamGet(stream->Sdl, out, bytes);
    if (got > 0) stream->OutBytes += got;
    return got;
}

void FlushSoundStream(SoundStream* stream) {
    if (!stream || stream->DueBytes >= 0) return;
    // Output frame j stands at input position j * From / To: every frame
    // before the end of the input is due.
    const int64_t inFrames = (stream->InBytes + stream->InFrameBytes - 1) / stream->InFrameBytes;
    const int64_t dueFrames = (inFrames * stream->To + stream->From - 1) / stream->From;
    stream->DueBytes = dueFrames * stream->OutFrameBytes;
    if (stream->BlockBytes == 0) {
        SDL_AudioStreamFlush(stream->Sdl);
        return;
    }
    // The last block, completed with silence.
    if (stream->PendingBytes > 0) {
        std::memset(stream->Pending + stream->PendingBytes, 0,
                    static_cast<size_t>(stream->BlockBytes - stream->PendingBytes));
        stream->PendingBytes = 0;
        if (SDL_AudioStreamPut(stream->Sdl, stream->Pending, stream->BlockBytes) != 0) return;
    }
    // Then silence until SDL has given up what it held back.
    std::memset(stream->Pending, 0, static_cast<size_t>(stream->BlockBytes));
    for (int block = 0; block < STREAM_SILENT_BLOCKS_MAX &&
                        stream->OutBytes + SDL_AudioStreamAvailable(stream->Sdl) < stream->DueBytes;
         ++block)
        if (SDL_AudioStreamPut(stream->Sdl, stream->Pending, stream->BlockBytes) != 0) return;
}

void FreeSoundStream(SoundStream* stream) {
    if (!stream) return;
    SDL_FreeAudioStream(stream->Sdl);
    delete stream;
}

} // namespace koral::platform
