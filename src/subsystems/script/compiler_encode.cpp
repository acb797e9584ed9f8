// The script compiler's line rewriting (if/while/switch statements and
// assignment operators into Name(operand,...)) and the encoding of a call
// and its operands into bytecode words.
#include <cstdio>
#include <cstring>

#include "ground/text.h"
#include "subsystems/script/compiler_internal.h"
#include "subsystems/stage/game_config.h"

namespace koral::script::compiling {

using engine::NamesMatch;

namespace {

// A rewritten line, cut off (and marked) past REWRITE_LIMIT characters.
struct LineBuilder {
    // Add writes the terminator after each character but none exists before the first, so a
    // builder must receive at least one character before Text is read.
    char Text[REWRITE_LIMIT + 1];
    int32_t Length = 0;
    // Stays set once a character has been dropped, so the rewriting functions test it once, after
    // their last Add and before they overwrite the caller's line.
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
        // Negating in unsigned arithmetic keeps the lowest value in range: -2147483648 gives
        // magnitude 2147483648, which int32_t cannot hold.
        uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : value;
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        // The digits were collected lowest first, so the sign goes out before they are read back
        // from the end: -120 collects 0, 2, 1 and is written as -120.
        if (value < 0) Add('-');
        while (n) Add(digits[--n]);
    }
};

void FormatNumber(char* dest, size_t destSize, int32_t value) {
    LineBuilder builder;
    builder.AddNumber(value);
    engine::CopyText(dest, destSize, builder.Text);
}

} // namespace

// ---- Aliases and global variable names ---------------------------------------

// Aliases in slot order, each compared with the text as the earlier ones left
// it. A number is never replaced: under the name rule an alias named X would
// otherwise capture 8. An alias text with [..] also sets the index text.
void SubstituteAliases(char* operand, size_t operandSize, char* index, size_t indexSize) {
    // Works in place on operand, and on index when one is given. Slot order matters: with A
    // standing for B in slot 0 and B for 5 in slot 1, A becomes B and then 5; with the two slots
    // swapped it would stop at B.
    if (IsInteger(operand)) return;
    int32_t length = static_cast<int32_t>(strlen(operand));
    for (int32_t slot = 0; slot < AliasCount && slot < ALIAS_COUNT; ++slot) {
        if (!ScriptNameMatches(operand, length, AliasTable[slot].Name)) continue;
        char plain[SCRIPT_NAME_SIZE];
        char inner[SCRIPT_NAME_SIZE];
        int32_t plainLength = 0;
        int32_t innerLength = 0;
        bool inBrackets = false;
        bool hasBrackets = false;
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
        // Replaces an index the script wrote itself. An alias text without brackets leaves the
        // index as it was, and a null index drops the bracketed part.
        if (hasBrackets && index) engine::CopyText(index, indexSize, inner);
        if (IsInteger(operand)) return;
        // Matching takes an explicit length, so it has to be measured again before the new text
        // meets the later slots.
        length = static_cast<int32_t>(strlen(operand));
    }
}

namespace {

// Returns the position of the first matching name, which EncodeOperand uses as the index into
// Global, or -1 when there is none.
int32_t FindGlobalVariable(const char* name) {
    int32_t count = stage::GlobalValues.Count;
    // Keeps the loop inside the Names array whatever Count holds.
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

} // namespace

bool ReadLabelValue(const char* text, bool isCase, bool report, int32_t* value) {
    // The label buffer is sized by INDEX_LIMIT for both uses, so STATE_TEXT_LIMIT must not be
    // larger than that.
    int32_t limit = isCase ? INDEX_LIMIT : STATE_TEXT_LIMIT;
    char label[INDEX_LIMIT + 1];
    int32_t length = 0;
    for (const char* c = text; *c; ++c) {
        // Colons do not count towards the limit: "12:" is stored as "12".
        if (isCase && *c == ':') continue;
        if (length >= limit) {
            if (report) Refuse("value '%.20s...' longer than %d characters", text, limit);
            return false;
        }
        label[length++] = *c;
    }
    label[length] = 0;
    SubstituteAliases(label, sizeof(label), nullptr, 0);
    if (!ParseScriptInteger(label, value)) {
        // With report false the same text can be tried without a diagnostic; the return value
        // alone then tells whether value was set.
        if (report) Report("'%s' is not an integer", label);
        return false;
    }
    return true;
}

// ---- Rewriting ---------------------------------------------------------------------

// `if`/`while` with a comparison become IfEqual(j,a,b) ... WNotEqual(j,a,b).
bool RewriteCondition(char* work, bool isWhile, PendingBlock* pending) {
    // The order carries two rules. The position is added to the first If or W opcode, so it must
    // follow the order of FunctionTable. The last match wins, so ">=" must come after ">": "A>=5"
    // matches ">" first and then settles on ">=".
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
        Report("'%s' has no comparison ('=' alone is an assignment)", TextBuffer);
        // The line counts as handled but stays as it was, and pending is not set, so no block is
        // announced for it.
        return true;
    }
    *at = ',';
    LineBuilder line;
    line.Add(FunctionTable[(isWhile ? FUNC_W_EQUAL : FUNC_IF_EQUAL) + best].Name);
    line.Add('(');
    // Uses the next free jump word, made relative to the sub, so this must run before the block's
    // record is allocated. With JumpTargetPosition 40 and SubJumpStart 30 the operand is 10.
    line.AddNumber(JumpTargetPosition - State.SubJumpStart);
    line.Add(',');
    // Skips the keyword and drops what is left of the operator. "ifA>=5" is "ifA,=5" by now,
    // because the comma replaced only the first operator character; removing "=" leaves "A,5".
    for (const char* c = work + (isWhile ? 5 : 2); *c; ++c)
        if (*c != '=' && *c != '(' && *c != ')') line.Add(*c);
    line.Add(')');
    if (line.Overflow) {
        Refuse("rewritten line longer than %d characters", REWRITE_LIMIT);
        return false;
    }
    // Copies the terminator too, so work must have room for REWRITE_LIMIT + 1 characters. The
    // rewritten line can be longer than the source line.
    memcpy(work, line.Text, static_cast<size_t>(line.Length) + 1);
    *pending = {true, isWhile ? BLOCK_WHILE : BLOCK_IF};
    return true;
}

