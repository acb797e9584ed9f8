// The script compiler: the compiled-data tables, the three parse modes
// (outside a sub, inside a sub, switch pre-scan), sub headers and entry
// points, block records and the limits of the stores. Rewriting lines into
// Name(operand,...) and encoding them is in compiler_encode.cpp.
#include "subsystems/script/compiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "data/reader.h"
#include "ground/log.h"
#include "ground/text.h"
#include "subsystems/script/compiler_internal.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/stage/game_config.h"

namespace koral::script {

using engine::NamesMatch;
using engine::WriteErrorLog;

// Turns script source into one flat store of instruction words and one of jump records, which the
// files compiled after a reset fill one behind the other. RunCompile reads a line at a time and
// hands it to the handler of the current mode: outside a sub, inside one, or reading ahead through
// a switch. Entry points are absolute positions in the two stores, while the targets inside jump
// records count from the start of their sub. Finishing a sub closes its blocks, translates it and
// notes its range. ResetScripts has to run before the first compile, because compiling only
// appends.
int32_t ScriptCode[SCRIPT_CODE_SIZE];
// An if or while record has two words. A switch record holds lowest case, highest case, default
// and end, followed by one word per value in the case range.
int32_t JumpTargets[JUMP_TARGET_SIZE];
// Each entry is the index of an open block's record in JumpTargets. Slot 0 stays unused, so a top
// of 0 means that no block is open.
int32_t BlockStack[BLOCK_STACK_SIZE];
int32_t BlockStackTop;
char TextBuffer[TEXT_BUFFER_SIZE];
ObjectTypeScript ObjectTypeScripts[OBJECT_TYPE_COUNT];
PlayerScript PlayerScripts[PLAYER_SCRIPT_COUNT];

// A slot out of range is ignored. A name that is too long is still stored, cut to the field, and
// the log shows the cut form.
void SetPlayerScriptName(int32_t slot, const char* name) {
    if (slot < 0 || slot >= PLAYER_SCRIPT_COUNT) return;
    char* field = PlayerScripts[slot].ScriptName;
    if (!engine::CopyText(field, sizeof PlayerScripts[slot].ScriptName, name))
        engine::WriteLog("Player script name cut to %d characters: '%s'",
                         static_cast<int>(sizeof PlayerScripts[slot].ScriptName) - 1, field);
}
// The next free word of each store, counted from the start of the store and not of the current
// sub.
int32_t ScriptCodePosition;
int32_t JumpTargetPosition;

namespace compiling {

CompileState State;

namespace {

// The source of every instruction, for run-time messages: the line of each
// instruction in code order, and the code position where each file starts.
// Both only grow until ResetScripts, and shrink with a dropped sub.
struct LineMark {
    // Position of the instruction's first word in ScriptCode, counted over all files.
    int32_t Code;
    int32_t Line;
};
// An instruction takes at least one word, so one mark per code word is enough. Codes rise along
// the array, which the binary search in FindSourceLine depends on.
LineMark LineMarks[SCRIPT_CODE_SIZE];
int32_t LineMarkCount;

constexpr int32_t FILE_MARK_COUNT = 1024; // files compiled into one store
constexpr int32_t FILE_MARK_NAME_SIZE = 96;
struct FileMark {
    int32_t Code;
    char Name[FILE_MARK_NAME_SIZE];
};
FileMark FileMarks[FILE_MARK_COUNT];
int32_t FileMarkCount;

// Every finished sub's code range and jump records, so that code put back
// by RestoreCompiledScripts gets its fast forms again; subs beyond the table
// run through the plain loop.
constexpr int32_t FINISHED_SUB_COUNT = 8192;
struct FinishedSub {
    // All three are absolute; EndPosition is the word that holds the sub's End instruction.
    int32_t CodeStart, EndPosition, JumpStart;
};
FinishedSub FinishedSubs[FINISHED_SUB_COUNT];
int32_t FinishedSubCount;

void NoteFinishedSub(int32_t codeStart, int32_t endPosition, int32_t jumpStart) {
    if (FinishedSubCount < FINISHED_SUB_COUNT)
        FinishedSubs[FinishedSubCount++] = {codeStart, endPosition, jumpStart};
}

void MarkFile(const char* name) {
    if (FileMarkCount >= FILE_MARK_COUNT) return;
    FileMark& mark = FileMarks[FileMarkCount++];
    // A file that yields no code leaves its mark at the same position as the next file's mark.
    mark.Code = ScriptCodePosition;
    engine::CopyText(mark.Name, sizeof(mark.Name), name);
}

// Has to be called before the instruction's words are written, while ScriptCodePosition still
// points at its first word.
void MarkLine() {
    if (LineMarkCount >= SCRIPT_CODE_SIZE) return;
    LineMarks[LineMarkCount++] = {ScriptCodePosition, State.Line.Number};
}

// Only line marks are removed. The mark of the file was set before its first sub began, so it
// still holds after a sub is dropped.
void ForgetMarksFrom(int32_t codePosition) {
    while (LineMarkCount > 0 && LineMarks[LineMarkCount - 1].Code >= codePosition) --LineMarkCount;
}

void ForgetAllMarks() {
    LineMarkCount = 0;
    FileMarkCount = 0;
    FinishedSubCount = 0;
}

// Finds the instruction that contains a code position, which may also point at one of its
// operands. With marks at 0, 3 and 8, position 5 gives the mark at 3. On failure the outputs stay
// at "?" and 0.
bool FindSourceLine(int32_t codePosition, const char** fileName, int32_t* line) {
    *fileName = "?";
    *line = 0;
    if (codePosition < 0 || codePosition >= ScriptCodePosition || LineMarkCount == 0) return false;
    // The last mark at or before the position.
    int32_t low = 0, high = LineMarkCount - 1;
    // Establishes what the search relies on: the mark at low is at or before the position.
    if (LineMarks[0].Code > codePosition) return false;
    while (low < high) {
        // Rounds up so that low = mid makes progress. With low 0 and high 1, rounding down would
        // give mid 0 again and the loop would not end.
        const int32_t mid = low + (high - low + 1) / 2;
        if (LineMarks[mid].Code <= codePosition)
            low = mid;
        else
            high = mid - 1;
    }
    *line = LineMarks[low].Line;
    // Searching from the back picks the latest of several files marked at the same position, which
    // is the one that produced the code.
    for (int32_t f = FileMarkCount - 1; f >= 0; --f) {
        if (FileMarks[f].Code <= LineMarks[low].Code) {
            *fileName = FileMarks[f].Name;
            break;
        }
    }
    return true;
}

} // namespace

namespace {
ScriptDiagnosticHandler DiagnosticHandler = nullptr;
void* DiagnosticContext = nullptr;
} // namespace

// ---- Messages ----------------------------------------------------------------

static void VReport(bool log, const char* format, va_list args) {
    // Formatting is skipped when nobody would receive the message.
    if (!log && !DiagnosticHandler) return;
    char message[engine::LOG_MESSAGE_SIZE];
    vsnprintf(message, sizeof(message), format, args);
    // A tool that collects the complaints itself prints them; the engine's own
    // refusals reach standard error too.
    if (log && DiagnosticHandler)
        engine::WriteLog("Script '%s' line %d: %s", State.Name, State.Line.Number, message);
    else if (log)
        WriteErrorLog("Script '%s' line %d: %s", State.Name, State.Line.Number, message);
    // The handler gets both kinds of message, with the line number apart from the text.
    if (DiagnosticHandler) DiagnosticHandler(DiagnosticContext, State.Line.Number, message);
}

// For complaints the compile can live with: they reach only a diagnostic handler, and without one
// they vanish.
void Report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VReport(false, format, args);
    va_end(args);
}

// For input the compiler turns down: it is logged even when no handler is set.
void Refuse(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VReport(true, format, args);
    va_end(args);
}

// ---- Small text helpers --------------------------------------------------------

bool StartsWith(const char* text, const char* keyword) {
    // A plain prefix test that minds upper and lower case and does not ask where the word ends.
    return strncmp(text, keyword, strlen(keyword)) == 0;
}

// `switchState=1` is an assignment, `switch (x)` a statement.
bool IsStatement(const char* keyword) {
    // The character after the keyword decides: an opening bracket, or a blank that the line reader
    // marked at that index. The index is checked against the size of the mark table before it is
    // used.
    size_t length = strlen(keyword);
    if (!StartsWith(TextBuffer, keyword)) return false;
    return TextBuffer[length] == '(' ||
           (length < static_cast<size_t>(BLANK_MARK_COUNT) && State.Line.BlankAfter[length]);
}

bool IsInteger(const char* text) {
    int32_t value;
    return ParseScriptInteger(text, &value);
}

} // namespace compiling

