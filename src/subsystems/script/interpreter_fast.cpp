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
// The tests of If..., W... (all six) and Check... (four), in opcode order.
#define KORAL_FAST_CONDITIONS(X)                                                                   \
    X(EQUAL, ==)                                                                                   \
    X(GREATER, >) X(GREATER_OR_EQUAL, >=) X(LOWER, <) X(LOWER_OR_EQUAL, <=) X(NOT_EQUAL, !=)
#define KORAL_FAST_CHECKS(X) X(EQUAL, ==) X(GREATER, >) X(LOWER, <) X(NOT_EQUAL, !=)
#define KORAL_FAST_IF_ENUM(NAME, OPERATOR) H_IF_##NAME,
#define KORAL_FAST_W_ENUM(NAME, OPERATOR) H_W_##NAME,
#define KORAL_FAST_CHECK_ENUM(NAME, OPERATOR) H_CHECK_##NAME,
    KORAL_FAST_CONDITIONS(KORAL_FAST_IF_ENUM) KORAL_FAST_CONDITIONS(KORAL_FAST_W_ENUM)
        KORAL_FAST_CHECKS(KORAL_FAST_CHECK_ENUM)
#undef KORAL_FAST_IF_ENUM
#undef KORAL_FAST_W_ENUM
#undef KORAL_FAST_CHECK_ENUM
            H_ELSE,
    H_CLOSE, // endif, endswitch
    H_LOOP,
    H_SWITCH,
    H_BREAK,
    H_COUNT
};

struct FastOp {
    uint8_t Handler;
    uint8_t Opcode;
    uint8_t Count;    // operands held in Operands
    uint8_t Backward; // H_LOOP: the jump goes back (and counts against the budget)
    int32_t Code;     // bytecode position of the instruction
    int32_t Next;     // bytecode position after it
    int32_t Record;   // block record j: carried by If/While/Switch, expected by Else/Loop
    int32_t Target;   // record index of the jump, then the record number it continues at, or -1
    int32_t Sub;      // FastSubs index of the sub it belongs to
    // Switch: the case range, the record number of the default, and the
    // first of its case records in FastCases (Target).
    int32_t Low, High, Default;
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
// Switch case tables: for each value from Low to High the record number the
// case continues at (a JumpTargets index until the sub is resolved), or -1.
constexpr int32_t FAST_CASE_COUNT = 65536;
constexpr int32_t MAX_FAST_CASES = 4096; // wider tables run through the plain loop
int32_t FastCases[FAST_CASE_COUNT];
int32_t FastCaseCount;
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
                   const bool* blockIsSwitch, int32_t blockTop) {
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
        op.Handler = static_cast<uint8_t>(H_CHECK_EQUAL + (opcode - FUNC_CHECK_EQUAL));
        return;
    case FUNC_IF_EQUAL ... FUNC_IF_NOT_EQUAL:
    case FUNC_W_EQUAL ... FUNC_W_NOT_EQUAL: {
        const bool isIf = opcode <= FUNC_IF_NOT_EQUAL;
        if (o[0].Kind != FAST_WORD || o[0].Base != BASE_CONSTANTS) return; // H_STEP
        op.Record = FastConstants[o[0].At / 4];
        op.Target = ForwardRecord(sub, op.Record, isIf ? 0 : 1, op.Next, end);
        if (op.Target >= 0)
            op.Handler = static_cast<uint8_t>(isIf ? H_IF_EQUAL + (opcode - FUNC_IF_EQUAL)
                                                   : H_W_EQUAL + (opcode - FUNC_W_EQUAL));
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
    case FUNC_SWITCH: {
        if (o[0].Kind != FAST_WORD || o[0].Base != BASE_CONSTANTS) return;
        op.Record = FastConstants[o[0].At / 4];
        const int32_t low = StaticRecord(sub.Jump, op.Record, SWITCH_LOWEST);
        const int32_t high = StaticRecord(sub.Jump, op.Record, SWITCH_HIGHEST);
        if (low < 0 || high < 0) return;
        op.Low = JumpTargets[low];
        op.High = JumpTargets[high];
        const int64_t cases = op.High < op.Low ? 0 : static_cast<int64_t>(op.High) - op.Low + 1;
        if (cases > MAX_FAST_CASES || FastCaseCount + cases > FAST_CASE_COUNT) return;
        op.Target = FastCaseCount;
        for (int64_t v = 0; v < cases; ++v)
            FastCases[FastCaseCount++] =
                StaticRecord(sub.Jump, op.Record, static_cast<int32_t>(SWITCH_CASES + v));
        op.Default = StaticRecord(sub.Jump, op.Record, SWITCH_DEFAULT);
        op.Handler = H_SWITCH;
        return;
    }
    case FUNC_BREAK:
        // The switch it leaves, as the compiler nested it.
        for (int32_t t = blockTop; t > 0; --t) {
            if (!blockIsSwitch[t]) continue;
            if (blockStack[t] == INT_MIN) break;
            op.Record = blockStack[t];
            op.Target = StaticRecord(sub.Jump, op.Record, SWITCH_END);
            break;
        }
        op.Handler = H_BREAK;
        return;
    default:
        break;
    }
    if (opcode < FUNC_LOAD_SPRITE_SHEET && op.Count <= 3 && opcode != FUNC_SWITCH)
        op.Handler = H_GENERIC;
}

