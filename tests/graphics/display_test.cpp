/*
 * Checks the path from palette indices to presented pixels at two levels. The ConvertFrame tests
 * pass their own frames, palettes and output buffers, so they need no device. The DisplayTest
 * cases set the global engine state, create the display on the headless platform, fill the global
 * palettes and FrameBuffer, present, and read the result back from the platform. That order
 * matters, because creating the display clears FrameBuffer and takes its sizes from the engine
 * state.
 */
#include "subsystems/graphics/display.h"

#include "ground/engine.h"
#include "ground/text.h"
#include "platform/headless.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace koral;
using namespace koral::graphics;

namespace {

// Four palettes that tell each other apart: entry i of palette p is
// (i, p * 60 + 3, 255 - i).
void FillPalette(PaletteMemory* p, int which) {
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        const uint8_t r = uint8_t(i), g = uint8_t(which * 60 + 3), b = uint8_t(255 - i);
        p->Colours[i] = {r, g, b};
        p->Colour32[i] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        // RGB565 keeps the top 5, 6 and 5 bits of the channels. Entry 255 of palette 1 is (255,
        // 63, 0), which packs to 0xF800 | 0x01E0 = 0xF9E0.
        p->Colour16[i] = uint16_t((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
    }
}

// Works from the byte triples rather than from Colour32, so the expected value does not depend on
// the packed form that mode 2 reads.
uint32_t Rgb32(const PaletteMemory& p, uint8_t i) {
    const PaletteColour& c = p.Colours[i];
    return 0xFF000000u | uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B;
}

constexpr int W = 320, H = engine::SCREEN_HEIGHT;

// The step of 3 along a row is odd, so any 256 neighbouring pixels in a row hold 256 different
// indices, and each row uses the whole palette.
struct Frame {
    std::vector<uint8_t> Indices = std::vector<uint8_t>(W * H);
    Frame() {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) Indices[y * W + x] = uint8_t(x * 3 + y * 7);
    }
};

} // namespace

TEST(ConvertFrame, ColourModesAndWaterLine) {
    PaletteMemory above{}, below{};
    FillPalette(&above, 0);
    FillPalette(&below, 1);
    Frame f;
    std::vector<uint32_t> out32(W * H), other32(W * H);
    std::vector<uint16_t> out16(W * H);
    // Row y takes the upper palette when y < water. So 0 puts the whole frame below the line, 240
    // puts it all above, and 1 and 239 leave a single row on one side.
    for (int water : {0, 1, 120, 239, 240}) {
        SCOPED_TRACE(water);
        // The return value is the size of one output pixel in bytes: 4 for modes 0 and 2, 2 for
        // mode 1.
        ASSERT_EQ(ConvertFrame(f.Indices.data(), W, H, 0, above, below, water, out32.data()), 4);
        ASSERT_EQ(ConvertFrame(f.Indices.data(), W, H, 2, above, below, water, other32.data()), 4);
        ASSERT_EQ(ConvertFrame(f.Indices.data(), W, H, 1, above, below, water, out16.data()), 2);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int i = y * W + x;
                const PaletteMemory& p = y < water ? above : below;
                ASSERT_EQ(out32[i], Rgb32(p, f.Indices[i])) << x << "," << y;
                ASSERT_EQ(out16[i], p.Colour16[f.Indices[i]]) << x << "," << y;
            }
        // Modes 0 and 2 give the same colours on screen.
        EXPECT_EQ(out32, other32);
    }
}

