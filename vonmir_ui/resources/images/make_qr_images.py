#!/usr/bin/python3
"""Draws the QR code label's three pictures with the standard library alone; run it again after a change and
commit what it writes.

qr_refresh_label.png: a white disc on a transparent ground, 68 x 68.
qr_refresh_btn.png: two arrows chasing round a circle (refresh), grey, 28 x 32.
qr_loading.gif: a spinner of twelve spokes turning clockwise, 30 x 30, twelve frames of 80 ms, looping.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4  # per side, for the edges' coverage


def coverage(width, height, inside):
    """Fraction of each pixel inside the shape, from SAMPLES x SAMPLES points."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    if inside(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                        hits += 1
            row.append(hits / (SAMPLES * SAMPLES))
        rows.append(row)
    return rows


def write_png(path, width, height, rgb, alpha_rows):
    raw = b""
    for row in alpha_rows:
        raw += b"\x00" + b"".join(bytes(rgb) + bytes([round(a * 255)]) for a in row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                  chunk(b"IEND", b""))


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def refresh_arrows(x, y):
    """A ring of two arcs, each ending in an arrow head, centred in 28 x 32."""
    cx, cy, outer, inner = 14.0, 16.0, 12.0, 9.0
    dx, dy = x - cx, y - cy
    dist = math.hypot(dx, dy)
    angle = math.degrees(math.atan2(-dy, dx)) % 360
    # Two arcs with gaps at 30..60 and 210..240 degrees.
    on_ring = inner <= dist <= outer and not (30 <= angle <= 75 or 210 <= angle <= 255)
    return on_ring or in_head(x, y, cx, cy, 75, outer, inner) or in_head(x, y, cx, cy, 255, outer, inner)


def in_head(x, y, cx, cy, angle, outer, inner):
    """A triangle at the arc's end at `angle`, pointing along the circle (clockwise)."""
    mid = (outer + inner) / 2
    a = math.radians(angle)
    px, py = cx + mid * math.cos(a), cy - mid * math.sin(a)
    # Clockwise tangent and the outward normal.
    tx, ty = math.sin(a), math.cos(a)
    nx, ny = math.cos(a), -math.sin(a)
    tip = (px + tx * 5.5, py + ty * 5.5)
    base1 = (px + nx * 4.5, py + ny * 4.5)
    base2 = (px - nx * 4.5, py - ny * 4.5)
    return in_triangle((x, y), tip, base1, base2)


def in_triangle(p, a, b, c):
    def side(p1, p2, p3):
        return (p1[0] - p3[0]) * (p2[1] - p3[1]) - (p2[0] - p3[0]) * (p1[1] - p3[1])

    d1, d2, d3 = side(p, a, b), side(p, b, c), side(p, c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def lzw_literal(indexes, min_code_size):
    """GIF LZW data that only ever sends literals, with a clear code often enough that the code width stays."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width = min_code_size + 1
    room = (1 << width) - end - 2
    codes = []
    for start in range(0, len(indexes), room):
        codes.append(clear)
        codes.extend(indexes[start:start + room])
    codes.append(end)
    bits, count, data = 0, 0, bytearray()
    for code in codes:
        bits |= code << count
        count += width
        while count >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        data.append(bits & 0xFF)
    blocks = bytearray([min_code_size])
    for start in range(0, len(data), 255):
        piece = data[start:start + 255]
        blocks.append(len(piece))
        blocks.extend(piece)
    blocks.append(0)
    return bytes(blocks)


def write_spinner(path, side, frames):
    # Palette: 0 transparent, then 8 coverages of each of 7 greys over the white mask it is shown on, so that the
    # spokes' edges stay smooth when the label scales the frames up.
    greys = [(200 - i * 25, 205 - i * 24, 210 - i * 22) for i in range(7)]
    colours = [(255, 255, 255)]
    for grey in greys:
        for step in range(1, 9):
            cover = step / 8
            colours.append(tuple(round(255 + (g - 255) * cover) for g in grey))
    colours += [(255, 255, 255)] * (64 - len(colours))
    palette = b"".join(bytes(c) for c in colours)
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", side, side, 0xF5, 0, 0) + palette)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    centre = side / 2
    spokes = 12
    masks = []
    for spoke in range(spokes):
        # Clockwise from the right.
        a = math.radians(-spoke * 360 / spokes)
        ux, uy = math.cos(a), -math.sin(a)

        def inside(x, y, ux=ux, uy=uy):
            dx, dy = x - centre, y - centre
            along = dx * ux + dy * uy
            across = abs(-dx * uy + dy * ux)
            return 6.5 <= along <= 13.5 and across <= 1.6

        masks.append(coverage(side, side, inside))
    for frame in range(frames):
        indexes = []
        for y in range(side):
            for x in range(side):
                index = 0
                for spoke in range(spokes):
                    cover = masks[spoke][y][x]
                    if cover > 0:
                        # The leading spoke darkest, the trail fading.
                        shade = 6 - min((frame - spoke) % spokes, 6)
                        index = max(index, 1 + shade * 8 + max(0, round(cover * 8) - 1))
                indexes.append(index)
        out += b"\x21\xF9\x04" + bytes([0x09]) + struct.pack("<H", 8) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, side, side, 0)
        out += lzw_literal(indexes, 6)
    out += b"\x3B"
    with open(path, "wb") as f:
        f.write(bytes(out))


def main():
    write_png(os.path.join(HERE, "qr_refresh_label.png"), 68, 68, (255, 255, 255), coverage(68, 68, disc(34, 34, 34)))
    write_png(os.path.join(HERE, "qr_refresh_btn.png"), 28, 32, (50, 150, 250), coverage(28, 32, refresh_arrows))
    write_spinner(os.path.join(HERE, "qr_loading.gif"), 30, 12)


if __name__ == "__main__":
    main()
