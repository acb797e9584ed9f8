// The engine's spine: start-up, the paced frame loop with its engine modes,
// and shutdown.
#include "data/mods.h"
#include "data/pack.h"
#include "data/reader.h"
#include "ground/engine.h"
#include "ground/log.h"
#include "ground/text.h"
#include "host/devmenu.h"
#include "host/host.h"
#include "host/recorder.h"
#include "host/reload.h"
#include "host/settings.h"
#include "platform/platform.h"
#include "subsystems/audio/audio.h"
#include "subsystems/graphics/display.h"
#include "subsystems/input/input.h"
#include "subsystems/script/compiler.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>

#include <unistd.h>

namespace koral::engine {

namespace {

// SIGINT and SIGTERM only raise the quit flag: a script loop stops at its
// next jump back, and the frame loop ends after the current pass.
void RequestQuit(int) {
    QuitRequested.store(true);
}

} // namespace

const FrameSteps EngineFrameSteps = {input::ReadInput, RunEngineMode, graphics::PresentFrame};

void RunDeveloperMenuSetUp() {
    // With a data pack the first stage starts, otherwise the developer menu opens.
    devmenu::SetUpDeveloperMenu();
}

namespace {

char StartupFault[LOG_MESSAGE_SIZE];

// Start-up cannot run the game: the reason is kept for StartupError and
// logged; EngineMain shows it to the player, the tools in their own words.
void FailStartup(const char* format, ...) __attribute__((format(printf, 1, 2)));
void FailStartup(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(StartupFault, sizeof(StartupFault), format, args);
    va_end(args);
    WriteLog("cannot start: %s", StartupFault);
}

// The reason start-up found no game configuration.
void ReportNoGameConfig() {
    if (Engine.PackInUse) {
        FailStartup("the data pack '%s' holds no game configuration (%s)", Engine.DataFile,
                    stage::GAME_CONFIG_PATH);
        return;
    }
    char folder[512];
    if (!getcwd(folder, sizeof(folder))) CopyText(folder, sizeof(folder), ".");
    FailStartup("no game in %s: neither the data pack '%s' nor %s is there", folder,
                Engine.DataFile, stage::GAME_CONFIG_PATH);
}

} // namespace

const char* StartupError() {
    return StartupFault;
}

void StartEngine() {
    StartupFault[0] = 0;
    // The run's own state starts afresh.
    Engine.Running = false;
    Engine.FramesPerPass = 1;
    Engine.StepMode = false;
    Engine.StepRequested = false;
    Engine.IsFullScreen = false;

    // The platform layer (SDL), which the settings already need for the
    // controller mappings.
    if (!platform::InitPlatform()) WriteLog("SDL could not start: %s", platform::LastError());

    // The trigonometric tables.
    BuildTrigTables();

    // The settings, the screen values and the controller mappings.
    LoadSettings();

    // The mods folder.
    file::ScanMods();

    // The data pack named by DataFile, if it opens.
    // A pack whose entries run past its end is refused whole: the game
    // would run with pieces missing.
    char packFault[LOG_MESSAGE_SIZE] = "";
    FILE* pack = fopen(Engine.DataFile, "rb");
    if (pack) {
        fclose(pack);
        Engine.PackInUse = true;
        file::SetDataPackName(Engine.DataFile);
        file::CheckDataPack(Engine.DataFile, packFault, sizeof(packFault));
    } else {
        Engine.PackInUse = false;
    }

    // Edit and see: a folder build with the developer shortcuts on watches
    // the files it reads.
    SetUpReloadWatch();

    // Nothing runs unless start-up gets to its end.
    Engine.Mode = Quit;
    Engine.Running = false;
    if (packFault[0]) {
        FailStartup("the data pack '%s' is damaged: %s", Engine.DataFile, packFault);
        return;
    }

    // The game configuration (title, global values, stage lists).
    if (!stage::ReadGameConfig(&Engine)) {
        ReportNoGameConfig();
        return;
    }

    // The window, renderer and texture.
    if (!graphics::CreateDisplay()) {
        FailStartup("the game's window could not be opened: %s", platform::LastError());
        return;
    }

    // The audio device and the global sound effects: a failure there only
    // silences the game.
    audio::InitAudioDevice();

    // The developer-menu set-up chooses the mode.
    RunDeveloperMenuSetUp();

    // No compiled script data.
    script::ResetScripts();

    // Into the frame loop.
    Engine.Running = true;
}

void RunEngineMode() {
    switch (Engine.Mode) {
    case DeveloperMenu:
        // One frame of the developer menu.
        devmenu::StepDeveloperMenu();
        break;
    case RunStage:
        // Edited files first, then one frame of the stage loop.
        CheckForEditedFiles();
        stage::RunStageFrame();
        break;
    case Restart:
        // The game configuration again, the developer-menu set-up again, and
        // the next stage load is a full one.
        stage::ReadGameConfig(&Engine);
        RunDeveloperMenuSetUp();
        stage::LastStageFolder[0] = 0;
        break;
    case Quit:
        Engine.Running = false;
        break;
    default:
        break;
    }
}

void RunFrameBody(const FrameSteps& steps) {
    // Input is read in every frame body, frame-step mode or not.
    steps.ReadInput();
    if (Engine.StepMode && !Engine.StepRequested) return;
    RecordFrameButtons();
    steps.RunMode();
    steps.Present();
    Engine.StepRequested = false;
}

uint32_t FramePacingDelay(int32_t refreshRate, uint32_t elapsed) {
    // 0 or below: never sleeps (the period would be infinite or negative).
    if (refreshRate <= 0) return 0;
    float period = 1000.0f / static_cast<float>(refreshRate);
    float e = static_cast<float>(elapsed);
    if (!(period > e)) return 0;
    return static_cast<uint32_t>(period - e);
}

void RunLoopPass(uint32_t* passStart, const FrameSteps& steps) {
    // Pacing: sleep the rest of the frame period.
    uint32_t wait = FramePacingDelay(Engine.RefreshRate, platform::GetTicks() - *passStart);
    if (wait) platform::Delay(wait);
    // The pass starts now.
    *passStart = platform::GetTicks();
    // Events.
    Engine.Running = PollEvents() && !QuitRequested.load();
    // The frame bodies, even when Running was just cleared.
    for (int32_t i = 0; i < Engine.FramesPerPass; ++i) RunFrameBody(steps);
}

bool ShutdownEngine(bool writeFiles) {
    // A recording in progress is written out.
    StopRecording();

    // Stop and release the music, free the four sound-effect channels,
    // release the stage, then the global sound effects (and close the
    // audio device).
    audio::ReleaseAudio();

    // The frame buffer, the texture, the renderer and the window.
    graphics::ReleaseDisplay();

    // The settings file.
    bool written = !writeFiles || SaveSettings();

    // Every mod's mod.ini.
    if (writeFiles) written = file::WriteModFiles() && written;

    // SDL, with the controllers still open.
    input::ResetInput();
    platform::ShutdownPlatform();
    return written;
}

int EngineMain() {
    StartEngine();
    // One line on standard error saying what and where, the same in a message
    // box when a desktop is there.
    if (StartupError()[0]) {
        fprintf(stderr, "koral: cannot start: %s\n", StartupError());
        platform::ShowErrorMessage("Koral cannot start", StartupError());
    }
    // After start-up, so that these replace the platform's own handlers.
    std::signal(SIGINT, RequestQuit);
    std::signal(SIGTERM, RequestQuit);
    uint32_t passStart = platform::GetTicks();
    while (Engine.Running) RunLoopPass(&passStart, EngineFrameSteps);
    ShutdownEngine(true);
    // A start-up that could not run the game ends with status 1.
    return StartupError()[0] ? 1 : 0;
}

} // namespace koral::engine
