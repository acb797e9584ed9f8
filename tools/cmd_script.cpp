// koral-tool script: compiles a script file and prints its bytecode, jump
// targets and entry points, checks script files and lists every line the
// compiler ignores or cannot encode, or prints the script vocabulary.
#include "commands.h"
#include "script_grammar.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ground/text.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/vocabulary.h"
#include "subsystems/stage/game_config.h"

namespace koral::tool {

namespace {

// Runs the script command's four actions, from argument parsing to the text on stdout. CmdScript
// answers vocab and grammar at once; for compile and check it first gathers the file names,
// empties the global variable names and, with --config, refills them, since the compile that
// follows relies on them. Compile and Check each read a file whole, reset the script engine's
// shared tables and compile into slot 0. Compile then prints those tables, while Check listens
// through a diagnostic callback and counts what it hears. The tables serve one file at a time, so
// the reset has to come before each compile.
const char* const ScriptUsage =
    "usage: koral-tool script compile FILE [--config GameConfig.bin]\n"
    "       koral-tool script check FILE... [--config GameConfig.bin] [--format json]\n"
    "       koral-tool script vocab [--markdown]\n"
    "       koral-tool script grammar\n"
    "  compile: compiles FILE into object type 2 and player 0 and prints\n"
    "    code <n>, the n code words; jump <m>, the m jump-target words; then one\n"
    "    '<entry> <code offset> <jump offset>' line per sub the file set\n"
    "  check: prints 'file:line: message' for every line the compiler ignores\n"
    "    or cannot encode; exit status 1 when there is any. --format json prints one\n"
    "    JSON array instead: {\"file\", \"line\", \"severity\", \"message\"} per problem\n"
    "  vocab: prints the built-in functions, variables and aliases, one per line\n"
    "    (tab-separated), or as Markdown tables with --markdown\n"
    "  grammar: prints the language as a TextMate grammar (JSON) for editors\n"
    "  --config: take the global variable names from this game configuration\n";

// Appends the file's bytes to `bytes`, which the callers pass in empty. False when the file cannot
// be opened, when a read fails or when it holds more than 2^31 - 1 bytes; in the last two cases
// `bytes` keeps what was read.
bool ReadWholeFile(const char* path, std::vector<char>* bytes) {
    // Binary mode keeps every byte as stored; a configuration is walked by length bytes, so a
    // translated line ending would shift everything after it.
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n;
    // A file of 70000 bytes comes as 65536 and then 4464, and the next call gives 0, which ends
    // the loop. Just the n bytes of this round are added, because the rest of the chunk is left
    // over from an earlier one.
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + n);
    // A count of 0 means the end of the file or an error, and ferror tells them apart. It must be
    // asked before fclose, after which f is no longer valid.
    bool ok = !ferror(f);
    fclose(f);
    // Compile and Check pass the size on as an int32_t, and 0x7FFFFFFF is the largest value that
    // cast keeps.
    return ok && bytes->size() <= 0x7FFFFFFF;
}

// Walks a game configuration's first five sections (title, second text,
// description, global scripts, global variables) and takes the variable names.
bool LoadGlobalNames(const char* path, std::string* error) {
    std::vector<char> bytes;
    if (!ReadWholeFile(path, &bytes)) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    // Read position shared by both lambdas below: each moves it past what it took, so the sections
    // have to be read in file order.
    size_t at = 0;
    // Takes one byte as an unsigned value 0 to 255; at the end of the data it returns false and
    // leaves `at` where it was.
    auto byte = [&](uint8_t* value) {
        if (at >= bytes.size()) return false;
        *value = static_cast<uint8_t>(bytes[at++]);
        return true;
    };
    // Takes one length-prefixed text. With the bytes 3 'a' 'b' 'c' at position 10, the length is
    // read at 10, the characters start at 11 and `at` ends on 14. A null dest skips the text but
    // still checks that it lies inside the file.
    auto text = [&](char* dest, size_t destSize) {
        uint8_t length;
        // The length byte is consumed before the bounds check, so a failed text leaves `at` just
        // after it; that does no harm as every caller gives up at once.
        if (!byte(&length) || at + length > bytes.size()) return false;
        if (dest) engine::CopyTextN(dest, destSize, &bytes[at], length);
        at += length;
        return true;
    };
    *error = std::string(path) + " is not a game configuration (it ends early)";
    // These three texts carry nothing the compiler needs, but their lengths vary, so the later
    // sections can only be found by stepping through them.
    for (int i = 0; i < 3; ++i)
        if (!text(nullptr, 0)) return false;
    uint8_t scripts;
    if (!byte(&scripts)) return false;
    // One text per global script, skipped as well; with a count of 0 the variables follow
    // directly.
    for (int i = 0; i < scripts; ++i)
        if (!text(nullptr, 0)) return false;
    uint8_t count;
    if (!byte(&count)) return false;
    for (int i = 0; i < count; ++i) {
        // Names go straight into the engine's table, in file order, so a variable's place in the
        // file is its index there. A failure part way leaves some names written, but Count is not
        // raised for them.
        if (!text(stage::GlobalValues.Names[i], stage::GLOBALVAR_NAME_SIZE)) return false;
        // Four bytes follow each name. They are stepped over, since only the name is wanted here,
        // but they must be present or the file counts as cut short.
        if (at + 4 > bytes.size()) return false;
        at += 4;
    }
    // Set last, so a file that ends early leaves the count at the 0 that CmdScript stored.
    // Whatever follows the variables in the file is not looked at.
    stage::GlobalValues.Count = count;
    return true;
}

// What one file's check shares with its callback. File is borrowed from the argument list.
// Problems starts at 0 for each file, while Json points to one array that collects across all
// files, or is null for plain text output.
struct CheckContext {
    const char* File;
    int Problems;
    nlohmann::ordered_json* Json; // collects the problems instead of printing them
};

// The diagnostic handler Check installs; it runs while CompileScriptText is working, and `context`
// is the CheckContext registered with it. The JSON branch copies file name and message into the
// array, so neither has to outlive the call.
void PrintProblem(void* context, int32_t line, const char* message) {
    CheckContext* check = static_cast<CheckContext*>(context);
    // Four pairs that each begin with a string make nlohmann::json build an object rather than an
    // array. The ordered variant keeps the keys in the order written here: file, line, severity,
    // message.
    if (check->Json)
        check->Json->push_back(
            {{"file", check->File}, {"line", line}, {"severity", "error"}, {"message", message}});
    else
        printf("%s:%d: %s\n", check->File, line, message);
    // Counted in both output forms, because the exit status comes from this number and not from
    // the printed text.
    ++check->Problems;
}

// Prints the words on one line, parted by single blanks. With a count of 0 the line is empty but
// still printed, so a reader can rely on one line of words after each `code` or `jump` line.
void PrintWords(const int32_t* words, int32_t count) {
    std::string line;
    // The longest piece is a blank and -2147483648, 12 characters plus the ending zero, so 16 is
    // enough for any int32_t.
    char number[16];
    for (int32_t i = 0; i < count; ++i) {
        // Only the first word goes without the leading blank: 7, 8, 9 become "7", " 8", " 9".
        snprintf(number, sizeof(number), i ? " %d" : "%d", words[i]);
        line += number;
    }
    puts(line.c_str());
}

void PrintEntry(const char* name, int32_t code, int32_t jump) {
    // An offset still at the unset mark means the file did not define that sub, and the entry is
    // left out instead of being shown with a meaningless offset.
    if (code != script::UNSET_CODE_OFFSET) printf("%s %d %d\n", name, code, jump);
}

// One line per opcode, in FunctionTable order: what the function does, as a
// game maker sees it. Operand names follow the call's operand order.
const char* const FunctionHelp[script::FUNCTION_COUNT] = {
    "ends the sub; written by `endsub`, never by a call",
    "(a, b): a = b",
    "(a, b): a = a + b",
    "(a, b): a = a - b",
    "(a): a = a + 1",
    "(a): a = a - 1",
    "(a, b): a = a * b",
    "(a, b): a = a / b, rounded toward zero; dividing by 0 leaves a unchanged",
    "(a, b): a = a shifted right (sign kept) by b AND 31",
    "(a, b): a = a shifted left by b AND 31",
    "(a, b): a = a AND b",
    "(a, b): a = a OR b",
    "(a, b): a = a XOR b",
    "(a): a = bitwise complement of a",
    "(a): a = -a",
    "(a, b): CheckResult = 1 when a = b, else 0",
    "(a, b): CheckResult = 1 when a > b, else 0",
    "(a, b): CheckResult = 1 when a < b, else 0",
    "(a, b): CheckResult = 1 when a differs from b, else 0",
    "(block, a, b): opens an `if` block run when a = b; written by `if a == b`",
    "(block, a, b): opens an `if` block run when a > b; written by `if a > b`",
    "(block, a, b): opens an `if` block run when a >= b; written by `if a >= b`",
    "(block, a, b): opens an `if` block run when a < b; written by `if a < b`",
    "(block, a, b): opens an `if` block run when a <= b; written by `if a <= b`",
    "(block, a, b): opens an `if` block run when a != b; written by `if a != b`",
    "starts the part of an `if` block run when its condition is false",
    "closes an `if` block",
    "(block, a, b): `while` loop repeated while a = b; written by `while a == b`",
    "(block, a, b): `while` loop repeated while a > b",
    "(block, a, b): `while` loop repeated while a >= b",
    "(block, a, b): `while` loop repeated while a < b",
    "(block, a, b): `while` loop repeated while a <= b",
    "(block, a, b): `while` loop repeated while a != b",
    "closes a `while` loop: goes back to its condition",
    "(block, value): jumps to the `case` for value, else to `default`; written by `switch value`",
    "leaves the innermost `switch` (closing any `if` or `while` opened inside it)",
    "closes a `switch` block",
    "(out, max): out = a random number from 0 to max - 1; max 0 leaves out unchanged",
    "(out, angle): out = sine of angle, 512 steps per turn, amplitude 512; a negative angle counts "
    "as positive",
    "(out, angle): out = cosine of angle, 512 steps per turn, amplitude 512; a negative angle "
    "counts as positive",
    "(out, angle): out = sine of angle, 256 steps per turn, amplitude 256; a negative angle counts "
    "as positive",
    "(out, angle): out = cosine of angle, 256 steps per turn, amplitude 256; a negative angle "
    "counts as positive",
    "(out, angle, shift, add, sub): out = (Sin of angle >> shift) + add - sub",
    "(out, angle, shift, add, sub): out = (Cos of angle >> shift) + add - sub",
    "(out, x, y): does nothing (out is left unchanged)",
    "(out, a, b, t): out = (a * t + b * (256 - t)) >> 8",
    "(outX, outY, xA, xB, yA, yB, t): outX = (xA * t >> 8) + (xB * (256 - t) >> 8), outY likewise",
    "(\"file\"): loads a sprite sheet from Data/Sprites/ for the running object's type",
    "(\"file\"): unloads the sprite sheet of that name",
    "(frame): draws the type's frame at the running object's position",
    "(frame, x, y): draws frame at the 16.16 world position x, y",
    "(frame, x, y): draws frame at screen pixel x, y",
    "(frame): does nothing",
    "(firstFrame, x, y, value, digits, spacing, allDigits): draws up to digits decimal digits of "
    "value leftward from screen x, y (the last digit), spacing pixels apart, frame firstFrame + d "
    "for digit d; allDigits 0 leaves leading zeros blank",
    "(firstFrame, x, y, word, bigFirstLetter, spaceWidth, spacing): draws word 1 (before the first "
    "-) or word 2 (after the last -) of the act title at screen x, y, one frame per letter from "
    "firstFrame",
    "(menu, x, y): draws text menu 0 or 1 at screen x, y with the type's sprite sheet as the font",
    "(originX, originY, width, height, sheetX, sheetY): defines the type's next sprite frame; only "
    "in subObjectStartup",
    "(...): does nothing",
    "(\"path\", start, end): loads palette entries start to end - 1 from the palette file at path "
    "(a full path such as Data/Palettes/...)",
    "(start, end, right): rotates palette entries start to end by one, to the right when right is "
    "non-zero",
    "(r, g, b, alpha, start, end): shows palette entries start to end faded toward r, g, b for "
    "this frame",
    "(...): does nothing",
    "(alpha, type, count, start): builds the blend table used by INK_BLEND",
    "(alpha, tint, type, count, start, table): fills tint table 0 to 3 (INK_TINT uses table 0)",
    "(colour): fills the whole screen with palette index colour",
    "(frame, fx, x, y): draws frame at the 16.16 world position x, y with effect fx (FX_SCALE, "
    "FX_ROTATE, FX_INK, FX_TINT) from the object's Scale, Rotation, InkEffect and Direction",
    "(frame, fx, x, y): as DrawSpriteFX at screen pixel x, y",
    "(x, y): draws the first player's life icon at screen x, y",
    "(menu, rows, selections, align): empties and sets up text menu 0 or 1",
    "(menu, \"text\", highlight): adds a row to text menu 0 or 1",
    "(menu, \"text\", row, highlight): replaces a row of text menu 0 or 1",
    "loads the stage at Stage.ListPos of Stage.ActiveList at the start of the next frame",
    "(x, y, width, height, table): recolours a screen rectangle through tint table 0 to 3",
    "(slot, type, property, x, y): makes entity slot a fresh object (x, y in 16.16)",
    "(kind, left, top, right, bottom): tests the current player against a box around the object "
    "(C_TOUCH, C_BOX, C_PLATFORM); sets CheckResult",
    "(type, property, x, y): makes a temporary object at the next free slot from TempObjectPos (x, "
    "y in 16.16); TempObjectPos is left on it",
    "the built-in ground movement of the current player",
    "the built-in air movement of the current player",
    "the built-in rolling movement of the current player",
    "the built-in airborne gravity of the current player; releasing the jump button early cuts the "
    "jump",
    "sets the current player's X and Y velocity from its ground speed and angle",
    "the built-in jump of the current player",
    "(\"file\", track, loop): sets music track slot to a file from Data/Music/; starts nothing",
    "(track): starts music track slot",
    "stops the music",
    "(sfx, loop): plays sound effect sfx, looping when loop is non-zero",
    "(sfx): stops sound effect sfx",
    "(sfx, loop, pan): restarts sound effect sfx with a loop flag (-1 keeps it) and pan",
    "(side, xOffset, yOffset, plane): with side 0, moves the object up onto the floor at the point "
    "(xOffset, yOffset) from its position on collision plane 0 or 1; CheckResult 1 when it did; "
    "other sides do nothing",
    "(side, xOffset, yOffset, plane): with side 0, snaps the object to the floor near the point "
    "(xOffset, yOffset) from its position; CheckResult 1 when it did; other sides do nothing",
    "(\"file\"): opens a video file; its frames go to the type's sprite sheet",
    "shows the video's next frame",
    "(sfx, loop): plays the stage's own sound effect sfx",
    "(sfx): stops the stage's own sound effect sfx",
};

// Help for a run of neighbouring variable ids, both ends included. The strings are printed with
// %s, so a range without a remark has an empty Notes, not a null one.
struct VariableHelp {
    // Equal values stand for a single id; {14, 21} covers eight.
    int32_t First, Last; // id range
    const char* Storage; // byte, flag, signed byte, int, 16.16, read-only
    const char* Notes;
};

// Storage and notes by id range, in id order, covering every VariableTable entry.
const VariableHelp VariableHelpTable[] = {
    {0, 0, "byte", "the object's type; 0 empties the entity"},
    {1, 1, "byte", "the object's property value from the act layout"},
    {2, 3, "16.16", "position in the stage, 65536 per pixel"},
    {4, 5, "int",
     "whole pixels of XPos / YPos; a write, also the write-back of a read, clears the fraction"},
    {6, 6, "byte", ""},
    {7, 7, "int", "angle for FX_ROTATE, 512 per turn"},
    {8, 8, "int", "size for FX_SCALE, 512 is normal size"},
    {9, 9, "byte", "0: runs only inside the activity window; other values: always runs"},
    {10, 10, "byte", "draw list 0 to 6 (3 by default); 7 or more is not drawn"},
    {11, 11, "byte", "FLIP_NONE, FLIP_X, FLIP_Y, FLIP_XY"},
    {12, 12, "byte", "INK_NONE, INK_BLEND, INK_TINT"},
    {13, 13, "byte", ""},
    {14, 21, "int", "free values of the object"},
    {22, 29, "int", "shared by every script; keep their values between subs, objects and frames"},
    {30, 30, "int", "result of the Check functions and the collision functions"},
    {31, 32, "int", "also index registers: Object[ArrayPos0]"},
    {33, 40, "flag", "button held"},
    {41, 48, "flag", "button pressed this frame"},
    {49, 50, "byte", "selected row of text menu 0 / 1"},
    {51, 51, "int", "stage list LoadStage uses (PRESENTATION_STAGE ... SPECIAL_STAGE)"},
    {52, 52, "int", "position in that stage list"},
    {53, 54, "int",
     "camera position; a write, also the write-back of a read, moves the scroll window with it"},
    {55, 55, "int",
     "global value [n]; a global variable's name compiles to Global[n]; outside 0 to 255 reads 0"},
    {56, 56, "flag", "stage timer running"},
    {57, 59, "int", "stage timer (hundredths, seconds, minutes)"},
    {60, 60, "int", "act number of the current stage"},
    {61, 61, "read-only", "the selected entity number"},
    {62, 63, "byte", ""},
    {64, 64, "signed byte", "reads -128 to 127 (-1 stays -1)"},
    {65, 66, "byte", ""},
    {67, 68, "16.16", "player position in the stage"},
    {69, 73, "int", ""},
    {74, 74, "byte", "1 while airborne"},
    {75, 76, "int", ""},
    {77, 93, "byte", ""},
    {94, 94, "int", ""},
    {95, 95, "byte", ""},
    {96, 104, "int", "movement constants used by the Default functions"},
    {105, 105, "read-only", "the current player's number"},
    {106, 109, "read-only", "hitbox edge of the player's current animation frame"},
    {110, 110, "byte", "index [0] to [2]; other indexes read 0 and ignore writes"},
    {111, 111, "flag", "pausing allowed"},
    {112, 112, "read-only", "number of stages in the active stage list"},
    {113, 113, "int", ""},
    {114, 116, "byte", ""},
    {117, 118, "int", "camera follows player 0 / how it follows"},
    {119, 119, "int", "a write clamps to 0 to 100"},
    {120, 120, "read-only", "the music track slot last started"},
    {121, 121, "byte", ""},
    {122, 125, "int", "target camera limits"},
    {126, 129, "int", "current camera limits; writing a new value sets the target limit too"},
    {130, 130, "read-only", "1 when the object is outside the activity window"},
};

// Linear search for the range that holds the id: 18 lies in 14 to 21 and gets that entry's "int"
// and notes. The first match wins, so ranges must not overlap. Null when no range covers the id.
const VariableHelp* FindVariableHelp(int32_t id) {
    for (const VariableHelp& help : VariableHelpTable)
        if (id >= help.First && id <= help.Last) return &help;
    return nullptr;
}

// Prints the function, variable and alias tables from the engine's own
// vocabulary, as Markdown tables or as plain tab-separated lines.
int PrintVocabulary(bool markdown) {
    using namespace script;
    // puts adds its own line end, so the "\n" in a heading leaves the blank line between it and
    // the table.
    if (markdown) {
        puts("### Functions\n");
        puts("| Opcode | Name | Operands | What it does |");
        puts("|---|---|---|---|");
    }
    // The opcode indexes FunctionTable and FunctionHelp alike, so a function added or moved in one
    // needs the same change in the other. A missing help string would leave a null pointer at the
    // end of the array. The help must hold no '|', which would split a Markdown cell, and no tab,
    // which would split a plain line.
    for (int op = 0; op < FUNCTION_COUNT; ++op) {
        const ScriptFunction& f = FunctionTable[op];
        if (markdown)
            printf("| %d | `%s` | %d | %s |\n", op, f.Name, f.ParameterCount, FunctionHelp[op]);
        else
            printf("function\t%d\t%s\t%d\t%s\n", op, f.Name, f.ParameterCount, FunctionHelp[op]);
    }
    if (markdown) {
        // The leading "\n" puts a blank line after the function rows, without which Markdown would
        // take the heading for another row of that table.
        puts("\n### Variables\n");
        puts("| Id | Name | Storage | Notes |");
        puts("|---|---|---|---|");
    }
    for (int id = 0; id < VARIABLE_COUNT; ++id) {
        const VariableHelp* help = FindVariableHelp(id);
        // An id outside the help ranges is still listed, as an "int" without notes, so a new
        // engine variable shows up even before it has help text.
        const char* storage = help ? help->Storage : "int";
        const char* notes = help ? help->Notes : "";
        if (markdown)
            printf("| %d | `%s` | %s | %s |\n", id, VariableTable[id], storage, notes);
        else
            printf("variable\t%d\t%s\t%s\t%s\n", id, VariableTable[id], storage, notes);
    }
    if (markdown) {
        puts("\n### Aliases\n");
        puts("| Name | Value |");
        puts("|---|---|");
    }
    // Name and value are both printed as text, just as the alias table stores them.
    for (int i = 0; i < BUILTIN_ALIAS_COUNT; ++i) {
        if (markdown)
            printf("| `%s` | `%s` |\n", AliasTable[i].Name, AliasTable[i].Value);
        else
            printf("alias\t%s\t%s\n", AliasTable[i].Name, AliasTable[i].Value);
    }
    return 0;
}

// Compiles one file and prints the resulting tables. The status is 0 once the file could be read,
// whatever the compiler made of its lines; `check` is the action that turns ignored lines into a
// failing status.
int Compile(const char* path) {
    std::vector<char> bytes;
    if (!ReadWholeFile(path, &bytes))
        return Fail("script", (std::string("cannot read ") + path).c_str());
    using namespace script;
    // One pass fills object type 2 and player 0 alike: compiled into slot 0,
    // object subs land in type 0 (same words, same offsets) and player subs in
    // player 0; type 0's entry points are then reported as type 2's.
    ResetScripts();
    // Slot 0 is the last argument; the names and entry points it fills are read back below, so the
    // printing has to follow this call.
    CompileScriptText(path, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
    // Copies the entry points alone. The code and jump words stay in the shared arrays, and the
    // copied offsets point to the same words.
    ObjectTypeScripts[2] = ObjectTypeScripts[0];
    // The position after compiling is also the number of words written, so it serves as the
    // printed count and as the length passed to PrintWords.
    printf("code %d\n", ScriptCodePosition);
    PrintWords(ScriptCode, ScriptCodePosition);
    printf("jump %d\n", JumpTargetPosition);
    PrintWords(JumpTargets, JumpTargetPosition);
    const ObjectTypeScript& type = ObjectTypeScripts[2];
    PrintEntry("ObjectMain", type.MainCode, type.MainJump);
    PrintEntry("ObjectPlayerInteraction", type.PlayerInteractionCode, type.PlayerInteractionJump);
    PrintEntry("ObjectDraw", type.DrawCode, type.DrawJump);
    PrintEntry("ObjectStartup", type.StartupCode, type.StartupJump);
    const PlayerScript& player = PlayerScripts[0];
    PrintEntry("PlayerMain", player.MainCode, player.MainJump);
    // The name holds a blank, so such a line has four fields: state 3 at code offset 120 and jump
    // offset 8 prints "PlayerState 3 120 8". States the file did not set are skipped by
    // PrintEntry, so numbers can be missing in between.
    for (int k = 0; k < PLAYER_STATE_COUNT; ++k) {
        char name[32];
        snprintf(name, sizeof(name), "PlayerState %d", k);
        PrintEntry(name, player.StateCode[k], player.StateJump[k]);
    }
    return 0;
}

// Compiles the files one after another and reports through PrintProblem. Plain problems appear as
// they are found; JSON is gathered and printed at the end, so a file that cannot be read stops the
// run before any array is written.
int Check(const std::vector<const char*>& files, bool json) {
    int problems = 0;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const char* path : files) {
        std::vector<char> bytes;
        if (!ReadWholeFile(path, &bytes))
            return Fail("script", (std::string("cannot read ") + path).c_str());
        CheckContext context = {path, 0, json ? &list : nullptr};
        // Each file starts from empty tables, so its result does not depend on the files named
        // before it.
        script::ResetScripts();
        // The handler must be in place before the compile, since problems are reported during it
        // and are not kept for later.
        script::SetScriptDiagnosticHandler(PrintProblem, &context);
        script::CompileScriptText(path, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
        // The context lives on this round's stack, so the handler is taken away before it goes out
        // of scope; otherwise the compiler would hold a dangling pointer.
        script::SetScriptDiagnosticHandler(nullptr, nullptr);
        problems += context.Problems;
    }
    // Text that is not UTF-8 is replaced, so the output always parses.
    if (json)
        puts(list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    // Any number of problems gives 1. The count itself is not returned, as an exit status is cut
    // to 8 bits on POSIX systems and 256 would then read as success.
    return problems > 0 ? 1 : 0;
}

} // namespace

// The arguments begin after the command name, so argv[0] is the action. Every argument is checked
// before a file is opened.
int CmdScript(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        fputs(ScriptUsage, stdout);
        return 0;
    }
    if (argc < 1)
        return Fail("script",
                    "expected: script compile FILE | script check FILE... | script vocab");
    std::string action = argv[0];
    if (action == "vocab") {
        bool markdown = false;
        // vocab has its own loop because it takes no files: anything but --markdown is refused,
        // and repeating it changes nothing.
        for (int i = 1; i < argc; ++i) {
            if (strcmp(argv[i], "--markdown") != 0)
                return Fail("script",
                            (std::string("unknown option '") + argv[i] + "' for vocab").c_str());
            markdown = true;
        }
        return PrintVocabulary(markdown);
    }
    if (action == "grammar") {
        if (argc != 1) return Fail("script", "grammar takes no arguments");
        // fputs adds no line end, so the grammar text goes out exactly as built.
        fputs(ScriptGrammar().c_str(), stdout);
        return 0;
    }
    if (action != "compile" && action != "check")
        return Fail("script",
                    ("unknown action '" + action + "' (compile, check, vocab or grammar)").c_str());
    // The pointers refer to argv, which outlives the whole command, so no copies are needed.
    std::vector<const char*> files;
    const char* config = nullptr;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        // When --config is given more than once, the last one counts. The ++i steps over the file
        // name so that it is not taken for a script file.
        if (!strcmp(argv[i], "--config")) {
            if (i + 1 >= argc) return Fail("script", "--config needs a file");
            config = argv[++i];
        } else if (!strcmp(argv[i], "--format") && action == "check") {
            // --format is matched for check alone; with compile it falls through to the unknown
            // option message. Both strcmp results are non-zero when the word is neither json nor
            // text. Naming text gives the default form, and a later --format overrides an earlier
            // one.
            if (i + 1 >= argc || (strcmp(argv[i + 1], "json") && strcmp(argv[i + 1], "text")))
                return Fail("script", "--format takes json or text");
            json = !strcmp(argv[++i], "json");
        } else if (argv[i][0] == '-' && argv[i][1]) {
            return Fail("script", (std::string("unknown option '") + argv[i] + "'").c_str());
        } else {
            // A lone "-" ends up here too, since the option test needs a second character; it is
            // then opened as a file of that name.
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) return Fail("script", ("expected: script " + action + " FILE").c_str());
    if (action == "compile" && files.size() != 1)
        return Fail("script", "compile takes exactly one FILE");
    // Without --config the compiler is given no global variable names. The reset also has to come
    // before LoadGlobalNames, which raises the count only on success.
    stage::GlobalValues.Count = 0;
    if (config) {
        std::string error;
        if (!LoadGlobalNames(config, &error)) return Fail("script", error.c_str());
    }
    // The file count was checked above, so files[0] exists, and for compile it is the only one.
    return action == "compile" ? Compile(files[0]) : Check(files, json);
}

} // namespace koral::tool
