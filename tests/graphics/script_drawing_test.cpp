// The script drawing functions: frame resolution and placement, numbers,
// act names, the life icon, tint rectangles and clearing.
#include "draw_fixture.h"
#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/graphics/script_drawing.h"

#include <vector>

namespace koral::graphics {
namespace {

class ScriptDrawing : public test::DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // Sheet 3: column k is all colour k + 1 (one 1-pixel-wide glyph per column).
        MakeSheet(3, 64, 4, [](int x, int) { return uint8_t(x + 1); });
        frames.assign(70, SpriteFrame{});
        // Frames 10..59 of the list: glyph k is 1 x 1 from column k, origin (0, 0);
        // the type's first frame is entry 10.
        for (int k = 0; k < 50; ++k) frames[10 + k] = SpriteFrame{k, 0, 1, 1, 0, 0, 0, 0};
        ctx = SpriteDrawContext{};
        ctx.FrameList = frames.data();
        ctx.FrameListSize = static_cast<int32_t>(frames.size());
        ctx.FirstFrame = 10;
        ctx.Sheet = 3;
    }
    // The colour at (x, y) as the glyph number it came from, -1 for background.
    int GlyphAt(int x, int y) const { return Screen(x, y) == 0 ? -1 : Screen(x, y) - 1; }
    std::vector<SpriteFrame> frames;
    SpriteDrawContext ctx;
};

TEST_F(ScriptDrawing, SpritePositions) {
    frames[12] = SpriteFrame{5, 0, 2, 2, -3, -4, 0, 0};
    ctx.XPos = 100 << 16;
    ctx.YPos = 50 << 16;
    ctx.XScrollOffset = 20;
    ctx.YScrollOffset = 10;
    DrawSprite(ctx, 2);
    EXPECT_EQ(GlyphAt(77, 36), 5);
    EXPECT_EQ(GlyphAt(78, 37), 6);
    Fill(0);
    DrawSpriteXY(ctx, 2, 30 << 16, 40 << 16);
    EXPECT_EQ(GlyphAt(7, 26), 5);
    Fill(0);
    DrawSpriteScreenXY(ctx, 2, 30, 40);
    EXPECT_EQ(GlyphAt(27, 36), 5);
    // The integer part is the upper 16 bits as a signed 16-bit number.
    Fill(0);
    ctx.XPos = int32_t(0xFFFE0000u); // -2
    ctx.XScrollOffset = -10;
    DrawSprite(ctx, 2);
    EXPECT_EQ(GlyphAt(5, 36), 5);
    // Frames outside the list draw nothing.
    Fill(0);
    DrawSpriteScreenXY(ctx, 60, 30, 40);
    DrawSpriteScreenXY(ctx, -11, 30, 40);
    DrawSpriteScreenFX(ctx, 1000, FX_INK, 30, 40);
    EXPECT_EQ(Frame(), std::vector<uint8_t>(320 * 240, 0));
}

TEST_F(ScriptDrawing, EffectsFollowTheObjectsInk) {
    frames[10] = SpriteFrame{0, 0, 4, 4, -2, -2, 0, 0};
    for (int d = 0; d < 256; ++d) {
        for (int s = 0; s < 256; ++s) BlendTable[d * 256 + s] = 200;
        TintTable[0][d] = 150;
    }
    struct Case {
        int Fx, Ink;
        uint8_t Expected; // at the pivot's pixel (column 2 of the frame: colour 3)
    };
    const Case cases[] = {{FX_INK, INK_NONE, 3},    {FX_INK, INK_BLEND, 200},
                          {FX_INK, INK_TINT, 0},    {FX_TINT, INK_TINT, 150},
                          {FX_TINT, INK_NONE, 3},   {FX_SCALE, INK_TINT, 3},
                          {FX_ROTATE, INK_NONE, 3}, {7, INK_NONE, 0}};
    ctx.Scale = 512;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fx " << c.Fx << " ink " << c.Ink);
        Fill(0);
        ctx.InkEffect = c.Ink;
        DrawSpriteScreenFX(ctx, 0, c.Fx, 100, 100);
        EXPECT_EQ(Screen(100, 100), c.Expected);
    }
    Fill(0);
    ctx.InkEffect = INK_NONE;
    ctx.XScrollOffset = 8;
    DrawSpriteFX(ctx, 0, FX_INK, 108 << 16, 100 << 16);
    EXPECT_EQ(Screen(100, 100), 3);
}

