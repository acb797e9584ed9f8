// koral-tool stage: describes a stage of a game folder, or renders one of its
// layers as a picture (the level designer's map), with the solid pixels of a
// collision path tinted and the act's objects marked.
#include "commands.h"
#include "png_file.h"

#include "data/reader.h"
#include "ground/engine.h"
#include "ground/text.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/player/player.h"
#include "subsystems/script/objects.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"
#include "subsystems/stage/stage_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace koral::tool {

namespace {

// Turns one stage of a game folder into a text listing or a PNG. CmdStage parses the arguments,
// OpenStage fills the engine's global stage, palette, player and object tables, and Info or Render
// then works from those globals. OpenStage must succeed first, because it range-checks the stage
// indexes and selects the folder the later steps depend on. It also changes the working directory,
// so a relative output path has to be resolved before it runs.
const char* const StageUsage =
    "usage: koral-tool stage info GAME_DIR LIST POS\n"
    "       koral-tool stage render GAME_DIR LIST POS OUT.png [--layer N] [--collision A|B]\n"
    "  LIST: engine stage list 0-3 (0 presentation, 1 regular, 2 bonus, 3 special); POS: entry\n"
    "  info: act title, layer sizes and draw types, object count, stage files found or missing\n"
    "  render: the whole layer (default 0, the foreground) through the stage's palette, with\n"
    "          the act's objects marked; --collision tints the solid pixels of path A or B\n"
    "          (red: solid all round, yellow: floors, blue: walls and ceilings only)\n";

// Largest picture render writes (the biggest layer is 32,640 pixels square).
constexpr int64_t RENDER_PIXEL_LIMIT = 64 * 1024 * 1024;

// On failure *value is left untouched. The range is symmetric, so -2147483648 is refused although
// it fits an int32_t.
bool ParseInt(const char* text, int32_t* value) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // The *text test catches the empty string: strtol would leave end on its terminator, and it
    // would otherwise pass as 0. A non-zero *end rejects trailing characters, as in "12x".
    if (!*text || *end || v < -2147483647L || v > 2147483647L) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// Enters the game folder, reads its configuration and selects the stage; the
// stage files are then read as stage loading reads them (no scripts, sounds
// or music). Returns an error message, or null.
const char* OpenStage(const char* gameDir, int32_t list, int32_t pos) {
    std::error_code ec;
    // From here on relative paths such as Data/Palettes/MasterPalette.act resolve inside the game
    // folder. The error_code form reports a bad folder without throwing.
    std::filesystem::current_path(gameDir, ec);
    if (ec) return "cannot enter the game folder";
    engine::Engine.PackInUse = std::filesystem::exists("Data.bin", ec);
    file::SetDataPackName("Data.bin");
    if (!stage::ReadGameConfig(&engine::Engine)) return "no Data/Game/GameConfig.bin";
    // list is checked before pos because the next test already indexes StageLists with it.
    if (list < 0 || list >= stage::STAGELIST_COUNT) return "LIST must be 0 to 3";
    if (pos < 0 || pos >= stage::StageLists[list].Count) return "POS is not in that stage list";
    const stage::StageListEntry& entry = stage::StageLists[list].Entries[pos];
    stage::Stage.ActiveList = list;
    stage::Stage.ListPos = pos;
    stage::SelectStageFolder(entry.Folder, entry.ActId);

    // The master palette covers all 256 entries, so it must load before the stage's own colours,
    // which then replace entries 96 to 127.
    graphics::LoadPalette("Data/Palettes/MasterPalette.act", 0, 256);
    if (stage::OpenStageFile("StageConfig.bin")) {
        // The first byte is skipped and 32 RGB triples follow: i = 0 takes bytes 1 to 3 for colour
        // 96, i = 31 takes bytes 94 to 96 for colour 127.
        uint8_t bytes[1 + 96];
        file::ReadDataFile(bytes, sizeof(bytes));
        for (int i = 0; i < 32; ++i)
            graphics::StorePaletteColour(96 + i, bytes[1 + 3 * i], bytes[2 + 3 * i],
                                         bytes[3 + 3 * i]);
        file::CloseDataFile();
    }
    stage::ReadTileSheet();
    stage::ReadCollisionMaskFile();
    stage::ReadBackgroundFile();
    stage::ReadChunkFile();
    // Objects, player and count are reset before the act is read, so a reset placed after
    // ReadActFile would wipe what it had placed.
    script::ClearObjectTable();
    player::PlayerList[0] = {};
    stage::ActObjectCount = 0;
    stage::ReadActFile();
    return nullptr;
}

// Goes through the opener that OpenStage uses for StageConfig.bin, so it needs the stage folder
// selected. A successful open must be closed again before the next name is tried.
bool StageFileExists(const char* name) {
    if (!stage::OpenStageFile(name)) return false;
    file::CloseDataFile();
    return true;
}

const char* DrawTypeName(uint8_t type) {
    switch (type) {
    case stage::LAYER_NONE:
        return "none";
    case stage::LAYER_HSCROLL:
        return "horizontal";
    case stage::LAYER_VSCROLL:
        return "vertical";
    default:
        return "unknown";
    }
}

int Info(int32_t list, int32_t pos) {
    const stage::StageListEntry& entry = stage::StageLists[list].Entries[pos];
    printf("stage %s\nfolder %s\nact %s\n", entry.Name, entry.Folder, entry.ActId);
    printf("title %s\n", stage::ActTitle);
    printf("slots %d %d %d %d, plane split %d\n", stage::LayerSlots[0], stage::LayerSlots[1],
           stage::LayerSlots[2], stage::LayerSlots[3], stage::PlaneSplit);
    for (int l = 0; l < stage::LAYER_COUNT; ++l) {
        const stage::MapLayer& layer = stage::MapLayers[l];
        // Skipped layers keep their numbers, so the printed numbers can have gaps and still suit
        // --layer.
        if (layer.DrawType == stage::LAYER_NONE) continue;
        // The shift drops ten fraction bits from the speed: a stored 2048 prints as 2.
        printf("layer %d: %d x %d chunks, %s, factor %d, speed %d\n", l, layer.Width, layer.Height,
               DrawTypeName(layer.DrawType), layer.ScrollFactor, layer.AutoScrollSpeed >> 10);
    }
    printf("objects %d\n", stage::ActObjectCount);
    // ActId is text, so "1" gives Act1.bin.
    char actFile[stage::STAGE_PATH_SIZE];
    engine::CopyText(actFile, sizeof(actFile), "Act");
    engine::AppendText(actFile, sizeof(actFile), entry.ActId);
    engine::AppendText(actFile, sizeof(actFile), ".bin");
    const char* files[] = {
        "StageConfig.bin",    actFile,          "Backgrounds.bin", "128x128Tiles.bin",
        "CollisionMasks.bin", "16x16Tiles.gif", "16x16Tiles.gfx"};
    for (const char* name : files)
        printf("file %s %s\n", name, StageFileExists(name) ? "found" : "missing");
    return 0;
}

// The colour of layer pixel (x, y), with the chosen path's solid pixels tinted.
void LayerPixel(const stage::MapLayer& layer, int32_t x, int32_t y, int path, uint8_t* rgb) {
    // Chunks are 128 pixels wide and hold 8 x 8 tiles of 16 pixels. For x = 300, y = 200 the chunk
    // is column 2, row 1, and the tile within it is column 2, row 4, giving offset 4 * 8 + 2 = 34.
    // Map rows are LAYER_MAP_SIZE apart whatever the layer's width.
    int32_t e = layer.ChunkMap[(y >> 7) * stage::LAYER_MAP_SIZE + (x >> 7)] * stage::CHUNK_TILES +
                ((y >> 4) & 7) * 8 + ((x >> 4) & 7);
    uint8_t flip = stage::ChunkTable.Flip[e];
    // Flips are undone here, so row and col address the tile as stored: with FLIP_X, x = 300 has
    // 300 & 15 = 12 and reads column 3.
    int32_t row = (flip & stage::FLIP_Y) ? 15 - (y & 15) : (y & 15);
    int32_t col = (flip & stage::FLIP_X) ? 15 - (x & 15) : (x & 15);
    uint8_t index = stage::TilePixels[stage::ChunkTable.PixelStart[e] + row * 16 + col];
    const graphics::PaletteColour& c = graphics::Palette.Colours[index];
    rgb[0] = c.R;
    rgb[1] = c.G;
    rgb[2] = c.B;
    if (path < 0) return;
    uint8_t solidity = stage::ChunkTable.Solidity[path][e];
    // Only 0, 1 and 2 have an entry in tints; higher values leave the pixel untinted.
    if (solidity > 2) return;
    const stage::CollisionMaskPath& masks = stage::CollisionMasks[path];
    int32_t tile = stage::ChunkTable.TileIndex[e];
    // The masks hold 16 columns per tile, so tile 3, column 5 is entry 53. Using the unflipped col
    // and row makes the tint follow a flipped tile. Both bounds are inclusive, and a column whose
    // top exceeds its bottom gets no tint.
    int32_t top = masks.FloorTop[tile * 16 + col];
    int32_t bottom = masks.RoofBottom[tile * 16 + col];
    if (row < top || row > bottom) return;
    static const uint8_t tints[3][3] = {{255, 0, 0}, {255, 255, 0}, {0, 96, 255}};
    // Averages with the tint so the artwork stays visible: a channel of 100 against 255 becomes
    // 177.
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>((rgb[i] + tints[solidity][i]) / 2);
}

// A position in layer pixels, which may lie outside the picture.
struct Marker {
    int32_t X, Y;
};

int Render(const char* outPath, int32_t layerNumber, int path) {
    if (layerNumber < 0 || layerNumber >= stage::LAYER_COUNT)
        return Fail("stage", "--layer must be 0 to 8");
    const stage::MapLayer& layer = stage::MapLayers[layerNumber];
    const int32_t width = layer.Width * stage::CHUNK_PIXELS;
    const int32_t height = layer.Height * stage::CHUNK_PIXELS;
    if (layer.DrawType == stage::LAYER_NONE || width == 0 || height == 0)
        return Fail("stage", "that layer is empty in this stage");
    // The limit is 67,108,864 pixels: a layer of 255 x 16 chunks (66,846,720) passes, 255 x 17
    // (71,024,640) does not.
    if (static_cast<int64_t>(width) * height > RENDER_PIXEL_LIMIT)
        return Fail("stage", "the layer is too large to render");
    if (path >= 0 && layerNumber != 0)
        return Fail("stage", "--collision applies to layer 0, the only layer that collides");

    std::vector<Marker> markers;
    if (layerNumber == 0) {
        // The player's position comes from PlayerList, not from its entity. Positions carry 16
        // fraction bits, so 0x640000 is pixel 100.
        if (script::ObjectEntityList[0].Type == script::TYPE_PLAYER)
            markers.push_back({player::PlayerList[0].XPos >> 16, player::PlayerList[0].YPos >> 16});
        for (int i = stage::ACT_OBJECT_FIRST; i < script::OBJECT_COUNT; ++i) {
            const script::ObjectEntity& e = script::ObjectEntityList[i];
            if (e.Type != script::TYPE_BLANK) markers.push_back({e.XPos >> 16, e.YPos >> 16});
        }
    }

    // Pixels are produced a row at a time, so the whole picture is never held here. Markers are
    // drawn after the layer's pixels and so cover them.
    bool ok = WritePngRows(outPath, width, height, [&](int y, uint8_t* row) {
        for (int32_t x = 0; x < width; ++x) LayerPixel(layer, x, y, path, &row[x * 3]);
        // Objects: a white cross of 9 pixels each way.
        for (const Marker& m : markers) {
            // The centre row gets the horizontal bar and the four rows either side one pixel each.
            // Columns are clipped: a marker at X = 2 paints 0 to 6.
            if (y == m.Y) {
                for (int32_t x = m.X - 4; x <= m.X + 4; ++x)
                    if (x >= 0 && x < width) std::memset(&row[x * 3], 255, 3);
            } else if (y >= m.Y - 4 && y <= m.Y + 4 && m.X >= 0 && m.X < width) {
                std::memset(&row[m.X * 3], 255, 3);
            }
        }
    });
    if (!ok) return Fail("stage", "cannot write the picture");
    // The count includes the player and any markers that fall outside the picture.
    printf("%s: layer %d, %d x %d pixels, %zu objects marked\n", outPath, layerNumber, width,
           height, markers.size());
    return 0;
}

} // namespace

