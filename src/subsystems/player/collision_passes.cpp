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

inline int64_t Abs64(int32_t v) {
    return v < 0 ? -int64_t(v) : int64_t(v);
}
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
    switch (p.CollisionMode) {
    case CMODE_FLOOR:
        GripFloor(p, s, Whole(s.YPos));
        break;
    case CMODE_RIGHT_WALL:
        GripRightWall(p, s, Whole(s.XPos));
        break;
    case CMODE_ROOF:
        GripRoof(p, s, Whole(s.YPos));
        break;
    case CMODE_LEFT_WALL:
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

void MovePlayerInAir(PlayerRecord& p, const Hitbox& hitbox) {
    const HitboxBox box = hitbox.Boxes[0];
    ProbePoint* s = Probes;
    for (int i = 0; i < PROBE_COUNT; ++i) s[i].Collided = 0;

    const bool rightActive = p.XVelocity >= 0;
    const bool leftActive = p.XVelocity <= 0;
    const bool roofActive = p.YVelocity < 0;
    const bool floorActive = p.YVelocity > 0;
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
    const int64_t dy = ((int64_t(p.YPos) + p.YVelocity) >> 16) - Whole(p.YPos);
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    int64_t steps = 1;
    int32_t stepX = p.XVelocity, stepY = p.YVelocity;
    if (dx != 0 || dy != 0) {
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
        if (s[0].Collided && s[1].Collided && s[1].XPos < x) x = s[1].XPos;
        p.XPos = Pixels(int64_t(x) - box.Right);
    }
    if (leftHit) {
        p.XVelocity = p.Speed = 0;
        int32_t x = s[2].Collided ? s[2].XPos : s[3].XPos;
        if (s[2].Collided && s[3].Collided && s[3].XPos > x) x = s[3].XPos;
        p.XPos = Pixels(int64_t(x) - box.Left + 1);
    }

    // Vertical result.
    if (floorHit) {
        p.Gravity = 0;
        const ProbePoint& ground =
            !s[4].Collided ? s[5] : (!s[5].Collided || s[4].YPos < s[5].YPos ? s[4] : s[5]);
        p.Angle = ground.Angle;
        p.YPos = Pixels(int64_t(ground.YPos) - box.Bottom);
        const int32_t angle = p.Angle & 255;
        if (angle >= 161 && angle <= 223) p.CollisionMode = CMODE_RIGHT_WALL;
        if (angle >= 33 && angle <= 95) p.CollisionMode = CMODE_LEFT_WALL;
        p.Rotation = p.Angle;
        p.Speed = Add(p.Speed, (int64_t(SinTable256[angle]) * p.YVelocity) >> 8);
        p.YVelocity = 0;
    } else if (roofHit) {
        p.YVelocity = 0;
        int32_t y = s[4].Collided ? s[4].YPos : s[5].YPos;
        if (s[4].Collided && s[5].Collided && s[5].YPos > y) y = s[5].YPos;
        p.YPos = Pixels(int64_t(y) - box.Top + 1);
    } else {
        p.YPos = Add(p.YPos, p.YVelocity);
    }
}

namespace {

// Box 2m of the current placement for the ground pass's resolution (zero in
// modes the passes do not know).
HitboxBox GroundBox(const Hitbox& hitbox, uint8_t mode) {
    return mode <= CMODE_LEFT_WALL ? hitbox.Boxes[mode * 2] : HitboxBox{};
}

bool OnFloorOrRoof(int mode) {
    return mode == CMODE_FLOOR || mode == CMODE_ROOF;
}

// The step along the surface for one pass of the loop: four whole pixels while
// full steps remain, then the rest (the last step). Moves the reference point.
void StepAlongSurface(const PlayerRecord& p, int64_t* fullSteps, int64_t rest, bool* last,
                      int32_t* stepX, int32_t* stepY) {
    const int64_t c = CosTable256[p.Angle & 255], sn = SinTable256[p.Angle & 255];
    if (*fullSteps > 0) {
        *stepX = int32_t(c * 1024), *stepY = int32_t(sn * 1024);
        --*fullSteps;
    } else {
        *stepX = int32_t((c * rest) >> 8), *stepY = int32_t((sn * rest) >> 8);
        *last = true;
    }
    if (p.Speed < 0) *stepX = -*stepX, *stepY = -*stepY;
    Move(Probes[4], *stepX, *stepY);
}

// The ground sensor that becomes the ground point: of the collided ones, the
// nearest to the player in the mode's direction (on the floor, a tie goes to a
// flat one). -1 when none collided.
int ChooseGroundPoint(int mode) {
    const ProbePoint* s = Probes;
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
        switch (mode) {
        case CMODE_FLOOR:
            take = c1.YPos < c0.YPos || (c1.YPos == c0.YPos && (c1.Angle < 8 || c1.Angle > 248));
            break;
        case CMODE_RIGHT_WALL:
            take = c1.XPos < c0.XPos;
            break;
        case CMODE_ROOF:
            take = c1.YPos > c0.YPos;
            break;
        case CMODE_LEFT_WALL:
            take = c1.XPos > c0.XPos;
            break;
        }
        if (take) chosen = i;
    }
    return chosen;
}

// Every sensor and the reference point follow the chosen ground point; returns
// its angle.
int32_t FollowGroundPoint(int mode, int chosen, const HitboxBox& box) {
    ProbePoint* s = Probes;
    const bool axisY = OnFloorOrRoof(mode);
    const int32_t g = axisY ? s[chosen].YPos : s[chosen].XPos;
    const int32_t a = s[chosen].Angle;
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
    case CMODE_FLOOR:
        s[4].YPos = Pixels(int64_t(g) - box.Bottom);
        s[3].YPos = Pixels(int64_t(g) - 4);
        break;
    case CMODE_RIGHT_WALL:
        s[4].XPos = Pixels(int64_t(g) - box.Right);
        break;
    case CMODE_ROOF:
        s[4].YPos = Pixels(int64_t(g) - box.Top + 1);
        s[3].YPos = Pixels(int64_t(g) + 4);
        break;
    case CMODE_LEFT_WALL:
        s[4].XPos = Pixels(int64_t(g) - box.Left + 1);
        break;
    }
    return a;
}

