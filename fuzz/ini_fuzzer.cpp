// The INI reader through its two users: the settings file at start-up and a
// mod's mod.ini during the mod scan (which also walks the mod's Data folder).
#include "fuzz_common.h"

#include "data/mods.h"
#include "host/settings.h"

#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koral;
    static bool made = false;
    if (!made) {
        made = mkdir("mods", 0700) == 0 && mkdir("mods/Fuzz", 0700) == 0;
        if (!made) abort();
    }
    fuzz::WriteInputFile(engine::SETTINGS_FILE, data, size);
    fuzz::WriteInputFile("mods/Fuzz/mod.ini", data, size);
    engine::LoadSettings();
    engine::EngineDebugMode = true; // the file may have switched the log off
    file::ScanMods();
    return 0;
}
