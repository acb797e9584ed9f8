// LoadCurrentStage and the stage loop's load frame: full load, reload of the
// same folder, and what each keeps.
#include "ground/text.h"
#include "stage_fixture.h"
#include "subsystems/graphics/display.h"
#include "subsystems/graphics/layers.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/input/input.h"
#include "subsystems/player/player.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/objects.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

#include <cstring>

namespace koral::stage {
namespace {

using test::Bytes;

// Tests one RunStageFrame call in the load state and the frames after it. SetUp writes a small
// Zone folder with two acts, one script and one background, and fills list 1 by hand instead of
// reading a game config. A test picks an entry with Select, which only requests the load, then
// calls RunStageFrame and checks the global stage, palette, script and player state. Those globals
// outlive a test, so each test depends on SetUp or its own assignments for its starting values.
class StageLoading : public test::GameFolder {
protected:
    void SetUp() override {
        GameFolder::SetUp();
        // An empty name matches no folder, so the first load is a full one. If Zone were left over
        // from an earlier test, the load would count as a reload and skip StageConfig.bin.
        LastStageFolder[0] = 0;
        engine::ScreenWidth = 320;
        engine::ScreenMidX = 160;
        SetEntry(1, 0, "Zone", "1", "Green One");
        SetEntry(1, 1, "Zone", "2", "Green Two");
        // No file is written for Cave, so selecting it exercises a full load in which the stage's
        // files are missing.
        SetEntry(1, 2, "Cave", "1", "Dark One");
        StageLists[1].Count = 3;

        Bytes config;
        config.U8(0);
        // Colour i is (i, 2i, 3i), so the channels can be told apart. Palette entry 97 is i = 1
        // and must have green 2.
        for (int i = 0; i < 32; ++i) config.Raw({i, 2 * i, 3 * i});
        config.U8(1).Str("Thing.txt").U8(0);
        Write("Data/Stages/Zone/StageConfig.bin", config);
        Write("Data/Scripts/Thing.txt", Text("sub ObjectMain\nObject.Frame=1\nend sub\n"));
        Write("Data/Stages/Zone/Act1.bin", Act("FIRST-ACT", 300, 500));
        Write("Data/Stages/Zone/Act2.bin", Act("SECOND", 50, 60));
        Bytes bg;
        // Describes a single background layer. It ends up in MapLayers[1], because MapLayers[0]
        // holds the layout from the act file.
        bg.U8(1).U8(0).U8(0).Raw({1, 1, LAYER_HSCROLL, 64, 0, 0xFF, 0xFF, 0});
        Write("Data/Stages/Zone/Backgrounds.bin", bg);
    }

    static Bytes Text(const std::string& s) {
        Bytes b;
        b.data.assign(s.begin(), s.end());
        return b;
    }

    static void SetEntry(int list, int pos, const char* folder, const char* act, const char* name) {
        StageListEntry& e = StageLists[list].Entries[pos];
        engine::CopyText(e.Folder, sizeof(e.Folder), folder);
        engine::CopyText(e.ActId, sizeof(e.ActId), act);
        engine::CopyText(e.Name, sizeof(e.Name), name);
    }

    // Builds an act with a 4 x 3 layout, hence the 2 * 12 zero bytes: one 16-bit chunk number per
    // cell. Its one object, of type 1, is the player start at px, py. Positions are 16-bit and
    // big-endian, so 300 is written as 01 2C.
    static Bytes Act(const std::string& title, int px, int py) {
        Bytes b;
        b.Str(title).Raw({0, 1, 9, 9}).U8(1).U8(4).U8(3).Fill(2 * 12, 0).U8(0);
        b.U16(1).Raw({1, 0}).U16(px).U16(py);
        return b;
    }

