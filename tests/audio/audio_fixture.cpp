/*
 * Builds the input data of the audio tests in memory and puts the audio module into a known state
 * around each test. The byte writers at the top feed the WAV, pack and game configuration
 * builders, while Ogg streams come from the Vorbis encoder and can be decoded again to give
 * reference samples. The fixture's set-up enters its folder, resets the shared audio tables and
 * then starts the audio offline, so that a test can install effects and pull mixed samples by
 * calling the mixer itself. Tear-down resets the same tables, because they are globals that
 * outlive a test.
 */
#include "audio_fixture.h"

#include "ground/engine.h"
#include "subsystems/audio/audio.h"
#include "subsystems/audio/music.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>

namespace koral::audio::test {

namespace {

// Low byte first, whatever the host's order: 0x1234 is written as 34 12. Bits above the low 16 are
// dropped.
void Put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// Writes no terminating zero and stops at the first one in the text. Callers that write a length
// byte beforehand therefore need text without embedded zeros, or length and content would
// disagree.
void PutText(Bytes& out, const char* text) {
    for (const char* c = text; *c; ++c) out.push_back(static_cast<uint8_t>(*c));
}

// The bytes are borrowed, so they must outlive every read. Offset stays between 0 and the size,
// which keeps the subtraction in MemRead from wrapping.
struct MemoryFile {
    const Bytes* Data;
    size_t Offset;
};

size_t MemRead(void* dest, size_t size, size_t count, void* source) {
    auto* f = static_cast<MemoryFile*>(source);
    size_t want = size * count;
    size_t left = f->Data->size() - f->Offset;
    size_t n = std::min(want, left);
    std::memcpy(dest, f->Data->data() + f->Offset, n);
    f->Offset += n;
    // The result counts whole items, as fread does, and is 0 at the end of the data.
    return n / size;
}
int MemSeek(void* source, ogg_int64_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(source);
    int64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<int64_t>(f->Offset)
                                        : static_cast<int64_t>(f->Data->size());
    int64_t target = base + offset;
    // A seek to exactly the size is allowed, since Vorbisfile seeks to the end to learn the
    // length. A refused seek leaves the offset where it was.
    if (target < 0 || target > static_cast<int64_t>(f->Data->size())) return -1;
    f->Offset = static_cast<size_t>(target);
    return 0;
}
long MemTell(void* source) {
    return static_cast<long>(static_cast<MemoryFile*>(source)->Offset);
}

} // namespace

// Samples are interleaved, so a stereo file takes two values per frame. With 8 bits the values are
// signed around 0 and stored unsigned: -128 becomes 0, 0 becomes 128 and 127 becomes 255.
Bytes MakeWav(int channels, int bits, int rate, const std::vector<int>& samples) {
    const uint32_t bytesPerSample = static_cast<uint32_t>(bits / 8);
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size()) * bytesPerSample;
    Bytes out;
    PutText(out, "RIFF");
    // The RIFF size leaves out its own 8 leading bytes: the header is 44 bytes long, so 36 of them
    // count besides the samples.
    Put32(out, 36 + dataBytes);
    PutText(out, "WAVEfmt ");
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, static_cast<uint32_t>(channels));
    Put32(out, static_cast<uint32_t>(rate));
    Put32(out, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * bytesPerSample);
    Put16(out, static_cast<uint32_t>(channels) * bytesPerSample);
    Put16(out, static_cast<uint32_t>(bits));
    PutText(out, "data");
    Put32(out, dataBytes);
    for (int s : samples) {
        if (bits == 8)
            out.push_back(static_cast<uint8_t>(s + 128));
        else
            Put16(out, static_cast<uint16_t>(static_cast<int16_t>(s)));
    }
    return out;
}

