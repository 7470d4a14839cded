#!/usr/bin/python3
"""Draw the five pictures of the geometry test and save them beside this script.

Run from anywhere:  python3 resources/pictures/draw_pictures.py
Needs Pillow (Debian: python3-pil) and the fonts Z003, URW Bookman, PT Sans, PT Serif.
The output is the same on every run with the same Pillow and fonts.
"""

import os
import shutil
import subprocess
import sys

SYSTEM_PYTHON = "/usr/bin/python3"

try:
    from PIL import Image, ImageDraw, ImageFont, features
except ImportError:
    # A private Python (pyenv, venv) first on PATH usually lacks Debian's Pillow:
    # hand over to the system interpreter once, rather than fail.
    if (os.path.isfile(SYSTEM_PYTHON) and "DRAW_PICTURES_REEXEC" not in os.environ
            and os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON)):
        os.environ["DRAW_PICTURES_REEXEC"] = "1"
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])
    sys.exit("draw_pictures.py: Pillow is missing (Debian package python3-pil)")

HERE = os.path.dirname(os.path.abspath(__file__))

# Shapes are drawn this many times larger and scaled down, which smooths their edges.
SS = 4

BUTTON_FACE = (240, 240, 240)   # the window colour, so the sign boards blend in
WHITE = (255, 255, 255)
INK = (20, 20, 20)
DARK_TEXT = (32, 40, 56)
SKIN = (255, 212, 80)
SKIN_EDGE = (196, 138, 20)
WOOD = (160, 110, 62)
WOOD_EDGE = (110, 72, 36)


# --- fonts -------------------------------------------------------------------

# family, style, and where Debian puts the file if fontconfig is not at hand
FONTS = {
    "script": ("Z003", "Medium Italic",
               "/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf"),
    "bold_italic": ("URW Bookman", "Demi Italic",
                    "/usr/share/fonts/opentype/urw-base35/URWBookman-DemiItalic.otf"),
    "sans": ("PT Sans", "Regular", "/usr/share/fonts/truetype/paratype/PTS55F.ttf"),
    "sans_bold": ("PT Sans", "Bold", "/usr/share/fonts/truetype/paratype/PTS75F.ttf"),
    "serif_bold": ("PT Serif", "Bold", "/usr/share/fonts/truetype/paratype/PTF75F.ttf"),
}


def font_file(key):
    family, style, fallback = FONTS[key]
    if shutil.which("fc-match"):
        # fc-match always answers with something, so check that it is the family we asked for.
        out = subprocess.run(
            ["fc-match", "-f", "%{family}\n%{file}", f"{family}:style={style}"],
            capture_output=True, text=True, check=False).stdout.split("\n")
        if len(out) == 2 and family in out[0].split(",") and os.path.isfile(out[1]):
            return out[1]
    if os.path.isfile(fallback):
        return fallback
    sys.exit(f"draw_pictures.py: font '{family} {style}' not found "
             f"(Debian: fonts-urw-base35 for Z003 and URW Bookman, fonts-paratype for PT Sans/Serif)")


_font_cache = {}


def font(key, size):
    if (key, size) not in _font_cache:
        # Z003 picks its proper small Cyrillic letters (e.g. "м") only through its
        # substitution tables, which the basic layout engine ignores.
        if not features.check("raqm"):
            sys.exit("draw_pictures.py: Pillow has no text shaping (libraqm; Debian: libraqm0)")
        _font_cache[key, size] = ImageFont.truetype(
            font_file(key), size, layout_engine=ImageFont.Layout.RAQM)
    return _font_cache[key, size]


# --- drawing helpers ---------------------------------------------------------

class Canvas:
    """An oversized image addressed in final-picture pixels."""

    def __init__(self, width, height, background):
        self.size = (width, height)
        self.img = Image.new("RGB", (width * SS, height * SS), background)
        self.d = ImageDraw.Draw(self.img)

    @staticmethod
    def _s(values):
        return [round(v * SS) for v in values]

    @staticmethod
    def _w(width):
        return max(1, round(width * SS))

    def ellipse(self, box, fill=None, outline=None, width=1):
        self.d.ellipse(self._s(box), fill=fill, outline=outline, width=self._w(width))

    def circle(self, cx, cy, r, **kw):
        self.ellipse((cx - r, cy - r, cx + r, cy + r), **kw)

    def rect(self, box, radius=0, fill=None, outline=None, width=1):
        self.d.rounded_rectangle(self._s(box), radius=round(radius * SS), fill=fill,
                                 outline=outline, width=self._w(width))

    def polygon(self, points, fill=None, outline=None, width=1):
        pts = [tuple(self._s(p)) for p in points]
        if fill is not None:
            self.d.polygon(pts, fill=fill)
        if outline is not None:
            self.line(points + [points[0]], fill=outline, width=width)

    def line(self, points, fill, width=1):
        pts = [tuple(self._s(p)) for p in points]
        self.d.line(pts, fill=fill, width=self._w(width), joint="curve")
        # round the ends of thick strokes
        r = width / 2
        if width >= 1.5:
            for x, y in (points[0], points[-1]):
                self.circle(x, y, r, fill=fill)

    def arc(self, box, start, end, fill, width=1):
        self.d.arc(self._s(box), start, end, fill=fill, width=self._w(width))

    def text(self, x, y, s, key, size, fill, anchor="mm"):
        """Large text drawn with the shapes, so it is smoothed the same way."""
        self.d.text((x * SS, y * SS), s, font=font(key, size * SS), fill=fill, anchor=anchor)

    def finish(self):
        return self.img.resize(self.size, Image.LANCZOS)


