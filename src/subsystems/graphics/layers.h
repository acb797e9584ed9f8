#pragma once
// Tile layer drawing: one layer slot of the stage (graphics of stage/stage.h)
// into a frame buffer of palette indices for the current camera position, with
// automatic scrolling, per-line (or per-column) parallax and the slot's plane.
// Main thread only, from the stage loop's drawing phase.

#include <cstdint>

namespace koral::graphics {

// Layer width (in chunks) for which HorizontalParallax's LinePos values were
// last computed in this frame, and the layer height for VerticalParallax's;
// -1 when none. The stage loop sets both to -1 before anything is drawn.
extern int32_t HParallaxWidth;
extern int32_t VParallaxHeight;

// Stage loading, after the tile sheet (PrepareLayerTiles) or the chunk table
// or layer 0 (PrepareLayerChunks) changed: rebuilds the flipped tile copies
// and the per-plane tile offsets the horizontal drawer copies from.
void PrepareLayerTiles();
void PrepareLayerChunks();

// Stage loop, drawing phase: draws the layer in LayerSlots[slot] when its
// DrawType is horizontal-scroll (resp. vertical-scroll) into FrameBuffer
// (ScreenWidth x 240). Advances the layer's automatic scroll and, when the
// markers ask for it, the parallax entries. Slots outside 0..3, layer numbers
// of 9 or more, other draw types and layers of width or height 0 draw nothing.
void DrawHorizontalLayer(int32_t slot);
void DrawVerticalLayer(int32_t slot);

// The same into any buffer of `width` x 240 palette indices with pitch `width`
// (tools and tests draw without the display).
void DrawHorizontalLayerTo(uint8_t* dest, int32_t width, int32_t slot);
void DrawVerticalLayerTo(uint8_t* dest, int32_t width, int32_t slot);

} // namespace koral::graphics
