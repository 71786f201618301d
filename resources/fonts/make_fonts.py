#!/usr/bin/python3
"""Builds the client's six font files from DejaVu Sans (Debian's fonts-dejavu-core) with fontTools (Debian's
python3-fonttools); run it again after changing the glyph codes below, and commit what it writes.

The five icon fonts map every glyph code the screens draw (private-use code points) onto plain symbols of DejaVu
Sans, so that each code has ink; regular.otf is DejaVu Sans cut down to Latin text. Each gets a family name of
its own. DejaVu's licence is in LICENSE-DejaVu.txt beside the fonts.
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
HERE = os.path.dirname(os.path.abspath(__file__))

# The glyph codes the screens use, in every icon font alike.
GLYPH_CODES = [
    0xE619, 0xE62F, 0xE66A, 0xE684, 0xE6D5, 0xE6E4, 0xE6E5, 0xE6EF, 0xE6F0, 0xE6F1, 0xE6F2, 0xE700, 0xE705,
    0xE70C, 0xE70E, 0xE719, 0xE72E, 0xE72F, 0xE731, 0xE733, 0xE736, 0xE737, 0xE744, 0xE74C, 0xE755, 0xE75E,
    0xE762, 0xE778, 0xE7E5, 0xE7EC, 0xE7F4, 0xE7FA, 0xE80D, 0xE836, 0xE843, 0xE844, 0xE84C, 0xE869, 0xE891,
    0xE8BE, 0xE8CC, 0xE8CF, 0xE8D2, 0xE8F5, 0xE902, 0xE94E, 0xEA27, 0xE6E0,
]

# Solid shapes of DejaVu Sans, handed out in turn.
SYMBOLS = [0x25A0, 0x25CF, 0x25B2, 0x25BC, 0x25C6, 0x2605, 0x25C0, 0x25B6, 0x2714, 0x2716, 0x271A, 0x2665]

# The title-bar glyphs get symbols that read as what they do (go back, minimise, maximise, restore, close); the
# tray popup's conversation mark is a dot.
FIXED = {0xE6E4: 0x25C0, 0xE6EF: 0x2212, 0xE6F1: 0x25A1, 0xE6F0: 0x25A3, 0xE6F2: 0x2716, 0xE6E0: 0x25CF}

ICON_FONTS = [
    ("iconfont.ttf", "Vonmir Icon"),
    ("pziconfont.ttf", "Vonmir PZ Icon"),
    ("kmrpiconfont.ttf", "Vonmir KMRP Icon"),
    ("newiconfont.ttf", "Vonmir New Icon"),
    ("public_iconfont.ttf", "Vonmir Public Icon"),
]


def cut(unicodes):
    font = TTFont(SOURCE)
    options = subset.Options()
    options.name_IDs = ["*"]
    options.notdef_outline = False
    options.layout_features = []
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)
    return font


def rename(font, family):
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (16, 17, 21, 22):
            names.removeNames(nameID=record.nameID)
    for name_id, text in ((1, family), (2, "Regular"), (3, family + " Regular"), (4, family),
                          (6, family.replace(" ", "") + "-Regular")):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)


def main():
    if not os.path.exists(SOURCE):
        sys.exit("install fonts-dejavu-core first")
    for file_name, family in ICON_FONTS:
        font = cut(SYMBOLS + list(FIXED.values()) + [0x20])
        best = font.getBestCmap()
        for table in font["cmap"].tables:
            if not table.isUnicode():
                continue
            for index, code in enumerate(GLYPH_CODES):
                table.cmap[code] = best[FIXED.get(code, SYMBOLS[index % len(SYMBOLS)])]
        rename(font, family)
        font.save(os.path.join(HERE, file_name))
    regular = cut(list(range(0x20, 0x7F)) + list(range(0xA0, 0x180)) + list(range(0x2010, 0x2027)))
    rename(regular, "Vonmir Regular")
    regular.save(os.path.join(HERE, "regular.otf"))


if __name__ == "__main__":
    main()
