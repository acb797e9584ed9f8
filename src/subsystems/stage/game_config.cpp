// The game configuration file and the tables it fills.
#include "subsystems/stage/game_config.h"

#include "data/reader.h"
#include "ground/log.h"
#include "ground/text.h"

namespace koral::stage {

StageListTable StageLists[STAGELIST_COUNT];
GlobalVariableTable GlobalValues;

const char* const StageListNames[STAGELIST_COUNT] = {
    "Presentation Stages",
    "Regular Stages",
    "Bonus Stages",
    "Special Stages",
};

int32_t EngineListOfFileList(int32_t fileList) {
    static const int32_t map[STAGELIST_COUNT] = {PRESENTATION_STAGE, REGULAR_STAGE, SPECIAL_STAGE,
                                                 BONUS_STAGE};
    return fileList >= 0 && fileList < STAGELIST_COUNT ? map[fileList] : fileList;
}

uint8_t ReadConfigByte() {
    uint8_t b = 0;
    file::ReadDataFile(&b, 1);
    return b;
}

int32_t ReadConfigInt() {
    uint8_t b[4];
    file::ReadDataFile(b, 4);
    uint32_t v = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                 (static_cast<uint32_t>(b[2]) << 8) | b[3];
    return static_cast<int32_t>(v);
}

bool ReadConfigString(char* dest, int destSize) {
    char text[256];
    int length = ReadConfigByte();
    file::ReadDataFile(text, length);
    text[length] = 0;
    if (destSize <= 0) return length == 0;
    int keep = length < destSize ? length : destSize - 1;
    engine::CopyTextN(dest, static_cast<size_t>(destSize), text, static_cast<size_t>(keep));
    if (keep < length) {
        engine::WriteLog("GameConfig: text of %d characters cut to %d: '%s'", length, keep, dest);
        return false;
    }
    return true;
}

void SkipConfigString() {
    char text[256];
    file::ReadDataFile(text, ReadConfigByte());
}

bool OpenGameConfigAt(GameConfigSection section) {
    file::FileCursor info;
    if (!file::OpenDataFile(GAME_CONFIG_PATH, &info)) return false;
    for (int32_t s = CONFIG_TITLE; s < section; ++s) {
        switch (s) {
        case CONFIG_TITLE:
        case CONFIG_SECOND_TEXT:
        case CONFIG_DESCRIPTION:
            SkipConfigString();
            break;
        case CONFIG_GLOBAL_SCRIPTS:
        case CONFIG_SOUND_EFFECTS:
            for (int n = ReadConfigByte(); n > 0; --n) SkipConfigString();
            break;
        case CONFIG_GLOBAL_VARIABLES:
            for (int n = ReadConfigByte(); n > 0; --n) {
                SkipConfigString();
                ReadConfigInt();
            }
            break;
        case CONFIG_PLAYERS:
            for (int n = ReadConfigByte(); n > 0; --n)
                for (int k = 0; k < 3; ++k) SkipConfigString();
            break;
        default:
            break;
        }
    }
    return true;
}

bool ReadGameConfig(engine::EngineState* state) {
    file::FileCursor info;
    if (!file::OpenDataFile(GAME_CONFIG_PATH, &info)) return false;

    ReadConfigString(state->GameTitle, sizeof(state->GameTitle));
    SkipConfigString(); // second text
    ReadConfigString(state->GameDescription, sizeof(state->GameDescription));

    for (int n = ReadConfigByte(); n > 0; --n) SkipConfigString(); // global scripts

    // A one-byte count never exceeds the 256-slot table.
    GlobalValues.Count = ReadConfigByte();
    for (int32_t i = 0; i < GlobalValues.Count; ++i) {
        ReadConfigString(GlobalValues.Names[i], GLOBALVAR_NAME_SIZE);
        GlobalValues.Values[i] = ReadConfigInt();
    }

    for (int n = ReadConfigByte(); n > 0; --n) SkipConfigString(); // sound effects
    for (int n = ReadConfigByte(); n > 0; --n)                     // players
        for (int k = 0; k < 3; ++k) SkipConfigString();

    for (int32_t f = 0; f < STAGELIST_COUNT; ++f) {
        StageListTable& list = StageLists[EngineListOfFileList(f)];
        list.Count = ReadConfigByte();
        for (int32_t k = 0; k < list.Count; ++k) {
            StageListEntry& e = list.Entries[k];
            ReadConfigString(e.Folder, STAGE_TEXT_SIZE);
            ReadConfigString(e.ActId, STAGE_TEXT_SIZE);
            ReadConfigString(e.Name, STAGE_TEXT_SIZE);
            e.Highlighted = ReadConfigByte() != 0 ? 1 : 0;
        }
    }
    file::CloseDataFile();
    return true;
}

} // namespace koral::stage
