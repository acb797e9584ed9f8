// Acts drawn in the map editor (.tmx, .tmj): the same act written as text and
// as a map builds to the same files, and what an act cannot hold is refused
// with the file, the layer or object, and the reason.
#include "common/game_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Rows(const std::string& row, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += row + "\n";
    return out;
}

// Tiles 1 ground, 2 slope, 3 roof (a ceiling tile), 4 grass (never collides).
const std::string Tiles = "key g 130\nkey d 131\n"
                          "tile ground\n" +
                          Rows("gggggggggggggggg", 1) + Rows("dddddddddddddddd", 15) + "end\n" +
                          "tile slope\n" +
                          [] {
                              std::string s;
                              for (int y = 0; y < 16; ++y)
                                  s += std::string(15 - y, '.') + "g" + std::string(y, 'd') + "\n";
                              return s;
                          }() +
                          "end\n" + "tile roof ceiling\n" + Rows("dddddddddddddddd", 6) +
                          Rows("................", 10) + "end\n" + "tile grass nocollide\n" +
                          Rows("................", 12) + Rows("g.g.g.g.g.g.g.g.", 4) + "end\n";

// One act holding every kind of placement and object the text form knows.
const char* const TextAct = R"(title "FIELD-2"
slots 0 1 9 9
plane-split 2
tile # ground
tile / slope
tile \ slope flipx
tile = ground solid 1
tile r roof flipy
tile g grass
tile p ground plane 1
tile v slope flipxy solid 3 0
map
g...........=
........./#\
###########prv
end
player 24 20
object Coin 5 100 30
object-tile Door 3 2 1
object 3 0 7 9
)";

// The same act as the map editor writes it by hand: a group of tile layers
// with their own solidity and plane, tile and rectangle objects, a class.
const char* const HandDrawnTmx = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" tiledversion="1.10.2" orientation="orthogonal" renderorder="right-down"
     width="14" height="3" tilewidth="16" tileheight="16" infinite="0" nextlayerid="6" nextobjectid="5">
 <properties>
  <property name="plane-split" type="int" value="2"/>
  <property name="slots" value="0 1 9 9"/>
  <property name="title" value="FIELD-2"/>
 </properties>
 <tileset firstgid="1" source="tiles.tsx"/>
 <group id="1" name="ground">
  <layer id="2" name="main" width="14" height="3">
   <data encoding="csv">
5,0,0,0,0,0,0,0,0,0,0,0,0,0,
0,0,0,0,0,0,0,0,0,3,2,2147483651,0,0,
2,2,2,2,2,2,2,2,2,2,2,0,1073741828,0
</data>
  </layer>
  <layer id="3" name="ledges" width="14" height="3">
   <properties><property name="solid" value="top"/></properties>
   <data encoding="csv">
0,0,0,0,0,0,0,0,0,0,0,0,2,0,
0,0,0,0,0,0,0,0,0,0,0,0,0,0,
0,0,0,0,0,0,0,0,0,0,0,0,0,0
</data>
  </layer>
  <group id="4" name="behind">
   <properties><property name="plane" type="int" value="1"/></properties>
   <layer id="5" name="back" width="14" height="3">
    <data encoding="base64">
     AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAgAAAAAAAAAAAAAA
    </data>
   </layer>
  </group>
  <layer id="6" name="path A only" width="14" height="3">
   <properties><property name="solid" value="3 0"/></properties>
   <data encoding="csv">
0,0,0,0,0,0,0,0,0,0,0,0,0,0,
0,0,0,0,0,0,0,0,0,0,0,0,0,0,
0,0,0,0,0,0,0,0,0,0,0,0,0,3221225475
</data>
  </layer>
 </group>
 <objectgroup id="7" name="things">
  <object id="1" type="Hero" x="24" y="20"><point/></object>
  <object id="2" class="Coin" x="92.2" y="22" width="16" height="16">
   <properties><property name="property" type="int" value="5"/></properties>
  </object>
  <object id="3" name="Door" gid="2" x="32" y="32" width="16" height="16">
   <properties><property name="property" type="int" value="3"/></properties>
  </object>
  <object id="4" type="3" x="7" y="9"><point/></object>
 </objectgroup>
