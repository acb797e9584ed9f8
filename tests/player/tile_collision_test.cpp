// The player's tile collision on tiny stages: ground and air passes, the
// sensor tests' reach and angle rules, flipped tiles and solidity.
#include "stage_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using namespace koral;
using namespace koral::player;
using namespace koral::test;

namespace {

// A grounded player standing with its feet (20 below its centre) on feetY.
PlayerRecord Standing(int x, int feetY, int32_t speed) {
    PlayerRecord p = StartPlayer(x, feetY - 20);
    p.Gravity = 0;
    p.Speed = speed;
    return p;
}

} // namespace

TEST(GroundPass, FlatFloorKeepsHeightWithAllSensorsDown) {
    TinyStage stage;
    stage.Floor(0, 2048, 200);
    PlayerRecord p = Standing(300, 200, 0x40000);
    MovePlayerOnGround(p, StandardHitbox());
    EXPECT_EQ(p.XPos, 304 << 16);
    EXPECT_EQ(p.YPos, 180 << 16);
    EXPECT_EQ(p.Gravity, 0);
    EXPECT_EQ(p.Angle, 0);
    EXPECT_EQ(p.Flailing[0] + p.Flailing[1] + p.Flailing[2], 3);
    EXPECT_EQ(p.Pushing, 0);
}

TEST(GroundPass, LedgeKeepsOneSensorThenDropsWithVelocityFromSpeed) {
    TinyStage stage;
    stage.Floor(0, 400, 200);
    // After the move only the back sensor (9 pixels behind) is over the floor.
    PlayerRecord p = Standing(397, 200, 0x40000);
    MovePlayerOnGround(p, StandardHitbox());
    EXPECT_EQ(p.Gravity, 0);
    EXPECT_EQ(p.XPos, 401 << 16);
    EXPECT_EQ(p.Flailing[0], 1);
    EXPECT_EQ(p.Flailing[1], 0);
    EXPECT_EQ(p.Flailing[2], 0);

    p = Standing(420, 200, 0x40000);
    MovePlayerOnGround(p, StandardHitbox());
    EXPECT_EQ(p.Gravity, 1);
    EXPECT_EQ(p.CollisionMode, 0);
    EXPECT_EQ(p.XVelocity, 0x40000);
    EXPECT_EQ(p.YVelocity, 0);
    EXPECT_EQ(p.Speed, 0x40000);
    EXPECT_EQ(p.XPos, (420 + 4) << 16);
}

TEST(GroundPass, DescendingSlopeFollowsSurfaceAndLeavingItUsesLastAngle) {
    TinyStage stage;
    // A 45-degree slope going down to the right (floor angle 32) from x 256 to
    // 512, flat floors on either side.
    stage.Floor(0, 256, 256);
    stage.Paint(
        256, 256, 512, 560, [](int x, int y) { return y >= x && y < 540; },
        [](int, int) { return 32; });
    stage.Floor(512, 2048, 512);
    PlayerRecord p = Standing(300, 300, 0x40000);
    p.Angle = 32;
    for (int frame = 0; frame < 60; ++frame) {
        DefaultGravityFalse(p);
        MovePlayerOnGround(p, StandardHitbox());
        ASSERT_EQ(p.Gravity, 0) << frame;
        if (Px(p.XPos) < 500) {
            // The feet stay on the slope, within the sensors' spread.
            EXPECT_NEAR(Px(p.YPos) + 20, Px(p.XPos), 9) << frame;
            EXPECT_EQ(p.Angle, 32);
        }
    }
}

TEST(GroundPass, AngleJumpRuleDecidesWhetherTheFloorIsFollowed) {
    struct Case {
        int previous, floor;
        bool followed;
    } cases[] = {
        {0, 40, false},                   // 40 apart
        {0, 32, true},                    // exactly 32 is still followed
        {250, 10, true},                  // 16 apart on the circle
        {10, 250, true}, {0, 220, false}, // 36 apart
    };
    for (const Case& c : cases) {
        TinyStage stage;
        bool solid[16][16] = {};
        for (int r = 8; r < 16; ++r)
            for (int col = 0; col < 16; ++col) solid[r][col] = true;
        TinyStage::DefineTile(1, solid, TinyStage::SameAngle(c.floor));
        for (int tx = 0; tx < 40; ++tx) TinyStage::SetCell(tx, 12, 1);
        PlayerRecord p = Standing(300, 200, 0x10000);
        p.Angle = c.previous;
        MovePlayerOnGround(p, StandardHitbox());
        EXPECT_EQ(p.Gravity, c.followed ? 0 : 1) << c.previous << " -> " << c.floor;
        if (c.followed) {
            EXPECT_EQ(p.Angle, c.floor);
        }
    }
}

