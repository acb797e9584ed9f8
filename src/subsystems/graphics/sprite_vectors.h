#pragma once
// Vector pixel rows for the scaled and turned sprites (sprites.cpp only),
// used when the processor has AVX2; each draws exactly what the portable loop
// beside its call draws, byte for byte.

#include <cstdint>

namespace koral::graphics {

// True when the processor runs the rows below (x86-64 with AVX2).
bool SpriteVectorsAvailable();

// The source columns of one scaled row cut into windows: runs of at most 16
// screen pixels whose sheet columns all lie within 16 consecutive sheet
// pixels, so that one 16-byte read and one byte shuffle fetch the run.
constexpr int32_t WINDOW_SIZE = 16;
constexpr int32_t WINDOW_COUNT_MAX = 1024; // one per screen pixel at most (SCREEN_WIDTH_MAX)
struct RowWindows {
    int32_t Count;
    int32_t Start[WINDOW_COUNT_MAX];             // first screen pixel of the window in the row
    int32_t From[WINDOW_COUNT_MAX];              // first sheet column read
    uint8_t Pick[WINDOW_COUNT_MAX][WINDOW_SIZE]; // sheet column - From per pixel, 0x80 past the run
};

// Cuts columns[0..n) (every one inside 0..sheetWidth-1, in order forwards or
// backwards) into windows that never read outside the sheet row. False when
// the sheet is narrower than a window or n is above WINDOW_COUNT_MAX.
bool BuildRowWindows(const int32_t* columns, int32_t n, int32_t sheetWidth, RowWindows* out);

// out[i] = line[columns[i]] for the row the windows were cut from; writes up
// to WINDOW_SIZE - 1 bytes past the row's end.
void FetchRowAvx2(const uint8_t* line, const RowWindows& windows, uint8_t* out);

// dst[i] takes src[-i] where that pixel is not 0, for a row of at least 32.
void MirroredRowAvx2(const uint8_t* src, uint8_t* dst, int32_t width);

// One run of a turned sprite: pixel i of dst takes the sheet pixel at
// ImagePool[sheetOffset + ((v + i * dv) >> 9) * pitch + ((u + i * du) >> 9)]
// when it is not 0. Every position of the run lies inside the sheet, and
// every u and v of it fits in 31 bits. Sheet bytes are read as whole aligned
// 4-byte words of ImagePool, so no read leaves the pool.
void TurnedRunAvx2(int32_t sheetOffset, int32_t pitch, int32_t u, int32_t v, int32_t du, int32_t dv,
                   uint8_t* dst, int32_t n);

} // namespace koral::graphics
