// koral-tool bench from the outside: every field on a small game with one
// stage, and one error line with exit 1 for bad arguments.
#include "common/game_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A game configuration whose list 0 holds one stage with no files at all.
std::string OneStageConfig() {
    std::string b;
    for (const char* text : {"Bench Test", "", ""}) {
        b.push_back(static_cast<char>(strlen(text)));
        b += text;
    }
    b.append(4, '\0'); // scripts, variables, sound effects, players
    b += '\1';
    for (const char* text : {"Empty", "1", "STAGE"}) {
        b.push_back(static_cast<char>(strlen(text)));
        b += text;
    }
    b += '\0';
    b.append(3, '\0'); // lists 1 to 3 are empty
    return b;
}

class BenchTool : public ::testing::Test {
protected:
    void SetUp() override { Folder.Write("game/Data/Game/GameConfig.bin", OneStageConfig()); }
    int Bench(const std::string& args) {
        std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") +
                          KORAL_TOOL_PATH + " bench " + args + " >" + (Dir / "out.txt").string() +
                          " 2>" + (Dir / "err.txt").string();
        int status = std::system(cmd.c_str());
        Out = Folder.Read("out.txt");
        Err = Folder.Read("err.txt");
        return WEXITSTATUS(status);
    }

    koral::testing::GameFolder Folder{"bench"};
    const fs::path Dir = Folder.Path();
    std::string Out, Err;
};

TEST_F(BenchTool, TimesTheStageLoadStartUpAndEveryPhase) {
    const std::string game = (Dir / "game").string();
    ASSERT_EQ(Bench(game + " --list 0 --pos 0 --frames 5"), 0) << Err;
    EXPECT_NE(Out.find("stage list 0 pos 0\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find("frames 5\n"), std::string::npos) << Out;
    double startUp = -1, startUpCpu = -1;
    const size_t startAt = Out.find("start-up-ms ");
    ASSERT_NE(startAt, std::string::npos) << Out;
    EXPECT_EQ(sscanf(Out.c_str() + startAt, "start-up-ms %lf cpu %lf", &startUp, &startUpCpu), 2)
        << Out;
    EXPECT_TRUE(startUp > 0 && startUpCpu >= 0) << Out;
    EXPECT_NE(Out.find("engine-init-ms "), std::string::npos) << Out;
    // One load, not counted among the timed frames.
    EXPECT_NE(Out.find("stage-load-ms "), std::string::npos) << Out;
    EXPECT_NE(Out.find(" loads 1\n"), std::string::npos) << Out;
    // Each row: its name, three wall times and two processor times; the hand-over
    // comes after the frame body, which does not contain it.
    size_t last = 0;
    for (const char* row : {"objects", "layers", "object-drawing", "presentation", "audio-mixing",
                            "other", "frame-body", "hand-over"}) {
        const size_t at = Out.find(std::string("\n") + row + " ");
        ASSERT_NE(at, std::string::npos) << row << "\n" << Out;
        EXPECT_GT(at, last) << row << " out of order\n" << Out;
        last = at;
        double median = -1, p95 = -1, max = -1, cpuMedian = -1, cpuP95 = -1;
        EXPECT_EQ(sscanf(Out.c_str() + at + 1 + strlen(row), "%lf %lf %lf %lf %lf", &median, &p95,
                         &max, &cpuMedian, &cpuP95),
                  5)
            << row;
        EXPECT_TRUE(median >= 0 && median <= p95 && p95 <= max) << row << "\n" << Out;
        EXPECT_TRUE(cpuMedian >= 0 && cpuMedian <= cpuP95) << row << "\n" << Out;
    }
}

// A data pack too large to read stops start-up with that reason, not with a
// missing game configuration (the pack is sparse: nothing near 2 GB is written).
TEST_F(BenchTool, APackOverTwoGigabytesIsNamed) {
    const fs::path pack = Dir / "game" / "Data.bin";
    Folder.Write(pack, "");
    fs::resize_file(pack, (uintmax_t(1) << 31) + 1);
    EXPECT_EQ(Bench((Dir / "game").string()), 1);
    EXPECT_NE(Err.find("koral-tool bench: start-up failed: the data pack 'Data.bin' is damaged: "
                       "it is over 2 GB (2147483649 bytes)"),
              std::string::npos)
        << Err;
}

TEST_F(BenchTool, BadArgumentsGiveOneErrorLine) {
    const std::string game = (Dir / "game").string();
    const struct {
        std::string Args;
        const char* Message;
    } cases[] = {
        {"", "missing GAME_DIR"},
        {game + " --frames 0", "--frames needs"},
        {game + " --frames x", "--frames needs"},
        {game + " --list 0", "--list and --pos go together"},
        {game + " --list 4 --pos 0", "--list needs"},
        {game + " --list 0 --pos 1", "stage list 0 has 1 stages"},
        {game + " --bogus", "unknown option --bogus"},
        {game + " extra", "unexpected argument extra"},
        {(Dir / "nothing").string(), "no game folder"},
        {Dir.string(), "start-up failed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bench(c.Args), 1) << c.Args;
        EXPECT_EQ(Err.rfind("koral-tool bench: ", 0), 0u) << c.Args << ": " << Err;
        EXPECT_NE(Err.find(c.Message), std::string::npos) << c.Args << ": " << Err;
        EXPECT_EQ(Err.find('\n'), Err.size() - 1) << c.Args << ": " << Err;
    }
    ASSERT_EQ(Bench("--help"), 0);
    EXPECT_NE(Out.find("usage: koral-tool bench GAME_DIR"), std::string::npos) << Out;
}

} // namespace
