#pragma once
// RGB PNG output for the tools (runner screenshots, decoded images, stage maps).

#include <cstdint>
#include <functional>

namespace koral::tool {

// Writes a width x height RGB picture, asking `fillRow` for each row (3 bytes
// per pixel) from the top, so pictures larger than memory stream out. False
// when the file cannot be written.
bool WritePngRows(const char* path, int width, int height,
                  const std::function<void(int y, uint8_t* row)>& fillRow);

// The same for a picture held in memory, rows of width * 3 bytes.
bool WritePngRgb(const char* path, const uint8_t* rgb, int width, int height);

} // namespace koral::tool
