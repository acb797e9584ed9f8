// The script workload: 1184 objects, each running a 21-instruction main sub
// per frame (ObjectBench.txt), against the same logic in Lua 5.4
// (objects.lua, embedded). Both must reproduce the workload's checksum after
// 256 frames from its initial state. Counter "ns_per_sub" is the time of one
// object's sub; "ns_per_instr" the same divided by 21.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "ground/engine.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/script/objects.h"

#if defined(KORAL_HAVE_LUA)
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

using namespace koral::script;

constexpr int64_t WORKLOAD_CHECK = 743512206763; // after 256 frames
constexpr int32_t CHECK_FRAMES = 256;
constexpr int32_t INSTRUCTIONS_PER_SUB = 21;
constexpr int32_t BENCH_TYPE = 2;

std::string ReadBenchFile(const char* name) {
    std::ifstream in(std::string(KORAL_BENCH_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- The engine's interpreter ------------------------------------------------

bool CompileWorkload() {
    const std::string text = ReadBenchFile("ObjectBench.txt");
    if (text.empty()) return false;
    ResetScripts();
    CompileScriptText("ObjectBench.txt", text.data(), static_cast<int32_t>(text.size()),
                      BENCH_TYPE);
    const ObjectTypeScript& t = ObjectTypeScripts[BENCH_TYPE];
    return t.MainCode >= 0 && t.MainCode < SCRIPT_CODE_SIZE && ScriptCode[t.MainCode] > 0;
}

void InitialState() {
    ClearObjectTable();
    for (int32_t i = 0; i < OBJECT_COUNT; ++i) {
        ObjectEntity& e = ObjectEntityList[i];
        e = ObjectEntity{};
        e.Type = BENCH_TYPE;
        e.XPos = i * 16 * 65536;
        e.YPos = (i % 240) * 65536;
        e.State = static_cast<uint8_t>(i % 4);
        e.Value0 = i % 32;
        e.Value1 = 0x10000 + (i % 7) * 0x1000;
        e.Value2 = 0x8000 + (i % 5) * 0x800;
    }
}

void RunFrame() {
    const ObjectTypeScript& t = ObjectTypeScripts[BENCH_TYPE];
    for (RunningObject = 0; RunningObject < OBJECT_COUNT; ++RunningObject)
        RunScriptSub(t.MainCode, t.MainJump, SubObjectMain);
}

int64_t Checksum() {
    int64_t sum = 0;
    for (const ObjectEntity& e : ObjectEntityList) {
        sum += static_cast<int64_t>(e.XPos) + e.YPos + e.State + e.Frame + e.Direction + e.Value0 +
               e.Value3 + e.Value4 + e.Value5 + e.Value6;
    }
    return sum;
}

void BM_ScriptObjectSub(benchmark::State& state) {
    koral::engine::BuildTrigTables();
    if (!CompileWorkload()) {
        state.SkipWithError("ObjectBench.txt did not compile");
        return;
    }
    InitialState();
    for (int32_t f = 0; f < CHECK_FRAMES; ++f) RunFrame();
    const int64_t check = Checksum();
    state.counters["checksum_ok"] = check == WORKLOAD_CHECK ? 1 : 0;
    if (check != WORKLOAD_CHECK) {
        state.SkipWithError(("checksum " + std::to_string(check)).c_str());
        return;
    }
    for (auto _ : state) {
        RunFrame();
        benchmark::ClobberMemory();
    }
    const double subs = static_cast<double>(state.iterations()) * OBJECT_COUNT;
    state.counters["ns_per_sub"] =
        benchmark::Counter(subs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_instr"] = benchmark::Counter(
        subs * INSTRUCTIONS_PER_SUB, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptObjectSub)->Unit(benchmark::kMicrosecond);

// ---- Lua 5.4 ---------------------------------------------------------------------

#if defined(KORAL_HAVE_LUA)

// objects.lua up to its command-line driver, returning its own functions.
bool LoadLuaWorkload(lua_State* L) {
    std::string text = ReadBenchFile("objects.lua");
    const size_t driver = text.find("local frames = tonumber(arg[1])");
    if (driver == std::string::npos) return false;
    text.resize(driver);
    text += "return run_frames, new_objects, checksum\n";
    if (luaL_loadbuffer(L, text.data(), text.size(), "objects.lua") != LUA_OK) return false;
    if (lua_pcall(L, 0, 3, 0) != LUA_OK) return false;
    // Stack: run_frames, new_objects, checksum.
    return lua_isfunction(L, -3) && lua_isfunction(L, -2) && lua_isfunction(L, -1);
}

void BM_LuaObjectSub(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (!LoadLuaWorkload(L)) {
        state.SkipWithError("objects.lua did not load");
        lua_close(L);
        return;
    }
    const int runFrames = lua_absindex(L, -3), newObjects = lua_absindex(L, -2),
              checksum = lua_absindex(L, -1);
    lua_pushvalue(L, newObjects);
    lua_call(L, 0, 1);
    const int objects = lua_gettop(L);

    lua_pushvalue(L, runFrames);
    lua_pushvalue(L, objects);
    lua_pushinteger(L, CHECK_FRAMES);
    lua_call(L, 2, 0);
    lua_pushvalue(L, checksum);
    lua_pushvalue(L, objects);
    lua_call(L, 1, 1);
    const int64_t check = lua_tointeger(L, -1);
    lua_pop(L, 1);
    state.counters["checksum_ok"] = check == WORKLOAD_CHECK ? 1 : 0;
    if (check != WORKLOAD_CHECK) {
        state.SkipWithError(("checksum " + std::to_string(check)).c_str());
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(L, runFrames);
        lua_pushvalue(L, objects);
        lua_pushinteger(L, 1);
        lua_call(L, 2, 0);
    }
    const double subs = static_cast<double>(state.iterations()) * OBJECT_COUNT;
    state.counters["ns_per_sub"] =
        benchmark::Counter(subs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_instr"] = benchmark::Counter(
        subs * INSTRUCTIONS_PER_SUB, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    lua_close(L);
}
BENCHMARK(BM_LuaObjectSub)->Unit(benchmark::kMicrosecond);

#endif

} // namespace
