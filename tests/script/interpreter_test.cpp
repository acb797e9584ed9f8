// The interpreter: arithmetic, the write-back rule, variable storage rules,
// control flow with the block stack, maths, sprite frames and bad bytecode.
#include <climits>
#include <string>

#include "interpreter_fixture.h"
#include "subsystems/graphics/menus.h"

namespace koral::script {
namespace {

using fixture::Assembler;
using fixture::ByRegister;
using fixture::Indexed;
using fixture::RunSub;
using fixture::Temp;

// Runs hand-assembled bytecode through RunScriptSub and checks registers, objects, stage values
// and the block depth afterwards. A test builds a sub with Assembler; RunSub appends End, copies
// the words to code offset 0 and the block records to jump offset 0, and runs it for
// RunningObject. Results come back through shared globals, which SetUp resets before a test but
// which carry over between runs inside one test. Block records hold positions relative to the
// sub's start, so tests note them with Here() while assembling.
class Interpreter : public ::testing::Test {
protected:
    // The reset also sets the running object to 0 and the screen width to 320 and builds the trig
    // tables; the scroll window and sine expectations below depend on these.
    void SetUp() override { fixture::ResetScriptState(); }
};

// Relies on the ids of the object values being consecutive, as the next line does for the temp
// values.
constexpr int32_t VAR_OBJECT_VALUE1 = VAR_OBJECT_VALUE0 + 1;
constexpr int32_t T0 = VAR_TEMP_VALUE0, T1 = VAR_TEMP_VALUE0 + 1, T2 = VAR_TEMP_VALUE0 + 2;

TEST_F(Interpreter, ArithmeticOnTempValue) {
    // A goes into TempValue0 and B is a constant. For the masked shifts, 36 AND 31 is 4 and 256 >>
    // 4 is 16, while 33 AND 31 is 1 and 1 << 1 is 2. The product 0x10000 * 0x10000 is 2^32, whose
    // low 32 bits are 0. INT_MIN / -1 has no 32-bit result and must give INT_MIN instead of
    // trapping.
    struct Case {
        int32_t Opcode, A, B, Expected;
    } cases[] = {
        {FUNC_EQUAL, 1, 7, 7},
        {FUNC_ADD, INT_MAX, 1, INT_MIN}, // wraps
        {FUNC_SUB, INT_MIN, 1, INT_MAX},
        {FUNC_MUL, 0x10000, 0x10000, 0},
        {FUNC_DIV, -7, 2, -3}, // truncates toward zero
        {FUNC_DIV, 9, 0, 9},   // division by zero leaves the operand
        {FUNC_DIV, INT_MIN, -1, INT_MIN},
        {FUNC_SHR, -256, 4, -16}, // arithmetic
        {FUNC_SHR, 256, 36, 16},  // count AND 31
        {FUNC_SHL, 1, 33, 2},
        {FUNC_AND, 0xF0F, 0x0FF, 0x00F},
        {FUNC_OR, 0xF00, 0x00F, 0xF0F},
        {FUNC_XOR, 0xFF, 0x0F, 0xF0},
    };
    for (const Case& c : cases) {
        Temp(0) = c.A;
        RunSub(Assembler().Op(c.Opcode).V(T0).Const(c.B));
        EXPECT_EQ(Temp(0), c.Expected) << "opcode " << c.Opcode << " a " << c.A << " b " << c.B;
    }
    // Negating INT_MIN yields INT_MIN again, because 2^31 does not fit in a signed 32-bit value.
    struct Unary {
        int32_t Opcode, A, Expected;
    } unary[] = {{FUNC_INC, INT_MAX, INT_MIN},
                 {FUNC_DEC, 0, -1},
                 {FUNC_NOT, 0, -1},
                 {FUNC_FLIP_SIGN, 5, -5},
                 {FUNC_FLIP_SIGN, INT_MIN, INT_MIN}};
    for (const Unary& c : unary) {
        Temp(0) = c.A;
        RunSub(Assembler().Op(c.Opcode).V(T0));
        EXPECT_EQ(Temp(0), c.Expected) << "opcode " << c.Opcode;
    }
}

TEST_F(Interpreter, ChecksSetCheckResultWithoutWritingBack) {
    ObjectEntityList[0].XPos = 0x18000; // a write-back of iXPos would clear the fraction
    // The first operand is the left side: -1 is greater than -2, and 5 is not lower than 5 because
    // the comparison is strict.
    struct Case {
        int32_t Opcode, A, B, Expected;
    } cases[] = {{FUNC_CHECK_EQUAL, 3, 3, 1},
                 {FUNC_CHECK_GREATER, -1, -2, 1},
                 {FUNC_CHECK_LOWER, 5, 5, 0},
                 {FUNC_CHECK_NOT_EQUAL, 1, 2, 1}};
    for (const Case& c : cases) {
        Temp(0) = c.A;
        RunSub(Assembler().Op(c.Opcode).V(T0).Const(c.B));
        EXPECT_EQ(ScriptRegisters.CheckResult, c.Expected);
    }
    // 0x18000 >> 16 is 1, so the check holds. A write-back would store 1 << 16 and leave 0x10000.
    RunSub(Assembler().Op(FUNC_CHECK_EQUAL).V(VAR_OBJECT_IXPOS).Const(1));
    EXPECT_EQ(ScriptRegisters.CheckResult, 1);
    EXPECT_EQ(ObjectEntityList[0].XPos, 0x18000);
}

// After an operation the variable operands are stored back in order. With the same variable as
// target and source, the source's old value would overwrite the result, so an identically encoded
// operand has to be skipped.
TEST_F(Interpreter, WriteBackSkipsIdenticallyEncodedOperands) {
    Temp(0) = 5;
    // 5 + 5 gives 10; storing the source afterwards would bring back 5. The next runs build on
    // this: 10 * 10 is 100, and 100 - 100 is 0.
    RunSub(Assembler().Op(FUNC_ADD).V(T0).V(T0));
    EXPECT_EQ(Temp(0), 10);
    RunSub(Assembler().Op(FUNC_MUL).V(T0).V(T0));
    EXPECT_EQ(Temp(0), 100);
    RunSub(Assembler().Op(FUNC_SUB).V(T0).V(T0));
    EXPECT_EQ(Temp(0), 0);
    Temp(1) = 0x55;
    RunSub(Assembler().Op(FUNC_XOR).V(T1).V(T1));
    EXPECT_EQ(Temp(1), 0);

    // InterpolateXY on the object's own position moves it.
    ObjectEntity& e = ObjectEntityList[0];
    // Positions are kept small so that the product fits: (2000 << 8) * 128 is 65536000, well
    // inside 32 bits.
    e.XPos = 1000 << 8;
    e.YPos = 2000 << 8;
    // The targets are operands 1 and 2 and reappear as operands 4 and 6, so the skip must look
    // beyond the neighbouring operand. A weight of 128 out of 256 halves both positions.
    RunSub(Assembler()
               .Op(FUNC_INTERPOLATE_XY)
               .V(VAR_OBJECT_XPOS)
               .V(VAR_OBJECT_YPOS)
               .Const(0)
               .V(VAR_OBJECT_XPOS)
               .Const(0)
               .V(VAR_OBJECT_YPOS)
               .Const(128));
    EXPECT_EQ(e.XPos, 500 << 8);
    EXPECT_EQ(e.YPos, 1000 << 8);
}

TEST_F(Interpreter, WriteBackAppliesWriteRulesOfReadOperands) {
    // Reading iXPos as a source clears the fraction of the object's XPos.
    ObjectEntityList[0].XPos = 98304; // 1.5 pixels
    // The source reads as 98304 >> 16 = 1 and is then stored back as 1 << 16 = 65536, which loses
    // the half pixel.
    RunSub(Assembler().Op(FUNC_EQUAL).V(T0).V(VAR_OBJECT_IXPOS));
    EXPECT_EQ(Temp(0), 1);
    EXPECT_EQ(ObjectEntityList[0].XPos, 65536);

    // Reading XScrollOffset moves the scroll window along with it.
    stage::XScrollOffset = 40;
    // Zeroed so that the edges checked below can come only from the write-back.
    stage::ScrollWindowLeft = stage::ScrollWindowRight = 0;
    RunSub(Assembler().Op(FUNC_EQUAL).V(T0).V(VAR_X_SCROLL_OFFSET));
    EXPECT_EQ(stage::ScrollWindowLeft, 40);
    EXPECT_EQ(stage::ScrollWindowRight, 40 + 320);

    // Same storage under a different encoding: the source's old value is
    // written last and wins.
    ObjectEntityList[0].Value0 = 3;
    // Object.Value0 and Object[+0].Value0 name the same field in different encodings, so the skip
    // does not apply: 3 + 3 = 6 is stored first, then the source's 3 over it.
    RunSub(Assembler()
               .Op(FUNC_ADD)
               .V(VAR_OBJECT_VALUE0)
               .V(Indexed(VAR_OBJECT_VALUE0, INDEX_FORWARD, 0)));
    EXPECT_EQ(ObjectEntityList[0].Value0, 3);
}

TEST_F(Interpreter, WriteBackEvaluatesIndexesAfterEarlierWrites) {
    ObjectEntityList[5].Value0 = 9;
    ScriptRegisters.ArrayPos0 = 5;
    // The source is read through ArrayPos0 = 5 and gives 9. Storing the target makes ArrayPos0 9,
    // so the source's write-back, which works out its index anew, lands in object 9.
    RunSub(Assembler()
               .Op(FUNC_EQUAL)
               .V(VAR_ARRAY_POS0)
               .V(ByRegister(VAR_OBJECT_VALUE0, INDEX_ABSOLUTE, 0)));
    EXPECT_EQ(ScriptRegisters.ArrayPos0, 9);
    EXPECT_EQ(ObjectEntityList[9].Value0, 9); // written through the new ArrayPos0
    EXPECT_EQ(ObjectEntityList[5].Value0, 9);
}

TEST_F(Interpreter, IndexModesSelectEntities) {
    // A running object other than 0 makes absolute and relative indexes select different entities.
    RunningObject = 40;
    ScriptRegisters.ArrayPos1 = 3;
    ScriptRegisters.TempObjectPos = 1100;
    // Register 1 is ArrayPos1 and register 2 is TempObjectPos. With object 40 running, the writes
    // go to 7, 40 + 2 = 42, 40 - 2 = 38, 40 + 3 = 43, 1100 and, without an index, 40 itself.
    RunSub(Assembler()
               .Op(FUNC_EQUAL)
               .V(Indexed(VAR_OBJECT_VALUE1, INDEX_ABSOLUTE, 7))
               .Const(1)
               .Op(FUNC_EQUAL)
               .V(Indexed(VAR_OBJECT_VALUE1, INDEX_FORWARD, 2))
               .Const(2)
               .Op(FUNC_EQUAL)
               .V(Indexed(VAR_OBJECT_VALUE1, INDEX_BACKWARD, 2))
               .Const(3)
               .Op(FUNC_EQUAL)
               .V(ByRegister(VAR_OBJECT_VALUE1, INDEX_FORWARD, 1))
               .Const(4)
               .Op(FUNC_EQUAL)
               .V(ByRegister(VAR_OBJECT_VALUE1, INDEX_ABSOLUTE, 2))
               .Const(5)
               .Op(FUNC_EQUAL)
               .V(VAR_OBJECT_VALUE1)
               .Const(6)
               .Op(FUNC_EQUAL)
               .V(T0)
               .V(VAR_OBJECT_ENTITY_NO)
               .Op(FUNC_EQUAL)
               .V(T1)
               .V(Indexed(VAR_OBJECT_ENTITY_NO, INDEX_BACKWARD, 40)));
    EXPECT_EQ(ObjectEntityList[7].Value1, 1);
    EXPECT_EQ(ObjectEntityList[42].Value1, 2);
    EXPECT_EQ(ObjectEntityList[38].Value1, 3);
    EXPECT_EQ(ObjectEntityList[43].Value1, 4);
    EXPECT_EQ(ObjectEntityList[1100].Value1, 5);
    EXPECT_EQ(ObjectEntityList[40].Value1, 6);
    EXPECT_EQ(Temp(0), 40);
    // The entity number follows the index as well: 40 - 40 = 0.
    EXPECT_EQ(Temp(1), 0);
}

TEST_F(Interpreter, StorageRules) {
    ObjectEntityList[0].XPos = 0x12345;
    // Several assignments in one sub, so reading Frame and the control mode back goes through the
    // interpreter and shows how the stored byte is widened again.
    RunSub(Assembler()
               .Op(FUNC_EQUAL)
               .V(VAR_OBJECT_STATE)
               .Const(300) // byte: low 8 bits
               .Op(FUNC_EQUAL)
               .V(VAR_OBJECT_IYPOS)
               .Const(5) // XPos = 5 * 65536
               .Op(FUNC_EQUAL)
               .V(T0)
               .V(VAR_OBJECT_FRAME)
               .Op(FUNC_EQUAL)
               .V(VAR_OBJECT_FRAME)
               .Const(-1) // reads back 255
               .Op(FUNC_EQUAL)
               .V(T1)
               .V(VAR_OBJECT_FRAME)
               .Op(FUNC_EQUAL)
               .V(VAR_STAGE_TIME_ENABLED)
               .Const(7) // flag
               .Op(FUNC_EQUAL)
               .V(VAR_STAGE_PAUSE_ENABLED)
               .Const(256) // flag of a value whose low byte is 0
               .Op(FUNC_EQUAL)
               .V(VAR_PLAYER_CONTROL_MODE)
               .Const(-1) // signed byte
               .Op(FUNC_EQUAL)
               .V(T2)
               .V(VAR_PLAYER_CONTROL_MODE));
    // 300 - 256 = 44, the low byte.
    EXPECT_EQ(ObjectEntityList[0].State, 44);
    // A whole-pixel write to iYPos sets the 16.16 position in YPos and clears its fraction.
    EXPECT_EQ(ObjectEntityList[0].YPos, 5 * 65536);
    EXPECT_EQ(Temp(1), 255);
    EXPECT_EQ(stage::Stage.TimeEnabled, 1);
    // The flag is taken from the full value; narrowing 256 to a byte first would give 0.
    EXPECT_EQ(stage::Stage.PauseEnabled, 1);
    EXPECT_EQ(Temp(2), -1);

    // Read-only variables ignore writes (the write-back also passes through them).
    for (int32_t id : std::initializer_list<int32_t>{
             VAR_OBJECT_ENTITY_NO, VAR_PLAYER_ENTITY_NO, VAR_PLAYER_COLLISION_LEFT,
             VAR_PLAYER_COLLISION_LEFT + 3, VAR_STAGE_LIST_SIZE, VAR_MUSIC_CURRENT_TRACK,
             VAR_OBJECT_OUT_OF_BOUNDS}) {
        // 77 is just a marker: the check asks whether the write got through, not what the
        // variable's real value is.
        WriteScriptVariable(id, 0, 77);
        EXPECT_NE(ReadScriptVariable(id, 0), 77) << "id " << id;
    }

    // A current limit written with a new value takes its target along; the
    // value it already has changes nothing.
    stage::Stage.XBoundary1 = 10;
    stage::Stage.NewXBoundary1 = 99;
    // Writing the current value back must leave the pending target 99 alone. Otherwise a script
    // that merely reads the limit would cancel the target through the write-back.
    WriteScriptVariable(VAR_STAGE_X_BOUNDARY1, 0, 10);
    EXPECT_EQ(stage::Stage.NewXBoundary1, 99);
    WriteScriptVariable(VAR_STAGE_X_BOUNDARY1, 0, 20);
    EXPECT_EQ(stage::Stage.XBoundary1, 20);
    EXPECT_EQ(stage::Stage.NewXBoundary1, 20);
    // The id three above X boundary 1 is Y boundary 2, and its target follows in the same way.
    WriteScriptVariable(VAR_STAGE_X_BOUNDARY1 + 3, 0, 700);
    EXPECT_EQ(stage::Stage.NewYBoundary2, 700);

    // The volume is clamped to 0 to 100 at both ends.
    WriteScriptVariable(VAR_MUSIC_VOLUME, 0, 150);
    EXPECT_EQ(ReadScriptVariable(VAR_MUSIC_VOLUME, 0), 100);
    WriteScriptVariable(VAR_MUSIC_VOLUME, 0, -3);
    EXPECT_EQ(ReadScriptVariable(VAR_MUSIC_VOLUME, 0), 0);

    WriteScriptVariable(VAR_Y_SCROLL_OFFSET, 0, 30);
    EXPECT_EQ(stage::ScrollWindowTop, 30);
    // The window is 240 high: 30 + 240 = 270.
    EXPECT_EQ(stage::ScrollWindowBottom, 270);
}

TEST_F(Interpreter, OutOfRangeIndexesReadZeroAndWriteNothing) {
    // The last object is the direct neighbour of index OBJECT_COUNT, so a copy taken before the
    // run shows whether it was touched.
    const ObjectEntity before = ObjectEntityList[OBJECT_COUNT - 1];
    // Index 2 is the last valid Flailing entry; reading it back as 1 shows that the bound is not
    // one too tight.
    player::PlayerList[0].Flailing[2] = 1;
    // The targets start at values other than the expected ones, so reading 0, or 1 for TempValue3,
    // is visible.
    Temp(0) = Temp(1) = Temp(2) = 5;
    Temp(3) = 0;
    // The backward index with object 0 running selects -1. The bad operands must not end the sub,
    // since the reads after them are checked too.
    RunSub(Assembler()
               .Op(FUNC_EQUAL)
               .V(Indexed(VAR_OBJECT_VALUE0, INDEX_ABSOLUTE, OBJECT_COUNT))
               .Const(1)
               .Op(FUNC_EQUAL)
               .V(Indexed(VAR_OBJECT_XPOS, INDEX_BACKWARD, 1))
               .Const(1)
               .Op(FUNC_EQUAL)
               .V(Indexed(VAR_PLAYER_FLAILING, INDEX_ABSOLUTE, 3))
               .Const(1)
               .Op(FUNC_EQUAL)
               .V(Indexed(VAR_GLOBAL, INDEX_ABSOLUTE, 256))
               .Const(1)
               .Op(FUNC_EQUAL)
               .V(T0)
               .V(Indexed(VAR_OBJECT_VALUE0, INDEX_ABSOLUTE, -5))
               .Op(FUNC_EQUAL)
               .V(T1)
               .V(Indexed(VAR_PLAYER_FLAILING, INDEX_ABSOLUTE, -1))
               .Op(FUNC_EQUAL)
               .V(T2)
               .V(Indexed(VAR_GLOBAL, INDEX_ABSOLUTE, 300))
               .Op(FUNC_EQUAL)
               .V(VAR_TEMP_VALUE0 + 3)
               .V(Indexed(VAR_PLAYER_FLAILING, INDEX_ABSOLUTE, 2)));
    EXPECT_EQ(std::memcmp(&before, &ObjectEntityList[OBJECT_COUNT - 1], sizeof(before)), 0);
    EXPECT_EQ(Temp(0), 0);
    EXPECT_EQ(Temp(1), 0);
    EXPECT_EQ(Temp(2), 0);
    EXPECT_EQ(Temp(3), 1);
}

// if / else / endif: records [0] after else (or the endif itself), [1] after endif.
Assembler IfElse(int32_t jump, int32_t compareTo, bool withElse, int32_t* falseAt, int32_t* endAt) {
    Assembler a;
    // The first operand of a block opcode is the offset of its records, added to the sub's jump
    // base; the compared values follow.
    a.Op(FUNC_IF_EQUAL).Const(jump).V(T0).Const(compareTo);
    a.Op(FUNC_EQUAL).V(T1).Const(1);
    if (withElse) {
        // Reached from the true branch. It jumps to record [1], beyond endif, so it has to pop the
        // block itself.
        a.Op(FUNC_ELSE);
        *falseAt = a.Here();
        a.Op(FUNC_EQUAL).V(T1).Const(2);
    } else {
        *falseAt = a.Here();
    }
    // Without an else the false jump lands on this opcode and not behind it, so the block pushed
    // by the if is still popped.
    a.Op(FUNC_ENDIF);
    *endAt = a.Here();
    return a;
}

TEST_F(Interpreter, IfElseTakesOneBranchAndBalancesTheBlockStack) {
    for (bool withElse : {true, false}) {
        for (int32_t value : {0, 1}) {
            int32_t falseAt = 0, endAt = 0;
            Assembler a = IfElse(0, 1, withElse, &falseAt, &endAt);
            // Counts arrivals behind the endif: exactly one for either branch.
            a.Op(FUNC_INC).V(T2);
            Temp(0) = value;
            Temp(1) = Temp(2) = 0;
            RunSub(a, {falseAt, endAt});
            // The true branch sets 1, the else branch sets 2, and a false condition without else
            // leaves 0.
            const int32_t expected = value == 1 ? 1 : (withElse ? 2 : 0);
            EXPECT_EQ(Temp(1), expected) << withElse << value;
            EXPECT_EQ(Temp(2), 1);
            EXPECT_EQ(ScriptBlockDepth(), 0);
        }
    }
}

TEST_F(Interpreter, WhileLoopsAndSkipsWithoutPushing) {
    // while TempValue0 < 100: TempValue0++ ; TempValue1++  (1000 rounds would
    // overflow the block stack if a round leaked a block)
    Assembler a;
    a.Op(FUNC_W_LOWER).Const(0).V(T0).Const(1000);
    a.Op(FUNC_INC).V(T0);
    // Pops the block and returns to record [0], the while itself, which tests again and pushes a
    // new block when the condition holds.
    a.Op(FUNC_LOOP);
    const int32_t after = a.Here();
    a.Op(FUNC_INC).V(T1);
    // Record [0] is the position of the while, 0 here, and [1] the position behind loop, used when
    // the condition is false.
    RunSub(a, {0, after});
    EXPECT_EQ(Temp(0), 1000);
    EXPECT_EQ(Temp(1), 1);
    EXPECT_EQ(ScriptBlockDepth(), 0);

    Temp(0) = 5000; // false on entry: straight past loop
    Temp(1) = 0;
    // The code and records placed by RunSub are still in the stores, so the same sub can run again
    // directly.
    RunScriptSub(0, 0, SubObjectMain);
    EXPECT_EQ(Temp(0), 5000);
    EXPECT_EQ(Temp(1), 1);
    EXPECT_EQ(ScriptBlockDepth(), 0);
}

// switch TempValue0: case 2: T1 = 20 break; case 5: T1 = 50 break; [default: T1 = 99]; endswitch;
// T2++
struct SwitchSub {
    Assembler Code;
    std::vector<int32_t> Record;
};
SwitchSub BuildSwitch(bool withDefault) {
    SwitchSub s;
    Assembler& a = s.Code;
    // The operands are the record offset and then the value to switch on.
    a.Op(FUNC_SWITCH).Const(0).V(T0);
    const int32_t case2 = a.Here();
    // Break jumps to the end record, past endswitch, so it has to pop the switch's block on its
    // own.
    a.Op(FUNC_EQUAL).V(T1).Const(20).Op(FUNC_BREAK);
    const int32_t case5 = a.Here();
    a.Op(FUNC_EQUAL).V(T1).Const(50).Op(FUNC_BREAK);
    // Where unmatched values go. Without a default this is the endswitch, which then pops the
    // block.
    int32_t def = a.Here();
    if (withDefault) a.Op(FUNC_EQUAL).V(T1).Const(99);
    if (!withDefault) def = a.Here();
    a.Op(FUNC_ENDSWITCH);
    const int32_t end = a.Here();
    a.Op(FUNC_INC).V(T2);
    // Lowest case, highest case, default, end, then one position for each value from 2 to 5. Value
    // 5 takes entry 4 + (5 - 2) = 7, which is case5; values 3 and 4 have no case and hold the
    // default position.
    s.Record = {2, 5, def, end, case2, def, def, case5};
    return s;
}

TEST_F(Interpreter, SwitchReachesCasesDefaultAndEnd) {
    // 1 and 6 lie just outside the range 2 to 5, and 3 and 4 are holes inside it. INT_MIN must be
    // rejected by the range test first, because INT_MIN - 2 does not fit in 32 bits.
    struct Case {
        bool WithDefault;
        int32_t Value, Expected;
    } cases[] = {{true, 2, 20},  {true, 5, 50},    {true, 1, 99},       {true, 6, 99},
                 {true, 3, 99},  {true, 4, 99},    {false, 2, 20},      {false, 1, -1},
                 {false, 4, -1}, {false, 600, -1}, {false, INT_MIN, -1}};
    for (const Case& c : cases) {
        SwitchSub s = BuildSwitch(c.WithDefault);
        // Place copies the words as they are, so End has to be appended here.
        s.Code.Op(FUNC_END);
        fixture::Place(s.Code, 0);
        // Place takes an initializer list, which a vector cannot be passed as, so the records are
        // copied by hand.
        for (size_t i = 0; i < s.Record.size(); ++i) JumpTargets[i] = s.Record[i];
        Temp(0) = c.Value;
        // -1 stays when no case and no default ran.
        Temp(1) = -1;
        Temp(2) = 0;
        RunScriptSub(0, 0, SubObjectMain);
        EXPECT_EQ(Temp(1), c.Expected) << c.WithDefault << " " << c.Value;
        EXPECT_EQ(Temp(2), 1);
        EXPECT_EQ(ScriptBlockDepth(), 0);
    }
}

TEST_F(Interpreter, BreakInsideIfInsideSwitchLeavesTheSwitch) {
    // switch T0 (record at 0, one case 0)
    //   case 0: if T1 == 1 (record at 5): T2 = 7; break; endif; T2 = 8; break
    // endswitch; T3 = T2
    Assembler a;
    a.Op(FUNC_SWITCH).Const(0).V(T0);
    const int32_t case0 = a.Here();
    // The switch record takes five entries, two limits, default, end and one case, so the records
    // of the if start at 5.
    a.Op(FUNC_IF_EQUAL).Const(5).V(T1).Const(1);
    a.Op(FUNC_EQUAL).V(T2).Const(7);
    // Two blocks are open here. Both have to be gone after the break, and the assignment of 8 must
    // be skipped.
    a.Op(FUNC_BREAK);
    const int32_t ifFalse = a.Here();
    a.Op(FUNC_ENDIF);
    const int32_t ifEnd = a.Here();
    a.Op(FUNC_EQUAL).V(T2).Const(8);
    a.Op(FUNC_BREAK);
    const int32_t def = a.Here();
    a.Op(FUNC_ENDSWITCH);
    const int32_t end = a.Here();
    a.Op(FUNC_EQUAL).V(VAR_TEMP_VALUE0 + 3).V(T2);
    for (int32_t taken : {1, 0}) {
        Temp(0) = 0;
        Temp(1) = taken;
        Temp(2) = Temp(3) = 0;
        // Lowest and highest case are both 0. The last two entries are the false and end positions
        // of the if.
        RunSub(a, {0, 0, def, end, case0, ifFalse, ifEnd});
        EXPECT_EQ(Temp(3), taken ? 7 : 8);
        EXPECT_EQ(ScriptBlockDepth(), 0);
    }
}

TEST_F(Interpreter, Maths) {
    // Sin and Cos divide the circle into 512 steps with amplitude 512, so 128 is a quarter turn
    // and 640 wraps to 640 - 512 = 128. The 256 variants use 256 steps and amplitude 256. INT_MIN
    // has no positive counterpart in 32 bits, but its low bits are zero, so it lands on angle 0.
    struct Case {
        int32_t Opcode, Angle, Expected;
    } cases[] = {
        {FUNC_SIN, 128, 512},   {FUNC_SIN, -128, 512}, // a negative angle uses its absolute value
        {FUNC_SIN, 640, 512},   {FUNC_COS, 256, -512},   {FUNC_COS, -256, -512},
        {FUNC_SIN256, 64, 256}, {FUNC_SIN256, -64, 256}, {FUNC_COS256, 128, -256},
        {FUNC_SIN, INT_MIN, 0},
    };
    for (const Case& c : cases) {
        RunSub(Assembler().Op(c.Opcode).V(T0).Const(c.Angle));
        EXPECT_EQ(Temp(0), c.Expected) << "opcode " << c.Opcode << " angle " << c.Angle;
    }
    // (512 >> 2) + 10 - 3
    RunSub(Assembler().Op(FUNC_SIN_CHANGE).V(T0).Const(-128).Const(2).Const(10).Const(3));
    EXPECT_EQ(Temp(0), 135);
    // The shift count is masked as in the shift opcodes: 33 AND 31 is 1, and 512 >> 1 is 256.
    RunSub(Assembler().Op(FUNC_COS_CHANGE).V(T0).Const(0).Const(33).Const(0).Const(0));
    EXPECT_EQ(Temp(0), 256);

    // The weight belongs to the first value: 256 returns it whole, and 0 returns the second.
    RunSub(Assembler().Op(FUNC_INTERPOLATE).V(T0).Const(100).Const(0).Const(256));
    EXPECT_EQ(Temp(0), 100);
    RunSub(Assembler().Op(FUNC_INTERPOLATE).V(T0).Const(100).Const(0).Const(0));
    EXPECT_EQ(Temp(0), 0);
    // The sum is shifted once: (3 * 128 + 0 * 128) >> 8 rounds the half away.
    RunSub(Assembler().Op(FUNC_INTERPOLATE).V(T0).Const(3).Const(0).Const(128));
    EXPECT_EQ(Temp(0), 1);
    // Each product is shifted separately: (1*128 >> 8) + (1*128 >> 8) = 0.
    RunSub(Assembler()
               .Op(FUNC_INTERPOLATE_XY)
               .V(T0)
               .V(T1)
               .Const(1)
               .Const(1)
               .Const(3)
               .Const(3)
               .Const(128));
    EXPECT_EQ(Temp(0), 0);
    // (3 * 128 >> 8) twice is 1 + 1 = 2; shifting the sum once would give 768 >> 8 = 3.
    EXPECT_EQ(Temp(1), 2);

    // ATan2 leaves its target as it was, so the marker has to survive.
    Temp(0) = 77;
    RunSub(Assembler().Op(FUNC_ATAN2).V(T0).Const(1).Const(1));
    EXPECT_EQ(Temp(0), 77);
}

TEST_F(Interpreter, RandStaysInRangeAndMaxZeroLeavesTheOperand) {
    for (int i = 0; i < 200; ++i) {
        // A negative limit works by its size: -3 gives 0 to 2, not negative numbers.
        RunSub(Assembler().Op(FUNC_RAND).V(T0).Const(10).Op(FUNC_RAND).V(T1).Const(-3));
        EXPECT_GE(Temp(0), 0);
        EXPECT_LT(Temp(0), 10);
        EXPECT_GE(Temp(1), 0);
        EXPECT_LT(Temp(1), 3);
    }
    // A limit of 0 leaves no number to draw, so the operand keeps its old value.
    Temp(0) = -42;
    RunSub(Assembler().Op(FUNC_RAND).V(T0).Const(0));
    EXPECT_EQ(Temp(0), -42);
}

TEST_F(Interpreter, SpriteFramesOnlyInStartupSubsAndUpToTheLimit) {
    DefinedFrameCount = 0;
    Assembler frame = Assembler()
                          .Op(FUNC_SPRITE_FRAME)
                          .Const(-8)
                          .Const(-16)
                          .Const(16)
                          .Const(32)
                          .Const(64)
                          .Const(96);
    // The same bytecode in a main sub must add nothing; the sub kind decides, not the opcode.
    RunSub(frame, {}, SubObjectMain);
    EXPECT_EQ(DefinedFrameCount, 0);
    RunSub(frame, {}, SubObjectStartup);
    // Fatal on failure, because the fields of frame 0 mean nothing if no frame was defined.
    ASSERT_EQ(DefinedFrameCount, 1);
    const ScriptSpriteFrame& f = DefinedFrames[0];
    EXPECT_EQ(f.OriginX, -8);
    EXPECT_EQ(f.OriginY, -16);
    EXPECT_EQ(f.Width, 16);
    EXPECT_EQ(f.Height, 32);
    EXPECT_EQ(f.SheetX, 64);
    EXPECT_EQ(f.SheetY, 96);

    // Pretends the table is full; one more frame has to be ignored instead of written behind the
    // last slot.
    DefinedFrameCount = DEFINED_FRAME_COUNT;
    RunSub(frame, {}, SubObjectStartup);
    EXPECT_EQ(DefinedFrameCount, DEFINED_FRAME_COUNT);
}

TEST_F(Interpreter, StringOperandsLandInTheTextBuffer) {
    // 16 characters take 16 / 4 + 1 = 5 packed words, the last one holding the closing quote.
    RunSub(Assembler().Op(FUNC_LOAD_SPRITE_SHEET).Str("Global/Items.gif"));
    EXPECT_STREQ(TextBuffer, "Global/Items.gif");
    // A shorter text over the longer one shows that the buffer is terminated again and keeps no
    // tail.
    RunSub(Assembler().Op(FUNC_LOAD_SPRITE_SHEET).Str("abc").Op(FUNC_EQUAL).V(T0).Const(3));
    EXPECT_STREQ(TextBuffer, "abc");
    EXPECT_EQ(Temp(0), 3); // the packed words were skipped exactly
}

TEST_F(Interpreter, BadBytecodeEndsTheSub) {
    // A jump record pointing outside the code store, an unknown opcode, an
    // operand of unknown type and an oversized string: each ends the sub.
    RunSub(Assembler().Op(FUNC_IF_EQUAL).Const(0).Const(0).Const(1).Op(FUNC_INC).V(T0), {-10, 0});
    EXPECT_EQ(Temp(0), 0);
    // Here the record offset itself is the first one behind the jump table.
    RunSub(
        Assembler().Op(FUNC_IF_EQUAL).Const(JUMP_TARGET_SIZE).Const(0).Const(1).Op(FUNC_INC).V(T0));
    EXPECT_EQ(Temp(0), 0);
    RunSub(Assembler().Op(500).Op(FUNC_INC).V(T0));
    EXPECT_EQ(Temp(0), 0);
    Assembler bad;
    bad.Op(FUNC_EQUAL).V(T0);
    // An operand type word that is not one of the known kinds, in the place of the second operand.
    bad.Words.push_back(9);
    RunSub(bad.Op(FUNC_INC).V(T0));
    EXPECT_EQ(Temp(0), 0);
    Assembler huge;
    huge.Op(FUNC_LOAD_SPRITE_SHEET).Words.push_back(OPERAND_STRING);
    // The length asks for more packed words than the whole store has. There is no value to check
    // afterwards; the run just has to come back.
    huge.Words.push_back(SCRIPT_CODE_SIZE * 4);
    RunSub(huge);

    // Code running into the end of the store without End stops there.
    ScriptCode[SCRIPT_CODE_SIZE - 3] = FUNC_INC;
    ScriptCode[SCRIPT_CODE_SIZE - 2] = OPERAND_VARIABLE;
    ScriptCode[SCRIPT_CODE_SIZE - 1] = 0;
    RunScriptSub(SCRIPT_CODE_SIZE - 3, 0, SubObjectMain);

    // A string operand ending on the store's last word but one, followed by a
    // variable operand that would need words past the end: the operand is
    // refused before anything past the store is read (the address sanitizer
    // build reports a read past ScriptCode otherwise).
    {
        // One opcode, the string type, its length, nine packed words and one operand type make 13
        // words, so the last one falls exactly on the end of the store.
        const int32_t at = SCRIPT_CODE_SIZE - 13;
        ScriptCode[at] = FUNC_ADD;
        ScriptCode[at + 1] = OPERAND_STRING;
        ScriptCode[at + 2] = 35; // nine packed words
        // 35 / 4 + 1 = 9 words hold 36 characters; the length 35 decides where the text ends, not
        // the word count.
        for (int32_t w = 0; w < 9; ++w) ScriptCode[at + 3 + w] = 0x41414141;
        ScriptCode[SCRIPT_CODE_SIZE - 1] = OPERAND_VARIABLE;
        RunScriptSub(at, 0, SubObjectMain);
        // The text arrived, so the first operand was decoded before the second one was refused.
        EXPECT_STREQ(TextBuffer, std::string(35, 'A').c_str());
    }

    // Blocks opened and never closed: pushing stops at the stack's limit.
    Assembler deep;
    // A round pushes two blocks, the while and the if, but loop pops just one, so the stack grows
    // by one entry per round.
    deep.Op(FUNC_W_EQUAL).Const(0).Const(0).Const(0);
    deep.Op(FUNC_IF_EQUAL).Const(2).Const(0).Const(0);
    deep.Op(FUNC_INC).V(T1);
    deep.Op(FUNC_LOOP); // pops the if and jumps to its record [0]: the while again
    Temp(1) = 0;
    // Two record pairs, for the while at 0 and the if at 2, all pointing to the start of the sub.
    RunSub(deep, {0, 0, 0, 0});
    // TempValue1 counts rounds, and with one entry left over per round it must stay below the
    // stack size.
    EXPECT_GT(Temp(1), 1000);
    EXPECT_LT(Temp(1), BLOCK_STACK_SIZE);
}

} // namespace
} // namespace koral::script

