// The player's two tile-collision passes: the air pass in one-pixel steps and
// the ground pass in steps of up to four pixels along the surface.
#include "ground/engine.h"
#include "subsystems/player/collision.h"
#include "subsystems/player/collision_internal.h"

namespace koral::player {

using namespace detail;
using engine::CosTable256;
using engine::SinTable256;

namespace {

// Widens before negating, so -2147483648 gives 2147483648 instead of overflowing.
inline int64_t Abs64(int32_t v) {
    return v < 0 ? -int64_t(v) : int64_t(v);
}
// The sine and cosine tables are scaled so that 256 stands for 1.0; the shift takes that scale out
// again and rounds down.
inline int32_t Mul8(int64_t a, int64_t b) {
    return Wrap((a * b) >> 8);
}

// Moves a sensor by a step (16.16).
inline void Move(ProbePoint& s, int32_t dx, int32_t dy) {
    s.XPos = Add(s.XPos, dx);
    s.YPos = Add(s.YPos, dy);
}

// The ground sensors' test for a collision mode; other modes test nothing.
void GroundTest(const PlayerRecord& p, ProbePoint& s) {
    // Each mode hands over the sensor's coordinate on the axis where its surface lies: Y for floor
    // and roof, X for the walls.
    switch (p.CollisionMode) {
    case 0:
        GripFloor(p, s, Whole(s.YPos));
        break;
    case 1:
        GripRightWall(p, s, Whole(s.XPos));
        break;
    case 2:
        GripRoof(p, s, Whole(s.YPos));
        break;
    case 3:
        GripLeftWall(p, s, Whole(s.XPos));
        break;
    default:
        break;
    }
}

} // namespace

void MovePlayerInAir(PlayerRecord& p) {
    MovePlayerInAir(p, GetPlayerHitbox(p));
}

void MovePlayerOnGround(PlayerRecord& p) {
    MovePlayerOnGround(p, GetPlayerHitbox(p));
}

// Sensors 0-1 look right, 2-3 left, and 4-5 down or up, all laid out around box 0. They are walked
// ahead of the player in steps; the position in p changes only after the loop, when each axis
// takes either its full velocity or the place where its sensors stopped. A hit sensor's coordinate
// on the tested axis is read as a whole pixel, no longer as 16.16, which is why the results go
// through Pixels.
void MovePlayerInAir(PlayerRecord& p, const Hitbox& hitbox) {
    const HitboxBox box = hitbox.Boxes[0];
    ProbePoint* s = Probes;
    // Probes is shared with the ground pass. A flag left set would make the loop skip that sensor
    // and count it as a hit.
    for (int i = 0; i < PROBE_COUNT; ++i) s[i].Collided = 0;

    // An XVelocity of zero turns on both side pairs, but a YVelocity of zero turns on neither
    // floor nor roof, so no vertical test runs then.
    const bool rightActive = p.XVelocity >= 0;
    const bool leftActive = p.XVelocity <= 0;
    const bool roofActive = p.YVelocity < 0;
    const bool floorActive = p.YVelocity > 0;
    // The side sensors sit four pixels inside the top and bottom edges, so a floor or roof at the
    // edge of the box is not met as a wall.
    const int32_t upper = Add(p.YPos, int64_t(box.Top + 4) * 65536);
    const int32_t lower = Add(p.YPos, int64_t(box.Bottom - 4) * 65536);
    if (rightActive) {
        s[0].XPos = s[1].XPos = Add(p.XPos, int64_t(box.Right) * 65536);
        s[0].YPos = upper, s[1].YPos = lower;
    }
    if (leftActive) {
        s[2].XPos = s[3].XPos = Add(p.XPos, int64_t(box.Left - 1) * 65536);
        s[2].YPos = upper, s[3].YPos = lower;
    }
    s[4].XPos = Add(p.XPos, int64_t(box.Left + 1) * 65536);
    s[5].XPos = Add(p.XPos, int64_t(box.Right - 2) * 65536);
    if (roofActive) s[4].YPos = s[5].YPos = Add(p.YPos, int64_t(box.Top - 1) * 65536);
    if (floorActive) s[4].YPos = s[5].YPos = Add(p.YPos, int64_t(box.Bottom) * 65536);

    // Steps of one pixel along the longer axis (the integer parts may differ
    // by up to 65536 pixels for a script-set velocity; the loop stays bounded).
    const int64_t dx = ((int64_t(p.XPos) + p.XVelocity) >> 16) - Whole(p.XPos);
    // Counts pixel boundaries crossed, not the velocity rounded: from 1.75 a velocity of 0.5
    // reaches 2.25 and gives 1, while from 1.25 it gives 0.
    const int64_t dy = ((int64_t(p.YPos) + p.YVelocity) >> 16) - Whole(p.YPos);
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // When no boundary is crossed there is still one step, by the raw velocity, so the sensors are
    // tested on every call.
    int64_t steps = 1;
    int32_t stepX = p.XVelocity, stepY = p.YVelocity;
    if (dx != 0 || dy != 0) {
        // With dx = 6 and dy = -3 there are 6 steps of 65536 in X and -32768 in Y. Equal lengths
        // take the other branch, where ady cannot be zero because at least one of the two differs
        // from zero.
        if (adx > ady) {
            steps = adx;
            stepX = dx < 0 ? -65536 : 65536;
            stepY = int32_t(dy * 65536 / adx);
        } else {
            steps = ady;
            stepX = int32_t(dx * 65536 / ady);
            stepY = dy < 0 ? -65536 : 65536;
        }
    }

    bool rightHit = false, leftHit = false, floorHit = false, roofHit = false;
    for (int64_t n = 0; n < steps; ++n) {
        bool last = n + 1 == steps;
        if (rightActive) {
            for (int i = 0; i < 2; ++i) {
                if (s[i].Collided) continue;
                Move(s[i], stepX, stepY);
                HitRightWall(p, s[i]);
            }
            if (s[0].Collided || s[1].Collided) {
                last = true;
                rightHit = true;
                // The floor or roof pair still runs in this step, but moves only vertically, so it
                // is not carried into the wall that was just found.
                stepX = 0;
            }
        }
        if (leftActive) {
            for (int i = 2; i < 4; ++i) {
                if (s[i].Collided) continue;
                Move(s[i], stepX, stepY);
                HitLeftWall(p, s[i]);
            }
            if (s[2].Collided || s[3].Collided) {
                last = true;
                leftHit = true;
                stepX = 0;
            }
        }
        if (floorActive || roofActive) {
            for (int i = 4; i < 6; ++i) {
                if (s[i].Collided) continue;
                Move(s[i], stepX, stepY);
                if (floorActive)
                    HitFloor(p, s[i]);
                else
                    HitRoof(p, s[i]);
            }
            if (s[4].Collided || s[5].Collided) {
                if (floorActive)
                    floorHit = true;
                else
                    roofHit = true;
                break;
            }
        }
        if (last) break;
    }

    // Horizontal result.
    if (!rightHit && !leftHit) p.XPos = Add(p.XPos, p.XVelocity);
    if (rightHit) {
        p.XVelocity = p.Speed = 0;
        int32_t x = s[0].Collided ? s[0].XPos : s[1].XPos;
        // With both sensors stopped, the wall further left decides, so that neither part of the
        // box ends up inside it.
        if (s[0].Collided && s[1].Collided && s[1].XPos < x) x = s[1].XPos;
        p.XPos = Pixels(int64_t(x) - box.Right);
    }
    if (leftHit) {
        p.XVelocity = p.Speed = 0;
        int32_t x = s[2].Collided ? s[2].XPos : s[3].XPos;
        if (s[2].Collided && s[3].Collided && s[3].XPos > x) x = s[3].XPos;
        // Undoes the Left - 1 placement: a sensor stopped at 99 with Left = -10 gives 99 + 10 + 1
        // = 110, and 110 - 11 is 99 again.
        p.XPos = Pixels(int64_t(x) - box.Left + 1);
    }

    // Vertical result.
    if (floorHit) {
        p.Gravity = 0;
        // The higher floor (smaller Y) wins; at equal height sensor 5 supplies the angle.
        const ProbePoint& ground =
            !s[4].Collided ? s[5] : (!s[5].Collided || s[4].YPos < s[5].YPos ? s[4] : s[5]);
        p.Angle = ground.Angle;
        p.YPos = Pixels(int64_t(ground.YPos) - box.Bottom);
        const int32_t angle = p.Angle & 255;
        // Angles outside these two ranges leave CollisionMode as it was.
        if (angle >= 161 && angle <= 223) p.CollisionMode = 1;
        if (angle >= 33 && angle <= 95) p.CollisionMode = 3;
        p.Rotation = p.Angle;
        // Turns the fall into speed along the slope: nothing on a flat floor, where the sine is 0,
        // and the whole YVelocity where it is 256. This has to come before YVelocity is cleared.
        p.Speed = Add(p.Speed, (int64_t(SinTable256[angle]) * p.YVelocity) >> 8);
        p.YVelocity = 0;
    } else if (roofHit) {
        p.YVelocity = 0;
        int32_t y = s[4].Collided ? s[4].YPos : s[5].YPos;
        // The lower of two roofs (larger Y) decides, as it is the one met first on the way up.
        if (s[4].Collided && s[5].Collided && s[5].YPos > y) y = s[5].YPos;
        p.YPos = Pixels(int64_t(y) - box.Top + 1);
    } else {
        p.YPos = Add(p.YPos, p.YVelocity);
    }
}

// Sensors 0-2 feel for ground, 3 for walls, and 4 carries the player's position along the surface.
// The loop spends Speed in steps, turning Angle and CollisionMode with the ground, until the
// distance is used up, ground is lost or a wall is hit. Only then is the position in p written, by
// rules that depend on the starting mode.
void MovePlayerOnGround(PlayerRecord& p, const Hitbox& hitbox) {
    ProbePoint* s = Probes;
    s[4].XPos = p.XPos;
    s[4].YPos = p.YPos;
    for (int i = 0; i < PROBE_COUNT; ++i) {
        s[i].Angle = p.Angle & 255;
        s[i].Collided = 0;
    }
    // Kept because the loop may change CollisionMode, while the resolution below needs the mode at
    // entry.
    const uint8_t m0 = p.CollisionMode;
    PlaceGroundSensors(p, hitbox);
    // Box 2m of the last placement, for the resolution (zero in other modes).
    const HitboxBox none{};
    HitboxBox box = m0 <= 3 ? hitbox.Boxes[m0 * 2] : none;

    const int64_t v = Abs64(p.Speed);
    // Four pixels are 0x40000, or 1 << 18. A Speed of 0xA8000 (10.5 pixels) gives two full steps
    // and a rest of 0x28000 (2.5 pixels).
    int64_t full = v >> 18; // whole four-pixel steps
    const int64_t rest = v & 0x3FFFF;
    int32_t a = s[0].Angle;
    bool last = false;
    // The step with the rest always ends the loop, so a player at Speed 0 still gets one ground
    // test with a zero step.
    while (!last) {
        // 1. The step along the surface.
        const int64_t c = CosTable256[p.Angle & 255], sn = SinTable256[p.Angle & 255];
        int32_t stepX, stepY;
        if (full > 0) {
            // A table value of 256 times 1024 is 0x40000, exactly four pixels. The angle is read
            // anew on each round, so the path bends with the surface.
            stepX = int32_t(c * 1024), stepY = int32_t(sn * 1024);
            --full;
        } else {
            stepX = int32_t((c * rest) >> 8), stepY = int32_t((sn * rest) >> 8);
            last = true;
        }
        if (p.Speed < 0) stepX = -stepX, stepY = -stepY;
        Move(s[4], stepX, stepY);

        // 2. The ground sensors.
        for (int i = 0; i < 3; ++i) {
            s[i].Collided = 0;
            Move(s[i], stepX, stepY);
            GroundTest(p, s[i]);
        }

        // 3. The ground point.
        const int mode = p.CollisionMode;
        int chosen = -1;
        for (int i = 0; i < 3; ++i) {
            if (!s[i].Collided) continue;
            if (chosen < 0) {
                chosen = i;
                continue;
            }
            const ProbePoint& c0 = s[chosen];
            const ProbePoint& c1 = s[i];
            bool take = false;
            // The surface reaching furthest towards the player wins. On the floor a tie goes to
            // the later sensor if its angle is nearly flat: heights 100, 98, 98 with angles 0, 20,
            // 4 select sensor 1, then sensor 2.
            switch (mode) {
            case 0:
                take =
                    c1.YPos < c0.YPos || (c1.YPos == c0.YPos && (c1.Angle < 8 || c1.Angle > 248));
                break;
            case 1:
                take = c1.XPos < c0.XPos;
                break;
            case 2:
                take = c1.YPos > c0.YPos;
                break;
            case 3:
                take = c1.XPos > c0.XPos;
                break;
            }
            if (take) chosen = i;
        }

        // 4. Everything follows the ground point.
        if (chosen < 0) {
            // Without ground the pass ends here. Sensor 4 has already made this step, and p.Angle
            // keeps its last value for the launch.
            last = true;
            a = s[0].Angle;
        } else {
            const bool axisY = mode == 0 || mode == 2;
            const int32_t g = axisY ? s[chosen].YPos : s[chosen].XPos;
            a = s[chosen].Angle;
            // Sensors that missed are pulled to the chosen surface too. g is a whole pixel and
            // goes back to 16.16 here.
            for (int i = 0; i < 3; ++i) {
                (axisY ? s[i].YPos : s[i].XPos) = Pixels(g);
                s[i].Angle = a;
            }
            s[3].Angle = a;
            if (axisY)
                s[4].XPos = s[1].XPos;
            else
                s[4].YPos = s[1].YPos;
            switch (mode) {
            case 0:
                s[4].YPos = Pixels(int64_t(g) - box.Bottom);
                // The wall sensor rides four pixels off the surface on the player's side: above a
                // floor, below a roof.
                s[3].YPos = Pixels(int64_t(g) - 4);
                break;
            case 1:
                s[4].XPos = Pixels(int64_t(g) - box.Right);
                break;
            case 2:
                s[4].YPos = Pixels(int64_t(g) - box.Top + 1);
                s[3].YPos = Pixels(int64_t(g) + 4);
                break;
            case 3:
                s[4].XPos = Pixels(int64_t(g) - box.Left + 1);
                break;
            }
        }

        // 5. The wall sensor, on the floor and on the roof.
        if (mode == 0 || mode == 2) {
            // Only X is stepped, since Y was just set from the ground point.
            s[3].XPos = Add(s[3].XPos, stepX);
            // On the roof the directions swap: at angle 128 the cosine is negative, so a positive
            // Speed moves left.
            const bool right = mode == 0 ? p.Speed > 0 : p.Speed < 0;
            const bool left = mode == 0 ? p.Speed < 0 : p.Speed > 0;
            if (right)
                HitRightWall(p, s[3]);
            else if (left)
                HitLeftWall(p, s[3]);
        }

        // 6. The mode follows the angle.
        if (mode == 0 || mode == 2) {
            if (a >= 161 && a <= 223)
                p.CollisionMode = 1;
            else if (a >= 33 && a <= 95)
                p.CollisionMode = 3;
        } else if (mode == 1 || mode == 3) {
            // Angles 32, 96, 160 and 224 fall in none of the ranges here or above and keep the
            // current mode, so it does not flicker at a boundary.
            if (a < 32 || a > 224)
                p.CollisionMode = 0;
            else if (a >= 97 && a <= 159)
                p.CollisionMode = 2;
        }

        // 7, 8.
        if (chosen >= 0) p.Angle = a;
        // Leaves before the sensors are placed again, so sensor 3 keeps the wall's coordinate for
        // the resolution.
        if (s[3].Collided) break;
        PlaceGroundSensors(p, hitbox);
        if (p.CollisionMode <= 3) box = hitbox.Boxes[p.CollisionMode * 2];
    }

    // Resolution by the mode the pass started in.
    const bool ground = s[0].Collided || s[1].Collided || s[2].Collided;
    // x4 and y4 are 16.16 values, while x3 is a whole pixel when a wall was hit.
    const int32_t x4 = s[4].XPos, y4 = s[4].YPos, x3 = s[3].XPos;
    const bool wall = s[3].Collided;
    const uint8_t held = p.Left || p.Right;
    auto push = [&]() {
        if (held && p.Pushing < 2) ++p.Pushing;
    };
    // Velocity from Speed along the current angle (the old Speed for both).
    auto launch = [&]() {
        const int64_t c = CosTable256[p.Angle & 255], sn = SinTable256[p.Angle & 255];
        const int64_t speed = p.Speed;
        p.XVelocity = Mul8(c, speed);
        p.YVelocity = Mul8(sn, speed);
        // In the air Speed means horizontal speed; DefaultGravityTrue copies it into XVelocity.
        p.Speed = p.XVelocity;
        p.Gravity = 1;
        p.CollisionMode = 0;
        // Cleared last, because the table lookups above still need the old angle.
        p.Angle = 0;
    };

    switch (m0) {
    case 0:
        if (!ground) {
            launch();
            if (!wall) {
                // A launch from the floor starts at the position before this pass and discards the
                // distance walked by sensor 4; the other modes keep that distance.
                p.XPos = Add(p.XPos, p.XVelocity);
                p.YPos = Add(p.YPos, p.YVelocity);
                p.Pushing = 0;
            } else {
                if (p.XVelocity > 0)
                    p.XPos = Pixels(int64_t(x3) - box.Right);
                else if (p.XVelocity < 0)
                    p.XPos = Pixels(int64_t(x3) - box.Left + 1);
                p.Speed = 0;
                push();
                p.YPos = Add(p.YPos, p.YVelocity);
            }
        } else {
            p.Angle = a;
            p.Rotation = s[0].Angle;
            // Records which of the three sensors still have ground under them.
            for (int i = 0; i < 3; ++i) p.Flailing[i] = s[i].Collided;
            if (!wall) {
                p.Pushing = 0;
                p.XPos = x4;
                p.YPos = y4;
            } else {
                if (p.Speed > 0)
                    p.XPos = Pixels(int64_t(x3) - box.Right);
                else if (p.Speed < 0)
                    p.XPos = Pixels(int64_t(x3) - box.Left + 1);
                p.Speed = 0;
                push();
                p.YPos = y4;
            }
        }
        break;
    case 1:
    case 3: {
        // Climbing a wall at less than two pixels per call, or standing still on it, loses the
        // grip. Up is positive Speed in mode 1 and negative in mode 3; moving down keeps the grip
        // at any speed.
        const bool slow =
            m0 == 1 ? (p.Speed >= 0 && p.Speed <= 0x1FFFF) : (p.Speed >= -0x1FFFF && p.Speed <= 0);
        if (!ground) {
            launch();
        } else if (slow) {
            p.Speed = p.XVelocity;
            p.CollisionMode = 0;
            p.Angle = 0;
            p.Gravity = 1;
        } else {
            p.Angle = a;
            p.Rotation = s[0].Angle;
        }
        p.XPos = x4;
        p.YPos = y4;
        break;
    }
    case 2: {
        // On the roof both directions need at least two pixels per call to hold on.
        if (!ground) {
            launch();
        } else if (p.Speed >= -0x1FFFF && p.Speed <= 0x1FFFF) {
            p.Speed = p.XVelocity;
            p.Gravity = 1;
            p.Angle = 0;
            p.CollisionMode = 0;
        } else {
            p.Angle = a;
            p.Rotation = s[0].Angle;
        }
        const int32_t u = p.Speed;
        if (!wall) {
            p.XPos = x4;
            p.YPos = y4;
        } else {
            if (u > 0)
                p.XPos = Pixels(int64_t(x3) - box.Right);
            else if (u < 0)
                p.XPos = Pixels(int64_t(x3) - box.Left + 1);
            p.Speed = 0;
            p.YPos = y4;
        }
        break;
    }
    // In other modes GroundTest finds nothing, so the loop ended after one step, and position and
    // speed stay as they were.
    default:
        break;
    }
}

} // namespace koral::player
