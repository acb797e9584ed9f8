// koral-tool script: compiles a script file and prints its bytecode, jump
// targets and entry points, or checks script files and lists every line the
// compiler ignores or cannot encode.
#include "commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/text.h"
#include "script/compiler.h"
#include "stage/game_config.h"

namespace koral::tool {

namespace {

const char* const ScriptUsage =
    "usage: koral-tool script compile FILE [--config GameConfig.bin]\n"
    "       koral-tool script check FILE... [--config GameConfig.bin]\n"
    "  compile: compiles FILE into object type 2 and player 0 and prints\n"
    "    code <n>, the n code words; jump <m>, the m jump-target words; then one\n"
    "    '<entry> <code offset> <jump offset>' line per sub the file set\n"
    "  check: prints 'file:line: message' for every line the compiler ignores\n"
    "    or cannot encode; exit status 1 when there is any\n"
    "  --config: take the global variable names from this game configuration\n";

bool ReadWholeFile(const char* path, std::vector<char>* bytes) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + n);
    bool ok = !ferror(f);
    fclose(f);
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
    size_t at = 0;
    auto byte = [&](uint8_t* value) {
        if (at >= bytes.size()) return false;
        *value = static_cast<uint8_t>(bytes[at++]);
        return true;
    };
    auto text = [&](char* dest, size_t destSize) {
        uint8_t length;
        if (!byte(&length) || at + length > bytes.size()) return false;
        if (dest) engine::CopyTextN(dest, destSize, &bytes[at], length);
        at += length;
        return true;
    };
    *error = std::string(path) + " is not a game configuration (it ends early)";
    for (int i = 0; i < 3; ++i)
        if (!text(nullptr, 0)) return false;
    uint8_t scripts;
    if (!byte(&scripts)) return false;
    for (int i = 0; i < scripts; ++i)
        if (!text(nullptr, 0)) return false;
    uint8_t count;
    if (!byte(&count)) return false;
    for (int i = 0; i < count; ++i) {
        if (!text(stage::GlobalValues.Names[i], stage::GLOBALVAR_NAME_SIZE)) return false;
        if (at + 4 > bytes.size()) return false;
        at += 4;
    }
    stage::GlobalValues.Count = count;
    return true;
}

struct CheckContext {
    const char* File;
    int Problems;
};

void PrintProblem(void* context, int32_t line, const char* message) {
    CheckContext* check = static_cast<CheckContext*>(context);
    printf("%s:%d: %s\n", check->File, line, message);
    ++check->Problems;
}

void PrintWords(const int32_t* words, int32_t count) {
    std::string line;
    char number[16];
    for (int32_t i = 0; i < count; ++i) {
        snprintf(number, sizeof(number), i ? " %d" : "%d", words[i]);
        line += number;
    }
    puts(line.c_str());
}

void PrintEntry(const char* name, int32_t code, int32_t jump) {
    if (code != script::UNSET_CODE_OFFSET) printf("%s %d %d\n", name, code, jump);
}

int Compile(const char* path) {
    std::vector<char> bytes;
    if (!ReadWholeFile(path, &bytes))
        return Fail("script", (std::string("cannot read ") + path).c_str());
    using namespace script;
    // One pass fills object type 2 and player 0 alike: compiled into slot 0,
    // object subs land in type 0 (same words, same offsets) and player subs in
    // player 0; type 0's entry points are then reported as type 2's.
    ResetScripts();
    CompileScriptText(path, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
    ObjectTypeScripts[2] = ObjectTypeScripts[0];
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
    for (int k = 0; k < PLAYER_STATE_COUNT; ++k) {
        char name[32];
        snprintf(name, sizeof(name), "PlayerState %d", k);
        PrintEntry(name, player.StateCode[k], player.StateJump[k]);
    }
    return 0;
}

int Check(const std::vector<const char*>& files) {
    int problems = 0;
    for (const char* path : files) {
        std::vector<char> bytes;
        if (!ReadWholeFile(path, &bytes))
            return Fail("script", (std::string("cannot read ") + path).c_str());
        CheckContext context = {path, 0};
        script::ResetScripts();
        script::SetScriptDiagnosticHandler(PrintProblem, &context);
        script::CompileScriptText(path, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
        script::SetScriptDiagnosticHandler(nullptr, nullptr);
        problems += context.Problems;
    }
    return problems > 0 ? 1 : 0;
}

} // namespace

int CmdScript(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        fputs(ScriptUsage, stdout);
        return 0;
    }
    if (argc < 1) return Fail("script", "expected: script compile FILE | script check FILE...");
    std::string action = argv[0];
    if (action != "compile" && action != "check")
        return Fail("script", ("unknown action '" + action + "' (compile or check)").c_str());
    std::vector<const char*> files;
    const char* config = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--config")) {
            if (i + 1 >= argc) return Fail("script", "--config needs a file");
            config = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1]) {
            return Fail("script", (std::string("unknown option '") + argv[i] + "'").c_str());
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) return Fail("script", ("expected: script " + action + " FILE").c_str());
    if (action == "compile" && files.size() != 1)
        return Fail("script", "compile takes exactly one FILE");
    stage::GlobalValues.Count = 0;
    if (config) {
        std::string error;
        if (!LoadGlobalNames(config, &error)) return Fail("script", error.c_str());
    }
    return action == "compile" ? Compile(files[0]) : Check(files);
}

} // namespace koral::tool
