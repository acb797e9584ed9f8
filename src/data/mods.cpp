// Mods: the scan of "mods/", the redirect lookup and the mod.ini writer.
#include "data/mods.h"

#include "data/reader.h"

#include "ground/ini.h"
#include "ground/log.h"
#include "ground/text.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace koral::file {

namespace fs = std::filesystem;
using engine::WriteLog;

ModEntry ModList[MOD_COUNT];
int32_t ModCount = 0;

namespace {

// Built with "%smods/" from an empty base path.
const char* const ModsFolder = "mods/";

// One document for reading and writing mod.ini files (too large for a stack).
engine::IniDocument ModIni;

// Resets every field, because a slot may still hold a mod from an earlier scan. The mod starts
// inactive, and during a scan only its mod.ini can switch it on.
void SetDefaults(ModEntry* mod) {
    engine::CopyText(mod->Name, sizeof(mod->Name), "Unnamed Mod");
    engine::CopyText(mod->Description, sizeof(mod->Description), "");
    engine::CopyText(mod->Author, sizeof(mod->Author), "Unknown Author");
    engine::CopyText(mod->Version, sizeof(mod->Version), "1.0.0");
    mod->Redirects.clear();
    mod->FolderName[0] = 0;
    mod->Active = false;
}

// The first entry before any section header with exactly this key.
const char* SectionlessValue(const char* key) {
    for (int32_t i = 0; i < ModIni.Count; ++i) {
        const engine::IniEntry& e = ModIni.Entries[i];
        if (!e.HasSection && strcmp(e.Key, key) == 0) return e.Value;
    }
    return nullptr;
}

void ReadModIni(const std::string& path, ModEntry* mod) {
    ModIni.ReadFrom(path.c_str());
    struct Field {
        const char* Key;
        char* Dest;
    } fields[] = {{"Name", mod->Name},
                  {"Description", mod->Description},
                  {"Author", mod->Author},
                  {"Version", mod->Version}};
    for (const Field& f : fields) {
        const char* value = SectionlessValue(f.Key);
        // An absent or empty value leaves the default from SetDefaults in place. All four Dest
        // arrays have MOD_TEXT_SIZE bytes, so one size serves them all.
        if (value && value[0]) engine::CopyText(f.Dest, MOD_TEXT_SIZE, value);
    }
    const char* active = SectionlessValue("Active");
    // Just these two spellings activate a mod; "True" or a missing key leaves it inactive.
    mod->Active = active && (strcmp(active, "true") == 0 || strcmp(active, "1") == 0);
}

// Walks the mod's Data folder. Only regular files inside it count: links
// (to files or folders) are not followed, so no redirect leads outside the
// mod. Key: "data/" + the path below Data, lower case, "/" separators.
void ScanModData(const fs::path& data, ModEntry* mod) {
    std::error_code ec;
    fs::recursive_directory_iterator it(data, fs::directory_options::none, ec);
    for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        fs::file_status st = it->symlink_status(ec);
        if (ec) break;
        if (!fs::is_regular_file(st)) continue;
        std::string value = it->path().string();
        std::string key = "data/" + it->path().lexically_relative(data).generic_string();
        // For mods/Foo/Data/Sprites/Title.GIF the key becomes "data/sprites/title.gif", while
        // value keeps the spelling on disk.
        for (char& c : key) c = c == '\\' ? '/' : engine::LowerAscii(c);
        if (value.size() >= FILE_PATH_SIZE || key.size() >= FILE_PATH_SIZE) {
            WriteLog("Mods: path too long, '%s' skipped", value.c_str());
            continue;
        }
        // Names that differ only in case give the same key. The walk order is unspecified, so
        // which of them comes first depends on the file system.
        mod->Redirects.emplace(std::move(key), std::move(value)); // the first file wins
    }
    if (ec) {
        WriteLog("Data Folder Scanning Error: ");
        WriteLog("%s", ec.message().c_str());
    }
}

} // namespace

bool FindModFile(const char* lowerPath, char* dest, int destSize) {
    for (int32_t m = 0; m < ModCount; ++m) {
        const ModEntry& mod = ModList[m];
        // Relaxed order is enough because the flag publishes no other data: the maps are complete
        // before the readers start.
        if (!mod.Active.load(std::memory_order_relaxed)) continue;
        auto it = mod.Redirects.find(lowerPath);
        if (it == mod.Redirects.end()) continue;
        engine::CopyText(dest, static_cast<size_t>(destSize), it->second.c_str());
        return true;
    }
    return false;
}

void ScanMods() {
    for (int32_t m = 0; m < ModCount; ++m) SetDefaults(&ModList[m]);
    ModCount = 0;
    std::error_code ec;
    if (!fs::is_directory(ModsFolder, ec)) return;
    fs::directory_iterator it(ModsFolder, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError; // a folder that cannot be examined is not a mod
        if (!it->is_directory(entryError)) continue;
        const fs::path& folder = it->path();
        std::string iniPath = folder.string() + "/mod.ini";
        if (!fs::is_regular_file(iniPath, entryError)) continue; // not a mod
        FILE* probe = fopen(iniPath.c_str(), "rb");
        if (!probe) continue;
        fclose(probe);
        std::string folderName = folder.filename().string();
        // Tested after the mod.ini checks, so folders that are not mods neither use up a slot nor
        // cause this log line.
        if (ModCount >= MOD_COUNT) {
            WriteLog("Mods: more than %d mods, '%s' ignored", MOD_COUNT, folderName.c_str());
            continue;
        }
        // Skipped rather than cut short, because WriteModFiles rebuilds the folder's path from
        // FolderName.
        if (folderName.size() >= static_cast<size_t>(MOD_TEXT_SIZE)) {
            WriteLog("Mods: folder name too long, '%s' ignored", folder.string().c_str());
            continue;
        }
        ModEntry& mod = ModList[ModCount];
        SetDefaults(&mod);
        engine::CopyText(mod.FolderName, sizeof(mod.FolderName), folderName.c_str());
        ReadModIni(iniPath, &mod);
        fs::path data = folder / "Data";
        if (fs::is_directory(fs::symlink_status(data, entryError))) ScanModData(data, &mod);
        // Counted last, so FindModFile's loop covers a slot only once it is filled.
        ++ModCount;
    }
    if (ec) {
        WriteLog("Mods Folder Scanning Error: ");
        WriteLog("%s", ec.message().c_str());
    }
}

bool WriteModFiles() {
    std::error_code ec;
    if (!fs::is_directory(ModsFolder, ec)) return true; // nothing to write
    bool written = true;
    for (int32_t m = 0; m < ModCount; ++m) {
        const ModEntry& mod = ModList[m];
        std::string folder = std::string(ModsFolder) + mod.FolderName;
        std::error_code entryError;
        if (!fs::is_directory(folder, entryError)) continue; // gone: skipped silently
        // The document still holds the previous mod's entries. Only the five keys below are stored
        // again; other keys of an old mod.ini are not carried over.
        ModIni.Clear();
        ModIni.StoreText("", "Name", mod.Name);
        ModIni.StoreText("", "Description", mod.Description);
        ModIni.StoreText("", "Author", mod.Author);
        ModIni.StoreText("", "Version", mod.Version);
        ModIni.StoreBool("", "Active", mod.Active.load(std::memory_order_relaxed));
        if (!ModIni.WriteTo((folder + "/mod.ini").c_str())) written = false;
    }
    return written;
}

} // namespace koral::file
