#include "subsystems/graphics/sprites.h"

#include "ground/engine.h"
#include "subsystems/graphics/display.h"
#include "subsystems/graphics/palette.h"
#include "subsystems/graphics/sprite_vectors.h"
#include "subsystems/graphics/surfaces.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace koral::graphics {

namespace {

// The vector rows (sprite_vectors.h) when the processor has them.
bool UseVectors = SpriteVectorsAvailable();

struct Sheet {
    const uint8_t* Pixels;
    int32_t Offset; // of Pixels in ImagePool
    int32_t Width, Height;
};

bool GetSheet(int32_t sheet, Sheet* out) {
    const uint8_t* pixels = SurfacePixels(sheet);
    if (pixels == nullptr) return false;
    out->Pixels = pixels;
    out->Offset = ImageSurfaces[sheet].PixelOffset;
    out->Width = ImageSurfaces[sheet].Width;
    out->Height = ImageSurfaces[sheet].Height;
    return true;
}

// A plain rectangle after clipping, ready for the copy loops.
struct PlainRect {
    int32_t X, Y, Width, Height, SheetX, SheetY;
};

// Clips to the screen as the engine does (right, left, bottom, top), then
// drops the part of the rectangle that lies outside the sheet. False when
// nothing is left. 64-bit so that no operand value can overflow.
bool ClipPlain(int64_t x, int64_t y, int64_t width, int64_t height, int64_t sheetX, int64_t sheetY,
               const Sheet& sheet, PlainRect* out) {
    const int64_t screenW = engine::ScreenWidth;
    if (x + width > screenW) width = screenW - x;
    if (x < 0) {
        sheetX -= x;
        width += x;
        x = 0;
    }
    if (y + height > engine::SCREEN_HEIGHT) height = engine::SCREEN_HEIGHT - y;
    if (y < 0) {
        sheetY -= y;
        height += y;
        y = 0;
    }
    if (width <= 0 || height <= 0) return false;
    if (sheetX < 0) {
        x -= sheetX;
        width += sheetX;
        sheetX = 0;
    }
    if (sheetX + width > sheet.Width) width = sheet.Width - sheetX;
    if (sheetY < 0) {
        y -= sheetY;
        height += sheetY;
        sheetY = 0;
    }
    if (sheetY + height > sheet.Height) height = sheet.Height - sheetY;
    if (width <= 0 || height <= 0) return false;
    *out = PlainRect{static_cast<int32_t>(x),      static_cast<int32_t>(y),
                     static_cast<int32_t>(width),  static_cast<int32_t>(height),
                     static_cast<int32_t>(sheetX), static_cast<int32_t>(sheetY)};
    return true;
}

// The copy loops of BlitSprite and BlitBlendedSprite. The sheets and the frame
// buffer never overlap. A plain copy is written as a select (a transparent
// pixel puts the screen pixel back unchanged) so that the compiler copies whole
// vectors of pixels at a time.
void CopyPlainRows(const uint8_t* __restrict src, int32_t srcPitch, uint8_t* __restrict dst,
                   int32_t dstPitch, int32_t width, int32_t height) {
    for (int32_t row = 0; row < height; ++row, src += srcPitch, dst += dstPitch) {
        for (int32_t col = 0; col < width; ++col) {
            const uint8_t p = src[col];
            dst[col] = p != 0 ? p : dst[col];
        }
    }
}

#if defined(__SSE2__)
inline __m128i Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// 16 pixels over the screen pixels d at dst: opaque ones written, transparent
// ones leave the screen as it is.
inline void PutOpaque16(uint8_t* dst, __m128i pixels, __m128i d) {
    const __m128i clear = _mm_cmpeq_epi8(pixels, _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, pixels)));
}

inline __m128i Reversed16(const uint8_t* last) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last - 15));
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)),
                            _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}
#endif

// One row of a plain copy. Drawing an opaque pixel twice changes nothing, so
// a row of 16 pixels or more ends with one whole block that overlaps the
// block before it instead of a pixel-by-pixel tail; its screen pixels are read
// before that block is written (a read of part of a write just made waits for
// the write).
void CopyOpaqueRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int32_t width) {
#if defined(__SSE2__)
    if (width >= 16) {
        const __m128i lastScreen = Load16(dst + width - 16);
        int32_t col = 0;
        for (; col + 16 <= width; col += 16)
            PutOpaque16(dst + col, Load16(src + col), Load16(dst + col));
        if (col < width) PutOpaque16(dst + width - 16, Load16(src + width - 16), lastScreen);
        return;
    }
#endif
    CopyPlainRows(src, 0, dst, 0, width, 1);
}

