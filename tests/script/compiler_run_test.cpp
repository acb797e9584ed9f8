// Compiled scripts run through the interpreter: the compiler's block records
// and the interpreter's control flow agree.
#include <string>

#include <gtest/gtest.h>

#include "ground/engine.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/script/objects.h"
#include "subsystems/stage/game_config.h"

using namespace koral::script;

namespace {

// Compiles body as the main sub of type 2, runs it once for entity 40 with
// Value0 = input, and returns TempValue0.
int32_t RunMain(const std::string& body, int32_t input) {
    koral::stage::GlobalValues.Count = 0;
    ResetScripts();
    ClearObjectTable();
    std::string text = "#alias 2:TWO\nsubObjectDraw\nTempValue0 = 99\nendsub\nsubObjectMain\n" +
                       body + "\nendsub\n";
    CompileScriptText("run", text.data(), static_cast<int32_t>(text.size()), 2);
    ObjectEntityList[40].Type = 2;
    ObjectEntityList[40].Value0 = input;
    ScriptRegisters.TempValue[0] = 0;
    ScriptRegisters.TempValue[1] = 0;
    RunningObject = 40;
    CurrentPlayer = 0;
    const ObjectTypeScript& type = ObjectTypeScripts[2];
    EXPECT_GT(ScriptCode[type.MainCode], 0);
    RunScriptSub(type.MainCode, type.MainJump, SubObjectMain);
    return ScriptRegisters.TempValue[0];
}

TEST(CompiledScripts, BlocksRunAsWritten) {
    const char* ifElse = "if Object.Value0 >= 10\n"
                         "  TempValue0 = 1\n"
                         "  if Object.Value0 == 12\n"
                         "    TempValue0 += 10\n"
                         "  endif\n"
                         "else\n"
                         "  TempValue0 = 2\n"
                         "endif";
    EXPECT_EQ(RunMain(ifElse, 10), 1);
    EXPECT_EQ(RunMain(ifElse, 12), 11);
    EXPECT_EQ(RunMain(ifElse, 3), 2);

    const char* loop = "TempValue1 = 0\n"
                       "while TempValue1 < Object.Value0\n"
                       "  TempValue0 += 3\n"
                       "  TempValue1++\n"
                       "loop";
    EXPECT_EQ(RunMain(loop, 4), 12);
    EXPECT_EQ(RunMain(loop, 0), 0);

    const char* select = "switch Object.Value0\n"
                         "case 1:\n"
                         "  TempValue0 = 10\n"
                         "  break\n"
                         "case TWO:\n"
                         "case 4:\n"
                         "  TempValue0 = 20\n"
                         "  if Object.Value0 == 4\n"
                         "    TempValue0 = 40\n"
                         "    break\n"
                         "  endif\n"
                         "  TempValue0 += 1\n"
                         "  break\n"
                         "default:\n"
                         "  TempValue0 = 30\n"
                         "endswitch\n"
                         "TempValue0 += 100";
    EXPECT_EQ(RunMain(select, 1), 110);
    EXPECT_EQ(RunMain(select, 2), 121);
    EXPECT_EQ(RunMain(select, 3), 130); // a gap takes the default
    EXPECT_EQ(RunMain(select, 4), 140); // break inside an if leaves the switch
    EXPECT_EQ(RunMain(select, 9), 130);
    EXPECT_EQ(RunMain(select, -5), 130);
}

TEST(CompiledScripts, OpenBlocksAtTheEndOfASubEndIt) {
    // The while never closes: its exit leads to the sub's End.
    EXPECT_EQ(RunMain("TempValue0 = 5\nwhile TempValue0 > 100\nTempValue0 = 7", 0), 5);
    // A switch without any case takes its default for every value.
    EXPECT_EQ(RunMain("switch Object.Value0\ndefault:\nTempValue0 = 8\nendswitch", 123456), 8);
}

} // namespace

// A while that never ends is cut off by the loop budget and the sub ends,
// with a message naming the file and line; a loop that finishes under the
// budget is untouched. Both the plain interpreter and the fast path.
TEST(CompiledScripts, RunawayWhileEndsAtTheLoopBudget) {
    const int32_t saved = ScriptLoopBudget;
    ScriptLoopBudget = 5000;
    for (bool fast : {false, true}) {
        ScriptFastPath = fast;
        testing::internal::CaptureStderr();
        // One jump back a round: stopped mid-loop, never reaching the line after it.
        const int32_t rounds = RunMain("while 1 == 1\n  TempValue0++\nloop\nTempValue0 = -1", 0);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rounds, 5001) << (fast ? "fast path" : "plain");
        EXPECT_NE(message.find("line 8: a loop ran 5000 times"), std::string::npos) << message;
        EXPECT_EQ(RunMain("TempValue1 = 0\n"
                          "while TempValue1 < 1000\n  TempValue0++\n  TempValue1++\nloop",
                          0),
                  1000);
    }
    ScriptFastPath = true;
    ScriptLoopBudget = saved;
}

// A quit request ends a running loop at its next jump back, silently.
TEST(CompiledScripts, QuitRequestEndsARunningLoop) {
    koral::engine::QuitRequested.store(true);
    testing::internal::CaptureStderr();
    const int32_t rounds = RunMain("while 1 == 1\n  TempValue0++\nloop", 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    koral::engine::QuitRequested.store(false);
    EXPECT_EQ(rounds, 1);
}

// The developer reload's trial compile: what was compiled before it comes
// back whole, runs as before and still names its own source lines.
TEST(CompiledScripts, KeptScriptsComeBackWholeAfterAnotherCompile) {
    RunMain("#alias 7:SEVEN\nTempValue0 = SEVEN\nwhile TempValue0 < 10\n  TempValue0++\nloop", 0);
    const int32_t codeEnd = ScriptCodePosition, jumpEnd = JumpTargetPosition;
    const ObjectTypeScript before = ObjectTypeScripts[2];
    KeepCompiledScripts();

    ResetScripts();
    const std::string other = "subObjectMain\nTempValue0 = 1\nTempValue0 = 2\nendsub\n";
    CompileScriptText("other", other.data(), static_cast<int32_t>(other.size()), 2);
    ASSERT_NE(ObjectTypeScripts[2].MainCode, before.MainCode);
    RestoreCompiledScripts();

    EXPECT_EQ(ScriptCodePosition, codeEnd);
    EXPECT_EQ(JumpTargetPosition, jumpEnd);
    EXPECT_EQ(ObjectTypeScripts[2].MainCode, before.MainCode);
    EXPECT_EQ(ObjectTypeScripts[2].DrawCode, before.DrawCode);
    const char* file = nullptr;
    int32_t line = 0;
    ASSERT_TRUE(ScriptSourceLine(ObjectTypeScripts[2].MainCode, &file, &line));
    EXPECT_STREQ(file, "run");
    EXPECT_EQ(line, 7); // TempValue0 = SEVEN
    for (bool fast : {true, false}) {
        ScriptFastPath = fast;
        ScriptRegisters.TempValue[0] = 0;
        RunningObject = 40;
        RunScriptSub(ObjectTypeScripts[2].MainCode, ObjectTypeScripts[2].MainJump, SubObjectMain);
        EXPECT_EQ(ScriptRegisters.TempValue[0], 10) << (fast ? "fast" : "plain");
    }
    ScriptFastPath = true;
}
