// The object table: activity window, player objects, interaction subs, draw
// lists, ResetObjectEntity, CreateTempObject and the startup pass.
#include "interpreter_fixture.h"
#include "subsystems/script/interpreter_links.h"

namespace koral::script {
namespace {

using fixture::Assembler;

// Each test starts from a reset state, so an untouched slot counts as empty and counters such as
// Value0 start at zero; the exact counts checked below depend on that.
class Objects : public ::testing::Test {
protected:
    void SetUp() override { fixture::ResetScriptState(); }

    // Gives type t a main sub at code offset at that increments its Value0.
    static void CountingMain(int32_t t, int32_t at) {
        // Value0 thereby counts runs: one more for each pass in which the object is processed. The
        // sub has no branches, so its jump offset can stay 0 even when other code has a jump table
        // there.
        Assembler a;
        a.Op(FUNC_INC).V(VAR_OBJECT_VALUE0).Op(FUNC_END);
        fixture::Place(a, at);
        ObjectTypeScripts[t].MainCode = at;
        ObjectTypeScripts[t].MainJump = 0;
    }
};

// Takes whole pixels and stores 16.16 fixed point, so x = -128 becomes -8388608. Only these four
// fields are written; DrawOrder and the values keep what the slot held before. The returned
// reference lets a caller set the draw order in the same statement.
ObjectEntity& Spawn(int32_t slot, uint8_t type, int32_t x, int32_t y, uint8_t priority = 0) {
    ObjectEntity& e = ObjectEntityList[slot];
    e.Type = type;
    e.XPos = x * 65536;
    e.YPos = y * 65536;
    e.Priority = priority;
    return e;
}

// Both window edges are exclusive: x must lie strictly between -128 and 448, y strictly between
// -256 and 496. Each pair of cases straddles one edge by a single pixel.
TEST_F(Objects, ActivityWindowBounds) {
    CountingMain(2, 10);
    struct Case {
        int32_t X, Y;
        bool Active;
    } cases[] = {{-128, 100, false}, {-127, 100, true}, {447, 100, true}, {448, 100, false},
                 {100, -256, false}, {100, -255, true}, {100, 495, true}, {100, 496, false}};
    int32_t slot = FIRST_ACT_OBJECT;
    for (const Case& c : cases) Spawn(slot++, 2, c.X, c.Y);
    Spawn(slot, 2, 5000, -5000, 1); // always active
    ProcessObjectTable();
    // Walks the slots again in case order, so after the loop the index rests on the extra object
    // with priority 1.
    slot = FIRST_ACT_OBJECT;
    for (const Case& c : cases) {
        EXPECT_EQ(ObjectEntityList[slot].Value0, c.Active ? 1 : 0) << c.X << "," << c.Y;
        EXPECT_EQ(ReadScriptVariable(VAR_OBJECT_OUT_OF_BOUNDS, slot), c.Active ? 0 : 1);
        ++slot;
    }
    EXPECT_EQ(ObjectEntityList[slot].Value0, 1);
    EXPECT_EQ(DrawList[3].Count, 5); // the four inside and the one with priority

    // The window follows the camera and the screen width.
    stage::XScrollOffset = 1000;
    engine::ScreenWidth = 400;
    // The margin is 128 pixels on each side: 1000 - 128 = 872 and 1000 + 400 + 128 = 1528 are both
    // just outside. The function is called directly, so slot 100 can be reused without a pass.
    EXPECT_FALSE(InsideActivityWindow(Spawn(100, 2, 872, 0)));
    EXPECT_TRUE(InsideActivityWindow(Spawn(100, 2, 873, 0)));
    EXPECT_TRUE(InsideActivityWindow(Spawn(100, 2, 1527, 0)));
    EXPECT_FALSE(InsideActivityWindow(Spawn(100, 2, 1528, 0)));
}

TEST_F(Objects, DrawListsFollowDrawOrderInIndexOrder) {
    CountingMain(2, 10);
    Spawn(40, 2, 10, 10).DrawOrder = 0;
    Spawn(41, 2, 10, 10).DrawOrder = 6;
    Spawn(42, 2, 10, 10).DrawOrder = 7; // processed, never drawn
    Spawn(43, 2, 10, 10).DrawOrder = 0;
    Spawn(44, 0, 10, 10); // empty slot
    ProcessObjectTable();
    ASSERT_EQ(DrawList[0].Count, 2);
    EXPECT_EQ(DrawList[0].Entities[0], 40);
    EXPECT_EQ(DrawList[0].Entities[1], 43);
    EXPECT_EQ(DrawList[6].Count, 1);
    EXPECT_EQ(ObjectEntityList[42].Value0, 1);
    // Summing all the lists shows that object 42 is in none of them: two entries in list 0 plus
    // one in list 6 make three.
    int32_t listed = 0;
    for (const DrawListRecord& l : DrawList) listed += l.Count;
    EXPECT_EQ(listed, 3);

    // A frame rebuilds the lists; the order is read after the sub ran.
    Assembler moveToList5;
    // FUNC_EQUAL assigns, so every type 2 object moves itself to order 5 when its main sub runs.
    moveToList5.Op(FUNC_EQUAL).V(VAR_OBJECT_DRAW_ORDER).Const(5).Op(FUNC_END);
    fixture::Place(moveToList5, 100);
    ObjectTypeScripts[2].MainCode = 100;
    ProcessObjectTable();
    EXPECT_EQ(DrawList[0].Count, 0);
    // Object 42 is listed this time, because its order changed from 7 to 5 before the pass read
    // it.
    EXPECT_EQ(DrawList[5].Count, 4);
}

TEST_F(Objects, DrawObjectLayerRunsDrawSubsForTheListedObjects) {
    Assembler draw;
    // Adds the entity number to Value1, so the result shows which object the sub ran for and how
    // often: 60 means entity 60 ran once, 120 would mean twice.
    draw.Op(FUNC_ADD).V(VAR_OBJECT_VALUE0 + 1).V(VAR_OBJECT_ENTITY_NO).Op(FUNC_END);
    fixture::Place(draw, 50);
    ObjectTypeScripts[3].DrawCode = 50;
    ObjectTypeScripts[3].DrawJump = 0;
    Spawn(60, 3, 10, 10).DrawOrder = 2;
    Spawn(61, 3, 10, 10).DrawOrder = 4;
    // The pass has to come first, since it fills the lists that DrawObjectLayer walks. Entity 61
    // goes to list 4, which is not drawn here, so its Value1 stays 0.
    ProcessObjectTable();
    DrawObjectLayer(2);
    DrawObjectLayer(99); // no such list
    EXPECT_EQ(ObjectEntityList[60].Value1, 60);
    EXPECT_EQ(ObjectEntityList[61].Value1, 0);
}

TEST_F(Objects, PlayerObjectOutsideTheFirstTwoEntitiesIsEmptied) {
    // Priority 1 rules out the activity window as the reason the object is missing from the draw
    // lists.
    Spawn(5, TYPE_PLAYER, 10, 10, 1);
    ProcessObjectTable();
    EXPECT_EQ(ObjectEntityList[5].Type, TYPE_BLANK);
    for (const DrawListRecord& l : DrawList) EXPECT_EQ(l.Count, 0);
}

TEST_F(Objects, FreeFlightAcceleratesCapsStopsAndReturnsToPlay) {
    ObjectEntity& e = Spawn(0, TYPE_PLAYER, 0, 0, 1);
    e.PropertyValue = PLAYER_MODE_FREE_FLIGHT;
    player::PlayerRecord& p = player::PlayerList[0];
    p.ControlMode = 0;
    // Cleared first so that the later check proves free flight turns the camera back on.
    stage::Stage.CameraEnabled = 0;
    links::SetKeyDown(player::BUTTON_RIGHT, true);
    int32_t x = 0;
    for (int32_t frame = 1; frame <= 3; ++frame) {
        ProcessObjectTable();
        // Speed rises by 0xC00 before it is added to the position, so three frames move the player
        // 0xC00 * (1 + 2 + 3) = 18432 units.
        x += 0xC00 * frame;
        EXPECT_EQ(p.Speed, 0xC00 * frame);
        EXPECT_EQ(p.XPos, x);
    }
    EXPECT_EQ(stage::Stage.CameraEnabled, 1);
    // The cap of 0x100000 is reached after 342 frames at 0xC00 each, so 2000 frames leave ample
    // room to show that the speed holds there.
    for (int32_t frame = 0; frame < 2000; ++frame) ProcessObjectTable();
    EXPECT_EQ(p.Speed, 0x100000);

    links::SetKeyDown(player::BUTTON_RIGHT, false);
    ProcessObjectTable();
    // Releasing the key stops the player within one frame, with no gradual slowdown.
    EXPECT_EQ(p.Speed, 0);

    // The press is held for a single pass and then cleared; that one pass is enough to leave free
    // flight.
    links::SetKeyPress(player::BUTTON_B, true);
    ProcessObjectTable();
    links::SetKeyPress(player::BUTTON_B, false);
    EXPECT_EQ(e.PropertyValue, PLAYER_MODE_NORMAL);
    EXPECT_EQ(p.TileCollisions, 1);
    EXPECT_EQ(p.ObjectInteraction, 1);
    EXPECT_EQ(p.ControlMode, 0);
}

TEST_F(Objects, NormalPlayerRunsMainThenStateSub) {
    // main: Player.Timer = 10; state 3: Player.Timer *= 2 (on the current player)
    Assembler main, state;
    main.Op(FUNC_EQUAL).V(VAR_PLAYER_TIMER).Const(10).Op(FUNC_END);
    // Doubling makes the order visible: main then state gives 10 * 2 = 20, while the reverse would
    // end at 10.
    state.Op(FUNC_MUL).V(VAR_PLAYER_TIMER).Const(2).Op(FUNC_END);
    fixture::Place(main, 10);
    fixture::Place(state, 30);
    PlayerScripts[1].MainCode = 10;
    PlayerScripts[1].MainJump = 0;
    PlayerScripts[1].StateCode[3] = 30;
    PlayerScripts[1].StateJump[3] = 0;
    // Entity 1 is paired with PlayerList[1] and PlayerScripts[1], which is why the timer of player
    // 0 must stay untouched.
    Spawn(1, TYPE_PLAYER, 0, 0, 1);
    player::PlayerList[1].State = 3;
    player::PlayerList[1].ControlMode = -1;
    ProcessObjectTable();
    EXPECT_EQ(player::PlayerList[1].Timer, 20);
    EXPECT_EQ(player::PlayerList[0].Timer, 0);
    EXPECT_EQ(DrawList[3].Count, 1);

    // Mode 1 runs only the main sub, on its own player.
    ObjectEntityList[1].PropertyValue = PLAYER_MODE_MAIN_ONLY;
    player::PlayerList[1].Timer = 0;
    ProcessObjectTable();
    // A result of 10 instead of 20 shows that the state sub was skipped, although State is still
    // 3.
    EXPECT_EQ(player::PlayerList[1].Timer, 10);
    EXPECT_EQ(player::PlayerList[0].Timer, 0);
}

TEST_F(Objects, InteractionSubRunsForPlayerZeroWhenItInteracts) {
    CountingMain(2, 10);
    Assembler touch;
    touch.Op(FUNC_INC).V(VAR_OBJECT_VALUE0 + 2).Op(FUNC_END);
    fixture::Place(touch, 20);
    ObjectTypeScripts[2].PlayerInteractionCode = 20;
    ObjectTypeScripts[2].PlayerInteractionJump = 0;
    ObjectEntity& e = Spawn(50, 2, 10, 10);
    player::PlayerList[0].ObjectInteraction = 0;
    player::PlayerList[1].ObjectInteraction = 1;
    ProcessObjectTable();
    EXPECT_EQ(e.Value0, 1);
    // Player 1 has interaction on, yet the sub does not run for it. CurrentPlayer is nevertheless
    // left at 1 after the pass.
    EXPECT_EQ(e.Value2, 0);
    EXPECT_EQ(CurrentPlayer, 1);
    player::PlayerList[0].ObjectInteraction = 1;
    ProcessObjectTable();
    // Both players now have interaction on, and the count still rises by only one, for player 0.
    EXPECT_EQ(e.Value2, 1);
}

TEST_F(Objects, ResetObjectEntityWritesAFreshObject) {
    ObjectEntity& e = ObjectEntityList[20];
    // Filling the slot with a nonzero pattern exposes any checked field that the reset fails to
    // write.
    std::memset(&e, 0x5A, sizeof(e));
    // Type and property keep only their low byte, so 0x103 becomes 3 and 0x1FF becomes 0xFF. The
    // positions are stored as full 32-bit values.
    ResetObjectEntity(20, 0x103, 0x1FF, -65536, 0x7FFF0000);
    EXPECT_EQ(e.Type, 3);
    EXPECT_EQ(e.PropertyValue, 0xFF);
    EXPECT_EQ(e.XPos, -65536);
    EXPECT_EQ(e.YPos, 0x7FFF0000);
    EXPECT_EQ(e.DrawOrder, 3);
    EXPECT_EQ(e.Scale, 512);
    EXPECT_EQ(e.Priority, 0);
    EXPECT_EQ(e.State + e.Direction + e.InkEffect + e.Frame + e.Rotation, 0);
    EXPECT_EQ(e.Value0 | e.Value1 | e.Value2 | e.Value3 | e.Value4 | e.Value5 | e.Value6 | e.Value7,
              0);
    ResetObjectEntity(OBJECT_COUNT, 2, 0, 0, 0); // outside the table: nothing
    ResetObjectEntity(-1, 2, 0, 0, 0);
}

// The cursor names the slot used last. A free slot under it is taken as it is; an occupied one
// moves the cursor on by one, so the two calls land in 1056 and 1057.
TEST_F(Objects, CreateTempObjectCursor) {
    ScriptRegisters.TempObjectPos = FIRST_TEMP_OBJECT;
    CreateTempObject(4, 1, 0, 0);
    EXPECT_EQ(ScriptRegisters.TempObjectPos, 1056);
    CreateTempObject(4, 2, 0, 0);
    EXPECT_EQ(ScriptRegisters.TempObjectPos, 1057);
    // Temporary objects get priority 1, unlike the 0 that ResetObjectEntity writes by itself.
    EXPECT_EQ(ObjectEntityList[1057].Priority, 1);
    EXPECT_EQ(ObjectEntityList[1056].PropertyValue, 1);

    // Occupied last slot wraps to the first; an occupied next slot is replaced.
    ScriptRegisters.TempObjectPos = OBJECT_COUNT - 1;
    ObjectEntityList[OBJECT_COUNT - 1].Type = 9;
    // Slot 1056 still holds the type 4 object from above. The search advances only once, so that
    // object is overwritten by type 5.
    CreateTempObject(5, 7, 0, 0);
    EXPECT_EQ(ScriptRegisters.TempObjectPos, 1056);
    EXPECT_EQ(ObjectEntityList[1056].Type, 5);
    EXPECT_EQ(ObjectEntityList[1056].PropertyValue, 7);

    // A cursor outside the temporary region starts at its first slot.
    ScriptRegisters.TempObjectPos = 0;
    ObjectEntityList[0].Type = TYPE_PLAYER;
    CreateTempObject(6, 0, 0, 0);
    EXPECT_EQ(ObjectEntityList[0].Type, TYPE_PLAYER);
    // The cursor first goes to 1056, finds the type 5 object there and moves on to 1057. The
    // player in slot 0 is not touched.
    EXPECT_EQ(ScriptRegisters.TempObjectPos, 1057);
}

TEST_F(Objects, ObjectCreatedAheadRunsInTheSameFrame) {
    // Type 2 creates a type-3 object once; type 3 counts its runs.
    Assembler creator;
    // The leading 0 selects the entry in the jump table; the comparison itself is between
    // Object.State and the last 0.
    creator.Op(FUNC_IF_EQUAL).Const(0).V(VAR_OBJECT_STATE).Const(0);
    creator.Op(FUNC_CREATE_TEMP_OBJECT).Const(3).Const(0).V(VAR_OBJECT_XPOS).V(VAR_OBJECT_YPOS);
    // Setting State to 1 closes the condition, so later passes would create nothing more.
    creator.Op(FUNC_EQUAL).V(VAR_OBJECT_STATE).Const(1);
    const int32_t endifAt = creator.Here();
    creator.Op(FUNC_ENDIF);
    const int32_t after = creator.Here();
    creator.Op(FUNC_END);
    fixture::Place(creator, 10, {endifAt, after}, 0);
    ObjectTypeScripts[2].MainCode = 10;
    ObjectTypeScripts[2].MainJump = 0;
    CountingMain(3, 200);
    Spawn(40, 2, 10, 10);
    ScriptRegisters.TempObjectPos = FIRST_TEMP_OBJECT;
    // Slots are processed in ascending order, so the object that slot 40 creates in slot 1056 is
    // still ahead and runs once in this pass.
    ProcessObjectTable();
    EXPECT_EQ(ObjectEntityList[1056].Type, 3);
    EXPECT_EQ(ObjectEntityList[1056].Value0, 1);
    EXPECT_EQ(ObjectEntityList[1056].XPos, 10 * 65536);
}

TEST_F(Objects, StartupPassDefinesFramesPerType) {
    // Types 2 and 4 define 2 and 1 frames; each sees its own type in entity 1056.
    Assembler two, one;
    // Passing Object.Type as the first frame argument stores the running type in OriginX, which
    // the checks on DefinedFrames read back.
    two.Op(FUNC_SPRITE_FRAME).V(VAR_OBJECT_TYPE).Const(0).Const(1).Const(1).Const(0).Const(0);
    two.Op(FUNC_SPRITE_FRAME).Const(1).Const(0).Const(1).Const(1).Const(0).Const(0).Op(FUNC_END);
    one.Op(FUNC_SPRITE_FRAME)
        .V(VAR_OBJECT_TYPE)
        .Const(0)
        .Const(1)
        .Const(1)
        .Const(0)
        .Const(0)
        .Op(FUNC_END);
    fixture::Place(two, 10);
    fixture::Place(one, 100);
    ObjectTypeScripts[2].StartupCode = 10;
    ObjectTypeScripts[2].StartupJump = 0;
    ObjectTypeScripts[4].StartupCode = 100;
    ObjectTypeScripts[4].StartupJump = 0;
    // Type 3 has no startup sub; the stale sheet number and the frame count of 99 show that the
    // pass resets both.
    ObjectTypeScripts[3].SpriteSheet = 7;
    DefinedFrameCount = 99;
    RunStartupSubs();
    EXPECT_EQ(DefinedFrameCount, 3);
    EXPECT_EQ(ObjectTypeScripts[2].Frames, 0);
    EXPECT_EQ(ObjectTypeScripts[2].FrameCount, 2);
    // Frames is the running total when a type's turn comes. Type 2 takes frames 0 and 1, type 3
    // starts at 2 but defines none, and type 4 therefore also starts at 2.
    EXPECT_EQ(ObjectTypeScripts[3].Frames, 2);
    EXPECT_EQ(ObjectTypeScripts[3].FrameCount, 0);
    EXPECT_EQ(ObjectTypeScripts[3].SpriteSheet, 0);
    EXPECT_EQ(ObjectTypeScripts[4].Frames, 2);
    EXPECT_EQ(ObjectTypeScripts[4].FrameCount, 1);
    EXPECT_EQ(DefinedFrames[0].OriginX, 2);
    EXPECT_EQ(DefinedFrames[2].OriginX, 4);
    // The pass borrows this slot to run the subs, and must leave it blank with the cursor back at
    // the start.
    EXPECT_EQ(ObjectEntityList[FIRST_TEMP_OBJECT].Type, TYPE_BLANK);
    EXPECT_EQ(ScriptRegisters.TempObjectPos, FIRST_TEMP_OBJECT);
}

// The snapped results match doubling the rotation and rounding to the nearest multiple of 64: 30
// gives 60, then 64; 200 gives 400, then 384. Animations 7 and 0 give 0 whatever rotation is
// listed.
TEST_F(Objects, PlayerDrawAngleSnapsRotation) {
    struct Case {
        int32_t Animation, Rotation, Angle;
    } cases[] = {{5, 30, 64},    {5, 10, 0}, {6, 200, 384}, {8, 127, 256},
                 {34, 128, 256}, {7, 30, 0}, {0, 200, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PlayerDrawAngle(c.Animation, c.Rotation), c.Angle)
            << c.Animation << " " << c.Rotation;
}

} // namespace
} // namespace koral::script
