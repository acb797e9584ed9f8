// Sheet loading into the surface table and ImagePool: the three formats,
// name de-duplication, removal and pool accounting, and refused input.
#include "game_dir.h"
#include "image_fixtures.h"
#include "subsystems/graphics/surfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace koral::graphics {
namespace {

using test::Bytes;

// Every test starts and ends with ResetSurfaces, because the surface table and ImagePool are
// globals that would carry slots and pool use into the next test. A test writes its own files
// through dir, loads them into slots, then checks the slot records and the pool bytes behind them.
class Surfaces : public ::testing::Test {
protected:
    void SetUp() override { ResetSurfaces(); }
    void TearDown() override { ResetSurfaces(); }

    // A w x h GIF filled with `value` under Data/Sprites/.
    void WriteGif(const std::string& name, int w, int h, uint8_t value) {
        dir.Write("Data/Sprites/" + name, test::MakeGif(Bytes(size_t(w) * h, value), w, h));
    }
    // Goes straight through the slot's offset and size without asking whether the slot is in use,
    // so call it only after a load that worked.
    Bytes SurfaceBytes(int slot) {
        const ImageSurface& s = ImageSurfaces[slot];
        const uint8_t* p = ImagePool + s.PixelOffset;
        return Bytes(p, p + size_t(s.Width) * s.Height);
    }
    test::GameDir dir;
};

TEST_F(Surfaces, SameNameInAnyCaseLoadsOnce) {
    WriteGif("Title.gif", 8, 4, 3);
    EXPECT_EQ(LoadSpriteSheet("Title.gif"), 0);
    EXPECT_STREQ(ImageSurfaces[0].FileName, "Data/Sprites/Title.gif");
    // 8 x 4 pixels at one byte each make 32. The figure must not change on the second load, which
    // shows that no second copy was decoded.
    EXPECT_EQ(ImagePoolUsed, 32);
    EXPECT_EQ(LoadSpriteSheet("TITLE.GIF"), 0);
    EXPECT_EQ(ImagePoolUsed, 32);
    EXPECT_EQ(SurfaceBytes(0), Bytes(32, 3));
}

// The search goes up from slot 0 and ends at the first free slot, so a sheet held above a gap is
// not found. With s0 to s5 in slots 0 to 5 and slot 3 freed, asking for s5 decodes it again into
// slot 3.
TEST_F(Surfaces, SearchStopsAtTheFirstFreeSlot) {
    for (int i = 0; i < 6; ++i) {
        WriteGif("s" + std::to_string(i) + ".gif", 2, 2, uint8_t(i + 1));
        EXPECT_EQ(LoadSpriteSheet(("s" + std::to_string(i) + ".gif").c_str()), i);
    }
    // Removes by slot number; an index of -1 selects by path instead.
    RemoveSpriteSheet("", 3);
    EXPECT_EQ(LoadSpriteSheet("s5.gif"), 3); // loaded again into the free slot
    EXPECT_STREQ(ImageSurfaces[3].FileName, "Data/Sprites/s5.gif");
    // s5 was filled with 5 + 1 = 6, while s3, which held this slot before, was filled with 4.
    EXPECT_EQ(SurfaceBytes(3), Bytes(4, 6));
}

TEST_F(Surfaces, FullTableReturnsZeroAndLoadsNothing) {
    for (int i = 0; i < SURFACE_COUNT; ++i) {
        WriteGif("t" + std::to_string(i) + ".gif", 1, 1, 1);
        ASSERT_EQ(LoadSpriteSheet(("t" + std::to_string(i) + ".gif").c_str()), i);
    }
    WriteGif("extra.gif", 1, 1, 9);
    // 0 is also a valid slot, so the result alone cannot tell a refusal from a hit; pool use and
    // the name in slot 0 settle it.
    EXPECT_EQ(LoadSpriteSheet("extra.gif"), 0);
    EXPECT_EQ(ImagePoolUsed, SURFACE_COUNT);
    EXPECT_STREQ(ImageSurfaces[0].FileName, "Data/Sprites/t0.gif");
}

// The pool stays packed: freeing a sheet moves the later pixels down and lowers their offsets, but
// slot numbers do not change. Here a.gif takes bytes 0 to 4095 and b.gif the next 128; after the
// removal b.gif is still slot 1, now at offset 0. A pixel pointer taken before a removal may
// therefore point at other data.
TEST_F(Surfaces, RemovalMovesLaterSheetsDown) {
    WriteGif("a.gif", 64, 64, 1);
    WriteGif("b.gif", 16, 8, 2);
    ASSERT_EQ(LoadSpriteSheet("a.gif"), 0);
    ASSERT_EQ(LoadSpriteSheet("b.gif"), 1);
    EXPECT_EQ(ImageSurfaces[1].PixelOffset, 4096);
    // The script form needs the full stored path.
    RemoveSpriteSheet("a.gif", -1);
    EXPECT_STREQ(ImageSurfaces[0].FileName, "Data/Sprites/a.gif");
    RemoveSpriteSheet("DATA/SPRITES/A.GIF", -1);
    EXPECT_EQ(ImageSurfaces[0].FileName[0], 0);
    EXPECT_EQ(ImageSurfaces[1].PixelOffset, 0);
    EXPECT_EQ(ImagePoolUsed, 128);
    // Before the removal these bytes held the ones of a.gif, so the pixels must have moved along
    // with the offset.
    EXPECT_EQ(SurfaceBytes(1), Bytes(128, 2));
    RemoveSpriteSheet("", 0); // already free: nothing happens
    RemoveSpriteSheet("", 24);
    EXPECT_EQ(ImagePoolUsed, 128);
}

TEST_F(Surfaces, BmpRowsAreStoredBottomUp) {
    Bytes pixels(200 * 100);
    // Neighbouring rows and columns differ, so a flipped or shifted row shows up: row 0 starts 0,
    // 3, 6 and row 1 starts 1, 4, 7.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) pixels[y * 200 + x] = uint8_t(y + x * 3);
    dir.Write("Data/Sprites/pic.bmp", test::MakeBmp(pixels, 200, 100));
    ASSERT_EQ(LoadSpriteSheet("pic.bmp"), 0);
    EXPECT_EQ(ImageSurfaces[0].Width, 200);
    EXPECT_EQ(ImageSurfaces[0].Height, 100);
    EXPECT_EQ(SurfaceBytes(0), pixels);
}

// Only 8-bit uncompressed bitmaps with a Windows header are read; every other
// kind would come out as meaningless indices, so it is refused and the slot
// stays free. The later Windows headers read the same way as the first.
TEST_F(Surfaces, BitmapsOtherThan8BitUncompressedAreRefused) {
    const Bytes pixels = test::TestPicture(8, 4, 8, 3);
    struct Case {
        const char* Name;
        int Bits, Compression, HeaderSize;
    };
    // fields8 and jpeg have a depth and header size that are accepted further down, so only their
    // compression can refuse them; os2, os2v2 and header0 rest on the header size alone.
    const Case refused[] = {
        {"1bit", 1, 0, 40},     {"4bit", 4, 0, 40},   {"16bit", 16, 0, 40}, {"24bit", 24, 0, 40},
        {"32bit", 32, 0, 40},   {"rle8", 8, 1, 40},   {"rle4", 4, 2, 40},   {"fields16", 16, 3, 56},
        {"fields8", 8, 3, 108}, {"jpeg", 8, 4, 124},  {"os2", 8, 0, 12},    {"os2v2", 8, 0, 64},
        {"header0", 8, 0, 0},   {"depth0", 0, 0, 40},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.Name);
        const std::string name = std::string(c.Name) + ".bmp";
        dir.Write("Data/Sprites/" + name,
                  test::MakeBmp(pixels, 8, 4, c.Bits, c.Compression, c.HeaderSize));
        EXPECT_EQ(LoadSpriteSheet(name.c_str()), 0);
        EXPECT_EQ(ImageSurfaces[0].FileName[0], 0);
        EXPECT_EQ(ImagePoolUsed, 0);
    }
    // An otherwise readable bitmap with its first signature byte changed, so only the signature
    // can refuse it.
    Bytes unsigned_ = test::MakeBmp(pixels, 8, 4);
    unsigned_[0] = 'X';
    dir.Write("Data/Sprites/nosig.bmp", unsigned_);
    EXPECT_EQ(LoadSpriteSheet("nosig.bmp"), 0);
    EXPECT_EQ(ImageSurfaces[0].FileName[0], 0);
    for (int headerSize : {40, 52, 56, 108, 124}) {
        SCOPED_TRACE(headerSize);
        // Without the reset, ok.bmp would be found by name in slot 0 and the later header sizes
        // would never be read.
        ResetSurfaces();
        dir.Write("Data/Sprites/ok.bmp", test::MakeBmp(pixels, 8, 4, 8, 0, headerSize));
        ASSERT_EQ(LoadSpriteSheet("ok.bmp"), 0);
        EXPECT_EQ(SurfaceBytes(0), pixels);
    }
}

