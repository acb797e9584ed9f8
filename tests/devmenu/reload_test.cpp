// Edit and see: a headless game forged into a Data/ folder runs with the
// developer shortcuts on while its files change under it. A changed script
// runs, a changed tile is drawn, both where the player stood and with the
// stage timer going on; a script that no
// longer compiles leaves the last good code running and its complaint on the
// screen until it is fixed; without the shortcuts, or from a pack, nothing is
// watched.
#include "common/game_folder.h"
#include "data/watch.h"
#include "ground/engine.h"
#include "host/host.h"
#include "host/reload.h"
#include "platform/headless.h"
#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/notice.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/player/player.h"
#include "subsystems/script/compiler.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace koral::engine {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// A game of one stage: a still player, one Marker object that writes Score
// every frame, and a floor of `block` tiles in colour 128.
const char* const GameSources[][2] = {
    {"game.txt", "title \"Reload\"\nscript Global/Marker.txt\nvariable Score 0\n"
                 "player P.ani Players/P.txt \"P\"\nstage presentation Room 1 \"ROOM\" 0\n"},
    {"palettes/MasterPalette.txt", "1 #FFFFFF\n9 #F0F0F0\n10 #F8D040\n11 #303040\n"},
    {"sprites/P.txt", "size 8 8\nkey w 1\nrows\nwwwwwwww\nwwwwwwww\nwwwwwwww\nwwwwwwww\n"
                      "wwwwwwww\nwwwwwwww\nwwwwwwww\nwwwwwwww\nend\n"},
    {"animations/P.txt", "sheet 0 P.gif\nanimation 0 0 0\nframe 0 0 0 0 8 8 -4 -4\n"
                         "hitbox 0\nbox -4 -4 4 4\n"},
    {"scripts/Players/P.txt", "subPlayerMain\nendsub\n"},
    {"scripts/Global/Marker.txt", "subObjectMain\n\tScore = 1\nendsub\n"},
    {"stages/Room/stage.txt", "globals yes\n"},
    {"stages/Room/palette.txt", "128 #00FF00\n129 #0000FF\n"},
    {"stages/Room/act1.txt",
     "title \"ROOM-1\"\nslots 0 9 9 9\nplane-split 4\ntile # block\nmap\n"
     "....................\n....................\n....................\n"
     "....................\n....................\n....................\n"
     "....................\n....................\n....................\n"
     "....................\n....................\n....................\n"
     "....................\n####################\n####################\nend\n"
     "player 40 100\nobject Marker 0 100 100\n"},
};

std::string BlockTiles(char key) {
    std::string text = "key g 128\nkey b 129\ntile block\n";
    for (int row = 0; row < 16; ++row) text += std::string(16, key) + "\n";
    return text + "end\n";
}

constexpr uint32_t GRASS = 0x00FF00, WATER = 0x0000FF;
constexpr long FRAMES_PAST_A_LOOK = 70; // a look happens every 60 frames

