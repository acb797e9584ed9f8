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

// Start-up (engine entry), once, before anything is read: the data pack file
// to look files up in, copied from the DataFile setting. Both readers read it.
void SetDataPackName(const char* name);
// Why the data pack named there cannot be read (it is larger than a pack can
// be), or null. Found out, and said once on standard error, when a file is
// looked up in it.
const char* DataPackProblem();

// ---- Main file reader (main thread only; one current file) ----------------

// Every loader: closes the current file and opens `path` (mod copy, else the
// pack when Engine.PackInUse, else the plain file) as the current file; fills
// *info. Logs "Loaded File '%s'" or "Couldn't load file '%s'". Paths that are
// absolute, hold a ".." component or do not fit FILE_PATH_SIZE are not found.
bool OpenDataFile(const char* path, FileCursor* info);
// Copies the next count bytes of the current file (packed bytes inverted
// back). Bytes past the end of the file, or with no file open, read as zero.
void ReadDataFile(void* dest, int32_t count);
// Loaders, when done or before a nested load: closes the current file's handle.
void CloseDataFile();
// A loader about to open another file: snapshot of the current file and position.
void SavePosition(FileCursor* snapshot);
// After the nested load (its file closed): reopens the snapshot's file and
// resumes at the byte after the snapshot. A file that no longer opens leaves
// no file open and logs "Couldn't load file '%s'".
void RestorePosition(const FileCursor* snapshot);
// Position inside the current file (0 = its first byte).
int32_t DataFilePosition();
// Moves to `position` inside the current file (negative: held at 0, logged).
void SeekDataFile(int32_t position);
// Whether the position is at or past the current file's size.
bool AtEndOfDataFile();

// ---- Stream reader (state in the caller's record; any one thread per record,
// used by the music decoder on the audio thread; reads PackInUse and ModList) --

enum StreamOrigin { STREAM_SET = 0, STREAM_CUR = 1, STREAM_END = 2 };
// Closes the record's handle if open, clears it and opens `path` with the same
// redirection, pack lookup, refusals and log lines as OpenDataFile. Bytes are
// delivered as stored (never inverted).
bool OpenStream(const char* path, StreamFile* info);
// Fills dest with zeros, then reads up to count bytes of the file (never past
// its end); returns the number of bytes delivered.
int32_t ReadStream(StreamFile* info, void* dest, int32_t count);
// Moves to offset from the file's start, current position or end. Returns 0,
// or -1 (nothing moved) for a position before the file's start.
int32_t SeekStream(StreamFile* info, int64_t offset, int origin);
// Position inside the file.
int32_t TellStream(StreamFile* info);
// Closes the handle if open and forgets it; returns 0.
int CloseStream(StreamFile* info);

// ---- Fuzzing and tests -------------------------------------------------------

// Serves the file named exactly `path` (a data path, or the pack's name) from
// size bytes at data instead of the disk, for both readers, until called
// again; a null path or data serves nothing from memory. The caller keeps
// the buffer alive. Main thread, between loads.
void ServeFileFromMemory(const char* path, const uint8_t* data, int32_t size);

} // namespace koral::file
