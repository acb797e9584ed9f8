// The script workload: 1184 objects, each running a 21-instruction main sub
// per frame (ObjectBench.txt), against the same logic in Lua 5.4
// (objects.lua, embedded) and in LuaJIT's interpreter (objects_luajit.lua run
// by `luajit -joff` in a child process, which times its own frames). All must
// reproduce the workload's checksum after 256 frames from its initial state.
// The engine runs it through the translated fast path (the default) and the
// plain interpreter. Counter "ns_per_sub" is the time of one object's sub;
// "ns_per_instr" the same divided by 21.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ground/engine.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/script/objects.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

void RunScriptWorkload(benchmark::State& state, bool fast) {
    ScriptFastPath = fast;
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
        ScriptFastPath = true;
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
    ScriptFastPath = true;
}

void BM_ScriptObjectSub(benchmark::State& state) {
    RunScriptWorkload(state, true);
}
BENCHMARK(BM_ScriptObjectSub)->Unit(benchmark::kMicrosecond);

// The same through the plain interpreter (no translated form).
void BM_ScriptObjectSubPlain(benchmark::State& state) {
    RunScriptWorkload(state, false);
}
BENCHMARK(BM_ScriptObjectSubPlain)->Unit(benchmark::kMicrosecond);

// A loop that turns 1,000 times per sub: the cost of counting jumps back
// against the loop budget, beside the straight-line workload above.
void BM_ScriptLoopSub(benchmark::State& state) {
    const char* text = "subObjectMain\nTempValue0 = 0\nwhile TempValue0 < 1000\n"
                       "TempValue0++\nTempValue1 += TempValue0\nloop\nendsub\n";
    ResetScripts();
    CompileScriptText("Loop.txt", text, static_cast<int32_t>(std::strlen(text)), BENCH_TYPE);
    const ObjectTypeScript& t = ObjectTypeScripts[BENCH_TYPE];
    RunningObject = 0;
    for (auto _ : state) RunScriptSub(t.MainCode, t.MainJump, SubObjectMain);
    state.counters["ns_per_round"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptLoopSub)->Unit(benchmark::kMicrosecond);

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

// ---- LuaJIT's interpreter (luajit -joff) -----------------------------------------

// A luajit -joff child that loads objects_luajit.lua (its path set before
// this text) up to its command-line
// driver, runs the 256 checking frames and prints the checksum, then for
// every line "n" it reads runs n frames and prints their processor time.
constexpr const char* LUAJIT_DRIVER = R"lua(
local text = io.open(path, "rb"):read("*a")
local cut = text:find("local frames = tonumber(arg[1])", 1, true)
local run_frames, new_objects, checksum =
  loadstring(text:sub(1, cut - 1) .. "return run_frames, new_objects, checksum")()
local objs = new_objects()
run_frames(objs, 256)
io.write(string.format("%.0f\n", checksum(objs)))
io.flush()
for line in io.lines() do
  local n = tonumber(line)
  local t0 = os.clock()
  run_frames(objs, n)
  io.write(string.format("%.9f\n", os.clock() - t0))
  io.flush()
end
)lua";

struct LuaJitChild {
    pid_t Pid = -1;
    FILE* In = nullptr;  // to the child
    FILE* Out = nullptr; // from the child
};

bool StartLuaJit(LuaJitChild* child) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return false;
    if (pipe(fromChild) != 0) return false;
    const std::string path = std::string(KORAL_BENCH_DIR) + "/objects_luajit.lua";
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        const std::string driver = "local path = [[" + path + "]]\n" + LUAJIT_DRIVER;
        execlp("luajit", "luajit", "-joff", "-e", driver.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    child->Pid = pid;
    child->In = fdopen(toChild[1], "w");
    child->Out = fdopen(fromChild[0], "r");
    return child->In && child->Out;
}

void StopLuaJit(LuaJitChild* child) {
    if (child->In) fclose(child->In);
    if (child->Out) fclose(child->Out);
    if (child->Pid > 0) waitpid(child->Pid, nullptr, 0);
}

void BM_LuaJitInterpreterObjectSub(benchmark::State& state) {
    LuaJitChild child;
    double check = 0;
    if (!StartLuaJit(&child) || fscanf(child.Out, "%lf", &check) != 1) {
        state.SkipWithError("luajit -joff did not start (is the luajit package installed?)");
        StopLuaJit(&child);
        return;
    }
    state.counters["checksum_ok"] = static_cast<int64_t>(check) == WORKLOAD_CHECK ? 1 : 0;
    if (static_cast<int64_t>(check) != WORKLOAD_CHECK) {
        state.SkipWithError(("checksum " + std::to_string(check)).c_str());
        StopLuaJit(&child);
        return;
    }
    // One frame per iteration, timed by the child itself (the pipe is not timed).
    for (auto _ : state) {
        double seconds = 0;
        fprintf(child.In, "1\n");
        fflush(child.In);
        if (fscanf(child.Out, "%lf", &seconds) != 1) {
            state.SkipWithError("luajit stopped answering");
            break;
        }
        state.SetIterationTime(seconds);
    }
    StopLuaJit(&child);
    const double subs = static_cast<double>(state.iterations()) * OBJECT_COUNT;
    state.counters["ns_per_sub"] =
        benchmark::Counter(subs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_instr"] = benchmark::Counter(
        subs * INSTRUCTIONS_PER_SUB, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LuaJitInterpreterObjectSub)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
