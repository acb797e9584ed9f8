// The stage file loaders on small stages written into a temporary Data/ folder.
#include "stage_fixture.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/player/player.h"
#include "subsystems/script/objects.h"
#include "subsystems/stage/stage.h"
#include "subsystems/stage/stage_internal.h"

#include "data/reader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace koral::stage {
namespace {

using test::Bytes;

constexpr const char* DIR = "Data/Stages/Zone/";

class StageFiles : public test::GameFolder {
protected:
    void SetUp() override {
        GameFolder::SetUp();
        SelectStageFolder("Zone", "1");
    }

    // One act file: title, slots, split, layer-0 map (w x h chunk numbers), objects.
    static Bytes Act(const std::string& title, int w, int h, const std::vector<int>& chunks,
                     const std::vector<std::array<int, 4>>& objects) {
        Bytes b;
        // After the title come the four layer slots, the plane split and the size in chunks. Width
        // and height take one byte each.
        b.Str(title).Raw({0, 1, 9, 9}).U8(1).U8(w).U8(h);
        // Two bytes a chunk, row by row at the act's own width; cells past the end of chunks
        // become 0.
        for (int i = 0; i < w * h; ++i) b.U16(i < int(chunks.size()) ? chunks[i] : 0);
        b.U8(2).Str("Blank Object").Str("Player Object");
        b.U16(static_cast<int>(objects.size()));
        for (const auto& o : objects) b.U8(o[0]).U8(o[1]).U16(o[2]).U16(o[3]);
        return b;
    }

    // Backgrounds.bin header: no parallax entries.
    static Bytes Backgrounds(int layers) {
        Bytes b;
        b.U8(layers).U8(0).U8(0);
        return b;
    }
};

TEST_F(StageFiles, ChunkEntriesDecodeTileFlipPlaneAndSolidity) {
    Bytes chunks;
    // Three bytes an entry. 0x3A is 00 11 10 10: plane 3, flip 2, and 2 as the tile's high bits,
    // so with 0x05 the tile is 2 * 256 + 5 = 517. 0xC3 gives solidity 12 for the first path and 3
    // for the second. The fill puts the other sample in the last of the file's entries.
    chunks.Raw({0x3A, 0x05, 0xC3}).Fill(3 * (CHUNK_ENTRY_COUNT - 2), 0).Raw({0x07, 0xFF, 0x10});
    Write(std::string(DIR) + "128x128Tiles.bin", chunks);
    ReadChunkFile();
    EXPECT_EQ(ChunkTable.TileIndex[0], 517);
    EXPECT_EQ(ChunkTable.PixelStart[0], 517 * 256);
    EXPECT_EQ(ChunkTable.Flip[0], 2);
    EXPECT_EQ(ChunkTable.DrawPlane[0], 3);
    EXPECT_EQ(ChunkTable.Solidity[0][0], 12);
    EXPECT_EQ(ChunkTable.Solidity[1][0], 3);
    const int last = CHUNK_ENTRY_COUNT - 1;
    EXPECT_EQ(ChunkTable.TileIndex[last], 1023);
    EXPECT_EQ(ChunkTable.Flip[last], 1);
    EXPECT_EQ(ChunkTable.DrawPlane[last], 0);
    EXPECT_EQ(ChunkTable.Solidity[0][last], 1);
    // The empty chunk after the table's 512 never draws and never collides.
    EXPECT_EQ(ChunkTable.DrawPlane[EMPTY_CHUNK * CHUNK_TILES], EMPTY_CHUNK_PLANE);
    EXPECT_EQ(ChunkTable.Solidity[1][CHUNK_TABLE_SIZE - 1], EMPTY_CHUNK_SOLIDITY);

    // A missing file keeps the table.
    Remove(std::string(DIR) + "128x128Tiles.bin");
    ReadChunkFile();
    EXPECT_EQ(ChunkTable.TileIndex[0], 517);
}

TEST_F(StageFiles, CollisionMasksExpandIntoFourDirections) {
    // A record is 15 bytes: a type byte, four angles, eight bytes with two column heights each
    // (the left column in the high half) and two bytes of solid-column bits. Paths A and B
    // alternate for each tile.
    Bytes masks;
    // Tile 0, path A: floor, all heights 8, all columns solid, angles 1 2 3 4.
    masks.Raw({0x00, 1, 2, 3, 4}).Fill(8, 0x88).Raw({0xFF, 0xFF});
    // Tile 0, path B: ceiling, all heights 3, only column 0 solid.
    masks.Raw({0x10, 0, 0, 0, 0}).Fill(8, 0x33).Raw({0x00, 0x01});
    // Tile 1, path A: floor, column 8 solid (first solid byte, bit 0) from row 5.
    masks.Raw({0x00, 0, 0, 0, 0}).Raw({0, 0, 0, 0, 0x50, 0, 0, 0}).Raw({0x01, 0x00});
    masks.Fill(15 * (2 * TILE_COUNT - 3), 0);
    Write(std::string(DIR) + "CollisionMasks.bin", masks);
    ReadCollisionMaskFile();

    const CollisionMaskPath& a = CollisionMasks[0];
    const CollisionMaskPath& b = CollisionMasks[1];
    EXPECT_EQ(a.TileAngles[0], 0x04030201u);
    // i is a column for FloorTop and RoofBottom but a row for LeftEdge and RightEdge. 64 and -64
    // mean nothing solid there, since positions in a tile run from 0 to 15.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(a.FloorTop[i], 8);
        EXPECT_EQ(a.RoofBottom[i], 15);
        EXPECT_EQ(a.LeftEdge[i], i < 8 ? 64 : 0) << "row " << i;
        EXPECT_EQ(a.RightEdge[i], i < 8 ? -64 : 15) << "row " << i;

        EXPECT_EQ(b.FloorTop[i], i == 0 ? 0 : 64) << "column " << i;
        // A ceiling is solid from row 0 down to its height, so column 0 fills rows 0 to 3, and
        // those rows have both edges at column 0.
        EXPECT_EQ(b.RoofBottom[i], i == 0 ? 3 : -64) << "column " << i;
        EXPECT_EQ(b.LeftEdge[i], i < 4 ? 0 : 64) << "row " << i;
        EXPECT_EQ(b.RightEdge[i], i < 4 ? 0 : -64) << "row " << i;

        // Tile 1 starts 16 places in. Its height byte 0x50 gives column 8 the value 5, so rows 5
        // to 15 have their left edge at 8.
        EXPECT_EQ(a.FloorTop[16 + i], i == 8 ? 5 : 64) << "column " << i;
        EXPECT_EQ(a.LeftEdge[16 + i], i >= 5 ? 8 : 64) << "row " << i;
    }
    // An empty record: nothing solid anywhere.
    EXPECT_EQ(b.FloorTop[16 * 1023 + 4], 64);
    EXPECT_EQ(b.RightEdge[16 * 1023 + 4], -64);
}

