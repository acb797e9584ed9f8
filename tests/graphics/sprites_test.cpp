// The five sprite primitives: clipping on every edge against a per-pixel
// reference, scale sampling, rotation and mirroring, and the ink tables.
#include "draw_fixture.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/graphics/sprites.h"

#include <algorithm>
#include <random>
#include <vector>

namespace koral::graphics {
namespace {

using Pixels = std::vector<uint8_t>;

// A sheet pixel, 0 outside the sheet (transparent).
uint8_t SheetAt(int slot, int x, int y) {
    const ImageSurface& s = ImageSurfaces[slot];
    if (x < 0 || y < 0 || x >= s.Width || y >= s.Height) return 0;
    return ImagePool[s.PixelOffset + y * s.Width + x];
}

// What BlitSprite must show: every opaque sheet pixel that lands on screen.
// Blended (BlitBlendedSprite), screen pixel d under sheet pixel p becomes
// BlendTable[d * 256 + p].
Pixels ReferenceBlit(Pixels screen, int x, int y, int w, int h, int sx, int sy, int slot,
                     bool blend = false) {
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            int X = x + c, Y = y + r;
            uint8_t p = SheetAt(slot, sx + c, sy + r);
            if (X < 0 || X >= 320 || Y < 0 || Y >= 240 || !p) continue;
            uint8_t& d = screen[Y * 320 + X];
            d = blend ? BlendTable[d * 256 + p] : p;
        }
    return screen;
}

// Pattern with holes: value 1..250, 0 on a diagonal grid.
uint8_t Pattern(int x, int y) {
    return (x + 2 * y) % 7 == 0 ? 0 : uint8_t(1 + (x * 3 + y * 5) % 250);
}

class Sprites : public test::DrawTest {};

TEST_F(Sprites, BlitClipsOnEveryEdge) {
    MakeSheet(0, 32, 32, Pattern);
    MakeSheet(1, 400, 4, Pattern);
    struct Case {
        int X, Y, W, H, SheetX, SheetY, Slot;
    };
    const Case cases[] = {
        {100, 100, 32, 32, 0, 0, 0}, {-10, 50, 32, 32, 0, 0, 0},  {300, 50, 32, 32, 0, 0, 0},
        {50, -5, 32, 32, 0, 0, 0},   {50, 230, 32, 32, 0, 0, 0},  {-20, -20, 32, 32, 0, 0, 0},
        {310, 235, 32, 32, 0, 0, 0}, {-40, 10, 400, 4, 0, 0, 1},  {-32, 0, 32, 32, 0, 0, 0},
        {320, 0, 32, 32, 0, 0, 0},   {0, 240, 32, 32, 0, 0, 0},   {0, -32, 32, 32, 0, 0, 0},
        {10, 10, 16, 8, 8, 20, 0},   {10, 10, 40, 40, -4, -3, 0}, // source partly off the sheet
        {10, 10, 0, 5, 0, 0, 0},     {10, 10, 5, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.X << "," << c.Y << " size " << c.W << "x"
                                        << c.H << " from " << c.SheetX << "," << c.SheetY);
        Fill(0);
        Pixels expected = ReferenceBlit(Frame(), c.X, c.Y, c.W, c.H, c.SheetX, c.SheetY, c.Slot);
        BlitSprite(c.X, c.Y, c.W, c.H, c.SheetX, c.SheetY, c.Slot);
        EXPECT_EQ(Frame(), expected);
    }
    // The worked example: x = -10 shows columns 10..31 at 0..21.
    Fill(0);
    BlitSprite(-10, 0, 32, 32, 0, 0, 0);
    EXPECT_EQ(Screen(0, 1), Pattern(10, 1));
    EXPECT_EQ(Screen(21, 1), Pattern(31, 1));
    EXPECT_EQ(Screen(22, 1), 0);
}

TEST_F(Sprites, InvalidSheetsDrawNothing) {
    MakeSheet(0, 8, 8, Pattern);
    ImageSurfaces[2] = ImageSurfaces[0];
    ImageSurfaces[2].PixelOffset = IMAGE_POOL_SIZE - 10; // sticks out of the pool
    Fill(0);
    for (int sheet : {-1, 2, 24, 1000}) {
        BlitSprite(0, 0, 8, 8, 0, 0, sheet);
        BlitScaledSprite(0, 0, 0, 0, 0, 512, 512, 8, 8, 0, 0, sheet);
        BlitRotatedSprite(0, 4, 4, 4, 4, 0, 0, 8, 8, 10, sheet);
    }
    EXPECT_EQ(Frame(), Pixels(320 * 240, 0));
}

TEST_F(Sprites, BlendedAndTintedPixelsGoThroughTheTables) {
    MakeSheet(0, 8, 8, Pattern);
    for (int d = 0; d < 256; ++d) {
        for (int s = 0; s < 256; ++s) BlendTable[d * 256 + s] = uint8_t(d * 7 + s);
        TintTable[0][d] = uint8_t(d ^ 0x55);
    }
    Fill(9);
    BlitBlendedSprite(20, 30, 8, 8, 0, 0, 0);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            uint8_t p = Pattern(c, r);
            EXPECT_EQ(Screen(20 + c, 30 + r), p ? uint8_t(9 * 7 + p) : 9);
        }
    Fill(9);
    BlitScaledTintSprite(0, 20, 30, 0, 0, 512, 512, 8, 8, 0, 0, 0);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(Screen(20 + c, 30 + r), Pattern(c, r) ? (9 ^ 0x55) : 9);
}

