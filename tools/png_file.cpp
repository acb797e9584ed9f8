/*
 * Writes 8-bit RGB PNG files through libpng with a single row buffer, which a callback refills for
 * each line; a picture already in memory goes the same way, copied row by row.
 */
#include "png_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

namespace koral::tool {

bool WritePngRows(const char* path, int width, int height,
                  const std::function<void(int y, uint8_t* row)>& fillRow) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    // libpng reports errors by jumping back here, also from the writes below, so this branch
    // cleans up for all of them. The row buffer is declared before it and is therefore still
    // freed.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        fillRow(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a full disk may show up only here.
    return fclose(f) == 0;
}

bool WritePngRgb(const char* path, const uint8_t* rgb, int width, int height) {
    const size_t pitch = static_cast<size_t>(width) * 3;
    return WritePngRows(path, width, height,
                        [&](int y, uint8_t* row) { memcpy(row, rgb + y * pitch, pitch); });
}

} // namespace koral::tool