</map>
)";

// And as JSON, with its tileset inside the map and Base64 layer data.
const char* const HandDrawnTmj = R"({ "type": "map", "orientation": "orthogonal", "infinite": false,
  "width": 14, "height": 3, "tilewidth": 16, "tileheight": 16,
  "properties": [ { "name": "title", "type": "string", "value": "FIELD-2" },
                  { "name": "slots", "type": "string", "value": "0 1 9 9" },
                  { "name": "plane-split", "type": "int", "value": 2 } ],
  "tilesets": [ { "firstgid": 1, "name": "tiles", "tilewidth": 16, "tileheight": 16,
                  "image": "tiles.png", "imagewidth": 256, "imageheight": 16,
                  "columns": 16, "tilecount": 5, "margin": 0, "spacing": 0,
                  "tiles": [ { "id": 3, "properties": [
                                { "name": "solid", "type": "string", "value": "all" } ] } ] } ],
  "layers": [
    { "type": "tilelayer", "name": "main", "width": 14, "height": 3,
      "encoding": "base64", "compression": "",
      "data": "BQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAADAAAAAgAAAAMAAIAAAAAAAAAAAAIAAAACAAAAAgAAAAIAAAACAAAAAgAAAAIAAAACAAAAAgAAAAIAAAACAAAAAAAAAAQAAEAAAAAA",
      "properties": [] },
    { "type": "tilelayer", "name": "ledges", "width": 14, "height": 3,
      "properties": [ { "name": "solid", "type": "int", "value": 1 } ],
      "data": [0,0,0,0,0,0,0,0,0,0,0,0,2,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0] },
    { "type": "tilelayer", "name": "back", "width": 14, "height": 3,
      "properties": [ { "name": "plane", "type": "int", "value": 1 } ],
      "data": [0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,2,0,0] },
    { "type": "tilelayer", "name": "path A only", "width": 14, "height": 3,
      "properties": [ { "name": "solid", "type": "string", "value": "3 0" } ],
      "data": [0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,3221225475] },
    { "type": "objectgroup", "name": "things", "objects": [
      { "id": 1, "name": "", "type": "Hero", "x": 24, "y": 20, "point": true },
      { "id": 2, "name": "", "type": "Coin", "x": 92, "y": 22, "width": 16, "height": 16,
        "properties": [ { "name": "property", "type": "int", "value": 5 } ] },
      { "id": 3, "name": "Door", "type": "", "gid": 2, "x": 32, "y": 32, "width": 16, "height": 16,
        "properties": [ { "name": "property", "type": "int", "value": 3 } ] },
      { "id": 4, "name": "", "type": "3", "x": 7, "y": 9, "point": true } ] } ] }
)";

// Two background layers, the second smaller than the map, with solidity and
// line parallax.
const char* const TextBackgrounds = R"(hparallax 8 48
hparallax 16 0 2
tile s grass solid 1
tile # ground solid 1
layer type 1 factor 64 speed 0
lines 0*16 1*32
map
ss
##
end
layer type 2 factor 32 speed 4
map
#
end
)";

const char* const HandDrawnBackgrounds = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" orientation="orthogonal" width="2" height="2" tilewidth="16" tileheight="16" infinite="0">
 <properties>
  <property name="hparallax">8 48
16 0 2</property>
 </properties>
 <tileset firstgid="1" source="tiles.tsx"/>
 <layer id="1" name="sky" width="2" height="2">
  <properties>
   <property name="type" type="int" value="1"/>
   <property name="factor" type="int" value="64"/>
   <property name="lines" value="0*16 1*32"/>
   <property name="solid" value="top"/>
  </properties>
  <data encoding="csv">5,5,2,2</data>
 </layer>
 <group id="2" name="far">
  <properties>
   <property name="type" type="int" value="2"/>
   <property name="factor" type="int" value="32"/>
   <property name="speed" type="int" value="4"/>
   <property name="width" type="int" value="1"/>
   <property name="height" type="int" value="1"/>
  </properties>
  <layer id="3" name="rock" width="2" height="2">
   <properties><property name="solid" value="top"/></properties>
   <data encoding="csv">2,0,0,0</data>
  </layer>
 </group>
