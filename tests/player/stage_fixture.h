#pragma once
// Tiny stages for the collision tests, built by filling the stage tables
// directly: layer 0 is 16 x 8 chunks (2048 x 1024 pixels); every map cell has
// its own chunk (cell chunk = y * 16 + x + 1, chunk 0 stays empty), and tiles
// are painted from a pixel function, their four masks taken from the solid
// pixels and every angle byte from an angle function.

#include "ground/engine.h"
#include "subsystems/player/collision.h"
#include "subsystems/player/player.h"
#include "subsystems/stage/stage.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace koral::test {

using player::Hitbox;
using player::PlayerRecord;

constexpr int STAGE_CHUNKS_WIDE = 16, STAGE_CHUNKS_HIGH = 8;

struct TinyStage {
    int NextTile = 1; // tile 0 is empty
    // The solid pixels of every painted tile, so later paints add to them, and
    // the tiles by content, so equal tiles are shared (1024 tiles at most).
    std::vector<std::array<bool, 256>> Pixels = std::vector<std::array<bool, 256>>(1024);
    std::map<std::pair<std::array<bool, 256>, uint32_t>, int> Known;

    TinyStage() {
        engine::BuildTrigTables();
        stage::MapLayer& layer = stage::MapLayers[0];
        std::memset(layer.ChunkMap, 0, sizeof layer.ChunkMap);
        layer.Width = STAGE_CHUNKS_WIDE;
        layer.Height = STAGE_CHUNKS_HIGH;
        for (int y = 0; y < STAGE_CHUNKS_HIGH; ++y)
            for (int x = 0; x < STAGE_CHUNKS_WIDE; ++x)
                layer.ChunkMap[y * 256 + x] = uint16_t(y * STAGE_CHUNKS_WIDE + x + 1);
        std::memset(&stage::ChunkTable, 0, sizeof stage::ChunkTable);
        for (auto& path : stage::CollisionMasks) {
            std::memset(path.FloorTop, 64, sizeof path.FloorTop);
            std::memset(path.LeftEdge, 64, sizeof path.LeftEdge);
            std::memset(path.RightEdge, -64, sizeof path.RightEdge);
            std::memset(path.RoofBottom, -64, sizeof path.RoofBottom);
            std::memset(path.TileAngles, 0, sizeof path.TileAngles);
        }
    }

    // Chunk-table entry of the tile at tile coordinates (tx, ty).
    static int Entry(int tx, int ty) {
        const int chunk = (ty / 8) * STAGE_CHUNKS_WIDE + (tx / 8) + 1;
        return chunk * 64 + (ty % 8) * 8 + (tx % 8);
    }

    // Places tile `tile` at (tx, ty) with a flip and the same solidity on both paths.
    static void SetCell(int tx, int ty, int tile, int flip = 0, int solidity = 0) {
        const int e = Entry(tx, ty);
        stage::ChunkTable.TileIndex[e] = uint16_t(tile);
        stage::ChunkTable.Flip[e] = uint8_t(flip);
        stage::ChunkTable.Solidity[0][e] = uint8_t(solidity);
        stage::ChunkTable.Solidity[1][e] = uint8_t(solidity);
    }

    // Sets tile t's masks on both paths from a 16 x 16 solid bitmap and its
    // four angle bytes (floor, left wall, right wall, roof).
    static void DefineTile(int t, const bool solid[16][16], uint32_t angles) {
        for (auto& path : stage::CollisionMasks) {
            for (int i = 0; i < 16; ++i) {
                int8_t top = 64, bottom = -64, left = 64, right = -64;
                for (int j = 0; j < 16; ++j) {
                    if (solid[j][i]) { // row j of column i
                        if (top == 64) top = int8_t(j);
                        bottom = int8_t(j);
                    }
                    if (solid[i][j]) { // column j of row i
                        if (left == 64) left = int8_t(j);
                        right = int8_t(j);
                    }
                }
                path.FloorTop[t * 16 + i] = top;
                path.RoofBottom[t * 16 + i] = bottom;
                path.LeftEdge[t * 16 + i] = left;
                path.RightEdge[t * 16 + i] = right;
            }
            path.TileAngles[t] = angles;
        }
    }

    static uint32_t SameAngle(int a) {
        const uint32_t b = uint32_t(a) & 255;
        return b | b << 8 | b << 16 | b << 24;
    }

