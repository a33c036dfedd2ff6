#!/usr/bin/env python3
"""Fails when a text shown by a module has no finished translation.

usage: check-translations.py ROOT LUPDATE MODULE...

For each module, lupdate reads its sources into a temporary table; every
text there must have a finished Spanish translation in the module's Spanish
tables (both forms for a counted text), and every counted text its English
forms in the module's English table, so that no window reads "1 receipts";
every translation keeps the placeholders and accelerator of its source; and
no text is asked for through a helper whose texts lupdate files under
another context than the one the helper asks under.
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
                     r"(?:QCoreApplication::translate\(\s*\"([^\"]*)\"\s*,|(\w+)::tr\()\s*\3\b")

LITERAL = r'"((?:[^"\\]|\\.)*)"'


def unescaped(literal):
    return re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), literal)


def contexts_of(lupdate, path, work):
    """What lupdate files under which context for one source file."""
    out = os.path.join(work, "helper.ts")
    if os.path.exists(out):
        os.remove(out)
    command = [lupdate, "-silent", "-locations", "none", "-no-obsolete", path, "-ts", out]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("lupdate failed: %s\n%s" % (" ".join(command), result.stderr))
    return set(messages(out))


def unseen(root, folders, lupdate, work):
    """Helpers called with literal texts: lupdate files such a call under the
    context of where it stands, or not at all, so a helper finds its texts at
    run time only when it asks under that very context. Texts marked with
    QT_TRANSLATE_NOOP and passed on are fine."""
    found = []
    for folder in folders:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                filed = None
                for match in WRAPPER.finditer(text):
                    helper = match.group(1) or match.group(2)
                    asked, owner = match.group(4), match.group(5)
                    calls = re.finditer(r"(?<![\w:.>])%s\(\s*%s" % (re.escape(helper), LITERAL),
                                        text[match.end():])
                    texts = sorted({unescaped(call.group(1)) for call in calls})
                    if not texts:
                        continue
                    if filed is None:
                        filed = contexts_of(lupdate, path, work)

                    def found_under(source):
                        if asked is not None:
                            return (asked, source) in filed
                        return any(source == s and (c == owner or c.endswith("::" + owner)) for c, s in filed)

                    lost = [source for source in texts if not found_under(source)]
                    if lost:
                        line = text.count("\n", 0, match.start()) + 1
                        found.append("%s:%d: %s() asks under %s, but lupdate files %d of its texts elsewhere or "
                                     "not at all (e.g. %r); call QCoreApplication::translate(\"Context\", \"text\") "
                                     "or a class's tr() there instead"
                                     % (os.path.relpath(path, root), line, helper,
                                        '"%s"' % asked if asked is not None else owner + "::tr", len(lost), lost[0]))
    return found


PLACEHOLDER = re.compile(r"%L?(?:n|\d+)")
ACCELERATOR = re.compile(r"&[^&\s]")


def kept(source, forms):
    """What of the source a translation loses: a placeholder (the singular
    form of a counted text may say "a receipt" instead of "%n receipts") or
    the accelerator."""
    lost = []
    wanted = sorted(set(PLACEHOLDER.findall(source)))
    for index, form in enumerate(forms):
        have = set(PLACEHOLDER.findall(form))
        for placeholder in wanted:
            singular_count = len(forms) > 1 and index == 0 and placeholder in ("%n", "%Ln")
            if placeholder not in have and not singular_count:
                lost.append(placeholder)
        if ACCELERATOR.search(source.replace("&&", "")) and not ACCELERATOR.search(form.replace("&&", "")):
            lost.append("&")
    return sorted(set(lost))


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
    problems = unseen(root, folders, lupdate, work)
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
        elif kept(source, entry[1]):
            problems.append("Spanish translation loses %s: %s: %r" % (" ".join(kept(source, entry[1])), context, source))
    counted = extract(lupdate, root, folders, work, ["-pluralonly"])
    english = messages(os.path.join(root, english_table)) if english_table else {}
    for (context, source) in sorted(counted):
        entry = english.get((context, source))
        if entry is None or entry[1] is None or len(entry[1]) != 2:
            problems.append("no English forms of the counted text: %s: %r" % (context, source))
        elif kept(source, entry[1]):
            problems.append("English forms lose %s: %s: %r" % (" ".join(kept(source, entry[1])), context, source))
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
