#pragma once
// Internal to the script compiler: the compile state shared by the parse
// modes and block bookkeeping (compiler.cpp) and the statement rewriting and
// operand encoding (compiler_encode.cpp). Main thread only.

#include <cstddef>
#include <cstdint>

#include "subsystems/script/compiler.h"
#include "subsystems/script/compiler_source.h"

namespace koral::script::compiling {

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
constexpr int32_t SWITCH_NO_HIGHEST = -65536;

// Nested switches a pre-scan remembers; deeper or further ones are scanned
// when the compiler reaches them, as any switch.
constexpr int32_t SCANNED_SWITCH_COUNT = 4096;

// One nested switch seen by a pre-scan: the source position after its line,
// its case range so far, and whether its endswitch was reached.
struct ScannedSwitch {
    int32_t Position;
    int32_t Lowest;
    int32_t Highest;
    bool Complete;
};

enum ParseMode { MODE_OUTSIDE, MODE_SUB, MODE_PRESCAN, MODE_STOPPED };
enum BlockKind : uint8_t { BLOCK_IF, BLOCK_WHILE, BLOCK_SWITCH };

struct CompileState {
    ScriptSource Source;
    ScriptLine Line;
    const char* Name; // for log lines
    int32_t Slot;
    ParseMode Mode;
    int32_t SubCodeStart;
    int32_t SubJumpStart;
    int32_t* EntryCode; // the entry point the current sub recorded, if any
    int32_t* EntryJump;
    // Switch pre-scan: nesting depth, where to return, which block is scanned.
    int32_t ScanDepth;
    int32_t ScanReturnPosition;
    int32_t ScanReturnLine;
    // What a pre-scan learnt of the switches nested in the one it scanned, in
    // source order: a switch found here (with its endswitch) takes its case
    // range from here instead of scanning its body again, which keeps deep
    // nesting linear. Emptied when a scan starts and when an alias is defined
    // (the case values read through the aliases).
    ScannedSwitch Scanned[SCANNED_SWITCH_COUNT];
    int32_t ScannedCount;
    int32_t ScannedNext;                    // first entry a later switch may still match
    int32_t ScanOpen[SCANNED_SWITCH_COUNT]; // entry of each open nested switch, or -1
    // Compile-time companions of BlockStack: each open block's kind and, for
    // a switch, the words of its case table.
    uint8_t Kinds[BLOCK_STACK_SIZE];
    int32_t TableSize[BLOCK_STACK_SIZE];
    // The instruction being encoded.
    int32_t Staged[STAGING_SIZE];
    int32_t StagedCount;
};

extern CompileState State;

struct PendingBlock {
    bool Present;
    BlockKind Kind;
};

// A line the compiler ignores as the engine always has: silent in the engine,
// reported to a script checker.
void Report(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Input beyond a limit: refused with a log line (and reported to a checker).
void Refuse(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

bool StartsWith(const char* text, const char* keyword);
// `if`, `while` and `switch` start a statement only when the source had a
// blank or a `(` right after the keyword.
bool IsStatement(const char* keyword);
bool IsInteger(const char* text);

// Aliases in slot order over an operand (and its index text, which an alias
// holding [..] replaces); a number is never replaced. index may be null.
void SubstituteAliases(char* operand, size_t operandSize, char* index, size_t indexSize);
// A case value (the text without ':', at most 127 characters) or a state
// number (at most 31), through the aliases; false when it is too long or no
// integer (reported when report is set).
bool ReadLabelValue(const char* text, bool isCase, bool report, int32_t* value);

// Line rewriting into Name(operand,...); false when the line is refused.
// RewriteCondition/RewriteSwitch set pending to the block the line opens.
bool RewriteCondition(char* work, bool isWhile, PendingBlock* pending);
bool RewriteSwitch(char* work, PendingBlock* pending);
bool RewriteAssignment(char* work);

// Encodes work into State.Staged; false when it names no function or is refused.
bool EncodeCall(const char* work);

} // namespace koral::script::compiling
