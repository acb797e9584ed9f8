// The engine's process entry. Any arguments are accepted and none changes
// what the engine does.
#include "ground/engine.h"
#include "host/host.h"
#include "platform/entry.h"

int main(int, char**) {
    return koral::engine::EngineMain();
}
