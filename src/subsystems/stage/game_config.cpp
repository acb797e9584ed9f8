// The game configuration file and the tables it fills.
#include "subsystems/stage/game_config.h"

#include "data/reader.h"
#include "ground/log.h"
#include "ground/text.h"

namespace koral::stage {

// Defines the game configuration tables and fills them in one forward pass over the data file. The
// small helpers read bytes, integers and strings from whichever file is open, so they work only
// between OpenDataFile and CloseDataFile, and the order of the calls is the file's layout. Each
// string is read whole before it is cut to its field, which keeps the next read aligned.
StageListTable StageLists[STAGELIST_COUNT];
GlobalVariableTable GlobalValues;

// Indexed by engine list number, so bonus comes before special, the reverse of the file's order.
const char* const StageListNames[STAGELIST_COUNT] = {
    "Presentation Stages",
    "Regular Stages",
    "Bonus Stages",
    "Special Stages",
};

int32_t EngineListOfFileList(int32_t fileList) {
    // The swap of 2 and 3 is its own inverse, so the table also turns an engine list into its file
    // list.
    static const int32_t map[STAGELIST_COUNT] = {PRESENTATION_STAGE, REGULAR_STAGE, SPECIAL_STAGE,
                                                 BONUS_STAGE};
    // A number outside 0 to 3 comes back unchanged; check it before indexing with the result.
    return fileList >= 0 && fileList < STAGELIST_COUNT ? map[fileList] : fileList;
}

GameConfigRecord GameConfig;

namespace {

uint8_t ReadConfigByte() {
    // Stays 0 when the read stores nothing, so a count then reads as an empty section.
    uint8_t b = 0;
    file::ReadDataFile(&b, 1);
    return b;
}

int32_t ReadConfigInt() {
    uint8_t b[4];
    file::ReadDataFile(b, 4);
    // Widened before the shift, since a top byte of 128 or more would not fit a signed int: FF FF
    // FF FE gives -2.
    uint32_t v = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                 (static_cast<uint32_t>(b[2]) << 8) | b[3];
    return static_cast<int32_t>(v);
}

// A text of the file into a field of destSize bytes; a longer one is cut to
// the field with a log line.
void KeepConfigText(char* dest, int destSize, const char* text, int length) {
    // One byte is kept for the terminator: in a 64-byte field 63 characters fit, 64 are cut to 63.
    int keep = length < destSize ? length : destSize - 1;
    engine::CopyTextN(dest, static_cast<size_t>(destSize), text, static_cast<size_t>(keep));
    if (keep < length)
        engine::WriteLog("GameConfig: text of %d characters cut to %d: '%s'", length, keep, dest);
}

// One string (a length byte and the characters) into `text` (256 bytes);
// returns its length.
int ReadConfigText(char* text) {
    int length = ReadConfigByte();
    file::ReadDataFile(text, length);
    // The length is at most 255, so the terminator still falls inside the 256 bytes.
    text[length] = 0;
    return length;
}

void ReadConfigString(char* dest, int destSize) {
    char text[256];
    int length = ReadConfigText(text);
    KeepConfigText(dest, destSize, text, length);
}

void SkipConfigString() {
    char text[256];
    file::ReadDataFile(text, ReadConfigByte());
}

// A one-byte count of paths, each into the next row of `paths`.
int32_t ReadPathList(char (*paths)[CONFIG_PATH_SIZE]) {
    const int32_t count = ReadConfigByte();
    for (int32_t i = 0; i < count; ++i) ReadConfigString(paths[i], CONFIG_PATH_SIZE);
    return count;
}

} // namespace

bool ReadGameConfig(engine::EngineState* state) {
    file::FileCursor info;
    if (!file::OpenDataFile(GAME_CONFIG_PATH, &info)) return false;

    ReadConfigString(state->GameTitle, sizeof(state->GameTitle));
    SkipConfigString(); // second text
    ReadConfigString(state->GameDescription, sizeof(state->GameDescription));

    // One-byte counts never exceed the 256-slot tables.
    GameConfig.ScriptCount = ReadPathList(GameConfig.Scripts);

    GlobalValues.Count = ReadConfigByte();
    for (int32_t i = 0; i < GlobalValues.Count; ++i) {
        ReadConfigString(GlobalValues.Names[i], GLOBALVAR_NAME_SIZE);
        GlobalValues.Values[i] = ReadConfigInt();
    }

    GameConfig.SoundEffectCount = ReadPathList(GameConfig.SoundEffects);

    GameConfig.PlayerCount = ReadConfigByte();
    for (int32_t i = 0; i < GameConfig.PlayerCount; ++i) {
        PlayerEntry& p = GameConfig.Players[i];
        ReadConfigString(p.Animation, PLAYER_TEXT_SIZE);
        ReadConfigString(p.Script, PLAYER_TEXT_SIZE);
        ReadConfigString(p.Name, PLAYER_TEXT_SIZE);
    }

    for (int32_t f = 0; f < STAGELIST_COUNT; ++f) {
        // Only StageLists is reordered; the GameConfig rows stay under f.
        StageListTable& list = StageLists[EngineListOfFileList(f)];
        list.Count = GameConfig.StageRowCount[f] = ReadConfigByte();
        for (int32_t k = 0; k < list.Count; ++k) {
            StageListEntry& e = list.Entries[k];
            ReadConfigString(e.Folder, STAGE_TEXT_SIZE);
            ReadConfigString(e.ActId, STAGE_TEXT_SIZE);
            char name[256];
            // Read once and stored twice: a name of 100 characters is cut to 63 in the entry but
            // whole in the row.
            int length = ReadConfigText(name);
            KeepConfigText(e.Name, STAGE_TEXT_SIZE, name, length);
            StageRow& row = GameConfig.StageRows[f][k];
            KeepConfigText(row.Name, PLAYER_TEXT_SIZE, name, length);
            row.Highlight = ReadConfigByte();
            e.Highlighted = row.Highlight != 0 ? 1 : 0;
        }
    }
    file::CloseDataFile();
    return true;
}

} // namespace koral::stage
