#pragma once
// The frame timing record: how long each phase of a frame body took, read by
// koral-tool bench. The stage loop and the present step add to it at their
// phase boundaries while it is switched on; switched off (the default) nothing
// reads the clock. It never changes what the engine does or draws.

#include <cstdint>

namespace koral::engine {

enum TimingPhase : int32_t {
    TIMING_OBJECTS = 0,        // object processing (the scripts' main subs)
    TIMING_LAYERS = 1,         // tile layer drawing
    TIMING_OBJECT_DRAWING = 2, // the draw lists (the scripts' draw subs)
    TIMING_PRESENT = 3,        // the frame's conversion through the palettes
    TIMING_HANDOVER = 4,       // the converted frame to the texture and the window
    TIMING_AUDIO = 5,          // mixing one frame's samples (the caller's own)
    TIMING_STAGE_LOAD = 6,     // a stage load (the stage loop's load state)
    TIMING_PHASE_COUNT = 7,
};

struct FrameTimingRecord {
    bool Enabled;
    // Counter ticks (platform::GetPerformanceFrequency per second) spent in
    // each phase since the last ResetFrameTiming.
    uint64_t Ticks[TIMING_PHASE_COUNT];
    // The counter when the first present since ResetStartTiming finished
    // (0 until then).
    uint64_t FirstPresentEnd;
    uint64_t (*ReadCounter)(); // the high-resolution counter, set with Enabled
};

extern FrameTimingRecord FrameTiming;

// Main thread, at a phase's start: the counter, or 0 while timing is off.
inline uint64_t BeginTiming() {
    return FrameTiming.Enabled ? FrameTiming.ReadCounter() : 0;
}

// Main thread, at the phase's end: adds the time since `start` to `phase`.
inline void EndTiming(TimingPhase phase, uint64_t start) {
    if (FrameTiming.Enabled) FrameTiming.Ticks[phase] += FrameTiming.ReadCounter() - start;
}

// koral-tool bench, before each frame body: clears the phase totals.
void ResetFrameTiming();

// koral-tool bench, before start-up: clears everything, including
// FirstPresentEnd, and switches timing on (with the counter to read, the
// platform's high-resolution one) or off (readCounter null).
void ResetStartTiming(uint64_t (*readCounter)());

} // namespace koral::engine
