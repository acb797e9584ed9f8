// The developer menu driven through the engine's own frame bodies with
// injected keys: screen navigation and wrap-around, stage-list mapping, the
// ways into the game, the mod list and its toggles.
#include "common/game_folder.h"
#include "data/mods.h"
#include "data/pack.h"
#include "graphics/config_fixture.h"
#include "graphics/image_fixtures.h"
#include "ground/engine.h"
#include "host/devmenu.h"
#include "host/host.h"
#include "platform/headless.h"
#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/display.h"
#include "subsystems/graphics/menus.h"
#include "subsystems/graphics/surfaces.h"
#include "subsystems/input/input.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace koral::devmenu {
namespace {

namespace fs = std::filesystem;
using graphics::MenuBoxes;
using test::Bytes;

using koral::testing::ReadFile;
using koral::testing::WriteFile;

// Font: glyph g's normal cell is all g, its highlighted cell all g + 128.
Bytes FontGif() {
    const int glyphs = 100;
    Bytes pixels(16 * 8 * glyphs);
    for (int y = 0; y < 8 * glyphs; ++y)
        for (int x = 0; x < 16; ++x) {
            int g = y / 8 + 1;
            pixels[y * 16 + x] = static_cast<uint8_t>(x < 8 ? g : g + 128);
        }
    return test::MakeGif(pixels, 16, 8 * glyphs);
}

// An animation file naming one sheet and holding nothing else.
Bytes AnimationFile(const std::string& sheet) {
    Bytes b(5, 0);
    b.push_back(static_cast<uint8_t>(sheet.size()));
    b.insert(b.end(), sheet.begin(), sheet.end());
    b.insert(b.end(), {0, 0, 0}); // sheet slots 1 to 3 empty
    b.push_back(0);               // animations
    b.push_back(0);               // hitboxes
    return b;
}

// Three players; lists in file order: presentation 1, regular 2, special 3
// (the second flagged), bonus none.
Bytes Config() {
    return test::MakeGameConfig(
        {{"Alpha.ani", "Players/Alpha.txt", "Alpha"},
         {"Beta.ani", "Players/Beta.txt", "Beta"},
         {"Gamma.ani", "Players/Gamma.txt", "Gamma"}},
        {{{"Title", "1", "TITLE", 0}},
         {{"Green", "1", "GREEN 1", 0}, {"Green", "2", "GREEN 2", 0}},
         {{"Sp", "1", "SPECIAL 1", 0}, {"Sp", "2", "SPECIAL 2", 1}, {"Sp", "3", "SPECIAL 3", 0}},
         {}});
}

// The glyphs AppendMenuLine makes of a text.
std::vector<int> Glyphs(const std::string& text) {
    std::vector<int> g;
    for (char c : text) g.push_back(graphics::MenuGlyph(c));
    return g;
}
std::vector<int> Row(int menu, int row) {
    const graphics::MenuBox& m = MenuBoxes[menu];
    return std::vector<int>(m.Glyphs + m.LineStart[row],
                            m.Glyphs + m.LineStart[row] + m.LineLength[row]);
}

class DeveloperMenu : public ::testing::Test {
protected:
    void SetUp() override {
        Folder.Enter();
        platform::UseHeadless(true);
        graphics::ResetSurfaces();
        graphics::ResetMenus();
        graphics::ResetAnimations();
        LastPlayerLoaded = -1;
        WriteFile("Data/Game/GameConfig.bin", Config());
        WriteFile("Data/Game/SystemText.gif", FontGif());
        const Bytes sheet = test::MakeGif(Bytes(64, 5), 8, 8);
        for (const char* name : {"Alpha", "Beta", "Gamma"}) {
            WriteFile(std::string("Data/Animations/") + name + ".ani",
                      AnimationFile(std::string("Players/") + name + ".gif"));
            WriteFile(std::string("Data/Sprites/Players/") + name + ".gif", sheet);
        }
    }
    void TearDown() override {
        if (Started) engine::ShutdownEngine(false);
        platform::ClearKeyStates();
        file::ModCount = 0;
    }
    void Start() {
        engine::StartEngine();
        Started = true;
        ASSERT_TRUE(engine::Engine.Running);
        ASSERT_EQ(engine::Engine.Mode, engine::DeveloperMenu);
    }
    // One frame body with these buttons going down (after a frame of input
    // with nothing held, so every press counts).
    static void Press(std::initializer_list<int> buttons) {
        platform::ClearKeyStates();
        input::ReadInput();
        for (int b : buttons) platform::SetKeyState(input::ButtonTable[b].KeyCode, true);
        engine::RunFrameBody(engine::EngineFrameSteps);
    }
    static void Press(int button) { Press({button}); }
    static int Screen() { return stage::StageState; }
    static int Pixel(int x, int y) { return graphics::FrameBuffer[y * engine::ScreenWidth + x]; }

