// Palette files: headerless RGB triples, entry n at byte 3n.
#include "data/reader.h"
#include "ground/log.h"
#include "subsystems/graphics/palette.h"

namespace koral::graphics {

bool LoadPalette(const char* path, int32_t start, int32_t end) {
    if (start < 0) {
        engine::WriteLog("LoadPalette: start index %d of '%s' is below 0", start, path);
        return false;
    }
    file::FileCursor info;
    if (!file::OpenDataFile(path, &info)) return false;
    // Entries wrap at 256, so of a longer run only the last 256 reads survive:
    // start there (same palette, bounded work for any end index).
    if (end > start && int64_t(end) - start > PALETTE_SIZE) start = end - PALETTE_SIZE;
    // Bytes past the end of the file read as zero, so a start beyond the file
    // only needs the position clamped to the file's end.
    int64_t position = int64_t(start) * 3;
    if (position > info.Size) position = info.Size;
    file::SeekDataFile(int32_t(position));
    for (int32_t i = start; i < end; ++i) {
        uint8_t rgb[3];
        file::ReadDataFile(rgb, 3);
        StorePaletteColour(i, rgb[0], rgb[1], rgb[2]);
    }
    file::CloseDataFile();
    return true;
}

} // namespace koral::graphics
