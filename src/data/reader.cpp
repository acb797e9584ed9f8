// The main file reader and the stream reader.
#include "data/reader.h"

#include "data/mods.h"
#include "data/pack.h"
#include "data/watch.h"

#include "ground/engine.h"
#include "ground/log.h"
#include "ground/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace koral::file {

using engine::WriteLog;

namespace {

// The pack's file name, set once at start-up and read by both readers.
char DataPackName[FILE_PATH_SIZE] = "Data.bin";

// The main reader's one current file. Positions are absolute offsets in the
// underlying file (the pack for a packed file).
struct MainReader {
    char Path[FILE_PATH_SIZE];
    FILE* Handle;
    int64_t FileSize;     // underlying file's size
    int32_t PackedOffset; // where a packed file's data starts; 0 for a plain file
    int32_t PackedSize;   // the file's own size (a plain file: its size)
    int64_t ChunkEnd;     // just past the buffered chunk
    int32_t ChunkLength;  // bytes in Buffer
    int32_t ChunkOffset;  // next byte of Buffer to deliver
    bool Packed;
    bool FromMod;
    uint8_t Buffer[READ_BUFFER_SIZE];
};

MainReader Reader = {};

// Game data is always below the working directory: an absolute path or a
// ".." component is refused, as is a path that does not fit a path field.
bool IsSafeDataPath(const char* path) {
    size_t n = strnlen(path, FILE_PATH_SIZE);
    if (n == 0 || n >= FILE_PATH_SIZE) return false;
    if (path[0] == '/' || path[0] == '\\') return false;
    if (n >= 2 && path[1] == ':') return false; // drive letter
    const char* part = path;
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*p == 0) break;
            part = p + 1;
        }
    }
    return true;
}

// The one file served from memory (ServeFileFromMemory), if any.
struct MemoryFile {
    char Path[FILE_PATH_SIZE];
    const uint8_t* Data;
    int32_t Size;
};
MemoryFile Served = {};

// Opens a file for reading and measures it; only regular files open.
FILE* OpenMeasured(const char* path, int64_t* size) {
    if (Served.Data && strcmp(path, Served.Path) == 0) {
        *size = Served.Size;
        return fmemopen(const_cast<uint8_t*>(Served.Data), static_cast<size_t>(Served.Size), "rb");
    }
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
        fclose(f);
        return nullptr;
    }
    *size = st.st_size;
    return f;
}

// Why the data pack cannot be used, once found out; empty while nothing is
// known to be wrong with it.
char PackProblem[FILE_PATH_SIZE + 128] = "";

// The pack did not open. When the reason is its size (offsets in a pack are
// 32-bit), says so once on standard error: every file would otherwise just be
// "not found", and the game would stop for want of its configuration.
void ExplainPackFailure() {
    if (PackProblem[0]) return;
    struct stat st;
    if (stat(DataPackName, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= INT32_MAX) return;
    snprintf(PackProblem, sizeof(PackProblem),
             "the data pack '%s' holds %lld bytes, more than the 2 GB (2147483647 bytes) a pack "
             "can hold",
             DataPackName, static_cast<long long>(st.st_size));
    fprintf(stderr, "%s\n", PackProblem);
    WriteLog("%s", PackProblem);
}

// Resolves the mod redirection of `path`: copies the path to open into
// `opened` and returns whether an active mod provides it.
bool Redirect(const char* path, char* opened) {
    char lower[FILE_PATH_SIZE];
    engine::CopyText(lower, sizeof(lower), path);
    for (char* c = lower; *c; ++c) *c = engine::LowerAscii(*c);
    engine::CopyText(opened, FILE_PATH_SIZE, path);
    return FindModFile(lower, opened, FILE_PATH_SIZE);
}

int64_t FileEnd() {
    return Reader.Packed ? static_cast<int64_t>(Reader.PackedOffset) + Reader.PackedSize
                         : Reader.FileSize;
}

// Reads the next chunk at the handle's position, never past the current
// file's end (bytes beyond it are never delivered).
void RefillChunk() {
    int64_t want = std::clamp<int64_t>(FileEnd() - Reader.ChunkEnd, 0, READ_BUFFER_SIZE);
    size_t got = Reader.Handle && want > 0
                     ? fread(Reader.Buffer, 1, static_cast<size_t>(want), Reader.Handle)
                     : 0;
    Reader.ChunkLength = static_cast<int32_t>(got);
    Reader.ChunkEnd += static_cast<int64_t>(got);
    Reader.ChunkOffset = 0;
}

void ResetReader() {
    Reader.Handle = nullptr;
    Reader.FileSize = 0;
    Reader.PackedOffset = 0;
    Reader.PackedSize = 0;
    Reader.ChunkEnd = 0;
    Reader.ChunkLength = 0;
    Reader.ChunkOffset = 0;
    Reader.Packed = false;
    Reader.FromMod = false;
}

} // namespace

