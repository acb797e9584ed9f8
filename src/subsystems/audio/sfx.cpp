#include "subsystems/audio/audio.h"

#include "data/reader.h"
#include "ground/log.h"
#include "ground/text.h"
#include "platform/platform.h"
#include "platform/wav.h"
#include "subsystems/audio/internal.h"
#include "subsystems/stage/game_config.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace koral::audio {

SfxEntry SoundEffects[SFX_COUNT];
int32_t GlobalSfxCount = 0;
int32_t StageSfxCount = 0;
SfxChannel Channels[CHANNEL_COUNT] = {
    {0, nullptr, -1, false, 0},
    {0, nullptr, -1, false, 0},
    {0, nullptr, -1, false, 0},
    {0, nullptr, -1, false, 0},
};
int32_t NextChannel = 0;

static constexpr char SFX_FOLDER[] = "Data/SoundFX/";

namespace {

// Holds the device lock for one scope.
struct AudioLock {
    AudioLock() { platform::LockAudio(); }
    ~AudioLock() { platform::UnlockAudio(); }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

void FreeChannel(SfxChannel& channel) {
    channel.SfxId = -1;
    channel.Loop = false;
    channel.Pan = 0;
    channel.SamplesLeft = 0;
    channel.Position = nullptr;
}

// Releases one entry's samples (lock held). Channels still pointing into them
// are freed first, so the mixer never reads released memory.
void ReleaseEntry(int32_t index) {
    SfxEntry& entry = SoundEffects[index];
    if (!entry.Loaded) return;
    StopSfxLocked(index);
    entry.Name[0] = 0;
    platform::FreeSound(entry.Samples);
    entry.Samples = nullptr;
    entry.Length = 0;
    entry.Loaded = false;
}

// Checks a WAV image against its real size and the effect limits before it is
// parsed; the reason it is refused, or null.
const char* CheckWav(const uint8_t* data, int32_t size) {
    platform::WavLayout layout;
    const char* reason = nullptr;
    if (!platform::InspectWav(data, size, &layout, &reason)) return reason;
    if (layout.Frequency < SFX_MIN_FREQUENCY || layout.Frequency > SFX_MAX_FREQUENCY)
        return "its sample rate is outside 4000 .. 192000 Hz";
    if (layout.Channels < 1 || layout.Channels > SFX_MAX_CHANNELS)
        return "it has no channels or more than 8";
    if (layout.BlockAlign == 0) return "its sample frames have no size";
    return nullptr;
}

// A refused file is the game maker's to mend: the reason goes to standard
// error as well as to the log, which is silent outside debug mode.
void RefuseEffect(const char* path, const char* reason) {
    std::fprintf(stderr, "Sound effect %s refused: %s\n", path, reason);
    engine::WriteLog("Unable to read sfx: %s", path);
}

bool ValidSfxId(int32_t id, const char* caller) {
    if (id >= 0 && id < SFX_COUNT) return true;
    engine::WriteLog("%s: sound effect %d is outside the table", caller, id);
    return false;
}

} // namespace

void StopSfxLocked(int32_t id) {
    for (SfxChannel& channel : Channels)
        if (channel.SfxId == id) FreeChannel(channel);
}

void FreeAllChannelsLocked() {
    for (SfxChannel& channel : Channels) FreeChannel(channel);
}

void FreeAllChannels() {
    AudioLock lock;
    FreeAllChannelsLocked();
}

bool LoadSoundEffectFromMemory(const uint8_t* data, int32_t size, const char* name,
                               const char* path, int32_t index) {
    if (index < 0 || index >= SFX_COUNT) {
        engine::WriteLog("Unable to load sfx %s: slot %d is outside the table", path, index);
        return false;
    }
    if (!data || size <= 0) {
        engine::WriteErrorLog("Unable to read sfx: %s", path);
        return false;
    }

    // Parsing and converting touch nothing the mixer reads, so they run before
    // the lock is taken; only installing the entry holds it.
    const char* refusal = CheckWav(data, size);
    if (refusal) {
        RefuseEffect(path, refusal);
        return false;
    }
    platform::SoundFormat wavFormat;
    uint8_t* wavData = nullptr;
    uint32_t wavBytes = 0;
    if (!platform::LoadWav(data, size, &wavFormat, &wavData, &wavBytes)) {
        engine::WriteErrorLog("Unable to read sfx: %s", path);
        return false;
    }

    uint8_t* samples = wavData;
    int64_t bytes = wavBytes;
    const platform::SoundFormat device = {ObtainedFormat.Frequency, ObtainedFormat.Format,
                                          ObtainedFormat.Channels};
    uint8_t* converted = nullptr;
    uint32_t convertedBytes = 0;
    switch (platform::ConvertSound(wavFormat, wavData, wavBytes, device, SFX_MAX_BYTES, &converted,
                                   &convertedBytes)) {
    case platform::ConvertResult::Converted:
        platform::FreeSound(wavData);
        samples = converted;
        bytes = convertedBytes;
        break;
    case platform::ConvertResult::TooLarge:
        platform::FreeSound(wavData);
        RefuseEffect(path, "it converts to more samples than an effect may hold");
        return false;
    default:
        // A format that cannot be converted plays as it is stored.
        break;
    }
    if (bytes > SFX_MAX_BYTES) {
        platform::FreeSound(samples);
        RefuseEffect(path, "it holds more samples than an effect may hold");
        return false;
    }

    AudioLock lock;
    // Reloading over a loaded entry releases its old samples (and the channels
    // playing them) instead of leaking them.
    ReleaseEntry(index);
    SfxEntry& entry = SoundEffects[index];
    engine::CopyText(entry.Name, sizeof(entry.Name), name);
    entry.Samples = reinterpret_cast<int16_t*>(samples);
    entry.Length = bytes / 2;
    entry.Loaded = true;
    return true;
}

void LoadSoundEffect(const char* name, int32_t index) {
    if (!AudioEnabled.load()) return;
    if (!ValidSfxId(index, "LoadSoundEffect")) return;
    char path[file::FILE_PATH_SIZE];
    engine::CopyText(path, sizeof(path), SFX_FOLDER);
    if (!engine::AppendText(path, sizeof(path), name)) {
        engine::WriteLog("Unable to open sfx: %s%s (path too long)", SFX_FOLDER, name);
        return;
    }

    file::FileCursor info;
    if (!file::OpenDataFile(path, &info)) return;
    const int32_t size = info.Size;
    uint8_t* data =
        size > 0 ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size))) : nullptr;
    if (!data) {
        file::CloseDataFile();
        engine::WriteErrorLog("Unable to read sfx: %s", info.Path);
        return;
    }
    file::ReadDataFile(data, size);
    file::CloseDataFile();
    // Effects are stored in the pack as they are; the reader inverted them,
    // so invert them back.
    if (info.Packed)
        for (int32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(~data[i]);
    LoadSoundEffectFromMemory(data, size, name, info.Path, index);
    std::free(data);
}