TEST(ConvertFrame, NarrowFramesWhoseRowsAndWaterLineSplitEightPixelRuns) {
    // The conversion reads eight indices at a time; widths and water lines that
    // cut those runs must still give every pixel its own palette's colour.
    PaletteMemory above{}, below{};
    FillPalette(&above, 0);
    FillPalette(&below, 1);
    for (int width : {1, 7, 13}) {
        for (int water : {0, 2, 5}) {
            SCOPED_TRACE(std::to_string(width) + " wide, water " + std::to_string(water));
            constexpr int height = 5;
            std::vector<uint8_t> frame(width * height);
            // The step 37 is odd and the largest frame has 65 pixels, so no index repeats within a
            // frame and a pixel written to the wrong place is noticed.
            for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 37 + 11);
            // One element more than the frame needs, preset to 7, serves as a guard behind the
            // last pixel.
            std::vector<uint32_t> out32(frame.size() + 1, 7);
            std::vector<uint16_t> out16(frame.size() + 1, 7);
            ConvertFrame(frame.data(), width, height, 0, above, below, water, out32.data());
            ConvertFrame(frame.data(), width, height, 1, above, below, water, out16.data());
            for (int i = 0; i < width * height; ++i) {
                // i / width is the row. With width 7 and water 2 the palette changes at pixel 14,
                // which is not a multiple of eight.
                const PaletteMemory& p = i / width < water ? above : below;
                ASSERT_EQ(out32[i], Rgb32(p, frame[i])) << i;
                ASSERT_EQ(out16[i], p.Colour16[frame[i]]) << i;
            }
            EXPECT_EQ(out32.back(), 7u); // nothing written past the frame
            EXPECT_EQ(out16.back(), 7u);
        }
    }
}

TEST(ConvertFrame, ModeTwoForcesTheAlphaByteAndModeZeroReadsTheTriples) {
    // The triples and the 32-bit values disagree here on purpose, to show which
    // form each mode reads.
    PaletteMemory p{};
    p.Colours[1] = {0x11, 0x22, 0x33};
    // The top byte is 0 here, so the 0xFF expected from mode 2 can only come from the conversion
    // itself.
    p.Colour32[1] = 0x00445566;
    uint8_t frame[2] = {1, 1};
    uint32_t out[2] = {};
    ASSERT_EQ(ConvertFrame(frame, 2, 1, 0, p, p, 1, out), 4);
    EXPECT_EQ(out[0], 0xFF112233u);
    ASSERT_EQ(ConvertFrame(frame, 2, 1, 2, p, p, 1, out), 4);
    EXPECT_EQ(out[0], 0xFF445566u);
}

TEST(ConvertFrame, OtherColourModesWriteNothing) {
    PaletteMemory p{};
    uint8_t frame[4] = {};
    for (int mode : {3, 4, 255, -1}) {
        uint32_t out[4] = {7, 7, 7, 7};
        EXPECT_EQ(ConvertFrame(frame, 4, 1, mode, p, p, 0, out), 0);
        EXPECT_EQ(out[3], 7u);
    }
    // A water line outside 0..height is held to it.
    FillPalette(&p, 2);
    // The frame is all index 0, so only the palette decides the colour: green is 123 from p and
    // 183 from q. A line of 1000 must act as 2, so the last pixel is checked against p; -5 must
    // act as 0, so the first pixel is checked against q.
    PaletteMemory q{};
    FillPalette(&q, 3);
    uint32_t out[4];
    ConvertFrame(frame, 2, 2, 0, p, q, 1000, out);
    EXPECT_EQ(out[3], Rgb32(p, 0));
    ConvertFrame(frame, 2, 2, 0, p, q, -5, out);
    EXPECT_EQ(out[0], Rgb32(q, 0));
}

