// The developer menu: its set-up (menu or straight into the first stage) and
// the five screens run once per frame body.
#include "host/devmenu.h"

#include "data/mods.h"
#include "ground/engine.h"
#include "ground/text.h"
#include "subsystems/audio/audio.h"
#include "subsystems/audio/music.h"
#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/display.h"
#include "subsystems/graphics/menus.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/graphics/surfaces.h"
#include "subsystems/input/input.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

#include <cstring>

namespace koral::devmenu {

int32_t LastPlayerLoaded = -1;

namespace {

using graphics::MenuBox;
using graphics::MenuBoxes;

constexpr int MENU_0 = 0;
constexpr int MENU_1 = 1;

// Screen 0's selectable rows.
constexpr int ROW_PLAYER = 7;
constexpr int ROW_MODS = 9;
constexpr int ROW_QUIT = 11;
// Screen 2's selectable rows, 3 to 9 in steps of 2.
constexpr int ROW_FIRST_LIST = 3;
constexpr int ROW_LAST_LIST = 9;

// A mod row: the name, ": " and a status of eight characters.
constexpr const char* MOD_ACTIVE = "  Active";
constexpr const char* MOD_INACTIVE = "Inactive";
constexpr int MOD_ROW_EXTRA = 10; // ": " + status
constexpr int MOD_ROW_SIZE = file::MOD_TEXT_SIZE + MOD_ROW_EXTRA + 1;

// Screen 2's rows in order (PRESENTATION, REGULAR, SPECIAL, BONUS) and the
// engine list each starts.
constexpr int32_t ListOfRow[4] = {stage::PRESENTATION_STAGE, stage::REGULAR_STAGE,
                                  stage::SPECIAL_STAGE, stage::BONUS_STAGE};

bool Pressed(int button) {
    return input::ButtonTable[button].Pressed;
}

void EmptyMenu(int32_t menu) {
    MenuBoxes[menu].GlyphCount = 0;
    MenuBoxes[menu].LineCount = 0;
}

// Menu 0 holds just a title (its settings stay).
void SetTitle(const char* title) {
    EmptyMenu(MENU_0);
    graphics::AppendMenuLine(MENU_0, title);
}

void BuildMainScreen() {
    static const char* const rows[] = {"VELTA KORAL DEFAULT MENU",
                                       " ",
                                       " ",
                                       " ",
                                       " ",
                                       " ",
                                       " ",
                                       "1 PLAYER",
                                       " ",
                                       "MODS",
                                       " ",
                                       "QUIT"};
    EmptyMenu(MENU_0);
    for (const char* row : rows) graphics::AppendMenuLine(MENU_0, row);
    MenuBox& m = MenuBoxes[MENU_0];
    m.TextAlign = 2;
    m.SelectionMode = 2;
    m.FirstSelection = 0;
    m.SecondSelection = ROW_PLAYER;
    stage::SetStageState(MAIN_SCREEN);
}

// Screen 2's rows; the caller sets the alignment, mode and selected row.
void BuildStageListScreen() {
    static const char* const rows[] = {
        "SELECT A STAGE LIST", " ", " ",       "   PRESENTATION", " ", "   REGULAR", " ",
        "   SPECIAL",          " ", "   BONUS"};
    EmptyMenu(MENU_0);
    for (const char* row : rows) graphics::AppendMenuLine(MENU_0, row);
    stage::SetStageState(STAGELIST_SELECT_SCREEN);
}

// Screen 1, from screen 0 or back from screen 2.
void ShowPlayers() {
    SetTitle("SELECT A PLAYER");
    EmptyMenu(MENU_1);
    graphics::FillMenuFromConfig(stage::GameConfig, MENU_1, 0);
    MenuBox& m = MenuBoxes[MENU_1];
    m.TextAlign = 0;
    m.SelectionMode = 1;
    m.FirstSelection = 0;
    stage::SetStageState(PLAYER_SELECT_SCREEN);
}

// The row of mod `mod` with its name cut to nameLength characters, upper-cased.
void ModRowText(int32_t mod, int32_t nameLength, char* row, size_t rowSize) {
    const file::ModEntry& entry = file::ModList[mod];
    engine::CopyTextN(row, rowSize, entry.Name, static_cast<size_t>(nameLength));
    engine::AppendText(row, rowSize, ": ");
    engine::AppendText(row, rowSize, entry.Active.load() ? MOD_ACTIVE : MOD_INACTIVE);
    for (char* c = row; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 32);
}

// Screen 4: one row per mod, row i for mod i. A name that does not fit what is
// left of the glyph store is cut short; when not even the status fits, or the
// menu has no rows left, the remaining mods get no row.
void ShowMods() {
    SetTitle("MOD LIST");
    EmptyMenu(MENU_1);
    char row[MOD_ROW_SIZE];
    for (int32_t i = 0; i < file::ModCount && i < file::MOD_COUNT; ++i) {
        const MenuBox& m = MenuBoxes[MENU_1];
        int32_t room = graphics::MENU_GLYPH_COUNT - m.GlyphCount - MOD_ROW_EXTRA;
        if (room < 0 || m.LineCount >= graphics::MENU_LINE_COUNT) break;
        int32_t nameLength =
            static_cast<int32_t>(strnlen(file::ModList[i].Name, sizeof file::ModList[i].Name));
        if (nameLength > room) nameLength = room;
        ModRowText(i, nameLength, row, sizeof row);
        graphics::AppendMenuLine(MENU_1, row);
    }
    MenuBox& m1 = MenuBoxes[MENU_1];
    m1.TextAlign = 1;
    m1.SelectionMode = 3;
    m1.FirstSelection = 0;
    MenuBox& m0 = MenuBoxes[MENU_0];
    m0.TextAlign = 2;
    m0.SelectionMode = 1;
    stage::SetStageState(MOD_LIST_SCREEN);
}

// Menu 0's two-step selection on screens 0 and 2, wrapping within low..high.
void MoveSecondSelection(int32_t low, int32_t high) {
    int32_t sel = MenuBoxes[MENU_0].SecondSelection;
    if (Pressed(input::BUTTON_DOWN)) sel += 2;
    if (Pressed(input::BUTTON_UP)) sel -= 2;
    if (sel > high) sel = low;
    if (sel < low) sel = high;
    MenuBoxes[MENU_0].SecondSelection = static_cast<uint8_t>(sel);
}

// Menu 1's selection on screens 1, 3 and 4: one row a press, wrapping; an
// empty list stays at row 0.
void MoveFirstSelection() {
    MenuBox& m = MenuBoxes[MENU_1];
    int32_t sel = m.FirstSelection;
    const int32_t count = m.LineCount;
    if (Pressed(input::BUTTON_DOWN)) {
        ++sel;
        if (sel >= count) sel = 0;
    }
    if (Pressed(input::BUTTON_UP)) sel = sel == 0 ? count - 1 : sel - 1;
    if (count == 0) sel = 0;
    m.FirstSelection = static_cast<uint8_t>(sel);
}

// Loads the chosen player's animation file and sheets and remembers it.
void LoadPlayer(int32_t player) {
    graphics::LoadPlayerAssets(stage::GameConfig, player);
    LastPlayerLoaded = player;
}

// Every surface was just released: the player chosen last gets its sheets back
// (its animations were kept and point at surfaces 16 to 19).
void ReloadLastPlayer() {
    if (LastPlayerLoaded >= 0) graphics::LoadPlayerAssets(stage::GameConfig, LastPlayerLoaded);
}

void StartStage(int32_t list, int32_t pos) {
    stage::Stage.ActiveList = list;
    stage::Stage.ListPos = pos;
    stage::RequestStageLoad();
    engine::Engine.Mode = engine::RunStage;
}

void MainScreen(bool confirm, bool back) {
    const int32_t x = engine::ScreenWidth / 2;
    MoveSecondSelection(ROW_PLAYER, ROW_QUIT);
    graphics::RenderMenu(MENU_0, x, 72);
    if (confirm) {
        switch (MenuBoxes[MENU_0].SecondSelection) {
        case ROW_PLAYER:
            ShowPlayers();
            return;
        case ROW_MODS:
            ShowMods();
            return;
        case ROW_QUIT:
            engine::Engine.Running = false;
            return;
        default:
            break;
        }
    } else if (back) {
        // Straight into the first stage with the player chosen last.
        graphics::ReleaseAllSurfaces();
        std::memset(script::DefinedFrames, 0, sizeof script::DefinedFrames);
        script::DefinedFrameCount = 0;
        graphics::LoadPalette(MASTER_PALETTE_PATH, 0, 256);
        ReloadLastPlayer();
        StartStage(0, 0);
    }
}

void PlayerSelectScreen(bool confirm, bool back) {
    const int32_t x = engine::ScreenWidth / 2;
    MoveFirstSelection();
    graphics::RenderMenu(MENU_0, x - 4, 72);
    graphics::RenderMenu(MENU_1, x - 40, 96);
    if (confirm) {
        LoadPlayer(MenuBoxes[MENU_1].FirstSelection);
        BuildStageListScreen();
        MenuBoxes[MENU_0].TextAlign = 0;
        MenuBoxes[MENU_0].SecondSelection = ROW_FIRST_LIST;
    } else if (back) {
        BuildMainScreen();
    }
}

void StageListSelectScreen(bool confirm, bool back) {
    const int32_t x = engine::ScreenWidth / 2;
    MoveSecondSelection(ROW_FIRST_LIST, ROW_LAST_LIST);
    graphics::RenderMenu(MENU_0, x - 80, 72);
    const int32_t fileList = (MenuBoxes[MENU_0].SecondSelection - ROW_FIRST_LIST) / 2;
    stage::Stage.ActiveList = ListOfRow[fileList];
    if (confirm && stage::StageLists[stage::Stage.ActiveList].Count > 0) {
        // The list's names from the game configuration; a list that gives no
        // rows is not offered.
        EmptyMenu(MENU_1);
        graphics::FillMenuFromConfig(stage::GameConfig, MENU_1, fileList + 1);
        if (MenuBoxes[MENU_1].LineCount > 0) {
            SetTitle("SELECT A STAGE");
            MenuBox& m1 = MenuBoxes[MENU_1];
            m1.TextAlign = 1;
            m1.SelectionMode = 3;
            m1.FirstSelection = 0;
            MenuBoxes[MENU_0].TextAlign = 2;
            MenuBoxes[MENU_0].SelectionMode = 1;
            stage::SetStageState(STAGE_SELECT_SCREEN);
            return;
        }
    }
    if (back) {
        ShowPlayers();
        MenuBoxes[MENU_0].TextAlign = 2;
    }
}

void StageSelectScreen(bool confirm, bool back) {
    const int32_t x = engine::ScreenWidth / 2;
    MoveFirstSelection();
    graphics::RenderMenu(MENU_0, x - 4, 40);
    graphics::RenderMenu(MENU_1, x + 100, 64);
    if (confirm) {
        StartStage(stage::Stage.ActiveList, MenuBoxes[MENU_1].FirstSelection);
    } else if (back) {
        // Back to the list chosen before.
        BuildStageListScreen();
        MenuBox& m = MenuBoxes[MENU_0];
        m.TextAlign = 0;
        m.SelectionMode = 2;
        for (int row = 0; row < 4; ++row)
            if (ListOfRow[row] == stage::Stage.ActiveList)
                m.SecondSelection = static_cast<uint8_t>(ROW_FIRST_LIST + 2 * row);
    }
}

void ModListScreen(bool confirm, bool back) {
    const int32_t x = engine::ScreenWidth / 2;
    MoveFirstSelection();
    const MenuBox& m1 = MenuBoxes[MENU_1];
    const int32_t row = m1.FirstSelection;
    if ((confirm || Pressed(input::BUTTON_LEFT) || Pressed(input::BUTTON_RIGHT)) &&
        row < m1.LineCount && row < file::ModCount) {
        file::ModEntry& mod = file::ModList[row];
        mod.Active.store(!mod.Active.load());
        // The status keeps its length, so the row is rewritten in place with the
        // name cut exactly as when the row was added.
        int32_t nameLength = m1.LineLength[row] - MOD_ROW_EXTRA;
        if (nameLength < 0) nameLength = 0;
        char text[MOD_ROW_SIZE];
        ModRowText(row, nameLength, text, sizeof text);
        graphics::ReplaceMenuLine(MENU_1, text, row);
    }
    if (!confirm && back) {
        BuildMainScreen();
        // The changed mod set: configuration and global effects again, and the
        // flags kept in every mod.ini.
        stage::ReadGameConfig(&engine::Engine);
        audio::FreeGlobalSoundEffects();
        audio::LoadGlobalSoundEffects(stage::GameConfig);
        file::WriteModFiles();
    }
    graphics::RenderMenu(MENU_0, x - 4, 40);
    graphics::RenderMenu(MENU_1, x + 100, 64);
}

} // namespace

void SetUpDeveloperMenu() {
    // Nothing of the previous game keeps playing or scrolling.
    stage::ResetScrollOffsets();
    audio::StopMusic();
    audio::FreeAllChannels();
    audio::FreeStageSoundEffects();
    graphics::FadeActive = 0;

    if (engine::Engine.PackInUse) {
        // A data pack: player 0 and the first stage, no menu.
        graphics::ReleaseAllSurfaces();
        for (int p = 0; p < script::PLAYER_SCRIPT_COUNT; ++p) script::SetPlayerScriptName(p, "");
        graphics::LoadPalette(MASTER_PALETTE_PATH, 0, 256);
        LoadPlayer(0);
        StartStage(0, 0);
        return;
    }

    // The Data/ folder: the palette, the font and the main screen.
    engine::Engine.Mode = engine::DeveloperMenu;
    graphics::ReleaseAllSurfaces();
    graphics::LoadPalette(MASTER_PALETTE_PATH, 0, 256);
    graphics::MenuFontSurface = 0;
    graphics::ReadGifImage(SYSTEM_TEXT_PATH, 0);
    // The developer keys may start a stage straight from the menu: the player
    // chosen last keeps its own sheets.
    ReloadLastPlayer();
    BuildMainScreen();
}

void StepDeveloperMenu() {
    // A clear frame.
    int32_t width = engine::ScreenWidth;
    if (width < 0) width = 0;
    size_t size = static_cast<size_t>(width) * engine::SCREEN_HEIGHT;
    if (size > sizeof graphics::FrameBuffer) size = sizeof graphics::FrameBuffer;
    std::memset(graphics::FrameBuffer, BACKGROUND_INDEX, size);

    // The scripts' view of the buttons.
    input::CopyButtonsToKeys();

    // The current screen.
    const bool confirm = Pressed(input::BUTTON_A) || Pressed(input::BUTTON_START);
    const bool back = Pressed(input::BUTTON_B);
    switch (stage::StageState) {
    case MAIN_SCREEN:
        MainScreen(confirm, back);
        break;
    case PLAYER_SELECT_SCREEN:
        PlayerSelectScreen(confirm, back);
        break;
    case STAGELIST_SELECT_SCREEN:
        StageListSelectScreen(confirm, back);
        break;
    case STAGE_SELECT_SCREEN:
        StageSelectScreen(confirm, back);
        break;
    case MOD_LIST_SCREEN:
        ModListScreen(confirm, back);
        break;
    default:
        break;
    }
}

} // namespace koral::devmenu
