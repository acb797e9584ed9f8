#pragma once
// A temporary game folder for stage tests: the working directory moves into
// it for the test, files are written under Data/, and the log goes to a file
// the test can read back.

#include "common/game_folder.h"
#include "ground/engine.h"
#include "ground/log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace koral::stage::test {

// Big-endian byte builder for stage files.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& U8(int v) {
        data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& U16(int v) { return U8(v >> 8).U8(v); }
    Bytes& Raw(std::initializer_list<int> values) {
        for (int v : values) U8(v);
        return *this;
    }
    Bytes& Fill(size_t count, int v) {
        data.insert(data.end(), count, static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& Str(const std::string& s) {
        U8(static_cast<int>(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
};

class GameFolder : public ::testing::Test {
protected:
    void SetUp() override {
        Folder.Enter();
        std::filesystem::create_directories(root / "Data");
        engine::Engine.PackInUse = false;
        engine::EngineDebugMode = true;
        logPath = (root / "log.txt").string();
        engine::SetLogFilePath(logPath.c_str());
    }

    void TearDown() override { engine::EngineDebugMode = false; }

    void Write(const std::string& path, const Bytes& bytes) { Folder.Write(path, bytes.data); }

    void Remove(const std::string& path) { std::filesystem::remove(root / path); }

    std::string Log() const { return koral::testing::ReadFile(logPath); }

    koral::testing::GameFolder Folder{"stage"};
    const std::filesystem::path root = Folder.Path();
    std::string logPath;
};

} // namespace koral::stage::test
