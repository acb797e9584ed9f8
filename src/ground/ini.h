#pragma once
// IniDocument: the small INI reader and writer behind "settings.ini" and the
// mods' "mod.ini". A document is a fixed table of entries in file order;
// nothing allocates. Main thread only (one document per caller).
//
// Limits: a line of INI_LINE_LIMIT characters or more, an entry beyond
// INI_ENTRY_COUNT, a section name of INI_SECTION_SIZE characters or more, a
// section beyond INI_SECTION_COUNT distinct names and a key of INI_KEY_SIZE
// characters or more are refused with a log line; a refused section header
// also refuses the entries below it up to the next accepted header. Reading
// goes on with the next line.

#include <cstddef>
#include <cstdint>

namespace koral::engine {

constexpr int INI_ENTRY_COUNT = 128;  // entries per document
constexpr int INI_SECTION_COUNT = 10; // distinct section names per document
constexpr int INI_SECTION_SIZE = 32;  // section name field (31 characters)
constexpr int INI_KEY_SIZE = 64;      // key field (63 characters)
constexpr int INI_VALUE_SIZE = 256;   // value field (255 characters)
constexpr int INI_LINE_SIZE = 256;    // line buffer, end-of-line character included
constexpr int INI_LINE_LIMIT = 255;   // refused line length (end of line not counted)
constexpr int INI_PATH_SIZE = 1024;   // WriteTo's "<path>.tmp", terminator included

enum IniType : uint8_t { INI_TEXT = 0, INI_INT = 1, INI_FLOAT = 2, INI_BOOL = 3, INI_COMMENT = 4 };

struct IniEntry {
    char Section[INI_SECTION_SIZE]; // empty before the first section header
    bool HasSection;                // read below a section header
    char Key[INI_KEY_SIZE];
    char Value[INI_VALUE_SIZE];
    uint8_t Type; // IniType; only INI_COMMENT changes how the entry is written
};

struct IniDocument {
    IniEntry Entries[INI_ENTRY_COUNT];
    int32_t Count;

    // Empties the document.
    void Clear();
    // Empties the document, then reads the file line by line. A file that does
    // not open logs "ERROR: Couldn't open file '%s'!" and leaves it empty (false).
    bool ReadFrom(const char* path);

    // The first entry whose section and key equal the arguments exactly (use
    // "" for entries before any header). False, `out` untouched, when none.
    bool FindText(const char* section, const char* key, char* out, size_t outSize) const;
    // Leading blanks, optional sign, decimal digits (none: 0); clamped to int32.
    bool FindInt(const char* section, const char* key, int32_t* out) const;
    // Leading blanks, a decimal number with optional fraction and exponent
    // (none: 0), in double precision.
    bool FindFloat(const char* section, const char* key, double* out) const;
    // True only for exactly "true" or "1".
    bool FindBool(const char* section, const char* key, bool* out) const;

    // Replace the value of (section, key), or append a new entry. False with a
    // log line when the table or the section list is full or a name is too
    // long; a value longer than the field is cut short with a log line.
    bool StoreText(const char* section, const char* key, const char* value);
    bool StoreInt(const char* section, const char* key, int32_t value);
    bool StoreFloat(const char* section, const char* key, double value);
    bool StoreBool(const char* section, const char* key, bool value);
    bool StoreComment(const char* section, const char* key, const char* text);

    // Writes every entry: the entries without a section first, an empty line,
    // then each section's header and entries, an empty line between sections.
    // Written to a new "<path>.tmp" in the same folder, flushed and synced to
    // disk, then renamed over the file, so a write killed at any moment
    // leaves the complete old or the complete new file. Any failure (create,
    // write, flush, sync, close, rename) removes the temporary file, keeps the
    // old one and logs "ERROR: Couldn't open file '%s' for writing!" (false).
    bool WriteTo(const char* path) const;
};

} // namespace koral::engine
