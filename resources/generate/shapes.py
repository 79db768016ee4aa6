"""The drawings behind the emoticons and the contact pictures.

Every function draws one subject into a 100 x 100 unit square of a Canvas view; the
emoticons use the whole picture, the contact pictures a square inside their tile.
"""

import math

from drawing import CLEAR

INK = "#3b2a14"
FACE = "#ffd23f"
FACE_EDGE = "#b7860b"
SKIN = "#f8c98f"
SKIN_EDGE = "#a86b32"
TEAR = "#3fa9f5"
WHITE = "#ffffff"
BLACK = "#222222"


def mix(color, other, t):
    a = [int(color[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(other[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join("%02x" % int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# ---------------------------------------------------------------- faces

def face(c, color=FACE, edge=FACE_EDGE, cx=50, cy=50, r=46):
    c.circle(cx, cy, r, fill=edge)
    c.circle(cx, cy, r - 6, fill=color)
    c.ellipse(cx - 15, cy - 21, 12, 8, fill=mix(color, WHITE, 0.45))


def dot_eyes(c, y=40, dx=15, cx=50, look=0):
    for x in (cx - dx, cx + dx):
        c.ellipse(x + look, y, 5.5, 8.5, fill=INK)


def happy_eyes(c, y=42, dx=15, cx=50):
    for x in (cx - dx, cx + dx):
        c.arc(x, y + 4, 8, 7, 200, 340, INK, 6)


def smile(c, cx=50, cy=52, rx=23, ry=19, width=7):
    c.arc(cx, cy, rx, ry, 25, 155, INK, width)


def frown(c, cx=50, cy=84, rx=20, ry=14):
    c.arc(cx, cy, rx, ry, 210, 330, INK, 7)


def grin(c, cx=50, cy=56, rx=27, ry=25, teeth=True):
    c.chord(cx, cy, rx, ry, 0, 180, fill=INK)
    if teeth:
        c.rect(cx - rx + 5, cy, cx + rx - 5, cy + 8, fill=WHITE)


def tear(c, x, y, s=1.0):
    c.circle(x, y + 8 * s, 6 * s, fill=TEAR)
    c.poly([(x - 5.5 * s, y + 6 * s), (x + 5.5 * s, y + 6 * s), (x, y - 6 * s)], fill=TEAR)


def regular_smile(c):
    face(c)
    dot_eyes(c)
    smile(c)


def sad_smile(c):
    face(c)
    dot_eyes(c)
    frown(c)


def wink_smile(c):
    face(c)
    c.ellipse(35, 40, 5.5, 8.5, fill=INK)
    c.arc(65, 44, 8, 6, 200, 340, INK, 6)
    smile(c)


def teeth_smile(c):
    face(c)
    dot_eyes(c, y=36)
    grin(c)


def tongue_smile(c):
    face(c)
    dot_eyes(c)
    c.ellipse(58, 72, 10, 13, fill="#e8507a")
    c.line([(58, 66), (58, 78)], "#b02a52", 3)
    smile(c, cy=50, rx=24, ry=16)


def omg_smile(c):
    face(c)
    for x in (35, 65):
        c.circle(x, 38, 10, fill=WHITE, outline=INK, width=3)
        c.circle(x, 39, 4.5, fill=INK)
    c.ellipse(50, 70, 10, 13, fill=INK)


def confused_smile(c):
    face(c)
    c.ellipse(35, 42, 5.5, 8.5, fill=INK)
    c.ellipse(65, 37, 5.5, 8.5, fill=INK)
    c.line([(29, 70), (40, 63), (51, 70), (62, 63), (71, 67)], INK, 6)


def cry_smile(c):
    face(c)
    dot_eyes(c)
    frown(c)
    tear(c, 68, 52)


def angry_smile(c):
    face(c, color="#ff7b4a", edge="#b83a12")
    c.line([(24, 27), (42, 37)], INK, 7)
    c.line([(76, 27), (58, 37)], INK, 7)
    dot_eyes(c, y=46)
    frown(c)


def devil_smile(c):
    edge = "#5e2a85"
    c.poly([(14, 30), (18, 2), (38, 18)], fill=edge)
    c.poly([(86, 30), (82, 2), (62, 18)], fill=edge)
    face(c, color="#a45bd6", edge=edge, cy=54, r=43)
    c.line([(26, 36), (42, 44)], INK, 6)
    c.line([(74, 36), (58, 44)], INK, 6)
    dot_eyes(c, y=50)
    smile(c, cy=60, rx=24, ry=16)


def embaressed_smile(c):
    face(c)
    dot_eyes(c, look=-4)
    c.ellipse(25, 62, 10, 6, fill="#ff8c8c")
    c.ellipse(75, 62, 10, 6, fill="#ff8c8c")
    c.arc(50, 62, 11, 8, 25, 155, INK, 6)


def shades_smile(c):
    face(c)
    c.rect(16, 30, 47, 50, fill=BLACK, radius=7)
    c.rect(53, 30, 84, 50, fill=BLACK, radius=7)
    c.line([(40, 34), (60, 34)], BLACK, 6)
    c.line([(22, 36), (30, 36)], "#9e9e9e", 3)
    smile(c, cy=56)


def angel_smile(c):
    c.ellipse(50, 13, 27, 8, outline="#e8b400", width=6)
    face(c, cy=57, r=41)
    dot_eyes(c, y=50, dx=13)
    smile(c, cy=60, rx=20, ry=15, width=6)


def whatchutalkingabout_smile(c):
    face(c)
    dot_eyes(c, look=3)
    c.line([(58, 24), (74, 20)], INK, 5)
    c.line([(33, 68), (67, 66)], INK, 7)


def bwahaha1(c):
    face(c)
    happy_eyes(c, y=34)
    grin(c, cy=52, rx=29, ry=30, teeth=False)
    c.ellipse(50, 74, 13, 6, fill="#e8507a")


def bwahaha2(c):
    face(c, r=42)
    happy_eyes(c, y=34, dx=14)
    grin(c, cy=52, rx=27, ry=28, teeth=False)
    c.ellipse(50, 72, 12, 6, fill="#e8507a")
    tear(c, 8, 30, 0.9)
    tear(c, 92, 30, 0.9)


def smile_extra(c):
    face(c, color="#ffe066", edge="#c79100")
    happy_eyes(c, y=36)
    smile(c, cy=50, rx=26, ry=24, width=8)


def sleepy_smile(c):
    face(c)
    c.line([(28, 44), (42, 44)], INK, 5)
    c.line([(58, 44), (72, 44)], INK, 5)
    c.ellipse(50, 68, 7, 6, fill=INK)
    zee = "#3f7fd0"
    c.line([(70, 6), (84, 6), (70, 18), (84, 18)], zee, 5, caps=False)


def sick_smile(c):
    face(c, color="#a5d65a", edge="#5e8a1e")
    for x in (35, 65):
        c.line([(x - 7, 33), (x + 7, 47)], INK, 5)
        c.line([(x + 7, 33), (x - 7, 47)], INK, 5)
    c.line([(30, 70), (40, 64), (50, 70), (60, 64), (70, 70)], INK, 6)


# ---------------------------------------------------------------- hearts, stars, signs

def heart(c, fill="#e53935", edge="#8e1b1b", cx=50, cy=50, s=1.0):
    def shape(color, grow):
        r = 22 * s + grow
        c.circle(cx - 19 * s, cy - 14 * s, r, fill=color)
        c.circle(cx + 19 * s, cy - 14 * s, r, fill=color)
        c.poly([(cx - 40 * s - grow, cy - 6 * s), (cx + 40 * s + grow, cy - 6 * s), (cx, cy + 40 * s + grow * 1.4)], fill=color)
    shape(edge, 0)
    shape(fill, -5)
    c.ellipse(cx - 22 * s, cy - 20 * s, 7 * s, 5 * s, fill=mix(fill, WHITE, 0.5))


def broken_heart(c):
    heart(c)
    c.line([(50, 26), (43, 44), (57, 56), (45, 70), (51, 90)], CLEAR, 7, caps=False)


def star_points(cx, cy, outer, inner, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = outer if i % 2 == 0 else inner
        a = math.radians(rot + i * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def star(c, fill="#ffd23f", edge="#c79100"):
    c.poly(star_points(50, 54, 48, 20), fill=edge)
    c.poly(star_points(50, 54, 40, 16), fill=fill)


def lightning(c):
    c.poly([(58, 4), (20, 56), (46, 56), (36, 96), (82, 38), (54, 38), (66, 4)], fill="#ffd23f", outline="#c79100", width=4)


# ---------------------------------------------------------------- food and drink

def coffee(c):
    grey = "#8c8c8c"
    c.ellipse(48, 86, 40, 9, fill="#e8e8e8", outline=grey, width=4)
    c.arc(78, 58, 12, 13, -90, 90, grey, 7)
    c.poly([(18, 38), (78, 38), (70, 84), (26, 84)], fill=WHITE, outline=grey, width=5)
    c.ellipse(48, 41, 28, 6, fill="#6b3e1e")
    for x in (36, 56):
        c.line([(x, 28), (x + 5, 20), (x, 12), (x + 5, 4)], "#b0b0b0", 4)


def beer_yum(c):
    dark = "#8a5a00"
    c.arc(72, 60, 13, 16, -80, 80, dark, 8)
    c.rect(18, 30, 70, 94, fill="#f2a900", outline=dark, width=5, radius=7)
    for x in (32, 46, 58):
        c.line([(x, 46), (x, 82)], "#ffc93c", 4)
    foam = ((26, 28, 11), (40, 22, 13), (56, 25, 12), (66, 31, 8))
    for x, y, r in foam:
        c.circle(x, y, r + 4, fill="#c9b38a")
    for x, y, r in foam:
        c.circle(x, y, r, fill="#fffdf5")
    c.rect(18, 28, 70, 38, fill="#fffdf5")


def martini_shaken(c):
    edge = "#6a8ca0"
    c.line([(50, 54), (50, 86)], edge, 5)
    c.ellipse(50, 89, 20, 5, fill="#cfefff", outline=edge, width=4)
    c.poly([(10, 12), (90, 12), (50, 58)], fill="#cfefff", outline=edge, width=4)
    c.poly([(20, 22), (80, 22), (50, 50)], fill="#9fd8f0")
    c.line([(32, 14), (50, 40)], "#8d6e63", 3)
    c.circle(44, 32, 8, fill="#7cb342", outline="#33691e", width=3)


def cake(c):
    brown = "#9c6b30"
    c.rect(14, 50, 86, 92, fill="#f5d6a0", outline=brown, width=4, radius=5)
    c.line([(16, 72), (84, 72)], "#e8a0b8", 5, caps=False)
    c.rect(13, 44, 87, 58, fill="#ff8fb1", radius=6)
    for x in (24, 42, 60, 78):
        c.circle(x, 58, 5, fill="#ff8fb1")
    c.rect(45, 20, 55, 46, fill="#6ec6ff", outline="#2b7bb9", width=3)
    c.ellipse(50, 12, 6, 9, fill="#ffb300")
    c.ellipse(50, 14, 3, 4, fill="#fff3c4")


def pizza(c):
    c.poly([(50, 94), (10, 16), (90, 16)], fill="#ffcc66", outline="#c77c1e", width=4)
    c.poly([(8, 10), (92, 10), (88, 22), (12, 22)], fill="#d9952e", outline="#a0621a", width=3)
    for x, y in ((40, 34), (60, 40), (48, 58), (36, 50 - 0), (56, 72)):
        c.circle(x, y, 7, fill="#d84335")


# ---------------------------------------------------------------- things

def camera(c):
    dark = "#1f1f1f"
    c.rect(30, 20, 54, 36, fill="#4a4a4a", outline=dark, width=3, radius=3)
    c.rect(8, 30, 92, 84, fill="#4a4a4a", outline=dark, width=4, radius=9)
    c.circle(50, 57, 20, fill="#9ad0f5", outline=dark, width=6)
    c.circle(50, 57, 9, fill="#2e5e86")
    c.circle(46, 53, 3, fill=WHITE)
    c.rect(70, 36, 84, 44, fill="#ffe066", radius=2)


def clock(c):
    edge = "#444444"
    c.circle(50, 50, 46, fill=edge)
    c.circle(50, 50, 39, fill=WHITE)
    for a in range(0, 360, 90):
        t = math.radians(a)
        c.line([(50 + 30 * math.cos(t), 50 + 30 * math.sin(t)), (50 + 36 * math.cos(t), 50 + 36 * math.sin(t))], edge, 4)
    c.line([(50, 50), (50, 22)], edge, 6)
    c.line([(50, 50), (70, 60)], edge, 6)
    c.circle(50, 50, 5, fill="#e53935")


def envelope(c):
    grey = "#7a7a7a"
    c.rect(6, 22, 94, 80, fill=WHITE, outline=grey, width=5, radius=3)
    c.line([(9, 25), (50, 56), (91, 25)], grey, 5)
    c.line([(9, 77), (38, 52)], "#b0b0b0", 3)
    c.line([(91, 77), (62, 52)], "#b0b0b0", 3)


def lightbulb(c):
    edge = "#b89b00"
    c.circle(50, 40, 33, fill=edge)
    c.poly([(32, 60), (68, 60), (62, 74), (38, 74)], fill=edge)
    c.circle(50, 40, 28, fill="#ffe45c")
    c.poly([(36, 60), (64, 60), (59, 71), (41, 71)], fill="#ffe45c")
    c.ellipse(40, 30, 7, 10, fill="#fff7c2")
    c.rect(37, 72, 63, 92, fill="#9e9e9e", outline="#5e5e5e", width=3, radius=3)
    c.line([(39, 79), (61, 79)], "#5e5e5e", 3)
    c.line([(39, 85), (61, 85)], "#5e5e5e", 3)


def musical_note(c, color="#222222"):
    c.ellipse(28, 78, 14, 10, fill=color)
    c.ellipse(72, 70, 14, 10, fill=color)
    c.line([(40, 76), (40, 22)], color, 7, caps=False)
    c.line([(84, 68), (84, 14)], color, 7, caps=False)
    c.poly([(37, 18), (87, 8), (87, 24), (37, 34)], fill=color)


def phone(c):
    dark = "#7a1c1c"
    c.poly([(24, 44), (76, 44), (90, 90), (10, 90)], fill="#d83b3b", outline=dark, width=4)
    c.circle(50, 68, 14, fill=WHITE, outline=dark, width=3)
    for a in range(0, 360, 45):
        t = math.radians(a)
        c.circle(50 + 9 * math.cos(t), 68 + 9 * math.sin(t), 2, fill=dark)
    c.rect(10, 16, 90, 32, fill="#333333", radius=8)
    c.rect(8, 14, 30, 42, fill="#333333", radius=7)
    c.rect(70, 14, 92, 42, fill="#333333", radius=7)


def present(c):
    red, dark, gold = "#e53935", "#8e1b1b", "#ffd54f"
    c.rect(14, 42, 86, 92, fill=red, outline=dark, width=4)
    c.rect(9, 32, 91, 46, fill=red, outline=dark, width=4)
    c.rect(44, 32, 56, 92, fill=gold)
    c.ellipse(36, 22, 13, 9, outline=gold, width=6)
    c.ellipse(64, 22, 13, 9, outline=gold, width=6)
    c.circle(50, 30, 6, fill=gold)


def rose(c):
    green = "#43a047"
    c.line([(50, 52), (50, 96)], green, 6)
    c.poly([(50, 80), (68, 64), (80, 68), (60, 84)], fill=green)
    c.poly([(50, 70), (32, 58), (22, 62), (40, 74)], fill=green)
    c.circle(50, 32, 26, fill="#880e4f")
    c.circle(50, 32, 22, fill="#d81b60")
    c.arc(50, 32, 13, 11, 160, 420, "#880e4f", 4)
    c.arc(50, 31, 5, 5, 0, 300, "#880e4f", 4)


def wilted_rose(c):
    stem = "#7a8f3a"
    c.line([(36, 96), (38, 66), (48, 40), (62, 30)], stem, 7)
    c.poly([(38, 76), (20, 66), (12, 72), (30, 84)], fill=stem)
    c.circle(66, 50, 26, fill="#4e1e1e")
    c.circle(66, 50, 21, fill="#8d3b3b")
    c.arc(66, 50, 11, 10, 200, 460, "#4e1e1e", 5)
    c.ellipse(78, 90, 10, 5, fill="#8d3b3b")


def kiss(c):
    red, dark = "#e0245e", "#8a1038"
    c.chord(50, 50, 40, 26, 0, 180, fill=red)
    c.poly([(10, 50), (28, 30), (42, 32), (50, 38), (58, 32), (72, 30), (90, 50)], fill=red)
    c.line([(12, 50), (50, 56), (88, 50)], dark, 4)
    c.ellipse(36, 64, 8, 4, fill="#ff7aa2")


def moon(c, color="#ffe066", edge="#c79100"):
    c.circle(46, 52, 42, fill=edge)
    c.circle(46, 52, 37, fill=color)
    c.circle(70, 38, 34, fill=CLEAR)


def sun(c):
    for a in range(0, 360, 45):
        t = math.radians(a)
        c.line([(50 + 32 * math.cos(t), 50 + 32 * math.sin(t)), (50 + 44 * math.cos(t), 50 + 44 * math.sin(t))], "#ff9800", 8)
    c.circle(50, 50, 26, fill="#e08e00")
    c.circle(50, 50, 22, fill="#ffc400")


def cloud(c, dy=0, fill="#f5f9fd", edge="#7890a8"):
    parts = ((28, 60 + dy, 18), (50, 46 + dy, 24), (72, 60 + dy, 18))
    for x, y, r in parts:
        c.circle(x, y, r + 4, fill=edge)
    c.rect(24, 58 + dy, 76, 82 + dy, fill=edge, radius=8)
    for x, y, r in parts:
        c.circle(x, y, r, fill=fill)
    c.rect(28, 60 + dy, 72, 78 + dy, fill=fill, radius=6)


def rain(c):
    cloud(c, dy=-18)
    for x, y in ((30, 76), (50, 84), (70, 76)):
        c.line([(x + 4, y - 8), (x - 2, y + 6)], TEAR, 6)


def snowflake(c, color="#4fc3f7"):
    for a in range(0, 180, 60):
        t = math.radians(a + 90)
        dx, dy = 44 * math.cos(t), 44 * math.sin(t)
        c.line([(50 - dx, 50 - dy), (50 + dx, 50 + dy)], color, 7)
    for a in range(0, 360, 60):
        t = math.radians(a + 90)
        bx, by = 50 + 28 * math.cos(t), 50 + 28 * math.sin(t)
        for side in (-1, 1):
            u = t + side * math.radians(40)
            c.line([(bx, by), (bx + 12 * math.cos(u), by + 12 * math.sin(u))], color, 5)


def umbrella(c):
    c.line([(50, 40), (50, 82)], "#424242", 5, caps=False)
    c.arc(42, 82, 8, 8, 0, 180, "#424242", 5)
    c.pieslice(50, 50, 44, 38, 180, 360, fill="#7e57c2", outline="#4527a0", width=4)
    for x in (20, 50, 80):
        c.ellipse(x, 52, 15, 6, fill=CLEAR)
    c.line([(50, 14), (50, 8)], "#4527a0", 4)


def rainbow(c):
    colors = ("#e53935", "#fb8c00", "#fdd835", "#43a047", "#1e88e5", "#8e24aa")
    for i, color in enumerate(colors):
        r = 44 - i * 6.5
        c.arc(50, 78, r, r, 180, 360, color, 7, caps=False)


def cat(c, fur="#f4a340", edge="#a85f12"):
    c.poly([(16, 40), (20, 6), (44, 26)], fill=edge)
    c.poly([(84, 40), (80, 6), (56, 26)], fill=edge)
    c.poly([(21, 34), (24, 14), (38, 27)], fill="#ffc1c1")
    c.poly([(79, 34), (76, 14), (62, 27)], fill="#ffc1c1")
    c.circle(50, 56, 40, fill=edge)
    c.circle(50, 56, 35, fill=fur)
    c.ellipse(36, 50, 5, 8, fill=INK)
    c.ellipse(64, 50, 5, 8, fill=INK)
    c.poly([(45, 62), (55, 62), (50, 68)], fill="#e8507a")
    for dy in (-3, 4):
        c.line([(42, 68 + dy), (14, 64 + dy * 2)], INK, 2)
        c.line([(58, 68 + dy), (86, 64 + dy * 2)], INK, 2)


def dog(c, fur="#c08a5a", edge="#6d4527"):
    c.ellipse(18, 42, 13, 26, fill=edge)
    c.ellipse(82, 42, 13, 26, fill=edge)
    c.circle(50, 52, 36, fill=edge)
    c.circle(50, 52, 31, fill=fur)
    c.ellipse(50, 70, 18, 13, fill="#f1d2b0")
    c.ellipse(50, 62, 8, 6, fill=INK)
    c.ellipse(37, 44, 5, 7, fill=INK)
    c.ellipse(63, 44, 5, 7, fill=INK)
    c.line([(50, 66), (50, 76)], INK, 3)
    c.arc(50, 72, 8, 6, 20, 160, INK, 3)


# ---------------------------------------------------------------- hands and figures

def thumbs_up(c):
    c.rect(10, 46, 26, 92, fill="#4a7bd0", outline="#244c94", width=4, radius=3)
    c.rect(24, 44, 80, 92, fill=SKIN, outline=SKIN_EDGE, width=5, radius=11)
    c.rect(30, 6, 50, 54, fill=SKIN, outline=SKIN_EDGE, width=5, radius=10)
    for y in (58, 69, 80):
        c.line([(52, y), (78, y)], SKIN_EDGE, 4)


def wave(c):
    c.rect(30, 42, 74, 92, fill=SKIN, outline=SKIN_EDGE, width=5, radius=14)
    for x, top in ((30, 20), (41, 10), (52, 8), (63, 16)):
        c.rect(x, top, x + 11, 56, fill=SKIN, outline=SKIN_EDGE, width=4, radius=6)
    c.poly([(32, 66), (12, 46), (19, 38), (38, 54)], fill=SKIN, outline=SKIN_EDGE, width=4)
    c.rect(33, 44, 72, 70, fill=SKIN, radius=8)
    c.arc(80, 24, 10, 10, 280, 400, "#9e9e9e", 4)
    c.arc(80, 24, 18, 18, 280, 400, "#9e9e9e", 4)


def angel(c):
    grey = "#8c8c8c"
    c.ellipse(24, 50, 20, 26, fill="#f2f2f2", outline=grey, width=3)
    c.ellipse(76, 50, 20, 26, fill="#f2f2f2", outline=grey, width=3)
    c.poly([(50, 36), (24, 94), (76, 94)], fill=WHITE, outline=grey, width=4)
    c.circle(50, 32, 14, fill=SKIN, outline=SKIN_EDGE, width=3)
    c.ellipse(50, 11, 15, 5, outline="#e8b400", width=5)
    c.ellipse(45, 31, 2, 3, fill=INK)
    c.ellipse(55, 31, 2, 3, fill=INK)


def bat(c):
    body = "#2b2b2b"
    for side in (-1, 1):
        pts = [(42, 46), (8, 28), (12, 44), (2, 56), (18, 56), (22, 70), (34, 60), (44, 64)]
        c.poly([(50 + side * (50 - x), y) for x, y in pts], fill=body)
        c.poly([(50 + side * 4, 38), (50 + side * 13, 24), (50 + side * 13, 42)], fill=body)
    c.ellipse(50, 52, 12, 17, fill=body)
    c.circle(45, 44, 2.5, fill="#ff5252")
    c.circle(55, 44, 2.5, fill="#ff5252")


# ---------------------------------------------------------------- contact-picture subjects

def person(c, color=WHITE, long_hair=False, cx=50, s=1.0):
    if long_hair:
        # Hair in a see-through white behind the head, falling to the shoulders.
        hair = (255, 255, 255, 120)
        c.circle(cx, 36 * s, 22 * s, fill=hair)
        c.rect(cx - 22 * s, 36 * s, cx + 22 * s, 72 * s, fill=hair, radius=9 * s)
    c.circle(cx, 36 * s + 2, 17 * s, fill=color)
    c.chord(cx, 100, 32 * s, 40 * s, 180, 360, fill=color)


def people(c):
    person(c, color="#cfe3ff", cx=64, s=0.85)
    person(c, cx=40)


def unknown(c):
    c.chord(50, 100, 32, 40, 180, 360, fill="#e0e0e0")
    c.arc(50, 30, 13, 12, 190, 400, WHITE, 9)
    c.line([(58, 40), (50, 48), (50, 54)], WHITE, 9)
    c.circle(50, 65, 5.5, fill=WHITE)


def robot(c):
    grey, dark = "#cfd8dc", "#455a64"
    c.line([(50, 6), (50, 20)], dark, 4)
    c.circle(50, 6, 5, fill="#e53935")
    c.rect(14, 20, 86, 78, fill=grey, outline=dark, width=5, radius=10)
    c.rect(4, 40, 14, 60, fill=dark, radius=3)
    c.rect(86, 40, 96, 60, fill=dark, radius=3)
    c.circle(34, 44, 9, fill="#29b6f6", outline=dark, width=3)
    c.circle(66, 44, 9, fill="#29b6f6", outline=dark, width=3)
    c.rect(30, 60, 70, 70, fill=dark, radius=2)
    for x in (40, 50, 60):
        c.line([(x, 61), (x, 69)], grey, 2, caps=False)
    c.rect(30, 80, 70, 96, fill=grey, outline=dark, width=4, radius=4)


def alien(c):
    c.ellipse(50, 50, 36, 44, fill="#2e7d32")
    c.ellipse(50, 50, 32, 40, fill="#7cd45a")
    for side in (-1, 1):
        c.poly([(50 + side * 8, 48), (50 + side * 30, 34), (50 + side * 26, 58)], fill=BLACK)
    c.line([(42, 74), (58, 74)], "#2e7d32", 4)


def ghost(c):
    c.rect(18, 14, 82, 90, fill=WHITE, outline="#90a4ae", width=4, radius=32)
    c.rect(20, 60, 80, 86, fill=WHITE)
    for x in (30, 50, 70):
        c.circle(x, 90, 10, fill=WHITE)
    c.ellipse(38, 46, 6, 9, fill=BLACK)
    c.ellipse(62, 46, 6, 9, fill=BLACK)
    c.ellipse(50, 66, 6, 7, fill=BLACK)


def bear(c, fur="#8d6e63", edge="#4e342e", muzzle="#d7ccc8"):
    for x in (22, 78):
        c.circle(x, 24, 16, fill=edge)
        c.circle(x, 24, 8, fill=muzzle)
    c.circle(50, 56, 40, fill=edge)
    c.circle(50, 56, 35, fill=fur)
    c.ellipse(50, 70, 17, 13, fill=muzzle)
    c.ellipse(50, 64, 7, 5, fill=BLACK)
    c.circle(36, 48, 5, fill=BLACK)
    c.circle(64, 48, 5, fill=BLACK)


def panda(c):
    c.circle(22, 24, 15, fill=BLACK)
    c.circle(78, 24, 15, fill=BLACK)
    c.circle(50, 56, 40, fill="#9e9e9e")
    c.circle(50, 56, 36, fill=WHITE)
    for side in (-1, 1):
        c.ellipse(50 + side * 17, 50, 10, 13, fill=BLACK)
        c.circle(50 + side * 16, 48, 3.5, fill=WHITE)
    c.ellipse(50, 68, 7, 5, fill=BLACK)


def owl(c):
    brown, dark = "#a1887f", "#5d4037"
    c.poly([(20, 26), (26, 6), (42, 22)], fill=dark)
    c.poly([(80, 26), (74, 6), (58, 22)], fill=dark)
    c.ellipse(50, 56, 38, 42, fill=dark)
    c.ellipse(50, 56, 34, 38, fill=brown)
    c.ellipse(50, 74, 20, 18, fill="#d7ccc8")
    for x in (34, 66):
        c.circle(x, 40, 14, fill=WHITE, outline=dark, width=3)
        c.circle(x, 41, 6, fill=BLACK)
    c.poly([(44, 52), (56, 52), (50, 64)], fill="#ffa000")


def fish(c):
    c.poly([(70, 50), (96, 26), (96, 74)], fill="#f57c00")
    c.ellipse(44, 50, 38, 28, fill="#f57c00")
    c.ellipse(44, 50, 34, 24, fill="#ffb74d")
    c.arc(44, 50, 14, 22, 300, 420, "#f57c00", 4)
    c.circle(22, 44, 6, fill=WHITE)
    c.circle(21, 44, 3, fill=BLACK)


def bird(c):
    c.poly([(70, 46), (96, 30), (92, 56)], fill="#1565c0")
    c.circle(48, 54, 36, fill="#1565c0")
    c.circle(48, 54, 32, fill="#42a5f5")
    c.ellipse(58, 62, 18, 12, fill="#1e88e5")
    c.poly([(12, 46), (0, 52), (12, 58)], fill="#ffa000")
    c.circle(30, 44, 6, fill=WHITE)
    c.circle(29, 44, 3, fill=BLACK)


def penguin(c):
    c.ellipse(50, 54, 34, 42, fill=BLACK)
    c.ellipse(50, 62, 24, 32, fill=WHITE)
    c.circle(40, 36, 5, fill=WHITE)
    c.circle(60, 36, 5, fill=WHITE)
    c.circle(41, 37, 2.5, fill=BLACK)
    c.circle(59, 37, 2.5, fill=BLACK)
    c.poly([(42, 46), (58, 46), (50, 56)], fill="#ffa000")
    c.ellipse(36, 96, 10, 4, fill="#ffa000")
    c.ellipse(64, 96, 10, 4, fill="#ffa000")


def frog(c):
    green, dark = "#66bb6a", "#2e7d32"
    for x in (28, 72):
        c.circle(x, 30, 16, fill=dark)
        c.circle(x, 30, 12, fill=WHITE)
        c.circle(x, 31, 6, fill=BLACK)
    c.ellipse(50, 62, 44, 32, fill=dark)
    c.ellipse(50, 62, 40, 28, fill=green)
    for x in (28, 72):
        c.circle(x, 30, 12, fill=WHITE)
        c.circle(x, 31, 6, fill=BLACK)
    c.arc(50, 62, 24, 14, 20, 160, dark, 4)
    c.ellipse(22, 68, 6, 4, fill="#ef9a9a")
    c.ellipse(78, 68, 6, 4, fill="#ef9a9a")


def bunny(c):
    fur, edge = "#f5f5f5", "#9e9e9e"
    for x in (36, 64):
        c.ellipse(x, 24, 11, 24, fill=edge)
        c.ellipse(x, 24, 8, 21, fill=fur)
        c.ellipse(x, 26, 4, 15, fill="#f8bbd0")
    c.circle(50, 64, 32, fill=edge)
    c.circle(50, 64, 28, fill=fur)
    c.circle(38, 60, 4.5, fill=BLACK)
    c.circle(62, 60, 4.5, fill=BLACK)
    c.ellipse(50, 70, 5, 4, fill="#f06292")


def guitar(c):
    c.line([(54, 44), (84, 8)], "#5d4037", 8)
    c.rect(80, 2, 94, 14, fill="#3e2723", radius=3)
    c.circle(32, 72, 22, fill="#bf360c")
    c.circle(50, 52, 16, fill="#bf360c")
    c.circle(32, 72, 18, fill="#ff8a3d")
    c.circle(50, 52, 12, fill="#ff8a3d")
    c.circle(40, 62, 6, fill="#3e2723")
    c.line([(26, 80), (36, 88)], "#3e2723", 4)


def soccer(c):
    c.circle(50, 50, 44, fill=BLACK)
    c.circle(50, 50, 40, fill=WHITE)
    c.poly(star_points(50, 50, 14, 14, n=5, rot=-90)[::2], fill=BLACK)
    for a in range(-90, 270, 72):
        t = math.radians(a)
        x, y = 50 + 34 * math.cos(t), 50 + 34 * math.sin(t)
        c.circle(x, y, 8, fill=BLACK)
        c.line([(50 + 14 * math.cos(t), 50 + 14 * math.sin(t)), (x, y)], BLACK, 3)


def basketball(c):
    c.circle(50, 50, 44, fill="#bf360c")
    c.circle(50, 50, 40, fill="#fb8c00")
    c.line([(10, 50), (90, 50)], "#5d2a0c", 4)
    c.line([(50, 10), (50, 90)], "#5d2a0c", 4)
    c.arc(14, 50, 22, 34, 280, 440, "#5d2a0c", 4)
    c.arc(86, 50, 22, 34, 100, 260, "#5d2a0c", 4)


def flower(c):
    c.line([(50, 60), (50, 96)], "#43a047", 6)
    for a in range(0, 360, 60):
        t = math.radians(a)
        c.circle(50 + 20 * math.cos(t), 40 + 20 * math.sin(t), 15, fill="#ec407a")
    c.circle(50, 40, 12, fill="#ffd23f")


def tree(c):
    c.rect(42, 64, 58, 94, fill="#6d4c41", radius=3)
    c.circle(50, 40, 32, fill="#2e7d32")
    c.circle(34, 52, 20, fill="#2e7d32")
    c.circle(66, 52, 20, fill="#2e7d32")
    c.circle(50, 40, 28, fill="#43a047")
    c.circle(34, 52, 16, fill="#43a047")
    c.circle(66, 52, 16, fill="#43a047")
    c.circle(40, 32, 6, fill="#66bb6a")


def mountain(c):
    c.poly([(2, 90), (36, 26), (70, 90)], fill="#546e7a")
    c.poly([(30, 90), (66, 14), (98, 90)], fill="#78909c")
    c.poly([(57, 32), (66, 14), (75, 32), (70, 29), (66, 34), (62, 29)], fill=WHITE)
    c.poly([(30, 37), (36, 26), (42, 37)], fill=WHITE)


def anchor(c):
    navy = "#1a3d6d"
    c.circle(50, 16, 9, outline=navy, width=6)
    c.line([(50, 25), (50, 88)], navy, 8)
    c.line([(32, 38), (68, 38)], navy, 7)
    c.arc(50, 58, 36, 30, 10, 170, navy, 8)
    c.poly([(8, 60), (20, 56), (16, 70)], fill=navy)
    c.poly([(92, 60), (80, 56), (84, 70)], fill=navy)


def rocket(c):
    c.poly([(34, 62), (18, 86), (36, 80)], fill="#e53935")
    c.poly([(66, 62), (82, 86), (64, 80)], fill="#e53935")
    c.ellipse(50, 50, 18, 40, fill="#eceff1")
    c.chord(50, 50, 18, 40, 180, 240, fill="#e53935")
    c.chord(50, 50, 18, 40, 300, 360, fill="#e53935")
    c.chord(50, 50, 18, 40, 230, 310, fill="#e53935")
    c.circle(50, 46, 8, fill="#29b6f6", outline="#546e7a", width=3)
    c.ellipse(50, 94, 8, 8, fill="#ffa000")
    c.ellipse(50, 92, 4, 5, fill="#ffe082")


def car(c):
    c.poly([(24, 48), (34, 28), (66, 28), (78, 48)], fill="#1e88e5")
    c.poly([(32, 46), (38, 33), (49, 33), (49, 46)], fill="#bbdefb")
    c.poly([(53, 46), (53, 33), (64, 33), (71, 46)], fill="#bbdefb")
    c.rect(6, 46, 94, 72, fill="#1e88e5", radius=8)
    c.rect(86, 52, 94, 58, fill="#fff59d", radius=2)
    for x in (26, 74):
        c.circle(x, 74, 12, fill=BLACK)
        c.circle(x, 74, 5, fill="#bdbdbd")


def plane(c):
    edge = "#78909c"
    c.poly([(10, 48), (18, 22), (30, 22), (34, 48)], fill="#e53935")
    c.poly([(40, 54), (64, 54), (48, 84), (36, 84)], fill="#b0bec5", outline=edge, width=3)
    c.rect(8, 42, 94, 60, fill=WHITE, outline=edge, width=3, radius=9)
    for x in (50, 60, 70, 80):
        c.circle(x, 50, 3, fill="#29b6f6")
    c.poly([(40, 46), (60, 46), (50, 30), (42, 30)], fill="#b0bec5", outline=edge, width=3)


def computer(c):
    c.rect(8, 12, 92, 70, fill="#37474f", radius=6)
    c.rect(14, 18, 86, 62, fill="#4fc3f7")
    c.poly([(14, 62), (50, 18), (86, 18), (86, 30), (38, 62)], fill="#81d4fa")
    c.rect(42, 70, 58, 82, fill="#607d8b")
    c.rect(24, 82, 76, 90, fill="#455a64", radius=3)


def book(c):
    c.rect(16, 10, 84, 90, fill="#c62828", radius=5)
    c.rect(24, 16, 84, 84, fill="#fafafa")
    c.rect(16, 10, 28, 90, fill="#8e0000", radius=4)
    c.rect(36, 30, 74, 36, fill="#c62828")
    c.rect(36, 44, 68, 48, fill="#9e9e9e")


def headphones(c):
    c.arc(50, 56, 38, 42, 180, 360, "#37474f", 9)
    for x in (14, 86):
        c.rect(x - 12, 50, x + 12, 86, fill="#37474f", radius=8)
        c.rect(x - 7, 56, x + 7, 80, fill="#e53935", radius=5)


def crown(c):
    gold, dark = "#ffc107", "#b28704"
    c.poly([(10, 80), (10, 30), (30, 52), (50, 20), (70, 52), (90, 30), (90, 80)], fill=gold, outline=dark, width=4)
    c.rect(10, 74, 90, 88, fill=dark)
    for x, y in ((10, 28), (50, 18), (90, 28)):
        c.circle(x, y, 6, fill=gold, outline=dark, width=3)
    c.circle(50, 60, 7, fill="#e53935")
    c.circle(28, 64, 5, fill="#1e88e5")
    c.circle(72, 64, 5, fill="#1e88e5")


def leaf(c):
    c.poly([(50, 6), (82, 34), (80, 64), (50, 94), (20, 64), (18, 34)], fill="#43a047")
    c.circle(50, 38, 32, fill="#43a047")
    c.line([(50, 16), (50, 96)], "#1b5e20", 4)
    for y in (38, 56, 74):
        c.line([(50, y), (32, y - 12)], "#1b5e20", 3)
        c.line([(50, y), (68, y - 12)], "#1b5e20", 3)


def planet(c):
    c.arc(50, 52, 46, 14, 180, 360, "#ffcc80", 6, caps=False)
    c.circle(50, 50, 30, fill="#8e24aa")
    c.circle(50, 50, 27, fill="#ab47bc")
    c.arc(44, 44, 14, 10, 200, 300, "#ce93d8", 4)
    c.arc(50, 52, 46, 14, 0, 180, "#ffcc80", 6, caps=False)


def gamepad(c):
    c.rect(6, 30, 94, 74, fill="#455a64", radius=22)
    c.rect(22, 46, 42, 54, fill=WHITE, radius=2)
    c.rect(28, 40, 36, 60, fill=WHITE, radius=2)
    c.circle(66, 46, 5, fill="#e53935")
    c.circle(78, 56, 5, fill="#43a047")


def key(c):
    gold, dark = "#ffc107", "#b28704"
    c.circle(30, 50, 22, fill=dark)
    c.circle(30, 50, 17, fill=gold)
    c.circle(30, 50, 7, fill=CLEAR)
    c.rect(48, 44, 94, 56, fill=gold, outline=dark, width=3)
    c.rect(72, 56, 80, 70, fill=gold, outline=dark, width=3)
    c.rect(84, 56, 92, 66, fill=gold, outline=dark, width=3)


def globe(c):
    c.circle(50, 50, 44, fill="#1565c0")
    c.circle(50, 50, 40, fill="#42a5f5")
    c.poly([(30, 22), (50, 18), (54, 34), (40, 44), (42, 60), (28, 56), (20, 38)], fill="#66bb6a")
    c.poly([(62, 48), (80, 44), (84, 62), (70, 80), (60, 66)], fill="#66bb6a")
    c.ellipse(50, 50, 18, 40, outline="#bbdefb", width=2)
    c.line([(10, 50), (90, 50)], "#bbdefb", 2)


def house(c):
    c.rect(18, 46, 82, 92, fill="#ffe0b2", outline="#8d6e63", width=4)
    c.poly([(8, 50), (50, 12), (92, 50)], fill="#d84315")
    c.rect(42, 62, 58, 92, fill="#6d4c41")
    c.rect(24, 56, 36, 68, fill="#81d4fa")
    c.rect(64, 56, 76, 68, fill="#81d4fa")
    c.rect(66, 18, 76, 36, fill="#8d6e63")
