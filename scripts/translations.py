#!/usr/bin/env python3
"""Keeps resources/translations/*.ts in step with the program's texts.

A text is user-facing when it is the literal argument of localized(...) or of
VELMORA_TR_NOOP(...) anywhere under src/ (adjacent literals are joined, C
escapes decoded; for localized(key, english) the key is the text), or a menu
path or item title of the menu table (item/submenu/divider rows in
src/ui/menus/). Run

    scripts/translations.py list              the texts, one JSON string a line
    scripts/translations.py update            add missing texts to every .ts
                                              (unfinished), drop vanished ones
    scripts/translations.py missing           the texts a .ts lacks or leaves
                                              untranslated; exit 1 when any

The translations test applies the same rules.
"""
import json
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parent.parent
TS_DIR = ROOT / "resources" / "translations"
CONTEXT = "Velmora"

# The menu table names its menus and items by their English titles.
MENU_ROW = re.compile(r'\b(?:item|submenu|divider)\(\s*"([^"]*)"(?:\s*,\s*"((?:[^"\\]|\\.)*)")?')
CALL = re.compile(r'\b(localized|VELMORA_TR_NOOP)\(\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+)')
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def unescape(body):
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        n = body[i + 1]
        simple = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\", "'": "'",
                  "v": "\v", "f": "\f", "0": "\0", "a": "\a", "b": "\b", "?": "?"}
        if n in simple:
            out.append(simple[n])
            i += 2
        elif n == "u":
            out.append(chr(int(body[i + 2:i + 6], 16)))
            i += 6
        elif n == "U":
            out.append(chr(int(body[i + 2:i + 10], 16)))
            i += 10
        elif n == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            out.append(chr(int(m.group(0), 16)))
            i += 2 + len(m.group(0))
        else:
            out.append(n)
            i += 2
    return "".join(out)


def texts():
    found = set()
    for path in sorted((ROOT / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h") or path.name == "Localization.h":
            continue
        source = path.read_text(encoding="utf-8")
        for match in CALL.finditer(source):
            pieces = LITERAL.findall(match.group(2))
            found.add(unescape("".join(pieces)))
        if path.parent.name == "menus":
            for match in MENU_ROW.finditer(source):
                found.update(p for p in match.group(1).split("/") if p)
                if match.group(2):
                    found.add(unescape(match.group(2)))
    return sorted(found)


def read_ts(path):
    tree = ET.parse(path)
    messages = {}
    for message in tree.getroot().iter("message"):
        source = message.findtext("source") or ""
        translation = message.find("translation")
        done = translation is not None and translation.get("type") not in ("unfinished", "vanished", "obsolete")
        messages[source] = (translation.text or "") if done else ""
    return tree.getroot().get("language"), messages


def write_ts(path, language, messages):
    root = ET.Element("TS", version="2.1", language=language)
    context = ET.SubElement(root, "context")
    ET.SubElement(context, "name").text = CONTEXT
    for source in sorted(messages):
        message = ET.SubElement(context, "message")
        ET.SubElement(message, "source").text = source
        translation = ET.SubElement(message, "translation")
        if messages[source]:
            translation.text = messages[source]
        else:
            translation.set("type", "unfinished")
    ET.indent(root)
    body = ET.tostring(root, encoding="unicode")
    path.write_text('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n' + body + "\n",
                    encoding="utf-8")


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else "missing"
    wanted = texts()
    if command == "list":
        for text in wanted:
            print(json.dumps(text, ensure_ascii=False))
        return 0
    status = 0
    for path in sorted(TS_DIR.glob("*.ts")):
        language, messages = read_ts(path)
        if command == "update":
            write_ts(path, language, {t: messages.get(t, "") for t in wanted})
        else:
            lacking = [t for t in wanted if not messages.get(t)]
            for text in lacking:
                print(f"{path.name}: {json.dumps(text, ensure_ascii=False)}")
            status |= bool(lacking)
    return status


if __name__ == "__main__":
    sys.exit(main())
