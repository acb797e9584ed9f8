// The script compiler: line reader driving three parse modes (outside a sub,
// inside a sub, switch pre-scan), the statement and assignment rewriting into
// the canonical Name(operand,...) form, and the operand encoding.
#include "script/compiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/log.h"
#include "engine/text.h"
#include "file/reader.h"
#include "script/compiler_source.h"
#include "script/interpreter.h"
#include "stage/game_config.h"

namespace koral::script {

using engine::NamesMatch;
using engine::WriteLog;

// Shared by all scripts compiled since the last ResetScripts: each sub is appended at
// ScriptCodePosition. Entry points hold absolute positions in this store, while the positions kept
// in JumpTargets count from the start of their own sub.
int32_t ScriptCode[SCRIPT_CODE_SIZE];
// Holds the record of each if, while and switch, a switch's case table following directly after
// its record. Instructions name a record by its distance from the sub's first jump word, so the
// two stores must be filled and rolled back together.
int32_t JumpTargets[JUMP_TARGET_SIZE];
// Absolute JumpTargets positions of the open blocks' records. Slot 0 stays unused because Commit
// raises BlockStackTop before storing, which lets a top of 0 mean that no block is open.
int32_t BlockStack[BLOCK_STACK_SIZE];
int32_t BlockStackTop;
char TextBuffer[TEXT_BUFFER_SIZE];
ObjectTypeScript ObjectTypeScripts[OBJECT_TYPE_COUNT];
PlayerScript PlayerScripts[PLAYER_SCRIPT_COUNT];
int32_t ScriptCodePosition;
int32_t JumpTargetPosition;

namespace {

// Longest line after a statement or assignment has been rewritten.
constexpr int32_t REWRITE_LIMIT = 259;
// Longest function name and operand text; longest index text and case value;
// longest state number of a subPlayerState header.
constexpr int32_t OPERAND_LIMIT = 131;
constexpr int32_t INDEX_LIMIT = 127;
constexpr int32_t STATE_TEXT_LIMIT = 31;
// Words the compiler may fill: the last word of each store stays reserved for
// unset entry points.
constexpr int32_t CODE_LIMIT = UNSET_CODE_OFFSET;
constexpr int32_t JUMP_LIMIT = UNSET_JUMP_OFFSET;
// One encoded instruction: the opcode and up to seven operands, a string
// operand taking at most 2 + OPERAND_LIMIT / 4 + 1 words.
constexpr int32_t STAGING_SIZE = 1 + MAX_FUNCTION_PARAMETERS * (3 + OPERAND_LIMIT / 4 + 1);
// A switch record before any case value has been seen: no table.
constexpr int32_t SWITCH_NO_LOWEST = 65536;
// Lowest starts above highest, so a record that no case has touched counts as zero table words in
// EndPrescan. The first case value from -65535 to 65535 replaces both bounds at once.
constexpr int32_t SWITCH_NO_HIGHEST = -65536;

// StartSub moves from outside to sub, a committed switch moves on to the pre-scan, and its
// matching endswitch moves back to sub. DropSub enters the stopped mode, which ends the read loop;
// FinishFile then returns to outside.
enum ParseMode { MODE_OUTSIDE, MODE_SUB, MODE_PRESCAN, MODE_STOPPED };
enum BlockKind : uint8_t { BLOCK_IF, BLOCK_WHILE, BLOCK_SWITCH };

// State of the one file being compiled. RunCompile sets the per-file fields, StartSub the per-sub
// ones and EncodeCall the staging count, so there can be only one compilation at a time.
struct CompileState {
    ScriptSource Source;
    ScriptLine Line;
    const char* Name; // for log lines
    int32_t Slot;
    ParseMode Mode;
    // Both a base and a rollback point: jump positions are measured from these two starts, and
    // DropSub cuts the stores back to them.
    int32_t SubCodeStart;
    int32_t SubJumpStart;
    // Null when the sub has no entry point to record, as with a player sub in an object script.
    // Otherwise DropSub needs the pointer to unset what StartSub wrote.
    int32_t* EntryCode; // the entry point the current sub recorded, if any
    int32_t* EntryJump;
    // Switch pre-scan: nesting depth, where to return, which block is scanned.
    int32_t ScanDepth;
    int32_t ScanReturnPosition;
    int32_t ScanReturnLine;
    // Compile-time companions of BlockStack: each open block's kind and, for
    // a switch, the words of its case table.
    uint8_t Kinds[BLOCK_STACK_SIZE];
    // Stays 0 from the opening of the switch until EndPrescan has reserved its table, so CaseLine
    // accepts no value before the table exists.
    int32_t TableSize[BLOCK_STACK_SIZE];
    // The instruction being encoded.
    int32_t Staged[STAGING_SIZE];
    int32_t StagedCount;
};

CompileState State;
ScriptDiagnosticHandler DiagnosticHandler = nullptr;
void* DiagnosticContext = nullptr;

// Carries the wish to open a block from the rewriting step to Commit. Nothing is pushed until the
// instruction has been encoded and found to fit, so a refused line leaves no half-open block.
struct PendingBlock {
    bool Present;
    BlockKind Kind;
};

// ---- Messages ----------------------------------------------------------------

void VReport(bool log, const char* format, va_list args) {
    // Skips the formatting when nobody would receive the message, the usual case for Report
    // without a handler.
    if (!log && !DiagnosticHandler) return;
    char message[engine::LOG_MESSAGE_SIZE];
    vsnprintf(message, sizeof(message), format, args);
    if (log) WriteLog("Script '%s' line %d: %s", State.Name, State.Line.Number, message);
    // The message lives in this call's stack buffer, so a handler that wants to keep it has to
    // copy it before returning. Longer text arrives cut to the buffer's size.
    if (DiagnosticHandler) DiagnosticHandler(DiagnosticContext, State.Line.Number, message);
}

// A line the compiler ignores as the engine always has: silent in the engine,
// reported to a script checker.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void Report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VReport(false, format, args);
    va_end(args);
}

// Input beyond a limit: refused with a log line (and reported to a checker).
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void Refuse(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VReport(true, format, args);
    va_end(args);
}

// ---- Small text helpers --------------------------------------------------------

bool StartsWith(const char* text, const char* keyword) {
    return strncmp(text, keyword, strlen(keyword)) == 0;
}

// `if`, `while` and `switch` start a statement only when the source had a
// blank or a `(` right after the keyword; `switchState=1` is an assignment.
bool IsStatement(const char* keyword) {
    size_t length = strlen(keyword);
    if (!StartsWith(TextBuffer, keyword)) return false;
    // StartsWith has already matched `length` characters, so TextBuffer[length] is at worst the
    // terminator. BlankAfter has its own, separate bound and is checked against that.
    return TextBuffer[length] == '(' ||
           (length < static_cast<size_t>(BLANK_MARK_COUNT) && State.Line.BlankAfter[length]);
}

bool IsInteger(const char* text) {
    int32_t value;
    return ParseScriptInteger(text, &value);
}

// A rewritten line, cut off (and marked) past REWRITE_LIMIT characters.
struct LineBuilder {
    // Not initialised: the terminator is written with each added character, so Text is a valid
    // string only after the first Add.
    char Text[REWRITE_LIMIT + 1];
    int32_t Length = 0;
    bool Overflow = false;

