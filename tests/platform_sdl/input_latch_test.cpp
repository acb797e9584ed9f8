// The press latch on the SDL platform: a key or controller button pressed and
// released between two frames, as SDL's own event queue reports it, still
// counts as held for one frame.
#include "ground/engine.h"
#include "host/host.h"
#include "input/input_fixture.h"
#include "platform/headless.h"
#include "subsystems/input/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace koral::input {
namespace {

// What SDL's queue reports for a real key or controller button (the
// keyboard state itself is the injected one, as in every headless run).
void PushKey(bool down, int scancode, bool repeat = false) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.repeat = repeat ? 1 : 0;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}
void PushPadButton(bool down, int32_t pad, int button) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = pad;
    e.cbutton.button = static_cast<Uint8>(button);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

TEST_F(Input, ATapBetweenTwoFramesIsHeldForOneFrame) {
    const ButtonState& down = ButtonTable[BUTTON_DOWN];
    // Eight quick taps of Down, each pressed and released between two frames.
    int presses = 0;
    for (int tap = 0; tap < 8; ++tap) {
        PushKey(true, 81);
        PushKey(false, 81);
        Frame();
        presses += down.Pressed;
        EXPECT_TRUE(down.Held) << tap;
        Frame(); // the frame after: released
        EXPECT_FALSE(down.Held || down.Pressed) << tap;
    }
    EXPECT_EQ(presses, 8);

    // Held, then released and pressed again between two frames: a new press.
    platform::SetKeyState(81, true);
    Frame();
    EXPECT_TRUE(down.Pressed);
    PushKey(false, 81);
    PushKey(true, 81);
    Frame();
    EXPECT_TRUE(down.Pressed && down.Held);
    // Key repeats of a held key change nothing: pressed only in its first frame.
    PushKey(true, 81, true);
    Frame();
    EXPECT_FALSE(down.Pressed);
    EXPECT_TRUE(down.Held);
    platform::SetKeyState(81, false);
    Frame();
    EXPECT_FALSE(down.Held);
}

TEST_F(Input, AControllerButtonTappedBetweenFramesCountsToo) {
    const int32_t pad = Plug();
    const ButtonState& a = ButtonTable[BUTTON_A]; // controller button 0
    PushPadButton(true, pad, 0);
    PushPadButton(false, pad, 0);
    Frame();
    EXPECT_EQ(ActiveDevice, DEVICE_CONTROLLER);
    EXPECT_TRUE(a.Pressed && a.Held);
    Frame();
    EXPECT_FALSE(a.Pressed || a.Held);
    Unplug(pad);
}

} // namespace
} // namespace koral::input
