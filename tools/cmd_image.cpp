// koral-tool image decode: decodes a sheet exactly as the sprite-sheet loader
// does and writes its palette indices, or a viewable PNG through a palette.
#include "commands.h"
#include "png_file.h"

#include "subsystems/graphics/surfaces.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace koral::tool {

namespace {

// Decodes one sprite sheet into palette indices, using the graphics subsystem's own header and
// pixel functions. CmdImage reads the file into memory, checks the format and dimensions, decodes
// into one buffer, and then writes that buffer as raw bytes, as a PNG, or both. With neither
// option it still decodes the picture, so the command can serve as a check of a sheet.
const char* const USAGE =
    "usage: koral-tool image decode FILE [--raw OUT] [--png OUT.png --palette FILE.act]\n"
    "  Decodes a .gif, .bmp or .gfx sprite sheet as the engine loads it and prints\n"
    "  '<width> <height>'. --raw writes width x height palette indices (row-major,\n"
    "  top row first); --png writes a picture through the palette file's colours.\n";

// An empty file counts as read and gives an empty vector; if the file cannot be opened, out is
// left as it was.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Rows are produced on request by the callback, which turns each index into three colour bytes.
// Index 5 uses palette bytes 15 to 17. Where the palette file is too short for an index, the
// missing bytes become 0 instead of being read past the end.
bool WritePng(const char* path, const std::vector<uint8_t>& pixels, int width, int height,
              const std::vector<uint8_t>& palette) {
    return WritePngRows(path, width, height, [&](int y, uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            size_t c = static_cast<size_t>(pixels[static_cast<size_t>(y) * width + x]) * 3;
            for (int k = 0; k < 3; ++k)
                row[x * 3 + k] = c + k < palette.size() ? palette[c + k] : 0;
        }
    });
}

} // namespace

int CmdImage(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        fputs(USAGE, stdout);
        return 0;
    }
    if (argc < 2 || std::strcmp(argv[0], "decode") != 0)
        return Fail("image", "expected 'decode FILE' (see --help)");
    const char* input = argv[1];
    const char *rawOut = nullptr, *pngOut = nullptr, *paletteFile = nullptr;
    for (int i = 2; i < argc; ++i) {
        const char* opt = argv[i];
        // Every option takes a value, so this test can come before the name is looked at. An
        // unknown option in last place is therefore reported as missing its value.
        if (i + 1 >= argc) return Fail("image", (std::string("missing value for ") + opt).c_str());
        if (!std::strcmp(opt, "--raw"))
            rawOut = argv[++i];
        else if (!std::strcmp(opt, "--png"))
            pngOut = argv[++i];
        else if (!std::strcmp(opt, "--palette"))
            paletteFile = argv[++i];
        else
            return Fail("image", (std::string("unknown option ") + opt).c_str());
    }
    if ((pngOut == nullptr) != (paletteFile == nullptr))
        return Fail("image", "--png and --palette go together");

    graphics::ImageFormat format = graphics::ImageFormatOf(input);
    if (format == graphics::IMAGE_NONE)
        return Fail("image", "unknown image format (the name must end in .gif, .bmp or .gfx)");
    std::vector<uint8_t> file;
    if (!ReadWholeFile(input, &file))
        return Fail("image", (std::string("cannot read ") + input).c_str());
    // The size is passed on as an int32_t below, and this is the largest value that fits.
    if (file.size() > 0x7FFFFFFF) return Fail("image", "file too large");

    graphics::ImageSource src =
        graphics::MemoryImageSource(file.data(), static_cast<int32_t>(file.size()));
    graphics::ImageInfo info;
    if (format == graphics::IMAGE_BMP) {
        // The header starts as zeros and at most the file's own length is copied, so a file
        // shorter than a BMP header is checked without reading past its data.
        uint8_t header[graphics::BMP_HEADER_SIZE] = {};
        std::memcpy(header, file.data(), std::min(file.size(), sizeof header));
        if (const char* problem = graphics::BmpHeaderProblem(header))
            return Fail("image", (std::string("BMP refused: ") + problem +
                                  " (only 8-bit uncompressed bitmaps are read)")
                                     .c_str());
    }
    if (!graphics::ReadImageHeader(&src, format, &info))
        return Fail("image", "malformed image: no picture in the file");
    // Multiplied in 64 bits because the product can exceed 32: 65536 x 65536 is 4294967296. Width
    // and height are also tested separately, since two negative numbers would give a positive
    // size.
    const int64_t size = static_cast<int64_t>(info.Width) * info.Height;
    if (info.Width <= 0 || info.Height <= 0 || size >= graphics::IMAGE_POOL_SIZE)
        return Fail("image", ("image size " + std::to_string(info.Width) + " x " +
                              std::to_string(info.Height) + " is refused by the loader")
                                 .c_str());
    // Allocated only after the size check, with one byte per pixel.
    std::vector<uint8_t> pixels(static_cast<size_t>(size), 0);
    if (!graphics::DecodeImagePixels(&src, format, info, pixels.data(), size, 0))
        return Fail("image", "malformed image data");

    if (rawOut != nullptr) {
        std::ofstream out(rawOut, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pixels.data()),
                  static_cast<std::streamsize>(pixels.size()));
        if (!out) return Fail("image", (std::string("cannot write ") + rawOut).c_str());
    }
    if (pngOut != nullptr) {
        std::vector<uint8_t> palette;
        if (!ReadWholeFile(paletteFile, &palette))
            return Fail("image", (std::string("cannot read ") + paletteFile).c_str());
        if (!WritePng(pngOut, pixels, info.Width, info.Height, palette))
            return Fail("image", (std::string("cannot write ") + pngOut).c_str());
    }
    // Printed last, so a failed decode or a reported write error leaves no dimensions on stdout.
    printf("%d %d\n", info.Width, info.Height);
    return 0;
}

} // namespace koral::tool
