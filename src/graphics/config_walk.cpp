/*
 * Pulls length-prefixed strings and counted lists from the main reader's current file, whose
 * position is the only state the calls share, so the configuration must be open at its start
 * before SkipToPlayers runs.
 */
#include "graphics/config_walk.h"

#include "file/reader.h"

namespace koral::graphics {

uint8_t ReadConfigByte() {
    uint8_t b = 0;
    file::ReadDataFile(&b, 1);
    return b;
}

void ReadConfigString(char* text) {
    // A length of 0 gives an empty string.
    uint8_t len = ReadConfigByte();
    file::ReadDataFile(text, len);
    text[len] = 0;
}

void SkipToPlayers() {
    char text[CONFIG_STRING_SIZE];
    for (int i = 0; i < 3; ++i) ReadConfigString(text); // title, second text, description
    for (int n = ReadConfigByte(); n > 0; --n) ReadConfigString(text); // global scripts
    for (int n = ReadConfigByte(); n > 0; --n) {                       // global variables
        ReadConfigString(text);
        uint8_t value[4];
        file::ReadDataFile(value, 4);
    }
    for (int n = ReadConfigByte(); n > 0; --n) ReadConfigString(text); // sound effects
}

} // namespace koral::graphics
