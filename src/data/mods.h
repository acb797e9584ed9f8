#pragma once
// Mods: folders under "mods/" with a "mod.ini" and a "Data" tree. An active
// mod's file replaces the game's file of the same data path for both readers.
//
// ModList and every Redirects map are built once by ScanMods on the main
// thread before anything reads them and never change afterwards; only Active
// changes at run time (developer menu), and the audio thread reads it, so it
// is an atomic.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace koral::file {

// The mod table is fixed: folders past this many are ignored with a log line.
constexpr int MOD_COUNT = 256;
// Name, description, author, version and folder name fields (an INI line is
// shorter than this, so a mod.ini value always fits).
constexpr int MOD_TEXT_SIZE = 256;

struct ModEntry {
    char Name[MOD_TEXT_SIZE];        // default "Unnamed Mod"
    char Description[MOD_TEXT_SIZE]; // default empty
    char Author[MOD_TEXT_SIZE];      // default "Unknown Author"
    char Version[MOD_TEXT_SIZE];     // default "1.0.0"
    // Lower-case data path ("data/sprites/title.gif") -> the mod file's path on disk.
    std::map<std::string, std::string> Redirects;
    char FolderName[MOD_TEXT_SIZE]; // last component of the mod folder's path
    std::atomic<bool> Active;       // flipped by the developer menu, read by the audio thread
};

extern ModEntry ModList[MOD_COUNT];
extern int32_t ModCount;

// Start-up, after the settings and before the data pack is looked for: lists
// "mods/", reads each mod.ini and walks each mod's Data folder. Main thread.
void ScanMods();

// Shutdown and the developer menu's exit from its mod list: rewrites every
// mod's mod.ini (IniDocument::WriteTo: temporary file renamed into place).
// False when any mod.ini could not be written (each logged; that mod's old
// file is kept and the other mods are still written). Main thread.
bool WriteModFiles();

// Both readers, any thread: the first active mod whose Redirects holds
// lowerPath. Copies the mod file's path into dest and returns true, or
// returns false (dest untouched) when no active mod provides the path.
bool FindModFile(const char* lowerPath, char* dest, int destSize);

} // namespace koral::file