// The record a JumpTargets index leads to in sub s, if it is a record after
// the one at index (or any record of the sub, with back); -1 otherwise.
int32_t ResolveRecord(const FastSub& s, int32_t recordIndex, int32_t index, bool back) {
    if (recordIndex < 0) return -1;
    const int64_t target = static_cast<int64_t>(s.Code) + JumpTargets[recordIndex];
    if (target < 0 || target >= SCRIPT_CODE_SIZE) return -1;
    const int32_t found = FastIndexAt[target] - 1;
    if (found < s.FirstOp || found >= s.EndOp) return -1;
    return (back || found > index) ? found : -1;
}

// Turns the JumpTargets indices of a translated sub's records into the
// records they continue at; a jump that cannot be resolved runs through the
// plain loop.
void ResolveJumps(FastOp& op, const FastSub& s, int32_t index) {
    switch (op.Handler) {
    case H_SWITCH:
        for (int32_t v = 0; op.High >= op.Low && v <= op.High - op.Low; ++v)
            FastCases[op.Target + v] = ResolveRecord(s, FastCases[op.Target + v], index, false);
        op.Default = ResolveRecord(s, op.Default, index, false);
        return;
    case H_BREAK:
        op.Target = ResolveRecord(s, op.Target, index, false);
        return;
    case H_LOOP:
        break;
    case H_STEP:
    case H_END:
    case H_GENERIC:
    case H_CLOSE:
        return;
    default:
        if (op.Handler >= H_IF_EQUAL && op.Handler < H_CHECK_EQUAL) break;
        if (op.Handler == H_ELSE) break;
        return;
    }
    op.Target = ResolveRecord(s, op.Target, index, op.Handler == H_LOOP);
    if (op.Target < 0) op.Handler = H_STEP;
}

bool TranslateSubRange(int32_t codeStart, int32_t endPos, int32_t jumpStart) {
    const int32_t* code = ScriptCode;
    if (FastSubCount >= FAST_SUB_COUNT) return false;
    FastSub& sub = FastSubs[FastSubCount];
    sub = {codeStart, jumpStart, FastOpCount, FastOpCount};
    const int32_t savedConstants = FastConstantCount, savedCases = FastCaseCount;
    // The blocks open at each point of straight-line code, as the compiler
    // nested them; Else and Loop expect the innermost one at run time.
    static int32_t blockStack[BLOCK_STACK_SIZE];
    static bool blockIsSwitch[BLOCK_STACK_SIZE];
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
            ChooseHandler(op, sub, endPos, blockStack, blockIsSwitch, blockTop);
        }
        // The compiler's nesting, for Else, Loop and break; a block whose
        // record is not a constant is unknown (INT_MIN).
        const bool opens = (opcode >= FUNC_IF_EQUAL && opcode <= FUNC_IF_NOT_EQUAL) ||
                           (opcode >= FUNC_W_EQUAL && opcode <= FUNC_W_NOT_EQUAL) ||
                           opcode == FUNC_SWITCH;
        if (opens && blockTop + 1 < BLOCK_STACK_SIZE) {
            ++blockTop;
            blockStack[blockTop] = op.Handler == H_STEP ? INT_MIN : op.Record;
            blockIsSwitch[blockTop] = opcode == FUNC_SWITCH;
        } else if ((opcode == FUNC_ENDIF || opcode == FUNC_LOOP || opcode == FUNC_ENDSWITCH) &&
                   blockTop > 0) {
            --blockTop;
        }
        if (op.Record == INT_MIN) op.Handler = H_STEP;
        ++FastOpCount;
        pos = p;
    }
    if (!ok || pos != endPos + 1) {
        FastOpCount = sub.FirstOp;
        FastConstantCount = savedConstants;
        FastCaseCount = savedCases;
        return false;
    }
    sub.EndOp = FastOpCount;
    for (int32_t i = sub.FirstOp; i < sub.EndOp; ++i) FastIndexAt[FastOps[i].Code] = i + 1;
    for (int32_t i = sub.FirstOp; i < sub.EndOp; ++i) ResolveJumps(FastOps[i], sub, i);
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

