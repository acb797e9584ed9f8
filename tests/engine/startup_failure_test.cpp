// Start-ups that cannot run the game, seen as a person sees them: the engine
// (the real program, in a folder of its own) prints one line on standard
// error saying what is wrong and where, and ends with status 1; the settings
// file is still written.
#include "data/pack.h"
#include "engine_fixture.h"

#include <sys/wait.h>

namespace koral::engine::testing {
namespace {

class StartupFailure : public ScratchDir {
protected:
    // Runs the engine in the scratch folder with `env` before it; its exit
    // status, standard error in Err. A run that does not end is stopped.
    int Engine(const std::string& env = "SDL_VIDEODRIVER=dummy") {
        const std::filesystem::path engine =
            std::filesystem::path(KORAL_TOOL_PATH).parent_path() / "koral";
        EXPECT_TRUE(std::filesystem::exists(engine));
        const std::string command = "env " + env + " SDL_AUDIODRIVER=dummy timeout 60 \"" +
                                    engine.string() + "\" > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        Err = ReadFile("err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Lines of standard error that are the engine's own.
    int OwnLines() const {
        int n = 0;
        for (size_t at = Err.find("koral: "); at != std::string::npos;
             at = Err.find("koral: ", at + 1))
            ++n;
        return n;
    }
    // A whole pack holding a small game.
    std::string GoodPack() {
        const int counts[4] = {1, 0, 0, 0};
        std::string error;
        std::vector<file::PackSource> files;
        const std::string config = GameConfigBytes("Test", counts);
        files.push_back({"Data/Game/GameConfig.bin", {config.begin(), config.end()}});
        files.push_back({"Data/Stages/Folder0/Act1.bin", std::vector<uint8_t>(300, 7)});
        EXPECT_TRUE(file::WritePack(files, "whole.bin", &error)) << error;
        return ReadFile("whole.bin");
    }
    std::string Err;
};

TEST_F(StartupFailure, NoGameOrADamagedPackEndsWithOneLineAndStatus1) {
    EXPECT_EQ(Engine(), 1);
    EXPECT_NE(Err.find("koral: cannot start: no game in " + Folder.Path().string() +
                       ": neither the data pack 'Data.bin' nor Data/Game/GameConfig.bin"),
              std::string::npos)
        << Err;
    EXPECT_EQ(OwnLines(), 1) << Err;
    EXPECT_TRUE(std::filesystem::exists("settings.ini"));

    const std::string pack = GoodPack();
    struct Case {
        size_t Keep; // bytes of the pack kept
        const char* Message;
    } cases[] = {
        {4, "the data pack 'Data.bin' is damaged: truncated pack header at offset 0 (pack of 4 "
            "bytes)"},
        {100, "the data pack 'Data.bin' is damaged: "},
        {pack.size() / 2, "the data pack 'Data.bin' is damaged: "},
        {pack.size() - 1, "Act1.bin' (300 bytes) runs past its directory at offset "},
    };
    for (const Case& c : cases) {
        WriteFile("Data.bin", pack.substr(0, c.Keep));
        EXPECT_EQ(Engine(), 1) << c.Keep;
        EXPECT_NE(Err.find(c.Message), std::string::npos) << c.Keep << ": " << Err;
        EXPECT_NE(Err.find("offset"), std::string::npos) << c.Keep << ": " << Err;
        EXPECT_EQ(OwnLines(), 1) << Err;
    }

    // A whole pack without a game configuration.
    std::string error;
    ASSERT_TRUE(file::WritePack({{"Data/Other.bin", {1, 2, 3}}}, "Data.bin", &error)) << error;
    EXPECT_EQ(Engine(), 1);
    EXPECT_NE(Err.find("the data pack 'Data.bin' holds no game configuration"), std::string::npos)
        << Err;
}

TEST_F(StartupFailure, NoDisplayIsAFailureNotAnInvisibleWindow) {
    WriteFile("Data.bin", GoodPack());
    // Without a display, SDL would fall back to an off-screen window that
    // nobody sees, and the process would run until killed.
    EXPECT_EQ(Engine("-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER"), 1);
    EXPECT_NE(Err.find("koral: cannot start: the game's window could not be opened: no display"),
              std::string::npos)
        << Err;
    EXPECT_EQ(OwnLines(), 1) << Err;
}

} // namespace
} // namespace koral::engine::testing
