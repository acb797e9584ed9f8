// A stage folder's sources -> StageConfig.bin, Act<ID>.bin, Backgrounds.bin,
// 128x128Tiles.bin, CollisionMasks.bin and 16x16Tiles.gif.
//
// Sources in the folder:
//   stage.txt        globals yes|no, script PATH, sfx PATH
//   palette.txt      colours 96..255 of the stage (96..127 go to the stage
//                    configuration, 128..255 into the tile sheet's colour table)
//   tiles.txt        the tile set as pixel art; collision comes from the art
//   backgrounds.txt  parallax entries and background layers
//   act<ID>.txt      one per act: title, layer slots, the map and the objects
// Maps are written one character per 16 x 16 tile; the builder cuts every map
// into 128 x 128 chunks and shares identical chunks between all layers and acts.
#include "forge/forge.h"
#include "forge/game.h"
#include "forge/stage_model.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace koral::forge {

namespace {

// Builds the binary files of one stage from its folder of sources. The stage configuration and the
// game source give the object type names that acts refer to, and the tile set comes next because
// legends and maps name its tiles. Backgrounds and then acts are cut into chunks that go into one
// shared set, so the order of this work decides the chunk numbers. The outputs are assembled in
// memory and written after the sources have passed their checks. The text readers also serve the
// conversion of a stage's sources to map-editor files.
constexpr int CHUNK_LIMIT = 512;
constexpr int BACKGROUND_CHUNK_LIMIT = 256; // background maps store one byte per chunk

using Chunk = std::array<Placement, 64>;

struct ChunkSet {
    std::vector<Chunk> Chunks; // chunk 0 is empty
    // Returns the number of an equal chunk if there is one, otherwise appends. The numbers are
    // positions that encoded maps already hold, so entries must not be moved or removed later.
    int Add(const Chunk& c) {
        for (size_t i = 0; i < Chunks.size(); ++i)
            if (Chunks[i] == c) return static_cast<int>(i);
        Chunks.push_back(c);
        return static_cast<int>(Chunks.size() - 1);
    }
};

// A character of a map and what it places.
using Legend = std::map<char, Placement>;

} // namespace

// Puts an empty tile in front, so tile 0 is empty and the first tile of the file gets number 1.
// Reading goes on after an error to report more of them. A set returned with false must not be
// used, because a tile with the wrong number of rows stays in it.
bool ReadTiles(const fs::path& path, TileSet* set, Diagnostics* diag) {
    Tile empty;
    empty.Name = ".";
    empty.Art.Width = empty.Art.Height = 16;
    empty.Art.Pixels.assign(256, 0);
    set->Tiles.push_back(empty);
    SourceFile src;
    if (!ReadSource(path, &src, diag)) return false;
    // Colour 0 counts as open space when collision is taken from the art. Key lines add to this
    // table as they are met, so they must stand above the tiles that use them.
    std::map<char, int> keys{{'.', 0}};
    bool ok = true;
    for (size_t i = 0; i < src.Lines.size();) {
        const auto& t = src.Lines[i].Tokens;
        int64_t v;
        if (t[0] == "key" && t.size() == 3 && t[1].size() == 1 && ParseInt(t[2], &v) && v >= 0 &&
            v <= 255) {
            keys[t[1][0]] = static_cast<int>(v);
            ++i;
        } else if (t[0] == "tile" && t.size() >= 2) {
            Tile tile;
            tile.Name = t[1];
            for (size_t k = 2; k < t.size(); ++k) {
                if (t[k] == "ceiling")
                    tile.Ceiling = true;
                else if (t[k] == "nocollide")
                    tile.NoCollide = true;
                else {
                    diag->Error(src.Where(src.Lines[i]), "unknown tile flag '" + t[k] + "'");
                    ok = false;
                }
            }
            if (set->Find(tile.Name) >= 0) {
                diag->Error(src.Where(src.Lines[i]), "tile '" + tile.Name + "' defined twice");
                ok = false;
            }
            size_t next;
            // The call stands left of && so that it runs even after an earlier error; next is
            // needed to go on behind the pixel rows.
            ok = ReadPixelRows(src, i + 1, keys, 16, &tile.Art, &next, diag) && ok;
            if (tile.Art.Height != 16) {
                diag->Error(src.Where(src.Lines[i]), "a tile has 16 rows of 16 pixels");
                ok = false;
            }
            set->Tiles.push_back(tile);
            i = next;
        } else {
            diag->Error(src.Where(src.Lines[i]), "expected 'key C INDEX' or 'tile NAME [flags]'");
            ok = false;
            ++i;
        }
    }
    // The count includes the empty tile 0, hence 1023 in the message. The chunk file has ten bits
    // for a tile number, and 1023 is the highest that fits.
    if (set->Tiles.size() > TILE_LIMIT) {
        diag->Error(src.Name, "more than 1023 tiles");
        ok = false;
    }
    return ok;
}

