/*
 * Loads GIF, BMP and GFX pictures into one shared pool of 8-bit pixels and keeps a table of
 * surfaces saying where each picture lies. LoadSpriteSheet picks a slot and a reader by the file's
 * last letter; the three readers share ReadImageFile, which opens the file, reads the header,
 * claims the next stretch of the pool and decodes into it. Pictures lie end to end, so
 * RemoveSpriteSheet closes the gap and corrects the offsets of those behind it. Drawing code gets
 * at the pixels through SurfacePixels, which checks the table entry first.
 */
#include "subsystems/graphics/surfaces.h"

#include "data/reader.h"
#include "ground/log.h"
#include "ground/text.h"
#include "subsystems/graphics/gif.h"
#include "subsystems/graphics/video.h"

#include <cstring>

namespace koral::graphics {

// A slot is free when its FileName is empty; the other fields may still hold old values then.
ImageSurface ImageSurfaces[SURFACE_COUNT];
uint8_t ImagePool[IMAGE_POOL_SIZE];
// First unused byte of ImagePool and the PixelOffset of the next picture loaded.
int32_t ImagePoolUsed = 0;

namespace {

constexpr char SPRITE_FOLDER[] = "Data/Sprites/";

// The top byte is made unsigned before the shift, as a value of 128 or more would overflow a
// signed int. Bytes 40 01 00 00 (hex) give 320.
uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ReadBmpHeader(ImageSource* src, ImageInfo* info) {
    uint8_t head[BMP_HEADER_SIZE];
    ReadSource(src, head, BMP_HEADER_SIZE);
    if (const char* problem = BmpHeaderProblem(head)) {
        engine::WriteLog("BMP refused: %s (only 8-bit uncompressed bitmaps are read)", problem);
        return false;
    }
    info->Width = static_cast<int32_t>(Le32(head + 18));
    info->Height = static_cast<int32_t>(Le32(head + 22));
    info->Interlaced = false;
    return true;
}

// Sizes are stored high byte first: 01 40 (hex) is 320. Nothing is checked here; ReadImageFile
// refuses a zero size.
bool ReadGfxHeader(ImageSource* src, ImageInfo* info) {
    uint8_t head[4];
    ReadSource(src, head, 4);
    info->Width = (head[0] << 8) | head[1];
    info->Height = (head[2] << 8) | head[3];
    info->Interlaced = false;
    return true;
}

// The pixels are the file's last Width x Height bytes, bottom row first.
void DecodeBmpPixels(ImageSource* src, const ImageInfo& info, uint8_t* dest) {
    int64_t size = static_cast<int64_t>(info.Width) * info.Height;
    int64_t start = src->Size - size;
    if (start < 0) {
        engine::WriteErrorLog("BMP: the file holds fewer than %d x %d pixels", info.Width,
                              info.Height);
        return;
    }
    // Counting back from the end skips header and colour table whatever their length. With 4 x 3
    // pixels in a file of 1090 bytes, reading starts at 1078 and the rows go to dest + 8, dest + 4
    // and dest + 0.
    SeekSource(src, static_cast<int32_t>(start));
    for (int32_t row = info.Height - 1; row >= 0; --row)
        ReadSource(src, dest + static_cast<int64_t>(row) * info.Width, info.Width);
}

// Run-length stream after the colour table: b != 0xFF one pixel; 0xFF v n
// n pixels of v; 0xFF 0xFF the end. Surplus pixels are read and dropped.
void DecodeGfxPixels(ImageSource* src, const ImageInfo& info, uint8_t* dest) {
    // Read only to move the source on to the pixels; the colours are not used.
    uint8_t table[GFX_TABLE_BYTES];
    ReadSource(src, table, GFX_TABLE_BYTES);
    int64_t count = static_cast<int64_t>(info.Width) * info.Height;
    int64_t pos = 0;
    // The bytes 07 FF 05 03 FF FF (hex) give the pixels 7 5 5 5. A stream that ends early leaves
    // the rest of dest as it was.
    while (!SourceAtEnd(src)) {
        uint8_t b = ReadSourceByte(src);
        if (b != 0xFF) {
            if (pos < count) dest[pos] = b;
            ++pos;
            continue;
        }
        uint8_t v = ReadSourceByte(src);
        if (v == 0xFF) break;
        int32_t n = ReadSourceByte(src);
        for (int32_t i = 0; i < n; ++i, ++pos)
            if (pos < count) dest[pos] = v;
    }
}

const char* FormatName(ImageFormat format) {
    return format == IMAGE_GIF ? "GIF" : format == IMAGE_BMP ? "BMP" : "GFX";
}

// The loader steps common to the three formats.
bool ReadImageFile(const char* path, int32_t slot, ImageFormat format) {
    if (slot < 0 || slot >= SURFACE_COUNT) return false;
    if (std::strlen(path) >= SURFACE_NAME_SIZE) {
        engine::WriteLog("Image path '%s' is longer than %d characters", path,
                         SURFACE_NAME_SIZE - 1);
        return false;
    }
    file::FileCursor cursor;
    if (!file::OpenDataFile(path, &cursor)) return false;
    ImageSurface& s = ImageSurfaces[slot];
    // The name marks the slot as taken, so it is written only once the file is open: a missing
    // file leaves the slot unchanged.
    engine::CopyText(s.FileName, sizeof s.FileName, path);
    ImageSource src = FileImageSource(cursor.Size);
    ImageInfo info;
    bool ok = ReadImageHeader(&src, format, &info);
    int64_t size = static_cast<int64_t>(info.Width) * info.Height;
    // The product is 64-bit because 70000 x 70000 would overflow 32 bits. A BMP with a negative
    // height is refused here too.
    if (ok && (info.Width <= 0 || info.Height <= 0 || size >= IMAGE_POOL_SIZE)) {
        engine::WriteErrorLog("%s '%s' of %d x %d pixels refused", FormatName(format), path,
                              info.Width, info.Height);
        ok = false;
    }
    // Clearing the name frees the slot again, and the file must be closed on this path as well.
    if (!ok) {
        s.FileName[0] = 0;
        file::CloseDataFile();
        return false;
    }
    s.Width = info.Width;
    s.Height = info.Height;
    s.PixelOffset = ImagePoolUsed;
    // On overflow the surface keeps its name, size and offset but gets no pixels, and the result
    // is still true. The next picture is then stored from the start of the pool, over what lies
    // there.
    if (ImagePoolUsed + size >= IMAGE_POOL_SIZE) {
        engine::WriteLog(format == IMAGE_GIF ? "WARNING: Exceeded max gfx surface size!"
                                             : "WARNING: Exceeded max gfx size!");
        ImagePoolUsed = 0;
    } else {
        DecodeImagePixels(&src, format, info, ImagePool, IMAGE_POOL_SIZE, s.PixelOffset);
        ImagePoolUsed += static_cast<int32_t>(size);
    }
    file::CloseDataFile();
    return true;
}

} // namespace

// Only the last letter counts, and only in lower case.
ImageFormat ImageFormatOf(const char* path) {
    size_t len = std::strlen(path);
    if (len == 0) return IMAGE_NONE;
    switch (path[len - 1]) {
    case 'f':
        return IMAGE_GIF;
    case 'p':
        return IMAGE_BMP;
    case 'x':
        return IMAGE_GFX;
    default:
        return IMAGE_NONE;
    }
}

// Returns nullptr for a readable header, otherwise a literal for the log. The caller must supply
// at least 34 bytes. The header size is tested before depth and compression because their
// positions hold only for the Windows headers.
const char* BmpHeaderProblem(const uint8_t* header) {
    if (header[0] != 'B' || header[1] != 'M') return "no 'BM' signature";
    const uint32_t headerSize = Le32(header + 14);
    const uint32_t bits = header[28] | (header[29] << 8);
    const uint32_t compression = Le32(header + 30);
    // 12, 16 and 64 bytes are the OS/2 headers (their fields sit elsewhere or
    // mean other things); 40, 52, 56, 108 and 124 the Windows ones, all with
    // the same first fields.
    if (headerSize == 12 || headerSize == 16 || headerSize == 64) return "an OS/2 header";
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return "an unknown header size";
    switch (bits) {
    case 8:
        break;
    case 1:
        return "1 bit per pixel";
    case 4:
        return "4 bits per pixel";
    case 16:
        return "16 bits per pixel";
    case 24:
        return "24 bits per pixel";
    case 32:
        return "32 bits per pixel";
    default:
        return "an unknown pixel depth";
    }
    switch (compression) {
    case 0:
        return nullptr;
    case 1:
    case 2:
        return "run-length compression";
    case 3:
    case 6:
        return "bit fields";
    case 4:
    case 5:
        return "an embedded JPEG or PNG picture";
    default:
        return "an unknown compression";
    }
}

// The info is zeroed first because ReadImageFile computes the size before it looks at the result.
bool ReadImageHeader(ImageSource* src, ImageFormat format, ImageInfo* info) {
    *info = ImageInfo{0, 0, false};
    switch (format) {
    case IMAGE_GIF: {
        // Being static, it is shared by all calls, so only one thread at a time may read GIF
        // headers.
        static GifHeader header; // 800 bytes: kept off the stack
        if (!ReadGifHeader(src, &header)) return false;
        info->Width = header.Width;
        info->Height = header.Height;
        info->Interlaced = header.Interlaced;
        return true;
    }
    case IMAGE_BMP:
        return ReadBmpHeader(src, info);
    case IMAGE_GFX:
        return ReadGfxHeader(src, info);
    default:
        return false;
    }
}

// Call after ReadImageHeader on the same source: GFX decoding carries on from where the header
// ended. The range check keeps the whole picture within dest before a decoder runs.
bool DecodeImagePixels(ImageSource* src, ImageFormat format, const ImageInfo& info, uint8_t* dest,
                       int64_t destSize, int64_t offset) {
    int64_t size = static_cast<int64_t>(info.Width) * info.Height;
    if (info.Width <= 0 || info.Height <= 0 || offset < 0 || offset + size > destSize) return false;
    switch (format) {
    case IMAGE_GIF:
        return DecodeGifImage(src, info.Width, info.Height, info.Interlaced, dest, destSize,
                              offset);
    case IMAGE_BMP:
        DecodeBmpPixels(src, info, dest + offset);
        return true;
    case IMAGE_GFX:
        DecodeGfxPixels(src, info, dest + offset);
        return true;
    default:
        return false;
    }
}

bool ReadGifImage(const char* path, int32_t slot) {
    return ReadImageFile(path, slot, IMAGE_GIF);
}
bool ReadBmpImage(const char* path, int32_t slot) {
    return ReadImageFile(path, slot, IMAGE_BMP);
}
bool ReadGfxImage(const char* path, int32_t slot) {
    return ReadImageFile(path, slot, IMAGE_GFX);
}

int32_t LoadSpriteSheet(const char* name) {
    char path[file::FILE_PATH_SIZE];
    engine::CopyText(path, sizeof path, SPRITE_FOLDER);
    if (!engine::AppendText(path, sizeof path, name) || std::strlen(path) >= SURFACE_NAME_SIZE) {
        engine::WriteLog("Sprite sheet name '%s' is too long", name);
        return 0;
    }
    int32_t slot = -1;
    // A sheet already loaded is reused only if it sits before the first free slot, since the
    // search ends there.
    for (int32_t i = 0; i < SURFACE_COUNT; ++i) {
        if (ImageSurfaces[i].FileName[0] == 0) {
            slot = i;
            break;
        }
        if (engine::NamesMatch(ImageSurfaces[i].FileName, path)) return i;
    }
    if (slot < 0) return 0;
    // The folder prefix keeps the path from being empty, so there is a last letter even for an
    // empty name.
    switch (path[std::strlen(path) - 1]) {
    case 'f':
        ReadGifImage(path, slot);
        break;
    case 'p':
        ReadBmpImage(path, slot);
        break;
    case 'x':
        ReadGfxImage(path, slot);
        break;
    case 'v':
        OpenVideo(path, slot);
        break;
    default:
        break;
    }
    // The slot is returned even if an image could not be read; its name is then empty, so a later
    // load can take it.
    return slot;
}

// With index -1 the name must equal the stored path, folder included, and the last match wins;
// otherwise the name is ignored.
void RemoveSpriteSheet(const char* name, int32_t index) {
    int32_t slot = -1;
    if (index == -1) {
        for (int32_t i = 0; i < SURFACE_COUNT; ++i)
            if (ImageSurfaces[i].FileName[0] != 0 &&
                engine::NamesMatch(name, ImageSurfaces[i].FileName))
                slot = i;
    } else if (index >= 0 && index < SURFACE_COUNT) {
        slot = index;
    }
    if (slot < 0 || ImageSurfaces[slot].FileName[0] == 0) return;

    ImageSurface& s = ImageSurfaces[slot];
    int64_t size = static_cast<int64_t>(s.Width) * s.Height;
    int64_t off = s.PixelOffset;
    s.FileName[0] = 0;
    StopVideoOnSurface(slot);
    if (size <= 0) return;
    // Move the rest of the store down over the freed pixels, never reaching
    // outside it (a surface left over from a pool overflow may stick out).
    if (off >= 0 && off + size < IMAGE_POOL_SIZE)
        std::memmove(ImagePool + off, ImagePool + off + size,
                     static_cast<size_t>(IMAGE_POOL_SIZE - off - size));
    // The count can be smaller than the freed size after an overflow has set it back to 0, hence
    // the clamp.
    int64_t used = ImagePoolUsed - size;
    ImagePoolUsed = used < 0 ? 0 : static_cast<int32_t>(used);
    // Follows the move above. With pictures of 100, 50 and 30 pixels at 0, 100 and 150, removing
    // the second brings the third to 100 and the count from 180 to 130.
    for (ImageSurface& other : ImageSurfaces)
        if (other.PixelOffset > off) other.PixelOffset -= static_cast<int32_t>(size);
}

// Frees the slots by name only; sizes and offsets stay, so SurfacePixels still answers for them
// until they are reloaded. ResetSurfaces clears these too.
void ReleaseAllSurfaces() {
    for (ImageSurface& s : ImageSurfaces) s.FileName[0] = 0;
    ImagePoolUsed = 0;
    StopVideoOnSurface(-1);
}

void ResetSurfaces() {
    std::memset(ImageSurfaces, 0, sizeof ImageSurfaces);
    ImagePoolUsed = 0;
    StopVideoOnSurface(-1);
}

// The pointer must not be kept across RemoveSpriteSheet, which moves pixels within the pool. The
// end is computed in 64 bits so that large sizes cannot wrap past the check.
const uint8_t* SurfacePixels(int32_t sheet) {
    if (sheet < 0 || sheet >= SURFACE_COUNT) return nullptr;
    const ImageSurface& s = ImageSurfaces[sheet];
    if (s.Width <= 0 || s.Height <= 0 || s.PixelOffset < 0) return nullptr;
    if (static_cast<int64_t>(s.PixelOffset) + static_cast<int64_t>(s.Width) * s.Height >
        IMAGE_POOL_SIZE)
        return nullptr;
    return ImagePool + s.PixelOffset;
}

} // namespace koral::graphics
