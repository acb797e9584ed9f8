#pragma once
// The tone generator shared by the sound-effect and music builders: simple
// waveforms with a frequency slide and a volume envelope, added into an
// interleaved buffer of samples between -1 and 1. Pure arithmetic with a fixed
// noise sequence, so the same tones always give the same samples.

#include "forge/forge.h"

#include <cstdint>
#include <string>
#include <vector>

namespace koral::forge {

enum class Wave { Square, Triangle, Sine, Saw, Noise };

// "square", "triangle", "sine", "saw" or "noise".
bool ParseWave(const std::string& name, Wave* wave);

struct Tone {
    Wave Shape = Wave::Square;
    double From = 440, To = 440; // frequency in Hz at the first and the last sample
    int64_t Start = 0;           // first sample frame
    int64_t Length = 0;          // sample frames
    double Volume = 0.5;         // peak amplitude, 0 .. 1
    int64_t Attack = 0;          // frames rising from 0 to the peak
    int64_t Decay = 0;           // frames falling from the peak to the sustain level
    double Sustain = 1;          // level held after the decay, 0 .. 1 of the peak
    int64_t Release = 0;         // last frames falling to 0
    int Duty = 50;               // square waves: percent of the period spent high
    int Pan = 0;                 // -100 .. 100, as the engine's mixer pans effects
};

// Adds the tone into `mix` (interleaved, `channels` 1 or 2); frames past the
// end of the buffer are dropped.
void RenderTone(const Tone& tone, int rate, int channels, std::vector<double>* mix);

// Clamps to -1 .. 1 and rounds to signed 16-bit.
int16_t ToPcm16(double sample);

// The optional "name VALUE" settings after a tone's fixed operands, shared by
// both builders: volume, attack, decay, sustain, release (milliseconds or
// percent), duty, pan; and "at MS" when `at` is given (else refused).
// `first` is the index of the first setting token.
bool ReadToneSettings(const SourceFile& src, const SourceLine& line, size_t first, int rate,
                      Tone* tone, int64_t* at, Diagnostics* diag);

// Milliseconds to sample frames at `rate`.
inline int64_t MsToFrames(int64_t ms, int rate) {
    return ms * rate / 1000;
}

} // namespace koral::forge
