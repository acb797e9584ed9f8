#include "platform/wav.h"

#include <cstring>

namespace koral::platform {

namespace {

uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(Read16(p)) | static_cast<uint32_t>(Read16(p + 2)) << 16;
}

constexpr uint32_t RIFF_HEADER_SIZE = 12;
constexpr uint32_t CHUNK_HEADER_SIZE = 8;
constexpr uint32_t FMT_MIN_SIZE = 16;
constexpr uint32_t FMT_EXTENSIBLE_SIZE = 40; // with the sub-format GUID

} // namespace

bool InspectWav(const uint8_t* data, int32_t size, WavLayout* layout, const char** reason) {
    const char* unused = nullptr;
    if (!reason) reason = &unused;
    if (!data || size < static_cast<int32_t>(RIFF_HEADER_SIZE) || memcmp(data, "RIFF", 4) != 0 ||
        memcmp(data + 8, "WAVE", 4) != 0) {
        *reason = "not a RIFF WAVE file";
        return false;
    }
    // The RIFF size field is often wrong in real files; the image's real size
    // is what bounds the chunks.
    const uint32_t end = static_cast<uint32_t>(size);
    bool haveFormat = false;
    WavLayout found = {};
    for (uint32_t at = RIFF_HEADER_SIZE; end - at >= CHUNK_HEADER_SIZE;) {
        const uint8_t* chunk = data + at;
        const uint32_t length = Read32(chunk + 4);
        const uint32_t body = at + CHUNK_HEADER_SIZE;
        if (length > end - body) {
            *reason = "a chunk runs past the end of the file";
            return false;
        }
        if (memcmp(chunk, "fmt ", 4) == 0) {
            if (length < FMT_MIN_SIZE) {
                *reason = "its format chunk is too short";
                return false;
            }
            const uint8_t* f = data + body;
            found.FormatTag = Read16(f);
            found.Channels = Read16(f + 2);
            found.Frequency = Read32(f + 4);
            found.BlockAlign = Read16(f + 12);
            found.Bits = Read16(f + 14);
            // The extensible header names the real format in its sub-format
            // GUID, whose first two bytes are the plain tag.
            if (found.FormatTag == WAV_FORMAT_EXTENSIBLE && length >= FMT_EXTENSIBLE_SIZE)
                found.FormatTag = Read16(f + 24);
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                *reason = "its data chunk comes before the format chunk";
                return false;
            }
            found.DataOffset = body;
            found.DataBytes = length;
            if (layout) *layout = found;
            return true;
        }
        // Chunks are padded to an even size; the pad byte may be missing at
        // the very end.
        const uint32_t next = body + length + (length & 1u);
        if (next > end) break;
        at = next;
    }
    *reason = haveFormat ? "it has no data chunk" : "it has no format chunk";
    return false;
}

} // namespace koral::platform
