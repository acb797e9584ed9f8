// Video playback: frames decoded in turn into the video surface, relative
// frame distances, the frame palette, the end of playback, and a video that
// keeps playing while other files are loaded.
#include "game_dir.h"
#include "image_fixtures.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/graphics/surfaces.h"
#include "subsystems/graphics/video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace koral::graphics {
namespace {

using test::Bytes;

// One frame: distance, 128 colours (entry i = (i + seed, i, 255 - i)), a
// graphic control extension, the image and padding up to `size` bytes.
Bytes MakeFrame(const Bytes& pixels, int w, int h, uint8_t seed, bool interlaced, size_t size = 0) {
    Bytes body;
    for (int i = 0; i < 128; ++i) {
        body.push_back(uint8_t(i + seed));
        body.push_back(uint8_t(i));
        body.push_back(uint8_t(255 - i));
    }
    Bytes gce = {0x21, 0xF9, 4, 1, 0, 0, 0, 0, 0x2C};
    body.insert(body.end(), gce.begin(), gce.end());
    test::GifOptions o;
    o.Interlaced = interlaced;
    o.LocalTable = true; // a frame's own table is always 128 colours
    o.LocalBits = 6;
    Bytes img = test::GifImageData(pixels, w, h, o);
    body.insert(body.end(), img.begin(), img.end());
    size_t total = std::max(size, body.size() + 4);
    body.resize(total - 4, 0x2C);
    Bytes frame;
    for (int i = 0; i < 4; ++i) frame.push_back(uint8_t((total >> (8 * i)) & 0xFF));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

Bytes MakeVideo(int w, int h, const std::vector<Bytes>& frames, int count = -1) {
    Bytes b;
    test::Put16(b, count < 0 ? int(frames.size()) : count);
    test::Put16(b, w);
    test::Put16(b, h);
    for (const Bytes& f : frames) b.insert(b.end(), f.begin(), f.end());
    return b;
}

class Videos : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSurfaces();
        ResetPalettes();
    }
    void TearDown() override {
        NextVideoFrame(); // leave nothing playing
        ResetSurfaces();
    }
    Bytes Picture(int slot) {
        const ImageSurface& s = ImageSurfaces[slot];
        return Bytes(ImagePool + s.PixelOffset, ImagePool + s.PixelOffset + s.Width * s.Height);
    }
    test::GameDir dir;
};

TEST_F(Videos, FramesPlayInTurn) {
    Bytes a = test::TestPicture(20, 12, 7, 1), b = test::TestPicture(20, 12, 7, 2);
    // The first frame is 1,000 bytes long: the second starts at 6 + 1,000.
    dir.Write(
        "Data/Sprites/Intro.rsv",
        MakeVideo(20, 12, {MakeFrame(a, 20, 12, 10, false, 1000), MakeFrame(b, 20, 12, 20, true)}));
    Palette.Colours[200] = {1, 2, 3};
    ASSERT_EQ(LoadSpriteSheet("Intro.rsv"), 0);
    EXPECT_TRUE(Video.VideoPlaying);
    EXPECT_EQ(Video.VideoFrameCount, 2);
    EXPECT_EQ(ImageSurfaces[0].Width, 20);
    EXPECT_EQ(ImagePoolUsed, 240);
    // Loading the same name again does not restart it.
    EXPECT_EQ(LoadSpriteSheet("INTRO.RSV"), 0);

    NextVideoFrame();
    EXPECT_EQ(Picture(0), a);
    EXPECT_EQ(Video.VideoFilePos, 1006);
    EXPECT_EQ(Palette.Colours[0].R, 0); // entry 0 is black whatever the frame says
    EXPECT_EQ(Palette.Colours[0].B, 0);
    EXPECT_EQ(Palette.Colours[5].R, 15);
    EXPECT_EQ(Palette.Colours[127].B, 128);
    EXPECT_EQ(Palette.Colours[200].G, 2); // entries 128..255 keep their values

    // A sheet loaded between frames does not disturb the video.
    dir.Write("Data/Sprites/Other.gif", test::MakeGif(Bytes(4, 9), 2, 2));
    EXPECT_EQ(LoadSpriteSheet("Other.gif"), 1);

    NextVideoFrame(); // interlaced: the same picture as a plain one
    EXPECT_EQ(Picture(0), b);
    EXPECT_EQ(Palette.Colours[5].R, 25);
    EXPECT_TRUE(Video.VideoPlaying);
    NextVideoFrame(); // after the last frame: playback ends, the picture stays
    EXPECT_FALSE(Video.VideoPlaying);
    EXPECT_EQ(Picture(0), b);
    EXPECT_EQ(Picture(1), Bytes(4, 9));
}

TEST_F(Videos, EmptyVideoEndsAtOnce) {
    dir.Write("Data/Sprites/None.rsv", MakeVideo(4, 4, {}));
    ASSERT_EQ(LoadSpriteSheet("None.rsv"), 0);
    std::memset(ImagePool, 0x33, 16);
    NextVideoFrame();
    EXPECT_FALSE(Video.VideoPlaying);
    EXPECT_EQ(Picture(0), Bytes(16, 0x33));
}

TEST_F(Videos, FreeingTheSlotStopsPlayback) {
    Bytes a = test::TestPicture(8, 8, 7, 3);
    dir.Write("Data/Sprites/Loop.rsv", MakeVideo(8, 8, {MakeFrame(a, 8, 8, 0, false)}));
    ASSERT_EQ(LoadSpriteSheet("Loop.rsv"), 0);
    RemoveSpriteSheet("Data/Sprites/Loop.rsv", -1);
    EXPECT_FALSE(Video.VideoPlaying);
    ASSERT_EQ(LoadSpriteSheet("Loop.rsv"), 0);
    ReleaseAllSurfaces();
    EXPECT_FALSE(Video.VideoPlaying);
}

TEST_F(Videos, RefusedVideosUseNoSlot) {
    dir.Write("Data/Sprites/Flat.rsv", MakeVideo(0, 8, {}));
    dir.Write("Data/Sprites/Huge.rsv", MakeVideo(2048, 2048, {}));
    for (const char* name : {"Flat.rsv", "Huge.rsv", "Missing.rsv"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadSpriteSheet(name), 0);
        EXPECT_EQ(ImageSurfaces[0].FileName[0], 0);
        EXPECT_FALSE(Video.VideoPlaying);
    }
}

TEST_F(Videos, FrameThatDoesNotFitThePoolIsNotDecoded) {
    // Fill the pool so the video's picture would stick out past its end.
    ImagePoolUsed = IMAGE_POOL_SIZE - 10;
    Bytes a = test::TestPicture(8, 8, 7, 4);
    dir.Write("Data/Sprites/Late.rsv", MakeVideo(8, 8, {MakeFrame(a, 8, 8, 0, false)}));
    ASSERT_EQ(LoadSpriteSheet("Late.rsv"), 0);
    EXPECT_EQ(ImagePoolUsed, 0);
    EXPECT_EQ(SurfacePixels(0), nullptr);
    NextVideoFrame(); // nothing decoded, nothing written past the pool
    EXPECT_EQ(Video.VideoFrame, 1);
}

} // namespace
} // namespace koral::graphics