TEST_F(StageFiles, BackgroundsReadParallaxTablesAndLineMaps) {
    Bytes bg;
    bg.U8(2);
    // Factor, speed and deform for each entry. A factor of 200 would turn negative if read as
    // signed; speed 3 is stored as 3 * 1024.
    bg.U8(2).Raw({200, 3, 9, 128, 0, 0}); // horizontal entries: bytes are unsigned
    bg.U8(1).Raw({64, 255, 1});           // vertical entry
    // Size, type, factor and speed, then the line map: 5 stands for itself, FF 02 04 is a run of
    // 2, and FF FF ends the map. The single chunk follows as one byte, not two as in the act file.
    bg.Raw({1, 1, LAYER_HSCROLL, 64, 2}).Raw({0x05, 0xFF, 0x02, 0x04, 0xFF, 0xFF}).U8(7);
    bg.Raw({2, 1, LAYER_VSCROLL, 250, 0}).Raw({0xFF, 0x09, 0x01, 0xFF, 0x03, 0x00, 0xFF, 0xFF});
    bg.Raw({11, 12});
    Write(std::string(DIR) + "Backgrounds.bin", bg);
    // Set on beforehand, so the checks show the loader turning off both layer 0 and a layer the
    // file does not have.
    MapLayers[0].DrawType = LAYER_HSCROLL;
    MapLayers[5].DrawType = LAYER_HSCROLL;
    HorizontalParallax.AutoScrollPos[7] = 99;
    ReadBackgroundFile();

    EXPECT_EQ(HorizontalParallax.Count, 2);
    EXPECT_EQ(HorizontalParallax.ScrollFactor[0], 200);
    EXPECT_EQ(HorizontalParallax.AutoScrollSpeed[0], 3 * 1024);
    EXPECT_EQ(HorizontalParallax.Deform[0], 9);
    EXPECT_EQ(HorizontalParallax.AutoScrollPos[7], 0);
    EXPECT_EQ(VerticalParallax.Count, 1);
    EXPECT_EQ(VerticalParallax.AutoScrollSpeed[0], 255 * 1024);

    const MapLayer& one = MapLayers[1];
    EXPECT_EQ(one.DrawType, LAYER_HSCROLL);
    EXPECT_EQ(one.ScrollFactor, 64);
    EXPECT_EQ(one.AutoScrollSpeed, 2048);
    const uint8_t lines[] = {5, 2, 2, 2, 0}; // a run count of 4 gives three copies
    for (int i = 0; i < 5; ++i) EXPECT_EQ(one.LineParallax[i], lines[i]) << i;
    EXPECT_EQ(one.ChunkMap[0], 7);
    const MapLayer& two = MapLayers[2];
    EXPECT_EQ(two.DrawType, LAYER_VSCROLL);
    EXPECT_EQ(two.ScrollFactor, 250);
    EXPECT_EQ(two.LineParallax[0], 0); // run counts 1 and 0 store nothing
    EXPECT_EQ(two.ChunkMap[0], 11);
    EXPECT_EQ(two.ChunkMap[1], 12);
    EXPECT_EQ(MapLayers[0].DrawType, LAYER_NONE); // the act file switches layer 0 on
    EXPECT_EQ(MapLayers[5].DrawType, LAYER_NONE);

    Remove(std::string(DIR) + "Backgrounds.bin"); // no file: no background layers
    ReadBackgroundFile();
    EXPECT_EQ(MapLayers[1].DrawType, LAYER_NONE);
}