void ServeFileFromMemory(const char* path, const uint8_t* data, int32_t size) {
    Served.Data = path && size >= 0 ? data : nullptr;
    Served.Size = size;
    engine::CopyText(Served.Path, sizeof(Served.Path), path ? path : "");
}

void SetDataPackName(const char* name) {
    engine::CopyText(DataPackName, sizeof(DataPackName), name);
    PackProblem[0] = 0;
}

const char* DataPackProblem() {
    return PackProblem[0] ? PackProblem : nullptr;
}

bool OpenDataFile(const char* path, FileCursor* info) {
    FileCursor scratch;
    if (!info) info = &scratch;
    memset(info, 0, sizeof(*info));
    CloseDataFile();
    ResetReader();
    if (!path || !IsSafeDataPath(path)) {
        WriteLog("Couldn't load file '%s'", path ? path : "");
        return false;
    }

    char opened[FILE_PATH_SIZE];
    Reader.FromMod = Redirect(path, opened);
    info->FromMod = Reader.FromMod;

    if (engine::Engine.PackInUse && !Reader.FromMod) {
        engine::CopyText(Reader.Path, sizeof(Reader.Path), path);
        engine::CopyText(info->Path, sizeof(info->Path), path);
        int32_t offset = 0, size = 0;
        Reader.Handle = OpenMeasured(DataPackName, &Reader.FileSize);
        if (!Reader.Handle) ExplainPackFailure();
        if (!Reader.Handle ||
            !LookUpPackFile(Reader.Handle, Reader.FileSize, path, &offset, &size)) {
            CloseDataFile();
            ResetReader();
            WriteLog("Couldn't load file '%s'", path);
            return false;
        }
        // The handle stands at the data: the chunk ends there, empty.
        Reader.Packed = true;
        Reader.PackedOffset = offset;
        Reader.PackedSize = size;
        Reader.ChunkEnd = offset;
        info->Size = size;
        info->ChunkStart = offset;
        info->PackedOffset = offset;
        info->Packed = true;
    } else {
        engine::CopyText(Reader.Path, sizeof(Reader.Path), opened);
        engine::CopyText(info->Path, sizeof(info->Path), opened);
        Reader.Handle = OpenMeasured(opened, &Reader.FileSize);
        if (!Reader.Handle) {
            ResetReader();
            WriteLog("Couldn't load file '%s'", opened);
            return false;
        }
        Reader.PackedSize = static_cast<int32_t>(Reader.FileSize);
        info->Size = static_cast<int32_t>(Reader.FileSize);
        NoteOpenedFile(opened);
    }
    Reader.ChunkLength = 0;
    Reader.ChunkOffset = 0;
    WriteLog("Loaded File '%s'", info->Path);
    return true;
}

void ReadDataFile(void* dest, int32_t count) {
    uint8_t* out = static_cast<uint8_t*>(dest);
    while (count > 0) {
        if (Reader.ChunkOffset >= Reader.ChunkLength) {
            RefillChunk();
            if (Reader.ChunkLength == 0) break; // past the end: the rest reads as zero
        }
        int32_t n = std::min(count, Reader.ChunkLength - Reader.ChunkOffset);
        const uint8_t* in = Reader.Buffer + Reader.ChunkOffset;
        if (Reader.Packed) {
            for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(~in[i]);
        } else {
            memcpy(out, in, static_cast<size_t>(n));
        }
        Reader.ChunkOffset += n;
        out += n;
        count -= n;
    }
    if (count > 0) memset(out, 0, static_cast<size_t>(count));
}

void CloseDataFile() {
    if (Reader.Handle) fclose(Reader.Handle);
    Reader.Handle = nullptr;
}

void SavePosition(FileCursor* snapshot) {
    memset(snapshot, 0, sizeof(*snapshot));
    engine::CopyText(snapshot->Path, sizeof(snapshot->Path), Reader.Path);
    snapshot->Size = static_cast<int32_t>(Reader.FileSize);
    snapshot->PackedSize = Reader.PackedSize;
    snapshot->ChunkStart = static_cast<int32_t>(Reader.ChunkEnd - Reader.ChunkLength);
    snapshot->ChunkOffset = Reader.ChunkOffset;
    snapshot->PackedOffset = Reader.PackedOffset;
    snapshot->Packed = Reader.Packed;
    snapshot->FromMod = Reader.FromMod;
}

