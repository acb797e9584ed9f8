// Every script variable's storage and write rule. Byte fields read
// zero-extended and store their low 8 bits; flags store 1 for any non-zero
// value; read-only variables ignore writes. Entity numbers, global indices and
// Flailing indices outside their tables read 0 and ignore writes.
#include "ground/engine.h"
#include "subsystems/player/player.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/script/interpreter_access.h"
#include "subsystems/script/interpreter_links.h"
#include "subsystems/script/objects.h"
#include "subsystems/stage/stage.h"

namespace koral::script {

namespace {

// The read and the write of Flailing share this bound, so both accept exactly the indices 0 to 2.
constexpr int FLAILING_COUNT = 3;

player::PlayerRecord* CurrentPlayerRecord() {
    // A null result is how player variables behave when there is no current player: the read path
    // turns it into 0 and the write path drops the value.
    if (CurrentPlayer < 0 || CurrentPlayer >= player::PLAYER_COUNT) return nullptr;
    return &player::PlayerList[CurrentPlayer];
}

int32_t ReadPlayerVariable(const player::PlayerRecord& p, int32_t id, int32_t entity) {
    // The literal ids here and in the WritePlayer functions have to agree: 78 is Animation in
    // both. Changing one side alone would make a script read back a different field from the one
    // it wrote.
    switch (id) {
    case 62:
        return p.Type;
    case 63:
        return p.State;
    case 64:
        return p.ControlMode; // signed byte: -1 stays -1
    case 65:
        return p.CollisionMode;
    case 66:
        return p.CollisionPlane;
    case 67:
        return p.XPos;
    case 68:
        return p.YPos;
    case 69:
        return p.ScreenXPos;
    case 70:
        return p.ScreenYPos;
    case 71:
        return p.Speed;
    case 72:
        return p.XVelocity;
    case 73:
        return p.YVelocity;
    case 74:
        return p.Gravity;
    case 75:
        return p.Angle;
    case 76:
        return p.Rotation;
    case 77:
        return p.Direction;
    case 78:
        return p.Animation;
    case 79:
        return p.Frame;
    case 80:
        return p.Skidding;
    case 81:
        return p.Pushing;
    case 82:
        return p.FrictionLoss;
    case 83:
        return p.WalkingSpeed;
    case 84:
        return p.RunningSpeed;
    case 85:
        return p.JumpingSpeed;
    case 86:
        return p.TrackScroll;
    case 87:
        return p.Up;
    case 88:
        return p.Down;
    case 89:
        return p.Left;
    case 90:
        return p.Right;
    case 91:
        return p.JumpPress;
    case 92:
        return p.JumpHold;
    case 93:
        return p.FollowPlayer1;
    case 94:
        return p.LookPos;
    case 95:
        return p.Water;
    case 96:
        return p.TopSpeed;
    case 97:
        return p.Acceleration;
    case 98:
        return p.Deceleration;
    case 99:
        return p.AirAcceleration;
    case 100:
        return p.AirDeceleration;
    case 101:
        return p.GravityStrength;
    case 102:
        return p.JumpStrength;
    case 103:
        return p.RollingAcceleration;
    case 104:
        return p.RollingDeceleration;
    case VAR_PLAYER_ENTITY_NO:
        // The number comes from CurrentPlayer and not from the record; the two match because
        // ReadScriptVariable passes in the current player's record.
        return CurrentPlayer;
    case 106:
    case 107:
    case 108:
    case 109: {
        int32_t box[4];
        // The return value can be ignored because the array is filled in either case, with zeros
        // when there is no hitbox. The four ids are consecutive in the order left, top, right,
        // bottom, so 108 reads box[2], the right offset.
        links::PlayerHitbox(p, box);
        return box[id - VAR_PLAYER_COLLISION_LEFT];
    }
    case VAR_PLAYER_FLAILING:
        // For this id the entity operand is an index into the player's own array, not an object
        // number.
        if (entity < 0 || entity >= FLAILING_COUNT) return 0;
        return p.Flailing[entity];
    case VAR_PLAYER_TIMER:
        return p.Timer;
    case VAR_PLAYER_ANIMATION_SPEED:
        return p.AnimationSpeed;
    case VAR_PLAYER_TILE_COLLISIONS:
        return p.TileCollisions;
    case VAR_PLAYER_OBJECT_INTERACTION:
        return p.ObjectInteraction;
    case VAR_PLAYER_VISIBLE:
        return p.Visible;
    default:
        return 0;
    }
}

// Type, state, control mode, collision mode and plane; false for any other id.
bool WritePlayerKind(player::PlayerRecord& p, int32_t id, int32_t value) {
    // The conversion keeps the value modulo 256, so 300 is stored as 44 and -1 as 255. Returning
    // true tells WritePlayerVariable that the id has been dealt with.
    const uint8_t b = static_cast<uint8_t>(value);
    switch (id) {
    case 62:
        p.Type = b;
        return true;
    case 63:
        p.State = b;
        return true;
    case 64:
        // The byte is reinterpreted as signed, so writing either -1 or 255 stores -1, which
        // ReadPlayerVariable returns as -1.
        p.ControlMode = static_cast<int8_t>(b);
        return true;
    case 65:
        p.CollisionMode = b;
        return true;
    case 66:
        p.CollisionPlane = b;
        return true;
    default:
        return false;
    }
}

// Position, speeds, gravity and angles; false for any other id.
bool WritePlayerMotion(player::PlayerRecord& p, int32_t id, int32_t value) {
    // Gravity is the only field in this group that takes the byte; the others take the whole
    // value, which positions and velocities need for their range and sign.
    const uint8_t b = static_cast<uint8_t>(value);
    switch (id) {
    case 67:
        p.XPos = value;
        return true;
    case 68:
        p.YPos = value;
        return true;
    case 69:
        p.ScreenXPos = value;
        return true;
    case 70:
        p.ScreenYPos = value;
        return true;
    case 71:
        p.Speed = value;
        return true;
    case 72:
        p.XVelocity = value;
        return true;
    case 73:
        p.YVelocity = value;
        return true;
    case 74:
        p.Gravity = b;
        return true;
    case 75:
        p.Angle = value;
        return true;
    case 76:
        p.Rotation = value;
        return true;
    default:
        return false;
    }
}

// Direction, animation and its speeds, camera tracking, the control flags,
// look position and water; false for any other id.
bool WritePlayerLook(player::PlayerRecord& p, int32_t id, int32_t value) {
    // The byte fields are not reduced to 0 or 1: writing 2 to Up stores 2, and writing 256 stores
    // 0. Stage flags differ, since any non-zero value becomes 1 there.
    const uint8_t b = static_cast<uint8_t>(value);
    switch (id) {
    case 77:
        p.Direction = b;
        return true;
    case 78:
        p.Animation = b;
        return true;
    case 79:
        p.Frame = b;
        return true;
    case 80:
        p.Skidding = b;
        return true;
    case 81:
        p.Pushing = b;
        return true;
    case 82:
        p.FrictionLoss = b;
        return true;
    case 83:
        p.WalkingSpeed = b;
        return true;
    case 84:
        p.RunningSpeed = b;
        return true;
    case 85:
        p.JumpingSpeed = b;
        return true;
    case 86:
        p.TrackScroll = b;
        return true;
    case 87:
        p.Up = b;
        return true;
    case 88:
        p.Down = b;
        return true;
    case 89:
        p.Left = b;
        return true;
    case 90:
        p.Right = b;
        return true;
    case 91:
        p.JumpPress = b;
        return true;
    case 92:
        p.JumpHold = b;
        return true;
    case 93:
        p.FollowPlayer1 = b;
        return true;
    case 94:
        // The one field of this group that takes the whole value, so a negative look position is
        // not cut to a byte.
        p.LookPos = value;
        return true;
    case 95:
        p.Water = b;
        return true;
    default:
        return false;
    }
}

// The movement constants; false for any other id.
bool WritePlayerPhysics(player::PlayerRecord& p, int32_t id, int32_t value) {
    // These constants are stored in full and without a range check, so a script may set zero or
    // negative values, and the movement code receives them as written.
    switch (id) {
    case 96:
        p.TopSpeed = value;
        return true;
    case 97:
        p.Acceleration = value;
        return true;
    case 98:
        p.Deceleration = value;
        return true;
    case 99:
        p.AirAcceleration = value;
        return true;
    case 100:
        p.AirDeceleration = value;
        return true;
    case 101:
        p.GravityStrength = value;
        return true;
    case 102:
        p.JumpStrength = value;
        return true;
    case 103:
        p.RollingAcceleration = value;
        return true;
    case 104:
        p.RollingDeceleration = value;
        return true;
    default:
        return false;
    }
}

// The player fields past the VariableTable order (flailing, timer, animation
// speed, the collision and visibility switches).
void WritePlayerFlags(player::PlayerRecord& p, int32_t id, int32_t entity, int32_t value) {
    // This is the last step of the chain, so it returns nothing: an id that reaches the default
    // case is simply ignored.
    const uint8_t b = static_cast<uint8_t>(value);
    switch (id) {
    case VAR_PLAYER_FLAILING:
        if (entity >= 0 && entity < FLAILING_COUNT) p.Flailing[entity] = b;
        return;
    case VAR_PLAYER_TIMER:
        p.Timer = value;
        return;
    case VAR_PLAYER_ANIMATION_SPEED:
        p.AnimationSpeed = b;
        return;
    case VAR_PLAYER_TILE_COLLISIONS:
        p.TileCollisions = b;
        return;
    case VAR_PLAYER_OBJECT_INTERACTION:
        p.ObjectInteraction = b;
        return;
    case VAR_PLAYER_VISIBLE:
        p.Visible = b;
        return;
    default:
        return; // EntityNo and the hitbox offsets are read-only
    }
}

// A script's write to a player field: a byte field keeps the value's low
// byte, a 32-bit field the whole value.
void WritePlayerVariable(player::PlayerRecord& p, int32_t id, int32_t entity, int32_t value) {
    // Each helper is tried until one claims the id. No id appears in two of them, so their order
    // does not change the result. A new writable field needs a case in one helper and in
    // ReadPlayerVariable, and IsPlayerVariable must accept its id; otherwise the write is silently
    // lost.
    if (WritePlayerKind(p, id, value) || WritePlayerMotion(p, id, value) ||
        WritePlayerLook(p, id, value) || WritePlayerPhysics(p, id, value))
        return;
    WritePlayerFlags(p, id, entity, value);
}

bool IsPlayerVariable(int32_t id) {
    // One unbroken range, ending with Flailing, plus five ids listed singly. An id left out here
    // never reaches the player functions; it goes on to the stage switch, where it reads 0 and
    // ignores writes.
    return (id >= VAR_PLAYER_TYPE && id <= VAR_PLAYER_FLAILING) || id == VAR_PLAYER_TIMER ||
           id == VAR_PLAYER_ANIMATION_SPEED || id == VAR_PLAYER_TILE_COLLISIONS ||
           id == VAR_PLAYER_OBJECT_INTERACTION || id == VAR_PLAYER_VISIBLE;
}

// A write to a current camera limit that changes it also sets its target.
void WriteBoundary(int32_t& limit, int32_t& target, int32_t value) {
    // Writing the value a limit already has must not disturb a target that differs from it. With a
    // limit of 1000 and a target of 1200, writing 1000 changes nothing, so the target stays at
    // 1200, while writing 800 sets both to 800.
    if (limit == value) return;
    limit = value;
    target = value;
}

} // namespace

int32_t ReadScriptVariable(int32_t id, int32_t entity) {
    // The low ids are served by the fast accessor and have no case below. WriteScriptVariable
    // makes the same split, and the two tests must stay equal so that a variable is read from
    // where it was written. A negative id skips this and ends up reading 0.
    if (id >= 0 && id <= VAR_ARRAY_POS1) return ReadVariableFast(id, entity);
    if (IsPlayerVariable(id)) {
        // Player variables refer to the current player whatever entity the script names; the
        // operand matters only for Flailing.
        const player::PlayerRecord* p = CurrentPlayerRecord();
        return p ? ReadPlayerVariable(*p, id, entity) : 0;
    }
    stage::StageValues& s = stage::Stage;
    switch (id) {
    // Case ranges are a GCC and Clang extension. The eight ids must be consecutive and in button
    // order, because the difference is passed on as the button number: the first id plus 3 asks
    // for button 3, Right.
    case VAR_KEY_DOWN_UP ... VAR_KEY_DOWN_UP + 7:
        return links::KeyDownFlag(id - VAR_KEY_DOWN_UP) ? 1 : 0;
    case VAR_KEY_PRESS_UP ... VAR_KEY_PRESS_UP + 7:
        return links::KeyPressFlag(id - VAR_KEY_PRESS_UP) ? 1 : 0;
    case VAR_MENU1_SELECTION:
    case VAR_MENU2_SELECTION: {
        // The subtraction gives menu 0 or 1, which requires the two selection ids to be
        // neighbours.
        const uint8_t* sel = links::MenuSelection(id - VAR_MENU1_SELECTION);
        return sel ? *sel : 0;
    }
    case VAR_STAGE_ACTIVE_LIST:
        return s.ActiveList;
    case VAR_STAGE_LIST_POS:
        return s.ListPos;
    case VAR_X_SCROLL_OFFSET:
        return stage::XScrollOffset;
    case VAR_Y_SCROLL_OFFSET:
        return stage::YScrollOffset;
    case VAR_GLOBAL: {
        // Here the entity operand carries the index of the global.
        const int32_t* g = links::GlobalValue(entity);
        return g ? *g : 0;
    }
    case VAR_STAGE_TIME_ENABLED:
        return s.TimeEnabled;
    case VAR_STAGE_MILLISECONDS:
        return s.MilliSeconds;
    case VAR_STAGE_SECONDS:
        return s.Seconds;
    case VAR_STAGE_MINUTES:
        return s.Minutes;
    case VAR_STAGE_ACT_NO:
        return s.ActNo;
    case VAR_OBJECT_ENTITY_NO:
        // The operand is returned as it stands, with no table lookup, so this id has no range
        // check.
        return entity;
    case VAR_STAGE_PAUSE_ENABLED:
        return s.PauseEnabled;
    case VAR_STAGE_LIST_SIZE:
        // The size is worked out from the active list on each read, so it follows a change of
        // ActiveList at once and has no storage to write to.
        return links::ActiveStageListSize();
    case VAR_STAGE_CAMERA_ENABLED:
        return s.CameraEnabled;
    case VAR_STAGE_CAMERA_STYLE:
        return s.CameraStyle;
    case VAR_MUSIC_VOLUME:
        return links::MusicVolume();
    case VAR_MUSIC_CURRENT_TRACK:
        return links::MusicCurrentTrack();
    case VAR_STAGE_NEW_X_BOUNDARY1:
        // The four limits are numbered from the first id in the order X1, X2, Y1, Y2. The current
        // limits further down use the same order, and so do the writes.
        return s.NewXBoundary1;
    case VAR_STAGE_NEW_X_BOUNDARY1 + 1:
        return s.NewXBoundary2;
    case VAR_STAGE_NEW_X_BOUNDARY1 + 2:
        return s.NewYBoundary1;
    case VAR_STAGE_NEW_X_BOUNDARY1 + 3:
        return s.NewYBoundary2;
    case VAR_STAGE_X_BOUNDARY1:
        return s.XBoundary1;
    case VAR_STAGE_X_BOUNDARY1 + 1:
        return s.XBoundary2;
    case VAR_STAGE_X_BOUNDARY1 + 2:
        return s.YBoundary1;
    case VAR_STAGE_X_BOUNDARY1 + 3:
        return s.YBoundary2;
    case VAR_OBJECT_OUT_OF_BOUNDS:
        // An entity outside the table reads 0, the same answer as for an object inside the window.
        // The result is inverted because the helper reports being inside, while the variable
        // reports being outside.
        if (entity < 0 || entity >= OBJECT_COUNT) return 0;
        return InsideActivityWindow(ObjectEntityList[entity]) ? 0 : 1;
    default:
        return 0;
    }
}

void WriteScriptVariable(int32_t id, int32_t entity, int32_t value) {
    if (id >= 0 && id <= VAR_ARRAY_POS1) {
        WriteVariableFast(id, entity, value);
        return;
    }
    if (IsPlayerVariable(id)) {
        player::PlayerRecord* p = CurrentPlayerRecord();
        // The return that follows applies even without a player, so a player id never falls into
        // the stage switch.
        if (p) WritePlayerVariable(*p, id, entity, value);
        return;
    }
    stage::StageValues& s = stage::Stage;
    // Used for the key flags and for the time and pause switches. Comparing with zero, not cutting
    // to a byte, makes 256 count as set.
    const uint8_t flag = value != 0 ? 1 : 0;
    switch (id) {
    case VAR_KEY_DOWN_UP ... VAR_KEY_DOWN_UP + 7:
        links::SetKeyDown(id - VAR_KEY_DOWN_UP, flag);
        return;
    case VAR_KEY_PRESS_UP ... VAR_KEY_PRESS_UP + 7:
        links::SetKeyPress(id - VAR_KEY_PRESS_UP, flag);
        return;
    case VAR_MENU1_SELECTION:
    case VAR_MENU2_SELECTION: {
        uint8_t* sel = links::MenuSelection(id - VAR_MENU1_SELECTION);
        if (sel) *sel = static_cast<uint8_t>(value);
        return;
    }
    case VAR_STAGE_ACTIVE_LIST:
        // Any number is accepted here; ActiveStageListSize checks the range when it uses the
        // value.
        s.ActiveList = value;
        return;
    case VAR_STAGE_LIST_POS:
        s.ListPos = value;
        return;
    case VAR_X_SCROLL_OFFSET: // the scroll window moves with the camera
        stage::SetXScrollOffset(value);
        return;
    case VAR_Y_SCROLL_OFFSET:
        stage::SetYScrollOffset(value);
        return;
    case VAR_GLOBAL: {
        int32_t* g = links::GlobalValue(entity);
        if (g) *g = value;
        return;
    }
    case VAR_STAGE_TIME_ENABLED:
        s.TimeEnabled = flag;
        return;
    case VAR_STAGE_MILLISECONDS:
        // The clock parts are written independently. Storing 75 in Seconds does not carry into
        // Minutes here.
        s.MilliSeconds = value;
        return;
    case VAR_STAGE_SECONDS:
        s.Seconds = value;
        return;
    case VAR_STAGE_MINUTES:
        s.Minutes = value;
        return;
    case VAR_STAGE_ACT_NO:
        s.ActNo = value;
        return;
    case VAR_STAGE_PAUSE_ENABLED:
        s.PauseEnabled = flag;
        return;
    case VAR_STAGE_CAMERA_ENABLED:
        // The camera settings take the number as written, where the time and pause switches take
        // the 0 or 1 in flag.
        s.CameraEnabled = value;
        return;
    case VAR_STAGE_CAMERA_STYLE:
        s.CameraStyle = value;
        return;
    case VAR_MUSIC_VOLUME:
        // The limits are applied here because SetMusicVolume stores what it is given: -5 becomes 0
        // and 150 becomes 100.
        links::SetMusicVolume(value < 0 ? 0 : (value > 100 ? 100 : value));
        return;
    case VAR_STAGE_NEW_X_BOUNDARY1:
        // Writing a target leaves the current limit alone, so the two may differ afterwards. That
        // difference is what WriteBoundary preserves when the current limit is rewritten
        // unchanged.
        s.NewXBoundary1 = value;
        return;
    case VAR_STAGE_NEW_X_BOUNDARY1 + 1:
        s.NewXBoundary2 = value;
        return;
    case VAR_STAGE_NEW_X_BOUNDARY1 + 2:
        s.NewYBoundary1 = value;
        return;
    case VAR_STAGE_NEW_X_BOUNDARY1 + 3:
        s.NewYBoundary2 = value;
        return;
    case VAR_STAGE_X_BOUNDARY1:
        // Each current limit must be paired with the target of the same edge, since a change
        // overwrites both.
        WriteBoundary(s.XBoundary1, s.NewXBoundary1, value);
        return;
    case VAR_STAGE_X_BOUNDARY1 + 1:
        WriteBoundary(s.XBoundary2, s.NewXBoundary2, value);
        return;
    case VAR_STAGE_X_BOUNDARY1 + 2:
        WriteBoundary(s.YBoundary1, s.NewYBoundary1, value);
        return;
    case VAR_STAGE_X_BOUNDARY1 + 3:
        WriteBoundary(s.YBoundary2, s.NewYBoundary2, value);
        return;
    default:
        return; // read-only: Object.EntityNo, Stage.ListSize, Music.CurrentTrack,
                // Object.OutOfBounds
    }
}

} // namespace koral::script