def ink_centre(text, key, size, cx, cy):
    """Origin (for anchor 'ls') that puts the inked part of the text at (cx, cy)."""
    l, t, r, b = font(key, size).getbbox(text, anchor="ls")
    return cx - (l + r) / 2, cy - (t + b) / 2


def fit_size(text, key, max_w, max_h, start):
    size = start
    while size > 6:
        l, t, r, b = font(key, size).getbbox(text, anchor="ls")
        if r - l <= max_w and b - t <= max_h:
            return size
        size -= 1
    return size


def face(c, cx, cy, r, happy):
    c.circle(cx, cy, r, fill=SKIN, outline=SKIN_EDGE, width=1.2)
    eye_dx, eye_y = 0.36 * r, cy - 0.18 * r
    for sx in (-1, 1):
        c.ellipse((cx + sx * eye_dx - 0.11 * r, eye_y - 0.17 * r,
                   cx + sx * eye_dx + 0.11 * r, eye_y + 0.17 * r), fill=INK)
    if happy:
        for sx in (-1, 1):
            c.circle(cx + sx * 0.62 * r, cy + 0.22 * r, 0.15 * r, fill=(255, 160, 110))
        c.arc((cx - 0.55 * r, cy - 0.45 * r, cx + 0.55 * r, cy + 0.6 * r),
              25, 155, fill=INK, width=1.4)
    else:
        for sx in (-1, 1):   # brows raised in the middle look sad
            c.line([(cx + sx * 0.18 * r, eye_y - 0.38 * r),
                    (cx + sx * 0.56 * r, eye_y - 0.26 * r)], fill=INK, width=1.1)
        c.arc((cx - 0.45 * r, cy + 0.28 * r, cx + 0.45 * r, cy + 1.0 * r),
              205, 335, fill=INK, width=1.4)


def sign(width, height, word, colour, edge, happy):
    """A board on a post, held by a small face at the bottom left."""
    c = Canvas(width, height, BUTTON_FACE)
    fcx, fcy, fr = 16, height - 15, 13
    post_x = fcx + fr + 9
    board = (post_x - 15, 3, width - 3, height - 31)

    # post first: it disappears behind the board
    c.rect((post_x - 2.2, board[3] - 6, post_x + 2.2, height - 3), radius=1.5,
           fill=WOOD, outline=WOOD_EDGE, width=0.8)

    # soft shadow, then the board with a darker rim and a light inner line
    c.rect((board[0] + 2, board[1] + 2, board[2] + 1.5, board[3] + 2), radius=7,
           fill=(205, 205, 205))
    c.rect(board, radius=7, fill=colour, outline=edge, width=1.6)
    c.rect((board[0] + 3, board[1] + 3, board[2] - 3, board[3] - 3), radius=5,
           outline=tuple(min(255, v + 70) for v in colour), width=0.8)

    face(c, fcx, fcy, fr, happy)
    # arm and a hand gripping the post
    c.line([(fcx + fr - 1, fcy + 3), (post_x - 2, fcy + 1)], fill=SKIN_EDGE, width=1.6)
    c.circle(post_x, fcy, 3.2, fill=SKIN, outline=SKIN_EDGE, width=0.9)

    bw, bh = board[2] - board[0] - 14, board[3] - board[1] - 8
    size = fit_size(word, "script", bw, bh, 40)
    x, y = ink_centre(word, "script", size,
                      (board[0] + board[2]) / 2, (board[1] + board[3]) / 2)
    c.text(x, y, word, "script", size, INK, anchor="ls")
    return c.finish()


def correct():
    return sign(153, 76, "Верно!", (80, 214, 72), (34, 140, 40), happy=True)


def wrong():
    return sign(188, 75, "Неверно!", (238, 78, 64), (160, 32, 28), happy=False)


