// The player's collision passes and the object floor grip, on a stage of
// rolling hills built directly in the stage tables: one ground pass at top
// speed over slopes, one air pass, and 1184 objects gripping the floor once
// each (one frame's worth).
#include "ground/engine.h"
#include "subsystems/player/collision.h"
#include "subsystems/player/player.h"
#include "subsystems/stage/stage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

using namespace koral;
using namespace koral::player;

namespace {

// Surface() and SurfaceAngle() are the single source of the terrain: BuildHills() turns them into
// collision masks, tile angles and a chunk map, and the benchmarks use Surface() again to place
// players and objects on it. Each benchmark rebuilds the shared stage tables before its timed
// loop, so none depends on another having run. A player that leaves the state being measured is
// put back at its start inside the loop.
constexpr int WIDTH_CHUNKS = 40, HEIGHT_CHUNKS = 8;

// Hills: the surface height at x, a gentle sine wave of slopes up to about 40
// degrees around row 600 of the stage.
int Surface(int x) {
    return 600 + int(std::lround(60 * std::sin(x / 80.0)));
}

// Angles have 256 steps per turn and y grows downwards. A slope of 0.75 gives 26; the opposite
// slope gives -26, which the mask wraps to 230.
int SurfaceAngle(int x) {
    const double slope = 60 / 80.0 * std::cos(x / 80.0); // dy/dx
    return int(std::lround(std::atan(slope) * 128 / M_PI)) & 255;
}

// One tile per tile column of the hills (surface tiles), one solid block tile
// below them; chunk c of the map is the chunk of chunk column c.
void BuildHills() {
    engine::BuildTrigTables();
    stage::MapLayer& layer = stage::MapLayers[0];
    std::memset(layer.ChunkMap, 0, sizeof layer.ChunkMap);
    layer.Width = WIDTH_CHUNKS;
    layer.Height = HEIGHT_CHUNKS;
    // Chunk 0 and tile 0 stay blank, so map cells and tile entries not filled below are empty
    // space.
    std::memset(&stage::ChunkTable, 0, sizeof stage::ChunkTable);
    for (auto& path : stage::CollisionMasks) {
        // 64 and -64 lie outside a tile's 0 to 15 range and mean that a column or row has nothing
        // solid.
        std::memset(path.FloorTop, 64, sizeof path.FloorTop);
        std::memset(path.LeftEdge, 64, sizeof path.LeftEdge);
        std::memset(path.RightEdge, -64, sizeof path.RightEdge);
        std::memset(path.RoofBottom, -64, sizeof path.RoofBottom);
    }
    // Tile 1: solid block.
    for (auto& path : stage::CollisionMasks) {
        for (int i = 0; i < 16; ++i) {
            path.FloorTop[16 + i] = 0, path.RoofBottom[16 + i] = 15;
            path.LeftEdge[16 + i] = 0, path.RightEdge[16 + i] = 15;
        }
        path.TileAngles[1] = 0u | 192u << 8 | 64u << 16 | 128u << 24;
    }
    int nextTile = 2;
    for (int tx = 0; tx < WIDTH_CHUNKS * 8 && nextTile < stage::TILE_COUNT; ++tx) {
        const int x0 = tx * 16;
        int top = 1 << 30;
        for (int c = 0; c < 16; ++c) top = std::min(top, Surface(x0 + c));
        // For tx = 0 the surface runs from 600 to 611, so ty is 37 (y 592). Rows 37 and 38 (y 608)
        // are both crossed by it and get tiles of their own; row 39 down is the solid block.
        const int ty = top / 16;
        // The surface tile (and the one below it when the slope crosses it).
        for (int row = ty; row < HEIGHT_CHUNKS * 8; ++row) {
            int tile = 1;
            bool partial = false;
            for (int c = 0; c < 16; ++c) partial |= Surface(x0 + c) > row * 16;
            if (partial && nextTile < stage::TILE_COUNT) {
                tile = nextTile++;
                for (auto& path : stage::CollisionMasks) {
                    for (int c = 0; c < 16; ++c) {
                        const int h = Surface(x0 + c) - row * 16;
                        // h is the surface's depth within this tile: above the tile makes the
                        // column solid from 0, below it leaves the column empty.
                        path.FloorTop[tile * 16 + c] = int8_t(h < 0 ? 0 : h > 15 ? 64 : h);
                        path.RoofBottom[tile * 16 + c] = int8_t(h > 15 ? -64 : 15);
                    }
                    for (int r = 0; r < 16; ++r) {
                        int8_t left = 64, right = -64;
                        for (int c = 0; c < 16; ++c) {
                            // The side masks follow from FloorTop. In the tile at tx = 0, row 37,
                            // pixel row 8 is solid only at column 0, and row 15 from column 0 to
                            // 10.
                            if (r < path.FloorTop[tile * 16 + c]) continue;
                            if (left == 64) left = int8_t(c);
                            right = int8_t(c);
                        }
                        path.LeftEdge[tile * 16 + r] = left, path.RightEdge[tile * 16 + r] = right;
                    }
                    // One angle serves the whole tile, taken at its middle; it fills the low byte,
                    // where the solid block has 0.
                    const uint32_t a = uint32_t(SurfaceAngle(x0 + 8));
                    path.TileAngles[tile] = a | 192u << 8 | 64u << 16 | 128u << 24;
                }
            }
            // The + 1 skips blank chunk 0 and must match the ChunkMap fill below. Row 37, tx 0
            // gives chunk 161 and entry 161 * 64 + 40 = 10344.
            const int chunk = (row / 8) * WIDTH_CHUNKS + tx / 8 + 1;
            const int entry = chunk * 64 + (row % 8) * 8 + (tx % 8);
            stage::ChunkTable.TileIndex[entry] = uint16_t(tile);
        }
    }
    for (int cy = 0; cy < HEIGHT_CHUNKS; ++cy)
        for (int cx = 0; cx < WIDTH_CHUNKS; ++cx)
            layer.ChunkMap[cy * 256 + cx] = uint16_t(cy * WIDTH_CHUNKS + cx + 1);
}

Hitbox PlayerBoxes() {
    Hitbox h{};
    const HitboxBox upright{-10, -20, 10, 20}, lying{-20, -10, 20, 10};
    const HitboxBox uprightFeet{-8, -20, 8, 20}, lyingFeet{-20, -8, 20, 8};
    // Boxes go in pairs, body then feet; odd pairs have width and height swapped.
    for (int m = 0; m < 4; ++m) {
        h.Boxes[2 * m] = (m & 1) ? lying : upright;
        h.Boxes[2 * m + 1] = (m & 1) ? lyingFeet : uprightFeet;
    }
    return h;
}

PlayerRecord OnHills(int x) {
    PlayerRecord p{};
    p.XPos = x * 65536;
    // Positions are 16.16 fixed point. The upright box reaches 20 pixels below the centre, so this
    // puts the feet on the surface.
    p.YPos = (Surface(x) - 20) * 65536;
    p.TopSpeed = 0x60000;
    p.Speed = 0x60000;
    p.TileCollisions = 1;
    p.Angle = SurfaceAngle(x);
    return p;
}

} // namespace

