#pragma once
// The object table: every entity of a stage (players included), its per-frame
// processing in index order, the seven draw lists, and the two script
// operations that create entities. Main thread only.

#include <cstdint>

namespace koral::script {

// Table regions: 0 and 1 player objects; 2..31 free for scripts by explicit
// index; 32..1055 the act's objects in act-file order; 1056..1183 temporary
// objects made by CreateTempObject (1056 also hosts the startup subs).
constexpr int OBJECT_COUNT = 1184;
constexpr int PLAYER_OBJECT_COUNT = 2;
constexpr int FIRST_ACT_OBJECT = 32;
constexpr int FIRST_TEMP_OBJECT = 1056;
constexpr int DRAW_LIST_COUNT = 7;     // DrawOrder 0..6 draws; 7 or more is never drawn
constexpr int32_t DEFAULT_SCALE = 512; // 1.0 in the sprite primitives

// Object types: 0 an empty slot, 1 a player object, 2..255 a scripted type.
constexpr uint8_t TYPE_BLANK = 0;
constexpr uint8_t TYPE_PLAYER = 1;

// Player object modes (PropertyValue of entities 0 and 1).
constexpr uint8_t PLAYER_MODE_NORMAL = 0;
constexpr uint8_t PLAYER_MODE_MAIN_ONLY = 1;
constexpr uint8_t PLAYER_MODE_FREE_FLIGHT = 2;

struct ObjectEntity {
    int32_t XPos; // 16.16; upper 16 bits as a signed number are the integer X
    int32_t YPos; // 16.16, downwards
    int32_t Value0, Value1, Value2, Value3, Value4, Value5, Value6, Value7; // free for scripts
    int32_t Scale;                                                          // 512 = full size
    int32_t Rotation;                                                       // 512 steps per turn
    uint8_t Type;          // TYPE_BLANK, TYPE_PLAYER or an ObjectTypeScript index
    uint8_t PropertyValue; // per-entity parameter; the mode for a player object
    uint8_t State;
    uint8_t Priority;  // 0: active only inside the activity window; else always
    uint8_t DrawOrder; // draw list 0..6; 7 or more: not drawn
    uint8_t Direction; // FLIP_NONE .. FLIP_XY
    uint8_t InkEffect; // INK_NONE, INK_BLEND, INK_TINT
    uint8_t Frame;     // frame within the type's defined frames
};

extern ObjectEntity ObjectEntityList[OBJECT_COUNT];

struct DrawListRecord {
    int32_t Entities[OBJECT_COUNT];
    int32_t Count;
};
extern DrawListRecord DrawList[DRAW_LIST_COUNT];

// The entity whose sub runs (or which is being drawn); object variables without
// an index refer to it.
extern int32_t RunningObject;
// The player (0 or 1) that Player. variables and player functions act on.
extern int32_t CurrentPlayer;

// Stage loading, before placing the act's objects: every entity to zero, then
// DrawOrder 3 and Scale 512.
void ClearObjectTable();

// Stage loading, after the act's objects are placed: clears DefinedFrames,
// selects player 0, puts TempObjectPos on 1056 and runs the startup sub of
// every type 0..255 with entity 1056 as the running object (its Type set to
// the type), recording each type's Frames, SpriteSheet (0 before the sub)
// and FrameCount. Entity 1056's Type is 0 afterwards.
void RunStartupSubs();

// Stage loop, once per processed frame (running frames and the single frame a
// paused stage steps): activity window, player objects, main and
// player-interaction subs, and the rebuild of the seven draw lists.
void ProcessObjectTable();

// Stage loop drawing sequence, list 0..6 (other values draw nothing): draws
// player sprites directly and runs the draw sub of every script object listed.
void DrawObjectLayer(int32_t list);

// Script function: entity slot becomes a fresh object of the given type at
// (x, y) (16.16, stored unchanged); type and property keep their low 8 bits.
// A slot outside the table does nothing.
void ResetObjectEntity(int32_t slot, int32_t type, int32_t propertyValue, int32_t x, int32_t y);

// Script function: advances TempObjectPos once (1183 wraps to 1056) when its
// slot is taken, then writes the new object there as ResetObjectEntity does,
// with Priority 1. Replaces a live object when the next slot is taken too.
void CreateTempObject(int32_t type, int32_t propertyValue, int32_t x, int32_t y);

// True when the integer position lies strictly inside the activity window
// around the camera (also the complement of Object.OutOfBounds).
bool InsideActivityWindow(const ObjectEntity& entity);

// Drawing angle (512 steps) of a player sprite: 0, except for animations 5,
// 6, 8 and 34, which snap the player's Rotation to multiples of 64.
int32_t PlayerDrawAngle(int32_t animation, int32_t rotation);

} // namespace koral::script
