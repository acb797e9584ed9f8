#pragma once
// The developer menu: the built-in screens shown when the game runs from the
// Data/ folder (player, stage list and stage select, the mod list, QUIT), and
// the set-up that either opens it or, with a data pack, starts the first stage.
// Drawn entirely with the two text menus and the font "Data/Game/SystemText.gif"
// in surface 0. Main thread only.

#include <cstdint>

namespace koral::devmenu {

// The menu's screens. The current one lives in stage::StageState while the
// engine is in DeveloperMenu mode; every way into the game sets it to 0
// (StageLoad).
enum DeveloperMenuScreen : int32_t {
    MAIN_SCREEN = 0,
    PLAYER_SELECT_SCREEN = 1,
    STAGELIST_SELECT_SCREEN = 2,
    STAGE_SELECT_SCREEN = 3,
    MOD_LIST_SCREEN = 4,
};

// Where the screens' texts live and how they are placed.
constexpr const char* SYSTEM_TEXT_PATH = "Data/Game/SystemText.gif";
constexpr const char* MASTER_PALETTE_PATH = "Data/Palettes/MasterPalette.act";
constexpr uint8_t BACKGROUND_INDEX = 240; // the whole frame is cleared to it

// The player whose assets were loaded last (-1: none since start-up). Starting
// the game after ReleaseAllSurfaces loads this player's sheets again.
extern int32_t LastPlayerLoaded;

// Engine start-up and the Restart mode, after the game configuration is read:
// stops music and effects, then with a data pack loads player 0 and starts the
// first stage of list 0 (Mode RunStage, StageState StageLoad); without one
// loads the palette and the font and opens the main screen (Mode DeveloperMenu).
// Uses the main file reader; takes the audio lock through the audio calls.
void SetUpDeveloperMenu();

// Main loop, once per frame body while Mode is DeveloperMenu, before the frame
// is presented: clears the frame, copies the buttons into KeyDown/KeyPress,
// runs the current screen (navigation, choices, drawing).
void StepDeveloperMenu();

} // namespace koral::devmenu