TEST_F(StageFiles, GfxTileSheetSetsPaletteAndTransparentColour) {
    Bytes gfx;
    gfx.Raw({0, 16, 64, 0});
    for (int i = 0; i < 256; ++i) gfx.Raw({i, 255 - i, 7});
    // The first pixel, 5, names the transparent colour, so the later 5 is stored as 0 too. A run
    // count of 4 here means four pixels, unlike the line map, where it gives three. FF FF ends the
    // stream.
    gfx.Raw({0x05, 0xFF, 0x02, 0x04, 0x09, 0x05, 0xFF, 0xFF}); // 5, 2 x4, 9, 5
    Write(std::string(DIR) + "16x16Tiles.gfx", gfx);
    graphics::StorePaletteColour(100, 1, 2, 3);
    std::memset(TilePixels, 0x33, sizeof(TilePixels));
    ReadTileSheet();

    const uint8_t expected[] = {0, 2, 2, 2, 2, 9, 0, 0x33};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(TilePixels[i], expected[i]) << "pixel " << i;
    EXPECT_EQ(graphics::Palette.Colours[200].R, 200);
    EXPECT_EQ(graphics::Palette.Colours[200].G, 55);
    EXPECT_EQ(graphics::Palette.Colours[128].R, 128);
    EXPECT_EQ(graphics::Palette.Colours[100].R, 1); // the lower half is not the sheet's
}

