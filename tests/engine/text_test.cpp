/*
 * Checks that bounded text copying and appending stay terminated and report a cut as false, and
 * that names compare loosely.
 */
#include "ground/text.h"

#include <gtest/gtest.h>

using namespace koral::engine;

TEST(Text, CopyTextCutsAtCapacity) {
    char dst[4];
    EXPECT_TRUE(CopyText(dst, sizeof(dst), "abc"));
    EXPECT_STREQ(dst, "abc");
    EXPECT_FALSE(CopyText(dst, sizeof(dst), "abcdef"));
    EXPECT_STREQ(dst, "abc");
    // Three characters and the terminator already fill the buffer.
    EXPECT_FALSE(AppendText(dst, sizeof(dst), "x"));
}

TEST(Text, NamesMatchByThirtyTwoRule) {
    EXPECT_TRUE(NamesMatch("Data/Game/", "DATA/game/"));
    EXPECT_FALSE(NamesMatch("Data", "Dat"));
    // Codes 32 apart match even outside the letters: '0' (48) and 16 (DLE).
    EXPECT_TRUE(NamesMatch("R0", "r\x10"));
}
