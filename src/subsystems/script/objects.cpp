// The object table, its per-frame processing and the draw lists.
#include "subsystems/script/objects.h"

#include <cstring>

#include "ground/engine.h"
#include "subsystems/player/player.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/script/interpreter_access.h"
#include "subsystems/script/interpreter_links.h"
#include "subsystems/stage/stage.h"

namespace koral::script {

// Runs the stage's entities once per frame and prepares their drawing. ProcessObjectTable empties
// the draw lists, walks the table, hands active entities to the player or the script path and
// files them by DrawOrder; DrawObjectLayer later replays one list. RunningObject and CurrentPlayer
// are the shared selection that subs work on, so they are set before a sub runs. RunStartupSubs
// has to come before the first frame, because it records each type's range of defined frames.
ObjectEntity ObjectEntityList[OBJECT_COUNT];
DrawListRecord DrawList[DRAW_LIST_COUNT];
int32_t RunningObject = 0;
int32_t CurrentPlayer = 0;

namespace {

// Activity window around the camera, in pixels beyond the screen edges.
constexpr int32_t ACTIVE_MARGIN_X = 128;
constexpr int32_t ACTIVE_MARGIN_TOP = 256;
// The window test adds SCREEN_HEIGHT back, so the lower limit is the camera's Y plus 496 whatever
// the height.
constexpr int32_t ACTIVE_MARGIN_BOTTOM =
    496 - engine::SCREEN_HEIGHT; // below the screen's last line

// Free flight: speed gained per frame while a direction is held, and its cap.
constexpr int32_t FREE_FLIGHT_ACCELERATION = 0xC00;
// Speeds are 16.16, so the cap is 16 pixels a frame, reached from rest after 342 frames.
constexpr int32_t FREE_FLIGHT_TOP_SPEED = 0x100000;

// Runs a sub when its first code word is above 0 (unset and empty subs never run).
void RunSubIfSet(int32_t code, int32_t jump, int32_t sub) {
    if (code < 0 || code >= SCRIPT_CODE_SIZE || ScriptCode[code] <= 0) return;
    RunScriptSub(code, jump, sub);
}

bool SubIsSet(int32_t code) {
    return code >= 0 && code < SCRIPT_CODE_SIZE && ScriptCode[code] > 0;
}

// Flailing and CheckResult are cleared first so that nothing from an earlier pass or sub carries
// over. With TileCollisions at 0 they keep their old values.
void CollisionPass(player::PlayerRecord& p) {
    if (p.TileCollisions == 0) return;
    p.Flailing[0] = p.Flailing[1] = p.Flailing[2] = 0;
    ScriptRegisters.CheckResult = 0;
    if (p.Gravity == 1)
        links::MovePlayerInAir(p);
    else
        links::MovePlayerOnGround(p);
}

void FreeFlight(int32_t playerNo, player::PlayerRecord& p) {
    links::ReadPlayerControls(p);
    if (!p.Up && !p.Down && !p.Left && !p.Right) {
        p.Speed = 0;
    } else if (p.Speed < FREE_FLIGHT_TOP_SPEED) {
        p.Speed += FREE_FLIGHT_ACCELERATION;
        if (p.Speed > FREE_FLIGHT_TOP_SPEED) p.Speed = FREE_FLIGHT_TOP_SPEED;
    }
    // The player's control flags set the speed above, while the key flags choose the direction
    // here. Opposite keys cancel out, and a diagonal moves at full speed on both axes.
    if (links::KeyDownFlag(player::BUTTON_LEFT)) p.XPos -= p.Speed;
    if (links::KeyDownFlag(player::BUTTON_RIGHT)) p.XPos += p.Speed;
    if (links::KeyDownFlag(player::BUTTON_UP)) p.YPos -= p.Speed;
    if (links::KeyDownFlag(player::BUTTON_DOWN)) p.YPos += p.Speed;
    // Only player 0 turns the camera on and can leave this mode with button B.
    if (playerNo != 0) return;
    stage::Stage.CameraEnabled = 1;
    if (links::KeyPressFlag(player::BUTTON_B)) {
        p.TileCollisions = 1;
        p.ObjectInteraction = 1;
        p.ControlMode = 0;
        ObjectEntityList[0].PropertyValue = PLAYER_MODE_NORMAL;
    }
}

void ProcessPlayerObject(int32_t playerNo, ObjectEntity& e) {
    player::PlayerRecord& p = player::PlayerList[playerNo];
    const PlayerScript& a = PlayerScripts[playerNo];
    switch (e.PropertyValue) {
    case PLAYER_MODE_NORMAL:
        CurrentPlayer = playerNo;
        links::ReadPlayerControls(p);
        p.AnimationSpeed = 0;
        RunSubIfSet(a.MainCode, a.MainJump, SubPlayerMain);
        // State is read after the main sub, so a state chosen there runs its sub in the same
        // frame.
        RunSubIfSet(a.StateCode[p.State], a.StateJump[p.State], SubPlayerState);
        links::StepPlayerAnimation(p);
        CollisionPass(p);
        break;
    case PLAYER_MODE_MAIN_ONLY:
        // The main sub acts on its own player (see docs/fidelity.md).
        CurrentPlayer = playerNo;
        links::ReadPlayerControls(p);
        // The animation steps before the main sub here, the reverse of normal mode, so what the
        // sub changes reaches the next frame's step.
        links::StepPlayerAnimation(p);
        RunSubIfSet(a.MainCode, a.MainJump, SubPlayerMain);
        CollisionPass(p);
        break;
    case PLAYER_MODE_FREE_FLIGHT:
        FreeFlight(playerNo, p);
        break;
    default:
        break;
    }
}

void ProcessScriptObject(ObjectEntity& e) {
    CurrentPlayer = 0;
    const ObjectTypeScript& main = ObjectTypeScripts[e.Type];
    RunSubIfSet(main.MainCode, main.MainJump, SubObjectMain);
    // The type is looked up again: the main sub may have changed or removed it.
    const ObjectTypeScript& t = ObjectTypeScripts[e.Type];
    if (!SubIsSet(t.PlayerInteractionCode)) return;
    // Starts from the player the main sub left selected: with 0 the interaction sub can run for
    // player 0, with 1 the loop is skipped.
    for (int32_t q = CurrentPlayer; q < 1; ++q, ++CurrentPlayer) {
        if (player::PlayerList[q].ObjectInteraction == 0) continue;
        CurrentPlayer = q;
        RunScriptSub(t.PlayerInteractionCode, t.PlayerInteractionJump, SubObjectPlayerInteraction);
    }
}

} // namespace

bool InsideActivityWindow(const ObjectEntity& entity) {
    const int32_t x = IntegerPart(entity.XPos);
    const int32_t y = IntegerPart(entity.YPos);
    // 64-bit copies keep the sums below from overflowing. With the camera at X 0 and a 320-pixel
    // screen, X -127 to 447 is inside.
    const int64_t cx = stage::XScrollOffset, cy = stage::YScrollOffset;
    return cx - ACTIVE_MARGIN_X < x && x < cx + engine::ScreenWidth + ACTIVE_MARGIN_X &&
           cy - ACTIVE_MARGIN_TOP < y && y < cy + engine::SCREEN_HEIGHT + ACTIVE_MARGIN_BOTTOM;
}

void ClearObjectTable() {
    std::memset(ObjectEntityList, 0, sizeof(ObjectEntityList));
    for (ObjectEntity& e : ObjectEntityList) {
        e.DrawOrder = 3;
        e.Scale = DEFAULT_SCALE;
    }
}

void RunStartupSubs() {
    std::memset(DefinedFrames, 0, sizeof(DefinedFrames));
    DefinedFrameCount = 0;
    CurrentPlayer = 0;
    ScriptRegisters.TempObjectPos = FIRST_TEMP_OBJECT;
    RunningObject = FIRST_TEMP_OBJECT;
    ObjectEntity& host = ObjectEntityList[FIRST_TEMP_OBJECT];
    for (int32_t t = 0; t < OBJECT_TYPE_COUNT; ++t) {
        ObjectTypeScript& type = ObjectTypeScripts[t];
        type.SpriteSheet = 0;
        // Frames is the type's first index in the shared frame table. If 10 frames exist and this
        // sub defines 3, Frames is 10 and FrameCount 3.
        type.Frames = DefinedFrameCount;
        const int32_t before = DefinedFrameCount;
        host.Type = static_cast<uint8_t>(t);
        RunningObject = FIRST_TEMP_OBJECT;
        RunSubIfSet(type.StartupCode, type.StartupJump, SubObjectStartup);
        type.FrameCount = static_cast<uint8_t>(DefinedFrameCount - before);
    }
    // Frees the borrowed slot, so the first temporary object can take it.
    host.Type = TYPE_BLANK;
}

void ProcessObjectTable() {
    for (DrawListRecord& list : DrawList) list.Count = 0;
    // The global itself is the loop counter, so subs see the right entity. An object created in a
    // higher slot is still processed this frame, one in a lower slot waits for the next.
    for (RunningObject = 0; RunningObject < OBJECT_COUNT; ++RunningObject) {
        ObjectEntity& e = ObjectEntityList[RunningObject];
        if (e.Priority == 0 && !InsideActivityWindow(e)) continue;
        if (e.Type == TYPE_BLANK) continue;
        if (e.Type == TYPE_PLAYER) {
            if (RunningObject >= PLAYER_OBJECT_COUNT) {
                e.Type = TYPE_BLANK; // player objects live only in entities 0 and 1
                continue;
            }
            ProcessPlayerObject(RunningObject, e);
        } else {
            ProcessScriptObject(e);
        }
        // Read after the subs, so a new DrawOrder counts at once. An entity that blanked itself
        // may still be listed; DrawObjectLayer skips it by Type.
        const uint8_t d = e.DrawOrder;
        if (d < DRAW_LIST_COUNT) {
            DrawListRecord& list = DrawList[d];
            list.Entities[list.Count++] = RunningObject;
        }
    }
}

void DrawObjectLayer(int32_t list) {
    if (list < 0 || list >= DRAW_LIST_COUNT) return;
    const DrawListRecord& l = DrawList[list];
    const int32_t count = l.Count;
    for (int32_t i = 0; i < count; ++i) {
        RunningObject = l.Entities[i];
        if (RunningObject < 0 || RunningObject >= OBJECT_COUNT) continue;
        const ObjectEntity& e = ObjectEntityList[RunningObject];
        if (e.Type == TYPE_PLAYER) {
            if (RunningObject < player::PLAYER_COUNT)
                links::DrawPlayerSprite(RunningObject, player::PlayerList[RunningObject]);
        } else if (e.Type != TYPE_BLANK) {
            CurrentPlayer = 0;
            const ObjectTypeScript& t = ObjectTypeScripts[e.Type];
            RunSubIfSet(t.DrawCode, t.DrawJump, SubObjectDraw);
        }
    }
}

void ResetObjectEntity(int32_t slot, int32_t type, int32_t propertyValue, int32_t x, int32_t y) {
    if (slot < 0 || slot >= OBJECT_COUNT) return;
    ObjectEntity& e = ObjectEntityList[slot];
    // Zeroing also sets Priority to 0, so the new object is active only inside the window unless
    // the caller raises it.
    e = ObjectEntity{};
    e.Type = static_cast<uint8_t>(type);
    e.PropertyValue = static_cast<uint8_t>(propertyValue);
    e.XPos = x;
    e.YPos = y;
    e.DrawOrder = 3;
    e.Scale = DEFAULT_SCALE;
}

void CreateTempObject(int32_t type, int32_t propertyValue, int32_t x, int32_t y) {
    int32_t& cursor = ScriptRegisters.TempObjectPos;
    // A cursor outside the temporary region (before any stage load) starts at its first slot.
    if (cursor < FIRST_TEMP_OBJECT || cursor >= OBJECT_COUNT) cursor = FIRST_TEMP_OBJECT;
    // The cursor stays on the slot just written, so the next call finds it taken and moves on. It
    // steps once without searching further: from a taken 1183 it goes to 1056 and overwrites
    // whatever is there.
    if (ObjectEntityList[cursor].Type != TYPE_BLANK) {
        ++cursor;
        if (cursor >= OBJECT_COUNT) cursor = FIRST_TEMP_OBJECT;
    }
    ResetObjectEntity(cursor, type, propertyValue, x, y);
    ObjectEntityList[cursor].Priority = 1;
}

int32_t PlayerDrawAngle(int32_t animation, int32_t rotation) {
    if (animation != 5 && animation != 6 && animation != 8 && animation != 34) return 0;
    // Rotation has 256 steps per turn, hence the doubling. 50 gives 120, cut to 64; 200 gives 512
    // - 128 = 384. The second half mirrors the first, so 21 steps either side of upright snap to 0
    // or to 512, a full turn.
    if (rotation < 128) return (2 * rotation + 20) & ~63;
    return 512 - ((532 - 2 * rotation) & ~63);
}

} // namespace koral::script
