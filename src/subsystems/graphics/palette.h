#pragma once
// Palette memory and the ink tables. Every pixel of the frame buffer is a
// palette index; this is what the indices mean: four palettes (above and below
// the water line, each normal and faded), each entry held in three forms
// (byte triple, 32-bit, RGB565) so that presenting costs one lookup per pixel
// in any colour mode; the blend table and the four tint tables used by the
// blended and tinted inks; the fade counter and the water line.
//
// Main thread only: scripts write these tables from their subs, the present
// step reads them after the frame is drawn. No locking.

#include <cstdint>

namespace koral::graphics {

// Entries per palette; every palette index is one byte.
constexpr int PALETTE_SIZE = 256;

struct PaletteColour {
    uint8_t R, G, B;
};

// One palette in its three forms, always consistent with each other:
// Colour32 = 0xFF000000 | R<<16 | G<<8 | B and
// Colour16 = (R & 0xF8)<<8 | (G & 0xFC)<<3 | B>>3.
struct PaletteMemory {
    PaletteColour Colours[PALETTE_SIZE];
    uint32_t Colour32[PALETTE_SIZE];
    uint16_t Colour16[PALETTE_SIZE];
};

// Above water, normal: written through StorePaletteColour and RotatePalette.
extern PaletteMemory Palette;
// Below water, normal: nothing writes it; it stays black.
extern PaletteMemory WaterPalette;
// Faded variants of the two, written by SetFade and shown while FadeActive > 0.
extern PaletteMemory FadedPalette;
extern PaletteMemory FadedWaterPalette;

// Set to 1 by SetFade; counted down by the stage loop at the start of each
// frame and cleared by stage loading and the developer menu's set-up.
extern int32_t FadeActive;
// Screen row (0..240) where the below-water palettes start; set every frame by
// the stage loop. 240 before any stage runs.
extern int32_t WaterLine;

// [background index * 256 + sprite index] -> index showing the blend.
constexpr int BLEND_TABLE_SIZE = PALETTE_SIZE * PALETTE_SIZE;
extern uint8_t BlendTable[BLEND_TABLE_SIZE];

// Palette index -> index showing it tinted. Sprite tinting uses table 0;
// DrawTintRect may use any of them.
constexpr int TINT_TABLE_COUNT = 4;
extern uint8_t TintTable[TINT_TABLE_COUNT][PALETTE_SIZE];

// A colour in the 16-bit form (RGB565) and the 32-bit form (opaque XRGB) the
// palettes keep and the window shows.
inline uint16_t ColourRgb565(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}
inline uint32_t ColourXrgb(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// Sets entry (index & 0xFF) of Palette in all three forms. Every writer of
// Palette (palette files, stage palettes, tile sheets, video frames) uses it.
void StorePaletteColour(int32_t index, uint8_t r, uint8_t g, uint8_t b);

// Reads entries start .. end-1 of a palette file (RGB triples, entry n at byte
// 3n; the path goes to the file reader unchanged) into Palette, the index
// wrapping at 256. False when the file cannot be opened (nothing changes) or
// the start index is negative. Uses the main file reader: no file may be open.
bool LoadPalette(const char* path, int32_t start, int32_t end);

// Script function: rotates Palette entries start..end (each & 0xFF) by one,
// towards the end when right is set, towards the start otherwise. The faded
// palettes are not rotated.
void RotatePalette(int32_t start, int32_t end, bool right);

// Script function: fades Palette and WaterPalette entries start..end
// (inclusive, limited to 0..255) towards (r, g, b) & 0xFF by alpha (& 0xFFFF,
// at most 255) into the faded palettes, and sets FadeActive to 1.
void SetFade(int32_t r, int32_t g, int32_t b, int32_t alpha, int32_t start, int32_t end);

// Script function: rebuilds BlendTable from Palette. Type 0 searches Palette
// for the colour of each blend (a set-up call: 16.7 million comparisons);
// type 1 maps the blended brightness onto a ramp of count entries from start.
// alpha & 0xFFFF, the others & 0xFF; any other type changes nothing.
void SetBlendTable(int32_t alpha, int32_t type, int32_t count, int32_t start);

// Script function: fills TintTable[table] (table 0..3, others ignored) from
// Palette: the entry's brightness (type 0) or R, G, B (types 1..3) weighted
// towards tint by alpha, mapped onto a ramp of count entries from start.
void SetTintTable(int32_t alpha, int32_t tint, int32_t type, int32_t count, int32_t start,
                  int32_t table);

// Clears all four palettes, the blend and tint tables, FadeActive, and puts
// WaterLine back to 240: the state at start. Tests and start-up.
void ResetPalettes();

} // namespace koral::graphics
