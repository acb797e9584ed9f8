#include "subsystems/audio/audio.h"

#include "ground/log.h"
#include "platform/platform.h"
#include "subsystems/audio/internal.h"
#include "subsystems/audio/music.h"

#include <algorithm>
#include <cstring>

namespace koral::audio {

AudioDeviceFormat ObtainedFormat = {DEVICE_FREQUENCY, platform::SAMPLE_S16LSB, DEVICE_CHANNELS};
std::atomic<bool> AudioEnabled{false};

// Whether InitAudioDevice opened the platform's device (ReleaseAudio closes it).
static bool DeviceOpen = false;

void InitAudioDevice() {
    FreeAllChannels();

    platform::AudioFormat want = {};
    want.Frequency = DEVICE_FREQUENCY;
    want.Format = platform::SAMPLE_S16LSB;
    want.Channels = DEVICE_CHANNELS;
    want.Samples = DEVICE_BUFFER_FRAMES;
    platform::AudioFormat have = {};
    if (!platform::OpenAudio(want, MixAudio, nullptr, &have)) {
        engine::WriteErrorLog("Unable to open audio device: %s", platform::LastError());
        return;
    }
    DeviceOpen = true;
    // The device starts paused, so the callback cannot see these half-written.
    ObtainedFormat.Frequency = have.Frequency;
    ObtainedFormat.Format = have.Format;
    ObtainedFormat.Channels = have.Channels;
    AudioEnabled.store(true);
    platform::PauseAudio(false);
    LoadGlobalSoundEffects(stage::GameConfig);
}

void InitAudioOffline(int32_t frequency) {
    FreeAllChannels();
    ObtainedFormat.Frequency = frequency > 0 ? frequency : DEVICE_FREQUENCY;
    ObtainedFormat.Format = platform::SAMPLE_S16LSB;
    ObtainedFormat.Channels = DEVICE_CHANNELS;
    AudioEnabled.store(true);
    LoadGlobalSoundEffects(stage::GameConfig);
}

void ReleaseAudio() {
    StopMusic();
    FreeAllChannels();
    FreeStageSoundEffects();
    FreeGlobalSoundEffects();
    if (DeviceOpen) {
        platform::CloseAudio();
        DeviceOpen = false;
    }
    AudioEnabled.store(false);
}

// Adds the effect on `channel` to the chunk's n accumulator values. The channel
// advances even when the effect volume is 0, so effects still end on time.
static void MixChannel(SfxChannel& channel, int32_t* accumulator, int32_t n, int32_t volume) {
    if (channel.SfxId < 0 || channel.SfxId >= SFX_COUNT) return;
    const SfxEntry& effect = SoundEffects[channel.SfxId];
    // "Has sample data" means at least one sample: an empty looping effect
    // would otherwise restart forever inside the lock.
    if (!effect.Samples || effect.Length <= 0) return;
    const int16_t* begin = effect.Samples;
    const int16_t* end = effect.Samples + effect.Length;
    // Never read outside the effect: a channel whose position does not lie in
    // its effect's data starts from the beginning.
    if (!channel.Position || channel.Position < begin || channel.Position > end ||
        channel.SamplesLeft < 0 || channel.SamplesLeft > end - channel.Position) {
        channel.Position = begin;
        channel.SamplesLeft = channel.SamplesLeft > 0 ? effect.Length : 0;
    }

    // The pan the effect plays with applies to all of its samples in this
    // chunk, also those before it ended and its channel was freed.
    const int32_t pan = channel.Pan;
    int16_t scratch[MIX_CHUNK_SIZE];
    int32_t copied = 0;
    while (copied < n) {
        int64_t take = std::min<int64_t>(channel.SamplesLeft, n - copied);
        if (take > 0)
            std::memcpy(scratch + copied, channel.Position, static_cast<size_t>(take) * 2);
        copied += static_cast<int32_t>(take);
        channel.Position += take;
        channel.SamplesLeft -= take;
        if (channel.SamplesLeft == 0) {
            if (channel.Loop) {
                channel.Position = begin;
                channel.SamplesLeft = effect.Length;
            } else {
                StopSfxLocked(channel.SfxId);
                break;
            }
        }
    }

    if (volume <= 0) return;
    if (pan == 0) {
        for (int32_t k = 0; k < copied; ++k) accumulator[k] += scratch[k] * volume / 100;
        return;
    }
    // Even k is the left side, odd k the right; the side away from the pan is
    // attenuated by |Pan| percent, in single precision, truncated.
    const float away = 1.0f - static_cast<float>(pan < 0 ? -pan : pan) / 100.0f;
    const float leftGain = pan < 0 ? 1.0f : away;
    const float rightGain = pan < 0 ? away : 1.0f;
    for (int32_t k = 0; k < copied; ++k) {
        int32_t x = scratch[k] * volume / 100;
        float gain = (k & 1) ? rightGain : leftGain;
        accumulator[k] += static_cast<int32_t>(static_cast<float>(x) * gain);
    }
}

void MixAudio(void*, uint8_t* stream, int length) {
    if (!AudioEnabled.load(std::memory_order_acquire)) return;
    MusicLoadStep();

    int16_t* out = reinterpret_cast<int16_t*>(stream);
    int32_t total = length / 2;
    int32_t accumulator[MIX_CHUNK_SIZE];
    while (total > 0) {
        int32_t n = std::min(total, MIX_CHUNK_SIZE);
        std::memset(accumulator, 0, sizeof(accumulator));
        MusicMixStep(accumulator, n);
        int32_t volume = std::min(SfxVolumePercent(), 100);
        for (SfxChannel& channel : Channels) MixChannel(channel, accumulator, n, volume);
        for (int32_t k = 0; k < n; ++k)
            out[k] = static_cast<int16_t>(std::clamp(accumulator[k], -32768, 32767));
        out += n;
        total -= n;
    }
}

} // namespace koral::audio
