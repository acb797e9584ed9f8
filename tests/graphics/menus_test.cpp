// Text menus: glyph conversion, row storage and its limits, alignment,
// selection modes and filling from the game configuration.
#include "config_fixture.h"
#include "draw_fixture.h"
#include "game_dir.h"
#include "subsystems/graphics/menus.h"

#include <vector>

namespace koral::graphics {
namespace {

// The menu tables are globals, so they are reset before and after each test. The font's pixel
// values encode the glyph number and highlight state, which lets a test read drawn text back from
// the screen.
class Menus : public test::DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        ResetMenus();
        // Font in slot 1: glyph g's normal cell is all g, its highlighted cell g + 128.
        MakeSheet(1, 16, 8 * 120, [](int x, int y) {
            // Glyph numbers start at 1, eight sheet rows each: at y = 16 the normal cell holds 3
            // and the highlighted one 131. With 120 glyphs the highest value is 248, which still
            // fits a byte.
            int g = y / 8 + 1;
            return uint8_t(x < 8 ? g : g + 128);
        });
        MenuFontSurface = 1;
    }
    void TearDown() override { ResetMenus(); }
    // Rows of a menu share one Glyphs array; LineStart and LineLength mark out a row's slice of
    // it, and slices may overlap after an edit.
    std::vector<int> Row(int menu, int row) const {
        const MenuBox& m = MenuBoxes[menu];
        return std::vector<int>(m.Glyphs + m.LineStart[row],
                                m.Glyphs + m.LineStart[row] + m.LineLength[row]);
    }
    // The glyph drawn in the 8 x 8 cell at (x, y), +1000 when highlighted; 0 blank.
    int CellAt(int x, int y) const {
        // A cell has one value throughout, so a single inner pixel identifies it. 131 becomes
        // 1003, the highlighted glyph 3.
        int v = Screen(x + 3, y + 3);
        return v >= 129 ? (v - 128) + 1000 : v;
    }
};

// From '?' to 'e' the glyph is the character code less 64, so 'A' gives 1, '?' gives -1 and 'e'
// gives 37. '-' and letters from 'f' keep their own code, '1' (49) becomes 28 and a space becomes
// 0.
TEST_F(Menus, TextBecomesGlyphs) {
    ASSERT_TRUE(AppendMenuLine(0, "1 PLAYER"));
    EXPECT_EQ(Row(0, 0), (std::vector<int>{28, 0, 16, 12, 1, 25, 5, 18}));
    ASSERT_TRUE(AppendMenuLine(0, "-fe?@[z"));
    EXPECT_EQ(Row(0, 1), (std::vector<int>{45, 102, 37, -1, 0, 27, 122}));
    EXPECT_EQ(MenuBoxes[0].LineCount, 2);
    EXPECT_EQ(MenuBoxes[0].GlyphCount, 15);
}

// X is the left edge for alignment 0, the right edge for 1 and the centre for 2. Centring moves
// left by whole glyphs, half the length rounded down: four and five glyphs both start at 160 - 16
// = 144.
TEST_F(Menus, AlignmentPlacesRows) {
    struct Case {
        int Align;
        const char* Text;
        int X, Start;
    };
    const Case cases[] = {{0, "ABCDE", 160, 160},
                          {2, "ABCDE", 160, 144},
                          {2, "ABCD", 160, 144},
                          {1, "ABC", 260, 236}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Fill(0);
        SetupMenu(0, 0, 1, c.Align);
        AddMenuEntry(0, c.Text, 0);
        // A selection past the only row keeps the text unhighlighted, so CellAt returns plain
        // glyph numbers.
        MenuBoxes[0].FirstSelection = 5;
        RenderMenu(0, c.X, 20);
        int len = int(std::strlen(c.Text));
        EXPECT_EQ(CellAt(c.Start, 20), 1);
        EXPECT_EQ(CellAt(c.Start + 8 * (len - 1), 20), len);
        // The pixels just outside the text on both sides must be blank, which catches a row one
        // glyph too long or shifted.
        EXPECT_EQ(Screen(c.Start - 1, 23), 0);
        EXPECT_EQ(Screen(c.Start + 8 * len, 23), 0);
    }
    Fill(0);
    SetupMenu(0, 0, 1, 3); // no such alignment: nothing drawn
    AddMenuEntry(0, "AB", 0);
    RenderMenu(0, 100, 100);
    EXPECT_EQ(Frame(), std::vector<uint8_t>(320 * 240, 0));
}

