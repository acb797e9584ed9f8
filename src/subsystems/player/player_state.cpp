// Definitions of the player subsystem's global state.
#include "subsystems/player/player.h"

namespace koral::player {

PlayerRecord PlayerList[PLAYER_COUNT];
InputHistoryRecord InputHistory;

} // namespace koral::player