    void Add(char c) {
        if (Length >= REWRITE_LIMIT) {
            Overflow = true;
            return;
        }
        Text[Length++] = c;
        Text[Length] = 0;
    }
    void Add(const char* text, size_t count) {
        for (size_t i = 0; i < count && text[i]; ++i) Add(text[i]);
    }
    void Add(const char* text) { Add(text, strlen(text)); }
    void AddNumber(int32_t value) {
        char digits[16];
        int32_t n = 0;
        // Negating in unsigned arithmetic keeps the smallest int32 value defined, since its
        // magnitude does not fit an int32. Digits come out lowest first: -120 gives 0, 2, 1, which
        // the last loop reads backwards after the minus sign.
        uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : value;
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (value < 0) Add('-');
        while (n) Add(digits[--n]);
    }
};

void FormatNumber(char* dest, size_t destSize, int32_t value) {
    LineBuilder builder;
    builder.AddNumber(value);
    engine::CopyText(dest, destSize, builder.Text);
}

// ---- Aliases and global variable names ---------------------------------------

// Aliases in slot order, each compared with the text as the earlier ones left
// it. A number is never replaced: under the name rule an alias named X would
// otherwise capture 8. An alias text with [..] also sets the index text.
void SubstituteAliases(char* operand, size_t operandSize, char* index, size_t indexSize) {
    if (IsInteger(operand)) return;
    int32_t length = static_cast<int32_t>(strlen(operand));
    // One pass only: an alias can produce text that a later slot replaces again, but an earlier
    // slot is not tried a second time. The order of the #alias lines therefore matters.
    for (int32_t slot = 0; slot < AliasCount && slot < ALIAS_COUNT; ++slot) {
        if (!ScriptNameMatches(operand, length, AliasTable[slot].Name)) continue;
        char plain[SCRIPT_NAME_SIZE];
        char inner[SCRIPT_NAME_SIZE];
        int32_t plainLength = 0;
        int32_t innerLength = 0;
        bool inBrackets = false;
        bool hasBrackets = false;
        // Splits the alias text into the part outside the brackets and the part inside. A text of
        // Foo[3].Bar makes the operand Foo.Bar and the index 3, the same split EncodeCall applies
        // to an operand written out in the script.
        for (const char* c = AliasTable[slot].Value; *c; ++c) {
            if (*c == '[') {
                inBrackets = true;
                hasBrackets = true;
            } else if (*c == ']') {
                inBrackets = false;
            } else if (inBrackets) {
                inner[innerLength++] = *c;
            } else {
                plain[plainLength++] = *c;
            }
        }
        plain[plainLength] = 0;
        inner[innerLength] = 0;
        engine::CopyText(operand, operandSize, plain);
        // An alias without brackets leaves the script's own index in place; one with brackets
        // overrides it. Callers that read plain numbers pass a null index and lose the bracket
        // part.
        if (hasBrackets && index) engine::CopyText(index, indexSize, inner);
        if (IsInteger(operand)) return;
        length = static_cast<int32_t>(strlen(operand));
    }
}

int32_t FindGlobalVariable(const char* name) {
    // The count is clamped because it bounds the loop over the fixed Names array. With duplicate
    // names the lowest slot wins.
    int32_t count = stage::GlobalValues.Count;
    if (count > stage::GLOBALVAR_COUNT) count = stage::GLOBALVAR_COUNT;
    int32_t length = static_cast<int32_t>(strlen(name));
    if (length >= stage::GLOBALVAR_NAME_SIZE) return -1;
    for (int32_t i = 0; i < count; ++i) {
        // A name field without its terminator (never written by the
        // configuration reader) is skipped rather than read past.
        const char* stored = stage::GlobalValues.Names[i];
        if (stored[stage::GLOBALVAR_NAME_SIZE - 1] != 0) continue;
        if (ScriptNameMatches(name, length, stored)) return i;
    }
    return -1;
}

// A case value or state number: the text with ':' removed, through the
// aliases. False (with the reason reported) when it is no integer.
bool ReadLabelValue(const char* text, int32_t limit, bool logOverflow, int32_t* value) {
    // `limit` must not exceed INDEX_LIMIT, the size of this buffer less its terminator. Colons are
    // dropped wherever they stand and do not count towards the limit, so both `3:` and `3` give 3.
    char label[INDEX_LIMIT + 1];
    int32_t length = 0;
    for (const char* c = text; *c; ++c) {
        if (*c == ':') continue;
        if (length >= limit) {
            if (logOverflow) Refuse("value '%.20s...' longer than %d characters", text, limit);
            return false;
        }
        label[length++] = *c;
    }
    label[length] = 0;
    SubstituteAliases(label, sizeof(label), nullptr, 0);
    // Despite its name, logOverflow also governs this report. The pre-scan passes false because
    // CaseLine reads the same label again on the second pass and would otherwise report it twice.
    if (!ParseScriptInteger(label, value)) {
        if (logOverflow) Report("'%s' is not an integer", label);
        return false;
    }
    return true;
}

// ---- Blocks ----------------------------------------------------------------------

int32_t RelativeCode() {
    // Position of the next instruction to be written, counted from the sub's first word. This is
    // the form stored in jump records.
    return ScriptCodePosition - State.SubCodeStart;
}

// Returns an index into BlockStack, not a record position, and 0 when no switch is open. Blocks
// nested inside the switch are stepped over, so a case, default or break within an open if still
// finds it.
int32_t InnermostSwitch() {
    for (int32_t i = BlockStackTop; i > 0; --i)
        if (State.Kinds[i] == BLOCK_SWITCH) return i;
    return 0;
}

void FillOpenCases(int32_t block, int32_t position) {
    int32_t record = BlockStack[block];
    for (int32_t i = 0; i < State.TableSize[block]; ++i) {
        // A negative word is a table entry no case has claimed. With cases 1 and 4 the table has
        // four words, and those for 2 and 3 are still -1 here unless a default came first.
        int32_t& word = JumpTargets[record + SWITCH_CASES + i];
        if (word < 0) word = position;
    }
}

// Blocks still open when a sub ends would send the interpreter to positions
// never filled in (-1, or 0 = the start of the sub, looping forever); they
// all lead to the sub's End instead.
void CloseOpenBlocks(int32_t endPosition) {
    if (BlockStackTop > 0) Report("%d block(s) left open at the end of the sub", BlockStackTop);
    for (int32_t i = BlockStackTop; i > 0; --i) {
        int32_t record = BlockStack[i];
        switch (State.Kinds[i]) {
        case BLOCK_IF:
            // An else has already set the first word when it is not -1, and that target must
            // survive. For a while the first word is the loop's own start and is likewise kept;
            // only its exit is filled in.
            if (JumpTargets[record] == -1) JumpTargets[record] = endPosition;
            JumpTargets[record + 1] = endPosition;
            break;
        case BLOCK_WHILE:
            JumpTargets[record + 1] = endPosition;
            break;
        case BLOCK_SWITCH:
            if (JumpTargets[record + SWITCH_DEFAULT] == -1)
                JumpTargets[record + SWITCH_DEFAULT] = endPosition;
            JumpTargets[record + SWITCH_END] = endPosition;
            FillOpenCases(i, endPosition);
            break;
        }
    }
    BlockStackTop = 0;
}

// A sub that does not fit the stores (or nests too deep) is dropped whole:
// its words are cleared, its entry point unset, and the rest of the file is
// not compiled. Nothing is ever written past a table.
void DropSub(const char* reason) {
    // Reported first, while the line number is still that of the failing line. Subs of this file
    // that were finished earlier keep their code and entry points, because only words from the
    // current sub's starts onward are cleared.
    Refuse("%s; sub dropped and the rest of the file skipped", reason);
    for (int32_t i = State.SubCodeStart; i < ScriptCodePosition; ++i) ScriptCode[i] = 0;
    for (int32_t i = State.SubJumpStart; i < JumpTargetPosition; ++i) JumpTargets[i] = 0;
    ScriptCodePosition = State.SubCodeStart;
    JumpTargetPosition = State.SubJumpStart;
    if (State.EntryCode) *State.EntryCode = UNSET_CODE_OFFSET;
    if (State.EntryJump) *State.EntryJump = UNSET_JUMP_OFFSET;
    State.EntryCode = State.EntryJump = nullptr;
    BlockStackTop = 0;
    State.Mode = MODE_STOPPED;
}

void StartSub(int32_t* entryCode, int32_t* entryJump) {
    State.SubCodeStart = ScriptCodePosition;
    State.SubJumpStart = JumpTargetPosition;
    State.EntryCode = entryCode;
    State.EntryJump = entryJump;
    // Entry points are recorded before the body is compiled. If a file defines the same sub twice,
    // the later one overwrites the entry, and the earlier body stays in the store unreferenced by
    // it.
    if (entryCode) *entryCode = ScriptCodePosition;
    if (entryJump) *entryJump = JumpTargetPosition;
    BlockStackTop = 0;
    State.Mode = MODE_SUB;
}

void EndSub() {
    // The End instruction takes one word, and its position is read before it is written so that
    // open blocks lead to End itself. Closing them afterwards is safe for the record data since it
    // only changes jump words.
    if (ScriptCodePosition + 1 > CODE_LIMIT) {
        DropSub("script code store full");
        return;
    }
    int32_t endPosition = RelativeCode();
    ScriptCode[ScriptCodePosition++] = FUNC_END;
    CloseOpenBlocks(endPosition);
    State.Mode = MODE_OUTSIDE;
}

// ---- Rewriting ---------------------------------------------------------------------

// `if`/`while` with a comparison become IfEqual(j,a,b) ... WNotEqual(j,a,b).
bool RewriteCondition(char* work, bool isWhile, PendingBlock* pending) {
    // The last match in this order wins, so each longer operator must come after the one it
    // contains: `a>=b` first matches > and then >=. The order must also follow that of the
    // comparison opcodes, because `best` is added to the first of them.
    static const char* const Conditions[6] = {"==", ">", ">=", "<", "<=", "!="};
    int32_t best = -1;
    char* at = nullptr;
    for (int32_t k = 0; k < 6; ++k) {
        char* found = strstr(work, Conditions[k]);
        if (found) {
            best = k;
            at = found;
        }
    }
    if (best < 0) {
        // Returning true without a pending block lets the line go on through the ordinary
        // rewriting and encoding, but no block is opened for it.
        Report("'%s' has no comparison ('=' alone is an assignment)", TextBuffer);
        return true;
    }
    *at = ',';
    LineBuilder line;
    line.Add(FunctionTable[(isWhile ? FUNC_W_EQUAL : FUNC_IF_EQUAL) + best].Name);
    line.Add('(');
    // Names the record before it exists: Commit will place it at the current JumpTargetPosition,
    // and nothing in between moves that. For the first block of a sub the number is 0.
    line.AddNumber(JumpTargetPosition - State.SubJumpStart);
    line.Add(',');
    // Skips the keyword, 5 letters of while or 2 of if, and drops parentheses and the leftover =.
    // `if(a>=b)` has become `if(a,=b)` by now and yields a,b. Dropping = also keeps
    // RewriteAssignment, which runs next, from finding an operator ending in = here.
    for (const char* c = work + (isWhile ? 5 : 2); *c; ++c)
        if (*c != '=' && *c != '(' && *c != ')') line.Add(*c);
    line.Add(')');
    if (line.Overflow) {
        Refuse("rewritten line longer than %d characters", REWRITE_LIMIT);
        return false;
    }
    // `work` must have room for REWRITE_LIMIT + 1 characters, as CompileSubLine's buffer does. The
    // overflow check above means a cut-off line is never copied back.
    memcpy(work, line.Text, static_cast<size_t>(line.Length) + 1);
    *pending = {true, isWhile ? BLOCK_WHILE : BLOCK_IF};
    return true;
}

// Same scheme as RewriteCondition, with the record number as first operand: `switch(x)` opening
// the sub's first block becomes switch(0,x). The 6 skips the keyword.
bool RewriteSwitch(char* work, PendingBlock* pending) {
    LineBuilder line;
    line.Add("switch(");
    line.AddNumber(JumpTargetPosition - State.SubJumpStart);
    line.Add(',');
    for (const char* c = work + 6; *c; ++c)
        if (*c != '=' && *c != '(' && *c != ')') line.Add(*c);
    line.Add(')');
    if (line.Overflow) {
        Refuse("rewritten line longer than %d characters", REWRITE_LIMIT);
        return false;
    }
    memcpy(work, line.Text, static_cast<size_t>(line.Length) + 1);
    *pending = {true, BLOCK_SWITCH};
    return true;
}

// `a op b` becomes Function(a,b) (or Function(a) for ++ and --). Operator k
// of this list is opcode k + 1.
bool RewriteAssignment(char* work) {
    // As with the comparisons, the last match wins, so plain = must stand first: `x>>=2` matches =
    // and then >>=, ending with index 7 and `at` on the first >. Reordering the list would also
    // break the mapping to opcodes.
    static const char* const Operators[12] = {
        "=", "+=", "-=", "++", "--", "*=", "/=", ">>=", "<<=", "&=", "|=", "^="};
    int32_t best = -1;
    char* at = nullptr;
    for (int32_t k = 0; k < 12; ++k) {
        char* found = strstr(work, Operators[k]);
        if (found) {
            best = k;
            at = found;
        }
    }
    // Function calls, labels and words such as endif carry no operator and pass through unchanged.
    if (best < 0) return true;
    const ScriptFunction& function = FunctionTable[FUNC_EQUAL + best];
    LineBuilder line;
    line.Add(function.Name);
    line.Add('(');
    line.Add(work, static_cast<size_t>(at - work));
    // For a one-operand function the text after the operator is dropped.
    if (function.ParameterCount == 2) {
        line.Add(',');
        line.Add(at + strlen(Operators[best]));
    }
    line.Add(')');
    if (line.Overflow) {
        Refuse("rewritten line longer than %d characters", REWRITE_LIMIT);
        return false;
    }
    memcpy(work, line.Text, static_cast<size_t>(line.Length) + 1);
    return true;
}

// ---- Labels ------------------------------------------------------------------------

void CaseLine(const char* valueText) {
    int32_t value;
    if (!ReadLabelValue(valueText, INDEX_LIMIT, true, &value)) return;
    int32_t block = InnermostSwitch();
    if (block == 0) {
        Report("case outside a switch");
        return;
    }
    if (block != BlockStackTop) Report("case inside a block that is still open");
    int32_t record = BlockStack[block];
    // Computed in 64 bits because the difference of two int32 values can overflow. With cases 3 to
    // 5 the lowest is 3, so case 5 is entry 2; a value the pre-scan did not cover falls outside
    // the table.
    int64_t entry = static_cast<int64_t>(value) - JumpTargets[record + SWITCH_LOWEST];
    if (entry < 0 || entry >= State.TableSize[block]) {
        Report("case %d outside the switch's case table", value);
        return;
    }
    // A label emits no instruction, so the stored position is that of the next one. A repeated
    // case value overwrites the earlier target.
    JumpTargets[record + SWITCH_CASES + entry] = RelativeCode();
}

void DefaultLine() {
    int32_t block = InnermostSwitch();
    if (block == 0) {
        Report("default outside a switch");
        return;
    }
    if (block != BlockStackTop) Report("default inside a block that is still open");
    JumpTargets[BlockStack[block] + SWITCH_DEFAULT] = RelativeCode();
    // Besides the gaps, this fills the entries of cases that come after the default, since they
    // are still -1. That is harmless because CaseLine overwrites them unconditionally when it
    // reaches them.
    FillOpenCases(block, RelativeCode());
}

// ---- Encoding ----------------------------------------------------------------------

void StageWord(int32_t word) {
    // Excess words would be dropped without a message, so STAGING_SIZE must keep covering the
    // largest instruction EncodeOperand can produce.
    if (State.StagedCount < STAGING_SIZE) State.Staged[State.StagedCount++] = word;
}

// Resolves in a fixed order: alias, global variable, number, string, built-in variable. Both
// buffers are changed in place, and they must hold OPERAND_LIMIT + 1 and INDEX_LIMIT + 1
// characters.
bool EncodeOperand(char* operand, char* index) {
    if (!IsInteger(operand)) {
        SubstituteAliases(operand, OPERAND_LIMIT + 1, index, INDEX_LIMIT + 1);
        if (!IsInteger(operand)) {
            int32_t global = FindGlobalVariable(operand);
            if (global >= 0) {
                // A named global is only another spelling of an element of Global: the name in
                // slot 4 becomes Global with index 4. An index the script wrote after the name is
                // replaced.
                engine::CopyText(operand, OPERAND_LIMIT + 1, "Global");
                FormatNumber(index, INDEX_LIMIT + 1, global);
            }
        }
    }
    int32_t value;
    if (ParseScriptInteger(operand, &value)) {
        StageWord(OPERAND_CONSTANT);
        StageWord(value);
        return true;
    }
    if (operand[0] == '"') {
        const char* close = strchr(operand + 1, '"');
        if (!close) {
            Refuse("string without a closing quote");
            return false;
        }
        int32_t length = static_cast<int32_t>(close - operand - 1);
        const char* text = operand + 1; // text[length] is the closing quote
        StageWord(OPERAND_STRING);
        StageWord(length);
        // Characters are packed four to a word, the first in the highest byte, with the closing
        // quote included and zeros after it. "Abc" has length 3 and gives the one word 0x41626322.
        // A length of 4 needs a second word that starts with the quote, hence the <= in the loop.
        for (int32_t word = 0; word <= length / 4; ++word) {
            uint32_t packed = 0;
            for (int32_t k = 0; k < 4; ++k) {
                int32_t at = word * 4 + k;
                uint8_t byte = at <= length ? static_cast<uint8_t>(text[at]) : 0;
                packed |= static_cast<uint32_t>(byte) << (24 - 8 * k);
            }
            StageWord(static_cast<int32_t>(packed));
        }
        return true;
    }
    int32_t id = FindScriptVariable(operand);
    if (id < 0) {
        if (operand[0] == 0)
            Report("missing operand");
        else
            Report("unknown variable '%s'", operand);
        // A substitute variable keeps the instruction at its full number of operands, so the words
        // that follow still line up.
        id = VAR_OBJECT_TYPE;
    }
    // A variable takes three words without an index (type, INDEX_NONE, id) and five with one
    // (type, mode, kind, index value, id). The id comes last in both forms.
    StageWord(OPERAND_VARIABLE);
    if (index[0] == 0) {
        StageWord(INDEX_NONE);
    } else {
        const char* rest = index;
        int32_t mode = INDEX_ABSOLUTE;
        // The sign selects the mode and is not part of the number: [-3] is staged as backward with
        // constant 3, and [+ArrayPos1] as forward with register 1.
        if (index[0] == '+') {
            mode = INDEX_FORWARD;
            ++rest;
        } else if (index[0] == '-') {
            mode = INDEX_BACKWARD;
            ++rest;
        }
        StageWord(mode);
        int32_t indexValue;
        if (ParseScriptInteger(rest, &indexValue)) {
            StageWord(INDEX_KIND_CONSTANT);
            StageWord(indexValue);
        } else if (NamesMatch(rest, "ArrayPos0")) {
            StageWord(INDEX_KIND_REGISTER);
            StageWord(0);
        } else if (NamesMatch(rest, "ArrayPos1")) {
            StageWord(INDEX_KIND_REGISTER);
            StageWord(1);
        } else if (NamesMatch(rest, "TempObjectPos")) {
            StageWord(INDEX_KIND_REGISTER);
            StageWord(2);
        } else {
            // No meaning of its own: encoded as the constant index 0.
            Report("index '%s' is not a number, ArrayPos0, ArrayPos1 or TempObjectPos", index);
            StageWord(INDEX_KIND_CONSTANT);
            StageWord(0);
        }
    }
    StageWord(id);
    return true;
}

// Encodes work (Name(operand,...)) into State.Staged; false when the line
// names no function or is refused.
bool EncodeCall(const char* work) {
    const char* paren = strchr(work, '(');
    // Without a parenthesis the whole line is the name, which is how words such as endif are
    // encoded.
    size_t nameLength = paren ? static_cast<size_t>(paren - work) : strlen(work);
    if (nameLength > static_cast<size_t>(OPERAND_LIMIT)) {
        Refuse("function name longer than %d characters", OPERAND_LIMIT);
        return false;
    }
    int32_t opcode = FindScriptFunction(work, static_cast<int32_t>(nameLength));
    if (opcode < 0) {
        Report("unknown function '%.*s'", static_cast<int>(nameLength), work);
        return false;
    }
    // Staging starts over for each line. The opcode must be the first word, since Commit reads it
    // back from there to do the block bookkeeping.
    State.StagedCount = 0;
    StageWord(opcode);
    const char* p = paren ? paren + 1 : work + nameLength;
    for (int32_t param = 0; param < FunctionTable[opcode].ParameterCount; ++param) {
        char operand[OPERAND_LIMIT + 1];
        char index[INDEX_LIMIT + 1];
        int32_t operandLength = 0;
        int32_t indexLength = 0;
        bool inIndex = false;
        bool tooLong = false;
        // Bracketed text goes to the index and the rest to the operand, even when text follows the
        // bracket: Foo[+1].Bar gives Foo.Bar and +1. Commas and closing parentheses end the
        // operand inside brackets too.
        for (; *p && *p != ',' && *p != ')'; ++p) {
            if (*p == '[') {
                inIndex = true;
            } else if (*p == ']') {
                inIndex = false;
            } else if (inIndex) {
                if (indexLength < INDEX_LIMIT)
                    index[indexLength++] = *p;
                else
                    tooLong = true;
            } else {
                if (operandLength < OPERAND_LIMIT)
                    operand[operandLength++] = *p;
                else
                    tooLong = true;
            }
        }
        // Stepping over the separator but not over the terminator makes every further operand of a
        // short line read as empty. EncodeOperand then reports those as missing and still encodes
        // them.
        if (*p) ++p;
        operand[operandLength] = 0;
        index[indexLength] = 0;
        if (tooLong) {
            Refuse("operand longer than %d or index longer than %d characters", OPERAND_LIMIT,
                   INDEX_LIMIT);
            return false;
        }
        if (!EncodeOperand(operand, index)) return false;
    }
    if (*p && strcmp(p, ")") != 0 && FunctionTable[opcode].ParameterCount > 0)
        Report("%s takes %d operand(s); the rest is ignored", FunctionTable[opcode].Name,
               FunctionTable[opcode].ParameterCount);
    return true;
}

void StartPrescan();

// Writes the staged instruction and, for a block opener, its jump record;
// then the block bookkeeping of else/endif/loop/endswitch.
void Commit(const PendingBlock& pending) {
    int32_t jumpWords = pending.Present ? (pending.Kind == BLOCK_SWITCH ? 4 : 2) : 0;
    // All three limits are tested before anything is written, so DropSub has only finished
    // instructions and records to undo. The staged words are simply abandoned.
    if (ScriptCodePosition + State.StagedCount > CODE_LIMIT) {
        DropSub("script code store full");
        return;
    }
    if (JumpTargetPosition + jumpWords > JUMP_LIMIT) {
        DropSub("jump-target store full");
        return;
    }
    if (pending.Present && BlockStackTop + 1 >= BLOCK_STACK_SIZE) {
        DropSub("blocks nested deeper than 1023");
        return;
    }
    if (pending.Present) {
        int32_t* record = &JumpTargets[JumpTargetPosition];
        switch (pending.Kind) {
        case BLOCK_IF:
            // The first word is where a false condition leads, -1 until an else or the endif sets
            // it; the second is the position after the endif.
            record[0] = -1;
            record[1] = 0;
            break;
        case BLOCK_WHILE:
            // Taken before the instruction is copied, so it is the position of the while itself.
            // The second word becomes the position after the loop.
            record[0] = RelativeCode();
            record[1] = 0;
            break;
        case BLOCK_SWITCH:
            record[SWITCH_LOWEST] = SWITCH_NO_LOWEST;
            record[SWITCH_HIGHEST] = SWITCH_NO_HIGHEST;
            record[SWITCH_DEFAULT] = -1;
            record[SWITCH_END] = 0;
            break;
        }
        ++BlockStackTop;
        // The stack holds the absolute position for the compiler's own use, whereas the
        // instruction carries the one relative to the sub.
        BlockStack[BlockStackTop] = JumpTargetPosition;
        State.Kinds[BlockStackTop] = pending.Kind;
        State.TableSize[BlockStackTop] = 0;
        JumpTargetPosition += jumpWords;
    }
    int32_t opcode = State.Staged[0];
    memcpy(&ScriptCode[ScriptCodePosition], State.Staged,
           sizeof(int32_t) * static_cast<size_t>(State.StagedCount));
    ScriptCodePosition += State.StagedCount;

    // First word after the instruction just written. Take `if(1==2)`, `x++`, `endif` at the start
    // of a sub: with two words per constant and three for x they occupy 0 to 6, 7 to 10, and 11.
    // At the endif `after` is 12.
    int32_t after = RelativeCode();
    int32_t top = BlockStackTop;
    int32_t record = top > 0 ? BlockStack[top] : 0;
    uint8_t kind = top > 0 ? State.Kinds[top] : 0xFF;
    switch (opcode) {
    case FUNC_ELSE:
        // The false branch starts behind the else instruction, so a false condition does not run
        // into the else itself.
        if (kind == BLOCK_IF)
            JumpTargets[record] = after;
        else
            Report("else without an open if");
        break;
    case FUNC_ENDIF:
        if (kind == BLOCK_IF) {
            JumpTargets[record + 1] = after;
            // With no else, a false condition leads to the endif; in the example above that is 11.
            // Subtracting 1 relies on endif being encoded as a single word.
            if (JumpTargets[record] == -1) JumpTargets[record] = after - 1;
            --BlockStackTop;
        } else {
            Report("endif without an open if");
        }
        break;
    case FUNC_LOOP:
        if (kind == BLOCK_WHILE) {
            --BlockStackTop;
            JumpTargets[record + 1] = after;
        } else {
            Report("loop without an open while");
        }
        break;
    case FUNC_ENDSWITCH:
        if (kind == BLOCK_SWITCH) {
            // The end target lies behind the endswitch, while a missing default and unclaimed
            // cases lead to the endswitch itself, again counted as one word.
            JumpTargets[record + SWITCH_END] = after;
            if (JumpTargets[record + SWITCH_DEFAULT] == -1)
                JumpTargets[record + SWITCH_DEFAULT] = after - 1;
            FillOpenCases(top, after - 1);
            --BlockStackTop;
        } else {
            Report("endswitch without an open switch");
        }
        break;
    case FUNC_BREAK:
        if (InnermostSwitch() == 0) Report("break outside a switch");
        break;
    default:
        break;
    }
    // Has to come last: the pre-scan reserves the case table at JumpTargetPosition, which by now
    // is just past the new record. No other record can get between them, because pre-scanned lines
    // emit nothing.
    if (pending.Present && pending.Kind == BLOCK_SWITCH) StartPrescan();
}

// ---- Parse modes -------------------------------------------------------------------

void StartPrescan() {
    // The switch line has already been read, so this is the start of the line after it. The body
    // is read twice: first for the range of its cases, then for its code.
    State.ScanReturnPosition = SourcePosition(State.Source);
    State.ScanReturnLine = State.Line.Number;
    State.ScanDepth = 0;
    State.Mode = MODE_PRESCAN;
}

void EndPrescan() {
    SourceSeek(State.Source, State.ScanReturnPosition);
    State.Line.Number = State.ScanReturnLine;
    // If the endswitch was on the last line, the pre-scan has left the end flag set. Without this
    // refresh the loop in RunCompile would stop before the second pass compiled the body.
    State.Line.EndOfSource = SourceAtEnd(State.Source);
    State.Mode = MODE_SUB;
    int32_t block = BlockStackTop;
    int32_t record = BlockStack[block];
    int32_t lowest = JumpTargets[record + SWITCH_LOWEST];
    int32_t highest = JumpTargets[record + SWITCH_HIGHEST];
    // A switch without an integer case gets no table: every value takes the
    // default.
    int64_t words = highest < lowest ? 0 : static_cast<int64_t>(highest) - lowest + 1;
    // Counted in 64 bits because a wide range of cases overflows an int32. Cases 3 and 6 need four
    // words, including those for 4 and 5, so the cost depends on the spread of the values and not
    // on their number.
    if (JumpTargetPosition + words > JUMP_LIMIT) {
        char reason[96];
        snprintf(reason, sizeof(reason), "case table of %lld words (cases %d to %d) does not fit",
                 static_cast<long long>(words), lowest, highest);
        DropSub(reason);
        return;
    }
    for (int64_t i = 0; i < words; ++i) JumpTargets[JumpTargetPosition + i] = -1;
    JumpTargetPosition += static_cast<int32_t>(words);
    State.TableSize[block] = static_cast<int32_t>(words);
}

void PrescanLine() {
    // Cases of a nested switch must not widen this one's range, so everything down to its
    // endswitch is skipped. The nested switch gets its own pre-scan when the second pass commits
    // it.
    if (IsStatement("switch")) {
        ++State.ScanDepth;
    } else if (State.ScanDepth > 0) {
        if (StartsWith(TextBuffer, "endswitch")) --State.ScanDepth;
    } else if (StartsWith(TextBuffer, "case")) {
        int32_t value;
        if (ReadLabelValue(TextBuffer + 4, INDEX_LIMIT, false, &value)) {
            int32_t record = BlockStack[BlockStackTop];
            // Two separate tests, since the first value has to set both bounds: after a lone case
            // 3, lowest and highest are both 3 and the table has one word.
            if (value < JumpTargets[record + SWITCH_LOWEST])
                JumpTargets[record + SWITCH_LOWEST] = value;
            if (value > JumpTargets[record + SWITCH_HIGHEST])
                JumpTargets[record + SWITCH_HIGHEST] = value;
        }
    } else if (StartsWith(TextBuffer, "endswitch")) {
        EndPrescan();
    }
}

void DefineAlias(const char* rest) {
    const char* colon = strchr(rest, ':');
    if (!colon) {
        Refuse("#alias without ':'");
        return;
    }
    // The replacement text comes before the first colon and the name after it: `Foo[3]:Bar` lets
    // scripts write Bar for Foo[3].
    size_t textLength = static_cast<size_t>(colon - rest);
    const char* name = colon + 1;
    // Checked before a slot is taken, so a name or text is refused rather than stored cut short,
    // which could make it match something else.
    if (textLength >= static_cast<size_t>(SCRIPT_NAME_SIZE) ||
        strlen(name) >= static_cast<size_t>(SCRIPT_NAME_SIZE)) {
        Refuse("alias name or text longer than %d characters", SCRIPT_NAME_SIZE - 1);
        return;
    }
    if (AliasCount >= ALIAS_COUNT) {
        Refuse("more than %d aliases (%d built in)", ALIAS_COUNT, BUILTIN_ALIAS_COUNT);
        return;
    }
    ScriptAlias& alias = AliasTable[AliasCount++];
    engine::CopyTextN(alias.Value, sizeof(alias.Value), rest, textLength);
    engine::CopyText(alias.Name, sizeof(alias.Name), name);
}

void CompileOutsideLine() {
    if (StartsWith(TextBuffer, "#alias")) {
        DefineAlias(TextBuffer + 6);
        return;
    }
    ObjectTypeScript& type = ObjectTypeScripts[State.Slot];
    // The lowest slots double as player scripts, so such a file can fill entry points in both
    // tables. In higher slots there is no player entry to point to.
    PlayerScript* player = State.Slot < PLAYER_SCRIPT_COUNT ? &PlayerScripts[State.Slot] : nullptr;
    struct Header {
        const char* Name;
        int32_t* Code;
        int32_t* Jump;
    } headers[5] = {
        {"subObjectMain", &type.MainCode, &type.MainJump},
        {"subObjectPlayerInteraction", &type.PlayerInteractionCode, &type.PlayerInteractionJump},
        {"subObjectDraw", &type.DrawCode, &type.DrawJump},
        {"subObjectStartup", &type.StartupCode, &type.StartupJump},
        {"subPlayerMain", player ? &player->MainCode : nullptr,
         player ? &player->MainJump : nullptr},
    };
    for (const Header& header : headers) {
        if (!NamesMatch(TextBuffer, header.Name)) continue;
        // The sub is compiled all the same, which consumes its lines up to the endsub and lets a
        // checker see their problems.
        if (!header.Code) Report("player sub in an object script: no entry point recorded");
        StartSub(header.Code, header.Jump);
        return;
    }
    if (StartsWith(TextBuffer, "subPlayerState")) {
        const char* rest = TextBuffer + 14;
        if (strlen(rest) > static_cast<size_t>(STATE_TEXT_LIMIT)) {
            // The mode stays outside, so the lines of the ignored sub's body are handled as lines
            // outside a sub.
            Refuse("state number longer than %d characters; sub ignored", STATE_TEXT_LIMIT);
            return;
        }
        int32_t state;
        if (!ReadLabelValue(rest, STATE_TEXT_LIMIT, true, &state)) return;
        if (state < 0 || state >= PLAYER_STATE_COUNT) {
            Refuse("player state %d outside 0 to %d; sub ignored", state, PLAYER_STATE_COUNT - 1);
            return;
        }
        if (!player) Report("player sub in an object script: no entry point recorded");
        StartSub(player ? &player->StateCode[state] : nullptr,
                 player ? &player->StateJump[state] : nullptr);
        return;
    }
    Report("line outside a sub ignored");
}

void CompileSubLine() {
    if (NamesMatch(TextBuffer, "endsub")) {
        EndSub();
        return;
    }
    // Rewriting happens in a copy because IsStatement and some messages still need the line as it
    // was read.
    char work[REWRITE_LIMIT + 1];
    engine::CopyText(work, sizeof(work), TextBuffer);
    PendingBlock pending = {false, BLOCK_IF};
    if (IsStatement("if")) {
        if (!RewriteCondition(work, false, &pending)) return;
    } else if (IsStatement("while")) {
        if (!RewriteCondition(work, true, &pending)) return;
    } else if (IsStatement("switch")) {
        if (!RewriteSwitch(work, &pending)) return;
    }
    // Runs before the label tests so that an assignment to a name beginning with case or default
    // is taken as an assignment: by then the line starts with the function's name.
    if (!RewriteAssignment(work)) return;
    if (!pending.Present) {
        if (StartsWith(work, "case")) {
            CaseLine(work + 4);
            return;
        }
        if (StartsWith(work, "default")) {
            DefaultLine();
            return;
        }
    }
    // A line that cannot be encoded leaves the stores as they were. If it was a block opener, no
    // block is open for its closing word either.
    if (!EncodeCall(work)) return;
    Commit(pending);
}

void FinishFile() {
    if (State.Mode == MODE_PRESCAN) {
        Report("switch without endswitch at the end of the file");
        // The scan has reached the end of the text, so there is no second pass. Putting the bounds
        // back leaves the switch without a table, matching the size of 0, and EndSub then points
        // its default at End.
        int32_t record = BlockStack[BlockStackTop];
        JumpTargets[record + SWITCH_LOWEST] = SWITCH_NO_LOWEST;
        JumpTargets[record + SWITCH_HIGHEST] = SWITCH_NO_HIGHEST;
        State.TableSize[BlockStackTop] = 0;
        State.Mode = MODE_SUB;
    }
    // A sub left open would run on into whatever the next file compiles.
    if (State.Mode == MODE_SUB) {
        Report("the file ends inside a sub (endsub missing)");
        EndSub();
    }
    State.Mode = MODE_OUTSIDE;
}

void RunCompile(const char* name, const ScriptSource& source, int32_t slot) {
    // The source is copied, so reading and seeking do not move the caller's position. The stores
    // are not cleared here: each file adds to what earlier ones compiled.
    State.Source = source;
    State.Name = name;
    State.Slot = slot;
    State.Mode = MODE_OUTSIDE;
    State.Line = {};
    State.EntryCode = State.EntryJump = nullptr;
    // Aliases a script defines last for that file only; the next one starts again from the reset
    // table.
    ResetScriptAliases();
    BlockStackTop = 0;
    // The end flag is tested after the line has been handled, because the last line can carry both
    // text and the flag.
    do {
        ReadScriptLine(State.Source, &State.Line);
        if (State.Line.Overlong) {
            // Silent during the pre-scan since the second pass meets the same line again.
            if (State.Mode != MODE_PRESCAN)
                Refuse("line longer than %d characters ignored", SCRIPT_LINE_LIMIT);
        } else if (State.Line.Length > 0) {
            switch (State.Mode) {
            case MODE_OUTSIDE:
                CompileOutsideLine();
                break;
            case MODE_SUB:
                CompileSubLine();
                break;
            case MODE_PRESCAN:
                PrescanLine();
                break;
            case MODE_STOPPED:
                break;
            }
        }
    } while (!State.Line.EndOfSource && State.Mode != MODE_STOPPED);
    FinishFile();
}

bool SlotInRange(const char* name, int32_t slot) {
    if (slot >= 0 && slot < OBJECT_TYPE_COUNT) return true;
    WriteLog("Script '%s': object type %d outside 0 to %d, not compiled", name, slot,
             OBJECT_TYPE_COUNT - 1);
    return false;
}

} // namespace

