#include "subsystems/graphics/sprite_vectors.h"

#include "subsystems/graphics/surfaces.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KORAL_SPRITE_AVX2 1
#include <immintrin.h>
#endif

namespace koral::graphics {

static_assert(IMAGE_POOL_SIZE % 4 == 0, "word reads of the pool stay inside it");

namespace {

// Cuts the 16 columns of one block into windows from window number w on;
// returns the number of windows after them.
int32_t CutBlock(const int32_t* columns, int32_t sheetWidth, RowWindows* out, int32_t w) {
    for (int32_t i = 0; i < WINDOW_SIZE; ++w) {
        int32_t lo = columns[i], hi = columns[i], j = i + 1;
        for (; j < WINDOW_SIZE; ++j) {
            const int32_t c = columns[j];
            const int32_t newLo = c < lo ? c : lo, newHi = c > hi ? c : hi;
            if (newHi - newLo >= WINDOW_SIZE) break;
            lo = newLo;
            hi = newHi;
        }
        // Near the sheet's right edge the window ends on the last column.
        const int32_t from = lo < sheetWidth - WINDOW_SIZE ? lo : sheetWidth - WINDOW_SIZE;
        out->From[w] = from;
        for (int32_t k = 0; k < WINDOW_SIZE; ++k)
            out->Pick[w][k] = k >= i && k < j ? static_cast<uint8_t>(columns[k] - from) : 0x80;
        i = j;
    }
    return w;
}

} // namespace

bool BuildRowWindows(const int32_t* columns, int32_t n, int32_t sheetWidth, RowWindows* out) {
    if (sheetWidth < WINDOW_SIZE || n < WINDOW_SIZE || n > SCREEN_WIDTH_MAX) return false;
    int32_t blocks = 0, w = 0;
    for (int32_t start = 0; start < n; start += WINDOW_SIZE, ++blocks) {
        if (start + WINDOW_SIZE > n) start = n - WINDOW_SIZE;
        out->BlockStart[blocks] = start;
        out->FirstWindow[blocks] = w;
        w = CutBlock(columns + start, sheetWidth, out, w);
    }
    out->FirstWindow[blocks] = w;
    out->Blocks = blocks;
    return true;
}

#if KORAL_SPRITE_AVX2

#define KORAL_AVX2 __attribute__((target("avx2")))

namespace {

// A run shorter than a block, one pixel at a time.
void TurnedShortRun(int32_t sheetOffset, int32_t pitch, int32_t u, int32_t v, int32_t du,
                    int32_t dv, uint8_t* dst, int32_t n) {
    for (int32_t i = 0; i < n; ++i, u += du, v += dv) {
        const uint8_t p = ImagePool[sheetOffset + (v >> 9) * pitch + (u >> 9)];
        if (p != 0) dst[i] = p;
    }
}

// Eight pool bytes at eight indices, one per 32-bit lane (the rest of each
// lane is garbage). Each lane reads the aligned word that holds its byte.
KORAL_AVX2 inline __m256i GatherBytes(__m256i index) {
    const __m256i three = _mm256_set1_epi32(3);
    const __m256i word = _mm256_andnot_si256(three, index);
    const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(index, three), 3);
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(ImagePool), word, 1);
    return _mm256_srlv_epi32(words, shift);
}

// The low bytes of the lanes of a (pixels 0..7) and b (8..15), in order.
KORAL_AVX2 inline __m128i PackBytes(__m256i a, __m256i b) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i words = _mm256_packus_epi32(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
    const __m256i ordered = _mm256_permute4x64_epi64(words, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_packus_epi16(_mm256_castsi256_si128(ordered), _mm256_extracti128_si256(ordered, 1));
}

// Pool index (v >> 9) * pitch + (u >> 9) + offset per lane.
KORAL_AVX2 inline __m256i TurnedIndex(__m256i u, __m256i v, __m256i pitch, __m256i offset) {
    const __m256i row = _mm256_mullo_epi32(_mm256_srli_epi32(v, 9), pitch);
    return _mm256_add_epi32(_mm256_add_epi32(offset, row), _mm256_srli_epi32(u, 9));
}

} // namespace

bool SpriteVectorsAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// The 16 fetched pixels of block b.
KORAL_AVX2 inline __m128i FetchBlock(const uint8_t* line, const RowWindows& windows, int32_t b) {
    __m128i pixels = _mm_setzero_si128();
    for (int32_t w = windows.FirstWindow[b]; w < windows.FirstWindow[b + 1]; ++w) {
        const __m128i src =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + windows.From[w]));
        const __m128i pick = _mm_loadu_si128(reinterpret_cast<const __m128i*>(windows.Pick[w]));
        pixels = _mm_or_si128(pixels, _mm_shuffle_epi8(src, pick));
    }
    return pixels;
}

