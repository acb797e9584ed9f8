#pragma once
// The platform layer: the only code that talks to the machine for the window,
// the event queue, keyboard/controller/mouse state, the audio device, WAV
// parsing and sample conversion, and time.
//
// Two implementations of this interface, one per library:
//   - koral_platform_sdl (platform_sdl.cpp, sound_sdl.cpp): SDL2, the real
//     game;
//   - koral_platform_headless (platform_headless.cpp, sound_headless.cpp): no
//     SDL at all, for koral-tool's runner and the tests. The frame buffer is
//     kept in memory, the clock, keys, mouse, events and game controllers are
//     injected, and the caller pulls mixed audio (see headless.h).
// The calls that only tools and tests need (injection, pumping audio, the kept
// frame, virtual controllers) are in headless.h.
//
// Everything here is main-thread only, except LockAudio/UnlockAudio, which
// guard state shared with the audio callback, and the sound-data calls, which
// touch nothing shared.

#include <cstdint>

namespace koral::platform {

// Initialises the platform (SDL: its video, audio, events and game-controller
// subsystems). Called first thing at start-up; safe to call again (then does
// nothing).
bool InitPlatform();
// Last step of shutdown: closes what is still open and shuts SDL down. Clears
// the injected keys, mouse and event queue (headless.h).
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
// The platform's last error text (never null).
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
// Takes the next event: injected ones (headless.h) first, then the system's
// queue. False when both are empty.
bool PollEvent(Event* event);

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
// Opens the game controller at a device index; its instance id, or -1 when it
// cannot be opened (headless: only virtual controllers exist).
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

// ---- Time -------------------------------------------------------------------
// Milliseconds since the platform started (headless: the injected clock).
uint32_t GetTicks();
// Sleeps (headless: advances the clock, never sleeps).
void Delay(uint32_t milliseconds);

// High-resolution counter for measuring work (koral-tool bench and the frame
// timing record): GetPerformanceFrequency counts per second. Headless, it is a
// deterministic fake, the injected clock in microseconds (frequency 1,000,000),
// unless UseRealCounter (headless.h) switched the real one on. Usable before
// InitPlatform.
uint64_t GetPerformanceCounter();
uint64_t GetPerformanceFrequency();
// Processor time the calling thread has used, in nanoseconds (real on every
// platform, never injected): koral-tool bench and the benchmarks read it
// beside the wall clock.
uint64_t GetThreadCpuNanoseconds();

// ---- Files ------------------------------------------------------------------
// A regular file's size and last-write time (nanoseconds since the epoch);
// Exists is false (and the rest 0) when there is no such regular file.
struct FileState {
    bool Exists;
    int64_t Size;
    int64_t Modified;
};
// Fills *state from the file system, on every platform (headless too: tests
// change real files); false when the path names no regular file. A cheap
// query, no file is opened.
bool QueryFileState(const char* path, FileState* state);

// ---- Audio device -----------------------------------------------------------
using AudioCallback = void (*)(void* user, uint8_t* stream, int length);
struct AudioFormat {
    int Frequency;
    uint16_t Format; // sample format: SAMPLE_U8, SAMPLE_S16LSB ... (SDL's values)
    uint8_t Channels;
    uint16_t Samples;
};
// Sample formats, equal to SDL's values (the low byte is the bit count; 0x8000
// marks signed, 0x1000 big-endian, 0x0100 floating point).
constexpr uint16_t SAMPLE_U8 = 0x0008;
constexpr uint16_t SAMPLE_S8 = 0x8008;
constexpr uint16_t SAMPLE_S16LSB = 0x8010;

// Opens the default output device, paused; `have` receives the obtained
// format. False (with LastError) when no device opens.
bool OpenAudio(const AudioFormat& want, AudioCallback callback, void* user, AudioFormat* have);
bool AudioOpen();
// Starts or stops the callback (headless: only records the state).
void PauseAudio(bool paused);
// Guards state shared with the audio callback. No-ops when no device is open.
void LockAudio();
void UnlockAudio();
void CloseAudio();

// ---- Sound data ---------------------------------------------------------------
// The format of a block of samples: rate, sample format, interleaved channels.
struct SoundFormat {
    int32_t Frequency;
    uint16_t Format;
    uint8_t Channels;
};

// Reads a WAV image from memory: its format and its sample bytes, in a new
// buffer released with FreeSound. False (with LastError) when it cannot be
// read. The caller checks the image first (wav.h): the file's real size bounds
// every chunk.
bool LoadWav(const uint8_t* data, int32_t size, SoundFormat* format, uint8_t** samples,
             uint32_t* bytes);

// Converts `bytes` of samples from one format to another into a new buffer
// (release with FreeSound) sized to the converted samples.
enum class ConvertResult {
    Converted,   // *out and *outBytes hold the converted samples
    NotNeeded,   // the formats are the same: use the samples as they are
    Unsupported, // no conversion between these formats exists
    TooLarge,    // the converted samples would pass maxBytes: refused
    Failed,      // out of memory or a failed conversion
};
ConvertResult ConvertSound(const SoundFormat& from, const uint8_t* samples, uint32_t bytes,
                           const SoundFormat& to, int64_t maxBytes, uint8_t** out,
                           uint32_t* outBytes);

// Releases a buffer from LoadWav or ConvertSound (null is fine).
void FreeSound(void* samples);

// A conversion stream for music: 16-bit blocks go in as they are decoded and
// come out in the device format. Opaque; one per playing track.
struct SoundStream;
// Null (with LastError) when no conversion between the formats exists.
SoundStream* NewSoundStream(const SoundFormat& from, const SoundFormat& to);
// Adds `bytes` of input; false when the stream refuses them.
bool PutSoundStream(SoundStream* stream, const void* data, int bytes);
// Converted bytes ready to be taken.
int SoundStreamAvailable(SoundStream* stream);
// Takes up to `bytes` converted bytes (whole samples); the count taken, or -1.
int GetSoundStream(SoundStream* stream, void* out, int bytes);
// The input has ended: converts what the stream still holds back (the
// resampler's last input frames), so no sample is lost; the stream then gives
// as many frames as its input converts to (to within one frame) and refuses
// further input.
void FlushSoundStream(SoundStream* stream);
void FreeSoundStream(SoundStream* stream);

} // namespace koral::platform
