// Test helper: forges the demo game's sources into WORK/folder and packs them
// into WORK/pack/Data.bin, as scripts/build-game.sh does, through the test's
// own way of running koral-tool. WORK is an empty folder (a GameFolder of
// tests/common/game_folder.h). Returns whether both steps succeeded.
// Under CTest the game is forged once per run (the DemoGame.Forge fixture,
// whose folder KORAL_DEMO_GAME names) and each test gets its own copy of it.
// Quote() wraps a path in double quotes for the tools' command lines.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace koral::testing {

inline std::string Quote(const std::filesystem::path& p) {
    return "\"" + p.string() + "\"";
}

template <typename RunTool> bool ForgeAndPackDemo(const std::filesystem::path& work, RunTool tool) {
    if (const char* built = std::getenv("KORAL_DEMO_GAME")) {
        const std::filesystem::path from(built);
        if (!std::filesystem::exists(from / "pack" / "Data.bin")) return false;
        std::error_code ec;
        std::filesystem::copy(from, work, std::filesystem::copy_options::recursive, ec);
        return !ec;
    }
    std::filesystem::create_directories(work / "pack");
    return tool("forge " + Quote(std::filesystem::path(KORAL_SOURCE_DIR) / "demo") + " " +
                Quote(work / "folder")) == 0 &&
           tool("pack build " + Quote(work / "folder") + " " + Quote(work / "pack/Data.bin")) == 0;
}

} // namespace koral::testing
