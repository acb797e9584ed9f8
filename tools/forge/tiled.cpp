// The map editor's files: .tmx / .tsx (XML, read with tinyxml2) and .tmj /
// .tsj (JSON, read with nlohmann-json), into and out of tiled::Map.
#include "forge/tiled.h"

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <sstream>

namespace koral::forge::tiled {

namespace {

using nlohmann::json;
using tinyxml2::XMLElement;

// A path written inside a map, resolved against the map's folder. Absolute
// paths and paths that climb out of the folder are refused, so a map can
// only make the builder read files beside it.
bool Resolve(const fs::path& base, const std::string& written, fs::path* out) {
    // Normalising first lets a harmless detour through: "art/../ground.png" becomes "ground.png"
    // and passes the loop below, while "../ground.png" keeps its ".." and is refused.
    fs::path p = fs::path(written).lexically_normal();
    // A root name is tested on its own because on Windows "C:tiles.png" is not absolute, yet
    // joining it to base would discard base.
    if (written.empty() || p.is_absolute() || p.has_root_name()) return false;
    for (const fs::path& part : p)
        if (part == "..") return false;
    *out = base / p;
    return true;
}

// The match is exact, dot and letter case included, so ext is written as ".tmx" and not "tmx".
bool HasExtension(const fs::path& p, const char* ext) {
    return p.extension() == ext;
}

// ---- Layer data ----------------------------------------------------------------

bool DecodeBase64(const std::string& text, std::vector<uint8_t>* out) {
    // Maps a Base64 digit to its six bits, 0 to 63, or to -1 for a character outside the alphabet.
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    // bits gathers six bits a character and count says how many of the low ones are still
    // unwritten. Before a character is added count is below 8, so one character yields one byte at
    // most. For "AQAA" the second character makes bits 16 and count 12; count drops to 4 and 16 >>
    // 4 gives the byte 1. The other two bytes come out 0. Old bits stay above the useful ones and
    // are cut off by the cast to uint8_t.
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        // Editors indent and wrap the text inside the element, so white space can stand anywhere
        // in the data.
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        // Padding ends the data; leftover bits that do not make a whole byte are dropped.
        if (c == '=') break;
        int v = value(c);
        if (v < 0) return false;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out->push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return true;
}

// Fills layer->Gids from the layer's text data; `where` names it in messages.
bool DecodeData(const std::string& where, const std::string& encoding,
                const std::string& compression, const std::string& text, Layer* layer,
                Diagnostics* diag) {
    // Both callers compare the layer's size with the map's before they come here. The cast makes
    // the product a size_t, so it does not overflow int on a large map.
    const size_t cells = static_cast<size_t>(layer->Width) * layer->Height;
    layer->Gids.clear();
    // Tested before the encoding, so compressed data gets the message that tells the user how to
    // save the map, and not a complaint about the decoded bytes.
    if (!compression.empty()) {
        diag->Error(where, "compressed layer data (" + compression +
                               "); save the map with the tile layer format CSV or Base64 "
                               "(uncompressed)");
        return false;
    }
    if (encoding == "csv") {
        std::stringstream in(text);
        std::string item;
        while (std::getline(in, item, ',')) {
            size_t a = item.find_first_not_of(" \r\n\t");
            // A blank item is skipped and not counted as tile 0. The line end after a final comma
            // is therefore harmless, but "1,,2" gives two tiles and falls short of the count
            // checked at the end.
            if (a == std::string::npos) continue;
            size_t b = item.find_last_not_of(" \r\n\t");
            int64_t v;
            // Tile numbers use the full unsigned 32 bits, so they are parsed in 64: 2147483649 is
            // valid here although it does not fit a signed 32-bit int.
            if (!ParseInt(item.substr(a, b - a + 1), &v) || v < 0 || v > 0xFFFFFFFFll) {
                diag->Error(where, "layer data holds '" + item + "', not a tile number");
                return false;
            }
            // Numbers beyond the last cell are ignored, which leaves a shortage as the one way to
            // fail the count check below.
            if (layer->Gids.size() >= cells) break;
            layer->Gids.push_back(static_cast<uint32_t>(v));
        }
    } else if (encoding == "base64") {
        std::vector<uint8_t> bytes;
        if (!DecodeBase64(text, &bytes)) {
            diag->Error(where, "layer data is not Base64");
            return false;
        }
        // Each tile is four bytes, lowest first: 01 01 00 00 is 1 + 256 = 257. The bound i + 4
        // drops an incomplete tail. The top byte is widened to uint32_t before its shift because a
        // byte of 0x80 or more would overflow a signed int.
        for (size_t i = 0; i + 4 <= bytes.size() && layer->Gids.size() < cells; i += 4)
            layer->Gids.push_back(bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) |
                                  (uint32_t(bytes[i + 3]) << 24));
    } else {
        diag->Error(where, "layer data encoded as '" + encoding +
                               "'; save the map with the tile layer format CSV or Base64");
        return false;
    }
    // Both loops stop at cells, so a difference here means too few tiles. Gids keeps what was
    // read, and the callers still add the layer while passing the failure on.
    if (layer->Gids.size() != cells) {
        diag->Error(where, "layer data holds " + std::to_string(layer->Gids.size()) +
                               " tiles for a " + std::to_string(layer->Width) + " x " +
                               std::to_string(layer->Height) + " layer");
        return false;
    }
    return true;
}

// ---- XML -----------------------------------------------------------------------

std::string Attr(const XMLElement* e, const char* name) {
    // A missing attribute and an empty one look the same to the callers. Where the difference
    // matters, as with "source" or "encoding", they ask the element directly.
    const char* v = e->Attribute(name);
    return v ? v : "";
}

// The fallback is returned for a missing attribute and also for one whose text is not a number, so
// bad numbers in XML raise no error here.
int IntAttr(const XMLElement* e, const char* name, int otherwise = 0) {
    return e->IntAttribute(name, otherwise);
}

// Values are kept as plain text whatever type the file declares. When a name appears twice, the
// later value replaces the earlier one.
Properties XmlProperties(const XMLElement* e) {
    Properties props;
    const XMLElement* list = e->FirstChildElement("properties");
    if (!list) return props;
    for (const XMLElement* p = list->FirstChildElement("property"); p;
         p = p->NextSiblingElement("property")) {
        const char* value = p->Attribute("value");
        if (!value) value = p->GetText(); // multi-line text is the element's content
        props[Attr(p, "name")] = value ? value : "";
    }
    return props;
}

// Serves both a tileset embedded in a map and the root of a .tsx file. The folder is that of the
// file holding the element, so a picture named in a .tsx is looked up beside the .tsx. The caller
// sets ts->Where first, since the error message uses it.
bool ReadXmlTilesetBody(const XMLElement* e, const fs::path& folder, Tileset* ts,
                        Diagnostics* diag) {
    ts->TileWidth = IntAttr(e, "tilewidth");
    ts->TileHeight = IntAttr(e, "tileheight");
    ts->Margin = IntAttr(e, "margin");
    ts->Spacing = IntAttr(e, "spacing");
    ts->Columns = IntAttr(e, "columns");
    ts->TileCount = IntAttr(e, "tilecount");
    if (const XMLElement* image = e->FirstChildElement("image")) {
        if (!Resolve(folder, Attr(image, "source"), &ts->Image)) {
            diag->Error(ts->Where, "the tileset picture '" + Attr(image, "source") +
                                       "' is not a file in the map's folder");
            return false;
        }
    }
    for (const XMLElement* t = e->FirstChildElement("tile"); t; t = t->NextSiblingElement("tile")) {
        Properties props = XmlProperties(t);
        // Only tiles that carry properties get an entry, so a lookup that finds nothing means a
        // plain tile. The key is the id local to the tileset, not the map's gid.
        if (!props.empty()) ts->TileProperties[IntAttr(t, "id", -1)] = props;
    }
    return true;
}

// Elements belong to doc, so the caller must keep it alive while using them. The bytes read here
// may go, because Parse works on its own copy.
bool LoadXml(const fs::path& path, tinyxml2::XMLDocument* doc, const char* root,
             Diagnostics* diag) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, &bytes)) {
        diag->Error(path.string(), "cannot read the file");
        return false;
    }
    if (doc->Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
        tinyxml2::XML_SUCCESS) {
        diag->Error(path.string(), std::string("not readable XML: ") + doc->ErrorStr());
        return false;
    }
    // A document with no element at all has a null root. Comparing the name stops a tileset from
    // being read as a map, or the reverse, with its attributes silently falling back to defaults.
    if (!doc->RootElement() || strcmp(doc->RootElement()->Name(), root) != 0) {
        diag->Error(path.string(), std::string("expected a <") + root + "> element");
        return false;
    }
    return true;
}

