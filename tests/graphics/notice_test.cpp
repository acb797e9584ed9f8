// The screen notice wraps between words and keeps to its band.
#include "subsystems/graphics/notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koral::graphics {
namespace {

// Which text cells of a drawn notice hold ink, line by line, as '#' and '.'.
std::vector<std::string> InkedCells(const char* text, int columns, int lines) {
    const int margin = NOTICE_SCALE * 2;
    const int width = columns * NOTICE_CELL_WIDTH + 2 * margin;
    const int height = 200;
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height), 0);
    SetScreenNotice(text);
    DrawScreenNotice(pixels.data(), width, height, 4);
    SetScreenNotice("");
    std::vector<std::string> rows;
    for (int line = 0; line < lines; ++line) {
        std::string row;
        for (int column = 0; column < columns; ++column) {
            bool ink = false;
            for (int y = 0; y < NOTICE_CELL_HEIGHT; ++y)
                for (int x = 0; x < NOTICE_CELL_WIDTH; ++x) {
                    const int px = margin + column * NOTICE_CELL_WIDTH + x;
                    const int py = margin + line * NOTICE_CELL_HEIGHT + y;
                    ink |= pixels[static_cast<size_t>(py * width + px)] ==
                           (0xFF000000u | NOTICE_TEXT_RGB);
                }
            row += ink ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(ScreenNotice, WrapsBetweenWords) {
    struct Case {
        const char* Text;
        std::vector<std::string> Cells; // 8 columns
    };
    const Case cases[] = {
        {"AB CDEFGHI J", {"##......", "#######.", "#......."}},
        {"AB CDEFG HI", {"##.#####", "##......", "........"}}, // a space at the break
        {"ABCDEFGHIJ", {"########", "##......", "........"}},  // a word longer than a line
        {"ABCDEFGH IJ", {"########", "##......", "........"}}, // the break at the line's end
        {"A  B", {"#..#....", "........", "........"}},
    };
    for (const Case& c : cases) EXPECT_EQ(InkedCells(c.Text, 8, 3), c.Cells) << c.Text;
}

} // namespace
} // namespace koral::graphics