// One row of a mirrored copy: dst[i] takes src[-i]. The compiler does not turn
// a reversed read into vectors by itself: 16 pixels at a time are reversed
// with word and byte swaps, the last block overlapping as in CopyOpaqueRow.
void CopyMirroredRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int32_t width) {
    if (UseVectors && width >= 32) {
        MirroredRowAvx2(src, dst, width);
        return;
    }
#if defined(__SSE2__)
    if (width >= 16) {
        const __m128i lastScreen = Load16(dst + width - 16);
        int32_t col = 0;
        for (; col + 16 <= width; col += 16)
            PutOpaque16(dst + col, Reversed16(src - col), Load16(dst + col));
        if (col < width) PutOpaque16(dst + width - 16, Reversed16(src - (width - 16)), lastScreen);
        return;
    }
#endif
    for (int32_t col = 0; col < width; ++col) {
        const uint8_t p = src[-col];
        dst[col] = p != 0 ? p : dst[col];
    }
}

void CopyBlendedRows(const uint8_t* __restrict src, int32_t srcPitch, uint8_t* __restrict dst,
                     int32_t dstPitch, uint32_t width, int32_t height) {
    const uint8_t* const table = BlendTable;
    for (int32_t row = 0; row < height; ++row, src += srcPitch, dst += dstPitch) {
#pragma GCC unroll 4
        for (uint32_t col = 0; col < width; ++col) {
            const uint32_t p = src[col];
            if (p != 0) dst[col] = table[(uint32_t(dst[col]) << 8) | p];
        }
    }
}

template <bool Blend>
void BlitPlain(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sheetX, int32_t sheetY,
               int32_t sheet) {
    Sheet s;
    PlainRect r;
    if (!GetSheet(sheet, &s) || !ClipPlain(x, y, width, height, sheetX, sheetY, s, &r)) return;
    const int32_t pitch = engine::ScreenWidth;
    const uint8_t* src = s.Pixels + static_cast<int64_t>(r.SheetY) * s.Width + r.SheetX;
    uint8_t* dst = FrameBuffer + r.Y * pitch + r.X;
    if (Blend)
        CopyBlendedRows(src, s.Width, dst, pitch, static_cast<uint32_t>(r.Width), r.Height);
    else
        CopyPlainRows(src, s.Width, dst, pitch, r.Width, r.Height);
}

// The scaled loops: every row restarts at the first source column with the
// same fraction. This one is used when the stepped columns or rows can leave
// the sheet: those pixels are transparent.
template <bool Mirror, bool Tint>
void ScaledRowsChecked(const Sheet& s, int32_t firstCol, int32_t row, int32_t fracY,
                       int32_t startFracX, int32_t stepX, int32_t stepY, int32_t x, int32_t y,
                       int32_t drawW, int32_t drawH) {
    const int32_t pitch = engine::ScreenWidth;
    uint8_t* dst = FrameBuffer + y * pitch + x;
    for (int32_t r = 0; r < drawH; ++r, dst += pitch) {
        if (row >= 0 && row < s.Height) {
            const uint8_t* line = s.Pixels + static_cast<int64_t>(row) * s.Width;
            int32_t col = firstCol;
            int32_t fx = startFracX;
            for (int32_t i = 0; i < drawW; ++i) {
                if (static_cast<uint32_t>(col) < static_cast<uint32_t>(s.Width)) {
                    uint8_t p = line[col];
                    if (p != 0) dst[i] = Tint ? TintTable[0][dst[i]] : p;
                }
                fx += stepX;
                if (Mirror)
                    col -= fx >> 11;
                else
                    col += fx >> 11;
                fx &= 0x7FF;
            }
        }
        fracY += stepY;
        row += fracY >> 11;
        fracY &= 0x7FF;
    }
}

