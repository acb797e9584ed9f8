// The interpreter's and object processor's connections to the rest of the
// engine. A built-in whose subsystem is not part of the engine yet does
// nothing here (listed at the end of CallBuiltIn), and reads give 0.
#include "script/interpreter_links.h"

#include "graphics/palette.h"
#include "input/input.h"
#include "player/collision.h"
#include "player/player.h"
#include "script/interpreter.h"
#include "script/objects.h"
#include "script/vocabulary.h"
#include "stage/game_config.h"
#include "stage/stage.h"

namespace koral::script::links {

namespace {

// Gives the address of the flag instead of its value, so one switch serves reading and writing,
// for held keys as well as fresh presses. An unknown button gives null, which each caller tests
// before use.
bool* KeyFlag(input::KeyFlags& flags, int32_t button) {
    switch (button) {
    case input::BUTTON_UP:
        return &flags.Up;
    case input::BUTTON_DOWN:
        return &flags.Down;
    case input::BUTTON_LEFT:
        return &flags.Left;
    case input::BUTTON_RIGHT:
        return &flags.Right;
    case input::BUTTON_A:
        return &flags.ButtonA;
    case input::BUTTON_B:
        return &flags.ButtonB;
    case input::BUTTON_C:
        return &flags.ButtonC;
    case input::BUTTON_START:
        return &flags.Start;
    default:
        return nullptr;
    }
}

} // namespace

// An unknown button reads as not held.
bool KeyDownFlag(int32_t button) {
    const bool* f = KeyFlag(input::KeyDown, button);
    return f && *f;
}

bool KeyPressFlag(int32_t button) {
    const bool* f = KeyFlag(input::KeyPress, button);
    return f && *f;
}

// Changes the input system's own flag, so later readers of input::KeyDown see the new value. An
// unknown button is ignored.
void SetKeyDown(int32_t button, bool value) {
    if (bool* f = KeyFlag(input::KeyDown, button)) *f = value;
}

void SetKeyPress(int32_t button, bool value) {
    if (bool* f = KeyFlag(input::KeyPress, button)) *f = value;
}

// Hands out the live slot, so a caller can read or write through it but must test for null first.
// The limit is the fixed GLOBALVAR_COUNT, not the number GlobalValueCount returns, so an index
// past that number can still get a slot.
int32_t* GlobalValue(int32_t index) {
    if (index < 0 || index >= stage::GLOBALVAR_COUNT) return nullptr;
    return &stage::GlobalValues.Values[index];
}

int32_t GlobalValueCount() {
    return stage::GlobalValues.Count;
}

// An ActiveList outside the table counts as an empty list.
int32_t ActiveStageListSize() {
    const int32_t list = stage::Stage.ActiveList;
    if (list < 0 || list >= stage::STAGELIST_COUNT) return 0;
    return stage::StageLists[list].Count;
}

// Not connected yet: the text menus and the music state.
uint8_t* MenuSelection(int32_t) {
    return nullptr;
}
int32_t MusicVolume() {
    return 0;
}
void SetMusicVolume(int32_t) {}
int32_t MusicCurrentTrack() {
    return 0;
}

// Copies the first box of the player's current hitbox in the order left, top, right, bottom. The
// result is false when all four edges are 0; box is filled in either case.
bool PlayerHitbox(const player::PlayerRecord& p, int32_t box[4]) {
    const player::HitboxBox b = player::GetPlayerHitbox(p).Boxes[0];
    box[0] = b.Left, box[1] = b.Top, box[2] = b.Right, box[3] = b.Bottom;
    return b.Left || b.Top || b.Right || b.Bottom;
}

void ReadPlayerControls(player::PlayerRecord& p) {
    bool down[player::BUTTON_COUNT], press[player::BUTTON_COUNT];
    // The same number b indexes the player's arrays and selects a key in KeyFlag, so the player's
    // button order has to agree with the input::BUTTON_ values.
    for (int32_t b = 0; b < player::BUTTON_COUNT; ++b) {
        down[b] = KeyDownFlag(b);
        press[b] = KeyPressFlag(b);
    }
    player::ReadPlayerControls(p, down, press);
}
void StepPlayerAnimation(player::PlayerRecord& p) {
    player::StepPlayerAnimation(p);
}
void MovePlayerInAir(player::PlayerRecord& p) {
    player::MovePlayerInAir(p);
}
void MovePlayerOnGround(player::PlayerRecord& p) {
    player::MovePlayerOnGround(p);
}
void DrawPlayerSprite(int32_t, player::PlayerRecord& p) {
    // Must come before the draw call, so that the angle is worked out from the animation and
    // rotation as they stand after the change.
    player::ApplyAnimationChange(p);
    player::DrawPlayerSprite(p, PlayerDrawAngle(p.Animation, p.Rotation));
}

// Runs one built-in, picked by opcode, with its numbers in op and its string in text. Nothing is
// returned: the collision cases report through ScriptRegisters.CheckResult. The fade and tint
// cases read up to op[5], so op must hold at least six values for them.
void CallBuiltIn(int32_t opcode, const int32_t* op, const char* text) {
    // Stays null when CurrentPlayer is not a valid index; the cases that need a player then do
    // nothing.
    player::PlayerRecord* current = (CurrentPlayer >= 0 && CurrentPlayer < player::PLAYER_COUNT)
                                        ? &player::PlayerList[CurrentPlayer]
                                        : nullptr;
    switch (opcode) {
    case FUNC_LOAD_STAGE:
        // Only switches the stage state; no loading happens inside this call.
        stage::StageState = stage::StageLoad;
        return;

    case FUNC_LOAD_PALETTE:
        // op[0] is not read: the name arrives in text, and the numbers start at op[1].
        graphics::LoadPalette(text, op[1], op[2]);
        return;
    case FUNC_ROTATE_PALETTE:
        graphics::RotatePalette(op[0], op[1], op[2] != 0);
        return;
    case FUNC_SET_FADE:
        graphics::SetFade(op[0], op[1], op[2], op[3], op[4], op[5]);
        return;
    case FUNC_SET_BLEND_TABLE:
        graphics::SetBlendTable(op[0], op[1], op[2], op[3]);
        return;
    case FUNC_SET_TINT_TABLE:
        graphics::SetTintTable(op[0], op[1], op[2], op[3], op[4], op[5]);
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

    // Object tile collision: the floor side (0) only, for the running object.
    case FUNC_OBJECT_TILE_COLLISION:
    case FUNC_OBJECT_TILE_GRIP:
        // When this test fails, CheckResult keeps its earlier value, so a script that reads it
        // sees an older result.
        if (op[0] == 0 && RunningObject >= 0 && RunningObject < OBJECT_COUNT) {
            ObjectEntity& o = ObjectEntityList[RunningObject];
            // X goes in by value but Y by address, so the player code can move the object
            // vertically. Its answer lands in the register that scripts read as VAR_CHECK_RESULT.
            ScriptRegisters.CheckResult =
                opcode == FUNC_OBJECT_TILE_COLLISION
                    ? player::ObjectTileCollision(o.XPos, &o.YPos, op[1], op[2], op[3])
                    : player::ObjectTileGrip(o.XPos, &o.YPos, op[1], op[2], op[3]);
        }
        return;
    // Box (1) and platform (2) collision; the touch test (0) is the interpreter's.
    case FUNC_PLAYER_OBJECT_COLLISION:
        if ((op[0] == 1 || op[0] == 2) && current && RunningObject >= 0 &&
            RunningObject < OBJECT_COUNT) {
            const ObjectEntity& o = ObjectEntityList[RunningObject];
            // Shifts a 16.16 position by whole pixels. With pos 6553600 (100.0) and pixels -16 the
            // edge is 5505024 (84.0). The unsigned arithmetic makes an overflow wrap round instead
            // of being undefined.
            auto edge = [](int32_t pos, int32_t pixels) {
                return int32_t(uint32_t(pos) + uint32_t(pixels) * 65536u);
            };
            // op[1] to op[4] are offsets from the object's position, in the order left, top,
            // right, bottom.
            const int32_t l = edge(o.XPos, op[1]), t = edge(o.YPos, op[2]);
            const int32_t r = edge(o.XPos, op[3]), b = edge(o.YPos, op[4]);
            // The object is passed only as four edge values, so these calls get a reference to the
            // player but none to the object.
            ScriptRegisters.CheckResult =
                op[0] == 1 ? player::PlayerBoxCollision(*current, l, t, r, b)
                           : player::PlayerPlatformCollision(*current, l, t, r, b);
        }
        return;

    // No effect by design.
    case FUNC_DRAW_SPRITE_3D:
    // These leave CheckResult as it was.
    case FUNC_SET_DEBUG_ICON:
    case FUNC_SET_WATER_COLOR:
        return;

    // Not connected yet: sheets, drawing, menus, palettes, music, sound
    // effects, video.
    default:
        return;
    }
}

} // namespace koral::script::links