TEST(SensorTests, GroundReachesAcceptAndReject) {
    TinyStage stage;
    stage.Floor(0, 2048, 200);         // surface at 200
    stage.PaintBlock(0, 0, 2048, 101); // roof: last solid row 100
    PlayerRecord p = StartPlayer(0, 0);
    struct Case {
        int expected;
        bool roof, kept;
        int surface;
    } cases[] = {
        {192, false, true, 200}, // 8 below: kept
        {191, false, false, 0},  // 9 below: rejected
        {208, false, true, 200}, // 8 above, found by the probe one tile up
        {209, false, true, 208}, // 9 above is rejected; the own tile's top is then kept
        {115, true, true, 100},  // a roof 15 away is kept
        {116, true, false, 0},   {85, true, true, 100},
    };
    for (const Case& c : cases) {
        ProbePoint s{500 << 16, c.expected << 16, 0, 0};
        if (c.roof)
            GripRoof(p, s, c.expected);
        else
            GripFloor(p, s, c.expected);
        EXPECT_EQ(s.Collided, c.kept ? 1 : 0) << c.expected;
        // A kept surface is written in whole pixels; a rejected one leaves the
        // sensor at the expected position.
        EXPECT_EQ(s.YPos, c.kept ? c.surface : c.expected << 16) << c.expected;
    }
}

TEST(SensorTests, FarSurfaceIsPassedOverBeforeItsAngleIsJudged) {
    TinyStage stage;
    bool high[16][16] = {}, low[16][16] = {};
    for (int col = 0; col < 16; ++col) {
        for (int r = 0; r < 16; ++r) high[r][col] = true;
        for (int r = 8; r < 16; ++r) low[r][col] = true;
    }
    TinyStage::DefineTile(1, high, TinyStage::SameAngle(100)); // surface 176: 24 above
    TinyStage::DefineTile(2, low, TinyStage::SameAngle(0));    // surface 200
    TinyStage::SetCell(31, 11, 1);
    TinyStage::SetCell(31, 12, 2);
    PlayerRecord p = StartPlayer(0, 0);
    ProbePoint s{500 << 16, 200 << 16, 0, 0};
    GripFloor(p, s, 200);
    EXPECT_EQ(s.Collided, 1);
    EXPECT_EQ(s.YPos, 200);
    EXPECT_EQ(s.Angle, 0);

    // Only the far surface: no hit, and the sensor keeps its angle.
    TinyStage::SetCell(31, 12, 0);
    ProbePoint t{500 << 16, 200 << 16, 4, 0};
    GripFloor(p, t, 200);
    EXPECT_EQ(t.Collided, 0);
    EXPECT_EQ(t.Angle, 4);
    EXPECT_EQ(t.YPos, 200 << 16);
}

TEST(SensorTests, LeftWallGripComparesAnglesWithoutWrapping) {
    TinyStage stage;
    bool wall[16][16] = {};
    for (int r = 0; r < 16; ++r)
        for (int col = 0; col < 8; ++col) wall[r][col] = true; // right side at column 7
    TinyStage::DefineTile(1, wall, TinyStage::SameAngle(10));
    TinyStage::SetCell(20, 20, 1); // x 320..335: surface x 327
    PlayerRecord p = StartPlayer(0, 0);
    ProbePoint near{327 << 16, 330 << 16, 0, 0};
    GripLeftWall(p, near, 327);
    EXPECT_EQ(near.Collided, 1);
    EXPECT_EQ(near.XPos, 327);
    // 250 -> 10 is 16 steps on the circle, but the left wall takes the plain difference.
    ProbePoint wrapped{327 << 16, 330 << 16, 250, 0};
    GripLeftWall(p, wrapped, 327);
    EXPECT_EQ(wrapped.Collided, 0);
    EXPECT_EQ(wrapped.Angle, 250);
}

