// The script compiler: source text in, bytecode words, jump records and entry
// points out.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/game_folder.h"
#include "data/reader.h"
#include "ground/engine.h"
#include "ground/log.h"
#include "subsystems/script/compiler.h"
#include "subsystems/stage/game_config.h"

using namespace koral::script;
using Words = std::vector<int32_t>;

namespace {

// Holds its own copy of the text, so it stays valid after the handler has returned.
struct Diagnostic {
    int32_t Line;
    std::string Message;
};

// The handler given to the compiler; context is the fixture's Diagnostics vector, passed in SetUp.
void Collect(void* context, int32_t line, const char* message) {
    static_cast<std::vector<Diagnostic>*>(context)->push_back({line, message});
}

// The compiler works on global stores, so each test starts by resetting them and listening for
// diagnostics. Tests that compile several files in a row rely on the stores growing from one
// Compile to the next until ResetScripts is called.
class Compiler : public ::testing::Test {
protected:
    void SetUp() override {
        koral::stage::GlobalValues.Count = 0;
        ResetScripts();
        SetScriptDiagnosticHandler(Collect, &Diagnostics);
    }
    // The handler holds the address of a member of this fixture, which is destroyed after the
    // test, so it has to be taken out first.
    void TearDown() override { SetScriptDiagnosticHandler(nullptr, nullptr); }

    // Slot 2 is an object slot: object subs record their entry points in ObjectTypeScripts[2], and
    // player subs record none.
    void Compile(const std::string& text, int32_t slot = 2) {
        CompileScriptText("test", text.data(), static_cast<int32_t>(text.size()), slot);
    }
    // The words from a position up to the next free one, the End words of the subs included.
    static Words Code(int32_t from = 0) {
        return Words(ScriptCode + from, ScriptCode + ScriptCodePosition);
    }
    // A negative count means up to the last word written.
    static Words Jumps(int32_t from = 0, int32_t count = -1) {
        int32_t end = count < 0 ? JumpTargetPosition : from + count;
        return Words(JumpTargets + from, JumpTargets + end);
    }
    // The words of `body` compiled alone as a main sub (without its End).
    Words Body(const std::string& body) {
        // Starting from empty stores puts the sub at word 0, so the positions in its jump records
        // equal indexes into the returned words. Diagnostics is not emptied, so Reported also
        // finds messages from earlier Body calls in the same test.
        ResetScripts();
        Compile("subObjectMain\n" + body + "\nendsub\n");
        Words code = Code();
        EXPECT_FALSE(code.empty());
        // A dropped sub leaves no words, and back() on an empty vector is undefined.
        if (!code.empty()) {
            EXPECT_EQ(code.back(), FUNC_END);
            code.pop_back();
        }
        return code;
    }
    bool Reported(const std::string& part) const {
        for (const Diagnostic& d : Diagnostics)
            if (d.Message.find(part) != std::string::npos) return true;
        return false;
    }

