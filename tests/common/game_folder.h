#pragma once
// A temporary game folder for the tests: a new empty folder with a unique
// name under the system's temporary folder, removed with all it holds when
// the object goes, even when the test stopped halfway. Files are written by a
// path relative to it (their folders made on the way) and read back. Enter()
// makes it the working directory, where the engine looks for Data/, Data.bin,
// settings.ini and its log; the one before comes back when the object goes.
//
// Made as a fixture's member, the folder is there before SetUp() and goes
// after TearDown(), so a TearDown() that closes files still runs inside it.
// Failures to make, enter or write throw std::runtime_error: the test that
// asked fails with the path in its message.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace koral::testing {

// Writes `bytes` to the file at `path`, making its parent folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

class GameFolder {
public:
    // The folder is named "koral-" + `name` + "-" and six random characters.
    explicit GameFolder(const std::string& name);
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // A path inside the folder (an absolute `relative` is kept as it is).
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

    // Makes the folder the working directory until the object goes.
    void Enter();

    void Write(const std::filesystem::path& relative, const std::string& bytes) const {
        WriteFile(path_ / relative, bytes);
    }
    void Write(const std::filesystem::path& relative, const std::vector<uint8_t>& bytes) const {
        WriteFile(path_ / relative, bytes);
    }
    std::string Read(const std::filesystem::path& relative) const {
        return ReadFile(path_ / relative);
    }
    std::vector<uint8_t> ReadBytes(const std::filesystem::path& relative) const {
        return ReadFileBytes(path_ / relative);
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_; // the working directory before Enter(); empty until then
};

} // namespace koral::testing
