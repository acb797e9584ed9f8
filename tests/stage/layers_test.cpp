// Tile layer drawing against a per-pixel reference of the wrapping layer map.
#include "ground/engine.h"
#include "subsystems/graphics/layers.h"
#include "subsystems/stage/stage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace koral::stage {
namespace {

constexpr int W = 320;
constexpr int H = 240;
constexpr uint8_t BACKDROP = 0xEE;

// Tile t's pixel (row, col): non-zero and different across rows, columns and tiles.
uint8_t PatternPixel(int tile, int row, int col) {
    return static_cast<uint8_t>(1 + (tile * 37 + row * 16 + col) % 200);
}

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::ScreenWidth = W;
        for (int t = 0; t < TILE_COUNT; ++t)
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 16; ++c)
                    TilePixels[t * 256 + r * 16 + c] = PatternPixel(t, r, c);
        // Chunk k's tile (tx, ty) is tile (k * 64 + ty * 8 + tx) % 1024, plane 0, no flip.
        for (int e = 0; e < CHUNK_ENTRY_COUNT; ++e) {
            ChunkTable.TileIndex[e] = static_cast<uint16_t>(e % TILE_COUNT);
            ChunkTable.PixelStart[e] = (e % TILE_COUNT) * 256;
            ChunkTable.Flip[e] = FLIP_NONE;
            ChunkTable.DrawPlane[e] = 0;
        }
        for (MapLayer& layer : MapLayers) {
            layer.DrawType = LAYER_NONE;
            layer.AutoScrollPos = layer.AutoScrollSpeed = layer.ScrollFactor = 0;
            std::memset(layer.LineParallax, 0, sizeof(layer.LineParallax));
        }
        HorizontalParallax = {};
        VerticalParallax = {};
        MakeLayer(0, 4, 3, LAYER_HSCROLL);
        LayerSlots[0] = 0;
        LayerSlots[1] = LayerSlots[2] = LayerSlots[3] = 9;
        PlaneSplit = 4; // every slot draws plane 0
        XScrollOffset = YScrollOffset = 0;
        NewFrame();
    }

    // Cell (x, y) of layer l holds chunk (y * width + x + l) % chunks.
    void MakeLayer(int l, int width, int height, uint8_t drawType) {
        MapLayer& layer = MapLayers[l];
        layer.Width = static_cast<uint8_t>(width);
        layer.Height = static_cast<uint8_t>(height);
        layer.DrawType = drawType;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                layer.ChunkMap[y * 256 + x] = static_cast<uint16_t>((y * width + x + l) % 256);
    }

    void NewFrame() {
        graphics::HParallaxWidth = graphics::VParallaxHeight = -1;
        frame.assign(W * H, BACKDROP);
    }

    // Draws a horizontal slot from the tables as the test left them.
    void DrawH(int32_t slot) {
        graphics::PrepareLayerTiles();
        graphics::DrawHorizontalLayerTo(frame.data(), W, slot);
    }

    void NewFrameKeepingMarkers() { frame.assign(W * H, BACKDROP); }

    // What layer l shows at layer pixel (x, y), any x and y (the layer wraps).
    static uint8_t LayerPixel(int l, int x, int y) {
        const MapLayer& layer = MapLayers[l];
        int lw = layer.Width * 128, lh = layer.Height * 128;
        x = ((x % lw) + lw) % lw;
        y = ((y % lh) + lh) % lh;
        int e = layer.ChunkMap[(y / 128) * 256 + x / 128] * 64 + ((y / 16) % 8) * 8 + (x / 16) % 8;
        int row = y % 16, col = x % 16;
        if (ChunkTable.Flip[e] & FLIP_Y) row = 15 - row;
        if (ChunkTable.Flip[e] & FLIP_X) col = 15 - col;
        return TilePixels[ChunkTable.PixelStart[e] + row * 16 + col];
    }

    uint8_t At(int x, int y) const { return frame[y * W + x]; }

    // Counts screen pixels that differ from the layer seen from (x0 + column
    // offset, y0 + row offset) per line / per column.
    int Mismatches(int l, int x0, int y0) const {
        int bad = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) bad += At(x, y) != LayerPixel(l, x0 + x, y0 + y);
        return bad;
    }

    std::vector<uint8_t> frame;
};

