/*
 * Turns a script's draw request into sprite primitive calls, or into direct writes to the frame
 * buffer for tinted rectangles and clears. The frame-based calls look the frame up through
 * TypeFrame, which yields null for a bad number so that the caller skips the draw, then place it
 * with BlitFrameAt or DrawFrameFX. World-position variants drop the 16 fraction bits and subtract
 * the camera first; screen variants pass their coordinates straight on. Nothing is kept between
 * calls, but drawing lands in the shared frame buffer, so call order decides what covers or tints
 * what.
 */
#include "subsystems/graphics/script_drawing.h"

#include "ground/engine.h"
#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/display.h"
#include "subsystems/graphics/palette.h"

#include <cstring>

namespace koral::graphics {

namespace {

// Frame n of the running type, or null when it lies outside the frame list.
const SpriteFrame* TypeFrame(const SpriteDrawContext& ctx, int64_t n) {
    // Summed in 64 bits so that a huge frame number from a script cannot wrap round to a valid
    // index.
    int64_t index = static_cast<int64_t>(ctx.FirstFrame) + n;
    // The bounds are those of the whole list, not of the type: with FirstFrame 40, n = -1 still
    // yields entry 39.
    if (ctx.FrameList == nullptr || index < 0 || index >= ctx.FrameListSize) return nullptr;
    return &ctx.FrameList[index];
}

void BlitFrameAt(const SpriteFrame& f, int32_t sheet, int64_t x, int64_t y) {
    // The origin is added here, so callers pass the position of the object, not the sprite's top
    // left corner.
    BlitSprite(static_cast<int32_t>(x + f.OriginX), static_cast<int32_t>(y + f.OriginY), f.Width,
               f.Height, f.SheetX, f.SheetY, sheet);
}

// The effect of DrawSpriteFX / DrawSpriteScreenFX at screen position (X, Y).
void DrawFrameFX(const SpriteDrawContext& ctx, const SpriteFrame& f, int32_t fx, int32_t X,
                 int32_t Y) {
    switch (fx) {
    // Scaled and rotated draws pass X, Y unshifted and the origin separately with its sign
    // flipped, whereas the plain and blended blits add the origin to the position.
    case FX_SCALE:
        BlitScaledSprite(ctx.Direction, X, Y, -f.OriginX, -f.OriginY, ctx.Scale, ctx.Scale, f.Width,
                         f.Height, f.SheetX, f.SheetY, ctx.Sheet);
        break;
    case FX_ROTATE:
        BlitRotatedSprite(ctx.Direction, X, Y, -f.OriginX, -f.OriginY, f.SheetX, f.SheetY, f.Width,
                          f.Height, ctx.Rotation, ctx.Sheet);
        break;
    // Draws at full size whatever Scale says, and draws nothing for an InkEffect other than
    // INK_NONE or INK_BLEND, INK_TINT included.
    case FX_INK:
        if (ctx.InkEffect == INK_NONE)
            BlitSprite(X + f.OriginX, Y + f.OriginY, f.Width, f.Height, f.SheetX, f.SheetY,
                       ctx.Sheet);
        else if (ctx.InkEffect == INK_BLEND)
            BlitBlendedSprite(X + f.OriginX, Y + f.OriginY, f.Width, f.Height, f.SheetX, f.SheetY,
                              ctx.Sheet);
        break;
    // Any ink but INK_TINT falls back to the same untinted scaled draw as FX_SCALE.
    case FX_TINT:
        if (ctx.InkEffect == INK_TINT)
            BlitScaledTintSprite(ctx.Direction, X, Y, -f.OriginX, -f.OriginY, ctx.Scale, ctx.Scale,
                                 f.Width, f.Height, f.SheetX, f.SheetY, ctx.Sheet);
        else
            BlitScaledSprite(ctx.Direction, X, Y, -f.OriginX, -f.OriginY, ctx.Scale, ctx.Scale,
                             f.Width, f.Height, f.SheetX, f.SheetY, ctx.Sheet);
        break;
    default:
        break;
    }
}

// The integer pixel part of a 16.16 position: the upper 16 bits, signed.
int32_t PixelPart(int32_t pos) {
    // Rounds down rather than towards zero: 0x00108000 (16.5) gives 16 and 0xFFFF8000 (-0.5) gives
    // -1.
    return static_cast<int16_t>(static_cast<uint32_t>(pos) >> 16);
}

} // namespace

void DrawSprite(const SpriteDrawContext& ctx, int32_t frame) {
    const SpriteFrame* f = TypeFrame(ctx, frame);
    if (f == nullptr) return;
    BlitFrameAt(*f, ctx.Sheet, int64_t(PixelPart(ctx.XPos)) - ctx.XScrollOffset,
                int64_t(PixelPart(ctx.YPos)) - ctx.YScrollOffset);
}

void DrawSpriteXY(const SpriteDrawContext& ctx, int32_t frame, int32_t x, int32_t y) {
    const SpriteFrame* f = TypeFrame(ctx, frame);
    if (f == nullptr) return;
    BlitFrameAt(*f, ctx.Sheet, int64_t(x >> 16) - ctx.XScrollOffset,
                int64_t(y >> 16) - ctx.YScrollOffset);
}

void DrawSpriteScreenXY(const SpriteDrawContext& ctx, int32_t frame, int32_t x, int32_t y) {
    const SpriteFrame* f = TypeFrame(ctx, frame);
    if (f == nullptr) return;
    BlitFrameAt(*f, ctx.Sheet, x, y);
}

void DrawSpriteFX(const SpriteDrawContext& ctx, int32_t frame, int32_t fx, int32_t x, int32_t y) {
    const SpriteFrame* f = TypeFrame(ctx, frame);
    if (f == nullptr) return;
    DrawFrameFX(ctx, *f, fx, (x >> 16) - ctx.XScrollOffset, (y >> 16) - ctx.YScrollOffset);
}

void DrawSpriteScreenFX(const SpriteDrawContext& ctx, int32_t frame, int32_t fx, int32_t x,
                        int32_t y) {
    const SpriteFrame* f = TypeFrame(ctx, frame);
    if (f == nullptr) return;
    DrawFrameFX(ctx, *f, fx, x, y);
}

void DrawNumbers(const SpriteDrawContext& ctx, int32_t firstFrame, int32_t x, int32_t y,
                 int32_t value, int32_t digitCount, int32_t spacing, int32_t showAllDigits) {
    // 64-bit place and limit: ten digits and values above 214,748,364 draw.
    const int64_t v = value < 0 ? -int64_t(value) : int64_t(value);
    // A digit is significant while place <= v * 10: for 45 the limit is 450, so places 10 and 100
    // draw and 1000 does not. Zero gets limit 10 so that its single 0 still shows.
    const int64_t limit = v == 0 ? 10 : v * 10;
    // Ten digits cover every 32-bit value, and the cap also keeps place far from overflowing 64
    // bits.
    if (digitCount > 10) digitCount = 10;
    int64_t px = x;
    for (int64_t place = 10; digitCount > 0; --digitCount, px -= spacing, place *= 10) {
        // The skip still runs the loop's step, so px and place stay in line with the digit number.
        if (showAllDigits == 0 && limit < place) continue;
        // place is ten times the digit's weight: for 45 at place 100, 45 % 100 = 45 and 45 / 10 =
        // 4.
        int64_t digit = (v % place) / (place / 10);
        const SpriteFrame* f = TypeFrame(ctx, int64_t(firstFrame) + digit);
        if (f != nullptr) BlitFrameAt(*f, ctx.Sheet, px, y);
    }
}

void DrawActName(const SpriteDrawContext& ctx, const char* title, int32_t titleSplit,
                 int32_t firstFrame, int32_t x, int32_t y, int32_t word, int32_t firstLetterLarge,
                 int32_t spaceWidth, int32_t letterSpacing) {
    // Taken before word is checked, so title must be a valid zero-terminated string for any word.
    const int32_t len = static_cast<int32_t>(std::strlen(title));
    int32_t start, end;
    if (word == 1) {
        start = 0;
        const char* dash = std::strchr(title, '-');
        end = dash ? static_cast<int32_t>(dash - title) : len;
    } else if (word == 2) {
        // Clamped to the title, so a split at or past its end leaves an empty word and the loop
        // does not run.
        start = titleSplit < 0 ? 0 : (titleSplit > len ? len : titleSplit);
        end = len;
    } else {
        return;
    }
    int64_t px = x;
    int64_t base = firstFrame;
    for (int32_t i = start; i < end; ++i) {
        // Read as signed on every platform, so bytes from 128 up become negative and draw no
        // frame.
        int32_t code = static_cast<signed char>(title[i]);
        int32_t glyph;
        if (code == ' ' || code == '-')
            glyph = 0;
        else if (code >= '0' && code <= '9')
            glyph = code - 22;
        else if (code >= 58 && code <= 101)
            glyph = code - 65;
        else
            glyph = code;
        if (glyph >= 0) {
            // Capitals A to Z map to glyphs 0 to 25 and the digits to 26 to 35, counted from base.
            const SpriteFrame* f = TypeFrame(ctx, base + glyph);
            if (f != nullptr) {
                BlitFrameAt(*f, ctx.Sheet, px, y);
                px += f->Width;
            }
            // Added even when the frame is missing; only the frame's width is left out then.
            px += letterSpacing;
        } else {
            px += letterSpacing + spaceWidth;
        }
        // Switches after the first character, drawn or not: with firstFrame 100, a leading B uses
        // frame 101 and a later B frame 127.
        if (firstLetterLarge == 1 && i == start) base = int64_t(firstFrame) + 26;
    }
}

void DrawLifeIcon(int32_t playerType, int32_t x, int32_t y) {
    if (playerType < 0 || playerType >= PLAYER_ASSET_COUNT) return;
    const AnimationEntry& anim = PlayerAnimations[playerType].Animations[LIFE_ICON_ANIMATION];
    // Frames is itself the index of the animation's first frame in the shared list, so checking it
    // alone covers the read below.
    if (anim.Frames < 0 || anim.Frames >= ANIMATION_FRAME_COUNT) return;
    const SpriteFrame& f = AnimationFrameList[anim.Frames];
    BlitSprite(x + f.OriginX, y + f.OriginY, f.Width, f.Height, f.SheetX, f.SheetY, f.SheetNo);
}

void DrawTintRect(int32_t x0, int32_t y0, int32_t width0, int32_t height0, int32_t table) {
    if (table < 0 || table >= TINT_TABLE_COUNT) return;
    int64_t x = x0, y = y0, width = width0, height = height0;
    const int64_t screenW = engine::ScreenWidth;
    // The right edge is cut before the left, while x is still the original value. On a 400-pixel
    // screen, x = -10 and width = 500 become width 410 here, then x = 0 and width 400 below.
    if (x + width > screenW) width = screenW - x;
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y + height > engine::SCREEN_HEIGHT) height = engine::SCREEN_HEIGHT - y;
    if (y < 0) {
        height += y;
        y = 0;
    }
    // A rectangle wholly off the screen ends up with a zero or negative size after the clipping.
    if (width <= 0 || height <= 0) return;
    const uint8_t* t = TintTable[table];
    for (int64_t row = 0; row < height; ++row) {
        uint8_t* dst = FrameBuffer + (y + row) * screenW + x;
        // Recolours in place from what is already drawn, so where two rectangles overlap the
        // second tints the result of the first.
        for (int64_t col = 0; col < width; ++col) dst[col] = t[dst[col]];
    }
}

void ClearScreen(int32_t colour) {
    // One fill covers the frame because pixels are single bytes and rows follow each other
    // ScreenWidth apart without padding.
    std::memset(FrameBuffer, colour & 0xFF,
                static_cast<size_t>(engine::ScreenWidth) * engine::SCREEN_HEIGHT);
}

} // namespace koral::graphics
