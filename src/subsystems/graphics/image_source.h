#pragma once
// Where the image decoders take their bytes from: the main file reader's
// current file (the engine's loaders) or a memory buffer (tests, koral-tool,
// benchmarks). Both read past their end as zero bytes and never beyond.

#include <cstdint>

namespace koral::graphics {

struct ImageSource {
    const uint8_t* Data; // memory buffer; null means the file reader's current file
    int32_t Size;        // bytes in Data, or the current file's size
    int32_t Pos;         // memory only: next byte to deliver
};

// A source reading the file reader's current file (opened by the caller, of
// the given size as reported by OpenDataFile).
ImageSource FileImageSource(int32_t size);
// A source reading size bytes at data; the caller keeps the buffer alive.
ImageSource MemoryImageSource(const uint8_t* data, int32_t size);

// Copies the next count bytes into dest; bytes past the end read as 0.
void ReadSource(ImageSource* src, void* dest, int32_t count);
uint8_t ReadSourceByte(ImageSource* src);
// Position inside the source, and moving it (clamped to 0..Size).
int32_t SourcePosition(const ImageSource* src);
void SeekSource(ImageSource* src, int32_t position);
bool SourceAtEnd(const ImageSource* src);

} // namespace koral::graphics
