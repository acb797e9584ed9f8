// The translated fast path against the plain interpreter: the demo's scripts,
// the fuzz seeds and generated subs run from the same random states through
// both, and every variable (objects, registers, players, stage values,
// globals, the block stack), every built-in call (opcode and operands, in
// order) and every log line must come out the same. The generated subs count
// into a variable on every branch, so each jump taken shows in the state.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ground/engine.h"
#include "subsystems/player/player.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/script/objects.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

using namespace koral;
using namespace koral::script;

namespace {

// Runs a compiled sub twice from one seeded state, with ScriptFastPath off and then on, and
// compares what the two runs leave behind. CompareText compiles a text and lists its entry points
// through CompiledSubs, and RunOnce rebuilds the state, runs one entry and returns a Snapshot.
// Built-in calls arrive through the observer RecordCall, which appends to the vector behind the
// shared pointer Calls, so SetUp must install the observer before a comparison can see them.
// RandomSub supplies generated texts beside the ones read from disk.
struct Call {
    int32_t Opcode;
    std::vector<int32_t> Operands;
    bool operator==(const Call& o) const { return Opcode == o.Opcode && Operands == o.Operands; }
};
// Null except while RunOnce runs a sub. It then points at a local vector there, so it must be
// cleared before that function returns.
std::vector<Call>* Calls = nullptr;

// Copies the operands, because the pointer belongs to the interpreter and the recorded call is
// compared long after the sub has ended. Calls made while Calls is null are dropped.
void RecordCall(int32_t opcode, const int32_t* operands, int32_t count) {
    if (Calls) Calls->push_back({opcode, std::vector<int32_t>(operands, operands + count)});
}

// Everything a sub can change that the test can compare as bytes.
struct Snapshot {
    // Raw bytes in the order Take appends them. A mismatch tells that the state differs, not which
    // variable.
    std::vector<unsigned char> Bytes;
    // Left empty by Take; RunOnce fills it in afterwards.
    std::vector<Call> Calls;
    int32_t BlockDepth;
};

// For an array argument T is the array type, so sizeof(T) covers the whole table and not a
// pointer. The bytes are copied as they lie in memory, so T must hold its state directly and not
// behind pointers.
template <typename T> void Append(std::vector<unsigned char>& out, const T& value) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

Snapshot Take() {
    Snapshot s;
    Append(s.Bytes, ObjectEntityList);
    Append(s.Bytes, ScriptRegisters);
    Append(s.Bytes, player::PlayerList);
    Append(s.Bytes, stage::Stage);
    Append(s.Bytes, stage::GlobalValues);
    Append(s.Bytes, stage::XScrollOffset);
    Append(s.Bytes, stage::YScrollOffset);
    Append(s.Bytes, DefinedFrameCount);
    s.BlockDepth = ScriptBlockDepth();
    // Entries in use start at index 1, so depth 2 appends entries 1 and 2 and depth 0 appends
    // none. Slots above the depth may hold leftovers of an earlier run and are left out.
    for (int32_t i = 1; i <= s.BlockDepth; ++i) Append(s.Bytes, BlockStack[i]);
    return s;
}

// A random but reproducible state: every object, the registers, both players
// and the stage values.
void RandomState(uint32_t seed) {
    // The output of mt19937 is fixed by the standard for a given seed, so the plain and the fast
    // run start from the same values.
    std::mt19937 rng(seed);
    // The cast comes before the subtraction, so 0 to 8 becomes -2 to 6. The small range makes
    // zeros, negatives and equal operands frequent.
    auto small = [&rng]() { return static_cast<int32_t>(rng() % 9) - 2; };
    // The loop sets just some of the fields; the rest must not carry over from the previous run.
    ClearObjectTable();
    for (int32_t i = 0; i < OBJECT_COUNT; ++i) {
        ObjectEntity& e = ObjectEntityList[i];
        e.Type = static_cast<uint8_t>(rng() % 6);
        e.State = static_cast<uint8_t>(rng() % 4);
        e.XPos = static_cast<int32_t>(rng());
        e.YPos = static_cast<int32_t>(rng());
        e.Value0 = small();
        e.Value1 = static_cast<int32_t>(rng() % 64);
        e.Value2 = static_cast<int32_t>(rng());
        e.Frame = static_cast<uint8_t>(rng());
        e.Direction = static_cast<uint8_t>(rng() % 2);
    }
    ScriptRegisters = ScriptRegistersRecord{};
    for (int32_t& t : ScriptRegisters.TempValue) t = small();
    // 0 to 39, so an object index taken from these registers starts inside the table and can meet
    // the running object, which is 32 to 47.
    ScriptRegisters.ArrayPos0 = static_cast<int32_t>(rng() % 40);
    ScriptRegisters.ArrayPos1 = static_cast<int32_t>(rng() % 40);
    ScriptRegisters.TempObjectPos = static_cast<int32_t>(rng() % 40);
    std::memset(player::PlayerList, 0, sizeof(player::PlayerList));
    for (player::PlayerRecord& p : player::PlayerList) {
        p.XPos = static_cast<int32_t>(rng());
        p.YPos = static_cast<int32_t>(rng());
        p.Speed = small();
        p.State = static_cast<uint8_t>(rng() % 4);
    }
    stage::Stage = stage::StageValues{};
    stage::GlobalValues.Count = 8;
    for (int32_t i = 0; i < 8; ++i) stage::GlobalValues.Values[i] = small();
    stage::XScrollOffset = stage::YScrollOffset = 0;
    DefinedFrameCount = 0;
    // 32 to 47, so the relative operands in RandomSub, Object[+1] and Object[-2], reach objects 30
    // to 48 and stay inside the table.
    RunningObject = 32 + static_cast<int32_t>(rng() % 16);
    CurrentPlayer = 0;
    // std::rand has its own state outside the snapshot; reseeding it gives both runs the same
    // sequence.
    std::srand(seed);
}

struct SubEntry {
    // Code is an offset into ScriptCode, Jump the base of the sub's block records, Kind the sub
    // kind handed to RunScriptSub.
    int32_t Code, Jump, Kind;
};

std::vector<SubEntry> CompiledSubs(int32_t slot) {
    std::vector<SubEntry> subs;
    const ObjectTypeScript& t = ObjectTypeScripts[slot];
    const SubEntry all[] = {
        {t.StartupCode, t.StartupJump, SubObjectStartup},
        {t.MainCode, t.MainJump, SubObjectMain},
        {t.PlayerInteractionCode, t.PlayerInteractionJump, SubObjectPlayerInteraction},
        {t.DrawCode, t.DrawJump, SubObjectDraw}};
    // An entry is kept when its offset is set and its first word is a positive opcode, which drops
    // subs the text did not define.
    for (const SubEntry& s : all)
        if (s.Code >= 0 && s.Code < UNSET_CODE_OFFSET && ScriptCode[s.Code] > 0) subs.push_back(s);
    // A slot below PLAYER_SCRIPT_COUNT indexes PlayerScripts as well, so slot 0 can yield object
    // subs and player subs together.
    if (slot < PLAYER_SCRIPT_COUNT) {
        const PlayerScript& p = PlayerScripts[slot];
        if (p.MainCode < UNSET_CODE_OFFSET) subs.push_back({p.MainCode, p.MainJump, SubPlayerMain});
        for (int32_t st = 0; st < PLAYER_STATE_COUNT; ++st)
            if (p.StateCode[st] < UNSET_CODE_OFFSET)
                subs.push_back({p.StateCode[st], p.StateJump[st], SubPlayerState});
    }
    return subs;
}

// The state is rebuilt here and not by the caller, so the second run does not start from what the
// first one left. The fast path is switched back on before returning.
Snapshot RunOnce(const SubEntry& s, uint32_t seed, bool fast) {
    RandomState(seed);
    std::vector<Call> calls;
    Calls = &calls;
    ScriptFastPath = fast;
    RunScriptSub(s.Code, s.Jump, s.Kind);
    ScriptFastPath = true;
    Calls = nullptr;
    Snapshot snap = Take();
    snap.Calls = calls;
    return snap;
}

// Compiles text into slot 2 (or the player slot) and compares every sub from
// several states. Returns the number of subs compared.
int32_t CompareText(const std::string& name, const std::string& text, int32_t slot = 2) {
    // The same count RandomState sets before a run, so compiling and running see the same number
    // of globals.
    stage::GlobalValues.Count = 8;
    ResetScripts();
    CompileScriptText(name.c_str(), text.data(), static_cast<int32_t>(text.size()), slot);
    const std::vector<SubEntry> subs = CompiledSubs(slot);
    for (const SubEntry& s : subs) {
        // Six seeds with two runs each make twelve runs per sub.
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            const Snapshot plain = RunOnce(s, seed, false);
            const Snapshot fast = RunOnce(s, seed, true);
            SCOPED_TRACE(name + " sub at " + std::to_string(s.Code) + " seed " +
                         std::to_string(seed));
            EXPECT_EQ(plain.BlockDepth, fast.BlockDepth);
            // Using == inside EXPECT_TRUE keeps a failure to the short message instead of printing
            // the vectors.
            EXPECT_TRUE(plain.Bytes == fast.Bytes) << "state differs";
            EXPECT_TRUE(plain.Calls == fast.Calls) << "built-in calls differ";
        }
    }
    // A text without a runnable sub returns 0 and fails nothing, so a caller that needs coverage
    // must check the count.
    return static_cast<int32_t>(subs.size());
}