bool ReadJsonTileset(const json& j, const fs::path& folder, Tileset* ts, Diagnostics* diag);
// Declared ahead because both map readers call it. It chooses the format from the tileset's own
// extension, so a .tmx map may refer to a JSON tileset and a JSON map to a .tsx.
bool ReadTilesetFile(const fs::path& path, Tileset* ts, Diagnostics* diag);

bool ReadXmlObject(const XMLElement* e, Object* o) {
    o->Id = IntAttr(e, "id");
    o->Name = Attr(e, "name");
    o->Type = Attr(e, "type");
    // Some files name the object's type in "class" instead, so that is used when "type" is missing
    // or empty.
    if (o->Type.empty()) o->Type = Attr(e, "class");
    o->X = e->DoubleAttribute("x");
    o->Y = e->DoubleAttribute("y");
    o->Width = e->DoubleAttribute("width");
    o->Height = e->DoubleAttribute("height");
    o->Gid = e->UnsignedAttribute("gid");
    // Records only that the object refers to a template; the template file is not opened, and
    // values it would supply are not merged in.
    o->Template = e->Attribute("template") != nullptr;
    // The shape is told by a child element. An object with none of these keeps the initial Shape,
    // and if several were present the last in this list would win.
    for (const char* shape : {"point", "ellipse", "polygon", "polyline", "text"})
        if (e->FirstChildElement(shape)) o->Shape = shape;
    o->Props = XmlProperties(e);
    return true;
}

