#pragma once
// The game configuration, "Data/Game/GameConfig.bin": title and description,
// global scripts, global variables, global sound effects, players and the four
// stage lists. ReadGameConfig is the file's one reader: it fills the title, the
// description, GlobalValues and the stage lists, and keeps the sections other
// loaders need (global scripts, global sound effects, players) in GameConfig,
// which they are handed. Main thread only.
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

// The sections other loaders take from the file: the global object scripts
// (compiled by stage loading when a stage asks for them), the global sound
// effects (the audio subsystem), the players (animation file, script path and
// display name: the player loader and the developer menu) and the stage lists
// as the developer menu shows them, by file list: each entry's name with 127
// characters (StageLists keeps 63) and its highlight byte as the file has it. Each list holds up to
// 255 entries (one-byte counts; 256 slots); a path keeps 255 characters, a player or menu text 127.
// Written only by ReadGameConfig.
constexpr int CONFIG_LIST_SIZE = 256;
constexpr int CONFIG_PATH_SIZE = 256;
struct PlayerEntry {
    char Animation[PLAYER_TEXT_SIZE];
    char Script[PLAYER_TEXT_SIZE];
    char Name[PLAYER_TEXT_SIZE];
};
struct StageRow {
    char Name[PLAYER_TEXT_SIZE];
    uint8_t Highlight;
};
struct GameConfigRecord {
    int32_t ScriptCount;
    char Scripts[CONFIG_LIST_SIZE][CONFIG_PATH_SIZE];
    int32_t SoundEffectCount;
    char SoundEffects[CONFIG_LIST_SIZE][CONFIG_PATH_SIZE];
    int32_t PlayerCount;
    PlayerEntry Players[CONFIG_LIST_SIZE];
    int32_t StageRowCount[STAGELIST_COUNT];
    StageRow StageRows[STAGELIST_COUNT][STAGELIST_SIZE];
};
extern GameConfigRecord GameConfig;

// Engine start, restart, the developer menu and a new recording: reads the
// whole file into the state's GameTitle and GameDescription, GlobalValues,
// StageLists and GameConfig. False, with nothing changed, when the file cannot
// be opened. A text longer than its field is cut with a log line. Uses the
// main reader.
bool ReadGameConfig(engine::EngineState* state);
inline bool LoadGameConfig(engine::EngineState* state) {
    return ReadGameConfig(state);
}

} // namespace koral::stage
