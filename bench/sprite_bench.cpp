// Per-call cost of the five sprite primitives for 32 x 32 and 128 x 128
// sprites drawn fully on screen. The second argument of the scaled ones is the
// scale (512: full size), of the turned one the angle (512 steps per turn);
// BM_BlitSprite is the anchor the others are read against. The floor is not
// engine code: it is the bare per-pixel loop a turned sprite cannot do
// without, to show how far below it the plain copy runs.
#include "ground/engine.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/graphics/sprites.h"
#include "subsystems/graphics/surfaces.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace koral::graphics;

void SetUpSheet() {
    static bool done = false;
    if (done) return;
    done = true;
    koral::engine::ScreenWidth = 320;
    for (int i = 0; i < koral::engine::TRIG512_SIZE; ++i) {
        koral::engine::SinTable512[i] = static_cast<int32_t>(std::sin(i * M_PI / 256) * 512);
        koral::engine::CosTable512[i] = static_cast<int32_t>(std::cos(i * M_PI / 256) * 512);
    }
    ResetSurfaces();
    ImageSurface& s = ImageSurfaces[0];
    s.FileName[0] = 'b';
    s.Width = 128;
    s.Height = 128;
    s.PixelOffset = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            ImagePool[y * 128 + x] = ((x + y) % 9 == 0) ? 0 : static_cast<uint8_t>(1 + (x ^ y));
    for (int i = 0; i < BLEND_TABLE_SIZE; ++i) BlendTable[i] = static_cast<uint8_t>(i * 13);
    for (int i = 0; i < PALETTE_SIZE; ++i) TintTable[0][i] = static_cast<uint8_t>(255 - i);
}

void BM_BlitSprite(benchmark::State& state) {
    SetUpSheet();
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) BlitSprite(96, 56, n, n, 0, 0, 0);
}
void BM_BlitBlendedSprite(benchmark::State& state) {
    SetUpSheet();
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) BlitBlendedSprite(96, 56, n, n, 0, 0, 0);
}
void BM_BlitScaledSprite(benchmark::State& state) {
    SetUpSheet();
    int n = static_cast<int>(state.range(0));
    int scale = static_cast<int>(state.range(1));
    for (auto _ : state)
        BlitScaledSprite(FLIP_X, 160, 120, n / 2, n / 2, scale, scale, n, n, 0, 0, 0);
}
void BM_BlitScaledTintSprite(benchmark::State& state) {
    SetUpSheet();
    int n = static_cast<int>(state.range(0));
    int scale = static_cast<int>(state.range(1));
    for (auto _ : state)
        BlitScaledTintSprite(0, 160, 120, n / 2, n / 2, scale, scale, n, n, 0, 0, 0);
}
void BM_BlitRotatedSprite(benchmark::State& state) {
    SetUpSheet();
    int n = static_cast<int>(state.range(0));
    int angle = static_cast<int>(state.range(1));
    for (auto _ : state) BlitRotatedSprite(0, 160, 120, n / 2, n / 2, 0, 0, n, n, angle, 0);
}

// The floor over an n x n sprite, with nothing around the loop (no clipping,
// no transparent pixels, no stepping): one sheet read per pixel at a place of
// its own, here the places of a sprite turned by 40 steps worked out
// beforehand, as every pixel of a sprite turned by a general angle needs.
uint8_t FloorScreen[128 * 128];
int32_t FloorPlaces[128 * 128];

void BM_FloorTurnedReadPerPixel(benchmark::State& state) {
    SetUpSheet();
    const int n = static_cast<int>(state.range(0));
    const int32_t sine = koral::engine::SinTable512[40];
    const int32_t cosine = koral::engine::CosTable512[40];
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int32_t u = ((x - n / 2) * cosine + (y - n / 2) * sine) / 512 + n / 2;
            int32_t v = ((y - n / 2) * cosine - (x - n / 2) * sine) / 512 + n / 2;
            u = u < 0 ? 0 : (u >= n ? n - 1 : u);
            v = v < 0 ? 0 : (v >= n ? n - 1 : v);
            FloorPlaces[y * n + x] = v * 128 + u;
        }
    uint8_t* screen = FloorScreen;
    benchmark::DoNotOptimize(screen); // the stores are seen, so they stay
    for (auto _ : state) {
        for (int i = 0; i < n * n; ++i) screen[i] = ImagePool[FloorPlaces[i]];
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_BlitSprite)->Arg(32)->Arg(128);
BENCHMARK(BM_FloorTurnedReadPerPixel)->Arg(32)->Arg(128);
BENCHMARK(BM_BlitBlendedSprite)->Arg(32)->Arg(128);
BENCHMARK(BM_BlitScaledSprite)->ArgsProduct({{32, 128}, {512, 400}});
BENCHMARK(BM_BlitScaledTintSprite)->ArgsProduct({{32, 128}, {512, 400}});
BENCHMARK(BM_BlitRotatedSprite)->ArgsProduct({{32, 128}, {40, 0, 256}});

} // namespace
