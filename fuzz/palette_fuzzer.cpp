// A palette file through LoadPalette, for a range of entries taken from the
// first four bytes (two signed 16-bit indices); the rest is the file.
#include "fuzz_common.h"

#include "subsystems/graphics/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koral;
    if (size < 4) return 0;
    const int32_t start = static_cast<int16_t>(data[0] | data[1] << 8);
    const int32_t end = static_cast<int16_t>(data[2] | data[3] << 8);
    fuzz::ServeInput("Data/Palettes/Fuzz.act", data + 4, size - 4);
    graphics::LoadPalette("Data/Palettes/Fuzz.act", start, end);
    fuzz::EndRun();
    return 0;
}