// Encodes a 330 Hz tone on the first channel, 110 Hz more on each further one, over a shared 55 Hz
// tone. The fixed stream serial keeps it from varying between runs.
Bytes MakeOgg(int channels, int rate, int frames, bool positive) {
    vorbis_info info;
    vorbis_info_init(&info);
    EXPECT_EQ(vorbis_encode_init_vbr(&info, channels, rate, 0.3f), 0);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1234);

    Bytes out;
    ogg_page page;
    auto writePage = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    // The three header packets must come first and in this order. Flushing them before any audio
    // makes the audio start on a fresh page, as Vorbis requires.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    while (ogg_stream_flush(&stream, &page)) writePage(page);

    const int step = 1024;
    bool done = false;
    for (int start = 0; !done;) {
        int n = std::min(step, frames - start);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, n);
            for (int i = 0; i < n; ++i) {
                double t = static_cast<double>(start + i) / rate;
                for (int c = 0; c < channels; ++c) {
                    const double tone = 0.4 * std::sin(2 * M_PI * (330 + 110 * c) * t) +
                                        0.2 * std::sin(2 * M_PI * 55 * t);
                    // The tone stays within -0.6 to 0.6, so the positive form lies between 0.2 and
                    // 0.8 and never crosses zero before encoding.
                    buffer[c][i] = static_cast<float>(positive ? 0.5 + tone / 2 : tone);
                }
            }
            vorbis_analysis_wrote(&dsp, n);
            start += n;
        } else {
            // Zero frames tell the encoder that the input has ended, so it hands out its remaining
            // blocks and marks the last packet. With no frames at all this happens on the first
            // pass.
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    writePage(page);
                    if (ogg_page_eos(&page)) done = true;
                }
            }
        }
        // After the end of the input, the loop finishes even if no page carried the end mark.
        if (n <= 0 && !done) {
            while (ogg_stream_flush(&stream, &page)) writePage(page);
            done = true;
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    // The encoder state refers to the info structure, which is therefore cleared last.
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// Returns interleaved samples, or an empty vector when the stream cannot be opened. The null close
// callback leaves the source to this function, which owns nothing that needs closing.
std::vector<int16_t> DecodeOgg(const Bytes& ogg) {
    MemoryFile source = {&ogg, 0};
    OggVorbis_File file;
    ov_callbacks callbacks = {MemRead, MemSeek, nullptr, MemTell};
    std::vector<int16_t> pcm;
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) < 0) return pcm;
    char buffer[4096];
    int bitstream = 0;
    for (;;) {
        // Asks for little-endian, 16-bit, signed output. The result is in bytes, hence the halving
        // below; zero or a negative error ends the decoding with what was gathered so far.
        long got = ov_read(&file, buffer, sizeof(buffer), 0, 2, 1, &bitstream);
        if (got <= 0) break;
        const int16_t* s = reinterpret_cast<const int16_t*>(buffer);
        pcm.insert(pcm.end(), s, s + got / 2);
    }
    ov_clear(&file);
    return pcm;
}

void WritePack(const std::string& path, const std::vector<PackEntry>& entries) {
    // Group the entries by directory, in first-seen order.
    std::vector<std::string> dirs;
    std::map<std::string, std::vector<const PackEntry*>> files;
    for (const PackEntry& e : entries) {
        // The directory keeps its trailing slash. A path without a slash gives an empty directory,
        // because npos + 1 wraps to 0.
        std::string dir = e.Path.substr(0, e.Path.rfind('/') + 1);
        if (!files.count(dir)) dirs.push_back(dir);
        files[dir].push_back(&e);
    }
    Bytes header, data;
    std::vector<uint32_t> offsets;
    for (const std::string& dir : dirs) {
        // Offsets count from the start of the data block, not of the file.
        offsets.push_back(static_cast<uint32_t>(data.size()));
        for (const PackEntry* e : files[dir]) {
            std::string name = e->Path.substr(dir.size());
            data.push_back(static_cast<uint8_t>(name.size()));
            PutText(data, name.c_str());
            Put32(data, static_cast<uint32_t>(e->Data.size()));
            // Only the file's content is inverted; its name and size stay plain.
            for (uint8_t b : e->Data) data.push_back(e->Invert ? static_cast<uint8_t>(~b) : b);
        }
    }
    // Four bytes of data offset and one of directory count come first, then a length byte, the
    // name and a four-byte offset per directory. With "Data/SoundFX/" alone that is 5 + 1 + 13 + 4
    // = 23.
    uint32_t dataOffset = 5;
    for (const std::string& dir : dirs) dataOffset += 1 + static_cast<uint32_t>(dir.size()) + 4;
    Put32(header, dataOffset);
    header.push_back(static_cast<uint8_t>(dirs.size()));
    for (size_t i = 0; i < dirs.size(); ++i) {
        header.push_back(static_cast<uint8_t>(dirs[i].size()));
        PutText(header, dirs[i].c_str());
        Put32(header, offsets[i]);
    }
    header.insert(header.end(), data.begin(), data.end());
    WriteFile(path, header);
}

