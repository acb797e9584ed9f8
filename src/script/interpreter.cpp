// The execution loop: operand decoding, the write-back rule, control flow,
// arithmetic and maths. Built-in functions owned by other subsystems are
// dispatched through interpreter_links.cpp.
#include "script/interpreter.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/engine.h"
#include "engine/log.h"
#include "player/player.h"
#include "script/compiler.h"
#include "script/interpreter_access.h"
#include "script/interpreter_links.h"
#include "script/objects.h"
#include "script/vocabulary.h"

namespace koral::script {

// Runs compiled script code one instruction at a time. Each pass of the loop fetches an opcode,
// decodes its operands into ScriptRegisters.Operands, executes it on those copies and, for
// assigning opcodes, stores the copies back into the variables they came from. Blocks take their
// branch positions from records in JumpTargets, and the shared block stack remembers which record
// each open block uses. Comparisons and collision tests report through CheckResult. Registers,
// stack and text buffer are globals, so state from one instruction or run stays visible until it
// is overwritten.
ScriptRegistersRecord ScriptRegisters = {};
ScriptSpriteFrame DefinedFrames[DEFINED_FRAME_COUNT];
// Number of leading DefinedFrames entries in use; DefineSpriteFrame appends here and stops at
// DEFINED_FRAME_COUNT.
int32_t DefinedFrameCount = 0;

namespace {

// Kinds of the blocks open at run time, kept beside BlockStack so that break
// finds its switch through any if or while opened inside it.
enum BlockKind : uint8_t { BLOCK_IF, BLOCK_WHILE, BLOCK_SWITCH };

uint8_t BlockKinds[BLOCK_STACK_SIZE];

constexpr int32_t CODE_LIMIT = SCRIPT_CODE_SIZE;
constexpr int32_t JUMP_LIMIT = JUMP_TARGET_SIZE;

// Signed overflow is undefined in C++, so script arithmetic goes through unsigned values and
// wraps: INT_MAX + 1 gives INT_MIN.
inline int32_t AddWrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t SubWrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t MulWrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Table index of an angle: a negative angle uses its absolute value.
inline int32_t AngleIndex(int32_t angle, int32_t steps) {
    // The mask replaces a modulo, so steps must be a power of two. With 512 steps, 522 gives 10,
    // and -10 gives (512 + 10) & 511, also 10.
    if (angle >= 0) return angle & (steps - 1);
    return static_cast<int32_t>((static_cast<uint32_t>(steps) - static_cast<uint32_t>(angle)) &
                                static_cast<uint32_t>(steps - 1));
}

// Entity number selected by a variable operand's index (mode, kind, value).
inline int32_t IndexedEntity(int32_t mode, int32_t kind, int32_t value) {
    int32_t k = value;
    // A kind other than 0 means value names an index register rather than being the index itself.
    if (kind != 0) {
        switch (value) {
        case 0:
            k = ScriptRegisters.ArrayPos0;
            break;
        case 1:
            k = ScriptRegisters.ArrayPos1;
            break;
        case 2:
            k = ScriptRegisters.TempObjectPos;
            break;
        default:
            k = 0;
            break; // no such register
        }
    }
    // Mode 1 is absolute; modes 2 and 3 count forwards and backwards from the running object. With
    // RunningObject 10 and an index of 2 they select 2, 12 and 8.
    switch (mode) {
    case 1:
        return k;
    case 2:
        return AddWrap(RunningObject, k);
    case 3:
        return SubWrap(RunningObject, k);
    default:
        return RunningObject;
    }
}

// Decodes one operand at pos into *out (strings into TextBuffer, *out left
// unchanged). Returns false on bytecode that leaves ScriptCode or is not an operand.
inline bool DecodeOperand(const int32_t* code, int32_t& pos, int32_t* out) {
    // The longest fixed form is five words: type, mode, kind, value and variable. If five words
    // remain, no check is needed here; a string's text is checked separately below.
    if (pos > CODE_LIMIT - 5) {
        // Near the end of the store: check every word before reading it.
        if (pos >= CODE_LIMIT) return false;
        const int32_t type = code[pos];
        int32_t need = type == OPERAND_CONSTANT ? 2 : type == OPERAND_VARIABLE ? 3 : 2;
        // A variable with mode 0 takes three words, because kind and value are present only for
        // the other modes.
        if (type == OPERAND_VARIABLE && pos + 1 < CODE_LIMIT && code[pos + 1] != 0) need = 5;
        if (pos + need > CODE_LIMIT) return false;
    }
    const int32_t type = code[pos++];
    if (type == OPERAND_CONSTANT) {
        *out = code[pos++];
        return true;
    }
    if (type == OPERAND_VARIABLE) {
        const int32_t mode = code[pos++];
        // Mode 0 means the running object's own variable.
        int32_t entity = RunningObject;
        if (mode != 0) {
            const int32_t kind = code[pos];
            const int32_t value = code[pos + 1];
            pos += 2;
            entity = IndexedEntity(mode, kind, value);
        }
        *out = ReadVariableFast(code[pos++], entity);
        return true;
    }
    if (type == OPERAND_STRING) {
        const int32_t length = code[pos++];
        if (length < 0) return false;
        // The text always takes at least one word, and a length divisible by 4 takes an extra one:
        // length 3 uses one word, length 4 uses two.
        const int32_t words = length / 4 + 1;
        // Comparing with the words that remain, instead of adding to pos, keeps a huge length from
        // overflowing the check.
        if (words > CODE_LIMIT - pos) return false;
        // Text too long for TextBuffer is cut to leave room for the terminator, but pos still
        // advances over all its words, so the next operand is found correctly.
        const int32_t kept = length < TEXT_BUFFER_SIZE - 1 ? length : TEXT_BUFFER_SIZE - 1;
        for (int32_t i = 0; i < kept; ++i) {
            const uint32_t word = static_cast<uint32_t>(code[pos + i / 4]);
            // Characters are packed from the high byte down: character 0 is shifted by 24,
            // character 3 by 0.
            TextBuffer[i] = static_cast<char>((word >> (24 - 8 * (i & 3))) & 0xFF);
        }
        TextBuffer[kept] = 0;
        pos += words;
        return true;
    }
    return false;
}

// Writes value to the variable operand at pos (already known to be a variable
// whose words are inside ScriptCode), evaluating its index now.
inline void WriteOperand(const int32_t* code, int32_t pos, int32_t value) {
    const int32_t mode = code[pos + 1];
    if (mode == 0) {
        WriteVariableFast(code[pos + 2], RunningObject, value);
        return;
    }
    // The index registers are read at this moment, not at decoding, so an earlier write of the
    // same instruction that changed one also changes the entity chosen here.
    WriteVariableFast(code[pos + 4], IndexedEntity(mode, code[pos + 2], code[pos + 3]), value);
}

// Tells which opcodes store their operands back. The tests are ranges, so an opcode's place in the
// enumeration decides whether its results reach the script's variables.
inline bool WritesBack(int32_t op) {
    return (op >= FUNC_EQUAL && op <= FUNC_FLIP_SIGN) ||
           (op >= FUNC_RAND && op <= FUNC_COS_CHANGE) || op == FUNC_INTERPOLATE ||
           op == FUNC_INTERPOLATE_XY;
}

// which is the opcode's distance from FUNC_IF_EQUAL or FUNC_W_EQUAL, so both opcode families must
// keep the order of these cases; 5, not equal, falls to the default.
inline bool Condition(int32_t which, int32_t a, int32_t b) {
    switch (which) {
    case 0:
        return a == b;
    case 1:
        return a > b;
    case 2:
        return a >= b;
    case 3:
        return a < b;
    case 4:
        return a <= b;
    default:
        return a != b;
    }
}

// The PlayerObjectCollision touch test against the current player's hitbox.
void TouchCollision(const int32_t* op) {
    // Cleared first, so each early return below reports no touch.
    ScriptRegisters.CheckResult = 0;
    if (CurrentPlayer < 0 || CurrentPlayer >= player::PLAYER_COUNT) return;
    if (RunningObject < 0 || RunningObject >= OBJECT_COUNT) return;
    const player::PlayerRecord& p = player::PlayerList[CurrentPlayer];
    int32_t box[4];
    links::PlayerHitbox(p, box);
    const ObjectEntity& o = ObjectEntityList[RunningObject];
    // The 64-bit positions keep the sums with script-supplied offsets from overflowing.
    const int64_t x = IntegerPart(o.XPos), y = IntegerPart(o.YPos);
    const int64_t px = IntegerPart(p.XPos), py = IntegerPart(p.YPos);
    // Both boxes are offsets from their owner's position, in the order left, top, right, bottom.
    // The comparisons are strict, so edges that merely meet do not count: a player's right edge at
    // 92 misses an object's left edge at 92.
    const bool hit = px + box[2] > x + op[1] && px + box[0] < x + op[3] &&
                     py + box[3] > y + op[2] && py + box[1] < y + op[4];
    ScriptRegisters.CheckResult = hit ? 1 : 0;
}

void DefineSpriteFrame(const int32_t* op, int32_t sub) {
    // Frames are recorded only while the startup sub runs; elsewhere the instruction has no
    // effect, and frames beyond the table's capacity are dropped.
    if (sub != SubObjectStartup || DefinedFrameCount >= DEFINED_FRAME_COUNT) return;
    ScriptSpriteFrame& f = DefinedFrames[DefinedFrameCount++];
    f = ScriptSpriteFrame{};
    f.OriginX = op[0];
    f.OriginY = op[1];
    f.Width = op[2];
    f.Height = op[3];
    f.SheetX = op[4];
    f.SheetY = op[5];
}

} // namespace

// Zero after a run whose blocks were all closed; a sub that ended inside a block leaves its depth
// here until the next run.
int32_t ScriptBlockDepth() {
    return BlockStackTop;
}

// Runs one sub from codeOffset until FUNC_END, an invalid opcode, the end of the store or a
// failure. jumpOffset is the base of the sub's block records in JumpTargets; sub matters only to
// FUNC_SPRITE_FRAME.
void RunScriptSub(int32_t codeOffset, int32_t jumpOffset, int32_t sub) {
    const int32_t* code = ScriptCode;
    int32_t* const op = ScriptRegisters.Operands;
    int32_t pos = codeOffset;
    BlockStackTop = 0;
    if (codeOffset < 0 || codeOffset >= CODE_LIMIT) return;

    // Absolute JumpTargets index of word k of block record j, or -1 outside the table.
    auto record = [jumpOffset](int32_t j, int32_t k) -> int32_t {
        // The sum is made in 64 bits because j comes from the bytecode and could overflow 32 bits.
        const int64_t at = static_cast<int64_t>(jumpOffset) + j + k;
        return (at >= 0 && at < JUMP_LIMIT) ? static_cast<int32_t>(at) : -1;
    };
    // Continues at a position stored in a record word; false ends the sub.
    auto jumpTo = [&pos, codeOffset](int32_t recordIndex) -> bool {
        if (recordIndex < 0) return false;
        // Stored positions are relative to the start of the sub: with codeOffset 1000, a word of
        // 24 continues at 1024.
        const int64_t at = static_cast<int64_t>(codeOffset) + JumpTargets[recordIndex];
        if (at < 0 || at >= CODE_LIMIT) return false;
        pos = static_cast<int32_t>(at);
        return true;
    };
    auto push = [](int32_t j, BlockKind kind) -> bool {
        // Slot 0 is never filled, because a top of 0 means no open block. The stack therefore
        // holds BLOCK_STACK_SIZE - 1 blocks.
        if (BlockStackTop + 1 >= BLOCK_STACK_SIZE) return false;
        ++BlockStackTop;
        BlockStack[BlockStackTop] = j;
        BlockKinds[BlockStackTop] = kind;
        return true;
    };

    for (;;) {
        if (pos >= CODE_LIMIT) break;
        const int32_t opcode = code[pos++];
        // The unsigned comparison also rejects negative opcodes. The sub then ends without a log
        // entry.
        if (static_cast<uint32_t>(opcode) >= static_cast<uint32_t>(FUNCTION_COUNT)) break;
        // The cap keeps the operand registers and the two local arrays below within bounds.
        const int32_t count =
            std::min<int32_t>(FunctionTable[opcode].ParameterCount, OPERAND_COUNT);
        const int32_t operandStart = pos;
        int32_t operandAt[OPERAND_COUNT];
        int32_t operandLength[OPERAND_COUNT];
        bool ok = true;
        for (int32_t i = 0; i < count; ++i) {
            // Start and length of each operand are kept because write-back needs its encoding
            // again, not just its value.
            operandAt[i] = pos;
            // A string operand leaves op[i] holding whatever was there before; its text goes to
            // TextBuffer, where a second string in the same instruction would replace it.
            if (!DecodeOperand(code, pos, &op[i])) {
                ok = false;
                break;
            }
            operandLength[i] = pos - operandAt[i];
        }
        if (!ok) {
            engine::WriteLog("Script: bad operand at code word %d; sub ended", operandStart);
            break;
        }

        switch (opcode) {
        case FUNC_END:
            return;
        case FUNC_EQUAL:
            op[0] = op[1];
            break;
        case FUNC_ADD:
            op[0] = AddWrap(op[0], op[1]);
            break;
        case FUNC_SUB:
            op[0] = SubWrap(op[0], op[1]);
            break;
        case FUNC_INC:
            op[0] = AddWrap(op[0], 1);
            break;
        case FUNC_DEC:
            op[0] = SubWrap(op[0], 1);
            break;
        case FUNC_MUL:
            op[0] = MulWrap(op[0], op[1]);
            break;
        case FUNC_DIV:
            // Division by 0 and INT_MIN / -1 leave the operand unchanged.
            if (op[1] != 0 && !(op[0] == INT_MIN && op[1] == -1)) op[0] /= op[1];
            break;
        case FUNC_SHR:
            // The count is masked to 0..31, since larger shifts are undefined in C++: 33 shifts by
            // 1, and 32 changes nothing.
            op[0] >>= (op[1] & 31);
            break;
        case FUNC_SHL:
            op[0] = static_cast<int32_t>(static_cast<uint32_t>(op[0]) << (op[1] & 31));
            break;
        case FUNC_AND:
            op[0] &= op[1];
            break;
        case FUNC_OR:
            op[0] |= op[1];
            break;
        case FUNC_XOR:
            op[0] ^= op[1];
            break;
        case FUNC_NOT:
            op[0] = ~op[0];
            break;
        case FUNC_FLIP_SIGN:
            op[0] = SubWrap(0, op[0]);
            break;
        case FUNC_CHECK_EQUAL:
            ScriptRegisters.CheckResult = op[0] == op[1];
            break;
        case FUNC_CHECK_GREATER:
            ScriptRegisters.CheckResult = op[0] > op[1];
            break;
        case FUNC_CHECK_LOWER:
            ScriptRegisters.CheckResult = op[0] < op[1];
            break;
        case FUNC_CHECK_NOT_EQUAL:
            ScriptRegisters.CheckResult = op[0] != op[1];
            break;

        case FUNC_IF_EQUAL:
        case FUNC_IF_GREATER:
        case FUNC_IF_GREATER_OR_EQUAL:
        case FUNC_IF_LOWER:
        case FUNC_IF_LOWER_OR_EQUAL:
        case FUNC_IF_NOT_EQUAL:
            // The block is opened before the test, so it is open on both paths and the else or
            // endif reached later has one to close.
            if (!push(op[0], BLOCK_IF))
                ok = false;
            else if (!Condition(opcode - FUNC_IF_EQUAL, op[1], op[2]))
                ok = jumpTo(record(op[0], 0));
            break;
        case FUNC_ELSE:
            if (BlockStackTop > 0) {
                // Reached after the true branch has run. The block is closed here, so word 1 must
                // lead past the matching endif, which would otherwise close an enclosing block.
                ok = jumpTo(record(BlockStack[BlockStackTop], 1));
                --BlockStackTop;
            }
            break;
        case FUNC_ENDIF:
        case FUNC_ENDSWITCH:
            if (BlockStackTop > 0) --BlockStackTop;
            break;
        case FUNC_W_EQUAL:
        case FUNC_W_GREATER:
        case FUNC_W_GREATER_OR_EQUAL:
        case FUNC_W_LOWER:
        case FUNC_W_LOWER_OR_EQUAL:
        case FUNC_W_NOT_EQUAL:
            // The block is opened only when the test holds; a failed test jumps to word 1 with
            // nothing to close.
            if (Condition(opcode - FUNC_W_EQUAL, op[1], op[2]))
                ok = push(op[0], BLOCK_WHILE);
            else
                ok = jumpTo(record(op[0], 1));
            break;
        case FUNC_LOOP:
            if (BlockStackTop > 0) {
                // The record is read before the pop. Popping on each pass balances the push made
                // when the while test runs again, so the depth does not grow with the number of
                // passes.
                ok = jumpTo(record(BlockStack[BlockStackTop], 0));
                --BlockStackTop;
            }
            break;
        case FUNC_SWITCH: {
            if (!push(op[0], BLOCK_SWITCH)) {
                ok = false;
                break;
            }
            // Record words 0 and 1 hold the lowest and highest case values, word 2 the position
            // for values outside them, word 3 the position used by break, and words from 4 on one
            // position per value. With lowest 3 and highest 6, value 5 uses word 4 + 5 - 3 = 6.
            const int32_t low = record(op[0], 0), high = record(op[0], 1);
            if (low < 0 || high < 0) {
                ok = false;
                break;
            }
            const int64_t v = op[1], lowest = JumpTargets[low], highest = JumpTargets[high];
            if (v < lowest || v > highest)
                ok = jumpTo(record(op[0], 2));
            else
                ok = jumpTo(record(
                    op[0], static_cast<int32_t>(std::min<int64_t>(4 + v - lowest, INT32_MAX))));
            break;
        }
        case FUNC_BREAK: {
            // Continue after the innermost open switch, closing the blocks above it.
            int32_t t = BlockStackTop;
            while (t > 0 && BlockKinds[t] != BLOCK_SWITCH) --t;
            // Without an open switch, break does nothing and execution goes on with the next
            // instruction.
            if (t > 0) {
                ok = jumpTo(record(BlockStack[t], 3));
                // This closes the switch too, so word 3 must lead past its endswitch.
                BlockStackTop = t - 1;
            }
            break;
        }

        case FUNC_RAND:
            // A maximum of 0 leaves the operand unchanged.
            if (op[1] != 0) op[0] = (std::rand() & 0x7FFF) % op[1];
            break;
        case FUNC_SIN:
            // The table value is stored unscaled.
            op[0] = engine::SinTable512[AngleIndex(op[1], 512)];
            break;
        case FUNC_COS:
            op[0] = engine::CosTable512[AngleIndex(op[1], 512)];
            break;
        case FUNC_SIN256:
            op[0] = engine::SinTable256[AngleIndex(op[1], 256)];
            break;
        case FUNC_COS256:
            op[0] = engine::CosTable256[AngleIndex(op[1], 256)];
            break;
        case FUNC_SIN_CHANGE:
            // Computes (sine >> op[2]) + op[3] - op[4]: a table value of 512 with 2, 100 and 30
            // gives 128 + 100 - 30 = 198.
            op[0] = SubWrap(
                AddWrap(engine::SinTable512[AngleIndex(op[1], 512)] >> (op[2] & 31), op[3]), op[4]);
            break;
        case FUNC_COS_CHANGE:
            op[0] = SubWrap(
                AddWrap(engine::CosTable512[AngleIndex(op[1], 512)] >> (op[2] & 31), op[3]), op[4]);
            break;
        case FUNC_ATAN2:
            break;
        case FUNC_INTERPOLATE:
            // op[3] is the weight of op[1] out of 256. Values 100 and 200 with weight 64 give
            // (6400 + 38400) >> 8 = 175.
            op[0] = AddWrap(MulWrap(op[1], op[3]), MulWrap(op[2], SubWrap(256, op[3]))) >> 8;
            break;
        case FUNC_INTERPOLATE_XY:
            // Each product is shifted before the addition, unlike FUNC_INTERPOLATE, so results can
            // differ by one: values 1 and 1 with weight 128 give 0 here but 1 there.
            op[0] = AddWrap(MulWrap(op[2], op[6]) >> 8, MulWrap(op[3], SubWrap(256, op[6])) >> 8);
            op[1] = AddWrap(MulWrap(op[4], op[6]) >> 8, MulWrap(op[5], SubWrap(256, op[6])) >> 8);
            break;

        case FUNC_SPRITE_FRAME:
            DefineSpriteFrame(op, sub);
            break;
        case FUNC_RESET_OBJECT_ENTITY:
            ResetObjectEntity(op[0], op[1], op[2], op[3], op[4]);
            break;
        case FUNC_CREATE_TEMP_OBJECT:
            CreateTempObject(op[0], op[1], op[2], op[3]);
            break;
        case FUNC_PLAYER_OBJECT_COLLISION:
            // Only type 0 is tested in this file; other types go to the linked implementation with
            // the same operands.
            if (op[0] == 0)
                TouchCollision(op);
            else
                links::CallBuiltIn(opcode, op, TextBuffer);
            break;
        default:
            links::CallBuiltIn(opcode, op, TextBuffer);
            break;
        }
        if (!ok) {
            engine::WriteLog(
                "Script: jump outside the code or block stack overflow at code word %d; sub ended",
                operandStart - 1);
            break;
        }

        // Source variables are written back as well, with the values read at decoding unless the
        // instruction changed them.
        if (WritesBack(opcode)) {
            // Write every variable operand back in order; an operand encoded
            // exactly like an earlier one of this instruction is written once.
            for (int32_t i = 0; i < count; ++i) {
                const int32_t at = operandAt[i];
                if (code[at] != OPERAND_VARIABLE) continue;
                bool repeated = false;
                // Without this check, adding a variable to itself would fail: with A = 5, op[0]
                // becomes 10 but op[1] still holds 5, and the second write would restore 5.
                for (int32_t k = 0; k < i && !repeated; ++k) {
                    if (operandLength[k] != operandLength[i]) continue;
                    repeated = true;
                    for (int32_t w = 0; w < operandLength[i]; ++w) {
                        if (code[operandAt[k] + w] != code[at + w]) {
                            repeated = false;
                            break;
                        }
                    }
                }
                if (!repeated) WriteOperand(code, at, op[i]);
            }
        }
    }
}

} // namespace koral::script
