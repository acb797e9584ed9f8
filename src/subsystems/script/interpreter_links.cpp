// The interpreter's and object processor's connections to the rest of the
// engine: input flags, globals, stage lists, menus, music, palettes, audio,
// player movement and collision, sprite sheets, drawing and video.
#include "subsystems/script/interpreter_links.h"

#include "subsystems/audio/audio.h"
#include "subsystems/audio/music.h"
#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/menus.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/graphics/script_drawing.h"
#include "subsystems/graphics/sprites.h"
#include "subsystems/graphics/surfaces.h"
#include "subsystems/graphics/video.h"
#include "subsystems/input/input.h"
#include "subsystems/player/collision.h"
#include "subsystems/player/player.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/interpreter.h"
#include "subsystems/script/objects.h"
#include "subsystems/script/vocabulary.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage.h"

namespace koral::script::links {

namespace {

// The mapping is shared by the held and the pressed flags: the caller picks the set, and the
// number picks the member. The result points into the caller's own struct, so a setter can write
// through it. A number outside the eight buttons gives nullptr, which each of the four functions
// below tests before it dereferences.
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

bool KeyDownFlag(int32_t button) {
    const bool* f = KeyFlag(input::KeyDown, button);
    return f && *f;
}

bool KeyPressFlag(int32_t button) {
    const bool* f = KeyFlag(input::KeyPress, button);
    return f && *f;
}

void SetKeyDown(int32_t button, bool value) {
    // The write lands in the same struct that KeyDownFlag reads, so a flag set by a script is what
    // ReadPlayerControls picks up afterwards. An unknown button number drops the write.
    if (bool* f = KeyFlag(input::KeyDown, button)) *f = value;
}

void SetKeyPress(int32_t button, bool value) {
    if (bool* f = KeyFlag(input::KeyPress, button)) *f = value;
}

int32_t* GlobalValue(int32_t index) {
    // The limit is the table's capacity, not the configured Count, so a slot beyond the defined
    // globals is still readable and writable. The pointer refers to the live value, and the script
    // write path stores through it.
    if (index < 0 || index >= stage::GLOBALVAR_COUNT) return nullptr;
    return &stage::GlobalValues.Values[index];
}

int32_t GlobalValueCount() {
    return stage::GlobalValues.Count;
}

int32_t ActiveStageListSize() {
    // Scripts can store any number in ActiveList, so the range is tested here, before it indexes
    // StageLists. An unknown list reports a size of 0.
    const int32_t list = stage::Stage.ActiveList;
    if (list < 0 || list >= stage::STAGELIST_COUNT) return 0;
    return stage::StageLists[list].Count;
}

int32_t MusicVolume() {
    return audio::Music.Volume.load();
}

void SetMusicVolume(int32_t volume) {
    // The number is stored as it comes. WriteScriptVariable clamps it to 0..100 before calling, so
    // any other caller has to keep that range itself.
    audio::Music.Volume.store(volume);
}

int32_t MusicCurrentTrack() {
    return audio::Music.CurrentTrack.load();
}

uint8_t* MenuSelection(int32_t menu) {
    if (menu < 0 || menu >= graphics::MENU_COUNT) return nullptr;
    return &graphics::MenuBoxes[menu].FirstSelection;
}

bool PlayerHitbox(const player::PlayerRecord& p, int32_t box[4]) {
    // Only box 0 of the frame's hitbox is used. The array is filled even when the result is false,
    // so a caller may ignore the result and read zeros. One non-zero offset is enough for true: 0,
    // 0, 10, 0 counts as a loaded box.
    const player::HitboxBox b = player::GetPlayerHitbox(p).Boxes[0];
    box[0] = b.Left, box[1] = b.Top, box[2] = b.Right, box[3] = b.Bottom;
    return b.Left || b.Top || b.Right || b.Bottom;
}

void ReadPlayerControls(player::PlayerRecord& p) {
    // Both arrays are indexed by the button numbers KeyFlag understands, so the order must stay
    // the same on both sides. Reading through the flag functions means that key flags changed by a
    // script are included.
    bool down[player::BUTTON_COUNT], press[player::BUTTON_COUNT];
    for (int32_t b = 0; b < player::BUTTON_COUNT; ++b) {
        down[b] = KeyDownFlag(b);
        press[b] = KeyPressFlag(b);
    }
    player::ReadPlayerControls(p, down, press);
}
void StepPlayerAnimation(player::PlayerRecord& p) {
    // The player:: prefix is needed in these forwarding functions: without it the call would also
    // match the wrapper itself, which takes the same argument.
    player::StepPlayerAnimation(p);
}
void MovePlayerInAir(player::PlayerRecord& p) {
    player::MovePlayerInAir(p);
}
void MovePlayerOnGround(player::PlayerRecord& p) {
    player::MovePlayerOnGround(p);
}
void DrawPlayerSprite(int32_t, player::PlayerRecord& p) {
    // The animation change comes first because the draw angle is worked out from Animation and
    // Rotation as that call leaves them. The player number is not used; the record alone decides
    // what is drawn.
    player::ApplyAnimationChange(p);
    player::DrawPlayerSprite(p, PlayerDrawAngle(p.Animation, p.Rotation));
}

namespace {

// The running object's type record, or nullptr when the running object is
// outside the table.
ObjectTypeScript* RunningType() {
    if (RunningObject < 0 || RunningObject >= OBJECT_COUNT) return nullptr;
    // The entry belongs to the type, not to the object, so a change made through this pointer is
    // seen by every object of the same type.
    return &ObjectTypeScripts[ObjectEntityList[RunningObject].Type];
}

// What the script drawing functions need of the running object, its type and the camera.
bool DrawContext(graphics::SpriteDrawContext* ctx) {
    // A non-null type also proves that RunningObject is a valid index, which the lookup of the
    // entity below relies on. On false the context is left untouched, and callers must not draw
    // with it.
    const ObjectTypeScript* type = RunningType();
    if (!type) return false;
    const ObjectEntity& o = ObjectEntityList[RunningObject];
    ctx->FrameList = DefinedFrames;
    ctx->FrameListSize = DefinedFrameCount; // frames beyond those defined draw nothing
    ctx->FirstFrame = type->Frames;
    ctx->Sheet = type->SpriteSheet;
    ctx->XPos = o.XPos;
    ctx->YPos = o.YPos;
    ctx->Scale = o.Scale;
    ctx->Rotation = o.Rotation;
    ctx->Direction = o.Direction;
    ctx->InkEffect = o.InkEffect;
    // The context is rebuilt for each drawing call, so a script that moves the scroll offset
    // between two draws affects the second one.
    ctx->XScrollOffset = stage::XScrollOffset;
    ctx->YScrollOffset = stage::YScrollOffset;
    return true;
}

bool ValidMenu(int32_t menu) {
    return menu >= 0 && menu < graphics::MENU_COUNT;
}

} // namespace

namespace {

// Stage loading, palettes and audio. False for any other opcode.
bool CallStageOrAudio(int32_t opcode, const int32_t* op, const char* text) {
    // In all four groups, true means that the opcode belongs to the group, not that the action
    // succeeded. It stops CallBuiltIn from trying the remaining groups.
    switch (opcode) {
    case FUNC_LOAD_STAGE:
        stage::RequestStageLoad();
        return true;

    case FUNC_LOAD_PALETTE:
        // A string occupies an operand position of its own, so the numbers skip it: here text
        // stands for position 0 and the numbers start at op[1]. For menu entries it stands for
        // position 1, and they go on at op[2].
        graphics::LoadPalette(text, op[1], op[2]);
        return true;
    case FUNC_ROTATE_PALETTE:
        graphics::RotatePalette(op[0], op[1], op[2] != 0);
        return true;
    case FUNC_SET_FADE:
        graphics::SetFade(op[0], op[1], op[2], op[3], op[4], op[5]);
        return true;
    case FUNC_SET_BLEND_TABLE:
        graphics::SetBlendTable(op[0], op[1], op[2], op[3]);
        return true;
    case FUNC_SET_TINT_TABLE:
        graphics::SetTintTable(op[0], op[1], op[2], op[3], op[4], op[5]);
        return true;

    case FUNC_SET_MUSIC_TRACK:
        // The track number keeps only its low byte, so 257 selects 1 and -1 selects 255.
        audio::SetMusicTrack(text, op[1] & 0xFF, op[2] != 0);
        return true;
    case FUNC_PLAY_MUSIC:
        audio::PlayMusic(op[0]);
        return true;
    case FUNC_STOP_MUSIC:
        audio::StopMusic();
        return true;
    case FUNC_PLAY_SFX:
        audio::PlaySfx(op[0], op[1] != 0);
        return true;
    case FUNC_STOP_SFX:
        audio::StopSfx(op[0]);
        return true;
    case FUNC_SET_SFX_ATTRIBUTES:
        // The third operand is cut to a byte and then read as signed: 255 becomes -1 and 156
        // becomes -100.
        audio::SetSfxAttributes(op[0], op[1], static_cast<int8_t>(op[2] & 0xFF));
        return true;
    case FUNC_PLAY_STAGE_SFX:
        audio::PlayStageSfx(op[0], op[1] != 0);
        return true;
    case FUNC_STOP_STAGE_SFX:
        audio::StopStageSfx(op[0]);
        return true;
    default:
        return false;
    }
}

// The default player movements (for the current player, if any) and the
// object collisions. False for any other opcode.
bool CallMovementOrCollision(int32_t opcode, const int32_t* op) {
    // The player is looked up once for all the cases. Without a current player the movement
    // opcodes do nothing, yet still count as handled.
    player::PlayerRecord* current = (CurrentPlayer >= 0 && CurrentPlayer < player::PLAYER_COUNT)
                                        ? &player::PlayerList[CurrentPlayer]
                                        : nullptr;
    switch (opcode) {
    case FUNC_DEFAULT_GROUND_MOVEMENT:
        if (current) player::DefaultGroundMovement(*current);
        return true;
    case FUNC_DEFAULT_AIR_MOVEMENT:
        if (current) player::DefaultAirMovement(*current);
        return true;
    case FUNC_DEFAULT_ROLLING_MOVEMENT:
        if (current) player::DefaultRollingMovement(*current);
        return true;
    case FUNC_DEFAULT_GRAVITY_TRUE:
        if (current) player::DefaultGravityTrue(*current);
        return true;
    case FUNC_DEFAULT_GRAVITY_FALSE:
        if (current) player::DefaultGravityFalse(*current);
        return true;
    case FUNC_DEFAULT_JUMP_ACTION:
        if (current) player::DefaultJumpAction(*current);
        return true;

    // Object tile collision: the floor side (0) only, for the running object.
    case FUNC_OBJECT_TILE_COLLISION:
    case FUNC_OBJECT_TILE_GRIP:
        // CheckResult is written only when the test runs; any other side, or no running object,
        // leaves the previous result in place. YPos is passed by address so that the collision can
        // move the object vertically, while XPos is only read.
        if (op[0] == 0 && RunningObject >= 0 && RunningObject < OBJECT_COUNT) {
            ObjectEntity& o = ObjectEntityList[RunningObject];
            ScriptRegisters.CheckResult =
                opcode == FUNC_OBJECT_TILE_COLLISION
                    ? player::ObjectTileCollision(o.XPos, &o.YPos, op[1], op[2], op[3])
                    : player::ObjectTileGrip(o.XPos, &o.YPos, op[1], op[2], op[3]);
        }
        return true;
    // Box (1) and platform (2) collision; the touch test (0) is the interpreter's.
    case FUNC_PLAYER_OBJECT_COLLISION:
        // Both a current player and a running object are required. For mode 0 nothing is written,
        // so the result the interpreter produced for the touch test survives this call.
        if ((op[0] == 1 || op[0] == 2) && current && RunningObject >= 0 &&
            RunningObject < OBJECT_COUNT) {
            const ObjectEntity& o = ObjectEntityList[RunningObject];
            // Positions carry 16 fractional bits, so a pixel offset is multiplied by 65536 before
            // it is added. The sum is done unsigned because signed overflow is undefined in C++,
            // whereas this wraps. For example, 100 pixels is 6553600, and an offset of -16 gives
            // 5505024, which is 84 pixels.
            auto edge = [](int32_t pos, int32_t pixels) {
                return int32_t(uint32_t(pos) + uint32_t(pixels) * 65536u);
            };
            const int32_t l = edge(o.XPos, op[1]), t = edge(o.YPos, op[2]);
            const int32_t r = edge(o.XPos, op[3]), b = edge(o.YPos, op[4]);
            ScriptRegisters.CheckResult =
                op[0] == 1 ? player::PlayerBoxCollision(*current, l, t, r, b)
                           : player::PlayerPlatformCollision(*current, l, t, r, b);
        }
        return true;
    default:
        return false;
    }
}

// Sprite sheets, video and drawing. False for any other opcode.
bool CallDrawing(int32_t opcode, const int32_t* op, const char* text) {
    // Only the cases that draw for the running object use this, and each must see DrawContext
    // return true before passing it on.
    graphics::SpriteDrawContext ctx;
    switch (opcode) {
    case FUNC_LOAD_SPRITE_SHEET:
    case FUNC_LOAD_VIDEO:
        // Sheets and videos are loaded through the same call and their number is kept in the same
        // field of the type, cut to a byte. With no running object nothing is loaded at all.
        if (ObjectTypeScript* type = RunningType())
            type->SpriteSheet = static_cast<uint8_t>(graphics::LoadSpriteSheet(text));
        return true;
    case FUNC_REMOVE_SPRITE_SHEET:
        graphics::RemoveSpriteSheet(text, -1);
        return true;
    case FUNC_NEXT_VIDEO_FRAME:
        graphics::NextVideoFrame();
        return true;

    case FUNC_DRAW_SPRITE:
        if (DrawContext(&ctx)) graphics::DrawSprite(ctx, op[0]);
        return true;
    case FUNC_DRAW_SPRITE_XY:
        if (DrawContext(&ctx)) graphics::DrawSpriteXY(ctx, op[0], op[1], op[2]);
        return true;
    case FUNC_DRAW_SPRITE_SCREEN_XY:
        if (DrawContext(&ctx)) graphics::DrawSpriteScreenXY(ctx, op[0], op[1], op[2]);
        return true;
    case FUNC_DRAW_SPRITE_FX:
        if (DrawContext(&ctx)) graphics::DrawSpriteFX(ctx, op[0], op[1], op[2], op[3]);
        return true;
    case FUNC_DRAW_SPRITE_SCREEN_FX:
        if (DrawContext(&ctx)) graphics::DrawSpriteScreenFX(ctx, op[0], op[1], op[2], op[3]);
        return true;
    case FUNC_DRAW_NUMBERS:
        if (DrawContext(&ctx))
            graphics::DrawNumbers(ctx, op[0], op[1], op[2], op[3], op[4], op[5], op[6]);
        return true;
    case FUNC_DRAW_ACT_NAME:
        // The title and its split position come from the stage, so the script supplies only
        // numbers here and text is ignored.
        if (DrawContext(&ctx))
            graphics::DrawActName(ctx, stage::ActTitle, stage::ActTitleSplit, op[0], op[1], op[2],
                                  op[3], op[4], op[5], op[6]);
        return true;
    case FUNC_DRAW_LIFE_ICON:
        // The icon follows player 0, whoever the current player is, and needs no running object.
        graphics::DrawLifeIcon(player::PlayerList[0].Type, op[0], op[1]);
        return true;
    case FUNC_DRAW_TINT_RECT:
        graphics::DrawTintRect(op[0], op[1], op[2], op[3], op[4]);
        return true;
    case FUNC_CLEAR_SCREEN:
        graphics::ClearScreen(op[0]);
        return true;
    default:
        return false;
    }
}

// The text menus. False for any other opcode.
bool CallMenu(int32_t opcode, const int32_t* op, const char* text) {
    switch (opcode) {
    case FUNC_DRAW_MENU:
        // Drawing takes its sheet from the running object's type, so it needs a running object as
        // well as a valid menu. The other menu opcodes need only the menu number.
        if (ValidMenu(op[0]) && RunningType())
            graphics::DrawMenu(op[0], op[1], op[2], RunningType()->SpriteSheet);
        return true;
    case FUNC_SETUP_MENU:
        if (ValidMenu(op[0])) graphics::SetupMenu(op[0], op[1], op[2], op[3]);
        return true;
    case FUNC_ADD_MENU_ENTRY:
        if (ValidMenu(op[0])) graphics::AddMenuEntry(op[0], text, op[2]);
        return true;
    case FUNC_EDIT_MENU_ENTRY:
        if (ValidMenu(op[0])) graphics::EditMenuEntry(op[0], text, op[2], op[3]);
        return true;
    default:
        return false;
    }
}

} // namespace

// Drawing first: it is what most frames call. DrawSprite3D, SetDebugIcon and
// SetWaterColor reach no group and have no effect by design.
void CallBuiltIn(int32_t opcode, const int32_t* op, const char* text) {
    // No opcode is listed in two groups, so their order affects speed and not the outcome. An
    // opcode that none of them lists falls through CallMenu without effect.
    if (CallDrawing(opcode, op, text)) return;
    if (CallMovementOrCollision(opcode, op)) return;
    if (CallStageOrAudio(opcode, op, text)) return;
    CallMenu(opcode, op, text);
}

} // namespace koral::script::links