Bytes MakeGameConfig(const std::vector<std::string>& sfxNames, const std::string& stageFolder) {
    Bytes out;
    // The length takes one byte, so a string may hold at most 255 characters.
    auto text = [&](const std::string& s) {
        out.push_back(static_cast<uint8_t>(s.size()));
        PutText(out, s.c_str());
    };
    text("Test Game");
    text("");
    text("A game for the audio tests");
    out.push_back(1); // one global script
    text("Global/Thing.txt");
    out.push_back(1); // one global variable
    text("Lives");
    // Put32 writes the low byte first, so this comes out as 00 00 00 03, a big-endian 3.
    Put32(out, 0x03000000); // stored big-endian; never read here
    out.push_back(static_cast<uint8_t>(sfxNames.size()));
    for (const std::string& name : sfxNames) text(name);
    out.push_back(0); // players
    if (!stageFolder.empty()) {
        out.push_back(1);
        text(stageFolder);
        text("1");
        text("Stage");
        out.push_back(0);
    } else {
        out.push_back(0);
    }
    for (int i = 1; i < 4; ++i) out.push_back(0); // the other stage lists
    return out;
}

// The count includes the two dot entries and the descriptor opened for the listing itself, so only
// the difference between two calls means anything. It is -1 when the directory cannot be opened.
int OpenFileCount() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (readdir(dir)) ++count;
    closedir(dir);
    return count;
}

// Both arguments count 16-bit values, not frames, and callSamples must be positive for the loop to
// advance. Mixing 1000 values by 300 makes calls of 300, 300, 300 and 100.
std::vector<int16_t> Mix(int samples, int callSamples) {
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int done = 0; done < samples;) {
        int n = std::min(callSamples, samples - done);
        MixAudio(nullptr, reinterpret_cast<uint8_t*>(out.data() + done), n * 2);
        done += n;
    }
    return out;
}

static void ResetAudioTables() {
    // Tests fill entries directly: release the whole table.
    GlobalSfxCount = SFX_COUNT;
    StageSfxCount = 0;
    ReleaseAudio();
    GlobalSfxCount = 0;
    StageSfxCount = 0;
    NextChannel = 0;
    RequestedTrack = -1;
    MusicState = MusicStopped;
    for (MusicTrack& track : MusicTracks) track = MusicTrack{};
    Music.Volume = 100;
    Music.CurrentTrack = -1;
    engine::SFXVolume = 100;
    engine::BGMVolume = 100;
}

void AudioTest::SetUp() {
    Folder.Enter();
    engine::Engine.PackInUse = false;
    ResetAudioTables();
    InitAudioOffline(DEVICE_FREQUENCY);
}

void AudioTest::TearDown() {
    ResetAudioTables();
    engine::Engine.PackInUse = false;
}

// Samples are interleaved stereo at the device frequency. A failed load ends only this helper, as
// ASSERT_TRUE returns from the function it stands in; the calling test goes on.
void AudioTest::InstallEffect(int index, const std::vector<int>& samples) {
    Bytes wav = MakeWav(2, 16, DEVICE_FREQUENCY, samples);
    ASSERT_TRUE(LoadSoundEffectFromMemory(wav.data(), static_cast<int32_t>(wav.size()), "test.wav",
                                          "Data/SoundFX/test.wav", index));
}

} // namespace koral::audio::test
