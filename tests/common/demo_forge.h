// Test helper: forges the demo game's sources into WORK/folder and packs them
// into WORK/pack/Data.bin, as scripts/build-game.sh does, through the test's
// own way of running koral-tool. Returns whether both steps succeeded.
// Quote() wraps a path in double quotes for the tools' command lines.
#pragma once

#include <filesystem>
#include <string>

namespace koral::testing {

inline std::string Quote(const std::filesystem::path& p) {
    return "\"" + p.string() + "\"";
}

template <typename RunTool> bool ForgeAndPackDemo(const std::filesystem::path& work, RunTool tool) {
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    std::filesystem::create_directories(work / "pack");
    return tool("forge " + Quote(std::filesystem::path(KORAL_SOURCE_DIR) / "demo") + " " +
                Quote(work / "folder")) == 0 &&
           tool("pack build " + Quote(work / "folder") + " " + Quote(work / "pack/Data.bin")) == 0;
}

} // namespace koral::testing