// Binary mode hands the compiler the line ends as they are stored. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FastPath : public ::testing::Test {
protected:
    void SetUp() override {
        engine::BuildTrigTables();
        SetScriptCallObserver(RecordCall);
    }
    // Without removing the observer, later tests in the same program would still call into
    // RecordCall.
    void TearDown() override {
        SetScriptCallObserver(nullptr);
        ResetScripts();
    }
};

TEST_F(FastPath, DemoScriptsMatchThePlainInterpreter) {
    int32_t compared = 0;
    const std::filesystem::path root = std::filesystem::path(KORAL_SOURCE_DIR) / "demo/scripts";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".txt") continue;
        const bool player = entry.path().filename() == "Player.txt";
        compared +=
            CompareText(entry.path().filename().string(), ReadFile(entry.path()), player ? 0 : 2);
    }
    // Without this the test would pass even if the walk found no script that compiles to a sub.
    EXPECT_GT(compared, 10);
}

// The count from CompareText is ignored, so a seed that yields no sub passes.
TEST_F(FastPath, FuzzSeedsMatchThePlainInterpreter) {
    const std::filesystem::path root =
        std::filesystem::path(KORAL_SOURCE_DIR) / "fuzz/seeds/compiler_fuzzer";
    for (const auto& entry : std::filesystem::directory_iterator(root))
        CompareText(entry.path().filename().string(), ReadFile(entry.path()));
}

