#pragma once
// Internal to the interpreter: what the plain execution loop
// (interpreter.cpp) and the translated fast path (interpreter_fast.cpp)
// share: operand decoding and the write-back rule on bytecode, the block
// records and the run-time block stack, the loop budget. Main thread only.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

#include "ground/engine.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/script/interpreter_access.h"
#include "subsystems/script/objects.h"
#include "subsystems/script/vocabulary.h"

namespace koral::script {

// Kinds of the blocks open at run time, kept beside BlockStack so that break
// finds its switch through any if or while opened inside it.
enum BlockKind : uint8_t { BLOCK_IF, BLOCK_WHILE, BLOCK_SWITCH };

extern uint8_t BlockKinds[BLOCK_STACK_SIZE];

static_assert(MAX_FUNCTION_PARAMETERS <= OPERAND_COUNT, "operand registers too few");

constexpr int32_t CODE_LIMIT = SCRIPT_CODE_SIZE;
constexpr int32_t JUMP_LIMIT = JUMP_TARGET_SIZE;

KORAL_HOT_INLINE int32_t AddWrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
KORAL_HOT_INLINE int32_t SubWrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
KORAL_HOT_INLINE int32_t MulWrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Table index of an angle: a negative angle uses its absolute value.
inline int32_t AngleIndex(int32_t angle, int32_t steps) {
    if (angle >= 0) return angle & (steps - 1);
    return static_cast<int32_t>((static_cast<uint32_t>(steps) - static_cast<uint32_t>(angle)) &
                                static_cast<uint32_t>(steps - 1));
}

// Entity number selected by a variable operand's index (mode, kind, value).
KORAL_HOT_INLINE int32_t IndexedEntity(int32_t running, int32_t mode, int32_t kind, int32_t value) {
    int32_t k = value;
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
    switch (mode) {
    case 1:
        return k;
    case 2:
        return AddWrap(running, k);
    case 3:
        return SubWrap(running, k);
    default:
        return running;
    }
}

// Unpacks a string operand (after its type word) into TextBuffer.
inline bool DecodeString(const int32_t* code, int32_t& pos) {
    if (pos >= CODE_LIMIT) return false;
    const int32_t length = code[pos++];
    if (length < 0) return false;
    const int32_t words = length / 4 + 1;
    if (words > CODE_LIMIT - pos) return false;
    const int32_t kept = length < TEXT_BUFFER_SIZE - 1 ? length : TEXT_BUFFER_SIZE - 1;
    for (int32_t i = 0; i < kept; ++i) {
        const uint32_t word = static_cast<uint32_t>(code[pos + i / 4]);
        TextBuffer[i] = static_cast<char>((word >> (24 - 8 * (i & 3))) & 0xFF);
    }
    TextBuffer[kept] = 0;
    pos += words;
    return true;
}

// Decodes one operand at pos into *out (strings into TextBuffer, *out left
// unchanged). Returns false on bytecode that leaves ScriptCode or is not an
// operand; the unchecked form (for operands known to have room) also on a string.
// Words of the longest operand other than a string (a variable with an index).
constexpr int32_t MAX_OPERAND_WORDS = 5;

template <bool Checked>
KORAL_HOT_INLINE bool DecodeOperand(const int32_t* code, int32_t& pos, int32_t* out,
                                    int32_t running) {
    if (Checked && pos > CODE_LIMIT - MAX_OPERAND_WORDS) {
        // Near the end of the store: check every word before reading it.
        if (pos >= CODE_LIMIT) return false;
        const int32_t type = code[pos];
        int32_t need = type == OPERAND_CONSTANT ? 2 : type == OPERAND_VARIABLE ? 3 : 2;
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
        int32_t entity = running;
        if (mode != INDEX_NONE) {
            const int32_t kind = code[pos];
            const int32_t value = code[pos + 1];
            pos += 2;
            entity = IndexedEntity(running, mode, kind, value);
        }
        *out = ReadVariableFast(code[pos++], entity);
        return true;
    }
    if (type == OPERAND_STRING) {
        // The unchecked decoder leaves strings to the checked one: a string is
        // longer than the room it was given.
        if (!Checked) return false;
        // Through a copy, so that pos itself never has its address taken and
        // can stay in a register across the execution loop.
        int32_t at = pos;
        const bool ok = DecodeString(code, at);
        pos = at;
        return ok;
    }
    return false;
}

// Writes value to the variable operand at pos (already known to be a variable
// whose words are inside ScriptCode), evaluating its index now.
KORAL_HOT_INLINE void WriteOperand(const int32_t* code, int32_t pos, int32_t value,
                                   int32_t running) {
    const int32_t mode = code[pos + 1];
    if (mode == 0) {
        WriteVariableFast(code[pos + 2], running, value);
        return;
    }
    WriteVariableFast(code[pos + 4], IndexedEntity(running, mode, code[pos + 2], code[pos + 3]),
                      value);
}

// Variables whose storage takes back the value just read from it unchanged,
// with no side effect and no other variable sharing it: the interpreter
// registers and the object fields other than the positions (XPos and iXPos
// share their storage, iXPos and iYPos clear the fraction).
KORAL_HOT_INLINE bool RewriteIsPlain(int32_t id) {
    return (id >= VAR_OBJECT_STATE && id <= VAR_ARRAY_POS1) || id == VAR_OBJECT_TYPE ||
           id == VAR_OBJECT_PROPERTY_VALUE;
}

// Whether a source operand (one the function read but did not change) must be
// written back: always, unless it has no index, its variable is plain, and no
// operand written before it names the same variable (whose write could have
// changed the storage the source was read from).
KORAL_HOT_INLINE bool SourceNeedsWrite(const int32_t* code, int32_t at, const int32_t* operandAt,
                                       int32_t firstSource) {
    if (code[at + 1] != INDEX_NONE) return true;
    const int32_t id = code[at + 2];
    if (!RewriteIsPlain(id)) return true;
    for (int32_t k = 0; k < firstSource; ++k) {
        const int32_t written = operandAt[k];
        if (code[written] != OPERAND_VARIABLE) continue;
        const int32_t writtenId = code[written + (code[written + 1] == INDEX_NONE ? 2 : 4)];
        if (writtenId == id) return true;
    }
    return false;
}

// True when operand i is encoded exactly like an earlier operand.
KORAL_HOT_INLINE bool RepeatsEarlierOperand(const int32_t* code, const int32_t* at, int i) {
    const int32_t length = at[i + 1] - at[i];
    for (int k = 0; k < i; ++k) {
        if (at[k + 1] - at[k] != length) continue;
        bool same = true;
        for (int32_t w = 0; w < length && same; ++w) same = code[at[k] + w] == code[at[i] + w];
        if (same) return true;
    }
    return false;
}

// Where the running sub's code and jump records start: the block steps find
// their records and jump positions through it.
struct SubFrame {
    int32_t CodeOffset;
    int32_t JumpOffset;
};

// Absolute JumpTargets index of word k of block record j, or -1 outside the table.
KORAL_HOT_INLINE int32_t RecordIndex(const SubFrame& frame, int32_t j, int32_t k) {
    const int64_t index = static_cast<int64_t>(frame.JumpOffset) + j + k;
    return (index >= 0 && index < JUMP_LIMIT) ? static_cast<int32_t>(index) : -1;
}

// A jump back (the only way a sub can run on without end) spends one unit of
// the sub call's loop budget; false, with the budget at -1, when it is spent
// or a quit was requested.
KORAL_HOT_INLINE bool CountBackwardJump(int32_t& budget) {
    if (--budget < 0 || engine::QuitRequested.load(std::memory_order_relaxed)) {
        budget = -1;
        return false;
    }
    return true;
}

// Continues at the position stored in a record word; false ends the sub.
KORAL_HOT_INLINE bool JumpTo(const SubFrame& frame, int32_t recordIndex, int32_t& pos,
                             int32_t& budget) {
    if (recordIndex < 0) return false;
    const int64_t target = static_cast<int64_t>(frame.CodeOffset) + JumpTargets[recordIndex];
    if (target < 0 || target >= CODE_LIMIT) return false;
    if (target < pos && !CountBackwardJump(budget)) return false;
    pos = static_cast<int32_t>(target);
    return true;
}

KORAL_HOT_INLINE bool PushBlock(int32_t j, BlockKind kind) {
    if (BlockStackTop + 1 >= BLOCK_STACK_SIZE) return false;
    ++BlockStackTop;
    BlockStack[BlockStackTop] = j;
    BlockKinds[BlockStackTop] = kind;
    return true;
}

// The plain loop from bytecode position pos of the sub frame describes, for
// the running object and sub kind, spending budget on jumps back. With step,
// it runs one instruction and returns the position it continues at; -1 when
// the sub ended (End, bad bytecode, the budget spent or a quit).
int32_t RunPlain(int32_t pos, const SubFrame& frame, int32_t running, int32_t sub, int32_t& budget,
                 bool step);

// The fast path (interpreter_fast.cpp): runs the translated sub at
// codeOffset if there is one for these records and a running object in the
// table; false leaves the sub to the plain loop.
bool RunTranslatedSub(int32_t codeOffset, int32_t jumpOffset, int32_t sub, int32_t* budget);
// Forgets every translation.
void DropScriptTranslations();

} // namespace koral::script
