// The launcher's scripts: scripts/build-game.sh rebuilds the game folders in
// place without touching what the engine wrote there, and scripts/deps.sh
// installs for playing only what building and running the game needs.
#include "common/demo_forge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using koral::testing::Quote;

namespace {

std::string ReadText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

ino_t Inode(const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs a command; its standard output in *out.
int RunShell(const std::string& command, std::string* out = nullptr) {
    std::string file = "launcher-" + std::to_string(getpid()) + ".out";
    int status = std::system((command + " > " + file + " 2>&1").c_str());
    if (out) *out = ReadText(file);
    std::remove(file.c_str());
    return status;
}

TEST(BuildGameScript, RebuildsInPlaceAndKeepsWhatTheEngineWrote) {
    const fs::path build = fs::absolute("build-game-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(build, ec);
    fs::create_directories(build);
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
    const std::string packBytes = ReadText(pack);
    const std::string configBytes = ReadText(config);

    // What a player's runs leave behind.
    const std::string settings = "[Dev]\nDevMenu=true\n[Window]\nWindowScale=3\n";
    WriteText(build / "demo/settings.ini", settings);
    WriteText(folder / "settings.ini", settings);
    WriteText(folder / "log.txt", "a line\n");
    WriteText(modIni, "Name=Night Meadow\nActive=true\n");

    // Unchanged content: nothing is replaced.
    const ino_t packInode = Inode(pack), configInode = Inode(config);
    ASSERT_EQ(RunShell(script), 0);
    EXPECT_EQ(Inode(pack), packInode);
    EXPECT_EQ(Inode(config), configInode);

    // Changed content: the data comes back as built, the player's files stay.
    WriteText(pack, "cut");
    fs::remove(config);
    ASSERT_EQ(RunShell(script), 0);
    EXPECT_EQ(ReadText(pack), packBytes);
    EXPECT_EQ(ReadText(config), configBytes);
    EXPECT_EQ(ReadText(build / "demo/settings.ini"), settings);
    EXPECT_EQ(ReadText(folder / "settings.ini"), settings);
    EXPECT_EQ(ReadText(folder / "log.txt"), "a line\n");
    EXPECT_EQ(ReadText(modIni), "Name=Night Meadow\nActive=true\n");
    EXPECT_FALSE(fs::exists(build / "demo-new"));

    // A missing mod.ini is shipped again.
    fs::remove(modIni);
    ASSERT_EQ(RunShell(script), 0);
    EXPECT_NE(ReadText(modIni).find("Active=false"), std::string::npos);
    fs::remove_all(build, ec);
}

TEST(DepsScript, PlayingInstallsOnlyWhatBuildingAndRunningNeeds) {
    const std::string deps = "bash " + Quote(fs::path(KORAL_SOURCE_DIR) / "scripts/deps.sh");
    std::string play, all;
    ASSERT_EQ(RunShell(deps + " --print", &play), 0);
    ASSERT_EQ(RunShell(deps + " --all --print", &all), 0);
    auto listed = [](const std::string& list, const std::string& name) {
        return ("\n" + list).find("\n" + name + "\n") != std::string::npos;
    };
    for (const char* needed : {"cmake", "libsdl2-dev", "libvorbis-dev", "libpng-dev"}) {
        EXPECT_TRUE(listed(play, needed)) << needed;
        EXPECT_TRUE(listed(all, needed)) << needed;
    }
    for (const char* testOnly : {"libgtest-dev", "libbenchmark-dev", "liblua5.4-dev", "xvfb",
                                 "clang", "libclang-rt-14-dev"}) {
        EXPECT_FALSE(listed(play, testOnly)) << testOnly;
        EXPECT_TRUE(listed(all, testOnly)) << testOnly;
    }
    EXPECT_NE(RunShell(deps + " --bogus"), 0);
}

} // namespace
