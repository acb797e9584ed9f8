// The screen notice and its built-in font.
#include "subsystems/graphics/notice.h"

#include "ground/text.h"
#include "subsystems/graphics/palette.h"

namespace koral::graphics {

namespace {

// Starts zeroed; an empty first character means that there is no notice.
char Notice[NOTICE_TEXT_SIZE];

// One glyph: five rows of three pixels, '#' lit, top row first.
struct Glyph {
    char Character;
    // Fifteen cells plus the terminator; the cell at row r, column c is Rows[r * 3 + c].
    char Rows[16];
};

// Read each string in threes: 'T' is ### and then .#. four times. The order is free because
// FindGlyph searches by character, but '?' must stay in the table.
constexpr Glyph Font[] = {
    {' ', "..............."},  {'!', ".#..#..#.....#."}, {'"', "#.##.#........."},
    {'#', "#.#####.#####.#"},  {'%', "#....#.#.#....#"}, {'&', ".#.#.#.#.#.#.##"},
    {'\'', ".#..#.........."}, {'(', "..#.#..#..#...#"}, {')', "#...#..#..#.#.."},
    {'*', "...#.#.#.#.#..."},  {'+', "....#.###.#...."}, {',', ".........#.#..."},
    {'-', "......###......"},  {'.', ".............#."}, {'/', "..#..#.#..#.#.."},
    {'0', "####.##.##.####"},  {'1', ".#.##..#..#.###"}, {'2', "###..#####..###"},
    {'3', "###..#.##..####"},  {'4', "#.##.####..#..#"}, {'5', "####..###..####"},
    {'6', "####..####.####"},  {'7', "###..#..#..#..#"}, {'8', "####.#####.####"},
    {'9', "####.####..####"},  {':', "....#.....#...."}, {';', "....#.....#.#.."},
    {'<', "..#.#.#...#...#"},  {'=', "...###...###..."}, {'>', "#...#...#.#.#.."},
    {'?', "###..#.#.....#."},  {'@', "####.####..###."}, {'A', ".#.#.#####.##.#"},
    {'B', "##.#.###.#.###."},  {'C', ".###..#..#...##"}, {'D', "##.#.##.##.###."},
    {'E', "####..####..###"},  {'F', "####..####..#.."}, {'G', ".###..#.##.#.##"},
    {'H', "#.##.#####.##.#"},  {'I', "###.#..#..#.###"}, {'J', "..#..#..##.#.#."},
    {'K', "#.##.###.#.##.#"},  {'L', "#..#..#..#..###"}, {'M', "#.#####.##.##.#"},
    {'N', "##.#.##.##.##.#"},  {'O', ".#.#.##.##.#.#."}, {'P', "##.#.###.#..#.."},
    {'Q', ".#.#.##.##.#..#"},  {'R', "##.#.###.#.##.#"}, {'S', ".###...#...###."},
    {'T', "###.#..#..#..#."},  {'U', "#.##.##.##.####"}, {'V', "#.##.##.##.#.#."},
    {'W', "#.##.##.#####.#"},  {'X', "#.##.#.#.#.##.#"}, {'Y', "#.##.#.#..#..#."},
    {'Z', "###..#.#.#..###"},  {'[', "##.#..#..#..##."}, {'\\', "#..#...#...#..#"},
    {']', ".##..#..#..#.##"},  {'^', ".#.#.#........."}, {'_', "............###"},
    {'`', "#...#.........."},  {'{', ".##.#.##..#..##"}, {'|', ".#..#..#..#..#."},
    {'}', "##..#..##.#.##."},  {'~', "....####......."},
};

// Returns a glyph for every character, never null. A character without an entry, such as '$', ends
// in a second search for '?', which would recurse without end if the table lacked it.
const Glyph* FindGlyph(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : Font)
        if (g.Character == c) return &g;
    return FindGlyph('?');
}

// The window's own colour for an RGB value, in the converted frame's format.
uint32_t PixelValue(uint32_t rgb, int bytesPerPixel) {
    const uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), b = uint8_t(rgb);
    return bytesPerPixel == 2 ? ColourRgb565(r, g, b) : ColourXrgb(r, g, b);
}

