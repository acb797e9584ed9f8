/*
 * Runs the player's default movement steps one call at a time on hand-built records, with no stage
 * or collision involved. A test takes the constants from StartRecord, sets the few fields that
 * matter, calls one step and reads the result back from the same record. Speeds are fixed point
 * with 0x10000 to the pixel, and angles have 256 units to the turn. Two things live outside the
 * record: the input history, cleared before use, and the sine and cosine tables, which must be
 * built before any step on a slope.
 */
#include "ground/engine.h"
#include "subsystems/player/player.h"

#include <gtest/gtest.h>

using namespace koral::player;

namespace {

// Value initialisation zeroes every other field, so a record starts at rest, at angle 0, with no
// input held and all counters at 0.
PlayerRecord StartRecord() {
    PlayerRecord p{};
    p.TopSpeed = 0x60000;
    p.Acceleration = 0xC00;
    p.Deceleration = 0xC00;
    p.AirAcceleration = 0x1800;
    p.AirDeceleration = 0x600;
    p.GravityStrength = 0x3800;
    p.JumpStrength = 0x68000;
    p.RollingDeceleration = 0x2000;
    return p;
}

} // namespace

// The limit is compared before acceleration is added, so -0x5FC00 still gains 0xC00 and ends at
// -0x60800, past the top speed of 0x60000. Friction would take 0x800 to -0x400 and is stopped at
// 0.
TEST(GroundMovement, ReversalAndAccelerationCases) {
    struct Case {
        int32_t speed;
        bool left, right;
        int32_t expectSpeed;
        uint8_t expectSkid;
    } cases[] = {
        {0x50000, true, false, 0x48000, 16},   // reversal at speed skids
        {0x4000, true, false, -0x8000, 0},     // slow reversal snaps to -0x8000
        {-0x5FC00, true, false, -0x60800, 0},  // limit only stops once passed
        {-0x60800, true, false, -0x60800, 0},  // passed: no more acceleration
        {-0x50000, false, true, -0x48000, 16}, // mirrored
        {0x800, false, false, 0, 0},           // friction stops at 0, never crosses
        {-0x800, false, false, 0, 0},
    };
    // A fresh record per case keeps the skid counter of one row out of the next.
    for (const Case& c : cases) {
        PlayerRecord p = StartRecord();
        p.Speed = c.speed;
        p.Left = c.left;
        p.Right = c.right;
        DefaultGroundMovement(p);
        EXPECT_EQ(p.Speed, c.expectSpeed) << std::hex << c.speed;
        EXPECT_EQ(p.Skidding, c.expectSkid) << std::hex << c.speed;
    }
}

// Rising at 2 pixels a frame, the speed loses a 32nd, 0x2000. Rising at 5 it loses none, so the
// second result shows the air acceleration alone, which is also what steering against the motion
// uses.
TEST(AirMovement, DragOnlyWhileRisingSlowly) {
    PlayerRecord p = StartRecord();
    p.Speed = 0x40000;
    p.YVelocity = -0x20000;
    DefaultAirMovement(p);
    EXPECT_EQ(p.Speed, 0x40000 - (0x40000 >> 5));
    p.YVelocity = -0x50000;
    p.Speed = 0x40000;
    p.Left = 1;
    DefaultAirMovement(p);
    EXPECT_EQ(p.Speed, 0x40000 - 0x1800);
    EXPECT_EQ(p.Direction, 1);
}

// The friction matches AirDeceleration, 0x600, and not RollingDeceleration. Moving right is capped
// at 24 pixels, while the same speed to the left just loses friction. A speed of 0x400, below one
// step of friction, becomes 0 and ends the roll by clearing State.
TEST(RollingMovement, PositiveCapOnlyAndStopOnFlat) {
    PlayerRecord p = StartRecord();
    p.Speed = 0x17F000 + 0x600;
    p.Angle = 0;
    DefaultRollingMovement(p);
    EXPECT_EQ(p.Speed, 0x17F000);
    p.Speed = 0x200000;
    DefaultRollingMovement(p);
    EXPECT_EQ(p.Speed, 0x180000);
    p.Speed = -0x200000;
    DefaultRollingMovement(p);
    EXPECT_EQ(p.Speed, -0x200000 + 0x600);
    p.Speed = 0x400;
    p.State = 3;
    DefaultRollingMovement(p);
    EXPECT_EQ(p.Speed, 0);
    EXPECT_EQ(p.State, 0);
}

TEST(Gravity, JumpCutAndRotationReturn) {
    PlayerRecord p = StartRecord();
    // Without gravity, any change in YVelocity comes from the jump cut.
    p.GravityStrength = 0;
    p.YVelocity = -0x50000;
    p.Timer = 1;
    DefaultGravityTrue(p);
    EXPECT_EQ(p.YVelocity, -0x3C800);
    EXPECT_EQ(p.Timer, 0);
    // Already slower than the cut value, so the velocity is kept, but the timer is still used up.
    p.YVelocity = -0x30000;
    p.Timer = 1;
    DefaultGravityTrue(p);
    EXPECT_EQ(p.YVelocity, -0x30000);
    EXPECT_EQ(p.Timer, 0);

    // Rotation returns to 0 by 2 a call along the shorter way: 3 goes down and stops at 0, 254
    // goes up and wraps to 0, and 128 counts as the upper half.
    int rotations[][3] = {{3, 1, 0}, {254, 0, 0}, {128, 130, 132}};
    for (auto& r : rotations) {
        p.Rotation = r[0];
        DefaultGravityTrue(p);
        EXPECT_EQ(p.Rotation, r[1]);
        DefaultGravityTrue(p);
        EXPECT_EQ(p.Rotation, r[2]);
    }
}

