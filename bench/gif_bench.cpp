// GIF decode throughput (pixels per second) of the engine's decoder, and of
// giflib's DGifSlurp on the same files when giflib is linked.
#include "../tests/graphics/image_fixtures.h"
#include "subsystems/graphics/gif.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(KORAL_HAVE_GIFLIB)
#include <gif_lib.h>
#endif

namespace {

using koral::test::Bytes;

// A sprite-sheet-like picture: transparent gaps between patterned sprites.
Bytes SheetPicture(int width, int height) {
    // The width is widened to size_t before the product, so the byte count is worked out in
    // size_t, not int.
    Bytes p(static_cast<size_t>(width) * height);
    uint32_t seed = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The generator steps once per pixel, gaps included, from a fixed seed, so a given
            // size yields the same picture in every run.
            seed = seed * 1664525u + 1013904223u;
            // Cells are 48 by 40 pixels, and every third diagonal of cells is empty. The others
            // keep a 4-pixel left and a 3-pixel top margin: at x=50, y=45 the cell sum is 2, but
            // 50 % 48 = 2 makes it a gap.
            bool gap = ((x / 48) + (y / 40)) % 3 == 0 || (x % 48) < 4 || (y % 40) < 3;
            // Sprite pixels are 16 to 39; when the seed's top four bits are zero, about one in
            // sixteen, 40 is added, giving 56 to 79. That noise breaks up the repeats.
            int v = gap ? 0 : 16 + ((x / 3 + y / 5) % 24) + ((seed >> 28) == 0 ? 40 : 0);
            p[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v);
        }
    return p;
}

struct Fixture {
    int Width, Height;
    Bytes Pixels, File;
};

const Fixture& GetFixture(int which) {
    static Fixture sheet, strip;
    Fixture& f = which == 0 ? sheet : strip;
    // An empty File means not built yet, so each picture is made and encoded once, on first
    // request, and shared by both decoders' benchmarks.
    if (f.File.empty()) {
        f.Width = which == 0 ? 1024 : 16;
        f.Height = which == 0 ? 1024 : 16384;
        f.Pixels = SheetPicture(f.Width, f.Height);
        f.File = koral::test::MakeGif(f.Pixels, f.Width, f.Height);
    }
    return f;
}

void BM_GifDecodeKoral(benchmark::State& state) {
    const Fixture& f = GetFixture(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(f.Pixels.size());
    static koral::graphics::GifHeader header;
    for (auto _ : state) {
        // A new source per iteration makes each decode start at the file's first byte; the header
        // read is timed too.
        koral::graphics::ImageSource src =
            koral::graphics::MemoryImageSource(f.File.data(), static_cast<int32_t>(f.File.size()));
        koral::graphics::ReadGifHeader(&src, &header);
        koral::graphics::DecodeGifImage(&src, header.Width, header.Height, header.Interlaced,
                                        out.data(), static_cast<int64_t>(out.size()), 0);
        benchmark::DoNotOptimize(out.data());
    }
    // Checked after the loop, so the comparison is untimed and covers the last decode.
    if (out != f.Pixels) state.SkipWithError("decoded picture differs");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.Pixels.size()));
    state.SetLabel(state.range(0) == 0 ? "1024x1024 sheet" : "16x16384 strip");
}
BENCHMARK(BM_GifDecodeKoral)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#if defined(KORAL_HAVE_GIFLIB)
struct MemoryReader {
    const Bytes* Data;
    size_t Pos;
};

// Serves giflib's read callback from memory. The count is cut to the bytes left, so Pos never
// passes the end and a read there returns 0.
int ReadMemory(GifFileType* gif, GifByteType* dest, int count) {
    MemoryReader* r = static_cast<MemoryReader*>(gif->UserData);
    size_t n = std::min(static_cast<size_t>(count), r->Data->size() - r->Pos);
    std::memcpy(dest, r->Data->data() + r->Pos, n);
    r->Pos += n;
    return static_cast<int>(n);
}

void BM_GifDecodeGiflib(benchmark::State& state) {
    const Fixture& f = GetFixture(static_cast<int>(state.range(0)));
    bool same = true;
    for (auto _ : state) {
        MemoryReader reader{&f.File, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&reader, ReadMemory, &error);
        if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
            state.SkipWithError("giflib failed");
            break;
        }
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
        // The raster belongs to gif and is freed by DGifCloseFile, so the comparison has to come
        // first.
        same = std::memcmp(gif->SavedImages[0].RasterBits, f.Pixels.data(), f.Pixels.size()) == 0;
        DGifCloseFile(gif, &error);
    }
    if (!same) state.SkipWithError("giflib's picture differs");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.Pixels.size()));
    state.SetLabel(state.range(0) == 0 ? "1024x1024 sheet" : "16x16384 strip");
}
BENCHMARK(BM_GifDecodeGiflib)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
