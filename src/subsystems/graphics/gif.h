#pragma once
// The GIF reader: the header walk and the one LZW decoder of the engine, used
// by sprite sheets, video frames and the stage's tile sheet. The decoder is
// line-oriented and keeps its state in fixed tables; nothing is allocated.
// Main thread only (the tables are shared).

#include "subsystems/graphics/image_source.h"

#include <cstdint>

namespace koral::graphics {

// LZW codes are at most 12 bits wide.
constexpr int GIF_CODE_COUNT = 4096;
// Largest colour table a GIF can hold: 256 RGB triples.
constexpr int GIF_TABLE_BYTES = 768;

struct GifHeader {
    int32_t Width; // from the logical screen header: the size the image decodes at
    int32_t Height;
    bool Interlaced;                        // image descriptor flag bit 6
    int32_t GlobalColourCount;              // 0 when the header says there is no global table
    uint8_t GlobalColours[GIF_TABLE_BYTES]; // RGB triples, GlobalColourCount of them
};

// Reads the header, the global colour table (kept in header), skips extension
// blocks by their lengths and any stray byte one at a time up to the image
// separator, then the image descriptor and its local table (size bits
// honoured). Leaves src at the LZW minimum code size. False, with a log line,
// when the source ends before an image descriptor.
bool ReadGifHeader(ImageSource* src, GifHeader* header);

// Skips extension blocks (by their lengths) and stray bytes up to and including
// the image separator 0x2C. False when the source ends first. Video frames use
// it before their own descriptor.
bool SkipToGifImage(ImageSource* src);

// Decodes one image's LZW data (minimum code size, then sub-blocks) from src
// into dest: row y at offset + y * width, rows in interlaced order when
// interlaced is set. Corrupt data stops single lines (their remaining pixels
// stay untouched) and decoding goes on with the next line. Refuses (false,
// log line, nothing written) a size that does not fit inside destSize or a
// minimum code size above 11. Never reads past the image data's terminator.
bool DecodeGifImage(ImageSource* src, int32_t width, int32_t height, bool interlaced, uint8_t* dest,
                    int64_t destSize, int64_t offset);

// The same from the file reader's current file (stage tile sheets, video).
bool DecodeGifImage(int32_t width, int32_t height, bool interlaced, uint8_t* dest, int64_t destSize,
                    int64_t offset);

} // namespace koral::graphics
