// The calling thread's processor time, the same on every platform of this
// engine (POSIX thread clocks), so both platform libraries build it.
#include "platform/platform.h"

#include <ctime>

namespace koral::platform {

namespace {

// Reads a clock through the C library's reader, whatever its record is called.
template <typename Reading> uint64_t ReadNanoseconds(int (*read)(clockid_t, Reading*)) {
    Reading t{};
    read(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

} // namespace

uint64_t GetThreadCpuNanoseconds() {
    return ReadNanoseconds(clock_gettime);
}

} // namespace koral::platform
