/*
 * Checks the tables of script functions, variables and aliases, and the lookups that turn names
 * into ids. Opcodes and variable ids are direct indexes into their tables, so an entry that moves
 * changes what its number means. The alias test alone modifies shared tables, and it ends by
 * resetting them to the built-in entries.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "subsystems/script/vocabulary.h"

using namespace koral::script;

namespace {

int32_t Find(const char* name) {
    return FindScriptFunction(name, static_cast<int32_t>(strlen(name)));
}

TEST(Vocabulary, FunctionLookupIgnoresCaseAndNeverYieldsEnd) {
    EXPECT_EQ(Find("IfEqual"), FUNC_IF_EQUAL);
    EXPECT_EQ(Find("ifequal"), FUNC_IF_EQUAL);
    EXPECT_EQ(Find("IFEQUAL"), FUNC_IF_EQUAL);
    EXPECT_EQ(Find("ENDSWITCH"), FUNC_ENDSWITCH);
    // "End" does have a table entry, at FUNC_END, but the lookup reports it as not found. The next
    // two names show that the whole length must match, not just a prefix.
    EXPECT_EQ(Find("End"), -1);
    EXPECT_EQ(Find("IfEqua"), -1);
    EXPECT_EQ(Find("IfEqualX"), -1);
}

TEST(Vocabulary, TablesKeepTheBytecodeOrder) {
    struct Case {
        int32_t Opcode;
        const char* Name;
        int32_t Parameters;
    } cases[] = {{FUNC_END, "End", 0},
                 {FUNC_IF_EQUAL, "IfEqual", 3},
                 {FUNC_ELSE, "else", 0},
                 {FUNC_SWITCH, "switch", 2},
                 {FUNC_INTERPOLATE_XY, "InterpolateXY", 7},
                 {FUNC_SPRITE_FRAME, "SpriteFrame", 6},
                 {FUNC_LOAD_STAGE, "LoadStage", 0},
                 {FUNC_STOP_STAGE_SFX, "StopStageSfx", 1}};
    for (const Case& c : cases) {
        EXPECT_STREQ(FunctionTable[c.Opcode].Name, c.Name);
        EXPECT_EQ(FunctionTable[c.Opcode].ParameterCount, c.Parameters) << c.Name;
    }
    // Entries written as a base plus an offset also check that grouped ids are consecutive, such
    // as KeyPress.Start seven after the first key.
    struct Var {
        int32_t Id;
        const char* Name;
    } vars[] = {{VAR_OBJECT_TYPE, "Object.Type"},
                {VAR_OBJECT_VALUE0 + 7, "Object.Value7"},
                {VAR_TEMP_VALUE0, "TempValue0"},
                {VAR_KEY_PRESS_UP + 7, "KeyPress.Start"},
                {VAR_GLOBAL, "Global"},
                {VAR_OBJECT_ENTITY_NO, "Object.EntityNo"},
                {VAR_PLAYER_ROLLING_DECELERATION, "Player.RollingDeceleration"},
                {VAR_PLAYER_COLLISION_LEFT + 3, "Player.CollisionBottom"},
                {VAR_PLAYER_VISIBLE, "Player.Visible"},
                {VAR_STAGE_X_BOUNDARY1 + 3, "Stage.YBoundary2"},
                {VAR_OBJECT_OUT_OF_BOUNDS, "Object.OutOfBounds"}};
    for (const Var& v : vars) {
        EXPECT_STREQ(VariableTable[v.Id], v.Name);
        // Looking the name up again must return the same id, so table and search agree in both
        // directions.
        EXPECT_EQ(FindScriptVariable(v.Name), v.Id);
    }
    EXPECT_EQ(FindScriptVariable("object.xpos"), VAR_OBJECT_XPOS);
    EXPECT_EQ(FindScriptVariable("Object.Nothing"), -1);
}

// With a shared name, a lookup could return only one of the two ids.
TEST(Vocabulary, VariableNamesAreUnique) {
    for (int a = 0; a < VARIABLE_COUNT; ++a)
        for (int b = a + 1; b < VARIABLE_COUNT; ++b)
            EXPECT_STRNE(VariableTable[a], VariableTable[b]);
}

TEST(Vocabulary, AliasResetKeepsOnlyTheBuiltIns) {
    EXPECT_STREQ(AliasTable[0].Name, "true");
    EXPECT_STREQ(AliasTable[24].Name, "FLIP_XY");
    EXPECT_STREQ(AliasTable[24].Value, "3");
    EXPECT_STREQ(AliasTable[19].Name, "FX_INK"); // the duplicated FX entries stay
    AliasCount = 35;
    // Fills ten entries directly after the last built-in, index 24, so the reset has names to
    // clear.
    for (int i = 25; i < 35; ++i) {
        AliasTable[i].Name[0] = 'A';
        AliasTable[i].Name[1] = 0;
    }
    ResetScriptAliases();
    EXPECT_EQ(AliasCount, BUILTIN_ALIAS_COUNT);
    for (int i = BUILTIN_ALIAS_COUNT; i < ALIAS_COUNT; ++i) EXPECT_EQ(AliasTable[i].Name[0], 0);
    EXPECT_STREQ(AliasTable[1].Name, "false");
}

} // namespace
