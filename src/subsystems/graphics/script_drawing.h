#pragma once
// The script drawing functions, built on the sprite primitives. The
// interpreter calls them from the script built-ins with the evaluated
// operands and a SpriteDrawContext describing the running object, its type's
// frames and sheet, and the camera. Frame numbers are relative to the type's
// first frame; a frame outside the frame list draws nothing.
// Main thread only (script execution in draw order).

#include "subsystems/graphics/sprites.h"

#include <cstdint>

namespace koral::graphics {

// Ink effects and FX selectors as scripts name them.
enum : int32_t { INK_NONE = 0, INK_BLEND = 1, INK_TINT = 2 };
enum : int32_t { FX_SCALE = 0, FX_ROTATE = 1, FX_INK = 2, FX_TINT = 3 };

struct SpriteDrawContext {
    const SpriteFrame* FrameList;         // the script frame list (DefinedFrames)
    int32_t FrameListSize;                // entries of FrameList that may be read
    int32_t FirstFrame;                   // the type's Frames: frame n is FrameList[FirstFrame + n]
    int32_t Sheet;                        // the type's SpriteSheet
    int32_t XPos, YPos;                   // the running object's position, 16.16
    int32_t Scale;                        // 512 = full size
    int32_t Rotation;                     // 512 steps per turn
    int32_t Direction;                    // FLIP_*
    int32_t InkEffect;                    // INK_*
    int32_t XScrollOffset, YScrollOffset; // camera
};

// BlitSprite of the frame at the object's integer position minus the camera.
void DrawSprite(const SpriteDrawContext& ctx, int32_t frame);
// x, y: 16.16 world position.
void DrawSpriteXY(const SpriteDrawContext& ctx, int32_t frame, int32_t x, int32_t y);
// x, y: screen pixels.
void DrawSpriteScreenXY(const SpriteDrawContext& ctx, int32_t frame, int32_t x, int32_t y);
// Effect by fx (FX_SCALE, FX_ROTATE, FX_INK, FX_TINT) with the object's Scale,
// Rotation, Direction and InkEffect; x, y as DrawSpriteXY / DrawSpriteScreenXY.
void DrawSpriteFX(const SpriteDrawContext& ctx, int32_t frame, int32_t fx, int32_t x, int32_t y);
void DrawSpriteScreenFX(const SpriteDrawContext& ctx, int32_t frame, int32_t fx, int32_t x,
                        int32_t y);

// The decimal digits of value right to left from x (frame firstFrame + digit),
// at most 10; with showAllDigits 0 leading zeros leave gaps. A negative value
// draws the digits of its absolute value.
void DrawNumbers(const SpriteDrawContext& ctx, int32_t firstFrame, int32_t x, int32_t y,
                 int32_t value, int32_t digitCount, int32_t spacing, int32_t showAllDigits);

// One word of the act title (word 1 before the first '-', word 2 from
// titleSplit on), one frame per character. titleSplit is the index after the
// title's last '-' (its length when it has none).
void DrawActName(const SpriteDrawContext& ctx, const char* title, int32_t titleSplit,
                 int32_t firstFrame, int32_t x, int32_t y, int32_t word, int32_t firstLetterLarge,
                 int32_t spaceWidth, int32_t letterSpacing);

// Frame 0 of animation 15 (the life icon) of the player animation set
// `playerType`, at screen (x, y), from that frame's own sheet.
void DrawLifeIcon(int32_t playerType, int32_t x, int32_t y);

// Recolours a screen rectangle (clipped as BlitSprite clips) through
// TintTable[table]; a table outside 0..3 does nothing.
void DrawTintRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t table);

// Fills the frame buffer with colour & 0xFF.
void ClearScreen(int32_t colour);

} // namespace koral::graphics
