// Acts and backgrounds drawn in the map editor, and text ones written out
// for it.
//
// An act map (act<ID>.tmx or act<ID>.tmj) is read like a text act:
//   map properties   title, slots "A B C D", plane-split N
//   tileset          one, of 16 x 16 tiles: the stage's tile set, tile number
//                    N being tile N of tiles.txt (tile 0 the empty tile); its
//                    picture must show the stage's tiles as tiles.txt draws them
//   tile layers      together they make the foreground layer, grouped or not;
//                    two layers may not place tiles in one cell. Flipped
//                    tiles keep their flips; the background layers, shared
//                    by the stage's acts, are the backgrounds map's.
//                    Properties "solid" and "plane" (on a layer or its group)
//                    set the cells' collision and visual plane; without them a
//                    tile takes its tileset property "solid", then the text
//                    default (solid all round, not solid for nocollide tiles)
//   object layers    every object, in order: type by its class, or its name;
//                    position by its point, or the centre of its shape;
//                    property "property" the value 0..255
// A backgrounds map (backgrounds.tmx or .tmj) has the same tileset; each
// top-level tile layer or group is one background layer with its own
// "type", "factor", "speed", "lines", "width" and "height", and the map's
// "hparallax" and "vparallax" hold the parallax entries.
// Solidity is written "all", "top", "sides", "none", a number 0..15, or two
// numbers for collision paths A and B.
#include "forge/stage_model.h"
#include "forge/tiled.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <tuple>

