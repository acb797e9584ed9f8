// A player object run by the object processor with a compiled player script:
// it falls, lands on a floor, walks with the keys held and is stopped by a
// script object's solid box.
#include "stage_fixture.h"

#include "subsystems/graphics/animation.h"
#include "subsystems/input/input.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/script/objects.h"

#include <gtest/gtest.h>

#include <string>

using namespace koral;
using namespace koral::test;

namespace {

const char* const PlayerScript = "subPlayerMain\n"
                                 "if Player.Gravity == 1\n"
                                 "DefaultAirMovement()\n"
                                 "DefaultGravityTrue()\n"
                                 "else\n"
                                 "DefaultGroundMovement()\n"
                                 "DefaultGravityFalse()\n"
                                 "endif\n"
                                 "endsub\n";

// A wall 32 pixels wide and 64 high, solid for the player from every side.
const char* const WallScript = "subObjectMain\n"
                               "PlayerObjectCollision(C_BOX,-16,-32,16,32)\n"
                               "Object.Value0 = CheckResult\n"
                               "endsub\n"
                               "subObjectPlayerInteraction\n"
                               "PlayerObjectCollision(C_BOX,-16,-32,16,32)\n"
                               "Object.Value1 = CheckResult\n"
                               "endsub\n";

void Compile(const char* text, int32_t slot) {
    const std::string s = text;
    script::CompileScriptText("test", s.data(), int32_t(s.size()), slot);
}

void SetPlayerHitbox() {
    graphics::ResetAnimations();
    const Hitbox h = StandardHitbox();
    for (int k = 0; k < 8; ++k) {
        graphics::ContactBox& c = graphics::ContactBoxes[0];
        c.Left[k] = int8_t(h.Boxes[k].Left), c.Top[k] = int8_t(h.Boxes[k].Top);
        c.Right[k] = int8_t(h.Boxes[k].Right), c.Bottom[k] = int8_t(h.Boxes[k].Bottom);
    }
    // Every animation: one frame with hitbox 0.
    for (int a = 0; a < graphics::ANIMATION_COUNT; ++a) {
        graphics::PlayerAnimations[0].Animations[a].FrameCount = 1;
        graphics::PlayerAnimations[0].Animations[a].Frames = 0;
    }
}

} // namespace

TEST(PlayerObject, FallsLandsWalksAndIsStoppedByAScriptBox) {
    TinyStage stage;
    stage.Floor(0, 2048, 300);
    SetPlayerHitbox();
    script::ResetScripts();
    script::ClearObjectTable();
    Compile(PlayerScript, 0);
    Compile(WallScript, 2);
    script::ScriptRegisters = script::ScriptRegistersRecord{};
    input::KeyDown = input::KeyFlags{};
    input::KeyPress = input::KeyFlags{};
    stage::XScrollOffset = stage::YScrollOffset = 0;

    player::PlayerRecord& p = player::PlayerList[0];
    p = StartPlayer(200, 200);
    p.Gravity = 1;
    script::ObjectEntity& e = script::ObjectEntityList[0];
    e.Type = script::TYPE_PLAYER;
    e.Priority = 1;
    e.DrawOrder = 4;
    // The wall object stands on the floor at x 300.
    script::ObjectEntity& wall = script::ObjectEntityList[40];
    wall.Type = 2;
    wall.Priority = 1;
    wall.XPos = 300 * 65536;
    wall.YPos = 268 * 65536;

    int landedAt = -1;
    for (int frame = 0; frame < 60 && landedAt < 0; ++frame) {
        script::ProcessObjectTable();
        if (p.Gravity == 0) landedAt = frame;
    }
    ASSERT_GE(landedAt, 0);
    EXPECT_EQ(p.YPos, 280 << 16);
    // The landing frame is an air pass; the ground sensors report from the next.
    EXPECT_EQ(p.Flailing[0] + p.Flailing[1] + p.Flailing[2], 0);
    script::ProcessObjectTable();
    EXPECT_EQ(p.Flailing[0] + p.Flailing[1] + p.Flailing[2], 3);
    EXPECT_EQ(p.YPos, 280 << 16);

    // Walk right into the wall object.
    input::KeyDown.Right = true;
    for (int frame = 0; frame < 200; ++frame) script::ProcessObjectTable();
    EXPECT_EQ(p.Gravity, 0);
    EXPECT_EQ(p.YPos, 280 << 16);
    EXPECT_EQ(p.XPos, (284 - 10) << 16); // right edge on the box's left side
    EXPECT_EQ(wall.Value1, 2);           // the interaction sub saw the side contact
    EXPECT_EQ(p.Pushing, 2);
    EXPECT_EQ(p.Speed, 0);
    input::KeyDown = input::KeyFlags{};
    graphics::ResetAnimations();
}
