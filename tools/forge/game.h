#pragma once
// The game description (game.txt) as the builders share it.
#include "forge/forge.h"

namespace koral::forge {

struct Game {
    std::string Title = "Untitled", Subtitle, Description;
    std::vector<std::string> Scripts; // global object scripts, relative to Data/Scripts/
    struct Variable {
        std::string Name;
        int32_t Value;
    };
    std::vector<Variable> Variables;
    std::vector<std::string> Sfx; // global sound effects, relative to Data/SoundFX/
    struct Player {
        std::string Animation, Script, Name;
    };
    std::vector<Player> Players;
    struct Stage {
        std::string Folder, Act, Name;
        bool Highlight;
    };
    std::vector<Stage> Lists[4]; // file order: presentation, regular, special, bonus
};

bool ReadGame(const fs::path& source, Game* game, Diagnostics* diag);
std::vector<uint8_t> EncodeGameConfig(const Game& game);

} // namespace koral::forge
