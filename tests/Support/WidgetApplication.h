#pragma once

#include <QApplication>

namespace qb::testsupport {

// The process's QApplication on the offscreen platform, made on first use
// and kept for the rest of the run: widgets need it. Use it instead of the
// plain GUI application in any test executable that makes a widget.
inline QApplication& widgetApplication()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace qb::testsupport
