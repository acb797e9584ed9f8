// One sprite-sheet format, chosen at build time (KORAL_IMAGE_EXTENSION: gif,
// bmp or gfx), loaded into a surface slot through the file reader as a
// script's LoadSpriteSheet would, and checked to lie inside the store. One
// input in eight (by its size) also removes the sheet again: the removal moves
// the rest of the 4 MB store down, which took nine tenths of each run when
// every input did it.
#include "fuzz_common.h"

#include "subsystems/graphics/surfaces.h"

#ifndef KORAL_IMAGE_EXTENSION
#error "KORAL_IMAGE_EXTENSION names the format"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koral;
    graphics::ReleaseAllSurfaces();
    const char* path = "Data/Sprites/Fuzz." KORAL_IMAGE_EXTENSION;
    fuzz::ServeInput(path, data, size);
    int32_t slot = graphics::LoadSpriteSheet("Fuzz." KORAL_IMAGE_EXTENSION);
    // A sheet the loader kept must lie inside the pool, and so must the fill position.
    const graphics::ImageSurface& s = graphics::ImageSurfaces[slot];
    int64_t end = static_cast<int64_t>(s.PixelOffset) + int64_t{s.Width} * s.Height;
    if (s.FileName[0] && s.Width > 0 && s.Height > 0 &&
        (s.PixelOffset < 0 || end > graphics::IMAGE_POOL_SIZE))
        __builtin_trap();
    if (graphics::ImagePoolUsed < 0 || graphics::ImagePoolUsed > graphics::IMAGE_POOL_SIZE)
        __builtin_trap();
    if (size % 8 == 0) graphics::RemoveSpriteSheet("", slot);
    fuzz::EndRun();
    return 0;
}
