#pragma once
// Player tile collision (the air and ground passes with their sensors), object
// tile collision (floor lift and grip) and player-object collision (solid
// boxes and platforms). All of it works on layer 0 of the stage data through
// the chunk table and the collision masks of the path it is given. Main thread
// only; nothing here allocates or keeps state between calls except Probes.

#include <cstdint>

#include "subsystems/player/player.h"

namespace koral::player {

// One sensor. Coordinates are 16.16 while the sensor is being moved and whole
// pixels on the test's axis once a test has found a surface.
struct ProbePoint {
    int32_t XPos, YPos;
    int32_t Angle; // surface angle, 0..255
    uint8_t Collided;
};

// Six sensors shared by both passes (only one pass runs at a time).
// Air pass: 0 and 1 right side, 2 and 3 left side, 4 and 5 bottom or top.
// Ground pass: 0, 1, 2 ground sensors, 3 wall sensor, 4 the reference point.
constexpr int PROBE_COUNT = 6;
extern ProbePoint Probes[PROBE_COUNT];

// Probe points at or beyond this coordinate lie outside the 256 x 256-chunk
// map and find nothing, as do negative ones.
constexpr int32_t COLLISION_MAP_PIXELS = 256 * 128;

// One box of a hitbox: offsets in whole pixels from the player's position.
struct HitboxBox {
    int32_t Left, Top, Right, Bottom;
};
// A hitbox: eight boxes. The air pass and the object collisions use box 0;
// the ground pass in collision mode m uses boxes 2m and 2m + 1.
constexpr int HITBOX_BOX_COUNT = 8;
struct Hitbox {
    HitboxBox Boxes[HITBOX_BOX_COUNT];
};

// The hitbox of the player's current frame (Frame of Animation) in the
// animation set of its Type. All boxes zero when the set, the animation, the
// frame or the hitbox number (32 hitboxes) does not exist. Read-only.
Hitbox GetPlayerHitbox(const PlayerRecord& player);

// ---- Player tile collision -------------------------------------------------

// Object processing, collision pass of a player object with TileCollisions
// set, after Flailing and CheckResult were cleared: moves the player by its
// velocities in one-pixel steps, stopping at walls, floors and ceilings;
// landing sets Gravity 0 and chooses the collision mode from the floor angle.
// Uses box 0 of the player's own hitbox; writes Probes and the record.
void MovePlayerInAir(PlayerRecord& player);
void MovePlayerInAir(PlayerRecord& player, const Hitbox& hitbox);

// Object processing, as MovePlayerInAir while Gravity is 0: moves the player
// along the surface in steps of up to four pixels by Speed, turning between
// floor, walls and roof, pushing against walls, and dropping it into the air
// when the ground ends or it is too slow on a wall or ceiling. Uses boxes
// 2m and 2m + 1 of the player's own hitbox in collision mode m.
void MovePlayerOnGround(PlayerRecord& player);
void MovePlayerOnGround(PlayerRecord& player, const Hitbox& hitbox);

// The eight sensor tests of the passes, on the player's CollisionPlane. The
// ground tests take the expected coordinate on their axis in whole pixels;
// the air tests use the sensor's own coordinate. A test that finds a surface
// it keeps sets Collided and writes the surface position (whole pixels) and,
// where it has one, the angle; a sensor already Collided is left alone.
void GripFloor(const PlayerRecord& player, ProbePoint& sensor, int32_t expectedY);
void GripRightWall(const PlayerRecord& player, ProbePoint& sensor, int32_t expectedX);
void GripRoof(const PlayerRecord& player, ProbePoint& sensor, int32_t expectedY);
void GripLeftWall(const PlayerRecord& player, ProbePoint& sensor, int32_t expectedX);
void HitFloor(const PlayerRecord& player, ProbePoint& sensor);
void HitRightWall(const PlayerRecord& player, ProbePoint& sensor);
void HitRoof(const PlayerRecord& player, ProbePoint& sensor);
void HitLeftWall(const PlayerRecord& player, ProbePoint& sensor);

// Ground pass: places sensors 0 to 3 around sensor 4 for the player's
// CollisionMode (boxes 2m and 2m + 1); any other mode leaves them alone.
void PlaceGroundSensors(const PlayerRecord& player, const Hitbox& hitbox);

// ---- Object collision ------------------------------------------------------
// Each returns the CheckResult the interpreter stores. The overloads taking a
// hitbox or box use it in place of the player's own. Positions are 16.16;
// offsets are whole pixels from the object's integer position. plane is the
// collision path, 0 (A) or 1 (B); any other value finds no floor.

// Script ObjectTileCollision, side 0: when the probe point has sunk below the
// floor surface of its own tile, lifts *yPos so the point sits on the surface
// (fraction cleared) and returns 1; otherwise 0 and *yPos unchanged.
int32_t ObjectTileCollision(int32_t xPos, int32_t* yPos, int32_t xOffset, int32_t yOffset,
                            int32_t plane);

// Script ObjectTileGrip, side 0: snaps *yPos so the probe point sits on a
// floor found within 15 pixels (1); a floor farther away keeps the whole-pixel
// height and drops the fraction (0); no floor leaves *yPos alone (0).
int32_t ObjectTileGrip(int32_t xPos, int32_t* yPos, int32_t xOffset, int32_t yOffset,
                       int32_t plane);

// Script PlayerObjectCollision C_BOX, for the current player: the box edges
// (16.16 stage positions) are solid on all four sides. Returns 0 none, 1 top
// (landed), 2 left side, 3 right side, 4 bottom; moves the player and changes
// its movement state. Uses box 0 of the player's hitbox.
int32_t PlayerBoxCollision(PlayerRecord& player, int32_t left, int32_t top, int32_t right,
                           int32_t bottom);
int32_t PlayerBoxCollision(PlayerRecord& player, const HitboxBox& box, int32_t left, int32_t top,
                           int32_t right, int32_t bottom);

// Script PlayerObjectCollision C_PLATFORM: the box can only be stood on from
// above. Returns 1 and puts the player on top when it lands, else 0.
int32_t PlayerPlatformCollision(PlayerRecord& player, int32_t left, int32_t top, int32_t right,
                                int32_t bottom);
int32_t PlayerPlatformCollision(PlayerRecord& player, const HitboxBox& box, int32_t left,
                                int32_t top, int32_t right, int32_t bottom);

} // namespace koral::player