    // Paints every tile of the pixel rectangle [x0, x1) x [y0, y1) where
    // `solid` has a pixel: the tile's solid pixels become those it had plus
    // these, and every angle byte comes from `angle` at the tile's centre.
    void Paint(int x0, int y0, int x1, int y1, const std::function<bool(int, int)>& solid,
               const std::function<int(int, int)>& angle, int solidity = 0) {
        PaintAngles(
            x0, y0, x1, y1, solid, [&](int x, int y) { return SameAngle(angle(x, y)); }, solidity);
    }

    // A solid block [x0, x1) x [y0, y1) with the angles of a block: floor 0,
    // left wall 192, right wall 64, roof 128.
    void PaintBlock(int x0, int y0, int x1, int y1, int solidity = 0) {
        PaintAngles(
            x0, y0, x1, y1, [&](int x, int y) { return x >= x0 && x < x1 && y >= y0 && y < y1; },
            [](int, int) { return 0u | 192u << 8 | 64u << 16 | 128u << 24; }, solidity);
    }

    // Solid from stage row y down two tiles, from x0 to x1.
    void Floor(int x0, int x1, int y, int solidity = 0) {
        PaintBlock(x0, y, x1, (y / 16 + 2) * 16, solidity);
    }

    void PaintAngles(int x0, int y0, int x1, int y1, const std::function<bool(int, int)>& solid,
                     const std::function<uint32_t(int, int)>& angles, int solidity) {
        for (int ty = y0 / 16; ty * 16 < y1; ++ty) {
            for (int tx = x0 / 16; tx * 16 < x1; ++tx) {
                const int entry = Entry(tx, ty);
                int t = stage::ChunkTable.TileIndex[entry];
                std::array<bool, 256> bits = t ? Pixels[t] : std::array<bool, 256>{};
                bool any = false;
                for (int r = 0; r < 16; ++r)
                    for (int c = 0; c < 16; ++c) {
                        const int x = tx * 16 + c, y = ty * 16 + r;
                        if (x >= x0 && x < x1 && y >= y0 && y < y1 && solid(x, y))
                            any = bits[r * 16 + c] = true;
                    }
                if (!any) continue;
                const uint32_t a = angles(tx * 16 + 8, ty * 16 + 8);
                auto known = Known.find({bits, a});
                if (known != Known.end()) {
                    SetCell(tx, ty, known->second, 0, solidity);
                    continue;
                }
                if (NextTile >= stage::TILE_COUNT) {
                    std::fprintf(stderr, "tiny stage: out of tiles\n");
                    std::abort();
                }
                t = NextTile++;
                Known[{bits, a}] = t;
                Pixels[t] = bits;
                bool grid[16][16];
                for (int r = 0; r < 16; ++r)
                    for (int c = 0; c < 16; ++c) grid[r][c] = bits[r * 16 + c];
                DefineTile(t, grid, a);
                SetCell(tx, ty, t, 0, solidity);
            }
        }
    }
};

// A player's hitbox: 20 pixels to the feet in every mode, 10 to the sides;
// the ground sensors spread 8 pixels either way (boxes 2m + 1).
inline Hitbox StandardHitbox() {
    Hitbox h{};
    const player::HitboxBox upright{-10, -20, 10, 20}, lying{-20, -10, 20, 10};
    const player::HitboxBox uprightFeet{-8, -20, 8, 20}, lyingFeet{-20, -8, 20, 8};
    h.Boxes[0] = upright, h.Boxes[1] = uprightFeet;
    h.Boxes[2] = lying, h.Boxes[3] = lyingFeet;
    h.Boxes[4] = upright, h.Boxes[5] = uprightFeet;
    h.Boxes[6] = lying, h.Boxes[7] = lyingFeet;
    return h;
}

// The player start's movement constants.
inline PlayerRecord StartPlayer(int x, int y) {
    PlayerRecord p{};
    p.XPos = x * 65536;
    p.YPos = y * 65536;
    p.TopSpeed = 0x60000;
    p.Acceleration = 0xC00;
    p.Deceleration = 0xC00;
    p.AirAcceleration = 0x1800;
    p.AirDeceleration = 0x600;
    p.GravityStrength = 0x3800;
    p.JumpStrength = 0x68000;
    p.RollingDeceleration = 0x2000;
    p.Visible = p.TileCollisions = p.ObjectInteraction = 1;
    return p;
}

inline int Px(int32_t v) {
    return v >> 16;
}

} // namespace koral::test
