#!/usr/bin/python3
"""Draws the screenshot toolbar's pictures with Pillow (Debian's python3-pil); run it again after a change and
commit what it writes.

check.png: the mark on the chosen pen colour, 10 x 10: a white tick with a dark edge, seen on every swatch.
morecolor.png: the custom-colour button, 22 x 22: the colour wheel's hues around its centre, so it reads as
"any colour".
"""
import colorsys
import math
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SCALE = 8


def check():
    big = Image.new("RGBA", (10 * SCALE, 10 * SCALE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(big)
    points = [(1.5 * SCALE, 5 * SCALE), (4 * SCALE, 7.5 * SCALE), (8.5 * SCALE, 2 * SCALE)]
    draw.line(points, fill=(40, 40, 40, 255), width=int(3.2 * SCALE), joint="curve")
    draw.line(points, fill=(255, 255, 255, 255), width=int(1.6 * SCALE), joint="curve")
    return big.resize((10, 10), Image.LANCZOS)


def more_color():
    size = 22
    image = Image.new("RGBA", (size, size))
    centre = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            hue = (math.atan2(y - centre, x - centre) / (2 * math.pi)) % 1.0
            saturation = min(1.0, math.hypot(x - centre, y - centre) / centre)
            r, g, b = colorsys.hsv_to_rgb(hue, saturation, 1.0)
            image.putpixel((x, y), (int(r * 255), int(g * 255), int(b * 255), 255))
    return image


def main():
    check().save(os.path.join(HERE, "check.png"))
    more_color().save(os.path.join(HERE, "morecolor.png"))


if __name__ == "__main__":
    main()
