#!/usr/bin/python3
"""Builds the client's six font files with fontTools (Debian's python3-fonttools); run it again after changing
glyphs.md and commit what it writes.

The five icon fonts are cut from Fork Awesome (Debian's fonts-fork-awesome, SIL OFL 1.1): every glyph code the
screens draw (private-use code points) gets the icon that glyphs.md chooses for its control, and nothing else is
mapped. regular.otf is DejaVu Sans (Debian's fonts-dejavu-core) cut down to Latin text. Each gets a family name
of its own, as the OFL asks of a changed font. The licences are in LICENSE-ForkAwesome.txt and
LICENSE-DejaVu.txt beside the fonts.
"""
import os
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

ICON_SOURCE = "/usr/share/fonts/truetype/fork-awesome/forkawesome-webfont.ttf"
TEXT_SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "glyphs.md")

# Fork Awesome's icons fill nearly the whole em; on this larger em they sit in the buttons with the margin the
# screens' sizes were chosen for.
ICON_UNITS_PER_EM = 2048

ICON_FONTS = [
    ("iconfont.ttf", "Vonmir Icon"),
    ("pziconfont.ttf", "Vonmir PZ Icon"),
    ("kmrpiconfont.ttf", "Vonmir KMRP Icon"),
    ("newiconfont.ttf", "Vonmir New Icon"),
    ("public_iconfont.ttf", "Vonmir Public Icon"),
]


def read_table():
    """The rows of glyphs.md as (code, Fork Awesome icon name)."""
    rows = []
    with open(TABLE, encoding="utf-8") as table:
        for line in table:
            match = re.match(r"\|\s*([0-9A-Fa-f]{4})\s*\|\s*([a-z0-9-]+)\s*\|", line)
            if match:
                rows.append((int(match.group(1), 16), match.group(2)))
    return rows


def cut(source, unicodes):
    font = TTFont(source)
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


def icon_font(rows, family):
    source = TTFont(ICON_SOURCE)
    by_name = {name: code for code, name in source.getBestCmap().items()}
    missing = sorted({name for _, name in rows if name not in by_name})
    if missing:
        sys.exit("not in Fork Awesome: " + ", ".join(missing))
    font = cut(ICON_SOURCE, [by_name[name] for _, name in rows] + [0x20])
    glyph_of = font.getBestCmap()
    for table in font["cmap"].tables:
        if not table.isUnicode():
            continue
        table.cmap = {0x20: glyph_of[0x20]}
        for code, name in rows:
            table.cmap[code] = glyph_of[by_name[name]]
    font["head"].unitsPerEm = ICON_UNITS_PER_EM
    rename(font, family)
    return font


def main():
    for source, package in ((ICON_SOURCE, "fonts-fork-awesome"), (TEXT_SOURCE, "fonts-dejavu-core")):
        if not os.path.exists(source):
            sys.exit("install " + package + " first")
    rows = read_table()
    for file_name, family in ICON_FONTS:
        icon_font(rows, family).save(os.path.join(HERE, file_name))
    regular = cut(TEXT_SOURCE, list(range(0x20, 0x7F)) + list(range(0xA0, 0x180)) + list(range(0x2010, 0x2027)))
    rename(regular, "Vonmir Regular")
    regular.save(os.path.join(HERE, "regular.otf"))


if __name__ == "__main__":
    main()
