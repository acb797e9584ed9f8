// Every test program runs on SDL's dummy video and audio drivers unless the
// caller chose drivers of its own: tests never open a real window or device.
#include <cstdlib>

namespace {

struct HeadlessDrivers {
    HeadlessDrivers() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} Drivers;

} // namespace
