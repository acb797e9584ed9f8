#pragma once
// Audio capture for the headless runner: instead of SDL's audio thread, the
// runner mixes after every frame body exactly the samples that frame covers
// (device rate / RefreshRate sample frames, the remainder carried to the next
// frame) and appends them to a 16-bit stereo WAV file at the device rate, so
// a run's audio is deterministic. Main thread only; each mix takes the lock.

#include <cstdint>
#include <cstdio>

namespace koral::audio {

struct WavCapture {
    FILE* File;
    int32_t Frequency;   // sample frames per second written
    int32_t RefreshRate; // frame bodies per second
    int64_t Carry;       // remainder of Frequency / RefreshRate carried on
    int64_t FramesWritten;
    int16_t* Buffer; // room for one frame body's samples
    int32_t BufferFrames;
};

// Creates `path` and writes a header for 16-bit stereo at `frequency`. A
// refresh rate of 0 or below counts as 60. False (with a log line) when the
// file cannot be created.
bool BeginWavCapture(WavCapture* capture, const char* path, int32_t frequency, int32_t refreshRate);

// After a frame body: mixes the frames it covers through MixAudio (under the
// device lock) and appends them. False when the write fails.
bool CaptureFrameAudio(WavCapture* capture);

// Writes the final sizes into the header and closes the file.
bool EndWavCapture(WavCapture* capture);

} // namespace koral::audio