namespace {

// "tile C NAME [flipx|flipy|flipxy] [solid N | solid A B] [plane N]"
bool ReadLegendLine(const SourceFile& src, const SourceLine& line, const TileSet& tiles,
                    Legend* legend, Diagnostics* diag) {
    const auto& t = line.Tokens;
    if (t.size() < 3 || t[1].size() != 1) {
        diag->Error(src.Where(line),
                    "expected 'tile C NAME [flipx|flipy|flipxy] [solid N [N]] [plane N]'");
        return false;
    }
    int index = tiles.Find(t[2]);
    if (index < 0) {
        diag->Error(src.Where(line), "no tile named '" + t[2] + "'");
        return false;
    }
    // Starts from the defaults for this tile; the options that follow overwrite single fields of
    // it.
    Placement p = DefaultPlacement(tiles, index);
    for (size_t k = 3; k < t.size(); ++k) {
        int64_t a, b;
        // Bit 0 mirrors left to right and bit 1 top to bottom. The words replace one another, so
        // mirroring both ways takes 'flipxy', not 'flipx flipy'.
        if (t[k] == "flipx")
            p.Flip = 1;
        else if (t[k] == "flipy")
            p.Flip = 2;
        else if (t[k] == "flipxy")
            p.Flip = 3;
        else if (t[k] == "solid" && k + 1 < t.size() && ParseInt(t[k + 1], &a) && a >= 0 &&
                 a <= 15) {
            // One number serves both collision planes; a second one right after it replaces the
            // value for plane B. 'solid 3' gives 3 and 3, 'solid 0 15' gives 0 and 15. If the next
            // token is no number from 0 to 15, it is left for the next turn of the loop.
            p.SolidA = p.SolidB = static_cast<int>(a);
            ++k;
            if (k + 1 < t.size() && ParseInt(t[k + 1], &b) && b >= 0 && b <= 15) {
                p.SolidB = static_cast<int>(b);
                ++k;
            }
        } else if (t[k] == "plane" && k + 1 < t.size() && ParseInt(t[k + 1], &a) && a >= 0 &&
                   a <= 3) {
            p.Plane = static_cast<int>(a);
            ++k;
        } else {
            diag->Error(src.Where(line), "unknown placement option '" + t[k] + "'");
            return false;
        }
    }
    (*legend)[t[1][0]] = p;
    // Map cells copy the placement when their rows are read, so a second line for the same
    // character affects the maps below it and leaves earlier ones as they were.
    return true;
}

// Reads rows from line first up to a line holding just 'end' and sets next to the line after it.
// The grid is as wide as its longest row, and cells without a character stay empty. Unknown
// characters are reported one by one and leave their cell empty.
bool ReadMapRows(const SourceFile& src, size_t first, const Legend& legend, MapGrid* grid,
                 size_t* next, Diagnostics* diag) {
    bool ok = true;
    std::vector<const SourceLine*> rows;
    size_t i = first;
    for (; i < src.Lines.size(); ++i) {
        if (src.Lines[i].Tokens.size() == 1 && src.Lines[i].Tokens[0] == "end") break;
        rows.push_back(&src.Lines[i]);
    }
    // Without an 'end' the rows run to the end of the file, and next then lies past the last line,
    // which also ends the caller's loop.
    if (i >= src.Lines.size()) {
        diag->Error(src.Name, "map rows without a closing 'end'");
        ok = false;
    }
    *next = i + 1;
    grid->Height = static_cast<int>(rows.size());
    grid->Width = 0;
    for (const SourceLine* row : rows)
        grid->Width = std::max(grid->Width, int(row->Tokens[0].size()));
    grid->Cells.assign(static_cast<size_t>(grid->Width) * grid->Height, Placement{});
    for (int y = 0; y < grid->Height; ++y) {
        const std::string& text = rows[y]->Tokens[0];
        for (int x = 0; x < static_cast<int>(text.size()); ++x) {
            char c = text[x];
            // Skipped before the legend is searched, so '.' means empty even if a tile line names
            // that character.
            if (c == '.') continue;
            auto it = legend.find(c);
            if (it == legend.end()) {
                diag->Error(src.Where(*rows[y]),
                            std::string("map character '") + c + "' has no tile");
                ok = false;
                continue;
            }
            grid->Cells[y * grid->Width + x] = it->second;
        }
    }
    return ok;
}

// Cuts a map into chunks; returns the chunk numbers row by row.
std::vector<int> CutChunks(const MapGrid& grid, ChunkSet* chunks, int* widthChunks,
                           int* heightChunks) {
    *widthChunks = (grid.Width + 7) / 8;
    *heightChunks = (grid.Height + 7) / 8;
    // Sizes are rounded up, so a map 20 tiles wide takes (20 + 7) / 8 = 3 chunks. An empty map
    // gives 0 x 0 chunks and no numbers.
    std::vector<int> numbers;
    for (int cy = 0; cy < *heightChunks; ++cy) {
        for (int cx = 0; cx < *widthChunks; ++cx) {
            Chunk c{};
            for (int ty = 0; ty < 8; ++ty) {
                for (int tx = 0; tx < 8; ++tx) {
                    int x = cx * 8 + tx, y = cy * 8 + ty;
                    // Cells beyond the right or bottom edge of the map stay empty in the last
                    // chunks. Inside it, the tile at column 9, row 2 lands in chunk column 1 at
                    // index 2 * 8 + 1 = 17.
                    if (x < grid.Width && y < grid.Height)
                        c[ty * 8 + tx] = grid.Cells[y * grid.Width + x];
                }
            }
            // An entirely empty chunk equals chunk 0, which the stage build adds before it cuts a
            // map, so it gets number 0.
            numbers.push_back(chunks->Add(c));
        }
    }
    return numbers;
}

// ---- Collision masks from the tile art ----------------------------------------

int AngleOf(double dy, double dx) {
    // A full turn is 256 units and y points down. A drop of 15 over 15 columns gives 32; a rise of
    // the same size gives -32, which the mask turns into 224.
    double a = std::atan2(dy, dx) * 128.0 / M_PI;
    return static_cast<int>(std::lround(a)) & 255;
}

// Reduces a tile to one height per column, a bit per column that has pixels, and four surface
// angles, 15 bytes in all. A floor tile keeps the topmost pixel of a column, a ceiling tile the
// lowest; holes and further edges in the art are lost. Colour 0 is open and other colours are
// solid.
void EncodeCollision(const Tile& tile, Bytes* out) {
    bool solid[16][16] = {};
    if (!tile.NoCollide)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) solid[y][x] = tile.Art.Pixels[y * 16 + x] != 0;
    int height[16] = {};
    int columns = 0;
    int first = -1, last = -1;
    for (int c = 0; c < 16; ++c) {
        int top = -1, bottom = -1;
        for (int y = 0; y < 16; ++y)
            if (solid[y][c]) {
                if (top < 0) top = y;
                bottom = y;
            }
        // A column without pixels keeps height 0, which is also the height of a column filled from
        // the top. The bit in columns tells the two apart.
        if (top < 0) continue;
        columns |= 1 << c;
        height[c] = tile.Ceiling ? bottom : top;
        if (first < 0) first = c;
        last = c;
    }
    // The masks as the engine expands them, for the wall and roof angles.
    int floorTop[16], roofBottom[16];
    // 64 and -64 lie outside the 16 rows and mark a column without pixels, so the row scan below
    // finds nothing there. A floor tile counts as filled from its surface down to row 15, a
    // ceiling tile from row 0 down to its lowest pixel.
    for (int c = 0; c < 16; ++c) {
        bool s = (columns >> c) & 1;
        floorTop[c] = !s ? 64 : tile.Ceiling ? 0 : height[c];
        roofBottom[c] = !s ? -64 : tile.Ceiling ? height[c] : 15;
    }
    int leftEdge[16], rightEdge[16];
    int rowFirst = -1, rowLast = -1;
    for (int y = 0; y < 16; ++y) {
        leftEdge[y] = 64;
        rightEdge[y] = -64;
        for (int c = 0; c < 16; ++c) {
            // Wall edges are found on the filled shape, not on the art, so they agree with the
            // heights that are written out.
            bool s = tile.Ceiling ? (roofBottom[c] >= 0 && y <= roofBottom[c]) : (y >= floorTop[c]);
            if (!s) continue;
            if (leftEdge[y] == 64) leftEdge[y] = c;
            rightEdge[y] = c;
        }
        if (leftEdge[y] != 64) {
            if (rowFirst < 0) rowFirst = y;
            rowLast = y;
        }
    }
    // These are the angles of a plain square block. They stay when there are fewer than two
    // columns or rows to measure a slope from.
    int floorAngle = 0, roofAngle = 128, leftAngle = 192, rightAngle = 64;
    if (first >= 0 && last > first) {
        // The slope is drawn between the outermost columns with pixels; what lies between them
        // does not matter. A surface going from row 15 in column 0 up to row 0 in column 15 gives
        // dy = -15 and dx = 15, so 224.
        floorAngle = AngleOf(floorTop[last] - floorTop[first], last - first);
        // The roof is measured from right to left, so a level one gives a dx below 0 and the angle
        // 128, the same as the default.
        roofAngle = AngleOf(roofBottom[first] - roofBottom[last], first - last);
    }
    if (rowFirst >= 0 && rowLast > rowFirst) {
        // The left wall is measured upwards and the right wall downwards. Straight walls have dx =
        // 0 and give 192 and 64, matching the defaults.
        leftAngle = AngleOf(rowFirst - rowLast, leftEdge[rowFirst] - leftEdge[rowLast]);
        rightAngle = AngleOf(rowLast - rowFirst, rightEdge[rowLast] - rightEdge[rowFirst]);
    }
    if (columns == 0) floorAngle = roofAngle = leftAngle = rightAngle = 0;
    out->U8(tile.Ceiling ? 0x10 : 0);
    out->U8(floorAngle);
    out->U8(leftAngle);
    out->U8(rightAngle);
    out->U8(roofAngle);
    // Two columns share a byte, the even one in the high half: heights 3 and 12 become 0x3C.
    for (int j = 0; j < 8; ++j) out->U8((height[2 * j] << 4) | height[2 * j + 1]);
    // Bit c stands for column c, and the byte for columns 8 to 15 goes first.
    out->U8(columns >> 8);
    out->U8(columns & 255);
}

