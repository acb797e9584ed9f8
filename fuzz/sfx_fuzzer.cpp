// A sound effect: the file's bytes through LoadSoundEffect (the WAV checks,
// the platform's parser and the conversion to the device format), then played
// to its end or for a second. The device rate comes from the input's size, so
// conversions to 44100, 48000 and 22050 Hz are all reached.
#include "fuzz_common.h"

#include "subsystems/audio/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koral;
    fuzz::UseOfflineAudio(fuzz::DeviceRateFor(size));
    fuzz::ServeInput("Data/SoundFX/Fuzz.wav", data, size);
    audio::LoadSoundEffect("Fuzz.wav", 0);
    const audio::SfxEntry& entry = audio::SoundEffects[0];
    if (entry.Loaded && (entry.Length < 0 || entry.Length * 2 > audio::SFX_MAX_BYTES))
        __builtin_trap();
    audio::PlaySfx(0, false);
    static uint8_t out[4096];
    for (int i = 0; i < 44 && audio::Channels[0].SfxId == 0; ++i)
        audio::MixAudio(nullptr, out, sizeof(out));
    audio::FreeAllChannels();
    audio::GlobalSfxCount = 1;
    audio::FreeGlobalSoundEffects();
    fuzz::EndRun();
    return 0;
}
