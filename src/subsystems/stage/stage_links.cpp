// The parts of stage loading and of the stage frame that other subsystems
// serve: the object table, the players, the scripts, the audio and the input.
#include "data/watch.h"
#include "ground/log.h"
#include "ground/text.h"
#include "platform/platform.h"
#include "subsystems/audio/audio.h"
#include "subsystems/audio/music.h"
#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/surfaces.h"
#include "subsystems/input/input.h"
#include "subsystems/player/player.h"
#include "subsystems/script/compiler.h"
#include "subsystems/script/objects.h"
#include "subsystems/stage/game_config.h"
#include "subsystems/stage/stage_internal.h"

#include <cstdio>
#include <cstring>

namespace koral::stage {

bool SelectedStageEntry(const char** listName, const char** name, const char** folder,
                        const char** actId) {
    // Outside the four lists of 256 entries nothing is selected; positions
    // past a list's count read what the table holds there.
    if (Stage.ActiveList < 0 || Stage.ActiveList >= STAGELIST_COUNT) return false;
    if (Stage.ListPos < 0 || Stage.ListPos >= STAGELIST_SIZE) return false;
    const StageListEntry& entry = StageLists[Stage.ActiveList].Entries[Stage.ListPos];
    *listName = StageListNames[Stage.ActiveList];
    *name = entry.Name;
    *folder = entry.Folder;
    *actId = entry.ActId;
    return true;
}

void FreeChannels() {
    audio::FreeAllChannels();
}

void FreeStageSfx() {
    audio::FreeStageSoundEffects();
}

void ResetStageScripts() {
    script::ResetScripts();
}

void RemoveStageSurfaces() {
    for (int32_t slot = 15; slot >= 0; --slot) graphics::RemoveSpriteSheet("", slot);
}

void CompileStageScript(const char* path, int32_t slot) {
    script::CompileScriptFile(path, slot);
}

namespace {

// The trial compile's catch: the first complaint, "FILE:LINE: MESSAGE".
struct TrialCatch {
    char Complaint[engine::LOG_MESSAGE_SIZE];
};
TrialCatch Trial;

void CatchComplaint(void* context, int32_t line, const char* message) {
    TrialCatch* trial = static_cast<TrialCatch*>(context);
    if (trial->Complaint[0]) return;
    // A script that cannot be read counts when the stage read it before (it
    // was removed); one that was never there does not hold the reload back.
    if (line == 0 && !file::IsWatchedFile(script::CompilingScriptName())) return;
    snprintf(trial->Complaint, sizeof(trial->Complaint), "%s:%d: %s", script::CompilingScriptName(),
             line, message);
}

} // namespace

void BeginTrialCompile() {
    Trial.Complaint[0] = 0;
    script::KeepCompiledScripts();
    script::SetScriptDiagnosticHandler(CatchComplaint, &Trial);
}

bool EndTrialCompile(char* complaint, size_t size) {
    script::SetScriptDiagnosticHandler(nullptr, nullptr);
    script::RestoreCompiledScripts();
    engine::CopyText(complaint, size, Trial.Complaint);
    return Trial.Complaint[0] == 0;
}

PlayerPlace KeepPlayerPlace() {
    const player::PlayerRecord& p0 = player::PlayerList[0];
    return PlayerPlace{p0.XPos, p0.YPos, p0.Direction};
}

void PutPlayerBack(const PlayerPlace& place) {
    player::PlayerRecord& p0 = player::PlayerList[0];
    p0.XPos = place.XPos;
    p0.YPos = place.YPos;
    p0.Direction = place.Direction;
}

void SetStageSfxCount(int32_t count) {
    platform::LockAudio();
    audio::StageSfxCount = count;
    platform::UnlockAudio();
}

void LoadStageSfx(const char* path, int32_t index) {
    audio::LoadSoundEffect(path, audio::GlobalSfxCount + index);
}

void CompilePlayerScripts() {
    for (int32_t p = 0; p < script::PLAYER_SCRIPT_COUNT; ++p) {
        if (script::PlayerScripts[p].ScriptName[0] != 0) {
            script::CompileScriptFile(script::PlayerScripts[p].ScriptName, p);
        }
    }
}

void ResetMusicSlots() {
    audio::ClearMusicTracks();
}

void ResetObjects() {
    script::ClearObjectTable();
}

void RunStartupSubs() {
    script::RunStartupSubs();
}

bool PlaceActObject(int32_t k, uint8_t type, uint8_t propertyValue, int32_t x, int32_t y) {
    player::PlayerRecord& p0 = player::PlayerList[0];
    bool start = type == 1 && propertyValue == p0.Type;
    // Positions are unsigned 16-bit pixels; those from 32768 up wrap to the
    // negative half of the 16.16 range, done in unsigned arithmetic.
    int32_t xPos = static_cast<int32_t>(static_cast<uint32_t>(x) << 16);
    int32_t yPos = static_cast<int32_t>(static_cast<uint32_t>(y) << 16);
    if (start) {
        p0.XPos = xPos;
        p0.YPos = yPos;
        p0.TopSpeed = 0x60000;
        p0.Acceleration = 0xC00;
        p0.Deceleration = 0xC00;
        p0.AirAcceleration = 0x1800;
        p0.AirDeceleration = 0x600;
        p0.GravityStrength = 0x3800;
        p0.JumpStrength = 0x68000;
        p0.RollingDeceleration = 0x2000;
        // Animation speeds from the player's animation set; a type without
        // a set keeps them at 0.
        if (p0.Type < graphics::PLAYER_ASSET_COUNT) {
            const graphics::PlayerAnimationSet& set = graphics::PlayerAnimations[p0.Type];
            p0.WalkingSpeed = set.BaseWalkingSpeed;
            p0.RunningSpeed = set.BaseRunningSpeed;
            p0.JumpingSpeed = set.BaseJumpingSpeed;
        }
        script::ObjectEntity& player = script::ObjectEntityList[0];
        player.Type = script::TYPE_PLAYER;
        player.Priority = 1;
        player.DrawOrder = 4;
    }
    // The entry's own entity: emptied again when it was the player start.
    script::ObjectEntity& e = script::ObjectEntityList[ACT_OBJECT_FIRST + k];
    e.Type = start ? script::TYPE_BLANK : type;
    e.PropertyValue = propertyValue;
    e.XPos = xPos;
    e.YPos = yPos;
    return start;
}

void PlayerStartPosition(int32_t* x, int32_t* y) {
    *x = static_cast<int16_t>(player::PlayerList[0].XPos >> 16);
    *y = static_cast<int16_t>(player::PlayerList[0].YPos >> 16);
}

void ResetPlayers() {
    for (player::PlayerRecord& p : player::PlayerList) {
        std::memset(&p, 0, sizeof(p));
        p.Visible = 1;
        p.TileCollisions = 1;
        p.ObjectInteraction = 1;
        p.Gravity = 1;
    }
}

void CopyInputState() {
    input::CopyButtonsToKeys();
}

bool StartPressed() {
    return input::KeyPress.Start;
}

bool TakeButtonCPress() {
    if (!input::KeyPress.ButtonC) return false;
    input::KeyPress.ButtonC = false;
    return true;
}

void PauseMusic() {
    audio::PauseMusic();
}

void ResumeMusic() {
    audio::ResumeMusic();
}

void ProcessObjects() {
    script::ProcessObjectTable();
}

void DrawObjects(int32_t list) {
    script::DrawObjectLayer(list);
}

bool PlayerObjectPresent() {
    return script::ObjectEntityList[0].Type == script::TYPE_PLAYER;
}

void ReadCameraTarget(CameraTarget* target) {
    const player::PlayerRecord& p = player::PlayerList[0];
    target->XPos = p.XPos;
    target->YPos = p.YPos;
    target->XVelocity = p.XVelocity;
    target->Speed = p.Speed;
    target->LookPos = p.LookPos;
    target->ScreenXPos = p.ScreenXPos;
    target->ScreenYPos = p.ScreenYPos;
    target->TrackScroll = p.TrackScroll;
    target->Gravity = p.Gravity;
    target->Animation = p.Animation;
    target->Direction = p.Direction;
}

void WriteCameraTarget(const CameraTarget& target) {
    player::PlayerList[0].ScreenXPos = target.ScreenXPos;
    player::PlayerList[0].ScreenYPos = target.ScreenYPos;
}

} // namespace koral::stage