// Flattens the layer tree into map->Layers in document order. A group is stored before its
// children, and they refer to it by index through Parent, with -1 for the top level. The writers
// depend on this order. A fault in one layer clears ok and reading goes on, so one run can report
// several problems.
bool ReadXmlLayers(const XMLElement* parent, int parentIndex, const std::string& where, Map* map,
                   Diagnostics* diag) {
    bool ok = true;
    for (const XMLElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
        std::string kind = e->Name();
        // The parent also holds elements that are not layers, such as properties and tilesets;
        // these are passed over.
        if (kind != "layer" && kind != "objectgroup" && kind != "group" && kind != "imagelayer")
            continue;
        // The count is of the whole map and not of this group, as nested calls append to the same
        // list. Since a group takes up one entry before its children are read, the limit also
        // bounds how deep the recursion can go.
        if (map->Layers.size() >= LAYER_LIMIT) {
            diag->Error(where, "more than " + std::to_string(LAYER_LIMIT) + " layers");
            return false;
        }
        Layer layer;
        layer.Parent = parentIndex;
        layer.Name = Attr(e, "name");
        layer.OffsetX = e->DoubleAttribute("offsetx");
        layer.OffsetY = e->DoubleAttribute("offsety");
        layer.Props = XmlProperties(e);
        const std::string layerWhere = where + ": layer '" + layer.Name + "'";
        if (kind == "layer") {
            layer.Kind = Layer::TILES;
            layer.Width = IntAttr(e, "width");
            layer.Height = IntAttr(e, "height");
            // A layer of the wrong size is left out, so the tile layers that do get stored have
            // the map's width and height.
            if (layer.Width != map->Width || layer.Height != map->Height) {
                diag->Error(layerWhere, "the layer is not the size of the map");
                ok = false;
                continue;
            }
            const XMLElement* data = e->FirstChildElement("data");
            // A tile layer without a data element counts as empty: tile 0 in each cell.
            if (!data) {
                layer.Gids.assign(static_cast<size_t>(layer.Width) * layer.Height, 0);
            } else if (!data->Attribute("encoding")) {
                // Without an encoding the data is one tile element for each cell. A missing gid
                // reads as 0 and missing trailing elements are filled with 0, whereas a shortage
                // in encoded data is an error.
                for (const XMLElement* t = data->FirstChildElement("tile"); t;
                     t = t->NextSiblingElement("tile")) {
                    if (layer.Gids.size() >= static_cast<size_t>(layer.Width) * layer.Height) break;
                    layer.Gids.push_back(t->UnsignedAttribute("gid"));
                }
                layer.Gids.resize(static_cast<size_t>(layer.Width) * layer.Height, 0);
            } else {
                const char* text = data->GetText();
                // The call stands before && ok so that it still runs, and reports, after an
                // earlier layer has failed. Swapping the two would skip the decoding.
                ok = DecodeData(layerWhere, Attr(data, "encoding"), Attr(data, "compression"),
                                text ? text : "", &layer, diag) &&
                     ok;
            }
            map->Layers.push_back(std::move(layer));
        } else if (kind == "objectgroup") {
            layer.Kind = Layer::OBJECTS;
            for (const XMLElement* o = e->FirstChildElement("object"); o;
                 o = o->NextSiblingElement("object")) {
                layer.Objects.emplace_back();
                ReadXmlObject(o, &layer.Objects.back());
            }
            map->Layers.push_back(std::move(layer));
        } else if (kind == "group") {
            layer.Kind = Layer::GROUP;
            // The group goes in before its children are read, because its position is what they
            // store as Parent. If it lands at index 2, the call below passes 2 and the first child
            // lands at index 3.
            map->Layers.push_back(std::move(layer));
            ok = ReadXmlLayers(e, static_cast<int>(map->Layers.size() - 1), where, map, diag) && ok;
        } else if (kind == "imagelayer") {
            // The layer is recorded with its name, offset and properties, but its picture is not
            // read.
            layer.Kind = Layer::IMAGE;
            map->Layers.push_back(std::move(layer));
        }
    }
    return ok;
}

using ShapeCheck = std::function<bool(const Map&)>;

