#pragma once
// The message log: one line per message on standard output and appended to
// "log.txt". Silent (nothing formatted, the file untouched) unless
// EngineDebugMode is on. Safe to call from the main thread and the audio thread.

namespace koral::engine {

// Capacity of one formatted message; longer messages are cut short.
constexpr int LOG_MESSAGE_SIZE = 256;

void WriteLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Where log lines go besides standard output (default "log.txt"); tests point
// it elsewhere. Not thread-safe: set it before anything logs.
void SetLogFilePath(const char* path);

} // namespace koral::engine
