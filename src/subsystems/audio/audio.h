#pragma once
// The audio device, the sound-effect table, the four playback channels and the
// mixer that adds music and effects into the device's buffer.
//
// Two threads meet here. The main thread loads and frees effects and starts and
// stops them; the platform's audio thread runs MixAudio with the device lock
// held. Every main-thread operation below that changes the channels, the effect
// table or the music state takes the device lock itself (platform::LockAudio,
// which the holding thread may take again). The volumes are single integers
// read without the lock.
//
// Mixing is plain integer arithmetic on 16-bit stereo samples: effects are
// converted to the device format once, when they are loaded.

#include "subsystems/stage/game_config.h"

#include <atomic>
#include <cstdint>

namespace koral::audio {

// ---- Device format ----------------------------------------------------------
// Requested: 44100 Hz, signed 16-bit little-endian, two interleaved channels,
// 2048 sample frames per device buffer; only the frequency may change.
constexpr int32_t DEVICE_FREQUENCY = 44100;
constexpr int32_t DEVICE_CHANNELS = 2;
constexpr int32_t DEVICE_BUFFER_FRAMES = 2048;

struct AudioDeviceFormat {
    int32_t Frequency;
    uint16_t Format; // platform::SAMPLE_ value
    uint8_t Channels;
};

// The format the device was opened with; effects and music convert to it.
extern AudioDeviceFormat ObtainedFormat;
// Set once the device (or the runner's offline mixer) is open. Read by the
// audio thread at the top of every callback.
extern std::atomic<bool> AudioEnabled;

// ---- Sound effects ----------------------------------------------------------
constexpr int SFX_COUNT = 256;      // effect ids are one byte wide
constexpr int SFX_NAME_SIZE = 64;   // name as listed, without the folder
constexpr int CHANNEL_COUNT = 4;    // effects audible at once
constexpr int MIX_CHUNK_SIZE = 256; // samples (both sides counted) mixed per pass

// What one effect file may be: its sample rate and channel count, and the
// bytes of device-format samples it may convert to (about three minutes at
// 44100 Hz stereo). A file outside them is refused with a message.
constexpr int32_t SFX_MIN_FREQUENCY = 4000;
constexpr int32_t SFX_MAX_FREQUENCY = 192000;
constexpr int32_t SFX_MAX_CHANNELS = 8;
constexpr int64_t SFX_MAX_BYTES = 32 * 1024 * 1024;

struct SfxEntry {
    char Name[SFX_NAME_SIZE];
    int16_t* Samples; // device-format samples, owned by the entry (platform::FreeSound)
    int64_t Length;   // number of 16-bit samples, both channels counted
    bool Loaded;
};

struct SfxChannel {
    int64_t SamplesLeft;     // samples still to play
    const int16_t* Position; // next sample of the effect's data, or null
    int32_t SfxId;           // index into SoundEffects; -1 when the channel is free
    bool Loop;
    int8_t Pan; // -100 .. 100: negative attenuates the right side, positive the left
};

// Indices 0 .. GlobalSfxCount-1 are the game's global effects; the current
// stage's effects follow at GlobalSfxCount + i.
extern SfxEntry SoundEffects[SFX_COUNT];
extern int32_t GlobalSfxCount;
extern int32_t StageSfxCount;
extern SfxChannel Channels[CHANNEL_COUNT];
// The channel a new effect takes when it is not already playing (0 .. 3).
extern int32_t NextChannel;

// ---- Device lifetime -----------------------------------------------------------
// Start-up, after the render device exists: frees the channels, opens the
// default output device with MixAudio as its callback and, when it opened,
// unpauses it and loads the global effects. A failure is logged; the engine
// then runs silent.
void InitAudioDevice();

// The headless runner's stand-in for InitAudioDevice: no device and no audio
// thread; the caller drives MixAudio itself at `frequency` Hz, 16-bit
// stereo. Loads the global effects like the real device does.
void InitAudioOffline(int32_t frequency);

// Shutdown: stops and releases the music, frees the channels and the stage and
// global effects, closes the device. Takes the lock; safe without a device.
void ReleaseAudio();

// The audio callback (the audio thread, device lock held; the runner calls it
// directly). Fills `length` bytes of `stream` with 16-bit stereo samples: runs
// the music's pending load, then mixes music and effects in chunks of
// MIX_CHUNK_SIZE samples. Allocates nothing except when a track is opened.
void MixAudio(void* user, uint8_t* stream, int length);

// ---- Loading and freeing effects (main thread) --------------------------------
// Loads "Data/SoundFX/" + name into entry `index` through the main file reader
// (pack bytes are inverted back). Nothing happens while audio is disabled;
// a missing or unreadable file is logged and leaves the entry as it was.
// Called for the global list and by stage loading (index GlobalSfxCount + i).
// Opens and closes files of its own: callers save and restore their position.
void LoadSoundEffect(const char* name, int32_t index);

// Reads a WAV image from memory into entry `index`, converted to the device
// format; `path` names it in log lines. The step LoadSoundEffect runs once the
// file's bytes are read. The image is checked first: every chunk must lie
// inside its `size` bytes, the rate, channels and converted size within the
// SFX_ limits. Takes the lock to install the entry. Returns false (entry
// unchanged, a message logged) for data refused or unreadable, or an index
// outside the table.
bool LoadSoundEffectFromMemory(const uint8_t* data, int32_t size, const char* name,
                               const char* path, int32_t index);

// Loads entry i of the game configuration's sound-effect list as effect i;
// sets GlobalSfxCount. Then NextChannel = 0 and all channels free. Start-up
// (from InitAudioDevice, with the configuration start-up read) and the
// developer menu after a mod change.
void LoadGlobalSoundEffects(const stage::GameConfigRecord& config);

// Release the global entries (0 .. GlobalSfxCount-1) or the stage entries
// (GlobalSfxCount .. GlobalSfxCount+StageSfxCount-1) and free all four
// channels first. Stage loading, the developer-menu set-up and shutdown.
void FreeGlobalSoundEffects();
void FreeStageSoundEffects();

// Frees all four channels under the lock (SfxId -1). Stage loading and the
// developer-menu set-up call it before they replace effects.
void FreeAllChannels();

// ---- Script functions (interpreter, main thread; each takes the lock) --------
// Starts effect `id` from its beginning on the channel already playing it, or
// else on channel NextChannel; NextChannel advances on every call.
void PlaySfx(int32_t id, bool loop);
// Frees every channel playing effect `id`.
void StopSfx(int32_t id);
// Restarts effect `id` with a loop flag (-1 keeps the channel's flag) and pan
// (-100 .. 100; the interpreter passes the low byte, signed) on the channel
// already playing it, else on the first free one; changes nothing when neither.
void SetSfxAttributes(int32_t id, int32_t loop, int32_t pan);
// PlaySfx / StopSfx of the stage effect GlobalSfxCount + id.
void PlayStageSfx(int32_t id, bool loop);
void StopStageSfx(int32_t id);

} // namespace koral::audio
