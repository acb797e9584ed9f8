// IniDocument: reading, looking up, storing and writing INI entries.
#include "ground/ini.h"

#include "ground/log.h"
#include "ground/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace koral::engine {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Number of distinct non-empty section names among the entries.
int SectionCount(const IniDocument& doc) {
    int count = 0;
    for (int i = 0; i < doc.Count; ++i) {
        const char* name = doc.Entries[i].Section;
        if (!name[0]) continue;
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j) seen = strcmp(doc.Entries[j].Section, name) == 0;
        if (!seen) ++count;
    }
    return count;
}

bool SectionKnown(const IniDocument& doc, const char* section) {
    for (int i = 0; i < doc.Count; ++i)
        if (strcmp(doc.Entries[i].Section, section) == 0) return true;
    return false;
}

int FindEntry(const IniDocument& doc, const char* section, const char* key) {
    for (int i = 0; i < doc.Count; ++i)
        if (strcmp(doc.Entries[i].Section, section) == 0 && strcmp(doc.Entries[i].Key, key) == 0)
            return i;
    return -1;
}

// Appends one entry after checking every limit; false with a log line when
// one is exceeded.
bool AppendEntry(IniDocument* doc, const char* section, bool hasSection, const char* key,
                 const char* value, uint8_t type) {
    if (doc->Count >= INI_ENTRY_COUNT) {
        WriteLog("INI: more than %d entries; '%s' refused", INI_ENTRY_COUNT, key);
        return false;
    }
    if (strlen(section) >= static_cast<size_t>(INI_SECTION_SIZE)) {
        WriteLog("INI: section name of %d characters or more; '%s' refused", INI_SECTION_SIZE, key);
        return false;
    }
    if (section[0] && !SectionKnown(*doc, section) && SectionCount(*doc) >= INI_SECTION_COUNT) {
        WriteLog("INI: more than %d sections; '%s' in section '%s' refused", INI_SECTION_COUNT, key,
                 section);
        return false;
    }
    if (strlen(key) >= static_cast<size_t>(INI_KEY_SIZE)) {
        WriteLog("INI: key of %d characters or more refused", INI_KEY_SIZE);
        return false;
    }
    IniEntry& e = doc->Entries[doc->Count++];
    CopyText(e.Section, sizeof(e.Section), section);
    e.HasSection = hasSection;
    CopyText(e.Key, sizeof(e.Key), key);
    if (!CopyText(e.Value, sizeof(e.Value), value))
        WriteLog("INI: value of '%s' cut to %d characters", key, INI_VALUE_SIZE - 1);
    e.Type = type;
    return true;
}

// The state of reading one file.
struct ReadState {
    char Section[INI_LINE_SIZE]; // current section (a refused one is never kept)
    bool HasSection;
    bool Skipping; // below a refused section header
};

// One line, its end-of-line character (if any) still on it.
void ParseLine(IniDocument* doc, const char* line, ReadState* state, const char* path, int number) {
    // Comment lines.
    if (line[0] == '#') return;

    // "[name": an opening bracket and at least one character that is neither
    // bracket; the name runs to the next bracket (or the end of the line).
    if (line[0] == '[' && line[1] && line[1] != '[' && line[1] != ']') {
        size_t n = 1;
        while (line[n] && line[n] != '[' && line[n] != ']') ++n;
        size_t length = n - 1;
        if (length >= static_cast<size_t>(INI_SECTION_SIZE)) {
            WriteLog("INI: '%s' line %d: section name of %d characters or more; the section is "
                     "skipped",
                     path, number, INI_SECTION_SIZE);
            state->Skipping = true;
            return;
        }
        CopyTextN(state->Section, sizeof(state->Section), line + 1, length);
        state->HasSection = true;
        state->Skipping = false;
        return;
    }

    // key, optional blanks, "=", optional blanks, value up to a tab or line end.
    size_t k = 0;
    while (line[k] && line[k] != ' ' && line[k] != '=') ++k;
    if (k == 0) return;
    size_t p = k;
    while (line[p] && IsBlank(line[p]) && line[p] != '=') ++p;
    if (line[p] != '=') return;
    ++p;
    // Blanks after "=" are skipped; a value made only of blanks is no value.
    while (line[p] && IsBlank(line[p])) ++p;
    size_t v = p;
    while (line[v] && line[v] != '\t' && line[v] != '\r' && line[v] != '\n') ++v;
    if (v == p) return;

    if (state->Skipping) {
        WriteLog("INI: '%s' line %d: entry of a refused section skipped", path, number);
        return;
    }
    char key[INI_LINE_SIZE];
    char value[INI_LINE_SIZE];
    CopyTextN(key, sizeof(key), line, k);
    CopyTextN(value, sizeof(value), line + p, v - p);
    AppendEntry(doc, state->HasSection ? state->Section : "", state->HasSection, key, value,
                INI_TEXT);
}

