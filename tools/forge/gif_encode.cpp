// GIF writer: one 8-bit image with a 256-colour global table, LZW-coded.
#include "forge/forge.h"

#include <cstring>
#include <memory>

namespace koral::forge {

namespace {

// LZW code stream with a hash table from (prefix code, next byte) to code.
class LzwEncoder {
public:
    explicit LzwEncoder(std::vector<uint8_t>* out) : Out(out) {}

    // Extends prefix while the table knows the longer string, and emits a code only when it does
    // not. For the pixels 5 5 5 it sends 256, then 5 while adding "5 5" as 258, then 258 and 257.
    void Encode(const std::vector<uint8_t>& pixels) {
        const int clear = 256, endOfData = 257;
        Reset();
        Emit(clear);
        if (pixels.empty()) {
            Emit(endOfData);
            Flush();
            return;
        }
        int prefix = pixels[0];
        for (size_t i = 1; i < pixels.size(); ++i) {
            int c = pixels[i];
            int slot = Find(prefix, c);
            if (Codes[slot] >= 0) {
                prefix = Codes[slot];
                continue;
            }
            // The code goes out before the table grows, because a wider CodeSize must only apply
            // from the next code on.
            Emit(prefix);
            if (NextCode < 4096) {
                Keys[slot] = (prefix << 8) | c;
                Codes[slot] = NextCode++;
                // The decoder widens its codes one code later than we add them.
                if (NextCode > (1 << CodeSize) && CodeSize < 12) ++CodeSize;
            } else {
                // The clear code must still go out at the full 12-bit width; Reset then returns to
                // 9 bits.
                Emit(clear);
                Reset();
            }
            // The pixel that broke the match has not been sent yet, so it starts the next string.
            prefix = c;
        }
        Emit(prefix);
        Emit(endOfData);
        Flush();
    }

private:
    static constexpr int HASH_SIZE = 8191 * 2 + 1;
    std::vector<uint8_t>* Out;
    int Keys[HASH_SIZE];
    int Codes[HASH_SIZE];
    int NextCode = 258, CodeSize = 9;
    uint32_t BitBuffer = 0;
    int BitCount = 0;
    uint8_t Block[256];
    int BlockLength = 0;

    void Reset() {
        // Setting all bytes to FF makes each int -1, which marks a free slot. Keys needs no
        // clearing, as it is read only for used slots.
        memset(Codes, -1, sizeof(Codes));
        NextCode = 258;
        CodeSize = 9;
    }
    // Returns the slot holding the pair, or the free slot where it belongs. At most 3838 codes
    // share 16383 slots, so the probing always meets a free one.
    int Find(int prefix, int c) const {
        int key = (prefix << 8) | c;
        int slot = static_cast<int>((static_cast<uint32_t>(key) * 2654435761u) % HASH_SIZE);
        while (Codes[slot] >= 0 && Keys[slot] != key) slot = (slot + 1) % HASH_SIZE;
        return slot;
    }
    void PutByte(uint8_t b) {
        Block[BlockLength++] = b;
        // A sub-block's length is one byte, and a length of 0 would end the data, so blocks go out
        // at 255 bytes.
        if (BlockLength == 255) FlushBlock();
    }
    void FlushBlock() {
        if (BlockLength == 0) return;
        Out->push_back(static_cast<uint8_t>(BlockLength));
        Out->insert(Out->end(), Block, Block + BlockLength);
        BlockLength = 0;
    }
    void Emit(int code) {
        // Codes are packed from the low bit up. At most 7 bits are left over from before, so a
        // 12-bit code always fits in the 32-bit buffer.
        BitBuffer |= static_cast<uint32_t>(code) << BitCount;
        BitCount += CodeSize;
        while (BitCount >= 8) {
            PutByte(static_cast<uint8_t>(BitBuffer));
            BitBuffer >>= 8;
            BitCount -= 8;
        }
    }
    void Flush() {
        // The last partial byte is padded with zero bits.
        if (BitCount > 0) PutByte(static_cast<uint8_t>(BitBuffer));
        BitBuffer = 0;
        BitCount = 0;
        FlushBlock();
        Out->push_back(0);
    }
};

} // namespace

std::vector<uint8_t> EncodeLzwData(const IndexedImage& image) {
    std::vector<uint8_t> out;
    out.push_back(8); // minimum code size
    // The two tables take over 100 KB, so the encoder lives on the heap and not on the stack.
    auto encoder = std::make_unique<LzwEncoder>(&out);
    encoder->Encode(image.Pixels);
    return out;
}

std::vector<uint8_t> EncodeGif(const IndexedImage& image, const Palette& palette) {
    Bytes b;
    const char* signature = "GIF89a";
    b.Data.insert(b.Data.end(), signature, signature + 6);
    b.U16LE(image.Width);
    b.U16LE(image.Height);
    b.U8(0xF7); // global table of 256 entries, 8 bits per channel
    b.U8(0);
    b.U8(0);
    // A short palette is filled up with black, as the header promises 256 entries.
    for (int i = 0; i < 768; ++i) b.U8(i < static_cast<int>(palette.size()) ? palette[i] : 0);
    b.U8(0x2C); // image descriptor
    b.U16LE(0);
    b.U16LE(0);
    b.U16LE(image.Width);
    b.U16LE(image.Height);
    b.U8(0); // no local table, not interlaced
    b.Append(EncodeLzwData(image));
    b.U8(0x3B);
    return b.Data;
}

} // namespace koral::forge
