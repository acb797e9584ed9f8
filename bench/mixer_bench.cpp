// The audio callback's cost: one 2048-frame device buffer with four looping
// effects (two of them panned) and a looping stereo track, as a fraction of
// the buffer's real-time budget (2048 / 44100 s = 46.4 ms), beside a plain
// add-and-clamp loop over the same number of samples from five sources.

#include "ground/engine.h"
#include "platform/platform.h"
#include "subsystems/audio/audio.h"
#include "subsystems/audio/music.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace koral::audio;

constexpr int FRAMES = DEVICE_BUFFER_FRAMES;
constexpr int SAMPLES = FRAMES * 2;
constexpr double BUDGET_SECONDS = static_cast<double>(FRAMES) / DEVICE_FREQUENCY;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 16-bit stereo WAV image at the device rate.
std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    for (char c : std::string("RIFF")) out.push_back(static_cast<uint8_t>(c));
    Put32(out, 36 + bytes);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 2);
    Put32(out, DEVICE_FREQUENCY);
    Put32(out, DEVICE_FREQUENCY * 4);
    Put16(out, 4);
    Put16(out, 16);
    for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
    Put32(out, bytes);
    for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
    return out;
}

// Two seconds of stereo Ogg Vorbis at the device rate.
std::vector<uint8_t> MakeOgg() {
    const int rate = DEVICE_FREQUENCY, frames = rate * 2;
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, 2, rate, 0.5f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    std::vector<uint8_t> out;
    ogg_page page;
    auto write = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&dsp, &comment, &h0, &h1, &h2);
    ogg_stream_packetin(&stream, &h0);
    ogg_stream_packetin(&stream, &h1);
    ogg_stream_packetin(&stream, &h2);
    while (ogg_stream_flush(&stream, &page)) write();
    for (int start = 0; start <= frames; start += 1024) {
        int n = std::min(1024, frames - start);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, n);
            for (int i = 0; i < n; ++i) {
                double t = static_cast<double>(start + i) / rate;
                buffer[0][i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t) +
                                                  0.1 * std::sin(2 * M_PI * 1760 * t));
                buffer[1][i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * t) +
                                                  0.1 * std::sin(2 * M_PI * 2640 * t));
            }
        }
        vorbis_analysis_wrote(&dsp, n > 0 ? n : 0);
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) write();
            }
        }
        if (n <= 0) break;
    }
    while (ogg_stream_flush(&stream, &page)) write();
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<int16_t> Tone(int frames, int period) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i) {
        int16_t v = static_cast<int16_t>(((i % period) * 16000) / period - 8000);
        s.push_back(v);
        s.push_back(static_cast<int16_t>(-v));
    }
    return s;
}

// A game folder in /tmp with the track, the offline mixer open, four looping
// effects and the track playing.
void SetUpScene() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    char folder[] = "/tmp/koral-mixer-bench-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) return;
    mkdir("Data", 0755);
    mkdir("Data/Music", 0755);
    std::vector<uint8_t> ogg = MakeOgg();
    if (FILE* f = fopen("Data/Music/Bench.ogg", "wb")) {
        fwrite(ogg.data(), 1, ogg.size(), f);
        fclose(f);
    }

    InitAudioOffline(DEVICE_FREQUENCY);
    koral::engine::SFXVolume = 80;
    koral::engine::BGMVolume = 90;
    const int pans[4] = {0, -50, 50, 0};
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> wav = MakeWav(Tone(30000 + 977 * i, 50 + 30 * i));
        LoadSoundEffectFromMemory(wav.data(), static_cast<int32_t>(wav.size()), "bench.wav",
                                  "Data/SoundFX/bench.wav", i);
        SetSfxAttributes(i, 1, pans[i]);
    }
    SetMusicTrack("Bench.ogg", 0, true);
    PlayMusic(0);
    std::vector<uint8_t> warm(SAMPLES * 2);
    MixAudio(nullptr, warm.data(), static_cast<int>(warm.size()));
}

// Processor time of the running thread, for the budget figure.
double ThreadSeconds() {
    return static_cast<double>(koral::platform::GetThreadCpuNanoseconds()) * 1e-9;
}

// Processor time per callback divided by the buffer's play time: a plain
// number (1 is the whole budget), which the library would print as a time if
// it were left to derive it from a rate.
void SetBudgetCounter(benchmark::State& state, double seconds) {
    const double perCall = seconds / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["budget_fraction"] = perCall / BUDGET_SECONDS;
}

void BM_MixCallbackFourEffectsAndMusic(benchmark::State& state) {
    SetUpScene();
    std::vector<uint8_t> buffer(SAMPLES * 2);
    const double start = ThreadSeconds();
    for (auto _ : state) {
        MixAudio(nullptr, buffer.data(), static_cast<int>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    if (MusicState != MusicPlaying || Channels[3].SfxId != 3)
        state.SkipWithError("the scene stopped playing");
    SetBudgetCounter(state, ThreadSeconds() - start);
}
BENCHMARK(BM_MixCallbackFourEffectsAndMusic);

// The floor: five ready-made sources added and clamped, no decoding, no volume.
void BM_PlainAddAndClamp(benchmark::State& state) {
    std::vector<std::vector<int16_t>> sources;
    for (int i = 0; i < 5; ++i) sources.push_back(Tone(FRAMES, 40 + 17 * i));
    std::vector<int16_t> out(SAMPLES);
    const double start = ThreadSeconds();
    for (auto _ : state) {
        for (int k = 0; k < SAMPLES; ++k) {
            int32_t sum = 0;
            for (const std::vector<int16_t>& s : sources) sum += s[k];
            out[k] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetBudgetCounter(state, ThreadSeconds() - start);
}
BENCHMARK(BM_PlainAddAndClamp);

} // namespace
