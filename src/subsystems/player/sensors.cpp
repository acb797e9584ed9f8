// The layer-0 tile lookup, the surfaces of flipped tiles, the eight sensor
// tests and the placement of the ground sensors.
#include "subsystems/player/collision.h"
#include "subsystems/player/collision_internal.h"
#include "subsystems/stage/stage.h"

namespace koral::player {

ProbePoint Probes[PROBE_COUNT];

namespace detail {

namespace {

using stage::MASK_NONE_HIGH;
using stage::MASK_NONE_LOW;

// One mask value and what it turns into; false when it marks "no surface".
inline bool ReadMask(const int8_t* mask, int32_t tile, int32_t index, bool noneIsLow,
                     int32_t* value) {
    const int32_t v = mask[tile * 16 + index];
    *value = v;
    return noneIsLow ? v < MASK_NONE_LOW : v > MASK_NONE_HIGH;
}

} // namespace

bool FindSurface(int32_t x, int32_t y, int32_t plane, SurfaceKind kind, uint16_t solidMask,
                 SurfaceHit* hit) {
    if (x < 0 || y < 0 || x >= COLLISION_MAP_PIXELS || y >= COLLISION_MAP_PIXELS) return false;
    if (plane != 0 && plane != 1) return false;
    const uint32_t chunk = stage::MapLayers[0].ChunkMap[(y >> 7) * 256 + (x >> 7)];
    if (chunk > stage::EMPTY_CHUNK) return false;
    const int32_t entry = int32_t(chunk) * 64 + ((y >> 4) & 7) * 8 + ((x >> 4) & 7);
    const uint32_t solidity = stage::ChunkTable.Solidity[plane][entry];
    if (solidity > 15 || !((solidMask >> solidity) & 1)) return false;
    const int32_t tile = stage::ChunkTable.TileIndex[entry];
    if (tile >= stage::TILE_COUNT) return false;
    const uint8_t flip = stage::ChunkTable.Flip[entry];
    if (flip > 3) return false;

    const stage::CollisionMaskPath& m = stage::CollisionMasks[plane];
    const uint32_t angles = m.TileAngles[tile];
    const int32_t floorAngle = angles & 255, leftAngle = (angles >> 8) & 255;
    const int32_t rightAngle = (angles >> 16) & 255, roofAngle = (angles >> 24) & 255;
    const int32_t c = x & 15, r = y & 15;
    const bool mirrorX = flip & 1, mirrorY = flip & 2;
    int32_t v = 0, local = 0, angle = 0;

    switch (kind) {
    case SURFACE_TOP:
    case SURFACE_BOTTOM: {
        // In a tile mirrored in Y the roof mask gives the floor and back.
        const bool wantFloor = (kind == SURFACE_TOP) != mirrorY;
        const int32_t column = mirrorX ? 15 - c : c;
        const bool ok = wantFloor ? ReadMask(m.FloorTop, tile, column, true, &v)
                                  : ReadMask(m.RoofBottom, tile, column, false, &v);
        if (!ok) return false;
        local = mirrorY ? 15 - v : v;
        const int32_t base = wantFloor ? floorAngle : roofAngle;
        if (!mirrorY)
            angle = mirrorX ? 256 - base : base;
        else
            angle = mirrorX ? 128 + base : 128 - base;
        break;
    }
    case SURFACE_LEFT:
    case SURFACE_RIGHT: {
        // In a tile mirrored in X the other side's mask gives this side.
        const bool wantLeft = (kind == SURFACE_LEFT) != mirrorX;
        const int32_t row = mirrorY ? 15 - r : r;
        const bool ok = wantLeft ? ReadMask(m.LeftEdge, tile, row, true, &v)
                                 : ReadMask(m.RightEdge, tile, row, false, &v);
        if (!ok) return false;
        local = mirrorX ? 15 - v : v;
        const int32_t base = wantLeft ? leftAngle : rightAngle;
        if (!mirrorY)
            angle = mirrorX ? 256 - base : base;
        else
            angle = mirrorX ? 128 + base : 128 - base;
        break;
    }
    }
    const bool byColumn = kind == SURFACE_TOP || kind == SURFACE_BOTTOM;
    hit->Local = local;
    hit->Pos = (byColumn ? (y & ~15) : (x & ~15)) + local;
    hit->Angle = angle & 255;
    hit->Flip = flip;
    return true;
}

} // namespace detail

using namespace detail;

namespace {

enum Verdict : uint8_t {
    NOT_A_HIT,   // the surface does not meet the hit condition: next probe
    KEEP,        // the sensor has collided
    REJECT_NEXT, // rejected for its distance: next probe
    REJECT_STOP, // rejected for its angle: the test ends without a hit
};

// Probes up to three tiles along the test's axis, from one tile on the
// player's side (firstOffset) through the sensor's own tile to one beyond.
// A rejected hit leaves the sensor as it was before the probe: Collided
// clear, the coordinate at expected x 65536 and its angle unchanged.
template <typename Judge>
void RunSensorTest(const PlayerRecord& p, ProbePoint& s, bool axisY, int32_t expected,
                   int32_t firstOffset, SurfaceKind kind, uint16_t solid, bool writesAngle,
                   Judge judge) {
    if (s.Collided) return;
    const int32_t other = Whole(axisY ? s.XPos : s.YPos);
    int32_t& axis = axisY ? s.YPos : s.XPos;
    for (int i = 0; i < 3; ++i) {
        const int32_t probe = Add(expected, int64_t(firstOffset) * (1 - i));
        SurfaceHit hit;
        const bool found = axisY ? FindSurface(other, probe, p.CollisionPlane, kind, solid, &hit)
                                 : FindSurface(probe, other, p.CollisionPlane, kind, solid, &hit);
        if (!found) continue;
        const Verdict verdict = judge(hit, s.Angle);
        if (verdict == NOT_A_HIT) continue;
        if (verdict == KEEP) {
            s.Collided = 1;
            axis = hit.Pos;
            if (writesAngle) s.Angle = hit.Angle;
            return;
        }
        axis = Pixels(expected);
        if (verdict == REJECT_STOP) return;
    }
}

inline bool Within(int32_t pos, int32_t expected, int32_t reach) {
    const int64_t d = int64_t(pos) - expected;
    return d >= -reach && d <= reach;
}

// True when two angles lie more than 32 steps apart on the circle.
inline bool FarOnCircle(int32_t next, int32_t previous) {
    const int64_t d = int64_t(next) - previous;
    auto far = [](int64_t v) { return v > 32 || v < -32; };
    return far(d) && far(d - 256) && far(d + 256);
}

} // namespace

// Ground tests: a surface counts wherever it is found; it is kept within a
// reach of the expected coordinate. A surface out of reach is passed over
// before its angle is looked at, so only a reachable surface can end the test.
void GripFloor(const PlayerRecord& p, ProbePoint& s, int32_t expectedY) {
    RunSensorTest(p, s, true, expectedY, -16, SURFACE_TOP, SOLID_FLOOR, true,
                  [&](const SurfaceHit& h, int32_t previousAngle) {
                      if (!Within(h.Pos, expectedY, 8)) return REJECT_NEXT;
                      if (FarOnCircle(h.Angle, previousAngle)) return REJECT_STOP;
                      return KEEP;
                  });
}

void GripRightWall(const PlayerRecord& p, ProbePoint& s, int32_t expectedX) {
    RunSensorTest(p, s, false, expectedX, -16, SURFACE_LEFT, SOLID_GROUND, true,
                  [&](const SurfaceHit& h, int32_t) {
                      return Within(h.Pos, expectedX, 8) ? KEEP : REJECT_NEXT;
                  });
}

void GripRoof(const PlayerRecord& p, ProbePoint& s, int32_t expectedY) {
    RunSensorTest(p, s, true, expectedY, 16, SURFACE_BOTTOM, SOLID_GROUND, true,
                  [&](const SurfaceHit& h, int32_t) {
                      return Within(h.Pos, expectedY, 15) ? KEEP : REJECT_NEXT;
                  });
}

void GripLeftWall(const PlayerRecord& p, ProbePoint& s, int32_t expectedX) {
    RunSensorTest(p, s, false, expectedX, 16, SURFACE_RIGHT, SOLID_GROUND, true,
                  [&](const SurfaceHit& h, int32_t previousAngle) {
                      if (!Within(h.Pos, expectedX, 8)) return REJECT_NEXT;
                      // The plain difference, not the circular one.
                      const int64_t d = int64_t(h.Angle) - previousAngle;
                      if (d > 32 || d < -32) return REJECT_STOP;
                      return KEEP;
                  });
}

// Air tests: a surface counts only once the sensor has passed it.
void HitFloor(const PlayerRecord& p, ProbePoint& s) {
    const int32_t y = Whole(s.YPos);
    RunSensorTest(p, s, true, y, -16, SURFACE_TOP, SOLID_FLOOR, true,
                  [&](const SurfaceHit& h, int32_t) {
                      if (h.Pos >= y) return NOT_A_HIT;
                      if (h.Flip < 2 && h.Local == 15) return NOT_A_HIT;
                      return int64_t(h.Pos) >= int64_t(y) - 17 ? KEEP : REJECT_NEXT;
                  });
}

void HitRightWall(const PlayerRecord& p, ProbePoint& s) {
    const int32_t x = Whole(s.XPos);
    RunSensorTest(p, s, false, x, -16, SURFACE_LEFT, SOLID_AIR, false,
                  [&](const SurfaceHit& h, int32_t) {
                      if (h.Pos >= x) return NOT_A_HIT;
                      return int64_t(h.Pos) >= int64_t(x) - 15 ? KEEP : REJECT_NEXT;
                  });
}

void HitRoof(const PlayerRecord& p, ProbePoint& s) {
    const int32_t y = Whole(s.YPos);
    RunSensorTest(p, s, true, y, 16, SURFACE_BOTTOM, SOLID_AIR, true,
                  [&](const SurfaceHit& h, int32_t) {
                      if (h.Pos <= y) return NOT_A_HIT;
                      return int64_t(h.Pos) <= int64_t(y) + 14 ? KEEP : REJECT_NEXT;
                  });
}

void HitLeftWall(const PlayerRecord& p, ProbePoint& s) {
    const int32_t x = Whole(s.XPos);
    RunSensorTest(p, s, false, x, 16, SURFACE_RIGHT, SOLID_AIR, false,
                  [&](const SurfaceHit& h, int32_t) {
                      if (h.Pos <= x) return NOT_A_HIT;
                      return int64_t(h.Pos) <= int64_t(x) + 15 ? KEEP : REJECT_NEXT;
                  });
}

void PlaceGroundSensors(const PlayerRecord& p, const Hitbox& hitbox) {
    if (p.CollisionMode > 3) return;
    const HitboxBox a = hitbox.Boxes[p.CollisionMode * 2];
    const HitboxBox b = hitbox.Boxes[p.CollisionMode * 2 + 1];
    const int32_t x = Probes[4].XPos, y = Probes[4].YPos;
    auto at = [](int32_t base, int32_t pixels) { return Add(base, int64_t(pixels) * 65536); };
    ProbePoint* s = Probes;
    switch (p.CollisionMode) {
    case 0:
        s[0].YPos = s[1].YPos = s[2].YPos = at(y, a.Bottom);
        s[0].XPos = at(x, b.Left - 1), s[1].XPos = x, s[2].XPos = at(x, b.Right);
        s[3].YPos = at(y, 4);
        s[3].XPos = p.Speed > 0 ? at(x, a.Right + 1) : at(x, a.Left - 1);
        break;
    case 1:
        s[0].XPos = s[1].XPos = s[2].XPos = at(x, a.Right);
        s[0].YPos = at(y, b.Top - 1), s[1].YPos = y, s[2].YPos = at(y, b.Bottom);
        s[3].XPos = at(x, 4);
        s[3].YPos = p.Speed > 0 ? at(y, a.Top) : at(y, a.Bottom - 1);
        break;
    case 2:
        s[0].YPos = s[1].YPos = s[2].YPos = at(y, a.Top - 1);
        s[0].XPos = at(x, b.Left - 1), s[1].XPos = x, s[2].XPos = at(x, b.Right);
        s[3].YPos = at(y, -4);
        s[3].XPos = p.Speed < 0 ? at(x, a.Right + 1) : at(x, a.Left - 1);
        break;
    case 3:
        s[0].XPos = s[1].XPos = s[2].XPos = at(x, a.Left - 1);
        s[0].YPos = at(y, b.Top - 1), s[1].YPos = y, s[2].YPos = at(y, b.Bottom);
        s[3].XPos = at(x, -4);
        s[3].YPos = p.Speed > 0 ? at(y, a.Bottom) : at(y, a.Top - 1);
        break;
    }
}

} // namespace koral::player
