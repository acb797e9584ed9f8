#pragma once
// Video playback: a video file is a run of GIF-coded frames, each with its own
// 128 colours, shown one frame per NextVideoFrame call into an ordinary
// surface slot. One video at a time. Main thread only; the video reads through
// the main file reader and keeps its own position there, so sheets and
// palettes may be loaded while it plays.

#include <cstdint>

namespace koral::graphics {

struct VideoState {
    bool VideoPlaying;       // a video is loaded and not finished
    int32_t VideoSurface;    // surface slot holding the picture
    int32_t VideoFrameCount; // from the file header
    int32_t VideoFrame;      // frames shown so far
    int32_t VideoFilePos;    // position of the next frame's first byte in the file
};

extern VideoState Video;

// The video branch of LoadSpriteSheet (path ends in 'v'; slot chosen by the
// name search). Reads the header into the slot and starts playback; false
// when the file cannot be opened (nothing changes) or its size is 0 or would
// fill the whole pool (slot left free).
bool OpenVideo(const char* path, int32_t slot);

// Script NextVideoFrame: decodes the next frame into the video surface and
// sets palette entries 0..127 (entry 0 black). The call after the last frame
// ends playback and closes the file. Moves the main file reader.
void NextVideoFrame();

// Called when a surface slot is freed (slot -1: all of them): a video playing
// in that slot stops. The file reader is not touched.
void StopVideoOnSurface(int32_t slot);

} // namespace koral::graphics
