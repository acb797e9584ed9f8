// The execution loop: operand decoding, the write-back rule, control flow,
// arithmetic and maths. Built-in functions owned by other subsystems are
// dispatched through interpreter_links.cpp.
#include "subsystems/script/interpreter.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "ground/engine.h"
#include "ground/log.h"
#include "subsystems/player/player.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter_access.h"
#include "subsystems/script/interpreter_links.h"
#include "subsystems/script/objects.h"
#include "subsystems/script/vocabulary.h"

namespace koral::script {

ScriptRegistersRecord ScriptRegisters = {};
ScriptSpriteFrame DefinedFrames[DEFINED_FRAME_COUNT];
int32_t DefinedFrameCount = 0;
#ifdef KORAL_SCRIPT_BUDGET
int32_t ScriptInstructionBudget = SCRIPT_INSTRUCTION_BUDGET;
#endif

namespace {

// Kinds of the blocks open at run time, kept beside BlockStack so that break
// finds its switch through any if or while opened inside it.
enum BlockKind : uint8_t { BLOCK_IF, BLOCK_WHILE, BLOCK_SWITCH };

uint8_t BlockKinds[BLOCK_STACK_SIZE];

static_assert(MAX_FUNCTION_PARAMETERS <= OPERAND_COUNT, "operand registers too few");

constexpr int32_t CODE_LIMIT = SCRIPT_CODE_SIZE;
constexpr int32_t JUMP_LIMIT = JUMP_TARGET_SIZE;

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
bool DecodeString(const int32_t* code, int32_t& pos) {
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

// The PlayerObjectCollision touch test against the current player's hitbox.
void TouchCollision(const int32_t* op) {
    ScriptRegisters.CheckResult = 0;
    if (CurrentPlayer < 0 || CurrentPlayer >= player::PLAYER_COUNT) return;
    if (RunningObject < 0 || RunningObject >= OBJECT_COUNT) return;
    const player::PlayerRecord& p = player::PlayerList[CurrentPlayer];
    int32_t box[4];
    links::PlayerHitbox(p, box);
    const ObjectEntity& o = ObjectEntityList[RunningObject];
    const int64_t x = IntegerPart(o.XPos), y = IntegerPart(o.YPos);
    const int64_t px = IntegerPart(p.XPos), py = IntegerPart(p.YPos);
    const bool hit = px + box[2] > x + op[1] && px + box[0] < x + op[3] &&
                     py + box[3] > y + op[2] && py + box[1] < y + op[4];
    ScriptRegisters.CheckResult = hit ? 1 : 0;
}

void DefineSpriteFrame(const int32_t* op, int32_t sub) {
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

// Decodes N operands from pos into op[0..N-1], recording where each starts
// in at[0..N-1] and where the last ends in at[N]. False on bad bytecode.
// Every operand is checked before it is read.
template <int N>
bool DecodeOperandsChecked(const int32_t* code, int32_t& pos, int32_t running, int32_t* at,
                           int32_t* op) {
    for (int i = 0; i < N; ++i) {
        at[i] = pos;
        if (!DecodeOperand<true>(code, pos, &op[i], running)) return false;
    }
    at[N] = pos;
    return true;
}

template <int N>
KORAL_HOT_INLINE bool DecodeOperands(const int32_t* code, int32_t& pos, int32_t running,
                                     int32_t* at, int32_t* op) {
    if (pos <= CODE_LIMIT - N * MAX_OPERAND_WORDS) {
        // Room for N constants or variables: no word needs checking. A string
        // (longer than that room) or a bad operand stops this pass.
        int32_t p = pos;
        bool plain = true;
#pragma GCC unroll 8
        for (int i = 0; i < N && plain; ++i) {
            at[i] = p;
            plain = DecodeOperand<false>(code, p, &op[i], running);
        }
        if (plain) {
            at[N] = p;
            pos = p;
            return true;
        }
    }
    // Near the end of the store, strings and bad bytecode: decode again (reading
    // variables has no side effect), checking every word before it is read.
    int32_t from = pos; // a copy, as in DecodeOperand
    const bool ok = DecodeOperandsChecked<N>(code, from, running, at, op);
    pos = from;
    return ok;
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

// The write-back: every variable operand in order receives its register,
// through its variable's write rule and with its index evaluated now. An
// operand encoded exactly like an earlier one is written once. The function
// changed only the operands before FirstSource; a source operand is not
// rewritten when putting its unchanged value back can have no effect
// (SourceNeedsWrite).
template <int N, int FirstSource>
KORAL_HOT_INLINE void WriteBack(const int32_t* code, const int32_t* at, const int32_t* op,
                                int32_t running) {
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        if (code[at[i]] != OPERAND_VARIABLE) continue;
        if (i >= FirstSource && !SourceNeedsWrite(code, at[i], at, FirstSource)) continue;
        if (i > 0 && RepeatsEarlierOperand(code, at, i)) continue;
        WriteOperand(code, at[i], op[i], running);
    }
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

// Continues at the position stored in a record word; false ends the sub.
KORAL_HOT_INLINE bool JumpTo(const SubFrame& frame, int32_t recordIndex, int32_t& pos) {
    if (recordIndex < 0) return false;
    const int64_t target = static_cast<int64_t>(frame.CodeOffset) + JumpTargets[recordIndex];
    if (target < 0 || target >= CODE_LIMIT) return false;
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

// If...: opens the block, and a false test continues at its else or endif.
KORAL_HOT_INLINE bool OpenIf(const SubFrame& frame, int32_t j, bool test, int32_t& pos) {
    if (!PushBlock(j, BLOCK_IF)) return false;
    return test || JumpTo(frame, RecordIndex(frame, j, 0), pos);
}

// W...: a true test opens the block, a false one continues after its loop.
KORAL_HOT_INLINE bool OpenWhile(const SubFrame& frame, int32_t j, bool test, int32_t& pos) {
    if (test) return PushBlock(j, BLOCK_WHILE);
    return JumpTo(frame, RecordIndex(frame, j, 1), pos);
}

// Else and loop close the innermost block and continue at word k of its
// record (after endif; back at the W... test). Nothing happens with no block open.
KORAL_HOT_INLINE bool CloseBlockAndJump(const SubFrame& frame, int32_t k, int32_t& pos) {
    if (BlockStackTop <= 0) return true;
    const int32_t j = BlockStack[BlockStackTop--];
    return JumpTo(frame, RecordIndex(frame, j, k), pos);
}

// Switch: opens the block and continues at the case of value v, or at the
// default for values outside the case table.
bool EnterSwitch(const SubFrame& frame, int32_t j, int32_t v, int32_t& pos) {
    if (!PushBlock(j, BLOCK_SWITCH)) return false;
    const int32_t low = RecordIndex(frame, j, SWITCH_LOWEST);
    const int32_t high = RecordIndex(frame, j, SWITCH_HIGHEST);
    if (low < 0 || high < 0) return false;
    const int64_t lowest = JumpTargets[low], highest = JumpTargets[high];
    const int32_t word =
        (v < lowest || v > highest)
            ? SWITCH_DEFAULT
            : static_cast<int32_t>(std::min<int64_t>(SWITCH_CASES + v - lowest, INT32_MAX));
    return JumpTo(frame, RecordIndex(frame, j, word), pos);
}

// Break: continues after the innermost open switch, closing the blocks above
// it; nothing happens outside a switch.
bool TakeBreak(const SubFrame& frame, int32_t& pos) {
    int32_t t = BlockStackTop;
    while (t > 0 && BlockKinds[t] != BLOCK_SWITCH) --t;
    if (t == 0) return true;
    BlockStackTop = t - 1;
    return JumpTo(frame, RecordIndex(frame, BlockStack[t], SWITCH_END), pos);
}

// A built-in function (opcodes from FUNC_LOAD_SPRITE_SHEET on): decodes its
// operands into ScriptRegisters.Operands as the function table counts them (no
// write-back) and calls it. Returns the position after its operands, or -1 on
// bad bytecode.
int32_t RunBuiltIn(int32_t opcode, const int32_t* code, int32_t pos, int32_t running, int32_t sub) {
    int32_t* const op = ScriptRegisters.Operands;
    const int32_t count = FunctionTable[opcode].ParameterCount;
    for (int32_t i = 0; i < count; ++i)
        if (!DecodeOperand<true>(code, pos, &op[i], running)) return -1;
    switch (opcode) {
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
        if (op[0] == 0)
            TouchCollision(op);
        else
            links::CallBuiltIn(opcode, op, TextBuffer);
        break;
    default:
        links::CallBuiltIn(opcode, op, TextBuffer);
        break;
    }
    return pos;
}

int32_t SinChange(const int32_t* table, const int32_t* op) {
    return SubWrap(AddWrap(table[AngleIndex(op[1], 512)] >> (op[2] & 31), op[3]), op[4]);
}

} // namespace

int32_t ScriptBlockDepth() {
    return BlockStackTop;
}

// The execution loop. Each instruction decodes its operands into op[] (where
// each starts into at[]), computes, and writes its variable operands back.
// Two dispatch forms share the instruction bodies: threaded (each body jumps
// straight to the next instruction's body through a label table; GCC and
// clang) and a portable switch, chosen with KORAL_SCRIPT_SWITCH_DISPATCH.
#if defined(KORAL_SCRIPT_SWITCH_DISPATCH) || !defined(__GNUC__)
#define KORAL_THREADED_DISPATCH 0
#else
#define KORAL_THREADED_DISPATCH 1
#endif

void RunScriptSub(int32_t codeOffset, int32_t jumpOffset, int32_t sub) {
    // Nothing writes ScriptCode while a sub runs.
    const int32_t* __restrict code = ScriptCode;
    int32_t op[OPERAND_COUNT] = {};
    int32_t at[OPERAND_COUNT + 1];
    int32_t pos = codeOffset;
    // No function changes the running object while its sub runs.
    const int32_t running = RunningObject;
    const SubFrame frame = {codeOffset, jumpOffset};
    BlockStackTop = 0;
    if (codeOffset < 0 || codeOffset >= CODE_LIMIT) return;
#ifdef KORAL_SCRIPT_BUDGET
    int32_t budget = ScriptInstructionBudget;
#define KORAL_COUNT_INSTRUCTION                                                                    \
    if (--budget < 0) goto overBudget;
#else
#define KORAL_COUNT_INSTRUCTION
#endif
    int32_t opcode;

#define KORAL_FETCH                                                                                \
    if (pos >= CODE_LIMIT) return;                                                                 \
    KORAL_COUNT_INSTRUCTION                                                                        \
    opcode = code[pos++];                                                                          \
    if (static_cast<uint32_t>(opcode) >= static_cast<uint32_t>(FUNCTION_COUNT)) goto badOperand;

#if KORAL_THREADED_DISPATCH
    // Entries follow the opcode order; opcodes from FUNC_LOAD_SPRITE_SHEET on
    // share the built-in body.
    static const void* const Dispatch[FUNCTION_COUNT] = {
        &&L_FUNC_END,
        &&L_FUNC_EQUAL,
        &&L_FUNC_ADD,
        &&L_FUNC_SUB,
        &&L_FUNC_INC,
        &&L_FUNC_DEC,
        &&L_FUNC_MUL,
        &&L_FUNC_DIV,
        &&L_FUNC_SHR,
        &&L_FUNC_SHL,
        &&L_FUNC_AND,
        &&L_FUNC_OR,
        &&L_FUNC_XOR,
        &&L_FUNC_NOT,
        &&L_FUNC_FLIP_SIGN,
        &&L_FUNC_CHECK_EQUAL,
        &&L_FUNC_CHECK_GREATER,
        &&L_FUNC_CHECK_LOWER,
        &&L_FUNC_CHECK_NOT_EQUAL,
        &&L_FUNC_IF_EQUAL,
        &&L_FUNC_IF_GREATER,
        &&L_FUNC_IF_GREATER_OR_EQUAL,
        &&L_FUNC_IF_LOWER,
        &&L_FUNC_IF_LOWER_OR_EQUAL,
        &&L_FUNC_IF_NOT_EQUAL,
        &&L_FUNC_ELSE,
        &&L_FUNC_ENDIF,
        &&L_FUNC_W_EQUAL,
        &&L_FUNC_W_GREATER,
        &&L_FUNC_W_GREATER_OR_EQUAL,
        &&L_FUNC_W_LOWER,
        &&L_FUNC_W_LOWER_OR_EQUAL,
        &&L_FUNC_W_NOT_EQUAL,
        &&L_FUNC_LOOP,
        &&L_FUNC_SWITCH,
        &&L_FUNC_BREAK,
        &&L_FUNC_ENDSWITCH,
        &&L_FUNC_RAND,
        &&L_FUNC_SIN,
        &&L_FUNC_COS,
        &&L_FUNC_SIN256,
        &&L_FUNC_COS256,
        &&L_FUNC_SIN_CHANGE,
        &&L_FUNC_COS_CHANGE,
        &&L_FUNC_ATAN2,
        &&L_FUNC_INTERPOLATE,
        &&L_FUNC_INTERPOLATE_XY,
#define KORAL_BUILTIN_ENTRY &&L_BUILTIN
#define KORAL_BUILTIN_ENTRIES_8                                                                    \
    KORAL_BUILTIN_ENTRY, KORAL_BUILTIN_ENTRY, KORAL_BUILTIN_ENTRY, KORAL_BUILTIN_ENTRY,            \
        KORAL_BUILTIN_ENTRY, KORAL_BUILTIN_ENTRY, KORAL_BUILTIN_ENTRY, KORAL_BUILTIN_ENTRY
        KORAL_BUILTIN_ENTRIES_8,
        KORAL_BUILTIN_ENTRIES_8,
        KORAL_BUILTIN_ENTRIES_8,
        KORAL_BUILTIN_ENTRIES_8,
        KORAL_BUILTIN_ENTRIES_8,
        KORAL_BUILTIN_ENTRY,
        KORAL_BUILTIN_ENTRY,
        KORAL_BUILTIN_ENTRY,
        KORAL_BUILTIN_ENTRY,
        KORAL_BUILTIN_ENTRY,
        KORAL_BUILTIN_ENTRY,
        KORAL_BUILTIN_ENTRY,
#undef KORAL_BUILTIN_ENTRIES_8
#undef KORAL_BUILTIN_ENTRY
    };
    static_assert(FUNC_INTERPOLATE_XY == 46 && FUNCTION_COUNT == 47 + 5 * 8 + 7,
                  "dispatch table order");
#define KORAL_OP(OPCODE) L_##OPCODE:
#define KORAL_BUILTIN_OP                                                                           \
    L_BUILTIN:
#define KORAL_NEXT                                                                                 \
    {                                                                                              \
        KORAL_FETCH                                                                                \
        goto* Dispatch[opcode];                                                                    \
    }
// The bodies sit in a block entered by dispatching the first instruction.
#define KORAL_BODIES_BEGIN KORAL_NEXT {
#define KORAL_BODIES_END }
#else
#define KORAL_OP(OPCODE) case OPCODE:
#define KORAL_BUILTIN_OP default:
#define KORAL_NEXT continue;
// The bodies are the cases of a switch in an endless fetch loop.
#define KORAL_BODIES_BEGIN                                                                         \
    for (;;) {                                                                                     \
        KORAL_FETCH                                                                                \
        switch (opcode) {
#define KORAL_BODIES_END                                                                           \
    }                                                                                              \
    }
#endif
    KORAL_BODIES_BEGIN

#define KORAL_DECODE(N)                                                                            \
    if (!DecodeOperands<N>(code, pos, running, at, op)) goto badOperand;
#define KORAL_WRITE_BACK(N, FIRST_SOURCE) WriteBack<N, FIRST_SOURCE>(code, at, op, running);
#define KORAL_BINARY(OPCODE, EXPRESSION)                                                           \
    KORAL_OP(OPCODE) KORAL_DECODE(2) op[0] = (EXPRESSION);                                         \
    KORAL_WRITE_BACK(2, 1)                                                                         \
    KORAL_NEXT
#define KORAL_UNARY(OPCODE, EXPRESSION)                                                            \
    KORAL_OP(OPCODE) KORAL_DECODE(1) op[0] = (EXPRESSION);                                         \
    KORAL_WRITE_BACK(1, 1)                                                                         \
    KORAL_NEXT
#define KORAL_CHECK(OPCODE, TEST)                                                                  \
    KORAL_OP(OPCODE) KORAL_DECODE(2) ScriptRegisters.CheckResult = (TEST) ? 1 : 0;                 \
    KORAL_NEXT
#define KORAL_IF(OPCODE, TEST)                                                                     \
    KORAL_OP(OPCODE) KORAL_DECODE(3) if (!OpenIf(frame, op[0], (TEST), pos)) goto badJump;         \
    KORAL_NEXT
#define KORAL_WHILE(OPCODE, TEST)                                                                  \
    KORAL_OP(OPCODE) KORAL_DECODE(3) if (!OpenWhile(frame, op[0], (TEST), pos)) goto badJump;      \
    KORAL_NEXT

    KORAL_OP(FUNC_END) return;
    KORAL_BINARY(FUNC_EQUAL, op[1])
    KORAL_BINARY(FUNC_ADD, AddWrap(op[0], op[1]))
    KORAL_BINARY(FUNC_SUB, SubWrap(op[0], op[1]))
    KORAL_UNARY(FUNC_INC, AddWrap(op[0], 1))
    KORAL_UNARY(FUNC_DEC, SubWrap(op[0], 1))
    KORAL_BINARY(FUNC_MUL, MulWrap(op[0], op[1]))
    // Division by 0 and INT_MIN / -1 leave the operand unchanged.
    KORAL_BINARY(FUNC_DIV,
                 (op[1] == 0 || (op[0] == INT_MIN && op[1] == -1)) ? op[0] : op[0] / op[1])
    KORAL_BINARY(FUNC_SHR, op[0] >> (op[1] & 31))
    KORAL_BINARY(FUNC_SHL, static_cast<int32_t>(static_cast<uint32_t>(op[0]) << (op[1] & 31)))
    KORAL_BINARY(FUNC_AND, op[0] & op[1])
    KORAL_BINARY(FUNC_OR, op[0] | op[1])
    KORAL_BINARY(FUNC_XOR, op[0] ^ op[1])
    KORAL_UNARY(FUNC_NOT, ~op[0])
    KORAL_UNARY(FUNC_FLIP_SIGN, SubWrap(0, op[0]))
    KORAL_CHECK(FUNC_CHECK_EQUAL, op[0] == op[1])
    KORAL_CHECK(FUNC_CHECK_GREATER, op[0] > op[1])
    KORAL_CHECK(FUNC_CHECK_LOWER, op[0] < op[1])
    KORAL_CHECK(FUNC_CHECK_NOT_EQUAL, op[0] != op[1])

// The six comparisons of If... and W..., in opcode order.
#define KORAL_CONDITIONS(X)                                                                        \
    X(EQUAL, ==)                                                                                   \
    X(GREATER, >) X(GREATER_OR_EQUAL, >=) X(LOWER, <) X(LOWER_OR_EQUAL, <=) X(NOT_EQUAL, !=)
#define KORAL_IF_CASE(NAME, OPERATOR) KORAL_IF(FUNC_IF_##NAME, op[1] OPERATOR op[2])
#define KORAL_WHILE_CASE(NAME, OPERATOR) KORAL_WHILE(FUNC_W_##NAME, op[1] OPERATOR op[2])
    KORAL_CONDITIONS(KORAL_IF_CASE)
    KORAL_OP(FUNC_ELSE)
    if (!CloseBlockAndJump(frame, 1, pos)) goto badJump;
    KORAL_NEXT
    KORAL_OP(FUNC_ENDIF)
    KORAL_OP(FUNC_ENDSWITCH)
    if (BlockStackTop > 0) --BlockStackTop;
    KORAL_NEXT
    KORAL_CONDITIONS(KORAL_WHILE_CASE)
    KORAL_OP(FUNC_LOOP)
    if (!CloseBlockAndJump(frame, 0, pos)) goto badJump;
    KORAL_NEXT
    KORAL_OP(FUNC_SWITCH)
    KORAL_DECODE(2)
    if (!EnterSwitch(frame, op[0], op[1], pos)) goto badJump;
    KORAL_NEXT
    KORAL_OP(FUNC_BREAK)
    if (!TakeBreak(frame, pos)) goto badJump;
    KORAL_NEXT

    KORAL_OP(FUNC_RAND)
    KORAL_DECODE(2)
    // A maximum of 0 leaves the operand unchanged.
    if (op[1] != 0) op[0] = (std::rand() & 0x7FFF) % op[1];
    KORAL_WRITE_BACK(2, 1)
    KORAL_NEXT
    KORAL_BINARY(FUNC_SIN, engine::SinTable512[AngleIndex(op[1], 512)])
    KORAL_BINARY(FUNC_COS, engine::CosTable512[AngleIndex(op[1], 512)])
    KORAL_BINARY(FUNC_SIN256, engine::SinTable256[AngleIndex(op[1], 256)])
    KORAL_BINARY(FUNC_COS256, engine::CosTable256[AngleIndex(op[1], 256)])
    KORAL_OP(FUNC_SIN_CHANGE)
    KORAL_DECODE(5)
    op[0] = SinChange(engine::SinTable512, op);
    KORAL_WRITE_BACK(5, 1)
    KORAL_NEXT
    KORAL_OP(FUNC_COS_CHANGE)
    KORAL_DECODE(5)
    op[0] = SinChange(engine::CosTable512, op);
    KORAL_WRITE_BACK(5, 1)
    KORAL_NEXT
    KORAL_OP(FUNC_ATAN2)
    KORAL_DECODE(3)
    KORAL_NEXT
    KORAL_OP(FUNC_INTERPOLATE)
    KORAL_DECODE(4)
    op[0] = AddWrap(MulWrap(op[1], op[3]), MulWrap(op[2], SubWrap(256, op[3]))) >> 8;
    KORAL_WRITE_BACK(4, 1)
    KORAL_NEXT
    KORAL_OP(FUNC_INTERPOLATE_XY)
    KORAL_DECODE(7)
    op[0] = AddWrap(MulWrap(op[2], op[6]) >> 8, MulWrap(op[3], SubWrap(256, op[6])) >> 8);
    op[1] = AddWrap(MulWrap(op[4], op[6]) >> 8, MulWrap(op[5], SubWrap(256, op[6])) >> 8);
    KORAL_WRITE_BACK(7, 2)
    KORAL_NEXT

    KORAL_BUILTIN_OP
    pos = RunBuiltIn(opcode, code, pos, running, sub);
    if (pos < 0) goto badOperand;
    KORAL_NEXT
    KORAL_BODIES_END

#undef KORAL_FETCH
#undef KORAL_BODIES_BEGIN
#undef KORAL_BODIES_END
#undef KORAL_OP
#undef KORAL_BUILTIN_OP
#undef KORAL_NEXT
#undef KORAL_DECODE
#undef KORAL_WRITE_BACK
#undef KORAL_BINARY
#undef KORAL_UNARY
#undef KORAL_CHECK
#undef KORAL_IF
#undef KORAL_WHILE
#undef KORAL_CONDITIONS
#undef KORAL_IF_CASE
#undef KORAL_WHILE_CASE
#undef KORAL_COUNT_INSTRUCTION

#ifdef KORAL_SCRIPT_BUDGET
overBudget:
    engine::WriteLog("Script: sub ran %d instructions without ending; ended at code word %d",
                     ScriptInstructionBudget, pos);
    return;
#endif
badOperand:
    engine::WriteLog("Script: bad instruction or operand before code word %d; sub ended", pos);
    return;
badJump:
    engine::WriteLog(
        "Script: jump outside the code or block stack full near code word %d; sub ended", pos);
}

} // namespace koral::script
