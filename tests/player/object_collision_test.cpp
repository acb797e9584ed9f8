// Object floor lift and grip on tiny stages, and the player's collision with
// script boxes and platforms.
#include "stage_fixture.h"

#include "subsystems/script/interpreter.h"
#include "subsystems/script/interpreter_links.h"
#include "subsystems/script/objects.h"
#include "subsystems/script/vocabulary.h"

#include <gtest/gtest.h>

using namespace koral;
using namespace koral::player;
using namespace koral::test;

namespace {

constexpr int32_t PX = 65536;

// A floor tile whose surface is row 8 (stage row 200) along tile row 12.
void FlatFloor(TinyStage& stage) {
    stage.Floor(0, 2048, 200);
}

} // namespace

TEST(ObjectTileCollision, LiftsOnlyAPointBelowTheSurfaceRow) {
    TinyStage stage;
    FlatFloor(stage);
    struct Case {
        int32_t y, yOffset;
        int32_t result, newY;
    } cases[] = {
        {201 * PX + 0x8000, 0, 1, 200 * PX},          // row 9: lifted one pixel, fraction cleared
        {200 * PX + 0x8000, 0, 0, 200 * PX + 0x8000}, // on the surface row: no hit
        {190 * PX, 11, 1, 189 * PX},                  // the probe point carries the offset
        {180 * PX, 0, 0, 180 * PX},                   // empty tile above the floor
    };
    for (const Case& c : cases) {
        int32_t y = c.y;
        EXPECT_EQ(ObjectTileCollision(500 * PX, &y, 0, c.yOffset, 0), c.result) << c.y;
        EXPECT_EQ(y, c.newY) << c.y;
    }
}

TEST(ObjectTileCollision, FlipsSolidityAndBounds) {
    TinyStage stage;
    // Tile 1: rows 0..3 solid (roof height 3), as a floor only when mirrored in Y.
    bool roof[16][16] = {};
    for (int c = 0; c < 16; ++c)
        for (int r = 0; r <= 3; ++r) roof[r][c] = true;
    TinyStage::DefineTile(1, roof, 0);
    TinyStage::SetCell(10, 10, 1, 2); // y 160..175: floor at row 12 = 172
    int32_t y = 174 * PX;
    EXPECT_EQ(ObjectTileCollision(165 * PX, &y, 0, 0, 0), 1);
    EXPECT_EQ(y, 172 * PX);

    // Solidity 2 and 3 are never a floor, on either path.
    for (int solidity : {2, 3}) {
        for (int plane : {0, 1}) {
            TinyStage::SetCell(10, 10, 1, 2, solidity);
            int32_t y2 = 174 * PX;
            EXPECT_EQ(ObjectTileCollision(165 * PX, &y2, 0, 0, plane), 0);
            EXPECT_EQ(ObjectTileGrip(165 * PX, &y2, 0, 0, plane), 0);
            EXPECT_EQ(y2, 174 * PX);
        }
    }
    // A plane other than 0 or 1 finds nothing.
    TinyStage::SetCell(10, 10, 1, 2, 0);
    int32_t y3 = 174 * PX;
    EXPECT_EQ(ObjectTileCollision(165 * PX, &y3, 0, 0, 2), 0);

    // Points on or beyond the layer's edges find nothing (x 0 and y 0 included).
    TinyStage full;
    full.PaintBlock(0, 0, 2048, 1024);
    const int32_t points[][2] = {{0, 50}, {50, 0}, {2048, 50}, {50, 1024}, {-5, 50}};
    for (const auto& pt : points) {
        int32_t py = pt[1] * PX;
        EXPECT_EQ(ObjectTileCollision(pt[0] * PX, &py, 0, 0, 0), 0) << pt[0] << "," << pt[1];
        EXPECT_EQ(ObjectTileGrip(pt[0] * PX, &py, 0, 0, 0), 0) << pt[0] << "," << pt[1];
    }
    int32_t inside = 50 * PX + 5;
    EXPECT_EQ(ObjectTileCollision(2047 * PX, &inside, 0, 0, 0), 1);
}

TEST(ObjectTileGrip, SnapsWithinFifteenPixels) {
    TinyStage stage;
    FlatFloor(stage);
    struct Case {
        int32_t y;
        int32_t result, newY;
    } cases[] = {
        {185 * PX + 0x4000, 1, 200 * PX}, // 15 below: snapped down
        {184 * PX + 0x4000, 0, 184 * PX}, // 16 below (third probe's tile): rejected, fraction lost
        {212 * PX, 1, 200 * PX},          // 12 above: snapped up
        {170 * PX + 7, 0, 170 * PX + 7},  // 30 below: no probe reaches, unchanged
    };
    for (const Case& c : cases) {
        int32_t y = c.y;
        EXPECT_EQ(ObjectTileGrip(500 * PX, &y, 0, 0, 0), c.result) << std::hex << c.y;
        EXPECT_EQ(y, c.newY) << std::hex << c.y;
    }
}

