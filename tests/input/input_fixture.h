#pragma once
// The input tests' fixture: the platform in headless mode, the default key
// and pad mappings, and one frame as the engine runs it.
#include "ground/engine.h"
#include "host/host.h"
#include "platform/headless.h"
#include "subsystems/input/input.h"

#include <gtest/gtest.h>

namespace koral::input {

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UseHeadless(true);
        ASSERT_TRUE(platform::InitPlatform()) << platform::LastError();
        for (int i = 0; i < BUTTON_COUNT; ++i) {
            ButtonTable[i].KeyCode = DefaultKeyCodes[i];
            ButtonTable[i].PadButton = DefaultPadButtons[i];
        }
        ResetInput();
    }
    void TearDown() override {
        ResetInput();
        platform::ClearKeyStates();
        platform::ShutdownPlatform();
    }
    // Attaches a virtual controller and lets the event handling open it.
    static int32_t Plug() {
        int32_t id = platform::AttachVirtualController();
        EXPECT_GE(id, 0) << platform::LastError();
        engine::PollEvents();
        return id;
    }
    static void Unplug(int32_t id) {
        platform::DetachVirtualController(id);
        engine::PollEvents();
    }
    // One frame: events (the platform refreshes the controllers), then ReadInput.
    static void Frame() {
        engine::PollEvents();
        ReadInput();
    }
    static const ButtonState& Up() { return ButtonTable[BUTTON_UP]; }
};

} // namespace koral::input
