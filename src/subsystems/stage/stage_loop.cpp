// RunStageFrame: the stage loop's load, running and paused states, the stage
// timer and the fixed draw order of layers and object draw lists.
#include "ground/engine.h"
#include "ground/log.h"
#include "ground/timing.h"
#include "subsystems/graphics/layers.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/stage/stage_internal.h"

namespace koral::stage {

namespace {

void ResetForLoad() {
    // Camera.
    ScrollWindowRight = engine::ScreenWidth;
    ScrollWindowBottom = engine::SCREEN_HEIGHT;
    ScrollWindowLeft = ScrollWindowTop = 0;
    XScrollOffset = YScrollOffset = 0;
    CameraYShift = 0;
    graphics::FadeActive = 0;
    // Players.
    ResetPlayers();
    // Pause, timer and camera switches.
    Stage.PauseEnabled = 0;
    Stage.TimeEnabled = 0;
    Stage.CameraEnabled = 1;
    TimerFrames = 0;
    Stage.MilliSeconds = Stage.Seconds = Stage.Minutes = 0;
    // The next frame runs the stage.
    StageState = StageRunning;
    // Automatic scrolling starts again.
    for (MapLayer& layer : MapLayers) layer.AutoScrollPos = 0;
    for (int i = 0; i < PARALLAX_ENTRY_COUNT; ++i) {
        HorizontalParallax.AutoScrollPos[i] = 0;
        VerticalParallax.AutoScrollPos[i] = 0;
    }
}

// The start of every running frame, shared with the paused frame: the fade
// counts down, the input reaches the scripts and the parallax rows reset.
void BeginFrame() {
    if (graphics::FadeActive > 0) --graphics::FadeActive;
    CopyInputState();
    graphics::HParallaxWidth = -1;
    graphics::VParallaxHeight = -1;
}

void UpdateCamera() {
    if (!PlayerObjectPresent()) return;
    CameraTarget target;
    ReadCameraTarget(&target);
    MoveCamera(&target);
    WriteCameraTarget(target);
}

// The below-water palettes start at the water level's screen line, 0 to 240.
void SetWaterLine() {
    int64_t line = static_cast<int64_t>(WaterLevel) - YScrollOffset;
    if (line < 0) line = 0;
    if (line > engine::SCREEN_HEIGHT) line = engine::SCREEN_HEIGHT;
    graphics::WaterLine = static_cast<int32_t>(line);
}

void DrawLayerSlot(int32_t slot) {
    int32_t number = LayerSlots[slot];
    if (number >= LAYER_COUNT) return;
    const engine::TimingMark start = engine::BeginTiming();
    switch (MapLayers[number].DrawType) {
    case LAYER_HSCROLL:
        graphics::DrawHorizontalLayer(slot);
        break;
    case LAYER_VSCROLL:
        graphics::DrawVerticalLayer(slot);
        break;
    default:
        break;
    }
    engine::EndTiming(engine::TIMING_LAYERS, start);
}

void DrawList(int32_t list) {
    const engine::TimingMark start = engine::BeginTiming();
    DrawObjects(list);
    engine::EndTiming(engine::TIMING_OBJECT_DRAWING, start);
}

void DrawStage() {
    DrawList(0);
    DrawLayerSlot(0);
    DrawList(1);
    DrawLayerSlot(1);
    DrawList(2);
    DrawLayerSlot(2);
    DrawList(3);
    DrawList(4);
    DrawLayerSlot(3);
    DrawList(5);
    DrawList(6);
}

void ProcessObjectsTimed() {
    const engine::TimingMark start = engine::BeginTiming();
    ProcessObjects();
    engine::EndTiming(engine::TIMING_OBJECTS, start);
}

} // namespace

void RequestStageLoad() {
    StageState = StageLoad;
}

void SetStageState(int32_t state) {
    StageState = state;
}

void StepStageTimer() {
    if (!Stage.TimeEnabled) return;
    const int32_t rate = engine::Engine.RefreshRate;
    if (rate <= 0) return; // no frame rate to count seconds by: the timer stands
    if (++TimerFrames == rate) {
        TimerFrames = 0;
        if (++Stage.Seconds > 59) {
            Stage.Seconds = 0;
            if (++Stage.Minutes > 59) Stage.Minutes = 0;
        }
    }
    Stage.MilliSeconds = TimerFrames * 100 / rate;
}

void ReloadStageInPlace() {
    const PlayerPlace player = KeepPlayerPlace();
    const StageValues kept = Stage;
    const int32_t timerFrames = TimerFrames;
    const int32_t left = ScrollWindowLeft, right = ScrollWindowRight;
    const int32_t top = ScrollWindowTop, bottom = ScrollWindowBottom;
    const int32_t x = XScrollOffset, y = YScrollOffset;
    const int32_t lead = CameraLead, shift = CameraYShift;

    // A full load: every file is read again.
    LastStageFolder[0] = 0;
    ResetForLoad();
    LoadCurrentStage();
    // The objects' first frame with the player where the stage starts, as
    // after a normal load: what starts near there (a status display that
    // keeps itself running, say) gets its first frame before the player
    // is far away.
    ProcessObjects();

    PutPlayerBack(player);
    ScrollWindowLeft = left;
    ScrollWindowRight = right;
    ScrollWindowTop = top;
    ScrollWindowBottom = bottom;
    XScrollOffset = x;
    YScrollOffset = y;
    CameraLead = lead;
    CameraYShift = shift;
    Stage.TimeEnabled = kept.TimeEnabled;
    Stage.MilliSeconds = kept.MilliSeconds;
    Stage.Seconds = kept.Seconds;
    Stage.Minutes = kept.Minutes;
    TimerFrames = timerFrames;
}

void RunStageFrame() {
    switch (StageState) {
    case StageLoad: {
        // Nothing is drawn in the load frame.
        const engine::TimingMark start = engine::BeginTiming();
        ResetForLoad();
        LoadCurrentStage();
        engine::EndTiming(engine::TIMING_STAGE_LOAD, start);
        break;
    }

    case StageRunning:
        BeginFrame();
        // A pause takes effect from the next frame; this one runs in full.
        if (Stage.PauseEnabled && StartPressed()) {
            StageState = StagePaused;
            PauseMusic();
        }
        StepStageTimer();
        ProcessObjectsTimed();
        UpdateCamera();
        SetWaterLine();
        DrawStage();
        break;

    case StagePaused:
        BeginFrame();
        // Button C steps one frame of timer, objects and camera, drawing nothing.
        if (TakeButtonCPress()) {
            StepStageTimer();
            ProcessObjects();
            UpdateCamera();
        }
        if (Stage.PauseEnabled && StartPressed()) {
            StageState = StageRunning;
            ResumeMusic();
        }
        break;

    default:
        break;
    }
}

} // namespace koral::stage
