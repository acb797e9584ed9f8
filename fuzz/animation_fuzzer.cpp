// The player's animation file: sheet names, animations with their frames,
// hitboxes and base speeds, into animation set 0 (sheets are not on disk).
#include "fuzz_common.h"

#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/surfaces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koral;
    graphics::ResetAnimations();
    graphics::ReleaseAllSurfaces();
    fuzz::ServeInput("Data/Animations/Fuzz.ani", data, size);
    graphics::ReadAnimationFile("Fuzz.ani");
    fuzz::EndRun();
    return 0;
}
