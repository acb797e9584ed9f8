#pragma once
// The two player records, the shared input history, and the movement
// functions every player shares. Positions and speeds are 16.16 fixed point;
// angles have 256 steps per turn.

#include <cstdint>

namespace koral::player {

constexpr int PLAYER_COUNT = 2; // entities 0 and 1 are the player objects

struct PlayerRecord {
    int32_t XPos, YPos;             // centre in the stage, 16.16
    int32_t XVelocity, YVelocity;   // applied by the collision pass
    int32_t Speed;                  // ground speed along the surface (air: horizontal)
    int32_t ScreenXPos, ScreenYPos; // drawing position, set by the camera
    int32_t Angle;                  // surface angle, 0..255 (tables are read with Angle & 255)
    int32_t Rotation;               // drawing rotation, 0..255
    int32_t Timer;                  // 1 after a jump while it can still be cut short
    uint8_t Type;                   // animation set in PlayerAssets
    uint8_t State;                  // state sub run each frame
    uint8_t CollisionMode;          // 0 floor, 1 right wall, 2 roof, 3 left wall
    int32_t AnimationTimer;         // internal: a frame advances each 240
    uint8_t Animation;
    uint8_t AnimationSpeed;    // 0: the animation's own speed
    uint8_t PreviousAnimation; // internal
    uint8_t Frame;
    uint8_t Direction; // 0 right, 1 left
    uint8_t Skidding;
    uint8_t Pushing;
    uint8_t CollisionPlane; // 0 path A, 1 path B
    int8_t ControlMode;     // 0 keys, 1 replay, -1 script
    uint8_t FrictionLoss;
    int32_t LookPos;
    int32_t TopSpeed, Acceleration, Deceleration, AirAcceleration, AirDeceleration;
    int32_t GravityStrength, JumpStrength, RollingAcceleration, RollingDeceleration;
    uint8_t Visible;
    uint8_t TileCollisions;
    uint8_t ObjectInteraction;
    uint8_t Left, Right, Up, Down, JumpPress, JumpHold;
    uint8_t FollowPlayer1;
    uint8_t TrackScroll;
    uint8_t Gravity; // 0 on the ground, 1 in the air
    uint8_t Water;
    uint8_t Flailing[3]; // left, middle, right ground sensors found ground
    uint8_t RunningSpeed, WalkingSpeed, JumpingSpeed;
};

extern PlayerRecord PlayerList[PLAYER_COUNT];

// Shift registers of the controls, shared by both players; bit 0 is the newest
// frame, bit 15 the value of 15 steps earlier. Never cleared by the engine.
struct InputHistoryRecord {
    uint16_t Up, Down, Left, Right, JumpPress, JumpHold;
};
extern InputHistoryRecord InputHistory;

// The eight buttons as the stage loop copies them for scripts and players.
enum Button {
    BUTTON_UP,
    BUTTON_DOWN,
    BUTTON_LEFT,
    BUTTON_RIGHT,
    BUTTON_A,
    BUTTON_B,
    BUTTON_C,
    BUTTON_START,
    BUTTON_COUNT
};

// Object processing, per player object, before its scripts run: fills the
// controls from the keys (keyDown/keyPress in Button order), the replay
// history, or (ControlMode -1) keeps what the script set; updates InputHistory.
void ReadPlayerControls(PlayerRecord& player, const bool* keyDown, const bool* keyPress);

// Object processing, after a player object's scripts (normal play; before its
// main sub in mode 1): on the ground rewrites the speeds of animations 10, 5,
// 6 and 8 in the player's animation set from Speed, adds the step to the
// animation timer and advances Frame at most once, looping at the end.
void StepPlayerAnimation(PlayerRecord& player);

// Shared by the animation step and the player sprite's drawing, whichever meets
// a change of Animation first: shifts YPos by the difference of the bottoms of
// hitboxes 0 and 1 when entering or leaving animation 10, records the new
// animation and restarts it at frame 0. False (nothing done) when unchanged.
bool ApplyAnimationChange(PlayerRecord& player);

// Object drawing, for a player object in a draw list, after the animation
// change was applied: draws frame Frame of the player's animation at its
// screen position, turned by rotation (512 steps). Nothing is drawn when the
// player is not Visible or its set has no such frame. True when drawn.
bool DrawPlayerSprite(const PlayerRecord& player, int32_t rotation);

// Script functions without operands; each acts on the current player's record.
// Tables are read with Angle & 255.
void DefaultGroundMovement(PlayerRecord& player);
void DefaultAirMovement(PlayerRecord& player);
void DefaultRollingMovement(PlayerRecord& player);
void DefaultGravityTrue(PlayerRecord& player);
void DefaultGravityFalse(PlayerRecord& player);
void DefaultJumpAction(PlayerRecord& player);

// Every field of a player record by its name, in record order (the internal
// animation timer and previous animation as AnimationTimer and
// PreviousAnimation, Flailing as Flailing0..2). For koral-tool run's
// --dump-player and for tests; fills at most capacity entries, returns how many.
struct PlayerField {
    const char* Name;
    int32_t Value;
};
constexpr int PLAYER_FIELD_COUNT = 53;
int ListPlayerFields(const PlayerRecord& player, PlayerField* out, int capacity);

} // namespace koral::player
