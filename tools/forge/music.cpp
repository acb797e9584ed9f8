// Music: a tempo and a few voices with note lists, synthesised to PCM and
// encoded as Ogg Vorbis with a fixed encoder set-up, so the same source always
// gives the same file. The engine loops a track from its first sample, so a
// track should end where its first bar can follow.
//
//   tempo 132                  ; beats per minute, 30 .. 300
//   steps 2                    ; steps per beat; note lengths count steps (default 2)
//   rate 44100                 ; 8000 .. 48000 (default 44100)
//   channels 2                 ; 1 or 2 (default 2)
//   quality 3                  ; encoder quality 0 .. 10 (default 3)
//   voice square volume 30 pan -20 release 40
//   notes C5 E5 G5*2 | R*2 A4*2
//   repeat 2                   ; the voice's notes so far, twice in all
//
// A note is a letter A..G, an optional '#' or 'b', an octave 0..8 and an
// optional "*STEPS" length (default 1); "R" is a rest; "|" is only a bar line.
#include "forge/forge.h"
#include "forge/sound_synth.h"

#include <vorbis/vorbisenc.h>

#include <cctype>
#include <cmath>

namespace koral::forge {

namespace {

// Turns a music source into one Ogg Vorbis file. The source is read line by line into track
// settings and voices with their notes; the notes are then laid on a shared step grid, added into
// one buffer of doubles, converted to 16-bit samples and encoded in memory before the file is
// written. Track settings must precede the first voice, and notes and repeat act on the latest
// voice. Many source errors are collected so that one run can report several, and synthesis starts
// only if the reading found none.
constexpr int64_t MAX_MUSIC_SECONDS = 300;
// Tested before a note is added and before a repeat copies, so a voice's list cannot grow past it.
constexpr size_t MAX_VOICE_NOTES = 65536;
constexpr int ENCODER_SERIAL = 0x4B524C31; // fixed, so builds repeat byte for byte

// Pitch is a MIDI number: 60 is C4 and 69 is A4, the 440 Hz reference used when mixing.
struct Note {
    int Midi; // -1 for a rest
    int64_t Steps;
};

// While the source is read, just the wave shape goes into Settings; volume, pan and envelope are
// taken from the voice line at mixing time.
struct VoiceSource {
    Tone Settings;
    std::vector<Note> Notes;
};

// "C#4*2" -> midi note and steps; false for anything else.
bool ParseNote(const std::string& token, Note* note) {
    size_t i = 0;
    std::string body = token, length;
    size_t star = token.find('*');
    if (star != std::string::npos) {
        body = token.substr(0, star);
        length = token.substr(star + 1);
    }
    note->Steps = 1;
    if (!length.empty()) {
        int64_t steps = 0;
        // The bound also keeps the timing sums small: 65536 notes of 1024 steps make 67108864
        // steps, which times 60 and a rate of 48000 still fits in 64 bits.
        if (!ParseInt(length, &steps) || steps < 1 || steps > 1024) return false;
        note->Steps = steps;
    }
    if (body == "R" || body == "r") {
        note->Midi = -1;
        return true;
    }
    // Octaves run from C to B, so A and B lie 9 and 11 semitones above the C with the same octave
    // number.
    static const int Semitone[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (body.empty()) return false;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(body[i])));
    if (letter < 'A' || letter > 'G') return false;
    int semitone = Semitone[letter - 'A'];
    ++i;
    // The letter is already consumed, so a 'b' here is a flat: "Bb5" gives 11 - 1 = 10.
    if (i < body.size() && (body[i] == '#' || body[i] == 'b')) {
        semitone += body[i] == '#' ? 1 : -1;
        ++i;
    }
    // Exactly one octave digit must be left, so "C" and "C10" fail. The length test comes first
    // and keeps body[i] in range.
    if (i + 1 != body.size() || body[i] < '0' || body[i] > '8') return false;
    // MIDI numbers start one octave below octave 0, hence the + 1: "C4" gives 5 * 12 + 0 = 60, and
    // "Cb4" gives 59, the B below it.
    note->Midi = (body[i] - '0' + 1) * 12 + semitone;
    return true;
}

// Vorbis encoding of interleaved 16-bit samples.
bool EncodeVorbis(const std::vector<int16_t>& pcm, int rate, int channels, int quality,
                  std::vector<uint8_t>* out) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // The encoder takes quality as a fraction, so 3 becomes 0.3. On refusal vi is the one object
    // set up so far and the one to clear.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality / 10.0f) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "koral-tool forge");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, ENCODER_SERIAL);

