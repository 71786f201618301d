#!/usr/bin/python3
"""Draws the product's logo and the about dialog's pictures with Pillow (Debian's python3-pil) and the shipped
Chinese font (fonts-wqy-microhei); run it again after a change and commit what it writes.

logo.png (here), 32 x 32: the window and tray icon, a white speech bubble with three dots on a blue rounded
square: a messenger.
about_bg.png and about_header.png (resources/image/zh_CN/about/), 480 x 380 and 400 x 100: a pale blue band
behind the header, fading to the white of the dialog; the logo large, the product's name and its line.
arch.png (resources/image/zh_CN/workbench/), 24 x 24: the workbench switcher's row icon, a building with a
pediment, three columns and a base in the product's blue: an organisation.
Each picture is drawn four times larger and scaled down, so its edges are smooth.
"""
import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ABOUT = os.path.join(HERE, "..", "..", "..", "resources", "image", "zh_CN", "about")
WORKBENCH = os.path.join(HERE, "..", "..", "..", "resources", "image", "zh_CN", "workbench")
CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
SCALE = 4

BLUE = (50, 150, 250)
DARK_BLUE = (30, 110, 210)
PALE_BLUE = (232, 242, 254)
INK = (25, 31, 37)
GREY = (125, 135, 144)
NAME = "政务通讯"
LINE = "安全可靠的政务沟通与协同办公"


def draw_logo(draw, left, top, side):
    """The logo into the square (left, top, side), in the drawing's own pixels."""
    draw.rounded_rectangle((left, top, left + side - 1, top + side - 1), radius=side * 0.22, fill=BLUE)
    # The bubble: a rounded body with a tail at its lower left.
    body = (left + side * 0.19, top + side * 0.22, left + side * 0.81, top + side * 0.68)
    draw.rounded_rectangle(body, radius=side * 0.14, fill="white")
    draw.polygon([(left + side * 0.28, top + side * 0.60), (left + side * 0.46, top + side * 0.66),
                  (left + side * 0.24, top + side * 0.82)], fill="white")
    radius = side * 0.055
    for centre in (0.35, 0.5, 0.65):
        x = left + side * centre
        y = top + side * 0.45
        draw.ellipse((x - radius, y - radius, x + radius, y + radius), fill=BLUE)


def smooth(width, height, paint, background=(0, 0, 0, 0)):
    big = Image.new("RGBA", (width * SCALE, height * SCALE), background)
    paint(ImageDraw.Draw(big), SCALE)
    return big.resize((width, height), Image.LANCZOS)


def logo(draw, scale):
    draw_logo(draw, 0, 0, 32 * scale)


def header(draw, scale):
    side = 72 * scale
    top = 14 * scale
    draw_logo(draw, 40 * scale, top, side)
    name_font = ImageFont.truetype(CJK_FONT, 34 * scale)
    line_font = ImageFont.truetype(CJK_FONT, 14 * scale)
    text_left = 40 * scale + side + 20 * scale
    draw.text((text_left, top + 4 * scale), NAME, font=name_font, fill=INK)
    draw.text((text_left, top + 50 * scale), LINE, font=line_font, fill=GREY)


def background(draw, scale):
    width, height = 480 * scale, 380 * scale
    band = 190 * scale
    for y in range(band):
        t = y / band
        colour = tuple(round(p + (255 - p) * t * t) for p in PALE_BLUE)
        draw.line((0, y, width, y), fill=colour)
    # A thin line of the product's blue along the top edge.
    draw.rectangle((0, 0, width, 3 * scale), fill=DARK_BLUE)
    draw.rectangle((0, band, width, height), fill="white")


def arch(draw, scale):
    draw.polygon([(2 * scale, 8 * scale), (12 * scale, 2 * scale), (22 * scale, 8 * scale)], fill=BLUE)
    for left in (5, 11, 17):
        draw.rectangle((left * scale, 10 * scale, (left + 2) * scale - 1, 18 * scale), fill=BLUE)
    draw.rectangle((2 * scale, 20 * scale, 22 * scale - 1, 22 * scale - 1), fill=BLUE)


def main():
    smooth(32, 32, logo).save(os.path.join(HERE, "logo.png"))
    os.makedirs(ABOUT, exist_ok=True)
    smooth(400, 100, header).save(os.path.join(ABOUT, "about_header.png"))
    smooth(480, 380, background, (255, 255, 255, 255)).convert("RGB").save(os.path.join(ABOUT, "about_bg.png"))
    os.makedirs(WORKBENCH, exist_ok=True)
    smooth(24, 24, arch).save(os.path.join(WORKBENCH, "arch.png"))


if __name__ == "__main__":
    main()
