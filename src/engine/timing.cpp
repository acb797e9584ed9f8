// The frame timing record (see timing.h).
#include "engine/timing.h"

namespace koral::engine {

FrameTimingRecord FrameTiming = {};

void ResetFrameTiming() {
    for (uint64_t& t : FrameTiming.Ticks) t = 0;
}

void ResetStartTiming(bool enabled) {
    FrameTiming = {};
    FrameTiming.Enabled = enabled;
}

} // namespace koral::engine
