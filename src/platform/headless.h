#pragma once
// The platform's calls for tools and tests only: nothing in the engine itself
// includes this header.
//
// Headless, a run is deterministic:
//   - time is a counter: GetTicks reads it, Delay advances it and never sleeps;
//   - the keyboard state and the mouse position are injected (SetKeyState,
//     SetMousePosition), never read from a device;
//   - injected events (PushEvent) are taken before the system's queue;
//   - the audio device has no thread: the caller runs the callback with
//     PumpAudio, under the device lock, when it wants mixed audio (the runner:
//     once per frame body);
//   - every presented frame is kept (LastPresentedFrame) for PNG output;
//   - game controllers are virtual ones, attached and moved by the caller.
//
// The headless library (koral_platform_headless) is always headless and has no
// SDL in it: its frame buffer is plain memory and its controllers are records.
// The SDL library implements the same calls for its own tests: there
// UseHeadless(true) selects SDL's dummy video and audio drivers and the
// injected clock, keys and mouse, and the virtual controllers are SDL's virtual
// joysticks, read back through SDL's game-controller layer.

#include "platform/platform.h"

#include <cstdint>

namespace koral::platform {

// ---- Mode ------------------------------------------------------------------
// SDL library: switch to the headless member before InitPlatform. The headless
// library is headless whatever is asked.
void UseHeadless(bool headless);
bool IsHeadless();

// ---- Frame ------------------------------------------------------------------
// The last frame given to PresentPixels (null before the first). Width x
// height pixels in `format`, rows `pitch` bytes apart.
const void* LastPresentedFrame(int* width, int* height, int* pitch, TextureFormat* format);

// ---- Events -----------------------------------------------------------------
// Appends an event to the injected queue. The queue holds EVENT_QUEUE_SIZE
// events; false (event dropped) when it is full.
constexpr int EVENT_QUEUE_SIZE = 256;
bool PushEvent(const Event& event);

// ---- Keyboard, mouse ---------------------------------------------------------
// Sets the injected state of one scancode (others are ignored).
void SetKeyState(int scancode, bool down);
void ClearKeyStates();
void SetMousePosition(int x, int y);

// ---- Game controllers ---------------------------------------------------------
// A virtual game controller with the standard layout (21 buttons, 6 axes, all
// at rest; triggers at 0). Its arrival is reported by PollEvent
// (ControllerAdded with its device index). Returns its instance id, or -1. At
// most VIRTUAL_CONTROLLER_COUNT exist at once.
constexpr int VIRTUAL_CONTROLLER_COUNT = 8;
int32_t AttachVirtualController();
// Removes it again; PollEvent reports ControllerRemoved.
bool DetachVirtualController(int32_t instanceId);
// New button/axis values take effect when events are next polled. A trigger's
// value is 0 .. 32767 (below 0 counts as 0).
bool SetVirtualButton(int32_t instanceId, int button, bool down);
bool SetVirtualAxis(int32_t instanceId, int axis, int16_t value);

// ---- Time -------------------------------------------------------------------
void SetTicks(uint32_t ticks);
// True reads the machine's counter (koral-tool bench), false the fake one.
void UseRealCounter(bool real);

// ---- Audio ------------------------------------------------------------------
// Runs the callback once for `length` bytes under the device lock (silence when
// paused). The mixed bytes go to an internal buffer; returns it (null when no
// device is open).
const uint8_t* PumpAudio(int length);

} // namespace koral::platform
