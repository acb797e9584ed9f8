#pragma once
// The two text menus: rows of glyph numbers (converted from text when a row
// is added) drawn with an 8 x 8 font sheet, one or two rows highlighted.
// Shared by scripts (MENU_1, MENU_2) and the developer menu. Main thread only.

#include "subsystems/stage/game_config.h"

#include <cstdint>

namespace koral::graphics {

constexpr int MENU_COUNT = 2;
constexpr int MENU_GLYPH_COUNT = 4096; // glyphs of all rows of one menu
constexpr int MENU_LINE_COUNT = 128;   // rows of one menu
constexpr uint8_t NO_SELECTION = 255;

struct MenuBox {
    int8_t Glyphs[MENU_GLYPH_COUNT];
    int32_t LineStart[MENU_LINE_COUNT];
    int32_t LineLength[MENU_LINE_COUNT];
    uint8_t LineHighlight[MENU_LINE_COUNT]; // 1: a row selection mode 3 may mark
    int32_t GlyphCount;                     // next free glyph
    uint8_t LineCount;                      // at most MENU_LINE_COUNT
    uint8_t TextAlign;                      // 0 left, 1 right, 2 centre
    uint8_t SelectionMode;                  // 1, 2 or 3; others draw no rows
    uint8_t FirstSelection;                 // Menu1.Selection / Menu2.Selection
    uint8_t SecondSelection;
};

extern MenuBox MenuBoxes[MENU_COUNT];
// Font surface of both menus: the developer menu's font (0) or the sheet of
// the script type that draws.
extern int32_t MenuFontSurface;

// The glyph of one character: ' ' 0, digits 27..36, codes 58..101 code - 64,
// anything else its own code.
int8_t MenuGlyph(char c);

// Appends a row; a row that would pass 128 rows or 4096 glyphs is not added
// (false). A menu number outside 0..1 does nothing.
bool AppendMenuLine(int32_t menu, const char* text);
// Rewrites row `row` in place from its start (a longer text runs into the next
// rows' glyphs). Refused (false) for a row at or above LineCount or a text
// that would run past the glyph store.
bool ReplaceMenuLine(int32_t menu, const char* text, int32_t row);
// Draws all rows from (x, y), 8 pixels apart, with MenuFontSurface.
void RenderMenu(int32_t menu, int32_t x, int32_t y);
// Appends the display names of one game-configuration list: 0 players, 1..4
// the stage lists in file order (setting each row's highlight). Developer menu;
// the caller empties the menu first. Uses the file reader.
void FillMenuFromConfig(const stage::GameConfigRecord& config, int32_t menu, int32_t list);

// Script functions (operands as evaluated; text is TextBuffer).
// LineCount (at most 128), SelectionMode, TextAlign = operands & 0xFF; GlyphCount = 0.
void SetupMenu(int32_t menu, int32_t rowCount, int32_t selectionCount, int32_t alignment);
// Sets the new row's highlight flag and appends it (the flag only when the row is added).
void AddMenuEntry(int32_t menu, const char* text, int32_t highlight);
// Rewrites a row, then its highlight flag (only when the row was rewritten).
void EditMenuEntry(int32_t menu, const char* text, int32_t row, int32_t highlight);
// MenuFontSurface = sheet (the running type's SpriteSheet), then RenderMenu.
void DrawMenu(int32_t menu, int32_t x, int32_t y, int32_t sheet);

// Empties both menus and zeroes their fields; MenuFontSurface 0. Tests.
void ResetMenus();

} // namespace koral::graphics