// Reads the header, asks shapeOk about it, then reads the tilesets and finally the layers. Tileset
// failures do not stop the layers from being read, so both kinds of error appear together.
bool ReadXmlMap(const fs::path& path, const ShapeCheck& shapeOk, Map* map, Diagnostics* diag) {
    tinyxml2::XMLDocument doc;
    if (!LoadXml(path, &doc, "map", diag)) return false;
    const XMLElement* root = doc.RootElement();
    map->Orientation = Attr(root, "orientation");
    map->Width = IntAttr(root, "width");
    map->Height = IntAttr(root, "height");
    map->TileWidth = IntAttr(root, "tilewidth");
    map->TileHeight = IntAttr(root, "tileheight");
    map->Infinite = IntAttr(root, "infinite") != 0;
    map->Props = XmlProperties(root);
    // Asked before tilesets are opened or cells allocated, since the width and height from the
    // file decide how much memory each layer takes. A refusal adds no message here.
    if (!shapeOk(*map)) return false;
    bool ok = true;
    const fs::path folder = path.parent_path();
    for (const XMLElement* e = root->FirstChildElement("tileset"); e;
         e = e->NextSiblingElement("tileset")) {
        Tileset ts;
        ts.FirstGid = IntAttr(e, "firstgid", 1);
        // An embedded tileset reports its errors under the map's name; ReadTilesetFile replaces
        // this with the tileset's own path.
        ts.Where = path.string();
        if (e->Attribute("source")) {
            fs::path file;
            if (!Resolve(folder, Attr(e, "source"), &file)) {
                diag->Error(path.string(), "the tileset '" + Attr(e, "source") +
                                               "' is not a file in the map's folder");
                // A tileset whose path is refused is not added. One that fails later, while being
                // read, is added with whatever was filled in, and ok carries the failure.
                ok = false;
                continue;
            }
            ok = ReadTilesetFile(file, &ts, diag) && ok;
        } else {
            ok = ReadXmlTilesetBody(e, folder, &ts, diag) && ok;
        }
        map->Tilesets.push_back(ts);
    }
    return ReadXmlLayers(root, -1, path.string(), map, diag) && ok;
}

// ---- JSON ----------------------------------------------------------------------
// Values of the wrong kind throw json::exception; the readers catch it once
// and refuse the file with the library's explanation.

std::string JsonText(const json& v) {
    // Turns a typed JSON value into the kind of text the XML reader gets from an attribute, so
    // properties compare alike whichever format the map came from.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    if (v.is_number()) {
        double d = v.get<double>();
        // A whole number stored as a float loses its fraction: 3.0 becomes "3", while 2.5 goes to
        // dump and stays "2.5". The bound keeps the cast to int64_t in range.
        if (std::floor(d) == d && std::fabs(d) < 1e15) return std::to_string(int64_t(d));
        return v.dump();
    }
    // Null, lists and objects are kept as their JSON text.
    return v.dump();
}

// A property without a name or a value throws from at, and the reader's catch then refuses the
// whole file.
Properties JsonProperties(const json& j) {
    Properties props;
    if (j.contains("properties"))
        for (const json& p : j.at("properties"))
            props[p.at("name").get<std::string>()] = JsonText(p.at("value"));
    return props;
}

// The fallback covers only an absent key. A key that is present with an unsuitable value, such as
// text where a number belongs, throws; this is stricter than IntAttr.
template <typename T> T Value(const json& j, const char* key, T otherwise) {
    return j.contains(key) ? j.at(key).get<T>() : otherwise;
}

// The JSON counterpart of ReadXmlTilesetBody, with the same demands on folder and ts->Where.
// Callers need a catch for json::exception around it.
bool ReadJsonTileset(const json& j, const fs::path& folder, Tileset* ts, Diagnostics* diag) {
    ts->TileWidth = Value(j, "tilewidth", 0);
    ts->TileHeight = Value(j, "tileheight", 0);
    ts->Margin = Value(j, "margin", 0);
    ts->Spacing = Value(j, "spacing", 0);
    ts->Columns = Value(j, "columns", 0);
    ts->TileCount = Value(j, "tilecount", 0);
    if (j.contains("image")) {
        std::string image = j.at("image").get<std::string>();
        if (!Resolve(folder, image, &ts->Image)) {
            diag->Error(ts->Where,
                        "the tileset picture '" + image + "' is not a file in the map's folder");
            return false;
        }
    }
    if (j.contains("tiles"))
        for (const json& t : j.at("tiles")) {
            Properties props = JsonProperties(t);
            // The id is looked up only for a tile that has properties, and a missing one throws.
            if (!props.empty()) ts->TileProperties[t.at("id").get<int>()] = props;
        }
    return true;
}

bool LoadJson(const fs::path& path, json* out, Diagnostics* diag) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, &bytes)) {
        diag->Error(path.string(), "cannot read the file");
        return false;
    }
    *out = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    // The parser was told not to throw, so broken text arrives as a discarded value. A list or a
    // bare value at the top is refused as well, because the readers look up keys.
    if (out->is_discarded() || !out->is_object()) {
        diag->Error(path.string(), "not readable JSON");
        return false;
    }
    return true;
}