TEST_F(LayerTest, ForegroundFollowsTheCameraForAnyOffset) {
    struct Offset {
        int32_t x, y;
    };
    // Origin, a partial first tile, both axes, negative, and beyond twice the layer size.
    const Offset offsets[] = {{0, 0}, {5, 0}, {5, 7}, {-3, -200}, {100, 300}, {1500, 900}};
    for (const Offset& o : offsets) {
        NewFrame();
        XScrollOffset = o.x;
        YScrollOffset = o.y;
        DrawH(0);
        EXPECT_EQ(Mismatches(0, o.x, o.y), 0) << "offset " << o.x << ", " << o.y;
    }
    // Origin: chunk (0, 0)'s top-left tile at the screen's top-left corner.
    NewFrame();
    XScrollOffset = YScrollOffset = 0;
    DrawH(0);
    EXPECT_EQ(At(0, 0), PatternPixel(0, 0, 0));
    // Offset 5: every row starts at column 5 of its first tile.
    NewFrame();
    XScrollOffset = 5;
    DrawH(0);
    EXPECT_EQ(At(0, 0), PatternPixel(0, 0, 5));
    EXPECT_EQ(At(17, 0), PatternPixel(1, 0, 6));
    EXPECT_NE(At(W - 1, H - 1), BACKDROP);
}

TEST_F(LayerTest, NarrowLayerRepeatsItsLeftEdge) {
    MakeLayer(0, 2, 2, LAYER_HSCROLL); // 256 pixels on a 320-pixel screen
    DrawH(0);
    for (int y = 0; y < H; y += 37) EXPECT_EQ(At(256, y), At(0, y)) << "row " << y;
    EXPECT_EQ(Mismatches(0, 0, 0), 0);
}

TEST_F(LayerTest, FlipsAndTransparency) {
    const uint8_t flips[] = {FLIP_NONE, FLIP_X, FLIP_Y, FLIP_XY};
    for (uint8_t flip : flips) {
        for (int e = 0; e < CHUNK_ENTRY_COUNT; ++e) ChunkTable.Flip[e] = flip;
        NewFrame();
        XScrollOffset = 3;
        YScrollOffset = 9;
        DrawH(0);
        EXPECT_EQ(Mismatches(0, 3, 9), 0) << "flip " << int(flip);
    }
    // Flip 3 shows the tile's bottom-right pixel at its top-left.
    NewFrame();
    XScrollOffset = YScrollOffset = 0;
    DrawH(0);
    EXPECT_EQ(At(0, 0), PatternPixel(0, 15, 15));

    // Index 0 leaves the screen pixel as it was.
    for (int e = 0; e < CHUNK_ENTRY_COUNT; ++e) ChunkTable.Flip[e] = FLIP_NONE;
    TilePixels[0] = 0;
    NewFrame();
    DrawH(0);
    EXPECT_EQ(At(0, 0), BACKDROP);
    EXPECT_EQ(At(1, 0), PatternPixel(0, 0, 1));
}

TEST_F(LayerTest, ASmallerTileSheetLeavesNoOldTilesInAnyFlip) {
    // The flipped copies are only made up to the last tile with pixels; what a
    // larger sheet put past it must still go.
    const uint8_t flips[] = {FLIP_NONE, FLIP_X, FLIP_Y, FLIP_XY};
    for (int used : {TILE_COUNT, 9, 0, 300}) {
        for (int t = 0; t < TILE_COUNT; ++t)
            for (int p = 0; p < 256; ++p)
                TilePixels[t * 256 + p] = t < used ? PatternPixel(t, p / 16, p % 16) : 0;
        for (uint8_t flip : flips) {
            for (int e = 0; e < CHUNK_ENTRY_COUNT; ++e) ChunkTable.Flip[e] = flip;
            NewFrame();
            DrawH(0);
            int bad = 0; // index 0 is transparent: the backdrop stays
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const uint8_t want = LayerPixel(0, x, y);
                    bad += At(x, y) != (want ? want : BACKDROP);
                }
            EXPECT_EQ(bad, 0) << used << " tiles, flip " << int(flip);
        }
    }
}

TEST_F(LayerTest, SlotsDrawOnlyTheirPlane) {
    for (int e = 0; e < CHUNK_ENTRY_COUNT; ++e)
        ChunkTable.DrawPlane[e] = (e / 8) % 2; // rows alternate
    PlaneSplit = 1;
    DrawH(0); // slot 0: plane 0
    EXPECT_EQ(At(0, 0), PatternPixel(0, 0, 0));
    EXPECT_EQ(At(0, 16), BACKDROP); // tile row 1 is plane 1

    LayerSlots[2] = 0; // the same layer at or above the split: plane 1
    NewFrame();
    DrawH(2);
    EXPECT_EQ(At(0, 0), BACKDROP);
    EXPECT_EQ(At(0, 16), PatternPixel(8, 0, 0));
}

TEST_F(LayerTest, EmptySlotsDrawNothing) {
    MakeLayer(1, 0, 3, LAYER_HSCROLL); // width 0
    MakeLayer(2, 3, 3, LAYER_NONE);
    const int32_t layers[] = {1, 2, 9, 200};
    for (int32_t l : layers) {
        LayerSlots[1] = static_cast<uint8_t>(l);
        DrawH(1);
        graphics::DrawVerticalLayerTo(frame.data(), W, 1);
    }
    DrawH(7); // no such slot
    for (uint8_t p : frame) ASSERT_EQ(p, BACKDROP);
    EXPECT_EQ(MapLayers[1].AutoScrollPos, 0);
}