// Must run before the first script of a new set, as compiling only appends. The players'
// ScriptName fields are left alone because CompileStageScripts reads them after this call.
void ResetScripts() {
    memset(ScriptCode, 0, sizeof(ScriptCode));
    memset(JumpTargets, 0, sizeof(JumpTargets));
    memset(BlockStack, 0, sizeof(BlockStack));
    ResetScriptAliases();
    ScriptCodePosition = 0;
    JumpTargetPosition = 0;
    BlockStackTop = 0;
    State.SubCodeStart = 0;
    State.SubJumpStart = 0;
    DefinedFrameCount = 0;
    for (ObjectTypeScript& type : ObjectTypeScripts) {
        // The unset offsets point at the last word of each store, which the compiler does not fill
        // and which is zeroed above.
        type.MainCode = type.PlayerInteractionCode = type.DrawCode = type.StartupCode =
            UNSET_CODE_OFFSET;
        type.MainJump = type.PlayerInteractionJump = type.DrawJump = type.StartupJump =
            UNSET_JUMP_OFFSET;
        type.SpriteSheet = 0;
        type.Frames = 0;
    }
    for (PlayerScript& player : PlayerScripts) {
        player.MainCode = UNSET_CODE_OFFSET;
        player.MainJump = UNSET_JUMP_OFFSET;
        for (int32_t& code : player.StateCode) code = UNSET_CODE_OFFSET;
        for (int32_t& jump : player.StateJump) jump = UNSET_JUMP_OFFSET;
    }
}

