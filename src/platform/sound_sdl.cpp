// Sound data on SDL: WAV parsing (SDL_LoadWAV_RW), block conversion
// (SDL_BuildAudioCVT / SDL_ConvertAudio) and the music's conversion stream
// (SDL_AudioStream), exactly as the engine has always used them.
#include "platform/platform.h"

#include "platform/sdl_audio_format.h"

#include <SDL.h>

#include <climits>
#include <cstring>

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

// The stream is SDL's own; the opaque type only names it.
struct SoundStream;

static SDL_AudioStream* Sdl(SoundStream* stream) {
    return reinterpret_cast<SDL_AudioStream*>(stream);
}

SoundStream* NewSoundStream(const SoundFormat& from, const SoundFormat& to) {
    return reinterpret_cast<SoundStream*>(SDL_NewAudioStream(
        from.Format, from.Channels, from.Frequency, to.Format, to.Channels, to.Frequency));
}

bool PutSoundStream(SoundStream* stream, const void* data, int bytes) {
    return SDL_AudioStreamPut(Sdl(stream), data, bytes) == 0;
}

int SoundStreamAvailable(SoundStream* stream) {
    return SDL_AudioStreamAvailable(Sdl(stream));
}

int GetSoundStream(SoundStream* stream, void* out, int bytes) {
    return SDL_AudioStreamGet(Sdl(stream), out, bytes);
}

void FlushSoundStream(SoundStream* stream) {
    SDL_AudioStreamFlush(Sdl(stream));
}

void FreeSoundStream(SoundStream* stream) {
    SDL_FreeAudioStream(Sdl(stream));
}

} // namespace koral::platform