// The run of text a decimal number occupies at the start of s (after blanks).
size_t NumberPrefix(const char* s, bool allowFraction) {
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    size_t digits = 0;
    while (s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (allowFraction && s[i] == '.') {
        size_t j = i + 1;
        size_t fraction = 0;
        while (s[j] >= '0' && s[j] <= '9') ++j, ++fraction;
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0) return 0;
    if (allowFraction && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (s[j] == '+' || s[j] == '-') ++j;
        if (s[j] >= '0' && s[j] <= '9') {
            while (s[j] >= '0' && s[j] <= '9') ++j;
            i = j;
        }
    }
    return i;
}

} // namespace

void IniDocument::Clear() {
    Count = 0;
}

bool IniDocument::ReadFrom(const char* path) {
    Clear();
    FILE* f = fopen(path, "rb");
    if (!f) {
        WriteLog("ERROR: Couldn't open file '%s'!", path);
        return false;
    }
    ReadState state;
    state.Section[0] = 0;
    state.HasSection = false;
    state.Skipping = false;
    char line[INI_LINE_SIZE];
    int number = 0;
    for (;;) {
        int c = fgetc(f);
        if (c == EOF) break;
        ++number;
        size_t length = 0; // characters before the end of the line
        bool tooLong = false;
        while (c != EOF && c != '\n' && c != '\r') {
            if (length < static_cast<size_t>(INI_LINE_LIMIT - 1))
                line[length] = static_cast<char>(c);
            else
                tooLong = true;
            ++length;
            c = fgetc(f);
        }
        size_t end = tooLong ? 0 : length;
        if (c == '\r') {
            int next = fgetc(f);
            if (next != '\n' && next != EOF) ungetc(next, f);
        }
        if (tooLong) {
            WriteLog("INI: '%s' line %d has %d characters or more; line skipped", path, number,
                     INI_LINE_LIMIT);
            continue;
        }
        if (c == '\n' || c == '\r') line[end++] = static_cast<char>(c);
        line[end] = 0;
        ParseLine(this, line, &state, path, number);
    }
    fclose(f);
    return true;
}

bool IniDocument::FindText(const char* section, const char* key, char* out, size_t outSize) const {
    int i = FindEntry(*this, section, key);
    if (i < 0) return false;
    CopyText(out, outSize, Entries[i].Value);
    return true;
}

