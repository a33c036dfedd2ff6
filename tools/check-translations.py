#!/usr/bin/env python3
"""Fails when a text shown by a module has no finished translation.

usage: check-translations.py ROOT LUPDATE MODULE...

For each module, lupdate reads its sources into a temporary table; every
text there must have a finished Spanish translation in the module's Spanish
tables (both forms for a counted text), and every counted text its English
forms in the module's English table, so that no window reads "1 receipts";
and no text is asked for through a helper whose texts lupdate cannot find.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# module: (source folders, Spanish tables, English table)
MODULES = {
    "QBUI": (["src/QBUI"],
             ["src/QBUI/translations/qbui_es.ts", "src/QBUI/translations/qbui_es_windows.ts",
              "src/QBUI/translations/qbui_es_panes.ts"],
             "src/QBUI/translations/qbui_en.ts"),
    "Quillbin": (["src/Quillbin"], ["src/Quillbin/translations/quillbin_es.ts"],
                 "src/Quillbin/translations/quillbin_en.ts"),
    "QBExport": (["src/QBExport"], ["src/QBExport/translations/qbexport_es.ts"],
                 "src/QBExport/translations/qbexport_en.ts"),
    "QBCapture": (["src/QBCapture"], ["src/QBCapture/translations/qbcapture_es.ts"], None),
}


def messages(path):
    """(context, source) -> (numerus, list of forms or None when unfinished)."""
    found = {}
    if not os.path.exists(path):
        return found
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source")
            numerus = message.get("numerus") == "yes"
            translation = message.find("translation")
            forms = None
            if translation is not None and translation.get("type") not in ("unfinished", "obsolete", "vanished"):
                forms = ([f.text or "" for f in translation.iter("numerusform")] if numerus
                         else [translation.text or ""])
                if not forms or any(not f.strip() for f in forms):
                    forms = None
            found[(name, source)] = (numerus, forms)
    return found


# A helper that passes its argument on as the text to translate
# ("QString tr(const char* text) { return QCoreApplication::translate(...) }").
WRAPPER = re.compile(r"(?:QString\s+(\w+)\s*\(|(?:auto|const auto)\s+(\w+)\s*=\s*\[[^\]]*\]\s*\()"
                     r"\s*const char\s*\*\s*(\w+)[^)]*\)\s*(?:->\s*QString\s*)?\{\s*return\s+"
                     r"(?:QCoreApplication::translate\(\s*\"[^\"]*\"\s*,|\w+::tr\()\s*\3\b")


def unseen(root, folders):
    """Helpers called with literal texts: lupdate reads such a call under the
    context of where it stands, or not at all, so its translation is never
    found. Texts marked with QT_TRANSLATE_NOOP and passed on are fine."""
    found = []
    for folder in folders:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for match in WRAPPER.finditer(text):
                    helper = match.group(1) or match.group(2)
                    if re.search(r"(?<![\w:.>])%s\(\s*\"" % re.escape(helper), text[match.end():]):
                        line = text.count("\n", 0, match.start()) + 1
                        found.append("%s:%d: %s() is called with texts lupdate cannot find under their context; "
                                     "call QCoreApplication::translate(\"Context\", \"text\") or a class's tr() "
                                     "there instead" % (os.path.relpath(path, root), line, helper))
    return found


def extract(lupdate, root, folders, work, extra):
    out = os.path.join(work, "extracted.ts")
    if os.path.exists(out):
        os.remove(out)
    command = [lupdate, "-silent", "-locations", "none", "-no-obsolete", "-source-language", "en",
               "-target-language", "es", *extra, *[os.path.join(root, f) for f in folders], "-ts", out]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("lupdate failed: %s\n%s" % (" ".join(command), result.stderr))
    return messages(out)


def check(root, lupdate, module, work):
    folders, spanish_tables, english_table = MODULES[module]
    problems = unseen(root, folders)
    spanish = {}
    for table in spanish_tables:
        for key, value in messages(os.path.join(root, table)).items():
            if key not in spanish or spanish[key][1] is None:
                spanish[key] = value
    for (context, source), (numerus, _) in sorted(extract(lupdate, root, folders, work, []).items()):
        entry = spanish.get((context, source))
        if entry is None:
            problems.append("no Spanish translation: %s: %r" % (context, source))
        elif entry[1] is None:
            problems.append("unfinished Spanish translation: %s: %r" % (context, source))
        elif numerus and len(entry[1]) != 2:
            problems.append("Spanish needs two forms: %s: %r" % (context, source))
    counted = extract(lupdate, root, folders, work, ["-pluralonly"])
    english = messages(os.path.join(root, english_table)) if english_table else {}
    for (context, source) in sorted(counted):
        entry = english.get((context, source))
        if entry is None or entry[1] is None or len(entry[1]) != 2:
            problems.append("no English forms of the counted text: %s: %r" % (context, source))
    return problems


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    root, lupdate, modules = sys.argv[1], sys.argv[2], sys.argv[3:]
    failed = False
    with tempfile.TemporaryDirectory() as work:
        for module in modules:
            if module not in MODULES:
                sys.exit("unknown module %s (known: %s)" % (module, ", ".join(MODULES)))
            problems = check(root, lupdate, module, work)
            for problem in problems:
                print("%s: %s" % (module, problem))
            if problems:
                failed = True
                print("%s: %d texts lack a translation" % (module, len(problems)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
