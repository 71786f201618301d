#!/usr/bin/env python3
"""Every icon glyph the client's code draws is one the shipped icon fonts have, so no icon draws blank.

The fonts are made by resources/fonts/make_fonts.py from the table resources/fonts/glyphs.md; this compares the
code's private-use characters with the codes of that table.

Usage: check_glyphs.py SOURCE_DIR
"""
import os
import re
import sys

SKIPPED_DIRS = {".git", "build", "build-deps", "fuzz", "tests", "testing"}
# The spellings the code uses: an HTML entity, UTF-8 escapes, a \u escape.
ENTITY = re.compile(r"&#x([0-9A-Fa-f]{4});")
UTF8 = re.compile(r"\\xee\\x([0-9a-fA-F]{2})\\x([0-9a-fA-F]{2})")
ESCAPE = re.compile(r"\\u([Ee][0-9A-Fa-f]{3})")


def used_codes(text):
    codes = {int(m.group(1), 16) for m in ENTITY.finditer(text)}
    codes |= {ord(bytes([0xEE, int(m.group(1), 16), int(m.group(2), 16)]).decode("utf-8", "replace"))
              for m in UTF8.finditer(text)}
    codes |= {int(m.group(1), 16) for m in ESCAPE.finditer(text)}
    return {code for code in codes if 0xE000 <= code <= 0xF8FF}


def main(source_dir):
    with open(os.path.join(source_dir, "resources", "fonts", "glyphs.md"), encoding="utf-8") as table:
        have = {int(code, 16) for code in re.findall(r"^\|\s*([0-9A-Fa-f]{4})\s*\|", table.read(), re.M)}
    missing = {}
    for root, dirs, files in os.walk(source_dir):
        dirs[:] = [d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build")]
        for name in files:
            if not name.endswith((".cc", ".h")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for code in used_codes(source.read()) - have:
                    missing.setdefault(code, set()).add(os.path.relpath(path, source_dir))
    for code in sorted(missing):
        print(f"U+{code:04X} is not in the icon fonts (drawn in {', '.join(sorted(missing[code]))}); "
              "add it to resources/fonts/glyphs.md and run resources/fonts/make_fonts.py")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
