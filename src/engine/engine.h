#pragma once
// The engine-wide record, the engine modes and the trigonometric tables.
// Owned by the engine core (entry, frame loop, settings, events).

#include <atomic>
#include <cstdint>

namespace koral::engine {

enum EngineMode : int32_t {
    DeveloperMenu = 0, // one frame of the developer menu
    RunStage = 1,      // one frame of the stage loop
    Restart = 2,       // reload the game configuration and run the developer-menu set-up
    Quit = 3,          // clear Running
};

constexpr int DATA_FILE_SIZE = 128;
constexpr int GAME_TITLE_SIZE = 64;
constexpr int GAME_DESCRIPTION_SIZE = 256;

struct EngineState {
    bool PackInUse;                // a data pack was found at start-up; fixed afterwards
    char DataFile[DATA_FILE_SIZE]; // setting: data pack file name
    bool Running;                  // the frame loop continues while set
    int32_t Mode;                  // EngineMode run by each frame body
    uint8_t ColourMode;            // setting: 0 8-bit triples, 1 RGB565, 2 32-bit
    bool DevMenu;                  // setting: developer shortcuts
    int32_t StartingCategory;      // setting, kept in the file only
    int32_t StartingScene;         // setting, kept in the file only
    int32_t FramesPerPass;         // frame bodies per loop pass (fast-forward)
    int32_t FastForwardSpeed;      // setting
    bool StepMode;                 // frame-step mode is on
    bool StepRequested;            // one frame body requested in frame-step mode
    char GameTitle[GAME_TITLE_SIZE];
    char GameDescription[GAME_DESCRIPTION_SIZE];
    bool IsFullScreen;                                   // current desktop-full-screen state
    bool FullScreen, Borderless, VSync, EnhancedScaling; // settings
    int32_t WindowScale;                                 // setting
    int32_t RefreshRate;                                 // setting, paces the loop
};

extern EngineState Engine;

// Frame buffer width in pixels (setting); the height is always SCREEN_HEIGHT.
constexpr int SCREEN_HEIGHT = 240;
extern int32_t ScreenWidth;
// Half the screen width, derived from ScreenWidth when the settings are read.
extern int32_t ScreenMidX;

// Message log switch (setting). Read by the audio thread too.
extern std::atomic<bool> EngineDebugMode;

// Trigonometric tables, built once at start-up by BuildTrigTables.
constexpr int TRIG512_SIZE = 512; // 512 steps per turn, amplitude 512
constexpr int TRIG256_SIZE = 256; // 256 steps per turn, amplitude 256
extern int32_t SinTable512[TRIG512_SIZE];
extern int32_t CosTable512[TRIG512_SIZE];
extern int32_t SinTable256[TRIG256_SIZE];
extern int32_t CosTable256[TRIG256_SIZE];

// Start-up, first step: fills the four tables.
void BuildTrigTables();

// ---- Start-up, frame loop, shutdown -----------------------------------------

// The process entry's whole run: start-up, the paced frame loop, shutdown.
// Returns the exit status: 0, or 1 when start-up could not run the game.
int EngineMain();

// Start-up sequence (once, by EngineMain or the runner): tables, settings,
// mods, data pack, game configuration, render device, audio, developer-menu
// set-up, script reset. Leaves Running clear (nothing to loop) when the game
// configuration or the render device cannot be set up.
void StartEngine();

// Why the last StartEngine could not run the game (no game configuration, a
// damaged data pack, no window or renderer, no display), or "" when it could.
// The reason has been printed on standard error as one line, and shown in a
// message box when a desktop is there.
const char* StartupError();

// Shutdown sequence, always run after the loop: music, channels, sound
// effects, render device, then (with writeFiles) "settings.ini" and every
// "mod.ini", then the platform. The runner passes false unless asked to save.
// False when a file that was to be written could not be (each failure is
// reported on standard error; the old files stay).
bool ShutdownEngine(bool writeFiles);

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