TEST_F(ScriptDrawing, NumbersRightToLeft) {
    struct Case {
        int Value, Digits, ShowAll;
        std::vector<int> Expected; // glyph at x, x - 8, x - 16, ... (-1: gap)
    };
    const Case cases[] = {
        {105, 5, 0, {5, 0, 1, -1, -1}},
        {105, 5, 1, {5, 0, 1, 0, 0}},
        {0, 3, 0, {0, -1, -1}},
        {-105, 4, 0, {5, 0, 1, -1}},
        {2147483647, 12, 0, {7, 4, 6, 3, 8, 4, 7, 4, 1, 2}},
        {1234567890, 10, 1, {0, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        Fill(0);
        DrawNumbers(ctx, 0, 200, 20, c.Value, c.Digits, 8, c.ShowAll);
        for (size_t i = 0; i < c.Expected.size(); ++i)
            EXPECT_EQ(GlyphAt(200 - 8 * int(i), 20), c.Expected[i]) << "digit " << i;
        EXPECT_EQ(GlyphAt(200 - 8 * int(c.Expected.size()), 20), -1);
    }
}

TEST_F(ScriptDrawing, ActNameWords) {
    // Glyph widths: 1 pixel; letter spacing 2, space width 5.
    struct Case {
        const char* Title;
        int Word, Large;
        std::vector<int> Expected; // glyph per 3-pixel step from x
    };
    const Case cases[] = {
        {"ABC-DEF", 1, 0, {0, 1, 2}}, {"ABC-DEF", 2, 0, {3, 4, 5}},
        {"ABC", 1, 0, {0, 1, 2}},     {"ABC", 2, 0, {}},
        {"A B", 1, 0, {0, 0, 1}}, // a space draws glyph 0
        {"A1", 1, 0, {0, 27}},    // digits from 26
        {"AB", 1, 1, {0, 27}},    // later letters from first frame + 26
        {"ABC-DEF", 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Title << " word " << c.Word);
        Fill(0);
        int len = int(std::strlen(c.Title));
        int split = len;
        for (int i = 0; i < len; ++i)
            if (c.Title[i] == '-') split = i + 1;
        DrawActName(ctx, c.Title, split, 0, 10, 30, c.Word, c.Large, 5, 2);
        for (size_t i = 0; i < c.Expected.size(); ++i)
            EXPECT_EQ(GlyphAt(10 + 3 * int(i), 30), c.Expected[i]) << "letter " << i;
        EXPECT_EQ(GlyphAt(10 + 3 * int(c.Expected.size()), 30), -1);
    }
    // A character before 'A' moves by letter spacing + space width and draws nothing.
    Fill(0);
    DrawActName(ctx, "A:B", 3, 0, 10, 30, 1, 0, 5, 2);
    EXPECT_EQ(GlyphAt(10, 30), 0);
    EXPECT_EQ(GlyphAt(10 + 3 + 7, 30), 1);
}

TEST_F(ScriptDrawing, LifeIconUsesTheAnimationsOwnSheet) {
    ResetAnimations();
    MakeSheet(18, 4, 4, [](int, int) { return uint8_t(77); });
    PlayerAnimations[1].Animations[LIFE_ICON_ANIMATION].Frames = 3;
    AnimationFrameList[3] = SpriteFrame{0, 0, 2, 2, -1, -1, 18, 0};
    DrawLifeIcon(1, 50, 60);
    EXPECT_EQ(Screen(49, 59), 77);
    EXPECT_EQ(Screen(50, 60), 77);
    EXPECT_EQ(Screen(51, 61), 0);
    Fill(0);
    DrawLifeIcon(2, 50, 60);
    DrawLifeIcon(-1, 50, 60);
    EXPECT_EQ(Frame(), std::vector<uint8_t>(320 * 240, 0));
    ResetAnimations();
}

TEST_F(ScriptDrawing, TintRectAndClearScreen) {
    for (int d = 0; d < 256; ++d) TintTable[2][d] = uint8_t(d + 1);
    Fill(4);
    DrawTintRect(10, 20, 10, 1, 2);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(Screen(x, 20), (x >= 10 && x < 20) ? 5 : 4);
    EXPECT_EQ(Screen(10, 19), 4);
    EXPECT_EQ(Screen(10, 21), 4);
    DrawTintRect(-5, -5, 10, 10, 2); // clipped to the top-left 5 x 5
    EXPECT_EQ(Screen(4, 4), 5);
    EXPECT_EQ(Screen(5, 4), 4);
    DrawTintRect(0, 0, 320, 240, 4); // no such table
    EXPECT_EQ(Screen(100, 100), 4);
    ClearScreen(300);
    EXPECT_EQ(Frame(), std::vector<uint8_t>(320 * 240, 44));
}

} // namespace
} // namespace koral::graphics