namespace koral::script {
namespace {

using InterpreterBuiltIns = Interpreter;

TEST_F(InterpreterBuiltIns, MenusStageAndOutOfRangeNumbers) {
    // The fixture's reset does not touch the menus, so they are cleared here.
    graphics::ResetMenus();
    // Set to a different state first, so the change made by the last opcode can be seen.
    stage::StageState = stage::StageRunning;
    // Menu numbers 2, -1 and 9 do not exist. Those calls must do nothing and let the sub go on,
    // since the assignments and the stage load come after them.
    RunSub(Assembler()
               .Op(FUNC_SETUP_MENU)
               .Const(0)
               .Const(0)
               .Const(1)
               .Const(0)
               .Op(FUNC_ADD_MENU_ENTRY)
               .Const(0)
               .Str("PLAY")
               .Const(1)
               .Op(FUNC_ADD_MENU_ENTRY)
               .Const(2)
               .Str("NONE")
               .Const(1) // no menu 2
               .Op(FUNC_EDIT_MENU_ENTRY)
               .Const(-1)
               .Str("NONE")
               .Const(0)
               .Const(0)
               .Op(FUNC_DRAW_MENU)
               .Const(9)
               .Const(0)
               .Const(0)
               .Op(FUNC_EQUAL)
               .V(VAR_MENU1_SELECTION)
               .Const(0x103)
               .Op(FUNC_EQUAL)
               .V(VAR_MENU2_SELECTION)
               .Const(4)
               .Op(FUNC_EQUAL)
               .V(T0)
               .V(VAR_MENU1_SELECTION)
               .Op(FUNC_LOAD_STAGE));
    // The entry added to menu 0 counts; the ones with a bad number must not end up in either menu.
    EXPECT_EQ(graphics::MenuBoxes[0].LineCount, 1);
    EXPECT_EQ(graphics::MenuBoxes[1].LineCount, 0);
    // The selection keeps the low byte: 0x103 AND 0xFF is 3, and reading the variable gives the
    // same 3.
    EXPECT_EQ(graphics::MenuBoxes[0].FirstSelection, 3);
    EXPECT_EQ(graphics::MenuBoxes[1].FirstSelection, 4);
    EXPECT_EQ(Temp(0), 3);
    EXPECT_EQ(stage::StageState, stage::StageLoad);
}

} // namespace
} // namespace koral::script
