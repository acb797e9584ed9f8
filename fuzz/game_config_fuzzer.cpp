// GameConfig.bin through its reader and every loader that takes a section
// from it: the players (animation and script names), the global sound-effect
// list and the developer menu's player and stage-list rows.
#include "fuzz_common.h"

#include "subsystems/audio/audio.h"
#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/menus.h"
#include "subsystems/graphics/surfaces.h"
#include "subsystems/stage/game_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koral;
    fuzz::UseOfflineAudio();
    graphics::ResetAnimations();
    graphics::ReleaseAllSurfaces();
    fuzz::ServeInput(stage::GAME_CONFIG_PATH, data, size);
    stage::ReadGameConfig(&engine::Engine);
    graphics::LoadPlayerAssets(stage::GameConfig, 0);
    graphics::LoadPlayerAssets(stage::GameConfig, 1);
    audio::FreeGlobalSoundEffects();
    audio::LoadGlobalSoundEffects(stage::GameConfig);
    for (int32_t list = -1; list <= 5; ++list) {
        graphics::SetupMenu(1, 0, 0, 0);
        graphics::FillMenuFromConfig(stage::GameConfig, 1, list);
    }
    fuzz::EndRun();
    return 0;
}
