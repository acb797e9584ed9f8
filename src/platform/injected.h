#pragma once
// What both platforms keep for headless runs, in one place: the injected event
// queue, key table, mouse position and clock, the copy of the last presented
// frame and the buffer the audio callback is pumped into. Platform folder only;
// its public calls are in headless.h. No SDL here.

#include "platform/platform.h"

#include <cstdint>

namespace koral::platform::injected {

extern uint8_t Keys[SCANCODE_COUNT];
extern int MouseX, MouseY;
extern uint32_t Clock;
extern bool RealCounter; // the machine's counter instead of the fake one

// Takes the oldest injected event; false when there is none.
bool TakeEvent(Event* event);
// Empties the queue and clears the keys and the mouse (platform shutdown).
void Reset();

// Allocates the kept frame for a window of `desc`'s logical size (nothing
// kept yet); false when out of memory.
bool OpenFrame(const WindowDesc& desc);
// Copies a presented frame (rows `pitch` bytes apart) when a frame is open.
void KeepFrame(const void* pixels, int pitch);
bool FrameOpen();
void CloseFrame();

// A zeroed buffer of `length` bytes for PumpAudio (null when out of memory),
// and its release when the device closes.
uint8_t* PumpBuffer(int length);
void FreePumpBuffer();

} // namespace koral::platform::injected