</map>
)";

class ForgeTiledTest : public ::testing::Test {
protected:
    void SetUp() override {
        Write("src/game.txt", "title T\nscript Global/Coin.txt\nplayer Hero.ani Players/Hero.txt "
                              "\"HERO\"\nstage regular Field 2 \"FIELD\" 1\n");
        Write("src/palettes/MasterPalette.txt", "1 #FFFFFF\n");
        Write(stage_ + "stage.txt", "globals yes\nscript Field/Door.txt\n");
        Write(stage_ + "palette.txt", "130 #40A040\n131 #806020\n");
        Write(stage_ + "tiles.txt", Tiles);
        Write(stage_ + "backgrounds.txt", TextBackgrounds);
        Write(stage_ + "act2.txt", TextAct);
    }
    void Write(const std::string& path, const std::string& text) { folder_.Write(path, text); }
    int Tool(const std::string& args) {
        std::string command =
            "cd " + dir_.string() + " && " + KORAL_TOOL_PATH + " " + args + " > tool.out 2>&1";
        return system(command.c_str());
    }
    std::string Output() { return folder_.Read("tool.out"); }
    // Every file the stage builds, by name.
    std::map<std::string, std::string> BuildStage(const std::string& out) {
        std::map<std::string, std::string> files;
        EXPECT_EQ(Tool("forge src " + out), 0) << Output();
        const fs::path built = dir_ / out / "Data/Stages/Field";
        if (!fs::is_directory(built)) return files;
        for (const auto& e : fs::directory_iterator(built))
            files[e.path().filename().string()] = koral::testing::ReadFile(e.path());
        return files;
    }
    // The text sources' build. The stage folder is left with the tileset and
    // its picture the converter writes, and without the text act.
    std::map<std::string, std::string> TextBuild() {
        std::map<std::string, std::string> files = BuildStage("out-text");
        EXPECT_EQ(files.count("Act2.bin") + files.count("Backgrounds.bin"), 2u);
        EXPECT_EQ(Tool("forge tiled src/stages/Field 2 src/stages/Field/act2.tmx"), 0) << Output();
        fs::remove(dir_ / stage_ / "act2.txt");
        fs::remove(dir_ / stage_ / "act2.tmx");
        return files;
    }
    // Builds with `map` written in place of the text source `text`; the text
    // source is put back afterwards.
    std::map<std::string, std::string> BuildInPlace(const std::string& text, const std::string& map,
                                                    const std::string& content) {
        const std::string kept = folder_.Read(stage_ + text);
        fs::remove(dir_ / stage_ / text);
        if (!content.empty()) Write(stage_ + map, content);
        std::map<std::string, std::string> files = BuildStage("out-" + map);
        fs::remove(dir_ / stage_ / map);
        Write(stage_ + text, kept);
        return files;
    }
    // With `file` holding `text`, the build fails and says `expected`.
    void ExpectRefused(const std::string& file, const std::string& text,
                       const std::string& expected) {
        Write(file, text);
        EXPECT_NE(Tool("forge src out"), 0);
        EXPECT_NE(Output().find(expected), std::string::npos) << Output();
    }
    // Names the files that differ, not their bytes.
    static std::string Differences(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
        std::string out;
        for (const auto& [name, bytes] : a) {
            auto it = b.find(name);
            if (it == b.end() || it->second != bytes) out += name + " ";
        }
        for (const auto& [name, bytes] : b)
            if (!a.count(name)) out += name + " ";
        return out;
    }
    koral::testing::GameFolder folder_{"tiled"};
    const fs::path dir_ = folder_.Path();
    const std::string stage_ = "src/stages/Field/";
};

