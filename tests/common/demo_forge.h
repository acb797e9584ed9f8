// Test helper: forges the demo game's sources into WORK/folder and packs them
// into WORK/pack/Data.bin, as scripts/build-game.sh does, through the test's
// own way of running koral-tool. Returns whether both steps succeeded.
#pragma once

#include <filesystem>
#include <string>

namespace koral::testing {

inline std::string QuotePath(const std::filesystem::path& p) {
    return "\"" + p.string() + "\"";
}

template <typename RunTool> bool ForgeAndPackDemo(const std::filesystem::path& work, RunTool tool) {
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    std::filesystem::create_directories(work / "pack");
    return tool("forge " + QuotePath(std::filesystem::path(KORAL_SOURCE_DIR) / "demo") + " " +
                QuotePath(work / "folder")) == 0 &&
           tool("pack build " + QuotePath(work / "folder") + " " +
                QuotePath(work / "pack/Data.bin")) == 0;
}

} // namespace koral::testing
