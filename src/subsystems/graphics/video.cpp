/*
 * Plays a video by decoding one GIF-coded picture per call into the ImagePool area of a surface
 * slot. OpenVideo must run first: it reads the header, reserves width x height bytes and saves the
 * reader's cursor. NextVideoFrame returns to that cursor, seeks to VideoFilePos, moves it on by
 * the distance stored in the frame, then sets the palette and decodes the pixels.
 */
#include "subsystems/graphics/video.h"

#include "data/reader.h"
#include "ground/log.h"
#include "ground/text.h"
#include "subsystems/graphics/gif.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/graphics/surfaces.h"

#include <cstring>

namespace koral::graphics {

VideoState Video;

namespace {

constexpr int VIDEO_COLOURS = 128;
constexpr int VIDEO_TABLE_BYTES = VIDEO_COLOURS * 3;

// Where the video file was opened, so every frame reopens it at its own
// position whatever the file reader did in between.
file::FileCursor VideoCursor;
int32_t VideoFileSize;

// Low byte first: the bytes 0x40 0x01 give 320. The result is 0..65535, never negative.
int32_t ReadLittle16() {
    uint8_t b[2];
    file::ReadDataFile(b, 2);
    return b[0] | (b[1] << 8);
}

} // namespace

bool OpenVideo(const char* path, int32_t slot) {
    if (slot < 0 || slot >= SURFACE_COUNT || std::strlen(path) >= SURFACE_NAME_SIZE) return false;
    file::FileCursor cursor;
    if (!file::OpenDataFile(path, &cursor)) return false;
    int32_t frames = ReadLittle16();
    int32_t width = ReadLittle16();
    int32_t height = ReadLittle16();
    // Two 16-bit sizes can multiply past 32 bits, so the product is formed in 64 bits before the
    // limit test.
    int64_t size = static_cast<int64_t>(width) * height;
    if (width <= 0 || height <= 0 || size >= IMAGE_POOL_SIZE) {
        engine::WriteLog("Video '%s' of %d x %d pixels refused", path, width, height);
        file::CloseDataFile();
        return false;
    }
    ImageSurface& s = ImageSurfaces[slot];
    engine::CopyText(s.FileName, sizeof s.FileName, path);
    s.Width = width;
    s.Height = height;
    Video.VideoSurface = slot;
    Video.VideoFrame = 0;
    Video.VideoFrameCount = frames;
    Video.VideoFilePos = file::DataFilePosition();
    VideoFileSize = cursor.Size;
    s.PixelOffset = ImagePoolUsed;
    Video.VideoPlaying = true;
    ImagePoolUsed += static_cast<int32_t>(size);
    // A picture running past the pool's end keeps its PixelOffset, so SurfacePixels returns null
    // and NextVideoFrame sets only the palette.
    if (ImagePoolUsed >= IMAGE_POOL_SIZE) {
        engine::WriteLog("WARNING: Exceeded max gfx size!");
        ImagePoolUsed = 0;
    }
    file::SavePosition(&VideoCursor);
    // The file stays open as the reader's current file.
    return true;
}

void NextVideoFrame() {
    if (!Video.VideoPlaying) return;
    if (Video.VideoFrame >= Video.VideoFrameCount) {
        Video.VideoPlaying = false;
        file::CloseDataFile();
        return;
    }
    // Back to the video's own position (a loader may have used the reader).
    file::CloseDataFile();
    file::RestorePosition(&VideoCursor);
    file::SeekDataFile(Video.VideoFilePos);

    uint8_t d[4];
    file::ReadDataFile(d, 4);
    // The distance counts from the frame's first byte, these four included: a frame at 6 with
    // distance 1000 puts the next at 1006. The 64-bit sum is clamped to 0..VideoFileSize.
    int64_t distance = static_cast<int64_t>(static_cast<int32_t>(
        d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<uint32_t>(d[3]) << 24)));
    int64_t next = Video.VideoFilePos + distance;
    if (next < 0) next = 0;
    if (next > VideoFileSize) next = VideoFileSize;
    Video.VideoFilePos = static_cast<int32_t>(next);

    uint8_t colours[VIDEO_TABLE_BYTES];
    file::ReadDataFile(colours, VIDEO_TABLE_BYTES);
    for (int i = 0; i < VIDEO_COLOURS; ++i)
        StorePaletteColour(i, colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]);
    StorePaletteColour(0, 0, 0, 0);

    ImageSource src = FileImageSource(VideoFileSize);
    if (SkipToGifImage(&src)) {
        uint8_t desc[9];
        file::ReadDataFile(desc, 9);
        // Bit 0x80 marks a colour table before the pixel data; it is read past because the palette
        // is already set.
        if (desc[8] & 0x80) {
            uint8_t skip[VIDEO_TABLE_BYTES];
            file::ReadDataFile(skip, VIDEO_TABLE_BYTES);
        }
        const ImageSurface& s = ImageSurfaces[Video.VideoSurface];
        // A picture that does not lie inside ImagePool is never decoded.
        if (SurfacePixels(Video.VideoSurface) != nullptr)
            DecodeGifImage(&src, s.Width, s.Height, (desc[8] & 0x40) != 0, ImagePool,
                           IMAGE_POOL_SIZE, s.PixelOffset);
    }
    // The decoder need not stop at the frame's end, so the reader is placed there explicitly.
    file::SeekDataFile(Video.VideoFilePos);
    ++Video.VideoFrame;
}

void StopVideoOnSurface(int32_t slot) {
    if (Video.VideoPlaying && (slot < 0 || slot == Video.VideoSurface)) Video.VideoPlaying = false;
}

} // namespace koral::graphics
