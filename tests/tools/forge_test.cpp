// The content builder, checked through the engine's own loaders: what the
// builder writes must read back as the sources describe it.
#include "common/game_folder.h"
#include "data/reader.h"
#include "ground/engine.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"
#include "subsystems/stage/stage_internal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace koral;

namespace {

class ForgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.Enter();
        engine::EngineDebugMode = false;
    }
    void Write(const std::string& path, const std::string& text) { folder_.Write(path, text); }
    int Tool(const std::string& args) {
        std::string command = std::string(KORAL_TOOL_PATH) + " " + args + " > tool.out 2>&1";
        return system(command.c_str());
    }
    std::vector<uint8_t> ReadBytes(const std::string& path) { return folder_.ReadBytes(path); }
    koral::testing::GameFolder folder_{"forge"};
    const fs::path dir_ = folder_.Path();
};

const char* const SlopeTiles = R"(key g 130
key d 131
tile ground
gggggggggggggggg
dddddddddddddddd
dddddddddddddddd
dddddddddddddddd
dddddddddddddddd
dddddddddddddddd
dddddddddddddddd
dddddddddddddddd
dddddddddddddddd
dddddddddddddddd
dddddddddddddddd
dddddddddddddddd
dddddddddddddddd
dddddddddddddddd
dddddddddddddddd
dddddddddddddddd
end
tile slope
...............g
..............gd
.............gdd
............gddd
...........gdddd
..........gddddd
.........gdddddd
........gddddddd
.......gdddddddd
......gddddddddd
.....gdddddddddd
....gddddddddddd
...gdddddddddddd
..gddddddddddddd
.gdddddddddddddd
gddddddddddddddd
end
)";

} // namespace

TEST_F(ForgeTest, StageReadsBackThroughTheEngineLoaders) {
    Write("src/game.txt", "title \"Forge Test\"\nstage regular Hill 2 \"HILL\" 1\n");
    Write("src/palettes/MasterPalette.txt", "1 #FFFFFF\n");
    Write("src/stages/Hill/stage.txt", "globals no\n");
    Write("src/stages/Hill/tiles.txt", SlopeTiles);
    Write("src/stages/Hill/act2.txt", R"(title "HILL-TOP"
slots 0 9 9 9
tile # ground
tile / slope
tile \ slope flipx
tile = ground solid 1
map
..........=
........./#\
###########
end
player 24 20
)");
    ASSERT_EQ(Tool("forge src out"), 0);
    fs::current_path(dir_ / "out");

    ASSERT_TRUE(stage::ReadGameConfig(&engine::Engine));
    EXPECT_STREQ(engine::Engine.GameTitle, "Forge Test");
    ASSERT_EQ(stage::StageLists[1].Count, 1);
    const stage::StageListEntry& entry = stage::StageLists[1].Entries[0];
    EXPECT_EQ(entry.Highlighted, 1);
    stage::SelectStageFolder(entry.Folder, entry.ActId);
    stage::ReadCollisionMaskFile();
    stage::ReadChunkFile();
    stage::ReadActFile();

    EXPECT_STREQ(stage::ActTitle, "HILL-TOP");
    EXPECT_EQ(stage::ActTitleSplit, 5);
    EXPECT_EQ(stage::MapLayers[0].Width, 2);
    EXPECT_EQ(stage::MapLayers[0].Height, 1);

    // Tiles: 0 empty, 1 ground, 2 slope. The slope's column c tops out at row 15 - c.
    const auto& masks = stage::CollisionMasks[0];
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(masks.FloorTop[2 * 16 + c], 15 - c) << c;
        EXPECT_EQ(masks.FloorTop[1 * 16 + c], 0) << c;
        EXPECT_EQ(masks.RoofBottom[2 * 16 + c], 15) << c;
        EXPECT_EQ(masks.FloorTop[0 * 16 + c], 64) << c;
    }
    EXPECT_EQ(masks.LeftEdge[2 * 16 + 0], 15);
    EXPECT_EQ(masks.RightEdge[2 * 16 + 0], 15);
    // Rising to the right: an eighth of a turn below flat; walls and roof face their ways.
    EXPECT_EQ(masks.TileAngles[2] & 255, 224u);
    EXPECT_EQ(masks.TileAngles[1],
              0x80'40'C0'00u); // floor 0, left wall 192, right wall 64, roof 128

    // The map: chunk (0,0) holds columns 0..7, chunk (1,0) columns 8..15.
    int chunk = stage::MapLayers[0].ChunkMap[0];
    int row2 = chunk * 64 + 2 * 8 + 0;
    EXPECT_EQ(stage::ChunkTable.TileIndex[row2], 1);
    EXPECT_EQ(stage::ChunkTable.Solidity[0][row2], 0);
    int right = stage::MapLayers[0].ChunkMap[1];
    EXPECT_EQ(stage::ChunkTable.TileIndex[right * 64 + 1 * 8 + 1], 2);   // "/" at column 9
    EXPECT_EQ(stage::ChunkTable.Flip[right * 64 + 1 * 8 + 3], 1);        // "\" at column 11
    EXPECT_EQ(stage::ChunkTable.Solidity[0][right * 64 + 0 * 8 + 2], 1); // "=" at column 10
    EXPECT_EQ(stage::ChunkTable.Solidity[0][right * 64 + 0 * 8 + 0],
              3); // empty cells never collide
}

