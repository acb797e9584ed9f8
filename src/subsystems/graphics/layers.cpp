// Tile layer drawing. A layer is a wrapping map of 128 x 128 chunks of 16 x 16
// tiles. Horizontal-scroll layers are drawn row by row: each screen row takes
// its start column from the parallax entry of its layer line and walks the
// tiles left to right. Vertical-scroll layers are the column-wise counterpart:
// each screen column takes its start row from the parallax entry of its layer
// column and walks the tiles downwards.
#include "subsystems/graphics/layers.h"

#include "ground/engine.h"
#include "subsystems/graphics/display.h"
#include "subsystems/stage/stage.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace koral::graphics {

int32_t HParallaxWidth = -1;
int32_t VParallaxHeight = -1;

// The tile pixels in their four flips (none, X, Y, both), one copy after
// another, then one tile of index 0; and per plane, for every chunk-table
// entry, where its row 0 starts there (the clear tile when the entry is on
// the other plane). Drawing a whole tile row is then one masked copy.
constexpr int32_t FLIP_COPY_SIZE = stage::TILE_PIXEL_COUNT;
constexpr int32_t CLEAR_TILE = 4 * FLIP_COPY_SIZE;
static uint8_t FlippedTiles[4 * FLIP_COPY_SIZE + 256];
static int32_t TileRowStart[2][stage::CHUNK_TABLE_SIZE];

// Tiles at and past this index are all zero in every flipped copy (nothing was
// ever copied there, or only zeros): what PrepareLayerTiles need not touch.
static int32_t PreparedTileEnd = 0;

void PrepareLayerTiles() {
    constexpr int32_t TILE_SIZE = 16, TILE_BYTES = TILE_SIZE * TILE_SIZE;
    // The copies are made up to the last tile with a pixel set, and over what
    // the last preparation left: a small tile sheet leaves most of the copies'
    // memory untouched.
    int32_t used = stage::TILE_COUNT;
    while (used > 0) {
        const uint8_t* tile = &stage::TilePixels[(used - 1) * TILE_BYTES];
        uint8_t any = 0;
        for (int32_t i = 0; i < TILE_BYTES; ++i) any |= tile[i];
        if (any) break;
        --used;
    }
    const int32_t bytes = (used > PreparedTileEnd ? used : PreparedTileEnd) * TILE_BYTES;
    PreparedTileEnd = used;

    uint8_t* plain = &FlippedTiles[stage::FLIP_NONE * FLIP_COPY_SIZE];
    uint8_t* flipX = &FlippedTiles[stage::FLIP_X * FLIP_COPY_SIZE];
    uint8_t* flipY = &FlippedTiles[stage::FLIP_Y * FLIP_COPY_SIZE];
    uint8_t* flipXY = &FlippedTiles[stage::FLIP_XY * FLIP_COPY_SIZE];
    memcpy(plain, stage::TilePixels, bytes);
    // Mirrored rows, then both copies with their rows in reverse order.
    for (int32_t row = 0; row < bytes; row += TILE_SIZE)
        for (int32_t col = 0; col < TILE_SIZE; ++col)
            flipX[row + col] = plain[row + TILE_SIZE - 1 - col];
    for (int32_t tile = 0; tile < bytes; tile += TILE_BYTES) {
        for (int32_t row = 0; row < TILE_SIZE; ++row) {
            const int32_t to = tile + row * TILE_SIZE;
            const int32_t from = tile + (TILE_SIZE - 1 - row) * TILE_SIZE;
            memcpy(flipY + to, plain + from, TILE_SIZE);
            memcpy(flipXY + to, flipX + from, TILE_SIZE);
        }
    }
    PrepareLayerChunks();
}

void PrepareLayerChunks() {
    for (int32_t e = 0; e < stage::CHUNK_TABLE_SIZE; ++e) {
        int32_t start = (stage::ChunkTable.Flip[e] & 3) * FLIP_COPY_SIZE +
                        (stage::ChunkTable.PixelStart[e] & (FLIP_COPY_SIZE - 256));
        for (int32_t plane = 0; plane < 2; ++plane)
            TileRowStart[plane][e] = stage::ChunkTable.DrawPlane[e] == plane ? start : CLEAR_TILE;
    }
}

