/*
 * Feeds the script compiler one stripped line at a time, from a memory block or from the main file
 * reader's current file. A non-null Memory selects the block in each source helper, so the line
 * reader runs the same way over both. Line text goes to the shared TextBuffer and is overwritten
 * by the next read, while its length and flags go to the caller's ScriptLine. Integer parsing is
 * separate and touches neither source nor buffer.
 */
#include "subsystems/script/compiler_source.h"

#include "data/reader.h"
#include "subsystems/script/compiler.h"

namespace koral::script {

bool SourceAtEnd(const ScriptSource& source) {
    if (source.Memory) return source.Position >= source.Size;
    return file::AtEndOfDataFile();
}

int32_t SourcePosition(const ScriptSource& source) {
    if (source.Memory) return source.Position;
    return file::DataFilePosition();
}

// A position in memory is clamped to 0..Size; one in a file is passed on unchanged. The line
// number lives in ScriptLine, so a caller that seeks back must restore it itself.
void SourceSeek(ScriptSource& source, int32_t position) {
    if (source.Memory) {
        source.Position = position < 0 ? 0 : (position > source.Size ? source.Size : position);
        return;
    }
    file::SeekDataFile(position);
}

static uint8_t SourceReadByte(ScriptSource& source) {
    if (source.Memory) {
        if (source.Position >= source.Size) return 0;
        return static_cast<uint8_t>(source.Memory[source.Position++]);
    }
    uint8_t byte = 0;
    file::ReadDataFile(&byte, 1);
    return byte;
}

namespace {
enum ReadState { READ_NORMAL, READ_STRING, READ_COMMENT };
}

// Called at the end of the source, this still counts a line and yields an empty one. Quote state
// is local, so an unclosed string ends with its line.
void ReadScriptLine(ScriptSource& source, ScriptLine* line) {
    line->Length = 0;
    line->Overlong = false;
    for (bool& blank : line->BlankAfter) blank = false;
    line->Number++;
    ReadState state = READ_NORMAL;
    uint8_t previous = 0;
    int32_t length = 0;
    // Bytes past the limit are dropped but still consumed, so the next call starts on the
    // following line.
    auto store = [&](uint8_t byte) {
        if (length < SCRIPT_LINE_LIMIT)
            TextBuffer[length++] = static_cast<char>(byte);
        else
            line->Overlong = true;
    };
    bool ended = SourceAtEnd(source);
    while (!ended) {
        uint8_t byte = SourceReadByte(source);
        bool lineEnd = false;
        // Two slashes start a comment, in or out of quotes; the first one,
        // already stored, is taken back.
        bool comment = byte == '/' && previous == '/' && length > 0 && !line->Overlong;
        switch (state) {
        case READ_NORMAL:
            if (byte == ' ' || byte == '\t') {
                // For `if x` the blank arrives with two characters stored and sets BlankAfter[2];
                // `ifx` leaves it clear.
                if (length < BLANK_MARK_COUNT) line->BlankAfter[length] = true;
            } else if (byte == '\r' || byte == ';') {
            } else if (byte == '\n') {
                lineEnd = true;
            } else if (byte == '"') {
                store(byte);
                state = READ_STRING;
            } else if (comment) {
                --length;
                state = READ_COMMENT;
            } else {
                store(byte);
            }
            break;
        case READ_STRING:
            if (byte == '\t' || byte == '\r' || byte == ';') {
            } else if (byte == '\n') {
                lineEnd = true;
            } else if (byte == '"') {
                store(byte);
                state = READ_NORMAL;
            } else if (comment) {
                --length;
                state = READ_COMMENT;
            } else {
                store(byte);
            }
            break;
        case READ_COMMENT:
            if (byte == '\n') lineEnd = true;
            break;
        }
        // Dropped bytes count too, so `/ /` is not a comment.
        previous = byte;
        ended = lineEnd || SourceAtEnd(source);
    }
    TextBuffer[length] = 0;
    line->Length = length;
    line->EndOfSource = SourceAtEnd(source);
}

bool ParseScriptInteger(const char* text, int32_t* value) {
    char first = text[0];
    if (!(first == '+' || first == '-' || (first >= '0' && first <= '9'))) return false;
    int32_t i = 0;
    bool negative = false;
    if (first == '-' || first == '+') {
        negative = first == '-';
        ++i;
    }
    uint32_t result = 0;
    if (text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        for (i += 2; text[i]; ++i) {
            char c = text[i];
            if (c < '0' || c > 'F') return false;
            uint32_t digit = c <= '9' ? static_cast<uint32_t>(c - '0')
                                      : (c >= 'A' ? static_cast<uint32_t>(c - 'A' + 10) : 0u);
            result = result * 16u + digit;
        }
    } else {
        for (; text[i]; ++i) {
            char c = text[i];
            if (c < '0' || c > '9') return false;
            result = result * 10u + static_cast<uint32_t>(c - '0');
        }
    }
    // Unsigned negation wraps: -2147483648 parses exactly, and 4294967295 without a sign becomes
    // -1.
    if (negative) result = 0u - result;
    *value = static_cast<int32_t>(result);
    return true;
}

} // namespace koral::script
