#pragma once
// The platform layer: the only place that talks to SDL for the window, the
// event queue, keyboard/controller/mouse state, the audio device and time.
// Two members implement it: the SDL one (platform_sdl.cpp) and a headless one
// used by tests and the deterministic runner, selected with UseHeadless().
// In headless mode nothing touches a window or a device, time is a counter
// advanced by the caller, events and key states are injected.
//
// Everything here is main-thread only, except LockAudio/UnlockAudio, which
// guard state shared with the audio callback.

#include <cstdint>

namespace koral::platform {

// ---- Mode ------------------------------------------------------------------
// Switch to the headless member before InitPlatform. Tests and koral-tool run.
void UseHeadless(bool headless);
bool IsHeadless();

// Initialises SDL's subsystems (video, audio, events, game controllers).
bool InitPlatform();
void ShutdownPlatform();
const char* LastError();

// ---- Window and present -----------------------------------------------------
enum class TextureFormat { RGB888, RGB565 };
struct WindowDesc {
    const char* Title;
    int Width, Height;        // client size in pixels
    int LogicalWidth, LogicalHeight;
    TextureFormat Format;
    bool VSync;
};
enum class WindowResult { Ok, NoWindow, NoRenderer, NoTexture };
WindowResult OpenWindow(const WindowDesc& desc);
// Copies a finished frame (LogicalHeight rows of `pitch` bytes) to the texture
// and shows it. With `pixels` null only clears and presents.
void PresentPixels(const void* pixels, int pitch);
void SetFullScreen(bool on);
void SetBorderless(bool on);
void SetWindowSize(int width, int height);
void CentreWindow();
void RestoreWindow();
void SetWindowTitle(const char* title);
void CloseWindow();
// Last presented frame in headless mode (for PNG output and tests).
const void* LastPresentedPixels(int* pitch);

// ---- Events -----------------------------------------------------------------
enum class EventType {
    None,
    Quit,              // quit request
    Terminating,       // application terminating
    WindowMaximized,
    WindowClose,
    KeyDown,           // Key = SDL key code (symbol); repeats count as presses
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
// Takes the next event; false when the queue is empty.
bool PollEvent(Event* event);
// Appends an event to the queue (tests and the runner).
void PushEvent(const Event& event);

// ---- Keyboard, controllers, mouse -------------------------------------------
// Key state indexed by SDL scancode; count receives the table size.
const uint8_t* KeyboardState(int* count);
// Headless: sets the injected state of one scancode.
void SetKeyState(int scancode, bool down);

// ---- Time -------------------------------------------------------------------
uint32_t GetTicks();
void Delay(uint32_t milliseconds);
// Headless: the clock reads this value; Delay advances it.
void SetTicks(uint32_t ticks);

// ---- Audio device -----------------------------------------------------------
using AudioCallback = void (*)(void* user, uint8_t* stream, int length);
struct AudioFormat {
    int Frequency;
    uint16_t Format;  // SDL audio format value (AUDIO_S16SYS ...)
    uint8_t Channels;
    uint16_t Samples;
};
// Opens the default output device; `have` receives the obtained format.
bool OpenAudio(const AudioFormat& want, AudioCallback callback, void* user, AudioFormat* have);
void PauseAudio(bool paused);
// Guards state shared with the audio callback. No-ops when no device is open.
void LockAudio();
void UnlockAudio();
void CloseAudio();

} // namespace koral::platform
