// koral-tool mods: lists the mods of a game folder as the engine finds them.
#include "commands.h"

#include "data/mods.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace koral::tool {

namespace {

// Prints the engine's mod list as tab-separated lines that a script can split. The scan is the
// engine's own: CmdMods enters the game folder, calls file::ScanMods and then reads file::ModList
// up to file::ModCount.
const char* const ModsUsage =
    "usage: koral-tool mods GAME_DIR [--files]\n"
    "  one line per mod in the engine's order: "
    "<folder>\\t<name>\\t<author>\\t<version>\\t<active>\n"
    "  --files: after each mod, one line per redirected file: \\t<data path>\\t<mod file>\n";

} // namespace

int CmdMods(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        fputs(ModsUsage, stdout);
        return 0;
    }
    const char* gameDir = nullptr;
    bool files = false;
    for (int i = 0; i < argc; ++i) {
        // Options and folder may come in either order. A second folder name, or an unknown
        // argument starting with a dash, ends in the error branch.
        if (!strcmp(argv[i], "--files"))
            files = true;
        else if (!gameDir && argv[i][0] != '-')
            gameDir = argv[i];
        else
            return Fail("mods", (std::string("unexpected argument '") + argv[i] + "'").c_str());
    }
    if (!gameDir) return Fail("mods", "expected: mods GAME_DIR [--files]");
    std::error_code ec;
    // ScanMods takes no folder, so the process moves into the game folder before calling it. A
    // relative GAME_DIR is resolved against the old working folder here.
    std::filesystem::current_path(gameDir, ec);
    if (ec) return Fail("mods", (std::string("cannot enter ") + gameDir).c_str());

    file::ScanMods();
    for (int32_t m = 0; m < file::ModCount; ++m) {
        const file::ModEntry& mod = file::ModList[m];
        printf("%s\t%s\t%s\t%s\t%s\n", mod.FolderName, mod.Name, mod.Author, mod.Version,
               mod.Active ? "active" : "inactive");
        if (!files) continue;
        // Redirect lines begin with a tab, which sets them apart from the mod line they belong to.
        for (const auto& [key, path] : mod.Redirects)
            printf("\t%s\t%s\n", key.c_str(), path.c_str());
    }
    return 0;
}

} // namespace koral::tool