namespace {

using stage::ChunkTable;
using stage::MapLayer;
using stage::ParallaxTable;
using stage::TilePixels;

constexpr int32_t SCREEN_LINES = engine::SCREEN_HEIGHT;

// Remainder with the sign of the dividend (C's rule), in 64 bits so no product overflows.
int32_t Remainder(int64_t value, int32_t size) {
    return static_cast<int32_t>(value % size);
}

// value modulo size, made non-negative. Positions are nearly always within
// one layer size of the layer, so the division is the rare path.
inline int32_t Wrap(int32_t value, int32_t size) {
    if (value >= 0) return value < size ? value : value % size;
    if (value >= -size) return value + size;
    int32_t r = value % size;
    return r < 0 ? r + size : r;
}

// The layer a slot draws when its draw type is `type`, else null.
MapLayer* SlotLayer(int32_t slot, uint8_t type) {
    if (slot < 0 || slot >= stage::LAYER_SLOT_COUNT) return nullptr;
    int32_t number = stage::LayerSlots[slot];
    if (number >= stage::LAYER_COUNT) return nullptr;
    MapLayer* layer = &stage::MapLayers[number];
    if (layer->DrawType != type || layer->Width == 0 || layer->Height == 0) return nullptr;
    return layer;
}

uint8_t SlotPlane(int32_t slot) {
    return slot >= stage::PlaneSplit ? 1 : 0;
}

// Background layers: advance the layer's own automatic scroll (wrapping only
// upwards) and give its start position along the other axis of `size` pixels.
int32_t BackgroundStart(MapLayer& layer, int32_t camera, int32_t size) {
    layer.AutoScrollPos += layer.AutoScrollSpeed;
    if (layer.AutoScrollPos > size * 65536) layer.AutoScrollPos -= size * 65536;
    int64_t factor = (static_cast<int64_t>(layer.ScrollFactor) * camera) >> 6;
    return Remainder((layer.AutoScrollPos >> 16) + factor, size);
}

// Advances every entry of a parallax table once and positions it in a layer
// of `size` pixels (128 = a factor scrolling 1:1 with the camera).
void ComputeParallax(ParallaxTable& table, int32_t camera, int32_t size) {
    int32_t limit = size * 65536;
    for (int k = 0; k < table.Count; ++k) {
        int64_t factor = (static_cast<int64_t>(table.ScrollFactor[k]) * camera) >> 7;
        table.AutoScrollPos[k] += table.AutoScrollSpeed[k];
        if (table.AutoScrollPos[k] > limit) table.AutoScrollPos[k] -= limit;
        if (table.AutoScrollPos[k] < 0) table.AutoScrollPos[k] += limit;
        table.LinePos[k] = Remainder((table.AutoScrollPos[k] >> 16) + factor, size);
    }
}

// Columns col .. col + count - 1 of a prepared tile row; index 0 leaves the
// screen pixel as it is.
inline void CopyPartialTileRow(uint8_t* out, const uint8_t* src, int32_t col, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint8_t p = src[col + i];
        out[i] = p ? p : out[i];
    }
}

// A whole prepared tile row of 16 pixels: one 16-byte masked copy.
inline void CopyWholeTileRow(uint8_t* out, const uint8_t* src) {
#if defined(__SSE2__)
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i keep = _mm_cmpeq_epi8(pixels, _mm_setzero_si128());
    const __m128i screen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    const __m128i result =
        _mm_or_si128(_mm_and_si128(keep, screen), _mm_andnot_si128(keep, pixels));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
#else
    CopyPartialTileRow(out, src, 0, 16);
#endif
}

} // namespace

void DrawHorizontalLayerTo(uint8_t* dest, int32_t width, int32_t slot) {
    MapLayer* found = SlotLayer(slot, stage::LAYER_HSCROLL);
    if (!found || width <= 0) return;
    MapLayer& layer = *found;
    const int32_t layerWidth = layer.Width * stage::CHUNK_PIXELS;
    const int32_t layerHeight = layer.Height * stage::CHUNK_PIXELS;
    ParallaxTable& parallax = stage::HorizontalParallax;

    // Vertical start, and the foreground's own horizontal positions.
    int32_t y0;
    if (&layer != &stage::MapLayers[0]) {
        y0 = BackgroundStart(layer, stage::YScrollOffset, layerHeight);
    } else {
        y0 = stage::YScrollOffset;
        for (int32_t& pos : parallax.LinePos) pos = stage::XScrollOffset;
        HParallaxWidth = layer.Width;
    }
    // Parallax positions, once per frame and layer width.
    if (HParallaxWidth != layer.Width) {
        ComputeParallax(parallax, stage::XScrollOffset, layerWidth);
        HParallaxWidth = layer.Width;
    }

    // Row by row.
    const int32_t* rowStart = TileRowStart[SlotPlane(slot)];
    int32_t y = Wrap(y0, layerHeight);
    for (int32_t r = 0; r < SCREEN_LINES; ++r) {
        int32_t x = Wrap(parallax.LinePos[layer.LineParallax[y]], layerWidth);
        int32_t cx = x >> 7, tx = (x >> 4) & 7, px = x & 15;
        const uint8_t* tiles = &FlippedTiles[(y & 15) * 16]; // row py of every prepared tile
        const uint16_t* mapRow = &layer.ChunkMap[(y >> 7) * stage::LAYER_MAP_SIZE];
        const int32_t tileRow = ((y >> 4) & 7) * 8;
        uint8_t* out = dest + r * width;
        int32_t remaining = width;
        auto nextTile = [&]() {
            if (++tx == 8) {
                tx = 0;
                if (++cx >= layer.Width) cx = 0;
            }
        };
        // The first tile from column px on (all of it when px is 0).
        if (px != 0) {
            int32_t count = 16 - px < remaining ? 16 - px : remaining;
            CopyPartialTileRow(
                out, &tiles[rowStart[mapRow[cx] * stage::CHUNK_TILES + tileRow + tx]], px, count);
            out += count;
            remaining -= count;
            nextTile();
        }
        // Whole tiles, a chunk's run at a time.
        while (remaining >= 16) {
            const int32_t base = mapRow[cx] * stage::CHUNK_TILES + tileRow;
            int32_t run = 8 - tx;
            if (run > remaining / 16) run = remaining / 16;
            for (int32_t i = 0; i < run; ++i, out += 16)
                CopyWholeTileRow(out, &tiles[rowStart[base + tx + i]]);
            remaining -= run * 16;
            tx += run;
            if (tx == 8) {
                tx = 0;
                if (++cx >= layer.Width) cx = 0;
            }
        }
        // The pixels that remain.
        if (remaining > 0) {
            CopyPartialTileRow(out,
                               &tiles[rowStart[mapRow[cx] * stage::CHUNK_TILES + tileRow + tx]], 0,
                               remaining);
        }
        if (++y >= layerHeight) y = 0;
    }
}