// What the scaled primitive must show: pixel i of the unclipped run samples
// source offset (i * step) >> 11, mirrored from the right edge for FLIP_X.
// Tinted (BlitScaledTintSprite), screen pixel d under an opaque sample
// becomes TintTable[0][d].
Pixels ReferenceScaled(Pixels screen, int dir, int x, int y, int px, int py, int scaleX, int scaleY,
                       int w, int h, int sx, int sy, int slot, bool tint = false) {
    int64_t s = int64_t(scaleX) * 4, t = int64_t(scaleY) * 4;
    if (s <= 0 || t <= 0) return screen; // no size, no step: nothing is drawn
    int64_t drawW = (s * w) >> 11, drawH = (t * h) >> 11;
    int64_t x0 = x - ((s * px) >> 11), y0 = y - ((t * py) >> 11);
    int64_t stepX = int64_t(2048.0f / float(s) * 2048.0f);
    int64_t stepY = int64_t(2048.0f / float(t) * 2048.0f);
    for (int64_t j = 0; j < drawH; ++j)
        for (int64_t i = 0; i < drawW; ++i) {
            int64_t X = x0 + i, Y = y0 + j;
            if (X < 0 || X >= 320 || Y < 0 || Y >= 240) continue;
            int64_t col = (i * stepX) >> 11, row = (j * stepY) >> 11;
            int srcX = dir == FLIP_X ? int(sx + w - 1 - col) : int(sx + col);
            uint8_t p = SheetAt(slot, srcX, int(sy + row));
            uint8_t& d = screen[Y * 320 + X];
            if (p) d = tint ? TintTable[0][d] : p;
        }
    return screen;
}

TEST_F(Sprites, ScaledSamplingAndClipping) {
    MakeSheet(0, 24, 20, Pattern);
    struct Case {
        int Dir, X, Y, Px, Py, Scale;
    };
    const Case cases[] = {
        {0, 100, 100, 12, 10, 512}, {0, 100, 100, 12, 10, 1024}, {0, 100, 100, 12, 10, 256},
        {0, 100, 100, 0, 0, 700},   {1, 100, 100, 12, 10, 512},  {1, 100, 100, 12, 10, 1024},
        {0, 3, 5, 12, 10, 1024},    {1, 3, 5, 12, 10, 1024},     {2, 3, 5, 12, 10, 1024},
        {3, 3, 5, 12, 10, 1024},    {0, 315, 236, 0, 0, 1536},   {1, -7, -9, 0, 0, 333},
        {0, 100, 100, 0, 0, 0},     {0, 100, 100, 0, 0, -512},   {0, -500, 100, 0, 0, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "dir " << c.Dir << " at " << c.X << "," << c.Y << " scale " << c.Scale);
        Fill(0);
        Pixels expected = ReferenceScaled(Frame(), c.Dir == FLIP_X ? FLIP_X : 0, c.X, c.Y, c.Px,
                                          c.Py, c.Scale, c.Scale, 24, 20, 0, 0, 0);
        BlitScaledSprite(c.Dir, c.X, c.Y, c.Px, c.Py, c.Scale, c.Scale, 24, 20, 0, 0, 0);
        EXPECT_EQ(Frame(), expected);
    }
    // Scale 512 is BlitSprite at (x - px, y - py); 1024 doubles; 256 takes every
    // other pixel starting with the first.
    Fill(0);
    BlitScaledSprite(0, 50, 60, 5, 4, 512, 512, 24, 20, 0, 0, 0);
    Pixels scaled = Frame();
    Fill(0);
    BlitSprite(45, 56, 24, 20, 0, 0, 0);
    EXPECT_EQ(scaled, Frame());
    Fill(0);
    BlitScaledSprite(0, 0, 0, 0, 0, 1024, 1024, 24, 20, 0, 0, 0);
    EXPECT_EQ(Screen(5, 7), Pattern(2, 3));
    EXPECT_EQ(Screen(47, 39), Pattern(23, 19));
    EXPECT_EQ(Screen(48, 0), 0);
    Fill(0);
    BlitScaledSprite(0, 0, 0, 0, 0, 256, 256, 24, 20, 0, 0, 0);
    EXPECT_EQ(Screen(0, 0), Pattern(0, 0) ? Pattern(0, 0) : 0);
    EXPECT_EQ(Screen(3, 2), Pattern(6, 4));
    EXPECT_EQ(Screen(11, 9), Pattern(22, 18));
    EXPECT_EQ(Screen(12, 0), 0);
}

