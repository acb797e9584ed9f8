#pragma once
// The game description (game.txt) as the builders share it.
#include "forge/forge.h"

#include <functional>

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
    // Object types a player collects, with the box the check below tests.
    struct Collectible {
        std::string Type;
        int Left, Top, Right, Bottom;
    };
    std::vector<Collectible> Collectibles;
};

bool ReadGame(const fs::path& source, Game* game, Diagnostics* diag);
std::vector<uint8_t> EncodeGameConfig(const Game& game);

// An object as an act places it, by type name.
struct PlacedObject {
    std::string Type;
    int X, Y;
};
// Reports (as errors) every placed collectible whose whole box lies in
// pixels for which solidAt(x, y) holds: no player can ever reach it.
bool CheckCollectiblesReachable(const std::string& where, const Game& game,
                                const std::vector<PlacedObject>& objects,
                                const std::function<bool(int, int)>& solidAt, Diagnostics* diag);

} // namespace koral::forge
