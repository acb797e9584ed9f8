#pragma once
// Vector pixel rows for the scaled, tinted and turned sprites (sprites.cpp only),
// used when the processor has AVX2; each draws exactly what the portable loop
// beside its call draws, byte for byte.

#include "subsystems/graphics/display.h"

#include <cstdint>

namespace koral::graphics {

// True when the processor runs the rows below (x86-64 with AVX2).
bool SpriteVectorsAvailable();

// The source columns of one scaled row in blocks of 16 screen pixels, each
// block fetched from one or more windows: 16 consecutive sheet pixels read
// at once and shuffled into place. Blocks follow one another; when the row is
// not a multiple of 16 long, the last block ends on the row's last pixel and
// overlaps the one before it.
constexpr int32_t WINDOW_SIZE = 16;
constexpr int32_t ROW_BLOCKS_MAX = SCREEN_WIDTH_MAX / WINDOW_SIZE + 1; // the widest row
constexpr int32_t ROW_WINDOWS_MAX = ROW_BLOCKS_MAX * WINDOW_SIZE;      // one per pixel at most
struct RowWindows {
    int32_t Blocks;
    int32_t BlockStart[ROW_BLOCKS_MAX];         // first screen pixel of the block
    int32_t FirstWindow[ROW_BLOCKS_MAX + 1];    // the block's windows up to the next block's
    int32_t From[ROW_WINDOWS_MAX];              // first sheet column read
    uint8_t Pick[ROW_WINDOWS_MAX][WINDOW_SIZE]; // sheet column - From per pixel, 0x80 elsewhere
};

// Cuts columns[0..n) (every one inside 0..sheetWidth-1, in order forwards or
// backwards) into blocks and windows that never read outside the sheet row.
// False when the sheet is narrower than a window or the row is shorter than a
// block or longer than the screen.
bool BuildRowWindows(const int32_t* columns, int32_t n, int32_t sheetWidth, RowWindows* out);

// Draws one scaled row: dst[i] takes line[columns[i]] where that is not 0.
void ScaledRowAvx2(const uint8_t* line, const RowWindows& windows, uint8_t* dst);

// dst[i] takes src[-i] where that pixel is not 0, for a row of at least 32.
void MirroredRowAvx2(const uint8_t* src, uint8_t* dst, int32_t width);

// As ScaledRowAvx2, but where line[columns[i]] is not 0 the screen pixel d
// becomes tint[d] (a 256-byte table); for rows of at least 32.
void ScaledTintRowAvx2(const uint8_t* line, const RowWindows& windows, const uint8_t* tint,
                       uint8_t* dst);

// Where pixels[i] is not 0, the screen pixel d at dst[i] becomes tint[d]
// (a 256-byte table); for rows of at least 32.
void TintRowAvx2(const uint8_t* tint, const uint8_t* pixels, uint8_t* dst, int32_t n);

// One run of a turned sprite: pixel i of dst takes the sheet pixel at
// ImagePool[sheetOffset + ((v + i * dv) >> 9) * pitch + ((u + i * du) >> 9)]
// when it is not 0. Every position of the run lies inside the sheet, and
// every u and v of it fits in 31 bits. Sheet bytes are read as whole aligned
// 4-byte words of ImagePool, so no read leaves the pool.
void TurnedRunAvx2(int32_t sheetOffset, int32_t pitch, int32_t u, int32_t v, int32_t du, int32_t dv,
                   uint8_t* dst, int32_t n);

} // namespace koral::graphics