    // The page points into memory owned by the ogg stream, so its bytes are copied out before the
    // next libogg call can reuse them.
    auto page = [&](const ogg_page& og) {
        out->insert(out->end(), og.header, og.header + og.header_len);
        out->insert(out->end(), og.body, og.body + og.body_len);
    };
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // A flush forces the three header packets onto finished pages, so audio starts on a page of
    // its own, as Vorbis in Ogg requires.
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0) page(og);

    const int64_t frames = static_cast<int64_t>(pcm.size()) / channels;
    constexpr int64_t BLOCK = 1024;
    int64_t done = 0;
    bool eos = false;
    while (!eos) {
        // 2500 frames go in as 1024, 1024 and 452; the next turn finds n at 0 and ends the stream.
        int64_t n = frames - done < BLOCK ? frames - done : BLOCK;
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (int64_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = pcm[static_cast<size_t>((done + i) * channels + c)] / 32768.0f;
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        } else {
            // The zero count makes the encoder release its last blocks. The final packet carries
            // the end mark, which sets eos through its page and so stops the outer loop.
            vorbis_analysis_wrote(&vd, 0); // end of the stream
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // With no packet passed in, the result goes to the bitrate engine, and the flush loop
            // below fetches the finished packets from there.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (!eos && ogg_stream_pageout(&os, &og) != 0) {
                    page(og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    // Torn down in reverse order of set-up; vi goes last because the encoder state refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

} // namespace

bool BuildMusic(const fs::path& source, const fs::path& out, Diagnostics* diag) {
    SourceFile src;
    if (!ReadSource(source, &src, diag)) return false;
    int64_t tempo = 120, steps = 2, rate = 44100, channels = 2, quality = 3;
    std::vector<VoiceSource> voices;
    // Entry i belongs to voices[i]. The pointers stay valid because src.Lines is not changed after
    // reading.
    std::vector<const SourceLine*> voiceLines;
    bool ok = true;
    for (const SourceLine& line : src.Lines) {
        const auto& t = line.Tokens;
        const std::string& what = t[0];
        int64_t v = 0;
        if ((what == "tempo" || what == "steps" || what == "rate" || what == "channels" ||
             what == "quality") &&
            t.size() == 2 && ParseInt(t[1], &v)) {
            bool good = (what == "tempo" && v >= 30 && v <= 300) ||
                        (what == "steps" && v >= 1 && v <= 16) ||
                        (what == "rate" && v >= 8000 && v <= 48000) ||
                        (what == "channels" && (v == 1 || v == 2)) ||
                        (what == "quality" && v >= 0 && v <= 10);
            // These settings hold for the whole track, so one after a voice is refused even when
            // its value is in range. Before the first voice, a repeated setting replaces the
            // earlier value.
            if (!voices.empty()) {
                diag->Error(src.Where(line), "'" + what + "' must come before the first voice");
                ok = false;
            } else if (!good) {
                diag->Error(src.Where(line), "'" + what +
                                                 "' out of range (tempo 30..300, steps 1..16, rate "
                                                 "8000..48000, channels 1 or 2, quality 0..10)");
                ok = false;
            } else {
                (what == "tempo"      ? tempo
                 : what == "steps"    ? steps
                 : what == "rate"     ? rate
                 : what == "channels" ? channels
                                      : quality) = v;
            }
        } else if (what == "voice" && t.size() >= 2) {
            VoiceSource voice;
            if (!ParseWave(t[1], &voice.Settings.Shape)) {
                diag->Error(src.Where(line),
                            "expected 'voice square|triangle|sine|saw|noise [settings]'");
                ok = false;
            }
            // Added even when the wave is unknown, so the notes lines that follow still find a
            // voice and raise no misleading second error.
            voices.push_back(voice);
            voiceLines.push_back(&line);
        } else if (what == "notes" && !voices.empty()) {
            for (size_t i = 1; i < t.size(); ++i) {
                if (t[i] == "|") continue;
                Note note;
                if (!ParseNote(t[i], &note)) {
                    diag->Error(src.Where(line),
                                "'" + t[i] + "' is not a note (like C4, F#3*2, Bb5, R*4)");
                    ok = false;
                    continue;
                }
                if (voices.back().Notes.size() >= MAX_VOICE_NOTES) {
                    diag->Error(src.Where(line), "a voice may hold at most " +
                                                     std::to_string(MAX_VOICE_NOTES) + " notes");
                    return false;
                }
                voices.back().Notes.push_back(note);
            }
        } else if (what == "repeat" && !voices.empty() && t.size() == 2 && ParseInt(t[1], &v) &&
                   v >= 1 && v <= 64) {
            // The copy is needed because insert must not read from the vector it is growing. The
            // notes already present count as the first round: four notes with 'repeat 3' become
            // 12, and a following 'repeat 2' makes 24.
            std::vector<Note> once = voices.back().Notes;
            if (once.size() * static_cast<size_t>(v) > MAX_VOICE_NOTES) {
                diag->Error(src.Where(line), "a voice may hold at most " +
                                                 std::to_string(MAX_VOICE_NOTES) + " notes");
                return false;
            }
            for (int64_t r = 1; r < v; ++r)
                voices.back().Notes.insert(voices.back().Notes.end(), once.begin(), once.end());
        } else {
            diag->Error(src.Where(line),
                        "unknown or malformed statement '" + what +
                            "' (tempo, steps, rate, channels, quality, voice, notes, repeat 1..64; "
                            "notes and repeat follow a voice)");
            ok = false;
        }
    }
    if (ok && voices.empty()) {
        diag->Error(src.Name, "a music track needs at least one voice");
        ok = false;
    }
    if (!ok) return false;

    // Step boundaries fall on whole sample frames counted from the start, so
    // the timing never drifts.
    auto stepFrame = [&](int64_t step) { return step * 60 * rate / (tempo * steps); };
    // The longest voice sets the track length; shorter voices leave silence up to the end.
    int64_t totalSteps = 0;
    for (const VoiceSource& voice : voices) {
        int64_t n = 0;
        for (const Note& note : voice.Notes) n += note.Steps;
        if (n > totalSteps) totalSteps = n;
    }
    const int64_t frames = stepFrame(totalSteps);
    // Voices without notes give 0 frames and stop here. The upper bound is tested before the mix
    // buffer is allocated.
    if (frames < 1 || frames > MAX_MUSIC_SECONDS * rate) {
        diag->Error(src.Name, "a music track must last between one sample and " +
                                  std::to_string(MAX_MUSIC_SECONDS) + " seconds");
        return false;
    }
    std::vector<double> mix(static_cast<size_t>(frames * channels), 0.0);
    for (size_t i = 0; i < voices.size(); ++i) {
        Tone tone = voices[i].Settings;
        // Tokens 0 and 1 are 'voice' and the wave, so settings start at 2. The null argument makes
        // 'at' an unknown setting, since the step grid places the notes.
        if (!ReadToneSettings(src, *voiceLines[i], 2, static_cast<int>(rate), &tone, nullptr, diag))
            return false;
        int64_t step = 0;
        for (const Note& note : voices[i].Notes) {
            if (note.Midi >= 0) {
                // Equal temperament, 12 semitones to a doubling: C4 gives 440 * 2^(-9/12), about
                // 261.63 Hz. Equal ends mean no slide.
                tone.From = tone.To = 440.0 * std::pow(2.0, (note.Midi - 69) / 12.0);
                tone.Start = stepFrame(step);
                // Taking the difference of two boundaries makes a note end exactly where the next
                // one starts.
                tone.Length = stepFrame(step + note.Steps) - tone.Start;
                RenderTone(tone, static_cast<int>(rate), static_cast<int>(channels), &mix);
            }
            step += note.Steps;
        }
    }
    std::vector<int16_t> pcm(mix.size());
    // Voices add up without a limit until this point, so two peaks of 0.6 that meet reach 1.2 and
    // are clipped to 1 here.
    for (size_t i = 0; i < mix.size(); ++i) pcm[i] = ToPcm16(mix[i]);
    std::vector<uint8_t> ogg;
    if (!EncodeVorbis(pcm, static_cast<int>(rate), static_cast<int>(channels),
                      static_cast<int>(quality), &ogg)) {
        diag->Error(src.Name, "the Vorbis encoder refused this rate and channel count");
        return false;
    }
    return WriteFile(out, ogg, diag);
}

} // namespace koral::forge
