#!/usr/bin/python3
"""Draws the default emoticons' pictures and writes their table, default_emotion.xml; run it again after changing
FACES below and commit what it writes.

Each picture is one emoji of Noto Color Emoji (Debian's fonts-noto-color-emoji, SIL OFL 1.1) drawn with Pillow
(python3-pil) and scaled to SIZE pixels. The table names each emoticon in Chinese, as message texts carry it
("[微笑]"), with its id and its picture's path below the common folder (image/<locale>/common/).
"""
import os
import sys
from xml.sax.saxutils import quoteattr

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
# The only size the font's colour bitmaps come in.
FONT_SIZE = 109
SIZE = 48
HERE = os.path.dirname(os.path.abspath(__file__))

# (id number, name, emoji), in the picker's order.
FACES = [
    (1, "微笑", "\U0001F642"),
    (2, "大笑", "\U0001F604"),
    (3, "呲牙", "\U0001F601"),
    (4, "偷笑", "\U0001F92D"),
    (5, "害羞", "\U0001F60A"),
    (6, "可爱", "\U0001F60B"),
    (7, "酷", "\U0001F60E"),
    (8, "思考", "\U0001F914"),
    (9, "流泪", "\U0001F622"),
    (10, "大哭", "\U0001F62D"),
    (11, "生气", "\U0001F620"),
    (12, "惊讶", "\U0001F62E"),
    (13, "晕", "\U0001F635"),
    (14, "睡", "\U0001F634"),
    (15, "再见", "\U0001F44B"),
    (16, "强", "\U0001F44D"),
    (17, "弱", "\U0001F44E"),
    (18, "握手", "\U0001F91D"),
    (19, "胜利", "\u270C\uFE0F"),
    (20, "抱拳", "\U0001F64F"),
    (21, "鼓掌", "\U0001F44F"),
    (22, "OK", "\U0001F44C"),
    (23, "玫瑰", "\U0001F339"),
    (24, "爱心", "\u2764\uFE0F"),
    (25, "心碎", "\U0001F494"),
    (26, "蛋糕", "\U0001F382"),
    (27, "咖啡", "\u2615"),
    (28, "太阳", "\u2600\uFE0F"),
    (29, "月亮", "\U0001F319"),
    (30, "庆祝", "\U0001F389"),
]


def draw(emoji, font):
    canvas = Image.new("RGBA", (FONT_SIZE * 2, FONT_SIZE * 2), (0, 0, 0, 0))
    ImageDraw.Draw(canvas).text((FONT_SIZE // 2, FONT_SIZE // 2), emoji, font=font, embedded_color=True)
    box = canvas.getbbox()
    if not box:
        raise SystemExit("the font draws nothing for %r" % emoji)
    picture = canvas.crop(box)
    side = max(picture.size)
    square = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    square.paste(picture, ((side - picture.width) // 2, (side - picture.height) // 2))
    return square.resize((SIZE, SIZE), Image.LANCZOS)


def main():
    font = ImageFont.truetype(FONT, FONT_SIZE)
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<Faces>"]
    for number, name, emoji in FACES:
        file_name = "%d.png" % number
        draw(emoji, font).save(os.path.join(HERE, file_name), optimize=True)
        lines.append("  <Face id=%s name=%s src=%s/>" % (quoteattr("default:%d" % number), quoteattr(name),
                                                          quoteattr("face/" + file_name)))
    lines.append("</Faces>")
    with open(os.path.join(HERE, "default_emotion.xml"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
