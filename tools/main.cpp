// koral-tool: data packs, script compiler and checker, image decoder, the
// headless deterministic runner and the content builder.
#include "commands.h"

#include <cstdio>
#include <cstring>

namespace koral::tool {

// Looks at all the arguments, so the help flag counts wherever it stands.
bool WantsHelp(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) return true;
    return false;
}

// Returns the exit status, so a command can report and leave with a single 'return Fail(...)'.
int Fail(const char* command, const char* message) {
    fprintf(stderr, "koral-tool %s: %s\n", command, message);
    return 1;
}

} // namespace koral::tool

namespace {

struct Command {
    const char* Name;
    int (*Run)(int, char**);
    const char* Summary;
};

// Both the dispatch in main and the usage text read this table, so a new command needs just a row
// here.
const Command Commands[] = {
    {"pack", koral::tool::CmdPack, "build, list or extract a data pack"},
    {"run", koral::tool::CmdRun, "run a game headless and deterministic"},
    {"image", koral::tool::CmdImage, "decode a sprite sheet"},
    {"stage", koral::tool::CmdStage, "describe or render a stage"},
    {"script", koral::tool::CmdScript, "compile or check scripts"},
    {"mods", koral::tool::CmdMods, "list the mods of a game folder"},
    {"forge", koral::tool::CmdForge, "build a game's data from its sources"},
    {"bench", koral::tool::CmdBench, "time a stage's frames, its load and start-up"},
};

// The caller picks the stream: requested help goes to stdout, usage after a mistake to stderr.
void Usage(FILE* out) {
    fprintf(out, "usage: koral-tool <command> [arguments]   (koral-tool <command> --help)\n\n");
    for (const Command& c : Commands) fprintf(out, "  %-8s %s\n", c.Name, c.Summary);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage(stderr);
        return 1;
    }
    if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
        Usage(stdout);
        return 0;
    }
    for (const Command& c : Commands)
        if (!strcmp(argv[1], c.Name)) return c.Run(argc - 2, argv + 2);
    fprintf(stderr, "koral-tool: unknown command '%s'\n", argv[1]);
    Usage(stderr);
    return 1;
}
