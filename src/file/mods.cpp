// Mods: the scan of "mods/", the redirect lookup and the mod.ini writer.
#include "file/mods.h"

#include "engine/text.h"

namespace koral::file {

ModEntry ModList[MOD_COUNT];
int32_t ModCount = 0;

bool FindModFile(const char* lowerPath, char* dest, int destSize) {
    for (int32_t m = 0; m < ModCount; ++m) {
        const ModEntry& mod = ModList[m];
        if (!mod.Active.load(std::memory_order_relaxed)) continue;
        auto it = mod.Redirects.find(lowerPath);
        if (it == mod.Redirects.end()) continue;
        engine::CopyText(dest, static_cast<size_t>(destSize), it->second.c_str());
        return true;
    }
    return false;
}

void ScanMods() {
    ModCount = 0;
}

void WriteModFiles() {}

} // namespace koral::file
