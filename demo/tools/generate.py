#!/usr/bin/env python3
"""Writes the generated sources of the demo game: the palettes, the pixel art of
the player and the objects, the tile sets, the act maps and the backgrounds.

Everything here is drawn by this code (shapes, a 5 x 7 font, height profiles),
so the game's content is ours. Run it from the repository root after changing it:
    python3 demo/tools/generate.py
and commit what it writes; the scripts under demo/scripts are written by hand.
"""
import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def write(path, text):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)


# ---------------------------------------------------------------- palettes
MASTER = {
    1: "#FFFFFF", 2: "#B0B0C0", 3: "#585868", 4: "#101018",
    # the developer menu's font: text, selected text, shadow; 240 its background
    9: "#D8E0F0", 10: "#F8C830", 11: "#283050", 240: "#0C1430",
    # the player: coral body, cream belly, dark outline, shoes
    16: "#F86850", 17: "#B83828", 18: "#F8E0B0", 19: "#2848C8", 20: "#FFFFFF", 21: "#181820",
    # collectibles (pearls)
    24: "#F8F0F8", 25: "#C0A8D0", 26: "#8868A8",
    # enemy
    28: "#58C048", 29: "#287818", 30: "#F8F848",
    # platform and box
    32: "#C88848", 33: "#784818", 34: "#E8B070", 36: "#A0A0B0", 37: "#585870", 38: "#D8D8E8",
    # font
    40: "#FFFFFF", 41: "#F8D030", 42: "#303048",
    # goal
    44: "#F8D030", 45: "#C04040", 46: "#A87820",
    # title art
    48: "#38B8E8", 49: "#1868A8", 50: "#F86850", 51: "#FFFFFF",
    # spring and spikes
    52: "#E83838", 53: "#F8E048", 54: "#E8E8F0", 55: "#8888A0",
    # bat, fish, crab (the boss)
    56: "#9858C8", 57: "#582878", 58: "#F89838", 59: "#B85818", 60: "#E84848", 61: "#901818",
    # bubbles and currents
    62: "#C8F0FF", 63: "#68B8E8",
    # crumbling ledge
    64: "#8070A0", 65: "#504068",
}


def palette_text(entries):
    return "".join("%d %s\n" % (i, c) for i, c in sorted(entries.items()))


write("palettes/MasterPalette.txt", "; colours 0..95 used by the sprites and the developer menu's font (9..11),\n"
      "; 240 the developer menu's background (stages replace 96..255)\n" + palette_text(MASTER))

KEYS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def art_text(pixels, comment):
    """pixels: list of rows of palette indices -> pixel-art source."""
    used = sorted({p for row in pixels for p in row if p})
    keymap = {p: KEYS[i] for i, p in enumerate(used)}
    out = ["; " + comment, "size %d %d" % (len(pixels[0]), len(pixels))]
    out += ["key %s %d" % (keymap[p], p) for p in used]
    out.append("rows")
    for row in pixels:
        out.append("".join(keymap[p] if p else "." for p in row))
    out.append("end")
    return "\n".join(out) + "\n"


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.p = [[0] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y][x] = c

    def ellipse(self, cx, cy, rx, ry, c, outline=None):
        for y in range(int(cy - ry - 1), int(cy + ry + 2)):
            for x in range(int(cx - rx - 1), int(cx + rx + 2)):
                d = ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2
                if d <= 1.0:
                    self.put(x, y, c)
        if outline:
            self.outline(outline, int(cx - rx - 2), int(cy - ry - 2), int(cx + rx + 3), int(cy + ry + 3), c)

    def rect(self, x0, y0, w, h, c):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.put(x, y, c)

    def outline(self, o, x0, y0, x1, y1, inside):
        add = []
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                if self.p[y][x] == 0:
                    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                        xx, yy = x + dx, y + dy
                        if 0 <= xx < self.w and 0 <= yy < self.h and self.p[yy][xx] == inside:
                            add.append((x, y))
                            break
        for x, y in add:
            self.p[y][x] = o


