#pragma once
// The stage builder's records, shared by the text readers (stage.cpp) and the
// map editor's readers and writer (tiled.cpp): a stage's tile set, placed
// tiles, maps and an act as read from its source, before it is encoded.
#include "forge/forge.h"

namespace koral::forge {

constexpr int TILE_LIMIT = 1024;
constexpr int OBJECT_LIMIT = 1152;   // objects an act file may place
constexpr int MAP_CHUNK_LIMIT = 255; // chunks across and down a layer

struct Tile {
    std::string Name;
    IndexedImage Art;
    bool Ceiling = false;
    bool NoCollide = false;
};

struct TileSet {
    std::vector<Tile> Tiles; // tile 0 is the empty, transparent tile
    int Find(const std::string& name) const {
        for (size_t i = 0; i < Tiles.size(); ++i)
            if (Tiles[i].Name == name) return static_cast<int>(i);
        return -1;
    }
};

// One placed tile: a chunk-table entry.
struct Placement {
    int TileIndex = 0, Flip = 0, Plane = 0, SolidA = 3, SolidB = 3;
    bool operator==(const Placement& o) const {
        return TileIndex == o.TileIndex && Flip == o.Flip && Plane == o.Plane &&
               SolidA == o.SolidA && SolidB == o.SolidB;
    }
    bool operator!=(const Placement& o) const { return !(*this == o); }
};

// The solidity a tile gets where nothing else is said: solid all round on
// both paths, or not solid for the empty tile and `nocollide` tiles.
inline Placement DefaultPlacement(const TileSet& tiles, int tileIndex) {
    Placement p;
    p.TileIndex = tileIndex;
    bool collides = tileIndex != 0 && !tiles.Tiles[tileIndex].NoCollide;
    p.SolidA = p.SolidB = collides ? 0 : 3;
    return p;
}

struct MapGrid {
    int Width = 0, Height = 0; // in tiles
    std::vector<Placement> Cells;
};

struct ObjectPlacement {
    int Type, Property, X, Y;
};

// An act as its source describes it.
struct ActSource {
    std::string Title;
    int Slots[4] = {0, 9, 9, 9};
    int PlaneSplit = 1;
    MapGrid Map;
    std::vector<ObjectPlacement> Objects;
};

constexpr int BACKGROUND_LAYER_LIMIT = 8; // layers 1..8

struct ParallaxEntry {
    int Factor = 0, Speed = 0, Deform = 0;
};

struct BackgroundLayer {
    int DrawType = 1, Factor = 64, Speed = 0;
    std::vector<int> Lines; // the parallax entry of each pixel line (or column)
    MapGrid Map;
};

// A stage's backgrounds as their source describes them.
struct BackgroundsSource {
    std::vector<ParallaxEntry> HParallax, VParallax;
    std::vector<BackgroundLayer> Layers;
};

// "V V V*N ...": line parallax entries 0..254, V*N for N copies of V.
bool ParseLineEntries(const std::vector<std::string>& tokens, std::vector<int>* lines);

// The object type an act names: a number 0..255, or a script's name as the
// stage lists its types. -1 when there is none.
int FindObjectType(const std::string& name, const std::vector<std::string>& typeNames);

// The stage's tile set (tiles.txt); tile 0 is the empty tile.
bool ReadTiles(const fs::path& path, TileSet* set, Diagnostics* diag);
// The text backgrounds (backgrounds.txt).
bool ReadTextBackgrounds(const fs::path& path, const TileSet& tiles, BackgroundsSource* bg,
                         Diagnostics* diag);
// A text act (act<ID>.txt).
bool ReadTextAct(const fs::path& path, const TileSet& tiles,
                 const std::vector<std::string>& typeNames, ActSource* act, Diagnostics* diag);
// The object type names a stage's acts use: the blank object, the player,
// the global scripts when the stage loads them, then the stage's scripts.
bool ReadStageTypeNames(const fs::path& stageDir, const fs::path& gameSource,
                        std::vector<std::string>* typeNames, Diagnostics* diag);

// ---- The map editor's files (tiled.cpp) ------------------------------------------
// An act drawn in the map editor: act<ID>.tmx (XML) or act<ID>.tmj (JSON).
bool ReadTiledAct(const fs::path& path, const TileSet& tiles,
                  const std::vector<std::string>& typeNames, ActSource* act, Diagnostics* diag);
// Backgrounds drawn in the map editor: backgrounds.tmx or backgrounds.tmj.
bool ReadTiledBackgrounds(const fs::path& path, const TileSet& tiles, BackgroundsSource* bg,
                          Diagnostics* diag);
// Writes a text act as a map-editor map `outMap` (.tmx or .tmj), with the
// stage's tile set as the tileset "tiles.tsx" and its picture "tiles.png"
// beside it.
bool WriteTiledAct(const ActSource& act, const TileSet& tiles, const Palette& palette,
                   const std::vector<std::string>& typeNames, const fs::path& outMap,
                   Diagnostics* diag);
// Just the stage's tiles: the tileset `outTileset` (.tsx) and "tiles.png"
// beside it, for maps drawn after the tiles changed.
bool WriteTiledTileset(const TileSet& tiles, const Palette& palette, const fs::path& outTileset,
                       Diagnostics* diag);
// The same for a stage's text backgrounds: one group per background layer.
bool WriteTiledBackgrounds(const BackgroundsSource& bg, const TileSet& tiles,
                           const Palette& palette, const fs::path& outMap, Diagnostics* diag);

} // namespace koral::forge
