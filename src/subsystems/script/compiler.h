#pragma once
// The script compiler: turns the text scripts under "Data/Scripts/" into
// bytecode in one shared store, and records every sub's entry point (a code
// offset into ScriptCode and a jump offset into JumpTargets) in its object
// type's ObjectTypeScript or its player's PlayerScript. Main thread only; it
// reads scripts through the main file reader (or from memory, for tools).
//
// Bytecode. An instruction is its opcode (FunctionTable index) followed by one
// operand per parameter. Each operand starts with a type word:
//   OPERAND_VARIABLE  index mode; when the mode is not INDEX_NONE: index kind
//                     and index value; then the variable id (VariableTable index)
//   OPERAND_CONSTANT  the value
//   OPERAND_STRING    length L, then L/4 + 1 words: the characters after the
//                     opening quote up to and including the closing quote, four
//                     to a word, first character in the most significant byte,
//                     unused low bytes 0 (the closing quote is stored, not counted)
//
// Jump-target records. Code positions in a record are relative to the sub's
// code offset; the jump number an If.../W.../switch instruction carries as its
// first operand is relative to the sub's jump offset.
//   if      2 words: [0] where a false condition continues (just after `else`,
//           or the `endif` instruction itself); [1] just after `endif`
//   while   2 words: [0] the W... instruction itself; [1] just after `loop`
//   switch  4 + N words: [0] lowest case value; [1] highest; [2] the `default`
//           code, or the `endswitch` instruction; [3] just after `endswitch`;
//           [4 + v - lowest] the code after `case v:` (the default position for
//           values no case names). N = |highest - lowest| + 1 when a case value
//           exists; a switch with no integer case has no table (lowest is then
//           65536 and highest -65536, so every value takes the default).
// The format carries no block kinds: `break` is compiled as a bare opcode and
// the interpreter finds its switch by tracking the kind of each block it opens.

#include <cstdint>

#include "subsystems/script/vocabulary.h"

