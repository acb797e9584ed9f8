// The player's animation step and its view of the animation set: the hitbox
// of the current frame and the height change around the jumping animation.
#include "subsystems/graphics/animation.h"
#include "subsystems/player/collision.h"
#include "subsystems/player/player.h"

namespace koral::player {

namespace {

using AnimationRecord = graphics::AnimationEntry;

// Animation `number` of animation set `type`: only two sets exist, of 64
// animations each; anything beyond them has no animation.
AnimationRecord* AnimationAt(uint8_t type, int32_t number) {
    if (type >= graphics::PLAYER_ASSET_COUNT || number < 0 || number >= graphics::ANIMATION_COUNT)
        return nullptr;
    return &graphics::PlayerAnimations[type].Animations[number];
}

// Bottom of box 0 of hitbox h.
int32_t HitboxBottom(int h) {
    return graphics::ContactBoxes[h].Bottom[0];
}

Hitbox HitboxOf(const PlayerRecord& p) {
    Hitbox result{};
    const AnimationRecord* animation = AnimationAt(p.Type, p.Animation);
    if (!animation || p.Frame >= animation->FrameCount) return result;
    const int64_t frame = int64_t(animation->Frames) + p.Frame;
    if (frame < 0 || frame >= graphics::ANIMATION_FRAME_COUNT) return result;
    const uint8_t boxNo = graphics::AnimationFrameList[frame].BoxNo;
    if (boxNo >= graphics::HITBOX_COUNT) return result;
    const graphics::ContactBox& boxes = graphics::ContactBoxes[boxNo];
    for (int k = 0; k < HITBOX_BOX_COUNT; ++k)
        result.Boxes[k] = {boxes.Left[k], boxes.Top[k], boxes.Right[k], boxes.Bottom[k]};
    return result;
}

} // namespace

Hitbox GetPlayerHitbox(const PlayerRecord& p) {
    return HitboxOf(p);
}

bool ApplyAnimationChange(PlayerRecord& p) {
    if (p.Animation == p.PreviousAnimation) return false;
    const int64_t b0 = HitboxBottom(0), b1 = HitboxBottom(1);
    // The jumping animation's box is shorter: keep the feet where they were.
    if (p.Animation == 10)
        p.YPos = int32_t(uint32_t(p.YPos) + uint32_t((b0 - b1) * 65536));
    else if (p.PreviousAnimation == 10)
        p.YPos = int32_t(uint32_t(p.YPos) + uint32_t((b1 - b0) * 65536));
    p.PreviousAnimation = p.Animation;
    p.Frame = 0;
    p.AnimationTimer = 0;
    return true;
}

void StepPlayerAnimation(PlayerRecord& p) {
    // On the ground the speeds of the moving animations follow Speed.
    if (p.Gravity == 0) {
        const int64_t v = p.Speed < 0 ? -int64_t(p.Speed) : int64_t(p.Speed);
        if (AnimationRecord* jump = AnimationAt(p.Type, 10)) {
            const int64_t speed = ((v * p.JumpingSpeed / 6) >> 16) + 48;
            jump->Speed = uint8_t(speed > 240 ? 240 : speed);
        }
        AnimationRecord* current = AnimationAt(p.Type, p.Animation);
        if (current && p.Animation == 5)
            current->Speed = uint8_t(((v * p.WalkingSpeed / 6) >> 16) + 20);
        if (current && (p.Animation == 6 || p.Animation == 8)) {
            const int64_t speed = (v * p.RunningSpeed / 6) >> 16;
            current->Speed = uint8_t(speed > 240 ? 240 : speed);
        }
    }

    // The step: the player's own speed when set, else the animation's.
    const AnimationRecord* animation = AnimationAt(p.Type, p.Animation);
    const int32_t step = p.AnimationSpeed ? p.AnimationSpeed : animation ? animation->Speed : 0;
    p.AnimationTimer = int32_t(uint32_t(p.AnimationTimer) + uint32_t(step));

    // A new animation starts at frame 0; otherwise at most one frame a step.
    if (!ApplyAnimationChange(p) && p.AnimationTimer >= 240) {
        p.AnimationTimer -= 240;
        ++p.Frame;
    }

    // Past the last frame: the loop frame (an animation that does not
    // exist holds frame 0).
    const uint8_t frameCount = animation ? animation->FrameCount : 0;
    if (p.Frame == frameCount) p.Frame = animation ? animation->LoopFrame : 0;
}

} // namespace koral::player