namespace koral::forge {

namespace {

// Splitting with `>>` swallows runs of blanks, tabs and newlines, so no word is ever empty and a
// blank text gives an empty list. Callers test the count to tell how many values were written.
std::vector<std::string> Words(const std::string& text) {
    std::stringstream in(text);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// The bounds are the caller's, inclusive, and may pass 255: a background's "width" is read here
// with the map's width as `high`. The test is made on the 64-bit value before the cast, so 300
// against a limit of 255 is refused rather than cut to fit. On failure `*out` keeps what it held,
// which is how defaults survive.
bool ParseByte(const std::string& text, int low, int high, int* out) {
    int64_t v;
    if (!ParseInt(text, &v) || v < low || v > high) return false;
    *out = static_cast<int>(v);
    return true;
}

// Turns a solidity text into the values for paths A and B: "top" gives 1 and 1, "7" gives 7 and 7,
// "0 3" gives 0 and 3. The words work only alone, so "top none" is refused, and so is an empty
// text. On failure `*a` may already be changed ("7 99" leaves 7 there), so a caller must drop both
// values when this returns false.
bool ParseSolid(const std::string& text, int* a, int* b) {
    static const std::pair<const char*, int> Named[] = {
        {"all", 0}, {"top", 1}, {"sides", 2}, {"none", 3}};
    std::vector<std::string> w = Words(text);
    if (w.size() == 1)
        for (const auto& [name, value] : Named)
            if (w[0] == name) return *a = *b = value, true;
    if (w.size() == 1 && ParseByte(w[0], 0, 15, a)) return *b = *a, true;
    return w.size() == 2 && ParseByte(w[0], 0, 15, a) && ParseByte(w[1], 0, 15, b);
}

// Properties a record may carry; any other name is refused, so a misspelt
// property is reported instead of silently doing nothing.
bool CheckNames(const std::string& where, const tiled::Properties& props,
                std::initializer_list<const char*> known, Diagnostics* diag) {
    bool ok = true;
    // The loop runs on after a bad name, so one pass reports each unknown property of the record.
    // The list of known names is built along the way for the message.
    for (const auto& [name, value] : props) {
        bool found = false;
        std::string list;
        for (const char* k : known) {
            found = found || name == k;
            list += std::string(list.empty() ? "" : ", ") + k;
        }
        if (!found) {
            diag->Error(where, "unknown property '" + name + "' (known: " + list + ")");
            ok = false;
        }
    }
    return ok;
}

// The layer's own property, or its group's.
const std::string* LayerProperty(const tiled::Map& map, int index, const char* name) {
    // Starts at the layer itself and climbs through `Parent` until it passes the top level, so the
    // nearest value wins. With "plane" 1 on a group and "plane" 2 on a layer inside it, that layer
    // gets 2 and its siblings get 1. Null means that neither the layer nor a group around it has
    // the property.
    for (int i = index; i >= 0; i = map.Layers[i].Parent) {
        auto it = map.Layers[i].Props.find(name);
        if (it != map.Layers[i].Props.end()) return &it->second;
    }
    return nullptr;
}

// The stage's tile set as the map's one tileset; checks its picture.
bool CheckTileset(const std::string& where, const tiled::Map& map, const TileSet& tiles,
                  Diagnostics* diag) {
    // MergeTileLayers takes `Tilesets[0]` without looking, and turns gids into tile numbers with
    // that one tileset's first gid. This check must therefore come before any merging.
    if (map.Tilesets.size() != 1) {
        diag->Error(where, "an act uses exactly one tileset, the stage's tiles (this map has " +
                               std::to_string(map.Tilesets.size()) + ")");
        return false;
    }
    const tiled::Tileset& ts = map.Tilesets[0];
    // The comparison below steps through the picture in plain 16-pixel strides, which a margin or
    // spacing between tiles would shift.
    if (ts.TileWidth != 16 || ts.TileHeight != 16 || ts.Margin != 0 || ts.Spacing != 0) {
        diag->Error(ts.Where, "tileset tiles are " + std::to_string(ts.TileWidth) + " x " +
                                  std::to_string(ts.TileHeight) +
                                  " pixels with margin and spacing; the stage's are 16 x 16 "
                                  "with neither");
        return false;
    }
    if (ts.Image.empty()) {
        diag->Error(ts.Where, "the tileset has no picture; it must be one picture of the "
                              "stage's tiles");
        return false;
    }
    IndexedImage sheet;
    if (!fs::exists(ts.Image)) {
        diag->Error(ts.Where, "the tileset picture " + ts.Image.string() + " is missing");
        return false;
    }
    if (!ReadImage(ts.Image, &sheet, diag)) return false;
    // At least one whole column is required because the column count divides the tile number
    // below. The height may be 0, which leaves no cells to compare.
    if (sheet.Width < 16 || sheet.Width % 16 != 0 || sheet.Height % 16 != 0) {
        diag->Error(ts.Image.string(), "the picture is " + std::to_string(sheet.Width) + " x " +
                                           std::to_string(sheet.Height) +
                                           " pixels, not whole 16 x 16 tiles");
        return false;
    }
    const int columns = sheet.Width / 16;
    const int cells = columns * (sheet.Height / 16);
    // The picture and the tile set may differ in length: only tiles present in both are compared.
    // With 40 tiles in tiles.txt and a picture of 32 cells, tiles 0..31 are checked, so adding
    // tiles at the end of tiles.txt does not make an older picture fail.
    const int shared = std::min<int>(cells, static_cast<int>(tiles.Tiles.size()));
    for (int t = 0; t < shared; ++t) {
        const IndexedImage& art = tiles.Tiles[t].Art;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Tile numbers run across the picture, then down. With 16 columns, tile 18 is in
                // column 2 of row 1, so its first pixel is at x 32, y 16. The column count comes
                // from the picture's width, so a picture of another width passes as long as its
                // tiles keep their order.
                size_t at = static_cast<size_t>((t / columns) * 16 + y) * sheet.Width +
                            (t % columns) * 16 + x;
                // Palette indices are compared, not colours: a picture with the right look but
                // reordered palette entries counts as different. The first differing pixel ends
                // the check, so a shifted picture gives one error instead of one for each tile.
                if (sheet.Pixels[at] != art.Pixels[y * 16 + x]) {
                    diag->Error(ts.Image.string(),
                                "tile " + std::to_string(t) + " differs from tile '" +
                                    tiles.Tiles[t].Name +
                                    "' of tiles.txt; the picture must show the stage's tiles "
                                    "(koral-tool forge tiled writes it)");
                    return false;
                }
            }
    }
    return true;
}

// Layers the builder cannot place, and properties it does not know. The
// top-level layers of backgrounds carry the layer's own settings as well.
bool CheckLayers(const std::string& where, const tiled::Map& map, bool backgrounds,
                 Diagnostics* diag) {
    bool ok = true;
    // Groups are in this list too and get the same checks as the layers inside them. Errors are
    // collected rather than returned at once, so one run shows the problems of all layers.
    for (const tiled::Layer& l : map.Layers) {
        const std::string lw = where + ": layer '" + l.Name + "'";
        if (l.Kind == tiled::Layer::IMAGE) {
            diag->Error(lw, "image layers have no place in a stage's maps");
            ok = false;
        } else if (l.Kind == tiled::Layer::OBJECTS && backgrounds) {
            diag->Error(lw, "objects belong in the acts, not the backgrounds");
            ok = false;
        }
        if (l.OffsetX != 0 || l.OffsetY != 0) {
            diag->Error(lw, "the layer is offset; a stage's layers lie on the tile grid");
            ok = false;
        }
        // In these lines CheckNames stands before `&& ok` on purpose: the other way round, an
        // earlier error would short-circuit the call and hide later misspelt names. Object layers
        // take no properties of their own, since solidity and plane mean something for tiles only.
        if (l.Kind == tiled::Layer::OBJECTS)
            ok = CheckNames(lw, l.Props, {}, diag) && ok;
        else if (backgrounds && l.Parent < 0)
            ok = CheckNames(
                     lw, l.Props,
                     {"solid", "plane", "type", "factor", "speed", "lines", "width", "height"},
                     diag) &&
                 ok;
        else
            ok = CheckNames(lw, l.Props, {"solid", "plane"}, diag) && ok;
    }
    return ok;
}

// Merges the tile layers below `root` (all of them for -1) into one grid the
// size of the map; a cell may be placed by one layer only.
bool MergeTileLayers(const std::string& where, const tiled::Map& map, const TileSet& tiles,
                     int root, MapGrid* grid, Diagnostics* diag) {
    // Relies on CheckTileset having passed, which makes this the one tileset there is.
    const tiled::Tileset& ts = map.Tilesets[0];
    grid->Width = map.Width;
    grid->Height = map.Height;
    // Cells no layer fills keep the default Placement: the empty tile, solid 3 on both paths.
    // DefaultPlacement gives tile 0 the same values, so an untouched cell and a plainly placed
    // empty tile compare equal later on.
    grid->Cells.assign(static_cast<size_t>(map.Width) * map.Height, Placement{});
    std::vector<int> owner(grid->Cells.size(), -1); // which layer placed each cell
    // Climbs from layer `i` until it meets `root` or leaves the tree at a negative parent. With
    // `root` -1 the climb ends at -1 for each layer, so all of them match. A tile layer that is
    // itself the root matches at once, which lets a top-level background layer be either a group
    // or a single tile layer.
    auto below = [&](int i) {
        while (i >= 0 && i != root) i = map.Layers[i].Parent;
        return i == root;
    };
    for (size_t i = 0; i < map.Layers.size(); ++i) {
        const tiled::Layer& l = map.Layers[i];
        if (l.Kind != tiled::Layer::TILES || !below(static_cast<int>(i))) continue;
        const std::string lw = where + ": layer '" + l.Name + "'";
        // -1 marks a layer that says nothing about solidity. It cannot be confused with a written
        // value, since ParseSolid accepts 0..15 only.
        int solidA = -1, solidB = -1, plane = 0;
        if (const std::string* s = LayerProperty(map, static_cast<int>(i), "solid"))
            if (!ParseSolid(*s, &solidA, &solidB)) {
                diag->Error(lw, "solid is all, top, sides, none, or one or two numbers 0..15");
                return false;
            }
        if (const std::string* s = LayerProperty(map, static_cast<int>(i), "plane"))
            if (!ParseByte(*s, 0, 3, &plane)) {
                diag->Error(lw, "plane is a number 0..3");
                return false;
            }
        for (size_t c = 0; c < l.Gids.size(); ++c) {
            const uint32_t gid = l.Gids[c];
            // Gid 0 is a cell with nothing drawn in it. It claims no ownership, so another layer
            // may still fill the cell. The stage's own empty tile has a gid of its own and does
            // claim the cell.
            if (gid == 0) continue;
            const int x = static_cast<int>(c % map.Width), y = static_cast<int>(c / map.Width);
            const std::string cell =
                lw + ", column " + std::to_string(x) + ", row " + std::to_string(y);
            // The flags must be tested before the mask below strips them, or a rotated tile would
            // be placed unrotated without a word. Placement has room for the two mirror flips
            // only.
            if (gid & (tiled::FLIP_DIAGONAL | tiled::ROTATE_120)) {
                diag->Error(cell, "a rotated tile; tiles can only be flipped");
                return false;
            }
            // The subtraction is done in 64 bits so a gid below the tileset's first one turns
            // negative and is caught, instead of wrapping to a huge number. With a first gid of 1,
            // gid 1 is tile 0 and gid 6 is tile 5.
            const int64_t id = int64_t(gid & tiled::GID_MASK) - ts.FirstGid;
            if (id < 0 || id >= static_cast<int64_t>(tiles.Tiles.size())) {
                diag->Error(cell, "tile " + std::to_string(id) +
                                      " is not in the stage's tile set (tiles.txt has " +
                                      std::to_string(tiles.Tiles.size()) +
                                      ", the empty one first)");
                return false;
            }
            // Two tiles in one cell are an error even when they are the same tile, because no rule
            // says which layer's solidity and plane would win.
            if (owner[c] >= 0) {
                diag->Error(cell, "layer '" + map.Layers[owner[c]].Name +
                                      "' places a tile here too; a cell holds one tile");
                return false;
            }
            owner[c] = static_cast<int>(i);
            // Solidity is settled in three steps, each overriding the one before: the tile's
            // default, its "solid" in the tileset, then the layer's or group's "solid". A
            // `nocollide` tile starts at 3, a tileset entry "top" makes it 1, and a layer with
            // "solid" set to "all" makes it 0. The order of these steps is the rule itself.
            Placement p = DefaultPlacement(tiles, static_cast<int>(id));
            auto tp = ts.TileProperties.find(static_cast<int>(id));
            if (tp != ts.TileProperties.end()) {
                auto solid = tp->second.find("solid");
                if (solid != tp->second.end() && !ParseSolid(solid->second, &p.SolidA, &p.SolidB)) {
                    diag->Error(ts.Where + ": tile " + std::to_string(id),
                                "solid is all, top, sides, none, or one or two numbers 0..15");
                    return false;
                }
            }
            // The layer's value applies to the empty tile too. Tile 0 drawn on a layer with
            // "solid" 0 becomes an invisible solid cell, and AddTileLayers writes such cells back
            // the same way.
            if (solidA >= 0) p.SolidA = solidA, p.SolidB = solidB;
            p.Plane = plane;
            // Bit 0 is the left-right flip and bit 1 the up-down flip, so a tile flipped both ways
            // has 3. AddTileLayers undoes exactly this packing.
            p.Flip = (gid & tiled::FLIP_X ? 1 : 0) | (gid & tiled::FLIP_Y ? 2 : 0);
            grid->Cells[c] = p;
        }
    }
    return true;
}

// The map's own size and shape, checked before its layers are read.
std::function<bool(const tiled::Map&)> ShapeCheck(const std::string& where, Diagnostics* diag) {
    // `where` is captured by value, so the returned check does not depend on the caller's string,
    // while `diag` is a plain pointer and must outlive it. ReadMap is handed this check to run on
    // the map.
    return [where, diag](const tiled::Map& map) {
        // 255 chunks of 8 tiles make 2040 tiles each way. The limit also bounds the grids
        // allocated later, at most 2040 x 2040 cells. A size of 0 is let through.
        constexpr int MAP_TILE_LIMIT = MAP_CHUNK_LIMIT * 8;
        if (map.Orientation != "orthogonal") {
            diag->Error(where, "the map's orientation is " + map.Orientation +
                                   "; a stage's maps are orthogonal");
            return false;
        }
        if (map.Infinite) {
            diag->Error(where, "an infinite map; give the map a fixed size");
            return false;
        }
        if (map.TileWidth != 16 || map.TileHeight != 16) {
            diag->Error(where, "tiles of " + std::to_string(map.TileWidth) + " x " +
                                   std::to_string(map.TileHeight) +
                                   " pixels; the engine's tiles are 16 x 16");
            return false;
        }
        if (map.Width < 0 || map.Height < 0 || map.Width > MAP_TILE_LIMIT ||
            map.Height > MAP_TILE_LIMIT) {
            diag->Error(where, "the map is " + std::to_string(map.Width) + " x " +
                                   std::to_string(map.Height) + " tiles; a layer is at most " +
                                   std::to_string(MAP_TILE_LIMIT) + " x " +
                                   std::to_string(MAP_TILE_LIMIT));
            return false;
        }
        return true;
    };
}

// Appends the objects of all object layers to `out` in map order. A bad object is reported and the
// loop goes on to the next, so one run lists them all; the false result tells the caller that
// `out` may be incomplete.
bool ReadObjects(const std::string& where, const tiled::Map& map,
                 const std::vector<std::string>& typeNames, std::vector<ObjectPlacement>* out,
                 Diagnostics* diag) {
    bool ok = true;
    for (const tiled::Layer& l : map.Layers) {
        if (l.Kind != tiled::Layer::OBJECTS) continue;
        for (const tiled::Object& o : l.Objects) {
            const std::string ow = where + ": object " + std::to_string(o.Id) +
                                   (o.Name.empty() ? "" : " '" + o.Name + "'");
            // A template keeps an object's values in another file, so what this map holds may not
            // be the whole object.
            if (o.Template) {
                diag->Error(ow, "made from a template; detach it so the map holds its values");
                ok = false;
                continue;
            }
            if (o.Shape == "polygon" || o.Shape == "polyline" || o.Shape == "text") {
                diag->Error(ow, "a " + o.Shape + "; objects are points, rectangles or tiles");
                ok = false;
                continue;
            }
            // The class wins over the name, so an object with a class can carry any name as a
            // label. Either may also be a number, since FindObjectType accepts 0..255 as well as
            // script names.
            const std::string& name = o.Type.empty() ? o.Name : o.Type;
            int type = FindObjectType(name, typeNames);
            if (type < 0) {
                diag->Error(ow, name.empty() ? "no class or name gives its object type"
                                             : "no object type named '" + name + "' in this stage");
                ok = false;
                continue;
            }
            int property = 0;
            // An unknown or bad property marks the read as failed but does not skip the object, so
            // its position is still checked and reported in the same run.
            ok = CheckNames(ow, o.Props, {"property"}, diag) && ok;
            auto it = o.Props.find("property");
            if (it != o.Props.end() && !ParseByte(it->second, 0, 255, &property)) {
                diag->Error(ow, "property is a number 0..255");
                ok = false;
            }
            double x = o.X, y = o.Y;
            // The corner that X and Y refer to depends on the kind of object. At 100, 200 with a
            // size of 32 x 32, a tile object has its centre at 116, 184, above its origin, while a
            // rectangle's is at 116, 216, below it. Points have no size to allow for.
            if (o.Gid != 0) // a tile object stands on its bottom-left corner
                x += o.Width / 2, y -= o.Height / 2;
            else if (o.Shape != "point")
                x += o.Width / 2, y += o.Height / 2;
            // Rounding comes before the range test, so a position a fraction outside, such as -0.3
            // or 65535.4, snaps to the edge and is accepted. The test in turn comes before the
            // cast to int, which would be undefined for a double too large for it.
            x = std::round(x), y = std::round(y);
            if (x < 0 || y < 0 || x > 65535 || y > 65535) {
                diag->Error(ow, "at " + std::to_string(int64_t(x)) + ", " +
                                    std::to_string(int64_t(y)) + "; positions are 0..65535 pixels");
                ok = false;
                continue;
            }
            out->push_back({type, property, static_cast<int>(x), static_cast<int>(y)});
        }
    }
    // The count is taken once over all layers, as the limit belongs to the act and not to a single
    // object layer.
    if (out->size() > OBJECT_LIMIT) {
        diag->Error(where, std::to_string(out->size()) + " objects; an act holds at most " +
                               std::to_string(OBJECT_LIMIT));
        ok = false;
    }
    return ok;
}

} // namespace

// Reads the map, then its properties, then tiles, then objects. Properties that are absent leave
// the values `act` came with, such as slots 0 9 9 9 and plane split 1. When this returns false
// `act` may be partly filled and should not be used.
bool ReadTiledAct(const fs::path& path, const TileSet& tiles,
                  const std::vector<std::string>& typeNames, ActSource* act, Diagnostics* diag) {
    const std::string where = path.string();
    const auto shapeOk = ShapeCheck(where, diag);
    tiled::Map map;
    if (!tiled::ReadMap(path, shapeOk, &map, diag)) return false;
    bool ok = CheckNames(where, map.Props, {"title", "slots", "plane-split"}, diag);
    auto prop = [&](const char* name) {
        auto it = map.Props.find(name);
        return it == map.Props.end() ? nullptr : &it->second;
    };
    if (const std::string* t = prop("title")) act->Title = *t;
    if (const std::string* s = prop("slots")) {
        std::vector<std::string> w = Words(*s);
        bool good = w.size() == 4;
        // The loop stops at the first bad number, so the count of four must be tested first to
        // keep `w[k]` in range.
        for (int k = 0; good && k < 4; ++k) good = ParseByte(w[k], 0, 255, &act->Slots[k]);
        if (!good) {
            diag->Error(where, "slots is four layer numbers 0..255, e.g. \"0 9 9 9\"");
            ok = false;
        }
    }
    if (const std::string* s = prop("plane-split"))
        if (!ParseByte(*s, 0, 255, &act->PlaneSplit)) {
            diag->Error(where, "plane-split is a number 0..255");
            ok = false;
        }
    // These checks must pass before anything is merged: MergeTileLayers needs the single tileset,
    // and CheckLayers refuses offset or image layers that merging would pass over silently.
    if (!ok || !CheckTileset(where, map, tiles, diag) || !CheckLayers(where, map, false, diag))
        return false;
    ok = MergeTileLayers(where, map, tiles, -1, &act->Map, diag);
    // ReadObjects is called before `ok` is looked at, so errors in the objects are still reported
    // when the tile layers failed.
    return ReadObjects(where, map, typeNames, &act->Objects, diag) && ok;
}

bool ReadTiledBackgrounds(const fs::path& path, const TileSet& tiles, BackgroundsSource* bg,
                          Diagnostics* diag) {
    const std::string where = path.string();
    tiled::Map map;
    if (!tiled::ReadMap(path, ShapeCheck(where, diag), &map, diag)) return false;
    bool ok = CheckNames(where, map.Props, {"hparallax", "vparallax"}, diag);
    // "FACTOR SPEED [DEFORM]" entries, one a line or separated by ';'.
    for (const auto& [name, out] :
         {std::pair{"hparallax", &bg->HParallax}, std::pair{"vparallax", &bg->VParallax}}) {
        // Entry order matters, since a background layer's "lines" refer to entries by their
        // position. "64 0; 128 2 1" becomes entry 0 with factor 64, speed 0, deform 0, and entry 1
        // with 128, 2, 1.
        auto it = map.Props.find(name);
        if (it == map.Props.end()) continue;
        std::string text = it->second;
        std::replace(text.begin(), text.end(), ';', '\n');
        std::stringstream in(text);
        std::string entry;
        while (std::getline(in, entry)) {
            std::vector<std::string> w = Words(entry);
            // Blank pieces are skipped, so a trailing ';' or an empty line adds no entry and does
            // not shift the numbers of those after it.
            if (w.empty()) continue;
            ParallaxEntry e;
            if ((w.size() != 2 && w.size() != 3) || !ParseByte(w[0], 0, 255, &e.Factor) ||
                !ParseByte(w[1], 0, 255, &e.Speed) ||
                (w.size() == 3 && !ParseByte(w[2], 0, 255, &e.Deform))) {
                diag->Error(where, std::string(name) + " entry '" + entry +
                                       "': FACTOR SPEED [DEFORM], bytes 0..255");
                ok = false;
                continue;
            }
            out->push_back(e);
        }
    }
    if (!ok || !CheckTileset(where, map, tiles, diag) || !CheckLayers(where, map, true, diag))
        return false;
    // Each top-level tile layer or group is one background layer, in order.
    for (size_t i = 0; i < map.Layers.size(); ++i) {
        const tiled::Layer& l = map.Layers[i];
        // Nested layers are not background layers themselves; MergeTileLayers collects them when
        // their top-level group is reached.
        if (l.Parent >= 0 || l.Kind == tiled::Layer::OBJECTS) continue;
        const std::string lw = where + ": layer '" + l.Name + "'";
        // Checked before the layer is read. The list grows by one at a time, so equality is enough
        // to stop at the limit.
        if (bg->Layers.size() == BACKGROUND_LAYER_LIMIT) {
            diag->Error(lw, "a ninth background layer; the engine has 8");
            return false;
        }
        BackgroundLayer layer;
        int width = map.Width, height = map.Height;
        // Ties a property name to the variable it fills and its highest value. Width and height
        // are capped by the map's own size, so a layer can be smaller than the map but never
        // larger. A missing property leaves the variable at its default.
        struct Setting {
            const char* Name;
            int* Value;
            int High;
        };
        for (const Setting& setting :
             {Setting{"type", &layer.DrawType, 255}, Setting{"factor", &layer.Factor, 255},
              Setting{"speed", &layer.Speed, 255}, Setting{"width", &width, map.Width},
              Setting{"height", &height, map.Height}}) {
            auto it = l.Props.find(setting.Name);
            if (it != l.Props.end() && !ParseByte(it->second, 0, setting.High, setting.Value)) {
                diag->Error(lw, std::string(setting.Name) + " is a number 0.." +
                                    std::to_string(setting.High));
                ok = false;
            }
        }
        auto lines = l.Props.find("lines");
        if (lines != l.Props.end() && !ParseLineEntries(Words(lines->second), &layer.Lines)) {
            diag->Error(lw, "lines are entries 0..254, or V*COUNT");
            ok = false;
        }
        MapGrid full;
        // `ok` gathers the errors of all this layer's settings before stopping. Passing index `i`
        // as the root limits the merge to this layer or group, so different background layers may
        // place tiles in the same cell.
        if (!ok || !MergeTileLayers(where, map, tiles, static_cast<int>(i), &full, diag))
            return false;
        // The layer's own size: the map's, or less where width and height say so.
        layer.Map.Width = width;
        layer.Map.Height = height;
        layer.Map.Cells.assign(static_cast<size_t>(width) * height, Placement{});
        // The merged grid has the map's row length and the layer's grid its own, so cells are
        // copied one by one. On a map 128 wide with a layer width of 64, row 1 starts at cell 128
        // in `full` but at cell 64 in the layer. The loop covers the whole map so that a tile
        // outside the layer is reported instead of being cut off.
        for (int y = 0; y < map.Height; ++y)
            for (int x = 0; x < map.Width; ++x) {
                const Placement& p = full.Cells[static_cast<size_t>(y) * map.Width + x];
                if (x < width && y < height) {
                    // A default cell outside the layer's size passes, whether it is undrawn or
                    // holds the empty tile with its usual solidity. Anything else there is an
                    // error.
                    layer.Map.Cells[static_cast<size_t>(y) * width + x] = p;
                } else if (p != Placement{}) {
                    diag->Error(lw, "a tile at column " + std::to_string(x) + ", row " +
                                        std::to_string(y) + ", outside the layer's " +
                                        std::to_string(width) + " x " + std::to_string(height));
                    return false;
                }
            }
        bg->Layers.push_back(std::move(layer));
    }
    return true;
}

// ---- Writing text sources for the map editor -------------------------------------

namespace {

// The stage's tile set as the tileset "tiles.tsx" with the picture "tiles.png",
// every tile 16 to a row, tile 0 (the empty tile) first.
tiled::Tileset StageTileset(const TileSet& tiles, const fs::path& folder, IndexedImage* sheet) {
    // CheckTileset compares this same arrangement when the map is read back, so the tile order and
    // the pixel indices must stay as they are in tiles.txt.
    tiled::Tileset ts;
    ts.TileWidth = ts.TileHeight = 16;
    ts.TileCount = static_cast<int>(tiles.Tiles.size());
    ts.Columns = 16;
    ts.Image = folder / "tiles.png";
    sheet->Width = 16 * 16;
    // Rounds up to whole rows of tiles: 16 tiles give 16 pixels, 17 give 32. The unused cells of
    // the last row stay at index 0.
    sheet->Height = (ts.TileCount + 15) / 16 * 16;
    sheet->Pixels.assign(static_cast<size_t>(sheet->Width) * sheet->Height, 0);
    for (int t = 0; t < ts.TileCount; ++t) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                sheet->Pixels[static_cast<size_t>((t / 16) * 16 + y) * sheet->Width +
                              (t % 16) * 16 + x] = tiles.Tiles[t].Art.Pixels[y * 16 + x];
        // The name is there for the person drawing; the reader looks only at a tile's "solid"
        // property.
        if (t > 0) ts.TileProperties[t]["name"] = tiles.Tiles[t].Name;
    }
    return ts;
}

// Adds `grid` (placed at the map's top left) to the map as one tile layer per
// solidity and plane below `parent`; the layer of tiles with their own
// default solidity carries no "solid".
void AddTileLayers(const MapGrid& grid, const TileSet& tiles, int parent, tiled::Map* map) {
    using Key = std::tuple<int, int, int>; // solid A (-1: the tile's default), solid B, plane
    // Each cell goes into exactly one of these layers, so the result never breaks the reader's
    // rule of one tile per cell. The map is ordered by key, which puts default-solidity layers
    // first and makes the layer order the same on each run.
    std::map<Key, std::vector<uint32_t>> layers;
    const size_t cells = static_cast<size_t>(map->Width) * map->Height;
    for (int y = 0; y < grid.Height; ++y)
        for (int x = 0; x < grid.Width; ++x) {
            const Placement& p = grid.Cells[static_cast<size_t>(y) * grid.Width + x];
            // Skips cells equal to the default. An empty tile with another solidity or plane
            // differs from it and is written, so invisible solid cells are not lost.
            if (p == Placement{}) continue;
            Placement d = DefaultPlacement(tiles, p.TileIndex);
            // A tile with its default solidity goes to the layer without "solid", where the reader
            // works out the same default again. Both paths must match: a tile with default 0 and
            // values 0 and 3 goes to a layer marked "0 3".
            bool usual = p.SolidA == d.SolidA && p.SolidB == d.SolidB;
            auto& gids = layers[Key{usual ? -1 : p.SolidA, usual ? -1 : p.SolidB, p.Plane}];
            // Allocates the full map-sized layer on the key's first use and changes nothing after
            // that. The index below uses the map's width, not the grid's, because a background
            // layer may be narrower than the map that holds it.
            gids.resize(cells, 0);
            // Gid 0 means no tile, so tile numbers are shifted up by one: tile 0 is gid 1 and tile
            // 5 is gid 6. This agrees with the reader as long as the tileset's first gid is 1.
            gids[static_cast<size_t>(y) * map->Width + x] =
                (1u + static_cast<uint32_t>(p.TileIndex)) | (p.Flip & 1 ? tiled::FLIP_X : 0) |
                (p.Flip & 2 ? tiled::FLIP_Y : 0);
        }
    // An empty grid still yields one blank layer of the map's size, so the group is not left
    // without a layer to draw on.
    if (layers.empty()) layers[Key{-1, -1, 0}].assign(cells, 0);
    for (const auto& [key, gids] : layers) {
        tiled::Layer l;
        l.Parent = parent;
        l.Width = map->Width;
        l.Height = map->Height;
        l.Gids = gids;
        auto [a, b, plane] = key;
        l.Name = "tiles";
        // A negative value stands for the default and writes no property. Equal paths are written
        // as one number and differing ones as two, both forms that ParseSolid reads back.
        if (a >= 0) {
            l.Props["solid"] =
                a == b ? std::to_string(a) : std::to_string(a) + " " + std::to_string(b);
            l.Name += " solid " + l.Props["solid"];
        }
        if (plane != 0) {
            l.Props["plane"] = std::to_string(plane);
            l.Name += " plane " + l.Props["plane"];
        }
        map->Layers.push_back(l);
    }
}

// Returns an index rather than a reference, because adding further layers can move the vector's
// storage. The group is added before its children, which then name it as their `Parent`.
int AddGroup(const std::string& name, tiled::Map* map) {
    tiled::Layer group;
    group.Kind = tiled::Layer::GROUP;
    group.Name = name;
    map->Layers.push_back(group);
    return static_cast<int>(map->Layers.size() - 1);
}

// Writes the picture, the tileset and the map, each tried even if one before it failed, so all
// errors show in one run. The map names its tileset as plain "tiles.tsx", which works because both
// go into the same folder.
bool WriteMapAndTileset(const tiled::Map& map, const IndexedImage& sheet, const Palette& palette,
                        const fs::path& outMap, Diagnostics* diag) {
    const tiled::Tileset& ts = map.Tilesets[0];
    bool ok = tiled::WriteIndexedPng(ts.Image, sheet, palette, diag);
    ok = tiled::WriteTileset(outMap.parent_path() / "tiles.tsx", ts, diag) && ok;
    return tiled::WriteMap(outMap, map, {"tiles.tsx"}, diag) && ok;
}

std::string Join(const std::vector<int>& values) {
    std::string out;
    for (int v : values) out += (out.empty() ? "" : " ") + std::to_string(v);
    return out;
}

} // namespace

