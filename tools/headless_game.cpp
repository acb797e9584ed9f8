// The headless engine shared by koral-tool run and koral-tool bench.
#include "headless_game.h"
#include "commands.h"

#include "data/reader.h"

#include "ground/engine.h"
#include "host/host.h"
#include "platform/headless.h"
#include "subsystems/audio/audio.h"
#include "subsystems/graphics/animation.h"
#include "subsystems/input/input.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace koral::tool {

namespace fs = std::filesystem;

namespace {
constexpr long FrameRate = 60; // the runner's frames per second of clock and audio
} // namespace

bool ParseNumber(const char* text, long low, long high, long* out) {
    if (!text || !*text) return false;
    // strtol sets errno on overflow but does not clear it on success, so an old value would reject
    // a good number.
    errno = 0;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    // A nonzero *end means trailing text or no digits at all, so "12x" and "abc" both fail. 'out'
    // is written only on success.
    if (errno || *end || v < low || v > high) return false;
    *out = v;
    return true;
}

int EnterGameFolder(const char* command, const char* dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return Fail(command, (std::string("no game folder ") + dir).c_str());
    // The working directory belongs to the whole process, so relative paths used afterwards
    // resolve inside the game folder.
    fs::current_path(dir, ec);
    if (ec) return Fail(command, (std::string("cannot enter ") + dir).c_str());
    return 0;
}

int StartHeadlessEngine(const char* command, const HeadlessStart& start) {
    // The headless platform and the zero clock are set before StartEngine, so start-up already
    // runs on them.
    platform::UseHeadless(true);
    platform::SetTicks(0);
    engine::StartEngine();
    if (!engine::Engine.Running) {
        engine::ShutdownEngine(start.Save);
        return Fail(command, (std::string("start-up failed: ") + engine::StartupError()).c_str());
    }

    // A chosen player: its animation file and script names, as the player select loads them.
    if (start.Player >= 0)
        graphics::LoadPlayerAssets(stage::GameConfig, static_cast<int32_t>(start.Player));

    // A chosen stage starts from the stage loop's load state.
    if (start.List >= 0) {
        if (start.Pos >= stage::StageLists[start.List].Count) {
            engine::ShutdownEngine(start.Save);
            return Fail(command, ("stage list " + std::to_string(start.List) + " has " +
                                  std::to_string(stage::StageLists[start.List].Count) + " stages")
                                     .c_str());
        }
        stage::Stage.ActiveList = static_cast<int32_t>(start.List);
        stage::Stage.ListPos = static_cast<int32_t>(start.Pos);
        stage::StageState = stage::StageLoad;
        engine::Engine.Mode = engine::RunStage;
    }
    return 0;
}

void BeginHeadlessFrame(long n, unsigned mask) {
    // Keys are released first, so a button missing from this frame's mask does not stay held from
    // the last one.
    platform::ClearKeyStates();
    for (int b = 0; b < input::BUTTON_COUNT; ++b)
        if (mask & (1u << b)) platform::SetKeyState(input::ButtonTable[b].KeyCode, true);
    // Computed from n rather than by adding 16 each time, so rounding does not build up: frames 1,
    // 2, 3 give 16, 33, 50 ms.
    platform::SetTicks(static_cast<uint32_t>(n * 1000 / FrameRate));
    engine::Engine.Running = engine::PollEvents();
}

void PumpHeadlessAudio(long n) {
    const long frequency = audio::ObtainedFormat.Frequency;
    const long frameBytes = 2L * audio::ObtainedFormat.Channels;
    // The difference of two rounded-down totals carries the remainder: at 22050 Hz frames
    // alternate between 367 and 368 samples, and 60 frames add up to exactly 22050.
    const long samples = n * frequency / FrameRate - (n - 1) * frequency / FrameRate;
    platform::PumpAudio(static_cast<int>(samples * frameBytes));
}

} // namespace koral::tool
