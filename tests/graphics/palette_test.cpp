/*
 * Checks the palette code against expected values worked out here with the same integer
 * arithmetic: 16-bit weights, division by 256 and byte wrap-around. Colours are stored in Palette,
 * and the fade, blend and tint tables are then computed from it, so a test fills the palette
 * before it builds a table. All of these are globals shared between tests, which is why the
 * fixture resets them on both sides. The file tests add a scratch game folder and load palette
 * entries from a loose file or from a pack.
 */
#include "subsystems/graphics/palette.h"

#include "common/game_folder.h"
#include "data/pack.h"
#include "data/reader.h"
#include "ground/engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

using namespace koral::graphics;

namespace {

// ResetPalettes runs before and after each test, since a table left by one test would otherwise be
// read by the next.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override { ResetPalettes(); }
    void TearDown() override { ResetPalettes(); }

    static void GreyRamp() {
        // Entry i has brightness i, so an index found by a colour search can be read directly as
        // the colour it stands for.
        for (int i = 0; i < PALETTE_SIZE; ++i) StorePaletteColour(i, i, i, i);
    }
    // A palette whose channels differ, so a mix-up of R, G and B shows.
    static void Mixed() {
        for (int i = 0; i < PALETTE_SIZE; ++i)
            StorePaletteColour(i, uint8_t(i), uint8_t(255 - i), uint8_t(i * 7));
    }
};

// A palette entry is kept as separate channels, as 32 bits with a full top byte, and as 16 bits
// with 5, 6 and 5 bits per channel. All three must agree after any change.
void ExpectForms(const PaletteMemory& p, int i, uint8_t r, uint8_t g, uint8_t b) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.Colours[i].R, r);
    EXPECT_EQ(p.Colours[i].G, g);
    EXPECT_EQ(p.Colours[i].B, b);
    EXPECT_EQ(p.Colour32[i], 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
    // For 0x12, 0x34, 0x56 the parts are 0x1000, 0x01A0 and 0x000A, together 0x11AA.
    EXPECT_EQ(p.Colour16[i], uint16_t((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3));
}

} // namespace

TEST_F(PaletteTest, StoreWritesAllThreeFormsAndWrapsTheIndex) {
    StorePaletteColour(5, 0x12, 0x34, 0x56);
    ExpectForms(Palette, 5, 0x12, 0x34, 0x56);
    EXPECT_EQ(Palette.Colour32[5], 0xFF123456u);
    EXPECT_EQ(Palette.Colour16[5], 0x11AAu);
    // Only the low eight bits of the index count: 263 lands on entry 7, and -1 on entry 255.
    StorePaletteColour(256 + 7, 255, 255, 255);
    ExpectForms(Palette, 7, 255, 255, 255);
    StorePaletteColour(-1, 1, 2, 3);
    ExpectForms(Palette, 255, 1, 2, 3);
}

// The two weights add up to 255 but the sum is divided by 256, so a faded channel can never exceed
// 255 * 255 >> 8 = 254.
TEST_F(PaletteTest, FadeArithmeticDividesBy256) {
    Mixed();
    struct Case {
        int R, G, B, Alpha;
    } cases[] = {
        {0, 0, 0, 255},       // black: every entry black
        {255, 255, 255, 255}, // white: every channel 254
        {255, 255, 255, 300}, // alpha above 255 is 255
        {255, 255, 255, -1},  // 65535 as 16 bits: 255
        {0, 0, 0, 0},         // alpha 0: c * 255 >> 8, one below c
        {0x1FF, 0x100, 0x180, 128},
        {40, 90, 200, 65536 + 64}, // alpha taken as 16 bits: 64
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Alpha);
        SetFade(c.R, c.G, c.B, c.Alpha, 0, 255);
        EXPECT_EQ(FadeActive, 1);
        // The cut to 16 bits comes before the limit of 255, and the order matters: -1 becomes
        // 65535 and then 255, while 65600 becomes 64 and is not limited.
        unsigned a = unsigned(c.Alpha) & 0xFFFF;
        if (a > 255) a = 255;
        // Fade colours keep their low byte only, so 0x1FF, 0x100 and 0x180 act as 255, 0 and 128.
        const unsigned fr = c.R & 0xFF, fg = c.G & 0xFF, fb = c.B & 0xFF;
        for (int i = 0; i < PALETTE_SIZE; ++i) {
            const PaletteColour& p = Palette.Colours[i];
            ExpectForms(FadedPalette, i, uint8_t((p.R * (255 - a) + fr * a) >> 8),
                        uint8_t((p.G * (255 - a) + fg * a) >> 8),
                        uint8_t((p.B * (255 - a) + fb * a) >> 8));
            // No water colours are stored in this test, so the source term is zero and only the
            // fade colour's share remains.
            ExpectForms(FadedWaterPalette, i, uint8_t(fr * a >> 8), uint8_t(fg * a >> 8),
                        uint8_t(fb * a >> 8));
        }
    }
    // The worked examples, spelled out.
    SetFade(255, 255, 255, 255, 0, 255);
    ExpectForms(FadedPalette, 0, 254, 254, 254);
    ExpectForms(FadedPalette, 200, 254, 254, 254);
    SetFade(0, 0, 0, 0, 0, 255);
    // Entry 1 is (1, 254, 7). Multiplied by 255 and shifted right by 8, its channels become 0, 253
    // and 6.
    ExpectForms(FadedPalette, 1, 0, 253, 6);
    ExpectForms(FadedPalette, 255, 254, 0, uint8_t((255 * 7 & 0xFF) * 255 >> 8));
}

