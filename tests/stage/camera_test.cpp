// The camera: follow window, look-ahead lead, vertical shift, eased limits,
// and the stage timer.
#include "ground/engine.h"
#include "subsystems/stage/stage.h"

#include <gtest/gtest.h>

#include <vector>

namespace koral::stage {
namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::ScreenWidth = 320;
        engine::ScreenMidX = 160;
        Stage = {};
        Stage.XBoundary1 = Stage.NewXBoundary1 = 0;
        Stage.XBoundary2 = Stage.NewXBoundary2 = 8192;
        Stage.YBoundary1 = Stage.NewYBoundary1 = 0;
        Stage.YBoundary2 = Stage.NewYBoundary2 = 8192;
        Stage.CameraEnabled = 1;
        CameraLead = 0;
        CameraYShift = 0;
        SetXScrollOffset(0);
        SetYScrollOffset(0);
        target = {};
    }

    void Place(int32_t x, int32_t y) {
        target.XPos = x * 65536;
        target.YPos = y * 65536;
    }

    CameraTarget target;
};

TEST_F(CameraTest, FollowWindowDriftsEightPixelsThenCatchesUpSixteenAFrame) {
    struct Case {
        int32_t x;
        std::vector<int32_t> lefts; // window left after each frame
    };
    const Case cases[] = {
        {168, {0, 0}},   // inside the drift zone
        {169, {1, 1}},   // one past it: the window follows
        {200, {16, 32}}, // d = 40: 16 a frame, then the drift rule
        {400, {16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 232}},
    };
    for (const Case& c : cases) {
        SetUp();
        Place(c.x, 104);
        for (size_t f = 0; f < c.lefts.size(); ++f) {
            CameraFollow(&target);
            EXPECT_EQ(ScrollWindowLeft, c.lefts[f]) << "x " << c.x << " frame " << f;
            EXPECT_EQ(ScrollWindowRight, ScrollWindowLeft + 320);
        }
    }
}

TEST_F(CameraTest, HorizontalPlacementStopsAtTheLimits) {
    Stage.XBoundary2 = Stage.NewXBoundary2 = 1000;
    SetXScrollOffset(680);
    Place(990, 104);
    CameraFollow(&target);
    EXPECT_EQ(ScrollWindowRight, 1000);
    EXPECT_EQ(XScrollOffset, 680);
    EXPECT_EQ(target.ScreenXPos, 990 - 680);

    SetUp();
    Place(20, 104);
    CameraFollow(&target);
    EXPECT_EQ(XScrollOffset, 0);
    EXPECT_EQ(target.ScreenXPos, 20);
}