def welcome():
    w, h = 320, 379
    c = Canvas(w, h, WHITE)

    # decoration: light shapes scattered round the figure
    c.polygon([(22, 352), (92, 352), (22, 282)], fill=(214, 234, 255),
              outline=(120, 170, 230), width=2)
    c.circle(270, 318, 34, fill=(255, 232, 214), outline=(240, 150, 100), width=2)
    c.line([(270, 318), (304, 318)], fill=(240, 150, 100), width=1.5)   # radius
    c.circle(270, 318, 2.2, fill=(240, 150, 100))
    c.rect((26, 168, 62, 204), fill=(222, 246, 218), outline=(110, 190, 110), width=2)
    c.polygon([(272, 128), (296, 152), (272, 176), (248, 152)], fill=(246, 226, 255),
              outline=(180, 120, 220), width=2)
    c.line([(12, 366), (308, 366)], fill=(200, 205, 215), width=1.5)   # the floor

    # figure: legs and shoes
    hx, hy, hr = 160, 168, 40
    for sx in (-1, 1):
        c.line([(hx + sx * 14, 290), (hx + sx * 17, 348)], fill=(60, 80, 150), width=11)
        c.ellipse((hx + sx * 17 - 14 + sx * 5, 345, hx + sx * 17 + 14 + sx * 5, 362),
                  fill=(70, 50, 40))

    # body: a shirt with a collar
    c.polygon([(hx - 36, 222), (hx + 36, 222), (hx + 44, 300), (hx - 44, 300)],
              fill=(66, 150, 235))
    c.rect((hx - 44, 214, hx + 44, 245), radius=16, fill=(66, 150, 235))
    c.polygon([(hx - 14, 208), (hx + 14, 208), (hx, 228)], fill=WHITE,
              outline=(190, 200, 215), width=1)

    # left arm waves
    c.line([(hx - 36, 232), (hx - 70, 205), (hx - 84, 168)], fill=(66, 150, 235), width=14)
    c.circle(hx - 85, 160, 10, fill=SKIN, outline=SKIN_EDGE, width=1.5)

    # right arm holds a set square
    c.line([(hx + 36, 232), (hx + 62, 262), (hx + 80, 250)], fill=(66, 150, 235), width=14)
    sq = [(hx + 70, 276), (hx + 140, 276), (hx + 70, 206)]
    c.polygon(sq, fill=(255, 206, 84), outline=(200, 140, 20), width=2)
    c.polygon([(hx + 80, 266), (hx + 110, 266), (hx + 80, 236)], fill=WHITE,
              outline=(200, 140, 20), width=1.5)
    for i in range(1, 7):   # scale marks along the bottom edge
        x = hx + 70 + i * 9.5
        c.line([(x, 276), (x, 276 - (6 if i % 2 == 0 else 3.5))], fill=(150, 100, 10),
               width=1)
    c.circle(hx + 84, 252, 10, fill=SKIN, outline=SKIN_EDGE, width=1.5)

    # head
    c.circle(hx, hy, hr, fill=SKIN, outline=SKIN_EDGE, width=2)
    for sx in (-1, 1):  # ears
        c.circle(hx + sx * hr, hy + 4, 8, fill=SKIN, outline=SKIN_EDGE, width=1.5)
    c.circle(hx, hy, hr - 1, fill=SKIN)
    # hair: a cap over the top with a wavy fringe
    hair = (110, 70, 40)
    c.d.chord(Canvas._s((hx - hr - 1, hy - hr - 3, hx + hr + 1, hy + hr - 24)),
              180, 360, fill=hair)
    for i, dx in enumerate((-30, -18, -6, 6, 18, 30)):
        c.circle(hx + dx, hy - 17 + (i % 2) * 2 + abs(dx) * 0.12, 7.5, fill=hair)
    # eyes, cheeks, smile
    for sx in (-1, 1):
        c.ellipse((hx + sx * 14 - 5, hy - 6, hx + sx * 14 + 5, hy + 8), fill=WHITE,
                  outline=INK, width=1.2)
        c.circle(hx + sx * 14 + 1, hy + 2, 3, fill=INK)
        c.circle(hx + sx * 25, hy + 15, 5.5, fill=(255, 160, 120))
    c.d.chord(Canvas._s((hx - 17, hy + 4, hx + 17, hy + 28)), 0, 180, fill=(170, 40, 50))
    c.arc((hx - 17, hy + 4, hx + 17, hy + 28), 0, 180, fill=INK, width=1.5)
    c.line([(hx - 17, hy + 16), (hx + 17, hy + 16)], fill=INK, width=1.5)

    # speech bubble above, its tail pointing at the mouth
    bubble = (14, 10, 306, 104)
    c.rect((bubble[0] + 3, bubble[1] + 3, bubble[2] + 3, bubble[3] + 3), radius=26,
           fill=(228, 232, 240))
    c.polygon([(150, 100), (178, 100), (174, 124)], fill=(255, 252, 236))
    c.rect(bubble, radius=26, fill=(255, 252, 236), outline=(90, 110, 160), width=2.5)
    c.polygon([(150, 102.5), (178, 102.5), (174, 124)], fill=(255, 252, 236))
    c.line([(150, 103.4), (174, 124), (178, 103.4)], fill=(90, 110, 160), width=2.5)
    c.rect((151.5, 99, 176.5, 103), fill=(255, 252, 236))

    for text, cy, colour in (("Добро", 37, (200, 50, 60)),
                             ("пожаловать!", 75, (40, 90, 180))):
        size = fit_size(text, "script", 260, 34, 44)
        x, y = ink_centre(text, "script", size, 160, cy)
        c.text(x, y, text, "script", size, colour, anchor="ls")
    return c.finish()


