#pragma once
// Shared pieces of the collision code: the layer-0 tile lookup, the surfaces
// of a flipped tile, and 32-bit arithmetic that wraps instead of overflowing
// (scripts may write any value into positions and speeds).

#include <cstdint>

namespace koral::player::detail {

// The four surfaces a test can look for in a tile.
enum SurfaceKind : uint8_t {
    SURFACE_TOP,    // top of solid (a floor), by column: a row
    SURFACE_BOTTOM, // bottom of solid (a roof), by column: a row
    SURFACE_LEFT,   // left side of solid (a wall met going right), by row: a column
    SURFACE_RIGHT,  // right side of solid (a wall met going left), by row: a column
};

// Which Solidity values (0..15) a test counts, as a bit set.
constexpr uint16_t SOLID_FLOOR = 0xFFFF & ~((1u << 2) | (1u << 3));  // all but 2 and 3
constexpr uint16_t SOLID_GROUND = (1u << 0) | (1u << 1) | (1u << 2); // ground walls/roof
constexpr uint16_t SOLID_AIR = (1u << 0) | (1u << 2);                // air walls/roof

struct SurfaceHit {
    int32_t Pos;   // stage coordinate of the surface (tile origin + row or column)
    int32_t Local; // the row or column within the tile
    int32_t Angle; // 0..255
    uint8_t Flip;
};

// Looks up the tile of layer 0 at (x, y) in whole pixels on path plane and
// the surface of the given kind in it. False when the point lies outside the
// map (negative, or beyond 256 x 256 chunks), the plane is not 0 or 1, the
// tile's solidity is not in solidMask, or the tile has no such surface there.
bool FindSurface(int32_t x, int32_t y, int32_t plane, SurfaceKind kind, uint16_t solidMask,
                 SurfaceHit* hit);

// Two's-complement 32-bit results without signed overflow.
inline int32_t Wrap(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}
inline int32_t Pixels(int64_t whole) {
    return Wrap(whole * 65536);
}
inline int32_t Add(int32_t a, int64_t b) {
    return Wrap(static_cast<int64_t>(a) + b);
}
// The integer part of a 16.16 value (arithmetic shift).
inline int32_t Whole(int32_t value) {
    return value >> 16;
}

} // namespace koral::player::detail
