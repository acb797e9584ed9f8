#pragma once
// Internal to the script compiler: where a script's bytes come from (the main
// file reader, or a block of memory for tools and tests), the line reader that
// turns them into one stripped line at a time, and the script integer rule.

#include <cstdint>

namespace koral::script {

// Longest stored line; a longer one is marked Overlong and refused.
constexpr int32_t SCRIPT_LINE_LIMIT = 255;
// Stored-length positions at which the reader remembers a dropped blank, so
// the compiler can tell `if x` (a statement) from `ifx` (a name).
constexpr int32_t BLANK_MARK_COUNT = 8;

struct ScriptSource {
    const char* Memory; // null: the main file reader's current file
    int32_t Size;
    int32_t Position;
};

struct ScriptLine {
    int32_t Length;                    // characters stored in TextBuffer
    int32_t Number;                    // 1-based line number of the line just read
    bool Overlong;                     // more than SCRIPT_LINE_LIMIT characters were kept
    bool EndOfSource;                  // the source has no byte left after this line
    bool BlankAfter[BLANK_MARK_COUNT]; // a space or tab was dropped at this stored length
};

bool SourceAtEnd(const ScriptSource& source);
int32_t SourcePosition(const ScriptSource& source);
void SourceSeek(ScriptSource& source, int32_t position);

// Reads the next line into TextBuffer (zero-terminated): whitespace, carriage
// returns and `;` dropped outside quotes, tabs, returns and `;` dropped inside
// them, `//` comments removed. line->Number counts on from its previous value.
void ReadScriptLine(ScriptSource& source, ScriptLine* line);

// The script integer rule: an optional sign, then decimal digits, or 0x/0X and
// the hex digits 0-9 A-F (upper case; the characters between '9' and 'A' count
// as 0). The first character must be a sign or a digit; a lone sign is 0.
// Accumulates in 32 bits with wrap-around.
bool ParseScriptInteger(const char* text, int32_t* value);

} // namespace koral::script
