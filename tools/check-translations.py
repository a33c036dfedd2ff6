#!/usr/bin/env python3
"""Fails when a text shown by a module has no finished translation.

usage: check-translations.py ROOT LUPDATE MODULE...

For each module, lupdate reads its sources into a temporary table; every
text there must have a finished Spanish translation in the module's Spanish
tables (both forms for a counted text), and every counted text its English
forms in the module's English table, so that no window reads "1 receipts".
"""
import os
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
    problems = []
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