// Where a sheet pixel is opaque, the screen pixel d becomes TintTable[0][d].
// Under 32 pixels the vector lookup would work on half-empty blocks: the
// pixel loop is quicker there.
void TintRow(const uint8_t* __restrict pixels, uint8_t* __restrict dst, int32_t width) {
    const uint8_t* const table = TintTable[0];
    if (UseVectors && width >= 32) {
        TintRowAvx2(table, pixels, dst, width);
        return;
    }
    for (int32_t i = 0; i < width; ++i)
        if (pixels[i] != 0) dst[i] = table[dst[i]];
}

template <bool Tint> void DrawFetchedRow(const uint8_t* pixels, uint8_t* dst, int32_t width) {
    if (Tint)
        TintRow(pixels, dst, width);
    else
        CopyOpaqueRow(pixels, dst, width);
}

// Scratch rows of the scaled sprites (main thread only).
int32_t ScaledColumns[SCREEN_WIDTH_MAX];
uint8_t FetchedRow[SCREEN_WIDTH_MAX];
RowWindows ScaledWindows;

// The same walk when every stepped column and row lies inside the sheet: the
// source columns are the same for every row, so they are stepped once into a
// table (drawW is at most the screen's width after clipping). The vector rows
// fetch and draw a row in blocks of 16 pixels; the portable ones fetch a
// row's sheet pixels into FetchedRow (again only when the sheet row changes)
// and then draw it as a plain or tinted row.
template <bool Mirror, bool Tint>
void ScaledRowsInside(const Sheet& s, int32_t firstCol, int32_t row, int32_t fracY,
                      int32_t startFracX, int32_t stepX, int32_t stepY, int32_t x, int32_t y,
                      int32_t drawW, int32_t drawH) {
    if (drawW > SCREEN_WIDTH_MAX) drawW = SCREEN_WIDTH_MAX;
    // At full width the columns follow one another: rows are read in place.
    const bool fullWidth = stepX == 2048;
    const bool fetchRows = !fullWidth || (Mirror && Tint);
    int32_t* const columns = ScaledColumns;
    int32_t col = firstCol;
    int32_t fx = startFracX;
    for (int32_t i = 0; fetchRows && i < drawW; ++i) {
        columns[i] = col;
        fx += stepX;
        if (Mirror)
            col -= fx >> 11;
        else
            col += fx >> 11;
        fx &= 0x7FF;
    }
    // Tinted rows under 32 pixels as in TintRow.
    const bool windows = UseVectors && fetchRows && (!Tint || drawW >= 32) &&
                         BuildRowWindows(columns, drawW, s.Width, &ScaledWindows);
    const int32_t pitch = engine::ScreenWidth;
    uint8_t* dst = FrameBuffer + y * pitch + x;
    int32_t fetched = -1; // the sheet row in FetchedRow
    for (int32_t r = 0; r < drawH; ++r, dst += pitch) {
        const uint8_t* line = s.Pixels + static_cast<int64_t>(row) * s.Width;
        if (windows && Tint) {
            ScaledTintRowAvx2(line, ScaledWindows, TintTable[0], dst);
        } else if (windows) {
            ScaledRowAvx2(line, ScaledWindows, dst);
        } else if (fullWidth && !Mirror) {
            DrawFetchedRow<Tint>(line + firstCol, dst, drawW);
        } else if (fullWidth && !Tint) {
            CopyMirroredRow(line + firstCol, dst, drawW);
        } else if (Tint) {
            const uint8_t* const table = TintTable[0];
            for (int32_t i = 0; i < drawW; ++i)
                if (line[columns[i]] != 0) dst[i] = table[dst[i]];
        } else {
            if (row != fetched)
                for (int32_t i = 0; i < drawW; ++i) FetchedRow[i] = line[columns[i]];
            fetched = row;
            CopyOpaqueRow(FetchedRow, dst, drawW);
        }
        fracY += stepY;
        row += fracY >> 11;
        fracY &= 0x7FF;
    }
}

