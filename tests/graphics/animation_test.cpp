// Animation files: layout, sheets in slots 16..19, frames, hitboxes, base
// speeds, the loader's limits, and LoadPlayerAssets walking the configuration.
#include "config_fixture.h"
#include "game_dir.h"
#include "image_fixtures.h"
#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/surfaces.h"
#include "subsystems/script/compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koral::graphics {
namespace {

using test::Bytes;

// One animation as the file stores it. The frame count is not a field: it is taken from Frames and
// written as one byte, so 255 frames is the maximum.
struct AnimDef {
    uint8_t Speed, Loop;
    std::vector<Bytes> Frames; // 8 bytes each
};

// Builds the file in reading order: five leading bytes, four sheet names with a length byte each,
// the animation count, each animation's three-byte header and frames, the box count, then the
// hitboxes at 32 bytes each. A negative animCount or boxCount means the real number; any other
// value is written in its place, so the count can disagree with the data.
Bytes MakeAnimationFile(const std::vector<std::string>& sheets, const std::vector<AnimDef>& anims,
                        const std::vector<Bytes>& hitboxes, int animCount = -1, int boxCount = -1) {
    Bytes b = {1, 2, 3, 4, 5};
    // The format has four sheet slots whatever the caller passes; a slot without a name is a
    // single zero length byte.
    for (int s = 0; s < 4; ++s) {
        std::string name = s < int(sheets.size()) ? sheets[s] : "";
        b.push_back(uint8_t(name.size()));
        b.insert(b.end(), name.begin(), name.end());
    }
    b.push_back(uint8_t(animCount < 0 ? anims.size() : animCount));
    for (const AnimDef& a : anims) {
        b.push_back(uint8_t(a.Frames.size()));
        b.push_back(a.Speed);
        b.push_back(a.Loop);
        for (const Bytes& f : a.Frames) b.insert(b.end(), f.begin(), f.end());
    }
    b.push_back(uint8_t(boxCount < 0 ? hitboxes.size() : boxCount));
    for (const Bytes& h : hitboxes) b.insert(b.end(), h.begin(), h.end());
    return b;
}

// Eight bytes: sheet, box, x, y, width 16, height 24 and the two origins. The origins are signed,
// so -8 and -12 are stored as 248 and 244.
Bytes FrameBytes(uint8_t sheet, uint8_t box, uint8_t x, uint8_t y = 0) {
    return Bytes{sheet, box, x, y, 16, 24, uint8_t(-8), uint8_t(-12)};
}

// Surfaces and animations are global tables, so both are reset before and after each test;
// otherwise sheets or frames left by one test could satisfy or break the checks of another.
class Animations : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSurfaces();
        ResetAnimations();
    }
    void TearDown() override {
        ResetSurfaces();
        ResetAnimations();
    }
    test::GameDir dir;
};

