// The render device: window creation, the present step and its conversion.
#include "graphics/display.h"

#include "engine/log.h"
#include "engine/text.h"
#include "engine/timing.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

namespace koral::graphics {

// Holds one palette index per pixel, rows packed at the current width without padding, because
// PresentFrame converts width * height bytes as one block.
uint8_t FrameBuffer[FRAME_BUFFER_SIZE];
// 448, the value for the default width of 320; CreateDisplay derives it again once the final width
// is known.
int32_t OffScreenMargin = 320 + 128;

// The converted frame handed to the texture: 4 bytes per pixel at most.
static uint32_t ConversionBuffer[FRAME_BUFFER_SIZE];

// Packs each colour as 0xAARRGGBB with full alpha: R 255, G 128, B 0 becomes 0xFFFF8000.
static void ConvertRows32(const uint8_t* src, uint32_t* dst, int count, const PaletteMemory& p) {
    const PaletteColour* colours = p.Colours;
    for (int i = 0; i < count; ++i) {
        const PaletteColour& c = colours[src[i]];
        dst[i] = 0xFF000000u | (uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | c.B;
    }
}

static void ConvertRows16(const uint8_t* src, uint16_t* dst, int count, const PaletteMemory& p) {
    const uint16_t* colours = p.Colour16;
    for (int i = 0; i < count; ++i) dst[i] = colours[src[i]];
}

static void ConvertRowsMasked(const uint8_t* src, uint32_t* dst, int count,
                              const PaletteMemory& p) {
    const uint32_t* colours = p.Colour32;
    // The table's top byte is replaced, so an entry of 0x00123456 comes out opaque as 0xFF123456.
    for (int i = 0; i < count; ++i) dst[i] = (colours[src[i]] & 0x00FFFFFFu) | 0xFF000000u;
}

// Returns the bytes written per pixel, which the caller turns into the row pitch, or 0 with out
// untouched when the mode or a dimension is unusable. The out buffer needs room for width * height
// pixels of that size.
int ConvertFrame(const uint8_t* frame, int width, int height, int colourMode,
                 const PaletteMemory& above, const PaletteMemory& below, int waterLine, void* out) {
    if (colourMode < 0 || colourMode > 2 || width <= 0 || height <= 0) return 0;
    // Clamping keeps both run lengths from going negative. At 320x240, a water line of 100 gives
    // 32000 pixels above and 44800 below; a line of 300 becomes 240 and leaves nothing below.
    if (waterLine < 0) waterLine = 0;
    if (waterLine > height) waterLine = height;
    // Rows 0..waterLine-1 above water, the rest below: two contiguous runs.
    const int split = waterLine * width, total = height * width;
    if (colourMode == 1) {
        uint16_t* dst = static_cast<uint16_t*>(out);
        ConvertRows16(frame, dst, split, above);
        ConvertRows16(frame + split, dst + split, total - split, below);
        return 2;
    }
    uint32_t* dst = static_cast<uint32_t*>(out);
    if (colourMode == 0) {
        ConvertRows32(frame, dst, split, above);
        ConvertRows32(frame + split, dst + split, total - split, below);
    } else {
        ConvertRowsMasked(frame, dst, split, above);
        ConvertRowsMasked(frame + split, dst + split, total - split, below);
    }
    return 4;
}

void BuildWindowTitle(char* title, size_t size) {
    engine::CopyText(title, size, engine::Engine.GameTitle);
    if (!engine::Engine.PackInUse) engine::AppendText(title, size, " (Using Data Folder)");
}

bool CreateDisplay() {
    engine::EngineState& e = engine::Engine;
    // The width is corrected before the window, the texture and the margin are sized from it.
    // ScreenMidX was derived from the old width, so it has to be recomputed with it.
    if (engine::ScreenWidth < 1 || engine::ScreenWidth > SCREEN_WIDTH_MAX) {
        const int32_t width = engine::ScreenWidth < 1 ? 1 : SCREEN_WIDTH_MAX;
        engine::WriteLog("ScreenWidth %d is outside 1..%d; using %d", engine::ScreenWidth,
                         SCREEN_WIDTH_MAX, width);
        engine::ScreenWidth = width;
        engine::ScreenMidX = width / 2;
    }
    // 1. The title.
    char title[WINDOW_TITLE_SIZE];
    BuildWindowTitle(title, sizeof(title));
    // 2. The frame buffer, all index 0.
    memset(FrameBuffer, 0, sizeof(FrameBuffer));
    // 3. SDL (already up when start-up initialised the platform).
    if (!platform::InitPlatform()) {
        engine::WriteLog("ERROR: failed to create window!");
        // Quit mode also makes PresentFrame return early, so nothing is presented without a
        // window.
        e.Mode = engine::Quit;
        return false;
    }
    // 4-9. Hints, the centred window, the renderer with its logical size and
    // blend mode, the streaming texture.
    platform::WindowDesc desc;
    desc.Title = title;
    desc.Width = engine::ScreenWidth * e.WindowScale;
    desc.Height = engine::SCREEN_HEIGHT * e.WindowScale;
    desc.LogicalWidth = engine::ScreenWidth;
    desc.LogicalHeight = engine::SCREEN_HEIGHT;
    // The texture format must agree with the pixel size ConvertFrame writes: 2 bytes in mode 1, 4
    // bytes in modes 0 and 2. It is chosen here, while PresentFrame reads ColourMode anew on each
    // call.
    desc.Format =
        e.ColourMode == 1 ? platform::TextureFormat::RGB565 : platform::TextureFormat::RGB888;
    desc.VSync = e.VSync;
    switch (platform::OpenWindow(desc)) {
    case platform::WindowResult::NoWindow:
        engine::WriteLog("ERROR: failed to create window!");
        e.Mode = engine::Quit;
        return false;
    case platform::WindowResult::NoRenderer:
        engine::WriteLog("ERROR: failed to create renderer!");
        e.Mode = engine::Quit;
        return false;
    case platform::WindowResult::NoTexture:
        engine::WriteLog("ERROR: failed to create screen buffer!\nerror msg: %s",
                         platform::LastError());
        return false;
    case platform::WindowResult::Ok:
        break;
    }
    // 10-12. Full screen first, then the border, then centre.
    if (e.FullScreen) {
        platform::SetFullScreen(true);
        e.IsFullScreen = true;
    }
    if (e.Borderless) platform::SetBorderless(true);
    platform::CentreWindow();
    // 13. Only reported, never fatal.
    if (!platform::CheckDisplayMode()) printf("error: %s\n", platform::LastError());
    // 14.
    OffScreenMargin = engine::ScreenWidth + 128;
    return true;
}

void PresentFrame() {
    const engine::EngineState& e = engine::Engine;
    if (e.Mode == engine::Quit) return;
    const uint64_t start = engine::BeginTiming();
    // Both palettes switch together, so the picture fades alike on either side of the water line.
    const bool faded = FadeActive > 0;
    const PaletteMemory& above = faded ? FadedPalette : Palette;
    const PaletteMemory& below = faded ? FadedWaterPalette : WaterPalette;
    // Limits the pixel count again at the point of use, since ScreenWidth is a global that can
    // change after CreateDisplay corrected it.
    const int width =
        engine::ScreenWidth < SCREEN_WIDTH_MAX ? engine::ScreenWidth : SCREEN_WIDTH_MAX;
    const int bytes = ConvertFrame(FrameBuffer, width, engine::SCREEN_HEIGHT, e.ColourMode, above,
                                   below, WaterLine, ConversionBuffer);
    // Other colour modes only clear and present: the texture keeps what it had.
    platform::PresentPixels(bytes ? ConversionBuffer : nullptr, width * bytes);
    engine::EndTiming(engine::TIMING_PRESENT, start);
    // Zero means no present has been recorded yet, so only the first one after
    // ResetStartTiming(true) stores its end time.
    if (engine::FrameTiming.Enabled && !engine::FrameTiming.FirstPresentEnd)
        engine::FrameTiming.FirstPresentEnd = platform::GetPerformanceCounter();
}

void SetDisplayFullScreen(bool on) {
    engine::EngineState& e = engine::Engine;
    if (on) {
        platform::SetFullScreen(true); // restores the window first
    } else {
        platform::SetFullScreen(false);
        // The windowed size is rebuilt from the settings, so a width of 320 at scale 2 gives
        // 640x480, and centring follows because it depends on that size.
        platform::SetWindowSize(engine::ScreenWidth * e.WindowScale,
                                engine::SCREEN_HEIGHT * e.WindowScale);
        platform::CentreWindow();
        platform::RestoreWindow();
    }
    // Only the current state changes; the FullScreen setting that CreateDisplay reads keeps its
    // value.
    e.IsFullScreen = on;
}

void ReleaseDisplay() {
    // Leaves every pixel at index 0, the same state CreateDisplay starts from.
    memset(FrameBuffer, 0, sizeof(FrameBuffer));
    platform::CloseWindow();
}

} // namespace koral::graphics
