#pragma once
// Maps from the common map editor, read into one plain record whichever of
// its two file forms (.tmx XML, .tmj JSON) holds them, and written back.
// Only what an act can use is kept; the reader refuses the rest in
// stage_tiled.cpp, with the file, the layer or object and the reason.
#include "forge/forge.h"

#include <cstdint>
#include <functional>

namespace koral::forge::tiled {

using Properties = std::map<std::string, std::string>; // custom properties, values as text

struct Tileset {
    std::string Where; // the file that describes it, for messages
    int FirstGid = 1;
    int TileWidth = 0, TileHeight = 0, Margin = 0, Spacing = 0, Columns = 0, TileCount = 0;
    fs::path Image; // resolved; empty for a tileset without one picture
    std::map<int, Properties> TileProperties;
};

struct Object {
    int Id = 0;
    std::string Name, Type;
    double X = 0, Y = 0, Width = 0, Height = 0;
    uint32_t Gid = 0;           // a tile object
    std::string Shape = "rect"; // rect, point, ellipse, polygon, polyline, text
    bool Template = false;      // its values live in a template file
    Properties Props;
};

struct Layer {
    enum Kind { TILES, OBJECTS, GROUP, IMAGE } Kind = TILES;
    std::string Name;
    int Parent = -1; // index of the group holding it
    double OffsetX = 0, OffsetY = 0;
    Properties Props;
    int Width = 0, Height = 0;
    std::vector<uint32_t> Gids; // row by row, Width x Height
    std::vector<Object> Objects;
};

struct Map {
    std::string Orientation = "orthogonal";
    int Width = 0, Height = 0, TileWidth = 0, TileHeight = 0;
    bool Infinite = false;
    Properties Props;
    std::vector<Tileset> Tilesets;
    std::vector<Layer> Layers; // in document order, groups before their members
};

// The flip bits of a placed tile's number; the rest is the tile number.
constexpr uint32_t FLIP_X = 0x80000000u, FLIP_Y = 0x40000000u, FLIP_DIAGONAL = 0x20000000u,
                   ROTATE_120 = 0x10000000u, GID_MASK = 0x0FFFFFFFu;

// Layers a map may hold (each as large as the map); more are refused.
constexpr int LAYER_LIMIT = 64;

// Reads a .tmx or .tmj map and the tilesets it refers to. `shapeOk` sees the
// map's size and tile size first and may refuse it (saying why) before any
// layer is read. File paths inside must stay within the map's own folder.
bool ReadMap(const fs::path& path, const std::function<bool(const Map&)>& shapeOk, Map* map,
             Diagnostics* diag);

// Writes `map` as .tmx or .tmj by the extension of `path`; external tilesets
// are written by WriteTileset.
bool WriteMap(const fs::path& path, const Map& map, const std::vector<std::string>& tilesetFiles,
              Diagnostics* diag);
bool WriteTileset(const fs::path& path, const Tileset& tileset, Diagnostics* diag);

// An 8-bit palette PNG, palette index 0 transparent.
bool WriteIndexedPng(const fs::path& path, const IndexedImage& image, const Palette& palette,
                     Diagnostics* diag);

} // namespace koral::forge::tiled
