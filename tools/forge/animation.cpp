// animations/<name>.txt -> Data/Animations/<name> (the player's animation file)
//
//   sheet SLOT NAME                 a sheet (relative to Data/Sprites/) for slot 0..3
//   animation NUMBER SPEED LOOP     starts animation NUMBER (gaps are empty animations)
//   frame SLOT HITBOX X Y W H OX OY one frame of the current animation
//   hitbox NUMBER                   starts hitbox NUMBER, followed by up to eight
//   box L T R B                     boxes (boxes not given repeat the last one)
#include "forge/forge.h"

#include <algorithm>
#include <array>

namespace koral::forge {

bool BuildAnimation(const fs::path& source, const fs::path& out, Diagnostics* diag) {
    SourceFile src;
    if (!ReadSource(source, &src, diag)) return false;
    struct Frame {
        int v[8];
    };
    struct Animation {
        int Speed = 0, Loop = 0;
        std::vector<Frame> Frames;
    };
    std::string sheets[4];
    std::vector<Animation> animations;
    std::vector<std::vector<std::array<int, 4>>> hitboxes;
    bool ok = true;
    Animation* current = nullptr;
    std::vector<std::array<int, 4>>* box = nullptr;
    for (const SourceLine& line : src.Lines) {
        const auto& t = line.Tokens;
        int64_t v[8];
        auto numbers = [&](size_t from, size_t count) {
            if (t.size() != from + count) return false;
            for (size_t k = 0; k < count; ++k)
                if (!ParseInt(t[from + k], &v[k])) return false;
            return true;
        };
        if (t[0] == "sheet" && t.size() == 3 && ParseInt(t[1], &v[0]) && v[0] >= 0 && v[0] < 4 &&
            t[2].size() <= 32) {
            sheets[v[0]] = t[2];
        } else if (t[0] == "animation" && numbers(1, 3) && v[0] >= 0 && v[0] < 64) {
            if (animations.size() <= static_cast<size_t>(v[0])) animations.resize(v[0] + 1);
            current = &animations[v[0]];
            current->Speed = static_cast<int>(v[1]);
            current->Loop = static_cast<int>(v[2]);
            current->Frames.clear();
        } else if (t[0] == "frame" && current && numbers(1, 8)) {
            Frame f;
            for (int k = 0; k < 8; ++k) f.v[k] = static_cast<int>(v[k]);
            current->Frames.push_back(f);
        } else if (t[0] == "hitbox" && numbers(1, 1) && v[0] >= 0 && v[0] < 32) {
            if (hitboxes.size() <= static_cast<size_t>(v[0])) hitboxes.resize(v[0] + 1);
            box = &hitboxes[v[0]];
            box->clear();
        } else if (t[0] == "box" && box && numbers(1, 4) && box->size() < 8) {
            box->push_back({int(v[0]), int(v[1]), int(v[2]), int(v[3])});
        } else {
            diag->Error(src.Where(line), "expected sheet, animation, frame, hitbox or box (see the "
                                         "comment at the top of the animation format)");
            ok = false;
        }
    }
    if (!ok) return false;
    Bytes b;
    for (int i = 0; i < 5; ++i) b.U8(0);
    for (const std::string& s : sheets) b.Text(s);
    b.U8(static_cast<int>(animations.size()));
    for (const Animation& a : animations) {
        b.U8(static_cast<int>(a.Frames.size()));
        b.U8(a.Speed);
        b.U8(a.Loop);
        for (const Frame& f : a.Frames)
            for (int k = 0; k < 8; ++k) b.U8(f.v[k]);
    }
    b.U8(static_cast<int>(hitboxes.size()));
    for (const auto& h : hitboxes) {
        for (int k = 0; k < 8; ++k) {
            std::array<int, 4> box4 =
                h.empty() ? std::array<int, 4>{0, 0, 0, 0} : h[std::min<size_t>(k, h.size() - 1)];
            for (int e : box4) b.U8(e);
        }
    }
    return WriteFile(out, b.Data, diag);
}

} // namespace koral::forge
