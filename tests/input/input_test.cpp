// The eight buttons from the keyboard and from game controllers. Controllers
// are the platform's virtual ones, so hot-plugging and the axis values go
// through the same events and calls as a real pad's.
#include "ground/engine.h"
#include "host/host.h"
#include "input/input_fixture.h"
#include "platform/headless.h"
#include "subsystems/input/input.h"

#include <gtest/gtest.h>

namespace koral::input {
namespace {

TEST_F(Input, KeyHeldThreeFramesPressedOnlyInTheFirst) {
    platform::SetKeyState(82, true); // Up arrow
    bool pressed[3], held[3];
    for (int f = 0; f < 3; ++f) {
        Frame();
        pressed[f] = Up().Pressed;
        held[f] = Up().Held;
    }
    EXPECT_TRUE(pressed[0]);
    EXPECT_FALSE(pressed[1]);
    EXPECT_FALSE(pressed[2]);
    EXPECT_TRUE(held[0] && held[1] && held[2]);
    platform::SetKeyState(82, false);
    Frame();
    EXPECT_FALSE(Up().Pressed);
    EXPECT_FALSE(Up().Held);

    CopyButtonsToKeys();
    EXPECT_FALSE(KeyDown.Up);
    platform::SetKeyState(4, true); // A
    Frame();
    CopyButtonsToKeys();
    EXPECT_TRUE(KeyDown.ButtonA);
    EXPECT_TRUE(KeyPress.ButtonA);
    EXPECT_FALSE(KeyPress.Up);
}

TEST_F(Input, AxisNormalisation) {
    EXPECT_EQ(NormaliseAxis(-32768), -1.0f);
    EXPECT_EQ(NormaliseAxis(32767), 1.0f);
    EXPECT_EQ(NormaliseAxis(0), 0.0f);
    EXPECT_EQ(NormaliseAxis(-1), 0.0f);
}

TEST_F(Input, AnalogIdsThroughSdl) {
    int32_t pad = Plug();
    EXPECT_EQ(ActiveDevice, DEVICE_CONTROLLER);
    ASSERT_EQ(ControllerCount, 1);
    struct Case {
        const char* Name;
        int Axis;
        int16_t Value;
        int32_t DownIds[3];
    } cases[] = {
        {"left stick up", platform::AXIS_LEFT_Y, -16000, {11, 24, -1}},
        {"left stick down", platform::AXIS_LEFT_Y, 16000, {12, 25, -1}},
        {"left stick left", platform::AXIS_LEFT_X, -16000, {13, 27, -1}},
        {"left stick right", platform::AXIS_LEFT_X, 16000, {14, 26, -1}},
        {"right stick up", platform::AXIS_RIGHT_Y, -16000, {28, -1, -1}},
        {"right stick down", platform::AXIS_RIGHT_Y, 16000, {29, -1, -1}},
        {"right stick right", platform::AXIS_RIGHT_X, 16000, {30, -1, -1}},
        {"right stick left", platform::AXIS_RIGHT_X, -16000, {31, -1, -1}},
        {"left trigger", platform::AXIS_TRIGGER_LEFT, 20000, {22, -1, -1}},
        {"right trigger", platform::AXIS_TRIGGER_RIGHT, 20000, {23, -1, -1}},
        {"stick within the dead zone", platform::AXIS_LEFT_X, 9000, {-1, -1, -1}},
        {"stick just past 0.3", platform::AXIS_LEFT_X, 9831, {14, 26, -1}},
    };
    for (const Case& c : cases) {
        platform::SetVirtualAxis(pad, c.Axis, c.Value);
        engine::PollEvents();
        for (int32_t id = 0; id < PAD_BUTTON_LIMIT; ++id) {
            bool expected = id == c.DownIds[0] || id == c.DownIds[1] || id == c.DownIds[2];
            EXPECT_EQ(PadButtonDown(id), expected) << c.Name << " id " << id;
        }
        platform::SetVirtualAxis(pad, c.Axis, 0);
    }
    EXPECT_FALSE(PadButtonDown(-1));
    EXPECT_FALSE(PadButtonDown(32));
}

TEST_F(Input, StickHoldsUpLikeTheDpad) {
    int32_t pad = Plug();
    platform::SetVirtualButton(pad, 11, true);
    Frame();
    EXPECT_TRUE(Up().Held);
    platform::SetVirtualButton(pad, 11, false);
    platform::SetVirtualAxis(pad, platform::AXIS_LEFT_Y, -20000);
    Frame();
    EXPECT_TRUE(Up().Held);
    EXPECT_FALSE(Up().Pressed);
    platform::SetVirtualAxis(pad, platform::AXIS_LEFT_Y, 0);
    Frame();
    EXPECT_FALSE(Up().Held);
}

TEST_F(Input, DeviceSwitchTakesEffectNextFrameAndControllerWins) {
    int32_t pad = Plug();
    ASSERT_EQ(ActiveDevice, DEVICE_CONTROLLER);
    // A mapped key while the controller is active: this frame still follows the controller.
    platform::SetKeyState(82, true);
    Frame();
    EXPECT_FALSE(Up().Held);
    EXPECT_EQ(ActiveDevice, DEVICE_KEYBOARD);
    Frame();
    EXPECT_TRUE(Up().Held);

    // Key and controller button in the same frame: the controller stays active.
    platform::SetVirtualButton(pad, 0, true);
    Frame();
    EXPECT_EQ(ActiveDevice, DEVICE_CONTROLLER);
    EXPECT_TRUE(Up().Held); // the frame began on the keyboard
    Frame();
    EXPECT_FALSE(Up().Held);
    EXPECT_TRUE(ButtonTable[BUTTON_A].Held);
    platform::SetVirtualButton(pad, 0, false);
    platform::SetKeyState(82, false);

    // Triggers and the right stick never switch to the controller.
    platform::SetKeyState(4, true);
    Frame();
    platform::SetKeyState(4, false);
    ASSERT_EQ(ActiveDevice, DEVICE_KEYBOARD);
    platform::SetVirtualAxis(pad, platform::AXIS_TRIGGER_LEFT, 32767);
    platform::SetVirtualAxis(pad, platform::AXIS_RIGHT_X, 32767);
    Frame();
    EXPECT_EQ(ActiveDevice, DEVICE_KEYBOARD);
    // The left stick counts (ids 11 to 14 are buttons 0..20).
    platform::SetVirtualAxis(pad, platform::AXIS_LEFT_X, 32767);
    Frame();
    EXPECT_EQ(ActiveDevice, DEVICE_CONTROLLER);
}

TEST_F(Input, HotPlugKeepsControllerUntilTheLastLeaves) {
    int32_t first = Plug();
    int32_t second = Plug();
    ASSERT_EQ(ControllerCount, 2);
    platform::SetVirtualButton(second, 11, true);
    Frame();
    EXPECT_TRUE(Up().Held);
    Unplug(first);
    EXPECT_EQ(ControllerCount, 1);
    EXPECT_EQ(ActiveDevice, DEVICE_CONTROLLER);
    // The last one leaves while its button is held: back to the keyboard.
    Unplug(second);
    EXPECT_EQ(ControllerCount, 0);
    EXPECT_EQ(ActiveDevice, DEVICE_KEYBOARD);
    Frame();
    EXPECT_FALSE(Up().Held);
    // An unknown instance id changes nothing.
    DisconnectController(12345);
    EXPECT_EQ(ControllerCount, 0);
    // A device that cannot be opened is ignored.
    ConnectController(99);
    EXPECT_EQ(ControllerCount, 0);
    EXPECT_EQ(ActiveDevice, DEVICE_KEYBOARD);
}

TEST_F(Input, CursorHidesAfter120StillFramesAndReturnsOnMotion) {
    platform::ShowCursor(true);
    platform::SetMousePosition(10, 10);
    ReadInput(); // the first position counts as motion
    for (int f = 0; f < MOUSE_HIDE_FRAMES - 1; ++f) ReadInput();
    EXPECT_TRUE(platform::CursorVisible());
    ReadInput();
    EXPECT_FALSE(platform::CursorVisible());
    for (int f = 0; f < 500; ++f) ReadInput();
    EXPECT_FALSE(platform::CursorVisible());
    platform::SetMousePosition(11, 10);
    ReadInput();
    EXPECT_TRUE(platform::CursorVisible());
    EXPECT_EQ(MouseStillFrames, 0);
}

} // namespace
} // namespace koral::input
