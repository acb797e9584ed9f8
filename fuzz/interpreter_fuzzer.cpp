// The interpreter running a fuzzed script: the text is compiled into object
// type 2, an object of that type is placed, and its startup, main,
// player-interaction and draw subs run as a frame would run them; the player
// subs it defines run for player 0. A sub that never ends is cut off by the
// loop budget, lowered here.
#include "fuzz_common.h"

#include "subsystems/audio/audio.h"
#include "subsystems/graphics/surfaces.h"
#include "subsystems/player/player.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/script/objects.h"
#include "subsystems/stage/stage.h"

namespace {

// A lower loop budget than the engine's keeps runaway loops from slowing the search.
constexpr int32_t FUZZ_BUDGET = 5000;
constexpr int32_t OBJECT_SLOT = koral::script::FIRST_ACT_OBJECT;

void RunIfSet(int32_t code, int32_t jump, int32_t sub) {
    using namespace koral::script;
    if (code < 0 || code >= SCRIPT_CODE_SIZE || ScriptCode[code] <= 0) return;
    RunScriptSub(code, jump, sub);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koral;
    using namespace koral::script;
    static bool started = false;
    if (!started) {
        audio::InitAudioOffline(44100);
        ScriptLoopBudget = FUZZ_BUDGET;
        started = true;
    }
    graphics::ReleaseAllSurfaces();
    ResetScripts();
    ScriptRegisters = ScriptRegistersRecord{};
    ClearObjectTable();
    memset(player::PlayerList, 0, sizeof(player::PlayerList));
    stage::Stage = stage::StageValues{};
    CompileScriptText("Fuzz.txt", reinterpret_cast<const char*>(data), static_cast<int32_t>(size),
                      FIRST_SCRIPT_OBJECT_TYPE);

    ResetObjectEntity(OBJECT_SLOT, FIRST_SCRIPT_OBJECT_TYPE, 0, 0x1000000, 0x1000000);
    RunningObject = OBJECT_SLOT;
    CurrentPlayer = 0;
    const ObjectTypeScript& t = ObjectTypeScripts[FIRST_SCRIPT_OBJECT_TYPE];
    RunIfSet(t.StartupCode, t.StartupJump, SubObjectStartup);
    RunningObject = OBJECT_SLOT;
    RunIfSet(t.MainCode, t.MainJump, SubObjectMain);
    RunningObject = OBJECT_SLOT;
    RunIfSet(t.PlayerInteractionCode, t.PlayerInteractionJump, SubObjectPlayerInteraction);
    RunningObject = OBJECT_SLOT;
    RunIfSet(t.DrawCode, t.DrawJump, SubObjectDraw);

    // Subs compiled into a player slot: this text also goes into player 0.
    ResetScripts();
    CompileScriptText("Fuzz.txt", reinterpret_cast<const char*>(data), static_cast<int32_t>(size),
                      0);
    RunningObject = 0;
    const PlayerScript& p = PlayerScripts[0];
    RunIfSet(p.MainCode, p.MainJump, SubPlayerMain);
    for (int32_t s = 0; s < 4; ++s) {
        RunningObject = 0;
        RunIfSet(p.StateCode[s], p.StateJump[s], SubPlayerState);
    }
    fuzz::EndRun();
    return 0;
}
