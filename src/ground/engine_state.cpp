// Definitions of the engine core's global state.
#include "ground/engine.h"

namespace koral::engine {

EngineState Engine = {};
int32_t ScreenWidth = 320;
int32_t ScreenMidX = 160;
std::atomic<bool> QuitRequested{false};
std::atomic<bool> EngineDebugMode{false};
std::atomic<int32_t> BGMVolume{100};
std::atomic<int32_t> SFXVolume{100};

int32_t SinTable512[TRIG512_SIZE];
int32_t CosTable512[TRIG512_SIZE];
int32_t SinTable256[TRIG256_SIZE];
int32_t CosTable256[TRIG256_SIZE];

} // namespace koral::engine
