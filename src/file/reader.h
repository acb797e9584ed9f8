#pragma once
// The file reader: every game file is named by a path beginning "Data/" and
// comes from an active mod's copy, else the data pack (when one was found at
// start-up), else the plain file under the working directory.
//
// The main reader has exactly one current file and an 8192-byte buffer; it
// belongs to the main thread. The stream reader keeps its whole state in a
// caller-owned StreamFile and is what the audio thread reads music through.

#include <cstdint>
#include <cstdio>

namespace koral::file {

constexpr int FILE_PATH_SIZE = 256;
constexpr int READ_BUFFER_SIZE = 8192;
// Directory parts and file names in the pack are shorter than this.
constexpr int PACK_NAME_LIMIT = 80;

// Filled by OpenDataFile and SavePosition, consumed by RestorePosition.
struct FileCursor {
    char Path[FILE_PATH_SIZE];
    int32_t Size;         // file size; in a snapshot, the underlying file's size
    int32_t PackedSize;   // in a snapshot, the packed file's own size
    int32_t ChunkStart;   // absolute offset of the first byte (snapshot: of the chunk)
    int32_t ChunkOffset;  // position inside the buffered chunk
    int32_t PackedOffset; // absolute offset of a packed file's data; 0 for a plain file
    bool Packed;
    bool FromMod;
};

// One music stream's reader state (any one thread per record).
struct StreamFile {
    char Path[FILE_PATH_SIZE];
    int32_t Size;         // size of the underlying file (the pack, or the plain file)
    int32_t PackedSize;   // size of the file itself
    int32_t Offset;       // absolute offset in the underlying file
    int32_t PackedOffset; // 0 for a plain file
    bool Packed;
    FILE* Handle;
    bool FromMod;
};

// Start-up: the data pack to look files up in (copied from the DataFile
// setting). Called once before anything is read.
void SetDataPackName(const char* name);

// Main file reader (main thread only).
bool OpenDataFile(const char* path, FileCursor* info);
// Copies the next count bytes; bytes past the end of the file read as zero.
void ReadDataFile(void* dest, int32_t count);
void CloseDataFile();
void SavePosition(FileCursor* snapshot);
void RestorePosition(const FileCursor* snapshot);
int32_t DataFilePosition();
void SeekDataFile(int32_t position);
bool AtEndOfDataFile();

// Stream reader.
enum StreamOrigin { STREAM_SET = 0, STREAM_CUR = 1, STREAM_END = 2 };
bool OpenStream(const char* path, StreamFile* info);
int32_t ReadStream(StreamFile* info, void* dest, int32_t count);
int32_t SeekStream(StreamFile* info, int64_t offset, int origin);
int32_t TellStream(StreamFile* info);
int CloseStream(StreamFile* info);

} // namespace koral::file
