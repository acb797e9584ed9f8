#pragma once
// The frame timing record: how long each phase of a frame body took, in wall
// time and in the main thread's processor time, read by koral-tool bench. The
// stage loop and the present step add to it at their phase boundaries while it
// is switched on; switched off (the default) nothing reads a clock. It never
// changes what the engine does or draws.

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
    // Processor time of the main thread in each phase, in nanoseconds (0 when
    // ReadCpuClock is null).
    uint64_t CpuNanoseconds[TIMING_PHASE_COUNT];
    // The counter when the first present since ResetStartTiming finished
    // (0 until then).
    uint64_t FirstPresentEnd;
    uint64_t (*ReadCounter)();  // the high-resolution counter, set with Enabled
    uint64_t (*ReadCpuClock)(); // the calling thread's processor time in ns, or null
    uint64_t (*CpuClock)();     // the one ResetStartTiming was given
};

// Where a phase started, on both clocks.
struct TimingMark {
    uint64_t Counter, CpuNanoseconds;
};

extern FrameTimingRecord FrameTiming;

// Main thread, at a phase's start: both clocks, or zeros while timing is off.
// The processor clock is read outside the counter's span, so the wall time
// does not hold the cost of reading it.
inline TimingMark BeginTiming() {
    if (!FrameTiming.Enabled) return TimingMark{0, 0};
    const uint64_t cpu = FrameTiming.ReadCpuClock ? FrameTiming.ReadCpuClock() : 0;
    return TimingMark{FrameTiming.ReadCounter(), cpu};
}

// Main thread, at the phase's end: adds the time since `start` to `phase`.
inline void EndTiming(TimingPhase phase, const TimingMark& start) {
    if (!FrameTiming.Enabled) return;
    FrameTiming.Ticks[phase] += FrameTiming.ReadCounter() - start.Counter;
    if (FrameTiming.ReadCpuClock)
        FrameTiming.CpuNanoseconds[phase] += FrameTiming.ReadCpuClock() - start.CpuNanoseconds;
}

// koral-tool bench, before each frame body: clears the phase totals; the
// phases of this frame read the processor clock too when `readCpu` (and one
// was given to ResetStartTiming), else only the counter.
void ResetFrameTiming(bool readCpu = true);

// koral-tool bench, before start-up: clears everything, including
// FirstPresentEnd, and switches timing on (with the counter to read, the
// platform's high-resolution one, and optionally the processor clock) or off
// (readCounter null).
void ResetStartTiming(uint64_t (*readCounter)(), uint64_t (*readCpuClock)() = nullptr);

} // namespace koral::engine