    koral::testing::GameFolder Folder{"devmenu"};
    const fs::path Dir = Folder.Path();
    bool Started = false;
};

using input::BUTTON_A;
using input::BUTTON_B;
using input::BUTTON_DOWN;
using input::BUTTON_LEFT;
using input::BUTTON_RIGHT;
using input::BUTTON_START;
using input::BUTTON_UP;

TEST_F(DeveloperMenu, MainScreenDrawsWrapsAndQuits) {
    Start();
    EXPECT_EQ(Screen(), MAIN_SCREEN);
    EXPECT_STREQ(graphics::ImageSurfaces[0].FileName, "Data/Game/SystemText.gif");
    ASSERT_EQ(MenuBoxes[0].LineCount, 12);
    EXPECT_EQ(Row(0, 0), Glyphs("VELTA KORAL DEFAULT MENU"));
    EXPECT_EQ(Row(0, 11), Glyphs("QUIT"));

    Press({}); // one plain frame: cleared to 240, title and "1 PLAYER" highlighted
    EXPECT_EQ(Pixel(0, 0), 240);
    const int mid = engine::ScreenWidth / 2;
    EXPECT_EQ(Pixel(mid - 24 * 4 + 3, 72 + 3), graphics::MenuGlyph('V') + 128);
    EXPECT_EQ(Pixel(mid - 4 * 4 + 3, 72 + 8 * 11 + 3), graphics::MenuGlyph('Q')); // "QUIT" plain
    EXPECT_EQ(Pixel(mid - 8 * 4 + 3, 72 + 8 * 7 + 3), graphics::MenuGlyph('1') + 128);

    struct Step {
        int Button, Row;
    };
    const Step steps[] = {{BUTTON_UP, 11},   {BUTTON_DOWN, 7}, {BUTTON_DOWN, 9},
                          {BUTTON_DOWN, 11}, {BUTTON_DOWN, 7}, {BUTTON_UP, 11}};
    for (const Step& s : steps) {
        Press(s.Button);
        EXPECT_EQ(MenuBoxes[0].SecondSelection, s.Row);
        EXPECT_EQ(MenuBoxes[0].FirstSelection, 0);
    }
    Press({BUTTON_UP, BUTTON_DOWN}); // both in one frame: no move
    EXPECT_EQ(MenuBoxes[0].SecondSelection, 11);

    Press(BUTTON_START);
    EXPECT_FALSE(engine::Engine.Running);
}

TEST_F(DeveloperMenu, PlayerStageListAndStageSelection) {
    Start();
    Press(BUTTON_A); // "1 PLAYER"
    ASSERT_EQ(Screen(), PLAYER_SELECT_SCREEN);
    EXPECT_EQ(Row(0, 0), Glyphs("SELECT A PLAYER"));
    ASSERT_EQ(MenuBoxes[1].LineCount, 3);
    EXPECT_EQ(Row(1, 2), Glyphs("Gamma"));
    Press(BUTTON_UP); // from the first player to the last
    EXPECT_EQ(MenuBoxes[1].FirstSelection, 2);
    Press(BUTTON_DOWN); // and back round
    EXPECT_EQ(MenuBoxes[1].FirstSelection, 0);
    Press(BUTTON_DOWN);
    Press(BUTTON_A); // Beta
    ASSERT_EQ(Screen(), STAGELIST_SELECT_SCREEN);
    EXPECT_EQ(LastPlayerLoaded, 1);
    EXPECT_STREQ(graphics::ImageSurfaces[16].FileName, "Data/Sprites/Players/Beta.gif");
    EXPECT_EQ(MenuBoxes[0].LineCount, 10);
    EXPECT_EQ(MenuBoxes[0].SecondSelection, 3);
    EXPECT_EQ(MenuBoxes[0].TextAlign, 0);

    Press(BUTTON_UP); // PRESENTATION wraps to BONUS, which has no stages
    EXPECT_EQ(MenuBoxes[0].SecondSelection, 9);
    EXPECT_EQ(stage::Stage.ActiveList, stage::BONUS_STAGE);
    Press(BUTTON_A);
    EXPECT_EQ(Screen(), STAGELIST_SELECT_SCREEN);
    Press(BUTTON_DOWN); // BONUS wraps to PRESENTATION
    EXPECT_EQ(MenuBoxes[0].SecondSelection, 3);

    Press(BUTTON_DOWN);
    Press(BUTTON_DOWN); // SPECIAL: the file's third list, engine list 3
    Press(BUTTON_START);
    ASSERT_EQ(Screen(), STAGE_SELECT_SCREEN);
    EXPECT_EQ(stage::Stage.ActiveList, stage::SPECIAL_STAGE);
    EXPECT_EQ(Row(0, 0), Glyphs("SELECT A STAGE"));
    ASSERT_EQ(MenuBoxes[1].LineCount, 3);
    EXPECT_EQ(Row(1, 0), Glyphs("SPECIAL 1"));
    EXPECT_EQ(MenuBoxes[1].LineHighlight[1], 1);
    EXPECT_EQ(MenuBoxes[1].SelectionMode, 3);

    Press(BUTTON_UP); // from the first stage to the last
    EXPECT_EQ(MenuBoxes[1].FirstSelection, 2);
    Press(BUTTON_B); // back: SPECIAL selected again
    ASSERT_EQ(Screen(), STAGELIST_SELECT_SCREEN);
    EXPECT_EQ(MenuBoxes[0].SecondSelection, 7);
    EXPECT_EQ(MenuBoxes[0].SelectionMode, 2);

    Press(BUTTON_A);
    Press(BUTTON_DOWN);
    Press(BUTTON_A); // SPECIAL 2
    EXPECT_EQ(engine::Engine.Mode, engine::RunStage);
    EXPECT_EQ(stage::StageState, stage::StageLoad);
    EXPECT_EQ(stage::Stage.ActiveList, stage::SPECIAL_STAGE);
    EXPECT_EQ(stage::Stage.ListPos, 1);
}

TEST_F(DeveloperMenu, BackFromStageListsReturnsToPlayersAndThenMain) {
    Start();
    Press(BUTTON_A);
    Press(BUTTON_A);
    ASSERT_EQ(Screen(), STAGELIST_SELECT_SCREEN);
    Press(BUTTON_B);
    ASSERT_EQ(Screen(), PLAYER_SELECT_SCREEN);
    EXPECT_EQ(Row(0, 0), Glyphs("SELECT A PLAYER"));
    EXPECT_EQ(MenuBoxes[0].TextAlign, 2);
    EXPECT_EQ(MenuBoxes[1].LineCount, 3);
    Press(BUTTON_B);
    EXPECT_EQ(Screen(), MAIN_SCREEN);
    EXPECT_EQ(MenuBoxes[0].SecondSelection, 7);
}

TEST_F(DeveloperMenu, StageRowsComeFromTheConfigurationReadAtStartUp) {
    Start();
    Press(BUTTON_A);
    Press(BUTTON_A);
    // The configuration was read once at start-up: the file going away later
    // changes nothing the menu shows.
    fs::remove("Data/Game/GameConfig.bin");
    Press(BUTTON_DOWN); // REGULAR, two stages at start-up
    Press(BUTTON_A);
    EXPECT_EQ(Screen(), STAGE_SELECT_SCREEN);
    EXPECT_EQ(MenuBoxes[1].LineCount, 2);
}

TEST_F(DeveloperMenu, BackOnMainStartsTheFirstStageWithThePlayerChosenLast) {
    Start();
    // Straight after start-up no player is loaded: none after B either.
    script::DefinedFrameCount = 7;
    Press(BUTTON_B);
    EXPECT_EQ(engine::Engine.Mode, engine::RunStage);
    EXPECT_EQ(stage::StageState, stage::StageLoad);
    EXPECT_EQ(stage::Stage.ActiveList, 0);
    EXPECT_EQ(stage::Stage.ListPos, 0);
    EXPECT_EQ(script::DefinedFrameCount, 0);
    EXPECT_STREQ(graphics::ImageSurfaces[0].FileName, "");
    EXPECT_STREQ(graphics::ImageSurfaces[16].FileName, "");

    // Restart, choose Gamma, go back to the main screen and press B: every
    // surface is released and Gamma's sheet comes back.
    engine::Engine.Mode = engine::Restart;
    engine::RunEngineMode();
    ASSERT_EQ(engine::Engine.Mode, engine::DeveloperMenu);
    Press(BUTTON_A);
    Press(BUTTON_UP);
    Press(BUTTON_A);
    ASSERT_EQ(LastPlayerLoaded, 2);
    Press(BUTTON_B);
    Press(BUTTON_B);
    ASSERT_EQ(Screen(), MAIN_SCREEN);
    Press(BUTTON_B);
    EXPECT_EQ(engine::Engine.Mode, engine::RunStage);
    EXPECT_STREQ(graphics::ImageSurfaces[0].FileName, "");
    EXPECT_STREQ(graphics::ImageSurfaces[16].FileName, "Data/Sprites/Players/Gamma.gif");
    EXPECT_EQ(graphics::SurfacePixels(16)[0], 5);

    // A restart releases everything again; the stage keys may start a stage
    // straight from the menu, so the player's sheet is there as well.
    engine::Engine.Mode = engine::Restart;
    engine::RunEngineMode();
    EXPECT_EQ(engine::Engine.Mode, engine::DeveloperMenu);
    EXPECT_STREQ(graphics::ImageSurfaces[0].FileName, "Data/Game/SystemText.gif");
    EXPECT_STREQ(graphics::ImageSurfaces[16].FileName, "Data/Sprites/Players/Gamma.gif");
    EXPECT_EQ(graphics::SurfacePixels(16)[0], 5);
}

TEST_F(DeveloperMenu, ModRowsTogglesAndTheReloadOnLeaving) {
    // The mod brings its own configuration with another title and no players.
    Bytes modded = test::MakeGameConfig({}, {{{"Title", "1", "TITLE", 0}}});
    const std::string title = "Mods Game"; // as long as "Test Game"
    std::copy(title.begin(), title.end(), modded.begin() + 1);
    WriteFile("mods/ExampleMod/Data/Game/GameConfig.bin", modded);
    WriteFile("mods/ExampleMod/mod.ini", "Name=Example\nActive=false\n");
    Start();
    ASSERT_EQ(file::ModCount, 1);

    Press(BUTTON_DOWN);
    Press(BUTTON_A); // "MODS"
    ASSERT_EQ(Screen(), MOD_LIST_SCREEN);
    EXPECT_EQ(Row(0, 0), Glyphs("MOD LIST"));
    ASSERT_EQ(MenuBoxes[1].LineCount, 1);
    EXPECT_EQ(Row(1, 0), Glyphs("EXAMPLE: INACTIVE"));

    struct Toggle {
        int Button;
        const char* Row;
    };
    const Toggle toggles[] = {{BUTTON_RIGHT, "EXAMPLE:   ACTIVE"},
                              {BUTTON_LEFT, "EXAMPLE: INACTIVE"},
                              {BUTTON_START, "EXAMPLE:   ACTIVE"}};
    for (const Toggle& t : toggles) {
        Press(t.Button);
        EXPECT_EQ(Row(1, 0), Glyphs(t.Row));
        EXPECT_EQ(MenuBoxes[1].GlyphCount, 17); // rewritten in place
    }
    EXPECT_TRUE(file::ModList[0].Active);
    EXPECT_STREQ(engine::Engine.GameTitle, "Test Game");

    Press(BUTTON_B);
    EXPECT_EQ(Screen(), MAIN_SCREEN);
    EXPECT_STREQ(engine::Engine.GameTitle, "Mods Game");
    EXPECT_EQ(stage::StageLists[1].Count, 0);
    std::string ini = ReadFile("mods/ExampleMod/mod.ini");
    EXPECT_NE(ini.find("Active=true"), std::string::npos) << ini;
}

TEST_F(DeveloperMenu, WithoutModsTheListIsEmptyAndTogglesDoNothing) {
    Start();
    ASSERT_EQ(file::ModCount, 0);
    Press(BUTTON_DOWN);
    Press(BUTTON_A);
    ASSERT_EQ(Screen(), MOD_LIST_SCREEN);
    EXPECT_EQ(MenuBoxes[1].LineCount, 0);
    for (int b : {BUTTON_DOWN, BUTTON_UP, BUTTON_A, BUTTON_RIGHT}) {
        Press(b);
        EXPECT_EQ(MenuBoxes[1].FirstSelection, 0);
        EXPECT_EQ(MenuBoxes[1].LineCount, 0);
    }
    EXPECT_EQ(Screen(), MOD_LIST_SCREEN);
}

TEST_F(DeveloperMenu, LongModNamesAreCutToTheGlyphStore) {
    // 20 mods named with 240 characters: rows of 250 glyphs. Sixteen fit
    // whole, the seventeenth gets the last 96 glyphs with its name cut short,
    // and the rest get no row, so row i is always mod i.
    const std::string name(240, 'n');
    for (int i = 0; i < 20; ++i)
        WriteFile("mods/Mod" + std::to_string(i) + "/mod.ini", "Name=" + name + "\n");
    Start();
    ASSERT_EQ(file::ModCount, 20);
    ASSERT_EQ(std::string(file::ModList[0].Name), name);
    Press(BUTTON_DOWN);
    Press(BUTTON_A);
    ASSERT_EQ(MenuBoxes[1].LineCount, 17);
    EXPECT_EQ(MenuBoxes[1].GlyphCount, graphics::MENU_GLYPH_COUNT);
    EXPECT_EQ(MenuBoxes[1].LineLength[15], 250);
    EXPECT_EQ(Row(1, 16), Glyphs(std::string(86, 'N') + ": INACTIVE"));

    Press(BUTTON_UP); // the last row: mod 16
    ASSERT_EQ(MenuBoxes[1].FirstSelection, 16);
    Press(BUTTON_A);
    EXPECT_TRUE(file::ModList[16].Active);
    EXPECT_EQ(Row(1, 16), Glyphs(std::string(86, 'N') + ":   ACTIVE"));
    EXPECT_EQ(Row(1, 15), Glyphs(std::string(240, 'N') + ": INACTIVE"));
}

TEST_F(DeveloperMenu, MissingFontStillClearsTheFrame) {
    fs::remove("Data/Game/SystemText.gif");
    Start();
    Press({});
    for (int y : {0, 75, 239})
        for (int x : {0, engine::ScreenWidth / 2, engine::ScreenWidth - 1})
            EXPECT_EQ(Pixel(x, y), 240);
}

TEST_F(DeveloperMenu, WithADataPackTheFirstStageStartsWithPlayerZero) {
    std::vector<file::PackSource> files;
    for (const char* path : {"Data/Game/GameConfig.bin", "Data/Animations/Alpha.ani",
                             "Data/Sprites/Players/Alpha.gif"})
        files.push_back({path, koral::testing::ReadFileBytes(path)});
    std::string error;
    ASSERT_TRUE(file::WritePack(files, "Data.bin", &error)) << error;
    fs::remove_all("Data");
    engine::StartEngine();
    Started = true;
    ASSERT_TRUE(engine::Engine.PackInUse);
    EXPECT_EQ(engine::Engine.Mode, engine::RunStage);
    EXPECT_EQ(stage::StageState, stage::StageLoad);
    EXPECT_EQ(stage::Stage.ActiveList, 0);
    EXPECT_EQ(stage::Stage.ListPos, 0);
    EXPECT_EQ(LastPlayerLoaded, 0);
    EXPECT_STREQ(graphics::ImageSurfaces[0].FileName, ""); // no menu font
    EXPECT_STREQ(graphics::ImageSurfaces[16].FileName, "Data/Sprites/Players/Alpha.gif");
    EXPECT_STREQ(script::PlayerScripts[0].ScriptName, "Players/Alpha.txt");
}

TEST_F(DeveloperMenu, RunnerDumpsTheScreenAndSelections) {
    WriteFile("movie.txt", "1 -\n1 A\n1 -\n1 U\n");
    const std::string cmd = std::string(KORAL_TOOL_PATH) + " run " + Dir.string() +
                            " --frames 4 --dump-state --input " + (Dir / "movie.txt").string() +
                            " >" + (Dir / "out.txt").string() + " 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadFile("out.txt");
    const std::string out = ReadFile("out.txt");
    for (const char* line : {"state DevMenu.Screen 1\n", "state Menu0.FirstSelection 0\n",
                             "state Menu0.SecondSelection 7\n", "state Menu1.FirstSelection 2\n",
                             "state Menu1.SecondSelection "})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

} // namespace
} // namespace koral::devmenu