TEST_F(ForgeTiledTest, MapsBuildToTheSameFilesAsTheTextSources) {
    const auto text = TextBuild();
    Write(stage_ + "act2.txt", TextAct);
    struct Case {
        const char *Text, *Map;
        std::string Content;
    };
    for (const Case& c :
         {Case{"act2.txt", "act2.tmx", HandDrawnTmx}, Case{"act2.txt", "act2.tmj", HandDrawnTmj},
          Case{"backgrounds.txt", "backgrounds.tmx", HandDrawnBackgrounds}}) {
        SCOPED_TRACE(c.Map);
        EXPECT_EQ(Differences(BuildInPlace(c.Text, c.Map, c.Content), text), "");
    }
}

TEST_F(ForgeTiledTest, ConvertedTextSourcesBuildToTheSameFiles) {
    const auto text = TextBuild();
    Write(stage_ + "act2.txt", TextAct);
    struct Case {
        const char *Text, *Id, *Map;
    };
    for (const Case& c : {Case{"act2.txt", "2", "act2.tmx"}, Case{"act2.txt", "2", "act2.tmj"},
                          Case{"backgrounds.txt", "backgrounds", "backgrounds.tmx"},
                          Case{"backgrounds.txt", "backgrounds", "backgrounds.tmj"}}) {
        SCOPED_TRACE(c.Map);
        ASSERT_EQ(Tool(std::string("forge tiled src/stages/Field ") + c.Id + " src/stages/Field/" +
                       c.Map),
                  0)
            << Output();
        EXPECT_EQ(Differences(BuildInPlace(c.Text, c.Map, ""), text), "");
    }
}

