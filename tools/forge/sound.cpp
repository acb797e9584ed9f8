// Sound effects: a text description of a few tones, synthesised and written
// as a PCM WAV file (8 or 16 bit, mono or stereo, any common rate).
//
//   rate 22050                ; sample rate, 8000 .. 48000 (default 22050)
//   bits 8                    ; 8 or 16 (default 16)
//   channels 2                ; 1 or 2 (default 1)
//   tone square 440 880 120 volume 60 release 40
//   rest 30
//   tone noise 3000 500 200 at 0
//
// "tone WAVE FROM TO MS [settings]" plays at the current time and moves it on
// by MS, or plays at "at MS" without moving it; "rest MS" moves it on.
#include "forge/forge.h"
#include "forge/sound_synth.h"

#include <algorithm>

namespace koral::forge {

namespace {

// Turns a sound-effect source into a PCM WAV file. The first pass reads the format settings and
// queues the tones with their times in milliseconds; the second converts the times to sample
// frames and adds the tones into one buffer, which is then packed as WAV bytes. Format settings
// must precede the first tone. Source errors are collected, and nothing is synthesised or written
// unless the first pass found none.
constexpr int64_t MAX_SOUND_MS = 10000;

std::vector<uint8_t> WavFile(const std::vector<double>& mix, int rate, int bits, int channels) {
    const int64_t dataBytes = static_cast<int64_t>(mix.size()) * (bits / 8);
    Bytes b;
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.U8(t[i]);
    };
    tag("RIFF");
    // The RIFF size leaves out its own 8-byte head: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data head make 36. A 16-bit mono sound of 2646 frames has 5292 data bytes, so 5328
    // goes here.
    b.U32LE(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    b.U32LE(16);
    b.U16LE(1); // PCM
    b.U16LE(channels);
    b.U32LE(rate);
    b.U32LE(int64_t(rate) * channels * (bits / 8));
    b.U16LE(channels * (bits / 8));
    b.U16LE(bits);
    tag("data");
    b.U32LE(dataBytes);
    for (double s : mix) {
        int16_t v = ToPcm16(s);
        // For 8 bits, adding 32768 shifts the sample to unsigned and 128 rounds it: 0 gives 32896
        // >> 8 = 128. Full level 32767 would give 256, hence the cap at 255.
        if (bits == 16)
            b.U16LE(static_cast<uint16_t>(v));
        else // unsigned 8-bit, 128 the silent level
            b.U8(std::min(255, (v + 32768 + 128) >> 8));
    }
    return b.Data;
}

} // namespace

bool BuildSoundEffect(const fs::path& source, const fs::path& out, Diagnostics* diag) {
    SourceFile src;
    if (!ReadSource(source, &src, diag)) return false;
    int rate = 22050, bits = 16, channels = 1;
    struct Pending {
        // Shape and frequencies are filled in by the first pass, the remaining settings and the
        // frame times by the second.
        Tone Settings;
        int64_t StartMs, LengthMs;
        const SourceLine* Line;
    };
    std::vector<Pending> tones;
    // cursor is where the next tone without 'at' starts; end is the latest end of a tone so far. A
    // rest moves just the cursor, so a rest after the last tone does not lengthen the file.
    int64_t cursor = 0, end = 0;
    bool ok = true;
    for (const SourceLine& line : src.Lines) {
        const auto& t = line.Tokens;
        int64_t v = 0;
        if ((t[0] == "rate" || t[0] == "bits" || t[0] == "channels") && t.size() == 2 &&
            ParseInt(t[1], &v)) {
            if (!tones.empty()) {
                diag->Error(src.Where(line), "'" + t[0] + "' must come before the first tone");
                ok = false;
            } else if (t[0] == "rate" && v >= 8000 && v <= 48000) {
                rate = static_cast<int>(v);
            } else if (t[0] == "bits" && (v == 8 || v == 16)) {
                bits = static_cast<int>(v);
            } else if (t[0] == "channels" && (v == 1 || v == 2)) {
                channels = static_cast<int>(v);
            } else {
                diag->Error(src.Where(line), "'" + t[0] +
                                                 "' out of range (rate 8000..48000, bits 8 or "
                                                 "16, channels 1 or 2)");
                ok = false;
            }
        } else if (t[0] == "rest" && t.size() == 2 && ParseInt(t[1], &v) && v >= 0 &&
                   v <= MAX_SOUND_MS) {
            cursor += v;
        } else if (t[0] == "tone" && t.size() >= 5) {
            Pending p{};
            int64_t from = 0, to = 0, ms = 0, at = -1;
            if (!ParseWave(t[1], &p.Settings.Shape) || !ParseInt(t[2], &from) ||
                !ParseInt(t[3], &to) || !ParseInt(t[4], &ms) || from < 1 || from > 20000 ||
                to < 1 || to > 20000 || ms < 1 || ms > MAX_SOUND_MS) {
                diag->Error(src.Where(line),
                            "expected 'tone square|triangle|sine|saw|noise FROM TO MS' with "
                            "frequencies 1..20000 Hz and a length of 1..10000 ms");
                ok = false;
                continue;
            }
            // Settings are read again below once the rate is final.
            Tone probe;
            // Read into a throwaway tone so that bad settings are reported in this pass; just 'at'
            // is kept from it.
            if (!ReadToneSettings(src, line, 5, rate, &probe, &at, diag)) {
                ok = false;
                continue;
            }
            p.Settings.From = double(from);
            p.Settings.To = double(to);
            // After 'tone ... 120' and 'rest 30' the cursor is at 150. A 200 ms tone 'at 0' then
            // starts at 0, leaves the cursor at 150 and moves end to 200.
            p.StartMs = at >= 0 ? at : cursor;
            p.LengthMs = ms;
            p.Line = &line;
            if (at < 0) cursor += ms;
            if (p.StartMs + ms > end) end = p.StartMs + ms;
            tones.push_back(p);
        } else {
            diag->Error(src.Where(line), "unknown or malformed statement '" + t[0] +
                                             "' (rate, bits, channels, tone, rest)");
            ok = false;
        }
    }
    if (ok && tones.empty()) {
        diag->Error(src.Name, "a sound effect needs at least one tone");
        ok = false;
    }
    if (ok && end > MAX_SOUND_MS) {
        diag->Error(src.Name,
                    "a sound effect may last at most " + std::to_string(MAX_SOUND_MS) + " ms");
        ok = false;
    }
    if (!ok) return false;

    std::vector<double> mix(static_cast<size_t>(MsToFrames(end, rate)) * channels, 0.0);
    for (Pending& p : tones) {
        int64_t at = -1;
        // The result can be ignored: the same tokens passed in the first pass, and the range
        // checks do not depend on the rate.
        ReadToneSettings(src, *p.Line, 5, rate, &p.Settings, &at, diag);
        p.Settings.Start = MsToFrames(p.StartMs, rate);
        // Both ends are converted from the start of the sound, so neighbours meet without a gap.
        // At 22050 Hz tones at 0 and 33 ms, 33 ms each, start at frames 0 and 727 and get 727 and
        // 728 frames.
        p.Settings.Length = MsToFrames(p.StartMs + p.LengthMs, rate) - p.Settings.Start;
        RenderTone(p.Settings, rate, channels, &mix);
    }
    return WriteFile(out, WavFile(mix, rate, bits, channels), diag);
}

} // namespace koral::forge