# ---------------------------------------------------------------- the player
# Frames are 32 x 40 cells; the origin is the centre (-16, -20).
def draw_player(c, ox, oy, legs, look=0, crouch=0, lean=0, arms=0):
    cx = ox + 16 + lean
    top = oy + 6 + crouch
    c.ellipse(cx, top + 13, 10, 12 - crouch // 2, 16)
    c.ellipse(cx + 3, top + 16, 5, 6 - crouch // 3, 18)
    # eyes look the way the player faces (right)
    ey = top + 8 + look
    c.rect(cx + 1, ey, 3, 5, 20)
    c.rect(cx + 5, ey, 3, 5, 20)
    c.rect(cx + 3, ey + 1 + max(0, look), 1, 3, 21)
    c.rect(cx + 7, ey + 1 + max(0, look), 1, 3, 21)
    # a fin on the head
    for i in range(5):
        c.rect(cx - 6 - i, top + 2 + i, 3, 2, 17)
    # arms
    c.rect(cx - 11 + arms, top + 15, 3, 3, 17)
    c.rect(cx + 9 - arms, top + 14, 3, 3, 17)
    # legs and shoes: legs is a list of (dx, lift) for the two feet
    for dx, lift in legs:
        fx = cx + dx
        fy = oy + 36 - lift
        c.rect(fx - 1, top + 24 - crouch // 2, 3, fy - (top + 24 - crouch // 2), 17)
        c.rect(fx - 3, fy, 7, 4, 19)
    c.outline(21, ox, oy, ox + 32, oy + 40, 16)


def draw_ball(c, ox, oy, turn):
    cx, cy = ox + 16, oy + 25
    c.ellipse(cx, cy, 12, 12, 16)
    a = turn * math.pi / 2
    for k in range(3):
        ang = a + k * 2 * math.pi / 3
        for r in range(3, 11):
            c.put(int(cx + math.cos(ang) * r), int(cy + math.sin(ang) * r), 17)
    c.ellipse(cx + math.cos(a + 1) * 5, cy + math.sin(a + 1) * 5, 3, 3, 18)
    c.outline(21, ox, oy, ox + 32, oy + 40, 16)


SHEET_W, SHEET_H = 256, 128
sheet = Canvas(SHEET_W, SHEET_H)
cells = {}


def cell(name, i):
    x, y = (i % 8) * 32, (i // 8) * 40
    cells[name] = (x, y)
    return x, y


n = 0
frames = {}
walk_legs = [[(-4, 0), (5, 3)], [(-1, 1), (2, 1)], [(5, 0), (-4, 3)], [(2, 1), (-1, 1)]]
run_legs = [[(-7, 2), (8, 5)], [(0, 6), (3, 0)], [(8, 2), (-7, 5)], [(3, 0), (0, 6)]]
specs = [("stand", dict(legs=[(-4, 0), (4, 0)])), ("up", dict(legs=[(-4, 0), (4, 0)], look=-2)),
         ("down", dict(legs=[(-5, 0), (5, 0)], crouch=8))]
specs += [("walk%d" % i, dict(legs=l, lean=1)) for i, l in enumerate(walk_legs)]
specs += [("run%d" % i, dict(legs=l, lean=3, arms=2)) for i, l in enumerate(run_legs)]
specs += [("skid", dict(legs=[(-8, 0), (-2, 0)], lean=-3)),
          ("push0", dict(legs=[(-7, 0), (-2, 2)], lean=5, arms=-3)),
          ("push1", dict(legs=[(-5, 2), (-9, 0)], lean=5, arms=-3))]
for name, kw in specs:
    x, y = cell(name, n)
    draw_player(sheet, x, y, **kw)
    n += 1
for t in range(4):
    x, y = cell("ball%d" % t, n)
    draw_ball(sheet, x, y, t)
    n += 1
# hurt: thrown back, arms up, eyes shut
x, y = cell("hurt", n)
draw_player(sheet, x, y, legs=[(-7, 5), (6, 3)], look=-2, lean=-2, arms=-4)
sheet.rect(x + 14, y + 12, 9, 5, 16)
sheet.rect(x + 14, y + 14, 3, 1, 21)
sheet.rect(x + 19, y + 14, 3, 1, 21)
n += 1
# the life icon: a small head, 16 x 16, in the last cell
lx, ly = 224, 88
sheet.ellipse(lx + 8, ly + 8, 7, 7, 16)
sheet.rect(lx + 8, ly + 5, 2, 4, 20)
sheet.rect(lx + 11, ly + 5, 2, 4, 20)
sheet.outline(21, lx, ly, lx + 16, ly + 16, 16)
write("sprites/Player.txt", art_text(sheet.p, "the player's sheet, drawn by demo/tools/generate.py"))
# The example mod's player: the same drawing in blue.
night = {16: 48, 17: 49, 19: 50}
write("mods/NightMeadow/sprites/Player.txt",
      art_text([[night.get(v, v) for v in row] for row in sheet.p],
               "the example mod's blue player, drawn by demo/tools/generate.py"))

# Hitboxes: 0 standing, 1 curled (shorter). Boxes 0..7: air box, then pairs
# for the four ground modes (floor, right wall, roof, left wall).
STAND = [(-10, -20, 10, 20), (-9, -20, 9, 20), (-20, -10, 20, 10), (-20, -9, 20, 9),
         (-10, -20, 10, 20), (-9, -20, 9, 20), (-20, -10, 20, 10), (-20, -9, 20, 9)]
BALL = [(-8, -15, 8, 15), (-7, -15, 7, 15), (-15, -8, 15, 8), (-15, -7, 15, 7),
        (-8, -15, 8, 15), (-7, -15, 7, 15), (-15, -8, 15, 8), (-15, -7, 15, 7)]
ani = ["; the player's animations, written by demo/tools/generate.py", "sheet 0 Player.gif"]


def anim(number, speed, loop, names, hitbox=0):
    ani.append("animation %d %d %d" % (number, speed, loop))
    for nm in names:
        x, y = cells[nm]
        ani.append("frame 0 %d %d %d 32 40 -16 -20" % (hitbox, x, y))


anim(0, 0, 0, ["stand"])
anim(1, 0, 0, ["up"])
anim(2, 0, 0, ["down"])
anim(5, 40, 0, ["walk0", "walk1", "walk2", "walk3"])
anim(6, 0, 0, ["run0", "run1", "run2", "run3"])
anim(7, 0, 0, ["skid"])
anim(8, 0, 0, ["run0", "run1", "run2", "run3"])
anim(9, 20, 0, ["push0", "push1"])
anim(10, 60, 0, ["ball0", "ball1", "ball2", "ball3"], hitbox=1)
anim(11, 0, 0, ["hurt"])
ani.append("animation 15 0 0")
ani.append("frame 0 0 %d %d 16 16 -8 -8" % (lx, ly))
for number, boxes in ((0, STAND), (1, BALL)):
    ani.append("hitbox %d" % number)
    ani += ["box %d %d %d %d" % b for b in boxes]
write("animations/Player.txt", "\n".join(ani) + "\n")

# ---------------------------------------------------------------- object sheet
# A 5 x 7 font for A-Z and 0-9 (our own letter shapes).
FONT = {
    "A": "01110100011000111111100011000110001", "B": "11110100011000111110100011000111110",
    "C": "01110100011000010000100001000101110", "D": "11110100011000110001100011000111110",
    "E": "11111100001000011110100001000011111", "F": "11111100001000011110100001000010000",
    "G": "01110100011000010111100011000101111", "H": "10001100011000111111100011000110001",
    "I": "01110001000010000100001000010001110", "J": "00111000100001000010100101001001100",
    "K": "10001100101010011000101001001010001", "L": "10000100001000010000100001000011111",
    "M": "10001110111010110101100011000110001", "N": "10001110011010110011100011000110001",
    "O": "01110100011000110001100011000101110", "P": "11110100011000111110100001000010000",
    "Q": "01110100011000110001101011001001101", "R": "11110100011000111110101001001010001",
    "S": "01111100001000001110000010000111110", "T": "11111001000010000100001000010000100",
    "U": "10001100011000110001100011000101110", "V": "10001100011000110001100010101000100",
    "W": "10001100011000110101101011010101010", "X": "10001100010101000100010101000110001",
    "Y": "10001100010101000100001000010000100", "Z": "11111000010001000100010001000011111",
    "0": "01110100011001110101110011000101110", "1": "00100011000010000100001000010001110",
    "2": "01110100010000100010001000100011111", "3": "11110000010000101110000010000111110",
    "4": "00010001100101010010111110001000010", "5": "11111100001111000001000011000101110",
    "6": "00110010001000011110100011000101110", "7": "11111000010001000100010000100001000",
    "8": "01110100011000101110100011000101110", "9": "01110100011000101111000010001001100",
    ":": "00000001000010000000001000010000000",
}


def glyph(c, ch, x, y, colour, shadow):
    bits = FONT[ch]
    for r in range(7):
        for k in range(5):
            if bits[r * 5 + k] == "1":
                c.put(x + k + 1, y + r + 1, shadow)
                c.put(x + k, y + r, colour)


obj = Canvas(256, 256)
# row 0: the 36 letters and digits, 8 x 8 cells (A-Z then 0-9), x = 8 * i
chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
for i, ch in enumerate(chars):
    glyph(obj, ch, (i % 32) * 8, (i // 32) * 8, 40, 42)
# row 16: yellow label letters for the HUD words (same layout), y = 16
for i, ch in enumerate(chars):
    glyph(obj, ch, (i % 32) * 8, 16 + (i // 32) * 8, 41, 42)
# pearls (collectible), 16 x 16 at y 32: four frames of a turning pearl
for f, rx in enumerate((7, 5, 2, 5)):
    obj.ellipse(f * 16 + 8, 40, rx, 7, 25)
    obj.ellipse(f * 16 + 8 - rx / 3, 38, max(1, rx - 2), 4, 24)
    obj.outline(26, f * 16, 32, f * 16 + 16, 48, 25)
# sparkle, 16 x 16 at (64, 32)
for k in range(-6, 7):
    obj.put(72 + k, 40, 24)
    obj.put(72, 40 + k, 24)
    if abs(k) < 4:
        obj.put(72 + k, 40 + k, 25)
        obj.put(72 + k, 40 - k, 25)
# platform 64 x 16 at (0, 48)
obj.rect(0, 48, 64, 16, 32)
obj.rect(0, 48, 64, 3, 34)
for x in range(0, 64, 8):
    obj.rect(x, 51, 1, 13, 33)
obj.rect(0, 63, 64, 1, 33)
# box 32 x 32 at (64, 48)
obj.rect(64, 48, 32, 32, 36)
obj.rect(66, 50, 28, 28, 38)
obj.rect(68, 52, 24, 24, 36)
for k in range(24):
    obj.put(68 + k, 52 + k, 37)
    obj.put(91 - k, 52 + k, 37)
# enemy 32 x 24, two frames at (96, 48) and (128, 48): a beetle
for f in range(2):
    ox = 96 + f * 32
    obj.ellipse(ox + 16, 48 + 12, 13, 9, 28)
    obj.rect(ox + 5, 60, 22, 2, 29)
    for lx2 in ((8, 14, 20) if f == 0 else (10, 16, 22)):
        obj.rect(ox + lx2, 66, 2, 5, 29)
    obj.rect(ox + 22, 53, 3, 3, 30)
    obj.outline(29, ox, 48, ox + 32, 72, 28)
# goal post 32 x 48 at (160, 48): a pole with a round sign, front and side
obj.rect(174, 72, 4, 24, 46)
obj.ellipse(176, 62, 14, 14, 44)
obj.ellipse(176, 62, 9, 9, 45)
obj.outline(46, 160, 48, 192, 96, 44)
obj.rect(206, 72, 4, 24, 46)
obj.rect(206, 48, 4, 28, 44)
# life counter "x", 8 x 8 at (192, 96)
for k in range(6):
    obj.put(193 + k, 97 + k, 40)
    obj.put(198 - k, 97 + k, 40)
# water surface wave 32 x 8 at (0, 96)
for x in range(32):
    y = int(2 + 2 * math.sin(x * math.pi / 16))
    obj.rect(x, 96 + y, 1, 2, 1)
    obj.rect(x, 98 + y, 1, 6 - y, 48)
# spring 32 x 16 at (0, 112), pressed 32 x 16 at (32, 112)
for f, h in ((0, 16), (1, 8)):
    ox = f * 32
    obj.rect(ox + 2, 112 + 16 - h, 28, 4, 52)
    obj.rect(ox + 2, 112 + 16 - h, 28, 1, 53)
    for k in range(4, h - 2, 3):
        obj.rect(ox + 8, 112 + 16 - h + k, 16, 1, 55)
    obj.rect(ox + 4, 126, 24, 2, 55)
# spikes 32 x 16 at (64, 112): four points
for k in range(4):
    for r in range(16):
        half = r // 2
        obj.rect(64 + k * 8 + 4 - half // 2, 112 + r, max(1, half), 1, 54 if r < 12 else 55)
for k in range(4):
    for r in range(16):
        w = (r + 2) // 2
        obj.rect(64 + k * 8 + 4 - w // 2, 112 + r, w, 1, 54 if (r < 13) else 55)
obj.rect(64, 126, 32, 2, 55)
# checkpoint post 16 x 48 at (96, 104): unlit (blue ball), lit at (112, 104) (red ball)
for f, ball in ((0, 48), (1, 52)):
    ox = 96 + f * 16
    obj.rect(ox + 6, 114, 4, 38, 37)
    obj.rect(ox + 7, 114, 1, 38, 36)
    obj.ellipse(ox + 8, 110, 6, 6, ball)
    obj.ellipse(ox + 6, 108, 2, 2, 1)
    obj.rect(ox + 3, 150, 10, 2, 37)
# crumbling ledge 32 x 16 at (128, 112)
obj.rect(128, 112, 32, 16, 64)
obj.rect(128, 112, 32, 3, 62)
for x0, y0, x1, y1 in ((136, 115, 140, 127), (148, 115, 144, 127), (152, 118, 158, 124)):
    for t in range(12):
        obj.put(int(x0 + (x1 - x0) * t / 12.0), int(y0 + (y1 - y0) * t / 12.0), 65)
obj.rect(128, 127, 32, 1, 65)
# bat 32 x 16, two frames at (160, 112) and (192, 112)
for f in range(2):
    ox = 160 + f * 32
    obj.ellipse(ox + 16, 120, 5, 6, 56)
    for k in range(10):
        dy = (k // 3) if f == 0 else -(k // 3)
        obj.rect(ox + 10 - k, 118 + dy, 1, 3, 57)
        obj.rect(ox + 21 + k, 118 + dy, 1, 3, 57)
    obj.put(ox + 14, 118, 53)
    obj.put(ox + 18, 118, 53)
# fish 32 x 16, two frames at (0, 160) and (32, 160), facing left
for f in range(2):
    ox = f * 32
    obj.ellipse(ox + 14, 168, 11, 6, 58)
    obj.ellipse(ox + 16, 170, 7, 3, 53)
    tail = 4 if f == 0 else 2
    for k in range(6):
        obj.rect(ox + 24 + k, 168 - tail - k // 2, 1, 2 * tail + k, 59)
    obj.rect(ox + 7, 165, 2, 2, 21)
    obj.outline(59, ox, 160, ox + 32, 176, 58)
# a current's streak 16 x 16 at (64, 160)
for k in range(3):
    obj.rect(64 + k * 5, 164 + k * 3, 8, 1, 62)
    obj.rect(64 + k * 5 + 6, 164 + k * 3, 2, 1, 63)
# air bubble 16 x 16 at (80, 160), small bubble 8 x 8 at (96, 160)
obj.ellipse(88, 168, 7, 7, 63)
obj.ellipse(88, 168, 5, 5, 0)
obj.ellipse(86, 166, 1.5, 1.5, 62)
obj.ellipse(100, 164, 3, 3, 62)
obj.ellipse(100, 164, 1.6, 1.6, 0)
# "100" 24 x 8 at (104, 160) and "1000" 32 x 8 at (104, 168)
for i, ch in enumerate("100"):
    glyph(obj, ch, 104 + i * 6, 160, 53, 42)
for i, ch in enumerate("1000"):
    glyph(obj, ch, 104 + i * 6, 168, 53, 42)
# gate 16 x 64 at (224, 48)
obj.rect(224, 48, 16, 64, 37)
obj.rect(226, 50, 12, 60, 36)
for y in range(52, 110, 8):
    obj.rect(226, y, 12, 2, 37)
# the boss, a crab 64 x 48: two frames at (128, 160) and (192, 160)
for f in range(2):
    ox, oy = 128 + f * 64, 160
    obj.ellipse(ox + 32, oy + 28, 22, 13, 60)
    obj.ellipse(ox + 32, oy + 24, 16, 7, 52)
    for k, side in ((0, -1), (1, 1)):
        cx = ox + 32 + side * 24
        cy = oy + 10 + (3 if f == 1 else 0)
        obj.ellipse(cx, cy, 7, 6, 60)
        obj.rect(cx - 1, cy - 1, 3, 3, 0)
        obj.rect(ox + 32 + side * 16, oy + 14, 3, 8, 61)
    obj.rect(ox + 26, oy + 12, 3, 6, 1)
    obj.rect(ox + 35, oy + 12, 3, 6, 1)
    obj.rect(ox + 27, oy + 14, 1, 3, 21)
    obj.rect(ox + 36, oy + 14, 1, 3, 21)
    for k in range(3):
        for side in (-1, 1):
            lx2 = ox + 32 + side * (12 + k * 5)
            obj.rect(lx2, oy + 38, 2, 8 - (k + f) % 2 * 2, 61)
    obj.outline(61, ox, oy, ox + 64, oy + 48, 60)
write("sprites/Objects.txt", art_text(obj.p, "the objects' sheet, drawn by demo/tools/generate.py"))

# The menu font of the title, the HUD and the game's screens: glyph g in rows
# (g-1)*8, normal look in columns 0-7, highlighted look in columns 8-15.
# Glyphs 1-26 A-Z, 27-36 0-9, 44-47 , - . /
FONT.update({
    "-": "00000000000000011111000000000000000", ".": "00000000000000000000000000110001100",
    ",": "00000000000000000000001100001000100", "/": "00001000010001000100010001000010000",
})
menu = Canvas(256, 48 * 8)
for g, ch in [(i + 1, c) for i, c in enumerate(chars)] + [(44, ","), (45, "-"), (46, "."), (47, "/")]:
    glyph(menu, ch, 0, (g - 1) * 8, 1, 4)
    glyph(menu, ch, 8, (g - 1) * 8, 41, 4)
# three turns of a pearl, 16 x 16 at (208, 16), (224, 16), (240, 16)
for f, rx in enumerate((7, 5, 2)):
    menu.ellipse(208 + f * 16 + 8, 24, rx, 7, 25)
    menu.ellipse(208 + f * 16 + 8 - rx / 3, 22, max(1, rx - 2), 4, 24)
    menu.outline(26, 208 + f * 16, 16, 208 + f * 16 + 16, 32, 25)
# the "x" of the lives counter, 8 x 8 at (192, 0)
for k in range(6):
    menu.put(193 + k, 1 + k, 1)
    menu.put(198 - k, 1 + k, 1)
# The title logo beside it: "KORAL" in big letters, 168 x 48 at (16, 0).
logo = menu
for i, ch in enumerate("KORAL"):
    bits = FONT[ch]
    for r in range(7):
        for k in range(5):
            if bits[r * 5 + k] == "1":
                logo.rect(20 + i * 32 + k * 6 + 3, 4 + r * 6 + 3, 6, 6, 49)
                logo.rect(20 + i * 32 + k * 6, 4 + r * 6, 6, 6, 50)
write("sprites/Ui.txt", art_text(menu.p, "the menu font, the logo and the HUD's marks, drawn by demo/tools/generate.py"))


# ---------------------------------------------------------------- stages
# Stage colours 128..255 (the tile sheet's part of the palette).
MEADOW = {
    128: "#88D0F8", 129: "#A8E0F8", 130: "#C8ECF8", 131: "#FFFFFF", 132: "#E0F0F8",
    133: "#70C040", 134: "#409020", 135: "#B07038", 136: "#905828", 137: "#A09890",
    138: "#706860", 139: "#8890B8", 140: "#6870A0", 141: "#58A858", 142: "#387838",
    143: "#2878C8", 144: "#D8C070",
}
CAVES = {
    128: "#201838", 129: "#302850", 130: "#403868", 131: "#6858A0", 132: "#8878C0",
    133: "#58B8A8", 134: "#308878", 135: "#705080", 136: "#503860", 137: "#9088A8",
    138: "#605878", 139: "#283060", 140: "#384078", 141: "#4868B0", 142: "#6890D8",
    143: "#2878C8", 144: "#D8C070",
}
REEF = {
    128: "#3098C8", 129: "#2880B0", 130: "#58B8E0", 131: "#FFFFFF", 132: "#D0F0F8",
    133: "#F0D890", 134: "#D0B060", 135: "#C07860", 136: "#985048", 137: "#E89878",
    138: "#B86850", 139: "#2068A0", 140: "#185080", 141: "#40A070", 142: "#287850",
    143: "#2878C8", 144: "#D8C070",
}
TITLE = {128: "#1858A8", 129: "#2070C0", 130: "#3088D8", 131: "#FFFFFF", 132: "#C8E8F8",
         133: "#70C040", 134: "#409020", 135: "#B07038", 136: "#905828"}


RAMPS = {}
for i in range(16):
    RAMPS[96 + i] = "#%02X%02X%02X" % (8 + i * 6, 40 + i * 10, 96 + i * 10)
    RAMPS[112 + i] = "#%02X%02X%02X" % (i * 16, i * 16, i * 16 + 8)
MEADOW.update(RAMPS)
CAVES.update(RAMPS)
REEF.update(RAMPS)
TITLE.update(RAMPS)

CHARS = [chr(c) for c in range(33, 127) if chr(c) not in '.;"']


class Level:
    """A pixel map of one act: `solid` pixels, their colours, per-cell solidity."""

    def __init__(self, wt, ht, theme):
        self.wt, self.ht = wt, ht
        self.w, self.h = wt * 16, ht * 16
        self.col = [[0] * self.w for _ in range(self.h)]
        self.kind = [[0] * self.w for _ in range(self.h)]  # 0 air, 1 ground, 2 rock
        self.solid_ab = {}  # (cx, cy) -> (A, B)
        self.ceiling = set()  # cells whose solid part hangs from the top (roofs)
        self.theme = theme

    def fill(self, x0, y0, x1, y1, kind=1):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.kind[y][x] = kind

    def ground(self, profile):
        """profile: list of (tile x0, tile x1, surface y at x0 in pixels, at x1)."""
        for tx0, tx1, ya, yb in profile:
            for x in range(tx0 * 16, tx1 * 16):
                t = (x - tx0 * 16) / float((tx1 - tx0) * 16)
                s = int(round(ya + (yb - ya) * t))
                self.fill(x, s, x + 1, self.h)

    def loop(self, tx, ty):
        """A 10 x 10 tile loop whose floor is the tile row below it."""
        cx, cy, rin, rout = tx * 16 + 80, ty * 16 + 160 - 72, 72, 84
        for y in range(ty * 16, ty * 16 + 160):
            for x in range(tx * 16, tx * 16 + 160):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if rin < d < rout:
                    self.kind[y][x] = 2
        for cyy in range(ty, ty + 10):
            for cxx in range(tx, tx + 10):
                self.solid_ab[(cxx, cyy)] = (3, 0) if cxx < tx + 5 else (0, 3)
                if cyy < ty + 5:
                    self.ceiling.add((cxx, cyy))
        return cx, cy

    def paint(self):
        for y in range(self.h):
            for x in range(self.w):
                k = self.kind[y][x]
                if not k:
                    continue
                above = 0
                while above < 5 and y - above - 1 >= 0 and self.kind[y - above - 1][x]:
                    above += 1
                u, v = x % 16, y % 16
                if k == 2:
                    self.col[y][x] = 137 if ((u // 4 + v // 4) % 2 or above < 2) else 138
                elif above < 3:
                    self.col[y][x] = 133
                elif above < 5:
                    self.col[y][x] = 134
                else:
                    self.col[y][x] = 135 if ((u + 2 * v) % 11) else 136


class TileBook:
    """The tiles of one stage folder, shared by its acts and backgrounds."""

    def __init__(self):
        self.tiles = []  # (name, rows, nocollide)
        self.index = {}

    def find(self, art, nocollide=False, ceiling=False):
        key = (tuple(art), nocollide, ceiling)
        if key in self.index:
            return self.index[key], ""
        mirrored = tuple(v for r in range(16) for v in reversed(art[r * 16:r * 16 + 16]))
        if (mirrored, nocollide, ceiling) in self.index:
            return self.index[(mirrored, nocollide, ceiling)], "flipx"
        name = "t%d" % (len(self.tiles) + 1)
        self.tiles.append((name, art, nocollide, ceiling))
        self.index[key] = name
        return name, ""

    def text(self, keys):
        used = sorted({p for _, art, _, _ in self.tiles for p in art if p})
        kmap = {p: KEYS[i] for i, p in enumerate(used)}
        out = ["; generated by demo/tools/generate.py"]
        out += ["key %s %d" % (kmap[p], p) for p in used]
        for name, art, noc, ceil in self.tiles:
            out.append("tile %s%s%s" % (name, " nocollide" if noc else "", " ceiling" if ceil else ""))
            for r in range(16):
                out.append("".join(kmap[p] if p else "." for p in art[r * 16:r * 16 + 16]))
            out.append("end")
        return "\n".join(out) + "\n"


def cut(pixels, wt, ht, book, solid_ab=None, nocollide=False, ceiling=()):
    """Cuts a pixel map into tiles: returns the legend lines and the map rows."""
    legend, chars, rows = [], {}, []
    for ty in range(ht):
        row = ""
        for tx in range(wt):
            art = [pixels[ty * 16 + r][tx * 16 + c] for r in range(16) for c in range(16)]
            if not any(art):
                row += "."
                continue
            name, flip = book.find(art, nocollide, (tx, ty) in ceiling)
            solid = (solid_ab or {}).get((tx, ty))
            key = (name, flip, solid)
            if key not in chars:
                if len(chars) >= len(CHARS):
                    raise SystemExit("too many different tiles in one map (%d)" % len(chars))
                ch = CHARS[len(chars)]
                chars[key] = ch
                line = "tile %s %s" % (ch, name)
                if flip:
                    line += " " + flip
                if solid:
                    line += " solid %d %d" % solid
                legend.append(line)
            row += chars[key]
        rows.append(row)
    return legend, rows


def act_text(title, legend, rows, objects, player=None, slots="0 1 9 9"):
    out = ["; generated by demo/tools/generate.py", 'title "%s"' % title, "slots " + slots, "plane-split 4"]
    out += legend
    out.append("map")
    out += rows
    out.append("end")
    if player:
        out.append("player %d %d" % player)
    out += ["object %s %d %d %d" % o for o in objects]
    return "\n".join(out) + "\n"


def background(book, wt, ht, paint):
    pix = [[0] * (wt * 16) for _ in range(ht * 16)]
    for y in range(ht * 16):
        for x in range(wt * 16):
            pix[y][x] = paint(x, y)
    return cut(pix, wt, ht, book, nocollide=True)


def cloud(x, y, x0, y0):
    """One cloud shape, 48 x 24, with its top-left corner at (x0, y0)."""
    dx, dy = x - x0, y - y0
    for cx0, cy0, r in ((14, 14, 9), (26, 10, 11), (36, 15, 8)):
        if (dx - cx0) ** 2 + ((dy - cy0) * 1.5) ** 2 < r * r:
            return 131 if dy < cy0 + 2 else 132
    return 0


def sky_paint(x, y):
    if y < 96:
        for x0, y0 in ((32, 32), (208, 16), (384, 48)):
            c = cloud(x, y, x0, y0)
            if c:
                return c
        return 128 if y < 48 else (129 if y < 80 else 130)
    if y < 176:
        h1 = 104 + abs((x % 128) - 64)
        h2 = 136 + abs(((x + 64) % 128) - 64) // 2 * 2 // 2
        if y > h2:
            return 140
        if y > h1:
            return 139 if y < h1 + 3 else 140
        return 130
    h = 196 + 10 * math.sin(x * 2 * math.pi / 128.0)
    if y > h:
        return 141 if y < h + 6 or (x // 8 + y // 8) % 5 else 142
    return 130 if y < 200 else 140


def surface(profile, x):
    """The ground height of a Level.ground profile at pixel column x."""
    for tx0, tx1, ya, yb in profile:
        if tx0 * 16 <= x < tx1 * 16:
            return int(round(ya + (yb - ya) * (x - tx0 * 16) / float((tx1 - tx0) * 16)))
    raise SystemExit("no ground at x %d" % x)


def meadow_act1(book):
    L = Level(192, 24, MEADOW)
    g = 288
    profile = [(0, 20, g, g), (20, 28, g, g - 64), (28, 34, g - 64, g - 64), (34, 38, g - 64, g),
               (38, 80, g, g), (80, 102, g, g), (102, 112, g + 48, g + 48), (112, 120, g, g),
               (120, 126, g, g - 96), (126, 132, g - 96, g), (132, 192, g, g)]
    L.ground(profile)
    L.fill(0, 0, 32, L.h)          # left wall
    L.fill(L.w - 32, 0, L.w, L.h)  # right wall
    L.fill(52 * 16, 12 * 16, 61 * 16, 15 * 16)  # tunnel roof
    L.fill(64 * 16, 16 * 16, 72 * 16, g)         # a step to push against and climb
    L.fill(72 * 16, 16 * 16, 74 * 16, g)
    for x in range(74 * 16, 76 * 16):            # and down again at 45 degrees
        L.fill(x, 256 + (x - 74 * 16), x + 1, g)
    L.fill(140 * 16, 15 * 16, 142 * 16, g)       # a pillar
    lcx, lcy = L.loop(83, 8)
    L.paint()
    legend, rows = cut(L.col, L.wt, L.ht, book, L.solid_ab, ceiling=L.ceiling)
    objs = [("Hud", 0, 16, 16), ("PlaneSwitch", 6, lcx, lcy - 52), ("PlaneSwitch", 2, lcx + 100, g - 24),
            ("PlaneSwitch", 0, lcx - 100, g - 24)]
    for x in list(range(160, 320, 24)) + list(range(560, 640, 24)) + list(range(1200, 1296, 24)):
        objs.append(("Pearl", 0, x, surface(profile, x) - 24))
    for x in range(880, 960, 24):
        objs.append(("Pearl", 0, x, g - 28))
    for a in range(0, 360, 45):
        objs.append(("Pearl", 0, int(lcx + 48 * math.cos(math.radians(a))), int(lcy + 48 * math.sin(math.radians(a)))))
    objs += [("Box", 0, 720, g - 16), ("Box", 0, 2300, g - 16), ("Box", 0, 2332, g - 16), ("Box", 0, 2316, g - 48)]
    objs += [("Beetle", 0, 1560, g - 12), ("Checkpoint", 0, 1040, g - 24), ("Checkpoint", 0, 1600, g - 24)]
    objs += [("Platform", 0, 1700, g - 8), ("Water", 0, 1632, g + 16)]
    objs += [("Pearl", 0, x, g - 72) for x in range(1660, 1780, 24)]
    objs += [("Goal", 0, 2960, g - 24)]
    return act_text("MEADOW-1", legend, rows, objs, player=(80, g - 20), slots="1 0 9 9")


class Course:
    """Builds an act left to right: ground segments, pits, and the objects on them.

    x is the cursor in tiles, g the ground height in pixels there."""

    def __init__(self, g, height, theme, decorate=None):
        self.g, self.x = g, 2
        self.height, self.theme, self.decorate = height, theme, decorate
        self.profile = [(0, 2, g, g)]
        self.objs = []
        self.ledges = []

    def px(self, dx=0):
        return self.x * 16 + dx

    def flat(self, n, pearls=0):
        if pearls:
            self.pearl_row(self.px(24), pearls, self.g - 24)
        self.profile.append((self.x, self.x + n, self.g, self.g))
        self.x += n

    def ramp(self, n, dy, pearls=0):
        self.profile.append((self.x, self.x + n, self.g, self.g + dy))
        for k in range(pearls):
            t = (k + 0.5) / pearls
            self.add("Pearl", 0, int(self.px() + t * n * 16), int(self.g + dy * t) - 24)
        self.g += dy
        self.x += n

    def pit(self, n, arc=0):
        """A gap with no floor; arc pearls over it show the jump."""
        for k in range(arc):
            t = (k + 1.0) / (arc + 1)
            self.add("Pearl", 0, int(self.px() + t * n * 16), int(self.g - 40 - 56 * math.sin(t * math.pi)))
        self.x += n

    def add(self, kind, prop, x, y):
        self.objs.append((kind, prop, x, y))

    def on_ground(self, kind, prop, dx, height):
        """An object standing on the ground dx pixels from the cursor; height: its half height."""
        self.add(kind, prop, self.px(dx), self.g - height)

    def pearl_row(self, x, count, y, step=24):
        for k in range(count):
            self.add("Pearl", 0, x + k * step, y)

    def ledge(self, x, y, tiles):
        """A floating ledge one tile thick that can be stood on from above only."""
        self.ledges.append((x // 16, y // 16, tiles))

    def goal(self, title, book):
        """The goal sign, ground on to the end of the map, and the act's text;
        the map is as wide as the course."""
        self.on_ground("Goal", 0, 96, 24)
        self.flat(16)
        L = Level(self.x, self.height, self.theme)
        if self.decorate:
            self.decorate(L)
        for tx, ty, tiles in self.ledges:
            L.fill(tx * 16, ty * 16, (tx + tiles) * 16, ty * 16 + 16, 2)
            for k in range(tiles):
                L.solid_ab[(tx + k, ty)] = (1, 1)
        L.ground(self.profile)
        L.fill(0, 0, 32, L.h)
        L.fill(L.w - 32, 0, L.w, L.h)
        L.paint()
        legend, rows = cut(L.col, L.wt, L.ht, book, L.solid_ab, ceiling=L.ceiling)
        return act_text(title, legend, rows, [("Hud", 0, 16, 16)] + self.objs,
                        player=(80, self.profile[0][2] - 20), slots="1 0 9 9")


def meadow_act2(book):
    """Meadow 2: springs up to ledges and over spike beds, pits to leap."""
    c = Course(288, 24, MEADOW)
    c.flat(14, pearls=6)
    for lap in range(2):  # the second time round, the same ideas further on
        c.on_ground("Spring", 0, 32, 8)
        c.ledge(c.px(96), c.g - 112, 8)
        c.pearl_row(c.px(104), 5, c.g - 136)
        c.flat(16)
        c.on_ground("Beetle", 0, 40, 12)
        c.ramp(8, -64, pearls=4)
        c.flat(6, pearls=3)
        c.ramp(8, 64, pearls=4)
        c.flat(6)
        c.pit(6, arc=4)
        c.flat(12, pearls=4)
        c.on_ground("Spikes", 0, 120, 8)
        c.on_ground("Spikes", 0, 152, 8)
        c.flat(16)
        c.on_ground("Checkpoint", 0, 16, 24)
        c.on_ground("Spring", 1, 64, 8)
        for k in range(5):
            c.add("Pearl", 0, c.px(64), c.g - 80 - k * 32)
        c.ledge(c.px(112), c.g - 176, 12)
        c.pearl_row(c.px(128), 6, c.g - 200)
        c.flat(10)
        c.on_ground("Spikes", 0, 16, 8)
        c.on_ground("Spikes", 0, 48, 8)
        c.on_ground("Spikes", 0, 80, 8)
        c.on_ground("Spikes", 0, 112, 8)
        c.flat(10)
        c.on_ground("Beetle", 0, 80, 12)
        c.flat(14, pearls=5)
        c.pit(5, arc=3)
        c.flat(4)
        c.pit(5, arc=3)
        c.flat(12, pearls=4)
        c.on_ground("Spring", 0, 40, 8)
        c.ledge(c.px(80), c.g - 112, 10)
        c.on_ground("Beetle", 0, 120, 12)
        c.pearl_row(c.px(96), 6, c.g - 136)
        c.flat(18)
        c.ramp(8, -32)
        c.flat(8, pearls=3)
        c.on_ground("Checkpoint", 0, 64, 24)
        c.ramp(8, 32)
        c.flat(12, pearls=4)
        c.on_ground("Spikes", 0, 40, 8)
        c.on_ground("Beetle", 0, 120, 12)
        c.flat(14)
    return c.goal("MEADOW-2", book)


def caves_act(book, number):
    """The caves: crumbling ledges over dark pits, bats in the dark."""
    def roof(L):
        L.fill(0, 0, L.w, 14 * 16)     # cave roof
        for x in range(0, L.w):        # a wavy roof line
            L.fill(x, 14 * 16, x + 1, 14 * 16 + int(16 + 14 * math.sin(x * 2 * math.pi / 128.0)), 2)
    c = Course(448, 32, CAVES, roof)
    c.flat(14, pearls=5)
    for lap in range(2):
        if number == 1:
            c.ramp(8, -64, pearls=3)
            c.flat(10, pearls=4)
            c.on_ground("Bat", 0, 100, 72)
            c.pit(10)
            for k in range(2):
                c.add("Crumble", 0, c.px(-160 + 48 + k * 64), c.g - 8)
                c.add("Pearl", 0, c.px(-160 + 48 + k * 64), c.g - 40)
            c.flat(12, pearls=3)
            c.on_ground("Beetle", 0, 96, 12)
            c.ramp(8, 64)
            c.flat(10)
            c.on_ground("Spikes", 0, 40, 8)
            c.on_ground("Spikes", 0, 72, 8)
            c.flat(8)
            c.on_ground("Checkpoint", 0, 16, 24)
            c.flat(8)
            c.pit(14)
            for k in range(3):
                c.add("Crumble", 0, c.px(-224 + 48 + k * 64), c.g - 8 - k * 16)
                c.add("Pearl", 0, c.px(-224 + 48 + k * 64), c.g - 40 - k * 16)
            c.flat(12, pearls=4)
            c.on_ground("Bat", 0, 60, 80)
            c.on_ground("Bat", 0, 160, 96)
            c.flat(14)
            c.ramp(8, -64, pearls=3)
            c.flat(6)
            c.pit(8, arc=3)
            c.flat(10, pearls=3)
            c.on_ground("Beetle", 0, 80, 12)
            c.ramp(8, 64)
            c.flat(10)
            c.on_ground("Checkpoint", 0, 32, 24)
            c.flat(6)
            c.pit(12)
            for k in range(3):
                c.add("Crumble", 0, c.px(-192 + 32 + k * 64), c.g - 8)
            c.flat(14, pearls=6)
            c.on_ground("Bat", 0, 120, 80)
        else:
            c.on_ground("Bat", 0, 160, 80)
            c.flat(10)
            c.pit(16)
            for k in range(4):
                c.add("Crumble", 0, c.px(-256 + 40 + k * 60), c.g - 8 - (k % 2) * 24)
                c.add("Pearl", 0, c.px(-256 + 40 + k * 60), c.g - 40 - (k % 2) * 24)
            c.flat(10, pearls=3)
            c.on_ground("Spikes", 0, 80, 8)
            c.on_ground("Spikes", 0, 112, 8)
            c.flat(10)
            c.on_ground("Beetle", 0, 64, 12)
            c.ramp(8, -64, pearls=3)
            c.flat(8)
            c.on_ground("Bat", 0, 64, 72)
            c.on_ground("Checkpoint", 0, 96, 24)
            c.flat(8)
            c.pit(18)
            for k in range(5):
                c.add("Crumble", 0, c.px(-288 + 32 + k * 56), c.g - 8 + (k % 2) * 16)
            c.pearl_row(c.px(-256), 8, c.g - 64, step=32)
            c.flat(10, pearls=4)
            c.on_ground("Bat", 0, 40, 80)
            c.on_ground("Bat", 0, 140, 64)
            c.ramp(8, 64)
            c.flat(12)
            c.on_ground("Spikes", 0, 48, 8)
            c.on_ground("Spikes", 0, 80, 8)
            c.on_ground("Spikes", 0, 112, 8)
            c.flat(6)
            c.on_ground("Checkpoint", 0, 32, 24)
            c.flat(10, pearls=4)
            c.pit(10, arc=4)
            c.flat(8)
            c.on_ground("Beetle", 0, 64, 12)
            c.pit(14)
            for k in range(3):
                c.add("Crumble", 0, c.px(-224 + 48 + k * 64), c.g - 8 - k * 20)
            c.flat(14, pearls=5)
            c.on_ground("Bat", 0, 100, 80)
            c.flat(8)
    return c.goal("CAVES-%d" % number, book)


def reef_act(book, number):
    """The reef: the sea over the valleys, currents, fish and air bubbles;
    the second act ends on the beach with the boss."""
    sea = 200
    c = Course(176, 28, REEF)
    c.add("Water", 1, 0, sea)
    c.flat(12, pearls=4)
    for lap in range(2):
        c.ramp(12, 160, pearls=4)              # down into the sea
        c.flat(14, pearls=4)
        c.on_ground("Bubble", 0, 96, 24)
        c.add("Fish", 0, c.px(160), c.g - 64)
        # in the second act the current turns against the player the second time
        c.on_ground("Current", 1 if number == 2 and lap == 1 else 0, 120, 40)
        c.flat(16)
        c.on_ground("Spikes", 0, 64, 8)
        c.on_ground("Spikes", 0, 96, 8)
        c.flat(10, pearls=3)
        c.on_ground("Current", 2, 64, 40)
        c.ledge(c.px(16), c.g - 128, 10)
        c.pearl_row(c.px(40), 5, c.g - 152)
        c.flat(12)
        c.ramp(12, -160, pearls=4)             # up onto an island
        c.flat(10)
        c.on_ground("Checkpoint", 0, 32, 24)
        c.on_ground("Beetle", 0, 120, 12)
        c.flat(10)
        c.pit(6 + 2 * lap, arc=3)
        c.flat(8)
        c.ramp(12, 176, pearls=3)              # deeper
        c.flat(12, pearls=4)
        c.on_ground("Bubble", 0, 48, 24)
        c.add("Fish", 0, c.px(96), c.g - 48)
        c.on_ground("Current", 0, 64, 40)
        c.flat(18)
        c.on_ground("Current", 0, 64, 40)
        c.on_ground("Current", 0, 192, 40)
        c.add("Fish", 0, c.px(200), c.g - 80)
        c.flat(16, pearls=6)
        c.on_ground("Bubble", 0, 40, 24)
        c.on_ground("Spikes", 0, 120, 8)
        c.flat(10)
        c.on_ground("Current", 2, 64, 40)
        c.ledge(c.px(96), c.g - 144, 8)
        c.pearl_row(c.px(100), 4, c.g - 168)
        c.flat(12)
        c.ramp(12, -176, pearls=3)             # back to the light
    c.flat(10, pearls=3)
    c.on_ground("Checkpoint", 0, 32, 24)
    if number == 1:
        c.on_ground("Beetle", 0, 120, 12)
        c.flat(12)
        c.pit(6, arc=3)
        c.flat(12, pearls=4)
    else:
        c.flat(12)
        # the arena: gates either side, the crab in the middle
        home = c.px(192)
        c.add("Gate", 1, home - 152, c.g - 32)
        c.add("Boss", 0, home, c.g - 24)
        c.add("Gate", 0, home + 152, c.g - 32)
        c.flat(24)
        c.flat(8)
    return c.goal("REEF-%d" % number, book)


def reef_bg(book):
    def paint(x, y):
        # light shafts in the sky, far rocks, kelp swaying below
        if y < 120:
            if (x + y // 2) % 64 < 6:
                return 130
            return 128 if y < 60 else 129
        h = 150 + 18 * math.sin(x * 2 * math.pi / 256.0) + 8 * math.sin(x * 2 * math.pi / 64.0)
        if y > h:
            return 139 if y < h + 4 else 140
        if (x % 48) in (10, 11) and y > 200 - 30 * math.sin(x / 7.0):
            return 141
        return 129 if y < 200 else 130
    legend, rows = background(book, 32, 16, paint)
    return ("; generated by demo/tools/generate.py\n"
            "hparallax 16 16   ; 0: the far water drifts slowly\n" + "\n".join(legend) +
            "\nlayer type 1 factor 16 speed 0\nlines 0*256\nmap\n" + "\n".join(rows) + "\nend\n")


def caves_bg(book):
    def paint(x, y):
        # columns of falling crystal dust, drawn by a column-scrolling layer
        if (x % 32) in (6, 7) and (y // 8) % 3 != 0:
            return 131
        if (x % 64) in (30,) and (y // 4) % 5 == 0:
            return 132
        return 128 if (x // 16 + y // 16) % 2 else 129
    return background(book, 16, 16, paint)


def write_stage(folder, palette, acts, bg):
    book = TileBook()
    texts = [(name, fn(book)) for name, fn in acts]
    bg_text = bg(book)
    write("stages/%s/palette.txt" % folder, "; generated by demo/tools/generate.py\n" + palette_text(palette))
    write("stages/%s/tiles.txt" % folder, book.text(KEYS))
    for name, text in texts:
        # An act kept as a map-editor map (act<N>.tmx) is edited there now; its
        # tile numbers follow tiles.txt, so keep the tile book's order stable.
        if os.path.exists(os.path.join(ROOT, "stages/%s/%s.tmx" % (folder, name))):
            continue
        write("stages/%s/%s.txt" % (folder, name), text)
    return bg_text


def meadow_bg(book):
    legend, rows = background(book, 32, 16, sky_paint)
    return ("; generated by demo/tools/generate.py\n"
            "hparallax 8 48   ; 0: the clouds drift by themselves\n"
            "hparallax 16 0   ; 1: far mountains\n"
            "hparallax 32 0   ; 2: near hills\n" + "\n".join(legend) +
            "\nlayer type 1 factor 8 speed 0\nlines 0*96 1*80 2*80\nmap\n" + "\n".join(rows) + "\nend\n")


def caves_bg_text(book):
    legend, rows = caves_bg(book)
    return ("; generated by demo/tools/generate.py\n"
            "vparallax 32 64   ; 0: the crystal dust falls by itself\n"
            "hparallax 32 0\n" + "\n".join(legend) +
            "\nlayer type 2 factor 32 speed 0\nlines 0*256\nmap\n" + "\n".join(rows) + "\nend\n")


def title_bg(book):
    def paint(x, y):
        if y < 160:
            for x0, y0 in ((32, 32), (160, 96)):
                c = cloud(x, y, x0, y0)
                if c:
                    return c
            return 128 if y < 60 else (129 if y < 110 else 130)
        h = 190 + 12 * math.sin(x * 2 * math.pi / 256.0)
        if y > h:
            return 133 if y < h + 4 else 134
        return 130
    legend, rows = background(book, 16, 16, paint)
    return ("; generated by demo/tools/generate.py\n"
            "hparallax 0 32   ; the sky moves on its own\n"
            "hparallax 0 96\n" + "\n".join(legend) +
            "\nlayer type 1 factor 0 speed 0\nlines 0*160 1*96\nmap\n" + "\n".join(rows) + "\nend\n")


def title_act(book):
    return act_text("TITLE", [], ["." * 24 for _ in range(16)], [("TitleScreen", 0, 160, 120)], slots="1 9 9 9")


t = write_stage("Meadow", MEADOW, [("act1", meadow_act1), ("act2", meadow_act2)], meadow_bg)
write("stages/Meadow/backgrounds.txt", t)
t = write_stage("Caves", CAVES, [("act1", lambda b: caves_act(b, 1)), ("act2", lambda b: caves_act(b, 2))], caves_bg_text)
write("stages/Caves/backgrounds.txt", t)
t = write_stage("Reef", REEF, [("act1", lambda b: reef_act(b, 1)), ("act2", lambda b: reef_act(b, 2))], reef_bg)
write("stages/Reef/backgrounds.txt", t)
write("stages/Reef/stage.txt", "globals yes\n")


def ending_act(book):
    return act_text("THE END", [], ["." * 24 for _ in range(16)], [("EndingScreen", 0, 160, 120)], slots="1 9 9 9")


t = write_stage("Ending", TITLE, [("act1", ending_act)], title_bg)
write("stages/Ending/backgrounds.txt", t)
write("stages/Ending/stage.txt", "globals no\nscript Ending/EndingScreen.txt\n")
def intro_act(book):
    return act_text("INTRO", [], ["." * 24 for _ in range(16)], [("IntroVideo", 0, 160, 120), ("IntroText", 0, 160, 120)],
                    slots="9 9 9 9")


def intro_bg(book):
    return "; the intro has no background layers\n"


t = write_stage("Intro", TITLE, [("act1", intro_act)], intro_bg)
write("stages/Intro/backgrounds.txt", t)
t = write_stage("Title", TITLE, [("act1", title_act)], title_bg)
write("stages/Title/backgrounds.txt", t)


# ---------------------------------------------------------------- the stress stage
# Stress 1 (the bonus list, never reached by the game's own flow): four
# auto-scrolling parallax layers, the water line near the bottom of the screen,
# and a thousand Swarm objects in front of a still camera (see
# demo/scripts/Stress/). The camera rests with its top at y 168 (the player
# floats at (160, 272)), so the water line of the two-chunk-high act (y 384)
# falls on screen row 216.
STRESS_SWARM = 1000


def stress_layers(book):
    def sky(x, y):
        for x0, y0 in ((16, 24), (200, 56), (360, 16)):
            c = cloud(x % 512, y, x0, y0)
            if c:
                return c
        return 128 if y < 64 else (129 if y < 128 else 130)

    def mountains(x, y):
        h = 112 + abs((x % 128) - 64)
        if y >= 256 - 16:
            return 140
        return (139 if y < h + 4 else 140) if y > h else 0

    def hills(x, y):
        h = 168 + 12 * math.sin(x * 2 * math.pi / 128.0)
        return (133 if y < h + 5 else 134) if y > h else 0

    def grass(x, y):
        h = 208 + (x % 16 if (x // 16) % 2 else 15 - x % 16) // 3
        if y > h:
            return 141 if (x // 4 + y // 4) % 3 else 142
        return 0

    out = ["; generated by demo/tools/generate.py",
           "hparallax 8 16   ; 0: the clouds",
           "hparallax 16 32  ; 1: far mountains",
           "hparallax 32 64  ; 2: hills",
           "hparallax 64 128 ; 3: the grass in front"]
    for entry, paint in enumerate((sky, mountains, hills, grass)):
        legend, rows = background(book, 32, 16, paint)
        out += legend
        out.append("layer type 1 factor 0 speed 0")
        out.append("lines %d*256" % entry)
        out += ["map"] + rows + ["end"]
    return "\n".join(out) + "\n"


def stress_act(book):
    objects = [("Conductor", 0, 160, 272), ("Hud", 0, 160, 272)]
    for k in range(STRESS_SWARM):
        # low three bits: the kind (0 turned, 1 scaled, 2 blended, 3-7 plain);
        # upper five: the speed
        prop = (k % 8) | (((k * 13) % 32) << 3)
        objects.append(("Swarm", prop, 16 + (k * 37) % 288, 184 + (k * 53) % 208))
    return act_text("STRESS-1", [], ["." * 64 for _ in range(16)], objects, player=(160, 272),
                    slots="1 2 3 4")


t = write_stage("Stress", MEADOW, [("act1", stress_act)], stress_layers)
write("stages/Stress/backgrounds.txt", t)
