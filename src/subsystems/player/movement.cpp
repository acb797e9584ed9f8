// Player controls and the six movement functions shared by every player.
#include "ground/engine.h"
#include "subsystems/player/player.h"

namespace koral::player {

using engine::CosTable256;
using engine::SinTable256;

namespace {

// Scripts may write any value to Player.Angle: the tables are read modulo 256.
inline int32_t Sin(const PlayerRecord& p) {
    // The mask also folds negative angles: -1 reads entry 255.
    return SinTable256[p.Angle & 255];
}
inline int32_t Cos(const PlayerRecord& p) {
    return CosTable256[p.Angle & 255];
}

// (sine of the surface angle x k) >> 8, arithmetic shift.
inline int32_t Slope(const PlayerRecord& p, int32_t k) {
    // As 256 stands for 1.0, k is the change of speed on a vertical surface. The product is formed
    // in 64 bits.
    return static_cast<int32_t>((static_cast<int64_t>(Sin(p)) * k) >> 8);
}

// The newest state enters at bit 0, and the register holds the last 16 recordings.
inline void Record(uint16_t& reg, uint8_t control) {
    reg = static_cast<uint16_t>((reg << 1) | (control ? 1 : 0));
}

void RecordControls(const PlayerRecord& p) {
    Record(InputHistory.Up, p.Up);
    Record(InputHistory.Down, p.Down);
    Record(InputHistory.Left, p.Left);
    Record(InputHistory.Right, p.Right);
    Record(InputHistory.JumpPress, p.JumpPress);
    Record(InputHistory.JumpHold, p.JumpHold);
}

// Bit 15 is the state recorded 15 recordings before the latest one.
inline uint8_t Oldest(uint16_t reg) {
    return static_cast<uint8_t>((reg >> 15) & 1);
}

// Moves speed towards 0 by step without crossing it.
inline int32_t TowardsZero(int32_t speed, int32_t step) {
    if (speed > 0) {
        speed -= step;
        // Stops at zero: a speed of 0x100 with a step of 0x300 gives 0, not -0x200.
        return speed < 0 ? 0 : speed;
    }
    if (speed < 0) {
        speed += step;
        return speed > 0 ? 0 : speed;
    }
    return speed;
}

} // namespace

// Mode 1 replays the recorded controls with a delay, mode -1 keeps whatever the control fields
// already hold, and other modes read the buttons.
void ReadPlayerControls(PlayerRecord& p, const bool* keyDown, const bool* keyPress) {
    if (p.ControlMode == 1) {
        p.Up = Oldest(InputHistory.Up);
        p.Down = Oldest(InputHistory.Down);
        p.Left = Oldest(InputHistory.Left);
        p.Right = Oldest(InputHistory.Right);
        p.JumpPress = Oldest(InputHistory.JumpPress);
        p.JumpHold = Oldest(InputHistory.JumpHold);
        // Returns without recording, since a player who replays the history must not feed his own
        // controls back into it.
        return;
    }
    if (p.ControlMode != -1) {
        p.Up = keyDown[BUTTON_UP];
        p.Down = keyDown[BUTTON_DOWN];
        // Left and right held together cancel out, so a button-driven player never has both set.
        bool both = keyDown[BUTTON_LEFT] && keyDown[BUTTON_RIGHT];
        p.Left = !both && keyDown[BUTTON_LEFT];
        p.Right = !both && keyDown[BUTTON_RIGHT];
        p.JumpHold = keyDown[BUTTON_A] || keyDown[BUTTON_B] || keyDown[BUTTON_C];
        p.JumpPress = keyPress[BUTTON_A] || keyPress[BUTTON_B] || keyPress[BUTTON_C];
    }
    RecordControls(p);
}

void DefaultGroundMovement(PlayerRecord& p) {
    // While this counts down the controls are ignored and only the slope changes Speed.
    if (p.FrictionLoss) {
        --p.FrictionLoss;
        p.Speed += Slope(p, 0x2000);
        return;
    }
    // TopSpeed limits only what the controls add. A player who is already faster, say from a
    // slope, is not slowed down.
    if (p.Left && p.Speed > -p.TopSpeed) {
        if (p.Speed <= 0) {
            p.Speed -= p.Acceleration;
            p.Skidding = 0;
        } else if (p.Speed > 0x40000) {
            p.Speed -= 0x8000;
            p.Skidding = 16;
        } else if (p.Speed >= 0x8000) {
            p.Speed -= 0x8000;
        } else {
            p.Speed = -0x8000;
            p.Skidding = 0;
        }
    }
    // Mirror image of the left case, with the same thresholds.
    if (p.Right && p.Speed < p.TopSpeed) {
        if (p.Speed >= 0) {
            p.Speed += p.Acceleration;
            p.Skidding = 0;
        } else if (p.Speed < -0x40000) {
            p.Speed += 0x8000;
            p.Skidding = 16;
        } else if (p.Speed <= -0x8000) {
            p.Speed += 0x8000;
        } else {
            p.Speed = 0x8000;
            p.Skidding = 0;
        }
    }
    // The player turns around only once the speed no longer runs against the held direction.
    if (p.Left && p.Speed <= 0) p.Direction = 1;
    if (p.Right && p.Speed >= 0) p.Direction = 0;

    const int32_t angle = p.Angle & 255;
    if (!p.Left && !p.Right) {
        p.Speed = TowardsZero(p.Speed, p.Deceleration);
        // Up to a quarter pixel per call the slope has no pull, so a player at rest does not creep
        // downhill.
        if (p.Speed < -0x4000 || p.Speed > 0x4000) p.Speed += Slope(p, 0x2000);
        // Nearly stopped on a steep slope, the player loses control for the next 30 calls and
        // slides.
        if (((angle >= 31 && angle <= 63) || (angle >= 193 && angle <= 225)) &&
            p.Speed >= -0xFFFF && p.Speed <= 0xFFFF)
            p.FrictionLoss = 30;
        return;
    }

    // Below or at six pixels per call, the steepest parts and the roof pull with only 0x1400
    // instead of 0x2000.
    const bool slow = p.Speed >= -0x60000 && p.Speed <= 0x60000;
    switch (p.CollisionMode) {
    case 0:
        p.Speed += Slope(p, 0x2000);
        break;
    case 1:
        // 176 and the 80 used in mode 3 mirror each other (256 - 176 = 80).
        if (angle >= 176)
            p.Speed += Slope(p, 0x2000);
        else
            p.Speed += Slope(p, slow ? 0x1400 : 0x2000);
        break;
    case 2:
        p.Speed += Slope(p, slow ? 0x1400 : 0x2000);
        break;
    case 3:
        if (angle <= 80)
            p.Speed += Slope(p, 0x2000);
        else
            p.Speed += Slope(p, slow ? 0x1400 : 0x2000);
        break;
    default:
        break;
    }
    // Pushing uphill to the right at under two pixels per call also costs control; the next test
    // is its mirror for the left.
    if (angle >= 193 && angle <= 225 && p.Right && !p.Left && p.Speed >= -0x5FFFF &&
        p.Speed <= 0x1FFFF)
        p.FrictionLoss = 30;
    if (angle >= 31 && angle <= 63 && p.Left && !p.Right && p.Speed >= -0x1FFFF &&
        p.Speed <= 0x5FFFF)
        p.FrictionLoss = 30;
}

void DefaultAirMovement(PlayerRecord& p) {
    // Near the top of a rise Speed loses 1/32 per call. The shift rounds down, so 31 stays 31
    // while -1 becomes 0.
    if (p.YVelocity > -0x40000 && p.YVelocity < 0) p.Speed -= p.Speed >> 5;
    if (p.Left) {
        if (p.Speed > -p.TopSpeed) p.Speed -= p.AirAcceleration;
        // In the air the player turns at once, whatever the speed.
        p.Direction = 1;
    }
    if (p.Right) {
        p.Direction = 0;
        if (p.Speed < p.TopSpeed) p.Speed += p.AirAcceleration;
    }
}

void DefaultRollingMovement(PlayerRecord& p) {
    // While rolling, the controls can only brake against the motion, never add to it.
    if (p.Right && p.Speed < 0) p.Speed += p.RollingDeceleration;
    if (p.Left && p.Speed > 0) p.Speed -= p.RollingDeceleration;
    p.Speed = TowardsZero(p.Speed, p.AirDeceleration);
    const int32_t angle = p.Angle & 255;
    // Tested before the slope is added, so the roll ends only when friction has brought Speed to
    // exactly zero on nearly flat ground.
    if ((angle < 12 || angle > 244) && p.Speed == 0) p.State = 0;

    const int32_t s = Sin(p);
    const int32_t gentle =
        static_cast<int32_t>((static_cast<int64_t>(s) * p.RollingDeceleration) >> 8);
    // Downhill, where sine and Speed share a sign, the strong 0x5000 pull applies; uphill the pull
    // is scaled by RollingDeceleration instead.
    if (p.Speed > 0)
        p.Speed += s > 0 ? Slope(p, 0x5000) : gentle;
    else
        p.Speed += s < 0 ? Slope(p, 0x5000) : gentle;
    if (p.Speed > 0x180000) p.Speed = 0x180000;
}

void DefaultGravityTrue(PlayerRecord& p) {
    p.YVelocity += p.GravityStrength;
    p.TrackScroll = 1;
    // Timer is 1 from the jump until the rise drops to four pixels per call. Releasing the button
    // in that time cuts the rise to -0x3C800, once per jump, because Timer is then cleared.
    if (p.YVelocity >= -0x40000) {
        p.Timer = 0;
    } else if (p.JumpHold == 0 && p.Timer > 0) {
        p.YVelocity = -0x3C800;
        p.Speed -= p.Speed >> 5;
        p.Timer = 0;
    }
    p.XVelocity = p.Speed;
    // Turns upright by the shorter way, two units per call: 3, 1, 0 from below and 254, 0 from
    // above.
    if (p.Rotation >= 1 && p.Rotation <= 127) {
        p.Rotation -= 2;
        if (p.Rotation < 1) p.Rotation = 0;
    } else if (p.Rotation >= 128 && p.Rotation <= 255) {
        p.Rotation += 2;
        if (p.Rotation > 255) p.Rotation = 0;
    }
}

void DefaultGravityFalse(PlayerRecord& p) {
    p.TrackScroll = 0;
    p.XVelocity = static_cast<int32_t>((static_cast<int64_t>(Cos(p)) * p.Speed) >> 8);
    p.YVelocity = static_cast<int32_t>((static_cast<int64_t>(Sin(p)) * p.Speed) >> 8);
}

void DefaultJumpAction(PlayerRecord& p) {
    p.FrictionLoss = 0;
    p.Gravity = 1;
    // Adds a push of JumpStrength at right angles to the surface. On flat ground Speed is
    // unchanged and YVelocity is -JumpStrength; at angle 192 (sine -256) Speed becomes
    // -JumpStrength. Both must be computed before Angle is cleared.
    const int64_t c = Cos(p), s = Sin(p);
    const int64_t speed = p.Speed, jump = p.JumpStrength;
    const int32_t newSpeed = static_cast<int32_t>((speed * c + jump * s) >> 8);
    p.YVelocity = static_cast<int32_t>((speed * s - jump * c) >> 8);
    p.Speed = newSpeed;
    p.XVelocity = newSpeed;
    p.TrackScroll = 1;
    p.Animation = 10;
    p.Angle = 0;
    p.CollisionMode = 0;
    p.Timer = 1;
}

} // namespace koral::player
