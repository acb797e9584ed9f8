#pragma once
// The stage: the in-memory stage data that the stage files fill (layers,
// parallax tables, chunk table, collision masks, tile pixels, act title, water
// level), the stage loop's state machine with its timer and pause, and the
// camera with its eased limits. Everything here is main-thread only.
//
// Layer drawing (graphics/layers.h) and the collision code read the stage
// data; the scripts reach the loop and camera values through their variables.

#include <cstddef>
#include <cstdint>

namespace koral::stage {

// ---- Stage data ----------------------------------------------------------------

// Nine map layers: layer 0 is the act's foreground, 1 to 8 the backgrounds.
constexpr int LAYER_COUNT = 9;
constexpr int BACKGROUND_LAYER_LIMIT = 8;
// Every layer holds a 256 x 256 cell map, cell (x, y) at y * 256 + x, whatever its width.
constexpr int LAYER_MAP_SIZE = 256;
constexpr int LAYER_CELL_COUNT = LAYER_MAP_SIZE * LAYER_MAP_SIZE;
// One parallax entry number per pixel line (or column) of a layer.
constexpr int LINE_PARALLAX_SIZE = 32768;
// Chunks are 128 x 128 pixels: 8 x 8 tiles of 16 x 16.
constexpr int CHUNK_PIXELS = 128;
constexpr int TILE_PIXELS = 16;

enum LayerDrawType : uint8_t {
    LAYER_NONE = 0,
    LAYER_HSCROLL = 1, // horizontal-scroll layer: per-line parallax
    LAYER_VSCROLL = 2, // vertical-scroll layer: per-column parallax
};

struct MapLayer {
    uint16_t ChunkMap[LAYER_CELL_COUNT];      // chunk number of each cell
    uint8_t LineParallax[LINE_PARALLAX_SIZE]; // parallax entry of each line (column)
    int32_t ScrollFactor;                     // the file's factor byte (64 = 1:1)
    int32_t AutoScrollSpeed;                  // the file's speed byte * 1024 (16.16)
    int32_t AutoScrollPos;                    // 16.16, advanced by layer drawing
    uint8_t DrawType;                         // LayerDrawType
    uint8_t Width, Height;                    // size in chunks
};
extern MapLayer MapLayers[LAYER_COUNT];

// Parallax entries: the count byte allows 255 of the 256 slots.
constexpr int PARALLAX_ENTRY_COUNT = 256;
struct ParallaxTable {
    uint8_t Count;
    int32_t ScrollFactor[PARALLAX_ENTRY_COUNT];    // the file byte (128 = 1:1)
    int32_t AutoScrollSpeed[PARALLAX_ENTRY_COUNT]; // the file byte * 1024 (16.16)
    int32_t AutoScrollPos[PARALLAX_ENTRY_COUNT];   // 16.16
    int32_t LinePos[PARALLAX_ENTRY_COUNT];         // computed by layer drawing
    uint8_t Deform[PARALLAX_ENTRY_COUNT];          // the file byte; draws nothing
};
extern ParallaxTable HorizontalParallax;
extern ParallaxTable VerticalParallax;

// Slot s draws layer LayerSlots[s]; a value of LAYER_COUNT or more leaves it empty.
constexpr int LAYER_SLOT_COUNT = 4;
extern uint8_t LayerSlots[LAYER_SLOT_COUNT];
// Slots at or above PlaneSplit draw visual plane 1, the others plane 0.
extern uint8_t PlaneSplit;

// 512 chunks of 64 tiles from 128x128Tiles.bin, plus one empty chunk that
// never draws and never collides: layer-0 cells naming a chunk the table does
// not hold are pointed at it when the act loads.
constexpr int CHUNK_COUNT = 512;
constexpr int CHUNK_TILES = 64;
constexpr int CHUNK_ENTRY_COUNT = CHUNK_COUNT * CHUNK_TILES; // entries in the file
constexpr int EMPTY_CHUNK = CHUNK_COUNT;
constexpr int CHUNK_TABLE_SIZE = (CHUNK_COUNT + 1) * CHUNK_TILES;
// The empty chunk's plane matches no slot; its solidity counts for no collision test.
constexpr uint8_t EMPTY_CHUNK_PLANE = 2;
constexpr uint8_t EMPTY_CHUNK_SOLIDITY = 3;

enum TileFlip : uint8_t { FLIP_NONE = 0, FLIP_X = 1, FLIP_Y = 2, FLIP_XY = 3 };

struct ChunkTableData {
    int32_t PixelStart[CHUNK_TABLE_SIZE];  // TileIndex * 256: first byte in TilePixels
    uint16_t TileIndex[CHUNK_TABLE_SIZE];  // 0 to 1023
    uint8_t Flip[CHUNK_TABLE_SIZE];        // TileFlip
    uint8_t DrawPlane[CHUNK_TABLE_SIZE];   // visual plane 0 or 1 (2 and 3 never draw)
    uint8_t Solidity[2][CHUNK_TABLE_SIZE]; // [0] path A, [1] path B; 0 to 15
};
extern ChunkTableData ChunkTable;

// 1024 tiles of 16 x 16 palette indices, row-major; index 0 is transparent.
constexpr int TILE_COUNT = 1024;
constexpr int TILE_PIXEL_COUNT = TILE_COUNT * TILE_PIXELS * TILE_PIXELS; // 262,144
extern uint8_t TilePixels[TILE_PIXEL_COUNT];

// Collision masks, expanded at load into four per-direction masks per tile and
// path. FloorTop/RoofBottom are indexed tile * 16 + column, LeftEdge/RightEdge
// tile * 16 + row. No solid pixel: 64 in FloorTop and LeftEdge, -64 in
// RightEdge and RoofBottom.
constexpr int COLLISION_PATH_COUNT = 2; // 0 path A, 1 path B
constexpr int8_t MASK_NONE_LOW = 64;
constexpr int8_t MASK_NONE_HIGH = -64;
struct CollisionMaskPath {
    int8_t FloorTop[TILE_COUNT * TILE_PIXELS];
    int8_t LeftEdge[TILE_COUNT * TILE_PIXELS];
    int8_t RightEdge[TILE_COUNT * TILE_PIXELS];
    int8_t RoofBottom[TILE_COUNT * TILE_PIXELS];
    uint32_t TileAngles[TILE_COUNT]; // byte 0 floor, 1 left wall, 2 right wall, 3 roof
};
extern CollisionMaskPath CollisionMasks[COLLISION_PATH_COUNT];
// Sets every mask to "no surface". The tables start that way; a stage's
// CollisionMasks.bin replaces them, a stage without one keeps what was there.
void ClearCollisionMasks();

// The act title (the length byte allows 255 characters) and the index just
// after its last "-" (its length when it has none), for the act-name drawing.
constexpr int ACT_TITLE_SIZE = 256;
extern char ActTitle[ACT_TITLE_SIZE];
extern uint8_t ActTitleSplit;

// Water level in pixels from the top of the stage: 128 below the act's layout.
extern int32_t WaterLevel;

// The folder of the stage loaded last; a load of the same folder is a reload.
// Stage paths ("Data/Stages/" + folder + "/" + file) must fit 63 characters.
constexpr int STAGE_PATH_SIZE = 64;
extern char LastStageFolder[STAGE_PATH_SIZE];

// Act objects fill entities 32 to 1183.
constexpr int ACT_OBJECT_FIRST = 32;
constexpr int ACT_OBJECT_LIMIT = 1152;

// ---- Stage loop ----------------------------------------------------------------

// StageState values of the stage loop. The developer menu keeps its own
// screens in the same variable while it runs.
enum StageStates : int32_t {
    StageLoad = 0,
    StageRunning = 1,
    StagePaused = 2,
};
extern int32_t StageState;

// The next stage-loop frame loads the stage Stage.ActiveList / Stage.ListPos
// name (a developer key, the developer menu, a script's LoadStage).
void RequestStageLoad();
// The developer menu's own screens, kept in StageState while it runs.
void SetStageState(int32_t state);

enum CameraStyles : int32_t {
    CAMERA_FOLLOW = 0,     // window follow with a drift zone
    CAMERA_LOOK_AHEAD = 1, // horizontal lead in the running direction
};

// The stage values that scripts see as Stage.<name>. Stage.ListSize is not
// stored: it is the count of the active stage list.
struct StageValues {
    int32_t ActiveList; // stage list the next load uses
    int32_t ListPos;    // position in that list
    uint8_t TimeEnabled;
    int32_t MilliSeconds; // hundredths of a second, 0 to 99
    int32_t Seconds;
    int32_t Minutes;
    uint8_t PauseEnabled;
    int32_t CameraEnabled; // non-zero: follow player 0 in CameraStyle
    int32_t CameraStyle;   // CameraStyles; other values move nothing
    int32_t XBoundary1, XBoundary2, YBoundary1, YBoundary2;             // current limits
    int32_t NewXBoundary1, NewXBoundary2, NewYBoundary1, NewYBoundary2; // targets
    int32_t ActNo;
};
extern StageValues Stage;

// The stage timer's frame counter (wraps at RefreshRate).
extern int32_t TimerFrames;

// Camera: top-left pixel of the screen in stage coordinates, and its windows
// (ScrollWindowRight = Left + ScreenWidth, ScrollWindowBottom = Top + 240).
extern int32_t XScrollOffset;
extern int32_t YScrollOffset;
extern int32_t ScrollWindowLeft;
extern int32_t ScrollWindowRight;
extern int32_t ScrollWindowTop;
extern int32_t ScrollWindowBottom;
// Look-ahead lead, -64 to 64, and the vertical shift of the followed point.
extern int32_t CameraLead;
extern int32_t CameraYShift;

// The followed point sits 104 lines from the top of the 240-line screen.
constexpr int32_t CAMERA_FOLLOW_LINE = 104;

// ---- Operations ----------------------------------------------------------------

// Engine frame body, main-game mode: one frame of the stage loop by StageState.
void RunStageFrame();

// Stage loop, load state: loads the entry Stage.ActiveList / Stage.ListPos of
// the stage lists, or reloads the act when its folder is LastStageFolder.
void LoadCurrentStage();

// Developer reload, while a stage runs from a Data/ folder.
// CheckStageScripts compiles the selected stage's scripts as its full load
// would (the game's object scripts when the stage asks for them, the stage's
// own, the players'), only to see whether they compile, and puts the running
// code back either way. False when one does not, with the compiler's first
// complaint as "FILE:LINE: MESSAGE" in `complaint` (a script file the stage
// read before that cannot be read now counts, at line 0).
bool CheckStageScripts(char* complaint, size_t size);
// Loads the selected stage again in full (every file read again, the scripts
// compiled, the objects placed, the startup subs run), runs the objects' first
// frame with the player at the stage's start, then puts player 0's position
// and direction, the camera and the stage timer back as they were.
void ReloadStageInPlace();

// Opens "Data/Stages/" + the selected entry's folder + "/" + name through the
// file reader. False (nothing opened) when missing or the path is too long.
bool OpenStageFile(const char* name);

// The stage file loaders: each opens, reads and closes its own file, and
// leaves the data it fills untouched when the file cannot be opened.
void ReadActFile();
void ReadBackgroundFile();
void ReadChunkFile();
void ReadCollisionMaskFile();
void ReadTileSheet(); // 16x16Tiles.gif, or 16x16Tiles.gfx when there is no GIF

// Stage loop helpers, also run on their own by the paused stage's frame step.
// StepStageTimer: advances the timer when Stage.TimeEnabled is set.
void StepStageTimer();

// Camera. The loop fills a CameraTarget from player 0 and writes ScreenXPos
// and ScreenYPos back. Positions 16.16; ScreenYPos comes in as last frame's.
struct CameraTarget {
    int32_t XPos, YPos;
    int32_t XVelocity;
    int32_t Speed;
    int32_t LookPos;
    int32_t ScreenXPos, ScreenYPos;
    uint8_t TrackScroll;
    uint8_t Gravity;
    uint8_t Animation;
    uint8_t Direction;
};
// Moves each current limit one step towards its target (top, bottom, left, right).
void EaseStageBoundaries(int32_t xVelocity);
void CameraFollow(CameraTarget* target);
void CameraLookAhead(CameraTarget* target);
void CameraStill(CameraTarget* target);
// Runs the camera of Stage.CameraEnabled / Stage.CameraStyle for the target.
void MoveCamera(CameraTarget* target);

// Script writes to XScrollOffset / YScrollOffset also move the scroll window.
void SetXScrollOffset(int32_t value);
void SetYScrollOffset(int32_t value);
// The developer menu: the camera back at the stage's origin (the scroll
// window keeps its place until the next load).
void ResetScrollOffsets();

} // namespace koral::stage