template <bool Tint>
void BlitScaled(int32_t direction, int32_t x0, int32_t y0, int32_t px, int32_t py, int32_t scaleX,
                int32_t scaleY, int32_t width, int32_t height, int32_t sheetX0, int32_t sheetY0,
                int32_t sheet) {
    Sheet s;
    if (!GetSheet(sheet, &s)) return;
    const int64_t sx = static_cast<int64_t>(scaleX) * 4;
    const int64_t sy = static_cast<int64_t>(scaleY) * 4;
    if (sx <= 0 || sy <= 0) return;
    int64_t drawW = (sx * width) >> 11;
    int64_t drawH = (sy * height) >> 11;
    int64_t x = x0 - ((sx * px) >> 11);
    int64_t y = y0 - ((sy * py) >> 11);
    // The steps are the one floating-point part: single precision, truncated.
    const int64_t stepX = static_cast<int64_t>(2048.0f / static_cast<float>(sx) * 2048.0f);
    const int64_t stepY = static_cast<int64_t>(2048.0f / static_cast<float>(sy) * 2048.0f);
    const int64_t screenW = engine::ScreenWidth;
    int64_t startFracX = 0, skip = 0, fracY = 0;
    int64_t sheetY = sheetY0;
    if (x + drawW > screenW) drawW = screenW - x;
    if (x < 0) {
        int64_t k = -x * stepX;
        startFracX = k & 0x7FF;
        skip = k >> 11;
        drawW += x;
        x = 0;
    }
    if (y + drawH > engine::SCREEN_HEIGHT) drawH = engine::SCREEN_HEIGHT - y;
    if (y < 0) {
        int64_t k = -y * stepY;
        fracY = k & 0x7FF;
        sheetY += k >> 11;
        drawH += y;
        y = 0;
    }
    if (drawW <= 0 || drawH <= 0) return;
    const bool mirror = direction == FLIP_X;
    const int64_t firstCol = mirror ? int64_t(sheetX0) + width - 1 - skip : int64_t(sheetX0) + skip;
    // Source columns and rows reached by the last pixel.
    const int64_t colSpan = (startFracX + (drawW - 1) * stepX) >> 11;
    const int64_t lastCol = mirror ? firstCol - colSpan : firstCol + colSpan;
    const int64_t lastRow = sheetY + ((fracY + (drawH - 1) * stepY) >> 11);
    const int64_t loCol = mirror ? lastCol : firstCol, hiCol = mirror ? firstCol : lastCol;
    if (hiCol < 0 || loCol >= s.Width || lastRow < 0 || sheetY >= s.Height) return;
    const bool inside = loCol >= 0 && hiCol < s.Width && sheetY >= 0 && lastRow < s.Height;

    const int32_t a[] = {static_cast<int32_t>(firstCol), static_cast<int32_t>(sheetY),
                         static_cast<int32_t>(fracY),    static_cast<int32_t>(startFracX),
                         static_cast<int32_t>(stepX),    static_cast<int32_t>(stepY),
                         static_cast<int32_t>(x),        static_cast<int32_t>(y),
                         static_cast<int32_t>(drawW),    static_cast<int32_t>(drawH)};
#define KORAL_SCALED(ROWS, ...)                                                                    \
    ROWS<__VA_ARGS__>(s, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9])
    if (mirror) {
        if (inside)
            KORAL_SCALED(ScaledRowsInside, true, Tint);
        else
            KORAL_SCALED(ScaledRowsChecked, true, Tint);
    } else {
        if (inside)
            KORAL_SCALED(ScaledRowsInside, false, Tint);
        else
            KORAL_SCALED(ScaledRowsChecked, false, Tint);
    }
#undef KORAL_SCALED
}

