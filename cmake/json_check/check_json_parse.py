#!/usr/bin/env python3
"""Text from outside becomes a RapidJSON document only through utility::ParseJson, whose parse is iterative and
depth-capped: RapidJSON's own Parse, ParseStream and ParseInsitu recurse once per nesting level, and a few
hundred kilobytes of "[" end the process. Fails on any call of them outside the places below.

A `.Parse(` call counts when its receiver is declared in the file (or its header) as a RapidJSON document or
reader, or when no declaration is found; other classes' Parse methods (declared with their own type) pass.

Usage: check_json_parse.py SOURCE_DIR
"""
import os
import re
import sys

# The utility library holds the capped parser; the base layer's reader is iterative and capped on its own and
# sits below utility; the platform stand-ins are the closed libraries' side and link nothing of ours, and so is
# the local gateway, which plays the servers.
ALLOWED = ("utility/", "base/json/json_reader.cc", "platform/", "tools/gateway/")
SKIPPED_DIRS = {".git", "build-deps"}
SOURCE_SUFFIXES = (".cc", ".cpp", ".h", ".hpp")

ALWAYS_RAPIDJSON = re.compile(r"\b(ParseStream|ParseInsitu)\s*(<[^;{}()]*>)?\s*\(")
MEMBER_PARSE = re.compile(r"(\w+|\))\s*(?:\.|->)\s*Parse\s*(<[^;{}()]*>)?\s*\(")
RAPIDJSON_TYPE = re.compile(r"\b(Document|GenericDocument|Reader|GenericReader)\b")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def declared_types(name, texts):
    """The types `name` is declared with in any of `texts`."""
    decl = re.compile(r"([A-Za-z_][\w:]*(?:\s*<[^;(){}]*>)?)\s*[&*]*\s*\b" + re.escape(name) + r"\s*[;=({)\[,]")
    types = []
    for text in texts:
        for match in decl.finditer(text):
            kind = match.group(1)
            if kind not in ("return", "else", "case", "new", "delete", "throw"):
                types.append(kind)
    return types


def violations(text, companions=()):
    """(line, call) of each RapidJSON parse in `text`; `companions` are texts that may declare receivers."""
    code = strip_comments(text)
    texts = [code] + [strip_comments(c) for c in companions]
    found = []
    for match in ALWAYS_RAPIDJSON.finditer(code):
        found.append((code.count("\n", 0, match.start()) + 1, match.group(0)))
    for match in MEMBER_PARSE.finditer(code):
        receiver = match.group(1)
        types = [] if receiver == ")" else declared_types(receiver, texts)
        if not types or any(RAPIDJSON_TYPE.search(t) or t == "auto" for t in types):
            found.append((code.count("\n", 0, match.start()) + 1, match.group(0)))
    return found


SELF_TEST = [
    ("rapidjson::Document doc;\ndoc.Parse(text.c_str(), text.size());", 1),
    ("rapidjson::Document doc;\ndoc.Parse<rapidjson::kParseIterativeFlag>(s);", 1),
    ("rapidjson::Reader reader;\nreader.Parse<kFlags>(stream, handler);", 1),
    ("Document d; d.ParseInsitu(buffer);", 1),
    ("rapidjson::Document d; d.ParseStream(stream);", 1),
    ("std::unique_ptr<rapidjson::Document> doc; doc->Parse(s);", 1),
    ("auto& doc = Get(); doc.Parse(s);", 1),
    ("holder.doc_.Parse(s);", 1),
    ("rapidjson::Document().Parse(s);", 1),
    ("// doc.Parse(s) in a comment\nGatewayProtocol envelope;\nenvelope.Parse(doc);", 0),
    ("biz::GatewayProtocol protocol;\nprotocol.Parse(body);", 0),
    ("ContentErrorProtocol::Parse(doc, error);", 0),
    ("rapidjson::Document doc;\nutility::ParseJson(text, doc);", 0),
]


def self_test():
    ok = True
    for snippet, expected in SELF_TEST:
        got = len(violations(snippet))
        if got != expected:
            print(f"self-test: {expected} expected, {got} found in: {snippet!r}")
            ok = False
    return ok


def main(source_dir):
    if not self_test():
        return 2
    failures = []
    for root, dirs, files in os.walk(source_dir):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, source_dir).replace(os.sep, "/")
            if relative.startswith(ALLOWED):
                continue
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            if "Parse" not in text:
                continue
            companions = []
            header = os.path.splitext(path)[0] + ".h"
            if header != path and os.path.exists(header):
                with open(header, encoding="utf-8", errors="replace") as source:
                    companions.append(source.read())
            for line, call in violations(text, companions):
                failures.append(f"{relative}:{line}: {call} parses without the depth cap; use utility::ParseJson")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