// Threaded dispatch (each handler jumps straight to the next record's
// handler through a label table) with GCC and clang, unless the portable
// switch is asked for, as in the plain loop.
#if defined(KORAL_SCRIPT_SWITCH_DISPATCH) || !defined(__GNUC__)
#define KORAL_FAST_THREADED 0
#else
#define KORAL_FAST_THREADED 1
#endif

void RunFast(FastRun& run, int32_t first) {
    const FastOp* const ops = FastOps;
    const FastOp* const end = ops + run.Sub->EndOp;
    const FastOp* op = ops + first;
    unsigned char* const object = run.Bases[BASE_OBJECT];

#if KORAL_FAST_THREADED
#define KORAL_FAST_LABEL(NAME) &&L_##NAME,
#define KORAL_FAST_LABEL_PAIR(NAME) &&L_H_##NAME##_W, &&L_H_##NAME##_B,
#define KORAL_FAST_IF_LABEL(NAME, OPERATOR) &&L_H_IF_##NAME,
#define KORAL_FAST_W_LABEL(NAME, OPERATOR) &&L_H_W_##NAME,
#define KORAL_FAST_CHECK_LABEL(NAME, OPERATOR) &&L_H_CHECK_##NAME,
    static const void* const Labels[H_COUNT] = {
        &&L_H_STEP, &&L_H_END,
        KORAL_FAST_ARITH(KORAL_FAST_LABEL_PAIR) KORAL_FAST_LABEL(H_GENERIC)
            KORAL_FAST_CONDITIONS(KORAL_FAST_IF_LABEL) KORAL_FAST_CONDITIONS(KORAL_FAST_W_LABEL)
                KORAL_FAST_CHECKS(KORAL_FAST_CHECK_LABEL) KORAL_FAST_LABEL(H_ELSE)
                    KORAL_FAST_LABEL(H_CLOSE) KORAL_FAST_LABEL(H_LOOP) KORAL_FAST_LABEL(H_SWITCH)
                        KORAL_FAST_LABEL(H_BREAK)};
#undef KORAL_FAST_LABEL
#undef KORAL_FAST_LABEL_PAIR
#undef KORAL_FAST_IF_LABEL
#undef KORAL_FAST_W_LABEL
#undef KORAL_FAST_CHECK_LABEL
#define KORAL_FAST_CASE(NAME) L_##NAME:
#define KORAL_FAST_GO(TO)                                                                          \
    {                                                                                              \
        op = (TO);                                                                                 \
        goto* Labels[op->Handler];                                                                 \
    }
#define KORAL_FAST_BEGIN KORAL_FAST_GO(op) {
#define KORAL_FAST_END }
#else
#define KORAL_FAST_CASE(NAME) case NAME:
#define KORAL_FAST_GO(TO)                                                                          \
    {                                                                                              \
        op = (TO);                                                                                 \
        continue;                                                                                  \
    }
#define KORAL_FAST_BEGIN                                                                           \
    for (;;) {                                                                                     \
        switch (op->Handler) {
#define KORAL_FAST_END                                                                             \
    }                                                                                              \
    }
#endif
#define KORAL_FAST_NEXT KORAL_FAST_GO(op + 1)
    KORAL_FAST_BEGIN
    KORAL_FAST_CASE(H_END) return;

// dst = EXPRESSION of a (dst's value) and b (SOURCE), for a word or a byte dst.
#define KORAL_FAST_ARITH_CASES(NAME, SOURCE, EXPRESSION)                                           \
    KORAL_FAST_CASE(H_##NAME##_W) {                                                                \
        const FastOperand* o = op->Operands;                                                       \
        unsigned char* d = run.Bases[o[0].Base] + o[0].At;                                         \
        const int32_t a = LoadWord(d), b = (SOURCE);                                               \
        (void)a, (void)b;                                                                          \
        StoreWord(d, (EXPRESSION));                                                                \
        KORAL_FAST_NEXT                                                                            \
    }                                                                                              \
    KORAL_FAST_CASE(H_##NAME##_B) {                                                                \
        const FastOperand* o = op->Operands;                                                       \
        unsigned char* d = object + o[0].At;                                                       \
        const int32_t a = *d, b = (SOURCE);                                                        \
        (void)a, (void)b;                                                                          \
        *d = static_cast<uint8_t>(EXPRESSION);                                                     \
        KORAL_FAST_NEXT                                                                            \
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

    KORAL_FAST_CASE(H_GENERIC) {
        const FastOperand* o = op->Operands;
        int32_t v[3] = {0, 0, 0};
        for (int32_t i = 0; i < op->Count; ++i) v[i] = Load(run, o[i]);
        ComputeGeneric(op->Opcode, v);
        for (int32_t i = 0; i < op->Count; ++i)
            if (o[i].Write) Store(run, o[i], v[i]);
        KORAL_FAST_NEXT
    }
#define KORAL_FAST_CHECK_CASE(NAME, OPERATOR)                                                      \
    KORAL_FAST_CASE(H_CHECK_##NAME) {                                                              \
        const FastOperand* o = op->Operands;                                                       \
        ScriptRegisters.CheckResult =                                                              \
            LoadSource(run, o[0]) OPERATOR LoadSource(run, o[1]) ? 1 : 0;                          \
        KORAL_FAST_NEXT                                                                            \
    }
#define KORAL_FAST_IF_CASE(NAME, OPERATOR)                                                         \
    KORAL_FAST_CASE(H_IF_##NAME) {                                                                 \
        const FastOperand* o = op->Operands;                                                       \
        const bool test = LoadSource(run, o[1]) OPERATOR LoadSource(run, o[2]);                    \
        if (!PushBlock(op->Record, BLOCK_IF)) goto step;                                           \
        if (test) KORAL_FAST_NEXT                                                                  \
        KORAL_FAST_GO(ops + op->Target)                                                            \
    }
#define KORAL_FAST_W_CASE(NAME, OPERATOR)                                                          \
    KORAL_FAST_CASE(H_W_##NAME) {                                                                  \
        const FastOperand* o = op->Operands;                                                       \
        if (LoadSource(run, o[1]) OPERATOR LoadSource(run, o[2])) {                                \
            if (!PushBlock(op->Record, BLOCK_WHILE)) goto step;                                    \
            KORAL_FAST_NEXT                                                                        \
        }                                                                                          \
        KORAL_FAST_GO(ops + op->Target)                                                            \
    }
    KORAL_FAST_CHECKS(KORAL_FAST_CHECK_CASE)
    KORAL_FAST_CONDITIONS(KORAL_FAST_IF_CASE)
    KORAL_FAST_CONDITIONS(KORAL_FAST_W_CASE)
#undef KORAL_FAST_CHECK_CASE
#undef KORAL_FAST_IF_CASE
#undef KORAL_FAST_W_CASE
    KORAL_FAST_CASE(H_ELSE)
    KORAL_FAST_CASE(H_LOOP) {
        if (BlockStackTop <= 0) KORAL_FAST_NEXT
        if (BlockStack[BlockStackTop] != op->Record) goto step;
        if (op->Backward && !CountBackwardJump(run.Budget)) goto step;
        --BlockStackTop;
        KORAL_FAST_GO(ops + op->Target)
    }
    KORAL_FAST_CASE(H_CLOSE) {
        if (BlockStackTop > 0) --BlockStackTop;
        KORAL_FAST_NEXT
    }
    KORAL_FAST_CASE(H_SWITCH) {
        const int64_t v = LoadSource(run, op->Operands[1]);
        const int32_t next =
            (v < op->Low || v > op->High) ? op->Default : FastCases[op->Target + (v - op->Low)];
        if (next < 0 || !PushBlock(op->Record, BLOCK_SWITCH)) goto step;
        KORAL_FAST_GO(ops + next)
    }
    KORAL_FAST_CASE(H_BREAK) {
        int32_t t = BlockStackTop;
        while (t > 0 && BlockKinds[t] != BLOCK_SWITCH) --t;
        if (t == 0) KORAL_FAST_NEXT
        if (BlockStack[t] == op->Record && op->Target >= 0) {
            BlockStackTop = t - 1;
            KORAL_FAST_GO(ops + op->Target)
        }
        const int32_t r = RecordIndex(run.Frame, BlockStack[t], SWITCH_END);
        if (r < 0) goto step;
        int32_t codePos;
        const int32_t next = RecordTarget(run, r, &codePos);
        if (next <= op - ops) goto step;
        BlockStackTop = t - 1;
        KORAL_FAST_GO(ops + next)
    }
    KORAL_FAST_CASE(H_STEP)
step : {
    // The plain loop runs this instruction from its bytecode.
    const int32_t after = RunPlain(op->Code, run.Frame, run.Running, run.Kind, run.Budget, true);
    if (after < 0) return;
    if (after == op->Next && op + 1 < end) KORAL_FAST_NEXT
    const int32_t found = after < SCRIPT_CODE_SIZE ? FastIndexAt[after] - 1 : -1;
    if (found >= run.Sub->FirstOp && found < run.Sub->EndOp) KORAL_FAST_GO(ops + found)
    RunPlain(after, run.Frame, run.Running, run.Kind, run.Budget, false);
    return;
}
    KORAL_FAST_END

#undef KORAL_FAST_CASE
#undef KORAL_FAST_GO
#undef KORAL_FAST_BEGIN
#undef KORAL_FAST_END
#undef KORAL_FAST_NEXT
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
    FastCaseCount = 0;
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