// ---- Backgrounds -----------------------------------------------------------------

void EncodeLineParallax(const std::vector<int>& lines, Bytes* out) {
    // Writes runs of three or more as 0xFF, value, run + 1, and shorter ones as plain bytes. The
    // entries 5 5 5 5 7 become FF 05 05 07, followed by the end mark FF FF. The value 255 must not
    // occur in the list, since 0xFF opens a run. Runs stop at 254 because the count byte holds one
    // more; longer ones are split.
    for (size_t i = 0; i < lines.size();) {
        size_t run = 1;
        while (i + run < lines.size() && lines[i + run] == lines[i] && run < 254) ++run;
        if (run >= 3) {
            out->U8(0xFF);
            out->U8(lines[i]);
            out->U8(static_cast<int>(run + 1));
        } else {
            for (size_t k = 0; k < run; ++k) out->U8(lines[i]);
        }
        i += run;
    }
    out->U8(0xFF);
    out->U8(0xFF);
}

} // namespace

// "V V V*N ..." : plain values, or V*N for N copies of V.
bool ParseLineEntries(const std::vector<std::string>& tokens, std::vector<int>* lines) {
    // Entries are appended as they are read, so after a failure those before the bad token are
    // already in the list. "5*3" adds 5 5 5, and a count of 0 adds nothing.
    for (const std::string& t : tokens) {
        size_t star = t.find('*');
        int64_t v, n = 1;
        // Without a star, substr gets npos as its length and returns the whole token, and n keeps
        // its 1. The values are compared after ParseInt has succeeded, so v is set by then.
        if (!ParseInt(t.substr(0, star), &v) ||
            (star != std::string::npos && !ParseInt(t.substr(star + 1), &n)) || v < 0 || v > 254 ||
            n < 0 || n > 32768)
            return false;
        lines->insert(lines->end(), static_cast<size_t>(n), static_cast<int>(v));
    }
    return true;
}