TEST(ObjectTileGrip, TheFirstTileWithAFloorDecides) {
    TinyStage stage;
    stage.PaintBlock(480, 180, 528, 192); // a ledge: floor at 180, in tile row 11
    FlatFloor(stage);                     // and the floor at 200
    // y0 = 200: the first probe (184) finds the ledge 20 above and rejects it,
    // even though the expected point's own tile has a floor.
    int32_t y = 200 * PX;
    EXPECT_EQ(ObjectTileGrip(500 * PX, &y, 0, 0, 0), 0);
    EXPECT_EQ(y, 200 * PX);
    y = 196 * PX; // 16 below the ledge is still rejected; 15 is taken
    EXPECT_EQ(ObjectTileGrip(500 * PX, &y, 0, 0, 0), 0);
    y = 195 * PX;
    EXPECT_EQ(ObjectTileGrip(500 * PX, &y, 0, 0, 0), 1);
    EXPECT_EQ(y, 180 * PX);
}

namespace {

HitboxBox Box0() {
    return StandardHitbox().Boxes[0];
} // -10, -20, 10, 20

// A box from (l, t) to (r, b) in pixels.
int32_t BoxHit(PlayerRecord& p, int l, int t, int r, int b) {
    return PlayerBoxCollision(p, Box0(), l * PX, t * PX, r * PX, b * PX);
}

PlayerRecord Moving(int x, int y, int32_t xv, int32_t yv) {
    PlayerRecord p = StartPlayer(x, y);
    p.XVelocity = xv;
    p.YVelocity = yv;
    p.Gravity = 1;
    return p;
}

} // namespace

TEST(PlayerBoxCollision, LandingOnTop) {
    // Falling 6 pixels: the feet (y + 20) went from 98 to 104 past the top at 100.
    PlayerRecord p = Moving(200, 84, 0, 6 * PX);
    p.Angle = 40;
    p.Rotation = 40;
    EXPECT_EQ(BoxHit(p, 195, 100, 300, 140), 1);
    EXPECT_EQ(p.Gravity, 0);
    EXPECT_EQ(p.YPos, 80 * PX);
    EXPECT_EQ(p.YVelocity, 0);
    EXPECT_EQ(p.Angle, 0);
    EXPECT_EQ(p.Rotation, 0);
    // Points at x 192, 200, 208: only the left one is off the box.
    EXPECT_EQ(p.Flailing[0], 0);
    EXPECT_EQ(p.Flailing[1], 1);
    EXPECT_EQ(p.Flailing[2], 1);

    // A grounded player on a wall landing on a box loses its speeds, keeps its mode.
    PlayerRecord w = Moving(200, 84, 0x10000, 6 * PX);
    w.Gravity = 0;
    w.CollisionMode = 1;
    w.Speed = 0x30000;
    EXPECT_EQ(BoxHit(w, 150, 100, 300, 140), 1);
    EXPECT_EQ(w.XVelocity, 0);
    EXPECT_EQ(w.Speed, 0);
    EXPECT_EQ(w.CollisionMode, 1);
}

TEST(PlayerBoxCollision, HittingTheBottom) {
    // Jumping up: the head (y - 20) crossed the bottom at 140.
    PlayerRecord p = Moving(200, 158, 0, -6 * PX);
    EXPECT_EQ(BoxHit(p, 150, 100, 300, 140), 4);
    EXPECT_EQ(p.YVelocity, 0);
    EXPECT_EQ(p.YPos, 160 * PX);
    // Already falling when the bottom test hits: the velocity is kept. (Origin
    // below the box before the move, head inside it.)
    PlayerRecord f = Moving(200, 160, 0, 1);
    f.YPos = 160 * PX - 2;
    EXPECT_EQ(BoxHit(f, 150, 100, 300, 140), 4);
    EXPECT_EQ(f.YVelocity, 1);
}

TEST(PlayerBoxCollision, SidesAndPushing) {
    struct Case {
        int32_t xv, speed;
        uint8_t direction;
        int32_t speedAfter;
        uint8_t pushing;
    } cases[] = {
        {3 * PX, 3 * PX, 0, 0, 2},   // facing right: pushing
        {3 * PX, 3 * PX, 1, 0, 0},   // facing left: speeds cleared, no pushing
        {0, 0x20000, 0, 0x20000, 0}, // XVelocity 0: placed, Speed kept
    };
    for (const Case& c : cases) {
        // The right edge (x + 10) ran 2 pixels into the box's left side at 300.
        PlayerRecord p = Moving(292, 120, c.xv, 0);
        p.Gravity = 0;
        p.Speed = c.speed;
        p.Direction = c.direction;
        p.XPos = 292 * PX;
        // The origin before the move was left of the box: 292 - 3 (or 292).
        EXPECT_EQ(BoxHit(p, 300, 100, 400, 140), 2) << c.xv;
        EXPECT_EQ(p.XPos, 290 * PX);
        EXPECT_EQ(p.XVelocity, c.xv > 0 ? 0 : c.xv);
        EXPECT_EQ(p.Speed, c.speedAfter);
        EXPECT_EQ(p.Pushing, c.pushing);
    }
    // Moving left into the right side.
    PlayerRecord q = Moving(408, 120, -3 * PX, 0);
    q.Direction = 1;
    q.Speed = -3 * PX;
    EXPECT_EQ(BoxHit(q, 300, 100, 400, 140), 3);
    EXPECT_EQ(q.XPos, 410 * PX);
    EXPECT_EQ(q.Speed, 0);
    EXPECT_EQ(q.Pushing, 2);
}