// Vertical-scroll layers. The column parallax entries hold vertical positions
// (the foreground's entry is YScrollOffset), so their factors apply to
// YScrollOffset: a factor of 128 moves a column 1:1 with the camera's height.
void DrawVerticalLayerTo(uint8_t* dest, int32_t width, int32_t slot) {
    MapLayer* found = SlotLayer(slot, stage::LAYER_VSCROLL);
    if (!found || width <= 0) return;
    MapLayer& layer = *found;
    const int32_t layerWidth = layer.Width * stage::CHUNK_PIXELS;
    const int32_t layerHeight = layer.Height * stage::CHUNK_PIXELS;
    ParallaxTable& parallax = stage::VerticalParallax;

    int32_t x0;
    if (&layer != &stage::MapLayers[0]) {
        x0 = BackgroundStart(layer, stage::XScrollOffset, layerWidth);
    } else {
        x0 = stage::XScrollOffset;
        parallax.LinePos[0] = stage::YScrollOffset;
        VParallaxHeight = layer.Height;
    }
    if (VParallaxHeight != layer.Height) {
        ComputeParallax(parallax, stage::YScrollOffset, layerHeight);
        VParallaxHeight = layer.Height;
    }

    const uint8_t plane = SlotPlane(slot);
    int32_t x = Wrap(x0, layerWidth);
    for (int32_t c = 0; c < width; ++c) {
        int32_t y = Wrap(parallax.LinePos[layer.LineParallax[x]], layerHeight);
        int32_t cy = y >> 7, ty = (y >> 4) & 7, py = y & 15;
        const int32_t px = x & 15;
        const int32_t cx = x >> 7;
        const int32_t tx = (x >> 4) & 7;
        uint8_t* out = dest + c;
        int32_t remaining = SCREEN_LINES;
        while (remaining > 0) {
            int32_t count = 16 - py < remaining ? 16 - py : remaining;
            int32_t e =
                layer.ChunkMap[cy * stage::LAYER_MAP_SIZE + cx] * stage::CHUNK_TILES + ty * 8 + tx;
            if (ChunkTable.DrawPlane[e] == plane) {
                uint8_t flip = ChunkTable.Flip[e];
                int32_t col = (flip & stage::FLIP_X) ? 15 - px : px;
                const uint8_t* src = &TilePixels[ChunkTable.PixelStart[e] + col];
                for (int32_t i = 0; i < count; ++i) {
                    int32_t row = (flip & stage::FLIP_Y) ? 15 - (py + i) : py + i;
                    uint8_t p = src[row * 16];
                    if (p) out[i * width] = p;
                }
            }
            out += count * width;
            remaining -= count;
            py = 0;
            if (++ty == 8) {
                ty = 0;
                if (++cy >= layer.Height) cy = 0;
            }
        }
        if (++x >= layerWidth) x = 0;
    }
}

namespace {
int32_t FrameWidth() {
    return engine::ScreenWidth < SCREEN_WIDTH_MAX ? engine::ScreenWidth : SCREEN_WIDTH_MAX;
}
} // namespace

void DrawHorizontalLayer(int32_t slot) {
    DrawHorizontalLayerTo(FrameBuffer, FrameWidth(), slot);
}

void DrawVerticalLayer(int32_t slot) {
    DrawVerticalLayerTo(FrameBuffer, FrameWidth(), slot);
}

} // namespace koral::graphics
