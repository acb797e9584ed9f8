// The player sprite: frame Frame of the player's current animation, drawn with
// the rotated primitive at the player's screen position.
#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/sprites.h"
#include "subsystems/player/player.h"

namespace koral::player {

bool DrawPlayerSprite(const PlayerRecord& p, int32_t rotation) {
    if (!p.Visible) return false;
    if (p.Type >= graphics::PLAYER_ASSET_COUNT || p.Animation >= graphics::ANIMATION_COUNT)
        return false;
    const graphics::AnimationEntry& a = graphics::PlayerAnimations[p.Type].Animations[p.Animation];
    if (p.Frame >= a.FrameCount) return false;
    const int64_t index = int64_t(a.Frames) + p.Frame;
    if (index < 0 || index >= graphics::ANIMATION_FRAME_COUNT) return false;
    const graphics::SpriteFrame& f = graphics::AnimationFrameList[index];
    graphics::BlitRotatedSprite(p.Direction, p.ScreenXPos, p.ScreenYPos, -f.OriginX, -f.OriginY,
                                f.SheetX, f.SheetY, f.Width, f.Height, rotation, f.SheetNo);
    return true;
}

} // namespace koral::player
