#pragma once
// A scratch game folder for loader tests: a temporary game folder made the
// working directory for the test's lifetime, with helpers to write files under
// it.

#include "common/game_folder.h"

namespace koral::test {

class GameDir : public koral::testing::GameFolder {
public:
    GameDir() : GameFolder("gfx") { Enter(); }
};

} // namespace koral::test
