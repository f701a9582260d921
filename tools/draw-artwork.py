#!/usr/bin/python3
"""Draws the interface's images and the program icon from code.

    tools/draw-artwork.py [ui folder]     (default: ui/ beside this tools/ folder)

Writes icon.png (256x256), logo.png (450x236, grey), mark.png (148x206) and icon.ico (eight PNG
images: 16, 20, 24, 32, 40, 48, 64 and 256 px; the 256 px one is icon.png byte for byte).
Everything is drawn at four times its size and scaled down, which gives clean anti-aliased edges
at every size. Needs python3-pil and the DejaVu fonts (fonts-dejavu-core) for the word mark.
The output is committed; run this again only to change the artwork.
"""
import io
import struct
import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

SS = 4  # supersampling factor
ICO_SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_BOOK = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

ACCENT_TOP = (77, 184, 240)      # --accent-bright
ACCENT_BOTTOM = (43, 93, 168)    # --accent-fill
WHITE = (255, 255, 255, 255)
GREY = (142, 142, 147, 255)       # the logo's one colour, readable on black and on white
GREY_LIGHT = (199, 199, 204, 255)


def vertical_gradient(size, top, bottom):
    w, h = size
    col = Image.new("RGBA", (1, h))
    for y in range(h):
        t = y / max(1, h - 1)
        col.putpixel((0, y), tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,))
    return col.resize((w, h))


def pointer_polygon(x, y, s):
    """A mouse pointer with its tip at (x, y), s units tall (its width is about 0.66 s)."""
    pts = [(0, 0), (0, 0.78), (0.2, 0.6), (0.33, 0.92), (0.47, 0.86), (0.34, 0.55), (0.6, 0.55)]
    return [(x + px * s, y + py * s) for px, py in pts]


def draw_icon(size):
    """The program icon: a monitor with a pointer on an accent tile with rounded corners."""
    n = size * SS
    u = n / 256  # drawing unit: the design is made on a 256 grid
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    mask = Image.new("L", (n, n), 0)
    ImageDraw.Draw(mask).rounded_rectangle((8 * u, 8 * u, 248 * u, 248 * u), radius=56 * u, fill=255)
    img.paste(vertical_gradient((n, n), ACCENT_TOP, ACCENT_BOTTOM), (0, 0), mask)

    d = ImageDraw.Draw(img)
    stroke = max(14 * u, 1.6 * SS)  # small icons keep a line of at least 1.6 px
    d.rounded_rectangle((46 * u, 62 * u, 210 * u, 170 * u), radius=14 * u, outline=WHITE, width=round(stroke))
    d.rounded_rectangle((112 * u, 170 * u, 144 * u, 196 * u), radius=2 * u, fill=WHITE)
    d.rounded_rectangle((84 * u, 192 * u, 172 * u, 206 * u), radius=7 * u, fill=WHITE)

    arrow = pointer_polygon(132 * u, 96 * u, 108 * u)
    d.polygon(arrow, fill=WHITE, outline=ACCENT_BOTTOM + (255,), width=round(max(6 * u, SS)))
    return img.resize((size, size), Image.LANCZOS)


def draw_mark(w, h, colour, accent):
    """The compact mark: a tall pointer over a short bar, the bar in the accent colour."""
    n_w, n_h = w * SS, h * SS
    img = Image.new("RGBA", (n_w, n_h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    s = n_h * 0.80
    x0 = (n_w - 0.6 * s) / 2
    d.polygon(pointer_polygon(x0, n_h * 0.02, s), fill=colour)
    bar_h = n_h * 0.075
    d.rounded_rectangle((x0, n_h * 0.90, x0 + 0.6 * s, n_h * 0.90 + bar_h), radius=bar_h / 2, fill=accent)
    return img.resize((w, h), Image.LANCZOS)


def fitted_font(path, text, width, size):
    """The font at the given size, or smaller until the text fits the width."""
    font = ImageFont.truetype(path, size)
    while font.getlength(text) > width:
        size -= SS
        font = ImageFont.truetype(path, size)
    return font


def draw_logo():
    """The full logo, one grey: the mark at the left, the word mark and the product beside it."""
    w, h = 450, 236
    img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
    mark = draw_mark(112, 160, GREY, GREY)
    mark_big = mark.resize((112 * SS, 160 * SS), Image.LANCZOS)
    img.paste(mark_big, (8 * SS, 38 * SS), mark_big)

    d = ImageDraw.Draw(img)
    room = (w - 140 - 6) * SS  # the text column, right of the mark
    word = fitted_font(FONT_BOLD, "Brevanto", room, 72 * SS)
    sub = fitted_font(FONT_BOOK, "Acesso Remoto", room, 34 * SS)
    d.text((136 * SS, 122 * SS), "Brevanto", font=word, fill=GREY, anchor="ls")
    d.text((139 * SS, 172 * SS), "Acesso Remoto", font=sub, fill=GREY, anchor="ls")
    return img.resize((w, h), Image.LANCZOS)


def png_bytes(img):
    buf = io.BytesIO()
    img.save(buf, format="PNG", optimize=True)
    return buf.getvalue()


def ico_bytes(images):
    """A Windows icon file whose images are all stored as PNG (allowed since Windows Vista)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    entries, blobs = b"", b""
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size  # 0 stands for 256 in the directory
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "ui"
    icon256 = png_bytes(draw_icon(256))
    (out / "icon.png").write_bytes(icon256)
    (out / "mark.png").write_bytes(png_bytes(draw_mark(148, 206, GREY_LIGHT, ACCENT_TOP + (255,))))
    (out / "logo.png").write_bytes(png_bytes(draw_logo()))
    images = [(s, icon256 if s == 256 else png_bytes(draw_icon(s))) for s in ICO_SIZES]
    (out / "icon.ico").write_bytes(ico_bytes(images))


if __name__ == "__main__":
    main()
