#!/usr/bin/env python3
"""Writes the seed corpus of one fuzz target from the tests' fixtures: every string literal of the named
test sources (plain and raw), fixture files as they are, and for binary targets the bytes behind the
media id texts among the literals. Usage: seed_corpus.py OUT_DIR [--media-bytes] SOURCE_OR_FIXTURE..."""
import base64
import hashlib
import os
import re
import sys

RAW = re.compile(r'R"([^(\s]{0,16})\((.*?)\)\1"', re.S)
PLAIN = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {'n': b'\n', 't': b'\t', 'r': b'\r', '0': b'\0', '\\': b'\\', '"': b'"', "'": b"'", 'b': b'\b',
           'f': b'\f', 'v': b'\v', 'a': b'\a', '?': b'?'}


def unescape(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != '\\' or i + 1 == len(text):
            out += c.encode()
            i += 1
            continue
        e = text[i + 1]
        if e == 'x':
            m = re.match(r'[0-9a-fA-F]{1,2}', text[i + 2:])
            out.append(int(m.group(0), 16) if m else 0)
            i += 2 + (len(m.group(0)) if m else 0)
        elif e in 'uU':
            n = 4 if e == 'u' else 8
            out += chr(int(text[i + 2:i + 2 + n] or '0', 16)).encode('utf-8', 'surrogatepass')
            i += 2 + n
        else:
            out += ESCAPES.get(e, e.encode())
            i += 2
    return bytes(out)


def literals(source):
    for m in RAW.finditer(source):
        yield m.group(2).encode()
    for m in PLAIN.finditer(RAW.sub('', source)):
        yield unescape(m.group(1))


def media_bytes(text):
    if len(text) < 3 or text[:1] not in (b'@', b'$'):
        return None
    body = text[1:].strip()
    try:
        return base64.urlsafe_b64decode(body + b'=' * (-len(body) % 4))
    except Exception:
        try:
            return base64.b64decode(body + b'=' * (-len(body) % 4))
        except Exception:
            return None


def write_seeds(out, seeds, what='seeds'):
    """Writes each seed to OUT named by its SHA-1, so that a seed written twice stays one file."""
    os.makedirs(out, exist_ok=True)
    for seed in seeds:
        with open(os.path.join(out, hashlib.sha1(seed).hexdigest()), 'wb') as f:
            f.write(seed)
    print(f'{out}: {len(seeds)} {what}')


def main():
    out = sys.argv[1]
    args = sys.argv[2:]
    media = '--media-bytes' in args
    os.makedirs(out, exist_ok=True)
    seeds = set()
    for path in (a for a in args if not a.startswith('--')):
        with open(path, 'rb') as f:
            data = f.read()
        if not path.endswith(('.cc', '.h')):
            seeds.add(data)
            continue
        for text in literals(data.decode('utf-8', 'replace')):
            if media:
                text = media_bytes(text)
            if text and len(text) >= 2:
                seeds.add(text)
    write_seeds(out, seeds)


if __name__ == '__main__':
    main()
