// Videos: a generated run of frames, each a 128-colour indexed picture drawn
// from simple shapes that move and grow between two frames, written in the
// engine's video format (frame count, width, height; per frame its length,
// 128 colours and GIF-coded pixels).
//
//   size 160 96                 ; width and height, 1 .. 512
//   frames 60                   ; 1 .. 1000
//   colour 1 #203060            ; palette entries 1 .. 127 (INDEX #RRGGBB or INDEX R G B)
//   fade 0 19 0 100             ; FIRST LAST FROM% TO%: brightness over those frames
//   fill 1                      ; the colour every frame starts from (default 0)
//   rect 2 0 59 0 40 160 16     ; COLOUR FIRST LAST X Y W H [X Y W H at LAST]
//   circle 3 10 40 80 48 0 [80 48 60]  ; COLOUR FIRST LAST CX CY R [CX CY R at LAST]
//   key K 4                     ; pixel art keys ('.' is transparent)
//   picture Logo                ; then pixel rows and "end"
//   draw Logo 20 59 40 30 2 [40 30 4]   ; NAME FIRST LAST X Y SCALE [X Y SCALE at LAST]
//
// Shapes are drawn in the order written, on the frames FIRST to LAST, moving
// in a straight line from their first to their second geometry.
#include "forge/forge.h"

#include <algorithm>
#include <cstdlib>