    // Loads nothing by itself; the state set here makes the next RunStageFrame the load frame.
    void Select(int list, int pos) {
        Stage.ActiveList = list;
        Stage.ListPos = pos;
        StageState = StageLoad;
    }
};

TEST_F(StageLoading, FullLoadThenReloadOfTheSameFolder) {
    Select(1, 0);
    RunStageFrame();
    EXPECT_EQ(StageState, StageRunning);
    EXPECT_NE(Log().find("Loading Scene Regular Stages - Green One"), std::string::npos);
    EXPECT_STREQ(LastStageFolder, "Zone");
    EXPECT_STREQ(ActTitle, "FIRST-ACT");
    EXPECT_EQ(graphics::Palette.Colours[97].G, 2); // stage colours 96..127
    EXPECT_EQ(MapLayers[1].DrawType, LAYER_HSCROLL);
    script::ScriptCodePosition = 1234; // stands for the compiled scripts
    // The camera starts on the player.
    EXPECT_EQ(ScrollWindowLeft, 300 - 160);
    EXPECT_EQ(ScrollWindowRight, 300 + 160);
    // The view is 240 lines high, with the player 104 below its top: 500 gives 396 to 636.
    EXPECT_EQ(ScrollWindowTop, 500 - 104);
    EXPECT_EQ(ScrollWindowBottom, 500 + 136);

    // Another act of the folder: only the act and the objects are read again.
    Remove("Data/Stages/Zone/Backgrounds.bin");
    Select(1, 1);
    RunStageFrame();
    const std::string log = Log();
    const size_t reload = log.find("Reloading Scene Regular Stages - Green Two");
    ASSERT_NE(reload, std::string::npos);
    // The search starts at the reload message, so anything the first, full load logged about this
    // file cannot count.
    EXPECT_EQ(log.find("StageConfig.bin", reload), std::string::npos); // no scripts, no colours
    EXPECT_STREQ(ActTitle, "SECOND");
    EXPECT_EQ(Stage.ActNo, 2);
    EXPECT_EQ(script::ScriptCodePosition, 1234);     // not reset, not compiled again
    // Backgrounds.bin is gone by now. Had the reload tried to read it, this layer would be
    // LAYER_NONE, as after the Cave load below.
    EXPECT_EQ(MapLayers[1].DrawType, LAYER_HSCROLL); // backgrounds kept
    // The window may start left of the stage: 50 - 160 is -110, with no clamping to 0 on the load
    // frame.
    EXPECT_EQ(ScrollWindowLeft, 50 - 160);

    // Another folder: a full load, whose missing files switch the backgrounds off.
    Select(1, 2);
    RunStageFrame();
    EXPECT_NE(Log().find("Loading Scene Regular Stages - Dark One"), std::string::npos);
    EXPECT_EQ(MapLayers[1].DrawType, LAYER_NONE);
    // The full load clears the 1234 marker, and with no StageConfig.bin to name scripts nothing
    // moves the position on from 0.
    EXPECT_EQ(script::ScriptCodePosition, 0);
}

// Plants leftovers of an earlier stage in the globals, then checks that the load frame clears them
// all except CameraStyle.
TEST_F(StageLoading, LoadFrameResetsTheStageAndDrawsNothing) {
    Stage.CameraStyle = 1; // kept across loads
    Stage.TimeEnabled = 1;
    Stage.Seconds = 30;
    Stage.PauseEnabled = 1;
    CameraYShift = 32;
    graphics::FadeActive = 3;
    MapLayers[3].AutoScrollPos = 777;
    HorizontalParallax.AutoScrollPos[5] = 555;
    player::PlayerList[1].XPos = 12345;
    // Fills the 320 x 240 one-byte pixels with a marker. The first and last pixel must still hold
    // it after the load frame.
    std::memset(graphics::FrameBuffer, 0x5A, 320 * 240);
    Select(1, 0);
    RunStageFrame();
    EXPECT_EQ(Stage.CameraStyle, 1);
    EXPECT_EQ(Stage.TimeEnabled, 0);
    EXPECT_EQ(Stage.Seconds, 0);
    EXPECT_EQ(Stage.PauseEnabled, 0);
    EXPECT_EQ(Stage.CameraEnabled, 1);
    EXPECT_EQ(CameraYShift, 0);
    EXPECT_EQ(graphics::FadeActive, 0);
    EXPECT_EQ(MapLayers[3].AutoScrollPos, 0);
    EXPECT_EQ(HorizontalParallax.AutoScrollPos[5], 0);
    // The act places only one player, so slot 1 shows the plain reset values: position 0, but
    // Gravity and Visible 1.
    EXPECT_EQ(player::PlayerList[1].XPos, 0);
    EXPECT_EQ(player::PlayerList[1].Gravity, 1);
    EXPECT_EQ(player::PlayerList[1].Visible, 1);
    EXPECT_EQ(graphics::FrameBuffer[0], 0x5A);
    EXPECT_EQ(graphics::FrameBuffer[320 * 240 - 1], 0x5A);
}

TEST_F(StageLoading, SelectionOutsideTheListsLoadsNothing) {
    // Probes both ends of each index: list 4 and position 256 are too high, -1 is too low.
    const int32_t selections[][2] = {{4, 0}, {-1, 0}, {1, 256}, {1, -1}};
    for (const auto& s : selections) {
        engine::CopyText(ActTitle, sizeof(ActTitle), "KEPT");
        Select(s[0], s[1]);
        RunStageFrame();
        EXPECT_STREQ(ActTitle, "KEPT");
        // A refused selection still leaves the load state, so the next frame does not try the same
        // load again.
        EXPECT_EQ(StageState, StageRunning);
    }
    EXPECT_NE(Log().find("No stage at list 4 position 0"), std::string::npos);
}

TEST_F(StageLoading, RunningFrameSetsTheWaterLineAndCountsTheFadeDown) {
    Select(1, 0);
    RunStageFrame();
    script::ObjectEntityList[0].Type = script::TYPE_BLANK; // no player: the camera stays put
    graphics::FadeActive = 2;
    struct Case {
        int32_t water, cameraY, line;
    };
    // The line is the water level minus the camera's Y, held within 0 to 240: 640 - 500 is 140,
    // 640 - 100 is 540 and becomes 240, 640 - 700 is -60 and becomes 0.
    const Case cases[] = {{640, 500, 140}, {640, 100, 240}, {640, 700, 0}};
    for (const Case& c : cases) {
        WaterLevel = c.water;
        SetYScrollOffset(c.cameraY);
        RunStageFrame();
        EXPECT_EQ(graphics::WaterLine, c.line);
    }
    // Three frames ran from a start value of 2, so the count must stop at 0 and not go on to -1.
    EXPECT_EQ(graphics::FadeActive, 0);
}

} // namespace
} // namespace koral::stage

