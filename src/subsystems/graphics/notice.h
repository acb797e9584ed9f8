#pragma once
// The screen notice: one message a developer must see while the game runs (a
// script that no longer compiles), drawn over every presented frame, in the
// window's own colours and a small built-in font, so neither the game's
// palette nor its surfaces can hide it. Main thread only.

#include <cstddef>
#include <cstdint>

namespace koral::graphics {

constexpr int NOTICE_TEXT_SIZE = 256;
// The notice's band: white text on this colour, from the top of the screen.
constexpr uint32_t NOTICE_BAND_RGB = 0x5A0000;
constexpr uint32_t NOTICE_TEXT_RGB = 0xFFFFFF;
// The font: glyphs of 3 x 5 pixels in cells of 4 x 6, drawn twice as large;
// a notice wraps to at most this many lines.
constexpr int NOTICE_SCALE = 2;
constexpr int NOTICE_CELL_WIDTH = 4 * NOTICE_SCALE;
constexpr int NOTICE_CELL_HEIGHT = 6 * NOTICE_SCALE;
constexpr int NOTICE_LINE_LIMIT = 6;

// Sets the notice (cut to NOTICE_TEXT_SIZE - 1 characters); "" or null
// removes it.
void SetScreenNotice(const char* text);
const char* ScreenNotice();

// Draws the notice, when there is one, over `height` rows of `width` converted
// pixels of `bytesPerPixel` (4: 32-bit, 2: RGB565), pitch width x bytes: a
// band across the top holding the text, wrapped at the screen's width
// between words (a word longer than a line is cut).
// Letters are drawn as capitals; a character the font lacks as '?'.
void DrawScreenNotice(void* pixels, int width, int height, int bytesPerPixel);

} // namespace koral::graphics
