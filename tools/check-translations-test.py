#!/usr/bin/env python3
"""Self-test of check-translations.py: which text helpers it accepts, and
which losses of placeholders or accelerators it finds.

usage: check-translations-test.py LUPDATE
"""
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SPEC = importlib.util.spec_from_file_location("check_translations", os.path.join(HERE, "check-translations.py"))
check = importlib.util.module_from_spec(SPEC)
SPEC.loader.exec_module(check)
LUPDATE = None

# file name -> (source, whether its helper's texts are found at run time)
HELPERS = {
    "SameNamespace.cpp": ("""
#include <QCoreApplication>
namespace qb::ui::Titles {
namespace {
QString tr(const char* text) { return QCoreApplication::translate("qb::ui::Titles", text); }
}
QString deleted() { return tr("Deleted"); }
}
""", True),
    "LambdaInMember.cpp": ("""
#include <QCoreApplication>
namespace qb::ui {
class Setup {
public:
    static QStringList lines();
};
QStringList Setup::lines()
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("qb::ui::Setup", text); };
    return {tr("Paste in Terminal."), tr("Command \\"Line\\"")};
}
}
""", True),
    "OneArgumentTranslate.cpp": ("""
#include <QCoreApplication>
namespace qb::ui {
namespace {
QString translate(const char* text) { return QCoreApplication::translate("Actions", text); }
}
QString title() { return translate("Delete Tag"); }
}
""", False),
    "OtherContext.cpp": ("""
#include <QCoreApplication>
namespace qb::ui::Cells {
namespace {
QString tr(const char* text) { return QCoreApplication::translate("ReceiptCells", text); }
}
QString none() { return tr("None"); }
}
""", False),
    "OtherName.cpp": ("""
#include <QCoreApplication>
namespace qb::ui {
namespace {
QString label(const char* text) { return QCoreApplication::translate("qb::ui", text); }
}
QString none() { return label("None"); }
}
""", False),
}


class Helpers(unittest.TestCase):
    def test_a_helper_passes_only_when_lupdate_files_its_texts_under_its_context(self):
        with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as work:
            for name, (source, _) in HELPERS.items():
                os.makedirs(os.path.join(root, name[:-4]))
                with open(os.path.join(root, name[:-4], name), "w", encoding="utf-8") as f:
                    f.write(source)
            for name, (_, found) in HELPERS.items():
                with self.subTest(name):
                    problems = check.unseen(root, [name[:-4]], LUPDATE, work)
                    self.assertEqual(problems == [], found, problems)


class Kept(unittest.TestCase):
    def test_losses(self):
        cases = [
            ("Delete “%1”?", ["¿Eliminar «%1»?"], []),
            ("%1 of %2", ["%1"], ["%2"]),
            ("%n receipts", ["un recibo", "%n recibos"], []),
            ("%n receipts", ["%n recibo", "recibos"], ["%n"]),
            ("%Ln scans", ["%Ln escaneo", "%Ln escaneos"], []),
            ("%1 receipts, %2", ["un recibo, %2", "%1 recibos, %2"], ["%1"]),
            ("&Copy", ["&Copiar"], []),
            ("&Copy", ["Copiar"], ["&"]),
            ("Tom && Jerry", ["Tom y Jerry"], []),
        ]
        for source, forms, lost in cases:
            with self.subTest(source=source, forms=forms):
                self.assertEqual(check.kept(source, forms), lost)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    LUPDATE = sys.argv.pop(1)
    unittest.main()
