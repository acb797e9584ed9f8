// Every field of a player record by name, in record order.
#include "subsystems/player/player.h"

namespace koral::player {

// Flattens a player record into name and value pairs, widening each field to a 32-bit value and
// splitting Flailing into three entries. The whole table is built on the stack first, then as many
// leading entries as fit are copied to the caller's array. The order here is the order a reader of
// the list sees, so a new record field belongs at its place in the record. The names are string
// literals and stay valid after the call; the values are a snapshot.
int ListPlayerFields(const PlayerRecord& p, PlayerField* out, int capacity) {
    // The bound is fixed by the header: one initializer too many does not compile, but one too few
    // leaves a last entry with a null Name.
    const PlayerField fields[PLAYER_FIELD_COUNT] = {
        {"XPos", p.XPos},
        {"YPos", p.YPos},
        {"XVelocity", p.XVelocity},
        {"YVelocity", p.YVelocity},
        {"Speed", p.Speed},
        {"ScreenXPos", p.ScreenXPos},
        {"ScreenYPos", p.ScreenYPos},
        {"Angle", p.Angle},
        {"Rotation", p.Rotation},
        {"Timer", p.Timer},
        {"Type", p.Type},
        {"State", p.State},
        {"CollisionMode", p.CollisionMode},
        {"AnimationTimer", p.AnimationTimer},
        {"Animation", p.Animation},
        {"AnimationSpeed", p.AnimationSpeed},
        {"PreviousAnimation", p.PreviousAnimation},
        {"Frame", p.Frame},
        {"Direction", p.Direction},
        {"Skidding", p.Skidding},
        {"Pushing", p.Pushing},
        {"CollisionPlane", p.CollisionPlane},
        {"ControlMode", p.ControlMode},
        {"FrictionLoss", p.FrictionLoss},
        {"LookPos", p.LookPos},
        {"TopSpeed", p.TopSpeed},
        {"Acceleration", p.Acceleration},
        {"Deceleration", p.Deceleration},
        {"AirAcceleration", p.AirAcceleration},
        {"AirDeceleration", p.AirDeceleration},
        {"GravityStrength", p.GravityStrength},
        {"JumpStrength", p.JumpStrength},
        {"RollingAcceleration", p.RollingAcceleration},
        {"RollingDeceleration", p.RollingDeceleration},
        {"Visible", p.Visible},
        {"TileCollisions", p.TileCollisions},
        {"ObjectInteraction", p.ObjectInteraction},
        {"Left", p.Left},
        {"Right", p.Right},
        {"Up", p.Up},
        {"Down", p.Down},
        {"JumpPress", p.JumpPress},
        {"JumpHold", p.JumpHold},
        {"FollowPlayer1", p.FollowPlayer1},
        {"TrackScroll", p.TrackScroll},
        {"Gravity", p.Gravity},
        {"Water", p.Water},
        {"Flailing0", p.Flailing[0]},
        {"Flailing1", p.Flailing[1]},
        {"Flailing2", p.Flailing[2]},
        {"RunningSpeed", p.RunningSpeed},
        {"WalkingSpeed", p.WalkingSpeed},
        {"JumpingSpeed", p.JumpingSpeed},
    };
    int n = 0;
    // A capacity of 10 yields the first 10 entries and returns 10; zero or less copies nothing and
    // returns 0.
    for (; n < PLAYER_FIELD_COUNT && n < capacity; ++n) out[n] = fields[n];
    return n;
}

} // namespace koral::player
