// The developer menu's font sheet, "Data/Game/SystemText.gif": glyph g is the
// 8 x 8 cell at rows (g - 1) * 8, its normal look in columns 0..7 and its
// highlighted look in columns 8..15. Our own 5 x 7 letter shapes.
#include "forge/forge.h"

#include <cstring>

namespace koral::forge {

namespace {

// One letter as seven strings of five characters, top row first; '#' is a set pixel and anything
// else is left empty. BuildSystemFont reads exactly 7 by 5 characters, so a new shape must not
// have shorter rows.
struct GlyphShape {
    char Character;
    const char* Rows[7];
};

// clang-format off
const GlyphShape Shapes[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'&', {" ##  ", "#  # ", "# #  ", " #   ", "# # #", "#  # ", " ## #"}},
};
// clang-format on

// The glyph number the text menus give a character.
int GlyphOf(char c) {
    // Going through unsigned char keeps codes above 127 positive where char is signed.
    int code = static_cast<unsigned char>(c);
    if (c == ' ') return 0;
    // Digits follow the capitals: '0' is 48 and becomes 27, '9' becomes 36.
    if (c >= '0' && c <= '9') return code - 21;
    // 'A' is 65 and becomes 1, 'Z' becomes 26. The range runs on to 'e', which becomes 37, so 'a'
    // to 'e' do not keep their own codes as the later letters do. Characters outside both ranges,
    // such as '-' at 45, use their code as the glyph number.
    if (code >= 58 && code <= 101) return code - 64;
    return code;
}

} // namespace

// Draws each shape twice into one tall indexed image, 16 wide and 1024 high, and returns it as GIF
// bytes. The palette only ends up in the GIF's colour table; the pixels are fixed entry numbers,
// so changing the palette recolours the font without changing its shapes.
std::vector<uint8_t> BuildSystemFont(const Palette& palette) {
    constexpr int GLYPHS = 128;
    constexpr uint8_t NORMAL = SYSTEM_FONT_NORMAL, HIGHLIGHT = SYSTEM_FONT_SELECTED,
                      SHADOW = SYSTEM_FONT_SHADOW;
    IndexedImage sheet;
    sheet.Width = 16;
    sheet.Height = GLYPHS * 8;
    // Index 0 is the empty background, and the shadow test below relies on it to tell free pixels
    // from drawn ones.
    sheet.Pixels.assign(static_cast<size_t>(sheet.Width) * sheet.Height, 0);
    auto draw = [&](int glyph, const GlyphShape& shape) {
        // Glyph numbers start at 1, so 0, which GlyphOf gives for a space, has no cell. The guard
        // also keeps the writes below inside the sheet.
        if (glyph < 1 || glyph > GLYPHS) return;
        int top = (glyph - 1) * 8;
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 5; ++x) {
                if (shape.Rows[y][x] != '#') continue;
                for (int look = 0; look < 2; ++look) {
                    // The extra 1 leaves the first column of each look empty: the letter fills
                    // columns 1 to 5, and 9 to 13 for the highlighted look.
                    int px = look * 8 + 1 + x, py = top + y;
                    // This write is unconditional, so a letter pixel replaces a shadow laid
                    // earlier. In 'A' the pixel at column 4 of row 0 puts a shadow at column 5 of
                    // row 1, and the right leg then draws over it.
                    sheet.Pixels[py * 16 + px] = look ? HIGHLIGHT : NORMAL;
                    // The shadow falls one pixel right and one down. It must stay in its own look
                    // and cell, or it would spill into the highlighted copy or the next glyph, and
                    // it takes only empty pixels so that it never covers the letter.
                    if (px + 1 < look * 8 + 8 && py + 1 < top + 8 &&
                        sheet.Pixels[(py + 1) * 16 + px + 1] == 0)
                        sheet.Pixels[(py + 1) * 16 + px + 1] = SHADOW;
                }
            }
        }
    };
    // Adding 32 turns a capital into its small letter: 'F' is 70 and 'f' is 102, which is also its
    // glyph number. 'z' at 122 still fits in the 128 cells.
    for (const GlyphShape& shape : Shapes) {
        draw(GlyphOf(shape.Character), shape);
        // Lower-case letters from 'f' on have glyphs of their own: give them
        // the capital shapes too.
        if (shape.Character >= 'F' && shape.Character <= 'Z') draw(shape.Character + 32, shape);
    }
    return EncodeGif(sheet, palette);
}

// Looks up the three palette entries that BuildSystemFont draws with. It only warns, since black
// text is legal and must not fail the build.
void CheckSystemFontColours(const std::string& where, const Palette& master, Diagnostics* diag) {
    const struct {
        int Entry;
        const char* Use;
    } uses[] = {{SYSTEM_FONT_NORMAL, "text"},
                {SYSTEM_FONT_SELECTED, "selected text"},
                {SYSTEM_FONT_SHADOW, "text shadow"}};
    for (const auto& u : uses) {
        const size_t at = static_cast<size_t>(u.Entry) * 3;
        // Entry 9 starts at byte 27. The OR is zero only when red, green and blue are all zero,
        // and entries beyond the end of a short palette are skipped.
        if (at + 2 < master.size() && (master[at] | master[at + 1] | master[at + 2]) == 0)
            diag->Warn(where, "entry " + std::to_string(u.Entry) +
                                  " is black: the developer menu draws its " + u.Use + " with it");
    }
}

} // namespace koral::forge