KORAL_AVX2 void ScaledRowAvx2(const uint8_t* line, const RowWindows& windows, uint8_t* dst) {
    const int32_t last = windows.Blocks - 1;
    // The last block may overlap the one before it: its screen pixels are read
    // before that one is written, and it fetches every one of its pixels
    // again, so the pixels both write come out the same.
    const __m128i lastScreen =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + windows.BlockStart[last]));
    for (int32_t b = 0; b <= last; ++b) {
        __m128i* d = reinterpret_cast<__m128i*>(dst + windows.BlockStart[b]);
        const __m128i screen = b == last ? lastScreen : _mm_loadu_si128(d);
        const __m128i pixels = FetchBlock(line, windows, b);
        const __m128i clear = _mm_cmpeq_epi8(pixels, _mm_setzero_si128());
        _mm_storeu_si128(d, _mm_blendv_epi8(pixels, screen, clear));
    }
}

// The 256-entry table as 16 rows of 16, each row in both halves of a vector.
struct TableRows {
    __m256i Row[16];
};

// table[screen] where pixels is not 0, screen elsewhere: each of the 16 rows
// is looked up by the low 4 bits and kept where the high 4 bits name it.
KORAL_AVX2 inline __m256i Tint32(const TableRows& t, __m256i pixels, __m256i screen) {
    const __m256i low4 = _mm256_set1_epi8(0x0F);
    const __m256i lo = _mm256_and_si256(screen, low4);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(screen, 4), low4);
    __m256i tinted = _mm256_setzero_si256();
    for (int h = 0; h < 16; ++h) {
        const __m256i row = _mm256_cmpeq_epi8(hi, _mm256_set1_epi8(static_cast<char>(h)));
        tinted = _mm256_blendv_epi8(tinted, _mm256_shuffle_epi8(t.Row[h], lo), row);
    }
    const __m256i clear = _mm256_cmpeq_epi8(pixels, _mm256_setzero_si256());
    return _mm256_blendv_epi8(tinted, screen, clear);
}

KORAL_AVX2 inline void LoadTableRows(TableRows* t, const uint8_t* tint) {
    for (int h = 0; h < 16; ++h)
        t->Row[h] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(tint + 16 * h)));
}

KORAL_AVX2 inline __m256i Load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

KORAL_AVX2 inline void PutOpaque32(uint8_t* dst, __m256i pixels, __m256i screen) {
    const __m256i clear = _mm256_cmpeq_epi8(pixels, _mm256_setzero_si256());
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(pixels, screen, clear));
}

// The 32 bytes ending at last, in reverse order.
KORAL_AVX2 inline __m256i Reversed32(const uint8_t* last) {
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last - 31));
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), _MM_SHUFFLE(1, 0, 3, 2));
}

// Drawing an opaque pixel twice changes nothing: the last block overlaps
// the one before it, its screen pixels read before that one is written.
KORAL_AVX2 void MirroredRowAvx2(const uint8_t* src, uint8_t* dst, int32_t width) {
    const __m256i lastScreen = Load32(dst + width - 32);
    int32_t col = 0;
    for (; col + 32 <= width; col += 32)
        PutOpaque32(dst + col, Reversed32(src - col), Load32(dst + col));
    if (col < width) PutOpaque32(dst + width - 32, Reversed32(src - (width - 32)), lastScreen);
}

// 16 bytes in the low half of a vector.
KORAL_AVX2 inline __m256i LoadHalf(const uint8_t* p) {
    return _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Blocks of 32; the last block overlaps the one before it and reads its
// screen pixels before that one is written, so the pixels both write come out
// the same.
KORAL_AVX2 void TintRowAvx2(const uint8_t* tint, const uint8_t* pixels, uint8_t* dst, int32_t n) {
    TableRows t;
    LoadTableRows(&t, tint);
    const __m256i lastScreen = Load32(dst + n - 32);
    int32_t i = 0;
    for (; i + 32 <= n; i += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            Tint32(t, Load32(pixels + i), Load32(dst + i)));
    if (i < n)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 32),
                            Tint32(t, Load32(pixels + n - 32), lastScreen));
}

// A turned run 16 pixels at a time: lanes 0..7 of U and V hold the positions
// of the block's first 8 pixels.
struct TurnedSteps {
    __m256i U, V;
    __m256i Du8, Dv8, Du16, Dv16, Pitch, Offset;
};