TEST_F(Menus, SelectionModes) {
    // Rows "A".."H", each one glyph wide except row 4, "EE".
    auto build = [](int mode) {
        // A line count of 0 empties the menu, so the rows added next start again at row 0.
        SetupMenu(0, 0, mode, 0);
        for (const char* t : {"A", "B", "C", "D", "EE", "F", "G", "H"})
            AddMenuEntry(0, t, (t[0] == 'A' || t[0] == 'E') ? 1 : 0);
    };
    // Mode 1 highlights the row in FirstSelection; row 2 lies at y = 2 * 8 = 16.
    build(1);
    MenuBoxes[0].FirstSelection = 2;
    RenderMenu(0, 0, 0);
    EXPECT_EQ(CellAt(0, 16), 1003);
    EXPECT_EQ(CellAt(0, 8), 2);

    Fill(0);
    // Mode 2 highlights both selections. Row 4 stays plain although its LineHighlight flag is set,
    // as that flag does not count here.
    build(2);
    MenuBoxes[0].FirstSelection = 2;
    MenuBoxes[0].SecondSelection = 5;
    RenderMenu(0, 0, 0);
    EXPECT_EQ(CellAt(0, 16), 1003);
    EXPECT_EQ(CellAt(0, 40), 1006);
    EXPECT_EQ(CellAt(0, 32), 5);

    Fill(0);
    // In mode 3 drawing itself sets SecondSelection, by looking upwards from FirstSelection for a
    // flagged row. Rows 0 and 4 are flagged, so selection 6 finds 4 and selection 3 finds 0.
    build(3);
    MenuBoxes[0].FirstSelection = 6;
    RenderMenu(0, 0, 0);
    EXPECT_EQ(MenuBoxes[0].SecondSelection, 4);
    EXPECT_EQ(CellAt(0, 48), 1007); // the selected row
    EXPECT_EQ(CellAt(0, 32), 1005); // the marked row: all glyphs but the last highlighted
    EXPECT_EQ(CellAt(8, 32), 5);
    EXPECT_EQ(CellAt(0, 0), 1);
    MenuBoxes[0].FirstSelection = 3;
    RenderMenu(0, 0, 0);
    EXPECT_EQ(MenuBoxes[0].SecondSelection, 0);
    MenuBoxes[0].FirstSelection = 255; // the scan stops at the last row of the table
    RenderMenu(0, 0, 0);
    EXPECT_EQ(MenuBoxes[0].SecondSelection, 4);

    Fill(0);
    build(4); // no such mode: rows are not drawn
    RenderMenu(0, 0, 0);
    EXPECT_EQ(Frame(), std::vector<uint8_t>(320 * 240, 0));
}

// These glyphs come from cells far down the sheet. 102 and 103 stay below 129, so CellAt does not
// take them for highlighted ones.
TEST_F(Menus, LowerCaseFromFDrawsHighGlyphs) {
    SetupMenu(1, 0, 1, 0);
    AddMenuEntry(1, "fg", 0);
    MenuBoxes[1].FirstSelection = 9;
    DrawMenu(1, 30, 40, 1);
    EXPECT_EQ(CellAt(30, 40), 102);
    EXPECT_EQ(CellAt(38, 40), 103);
}

// An edit writes at the row's old start and sets its new length without moving later rows. The Z
// lands on the C of row 1, which then reads 26, 4, and GlyphCount stays 4.
TEST_F(Menus, EditsRunIntoLaterRows) {
    AppendMenuLine(0, "AB");
    AppendMenuLine(0, "CD");
    EditMenuEntry(0, "XYZ", 0, 1);
    EXPECT_EQ(Row(0, 0), (std::vector<int>{24, 25, 26}));
    EXPECT_EQ(Row(0, 1), (std::vector<int>{26, 4}));
    EXPECT_EQ(MenuBoxes[0].LineHighlight[0], 1);
    EXPECT_EQ(MenuBoxes[0].GlyphCount, 4);
}

