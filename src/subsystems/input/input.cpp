// Keyboard and controller input: the eight buttons, the device switch, the
// analog ids and the mouse cursor.
#include "subsystems/input/input.h"

#include "ground/log.h"
#include "platform/platform.h"

namespace koral::input {

ButtonState ButtonTable[BUTTON_COUNT] = {
    {false, false, 82, 11}, {false, false, 81, 12}, {false, false, 80, 13}, {false, false, 79, 14},
    {false, false, 4, 0},   {false, false, 22, 1},  {false, false, 7, 2},   {false, false, 40, 6},
};
const int32_t DefaultKeyCodes[BUTTON_COUNT] = {82, 81, 80, 79, 4, 22, 7, 40};
const int32_t DefaultPadButtons[BUTTON_COUNT] = {11, 12, 13, 14, 0, 1, 2, 6};

int32_t ActiveDevice = DEVICE_KEYBOARD;
// Open game controllers (instance ids) in the order they were opened.
static int32_t Controllers[CONTROLLER_COUNT];
int32_t ControllerCount = 0;
int32_t MouseStillFrames = 0;
// The mouse position at the last motion.
static int32_t LastMouseX = 0, LastMouseY = 0;
KeyFlags KeyDown;
KeyFlags KeyPress;

// The analog thresholds, in single precision.
static constexpr float AXIS_THRESHOLD = 0.3f;

float NormaliseAxis(int16_t value) {
    if (value >= 0) return static_cast<float>(value) / 32767.0f;
    return static_cast<float>(value + 1) / 32767.0f;
}

// The analog rule of one id on one controller.
static bool AnalogDown(int32_t pad, int32_t id) {
    auto axis = [pad](int a) { return NormaliseAxis(platform::ControllerAxisValue(pad, a)); };
    switch (id) {
    case 11:
    case 24:
        return axis(platform::AXIS_LEFT_Y) < -AXIS_THRESHOLD;
    case 12:
    case 25:
        return axis(platform::AXIS_LEFT_Y) > AXIS_THRESHOLD;
    case 13:
    case 27:
        return axis(platform::AXIS_LEFT_X) < -AXIS_THRESHOLD;
    case 14:
    case 26:
        return axis(platform::AXIS_LEFT_X) > AXIS_THRESHOLD;
    case 22:
        return axis(platform::AXIS_TRIGGER_LEFT) > AXIS_THRESHOLD;
    case 23:
        return axis(platform::AXIS_TRIGGER_RIGHT) > AXIS_THRESHOLD;
    case 28:
        return axis(platform::AXIS_RIGHT_Y) < -AXIS_THRESHOLD;
    case 29:
        return axis(platform::AXIS_RIGHT_Y) > AXIS_THRESHOLD;
    case 30:
        return axis(platform::AXIS_RIGHT_X) > AXIS_THRESHOLD;
    case 31:
        return axis(platform::AXIS_RIGHT_X) < -AXIS_THRESHOLD;
    default:
        return false;
    }
}

bool PadButtonDown(int32_t id) {
    if (id < 0 || id >= PAD_BUTTON_LIMIT) return false;
    for (int i = 0; i < ControllerCount; ++i) {
        int32_t pad = Controllers[i];
        if (id < platform::CONTROLLER_BUTTON_COUNT && platform::ControllerButton(pad, id))
            return true;
        if (AnalogDown(pad, id)) return true;
    }
    return false;
}

void ReadInput() {
    // The keyboard state, indexed by scancode, and the presses since the
    // last frame: a key tapped between two frames is down for this one.
    const uint8_t* keys = platform::KeyboardState();
    const uint8_t* taps = platform::KeyPresses();
    auto keyPressed = [taps](int32_t code) {
        return code >= 0 && code < platform::SCANCODE_COUNT && taps[code] != 0;
    };
    auto keyDown = [keys, &keyPressed](int32_t code) {
        return (code >= 0 && code < platform::SCANCODE_COUNT && keys[code] != 0) ||
               keyPressed(code);
    };

    // The eight buttons from the device active when the frame began.
    for (ButtonState& b : ButtonTable) {
        const bool keyboard = ActiveDevice == DEVICE_KEYBOARD;
        bool down = keyboard ? keyDown(b.KeyCode) : PadButtonDown(b.PadButton);
        // A new press since the last frame: a release and a press in between
        // make a held button pressed again.
        bool pressedAgain =
            keyboard ? keyPressed(b.KeyCode) : platform::PadButtonPressed(b.PadButton);
        down = down || pressedAgain;
        if (down) {
            b.Pressed = !b.Held || pressedAgain;
            b.Held = true;
        } else if (b.Held) {
            b.Pressed = false;
            b.Held = false;
        }
    }

    // The device for the next frame: a mapped key, then any controller
    // button 0..20 (the controller wins when both are touched).
    for (const ButtonState& b : ButtonTable)
        if (keyDown(b.KeyCode)) ActiveDevice = DEVICE_KEYBOARD;
    for (int32_t id = 0; id < platform::CONTROLLER_BUTTON_COUNT; ++id)
        if (PadButtonDown(id) || platform::PadButtonPressed(id)) {
            ActiveDevice = DEVICE_CONTROLLER;
            break;
        }
    platform::ClearPresses(); // each press counts in one frame only

    // The mouse cursor hides after a while without motion.
    int x = 0, y = 0;
    platform::GetMousePosition(&x, &y);
    if (x == LastMouseX && y == LastMouseY) {
        // The count stops at the hiding point: nothing changes after it.
        if (MouseStillFrames < MOUSE_HIDE_FRAMES && ++MouseStillFrames == MOUSE_HIDE_FRAMES)
            platform::ShowCursor(false);
    } else {
        if (MouseStillFrames >= MOUSE_HIDE_FRAMES) platform::ShowCursor(true);
        MouseStillFrames = 0;
    }
    LastMouseX = x;
    LastMouseY = y;
}

void CopyButtonsToKeys() {
    bool* down[BUTTON_COUNT] = {&KeyDown.Up,      &KeyDown.Down,    &KeyDown.Left,
                                &KeyDown.Right,   &KeyDown.ButtonA, &KeyDown.ButtonB,
                                &KeyDown.ButtonC, &KeyDown.Start};
    bool* press[BUTTON_COUNT] = {&KeyPress.Up,      &KeyPress.Down,    &KeyPress.Left,
                                 &KeyPress.Right,   &KeyPress.ButtonA, &KeyPress.ButtonB,
                                 &KeyPress.ButtonC, &KeyPress.Start};
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        *down[i] = ButtonTable[i].Held;
        *press[i] = ButtonTable[i].Pressed;
    }
}

