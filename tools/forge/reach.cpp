// Collectibles out of reach: an object a player is meant to collect but whose
// box the act buries completely in solid ground.
#include "forge/game.h"

namespace koral::forge {

bool CheckCollectiblesReachable(const std::string& where, const Game& game,
                                const std::vector<PlacedObject>& objects,
                                const std::function<bool(int, int)>& solidAt, Diagnostics* diag) {
    bool ok = true;
    for (const PlacedObject& o : objects) {
        for (const Game::Collectible& c : game.Collectibles) {
            if (c.Type != o.Type) continue;
            bool buried = true;
            for (int y = o.Y + c.Top; buried && y <= o.Y + c.Bottom; ++y)
                for (int x = o.X + c.Left; buried && x <= o.X + c.Right; ++x)
                    buried = solidAt(x, y);
            if (!buried) continue;
            diag->Error(where, o.Type + " at (" + std::to_string(o.X) + ", " + std::to_string(o.Y) +
                                   ") lies inside solid tiles: no player can reach it");
            ok = false;
        }
    }
    return ok;
}

} // namespace koral::forge