TEST_F(ForgeTest, SpritesDecodeToTheirPixels) {
    // Random pixels over every index make the LZW table fill and restart.
    std::mt19937 random(7);
    std::string art = "size 200 160\n";
    const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (size_t i = 0; i < chars.size(); ++i)
        art += "key " + std::string(1, chars[i]) + " " + std::to_string(i * 4 + 1) + "\n";
    art += "rows\n";
    std::vector<uint8_t> expected;
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Runs and noise, so both long and short codes occur.
            size_t k = (y % 3 == 0) ? (x / 17) % chars.size() : random() % chars.size();
            art += chars[k];
            expected.push_back(static_cast<uint8_t>(k * 4 + 1));
        }
        art += "\n";
    }
    art += "end\n";
    Write("src/game.txt", "title T\n");
    Write("src/palettes/MasterPalette.txt", "");
    Write("src/sprites/Noise.txt", art);
    ASSERT_EQ(Tool("forge src out"), 0);
    ASSERT_EQ(Tool("image decode out/Data/Sprites/Noise.gif --raw noise.raw"), 0);
    EXPECT_EQ(ReadBytes("noise.raw"), expected);
}

TEST_F(ForgeTest, SourceErrorsNameTheirLineAndFail) {
    Write("src/game.txt", "title T\nstage nowhere A 1 \"X\" 0\nbogus 1\n");
    EXPECT_NE(Tool("forge src out"), 0);
    std::vector<uint8_t> out = ReadBytes("tool.out");
    std::string text(out.begin(), out.end());
    EXPECT_NE(text.find("game.txt:2"), std::string::npos) << text;
    EXPECT_NE(text.find("game.txt:3: unknown key 'bogus'"), std::string::npos) << text;
}

// forge --watch: after the first build, a changed source rebuilds its own
// output within a second or two and leaves the others untouched.
TEST_F(ForgeTest, WatchRebuildsOnlyWhatChanged) {
    Write("src/game.txt", "title T\nstage regular Hill 1 \"HILL\" 1\n");
    Write("src/palettes/MasterPalette.txt", "1 #FFFFFF\n2 #FF0000\n");
    Write("src/sprites/A.txt", "key a 1\nrows\naa\nend\n");
    Write("src/sprites/B.txt", "key b 1\nrows\nbb\nend\n");
    Write("src/scripts/Hill/Door.txt", "subObjectMain\nendsub\n");
    Write("src/stages/Hill/stage.txt", "globals no\n");
    Write("src/stages/Hill/tiles.txt", SlopeTiles);
    Write("src/stages/Hill/act1.txt", "tile # ground\nmap\n#\nend\n");
    EXPECT_NE(Tool("forge --watch src src/out"), 0); // output inside the sources

    pid_t watcher = fork();
    if (watcher == 0) {
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c",
              (std::string("exec ") + KORAL_TOOL_PATH + " forge --watch src out > watch.out 2>&1")
                  .c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    auto waitFor = [&](const std::string& word, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            std::vector<uint8_t> out = ReadBytes("watch.out");
            if (std::string(out.begin(), out.end()).find(word) != std::string::npos) return true;
            usleep(100000);
        }
        return false;
    };
    ASSERT_TRUE(waitFor("built", 30)) << "no first build";
    const auto stamp = [&](const char* path) { return fs::last_write_time(dir_ / path); };
    const auto spriteB = stamp("out/Data/Sprites/B.gif");
    const auto act = stamp("out/Data/Stages/Hill/Act1.bin");
    const std::vector<uint8_t> oldA = ReadBytes("out/Data/Sprites/A.gif");

    usleep(50000);
    Write("src/sprites/A.txt", "key a 2\nrows\naaa\nend\n");
    Write("src/scripts/Hill/Door.txt", "subObjectMain\nObject.Frame = 1\nendsub\n");
    const bool rebuilt = waitFor("rebuilt", 10);
    kill(-watcher, SIGTERM);
    waitpid(watcher, nullptr, 0);
    ASSERT_TRUE(rebuilt) << "no rebuild after the change";

    EXPECT_NE(ReadBytes("out/Data/Sprites/A.gif"), oldA);
    std::vector<uint8_t> script = ReadBytes("out/Data/Scripts/Hill/Door.txt");
    EXPECT_NE(std::string(script.begin(), script.end()).find("Object.Frame"), std::string::npos);
    EXPECT_EQ(stamp("out/Data/Sprites/B.gif"), spriteB);
    EXPECT_EQ(stamp("out/Data/Stages/Hill/Act1.bin"), act);
}

