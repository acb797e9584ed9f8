#pragma once
// The host: start-up, the paced frame loop, the engine modes, platform events
// and shutdown. Sits on top of every subsystem; nothing below includes it.

#include <cstdint>

namespace koral::engine {

// The process entry's whole run: start-up, the paced frame loop, shutdown.
// Returns the exit status (0).
int EngineMain();

// Start-up sequence (once, by EngineMain or the runner): tables, settings,
// mods, data pack, game configuration, render device, audio, developer-menu
// set-up, script reset. Leaves Running clear (nothing to loop) when the game
// configuration or the render device cannot be set up.
void StartEngine();

// Shutdown sequence, always run after the loop: music, channels, sound
// effects, render device, then (with writeFiles) "settings.ini" and every
// "mod.ini", then the platform. The runner passes false unless asked to save.
void ShutdownEngine(bool writeFiles);

// The three steps of one frame body. EngineFrameSteps holds the engine's
// own (ReadInput, RunEngineMode, PresentFrame); tests pass counting ones.
struct FrameSteps {
    void (*ReadInput)();
    void (*RunMode)();
    void (*Present)();
};
extern const FrameSteps EngineFrameSteps;

// Milliseconds a pass sleeps: F = 1000 / refreshRate in single precision,
// F - elapsed truncated when F > elapsed, else 0. A refreshRate of 0 or
// below never sleeps (nothing is divided by it).
uint32_t FramePacingDelay(int32_t refreshRate, uint32_t elapsed);

// One pass of the frame loop: sleeps the rest of the frame period since
// *passStart (platform::Delay), sets *passStart to the time after it, sets
// Running from PollEvents, then runs FramesPerPass frame bodies.
void RunLoopPass(uint32_t* passStart, const FrameSteps& steps);

// One frame body: reads the input; unless frame-step mode holds it back,
// runs the mode's work and presents, then clears StepRequested.
void RunFrameBody(const FrameSteps& steps);

// The work of the current Mode for one frame body (developer menu, stage
// loop, restart, quit).
void RunEngineMode();

// Developer-menu set-up (start-up and Restart): with a data pack in use the
// first stage of list 0 starts (RunStage, the stage loop in its load state),
// otherwise the developer menu opens.
void RunDeveloperMenuSetUp();

// Once per loop pass, before the frame bodies: drains the event queue (quit,
// window, controller hot-plug, developer keys). False when the engine is to
// stop now.
bool PollEvents();

} // namespace koral::engine