void ConnectController(int32_t deviceIndex) {
    int32_t pad = platform::OpenController(deviceIndex);
    if (pad < 0) return; // a controller that fails to open is ignored
    for (int i = 0; i < ControllerCount; ++i)
        if (Controllers[i] == pad) { // already open (SDL reference-counts it)
            platform::CloseController(pad);
            ActiveDevice = DEVICE_CONTROLLER;
            return;
        }
    if (ControllerCount >= CONTROLLER_COUNT) {
        engine::WriteLog("more than %d controllers; the new one is ignored", CONTROLLER_COUNT);
        platform::CloseController(pad);
        return;
    }
    Controllers[ControllerCount++] = pad;
    ActiveDevice = DEVICE_CONTROLLER;
}

void DisconnectController(int32_t instanceId) {
    for (int i = 0; i < ControllerCount; ++i) {
        if (Controllers[i] != instanceId) continue;
        platform::CloseController(instanceId);
        for (int j = i + 1; j < ControllerCount; ++j) Controllers[j - 1] = Controllers[j];
        --ControllerCount;
        break;
    }
    if (ControllerCount == 0) ActiveDevice = DEVICE_KEYBOARD;
}

void ResetInput() {
    for (int i = 0; i < ControllerCount; ++i) platform::CloseController(Controllers[i]);
    ControllerCount = 0;
    ActiveDevice = DEVICE_KEYBOARD;
    for (ButtonState& b : ButtonTable) b.Pressed = b.Held = false;
    platform::ClearPresses();
    KeyDown = KeyFlags{};
    KeyPress = KeyFlags{};
    MouseStillFrames = 0;
    LastMouseX = LastMouseY = 0;
}

} // namespace koral::input