bool WriteTiledAct(const ActSource& act, const TileSet& tiles, const Palette& palette,
                   const std::vector<std::string>& typeNames, const fs::path& outMap,
                   Diagnostics* diag) {
    IndexedImage sheet;
    tiled::Map map;
    map.Width = act.Map.Width;
    map.Height = act.Map.Height;
    map.TileWidth = map.TileHeight = 16;
    map.Props["title"] = act.Title;
    // The two pointers form a range, so the vector receives the four slot numbers, giving for
    // example "0 9 9 9".
    map.Props["slots"] = Join({act.Slots, act.Slots + 4});
    map.Props["plane-split"] = std::to_string(act.PlaneSplit);
    map.Tilesets.push_back(StageTileset(tiles, outMap.parent_path(), &sheet));
    AddTileLayers(act.Map, tiles, AddGroup("foreground", &map), &map);

    tiled::Layer objects;
    objects.Kind = tiled::Layer::OBJECTS;
    objects.Name = "objects";
    for (const ObjectPlacement& o : act.Objects) {
        tiled::Object t;
        t.Id = static_cast<int>(objects.Objects.size()) + 1;
        // By name where the name finds this type again, else by number.
        bool named = o.Type < static_cast<int>(typeNames.size()) &&
                     FindObjectType(typeNames[o.Type], typeNames) == o.Type;
        // A type past the end of the names, or one whose name leads to another type (as when two
        // types share a name), is written as its number, so reading the map back gives the same
        // type.
        t.Type = named ? typeNames[o.Type] : std::to_string(o.Type);
        t.X = o.X;
        t.Y = o.Y;
        // A point has no size, so the reader takes X and Y unchanged, without the half-size shift
        // it gives to shapes and tile objects.
        t.Shape = "point";
        // 0 is what the reader assumes when the property is absent.
        if (o.Property != 0) t.Props["property"] = std::to_string(o.Property);
        objects.Objects.push_back(t);
    }
    map.Layers.push_back(objects);
    return WriteMapAndTileset(map, sheet, palette, outMap, diag);
}