bool RewriteSwitch(char* work, PendingBlock* pending) {
    LineBuilder line;
    line.Add("switch(");
    line.AddNumber(JumpTargetPosition - State.SubJumpStart);
    line.Add(',');
    // Starts after the six letters of the keyword. With jump number 10, "switch(A)" becomes
    // "switch(10,A)".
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
    // The last match wins here as well, so the bare "=" must stay first: "A>>=2" matches "=" and
    // then ">>=", which is entry 7 and therefore opcode 8.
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
    // A line without an operator is left unchanged, so that it can be encoded as an ordinary call.
    if (best < 0) return true;
    const ScriptFunction& function = FunctionTable[FUNC_EQUAL + best];
    LineBuilder line;
    line.Add(function.Name);
    line.Add('(');
    line.Add(work, static_cast<size_t>(at - work));
    // For "++" and "--" the text after the operator is not copied, while "A[2]+=3" passes on both
    // "A[2]" and "3".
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

// ---- Encoding ----------------------------------------------------------------------

namespace {

// Words collect in State.Staged and not in ScriptCode, so a call refused halfway has written
// nothing to the shared store.
void StageWord(int32_t word) {
    if (State.StagedCount < STAGING_SIZE) State.Staged[State.StagedCount++] = word;
}

// Resolves in a fixed order: number, alias, global name, string, variable. Both buffers are
// changed in place and must hold OPERAND_LIMIT + 1 and INDEX_LIMIT + 1 characters.
bool EncodeOperand(char* operand, char* index) {
    if (!IsInteger(operand)) {
        SubstituteAliases(operand, OPERAND_LIMIT + 1, index, INDEX_LIMIT + 1);
        if (!IsInteger(operand)) {
            int32_t global = FindGlobalVariable(operand);
            if (global >= 0) {
                engine::CopyText(operand, OPERAND_LIMIT + 1, "Global");
                // A global name becomes an indexed access, and any index written with it is
                // replaced. The fourth name, at position 3, is staged as 1, 1, 0, 3 and then the
                // id of Global.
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
        // "Hi" has length 2 and fits one word, 0x48692200. "abcd" has length 4 and needs a second
        // word, 0x22000000, just for the closing quote.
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
        id = VAR_OBJECT_TYPE;
    }
    StageWord(OPERAND_VARIABLE);
    // An operand without an index takes three words, one with an index five; a reader must look at
    // the mode before it can find the id.
    if (index[0] == 0) {
        StageWord(INDEX_NONE);
    } else {
        // The sign selects the mode and is not part of the value: "-3" gives INDEX_BACKWARD with
        // constant 3, and "+ArrayPos1" gives INDEX_FORWARD with register 1.
        const char* rest = index;
        int32_t mode = INDEX_ABSOLUTE;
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

} // namespace

// Leaves the instruction in State.Staged for the caller. After a false return the staged words may
// be stale or incomplete and must not be used.
bool EncodeCall(const char* work) {
    const char* paren = strchr(work, '(');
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
    State.StagedCount = 0;
    StageWord(opcode);
    // Without a parenthesis p rests on the terminator, so each parameter is read as empty text.
    const char* p = paren ? paren + 1 : work + nameLength;
    // Runs by the function's parameter count and not by the commas found, because the bytecode
    // stores no operand count.
    for (int32_t param = 0; param < FunctionTable[opcode].ParameterCount; ++param) {
        char operand[OPERAND_LIMIT + 1];
        char index[INDEX_LIMIT + 1];
        int32_t operandLength = 0;
        int32_t indexLength = 0;
        bool inIndex = false;
        bool tooLong = false;
        // Splits "Name[+1]" into operand "Name" and index "+1". Text that is too long is still
        // scanned to its end, but not stored, and refused afterwards.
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
        // Steps over the separator but never past the terminator, so missing operands cannot move
        // p beyond the line.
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
    // The last operand normally consumes the closing parenthesis. A single ")" may remain after a
    // trailing comma, as in "F(a,)" with one parameter, and is accepted without a report.
    if (*p && strcmp(p, ")") != 0 && FunctionTable[opcode].ParameterCount > 0)
        Report("%s takes %d operand(s); the rest is ignored", FunctionTable[opcode].Name,
               FunctionTable[opcode].ParameterCount);
    return true;
}

} // namespace koral::script::compiling
