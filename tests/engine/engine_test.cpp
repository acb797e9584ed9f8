// The engine's spine: trigonometric tables, the developer keys and window
// events, the paced loop pass with an injected clock, start-up and shutdown.
#include "data/pack.h"
#include "engine_fixture.h"
#include "subsystems/graphics/display.h"

#include <vector>

namespace koral::engine::testing {
namespace {

// The table's full turn is 512 entries and its peak 512, so index 128 is a quarter turn and holds
// 512. The 256 tables halve both. The test builds the tables itself, so it passes when run alone.
TEST(TrigTables, PinnedValues) {
    BuildTrigTables();
    EXPECT_EQ(SinTable512[0], 0);
    EXPECT_EQ(SinTable512[128], 512);
    EXPECT_EQ(SinTable512[256], 0);
    EXPECT_EQ(SinTable512[384], -512);
    EXPECT_EQ(CosTable512[0], 512);
    EXPECT_EQ(CosTable512[256], -512);
    EXPECT_EQ(CosTable512[384], 0);
    // Truncated toward zero on both sides.
    EXPECT_EQ(SinTable512[1], 6);
    // One step is 512 * sin(2 * pi / 512), about 6.28, and its mirror is -6.28. Rounding down
    // would give -7 here, so this entry tells truncation from floor.
    EXPECT_EQ(SinTable512[511], -6);
    // An eighth of a turn: 512 * 0.7071 is 362.04, cut to 362. The next line takes the same angle
    // half a turn on, with the sign turned.
    EXPECT_EQ(SinTable512[64], 362);
    EXPECT_EQ(SinTable512[320], -362);
    EXPECT_EQ(CosTable512[64], 362);
    EXPECT_EQ(SinTable256[64], 256);
    EXPECT_EQ(CosTable256[0], 256);
    EXPECT_EQ(CosTable256[128], -256);
    // An arithmetic shift, not a division: -25 >> 1 is -13.
    EXPECT_EQ(SinTable512[260], -25);
    // Entry i of the 256 table comes from entry 2 * i of the 512 table, so 130 pairs with the 260
    // checked above. Dividing by two would give -12.
    EXPECT_EQ(SinTable256[130], -13);
}

// ---- Events -------------------------------------------------------------------

class Events : public ScratchDir {
protected:
    // The base set-up must run first, as it puts the engine globals in a known state. The stage
    // lists get four different lengths, so a skip that lands in the wrong list or at the wrong end
    // shows up in the position.
    void SetUp() override {
        ScratchDir::SetUp();
        SetCounts(2, 5, 3, 1);
        stage::Stage.ActiveList = 0;
        stage::Stage.ListPos = 0;
        stage::StageState = stage::StageRunning;
    }
    // Sets the lengths alone and leaves the entries unfilled. That is enough to test which list
    // and position a key picks, but not to load a stage.
    static void SetCounts(int a, int b, int c, int d) {
        const int counts[4] = {a, b, c, d};
        for (int l = 0; l < 4; ++l) stage::StageLists[l].Count = counts[l];
    }
    // Only queues the event. Nothing changes until the test calls PollEvents, so several keys can
    // be lined up for one poll.
    static void Key(platform::EventType type, int32_t key) { platform::PushEvent({type, key, 0}); }
    static void Down(int32_t key) { Key(platform::EventType::KeyDown, key); }
};

// Each row sets a start state, sends one key press through PollEvents and compares everything the
// developer keys can change, so a key with an unwanted side effect fails as well.
TEST_F(Events, DeveloperKeys) {
    using platform::EventType;
    // DevMenu, StepMode, List and Pos are the state before the key; the fields from Mode on are
    // what must hold after it.
    struct Case {
        const char* Name;
        bool DevMenu, StepMode;
        int32_t List, Pos;
        int32_t KeyCode;
        int32_t Mode; // expected
        int32_t ListAfter, PosAfter;
        bool StepModeAfter, StepRequestedAfter;
        int32_t FramesPerPass;
    };
    // The lists hold 2, 5, 3 and 1 entries. F2 at list 2, position 0 steps back to list 1 and its
    // last entry, 5 - 1 = 4. F2 at the very first stage wraps to list 3, whose last entry is 0. F3
    // on that single entry wraps forward to list 0. The Backspace row expects the 8 that the
    // default settings give FastForwardSpeed.
    const Case cases[] = {
        {"Escape restarts", true, false, 1, 2, platform::KEY_ESCAPE, Restart, 1, 2, false, false,
         1},
        {"F1 first stage", true, false, 2, 1, platform::KEY_F1, RunStage, 0, 0, false, false, 1},
        {"F1 needs DevMenu", false, false, 2, 1, platform::KEY_F1, DeveloperMenu, 2, 1, false,
         false, 1},
        {"F2 previous", true, false, 1, 2, platform::KEY_F2, RunStage, 1, 1, false, false, 1},
        {"F2 wraps to list 3", true, false, 0, 0, platform::KEY_F2, RunStage, 3, 0, false, false,
         1},
        {"F2 previous list's last", true, false, 2, 0, platform::KEY_F2, RunStage, 1, 4, false,
         false, 1},
        {"F3 next", true, false, 1, 2, platform::KEY_F3, RunStage, 1, 3, false, false, 1},
        {"F3 wraps to list 0", true, false, 3, 0, platform::KEY_F3, RunStage, 0, 0, false, false,
         1},
        {"F3 needs DevMenu", false, false, 3, 0, platform::KEY_F3, DeveloperMenu, 3, 0, false,
         false, 1},
        {"Backspace fast-forward", true, false, 0, 0, platform::KEY_BACKSPACE, DeveloperMenu, 0, 0,
         false, false, 8},
        {"Backspace needs DevMenu", false, false, 0, 0, platform::KEY_BACKSPACE, DeveloperMenu, 0,
         0, false, false, 1},
        {"F11 needs step mode", true, false, 0, 0, platform::KEY_F11, DeveloperMenu, 0, 0, false,
         false, 1},
        {"F11 requests a frame", false, true, 0, 0, platform::KEY_F11, DeveloperMenu, 0, 0, true,
         true, 1},
        {"Insert requests a frame", false, true, 0, 0, platform::KEY_INSERT, DeveloperMenu, 0, 0,
         true, true, 1},
        {"F12 needs DevMenu", false, false, 0, 0, platform::KEY_F12, DeveloperMenu, 0, 0, false,
         false, 1},
        {"F12 step mode on", true, false, 0, 0, platform::KEY_F12, DeveloperMenu, 0, 0, true, false,
         1},
        {"Pause step mode off", true, true, 0, 0, platform::KEY_PAUSE, DeveloperMenu, 0, 0, false,
         false, 1},
        {"other keys ignored", true, false, 0, 0, 'a', DeveloperMenu, 0, 0, false, false, 1},
    };
    for (const Case& c : cases) {
        // The engine and stage globals outlive a row, so each field a key may touch is set again.
        // Otherwise the 8 frames per pass of the Backspace row would leak into the rows after it.
        Engine.DevMenu = c.DevMenu;
        Engine.StepMode = c.StepMode;
        Engine.StepRequested = false;
        Engine.FramesPerPass = 1;
        Engine.Mode = DeveloperMenu;
        stage::Stage.ActiveList = c.List;
        stage::Stage.ListPos = c.Pos;
        // Starting from a running stage makes the StageLoad check below meaningful: the state can
        // only have come from the key.
        stage::StageState = stage::StageRunning;
        Down(c.KeyCode);
        // True means the engine goes on. That holds for Escape too, since with DevMenu on it
        // restarts instead of quitting.
        EXPECT_TRUE(PollEvents()) << c.Name;
        EXPECT_EQ(Engine.Mode, c.Mode) << c.Name;
        EXPECT_EQ(stage::Stage.ActiveList, c.ListAfter) << c.Name;
        EXPECT_EQ(stage::Stage.ListPos, c.PosAfter) << c.Name;
        if (c.Mode == RunStage) {
            EXPECT_EQ(stage::StageState, stage::StageLoad) << c.Name;
        }
        EXPECT_EQ(Engine.StepMode, c.StepModeAfter) << c.Name;
        EXPECT_EQ(Engine.StepRequested, c.StepRequestedAfter) << c.Name;
        EXPECT_EQ(Engine.FramesPerPass, c.FramesPerPass) << c.Name;
    }
}

// With lengths 2, 0, 0, 1, F3 on the last entry of list 0 must pass lists 1 and 2 and land on list
// 3, entry 0. F2 then goes back over the same gap to the last entry of list 0, 2 - 1 = 1.
TEST_F(Events, StageSkipPassesEmptyListsAndIgnoresAllEmpty) {
    Engine.DevMenu = true;
    SetCounts(2, 0, 0, 1);
    stage::Stage.ActiveList = 0;
    stage::Stage.ListPos = 1;
    Down(platform::KEY_F3);
    PollEvents();
    EXPECT_EQ(stage::Stage.ActiveList, 3);
    EXPECT_EQ(stage::Stage.ListPos, 0);
    Down(platform::KEY_F2);
    PollEvents();
    EXPECT_EQ(stage::Stage.ActiveList, 0);
    EXPECT_EQ(stage::Stage.ListPos, 1);

    // With nothing in any list the search has no stage to stop at, so it has to end by itself and
    // leave mode and position alone.
    SetCounts(0, 0, 0, 0);
    Engine.Mode = DeveloperMenu;
    // The log has to be on before the keys are polled, because the message is written while they
    // are handled.
    CaptureLog();
    Down(platform::KEY_F3);
    Down(platform::KEY_F2);
    EXPECT_TRUE(PollEvents());
    EXPECT_EQ(Engine.Mode, DeveloperMenu);
    EXPECT_EQ(stage::Stage.ListPos, 1);
    EXPECT_TRUE(LogHas("no stage in any stage list; stage skip ignored"));
}

// Each row queues the event under test and then F11, and uses F11 as a probe: StepRequested tells
// whether PollEvents went on to the second event or returned after the first.
TEST_F(Events, QuitRequestsStopAtOnceAndLeaveLaterEventsQueued) {
    using platform::EventType;
    // Stops is true where PollEvents must return false at once. Terminating also sets the mode to
    // Quit, but the poll returns true and handles the rest of the queue.
    struct Case {
        const char* Name;
        EventType Type;
        int32_t KeyCode;
        bool Stops;
    } cases[] = {
        {"quit", EventType::Quit, 0, true},
        {"window close", EventType::WindowClose, 0, true},
        {"Escape without DevMenu", EventType::KeyDown, platform::KEY_ESCAPE, true},
        {"terminating", EventType::Terminating, 0, false},
    };
    // With DevMenu on, Escape would restart instead of quitting.
    Engine.DevMenu = false;
    // F11 sets StepRequested only in step mode, so the probe needs this.
    Engine.StepMode = true;
    for (const Case& c : cases) {
        Engine.Mode = RunStage;
        Engine.StepRequested = false;
        platform::PushEvent({c.Type, c.KeyCode, 0});
        Down(platform::KEY_F11);
        EXPECT_EQ(PollEvents(), !c.Stops) << c.Name;
        EXPECT_EQ(Engine.Mode, Quit) << c.Name;
        // F11 after a stop waits for the next pass.
        EXPECT_EQ(Engine.StepRequested, !c.Stops) << c.Name;
        // For the rows that stopped, this second poll picks up the F11 left in the queue. For the
        // terminating row the request is already set and must stay so.
        PollEvents();
        EXPECT_TRUE(Engine.StepRequested) << c.Name;
    }
}

TEST_F(Events, FastForwardEndsOnlyWhenBackspaceIsReleased) {
    Engine.DevMenu = true;
    Engine.FastForwardSpeed = 8;
    Down(platform::KEY_BACKSPACE);
    // The repeat must neither multiply the speed nor switch it off again.
    Down(platform::KEY_BACKSPACE); // a key repeat
    PollEvents();
    EXPECT_EQ(Engine.FramesPerPass, 8);
    Engine.DevMenu = false; // the release counts with DevMenu off too
    Key(platform::EventType::KeyUp, platform::KEY_BACKSPACE);
    PollEvents();
    EXPECT_EQ(Engine.FramesPerPass, 1);
}

// Follows the window from maximised to full screen, back to windowed and to full screen again. The
// windowed size has to be worked out anew, not taken from the window as it was.
TEST_F(Events, MaximiseGoesFullScreenAndF4RestoresTheWindowedSize) {
    ASSERT_TRUE(platform::InitPlatform());
    // The size expected further down is the 320 by 240 picture times this scale: 640 by 480.
    Engine.WindowScale = 2;
    platform::WindowDesc desc{"t", 640, 480, 320, 240, platform::TextureFormat::RGB888, false};
    ASSERT_EQ(platform::OpenWindow(desc), platform::WindowResult::Ok);
    // A size unlike 640 by 480, so that the check after F4 fails if the size from before full
    // screen is merely put back.
    platform::SetWindowSize(300, 200);
    platform::PushEvent({platform::EventType::WindowMaximized, 0, 0});
    PollEvents();
    EXPECT_TRUE(Engine.IsFullScreen);
    Down(platform::KEY_F4);
    PollEvents();
    EXPECT_FALSE(Engine.IsFullScreen);
    int w = 0, h = 0;
    platform::GetWindowSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    Down(platform::KEY_F4);
    PollEvents();
    EXPECT_TRUE(Engine.IsFullScreen);
    platform::CloseWindow();
}

// ---- The loop pass --------------------------------------------------------------

struct Counts {
    int Input, Mode, Present;
};
// Global because the step functions take no argument through which a test could hand them its own
// counters. It keeps its values between tests until the set-up clears it.
Counts Count;
void CountInput() {
    ++Count.Input;
}
// Counts and then runs the real mode step, so Engine.Mode has its usual effect during a pass. The
// input and present steps are replaced by bare counters.
void CountMode() {
    ++Count.Mode;
    RunEngineMode();
}
void CountPresent() {
    ++Count.Present;
}
// The three functions have the same signature, so a wrong order here would compile and only mix up
// the counts.
const FrameSteps Counting = {CountInput, CountMode, CountPresent};

class LoopPass : public ScratchDir {
protected:
    // Clears the counters left by the test before, and replaces the developer menu that the base
    // set-up selects with the stage mode.
    void SetUp() override {
        ScratchDir::SetUp();
        Count = {};
        Engine.Mode = RunStage;
    }
};

// The delay is the whole milliseconds of a period less the time used, and not below 0. At rate 60
// the period is 1000 / 60 = 16, so 5 elapsed leaves 11; at rate 30 it is 33, so 10 leaves 23. An
// elapsed time of 4000000000 does not fit a signed 32-bit number and must still count as late.
// Rates of 0 and below mean no pacing and must not reach the division.
TEST_F(LoopPass, PacingDelays) {
    struct Case {
        int32_t Rate;
        uint32_t Elapsed, Delay;
    } cases[] = {{60, 0, 16},  {60, 5, 11},  {60, 16, 0}, {60, 17, 0}, {60, 4000000000u, 0},
                 {30, 10, 23}, {1, 0, 1000}, {0, 0, 0},   {-5, 0, 0},  {1000, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FramePacingDelay(c.Rate, c.Elapsed), c.Delay) << c.Rate << " " << c.Elapsed;
}

TEST_F(LoopPass, SleepsTheRestOfThePeriodOnTheInjectedClock) {
    Engine.RefreshRate = 60;
    // The pass began at 1000 and the clock shows 1005, so 5 ms are used and 16 - 5 = 11 remain,
    // which moves the clock to 1016.
    platform::SetTicks(1005);
    uint32_t passStart = 1000;
    RunLoopPass(&passStart, Counting);
    EXPECT_EQ(platform::GetTicks(), 1016u);
    // The pass stores the time after its sleep as the start of the next one, which is why callers
    // hand the same variable to every pass.
    EXPECT_EQ(passStart, 1016u);
    EXPECT_TRUE(Engine.Running);

    // Unpaced: no time passes.
    Engine.RefreshRate = 0;
    RunLoopPass(&passStart, Counting);
    EXPECT_EQ(platform::GetTicks(), 1016u);
    EXPECT_EQ(Count.Input, 2);
    EXPECT_EQ(Count.Present, 2);
}

TEST_F(LoopPass, FastForwardRunsAndPresentsEveryFrameBody) {
    Engine.DevMenu = true;
    Engine.FastForwardSpeed = 8;
    // The key is handled in the pass that polls it, before the frame bodies run, so this first
    // pass already has 8 of them.
    platform::PushEvent({platform::EventType::KeyDown, platform::KEY_BACKSPACE, 0});
    uint32_t passStart = 0;
    RunLoopPass(&passStart, Counting);
    EXPECT_EQ(Count.Input, 8);
    EXPECT_EQ(Count.Mode, 8);
    EXPECT_EQ(Count.Present, 8);
    platform::PushEvent({platform::EventType::KeyUp, platform::KEY_BACKSPACE, 0});
    RunLoopPass(&passStart, Counting);
    // The release also counts within its own pass: one more body, 8 + 1 = 9.
    EXPECT_EQ(Count.Input, 9);
}

// In step mode a pass still reads input, as the step keys would otherwise go unseen, but runs the
// mode and present steps only for a requested frame.
TEST_F(LoopPass, FrameStepReadsInputButRunsOnlyRequestedFrames) {
    Engine.DevMenu = true;
    platform::PushEvent({platform::EventType::KeyDown, platform::KEY_F12, 0});
    uint32_t passStart = 0;
    RunLoopPass(&passStart, Counting);
    EXPECT_TRUE(Engine.StepMode);
    EXPECT_EQ(Count.Input, 1);
    // F12 takes effect in the pass that reads it, so not even this pass runs a frame.
    EXPECT_EQ(Count.Mode, 0);
    EXPECT_EQ(Count.Present, 0);
    platform::PushEvent({platform::EventType::KeyDown, platform::KEY_F11, 0});
    RunLoopPass(&passStart, Counting);
    EXPECT_EQ(Count.Mode, 1);
    EXPECT_EQ(Count.Present, 1);
    // One request is good for one frame. If it stayed set, the next pass would run another.
    EXPECT_FALSE(Engine.StepRequested);
    RunLoopPass(&passStart, Counting);
    EXPECT_EQ(Count.Input, 3);
    EXPECT_EQ(Count.Mode, 1);
}

// A quit clears Running for the loop outside but does not cut the current pass short: all three
// frame bodies are still run.
TEST_F(LoopPass, QuitStillRunsThePassFrameBodies) {
    Engine.FramesPerPass = 3;
    platform::PushEvent({platform::EventType::Quit, 0, 0});
    uint32_t passStart = 0;
    RunLoopPass(&passStart, Counting);
    EXPECT_FALSE(Engine.Running);
    EXPECT_EQ(Engine.Mode, Quit);
    EXPECT_EQ(Count.Input, 3);
    EXPECT_EQ(Count.Mode, 3);
}

// ---- Start-up and shutdown ---------------------------------------------------------

class StartUp : public ScratchDir {
protected:
    static void WriteConfig(const std::string& path) {
        const int counts[4] = {2, 1, 0, 0};
        WriteFile(path, GameConfigBytes("Test Game", counts));
    }
};

TEST_F(StartUp, MissingGameConfigOpensNoWindowAndStillWritesTheSettings) {
    // A width other than the default 320, so finding it in the file written at the end shows that
    // the settings were read before start-up failed.
    WriteFile("settings.ini", "[Window]\nScreenWidth=400\n");
    // The scratch folder has neither Data.bin nor a Data folder, so no game configuration can be
    // found.
    StartEngine();
    EXPECT_FALSE(Engine.Running);
    EXPECT_EQ(Engine.Mode, Quit);
    EXPECT_FALSE(platform::WindowOpen());
    // True asks for the settings to be written. The [Dev] section found below was not in the file
    // above, so the whole file was written anew.
    ShutdownEngine(true);
    std::string written = ReadFile("settings.ini");
    EXPECT_NE(written.find("[Dev]"), std::string::npos);
    EXPECT_NE(written.find("ScreenWidth=400"), std::string::npos);
}

// Loose files without a Data.bin lead to the developer menu, whereas the pack in the next test
// goes straight to a stage.
TEST_F(StartUp, DataFolderOpensTheDeveloperMenu) {
    WriteConfig("Data/Game/GameConfig.bin");
    StartEngine();
    EXPECT_TRUE(Engine.Running);
    EXPECT_FALSE(Engine.PackInUse);
    EXPECT_EQ(Engine.Mode, DeveloperMenu);
    EXPECT_STREQ(Engine.GameTitle, "Test Game");
    EXPECT_TRUE(platform::WindowOpen());
    EXPECT_EQ(Engine.FramesPerPass, 1);

    // Without --save nothing is written at exit (the first settings file was
    // written at start-up).
    WriteFile("settings.ini", "marker");
    ShutdownEngine(false);
    EXPECT_EQ(ReadFile("settings.ini"), "marker");
    // The fixture's TearDown shuts the platform down once more after this, so a second shutdown
    // has to stay harmless.
    EXPECT_FALSE(platform::PlatformReady());
}

TEST_F(StartUp, DataPackStartsTheFirstStageAndRestartDoesAgain) {
    const int counts[4] = {2, 1, 0, 0};
    std::string config = GameConfigBytes("Packed", counts);
    std::string error;
    // The entry carries the same path the loose file has in the test above, since the engine asks
    // for the configuration by that one name in both cases.
    ASSERT_TRUE(file::WritePack(
        {{"Data/Game/GameConfig.bin", std::vector<uint8_t>(config.begin(), config.end())}},
        "Data.bin", &error))
        << error;
    StartEngine();
    EXPECT_TRUE(Engine.Running);
    EXPECT_TRUE(Engine.PackInUse);
    EXPECT_EQ(Engine.Mode, RunStage);
    EXPECT_EQ(stage::Stage.ActiveList, 0);
    EXPECT_EQ(stage::Stage.ListPos, 0);
    EXPECT_EQ(stage::StageState, stage::StageLoad);

    // Restart: configuration and set-up again, the next load a full one.
    stage::Stage.ActiveList = 1;
    // The list, the state and the folder name are moved away from their start-up values, so that
    // the checks below can only pass if the restart sets them again.
    stage::StageState = stage::StageRunning;
    CopyText(stage::LastStageFolder, sizeof(stage::LastStageFolder), "Folder0");
    Engine.Mode = Restart;
    // One call in Restart mode does the whole restart and already leaves the mode at RunStage.
    RunEngineMode();
    EXPECT_EQ(Engine.Mode, RunStage);
    EXPECT_EQ(stage::Stage.ActiveList, 0);
    EXPECT_EQ(stage::StageState, stage::StageLoad);
    EXPECT_STREQ(stage::LastStageFolder, "");
    ShutdownEngine(false);
}

} // namespace
} // namespace koral::engine::testing
