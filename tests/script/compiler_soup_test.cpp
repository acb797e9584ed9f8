// Scripts made of random fragments of the language: whatever the text, the
// compiler never writes past its stores, every recorded sub decodes into whole
// instructions ending in End, and every jump record it points at holds
// positions of instructions inside that sub.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/stage/game_config.h"

using namespace koral::script;

namespace {

// Pieces are joined with nothing between them, so neighbours form new tokens: "subPlayerState",
// "3" and "\n" in a row make a player state header. Keywords such as "if " carry the blank they
// need to be taken as keywords. "\n" is listed three times so that lines end more often and stay
// short enough to compile.
const char* const Fragments[] = {
    "subObjectMain\n",
    "subObjectDraw\n",
    "subPlayerMain\n",
    "subPlayerState",
    "endsub\n",
    "if ",
    "while ",
    "switch ",
    "case ",
    "default:",
    "endif\n",
    "else\n",
    "loop\n",
    "endswitch\n",
    "break\n",
    "==",
    ">=",
    "<",
    "!=",
    "=",
    "+=",
    "++",
    "<<=",
    "(",
    ")",
    ",",
    "[",
    "]",
    "+",
    "-",
    "\"",
    "//",
    ";",
    "\t",
    " ",
    "Object.XPos",
    "TempValue0",
    "ArrayPos0",
    "#alias ",
    ":",
    "1",
    "0x1F",
    "70000",
    "-70000",
    "3",
    "\n",
    "\n",
    "\n",
    "PlaySfx",
    "LoadSpriteSheet",
    "InterpolateXY",
    "Global",
    "X",
    "true",
    "\r\n",
};
// Taken from the array, so new fragments are drawn at once. Changing the count also changes which
// script each seed gives.
constexpr int FragmentCount = sizeof(Fragments) / sizeof(Fragments[0]);

// A linear congruential generator: unsigned wrap-around keeps State modulo 2^32, and the shift
// drops the low eight bits, which repeat after short periods in such a generator. Next gives 0 to
// 16777215, and a literal seed repeats the same values on each run, so a failing round can be
// reproduced.
struct Lcg {
    uint32_t State;
    uint32_t Next() {
        State = State * 1664525u + 1013904223u;
        return State >> 8;
    }
};

// Decodes the sub at entry; returns false when it does not end in End inside
// the written code. Fills the instruction starts (relative) and the block
// openers met (relative jump number and opcode).
bool DecodeSub(int32_t entry, std::set<int32_t>* starts,
               std::vector<std::pair<int32_t, int32_t>>* blocks) {
    int32_t pos = entry;
    while (pos < ScriptCodePosition) {
        // The End word is entered too, since an exit may lead to it: a block still open at the end
        // of a sub jumps there.
        starts->insert(pos - entry);
        int32_t op = ScriptCode[pos++];
        if (op == FUNC_END) return true;
        if (op < 0 || op >= FUNCTION_COUNT) return false;
        int32_t firstOperandAt = pos;
        for (int32_t p = 0; p < FunctionTable[op].ParameterCount; ++p) {
            if (pos >= ScriptCodePosition) return false;
            switch (ScriptCode[pos]) {
            case OPERAND_VARIABLE:
                // Without an index the operand is kind, mode and variable id, 3 words. With one, a
                // flag and the index value come between mode and id, making 5.
                pos += ScriptCode[pos + 1] == INDEX_NONE ? 3 : 5;
                break;
            case OPERAND_CONSTANT:
                pos += 2;
                break;
            case OPERAND_STRING:
                // Kind and length, then the packed text. The closing quote is packed as well, so
                // length 3 takes 3 / 4 + 1 = 1 word and length 4 takes 2.
                pos += 2 + ScriptCode[pos + 1] / 4 + 1;
                break;
            default:
                return false;
            }
        }
        bool opener = (op >= FUNC_IF_EQUAL && op <= FUNC_IF_NOT_EQUAL) ||
                      (op >= FUNC_W_EQUAL && op <= FUNC_W_NOT_EQUAL) || op == FUNC_SWITCH;
        // The first operand of a block opener is its record number, written by the compiler as a
        // constant. Another kind there means the operands are out of step.
        if (opener) {
            if (ScriptCode[firstOperandAt] != OPERAND_CONSTANT) return false;
            blocks->push_back({ScriptCode[firstOperandAt + 1], op});
        }
    }
    // The written code ran out before an End was met.
    return false;
}

// Checks one entry point, a code position with its jump base. A failed ASSERT leaves only this
// function, so the tests ask HasFatalFailure afterwards to stop their rounds.
void CheckSub(int32_t code, int32_t jump, const std::string& script) {
    if (code == UNSET_CODE_OFFSET) {
        EXPECT_EQ(jump, UNSET_JUMP_OFFSET);
        return;
    }
    ASSERT_LT(code, ScriptCodePosition) << script;
    // Equality is allowed: a sub without blocks stores no records, so its base may equal the next
    // free position.
    ASSERT_LE(jump, JumpTargetPosition) << script;
    std::set<int32_t> starts;
    std::vector<std::pair<int32_t, int32_t>> blocks;
    ASSERT_TRUE(DecodeSub(code, &starts, &blocks)) << script;
    for (auto [number, op] : blocks) {
        // Record numbers count from the sub's own jump base, while the positions stored in a
        // record count from the sub's first word, as starts does.
        int32_t record = jump + number;
        bool isSwitch = op == FUNC_SWITCH;
        ASSERT_GE(number, 0) << script;
        // Checked before JumpTargets is read: two words for an if or while, four header words for
        // a switch.
        ASSERT_LE(record + (isSwitch ? 4 : 2), JumpTargetPosition) << script;
        if (!isSwitch) {
            EXPECT_TRUE(starts.count(JumpTargets[record])) << script;
            EXPECT_TRUE(starts.count(JumpTargets[record + 1])) << script;
            continue;
        }
        EXPECT_TRUE(starts.count(JumpTargets[record + SWITCH_DEFAULT])) << script;
        EXPECT_TRUE(starts.count(JumpTargets[record + SWITCH_END])) << script;
        int32_t lowest = JumpTargets[record + SWITCH_LOWEST];
        int32_t highest = JumpTargets[record + SWITCH_HIGHEST];
        // A switch without integer cases keeps lowest 65536 and highest -65536 and has no table to
        // look at.
        if (highest < lowest) continue;
        // Widened before the subtraction, so case values far apart cannot overflow 32 bits.
        int64_t words = static_cast<int64_t>(highest) - lowest + 1;
        ASSERT_LE(record + SWITCH_CASES + words, JumpTargetPosition) << script;
        for (int64_t i = 0; i < words; ++i)
            EXPECT_TRUE(starts.count(JumpTargets[record + SWITCH_CASES + i])) << script;
    }
}

TEST(CompilerSoup, AnyTextCompilesToWholeSubsWithValidJumpRecords) {
    koral::stage::GlobalValues.Count = 0;
    Lcg random = {12345};
    for (int round = 0; round < 400; ++round) {
        // The header puts the first fragments inside a sub; without it they would be ignored until
        // a header happened to be drawn.
        std::string script = "subObjectMain\n";
        int32_t length = 20 + static_cast<int32_t>(random.Next() % 300);
        for (int32_t i = 0; i < length; ++i) script += Fragments[random.Next() % FragmentCount];
        ResetScripts();
        // Slot 0 lets player subs record entry points in PlayerScripts[0]; slot 2 is an object
        // slot, where they compile but record none.
        int32_t slot = static_cast<int32_t>(random.Next() % 3) * 2; // 0, 2 or 4
        CompileScriptText("soup", script.data(), static_cast<int32_t>(script.size()), slot);
        // The position is the next free word, so it may reach the unset offset but not pass it.
        ASSERT_LE(ScriptCodePosition, UNSET_CODE_OFFSET);
        ASSERT_LE(JumpTargetPosition, UNSET_JUMP_OFFSET);
        // An unset entry point leads to this word, and 0 is FUNC_END, so it has to stay 0 whatever
        // was compiled.
        ASSERT_EQ(ScriptCode[UNSET_CODE_OFFSET], 0);
        ASSERT_EQ(BlockStackTop, 0);
        const ObjectTypeScript& type = ObjectTypeScripts[slot];
        CheckSub(type.MainCode, type.MainJump, script);
        CheckSub(type.DrawCode, type.DrawJump, script);
        const PlayerScript& player = PlayerScripts[0];
        CheckSub(player.MainCode, player.MainJump, script);
        for (int s = 0; s < PLAYER_STATE_COUNT; ++s)
            CheckSub(player.StateCode[s], player.StateJump[s], script);
        if (HasFatalFailure()) return;
    }
}

// The same, with the text broken at the byte level: stray NULs and bytes above
// 127, lines and names far longer than any field, numbers past 32 bits and
// files cut anywhere.
TEST(CompilerSoup, RawBytesAndOverlongTokensStayInsideTheStores) {
    koral::stage::GlobalValues.Count = 0;
    Lcg random = {777};
    for (int round = 0; round < 300; ++round) {
        std::string script = "subObjectMain\n";
        int32_t length = 20 + static_cast<int32_t>(random.Next() % 200);
        for (int32_t i = 0; i < length; ++i) {
            switch (random.Next() % 8) {
            case 0:
                // The cast keeps the low eight bits, so every byte value can occur. A zero byte
                // does not end the script, because its size is passed along.
                script += static_cast<char>(random.Next());
                break;
            case 1:
                // Runs of 1 to 600 equal letters, on both sides of the 255-character line limit.
                script += std::string(1 + random.Next() % 600, 'a' + random.Next() % 26);
                break;
            case 2:
                script += std::to_string(random.Next()) + std::to_string(random.Next());
                break;
            case 3:
                // The quote is left open, so a string can run on to the end of its line.
                script += "\"" + std::string(random.Next() % 400, 'q');
                break;
            default:
                script += Fragments[random.Next() % FragmentCount];
                break;
            }
        }
        // Keeps between zero and all of the characters, so the cut may fall inside the opening
        // header and leave no sub at all.
        script.resize(random.Next() % (script.size() + 1));
        ResetScripts();
        CompileScriptText("bytes", script.data(), static_cast<int32_t>(script.size()), 0);
        ASSERT_LE(ScriptCodePosition, UNSET_CODE_OFFSET);
        ASSERT_LE(JumpTargetPosition, UNSET_JUMP_OFFSET);
        ASSERT_EQ(ScriptCode[UNSET_CODE_OFFSET], 0);
        ASSERT_EQ(BlockStackTop, 0);
        const ObjectTypeScript& type = ObjectTypeScripts[0];
        CheckSub(type.MainCode, type.MainJump, script);
        CheckSub(type.DrawCode, type.DrawJump, script);
        if (HasFatalFailure()) return;
    }
}

// Soup without backward jumps (no while/loop) also runs: whatever operands the
// compiler let through (indexes, ids, strings, switch ranges), the interpreter
// ends every sub without reading or writing outside a table (the sanitizer
// build is what watches it).
TEST(CompilerSoup, CompiledSoupRunsToItsEnd) {
    koral::stage::GlobalValues.Count = 0;
    Lcg random = {4711};
    for (int round = 0; round < 300; ++round) {
        std::string script = "subObjectMain\n";
        int32_t length = 20 + static_cast<int32_t>(random.Next() % 300);
        for (int32_t i = 0; i < length; ++i) {
            std::string piece = Fragments[random.Next() % FragmentCount];
            // The skipped draw still counts towards length, so these scripts come out a little
            // shorter.
            if (piece == "while " || piece == "loop\n") continue;
            script += piece;
        }
        ResetScripts();
        CompileScriptText("run", script.data(), static_cast<int32_t>(script.size()), 0);
        const ObjectTypeScript& type = ObjectTypeScripts[0];
        if (type.MainCode > 0) RunScriptSub(type.MainCode, type.MainJump, SubObjectMain);
        if (type.DrawCode > 0) RunScriptSub(type.DrawCode, type.DrawJump, SubObjectDraw);
    }
}

} // namespace
