#pragma once
// A scratch game folder for the file tests: the fixture makes a temporary
// directory, works inside it, and puts the reader and mods back afterwards.

#include "data/mods.h"
#include "data/pack.h"
#include "data/reader.h"
#include "ground/engine.h"
#include "ground/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace koral::file::testing {

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> v;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return v;
    int c;
    while ((c = fgetc(f)) != EOF) v.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return v;
}

inline std::string ReadText(const std::string& path) {
    std::vector<uint8_t> v = ReadBytes(path);
    return std::string(v.begin(), v.end());
}

// Runs koral-tool with the arguments in the current folder; returns the exit
// status, with standard output in *out and standard error in "tool.err".
inline int RunTool(const std::string& args, std::string* out = nullptr) {
    std::string cmd = std::string(KORAL_TOOL_PATH) + " " + args + " >tool.out 2>tool.err";
    int status = system(cmd.c_str());
    if (out) *out = ReadText("tool.out");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/koral-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        Previous = std::filesystem::current_path();
        std::filesystem::current_path(Dir);
        engine::Engine.PackInUse = false;
        SetDataPackName("Data.bin");
        ResetMods();
    }
    void TearDown() override {
        CloseDataFile();
        engine::Engine.PackInUse = false;
        engine::EngineDebugMode = false;
        ResetMods();
        std::filesystem::current_path(Previous);
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    static void ResetMods() {
        for (int i = 0; i < MOD_COUNT; ++i) {
            ModList[i].Redirects.clear();
            ModList[i].Active = false;
        }
        ModCount = 0;
    }
    // Writes the files as a pack named Data.bin and switches the readers to it.
    void UsePack(const std::vector<PackSource>& files) {
        std::string error;
        ASSERT_TRUE(WritePack(files, "Data.bin", &error)) << error;
        engine::Engine.PackInUse = true;
    }
    // Message log into a file of the scratch folder.
    void CaptureLog() {
        engine::SetLogFilePath("log.txt");
        engine::EngineDebugMode = true;
    }

    std::filesystem::path Dir, Previous;
};

} // namespace koral::file::testing
