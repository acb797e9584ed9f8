#pragma once
// The game configuration, "Data/Game/GameConfig.bin": title and description,
// global scripts, global variables, global sound effects, players and the four
// stage lists. ReadGameConfig fills the title, the description, GlobalValues
// and the stage lists; the loaders of the other sections walk the same file
// with OpenGameConfigAt and the string helpers below. Main thread only.
//
// The file: strings are a length byte and the characters; integers are four
// bytes, big-endian, signed. Sections in order: title, second text (unused),
// description, global scripts (count, strings), global variables (count, name
// and value each), global sound effects (count, strings), players (count,
// three strings each), then four stage lists (count, then folder, act id, name
// and a highlight byte per entry).

#include "ground/engine.h"

#include <cstdint>

namespace koral::stage {

constexpr const char* GAME_CONFIG_PATH = "Data/Game/GameConfig.bin";

// Stage lists: four lists of up to 255 entries (one-byte counts; 256 slots).
constexpr int STAGELIST_COUNT = 4;
constexpr int STAGELIST_SIZE = 256;
// Stage folder, act identifier and stage name: 63 characters each.
constexpr int STAGE_TEXT_SIZE = 64;

// The engine's list numbers (the file stores them as presentation, regular,
// special, bonus: its third list is engine list 3, its fourth engine list 2).
enum StageListId : int32_t {
    PRESENTATION_STAGE = 0,
    REGULAR_STAGE = 1,
    BONUS_STAGE = 2,
    SPECIAL_STAGE = 3,
};

struct StageListEntry {
    char Name[STAGE_TEXT_SIZE];   // for display only
    char Folder[STAGE_TEXT_SIZE]; // stage folder under "Data/Stages/"
    char ActId[STAGE_TEXT_SIZE];  // forms the act file name and the act number
    uint8_t Highlighted;          // 0 or 1
};

struct StageListTable {
    StageListEntry Entries[STAGELIST_SIZE];
    int32_t Count; // entries past Count keep what an earlier read left
};
extern StageListTable StageLists[STAGELIST_COUNT];

// The name printed when stage loading starts a stage of engine list L.
extern const char* const StageListNames[STAGELIST_COUNT];

// Engine list that file list f (0 to 3) lands in.
int32_t EngineListOfFileList(int32_t fileList);

// Global variables: up to 255 (one-byte count; 256 slots), names of 31
// characters. Scripts change the values; ReadGameConfig puts them back.
constexpr int GLOBALVAR_COUNT = 256;
constexpr int GLOBALVAR_NAME_SIZE = 32;
struct GlobalVariableTable {
    int32_t Values[GLOBALVAR_COUNT];
    char Names[GLOBALVAR_COUNT][GLOBALVAR_NAME_SIZE];
    int32_t Count;
};
extern GlobalVariableTable GlobalValues;

// Player strings (animation file, script path, display name): 127 characters.
constexpr int PLAYER_TEXT_SIZE = 128;

// Engine start, restart and the developer menu: reads the whole file into the
// state's GameTitle and GameDescription, GlobalValues and StageLists. False,
// with nothing changed, when the file cannot be opened. Uses the main reader.
bool ReadGameConfig(engine::EngineState* state);
inline bool LoadGameConfig(engine::EngineState* state) {
    return ReadGameConfig(state);
}

// ---- Walking the file (other loaders) -------------------------------------

enum GameConfigSection : int32_t {
    CONFIG_TITLE = 0,
    CONFIG_SECOND_TEXT = 1,
    CONFIG_DESCRIPTION = 2,
    CONFIG_GLOBAL_SCRIPTS = 3,
    CONFIG_GLOBAL_VARIABLES = 4,
    CONFIG_SOUND_EFFECTS = 5,
    CONFIG_PLAYERS = 6,
    CONFIG_STAGE_LISTS = 7,
};

// Opens the file through the main reader and reads past the sections before
// `section`; the reader then stands at its first byte (a count byte for the
// lists). False when the file cannot be opened. The caller closes the file.
bool OpenGameConfigAt(GameConfigSection section);

// Reads one string of the current file into a field of destSize bytes. A
// longer string is cut to the field (the rest is read and dropped) with a log
// line, and the result is false.
bool ReadConfigString(char* dest, int destSize);
// Reads past one string of the current file.
void SkipConfigString();
// Reads one byte / one big-endian signed 32-bit integer of the current file.
uint8_t ReadConfigByte();
int32_t ReadConfigInt();

} // namespace koral::stage