// The picture goes into the folder of `outTileset` under the fixed name "tiles.png", replacing the
// one that maps there already use. Both files are tried even if the first fails.
bool WriteTiledTileset(const TileSet& tiles, const Palette& palette, const fs::path& outTileset,
                       Diagnostics* diag) {
    IndexedImage sheet;
    tiled::Tileset ts = StageTileset(tiles, outTileset.parent_path(), &sheet);
    bool ok = tiled::WriteIndexedPng(ts.Image, sheet, palette, diag);
    return tiled::WriteTileset(outTileset, ts, diag) && ok;
}

bool WriteTiledBackgrounds(const BackgroundsSource& bg, const TileSet& tiles,
                           const Palette& palette, const fs::path& outMap, Diagnostics* diag) {
    IndexedImage sheet;
    tiled::Map map;
    map.TileWidth = map.TileHeight = 16;
    for (const BackgroundLayer& layer : bg.Layers) {
        // One map holds all the layers, so it takes the largest width and the largest height,
        // which may come from different layers. Layers of 64 x 32 and 16 x 128 make a map of 64 x
        // 128.
        map.Width = std::max(map.Width, layer.Map.Width);
        map.Height = std::max(map.Height, layer.Map.Height);
    }
    for (const auto& [name, entries] :
         {std::pair{"hparallax", &bg.HParallax}, std::pair{"vparallax", &bg.VParallax}}) {
        // Entries are joined with "; ", which the reader splits on, and always carry the deform
        // value, even when it is 0. An empty list writes no property.
        std::string text;
        for (const ParallaxEntry& e : *entries)
            text += (text.empty() ? "" : "; ") + Join({e.Factor, e.Speed, e.Deform});
        if (!text.empty()) map.Props[name] = text;
    }
    map.Tilesets.push_back(StageTileset(tiles, outMap.parent_path(), &sheet));
    for (size_t i = 0; i < bg.Layers.size(); ++i) {
        const BackgroundLayer& layer = bg.Layers[i];
        int group = AddGroup("layer " + std::to_string(i + 1), &map);
        // This reference points into `map.Layers`, which AddTileLayers grows. It must not be used
        // after that call, so all the group's properties are set first.
        tiled::Properties& props = map.Layers[group].Props;
        props["type"] = std::to_string(layer.DrawType);
        props["factor"] = std::to_string(layer.Factor);
        props["speed"] = std::to_string(layer.Speed);
        std::string lines;
        // Packs runs of equal entries into the V*COUNT form: 0 0 0 1 2 2 becomes "0*3 1 2*2".
        // `run` is at least 1, so `k` always moves on.
        for (size_t k = 0; k < layer.Lines.size();) {
            size_t run = 1;
            while (k + run < layer.Lines.size() && layer.Lines[k + run] == layer.Lines[k]) ++run;
            lines += (lines.empty() ? "" : " ") + std::to_string(layer.Lines[k]) +
                     (run > 1 ? "*" + std::to_string(run) : "");
            k += run;
        }
        if (!lines.empty()) props["lines"] = lines;
        // The size is written only where it differs from the map's, which is what the reader
        // assumes otherwise. Without it a smaller layer would come back at the full map size.
        if (layer.Map.Width != map.Width) props["width"] = std::to_string(layer.Map.Width);
        if (layer.Map.Height != map.Height) props["height"] = std::to_string(layer.Map.Height);
        AddTileLayers(layer.Map, tiles, group, &map);
    }
    return WriteMapAndTileset(map, sheet, palette, outMap, diag);
}

} // namespace koral::forge