// Everything a stage folder builds, collected before anything is written.
struct StageBuild {
    TileSet Tiles;
    // One set for backgrounds and acts, so a chunk used by both is stored once.
    ChunkSet Chunks;
    Legend SharedLegend;
};

namespace {

bool ReadParallaxEntry(const SourceFile& src, const SourceLine& line,
                       std::vector<ParallaxEntry>* out, Diagnostics* diag) {
    int64_t f, s, d = 0;
    const auto& t = line.Tokens;
    // Both token counts are accepted, and d stays 0 when the third number is left out. The ranges
    // match the single bytes the entry is written as.
    if ((t.size() != 3 && t.size() != 4) || !ParseInt(t[1], &f) || !ParseInt(t[2], &s) ||
        (t.size() == 4 && !ParseInt(t[3], &d)) || f < 0 || f > 255 || s < 0 || s > 255 || d < 0 ||
        d > 255) {
        diag->Error(src.Where(line),
                    "expected '" + t[0] + " FACTOR SPEED [DEFORM]' with bytes 0..255");
        return false;
    }
    out->push_back({static_cast<int>(f), static_cast<int>(s), static_cast<int>(d)});
    return true;
}

// Backgrounds.bin: the parallax entries and the background layers.
bool EncodeBackgrounds(const fs::path& path, const BackgroundsSource& bg, StageBuild* build,
                       Bytes* out, Diagnostics* diag) {
    // Checked first because the layer count and both entry counts are written as single bytes.
    if (bg.Layers.size() > BACKGROUND_LAYER_LIMIT || bg.HParallax.size() > 255 ||
        bg.VParallax.size() > 255) {
        diag->Error(path.string(), "at most 8 layers and 255 parallax entries per direction");
        return false;
    }
    out->U8(static_cast<int>(bg.Layers.size()));
    // The horizontal list goes out before the vertical one, each behind its own count.
    for (const auto* entries : {&bg.HParallax, &bg.VParallax}) {
        out->U8(static_cast<int>(entries->size()));
        for (const ParallaxEntry& e : *entries) {
            out->U8(e.Factor);
            out->U8(e.Speed);
            out->U8(e.Deform);
        }
    }
    for (const BackgroundLayer& layer : bg.Layers) {
        int w, hgt;
        // Cutting adds the layer's new chunks to the shared set, even if a check further down then
        // fails.
        std::vector<int> numbers = CutChunks(layer.Map, &build->Chunks, &w, &hgt);
        if (w > MAP_CHUNK_LIMIT || hgt > MAP_CHUNK_LIMIT) {
            diag->Error(path.string(), "a background layer is at most 255 x 255 chunks");
            return false;
        }
        out->U8(w);
        out->U8(hgt);
        out->U8(layer.DrawType);
        out->U8(layer.Factor);
        out->U8(layer.Speed);
        EncodeLineParallax(layer.Lines, out);
        for (int n : numbers) {
            // A number from 256 up would not fit the single byte below. This is why backgrounds
            // are encoded before the acts: they then get the low numbers.
            if (n >= BACKGROUND_CHUNK_LIMIT) {
                diag->Error(path.string(),
                            "background layers may use only the first 256 chunks of a stage");
                return false;
            }
            out->U8(n);
        }
    }
    return true;
}

// The act file: title, slots, layer 0's chunk numbers and the objects.
// Whether pixel (x, y) of a map is solid from every side on both collision
// planes, as the tile's collision mask gives it: a column is solid from its
// topmost art pixel down (from its lowest up, for a ceiling tile).
bool SolidOnBothPlanes(const MapGrid& map, const TileSet& tiles, int x, int y) {
    // Positions outside the map count as open, so a box reaching over the edge is not buried. With
    // negatives gone, the divisions and remainders below pick the right cell and pixel.
    if (x < 0 || y < 0 || x >= map.Width * 16 || y >= map.Height * 16) return false;
    const Placement& p = map.Cells[(y / 16) * map.Width + x / 16];
    // Solidity code 0 on both planes is what counts as solid from every side here; another code on
    // one of them makes the pixel open.
    if (p.TileIndex <= 0 || p.SolidA != 0 || p.SolidB != 0) return false;
    const Tile& tile = tiles.Tiles[p.TileIndex];
    if (tile.NoCollide) return false;
    // The art is stored unflipped, so the position is mirrored instead: x = 35 lies at column 3 of
    // its cell, and with a left-to-right flip column 12 of the art is examined.
    const int u = (p.Flip & 1) ? 15 - x % 16 : x % 16, v = (p.Flip & 2) ? 15 - y % 16 : y % 16;
    int top = -1, bottom = -1;
    for (int r = 0; r < 16; ++r)
        if (tile.Art.Pixels[r * 16 + u]) bottom = r, top = top < 0 ? r : top;
    // Matches how the collision mask is filled, so a hole below the top pixel of a floor tile
    // still counts as solid.
    return top >= 0 && (tile.Ceiling ? v <= bottom : v >= top);
}

// Every collectible the act places must be reachable: its box not wholly
// inside solid tiles (text and map-editor acts alike).
bool CheckActReachable(const fs::path& path, const ActSource& act, const TileSet& tiles,
                       const std::vector<std::string>& typeNames, const Game& game,
                       Diagnostics* diag) {
    std::vector<PlacedObject> placed;
    // Objects may be given by number, and numbers may run past the list of names. Those have no
    // name to compare with the collectibles and are left out of the check.
    for (const ObjectPlacement& o : act.Objects)
        if (o.Type < static_cast<int>(typeNames.size()))
            placed.push_back({typeNames[o.Type], o.X, o.Y});
    return CheckCollectiblesReachable(
        path.string(), game, placed,
        [&](int x, int y) { return SolidOnBothPlanes(act.Map, tiles, x, y); }, diag);
}

// Encodes one act in memory in this order: title, slots, plane split, size, chunk numbers, type
// names and objects. It adds the act's chunks to the shared set, so the total has to be checked
// after the last act.
bool EncodeAct(const fs::path& path, const ActSource& act, StageBuild* build,
               const std::vector<std::string>& typeNames, Bytes* out, Diagnostics* diag) {
    int w, h;
    std::vector<int> numbers = CutChunks(act.Map, &build->Chunks, &w, &h);
    if (w > MAP_CHUNK_LIMIT || h > MAP_CHUNK_LIMIT || act.Objects.size() > OBJECT_LIMIT) {
        diag->Error(path.string(), "an act is at most 255 x 255 chunks with 1152 objects");
        return false;
    }
    out->Text(act.Title);
    for (int s : act.Slots) out->U8(s);
    out->U8(act.PlaneSplit);
    out->U8(w);
    out->U8(h);
    // Two bytes per number, since a stage may have up to 512 chunks; background layers use one.
    for (int n : numbers) out->U16BE(n);
    // The count is a single byte, so names after the first 255 are not written. The loop below
    // stops at the same limit, which keeps count and list in step.
    out->U8(static_cast<int>(std::min<size_t>(typeNames.size(), 255)));
    for (size_t k = 0; k < typeNames.size() && k < 255; ++k) out->Text(typeNames[k]);
    out->U16BE(static_cast<int>(act.Objects.size()));
    for (const ObjectPlacement& o : act.Objects) {
        out->U8(o.Type);
        out->U8(o.Property);
        out->U16BE(o.X);
        out->U16BE(o.Y);
    }
    return true;
}

// stage.txt: "globals yes|no", "script PATH", "sfx PATH".
bool ReadStageConfig(const fs::path& stageDir, bool* globals, std::vector<std::string>* scripts,
                     std::vector<std::string>* sfx, Diagnostics* diag) {
    SourceFile config;
    if (!ReadSource(stageDir / "stage.txt", &config, diag)) return false;
    bool ok = true;
    // The order of the script lines matters: it decides the object type numbers, and with them the
    // meaning of numeric types in the act files.
    for (const SourceLine& line : config.Lines) {
        const auto& t = line.Tokens;
        if (t[0] == "globals" && t.size() == 2)
            *globals = t[1] == "yes";
        else if (t[0] == "script" && t.size() == 2)
            scripts->push_back(t[1]);
        else if (t[0] == "sfx" && t.size() == 2)
            sfx->push_back(t[1]);
        else {
            diag->Error(config.Where(line),
                        "expected 'globals yes|no', 'script PATH' or 'sfx PATH'");
            ok = false;
        }
    }
    return ok;
}

std::string Stem(const std::string& path) {
    return fs::path(path).stem().string();
}

// The position in the list is the object type number: 0 is the blank object, 1 the player, then
// the game's scripts if globals is on, then the stage's own. With three game scripts the first
// stage script is type 5, and without globals it is type 2.
std::vector<std::string> TypeNamesOf(const Game& game, bool globals,
                                     const std::vector<std::string>& scripts) {
    std::vector<std::string> names{"Blank Object"};
    names.push_back(game.Players.empty() ? "Player" : Stem(game.Players[0].Script));
    if (globals)
        for (const auto& s : game.Scripts) names.push_back(Stem(s));
    for (const auto& s : scripts) names.push_back(Stem(s));
    return names;
}

} // namespace

