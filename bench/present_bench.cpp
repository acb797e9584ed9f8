// The present step's conversion of a 320 x 240 frame through the palettes,
// in each colour mode, with the water line halfway down.
#include "../tests/graphics/blend_reference.h"
#include "subsystems/graphics/display.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace koral::graphics;

static void BM_PresentConversion(benchmark::State& state) {
    const int mode = int(state.range(0));
    constexpr int width = 320, height = 240;
    PaletteMemory above{}, below{};
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        above.Colours[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)};
        above.Colour32[i] = 0xFF000000u | uint32_t(i) << 16;
        above.Colour16[i] = uint16_t(i * 257);
        below.Colours[i] = {uint8_t(i / 2), 0, uint8_t(i)};
        below.Colour32[i] = 0xFF000000u | uint32_t(i);
        below.Colour16[i] = uint16_t(i);
    }
    std::vector<uint8_t> frame(width * height);
    for (int i = 0; i < width * height; ++i) frame[i] = uint8_t(i * 31 + i / width);
    std::vector<uint32_t> out(width * height);
    for (auto _ : state) {
        ConvertFrame(frame.data(), width, height, mode, above, below, 120, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_PresentConversion)->Arg(0)->Arg(1)->Arg(2);

// The floor for the conversion: the same frame through one ready 256-entry
// 32-bit table, with no water line and no palette work.
static void BM_PresentPlainLookup(benchmark::State& state) {
    constexpr int width = 320, height = 240;
    uint32_t table[PALETTE_SIZE];
    for (int i = 0; i < PALETTE_SIZE; ++i) table[i] = 0xFF000000u | uint32_t(i * 0x010305);
    std::vector<uint8_t> frame(width * height);
    for (int i = 0; i < width * height; ++i) frame[i] = uint8_t(i * 31 + i / width);
    std::vector<uint32_t> out(width * height);
    for (auto _ : state) {
        const uint8_t* src = frame.data();
        uint32_t* dst = out.data();
        for (int i = 0; i < width * height; ++i) dst[i] = table[src[i]];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_PresentPlainLookup);

// The colour blend table's palette search (a set-up call of scripts) on a
// palette with few exact matches.
static void BM_SetBlendTableColour(benchmark::State& state) {
    for (int i = 0; i < PALETTE_SIZE; ++i)
        StorePaletteColour(i, uint8_t(i * 37), uint8_t(i * 91 + 13), uint8_t(i * 53 + 7));
    for (auto _ : state) {
        SetBlendTable(128, 0, 0, 0);
        benchmark::DoNotOptimize(BlendTable);
    }
    ResetPalettes();
}
BENCHMARK(BM_SetBlendTableColour)->Unit(benchmark::kMillisecond);

// The same table built by the plain scan of all 256 entries per pair, for
// comparison with the engine's search in the same run.
static void BM_SetBlendTableColourScan(benchmark::State& state) {
    for (int i = 0; i < PALETTE_SIZE; ++i)
        StorePaletteColour(i, uint8_t(i * 37), uint8_t(i * 91 + 13), uint8_t(i * 53 + 7));
    std::vector<uint8_t> table(BLEND_TABLE_SIZE);
    for (auto _ : state) {
        koral_test::ReferenceColourBlend(Palette, 128, table.data());
        benchmark::DoNotOptimize(table.data());
    }
    ResetPalettes();
}
BENCHMARK(BM_SetBlendTableColourScan)->Unit(benchmark::kMillisecond);
