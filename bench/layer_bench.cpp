// Tile layer drawing and stage loading.
//
// BM_DrawFourLayers draws the four layer slots of a frame (320 x 240, a
// foreground and three parallax backgrounds, tiles with mixed flips, planes
// and transparent pixels). BM_TileCopyFourScreens is its lower bound measured
// in the same run: four plain 320 x 240 copies of tile rows with memcpy, no
// transparency, flips, planes or parallax. The goal is within 2x of it.
//
// BM_StageLoad loads a demo-sized stage in full (every stage file at its full
// size: 512 chunks, 1024 tiles and masks, a 16-pixel-wide GFX tile strip, 4
// background layers, an act of 64 x 16 chunks with 300 objects), alternating
// between two folders so that every load is a full load, not a reload.

#include "ground/engine.h"
#include "ground/text.h"
#include "subsystems/graphics/layers.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace koral;
using namespace koral::stage;

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;

// Both drawing benchmarks write here, one byte per pixel, with rows WIDTH bytes apart.
uint8_t Frame[WIDTH * HEIGHT];

// Fills the engine's global tile, chunk, layer and parallax tables. The fixed seed gives both
// drawing benchmarks identical data, which their comparison depends on; adding or moving an rng
// call changes everything generated after it.
void SetUpLayers() {
    engine::ScreenWidth = WIDTH;
    std::mt19937 rng(1234);
    for (uint8_t& p : TilePixels) p = static_cast<uint8_t>(rng() % 8 == 0 ? 0 : 1 + rng() % 255);
    for (int e = 0; e < CHUNK_ENTRY_COUNT; ++e) {
        int tile = static_cast<int>(rng() % TILE_COUNT);
        ChunkTable.TileIndex[e] = static_cast<uint16_t>(tile);
        // A tile is 16 x 16 one-byte pixels, so tile 3 starts at byte 768.
        ChunkTable.PixelStart[e] = tile * 256;
        ChunkTable.Flip[e] = static_cast<uint8_t>(rng() % 4);
        ChunkTable.DrawPlane[e] = static_cast<uint8_t>(rng() % 4 == 0 ? 1 : 0);
    }
    // Sizes are in chunks of 128 pixels: layer 0 is 8192 x 2048 pixels, while layer 3 is only 256
    // high and wraps within a screen.
    const int widths[4] = {64, 8, 12, 20};
    const int heights[4] = {16, 4, 3, 2};
    for (int l = 0; l < 4; ++l) {
        MapLayer& layer = MapLayers[l];
        layer.Width = static_cast<uint8_t>(widths[l]);
        layer.Height = static_cast<uint8_t>(heights[l]);
        layer.DrawType = LAYER_HSCROLL;
        layer.ScrollFactor = 16 * l;
        layer.AutoScrollSpeed = l == 3 ? 512 : 0;
        // Map rows are 256 entries apart whatever the layer's width, so the cell at x=2, y=1 is
        // entry 258. Layer 0 draws on 512 chunks, the backgrounds on the first 256.
        for (int y = 0; y < layer.Height; ++y)
            for (int x = 0; x < layer.Width; ++x)
                layer.ChunkMap[y * 256 + x] = static_cast<uint16_t>(rng() % (l == 0 ? 512 : 256));
        // Bands of lines scrolled by different entries.
        for (int line = 0; line < layer.Height * 128; ++line)
            layer.LineParallax[line] = static_cast<uint8_t>((line / 24) % 12);
    }
    // Twelve entries match the indexes 0 to 11 stored in LineParallax above. Changing one count
    // means changing the other.
    HorizontalParallax.Count = 12;
    for (int k = 0; k < 12; ++k) {
        HorizontalParallax.ScrollFactor[k] = 8 + 10 * k;
        HorizontalParallax.AutoScrollSpeed[k] = k % 3 == 0 ? 1024 * k : 0;
    }
    graphics::PrepareLayerTiles();
    // Slots hold the layers in reverse, so a loop upwards from slot 0 takes layer 3 first and the
    // foreground, layer 0, last.
    LayerSlots[0] = 3;
    LayerSlots[1] = 2;
    LayerSlots[2] = 1;
    LayerSlots[3] = 0;
    PlaneSplit = 3;
}

