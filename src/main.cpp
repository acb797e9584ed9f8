// The engine's process entry. Any arguments are accepted and none changes
// what the engine does.
#include "engine/engine.h"

#include <SDL.h>

int main(int, char**) {
    return koral::engine::EngineMain();
}
