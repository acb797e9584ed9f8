// LoadCurrentStage: the full load of a stage folder and the shorter reload of
// another act of the folder loaded last.
#include "data/reader.h"
#include "data/watch.h"
#include "ground/engine.h"
#include "ground/log.h"
#include "ground/text.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage_internal.h"

#include <cstring>

namespace koral::stage {

using engine::WriteErrorLog;
using engine::WriteLog;

namespace {

// Object type slots: 0 and 1 hold the players' scripts, the global and stage
// scripts follow from 2 on.
constexpr int32_t FIRST_SCRIPT_SLOT = 2;
constexpr int32_t OBJECT_TYPE_COUNT = 256;
constexpr int32_t SCRIPT_PATH_SIZE = 256;

uint8_t ReadByte() {
    uint8_t value = 0;
    file::ReadDataFile(&value, 1);
    return value;
}

void ReadString(char* dest, int32_t size) {
    uint8_t length = ReadByte();
    char text[256];
    file::ReadDataFile(text, length);
    text[length] = 0;
    engine::CopyText(dest, static_cast<size_t>(size), text);
}

// Compiles one script file into the next object-type slot, when one is free.
void CompileIntoNextSlot(const char* path, int32_t* slot) {
    if (*slot >= OBJECT_TYPE_COUNT) {
        WriteErrorLog("Script %s not compiled: all %d object types are taken", path,
                      OBJECT_TYPE_COUNT);
        return;
    }
    CompileStageScript(path, (*slot)++);
}

// Reads a script count and compiles each path into the next slot; the file
// stays open across each compile through a position snapshot.
void CompileScriptList(int32_t* slot) {
    int32_t count = ReadByte();
    for (int32_t i = 0; i < count; ++i) {
        char path[SCRIPT_PATH_SIZE];
        ReadString(path, sizeof(path));
        file::FileCursor snapshot;
        file::SavePosition(&snapshot);
        file::CloseDataFile();
        CompileIntoNextSlot(path, slot);
        file::RestorePosition(&snapshot);
    }
}

// The game configuration's global object scripts, when the stage asks for them.
void CompileGlobalScripts(int32_t* slot) {
    if (!OpenStageFile("StageConfig.bin")) return;
    uint8_t loadGlobals = ReadByte();
    file::CloseDataFile();
    if (loadGlobals == 0) return;
    for (int32_t i = 0; i < GameConfig.ScriptCount; ++i)
        CompileIntoNextSlot(GameConfig.Scripts[i], slot);
}

// The stage's colours 96..127, its scripts and its sound effects; with
// scriptsOnly, its scripts alone (the developer reload's trial compile).
void ReadStageConfig(int32_t* slot, bool scriptsOnly) {
    if (!OpenStageFile("StageConfig.bin")) return;
    ReadByte();
    for (int i = 0; i < 32; ++i) {
        uint8_t rgb[3];
        file::ReadDataFile(rgb, 3);
        if (!scriptsOnly) graphics::StorePaletteColour(96 + i, rgb[0], rgb[1], rgb[2]);
    }
    CompileScriptList(slot);
    if (scriptsOnly) {
        file::CloseDataFile();
        return;
    }
    int32_t sfxCount = ReadByte();
    SetStageSfxCount(sfxCount);
    for (int32_t i = 0; i < sfxCount; ++i) {
        char path[SCRIPT_PATH_SIZE];
        ReadString(path, sizeof(path));
        file::FileCursor snapshot;
        file::SavePosition(&snapshot);
        file::CloseDataFile();
        LoadStageSfx(path, i);
        file::RestorePosition(&snapshot);
    }
    file::CloseDataFile();
}

// Every script a stage runs, compiled afresh: the game's object scripts when
// the stage asks for them, the stage's own, the players'. With scriptsOnly,
// the stage configuration's colours and sound effects are left alone.
void CompileStageScripts(bool scriptsOnly) {
    ResetStageScripts();
    int32_t slot = FIRST_SCRIPT_SLOT;
    CompileGlobalScripts(&slot);
    ReadStageConfig(&slot, scriptsOnly);
    CompilePlayerScripts();
}

} // namespace

bool CheckStageScripts(char* complaint, size_t size) {
    if (size > 0) complaint[0] = 0;
    const char *listName, *name, *folder, *actId;
    if (!SelectedStageEntry(&listName, &name, &folder, &actId)) return true;
    SelectStageFolder(folder, actId);
    BeginTrialCompile();
    CompileStageScripts(true);
    return EndTrialCompile(complaint, size);
}

void LoadCurrentStage() {
    FreeChannels();

    const char *listName, *name, *folder, *actId;
    if (!SelectedStageEntry(&listName, &name, &folder, &actId)) {
        WriteLog("No stage at list %d position %d", Stage.ActiveList, Stage.ListPos);
        return;
    }
    SelectStageFolder(folder, actId);

    if (std::strcmp(folder, LastStageFolder) == 0) {
        WriteLog("Reloading Scene %s - %s", listName, name);
    } else {
        engine::CopyText(LastStageFolder, sizeof(LastStageFolder), folder);
        WriteLog("Loading Scene %s - %s", listName, name);
        // What this load reads is what a developer reload watches.
        file::ForgetWatchedFiles();

        FreeStageSfx();
        graphics::LoadPalette("Data/Palettes/MasterPalette.act", 0, 256);
        RemoveStageSurfaces();
        CompileStageScripts(false);

        ReadTileSheet();
        ReadCollisionMaskFile();
        ReadBackgroundFile();
    }

    // The reload joins here.
    ReadChunkFile();
    ResetMusicSlots();
    ResetObjects();
    ReadActFile();
    RunStartupSubs();

    // Camera start on player 0.
    int32_t px, py;
    PlayerStartPosition(&px, &py);
    ScrollWindowLeft = px - engine::ScreenWidth / 2;
    ScrollWindowRight = ScrollWindowLeft + engine::ScreenWidth;
    ScrollWindowTop = py - CAMERA_FOLLOW_LINE;
    ScrollWindowBottom = py + (engine::SCREEN_HEIGHT - CAMERA_FOLLOW_LINE);
}

} // namespace koral::stage
