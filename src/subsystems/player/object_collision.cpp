// Object tile collision (floor lift and grip) and the player's collision with
// the solid boxes and platforms of script objects.
#include "subsystems/player/collision.h"
#include "subsystems/player/collision_internal.h"
#include "subsystems/stage/stage.h"

namespace koral::player {

using namespace detail;

namespace {

// The floor surface (stage Y) in the tile of a point of layer 0. Nothing on
// or beyond the layer's edges (x = 0 and y = 0 included) or in tiles of
// solidity 2 and 3.
bool FloorOfTile(int64_t x, int64_t y, int32_t plane, SurfaceHit* hit) {
    const stage::MapLayer& layer = stage::MapLayers[0];
    // The limits are compared in 64 bits before the casts below, so a far-off point cannot wrap
    // back into the map. With Width 4, x may be 1 to 511.
    if (x <= 0 || y <= 0 || x >= int64_t(layer.Width) * 128 || y >= int64_t(layer.Height) * 128)
        return false;
    return FindSurface(int32_t(x), int32_t(y), plane, SURFACE_TOP, SOLID_FLOOR, hit);
}

// Stays in 64 bits so that comparisons near the ends of the range keep their order; results are
// wrapped only when stored.
inline int64_t At(int32_t pos, int32_t pixels) {
    return int64_t(pos) + int64_t(pixels) * 65536;
}

void Land(PlayerRecord& p, const HitboxBox& box, int32_t top) {
    // Speed ran along a wall in these modes and would turn into horizontal speed on the flat top.
    // Gravity has to be tested before it is cleared below.
    if (p.Gravity == 0 && (p.CollisionMode == 1 || p.CollisionMode == 3)) {
        p.XVelocity = 0;
        p.Speed = 0;
    }
    p.Gravity = 0;
    p.YPos = Wrap(int64_t(top) - int64_t(box.Bottom) * 65536);
    p.YVelocity = 0;
    p.Angle = 0;
    p.Rotation = 0;
}

} // namespace

// Returns 1 if the point was lifted. A point at y = 100 in a tile whose floor is at 96 has sunk 4
// rows, so *yPos becomes 96 - yOffset; a point exactly on the floor row is left alone.
int32_t ObjectTileCollision(int32_t xPos, int32_t* yPos, int32_t xOffset, int32_t yOffset,
                            int32_t plane) {
    const int64_t x = int64_t(Whole(xPos)) + xOffset;
    const int64_t y = int64_t(Whole(*yPos)) + yOffset;
    SurfaceHit hit;
    if (!FloorOfTile(x, y, plane, &hit)) return 0;
    // Only a point that has sunk below the surface row is lifted.
    if ((y & 15) <= hit.Local) return 0;
    *yPos = Pixels(int64_t(hit.Pos) - yOffset);
    return 1;
}

// Holds an object to the floor both up and down slopes: for an expected y of 100 it looks at 84,
// 100 and 116, and a floor at 90 (d = -10) pulls the point up to it.
int32_t ObjectTileGrip(int32_t xPos, int32_t* yPos, int32_t xOffset, int32_t yOffset,
                       int32_t plane) {
    const int64_t x = int64_t(Whole(xPos)) + xOffset;
    const int32_t startY = Whole(*yPos);
    const int64_t expected = int64_t(startY) + yOffset;
    for (int i = 0; i < 3; ++i) {
        SurfaceHit hit;
        if (!FloorOfTile(x, expected - 16 + 16 * i, plane, &hit)) continue;
        // The first tile with a floor decides, wherever the floor lies in it.
        const int64_t d = int64_t(hit.Pos) - expected;
        if (d > -16 && d < 16) {
            *yPos = Pixels(int64_t(hit.Pos) - yOffset);
            return 1;
        }
        *yPos = Pixels(startY);
        // A floor out of reach still drops the fraction of *yPos, whereas finding no floor at all
        // leaves it untouched.
        return 0;
    }
    return 0;
}

int32_t PlayerBoxCollision(PlayerRecord& p, int32_t l, int32_t t, int32_t r, int32_t b) {
    return PlayerBoxCollision(p, GetPlayerHitbox(p).Boxes[0], l, t, r, b);
}

int32_t PlayerPlatformCollision(PlayerRecord& p, int32_t l, int32_t t, int32_t r, int32_t b) {
    return PlayerPlatformCollision(p, GetPlayerHitbox(p).Boxes[0], l, t, r, b);
}

// The edges are 16.16 values. Returns 0 for no contact, 1 for the top, 2 for the left side, 3 for
// the right side and 4 for the bottom. The tests change p as they succeed, and the first success
// ends the search.
int32_t PlayerBoxCollision(PlayerRecord& p, const HitboxBox& box, int32_t l, int32_t t, int32_t r,
                           int32_t b) {
    auto abs64 = [](int32_t v) { return v < 0 ? -int64_t(v) : int64_t(v); };
    int64_t h = 0;
    switch (p.CollisionMode) {
    case 0:
    case 2:
        // Speed stands in when XVelocity is zero, so that it still counts when the order of the
        // tests is chosen.
        h = abs64(p.XVelocity != 0 ? p.XVelocity : p.Speed);
        break;
    case 1:
    case 3:
        h = abs64(p.XVelocity);
        break;
    default:
        break;
    }
    const int64_t v = abs64(p.YVelocity);
    // The position before this frame's move.
    const int64_t x0 = int64_t(p.XPos) - p.XVelocity;
    // This is the player's origin, not an edge of his box: the tests below ask whether the origin
    // was outside the object while the box edge now reaches it.
    const int64_t y0 = int64_t(p.YPos) - p.YVelocity;
    auto inside = [&](int64_t x) { return l < x && x < r; };

    auto top = [&]() -> bool {
        if (p.YVelocity < 0) return false;
        const int64_t y = At(p.YPos, box.Bottom);
        if (!(y >= t && y0 < t)) return false;
        // The outer points are two pixels inside the box, so brushing a corner does not count as
        // landing. Each point over the object sets its own Flailing entry.
        const int64_t xs[3] = {At(p.XPos, box.Left + 2), p.XPos, At(p.XPos, box.Right - 2)};
        bool hit = false;
        for (int i = 0; i < 3; ++i) {
            if (!inside(xs[i])) continue;
            p.Flailing[i] = 1;
            hit = true;
        }
        if (hit) Land(p, box, t);
        return hit;
    };
    auto bottom = [&]() -> bool {
        const int64_t y = At(p.YPos, box.Top);
        if (!(y <= b && y0 > b)) return false;
        if (!inside(At(p.XPos, box.Left + 2)) && !inside(At(p.XPos, box.Right - 2))) return false;
        // Only an airborne player is pushed out; one on the ground keeps his position, but the
        // contact is still reported.
        if (p.Gravity == 1) p.YPos = Wrap(int64_t(b) - int64_t(box.Top) * 65536);
        if (p.YVelocity <= 0) p.YVelocity = 0;
        return true;
    };
    // Both points of a side share their X and their condition.
    const bool level = At(p.YPos, 8) > t && At(p.YPos, -2) < b;
    auto leftSide = [&]() -> bool {
        const int64_t x = At(p.XPos, box.Right);
        if (x < l || !(x0 < l && level)) return false;
        p.XPos = Wrap(int64_t(l) - int64_t(box.Right) * 65536);
        // Speed is stopped only when it points into the side, and Pushing is set only if the
        // player also faces it.
        if (p.XVelocity > 0) {
            if (p.Direction == 0) p.Pushing = 2;
            p.XVelocity = p.Speed = 0;
        }
        return true;
    };
    // Mirror of leftSide, with Direction 1 as the facing side.
    auto rightSide = [&]() -> bool {
        const int64_t x = At(p.XPos, box.Left);
        if (x > r || !(x0 > r && level)) return false;
        p.XPos = Wrap(int64_t(r) - int64_t(box.Left) * 65536);
        if (p.XVelocity < 0) {
            if (p.Direction == 1) p.Pushing = 2;
            p.XVelocity = p.Speed = 0;
        }
        return true;
    };

    // The faster axis is tested first, so a corner hit is resolved along the main motion; equal
    // speeds go to top and bottom.
    if (h > v) {
        if (leftSide()) return 2;
        if (rightSide()) return 3;
        if (top()) return 1;
        if (bottom()) return 4;
    } else {
        if (top()) return 1;
        if (bottom()) return 4;
        if (leftSide()) return 2;
        if (rightSide()) return 3;
    }
    return 0;
}

// Only the top acts, so the player can rise through from below. There is no test of the earlier
// position: the bottom of the box just has to lie between t and b, which makes b the depth limit
// for catching him.
int32_t PlayerPlatformCollision(PlayerRecord& p, const HitboxBox& box, int32_t l, int32_t t,
                                int32_t r, int32_t b) {
    if (p.YVelocity < 0) return 0;
    const int64_t y = At(p.YPos, box.Bottom);
    // The 2 is two units of the 16.16 value, not two pixels.
    if (!(int64_t(t) - 2 < y && y < b)) return 0;
    // Wider than in the box test: the outer points are one pixel inside Left and exactly at Right.
    const int64_t xs[3] = {At(p.XPos, box.Left + 1), p.XPos, At(p.XPos, box.Right)};
    bool hit = false;
    for (int i = 0; i < 3; ++i) {
        if (!(l < xs[i] && xs[i] < r)) continue;
        p.Flailing[i] = 1;
        hit = true;
    }
    if (!hit) return 0;
    Land(p, box, t);
    return 1;
}

} // namespace koral::player