TEST(SensorTests, FlippedTilesGiveMirroredSurfacesAndAngles) {
    TinyStage stage;
    // Tile 1: column c solid from row 15 - c down (a slope), angles F 20, Lw 30, Rw 40, O 50.
    bool slope[16][16] = {};
    for (int c = 0; c < 16; ++c)
        for (int r = 15 - c; r < 16; ++r) slope[r][c] = true;
    TinyStage::DefineTile(1, slope, 20u | 30u << 8 | 40u << 16 | 50u << 24);
    PlayerRecord p = StartPlayer(0, 0);
    struct Case {
        int flip, column;
        int row, angle; // the floor found in that column
    } cases[] = {
        {0, 3, 12, 20},      // FloorTop[3] = 12
        {1, 3, 3, 256 - 20}, // FloorTop[12] = 3
        {2, 3, 0, 128 - 50}, // RoofBottom[3] = 15: row 0
        {3, 3, 0, 128 + 50},
    };
    for (const Case& c : cases) {
        TinyStage::SetCell(10, 10, 1, c.flip);
        ProbePoint s{(160 + c.column) << 16, 168 << 16, 0, 0};
        s.Angle = c.angle; // no angle jump
        GripFloor(p, s, 168);
        ASSERT_EQ(s.Collided, 1) << c.flip;
        EXPECT_EQ(s.YPos, 160 + c.row) << c.flip;
        EXPECT_EQ(s.Angle, c.angle & 255) << c.flip;
    }

    // A tile mirrored in Y whose roof height is 3 in a column is a floor at row 12.
    bool roofTile[16][16] = {};
    for (int c = 0; c < 16; ++c)
        for (int r = 0; r <= 3; ++r) roofTile[r][c] = true;
    TinyStage::DefineTile(2, roofTile, 0u | 0u << 8 | 0u << 16 | 8u << 24);
    TinyStage::SetCell(10, 10, 2, 2);
    ProbePoint s{165 << 16, 170 << 16, 120, 0};
    GripFloor(p, s, 170);
    EXPECT_EQ(s.Collided, 1);
    EXPECT_EQ(s.YPos, 172);
    EXPECT_EQ(s.Angle, 120);
}

