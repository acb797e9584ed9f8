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

// A request to end the program (a signal or the window closing), set by the
// host from any thread or a signal handler; long-running work (a script
// loop) checks it and stops. Lock-free, so a signal handler may set it.
extern std::atomic<bool> QuitRequested;
static_assert(ATOMIC_BOOL_LOCK_FREE == 2, "the quit flag must be settable from a signal handler");

// Message log switch (setting). Read by the audio thread too.
extern std::atomic<bool> EngineDebugMode;

// Music and sound-effect volumes, integer percentages 0..100. Written by the
// settings and the game (music volume), read by the audio callback.
extern std::atomic<int32_t> BGMVolume;
extern std::atomic<int32_t> SFXVolume;

// Trigonometric tables, built once at start-up by BuildTrigTables.
constexpr int TRIG512_SIZE = 512; // 512 steps per turn, amplitude 512
constexpr int TRIG256_SIZE = 256; // 256 steps per turn, amplitude 256
extern int32_t SinTable512[TRIG512_SIZE];
extern int32_t CosTable512[TRIG512_SIZE];
extern int32_t SinTable256[TRIG256_SIZE];
extern int32_t CosTable256[TRIG256_SIZE];

// Start-up, first step: fills the four tables.
void BuildTrigTables();

} // namespace koral::engine