TEST_F(PaletteTest, PartialFadeKeepsEarlierFadedEntriesAndClampsTheRange) {
    GreyRamp();
    SetFade(0, 0, 0, 255, 0, 255); // everything black
    // The start of -20 is raised to 0 and the end is inclusive, so entries 0 to 127 turn red.
    SetFade(255, 0, 0, 255, -20, 127);
    ExpectForms(FadedPalette, 0, 254, 0, 0);
    ExpectForms(FadedPalette, 127, 254, 0, 0);
    // Black here means the first fade was kept. Had the second call recomputed entries outside its
    // range from Palette, this one would be grey.
    ExpectForms(FadedPalette, 128, 0, 0, 0);
    ExpectForms(FadedPalette, 255, 0, 0, 0);
    // An end past 255 stops at 255; an empty range changes nothing but the flag.
    FadeActive = 0;
    SetFade(0, 0, 255, 255, 200, 100000);
    ExpectForms(FadedPalette, 255, 0, 0, 254);
    ExpectForms(FadedPalette, 199, 0, 0, 0);
    // Cleared by hand so that the 1 checked below can only come from the call with the empty
    // range.
    FadeActive = 0;
    SetFade(0, 255, 0, 255, 10, 9);
    EXPECT_EQ(FadeActive, 1);
    ExpectForms(FadedPalette, 9, 254, 0, 0);
    ExpectForms(FadedPalette, 10, 254, 0, 0);
}