int CmdStage(int argc, char** argv) {
    if (WantsHelp(argc, argv) || argc == 0) {
        fputs(StageUsage, argc == 0 ? stderr : stdout);
        return argc == 0 ? 1 : 0;
    }
    const std::string mode = argv[0];
    if (mode != "info" && mode != "render")
        return Fail("stage", "expected 'info' or 'render' (see --help)");
    const bool render = mode == "render";
    std::vector<const char*> positional;
    int32_t layerNumber = 0;
    // -1 means no tint; 0 and 1 index the collision paths.
    int path = -1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option given last without its value, or used with info, falls through to the
        // unexpected argument error.
        if (render && arg == "--layer" && i + 1 < argc) {
            if (!ParseInt(argv[++i], &layerNumber)) return Fail("stage", "--layer takes a number");
        } else if (render && arg == "--collision" && i + 1 < argc) {
            std::string p = argv[++i];
            if (p == "A" || p == "a")
                path = 0;
            else if (p == "B" || p == "b")
                path = 1;
            else
                return Fail("stage", "--collision takes A or B");
        } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
            return Fail("stage", ("unexpected argument '" + arg + "'").c_str());
        } else {
            positional.push_back(argv[i]);
        }
    }
    const size_t wanted = render ? 4 : 3;
    if (positional.size() != wanted)
        return Fail("stage", render ? "expected: stage render GAME_DIR LIST POS OUT.png"
                                    : "expected: stage info GAME_DIR LIST POS");
    int32_t list = 0, pos = 0;
    if (!ParseInt(positional[1], &list) || !ParseInt(positional[2], &pos))
        return Fail("stage", "LIST and POS must be numbers");
    std::string outPath;
    // Made absolute while the caller's directory is still current; after OpenStage a relative name
    // would land in the game folder.
    if (render) outPath = std::filesystem::absolute(positional[3]).string();

    if (const char* error = OpenStage(positional[0], list, pos)) return Fail("stage", error);
    return render ? Render(outPath.c_str(), layerNumber, path) : Info(list, pos);
}

} // namespace koral::tool
