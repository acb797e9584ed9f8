// Deeply nested blocks: the compiler's output for nested switch and if files
// is fixed word for word (the hashes below were taken from the compiler
// before switch pre-scans learnt to remember nested switches), however the
// pre-scan gets there.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "subsystems/script/compiler.h"
#include "subsystems/stage/game_config.h"

using namespace koral::script;

namespace {

// FNV-1a over the used code and jump words, the store positions and the
// entry points of object type 2.
uint64_t CompiledHash() {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](int32_t word) {
        for (int b = 0; b < 4; ++b) {
            h ^= (static_cast<uint32_t>(word) >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    mix(ScriptCodePosition);
    mix(JumpTargetPosition);
    for (int32_t i = 0; i < ScriptCodePosition; ++i) mix(ScriptCode[i]);
    for (int32_t i = 0; i < JumpTargetPosition; ++i) mix(JumpTargets[i]);
    const ObjectTypeScript& t = ObjectTypeScripts[2];
    for (int32_t w : {t.MainCode, t.MainJump, t.DrawCode, t.DrawJump, t.StartupCode, t.StartupJump})
        mix(w);
    return h;
}

uint64_t CompileAndHash(const std::string& text) {
    koral::stage::GlobalValues.Count = 0;
    ResetScripts();
    CompileScriptText("nested", text.data(), static_cast<int32_t>(text.size()), 2);
    return CompiledHash();
}

// depth nested switches on TempValue0, each with cases depth-1 and 3 and a
// default; every third level also opens an if.
std::string NestedSwitches(int depth, bool closeAll) {
    std::string s = "subObjectMain\n";
    for (int i = 0; i < depth; ++i) {
        s += "switch TempValue0\ncase " + std::to_string(i % 5) +
             ":\nTempValue1 += " + std::to_string(i) + "\ncase 3:\n";
        if (i % 3 == 0) s += "if TempValue2 == " + std::to_string(i) + "\n";
        if (i == 2) s += "case " + std::string(300, '1') + ":\n"; // overlong: ignored
    }
    for (int i = depth - 1; i >= 0; --i) {
        if (i % 3 == 0) s += "endif\n";
        s += "default:\nTempValue3++\nbreak\n";
        if (closeAll || i > depth / 2) s += "endswitch\n";
    }
    return s + "endsub\n";
}

std::string NestedIfs(int depth) {
    std::string s = "subObjectMain\n";
    for (int i = 0; i < depth; ++i) s += "if TempValue0 > " + std::to_string(i) + "\n";
    for (int i = 0; i < depth; ++i) s += "TempValue1++\nelse\nendif\n";
    return s + "endsub\n";
}

// Switches side by side and nested, an alias defined between subs inside the
// span a pre-scan reads (a sub ending inside an open switch), and overlong
// lines and case values outside a switch's own level.
const char* const Mixed = "#alias 7:SEVEN\n"
                          "subObjectMain\n"
                          "switch TempValue0\n"
                          "case 1:\n"
                          "switch TempValue1\n"
                          "case SEVEN:\n"
                          "case 9:\n"
                          "TempValue2 = 1\n"
                          "endswitch\n"
                          "case 4:\n"
                          "switch TempValue1\n"
                          "case -2:\n"
                          "endswitch\n"
                          "break\n"
                          "endswitch\n"
                          "switch TempValue3\n"
                          "case 2:\n"
                          "endsub\n"
                          "#alias 11:SEVEN\n"
                          "subObjectDraw\n"
                          "switch TempValue1\n"
                          "case SEVEN:\n"
                          "switch TempValue2\n"
                          "case SEVEN:\n"
                          "endswitch\n"
                          "endswitch\n"
                          "endswitch\n"
                          "endsub\n";

struct NestingCase {
    const char* Name;
    std::string Text;
    uint64_t Hash;
};

TEST(CompilerNesting, OutputIsUnchanged) {
    const NestingCase cases[] = {
        {"switches 40 deep", NestedSwitches(40, true), 0x2c1df4a39df9e56dull},
        {"switches 40 deep, half left open", NestedSwitches(40, false), 0xad3aaa8aa430014cull},
        {"switches 700 deep", NestedSwitches(700, true), 0x57b036019a9dacc6ull},
        {"switches past the block limit: the sub is dropped", NestedSwitches(1100, true),
         0x3507ab1586e2d4a0ull},
        {"ifs 1000 deep", NestedIfs(1000), 0x955e11a3802dac01ull},
        {"mixed", Mixed, 0x600654658e19de06ull},
    };
    for (const NestingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CompileAndHash(c.Text), c.Hash);
    }
}

} // namespace
