// The engine's process entry. "--record FILE" records the session's buttons
// as a movie for koral-tool run; other arguments are accepted and ignored.
#include "ground/engine.h"
#include "host/host.h"
#include "host/recorder.h"
#include "platform/entry.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (!strcmp(argv[i], "--record") && !koral::engine::RecordSession(argv[i + 1])) {
            fprintf(stderr, "koral: the recording's path is too long: %s\n", argv[i + 1]);
            return 1;
        }
    return koral::engine::EngineMain();
}