bool ReadTextBackgrounds(const fs::path& path, const TileSet& tiles, BackgroundsSource* bg,
                         Diagnostics* diag) {
    SourceFile src;
    if (!ReadSource(path, &src, diag)) return false;
    bool ok = true;
    // Legend lines apply to the maps below them and carry over from one layer to the next.
    Legend legend;
    auto& layers = bg->Layers;
    for (size_t i = 0; i < src.Lines.size();) {
        const SourceLine& line = src.Lines[i];
        const auto& t = line.Tokens;
        int64_t a;
        if (t[0] == "hparallax") {
            ok = ReadParallaxEntry(src, line, &bg->HParallax, diag) && ok;
        } else if (t[0] == "vparallax") {
            ok = ReadParallaxEntry(src, line, &bg->VParallax, diag) && ok;
        } else if (t[0] == "tile") {
            ok = ReadLegendLine(src, line, tiles, &legend, diag) && ok;
        } else if (t[0] == "layer") {
            // Opens a new layer, and the lines and map statements that follow go to the latest
            // one. Options not named keep the layer's defaults.
            layers.emplace_back();
            for (size_t k = 1; k + 1 < t.size(); k += 2) {
                if (!ParseInt(t[k + 1], &a) || a < 0 || a > 255) {
                    diag->Error(src.Where(line), "layer options take a byte value");
                    ok = false;
                } else if (t[k] == "type")
                    layers.back().DrawType = static_cast<int>(a);
                else if (t[k] == "factor")
                    layers.back().Factor = static_cast<int>(a);
                else if (t[k] == "speed")
                    layers.back().Speed = static_cast<int>(a);
                else {
                    diag->Error(src.Where(line), "unknown layer option '" + t[k] + "'");
                    ok = false;
                }
            }
        } else if (t[0] == "lines" && !layers.empty()) {
            // The parser appends, so several lines statements under one layer continue the same
            // list.
            if (!ParseLineEntries({t.begin() + 1, t.end()}, &layers.back().Lines)) {
                diag->Error(src.Where(line), "line entries are numbers 0..254, or V*COUNT");
                ok = false;
            }
        } else if (t[0] == "map" && !layers.empty()) {
            size_t next;
            ok = ReadMapRows(src, i + 1, legend, &layers.back().Map, &next, diag) && ok;
            // next already points behind the closing 'end', so the step at the bottom of the loop
            // must be skipped or a line would be lost.
            i = next;
            continue;
        } else {
            diag->Error(src.Where(line),
                        "expected hparallax, vparallax, tile, layer, lines or map");
            ok = false;
        }
        ++i;
    }
    return ok;
}

