// Indexed images for the content builder: 8-bit palette PNGs and text pixel art.
#include "forge/forge.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>

namespace koral::forge {

namespace {

// Keeps the palette indices of the PNG and ignores its colours; the game's colours come from the
// palette sources. Each way out destroys the libpng structs and closes the file.
bool ReadPng(const fs::path& path, IndexedImage* out, Diagnostics* diag) {
    FILE* f = fopen(path.string().c_str(), "rb");
    if (!f) {
        diag->Error(path.string(), "cannot read the file");
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in any later png call
    // ends up in this branch. It also handles structs that could not be created.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        diag->Error(path.string(), "not a readable PNG file");
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    int colourType = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    if (colourType != PNG_COLOR_TYPE_PALETTE) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        diag->Error(path.string(), "images must be palette (indexed) PNGs");
        return false;
    }
    // Images of 1, 2 or 4 bits hold several pixels per byte. Packing spreads them to one byte each
    // with the index unchanged, which the row pointers below rely on.
    if (depth < 8) png_set_packing(png);
    // Has to follow the packing request, so that libpng's row layout takes it into account.
    png_read_update_info(png, info);
    out->Width = static_cast<int>(png_get_image_width(png, info));
    out->Height = static_cast<int>(png_get_image_height(png, info));
    out->Pixels.assign(static_cast<size_t>(out->Width) * out->Height, 0);
    // Each pointer leads into Pixels, so libpng decodes straight into the result without a copy.
    std::vector<png_bytep> rows(out->Height);
    for (int y = 0; y < out->Height; ++y)
        rows[y] = out->Pixels.data() + static_cast<size_t>(y) * out->Width;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return true;
}

} // namespace

// Collects the rows first and translates them afterwards, because the height is known only at
// "end". A width of 0 means that the first row sets it. Errors do not stop the reading, so each
// bad row and character is reported.
bool ReadPixelRows(const SourceFile& src, size_t first, const std::map<char, int>& keys, int width,
                   IndexedImage* out, size_t* next, Diagnostics* diag) {
    bool ok = true;
    size_t i = first;
    std::vector<std::string> rows;
    for (; i < src.Lines.size(); ++i) {
        const SourceLine& line = src.Lines[i];
        // Because of this test, a pixel row cannot itself read "end".
        if (line.Tokens.size() == 1 && line.Tokens[0] == "end") break;
        // A row is the line's first token, so a blank cannot serve as a pixel character.
        rows.push_back(line.Tokens[0]);
        if (width == 0) width = static_cast<int>(line.Tokens[0].size());
        if (static_cast<int>(line.Tokens[0].size()) != width) {
            diag->Error(src.Where(line), "pixel row of " + std::to_string(line.Tokens[0].size()) +
                                             " characters, expected " + std::to_string(width));
            ok = false;
        }
    }
    if (i >= src.Lines.size()) {
        diag->Error(src.Name, "pixel rows without a closing 'end'");
        ok = false;
    }
    *next = i + 1;
    out->Width = width;
    out->Height = static_cast<int>(rows.size());
    out->Pixels.assign(static_cast<size_t>(width) * rows.size(), 0);
    for (size_t y = 0; y < rows.size(); ++y) {
        // Both limits are needed after a row of the wrong length: a short row leaves index 0 in
        // the rest, and a long one must not run into the next row.
        for (int x = 0; x < width && x < static_cast<int>(rows[y].size()); ++x) {
            auto k = keys.find(rows[y][x]);
            if (k == keys.end()) {
                // One row was stored per source line, so row y came from line first + y.
                diag->Error(src.Where(src.Lines[first + y]),
                            std::string("pixel character '") + rows[y][x] + "' has no key");
                ok = false;
                continue;
            }
            out->Pixels[y * width + x] = static_cast<uint8_t>(k->second);
        }
    }
    return ok;
}

// Only the exact extension ".png" selects the PNG reader; any other file is read as text.
bool ReadImage(const fs::path& path, IndexedImage* out, Diagnostics* diag) {
    if (path.extension() == ".png") return ReadPng(path, out, diag);
    // Pixel art: "size W H" (optional), "key <char> <index>" lines, then
    // "rows", the pixel rows, and "end".
    SourceFile src;
    if (!ReadSource(path, &src, diag)) return false;
    // '.' stands for index 0 without being declared, though a "key" line can change it.
    std::map<char, int> keys{{'.', 0}};
    int width = 0;
    for (size_t i = 0; i < src.Lines.size(); ++i) {
        const auto& t = src.Lines[i].Tokens;
        int64_t v;
        // Limiting the index to 0 to 255 here keeps the later narrowing to a byte exact. A "key"
        // line that fails any part of the test falls through to the error below.
        if (t[0] == "key" && t.size() == 3 && t[1].size() == 1 && ParseInt(t[2], &v) && v >= 0 &&
            v <= 255) {
            keys[t[1][0]] = static_cast<int>(v);
        } else if (t[0] == "size" && t.size() == 3 && ParseInt(t[1], &v)) {
            width = static_cast<int>(v);
        } else if (t[0] == "rows" && t.size() == 1) {
            size_t next;
            // Reading ends with this block, so "key" and "size" lines must come before "rows".
            return ReadPixelRows(src, i + 1, keys, width, out, &next, diag);
        } else {
            diag->Error(src.Where(src.Lines[i]), "expected 'key C INDEX', 'size W H' or 'rows'");
            return false;
        }
    }
    diag->Error(src.Name, "no 'rows' block");
    return false;
}

} // namespace koral::forge
