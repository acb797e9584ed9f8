// The frame timing record (see timing.h).
#include "ground/timing.h"

namespace koral::engine {

FrameTimingRecord FrameTiming = {};

void ResetFrameTiming() {
    for (uint64_t& t : FrameTiming.Ticks) t = 0;
}

void ResetStartTiming(uint64_t (*readCounter)()) {
    FrameTiming = {};
    FrameTiming.Enabled = readCounter != nullptr;
    FrameTiming.ReadCounter = readCounter;
}

} // namespace koral::engine
