// The animation step and the hitboxes read from the player's animation set.
#include "stage_fixture.h"

#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/display.h"
#include "subsystems/graphics/sprites.h"
#include "subsystems/graphics/surfaces.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

using namespace koral;
using namespace koral::player;
using namespace koral::test;

namespace {

// Animation set 0: animation a gets `frames` frames from frame list entry
// 8 * a, each naming hitbox `box`.
void SetAnimation(int a, int frames, int speed, int loop, int box = 0) {
    // A reference into the global set 0, so the writes below change the table that
    // StepPlayerAnimation and GetPlayerHitbox read.
    graphics::AnimationEntry& e = graphics::PlayerAnimations[0].Animations[a];
    e.FrameCount = uint8_t(frames);
    e.Speed = uint8_t(speed);
    e.LoopFrame = uint8_t(loop);
    // Each animation owns eight entries of the shared frame list, so animation 3 starts at entry
    // 24. More than eight frames would spill into the next animation's entries.
    e.Frames = 8 * a;
    for (int f = 0; f < frames; ++f) graphics::AnimationFrameList[8 * a + f].BoxNo = uint8_t(box);
}

// A hitbox holds several boxes stored by side, and k picks the same position in all four arrays.
// Sides are signed bytes, so offsets must stay within -128 to 127 pixels of the player's centre.
void SetBox(int hitbox, int k, HitboxBox b) {
    graphics::ContactBox& c = graphics::ContactBoxes[hitbox];
    c.Left[k] = int8_t(b.Left), c.Top[k] = int8_t(b.Top);
    c.Right[k] = int8_t(b.Right), c.Bottom[k] = int8_t(b.Bottom);
}

// The animation tables are globals shared by the tests, so they are reset on both sides of each
// test: before, to start from known contents, and after, to leave nothing behind.
struct AnimationTest : ::testing::Test {
    void SetUp() override {
        engine::BuildTrigTables();
        graphics::ResetAnimations();
    }
    void TearDown() override { graphics::ResetAnimations(); }
};

} // namespace

// Speed is added to a timer on each step. Two steps of 120 make one frame, and one step of 240 is
// enough by itself. Running off frame 3 goes back to LoopFrame 1, not to 0, which is why the
// expected list reads 3, 3, 1, 1.
TEST_F(AnimationTest, FrameAdvancesAtMostOncePerStepAndLoops) {
    SetAnimation(3, 4, 120, 1);
    PlayerRecord p = StartPlayer(0, 0);
    p.Gravity = 1;
    // Both fields must match, or the first step would treat this as a change of animation and
    // restart frame and timer.
    p.Animation = p.PreviousAnimation = 3;
    const int expected[] = {0, 1, 1, 2, 2, 3, 3, 1, 1, 2};
    for (int step = 0; step < 10; ++step) {
        StepPlayerAnimation(p);
        EXPECT_EQ(p.Frame, expected[step]) << step;
    }
    // Speed 255 still advances one frame per step.
    SetAnimation(3, 4, 255, 0);
    p.Frame = 0;
    p.AnimationTimer = 0;
    for (int step = 1; step <= 3; ++step) {
        StepPlayerAnimation(p);
        EXPECT_EQ(p.Frame, step);
    }
    // The player's own speed, when set, replaces the animation's.
    SetAnimation(3, 4, 0, 0);
    p.Frame = 0;
    p.AnimationTimer = 0;
    p.AnimationSpeed = 240;
    StepPlayerAnimation(p);
    EXPECT_EQ(p.Frame, 1);
}

// On the ground the step writes speeds derived from the player's into the shared animation table
// itself, so the test reads the table and not the record. Entry 10 is rewritten while 5 is
// current, but 6 has to wait until it is the current one.
TEST_F(AnimationTest, GroundSpeedRewritesTheMovingAnimations) {
    for (int a : {5, 6, 8, 10}) SetAnimation(a, 4, 77, 0);
    PlayerRecord p = StartPlayer(0, 0);
    p.Gravity = 0;
    p.WalkingSpeed = 255;
    p.RunningSpeed = 255;
    p.JumpingSpeed = 255;
    p.Speed = -0x60000; // |v| * 255 / 6 >> 16 = 255
    p.Animation = p.PreviousAnimation = 5;
    StepPlayerAnimation(p);
    const auto& set = graphics::PlayerAnimations[0].Animations;
    // 275 wraps to 19, while entry 10 below stops at 240.
    EXPECT_EQ(set[5].Speed, (255 + 20) & 255); // kept to 8 bits, no cap
    EXPECT_EQ(set[10].Speed, 240);             // 255 + 48 capped
    EXPECT_EQ(set[6].Speed, 77);               // not the current animation
    p.Animation = p.PreviousAnimation = 6;
    StepPlayerAnimation(p);
    EXPECT_EQ(set[6].Speed, 240);
    // In the air nothing is rewritten.
    p.Gravity = 1;
    // With Speed 0 a rewrite would pull entry 10 down from 240, so its unchanged value shows that
    // none took place.
    p.Speed = 0;
    p.Animation = p.PreviousAnimation = 8;
    StepPlayerAnimation(p);
    EXPECT_EQ(set[8].Speed, 77);
    EXPECT_EQ(set[10].Speed, 240);
}

