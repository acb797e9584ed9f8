// Definitions of the stage data and the stage loop's state.
#include "subsystems/stage/stage.h"

namespace koral::stage {

MapLayer MapLayers[LAYER_COUNT];
ParallaxTable HorizontalParallax;
ParallaxTable VerticalParallax;
uint8_t LayerSlots[LAYER_SLOT_COUNT];
uint8_t PlaneSplit;
ChunkTableData ChunkTable;
uint8_t TilePixels[TILE_PIXEL_COUNT];
CollisionMaskPath CollisionMasks[COLLISION_PATH_COUNT];

void ClearCollisionMasks() {
    for (CollisionMaskPath& path : CollisionMasks) {
        for (int i = 0; i < TILE_COUNT * TILE_PIXELS; ++i) {
            path.FloorTop[i] = MASK_NONE_LOW;
            path.LeftEdge[i] = MASK_NONE_LOW;
            path.RightEdge[i] = MASK_NONE_HIGH;
            path.RoofBottom[i] = MASK_NONE_HIGH;
        }
        for (uint32_t& angles : path.TileAngles) angles = 0;
    }
}

namespace {

// The engine starts with masks that hold no surface, so a stage without
// CollisionMasks.bin has no collision at all, rather than every tile reading
// as solid from its top row (a zero-filled mask).
struct EmptyMasksAtStart {
    EmptyMasksAtStart() { ClearCollisionMasks(); }
} EmptyMasks;

} // namespace
char ActTitle[ACT_TITLE_SIZE];
uint8_t ActTitleSplit;
int32_t WaterLevel;
char LastStageFolder[STAGE_PATH_SIZE];

int32_t StageState = StageLoad;
StageValues Stage = {};
int32_t TimerFrames;

int32_t XScrollOffset;
int32_t YScrollOffset;
int32_t ScrollWindowLeft;
int32_t ScrollWindowRight;
int32_t ScrollWindowTop;
int32_t ScrollWindowBottom;
int32_t CameraLead;
int32_t CameraYShift;

} // namespace koral::stage
