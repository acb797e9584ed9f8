/*
 * Bounded text copying and name comparison: CopyText and AppendText both end in CopyTextN, which
 * does the cutting and writes the terminator.
 */
#include "ground/text.h"

#include <cstring>

namespace koral::engine {

bool CopyTextN(char* dst, size_t dstSize, const char* src, size_t count) {
    if (dstSize == 0) return false;
    size_t i = 0;
    bool fits = true;
    for (; i < count && src[i] != 0; ++i) {
        // One byte stays free for the terminator: with dstSize 4, "abcd" stops at i = 3 and leaves
        // "abc".
        if (i + 1 >= dstSize) {
            fits = false;
            break;
        }
        dst[i] = src[i];
    }
    dst[i] = 0;
    return fits;
}

bool CopyText(char* dst, size_t dstSize, const char* src) {
    return CopyTextN(dst, dstSize, src, static_cast<size_t>(-1));
}

bool AppendText(char* dst, size_t dstSize, const char* src) {
    size_t used = strnlen(dst, dstSize);
    // Without a zero byte inside dstSize there is no end to append at; dst stays unchanged.
    if (used >= dstSize) return false;
    return CopyText(dst + used, dstSize - used, src);
}

bool NamesMatchN(const char* a, size_t lenA, const char* b, size_t lenB) {
    if (lenA != lenB) return false;
    for (size_t i = 0; i < lenA; ++i)
        if (!CharsMatch(a[i], b[i])) return false;
    return true;
}

bool NamesMatch(const char* a, const char* b) {
    return NamesMatchN(a, strlen(a), b, strlen(b));
}

} // namespace koral::engine
