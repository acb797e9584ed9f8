#pragma once
// The script interpreter: runs one compiled sub for the running object,
// decoding each instruction's operands into registers, executing it and
// writing the operands back. Main thread only.

#include <cstdint>

#include "subsystems/graphics/sprites.h"

namespace koral::script {

constexpr int OPERAND_COUNT = 10;   // operands of the widest instruction
constexpr int TEMP_VALUE_COUNT = 8; // TempValue0..TempValue7

struct ScriptRegistersRecord {
    int32_t Operands[OPERAND_COUNT]; // decoded operands of the current instruction
    int32_t TempValue[TEMP_VALUE_COUNT];
    int32_t ArrayPos0;     // index register 0
    int32_t ArrayPos1;     // index register 1
    int32_t TempObjectPos; // index register 2: the temporary-object cursor
    int32_t CheckResult;
};

// Persists between subs, objects and frames; all zero at program start.
extern ScriptRegistersRecord ScriptRegisters;

// A rectangle of a sprite sheet with its origin: the graphics subsystem's
// sprite-frame record, which the drawing functions take.
using ScriptSpriteFrame = graphics::SpriteFrame;

// Script-defined sprite frames, filled by SpriteFrame in startup subs only.
// Frame n of an object type is DefinedFrames[Frames + n].
constexpr int DEFINED_FRAME_COUNT = 4096; // the 4097th frame of a stage is ignored
extern ScriptSpriteFrame DefinedFrames[DEFINED_FRAME_COUNT];
extern int32_t DefinedFrameCount;

// Object processing and stage loading: runs the sub at ScriptCode[codeOffset]
// (jump records relative to jumpOffset) as the given ScriptSub kind, for
// RunningObject and CurrentPlayer, until End. Callers run a sub only when its
// first code word is above 0. Bytecode that would leave ScriptCode, JumpTargets
// or BlockStack ends the sub.
void RunScriptSub(int32_t codeOffset, int32_t jumpOffset, int32_t sub);

#ifdef KORAL_SCRIPT_BUDGET
// Debug and fuzz builds only: a sub that has run this many instructions in one
// RunScriptSub call (a never-ending while) is ended with a log line, so the
// frame goes on. Release builds have no limit and no counting.
constexpr int32_t SCRIPT_INSTRUCTION_BUDGET = 1000000;
// The limit in force, SCRIPT_INSTRUCTION_BUDGET at start; harnesses and tests
// may lower it. Main thread.
extern int32_t ScriptInstructionBudget;
#endif

// Depth of the run-time block stack when the last sub ended (0 when every
// block it opened was closed). For tests.
int32_t ScriptBlockDepth();

// Variable access with each variable's storage and write rule, as the
// interpreter's operand decoding and write-back use it; entity is the decoded
// index (used by object variables, Global and Player.Flailing). Ids outside the
// variable table read 0 and ignore writes. Used by tools and tests as well.
int32_t ReadScriptVariable(int32_t id, int32_t entity);
void WriteScriptVariable(int32_t id, int32_t entity, int32_t value);

} // namespace koral::script