class EditAndSee : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = Folder.Path();
        for (const auto& source : GameSources) WriteFile(Dir / "src" / source[0], source[1]);
        WriteFile(Dir / "src/stages/Room/tiles.txt", BlockTiles('g'));
        ASSERT_EQ(Forge(), 0);
        WriteFile(Dir / "game/settings.ini", "[Dev]\nDevMenu=true\n");
        Folder.Enter();
        fs::current_path(Dir / "game");
    }
    void TearDown() override {
        if (Started) ShutdownEngine(false);
    }
    int Forge() {
        const std::string command = std::string(KORAL_TOOL_PATH) + " forge '" +
                                    (Dir / "src").string() + "' '" + (Dir / "game").string() +
                                    "' > '" + (Dir / "forge.out").string() + "' 2>&1";
        return std::system(command.c_str());
    }
    // Forges again as forge --watch would: only outputs whose bytes changed
    // get a new time (a second later, so that no clock's grain can hide it).
    void Reforge() {
        std::map<fs::path, std::pair<std::string, fs::file_time_type>> before;
        for (const auto& entry : fs::recursive_directory_iterator(Dir / "game/Data"))
            if (entry.is_regular_file())
                before[entry.path()] = {ReadFile(entry.path()), entry.last_write_time()};
        ASSERT_EQ(Forge(), 0);
        ++Edits;
        for (const auto& [path, old] : before)
            fs::last_write_time(path, ReadFile(path) == old.first
                                          ? old.second
                                          : old.second + std::chrono::seconds(Edits));
    }
    // A file of the running game's Data/ folder, changed as an editor would;
    // its time moves on by a second so that no clock's grain can hide it.
    void Edit(const std::string& path, const std::string& text) {
        const fs::path file = Dir / "game" / path;
        WriteFile(file, text);
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(++Edits));
    }
    void EditMarker(const std::string& body) {
        Edit("Data/Scripts/Global/Marker.txt", "subObjectMain\n" + body + "endsub\n");
    }

    // Start-up as the runner does it: player 0, then the stage, then frames on
    // the injected clock at 60 per second.
    void Start() {
        platform::UseHeadless(true);
        platform::SetTicks(0);
        StartEngine();
        Started = true;
        ASSERT_TRUE(Engine.Running);
        for (int p = 0; p < script::PLAYER_SCRIPT_COUNT; ++p) script::SetPlayerScriptName(p, "");
        graphics::LoadPlayerAssets(stage::GameConfig, 0);
        stage::LastStageFolder[0] = 0; // a full load, whatever ran in this process before
        stage::Stage.ActiveList = 0;
        stage::Stage.ListPos = 0;
        stage::StageState = stage::StageLoad;
        Engine.Mode = RunStage;
        Frames(2);
    }
    void Frames(long count) {
        for (long i = 0; i < count; ++i) {
            ++Frame;
            platform::SetTicks(static_cast<uint32_t>(Frame * 1000 / 60));
            RunFrameBody(EngineFrameSteps);
        }
    }
    static int32_t Score() { return stage::GlobalValues.Values[0]; }
    // A pixel of the last presented frame, and a colour as the frame holds it
    // (RGB565 or 32-bit).
    struct Presented {
        const uint8_t* Pixels = nullptr;
        int Width = 0, Height = 0, Pitch = 0;
        platform::TextureFormat Format = platform::TextureFormat::RGB888;
        uint32_t At(int x, int y) const {
            const uint8_t* row = Pixels + y * Pitch;
            if (Format == platform::TextureFormat::RGB565)
                return reinterpret_cast<const uint16_t*>(row)[x];
            return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
        }
        uint32_t Colour(uint32_t rgb) const {
            if (Format != platform::TextureFormat::RGB565) return rgb;
            return graphics::ColourRgb565(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
        }
    };
    static Presented LastFrame() {
        Presented p;
        p.Pixels = static_cast<const uint8_t*>(
            platform::LastPresentedFrame(&p.Width, &p.Height, &p.Pitch, &p.Format));
        return p;
    }
    static bool FrameShows(uint32_t rgb) {
        const Presented p = LastFrame();
        for (int y = 0; p.Pixels && y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x)
                if (p.At(x, y) == p.Colour(rgb)) return true;
        return false;
    }
    static bool BandShown() {
        const Presented p = LastFrame();
        return p.Pixels && p.At(2, 0) == p.Colour(graphics::NOTICE_BAND_RGB);
    }

    testing::GameFolder Folder{"reload"};
    fs::path Dir;
    bool Started = false;
    long Frame = 0;
    int Edits = 0;
};

TEST_F(EditAndSee, ChangedScriptRunsWhereThePlayerStands) {
    Start();
    ASSERT_TRUE(file::WatchingLoadedFiles());
    EXPECT_EQ(Score(), 1);
    // The player has moved away from the act's start; the timer runs.
    player::PlayerList[0].XPos = 150 << 16;
    player::PlayerList[0].YPos = 120 << 16;
    stage::Stage.TimeEnabled = 1;
    // A script that was never there does not hold the reload back.
    std::snprintf(script::PlayerScripts[1].ScriptName, sizeof(script::PlayerScripts[1].ScriptName),
                  "Players/Nowhere.txt");
    Frames(1);

    EditMarker("\tScore = 2\n");
    Frames(30);
    EXPECT_EQ(Score(), 1) << "looked before a second had passed";
    Frames(FRAMES_PAST_A_LOOK);
    EXPECT_EQ(Score(), 2);
    EXPECT_EQ(player::PlayerList[0].XPos >> 16, 150);
    EXPECT_EQ(player::PlayerList[0].YPos >> 16, 120);
    EXPECT_EQ(stage::Stage.TimeEnabled, 1);
    EXPECT_EQ(stage::Stage.Seconds * 60 + stage::TimerFrames, 101); // frames since it started
    EXPECT_STREQ(ReloadComplaint(), "");
}

// After the reload the objects take their first frame with the player where
// the stage starts, as after a normal load, so what starts near there (a
// status display that keeps itself running, say) is not left out of reach;
// then the player is put back.
TEST_F(EditAndSee, ReloadedObjectsStartWithThePlayerAtTheStart) {
    Start();
    player::PlayerList[0].XPos = 150 << 16;
    Frames(1);
    EditMarker("\tif Object.State == 0\n\t\tObject.State = 1\n\t\tScore = Player.XPos\n"
               "\t\tScore >>= 16\n\tendif\n");
    Frames(FRAMES_PAST_A_LOOK);
    EXPECT_EQ(Score(), 40); // the act's start
    EXPECT_EQ(player::PlayerList[0].XPos >> 16, 150);
}

