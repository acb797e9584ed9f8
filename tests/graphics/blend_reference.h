// The colour blend table built the straightforward way: for every pair, scan
// all 256 entries in order. The engine's faster search must give the same
// table byte for byte; the palette tests and the benchmark compare against it.
#pragma once

#include "subsystems/graphics/palette.h"

#include <cstdint>
#include <cstdlib>

namespace koral_test {

inline void ReferenceColourBlend(const koral::graphics::PaletteMemory& palette, int32_t alpha,
                                 uint8_t* table) {
    using koral::graphics::PALETTE_SIZE;
    const uint32_t a = uint32_t(alpha) & 0xFFFF, inv = (255 - a) & 0xFFFF;
    for (int d = 0; d < PALETTE_SIZE; ++d)
        for (int s = 0; s < PALETTE_SIZE; ++s) {
            const auto& dc = palette.Colours[d];
            const auto& sc = palette.Colours[s];
            const int tr = int(((sc.R * a + dc.R * inv) & 0xFFFF) >> 8);
            const int tg = int(((sc.G * a + dc.G * inv) & 0xFFFF) >> 8);
            const int tb = int(((sc.B * a + dc.B * inv) & 0xFFFF) >> 8);
            int best = -1, br = 0, bg = 0, bb = 0;
            for (int j = 0; j < PALETTE_SIZE; ++j) {
                const auto& c = palette.Colours[j];
                const int er = std::abs(c.R - tr), eg = std::abs(c.G - tg), eb = std::abs(c.B - tb);
                if (best < 0 || (er < br && eg < bg && eb < bb)) {
                    best = j;
                    br = er;
                    bg = eg;
                    bb = eb;
                }
            }
            table[d * PALETTE_SIZE + s] = uint8_t(best);
        }
}

} // namespace koral_test
