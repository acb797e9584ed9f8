#pragma once
// A scratch game folder for loader tests: a fresh directory made current for
// the test's lifetime, with helpers to write files under it.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace koral::test {

class GameDir {
public:
    GameDir() {
        old_ = std::filesystem::current_path();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "koral-gfx-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        dir_ = mkdtemp(buf.data());
        std::filesystem::current_path(dir_);
    }
    ~GameDir() {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    GameDir(const GameDir&) = delete;
    GameDir& operator=(const GameDir&) = delete;

    void Write(const std::string& path, const std::vector<uint8_t>& bytes) const {
        std::filesystem::path p = dir_ / path;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path old_, dir_;
};

} // namespace koral::test
