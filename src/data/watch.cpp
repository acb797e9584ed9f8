// The watched files: the table of what the main reader opened and the check
// against the disk.
#include "data/watch.h"

#include "data/reader.h"
#include "ground/log.h"
#include "ground/text.h"
#include "platform/platform.h"

#include <cstring>

namespace koral::file {

namespace {

// Paths enter a fixed table as the main reader opens them, each with its disk state at that
// moment, and a later check queries the disk again and compares. Only the first WatchedCount
// entries are live, so forgetting just resets the count. A check never updates the stored state,
// so a difference is reported again until the files are restamped or forgotten.
struct WatchedFile {
    char Path[FILE_PATH_SIZE];
    platform::FileState State;
};

WatchedFile Watched[WATCHED_FILE_COUNT];
int32_t WatchedCount = 0;
bool Watching = false;
bool FullReported = false;

bool SameState(const platform::FileState& a, const platform::FileState& b) {
    return a.Exists == b.Exists && a.Size == b.Size && a.Modified == b.Modified;
}

} // namespace

void WatchLoadedFiles(bool on) {
    Watching = on;
    // FindChangedFile does not test Watching; the emptied table is what makes it return null once
    // the watch is off.
    ForgetWatchedFiles();
}

bool WatchingLoadedFiles() {
    return Watching;
}

void ForgetWatchedFiles() {
    WatchedCount = 0;
    FullReported = false;
}

int32_t WatchedFileCount() {
    return WatchedCount;
}

bool IsWatchedFile(const char* path) {
    for (int32_t i = 0; path && i < WatchedCount; ++i)
        if (std::strcmp(Watched[i].Path, path) == 0) return true;
    return false;
}

void NoteOpenedFile(const char* path) {
    // A file opened again keeps its first state, so a change between the two opens is still found.
    if (!Watching || !path || IsWatchedFile(path)) return;
    if (WatchedCount >= WATCHED_FILE_COUNT) {
        if (!FullReported)
            engine::WriteLog("Watching %d files already: '%s' and later ones are not watched",
                             WATCHED_FILE_COUNT, path);
        FullReported = true;
        return;
    }
    WatchedFile& file = Watched[WatchedCount++];
    engine::CopyText(file.Path, sizeof(file.Path), path);
    platform::QueryFileState(path, &file.State);
}

const char* FindChangedFile() {
    for (int32_t i = 0; i < WatchedCount; ++i) {
        platform::FileState now;
        platform::QueryFileState(Watched[i].Path, &now);
        // The returned pointer is into the table: use it before the files are forgotten and new
        // ones overwrite the entry.
        if (!SameState(now, Watched[i].State)) return Watched[i].Path;
    }
    return nullptr;
}

void RestampWatchedFiles() {
    for (int32_t i = 0; i < WatchedCount; ++i)
        platform::QueryFileState(Watched[i].Path, &Watched[i].State);
}

} // namespace koral::file