int64_t FloorDiv(int64_t a, int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// floor(n / D) for D > 0, kept up to date without dividing while n moves by the
// same step again and again: n = Q * D + R with 0 <= R < D.
struct SteppedQuotient {
    int64_t Q = 0, R = 0, D = 1, StepQ = 0, StepR = 0;
    void Start(int64_t n, int64_t d, int64_t step) {
        D = d;
        Q = FloorDiv(n, d);
        R = n - Q * d;
        StepQ = FloorDiv(step, d);
        StepR = step - StepQ * d;
    }
    void Next() {
        Q += StepQ;
        R += StepR;
        if (R >= D) {
            R -= D;
            ++Q;
        }
    }
};

// The pixels X of one row of the turned sprite whose source coordinate
// a + X * d lies in [lo, hi), where a moves by a fixed step from row to row and
// d stays the same: the bounds are ceil((lo - a) / d) and floor((hi - 1 - a) / d)
// (mirrored for a negative d), stepped per row instead of divided.
struct RowRun {
    int64_t A = 0, Step = 0, Lo = 0, Hi = 0, D = 0;
    SteppedQuotient Above, Below; // floor((a - lo) / |d|) and floor((hi - 1 - a) / |d|)
    void Start(int64_t a, int64_t d, int64_t step, int64_t lo, int64_t hi) {
        A = a;
        Step = step;
        Lo = lo;
        Hi = hi;
        D = d;
        if (d == 0) return;
        const int64_t m = d > 0 ? d : -d;
        Above.Start(a - lo, m, step);
        Below.Start(hi - 1 - a, m, -step);
    }
    // Narrows [*first, *last] to this row's run. False when empty.
    bool Narrow(int64_t* first, int64_t* last) const {
        if (D == 0) return A >= Lo && A < Hi && *first <= *last;
        const int64_t from = D > 0 ? -Above.Q : -Below.Q;
        const int64_t to = D > 0 ? Below.Q : Above.Q;
        if (from > *first) *first = from;
        if (to < *last) *last = to;
        return *first <= *last;
    }
    void Next() {
        A += Step;
        if (D == 0) return;
        Above.Next();
        Below.Next();
    }
};

// A turned sprite at a quarter turn that walks along sheet rows: every screen
// row whose v lies in [vLo, vHi) is a straight (du > 0) or mirrored copy of n
// sheet pixels from column u >> 9.
void QuarterTurnRows(const Sheet& sh, int64_t u, int64_t du, int64_t v, int64_t rowDv, int64_t vLo,
                     int64_t vHi, uint8_t* dst, int32_t n, int32_t rows) {
    const int32_t pitch = engine::ScreenWidth;
    for (int32_t Y = 0; Y < rows; ++Y, dst += pitch, v += rowDv) {
        if (v < vLo || v >= vHi) continue;
        const uint8_t* src = sh.Pixels + (v >> 9) * sh.Width + (u >> 9);
        if (du > 0)
            CopyOpaqueRow(src, dst, n);
        else
            CopyMirroredRow(src, dst, n);
    }
}

} // namespace

bool UseSpriteVectors(bool on) {
    UseVectors = on && SpriteVectorsAvailable();
    return UseVectors;
}

void BlitSprite(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sheetX, int32_t sheetY,
                int32_t sheet) {
    BlitPlain<false>(x, y, width, height, sheetX, sheetY, sheet);
}

void BlitBlendedSprite(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sheetX,
                       int32_t sheetY, int32_t sheet) {
    BlitPlain<true>(x, y, width, height, sheetX, sheetY, sheet);
}

void BlitScaledSprite(int32_t direction, int32_t x, int32_t y, int32_t px, int32_t py,
                      int32_t scaleX, int32_t scaleY, int32_t width, int32_t height, int32_t sheetX,
                      int32_t sheetY, int32_t sheet) {
    BlitScaled<false>(direction, x, y, px, py, scaleX, scaleY, width, height, sheetX, sheetY,
                      sheet);
}

void BlitScaledTintSprite(int32_t direction, int32_t x, int32_t y, int32_t px, int32_t py,
                          int32_t scaleX, int32_t scaleY, int32_t width, int32_t height,
                          int32_t sheetX, int32_t sheetY, int32_t sheet) {
    BlitScaled<true>(direction, x, y, px, py, scaleX, scaleY, width, height, sheetX, sheetY, sheet);
}

