#pragma once

#include <QGuiApplication>

namespace qb::testsupport {

// The process's QGuiApplication on the offscreen platform, made on first use
// and kept for the rest of the run: drawing text into images and PDFs needs
// fonts, not a display.
inline QGuiApplication& guiApplication()
{
    if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return *existing;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

} // namespace qb::testsupport
