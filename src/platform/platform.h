#pragma once
// The platform layer: the only place that talks to SDL for the window, the
// event queue, keyboard/controller/mouse state, the audio device and time.
//
// There is one implementation, on SDL (platform_sdl.cpp), with a headless
// switch for tests and koral-tool run. Headless mode still runs SDL's real
// code paths, on its "dummy" video and audio drivers, but makes a run
// deterministic:
//   - time is a counter: GetTicks reads it, Delay advances it and never sleeps;
//   - the keyboard state and the mouse position are injected (SetKeyState,
//     SetMousePosition), never read from a device;
//   - injected events (PushEvent) are taken before SDL's own queue;
//   - the audio device is opened but its thread never runs the callback; the
//     caller runs it with PumpAudio, under the device lock, when it wants mixed
//     audio (the runner: once per frame body);
//   - every presented frame is kept (LastPresentedFrame) for PNG output.
// Game controllers are always SDL's, so tests use SDL's virtual joysticks.
//
// Everything here is main-thread only, except LockAudio/UnlockAudio, which
// guard state shared with the audio callback.

#include <cstdint>

namespace koral::platform {

// ---- Mode ------------------------------------------------------------------
// Switch to the headless member before InitPlatform (tests, koral-tool run).
// Headless mode selects SDL's dummy video and audio drivers.
void UseHeadless(bool headless);
bool IsHeadless();

// Initialises SDL's subsystems (video, audio, events, game controllers).
// Called first thing at start-up; safe to call again (then does nothing).
bool InitPlatform();
// Last step of shutdown: closes what is still open and shuts SDL down. Clears
// the headless injections (keys, mouse, queue) but not the headless switch.
void ShutdownPlatform();
bool PlatformReady();
// True when SDL settled on a video driver that shows nothing (off-screen or
// dummy) without being asked for it: there is no display. InitPlatform then
// fails with that reason; headless runs and SDL_VIDEODRIVER ask for them.
bool FallbackVideoDriver();
// True when a person at a desktop can see a window: not headless, no
// invisible driver asked for, and DISPLAY or WAYLAND_DISPLAY set.
bool DesktopPresent();
// An error a person must act on, in a message box when a desktop is there
// (nothing otherwise). Blocks until it is closed.
void ShowErrorMessage(const char* title, const char* message);
// SDL's last error text (never null).
const char* LastError();

// ---- Window and present -----------------------------------------------------
enum class TextureFormat { RGB888, RGB565 };
struct WindowDesc {
    const char* Title;
    int Width, Height; // client size in pixels
    int LogicalWidth, LogicalHeight;
    TextureFormat Format;
    bool VSync;
};
enum class WindowResult { Ok, NoWindow, NoRenderer, NoTexture };
// Render device creation: sets the scaling/vsync hints, creates the centred
// window (high-DPI allowed), the accelerated renderer with its logical size
// and blend mode, and the streaming texture. On NoTexture the window and
// renderer stay open (CloseWindow destroys them).
WindowResult OpenWindow(const WindowDesc& desc);
bool WindowOpen();
// Present step: clears the renderer; with `pixels` copies LogicalHeight rows
// of `pitch` bytes into the texture (lock/copy/unlock); then copies the whole
// texture to the window and presents. With `pixels` null the texture keeps
// its previous contents. Does nothing without a window.
void PresentPixels(const void* pixels, int pitch);
// Number of PresentPixels calls that reached a window since InitPlatform.
uint32_t PresentCount();
// Restores the window and switches desktop full screen on, or leaves it.
void SetFullScreen(bool on);
void SetBorderless(bool on);
void SetWindowSize(int width, int height);
void CentreWindow();
void RestoreWindow();
void SetWindowTitle(const char* title);
// Current client size (0 x 0 without a window).
void GetWindowSize(int* width, int* height);
// Queries the display mode of the display holding the window; false (with
// LastError) when SDL cannot report it.
bool CheckDisplayMode();
// Destroys the texture, the renderer and the window, in that order.
void CloseWindow();
// Headless: the last frame given to PresentPixels (null before the first).
// Width x height pixels in `format`, rows `pitch` bytes apart.
const void* LastPresentedFrame(int* width, int* height, int* pitch, TextureFormat* format);

// ---- Events -----------------------------------------------------------------
enum class EventType {
    None,
    Quit,            // quit request
    Terminating,     // application terminating
    WindowMaximized, // the window was maximised
    WindowClose,     // the window's close button
    KeyDown,         // Key = key code (symbol); repeats count as presses
    KeyUp,
    ControllerAdded,   // Device = device index
    ControllerRemoved, // Device = instance id
    Other,
};
struct Event {
    EventType Type;
    int32_t Key;
    int32_t Device;
};
// Takes the next event: injected ones first, then SDL's queue. False when
// both are empty.
bool PollEvent(Event* event);
// Appends an event to the injected queue (tests and the runner). The queue
// holds EVENT_QUEUE_SIZE events; false (event dropped) when it is full.
constexpr int EVENT_QUEUE_SIZE = 256;
bool PushEvent(const Event& event);

// Key codes (symbols) the engine reacts to, equal to SDL's values.
constexpr int32_t KEY_BACKSPACE = 8;
constexpr int32_t KEY_ESCAPE = 27;
constexpr int32_t KEY_F1 = 0x4000003A;
constexpr int32_t KEY_F2 = 0x4000003B;
constexpr int32_t KEY_F3 = 0x4000003C;
constexpr int32_t KEY_F4 = 0x4000003D;
constexpr int32_t KEY_F5 = 0x4000003E;
constexpr int32_t KEY_F11 = 0x40000044;
constexpr int32_t KEY_F12 = 0x40000045;
constexpr int32_t KEY_PAUSE = 0x40000048;
constexpr int32_t KEY_INSERT = 0x40000049;

// ---- Keyboard, mouse ---------------------------------------------------------
// Size of the key state table (SDL's scancode count).
constexpr int SCANCODE_COUNT = 512;
// Key state indexed by scancode, SCANCODE_COUNT entries (headless: the
// injected table).
const uint8_t* KeyboardState();
// Headless: sets the injected state of one scancode (others are ignored).
void SetKeyState(int scancode, bool down);
void ClearKeyStates();

// Presses since the last ClearPresses: a key that went down (key repeats do
// not count) or a controller button 0..20 that went down on any controller,
// as the event queue reported them, so a press released again before the
// next frame is not lost. Recorded while events are taken (PollEvent).
// KeyPresses has SCANCODE_COUNT entries, non-zero for a pressed scancode.
const uint8_t* KeyPresses();
bool PadButtonPressed(int button);
void ClearPresses();

// Mouse position in the window (headless: the injected one).
void GetMousePosition(int* x, int* y);
void SetMousePosition(int x, int y);
void ShowCursor(bool visible);
bool CursorVisible();

// ---- Game controllers ---------------------------------------------------------
constexpr int CONTROLLER_BUTTON_COUNT = 21; // SDL's buttons 0..20
enum ControllerAxis {
    AXIS_LEFT_X = 0,
    AXIS_LEFT_Y = 1,
    AXIS_RIGHT_X = 2,
    AXIS_RIGHT_Y = 3,
    AXIS_TRIGGER_LEFT = 4,
    AXIS_TRIGGER_RIGHT = 5,
};
// Opens the game controller at SDL's device index; its instance id, or -1
// when it cannot be opened (headless: also for any but a virtual one).
int32_t OpenController(int32_t deviceIndex);
// Closes an open controller by instance id; false when none has that id.
bool CloseController(int32_t instanceId);
// Button (0..20) of an open controller; false for an unknown id or button.
bool ControllerButton(int32_t instanceId, int button);
// Axis value -32768..32767 of an open controller; 0 when unknown.
int16_t ControllerAxisValue(int32_t instanceId, int axis);
// Adds the game-controller mappings of a text file; the number SDL added, or
// -1 when the file cannot be opened or SDL refuses it.
int AddControllerMappings(const char* path);

// Tests: a virtual game controller (SDL's virtual joystick with the standard
// game-controller layout: 21 buttons, 6 axes, all at rest). SDL posts its
// device event, so PollEvent reports ControllerAdded. Returns its instance
// id, or -1. At most VIRTUAL_CONTROLLER_COUNT exist at once.
constexpr int VIRTUAL_CONTROLLER_COUNT = 8;
int32_t AttachVirtualController();
// Removes it again; SDL posts the removal event (ControllerRemoved).
bool DetachVirtualController(int32_t instanceId);
// New button/axis values take effect when events are next polled.
bool SetVirtualButton(int32_t instanceId, int button, bool down);
bool SetVirtualAxis(int32_t instanceId, int axis, int16_t value);

// ---- Time -------------------------------------------------------------------
// Milliseconds since the platform started (headless: the injected clock).
uint32_t GetTicks();
// Sleeps (headless: advances the clock, never sleeps).
void Delay(uint32_t milliseconds);
// Headless: sets the clock.
void SetTicks(uint32_t ticks);

// High-resolution counter for measuring work (koral-tool bench and the frame
// timing record): GetPerformanceFrequency counts per second. Headless, it is a
// deterministic fake, the injected clock in microseconds (frequency 1,000,000),
// unless UseRealCounter switched the real one on. Usable before InitPlatform.
uint64_t GetPerformanceCounter();
uint64_t GetPerformanceFrequency();
// Headless: true reads the machine's counter (koral-tool bench), false the fake.
void UseRealCounter(bool real);

// ---- Audio device -----------------------------------------------------------
using AudioCallback = void (*)(void* user, uint8_t* stream, int length);
struct AudioFormat {
    int Frequency;
    uint16_t Format; // SDL audio format value (AUDIO_S16SYS ...)
    uint8_t Channels;
    uint16_t Samples;
};
// Opens the default output device, paused; `have` receives the obtained
// format. False (with LastError) when no device opens.
bool OpenAudio(const AudioFormat& want, AudioCallback callback, void* user, AudioFormat* have);
bool AudioOpen();
// Starts or stops the callback (headless: only records the state).
void PauseAudio(bool paused);
// Guards state shared with the audio callback. No-ops when no device is open.
void LockAudio();
void UnlockAudio();
// Headless: runs the callback once for `length` bytes under the device lock
// (silence when paused). The mixed bytes go to an internal buffer; returns
// it (null when no device is open).
const uint8_t* PumpAudio(int length);
void CloseAudio();

} // namespace koral::platform
