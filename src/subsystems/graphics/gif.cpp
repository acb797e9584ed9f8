#include "subsystems/graphics/gif.h"

#include "ground/log.h"

#include <cstdint>
#include <cstring>

namespace koral::graphics {

namespace {

constexpr uint16_t NO_CODE = 4098;    // prefix of an entry not yet defined, and "no previous code"
constexpr int MAX_MIN_CODE_SIZE = 11; // a clear code of 2^12 would leave the code table
constexpr int STACK_SIZE = GIF_CODE_COUNT + 1;

// Decoder state: fixed tables shared by every decode.
uint16_t Prefix[GIF_CODE_COUNT];
uint8_t Suffix[GIF_CODE_COUNT];
uint8_t FirstByte[GIF_CODE_COUNT]; // first byte of each entry's string
uint16_t Length[GIF_CODE_COUNT];   // length of each entry's string
uint8_t Stack[STACK_SIZE];         // bytes of a string that did not fit its line
int32_t StackTop;
uint8_t Block[256]; // the current data sub-block

struct Decoder {
    ImageSource* Src;
    uint32_t Bits; // bit buffer, least significant bits first
    int32_t BitCount;
    int32_t BlockPos, BlockLen;
    bool Ended; // the data ran out (terminator or end of source)
    int32_t ClearCode, EndCode;
    int32_t Next;     // N: next code value, incremented at every code read
    int32_t Width;    // w: current code width
    int32_t Limit;    // L: width limit
    int32_t Previous; // P
    int32_t MinSize;  // m
};

Decoder D;

// The next byte of image data, or -1 once the data has run out.
inline int32_t NextDataByte() {
    if (D.BlockPos >= D.BlockLen) {
        if (D.Ended) return -1;
        int32_t len = SourceAtEnd(D.Src) ? 0 : ReadSourceByte(D.Src);
        if (len == 0) {
            D.Ended = true;
            D.BlockPos = D.BlockLen = 0;
            return -1;
        }
        ReadSource(D.Src, Block, len);
        D.BlockLen = len;
        D.BlockPos = 0;
    }
    return Block[D.BlockPos++];
}

// The next code, or -1 when the data ran out before it was complete.
inline int32_t ReadCode() {
    while (D.BitCount < D.Width) {
        int32_t b = NextDataByte();
        if (b < 0) return -1;
        D.Bits |= static_cast<uint32_t>(b) << D.BitCount;
        D.BitCount += 8;
    }
    int32_t code = static_cast<int32_t>(D.Bits & ((1u << D.Width) - 1));
    D.Bits >>= D.Width;
    D.BitCount -= D.Width;
    ++D.Next;
    if (D.Next > D.Limit && D.Width < 12) {
        D.Limit <<= 1;
        ++D.Width;
    }
    // Past a full table N only feeds the "no more entries" test: keep it small.
    if (D.Next > GIF_CODE_COUNT + 2) D.Next = GIF_CODE_COUNT + 2;
    return code;
}

void ClearTable() {
    for (int i = 0; i < GIF_CODE_COUNT; ++i) Prefix[i] = NO_CODE;
    D.Width = D.MinSize + 1;
    D.Next = D.EndCode + 1;
    D.Limit = 1 << D.Width;
    D.Previous = NO_CODE;
}

// Writes the string of code s, followed by `extra` when extraLen is 1, into
// line[pos..]: directly when it fits, else through the stack (the rest waits
// there for the next line). Returns the new position.
inline int32_t EmitString(uint8_t* line, int32_t pos, int32_t width, int32_t s, int32_t extraLen,
                          uint8_t extra) {
    int32_t len = Length[s] + extraLen;
    if (len <= width - pos) {
        uint8_t* p = line + pos + len - 1;
        if (extraLen) *p-- = extra;
        int32_t cur = s;
        while (cur > D.ClearCode) {
            *p-- = Suffix[cur];
            cur = Prefix[cur];
        }
        *p = static_cast<uint8_t>(cur);
        return pos + len;
    }
    if (extraLen) Stack[StackTop++] = extra;
    int32_t cur = s;
    while (cur > D.ClearCode) {
        Stack[StackTop++] = Suffix[cur];
        cur = Prefix[cur];
    }
    Stack[StackTop++] = static_cast<uint8_t>(cur);
    while (pos < width) line[pos++] = Stack[--StackTop];
    return pos;
}

// `width` pixels made of whole lines of `lineWidth` pixels, one after another
// (one line, or every line of an image that is not interlaced). All decoder
// state carries over between lines and between calls.
void DecodeLines(uint8_t* line, int32_t width, int32_t lineWidth) {
    int32_t pos = 0;
    // An end code or a bad code ends the line it falls in; the rest of that line
    // stays unwritten and decoding goes on at the next one.
    auto nextLine = [&]() { pos = (pos / lineWidth + 1) * lineWidth; };
    while (StackTop > 0 && pos < width) line[pos++] = Stack[--StackTop];
    while (pos < width) {
        int32_t c = ReadCode();
        if (c < 0) return; // truncated data: the image ends here
        if (c == D.EndCode) {
            nextLine(); // a last pixel of the line stays unwritten
            continue;
        }
        if (c == D.ClearCode) {
            ClearTable();
            continue;
        }
        int32_t firstOfC;
        if (c < D.ClearCode) {
            line[pos++] = static_cast<uint8_t>(c);
            firstOfC = static_cast<uint8_t>(c);
        } else {
            if (c >= GIF_CODE_COUNT) {
                nextLine();
                continue;
            }
            if (Prefix[c] == NO_CODE) {
                // The code being defined by this very step (KwKwK): P's string
                // followed by its own first byte.
                if (c != D.Next - 2 || D.Previous == NO_CODE) {
                    nextLine();
                    continue;
                }
                int32_t p = D.Previous;
                uint8_t first = FirstByte[p];
                Prefix[c] = static_cast<uint16_t>(p);
                Suffix[c] = first;
                FirstByte[c] = first;
                Length[c] = static_cast<uint16_t>(Length[p] + 1);
                pos = EmitString(line, pos, width, p, 1, first);
                firstOfC = first;
            } else {
                pos = EmitString(line, pos, width, c, 0, 0);
                firstOfC = FirstByte[c];
            }
        }
        if (D.Previous != NO_CODE) {
            int32_t slot = D.Next - 2;
            // A full table takes no more entries until the next clear code.
            if (slot >= 0 && slot < GIF_CODE_COUNT) {
                int32_t p = D.Previous;
                Prefix[slot] = static_cast<uint16_t>(p);
                Suffix[slot] = static_cast<uint8_t>(firstOfC);
                FirstByte[slot] = FirstByte[p];
                Length[slot] = static_cast<uint16_t>(Length[p] + 1);
            }
        }
        D.Previous = c;
    }
}

// Nothing more can come out: the data ran out and no bits or stacked bytes remain.
bool Exhausted() {
    return D.Ended && D.BitCount < D.Width && StackTop == 0;
}

uint8_t SkipScratch[256];

void SkipBytes(ImageSource* src, int32_t count) {
    while (count > 0) {
        int32_t n = count < 256 ? count : 256;
        ReadSource(src, SkipScratch, n);
        count -= n;
    }
}

} // namespace

bool SkipToGifImage(ImageSource* src) {
    while (!SourceAtEnd(src)) {
        uint8_t b = ReadSourceByte(src);
        if (b == 0x2C) return true;
        if (b != 0x21) continue; // stray byte: skipped on its own
        ReadSourceByte(src);     // extension label
        for (;;) {
            if (SourceAtEnd(src)) return false;
            int32_t len = ReadSourceByte(src);
            if (len == 0) break;
            SkipBytes(src, len);
        }
    }
    return false;
}

bool ReadGifHeader(ImageSource* src, GifHeader* header) {
    uint8_t head[13];
    ReadSource(src, head, 13);
    header->Width = head[6] | (head[7] << 8);
    header->Height = head[8] | (head[9] << 8);
    header->Interlaced = false;
    header->GlobalColourCount = 0;
    if (head[10] & 0x80) {
        header->GlobalColourCount = 2 << (head[10] & 7);
        ReadSource(src, header->GlobalColours, header->GlobalColourCount * 3);
    }
    if (!SkipToGifImage(src)) {
        engine::WriteLog("GIF: no image in the file");
        return false;
    }
    uint8_t desc[9];
    ReadSource(src, desc, 9); // left, top, width, height (ignored), flags
    header->Interlaced = (desc[8] & 0x40) != 0;
    if (desc[8] & 0x80) SkipBytes(src, 3 * (2 << (desc[8] & 7)));
    return true;
}

bool DecodeGifImage(ImageSource* src, int32_t width, int32_t height, bool interlaced, uint8_t* dest,
                    int64_t destSize, int64_t offset) {
    if (width <= 0 || height <= 0 || offset < 0 ||
        offset + static_cast<int64_t>(width) * height > destSize) {
        engine::WriteLog("GIF: image of %d x %d does not fit its destination", width, height);
        return false;
    }
    int32_t minSize = ReadSourceByte(src);
    if (minSize > MAX_MIN_CODE_SIZE) {
        engine::WriteLog("GIF: LZW code size %d is out of range", minSize);
        return false;
    }
    D = Decoder{};
    D.Src = src;
    D.MinSize = minSize;
    D.ClearCode = 1 << minSize;
    D.EndCode = D.ClearCode + 1;
    D.Next = D.ClearCode + 2;
    D.Width = minSize + 1;
    D.Limit = 1 << (minSize + 1);
    D.Previous = NO_CODE;
    StackTop = 0;
    for (int i = 0; i < GIF_CODE_COUNT; ++i) Prefix[i] = NO_CODE;
    for (int i = 0; i < D.ClearCode && i < GIF_CODE_COUNT; ++i) {
        FirstByte[i] = static_cast<uint8_t>(i);
        Suffix[i] = static_cast<uint8_t>(i);
        Length[i] = 1;
    }

    uint8_t* base = dest + offset;
    if (!interlaced && static_cast<int64_t>(width) * height <= INT32_MAX) {
        // The lines follow one another: one run for the whole image.
        DecodeLines(base, width * height, width);
    } else if (!interlaced) {
        for (int32_t y = 0; y < height && !Exhausted(); ++y)
            DecodeLines(base + static_cast<int64_t>(y) * width, width, width);
    } else {
        static const int32_t firstRow[4] = {0, 4, 2, 1};
        static const int32_t rowStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int32_t y = firstRow[pass]; y < height && !Exhausted(); y += rowStep[pass])
                DecodeLines(base + static_cast<int64_t>(y) * width, width, width);
    }
    return true;
}

bool DecodeGifImage(int32_t width, int32_t height, bool interlaced, uint8_t* dest, int64_t destSize,
                    int64_t offset) {
    ImageSource src = FileImageSource(0);
    return DecodeGifImage(&src, width, height, interlaced, dest, destSize, offset);
}

} // namespace koral::graphics
