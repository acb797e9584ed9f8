#pragma once
// Pieces shared by the audio subsystem's own files. Everything here expects the
// caller to hold the device lock already (or to run before the device exists).

#include <cstdint>

namespace koral::audio {

// StopSfx without taking the lock: the mixer ends effects with it.
void StopSfxLocked(int32_t id);
// Frees the four channels without taking the lock.
void FreeAllChannelsLocked();

// The settings' effect and music volumes, integer percentages 0 .. 100, read
// without the lock.
int32_t SfxVolumePercent();
int32_t BgmVolumePercent();

} // namespace koral::audio