void LoadGlobalSoundEffects(const stage::GameConfigRecord& config) {
    // The list holds at most 255 names, so the global effects always fit.
    static_assert(stage::CONFIG_LIST_SIZE <= SFX_COUNT, "every global effect has a slot");
    GlobalSfxCount = config.SoundEffectCount;
    for (int32_t i = 0; i < GlobalSfxCount; ++i) LoadSoundEffect(config.SoundEffects[i], i);
    AudioLock lock;
    NextChannel = 0;
    FreeAllChannelsLocked();
}

void FreeGlobalSoundEffects() {
    AudioLock lock;
    FreeAllChannelsLocked();
    for (int32_t i = std::min(GlobalSfxCount, SFX_COUNT) - 1; i >= 0; --i) ReleaseEntry(i);
    GlobalSfxCount = 0;
}

void FreeStageSoundEffects() {
    AudioLock lock;
    FreeAllChannelsLocked();
    // Exactly the stage entries, and never past the end of the table.
    int32_t first = std::clamp(GlobalSfxCount, 0, SFX_COUNT);
    int32_t last = std::min(first + std::max(StageSfxCount, 0), SFX_COUNT) - 1;
    for (int32_t i = last; i >= first; --i) ReleaseEntry(i);
    StageSfxCount = 0;
}

void PlaySfx(int32_t id, bool loop) {
    if (!ValidSfxId(id, "PlaySfx")) return;
    AudioLock lock;
    int32_t slot = NextChannel;
    for (int32_t c = 0; c < CHANNEL_COUNT; ++c) {
        if (Channels[c].SfxId == id) {
            slot = c;
            break;
        }
    }
    SfxChannel& channel = Channels[slot];
    const SfxEntry& effect = SoundEffects[id];
    channel.SfxId = id;
    channel.Loop = loop;
    channel.Pan = 0;
    channel.Position = effect.Samples;
    channel.SamplesLeft = effect.Length;
    NextChannel = (NextChannel + 1) % CHANNEL_COUNT;
}

void StopSfx(int32_t id) {
    AudioLock lock;
    StopSfxLocked(id);
}

void SetSfxAttributes(int32_t id, int32_t loop, int32_t pan) {
    if (!ValidSfxId(id, "SetSfxAttributes")) return;
    AudioLock lock;
    // The channel already playing the effect, else the first free one: taking
    // a free channel while the effect plays elsewhere would start a second
    // copy, and the first copy to end would silence both.
    SfxChannel* target = nullptr;
    for (SfxChannel& channel : Channels) {
        if (channel.SfxId == id) {
            target = &channel;
            break;
        }
    }
    if (!target) {
        for (SfxChannel& channel : Channels) {
            if (channel.SfxId == -1) {
                target = &channel;
                break;
            }
        }
    }
    if (!target) return;
    const SfxEntry& effect = SoundEffects[id];
    target->Position = effect.Samples;
    target->SamplesLeft = effect.Length;
    if (loop != -1) target->Loop = loop != 0;
    target->Pan = static_cast<int8_t>(std::clamp(pan, -100, 100));
    target->SfxId = id;
}

void PlayStageSfx(int32_t id, bool loop) {
    PlaySfx(GlobalSfxCount + id, loop);
}

void StopStageSfx(int32_t id) {
    StopSfx(GlobalSfxCount + id);
}

} // namespace koral::audio