// On the floor and on the roof, the wall sensor moves with the step and looks
// for a wall in the direction of travel.
void TestWallSensor(const PlayerRecord& p, int mode, int32_t stepX) {
    if (!OnFloorOrRoof(mode)) return;
    ProbePoint& wall = Probes[3];
    wall.XPos = Add(wall.XPos, stepX);
    const bool right = mode == CMODE_FLOOR ? p.Speed > 0 : p.Speed < 0;
    const bool left = mode == CMODE_FLOOR ? p.Speed < 0 : p.Speed > 0;
    if (right)
        HitRightWall(p, wall);
    else if (left)
        HitLeftWall(p, wall);
}

// The collision mode follows the ground's angle.
void ModeFollowsAngle(PlayerRecord& p, int mode, int32_t a) {
    if (OnFloorOrRoof(mode)) {
        if (a >= 161 && a <= 223)
            p.CollisionMode = CMODE_RIGHT_WALL;
        else if (a >= 33 && a <= 95)
            p.CollisionMode = CMODE_LEFT_WALL;
    } else if (mode == CMODE_RIGHT_WALL || mode == CMODE_LEFT_WALL) {
        if (a < 32 || a > 224)
            p.CollisionMode = CMODE_FLOOR;
        else if (a >= 97 && a <= 159)
            p.CollisionMode = CMODE_ROOF;
    }
}

// What the loop leaves for the resolution.
struct GroundPassResult {
    int32_t Angle;  // the last ground point's angle (sensor 0's when none)
    HitboxBox Box;  // box 2m of the last placement
    bool Ground;    // a ground sensor collided in the last step
    bool Wall;      // the wall sensor collided
    int32_t X4, Y4; // the reference point
    int32_t X3;     // the wall sensor's column
};

// Leaves the ground: velocity from Speed along the current angle, falling.
void LaunchFromGround(PlayerRecord& p) {
    const int64_t c = CosTable256[p.Angle & 255], sn = SinTable256[p.Angle & 255];
    const int64_t speed = p.Speed;
    p.XVelocity = Mul8(c, speed);
    p.YVelocity = Mul8(sn, speed);
    p.Speed = p.XVelocity;
    p.Gravity = 1;
    p.CollisionMode = CMODE_FLOOR;
    p.Angle = 0;
}

// Stops against the wall the wall sensor met, moving by `direction`.
void StopAtWall(PlayerRecord& p, const GroundPassResult& r, int32_t direction) {
    if (direction > 0)
        p.XPos = Pixels(int64_t(r.X3) - r.Box.Right);
    else if (direction < 0)
        p.XPos = Pixels(int64_t(r.X3) - r.Box.Left + 1);
    p.Speed = 0;
}

void PushAgainstWall(PlayerRecord& p) {
    if ((p.Left || p.Right) && p.Pushing < 2) ++p.Pushing;
}

