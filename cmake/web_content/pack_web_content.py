#!/usr/bin/env python3
"""Checks the web-content index against the pages and the names the client looks up, then packs the pages.

    pack_web_content.py SOURCE_DIR [OUTPUT.pak]

Every page name the client's code passes to the index (GetHtmlPath("name"), showWebPage("name") and the
k...Page / k...PageName constants of the files that call it; addresses are no names) needs an entry in
resources/app.json, and every entry's path needs a file under resources/web/. With an output, the folder is packed as the zip archive the app scheme reads, each file
under "web_content/". The pages name no outside address and each carries a policy refusing outside loads.
Exits 1, naming each fault, when the check fails.
"""
import json
import os
import re
import sys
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
    return faults + outside_loads(web)


def pack(source_dir, output):
    web = os.path.join(source_dir, 'resources', 'web')
    files = []
    for root, dirs, names in os.walk(web):
        dirs.sort()
        for name in sorted(names):
            full = os.path.join(root, name)
            files.append((full, 'web_content/' + os.path.relpath(full, web).replace(os.sep, '/')))
    temporary = output + '.tmp'
    with zipfile.ZipFile(temporary, 'w', zipfile.ZIP_DEFLATED) as archive:
        for full, entry in files:
            # A fixed date: the same pages make the same archive.
            info = zipfile.ZipInfo(entry, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(full, 'rb') as f:
                archive.writestr(info, f.read())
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
