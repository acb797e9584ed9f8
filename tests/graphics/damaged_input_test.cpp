// Damaged graphics files: sprite sheets (GIF, BMP, GFX), animation files,
// palettes and videos cut short, with bytes overwritten, or made of random
// bytes. Every load must stay inside the engine's tables (these tests earn
// their keep in the sanitizer build) and leave the engine able to go on.
#include "game_dir.h"
#include "image_fixtures.h"
#include "subsystems/graphics/animation.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/graphics/surfaces.h"
#include "subsystems/graphics/video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koral::graphics {
namespace {

using test::Bytes;

// A deterministic stream of bytes for the damage.
struct Damage {
    uint32_t Seed;
    uint32_t Next() { return (Seed = Seed * 1103515245u + 12345u) >> 8; }

    // Three kinds in turn: a cut, a few overwritten bytes, all random bytes.
    Bytes Apply(const Bytes& good, int round) {
        switch (round % 3) {
        case 0:
            return Bytes(good.begin(), good.begin() + Next() % (good.size() + 1));
        case 1: {
            Bytes b = good;
            for (int k = 0; k < 4; ++k) b[Next() % b.size()] = uint8_t(Next());
            return b;
        }
        default: {
            Bytes b(Next() % 600);
            for (uint8_t& v : b) v = uint8_t(Next());
            return b;
        }
        }
    }
};

class DamagedGraphics : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSurfaces();
        ResetAnimations();
        ResetPalettes();
    }
    void TearDown() override {
        NextVideoFrame();
        ResetSurfaces();
        ResetAnimations();
    }
    // After a damaged load every used slot still lies inside the pool.
    static void ExpectSlotsInsideThePool() {
        ASSERT_GE(ImagePoolUsed, 0);
        ASSERT_LE(ImagePoolUsed, IMAGE_POOL_SIZE);
        for (int s = 0; s < SURFACE_COUNT; ++s) {
            const ImageSurface& surface = ImageSurfaces[s];
            if (surface.FileName[0] == 0) continue;
            ASSERT_GE(surface.PixelOffset, 0);
            ASSERT_LE(int64_t(surface.PixelOffset) + int64_t(surface.Width) * surface.Height,
                      int64_t(IMAGE_POOL_SIZE));
        }
    }
    test::GameDir dir;
};

TEST_F(DamagedGraphics, SpriteSheetsOfEveryFormatLoadOrAreRefused) {
    const Bytes picture = test::TestPicture(24, 16, 8, 3);
    test::GifOptions interlaced;
    interlaced.Interlaced = true;
    const std::vector<std::pair<std::string, Bytes>> goods = {
        {"gif", test::MakeGif(picture, 24, 16)},
        {"gif", test::MakeGif(picture, 24, 16, interlaced)},
        {"bmp", test::MakeBmp(picture, 24, 16)},
        {"gfx", test::MakeGfx(24, 16, {0x01, 0x02, 0xFF, 0x05, 0x30, 0x07, 0xFF, 0xFF})},
    };
    Damage damage{2024};
    for (int round = 0; round < 300; ++round) {
        const auto& good = goods[round % goods.size()];
        std::string name = "D" + std::to_string(round) + "." + good.first;
        dir.Write("Data/Sprites/" + name, damage.Apply(good.second, round / int(goods.size())));
        LoadSpriteSheet(name.c_str());
        ExpectSlotsInsideThePool();
        if (round % 16 == 15) ResetSurfaces();
    }
}

TEST_F(DamagedGraphics, AnimationFilesLoadOrAreRefused) {
    dir.Write("Data/Sprites/Sheet.gif", test::MakeGif(Bytes(64, 5), 8, 8));
    // Four sheet names, two animations of two frames, one hitbox.
    Bytes good = {1, 2, 3, 4, 5, 9, 'S', 'h', 'e', 'e', 't', '.', 'g', 'i', 'f', 0, 0, 0, 2};
    for (int a = 0; a < 2; ++a) {
        Bytes anim = {2, 12, 1};
        for (int f = 0; f < 2; ++f)
            anim.insert(anim.end(), {0, 0, uint8_t(f), 0, 8, 8, 0xFC, 0xFC});
        good.insert(good.end(), anim.begin(), anim.end());
    }
    good.push_back(1);
    for (int k = 0; k < 8; ++k) good.insert(good.end(), {0xF8, 0xF8, 8, 8});
    Damage damage{77};
    for (int round = 0; round < 300; ++round) {
        dir.Write("Data/Animations/Damaged.ani", damage.Apply(good, round));
        ReadAnimationFile("Damaged.ani");
        ExpectSlotsInsideThePool();
        if (round % 16 == 15) {
            ResetSurfaces();
            ResetAnimations();
        }
    }
}

TEST_F(DamagedGraphics, PalettesOfAnySizeAndRangeStayInTheTable) {
    Damage damage{5};
    for (int round = 0; round < 200; ++round) {
        Bytes b(damage.Next() % 900);
        for (uint8_t& v : b) v = uint8_t(damage.Next());
        dir.Write("Data/Palettes/Random.act", b);
        int32_t start = int32_t(damage.Next() % 600) - 200;
        int32_t end = int32_t(damage.Next() % 600) - 200;
        LoadPalette("Data/Palettes/Random.act", start, end);
    }
}

TEST_F(DamagedGraphics, VideosPlayOrEndWithoutLeavingTheirSurface) {
    // Two frames, each a length, a 128-colour table, a control extension
    // and the picture.
    Bytes good;
    test::Put16(good, 2);
    test::Put16(good, 12);
    test::Put16(good, 10);
    for (int f = 0; f < 2; ++f) {
        Bytes body(128 * 3, uint8_t(f * 40));
        body.insert(body.end(), {0x21, 0xF9, 4, 1, 0, 0, 0, 0, 0x2C});
        test::GifOptions o;
        o.Interlaced = f == 1;
        o.LocalTable = true;
        o.LocalBits = 6;
        Bytes image = test::GifImageData(test::TestPicture(12, 10, 7, f + 1), 12, 10, o);
        body.insert(body.end(), image.begin(), image.end());
        size_t total = body.size() + 4;
        for (int i = 0; i < 4; ++i) good.push_back(uint8_t((total >> (8 * i)) & 0xFF));
        good.insert(good.end(), body.begin(), body.end());
    }
    Damage damage{31337};
    for (int round = 0; round < 200; ++round) {
        dir.Write("Data/Sprites/Damaged.rsv", damage.Apply(good, round));
        LoadSpriteSheet("Damaged.rsv");
        for (int frame = 0; frame < 4; ++frame) NextVideoFrame();
        ExpectSlotsInsideThePool();
        ResetSurfaces();
    }
}

} // namespace
} // namespace koral::graphics
