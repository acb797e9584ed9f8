// The GIF reader: LZW decoding against known pictures, the header walk, and
// the stopped-line rule for corrupt data.
#include "image_fixtures.h"
#include "subsystems/graphics/gif.h"

#include <gtest/gtest.h>

namespace koral::graphics {
namespace {

using test::Bytes;

// Decodes a whole GIF file from memory into a buffer pre-filled with `fill`.
Bytes DecodeFile(const Bytes& file, int* width = nullptr, int* height = nullptr,
                 uint8_t fill = 0xEE) {
    ImageSource src = MemoryImageSource(file.data(), static_cast<int32_t>(file.size()));
    static GifHeader header;
    EXPECT_TRUE(ReadGifHeader(&src, &header));
    Bytes out(static_cast<size_t>(header.Width) * header.Height, fill);
    EXPECT_TRUE(DecodeGifImage(&src, header.Width, header.Height, header.Interlaced, out.data(),
                               static_cast<int64_t>(out.size()), 0));
    if (width) *width = header.Width;
    if (height) *height = header.Height;
    return out;
}

struct RoundTrip {
    const char* Name;
    int Width, Height, Bits;
    test::GifOptions Options;
};

TEST(GifDecode, KnownPicturesDecodeExactly) {
    auto opts = [](int minSize, bool interlaced, bool clearWhenFull, size_t block) {
        test::GifOptions o;
        o.MinSize = minSize;
        o.Interlaced = interlaced;
        o.ClearWhenFull = clearWhenFull;
        o.BlockSize = block;
        return o;
    };
    const RoundTrip cases[] = {
        {"one pixel", 1, 1, 8, opts(8, false, true, 255)},
        {"small odd size", 7, 5, 8, opts(8, false, true, 255)},
        {"two colours", 33, 9, 1, opts(2, false, true, 255)},
        {"four bits, tiny blocks", 40, 30, 4, opts(4, false, true, 1)},
        {"interlaced", 64, 37, 8, opts(8, true, true, 255)},
        {"interlaced, fewer rows than a pass", 10, 3, 8, opts(8, true, true, 255)},
        {"clear codes when the table fills", 256, 256, 8, opts(8, false, true, 255)},
        {"table left full, no clear", 256, 256, 8, opts(8, false, false, 255)},
        {"table left full, interlaced", 200, 150, 8, opts(8, true, false, 77)},
        {"tile strip", 16, 1024, 8, opts(8, false, true, 255)},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes pixels = test::TestPicture(c.Width, c.Height, c.Bits);
        int w = 0, h = 0;
        Bytes out = DecodeFile(test::MakeGif(pixels, c.Width, c.Height, c.Options), &w, &h);
        EXPECT_EQ(w, c.Width);
        EXPECT_EQ(h, c.Height);
        EXPECT_EQ(out, pixels);
    }
}

TEST(GifDecode, HeaderWalkFollowsTheFileStructure) {
    Bytes pixels = test::TestPicture(12, 10, 8, 7);
    struct Case {
        const char* Name;
        test::GifOptions Options;
        int Colours;
    };
    test::GifOptions small, none, ext, local, desc;
    small.GlobalBits = 1; // a 4-colour global table
    none.GlobalTable = false;
    ext.Extension = true; // an extension holding the byte 0x2C
    local.LocalTable = true;
    local.LocalBits = 2; // an 8-entry local table (not 128)
    desc.DescWidth = 3;  // the descriptor's size is not the one decoded
    desc.DescHeight = 2;
    const Case cases[] = {{"small global table", small, 4},
                          {"no global table", none, 0},
                          {"extension with 0x2C", ext, 256},
                          {"small local table", local, 256},
                          {"descriptor smaller than the header", desc, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes file = test::MakeGif(pixels, 12, 10, c.Options);
        ImageSource src = MemoryImageSource(file.data(), static_cast<int32_t>(file.size()));
        static GifHeader header;
        ASSERT_TRUE(ReadGifHeader(&src, &header));
        EXPECT_EQ(header.GlobalColourCount, c.Colours);
        if (c.Colours > 1) {
            EXPECT_EQ(header.GlobalColours[3 * 1 + 2], 3); // entry 1 blue
        }
        EXPECT_EQ(DecodeFile(file), pixels);
    }
}

TEST(GifDecode, InterlacedTwinDrawsTheSamePixels) {
    Bytes pixels = test::TestPicture(31, 29, 8, 3);
    test::GifOptions inter;
    inter.Interlaced = true;
    EXPECT_EQ(DecodeFile(test::MakeGif(pixels, 31, 29, inter)),
              DecodeFile(test::MakeGif(pixels, 31, 29)));
}

// Raw codes of a 4 x 2 image, minimum code size 2 (clear 4, end 5).
Bytes RawImage(std::initializer_list<std::pair<int, int>> codes) {
    test::BitWriter w;
    for (auto [code, width] : codes) w.Put(code, width);
    Bytes b = test::SubBlocks(w.Finish());
    b.insert(b.begin(), 2); // minimum code size
    return b;
}

Bytes DecodeRaw(const Bytes& image, int width, int height) {
    Bytes out(static_cast<size_t>(width) * height, 0xEE);
    ImageSource src = MemoryImageSource(image.data(), static_cast<int32_t>(image.size()));
    EXPECT_TRUE(DecodeGifImage(&src, width, height, false, out.data(),
                               static_cast<int64_t>(out.size()), 0));
    return out;
}

TEST(GifDecode, CorruptCodesStopOnlyTheirLine) {
    // Line 0: literal 1, then code 7, which is not defined (the next entry is
    // 6): the line stops. Line 1 reads on from there: four literals 2.
    Bytes out =
        DecodeRaw(RawImage({{4, 3}, {1, 3}, {7, 3}, {2, 3}, {2, 4}, {2, 4}, {2, 4}, {5, 4}}), 4, 2);
    EXPECT_EQ(out, (Bytes{1, 0xEE, 0xEE, 0xEE, 2, 2, 2, 2}));
}

TEST(GifDecode, EndCodeAndTruncationLeavePixelsUntouched) {
    // The end code with one pixel of the line left: that pixel stays.
    EXPECT_EQ(DecodeRaw(RawImage({{4, 3}, {1, 3}, {1, 3}, {1, 3}, {5, 4}}), 4, 1),
              (Bytes{1, 1, 1, 0xEE}));
    // Data that runs out: the rest of the image stays as it was.
    Bytes truncated = {2, 1, 0x0C}; // one sub-block of one byte: clear, literal 1, then nothing
    EXPECT_EQ(DecodeRaw(truncated, 4, 2), (Bytes{1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(GifDecode, StringsLongerThanALineCarryOver) {
    // A run of 10 equal pixels in 3-pixel lines: codes span line ends.
    Bytes pixels(12, 3);
    pixels[11] = 1;
    Bytes out = DecodeFile(test::MakeGif(pixels, 3, 4));
    EXPECT_EQ(out, pixels);
}

TEST(GifDecode, RefusesWhatDoesNotFit) {
    Bytes pixels = test::TestPicture(8, 8, 8);
    Bytes file = test::MakeGif(pixels, 8, 8);
    ImageSource src = MemoryImageSource(file.data(), static_cast<int32_t>(file.size()));
    static GifHeader header;
    ASSERT_TRUE(ReadGifHeader(&src, &header));
    Bytes out(63, 0xEE);
    EXPECT_FALSE(DecodeGifImage(&src, 8, 8, false, out.data(), 63, 0));
    EXPECT_FALSE(DecodeGifImage(&src, 0, 8, false, out.data(), 63, 0));
    EXPECT_EQ(out, Bytes(63, 0xEE));
    Bytes bigCode = {12, 0};
    ImageSource s2 = MemoryImageSource(bigCode.data(), 2);
    Bytes one(1, 0xEE);
    EXPECT_FALSE(DecodeGifImage(&s2, 1, 1, false, one.data(), 1, 0));
    // A file without an image descriptor.
    Bytes headerOnly(file.begin(), file.begin() + 13 + 768);
    ImageSource s3 = MemoryImageSource(headerOnly.data(), static_cast<int32_t>(headerOnly.size()));
    EXPECT_FALSE(ReadGifHeader(&s3, &header));
}

} // namespace
} // namespace koral::graphics

namespace koral::graphics {
namespace {

// Every truncation and many corruptions of a real file decode without
// touching anything outside the destination (run under a sanitizer build).
TEST(GifDecode, DamagedFilesStayInsideTheirBuffers) {
    test::GifOptions o;
    o.Interlaced = true;
    o.ClearWhenFull = false;
    const Bytes file = test::MakeGif(test::TestPicture(70, 60, 8, 9), 70, 60, o);
    auto decode = [](const Bytes& bytes) {
        ImageSource src = MemoryImageSource(bytes.data(), static_cast<int32_t>(bytes.size()));
        static GifHeader header;
        if (!ReadGifHeader(&src, &header)) return;
        std::vector<uint8_t> out(static_cast<size_t>(header.Width) * header.Height + 16, 0xEE);
        const int64_t size = static_cast<int64_t>(out.size()) - 16;
        DecodeGifImage(&src, header.Width, header.Height, header.Interlaced, out.data(), size, 0);
        for (size_t i = static_cast<size_t>(size); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
    };
    for (size_t len = 0; len < file.size(); len += 7)
        decode(Bytes(file.begin(), file.begin() + len));
    uint32_t seed = 12345;
    for (int i = 0; i < 400; ++i) {
        Bytes damaged = file;
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1103515245u + 12345u;
            size_t at = 13 + 768 + (seed >> 8) % (damaged.size() - 13 - 768);
            damaged[at] = static_cast<uint8_t>(seed >> 3);
        }
        decode(damaged);
    }
}

} // namespace
} // namespace koral::graphics