TEST_F(Sprites, ScaledSourceOutsideTheSheetIsTransparent) {
    MakeSheet(0, 10, 10, [](int, int) { return uint8_t(5); });
    Fill(0);
    BlitScaledSprite(1, 20, 20, 0, 0, 1024, 1024, 16, 16, -3, -2, 0);
    Pixels expected =
        ReferenceScaled(Pixels(320 * 240, 0), FLIP_X, 20, 20, 0, 0, 1024, 1024, 16, 16, -3, -2, 0);
    EXPECT_EQ(Frame(), expected);
}

TEST_F(Sprites, RotationTurnsClockwise) {
    // A 4 x 2 sprite, pivot at its top-left corner.
    MakeSheet(0, 4, 2, [](int x, int y) { return uint8_t(1 + x + 4 * y); });
    Fill(0);
    BlitRotatedSprite(0, 100, 100, 0, 0, 0, 0, 4, 2, 0, 0);
    Pixels upright = Frame();
    Fill(0);
    BlitSprite(100, 100, 4, 2, 0, 0, 0);
    EXPECT_EQ(upright, Frame());
    Fill(0);
    BlitRotatedSprite(0, 100, 100, 0, 0, 0, 0, 4, 2, 512, 0);
    EXPECT_EQ(upright, Frame());

    // A quarter turn clockwise: the top row now runs downwards on the left of
    // the pivot, the second row beside it further left.
    Fill(0);
    BlitRotatedSprite(0, 100, 100, 0, 0, 0, 0, 4, 2, 128, 0);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Screen(99, 100 + x), 1 + x);
        EXPECT_EQ(Screen(98, 100 + x), 5 + x);
    }

    // FLIP_X at rotation 0 mirrors about the pivot.
    Fill(0);
    BlitRotatedSprite(FLIP_X, 100, 100, 2, 0, 0, 0, 4, 2, 0, 0);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Screen(98 + x, 100), 4 - x);
        EXPECT_EQ(Screen(98 + x, 101), 8 - x);
    }
}

TEST_F(Sprites, RotatedClipsToTheScreen) {
    MakeSheet(0, 16, 16, Pattern);
    Fill(0);
    BlitRotatedSprite(0, 2, 3, 8, 8, 0, 0, 16, 16, 0, 0);
    Pixels expected = ReferenceBlit(Pixels(320 * 240, 0), -6, -5, 16, 16, 0, 0, 0);
    EXPECT_EQ(Frame(), expected);
    Fill(0);
    BlitRotatedSprite(0, 318, 238, 8, 8, 0, 0, 16, 16, 0, 0);
    EXPECT_EQ(Frame(), ReferenceBlit(Pixels(320 * 240, 0), 310, 230, 16, 16, 0, 0, 0));
}

} // namespace
} // namespace koral::graphics

