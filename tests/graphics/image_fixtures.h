#pragma once
// Small image files built in memory for the graphics tests: a GIF writer with
// its own LZW encoder (clear codes or a full table left full), BMP and GFX.

#include <cstdint>
#include <string>
#include <vector>

namespace koral::test {

using Bytes = std::vector<uint8_t>;

// Writes codes of varying widths, least significant bits first.
struct BitWriter {
    Bytes Out;
    uint32_t Bits = 0;
    int Count = 0;
    void Put(int code, int width) {
        Bits |= static_cast<uint32_t>(code) << Count;
        Count += width;
        while (Count >= 8) {
            Out.push_back(static_cast<uint8_t>(Bits & 0xFF));
            Bits >>= 8;
            Count -= 8;
        }
    }
    Bytes Finish() {
        if (Count > 0) Out.push_back(static_cast<uint8_t>(Bits & 0xFF));
        Bits = 0;
        Count = 0;
        return Out;
    }
};

// Plain GIF LZW. With clearWhenFull false the table stays full (no clear code)
// and the rest of the picture is coded with the entries it holds.
inline Bytes LzwEncode(const Bytes& pixels, int minSize, bool clearWhenFull = true) {
    const int clear = 1 << minSize, end = clear + 1;
    std::vector<int> dict(4096 * 256, -1);
    int next = clear + 2, width = minSize + 1;
    BitWriter w;
    auto emit = [&](int code) {
        w.Put(code, width);
        if (next >= (1 << width) && width < 12) ++width;
    };
    auto reset = [&]() {
        std::fill(dict.begin(), dict.end(), -1);
        next = clear + 2;
        width = minSize + 1;
    };
    emit(clear);
    if (pixels.empty()) {
        emit(end);
        return w.Finish();
    }
    int cur = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        int b = pixels[i];
        int& slot = dict[cur * 256 + b];
        if (slot >= 0) {
            cur = slot;
            continue;
        }
        emit(cur);
        if (next < 4096) {
            slot = next++;
        } else if (clearWhenFull) {
            emit(clear);
            reset();
        }
        cur = b;
    }
    emit(cur);
    emit(end);
    return w.Finish();
}

// Splits LZW data into sub-blocks of at most blockSize bytes plus the terminator.
inline Bytes SubBlocks(const Bytes& data, size_t blockSize = 255) {
    Bytes out;
    for (size_t i = 0; i < data.size(); i += blockSize) {
        size_t n = std::min(blockSize, data.size() - i);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + i, data.begin() + i + n);
    }
    out.push_back(0);
    return out;
}

inline void Put16(Bytes& b, int v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Pixels in the order an interlaced GIF stores its rows.
inline Bytes InterlaceRows(const Bytes& pixels, int width, int height) {
    Bytes out;
    const int first[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
        for (int y = first[p]; y < height; y += step[p])
            out.insert(out.end(), pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
    return out;
}

struct GifOptions {
    int MinSize = 8;
    bool Interlaced = false;
    bool ClearWhenFull = true;
    int GlobalBits = 7; // table of 2^(bits+1) entries
    bool GlobalTable = true;
    bool LocalTable = false;
    int LocalBits = 7;
    bool Extension = false;              // a graphic control extension holding the byte 0x2C
    int DescWidth = -1, DescHeight = -1; // image descriptor size (default: the header's)
    size_t BlockSize = 255;
};

// The image descriptor and LZW data only (what follows the 0x2C).
inline Bytes GifImageData(const Bytes& pixels, int width, int height, const GifOptions& o) {
    Bytes b;
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, o.DescWidth < 0 ? width : o.DescWidth);
    Put16(b, o.DescHeight < 0 ? height : o.DescHeight);
    b.push_back(
        static_cast<uint8_t>((o.Interlaced ? 0x40 : 0) | (o.LocalTable ? 0x80 | o.LocalBits : 0)));
    if (o.LocalTable) b.insert(b.end(), 3u << (o.LocalBits + 1), 0x2C);
    b.push_back(static_cast<uint8_t>(o.MinSize));
    Bytes order = o.Interlaced ? InterlaceRows(pixels, width, height) : pixels;
    Bytes lzw = SubBlocks(LzwEncode(order, o.MinSize, o.ClearWhenFull), o.BlockSize);
    b.insert(b.end(), lzw.begin(), lzw.end());
    return b;
}

inline Bytes MakeGif(const Bytes& pixels, int width, int height, const GifOptions& o = {}) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, width);
    Put16(b, height);
    b.push_back(static_cast<uint8_t>((o.GlobalTable ? 0x80 : 0) | o.GlobalBits));
    b.push_back(0);
    b.push_back(0);
    if (o.GlobalTable)
        for (int i = 0; i < (2 << o.GlobalBits); ++i) {
            b.push_back(static_cast<uint8_t>(i));
            b.push_back(static_cast<uint8_t>(i * 2));
            b.push_back(static_cast<uint8_t>(i * 3));
        }
    if (o.Extension) {
        // Graphic control extension: transparent colour 0x2C.
        Bytes gce = {0x21, 0xF9, 4, 0x01, 0, 0, 0x2C, 0};
        b.insert(b.end(), gce.begin(), gce.end());
    }
    b.push_back(0x2C);
    Bytes img = GifImageData(pixels, width, height, o);
    b.insert(b.end(), img.begin(), img.end());
    b.push_back(0x3B);
    return b;
}

// A picture with runs and noise, all values below 2^bits.
inline Bytes TestPicture(int width, int height, int bits, uint32_t seed = 1) {
    Bytes p(static_cast<size_t>(width) * height);
    uint32_t s = seed;
    for (size_t i = 0; i < p.size(); ++i) {
        s = s * 1103515245u + 12345u;
        int v = ((i / 7) % 3 == 0) ? static_cast<int>((s >> 16) & 0xFF) : static_cast<int>(i % 11);
        p[i] = static_cast<uint8_t>(v & ((1 << bits) - 1));
    }
    return p;
}

// A bottom-up BMP whose pixels are the file's last width x height bytes. The
// header says 8 bits per pixel, uncompressed, unless told otherwise.
inline Bytes MakeBmp(const Bytes& pixels, int width, int height, int bits = 8, int compression = 0,
                     int headerSize = 40) {
    Bytes b(54 + 1024, 0); // header fields and a colour table the loader ignores
    auto put = [&b](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size() + pixels.size()), 4);
    put(10, 54 + 1024, 4);
    put(14, static_cast<uint32_t>(headerSize), 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, static_cast<uint32_t>(bits), 2);
    put(30, static_cast<uint32_t>(compression), 4);
    b.reserve(b.size() + pixels.size());
    for (int y = height - 1; y >= 0; --y)
        b.insert(b.end(), pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
    return b;
}

inline Bytes MakeGfx(int width, int height, const Bytes& stream) {
    Bytes b = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
               static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height)};
    b.insert(b.end(), 768, 0x11);
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

} // namespace koral::test
