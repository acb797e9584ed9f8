#pragma once
// The data pack format: a header (DataOffset uint32, DirectoryCount uint8),
// the directory entries (name with its trailing "/", offset relative to
// DataOffset), then per directory its file entries back to back (name, size,
// data). Integers little-endian; names are a length byte and the characters.
// File data is stored inverted (bitwise NOT) except .wav and .ogg files.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace koral::file {

// Size of the pack header before the directory entries.
constexpr int PACK_HEADER_SIZE = 5;

// Both readers: looks `path` up in the open pack `pack` of `packSize` bytes.
// Reads the header, the directory table and one directory's file entries,
// never anything at or past packSize. On success the data's absolute offset
// and size are stored and the handle stands at the data. Paths whose
// directory part or file name has 80 characters or more are not found.
bool LookUpPackFile(FILE* pack, int64_t packSize, const char* path, int32_t* dataOffset,
                    int32_t* dataSize);

// Whether a file of this name is stored unchanged (.wav or .ogg, any case).
bool IsStoredPlain(const char* path);

// ---- Tools, tests and benchmarks (not used by the running engine) ----------

struct PackIndexEntry {
    std::string Path; // directory part + file name ("Data/Game/GameConfig.bin")
    int64_t Offset;   // absolute offset of the file's data
    uint32_t Size;
};

// Reads every directory and file entry of a pack, in pack order. Returns
// false with a one-line reason when the pack is malformed.
bool ReadPackIndex(FILE* pack, std::vector<PackIndexEntry>* entries, std::string* error);

struct PackSource {
    std::string Path;          // "Data/..." with "/" separators
    std::vector<uint8_t> Data; // the bytes as the engine's readers deliver them
};

// Writes a pack holding `files`, grouped per directory; directories and the
// files inside each are sorted by byte order, so the output is deterministic.
// Returns false with a one-line reason when a limit of the format is exceeded.
bool WritePack(std::vector<PackSource> files, const char* outPath, std::string* error);

} // namespace koral::file