TEST_F(Animations, FileLayout) {
    dir.Write("Data/Sprites/Player.gif", test::MakeGif(Bytes(64, 5), 8, 8));
    // Eleven entries are needed because the speed at index 10 is used for a base speed; the ones
    // not filled in below have no frames.
    std::vector<AnimDef> anims(11, AnimDef{0, 0, {}});
    anims[0] = AnimDef{7, 1, {FrameBytes(2, 1, 10), FrameBytes(0, 2, 20), FrameBytes(9, 3, 30)}};
    anims[1] = AnimDef{8, 4, std::vector<Bytes>(5, FrameBytes(2, 0, 40))};
    anims[5].Speed = 30;
    anims[6].Speed = 7;
    anims[10].Speed = 40;
    // Counting bytes from 1 to 32 give each coordinate its own value, so a wrong order of reading
    // shows up in the checks.
    Bytes hit(32);
    for (int i = 0; i < 32; ++i) hit[i] = uint8_t(i + 1);
    dir.Write("Data/Animations/Test.ani",
              MakeAnimationFile({"", "", "Player.gif"}, anims, {hit, Bytes(32, 0xFF)}));
    ASSERT_TRUE(ReadAnimationFile("Test.ani"));

    EXPECT_STREQ(ImageSurfaces[18].FileName, "Data/Sprites/Player.gif");
    EXPECT_EQ(ImageSurfaces[16].FileName[0], 0);
    const PlayerAnimationSet& set = PlayerAnimations[0];
    EXPECT_EQ(set.Animations[0].FrameCount, 3);
    EXPECT_EQ(set.Animations[0].Speed, 7);
    EXPECT_EQ(set.Animations[0].LoopFrame, 1);
    // Frames is the index of an animation's first entry in the shared frame list. With 3 and 5
    // frames in the first two animations, the starts are 0, 3 and 8.
    EXPECT_EQ(set.Animations[0].Frames, 0);
    EXPECT_EQ(set.Animations[1].Frames, 3);
    EXPECT_EQ(set.Animations[2].Frames, 8);
    // Sheet byte 2 is surface 18; an empty sheet slot and a byte above 3 give 0.
    EXPECT_EQ(AnimationFrameList[0].SheetNo, 18);
    EXPECT_EQ(AnimationFrameList[1].SheetNo, 0);
    EXPECT_EQ(AnimationFrameList[2].SheetNo, 0);
    EXPECT_EQ(AnimationFrameList[0].BoxNo, 1);
    EXPECT_EQ(AnimationFrameList[0].SheetX, 10);
    EXPECT_EQ(AnimationFrameList[0].Width, 16);
    EXPECT_EQ(AnimationFrameList[0].Height, 24);
    EXPECT_EQ(AnimationFrameList[0].OriginX, -8);
    EXPECT_EQ(AnimationFrameList[0].OriginY, -12);
    // Entry 7 is the last of the second animation's five frames, 3 + 4.
    EXPECT_EQ(AnimationFrameList[7].SheetX, 40);
    // Hitboxes are stored box by box.
    EXPECT_EQ(ContactBoxes[0].Left[0], 1);
    EXPECT_EQ(ContactBoxes[0].Top[0], 2);
    EXPECT_EQ(ContactBoxes[0].Right[0], 3);
    EXPECT_EQ(ContactBoxes[0].Bottom[0], 4);
    EXPECT_EQ(ContactBoxes[0].Left[1], 5);
    // Box coordinates are signed: the byte 0xFF reads as -1.
    EXPECT_EQ(ContactBoxes[1].Bottom[7], -1);
    // Base speeds in 8-bit arithmetic.
    EXPECT_EQ(set.BaseWalkingSpeed, 10);
    EXPECT_EQ(set.BaseRunningSpeed, 7);
    // Speed 40 gives 248, which is 40 - 48 = -8 wrapped to a byte.
    EXPECT_EQ(set.BaseJumpingSpeed, 248);
}

// Low speeds go below zero and wrap: 10 - 20 = -10 becomes 246 for walking, and 0 - 48 becomes 208
// for jumping.
TEST_F(Animations, BaseSpeedsWrap) {
    std::vector<AnimDef> anims(11, AnimDef{0, 0, {}});
    anims[5].Speed = 10;
    dir.Write("Data/Animations/Slow.ani", MakeAnimationFile({}, anims, {}));
    ASSERT_TRUE(ReadAnimationFile("Slow.ani"));
    EXPECT_EQ(PlayerAnimations[0].BaseWalkingSpeed, 246);
    EXPECT_EQ(PlayerAnimations[0].BaseJumpingSpeed, 208);
}

TEST_F(Animations, LimitsDropWhatDoesNotFit) {
    Bytes hit(32, 3);
    Bytes lastHit(32, 9);
    // 65 animations: the last is read and dropped; the hitboxes after it still line up.
    std::vector<AnimDef> anims(65, AnimDef{1, 0, {FrameBytes(0, 0, 1)}});
    anims[64] = AnimDef{99, 0, {FrameBytes(0, 0, 77)}};
    std::vector<Bytes> boxes(33, hit);
    // Only box 31 starts with 9, so finding it there shows that the dropped animation's 11 bytes,
    // a header of 3 and a frame of 8, were still consumed. The 33rd box is one more than the table
    // keeps.
    boxes[31] = lastHit;
    boxes[32] = Bytes(32, 0x55);
    dir.Write("Data/Animations/Many.ani", MakeAnimationFile({}, anims, boxes));
    ASSERT_TRUE(ReadAnimationFile("Many.ani"));
    EXPECT_EQ(PlayerAnimations[0].Animations[63].Frames, 63);
    EXPECT_EQ(AnimationFrameList[64].SheetX, 0); // the dropped animation's frame
    EXPECT_EQ(ContactBoxes[31].Left[0], 9);

    // More than 4096 frames in total: the surplus is dropped.
    ResetAnimations();
    // 17 animations of 255 frames make 4335. The first 16 take 4080 entries, so just 16 frames of
    // the last one fit, and its different x value of 3 marks them.
    std::vector<AnimDef> big(17, AnimDef{1, 0, std::vector<Bytes>(255, FrameBytes(0, 0, 2))});
    big[16].Frames.assign(255, FrameBytes(0, 0, 3));
    dir.Write("Data/Animations/Big.ani", MakeAnimationFile({}, big, {lastHit}));
    ASSERT_TRUE(ReadAnimationFile("Big.ani"));
    EXPECT_EQ(PlayerAnimations[0].Animations[16].Frames, 16 * 255);
    EXPECT_EQ(AnimationFrameList[4095].SheetX, 3);
    // The surplus frames must still be read past, or this box would be filled from frame bytes.
    EXPECT_EQ(ContactBoxes[0].Left[0], 9);

    // A sheet name over 32 characters ends the load.
    ResetAnimations();
    std::vector<AnimDef> one(1, AnimDef{5, 0, {FrameBytes(0, 0, 1)}});
    dir.Write("Data/Animations/Long.ani", MakeAnimationFile({std::string(33, 'a')}, one, {hit}));
    // The load stops early yet returns true, so the untouched speed of 0, not 5, is what shows
    // that the animations were never reached.
    EXPECT_TRUE(ReadAnimationFile("Long.ani"));
    EXPECT_EQ(PlayerAnimations[0].Animations[0].Speed, 0);

    // A truncated file stops at its end.
    Bytes whole = MakeAnimationFile({}, anims, boxes);
    // The header takes 10 bytes and each animation 11, so byte 100 falls two bytes into the ninth
    // animation's header. A cut file still returns true; only the missing one returns false.
    dir.Write("Data/Animations/Cut.ani", Bytes(whole.begin(), whole.begin() + 100));
    EXPECT_TRUE(ReadAnimationFile("Cut.ani"));
    EXPECT_FALSE(ReadAnimationFile("Missing.ani"));
}