TEST_F(StageFiles, ActFileFillsLayerZeroTitleLimitsAndPlayerStart) {
    struct TitleCase {
        const char* title;
        int split;
    };
    // The split is the position after the last hyphen, or the title's length when there is none:
    // the hyphens of AB-CD-EFG are at 2 and 5, which gives 6.
    const TitleCase titles[] = {{"AB-CD-EFG", 6}, {"GREEN", 5}, {"", 0}, {"END-", 4}};
    for (const TitleCase& t : titles) {
        Write(std::string(DIR) + "Act1.bin", Act(t.title, 1, 1, {}, {}));
        ReadActFile();
        EXPECT_STREQ(ActTitle, t.title);
        EXPECT_EQ(ActTitleSplit, t.split) << t.title;
    }

    // Cleared first, so the speeds checked below must come from ReadActFile.
    player::PlayerList[0] = {};
    player::PlayerList[0].Type = 0;
    script::ClearObjectTable();
    // The file packs rows 10 wide while ChunkMap has 256 a row: number 39 is row 3, column 9,
    // which is index 3 * 256 + 9.
    std::vector<int> chunks(40, 0);
    chunks[0] = 3;
    chunks[1] = 511;
    chunks[9] = 512; // not in the chunk table
    chunks[39] = 0xFFFF;
    Write(std::string(DIR) + "Act1.bin",
          Act("ZONE", 10, 4, chunks, {{1, 0, 100, 200}, {1, 1, 300, 400}}));
    ReadActFile();
    const MapLayer& layer = MapLayers[0];
    EXPECT_EQ(layer.Width, 10);
    EXPECT_EQ(layer.Height, 4);
    EXPECT_EQ(layer.DrawType, LAYER_HSCROLL);
    EXPECT_EQ(layer.ChunkMap[0], 3);
    EXPECT_EQ(layer.ChunkMap[1], 511);
    EXPECT_EQ(layer.ChunkMap[9], EMPTY_CHUNK);
    EXPECT_EQ(layer.ChunkMap[3 * 256 + 9], EMPTY_CHUNK);
    EXPECT_EQ(layer.ChunkMap[10], 0); // outside the act: cleared
    EXPECT_NE(Log().find("name a chunk above 511"), std::string::npos);
    EXPECT_EQ(LayerSlots[1], 1);
    EXPECT_EQ(PlaneSplit, 1);
    // A chunk is 128 pixels: 10 * 128 = 1280 and 4 * 128 = 512. Current and target limits start
    // equal, so nothing is left to ease.
    EXPECT_EQ(Stage.XBoundary2, 1280);
    EXPECT_EQ(Stage.NewXBoundary2, 1280);
    EXPECT_EQ(Stage.YBoundary2, 512);
    EXPECT_EQ(Stage.NewYBoundary2, 512);
    EXPECT_EQ(WaterLevel, 640);
    EXPECT_EQ(Stage.ActNo, 1);

    const player::PlayerRecord& p0 = player::PlayerList[0];
    // Positions carry 16 fraction bits. In the same units the speed values below are 6, 6.5 and
    // 0.125.
    EXPECT_EQ(p0.XPos, 100 << 16);
    EXPECT_EQ(p0.YPos, 200 << 16);
    EXPECT_EQ(p0.TopSpeed, 0x60000);
    EXPECT_EQ(p0.JumpStrength, 0x68000);
    EXPECT_EQ(p0.RollingDeceleration, 0x2000);
    // Entity 0 becomes the player object; the start's own entity is emptied,
    // the second type-1 entry (property 1) stays as it is.
    EXPECT_EQ(script::ObjectEntityList[0].Type, script::TYPE_PLAYER);
    EXPECT_EQ(script::ObjectEntityList[0].Priority, 1);
    EXPECT_EQ(script::ObjectEntityList[0].DrawOrder, 4);
    EXPECT_EQ(script::ObjectEntityList[32].Type, script::TYPE_BLANK);
    EXPECT_EQ(script::ObjectEntityList[33].Type, 1);
    EXPECT_EQ(script::ObjectEntityList[33].PropertyValue, 1);
    EXPECT_EQ(script::ObjectEntityList[33].XPos, 300 << 16);
    EXPECT_EQ(script::ObjectEntityList[33].YPos, 400 << 16);
    EXPECT_EQ(script::ObjectEntityList[33].DrawOrder, 3); // the reset value
}

TEST_F(StageFiles, ActNumberFollowsTheScriptIntegerRuleEvenWithoutAFile) {
    struct Case {
        const char* id;
        int32_t number;
    };
    // Hexadecimal digits count in upper case alone, so 0x1F is 31 while 0x1f falls back to 0, as
    // does text that is no number.
    const Case cases[] = {{"1", 1}, {"12", 12}, {"0x1F", 31}, {"-3", -3}, {"0x1f", 0}, {"A", 0}};
    for (const Case& c : cases) {
        SelectStageFolder("Zone", c.id);
        ReadActFile();
        EXPECT_EQ(Stage.ActNo, c.number) << c.id;
    }
}

