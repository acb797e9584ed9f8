#pragma once
// The player's animation files: up to four sprite sheets (surface slots
// 16..19), the animations (frame lists with a speed and a loop frame), the
// hitbox table and the three base speeds. Only animation set 0 is ever
// loaded; it persists until another player is chosen. Main thread only; the
// loaders use the main file reader.

#include "subsystems/graphics/sprites.h"
#include "subsystems/stage/game_config.h"

#include <cstdint>

namespace koral::graphics {

constexpr int PLAYER_ASSET_COUNT = 2;       // player slots
constexpr int ANIMATION_COUNT = 64;         // animations per set
constexpr int ANIMATION_FRAME_COUNT = 4096; // frames of all animations of the loaded file
constexpr int HITBOX_COUNT = 32;            // ContactBox records
constexpr int ANIMATION_SHEET_COUNT = 4;    // sheet slots of a file, surfaces 16..19
constexpr int ANIMATION_SHEET_NAME_MAX = 32;
constexpr int PLAYER_SCRIPT_NAME_SIZE =
    128; // player strings of the game configuration: 127 characters
// Animations with fixed roles.
constexpr int WALKING_ANIMATION = 5;
constexpr int RUNNING_ANIMATION = 6;
constexpr int JUMPING_ANIMATION = 10;
constexpr int LIFE_ICON_ANIMATION = 15;

struct AnimationEntry {
    uint8_t FrameCount;
    uint8_t Speed;     // rewritten at run time for some animations by the animation step
    uint8_t LoopFrame; // frame to continue with after the last
    int32_t Frames;    // first frame: index into AnimationFrameList
};

// The animation part of a player's PlayerAssets record.
struct PlayerAnimationSet {
    AnimationEntry Animations[ANIMATION_COUNT];
    uint8_t BaseWalkingSpeed; // speed of animation 5 - 20 (8-bit)
    uint8_t BaseRunningSpeed; // speed of animation 6
    uint8_t BaseJumpingSpeed; // speed of animation 10 - 48 (8-bit)
};

// Eight boxes (left, top, right, bottom offsets from the player's position).
struct ContactBox {
    int8_t Left[8], Top[8], Right[8], Bottom[8];
};

extern PlayerAnimationSet PlayerAnimations[PLAYER_ASSET_COUNT];
// SheetNo holds the surface (16 + sheet slot), BoxNo the hitbox.
extern SpriteFrame AnimationFrameList[ANIMATION_FRAME_COUNT];
extern ContactBox ContactBoxes[HITBOX_COUNT];

// Loads "Data/Animations/" + fileName into set 0, AnimationFrameList,
// ContactBoxes and surface slots 16..19. False when the file cannot be opened
// (nothing changes). Limits: a sheet name over 32 characters ends the load;
// animations beyond 64, hitboxes beyond 32 and frames beyond 4096 are read and
// dropped; a truncated file stops at its end. Frames whose sheet byte is above
// 3 or names a sheet slot the file left empty get SheetNo 0.
bool ReadAnimationFile(const char* fileName);

// Developer menu (player chosen, set-up with 0): from the game configuration's
// players, stores the first two players' script names in PlayerScripts and
// loads the animation file of entry `player` (none when there is no such
// entry; the script names are still refreshed). Uses the file reader.
void LoadPlayerAssets(const stage::GameConfigRecord& config, int32_t player);

// Clears the animation sets, frames and hitboxes. Tests.
void ResetAnimations();

} // namespace koral::graphics