TEST_F(ForgeTest, CollectiblesBuriedInSolidGroundFailTheBuild) {
    // Four rows of ground under a top-only ledge; a pearl's box is 17 x 17.
    Write("src/game.txt", "title T\ncollectible Pearl -8 -8 8 8\nstage regular Hill 1 \"H\" 0\n");
    Write("src/palettes/MasterPalette.txt", "9 #FFFFFF\n10 #FFFF00\n11 #404040\n");
    Write("src/stages/Hill/stage.txt", "globals no\nscript Hill/Pearl.txt\nscript Hill/Rock.txt\n");
    Write("src/stages/Hill/tiles.txt", SlopeTiles);
    const std::string map = R"(slots 0 9 9 9
tile # ground
tile / slope
tile = ground solid 1
map
........
==......
....../#
########
########
########
end
)";
    struct Case {
        const char* Object;
        bool Buried;
    } cases[] = {
        {"Pearl 0 40 40", false},  // in the air
        {"Pearl 0 40 48", false},  // half sunk into the surface
        {"Pearl 0 40 80", true},   // deep in the ground
        {"Pearl 0 16 24", false},  // inside a ledge a player passes through from below
        {"Pearl 0 104 48", false}, // half in the slope
        {"Rock 0 40 80", false},   // not a collectible
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Object);
        Write("src/stages/Hill/act1.txt", map + "object " + c.Object + "\n");
        std::error_code ec;
        fs::remove_all(dir_ / "out", ec);
        EXPECT_EQ(Tool("forge src out") != 0, c.Buried);
        std::vector<uint8_t> out = ReadBytes("tool.out");
        std::string text(out.begin(), out.end());
        EXPECT_EQ(text.find("act1.txt: Pearl at (40, 80) lies inside solid tiles") !=
                      std::string::npos,
                  c.Buried)
            << text;
    }
}

TEST_F(ForgeTest, WarnsWhenTheMasterPaletteLeavesTheMenuFontBlack) {
    Write("src/game.txt", "title T\n");
    Write("src/palettes/MasterPalette.txt", "9 #FFFFFF\n11 #404040\n");
    ASSERT_EQ(Tool("forge src out"), 0); // a warning, not an error
    std::vector<uint8_t> out = ReadBytes("tool.out");
    std::string text(out.begin(), out.end());
    EXPECT_NE(text.find("MasterPalette.txt: warning: entry 10 is black: the developer menu draws "
                        "its selected text with it"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("entry 9 "), std::string::npos) << text;
    EXPECT_EQ(text.find("entry 11 "), std::string::npos) << text;

    Write("src/palettes/MasterPalette.txt", "9 #FFFFFF\n10 #FFFF00\n11 #404040\n");
    ASSERT_EQ(Tool("forge src out"), 0);
    out = ReadBytes("tool.out");
    EXPECT_EQ(std::string(out.begin(), out.end()).find("warning"), std::string::npos);
}