TEST_F(StageFiles, OversizedContentIsCutAtTheTableLimits) {
    // Ten background layers: eight load, the rest of the file is not read.
    Bytes bg = Backgrounds(10);
    for (int l = 1; l <= 10; ++l) bg.Raw({1, 1, LAYER_HSCROLL, l, 0, 0xFF, 0xFF}).U8(l);
    Write(std::string(DIR) + "Backgrounds.bin", bg);
    ReadBackgroundFile();
    EXPECT_EQ(MapLayers[8].ScrollFactor, 8);
    EXPECT_EQ(MapLayers[8].ChunkMap[0], 8);
    EXPECT_NE(Log().find("10 layers, only the first 8"), std::string::npos);

    // A line map of 40,000 entries keeps 32,768; the chunk bytes after it still read.
    bg = Backgrounds(1);
    bg.Raw({1, 1, LAYER_HSCROLL, 0, 0});
    // A run stores one less than its count, so 251 gives 250 lines and 160 runs give 40,000.
    for (int i = 0; i < 160; ++i) bg.Raw({0xFF, i % 200, 251}); // 250 entries each
    bg.Raw({0xFF, 0xFF}).U8(42);
    Write(std::string(DIR) + "Backgrounds.bin", bg);
    ReadBackgroundFile();
    EXPECT_EQ(MapLayers[1].LineParallax[LINE_PARALLAX_SIZE - 1], (LINE_PARALLAX_SIZE - 1) / 250);
    EXPECT_EQ(MapLayers[1].ChunkMap[0], 42);
    EXPECT_NE(Log().find("40000 parallax lines, only 32768"), std::string::npos);

    // A line map cut off by the end of the file ends there.
    bg = Backgrounds(1);
    bg.Raw({1, 1, LAYER_HSCROLL, 0, 0, 4, 5});
    Write(std::string(DIR) + "Backgrounds.bin", bg);
    ReadBackgroundFile();
    EXPECT_EQ(MapLayers[1].LineParallax[1], 5);

    // A tile stream longer than 1024 tiles is cut.
    Bytes gfx;
    gfx.Raw({0, 16, 64, 0}).Fill(768, 0).U8(1);
    // One pixel plus 1100 * 255 makes 280,501, over the 262,144 that fit. Values 2 to 4 avoid the
    // transparent 1.
    for (int i = 0; i < 1100; ++i) gfx.Raw({0xFF, 2 + i % 3, 255});
    gfx.Raw({0xFF, 0xFF});
    Write(std::string(DIR) + "16x16Tiles.gfx", gfx);
    ReadTileSheet();
    // The first pixel stands alone, so index 262143 is pixel 262142 of the runs: run 1028, and
    // 1028 % 3 = 2 gives the value 4.
    EXPECT_EQ(TilePixels[TILE_PIXEL_COUNT - 1], 2 + (TILE_PIXEL_COUNT - 2) / 255 % 3);
    EXPECT_NE(Log().find("only the first 262144 are kept"), std::string::npos);

    // More objects than entities 32 to 1183 hold.
    std::vector<std::array<int, 4>> objects;
    for (int k = 0; k < 1200; ++k) objects.push_back({2 + k % 200, 0, k, 0});
    Write(std::string(DIR) + "Act1.bin", Act("BIG", 1, 1, {}, objects));
    script::ClearObjectTable();
    ReadActFile();
    EXPECT_EQ(script::ObjectEntityList[script::OBJECT_COUNT - 1].XPos, 1151 << 16);
    EXPECT_EQ(script::ObjectEntityList[script::OBJECT_COUNT - 1].Type, 2 + 1151 % 200);
    EXPECT_NE(Log().find("1200 objects, only the first 1152"), std::string::npos);
}

TEST_F(StageFiles, StagePathsLongerThan63CharactersAreRefused) {
    SelectStageFolder("AVeryLongStageFolderNameThatGoesOnAndOn", "1"); // 39 characters
    EXPECT_FALSE(OpenStageFile("128x128Tiles.bin"));                   // 12 + 39 + 1 + 16 = 68
    EXPECT_NE(Log().find("Stage path too long"), std::string::npos);

    SelectStageFolder("Zone", "1");
    Write(std::string(DIR) + "Act1.bin", Act("OK", 1, 1, {}, {}));
    EXPECT_TRUE(OpenStageFile("Act1.bin"));
    file::CloseDataFile();
}

} // namespace
} // namespace koral::stage

