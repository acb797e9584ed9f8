#pragma once
// Graphics surfaces: the 24-entry ImageSurface table and the 4 MB ImagePool
// every sheet, font and video picture is decoded into, the three sheet
// formats (GIF, BMP, the run-length GFX), and loading, de-duplication and
// removal of sheets. Main thread only; the loaders use the main file reader.

#include "subsystems/graphics/image_source.h"

#include <cstdint>

namespace koral::graphics {

// Surface slots: 0 the developer menu's font, 16..19 the player's animation
// sheets, the rest for scripts (first free slot).
constexpr int SURFACE_COUNT = 24;
constexpr int SURFACE_NAME_SIZE = 64; // a slot's FileName holds at most 63 characters
constexpr int FIRST_PLAYER_SURFACE = 16;
// One shared pixel store for every surface.
constexpr int32_t IMAGE_POOL_SIZE = 0x400000;
// The GFX colour table: 256 RGB triples, for sprite sheets and stage tile sets alike.
constexpr int GFX_TABLE_BYTES = 768;

struct ImageSurface {
    char FileName[SURFACE_NAME_SIZE]; // full path; empty marks a free slot
    int32_t Height;
    int32_t Width;       // also the row pitch inside ImagePool
    int32_t PixelOffset; // first pixel in ImagePool
};

extern ImageSurface ImageSurfaces[SURFACE_COUNT];
extern uint8_t ImagePool[IMAGE_POOL_SIZE];
// Next free byte of ImagePool; images are appended here in load order.
extern int32_t ImagePoolUsed;

// Script LoadSpriteSheet/LoadVideo: "Data/Sprites/" + name into the first free
// slot, or the slot already holding that path (name rule, nothing loaded).
// Returns the slot whether or not the file loaded; 0 when all 24 slots hold
// other sheets, or when the path is longer than a slot's name (63 characters).
int32_t LoadSpriteSheet(const char* name);

// With index -1 frees the last slot whose FileName matches name; with 0..23
// frees that slot. The rest of ImagePool moves down over the freed pixels and
// every later offset with it. Stops the video when its slot is freed. Other
// indices do nothing. Called by scripts, stage loading and the animation loader.
void RemoveSpriteSheet(const char* name, int32_t index);

// Load one file into the given slot, no name search. False (slot unchanged)
// when the file cannot be opened or the path does not fit a slot's name; false
// and the slot freed when the file holds no image or its size is 0 or would
// fill the whole pool. A pool overflow logs the warning, restarts the fill
// position at 0, leaves the pixels undecoded and still returns true.
bool ReadGifImage(const char* path, int32_t slot);
bool ReadBmpImage(const char* path, int32_t slot);
bool ReadGfxImage(const char* path, int32_t slot);

// Frees all 24 slots and restarts ImagePool at 0 (the pixels stay until
// overwritten); stops the video. Developer-menu set-up and game start.
void ReleaseAllSurfaces();

// Start-of-run state: every slot free and zeroed, ImagePoolUsed 0. Tests.
void ResetSurfaces();

// The pixels of a surface for drawing: null for an index outside the table or a
// surface whose rectangle is empty or does not lie inside ImagePool.
const uint8_t* SurfacePixels(int32_t sheet);

// ---- The decoders themselves, from any source (koral-tool, tests) ----------

enum ImageFormat { IMAGE_NONE = 0, IMAGE_GIF, IMAGE_BMP, IMAGE_GFX };
// By the path's last character: 'f' GIF, 'p' BMP, 'x' GFX.
ImageFormat ImageFormatOf(const char* path);

struct ImageInfo {
    int32_t Width, Height;
    bool Interlaced; // GIF only
};

// Reads the header and leaves src where the pixels begin. False (log line)
// when a GIF has no image or a BMP is not one the engine reads (see
// BmpHeaderProblem); the size is not checked here.
bool ReadImageHeader(ImageSource* src, ImageFormat format, ImageInfo* info);

// The first BMP_HEADER_SIZE bytes of a BMP file decide whether the engine reads
// it: only 8-bit uncompressed bitmaps with a Windows header are. Null when the
// header is one of those, else what is wrong with it, for a message.
constexpr int BMP_HEADER_SIZE = 34;
const char* BmpHeaderProblem(const uint8_t* header);
// Decodes Width x Height pixels to dest + offset (pitch Width). Pixels the
// file does not supply stay untouched. False when the image does not fit destSize.
bool DecodeImagePixels(ImageSource* src, ImageFormat format, const ImageInfo& info, uint8_t* dest,
                       int64_t destSize, int64_t offset);

} // namespace koral::graphics
