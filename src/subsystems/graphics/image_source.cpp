/*
 * Serves image bytes from memory or the file reader, chosen on each call by whether Data is null;
 * file sources share the reader's single position and leave Pos unused.
 */
#include "subsystems/graphics/image_source.h"

#include "data/reader.h"

#include <cstring>

namespace koral::graphics {

ImageSource FileImageSource(int32_t size) {
    return ImageSource{nullptr, size, 0};
}

// A null data pointer would select the file reader instead, so pass a real buffer even when size
// is 0.
ImageSource MemoryImageSource(const uint8_t* data, int32_t size) {
    return ImageSource{data, size < 0 ? 0 : size, 0};
}

void ReadSource(ImageSource* src, void* dest, int32_t count) {
    if (count <= 0) return;
    if (src->Data == nullptr) {
        file::ReadDataFile(dest, count);
        return;
    }
    // With Size 10, Pos 8 and count 5, two bytes are copied, Pos stops at 10 and three zeros
    // follow.
    int32_t left = src->Size - src->Pos;
    int32_t n = count < left ? count : left;
    if (n > 0) {
        std::memcpy(dest, src->Data + src->Pos, static_cast<size_t>(n));
        src->Pos += n;
    } else {
        n = 0;
    }
    if (n < count) std::memset(static_cast<uint8_t*>(dest) + n, 0, static_cast<size_t>(count - n));
}

uint8_t ReadSourceByte(ImageSource* src) {
    if (src->Data != nullptr) return src->Pos < src->Size ? src->Data[src->Pos++] : 0;
    uint8_t b = 0;
    file::ReadDataFile(&b, 1);
    return b;
}

int32_t SourcePosition(const ImageSource* src) {
    return src->Data != nullptr ? src->Pos : file::DataFilePosition();
}

void SeekSource(ImageSource* src, int32_t position) {
    if (position < 0) position = 0;
    // File sources clamp to Size too, so one made with size 0 can only seek to 0.
    if (position > src->Size) position = src->Size;
    if (src->Data != nullptr)
        src->Pos = position;
    else
        file::SeekDataFile(position);
}

bool SourceAtEnd(const ImageSource* src) {
    return src->Data != nullptr ? src->Pos >= src->Size : file::AtEndOfDataFile();
}

} // namespace koral::graphics
