/*
 * Makes, enters and removes a test's temporary folder, and reads and writes whole files. Both
 * write overloads end in WriteRaw, which throws on failure, while both readers end in ReadRaw,
 * which returns empty bytes instead.
 */
#include "common/game_folder.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

namespace koral::testing {

namespace fs = std::filesystem;

namespace {

void WriteRaw(const fs::path& path, const void* data, size_t size) {
    if (path.has_parent_path()) {
        // The error is dropped here because a missing folder makes the fopen below fail, and that
        // throws with the path.
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
    }
    FILE* f = fopen(path.c_str(), "wb");
    bool written = f && (size == 0 || fwrite(data, 1, size, f) == size);
    // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed write.
    if (f && fclose(f) != 0) written = false;
    if (!written) throw std::runtime_error("cannot write " + path.string());
}

template <class Bytes> Bytes ReadRaw(const fs::path& path) {
    Bytes bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

} // namespace

void WriteFile(const fs::path& path, const std::string& bytes) {
    WriteRaw(path, bytes.data(), bytes.size());
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    WriteRaw(path, bytes.data(), bytes.size());
}

std::string ReadFile(const fs::path& path) {
    return ReadRaw<std::string>(path);
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
    return ReadRaw<std::vector<uint8_t>>(path);
}

GameFolder::GameFolder(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / ("koral-" + name + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make the folder " + pattern);
    path_ = pattern;
}

GameFolder::~GameFolder() {
    std::error_code ec;
    // Leaves the folder before deleting it; the error codes keep the destructor from throwing.
    if (!previous_.empty()) fs::current_path(previous_, ec);
    fs::remove_all(path_, ec);
}

void GameFolder::Enter() {
    // Only the first call records the old directory; a second would otherwise save the temporary
    // folder itself.
    if (previous_.empty()) previous_ = fs::current_path();
    fs::current_path(path_); // throws fs::filesystem_error, a std::runtime_error
}

} // namespace koral::testing