bool IniDocument::FindInt(const char* section, const char* key, int32_t* out) const {
    int i = FindEntry(*this, section, key);
    if (i < 0) return false;
    const char* s = Entries[i].Value;
    while (IsBlank(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int64_t value = 0;
    while (*s >= '0' && *s <= '9') {
        if (value <= INT64_C(0x100000000)) value = value * 10 + (*s - '0');
        ++s;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    *out = static_cast<int32_t>(value);
    return true;
}

bool IniDocument::FindFloat(const char* section, const char* key, double* out) const {
    int i = FindEntry(*this, section, key);
    if (i < 0) return false;
    const char* s = Entries[i].Value;
    while (IsBlank(*s)) ++s;
    size_t n = NumberPrefix(s, true);
    char number[INI_VALUE_SIZE];
    CopyTextN(number, sizeof(number), s, n);
    *out = n ? strtod(number, nullptr) : 0.0;
    return true;
}

bool IniDocument::FindBool(const char* section, const char* key, bool* out) const {
    int i = FindEntry(*this, section, key);
    if (i < 0) return false;
    *out = strcmp(Entries[i].Value, "true") == 0 || strcmp(Entries[i].Value, "1") == 0;
    return true;
}

bool IniDocument::StoreText(const char* section, const char* key, const char* value) {
    int i = FindEntry(*this, section, key);
    if (i < 0) return AppendEntry(this, section, section[0] != 0, key, value, INI_TEXT);
    if (!CopyText(Entries[i].Value, sizeof(Entries[i].Value), value))
        WriteLog("INI: value of '%s' cut to %d characters", key, INI_VALUE_SIZE - 1);
    Entries[i].Type = INI_TEXT;
    return true;
}

bool IniDocument::StoreInt(const char* section, const char* key, int32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "%d", value);
    if (!StoreText(section, key, text)) return false;
    Entries[FindEntry(*this, section, key)].Type = INI_INT;
    return true;
}

bool IniDocument::StoreFloat(const char* section, const char* key, double value) {
    char text[INI_VALUE_SIZE];
    snprintf(text, sizeof(text), "%f", value);
    if (!StoreText(section, key, text)) return false;
    Entries[FindEntry(*this, section, key)].Type = INI_FLOAT;
    return true;
}

bool IniDocument::StoreBool(const char* section, const char* key, bool value) {
    if (!StoreText(section, key, value ? "true" : "false")) return false;
    Entries[FindEntry(*this, section, key)].Type = INI_BOOL;
    return true;
}

bool IniDocument::StoreComment(const char* section, const char* key, const char* text) {
    if (!StoreText(section, key, text)) return false;
    Entries[FindEntry(*this, section, key)].Type = INI_COMMENT;
    return true;
}

static void WriteEntry(FILE* f, const IniEntry& e) {
    if (e.Type == INI_COMMENT)
        fprintf(f, "; %s\n", e.Value);
    else
        fprintf(f, "%s=%s\n", e.Key, e.Value);
}

// Creates "<path>.tmp" beside the file, always as a new file of ours: a stale
// temporary file left by a killed process is removed first, and whatever
// still stands in that name (a folder, a link made between the two calls) makes
// the open fail instead of being written through.
static FILE* CreateTemporary(const char* temp) {
    unlink(temp);
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(temp);
    }
    return f;
}

bool IniDocument::WriteTo(const char* path) const {
    char temp[INI_PATH_SIZE];
    if (!CopyText(temp, sizeof(temp), path) || !AppendText(temp, sizeof(temp), ".tmp")) {
        WriteLog("ERROR: Couldn't open file '%s' for writing!", path);
        return false;
    }
    FILE* f = CreateTemporary(temp);
    if (!f) {
        WriteLog("ERROR: Couldn't open file '%s' for writing!", path);
        return false;
    }
    // The distinct section names in the order of their first entry.
    const char* sections[INI_SECTION_COUNT];
    int sectionCount = 0;
    for (int i = 0; i < Count; ++i) {
        const char* name = Entries[i].Section;
        if (!name[0]) continue;
        bool seen = false;
        for (int j = 0; j < sectionCount && !seen; ++j) seen = strcmp(sections[j], name) == 0;
        if (!seen && sectionCount < INI_SECTION_COUNT) sections[sectionCount++] = name;
    }
    for (int i = 0; i < Count; ++i)
        if (!Entries[i].Section[0]) WriteEntry(f, Entries[i]);
    fputs("\n", f);
    for (int s = 0; s < sectionCount; ++s) {
        fprintf(f, "[%s]\n", sections[s]);
        for (int i = 0; i < Count; ++i)
            if (strcmp(Entries[i].Section, sections[s]) == 0) WriteEntry(f, Entries[i]);
        if (s + 1 < sectionCount) fputs("\n", f);
    }
    // Every byte must have reached the disk before the new file takes the old
    // one's name: a write error anywhere (the stream's error flag), a failed
    // flush, sync or close keeps the old file and drops the temporary one.
    bool ok = fflush(f) == 0 && !ferror(f) && fsync(fileno(f)) == 0;
    ok = (fclose(f) == 0) && ok;
    if (!ok || rename(temp, path) != 0) {
        unlink(temp);
        WriteLog("ERROR: Couldn't open file '%s' for writing!", path);
        return false;
    }
    return true;
}

} // namespace koral::engine