static void BM_GroundPassTopSpeedOverHills(benchmark::State& state) {
    BuildHills();
    const Hitbox hitbox = PlayerBoxes();
    PlayerRecord p = OnHills(200);
    int64_t grounded = 0;
    for (auto _ : state) {
        DefaultGravityFalse(p);
        MovePlayerOnGround(p, hitbox);
        // Counted before the restart below, so the averaged counter is 1 only if every pass ended
        // on the ground.
        grounded += p.Gravity == 0;
        if ((p.XPos >> 16) > WIDTH_CHUNKS * 128 - 400 || p.Gravity) p = OnHills(200);
        benchmark::DoNotOptimize(p);
    }
    state.counters["grounded"] =
        benchmark::Counter(double(grounded), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GroundPassTopSpeedOverHills);

static void BM_AirPassFallingAcross(benchmark::State& state) {
    BuildHills();
    const Hitbox hitbox = PlayerBoxes();
    auto start = [] {
        PlayerRecord p{};
        p.XPos = 300 * 65536;
        p.YPos = 200 * 65536;
        p.XVelocity = p.Speed = 0x60000;
        p.YVelocity = 0x10000;
        p.Gravity = 1;
        return p;
    };
    PlayerRecord p = start();
    for (auto _ : state) {
        p.YVelocity += 0x3800;
        MovePlayerInAir(p, hitbox);
        // Landing clears Gravity; restarting at once means each timed pass begins in the air.
        if (p.Gravity == 0) p = start();
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_AirPassFallingAcross);

static void BM_ObjectTileGripFrame(benchmark::State& state) {
    BuildHills();
    constexpr int OBJECTS = 1184;
    int32_t xs[OBJECTS], ys[OBJECTS];
    for (int i = 0; i < OBJECTS; ++i) {
        const int x = 40 + (i * 7) % (WIDTH_CHUNKS * 128 - 80);
        xs[i] = x * 65536;
        // With the offset of 10 passed to the grip, the objects' lower edges start 0 to 11 pixels
        // below the surface. The array is filled once, so any height the call writes back carries
        // into the next iteration.
        ys[i] = (Surface(x) - 10 + i % 12) * 65536;
    }
    for (auto _ : state) {
        int32_t hits = 0;
        for (int i = 0; i < OBJECTS; ++i) hits += ObjectTileGrip(xs[i], &ys[i], 0, 10, 0);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_ObjectTileGripFrame);
