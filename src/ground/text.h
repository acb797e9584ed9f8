#pragma once
// Fixed-size text fields and the engine's one name-matching rule.
// Every copy into a fixed field goes through CopyText; nothing uses strcpy,
// strcat or sprintf.

#include <cstddef>

namespace koral::engine {

// Copies src into dst (capacity dstSize, always zero-terminated when dstSize > 0).
// Returns false when src did not fit and was cut short.
bool CopyText(char* dst, size_t dstSize, const char* src);

// Copies at most count characters of src (stops early at a zero byte).
bool CopyTextN(char* dst, size_t dstSize, const char* src, size_t count);

// Appends src to the zero-terminated text in dst; false when cut short.
bool AppendText(char* dst, size_t dstSize, const char* src);

// Two characters match when equal or when their codes differ by exactly 32.
inline bool CharsMatch(char a, char b) {
    int d = static_cast<unsigned char>(a) - static_cast<unsigned char>(b);
    return d == 0 || d == 32 || d == -32;
}

// Names match when both have the same length and every pair of characters matches.
bool NamesMatch(const char* a, const char* b);
bool NamesMatchN(const char* a, size_t lenA, const char* b, size_t lenB);

// ASCII lower case of one character.
inline char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

} // namespace koral::engine