int FindObjectType(const std::string& name, const std::vector<std::string>& typeNames) {
    int64_t v;
    // A number is taken first and accepted from 0 to 255 without comparing it with the list, so a
    // script whose name is a number cannot be found by name. Among equal names the first one wins.
    if (ParseInt(name, &v)) return v >= 0 && v <= 255 ? static_cast<int>(v) : -1;
    for (size_t k = 0; k < typeNames.size(); ++k)
        if (typeNames[k] == name) return static_cast<int>(k);
    return -1;
}

bool ReadTextAct(const fs::path& path, const TileSet& tiles,
                 const std::vector<std::string>& typeNames, ActSource* act, Diagnostics* diag) {
    SourceFile src;
    if (!ReadSource(path, &src, diag)) return false;
    bool ok = true;
    Legend legend;
    for (size_t i = 0; i < src.Lines.size();) {
        const SourceLine& line = src.Lines[i];
        const auto& t = line.Tokens;
        int64_t a, b, c, d;
        if (t[0] == "title" && t.size() == 2) {
            act->Title = t[1];
        } else if (t[0] == "slots" && t.size() == 5) {
            for (int k = 0; k < 4; ++k) {
                if (!ParseInt(t[k + 1], &a) || a < 0 || a > 255)
                    ok = false;
                else
                    act->Slots[k] = static_cast<int>(a);
            }
        } else if (t[0] == "plane-split" && t.size() == 2 && ParseInt(t[1], &a)) {
            act->PlaneSplit = static_cast<int>(a);
        } else if (t[0] == "tile") {
            ok = ReadLegendLine(src, line, tiles, &legend, diag) && ok;
        } else if (t[0] == "map" && t.size() == 1) {
            size_t next;
            ok = ReadMapRows(src, i + 1, legend, &act->Map, &next, diag) && ok;
            i = next;
            continue;
        } else if ((t[0] == "object" || t[0] == "object-tile") && t.size() == 5 &&
                   ParseInt(t[2], &b) && ParseInt(t[3], &c) && ParseInt(t[4], &d)) {
            int type = FindObjectType(t[1], typeNames);
            if (type < 0) {
                diag->Error(src.Where(line), "no object type named '" + t[1] + "' in this stage");
                ok = false;
            } else {
                int x = static_cast<int>(c), y = static_cast<int>(d);
                // Tile coordinates become the pixel at the middle of the tile: column 3 gives 3 *
                // 16 + 8 = 56.
                if (t[0] == "object-tile") x = x * 16 + 8, y = y * 16 + 8;
                // The property is one byte in the act file; the mask wraps other values, so -1
                // becomes 255.
                act->Objects.push_back({type, static_cast<int>(b & 255), x, y});
            }
        } else if (t[0] == "player" && t.size() == 3 && ParseInt(t[1], &c) && ParseInt(t[2], &d)) {
            // Placed at the front so that the player is the first object wherever its line stands
            // in the file. Type 1 is the player's fixed place in the type names.
            act->Objects.insert(act->Objects.begin(),
                                {1, 0, static_cast<int>(c), static_cast<int>(d)});
        } else {
            diag->Error(src.Where(line), "expected title, slots, plane-split, tile, map, object, "
                                         "object-tile or player");
            ok = false;
        }
        ++i;
    }
    return ok;
}