namespace koral::stage {
namespace {

class StagePause : public StageLoading {
protected:
    // Clears every button first, so a press lasts for one Frame call only. A negative number
    // presses nothing.
    void Press(int button) {
        for (input::ButtonState& b : input::ButtonTable) b.Pressed = false;
        if (button >= 0) input::ButtonTable[button].Pressed = true;
    }
    void Frame(int button) {
        Press(button);
        std::memset(graphics::FrameBuffer, 0x5A, 320 * 240);
        RunStageFrame();
    }
    // Works because Frame repaints the buffer with 0x5A before each run and the test's tiles use
    // colour 9, so a changed first pixel means the layers were drawn.
    bool Drawn() const { return graphics::FrameBuffer[0] != 0x5A; }
};

TEST_F(StagePause, StartPausesAfterAFullFrameAndButtonCStepsWithoutDrawing) {
    Select(1, 0);
    RunStageFrame();
    MapLayers[0].DrawType = LAYER_HSCROLL;
    std::memset(TilePixels, 9, sizeof(TilePixels));
    for (int e = 0; e < CHUNK_TABLE_SIZE; ++e) ChunkTable.DrawPlane[e] = 0;
    // Comes after the tile and chunk edits so that what it prepares includes them.
    graphics::PrepareLayerTiles();
    Stage.TimeEnabled = 1;
    engine::Engine.RefreshRate = 60;

    Frame(input::BUTTON_START); // not allowed yet
    EXPECT_EQ(StageState, StageRunning);
    Stage.PauseEnabled = 1;
    Frame(input::BUTTON_START); // pauses from the next frame; this one runs and draws
    EXPECT_EQ(StageState, StagePaused);
    EXPECT_TRUE(Drawn());
    // Both frames so far were counted: the one that ignored Start and the one that paused.
    EXPECT_EQ(TimerFrames, 2);

    Frame(-1);
    EXPECT_FALSE(Drawn());
    EXPECT_EQ(TimerFrames, 2);
    Frame(input::BUTTON_C); // one step of timer, objects and camera
    EXPECT_FALSE(Drawn());
    EXPECT_EQ(TimerFrames, 3);
    // The step uses up the press, so KeyPress no longer reports it when the frame ends.
    EXPECT_FALSE(input::KeyPress.ButtonC);

    Frame(input::BUTTON_START);
    EXPECT_EQ(StageState, StageRunning);
    // Resuming differs from pausing: the frame that sees Start here draws nothing, and the picture
    // returns with the next one.
    EXPECT_FALSE(Drawn());
    Frame(-1);
    EXPECT_TRUE(Drawn());
}

} // namespace
} // namespace koral::stage