TEST_F(LayerTest, BackgroundScrollsByItsFactorsAndAutoScroll) {
    MakeLayer(1, 3, 2, LAYER_HSCROLL);
    LayerSlots[1] = 1;
    MapLayers[1].ScrollFactor = 32;           // half the camera's height (64 = 1:1)
    MapLayers[1].AutoScrollSpeed = 64 * 1024; // one line per frame
    HorizontalParallax.Count = 2;
    HorizontalParallax.ScrollFactor[0] = 64; // half the camera's x (128 = 1:1)
    HorizontalParallax.ScrollFactor[1] = 128;
    HorizontalParallax.AutoScrollSpeed[1] = 128 * 1024; // two pixels a frame
    for (int line = 100; line < 200; ++line) MapLayers[1].LineParallax[line] = 1;

    XScrollOffset = 200;
    YScrollOffset = 40;
    DrawH(1);
    // Line y of the layer (from 40 / 2 + 1) scrolls by entry 0 or 1.
    int bad = 0;
    for (int r = 0; r < H; ++r) {
        int y = 21 + r;
        int x0 = (y >= 100 && y < 200) ? 200 + 2 : 100;
        for (int c = 0; c < W; ++c) bad += At(c, r) != LayerPixel(1, x0 + c, y);
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(MapLayers[1].AutoScrollPos, 65536);
    EXPECT_EQ(graphics::HParallaxWidth, 3);
}

TEST_F(LayerTest, LayersOfOneWidthShareTheFramesParallax) {
    MakeLayer(1, 4, 3, LAYER_HSCROLL); // same width as the foreground
    LayerSlots[1] = 1;
    HorizontalParallax.Count = 1;
    HorizontalParallax.ScrollFactor[0] = 0; // would stand still on its own
    XScrollOffset = 77;
    DrawH(0);
    NewFrameKeepingMarkers();
    DrawH(1);
    EXPECT_EQ(Mismatches(1, 77, 0), 0);

    MakeLayer(1, 5, 3, LAYER_HSCROLL); // another width: its own parallax
    NewFrameKeepingMarkers();
    DrawH(1);
    EXPECT_EQ(Mismatches(1, 0, 0), 0);
    EXPECT_EQ(graphics::HParallaxWidth, 5);
}

TEST_F(LayerTest, ParallaxAutoScrollAdvancesOncePerComputation) {
    MakeLayer(1, 3, 3, LAYER_HSCROLL);
    MakeLayer(2, 3, 3, LAYER_HSCROLL);
    LayerSlots[1] = 1;
    LayerSlots[2] = 2;
    HorizontalParallax.Count = 1;
    HorizontalParallax.AutoScrollSpeed[0] = 1024;
    DrawH(1);
    DrawH(2); // same width: reused
    EXPECT_EQ(HorizontalParallax.AutoScrollPos[0], 1024);
    DrawH(0); // foreground, another width
    DrawH(1); // recomputed
    EXPECT_EQ(HorizontalParallax.AutoScrollPos[0], 2048);
}

TEST_F(LayerTest, VerticalLayerColumnsScrollByTheCamerasHeight) {
    MakeLayer(1, 3, 2, LAYER_VSCROLL);
    LayerSlots[1] = 1;
    MapLayers[1].ScrollFactor = 64; // 1:1 with the camera's x
    VerticalParallax.Count = 2;
    VerticalParallax.ScrollFactor[0] = 128; // 1:1 with the camera's y
    VerticalParallax.ScrollFactor[1] = 0;   // stands still
    for (int column = 0; column < 128; ++column) MapLayers[1].LineParallax[column] = 1;
    for (int e = 0; e < CHUNK_ENTRY_COUNT; ++e) ChunkTable.Flip[e] = static_cast<uint8_t>(e % 4);

    XScrollOffset = 90;
    YScrollOffset = 300;
    graphics::DrawVerticalLayerTo(frame.data(), W, 1);
    int bad = 0;
    for (int c = 0; c < W; ++c) {
        int x = (90 + c) % 384;
        int y0 = x < 128 ? 0 : 300;
        for (int r = 0; r < H; ++r) bad += At(c, r) != LayerPixel(1, x, y0 + r);
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(graphics::VParallaxHeight, 2);

    // The foreground as a vertical layer follows the camera on both axes.
    MakeLayer(0, 4, 3, LAYER_VSCROLL);
    NewFrame();
    graphics::DrawVerticalLayerTo(frame.data(), W, 0);
    EXPECT_EQ(Mismatches(0, 90, 300), 0);
}

} // namespace
} // namespace koral::stage
