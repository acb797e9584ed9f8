// The execution loop: operand decoding, the write-back rule, control flow,
// arithmetic and maths. Built-in functions owned by other subsystems are
// dispatched through interpreter_links.cpp.
#include "subsystems/script/interpreter.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "ground/engine.h"
#include "ground/log.h"
#include "subsystems/player/player.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter_internal.h"
#include "subsystems/script/interpreter_links.h"
#include "subsystems/script/objects.h"
#include "subsystems/script/vocabulary.h"

namespace koral::script {

ScriptRegistersRecord ScriptRegisters = {};
ScriptSpriteFrame DefinedFrames[DEFINED_FRAME_COUNT];
int32_t DefinedFrameCount = 0;
int32_t ScriptLoopBudget = SCRIPT_LOOP_BUDGET;
uint8_t BlockKinds[BLOCK_STACK_SIZE];

namespace {

ScriptCallObserver CallObserver = nullptr;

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
        KORAL_UNROLL8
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

// The write-back: every variable operand in order receives its register,
// through its variable's write rule and with its index evaluated now. An
// operand encoded exactly like an earlier one is written once. The function
// changed only the operands before FirstSource; a source operand is not
// rewritten when putting its unchanged value back can have no effect
// (SourceNeedsWrite).
template <int N, int FirstSource>
KORAL_HOT_INLINE void WriteBack(const int32_t* code, const int32_t* at, const int32_t* op,
                                int32_t running) {
    KORAL_UNROLL8
    for (int i = 0; i < N; ++i) {
        if (code[at[i]] != OPERAND_VARIABLE) continue;
        if (i >= FirstSource && !SourceNeedsWrite(code, at[i], at, FirstSource)) continue;
        if (i > 0 && RepeatsEarlierOperand(code, at, i)) continue;
        WriteOperand(code, at[i], op[i], running);
    }
}

// If...: opens the block, and a false test continues at its else or endif.
KORAL_HOT_INLINE bool OpenIf(const SubFrame& frame, int32_t j, bool test, int32_t& pos,
                             int32_t& budget) {
    if (!PushBlock(j, BLOCK_IF)) return false;
    return test || JumpTo(frame, RecordIndex(frame, j, 0), pos, budget);
}

// W...: a true test opens the block, a false one continues after its loop.
KORAL_HOT_INLINE bool OpenWhile(const SubFrame& frame, int32_t j, bool test, int32_t& pos,
                                int32_t& budget) {
    if (test) return PushBlock(j, BLOCK_WHILE);
    return JumpTo(frame, RecordIndex(frame, j, 1), pos, budget);
}

// Else and loop close the innermost block and continue at word k of its
// record (after endif; back at the W... test). Nothing happens with no block open.
KORAL_HOT_INLINE bool CloseBlockAndJump(const SubFrame& frame, int32_t k, int32_t& pos,
                                        int32_t& budget) {
    if (BlockStackTop <= 0) return true;
    const int32_t j = BlockStack[BlockStackTop--];
    return JumpTo(frame, RecordIndex(frame, j, k), pos, budget);
}

// Switch: opens the block and continues at the case of value v, or at the
// default for values outside the case table.
bool EnterSwitch(const SubFrame& frame, int32_t j, int32_t v, int32_t& pos, int32_t& budget) {
    if (!PushBlock(j, BLOCK_SWITCH)) return false;
    const int32_t low = RecordIndex(frame, j, SWITCH_LOWEST);
    const int32_t high = RecordIndex(frame, j, SWITCH_HIGHEST);
    if (low < 0 || high < 0) return false;
    const int64_t lowest = JumpTargets[low], highest = JumpTargets[high];
    const int32_t word =
        (v < lowest || v > highest)
            ? SWITCH_DEFAULT
            : static_cast<int32_t>(std::min<int64_t>(SWITCH_CASES + v - lowest, INT32_MAX));
    return JumpTo(frame, RecordIndex(frame, j, word), pos, budget);
}

// Break: continues after the innermost open switch, closing the blocks above
// it; nothing happens outside a switch.
bool TakeBreak(const SubFrame& frame, int32_t& pos, int32_t& budget) {
    int32_t t = BlockStackTop;
    while (t > 0 && BlockKinds[t] != BLOCK_SWITCH) --t;
    if (t == 0) return true;
    BlockStackTop = t - 1;
    return JumpTo(frame, RecordIndex(frame, BlockStack[t], SWITCH_END), pos, budget);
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
    if (CallObserver) CallObserver(opcode, op, count);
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

// Code position of the last runaway reported on standard error, or -1.
int32_t LastRunawayReported = -1;

// A sub that ran out of loop budget: one message (stderr and the log) per
// place, naming the script file and line; a quit request ends it silently.
void ReportRunaway(int32_t pos) {
    if (engine::QuitRequested.load(std::memory_order_relaxed)) return;
    const char* file;
    int32_t line;
    ScriptSourceLine(pos - 1, &file, &line);
    if (pos != LastRunawayReported) {
        LastRunawayReported = pos;
        fprintf(stderr,
                "Script '%s' line %d: a loop ran %d times in one sub call without ending; "
                "the sub was ended\n",
                file, line, ScriptLoopBudget);
    }
    engine::WriteLog("Script '%s' line %d: a loop ran %d times in one sub call without ending; "
                     "the sub was ended",
                     file, line, ScriptLoopBudget);
}

int32_t SinChange(const int32_t* table, const int32_t* op) {
    return SubWrap(AddWrap(table[AngleIndex(op[1], 512)] >> (op[2] & 31), op[3]), op[4]);
}

} // namespace

void ForgetCompiledScripts() {
    LastRunawayReported = -1;
    DropScriptTranslations();
}

void SetScriptCallObserver(ScriptCallObserver observer) {
    CallObserver = observer;
}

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

namespace {

template <bool Step>
int32_t RunLoop(int32_t pos, const SubFrame& frame, int32_t running, int32_t sub, int32_t& budget) {
    // Nothing writes ScriptCode while a sub runs.
    const int32_t* __restrict code = ScriptCode;
    int32_t op[OPERAND_COUNT] = {};
    int32_t at[OPERAND_COUNT + 1];
    int32_t opcode;
    int32_t steps = 0;

// Step mode returns at the next instruction instead of running it.
#define KORAL_FETCH                                                                                \
    if (pos >= CODE_LIMIT) return -1;                                                              \
    if (Step && steps++ > 0) return pos;                                                           \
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
    KORAL_OP(OPCODE) KORAL_DECODE(3) if (!OpenIf(frame, op[0], (TEST), pos, budget)) goto badJump; \
    KORAL_NEXT
#define KORAL_WHILE(OPCODE, TEST)                                                                  \
    KORAL_OP(OPCODE)                                                                               \
    KORAL_DECODE(3) if (!OpenWhile(frame, op[0], (TEST), pos, budget)) goto badJump;               \
    KORAL_NEXT

    KORAL_OP(FUNC_END) return -1;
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
    if (!CloseBlockAndJump(frame, 1, pos, budget)) goto badJump;
    KORAL_NEXT
    KORAL_OP(FUNC_ENDIF)
    KORAL_OP(FUNC_ENDSWITCH)
    if (BlockStackTop > 0) --BlockStackTop;
    KORAL_NEXT
    KORAL_CONDITIONS(KORAL_WHILE_CASE)
    KORAL_OP(FUNC_LOOP)
    if (!CloseBlockAndJump(frame, 0, pos, budget)) goto badJump;
    KORAL_NEXT
    KORAL_OP(FUNC_SWITCH)
    KORAL_DECODE(2)
    if (!EnterSwitch(frame, op[0], op[1], pos, budget)) goto badJump;
    KORAL_NEXT
    KORAL_OP(FUNC_BREAK)
    if (!TakeBreak(frame, pos, budget)) goto badJump;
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

badOperand:
    engine::WriteErrorLog("Script: bad instruction or operand before code word %d; sub ended", pos);
    return -1;
badJump:
    if (budget < 0) {
        ReportRunaway(pos);
        return -1;
    }
    engine::WriteErrorLog(
        "Script: jump outside the code or block stack full near code word %d; sub ended", pos);
    return -1;
}

} // namespace

int32_t RunPlain(int32_t pos, const SubFrame& frame, int32_t running, int32_t sub, int32_t& budget,
                 bool step) {
    return step ? RunLoop<true>(pos, frame, running, sub, budget)
                : RunLoop<false>(pos, frame, running, sub, budget);
}

void RunScriptSub(int32_t codeOffset, int32_t jumpOffset, int32_t sub) {
    BlockStackTop = 0;
    if (codeOffset < 0 || codeOffset >= CODE_LIMIT) return;
    int32_t budget = ScriptLoopBudget;
    if (ScriptFastPath && RunTranslatedSub(codeOffset, jumpOffset, sub, &budget)) return;
    // No function changes the running object while its sub runs.
    RunPlain(codeOffset, SubFrame{codeOffset, jumpOffset}, RunningObject, sub, budget, false);
}

} // namespace koral::script