// The pass started on the floor.
void ResolveFromFloor(PlayerRecord& p, const GroundPassResult& r) {
    if (!r.Ground) {
        LaunchFromGround(p);
        if (!r.Wall) {
            p.XPos = Add(p.XPos, p.XVelocity);
            p.YPos = Add(p.YPos, p.YVelocity);
            p.Pushing = 0;
        } else {
            StopAtWall(p, r, p.XVelocity);
            PushAgainstWall(p);
            p.YPos = Add(p.YPos, p.YVelocity);
        }
        return;
    }
    p.Angle = r.Angle;
    p.Rotation = Probes[0].Angle;
    for (int i = 0; i < 3; ++i) p.Flailing[i] = Probes[i].Collided;
    if (!r.Wall) {
        p.Pushing = 0;
        p.XPos = r.X4;
        p.YPos = r.Y4;
    } else {
        StopAtWall(p, r, p.Speed);
        PushAgainstWall(p);
        p.YPos = r.Y4;
    }
}

// The pass started on a wall: too slow to hold on, the player falls off.
void ResolveFromWall(PlayerRecord& p, const GroundPassResult& r, uint8_t m0) {
    const bool slow = m0 == CMODE_RIGHT_WALL ? (p.Speed >= 0 && p.Speed <= 0x1FFFF)
                                             : (p.Speed >= -0x1FFFF && p.Speed <= 0);
    if (!r.Ground) {
        LaunchFromGround(p);
    } else if (slow) {
        p.Speed = p.XVelocity;
        p.CollisionMode = CMODE_FLOOR;
        p.Angle = 0;
        p.Gravity = 1;
    } else {
        p.Angle = r.Angle;
        p.Rotation = Probes[0].Angle;
    }
    p.XPos = r.X4;
    p.YPos = r.Y4;
}

// The pass started on the roof: too slow to hold on, the player falls off.
void ResolveFromRoof(PlayerRecord& p, const GroundPassResult& r) {
    if (!r.Ground) {
        LaunchFromGround(p);
    } else if (p.Speed >= -0x1FFFF && p.Speed <= 0x1FFFF) {
        p.Speed = p.XVelocity;
        p.Gravity = 1;
        p.Angle = 0;
        p.CollisionMode = CMODE_FLOOR;
    } else {
        p.Angle = r.Angle;
        p.Rotation = Probes[0].Angle;
    }
    if (!r.Wall) {
        p.XPos = r.X4;
        p.YPos = r.Y4;
    } else {
        StopAtWall(p, r, p.Speed);
        p.YPos = r.Y4;
    }
}

} // namespace

// The ground pass: steps of up to four pixels along the surface, each moving
// the sensors, finding the ground point, following it, testing the wall and
// letting the mode follow the angle; then the resolution by the mode the pass
// started in.
void MovePlayerOnGround(PlayerRecord& p, const Hitbox& hitbox) {
    ProbePoint* s = Probes;
    s[4].XPos = p.XPos;
    s[4].YPos = p.YPos;
    for (int i = 0; i < PROBE_COUNT; ++i) {
        s[i].Angle = p.Angle & 255;
        s[i].Collided = 0;
    }
    const uint8_t m0 = p.CollisionMode;
    PlaceGroundSensors(p, hitbox);
    HitboxBox box = GroundBox(hitbox, m0);

    const int64_t v = Abs64(p.Speed);
    int64_t fullSteps = v >> 18; // whole four-pixel steps
    const int64_t rest = v & 0x3FFFF;
    int32_t a = s[0].Angle;
    bool last = false;
    while (!last) {
        int32_t stepX, stepY;
        StepAlongSurface(p, &fullSteps, rest, &last, &stepX, &stepY);
        for (int i = 0; i < 3; ++i) {
            s[i].Collided = 0;
            Move(s[i], stepX, stepY);
            GroundTest(p, s[i]);
        }
        const int mode = p.CollisionMode;
        const int chosen = ChooseGroundPoint(mode);
        if (chosen < 0) {
            last = true;
            a = s[0].Angle;
        } else {
            a = FollowGroundPoint(mode, chosen, box);
        }
        TestWallSensor(p, mode, stepX);
        ModeFollowsAngle(p, mode, a);
        if (chosen >= 0) p.Angle = a;
        if (s[3].Collided) break;
        PlaceGroundSensors(p, hitbox);
        if (p.CollisionMode <= CMODE_LEFT_WALL) box = hitbox.Boxes[p.CollisionMode * 2];
    }

    GroundPassResult r;
    r.Angle = a;
    r.Box = box;
    r.Ground = s[0].Collided || s[1].Collided || s[2].Collided;
    r.Wall = s[3].Collided;
    r.X4 = s[4].XPos, r.Y4 = s[4].YPos, r.X3 = s[3].XPos;
    switch (m0) {
    case CMODE_FLOOR:
        ResolveFromFloor(p, r);
        break;
    case CMODE_RIGHT_WALL:
    case CMODE_LEFT_WALL:
        ResolveFromWall(p, r, m0);
        break;
    case CMODE_ROOF:
        ResolveFromRoof(p, r);
        break;
    default:
        break;
    }
}

} // namespace koral::player