def banner():
    w, h, visible = 400, 45, 393
    img = Image.new("RGB", (w * SS, h * SS))
    # a light top-to-bottom gradient: white to pale sky blue
    top, bottom = (255, 255, 255), (214, 232, 252)
    d = ImageDraw.Draw(img)
    for y in range(h * SS):
        t = y / (h * SS - 1)
        d.line([(0, y), (w * SS, y)],
               fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    c = Canvas(w, h, WHITE)
    c.img, c.d = img, d

    # small shapes at the ends, inside the part the window shows
    c.polygon([(10, 36), (34, 36), (10, 12)], fill=(255, 214, 110), outline=(214, 150, 30),
              width=1.5)
    c.circle(visible - 22, 23, 11, fill=(255, 196, 180), outline=(220, 100, 80), width=1.5)
    c.line([(visible - 22, 23), (visible - 11, 23)], fill=(220, 100, 80), width=1.2)

    # Bookman rather than the chancery script here: the script's small "м" looks
    # like a capital and would read as "геоМетрии".
    word = "Тест по геометрии"
    size = fit_size(word, "bold_italic", 285, 30, 40)
    x, y = ink_centre(word, "bold_italic", size, visible / 2, h / 2 - 1)
    c.text(x + 1.2, y + 1.2, word, "bold_italic", size, (178, 196, 224), anchor="ls")  # shadow
    # the letters are filled with a blue-to-violet sweep, cut out by a text mask
    mask = Image.new("L", c.img.size, 0)
    ImageDraw.Draw(mask).text((x * SS, y * SS), word, font=font("bold_italic", size * SS),
                              fill=255, anchor="ls")
    sweep = Image.new("RGB", c.img.size)
    sd = ImageDraw.Draw(sweep)
    left, right = (20, 70, 170), (120, 40, 160)
    for px in range(sweep.width):
        t = px / (sweep.width - 1)
        sd.line([(px, 0), (px, sweep.height)],
                fill=tuple(round(a + (b - a) * t) for a, b in zip(left, right)))
    c.img.paste(sweep, (0, 0), mask)
    c.line([(50, 41), (visible - 50, 41)], fill=(120, 160, 220), width=1)
    return c.finish()


def credits():
    w, h, visible = 250, 85, 249
    c = Canvas(w, h, WHITE)
    c.line([(40, 32), (visible - 40, 32)], fill=(170, 185, 210), width=1)
    img = c.finish()
    # Small text is drawn at its final size: the font's hinting keeps it crisp.
    d = ImageDraw.Draw(img)
    cx = visible / 2
    for text, cy, key, size, colour in (
            ("Тест по геометрии", 16, "serif_bold", 19, DARK_TEXT),
            ("Планиметрия: 25 заданий", 48, "sans", 15, DARK_TEXT),
            ("2026", 69, "sans_bold", 14, (70, 80, 100))):
        x, y = ink_centre(text, key, size, cx, cy)
        d.text((round(x), round(y)), text, font=font(key, size), fill=colour, anchor="ls")
    return img


def main():
    pictures = {
        "correct.jpg": correct,
        "wrong.jpg": wrong,
        "welcome.jpg": welcome,
        "banner.jpg": banner,
        "credits.jpg": credits,
    }
    for name, draw in pictures.items():
        img = draw()
        path = os.path.join(HERE, name)
        # Baseline JFIF, full-resolution colour so thin coloured strokes stay clean.
        img.save(path, "JPEG", quality=92, subsampling=0, progressive=False,
                 optimize=False)
        print(f"{name}: {img.size[0]}x{img.size[1]}, {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
