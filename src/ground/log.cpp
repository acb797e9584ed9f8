#include "ground/log.h"

#include "ground/engine.h"
#include "ground/text.h"

#include <cstdarg>
#include <cstdio>

namespace koral::engine {

static char LogFilePath[256] = "log.txt";

void SetLogFilePath(const char* path) {
    CopyText(LogFilePath, sizeof(LogFilePath), path);
}

// Standard output and the log file, for a formatted message.
static void PutLogLine(const char* message) {
    printf("%s\n", message);
    FILE* f = fopen(LogFilePath, "a");
    if (!f) return;
    fprintf(f, "%s\n", message);
    fclose(f);
}

void WriteLog(const char* format, ...) {
    if (!EngineDebugMode.load(std::memory_order_relaxed)) return;
    // A buffer per call: the audio thread logs too.
    char message[LOG_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    PutLogLine(message);
}

void WriteErrorLog(const char* format, ...) {
    char message[LOG_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    // One write, so lines from the two threads do not mix.
    fprintf(stderr, "koral: %s\n", message);
    if (EngineDebugMode.load(std::memory_order_relaxed)) PutLogLine(message);
}

} // namespace koral::engine
