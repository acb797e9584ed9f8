#pragma once
// Test material for the audio tests: WAV and Ogg Vorbis files made at test time,
// a small data pack writer, and a fixture that runs each test in its own empty
// game folder with the offline mixer open at 44100 Hz.

#include "common/game_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace koral::audio::test {

using Bytes = std::vector<uint8_t>;

// A PCM WAV file: `samples` are interleaved, one value per channel and frame,
// stored as 8-bit unsigned (value + 128) or 16-bit signed little-endian.
Bytes MakeWav(int channels, int bits, int rate, const std::vector<int>& samples);

// An Ogg Vorbis file of `frames` frames: a few tones that differ per channel.
// `positive` lifts them above zero, so every decoded sample is loud and the
// end of the track shows in mixed output.
Bytes MakeOgg(int channels, int rate, int frames, bool positive = false);

// Decodes an Ogg Vorbis image with libvorbisfile straight from memory: the
// reference the mixer's output is compared with (16-bit interleaved samples).
std::vector<int16_t> DecodeOgg(const Bytes& ogg);

using koral::testing::WriteFile;

// One data pack entry: its full path ("Data/Music/a.ogg") and bytes. Bytes are
// stored as given; `invert` stores them inverted as the main reader expects.
struct PackEntry {
    std::string Path;
    Bytes Data;
    bool Invert;
};
void WritePack(const std::string& path, const std::vector<PackEntry>& entries);

// "Data/Game/GameConfig.bin" bytes with the given global sound-effect names and
// otherwise empty sections; with a `stageFolder`, the first stage list holds
// that one stage (act "1").
Bytes MakeGameConfig(const std::vector<std::string>& sfxNames, const std::string& stageFolder = "");

// Number of file descriptors the process holds (a leak check).
int OpenFileCount();

// Mixes `samples` 16-bit samples (both sides counted) through MixAudio in
// device-sized calls of at most `callSamples`.
std::vector<int16_t> Mix(int samples, int callSamples = 4096);

// Runs the test in a fresh temporary folder (the game's working directory),
// with the offline mixer open and every audio table empty; undoes it after.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Loads a 44100 Hz 16-bit stereo effect (no conversion) into `index`.
    void InstallEffect(int index, const std::vector<int>& samples);

    koral::testing::GameFolder Folder{"audio"};
};

} // namespace koral::audio::test
