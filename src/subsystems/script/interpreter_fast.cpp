// The translated form of compiled subs. When the compiler ends a sub, its
// bytecode is translated once into FastOp records: every operand resolved to
// its storage (a field of the running object, an interpreter register, an
// inline constant, or the general path for everything else) with its
// write-back rule settled, and block jumps resolved to record numbers where
// the record is known. The loop then runs the records without decoding.
// ScriptCode and JumpTargets are untouched and stay the reference: an
// instruction the records do not cover, or a jump the translation did not
// foresee, runs through the plain interpreter, from the same bytecode
// position, with the same block stack and loop budget. Main thread only.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ground/engine.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/script/interpreter_internal.h"
#include "subsystems/script/objects.h"
#include "subsystems/script/vocabulary.h"

namespace koral::script {

bool ScriptFastPath = true;

namespace {

// Where an operand lives.
enum FastKind : uint8_t {
    FAST_WORD,    // a 32-bit word at its base + At: object field, register or constant
    FAST_BYTE,    // a byte field of the running object: reads zero-extended, writes the low 8 bits
    FAST_INTEGER, // iXPos / iYPos: the integer part of the 16.16 field at At
    FAST_GENERAL, // anything else: decoded from the bytecode operand at At, as the plain loop does
};
enum FastBase : uint8_t { BASE_OBJECT, BASE_REGISTERS, BASE_CONSTANTS };

struct FastOperand {
    uint8_t Kind;
    uint8_t Base;
    uint8_t Write; // written back after the instruction, in operand order
    int32_t At;    // byte offset from the base; the bytecode position for FAST_GENERAL
};

// How a record runs.
enum FastHandler : uint8_t {
    H_STEP, // the plain interpreter runs this one instruction
    H_END,
// dst op= src with dst a word (_W) or byte field (_B) and no other write
#define KORAL_FAST_ARITH(X)                                                                        \
    X(EQUAL)                                                                                       \
    X(ADD) X(SUB) X(MUL) X(SHR) X(SHL) X(AND) X(OR) X(XOR) X(INC) X(DEC) X(NOT) X(FLIP_SIGN)
#define KORAL_FAST_HANDLER_ENUM(NAME) H_##NAME##_W, H_##NAME##_B,
    KORAL_FAST_ARITH(KORAL_FAST_HANDLER_ENUM)
#undef KORAL_FAST_HANDLER_ENUM
        H_GENERIC, // any other interpreter function of up to three operands
    H_CHECK,
    H_IF,
    H_WHILE,
    H_ELSE,
    H_CLOSE, // endif, endswitch
    H_LOOP,
    H_SWITCH,
    H_BREAK,
};

struct FastOp {
    uint8_t Handler;
    uint8_t Opcode;
    uint8_t Count;    // operands held in Operands
    uint8_t Backward; // H_LOOP: the jump goes back (and counts against the budget)
    int32_t Code;     // bytecode position of the instruction
    int32_t Next;     // bytecode position after it
    int32_t Record;   // block record j: carried by If/While/Switch, expected by Else/Loop
    int32_t Target;   // record index of the resolved jump, or -1: Else/Loop/If/While
    int32_t Sub;      // FastSubs index of the sub it belongs to
    FastOperand Operands[3];
};

// Translated subs: where each starts and which records it owns.
struct FastSub {
    int32_t Code;
    int32_t Jump;
    int32_t FirstOp;
    int32_t EndOp; // one past the last
};

constexpr int32_t FAST_OP_COUNT = 65536;
constexpr int32_t FAST_SUB_COUNT = 8192;
constexpr int32_t FAST_CONSTANT_COUNT = 65536;

FastOp FastOps[FAST_OP_COUNT];
int32_t FastOpCount;
FastSub FastSubs[FAST_SUB_COUNT];
int32_t FastSubCount;
int32_t FastConstants[FAST_CONSTANT_COUNT];
int32_t FastConstantCount;
// Record number + 1 of the instruction at each bytecode position (0: none),
// and the extent of the positions ever set, for clearing.
int32_t FastIndexAt[SCRIPT_CODE_SIZE];
int32_t FastIndexEnd;

// ---- Translation ---------------------------------------------------------------

// Operands of the interpreter's own functions, as the plain loop decodes them.
int32_t OwnOperandCount(int32_t opcode) {
    switch (opcode) {
    case FUNC_END:
    case FUNC_ELSE:
    case FUNC_ENDIF:
    case FUNC_LOOP:
    case FUNC_BREAK:
    case FUNC_ENDSWITCH:
        return 0;
    case FUNC_INC:
    case FUNC_DEC:
    case FUNC_NOT:
    case FUNC_FLIP_SIGN:
        return 1;
    case FUNC_IF_EQUAL ... FUNC_IF_NOT_EQUAL:
    case FUNC_W_EQUAL ... FUNC_W_NOT_EQUAL:
    case FUNC_ATAN2:
        return 3;
    case FUNC_SIN_CHANGE:
    case FUNC_COS_CHANGE:
        return 5;
    case FUNC_INTERPOLATE:
        return 4;
    case FUNC_INTERPOLATE_XY:
        return 7;
    default:
        return 2;
    }
}

// Words of the operand at pos inside [pos, end), or 0 when it is no operand
// or does not fit.
int32_t OperandWords(const int32_t* code, int32_t pos, int32_t end) {
    if (pos >= end) return 0;
    int32_t words = 0;
    switch (code[pos]) {
    case OPERAND_CONSTANT:
        words = 2;
        break;
    case OPERAND_VARIABLE:
        if (pos + 1 >= end) return 0;
        words = code[pos + 1] == INDEX_NONE ? 3 : 5;
        break;
    case OPERAND_STRING:
        if (pos + 1 >= end || code[pos + 1] < 0) return 0;
        words = 2 + code[pos + 1] / 4 + 1;
        break;
    default:
        return 0;
    }
    return words <= end - pos ? words : 0;
}

bool AddConstant(int32_t value, FastOperand* out) {
    if (FastConstantCount >= FAST_CONSTANT_COUNT) return false;
    FastConstants[FastConstantCount] = value;
    *out = {FAST_WORD, BASE_CONSTANTS, 0, FastConstantCount * 4};
    ++FastConstantCount;
    return true;
}

// Storage of the operand at pos (already known to fit).
bool ResolveOperand(const int32_t* code, int32_t pos, FastOperand* out) {
    if (code[pos] == OPERAND_CONSTANT) return AddConstant(code[pos + 1], out);
    *out = {FAST_GENERAL, BASE_OBJECT, 0, pos};
    if (code[pos] != OPERAND_VARIABLE || code[pos + 1] != INDEX_NONE) return true;
    const int32_t id = code[pos + 2];
    if (id < 0 || id >= FAST_SLOT_COUNT) return true;
    const FastSlot slot = FastSlots[id];
    switch (slot.Kind) {
    case SLOT_OBJECT_WORD:
        *out = {FAST_WORD, BASE_OBJECT, 0, slot.Offset};
        break;
    case SLOT_OBJECT_BYTE:
        *out = {FAST_BYTE, BASE_OBJECT, 0, slot.Offset};
        break;
    case SLOT_OBJECT_INTEGER:
        *out = {FAST_INTEGER, BASE_OBJECT, 0, slot.Offset};
        break;
    default:
        *out = {FAST_WORD, BASE_REGISTERS, 0, slot.Offset};
        break;
    }
    return true;
}

// The object-field words two operands occupy overlap (XPos and iXPos share one).
bool SharesStorage(const FastOperand& a, const FastOperand& b) {
    if (a.Kind == FAST_GENERAL || b.Kind == FAST_GENERAL) return true;
    if (a.Base != b.Base) return false;
    const int32_t aSize = a.Kind == FAST_BYTE ? 1 : 4, bSize = b.Kind == FAST_BYTE ? 1 : 4;
    return a.At < b.At + bSize && b.At < a.At + aSize;
}

// Write-back flags of the operands, by the plain loop's rule.
void SetWriteFlags(const int32_t* code, const int32_t* at, int32_t n, int32_t firstSource,
                   FastOperand* ops) {
    for (int32_t i = 0; i < n; ++i) {
        bool write = code[at[i]] == OPERAND_VARIABLE;
        if (write && i >= firstSource && !SourceNeedsWrite(code, at[i], at, firstSource))
            write = false;
        if (write && i > 0 && RepeatsEarlierOperand(code, at, i)) write = false;
        ops[i].Write = write ? 1 : 0;
    }
}

// The plain loop's write-back shape of an instruction: operands before
// firstSource are results; 0 when it writes nothing back.
int32_t WriteBackFirstSource(int32_t opcode, bool* writes) {
    *writes = true;
    switch (opcode) {
    case FUNC_EQUAL ... FUNC_FLIP_SIGN:
    case FUNC_RAND ... FUNC_COS256:
        return 1;
    default:
        *writes = false;
        return 0;
    }
}

// Record index of word k of record j for a sub whose records start at jump,
// or -1, as the plain loop computes it.
int32_t StaticRecord(int32_t jump, int32_t j, int32_t k) {
    return RecordIndex(SubFrame{0, jump}, j, k);
}

// Resolved forward jump of a record word: the record index when the target is
// a code position after next inside the sub.
int32_t ForwardRecord(const FastSub& s, int32_t j, int32_t k, int32_t next, int32_t end) {
    const int32_t r = StaticRecord(s.Jump, j, k);
    if (r < 0) return -1;
    const int64_t target = static_cast<int64_t>(s.Code) + JumpTargets[r];
    return (target >= next && target <= end) ? r : -1;
}

// Chooses the handler of a decoded instruction.
void ChooseHandler(FastOp& op, const FastSub& sub, int32_t end, const int32_t* blockStack,
                   int32_t blockTop) {
    const int32_t opcode = op.Opcode;
    FastOperand* o = op.Operands;
    switch (opcode) {
    case FUNC_END:
        op.Handler = H_END;
        return;
    case FUNC_EQUAL ... FUNC_FLIP_SIGN: {
        if (opcode == FUNC_DIV) break;
        const bool binary = op.Count == 2;
        const bool plainDst = o[0].Write && (o[0].Kind == FAST_WORD || o[0].Kind == FAST_BYTE);
        // A source written back must be a word whose write is a no-op here.
        const bool quietSource =
            !binary || !o[1].Write || (o[1].Kind == FAST_WORD && !SharesStorage(o[0], o[1]));
        const bool plainSource = !binary || o[1].Kind != FAST_GENERAL;
        if (!plainDst || !quietSource || !plainSource) break;
        const int32_t index = opcode - FUNC_EQUAL; // EQUAL..FLIP_SIGN minus DIV
        static const uint8_t Word[] = {H_EQUAL_W, H_ADD_W, H_SUB_W, H_INC_W,      H_DEC_W,
                                       H_MUL_W,   0,       H_SHR_W, H_SHL_W,      H_AND_W,
                                       H_OR_W,    H_XOR_W, H_NOT_W, H_FLIP_SIGN_W};
        static_assert(FUNC_FLIP_SIGN - FUNC_EQUAL == 13 && FUNC_DIV - FUNC_EQUAL == 6,
                      "arithmetic opcode order");
        op.Handler = static_cast<uint8_t>(Word[index] + (o[0].Kind == FAST_BYTE ? 1 : 0));
        if (binary && !o[1].Write) return;
        if (!binary) return;
        o[1].Write = 0; // a word source written back unchanged: nothing to do
        return;
    }
    case FUNC_CHECK_EQUAL ... FUNC_CHECK_NOT_EQUAL:
        op.Handler = H_CHECK;
        return;
    case FUNC_IF_EQUAL ... FUNC_IF_NOT_EQUAL:
    case FUNC_W_EQUAL ... FUNC_W_NOT_EQUAL: {
        const bool isIf = opcode <= FUNC_IF_NOT_EQUAL;
        if (o[0].Kind != FAST_WORD || o[0].Base != BASE_CONSTANTS) return; // H_STEP
        op.Record = FastConstants[o[0].At / 4];
        op.Target = ForwardRecord(sub, op.Record, isIf ? 0 : 1, op.Next, end);
        if (op.Target >= 0) op.Handler = isIf ? H_IF : H_WHILE;
        return;
    }
    case FUNC_ELSE:
    case FUNC_LOOP: {
        if (blockTop <= 0) return;
        op.Record = blockStack[blockTop];
        const int32_t r = StaticRecord(sub.Jump, op.Record, opcode == FUNC_ELSE ? 1 : 0);
        if (r < 0) return;
        const int64_t target = static_cast<int64_t>(sub.Code) + JumpTargets[r];
        if (target < sub.Code || target > end) return;
        if (opcode == FUNC_ELSE && target < op.Next) return;
        op.Target = r;
        op.Backward = target < op.Next ? 1 : 0;
        op.Handler = opcode == FUNC_ELSE ? H_ELSE : H_LOOP;
        return;
    }
    case FUNC_ENDIF:
    case FUNC_ENDSWITCH:
        op.Handler = H_CLOSE;
        return;
    case FUNC_SWITCH:
        if (o[0].Kind != FAST_WORD || o[0].Base != BASE_CONSTANTS) return;
        op.Record = FastConstants[o[0].At / 4];
        if (StaticRecord(sub.Jump, op.Record, SWITCH_LOWEST) < 0 ||
            StaticRecord(sub.Jump, op.Record, SWITCH_HIGHEST) < 0)
            return;
        op.Handler = H_SWITCH;
        return;
    case FUNC_BREAK:
        op.Handler = H_BREAK;
        return;
    default:
        break;
    }
    if (opcode < FUNC_LOAD_SPRITE_SHEET && op.Count <= 3 && opcode != FUNC_SWITCH)
        op.Handler = H_GENERIC;
}

bool TranslateSubRange(int32_t codeStart, int32_t endPos, int32_t jumpStart) {
    const int32_t* code = ScriptCode;
    if (FastSubCount >= FAST_SUB_COUNT) return false;
    FastSub& sub = FastSubs[FastSubCount];
    sub = {codeStart, jumpStart, FastOpCount, FastOpCount};
    const int32_t savedConstants = FastConstantCount;
    // The blocks open at each point of straight-line code, as the compiler
    // nested them; Else and Loop expect the innermost one at run time.
    static int32_t blockStack[BLOCK_STACK_SIZE];
    int32_t blockTop = 0;
    int32_t pos = codeStart;
    bool ok = true;
    while (ok && pos <= endPos) {
        const int32_t opcode = code[pos];
        if (opcode < 0 || opcode >= FUNCTION_COUNT || FastOpCount >= FAST_OP_COUNT) {
            ok = false;
            break;
        }
        const bool own = opcode < FUNC_LOAD_SPRITE_SHEET;
        const int32_t n = own ? OwnOperandCount(opcode) : FunctionTable[opcode].ParameterCount;
        int32_t at[OPERAND_COUNT + 1];
        int32_t p = pos + 1;
        for (int32_t i = 0; i < n && ok; ++i) {
            at[i] = p;
            const int32_t words = OperandWords(code, p, endPos);
            // A string in an interpreter function keeps the previous value of
            // its register: the plain loop alone keeps those.
            if (words == 0 || (own && code[p] == OPERAND_STRING)) ok = false;
            p += words;
        }
        if (!ok) break;
        at[n] = p;
        if ((opcode == FUNC_END) != (pos == endPos)) {
            // An End before the sub's last word, or none there: the plain loop.
            ok = false;
            break;
        }
        FastOp& op = FastOps[FastOpCount];
        op = FastOp{};
        op.Opcode = static_cast<uint8_t>(opcode);
        op.Code = pos;
        op.Next = p;
        op.Record = 0;
        op.Target = -1;
        op.Sub = FastSubCount;
        op.Handler = H_STEP;
        if (own && n <= 3) {
            op.Count = static_cast<uint8_t>(n);
            for (int32_t i = 0; i < n && ok; ++i) ok = ResolveOperand(code, at[i], &op.Operands[i]);
            if (!ok) break;
            bool writes;
            const int32_t firstSource = WriteBackFirstSource(opcode, &writes);
            if (writes) SetWriteFlags(code, at, n, firstSource, op.Operands);
            ChooseHandler(op, sub, endPos, blockStack, blockTop);
        }
        // The compiler's nesting, for Else and Loop.
        if (op.Handler == H_IF || op.Handler == H_WHILE || op.Handler == H_SWITCH) {
            if (blockTop + 1 < BLOCK_STACK_SIZE) blockStack[++blockTop] = op.Record;
        } else if (opcode >= FUNC_IF_EQUAL && opcode <= FUNC_IF_NOT_EQUAL) {
            if (blockTop + 1 < BLOCK_STACK_SIZE) blockStack[++blockTop] = INT_MIN;
        } else if (opcode >= FUNC_W_EQUAL && opcode <= FUNC_W_NOT_EQUAL) {
            if (blockTop + 1 < BLOCK_STACK_SIZE) blockStack[++blockTop] = INT_MIN;
        } else if (opcode == FUNC_SWITCH) {
            if (blockTop + 1 < BLOCK_STACK_SIZE) blockStack[++blockTop] = INT_MIN;
        } else if (opcode == FUNC_ENDIF || opcode == FUNC_LOOP || opcode == FUNC_ENDSWITCH) {
            if (blockTop > 0) --blockTop;
        }
        if (op.Record == INT_MIN) op.Handler = H_STEP;
        ++FastOpCount;
        pos = p;
    }
    if (!ok || pos != endPos + 1) {
        FastOpCount = sub.FirstOp;
        FastConstantCount = savedConstants;
        return false;
    }
    sub.EndOp = FastOpCount;
    for (int32_t i = sub.FirstOp; i < sub.EndOp; ++i) FastIndexAt[FastOps[i].Code] = i + 1;
    FastIndexEnd = std::max(FastIndexEnd, endPos + 1);
    ++FastSubCount;
    return true;
}

// ---- The loop ---------------------------------------------------------------------

struct FastRun {
    unsigned char* Bases[3];
    const FastSub* Sub;
    SubFrame Frame;
    int32_t Running;
    int32_t Kind; // ScriptSub
    int32_t Budget;
};

KORAL_HOT_INLINE int32_t Load(const FastRun& run, const FastOperand& o) {
    switch (o.Kind) {
    case FAST_WORD:
        return LoadWord(run.Bases[o.Base] + o.At);
    case FAST_BYTE:
        return run.Bases[BASE_OBJECT][o.At];
    case FAST_INTEGER:
        return IntegerPart(LoadWord(run.Bases[BASE_OBJECT] + o.At));
    default: {
        int32_t value = 0;
        int32_t p = o.At;
        DecodeOperand<true>(ScriptCode, p, &value, run.Running);
        return value;
    }
    }
}

KORAL_HOT_INLINE void Store(const FastRun& run, const FastOperand& o, int32_t value) {
    switch (o.Kind) {
    case FAST_WORD:
        StoreWord(run.Bases[o.Base] + o.At, value);
        return;
    case FAST_BYTE:
        run.Bases[BASE_OBJECT][o.At] = static_cast<uint8_t>(value);
        return;
    case FAST_INTEGER:
        StoreWord(run.Bases[BASE_OBJECT] + o.At,
                  static_cast<int32_t>(static_cast<uint32_t>(value) << 16));
        return;
    default:
        WriteOperand(ScriptCode, o.At, value, run.Running);
        return;
    }
}

// A source operand: a word or a byte in the hot handlers.
KORAL_HOT_INLINE int32_t LoadSource(const FastRun& run, const FastOperand& o) {
    if (o.Kind == FAST_WORD) return LoadWord(run.Bases[o.Base] + o.At);
    return Load(run, o);
}

bool Compare(int32_t opcode, int32_t a, int32_t b) {
    switch (opcode) {
    case FUNC_CHECK_EQUAL:
    case FUNC_IF_EQUAL:
    case FUNC_W_EQUAL:
        return a == b;
    case FUNC_CHECK_GREATER:
    case FUNC_IF_GREATER:
    case FUNC_W_GREATER:
        return a > b;
    case FUNC_IF_GREATER_OR_EQUAL:
    case FUNC_W_GREATER_OR_EQUAL:
        return a >= b;
    case FUNC_CHECK_LOWER:
    case FUNC_IF_LOWER:
    case FUNC_W_LOWER:
        return a < b;
    case FUNC_IF_LOWER_OR_EQUAL:
    case FUNC_W_LOWER_OR_EQUAL:
        return a <= b;
    default:
        return a != b;
    }
}

// The interpreter functions of up to three operands, on decoded values, as
// the plain loop computes them.
void ComputeGeneric(int32_t opcode, int32_t* v) {
    switch (opcode) {
    case FUNC_EQUAL:
        v[0] = v[1];
        return;
    case FUNC_ADD:
        v[0] = AddWrap(v[0], v[1]);
        return;
    case FUNC_SUB:
        v[0] = SubWrap(v[0], v[1]);
        return;
    case FUNC_INC:
        v[0] = AddWrap(v[0], 1);
        return;
    case FUNC_DEC:
        v[0] = SubWrap(v[0], 1);
        return;
    case FUNC_MUL:
        v[0] = MulWrap(v[0], v[1]);
        return;
    case FUNC_DIV:
        v[0] = (v[1] == 0 || (v[0] == INT_MIN && v[1] == -1)) ? v[0] : v[0] / v[1];
        return;
    case FUNC_SHR:
        v[0] = v[0] >> (v[1] & 31);
        return;
    case FUNC_SHL:
        v[0] = static_cast<int32_t>(static_cast<uint32_t>(v[0]) << (v[1] & 31));
        return;
    case FUNC_AND:
        v[0] &= v[1];
        return;
    case FUNC_OR:
        v[0] |= v[1];
        return;
    case FUNC_XOR:
        v[0] ^= v[1];
        return;
    case FUNC_NOT:
        v[0] = ~v[0];
        return;
    case FUNC_FLIP_SIGN:
        v[0] = SubWrap(0, v[0]);
        return;
    case FUNC_RAND:
        if (v[1] != 0) v[0] = (std::rand() & 0x7FFF) % v[1];
        return;
    case FUNC_SIN ... FUNC_COS256: {
        static const int32_t* const Tables[4] = {engine::SinTable512, engine::CosTable512,
                                                 engine::SinTable256, engine::CosTable256};
        const int32_t steps = opcode <= FUNC_COS ? 512 : 256;
        v[0] = Tables[opcode - FUNC_SIN][AngleIndex(v[1], steps)];
        return;
    }
    default: // Atan2: nothing
        return;
    }
}

// The record index an instruction continues at, or -1 when the jump leaves
// the sub's records (the plain loop takes over from the bytecode position).
KORAL_HOT_INLINE int32_t RecordTarget(const FastRun& run, int32_t recordIndex, int32_t* codePos) {
    const int64_t target = static_cast<int64_t>(run.Frame.CodeOffset) + JumpTargets[recordIndex];
    if (target < 0 || target >= SCRIPT_CODE_SIZE) return -1;
    *codePos = static_cast<int32_t>(target);
    const int32_t index = FastIndexAt[target] - 1;
    if (index < run.Sub->FirstOp || index >= run.Sub->EndOp) return -1;
    return index;
}

// Continues at the target of a record word: the next record, or -1 when the
// plain loop took over there (and has run the rest of the sub).
KORAL_HOT_INLINE int32_t ContinueAtRecord(FastRun& run, int32_t recordIndex) {
    int32_t codePos = SCRIPT_CODE_SIZE;
    const int32_t next = RecordTarget(run, recordIndex, &codePos);
    if (next >= 0) return next;
    RunPlain(codePos, run.Frame, run.Running, run.Kind, run.Budget, false);
    return -1;
}

void RunFast(FastRun& run, int32_t index) {
    const FastOp* const ops = FastOps;
    for (;;) {
        const FastOp& op = ops[index];
        const FastOperand* o = op.Operands;
        switch (op.Handler) {
        case H_END:
            return;

// dst = EXPRESSION of a (dst's value) and b (SOURCE), for a word or a byte dst.
#define KORAL_FAST_ARITH_CASES(NAME, SOURCE, EXPRESSION)                                           \
    case H_##NAME##_W: {                                                                           \
        unsigned char* d = run.Bases[o[0].Base] + o[0].At;                                         \
        const int32_t a = LoadWord(d), b = (SOURCE);                                               \
        (void)a, (void)b;                                                                          \
        StoreWord(d, (EXPRESSION));                                                                \
        ++index;                                                                                   \
        continue;                                                                                  \
    }                                                                                              \
    case H_##NAME##_B: {                                                                           \
        unsigned char* d = run.Bases[BASE_OBJECT] + o[0].At;                                       \
        const int32_t a = *d, b = (SOURCE);                                                        \
        (void)a, (void)b;                                                                          \
        *d = static_cast<uint8_t>(EXPRESSION);                                                     \
        ++index;                                                                                   \
        continue;                                                                                  \
    }
#define KORAL_FAST_BINARY(NAME, EXPRESSION)                                                        \
    KORAL_FAST_ARITH_CASES(NAME, LoadSource(run, o[1]), EXPRESSION)
#define KORAL_FAST_UNARY(NAME, EXPRESSION) KORAL_FAST_ARITH_CASES(NAME, 0, EXPRESSION)
            KORAL_FAST_BINARY(EQUAL, b)
            KORAL_FAST_BINARY(ADD, AddWrap(a, b))
            KORAL_FAST_BINARY(SUB, SubWrap(a, b))
            KORAL_FAST_BINARY(MUL, MulWrap(a, b))
            KORAL_FAST_BINARY(SHR, a >> (b & 31))
            KORAL_FAST_BINARY(SHL, static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)))
            KORAL_FAST_BINARY(AND, a & b)
            KORAL_FAST_BINARY(OR, a | b)
            KORAL_FAST_BINARY(XOR, a ^ b)
            KORAL_FAST_UNARY(INC, AddWrap(a, 1))
            KORAL_FAST_UNARY(DEC, SubWrap(a, 1))
            KORAL_FAST_UNARY(NOT, ~a)
            KORAL_FAST_UNARY(FLIP_SIGN, SubWrap(0, a))
#undef KORAL_FAST_ARITH_CASES
#undef KORAL_FAST_BINARY
#undef KORAL_FAST_UNARY

