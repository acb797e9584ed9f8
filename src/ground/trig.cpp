// The trigonometric tables.
#include "ground/engine.h"

#include <cmath>

namespace koral::engine {

void BuildTrigTables() {
    for (int i = 0; i < TRIG512_SIZE; ++i) {
        // The angle in single precision: i / 256, times pi in double, rounded back.
        float step = static_cast<float>(i) * 0.00390625f;
        float angle = static_cast<float>(static_cast<double>(step) * M_PI);
        SinTable512[i] = static_cast<int32_t>(static_cast<double>(sinf(angle)) * 512.0);
        CosTable512[i] = static_cast<int32_t>(static_cast<double>(cosf(angle)) * 512.0);
    }
    // The quarter points exactly.
    SinTable512[0] = 0;
    SinTable512[128] = 512;
    SinTable512[256] = 0;
    SinTable512[384] = -512;
    CosTable512[0] = 512;
    CosTable512[128] = 0;
    CosTable512[256] = -512;
    CosTable512[384] = 0;
    for (int i = 0; i < TRIG256_SIZE; ++i) {
        SinTable256[i] = SinTable512[i * 2] >> 1;
        CosTable256[i] = CosTable512[i * 2] >> 1;
    }
}

} // namespace koral::engine