// Gives the same names in the same order as a stage build, which keeps type numbers equal on both
// paths. The list is filled even when false is returned, but may then be incomplete.
bool ReadStageTypeNames(const fs::path& stageDir, const fs::path& gameSource,
                        std::vector<std::string>* typeNames, Diagnostics* diag) {
    bool globals = false;
    std::vector<std::string> scripts, sfx;
    bool ok = ReadStageConfig(stageDir, &globals, &scripts, &sfx, diag);
    Game game;
    ok = ReadGame(gameSource, &game, diag) && ok;
    *typeNames = TypeNamesOf(game, globals, scripts);
    return ok;
}

// Reads and encodes the whole folder before the first write, so a source error leaves the existing
// output files untouched. Reading calls stand left of '&& ok' so that they run after earlier
// errors and one build can report several.
bool BuildStage(const fs::path& stageDir, const fs::path& dataDir, const fs::path& gameSource,
                Diagnostics* diag) {
    const std::string folder = stageDir.filename().string();
    const fs::path outDir = dataDir / "Stages" / folder;
    StageBuild build;
    bool ok = true;

    // Stage configuration and the object type numbers it gives the act files.
    bool globals = false;
    std::vector<std::string> scripts, sfx;
    ok = ReadStageConfig(stageDir, &globals, &scripts, &sfx, diag) && ok;
    Game game;
    ok = ReadGame(gameSource, &game, diag) && ok;
    const std::vector<std::string> typeNames = TypeNamesOf(game, globals, scripts);

    // 256 colours of three bytes each, black where palette.txt sets nothing or is absent.
    Palette palette(768, 0);
    if (fs::exists(stageDir / "palette.txt"))
        ok = ReadPalette(stageDir / "palette.txt", &palette, diag) && ok;

    Bytes stageConfig;
    stageConfig.U8(globals ? 1 : 0);
    // Colours 96 to 127, 32 entries or 96 bytes.
    for (int i = 96 * 3; i < 128 * 3; ++i) stageConfig.U8(palette[i]);
    stageConfig.U8(static_cast<int>(scripts.size()));
    for (const auto& s : scripts) stageConfig.Text(s);
    stageConfig.U8(static_cast<int>(sfx.size()));
    for (const auto& s : sfx) stageConfig.Text(s);

    ok = ReadTiles(stageDir / "tiles.txt", &build.Tiles, diag) && ok;
    // Stops here because maps look tiles up by name and index their 256 pixels; an incomplete tile
    // set would raise follow-up errors or be read out of range.
    if (!ok) return false;

    // Chunk 0 is the empty chunk; backgrounds claim the low numbers next.
    build.Chunks.Chunks.push_back(Chunk{});
    // Backgrounds: backgrounds.txt, or the map editor's backgrounds.tmx / .tmj.
    Bytes backgrounds;
    std::vector<fs::path> bgSources;
    for (const char* name : {"backgrounds.txt", "backgrounds.tmx", "backgrounds.tmj"})
        if (fs::exists(stageDir / name)) bgSources.push_back(stageDir / name);
    // Two sources for the same backgrounds are an error. The first one found is still read, so its
    // own errors show up in the same run.
    if (bgSources.size() > 1) {
        diag->Error(bgSources[1].string(), "the backgrounds are also " +
                                               bgSources[0].filename().string() +
                                               "; keep one of the two");
        ok = false;
    }
    const bool haveBackgrounds = !bgSources.empty();
    if (haveBackgrounds) {
        const fs::path& p = bgSources[0];
        BackgroundsSource source;
        if (p.extension() == ".txt")
            ok = ReadTextBackgrounds(p, build.Tiles, &source, diag) && ok;
        else
            ok = ReadTiledBackgrounds(p, build.Tiles, &source, diag) && ok;
        // Must come before the acts, since background chunk numbers have to stay below 256.
        ok = EncodeBackgrounds(p, source, &build, &backgrounds, diag) && ok;
    }

    // Acts: act<ID>.txt, or a map editor's act<ID>.tmx / act<ID>.tmj.
    std::vector<std::pair<std::string, Bytes>> acts;
    // A directory is listed in no fixed order. Sorting by ID makes the acts claim chunk numbers in
    // the same order on each build, so equal sources give equal files.
    std::map<std::string, fs::path> actSources; // by ID
    for (const auto& entry : fs::directory_iterator(stageDir)) {
        const fs::path& p = entry.path();
        std::string name = p.filename().string(), ext = p.extension().string();
        // "act" and an extension of four characters already make 7, so a name must be longer to
        // have an ID; 'act.txt' is passed over.
        if (name.size() <= 7 || name.rfind("act", 0) != 0 ||
            (ext != ".txt" && ext != ".tmx" && ext != ".tmj"))
            continue;
        std::string id = p.stem().string().substr(3);
        // emplace leaves an existing entry alone, so the file met first is kept and the error
        // names both.
        auto [it, added] = actSources.emplace(id, p);
        if (!added) {
            diag->Error(p.string(), "act " + id + " is also " + it->second.filename().string() +
                                        "; keep one of the two");
            ok = false;
        }
    }
    for (const auto& [id, p] : actSources) {
        ActSource source;
        Bytes act;
        if (p.extension() == ".txt")
            ok = ReadTextAct(p, build.Tiles, typeNames, &source, diag) && ok;
        else
            ok = ReadTiledAct(p, build.Tiles, typeNames, &source, diag) && ok;
        // Runs on the decoded act, before it is cut into chunks, because the test needs tile
        // positions and object types.
        ok = CheckActReachable(p, source, build.Tiles, typeNames, game, diag) && ok;
        ok = EncodeAct(p, source, &build, typeNames, &act, diag) && ok;
        acts.emplace_back("Act" + id + ".bin", act);
    }
    // Tested after the last act, when the set is complete. Acts store chunk numbers in two bytes,
    // so the limit is not caught while they are encoded.
    if (build.Chunks.Chunks.size() > CHUNK_LIMIT) {
        diag->Error(stageDir.string(), "the stage needs " +
                                           std::to_string(build.Chunks.Chunks.size()) +
                                           " chunks; at most 512 fit");
        return false;
    }
    if (!ok) return false;

    Bytes chunks;
    // The file has a fixed size: 512 chunks of 64 cells at 3 bytes are 98304 bytes, with empty
    // cells after the last used chunk.
    for (int c = 0; c < CHUNK_LIMIT; ++c) {
        for (int k = 0; k < 64; ++k) {
            Placement p = c < static_cast<int>(build.Chunks.Chunks.size())
                              ? build.Chunks.Chunks[c][k]
                              : Placement{};
            // The first byte holds the top two bits of the tile number, the flip in bits 2 and 3
            // and the plane from bit 4. Tile 300, flipped left to right on plane 1, gives 0x15 and
            // then 0x2C; solidity 0 and 15 give 0x0F.
            chunks.U8(((p.TileIndex >> 8) & 3) | (p.Flip << 2) | (p.Plane << 4));
            chunks.U8(p.TileIndex & 255);
            chunks.U8((p.SolidA << 4) | p.SolidB);
        }
    }
    Bytes masks;
    IndexedImage sheet;
    sheet.Width = 16;
    // The sheet is one tile wide, so tile t starts at pixel t * 256 and its art can be copied as
    // one block.
    sheet.Height = 16 * TILE_LIMIT;
    sheet.Pixels.assign(static_cast<size_t>(16) * 16 * TILE_LIMIT, 0);
    // Stands in for the unused numbers after the last tile, so masks and sheet cover the full tile
    // range. Its pixels are filled in because the collision encoder reads all 256 of them.
    Tile blank;
    blank.Art.Pixels.assign(256, 0);
    for (int t = 0; t < TILE_LIMIT; ++t) {
        const Tile& tile =
            t < static_cast<int>(build.Tiles.Tiles.size()) ? build.Tiles.Tiles[t] : blank;
        // Written twice in a row because both collision paths use the same shape; they differ
        // through the solidity values of the placements.
        EncodeCollision(tile, &masks); // path A
        EncodeCollision(tile, &masks); // path B
        std::copy(tile.Art.Pixels.begin(), tile.Art.Pixels.end(), sheet.Pixels.begin() + t * 256);
    }

    // From here a failed write no longer stops the others; each file is tried and the result is
    // false if one of them failed.
    ok = WriteFile(outDir / "StageConfig.bin", stageConfig.Data, diag) && ok;
    ok = WriteFile(outDir / "128x128Tiles.bin", chunks.Data, diag) && ok;
    ok = WriteFile(outDir / "CollisionMasks.bin", masks.Data, diag) && ok;
    ok = WriteFile(outDir / "16x16Tiles.gif", EncodeGif(sheet, palette), diag) && ok;
    // A stage without a backgrounds source gets no such file, and one left from an earlier build
    // is not removed.
    if (haveBackgrounds) ok = WriteFile(outDir / "Backgrounds.bin", backgrounds.Data, diag) && ok;
    for (const auto& [name, bytes] : acts) ok = WriteFile(outDir / name, bytes.Data, diag) && ok;
    return ok;
}

