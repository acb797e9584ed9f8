// koral-tool run from the outside: the command-line contract, determinism,
// stage selection, the writes at exit, PNG output and bad input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::string s;
    FILE* f = fopen(path.string().c_str(), "rb");
    if (!f) return s;
    int c;
    while ((c = fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
    fclose(f);
    return s;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    FILE* f = fopen(path.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// GameConfig.bin with stage lists of 2, 1, 0 and 0 entries (file order).
std::string GameConfig() {
    auto text = [](std::string* out, const std::string& s) {
        out->push_back(static_cast<char>(s.size()));
        *out += s;
    };
    std::string b;
    text(&b, "Runner Test");
    text(&b, "");
    text(&b, "");
    b.append(4, '\0'); // scripts, variables, sound effects, players
    const int counts[4] = {2, 1, 0, 0};
    for (int list = 0; list < 4; ++list) {
        b.push_back(static_cast<char>(counts[list]));
        for (int i = 0; i < counts[list]; ++i) {
            text(&b, "Missing");
            text(&b, "1");
            text(&b, "STAGE");
            b.push_back(0);
        }
    }
    return b;
}

class RunTool : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/koral-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        WriteFile(Dir / "folder/Data/Game/GameConfig.bin", GameConfig());
        std::string pack = std::string(KORAL_TOOL_PATH) + " pack build " +
                           (Dir / "folder").string() + " " + (Dir / "packed/Data.bin").string();
        fs::create_directories(Dir / "packed");
        ASSERT_EQ(std::system(pack.c_str()), 0);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }
    // Runs koral-tool run with the arguments; stdout and stderr into Out, Err.
    int Run(const std::string& args) {
        std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") +
                          KORAL_TOOL_PATH + " run " + args + " >" + (Dir / "out.txt").string() +
                          " 2>" + (Dir / "err.txt").string();
        int status = std::system(cmd.c_str());
        Out = ReadFile(Dir / "out.txt");
        Err = ReadFile(Dir / "err.txt");
        return WEXITSTATUS(status);
    }
    std::string Game(const char* name) const { return (Dir / name).string(); }

    fs::path Dir;
    std::string Out, Err;
};

TEST_F(RunTool, HashesEveryFrameAndRepeatsExactly) {
    ASSERT_EQ(Run(Game("folder") + " --frames 3 --hash"), 0) << Err;
    // FNV-1a 64 of 320 x 240 indices 240: the developer menu clears its frame
    // to index 240 and this game has no font to draw with.
    uint64_t h = 0xcbf29ce484222325ULL;
    for (int i = 0; i < 320 * 240; ++i) {
        h ^= 240;
        h *= 0x100000001b3ULL;
    }
    char expected[32];
    snprintf(expected, sizeof(expected), "%016llx", static_cast<unsigned long long>(h));
    std::string first = Out;
    EXPECT_EQ(first, "frame 1 " + std::string(expected) + "\nframe 2 " + expected + "\nframe 3 " +
                         expected + "\n");
    ASSERT_EQ(Run(Game("folder") + " --frames 3 --hash"), 0);
    EXPECT_EQ(Out, first);
}

TEST_F(RunTool, StartsInTheDeveloperMenuOrTheFirstStageOrTheChosenOne) {
    ASSERT_EQ(Run(Game("folder") + " --frames 1 --dump-state"), 0) << Err;
    EXPECT_NE(Out.find("state Mode 0\n"), std::string::npos) << Out;
    for (const char* name :
         {"Mode", "StageState", "Stage.ActiveList", "Stage.ListPos", "XScrollOffset",
          "YScrollOffset", "FadeActive", "WaterLine", "FramesPerPass", "StepMode"})
        EXPECT_NE(Out.find(std::string("state ") + name + " "), std::string::npos) << name;

    ASSERT_EQ(Run(Game("packed") + " --frames 0 --dump-state"), 0) << Err;
    EXPECT_NE(Out.find("state Mode 1\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find("state StageState 0\n"), std::string::npos) << Out;

    ASSERT_EQ(Run(Game("folder") + " --frames 0 --list 1 --pos 0 --dump-state"), 0) << Err;
    EXPECT_NE(Out.find("state Mode 1\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find("state Stage.ActiveList 1\n"), std::string::npos) << Out;

    // A position outside the list is refused.
    EXPECT_EQ(Run(Game("folder") + " --list 0 --pos 2"), 1);
    EXPECT_NE(Err.find("stage list 0 has 2 stages"), std::string::npos) << Err;
}

TEST_F(RunTool, WritesAtExitOnlyWithSave) {
    ASSERT_EQ(Run(Game("folder") + " --frames 1"), 0) << Err;
    // Created at start-up as the engine does, without the comments of the exit file.
    std::string first = ReadFile(Dir / "folder/settings.ini");
    EXPECT_NE(first.find("[Dev]"), std::string::npos);
    EXPECT_EQ(first.find("; Enable this flag"), std::string::npos);
    ASSERT_EQ(Run(Game("folder") + " --frames 1 --save"), 0) << Err;
    EXPECT_NE(ReadFile(Dir / "folder/settings.ini").find("; Enable this flag"), std::string::npos);
}

TEST_F(RunTool, PngEveryKFramesOrTheLast) {
    ASSERT_EQ(
        Run(Game("folder") + " --frames 5 --png " + (Dir / "shots").string() + " --png-every 2"), 0)
        << Err;
    EXPECT_TRUE(fs::exists(Dir / "shots/frame-2.png"));
    EXPECT_TRUE(fs::exists(Dir / "shots/frame-4.png"));
    EXPECT_FALSE(fs::exists(Dir / "shots/frame-5.png"));
    EXPECT_EQ(ReadFile(Dir / "shots/frame-2.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    ASSERT_EQ(Run(Game("folder") + " --frames 3 --png " + (Dir / "last").string()), 0) << Err;
    EXPECT_TRUE(fs::exists(Dir / "last/frame-3.png"));
    EXPECT_FALSE(fs::exists(Dir / "last/frame-1.png"));
}

TEST_F(RunTool, MovieRunsAndBadInputFailsWithOneLine) {
    WriteFile(Dir / "good.movie", "# a comment\n3 R\n\n2 -  # idle\n1 UDLRABCS\n");
    EXPECT_EQ(Run(Game("folder") + " --frames 8 --input " + (Dir / "good.movie").string()), 0)
        << Err;

    WriteFile(Dir / "letter.movie", "3 RX\n");
    WriteFile(Dir / "count.movie", "R\n");
    WriteFile(Dir / "zero.movie", "0 R\n");
    struct Case {
        std::string Args;
        const char* Message;
    } cases[] = {
        {"", "missing GAME_DIR"},
        {Game("folder") + " --bogus", "unknown option --bogus"},
        {Game("folder") + " --frames x", "--frames needs"},
        {Game("folder") + " --frames -1", "--frames needs"},
        {Game("folder") + " --list 1", "--list and --pos go together"},
        {Game("folder") + " --list 4 --pos 0", "--list needs"},
        {Game("folder") + " --png-every 2", "--png-every needs --png"},
        {Game("folder") + " --input", "--input needs"},
        {Game("folder") + " --input " + (Dir / "none.movie").string(), "cannot open movie"},
        {Game("folder") + " --input " + (Dir / "letter.movie").string(), "line 1: buttons"},
        {Game("folder") + " --input " + (Dir / "count.movie").string(), "line 1: expected"},
        {Game("folder") + " --input " + (Dir / "zero.movie").string(), "line 1: expected"},
        {Game("nowhere"), "no game folder"},
        {Dir.string(), "start-up failed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.Args), 1) << c.Args;
        EXPECT_NE(Err.find(c.Message), std::string::npos) << c.Args << ": " << Err;
        EXPECT_EQ(Err.find('\n'), Err.size() - 1) << c.Args << ": " << Err;
    }
}

TEST_F(RunTool, Help) {
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_NE(Out.find("usage: koral-tool run GAME_DIR"), std::string::npos);
}

} // namespace