// The device end to end, on the headless platform.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UseHeadless(true);
        ASSERT_TRUE(platform::InitPlatform());
        ResetPalettes();
        // The copy is taken before the fields below are changed, so TearDown can put the whole
        // state back.
        saved = engine::Engine;
        // Any mode but Quit would serve here, since PresentFrame shows nothing while quitting.
        engine::Engine.Mode = engine::DeveloperMenu;
        engine::Engine.WindowScale = 1;
        engine::Engine.ColourMode = 0;
        engine::Engine.FullScreen = engine::Engine.Borderless = false;
        engine::Engine.IsFullScreen = false;
        engine::ScreenWidth = 320;
    }
    void TearDown() override {
        // The display is released while the platform it was created on is still running.
        ReleaseDisplay();
        platform::ShutdownPlatform();
        engine::Engine = saved;
        // The screen width and middle are globals outside EngineState, so restoring the saved copy
        // does not cover them. The test with an oversized width changes both.
        engine::ScreenWidth = 320;
        engine::ScreenMidX = 160;
        ResetPalettes();
    }

    // The pixel at (x, y) of the last presented frame, as 32 bits (RGB565 as is).
    static uint32_t Presented(int x, int y) {
        int w = 0, h = 0, pitch = 0;
        platform::TextureFormat format;
        const uint8_t* p =
            static_cast<const uint8_t*>(platform::LastPresentedFrame(&w, &h, &pitch, &format));
        // The marker cannot equal an expected colour: the 32-bit ones have 0xFF in the top byte,
        // and the RGB565 ones fit in 16 bits.
        if (!p) return 0xDEADBEEF;
        if (format == platform::TextureFormat::RGB565) {
            uint16_t v;
            // Rows are pitch bytes apart, which need not equal the width times the pixel size.
            // Copying the bytes out avoids any alignment demand on the pointer.
            memcpy(&v, p + y * pitch + x * 2, 2);
            return v;
        }
        uint32_t v;
        memcpy(&v, p + y * pitch + x * 4, 4);
        return v;
    }

    engine::EngineState saved;
};

TEST_F(DisplayTest, TitleNamesTheDataFolder) {
    engine::CopyText(engine::Engine.GameTitle, sizeof(engine::Engine.GameTitle), "Demo Game");
    char title[WINDOW_TITLE_SIZE];
    engine::Engine.PackInUse = false;
    BuildWindowTitle(title, sizeof(title));
    EXPECT_STREQ(title, "Demo Game (Using Data Folder)");
    engine::Engine.PackInUse = true;
    BuildWindowTitle(title, sizeof(title));
    EXPECT_STREQ(title, "Demo Game");
    // The longest game title still gets its whole note.
    memset(engine::Engine.GameTitle, 'x', sizeof(engine::Engine.GameTitle) - 1);
    engine::Engine.GameTitle[sizeof(engine::Engine.GameTitle) - 1] = 0;
    engine::Engine.PackInUse = false;
    BuildWindowTitle(title, sizeof(title));
    // The note, with its leading space, is 20 characters long.
    EXPECT_EQ(strlen(title), sizeof(engine::Engine.GameTitle) - 1 + 20);
}

TEST_F(DisplayTest, WindowIsScaledAndTheLogicalSizeStays) {
    engine::Engine.WindowScale = 2;
    // A non-zero fill makes the clearing done by CreateDisplay visible.
    memset(FrameBuffer, 9, sizeof(FrameBuffer));
    ASSERT_TRUE(CreateDisplay());
    EXPECT_EQ(FrameBuffer[0], 0); // cleared by creation
    EXPECT_EQ(FrameBuffer[320 * 240 - 1], 0);
    // The margin is the screen width plus 128, here 320 + 128.
    EXPECT_EQ(OffScreenMargin, 448);
    int w = 0, h = 0;
    platform::GetWindowSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The scale applies to the window alone: 640 x 480 outside, while the presented frame stays
    // 320 x 240.
    PresentFrame();
    int fw = 0, fh = 0, pitch = 0;
    platform::TextureFormat format;
    ASSERT_NE(platform::LastPresentedFrame(&fw, &fh, &pitch, &format), nullptr);
    EXPECT_EQ(fw, 320);
    EXPECT_EQ(fh, 240);
    EXPECT_EQ(format, platform::TextureFormat::RGB888);
}