void BlitRotatedSprite(int32_t direction, int32_t x, int32_t y, int32_t px, int32_t py,
                       int32_t sheetX, int32_t sheetY, int32_t width, int32_t height,
                       int32_t rotation, int32_t sheet) {
    Sheet sh;
    if (!GetSheet(sheet, &sh)) return;
    const int32_t a = (512 - (rotation & 511)) & 511;
    const int64_t s = engine::SinTable512[a];
    const int64_t c = engine::CosTable512[a];
    const bool mirror = direction == FLIP_X;

    // Bounding box of the rectangle widened by 2 pixels, turned about the pivot.
    int64_t left = -int64_t(px) - 2, right = int64_t(width) - px + 2;
    const int64_t top = -int64_t(py) - 2, bottom = int64_t(height) - py + 2;
    if (mirror) {
        left = -left;
        right = -right;
    }
    const int64_t screenW = engine::ScreenWidth, screenH = engine::SCREEN_HEIGHT;
    int64_t minX = screenW, maxX = 0, minY = screenH, maxY = 0;
    const int64_t hs[2] = {left, right}, vs[2] = {top, bottom};
    for (int64_t h : hs) {
        for (int64_t v : vs) {
            int64_t cx = x + ((h * c + v * s) >> 9);
            int64_t cy = y + ((v * c - h * s) >> 9);
            if (cx < minX) minX = cx;
            if (cx > maxX) maxX = cx;
            if (cy < minY) minY = cy;
            if (cy > maxY) maxY = cy;
        }
    }
    if (minX < 0) minX = 0;
    if (maxX > screenW) maxX = screenW;
    if (minY < 0) minY = 0;
    if (maxY > screenH) maxY = screenH;
    const int64_t boxW = maxX - minX, boxH = maxY - minY;
    if (boxW <= 0 || boxH <= 0) return;

    // The source rectangle, limited to the sheet, in 1/512 pixel.
    int64_t uLo = int64_t(sheetX) * 512, uHi = (int64_t(sheetX) + width) * 512;
    int64_t vLo = int64_t(sheetY) * 512, vHi = (int64_t(sheetY) + height) * 512;
    if (uLo < 0) uLo = 0;
    if (vLo < 0) vLo = 0;
    if (uHi > int64_t(sh.Width) * 512) uHi = int64_t(sh.Width) * 512;
    if (vHi > int64_t(sh.Height) * 512) vHi = int64_t(sh.Height) * 512;
    if (uLo >= uHi || vLo >= vHi) return;

    const int64_t du = mirror ? -c : c; // along a row
    const int64_t dv = s;
    const int64_t rowDu = mirror ? s : -s; // from row to row
    const int64_t rowDv = c;
    const int64_t dx = minX - x, dy = minY - y;
    int64_t u0 = mirror ? (int64_t(px) + sheetX) * 512 - 256 - (dx * c - dy * s)
                        : (int64_t(px) + sheetX) * 512 + dx * c - dy * s;
    int64_t v0 = (int64_t(py) + sheetY) * 512 + dx * s + dy * c;
    if (c < 0 || s < 0) v0 += c + s;

    // Per row, the pixels whose source position lies inside the rectangle form
    // one run (u and v are linear along the row): only that run is visited.
    // At the quarter turns that walk along sheet rows, a run is a straight or
    // mirrored copy of consecutive sheet pixels.
    const bool alongRow = dv == 0 && (du == 512 || du == -512);
    // The vector rows step u and v in 32 bits.
    const bool vectors = UseVectors && uHi <= INT32_MAX && vHi <= INT32_MAX;
    const int32_t pitch = engine::ScreenWidth;
    uint8_t* dstRow = FrameBuffer + minY * pitch + minX;
    RowRun runU, runV;
    runU.Start(u0, du, rowDu, uLo, uHi);
    if (alongRow) {
        // The rows step v only, so every row's run is the same.
        int64_t first = 0, last = boxW - 1;
        if (!runU.Narrow(&first, &last)) return;
        QuarterTurnRows(sh, u0 + first * du, du, v0, rowDv, vLo, vHi, dstRow + first,
                        static_cast<int32_t>(last - first + 1), static_cast<int32_t>(boxH));
        return;
    }
    runV.Start(v0, dv, rowDv, vLo, vHi);
    for (int64_t Y = 0; Y < boxH;
         ++Y, dstRow += pitch, u0 += rowDu, v0 += rowDv, runU.Next(), runV.Next()) {
        int64_t first = 0, last = boxW - 1;
        if (!runU.Narrow(&first, &last) || !runV.Narrow(&first, &last)) continue;
        int64_t u = u0 + first * du, v = v0 + first * dv;
        if (vectors) {
            TurnedRunAvx2(sh.Offset, sh.Width, static_cast<int32_t>(u), static_cast<int32_t>(v),
                          static_cast<int32_t>(du), static_cast<int32_t>(dv), dstRow + first,
                          static_cast<int32_t>(last - first + 1));
            continue;
        }
        for (int64_t X = first; X <= last; ++X, u += du, v += dv) {
            uint8_t p = sh.Pixels[(v >> 9) * sh.Width + (u >> 9)];
            if (p != 0) dstRow[X] = p;
        }
    }
}

} // namespace koral::graphics
