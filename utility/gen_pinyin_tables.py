#!/usr/bin/env python3
"""Generates the two pinyin tables (U+4E00..U+9FA5) from Debian-packaged data.

    apt-get install golang-github-mozillazg-go-pinyin-dev unicode-data
    python3 utility/gen_pinyin_tables.py

Writes utility/pinyin_table.cc (the character table) and utility/pinyin_search_table.c (the full-text
search table). The outputs are committed; the build does not run this script.

Readings come from go-pinyin's per-character dictionary: tones dropped, u-umlaut written "v", repeats
removed, at most five readings, most common first. Rows that other code relies on are pinned below.
"""

import bz2
import os
import re
import sys
import unicodedata

GO_PINYIN_DICT = "/usr/share/gocode/src/github.com/mozillazg/go-pinyin/pinyin_dict.go"
UNIHAN_READINGS = "/usr/share/unicode/Unihan_Readings.txt.bz2"

FIRST, LAST = 0x4E00, 0x9FA5
MAX_READINGS = 5

# Rows whose exact text is relied on: the usual polyphones with their order, surname characters whose
# character-table entry is their single common reading, and a few special entries.
PINNED = {
    "行": "xing#hang", "重": "zhong#chong", "单": "shan#dan#chan", "长": "zhang#chang", "乐": "le#yue",
    "中": "zhong", "一": "yi", "龥": "yu", "吕": "lv", "丁": "ding",
    "万": "wan", "仇": "chou", "区": "qu", "卡": "ka", "句": "ju", "召": "zhao", "员": "yuan", "囍": "heui",
    "圈": "quan", "宓": "mi", "折": "zhe", "朴": "pu", "查": "cha", "洗": "xi", "种": "zhong", "秘": "mi",
    "繁": "fan", "蔚": "wei", "解": "jie", "贲": "bi", "逢": "feng", "镡": "xin",
}

# Unit characters that stand for a whole word; the dictionary lacks some or gives one syllable.
WORDS = {
    "兝": "gongfen", "兙": "shike", "兡": "baike", "嗧": "jialun", "瓧": "shiwa", "瓰": "fenwa",
    "瓱": "maowa", "瓼": "liwa", "甅": "liwa",
}

# Characters the dictionary has no Mandarin reading for: the reading of their sound component.
FALLBACK = {"桛": "long", "烪": "guan"}

# Component forms: "pianpang" (radical) is read first.
RADICALS = "亻冫刂讠饣钅纟忄扌氵灬犭礻衤艹辶阝罒疒攵丬宀廴覀爫糹飠釒"

# Family readings that the search tokenizer takes from the second place for these characters.
SECOND_IS_FAMILY = {
    "乐": "yue", "会": "kuai", "吁": "xu", "啜": "chuai", "柏": "bo", "率": "shuai", "笮": "ze", "粘": "nian",
    "翟": "zhai", "薄": "bo", "覃": "qin", "轧": "ya", "郇": "xun", "都": "du", "阿": "e", "隗": "wei",
    "颉": "xie",
}

# The search table appends the family reading to these rows (and reads 囍 as xi).
SEARCH_ROWS = {
    "万": "wan#mo", "仇": "chou#qiu", "区": "qu#ou", "卡": "ka#qia", "句": "ju#gou", "召": "zhao#shao",
    "员": "yuan#yun", "囍": "xi", "圈": "quan#juan", "宓": "mi#fu", "折": "zhe#she", "朴": "pu#piao",
    "查": "cha#zha", "洗": "xi#xian", "种": "zhong#chong", "秘": "mi#bi", "繁": "fan#po", "蔚": "wei#yu",
    "解": "jie#xie", "贲": "bi#ben", "逢": "feng#pang", "镡": "xin#tan",
}

UMLAUT = {"ü": "v", "ǖ": "v", "ǘ": "v", "ǚ": "v", "ǜ": "v"}