TEST_F(Surfaces, GfxRunLengthStream) {
    struct Case {
        const char* Name;
        int W, H;
        Bytes Stream, Expected;
    };
    // 0xFF starts a run of value then count, and 0xFF 0xFF ends the stream; other bytes are single
    // pixels. In the first case 05 gives 5 and FF 07 03 gives three sevens. A run of nine in a
    // two-pixel sheet keeps two.
    const Case cases[] = {
        {"the format's example", 4, 1, {0x05, 0xFF, 0x07, 0x03, 0xFF, 0xFF}, {5, 7, 7, 7}},
        {"zero-length run", 2, 1, {0xFF, 0x04, 0x00, 0x01, 0x02, 0xFF, 0xFF}, {1, 2}},
        {"surplus pixels dropped", 2, 1, {0xFF, 0x03, 0x09, 0xFF, 0xFF}, {3, 3}},
        {"short stream leaves the rest", 3, 1, {0x08, 0xFF, 0xFF}, {8, 0xEE, 0xEE}},
        {"no end marker", 3, 1, {0x01, 0x02}, {1, 2, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetSurfaces();
        // Marks the pool before decoding, so pixels the stream never reaches show as 0xEE.
        std::memset(ImagePool, 0xEE, 16);
        dir.Write("Data/Sprites/run.gfx", test::MakeGfx(c.W, c.H, c.Stream));
        ASSERT_TRUE(ReadGfxImage("Data/Sprites/run.gfx", 2));
        EXPECT_EQ(ImageSurfaces[2].Width, c.W);
        EXPECT_EQ(SurfaceBytes(2), c.Expected);
    }
}

TEST_F(Surfaces, PoolOverflowWrapsAndNeverLeavesTheStore) {
    WriteGif("small.gif", 64, 64, 1);
    ASSERT_EQ(LoadSpriteSheet("small.gif"), 0);
    // The first pixels of big.gfx would land here, so the marker survives only if nothing is
    // decoded.
    std::memset(ImagePool + 4096, 0xAB, 16);
    // 2046 x 2048 would end exactly at the end of the pool: not decoded.
    dir.Write("Data/Sprites/big.gfx", test::MakeGfx(2046, 2048, {0x01, 0x01, 0xFF, 0xFF}));
    // Unlike a refused file, this sheet takes a slot and keeps its name and offset. 4,096 + 2046 x
    // 2048 = 4,194,304, and reaching the pool's end already counts as not fitting.
    EXPECT_EQ(LoadSpriteSheet("big.gfx"), 1);
    EXPECT_STREQ(ImageSurfaces[1].FileName, "Data/Sprites/big.gfx");
    EXPECT_EQ(ImageSurfaces[1].PixelOffset, 4096);
    EXPECT_EQ(ImagePoolUsed, 0);
    EXPECT_EQ(ImagePool[4096], 0xAB);
    // Removing it moves nothing past the store and keeps the fill position at 0.
    RemoveSpriteSheet("", 1);
    // Taking the sheet's 4,190,208 bytes off a position of 0 would bring it below zero.
    EXPECT_EQ(ImagePoolUsed, 0);
    EXPECT_EQ(ImageSurfaces[0].PixelOffset, 0);
}

TEST_F(Surfaces, RefusedInputLeavesTheSlotFree) {
    dir.Write("Data/Sprites/empty.gfx", test::MakeGfx(0, 5, {0xFF, 0xFF}));
    // 2048 x 2048 equals the whole pool, so this is refused outright, where big.gfx above still
    // took a slot.
    dir.Write("Data/Sprites/huge.gfx", test::MakeGfx(2048, 2048, {0xFF, 0xFF}));
    dir.Write("Data/Sprites/noimage.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
    Bytes negative = test::MakeBmp(Bytes(4, 1), 2, 2);
    // Byte 25 is the top byte of the little-endian height, so 2 becomes 0xFF000002, negative as a
    // signed number.
    negative[25] = 0xFF; // height below zero
    dir.Write("Data/Sprites/negative.bmp", negative);
    for (const char* name :
         {"empty.gfx", "huge.gfx", "noimage.gif", "negative.bmp", "missing.gif"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadSpriteSheet(name), 0);
        EXPECT_EQ(ImageSurfaces[0].FileName[0], 0);
        EXPECT_EQ(ImagePoolUsed, 0);
    }
    // A path that does not fit a slot's name is refused before any search.
    std::string longName(60, 'x');
    // The file exists, so a refusal can only come from the length of its path, 13 + 60 + 4 = 77
    // characters.
    dir.Write("Data/Sprites/" + longName + ".gif", test::MakeGif(Bytes(1, 1), 1, 1));
    WriteGif("first.gif", 1, 1, 1);
    ASSERT_EQ(LoadSpriteSheet("first.gif"), 0);
    EXPECT_EQ(LoadSpriteSheet((longName + ".gif").c_str()), 0);
    EXPECT_EQ(ImageSurfaces[1].FileName[0], 0);
    EXPECT_FALSE(ReadGifImage(("Data/Sprites/" + longName + ".gif").c_str(), 5));
}

TEST_F(Surfaces, ReleaseAllFreesEverySlot) {
    WriteGif("a.gif", 4, 4, 1);
    ASSERT_EQ(LoadSpriteSheet("a.gif"), 0);
    ReleaseAllSurfaces();
    EXPECT_EQ(ImageSurfaces[0].FileName[0], 0);
    EXPECT_EQ(ImagePoolUsed, 0);
    // A slot that holds no sheet gives null, so callers must test the pointer before reading
    // pixels.
    EXPECT_EQ(SurfacePixels(30), nullptr);
}

} // namespace
} // namespace koral::graphics
