// One stage file, chosen at build time (KORAL_STAGE_FILE), read by its loader
// from stage folder "Fuzz", act "1". The stage configuration is read the way
// a stage load reads it (scripts, palette, sound effects; the other files of
// the stage are absent); the tile sheet is a GIF when the bytes start like
// one, else the run-length GFX sheet.
#include "fuzz_common.h"

#include "ground/text.h"
#include "subsystems/audio/audio.h"
#include "subsystems/graphics/surfaces.h"
#include "subsystems/script/objects.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"
#include "subsystems/stage/stage_internal.h"

#include <cstring>

#define KORAL_STAGE_CONFIG 0
#define KORAL_STAGE_ACT 1
#define KORAL_STAGE_BACKGROUNDS 2
#define KORAL_STAGE_CHUNKS 3
#define KORAL_STAGE_COLLISION_MASKS 4
#define KORAL_STAGE_TILE_SHEET 5

#ifndef KORAL_STAGE_FILE
#error "KORAL_STAGE_FILE selects the stage file"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koral;
    stage::SelectStageFolder("Fuzz", "1");
#if KORAL_STAGE_FILE == KORAL_STAGE_CONFIG
    static bool audio = false;
    if (!audio) {
        audio::InitAudioOffline(44100);
        audio = true;
    }
    stage::StageListEntry& e = stage::StageLists[stage::REGULAR_STAGE].Entries[0];
    engine::CopyText(e.Folder, sizeof(e.Folder), "Fuzz");
    engine::CopyText(e.ActId, sizeof(e.ActId), "1");
    engine::CopyText(e.Name, sizeof(e.Name), "Fuzz");
    stage::StageLists[stage::REGULAR_STAGE].Count = 1;
    stage::Stage.ActiveList = stage::REGULAR_STAGE;
    stage::Stage.ListPos = 0;
    stage::LastStageFolder[0] = 0;
    fuzz::ServeInput("Data/Stages/Fuzz/StageConfig.bin", data, size);
    stage::LoadCurrentStage();
#elif KORAL_STAGE_FILE == KORAL_STAGE_ACT
    script::ClearObjectTable();
    fuzz::ServeInput("Data/Stages/Fuzz/Act1.bin", data, size);
    stage::ReadActFile();
#elif KORAL_STAGE_FILE == KORAL_STAGE_BACKGROUNDS
    fuzz::ServeInput("Data/Stages/Fuzz/Backgrounds.bin", data, size);
    stage::ReadBackgroundFile();
#elif KORAL_STAGE_FILE == KORAL_STAGE_CHUNKS
    fuzz::ServeInput("Data/Stages/Fuzz/128x128Tiles.bin", data, size);
    stage::ReadChunkFile();
#elif KORAL_STAGE_FILE == KORAL_STAGE_COLLISION_MASKS
    fuzz::ServeInput("Data/Stages/Fuzz/CollisionMasks.bin", data, size);
    stage::ReadCollisionMaskFile();
#elif KORAL_STAGE_FILE == KORAL_STAGE_TILE_SHEET
    bool gif = size >= 3 && memcmp(data, "GIF", 3) == 0;
    fuzz::ServeInput(gif ? "Data/Stages/Fuzz/16x16Tiles.gif" : "Data/Stages/Fuzz/16x16Tiles.gfx",
                     data, size);
    stage::ReadTileSheet();
#endif
    fuzz::EndRun();
    return 0;
}
