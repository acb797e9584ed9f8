// The camera: eased stage limits, the follow and look-ahead behaviours, the
// still camera, and the placement of the screen around player 0.
#include "ground/engine.h"
#include "subsystems/stage/stage.h"

namespace koral::stage {

namespace {

// Turns player 0's position into scroll offsets and a screen position for its sprite. MoveCamera
// picks one behaviour per call; the moving ones first ease the stage limits, then shift a
// screen-sized window and clamp it to them. The scroll window, CameraYShift and CameraLead persist
// between frames, so each pass starts from the last result. Easing reads the scroll offsets of the
// previous pass and must therefore run before placement.
constexpr int32_t SCREEN_LINES = engine::SCREEN_HEIGHT;                  // 240
constexpr int32_t BELOW_FOLLOW_LINE = SCREEN_LINES - CAMERA_FOLLOW_LINE; // 136
// Also serves as a marker: a stored CameraYShift of 32 means the last pass was tracking.
constexpr int32_t TRACK_SHIFT = 32;
constexpr int32_t LEAD_LIMIT = 64;
constexpr int32_t LEAD_SPEED = 0x5F5C2;

// The integer position: the upper 16 bits read as a signed 16-bit number.
int32_t IntegerPart(int32_t position) {
    return static_cast<int16_t>(position >> 16);
}

int32_t Abs(int32_t v) {
    return v < 0 ? -v : v;
}

// Floor of v / 2.
int32_t HalfDown(int32_t v) {
    // Plain division rounds towards zero; this gives -2 for -3, where -3 / 2 would give -1.
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// Near an edge the view stops and the sprite moves instead. With a 320-pixel screen and limits 0
// and 1000, X 100 gives offset 0 and screen X 100, X 500 gives 340 and 160, and X 900 gives 680
// and 220.
void PlaceHorizontally(CameraTarget* target, int32_t left, int32_t right) {
    const int32_t cx = engine::ScreenMidX;
    const int32_t px = IntegerPart(target->XPos);
    if (px <= left + cx) {
        XScrollOffset = left;
        target->ScreenXPos = px - left;
        return;
    }
    XScrollOffset = px - cx;
    target->ScreenXPos = cx;
    if (px > right - cx) {
        XScrollOffset = right - engine::ScreenWidth;
        target->ScreenXPos = px + 2 * cx - right;
    }
}

void PlaceVertically(CameraTarget* target, int32_t top, int32_t bottom) {
    const int32_t py = IntegerPart(target->YPos);
    const int32_t t = py + target->LookPos;
    if (t <= top + CAMERA_FOLLOW_LINE) {
        YScrollOffset = top;
        target->ScreenYPos = py - top;
        return;
    }
    YScrollOffset = t - CAMERA_FOLLOW_LINE;
    // This is py minus the new offset: LookPos moves the view, and the sprite shifts the opposite
    // way on screen.
    target->ScreenYPos = CAMERA_FOLLOW_LINE - target->LookPos;
    if (t > bottom - BELOW_FOLLOW_LINE) {
        YScrollOffset = bottom - SCREEN_LINES;
        target->ScreenYPos = py + SCREEN_LINES - bottom;
    }
}

// Steps 5 to 8 of the follow camera, shared with the look-ahead camera.
void FollowVertically(CameraTarget* target, bool tracking) {
    const int32_t py = IntegerPart(target->YPos);
    const int32_t t = py + target->LookPos;

    // Vertical shift of the followed point.
    int32_t s;
    if (tracking) {
        s = TRACK_SHIFT;
    } else {
        s = CameraYShift;
        if (s == TRACK_SHIFT) {
            // Tracking has just ended, so the shift is taken from where the player stands on
            // screen, and the view doesn't jump. With LookPos 0 and screen Y 130 it is -26, and
            // the step below makes it -20.
            s = 2 * HalfDown(CAMERA_FOLLOW_LINE - target->LookPos - target->ScreenYPos);
            if (s < -TRACK_SHIFT) s = -TRACK_SHIFT;
            if (s > TRACK_SHIFT) s = TRACK_SHIFT;
        }
        if (s > 0) s -= 6;
        if (s < 0) s += 6;
    }
    CameraYShift = s;

    // Vertical window.
    int32_t top, bottom;
    int32_t dy = t - CAMERA_FOLLOW_LINE - ScrollWindowTop;
    // While tracking, the threshold is 49 and the free zone 32 either way, so snapping to the
    // zone's edge moves the window 16 pixels at most, the same as this catch-up step.
    if (Abs(dy) >= Abs(s) + 17) {
        top = ScrollWindowTop + (dy > 0 ? 16 : -16);
        bottom = top + SCREEN_LINES;
    } else if (s == TRACK_SHIFT) {
        top = ScrollWindowTop;
        bottom = ScrollWindowBottom;
        if (t > top + BELOW_FOLLOW_LINE) {
            top = t - BELOW_FOLLOW_LINE;
            bottom = top + SCREEN_LINES;
        }
        if (t < top + 72) {
            top = t - 72;
            bottom = top + SCREEN_LINES;
        }
    } else {
        top = t + s - CAMERA_FOLLOW_LINE;
        bottom = top + SCREEN_LINES;
    }

    // Limits.
    if (top < Stage.YBoundary1) {
        top = Stage.YBoundary1;
        bottom = top + SCREEN_LINES;
    }
    // Tested after the top, so the bottom limit wins when the two are less than a screen apart.
    if (bottom > Stage.YBoundary2) {
        bottom = Stage.YBoundary2;
        top = bottom - SCREEN_LINES;
    }
    ScrollWindowTop = top;
    ScrollWindowBottom = bottom;

    PlaceVertically(target, top, bottom);
}

} // namespace

// Moves each limit towards its New value without a visible jump: a limit out of view may jump, one
// in view creeps or stops at the screen edge.
void EaseStageBoundaries(int32_t xVelocity) {
    const int32_t width = engine::ScreenWidth;
    const int32_t step = xVelocity >> 16;

    // Top.
    int32_t& top = Stage.YBoundary1;
    const int32_t topTarget = Stage.NewYBoundary1;
    if (topTarget > top) {
        // The limit rises only as far as the view has gone: with target 300 and offset 200 it
        // becomes 200.
        top = YScrollOffset > topTarget ? topTarget : YScrollOffset;
    } else if (topTarget < top) {
        if (YScrollOffset > top)
            top = topTarget;
        else
            top -= 1;
    }

    // Bottom.
    int32_t& bottom = Stage.YBoundary2;
    const int32_t bottomTarget = Stage.NewYBoundary2;
    const int32_t screenBottom = YScrollOffset + SCREEN_LINES;
    if (bottomTarget > bottom) {
        if (screenBottom < bottom)
            bottom = bottomTarget;
        else
            bottom += 1;
    } else if (bottomTarget < bottom) {
        // The limit closes in to the screen's bottom line at once, then creeps a pixel a frame,
        // pushing the view up with it.
        if (bottomTarget < screenBottom && screenBottom < bottom)
            bottom = screenBottom;
        else
            bottom -= 1;
    }

    // Left.
    int32_t& left = Stage.XBoundary1;
    const int32_t leftTarget = Stage.NewXBoundary1;
    if (leftTarget > left) {
        left = XScrollOffset > leftTarget ? leftTarget : XScrollOffset;
    } else if (leftTarget < left) {
        if (XScrollOffset > left) {
            left = leftTarget;
        } else {
            left -= 1;
            if (xVelocity < 0) {
                // A player running left would outpace one pixel a frame, so the whole-pixel
                // velocity is added: 100 with velocity -3.0 becomes 96. The clamp stops it passing
                // the target.
                left += step;
                if (left < leftTarget) left = leftTarget;
            }
        }
    }

    // Right.
    int32_t& right = Stage.XBoundary2;
    const int32_t rightTarget = Stage.NewXBoundary2;
    const int32_t screenRight = XScrollOffset + width;
    if (rightTarget > right) {
        if (screenRight < right) {
            right = rightTarget;
        } else {
            right += 1;
            if (xVelocity > 0) {
                right += step;
                if (right > rightTarget) right = rightTarget;
            }
        }
    } else if (rightTarget < right) {
        right = screenRight < right ? rightTarget : screenRight;
    }
}

void CameraFollow(CameraTarget* target) {
    const int32_t width = engine::ScreenWidth;
    const int32_t cx = engine::ScreenMidX;
    const int32_t px = IntegerPart(target->XPos);

    EaseStageBoundaries(target->XVelocity);

    // Horizontal window: catch up 16 pixels a frame when far off, otherwise
    // let the player drift 8 pixels either side of the centre.
    int32_t left, right;
    int32_t d = px - cx - ScrollWindowLeft;
    // Below 25 the drift of 8 leaves at most 16 pixels to move, so both branches share one top
    // speed.
    if (Abs(d) >= 25) {
        left = ScrollWindowLeft + (d > 0 ? 16 : -16);
        right = left + width;
    } else {
        left = ScrollWindowLeft;
        right = ScrollWindowRight;
        if (px > left + cx + 8) {
            left = px - (cx + 8);
            right = px + width - (cx + 8);
        }
        if (px < left + cx - 8) {
            left = px - (cx - 8);
            right = px + width - (cx - 8);
        }
    }
    if (left < Stage.XBoundary1) {
        left = Stage.XBoundary1;
        right = left + width;
    }
    if (right > Stage.XBoundary2) {
        right = Stage.XBoundary2;
        left = right - width;
    }
    ScrollWindowLeft = left;
    ScrollWindowRight = right;
    PlaceHorizontally(target, left, right);

    FollowVertically(target, target->TrackScroll != 0);
}

void CameraLookAhead(CameraTarget* target) {
    const int32_t width = engine::ScreenWidth;
    const int32_t cx = engine::ScreenMidX;
    const int32_t px = IntegerPart(target->XPos);

    EaseStageBoundaries(target->XVelocity);

    // Lead, on the ground only.
    if (target->Gravity == 0) {
        bool leading = target->Animation == 8 || target->Animation == 9;
        bool relax;
        if (target->Direction != 0) {
            relax = !leading && target->Speed >= -LEAD_SPEED;
            if (!relax && CameraLead < LEAD_LIMIT) CameraLead += 2;
        } else {
            relax = !leading && target->Speed <= LEAD_SPEED;
            if (!relax && CameraLead > -LEAD_LIMIT) CameraLead -= 2;
        }
        if (relax) {
            if (CameraLead < 0) CameraLead += 2;
            if (CameraLead > 0) CameraLead -= 2;
        }
    }

    // Horizontal placement from the limits and the lead.
    if (px <= cx + CameraLead + Stage.XBoundary1) {
        XScrollOffset = Stage.XBoundary1;
        target->ScreenXPos = px - Stage.XBoundary1;
    } else {
        XScrollOffset = px - cx - CameraLead;
        target->ScreenXPos = cx + CameraLead;
        if (px - CameraLead > Stage.XBoundary2 - cx) {
            XScrollOffset = Stage.XBoundary2 - width;
            target->ScreenXPos = px + 2 * cx - Stage.XBoundary2;
        }
    }
    // Keeps the window in step with the view, so a switch to another camera behaviour starts from
    // here.
    ScrollWindowLeft = XScrollOffset;
    ScrollWindowRight = XScrollOffset + width;

    // Only the value 1 tracks here, while CameraFollow accepts any nonzero value.
    FollowVertically(target, target->TrackScroll == 1);
}

// The window is left alone, so the view holds while the player's screen position still updates,
// even past the screen edge. Stage limits are not eased.
void CameraStill(CameraTarget* target) {
    PlaceHorizontally(target, ScrollWindowLeft, ScrollWindowRight);
    PlaceVertically(target, ScrollWindowTop, ScrollWindowBottom);
}

// With any other style nothing is updated, not even the target's screen position.
void MoveCamera(CameraTarget* target) {
    if (Stage.CameraEnabled == 0) {
        CameraStill(target);
    } else if (Stage.CameraStyle == CAMERA_FOLLOW) {
        CameraFollow(target);
    } else if (Stage.CameraStyle == CAMERA_LOOK_AHEAD) {
        CameraLookAhead(target);
    }
}

// The window must move with the offset, or the next camera pass would start from the old place.
// Stage limits are not applied here.
void SetXScrollOffset(int32_t value) {
    XScrollOffset = value;
    ScrollWindowLeft = value;
    ScrollWindowRight = value + engine::ScreenWidth;
}

void SetYScrollOffset(int32_t value) {
    YScrollOffset = value;
    ScrollWindowTop = value;
    ScrollWindowBottom = value + SCREEN_LINES;
}

} // namespace koral::stage
