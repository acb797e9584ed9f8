/*
 * Formats each message into a stack buffer, prints it, then opens, appends to and closes the file,
 * so no handle stays open between calls.
 */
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

void WriteLog(const char* format, ...) {
    if (!EngineDebugMode.load(std::memory_order_relaxed)) return;
    // A buffer per call: the audio thread logs too.
    char message[LOG_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    printf("%s\n", message);
    FILE* f = fopen(LogFilePath, "a");
    // When the file cannot be opened, the message has still reached standard output.
    if (!f) return;
    fprintf(f, "%s\n", message);
    fclose(f);
}

} // namespace koral::engine
