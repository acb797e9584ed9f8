// koral-tool run from the outside: the command-line contract, determinism,
// stage selection, the writes at exit, PNG output, bad input and the random
// input on the demo game.
#include <gtest/gtest.h>

#include "common/demo_forge.h"
#include "common/game_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using koral::testing::ReadFile;
using koral::testing::WriteFile;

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
        WriteFile(Dir / "folder/Data/Game/GameConfig.bin", GameConfig());
        std::string pack = std::string(KORAL_TOOL_PATH) + " pack build " +
                           (Dir / "folder").string() + " " + (Dir / "packed/Data.bin").string();
        fs::create_directories(Dir / "packed");
        ASSERT_EQ(std::system(pack.c_str()), 0);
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

    koral::testing::GameFolder Folder{"run"};
    const fs::path Dir = Folder.Path();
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

    // A save that fails is reported and fails the run; the old file stays.
    const std::string saved = ReadFile(Dir / "folder/settings.ini");
    WriteFile(Dir / "folder/settings.ini.tmp/blocked", "x");
    EXPECT_EQ(Run(Game("folder") + " --frames 1 --save"), 1);
    EXPECT_NE(Err.find("'settings.ini' was not written"), std::string::npos) << Err;
    EXPECT_NE(Err.find("could not be written (--save)"), std::string::npos) << Err;
    EXPECT_EQ(ReadFile(Dir / "folder/settings.ini"), saved);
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
    WriteFile(Dir / "key.movie", "3 R F3 F13\n");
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
        {Game("folder") + " --input " + (Dir / "key.movie").string(), "line 1: unknown key 'F13'"},
        {Game("folder") + " --random-keys", "--random-keys needs --random-input"},
        {Game("folder") + " --random-input -1", "--random-input needs a seed"},
        {Game("folder") + " --random-input 18446744073709551616", "--random-input needs a seed"},
        {Game("folder") + " --random-input 1 --input " + (Dir / "good.movie").string(),
         "do not go together"},
        {Game("folder") + " --report-memory 0", "--report-memory needs"},
        {Game("nowhere"), "no game folder"},
        {Dir.string(), "start-up failed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.Args), 1) << c.Args;
        EXPECT_NE(Err.find(c.Message), std::string::npos) << c.Args << ": " << Err;
        EXPECT_EQ(Err.find('\n'), Err.size() - 1) << c.Args << ": " << Err;
    }
}

// Developer keys named in a movie are pressed on the run's first frame and act
// as in a window: only with the DevMenu setting on.
TEST_F(RunTool, MoviesPressTheDeveloperKeys) {
    // Frame 2 F3 (list 0 pos 0 to pos 1); frame 5 F3 then F2 together (to list 1
    // pos 0 and back).
    WriteFile(Dir / "keys.movie", "1 -\n1 - F3\n2 -\n1 R F3 F2\n2 -\n");
    const std::string args =
        Game("folder") + " --frames 7 --report-stages --input " + (Dir / "keys.movie").string();
    ASSERT_EQ(Run(args), 0) << Err;
    EXPECT_EQ(Out, "");
    WriteFile(Dir / "folder/settings.ini", "[Dev]\nDevMenu=true\n");
    ASSERT_EQ(Run(args), 0) << Err;
    EXPECT_EQ(Out, "stage 2 list 0 pos 1 STAGE\nstage 5 list 0 pos 1 STAGE\n");
}

TEST_F(RunTool, Help) {
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_NE(Out.find("usage: koral-tool run GAME_DIR"), std::string::npos);
}

// koral-tool run --random-input on the demo game: a few thousand frames of
// pseudo-random buttons run clean (in the sanitizer build this is the short
// form of scripts/stress.sh), get past the title into the stages, and play
// the same game again for the same seed.

// One folder per test process: CTest runs the tests of this file in parallel.
const koral::testing::GameFolder Work("random-input");

using koral::testing::Quote;

class RandomInput : public ::testing::Test {
protected:
    // The demo's sources forged and packed once for all tests.
    static void SetUpTestSuite() { Built = koral::testing::ForgeAndPackDemo(Work.Path(), Tool); }
    void SetUp() override { ASSERT_TRUE(Built) << "the demo did not forge or pack"; }