TEST(Controls, BothDirectionsCancelAndReplayDelaysFifteenFrames) {
    InputHistory = {};
    PlayerRecord p0 = StartRecord(), p1 = StartRecord();
    p1.ControlMode = 1;
    bool down[BUTTON_COUNT] = {}, press[BUTTON_COUNT] = {};
    down[BUTTON_LEFT] = down[BUTTON_RIGHT] = true;
    ReadPlayerControls(p0, down, press);
    EXPECT_EQ(p0.Left, 0);
    EXPECT_EQ(p0.Right, 0);
    // Bit 0 is the newest frame; the cancelled directions are recorded as not held, so a replay
    // sees them cancelled too.
    EXPECT_EQ(InputHistory.Left & 1, 0);

    down[BUTTON_LEFT] = down[BUTTON_RIGHT] = false;
    int jumpFrame = -1;
    for (int frame = 0; frame < 20; ++frame) {
        press[BUTTON_A] = frame == 2;
        // The first player must be read before the second, because its call adds the frame to the
        // history. In the other order the replay would lag one frame more.
        ReadPlayerControls(p0, down, press);
        ReadPlayerControls(p1, down, press);
        if (p1.JumpPress) jumpFrame = frame;
    }
    EXPECT_EQ(jumpFrame, 2 + 15);
}

TEST(SlopeMovement, StandingOnASteepSlopeLosesGripForThirtyFrames) {
    koral::engine::BuildTrigTables();
    PlayerRecord p = StartRecord();
    p.Angle = 40;
    DefaultGroundMovement(p);
    // The call that loses grip sets the full count and does not use up any of it, so exactly 30
    // more calls are locked.
    EXPECT_EQ(p.FrictionLoss, 30);
    // The next 30 calls only add the slope, whatever is held.
    const int32_t slope = (koral::engine::SinTable256[40] * 0x2000) >> 8;
    p.Right = 1;
    for (int i = 0; i < 30; ++i) {
        const int32_t before = p.Speed;
        DefaultGroundMovement(p);
        ASSERT_EQ(p.Speed, before + slope) << i;
    }
    EXPECT_EQ(p.FrictionLoss, 0);
    // On a gentle slope nothing is lost.
    PlayerRecord q = StartRecord();
    q.Angle = 20;
    DefaultGroundMovement(q);
    EXPECT_EQ(q.FrictionLoss, 0);
}

// The jump strength is turned by the surface angle and added to the running velocity, and in the
// air Speed carries the horizontal part. Timer 1 marks a jump that DefaultGravityTrue may still
// cut short.
TEST(SlopeMovement, JumpIsPerpendicularToTheSurface) {
    koral::engine::BuildTrigTables();
    // Flat ground: straight up, speed kept.
    PlayerRecord p = StartRecord();
    p.Speed = 0x30000;
    DefaultJumpAction(p);
    EXPECT_EQ(p.YVelocity, -0x68000);
    EXPECT_EQ(p.Speed, 0x30000);
    EXPECT_EQ(p.XVelocity, 0x30000);
    EXPECT_EQ(p.Animation, 10);
    EXPECT_EQ(p.Gravity, 1);
    EXPECT_EQ(p.Timer, 1);
    // On a 45-degree slope rising to the right (angle 224: sine -181, cosine 181),
    // running right at 4 pixels: the jump pushes up and to the left.
    PlayerRecord s = StartRecord();
    s.Angle = 224;
    s.CollisionMode = 1;
    s.Speed = 0x40000;
    DefaultJumpAction(s);
    // 0x40000 - 0x68000 is -0x28000, which gives -0x280 after the shift, or about 1.8 pixels to
    // the left. Vertically both parts add up to 0xA8000, about 7.4 pixels upwards.
    EXPECT_EQ(s.Speed, -181 * 0x280); // (0x40000 * 181 - 0x68000 * 181) >> 8
    EXPECT_EQ(s.XVelocity, s.Speed);
    EXPECT_EQ(s.YVelocity, -181 * 0xA80); // (0x40000 * -181 - 0x68000 * 181) >> 8
    EXPECT_EQ(s.Angle, 0);
    EXPECT_EQ(s.CollisionMode, 0);
}

// Angles are masked to 8 bits before the lookup, so 300 reads entry 44. Unmasked, it would index
// past the 256 entries.
TEST(SlopeMovement, AnyAngleValueReadsTheTablesModulo256) {
    koral::engine::BuildTrigTables();
    PlayerRecord a = StartRecord(), b = StartRecord();
    a.Speed = b.Speed = 0x50000;
    a.Angle = 300; // as a script may write it
    b.Angle = 44;
    DefaultGravityFalse(a);
    DefaultGravityFalse(b);
    EXPECT_EQ(a.XVelocity, b.XVelocity);
    EXPECT_EQ(a.YVelocity, b.YVelocity);
    a.Angle = -212; // -212 & 255 = 44
    DefaultGravityFalse(a);
    EXPECT_EQ(a.YVelocity, b.YVelocity);
    // The same check for the ground step, with the speeds level again so that any difference can
    // come from the angle alone.
    a.Angle = 300;
    a.Speed = b.Speed = 0;
    a.Left = b.Left = 1;
    DefaultGroundMovement(a);
    DefaultGroundMovement(b);
    EXPECT_EQ(a.Speed, b.Speed);
}
