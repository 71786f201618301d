#!/usr/bin/env python3
"""Checks the web-content index against the pages and the names the client looks up, then packs the pages.

    pack_web_content.py SOURCE_DIR [OUTPUT.pak]

Every page name the client's code passes to the index (GetHtmlPath("name"), showWebPage("name") and the
k...Page / k...PageName constants of the files that call it; addresses are no names) needs an entry in
resources/app.json, and every entry's path needs a file under resources/web/. With an output, the folder is packed as the zip archive the app scheme reads, each file
under "web_content/". The pages name no outside address and each carries a policy refusing outside loads. The
default emoticons' table (resources/image/zh_CN/common/face/default_emotion.xml, which the client reads too) goes
into the emoticon picker as emotion/faces.js with its pictures under emotion/face/, so that the two cannot drift.
Exits 1, naming each fault, when the check fails.
"""
import json
import os
import re
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

NAME_PATTERNS = [
    re.compile(r'GetHtmlPath\(\s*"([^"]+)"'),
    re.compile(r'showWebPage\(\s*"([^"]+)"'),
]
# Constants count only in files that look pages up.
CONSTANT_PATTERN = re.compile(r'\bk\w*Page(?:Name)?\[\]\s*=\s*"([^"]+)"')
SKIPPED_DIRS = {'build', 'build-deps', 'tests', 'fuzz', '.git', 'resources'}


def names_the_client_looks_up(source_dir):
    found = {}
    for root, dirs, files in os.walk(source_dir):
        dirs[:] = [d for d in dirs if d not in SKIPPED_DIRS and not d.startswith('build')]
        for name in files:
            if not name.endswith(('.cc', '.h')):
                continue
            path = os.path.join(root, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            patterns = NAME_PATTERNS + ([CONSTANT_PATTERN] if 'GetHtmlPath(' in text else [])
            for pattern in patterns:
                for match in pattern.finditer(text):
                    if ':' not in match.group(1):
                        found.setdefault(match.group(1), os.path.relpath(path, source_dir))
    return found


OUTSIDE_ADDRESS = re.compile(r'(?:https?:)?//(?![a-z.]*vonmirgov\.example/)[a-z0-9-]+\.[a-z0-9.-]+', re.I)
POLICY = re.compile(r'<meta http-equiv="Content-Security-Policy" content="default-src \'self\';')


# The pages load nothing from outside: no outside address in any file, and every page under a policy that
# refuses one (a refused load is a console error, which the pages' tests catch).
def outside_loads(web):
    faults = []
    for root, _, names in os.walk(web):
        for name in names:
            path = os.path.join(root, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            shown = os.path.relpath(path, web)
            for match in OUTSIDE_ADDRESS.finditer(text):
                faults.append('%s names the outside address "%s"' % (shown, match.group(0)))
            if name.endswith('.html') and not POLICY.search(text):
                faults.append("%s has no Content-Security-Policy starting default-src 'self'" % shown)
    return faults


FACE_COMMON = os.path.join('resources', 'image', 'zh_CN', 'common')
FACE_TABLE = os.path.join(FACE_COMMON, 'face', 'default_emotion.xml')


# The default emoticons as the client's table lists them: (id, name, picture path below the common folder).
def default_faces(source_dir):
    root = ElementTree.parse(os.path.join(source_dir, FACE_TABLE)).getroot()
    return [(face.get('id', ''), face.get('name'), face.get('src')) for face in root.iter('Face')
            if face.get('name') and face.get('src')]


def face_faults(source_dir):
    try:
        faces = default_faces(source_dir)
    except (OSError, ElementTree.ParseError) as error:
        return ['the default emoticons\' table %s does not read: %s' % (FACE_TABLE, error)]
    faults = []
    for face_id, name, src in faces:
        if not face_id or not re.fullmatch(r'[\w./-]+\.png', src) or '..' in src:
            faults.append('emoticon "%s" needs an id and a .png picture below the common folder' % name)
        elif not os.path.isfile(os.path.join(source_dir, FACE_COMMON, src)):
            faults.append('emoticon "%s" names the missing picture %s' % (name, src))
    if not faces:
        faults.append('the default emoticons\' table %s lists no emoticon' % FACE_TABLE)
    return faults


# The picker's copy of the table, as a script the page loads before its own, and its pictures.
def face_entries(source_dir):
    faces = default_faces(source_dir)
    listed = [{'id': face_id, 'name': name, 'src': 'face/' + os.path.basename(src)} for face_id, name, src in faces]
    script = ('// Made by pack_web_content.py from the default emoticons\' table; not edited by hand.\n'
              "'use strict';\n\nconst DEFAULT_FACES = " + json.dumps(listed, ensure_ascii=False) + ';\n')
    entries = [('web_content/emotion/faces.js', script.encode('utf-8'))]
    for _, _, src in faces:
        with open(os.path.join(source_dir, FACE_COMMON, src), 'rb') as f:
            entries.append(('web_content/emotion/face/' + os.path.basename(src), f.read()))
    return entries


def check(source_dir):
    with open(os.path.join(source_dir, 'resources', 'app.json'), encoding='utf-8') as f:
        index = json.load(f)
    web = os.path.join(source_dir, 'resources', 'web')
    faults = []
    for name, where in sorted(names_the_client_looks_up(source_dir).items()):
        if name not in index:
            faults.append('page "%s" (named in %s) has no entry in resources/app.json' % (name, where))
    for name, entry in sorted(index.items()):
        path = entry.get('path', '') if isinstance(entry, dict) else ''
        bare = re.split(r'[?#]', path, maxsplit=1)[0]
        if not bare or not os.path.isfile(os.path.join(web, bare)):
            faults.append('entry "%s" names "%s", which is not a page under resources/web' % (name, path))
    return faults + outside_loads(web) + face_faults(source_dir)


def pack(source_dir, output):
    web = os.path.join(source_dir, 'resources', 'web')
    entries = []
    for root, dirs, names in os.walk(web):
        dirs.sort()
        for name in sorted(names):
            full = os.path.join(root, name)
            with open(full, 'rb') as f:
                entries.append(('web_content/' + os.path.relpath(full, web).replace(os.sep, '/'), f.read()))
    entries += face_entries(source_dir)
    temporary = output + '.tmp'
    with zipfile.ZipFile(temporary, 'w', zipfile.ZIP_DEFLATED) as archive:
        for entry, data in entries:
            # A fixed date: the same pages make the same archive.
            info = zipfile.ZipInfo(entry, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            archive.writestr(info, data)
    os.replace(temporary, output)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    faults = check(sys.argv[1])
    for fault in faults:
        print('web content: ' + fault, file=sys.stderr)
    if faults:
        return 1
    if len(sys.argv) == 3:
        pack(sys.argv[1], sys.argv[2])
    return 0


if __name__ == '__main__':
    sys.exit(main())
