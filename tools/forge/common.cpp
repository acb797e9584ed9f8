// Byte buffers, files, text sources and palettes of the content builder.
#include "forge/forge.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace koral::forge {

// The length byte can hold no more than 255, so a longer string is cut to its first 255 bytes; a
// 300-byte string gives the byte 255 and then 255 bytes. An empty string gives a single zero byte.
void Bytes::Text(const std::string& s) {
    size_t n = s.size() > 255 ? 255 : s.size();
    U8(static_cast<int>(n));
    Data.insert(Data.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

// Both steps before the write feed one result: the error code of create_directories is dropped
// because a folder that could not be made shows up as a failed fopen. An empty vector still
// creates an empty file.
bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes, Diagnostics* diag) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    FILE* f = fopen(path.string().c_str(), "wb");
    bool ok = f != nullptr;
    if (ok && !bytes.empty()) ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes what stdio still buffers, so a full disk may only show here. The file is
    // closed even when the write came up short.
    if (f && fclose(f) != 0) ok = false;
    if (!ok) diag->Error(path.string(), "cannot write the file");
    return ok;
}

// When the file cannot be opened, out keeps its old content; otherwise it is replaced.
bool ReadFileBytes(const fs::path& path, std::vector<uint8_t>* out) {
    FILE* f = fopen(path.string().c_str(), "rb");
    if (!f) return false;
    out->clear();
    uint8_t buffer[8192];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        out->insert(out->end(), buffer, buffer + n);
    fclose(f);
    return true;
}

bool ParseInt(const std::string& token, int64_t* value) {
    if (token.empty()) return false;
    char* end = nullptr;
    // Base 0 lets the prefix pick the base: "0x10" is 16, "010" is 8 and "10" is 10.
    long long v = strtoll(token.c_str(), &end, 0);
    // Parsing must end at the terminator, so "12a" is refused and the caller's value stays
    // untouched.
    if (end == nullptr || *end != 0) return false;
    *value = v;
    return true;
}

namespace {

std::vector<std::string> Tokenise(const std::string& line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == ';') {
            // This is reached only where a token would start, so "a;b" stays one token while "a
            // ;b" gives just "a".
            break; // a comment runs to the end of the line

        } else if (c == '"') {
            size_t end = line.find('"', i + 1);
            // An unclosed quote takes the rest of the line; i then lands past the end and stops
            // the loop.
            if (end == std::string::npos) end = line.size();
            tokens.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
            tokens.push_back(line.substr(start, i - start));
        }
    }
    return tokens;
}

} // namespace

bool ReadSource(const fs::path& path, SourceFile* out, Diagnostics* diag) {
    std::vector<uint8_t> bytes;
    out->Name = path.string();
    out->Lines.clear();
    if (!ReadFileBytes(path, &bytes)) {
        diag->Error(path.string(), "cannot read the file");
        return false;
    }
    std::string text(bytes.begin(), bytes.end());
    size_t start = 0;
    int number = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines are counted before they are dropped, so the numbers in messages match the
        // file as an editor shows it.
        ++number;
        SourceLine sl{number, Tokenise(line), line};
        if (!sl.Tokens.empty()) out->Lines.push_back(std::move(sl));
        // Without this break a last line with no newline would be followed by one more, empty
        // pass.
        if (end == text.size()) break;
        start = end + 1;
    }
    return true;
}

bool ReadPalette(const fs::path& path, Palette* out, Diagnostics* diag) {
    SourceFile src;
    // Filling with zeros first gives black to unlisted entries and a full 768 bytes even when
    // reading fails.
    out->assign(768, 0);
    if (!ReadSource(path, &src, diag)) return false;
    bool ok = true;
    for (const SourceLine& line : src.Lines) {
        int64_t index, r, g, b;
        const auto& t = line.Tokens;
        if (t.size() == 2 && t[1].size() == 7 && t[1][0] == '#' && ParseInt(t[0], &index)) {
            long rgb = strtol(t[1].c_str() + 1, nullptr, 16);
            // For "5 #40A040" this gives 64, 160 and 64, stored at bytes 15 to 17.
            r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
        } else if (!(t.size() == 4 && ParseInt(t[0], &index) && ParseInt(t[1], &r) &&
                     ParseInt(t[2], &g) && ParseInt(t[3], &b))) {
            diag->Error(src.Where(line), "expected 'INDEX R G B' or 'INDEX #RRGGBB'");
            ok = false;
            continue;
        }
        // Checking the index here keeps the three writes below within byte 767.
        if (index < 0 || index > 255 || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) {
            diag->Error(src.Where(line), "palette index or colour out of range");
            ok = false;
            continue;
        }
        (*out)[index * 3] = static_cast<uint8_t>(r);
        (*out)[index * 3 + 1] = static_cast<uint8_t>(g);
        (*out)[index * 3 + 2] = static_cast<uint8_t>(b);
    }
    return ok;
}

} // namespace koral::forge