// Y grows downwards. Hitbox 0 reaches 20 below the centre and hitbox 1 reaches 14, so entering
// animation 10 lowers the centre by 6: the feet stay at 100 + 20 = 106 + 14 = 120. Both animations
// name hitbox 0 in their frames, so the shift does not come from the frames' box numbers.
TEST_F(AnimationTest, JumpAnimationKeepsTheFeetInPlace) {
    SetBox(0, 0, {-10, -20, 10, 20});
    SetBox(1, 0, {-8, -14, 8, 14});
    SetAnimation(0, 2, 10, 0);
    SetAnimation(10, 2, 10, 0);
    PlayerRecord p = StartPlayer(100, 100);
    p.Frame = 1;
    p.AnimationTimer = 100;
    p.Animation = 10;
    StepPlayerAnimation(p);
    EXPECT_EQ(p.YPos, 106 << 16);
    EXPECT_EQ(p.Frame, 0);
    // The step that meets the change leaves the timer at 0; the new animation's speed starts
    // counting with the next step.
    EXPECT_EQ(p.AnimationTimer, 0);
    EXPECT_EQ(p.PreviousAnimation, 10);
    p.Animation = 0;
    // Leaving animation 10 takes the 6 pixels back. PreviousAnimation is brought up to date in the
    // same call, so a second call finds no change and cannot shift the player twice.
    EXPECT_TRUE(ApplyAnimationChange(p));
    EXPECT_EQ(p.YPos, 100 << 16);
    EXPECT_FALSE(ApplyAnimationChange(p)); // applied once, whoever meets it first
}

TEST_F(AnimationTest, HitboxComesFromTheCurrentFrameAndMissingPartsGiveZeroBoxes) {
    SetBox(7, 0, {-9, -19, 9, 19});
    SetBox(7, 3, {-1, -2, 3, 4});
    SetAnimation(2, 3, 10, 0, 7);
    graphics::AnimationFrameList[8 * 2 + 2].BoxNo = 40; // beyond the 32 hitboxes
    PlayerRecord p = StartPlayer(0, 0);
    p.Animation = 2;
    p.Frame = 1;
    Hitbox h = GetPlayerHitbox(p);
    EXPECT_EQ(h.Boxes[0].Bottom, 19);
    EXPECT_EQ(h.Boxes[3].Right, 3);
    auto zero = [](const Hitbox& b) {
        for (const HitboxBox& x : b.Boxes)
            if (x.Left || x.Top || x.Right || x.Bottom) return false;
        return true;
    };
    struct Case {
        uint8_t type, animation, frame;
    } missing[] = {
        {0, 2, 2},  // hitbox 40
        {0, 2, 3},  // past the frames
        {0, 70, 0}, // animation beyond 64
        {1, 2, 1},  // set 1 holds no animations
        {5, 2, 1},  // no set 5
    };
    // The lookup runs from type to set, animation, frame and hitbox number. Each row breaks one
    // link of that chain, and the result must be zero boxes instead of a read past a table.
    for (const Case& c : missing) {
        p.Type = c.type, p.Animation = c.animation, p.Frame = c.frame;
        EXPECT_TRUE(zero(GetPlayerHitbox(p))) << int(c.type) << " " << int(c.animation);
    }
}

TEST_F(AnimationTest, TilePassUsesTheAnimationHitbox) {
    TinyStage stage;
    stage.Floor(0, 2048, 200);
    // Box 0 of hitbox 0 reaches 12 below the centre: the player lands with its centre at 188.
    SetBox(0, 0, {-6, -12, 6, 12});
    SetAnimation(4, 1, 0, 0, 0);
    PlayerRecord p = StartPlayer(300, 180);
    p.Animation = p.PreviousAnimation = 4;
    p.Gravity = 1;
    // Nine pixels of fall carry the feet from 192 to 201, one below the floor at 200. A centre of
    // 188 proves the animation's 12 was used, since the standard hitbox reaches 20 down and would
    // give 180.
    p.YVelocity = 0x90000;
    MovePlayerInAir(p);
    EXPECT_EQ(p.Gravity, 0);
    EXPECT_EQ(p.YPos, 188 << 16);
}

TEST_F(AnimationTest, SpriteIsDrawnOnlyForAFrameThatExists) {
    graphics::ResetSurfaces();
    graphics::ImageSurface& sheet = graphics::ImageSurfaces[16];
    std::snprintf(sheet.FileName, sizeof sheet.FileName, "%s", "Data/Sprites/Test.gif");
    sheet.Width = sheet.Height = 16;
    sheet.PixelOffset = 0;
    std::memset(graphics::ImagePool, 5, 256);
    SetAnimation(6, 1, 0, 0);
    graphics::SpriteFrame& f = graphics::AnimationFrameList[8 * 6];
    // The origin is added to the screen position, so a sprite at 100 covers 92 to 107: pixel 100
    // gets colour 5 and pixel 120 stays 0.
    f.SheetNo = 16, f.Width = 16, f.Height = 16, f.OriginX = -8, f.OriginY = -8;
    std::memset(graphics::FrameBuffer, 0, sizeof graphics::FrameBuffer);

    PlayerRecord p = StartPlayer(0, 0);
    p.Animation = p.PreviousAnimation = 6;
    p.ScreenXPos = 100, p.ScreenYPos = 100;
    EXPECT_TRUE(DrawPlayerSprite(p, 0));
    EXPECT_EQ(graphics::FrameBuffer[100 * engine::ScreenWidth + 100], 5);
    EXPECT_EQ(graphics::FrameBuffer[100 * engine::ScreenWidth + 120], 0);

    p.Frame = 1; // past the animation's frames
    EXPECT_FALSE(DrawPlayerSprite(p, 0));
    // Each condition is put right again before the next is broken, so every refusal has a single
    // cause.
    p.Frame = 0;
    p.Visible = 0;
    EXPECT_FALSE(DrawPlayerSprite(p, 0));
    p.Visible = 1;
    p.Type = 3; // no such animation set
    EXPECT_FALSE(DrawPlayerSprite(p, 0));
    // TearDown resets just the animations, so the sheet has to be cleared here.
    graphics::ResetSurfaces();
}
