#pragma once
// A scratch working directory for the engine tests (settings.ini, log.txt,
// Data/ and Data.bin live in the working directory), the headless platform,
// and a small game configuration writer.

#include "common/game_folder.h"
#include "ground/engine.h"
#include "ground/log.h"
#include "ground/text.h"
#include "host/host.h"
#include "host/settings.h"
#include "platform/headless.h"
#include "subsystems/input/input.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace koral::engine::testing {

using koral::testing::ReadFile;
using koral::testing::WriteFile;

// GameConfig.bin with a title and the four stage lists' entry counts (in file
// order); every other section empty.
inline std::string GameConfigBytes(const std::string& title, const int counts[4]) {
    auto text = [](std::string* out, const std::string& s) {
        out->push_back(static_cast<char>(s.size()));
        *out += s;
    };
    std::string b;
    text(&b, title);
    text(&b, "");
    text(&b, "A test game");
    b.push_back(0); // global scripts
    b.push_back(0); // global variables
    b.push_back(0); // sound effects
    b.push_back(0); // players
    for (int list = 0; list < 4; ++list) {
        b.push_back(static_cast<char>(counts[list]));
        for (int i = 0; i < counts[list]; ++i) {
            text(&b, "Folder" + std::to_string(list));
            text(&b, "1");
            text(&b, "STAGE " + std::to_string(i));
            b.push_back(0);
        }
    }
    return b;
}

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        Folder.Enter();
        SetLogFilePath("log.txt");
        EngineDebugMode = false;
        platform::UseHeadless(true);
        SetDefaultSettings();
        Engine.FramesPerPass = 1;
        Engine.StepMode = Engine.StepRequested = false;
        Engine.Mode = DeveloperMenu;
        Engine.Running = true;
        ScreenMidX = ScreenWidth / 2;
    }
    void TearDown() override {
        input::ResetInput();
        platform::ShutdownPlatform();
        platform::SetTicks(0);
        platform::ClearKeyStates();
        EngineDebugMode = false;
        SetDefaultSettings();
    }
    // Turns the message log on (into log.txt of the scratch folder).
    static void CaptureLog() { EngineDebugMode = true; }
    static bool LogHas(const std::string& text) {
        return ReadFile("log.txt").find(text) != std::string::npos;
    }

    koral::testing::GameFolder Folder{"engine"};
};

} // namespace koral::engine::testing
