// koral-tool stage info and render on a small game folder.
#include "stage_fixture.h"
#include "subsystems/stage/stage.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace koral::stage {
namespace {

using test::Bytes;

// Runs the koral-tool program as a separate process on a one-stage game folder and checks its exit
// status, its text and the picture it writes. SetUp builds the files so that one palette entry,
// one tile and one chunk stand out from the zeros around them, which lets each expected pixel be
// worked out by hand. Run is the only way the tests reach the tool.
class StageTool : public test::GameFolder {
protected:
    void SetUp() override {
        GameFolder::SetUp();
        Bytes config;
        config.Str("Tool Test").Str("").Str("A stage for the tool").U8(0).U8(0).U8(0).U8(0);
        config.U8(0);                                            // presentation
        // This is the only entry in the four lists, so "1 0" on the command line selects it and "1
        // 5" lies outside the list.
        config.U8(1).Str("Hill").Str("1").Str("Hill One").U8(0); // regular
        config.U8(0).U8(0);
        Write("Data/Game/GameConfig.bin", config);

        Bytes master;
        // Only entry 5 has a colour, (10, 20, 30), and tile 1 is drawn in it.
        for (int i = 0; i < 256; ++i)
            master.Raw({i == 5 ? 10 : 0, i == 5 ? 20 : 0, i == 5 ? 30 : 0});
        Write("Data/Palettes/MasterPalette.act", master);

        const std::string dir = "Data/Stages/Hill/";
        Bytes stageConfig;
        stageConfig.U8(0).Fill(96, 0).U8(0).U8(0);
        Write(dir + "StageConfig.bin", stageConfig);
        // Two chunks wide: chunk 0 empty, chunk 1 all tile 1 (solid on path A).
        Bytes act;
        act.Str("HILL-ONE").Raw({0, 9, 9, 9}).U8(1).U8(2).U8(1).U16(0).U16(1).U8(0);
        // Two objects: the player start, type 1, at 40, 50 and one of type 7 at 200, 60.
        act.U16(2).Raw({1, 0}).U16(40).U16(50).Raw({7, 0}).U16(200).U16(60);
        Write(dir + "Act1.bin", act);
        Bytes chunks;
        // A chunk is 64 tiles of 3 bytes. The empty chunk, the filled one and the 510 after them
        // make 512.
        chunks.Fill(3 * 64, 0);
        for (int i = 0; i < 64; ++i) chunks.Raw({0x00, 0x01, 0x00});
        chunks.Fill(3 * 64 * 510, 0);
        Write(dir + "128x128Tiles.bin", chunks);
        Bytes masks;
        masks.Fill(30, 0);                                       // tile 0: nothing solid
        masks.Raw({0, 0, 0, 0, 0}).Fill(8, 0).Raw({0xFF, 0xFF}); // tile 1 path A: solid
        // Each tile takes 30 bytes, 15 for each path. The first 15 here complete tile 1 with an
        // empty path B, and the rest bring the file to 1024 tiles.
        masks.Fill(15 + 30 * 1022, 0);
        Write(dir + "CollisionMasks.bin", masks);
        Bytes gfx;
        gfx.Raw({0, 16, 64, 0}).Fill(768, 0);
        // Each run is 0xFF, colour, count. A count fits in one byte, so a tile's 256 pixels need
        // 255 + 1: first tile 0 in colour 0, then tile 1 in colour 5. The pair 0xFF, 0xFF ends the
        // data.
        gfx.Raw({0xFF, 0, 255, 0xFF, 0, 1}).Raw({0xFF, 5, 255, 0xFF, 5, 1}).Raw({0xFF, 0xFF});
        Write(dir + "16x16Tiles.gfx", gfx);
    }

    // Runs koral-tool with arguments; returns its exit status and output.
    static int Run(const std::string& args, std::string* output) {
        // Error output is merged into the pipe, so tests can search the tool's messages too.
        std::string command = std::string(KORAL_TOOL_PATH) + " " + args + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return -1;
        char buffer[512];
        output->clear();
        while (fgets(buffer, sizeof(buffer), pipe)) *output += buffer;
        int status = pclose(pipe);
        // A tool killed by a signal has no exit status and gives -1, which no test accepts, not
        // even those expecting an error.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(StageTool, InfoDescribesTheStage) {
    std::string out;
    ASSERT_EQ(Run("stage info " + root.string() + " 1 0", &out), 0) << out;
    EXPECT_NE(out.find("title HILL-ONE"), std::string::npos) << out;
    EXPECT_NE(out.find("layer 0: 2 x 1 chunks, horizontal"), std::string::npos) << out;
    EXPECT_NE(out.find("objects 2"), std::string::npos) << out;
    EXPECT_NE(out.find("file 16x16Tiles.gfx found"), std::string::npos) << out;
    // A missing file is only reported; the command still exits with 0.
    EXPECT_NE(out.find("file Backgrounds.bin missing"), std::string::npos) << out;
}

TEST_F(StageTool, RenderDrawsTheLayerWithCollisionAndObjects) {
    const std::string png = (root / "map.png").string();
    std::string out;
    ASSERT_EQ(Run("stage render " + root.string() + " 1 0 " + png + " --collision A", &out), 0)
        << out;
    EXPECT_NE(out.find("256 x 128 pixels, 2 objects marked"), std::string::npos) << out;

    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
    // Set between the two libpng calls: the first fills in the file's own format, and the size
    // macro and second call then use this one.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    ASSERT_EQ(image.width, 256u);
    ASSERT_EQ(image.height, 128u);
    auto at = [&](int x, int y) { return &pixels[(y * 256 + x) * 3]; };
    EXPECT_EQ(at(100, 100)[0], 0);       // chunk 0: tile 0, transparent, palette entry 0
    const uint8_t* solid = at(150, 100); // chunk 1: colour 5 tinted red
    // The tint averages with pure red: (10, 20, 30) becomes (132, 10, 15) in whole numbers.
    EXPECT_EQ(solid[0], (10 + 255) / 2);
    EXPECT_EQ(solid[1], 20 / 2);
    EXPECT_EQ(solid[2], 30 / 2);
    EXPECT_EQ(at(40, 50)[0], 255);  // the player start
    // Samples 4 pixels right of the object's centre, on the arm of the cross. The tinted chunk
    // beneath has green 10, so 255 can only come from the mark.
    EXPECT_EQ(at(204, 60)[1], 255); // an object's cross
}

TEST_F(StageTool, BadArgumentsGiveOneErrorLine) {
    const char* cases[] = {"stage",
                           "stage frobnicate",
                           "stage info",
                           "stage info DIR 1",
                           "stage info DIR x 0",
                           "stage render DIR 1 0"};
    for (const char* args : cases) {
        std::string out;
        EXPECT_EQ(Run(args, &out), 1) << args;
    }
    std::string out;
    EXPECT_EQ(Run("stage info " + root.string() + " 1 5", &out), 1);
    EXPECT_NE(out.find("POS is not in that stage list"), std::string::npos) << out;
    // The folder has no Backgrounds.bin, so layer 3 has nothing to render.
    EXPECT_EQ(Run("stage render " + root.string() + " 1 0 x.png --layer 3", &out), 1);
    EXPECT_NE(out.find("empty"), std::string::npos) << out;
    EXPECT_EQ(Run("stage --help", &out), 0);
}

} // namespace
} // namespace koral::stage
