#pragma once
// Keyboard and game-controller input, mapped onto the eight logical buttons.
// ReadInput fills ButtonTable once per frame body from the active device; the
// stage loop and the developer menu copy it into KeyDown/KeyPress. The device
// events open and close controllers. Main thread only.

#include <cstdint>

namespace koral::input {

enum ButtonIndex {
    BUTTON_UP,
    BUTTON_DOWN,
    BUTTON_LEFT,
    BUTTON_RIGHT,
    BUTTON_A,
    BUTTON_B,
    BUTTON_C,
    BUTTON_START
};
constexpr int BUTTON_COUNT = 8;

struct ButtonState {
    bool Pressed;      // went down in this frame
    bool Held;         // is down
    int32_t KeyCode;   // scancode of the mapped key (settings "Keyboard 1")
    int32_t PadButton; // controller button id 0..31 (settings "Controller 1")
};
extern ButtonState ButtonTable[BUTTON_COUNT];

// Default mappings: arrows, A, S, D, Return; d-pad, A, B, X, Start.
extern const int32_t DefaultKeyCodes[BUTTON_COUNT];
extern const int32_t DefaultPadButtons[BUTTON_COUNT];
// Highest controller button id: 0..20 SDL's buttons, 21 never down, 22..31 analog.
constexpr int32_t PAD_BUTTON_LIMIT = 32;

enum InputDevice : int32_t { DEVICE_KEYBOARD = 0, DEVICE_CONTROLLER = 1 };
extern int32_t ActiveDevice;

// Game controllers open at once, in the order they were opened (the ids are
// input.cpp's own). A controller beyond CONTROLLER_COUNT is closed again with
// a log line.
constexpr int CONTROLLER_COUNT = 16;
extern int32_t ControllerCount;

// Frames without mouse motion after which the cursor is hidden.
constexpr int32_t MOUSE_HIDE_FRAMES = 120;
extern int32_t MouseStillFrames;

// The script-visible copies (KeyDown.Up ... KeyPress.Start): KeyDown copies
// Held, KeyPress copies Pressed, in button order. Filled by the stage loop and
// the developer menu; read by the player code and the scripts.
struct KeyFlags {
    bool Up, Down, Left, Right, ButtonA, ButtonB, ButtonC, Start;
};
extern KeyFlags KeyDown;
extern KeyFlags KeyPress;

// Start of every frame body (main loop), also in frame-step mode: updates
// ButtonTable from the active device, picks the device for the next frame,
// hides or shows the mouse cursor.
void ReadInput();

// True when controller button `id` (table of ids 0..31) is down on any open
// controller; false for ids outside 0..31.
bool PadButtonDown(int32_t id);

// Axis value -32768..32767 to -1..1: v / 32767, (v + 1) / 32767 below zero.
float NormaliseAxis(int16_t value);

// Copies ButtonTable into KeyDown/KeyPress (stage loop, developer menu).
void CopyButtonsToKeys();

// Device events (PollEvents): a connected controller is opened by its device
// index and becomes the active device; a disconnected one is closed by its
// instance id, and with none left the keyboard becomes active.
void ConnectController(int32_t deviceIndex);
void DisconnectController(int32_t instanceId);

// Closes every open controller (shutdown) and resets the buttons, the
// device and the mouse counter to their start values (keeps the mappings).
void ResetInput();

} // namespace koral::input
