/*
 * Loads a player's animation file by reading it strictly front to back: sheet names, animations
 * with their frames, then hitboxes. The format is read without offsets, so even records that are
 * dropped must be consumed to keep the following ones aligned. Frames of all animations share one
 * flat list, and each animation keeps the index of its first frame. Sheet images are loaded in the
 * middle of the parse, which is why the reader's position is saved and restored around them.
 */
#include "subsystems/graphics/animation.h"

#include "data/reader.h"
#include "ground/log.h"
#include "ground/text.h"
#include "subsystems/graphics/surfaces.h"
#include "subsystems/script/compiler.h"
#include "subsystems/stage/game_config.h"

#include <cstring>

namespace koral::graphics {

PlayerAnimationSet PlayerAnimations[PLAYER_ASSET_COUNT];
SpriteFrame AnimationFrameList[ANIMATION_FRAME_COUNT];
ContactBox ContactBoxes[HITBOX_COUNT];

namespace {

uint8_t ReadByte() {
    uint8_t b = 0;
    file::ReadDataFile(&b, 1);
    return b;
}

// Loads one sheet named by the file into surface slot 16 + s, leaving the
// animation file open at the same position afterwards.
void LoadAnimationSheet(int s, const char* name) {
    file::FileCursor here;
    // The position must be saved before the close, because the image is read through the same
    // reader.
    file::SavePosition(&here);
    file::CloseDataFile();
    const int32_t slot = FIRST_PLAYER_SURFACE + s;
    // Runs before the format is checked, so the slot's old sheet goes even when the new name
    // matches none of the three formats.
    RemoveSpriteSheet("", slot);
    char path[file::FILE_PATH_SIZE];
    engine::CopyText(path, sizeof path, "Data/Sprites/");
    engine::AppendText(path, sizeof path, name);
    switch (ImageFormatOf(path)) {
    case IMAGE_GIF:
        ReadGifImage(path, slot);
        break;
    case IMAGE_BMP:
        ReadBmpImage(path, slot);
        break;
    case IMAGE_GFX:
        ReadGfxImage(path, slot);
        break;
    default:
        break;
    }
    file::RestorePosition(&here);
}

// The subtractions wrap at 8 bits: a walking speed of 10 gives 10 - 20 = -10, stored as 246.
void SetBaseSpeeds(PlayerAnimationSet& set) {
    set.BaseWalkingSpeed = static_cast<uint8_t>(set.Animations[WALKING_ANIMATION].Speed - 20);
    set.BaseRunningSpeed = set.Animations[RUNNING_ANIMATION].Speed;
    set.BaseJumpingSpeed = static_cast<uint8_t>(set.Animations[JUMPING_ANIMATION].Speed - 48);
}

} // namespace

bool ReadAnimationFile(const char* fileName) {
    char path[file::FILE_PATH_SIZE];
    engine::CopyText(path, sizeof path, "Data/Animations/");
    if (!engine::AppendText(path, sizeof path, fileName)) {
        engine::WriteLog("Animation file name '%s' is too long", fileName);
        return false;
    }
    file::FileCursor cursor;
    // Nothing has been written yet at this point, so a failed open leaves the previous animations
    // intact.
    if (!file::OpenDataFile(path, &cursor)) return false;
    PlayerAnimationSet& set = PlayerAnimations[0];

    uint8_t skip[5];
    file::ReadDataFile(skip, 5);
    // Records which sheet slots this file names, so that frames can't refer to a sheet left over
    // from an earlier file.
    bool sheetNamed[ANIMATION_SHEET_COUNT] = {};
    for (int s = 0; s < ANIMATION_SHEET_COUNT; ++s) {
        uint8_t len = ReadByte();
        if (len == 0) continue;
        // The check keeps the name and its terminator within the 33-byte array. Ending here still
        // returns true: sheets already loaded stay, while animations, hitboxes and base speeds
        // keep their earlier values.
        if (len > ANIMATION_SHEET_NAME_MAX) {
            engine::WriteErrorLog("Animation file '%s': sheet name of %d characters, load ended",
                                  path, len);
            file::CloseDataFile();
            return true;
        }
        char name[ANIMATION_SHEET_NAME_MAX + 1];
        file::ReadDataFile(name, len);
        name[len] = 0;
        sheetNamed[s] = true;
        LoadAnimationSheet(s, name);
    }

    // Runs on across animations: if the first has 3 frames, the second starts at index 3.
    int32_t nextFrame = 0;
    const int animCount = ReadByte();
    for (int a = 0; a < animCount && !file::AtEndOfDataFile(); ++a) {
        uint8_t head[3];
        file::ReadDataFile(head, 3);
        // Null marks an animation past the table; its frames are still read below but neither
        // stored nor counted in nextFrame.
        AnimationEntry* anim = a < ANIMATION_COUNT ? &set.Animations[a] : nullptr;
        if (anim != nullptr) {
            anim->FrameCount = head[0];
            anim->Speed = head[1];
            anim->LoopFrame = head[2];
            anim->Frames = nextFrame;
        } else if (a == ANIMATION_COUNT) {
            engine::WriteLog("Animation file '%s': animations beyond %d dropped", path,
                             ANIMATION_COUNT);
        }
        for (int i = 0; i < head[0]; ++i) {
            uint8_t b[8];
            file::ReadDataFile(b, 8);
            if (anim == nullptr) continue;
            if (nextFrame >= ANIMATION_FRAME_COUNT) {
                // The increment moves nextFrame past the limit, so the comparison holds only for
                // the first dropped frame and the message is logged once.
                if (nextFrame++ == ANIMATION_FRAME_COUNT)
                    engine::WriteLog("Animation file '%s': frames beyond %d dropped", path,
                                     ANIMATION_FRAME_COUNT);
                continue;
            }
            SpriteFrame& f = AnimationFrameList[nextFrame++];
            // Sheet byte 2 becomes surface 16 + 2 = 18 if the file named slot 2; otherwise the
            // frame gets 0.
            const bool valid = b[0] < ANIMATION_SHEET_COUNT && sheetNamed[b[0]];
            f.SheetNo = valid ? static_cast<uint8_t>(FIRST_PLAYER_SURFACE + b[0]) : 0;
            f.BoxNo = b[1];
            f.SheetX = b[2];
            f.SheetY = b[3];
            f.Width = b[4];
            f.Height = b[5];
            // Origins are signed, unlike the sheet position and size: byte 240 becomes -16.
            f.OriginX = static_cast<int8_t>(b[6]);
            f.OriginY = static_cast<int8_t>(b[7]);
        }
    }

    const int boxCount = ReadByte();
    for (int h = 0; h < boxCount && !file::AtEndOfDataFile(); ++h) {
        uint8_t b[32];
        file::ReadDataFile(b, 32);
        if (h >= HITBOX_COUNT) continue;
        ContactBox& box = ContactBoxes[h];
        // Each record is eight groups of four signed bytes; box 2, for example, comes from bytes 8
        // to 11.
        for (int k = 0; k < 8; ++k) {
            box.Left[k] = static_cast<int8_t>(b[k * 4]);
            box.Top[k] = static_cast<int8_t>(b[k * 4 + 1]);
            box.Right[k] = static_cast<int8_t>(b[k * 4 + 2]);
            box.Bottom[k] = static_cast<int8_t>(b[k * 4 + 3]);
        }
    }
    if (boxCount > HITBOX_COUNT)
        engine::WriteLog("Animation file '%s': hitboxes beyond %d dropped", path, HITBOX_COUNT);

    // Must follow the animation loop, since it reads the speeds just stored. An entry the file
    // didn't supply still has its earlier speed.
    SetBaseSpeeds(set);
    file::CloseDataFile();
    return true;
}

void LoadPlayerAssets(const stage::GameConfigRecord& config, int32_t player) {
    // Goes through the whole list, not just the first two, because the chosen player may lie
    // beyond the script name slots.
    for (int32_t i = 0; i < config.PlayerCount; ++i) {
        if (i < PLAYER_ASSET_COUNT) script::SetPlayerScriptName(i, config.Players[i].Script);
        if (i == player) ReadAnimationFile(config.Players[i].Animation);
    }
}

void ResetAnimations() {
    std::memset(PlayerAnimations, 0, sizeof PlayerAnimations);
    std::memset(AnimationFrameList, 0, sizeof AnimationFrameList);
    std::memset(ContactBoxes, 0, sizeof ContactBoxes);
}

} // namespace koral::graphics
