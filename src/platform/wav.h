#pragma once
// The layout of a WAV image, read without trusting it: every chunk is checked
// against the bytes really there before anything is read from it. Both
// platforms run it before they parse a sound effect, and the headless parser
// takes the samples from what it finds. No SDL here.

#include <cstdint>

namespace koral::platform {

// Format tags the engine meets.
constexpr uint16_t WAV_FORMAT_PCM = 1;
constexpr uint16_t WAV_FORMAT_FLOAT = 3;
constexpr uint16_t WAV_FORMAT_EXTENSIBLE = 0xFFFE;

struct WavLayout {
    uint16_t FormatTag; // the sub-format's tag for WAV_FORMAT_EXTENSIBLE
    uint16_t Channels;
    uint32_t Frequency;
    uint16_t BlockAlign; // bytes per sample frame
    uint16_t Bits;       // bits per sample
    uint32_t DataOffset; // the first sample byte, from the start of the image
    uint32_t DataBytes;  // sample bytes, all inside the image
};

// Walks the RIFF chunks of `size` bytes: "RIFF" ... "WAVE", a "fmt " chunk of
// at least 16 bytes before a "data" chunk, and no chunk that claims more bytes
// than the image holds. False with a short reason (static text) otherwise.
bool InspectWav(const uint8_t* data, int32_t size, WavLayout* layout, const char** reason);

} // namespace koral::platform
