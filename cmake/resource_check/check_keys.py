#!/usr/bin/env python3
"""Every localisation key the client's code names has a text in the shipped table, so no screen shows a key.

Usage: check_keys.py SOURCE_DIR
"""
import json
import os
import re
import sys

# Keys the shipped table leaves out on purpose: "pc_slide" is a parameter of the app's own links, not a text.
NOT_TEXTS = {"pc_slide"}
SKIPPED_DIRS = {".git", "build", "build-deps", "fuzz", "tests", "testing"}
KEY = re.compile(r'"((?:pc|vx)_[A-Za-z0-9_]+)"')


def main(source_dir):
    with open(os.path.join(source_dir, "resources", "i18n", "zh_CN.json"), encoding="utf-8") as table_file:
        table = json.load(table_file)
    missing = {}
    for root, dirs, files in os.walk(source_dir):
        dirs[:] = [d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build")]
        for name in files:
            if not name.endswith((".cc", ".h")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for key in KEY.findall(source.read()):
                    if key not in table and key not in NOT_TEXTS:
                        missing.setdefault(key, set()).add(os.path.relpath(path, source_dir))
    for key in sorted(missing):
        print(f"{key} has no text in resources/i18n/zh_CN.json (named in {', '.join(sorted(missing[key]))})")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
