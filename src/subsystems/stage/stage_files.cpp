// The stage file loaders: act, backgrounds, chunk mappings, collision masks
// and the tile sheet. Every loader opens its own file, reads it through the
// file reader and closes it; counts and sizes from the files are held to the
// tables' limits, and whatever does not fit is dropped with a log line.
#include "subsystems/stage/stage_internal.h"

#include "data/reader.h"
#include "ground/log.h"
#include "ground/text.h"
#include "subsystems/graphics/gif.h"
#include "subsystems/graphics/layers.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/script/compiler_source.h"

#include <cstring>
#include <initializer_list>

namespace koral::stage {

using engine::WriteLog;

// Folder and act identifier of the stage being loaded, copied from the
// selected stage-list entry when a load starts. OpenStageFile composes from them.
static char LoadFolder[STAGE_PATH_SIZE];
static char LoadActId[STAGE_PATH_SIZE];
int32_t ActObjectCount;

namespace {

uint8_t ReadByte() {
    uint8_t value = 0;
    file::ReadDataFile(&value, 1);
    return value;
}

void SkipBytes(int32_t count) {
    uint8_t scratch[256];
    while (count > 0) {
        int32_t part = count < 256 ? count : 256;
        file::ReadDataFile(scratch, part);
        count -= part;
    }
}

// A string is a length byte and that many characters.
void SkipString() {
    SkipBytes(ReadByte());
}

// The empty chunk: never drawn (its plane matches no slot), never solid.
void ResetEmptyChunk() {
    for (int i = EMPTY_CHUNK * CHUNK_TILES; i < CHUNK_TABLE_SIZE; ++i) {
        ChunkTable.PixelStart[i] = 0;
        ChunkTable.TileIndex[i] = 0;
        ChunkTable.Flip[i] = FLIP_NONE;
        ChunkTable.DrawPlane[i] = EMPTY_CHUNK_PLANE;
        ChunkTable.Solidity[0][i] = EMPTY_CHUNK_SOLIDITY;
        ChunkTable.Solidity[1][i] = EMPTY_CHUNK_SOLIDITY;
    }
}

// The act number: the act identifier read by the script integer rule; an
// identifier that is not a number gives 0.
int32_t ActNumber(const char* text) {
    int32_t value = 0;
    return script::ParseScriptInteger(text, &value) ? value : 0;
}

} // namespace

void SelectStageFolder(const char* folder, const char* actId) {
    engine::CopyText(LoadFolder, sizeof(LoadFolder), folder);
    engine::CopyText(LoadActId, sizeof(LoadActId), actId);
}

bool OpenStageFileSized(const char* name, int32_t* size) {
    char path[STAGE_PATH_SIZE];
    bool fits = engine::CopyText(path, sizeof(path), "Data/Stages/") &&
                engine::AppendText(path, sizeof(path), LoadFolder) &&
                engine::AppendText(path, sizeof(path), "/") &&
                engine::AppendText(path, sizeof(path), name);
    if (!fits) {
        WriteLog("Stage path too long (over %d characters): Data/Stages/%s/%s", STAGE_PATH_SIZE - 1,
                 LoadFolder, name);
        return false;
    }
    file::FileCursor info;
    if (!file::OpenDataFile(path, &info)) return false;
    *size = info.Size;
    return true;
}

bool OpenStageFile(const char* name) {
    int32_t size = 0;
    return OpenStageFileSized(name, &size);
}

namespace {

// The two run-length codes of the stage files: a byte other than FF is one
// entry; FF c k stores c k times, less `runShortfall`; FF FF ends. Entries
// past the capacity are read and dropped; the end of the file ends the data.
int32_t DecodeRunLength(uint8_t* dest, int32_t capacity, int32_t runShortfall) {
    int32_t count = 0;
    while (!file::AtEndOfDataFile()) {
        uint8_t b = ReadByte();
        if (b != 0xFF) {
            if (count < capacity) dest[count] = b;
            ++count;
            continue;
        }
        uint8_t value = ReadByte();
        if (value == 0xFF) break;
        int32_t run = ReadByte();
        for (int32_t i = runShortfall; i < run; ++i, ++count) {
            if (count < capacity) dest[count] = value;
        }
    }
    return count;
}

} // namespace

// Line-parallax maps: a run of k stores k - 1 copies.
int32_t DecodeLineParallax(uint8_t* dest, int32_t capacity) {
    return DecodeRunLength(dest, capacity, 1);
}

// GFX tile sheets: a run of k stores k copies.
int32_t DecodeTileRunLength(uint8_t* dest, int32_t capacity) {
    return DecodeRunLength(dest, capacity, 0);
}

void ExpandCollisionMask(const uint8_t* record, int path, int tile) {
    CollisionMaskPath& masks = CollisionMasks[path];
    bool ceiling = (record[0] >> 4) != 0;
    masks.TileAngles[tile] =
        static_cast<uint32_t>(record[1]) | (static_cast<uint32_t>(record[2]) << 8) |
        (static_cast<uint32_t>(record[3]) << 16) | (static_cast<uint32_t>(record[4]) << 24);
    int8_t heights[TILE_PIXELS];
    for (int j = 0; j < 8; ++j) {
        heights[2 * j] = static_cast<int8_t>(record[5 + j] >> 4);
        heights[2 * j + 1] = static_cast<int8_t>(record[5 + j] & 15);
    }
    uint32_t solid = (static_cast<uint32_t>(record[13]) << 8) | record[14]; // bit c = column c
    int8_t* floorTop = &masks.FloorTop[tile * TILE_PIXELS];
    int8_t* roofBottom = &masks.RoofBottom[tile * TILE_PIXELS];
    for (int c = 0; c < TILE_PIXELS; ++c) {
        if (solid & (1u << c)) {
            floorTop[c] = ceiling ? 0 : heights[c];
            roofBottom[c] = ceiling ? heights[c] : 15;
        } else {
            floorTop[c] = MASK_NONE_LOW;
            roofBottom[c] = MASK_NONE_HIGH;
        }
    }
    // Per row, the solid columns that reach it: a floor column from its top
    // down, a ceiling column from row 0 to its bottom. The walls are the first
    // and the last of them.
    uint32_t byHeight[TILE_PIXELS] = {};
    for (int c = 0; c < TILE_PIXELS; ++c)
        if (solid & (1u << c)) byHeight[heights[c]] |= 1u << c;
    uint32_t rowHits[TILE_PIXELS];
    uint32_t reach = 0;
    for (int i = 0; i < TILE_PIXELS; ++i) {
        const int y = ceiling ? TILE_PIXELS - 1 - i : i;
        reach |= byHeight[y];
        rowHits[y] = reach;
    }
    for (int y = 0; y < TILE_PIXELS; ++y) {
        const uint32_t hits = rowHits[y];
        masks.LeftEdge[tile * TILE_PIXELS + y] =
            hits ? static_cast<int8_t>(__builtin_ctz(hits)) : MASK_NONE_LOW;
        masks.RightEdge[tile * TILE_PIXELS + y] =
            hits ? static_cast<int8_t>(31 - __builtin_clz(hits)) : MASK_NONE_HIGH;
    }
}

void ReadActFile() {
    Stage.ActNo = ActNumber(LoadActId);

    char name[STAGE_PATH_SIZE];
    bool fits = engine::CopyText(name, sizeof(name), "Act") &&
                engine::AppendText(name, sizeof(name), LoadActId) &&
                engine::AppendText(name, sizeof(name), ".bin");
    if (!fits || !OpenStageFile(name)) {
        if (!fits) WriteLog("Stage path too long: act file of act %s", LoadActId);
        return;
    }

    // Title; the length byte keeps it within the 255 characters the field holds.
    uint8_t length = ReadByte();
    file::ReadDataFile(ActTitle, length);
    ActTitle[length] = 0;
    ActTitleSplit = length;
    for (int i = 0; i < length; ++i) {
        if (ActTitle[i] == '-') ActTitleSplit = static_cast<uint8_t>(i + 1);
    }

    file::ReadDataFile(LayerSlots, LAYER_SLOT_COUNT);
    PlaneSplit = ReadByte();
    MapLayer& layer = MapLayers[0];
    layer.Width = ReadByte();
    layer.Height = ReadByte();

    Stage.XBoundary1 = Stage.NewXBoundary1 = 0;
    Stage.YBoundary1 = Stage.NewYBoundary1 = 0;
    Stage.XBoundary2 = Stage.NewXBoundary2 = layer.Width * CHUNK_PIXELS;
    Stage.YBoundary2 = Stage.NewYBoundary2 = layer.Height * CHUNK_PIXELS;
    WaterLevel = layer.Height * CHUNK_PIXELS + CHUNK_PIXELS;

    // Chunk numbers the chunk table does not hold become the empty chunk.
    ResetEmptyChunk();
    std::memset(layer.ChunkMap, 0, sizeof(layer.ChunkMap));
    int32_t outOfRange = 0;
    for (int y = 0; y < layer.Height; ++y) {
        uint8_t row[2 * 255];
        file::ReadDataFile(row, 2 * layer.Width);
        for (int x = 0; x < layer.Width; ++x) {
            uint16_t chunk = static_cast<uint16_t>((row[2 * x] << 8) | row[2 * x + 1]);
            if (chunk >= CHUNK_COUNT) {
                chunk = EMPTY_CHUNK;
                ++outOfRange;
            }
            layer.ChunkMap[y * LAYER_MAP_SIZE + x] = chunk;
        }
    }
    if (outOfRange > 0) {
        WriteLog("Act %s: %d cells name a chunk above %d; they stay empty", LoadActId, outOfRange,
                 CHUNK_COUNT - 1);
    }

    // Object type names: read past.
    int32_t names = ReadByte();
    for (int i = 0; i < names; ++i) SkipString();

    // Objects fill entities 32 and up; those beyond the table are dropped.
    int32_t count = ReadByte() << 8;
    count |= ReadByte();
    ActObjectCount = count;
    if (count > ACT_OBJECT_LIMIT) {
        WriteLog("Act %s: %d objects, only the first %d are placed", LoadActId, count,
                 ACT_OBJECT_LIMIT);
    }
    for (int32_t k = 0; k < count; ++k) {
        uint8_t record[6];
        file::ReadDataFile(record, sizeof(record));
        if (k >= ACT_OBJECT_LIMIT) continue;
        int32_t x = (record[2] << 8) | record[3];
        int32_t y = (record[4] << 8) | record[5];
        PlaceActObject(k, record[0], record[1], x, y);
    }

    layer.DrawType = LAYER_HSCROLL;
    file::CloseDataFile();
    graphics::PrepareLayerChunks();
}

void ReadBackgroundFile() {
    for (MapLayer& layer : MapLayers) layer.DrawType = LAYER_NONE;
    for (int i = 0; i < PARALLAX_ENTRY_COUNT; ++i) {
        HorizontalParallax.AutoScrollPos[i] = 0;
        VerticalParallax.AutoScrollPos[i] = 0;
    }
    if (!OpenStageFile("Backgrounds.bin")) return;

    int32_t layerCount = ReadByte();
    for (ParallaxTable* table : {&HorizontalParallax, &VerticalParallax}) {
        table->Count = ReadByte(); // at most 255: always inside the 256 entries
        for (int i = 0; i < table->Count; ++i) {
            table->ScrollFactor[i] = ReadByte();
            table->AutoScrollSpeed[i] = ReadByte() << 10;
            table->AutoScrollPos[i] = 0;
            table->Deform[i] = ReadByte();
        }
    }

    if (layerCount > BACKGROUND_LAYER_LIMIT) {
        WriteLog("Backgrounds.bin: %d layers, only the first %d are loaded", layerCount,
                 BACKGROUND_LAYER_LIMIT);
        layerCount = BACKGROUND_LAYER_LIMIT;
    }
    for (int l = 1; l <= layerCount; ++l) {
        MapLayer& layer = MapLayers[l];
        layer.Width = ReadByte();
        layer.Height = ReadByte();
        layer.DrawType = ReadByte();
        layer.ScrollFactor = ReadByte();
        layer.AutoScrollSpeed = ReadByte() << 10;
        layer.AutoScrollPos = 0;
        std::memset(layer.ChunkMap, 0, sizeof(layer.ChunkMap));
        std::memset(layer.LineParallax, 0, sizeof(layer.LineParallax));
        int32_t lines = DecodeLineParallax(layer.LineParallax, LINE_PARALLAX_SIZE);
        if (lines > LINE_PARALLAX_SIZE) {
            WriteLog("Backgrounds.bin: layer %d has %d parallax lines, only %d are kept", l, lines,
                     LINE_PARALLAX_SIZE);
        }
        for (int y = 0; y < layer.Height; ++y) {
            uint8_t row[255];
            file::ReadDataFile(row, layer.Width);
            for (int x = 0; x < layer.Width; ++x) layer.ChunkMap[y * LAYER_MAP_SIZE + x] = row[x];
        }
    }
    file::CloseDataFile();
}

void ReadChunkFile() {
    if (!OpenStageFile("128x128Tiles.bin")) return;
    constexpr int BATCH = 512;
    uint8_t bytes[BATCH * 3];
    for (int start = 0; start < CHUNK_ENTRY_COUNT; start += BATCH) {
        file::ReadDataFile(bytes, sizeof(bytes));
        for (int j = 0; j < BATCH; ++j) {
            const uint8_t* b = &bytes[j * 3];
            int i = start + j;
            ChunkTable.DrawPlane[i] = (b[0] >> 4) & 3;
            ChunkTable.Flip[i] = (b[0] >> 2) & 3;
            ChunkTable.TileIndex[i] = static_cast<uint16_t>(((b[0] & 3) << 8) | b[1]);
            ChunkTable.PixelStart[i] = ChunkTable.TileIndex[i] << 8;
            ChunkTable.Solidity[0][i] = b[2] >> 4;
            ChunkTable.Solidity[1][i] = b[2] & 15;
        }
    }
    ResetEmptyChunk();
    file::CloseDataFile();
    graphics::PrepareLayerChunks();
}

void ReadCollisionMaskFile() {
    if (!OpenStageFile("CollisionMasks.bin")) return;
    for (int t = 0; t < TILE_COUNT; ++t) {
        for (int p = 0; p < COLLISION_PATH_COUNT; ++p) {
            uint8_t record[15];
            file::ReadDataFile(record, sizeof(record));
            ExpandCollisionMask(record, p, t);
        }
    }
    file::CloseDataFile();
}

namespace {

// Colours 128 to 255 of a 256-colour table at the current position become
// palette entries 128 to 255.
void ReadTileSheetColours() {
    uint8_t colours[256 * 3];
    file::ReadDataFile(colours, sizeof(colours));
    for (int i = 128; i < 256; ++i) {
        graphics::StorePaletteColour(i, colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]);
    }
}

// The top-left pixel's colour of tile 0 is the transparent one.
// Out of line so that the fuzz build can leave this whole-sheet walk untraced.
[[gnu::noinline]] void MarkTransparentColour() {
    uint8_t transparent = TilePixels[0];
    for (uint8_t& pixel : TilePixels) {
        if (pixel == transparent) pixel = 0;
    }
}

bool ReadGifTileSheet() {
    int32_t size = 0;
    if (!OpenStageFileSized("16x16Tiles.gif", &size)) return false;
    graphics::ImageSource source = graphics::FileImageSource(size);
    graphics::GifHeader header;
    if (graphics::ReadGifHeader(&source, &header)) {
        // Only a full 256-colour table gives the sheet's half of the palette.
        if (header.GlobalColourCount == 256) {
            for (int i = 128; i < 256; ++i) {
                const uint8_t* c = &header.GlobalColours[i * 3];
                graphics::StorePaletteColour(i, c[0], c[1], c[2]);
            }
        }
        int32_t width = header.Width;
        int32_t height = header.Height;
        if (width > 0 && height > 0 && static_cast<int64_t>(width) * height > TILE_PIXEL_COUNT) {
            WriteLog("16x16Tiles.gif: %d x %d pixels, only the rows within %d pixels are kept",
                     width, height, TILE_PIXEL_COUNT);
            height = TILE_PIXEL_COUNT / width;
        }
        if (width > 0 && height > 0) {
            graphics::DecodeGifImage(&source, width, height, header.Interlaced, TilePixels,
                                     TILE_PIXEL_COUNT, 0);
        }
    }
    MarkTransparentColour();
    file::CloseDataFile();
    return true;
}

void ReadGfxTileSheet() {
    if (!OpenStageFile("16x16Tiles.gfx")) return;
    SkipBytes(4);
    ReadTileSheetColours();
    int32_t pixels = DecodeTileRunLength(TilePixels, TILE_PIXEL_COUNT);
    if (pixels > TILE_PIXEL_COUNT) {
        WriteLog("16x16Tiles.gfx: %d pixels, only the first %d are kept", pixels, TILE_PIXEL_COUNT);
    }
    MarkTransparentColour();
    file::CloseDataFile();
}

} // namespace

void ReadTileSheet() {
    if (!ReadGifTileSheet()) ReadGfxTileSheet();
    graphics::PrepareLayerTiles();
}

} // namespace koral::stage
