// The colour blend table's fast palette search against the plain scan, on
// random palettes and on palettes that stress its tie-breaking.
#include "blend_reference.h"
#include "subsystems/graphics/palette.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace koral::graphics;

namespace {

// Palette and BlendTable are globals, so the palettes are reset before and after a test to keep
// one test's colours from reaching the next. A test has to store its colours before it calls
// ExpectSameAsScan, which works on whatever Palette holds at that moment.
class BlendSearchTest : public ::testing::Test {
protected:
    void SetUp() override { ResetPalettes(); }
    void TearDown() override { ResetPalettes(); }

    // Builds the table both ways and reports the first pair that differs.
    static void ExpectSameAsScan(int32_t alpha) {
        SCOPED_TRACE(alpha);
        std::vector<uint8_t> expected(BLEND_TABLE_SIZE);
        koral_test::ReferenceColourBlend(Palette, alpha, expected.data());
        // The table still holds the previous call's result. Overwriting it makes an entry that
        // SetBlendTable skips show up as a difference instead of passing on an old value.
        memset(BlendTable, 0xAB, sizeof(BlendTable));
        SetBlendTable(alpha, 0, 0, 0);
        // Backgrounds are the rows and sprites the columns, so i = 515 is background 2, sprite 3.
        for (int i = 0; i < BLEND_TABLE_SIZE; ++i)
            ASSERT_EQ(BlendTable[i], expected[i])
                << "background " << i / 256 << " sprite " << i % 256;
    }
};

TEST_F(BlendSearchTest, RandomPalettesGiveTheSameTableAsTheScan) {
    // Alphas include the 16-bit wrap-around ones (300, 65535 = -1).
    const int32_t alphas[] = {0, 1, 64, 128, 200, 255, 300, -1};
    // Each alpha serves four of the 32 seeds. The narrow palettes fall on multiples of four, so
    // they meet only alphas 0 and 200. For -1 the reference masks a to 65535 and inv to (255 -
    // 65535) & 0xFFFF = 256.
    for (uint32_t seed = 1; seed <= 32; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Every fourth palette draws from few distinct values so that equal
        // distances (the tie-breaking case) are common.
        const uint32_t spread = seed % 4 == 0 ? 8 : 256;
        for (int i = 0; i < PALETTE_SIZE; ++i) {
            const uint32_t r = rng() % spread, g = rng() % spread, b = rng() % spread;
            // A narrow palette's values 0 to 7 become 0, 32 and so on up to 224, which still fits
            // a byte.
            const uint32_t scale = spread == 256 ? 1 : 32;
            StorePaletteColour(i, uint8_t(r * scale), uint8_t(g * scale), uint8_t(b * scale));
        }
        ExpectSameAsScan(alphas[seed % 8]);
    }
}

TEST_F(BlendSearchTest, EdgePalettesGiveTheSameTableAsTheScan) {
    // Repeated colours test which index wins. Among the duplicated pairs, entries 10 and 11 are
    // both (10, 250, 185), and the scan keeps the first because a later entry must be strictly
    // closer in all three channels.
    struct Case {
        const char* Name;
        void (*Fill)(int i, uint8_t* r, uint8_t* g, uint8_t* b);
    } cases[] = {
        {"all black", [](int, uint8_t* r, uint8_t* g, uint8_t* b) { *r = *g = *b = 0; }},
        {"all white", [](int, uint8_t* r, uint8_t* g, uint8_t* b) { *r = *g = *b = 255; }},
        {"grey ramp", [](int i, uint8_t* r, uint8_t* g, uint8_t* b) { *r = *g = *b = uint8_t(i); }},
        {"falling ramp",
         [](int i, uint8_t* r, uint8_t* g, uint8_t* b) { *r = *g = *b = uint8_t(255 - i); }},
        {"duplicated pairs",
         [](int i, uint8_t* r, uint8_t* g, uint8_t* b) {
             *r = uint8_t((i / 2) * 2);
             *g = uint8_t(255 - i / 2);
             *b = uint8_t((i / 2) * 37);
         }},
        {"channels apart",
         [](int i, uint8_t* r, uint8_t* g, uint8_t* b) {
             *r = uint8_t(i);
             *g = uint8_t(255 - i);
             *b = uint8_t(i * 7);
         }},
        {"a few colours repeated",
         [](int i, uint8_t* r, uint8_t* g, uint8_t* b) {
             *r = uint8_t((i % 5) * 60);
             *g = uint8_t((i % 3) * 120);
             *b = uint8_t((i % 7) * 40);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (int i = 0; i < PALETTE_SIZE; ++i) {
            uint8_t r, g, b;
            c.Fill(i, &r, &g, &b);
            StorePaletteColour(i, r, g, b);
        }
        for (int32_t alpha : {0, 128, 255, 65535}) ExpectSameAsScan(alpha);
    }
}

} // namespace
