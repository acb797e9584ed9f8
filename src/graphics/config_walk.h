#pragma once
// Reading the game configuration's sections up to the players, for the two
// graphics readers that walk it (the player loader and the menu filler).
// Internal to the graphics subsystem; the file's owner reads it completely.

#include <cstdint>

namespace koral::graphics {

constexpr char GAME_CONFIG_PATH[] = "Data/Game/GameConfig.bin";
constexpr int CONFIG_STRING_SIZE = 256; // a length byte: at most 255 characters

// Reads one string (length byte, characters) of the current file into text
// (CONFIG_STRING_SIZE bytes), zero-terminated.
void ReadConfigString(char* text);
uint8_t ReadConfigByte();
// Reads past sections 1 to 6 (titles, global scripts, variables, sound effects).
void SkipToPlayers();

} // namespace koral::graphics