// Builds the same flat, parent-first list as ReadXmlLayers. Faults in a layer's size or data are
// reported and reading goes on, but a value of the wrong kind throws out of the whole recursion to
// the catch in ReadJsonMap.
bool ReadJsonLayers(const json& list, int parentIndex, const std::string& where, Map* map,
                    Diagnostics* diag) {
    bool ok = true;
    for (const json& e : list) {
        std::string kind = e.at("type").get<std::string>();
        if (map->Layers.size() >= LAYER_LIMIT) {
            diag->Error(where, "more than " + std::to_string(LAYER_LIMIT) + " layers");
            return false;
        }
        Layer layer;
        layer.Parent = parentIndex;
        layer.Name = Value<std::string>(e, "name", "");
        layer.OffsetX = Value(e, "offsetx", 0.0);
        layer.OffsetY = Value(e, "offsety", 0.0);
        layer.Props = JsonProperties(e);
        const std::string layerWhere = where + ": layer '" + layer.Name + "'";
        if (kind == "tilelayer") {
            layer.Kind = Layer::TILES;
            layer.Width = Value(e, "width", 0);
            layer.Height = Value(e, "height", 0);
            if (layer.Width != map->Width || layer.Height != map->Height) {
                diag->Error(layerWhere, "the layer is not the size of the map");
                ok = false;
                continue;
            }
            // The data must be present: unlike the XML reader, which takes its absence as an empty
            // layer, at throws here.
            const json& data = e.at("data");
            if (data.is_array()) {
                const size_t cells = static_cast<size_t>(layer.Width) * layer.Height;
                // A list of numbers is the plain form. Surplus numbers are ignored and a shortage
                // is reported below.
                for (const json& v : data)
                    if (layer.Gids.size() < cells) layer.Gids.push_back(v.get<uint32_t>());
                if (layer.Gids.size() != cells) {
                    diag->Error(layerWhere, "layer data holds " +
                                                std::to_string(layer.Gids.size()) +
                                                " tiles, not one for each cell");
                    ok = false;
                }
            } else {
                // Data held as a string goes through the decoder shared with XML. As there, the
                // call comes before && ok so that it runs after an earlier failure.
                ok = DecodeData(layerWhere, Value<std::string>(e, "encoding", "csv"),
                                Value<std::string>(e, "compression", ""), data.get<std::string>(),
                                &layer, diag) &&
                     ok;
            }
            map->Layers.push_back(std::move(layer));
        } else if (kind == "objectgroup") {
            layer.Kind = Layer::OBJECTS;
            for (const json& j : e.at("objects")) {
                Object o;
                o.Id = Value(j, "id", 0);
                o.Name = Value<std::string>(j, "name", "");
                // The class is the fallback for an object that has no type key.
                o.Type = Value<std::string>(j, "type", Value<std::string>(j, "class", ""));
                o.X = Value(j, "x", 0.0);
                o.Y = Value(j, "y", 0.0);
                o.Width = Value(j, "width", 0.0);
                o.Height = Value(j, "height", 0.0);
                o.Gid = Value<uint32_t>(j, "gid", 0);
                o.Template = j.contains("template");
                // These two are flags that may be present and false, as JsonMap itself writes
                // "point": false, so their value decides. The shapes in the next loop hold data,
                // and the key being there is enough.
                for (const char* shape : {"point", "ellipse"})
                    if (Value(j, shape, false)) o.Shape = shape;
                for (const char* shape : {"polygon", "polyline", "text"})
                    if (j.contains(shape)) o.Shape = shape;
                o.Props = JsonProperties(j);
                layer.Objects.push_back(o);
            }
            map->Layers.push_back(std::move(layer));
        } else if (kind == "group") {
            layer.Kind = Layer::GROUP;
            // Stored before the children are read, so that its index can be handed to them as
            // their Parent.
            map->Layers.push_back(std::move(layer));
            if (e.contains("layers"))
                ok = ReadJsonLayers(e.at("layers"), static_cast<int>(map->Layers.size() - 1), where,
                                    map, diag) &&
                     ok;
        } else if (kind == "imagelayer") {
            layer.Kind = Layer::IMAGE;
            map->Layers.push_back(std::move(layer));
        }
    }
    return ok;
}

bool ReadJsonMap(const fs::path& path, const ShapeCheck& shapeOk, Map* map, Diagnostics* diag) {
    json j;
    if (!LoadJson(path, &j, diag)) return false;
    // One catch covers the header, the tilesets and the layers. When it is reached the map may be
    // partly filled, so its contents count only if true is returned.
    try {
        map->Orientation = Value<std::string>(j, "orientation", "");
        map->Width = Value(j, "width", 0);
        map->Height = Value(j, "height", 0);
        map->TileWidth = Value(j, "tilewidth", 0);
        map->TileHeight = Value(j, "tileheight", 0);
        // JSON stores this as true or false, where the XML attribute is a number.
        map->Infinite = Value(j, "infinite", false);
        map->Props = JsonProperties(j);
        if (!shapeOk(*map)) return false;
        bool ok = true;
        const fs::path folder = path.parent_path();
        if (j.contains("tilesets"))
            for (const json& t : j.at("tilesets")) {
                Tileset ts;
                ts.FirstGid = Value(t, "firstgid", 1);
                ts.Where = path.string();
                if (t.contains("source")) {
                    std::string source = t.at("source").get<std::string>();
                    fs::path file;
                    if (!Resolve(folder, source, &file)) {
                        diag->Error(path.string(), "the tileset '" + source +
                                                       "' is not a file in the map's folder");
                        ok = false;
                        continue;
                    }
                    ok = ReadTilesetFile(file, &ts, diag) && ok;
                } else {
                    ok = ReadJsonTileset(t, folder, &ts, diag) && ok;
                }
                map->Tilesets.push_back(ts);
            }
        if (j.contains("layers"))
            ok = ReadJsonLayers(j.at("layers"), -1, path.string(), map, diag) && ok;
        return ok;
    } catch (const json::exception& e) {
        diag->Error(path.string(), std::string("not a map: ") + e.what());
        return false;
    }
}