// A menu has two separate limits, 128 rows and 4096 glyphs. Menu 0 reaches the first with
// one-glyph rows, menu 1 the second with only two rows.
TEST_F(Menus, LimitsRefuseWhatDoesNotFit) {
    SetupMenu(0, 200, 1, 0);
    EXPECT_EQ(MenuBoxes[0].LineCount, MENU_LINE_COUNT);
    SetupMenu(0, 0, 1, 0);
    for (int i = 0; i < MENU_LINE_COUNT; ++i) ASSERT_TRUE(AppendMenuLine(0, "A"));
    EXPECT_FALSE(AppendMenuLine(0, "B"));
    AddMenuEntry(0, "B", 7); // row 128 does not exist: no flag written anywhere
    EXPECT_EQ(MenuBoxes[0].LineCount, MENU_LINE_COUNT);
    EXPECT_EQ(MenuBoxes[0].GlyphCount, MENU_LINE_COUNT);

    SetupMenu(1, 0, 1, 0);
    std::string long4000(4000, 'A');
    ASSERT_TRUE(AppendMenuLine(1, long4000.c_str()));
    ASSERT_TRUE(AppendMenuLine(1, std::string(96, 'B').c_str())); // exactly 4096 glyphs
    EXPECT_FALSE(AppendMenuLine(1, "C"));
    AddMenuEntry(1, "C", 1);
    // The flag for the refused row must stay 0, so AddMenuEntry may write it only after the append
    // succeeds.
    EXPECT_EQ(MenuBoxes[1].LineHighlight[2], 0);
    EXPECT_EQ(MenuBoxes[1].LineCount, 2);
    // Edits: past the store, on a row at or above LineCount, or of another menu.
    EXPECT_FALSE(ReplaceMenuLine(1, std::string(97, 'D').c_str(), 1));
    EXPECT_FALSE(ReplaceMenuLine(1, "D", 2));
    EXPECT_FALSE(ReplaceMenuLine(1, "D", -1));
    EXPECT_FALSE(ReplaceMenuLine(2, "D", 0));
    EditMenuEntry(1, "D", 5, 1);
    EXPECT_EQ(MenuBoxes[1].LineHighlight[5], 0);
    // Row 1 starts at glyph 4000, so 96 glyphs end exactly at 4096, while the 97 tried above would
    // pass the end.
    EXPECT_TRUE(ReplaceMenuLine(1, std::string(96, 'D').c_str(), 1));
}

// List 0 gives the player names and lists 1 to 4 the four stage groups. Each stage row takes its
// text from the stage's name and its LineHighlight from the number beside it.
TEST_F(Menus, FillFromTheGameConfiguration) {
    test::GameDir dir;
    dir.Write("Data/Game/GameConfig.bin",
              test::MakeGameConfig({{"P1.ani", "P1.txt", "FIRST"}, {"P2.ani", "P2.txt", "SECOND"}},
                                   {{{"Title", "1", "INTRO", 0}},
                                    {{"Zone1", "1", "ZONE 1", 1}, {"Zone1", "2", "ZONE 2", 0}},
                                    {{"Special", "1", "SPECIAL", 2}},
                                    {}}));
    ASSERT_TRUE(stage::ReadGameConfig(&engine::Engine));
    FillMenuFromConfig(stage::GameConfig, 0, 0);
    EXPECT_EQ(MenuBoxes[0].LineCount, 2);
    EXPECT_EQ(Row(0, 1)[0], 19); // 'S'
    EXPECT_EQ(Row(0, 0)[0], 6);  // 'F'
    ResetMenus();
    // A stale flag is planted so that the 0 expected for ZONE 2 shows the fill writes zero flags
    // as well.
    MenuBoxes[0].LineHighlight[1] = 9;
    FillMenuFromConfig(stage::GameConfig, 0, 2);
    EXPECT_EQ(MenuBoxes[0].LineCount, 2);
    EXPECT_EQ(MenuBoxes[0].LineHighlight[0], 1);
    EXPECT_EQ(MenuBoxes[0].LineHighlight[1], 0);
    EXPECT_EQ(Row(0, 1).back(), 29); // '2'
    ResetMenus();
    FillMenuFromConfig(stage::GameConfig, 0, 3);
    EXPECT_EQ(MenuBoxes[0].LineCount, 1);
    EXPECT_EQ(MenuBoxes[0].LineHighlight[0], 2);
    ResetMenus();
    FillMenuFromConfig(stage::GameConfig, 0, 4);
    EXPECT_EQ(MenuBoxes[0].LineCount, 0);
    // Lists the file does not have give no rows.
    for (int32_t list : {-1, 5, 1000}) {
        FillMenuFromConfig(stage::GameConfig, 0, list);
        EXPECT_EQ(MenuBoxes[0].LineCount, 0) << list;
    }
}

} // namespace
} // namespace koral::graphics