// Both ends of the range are inclusive. When start lies after end nothing shifts, and only the
// single wrap-around copy takes place.
TEST_F(PaletteTest, RotateMovesAllFormsTogether) {
    // (start, end, right) -> entries 8..15 afterwards, from 8..15 = 0..7.
    struct Case {
        // Entries 10 to 13 hold 2, 3, 4, 5 beforehand. Rotating right gives 5, 2, 3, 4 and
        // rotating left gives 3, 4, 5, 2. Start and end wrap to eight bits, so 266 and 525 mean 10
        // and 13.
        int Start, End;
        bool Right;
        uint8_t Expect[8];
    } cases[] = {
        {10, 13, true, {0, 1, 5, 2, 3, 4, 6, 7}},
        {10, 13, false, {0, 1, 3, 4, 5, 2, 6, 7}},
        {12, 12, true, {0, 1, 2, 3, 4, 5, 6, 7}},
        {12, 12, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        {13, 10, true, {0, 1, 2, 3, 4, 2, 6, 7}},  // end entry copied to start
        {13, 10, false, {0, 1, 5, 3, 4, 5, 6, 7}}, // start entry copied to end
        {256 + 10, 512 + 13, true, {0, 1, 5, 2, 3, 4, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Start << "," << c.End << "," << c.Right);
        ResetPalettes();
        // Red carries the entry's number and green 30 times that (at most 210), so the expected
        // colour follows from the number alone.
        for (int i = 0; i < 8; ++i) StorePaletteColour(8 + i, uint8_t(i), uint8_t(i * 30), 99);
        RotatePalette(c.Start, c.End, c.Right);
        for (int i = 0; i < 8; ++i)
            ExpectForms(Palette, 8 + i, c.Expect[i], uint8_t(c.Expect[i] * 30), 99);
    }
    // The faded palettes are not rotated.
    ResetPalettes();
    GreyRamp();
    // At alpha 0 the faded copy is the ramp one step darker, with 0 first and 254 last, so a
    // rotation of it would show at either end.
    SetFade(0, 0, 0, 0, 0, 255);
    RotatePalette(0, 255, true);
    EXPECT_EQ(Palette.Colours[0].R, 255);
    EXPECT_EQ(FadedPalette.Colours[0].R, 0);
    EXPECT_EQ(FadedPalette.Colours[255].R, 254);
}

// In type 0 the table holds palette indices, at background * 256 + sprite. The two colours are
// mixed, and the search moves to another entry only if that entry is nearer in red, green and blue
// alike.
TEST_F(PaletteTest, ColourBlendSearchesForAnEntryCloserInAllThreeChannels) {
    GreyRamp();
    // At alpha 0 the sprite has no weight and the target is d * 255 >> 8, which is d - 1 for any d
    // above 0. On the grey ramp that is also the index.
    SetBlendTable(0, 0, 0, 0);
    for (int d = 0; d < PALETTE_SIZE; ++d)
        for (int s : {0, 1, 77, 255}) EXPECT_EQ(BlendTable[d * 256 + s], d == 0 ? 0 : d - 1);
    // Alpha 255: the sprite colour, one below it (s * 255 >> 8).
    SetBlendTable(255, 0, 0, 0);
    EXPECT_EQ(BlendTable[3 * 256 + 200], 199);
    EXPECT_EQ(BlendTable[200 * 256 + 0], 0);

    // A later entry closer in only two channels never replaces the best.
    ResetPalettes();
    StorePaletteColour(0, 100, 100, 100);
    StorePaletteColour(1, 60, 10, 10);
    StorePaletteColour(2, 250, 250, 101);
    StorePaletteColour(3, 30, 30, 30);
    // Filling the rest with copies of entry 0 keeps them out of the contest: an equal distance is
    // not a closer one.
    for (int i = 4; i < 256; ++i) StorePaletteColour(i, 100, 100, 100);
    // Sprite 1 over background 1 at alpha 255: target (59, 9, 9) -> entry 1.
    SetBlendTable(255, 0, 0, 0);
    EXPECT_EQ(BlendTable[1 * 256 + 1], 1);
    // Sprite 2 over anything: target (249, 249, 100): entry 0 stays best,
    // entry 2 is closer in R and G but not in B.
    EXPECT_EQ(BlendTable[0 * 256 + 2], 0);
    // Sprite 3: target (29, 29, 29): entry 1 is closer than 0 in all three
    // (31, 19, 19 < 71, 71, 71), entry 3 closer than 1 in all three.
    EXPECT_EQ(BlendTable[0 * 256 + 3], 3);
}

// Type 1 mixes brightness instead of searching for a colour, then scales the result into Count
// entries beginning at Start.
TEST_F(PaletteTest, BlendWeightsAreSixteenBit) {
    Mixed();
    struct Case {
        int Alpha, Count, Start;
    } cases[] = {{128, 16, 32}, {0, 255, 0}, {255, 100, 200}, {300, 64, 8}, {-1, 16, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Alpha);
        SetBlendTable(c.Alpha, 1, c.Count, c.Start);
        // Alpha is not limited to 255 here, unlike in SetFade. For 300 the other weight is 255 -
        // 300 = -45, which is 65491 in 16 bits; for -1 the weights are 65535 and 256.
        const unsigned a = unsigned(c.Alpha) & 0xFFFF, inv = (255 - a) & 0xFFFF;
        // Steps of 5 and 3 sample the 65536 pairs to keep the test quick, while still covering the
        // whole range of both indices.
        for (int d = 0; d < 256; d += 5)
            for (int s = 0; s < 256; s += 3) {
                const PaletteColour& dc = Palette.Colours[d];
                const PaletteColour& sc = Palette.Colours[s];
                const unsigned bd = (dc.R + dc.G + dc.B) / 3, bs = (sc.R + sc.G + sc.B) / 3;
                const unsigned v = ((bs * a + bd * inv) & 0xFFFF) >> 8;
                // Count and Start are cut to a byte, so a start of 300 acts as 44, and the final
                // sum wraps to a byte as well.
                ASSERT_EQ(BlendTable[d * 256 + s],
                          uint8_t(((v * (c.Count & 0xFF)) >> 8) + (c.Start & 0xFF)));
            }
    }
    // The mixed value is at most 254, so 254 * 16 >> 8 = 15 is the largest offset and the entries
    // stay within 32 to 47.
    SetBlendTable(128, 1, 16, 32);
    for (int i = 0; i < BLEND_TABLE_SIZE; ++i) {
        ASSERT_GE(BlendTable[i], 32);
        ASSERT_LE(BlendTable[i], 47);
    }
    // Alpha 300: inv = 65491; a white background overflows 16 bits.
    GreyRamp();
    SetBlendTable(300, 1, 255, 0);
    // The weights 300 and 65491 sum to 65791, and 255 * 65791 leaves 65025 in 16 bits. That makes
    // v 254 and the table entry 253.
    const unsigned v = ((255u * 300 + 255u * 65491) & 0xFFFF) >> 8;
    EXPECT_EQ(BlendTable[255 * 256 + 255], uint8_t((v * 255) >> 8));
    // Unknown types leave the table alone.
    const uint8_t before = BlendTable[1000];
    SetBlendTable(0, 2, 255, 5);
    SetBlendTable(0, 256 + 7, 255, 5);
    EXPECT_EQ(BlendTable[1000], before);
}

// A tint table maps each palette index to another. The type picks the input (0 the mean of the
// channels, 1 red, 2 green, 3 blue), which is mixed with the tint value and then scaled by count
// and start.
TEST_F(PaletteTest, TintTablesFollowTheirChannel) {
    Mixed();
    // With alpha 0 and tint 0 only green is left, reduced twice: once by the weight of 255 and
    // once by the count of 255.
    SetTintTable(0, 0, 2, 255, 0, 1);
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(TintTable[1][k], (Palette.Colours[k].G * 255 >> 8) * 255 >> 8);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(TintTable[0][k], 0); // other tables untouched

    struct Case {
        int Alpha, Tint, Type, Count, Start, Table;
    } cases[] = {
        {0, 0, 0, 255, 0, 0},      {64, 200, 1, 128, 16, 2},   {255, 255, 3, 255, 0, 3},
        {200, 900, 2, 32, 250, 0}, {300, 65535, 0, 255, 1, 2}, {-1, -1, 1, 7, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Alpha << "," << c.Tint << "," << c.Type);
        SetTintTable(c.Alpha, c.Tint, c.Type, c.Count, c.Start, c.Table);
        // The tint also keeps 16 bits, not eight. 900 at alpha 200 gives 180000, which wraps to
        // 48928 before the input's share is added.
        const unsigned a = unsigned(c.Alpha) & 0xFFFF, t = unsigned(c.Tint) & 0xFFFF;
        const unsigned inv = (255 - a) & 0xFFFF;
        for (int k = 0; k < 256; ++k) {
            const PaletteColour& p = Palette.Colours[k];
            const unsigned x = c.Type == 0   ? (p.R + p.G + p.B) / 3
                               : c.Type == 1 ? p.R
                               : c.Type == 2 ? p.G
                                             : p.B;
            const unsigned v = ((x * inv + t * a) & 0xFFFF) >> 8;
            // The result wraps to a byte: with start 250 and count 32, an offset of 31 gives 281,
            // stored as 25.
            ASSERT_EQ(TintTable[c.Table][k], uint8_t(((v * c.Count) >> 8) + c.Start)) << k;
        }
    }
    // A table index above 3 or an unknown type changes nothing.
    uint8_t before[TINT_TABLE_COUNT][PALETTE_SIZE];
    // The copy covers all the tint tables, so a write to the wrong one by a refused call is caught
    // too.
    memcpy(before, TintTable, sizeof(before));
    SetTintTable(0, 0, 0, 255, 9, 4);
    SetTintTable(0, 0, 4, 255, 9, 0);
    SetTintTable(0, 0, 0, 255, 9, -1);
    EXPECT_EQ(memcmp(before, TintTable, sizeof(before)), 0);
}

namespace {

// A scratch game folder holding Data/Palettes/Test.act: entry n = (n, n+1, n+2)
// for the 256 entries of a 768-byte file.
class PaletteFileTest : public PaletteTest {
protected:
    // The pack is switched off so that loads take the loose file just written, whatever an earlier
    // test left in the engine.
    void SetUp() override {
        PaletteTest::SetUp();
        Folder.Enter();
        koral::engine::Engine.PackInUse = false;
        std::vector<uint8_t> act;
        for (int n = 0; n < 256; ++n)
            act.insert(act.end(), {uint8_t(n), uint8_t(n + 1), uint8_t(n + 2)});
        Folder.Write("Data/Palettes/Test.act", act);
    }
    // A colour that differs from entry 7 of the file, (7, 8, 9), and from zero, so an entry left
    // alone can be told from one that was loaded.
    static void Poison() {
        for (int i = 0; i < PALETTE_SIZE; ++i) StorePaletteColour(i, 7, 7, 7);
    }
    koral::testing::GameFolder Folder{"palette"};
};

} // namespace

// The end is exclusive, and a file entry keeps its own number: loading 96 to 128 puts file entry
// 96 at palette entry 96, not at 0.
TEST_F(PaletteFileTest, LoadsTheRequestedEntriesOnly) {
    Poison();
    ASSERT_TRUE(LoadPalette("Data/Palettes/Test.act", 0, 256));
    for (int i = 0; i < 256; ++i) ExpectForms(Palette, i, i, i + 1, i + 2);

    Poison();
    ASSERT_TRUE(LoadPalette("Data/Palettes/Test.act", 96, 128));
    for (int i = 0; i < 256; ++i) {
        if (i >= 96 && i < 128)
            ExpectForms(Palette, i, i, i + 1, i + 2);
        else
            ExpectForms(Palette, i, 7, 7, 7);
    }
    // A start not below the end reads nothing.
    Poison();
    // An empty or reversed range still counts as success, as long as the file is there.
    EXPECT_TRUE(LoadPalette("Data/Palettes/Test.act", 50, 50));
    EXPECT_TRUE(LoadPalette("Data/Palettes/Test.act", 60, 10));
    ExpectForms(Palette, 50, 7, 7, 7);
}

TEST_F(PaletteFileTest, ReadsPastTheFileAsZeroAndWrapsTheIndex) {
    Poison();
    // Entries 256..260 come from beyond the 768 bytes and land on 0..4.
    ASSERT_TRUE(LoadPalette("Data/Palettes/Test.act", 0, 261));
    for (int i = 0; i < 5; ++i) ExpectForms(Palette, i, 0, 0, 0);
    ExpectForms(Palette, 5, 5, 6, 7);
    // The file's bytes for entry 255 are 255, 256 and 257 cut to eight bits: 255, 0, 1.
    ExpectForms(Palette, 255, 255, 0, 1);
    // A start far beyond the file: zeros, and the work stays bounded for any end.
    Poison();
    ASSERT_TRUE(LoadPalette("Data/Palettes/Test.act", 1000000000, 2147483647));
    for (int i = 0; i < 256; ++i) ExpectForms(Palette, i, 0, 0, 0);
    Poison();
    // The real colours are loaded first, but the entries past the file wrap round and overwrite
    // all 256 of them with zeros.
    ASSERT_TRUE(LoadPalette("Data/Palettes/Test.act", 0, 2147483647));
    for (int i = 0; i < 256; ++i) ExpectForms(Palette, i, 0, 0, 0);
}

// Both failures must return before the first store, so the poisoned colours have to survive.
TEST_F(PaletteFileTest, MissingFileOrNegativeStartChangesNothing) {
    Poison();
    EXPECT_FALSE(LoadPalette("Data/Palettes/Missing.act", 0, 256));
    EXPECT_FALSE(LoadPalette("Data/Palettes/Test.act", -1, 256));
    for (int i = 0; i < 256; ++i) ExpectForms(Palette, i, 7, 7, 7);
}

TEST_F(PaletteFileTest, PackedFileIsReadFromItsOwnStart) {
    // Another file before it in the pack, so a position taken from the pack's
    // start would read the wrong bytes.
    std::vector<uint8_t> act(768), other(1000, 0xEE);
    // Entry n is the grey 255 - n, which makes entry 96 equal 159 and entry 127 equal 128. The
    // file placed before it holds only 0xEE, which neither matches.
    for (int i = 0; i < 768; ++i) act[i] = uint8_t(255 - i / 3);
    std::string error;
    ASSERT_TRUE(koral::file::WritePack(
        {{"Data/Palettes/A.act", other}, {"Data/Palettes/B.act", act}}, "Data.bin", &error))
        << error;
    // The name must be that of the pack just written, and it is set before the engine is told to
    // read from packs.
    koral::file::SetDataPackName("Data.bin");
    koral::engine::Engine.PackInUse = true;
    Poison();
    const bool loaded = LoadPalette("Data/Palettes/B.act", 96, 128);
    // Switched off before the assertion, because a failed ASSERT leaves the function at once and
    // would leave pack reading on for later tests.
    koral::engine::Engine.PackInUse = false;
    ASSERT_TRUE(loaded);
    // Entries 95 and 128 lie just outside the requested range and must keep the poison colour, as
    // with a loose file.
    ExpectForms(Palette, 95, 7, 7, 7);
    ExpectForms(Palette, 96, 159, 159, 159);
    ExpectForms(Palette, 127, 128, 128, 128);
    ExpectForms(Palette, 128, 7, 7, 7);
}
