// GameConfig.bin through every loader that walks it: the engine's read of the
// title, variables and stage lists, the players (animation and script names)
// and the global sound-effect list.
#include "fuzz_common.h"

#include "subsystems/audio/audio.h"
#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/surfaces.h"
#include "subsystems/stage/game_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koral;
    fuzz::UseOfflineAudio();
    graphics::ResetAnimations();
    graphics::ReleaseAllSurfaces();
    fuzz::ServeInput(stage::GAME_CONFIG_PATH, data, size);
    stage::ReadGameConfig(&engine::Engine);
    graphics::LoadPlayerAssets(0);
    graphics::LoadPlayerAssets(1);
    audio::FreeGlobalSoundEffects();
    audio::LoadGlobalSoundEffects();
    fuzz::EndRun();
    return 0;
}
