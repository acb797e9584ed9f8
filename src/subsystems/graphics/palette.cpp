// Palette memory, fades, rotation, the blend and tint tables.
#include "subsystems/graphics/palette.h"

#include <cstdlib>
#include <cstring>

namespace koral::graphics {

PaletteMemory Palette;
PaletteMemory WaterPalette;
PaletteMemory FadedPalette;
PaletteMemory FadedWaterPalette;
int32_t FadeActive = 0;
int32_t WaterLine = 240;
uint8_t BlendTable[BLEND_TABLE_SIZE];
uint8_t TintTable[TINT_TABLE_COUNT][PALETTE_SIZE];

// Writes one entry in all three forms.
static void SetEntry(PaletteMemory* palette, int index, uint8_t r, uint8_t g, uint8_t b) {
    palette->Colours[index] = {r, g, b};
    palette->Colour32[index] = ColourXrgb(r, g, b);
    palette->Colour16[index] = ColourRgb565(r, g, b);
}

// Copies entry `from` onto entry `to`, all three forms.
static void CopyEntry(PaletteMemory* palette, int to, int from) {
    palette->Colours[to] = palette->Colours[from];
    palette->Colour32[to] = palette->Colour32[from];
    palette->Colour16[to] = palette->Colour16[from];
}

void StorePaletteColour(int32_t index, uint8_t r, uint8_t g, uint8_t b) {
    SetEntry(&Palette, index & 0xFF, r, g, b);
}

void RotatePalette(int32_t start, int32_t end, bool right) {
    start &= 0xFF;
    end &= 0xFF;
    // With start above end nothing moves and the remembered entry is copied
    // onto the other end.
    const int from = right ? end : start, to = right ? start : end;
    const PaletteColour colour = Palette.Colours[from];
    const uint32_t colour32 = Palette.Colour32[from];
    const uint16_t colour16 = Palette.Colour16[from];
    if (right) {
        for (int i = end; i > start; --i) CopyEntry(&Palette, i, i - 1);
    } else {
        for (int i = start; i < end; ++i) CopyEntry(&Palette, i, i + 1);
    }
    Palette.Colours[to] = colour;
    Palette.Colour32[to] = colour32;
    Palette.Colour16[to] = colour16;
}

void SetFade(int32_t r, int32_t g, int32_t b, int32_t alpha, int32_t start, int32_t end) {
    FadeActive = 1;
    const uint32_t fr = uint32_t(r) & 0xFF, fg = uint32_t(g) & 0xFF, fb = uint32_t(b) & 0xFF;
    uint32_t a = uint32_t(alpha) & 0xFFFF;
    if (a > 255) a = 255;
    const uint32_t inv = 255 - a;
    if (start < 0) start = 0;
    if (end > PALETTE_SIZE - 1) end = PALETTE_SIZE - 1;
    for (int32_t i = start; i <= end; ++i) {
        const PaletteColour& c = Palette.Colours[i];
        SetEntry(&FadedPalette, i, uint8_t((c.R * inv + fr * a) >> 8),
                 uint8_t((c.G * inv + fg * a) >> 8), uint8_t((c.B * inv + fb * a) >> 8));
        const PaletteColour& w = WaterPalette.Colours[i];
        SetEntry(&FadedWaterPalette, i, uint8_t((w.R * inv + fr * a) >> 8),
                 uint8_t((w.G * inv + fg * a) >> 8), uint8_t((w.B * inv + fb * a) >> 8));
    }
}

// The blend and tint weights are 16-bit: the weighted sum is taken modulo
// 65536 before its shift (unsigned 32-bit wrap-around keeps that exact).
static inline uint32_t Weigh(uint32_t x, uint32_t xWeight, uint32_t y, uint32_t yWeight) {
    return ((x * xWeight + y * yWeight) & 0xFFFF) >> 8;
}

static inline uint32_t Brightness(const PaletteColour& c) {
    return (c.R + c.G + c.B) / 3;
}

// The colour search: scanning the entries in order, the first entry is the
// best until a later one is strictly closer in all three channels at once.
//
// Done as a walk over entry sets instead of a scan. The best's three
// distances only ever shrink, so no entry before the current best can be
// closer than it in all three channels (it would have been taken when the
// scan passed it, or it was a best that was replaced by something closer).
// The next best of the scan is therefore the lowest-numbered entry of
// "entries strictly closer in every channel", and that set is the AND of
// three channel-value ranges, each read off prefix sets of the palette.
namespace {

constexpr int SET_WORDS = PALETTE_SIZE / 64;

// ChannelAtMost[c][v + 1]: entries whose channel c is at most v.
uint64_t ChannelAtMost[3][PALETTE_SIZE + 1][SET_WORDS];

void BuildChannelSets() {
    memset(ChannelAtMost, 0, sizeof(ChannelAtMost));
    for (int j = 0; j < PALETTE_SIZE; ++j) {
        const PaletteColour& c = Palette.Colours[j];
        const uint8_t value[3] = {c.R, c.G, c.B};
        for (int ch = 0; ch < 3; ++ch) ChannelAtMost[ch][value[ch] + 1][j / 64] |= 1ull << (j % 64);
    }
    for (int ch = 0; ch < 3; ++ch)
        for (int v = 1; v <= PALETTE_SIZE; ++v)
            for (int w = 0; w < SET_WORDS; ++w)
                ChannelAtMost[ch][v][w] |= ChannelAtMost[ch][v - 1][w];
}

// The prefix-set rows bounding channel values strictly within `distance` of
// `target`: the set is rows[hi] & ~rows[lo]. An empty range when distance is 0.
inline void ChannelRange(int target, int distance, int* lo, int* hi) {
    const int low = target - distance + 1, high = target + distance - 1;
    *lo = low < 0 ? 0 : low;
    *hi = (high > PALETTE_SIZE - 1 ? PALETTE_SIZE - 1 : high) + 1;
    if (*hi < *lo) *hi = *lo;
}

uint8_t ClosestEntry(int tr, int tg, int tb) {
    int best = 0;
    for (;;) {
        const PaletteColour& c = Palette.Colours[best];
        const int dr = std::abs(c.R - tr), dg = std::abs(c.G - tg), db = std::abs(c.B - tb);
        if (dr == 0 || dg == 0 || db == 0) return uint8_t(best);
        int rlo, rhi, glo, ghi, blo, bhi;
        ChannelRange(tr, dr, &rlo, &rhi);
        ChannelRange(tg, dg, &glo, &ghi);
        ChannelRange(tb, db, &blo, &bhi);
        int next = -1;
        for (int w = 0; w < SET_WORDS; ++w) {
            const uint64_t closer = (ChannelAtMost[0][rhi][w] & ~ChannelAtMost[0][rlo][w]) &
                                    (ChannelAtMost[1][ghi][w] & ~ChannelAtMost[1][glo][w]) &
                                    (ChannelAtMost[2][bhi][w] & ~ChannelAtMost[2][blo][w]);
            if (closer != 0) {
                next = w * 64 + __builtin_ctzll(closer);
                break;
            }
        }
        if (next < 0) return uint8_t(best);
        best = next;
    }
}

} // namespace

void SetBlendTable(int32_t alpha, int32_t type, int32_t count, int32_t start) {
    const uint32_t a = uint32_t(alpha) & 0xFFFF;
    const uint32_t inv = (255 - a) & 0xFFFF;
    const uint32_t n = uint32_t(count) & 0xFF, first = uint32_t(start) & 0xFF;
    type &= 0xFF;
    if (type == 0) {
        BuildChannelSets();
        for (int d = 0; d < PALETTE_SIZE; ++d) {
            const PaletteColour& dc = Palette.Colours[d];
            for (int s = 0; s < PALETTE_SIZE; ++s) {
                const PaletteColour& sc = Palette.Colours[s];
                BlendTable[d * PALETTE_SIZE + s] =
                    ClosestEntry(int(Weigh(sc.R, a, dc.R, inv)), int(Weigh(sc.G, a, dc.G, inv)),
                                 int(Weigh(sc.B, a, dc.B, inv)));
            }
        }
    } else if (type == 1) {
        for (int d = 0; d < PALETTE_SIZE; ++d) {
            const uint32_t bd = Brightness(Palette.Colours[d]);
            for (int s = 0; s < PALETTE_SIZE; ++s) {
                const uint32_t v = Weigh(Brightness(Palette.Colours[s]), a, bd, inv);
                BlendTable[d * PALETTE_SIZE + s] = uint8_t(((v * n) >> 8) + first);
            }
        }
    }
}

void SetTintTable(int32_t alpha, int32_t tint, int32_t type, int32_t count, int32_t start,
                  int32_t table) {
    table &= 0xFF;
    type &= 0xFF;
    if (table >= TINT_TABLE_COUNT || type > 3) return;
    const uint32_t a = uint32_t(alpha) & 0xFFFF, t = uint32_t(tint) & 0xFFFF;
    const uint32_t inv = (255 - a) & 0xFFFF;
    const uint32_t n = uint32_t(count) & 0xFF, first = uint32_t(start) & 0xFF;
    for (int k = 0; k < PALETTE_SIZE; ++k) {
        const PaletteColour& c = Palette.Colours[k];
        uint32_t x = 0;
        switch (type) {
        case 0:
            x = Brightness(c);
            break;
        case 1:
            x = c.R;
            break;
        case 2:
            x = c.G;
            break;
        default:
            x = c.B;
            break;
        }
        const uint32_t v = Weigh(x, inv, t, a);
        TintTable[table][k] = uint8_t(((v * n) >> 8) + first);
    }
}

void ResetPalettes() {
    memset(&Palette, 0, sizeof(Palette));
    memset(&WaterPalette, 0, sizeof(WaterPalette));
    memset(&FadedPalette, 0, sizeof(FadedPalette));
    memset(&FadedWaterPalette, 0, sizeof(FadedWaterPalette));
    memset(BlendTable, 0, sizeof(BlendTable));
    memset(TintTable, 0, sizeof(TintTable));
    FadeActive = 0;
    WaterLine = 240;
}

} // namespace koral::graphics
