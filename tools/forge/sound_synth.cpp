// The tone generator shared by the sound-effect and music builders.
#include "forge/sound_synth.h"

#include <cmath>

namespace koral::forge {

// Generates the samples for both builders. A wave name and a row of settings fill a Tone,
// rendering adds that tone into a shared interleaved buffer, and the finished sum is clamped to 16
// bits at the end. Because tones are added, they may overlap in whatever order they are rendered.
// Phase and noise state live inside one rendering call, so equal tones start alike and nothing
// carries over between them.
bool ParseWave(const std::string& name, Wave* wave) {
    static const struct {
        const char* Name;
        Wave Shape;
    } Names[] = {{"square", Wave::Square},
                 {"triangle", Wave::Triangle},
                 {"sine", Wave::Sine},
                 {"saw", Wave::Saw},
                 {"noise", Wave::Noise}};
    for (const auto& n : Names) {
        if (name == n.Name) {
            *wave = n.Shape;
            return true;
        }
    }
    return false;
}

namespace {

// Envelope level (0 .. 1) at frame i of a tone.
double Envelope(const Tone& t, int64_t i) {
    double level = 1;
    if (t.Attack > 0 && i < t.Attack) {
        level = double(i) / double(t.Attack);
    } else if (t.Decay > 0 && i < t.Attack + t.Decay) {
        level = 1 - (1 - t.Sustain) * double(i - t.Attack) / double(t.Decay);
    } else {
        // Without a decay, a sustain below 1 takes effect at once after the attack.
        level = t.Decay > 0 || t.Sustain < 1 ? t.Sustain : 1;
    }
    // The release multiplies whatever level the other stages give, so it may overlap them. With a
    // release of 100 frames the last frame has left = 1 and level 0.01; a release of twice the
    // tone's length starts at half level.
    int64_t left = t.Length - i;
    if (t.Release > 0 && left < t.Release) level *= double(left) / double(t.Release);
    return level;
}

} // namespace

void RenderTone(const Tone& t, int rate, int channels, std::vector<double>* mix) {
    if (t.Length <= 0 || rate <= 0 || channels < 1) return;
    const int64_t frames = static_cast<int64_t>(mix->size()) / channels;
    double left = 1, right = 1;
    // Panning lowers the far side and leaves the near side at full level: -20 gives left 1 and
    // right 0.8. With one channel it has no effect.
    if (t.Pan < 0) right = 1 - (-t.Pan) / 100.0;
    if (t.Pan > 0) left = 1 - t.Pan / 100.0;
    double phase = 0;         // 0 .. 1 within the current period
    // The start value must not be 0, since the register would then stay at 0.
    uint32_t noise = 0x7A5Bu; // a fixed 15-bit shift-register sequence
    double noiseValue = 1;
    for (int64_t i = 0; i < t.Length; ++i) {
        const int64_t frame = t.Start + i;
        if (frame >= frames) break;
        double v = 0;
        switch (t.Shape) {
        case Wave::Square:
            v = phase * 100 < t.Duty ? 1 : -1;
            break;
        case Wave::Triangle:
            v = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
            break;
        case Wave::Sine:
            v = std::sin(phase * 2 * M_PI);
            break;
        case Wave::Saw:
            v = 2 * phase - 1;
            break;
        case Wave::Noise:
            v = noiseValue;
            break;
        }
        v *= t.Volume * Envelope(t, i);
        // Frames before the buffer are not written, but phase and noise still advance through
        // them.
        if (frame >= 0) {
            if (channels == 1) {
                (*mix)[frame] += v;
            } else {
                (*mix)[frame * channels] += v * left;
                (*mix)[frame * channels + 1] += v * right;
            }
        }
        // The frequency moves in a straight line and reaches To exactly on the last frame; a
        // one-frame tone would divide by zero, so it keeps From.
        const double f =
            t.Length > 1 ? t.From + (t.To - t.From) * double(i) / double(t.Length - 1) : t.From;
        phase += f / rate;
        // A step can cover several periods: 20000 Hz at a rate of 8000 adds 2.5, hence a loop that
        // brings phase back below 1.
        while (phase >= 1) {
            phase -= 1;
            // Noise picks a new value once per period.
            uint32_t bit = (noise ^ (noise >> 1)) & 1u;
            noise = (noise >> 1) | (bit << 14);
            noiseValue = (noise & 1u) ? 1 : -1;
            // The low 8 bits vary the strength between 0.5 and 1. The first step turns 0x7A5B into
            // 0x3D2D, whose low bit is 1 and low byte 45, giving 0.5 + 45 / 510, about 0.588.
            if (t.Shape == Wave::Noise) noiseValue *= 0.5 + double(noise & 0xFFu) / 510.0;
        }
    }
}

int16_t ToPcm16(double sample) {
    if (sample > 1) sample = 1;
    if (sample < -1) sample = -1;
    // Scaling by 32767 on both sides keeps the range symmetric, so -1 becomes -32767.
    return static_cast<int16_t>(std::lround(sample * 32767));
}

bool ReadToneSettings(const SourceFile& src, const SourceLine& line, size_t first, int rate,
                      Tone* tone, int64_t* at, Diagnostics* diag) {
    const auto& t = line.Tokens;
    // Settings come in pairs, and a repeated one replaces the earlier value. They are stored as
    // they are read, so after a failure the tone may be partly filled.
    for (size_t i = first; i < t.size(); i += 2) {
        int64_t v = 0;
        if (i + 1 >= t.size() || !ParseInt(t[i + 1], &v)) {
            diag->Error(src.Where(line), "setting '" + t[i] + "' needs a whole number");
            return false;
        }
        const std::string& name = t[i];
        auto range = [&](int64_t lo, int64_t hi) {
            if (v >= lo && v <= hi) return true;
            diag->Error(src.Where(line), "'" + name + "' must be " + std::to_string(lo) + " to " +
                                             std::to_string(hi));
            return false;
        };
        if (name == "volume") {
            if (!range(0, 100)) return false;
            tone->Volume = v / 100.0;
        } else if (name == "attack" || name == "decay" || name == "release") {
            if (!range(0, 60000)) return false;
            // Envelope times are kept in frames: 40 ms at 44100 Hz become 1764.
            int64_t frames = MsToFrames(v, rate);
            (name == "attack"  ? tone->Attack
             : name == "decay" ? tone->Decay
                               : tone->Release) = frames;
        } else if (name == "sustain") {
            if (!range(0, 100)) return false;
            tone->Sustain = v / 100.0;
        } else if (name == "duty") {
            if (!range(1, 99)) return false;
            tone->Duty = static_cast<int>(v);
        } else if (name == "pan") {
            if (!range(-100, 100)) return false;
            tone->Pan = static_cast<int>(v);
        } else if (name == "at" && at) {
            if (!range(0, 60000)) return false;
            *at = v;
        } else {
            diag->Error(src.Where(line), "unknown setting '" + name + "'");
            return false;
        }
    }
    return true;
}

} // namespace koral::forge