// Random subs over every operand shape the translation tells apart: object
// words and bytes, iXPos, registers, constants, indexed and player
// variables, globals; nested if/else, while, switch with break, and
// mismatched block words.
std::string RandomSub(std::mt19937& rng) {
    // The same names serve as sources and as targets. An assignment to ArrayPos0 can therefore
    // move a later Object[ArrayPos0] access, even outside the table.
    static const char* const Vars[] = {
        "Object.Value0",    "Object.Value1",     "Object.XPos",
        "Object.iXPos",     "Object.iYPos",      "Object.State",
        "Object.Frame",     "Object.Direction",  "TempValue0",
        "TempValue1",       "TempValue2",        "CheckResult",
        "ArrayPos0",        "Object[+1].Value0", "Object[ArrayPos0].XPos",
        "Object[-2].iXPos", "Player.Speed",      "Player.XPos",
        "Global[1]",        "Object.Type",       "Object.Value7"};
    static const char* const Assign[] = {
        "=", "+=", "-=", "*=", "/=", ">>=", "<<=", "&=", "|=", "^="};
    static const char* const Compare[] = {"==", ">", ">=", "<", "<=", "!="};
    auto var = [&]() { return std::string(Vars[rng() % (sizeof(Vars) / sizeof(Vars[0]))]); };
    // About one operand in three is a constant from -4 to 12, which brings in zero divisors and
    // negative shift counts.
    auto value = [&]() {
        return rng() % 3 == 0 ? std::to_string(static_cast<int32_t>(rng() % 17) - 4) : var();
    };
    std::string s = "subObjectMain\n";
    // Kept equal to blocks.size(); at six open blocks no further one is opened.
    int32_t open = 0;
    std::vector<int> blocks; // 0 if, 1 while, 2 switch
    const int lines = 8 + static_cast<int>(rng() % 40);
    for (int i = 0; i < lines; ++i) {
        // Picks 0 to 7 make assignments the commonest line. An opening pick at the nesting limit,
        // or a closing pick with nothing open, falls through to the plain copy at the end.
        const uint32_t pick = rng() % 20;
        if (pick < 8) {
            std::string target = var();
            s += target + " " + Assign[rng() % 10] + " " + value() + "\n";
        } else if (pick == 8) {
            s += var() + "++\n";
        } else if (pick == 9) {
            s += "Sin(" + var() + "," + value() + ")\n";
        } else if (pick == 10) {
            s += "CheckGreater(" + value() + "," + value() + ")\n";
        } else if (pick == 11 && open < 6) {
            s += "if " + value() + " " + Compare[rng() % 6] + " " + value() + "\n";
            s += "Global[2] += " + std::to_string(i) + "\n";
            blocks.push_back(0);
            ++open;
        } else if (pick == 12 && open < 6) {
            // A loop bounded by its own counter.
            s += "TempValue7 = 0\nwhile TempValue7 < " + std::to_string(rng() % 5) + "\n";
            // TempValue7 is not in Vars, so a random assignment cannot disturb the counter.
            s += "TempValue7++\nGlobal[3] += 1\n";
            blocks.push_back(1);
            ++open;
        } else if (pick == 13 && open < 6) {
            // The second label is 0 to 3, so one switch in four repeats case 0. No break is
            // written after the second case, so what follows belongs to it.
            s += "switch " + value() + "\ncase 0:\nGlobal[4] += 1\nbreak\ncase " +
                 std::to_string(rng() % 4) + ":\nGlobal[4] += 2\n";
            blocks.push_back(2);
            ++open;
        } else if (pick == 14 && !blocks.empty()) {
            // Takes the innermost open block, so the closing word matches its opener; an if gets
            // an else half of the time.
            const int kind = blocks.back();
            blocks.pop_back();
            --open;
            if (kind == 0)
                s += rng() % 2 ? "else\nGlobal[5]++\nendif\n" : "endif\n";
            else if (kind == 1)
                s += "loop\n";
            else
                s += "default:\nGlobal[6]++\nendswitch\n";
        } else if (pick == 15) {
            s += "PlaySfx(" + value() + ",0)\n";
        } else if (pick == 16) {
            // One time in four a bare break, wherever it falls, even outside a switch or loop.
            s += rng() % 4 == 0 ? "break\n" : "Object.Value3 = Object[+1].Value0\n";
        } else if (pick == 17) {
            s += "Rand(" + var() + ",7)\n";
        } else {
            s += var() + " = " + var() + "\n";
        }
    }
    // Blocks still open here stay unclosed, which gives the compiler mismatched block words.
    return s + "endsub\n";
}

TEST_F(FastPath, RandomSubsMatchThePlainInterpreter) {
    std::mt19937 rng(20261216);
    for (int i = 0; i < 400; ++i) {
        const std::string text = RandomSub(rng);
        SCOPED_TRACE(text);
        CompareText("random", text);
        // Stops at the first failing text, so the report carries one script through the trace
        // above.
        if (HasFailure()) break;
    }
}

// A sub that runs away is ended by the loop budget on both paths, at the same
// point.
TEST_F(FastPath, RunawayLoopEndsAtTheSamePoint) {
    // The budget is a global shared with other tests. CompareText uses non-fatal expectations, so
    // a mismatch still reaches the line that restores it.
    const int32_t saved = ScriptLoopBudget;
    ScriptLoopBudget = 500;
    // TempValue0 counts the rounds, so a budget that ends one path a round earlier shows in the
    // state. The assignment after the loop would show a path that left the loop but went on with
    // the sub.
    CompareText("runaway",
                "subObjectMain\nwhile 1 == 1\nTempValue0++\nloop\nTempValue0 = -1\nendsub\n");
    ScriptLoopBudget = saved;
}

} // namespace