    std::vector<Diagnostic> Diagnostics;
};

// The first character goes into the highest byte: Pack("abc\"") is 0x61626322. The cast to uint8_t
// keeps a character above 127 from spreading its sign over the other bytes.
int32_t Pack(const char* four) {
    uint32_t w = 0;
    for (int k = 0; k < 4; ++k) w = (w << 8) | static_cast<uint8_t>(four[k]);
    return static_cast<int32_t>(w);
}

// Each instruction is its opcode followed by its operands. A constant is 2 and the value; a
// variable is 1, an index mode and the id. PlaySfx(5,false) gives 85, then 2 5, then 2 0. An
// indexed variable has two more words before the id: Object[-3].Value0 is 1, mode 3, flag 0,
// amount 3, id 14, and with Object[ArrayPos0] the flag is 1 and the next word numbers the array
// position.
TEST_F(Compiler, LinesEncodeToTheirWords) {
    struct Case {
        const char* Source;
        Words Expected;
    } cases[] = {
        {"Object.Value1=Object.Value2", {1, 1, 0, 15, 1, 0, 16}},
        {"Object[+1].XPos = TempValue0", {1, 1, 2, 0, 1, 2, 1, 0, 22}},
        {"Object[-3].Value0 += 1", {2, 1, 3, 0, 3, 14, 2, 1}},
        {"Object[ArrayPos0].State = 2", {1, 1, 1, 1, 0, 6, 2, 2}},
        {"Object[TempObjectPos].Frame = Object[5].Frame", {1, 1, 1, 1, 2, 13, 1, 1, 0, 5, 13}},
        {"PlaySfx(5,false)", {85, 2, 5, 2, 0}},
        {"playsfx(5, FLIP_XY)", {85, 2, 5, 2, 3}},
        {"Object.Frame++", {4, 1, 0, 13}},
        {"TempValue1 <<= 2", {9, 1, 0, 23, 2, 2}},
        {"TempValue1 >>= 2", {8, 1, 0, 23, 2, 2}},
        {"TempValue0 ^= -1", {12, 1, 0, 22, 2, -1}},
        {"TempValue0 = 0x1F", {1, 1, 0, 22, 2, 31}},
        {"TempValue0 = -0x10", {1, 1, 0, 22, 2, -16}},
        {"TempValue0 = 0x1f", {1, 1, 0, 22, 1, 0, 0}}, // lower-case hex is a (unknown) name
        {"TempValue0 = -", {1, 1, 0, 22, 2, 0}},
        {"TempValue0 = 4294967297", {1, 1, 0, 22, 2, 1}}, // 32-bit wrap-around
        {"TempValue0 = Nothing.Here", {1, 1, 0, 22, 1, 0, 0}},
        {"ifa = b", {1, 1, 0, 0, 1, 0, 0}},
        {"CheckEqual(Player.Flailing[1], 3)", {15, 1, 1, 0, 1, 110, 2, 3}},
        {"LoadStage()", {71}},
        {"DefaultGravityTrue", {79}},
        {"End", {}},
        {"NoSuchFunction(1)", {}},
        // A string operand holding '=' turns the call into an assignment.
        {"LoadPalette(\"a=b\",0,1)", {1, 1, 0, 0, 1, 0, 0}},
    };
    // Body resets the stores for each source, so one wrong case does not shift the words of the
    // next.
    for (const Case& c : cases) EXPECT_EQ(Body(c.Source), c.Expected) << c.Source;
}

TEST_F(Compiler, StringsPackFourCharactersToAWordWithTheClosingQuote) {
    EXPECT_EQ(Body("LoadSpriteSheet(\"abc\")"), (Words{47, 3, 3, Pack("abc\"")}));
    // The 16 characters fill four words, so the closing quote needs a fifth, padded with zeros.
    // The length word counts the characters without the quote.
    EXPECT_EQ(Body("LoadSpriteSheet(\"Stage/Sprites16x\")"),
              (Words{47, 3, 16, Pack("Stag"), Pack("e/Sp"), Pack("rite"), Pack("s16x"),
                     Pack("\"\0\0\0")}));
    // Spaces stay inside quotes; ';' is dropped there, and '//' ends the line.
    EXPECT_EQ(Body("LoadSpriteSheet(\"a b;\")"), (Words{47, 3, 3, Pack("a b\"")}));
    // The line ends at the first slash, leaving a string without its closing quote.
    EXPECT_EQ(Body("LoadSpriteSheet(\"ab//c\")"), Words{});
}

// One pass runs over the table, and each replacement is seen by later slots only. CHAINED becomes
// STATE_B and then 4, while JUMP_AGAIN becomes STATE_JUMP after that slot has passed and stays an
// unknown name.
TEST_F(Compiler, AliasesAreTriedInSlotOrderAndCanCarryAnIndex) {
    ResetScripts();
    Compile("#alias 3:STATE_JUMP\n"
            "#alias Object[+1].Value2:NEXT_VALUE\n"
            "#alias STATE_JUMP:JUMP_AGAIN\n" // points back to an earlier slot: not resolved
            "#alias STATE_B:CHAINED\n"
            "#alias 4:STATE_B\n" // a later slot resolves what an earlier one produced
            "subObjectMain\n"
            "Object.State = STATE_JUMP\n"
            "NEXT_VALUE = JUMP_AGAIN\n"
            "TempValue0 = CHAINED\n"
            "Object[2].Frame = NEXT_VALUE\n"
            "endsub\n");
    // One row for each statement. The 1, 0, 0 ending the second row is the unresolved STATE_JUMP;
    // the last row shows the index from the alias, 1, 2, 0, 1, 16, used as the right side.
    EXPECT_EQ(Code(), (Words{1, 1, 0, 6,  2, 3,                  //
                             1, 1, 2, 0,  1, 16, 1, 0, 0,        //
                             1, 1, 0, 22, 2, 4,                  //
                             1, 1, 1, 0,  2, 13, 1, 2, 0, 1, 16, //
                             0}));
}

TEST_F(Compiler, AliasesLastOneFile) {
    ResetScripts();
    // This file writes six words and an End, so the sub of the next file starts at word 7. In that
    // file NINE is an unknown name and encodes as 1, 0, 0.
    Compile("#alias 9:NINE\nsubObjectMain\nTempValue0 = NINE\nendsub\n", 2);
    Compile("subObjectMain\nTempValue0 = NINE\nendsub\n", 3);
    // The file's own aliases are gone, and the built-in ones remain for the next file.
    EXPECT_EQ(AliasCount, BUILTIN_ALIAS_COUNT);
    EXPECT_EQ(Code(), (Words{1, 1, 0, 22, 2, 9, 0, 1, 1, 0, 22, 1, 0, 0, 0}));
    EXPECT_EQ(ObjectTypeScripts[3].MainCode, 7);
}

TEST_F(Compiler, GlobalNamesBecomeGlobalWithAFixedIndexButNumbersStayNumbers) {
    koral::stage::GlobalValues.Count = 2;
    // "lives" in the script still finds this entry, because names are compared without regard to
    // case.
    strcpy(koral::stage::GlobalValues.Names[0], "Lives");
    // In ASCII 'R' is 82 and '2' is 50, 32 apart like a capital and its small letter, and '0'
    // equals '0'. A case-blind comparison can therefore take 20 for R0, so numbers have to be
    // recognised first.
    strcpy(koral::stage::GlobalValues.Names[1], "R0"); // matches "20" under the name rule
    ResetScripts();
    Compile("#alias 5:X\n" // an alias named X would match "8"
            "subObjectMain\n"
            "lives += 1\n"
            "TempValue0 = 20\n"
            "TempValue0 = 8\n"
            "endsub\n");
    // Lives is entry 0, so the target is variable 55 with index mode 1, flag 0 and index 0.
    EXPECT_EQ(Code(), (Words{2, 1, 1, 0,  0, 55, 2, 1, //
                             1, 1, 0, 22, 2, 20,       //
                             1, 1, 0, 22, 2, 8,  0}));
    // GlobalValues outlives the test, and a count left at 2 would let these names resolve
    // elsewhere.
    koral::stage::GlobalValues.Count = 0;
}

TEST_F(Compiler, IfElseRecordsArePositionsRelativeToTheSub) {
    ResetScripts();
    // The draw sub takes words 0 to 6, so the main sub starts at 7. Only then do positions
    // relative to the sub differ from positions in the store.
    Compile("subObjectDraw\nTempValue0=1\nendsub\n"
            "subObjectMain\n"
            "if TempValue0 == 1\n"   // IfEqual(0,...) at 0..7
            "TempValue1 = 2\n"       // 8..13
            "endif\n"                // 14
            "if(TempValue0>=10)\n"   // IfGreaterOrEqual(2,...) at 15..22
            "  if TempValue1 != 0\n" // IfNotEqual(4,...) at 23..30
            "  else\n"               // 31
            "  endif\n"              // 32
            "else\n"                 // 33
            "Object.Frame--\n"       // 34..37
            "endif\n"                // 38
            "endsub\n");
    int32_t p = ObjectTypeScripts[2].MainCode;
    EXPECT_EQ(p, 7);
    // The draw sub opened no block, so the jump store was still empty when this sub began.
    EXPECT_EQ(ObjectTypeScripts[2].MainJump, 0);
    EXPECT_EQ(ObjectTypeScripts[2].DrawCode, 0);
    EXPECT_EQ(Code(p), (Words{19, 2,  0,  1, 0, 22, 2,  1,  1, 1, 0, 23, 2, 2, 26, //
                              21, 2,  2,  1, 0, 22, 2,  10,                        //
                              24, 2,  4,  1, 0, 23, 2,  0,                         //
                              25, 26, 25, 5, 1, 0,  13, 26, 0}));
    // Each if has two words: where a false test goes, and the position past its endif. The second
    // if, record 2, goes to 34, just after its else at 33, or to 39. The nested one, record 4, has
    // its else at 31 and gets 32 and 33. The first has no else, so a false test goes to its endif
    // at 14.
    EXPECT_EQ(Jumps(), (Words{14, 15, 34, 39, 32, 33}));
}

TEST_F(Compiler, WhileRecordsPointAtTheTestAndPastTheLoop) {
    EXPECT_EQ(Body("TempValue0=0\nwhile TempValue0 < 4\nTempValue0++\nloop"),
              (Words{1, 1, 0, 22, 2, 0, 30, 2, 0, 1, 0, 22, 2, 4, 4, 1, 0, 22, 33}));
    // The assignment takes words 0 to 5, the while 6 to 13, the increment 14 to 17 and the loop
    // 18. The record therefore holds 6, where the test is made again, and 19, the first word after
    // the loop.
    EXPECT_EQ(Jumps(), (Words{6, 19}));
}

TEST_F(Compiler, SwitchCaseTableCoversTheRangeWithDefaultsInTheGaps) {
    Words code = Body("switch Object.State\n" // 0..5
                      "case 2:\n"
                      "TempValue0 = 1\n" // 6
                      "break\n"          // 12
                      "case 5:\n"
                      "TempValue0 = 2\n" // 13
                      "default:\n"
                      "TempValue0 = 3\n" // 19
                      "endswitch\n");    // 25
    EXPECT_EQ(code.size(), 26u);
    EXPECT_EQ((Words{code[0], code[1], code[2]}), (Words{34, 2, 0}));
    // Lowest 2, highest 5, default 19, end 26, then one word for each value from 2 to 5. A state
    // of 4 reads entry 4 - 2 = 2, which is 19, the default; a state of 5 reads entry 3, which is
    // 13.
    EXPECT_EQ(Jumps(), (Words{2, 5, 19, 26, 6, 19, 19, 13}));
}

TEST_F(Compiler, SwitchWithoutDefaultSendsGapsToEndswitch) {
    Body("switch TempValue0\ncase 1:\ncase 3:\nTempValue0=1\nendswitch");
    // Cases 1 and 3 share the body at 6. The gap at 2 takes the default word, which without a
    // default label is the endswitch at 12; 13 is the position after it.
    EXPECT_EQ(Jumps(), (Words{1, 3, 12, 13, 6, 12, 6}));
}

TEST_F(Compiler, NestedSwitchesKeepTheirOwnCases) {
    Body("switch TempValue0\n" // 0..5, record at 0
         "case 0:\n"
         "switch TempValue1\n" // 6..11, record at 6 (after the outer table of 2)
         "case 7:\n"
         "case 9:\n"
         "TempValue2=1\n" // 12
         "endswitch\n"    // 18
         "case 1:\n"
         "endswitch\n"); // 19
    // The outer range is 0 to 1, two table words after the four header words, so the inner record
    // starts at 6. Had the inner cases 7 and 9 been counted as well, the outer table would have
    // run from 0 to 9.
    EXPECT_EQ(Jumps(0, 6), (Words{0, 1, 19, 20, 6, 19}));
    EXPECT_EQ(Jumps(6), (Words{7, 9, 18, 19, 12, 18, 12}));
}

TEST_F(Compiler, SwitchWithoutIntegerCaseHasNoTable) {
    Body("switch TempValue0\ndefault:\nTempValue1=1\nendswitch");
    // The starting bounds stay as they are, lowest above highest, which makes the range empty, so
    // every value goes to the default at 6.
    EXPECT_EQ(Jumps(), (Words{65536, -65536, 6, 13}));
}

// A keyword joined to more letters is part of a name. In "ifx == 1" that leaves an assignment
// whose right side is encoded as an unknown name, not as the constant 1.
TEST_F(Compiler, KeywordsStartStatementsOnlyBeforeABlankOrParenthesis) {
    // switchState and whileCount are variables being assigned (unknown: id 0).
    EXPECT_EQ(Body("switchState = 1\nwhileCount = 2\nifx == 1"),
              (Words{1, 1, 0, 0, 2, 1, 1, 1, 0, 0, 2, 2, 1, 1, 0, 0, 1, 0, 0}));
    // No record was reserved, which shows that none of the three lines opened a block.
    EXPECT_EQ(JumpTargetPosition, 0);
    EXPECT_EQ(Body("while(TempValue0>1)\nloop")[0], FUNC_W_GREATER);
    EXPECT_EQ(Body("if\tTempValue0<1\nendif")[0], FUNC_IF_LOWER);
}

// With no comparison the line falls through to the assignment form and opens no block. The endif
// then has nothing to close and is reported, yet its word 26 is still written.
TEST_F(Compiler, IfWithASingleEqualsIsAnAssignment) {
    EXPECT_EQ(Body("if a = b\nendif"), (Words{1, 1, 0, 0, 1, 0, 0, 26}));
    EXPECT_EQ(JumpTargetPosition, 0);
    EXPECT_TRUE(Reported("no comparison"));
    EXPECT_TRUE(Reported("endif without an open if"));
}

// An empty sub is a single End word, so the entry points count the subs accepted so far: 0, 1, 2,
// then 3 for state 4. That one has six words and an End, which puts subPlayerMain at 10. The
// ignored headers take no words, or these numbers would shift.
TEST_F(Compiler, SubHeadersAndEntryPoints) {
    Compile("sub ObjectMain\nendsub\n"
            "SUBOBJECTSTARTUP\nendsub\n"
            "subObjectPlayerInteraction\nendsub\n"
            "SubPlayerState1\nendsub\n"  // exact case only: ignored, endsub outside too
            "subPlayerState5:\nendsub\n" // a state number is no label: ignored
            "#alias 4:ROLL\n"
            "subPlayerStateROLL\nTempValue0=1\nendsub\n"
            "subPlayerMain\nendsub\n",
            0);
    EXPECT_EQ(ObjectTypeScripts[0].MainCode, 0);
    EXPECT_EQ(ObjectTypeScripts[0].StartupCode, 1);
    EXPECT_EQ(ObjectTypeScripts[0].PlayerInteractionCode, 2);
    EXPECT_EQ(ObjectTypeScripts[0].DrawCode, UNSET_CODE_OFFSET);
    EXPECT_EQ(PlayerScripts[0].StateCode[4], 3);
    EXPECT_EQ(PlayerScripts[0].StateCode[1], UNSET_CODE_OFFSET);
    EXPECT_EQ(PlayerScripts[0].StateCode[5], UNSET_CODE_OFFSET);
    EXPECT_EQ(PlayerScripts[0].MainCode, 10);
    EXPECT_EQ(PlayerScripts[0].MainJump, 0);
    EXPECT_EQ(ScriptCode[UNSET_CODE_OFFSET], 0);
}

TEST_F(Compiler, PlayerSubsInAnObjectSlotRecordNoEntryPoint) {
    Compile("subPlayerMain\nTempValue0=1\nendsub\nsubPlayerState3\nendsub\n"
            "subObjectMain\nendsub\n",
            2);
    for (const PlayerScript& player : PlayerScripts) {
        EXPECT_EQ(player.MainCode, UNSET_CODE_OFFSET);
        EXPECT_EQ(player.StateCode[3], UNSET_CODE_OFFSET);
    }
    // Six words and an End for the first player sub and an End for the second come to 8.
    EXPECT_EQ(ObjectTypeScripts[2].MainCode, 8); // the player subs still took their words
}

TEST_F(Compiler, CommentsWhitespaceAndEmptyLines) {
    EXPECT_EQ(Body("\r\n  Object.XPos += 1 // move\n\n;;\t\n// nothing"),
              (Words{2, 1, 0, 2, 2, 1}));
}

TEST_F(Compiler, AFileEndingInsideASubStillEndsIt) {
    Compile("subObjectMain\nwhile TempValue0 < 4\nTempValue0++");
    // The while takes words 0 to 7 and the increment 8 to 11, so the added End is word 12, the
    // exit in the record below.
    EXPECT_EQ(Code().back(), FUNC_END);
    // The open while's exit leads to that End, not back to the sub start.
    EXPECT_EQ(Jumps(), (Words{0, 12}));
    EXPECT_TRUE(Reported("endsub missing"));
    // A switch whose endswitch never comes takes its default (the End) for every value.
    ResetScripts();
    Compile("subObjectMain\nswitch TempValue0\ncase 1:\nTempValue0=2\n");
    // Nothing after the switch line reaches the code: its six words are followed directly by the
    // End at 6, where both the default and the end position lead.
    EXPECT_EQ(Code(), (Words{34, 2, 0, 1, 0, 22, 0}));
    EXPECT_EQ(Jumps(), (Words{65536, -65536, 6, 6}));
}

TEST_F(Compiler, DiagnosticsNameTheLine) {
    Compile("subObjectMain\n"
            "Bogus(1)\n"
            "TempValue0 = Whatever\n"
            "loop\n"
            "endsub\n"
            "stray line\n");
    ASSERT_GE(Diagnostics.size(), 4u);
    EXPECT_EQ(Diagnostics[0].Line, 2);
    EXPECT_NE(Diagnostics[0].Message.find("unknown function 'Bogus'"), std::string::npos);
    EXPECT_EQ(Diagnostics[1].Line, 3);
    EXPECT_NE(Diagnostics[1].Message.find("unknown variable 'Whatever'"), std::string::npos);
    EXPECT_EQ(Diagnostics[2].Line, 4);
    EXPECT_EQ(Diagnostics[3].Line, 6);
}

// ---- Bad input: refused, never written past a table ----------------------------

TEST_F(Compiler, OverlongLinesAndOperandsAreRefused) {
    // 11 characters and 250 digits make 261. The line is dropped whole, and the next one still
    // compiles.
    std::string longLine = "TempValue0=" + std::string(250, '1');
    EXPECT_EQ(Body(longLine + "\nTempValue1=1"), (Words{1, 1, 0, 23, 2, 1}));
    EXPECT_TRUE(Reported("longer than 255"));
    // This line has only 153 characters, so it is the length of the operand that gets it refused.
    std::string longOperand = "TempValue0=\"" + std::string(140, 'a') + "\"";
    EXPECT_EQ(Body(longOperand), Words{});
    EXPECT_EQ(Body("LoadSpriteSheet(\"open)"), Words{});
    EXPECT_TRUE(Reported("closing quote"));
}

TEST_F(Compiler, TheAliasTableStopsAt128) {
    std::string text;
    // The built-in aliases share the table. A0 to A102 are the 103 that fit, so 25 of the 128
    // slots were already taken; A103 is refused and then reads as an unknown name.
    for (int i = 0; i < 110; ++i)
        text += "#alias " + std::to_string(i) + ":A" + std::to_string(i) + "\n";
    text += "#alias 1\n#alias 1:" + std::string(40, 'N') + "\n";
    text += "subObjectMain\nTempValue0 = A102\nTempValue0 = A103\nendsub\n";
    Compile(text);
    EXPECT_EQ(AliasCount, ALIAS_COUNT);
    EXPECT_EQ(Code(), (Words{1, 1, 0, 22, 2, 102, 1, 1, 0, 22, 1, 0, 0, 0}));
    EXPECT_TRUE(Reported("more than 128 aliases"));
    EXPECT_TRUE(Reported("without ':'"));
}

TEST_F(Compiler, StateNumbersOutsideTheTableAreRefused) {
    Compile("subPlayerState256\nTempValue0=1\nendsub\nsubPlayerState-1\nendsub\n"
            "subPlayerState255\nendsub\n",
            1);
    // Entry 0 shows that the two refused subs wrote no words, their bodies included.
    EXPECT_EQ(PlayerScripts[1].StateCode[255], 0);
    EXPECT_TRUE(Reported("outside 0 to 255"));
}

TEST_F(Compiler, NestingDeeperThanTheBlockStackDropsTheSub) {
    std::string text = "subObjectDraw\nTempValue0=1\nendsub\nsubObjectMain\nTempValue0=2\n";
    // One level more than the 1023 the block stack holds.
    for (int i = 0; i < 1024; ++i) text += "if TempValue0==1\n";
    text += "endsub\nsubObjectStartup\nTempValue0=3\nendsub\n";
    Compile(text);
    EXPECT_EQ(ObjectTypeScripts[2].DrawCode, 0);
    EXPECT_EQ(ObjectTypeScripts[2].MainCode, UNSET_CODE_OFFSET);
    EXPECT_EQ(ObjectTypeScripts[2].StartupCode, UNSET_CODE_OFFSET); // rest of the file skipped
    // Only the draw sub is left. The main sub's words and its jump records are taken back, so
    // nothing half-compiled remains in the stores.
    EXPECT_EQ(Code(), (Words{1, 1, 0, 22, 2, 1, 0}));
    EXPECT_EQ(JumpTargetPosition, 0);
    EXPECT_TRUE(Reported("deeper than 1023"));
}

TEST_F(Compiler, ACaseTableBeyondTheJumpStoreDropsTheSub) {
    // The range from -70000 to 70000 needs 140001 table words, more than the jump store holds.
    Compile("subObjectMain\nswitch TempValue0\ncase -70000:\ncase 70000:\nendswitch\nendsub\n");
    EXPECT_EQ(ObjectTypeScripts[2].MainCode, UNSET_CODE_OFFSET);
    EXPECT_EQ(JumpTargetPosition, 0);
    EXPECT_EQ(ScriptCodePosition, 0);
    // The first and last words are still 0, so the refused record left nothing behind at either
    // end.
    EXPECT_EQ(JumpTargets[0], 0);
    EXPECT_EQ(JumpTargets[UNSET_JUMP_OFFSET], 0);
    EXPECT_TRUE(Reported("does not fit"));
}

TEST_F(Compiler, AFullCodeStoreDropsTheSubAndKeepsTheLastWord) {
    // 7 words a line: 37,449 lines fill 262,143 words exactly, the End does not fit.
    std::string text = "subObjectDraw\nendsub\nsubObjectMain\n";
    for (int i = 0; i < 37449; ++i) text += "TempValue0=TempValue1\n";
    text += "endsub\n";
    Compile(text);
    EXPECT_EQ(ObjectTypeScripts[2].DrawCode, 0);
    EXPECT_EQ(ObjectTypeScripts[2].MainCode, UNSET_CODE_OFFSET);
    // Only the draw sub's End remains, and the word after it is 0 again, although the dropped sub
    // had filled the store from there.
    EXPECT_EQ(ScriptCodePosition, 1);
    EXPECT_EQ(ScriptCode[1], 0);
    EXPECT_EQ(ScriptCode[UNSET_CODE_OFFSET], 0);
    EXPECT_TRUE(Reported("code store full"));
}

TEST_F(Compiler, ObjectSlotsOutsideTheTableAreRefused) {
    Compile("subObjectMain\nTempValue0=1\nendsub\n", 256);
    Compile("subObjectMain\nTempValue0=1\nendsub\n", -1);
    // The slot is refused before a word is written, so neither call moves the position.
    EXPECT_EQ(ScriptCodePosition, 0);
}

// ---- Through the file reader --------------------------------------------------------

class CompilerFiles : public ::testing::Test {
protected:
    // The folder is entered first because the path created next is relative to the current
    // directory.
    void SetUp() override {
        Folder.Enter();
        std::filesystem::create_directories("Data/Scripts");
        koral::engine::Engine.PackInUse = false;
        koral::stage::GlobalValues.Count = 0;
    }
    // Closes a data file that a failed test may have left open, and clears the script names, which
    // are global and would otherwise name files of this test's folder in later ones.
    void TearDown() override {
        koral::file::CloseDataFile();
        for (PlayerScript& player : PlayerScripts) player.ScriptName[0] = 0;
    }
    void Write(const char* name, const std::string& text) {
        Folder.Write(std::string("Data/Scripts/") + name, text);
    }
    // Declared as a member, so each test gets its own object, which is destroyed when the test
    // ends.
    koral::testing::GameFolder Folder{"script"};
};

TEST_F(CompilerFiles, StageScriptsCompileInTheirFixedOrder) {
    // The switch pre-scan seeks back in the file it reads.
    Write("Ring.txt", "subObjectMain\nswitch TempValue0\ncase 1:\nTempValue1=1\nendswitch\n"
                      "endsub\n");
    Write("Spring.txt", "subObjectDraw\nTempValue0=2\nendsub\n");
    Write("Hero.txt", "subPlayerMain\nTempValue0=3\nendsub\n");
    strcpy(PlayerScripts[0].ScriptName, "Hero.txt");
    const char* globals[] = {"Ring.txt"};
    const char* stageScripts[] = {"Missing.txt", "Spring.txt"};
    // Global scripts start at slot 2 and the stage's scripts follow: Ring 2, Missing 3, Spring 4.
    // The result, 5, is the slot after the last one. A file that cannot be opened keeps its slot,
    // so the numbers of later scripts do not move.
    EXPECT_EQ(CompileStageScripts(globals, 1, stageScripts, 2), 5);
    EXPECT_EQ(ObjectTypeScripts[2].MainCode, 0);
    EXPECT_EQ(ScriptCode[0], FUNC_SWITCH);
    // One case, so lowest and highest are both 1, with the default at the endswitch 12, the end at
    // 13 and the case body at 6.
    EXPECT_EQ(
        (Words{JumpTargets[0], JumpTargets[1], JumpTargets[2], JumpTargets[3], JumpTargets[4]}),
        (Words{1, 1, 12, 13, 6}));
    EXPECT_EQ(ObjectTypeScripts[3].MainCode, UNSET_CODE_OFFSET); // Missing.txt
    // Ring takes 14 words: the switch 6, the assignment 6, the endswitch and the End. Spring adds
    // 7, which puts the player script at 21, after all object scripts.
    EXPECT_EQ(ObjectTypeScripts[4].DrawCode, 14);
    EXPECT_EQ(PlayerScripts[0].MainCode, 21);
    EXPECT_EQ(ScriptCode[21], FUNC_EQUAL);
    // Player 1 has no script name, so nothing was compiled for it.
    EXPECT_EQ(PlayerScripts[1].MainCode, UNSET_CODE_OFFSET);
}

} // namespace