TEST(PlayerBoxCollision, FasterAxisIsTestedFirst) {
    // The player is both past the top and into the left side of the box; the
    // larger speed decides which contact wins (ties go to top and bottom).
    struct Case {
        int32_t xv, yv, speed;
        int32_t result;
    } cases[] = {
        {5 * PX, 5 * PX, 0, 1},
        {6 * PX, 5 * PX, 0, 2},
        {0, 5 * PX, 6 * PX, 2}, // XVelocity 0: Speed stands in (mode 0)
    };
    for (const Case& c : cases) {
        PlayerRecord p = Moving(293, 95, c.xv, c.yv);
        p.Speed = c.speed;
        // Feet at 115 (from above the top at 100), right edge at 303 (past the
        // left side at 300), and low enough for the side test.
        EXPECT_EQ(BoxHit(p, 300, 100, 400, 200), c.result) << c.xv << " " << c.yv;
    }
}

TEST(PlayerPlatformCollision, OnlyFromAboveOnceFalling) {
    // Rising through: not stopped.
    PlayerRecord p = Moving(200, 100, 0, -4 * PX);
    EXPECT_EQ(PlayerPlatformCollision(p, Box0(), 150 * PX, 110 * PX, 250 * PX, 130 * PX), 0);
    EXPECT_EQ(p.YPos, 100 * PX);
    // YVelocity 0 with the feet (120) inside: put on top.
    p.YVelocity = 0;
    EXPECT_EQ(PlayerPlatformCollision(p, Box0(), 150 * PX, 110 * PX, 250 * PX, 130 * PX), 1);
    EXPECT_EQ(p.YPos, 90 * PX);
    EXPECT_EQ(p.Gravity, 0);
    EXPECT_EQ(p.Flailing[0] + p.Flailing[1] + p.Flailing[2], 3);
    // Standing exactly on top (feet = top) still lands: the margin is 2 units.
    EXPECT_EQ(PlayerPlatformCollision(p, Box0(), 150 * PX, 110 * PX, 250 * PX, 130 * PX), 1);
    p.YPos = 90 * PX - 2; // two units above: no longer inside
    EXPECT_EQ(PlayerPlatformCollision(p, Box0(), 150 * PX, 110 * PX, 250 * PX, 130 * PX), 0);
}

TEST(ScriptConnection, TileAndBoxFunctionsReachTheRunningObjectAndCurrentPlayer) {
    TinyStage stage;
    FlatFloor(stage);
    script::RunningObject = 40;
    script::CurrentPlayer = 0;
    script::ObjectEntity& o = script::ObjectEntityList[40];
    o = script::ObjectEntity{};
    o.XPos = 500 * PX;
    o.YPos = 190 * PX;
    const int32_t grip[4] = {0, 0, 4, 0}; // side 0, offsets (0, 4), path A: floor 6 below
    script::links::CallBuiltIn(script::FUNC_OBJECT_TILE_GRIP, grip, "");
    EXPECT_EQ(script::ScriptRegisters.CheckResult, 1);
    EXPECT_EQ(o.YPos, 196 * PX);
    const int32_t roofSide[4] = {2, 0, 4, 0}; // any other side does nothing
    script::ScriptRegisters.CheckResult = 7;
    script::links::CallBuiltIn(script::FUNC_OBJECT_TILE_GRIP, roofSide, "");
    EXPECT_EQ(script::ScriptRegisters.CheckResult, 7);

    // C_PLATFORM around the object, hitbox from the player's (empty) animation
    // set: a zero box, so the player's own point must be inside.
    PlayerRecord& p = PlayerList[0];
    p = StartPlayer(500, 185);
    o.YPos = 190 * PX; // box 180..200
    const int32_t platform[5] = {2, -20, -10, 20, 10};
    script::links::CallBuiltIn(script::FUNC_PLAYER_OBJECT_COLLISION, platform, "");
    EXPECT_EQ(script::ScriptRegisters.CheckResult, 1);
    EXPECT_EQ(p.YPos, 180 * PX);
    EXPECT_EQ(p.Gravity, 0);
}