        case H_GENERIC: {
            int32_t v[3] = {0, 0, 0};
            for (int32_t i = 0; i < op.Count; ++i) v[i] = Load(run, o[i]);
            ComputeGeneric(op.Opcode, v);
            for (int32_t i = 0; i < op.Count; ++i)
                if (o[i].Write) Store(run, o[i], v[i]);
            ++index;
            continue;
        }
        case H_CHECK:
            ScriptRegisters.CheckResult =
                Compare(op.Opcode, LoadSource(run, o[0]), LoadSource(run, o[1])) ? 1 : 0;
            ++index;
            continue;
        case H_IF: {
            const bool test = Compare(op.Opcode, LoadSource(run, o[1]), LoadSource(run, o[2]));
            if (!PushBlock(op.Record, BLOCK_IF)) break;
            if (test) {
                ++index;
                continue;
            }
            index = ContinueAtRecord(run, op.Target);
            if (index < 0) return;
            continue;
        }
        case H_WHILE: {
            const bool test = Compare(op.Opcode, LoadSource(run, o[1]), LoadSource(run, o[2]));
            if (test) {
                if (!PushBlock(op.Record, BLOCK_WHILE)) break;
                ++index;
                continue;
            }
            index = ContinueAtRecord(run, op.Target);
            if (index < 0) return;
            continue;
        }
        case H_ELSE:
        case H_LOOP: {
            if (BlockStackTop <= 0) {
                ++index;
                continue;
            }
            if (BlockStack[BlockStackTop] != op.Record) break;
            if (op.Backward && !CountBackwardJump(run.Budget)) break;
            --BlockStackTop;
            index = ContinueAtRecord(run, op.Target);
            if (index < 0) return;
            continue;
        }
        case H_CLOSE:
            if (BlockStackTop > 0) --BlockStackTop;
            ++index;
            continue;
        case H_SWITCH: {
            const int32_t j = op.Record;
            const int64_t v = LoadSource(run, o[1]);
            const int64_t lowest = JumpTargets[RecordIndex(run.Frame, j, SWITCH_LOWEST)];
            const int64_t highest = JumpTargets[RecordIndex(run.Frame, j, SWITCH_HIGHEST)];
            const int32_t word =
                (v < lowest || v > highest)
                    ? SWITCH_DEFAULT
                    : static_cast<int32_t>(std::min<int64_t>(SWITCH_CASES + v - lowest, INT32_MAX));
            const int32_t r = RecordIndex(run.Frame, j, word);
            if (r < 0) break;
            int32_t codePos = SCRIPT_CODE_SIZE;
            const int32_t next = RecordTarget(run, r, &codePos);
            if (next <= index) break; // leaves the records or goes back: the plain loop
            if (!PushBlock(j, BLOCK_SWITCH)) break;
            index = next;
            continue;
        }
        case H_BREAK: {
            int32_t t = BlockStackTop;
            while (t > 0 && BlockKinds[t] != BLOCK_SWITCH) --t;
            if (t == 0) {
                ++index;
                continue;
            }
            const int32_t r = RecordIndex(run.Frame, BlockStack[t], SWITCH_END);
            if (r < 0) break;
            int32_t codePos = SCRIPT_CODE_SIZE;
            const int32_t next = RecordTarget(run, r, &codePos);
            if (next <= index) break;
            BlockStackTop = t - 1;
            index = next;
            continue;
        }
        default: // H_STEP
            break;
        }
        // The plain loop runs this instruction from its bytecode.
        const int32_t after = RunPlain(op.Code, run.Frame, run.Running, run.Kind, run.Budget, true);
        if (after < 0) return;
        if (after == op.Next && index + 1 < run.Sub->EndOp) {
            ++index;
            continue;
        }
        const int32_t found = after < SCRIPT_CODE_SIZE ? FastIndexAt[after] - 1 : -1;
        if (found >= run.Sub->FirstOp && found < run.Sub->EndOp) {
            index = found;
            continue;
        }
        RunPlain(after, run.Frame, run.Running, run.Kind, run.Budget, false);
        return;
    }
}

} // namespace

