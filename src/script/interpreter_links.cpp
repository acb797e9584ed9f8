// The interpreter's and object processor's connections to the rest of the
// engine. A built-in whose subsystem is not part of the engine yet does
// nothing here (listed at the end of CallBuiltIn), and reads give 0.
#include "script/interpreter_links.h"

#include "player/player.h"
#include "script/interpreter.h"
#include "script/objects.h"
#include "script/vocabulary.h"
#include "stage/stage.h"

namespace koral::script::links {

namespace {

// The eight held and pressed flags the scripts see this frame.
bool KeyDownState[player::BUTTON_COUNT];
bool KeyPressState[player::BUTTON_COUNT];

} // namespace

const bool* KeyDownFlags() {
    return KeyDownState;
}
const bool* KeyPressFlags() {
    return KeyPressState;
}

void SetKeyDown(int32_t button, bool value) {
    if (button >= 0 && button < player::BUTTON_COUNT) KeyDownState[button] = value;
}

void SetKeyPress(int32_t button, bool value) {
    if (button >= 0 && button < player::BUTTON_COUNT) KeyPressState[button] = value;
}

int32_t* GlobalValue(int32_t) {
    return nullptr;
}
int32_t GlobalValueCount() {
    return 0;
}
uint8_t* MenuSelection(int32_t) {
    return nullptr;
}
int32_t ActiveStageListSize() {
    return 0;
}
int32_t MusicVolume() {
    return 0;
}
void SetMusicVolume(int32_t) {}
int32_t MusicCurrentTrack() {
    return 0;
}

bool PlayerHitbox(const player::PlayerRecord&, int32_t box[4]) {
    box[0] = box[1] = box[2] = box[3] = 0;
    return false;
}

void ReadPlayerControls(player::PlayerRecord& p) {
    player::ReadPlayerControls(p, KeyDownState, KeyPressState);
}
void StepPlayerAnimation(player::PlayerRecord&) {}
void MovePlayerInAir(player::PlayerRecord&) {}
void MovePlayerOnGround(player::PlayerRecord&) {}
void DrawPlayerSprite(int32_t, player::PlayerRecord&) {}

void CallBuiltIn(int32_t opcode, const int32_t*, const char*) {
    player::PlayerRecord* current = (CurrentPlayer >= 0 && CurrentPlayer < player::PLAYER_COUNT)
                                        ? &player::PlayerList[CurrentPlayer]
                                        : nullptr;
    switch (opcode) {
    case FUNC_LOAD_STAGE:
        stage::StageState = stage::StageLoad;
        return;
    case FUNC_DEFAULT_GROUND_MOVEMENT:
        if (current) player::DefaultGroundMovement(*current);
        return;
    case FUNC_DEFAULT_AIR_MOVEMENT:
        if (current) player::DefaultAirMovement(*current);
        return;
    case FUNC_DEFAULT_ROLLING_MOVEMENT:
        if (current) player::DefaultRollingMovement(*current);
        return;
    case FUNC_DEFAULT_GRAVITY_TRUE:
        if (current) player::DefaultGravityTrue(*current);
        return;
    case FUNC_DEFAULT_GRAVITY_FALSE:
        if (current) player::DefaultGravityFalse(*current);
        return;
    case FUNC_DEFAULT_JUMP_ACTION:
        if (current) player::DefaultJumpAction(*current);
        return;

    // No effect by design.
    case FUNC_DRAW_SPRITE_3D:
    case FUNC_SET_DEBUG_ICON:
    case FUNC_SET_WATER_COLOR:
        return;

    // Not connected yet: sheets, drawing, menus, palettes, music, sound
    // effects, object tile collision, box and platform collision, video.
    default:
        return;
    }
}

} // namespace koral::script::links