namespace {

using namespace compiling;

// ---- Blocks ----------------------------------------------------------------------

int32_t RelativeCode() {
    // Offset of the next instruction within its sub: with a sub starting at 100 and the store at
    // 112, this is 12.
    return ScriptCodePosition - State.SubCodeStart;
}

// Walks down from the innermost block, so a case, default or break inside an if still finds the
// switch around it. Returns a block stack index, or 0 for none.
int32_t InnermostSwitch() {
    for (int32_t i = BlockStackTop; i > 0; --i)
        if (State.Kinds[i] == BLOCK_SWITCH) return i;
    return 0;
}

// Gives every case value without a label so far the same target. Offsets in a sub are not
// negative, so a word below zero can only be one that has not been filled.
void FillOpenCases(int32_t block, int32_t position) {
    int32_t record = BlockStack[block];
    for (int32_t i = 0; i < State.TableSize[block]; ++i) {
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
            // Anything other than -1 was set by an else and has to stay.
            if (JumpTargets[record] == -1) JumpTargets[record] = endPosition;
            JumpTargets[record + 1] = endPosition;
            break;
        case BLOCK_WHILE:
            // Only the exit is open; the first word has held the start of the loop since the while
            // was committed.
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
    Refuse("%s; sub dropped and the rest of the file skipped", reason);
    // Zeroes the words so the stores beyond the restored positions look as ResetScripts left them.
    for (int32_t i = State.SubCodeStart; i < ScriptCodePosition; ++i) ScriptCode[i] = 0;
    for (int32_t i = State.SubJumpStart; i < JumpTargetPosition; ++i) JumpTargets[i] = 0;
    ScriptCodePosition = State.SubCodeStart;
    JumpTargetPosition = State.SubJumpStart;
    ForgetMarksFrom(ScriptCodePosition);
    if (State.EntryCode) *State.EntryCode = UNSET_CODE_OFFSET;
    if (State.EntryJump) *State.EntryJump = UNSET_JUMP_OFFSET;
    // The entry fields belong to the sub just dropped, so nothing may write through these pointers
    // later.
    State.EntryCode = State.EntryJump = nullptr;
    BlockStackTop = 0;
    // Ends the loop in RunCompile. FinishFile then finds neither an open sub nor a pre-scan and
    // adds no End instruction.
    State.Mode = MODE_STOPPED;
}

// Both pointers may be null, in which case the sub is compiled without an entry point. A second
// sub of the same name in the same slot takes over the entry point; the code of the first stays in
// the store.
void StartSub(int32_t* entryCode, int32_t* entryJump) {
    State.SubCodeStart = ScriptCodePosition;
    State.SubJumpStart = JumpTargetPosition;
    State.EntryCode = entryCode;
    State.EntryJump = entryJump;
    if (entryCode) *entryCode = ScriptCodePosition;
    if (entryJump) *entryJump = JumpTargetPosition;
    BlockStackTop = 0;
    State.Mode = MODE_SUB;
}

void EndSub() {
    if (ScriptCodePosition + 1 > CODE_LIMIT) {
        DropSub("script code store full");
        return;
    }
    // Taken before End is written, so open blocks lead to the End instruction itself and not past
    // it.
    int32_t endPosition = RelativeCode();
    MarkLine();
    ScriptCode[ScriptCodePosition++] = FUNC_END;
    CloseOpenBlocks(endPosition);
    State.Mode = MODE_OUTSIDE;
    // The sub's code and records are final now.
    TranslateSub(State.SubCodeStart, ScriptCodePosition - 1, State.SubJumpStart);
    NoteFinishedSub(State.SubCodeStart, ScriptCodePosition - 1, State.SubJumpStart);
}

// ---- Labels ------------------------------------------------------------------------

void CaseLine(const char* valueText) {
    // A label emits no code; it stores the offset of the next instruction, so labels in a row
    // share one target. With lowest case 3, case 5 fills entry 2 of the table. A repeated value
    // overwrites the earlier target.
    int32_t value;
    if (!ReadLabelValue(valueText, true, true, &value)) return;
    int32_t block = InnermostSwitch();
    if (block == 0) {
        Report("case outside a switch");
        return;
    }
    // Only a complaint: the label is still entered for the switch it was found in.
    if (block != BlockStackTop) Report("case inside a block that is still open");
    int32_t record = BlockStack[block];
    // Computed in 64 bits because a large value minus a negative lowest case can exceed 32 bits.
    int64_t entry = static_cast<int64_t>(value) - JumpTargets[record + SWITCH_LOWEST];
    if (entry < 0 || entry >= State.TableSize[block]) {
        Report("case %d outside the switch's case table", value);
        return;
    }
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
    // Values without a label up to here go to the default. A case that follows the default still
    // works, since CaseLine overwrites its word whatever it holds.
    FillOpenCases(block, RelativeCode());
}

void StartPrescan();
void ForgetScannedSwitches();

// Writes the staged instruction and, for a block opener, its jump record;
// then the block bookkeeping of else/endif/loop/endswitch.
void Commit(const PendingBlock& pending) {
    // The case table is not counted here: its size is unknown until the switch body has been
    // scanned, and AllocateCaseTable checks it separately.
    int32_t jumpWords = pending.Present ? (pending.Kind == BLOCK_SWITCH ? 4 : 2) : 0;
    // All limits are checked before the first write, so a dropped sub leaves no half-written
    // instruction or record behind.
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
            // Means that no else has been seen; endif and CloseOpenBlocks test for it.
            record[0] = -1;
            record[1] = 0;
            break;
        case BLOCK_WHILE:
            // Taken before the instruction is written, so a loop goes back to the while itself and
            // its condition is tested again.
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
        // Raising the top before storing is what keeps slot 0 free.
        ++BlockStackTop;
        BlockStack[BlockStackTop] = JumpTargetPosition;
        State.Kinds[BlockStackTop] = pending.Kind;
        State.TableSize[BlockStackTop] = 0;
        JumpTargetPosition += jumpWords;
    }
    int32_t opcode = State.Staged[0];
    MarkLine();
    memcpy(&ScriptCode[ScriptCodePosition], State.Staged,
           sizeof(int32_t) * static_cast<size_t>(State.StagedCount));
    ScriptCodePosition += State.StagedCount;

    // Offset just behind the instruction written above; "after - 1" below is its last word.
    int32_t after = RelativeCode();
    int32_t top = BlockStackTop;
    int32_t record = top > 0 ? BlockStack[top] : 0;
    uint8_t kind = top > 0 ? State.Kinds[top] : 0xFF;
    switch (opcode) {
    case FUNC_ELSE:
        if (kind == BLOCK_IF)
            JumpTargets[record] = after;
        else
            Report("else without an open if");
        break;
    case FUNC_ENDIF:
        if (kind == BLOCK_IF) {
            JumpTargets[record + 1] = after;
            // Without an else, a false condition leads to the endif instruction itself.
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
            JumpTargets[record + SWITCH_END] = after;
            // Without a default, both the default and the case values nobody labelled lead to the
            // endswitch instruction.
            if (JumpTargets[record + SWITCH_DEFAULT] == -1)
                JumpTargets[record + SWITCH_DEFAULT] = after - 1;
            FillOpenCases(top, after - 1);
            --BlockStackTop;
        } else {
            Report("endswitch without an open switch");
        }
        break;
    case FUNC_BREAK:
        // A check only: break closes no block, as the switch stays open until its endswitch.
        if (InnermostSwitch() == 0) Report("break outside a switch");
        break;
    default:
        break;
    }
    // Has to be last: the switch is now on top of the block stack and the source stands right
    // behind its line, the position the pre-scan returns to.
    if (pending.Present && pending.Kind == BLOCK_SWITCH) StartPrescan();
}

// ---- Switch pre-scan -----------------------------------------------------------------

// Sizes and fills the case table of the innermost switch from the lowest and
// highest case values its record holds.
void AllocateCaseTable() {
    // The switch has to be the top block, with its record the last thing in JumpTargets, because
    // the table must follow the record directly. Cases 2 and 5 give 5 - 2 + 1 = 4 words, all -1 at
    // first; those for 3 and 4 later get the default.
    int32_t block = BlockStackTop;
    int32_t record = BlockStack[block];
    int32_t lowest = JumpTargets[record + SWITCH_LOWEST];
    int32_t highest = JumpTargets[record + SWITCH_HIGHEST];
    // A switch without an integer case gets no table: every value takes the
    // default.
    int64_t words = highest < lowest ? 0 : static_cast<int64_t>(highest) - lowest + 1;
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

// The case range of the switch just committed, when an earlier pre-scan
// passed over its whole body.
bool TakeScannedRange() {
    // The position right behind the switch line identifies a switch: PrescanNestedLine noted the
    // same position when it passed that line.
    const int32_t position = SourcePosition(State.Source);
    // Entries were added in source order and compiling moves forward, so the passed ones are not
    // needed again.
    while (State.ScannedNext < State.ScannedCount &&
           State.Scanned[State.ScannedNext].Position < position)
        ++State.ScannedNext;
    if (State.ScannedNext >= State.ScannedCount) return false;
    const ScannedSwitch& found = State.Scanned[State.ScannedNext];
    // A switch whose endswitch was not reached has an unreliable range and gets a pre-scan of its
    // own.
    if (found.Position != position || !found.Complete) return false;
    int32_t record = BlockStack[BlockStackTop];
    JumpTargets[record + SWITCH_LOWEST] = found.Lowest;
    JumpTargets[record + SWITCH_HIGHEST] = found.Highest;
    AllocateCaseTable();
    return true;
}

void ForgetScannedSwitches() {
    State.ScannedCount = 0;
    State.ScannedNext = 0;
}

// ---- Parse modes -------------------------------------------------------------------

// Reads ahead to the switch's endswitch for its lowest and highest case,
// then comes back to compile its body.
void StartPrescan() {
    // Saves reading the body of a nested switch again when a scan of the outer one already covered
    // it.
    if (TakeScannedRange()) return;
    ForgetScannedSwitches();
    State.ScanReturnPosition = SourcePosition(State.Source);
    State.ScanReturnLine = State.Line.Number;
    // Depth 0 is the body of the switch being sized; each nested switch adds one.
    State.ScanDepth = 0;
    State.Mode = MODE_PRESCAN;
}

void EndPrescan() {
    SourceSeek(State.Source, State.ScanReturnPosition);
    // The scan moved the line number ahead, and messages about the body need the real one.
    State.Line.Number = State.ScanReturnLine;
    // The endswitch may have been the last line of the source. Left set, the flag would stop
    // RunCompile before the body was compiled.
    State.Line.EndOfSource = SourceAtEnd(State.Source);
    // Set before the table is allocated, because a table that does not fit drops the sub and
    // changes the mode to stopped.
    State.Mode = MODE_SUB;
    AllocateCaseTable();
}

void WidenCaseRange(int32_t value, int32_t* lowest, int32_t* highest) {
    if (value < *lowest) *lowest = value;
    if (value > *highest) *highest = value;
}

// A line inside a nested switch: its own depth-0 cases are kept for it.
void PrescanNestedLine(bool opensSwitch) {
    // While a nested body is read, ScanOpen[depth - 1] tells which entry of Scanned belongs to it.
    const int32_t depth = State.ScanDepth;
    if (opensSwitch) {
        if (depth < SCANNED_SWITCH_COUNT) {
            int32_t entry = -1;
            // When the list is full the switch is still counted in the depth but gets entry -1, so
            // it is scanned by itself once it is compiled.
            if (State.ScannedCount < SCANNED_SWITCH_COUNT) {
                entry = State.ScannedCount++;
                State.Scanned[entry] = {SourcePosition(State.Source), SWITCH_NO_LOWEST,
                                        SWITCH_NO_HIGHEST, false};
            }
            State.ScanOpen[depth] = entry;
        }
        ++State.ScanDepth;
        return;
    }
    const int32_t entry = depth - 1 < SCANNED_SWITCH_COUNT ? State.ScanOpen[depth - 1] : -1;
    if (StartsWith(TextBuffer, "case")) {
        int32_t value;
        if (entry >= 0 && ReadLabelValue(TextBuffer + 4, true, false, &value))
            WidenCaseRange(value, &State.Scanned[entry].Lowest, &State.Scanned[entry].Highest);
    } else if (StartsWith(TextBuffer, "endswitch")) {
        // Only now is the range known in full, so TakeScannedRange may use it.
        if (entry >= 0) State.Scanned[entry].Complete = true;
        --State.ScanDepth;
    }
}

void PrescanLine() {
    // Nested switches are handled first, so that their cases do not widen the range of the outer
    // switch and their endswitch does not end the scan.
    const bool opensSwitch = IsStatement("switch");
    if (opensSwitch || State.ScanDepth > 0) {
        PrescanNestedLine(opensSwitch);
    } else if (StartsWith(TextBuffer, "case")) {
        int32_t value;
        if (ReadLabelValue(TextBuffer + 4, true, false, &value)) {
            int32_t record = BlockStack[BlockStackTop];
            WidenCaseRange(value, &JumpTargets[record + SWITCH_LOWEST],
                           &JumpTargets[record + SWITCH_HIGHEST]);
        }
    } else if (StartsWith(TextBuffer, "endswitch")) {
        EndPrescan();
    }
}

// Splits at the first colon: for "8:SPEED" the alias SPEED gets the text 8. A refused alias leaves
// the table as it was.
void DefineAlias(const char* rest) {
    const char* colon = strchr(rest, ':');
    if (!colon) {
        Refuse("#alias without ':'");
        return;
    }
    size_t textLength = static_cast<size_t>(colon - rest);
    const char* name = colon + 1;
    // Equal length is refused too, since the terminating zero needs a place.
    if (textLength >= static_cast<size_t>(SCRIPT_NAME_SIZE) ||
        strlen(name) >= static_cast<size_t>(SCRIPT_NAME_SIZE)) {
        Refuse("alias name or text longer than %d characters", SCRIPT_NAME_SIZE - 1);
        return;
    }
    if (AliasCount >= ALIAS_COUNT) {
        Refuse("more than %d aliases (%d built in)", ALIAS_COUNT, BUILTIN_ALIAS_COUNT);
        return;
    }
    // Ranges scanned earlier were read with the old alias table, and a new alias may change what a
    // case label means.
    ForgetScannedSwitches();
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
    // The lowest slots index both tables, so a script compiled there can have object subs and
    // player subs.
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
        if (!header.Code) Report("player sub in an object script: no entry point recorded");
        // Runs even without an entry point, so that the body is taken as a sub up to its endsub
        // instead of being reported line by line.
        StartSub(header.Code, header.Jump);
        return;
    }
    if (StartsWith(TextBuffer, "subPlayerState")) {
        // Skips the 14 letters of the keyword: "subPlayerState7" leaves "7".
        const char* rest = TextBuffer + 14;
        if (strlen(rest) > static_cast<size_t>(STATE_TEXT_LIMIT)) {
            Refuse("state number longer than %d characters; sub ignored", STATE_TEXT_LIMIT);
            return;
        }
        int32_t state;
        if (!ReadLabelValue(rest, false, true, &state)) return;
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

// A line passes through rewriting, encoding and Commit. Each step before Commit can give up on it,
// and then no code or jump record is written for it.
void CompileSubLine() {
    if (NamesMatch(TextBuffer, "endsub")) {
        EndSub();
        return;
    }
    char work[REWRITE_LIMIT + 1];
    // The rewriting works on a copy, because IsStatement goes on reading TextBuffer, whose
    // positions the blank marks refer to.
    engine::CopyText(work, sizeof(work), TextBuffer);
    PendingBlock pending = {false, BLOCK_IF};
    if (IsStatement("if")) {
        if (!RewriteCondition(work, false, &pending)) return;
    } else if (IsStatement("while")) {
        if (!RewriteCondition(work, true, &pending)) return;
    } else if (IsStatement("switch")) {
        if (!RewriteSwitch(work, &pending)) return;
    }
    // Runs before the label tests, which look at the rewritten text and not at the source line.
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
    if (!EncodeCall(work)) return;
    Commit(pending);
}

void FinishFile() {
    if (State.Mode == MODE_PRESCAN) {
        Report("switch without endswitch at the end of the file");
        int32_t record = BlockStack[BlockStackTop];
        // The scan ran to the end of the file, so its range is discarded and no table is made. The
        // sub then ends right behind the switch instruction.
        JumpTargets[record + SWITCH_LOWEST] = SWITCH_NO_LOWEST;
        JumpTargets[record + SWITCH_HIGHEST] = SWITCH_NO_HIGHEST;
        State.TableSize[BlockStackTop] = 0;
        State.Mode = MODE_SUB;
    }
    // A sub left open would run on into whatever the next file compiles.
    if (State.Mode == MODE_SUB) {
        // Tested after the pre-scan was turned back into an open sub, so that case gets its End
        // instruction here as well.
        Report("the file ends inside a sub (endsub missing)");
        EndSub();
    }
    State.Mode = MODE_OUTSIDE;
}

// Compiles one source to its end. The stores are not reset, so its code follows that of the files
// before it, but aliases start afresh and do not carry over from one file to the next.
void RunCompile(const char* name, const ScriptSource& source, int32_t slot) {
    State.Source = source;
    State.Name = name;
    State.Slot = slot;
    State.Mode = MODE_OUTSIDE;
    State.Line = {};
    State.EntryCode = State.EntryJump = nullptr;
    ResetScriptAliases();
    ForgetScannedSwitches();
    MarkFile(name);
    BlockStackTop = 0;
    do {
        ReadScriptLine(State.Source, &State.Line);
        if (State.Line.Overlong) {
            // During a pre-scan the line is passed over silently: it is read again when the body
            // is compiled, and refused then.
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
    State.Name = ""; // the caller's name does not outlive the compile
}

bool SlotInRange(const char* name, int32_t slot) {
    if (slot >= 0 && slot < OBJECT_TYPE_COUNT) return true;
    WriteErrorLog("Script '%s': object type %d outside 0 to %d, not compiled", name, slot,
                  OBJECT_TYPE_COUNT - 1);
    return false;
}

} // namespace

// Empties all that a compile writes and marks every entry point unset. The ScriptName of the
// player scripts is left alone, so names set beforehand survive the reset in CompileStageScripts.
void ResetScripts() {
    memset(ScriptCode, 0, sizeof(ScriptCode));
    memset(JumpTargets, 0, sizeof(JumpTargets));
    memset(BlockStack, 0, sizeof(BlockStack));
    ResetScriptAliases();
    ForgetAllMarks();
    ForgetCompiledScripts();
    ScriptCodePosition = 0;
    JumpTargetPosition = 0;
    BlockStackTop = 0;
    State.SubCodeStart = 0;
    State.SubJumpStart = 0;
    DefinedFrameCount = 0;
    for (ObjectTypeScript& type : ObjectTypeScripts) {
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
        WriteErrorLog("Script path 'Data/Scripts/%s' too long, not compiled", fileName);
        return;
    }
    if (!SlotInRange(path, slot)) return;
    file::FileCursor cursor;
    if (!file::OpenDataFile(path, &cursor)) {
        // A checker learns of the file that is not there; the engine goes on
        // without it as always.
        if (compiling::DiagnosticHandler) {
            State.Name = path;
            compiling::DiagnosticHandler(compiling::DiagnosticContext, 0,
                                         "the file cannot be read");
            State.Name = "";
        }
        return;
    }
    // No text is passed, so the source is the data file opened above, which has to stay open until
    // the compile returns.
    RunCompile(path, ScriptSource{nullptr, 0, 0}, slot);
    file::CloseDataFile();
}

// Compiles from memory behind whatever the stores already hold. A negative size counts as an empty
// text.
void CompileScriptText(const char* name, const char* text, int32_t size, int32_t slot) {
    if (!SlotInRange(name, slot)) return;
    RunCompile(name, ScriptSource{text, size < 0 ? 0 : size, 0}, slot);
}

int32_t CompileStageScripts(const char* const* globalScripts, int32_t globalCount,
                            const char* const* stageScripts, int32_t stageCount) {
    ResetScripts();
    // Global scripts take the first slots and stage scripts follow: three global and two stage
    // scripts fill FIRST_SCRIPT_OBJECT_TYPE + 0 to + 4, and + 5 is returned.
    int32_t slot = FIRST_SCRIPT_OBJECT_TYPE;
    const char* const* lists[2] = {globalScripts, stageScripts};
    int32_t counts[2] = {globalCount, stageCount};
    for (int32_t list = 0; list < 2; ++list) {
        for (int32_t i = 0; i < counts[list] && lists[list]; ++i) {
            if (slot >= OBJECT_TYPE_COUNT) {
                WriteErrorLog("Script '%s': more than %d object types, not compiled",
                              lists[list][i], OBJECT_TYPE_COUNT - FIRST_SCRIPT_OBJECT_TYPE);
                // Goes on instead of leaving the loop, so each script beyond the limit is named in
                // the log.
                continue;
            }
            // The slot is used up even when the file cannot be read, which keeps the numbers of
            // the later types in step with the lists.
            CompileScriptFile(lists[list][i], slot++);
        }
    }
    // Player scripts go to the slots from 0 up; an empty name means that slot has no script.
    for (int32_t p = 0; p < PLAYER_SCRIPT_COUNT; ++p)
        if (PlayerScripts[p].ScriptName[0]) CompileScriptFile(PlayerScripts[p].ScriptName, p);
    return slot;
}

namespace {

// The one kept copy of everything a compile writes. Large, so it lives here
// untouched (and costs no memory) until a developer reload first takes it.
struct KeptScripts {
    int32_t Code[SCRIPT_CODE_SIZE];
    int32_t Jumps[JUMP_TARGET_SIZE];
    int32_t CodePosition, JumpPosition;
    ObjectTypeScript Types[OBJECT_TYPE_COUNT];
    PlayerScript Players[PLAYER_SCRIPT_COUNT];
    ScriptAlias Aliases[ALIAS_COUNT];
    int32_t AliasCount;
    compiling::LineMark Lines[SCRIPT_CODE_SIZE];
    int32_t LineCount;
    compiling::FileMark Files[compiling::FILE_MARK_COUNT];
    int32_t FileCount;
    compiling::FinishedSub Subs[compiling::FINISHED_SUB_COUNT];
    int32_t SubCount;
    int32_t DefinedFrameCount;
};
KeptScripts Kept;

} // namespace

// Replaces any earlier copy. Line marks and finished subs are copied only up to their counts; what
// lies behind in the copy is stale and not read.
void KeepCompiledScripts() {
    using namespace compiling;
    memcpy(Kept.Code, ScriptCode, sizeof(ScriptCode));
    memcpy(Kept.Jumps, JumpTargets, sizeof(JumpTargets));
    Kept.CodePosition = ScriptCodePosition;
    Kept.JumpPosition = JumpTargetPosition;
    memcpy(Kept.Types, ObjectTypeScripts, sizeof(ObjectTypeScripts));
    memcpy(Kept.Players, PlayerScripts, sizeof(PlayerScripts));
    memcpy(Kept.Aliases, AliasTable, sizeof(AliasTable));
    Kept.AliasCount = AliasCount;
    memcpy(Kept.Lines, LineMarks, sizeof(LineMarks[0]) * static_cast<size_t>(LineMarkCount));
    Kept.LineCount = LineMarkCount;
    memcpy(Kept.Files, FileMarks, sizeof(FileMarks));
    Kept.FileCount = FileMarkCount;
    memcpy(Kept.Subs, FinishedSubs,
           sizeof(FinishedSubs[0]) * static_cast<size_t>(FinishedSubCount));
    Kept.SubCount = FinishedSubCount;
    Kept.DefinedFrameCount = DefinedFrameCount;
}

// Needs an earlier KeepCompiledScripts: until one has run, the copy is all zero and restoring it
// would replace the scripts with that.
void RestoreCompiledScripts() {
    using namespace compiling;
    memcpy(ScriptCode, Kept.Code, sizeof(ScriptCode));
    memcpy(JumpTargets, Kept.Jumps, sizeof(JumpTargets));
    ScriptCodePosition = Kept.CodePosition;
    JumpTargetPosition = Kept.JumpPosition;
    memcpy(ObjectTypeScripts, Kept.Types, sizeof(ObjectTypeScripts));
    memcpy(PlayerScripts, Kept.Players, sizeof(PlayerScripts));
    memcpy(AliasTable, Kept.Aliases, sizeof(AliasTable));
    AliasCount = Kept.AliasCount;
    memcpy(LineMarks, Kept.Lines, sizeof(LineMarks[0]) * static_cast<size_t>(Kept.LineCount));
    LineMarkCount = Kept.LineCount;
    memcpy(FileMarks, Kept.Files, sizeof(FileMarks));
    FileMarkCount = Kept.FileCount;
    DefinedFrameCount = Kept.DefinedFrameCount;
    // The block stack is not kept, since no block is open between two compiles.
    BlockStackTop = 0;
    // The compile in between replaced the fast forms of the subs: the kept
    // code gets its own again.
    ForgetCompiledScripts();
    // Comes after ForgetCompiledScripts and after the code and jump records are back, because the
    // translation of each sub works from those stores.
    memcpy(FinishedSubs, Kept.Subs, sizeof(FinishedSubs[0]) * static_cast<size_t>(Kept.SubCount));
    FinishedSubCount = Kept.SubCount;
    for (int32_t i = 0; i < FinishedSubCount; ++i)
        TranslateSub(FinishedSubs[i].CodeStart, FinishedSubs[i].EndPosition,
                     FinishedSubs[i].JumpStart);
}

// Empty outside a compile; the null test covers a call before the first one.
const char* CompilingScriptName() {
    return compiling::State.Name ? compiling::State.Name : "";
}

// Takes an absolute position in ScriptCode, not an offset within a sub.
bool ScriptSourceLine(int32_t codePosition, const char** fileName, int32_t* line) {
    return FindSourceLine(codePosition, fileName, line);
}

// A null handler turns collecting off, and refusals go to the error log again. The context is
// handed back to the handler as it is, so it has to stay valid as long as the handler is set.
void SetScriptDiagnosticHandler(ScriptDiagnosticHandler handler, void* context) {
    compiling::DiagnosticHandler = handler;
    compiling::DiagnosticContext = context;
}

} // namespace koral::script