void TranslateSub(int32_t codeStart, int32_t endPosition, int32_t jumpStart) {
    if (codeStart < 0 || endPosition < codeStart || endPosition >= SCRIPT_CODE_SIZE) return;
    if (FastIndexAt[codeStart] != 0) return; // translated already
    TranslateSubRange(codeStart, endPosition, jumpStart);
}

void DropScriptTranslations() {
    if (FastIndexEnd > 0)
        std::memset(FastIndexAt, 0, sizeof(FastIndexAt[0]) * static_cast<size_t>(FastIndexEnd));
    FastIndexEnd = 0;
    FastOpCount = 0;
    FastSubCount = 0;
    FastConstantCount = 0;
}

bool RunTranslatedSub(int32_t codeOffset, int32_t jumpOffset, int32_t sub, int32_t* budget) {
    const int32_t first = FastIndexAt[codeOffset] - 1;
    if (first < 0) return false;
    // The sub starting here, run with the jump records it was translated with.
    const FastSub& fs = FastSubs[FastOps[first].Sub];
    if (fs.Code != codeOffset || fs.Jump != jumpOffset) return false;
    const int32_t running = RunningObject;
    if (running < 0 || running >= OBJECT_COUNT) return false;
    FastRun run;
    run.Bases[BASE_OBJECT] = reinterpret_cast<unsigned char*>(&ObjectEntityList[running]);
    run.Bases[BASE_REGISTERS] = reinterpret_cast<unsigned char*>(&ScriptRegisters);
    run.Bases[BASE_CONSTANTS] = reinterpret_cast<unsigned char*>(FastConstants);
    run.Sub = &fs;
    run.Frame = SubFrame{codeOffset, jumpOffset};
    run.Running = running;
    run.Kind = sub;
    run.Budget = *budget;
    RunFast(run, first);
    *budget = run.Budget;
    return true;
}

} // namespace koral::script