bool ReadTilesetFile(const fs::path& path, Tileset* ts, Diagnostics* diag) {
    // Set before the file is opened, so that errors from the readers name the tileset and not the
    // map that refers to it.
    ts->Where = path.string();
    if (HasExtension(path, ".tsx")) {
        tinyxml2::XMLDocument doc;
        if (!LoadXml(path, &doc, "tileset", diag)) return false;
        return ReadXmlTilesetBody(doc.RootElement(), path.parent_path(), ts, diag);
    }
    json j;
    if (!LoadJson(path, &j, diag)) return false;
    // Caught here and not left to the caller, so that the message names the tileset file, and
    // because ReadXmlMap has no catch of its own.
    try {
        return ReadJsonTileset(j, path.parent_path(), ts, diag);
    } catch (const json::exception& e) {
        diag->Error(path.string(), std::string("not a tileset: ") + e.what());
        return false;
    }
}

} // namespace

// Clears the map first, so nothing from an earlier read survives, and then chooses the reader by
// extension; whatever is not .tmx is read as JSON. On false the map may hold the parts read before
// the failure.
bool ReadMap(const fs::path& path, const std::function<bool(const Map&)>& shapeOk, Map* map,
             Diagnostics* diag) {
    *map = Map{};
    if (HasExtension(path, ".tmx")) return ReadXmlMap(path, shapeOk, map, diag);
    return ReadJsonMap(path, shapeOk, map, diag);
}

// ---- Writing -------------------------------------------------------------------