TEST_F(CameraTest, VerticalShiftRunsDownBySixAndSettles) {
    struct Case {
        int32_t screenY; // last frame's line, giving the recomputed shift
        std::vector<int32_t> shifts;
    };
    const Case cases[] = {
        {72, {26, 20, 14, 8, 2, 2, 2}},
        {80, {18, 12, 6, 0, 0}},
        {136, {-26, -20, -14, -8, -2, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        SetUp();
        Place(160, 1000);
        SetYScrollOffset(1000 - 104);
        CameraYShift = 32;
        target.ScreenYPos = c.screenY;
        for (size_t f = 0; f < c.shifts.size(); ++f) {
            CameraFollow(&target);
            EXPECT_EQ(CameraYShift, c.shifts[f]) << "from line " << c.screenY << " frame " << f;
        }
        // A resting player is drawn at line 104 - LookPos - shift.
        EXPECT_EQ(target.ScreenYPos, 104 - c.shifts.back());
    }
}

TEST_F(CameraTest, NeverTrackingPlayerStaysOnTheFollowLine) {
    target.LookPos = -20;
    Place(160, 1000);
    SetYScrollOffset(1000 - 20 - 104);
    for (int f = 0; f < 3; ++f) CameraFollow(&target);
    EXPECT_EQ(CameraYShift, 0);
    EXPECT_EQ(target.ScreenYPos, 104 + 20);
}

TEST_F(CameraTest, TrackingWindowKeepsThePlayerBetweenLines72And136) {
    target.TrackScroll = 1;
    Place(160, 1000);
    SetYScrollOffset(1000 - 104);
    Place(160, 1000 + 40); // 40 down: past line 136, dy = 40 < 32 + 17
    CameraFollow(&target);
    EXPECT_EQ(CameraYShift, 32);
    EXPECT_EQ(ScrollWindowTop, 1040 - 136);
    Place(160, 1040 - 70); // up past line 72
    CameraFollow(&target);
    EXPECT_EQ(ScrollWindowTop, 970 - 72);
}

TEST_F(CameraTest, LookAheadLeadGrowsWithSpeedAndRelaxes) {
    Place(4000, 1000);
    SetYScrollOffset(1000 - 104);
    target.Gravity = 0;
    target.Speed = 0x60000; // fast, facing right: the lead grows to the left
    for (int f = 0; f < 40; ++f) CameraLookAhead(&target);
    EXPECT_EQ(CameraLead, -64);
    EXPECT_EQ(XScrollOffset, 4000 - 160 + 64);
    EXPECT_EQ(target.ScreenXPos, 160 - 64);

    target.Gravity = 1; // in the air the lead keeps its value
    target.Speed = 0;
    CameraLookAhead(&target);
    EXPECT_EQ(CameraLead, -64);

    target.Gravity = 0; // slow on the ground: 2 a frame back to 0
    for (int f = 0; f < 3; ++f) CameraLookAhead(&target);
    EXPECT_EQ(CameraLead, -58);

    CameraLead = 0;
    target.Direction = 1; // facing left, rolling animation at any speed
    target.Animation = 9;
    for (int f = 0; f < 5; ++f) CameraLookAhead(&target);
    EXPECT_EQ(CameraLead, 10);
    EXPECT_EQ(ScrollWindowLeft, XScrollOffset);
}

TEST_F(CameraTest, StillCameraPlacesFromTheCurrentWindows) {
    Stage.CameraEnabled = 0;
    SetXScrollOffset(100);
    SetYScrollOffset(50);
    Place(120, 60);
    MoveCamera(&target);
    EXPECT_EQ(XScrollOffset, 100);
    EXPECT_EQ(YScrollOffset, 50);
    EXPECT_EQ(target.ScreenXPos, 20);
    EXPECT_EQ(target.ScreenYPos, 10);

    Stage.CameraEnabled = 1; // an unknown style moves nothing
    Stage.CameraStyle = 7;
    Place(3000, 3000);
    MoveCamera(&target);
    EXPECT_EQ(XScrollOffset, 100);
    EXPECT_EQ(target.ScreenXPos, 20);
}

TEST_F(CameraTest, LoweredRightLimitWaitsAtTheWindowEdge) {
    Stage.XBoundary2 = 1000;
    Stage.NewXBoundary2 = 900;
    XScrollOffset = 680; // touching the current limit
    EaseStageBoundaries(0);
    EXPECT_EQ(Stage.XBoundary2, 1000);
    XScrollOffset = 679; // left of the limit: jump to the target
    EaseStageBoundaries(0);
    EXPECT_EQ(Stage.XBoundary2, 900);
}

TEST_F(CameraTest, LoweredTopLimitFollowsTheCameraUntilItPassesTheTarget) {
    Stage.NewYBoundary1 = 500;
    const int32_t offsets[] = {100, 300, 600};
    const int32_t limits[] = {100, 300, 500};
    for (int i = 0; i < 3; ++i) {
        YScrollOffset = offsets[i];
        EaseStageBoundaries(0);
        EXPECT_EQ(Stage.YBoundary1, limits[i]);
    }
}

TEST_F(CameraTest, WideningLimitsStepByOneAndTheRunningSpeed) {
    Stage.XBoundary2 = 1000;
    Stage.NewXBoundary2 = 1010;
    XScrollOffset = 680;
    EaseStageBoundaries(5 * 65536); // +1, then +5
    EXPECT_EQ(Stage.XBoundary2, 1006);
    XScrollOffset = 686;
    EaseStageBoundaries(5 * 65536); // capped at the target
    EXPECT_EQ(Stage.XBoundary2, 1010);

    Stage.XBoundary1 = 100;
    Stage.NewXBoundary1 = 50;
    XScrollOffset = 100;
    EaseStageBoundaries(-3 * 65536); // -1, then -3
    EXPECT_EQ(Stage.XBoundary1, 96);

    Stage.YBoundary2 = 1000;
    Stage.NewYBoundary2 = 1200;
    YScrollOffset = 760; // screen bottom on the limit: one line a frame
    EaseStageBoundaries(0);
    EXPECT_EQ(Stage.YBoundary2, 1001);
    YScrollOffset = 700; // away from it: straight to the target
    EaseStageBoundaries(0);
    EXPECT_EQ(Stage.YBoundary2, 1200);
}

TEST(StageTimer, CountsHundredthsSecondsAndMinutes) {
    engine::Engine.RefreshRate = 60;
    Stage = {};
    TimerFrames = 0;
    Stage.TimeEnabled = 1;
    for (int f = 0; f < 61; ++f) StepStageTimer();
    EXPECT_EQ(Stage.Seconds, 1);
    EXPECT_EQ(Stage.MilliSeconds, 1);
    for (int f = 0; f < 58; ++f) StepStageTimer();
    EXPECT_EQ(Stage.MilliSeconds, 98);

    Stage.Minutes = 59; // wraps from 59:59 to 0:00
    Stage.Seconds = 59;
    TimerFrames = 59;
    StepStageTimer();
    EXPECT_EQ(Stage.Minutes, 0);
    EXPECT_EQ(Stage.Seconds, 0);
    EXPECT_EQ(Stage.MilliSeconds, 0);

    Stage.TimeEnabled = 0; // stopped
    StepStageTimer();
    EXPECT_EQ(TimerFrames, 0);

    Stage.TimeEnabled = 1; // no refresh rate: the timer stands still
    engine::Engine.RefreshRate = 0;
    StepStageTimer();
    EXPECT_EQ(TimerFrames, 0);
    EXPECT_EQ(Stage.Seconds, 0);
    engine::Engine.RefreshRate = 60;
}

} // namespace
} // namespace koral::stage