namespace koral::stage {
namespace {

// A GIF of 8-bit literal codes (a clear code every 200 pixels keeps the code
// width at 9 bits), with a transparency extension that holds the byte 0x2C.
test::Bytes TileGif(int width, int height, int tableBits, uint8_t (*pixel)(int, int)) {
    test::Bytes b;
    b.Raw({'G', 'I', 'F', '8', '9', 'a'}).U8(width & 255).U8(width >> 8);
    // The packed byte's 0x80 announces a global colour table of 2 << tableBits entries: 7 gives
    // 256 and 4 gives 32.
    b.U8(height & 255).U8(height >> 8).U8(0x80 | tableBits).U8(0).U8(0);
    for (int i = 0; i < (2 << tableBits); ++i) b.Raw({i, i, 255 - i});
    // A reader that simply searched for the descriptor's 0x2C would start inside this extension;
    // it has to skip blocks by their length.
    b.Raw({0x21, 0xF9, 4, 0x01, 0x2C, 0x2C, 0x2C, 0}); // extension with 0x2C inside
    // The eight zeros are the image's position and size, so the dimensions have to come from the
    // header above. The last 8 is the minimum code size, which makes 256 the clear code and 257
    // the end code.
    b.U8(0x2C).Fill(8, 0).U8(0).U8(8);                 // descriptor, no local table
    std::vector<uint8_t> data;
    uint32_t bits = 0;
    int count = 0;
    // Codes go in from the lowest bit. At most 7 bits wait between calls, so the buffer holds 16
    // at most.
    auto emit = [&](uint32_t code) {
        bits |= code << count;
        count += 9;
        while (count >= 8) {
            data.push_back(static_cast<uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A decoder adds one table entry per code after the first, so 200 pixels take it from
            // 258 to 457 at most, below the 512 where codes widen to 10 bits. The first pixel also
            // gets a clear code before it.
            if (n++ % 200 == 0) emit(256);
            emit(pixel(x, y));
        }
    emit(257);
    if (count > 0) data.push_back(static_cast<uint8_t>(bits));
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t len = std::min<size_t>(255, data.size() - i);
        b.U8(static_cast<int>(len));
        b.data.insert(b.data.end(), data.begin() + i, data.begin() + i + len);
    }
    b.U8(0).U8(0x3B);
    return b;
}

// Values run from 10 to 16, with 10 at the top-left, so 10 is the colour the loader clears.
uint8_t SheetPixel(int x, int y) {
    return static_cast<uint8_t>((x + y * 3) % 7 + 10);
}

TEST_F(StageFiles, GifTileSheetDecodesThroughTheEnginesGifReader) {
    Write(std::string(DIR) + "16x16Tiles.gif", TileGif(16, 32, 7, SheetPixel));
    // Sits beside the GIF to show that the GIF takes precedence.
    Write(std::string(DIR) + "16x16Tiles.gfx", Bytes().Fill(800, 0x77)); // never read
    std::memset(TilePixels, 0x33, sizeof(TilePixels));
    graphics::StorePaletteColour(100, 1, 2, 3);
    ReadTileSheet();
    int bad = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t want = SheetPixel(x, y) == 10 ? 0 : SheetPixel(x, y); // top-left is clear
            bad += TilePixels[y * 16 + x] != want;
        }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(TilePixels[32 * 16], 0x33); // beyond the image: untouched
    EXPECT_EQ(graphics::Palette.Colours[200].B, 55);
    EXPECT_EQ(graphics::Palette.Colours[100].R, 1);
    EXPECT_EQ(Log().find("16x16Tiles.gfx"), std::string::npos);

    // A small global table leaves the palette alone.
    graphics::StorePaletteColour(140, 9, 9, 9);
    Write(std::string(DIR) + "16x16Tiles.gif", TileGif(16, 16, 4, SheetPixel));
    ReadTileSheet();
    EXPECT_EQ(graphics::Palette.Colours[140].R, 9);
    EXPECT_EQ(TilePixels[1], SheetPixel(1, 0));
}

TEST_F(StageFiles, OversizedGifTileSheetKeepsTheRowsThatFit) {
    // 16384 rows of 16 pixels fill the table exactly. Row 16383 is odd, so the last pixel is 2; a
    // 99 there would come from a row that does not fit. The lambda captures nothing, so it
    // converts to the function pointer TileGif takes.
    auto big = [](int, int y) { return static_cast<uint8_t>(y < 16384 ? 1 + y % 2 : 99); };
    Write(std::string(DIR) + "16x16Tiles.gif", TileGif(16, 16400, 7, big));
    ReadTileSheet();
    EXPECT_EQ(TilePixels[TILE_PIXEL_COUNT - 1], 2);
    EXPECT_NE(Log().find("16 x 16400 pixels"), std::string::npos);
}

} // namespace
} // namespace koral::stage