// Loading a second animation file must release the sheets of the first, both their slots and their
// pixels in the pool.
TEST_F(Animations, SheetsReplaceSlots16To19) {
    dir.Write("Data/Sprites/A.gif", test::MakeGif(Bytes(16, 1), 4, 4));
    dir.Write("Data/Sprites/B.gfx", test::MakeGfx(2, 2, {2, 2, 2, 2, 0xFF, 0xFF}));
    dir.Write("Data/Animations/One.ani", MakeAnimationFile({"A.gif"}, {}, {}));
    dir.Write("Data/Animations/Two.ani", MakeAnimationFile({"B.gfx", "", "", "x.txt"}, {}, {}));
    ASSERT_TRUE(ReadAnimationFile("One.ani"));
    EXPECT_EQ(ImagePoolUsed, 16);
    ASSERT_TRUE(ReadAnimationFile("Two.ani"));
    EXPECT_STREQ(ImageSurfaces[16].FileName, "Data/Sprites/B.gfx");
    EXPECT_EQ(ImageSurfaces[16].PixelOffset, 0);
    // Four pixels for the 2 by 2 image; 20 would mean that the 16 of the first sheet had stayed in
    // the pool.
    EXPECT_EQ(ImagePoolUsed, 4);
    EXPECT_EQ(ImageSurfaces[19].FileName[0], 0); // unknown format loads nothing
}

TEST_F(Animations, LoadPlayerAssetsTakesThePlayersFromTheConfiguration) {
    // The animation has no frames; its speed, 11 or 22, tells which file was loaded.
    std::vector<AnimDef> anims(1, AnimDef{1, 0, {}});
    anims[0].Speed = 11;
    dir.Write("Data/Animations/First.ani", MakeAnimationFile({}, anims, {}));
    anims[0].Speed = 22;
    dir.Write("Data/Animations/Second.ani", MakeAnimationFile({}, anims, {}));
    dir.Write("Data/Game/GameConfig.bin",
              test::MakeGameConfig({{"First.ani", "Players/First.txt", "ONE"},
                                    {"Second.ani", "Players/Second.txt", "TWO"},
                                    {"First.ani", "Players/Third.txt", "THREE"}},
                                   {}));
    ASSERT_TRUE(stage::ReadGameConfig(&engine::Engine));
    // The chosen player's animations go to set 0 whatever the player's number, while script names
    // are filled in by position in the configuration, not just for the chosen player.
    LoadPlayerAssets(stage::GameConfig, 1);
    EXPECT_EQ(PlayerAnimations[0].Animations[0].Speed, 22);
    EXPECT_STREQ(script::PlayerScripts[0].ScriptName, "Players/First.txt");
    EXPECT_STREQ(script::PlayerScripts[1].ScriptName, "Players/Second.txt");
    // No such player: the animations stay, the script names are refreshed.
    script::PlayerScripts[0].ScriptName[0] = 0;
    // Index 7 is beyond the three configured players. The name cleared just before proves that the
    // scripts are written again even though no animation file is loaded.
    LoadPlayerAssets(stage::GameConfig, 7);
    EXPECT_EQ(PlayerAnimations[0].Animations[0].Speed, 22);
    EXPECT_STREQ(script::PlayerScripts[0].ScriptName, "Players/First.txt");
    // A valid index after the bad one replaces the animations again, 22 giving way to 11.
    LoadPlayerAssets(stage::GameConfig, 0);
    EXPECT_EQ(PlayerAnimations[0].Animations[0].Speed, 11);
}

} // namespace
} // namespace koral::graphics
