#pragma once
// The five sprite primitives: rectangles of a surface copied into the frame
// buffer with palette index 0 transparent (plain, blended, scaled, scaled
// tint, rotated), with the engine's exact clipping and fixed-point stepping.
// They keep no state: each reads ScreenWidth, FrameBuffer, ImagePool, the
// surface table and the blend/tint tables as they are at the call.
// Main thread only (script execution and object drawing).
//
// Reads never leave the sheet: sheet pixels outside the surface's own
// rectangle draw as transparent, and a sheet index outside the table (or a
// surface not inside ImagePool) draws nothing.

#include <cstdint>

namespace koral::graphics {

// One cut-out of a sheet and where it sits relative to its object.
struct SpriteFrame {
    int32_t SheetX, SheetY; // top-left of the rectangle in the sheet
    int32_t Width, Height;
    int32_t OriginX, OriginY; // offset from the object's position to the rectangle's top-left
    uint8_t SheetNo;          // surface (animation frames only)
    uint8_t BoxNo;            // hitbox (animation frames only)
};

// Directions: only FLIP_X mirrors, and only in the scaled and rotated primitives.
enum : int32_t { FLIP_NONE = 0, FLIP_X = 1, FLIP_Y = 2, FLIP_XY = 3 };

// Plain copy of width x height sheet pixels at (sheetX, sheetY) to screen (x, y).
void BlitSprite(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sheetX, int32_t sheetY,
                int32_t sheet);

// As BlitSprite; each opaque sprite pixel s over screen pixel d writes
// BlendTable[d * 256 + s].
void BlitBlendedSprite(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sheetX,
                       int32_t sheetY, int32_t sheet);

// Scaled about the pivot: (x, y) is the pivot on screen, (px, py) the pivot
// inside the rectangle; scale 512 is full size. Mirrored when direction is FLIP_X.
void BlitScaledSprite(int32_t direction, int32_t x, int32_t y, int32_t px, int32_t py,
                      int32_t scaleX, int32_t scaleY, int32_t width, int32_t height, int32_t sheetX,
                      int32_t sheetY, int32_t sheet);

// As BlitScaledSprite, but where the sprite is opaque the screen pixel d
// becomes TintTable[0][d].
void BlitScaledTintSprite(int32_t direction, int32_t x, int32_t y, int32_t px, int32_t py,
                          int32_t scaleX, int32_t scaleY, int32_t width, int32_t height,
                          int32_t sheetX, int32_t sheetY, int32_t sheet);

// Rotated about the pivot (rotation: 512 steps per turn, increasing clockwise),
// mirrored first when direction is FLIP_X. Reads SinTable512/CosTable512.
void BlitRotatedSprite(int32_t direction, int32_t x, int32_t y, int32_t px, int32_t py,
                       int32_t sheetX, int32_t sheetY, int32_t width, int32_t height,
                       int32_t rotation, int32_t sheet);

// The scaled and turned sprites draw with vector rows (AVX2) when the
// processor has them, the default; false draws with the portable rows, which
// give the same pictures. Returns whether the vector rows are in use. Tests
// draw with both.
bool UseSpriteVectors(bool on);

} // namespace koral::graphics
