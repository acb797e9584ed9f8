#pragma once
// The render device: the indexed frame buffer every drawing operation writes,
// and its presentation through the palettes into the window's streaming
// texture, once per processed frame. Nothing draws through SDL itself; the
// platform layer only receives finished frames. Main thread only.

#include "ground/engine.h"
#include "subsystems/graphics/palette.h"

#include <cstddef>
#include <cstdint>

namespace koral::graphics {

// Widest frame buffer the engine supports; the settings keep ScreenWidth
// within 1..SCREEN_WIDTH_MAX (CreateDisplay clamps it as a last guard).
constexpr int SCREEN_WIDTH_MAX = 1024;
constexpr int FRAME_BUFFER_SIZE = SCREEN_WIDTH_MAX * engine::SCREEN_HEIGHT;

// ScreenWidth x 240 palette indices, row-major, pitch ScreenWidth. Drawing
// writes it directly and clips to ScreenWidth x 240. Zero-filled by
// CreateDisplay.
extern uint8_t FrameBuffer[FRAME_BUFFER_SIZE];

// Horizontal off-screen margin ScreenWidth + 128, stored by CreateDisplay and
// read by object processing and Object.OutOfBounds.
extern int32_t OffScreenMargin;

// The window title: GameTitle, followed by " (Using Data Folder)" when no
// data pack is in use. Called by CreateDisplay.
constexpr int WINDOW_TITLE_SIZE = engine::GAME_TITLE_SIZE + 32;
void BuildWindowTitle(char* title, size_t size);

// Start-up, after the settings and the game configuration are read: builds
// the title ("<GameTitle>" plus " (Using Data Folder)" without a data pack),
// clears FrameBuffer, opens the window, renderer and streaming texture
// (RGB565 for ColourMode 1, RGB888 otherwise) and applies FullScreen and
// Borderless. False on failure (a missing window or renderer also sets Mode
// to Quit).
bool CreateDisplay();

// Main loop, after every processed frame: converts FrameBuffer through the
// palettes chosen by WaterLine and FadeActive into the texture and shows it.
// Does nothing while Mode is Quit. ColourMode other than 0..2 leaves the
// texture as it was.
void PresentFrame();

// Event handling (window maximised, F4): into desktop full screen, or out of
// it back to the window size ScreenWidth x WindowScale by 240 x WindowScale,
// centred. Sets IsFullScreen.
void SetDisplayFullScreen(bool on);

// Shutdown: releases the frame buffer, then destroys the texture, the
// renderer and the window, in that order, before SDL is shut down.
void ReleaseDisplay();

// Present step's conversion, over plain buffers: `height` rows of `width`
// indices from `frame` into `out` (pitch width x bytes per pixel). Rows above
// waterLine read `above`, the rest `below`. ColourMode 0: 32-bit pixels
// composed from the byte triples; 1: the RGB565 values; 2: the 32-bit values
// with the alpha byte forced. Returns the bytes per pixel written (4 or 2),
// 0 for any other colour mode (out untouched).
int ConvertFrame(const uint8_t* frame, int width, int height, int colourMode,
                 const PaletteMemory& above, const PaletteMemory& below, int waterLine, void* out);

} // namespace koral::graphics