namespace koral::graphics {
namespace {

// The rotated primitive pixel by pixel, as the engine defines it: every pixel
// of the screen-clipped bounding box maps back to a source position, drawn
// when it falls inside the rectangle (and the sheet).
Pixels ReferenceRotated(Pixels screen, int dir, int x, int y, int px, int py, int sx, int sy, int w,
                        int h, int rotation, int slot) {
    const int a = (512 - (rotation & 511)) & 511;
    const int64_t s = engine::SinTable512[a], c = engine::CosTable512[a];
    const bool mirror = dir == FLIP_X;
    int64_t left = -px - 2, right = w - px + 2, top = -py - 2, bottom = h - py + 2;
    if (mirror) left = -left, right = -right;
    int64_t minX = 320, maxX = 0, minY = 240, maxY = 0;
    for (int64_t hh : {left, right})
        for (int64_t vv : {top, bottom}) {
            minX = std::min(minX, x + ((hh * c + vv * s) >> 9));
            maxX = std::max(maxX, x + ((hh * c + vv * s) >> 9));
            minY = std::min(minY, y + ((vv * c - hh * s) >> 9));
            maxY = std::max(maxY, y + ((vv * c - hh * s) >> 9));
        }
    minX = std::max<int64_t>(minX, 0), maxX = std::min<int64_t>(maxX, 320);
    minY = std::max<int64_t>(minY, 0), maxY = std::min<int64_t>(maxY, 240);
    for (int64_t Y = minY; Y < maxY; ++Y)
        for (int64_t X = minX; X < maxX; ++X) {
            int64_t dx = X - x, dy = Y - y;
            int64_t u = mirror ? (px + sx) * 512 - 256 - (dx * c - dy * s)
                               : (px + sx) * 512 + dx * c - dy * s;
            int64_t v = (py + sy) * 512 + dx * s + dy * c + ((c < 0 || s < 0) ? c + s : 0);
            if (u < sx * 512 || u >= (sx + w) * 512 || v < sy * 512 || v >= (sy + h) * 512)
                continue;
            uint8_t p = SheetAt(slot, int(u >> 9), int(v >> 9));
            if (p) screen[Y * 320 + X] = p;
        }
    return screen;
}

TEST_F(Sprites, RotatedMatchesThePixelByPixelRule) {
    engine::BuildTrigTables();
    MakeSheet(0, 40, 30, Pattern);
    struct Place {
        int X, Y, Px, Py, SheetX, SheetY, W, H;
    };
    const Place places[] = {{160, 120, 12, 10, 0, 0, 24, 20}, {3, 4, 20, 15, 5, 5, 30, 22},
                            {316, 237, 0, 0, 10, 0, 30, 30},  {150, 100, -5, 40, 0, 0, 7, 9},
                            {60, 60, 8, 8, 30, 25, 16, 16}, // reaches past the sheet
                            {160, 120, 20, 15, 0, 0, 40, 30}};
    // Every 13th angle, and the quarter turns, where a sine or cosine is 0 and
    // the source moves along one axis only.
    std::vector<int> rotations = {0, 128, 256, 384, -128, 640};
    for (int rotation = -40; rotation < 560; rotation += 13) rotations.push_back(rotation);
    for (const Place& p : places)
        for (int dir : {FLIP_NONE, FLIP_X, FLIP_XY})
            for (int rotation : rotations) {
                SCOPED_TRACE(testing::Message() << "at " << p.X << "," << p.Y << " dir " << dir
                                                << " rotation " << rotation);
                Fill(0);
                Pixels expected = ReferenceRotated(Frame(), dir, p.X, p.Y, p.Px, p.Py, p.SheetX,
                                                   p.SheetY, p.W, p.H, rotation, 0);
                BlitRotatedSprite(dir, p.X, p.Y, p.Px, p.Py, p.SheetX, p.SheetY, p.W, p.H, rotation,
                                  0);
                ASSERT_EQ(Frame(), expected);
            }
}

// Sprites at full size and quarter turns are copied whole rows at a time
// (mirrored ones reversed in blocks): every width around the block size, both
// directions and every screen edge, over a background that shows any pixel
// written where the sprite is transparent.
TEST_F(Sprites, FullSizeAndQuarterTurnRowsMatchThePixelRules) {
    MakeSheet(0, 40, 30, Pattern);
    struct Place {
        int X, Y;
    };
    const Place places[] = {{100, 100}, {-9, 50}, {310, 235}, {2, -20}};
    for (const Place& p : places)
        for (int w : {1, 15, 16, 17, 31, 33, 40})
            for (int sheetX : {0, 3})
                for (int dir : {FLIP_NONE, FLIP_X}) {
                    SCOPED_TRACE(testing::Message() << "at " << p.X << "," << p.Y << " width " << w
                                                    << " sheet x " << sheetX << " dir " << dir);
                    const int h = 24;
                    Fill(77);
                    Pixels expected =
                        ReferenceScaled(Frame(), dir, p.X, p.Y, 4, 3, 512, 512, w, h, sheetX, 2, 0);
                    BlitScaledSprite(dir, p.X, p.Y, 4, 3, 512, 512, w, h, sheetX, 2, 0);
                    ASSERT_EQ(Frame(), expected);
                    for (int rotation : {0, 256, 512}) {
                        SCOPED_TRACE(testing::Message() << "rotation " << rotation);
                        Fill(77);
                        expected = ReferenceRotated(Frame(), dir, p.X, p.Y, 4, 3, sheetX, 2, w, h,
                                                    rotation, 0);
                        BlitRotatedSprite(dir, p.X, p.Y, 4, 3, sheetX, 2, w, h, rotation, 0);
                        ASSERT_EQ(Frame(), expected);
                    }
                }
}

// One sprite of any of the four drawn kinds that step or look up per pixel,
// with the rule it must follow.
enum class Kind { Scaled, Tinted, Turned, Blended };
struct AnySprite {
    Kind What;
    int Dir, X, Y, Px, Py, ScaleX, ScaleY, Rotation, SheetX, SheetY, W, H, Slot;
};

std::ostream& operator<<(std::ostream& out, const AnySprite& a) {
    return out << "kind " << int(a.What) << " dir " << a.Dir << " at " << a.X << "," << a.Y
               << " pivot " << a.Px << "," << a.Py << " scale " << a.ScaleX << "/" << a.ScaleY
               << " rotation " << a.Rotation << " rect " << a.SheetX << "," << a.SheetY << " "
               << a.W << "x" << a.H << " sheet " << a.Slot;
}

Pixels Expected(Pixels screen, const AnySprite& a) {
    switch (a.What) {
    case Kind::Scaled:
    case Kind::Tinted:
        return ReferenceScaled(std::move(screen), a.Dir == FLIP_X ? FLIP_X : 0, a.X, a.Y, a.Px,
                               a.Py, a.ScaleX, a.ScaleY, a.W, a.H, a.SheetX, a.SheetY, a.Slot,
                               a.What == Kind::Tinted);
    case Kind::Turned:
        return ReferenceRotated(std::move(screen), a.Dir, a.X, a.Y, a.Px, a.Py, a.SheetX, a.SheetY,
                                a.W, a.H, a.Rotation, a.Slot);
    case Kind::Blended:
        return ReferenceBlit(std::move(screen), a.X, a.Y, a.W, a.H, a.SheetX, a.SheetY, a.Slot,
                             true);
    }
    return screen;
}

void Draw(const AnySprite& a) {
    switch (a.What) {
    case Kind::Scaled:
        BlitScaledSprite(a.Dir, a.X, a.Y, a.Px, a.Py, a.ScaleX, a.ScaleY, a.W, a.H, a.SheetX,
                         a.SheetY, a.Slot);
        break;
    case Kind::Tinted:
        BlitScaledTintSprite(a.Dir, a.X, a.Y, a.Px, a.Py, a.ScaleX, a.ScaleY, a.W, a.H, a.SheetX,
                             a.SheetY, a.Slot);
        break;
    case Kind::Turned:
        BlitRotatedSprite(a.Dir, a.X, a.Y, a.Px, a.Py, a.SheetX, a.SheetY, a.W, a.H, a.Rotation,
                          a.Slot);
        break;
    case Kind::Blended:
        BlitBlendedSprite(a.X, a.Y, a.W, a.H, a.SheetX, a.SheetY, a.Slot);
        break;
    }
}

// Sheets of every shape the rows treat apart: one at the start of the pool,
// one narrower than a 16-pixel block, a wide flat one, and one that ends on
// the pool's last byte (a read past a sheet would leave the pool there).
// Random pixels with holes and transparent runs; random ink tables.
class SpriteRows : public Sprites {
protected:
    std::mt19937 Rng{20};
    int Random(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Rng); }
    void SetUp() override {
        Sprites::SetUp();
        engine::BuildTrigTables();
        auto pixel = [this](int x, int) {
            return (x / 5) % 4 == 3 || Random(0, 5) == 0 ? uint8_t(0) : uint8_t(Random(1, 255));
        };
        MakeSheet(0, 40, 30, pixel);
        MakeSheet(1, 7, 5, pixel);
        MakeSheet(2, 150, 9, pixel);
        MakeSheet(3, 33, 20, pixel);
        ImageSurfaces[3].PixelOffset = IMAGE_POOL_SIZE - 33 * 20;
        for (int i = 0; i < 33 * 20; ++i) ImagePool[IMAGE_POOL_SIZE - 33 * 20 + i] = pixel(i, 0);
        for (uint8_t& b : BlendTable) b = uint8_t(Random(0, 255));
        for (uint8_t& b : TintTable[0]) b = uint8_t(Random(0, 255));
    }
    void TearDown() override { UseSpriteVectors(true); }
    // A background no two neighbouring pixels share, so a stray write shows.
    void FillBackground(int seed) {
        for (int i = 0; i < 320 * 240; ++i) FrameBuffer[i] = uint8_t((i * 37 + seed) >> 1);
    }
    // Draws a with the vector rows and with the portable rows.
    void ExpectPixelRules(const AnySprite& a, int seed) {
        for (bool vectors : {true, false}) {
            UseSpriteVectors(vectors);
            FillBackground(seed);
            const Pixels expected = Expected(Frame(), a);
            Draw(a);
            const Pixels frame = Frame();
            const auto diff = std::mismatch(frame.begin(), frame.end(), expected.begin());
            ASSERT_TRUE(diff.first == frame.end())
                << a << (vectors ? " vector rows" : " portable rows") << ": pixel "
                << (diff.first - frame.begin()) % 320 << "," << (diff.first - frame.begin()) / 320
                << " is " << int(*diff.first) << ", should be " << int(*diff.second);
        }
    }
};

// Many random sprites of every kind: angles, scales (both axes apart, up and
// down), pivots, flips, positions well past every screen edge and source
// rectangles reaching past every sheet edge.
TEST_F(SpriteRows, RandomSpritesMatchThePixelRules) {
    const int scales[] = {512, 1024, 256, 400, 700, 333, 1500, 520, 5000, 30};
    for (int n = 0; n < 1500; ++n) {
        AnySprite a{};
        a.What = Kind(n % 4);
        a.Slot = Random(0, 3);
        const ImageSurface& sheet = ImageSurfaces[a.Slot];
        a.SheetX = Random(-6, sheet.Width - 1);
        a.SheetY = Random(-6, sheet.Height - 1);
        a.W = Random(1, sheet.Width + 8);
        a.H = Random(1, sheet.Height + 8);
        a.X = Random(-80, 400);
        a.Y = Random(-80, 320);
        a.Px = Random(-6, a.W + 6);
        a.Py = Random(-6, a.H + 6);
        a.Dir = Random(0, 3);
        a.ScaleX = Random(0, 2) == 0 ? Random(1, 3000) : scales[Random(0, 9)];
        a.ScaleY = Random(0, 1) == 0 ? a.ScaleX : scales[Random(0, 9)];
        a.Rotation = Random(0, 2) == 0 ? 128 * Random(-2, 5) : Random(-600, 1100);
        SCOPED_TRACE(n);
        ExpectPixelRules(a, n);
    }
}

// Each kind just inside, across and just outside every screen edge and
// corner, with source rectangles flush with and past each sheet edge.
TEST_F(SpriteRows, ClippingAtEveryEdgeMatchesThePixelRules) {
    const int w = 33, h = 20; // the sheet at the pool's end
    const int xs[] = {-w - 1,      -w + 1,  -17,         -1,  0,   1,  150,
                      320 - w - 1, 320 - w, 320 - w + 1, 303, 319, 320};
    const int ys[] = {-h - 1, -h + 1, -1, 0, 1, 100, 240 - h - 1, 240 - h, 240 - h + 1, 239, 240};
    struct Rect {
        int SheetX, SheetY, W, H;
    };
    const Rect rects[] = {
        {0, 0, w, h}, {-3, -2, w, h}, {3, 2, w, h}, {16, 0, 17, h}, {0, 0, 16, 1}};
    int seed = 0;
    for (Kind what : {Kind::Scaled, Kind::Tinted, Kind::Turned, Kind::Blended})
        for (const Rect& r : rects)
            for (int x : xs)
                for (int y : ys)
                    for (int dir : {FLIP_NONE, FLIP_X}) {
                        const int scale = what == Kind::Scaled ? 700 : 512;
                        const int rotation = (x + y) & 1 ? 0 : 256 + 37;
                        const AnySprite a{what,  dir,      x,        y,        0,   0,   scale,
                                          scale, rotation, r.SheetX, r.SheetY, r.W, r.H, 3};
                        ExpectPixelRules(a, ++seed);
                        if (HasFatalFailure()) return;
                    }
}

} // namespace
} // namespace koral::graphics