void BM_DrawFourLayers(benchmark::State& state) {
    SetUpLayers();
    int32_t camera = 0;
    for (auto _ : state) {
        graphics::HParallaxWidth = graphics::VParallaxHeight = -1;
        // The camera moves one pixel right and down per iteration, over x 1000 to 2023 and y 600
        // to 855, so the drawing meets every alignment to the 16-pixel tiles.
        XScrollOffset = 1000 + (camera & 1023);
        YScrollOffset = 600 + (camera & 255);
        ++camera;
        for (int slot = 0; slot < LAYER_SLOT_COUNT; ++slot)
            graphics::DrawHorizontalLayerTo(Frame, WIDTH, slot);
        benchmark::DoNotOptimize(Frame);
        benchmark::ClobberMemory();
    }
    // Counts four full screens, 307,200 pixels per iteration, as the copy benchmark does, so their
    // item rates compare directly.
    state.SetItemsProcessed(state.iterations() * 4 * WIDTH * HEIGHT);
}
BENCHMARK(BM_DrawFourLayers);

// The lower bound: the same four layers from the same camera positions copied
// as whole 16-byte tile rows with memcpy (tile-aligned, no transparency, flips,
// planes or per-line parallax).
void BM_TileCopyFourScreens(benchmark::State& state) {
    SetUpLayers();
    int32_t camera = 0;
    for (auto _ : state) {
        int32_t cameraX = 1000 + (camera & 1023);
        int32_t cameraY = 600 + (camera & 255);
        ++camera;
        for (int l = 0; l < 4; ++l) {
            const MapLayer& layer = MapLayers[l];
            const int32_t w = layer.Width * 128, h = layer.Height * 128;
            // Brings the camera into the layer: y=600 in the 256-pixel-high layer 3 becomes 88,
            // and the row loop then wraps to 0 after 168 rows.
            int32_t y = cameraY % h;
            for (int r = 0; r < HEIGHT; ++r) {
                const uint16_t* mapRow = &layer.ChunkMap[(y >> 7) * 256];
                // A chunk is 8 x 8 tiles stored row by row. For y=600 the chunk row is 4 and the
                // tile row within it 5, so the row's entries begin at 40.
                const int32_t tileRow = ((y >> 4) & 7) * 8 + 0;
                // Rounding down to a tile edge lets every copy be a whole 16 bytes: x=1000 becomes
                // 992, which is chunk 7, tile 6.
                int32_t x = (cameraX % w) & ~15;
                int32_t cx = x >> 7, tx = (x >> 4) & 7;
                uint8_t* out = Frame + r * WIDTH;
                for (int t = 0; t < WIDTH / 16; ++t) {
                    // Each chunk owns 64 consecutive entries, so the map's chunk number times 64
                    // finds its first.
                    int e = mapRow[cx] * 64 + tileRow + tx;
                    std::memcpy(out + t * 16, &TilePixels[ChunkTable.PixelStart[e] + (y & 15) * 16],
                                16);
                    // After the eighth tile the walk enters the next chunk, and past the layer's
                    // last chunk it returns to the first.
                    if (++tx == 8) {
                        tx = 0;
                        if (++cx >= layer.Width) cx = 0;
                    }
                }
                if (++y >= h) y = 0;
            }
        }
        benchmark::DoNotOptimize(Frame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4 * WIDTH * HEIGHT);
}
BENCHMARK(BM_TileCopyFourScreens);

// ---- Stage load ------------------------------------------------------------------

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    // An ofstream creates the file but not its folders, so these must exist first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Appends a string as one length byte and then its characters, without a terminator; the length
// byte limits it to 255 characters.
void Str(std::vector<uint8_t>& b, const std::string& s) {
    b.push_back(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// Writes one stage's files, building each in the same buffer, which is cleared or reassigned
// before the next. Counts stored in the bytes must agree with the loops that follow them.
void WriteStageFolder(const std::filesystem::path& dir, std::mt19937& rng) {
    std::vector<uint8_t> b;
    b.push_back(0);
    for (int i = 0; i < 96; ++i) b.push_back(static_cast<uint8_t>(rng()));
    b.push_back(0);
    b.push_back(0);
    WriteFile(dir / "StageConfig.bin", b);

    b.clear();
    Str(b, "DEMO-ZONE");
    b.insert(b.end(), {0, 1, 2, 3, 2, 64, 16});
    // The 64 and 16 just written are this loop's size. Chunk numbers take two bytes, high byte
    // first: 300 becomes 1, 44.
    for (int i = 0; i < 64 * 16; ++i) {
        int chunk = static_cast<int>(rng() % 512);
        b.push_back(static_cast<uint8_t>(chunk >> 8));
        b.push_back(static_cast<uint8_t>(chunk));
    }
    b.push_back(0);
    b.push_back(300 >> 8);
    b.push_back(300 & 255);
    // Six bytes per object, as many objects as the count above says. Positions stay below 8192 and
    // 2048, the act's 64 x 16 chunks in pixels. The first object's leading byte is 1, the others'
    // 2 to 21.
    for (int k = 0; k < 300; ++k) {
        int x = static_cast<int>(rng() % 8192), y = static_cast<int>(rng() % 2048);
        b.insert(b.end(),
                 {static_cast<uint8_t>(k == 0 ? 1 : 2 + k % 20), 0, static_cast<uint8_t>(x >> 8),
                  static_cast<uint8_t>(x), static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(y)});
    }
    WriteFile(dir / "Act1.bin", b);

    b.clear();
    b.push_back(3);
    b.push_back(12);
    for (int k = 0; k < 12; ++k) b.insert(b.end(), {static_cast<uint8_t>(8 * k), 0, 0});
    b.push_back(0);
    // Three layers, as the leading 3 says. The runs carry 0 to 11, one for each of the twelve
    // entries above, so none looks like the closing 0xFF pair. The 16 x 4 map has one byte per
    // chunk, unlike the act's two.
    for (int l = 1; l <= 3; ++l) {
        b.insert(b.end(), {16, 4, 1, 32, static_cast<uint8_t>(l)});
        for (int run = 0; run < 12; ++run) b.insert(b.end(), {0xFF, static_cast<uint8_t>(run), 43});
        b.insert(b.end(), {0xFF, 0xFF});
        for (int i = 0; i < 16 * 4; ++i) b.push_back(static_cast<uint8_t>(rng()));
    }
    WriteFile(dir / "Backgrounds.bin", b);

    b.assign(CHUNK_ENTRY_COUNT * 3, 0);
    for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
    WriteFile(dir / "128x128Tiles.bin", b);

    b.assign(TILE_COUNT * 2 * 15, 0);
    for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
    WriteFile(dir / "CollisionMasks.bin", b);

    b.assign(4 + 768, 0);
    // Pixel values stay below 200, so 0xFF occurs only in the pair that ends the file.
    for (int i = 0; i < TILE_PIXEL_COUNT; ++i) {
        uint8_t p = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng() % 200);
        b.push_back(p);
    }
    b.insert(b.end(), {0xFF, 0xFF});
    WriteFile(dir / "16x16Tiles.gfx", b);
}

void BM_StageLoad(benchmark::State& state) {
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "koral_stage_bench";
    // Clears whatever an interrupted earlier run may have left behind.
    std::filesystem::remove_all(root);
    std::mt19937 rng(99);
    WriteStageFolder(root / "Data/Stages/DemoA", rng);
    WriteStageFolder(root / "Data/Stages/DemoB", rng);
    std::vector<uint8_t> palette(768);
    for (uint8_t& v : palette) v = static_cast<uint8_t>(rng());
    WriteFile(root / "Data/Palettes/MasterPalette.act", palette);
    // The stage files lie under Data in root, so root becomes the working directory while loading;
    // previous is kept to return to.
    std::filesystem::current_path(root);
    engine::Engine.PackInUse = false;
    engine::ScreenWidth = WIDTH;
    engine::ScreenMidX = WIDTH / 2;
    const char* folders[2] = {"DemoA", "DemoB"};
    // Both entries use act "1", matching the Act1.bin written in each folder.
    for (int i = 0; i < 2; ++i) {
        StageListEntry& e = StageLists[REGULAR_STAGE].Entries[i];
        engine::CopyText(e.Folder, sizeof(e.Folder), folders[i]);
        engine::CopyText(e.ActId, sizeof(e.ActId), "1");
        engine::CopyText(e.Name, sizeof(e.Name), folders[i]);
    }
    StageLists[REGULAR_STAGE].Count = 2;

    int32_t next = 0;
    for (auto _ : state) {
        Stage.ActiveList = REGULAR_STAGE;
        Stage.ListPos = next;
        // Flips between 0 and 1, so no load repeats the folder of the one before.
        next ^= 1;
        // Set again on every iteration, so that RunStageFrame starts from the load state whatever
        // state the last call left.
        StageState = StageLoad;
        RunStageFrame();
        benchmark::DoNotOptimize(TilePixels);
    }
    // The working directory is moved out of root before root is deleted. The engine settings and
    // stage list changed above are not put back.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_StageLoad)->Unit(benchmark::kMillisecond);

} // namespace