namespace koral::script {

// Bytecode words of a whole stage (all files, all subs). The last word always
// stays 0 (End): it is the code offset of unset entry points.
constexpr int32_t SCRIPT_CODE_SIZE = 262144;
// Jump-target words of a whole stage. The last word is the jump offset of
// unset entry points and is never allocated.
constexpr int32_t JUMP_TARGET_SIZE = 16384;
// Open blocks; word 0 is never used (a push increments first), so 1023 deep.
constexpr int32_t BLOCK_STACK_SIZE = 1024;
// One source line (255 characters and the terminator); the interpreter reuses
// it for the last string operand it decoded.
constexpr int32_t TEXT_BUFFER_SIZE = 256;
constexpr int32_t UNSET_CODE_OFFSET = SCRIPT_CODE_SIZE - 1;
constexpr int32_t UNSET_JUMP_OFFSET = JUMP_TARGET_SIZE - 1;
// Object types; 0 is the blank object, 1 the player object, scripts from 2 on.
constexpr int OBJECT_TYPE_COUNT = 256;
constexpr int FIRST_SCRIPT_OBJECT_TYPE = 2;
// PlayerScript records (player slots 0 and 1) and state subs per player.
constexpr int PLAYER_SCRIPT_COUNT = 2;
constexpr int PLAYER_STATE_COUNT = 256;
// A player's script file name as the game configuration gives it (127 characters).
constexpr int PLAYER_SCRIPT_NAME_SIZE = 128;

// Operand type words.
constexpr int32_t OPERAND_VARIABLE = 1;
constexpr int32_t OPERAND_CONSTANT = 2;
constexpr int32_t OPERAND_STRING = 3;
// Index modes of a variable operand: none (the running object), [n],
// [+n] (running object + n), [-n] (running object - n).
constexpr int32_t INDEX_NONE = 0;
constexpr int32_t INDEX_ABSOLUTE = 1;
constexpr int32_t INDEX_FORWARD = 2;
constexpr int32_t INDEX_BACKWARD = 3;
// Index kinds: a constant n, or a register (0 ArrayPos0, 1 ArrayPos1, 2 TempObjectPos).
constexpr int32_t INDEX_KIND_CONSTANT = 0;
constexpr int32_t INDEX_KIND_REGISTER = 1;
// Word layout of a switch record.
constexpr int32_t SWITCH_LOWEST = 0;
constexpr int32_t SWITCH_HIGHEST = 1;
constexpr int32_t SWITCH_DEFAULT = 2;
constexpr int32_t SWITCH_END = 3;
constexpr int32_t SWITCH_CASES = 4;

// The kind of a sub, as object processing passes it to RunScriptSub.
enum ScriptSub : int32_t {
    SubObjectMain = 0,
    SubObjectPlayerInteraction = 1,
    SubObjectDraw = 2,
    SubObjectStartup = 3,
    SubPlayerMain = 4,
    SubPlayerState = 5,
};

struct ObjectTypeScript {
    uint8_t FrameCount;  // frames the startup sub defined (set by the stage loader)
    uint8_t SpriteSheet; // surface the type draws from (LoadSpriteSheet, LoadVideo)
    int32_t MainCode, MainJump;
    int32_t PlayerInteractionCode, PlayerInteractionJump;
    int32_t DrawCode, DrawJump;
    int32_t StartupCode, StartupJump;
    int32_t Frames; // index of the type's first DefinedFrames record
};

// The script part of a player's assets: the script file the game
// configuration names for player slot p (written by the player loader, empty
// means none) and the entry points of its subs.
struct PlayerScript {
    char ScriptName[PLAYER_SCRIPT_NAME_SIZE];
    int32_t MainCode, MainJump;
    int32_t StateCode[PLAYER_STATE_COUNT];
    int32_t StateJump[PLAYER_STATE_COUNT];
};

extern int32_t ScriptCode[SCRIPT_CODE_SIZE];
extern int32_t JumpTargets[JUMP_TARGET_SIZE];
extern int32_t BlockStack[BLOCK_STACK_SIZE];
extern int32_t BlockStackTop;
extern char TextBuffer[TEXT_BUFFER_SIZE];
extern ObjectTypeScript ObjectTypeScripts[OBJECT_TYPE_COUNT];
extern PlayerScript PlayerScripts[PLAYER_SCRIPT_COUNT];
// Sets the script file of player slot `slot` (0 or 1; other slots are left
// alone); "" means none. A name longer than the field is cut with a log line.
void SetPlayerScriptName(int32_t slot, const char* name);
// Next free word of ScriptCode and of JumpTargets; they only grow until
// ResetScripts.
extern int32_t ScriptCodePosition;
extern int32_t JumpTargetPosition;

// Engine start-up and the stage loader (before a stage's scripts compile):
// clears ScriptCode and JumpTargets, the positions, the block stack and the
// file aliases; every entry point of every object type and player becomes
// unset (UNSET_CODE_OFFSET / UNSET_JUMP_OFFSET), SpriteSheet 0, Frames 0; the
// script-defined frames are emptied. Player script names are kept.
void ResetScripts();

// Compiles "Data/Scripts/" + fileName (read through the main file reader,
// which it opens and closes) into the shared store after whatever was compiled
// before. Object sub headers fill ObjectTypeScripts[slot]; player sub headers
// fill PlayerScripts[slot] when slot is 0 or 1 (in higher slots they compile
// but record no entry point). A file that cannot be opened compiles nothing;
// a slot outside 0..255 is refused with a log line.
void CompileScriptFile(const char* fileName, int32_t slot);

// As CompileScriptFile, from size bytes of script text in memory (tools and
// tests); name is used in log lines only. Does not touch the file reader.
void CompileScriptText(const char* name, const char* text, int32_t size, int32_t slot);

// The stage loader's compile step, in the fixed order that numbers the object
// types: ResetScripts; the globalCount scripts of the game configuration's
// object list (when the stage asks for them; pass 0 otherwise) into slots 2,
// 3, ...; the stageCount scripts of the stage configuration into the next
// slots; then the script of each PlayerScript whose ScriptName is not empty
// into its player slot. Returns the first unused object type (2 + scripts
// compiled); scripts beyond type 255 are refused with a log line.
int32_t CompileStageScripts(const char* const* globalScripts, int32_t globalCount,
                            const char* const* stageScripts, int32_t stageCount);

// Where the instruction at a ScriptCode position was compiled from: the name
// its file was compiled under and its 1-based line. False (and "?", 0) for a
// position no compiled instruction starts at or covers. For run-time messages.
bool ScriptSourceLine(int32_t codePosition, const char** fileName, int32_t* line);

// The developer reload's safety net: KeepCompiledScripts copies everything a
// compile writes (the code and jump stores, every entry point, the aliases,
// the source lines, the count of script-defined frames) aside, and
// RestoreCompiledScripts puts that copy back after a trial compile that was
// refused, so the running objects go on with the code they had. One copy.
void KeepCompiledScripts();
void RestoreCompiledScripts();

// The name the file being compiled was compiled under ("" outside a compile),
// for a diagnostic handler that reports the file with the line.
const char* CompilingScriptName();

// Script checking (koral-tool script check): when a handler is set, the
// compiler reports every line it ignores or cannot encode, with its 1-based
// line number; CompileScriptFile reports a file it cannot read, at line 0.
// The engine leaves it unset and compiles silently (limits exceeded still go
// to the log), except for the developer reload's trial compile.
using ScriptDiagnosticHandler = void (*)(void* context, int32_t line, const char* message);
void SetScriptDiagnosticHandler(ScriptDiagnosticHandler handler, void* context);

} // namespace koral::script
