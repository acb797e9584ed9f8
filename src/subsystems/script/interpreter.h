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

// Jumps back one RunScriptSub call may take (a loop turning, in every build).
// A sub that takes more never ends by itself: it is ended with a message
// naming its script file and line, and the frame goes on. The heaviest sub of
// the demo game (and of its stress stage) runs 1,157 instructions and jumps
// back 72 times; a walk over every object slot would jump back 1,184 times.
constexpr int32_t SCRIPT_LOOP_BUDGET = 1000000;
// The budget in force, SCRIPT_LOOP_BUDGET at start; harnesses and tests may
// lower it. Main thread.
extern int32_t ScriptLoopBudget;

// The compiler, when it ends a sub (code from codeStart to the End at
// endPosition, records from jumpStart): translates it for the fast path. The
// translation is derived from ScriptCode and JumpTargets, which must not be
// written afterwards except through the compiler and ResetScripts.
void TranslateSub(int32_t codeStart, int32_t endPosition, int32_t jumpStart);

// ResetScripts (and tests that write bytecode by hand): forgets what the
// interpreter derived from the compiled code (translations, reports).
void ForgetCompiledScripts();

// Whether RunScriptSub takes the translated form of a sub when it has one
// (the default). Tests and benchmarks compare both paths; the results are
// the same.
extern bool ScriptFastPath;

// Tests: called with every built-in function's opcode and decoded operands
// just before it runs (nullptr: none).
using ScriptCallObserver = void (*)(int32_t opcode, const int32_t* operands, int32_t count);
void SetScriptCallObserver(ScriptCallObserver observer);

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