// Does no clipping: the caller must keep the rectangle inside the buffer. Width is also the pitch,
// counted in pixels rather than bytes.
void Fill(void* pixels, int width, int bytesPerPixel, int x, int y, int w, int h, uint32_t value) {
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) {
            if (bytesPerPixel == 2)
                static_cast<uint16_t*>(pixels)[row * width + col] = static_cast<uint16_t>(value);
            else
                static_cast<uint32_t*>(pixels)[row * width + col] = value;
        }
}

} // namespace

void SetScreenNotice(const char* text) {
    // Null becomes an empty text, which clears the notice.
    engine::CopyText(Notice, sizeof(Notice), text ? text : "");
}

const char* ScreenNotice() {
    return Notice;
}

namespace {

// The end of the line that starts at `start` with room for `columns`
// characters: a break at the last space that fits when a word would be cut,
// else a hard break. *next is where the following line starts.
int LineEnd(const char* text, int start, int length, int columns, int* next) {
    // With 10 columns, "script failed here" first ends at 10, inside "failed"; the search steps
    // back to the space at 6, so the line is "script" and the next one starts at 7.
    int end = start + columns < length ? start + columns : length;
    // A space right after the last column means that the final word fits whole, so no step back is
    // needed.
    if (end < length && text[end] != ' ') {
        int space = end - 1;
        while (space > start && text[space] != ' ') --space;
        // If the search gets back to start, there is no usable break and the word is cut at the
        // column limit. End is therefore always past start when columns is at least 1, which lets
        // the callers' loops finish.
        if (space > start) end = space;
    }
    // Skips the whole run of spaces at the break, so a wrapped line does not begin with blanks.
    int following = end;
    while (following < length && text[following] == ' ') ++following;
    *next = following;
    return end;
}

void DrawGlyph(void* pixels, int width, int bytesPerPixel, const Glyph* glyph, int left, int top,
               int bandHeight, uint32_t ink) {
    // Lit cells become squares of NOTICE_SCALE pixels. A glyph row that would pass the bottom of
    // the band is left out whole, which keeps Fill inside the buffer on a low screen; the sides
    // need no test because the column count comes from the width.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            if (glyph->Rows[r * 3 + c] == '#' && top + (r + 1) * NOTICE_SCALE <= bandHeight)
                Fill(pixels, width, bytesPerPixel, left + c * NOTICE_SCALE, top + r * NOTICE_SCALE,
                     NOTICE_SCALE, NOTICE_SCALE, ink);
}

} // namespace

void DrawScreenNotice(void* pixels, int width, int height, int bytesPerPixel) {
    if (!Notice[0] || !pixels || (bytesPerPixel != 2 && bytesPerPixel != 4)) return;
    const int margin = NOTICE_SCALE * 2;
    // At a width of 320 this is (320 - 8) / 8 = 39 characters. A screen too narrow for one
    // character draws nothing, and LineEnd relies on at least one column to move forward.
    const int columns = (width - 2 * margin) / NOTICE_CELL_WIDTH;
    if (columns <= 0) return;
    int length = 0;
    while (Notice[length]) ++length;
    int lines = 0;
    // First pass only counts lines, since the band must be filled before any text goes on top of
    // it. Text beyond NOTICE_LINE_LIMIT lines is dropped.
    for (int start = 0, next = 0; start < length && lines < NOTICE_LINE_LIMIT; start = next) {
        LineEnd(Notice, start, length, columns, &next);
        ++lines;
    }
    // Two lines give 2 * 12 + 8 = 32 rows, capped at the height of the screen.
    int bandHeight = lines * NOTICE_CELL_HEIGHT + 2 * margin;
    if (bandHeight > height) bandHeight = height;
    Fill(pixels, width, bytesPerPixel, 0, 0, width, bandHeight,
         PixelValue(NOTICE_BAND_RGB, bytesPerPixel));
    const uint32_t ink = PixelValue(NOTICE_TEXT_RGB, bytesPerPixel);
    int line = 0;
    // Second pass repeats the same LineEnd calls with the same columns, so its breaks match the
    // count that sized the band.
    for (int start = 0, next = 0; start < length && line < lines; start = next, ++line) {
        const int end = LineEnd(Notice, start, length, columns, &next);
        for (int i = start; i < end; ++i)
            DrawGlyph(pixels, width, bytesPerPixel, FindGlyph(Notice[i]),
                      margin + (i - start) * NOTICE_CELL_WIDTH, margin + line * NOTICE_CELL_HEIGHT,
                      bandHeight, ink);
    }
}

} // namespace koral::graphics