TEST_F(DisplayTest, PresentChoosesPalettesByWaterLineAndFade) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        engine::Engine.ColourMode = uint8_t(mode);
        ASSERT_TRUE(CreateDisplay());
        FillPalette(&Palette, 0);
        FillPalette(&WaterPalette, 1);
        FillPalette(&FadedPalette, 2);
        FillPalette(&FadedWaterPalette, 3);
        // Written after CreateDisplay, which would have cleared them. Rows 10 and 200 lie on
        // either side of the water line at 100, and the two different indices keep the samples
        // from being confused.
        FrameBuffer[10 * 320 + 5] = 40;
        FrameBuffer[200 * 320 + 5] = 41;
        auto expect = [&](const PaletteMemory& p, uint8_t i) {
            return mode == 1 ? uint32_t(p.Colour16[i]) : Rgb32(p, i);
        };
        // Top and Bottom are the palettes expected at rows 10 and 200. Fade values 1 and 3 must
        // choose the same faded pair, so the value acts as a switch here and not as an amount.
        struct Case {
            int Water, Fade;
            const PaletteMemory *Top, *Bottom;
        } cases[] = {
            {240, 0, &Palette, &Palette},
            {0, 0, &WaterPalette, &WaterPalette},
            {100, 0, &Palette, &WaterPalette},
            {100, 1, &FadedPalette, &FadedWaterPalette},
            {100, 3, &FadedPalette, &FadedWaterPalette},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Water << "," << c.Fade);
            WaterLine = c.Water;
            FadeActive = c.Fade;
            PresentFrame();
            EXPECT_EQ(Presented(5, 10), expect(*c.Top, 40));
            EXPECT_EQ(Presented(5, 200), expect(*c.Bottom, 41));
        }
        ReleaseDisplay();
    }
}

TEST_F(DisplayTest, NothingIsPresentedWhileQuittingOrWrittenInOtherColourModes) {
    ASSERT_TRUE(CreateDisplay());
    FillPalette(&Palette, 0);
    engine::Engine.Mode = engine::Quit;
    // The count is compared with this starting value, so presents made earlier do not matter.
    const uint32_t before = platform::PresentCount();
    PresentFrame();
    EXPECT_EQ(platform::PresentCount(), before);
    EXPECT_EQ(platform::LastPresentedFrame(nullptr, nullptr, nullptr, nullptr), nullptr);
    ReleaseDisplay();

    // ColourMode 3: the texture is created and presented but never written.
    engine::Engine.Mode = engine::DeveloperMenu;
    engine::Engine.ColourMode = 3;
    ASSERT_TRUE(CreateDisplay());
    PresentFrame();
    EXPECT_EQ(platform::PresentCount(), before + 1);
    EXPECT_EQ(platform::LastPresentedFrame(nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(DisplayTest, FullScreenToggleRestoresTheWindowSize) {
    // The display starts in full screen, so the 960 x 720 window checked below, three times 320 x
    // 240, has to come from the scale and not from an earlier window size.
    engine::Engine.WindowScale = 3;
    engine::Engine.FullScreen = true;
    engine::Engine.Borderless = true;
    ASSERT_TRUE(CreateDisplay());
    EXPECT_TRUE(engine::Engine.IsFullScreen);
    SetDisplayFullScreen(false);
    EXPECT_FALSE(engine::Engine.IsFullScreen);
    int w = 0, h = 0;
    platform::GetWindowSize(&w, &h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 720);
    SetDisplayFullScreen(true);
    EXPECT_TRUE(engine::Engine.IsFullScreen);
}

TEST_F(DisplayTest, AScreenWidthBeyondTheFrameBufferIsHeldToIt) {
    // One column too many is the smallest width that must be cut. The global itself is corrected,
    // and the middle and the margin must follow the corrected width, not the requested one.
    engine::ScreenWidth = SCREEN_WIDTH_MAX + 1;
    ASSERT_TRUE(CreateDisplay());
    EXPECT_EQ(engine::ScreenWidth, SCREEN_WIDTH_MAX);
    EXPECT_EQ(engine::ScreenMidX, SCREEN_WIDTH_MAX / 2);
    EXPECT_EQ(OffScreenMargin, SCREEN_WIDTH_MAX + 128);
    PresentFrame();
}