namespace {

// Writes one line for each row, with a comma after each number but the very last. A 2 x 2 layer of
// 1, 2, 3, 4 gives a line end, "1,2,", "3,4" and a final line end. Gids must hold Width times
// Height entries.
std::string Csv(const Layer& layer) {
    std::string out = "\n";
    for (int y = 0; y < layer.Height; ++y) {
        for (int x = 0; x < layer.Width; ++x) {
            out += std::to_string(layer.Gids[static_cast<size_t>(y) * layer.Width + x]);
            if (y + 1 < layer.Height || x + 1 < layer.Width) out += ",";
        }
        out += "\n";
    }
    return out;
}

// This opens a child element, so it must be called after the owner's last PushAttribute: the
// printer takes attributes only while the opening tag is still unfinished.
void XmlWriteProperties(tinyxml2::XMLPrinter* p, const Properties& props) {
    if (props.empty()) return;
    p->OpenElement("properties");
    for (const auto& [name, value] : props) {
        p->OpenElement("property");
        p->PushAttribute("name", name.c_str());
        p->PushAttribute("value", value.c_str());
        p->CloseElement();
    }
    p->CloseElement();
}

// tilesetFiles runs parallel to map.Tilesets and needs an entry for each. Tilesets are written as
// references only; their contents go out through WriteTileset.
std::vector<uint8_t> XmlMap(const Map& map, const std::vector<std::string>& tilesetFiles) {
    tinyxml2::XMLPrinter p;
    p.PushDeclaration(R"(xml version="1.0" encoding="UTF-8")");
    p.OpenElement("map");
    p.PushAttribute("version", "1.10");
    p.PushAttribute("orientation", map.Orientation.c_str());
    p.PushAttribute("renderorder", "right-down");
    p.PushAttribute("width", map.Width);
    p.PushAttribute("height", map.Height);
    p.PushAttribute("tilewidth", map.TileWidth);
    p.PushAttribute("tileheight", map.TileHeight);
    p.PushAttribute("infinite", 0);
    XmlWriteProperties(&p, map.Props);
    for (size_t i = 0; i < map.Tilesets.size(); ++i) {
        p.OpenElement("tileset");
        p.PushAttribute("firstgid", map.Tilesets[i].FirstGid);
        p.PushAttribute("source", tilesetFiles[i].c_str());
        p.CloseElement();
    }
    int id = 0;
    std::vector<int> open; // the groups being written
    for (size_t i = 0; i < map.Layers.size(); ++i) {
        const Layer& l = map.Layers[i];
        // Closes groups until the innermost open one is this layer's parent. With group 0, layer 1
        // inside it and layer 2 at the top, layer 2 has Parent -1, which matches no open group, so
        // group 0 is closed first. This works only while children directly follow their group in
        // the list.
        while (!open.empty() && open.back() != l.Parent) {
            p.CloseElement();
            open.pop_back();
        }
        const char* element = l.Kind == Layer::TILES     ? "layer"
                              : l.Kind == Layer::OBJECTS ? "objectgroup"
                                                         : "group";
        p.OpenElement(element);
        // Layers are numbered afresh from 1 in list order.
        p.PushAttribute("id", ++id);
        p.PushAttribute("name", l.Name.c_str());
        if (l.Kind == Layer::TILES) {
            p.PushAttribute("width", l.Width);
            p.PushAttribute("height", l.Height);
        }
        XmlWriteProperties(&p, l.Props);
        if (l.Kind == Layer::GROUP) {
            // The element stays open for the children that follow; the loop at the top of a later
            // pass, or the one after the last layer, closes it.
            open.push_back(static_cast<int>(i));
            continue;
        }
        if (l.Kind == Layer::TILES) {
            p.OpenElement("data");
            p.PushAttribute("encoding", "csv");
            p.PushText(Csv(l).c_str());
            p.CloseElement();
        }
        for (const Object& o : l.Objects) {
            p.OpenElement("object");
            p.PushAttribute("id", o.Id);
            if (!o.Name.empty()) p.PushAttribute("name", o.Name.c_str());
            p.PushAttribute("type", o.Type.c_str());
            p.PushAttribute("x", o.X);
            p.PushAttribute("y", o.Y);
            XmlWriteProperties(&p, o.Props);
            if (o.Shape == "point") {
                p.OpenElement("point");
                p.CloseElement();
            }
            p.CloseElement();
        }
        p.CloseElement();
    }
    // Groups that reach to the end of the list have no later layer to close them, and they must be
    // closed before the map element.
    while (!open.empty()) {
        p.CloseElement();
        open.pop_back();
    }
    p.CloseElement();
    // CStrSize counts the terminating zero, which must not end up in the file.
    return std::vector<uint8_t>(p.CStr(), p.CStr() + p.CStrSize() - 1);
}

// Property values are held as text, so each is declared a string; JsonText returns them unchanged
// when the file is read again.
json JsonProps(const Properties& props) {
    json list = json::array();
    for (const auto& [name, value] : props)
        list.push_back({{"name", name}, {"type", "string"}, {"value", value}});
    return list;
}

// Works in three steps: build an object for each layer, hang children into their groups, then dump
// the text and put the tile rows in place of the marks left in it.
std::vector<uint8_t> JsonMap(const Map& map, const std::vector<std::string>& tilesetFiles) {
    json j = {{"type", "map"},
              {"version", "1.10"},
              {"orientation", map.Orientation},
              {"renderorder", "right-down"},
              {"width", map.Width},
              {"height", map.Height},
              {"tilewidth", map.TileWidth},
              {"tileheight", map.TileHeight},
              {"infinite", false}};
    if (!map.Props.empty()) j["properties"] = JsonProps(map.Props);
    j["tilesets"] = json::array();
    for (size_t i = 0; i < map.Tilesets.size(); ++i)
        j["tilesets"].push_back(
            {{"firstgid", map.Tilesets[i].FirstGid}, {"source", tilesetFiles[i]}});
    // Layers nest by their Parent index; build the tree from the flat list.
    std::vector<json> built(map.Layers.size());
    int id = 0;
    for (size_t i = 0; i < map.Layers.size(); ++i) {
        const Layer& l = map.Layers[i];
        json e = {{"id", ++id},   {"name", l.Name}, {"visible", true},
                  {"opacity", 1}, {"x", 0},         {"y", 0}};
        if (!l.Props.empty()) e["properties"] = JsonProps(l.Props);
        if (l.Kind == Layer::TILES) {
            e["type"] = "tilelayer";
            e["width"] = l.Width;
            e["height"] = l.Height;
            // An indented dump would put each tile number on a line of its own, so a mark that
            // names the layer's index stands in until the text exists.
            e["data"] = "@data" + std::to_string(i) + "@"; // written row by row below
        } else if (l.Kind == Layer::OBJECTS) {
            e["type"] = "objectgroup";
            e["objects"] = json::array();
            for (const Object& o : l.Objects) {
                json jo = {{"id", o.Id},      {"name", o.Name},
                           {"type", o.Type},  {"x", o.X},
                           {"y", o.Y},        {"width", 0},
                           {"height", 0},     {"rotation", 0},
                           {"visible", true}, {"point", o.Shape == "point"}};
                if (!o.Props.empty()) jo["properties"] = JsonProps(o.Props);
                e["objects"].push_back(jo);
            }
        } else {
            e["type"] = "group";
            e["layers"] = json::array();
        }
        built[i] = e;
    }
    // Children are attached from the last to the first, so a group is complete
    // before it is attached to its own parent.
    json top = json::array();
    std::vector<json> children(map.Layers.size(), json::array());
    // The test reads i before lowering it, so the body sees size - 1 down to 0, and an empty list
    // is not entered.
    for (size_t i = map.Layers.size(); i-- > 0;) {
        if (map.Layers[i].Kind == Layer::GROUP) built[i]["layers"] = children[i];
        json& into = map.Layers[i].Parent < 0 ? top : children[map.Layers[i].Parent];
        // Inserting at the front undoes the backward walk. With layers 1 and 2 in group 0, layer 2
        // goes in first and layer 1 ahead of it, so the group receives them in their original
        // order.
        into.insert(into.begin(), built[i]);
    }
    j["layers"] = top;
    // Follows from the numbering above: three layers take ids 1 to 3, and the next free one is 4.
    j["nextlayerid"] = id + 1;
    std::string text = j.dump(1) + "\n";
    for (size_t i = 0; i < map.Layers.size(); ++i) {
        // The quotes are part of the mark, so the whole JSON string is replaced by a list. The
        // closing @ keeps the mark of layer 1 from matching inside that of layer 12.
        const std::string mark = "\"@data" + std::to_string(i) + "@\"";
        size_t at = text.find(mark);
        // Groups and object layers left no mark.
        if (at == std::string::npos) continue;
        std::string rows = Csv(map.Layers[i]);
        rows.pop_back(); // the last row's line end
        text.replace(at, mark.size(), "[" + rows + "]");
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

// Builds the whole file in memory before writing it. The extension picks the format: .tmx gives
// XML, others JSON. tilesetFiles must name one file for each of map.Tilesets, in the same order.
bool WriteMap(const fs::path& path, const Map& map, const std::vector<std::string>& tilesetFiles,
              Diagnostics* diag) {
    return WriteFile(
        path, HasExtension(path, ".tmx") ? XmlMap(map, tilesetFiles) : JsonMap(map, tilesetFiles),
        diag);
}

// Writes XML whatever the extension of path, and takes the tileset's name from the file name.
// ts.Columns must not be 0, since the picture's height is found by dividing by it.
bool WriteTileset(const fs::path& path, const Tileset& ts, Diagnostics* diag) {
    tinyxml2::XMLPrinter p;
    p.PushDeclaration(R"(xml version="1.0" encoding="UTF-8")");
    p.OpenElement("tileset");
    p.PushAttribute("version", "1.10");
    p.PushAttribute("name", path.stem().string().c_str());
    p.PushAttribute("tilewidth", ts.TileWidth);
    p.PushAttribute("tileheight", ts.TileHeight);
    p.PushAttribute("tilecount", ts.TileCount);
    p.PushAttribute("columns", ts.Columns);
    p.OpenElement("image");
    // Only the file name is written, so the picture has to lie beside the tileset file, which is
    // where ReadTilesetFile looks for it.
    p.PushAttribute("source", ts.Image.filename().string().c_str());
    p.PushAttribute("width", ts.Columns * ts.TileWidth);
    // Rounds the number of rows up so that a part-filled last row counts: 10 tiles in 4 columns
    // give (10 + 3) / 4 = 3 rows, or 48 pixels for tiles 16 high.
    p.PushAttribute("height", (ts.TileCount + ts.Columns - 1) / ts.Columns * ts.TileHeight);
    p.CloseElement();
    for (const auto& [id, props] : ts.TileProperties) {
        p.OpenElement("tile");
        p.PushAttribute("id", id);
        XmlWriteProperties(&p, props);
        p.CloseElement();
    }
    p.CloseElement();
    return WriteFile(path, std::vector<uint8_t>(p.CStr(), p.CStr() + p.CStrSize() - 1), diag);
}

// Expects a palette index in each byte of image.Pixels, Width times Height of them without row
// padding, and a palette of 256 red, green, blue triples.
bool WriteIndexedPng(const fs::path& path, const IndexedImage& image, const Palette& palette,
                     Diagnostics* diag) {
    FILE* f = fopen(path.string().c_str(), "wb");
    if (!f) {
        diag->Error(path.string(), "cannot write the file");
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp returns 0 when first reached. If a later libpng call fails, control jumps back here
    // with a nonzero result, so one block cleans up after failed allocations and failed writes
    // alike. The jump runs no destructors: keep locals that own memory out of the code below, and
    // do not change png, info or f there.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        diag->Error(path.string(), "cannot write the file");
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width),
                 static_cast<png_uint_32>(image.Height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette is flat, three bytes a colour, so colour 2 sits at positions 6, 7 and 8.
    png_color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
    png_set_PLTE(png, info, colours, 256);
    // The transparency table has one entry, alpha 0 for colour 0. PNG treats colours beyond the
    // end of the table as opaque, so index 0 alone is see-through.
    png_byte transparent = 0;
    png_set_tRNS(png, info, &transparent, 1, nullptr);
    // Writes the header chunks, so the palette and transparency must be set before this, and the
    // rows come after.
    png_write_info(png, info);
    for (int y = 0; y < image.Height; ++y)
        png_write_row(png, image.Pixels.data() + static_cast<size_t>(y) * image.Width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a full disk can show up first in the result
    // of fclose.
    return fclose(f) == 0;
}

} // namespace koral::forge::tiled
