#include "subsystems/graphics/sprite_vectors.h"

#include "subsystems/graphics/surfaces.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KORAL_SPRITE_AVX2 1
#include <immintrin.h>
#endif

namespace koral::graphics {

static_assert(IMAGE_POOL_SIZE % 4 == 0, "word reads of the pool stay inside it");

bool BuildRowWindows(const int32_t* columns, int32_t n, int32_t sheetWidth, RowWindows* out) {
    if (sheetWidth < WINDOW_SIZE || n > WINDOW_COUNT_MAX) return false;
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++count) {
        int32_t lo = columns[i], hi = columns[i], j = i + 1;
        for (; j < n && j - i < WINDOW_SIZE; ++j) {
            const int32_t c = columns[j];
            const int32_t newLo = c < lo ? c : lo, newHi = c > hi ? c : hi;
            if (newHi - newLo >= WINDOW_SIZE) break;
            lo = newLo;
            hi = newHi;
        }
        // Near the sheet's right edge the window ends on the last column.
        const int32_t from = lo < sheetWidth - WINDOW_SIZE ? lo : sheetWidth - WINDOW_SIZE;
        out->Start[count] = i;
        out->From[count] = from;
        for (int32_t k = 0; k < WINDOW_SIZE; ++k)
            out->Pick[count][k] = k < j - i ? static_cast<uint8_t>(columns[i + k] - from) : 0x80;
        i = j;
    }
    out->Count = count;
    return true;
}

namespace {

void TurnedTail(int32_t sheetOffset, int32_t pitch, int32_t u, int32_t v, int32_t du, int32_t dv,
                uint8_t* dst, int32_t from, int32_t n) {
    u += from * du;
    v += from * dv;
    for (int32_t i = from; i < n; ++i, u += du, v += dv) {
        const uint8_t p = ImagePool[sheetOffset + (v >> 9) * pitch + (u >> 9)];
        if (p != 0) dst[i] = p;
    }
}

} // namespace

#if KORAL_SPRITE_AVX2

#define KORAL_AVX2 __attribute__((target("avx2")))

namespace {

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

KORAL_AVX2 void FetchRowAvx2(const uint8_t* line, const RowWindows& windows, uint8_t* out) {
    for (int32_t w = 0; w < windows.Count; ++w) {
        const __m128i src =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + windows.From[w]));
        const __m128i pick = _mm_loadu_si128(reinterpret_cast<const __m128i*>(windows.Pick[w]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + windows.Start[w]),
                         _mm_shuffle_epi8(src, pick));
    }
}

KORAL_AVX2 inline void PutOpaque32(uint8_t* dst, __m256i pixels) {
    __m256i* d = reinterpret_cast<__m256i*>(dst);
    const __m256i clear = _mm256_cmpeq_epi8(pixels, _mm256_setzero_si256());
    _mm256_storeu_si256(d, _mm256_blendv_epi8(pixels, _mm256_loadu_si256(d), clear));
}

// The 32 bytes ending at last, in reverse order.
KORAL_AVX2 inline __m256i Reversed32(const uint8_t* last) {
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last - 31));
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), _MM_SHUFFLE(1, 0, 3, 2));
}

// Drawing an opaque pixel twice changes nothing: the last block overlaps.
KORAL_AVX2 void MirroredRowAvx2(const uint8_t* src, uint8_t* dst, int32_t width) {
    int32_t col = 0;
    for (; col + 32 <= width; col += 32) PutOpaque32(dst + col, Reversed32(src - col));
    if (col < width) PutOpaque32(dst + width - 32, Reversed32(src - (width - 32)));
}

KORAL_AVX2 void TurnedRunAvx2(int32_t sheetOffset, int32_t pitch, int32_t u, int32_t v, int32_t du,
                              int32_t dv, uint8_t* dst, int32_t n) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i ua =
        _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(lane, _mm256_set1_epi32(du)));
    __m256i va =
        _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(lane, _mm256_set1_epi32(dv)));
    const __m256i du8 = _mm256_set1_epi32(du * 8), dv8 = _mm256_set1_epi32(dv * 8);
    const __m256i du16 = _mm256_set1_epi32(du * 16), dv16 = _mm256_set1_epi32(dv * 16);
    const __m256i vPitch = _mm256_set1_epi32(pitch), offset = _mm256_set1_epi32(sheetOffset);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i ub = _mm256_add_epi32(ua, du8), vb = _mm256_add_epi32(va, dv8);
        const __m128i pixels = PackBytes(GatherBytes(TurnedIndex(ua, va, vPitch, offset)),
                                         GatherBytes(TurnedIndex(ub, vb, vPitch, offset)));
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        const __m128i clear = _mm_cmpeq_epi8(pixels, _mm_setzero_si128());
        _mm_storeu_si128(d, _mm_blendv_epi8(pixels, _mm_loadu_si128(d), clear));
        ua = _mm256_add_epi32(ua, du16);
        va = _mm256_add_epi32(va, dv16);
    }
    TurnedTail(sheetOffset, pitch, u, v, du, dv, dst, i, n);
}

#else

bool SpriteVectorsAvailable() {
    return false;
}

void FetchRowAvx2(const uint8_t* line, const RowWindows& windows, uint8_t* out) {
    for (int32_t w = 0; w < windows.Count; ++w)
        for (int32_t k = 0; k < WINDOW_SIZE; ++k) {
            const uint8_t pick = windows.Pick[w][k];
            out[windows.Start[w] + k] = pick < WINDOW_SIZE ? line[windows.From[w] + pick] : 0;
        }
}

void TurnedRunAvx2(int32_t sheetOffset, int32_t pitch, int32_t u, int32_t v, int32_t du, int32_t dv,
                   uint8_t* dst, int32_t n) {
    TurnedTail(sheetOffset, pitch, u, v, du, dv, dst, 0, n);
}

#endif

} // namespace koral::graphics
