// The video file: header into a surface slot, then every frame as a script's
// NextVideoFrame shows them, with a sprite sheet loaded in between (the video
// keeps its own position in the file reader).
#include "fuzz_common.h"

#include "subsystems/graphics/surfaces.h"
#include "subsystems/graphics/video.h"

namespace {
// Frames shown per run at most; a file may claim 65535.
constexpr int FRAME_LIMIT = 300;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koral;
    graphics::ReleaseAllSurfaces();
    fuzz::ServeInput("Data/Sprites/Fuzz.kov", data, size);
    graphics::LoadSpriteSheet("Fuzz.kov");
    for (int i = 0; i < FRAME_LIMIT && graphics::Video.VideoPlaying; ++i) {
        graphics::NextVideoFrame();
        if (i == 1) graphics::LoadSpriteSheet("Missing.gif");
    }
    graphics::ReleaseAllSurfaces();
    fuzz::EndRun();
    return 0;
}
