#pragma once
// The files a running game read, watched for changes while a developer edits
// them: with the watch on, every file the main reader opens from the disk is
// noted with its size and last-write time, and a check compares them with the
// disk again. Main thread only; fixed tables, nothing allocated.

#include <cstdint>

namespace koral::file {

// Files watched at once; files opened beyond them are not watched (said once
// in the log).
constexpr int WATCHED_FILE_COUNT = 512;

// Start-up: the watch is on only in a folder build with the developer
// shortcuts on. Switching it either way forgets every noted file.
void WatchLoadedFiles(bool on);
bool WatchingLoadedFiles();

// Forgets every noted file (a stage's full load, before it reads its files).
void ForgetWatchedFiles();
int32_t WatchedFileCount();

// The main reader, after it opened `path` from the disk: noted with its
// current state when the watch is on and it is not noted yet.
void NoteOpenedFile(const char* path);

// Whether `path` is noted (the main reader opened it since the watch last
// forgot its files).
bool IsWatchedFile(const char* path);

// The first noted file whose size or last-write time differs from the noted
// one (or that is gone, or came back), or null. Opens no file.
const char* FindChangedFile();
// Takes every noted file's current state as the one to compare against.
void RestampWatchedFiles();

} // namespace koral::file
