#include "ground/engine.h"
#include "subsystems/audio/internal.h"

namespace koral::audio {

// The settings' volumes (atomics: the audio thread reads them).
int32_t SfxVolumePercent() {
    return engine::SFXVolume.load(std::memory_order_relaxed);
}
int32_t BgmVolumePercent() {
    return engine::BGMVolume.load(std::memory_order_relaxed);
}

} // namespace koral::audio