void RestorePosition(const FileCursor* snapshot) {
    CloseDataFile();
    ResetReader();
    Reader.FromMod = snapshot->FromMod;
    engine::CopyText(Reader.Path, sizeof(Reader.Path), snapshot->Path);
    if (engine::Engine.PackInUse && !Reader.FromMod) {
        Reader.Handle = OpenMeasured(DataPackName, &Reader.FileSize);
        Reader.Packed = true;
        Reader.PackedOffset = snapshot->PackedOffset;
        Reader.PackedSize = snapshot->PackedSize;
        // A snapshot that does not describe a file inside this pack is refused.
        if (Reader.Handle && (snapshot->PackedOffset < PACK_HEADER_SIZE ||
                              snapshot->PackedSize < 0 || FileEnd() > Reader.FileSize)) {
            CloseDataFile();
        }
    } else if (IsSafeDataPath(snapshot->Path)) {
        Reader.Handle = OpenMeasured(snapshot->Path, &Reader.FileSize);
        Reader.PackedSize = static_cast<int32_t>(Reader.FileSize);
    }
    if (!Reader.Handle) {
        ResetReader();
        WriteLog("Couldn't load file '%s'", snapshot->Path);
        return;
    }
    // Resume at the snapshot's chunk, kept inside the file.
    Reader.ChunkEnd = std::clamp<int64_t>(snapshot->ChunkStart, Reader.PackedOffset, FileEnd());
    fseek(Reader.Handle, static_cast<long>(Reader.ChunkEnd), SEEK_SET);
    RefillChunk();
    Reader.ChunkOffset = std::clamp(snapshot->ChunkOffset, 0, Reader.ChunkLength);
}

int32_t DataFilePosition() {
    return static_cast<int32_t>(Reader.ChunkEnd - Reader.ChunkLength + Reader.ChunkOffset -
                                Reader.PackedOffset);
}

void SeekDataFile(int32_t position) {
    if (!Reader.Handle) return;
    if (position < 0) {
        WriteLog("Seek to %d in '%s' clamped to 0", position, Reader.Path);
        position = 0;
    }
    Reader.ChunkEnd = static_cast<int64_t>(position) + Reader.PackedOffset;
    fseek(Reader.Handle, static_cast<long>(Reader.ChunkEnd), SEEK_SET);
    RefillChunk();
}

bool AtEndOfDataFile() {
    int64_t size = Reader.Packed ? Reader.PackedSize : Reader.FileSize;
    return DataFilePosition() >= size;
}

// ---- Stream reader ----------------------------------------------------------

bool OpenStream(const char* path, StreamFile* info) {
    if (info->Handle) fclose(info->Handle);
    memset(info, 0, sizeof(*info));
    if (!path || !IsSafeDataPath(path)) {
        WriteLog("Couldn't load file '%s'", path ? path : "");
        return false;
    }
    char opened[FILE_PATH_SIZE];
    info->FromMod = Redirect(path, opened);
    int64_t size = 0;
    if (engine::Engine.PackInUse && !info->FromMod) {
        engine::CopyText(info->Path, sizeof(info->Path), path);
        int32_t offset = 0, packedSize = 0;
        info->Handle = OpenMeasured(DataPackName, &size);
        if (!info->Handle || !LookUpPackFile(info->Handle, size, path, &offset, &packedSize)) {
            if (info->Handle) fclose(info->Handle);
            info->Handle = nullptr;
            WriteLog("Couldn't load file '%s'", path);
            return false;
        }
        info->Size = static_cast<int32_t>(size);
        info->PackedSize = packedSize;
        info->Offset = offset;
        info->PackedOffset = offset;
        info->Packed = true;
    } else {
        engine::CopyText(info->Path, sizeof(info->Path), opened);
        info->Handle = OpenMeasured(opened, &size);
        if (!info->Handle) {
            WriteLog("Couldn't load file '%s'", opened);
            return false;
        }
        info->Size = static_cast<int32_t>(size);
        info->PackedSize = static_cast<int32_t>(size);
    }
    WriteLog("Loaded File '%s'", info->Path);
    return true;
}

int32_t ReadStream(StreamFile* info, void* dest, int32_t count) {
    if (count <= 0) return 0;
    memset(dest, 0, static_cast<size_t>(count));
    int64_t p = static_cast<int64_t>(info->Offset) - info->PackedOffset;
    if (!info->Handle || p < 0 || p > info->PackedSize) return 0;
    size_t n = static_cast<size_t>(std::min<int64_t>(count, info->PackedSize - p));
    size_t got = n ? fread(dest, 1, n, info->Handle) : 0;
    info->Offset += static_cast<int32_t>(got);
    return static_cast<int32_t>(got);
}

int32_t SeekStream(StreamFile* info, int64_t offset, int origin) {
    int64_t base = 0;
    if (origin == STREAM_CUR)
        base = static_cast<int64_t>(info->Offset) - info->PackedOffset;
    else if (origin == STREAM_END)
        base = info->PackedSize;
    int64_t position = base + offset;
    // Before the file's start (or beyond what a position can hold) is refused:
    // in a pack that would reach into another file's data.
    if (!info->Handle || position < 0 || position > INT32_MAX - info->PackedOffset) return -1;
    info->Offset = static_cast<int32_t>(info->PackedOffset + position);
    return fseek(info->Handle, static_cast<long>(info->Offset), SEEK_SET) == 0 ? 0 : -1;
}

int32_t TellStream(StreamFile* info) {
    return info->Offset - info->PackedOffset;
}

int CloseStream(StreamFile* info) {
    if (info->Handle) fclose(info->Handle);
    info->Handle = nullptr;
    return 0;
}

} // namespace koral::file