void CompileScriptFile(const char* fileName, int32_t slot) {
    char path[file::FILE_PATH_SIZE] = "Data/Scripts/";
    if (!engine::AppendText(path, sizeof(path), fileName)) {
        WriteLog("Script path 'Data/Scripts/%s' too long, not compiled", fileName);
        return;
    }
    // Tested before the file is opened, so this early return has nothing to close.
    if (!SlotInRange(path, slot)) return;
    file::FileCursor cursor;
    if (!file::OpenDataFile(path, &cursor)) return;
    // Without a text pointer the lines come from the data file just opened, so it has to stay open
    // until RunCompile returns.
    RunCompile(path, ScriptSource{nullptr, 0, 0}, slot);
    file::CloseDataFile();
}

void CompileScriptText(const char* name, const char* text, int32_t size, int32_t slot) {
    if (!SlotInRange(name, slot)) return;
    // A negative size is treated as empty text. The stores are not reset, so the result joins what
    // is already compiled.
    RunCompile(name, ScriptSource{text, size < 0 ? 0 : size, 0}, slot);
}

int32_t CompileStageScripts(const char* const* globalScripts, int32_t globalCount,
                            const char* const* stageScripts, int32_t stageCount) {
    ResetScripts();
    // Global scripts come first and stage scripts continue the numbering: two global and three
    // stage scripts take the first five script slots, and the return value is the slot after them.
    int32_t slot = FIRST_SCRIPT_OBJECT_TYPE;
    const char* const* lists[2] = {globalScripts, stageScripts};
    int32_t counts[2] = {globalCount, stageCount};
    for (int32_t list = 0; list < 2; ++list) {
        for (int32_t i = 0; i < counts[list] && lists[list]; ++i) {
            // The slot is not advanced here, so each further script gets its own log line and the
            // returned slot stays at the table's end.
            if (slot >= OBJECT_TYPE_COUNT) {
                WriteLog("Script '%s': more than %d object types, not compiled", lists[list][i],
                         OBJECT_TYPE_COUNT - FIRST_SCRIPT_OBJECT_TYPE);
                continue;
            }
            // The slot is used up even when the file cannot be opened, which keeps the object type
            // numbers of the scripts after it unchanged.
            CompileScriptFile(lists[list][i], slot++);
        }
    }
    // Players use their own index as slot and do not affect the returned value. Being compiled
    // last, they get only the store space the object scripts have left.
    for (int32_t p = 0; p < PLAYER_SCRIPT_COUNT; ++p)
        if (PlayerScripts[p].ScriptName[0]) CompileScriptFile(PlayerScripts[p].ScriptName, p);
    return slot;
}

// Stays in force for later compilations until replaced, so `context` must remain valid that long;
// a null handler turns the reports off.
void SetScriptDiagnosticHandler(ScriptDiagnosticHandler handler, void* context) {
    DiagnosticHandler = handler;
    DiagnosticContext = context;
}

} // namespace koral::script
