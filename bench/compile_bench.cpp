// Compile time of a 2,000-line script file: a generated object script with
// aliases, the four object subs, if/else, while and switch blocks, assignment
// operators, indexed variables, strings and calls, compiled from memory.
#include <benchmark/benchmark.h>

#include <string>

#include "subsystems/script/compiler.h"

namespace {

std::string MakeScript(int lines) {
    std::string s;
    int count = 0;
    auto add = [&](const std::string& line) {
        s += line;
        s += '\n';
        ++count;
    };
    for (int i = 0; i < 20; ++i) add("#alias " + std::to_string(i) + ":STATE_" + std::to_string(i));
    add("subObjectStartup");
    add("  LoadSpriteSheet(\"Objects/Items.gif\")");
    for (int i = 0; i < 16; ++i)
        add("  SpriteFrame(-8, -8, 16, 16, " + std::to_string(i * 16) + ", 0)");
    add("endsub");
    add("subObjectDraw");
    add("  DrawSpriteFX(Object.Frame, FX_ROTATE, Object.XPos, Object.YPos)");
    add("endsub");
    add("subObjectMain");
    int block = 0;
    while (count < lines - 2) {
        switch (block++ % 4) {
        case 0:
            add("  if Object.Value0 >= 10 // counter full");
            add("    Object.State = STATE_3");
            add("    Object[+1].Value1 += Object.Value2");
            add("  else");
            add("    Object.Value0++");
            add("    TempValue0 <<= 2");
            add("  endif");
            break;
        case 1:
            add("  TempValue1 = 0");
            add("  while TempValue1 < 8");
            add("    Object[ArrayPos0].XPos += 0x10000");
            add("    TempValue1++");
            add("  loop");
            break;
        case 2:
            add("  switch Object.State");
            add("  case STATE_0:");
            add("    PlaySfx(3, false)");
            add("    break");
            add("  case STATE_2:");
            add("    Sin(TempValue2, Object.Rotation)");
            add("    Object.YPos -= TempValue2");
            add("    break");
            add("  default:");
            add("    CheckEqual(Player.Flailing[1], 3)");
            add("  endswitch");
            break;
        case 3:
            add("  PlayerObjectCollision(C_BOX, -16, -16, 16, 16)");
            add("  Object.Frame = Object.Value3");
            add("  Object.Frame &= 15");
            break;
        }
    }
    add("endsub");
    return s;
}

// Compiles script into a reset store once per iteration (the reset untimed);
// returns the code words it took.
int32_t CompileEachIteration(benchmark::State& state, const std::string& script) {
    int32_t words = 0;
    for (auto _ : state) {
        state.PauseTiming();
        koral::script::ResetScripts();
        state.ResumeTiming();
        koral::script::CompileScriptText("bench", script.data(),
                                         static_cast<int32_t>(script.size()), 2);
        words = koral::script::ScriptCodePosition;
        benchmark::DoNotOptimize(koral::script::ScriptCode[0]);
    }
    return words;
}

void BM_CompileScriptFile2000Lines(benchmark::State& state) {
    static const std::string script = MakeScript(2000);
    state.counters["code_words"] = CompileEachIteration(state, script);
    state.counters["lines_per_s"] = benchmark::Counter(
        2000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompileScriptFile2000Lines)->Unit(benchmark::kMicrosecond);

// Blocks nested depth deep (a case, a line and a default in each switch). The
// switch pre-scan must keep compile time linear: ns_per_line stays flat as the
// depth grows, as it does for the nested-if anchor of the same depth.
std::string NestedBlocks(int depth, bool switches) {
    std::string s = "subObjectMain\n";
    for (int i = 0; i < depth; ++i)
        s += switches ? "switch TempValue0\ncase " + std::to_string(i % 8) + ":\nTempValue1++\n"
                      : "if TempValue0 > " + std::to_string(i) + "\nTempValue1++\n";
    for (int i = 0; i < depth; ++i)
        s += switches ? "default:\nbreak\nendswitch\n" : "else\nendif\n";
    return s + "endsub\n";
}

void CompileNested(benchmark::State& state, bool switches) {
    const int depth = static_cast<int>(state.range(0));
    const std::string script = NestedBlocks(depth, switches);
    const int lines = switches ? depth * 6 + 2 : depth * 4 + 2;
    CompileEachIteration(state, script);
    state.counters["ns_per_line"] =
        benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CompileNestedSwitches(benchmark::State& state) {
    CompileNested(state, true);
}
void BM_CompileNestedIfs(benchmark::State& state) {
    CompileNested(state, false);
}
BENCHMARK(BM_CompileNestedSwitches)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileNestedIfs)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