    static int Tool(const std::string& args) {
        std::string command = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") +
                              KORAL_TOOL_PATH + " " + args + " >" + Quote(Work / "out.txt") +
                              " 2>" + Quote(Work / "err.txt");
        int status = std::system(command.c_str());
        Out = ReadFile(Work / "out.txt");
        Err = ReadFile(Work / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Lines of Out that start with `word` and a blank.
    static std::string Lines(const std::string& word) {
        std::istringstream in(Out);
        std::string line, kept;
        while (std::getline(in, line))
            if (line.compare(0, word.size() + 1, word + " ") == 0) kept += line + "\n";
        return kept;
    }

    static bool Built;
    static std::string Out, Err;
};

bool RandomInput::Built = false;
std::string RandomInput::Out, RandomInput::Err;

TEST_F(RandomInput, ThousandsOfFramesRunCleanThroughTheStages) {
    ASSERT_EQ(Tool("run " + Quote(Work / "pack") +
                   " --frames 3000 --random-input 1 --report-stages --report-memory 1000"),
              0)
        << Err;
    // Nothing on standard error: no sanitizer report, no leak.
    EXPECT_EQ(Err, "");
    std::string stages = Lines("stage");
    EXPECT_EQ(stages.compare(0, 27, "stage 1 list 0 pos 0 INTRO\n"), 0) << stages;
    EXPECT_NE(stages.find("TITLE\n"), std::string::npos) << stages;
    EXPECT_NE(stages.find(" list 1 pos "), std::string::npos) << "no regular stage:\n" << stages;
    std::string memory = Lines("memory");
    for (const char* frame : {"memory 1000 VmRSS ", "memory 2000 VmRSS ", "memory 3000 VmRSS "})
        EXPECT_NE(memory.find(frame), std::string::npos) << memory;
    EXPECT_EQ(memory.find(" -1"), std::string::npos) << memory;
}

// With the developer keys as well, the same seed reaches stages of more than
// one list in a few thousand frames (F3 walks on through the lists).
TEST_F(RandomInput, DeveloperKeysTakeThePlayerThroughTheLists) {
    const fs::path game = Work / "keys";
    std::error_code ec;
    fs::copy(Work / "pack", game, fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    WriteFile(game / "settings.ini", "[Dev]\nDevMenu=true\n");
    ASSERT_EQ(Tool("run " + Quote(game) + " --frames 3000 --random-input 1 --random-keys " +
                   "--report-stages"),
              0)
        << Err;
    EXPECT_EQ(Err, "");
    const std::string stages = Lines("stage");
    int lists = 0;
    for (const char* list : {" list 0 ", " list 1 ", " list 2 ", " list 3 "})
        lists += stages.find(list) != std::string::npos;
    EXPECT_GE(lists, 2) << stages;
}

TEST_F(RandomInput, TheSameSeedPlaysTheSameFramesAndOtherSeedsDiffer) {
    const std::string run = "run " + Quote(Work / "pack") + " --frames 600 --hash --random-input ";
    ASSERT_EQ(Tool(run + "7"), 0) << Err;
    const std::string first = Out;
    ASSERT_EQ(Tool(run + "7"), 0) << Err;
    EXPECT_EQ(Out, first);
    ASSERT_EQ(Tool(run + "18446744073709551615"), 0) << Err;
    EXPECT_NE(Out, first);
}

} // namespace

namespace {

// Recorded play: a session's buttons recorded as a movie replay to the same
// frames, from the engine's own start and from a chosen player and stage
// (the movie's start line standing for --player, --list and --pos).
TEST_F(RandomInput, RecordedPlayReplaysToTheSameFrameHashes) {
    struct Case {
        const char* Start;
        const char* Game;
        const char* StartLine;
    };
    for (const Case& c : {Case{"", "pack", nullptr},
                          Case{" --player 0 --list 1 --pos 0", "folder", "start 0 1 0\n"}}) {
        SCOPED_TRACE(c.Game);
        const std::string movie = Quote(Work / "recorded.txt");
        ASSERT_EQ(Tool("run " + Quote(Work / c.Game) + c.Start +
                       " --frames 900 --hash --random-input 3 --record " + movie),
                  0)
            << Err;
        const std::string played = Out;
        const std::string recorded = ReadFile(Work / "recorded.txt");
        if (c.StartLine)
            EXPECT_NE(recorded.find(c.StartLine), std::string::npos) << recorded;
        else
            EXPECT_EQ(recorded.find("start "), std::string::npos) << recorded;
        ASSERT_EQ(Tool("run " + Quote(Work / c.Game) + " --frames 900 --hash --input " + movie), 0)
            << Err;
        EXPECT_EQ(Out, played);
    }
    // A start line after the first frames, or naming no stage list, is refused.
    for (const char* bad : {"5 R\nstart 0 1 0\n", "start 0 7 0\n"}) {
        Work.Write("bad.txt", bad);
        EXPECT_EQ(Tool("run " + Quote(Work / "pack") + " --input " + Quote(Work / "bad.txt")), 1);
        EXPECT_NE(Err.find("expected 'start PLAYER LIST POS' before the first frames"),
                  std::string::npos)
            << Err;
    }
}

} // namespace