namespace koral::stage {
namespace {

TEST_F(StageLoading, LayerSlotsDrawInOrderWithTheirDrawers) {
    Select(1, 0);
    RunStageFrame();
    script::ObjectEntityList[0].Type = script::TYPE_BLANK;
    // Layer 1: tile 1 everywhere (colour 7); layer 2, vertical: tile 2 (colour 8).
    for (int t = 1; t <= 2; ++t) std::memset(&TilePixels[t * 256], 6 + t, 256);
    for (int l = 1; l <= 2; ++l) {
        MapLayer& layer = MapLayers[l];
        layer.Width = layer.Height = 2;
        layer.DrawType = l == 1 ? LAYER_HSCROLL : LAYER_VSCROLL;
        // Rows of ChunkMap are 256 cells apart whatever the layer's width, so the four cells of
        // this 2 x 2 layer are 0, 1, 256 and 257.
        for (int c = 0; c < 4; ++c)
            layer.ChunkMap[(c / 2) * 256 + c % 2] = static_cast<uint16_t>(l);
    }
    // Fills chunks 0 to 2 so that chunk n consists of tile n alone. A tile is 16 x 16 one-byte
    // pixels, so its pixels start at n * 256.
    for (int e = 0; e < 3 * CHUNK_TILES; ++e) {
        ChunkTable.TileIndex[e] = static_cast<uint16_t>(e / CHUNK_TILES);
        ChunkTable.PixelStart[e] = (e / CHUNK_TILES) * 256;
        ChunkTable.DrawPlane[e] = 0;
        ChunkTable.Flip[e] = 0;
    }
    graphics::PrepareLayerTiles();
    PlaneSplit = 4;
    struct Case {
        uint8_t slots[4];
        uint8_t shown;
    };
    // Both layers cover the screen, so the sampled pixel shows whichever is drawn last. In {9, 2,
    // 1, 9} layer 1 follows layer 2 and colour 7 wins.
    const Case cases[] = {
        {{1, 9, 9, 2}, 8}, // slot 3 draws last
        {{2, 9, 9, 1}, 7},
        {{9, 2, 1, 9}, 7},
        {{2, 9, 9, 200}, 8}, // a slot beyond the layers is empty
    };
    for (const Case& c : cases) {
        std::memcpy(LayerSlots, c.slots, 4);
        std::memset(graphics::FrameBuffer, 0, 320 * 240);
        RunStageFrame();
        EXPECT_EQ(graphics::FrameBuffer[100 * 320 + 100], c.shown);
    }
}

// Stage files of random bytes: the loaders stay inside their tables and end.
TEST_F(StageLoading, RandomStageFilesLoadWithoutLeavingTheTables) {
    const char* files[] = {"StageConfig.bin",  "Act1.bin",           "Backgrounds.bin",
                           "128x128Tiles.bin", "CollisionMasks.bin", "16x16Tiles.gif",
                           "16x16Tiles.gfx"};
    // The fixed seed gives the same files on every run, so a failing round can be repeated.
    uint32_t seed = 12345;
    auto next = [&]() { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 12; ++round) {
        for (const char* name : files) {
            Bytes b;
            // Rounds 0, 3, 6 and 9 allow up to 299999 bytes, enough for a whole chunk file; the
            // others stay below 3000 and end the tables early.
            size_t size = next() % (round % 3 == 0 ? 300000 : 3000);
            // Takes bits 16 to 23, because the low bits of this kind of generator repeat after
            // short cycles.
            for (size_t i = 0; i < size; ++i) b.U8(static_cast<int>(next() >> 16));
            Write(std::string("Data/Stages/Zone/") + name, b);
        }
        // Without this, every round after the first would be a reload and would not read most of
        // the new files.
        LastStageFolder[0] = 0;
        Select(1, 0);
        RunStageFrame();
        // Random 16-bit cells reach 65535, so the loader has to limit them before they are used to
        // index the chunk table.
        for (int i = 0; i < LAYER_CELL_COUNT; ++i) ASSERT_LE(MapLayers[0].ChunkMap[i], EMPTY_CHUNK);
        for (int f = 0; f < 3; ++f) RunStageFrame(); // draws every slot
    }
}

} // namespace
} // namespace koral::stage
