// The frame timing record (see timing.h).
#include "ground/timing.h"

namespace koral::engine {

FrameTimingRecord FrameTiming = {};

void ResetFrameTiming(bool readCpu) {
    for (uint64_t& t : FrameTiming.Ticks) t = 0;
    for (uint64_t& t : FrameTiming.CpuNanoseconds) t = 0;
    // CpuClock keeps the pointer while this one is null, so a later call with readCpu true can
    // restore it.
    FrameTiming.ReadCpuClock = readCpu ? FrameTiming.CpuClock : nullptr;
}

void ResetStartTiming(uint64_t (*readCounter)(), uint64_t (*readCpuClock)()) {
    FrameTiming = {};
    FrameTiming.Enabled = readCounter != nullptr;
    FrameTiming.ReadCounter = readCounter;
    // Without a counter the processor clock is dropped too, so ResetFrameTiming cannot bring it
    // back.
    FrameTiming.ReadCpuClock = readCounter != nullptr ? readCpuClock : nullptr;
    FrameTiming.CpuClock = FrameTiming.ReadCpuClock;
}

} // namespace koral::engine