def toneless(syllable):
    for k, v in UMLAUT.items():
        syllable = syllable.replace(k, v)
    decomposed = unicodedata.normalize("NFD", syllable)
    return "".join(c for c in decomposed if not unicodedata.combining(c))


def load_dictionary():
    text = open(GO_PINYIN_DICT, encoding="utf-8").read()
    table = {}
    for m in re.finditer(r'0x([0-9A-F]+): "([^"]*)"', text):
        cp = int(m.group(1), 16)
        if FIRST <= cp <= LAST:
            readings = []
            for r in m.group(2).split(","):
                r = toneless(r.strip())
                if r and r not in readings:
                    readings.append(r)
            table[cp] = readings[:MAX_READINGS]
    return table


def load_unihan_mandarin():
    table = {}
    with bz2.open(UNIHAN_READINGS, "rt", encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3 and parts[1] == "kMandarin":
                cp = int(parts[0][2:], 16)
                if FIRST <= cp <= LAST:
                    table[cp] = [toneless(r) for r in parts[2].split()]
    return table


def build_character_table():
    dictionary = load_dictionary()
    unihan = load_unihan_mandarin()
    rows = []
    for cp in range(FIRST, LAST + 1):
        readings = list(dictionary.get(cp) or unihan.get(cp) or [])
        ch = chr(cp)
        if ch in WORDS:
            readings = [WORDS[ch]]
        elif ch in FALLBACK and not readings:
            readings = [FALLBACK[ch]]
        if ch in RADICALS:
            readings = ["pianpang"] + [r for r in readings if r != "pianpang"]
        if ch in SECOND_IS_FAMILY:
            family = SECOND_IS_FAMILY[ch]
            rest = [r for r in readings if r != family]
            readings = rest[:1] + [family] + rest[1:]
            readings = readings[:MAX_READINGS]
        if ch in PINNED:
            readings = PINNED[ch].split("#")
        if not readings:
            sys.exit("no reading for U+%04X" % cp)
        for r in readings:
            if not re.fullmatch("[a-z]+", r):
                sys.exit("bad reading %r for U+%04X" % (r, cp))
        rows.append("#".join(readings))
    return rows


def build_search_table(rows):
    search = list(rows)
    for ch, text in SEARCH_ROWS.items():
        search[ord(ch) - FIRST] = text
    return search


def emit_rows(rows):
    lines = []
    per_line = 8
    for i in range(0, len(rows), per_line):
        chunk = ", ".join('"%s"' % r for r in rows[i:i + per_line])
        lines.append("    /* %04X */ %s," % (FIRST + i, chunk))
    return "\n".join(lines)


HEADER = "// Generated by utility/gen_pinyin_tables.py from Debian-packaged pinyin data. Do not edit.\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rows = build_character_table()
    search = build_search_table(rows)
    assert len(rows) == LAST - FIRST + 1

    with open(os.path.join(here, "pinyin_table.cc"), "w", encoding="utf-8") as f:
        f.write(HEADER)
        f.write('\n#include "utility/pinyin.h"\n\nnamespace utility {\nnamespace pinyin {\n\n')
        f.write("const char* const g_pinyin_table[kPinyinTableSize] = {\n")
        f.write(emit_rows(rows))
        f.write("\n};\n\n}  // namespace pinyin\n}  // namespace utility\n")

    with open(os.path.join(here, "pinyin_search_table.c"), "w", encoding="utf-8") as f:
        f.write(HEADER.replace("//", "/*", 1).rstrip("\n") + " */\n")
        f.write('\n#include "utility/pinyin_search_table.h"\n\n')
        f.write("const char* const g_pinyin_table[PINYIN_SEARCH_TABLE_SIZE] = {\n")
        f.write(emit_rows(search))
        f.write("\n};\n")

    counts = {}
    for r in rows:
        n = r.count("#") + 1
        counts[n] = counts.get(n, 0) + 1
    print("readings per entry:", dict(sorted(counts.items())))


if __name__ == "__main__":
    main()