// A source changed and forged again: the stage's tiles, the game's palette.
TEST_F(EditAndSee, ChangedPicturesAreDrawn) {
    struct Case {
        const char* Name;
        const char* Source;
        std::string Text;
        const char* Output; // what forge writes of it
        uint32_t Before, After;
    };
    const Case cases[] = {
        {"tiles", "stages/Room/tiles.txt", BlockTiles('b'), "Data/Stages/Room/16x16Tiles.gif",
         GRASS, WATER},
        {"master palette", "palettes/MasterPalette.txt",
         "1 #FF00FF\n9 #F0F0F0\n10 #F8D040\n11 #303040\n", "Data/Palettes/MasterPalette.act",
         0xFFFFFF, 0xFF00FF},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(FrameShows(c.Before));
        const std::string old = ReadFile(Dir / "game" / c.Output);
        WriteFile(Dir / "src" / c.Source, c.Text);
        Reforge();
        ASSERT_NE(ReadFile(Dir / "game" / c.Output), old);
        Frames(FRAMES_PAST_A_LOOK);
        EXPECT_TRUE(FrameShows(c.After));
        EXPECT_FALSE(FrameShows(c.Before));
    }
}

// A script that no longer compiles (or is gone): the running code stays, the
// complaint names the file and line on the screen and once on standard error;
// the fix reloads and takes the complaint away.
TEST_F(EditAndSee, BrokenScriptKeepsTheLastGoodCodeUntilFixed) {
    struct Case {
        const char* Name;
        const char* Body; // null: the file is removed
        const char* Complaint;
    };
    const Case cases[] = {
        {"unknown function", "\tScore = 3\n\tNoSuchFunction(1)\n", "Marker.txt:3: "},
        {"file removed", nullptr, "Data/Scripts/Global/Marker.txt:0: the file cannot be read"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ::testing::internal::CaptureStderr();
        if (c.Body)
            EditMarker(c.Body);
        else
            fs::remove(Dir / "game/Data/Scripts/Global/Marker.txt");
        Frames(FRAMES_PAST_A_LOOK);
        // The same complaint again at the next look is not printed again.
        if (c.Body) EditMarker(c.Body);
        Frames(FRAMES_PAST_A_LOOK);
        const std::string printed = ::testing::internal::GetCapturedStderr();

        EXPECT_NE(std::string(ReloadComplaint()).find(c.Complaint), std::string::npos)
            << ReloadComplaint();
        EXPECT_STREQ(graphics::ScreenNotice(), ReloadComplaint());
        EXPECT_TRUE(BandShown());
        const size_t first = printed.find(ReloadComplaint());
        EXPECT_NE(first, std::string::npos) << printed;
        EXPECT_EQ(printed.find(ReloadComplaint(), first + 1), std::string::npos) << printed;
        // The last good code still runs.
        stage::GlobalValues.Values[0] = 0;
        Frames(1);
        EXPECT_EQ(Score(), 1);

        EditMarker("\tScore = 1\n");
        Frames(FRAMES_PAST_A_LOOK);
        EXPECT_STREQ(ReloadComplaint(), "");
        EXPECT_STREQ(graphics::ScreenNotice(), "");
        EXPECT_FALSE(BandShown());
    }
    EditMarker("\tScore = 4\n");
    Frames(FRAMES_PAST_A_LOOK);
    EXPECT_EQ(Score(), 4);
}

// Nothing is watched without the developer shortcuts, nor from a data pack.
TEST_F(EditAndSee, NothingIsWatchedOutsideADeveloperFolderBuild) {
    struct Case {
        const char* Name;
        const char* Settings;
        bool Pack;
    };
    const Case cases[] = {
        {"shortcuts off", "[Dev]\nDevMenu=false\n", false},
        {"data pack", "[Dev]\nDevMenu=true\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(Dir / "game/settings.ini", c.Settings);
        if (c.Pack) {
            const std::string command = std::string(KORAL_TOOL_PATH) + " pack build '" +
                                        (Dir / "game").string() + "' '" +
                                        (Dir / "game/Data.bin").string() + "' > /dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        Start();
        EXPECT_FALSE(file::WatchingLoadedFiles());
        EditMarker("\tScore = 2\n");
        Frames(FRAMES_PAST_A_LOOK);
        EXPECT_EQ(Score(), 1);
        EditMarker("\tScore = 1\n");
        ShutdownEngine(false);
        Started = false;
    }
}

} // namespace
} // namespace koral::engine