KORAL_AVX2 inline void StartTurned(TurnedSteps* t, int32_t sheetOffset, int32_t pitch, int32_t u,
                                   int32_t v, int32_t du, int32_t dv) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    t->U = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(lane, _mm256_set1_epi32(du)));
    t->V = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(lane, _mm256_set1_epi32(dv)));
    t->Du8 = _mm256_set1_epi32(du * 8);
    t->Dv8 = _mm256_set1_epi32(dv * 8);
    t->Du16 = _mm256_set1_epi32(du * 16);
    t->Dv16 = _mm256_set1_epi32(dv * 16);
    t->Pitch = _mm256_set1_epi32(pitch);
    t->Offset = _mm256_set1_epi32(sheetOffset);
}

// The 16 sheet pixels of the block at the current positions.
KORAL_AVX2 inline __m128i TurnedBlock(const TurnedSteps& t) {
    const __m256i u8 = _mm256_add_epi32(t.U, t.Du8), v8 = _mm256_add_epi32(t.V, t.Dv8);
    return PackBytes(GatherBytes(TurnedIndex(t.U, t.V, t.Pitch, t.Offset)),
                     GatherBytes(TurnedIndex(u8, v8, t.Pitch, t.Offset)));
}

KORAL_AVX2 inline void PutTurned(uint8_t* dst, __m128i pixels, __m128i screen) {
    const __m128i clear = _mm_cmpeq_epi8(pixels, _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_blendv_epi8(pixels, screen, clear));
}

// Runs of 16 or more end on a block that overlaps the one before it; its
// screen pixels are read before that one is written, so the pixels both
// write come out the same.
// Whole blocks two at a time (32 pixels), then the rest one at a time. The
// fetched blocks go straight into the lookup: a read of a row just written
// block by block would wait for the writes.
KORAL_AVX2 void ScaledTintRowAvx2(const uint8_t* line, const RowWindows& windows,
                                  const uint8_t* tint, uint8_t* dst) {
    TableRows t;
    LoadTableRows(&t, tint);
    const int32_t last = windows.Blocks - 1;
    const __m256i lastScreen = LoadHalf(dst + windows.BlockStart[last]);
    int32_t b = 0;
    for (; b + 1 < last; b += 2) {
        uint8_t* d = dst + windows.BlockStart[b];
        const __m256i pixels =
            _mm256_set_m128i(FetchBlock(line, windows, b + 1), FetchBlock(line, windows, b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), Tint32(t, pixels, Load32(d)));
    }
    for (; b <= last; ++b) {
        uint8_t* d = dst + windows.BlockStart[b];
        const __m256i screen = b == last ? lastScreen : LoadHalf(d);
        const __m256i pixels = _mm256_castsi128_si256(FetchBlock(line, windows, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                         _mm256_castsi256_si128(Tint32(t, pixels, screen)));
    }
}

KORAL_AVX2 void TurnedRunAvx2(int32_t sheetOffset, int32_t pitch, int32_t u, int32_t v, int32_t du,
                              int32_t dv, uint8_t* dst, int32_t n) {
    if (n < 16) {
        TurnedShortRun(sheetOffset, pitch, u, v, du, dv, dst, n);
        return;
    }
    const __m128i lastScreen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + n - 16));
    TurnedSteps t;
    StartTurned(&t, sheetOffset, pitch, u, v, du, dv);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        PutTurned(dst + i, TurnedBlock(t),
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)));
        t.U = _mm256_add_epi32(t.U, t.Du16);
        t.V = _mm256_add_epi32(t.V, t.Dv16);
    }
    if (i < n) {
        const int32_t k = n - 16;
        StartTurned(&t, sheetOffset, pitch, u + k * du, v + k * dv, du, dv);
        PutTurned(dst + k, TurnedBlock(t), lastScreen);
    }
}

#else

bool SpriteVectorsAvailable() {
    return false;
}

// Never called: SpriteVectorsAvailable() is false.
void ScaledTintRowAvx2(const uint8_t*, const RowWindows&, const uint8_t*, uint8_t*) {}
void ScaledRowAvx2(const uint8_t*, const RowWindows&, uint8_t*) {}
void MirroredRowAvx2(const uint8_t*, uint8_t*, int32_t) {}
void TintRowAvx2(const uint8_t*, const uint8_t*, uint8_t*, int32_t) {}
void TurnedRunAvx2(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t) {}

#endif

} // namespace koral::graphics