TEST(SensorTests, SolidityDecidesWhichTestsCount) {
    // Solidity 1: floor for all tests, wall and roof for the ground tests only.
    // Solidity 2: never a floor, a wall and roof for all. 3: nothing.
    struct Case {
        int solidity;
        bool floor, groundWall, airWall, groundRoof, airRoof;
    } cases[] = {
        {0, true, true, true, true, true},
        {1, true, true, false, true, false},
        {2, false, true, true, true, true},
        {3, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        TinyStage stage;
        stage.PaintBlock(320, 320, 336, 336, c.solidity);
        PlayerRecord p = StartPlayer(0, 0);
        ProbePoint floor{328 << 16, 322 << 16, 0, 0};
        GripFloor(p, floor, 322);
        EXPECT_EQ(floor.Collided != 0, c.floor) << c.solidity;
        ProbePoint gw{322 << 16, 328 << 16, 192, 0};
        GripRightWall(p, gw, 322);
        EXPECT_EQ(gw.Collided != 0, c.groundWall) << c.solidity;
        ProbePoint aw{322 << 16, 328 << 16, 0, 0};
        HitRightWall(p, aw);
        EXPECT_EQ(aw.Collided != 0, c.airWall) << c.solidity;
        ProbePoint gr{328 << 16, 333 << 16, 128, 0};
        GripRoof(p, gr, 333);
        EXPECT_EQ(gr.Collided != 0, c.groundRoof) << c.solidity;
        ProbePoint ar{328 << 16, 333 << 16, 0, 0};
        HitRoof(p, ar);
        EXPECT_EQ(ar.Collided != 0, c.airRoof) << c.solidity;
    }
}

TEST(SensorTests, ProbesOutsideTheMapFindNothing) {
    TinyStage stage;
    // Fill the whole 256 x 256-chunk map's cell 0 region and beyond with a
    // solid chunk: cells past the layer's size still exist up to 256 chunks.
    stage.PaintBlock(0, 0, 128, 128);
    for (int i = 0; i < 256 * 256; ++i) stage::MapLayers[0].ChunkMap[i] = 1;
    PlayerRecord p = StartPlayer(0, 0);
    const int edge = COLLISION_MAP_PIXELS;
    // Points whose three probes (16 apart along the test's axis) all lie
    // outside; the axis coordinate is the expected one passed to the test.
    const int floorPoints[][2] = {{-1, 50}, {50, -40}, {50, edge + 16}, {50, edge + 4000}};
    for (const auto& pt : floorPoints) {
        ProbePoint s{pt[0] * 65536, 0, 0, 0};
        GripFloor(p, s, pt[1]);
        EXPECT_EQ(s.Collided, 0) << pt[0] << "," << pt[1];
    }
    const int wallPoints[][2] = {{-40, 50}, {edge + 16, 50}, {edge + 4000, 50}, {50, -1}};
    for (const auto& pt : wallPoints) {
        ProbePoint w{0, pt[1] * 65536, 192, 0};
        GripRightWall(p, w, pt[0]);
        EXPECT_EQ(w.Collided, 0) << pt[0] << "," << pt[1];
    }
    // The last pixel inside the map still collides.
    ProbePoint inside{(edge - 1) << 16, 50 << 16, 0, 0};
    GripFloor(p, inside, 50);
    EXPECT_EQ(inside.Collided, 1);
}

TEST(GroundPass, PushingAgainstAWallCountsOneTwoTwo) {
    TinyStage stage;
    stage.Floor(0, 2048, 200);
    stage.PaintBlock(300, 100, 400, 200);
    PlayerRecord p = Standing(276, 200, 0x40000);
    p.Right = 1;
    std::vector<int> pushing;
    for (int frame = 0; frame < 8; ++frame) {
        DefaultGroundMovement(p);
        DefaultGravityFalse(p);
        MovePlayerOnGround(p, StandardHitbox());
        if (p.Pushing || !pushing.empty()) pushing.push_back(p.Pushing);
    }
    ASSERT_GE(pushing.size(), 3u);
    EXPECT_EQ(pushing[0], 1);
    EXPECT_EQ(pushing[1], 2);
    EXPECT_EQ(pushing[2], 2);
    EXPECT_EQ(p.Speed, 0);
    EXPECT_EQ(p.XPos, (300 - 10) << 16); // right edge on the wall's first column
    EXPECT_EQ(p.YPos, 180 << 16);
    p.Right = 0;
    DefaultGroundMovement(p);
    DefaultGravityFalse(p);
    MovePlayerOnGround(p, StandardHitbox());
    EXPECT_EQ(p.Pushing, 0);
}

TEST(GroundPass, TooSlowOnARightWallFallsOff) {
    struct Case {
        int32_t speed;
        bool falls;
    } cases[] = {{0x18000, true}, {0x1FFFF, true}, {0x20000, false}, {0, true}};
    for (const Case& c : cases) {
        TinyStage stage;
        stage.PaintBlock(300, 0, 400, 1024);
        PlayerRecord p = StartPlayer(280, 500); // box 2: feet 20 to the right
        p.Gravity = 0;
        p.CollisionMode = 1;
        p.Angle = 192;
        p.Speed = c.speed;
        p.XVelocity = 0x1234;
        MovePlayerOnGround(p, StandardHitbox());
        EXPECT_EQ(p.Gravity, c.falls ? 1 : 0) << c.speed;
        EXPECT_EQ(p.CollisionMode, c.falls ? 0 : 1) << c.speed;
        EXPECT_EQ(p.Angle, c.falls ? 0 : 192) << c.speed;
        if (c.falls) {
            EXPECT_EQ(p.Speed, 0x1234);
        }
        EXPECT_EQ(p.XPos, 280 << 16);
    }
}

TEST(GroundPass, LeavingAWallTakesVelocityFromTheOldSpeed) {
    TinyStage stage; // nothing to hold on to
    PlayerRecord p = StartPlayer(280, 500);
    p.Gravity = 0;
    p.CollisionMode = 1;
    p.Angle = 224; // 45 degrees up and to the right
    p.Speed = 0x40000;
    MovePlayerOnGround(p, StandardHitbox());
    const int32_t c = engine::CosTable256[224], s = engine::SinTable256[224];
    EXPECT_EQ(p.Gravity, 1);
    EXPECT_EQ(p.CollisionMode, 0);
    EXPECT_EQ(p.Angle, 0);
    EXPECT_EQ(p.XVelocity, (c * 0x40000) >> 8);
    EXPECT_EQ(p.Speed, p.XVelocity);
    EXPECT_EQ(p.YVelocity, (s * 0x40000) >> 8); // the speed along the wall, not XVelocity
}

TEST(GroundPass, RunsAroundALoopThroughAllFourModes) {
    TinyStage stage;
    const double cx = 1024, cy = 500, radius = 160;
    stage.Paint(
        800, 280, 1248, 720,
        [&](int x, int y) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            return d >= radius && d <= radius + 40;
        },
        [&](int x, int y) {
            // Travel direction inside the loop, counter-clockwise on screen.
            const double phi = std::atan2(y - cy, x - cx) * 180 / M_PI;
            return int(std::lround((phi - 90) * 256 / 360)) & 255;
        });
    PlayerRecord p = Standing(1024, 660, 0xC0000);
    std::vector<int> modes{0};
    bool passedTop = false;
    for (int frame = 0; frame < 120; ++frame) {
        MovePlayerOnGround(p, StandardHitbox());
        ASSERT_EQ(p.Gravity, 0) << "fell at frame " << frame << " mode " << int(p.CollisionMode);
        if (p.CollisionMode != modes.back()) modes.push_back(p.CollisionMode);
        if (p.CollisionMode == 2) passedTop = true;
        // Back at the bottom after one turn.
        if (passedTop && p.CollisionMode == 0 && Px(p.XPos) >= 1024) break;
    }
    EXPECT_EQ(modes, (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_NEAR(Px(p.YPos), 640, 2);
    EXPECT_LT(Px(p.XPos), 1024 + 16);
}

TEST(AirPass, LandingChoosesTheModeFromTheFloorAngle) {
    struct Case {
        int angle, mode;
    } cases[] = {{0, 0}, {200, 1}, {60, 3}, {160, 0}, {224, 0}};
    for (const Case& c : cases) {
        TinyStage stage;
        bool block[16][16];
        for (auto& row : block)
            for (bool& b : row) b = true;
        TinyStage::DefineTile(1, block, TinyStage::SameAngle(c.angle));
        for (int tx = 0; tx < 60; ++tx) TinyStage::SetCell(tx, 13, 1); // top at 208
        PlayerRecord p = StartPlayer(400, 185);
        p.Gravity = 1;
        p.YVelocity = 0x40000;
        MovePlayerInAir(p, StandardHitbox());
        EXPECT_EQ(p.Gravity, 0) << c.angle;
        EXPECT_EQ(p.YPos, (208 - 20) << 16) << c.angle;
        EXPECT_EQ(p.CollisionMode, c.mode) << c.angle;
        EXPECT_EQ(p.Angle, c.angle) << c.angle;
        EXPECT_EQ(p.Rotation, c.angle) << c.angle;
        EXPECT_EQ(p.Speed, (engine::SinTable256[c.angle] * 0x40000) >> 8) << c.angle;
        EXPECT_EQ(p.YVelocity, 0);
    }
}

TEST(AirPass, WallsStopTheSidesAndRoofStopsTheRise) {
    TinyStage stage;
    stage.PaintBlock(500, 0, 600, 1024); // wall with its left side at 500
    stage.PaintBlock(0, 0, 2048, 101);   // roof, last solid row 100
    // Moving right into the wall.
    PlayerRecord p = StartPlayer(485, 400);
    p.Gravity = 1;
    p.XVelocity = p.Speed = 0x80000;
    MovePlayerInAir(p, StandardHitbox());
    EXPECT_EQ(p.XPos, (500 - 10) << 16);
    EXPECT_EQ(p.XVelocity, 0);
    EXPECT_EQ(p.Speed, 0);
    EXPECT_EQ(p.YPos, 400 << 16);

    // Rising into the roof.
    p = StartPlayer(300, 125);
    p.Gravity = 1;
    p.YVelocity = -0x80000;
    p.XVelocity = 0x10000;
    MovePlayerInAir(p, StandardHitbox());
    EXPECT_EQ(p.YVelocity, 0);
    EXPECT_EQ(p.YPos, (100 + 20 + 1) << 16);
    EXPECT_EQ(p.Gravity, 1);

    // Free flight moves by the velocities.
    p = StartPlayer(300, 400);
    p.Gravity = 1;
    p.XVelocity = -0x18000;
    p.YVelocity = 0x8000;
    MovePlayerInAir(p, StandardHitbox());
    EXPECT_EQ(p.XPos, (300 << 16) - 0x18000);
    EXPECT_EQ(p.YPos, (400 << 16) + 0x8000);
}

TEST(AirPass, AirWallsIgnoreSolidityOneTheFloorDoesNot) {
    TinyStage stage;
    stage.PaintBlock(500, 0, 600, 1024, 1);
    PlayerRecord p = StartPlayer(485, 400);
    p.Gravity = 1;
    p.XVelocity = 0x80000;
    MovePlayerInAir(p, StandardHitbox());
    EXPECT_EQ(p.XPos, 493 << 16); // passed into the tile

    p = StartPlayer(800, 470);
    p.Gravity = 1;
    p.YVelocity = 0xC0000;
    stage.PaintBlock(0, 500, 2048, 600, 1);
    MovePlayerInAir(p, StandardHitbox());
    EXPECT_EQ(p.Gravity, 0);
    EXPECT_EQ(p.YPos, 480 << 16);
}

TEST(ScriptValues, ExtremeSpeedsAndAnglesStayBoundedAndWrap) {
    TinyStage stage;
    stage.Floor(0, 2048, 200);
    // A velocity of 32767 pixels a frame: the air pass steps it pixel by pixel
    // across and out of the map, and the position wraps like a 32-bit value.
    PlayerRecord p = StartPlayer(100, 100);
    p.Gravity = 1;
    p.XVelocity = INT32_MAX;
    p.YVelocity = INT32_MIN;
    MovePlayerInAir(p, StandardHitbox());
    EXPECT_EQ(uint32_t(p.XPos), uint32_t(100 << 16) + uint32_t(INT32_MAX));
    EXPECT_EQ(uint32_t(p.YPos), uint32_t(100 << 16) + uint32_t(INT32_MIN));

    // The most negative ground speed and an angle far outside 0..255.
    PlayerRecord g = Standing(300, 200, INT32_MIN);
    g.Angle = -1000;
    MovePlayerOnGround(g, StandardHitbox());
    EXPECT_TRUE(g.Gravity == 0 || g.Gravity == 1);
    EXPECT_LE(g.CollisionMode, 3);

    // A collision mode scripts made up leaves the player alone.
    PlayerRecord m = Standing(300, 200, 0x40000);
    m.CollisionMode = 9;
    MovePlayerOnGround(m, StandardHitbox());
    EXPECT_EQ(m.XPos, 300 << 16);
    EXPECT_EQ(m.CollisionMode, 9);
}

TEST(GroundPass, TilesWithoutLoadedMasksHaveNoSurface) {
    // A stage whose folder has no CollisionMasks.bin: the chunks name solid
    // tiles, but with the masks as the engine starts (no surface) the player
    // on the ground finds nothing and drops.
    TinyStage stage;
    stage.Floor(0, 2048, 200);
    stage::ClearCollisionMasks();
    PlayerRecord p = Standing(300, 200, 0x40000);
    MovePlayerOnGround(p, StandardHitbox());
    EXPECT_EQ(p.Gravity, 1);
    EXPECT_EQ(p.Flailing[0] + p.Flailing[1] + p.Flailing[2], 0);
}
