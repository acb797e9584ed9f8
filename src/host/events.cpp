// Platform events: quit and window requests, controller hot-plugging and the
// developer keys.
#include "ground/engine.h"
#include "ground/log.h"
#include "host/host.h"
#include "host/recorder.h"
#include "platform/platform.h"
#include "subsystems/graphics/display.h"
#include "subsystems/input/input.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

namespace koral::engine {

namespace {

int32_t ListCount(int32_t list) {
    return stage::StageLists[list].Count;
}

bool AnyStages() {
    for (int32_t l = 0; l < stage::STAGELIST_COUNT; ++l)
        if (ListCount(l) > 0) return true;
    return false;
}

// Starts the selected stage from its load state.
void LoadSelectedStage() {
    stage::RequestStageLoad();
    Engine.Mode = RunStage;
}

// F2: the previous stage; before the first of a list, the last of the
// previous list that has any (list 0 wraps to 3).
void PreviousStage() {
    if (!AnyStages()) {
        WriteLog("no stage in any stage list; stage skip ignored");
        return;
    }
    int32_t list = stage::Stage.ActiveList;
    if (list < 0 || list >= stage::STAGELIST_COUNT) list = 0;
    int32_t pos = stage::Stage.ListPos - 1;
    if (pos >= ListCount(list)) pos = ListCount(list) - 1;
    while (pos < 0) {
        list = list == 0 ? stage::STAGELIST_COUNT - 1 : list - 1;
        pos = ListCount(list) - 1;
    }
    stage::Stage.ActiveList = list;
    stage::Stage.ListPos = pos;
    LoadSelectedStage();
}

// F3: the next stage; past the last of a list, the first of the next list
// that has any (list 3 wraps to 0).
void NextStage() {
    if (!AnyStages()) {
        WriteLog("no stage in any stage list; stage skip ignored");
        return;
    }
    int32_t list = stage::Stage.ActiveList;
    if (list < 0 || list >= stage::STAGELIST_COUNT) list = 0;
    int32_t pos = stage::Stage.ListPos + 1;
    if (pos < 0) pos = 0;
    while (pos >= ListCount(list)) {
        list = list == stage::STAGELIST_COUNT - 1 ? 0 : list + 1;
        pos = 0;
    }
    stage::Stage.ActiveList = list;
    stage::Stage.ListPos = pos;
    LoadSelectedStage();
}

void KeyDown(int32_t key) {
    switch (key) {
    case platform::KEY_BACKSPACE: // fast-forward while held
        if (Engine.DevMenu) Engine.FramesPerPass = Engine.FastForwardSpeed;
        break;
    case platform::KEY_F1: // the first stage of the first list
        if (!Engine.DevMenu) break;
        stage::Stage.ActiveList = 0;
        stage::Stage.ListPos = 0;
        LoadSelectedStage();
        break;
    case platform::KEY_F2:
        if (Engine.DevMenu) PreviousStage();
        break;
    case platform::KEY_F3:
        if (Engine.DevMenu) NextStage();
        break;
    case platform::KEY_F5: // recorded play on or off
        if (Engine.DevMenu) ToggleRecording();
        break;
    case platform::KEY_F4: // full-screen toggle
        graphics::SetDisplayFullScreen(!Engine.IsFullScreen);
        break;
    case platform::KEY_F11:
    case platform::KEY_INSERT: // one frame in frame-step mode
        if (Engine.StepMode) Engine.StepRequested = true;
        break;
    case platform::KEY_F12:
    case platform::KEY_PAUSE: // frame-step mode on or off
        if (Engine.DevMenu) Engine.StepMode = !Engine.StepMode;
        break;
    default:
        break;
    }
}

} // namespace

bool PollEvents() {
    platform::Event event;
    while (platform::PollEvent(&event)) {
        switch (event.Type) {
        case platform::EventType::Quit:
            Engine.Mode = Quit;
            return false;
        case platform::EventType::Terminating:
            Engine.Mode = Quit;
            break;
        case platform::EventType::WindowMaximized:
            graphics::SetDisplayFullScreen(true);
            break;
        case platform::EventType::WindowClose:
            Engine.Mode = Quit;
            return false;
        case platform::EventType::KeyDown:
            if (event.Key == platform::KEY_ESCAPE) {
                if (!Engine.DevMenu) {
                    Engine.Mode = Quit;
                    return false;
                }
                Engine.Mode = Restart;
                break;
            }
            KeyDown(event.Key);
            break;
        case platform::EventType::KeyUp:
            if (event.Key == platform::KEY_BACKSPACE) Engine.FramesPerPass = 1;
            break;
        case platform::EventType::ControllerAdded:
            input::ConnectController(event.Device);
            break;
        case platform::EventType::ControllerRemoved:
            input::DisconnectController(event.Device);
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace koral::engine