// Converts one text source to a map-editor file. The IDs 'tiles' and 'backgrounds' select the tile
// set and the backgrounds, so acts with those IDs cannot be converted here. Type names and tiles
// are read first because the act's objects and legend refer to them.
bool ConvertActToTiled(const fs::path& stageDir, const fs::path& gameSource,
                       const std::string& actId, const fs::path& outMap, Diagnostics* diag) {
    std::vector<std::string> typeNames;
    TileSet tiles;
    ActSource act;
    Palette palette(768, 0);
    bool ok = ReadStageTypeNames(stageDir, gameSource, &typeNames, diag);
    if (fs::exists(stageDir / "palette.txt"))
        ok = ReadPalette(stageDir / "palette.txt", &palette, diag) && ok;
    ok = ReadTiles(stageDir / "tiles.txt", &tiles, diag) && ok;
    if (!ok) return false;
    if (actId == "tiles") return WriteTiledTileset(tiles, palette, outMap, diag);
    if (actId == "backgrounds") {
        BackgroundsSource bg;
        return ReadTextBackgrounds(stageDir / "backgrounds.txt", tiles, &bg, diag) &&
               WriteTiledBackgrounds(bg, tiles, palette, outMap, diag);
    }
    if (!ReadTextAct(stageDir / ("act" + actId + ".txt"), tiles, typeNames, &act, diag))
        return false;
    return WriteTiledAct(act, tiles, palette, typeNames, outMap, diag);
}

} // namespace koral::forge
