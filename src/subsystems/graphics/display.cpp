// The render device: window creation, the present step and its conversion.
#include "subsystems/graphics/display.h"
#include "subsystems/graphics/notice.h"

#include "ground/log.h"
#include "ground/text.h"
#include "ground/timing.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

namespace koral::graphics {

uint8_t FrameBuffer[FRAME_BUFFER_SIZE];
int32_t OffScreenMargin = 320 + 128;

// The converted frame handed to the texture: 4 bytes per pixel at most.
static uint32_t ConversionBuffer[FRAME_BUFFER_SIZE];

// Every pixel through one 256-entry table, eight indices read at a time.
template <typename Pixel>
static void LookUpRows(const uint8_t* src, Pixel* dst, int count, const Pixel* table) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t eight;
        memcpy(&eight, src + i, sizeof(eight));
        for (int k = 0; k < 8; ++k) dst[i + k] = table[(eight >> (8 * k)) & 0xFF];
    }
    for (; i < count; ++i) dst[i] = table[src[i]];
}

// The 32-bit colours of a palette, opaque: from its 8-bit triples (mode 0) or
// its 32-bit words with their top byte replaced (mode 2).
static void Build32BitTable(const PaletteMemory& p, int colourMode, uint32_t* table) {
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        const PaletteColour& c = p.Colours[i];
        table[i] = colourMode == 0
                       ? 0xFF000000u | (uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | c.B
                       : (p.Colour32[i] & 0x00FFFFFFu) | 0xFF000000u;
    }
}

int ConvertFrame(const uint8_t* frame, int width, int height, int colourMode,
                 const PaletteMemory& above, const PaletteMemory& below, int waterLine, void* out) {
    if (colourMode < 0 || colourMode > 2 || width <= 0 || height <= 0) return 0;
    if (waterLine < 0) waterLine = 0;
    if (waterLine > height) waterLine = height;
    // Rows 0..waterLine-1 above water, the rest below: two contiguous runs.
    const int split = waterLine * width, total = height * width;
    if (colourMode == 1) {
        uint16_t* dst = static_cast<uint16_t*>(out);
        LookUpRows(frame, dst, split, above.Colour16);
        LookUpRows(frame + split, dst + split, total - split, below.Colour16);
        return 2;
    }
    uint32_t* dst = static_cast<uint32_t*>(out);
    uint32_t table[PALETTE_SIZE];
    if (split > 0) {
        Build32BitTable(above, colourMode, table);
        LookUpRows(frame, dst, split, table);
    }
    if (total > split) {
        Build32BitTable(below, colourMode, table);
        LookUpRows(frame + split, dst + split, total - split, table);
    }
    return 4;
}

void BuildWindowTitle(char* title, size_t size) {
    engine::CopyText(title, size, engine::Engine.GameTitle);
    if (!engine::Engine.PackInUse) engine::AppendText(title, size, " (Using Data Folder)");
}

bool CreateDisplay() {
    engine::EngineState& e = engine::Engine;
    if (engine::ScreenWidth < 1 || engine::ScreenWidth > SCREEN_WIDTH_MAX) {
        const int32_t width = engine::ScreenWidth < 1 ? 1 : SCREEN_WIDTH_MAX;
        engine::WriteLog("ScreenWidth %d is outside 1..%d; using %d", engine::ScreenWidth,
                         SCREEN_WIDTH_MAX, width);
        engine::ScreenWidth = width;
        engine::ScreenMidX = width / 2;
    }
    // The title.
    char title[WINDOW_TITLE_SIZE];
    BuildWindowTitle(title, sizeof(title));
    // The frame buffer, all index 0.
    memset(FrameBuffer, 0, sizeof(FrameBuffer));
    // SDL (already up when start-up initialised the platform).
    if (!platform::InitPlatform()) {
        engine::WriteLog("ERROR: failed to create window!");
        e.Mode = engine::Quit;
        return false;
    }
    // Hints, the centred window, the renderer with its logical size and
    // blend mode, the streaming texture.
    platform::WindowDesc desc;
    desc.Title = title;
    desc.Width = engine::ScreenWidth * e.WindowScale;
    desc.Height = engine::SCREEN_HEIGHT * e.WindowScale;
    desc.LogicalWidth = engine::ScreenWidth;
    desc.LogicalHeight = engine::SCREEN_HEIGHT;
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
    // Full screen first, then the border, then centre.
    if (e.FullScreen) {
        platform::SetFullScreen(true);
        e.IsFullScreen = true;
    }
    if (e.Borderless) platform::SetBorderless(true);
    platform::CentreWindow();
    // A display mode that cannot be read is only reported, never fatal.
    if (!platform::CheckDisplayMode()) printf("error: %s\n", platform::LastError());
    // The off-screen margin of object processing and Object.OutOfBounds.
    OffScreenMargin = engine::ScreenWidth + 128;
    return true;
}

void PresentFrame() {
    const engine::EngineState& e = engine::Engine;
    if (e.Mode == engine::Quit) return;
    const engine::TimingMark start = engine::BeginTiming();
    const bool faded = FadeActive > 0;
    const PaletteMemory& above = faded ? FadedPalette : Palette;
    const PaletteMemory& below = faded ? FadedWaterPalette : WaterPalette;
    const int width =
        engine::ScreenWidth < SCREEN_WIDTH_MAX ? engine::ScreenWidth : SCREEN_WIDTH_MAX;
    const int bytes = ConvertFrame(FrameBuffer, width, engine::SCREEN_HEIGHT, e.ColourMode, above,
                                   below, WaterLine, ConversionBuffer);
    // A developer's notice goes over the game, in the window's own colours.
    if (bytes) DrawScreenNotice(ConversionBuffer, width, engine::SCREEN_HEIGHT, bytes);
    engine::EndTiming(engine::TIMING_PRESENT, start);
    // Other colour modes only clear and present: the texture keeps what it had.
    const engine::TimingMark handOver = engine::BeginTiming();
    platform::PresentPixels(bytes ? ConversionBuffer : nullptr, width * bytes);
    engine::EndTiming(engine::TIMING_HANDOVER, handOver);
    if (engine::FrameTiming.Enabled && !engine::FrameTiming.FirstPresentEnd)
        engine::FrameTiming.FirstPresentEnd = platform::GetPerformanceCounter();
}

void SetDisplayFullScreen(bool on) {
    engine::EngineState& e = engine::Engine;
    if (on) {
        platform::SetFullScreen(true); // restores the window first
    } else {
        platform::SetFullScreen(false);
        platform::SetWindowSize(engine::ScreenWidth * e.WindowScale,
                                engine::SCREEN_HEIGHT * e.WindowScale);
        platform::CentreWindow();
        platform::RestoreWindow();
    }
    e.IsFullScreen = on;
}

void ReleaseDisplay() {
    memset(FrameBuffer, 0, sizeof(FrameBuffer));
    platform::CloseWindow();
}

} // namespace koral::graphics
