/*
 * Keeps text menus as rows of glyph numbers and draws them with a font sheet. Each row is a start
 * and a length into its menu's single glyph store, which fills front to back, so appending a row
 * moves GlyphCount and LineCount together. SetupMenu empties the store, rows are then added or
 * rewritten, and RenderMenu reads the selection fields afresh on each draw and sends the rows to
 * the sprite blitter glyph by glyph.
 */
#include "subsystems/graphics/menus.h"

#include "data/reader.h"
#include "subsystems/graphics/sprites.h"
#include "subsystems/stage/game_config.h"

#include <cstring>

namespace koral::graphics {

MenuBox MenuBoxes[MENU_COUNT];
int32_t MenuFontSurface = 0;

namespace {

constexpr int GLYPH_SIZE = 8;
constexpr int STAGE_LIST_COUNT = 4;

MenuBox* GetMenu(int32_t menu) {
    return menu >= 0 && menu < MENU_COUNT ? &MenuBoxes[menu] : nullptr;
}

// One glyph cell at (x, y): normal look from column 0, highlighted from 8.
void DrawGlyph(int8_t glyph, int32_t x, int32_t y, bool highlighted) {
    // Glyph 0 (the space) and negative numbers draw nothing, so what lies behind the menu shows
    // through.
    if (glyph < 1) return;
    // Glyph 1 is the top cell of the sheet, hence the minus one: glyph 27 is read from y = 26 * 8
    // = 208.
    BlitSprite(x, y, GLYPH_SIZE, GLYPH_SIZE, highlighted ? GLYPH_SIZE : 0, (glyph - 1) * GLYPH_SIZE,
               MenuFontSurface);
}

// marked: every glyph but the last highlighted (selection mode 3's second row).
void DrawRow(const MenuBox& m, int32_t row, int32_t x, int32_t y, bool highlighted, bool marked) {
    int32_t start = m.LineStart[row], len = m.LineLength[row];
    if (start < 0 || len <= 0 || start >= MENU_GLYPH_COUNT) return;
    // Cuts the row at the end of the store; start is already known to be below it, so at least one
    // glyph remains.
    if (len > MENU_GLYPH_COUNT - start) len = MENU_GLYPH_COUNT - start;
    for (int32_t j = 0; j < len; ++j) {
        bool h = marked ? j < len - 1 : highlighted;
        DrawGlyph(m.Glyphs[start + j], x + GLYPH_SIZE * j, y, h);
    }
}

} // namespace

int8_t MenuGlyph(char c) {
    int code = static_cast<signed char>(c);
    if (code == ' ') return 0;
    // '0' is 48 and gives 27; in the next range 'A' is 65 and gives 1, while ':' is 58 and gives
    // -6, which DrawGlyph skips.
    if (code >= '0' && code <= '9') return static_cast<int8_t>(code - 21);
    if (code >= 58 && code <= 101) return static_cast<int8_t>(code - 64);
    return static_cast<int8_t>(code);
}

bool AppendMenuLine(int32_t menu, const char* text) {
    MenuBox* m = GetMenu(menu);
    if (m == nullptr) return false;
    const size_t len = std::strlen(text);
    // A negative GlyphCount would make the room look larger than the store, so it is refused
    // before the length test. With 4090 glyphs used, six characters still fit and seven do not; a
    // refused row changes nothing.
    if (m->LineCount >= MENU_LINE_COUNT || m->GlyphCount < 0 ||
        len > static_cast<size_t>(MENU_GLYPH_COUNT - m->GlyphCount))
        return false;
    const int row = m->LineCount;
    m->LineStart[row] = m->GlyphCount;
    m->LineLength[row] = 0;
    for (size_t i = 0; i < len; ++i) {
        m->Glyphs[m->GlyphCount++] = MenuGlyph(text[i]);
        ++m->LineLength[row];
    }
    ++m->LineCount;
    return true;
}

bool ReplaceMenuLine(int32_t menu, const char* text, int32_t row) {
    MenuBox* m = GetMenu(menu);
    if (m == nullptr || row < 0 || row >= m->LineCount) return false;
    const size_t len = std::strlen(text);
    const int32_t start = m->LineStart[row];
    if (start < 0 || len > static_cast<size_t>(MENU_GLYPH_COUNT - start)) return false;
    // GlyphCount and the other rows' starts stay put; after a shorter text the old glyphs remain
    // in the store but are no longer part of this row.
    m->LineLength[row] = 0;
    for (size_t i = 0; i < len; ++i) {
        m->Glyphs[start + i] = MenuGlyph(text[i]);
        ++m->LineLength[row];
    }
    return true;
}

void RenderMenu(int32_t menu, int32_t x, int32_t y) {
    MenuBox* m = GetMenu(menu);
    if (m == nullptr) return;
    // Mode 3 works out the second row on each draw as the last flagged row up to FirstSelection.
    // With flags on rows 0 and 4 and row 6 selected it is 4; with none it stays 255, which no row
    // number reaches.
    if (m->SelectionMode == 3) {
        m->SecondSelection = NO_SELECTION;
        for (int i = 0; i <= m->FirstSelection && i < MENU_LINE_COUNT; ++i)
            if (m->LineHighlight[i] == 1) m->SecondSelection = static_cast<uint8_t>(i);
    }
    for (int32_t i = 0; i < m->LineCount && i < MENU_LINE_COUNT; ++i) {
        const int32_t rowY = y + GLYPH_SIZE * i;
        int32_t rowX;
        switch (m->TextAlign) {
        case 0:
            rowX = x;
            break;
        case 1:
            rowX = x - m->LineLength[i] * GLYPH_SIZE;
            break;
        case 2:
            // Half the row's width, with an odd length rounded down so that the shift is whole
            // cells: 5 glyphs move the row 16 pixels left, the same as 4.
            rowX = x - (m->LineLength[i] & ~1) * 4;
            break;
        default:
            continue;
        }
        switch (m->SelectionMode) {
        case 1:
            DrawRow(*m, i, rowX, rowY, i == m->FirstSelection, false);
            break;
        case 2:
            DrawRow(*m, i, rowX, rowY, i == m->FirstSelection || i == m->SecondSelection, false);
            break;
        case 3:
            DrawRow(*m, i, rowX, rowY, i == m->FirstSelection, false);
            // Draws over the normal look just drawn; when the flagged row is itself selected, its
            // full highlight is kept.
            if (i == m->SecondSelection && i != m->FirstSelection)
                DrawRow(*m, i, rowX, rowY, false, true);
            break;
        default:
            break;
        }
    }
}

void FillMenuFromConfig(const stage::GameConfigRecord& config, int32_t menu, int32_t list) {
    MenuBox* m = GetMenu(menu);
    if (m == nullptr) return;
    if (list == 0) {
        for (int32_t i = 0; i < config.PlayerCount; ++i)
            AppendMenuLine(menu, config.Players[i].Name);
        return;
    }
    if (list < 1 || list > STAGE_LIST_COUNT) return;
    for (int32_t i = 0; i < config.StageRowCount[list - 1]; ++i) {
        const stage::StageRow& row = config.StageRows[list - 1][i];
        // The flag goes in by list index, which equals the row number only if the menu started
        // empty.
        if (i < MENU_LINE_COUNT) m->LineHighlight[i] = row.Highlight;
        AppendMenuLine(menu, row.Name);
    }
}

void SetupMenu(int32_t menu, int32_t rowCount, int32_t selectionCount, int32_t alignment) {
    MenuBox* m = GetMenu(menu);
    if (m == nullptr) return;
    int32_t rows = rowCount & 0xFF;
    // The mask comes before the cap: 256 gives 0 rows, 200 gives 128. Rows counted here without
    // being appended keep their earlier start and length.
    m->LineCount = static_cast<uint8_t>(rows > MENU_LINE_COUNT ? MENU_LINE_COUNT : rows);
    m->SelectionMode = static_cast<uint8_t>(selectionCount & 0xFF);
    m->TextAlign = static_cast<uint8_t>(alignment & 0xFF);
    m->GlyphCount = 0;
}

void AddMenuEntry(int32_t menu, const char* text, int32_t highlight) {
    MenuBox* m = GetMenu(menu);
    if (m == nullptr) return;
    // Taken before the append, which moves LineCount on to the next row.
    const int row = m->LineCount;
    if (AppendMenuLine(menu, text)) m->LineHighlight[row] = static_cast<uint8_t>(highlight & 0xFF);
}

void EditMenuEntry(int32_t menu, const char* text, int32_t row, int32_t highlight) {
    // Success proves that menu and row are in range, so the direct indexing below needs no check.
    if (ReplaceMenuLine(menu, text, row))
        MenuBoxes[menu].LineHighlight[row] = static_cast<uint8_t>(highlight & 0xFF);
}

void DrawMenu(int32_t menu, int32_t x, int32_t y, int32_t sheet) {
    // Stays set after the draw, so a later direct RenderMenu call uses this sheet too.
    MenuFontSurface = sheet;
    RenderMenu(menu, x, y);
}

void ResetMenus() {
    std::memset(MenuBoxes, 0, sizeof MenuBoxes);
    MenuFontSurface = 0;
}

} // namespace koral::graphics