namespace koral::forge {

namespace {

// Largest width and height 'size' accepts. Both also fit the 16-bit header fields.
constexpr int MAX_VIDEO_SIZE = 512;
constexpr int MAX_VIDEO_FRAMES = 1000;
constexpr int VIDEO_COLOURS = 128;
constexpr int64_t MAX_COORDINATE = 100000; // positions and sizes, either sign

enum class ShapeKind { Rect, Circle, Picture };

// One drawing statement after parsing. BuildVideo keeps these in source order, which is also the
// paint order, so later shapes cover earlier ones.
struct Shape {
    ShapeKind Kind;
    int Colour;
    int First, Last;
    // Circles and pictures use three entries. The fourth stays 0 because BuildVideo
    // zero-initialises the shape, so DrawShape can interpolate all four without checking the kind.
    int64_t From[4], To[4]; // rect x y w h; circle cx cy r; picture x y scale
    std::string Picture;
};

struct Fade {
    int First, Last;
    int64_t From, To;
};

// Linear interpolation in whole numbers, with the division truncating toward zero: from 0 to 10
// over frames 0 to 4, frame 1 gives 10 * 1 / 4 = 2. Frame 'last' gives exactly b. A span of a
// single frame returns a, which avoids dividing by zero and means the second geometry is not used.
int64_t Between(int64_t a, int64_t b, int frame, int first, int last) {
    if (last <= first) return a;
    return a + (b - a) * (frame - first) / (last - first);
}

// Clips per pixel, so callers may pass positions outside the picture. Pixels are stored row after
// row, and a colour is below 128, so it fits the byte.
void Plot(IndexedImage* image, int64_t x, int64_t y, int colour) {
    if (x < 0 || y < 0 || x >= image->Width || y >= image->Height) return;
    image->Pixels[static_cast<size_t>(y * image->Width + x)] = static_cast<uint8_t>(colour);
}

void DrawShape(const Shape& s, int frame, const std::map<std::string, IndexedImage>& pictures,
               IndexedImage* image) {
    if (frame < s.First || frame > s.Last) return;
    int64_t g[4];
    for (int i = 0; i < 4; ++i) g[i] = Between(s.From[i], s.To[i], frame, s.First, s.Last);
    const int64_t w = image->Width, h = image->Height;
    switch (s.Kind) {
    case ShapeKind::Rect:
        // The loop bounds are clipped to the picture first, so a rectangle 100000 wide costs no
        // more than the visible part. The right and bottom edges are exclusive: x -5 with width 20
        // covers columns 0 to 14. A zero or negative size draws nothing.
        for (int64_t y = std::max<int64_t>(g[1], 0); y < std::min<int64_t>(g[1] + g[3], h); ++y)
            for (int64_t x = std::max<int64_t>(g[0], 0); x < std::min<int64_t>(g[0] + g[2], w); ++x)
                Plot(image, x, y, s.Colour);
        break;
    case ShapeKind::Circle:
        // The + 1 includes the far edge, so radius 3 spans 7 pixels and radius 0 draws a single
        // one. A negative radius leaves the ranges empty. Squared distances can pass 32 bits with
        // coordinates up to 100000, hence int64_t.
        for (int64_t y = std::max<int64_t>(g[1] - g[2], 0);
             y < std::min<int64_t>(g[1] + g[2] + 1, h); ++y)
            for (int64_t x = std::max<int64_t>(g[0] - g[2], 0);
                 x < std::min<int64_t>(g[0] + g[2] + 1, w); ++x)
                if ((x - g[0]) * (x - g[0]) + (y - g[1]) * (y - g[1]) <= g[2] * g[2])
                    Plot(image, x, y, s.Colour);
        break;
    case ShapeKind::Picture: {
        // at() finds the name because BuildVideo accepts a 'draw' only for a picture already
        // defined.
        const IndexedImage& p = pictures.at(s.Picture);
        // Both end scales are within 1..16, so the interpolated one is too. Each source pixel
        // becomes a scale x scale block: with x 40 and scale 2, source column 3 fills columns 46
        // and 47.
        const int64_t scale = g[2];
        for (int py = 0; py < p.Height; ++py)
            for (int px = 0; px < p.Width; ++px) {
                int c = p.Pixels[static_cast<size_t>(py * p.Width + px)];
                if (c == 0) continue;
                for (int64_t y = 0; y < scale; ++y)
                    for (int64_t x = 0; x < scale; ++x)
                        Plot(image, g[0] + px * scale + x, g[1] + py * scale + y, c);
            }
        break;
    }
    }
}

// Whole numbers within +-MAX_COORDINATE.
bool ParseInts(const std::vector<std::string>& t, size_t first, size_t count, int64_t* out) {
    // The count is checked before tokens are read, so callers may pass short lines. On failure
    // 'out' may already hold some of the values.
    if (t.size() < first + count) return false;
    for (size_t i = 0; i < count; ++i)
        if (!ParseInt(t[first + i], &out[i]) || out[i] < -MAX_COORDINATE || out[i] > MAX_COORDINATE)
            return false;
    return true;
}

} // namespace

bool BuildVideo(const fs::path& source, const fs::path& out, Diagnostics* diag) {
    SourceFile src;
    if (!ReadSource(source, &src, diag)) return false;
    int width = 0, height = 0, frames = 0, fill = 0;
    std::vector<uint8_t> colours(VIDEO_COLOURS * 3, 0);
    std::vector<Shape> shapes;
    std::vector<Fade> fades;
    std::map<char, int> keys{{'.', 0}};
    std::map<std::string, IndexedImage> pictures;
    bool ok = true;
    // Records the error and lets the loop go on, so one run can report several bad lines. The
    // cleared 'ok' stops the build before any output is written.
    auto fail = [&](const SourceLine& line, const std::string& message) {
        diag->Error(src.Where(line), message);
        ok = false;
    };
    for (size_t i = 0; i < src.Lines.size(); ++i) {
        const SourceLine& line = src.Lines[i];
        const auto& t = line.Tokens;
        const std::string& what = t[0];
        int64_t v[8] = {};
        if (what == "size") {
            if (t.size() != 3 || !ParseInts(t, 1, 2, v) || v[0] < 1 || v[0] > MAX_VIDEO_SIZE ||
                v[1] < 1 || v[1] > MAX_VIDEO_SIZE)
                fail(line,
                     "expected 'size WIDTH HEIGHT', each 1.." + std::to_string(MAX_VIDEO_SIZE));
            else
                width = int(v[0]), height = int(v[1]);
        } else if (what == "frames") {
            if (t.size() != 2 || !ParseInts(t, 1, 1, v) || v[0] < 1 || v[0] > MAX_VIDEO_FRAMES)
                fail(line, "expected 'frames COUNT', 1.." + std::to_string(MAX_VIDEO_FRAMES));
            else
                frames = int(v[0]);
        } else if (what == "colour") {
            bool hex = t.size() == 3 && t[2].size() == 7 && t[2][0] == '#';
            // The hex form fills v[1] to v[3] here, and the check below then parses just the index
            // into v[0], leaving them intact. #203060 gives 32, 48, 96.
            if (hex) {
                long rgb = strtol(t[2].c_str() + 1, nullptr, 16);
                v[1] = (rgb >> 16) & 255, v[2] = (rgb >> 8) & 255, v[3] = rgb & 255;
            }
            if (!(hex ? ParseInts(t, 1, 1, v) : t.size() == 5 && ParseInts(t, 1, 4, v)) ||
                v[0] < 1 || v[0] >= VIDEO_COLOURS || v[1] < 0 || v[1] > 255 || v[2] < 0 ||
                v[2] > 255 || v[3] < 0 || v[3] > 255) {
                fail(line, "expected 'colour INDEX #RRGGBB' or 'colour INDEX R G B', index 1..127");
            } else {
                for (int c = 0; c < 3; ++c) colours[size_t(v[0] * 3 + c)] = uint8_t(v[1 + c]);
            }
        } else if (what == "fill") {
            if (t.size() != 2 || !ParseInts(t, 1, 1, v) || v[0] < 0 || v[0] >= VIDEO_COLOURS)
                fail(line, "expected 'fill COLOUR', 0..127");
            else
                fill = int(v[0]);
        } else if (what == "fade") {
            // The frame numbers are not compared with the frame count, which may be set on a later
            // line. Frames beyond the end simply never come up.
            if (t.size() != 5 || !ParseInts(t, 1, 4, v) || v[0] < 0 || v[1] < v[0] || v[2] < 0 ||
                v[2] > 100 || v[3] < 0 || v[3] > 100)
                fail(line, "expected 'fade FIRST LAST FROM% TO%' (percent 0..100)");
            else
                fades.push_back({int(v[0]), int(v[1]), v[2], v[3]});
        } else if (what == "key") {
            if (t.size() != 3 || t[1].size() != 1 || !ParseInts(t, 2, 1, v) || v[0] < 0 ||
                v[0] >= VIDEO_COLOURS)
                fail(line, "expected 'key CHARACTER COLOUR', colour 0..127");
            else
                keys[t[1][0]] = int(v[0]);
        } else if (what == "picture") {
            if (t.size() != 2) {
                fail(line, "expected 'picture NAME' followed by pixel rows and 'end'");
                continue;
            }
            IndexedImage picture;
            size_t next = 0;
            // Rows are read with the keys defined so far, so a 'key' line has to come before the
            // pictures that use it.
            if (!ReadPixelRows(src, i + 1, keys, 0, &picture, &next, diag)) ok = false;
            // A repeated name replaces the earlier picture, also for 'draw' lines already read,
            // because drawing starts after the whole source is parsed.
            pictures[t[1]] = picture;
            // One less than the line to continue at, since the loop's ++i follows: next 14 sets i
            // to 13 and parsing resumes at 14.
            i = next - 1;
        } else if (what == "rect" || what == "circle" || what == "draw") {
            Shape s{};
            size_t n = what == "rect" ? 4 : 3;
            s.Kind = what == "rect"     ? ShapeKind::Rect
                     : what == "circle" ? ShapeKind::Circle
                                        : ShapeKind::Picture;
            int64_t head[2];
            // Four leading tokens, then one or two geometries: 8 or 12 tokens for a rectangle, 7
            // or 10 for the others. The size test runs first, which makes reading t[1] below
            // valid.
            bool good = (t.size() == 4 + n || t.size() == 4 + 2 * n) && ParseInts(t, 2, 2, head) &&
                        head[0] >= 0 && head[1] >= head[0] && ParseInts(t, 4, n, s.From);
            if (good && t.size() == 4 + 2 * n)
                good = ParseInts(t, 4 + n, n, s.To);
            else
                for (size_t k = 0; k < n; ++k) s.To[k] = s.From[k];
            // 'draw' has a picture name where the other shapes have a colour, and its pixels bring
            // their own colours.
            if (good && s.Kind == ShapeKind::Picture) {
                s.Picture = t[1];
                good = pictures.count(t[1]) && s.From[2] >= 1 && s.From[2] <= 16 && s.To[2] >= 1 &&
                       s.To[2] <= 16;
            } else if (good) {
                good = ParseInts(t, 1, 1, v) && v[0] >= 0 && v[0] < VIDEO_COLOURS;
                s.Colour = int(v[0]);
            }
            if (!good) {
                fail(line, what == "rect" ? "expected 'rect COLOUR FIRST LAST X Y W H [X Y W H]'"
                           : what == "circle"
                               ? "expected 'circle COLOUR FIRST LAST CX CY R [CX CY R]'"
                               : "expected 'draw PICTURE FIRST LAST X Y SCALE [X Y SCALE]' with "
                                 "a picture defined above and a scale of 1..16");
                continue;
            }
            s.First = int(head[0]);
            s.Last = int(head[1]);
            shapes.push_back(s);
        } else {
            fail(line,
                 "unknown statement '" + what +
                     "' (size, frames, colour, fade, fill, key, picture, rect, circle, draw)");
        }
    }
    // Asked only when all lines parsed, so a malformed 'size' is not reported a second time as
    // missing.
    if (ok && (width == 0 || frames == 0)) {
        diag->Error(src.Name, "a video needs 'size' and 'frames'");
        ok = false;
    }
    if (!ok) return false;

    Bytes file;
    file.U16LE(frames);
    file.U16LE(width);
    file.U16LE(height);
    IndexedImage image;
    image.Width = width;
    image.Height = height;
    for (int f = 0; f < frames; ++f) {
        // Each frame starts again from the fill colour; nothing carries over from the frame
        // before.
        image.Pixels.assign(static_cast<size_t>(width) * height, static_cast<uint8_t>(fill));
        for (const Shape& s : shapes) DrawShape(s, f, pictures, &image);
        int64_t brightness = 100;
        // Where fades overlap, the one written last wins, and frames outside them stay at 100.
        // With 'fade 0 19 0 100', frame 10 gets 100 * 10 / 19 = 52.
        for (const Fade& fade : fades)
            if (f >= fade.First && f <= fade.Last)
                brightness = Between(fade.From, fade.To, f, fade.First, fade.Last);
        std::vector<uint8_t> lzw = EncodeLzwData(image);
        Bytes frame;
        // Fading scales the palette and leaves the pixels alone. At 52 percent a component of 96
        // becomes 49, rounded down.
        for (uint8_t c : colours) frame.U8(int(c * brightness / 100));
        frame.U8(0x2C); // the image descriptor: left, top, width, height, flags
        frame.U16LE(0);
        frame.U16LE(0);
        frame.U16LE(width);
        frame.U16LE(height);
        frame.U8(0); // no colour table of its own, not interlaced
        frame.Append(lzw);
        // The stored length counts its own four bytes: 384 of palette, 10 of descriptor and 500 of
        // pixel data are written as 898.
        file.U32LE(static_cast<int64_t>(frame.Data.size()) + 4);
        file.Append(frame.Data);
    }
    return WriteFile(out, file.Data, diag);
}

} // namespace koral::forge