TEST_F(ForgeTiledTest, WhatAnActCannotHoldIsRefusedWithItsPlaceAndReason) {
    TextBuild(); // leaves tiles.tsx and tiles.png in the stage folder
    auto edit = [](std::string text, const std::string& from, const std::string& to) {
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const std::string base = HandDrawnTmx;
    const std::string tileset = R"(<tileset firstgid="1" source="tiles.tsx"/>)";
    struct Case {
        const char* What;
        std::string Map;
        std::string Expected; // in the message, after the map's name
    };
    const Case cases[] = {
        {"tile size",
         edit(base, R"(tilewidth="16" tileheight="16")", R"(tilewidth="32" tileheight="32")"),
         "act2.tmx: tiles of 32 x 32 pixels; the engine's tiles are 16 x 16"},
        {"infinite", edit(base, R"(infinite="0")", R"(infinite="1")"), "act2.tmx: an infinite map"},
        {"too wide",
         edit(base, R"(width="14" height="3" tilewidth)", R"(width="2041" height="3" tilewidth)"),
         "act2.tmx: the map is 2041 x 3 tiles; a layer is at most 2040 x 2040"},
        {"isometric", edit(base, "orthogonal", "isometric"),
         "act2.tmx: the map's orientation is isometric; a stage's maps are orthogonal"},
        {"two tilesets", edit(base, tileset, tileset + tileset),
         "act2.tmx: an act uses exactly one tileset"},
        {"missing picture", edit(base, "tiles.tsx", "other.tsx"), "other.tsx: cannot read"},
        {"tileset outside the folder", edit(base, "tiles.tsx", "../Other/tiles.tsx"),
         "act2.tmx: the tileset '../Other/tiles.tsx' is not a file in the map's folder"},
        {"compressed data",
         edit(base, R"(<data encoding="base64">)",
              R"(<data encoding="base64" compression="zlib">)"),
         "act2.tmx: layer 'back': compressed layer data (zlib)"},
        {"short data", edit(base, "0,0,0,0,0,0,0,0,0,0,0,0,2,0,", "0,"),
         "act2.tmx: layer 'ledges': layer data holds 29 tiles for a 14 x 3 layer"},
        {"rotated tile", edit(base, "2147483651", "2684354563"),
         "act2.tmx: layer 'main', column 11, row 1: a rotated tile"},
        {"tile beyond the set",
         edit(base, "0,0,0,0,0,0,0,0,0,0,0,0,2,0,", "0,0,0,0,0,0,0,0,0,0,0,0,9,0,"),
         "act2.tmx: layer 'ledges', column 12, row 0: tile 8 is not in the stage's tile set"},
        {"two tiles in a cell",
         edit(base, "0,0,0,0,0,0,0,0,0,0,0,0,2,0,", "2,0,0,0,0,0,0,0,0,0,0,0,2,0,"),
         "act2.tmx: layer 'ledges', column 0, row 0: layer 'main' places a tile here too"},
        {"layer of another size",
         edit(base, R"(name="ledges" width="14")", R"(name="ledges" width="15")"),
         "act2.tmx: layer 'ledges': the layer is not the size of the map"},
        {"bad solidity", edit(base, R"(value="top")", R"(value="sticky")"),
         "act2.tmx: layer 'ledges': solid is all, top, sides, none"},
        {"misspelt property",
         edit(base, R"(name="solid" value="top")", R"(name="solidity" value="top")"),
         "act2.tmx: layer 'ledges': unknown property 'solidity' (known: solid, plane)"},
        {"bad slots", edit(base, R"(value="0 1 9 9")", R"(value="0 1 9")"),
         "act2.tmx: slots is four layer numbers"},
        {"unknown type", edit(base, R"(class="Coin")", R"(class="Coim")"),
         "act2.tmx: object 2: no object type named 'Coim' in this stage"},
        {"no type", edit(base, R"(type="3")", R"(type="")"),
         "act2.tmx: object 4: no class or name gives its object type"},
        {"property out of range", edit(base, R"(value="5")", R"(value="300")"),
         "act2.tmx: object 2: property is a number 0..255"},
        {"outside the stage", edit(base, R"(x="7" y="9")", R"(x="-20" y="9")"),
         "act2.tmx: object 4: at -20, 9; positions are 0..65535 pixels"},
        {"polygon",
         edit(base, R"(x="7" y="9"><point/>)", R"(x="7" y="9"><polygon points="0,0 4,4"/>)"),
         "act2.tmx: object 4: a polygon"},
        {"template", edit(base, R"(<object id="4")", R"(<object id="4" template="coin.tx")"),
         "act2.tmx: object 4: made from a template"},
        {"not XML", "<map", "act2.tmx: not readable XML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ExpectRefused(stage_ + "act2.tmx", c.Map, c.Expected);
    }
}

TEST_F(ForgeTiledTest, WhatBackgroundsCannotHoldIsRefused) {
    TextBuild();
    fs::remove(dir_ / stage_ / "backgrounds.txt");
    auto edit = [](std::string text, const std::string& from, const std::string& to) {
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const std::string base = HandDrawnBackgrounds;
    std::string nine = base;
    for (int i = 0; i < 8; ++i)
        nine = edit(
            nine, "</map>",
            R"(<layer name="more" width="2" height="2"><data encoding="csv">0,0,0,0</data></layer></map>)");
    struct Case {
        const char* What;
        std::string Map, Expected;
    };
    const Case cases[] = {
        {"nine layers", nine,
         "backgrounds.tmx: layer 'more': a ninth background layer; the "
         "engine has 8"},
        {"objects", edit(base, "</map>", R"(<objectgroup name="things"/></map>)"),
         "backgrounds.tmx: layer 'things': objects belong in the acts"},
        {"tile outside the layer", edit(base, "2,0,0,0", "2,0,0,2"),
         "backgrounds.tmx: layer 'far': a tile at column 1, row 1, outside the layer's 1 x 1"},
        {"layer wider than the map",
         edit(base, R"(name="width" type="int" value="1")", R"(name="width" type="int" value="3")"),
         "backgrounds.tmx: layer 'far': width is a number 0..2"},
        {"bad parallax entry", edit(base, "16 0 2", "16 0 2 9"),
         "backgrounds.tmx: hparallax entry '16 0 2 9': FACTOR SPEED [DEFORM]"},
        {"bad lines", edit(base, "0*16 1*32", "0*16 255*32"),
         "backgrounds.tmx: layer 'sky': lines are entries 0..254, or V*COUNT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ExpectRefused(stage_ + "backgrounds.tmx", c.Map, c.Expected);
    }
}

TEST_F(ForgeTiledTest, TilesetPicturesMustShowTheStagesTiles) {
    TextBuild();
    Write(stage_ + "act2.tmx", HandDrawnTmx);
    struct Case {
        const char* What;
        std::string Tileset, Expected;
    };
    const Case cases[] = {
        {"no picture", R"(<tileset tilewidth="16" tileheight="16" columns="16" tilecount="5"/>)",
         "tiles.tsx: the tileset has no picture"},
        {"missing picture",
         R"(<tileset tilewidth="16" tileheight="16"><image source="gone.png"/></tileset>)",
         "tiles.tsx: the tileset picture src/stages/Field/gone.png is missing"},
        {"picture of other tiles",
         R"(<tileset tilewidth="16" tileheight="16"><image source="other.png"/></tileset>)",
         "other.png: tile 2 differs from tile 'slope' of tiles.txt"},
        {"spacing",
         R"(<tileset tilewidth="16" tileheight="16" spacing="1"><image source="tiles.png"/></tileset>)",
         "tiles.tsx: tileset tiles are 16 x 16 pixels with margin and spacing"},
    };
    // A picture with the slope's cell painted over.
    const std::string other = "other/stages/Field/";
    Write("other/game.txt", "title T\n");
    std::string tiles = Tiles;
    tiles.replace(tiles.find("...............g"), 16, "gggggggggggggggg");
    Write(other + "tiles.txt", tiles);
    Write(other + "stage.txt", "globals no\n");
    ASSERT_EQ(Tool("forge tiled " + other + " tiles " + other + "tiles.tsx"), 0) << Output();
    fs::copy_file(dir_ / other / "tiles.png", dir_ / stage_ / "other.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ExpectRefused(stage_ + "tiles.tsx", c.Tileset, c.Expected);
    }
}

TEST_F(ForgeTiledTest, ASourceWrittenTwiceIsRefused) {
    TextBuild();
    Write(stage_ + "act2.txt", TextAct);
    ExpectRefused(stage_ + "act2.tmx", HandDrawnTmx, "act 2 is also act2.t");
    fs::remove(dir_ / stage_ / "act2.tmx");
    ExpectRefused(stage_ + "backgrounds.tmj", "{}",
                  "backgrounds.tmj: the backgrounds are also backgrounds.txt");
}

} // namespace

// Every act and background of the demo game, moved to the map editor by the
// converter, builds to the same stage files.
TEST_F(ForgeTiledTest, TheDemoStagesConvertToTheSameFiles) {
    const fs::path demo = fs::path(KORAL_SOURCE_DIR) / "demo";
    for (const char* tree : {"text", "maps"}) {
        fs::create_directories(dir_ / tree);
        fs::copy_file(demo / "game.txt", dir_ / tree / "game.txt");
        fs::copy(demo / "stages", dir_ / tree / "stages", fs::copy_options::recursive);
    }
    int converted = 0;
    for (const auto& stage : fs::directory_iterator(dir_ / "maps/stages")) {
        for (const auto& e : fs::directory_iterator(stage.path())) {
            const std::string name = e.path().filename().string();
            std::string id = name == "backgrounds.txt" ? "backgrounds" : "";
            if (name.rfind("act", 0) == 0 && e.path().extension() == ".txt")
                id = e.path().stem().string().substr(3);
            if (id.empty()) continue;
            // Acts alternate between the two forms; backgrounds go to JSON.
            const std::string map = (id == "backgrounds" ? "backgrounds" : "act" + id) +
                                    (converted++ % 2 ? ".tmj" : ".tmx");
            ASSERT_EQ(Tool("forge tiled " + stage.path().string() + " " + id + " " +
                           (stage.path() / map).string()),
                      0)
                << Output();
            fs::remove(e.path());
        }
    }
    ASSERT_GT(converted, 5);
    ASSERT_EQ(Tool("forge text out-text"), 0) << Output();
    ASSERT_EQ(Tool("forge maps out-maps"), 0) << Output();
    int compared = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "out-text/Data/Stages")) {
        if (!e.is_regular_file()) continue;
        const fs::path other =
            dir_ / "out-maps/Data/Stages" / fs::relative(e.path(), dir_ / "out-text/Data/Stages");
        EXPECT_TRUE(koral::testing::ReadFile(e.path()) == koral::testing::ReadFile(other)) << other;
        ++compared;
    }
    EXPECT_GT(compared, 20);
}
