// The launcher's scripts: scripts/build-game.sh rebuilds the game folders in
// place without touching what the engine wrote there, and scripts/deps.sh
// installs for playing only what building and running the game needs.
#include "common/demo_forge.h"
#include "common/game_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;
using koral::testing::Quote;

namespace {

using koral::testing::ReadFile;
using koral::testing::WriteFile;

// A failed stat gives 0, so a file that vanished can't match the inode recorded while it existed.
ino_t Inode(const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs a command; its standard output and error in *out.
int RunShell(const std::string& command, std::string* out = nullptr) {
    // The redirection is appended to the text, so it covers a single command such as those below;
    // in a list like "a; b" it would reach only b.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string printed;
    char chunk[4096];
    // Reads until end of file before pclose, so the child never blocks on a full pipe. Appending
    // by count keeps zero bytes and partial chunks intact.
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) printed.append(chunk, n);
    if (out) *out = printed;
    // This is a wait status, not the plain exit code: a script that exits 1 gives 256 on Linux.
    // Compare it only with 0.
    return pclose(pipe);
}

// Four runs of the script share one folder, each starting from what the last one left, so the
// order of the steps matters.
TEST(BuildGameScript, RebuildsInPlaceAndKeepsWhatTheEngineWrote) {
    const koral::testing::GameFolder scratch("build-game");
    const fs::path build = scratch.Path();
    fs::create_symlink(KORAL_TOOL_PATH, build / "koral-tool");
    const std::string script =
        "bash " + Quote(fs::path(KORAL_SOURCE_DIR) / "scripts/build-game.sh") + " " + Quote(build);
    ASSERT_EQ(RunShell(script), 0);
    const fs::path pack = build / "demo/Data.bin";
    const fs::path folder = build / "demo-folder";
    const fs::path config = folder / "Data/Game/GameConfig.bin";
    const fs::path modIni = folder / "mods/NightMeadow/mod.ini";
    ASSERT_TRUE(fs::exists(pack));
    ASSERT_TRUE(fs::exists(config));
    ASSERT_TRUE(fs::exists(modIni));
    const std::string packBytes = ReadFile(pack);
    const std::string configBytes = ReadFile(config);

    // What a player's runs leave behind.
    const std::string settings = "[Dev]\nDevMenu=true\n[Window]\nWindowScale=3\n";
    WriteFile(build / "demo/settings.ini", settings);
    WriteFile(folder / "settings.ini", settings);
    WriteFile(folder / "log.txt", "a line\n");
    // Active=true differs from the shipped Active=false, which lets the later checks tell the
    // player's copy from a fresh one.
    WriteFile(modIni, "Name=Night Meadow\nActive=true\n");

    // Unchanged content: nothing is replaced.
    const ino_t packInode = Inode(pack), configInode = Inode(config);
    ASSERT_EQ(RunShell(script), 0);
    EXPECT_EQ(Inode(pack), packInode);
    EXPECT_EQ(Inode(config), configInode);

    // Changed content: the data comes back as built, the player's files stay.
    WriteFile(pack, "cut");
    // Two kinds of damage: the pack exists with wrong content, the config is gone altogether.
    fs::remove(config);
    ASSERT_EQ(RunShell(script), 0);
    EXPECT_EQ(ReadFile(pack), packBytes);
    EXPECT_EQ(ReadFile(config), configBytes);
    EXPECT_EQ(ReadFile(build / "demo/settings.ini"), settings);
    EXPECT_EQ(ReadFile(folder / "settings.ini"), settings);
    EXPECT_EQ(ReadFile(folder / "log.txt"), "a line\n");
    EXPECT_EQ(ReadFile(modIni), "Name=Night Meadow\nActive=true\n");
    EXPECT_FALSE(fs::exists(build / "demo-new"));

    // A missing mod.ini is shipped again.
    fs::remove(modIni);
    ASSERT_EQ(RunShell(script), 0);
    EXPECT_NE(ReadFile(modIni).find("Active=false"), std::string::npos);
}

TEST(DepsScript, PlayingInstallsOnlyWhatBuildingAndRunningNeeds) {
    const std::string deps = "bash " + Quote(fs::path(KORAL_SOURCE_DIR) / "scripts/deps.sh");
    std::string play, all;
    ASSERT_EQ(RunShell(deps + " --print", &play), 0);
    ASSERT_EQ(RunShell(deps + " --all --print", &all), 0);
    // Matches whole lines only: "clang" is not found in "libclang-rt-14-dev". The added leading
    // newline lets the first line match; the last one needs its own trailing newline.
    auto listed = [](const std::string& list, const std::string& name) {
        return ("\n" + list).find("\n" + name + "\n") != std::string::npos;
    };
    for (const char* needed : {"cmake", "libsdl2-dev", "libvorbis-dev", "libpng-dev"}) {
        EXPECT_TRUE(listed(play, needed)) << needed;
        EXPECT_TRUE(listed(all, needed)) << needed;
    }
    for (const char* testOnly : {"libgtest-dev", "libbenchmark-dev", "liblua5.4-dev", "xvfb",
                                 "clang", "libclang-rt-14-dev"}) {
        // Checked in both lists, so a misspelt or dropped package name fails under --all instead
        // of passing here unnoticed.
        EXPECT_FALSE(listed(play, testOnly)) << testOnly;
        EXPECT_TRUE(listed(all, testOnly)) << testOnly;
    }
    EXPECT_NE(RunShell(deps + " --bogus"), 0);
}

} // namespace
